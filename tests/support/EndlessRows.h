#pragma once
// Rows that go on until the test ends them, for the tests that need a statement to be still running
// when something happens (a poll, a Cancel, a kill). A join sized to take "some seconds" is too
// short on a faster machine and fails the test; a statement that reads these rows runs on any
// machine until the test (or the product's poll) ends it.
//
// EndlessRows registers an SQL function (tl_go_on_ and the view's name) on each SQLite connection
// given to it and makes a view of one column [X] (1, 2, 3, ...) whose rows end only once End() is
// called, EndAfter's time has passed, or the guard has passed (a fault in the product then ends the
// test instead of hanging it; GuardPassed() tells). A statement reading the view is as long as the
// test wants and no longer: `SELECT Count(*) FROM [Endless]` ends with the count once End() is
// called. In a join the view is read as its rows come only as the outer loop (`Endless CROSS JOIN
// t`); as an inner one SQLite would first make all of it, so that even a statement that wants a few
// rows would run until the rows end.
//
// The view lives in the database file; every connection that reads it needs the function
// (Register). End() and EndAfter() may come from another thread while a statement reads the rows.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <memory>

#include <sqlite3.h>

namespace tltest {

class EndlessRows {
 public:
  // Registers the function on db and creates the view `view` there (a view of that name goes).
  explicit EndlessRows(sqlite3* db, const QString& view = QStringLiteral("Endless"), qint64 guardMs = 60000)
      : state_(std::make_shared<State>()), function_("tl_go_on_" + view.toUtf8()) {
    state_->guardMs = guardMs;
    state_->clock.start();
    ok_ = Register(db);
    const QByteArray name = view.toUtf8();
    const QByteArray sql = "DROP VIEW IF EXISTS \"" + name + "\"; CREATE VIEW \"" + name +
                           "\" AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE " +
                           function_ + "(n)) SELECT n AS X FROM r";
    ok_ = ok_ && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  // Whether the function and the view are in place.
  bool Ok() const { return ok_; }

  // Makes the function known to another connection on the same file.
  bool Register(sqlite3* db) const {
    auto* held = new std::shared_ptr<State>(state_);
    return sqlite3_create_function_v2(db, function_.constData(), 1, SQLITE_UTF8, held, &GoOn, nullptr, nullptr,
                                      [](void* p) { delete static_cast<std::shared_ptr<State>*>(p); }) == SQLITE_OK;
  }

  // The rows end: a statement reading them finishes with what it has read.
  void End() { state_->ended = true; }
  // The rows end once ms milliseconds have passed from now (a statement of at least that long).
  void EndAfter(qint64 ms) { state_->endAtMs = state_->clock.elapsed() + ms; }
  // The rows go on again (for the next statement).
  void Restart() {
    state_->ended = false;
    state_->endAtMs = -1;
    state_->guardPassed = false;
    state_->rows = 0;
    state_->clock.restart();
  }
  // Whether the guard ended the rows (the test's own End never came).
  bool GuardPassed() const { return state_->guardPassed; }
  // How many rows were asked for since the last Restart (at least one per statement that read them).
  long long RowsRead() const { return state_->rows; }

 private:
  struct State {
    std::atomic<bool> ended{false};
    std::atomic<bool> guardPassed{false};
    std::atomic<qint64> endAtMs{-1};
    std::atomic<long long> rows{0};
    qint64 guardMs = 60000;
    QElapsedTimer clock;
  };

  static void GoOn(sqlite3_context* ctx, int, sqlite3_value**) {
    State& s = **static_cast<std::shared_ptr<State>*>(sqlite3_user_data(ctx));
    ++s.rows;
    const qint64 now = s.clock.elapsed();
    bool goOn = !s.ended && (s.endAtMs < 0 || now < s.endAtMs);
    if (goOn && now >= s.guardMs) {
      s.guardPassed = true;
      goOn = false;
    }
    sqlite3_result_int(ctx, goOn ? 1 : 0);
  }

  std::shared_ptr<State> state_;
  QByteArray function_;
  bool ok_ = false;
};

}  // namespace tltest
