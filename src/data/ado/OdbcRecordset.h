#pragma once
// The ODBC provider's recordset over one statement handle. Internal to the provider.
//
// Rows are fetched in order; a short window of recent rows
// serves MovePrevious, and any other backward move runs the statement again and fetches up to
// the row, so memory stays flat whatever the size of the set (what the driver itself buffers
// is the driver's business). Writes go through parameterised INSERT, UPDATE and DELETE on the
// one table the columns come from, rows found by the primary key or, without one, by every
// comparable column (and then refused unless exactly one row matches).

#include "data/ado/OdbcConnection.h"
#include "data/ado/OdbcValues.h"
#include "data/ado/StatementRecordset.h"

#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tl::ado::odbc {

class OdbcRecordset final : public StatementRecordset {
 public:
  OdbcRecordset(std::shared_ptr<Connection> owner, OdbcConnection* conn, QString sql, CursorTypeEnum cursor,
                LockTypeEnum lock, CursorLocationEnum location)
      : StatementRecordset(std::move(owner), sql, StripTrailingSemicolons(sql), cursor, lock, location), conn_(conn) {
    conn_->Attach(this);
  }
  ~OdbcRecordset() override {
    if (conn_) {
      FreeHandles();
      conn_->Detach(this);
    }
  }

  AdoError Open();
  // The connection is closing: its handles go with it.
  void Orphan() {
    FreeHandles();
    Abandon();
    owner_.reset();
  }
  // The connection was given up on: its handles went with it, to be freed by a thread of its own
  // once the driver is back (never here, where the driver may still use them). The recordset
  // keeps its owner: the connection object may be inside a call of this recordset's.
  void Abandon() {
    stmt_ = nullptr;
    writeCache_.clear();
    open_ = false;
    conn_ = nullptr;
    abandoned_ = true;
  }

  AdoError MoveNext() override;
  AdoError MovePrevious() override;
  AdoError MoveFirst() override;
  AdoError MoveLast() override;
  AdoError Move(long long rows) override;
  long long RecordCount() override;
  long long CheapRecordCount() override { return open_ && count_ >= 0 ? count_ + added_ - addedAtCount_ : -1; }
  AdoError GetValue(int index, Variant& out) const override;

  AdoError AddNew() override;
  AdoError SetValue(int index, const Variant& value) override;
  AdoError Update() override;
  AdoError CancelUpdate() override;
  AdoError UpdateBatch() override;
  AdoError Delete() override;
  AdoError Close() override;

 private:
  enum class EditMode { None, Add, Edit, Delete };
  struct Pending {
    EditMode mode = EditMode::None;
    std::vector<Variant> original;  // the row as read (edits and deletes find it by these)
    std::vector<Variant> values;
    std::vector<bool> set;
  };

  AdoError Closed() const { return Fail(ClosedError()); }
  AdoError NoCurrent() const {
    return Fail(AdoError::Make(err::kNoCurrentRecord,
                               QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.")));
  }
  bool Writable() const { return lock_ != adLockReadOnly && lock_ != adLockUnspecified; }
  void FreeHandles();
  AdoError Execute();
  AdoError Rerun();
  AdoError EndedWith(OdbcConnection* conn, const AdoError& why);
  AdoError FetchOne(bool& gotRow);
  AdoError CaptureRow();
  AdoError GoTo(long long target);
  void FindWriteTarget();
  AdoError WritePending(const Pending& p);
  AdoError RunWrite(const QString& sql, std::vector<Param>& params, long long* affected);
  QString Criteria(const Pending& p, std::vector<int>& bound) const;

  OdbcConnection* conn_;
  SQLHSTMT stmt_ = nullptr;
  bool abandoned_ = false;  // Abandon closed it and no close has come since
  bool prepared_ = false;   // false: the driver could not prepare it; each run is a direct execution
  long long stmtPos_ = -1;  // index of the row the statement last fetched
  bool stmtDone_ = false;
  long long count_ = -1;
  long long addedAtCount_ = 0;
  std::vector<Variant> row_;
  std::vector<char> serverDoubles_;  // per column: a computed text column of a MySQL or MariaDB result
  std::deque<std::pair<long long, std::vector<Variant>>> window_;

  // Writes
  QString baseSchema_;           // the base table's schema, where the driver names one
  QString table_;                // the base table, quoted (and schema-qualified where known)
  std::vector<int> criteria_;    // fields that find a row
  bool keyed_ = false;           // criteria_ is the primary key
  EditMode edit_ = EditMode::None;
  Pending editing_;
  std::vector<Pending> batch_;
  long long added_ = 0;
  std::map<QString, SQLHSTMT> writeCache_;
};

}  // namespace tl::ado::odbc
