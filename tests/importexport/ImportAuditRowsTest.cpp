// The audit rows of delimited-text imports, written by the program's own audit trail: the path of
// the file exactly as given (a "%1" or an apostrophe in its name included), the row in the
// database the table went into when that is not the open one, the closing message naming that
// database, and the database argument a recorded import writes.
#include "importexport/ImportCSV.h"

#include "analysis/common/AnalysisOutput.h"
#include "audit/clsAuditTrail.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shell/mainwindow/DispatchGlobals.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using tl::Variant;

// "user - 2026-01-02 03:04:05: " that the trail puts before every description.
QString WithoutStamp(const QString& description) {
  const qsizetype colon = description.indexOf(QStringLiteral(": "));
  return colon < 0 ? description : description.mid(colon + 2);
}

class ImportAuditRows : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    previousHooks_ = tl::SetAnalysisOutputHooks({});
    tl::WriteSetting(QStringLiteral("Settings"), QStringLiteral("AuditTrail"), QStringLiteral("1"));
    dir_ = tltest::FreshDir(QStringLiteral("import audit"));
    open_ = dir_ + QStringLiteral("/This Month.db");
    other_ = dir_ + QStringLiteral("/Last Month.db");
    for (const QString& db : {open_, other_}) ASSERT_TRUE(tl::ado::CreateSqliteDatabase(db).ok());
    conn_ = tl::svOpenDB(open_);
    ASSERT_TRUE(conn_);
    trail_ = std::make_shared<tl::audit::clsAuditTrail>();
    trail_->Initialize(conn_, QStringLiteral("This Month"));
    ASSERT_TRUE(tl::bAuditTrail);
    tl::audit::InstallAuditTrail(trail_);
  }
  void TearDown() override {
    tl::audit::InstallAuditTrail(nullptr);
    if (conn_) tl::svCloseDB(conn_);
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }
  // The audit rows of a database file, "table|description" with the stamp left out.
  static QStringList AuditRows(const QString& db) {
    std::shared_ptr<tl::ado::Connection> c = tl::svOpenDB(db);
    QStringList rows;
    if (!c) return {QStringLiteral("cannot open ") + db};
    if (tl::svTableExists(c, QStringLiteral("TallomirAuditTrail"))) {
      auto rs = tl::svOpenRs(c, QStringLiteral("Select [TableName], [Description] From [TallomirAuditTrail]"), QStringLiteral("ReadOnly"));
      for (; rs && !rs->IsEOF(); rs->MoveNext())
        rows << rs->Value(0).ToString() + QLatin1Char('|') + WithoutStamp(rs->Value(1).ToString());
      if (rs) tl::svCloseRS(rs);
    }
    tl::svCloseDB(c);
    return rows;
  }
  static bool HasTable(const QString& db, const QString& table) {
    std::shared_ptr<tl::ado::Connection> c = tl::svOpenDB(db);
    const bool has = c && tl::svTableExists(c, table);
    if (c) tl::svCloseDB(c);
    return has;
  }

  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  tl::AnalysisOutputHooks previousHooks_;
  QString dir_, open_, other_;
  std::shared_ptr<tl::ado::Connection> conn_;
  std::shared_ptr<tl::audit::clsAuditTrail> trail_;
};

// The row holds the path exactly as it was imported: no placeholder of the template is filled
// inside it and no apostrophe is taken out, whatever the file is called.
TEST_F(ImportAuditRows, TheRowHoldsThePathExactlyAsGiven) {
  const struct Case {
    const char* file;
    const char* table;
  } cases[] = {
      {"Q%1 it's.csv", "Q%1itscsv"},
      {"Q%1 sales %0.csv", "Q%1sales%0csv"},
      {"%cr%p1 %k1%kk.csv", "%cr%p1%k1%kkcsv"},
  };
  QStringList expected;
  for (const Case& c : cases) {
    const QString csv = tltest::WriteFile(dir_ + QStringLiteral("/in/") + QString::fromUtf8(c.file), "a,b\n1,x\n");
    ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, open_, csv, QStringLiteral("Comma"), true, false)) << tl::LastErrorText.toStdString();
    EXPECT_EQ(tl::ResultTableName, QString::fromUtf8(c.table));
    expected << tl::ResultTableName + QStringLiteral("|CSV Import Source = ") + csv;
  }
  EXPECT_EQ(AuditRows(open_), expected);
}

