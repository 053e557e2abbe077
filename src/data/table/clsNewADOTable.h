#pragma once
// Builds the definition of a new table column by column and has the connection's back-end create
// it with the server's own column types. Engines that write results row by row make one per
// output table: Init, then AddColumn / AddColumnFromTable / AddColumnsFromTable, then CreateTable
// (and, for the saved grid views table, CreateIndex). The builder never writes rows and is not
// reused for a second table.
//
// Columns appear in the order they were added. A column the definition refuses (no name, or a
// name it holds already, letter case ignored as the servers compare names) is left out without
// notice; the caller notices only when the created table lacks it.
//
// The connection belongs to the caller and must be registered with the connection registry
// (svOpenDB does that); the builder never closes it.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tl {

class clsADOTable;

class clsNewADOTable {
 public:
  clsNewADOTable() = default;
  clsNewADOTable(const clsNewADOTable&) = delete;
  clsNewADOTable& operator=(const clsNewADOTable&) = delete;

  // Binds the builder to the connection. Always true: a connection that cannot be used shows
  // only when CreateTable fails.
  bool Init(const std::shared_ptr<ado::Connection>& oCon);

  // Adds an index definition over IndexFields in order. The index is kept with the definition
  // only; no statement creates it. False with LastErrorText "Can't create view table index" and
  // LastErrorNumber 108651 when the definition refuses it (no name, a name it holds already, no
  // columns, or a column the definition does not have).
  bool CreateIndex(const QString& IndexName, const QStringList& IndexFields);

  // Names the definition NewTableName (made unique by the caller) and has the back-end create it.
  // False with the back-end's last error when the statement fails, and with LastErrorNumber 91
  // when the connection is not registered.
  bool CreateTable(const QString& NewTableName);

  // A copy of a column of a table object: by zero-based column number or name (any letter case).
  // Name, type, sizes and nullability come along.
  void AddColumnFromTable(const Variant& ColumnName, const clsADOTable& Table);
  // Every column of the table object, in its column order.
  void AddColumnsFromTable(const clsADOTable& Table);

  // A copy of a catalogue column (name, "Nullable", type, scale, precision, defined size).
  bool AddColumn(const ado::FieldInfo& ColName);
  // A column of that name and ADO type (adVarWChar when left out) that accepts Null when
  // bNullable. ColSize is the width of a text column; parts left out keep the defaults; a
  // NumScale outside 0..255 is skipped. Always true.
  bool AddColumn(const QString& ColName, std::optional<int> ColType = std::nullopt,
                 std::optional<long> ColSize = std::nullopt, std::optional<int> NumPrecision = std::nullopt,
                 std::optional<int> NumScale = std::nullopt, bool bNullable = true);

  // The definition as it stands (what CreateTable hands the back-end), and its indexes.
  const ado::CatalogTable& Definition() const { return table_; }
  const std::vector<ado::CatalogIndex>& Indexes() const { return indexes_; }

 private:
  // Appends col unless the definition refuses it.
  void Append(ado::FieldInfo col);

  std::shared_ptr<ado::Connection> conn_;
  ado::CatalogTable table_;
  std::vector<ado::CatalogIndex> indexes_;
};

}  // namespace tl
