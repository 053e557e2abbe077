#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/OdbcProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/ado/SqliteProvider.h"
#include "shared/Log.h"

#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

#include "OdbcMariaDbTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sqlext.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::ado;
using tltest::odbc::OdbcMariaDbCancel;

namespace {


// ---------------------------------------------------------------------------------------------
// Against the MariaDB server that scripts/mariadb-test-server.sh starts.

// A TCP relay on 127.0.0.1 to a server, which can be frozen: frozen, it passes nothing on either
// way and takes new connections no further than the kernel's queue, as a server stopped with
// SIGSTOP does (its port open, nothing answering); resumed, it passes everything on again. It can
// also hold every new connection for a while before it passes anything of it on, as a server with
// a slow reverse look-up of its clients, TLS over a slow link or a full thread pool does.
class FreezableRelay {
 public:
  ~FreezableRelay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
  }
  // The relay's port; 0 when it could not listen.
  int Start(const QString& host, int port) {
    target_.sin_family = AF_INET;
    target_.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &target_.sin_addr) != 1) return 0;
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof own;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0 || ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&own), &size) != 0)
      return 0;
    thread_ = std::thread([this] { Run(); });
    return ntohs(own.sin_port);
  }
  void Freeze() { frozen_ = true; }
  void Resume() { frozen_ = false; }
  void DelayNewConnections(int ms) { delayMs_ = ms; }

 private:
  void Run() {
    using Clock = std::chrono::steady_clock;
    struct Pair {
      int client, server;        // the client's end, the server's end
      Clock::time_point passes;  // nothing of it is passed on before
    };
    std::vector<Pair> pairs;
    while (!stop_) {
      if (frozen_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      const Clock::time_point now = Clock::now();
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      for (const Pair& p : pairs) {
        const short events = now >= p.passes ? POLLIN : 0;
        fds.push_back({p.client, events, 0});
        fds.push_back({p.server, events, 0});
      }
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      std::vector<Pair> kept;
      for (size_t i = 0; i < pairs.size(); ++i) {
        const Pair& p = pairs[i];
        const bool open = Pass(fds[1 + 2 * i], p.client, p.server) && Pass(fds[2 + 2 * i], p.server, p.client);
        if (open) {
          kept.push_back(p);
        } else {
          ::close(p.client);
          ::close(p.server);
        }
      }
      pairs = std::move(kept);
      if (fds[0].revents & POLLIN) {
        const int client = ::accept(listen_, nullptr, nullptr);
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        if (client >= 0 && server >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&target_), sizeof target_) == 0) {
          pairs.push_back({client, server, Clock::now() + std::chrono::milliseconds(delayMs_.load())});
        } else {
          if (client >= 0) ::close(client);
          if (server >= 0) ::close(server);
        }
      }
    }
    for (const Pair& p : pairs) {
      ::close(p.client);
      ::close(p.server);
    }
  }
  // Passes what from has to to; false when either end closed.
  static bool Pass(const pollfd& polled, int from, int to) {
    if (!(polled.revents & (POLLIN | POLLHUP | POLLERR))) return true;
    char buf[65536];
    const ssize_t n = ::read(from, buf, sizeof buf);
    if (n <= 0) return false;
    for (ssize_t sent = 0; sent < n;) {
      const ssize_t w = ::write(to, buf + sent, static_cast<size_t>(n - sent));
      if (w <= 0) return false;
      sent += w;
    }
    return true;
  }

  int listen_ = -1;
  sockaddr_in target_{};
  std::atomic<bool> frozen_{false};
  std::atomic<int> delayMs_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Cancel reaches a statement running on the server: the poll asked while it runs says stop, the
