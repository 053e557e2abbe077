#pragma once
// The rows of an open recordset as a table model for a grid, read page by page as the grid shows
// them: tables of millions of rows open at once and the memory stays flat.
//
// The row count is the recordset's RecordCount (one count query on the providers), cut to the
// row limit given at binding. data() never runs a query per cell: a request for a row that is not
// cached reads that row's block of kBlockRows rows at once. A few blocks stay cached, the least
// recently used one goes first.
//
// Two ways of reading a block:
//  - Keyset paging (UseKeysetPaging; SQLite tables shown in their stored order): a block is the
//    rows whose rowid lies in the block's key range, read with a range query that SQLite answers
//    from the table's b-tree directly, so the last row of ten million is as quick as the first.
//    When the rowids have no gaps the range of block b is computed; otherwise the first rowid of
//    every block is collected by passes over the rowids, each going on where the last one
//    stopped, as far as the grid has asked.
//  - Otherwise the recordset's cursor is moved to the block's first row. A whole table without
//    rowids is read in the order of its key, and a row far away is sought by its key (see the
//    SQLite provider), so such a table pages the same way without reading the rows before.
//
// No read stays open on the connection between page fetches: every statement a fetch or an edit
// runs has ended (or been put back to its start) when it returns, so rows that another
// connection writes meanwhile are seen by this connection (the grid itself shows them once the
// tab reloads its rows). A cursor move thus starts the bound recordset's statement again.
//
// Edits (read-write models only) go through a recordset: with keyset paging one opened on the
// row's rowid, else the bound recordset with its cursor put on the row (which writes the row by
// its rowid, or by its key for a table without rowids). The field is set and the row updated. A
// value the table refuses is reported to the user (critical message) and the cell keeps its
// stored value; nothing else changes. An edit of a key column moves the row: the rows shown are
// read again, so a table read in key order shows it at its new place. A number column's editor
// opens on the value in the session's form and reads what is typed as a person's number
// (ReadPersonNumber): German "1.465" stores 1465, "1.465,24" 1465.24; a text that is no number is
// refused by a message naming the column, and the cell keeps its value. A date column's editor
// opens on the date as the grid shows it (the user's short date, its time where it has one) and
// reads a person's date (ReadPersonDate), so the text shown stores the same date again. A value
// set with the role
// kGridValueRole (a script's tlm.Grid.TextMatrix) goes to the provider as it is, a text read in
// machine form, as every value a script hands the program's members.
//
// The recordset belongs to the caller (the tab); the model only moves its cursor. User-interface
// thread only.

#include <QAbstractTableModel>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "data/ado/Ado.h"
#include "shared/Variant.h"

namespace tl {

class RecordsetGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Rows read at a time, and how many such blocks are kept.
  static constexpr int kBlockRows = 128;
  static constexpr int kCachedBlocks = 4;

  // rowLimit <= 0: no limit.
  RecordsetGridModel(std::shared_ptr<ado::Recordset> rs, long long rowLimit, bool readOnly, QObject* parent = nullptr);
  ~RecordsetGridModel() override;

  // Reads blocks by rowid ranges of table on conn from now on, when conn is an SQLite connection
  // and table a table with rowids whose fields are those of the bound recordset in order (the
  // recordset shows the table in its stored order). False, and nothing changes, otherwise.
  bool UseKeysetPaging(const std::shared_ptr<ado::Connection>& conn, const QString& table);
  bool KeysetPaging() const { return keyset_ != nullptr; }
  // Whether the column's field holds numbers (a script's text for it is read as a number).
  bool HoldsNumbers(int column) const;
  // Whether the column's field holds dates (a person's text for it is read as a date).
  bool HoldsDates(int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  // The value of a cell (zero-based model row); Empty when it cannot be read.
  Variant Value(int row, int column) const;
  // Rows copied from the database since the model was made (a measure of the paging).
  long long RowsRead() const { return rowsRead_; }
  // Row blocks read since the model was made.
  long long BlocksRead() const { return blocksRead_; }
  const std::shared_ptr<ado::Recordset>& Recordset() const { return rs_; }
  // Forgets the recordset (it was closed): no rows, no columns.
  void Release();
  // Stops reading (the recordset is about to be closed and the table may change): the rows read
  // so far stay as they are, rows not read show empty, and nothing can be edited.
  void Freeze();

 private:
  struct Block {
    long long first = 0;
    std::vector<long long> keys;  // rowids (keyset paging only)
    std::vector<std::vector<Variant>> rows;
  };
  struct Keyset;
  const Block* FetchBlock(long long first) const;
  bool ReadFromRecordset(Block& block) const;
  bool ReadByKeys(Block& block) const;
  bool BlockStartKey(long long blockNo, long long& key) const;
  ado::AdoError GoToRow(long long row) const;
  Block* CachedBlock(long long first) const;
  const Variant* Cached(int row, int column) const;
  ado::AdoError WriteByKey(long long key, int column, const Variant& value, Variant& stored);
  // The column is one of the key columns its table's rows are addressed by (see SqliteRowKey).
  bool IsKeyColumn(int column) const;

  std::shared_ptr<ado::Recordset> rs_;
  std::unique_ptr<Keyset> keyset_;
  QStringList headers_;  // the field names
  int rows_ = 0;
  int cols_ = 0;
  bool readOnly_ = true;
  mutable std::deque<Block> cache_;  // most recently used first
  mutable long long rowsRead_ = 0;
  mutable long long blocksRead_ = 0;
  mutable bool refreshPending_ = false;  // a repaint is due once a running statement is over
  // Shows the rows again a little later, once no statement lets events run any more.
  void ScheduleRefresh() const;
};

}  // namespace tl
