#pragma once
// A database for the exception-test engines: a working database, or the MariaDB test server
// (TL_MARIADB_CONNSTR, see scripts/run-tests.sh) where each test process keeps its tables under
// names of its own. Messages, the status window, the audit trail and the output hooks recorded.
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

#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "TestStore.h"

namespace tltest {

inline std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
  return info.param == Store::Sqlite ? "Sqlite" : "MariaDB";
}

class ExceptionsTest : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    audit_ = std::make_shared<RecordingDerivations>();
    tl::oAuditTrail = audit_;
    tl::AnalysisOutputHooks hooks;
    hooks.copyToWorkbook = [this](const std::shared_ptr<tl::ado::Connection>&, const QString& table, const QString& sheet) {
      copied << sheet + QLatin1Char(':') + QString::number(tl::svTableExists(conn_, table));
    };
    hooks.keepTable = [this](const QString& table) { kept << table; };
    previousHooks_ = tl::SetAnalysisOutputHooks(hooks);
    if (GetParam() == Store::MariaDB) {
      const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
      if (connStr.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
        GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
      }
      conn_ = tl::svOpenDB(QString(), connStr);
      static int counter = 0;
      prefix_ = QStringLiteral("tlx%1_%2_").arg(QCoreApplication::applicationPid()).arg(++counter);
    } else {
      path_ = FreshDir(QStringLiteral("exceptions")) + QStringLiteral("/work.db");
      ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
      conn_ = tl::svOpenDB(path_);
    }
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
  }
  void TearDown() override {
    if (conn_) {
      if (GetParam() == Store::MariaDB) DropOwnTables();
      tl::svCloseDB(conn_);
    }
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::oAuditTrail.reset();
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }

  // A table name of this test: on the server it carries the process's prefix.
  QString T(const QString& name) const { return prefix_ + name; }
  QString T(const char* name) const { return T(QString::fromUtf8(name)); }

  void Exec(const QString& sql) { ASSERT_TRUE(tl::svExecSQL(conn_, sql)) << sql.toStdString() << ": " << tl::LastErrorText.toStdString(); }

  // Creates a table and fills it, each row the values of one INSERT.
  void Make(const char* name, const char* columns, std::initializer_list<const char*> rows) {
    Exec(QStringLiteral("CREATE TABLE [%1] (%2)").arg(T(name), QString::fromUtf8(columns)));
    for (const char* r : rows) Exec(QStringLiteral("INSERT INTO [%1] VALUES (%2)").arg(T(name), QString::fromUtf8(r)));
    tables_ << T(name);
  }

  // Creates table name with the one LONG column N holding value(0) .. value(count - 1), in that
  // order. The dialect takes one row per INSERT, a round trip per row on the server: the rows go
  // in the back-end's own multi-row INSERTs (both take `quoted` names), a thousand a statement,
  // in one transaction.
  void MakeNumbers(const char* name, int count, const std::function<long long(int)>& value) {
    Exec(QStringLiteral("CREATE TABLE [%1] ([N] INTEGER)").arg(T(name)));
    tables_ << T(name);
    sqlite3* db = GetParam() == Store::Sqlite ? tl::ado::SqliteHandle(*conn_) : nullptr;
    const auto native = [&](const QString& sql) {
      if (!db) return conn_->Execute(sql).ok();
      return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    ASSERT_TRUE(native(QStringLiteral("BEGIN")));
    for (int first = 0; first < count; first += 1000) {
      QString sql = QStringLiteral("INSERT INTO `%1` (N) VALUES ").arg(T(name));
      for (int i = first; i < std::min(count, first + 1000); ++i)
        sql += QLatin1String(i == first ? "(" : ",(") + QString::number(value(i)) + QLatin1Char(')');
      ASSERT_TRUE(native(sql)) << sql.left(200).toStdString() << ": " << (db ? sqlite3_errmsg(db) : "") << tl::LastErrorText.toStdString();
    }
    ASSERT_TRUE(native(QStringLiteral("COMMIT")));
  }
  // Creates table name (columns: their definitions) with the rows i = 1 .. count, in that order,
  // each the values the back-end's own expressions of i give (sqlite on a working database, server
  // on MariaDB): one INSERT ... SELECT over a table of digits instead of a statement per row.
  void MakeSeries(const char* name, const char* columns, int count, const char* sqlite, const char* server) {
    Exec(QStringLiteral("CREATE TABLE [%1] (%2)").arg(T(name), QString::fromUtf8(columns)));
    tables_ << T(name);
    const QString digits = QStringLiteral("(SELECT 0 AS d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 "
                                          "UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9)");
    QString number = QStringLiteral("1"), from;
    long long scale = 1;
    for (int k = 0; scale < count; ++k, scale *= 10) {
      number += QStringLiteral(" + d%1.d * %2").arg(k).arg(scale);
      from += (from.isEmpty() ? QString() : QStringLiteral(", ")) + digits + QStringLiteral(" AS d%1").arg(k);
    }
    if (from.isEmpty()) from = digits + QStringLiteral(" AS d0");
    const bool onSqlite = GetParam() == Store::Sqlite;
    const QString sql = QStringLiteral("INSERT INTO `%1` SELECT %2 FROM (SELECT %3 AS i FROM %4) AS q WHERE q.i <= %5 ORDER BY q.i")
                            .arg(T(name), QString::fromUtf8(onSqlite ? sqlite : server), number, from)
                            .arg(count);
    if (onSqlite) {
      sqlite3* db = tl::ado::SqliteHandle(*conn_);
      ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.toStdString() << ": " << sqlite3_errmsg(db);
    } else {
      const tl::ado::AdoError e = conn_->Execute(sql);
      ASSERT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
    }
  }
  // Creates table name with one column (its definition) holding values, in a batch recordset,
  // so that dates need no literal of the back-end's own.
  void MakeColumn(const char* name, const char* column, const std::vector<tl::Variant>& values) {
    std::vector<std::vector<tl::Variant>> rows;
    for (const tl::Variant& v : values) rows.push_back({v});
    MakeRows(name, column, rows);
  }
  // Creates table name (columns: their definitions) and writes rows through a batch recordset.
  void MakeRows(const char* name, const char* columns, const std::vector<std::vector<tl::Variant>>& rows) {
    Exec(QStringLiteral("CREATE TABLE [%1] (%2)").arg(T(name), QString::fromUtf8(columns)));
    tables_ << T(name);
    std::shared_ptr<tl::ado::Recordset> rs =
        tl::svOpenRs(conn_, QStringLiteral("Select * From [") + T(name) + QLatin1Char(']'), QStringLiteral("BatchUpdate"));
    ASSERT_TRUE(rs) << tl::LastErrorText.toStdString();
    for (size_t i = 0; i < rows.size(); ++i) {
      ASSERT_TRUE(rs->AddNew().ok());
      for (size_t f = 0; f < rows[i].size(); ++f) ASSERT_TRUE(rs->SetValue(static_cast<int>(f), rows[i][f]).ok());
      ASSERT_TRUE(rs->Update().ok());
      if (i % 1000 == 999) {
        ASSERT_TRUE(rs->UpdateBatch().ok());
      }
    }
    ASSERT_TRUE(rs->UpdateBatch().ok());
    tl::svCloseRS(rs);
  }

  // Rows of a table (or query), each row's values joined by "|", in the order asked for.
  QStringList Rows(const QString& table, const QString& orderBy = QString()) {
    QStringList out;
    QString sql = QStringLiteral("Select * From [") + table + QLatin1Char(']');
    if (!orderBy.isEmpty()) sql += QStringLiteral(" Order By ") + orderBy;
    std::shared_ptr<tl::ado::Recordset> rs = tl::svOpenRs(conn_, sql, QStringLiteral("ReadOnly"));
    EXPECT_TRUE(rs) << sql.toStdString() << ": " << tl::LastErrorText.toStdString();
    if (!rs) return out;
    for (; !rs->IsEOF(); (void)rs->MoveNext()) {
      QStringList values;
      for (int i = 0; i < rs->FieldCount(); ++i) values << rs->Value(i).ToString();
      out << values.join(QLatin1Char('|'));
    }
    return out;
  }
  QStringList Messages() const {
    QStringList out;
    for (const auto& c : messages_.calls) out << c.prompt;
    return out;
  }
  bool Exists(const QString& table) { return tl::svTableExists(conn_, table); }
  void Forget(const QString& table) { tables_ << table; }

  static std::vector<tl::Variant> List(std::initializer_list<const char*> names) {
    std::vector<tl::Variant> list{tl::Variant(QString())};
    for (const char* n : names) list.emplace_back(n);
    return list;
  }

  void DropOwnTables() {
    for (const QString& t : tables_) (void)tl::svExecSQL(conn_, QStringLiteral("Drop Table [") + t + QLatin1Char(']'));
    std::vector<tl::ado::CatalogTable> all;
    if (conn_->Tables(all).ok())
      for (const auto& t : all)
        if (t.name.startsWith(prefix_, Qt::CaseInsensitive))
          (void)tl::svExecSQL(conn_, QStringLiteral("Drop Table [") + t.name + QLatin1Char(']'));
  }

  QString path_, prefix_;
  QStringList tables_;
  std::shared_ptr<tl::ado::Connection> conn_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  std::shared_ptr<RecordingDerivations> audit_;
  tl::AnalysisOutputHooks previousHooks_;
  QStringList copied, kept;
};

}  // namespace tltest
