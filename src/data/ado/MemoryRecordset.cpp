/*
 * Keeps rows as vectors of values, one per field, with pos_ marking the current row and a separate
 * buffer holding a row being added. Fields are appended first, then Open, then AddNew, SetValue
 * and Update; a move, AddNew or UpdateBatch also stores a pending row. Sorting is deferred:
 * changes only set a flag, and the next move reorders the rows before it steps. A reader that
 * wants the whole sorted set therefore starts with MoveFirst.
 */
#include "data/ado/MemoryRecordset.h"

#include "data/access/ColumnTypes.h"

#include <algorithm>
#include <numeric>

namespace tl::ado {

namespace {

bool IsTextType(int type) {
  switch (type) {
    case adBSTR:
    case adChar:
    case adWChar:
    case adVarChar:
    case adVarWChar:
    case adLongVarChar:
    case adLongVarWChar:
      return true;
    default:
      return false;
  }
}

bool IsIntegerType(int type) {
  switch (type) {
    case adSmallInt:
    case adInteger:
    case adTinyInt:
    case adUnsignedTinyInt:
    case adUnsignedSmallInt:
    case adUnsignedInt:
    case adBigInt:
    case adUnsignedBigInt:
      return true;
    default:
      return false;
  }
}

// Nulls (and Empty) first, then by value; texts ignore letter case as the program's sorts do.
bool Less(const Variant& a, const Variant& b) {
  const bool aNone = a.IsNull() || a.IsEmpty();
  const bool bNone = b.IsNull() || b.IsEmpty();
  // Two nulls are equal, so neither is less and the stable sort keeps them as they were.
  if (aNone || bNone) return aNone && !bNone;
  // Values that cannot be compared count as not less.
  const std::optional<int> c = Compare(a, b, true);
  return c && *c < 0;
}

}  // namespace

AdoError MemoryRecordset::Closed() const {
  return Fail(AdoError::Make(err::kObjectClosed, QStringLiteral("Operation is not allowed when the object is closed.")));
}

AdoError MemoryRecordset::NoCurrent() const {
  return Fail(AdoError::Make(err::kNoCurrentRecord,
                             QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                            "Requested operation requires a current record.")));
}

AdoError MemoryRecordset::AppendField(const FieldInfo& field) {
  // Stored rows are as wide as fields_ was at AddNew and are indexed without a further check, so a
  // field added while open would lie beyond their end.
  if (open_)
    return Fail(AdoError::Make(err::kFeatureNotAvailable,
                               QStringLiteral("Operation is not allowed when the object is open.")));
  fields_.push_back(field);
  return Ok();
}

AdoError MemoryRecordset::Open() {
  if (open_)
    return Fail(AdoError::Make(err::kFeatureNotAvailable,
                               QStringLiteral("Operation is not allowed when the object is open.")));
  rows_.clear();
  open_ = true;
  pos_ = 0;
  adding_ = false;
  unordered_ = false;
  return Ok();
}

AdoError MemoryRecordset::SetSort(const QString& sortKey) {
  QString name = sortKey.trimmed();
  bool descending = false;
  if (name.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
    // For "[Name] DESC" the five characters of the suffix go, then the brackets, and "Name" is
    // looked up.
    descending = true;
    name.chop(5);
  } else if (name.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive)) {
    name.chop(4);
  }
  name = name.trimmed();
  if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))) name = name.mid(1, name.size() - 2);
  int field = -1;
  if (!name.isEmpty()) {
    field = FieldIndex(name);
    if (field < 0)
      return Fail(AdoError::Make(err::kItemNotFound,
                                 QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.")));
  }
  // Stored only after the lookup succeeded, so an unknown field leaves the former sort in force.
  sortText_ = sortKey;
  sortField_ = field;
  sortDescending_ = descending;
  // Removing the key only stops further sorting; rows already reordered stay where they are.
  unordered_ = field >= 0 && !rows_.empty();
  return Ok();
}

const FieldInfo& MemoryRecordset::Field(int index) const {
  // Static because a reference is returned, which must outlive the call.
  static const FieldInfo none;
  return index >= 0 && index < FieldCount() ? fields_[static_cast<size_t>(index)] : none;
}

bool MemoryRecordset::IsEOF() const {
  if (!open_) return true;
  // The pending row is the current one, so the set is at neither end, even with no stored rows.
  if (adding_) return false;
  return pos_ >= static_cast<long long>(rows_.size());
}

bool MemoryRecordset::IsBOF() const {
  if (!open_) return true;
  if (adding_) return false;
  return pos_ < 0 || rows_.empty();
}

void MemoryRecordset::Order() {
  if (!unordered_) return;
  unordered_ = false;
  if (sortField_ < 0 || rows_.size() < 2) return;
  const size_t f = static_cast<size_t>(sortField_);
  std::vector<size_t> order(rows_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorts indexes rather than rows, so the current row can be found again. Descending swaps the
  // operands instead of reversing the result: equal keys keep their order, and nulls come last.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return sortDescending_ ? Less(rows_[b][f], rows_[a][f]) : Less(rows_[a][f], rows_[b][f]);
  });
  std::vector<std::vector<Variant>> sorted;
  sorted.reserve(rows_.size());
  long long newPos = pos_;
  for (size_t i = 0; i < order.size(); ++i) {
    // With keys C, A, B and pos_ 0, the order is 1, 2, 0 and pos_ becomes 2, still on C. A
    // position before the first or after the last row matches no index and stays.
    if (static_cast<long long>(order[i]) == pos_) newPos = static_cast<long long>(i);
    sorted.push_back(std::move(rows_[order[i]]));
  }
  rows_ = std::move(sorted);
  pos_ = newPos;
}

