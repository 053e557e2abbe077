#include "workspace/tabs/RecordsetGridModel.h"

#include <QTimer>

#include <algorithm>
#include <limits>

#include "data/ado/SqliteProvider.h"
#include "data/ado/SqliteTypes.h"
#include "data/ado/StatementPoll.h"
#include "shared/Log.h"
#include "shared/DateOrder.h"
#include "shared/PersonText.h"
#include "shared/ui/FlexGrid.h"

namespace tl {

namespace {

// The hidden first column of keyset queries.
const QString kKeyField = QStringLiteral("__tlKey");

QString Bracketed(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char(']'), QStringLiteral("]]"));
  return QLatin1Char('[') + n + QLatin1Char(']');
}

std::shared_ptr<ado::Recordset> OpenReader(const std::shared_ptr<ado::Connection>& conn, const QString& sql) {
  std::shared_ptr<ado::Recordset> rs;
  if (conn->OpenRecordset(sql, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adUseServer, rs)) return nullptr;
  return rs;
}

}  // namespace

struct RecordsetGridModel::Keyset {
  std::shared_ptr<ado::Connection> conn;
  QString table;  // bracketed
  QString key;    // the rowid under a name the table does not shadow, bracketed
  long long minKey = 0;
  // Rowids without gaps over the rows shown: block b starts at minKey + b * kBlockRows.
  bool dense = false;
  // Otherwise the first rowid of every block found so far by passes over the rowids, each
  // going on from the last rowid the one before passed.
  std::vector<long long> anchors;
  long long scanned = 0;
  long long lastScanned = 0;
  bool scanDone = false;
};

RecordsetGridModel::RecordsetGridModel(std::shared_ptr<ado::Recordset> rs, long long rowLimit, bool readOnly,
                                       QObject* parent)
    : QAbstractTableModel(parent), rs_(std::move(rs)), readOnly_(readOnly) {
  if (!rs_ || rs_->State() != ado::adStateOpen) return;
  cols_ = rs_->FieldCount();
  for (int c = 0; c < cols_; ++c) headers_ << rs_->Field(c).name;
  long long n = rs_->RecordCount();
  if (n < 0) n = 0;
  if (rowLimit > 0) n = std::min(n, rowLimit);
  // A view's row numbers are ints.
  rows_ = static_cast<int>(std::min<long long>(n, std::numeric_limits<int>::max() - 1));
  // Between page fetches the model holds no read open on the connection.
  rs_->ReleaseRead();
}

RecordsetGridModel::~RecordsetGridModel() = default;

bool RecordsetGridModel::UseKeysetPaging(const std::shared_ptr<ado::Connection>& conn, const QString& table) {
  if (!conn || !rs_ || conn->Provider() != QLatin1String(ado::kSqliteProviderName)) return false;
  // A table whose own columns are named like the rowid is paged by another of its names.
  const QString address = ado::SqliteRowAddress(ado::SqliteHandle(*conn), table);
  if (address.isEmpty()) return false;
  auto k = std::make_unique<Keyset>();
  k->conn = conn;
  k->table = Bracketed(table);
  k->key = Bracketed(address);
  // The key query must give the recordset's fields in the same order: a view or a table
  // without rowids fails here.
  std::shared_ptr<ado::Recordset> probe = OpenReader(
      conn, QStringLiteral("Select %3 As [%1], * From %2 Where %3 < 0 And %3 > 0").arg(kKeyField, k->table, k->key));
  if (!probe || probe->FieldCount() != cols_ + 1) return false;
  for (int c = 0; c < cols_; ++c)
    if (probe->Field(c + 1).name != rs_->Field(c).name) return false;
  probe->Close();
  if (rows_ > 0) {
    // One query each: the engine finds a lone Min or Max of the rowid at an end of the table,
    // but reads every row for both together.
    std::shared_ptr<ado::Recordset> lo = OpenReader(conn, QStringLiteral("Select Min(%2) From %1").arg(k->table, k->key));
    if (!lo || lo->IsEOF() || lo->Value(0).IsNull()) return false;
    k->minKey = lo->Value(0).ToLongLong();
    lo->Close();
    std::shared_ptr<ado::Recordset> hi = OpenReader(conn, QStringLiteral("Select Max(%2) From %1").arg(k->table, k->key));
    if (!hi || hi->IsEOF() || hi->Value(0).IsNull()) return false;
    const long long maxKey = hi->Value(0).ToLongLong();
    hi->Close();
    // rows_ is at most the table's count, which is at most the span of its rowids: a span of
    // exactly rows_ means the whole table without gaps (found without reading the rows).
    k->dense = maxKey - k->minKey + 1 == rows_;
    if (!k->dense) {
      // Cut by a row limit: rows_ rowids in a range of rows_ numbers from the smallest one have
      // no gaps among them (counting reads at most the rows shown).
      std::shared_ptr<ado::Recordset> n = OpenReader(
          conn, QStringLiteral("Select Count(*) From %1 Where %4 Between %2 And %3")
                    .arg(k->table, QString::number(k->minKey), QString::number(k->minKey + rows_ - 1), k->key));
      if (!n || n->IsEOF()) return false;
      k->dense = n->Value(0).ToLongLong() == rows_;
      n->Close();
    }
  }
  keyset_ = std::move(k);
  cache_.clear();
  return true;
}

