#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/OdbcProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/ado/SqliteProvider.h"
#include "shared/Log.h"

#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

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

namespace {

// Files that look like Access databases to a header check and are none: the version byte
// after the header decides whether mdbtools refuses them at once or only at the catalogue.
QByteArray FakeAccessFile(char filler) {
  QByteArray b("\x00\x01\x00\x00Standard Jet DB\x00", 20);
  b.append(QByteArray(4096, filler));
  return b;
}

// ---------------------------------------------------------------------------------------------
// Without a server: how strings are routed, and the tables the provider maps by.

TEST(OdbcRouting, ConnectionStringsGoToTheRightDriver) {
  const QString tds = OdbcDriverFor(OdbcDriverKind::FreeTDS);
  const QString maria = OdbcDriverFor(OdbcDriverKind::MariaDB);
  if (tds.isEmpty() || maria.isEmpty()) GTEST_SKIP() << "the FreeTDS and MariaDB ODBC drivers are not installed";
  struct Case {
    QString in;
    QString user, password;
    QString expected;
  };
  const QString T = QStringLiteral("DRIVER={") + tds + QStringLiteral("}");
  const QString M = QStringLiteral("DRIVER={") + maria + QStringLiteral("}");
  const Case cases[] = {
      // Handed over as they are; Open's user and password only where the string has none.
      {"DSN=Sales;UID=ann", "bob", "pw", "DSN=Sales;UID=ann;PWD=pw"},
      {"DRIVER={MariaDB Unicode};SERVER=h;PWD={a;b}", "", "", "DRIVER={MariaDB Unicode};SERVER=h;PWD={a;b}"},
      {"Provider=MSDASQL.1;DSN=Sales;Extended Properties=\"UID=x;APP=t\"", "", "", "DSN=Sales;UID=x;APP=t"},
      // SQL Server providers: FreeTDS, with "host,port", the local shorthands and the log-in.
      {"Provider=SQLOLEDB.1;Data Source=srv01,1533;Initial Catalog=Audit;User ID=sa;Password=\"p;w\"", "", "",
       T + ";SERVER=srv01;PORT=1533;DATABASE=Audit;UID=sa;PWD={p;w}"},
      {"Provider=SQLNCLI11;Data Source=(local)\\SQLEXPRESS;Integrated Security=SSPI;Initial Catalog=db", "", "",
       T + ";SERVER=localhost\\SQLEXPRESS;DATABASE=db;Trusted_Connection=Yes"},
      {"Provider=MSOLEDBSQL;Server=tcp:db.example;Database=d", "u", "p", T + ";SERVER=db.example;DATABASE=d;UID=u;PWD=p"},
      // MySQL providers: the MariaDB driver; the MySQL OLE DB provider's Location is the server.
      {"Provider=MySQLProv;Location=dbhost;Data Source=books;User Id=ann;Password=x", "", "",
       M + ";SERVER=dbhost;DATABASE=books;UID=ann;PWD=x"},
      {"Provider=MariaDB.Provider;Server=10.0.0.5:3307;Database=b", "", "", M + ";SERVER=10.0.0.5;PORT=3307;DATABASE=b"},
  };
  for (const Case& c : cases) {
    const OdbcTarget t = OdbcTargetFor(c.in, c.user, c.password);
    EXPECT_TRUE(t.claimed) << c.in.toStdString();
    EXPECT_TRUE(t.error.isEmpty()) << t.error.toStdString();
    EXPECT_FALSE(t.readOnly);
    EXPECT_EQ(t.odbcString, c.expected) << c.in.toStdString();
  }
}

TEST(OdbcRouting, WorkingDatabasesAndUnknownProvidersAreNotClaimed) {
  const QString dir = tltest::FreshDir(QStringLiteral("route"));
  const QString db = dir + QStringLiteral("/work.db");
  ASSERT_TRUE(CreateSqliteDatabase(db).ok());
  const QString notClaimed[] = {
      QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + db,
      QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + dir + QStringLiteral("/missing.mdb"),
      db,
      QStringLiteral("Provider=OraOLEDB.Oracle;Data Source=orcl"),
      QStringLiteral("Server=h;Database=d"),
      QString(),
  };
  for (const QString& s : notClaimed) {
    EXPECT_FALSE(OdbcTargetFor(s).claimed) << s.toStdString();
    EXPECT_EQ(OdbcProviderFor(s), nullptr) << s.toStdString();
  }
  // The working database still opens through the SQLite provider.
  auto conn = Connection::Create();
  ASSERT_TRUE(conn->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + db).ok());
  EXPECT_EQ(conn->Provider(), QString::fromLatin1(kSqliteProviderName));
}

TEST(OdbcRouting, AccessFileGoesToMdbtoolsReadOnlyAndAnInvalidOneFailsClearly) {
  for (const char filler : {'\0', '\xd8'}) {
    const QString path = tltest::WriteFile(tltest::FreshDir(QStringLiteral("mdb")) + QStringLiteral("/old.mdb"), FakeAccessFile(filler));
    ASSERT_TRUE(IsAccessFile(path));
    const QString cs = QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + path;
    const OdbcTarget t = OdbcTargetFor(cs);
    ASSERT_TRUE(t.claimed);
    EXPECT_TRUE(t.readOnly);
    EXPECT_EQ(t.accessFile, path);
    auto conn = Connection::Create();
    const AdoError e = conn->Open(cs);
    EXPECT_EQ(e.number, err::kCantOpen);
    EXPECT_EQ(conn->State(), adStateClosed);
    const QString driver = OdbcDriverFor(OdbcDriverKind::MDBTools);
    if (driver.isEmpty()) {
      EXPECT_TRUE(e.description.contains(QLatin1String("mdbtools"))) << e.description.toStdString();
    } else {
      EXPECT_EQ(t.odbcString, QStringLiteral("DRIVER={%1};DBQ=%2").arg(driver, path));
      EXPECT_EQ(e.description, QStringLiteral("Unrecognized database format '%1'.").arg(path)) << int(filler);
    }
  }
}

TEST(OdbcRouting, UnknownDataSourceFailsWithTheDriverManagersState) {
  auto conn = Connection::Create();
  const AdoError e = conn->Open(QStringLiteral("DSN=tallomir_no_such_source"));
  EXPECT_EQ(e.number, err::kUnspecified);
  EXPECT_EQ(e.sqlState, "IM002");
  EXPECT_FALSE(e.nativeMessage.isEmpty());
  EXPECT_EQ(conn->State(), adStateClosed);
}

