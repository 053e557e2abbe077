// The log-in bound the program keeps itself: the time-out a connection string asks for, the
// server a message names, a connect to a server that takes the connection and never answers, and
// a user's data-source file that others can read while it holds the password a connect uses.
#include "data/ado/OdbcLogin.h"
#include "data/ado/OdbcProvider.h"

#include "shared/Log.h"
#include "shared/Paths.h"

#include "support/OdbcTestEnv.h"
#include "support/UnloadedClock.h"

#include <QElapsedTimer>

#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace tl::ado;

namespace {

TEST(OdbcLogin, TheTimeoutIsTheStringsByAnyOfItsNamesElseFifteenSeconds) {
  struct Case {
    const char* text;
    long seconds;
  };
  const Case cases[] = {
      {"DRIVER={MariaDB Unicode};SERVER=db", kDefaultLoginTimeout},
      {"DSN=Sales;Connect Timeout=5", 5},
      {"DSN=Sales;connection timeout=7", 7},
      {"Provider=MSDASQL;DSN=Sales;Login Timeout=9", 9},
      {"DSN=Sales;LoginTimeout=2", 2},
      {"DRIVER={MariaDB Unicode};CONN_TIMEOUT=4", 4},
      {"DSN=Sales;Connect Timeout=0", 0},
      // What is no whole number of seconds leaves the program's own.
      {"DSN=Sales;Connect Timeout=soon", kDefaultLoginTimeout},
      {"DSN=Sales;Connect Timeout=-3", kDefaultLoginTimeout},
      {"DSN=Sales;Connect Timeout=2.5", kDefaultLoginTimeout},
  };
  for (const Case& c : cases) EXPECT_EQ(LoginTimeoutOf(QString::fromLatin1(c.text)), c.seconds) << c.text;
}

TEST(OdbcLogin, TheServerIsNamedByItsHostAndPortAlsoThroughADataSource) {
  tltest::OdbcTestEnv& env = tltest::OdbcTestEnv::Get();
  env.AddDataSource(QStringLiteral("LoginNamed"), QStringLiteral("MariaDB Unicode"), QStringLiteral("Server=db.example\nPort=3307"));
  env.AddDataSource(QStringLiteral("LoginNoPort"), QStringLiteral("MariaDB Unicode"), QStringLiteral("SERVER=10.1.2.3"));
  env.AddDataSource(QStringLiteral("LoginNoServer"), QStringLiteral("SQLite3"), QStringLiteral("Database=/tmp/x.sqlite"));
  struct Case {
    const char* text;
    const char* named;
  };
  const Case cases[] = {
      {"DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=34410;UID=u;PWD=p", "127.0.0.1:34410"},
      {"DRIVER={MariaDB Unicode};SERVER=db", "db:3306"},
      {"DRIVER=FreeTDS;SERVER=sql.example", "sql.example:1433"},
      {"DRIVER={Some Driver};SERVER=elsewhere", "elsewhere"},
      {"DSN=LoginNamed;UID=u", "db.example:3307"},
      {"dsn=loginnoport", "10.1.2.3:3306"},
      // The string's own keys before the data source's.
      {"DSN=LoginNamed;PORT=4000", "db.example:4000"},
      {"DSN=LoginNoServer", "LoginNoServer"},
  };
  for (const Case& c : cases) EXPECT_EQ(ServerAddressOf(QString::fromLatin1(c.text)), QString::fromLatin1(c.named)) << c.text;
}

// A port that takes connections (the system's queue does) and never answers: a server whose
// process stopped. Closed with the object, which ends every connect still waiting on it.
class SilentPort {
 public:
  SilentPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 8) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(OdbcLogin, AServerThatTakesTheConnectionAndNeverAnswersFailsOnceTheBoundHasPassed) {
  tltest::OdbcTestEnv::Get();
  if (OdbcDriverFor(OdbcDriverKind::MariaDB).isEmpty()) GTEST_SKIP() << "the MariaDB ODBC driver is not installed";
  const SilentPort silent;
  ASSERT_GT(silent.port(), 0);
  for (const char* key : {"Connect Timeout", "LoginTimeout"}) {
    const QString text = QStringLiteral("DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=x;UID=u;PWD=secret;%2=1")
                             .arg(silent.port())
                             .arg(QString::fromLatin1(key));
    const std::shared_ptr<Connection> conn = Connection::Create();
    QElapsedTimer wall;
    wall.start();
    tltest::UnloadedClock clock;
    clock.start();
    const AdoError e = conn->Open(text);
    EXPECT_GE(wall.elapsed(), 1000) << key;
    // The bound and the poll's step; the driver itself would wait for ever.
    EXPECT_LT(clock.elapsed(), 3000) << key;
    EXPECT_EQ(e.number, err::kTimeoutExpired) << key << ": " << e.description.toStdString();
    EXPECT_EQ(e.description, QStringLiteral("The server at 127.0.0.1:%1 did not answer within 1 s.").arg(silent.port())) << key;
    EXPECT_FALSE(e.description.contains(QStringLiteral("secret")));
    EXPECT_EQ(conn->State(), adStateClosed);
  }
}

// The data source's password sits in the user's file: when others can read that file, the connect
// says so once, with the command that mends it, and never the password.
TEST(OdbcLogin, AUserDataSourceFileOthersCanReadIsSaidOnceWhenItsPasswordIsUsed) {
  tltest::OdbcTestEnv& env = tltest::OdbcTestEnv::Get();
  const QString db = env.AddSqliteSource(QStringLiteral("LoginOpenFileData"), QStringLiteral("CREATE TABLE t(a);"));
  env.AddDataSource(QStringLiteral("LoginOpenFile"), QStringLiteral("SQLite3"), QStringLiteral("Database=") + db + QStringLiteral("\nPassword=s3cret-odbc"));
  const QByteArray ini = qgetenv("ODBCINI");
  ASSERT_FALSE(ini.isEmpty());
  tl::RecordingMessageSink sink;
  tl::MessageSink* previous = tl::SetMessageSink(&sink);
  const auto openOnce = [](const QString& text) {
    const std::shared_ptr<Connection> conn = Connection::Create();
    const AdoError e = conn->Open(text);
    EXPECT_TRUE(e.ok()) << e.description.toStdString();
    conn->Close();
  };
  // Its owner's alone: nothing to say.
  ASSERT_EQ(::chmod(ini.constData(), 0600), 0);
  openOnce(QStringLiteral("DSN=LoginOpenFile"));
  EXPECT_TRUE(sink.calls.empty());
  // The group's and everyone's read bits: said as the password is used, once in a process.
  ASSERT_EQ(::chmod(ini.constData(), 0644), 0);
  // A connect without the user's data source does not use the file.
  openOnce(QStringLiteral("DRIVER=SQLite3;Database=") + db);
  EXPECT_TRUE(sink.calls.empty());
  openOnce(QStringLiteral("DSN=LoginOpenFile"));
  openOnce(QStringLiteral("DSN=LoginOpenFile"));
  const QString expected = tl::OpenPasswordFileText(QString::fromLocal8Bit(ini));
  ::chmod(ini.constData(), 0600);
  tl::SetMessageSink(previous);
  ASSERT_EQ(sink.calls.size(), 1u);
  const QString said = sink.calls[0].prompt;
  EXPECT_EQ(said, expected);
  EXPECT_TRUE(said.contains(QStringLiteral(" holds a password and other users of this machine can read it"))) << said.toStdString();
  EXPECT_TRUE(said.endsWith(QStringLiteral("chmod 600 ") + QString::fromLocal8Bit(ini)) || said.contains(QStringLiteral("chmod 600 ~/")))
      << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("s3cret"))) << said.toStdString();
  EXPECT_EQ(sink.calls[0].buttons, tl::vbExclamation);
}

}  // namespace