AdoError MemoryRecordset::MoveFirst() {
  if (!open_) return Closed();
  if (adding_) (void)Update();
  Order();
  // Set after Order, which would otherwise carry the position along with its row. On an empty set
  // the move succeeds and leaves it at both ends.
  pos_ = 0;
  return Ok();
}

AdoError MemoryRecordset::MoveLast() {
  if (!open_) return Closed();
  if (adding_) (void)Update();
  Order();
  pos_ = rows_.empty() ? 0 : static_cast<long long>(rows_.size()) - 1;
  return Ok();
}

AdoError MemoryRecordset::MoveNext() {
  if (!open_) return Closed();
  if (adding_) (void)Update();
  if (pos_ >= static_cast<long long>(rows_.size())) return NoCurrent();
  // The step starts from the current row's sorted place. With keys 1 and 3 stored and 2 just
  // added, 2 moves to index 1 and the step lands on 3.
  Order();
  ++pos_;
  return Ok();
}

AdoError MemoryRecordset::MovePrevious() {
  if (!open_) return Closed();
  if (adding_) (void)Update();
  // From the end this steps back to the last row; from the first row it goes to -1, and a further
  // call fails.
  if (pos_ < 0 || rows_.empty()) return NoCurrent();
  Order();
  --pos_;
  return Ok();
}

long long MemoryRecordset::RecordCount() {
  if (!open_) {
    (void)Closed();
    return -1;
  }
  // A pending row is not counted until Update stores it.
  return static_cast<long long>(rows_.size());
}

long long MemoryRecordset::AbsolutePosition() const {
  if (!open_ || adding_ || pos_ < 0 || pos_ >= static_cast<long long>(rows_.size())) return -1;
  return pos_ + 1;
}

AdoError MemoryRecordset::GetValue(int index, Variant& out) const {
  if (!open_) return Closed();
  if (index < 0 || index >= FieldCount())
    return Fail(AdoError::Make(err::kItemNotFound,
                               QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.")));
  const size_t i = static_cast<size_t>(index);
  if (adding_) {
    out = pending_[i];
    return Ok();
  }
  if (pos_ < 0 || pos_ >= static_cast<long long>(rows_.size())) return NoCurrent();
  out = rows_[static_cast<size_t>(pos_)][i];
  return Ok();
}

Variant MemoryRecordset::Coerced(int index, const Variant& value) const {
  // Callers have checked the index already.
  const int type = fields_[static_cast<size_t>(index)].type;
  if (value.IsNull() || value.IsEmpty() || value.IsArray() || value.IsObject()) return value;
  if (IsTextType(type)) return value.IsString() ? value : Variant(value.ToString());
  // Only texts are converted here; a number given to a numeric field passes unchanged, even a
  // fractional one to an integer field.
  if (value.IsString() && svColumnClass(Variant(type)).ToString() == QLatin1String("N")) {
    const std::optional<double> d = ParseVbNumber(*value.StringPtr());
    if (!d) return value;  // not a number: kept as the text rather than lost
    // For an integer field, a text parsed as 12 is stored as an integer, while one parsed as 12.5
    // stays a double so that the fraction is not lost.
    if (IsIntegerType(type) && *d == static_cast<double>(static_cast<long long>(*d))) {
      return Variant(static_cast<long long>(*d));
    }
    return Variant(*d);
  }
  return value;
}

AdoError MemoryRecordset::AddNew() {
  if (!open_) return Closed();
  if (adding_) (void)Update();
  // A field that is never set stays Null in the stored row.
  pending_.assign(fields_.size(), Variant::Null());
  adding_ = true;
  return Ok();
}

AdoError MemoryRecordset::SetValue(int index, const Variant& value) {
  if (!open_) return Closed();
  if (index < 0 || index >= FieldCount())
    return Fail(AdoError::Make(err::kItemNotFound,
                               QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.")));
  const size_t i = static_cast<size_t>(index);
  if (adding_) {
    pending_[i] = Coerced(index, value);
    return Ok();
  }
  if (pos_ < 0 || pos_ >= static_cast<long long>(rows_.size())) return NoCurrent();
  rows_[static_cast<size_t>(pos_)][i] = Coerced(index, value);
  // Only a change to the sort field can upset the order; the row itself stays put until the next
  // move.
  if (index == sortField_) unordered_ = true;
  return Ok();
}

AdoError MemoryRecordset::Update() {
  if (!open_) return Closed();
  // Changes to a stored row took effect in SetValue, so without a pending row there is nothing to
  // do.
  if (!adding_) return Ok();
  rows_.push_back(std::move(pending_));
  pending_.clear();
  adding_ = false;
  pos_ = static_cast<long long>(rows_.size()) - 1;
  if (sortField_ >= 0) unordered_ = true;
  return Ok();
}

AdoError MemoryRecordset::CancelUpdate() {
  // AddNew leaves pos_ alone when it starts a row, so the row that was current before is current
  // again. Values written straight into stored rows are not undone.
  adding_ = false;
  pending_.clear();
  return Ok();
}

AdoError MemoryRecordset::UpdateBatch() {
  if (!open_) return Closed();
  if (adding_) return Update();
  return Ok();
}

AdoError MemoryRecordset::Close() {
  if (!open_) return Closed();
  open_ = false;
  adding_ = false;
  pending_.clear();
  rows_.clear();
  // clear() alone would keep the row vector's capacity. The fields and the sort key remain, so the
  // set can be opened again with the same layout.
  rows_.shrink_to_fit();
  pos_ = 0;
  return Ok();
}

}  // namespace tl::ado