TEST(OdbcMaps, SqlStatesBecomeTheErrorNumbersCallersBranchOn) {
  const std::pair<const char*, long> cases[] = {
      {"28000", err::kAuthFailed},      {"42S02", err::kNoSuchTable},      {"42000", err::kErrorsInCommand},
      {"37000", err::kErrorsInCommand}, {"42S22", err::kErrorsInCommand},  {"23000", err::kIntegrity},
      {"HYT00", err::kTimeoutExpired},  {"HY008", err::kCancelled},        {"08001", err::kUnspecified},
      {"08S01", err::kUnspecified},     {"HY000", err::kUnspecified},      {"", err::kUnspecified},
  };
  for (const auto& [state, number] : cases) EXPECT_EQ(AdoErrorNumberForSqlState(QString::fromLatin1(state)), number) << state;
  EXPECT_EQ(err::kAuthFailed, -2147217843);
}

TEST(OdbcMaps, SqlTypesBecomeAdoTypes) {
  struct Case {
    int sqlType;
    long long size;
    int digits;
    bool isUnsigned;
    const char* typeName;
    int type;
    int precision;
    int scale;
  };
  const Case cases[] = {
      {SQL_DECIMAL, 19, 4, false, "decimal", adCurrency, 19, 4},
      {SQL_DECIMAL, 19, 4, false, "money", adCurrency, 19, 4},
      {SQL_DECIMAL, 10, 4, false, "smallmoney", adCurrency, 19, 4},
      {SQL_NUMERIC, 10, 2, false, "numeric", adNumeric, 10, 2},
      {SQL_DECIMAL, 19, 2, false, "decimal", adNumeric, 19, 2},
      {SQL_TINYINT, 3, 0, true, "tinyint", adUnsignedTinyInt, 3, 0},
      {SQL_TINYINT, 3, 0, false, "tinyint", adTinyInt, 3, 0},
      {SQL_SMALLINT, 5, 0, false, "smallint", adSmallInt, 5, 0},
      {SQL_INTEGER, 10, 0, false, "int", adInteger, 10, 0},
      {SQL_BIGINT, 19, 0, false, "bigint", adBigInt, 19, 0},
      {SQL_BIT, 1, 0, false, "bit", adBoolean, 1, 0},
      {SQL_REAL, 7, 0, false, "real", adSingle, 7, 0},
      {SQL_DOUBLE, 15, 0, false, "double", adDouble, 15, 0},
      {SQL_FLOAT, 53, 0, false, "float", adDouble, 15, 0},
      {SQL_TYPE_TIMESTAMP, 19, 0, false, "datetime", adDBTimeStamp, 19, 0},
      {SQL_TYPE_DATE, 10, 0, false, "date", adDate, 10, 0},
      {SQL_TYPE_TIME, 8, 0, false, "time", adDBTime, 8, 0},
      {SQL_WVARCHAR, 40, 0, false, "varchar", adVarWChar, 0, 0},
      {SQL_WCHAR, 10, 0, false, "char", adWChar, 0, 0},
      {SQL_WLONGVARCHAR, 65535, 0, false, "text", adLongVarWChar, 0, 0},
      {SQL_LONGVARCHAR, 65535, 0, false, "text", adLongVarWChar, 0, 0},
      {SQL_WVARCHAR, 0, 0, false, "nvarchar(max)", adLongVarWChar, 0, 0},
      {SQL_LONGVARBINARY, 65535, 0, false, "blob", adLongVarBinary, 0, 0},
      {SQL_GUID, 36, 0, false, "uniqueidentifier", adGUID, 0, 0},
  };
  for (const Case& c : cases) {
    const FieldInfo f = OdbcFieldInfo(c.sqlType, c.size, c.digits, c.isUnsigned, QString::fromLatin1(c.typeName));
    EXPECT_EQ(f.type, c.type) << c.typeName << " " << c.sqlType;
    EXPECT_EQ(f.precision, c.precision) << c.typeName;
    EXPECT_EQ(f.numericScale, c.scale) << c.typeName;
  }
  EXPECT_EQ(OdbcFieldInfo(SQL_WVARCHAR, 40, 0, false, QString()).definedSize, 40);
}

TEST(OdbcMaps, MariaDbIsNamedSoThatTheMySqlBackEndIsChosen) {
  EXPECT_TRUE(OdbcDbmsName(QStringLiteral("MariaDB")).contains(QLatin1String("MySQL")));
  EXPECT_TRUE(OdbcDbmsName(QStringLiteral("MariaDB")).startsWith(QLatin1String("MariaDB")));
  EXPECT_EQ(OdbcDbmsName(QStringLiteral("MySQL")), "MySQL");
  EXPECT_EQ(OdbcDbmsName(QStringLiteral("Microsoft SQL Server")), "Microsoft SQL Server");
  // Nothing the registry tests before "MySQL" may match: Microsoft+SQL, EXCEL.
  const QString n = OdbcDbmsName(QStringLiteral("MariaDB"));
  EXPECT_FALSE(n.contains(QLatin1String("Microsoft"), Qt::CaseInsensitive));
  EXPECT_FALSE(n.contains(QLatin1String("EXCEL"), Qt::CaseInsensitive));
}