void RecordsetGridModel::Release() {
  beginResetModel();
  rs_.reset();
  keyset_.reset();
  rows_ = 0;
  cols_ = 0;
  headers_.clear();
  cache_.clear();
  endResetModel();
}

void RecordsetGridModel::Freeze() {
  rs_.reset();
  keyset_.reset();
  readOnly_ = true;
}

int RecordsetGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int RecordsetGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

ado::AdoError RecordsetGridModel::GoToRow(long long row) const {
  long long at = rs_->AbsolutePosition();  // 1-based; -1 at BOF/EOF
  if (at < 1) {
    if (ado::AdoError e = rs_->MoveFirst()) return e;
    at = 1;
  }
  const long long delta = row + 1 - at;
  if (delta == 0) return {};
  return rs_->Move(delta);
}

bool RecordsetGridModel::BlockStartKey(long long blockNo, long long& key) const {
  Keyset& k = *keyset_;
  if (k.dense) {
    key = k.minKey + blockNo * kBlockRows;
    return true;
  }
  // Collects block starts up to blockNo by a forward pass over the rowids from the last one
  // passed before; the pass ends here, so no read stays open between page fetches.
  if (static_cast<long long>(k.anchors.size()) <= blockNo && !k.scanDone) {
    QString sql = QStringLiteral("Select %2 From %1").arg(k.table, k.key);
    if (k.scanned > 0) sql += QStringLiteral(" Where %1 > %2").arg(k.key, QString::number(k.lastScanned));
    std::shared_ptr<ado::Recordset> scan = OpenReader(k.conn, sql + QStringLiteral(" Order By ") + k.key);
    if (!scan) k.scanDone = true;
    while (scan && static_cast<long long>(k.anchors.size()) <= blockNo) {
      if (scan->IsEOF() || k.scanned >= rows_) {
        k.scanDone = true;
        break;
      }
      k.lastScanned = scan->Value(0).ToLongLong();
      if (k.scanned % kBlockRows == 0) k.anchors.push_back(k.lastScanned);
      ++k.scanned;
      if (scan->MoveNext()) {
        k.scanDone = true;
        break;
      }
    }
    if (scan) scan->Close();
  }
  if (blockNo >= static_cast<long long>(k.anchors.size())) return false;
  key = k.anchors[static_cast<size_t>(blockNo)];
  return true;
}

bool RecordsetGridModel::ReadByKeys(Block& block) const {
  long long start = 0;
  if (!BlockStartKey(block.first / kBlockRows, start)) return false;
  const long long wanted = std::min<long long>(kBlockRows, rows_ - block.first);
  const QString& key = keyset_->key;
  QString sql = QStringLiteral("Select %4 As [%1], * From %2 Where %4 >= %3")
                    .arg(kKeyField, keyset_->table, QString::number(start), key);
  // A range of known length lets SQLite stop at its end.
  if (keyset_->dense) sql += QStringLiteral(" And ") + key + QStringLiteral(" <= ") + QString::number(start + wanted - 1);
  sql += QStringLiteral(" Order By ") + key;
  std::shared_ptr<ado::Recordset> rs = OpenReader(keyset_->conn, sql);
  if (!rs) return false;
  block.rows.reserve(static_cast<size_t>(wanted));
  for (long long r = 0; r < wanted && !rs->IsEOF(); ++r) {
    Variant key;
    rs->GetValue(0, key);
    block.keys.push_back(key.ToLongLong());
    std::vector<Variant> values(static_cast<size_t>(cols_));
    for (int c = 0; c < cols_; ++c) rs->GetValue(c + 1, values[static_cast<size_t>(c)]);
    block.rows.push_back(std::move(values));
    ++rowsRead_;
    if (r + 1 < wanted && rs->MoveNext()) break;
  }
  rs->Close();
  return true;
}

