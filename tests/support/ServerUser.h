#pragma once
// A user of the MariaDB test server made for one test: every right on the test database but the
// ones taken away, created by the server's root over its socket (scripts/mariadb-test-server.sh
// keeps the socket in TL_MARIADB_DIR and lets root in without a password) and dropped again when
// the object goes. Header-only.
//
//   tltest::ServerUser user(OdbcTestEnv::MariaDbConnStr(), "CREATE TEMPORARY TABLES");
//   ASSERT_TRUE(user.Made()) << user.Problem();
//   conn = tl::svOpenDB(QString(), user.ConnStr());
//
// A password of any characters may be given ("}", ";", "{", "=", quotes, blanks): the server gets
// it as an SQL string, ConnStr as the driver reads it (BracedConnectionValue).
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>

#include "shared/ConnectionPairs.h"

namespace tltest {

class ServerUser {
 public:
  // password: the user's own (a test that looks for it everywhere gives one of its own); empty
  // gives "pw<n>x".
  ServerUser(const QString& connStr, const QString& rightsTaken, const QString& givenPassword = QString()) {
    static int counter = 0;
    name_ = QStringLiteral("tlu%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    const QRegularExpressionMatch db = QRegularExpression(QStringLiteral("DATABASE=([^;]*)"), QRegularExpression::CaseInsensitiveOption)
                                           .match(connStr);
    if (!db.hasMatch()) {
      problem_ = QStringLiteral("the connection string names no database");
      return;
    }
    const QString database = db.captured(1);
    const QString password = givenPassword.isEmpty() ? QStringLiteral("pw%1x").arg(counter) : givenPassword;
    // The password as an SQL string: a backslash and a quote doubled.
    QString literal = password;
    literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("''"));
    QString sql;
    for (const char* host : {"127.0.0.1", "localhost"}) {
      const QString user = QStringLiteral("'%1'@'%2'").arg(name_, QLatin1String(host));
      sql += QStringLiteral("CREATE USER %1 IDENTIFIED BY '%2';").arg(user, literal);
      sql += QStringLiteral("GRANT ALL PRIVILEGES ON `%1`.* TO %2;").arg(database, user);
      if (!rightsTaken.isEmpty()) sql += QStringLiteral("REVOKE %1 ON `%2`.* FROM %3;").arg(rightsTaken, database, user);
    }
    sql += QStringLiteral("FLUSH PRIVILEGES;");
    if (!Root(sql)) return;
    made_ = true;
    connStr_ = connStr;
    connStr_.replace(QRegularExpression(QStringLiteral("UID=[^;]*"), QRegularExpression::CaseInsensitiveOption),
                     QStringLiteral("UID=") + name_);
    // A password the driver would not read whole as written goes in braces, "}" doubled.
    connStr_.replace(QRegularExpression(QStringLiteral("PWD=[^;]*"), QRegularExpression::CaseInsensitiveOption),
                     QStringLiteral("PWD=") + tl::BracedConnectionValue(password));
  }
  ~ServerUser() {
    if (made_) (void)Root(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1', '%1'@'localhost';").arg(name_));
  }
  ServerUser(const ServerUser&) = delete;
  ServerUser& operator=(const ServerUser&) = delete;

  bool Made() const { return made_; }
  QString Problem() const { return problem_; }
  QString ConnStr() const { return connStr_; }
  QString Name() const { return name_; }

 private:
  // Runs sql as the server's root through the client program; false (problem_ set) on failure.
  bool Root(const QString& sql) {
    QString client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    if (client.isEmpty()) client = QStandardPaths::findExecutable(QStringLiteral("mysql"));
    if (client.isEmpty()) {
      problem_ = QStringLiteral("the mariadb client is not installed");
      return false;
    }
    QString dir = qEnvironmentVariable("TL_MARIADB_DIR");
    if (dir.isEmpty()) dir = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")) + QStringLiteral("/tallomir-mariadb");
    QProcess p;
    p.start(client, {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=socket"),
                     QStringLiteral("--socket=") + dir + QStringLiteral("/mariadbd.sock"), QStringLiteral("-uroot"),
                     QStringLiteral("-e"), sql});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      problem_ = QStringLiteral("as root: ") + QString::fromLocal8Bit(p.readAllStandardError());
      return false;
    }
    return true;
  }

  QString name_;
  QString connStr_;
  QString problem_;
  bool made_ = false;
};

}  // namespace tltest
