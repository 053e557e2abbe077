#pragma once
// What the tests of a run of the main program from its command line share: the program in a
// sandbox of its own (ProgramRun), its databases and macros, its main window's close box, the
// MariaDB test server with a password of its own, and a run whose error stream is kept apart.
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include "apps/runs/RunDisplay.h"
#include "apps/runs/RunSandbox.h"
#include "support/ServerUser.h"
#include "support/TestEnv.h"

namespace cmdruns {

inline QString Q(const char* s) { return QString::fromUtf8(s); }

// One statement's first value on a database (read-only, beside the program); empty on an error.
inline QString ValueOf(const QString& db, const char* sql) { return runs::SqlValue(db, Q(sql)); }

inline void ExecOn(const QString& db, const char* sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
  sqlite3_close(h);
}

// A macro file: the lines joined by CR LF.
inline QString WriteMacro(const QString& path, const QStringList& lines) {
  return tltest::WriteFile(path, (QStringList{Q("' ----- Tallomir Macro")} + lines).join(Q("\r\n")).toUtf8() + "\r\n");
}

using runs::ProgramClock;

// The program in a sandbox of its own (home, documents, settings, temporary folder).
class ProgramRun : public runs::ProgramSandbox {
 public:
  explicit ProgramRun(const QString& hint) : ProgramSandbox(hint) {}

  // A working database with the table Sales of `rows` rows.
  QString MakeDatabase(int rows = 1) {
    const QString db = work + Q("/Audit Data.db");
    ExecOn(db, QStringLiteral("CREATE TABLE Sales (Region TEXT, Amount REAL); "
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO Sales SELECT 'R' || (i % 97), i FROM n;")
                   .arg(rows)
                   .toUtf8()
                   .constData());
    return db;
  }

  // The program's trace log (the settings switch it on) as far as it is written.
  QString TraceLog() const { return Trace(); }
  // How many lines of the trace log hold text.
  int TraceLines(const QString& text) const { return static_cast<int>(TraceLog().count(text)); }

  // A program that starts the program with its arguments after it (empty: started directly).
  QStringList launcher;
};

using runs::XServer;

// Presses the close box of the main window (its title holds "SQL Edition") of the program run
// shows on server's display (runs::PressTheCloseBox); false when no such window came within a
// minute. clock starts at the last press.
inline bool PressTheMainWindowsCloseBox(const XServer& server, ProgramRun& run, ProgramClock& clock) {
  return runs::PressTheCloseBox(server, run.program, Q("SQL Edition"), [&clock] { clock.start(); });
}

// Where secret shows in what a run left under root: every file's and folder's name, and the bytes
// of every file another user may read. The files that hold it but are their owner's alone (0600)
// go to ownerOnly.
inline QStringList WhereTheSecretShows(const QString& root, const QString& secret, QStringList* ownerOnly) {
  QStringList shows;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    if (info.fileName().contains(secret)) shows << Q("a name: ") + path;
    if (!info.isFile() || info.isSymLink()) continue;
    if (!tltest::ReadFile(path).contains(secret.toUtf8())) continue;
    struct stat st {};
    const bool alone = ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 077) == 0;
    if (alone) ownerOnly->append(path);
    else shows << Q("the text of ") + path;
  }
  return shows;
}

// A user of the MariaDB test server with a password of its own, and the connection string that
// names it; the test is skipped without a server (failed in CI).
struct PasswordedServer {
  PasswordedServer() : password(QStringLiteral("Zq8Secret%1").arg(QCoreApplication::applicationPid())) {}
  bool Ready() {
    const QString base = qEnvironmentVariable("TL_MARIADB_CONNSTR");
    if (base.isEmpty()) return false;
    user = std::make_unique<tltest::ServerUser>(base, QString(), password);
    return true;
  }
  QString ConnStr() const { return user->ConnStr(); }
  QString password;
  std::unique_ptr<tltest::ServerUser> user;
};

#define SKIP_WITHOUT_SERVER(server)                                                             \
  if (!(server).Ready()) {                                                                      \
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI"; \
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";                    \
  }                                                                                             \
  ASSERT_TRUE((server).user->Made()) << (server).user->Problem().toStdString()

// The MariaDB test server's connection string; empty when there is none (outside CI the server
// cases are then left out).
inline QString TestServerConnection() {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (connStr.isEmpty() && qEnvironmentVariable("CI") == QLatin1String("true"))
    ADD_FAILURE() << "TL_MARIADB_CONNSTR is not set in CI";
  return connStr;
}

// The connection string with the value of one field (letter case ignored) replaced.
inline QString WithField(const QString& connStr, const QString& field, const QString& value) {
  QStringList parts = connStr.split(QLatin1Char(';'));
  for (QString& part : parts) {
    if (part.section(QLatin1Char('='), 0, 0).trimmed().compare(field, Qt::CaseInsensitive) == 0) part = field + Q("=") + value;
  }
  return parts.join(QLatin1Char(';'));
}

// A port on 127.0.0.1 that nothing listens on: the system hands out a free one, which is closed again.
inline int ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  int port = 0;
  if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (s >= 0) ::close(s);
  return port;
}

// Starts the program with its error stream apart from its output: Finish() then reads only the output.
inline void StartWithErrorStream(ProgramRun& run, const QStringList& arguments) {
  run.program.setProcessEnvironment(run.env);
  run.program.setProcessChannelMode(QProcess::SeparateChannels);
  run.program.setWorkingDirectory(run.work);
  if (run.launcher.isEmpty()) run.program.start(tltest::BrivexProgram(), arguments);
  else run.program.start(run.launcher.constFirst(), run.launcher.mid(1) + QStringList{tltest::BrivexProgram()} + arguments);
  ASSERT_TRUE(run.program.waitForStarted(30000));
}

// How an unattended run ended: its status and its error stream.
struct UnattendedEnd {
  int status = -1;
  QString errors;
};

// Runs the program unattended, under CI=true or with --quit-after-start, to its end.
inline UnattendedEnd RunUnattended(ProgramRun& run, QStringList arguments, bool underCi) {
  if (underCi) run.env.insert(Q("CI"), Q("true"));
  else arguments.prepend(Q("--quit-after-start"));
  StartWithErrorStream(run, arguments);
  UnattendedEnd end;
  end.status = run.Finish(150000);
  end.errors = QString::fromLocal8Bit(run.program.readAllStandardError());
  return end;
}

// The database MakeDatabase made as the command line names it ("%20" for its blank).
inline QString DatabaseArgument(const QString& db) { return QString(db).replace(QLatin1Char(' '), Q("%20")); }

// The environment of a scheduler (cron): no display, no platform given.
inline void WithoutDisplay(ProgramRun& run) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) run.env.remove(Q(name));
}

// An unattended run by either route: CI=true, or --quit-after-start before the arguments.
inline QStringList Unattended(ProgramRun& run, bool underCi, QStringList arguments) {
  if (underCi) run.env.insert(Q("CI"), Q("true"));
  else arguments.prepend(Q("--quit-after-start"));
  return arguments;
}

inline const char* RouteName(bool underCi) { return underCi ? "CI=true" : "--quit-after-start"; }

// The run's error stream (after Finish), with its sandbox's folder written "<work>".
inline QString ErrorStream(ProgramRun& run) {
  return QString::fromLocal8Bit(run.program.readAllStandardError()).replace(run.work, Q("<work>"));
}

}  // namespace cmdruns