// program passes the stop on to the server at once (the driver's cancel) and the statement fails
// as cancelled. The program's own share of that -- from the stop to the driver's cancel, and from
// the statement's end to the answer -- is well within a second. The driver's cancel (a connection
// of its own that sends the server's KILL QUERY) and the server's end of the statement are the
// server's time, which a loaded machine stretches and the test's clock cannot leave out: they are
// bounded apart, by the seconds any server takes to give up a statement it was asked to stop; one
// it was never asked to stop runs for hours. A statement that is not asked about (no poll could
// stop it) runs as before.
TEST_F(OdbcMariaDbCancel, CancelStopsALongStatementOnTheServer) {
  // 216,000,000,000 rows: a statement that runs until it is stopped, on any server.
  const char* slow = "SELECT SUM(a.seq % 7 + b.seq % 3 + c.seq % 5) FROM seq_1_to_6000 a, seq_1_to_6000 b, seq_1_to_6000 c";
  for (bool recordset : {false, true}) {
    SCOPED_TRACE(recordset ? "recordset" : "execute");
    int polls = 0;
    // Times as an idle machine would have taken them: a loaded one does not fail the bounds.
    tltest::UnloadedClock sinceStopAsked;
    tltest::UnloadedClock sinceStart;
    qint64 toStop = -1;
    std::optional<qint64> asking, ended;  // when the driver was asked, when the call was back
    const StatementPollFn previous = SetStatementPoll([&] {
      if (++polls < 3) return false;
      if (polls == 3) {
        toStop = sinceStart.elapsed();
        sinceStopAsked.start();
      }
      return true;
    });
    const ServerCancelWatch previousWatch = SetServerCancelWatch([&](ServerCancelStep step) {
      (step == ServerCancelStep::Asking ? asking : ended) = sinceStopAsked.elapsed();
    });
    // A stop that never reaches the server fails the test instead of hanging it for hours: a
    // minute after the start the test cancels the statement itself.
    std::mutex guardMutex;
    std::condition_variable guardWake;
    bool over = false;
    std::atomic<bool> guardStopped{false};
    std::thread guard([&] {
      std::unique_lock<std::mutex> lock(guardMutex);
      if (!guardWake.wait_for(lock, std::chrono::seconds(60), [&] { return over; })) {
        guardStopped = true;
        conn_->Interrupt();
      }
    });
    sinceStart.start();
    AdoError e;
    if (recordset) {
      std::shared_ptr<Recordset> rs;
      e = conn_->OpenRecordset(QString::fromLatin1(slow), adOpenForwardOnly, adLockReadOnly, adUseServer, rs);
    } else {
      long long n = 0;
      e = conn_->Execute(QString::fromLatin1(slow), &n);
    }
    const qint64 fromStop = sinceStopAsked.elapsed();
    {
      std::lock_guard<std::mutex> lock(guardMutex);
      over = true;
    }
    guardWake.notify_all();
    guard.join();
    SetServerCancelWatch(previousWatch);
    SetStatementPoll(previous);
    EXPECT_EQ(e.number, err::kCancelled) << e.description.toStdString();
    EXPECT_FALSE(guardStopped) << "the statement ran on after the stop until the test's guard cancelled it";
    EXPECT_EQ(polls, 3);
    // Asked every 100 ms from the start: the third time well within a second.
    EXPECT_LT(toStop, 1000);
    ASSERT_TRUE(asking && ended) << "the driver was never asked to cancel the statement";
    const qint64 server = *ended - *asking;
    EXPECT_LT(server, 10000) << "the server's share";
    EXPECT_LT(fromStop - server, 1000) << "the program's share (the server's took " << server << " ms)";
    // The connection goes on.
    long long n = 0;
    EXPECT_TRUE(conn_->Execute(QStringLiteral("SELECT 1"), &n).ok());
  }
  // Without a poll that could stop it, a statement is never asked about.
  const StatementPollFn previous = SetStatementPoll({});
  long long n = 0;
  EXPECT_TRUE(conn_->Execute(QStringLiteral("SELECT SUM(seq) FROM seq_1_to_1000"), &n).ok());
  SetStatementPoll(previous);
}

