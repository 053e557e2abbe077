#include "data/ado/OdbcLogin.h"

#include "data/ado/Ado.h"
#include "data/ado/StatementPoll.h"
#include "shared/AbandonableCall.h"
#include "shared/Log.h"
#include "shared/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sqlext.h>
#include <sqlucode.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace tl::ado {

namespace {

// The value of the first of keys (upper case) that the pairs give, empty when none does.
QString FirstValue(const std::vector<std::pair<QString, QString>>& pairs, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    for (const auto& [k, v] : pairs)
      if (k == QLatin1String(key) && !v.trimmed().isEmpty()) return v.trimmed();
  return QString();
}

// The keys and values of data source dsn in an odbc.ini file (keys upper-cased, as
// ParseConnectionString gives them); empty when the file has no such section.
std::vector<std::pair<QString, QString>> DataSourceSection(const QString& path, const QString& dsn) {
  std::vector<std::pair<QString, QString>> pairs;
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) return pairs;
  bool inSection = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      if (inSection) break;
      inSection = line.mid(1, line.size() - 2).trimmed().compare(dsn, Qt::CaseInsensitive) == 0;
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (inSection && eq > 0) pairs.emplace_back(line.left(eq).trimmed().toUpper(), line.mid(eq + 1).trimmed());
  }
  return pairs;
}

// The data source's keys as the driver manager finds them: the user's odbc.ini first, then the
// system's.
QString UserDataSourceFile() {
  const QString user = qEnvironmentVariable("ODBCINI");
  return user.isEmpty() ? QDir::homePath() + QStringLiteral("/.odbc.ini") : user;
}

std::vector<std::pair<QString, QString>> DataSourceKeys(const QString& dsn) {
  const QString user = UserDataSourceFile();
  QString systemFolder = qEnvironmentVariable("ODBCSYSINI");
  if (systemFolder.isEmpty()) systemFolder = QStringLiteral("/etc");
  for (const QString& path : {user, systemFolder + QStringLiteral("/odbc.ini")}) {
    auto pairs = DataSourceSection(path, dsn);
    if (!pairs.empty()) return pairs;
  }
  return {};
}

// What one connect shares with its thread: the handles, the string and the driver's answer. The
// handles are freed by the thread once the waiter has given up on them (AbandonableCall).
struct PendingLogin {
  SQLRETURN rc = SQL_ERROR;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  QString text;
};

void RunLogin(PendingLogin& login) {
  login.rc = SQLDriverConnectW(login.dbc, nullptr, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(login.text.utf16())),
                               static_cast<SQLSMALLINT>(login.text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
}

// Nobody waits for this connection any more: what the driver made goes.
void ReleaseLogin(PendingLogin& login) {
  if (SQL_SUCCEEDED(login.rc)) SQLDisconnect(login.dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, login.dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, login.env);
}

}  // namespace

void SayOpenPasswordFileOf(const QString& odbcString) {
  const QString dsn = FirstValue(ParseConnectionString(odbcString), {"DSN"});
  if (dsn.isEmpty()) return;
  const QString user = UserDataSourceFile();
  if (DataSourceSection(user, dsn).empty()) return;
  const QString text = OpenPasswordFileText(user);
  static std::mutex saidLock;
  static QStringList said;
  {
    std::lock_guard<std::mutex> lock(saidLock);
    if (text.isEmpty() || said.contains(user)) return;
    said << user;
  }
  ShowMessage(text, vbExclamation);
}

long LoginTimeoutOf(const QString& connectionString) {
  const auto pairs = ParseConnectionString(connectionString);
  for (const char* key : {"CONNECT TIMEOUT", "CONNECTION TIMEOUT", "LOGIN TIMEOUT", "LOGINTIMEOUT", "CONN_TIMEOUT"}) {
    for (const auto& [k, v] : pairs) {
      if (k != QLatin1String(key)) continue;
      bool ok = false;
      const long seconds = v.trimmed().toLong(&ok);
      if (ok && seconds >= 0) return seconds;
    }
  }
  return kDefaultLoginTimeout;
}

QString ServerAddressOf(const QString& odbcString) {
  auto pairs = ParseConnectionString(odbcString);
  const QString dsn = FirstValue(pairs, {"DSN"});
  if (!dsn.isEmpty()) {
    // The string's own keys win over the data source's.
    for (auto& pair : DataSourceKeys(dsn)) pairs.push_back(std::move(pair));
  }
  QString server = FirstValue(pairs, {"SERVER", "HOST", "ADDRESS", "ADDR", "SERVERNAME"});
  if (server.isEmpty()) return dsn;
  QString port = FirstValue(pairs, {"PORT", "TCP_PORT"});
  if (port.isEmpty() && server.count(QLatin1Char(':')) == 1) return server;
  if (port.isEmpty()) {
    const QString driver = FirstValue(pairs, {"DRIVER"}).toLower();
    if (driver.contains(QLatin1String("maria")) || driver.contains(QLatin1String("mysql")) || driver.contains(QLatin1String("maodbc")))
      port = QStringLiteral("3306");
    else if (driver.contains(QLatin1String("tds")) || driver.contains(QLatin1String("sql server")))
      port = QStringLiteral("1433");
  }
  return port.isEmpty() ? server : server + QLatin1Char(':') + port;
}

LoginResult ConnectWithinBound(SQLHENV& env, SQLHDBC& dbc, const QString& odbcString, long seconds) {
  auto login = std::make_shared<PendingLogin>();
  login->env = env;
  login->dbc = dbc;
  login->text = odbcString;
  const std::shared_ptr<AbandonableCall> call =
      AbandonableCall::Start([login] { RunLogin(*login); }, [login] { ReleaseLogin(*login); });
  if (!call) {
    // No thread to be had: the connect runs here, as the driver bounds it.
    RunLogin(*login);
    return {LoginEnd::Done, login->rc};
  }

  QCoreApplication* app = QCoreApplication::instance();
  const bool uiThread = app && QThread::currentThread() == app->thread();
  if (uiThread) StatementStarting();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  LoginEnd end = LoginEnd::Done;
  for (;;) {
    if (call->WaitFor(std::chrono::milliseconds(100))) return {LoginEnd::Done, login->rc};
    // Cancel of the status window, or a signal's stop; the poll runs the window's events.
    const bool stop = uiThread && StatementPollMayStop() ? PollRunningStatement() : StopRequested();
    if (stop) {
      end = LoginEnd::Stopped;
      break;
    }
    if (seconds > 0 && Clock::now() >= deadline) {
      end = LoginEnd::TimedOut;
      break;
    }
  }
  // The driver came back meanwhile: its answer counts after all.
  if (!call->Abandon()) return {LoginEnd::Done, login->rc};
  env = nullptr;
  dbc = nullptr;
  return {end, SQL_ERROR};
}

}  // namespace tl::ado
