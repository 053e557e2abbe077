/*
 * Gives each test a small sales table and an empty one, in a SQLite file or on the MariaDB server,
 * and swaps the global message sink, status sink, audit trail and output hooks for recorders.
 * SetUp installs the recorders before it opens the store, fills the tables through Exec and then
 * clears the recorded messages and status calls, so that a test starts from empty lists. Rows and
 * Columns turn results into strings that a test can compare in one step. TearDown needs the
 * connection to drop server tables, so it closes it after that and then undoes the recorders in
 * reverse order.
 */
#pragma once
// A store for the reshaping tests, a working database or the MariaDB test server
// (TL_MARIADB_CONNSTR, set by scripts/run-tests.sh), with messages, the status window, the audit
// trail and the output hooks recorded. On the server every table name carries a prefix of this
// process, since test processes share the server's database.
#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include "analysis/AnalysisTestSupport.h"
#include "support/TestEnv.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "TestStore.h"

namespace tltest {

class ReshapeTest : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    audit_ = std::make_shared<RecordingDerivations>();
    tl::oAuditTrail = audit_;
    tl::AnalysisOutputHooks hooks;
    hooks.copyToWorkbook = [this](const std::shared_ptr<tl::ado::Connection>&, const QString& table, const QString& sheet) {
      // The entry ends in 1 if the table exists at the moment of the copy, else 0, so "001:1"
      // proves that the copy came before any drop.
      copied << sheet + QLatin1Char(':') + QString::number(tl::svTableExists(conn_, table));
    };
    hooks.keepTable = [this](const QString& table) { kept << table; };
    previousHooks_ = tl::SetAnalysisOutputHooks(hooks);

    if (GetParam() == Store::MariaDB) {
      const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
      if (connStr.isEmpty()) {
        // In CI a missing server fails the test, so the MariaDB half cannot drop out unnoticed.
        // Both macros return from SetUp with conn_ still null, which TearDown allows for.
        if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
        GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
      }
      static int counter = 0;
      // The x keeps the two numbers apart: process 81 with test 22 gives r81x22 and process 812
      // with test 2 gives r812x2, which would otherwise both read r8122.
      prefix_ = QStringLiteral("r%1x%2").arg(QCoreApplication::applicationPid()).arg(++counter);
      conn_ = tl::svOpenDB(QString(), connStr);
    } else {
      path_ = FreshDir(QStringLiteral("reshape")) + QStringLiteral("/work.db");
      ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
      conn_ = tl::svOpenDB(path_);
    }
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
    Exec("CREATE TABLE " + T("Sales") + " ([Region] TEXT(20), [Customer] TEXT(30), [Amount] DOUBLE, [Qty] LONG)");
    // The rows hold the awkward cases: North in two letter cases, two Null regions, an apostrophe
    // in a name and the amount 30 twice within North.
    for (const char* r : {"'North', 'O''Brien', 10, 1", "'north', 'Smith', 30, 2", "'North', 'Jones', 30, 3",
                          "'South', 'O''Brien', 5, 4", "NULL, 'Nobody', 7, 5", "NULL, 'Nemo', 9, 6", "'South', 'Lee', 50, 7",
                          "'North', 'Ames', 20, 8"})
      Exec("INSERT INTO " + T("Sales") + " VALUES (" + r + ")");
    Exec("CREATE TABLE " + T("Empty") + " ([Region] TEXT(20), [Amount] DOUBLE)");
    messages_.calls.clear();
    status_.calls.clear();
  }
  void TearDown() override {
    if (conn_) {
      if (GetParam() == Store::MariaDB) DropPrefixed();
      tl::svCloseDB(conn_);
    }
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::oAuditTrail.reset();
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }

  // The store's name of a test table.
  QString N(const QString& name) const { return prefix_ + name; }
  QString N(const char* name) const { return N(QString::fromUtf8(name)); }
  QString T(const char* name) const { return QLatin1Char('[') + N(name) + QLatin1Char(']'); }

  void Exec(const QString& sql) {
    // A failed assertion returns from Exec alone; the calling test runs on unless it checks
    // HasFatalFailure.
    ASSERT_TRUE(tl::svExecSQL(conn_, sql, false)) << sql.toStdString() << ": " << tl::LastErrorText.toStdString();
  }

  // Rows of a query, each row's values joined by "|" (Null as "~").
  QStringList Rows(const QString& sql) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs = tl::svOpenRs(conn_, sql, QStringLiteral("ReadOnly"));
    EXPECT_TRUE(rs) << sql.toStdString() << ": " << tl::LastErrorText.toStdString();
    if (!rs) return out;
    for (; !rs->IsEOF(); (void)rs->MoveNext()) {
      QStringList values;
      for (int i = 0; i < rs->FieldCount(); ++i) {
        const tl::Variant v = rs->Value(i);
        // The mark keeps Null apart from empty text: 'a', Null and '' give "a|~|".
        values << (v.IsNull() ? QStringLiteral("~") : v.ToString());
      }
      out << values.join(QLatin1Char('|'));
    }
    tl::svCloseRS(rs);
    return out;
  }
  // "name:type" of each column of a table, in order.
  QStringList Columns(const QString& table) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs =
        tl::svOpenRs(conn_, QStringLiteral("Select * From [") + table + QLatin1Char(']'), QStringLiteral("ReadOnly"));
    if (!rs) return out;
    for (int i = 0; i < rs->FieldCount(); ++i)
      out << rs->Field(i).name + QLatin1Char(':') + QString::number(static_cast<int>(rs->Field(i).type));
    tl::svCloseRS(rs);
    return out;
  }
  QStringList Messages() const {
    QStringList out;
    for (const auto& c : messages_.calls) out << c.prompt;
    return out;
  }
  static std::vector<tl::Variant> List(std::initializer_list<const char*> names) {
    // The count goes in front, so names start at index 1: Region and Yr give 2, "Region", "Yr",
    // and an empty list gives just 0.
    std::vector<tl::Variant> list{tl::Variant(static_cast<int>(names.size()))};
    for (const char* n : names) list.emplace_back(n);
    return list;
  }

  void DropPrefixed() {
    std::vector<tl::ado::CatalogTable> tables;
    (void)conn_->Tables(tables);
    // Letter case is ignored because a MariaDB server can be set to store table names in lower
    // case.
    for (const tl::ado::CatalogTable& t : tables)
      if (t.name.startsWith(prefix_, Qt::CaseInsensitive))
        (void)tl::svExecSQL(conn_, QStringLiteral("Drop Table [") + t.name + QLatin1Char(']'), false);
  }

  // On SQLite prefix_ stays empty, so N returns the name unchanged; path_ stays empty on the
  // server.
  QString prefix_, path_;
  std::shared_ptr<tl::ado::Connection> conn_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  std::shared_ptr<RecordingDerivations> audit_;
  tl::AnalysisOutputHooks previousHooks_;
  QStringList copied, kept;
};

inline std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
  return info.param == Store::Sqlite ? "Sqlite" : "MariaDB";
}

}  // namespace tltest
