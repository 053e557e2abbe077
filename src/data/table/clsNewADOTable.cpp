// The output-table builder: a table definition assembled column by column, created by the
// connection's back-end.
#include "data/table/clsNewADOTable.h"

#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "data/table/clsADOTable.h"

namespace tl {

namespace {

bool IsSizedTextColumnType(int type) {
  return type == adVarWChar || type == adVarChar || type == adWChar || type == adChar;
}

}  // namespace

bool clsNewADOTable::Init(const std::shared_ptr<ado::Connection>& oCon) {
  conn_ = oCon;
  return true;
}

void clsNewADOTable::Append(ado::FieldInfo col) {
  if (col.name.isEmpty()) return;
  for (const ado::FieldInfo& c : table_.columns)
    if (c.name.compare(col.name, Qt::CaseInsensitive) == 0) return;
  // A text column whose width was never set gets the catalogue's default width rather than none.
  if (IsSizedTextColumnType(col.type) && col.definedSize <= 0) col.definedSize = 255;
  table_.columns.push_back(std::move(col));
}

bool clsNewADOTable::AddColumn(const ado::FieldInfo& ColName) {
  ado::FieldInfo col;
  col.name = ColName.name;
  col.attributes = ColName.attributes & ado::adColNullable;
  col.type = ColName.type;
  if (ColName.numericScale >= 0 && ColName.numericScale <= 255) col.numericScale = ColName.numericScale;
  col.precision = ColName.precision;
  col.definedSize = ColName.definedSize;
  col.declaredType = ColName.declaredType;
  Append(std::move(col));
  return true;
}

bool clsNewADOTable::AddColumn(const QString& ColName, std::optional<int> ColType, std::optional<long> ColSize,
                               std::optional<int> NumPrecision, std::optional<int> NumScale, bool bNullable) {
  ado::FieldInfo col;
  col.name = ColName;
  col.attributes = bNullable ? ado::adColNullable : 0;
  if (ColType) col.type = *ColType;
  // The scale is an unsigned byte: a value outside it is refused, as the catalogue refuses it.
  if (NumScale && *NumScale >= 0 && *NumScale <= 255) col.numericScale = *NumScale;
  if (NumPrecision) col.precision = *NumPrecision;
  if (ColSize) col.definedSize = *ColSize;
  Append(std::move(col));
  return true;
}

void clsNewADOTable::AddColumnFromTable(const Variant& ColumnName, const clsADOTable& Table) {
  if (const std::optional<ado::FieldInfo> col = Table.Columns(ColumnName)) AddColumn(*col);
}

void clsNewADOTable::AddColumnsFromTable(const clsADOTable& Table) {
  const int n = Table.ColumnsCount();
  for (int i = 1; i <= n; ++i) {
    if (const std::optional<ado::FieldInfo> col = Table.Columns(i - 1)) AddColumn(*col);
  }
}

bool clsNewADOTable::CreateTable(const QString& NewTableName) {
  table_.name = NewTableName;
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn_);
  if (!dbi) {
    // Without a back-end there is no server to create the table on; say so rather than fail
    // without a reason.
    LastErrorText = QStringLiteral("Object variable or With block variable not set");
    LastErrorNumber = ado::err::kObjectNotSet;
    return false;
  }
  return dbi->CreateTable(table_);
}

bool clsNewADOTable::CreateIndex(const QString& IndexName, const QStringList& IndexFields) {
  ado::CatalogIndex index;
  index.name = IndexName;
  index.table = table_.name;
  index.columns = IndexFields;

  bool refused = IndexName.isEmpty() || IndexFields.isEmpty();
  for (const ado::CatalogIndex& other : indexes_)
    if (other.name.compare(IndexName, Qt::CaseInsensitive) == 0) refused = true;
  for (const QString& field : IndexFields) {
    bool known = false;
    for (const ado::FieldInfo& c : table_.columns)
      if (c.name.compare(field, Qt::CaseInsensitive) == 0) known = true;
    if (!known) refused = true;
  }
  if (refused) {
    LastErrorText = QStringLiteral("Can't create view table index");
    LastErrorNumber = 108651;
    return false;
  }
  indexes_.push_back(std::move(index));
  return true;
}

}  // namespace tl
