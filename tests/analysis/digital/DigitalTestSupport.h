/*
 * Gives each test a fresh database file and an open connection, with recorders in place of the
 * process-wide message and status sinks. SetUp swaps the recorders in before it fills the tables,
 * and TearDown closes the connection and puts the earlier sinks back. Kept statistics outlive a
 * single run, so they are cleared at both ends and no test sees another's entries.
 */
#pragma once
// A working database for the column statistics tests, with messages, the status window, the
// audit trail and the output hooks recorded.
#include "analysis/common/AnalysisOutput.h"
#include "analysis/digital/ColumnStatistics.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include "analysis/AnalysisTestSupport.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace tltest {

class DigitalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    // The lambda reads conn_ when it is called, so it can be installed before the connection is
    // opened.
    output_.Install([this] { return conn_; });
    tl::ClearKeptStatistics();

    path_ = FreshDir(QStringLiteral("digital")) + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
    conn_ = tl::svOpenDB(path_);
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
    Exec("CREATE TABLE [Mixed] ([ID] LONG, [Amount] DOUBLE, [Qty] LONG, [When] DATETIME, [Name] TEXT(20))");
    // Amount holds three numbers, a Null and a text, so its net is 6 and its average 6 / 3 = 2.
    for (const char* r : {"1, 10, 5, #2024-01-01#, 'pear'", "2, -4, -2, #2024-01-31#, 'Apple'",
                          "3, 0, 0, NULL, 'apple'", "4, NULL, 3, #2024-01-15#, NULL", "5, 'abc', 1, 'not a date', ''"})
      Exec(QStringLiteral("INSERT INTO [Mixed] VALUES (%1)").arg(QString::fromLatin1(r)));
    Exec("CREATE TABLE [Scores] ([ID] LONG, [Score] LONG, [Flat] LONG, [Label] TEXT(10))");
    // Score has mean 90 / 5 = 18 and population deviation 16, which puts 50 exactly two deviations
    // above; Flat has no spread.
    for (const char* r : {"1, 10, 7, 'a'", "2, 10, 7, 'b'", "3, 10, 7, 'c'", "4, 10, 7, 'd'", "5, 50, 7, 'e'"})
      Exec(QStringLiteral("INSERT INTO [Scores] VALUES (%1)").arg(QString::fromLatin1(r)));
    messages_.calls.clear();
  }
  void TearDown() override {
    tl::svCloseDB(conn_);
    tl::ClearKeptStatistics();
    output_.Uninstall();
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }

  // A failed ASSERT leaves only this function; the calling test runs on.
  void Exec(const QString& sql) {
    const tl::ado::AdoError e = conn_->Execute(sql);
    ASSERT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
  }
  void Exec(const char* sql) { Exec(QString::fromUtf8(sql)); }

  // Rows of a query, each row's values joined by "|".
  QStringList Rows(const QString& sql) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs;
    const tl::ado::AdoError e =
        conn_->OpenRecordset(sql, tl::ado::adOpenForwardOnly, tl::ado::adLockReadOnly, tl::ado::adUseServer, rs);
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
    if (!rs) return out;
    out = RowTexts(rs);
    return out;
  }
  QStringList Messages() const { return Prompts(messages_); }

  // Element 0 is the count and names start at index 1: List({"Amount", "Qty"}) gives 2, Amount,
  // Qty.
  static std::vector<tl::Variant> List(std::initializer_list<const char*> names) {
    std::vector<tl::Variant> list{tl::Variant(static_cast<int>(names.size()))};
    for (const char* n : names) list.emplace_back(n);
    return list;
  }

  QString path_;
  std::shared_ptr<tl::ado::Connection> conn_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  AnalysisOutputRecorder output_;
  // These references bind to members of output_, so output_ must stay declared above them.
  std::shared_ptr<RecordingDerivations>& audit_ = output_.audit;
  QStringList &copied = output_.copied, &kept = output_.kept, &notes = output_.notes;
};

}  // namespace tltest