// A cancel that the server does not answer -- it stopped answering while the statement ran, or
// before the statement started, and the cancel waits on a connection of its own to it -- still
// ends the wait within about a second: a statement that may change data fails with the words that
// the server has not confirmed the cancel and may still complete it, a read as cancelled. The
// next use waits for the server as long as the connection's log-in time-out, then gives the
// connection up: its recordsets are closed, and every later use is refused in words that name the
// server. Once the server answers again, the connection given up on is closed by the program's
// threads.
TEST_F(OdbcMariaDbCancel, ACancelTheServerDoesNotAnswerGivesTheConnectionUp) {
  QString host, port;
  for (const auto& [k, v] : ParseConnectionString(connStr_)) {
    if (k == QLatin1String("SERVER")) host = v;
    if (k == QLatin1String("PORT")) port = v;
  }
  struct Case {
    const char* label;
    bool frozenFirst;  // the server stops answering before the statement starts
    bool recordset;    // the statement opens a recordset (prepared, then run) instead of running
    const char* sql;
  };
  const std::vector<Case> cases = {
      {"frozen while the statement runs", false, false, "DO SLEEP(600)"},
      {"frozen before the statement starts", true, false, "DO SLEEP(1)"},
      {"frozen before a recordset opens", true, true, "SELECT SLEEP(1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FreezableRelay relay;
    const int relayPort = relay.Start(host, port.toInt());
    ASSERT_GT(relayPort, 0) << host.toStdString() << ":" << port.toStdString();
    QString relayed = connStr_;
    relayed.remove(QRegularExpression(QStringLiteral(";?(SERVER|PORT)=[^;]*"), QRegularExpression::CaseInsensitiveOption));
    relayed += QStringLiteral(";SERVER=127.0.0.1;PORT=%1;Connect Timeout=3").arg(relayPort);
    auto conn = Connection::Create();
    ASSERT_TRUE(conn->Open(relayed).ok());
    std::shared_ptr<Recordset> rs;
    ASSERT_TRUE(conn->OpenRecordset(QStringLiteral("SELECT CONNECTION_ID()"), adOpenStatic, adLockReadOnly, adUseServer, rs).ok());
    const QString id = rs->Value(0).ToString();
    const QString connected = QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(id);
    std::unique_ptr<OdbcRowReader> reader;
    ASSERT_TRUE(OdbcRowReader::Open(*conn, QStringLiteral("SELECT seq FROM seq_1_to_3"), reader).ok());

    // Frozen first, or once the statement runs on the server; the poll then says stop (the third
    // time it is asked, or at once).
    bool frozen = false;
    if (c.frozenFirst) {
      relay.Freeze();
      frozen = true;
    }
    int pollsFrozen = 0;
    tltest::UnloadedClock sinceStop;
    QElapsedTimer sinceStart;
    const StatementPollFn previous = SetStatementPoll([&] {
      if (!frozen) {
        const QuietStatements quiet;
        if (Rows(connected + QStringLiteral(" AND INFO LIKE 'DO SLEEP%'")) != std::vector<QString>{QStringLiteral("1")} &&
            sinceStart.elapsed() < 60000)
          return false;
        relay.Freeze();
        frozen = true;
        pollsFrozen = 2;
      }
      if (++pollsFrozen == 3) sinceStop.start();
      return pollsFrozen >= 3;
    });
    sinceStart.start();
    long long n = 0;
    AdoError e;
    if (c.recordset) {
      std::shared_ptr<Recordset> slow;
      e = conn->OpenRecordset(QString::fromLatin1(c.sql), adOpenStatic, adLockReadOnly, adUseServer, slow);
    } else {
      e = conn->Execute(QString::fromLatin1(c.sql), &n);
    }
    const qint64 took = sinceStop.elapsed();
    SetStatementPoll(previous);
    ASSERT_TRUE(frozen);
    ASSERT_EQ(pollsFrozen, 3) << "the statement was over before the cancel";
    // A cancel's number only where the server's share is known (a read changes nothing).
    EXPECT_EQ(e.number, c.recordset ? err::kCancelled : err::kUnspecified) << e.description.toStdString();
    const QString unconfirmed =
        QStringLiteral("The server at 127.0.0.1:%1 has not confirmed the cancel: the statement may still complete on the server.").arg(relayPort);
    EXPECT_EQ(e.description, c.recordset ? QStringLiteral("Operation Cancelled") : unconfirmed);
    // A second for the server to answer the cancel; the rest is slack for a loaded machine.
    EXPECT_LT(took, 5000);

    // The next use waits for the server up to the log-in time-out (3 s), then gives up.
    const QString said = QStringLiteral("The server at 127.0.0.1:%1 stopped answering: the database must be opened again.").arg(relayPort);
    EXPECT_EQ(conn->Execute(QStringLiteral("SELECT 1"), &n).description, said);
    EXPECT_EQ(rs->State(), adStateClosed);
    EXPECT_EQ(rs->MoveNext().number, err::kObjectClosed);
    // Its owner's close after the failure is quiet (no second, misleading error); a further one
    // finds it closed.
    EXPECT_TRUE(rs->Close().ok());
    EXPECT_EQ(rs->Close().number, err::kObjectClosed);
    std::shared_ptr<Recordset> after;
    EXPECT_EQ(conn->OpenRecordset(QStringLiteral("SELECT 1"), adOpenStatic, adLockReadOnly, adUseServer, after).description, said);
    EXPECT_EQ(conn->BeginTrans().description, said);
    bool got = false, restarted = false;
    EXPECT_EQ(reader->Next(got, restarted).description, said);
    EXPECT_FALSE(got);
    reader.reset();

    relay.Resume();
    QElapsedTimer closing;
    closing.start();
    while (Rows(connected) != std::vector<QString>{QStringLiteral("0")} && closing.elapsed() < 60000) QThread::msleep(100);
    EXPECT_EQ(Rows(connected), std::vector<QString>{QStringLiteral("0")}) << "the connection given up on was never closed";
    EXPECT_TRUE(conn->Close().ok());
    EXPECT_EQ(conn->State(), adStateClosed);
    EXPECT_TRUE(conn->Open(relayed).ok()) << "the connection object opens again";
    EXPECT_TRUE(conn->Execute(QStringLiteral("SELECT 1"), &n).ok());
  }
}

// A server that takes seconds to let a new connection in (slow reverse look-up, TLS over a slow
// link, a full thread pool) answers the cancel late, over a connection of the program's own. A
// statement that completes meanwhile gives its own answer, a committed write a success, and the
// connection serves on; the late cancel meets no later statement. One that is still running a
// second after the cancel fails with the words that the server may still complete it, and the
// next use waits for the cancel to reach the server: the connection is not given up.
TEST_F(OdbcMariaDbCancel, ACancelThatConnectsSlowlyLeavesTheServersOwnAnswer) {
  QString host, port;
  for (const auto& [k, v] : ParseConnectionString(connStr_)) {
    if (k == QLatin1String("SERVER")) host = v;
    if (k == QLatin1String("PORT")) port = v;
  }
  const QString table = Create("zz_ins", "x INT");
  struct Case {
    const char* label;
    const char* sql;
    bool completes;  // the statement ends by itself while the cancel connects
  };
  // The statement that completes waits on a lock that a connection of the test's holds, and the
  // test lets it go once the cancel has been asked: it completes while the cancel connects,
  // however fast or slow the machine.
  const QString lock = QStringLiteral("tl_slow_cancel_%1").arg(QCoreApplication::applicationPid());
  const std::vector<Case> cases = {
      {"completes while the cancel connects", "INSERT INTO `%1` SELECT 1 FROM (SELECT GET_LOCK('%2', 600)) s", true},
      {"runs on after the cancel's second", "INSERT INTO `%1` SELECT 2 FROM (SELECT SLEEP(600)) s", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto holder = Connection::Create();
    ASSERT_TRUE(holder->Open(connStr_).ok());
    long long held = 0;
    if (c.completes) ASSERT_TRUE(holder->Execute(QStringLiteral("DO GET_LOCK('%1', 0)").arg(lock), &held).ok());
    FreezableRelay relay;
    const int relayPort = relay.Start(host, port.toInt());
    ASSERT_GT(relayPort, 0);
    relay.DelayNewConnections(3000);
    QString relayed = connStr_;
    relayed.remove(QRegularExpression(QStringLiteral(";?(SERVER|PORT)=[^;]*"), QRegularExpression::CaseInsensitiveOption));
    relayed += QStringLiteral(";SERVER=127.0.0.1;PORT=%1").arg(relayPort);
    auto conn = Connection::Create();
    ASSERT_TRUE(conn->Open(relayed).ok());
    const QString sql = QString::fromLatin1(c.sql).arg(table, lock);
    const QString running = QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'INSERT INTO `%1`%'").arg(table);
    // Stop once the statement runs on the server and has run for a second.
    QElapsedTimer sinceStart;
    bool asked = false;
    const StatementPollFn previous = SetStatementPoll([&] {
      if (asked) return true;
      const QuietStatements quiet;
      if (sinceStart.elapsed() < 1000 || Rows(running) != std::vector<QString>{QStringLiteral("1")}) return false;
      asked = true;
      if (c.completes) (void)holder->Execute(QStringLiteral("DO RELEASE_LOCK('%1')").arg(lock), &held);
      return true;
    });
    sinceStart.start();
    long long n = 0;
    const AdoError e = conn->Execute(sql, &n);
    const qint64 took = sinceStart.elapsed();
    SetStatementPoll(previous);
    ASSERT_TRUE(asked) << "the statement was over before the cancel";
    if (c.completes) {
      EXPECT_TRUE(e.ok()) << e.description.toStdString();
      EXPECT_EQ(n, 1);
      EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE x = 1").arg(table)), std::vector<QString>{QStringLiteral("1")});
      // The cancel reaches the server three seconds on, with nothing left to stop: a statement of
      // four seconds that starts now runs to its end.
      std::shared_ptr<Recordset> rs;
      ASSERT_TRUE(conn->OpenRecordset(QStringLiteral("SELECT SLEEP(4)"), adOpenStatic, adLockReadOnly, adUseServer, rs).ok());
      EXPECT_EQ(rs->Value(0).ToString(), QStringLiteral("0")) << "the late cancel stopped the next statement";
    } else {
      EXPECT_EQ(e.number, err::kUnspecified);
      EXPECT_EQ(e.description,
                QStringLiteral("The server at 127.0.0.1:%1 has not confirmed the cancel: the statement may still complete on the server.")
                    .arg(relayPort));
      EXPECT_LT(took, 1000 + 5000) << "a second after the cancel, and slack for a loaded machine";
      // The next use waits until the cancel has reached the server and the statement has ended.
      EXPECT_TRUE(conn->Execute(QStringLiteral("SELECT 1"), &n).ok());
      EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE x = 2").arg(table)), std::vector<QString>{QStringLiteral("0")});
    }
    long long one = 0;
    const AdoError after = conn->Execute(QStringLiteral("SELECT 1"), &one);
    EXPECT_TRUE(after.ok()) << "the connection serves on: " << after.description.toStdString();
    EXPECT_TRUE(conn->Close().ok());
  }
}

// The connection string of connStr through a relay on 127.0.0.1 (its port).
QString Relayed(const QString& connStr, int relayPort) {
  QString relayed = connStr;
  relayed.remove(QRegularExpression(QStringLiteral(";?(SERVER|PORT)=[^;]*"), QRegularExpression::CaseInsensitiveOption));
  return relayed + QStringLiteral(";SERVER=127.0.0.1;PORT=%1").arg(relayPort);
}

// What a statement is told after Cancel is what the server did with it. An UPDATE that ends by
// itself a few tenths of a second after the cancel -- whose connection the server lets in only
// seconds later -- completed: it succeeds, its row is changed, and the cancel that reaches the
// server later stops nothing, not even the connection's next statement, which runs meanwhile. One
// still running a second after the cancel is said, once and in the program's words, to be one the
// server may still complete; the next use waits for the cancel to reach the server, which stops it
// (the row stays as it was). One the cancel reaches in time is "Operation Cancelled", its row as
// it was.
TEST_F(OdbcMariaDbCancel, AStatementSaysWhatTheServerDidWithItsCancel) {
  QString host, port;
  for (const auto& [k, v] : ParseConnectionString(connStr_)) {
    if (k == QLatin1String("SERVER")) host = v;
    if (k == QLatin1String("PORT")) port = v;
  }
  const QString table = Create("zz_cancel", "id INT PRIMARY KEY, x INT, y INT");
  enum class Said { Completed, MayStillComplete, Cancelled };
  struct Case {
    const char* label;
    int relayDelayMs;  // how long the server takes to let a new connection in (the cancel's)
    int endsAfterMs;   // the statement ends this long after the cancel is asked; 0: it runs on
    Said said;
  };
  const std::vector<Case> cases = {
      {"ends 0.3 s after a cancel that connects slowly", 3000, 300, Said::Completed},
      {"ends 0.7 s after a cancel that connects slowly", 3000, 700, Said::Completed},
      {"runs on after the cancel's second", 3000, 0, Said::MayStillComplete},
      {"the cancel reaches it in time", 0, 0, Said::Cancelled},
  };
  // A statement that ends by itself waits on a lock a connection of the test's holds, let go the
  // case's time after the cancel was asked: it ends then, however slow the machine is about the
  // moment of the cancel. One that runs on sleeps.
  const QString lock = QStringLiteral("tl_said_cancel_%1").arg(QCoreApplication::applicationPid());
  const QString unconfirmedWords =
      QStringLiteral("The server at 127.0.0.1:%1 has not confirmed the cancel: the statement may still complete on the server.");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Exec(QStringLiteral("DELETE FROM `%1`").arg(table));
    Exec(QStringLiteral("INSERT INTO `%1` VALUES (1, 0, 0)").arg(table));
    FreezableRelay relay;
    const int relayPort = relay.Start(host, port.toInt());
    ASSERT_GT(relayPort, 0);
    relay.DelayNewConnections(c.relayDelayMs);
    NoteCancelUnconfirmed(QString());
    // Through the data-access routines, as a command runs it: the words it leaves are what a
    // person reads.
    std::shared_ptr<Connection> conn = svOpenDB(QString(), Relayed(connStr_, relayPort));
    ASSERT_TRUE(conn) << LastErrorText.toStdString();
    auto holder = Connection::Create();
    ASSERT_TRUE(holder->Open(connStr_).ok());
    long long held = 0;
    if (c.endsAfterMs > 0) ASSERT_TRUE(holder->Execute(QStringLiteral("DO GET_LOCK('%1', 0)").arg(lock), &held).ok());
    const QString sql = c.endsAfterMs > 0
                            ? QStringLiteral("UPDATE `%1` SET x = x + 1 WHERE GET_LOCK('%2', 600) = 1").arg(table, lock)
                            : QStringLiteral("UPDATE `%1` SET x = x + 1 WHERE SLEEP(600) = 0").arg(table);
    const QString running =
        QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'UPDATE `%1` SET x%'").arg(table);
    // Stop once the statement runs on the server and has run for a second; never again.
    QElapsedTimer sinceStart;
    bool asked = false;
    const StatementPollFn previous = SetStatementPoll([&] {
      if (asked) return false;
      const QuietStatements quiet;
      if (sinceStart.elapsed() < 1000 || Rows(running) != std::vector<QString>{QStringLiteral("1")}) return false;
      asked = true;
      return true;
    });
    std::optional<qint64> asking;
    QElapsedTimer sinceAsking;
    std::thread release;
    const ServerCancelWatch previousWatch = SetServerCancelWatch([&](ServerCancelStep step) {
      if (step != ServerCancelStep::Asking) return;
      asking = sinceStart.elapsed();
      sinceAsking.start();
      if (c.endsAfterMs > 0)
        release = std::thread([&holder, &lock, &held, ms = c.endsAfterMs] {
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          (void)holder->Execute(QStringLiteral("DO RELEASE_LOCK('%1')").arg(lock), &held);
        });
    });
    sinceStart.start();
    const bool ran = svExecCmd(conn, sql);
    const qint64 afterCancel = sinceAsking.isValid() ? sinceAsking.elapsed() : -1;
    if (release.joinable()) release.join();
    SetServerCancelWatch(previousWatch);
    SetStatementPoll(previous);
    ASSERT_TRUE(asked && asking) << "the statement was over before the cancel";
    switch (c.said) {
      case Said::Completed: {
        // The moment: the statement ended by itself within the cancel's second.
        EXPECT_GE(afterCancel, 200);
        EXPECT_LE(afterCancel, 900);
        EXPECT_TRUE(ran) << LastErrorText.toStdString();
        EXPECT_EQ(Rows(QStringLiteral("SELECT x FROM `%1`").arg(table)), std::vector<QString>{QStringLiteral("1")});
        EXPECT_TRUE(CancelUnconfirmedWords().isEmpty());
        // The cancel's connection gets in about three seconds after the cancel, while the next
        // statement runs: it is not stopped.
        EXPECT_TRUE(svExecCmd(conn, QStringLiteral("UPDATE `%1` SET y = y + 1 WHERE SLEEP(4) = 0").arg(table))) << LastErrorText.toStdString();
        EXPECT_EQ(Rows(QStringLiteral("SELECT y FROM `%1`").arg(table)), std::vector<QString>{QStringLiteral("1")})
            << "the late cancel stopped the next statement";
        break;
      }
      case Said::MayStillComplete: {
        const QString words = unconfirmedWords.arg(relayPort);
        EXPECT_FALSE(ran);
        EXPECT_LT(afterCancel, 1000 + 5000) << "a second after the cancel, and slack for a loaded machine";
        EXPECT_EQ(CancelUnconfirmedWords(), words);
        // Said in the program's words alone: no routine, no statement, no number.
        EXPECT_EQ(LastErrorMessage(), words);
        EXPECT_EQ(LastErrorInWords(), words);
        RecordingMessageSink sink;
        MessageSink* previousSink = SetMessageSink(&sink);
        ShowLastErrorMessage(QStringLiteral("The update failed: "));
        SetMessageSink(previousSink);
        ASSERT_EQ(sink.calls.size(), 1u);
        EXPECT_EQ(sink.calls[0].prompt, words);
        // The next use waits until the cancel has reached the server and stopped the statement.
        EXPECT_TRUE(svExecCmd(conn, QStringLiteral("UPDATE `%1` SET y = y + 1").arg(table))) << LastErrorText.toStdString();
        EXPECT_EQ(Rows(QStringLiteral("SELECT x, y FROM `%1`").arg(table)), std::vector<QString>{QStringLiteral("0|1")});
        break;
      }
      case Said::Cancelled:
        EXPECT_FALSE(ran);
        EXPECT_EQ(LastErrorNumber, err::kCancelled) << LastErrorText.toStdString();
        EXPECT_EQ(LastErrorMessage(), QStringLiteral("Operation Cancelled"));
        EXPECT_TRUE(CancelUnconfirmedWords().isEmpty());
        EXPECT_EQ(Rows(QStringLiteral("SELECT x FROM `%1`").arg(table)), std::vector<QString>{QStringLiteral("0")});
        break;
    }
    EXPECT_TRUE(svExecCmd(conn, QStringLiteral("UPDATE `%1` SET x = x").arg(table))) << "the connection serves on: " << LastErrorText.toStdString();
    svCloseDB(conn);
  }
  NoteCancelUnconfirmed(QString());
}

// A cancel sent late never stops the connection's next statement, on either route: by the
// statement's query id (MariaDB), and by the connection as on a server without query ids (MySQL,
// taken here on the MariaDB test server). The cancel's thread holds its KILL back, after the call
// was found inside, until the statement has ended on the server (the KILL comes late) and then
// until the connection's next statement runs there. By query id the next statement runs
// meanwhile and the KILL, naming the ended statement, stops nothing. By connection the next
// statement is held back until the KILL has been answered (it never runs while the KILL is held),
// and the KILL that found the connection idle stops nothing either. Both statements run to their
// end. On the route by connection a cancel that reaches its statement in time stops it.
TEST_F(OdbcMariaDbCancel, ALateCancelNeverStopsTheConnectionsNextStatement) {
  struct Case {
    const char* label;
    ServerCancelRoute route;
    bool nextRunsWhileHeld;
    int holdMs;  // how long the KILL waits for the next statement at most
  };
  const std::vector<Case> cases = {
      {"by query id", ServerCancelRoute::Automatic, true, 20000},
      {"by connection", ServerCancelRoute::ByConnection, false, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString table =
        Create(c.route == ServerCancelRoute::Automatic ? "zz_late" : "zz_late_conn", "id INT PRIMARY KEY, x INT, y INT");
    Exec(QStringLiteral("INSERT INTO `%1` VALUES (1, 0, 0)").arg(table));
    const ServerCancelRoute previousRoute = SetServerCancelRoute(c.route);
    auto conn = Connection::Create();
    ASSERT_TRUE(conn->Open(connStr_).ok());
    const QString first = QStringLiteral("UPDATE `%1` SET x = x + 1 WHERE SLEEP(1) = 0").arg(table);
    const QString next = QStringLiteral("UPDATE `%1` SET y = y + 1 WHERE SLEEP(2) = 0").arg(table);
    const auto runs = [&](const char* column) {
      return QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'UPDATE `%1` SET %2%'")
          .arg(table, QLatin1String(column));
    };
    QElapsedTimer sinceStart;
    bool asked = false;
    const StatementPollFn previous = SetStatementPoll([&] {
      if (asked || sinceStart.elapsed() < 500) return false;
      asked = true;
      return true;
    });
    std::atomic<int> kills{0};
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> nextSeen{false};
    const CancelKillHook previousHook = SetCancelKillHook([&](long long) {
      ++kills;
      auto watcher = Connection::Create();
      if (!watcher->Open(connStr_).ok()) return;
      const auto count = [&](const QString& sql) {
        std::shared_ptr<Recordset> rs;
        return watcher->OpenRecordset(sql, adOpenStatic, adLockReadOnly, adUseServer, rs).ok() ? rs->Value(0).ToString() : QString();
      };
      QElapsedTimer waited;
      waited.start();
      while (!firstEnded && waited.elapsed() < 20000) {
        firstEnded = count(runs("x")) == QLatin1String("0");
        if (!firstEnded) QThread::msleep(20);
      }
      waited.restart();
      while (firstEnded && !nextSeen && waited.elapsed() < c.holdMs) {
        nextSeen = count(runs("y")) == QLatin1String("1");
        if (!nextSeen) QThread::msleep(20);
      }
    });
    sinceStart.start();
    long long n = 0;
    const AdoError e = conn->Execute(first, &n);
    const AdoError afterIt = conn->Execute(next, &n);
    SetCancelKillHook(previousHook);
    SetStatementPoll(previous);
    ASSERT_TRUE(asked);
    EXPECT_EQ(kills.load(), 1) << "the cancel never named the statement";
    EXPECT_TRUE(firstEnded) << "the KILL was not held until its statement had ended";
    EXPECT_EQ(nextSeen.load(), c.nextRunsWhileHeld)
        << (c.nextRunsWhileHeld ? "the next statement never ran while the cancel was held back"
                                : "the next statement ran before the KILL that names the connection was answered");
    EXPECT_TRUE(e.ok()) << e.description.toStdString();
    EXPECT_TRUE(afterIt.ok()) << "the late cancel stopped the next statement: " << afterIt.description.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("SELECT x, y FROM `%1`").arg(table)), std::vector<QString>{QStringLiteral("1|1")});

    if (c.route == ServerCancelRoute::ByConnection) {
      // In time, the KILL by connection stops the statement: Operation Cancelled, nothing written.
      asked = false;
      const StatementPollFn again = SetStatementPoll([&] {
        if (asked || sinceStart.elapsed() < 500) return false;
        asked = true;
        return true;
      });
      sinceStart.restart();
      const AdoError stopped = conn->Execute(QStringLiteral("UPDATE `%1` SET x = x + 1 WHERE SLEEP(600) = 0").arg(table), &n);
      SetStatementPoll(again);
      EXPECT_TRUE(asked);
      EXPECT_EQ(stopped.number, err::kCancelled) << stopped.description.toStdString();
      EXPECT_LT(sinceStart.elapsed(), 60000);
      EXPECT_EQ(Rows(QStringLiteral("SELECT x, y FROM `%1`").arg(table)), std::vector<QString>{QStringLiteral("1|1")});
      EXPECT_TRUE(conn->Execute(QStringLiteral("UPDATE `%1` SET y = y + 1").arg(table), &n).ok()) << "the connection serves on";
    }
    SetServerCancelRoute(previousRoute);
  }
}