// A double a server wrote as text is read as the double and shows as the grids show every double:
// the script language's text form, 15 significant digits. Any other text is data and stays as is.
TEST(OdbcMaps, ServerDoubleTextsShowInFifteenDigits) {
  struct Case {
    const char* text;
    const char* shown;  // nullptr: the text is no server double and stays the text
  };
  const Case cases[] = {
      {"409944.80999999994", "409944.81"}, {"409944.8099999999", "409944.81"}, {"0.30000000000000004", "0.3"},
      {"1e20", "1E+20"},                   {"-2472.7", "-2472.7"},             {"1.5e-7", "1.5E-07"},
      {"0.1", "0.1"},                      {"-0.5", "-0.5"},                   {"123456789012345680000.5", "1.23456789012346E+20"},
      {"1.50", nullptr},                   {"007.5", nullptr},                 {"12", nullptr},
      {"1,5", nullptr},                    {"abc", nullptr},                   {"1.", nullptr},
      {".5", nullptr},                     {"1e", nullptr},                    {"- 1.5", nullptr},
      {"1.5 ", nullptr},                   {"inf", nullptr},                   {"1e999", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<double> d = DoubleFromServerText(QString::fromLatin1(c.text));
    if (!c.shown) {
      EXPECT_FALSE(d) << c.text;
      continue;
    }
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(Variant(*d).ToString(), QString::fromLatin1(c.shown)) << c.text;
  }

  // Doubles the driver hands over as doubles show the same way: sums that land beside their
  // decimal value, and values the issue met.
  struct Computed {
    double value;
    const char* shown;
  };
  const Computed computed[] = {{191206.9 + 189565.55 + 29172.36, "409944.81"},
                               {0.1 + 0.2, "0.3"},
                               {1e20, "1E+20"},
                               {-2472.7, "-2472.7"},
                               {-2472.7 * 3 / 3, "-2472.7"}};
  for (const Computed& c : computed) EXPECT_EQ(Variant(c.value).ToString(), QString::fromLatin1(c.shown)) << c.shown;
}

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

class OdbcMariaDb : public ::testing::Test {
 protected:
  void SetUp() override {
    connStr_ = qEnvironmentVariable("TL_MARIADB_CONNSTR");
    if (connStr_.isEmpty()) {
      if (qEnvironmentVariable("CI") == QLatin1String("true"))
        FAIL() << "TL_MARIADB_CONNSTR is not set: the MariaDB test server did not start in CI";
      GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server (scripts/mariadb-test-server.sh start)";
    }
    conn_ = Connection::Create();
    const AdoError e = conn_->Open(connStr_);
    ASSERT_TRUE(e.ok()) << e.description.toStdString() << " / " << e.nativeMessage.toStdString();
    // Test processes run in parallel against one database: every table name is this process's.
    static int counter = 0;
    prefix_ = QStringLiteral("tl%1_%2_").arg(QCoreApplication::applicationPid()).arg(++counter);
  }
  void TearDown() override {
    if (!conn_ || conn_->State() != adStateOpen) return;
    for (const QString& t : created_) (void)conn_->Execute(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(t));
    for (const QString& v : views_) (void)conn_->Execute(QStringLiteral("DROP VIEW IF EXISTS `%1`").arg(v));
  }
  QString Name(const char* base) const { return prefix_ + QString::fromLatin1(base); }
  // Creates a table of this test; the text after the name is the column list.
  QString Create(const char* base, const char* columns) {
    const QString name = Name(base);
    created_ << name;
    Exec(QStringLiteral("CREATE TABLE `%1` (%2)").arg(name, QString::fromUtf8(columns)));
    return name;
  }
  void Exec(const QString& sql, long long* affected = nullptr) {
    const AdoError e = conn_->Execute(sql, affected);
    ASSERT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
  }
  std::shared_ptr<Recordset> Open(const QString& sql, CursorTypeEnum c = adOpenStatic, LockTypeEnum l = adLockReadOnly) {
    std::shared_ptr<Recordset> rs;
    const AdoError e = conn_->OpenRecordset(sql, c, l, adUseServer, rs);
    EXPECT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
    return rs;
  }
  // Every row of a query as "a|b|c" texts.
  std::vector<QString> Rows(const QString& sql) {
    std::vector<QString> out;
    auto rs = Open(sql, adOpenForwardOnly);
    if (!rs) return out;
    while (!rs->IsEOF()) {
      QStringList cells;
      for (int i = 0; i < rs->FieldCount(); ++i) cells << (rs->Value(i).IsNull() ? QStringLiteral("<null>") : rs->Value(i).ToString());
      out.push_back(cells.join(QLatin1Char('|')));
      if (rs->MoveNext()) break;
    }
    return out;
  }

  QString connStr_;
  QString prefix_;
  QStringList created_, views_;
  std::shared_ptr<Connection> conn_;
};

TEST_F(OdbcMariaDb, OpensThroughTheOdbcProviderAsAMySqlServer) {
  EXPECT_EQ(conn_->Provider(), QString::fromLatin1(kOdbcProviderName));
  const QString name = conn_->Property(QStringLiteral("DBMS Name")).ToString();
  EXPECT_TRUE(name.contains(QLatin1String("MySQL"), Qt::CaseInsensitive)) << name.toStdString();
  // The leading number of the version text is what the back-ends compare (with 5 and 4).
  const QString version = conn_->Property(QStringLiteral("DBMS Version")).ToString();
  EXPECT_GE(version.section(QLatin1Char('.'), 0, 0).toInt(), 5) << version.toStdString();
  EXPECT_EQ(conn_->Property(QStringLiteral("Current Catalog")).ToString(), "tallomir_test");
  EXPECT_FALSE(conn_->IsReadOnly());
}

// Cancel reaches a statement running on the server: the poll asked while it runs says stop, the
// program passes the stop on to the server at once (the driver's cancel) and the statement fails
// as cancelled. The program's own share of that -- from the stop to the driver's cancel, and from
// the statement's end to the answer -- is well within a second. The driver's cancel (a connection
// of its own that sends the server's KILL QUERY) and the server's end of the statement are the
// server's time, which a loaded machine stretches and the test's clock cannot leave out: they are
// bounded apart, by the seconds any server takes to give up a statement it was asked to stop; one
// it was never asked to stop runs for hours. A statement that is not asked about (no poll could
// stop it) runs as before.
TEST_F(OdbcMariaDb, CancelStopsALongStatementOnTheServer) {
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
TEST_F(OdbcMariaDb, ACancelTheServerDoesNotAnswerGivesTheConnectionUp) {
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
TEST_F(OdbcMariaDb, ACancelThatConnectsSlowlyLeavesTheServersOwnAnswer) {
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
TEST_F(OdbcMariaDb, AStatementSaysWhatTheServerDidWithItsCancel) {
  QString host, port;
  for (const auto& [k, v] : ParseConnectionString(connStr_)) {
    if (k == QLatin1String("SERVER")) host = v;
    if (k == QLatin1String("PORT")) port = v;
  }
  const QString table = Create("zz_cancel", "id INT PRIMARY KEY, x INT, y INT");
  enum class Said { Completed, MayStillComplete, Cancelled };
  struct Case {
    const char* label;
    int relayDelayMs;    // how long the server takes to let a new connection in (the cancel's)
    const char* sleep;   // how long the statement runs on the server, in seconds
    Said said;
  };
  const std::vector<Case> cases = {
      {"ends 0.3 s after a cancel that connects slowly", 3000, "1.3", Said::Completed},
      {"ends 0.7 s after a cancel that connects slowly", 3000, "1.7", Said::Completed},
      {"runs on after the cancel's second", 3000, "600", Said::MayStillComplete},
      {"the cancel reaches it in time", 0, "600", Said::Cancelled},
  };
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
    const QString sql = QStringLiteral("UPDATE `%1` SET x = x + 1 WHERE SLEEP(%2) = 0").arg(table, QString::fromLatin1(c.sleep));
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
    const ServerCancelWatch previousWatch = SetServerCancelWatch([&](ServerCancelStep step) {
      if (step == ServerCancelStep::Asking) {
        asking = sinceStart.elapsed();
        sinceAsking.start();
      }
    });
    sinceStart.start();
    const bool ran = svExecCmd(conn, sql);
    const qint64 afterCancel = sinceAsking.isValid() ? sinceAsking.elapsed() : -1;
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

// A cancel names its statement by the server's query id: one that reaches the server only after
// its statement has ended -- here held back, after it was found to be the call's, until the
// connection's next statement runs -- finds nothing to stop, and the next statement runs to its end.
TEST_F(OdbcMariaDb, ALateCancelNeverStopsTheConnectionsNextStatement) {
  const QString table = Create("zz_late", "id INT PRIMARY KEY, x INT, y INT");
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (1, 0, 0)").arg(table));
  auto conn = Connection::Create();
  ASSERT_TRUE(conn->Open(connStr_).ok());
  const QString first = QStringLiteral("UPDATE `%1` SET x = x + 1 WHERE SLEEP(1) = 0").arg(table);
  const QString next = QStringLiteral("UPDATE `%1` SET y = y + 1 WHERE SLEEP(2) = 0").arg(table);
  const QString nextRuns =
      QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'UPDATE `%1` SET y%'").arg(table);
  QElapsedTimer sinceStart;
  bool asked = false;
  const StatementPollFn previous = SetStatementPoll([&] {
    if (asked || sinceStart.elapsed() < 500) return false;
    asked = true;
    return true;
  });
  // The cancel's thread holds its KILL back until the next statement runs on the server.
  std::atomic<int> kills{0};
  std::atomic<bool> nextStarted{false};
  std::atomic<bool> nextSeen{false};
  const CancelKillHook previousHook = SetCancelKillHook([&](long long) {
    ++kills;
    auto watcher = Connection::Create();
    if (!watcher->Open(connStr_).ok()) return;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
      if (nextStarted) {
        std::shared_ptr<Recordset> rs;
        if (watcher->OpenRecordset(nextRuns, adOpenStatic, adLockReadOnly, adUseServer, rs).ok() && rs->Value(0).ToString() == "1") {
          nextSeen = true;
          break;
        }
      }
      QThread::msleep(20);
    }
  });
  sinceStart.start();
  long long n = 0;
  const AdoError e = conn->Execute(first, &n);
  nextStarted = true;
  const AdoError afterIt = conn->Execute(next, &n);
  SetCancelKillHook(previousHook);
  SetStatementPoll(previous);
  ASSERT_TRUE(asked);
  EXPECT_EQ(kills.load(), 1) << "the cancel never named the statement";
  EXPECT_TRUE(nextSeen) << "the next statement never ran while the cancel was held back";
  EXPECT_TRUE(e.ok()) << e.description.toStdString();
  EXPECT_TRUE(afterIt.ok()) << "the late cancel stopped the next statement: " << afterIt.description.toStdString();
  EXPECT_EQ(Rows(QStringLiteral("SELECT x, y FROM `%1`").arg(table)), std::vector<QString>{QStringLiteral("1|1")});
}

TEST_F(OdbcMariaDb, UserAndPasswordMayComeAsArguments) {
  QString bare = connStr_;
  QString uid, pwd;
  for (const auto& [k, v] : ParseConnectionString(connStr_)) {
    if (k == QLatin1String("UID")) uid = v;
    if (k == QLatin1String("PWD")) pwd = v;
  }
  bare.remove(QRegularExpression(QStringLiteral(";?(UID|PWD)=[^;]*"), QRegularExpression::CaseInsensitiveOption));
  auto c = Connection::Create();
  EXPECT_TRUE(c->Open(bare, uid, pwd).ok()) << c->LastError().description.toStdString();
}

// A scheduled run names the server by a data source of the user's own odbc.ini (readable by the
// owner alone) that holds the password: "DSN=<name>" opens the database, the string holding none.
TEST_F(OdbcMariaDb, ADataSourceInAPrivateOdbcIniOpensWithoutAPasswordInTheString) {
  const QString driver = ConnectionStringValue(connStr_, QStringLiteral("DRIVER"));
  const QString ini = tltest::WriteFile(tltest::FreshDir(QStringLiteral("dsn")) + QStringLiteral("/odbc.ini"), QByteArray());
  ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));
  const QString name = QStringLiteral("TlAudit%1").arg(QCoreApplication::applicationPid());
  QStringList lines{QLatin1Char('[') + name + QLatin1Char(']'), QStringLiteral("Driver=") + driver};
  for (const auto& [field, key] : {std::pair{"Server", "SERVER"}, {"Port", "PORT"}, {"Database", "DATABASE"}, {"User", "UID"},
                                   {"Password", "PWD"}})
    lines << QLatin1String(field) + QLatin1Char('=') + ConnectionStringValue(connStr_, QLatin1String(key));
  QFile file(ini);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  file.close();
  EXPECT_EQ(QFileInfo(ini).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());

  const QByteArray before = qgetenv("ODBCINI");
  const bool had = qEnvironmentVariableIsSet("ODBCINI");
  qputenv("ODBCINI", QFile::encodeName(ini));
  auto c = Connection::Create();
  const AdoError e = c->Open(QStringLiteral("DSN=") + name);
  if (had) qputenv("ODBCINI", before);
  else qunsetenv("ODBCINI");
  ASSERT_TRUE(e.ok()) << e.description.toStdString() << " / " << e.nativeMessage.toStdString();
  auto rs = std::shared_ptr<Recordset>();
  ASSERT_TRUE(c->OpenRecordset(QStringLiteral("SELECT DATABASE()"), adOpenStatic, adLockReadOnly, adUseServer, rs).ok());
  EXPECT_EQ(rs->Value(0).ToString(), ConnectionStringValue(connStr_, QStringLiteral("DATABASE")));
}

TEST_F(OdbcMariaDb, ErrorsCarryAdoNumbersSqlStateAndTheDriversMessage) {
  // A refused log-in.
  QString bad = connStr_;
  bad.replace(QRegularExpression(QStringLiteral("PWD=[^;]*")), QStringLiteral("PWD=wrong-password"));
  auto other = Connection::Create();
  const AdoError login = other->Open(bad);
  EXPECT_EQ(login.number, -2147217843);
  EXPECT_EQ(login.sqlState, "28000");
  EXPECT_TRUE(login.description.contains(QLatin1String("Access denied"))) << login.description.toStdString();
  EXPECT_EQ(other->State(), adStateClosed);

  const QString t = Create("err", "id INT PRIMARY KEY");
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (1)").arg(t));
  struct Case {
    QString sql;
    long number;
    const char* state;
  };
  const Case cases[] = {
      {QStringLiteral("SELECT * FROM `%1`").arg(Name("missing")), err::kNoSuchTable, "42S02"},
      {QStringLiteral("SELEC 1"), err::kErrorsInCommand, "42000"},
      {QStringLiteral("INSERT INTO `%1` VALUES (1)").arg(t), err::kIntegrity, "23000"},
  };
  for (const Case& c : cases) {
    const AdoError e = conn_->Execute(c.sql);
    EXPECT_EQ(e.number, c.number) << c.sql.toStdString();
    EXPECT_EQ(e.sqlState, c.state) << c.sql.toStdString();
    EXPECT_EQ(e.sql, c.sql);
    EXPECT_TRUE(e.nativeMessage.contains(QLatin1String(c.state))) << e.nativeMessage.toStdString();
    std::shared_ptr<Recordset> rs;
    EXPECT_EQ(conn_->OpenRecordset(c.sql, adOpenStatic, adLockReadOnly, adUseServer, rs).number, c.number);
    EXPECT_FALSE(rs);
  }
  EXPECT_TRUE(conn_->Execute(QStringLiteral("SELECT * FROM `%1`").arg(Name("missing"))).description.contains(QLatin1String("doesn't exist")));
}

TEST_F(OdbcMariaDb, CatalogueListsTablesViewsColumnsAndIndexes) {
  // "_" in a name is a wildcard to the catalogue functions: the decoy must not leak in.
  const QString t = Create("a_b", "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, code VARCHAR(12) NOT NULL, "
                                  "amount DECIMAL(19,4) DEFAULT 0, n INT UNSIGNED, UNIQUE KEY ux_code (code), KEY ix_n (n, amount)");
  const QString decoy = Create("aXb", "other INT");
  const QString view = Name("v");
  views_ << view;
  Exec(QStringLiteral("CREATE VIEW `%1` AS SELECT id, code FROM `%2`").arg(view, t));

  std::vector<CatalogTable> tables;
  ASSERT_TRUE(conn_->Tables(tables).ok());
  auto typeOf = [&](const QString& name) {
    for (const auto& c : tables)
      if (c.name == name) return c.type;
    return QStringLiteral("<absent>");
  };
  EXPECT_EQ(typeOf(t), "TABLE");
  EXPECT_EQ(typeOf(decoy), "TABLE");
  EXPECT_EQ(typeOf(view), "VIEW");

  CatalogTable table;
  ASSERT_TRUE(conn_->Table(t.toUpper(), table).ok());  // found ignoring letter case
  EXPECT_EQ(table.name, t);
  ASSERT_EQ(table.columns.size(), 4u);
  const FieldInfo& id = table.columns[0];
  EXPECT_EQ(id.name, "id");
  EXPECT_EQ(id.type, adInteger);
  EXPECT_TRUE(id.autoIncrement);
  EXPECT_EQ(table.columns[1].attributes & adColNullable, 0);  // NOT NULL (MariaDB calls AUTO_INCREMENT nullable)
  EXPECT_EQ(table.columns[1].type, adVarWChar);
  EXPECT_EQ(table.columns[1].definedSize, 12);
  EXPECT_EQ(table.columns[2].type, adCurrency);
  EXPECT_EQ(table.columns[2].defaultValue.ToDouble(), 0.0);
  EXPECT_NE(table.columns[2].attributes & adColNullable, 0);
  EXPECT_EQ(table.columns[3].type, adUnsignedInt);
  EXPECT_TRUE(table.columns[3].defaultValue.IsEmpty());

  std::vector<CatalogIndex> indexes;
  ASSERT_TRUE(conn_->Indexes(t, indexes).ok());
  ASSERT_EQ(indexes.size(), 3u);
  for (const CatalogIndex& ix : indexes) {
    if (ix.primaryKey) {
      EXPECT_TRUE(ix.unique);
      EXPECT_EQ(ix.columns, QStringList{"id"});
    } else if (ix.name == QLatin1String("ux_code")) {
      EXPECT_TRUE(ix.unique);
      EXPECT_EQ(ix.columns, QStringList{"code"});
    } else {
      EXPECT_EQ(ix.name, "ix_n");
      EXPECT_FALSE(ix.unique);
      EXPECT_EQ(ix.columns, (QStringList{"n", "amount"}));
    }
  }
  std::vector<FieldInfo> cols;
  EXPECT_EQ(conn_->Columns(Name("missing"), cols).number, err::kNoSuchTable);
  EXPECT_EQ(conn_->Indexes(Name("missing"), indexes).number, err::kNoSuchTable);

  const QString renamed = Name("renamed");
  created_ << renamed;
  ASSERT_TRUE(conn_->RenameTable(decoy, renamed).ok());
  EXPECT_TRUE(conn_->Columns(renamed, cols).ok());
  EXPECT_EQ(conn_->Columns(decoy, cols).number, err::kNoSuchTable);
}

TEST_F(OdbcMariaDb, ColumnTypesMapAndValuesComeBackTyped) {
  const QString t = Create("types", "id INT PRIMARY KEY, cur DECIMAL(19,4), num DECIMAL(10,2), ti TINYINT, tu TINYINT UNSIGNED, "
                                    "si SMALLINT, bi BIGINT, dt DATETIME, d DATE, memo TEXT, vc VARCHAR(40), flag BIT(1), dbl DOUBLE");
  const QString longText = QString(20000, QChar(u'é')) + QStringLiteral("✓ end");
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (1, 922337203685477.5807, -12345678.91, -5, 200, -32768, 9007199254740993, "
                      "'2024-03-05 10:11:12', '1899-12-29', '%2', 'Grüße ✓', b'1', 0.1)")
           .arg(t, longText));
  Exec(QStringLiteral("INSERT INTO `%1` (id, cur) VALUES (2, -0.0001)").arg(t));

  for (CursorTypeEnum cursor : {adOpenForwardOnly, adOpenStatic}) {
    auto rs = Open(QStringLiteral("SELECT * FROM `%1` ORDER BY id").arg(t), cursor);
    ASSERT_TRUE(rs);
    const int types[] = {adInteger, adCurrency, adNumeric, adTinyInt, adUnsignedTinyInt, adSmallInt, adBigInt,
                         adDBTimeStamp, adDate, adLongVarWChar, adVarWChar, adBoolean, adDouble};
    ASSERT_EQ(rs->FieldCount(), 13);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(rs->Field(i).type, types[i]) << rs->Field(i).name.toStdString();
    EXPECT_EQ(rs->Field(1).numericScale, 4);
    EXPECT_EQ(rs->Field(2).precision, 10);
    EXPECT_EQ(rs->Field(2).numericScale, 2);
    EXPECT_EQ(rs->Field(10).definedSize, 40);

    // Money keeps every digit: the largest Currency does not pass through a double.
    EXPECT_EQ(rs->Value(QStringLiteral("cur")), Variant(Currency{INT64_MAX}));
    EXPECT_EQ(rs->Value(QStringLiteral("num")), Variant(-12345678.91));
    EXPECT_EQ(rs->Value(QStringLiteral("ti")), Variant(int16_t{-5}));
    EXPECT_EQ(rs->Value(QStringLiteral("tu")), Variant(uint8_t{200}));
    EXPECT_EQ(rs->Value(QStringLiteral("si")), Variant(int16_t{-32768}));
    EXPECT_EQ(rs->Value(QStringLiteral("bi")), Variant(9007199254740993LL));
    EXPECT_EQ(rs->Value(QStringLiteral("dt")), Variant(OleDate{OleDateFromParts(2024, 3, 5, 10, 11, 12)}));
    EXPECT_EQ(rs->Value(QStringLiteral("d")), Variant(OleDate{-1.0}));
    EXPECT_EQ(rs->Value(QStringLiteral("memo")).ToString(), longText);
    EXPECT_EQ(rs->Value(QStringLiteral("vc")).ToString(), QStringLiteral("Grüße ✓"));
    EXPECT_EQ(rs->Value(QStringLiteral("flag")), Variant(true));
    EXPECT_EQ(rs->Value(QStringLiteral("dbl")), Variant(0.1));
    ASSERT_TRUE(rs->MoveNext().ok());
    EXPECT_EQ(rs->Value(QStringLiteral("cur")), Variant(Currency{-1}));
    for (const char* n : {"num", "ti", "dt", "memo", "vc", "flag"}) EXPECT_TRUE(rs->Value(QString::fromLatin1(n)).IsNull()) << n;
  }

  // The catalogue reports the same types as the recordset.
  CatalogTable table;
  ASSERT_TRUE(conn_->Table(t, table).ok());
  auto rs = Open(QStringLiteral("SELECT * FROM `%1`").arg(t));
  ASSERT_EQ(static_cast<int>(table.columns.size()), rs->FieldCount());
  for (int i = 0; i < rs->FieldCount(); ++i) EXPECT_EQ(table.columns[static_cast<size_t>(i)].type, rs->Field(i).type) << i;
}

// The server sends a double as its shortest exact text where the result column is a text (a
// UNION with a text, an IF with a text branch): every route that reads results gives the double,
// which shows in 15 significant digits as the double columns do. A table's text column that holds
// the same characters is data and stays as it is.
TEST_F(OdbcMariaDb, ComputedDoublesShowInFifteenDigitsOnEveryRoute) {
  const QString t = Create("sums", "id INT PRIMARY KEY, d DOUBLE, m DECIMAL(12,2), v VARCHAR(30)");
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (1, 191206.9, 823.14, '0.30000000000000004'), (2, 189565.55, 823.14, 'abc'), "
                      "(3, 29172.36, 823.14, '1.50')")
           .arg(t));
  struct Case {
    QString sql;
    std::vector<QString> rows;
  };
  const Case cases[] = {
      {QStringLiteral("SELECT SUM(d) FROM `%1`").arg(t), {QStringLiteral("409944.81")}},
      {QStringLiteral("SELECT SUM(d) FROM `%1` UNION ALL SELECT 'x'").arg(t), {QStringLiteral("409944.81"), QStringLiteral("x")}},
      {QStringLiteral("SELECT IF(COUNT(*) > 0, SUM(d), 'none') FROM `%1`").arg(t), {QStringLiteral("409944.81")}},
      {QStringLiteral("SELECT 0.1e0 + 0.2e0 UNION ALL SELECT 'x'"), {QStringLiteral("0.3"), QStringLiteral("x")}},
      {QStringLiteral("SELECT 1e20 UNION ALL SELECT 'x'"), {QStringLiteral("1E+20"), QStringLiteral("x")}},
      {QStringLiteral("SELECT -2472.7e0 UNION ALL SELECT 'x'"), {QStringLiteral("-2472.7"), QStringLiteral("x")}},
      {QStringLiteral("SELECT AVG(m), SUM(m) FROM `%1`").arg(t), {QStringLiteral("823.14|2469.42")}},
      {QStringLiteral("SELECT v FROM `%1` ORDER BY id").arg(t),
       {QStringLiteral("0.30000000000000004"), QStringLiteral("abc"), QStringLiteral("1.50")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql.toStdString());
    EXPECT_EQ(Rows(c.sql), c.rows);  // the recordset, read a value at a time
    std::unique_ptr<OdbcRowReader> reader;
    ASSERT_TRUE(OdbcRowReader::Open(*conn_, c.sql, reader).ok());
    std::vector<QString> rows;
    bool got = false, restarted = false;
    while (reader->Next(got, restarted).ok() && got) {
      QStringList cells;
      for (int i = 0; i < static_cast<int>(reader->Fields().size()); ++i) cells << reader->Value(i).ToString();
      rows.push_back(cells.join(QLatin1Char('|')));
    }
    EXPECT_EQ(rows, c.rows);  // the reader that fetches many rows at a time
  }
}

