/*
 * Keeps an UPDATE waiting on a MySQL server as long as a test needs, and lets the test cancel it
 * at a chosen moment. One connection holds a named lock that the UPDATE, sent over another
 * connection, asks for in its WHERE; the server's process list tells whether it still runs. For
 * the cancel, three hooks are replaced until Finish: the poll presses, the watch notes the request
 * and the kill hook can delay the KILL.
 */
#include "HeldServerStatement.h"

#include "UnloadedClock.h"

#include "data/ado/Ado.h"
#include "data/ado/OdbcProvider.h"
#include "data/ado/StatementPoll.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tltest {

HeldServerStatement::HeldServerStatement(const QString& connStr, const QString& base) {
  const qint64 pid = QCoreApplication::applicationPid();
  // The process id keeps test runs on one server apart: base t in process 42 gives table t_42 and
  // lock tl_t_42.
  table_ = QStringLiteral("%1_%2").arg(base).arg(pid);
  lock_ = QStringLiteral("tl_%1_%2").arg(base).arg(pid);
  for (const auto& [k, v] : tl::ado::ParseConnectionString(connStr))
    if (k == QLatin1String("PORT")) port_ = v;
  holder_ = tl::ado::Connection::Create();
  open_ = holder_->Open(connStr).ok();
  if (!open_) return;
  Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table_));
  Exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, x INT, y INT)").arg(table_));
}

HeldServerStatement::~HeldServerStatement() {
  if (!open_) return;
  // The lock goes first: an UPDATE still waiting for it would keep the table in use and block the
  // DROP.
  Exec(QStringLiteral("DO RELEASE_LOCK('%1')").arg(lock_));
  Exec(QStringLiteral("DROP TABLE %1").arg(table_));
}

QString HeldServerStatement::Statement() const {
  // A session is granted a lock it already holds, so this waits only on a connection other than
  // holder_, for at most 600 seconds.
  return QStringLiteral("UPDATE %1 SET x = x + 1 WHERE GET_LOCK('%2', 600) = 1").arg(table_, lock_);
}

QString HeldServerStatement::UnconfirmedWords() const {
  return QStringLiteral("The server at 127.0.0.1:%1 has not confirmed the cancel: the statement may still complete on the server.").arg(port_);
}

void HeldServerStatement::Exec(const QString& sql) {
  long long n = 0;
  const tl::ado::AdoError e = holder_->Execute(sql, &n);
  EXPECT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
}

QString HeldServerStatement::Value(const QString& sql) {
  std::shared_ptr<tl::ado::Recordset> rs;
  // A failed query gives an empty string, which differs from "0", so WaitEnded does not take it
  // for an ended statement.
  if (!holder_->OpenRecordset(sql, tl::ado::adOpenStatic, tl::ado::adLockReadOnly, tl::ado::adUseServer, rs).ok() || !rs || rs->IsEOF())
    return QString();
  return rs->Value(0).ToString();
}

void HeldServerStatement::Hold() {
  Exec(QStringLiteral("DELETE FROM %1").arg(table_));
  // The UPDATE needs a row to test its WHERE on; without one it would end at once.
  Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 0, 0)").arg(table_));
  Exec(QStringLiteral("DO GET_LOCK('%1', 0)").arg(lock_));
}

void HeldServerStatement::Release() { Exec(QStringLiteral("DO RELEASE_LOCK('%1')").arg(lock_)); }

QString HeldServerStatement::Running() {
  return Value(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'UPDATE %1 SET x%'").arg(table_));
}

void HeldServerStatement::WaitEnded() {
  UnloadedClock waited;
  waited.start();
  while (Running() != QStringLiteral("0") && waited.elapsed() < 20000) QThread::msleep(20);
}

struct CancelOfHeld::Previous {
  tl::ado::CancelKillHook kill;
  tl::ado::StatementPollFn poll;
  tl::ado::ServerCancelWatch watch;
  bool restored = false;
};

CancelOfHeld::CancelOfHeld(HeldServerStatement& held, Options options)
    : held_(held), options_(std::move(options)), previous_(std::make_unique<Previous>()) {
  // A held KILL goes once the test's moment has come (bounded).
  previous_->kill = tl::ado::SetCancelKillHook([after = options_.killAfter](long long) {
    UnloadedClock waited;
    waited.start();
    while (after && !after() && waited.elapsed() < 30000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  // Presses again at each poll that finds the UPDATE running, until the watch sets asked_.
  previous_->poll = tl::ado::SetStatementPoll([this] {
    if (!asked_) {
      const tl::ado::QuietStatements quiet;
      if (held_.Running() == QStringLiteral("1")) options_.press();
    }
    return previous_->poll ? previous_->poll() : false;
  });
  previous_->watch = tl::ado::SetServerCancelWatch([this](tl::ado::ServerCancelStep step) {
    if (step != tl::ado::ServerCancelStep::Asking || asked_) return;
    asked_ = true;
    if (!options_.completeFirst) return;
    // The moment: the statement ends on the server before the cancel is sent.
    const tl::ado::QuietStatements quiet;
    held_.Release();
    held_.WaitEnded();
    EXPECT_EQ(held_.Running(), QStringLiteral("0")) << "the statement did not end on the server";
  });
}

CancelOfHeld::~CancelOfHeld() { Finish(); }

bool CancelOfHeld::Finish() {
  if (!previous_->restored) {
    // Set first, so that the destructor's call after an explicit Finish restores nothing twice.
    // held_ must still exist here.
    previous_->restored = true;
    // The statement has ended on the server (a held cancel's KILL stopped it).
    held_.WaitEnded();
    tl::ado::SetCancelKillHook(previous_->kill);
    tl::ado::SetServerCancelWatch(previous_->watch);
    tl::ado::SetStatementPoll(previous_->poll);
  }
  return asked_;
}

}  // namespace tltest
