// A column command that replaces or removes values leaves none of the old values in the file:
// the pages and cells they leave free are written over, so a person who replaces account numbers
// and hands on the file does not hand on the old ones. The file's bytes are read after the
// database is closed (its log copied in), and every old text is looked for.
#include "columns/ColumnCommands.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "shared/AppGlobals.h"

#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace tltest {
namespace {

constexpr int kFreedPageRows = 100000;

// How often `needle` stands in the file at `path` and in its log, if one is left.
long long Occurrences(const QString& path, const QByteArray& needle) {
  long long n = 0;
  for (const QString& p : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-journal")}) {
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = f.readAll();
    for (qsizetype at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + 1)) ++n;
  }
  return n;
}

struct FreedPagesCase {
  const char* name;
  std::function<bool(const std::shared_ptr<tl::ado::Connection>&)> run;
  // How many of the 100,000 old texts the table holds afterwards (the rest must be gone from the file).
  long long kept;
};

class FreedPages : public ::testing::TestWithParam<FreedPagesCase> {
 protected:
  void SetUp() override {
    previousMessages_ = tl::SetMessageSink(&messages_);
    path_ = FreshDir(QStringLiteral("freedpages")) + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
    conn_ = tl::svOpenDB(path_);
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
    ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Create Table [Digits] ([D] Integer)")));
    for (int d = 0; d < 10; ++d) ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Insert Into [Digits] Values (%1)").arg(d)));
    ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Create Table [Accounts] ([Id] Integer, [Acct] VarChar(40), [Amount] Double)")));
    ASSERT_TRUE(tl::svExecSQL(
        conn_, QStringLiteral("Insert Into [Accounts] Select Id, 'OLDACCT-' & Id & '-NL91', Id / 4 From (Select a.D + b.D * 10 + "
                              "c.D * 100 + d.D * 1000 + e.D * 10000 + 1 As Id From [Digits] As a, [Digits] As b, [Digits] "
                              "As c, [Digits] As d, [Digits] As e) As q Where Id <= %1")
                   .arg(kFreedPageRows)));
    ASSERT_EQ(tl::svExecSQLValue(conn_, QStringLiteral("Select Count(*) From [Accounts]")).ToLongLong(), kFreedPageRows);
  }
  void TearDown() override {
    if (conn_) tl::svCloseDB(conn_);
    tl::SetMessageSink(previousMessages_);
  }

  QString path_;
  std::shared_ptr<tl::ado::Connection> conn_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousMessages_ = nullptr;
};

TEST_P(FreedPages, NoOldValueStaysInTheFile) {
  const FreedPagesCase& c = GetParam();
  // Before: every text once (the table's own), so the search finds what it looks for.
  conn_->Close();
  ASSERT_EQ(Occurrences(path_, "OLDACCT-"), kFreedPageRows);
  conn_ = tl::svOpenDB(path_);
  ASSERT_TRUE(conn_);

  ASSERT_TRUE(c.run(conn_)) << tl::LastErrorText.toStdString();
  tl::svCloseDB(conn_);
  conn_.reset();
  EXPECT_EQ(Occurrences(path_, "OLDACCT-"), c.kept) << c.name;
  // The old texts of one row, looked for whole: none left where the table no longer holds them.
  if (c.kept == 0) EXPECT_EQ(Occurrences(path_, "OLDACCT-77777-NL91"), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    ColumnCommands, FreedPages,
    ::testing::Values(
        FreedPagesCase{"Replace",
                       [](const auto& conn) {
                         return tl::AdjustColumnCommand(QStringLiteral("Accounts"), QStringLiteral("Acct"), 11,
                                                        QStringLiteral("OLDACCT{repl}NEWACCT"), conn);
                       },
                       0},
        FreedPagesCase{"ReplacePattern",
                       [](const auto& conn) {
                         return tl::AdjustColumnCommand(QStringLiteral("Accounts"), QStringLiteral("Acct"), 11,
                                                        QStringLiteral("OLD(ACCT){regexp}NEW$1"), conn);
                       },
                       0},
        FreedPagesCase{"Lowercase",
                       [](const auto& conn) {
                         return tl::AdjustColumnCommand(QStringLiteral("Accounts"), QStringLiteral("Acct"), 6, QString(), conn);
                       },
                       0},
        FreedPagesCase{"RemoveColumn",
                       [](const auto& conn) {
                         return tl::RemoveColumnCommand(QStringLiteral("Accounts"), QStringLiteral("Acct"), conn);
                       },
                       0},
        FreedPagesCase{"AlterColumn",
                       [](const auto& conn) {
                         // A rebuild of the table by a statement: the old table's pages are zeroed.
                         return tl::svExecSQL(conn, QStringLiteral("Alter Table [Accounts] Alter Column [Acct] Memo"));
                       },
                       kFreedPageRows}),
    [](const ::testing::TestParamInfo<FreedPagesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tltest
