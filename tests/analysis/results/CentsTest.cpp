// Cents stay cents: SQLite adds the values of a DECIMAL(18,2) column as doubles, so 1,001 amounts
// that make 1,388,634,807.80 add up to 1388634807.7999046. The group summary, the column
// statistics and the comparison write their totals, averages and differences in the column's
// scale, and the exports (CSV, .xlsx read by openpyxl) carry the cents as they are, in an English,
// a German and a French session.
#include "analysis/combine/CombineCommands.h"
#include "analysis/digital/ColumnStatistics.h"
#include "analysis/reshape/ReshapeCommands.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "importexport/ExportTables.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include "analysis/AnalysisTestSupport.h"
#include "support/SessionLocale.h"
#include "support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>

namespace tltest {
namespace {

using tl::Variant;

std::vector<Variant> Names(std::initializer_list<const char*> names) {
  std::vector<Variant> list{Variant(QString())};
  for (const char* n : names) list.emplace_back(n);
  return list;
}

class Cents : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    locale_ = std::make_unique<SessionLocale>(GetParam());
    ASSERT_TRUE(locale_->valid()) << GetParam() << " is not generated (scripts/install-deps.sh)";
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    tl::SetExportNamePrompt({});
    tl::AnalysisOutputHooks hooks;
    hooks.keepTable = [](const QString&) {};
    previousHooks_ = tl::SetAnalysisOutputHooks(hooks);
    tl::oAuditTrail = std::make_shared<RecordingDerivations>();
    dir_ = FreshDir(QStringLiteral("cents"));
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(dir_ + QStringLiteral("/work.db")).ok());
    conn_ = tl::svOpenDB(dir_ + QStringLiteral("/work.db"));
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
    // North: 1,388,634,707.80 and a thousand times 0.10; South: 144,318,216.14 and 0.10. Ledger2
    // lacks North's last ten cents.
    for (const char* sql :
         {"CREATE TABLE [Ledger] ([Region] TEXT(10), [Amount] DECIMAL(18,2))",
          "INSERT INTO [Ledger] VALUES ('North', 1388634707.80)",
          "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
          "INSERT INTO \"Ledger\" SELECT 'North', 0.10 FROM c",
          "INSERT INTO [Ledger] VALUES ('South', 144318216.14)", "INSERT INTO [Ledger] VALUES ('South', 0.10)",
          "SELECT * INTO [Ledger2] FROM [Ledger] WHERE [Region] = 'South'",
          "INSERT INTO [Ledger2] VALUES ('North', 1388634807.70)"})
      ASSERT_TRUE(tl::svExecSQL(conn_, QString::fromLatin1(sql), false)) << sql << ": " << tl::LastErrorText.toStdString();
  }
  void TearDown() override {
    if (conn_) tl::svCloseDB(conn_);
    tl::oAuditTrail.reset();
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
    locale_.reset();
  }

  // Column `column` of the row of `table` whose first column is `key`, as the database holds it.
  double Stored(const QString& table, const QString& keyColumn, const QString& key, const QString& column) {
    auto rs = tl::svOpenRs(conn_, QStringLiteral("SELECT [%1] FROM [%2] WHERE [%3] = '%4'").arg(column, table, keyColumn, key),
                           QStringLiteral("ForwardReadOnly"));
    EXPECT_TRUE(rs && !rs->IsEOF()) << table.toStdString() << "." << column.toStdString();
    const double v = rs && !rs->IsEOF() ? rs->Value(0).ToDouble() : -1;
    tl::svCloseRS(rs);
    return v;
  }

  std::unique_ptr<SessionLocale> locale_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  tl::AnalysisOutputHooks previousHooks_;
  std::shared_ptr<tl::ado::Connection> conn_;
  QString dir_;
};

