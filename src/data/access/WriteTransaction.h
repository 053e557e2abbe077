#pragma once
// A group of statements that replaces stored rows as a whole: begun on construction, rolled back
// on destruction unless Commit succeeded, so a write that fails half-way (or returns early)
// leaves the rows as they were before the group began. Nests on the providers that nest
// transactions (SQLite savepoints, MariaDB/SQL Server savepoints).
//
// The last-error values a failing statement left are kept across the rollback: the caller reads
// the statement's own error, not that of the rollback. User-interface thread only.

#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"

#include <memory>
#include <utility>

namespace tl {

class WriteTransaction {
 public:
  explicit WriteTransaction(std::shared_ptr<ado::Connection> conn) : conn_(std::move(conn)) {
    if (!conn_) return;
    const ado::AdoError e = conn_->BeginTrans();
    if (e) {
      LastErrorText = QStringLiteral("BeginTrans: ") + e.description;
      LastErrorNumber = e.number ? e.number : ado::err::kUnspecified;
      return;
    }
    open_ = true;
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  ~WriteTransaction() { Rollback(); }

  // Whether the group began; without it nothing may be written.
  bool Began() const { return open_; }

  // Makes the group's writes permanent; false (rolled back, the reason as the last error) when
  // the commit fails or the group never began.
  bool Commit() {
    if (!open_) return false;
    const ado::AdoError e = conn_->CommitTrans();
    if (e) {
      const QString text = QStringLiteral("CommitTrans: ") + e.description;
      const long number = e.number ? e.number : ado::err::kUnspecified;
      Rollback();
      LastErrorText = text;
      LastErrorNumber = number;
      return false;
    }
    open_ = false;
    return true;
  }

  // Undoes the group's writes; nothing when it was committed or never began.
  void Rollback() {
    if (!open_) return;
    open_ = false;
    const LastErrorKept kept;
    (void)conn_->RollbackTrans();
  }

 private:
  std::shared_ptr<ado::Connection> conn_;
  bool open_ = false;
};

}  // namespace tl
