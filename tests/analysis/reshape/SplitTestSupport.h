#pragma once
// The split tests run each case on a working database and on the MariaDB test server
// (TL_MARIADB_CONNSTR, see scripts/run-tests.sh), with messages, the status window, the audit
// trail and the output hooks recorded. On the server every table of a test carries a prefix of
// its own (test processes share the server's database) and is dropped afterwards.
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

#include <functional>

namespace tltest {

// A recording status window that also tells a test each second line it shows.
class WatchedStatusSink : public tl::RecordingStatusSink {
 public:
  std::function<void(const QString&)> onLower;
  void SetLowerText(const QString& text) override {
    RecordingStatusSink::SetLowerText(text);
    if (onLower) onLower(text);
  }
};

class SplitTest : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    output_.Install([this] { return conn_; });

    if (GetParam() == Store::MariaDB) {
      const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
      if (connStr.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
        GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
      }
      conn_ = tl::svOpenDB(QString(), connStr);
      static int counter = 0;
      prefix_ = QStringLiteral("ts%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    } else {
      const QString path = FreshDir(QStringLiteral("split")) + QStringLiteral("/work.db");
      ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path).ok());
      conn_ = tl::svOpenDB(path);
      prefix_ = QStringLiteral("t");
    }
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
    DropOwnTables();
  }
  void TearDown() override {
    if (conn_) {
      DropOwnTables();
      tl::svCloseDB(conn_);
    }
    output_.Uninstall();
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }

  void DropOwnTables() {
    std::vector<tl::ado::CatalogTable> tables;
    (void)conn_->Tables(tables);
    for (const auto& t : tables)
      if (t.name.startsWith(prefix_ + QLatin1Char('_'), Qt::CaseInsensitive))
        (void)tl::svExecSQL(conn_, QStringLiteral("Drop Table [") + t.name + QLatin1Char(']'));
  }

  // The test's name for a table: the prefix, "_" and name.
  QString T(const char* name) const { return prefix_ + QLatin1Char('_') + QString::fromUtf8(name); }

  void Exec(const QString& sql) { ASSERT_TRUE(tl::svExecSQL(conn_, sql)) << tl::LastErrorText.toStdString(); }

  // A table of the test's own, made in the store's own SQL: columns "Name TYPE" with TYPE one of
  // TEXT(n), LONG, DOUBLE or DATETIME; rows of literals, dates written with D.
  void Create(const QString& table, const QStringList& columns, const QStringList& rows) {
    const bool server = GetParam() == Store::MariaDB;
    QStringList defs;
    for (QString c : columns) {
      if (server) c.replace(QStringLiteral("TEXT("), QStringLiteral("VARCHAR(")).replace(QStringLiteral(" LONG"), QStringLiteral(" INT"));
      const qsizetype blank = c.indexOf(QLatin1Char(' '));
      defs << (server ? QLatin1Char('`') + c.left(blank) + QLatin1Char('`') : QLatin1Char('[') + c.left(blank) + QLatin1Char(']')) +
                  c.mid(blank);
    }
    const QString quoted = server ? QLatin1Char('`') + table + QLatin1Char('`') : QLatin1Char('[') + table + QLatin1Char(']');
    Raw(QStringLiteral("CREATE TABLE ") + quoted + QStringLiteral(" (") + defs.join(QStringLiteral(", ")) + QLatin1Char(')'));
    for (const QString& r : rows) Raw(QStringLiteral("INSERT INTO ") + quoted + QStringLiteral(" VALUES (") + r + QLatin1Char(')'));
  }
  // A date (and time) literal of the store: "2007-03-05" or "2007-12-24 10:30:00".
  QString D(const char* date) const {
    return GetParam() == Store::MariaDB ? QLatin1Char('\'') + QString::fromLatin1(date) + QLatin1Char('\'')
                                        : QLatin1Char('#') + QString::fromLatin1(date) + QLatin1Char('#');
  }
  void Raw(const QString& sql) {
    const tl::ado::AdoError e = conn_->Execute(sql);
    ASSERT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
  }

  // Rows of a query, each row's values joined by "|".
  QStringList Rows(const QString& sql) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs = tl::svOpenRs(conn_, sql, QStringLiteral("ReadOnly"));
    EXPECT_TRUE(rs) << sql.toStdString() << ": " << tl::LastErrorText.toStdString();
    if (!rs) return out;
    out = RowTexts(rs);
    tl::svCloseRS(rs);
    return out;
  }
  QStringList Messages() const { return Prompts(messages_); }

  static std::vector<tl::Variant> List(std::initializer_list<const char*> names) {
    std::vector<tl::Variant> list{tl::Variant()};
    for (const char* n : names) list.emplace_back(QString::fromUtf8(n));
    return list;
  }

  std::shared_ptr<tl::ado::Connection> conn_;
  QString prefix_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  WatchedStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  AnalysisOutputRecorder output_;
  std::shared_ptr<RecordingDerivations>& audit_ = output_.audit;
  QStringList &copied = output_.copied, &kept = output_.kept, &notes = output_.notes;
};

}  // namespace tltest