bool RecordsetGridModel::ReadFromRecordset(Block& block) const {
  if (!rs_ || rs_->State() != ado::adStateOpen) return false;
  if (GoToRow(block.first)) return false;
  const long long last = std::min<long long>(block.first + kBlockRows, rows_);
  block.rows.reserve(static_cast<size_t>(last - block.first));
  for (long long r = block.first; r < last; ++r) {
    if (rs_->IsEOF()) break;
    std::vector<Variant> values(static_cast<size_t>(cols_));
    for (int c = 0; c < cols_; ++c) rs_->GetValue(c, values[static_cast<size_t>(c)]);
    block.rows.push_back(std::move(values));
    ++rowsRead_;
    if (r + 1 < last && rs_->MoveNext()) break;
  }
  rs_->ReleaseRead();
  return true;
}

RecordsetGridModel::Block* RecordsetGridModel::CachedBlock(long long first) const {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->first != first) continue;
    if (it != cache_.begin()) {
      Block b = std::move(*it);
      cache_.erase(it);
      cache_.push_front(std::move(b));
    }
    return &cache_.front();
  }
  return nullptr;
}

const RecordsetGridModel::Block* RecordsetGridModel::FetchBlock(long long first) const {
  if (Block* cached = CachedBlock(first)) return cached;
  if (!rs_) return nullptr;
  // A paint while a long statement lets events run: the connection is busy with that statement,
  // so the rows are read once it is over.
  if (ado::StatementPollActive()) {
    ScheduleRefresh();
    return nullptr;
  }
  // A page read is never the statement a Cancel means to stop.
  ado::QuietStatements quiet;
  Block block;
  block.first = first;
  const bool ok = keyset_ ? ReadByKeys(block) : ReadFromRecordset(block);
  if (!ok) return nullptr;
  ++blocksRead_;
  if (cache_.size() >= static_cast<size_t>(kCachedBlocks)) cache_.pop_back();
  cache_.push_front(std::move(block));
  return &cache_.front();
}

void RecordsetGridModel::ScheduleRefresh() const {
  if (refreshPending_) return;
  refreshPending_ = true;
  auto* self = const_cast<RecordsetGridModel*>(this);
  QTimer::singleShot(250, self, [self] {
    self->refreshPending_ = false;
    if (ado::StatementPollActive()) {
      self->ScheduleRefresh();
    } else if (self->rows_ > 0 && self->cols_ > 0) {
      emit self->dataChanged(self->index(0, 0), self->index(self->rows_ - 1, self->cols_ - 1));
    }
  });
}

const Variant* RecordsetGridModel::Cached(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= cols_) return nullptr;
  const long long first = static_cast<long long>(row) / kBlockRows * kBlockRows;
  const Block* block = FetchBlock(first);
  if (!block) return nullptr;
  const size_t offset = static_cast<size_t>(row - block->first);
  if (offset >= block->rows.size()) return nullptr;
  return &block->rows[offset][static_cast<size_t>(column)];
}

Variant RecordsetGridModel::Value(int row, int column) const {
  const Variant* v = Cached(row, column);
  return v ? *v : Variant();
}

QVariant RecordsetGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != kGridValueRole) return {};
  const Variant* v = Cached(index.row(), index.column());
  if (!v) return {};
  if (role == kGridValueRole) return QVariant::fromValue(*v);
  // The editor opens on a number in the session's form, every digit there, and on a date as the
  // grid shows it (the user's short date, its time where it has one), which it reads back.
  if (role == Qt::EditRole && v->IsNumber()) return LocalText(*v);
  if (role == Qt::EditRole && v->IsDate()) return PersonDateText(v->OleValue());
  return v->ToString();
}

QVariant RecordsetGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= headers_.size()) return {};
    return headers_.at(section);
  }
  return section + 1;
}

Qt::ItemFlags RecordsetGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.isValid() && !readOnly_) f |= Qt::ItemIsEditable;
  return f;
}

ado::AdoError RecordsetGridModel::WriteByKey(long long key, int column, const Variant& value, Variant& stored) {
  std::shared_ptr<ado::Recordset> rs;
  ado::AdoError e = keyset_->conn->OpenRecordset(
      QStringLiteral("Select * From %1 Where %3 = %2").arg(keyset_->table, QString::number(key), keyset_->key),
      ado::adOpenStatic, ado::adLockOptimistic, ado::adUseServer, rs);
  if (!e && rs->IsEOF())
    e = ado::AdoError::Make(ado::err::kNoCurrentRecord, QStringLiteral("The row no longer exists."));
  if (!e) e = rs->SetValue(column, value);
  if (!e) e = rs->Update();
  if (e) {
    if (rs) rs->CancelUpdate();
  } else {
    rs->GetValue(column, stored);
  }
  if (rs) rs->Close();
  return e;
}