TEST_F(OdbcMariaDb, ForwardOnlyRecordsetsStreamAndNeverGoBack) {
  const QString t = Create("fwd", "id INT PRIMARY KEY, v INT");
  Exec(QStringLiteral("INSERT INTO `%1` SELECT seq, seq * 2 FROM seq_1_to_3000").arg(t));
  auto rs = Open(QStringLiteral("SELECT id, v FROM `%1` ORDER BY id").arg(t), adOpenForwardOnly);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->CursorType(), adOpenForwardOnly);
  EXPECT_EQ(rs->RecordCount(), -1);
  EXPECT_EQ(rs->AbsolutePosition(), 1);
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_EQ(rs->MovePrevious().number, -2147217884);
  EXPECT_EQ(rs->Move(-1).number, -2147217884);
  EXPECT_EQ(rs->MoveLast().number, -2147217884);
  long long n = 1, sum = 2;
  while (!rs->IsEOF()) {
    sum += rs->Value(1).ToLongLong();
    ++n;
    ASSERT_TRUE(rs->MoveNext().ok());
  }
  EXPECT_EQ(n, 3000);
  EXPECT_EQ(sum, 3000LL * 3001);
  EXPECT_EQ(rs->RecordCount(), 3000);
  Variant v;
  EXPECT_EQ(rs->GetValue(0, v).number, err::kNoCurrentRecord);
  EXPECT_EQ(rs->MoveNext().number, err::kNoCurrentRecord);
}

