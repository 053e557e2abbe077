#pragma once
// ODBC configuration of a test binary: ODBCSYSINI and ODBCINI point into the sandbox, whose
// odbcinst.ini registers the SQLite3 and MariaDB drivers under their usual names and whose
// odbc.ini files hold the data sources a test adds. Call OdbcTestEnv::Get() before the first
// ODBC call of the process (the driver manager reads the variables as it needs them).
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>

namespace tltest {

class OdbcTestEnv {
 public:
  static OdbcTestEnv& Get() {
    static OdbcTestEnv env;
    return env;
  }

  QString dir() const { return dir_; }

  // Adds a data source to the user's (odbc.ini in ODBCINI) or the system's list.
  void AddDataSource(const QString& name, const QString& driver, const QString& body, bool user = true) {
    QString& text = user ? userIni_ : systemIni_;
    text += QStringLiteral("[%1]\nDriver=%2\nDescription=%1 test source\n%3\n\n").arg(name, driver, body);
    WriteFile(user ? userPath() : systemPath(), text.toUtf8());
  }

  // A SQLite database file registered as a user data source; returns its path.
  QString AddSqliteSource(const QString& name, const QString& sql) {
    const QString path = dir_ + QLatin1Char('/') + name + QStringLiteral(".sqlite");
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    char* err = nullptr;
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (err) {
      ADD_FAILURE() << "fixture SQL: " << err;
      sqlite3_free(err);
    }
    sqlite3_close(db);
    AddDataSource(name, QStringLiteral("SQLite3"), QStringLiteral("Database=") + path);
    return path;
  }

  // The MariaDB test server's connection string, or empty (the test then skips).
  static QString MariaDbConnStr() { return qEnvironmentVariable("TL_MARIADB_CONNSTR"); }

 private:
  OdbcTestEnv() {
    dir_ = SandboxRoot() + QStringLiteral("/odbc");
    QDir().mkpath(dir_);
    WriteFile(dir_ + QStringLiteral("/odbcinst.ini"),
              "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\nSetup=libsqlite3odbc.so\n"
              "UsageCount=1\n\n"
              "[MariaDB Unicode]\nDriver=libmaodbc.so\nDescription=MariaDB Connector/ODBC(Unicode)\nThreading=0\n"
              "UsageCount=1\n\n"
              "[MDBTools]\nDescription=MDBTools Driver\nDriver=libmdbodbc.so\nSetup=libmdbodbc.so\nFileUsage=1\n"
              "UsageCount=1\n");
    WriteFile(systemPath(), QByteArray());
    WriteFile(userPath(), QByteArray());
    ::setenv("ODBCSYSINI", QFile::encodeName(dir_).constData(), 1);
    ::setenv("ODBCINI", QFile::encodeName(userPath()).constData(), 1);
  }
  QString systemPath() const { return dir_ + QStringLiteral("/odbc.ini"); }
  QString userPath() const { return dir_ + QStringLiteral("/user-odbc.ini"); }

  QString dir_;
  QString userIni_;
  QString systemIni_;
};

}  // namespace tltest