bool RecordsetGridModel::IsKeyColumn(int column) const {
  const ado::FieldInfo& f = rs_->Field(column);
  const std::shared_ptr<ado::Connection> conn = rs_->ActiveConnection();
  sqlite3* db = conn ? ado::SqliteHandle(*conn) : nullptr;
  if (!db || f.baseTable.isEmpty() || f.baseColumn.isEmpty()) return false;
  return ado::SqliteRowKey(db, f.baseTable).contains(f.baseColumn, Qt::CaseInsensitive);
}

bool RecordsetGridModel::HoldsNumbers(int column) const {
  return rs_ && column >= 0 && column < cols_ && IsNumberAdoType(rs_->Field(column).type);
}

bool RecordsetGridModel::HoldsDates(int column) const {
  return rs_ && column >= 0 && column < cols_ && IsDateAdoType(rs_->Field(column).type);
}

bool RecordsetGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if ((role != Qt::EditRole && role != kGridValueRole) || readOnly_ || !index.isValid() || !rs_) return false;
  const int row = index.row(), column = index.column();
  if (row >= rows_ || column >= cols_) return false;
  // A value a script sets (kGridValueRole) goes to the provider as it is: a text in machine form,
  // so that a recorded macro sets the same value in any session.
  const bool machine = role == kGridValueRole;
  const QString text = machine && value.userType() == qMetaTypeId<Variant>() ? value.value<Variant>().ToString() : value.toString();
  // An emptied cell stores Null, as a cleared field does. A number column reads the text as a
  // person's number in the session's form (German "1.465" is 1465, as the grid writes it) and
  // refuses, naming the column, a text that is none; any other text goes to the provider, which
  // converts it to the column's type or refuses it.
  Variant newValue = text.isEmpty() ? Variant::Null() : Variant(text);
  if (machine && value.userType() == qMetaTypeId<Variant>() && !text.isEmpty()) newValue = value.value<Variant>();
  if (!machine && !text.isEmpty() && IsNumberAdoType(rs_->Field(column).type)) {
    const std::optional<double> number = ReadPersonNumber(text);
    if (!number) {
      ShowMessage(PersonNumberRefusal(headers_.value(column), text), vbCritical);
      return false;
    }
    newValue = Variant(*number);
  }
  // A date column reads the text as a person's date, in the form the grid shows one (German
  // "31.12.2025", Dutch "31-12-2025 13:45:00"); a text that is none goes to the provider as it is.
  double typedDate = 0;
  if (!machine && !text.isEmpty() && HoldsDates(column) && ReadPersonDate(text, typedDate))
    newValue = Variant::Date(typedDate);
  const long long first = static_cast<long long>(row) / kBlockRows * kBlockRows;
  const size_t offset = static_cast<size_t>(row - first);
  Variant stored;
  ado::AdoError e;
  bool moved = false;
  if (keyset_) {
    const Block* block = FetchBlock(first);
    if (!block || offset >= block->keys.size()) return false;
    e = WriteByKey(block->keys[offset], column, newValue, stored);
  } else {
    e = GoToRow(row);
    if (!e) e = rs_->SetValue(column, newValue);
    if (!e) e = rs_->Update();
    if (e)
      rs_->CancelUpdate();
    else
      rs_->GetValue(column, stored);
    rs_->ReleaseRead();
    // A table read in the order of its key shows a row whose key changed at its new place.
    moved = !e && IsKeyColumn(column);
  }
  if (e) {
    ShowMessage(e.description, vbCritical);
    return false;
  }
  if (moved) {
    // The cursor stays on the moved row: it starts again from the first row, in the new order.
    rs_->MoveFirst();
    rs_->ReleaseRead();
    cache_.clear();
    emit dataChanged(this->index(0, 0), this->index(rows_ - 1, cols_ - 1));
    return true;
  }
  // The cached copy takes the value as the row now holds it.
  if (Block* b = CachedBlock(first))
    if (offset < b->rows.size()) b->rows[offset][static_cast<size_t>(column)] = stored;
  emit dataChanged(index, index);
  return true;
}

}  // namespace tl