TEST_F(OdbcMariaDb, StaticRecordsetsCountAndMoveFreely) {
  const QString t = Create("stat", "id INT PRIMARY KEY");
  Exec(QStringLiteral("INSERT INTO `%1` SELECT seq FROM seq_1_to_500").arg(t));
  // A trailing semicolon must not break the count.
  auto rs = Open(QStringLiteral("SELECT id FROM `%1` ORDER BY id DESC;").arg(t));
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->RecordCount(), 500);
  EXPECT_EQ(rs->Value(0).ToLong(), 500);
  ASSERT_TRUE(rs->MoveLast().ok());
  EXPECT_EQ(rs->Value(0).ToLong(), 1);
  EXPECT_EQ(rs->AbsolutePosition(), 500);
  ASSERT_TRUE(rs->MovePrevious().ok());
  EXPECT_EQ(rs->Value(0).ToLong(), 2);
  ASSERT_TRUE(rs->Move(-400).ok());  // far behind the window: the statement runs again
  EXPECT_EQ(rs->Value(0).ToLong(), 402);
  EXPECT_EQ(rs->AbsolutePosition(), 99);
  ASSERT_TRUE(rs->MoveFirst().ok());
  EXPECT_EQ(rs->Value(0).ToLong(), 500);
  ASSERT_TRUE(rs->MovePrevious().ok());
  EXPECT_TRUE(rs->IsBOF());
  EXPECT_EQ(rs->AbsolutePosition(), -1);
  ASSERT_TRUE(rs->Move(500).ok());
  EXPECT_EQ(rs->Value(0).ToLong(), 1);
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_TRUE(rs->IsEOF());

  auto empty = Open(QStringLiteral("SELECT id FROM `%1` WHERE id > 9999").arg(t));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->IsBOF());
  EXPECT_TRUE(empty->IsEOF());
  EXPECT_EQ(empty->RecordCount(), 0);

  // A statement that gives no rows runs, and its recordset is closed, as ADO gives it.
  auto none = Open(QStringLiteral("UPDATE `%1` SET id = id + 1000 WHERE id = 1").arg(t));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->State(), adStateClosed);
  EXPECT_EQ(Rows(QStringLiteral("SELECT MAX(id) FROM `%1`").arg(t)), std::vector<QString>{"1001"});
}

