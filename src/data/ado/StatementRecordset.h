#pragma once
// What the recordsets over a provider's statement (SQLite, ODBC) share: the state a statement's
// recordset is opened with, its fields and its place, and the accessors that read them. Each
// provider's recordset derives from it and supplies the moves, the values and the writes.

#include "data/ado/Ado.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace tl::ado {

class StatementRecordset : public Recordset {
 public:
  ObjectStateEnum State() const override { return open_ ? adStateOpen : adStateClosed; }
  QString Source() const override { return source_; }
  CursorTypeEnum CursorType() const override { return cursor_; }
  LockTypeEnum LockType() const override { return lock_; }
  CursorLocationEnum CursorLocation() const override { return location_; }
  std::shared_ptr<Connection> ActiveConnection() const override { return open_ ? owner_ : nullptr; }

  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  const FieldInfo& Field(int index) const override {
    static const FieldInfo none;
    return index >= 0 && index < FieldCount() ? fields_[static_cast<size_t>(index)] : none;
  }

  bool IsEOF() const override { return !open_ || atEnd_; }
  // An empty set is at BOF and EOF at once.
  bool IsBOF() const override { return !open_ || pos_ < 0 || (atEnd_ && pos_ == 0); }
  long long AbsolutePosition() const override { return open_ && pos_ >= 0 && !atEnd_ ? pos_ + 1 : -1; }

 protected:
  StatementRecordset(std::shared_ptr<Connection> owner, QString source, QString sql, CursorTypeEnum cursor,
                     LockTypeEnum lock, CursorLocationEnum location)
      : owner_(std::move(owner)), source_(std::move(source)), sql_(std::move(sql)), cursor_(cursor), lock_(lock),
        location_(location) {}

  std::shared_ptr<Connection> owner_;
  QString source_;
  QString sql_;
  CursorTypeEnum cursor_;
  LockTypeEnum lock_;
  CursorLocationEnum location_;
  bool open_ = false;
  std::vector<FieldInfo> fields_;
  long long pos_ = -1;   // current row index; -1 before the first row
  bool atEnd_ = false;   // pos_ is past the last row
};

}  // namespace tl::ado