TEST_P(Cents, TotalsAveragesAndDifferencesKeepTheColumnsScaleInTablesAndExports) {
  // The tail the rounding takes away (SQLite's own SQL, untranslated).
  EXPECT_NE(tl::svExecSQLValue(conn_, QStringLiteral("WITH n AS (SELECT 1) SELECT sum(Amount) - 1388634807.8 FROM Ledger "
                                                     "WHERE Region = 'North'"))
                .ToDouble(),
            0.0);

  tl::GroupSummaryRequest summary;
  summary.table = QStringLiteral("Ledger");
  summary.keys = Names({"Region"});
  summary.totals = Names({"Amount"});
  summary.stats = true;
  summary.bXLS = false;
  ASSERT_TRUE(tl::GroupSummary(summary, conn_)) << tl::LastErrorText.toStdString();
  ASSERT_TRUE(tl::ColumnStatistics(QStringLiteral("Ledger"), Names({"Amount"}), QString(), false, true, conn_));
  ASSERT_TRUE(tl::CompareCommand(conn_, QStringLiteral("Ledger"), Names({"Region"}), Names({"Amount"}),
                                 QStringLiteral("Ledger2"), Names({"Region"}), Names({"Amount"}), false, true));
  EXPECT_TRUE(messages_.calls.empty());

  // Each figure as the table holds it and as the exports write it (CSV text, openpyxl's repr).
  const struct {
    const char* table;
    const char* keyColumn;
    const char* key;
    const char* column;
    double stored;
    const char* text;
  } figures[] = {
      {"LedgerSummary", "Region", "North", "TotalAmount", 1388634807.80, "1388634807.8"},
      {"LedgerSummary", "Region", "North", "AverageAmount", 1387247.56, "1387247.56"},
      {"LedgerSummary", "Region", "South", "TotalAmount", 144318216.24, "144318216.24"},
      {"LedgerStats", "FieldName", "Amount", "TotalNetValue", 1532953024.04, "1532953024.04"},
      {"LedgerStats", "FieldName", "Amount", "TotalDebitValue", 1532953024.04, "1532953024.04"},
      {"LedgerStats", "FieldName", "Amount", "AverageNetValue", 1528367.92, "1528367.92"},
      {"LedgerComparedToLedger2", "Region1", "North", "svTotDifference", -0.10, "-0.1"},
  };
  QStringList args, expected;
  for (const auto& f : figures) {
    const QString table = QString::fromLatin1(f.table);
    EXPECT_EQ(Stored(table, QString::fromLatin1(f.keyColumn), QString::fromLatin1(f.key), QString::fromLatin1(f.column)),
              f.stored)
        << f.table << "." << f.column;
    const QString file = dir_ + QLatin1Char('/') + table;
    if (!QFile::exists(file + QStringLiteral(".csv"))) {
      ASSERT_TRUE(tl::ExportTableToISAM(conn_, table, table + QStringLiteral(".csv"), dir_, QStringLiteral("Text")))
          << tl::LastErrorText.toStdString();
      ASSERT_TRUE(tl::ExportTableToISAM(conn_, table, table, file + QStringLiteral(".xlsx"), QStringLiteral("Excel 2007")))
          << tl::LastErrorText.toStdString();
    }
    args << file << QString::fromLatin1(f.key) << QString::fromLatin1(f.column);
    expected << QString::fromLatin1(f.text) + QLatin1Char(' ') + QString::fromLatin1(f.text);
  }
  // Each figure's column by its heading in the row of its key: the CSV's text, openpyxl's repr.
  const QString read = QStringLiteral(
      "import csv,sys,openpyxl\n"
      "a=sys.argv[1:]\n"
      "for i in range(0,len(a),3):\n"
      "  f,key,col=a[i:i+3]\n"
      "  rows=list(csv.reader(open(f+'.csv')))\n"
      "  cells=list(openpyxl.load_workbook(f+'.xlsx').worksheets[0].iter_rows(values_only=True))\n"
      "  text=[r for r in rows if r[0]==key][0][rows[0].index(col)]\n"
      "  print(text, repr([r for r in cells if r[0]==key][0][list(cells[0]).index(col)]))\n");
  EXPECT_EQ(RunPython(read, args).toStdString(), expected.join(QLatin1Char('\n')).toStdString()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Sessions, Cents, ::testing::Values("en_US", "de_DE", "fr_FR"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tltest