// A table put into another database file than the open one: the table and its audit row are
// there, neither is in the open database, and the closing message names where it went; with that
// database's own trail switched off it keeps the table without a row.
TEST_F(ImportAuditRows, ATableImportedIntoAnotherDatabaseCarriesItsRowThere) {
  const QString csv = tltest::WriteFile(dir_ + QStringLiteral("/in/Month's Ledger.csv"), "a,b\n1,x\n2,y\n");
  ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, other_, csv, QStringLiteral("Comma"), true, false)) << tl::LastErrorText.toStdString();
  EXPECT_EQ(tl::ResultTableName, QStringLiteral("MonthsLedgercsv"));
  EXPECT_TRUE(HasTable(other_, QStringLiteral("MonthsLedgercsv")));
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("MonthsLedgercsv")));
  EXPECT_EQ(AuditRows(other_), QStringList{QStringLiteral("MonthsLedgercsv|CSV Import Source = ") + csv});
  EXPECT_EQ(AuditRows(open_), QStringList());
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("The table MonthsLedgercsv was made in the database %1, not in the open one.")
                                           .arg(tl::ShownReference(other_)));
  // The open database's trail is the program's, and stays on.
  EXPECT_TRUE(tl::bAuditTrail);

  // That database's own switch off: the table is kept there without a row.
  tltest::WriteFile(other_ + QStringLiteral(".Properties.txt"), "AuditTrail=0\r\n");
  messages_.calls.clear();
  ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, other_, csv, QStringLiteral("Comma"), true, false)) << tl::LastErrorText.toStdString();
  EXPECT_EQ(tl::ResultTableName, QStringLiteral("MonthsLedgercsv(1)"));
  EXPECT_TRUE(HasTable(other_, QStringLiteral("MonthsLedgercsv(1)")));
  EXPECT_EQ(AuditRows(other_), QStringList{QStringLiteral("MonthsLedgercsv|CSV Import Source = ") + csv});
  EXPECT_TRUE(tl::bAuditTrail);
}

// A failure of an import into another database names that database, never a password.
TEST_F(ImportAuditRows, AFailureIntoAnotherDatabaseNamesIt) {
  const QString csv = tltest::WriteFile(dir_ + QStringLiteral("/in/a.csv"), "a,b\n1,x\n");
  const QString notADatabase = tltest::WriteFile(dir_ + QStringLiteral("/notes.txt"), "not a database");
  EXPECT_FALSE(tl::ImportCSVTableEngine(conn_, notADatabase, csv, QStringLiteral("Comma"), true, false));
  EXPECT_TRUE(tl::LastErrorText.contains(notADatabase)) << tl::LastErrorText.toStdString();
  const QString server = QStringLiteral("DRIVER={MariaDB};SERVER=db;PWD=Sekrit9;DATABASE=audit");
  EXPECT_FALSE(tl::ImportCSVTableEngine(conn_, server, csv, QStringLiteral("Comma"), true, false));
  EXPECT_FALSE(tl::LastErrorText.contains(QStringLiteral("Sekrit9"))) << tl::LastErrorText.toStdString();
  EXPECT_TRUE(tl::LastErrorText.contains(tl::ShownReference(server))) << tl::LastErrorText.toStdString();
  EXPECT_EQ(AuditRows(open_), QStringList());
}

// A recorded import names the database it runs on as "" (the open one, however its path is
// spelled), another database's file as it is.
TEST_F(ImportAuditRows, ARecordedImportNamesTheOpenDatabaseAsTheOneItRunsOn) {
  ASSERT_TRUE(QDir().mkpath(dir_ + QStringLiteral("/in")));
  EXPECT_EQ(tl::RecordedImportDatabase(conn_, open_), QString());
  EXPECT_EQ(tl::RecordedImportDatabase(conn_, dir_ + QStringLiteral("/in/../This Month.db")), QString());
  EXPECT_EQ(tl::RecordedImportDatabase(conn_, QString()), QString());
  EXPECT_EQ(tl::RecordedImportDatabase(conn_, other_), other_);
  const QStringList lines = tl::ImportCSVTableMacroLines(tl::RecordedImportDatabase(conn_, open_), QStringLiteral("/in/a.csv"),
                                                         QStringLiteral("Comma"), true);
  EXPECT_EQ(lines.value(0), QStringLiteral("If Not tlm.ImportCSVTable(\"\", _"));
}

}  // namespace
