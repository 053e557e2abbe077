#pragma once
// The fixture of the OdbcMariaDb tests (OdbcMariaDbTest.cpp; OdbcMariaDbCancel in
// OdbcMariaDbCancelTest.cpp): a connection through the ODBC provider to the MariaDB server that
// scripts/mariadb-test-server.sh starts, and the tables and views a test makes, named for its
// process and dropped after it.

#include "data/ado/Ado.h"
#include "data/ado/OdbcProvider.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tltest::odbc {

using namespace tl;
using namespace tl::ado;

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

// The cancel tests (OdbcMariaDbCancelTest.cpp): the same connection, a suite of its own. Its tests
// wait on the server (statements that sleep, relays that hold connections back) and hardly use a
// processor; CTest runs the suite beside the others (tests/ctest-costs.txt marks it).
class OdbcMariaDbCancel : public OdbcMariaDb {};

}  // namespace tltest::odbc