TEST_F(OdbcMariaDb, WritableRecordsetsAddEditAndDeleteByKey) {
  const QString t = Create("w", "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(30), amount DECIMAL(19,4), "
                                "stamp DATETIME, small SMALLINT, note TEXT");
  Exec(QStringLiteral("INSERT INTO `%1` (name, amount) VALUES ('alpha', 1), ('beta', 2), ('gamma', 3)").arg(t));
  auto rs = Open(QStringLiteral("SELECT * FROM `%1` ORDER BY id").arg(t), adOpenKeyset, adLockOptimistic);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->RecordCount(), 3);
  ASSERT_TRUE(rs->SetValue(1, Variant("ALPHA")).ok());
  ASSERT_TRUE(rs->SetValue(2, Variant(Currency{123456789})).ok());
  ASSERT_TRUE(rs->Update().ok());
  EXPECT_EQ(rs->Value(1).ToString(), "ALPHA");  // the row shows what was stored
  // An update to the same values is no failure (MySQL reports no changed row).
  ASSERT_TRUE(rs->SetValue(1, Variant("ALPHA")).ok());
  ASSERT_TRUE(rs->Update().ok());

  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetValue(1, Variant("O'Brien; \"quoted\"")).ok());
  ASSERT_TRUE(rs->SetValue(2, Variant("7.25")).ok());
  ASSERT_TRUE(rs->SetValue(3, Variant(OleDate{OleDateFromParts(2023, 12, 31, 23, 59, 59)})).ok());
  ASSERT_TRUE(rs->SetValue(4, Variant(-7)).ok());
  ASSERT_TRUE(rs->SetValue(5, Variant::Null()).ok());
  EXPECT_EQ(rs->Value(1).ToString(), "O'Brien; \"quoted\"");
  ASSERT_TRUE(rs->Update().ok());
  EXPECT_EQ(rs->RecordCount(), 4);
  // A text that is no number is refused and nothing is written.
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetValue(4, Variant("twelve")).ok());
  EXPECT_EQ(rs->Update().number, err::kErrorsInCommand);

  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_EQ(rs->Value(1).ToString(), "beta");
  ASSERT_TRUE(rs->Delete().ok());
  ASSERT_TRUE(rs->Close().ok());

  EXPECT_EQ(Rows(QStringLiteral("SELECT id, name, amount, stamp, small, note FROM `%1` ORDER BY id").arg(t)),
            (std::vector<QString>{"1|ALPHA|12345.6789|<null>|<null>|<null>", "3|gamma|3|<null>|<null>|<null>",
                                  "4|O'Brien; \"quoted\"|7.25|2023-12-31 23:59:59|-7|<null>"}));

  // A row deleted behind the recordset's back cannot be found again.
  auto again = Open(QStringLiteral("SELECT id, name FROM `%1` ORDER BY id").arg(t), adOpenStatic, adLockOptimistic);
  ASSERT_TRUE(again);
  Exec(QStringLiteral("DELETE FROM `%1` WHERE id = 1").arg(t));
  EXPECT_EQ(again->Delete().number, err::kRowNotFound);
}

