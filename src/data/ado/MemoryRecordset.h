#pragma once
// A recordset that lives only in memory: fields are appended while it is closed, it is opened
// without a source, and rows are added with AddNew / SetValue / Update. Engines build result sets
// in it that are handed to callers and, typically, copied into a table with svRsToTable.
//
// A sort key set with SetSort orders the rows as they are read: the rows are put in order at the
// next move, so rows added after the key was set are read in order too. Rows of equal key keep
// the order in which they were added (the sort is stable), which makes the reading order of a
// result fully determined.
//
// Values are kept in the kind of their field where that loses nothing: a number or a date given
// to a text field is kept as its text, a text that reads as a number given to a number field is
// kept as the number; anything else is kept exactly as given. Defined sizes are not enforced (a
// text longer than its field is kept whole), because the engines that fill these sets cannot
// know the widths of what they report and losing data there helps nobody.

#include "data/ado/Ado.h"

#include <QString>

#include <memory>
#include <vector>

namespace tl::ado {

class MemoryRecordset : public Recordset {
 public:
  MemoryRecordset() = default;

  // Appends a field while the set is closed (kFeatureNotAvailable once it is open). Names are
  // taken as given: callers make them unique first (svUniqueFieldName).
  AdoError AppendField(const FieldInfo& field);
  // Opens the set with no source and no rows: a static, client-side cursor.
  AdoError Open();
  // The sort key: a field name, optionally followed by " ASC" or " DESC"; the empty text removes
  // it. Error kItemNotFound when the set has no such field.
  AdoError SetSort(const QString& sortKey);
  QString Sort() const { return sortText_; }

  ObjectStateEnum State() const override { return open_ ? adStateOpen : adStateClosed; }
  QString Source() const override { return QString(); }
  CursorTypeEnum CursorType() const override { return adOpenStatic; }
  LockTypeEnum LockType() const override { return adLockBatchOptimistic; }
  CursorLocationEnum CursorLocation() const override { return adUseClient; }
  std::shared_ptr<Connection> ActiveConnection() const override { return nullptr; }

  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  const FieldInfo& Field(int index) const override;

  bool IsEOF() const override;
  bool IsBOF() const override;
  AdoError MoveNext() override;
  AdoError MovePrevious() override;
  AdoError MoveFirst() override;
  AdoError MoveLast() override;
  long long RecordCount() override;
  long long CheapRecordCount() override { return RecordCount(); }  // the rows are at hand
  long long AbsolutePosition() const override;
  AdoError GetValue(int index, Variant& out) const override;

  // Starts a new row, which is the current row until Update or CancelUpdate; an AddNew while
  // one is pending keeps the pending row first.
  AdoError AddNew() override;
  // Fills the pending new row, or changes the current row at once when none is pending.
  AdoError SetValue(int index, const Variant& value) override;
  // Keeps the pending row (added at the end; it stays the current row until the next move).
  AdoError Update() override;
  AdoError CancelUpdate() override;
  // Rows are kept at Update already; nothing is left for a batch.
  AdoError UpdateBatch() override;
  AdoError Close() override;

 private:
  AdoError Closed() const;
  AdoError NoCurrent() const;
  // Puts the rows in sort order when rows were added or changed since the last ordering; the
  // current row stays current.
  void Order();
  Variant Coerced(int index, const Variant& value) const;

  std::vector<FieldInfo> fields_;
  std::vector<std::vector<Variant>> rows_;
  bool open_ = false;
  // The current row's index: -1 before the first row (BOF), rows_.size() at EOF; an empty set is
  // at BOF and EOF at once.
  long long pos_ = -1;

  bool adding_ = false;    // an AddNew row is pending
  std::vector<Variant> pending_;

  QString sortText_;
  int sortField_ = -1;
  bool sortDescending_ = false;
  bool unordered_ = false;  // rows were added or changed since they were last put in order
};

}  // namespace tl::ado
