// Workbooks written in an English, a German and a French session: numbers, column widths and
// row heights go into the file's XML with a point, so that openpyxl reads every value as the
// number it is (a decimal comma there made it refuse the whole file).
#include "ExcelTestSupport.h"

#include "data/ado/SqliteProvider.h"

#include "support/SessionLocale.h"

#include <QProcess>

namespace {

using namespace tl;
using tltest::CellOf;
using tltest::ExcelTest;
using tltest::SheetOf;

class SessionWorkbooks : public ExcelTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    locale_ = std::make_unique<tltest::SessionLocale>(GetParam());
    ASSERT_TRUE(locale_->valid()) << GetParam() << " is not generated (scripts/install-deps.sh)";
    ExcelTest::SetUp();
    ASSERT_TRUE(ado::CreateSqliteDatabase(dir_ + "/w.db").ok());
    QProcess p;
    p.start(QStringLiteral(TL_SQLITE3_CLI),
            {dir_ + "/w.db", QStringLiteral("CREATE TABLE Ledger (Id LONG, Amount DOUBLE, Share DOUBLE);"
                                            "INSERT INTO Ledger VALUES (1, 1.5, 0.25), (2, 1234.75, 0.5), (3, -0.25, 0.125),"
                                            " (4, 1234567.125, 0.001);")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    conn_ = svOpenDB(dir_ + "/w.db");
    ASSERT_NE(conn_, nullptr) << LastErrorText.toStdString();
  }
  void TearDown() override {
    if (conn_) svCloseDB(conn_);
    ExcelTest::TearDown();
    locale_.reset();
  }
  std::unique_ptr<tltest::SessionLocale> locale_;
  std::shared_ptr<ado::Connection> conn_;
};

TEST_P(SessionWorkbooks, ConvertTableToWorksheetWritesNumbersOpenpyxlReads) {
  clsExcel& ex = Started();
  auto sheet = ex.TableToSheet(conn_, "Ledger", "Ledger", "Amounts");
  ASSERT_NE(sheet, nullptr) << LastErrorText.toStdString();
  // A fractional width and height, which the file holds as attributes.
  sheet->SetColumnWidth(2, 12.75);
  const QJsonObject s = SheetOf(SaveAndRead(), "Ledger");
  const double amounts[] = {1.5, 1234.75, -0.25, 1234567.125};
  const double shares[] = {0.25, 0.5, 0.125, 0.001};
  for (int r = 0; r < 4; ++r) {
    const QJsonObject amount = CellOf(s, "B" + QString::number(r + 2));
    EXPECT_EQ(amount["t"].toString(), "n") << GetParam() << " row " << r;
    EXPECT_EQ(amount["v"].toDouble(), amounts[r]) << GetParam() << " row " << r;
    EXPECT_EQ(CellOf(s, "C" + QString::number(r + 2))["v"].toDouble(), shares[r]) << GetParam() << " row " << r;
  }
  // The file holds the width with the padding workbooks add to it.
  EXPECT_NEAR(s["widths"].toObject()["B"].toDouble(), 12.75, 1.0) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionWorkbooks, ::testing::Values("en_US", "de_DE", "fr_FR"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