TEST_F(OdbcMariaDb, WritesWithoutAKeyChangeExactlyOneRowOrNone) {
  const QString t = Create("nokey", "name VARCHAR(10), qty INT, memo TEXT");
  Exec(QStringLiteral("INSERT INTO `%1` VALUES ('a', 1, 'x'), ('dup', 2, NULL), ('dup', 2, NULL), ('n', NULL, NULL)").arg(t));
  auto rs = Open(QStringLiteral("SELECT name, qty, memo FROM `%1` ORDER BY name, qty").arg(t), adOpenStatic, adLockOptimistic);
  ASSERT_TRUE(rs);
  ASSERT_TRUE(rs->SetValue(1, Variant(10)).ok());
  ASSERT_TRUE(rs->Update().ok());  // 'a' is unique
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_EQ(rs->Value(0).ToString(), "dup");
  ASSERT_TRUE(rs->SetValue(1, Variant(99)).ok());
  const AdoError e = rs->Update();
  EXPECT_EQ(e.number, err::kUnspecified);  // two rows match: neither is changed
  EXPECT_TRUE(e.description.contains(QLatin1String("Too many rows"))) << e.description.toStdString();
  ASSERT_TRUE(rs->MoveLast().ok());
  EXPECT_EQ(rs->Value(0).ToString(), "n");
  ASSERT_TRUE(rs->Delete().ok());  // a Null is matched with IS NULL
  ASSERT_TRUE(rs->Close().ok());
  EXPECT_EQ(Rows(QStringLiteral("SELECT name, qty FROM `%1` ORDER BY name, qty").arg(t)),
            (std::vector<QString>{"a|10", "dup|2", "dup|2"}));
}