// A plain query may write through a sequence's next value. Such a SELECT whose cancel has not
// reached the server a second after Cancel (the cancel is held before its KILL until the call has
// spoken) is said, in the program's words, to be one the server may still complete; a SELECT of
// built-in functions alone is said to be cancelled. The KILL then stops it, the row as it was,
// and the connection serves on.
TEST_F(OdbcMariaDbCancel, ASelectThatTakesASequencesNextValueMayStillComplete) {
  QString host, port;
  for (const auto& [k, v] : ParseConnectionString(connStr_)) {
    if (k == QLatin1String("SERVER")) host = v;
    if (k == QLatin1String("PORT")) port = v;
  }
  const QString words =
      QStringLiteral("The server at %1:%2 has not confirmed the cancel: the statement may still complete on the server.").arg(host, port);
  const QString table = Create("zz_writer", "id INT PRIMARY KEY, x INT");
  const QString sequence = Name("numbers");
  const QString lock = QStringLiteral("tl_writer_cancel_%1").arg(QCoreApplication::applicationPid());
  Exec(QStringLiteral("DROP SEQUENCE IF EXISTS `%1`").arg(sequence));
  Exec(QStringLiteral("CREATE SEQUENCE `%1`").arg(sequence));
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (1, 0)").arg(table));
  struct Case {
    const char* label;
    QString sql;
    bool opened;  // as a recordset; else executed
    bool mayWrite;
  };
  const std::vector<Case> cases = {
      {"a sequence's next value, opened", QStringLiteral("SELECT NEXT VALUE FOR `%1`, GET_LOCK('%2', 600)").arg(sequence, lock), true, true},
      {"a sequence's next value, executed", QStringLiteral("SELECT GET_LOCK('%2', 600), NEXTVAL(`%1`)").arg(sequence, lock), false, true},
      {"built-in functions alone", QStringLiteral("SELECT COUNT(*), GET_LOCK('%1', 600) FROM `%2`").arg(lock, table), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NoteCancelUnconfirmed(QString());
    auto conn = Connection::Create();
    ASSERT_TRUE(conn->Open(connStr_).ok());
    QString id;
    {
      std::shared_ptr<Recordset> rs;
      ASSERT_TRUE(conn->OpenRecordset(QStringLiteral("SELECT CONNECTION_ID()"), adOpenStatic, adLockReadOnly, adUseServer, rs).ok());
      id = rs->Value(0).ToString();
    }
    // The statement waits on a lock the test's connection holds.
    Exec(QStringLiteral("DO GET_LOCK('%1', 0)").arg(lock));
    const QString running =
        QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 AND STATE = 'User lock'").arg(id);
    // Stop once the statement waits on the server; never again.
    bool asked = false;
    const StatementPollFn previous = SetStatementPoll([&] {
      if (asked) return false;
      const QuietStatements quiet;
      if (Rows(running) != std::vector<QString>{QStringLiteral("1")}) return false;
      asked = true;
      return true;
    });
    std::atomic<bool> spoken{false};
    const CancelKillHook previousKill = SetCancelKillHook([&spoken](long long) {
      tltest::UnloadedClock waited;
      waited.start();
      while (!spoken && waited.elapsed() < 30000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    AdoError e;
    long long n = 0;
    std::shared_ptr<Recordset> rs;
    if (c.opened) e = conn->OpenRecordset(c.sql, adOpenForwardOnly, adLockReadOnly, adUseServer, rs);
    else e = conn->Execute(c.sql, &n);
    spoken = true;
    // The KILL stops the statement on the server, and the connection's next use waits for it.
    tltest::UnloadedClock ended;
    ended.start();
    while (Rows(running) != std::vector<QString>{QStringLiteral("0")} && ended.elapsed() < 20000) QThread::msleep(20);
    const AdoError next = conn->Execute(QStringLiteral("SELECT 1"), &n);
    SetCancelKillHook(previousKill);
    SetStatementPoll(previous);
    ASSERT_TRUE(asked) << "the statement was over before the cancel: " << e.description.toStdString();
    if (c.mayWrite) {
      EXPECT_EQ(e.description.toStdString(), words.toStdString());
      EXPECT_NE(e.number, err::kCancelled);
      EXPECT_EQ(CancelUnconfirmedWords().toStdString(), words.toStdString());
    } else {
      EXPECT_EQ(e.number, err::kCancelled) << e.description.toStdString();
      EXPECT_EQ(e.description.toStdString(), "Operation Cancelled");
      EXPECT_TRUE(CancelUnconfirmedWords().isEmpty()) << CancelUnconfirmedWords().toStdString();
    }
    EXPECT_TRUE(next.ok()) << "the connection serves on: " << next.description.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("SELECT x FROM `%1`").arg(table)), std::vector<QString>{QStringLiteral("0")});
    Exec(QStringLiteral("DO RELEASE_LOCK('%1')").arg(lock));
    (void)conn->Close();
  }
  NoteCancelUnconfirmed(QString());
  Exec(QStringLiteral("DROP SEQUENCE IF EXISTS `%1`").arg(sequence));
}

}  // namespace