TEST_F(OdbcMariaDb, BatchUpdatesRunInOneTransactionAndKeepTheGoodRows) {
  const QString t = Create("batch", "id INT PRIMARY KEY, name VARCHAR(20)");
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (1, 'one'), (2, 'two')").arg(t));
  auto rs = Open(QStringLiteral("SELECT id, name FROM `%1` ORDER BY id").arg(t), adOpenStatic, adLockBatchOptimistic);
  ASSERT_TRUE(rs);
  ASSERT_TRUE(rs->Delete().ok());
  for (int i = 10; i < 1010; ++i) {
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetValue(0, Variant(i == 500 ? 2 : i)).ok());  // 2 exists: that row fails
    ASSERT_TRUE(rs->SetValue(1, Variant(QStringLiteral("n%1").arg(i))).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  // Nothing is sent before UpdateBatch.
  EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(t)), std::vector<QString>{"2"});
  EXPECT_EQ(rs->UpdateBatch().number, err::kIntegrity);
  EXPECT_EQ(conn_->TransactionLevel(), 0);
  EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*), SUM(id) FROM `%1`").arg(t)),
            std::vector<QString>{QStringLiteral("1000|%1").arg(2 + (10 + 1009) * 1000 / 2 - 500)});
}

TEST_F(OdbcMariaDb, TransactionsCommitRollBackAndNest) {
  const QString t = Create("tx", "id INT PRIMARY KEY");
  ASSERT_TRUE(conn_->BeginTrans().ok());
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (1)").arg(t));
  ASSERT_TRUE(conn_->RollbackTrans().ok());
  EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(t)), std::vector<QString>{"0"});

  ASSERT_TRUE(conn_->BeginTrans().ok());
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (2)").arg(t));
  ASSERT_TRUE(conn_->BeginTrans().ok());
  EXPECT_EQ(conn_->TransactionLevel(), 2);
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (3)").arg(t));
  ASSERT_TRUE(conn_->RollbackTrans().ok());  // the inner level only
  ASSERT_TRUE(conn_->CommitTrans().ok());
  EXPECT_EQ(conn_->TransactionLevel(), 0);
  EXPECT_EQ(conn_->CommitTrans().number, err::kUnspecified);

  // Committed rows are there for another connection; autocommit is back on.
  auto other = Connection::Create();
  ASSERT_TRUE(other->Open(connStr_).ok());
  std::shared_ptr<Recordset> rs;
  ASSERT_TRUE(other->OpenRecordset(QStringLiteral("SELECT id FROM `%1` ORDER BY id").arg(t), adOpenForwardOnly, adLockReadOnly,
                                   adUseServer, rs).ok());
  EXPECT_EQ(rs->Value(0).ToLong(), 2);
  EXPECT_TRUE(rs->MoveNext().ok());
  EXPECT_TRUE(rs->IsEOF());
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (4)").arg(t));
  ASSERT_TRUE(other->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(t), adOpenForwardOnly, adLockReadOnly,
                                   adUseServer, rs).ok());
  EXPECT_EQ(rs->Value(0).ToLong(), 2);
}

TEST_F(OdbcMariaDb, ExecuteReportsAffectedRowsAndClosingLeavesRecordsetsClosed) {
  const QString t = Create("aff", "id INT PRIMARY KEY, v INT");
  long long n = -1;
  Exec(QStringLiteral("INSERT INTO `%1` SELECT seq, 0 FROM seq_1_to_25").arg(t), &n);
  EXPECT_EQ(n, 25);
  Exec(QStringLiteral("UPDATE `%1` SET v = 1 WHERE id <= 10").arg(t), &n);
  EXPECT_EQ(n, 10);
  Exec(QStringLiteral("DELETE FROM `%1` WHERE id > 100").arg(t), &n);
  EXPECT_EQ(n, 0);

  auto rs = Open(QStringLiteral("SELECT id FROM `%1` ORDER BY id").arg(t), adOpenStatic, adLockOptimistic);
  ASSERT_TRUE(rs);
  ASSERT_TRUE(conn_->Close().ok());
  EXPECT_EQ(rs->State(), adStateClosed);
  EXPECT_EQ(rs->MoveNext().number, err::kObjectClosed);
  EXPECT_EQ(rs->AddNew().number, err::kObjectClosed);
  EXPECT_EQ(rs->RecordCount(), -1);
  rs.reset();
  ASSERT_TRUE(conn_->Open(connStr_).ok());
}

}  // namespace
