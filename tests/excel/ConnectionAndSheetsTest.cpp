// Starting and releasing the workbook application, row limits, sheet naming and saving.
#include "ExcelTestSupport.h"

#include <QFileInfo>

namespace {

using namespace tl;
using tltest::ExcelTest;

// Exactly one recorded message after both attempts shows that a refused Start only answers false,
// while StartExcelVisible also reports the failure to the user. SetUp lifts the refusal again for
// the next test.
TEST_F(ExcelTest, StartRefusedAnswersFalseAndTheVisibleStartSaysSo) {
  XLApplication::SetStartRefused(true);
  clsExcel ex;
  EXPECT_FALSE(ex.Start(false, false));
  StartExcelVisible();
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, "Unable to start Excel");
  EXPECT_EQ(messages_.calls[0].buttons, vbCritical);
}

// Before any start the version text is empty, because SetUp clears it, and the lower limit
// applies. 11.0 keeps 65536 rows (2^16); 12.0 gives 1048576 (2^20).
TEST_F(ExcelTest, RowLimitFollowsTheVersion) {
  EXPECT_EQ(ExcelMaxRows(), 65536);  // before any start
  Started("11.0");
  EXPECT_EQ(ExcelMaxRows(), 65536);
  // The 11.0 application has to end here, so that the next start gets one with the version Started
  // sets as default.
  ex_->Disconnect();
  XLApplication::QuitRunning();
  Started("12.0");
  EXPECT_EQ(ExcelMaxRows(), 1048576);
  EXPECT_EQ(ex_->Version, "12.0");
}

// Started has already called Start(false, false), which gave the empty application its one
// workbook. Start(true, false) finds that workbook and adds none; the second argument true adds
// one regardless, hence 2.
TEST_F(ExcelTest, StartAddsAWorkbookOnlyWhenNoneIsOpenAndReattachesAfterAQuit) {
  clsExcel& ex = Started();
  EXPECT_EQ(ex.xlApp->Workbooks().size(), 1u);
  EXPECT_TRUE(ex.Start(true, false));
  EXPECT_EQ(ex.xlApp->Workbooks().size(), 1u);
  EXPECT_FALSE(ex.xlApp->visible) << "a live connection keeps its visibility";
  EXPECT_TRUE(ex.Start(false, true));
  EXPECT_EQ(ex.xlApp->Workbooks().size(), 2u);
  XLApplication::QuitRunning();  // the user closed it between two commands
  EXPECT_TRUE(ex.Start(false, false));
  EXPECT_TRUE(ex.xlApp->alive);
  EXPECT_EQ(ex.xlApp->Workbooks().size(), 1u);
  // Disconnect resets b64K and drops the application, but the version text outlives the
  // connection.
  ex.b64K = true;
  ex.Disconnect();
  EXPECT_FALSE(ex.b64K);
  EXPECT_EQ(ex.xlApp, nullptr);
  EXPECT_EQ(ex.Version, "16.0");
}

TEST_F(ExcelTest, ShowingSavesChangedWorkbooksAndHandsThemToTheOpener) {
  clsExcel& ex = Started();
  QStringList opened;
  SetWorkbookOpener([&](const QString& p) { opened << p; });
  // SetUp sets this switch to "0", so it must be removed before the opener can be reached. CI is
  // cleared as well, to keep a build server's environment out of the result, and is put back at
  // the end.
  qunsetenv("TL_OPEN_WORKBOOKS");
  const QByteArray ci = qgetenv("CI");
  qunsetenv("CI");
  QStringList told;
  const WorkbookShownNotice previousNotice =
      SetWorkbookShownNotice([&](const QString& p, bool o) { told << p + (o ? " opened" : " not opened"); });
  ex.AddSheet("Data");
  ex.Disconnect(true);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(opened[0]));
  EXPECT_EQ(told, QStringList{opened[0] + " opened"});  // the program says where it went
  // Nothing changed since: showing again opens nothing.
  EXPECT_TRUE(ex.Start(false, false));
  ex.Disconnect(true);
  EXPECT_EQ(opened.size(), 1);
  // The switch turns opening off; the file is still saved.
  qputenv("TL_OPEN_WORKBOOKS", "0");
  EXPECT_TRUE(ex.Start(false, false));
  ex.AddSheet("More");
  ex.Disconnect(true);
  EXPECT_EQ(opened.size(), 1);
  // Three showings but two notices: the one with nothing changed gave none.
  ASSERT_EQ(told.size(), 2);
  EXPECT_TRUE(told[1].endsWith(" not opened"));
  // Both callbacks hold references to this test's local lists, so they must be replaced before it
  // returns.
  SetWorkbookShownNotice(previousNotice);
  SetWorkbookOpener({});
  if (!ci.isEmpty()) qputenv("CI", ci);
}

// Names are held to 30 characters with the number included: 27 + "(1)" is 30, and "(10)" takes one
// more character, leaving 26.
TEST_F(ExcelTest, NewSheetNamesAreCutTrimmedAndNumbered) {
  clsExcel& ex = Started();
  EXPECT_EQ(ex.CreateNewSheet("Customers"), "Customers");
  EXPECT_EQ(ex.CreateNewSheet("Customers"), "Customers(1)");
  EXPECT_EQ(ex.CreateNewSheet("Customers"), "Customers(2)");
  const QString thirty = QString(30, QLatin1Char('x'));
  EXPECT_EQ(ex.CreateNewSheet(thirty), thirty);
  EXPECT_EQ(ex.CreateNewSheet(thirty), QString(27, QLatin1Char('x')) + "(1)");
  for (int i = 2; i <= 9; ++i) ex.CreateNewSheet(thirty);
  EXPECT_EQ(ex.CreateNewSheet(thirty), QString(26, QLatin1Char('x')) + "(10)");
  EXPECT_EQ(ex.CreateNewSheet(QString(40, QLatin1Char('y'))), QString(30, QLatin1Char('y')));
  // The cut comes before the trim: the first 30 characters are two blanks, "Padded " and 21
  // letters, and trimming then leaves 28. Trimming first would have kept 23 letters.
  EXPECT_EQ(ex.CreateNewSheet("  Padded " + QString(25, QLatin1Char('p'))), "Padded " + QString(21, QLatin1Char('p')));
  EXPECT_TRUE(messages_.calls.empty());
}

// Numbering can't rest on IsSheet alone, which misses a name differing only in case.
TEST_F(ExcelTest, ANameTakenInOtherLetterCaseIsNumberedInsteadOfFailing) {
  clsExcel& ex = Started();
  ASSERT_EQ(ex.CreateNewSheet("customers"), "customers");
  EXPECT_FALSE(ex.IsSheet("Customers")) << "the lookup itself compares exactly";
  EXPECT_EQ(ex.CreateNewSheet("Customers"), "Customers(1)");
  EXPECT_TRUE(messages_.calls.empty());
}

// The two calls report differently: CreateNewSheet shows a message and answers an empty name,
// AddSheet answers null and sets the last error. Either way the sheet count must be as before.
TEST_F(ExcelTest, ASheetThatCannotBeNamedLeavesNoStraySheet) {
  clsExcel& ex = Started();
  const int before = ex.xlApp->ActiveWorkbook()->Count();
  EXPECT_EQ(ex.CreateNewSheet("Bad:Name"), "");
  EXPECT_EQ(ex.xlApp->ActiveWorkbook()->Count(), before);
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, "Unable to create new sheet. Sheetname may be invalid or workbook may be protected.");
  EXPECT_EQ(ex.AddSheet("What?"), nullptr);
  EXPECT_EQ(LastErrorNumber, 108650);
  EXPECT_EQ(LastErrorText, "Can't create sheet: What?");
  EXPECT_EQ(ex.xlApp->ActiveWorkbook()->Count(), before);
}

TEST_F(ExcelTest, IsSheetWithAWorkbookPrefix) {
  clsExcel& ex = Started();
  ex.AddSheet("Data");
  const QString book = ex.xlApp->ActiveWorkbook()->Name();
  EXPECT_TRUE(ex.IsSheet(book + "!Data"));
  EXPECT_FALSE(ex.IsSheet("Other.xlsx!Data"));
  // An empty workbook prefix doesn't stand for the active workbook.
  EXPECT_FALSE(ex.IsSheet("!Data"));
  QString wb;
  EXPECT_TRUE(ex.IsSheet("Data", &wb));
  EXPECT_EQ(wb, book);
}

// B lands behind A because a sheet just added becomes the active one.
TEST_F(ExcelTest, IndexSheetGoesFirstAndOthersAfterTheActiveSheet) {
  clsExcel& ex = Started();
  ex.AddSheet("A");
  ex.AddSheet("B");
  QString book;
  ex.CreateNewSheet("Index", &book, true, true);
  auto b = ex.xlApp->ActiveWorkbook();
  QStringList names;
  for (const auto& s : b->Sheets()) names << s->Name();
  EXPECT_EQ(names, QStringList({"Index", "Sheet1", "A", "B"}));
  ex.KillDefaultSheets();
  names.clear();
  for (const auto& s : b->Sheets()) names << s->Name();
  EXPECT_EQ(names, QStringList({"Index", "A", "B"}));
  EXPECT_EQ(ex.WorksheetName(), "Index");
}

// The second save finds Report.xlsx taken and writes Report(1).xlsx instead of replacing it.
TEST_F(ExcelTest, SaveWorkbookPicksAFreeName) {
  clsExcel& ex = Started();
  ex.AddSheet("Data");
  const QString path = dir_ + "/Out/Report.xlsx";
  ASSERT_TRUE(ex.SaveWorkbook(path));
  ASSERT_TRUE(ex.SaveWorkbook(path));
  EXPECT_TRUE(QFileInfo::exists(dir_ + "/Out/Report(1).xlsx"));
  EXPECT_EQ(ex.WorkbookPath(), dir_ + "/Out");
  // The new workbook's empty "Sheet1" stays out of the file beside a sheet of the program's.
  const QJsonObject book = tltest::ReadBack(dir_ + "/Out/Report(1).xlsx");
  EXPECT_EQ(tltest::SheetNames(book), QStringList({"Data"}));
}

// The flag must be stored before the change: AddSheet clears saved, and restoring brings back the
// stored true.
TEST_F(ExcelTest, DirtyFlagIsKeptAndRestored) {
  clsExcel& ex = Started();
  auto b = ex.xlApp->ActiveWorkbook();
  b->saved = true;
  ex.SaveWorkbookDirtyFlag();
  ex.AddSheet("X");
  EXPECT_FALSE(b->saved);
  ex.RestoreWorkbookDirtyFlag();
  EXPECT_TRUE(b->saved);
}

// Only row 1 keeps its date type; the date in row 3 comes back as the plain number 40002.25. The
// extent is the furthest row and column used, so blank cells such as A2 count within A1:C3.
TEST_F(ExcelTest, ValuesReadBackWithDatesAsSerialNumbersBelowTheHeader) {
  clsExcel& ex = Started();
  ex.AttachSheet(ex.AddSheet("V"));
  ex.Sheet->SetValue(1, 1, "Name");
  ex.Sheet->SetValue(1, 2, Variant::Date(40000));
  ex.Sheet->SetValue(1, 3, "C");
  ex.Sheet->SetValue(2, 2, Variant::Date(40001));
  ex.Sheet->SetValue(3, 2, Variant::Date(40002.25));
  const Variant v = ex.Values();
  EXPECT_EQ(v.UBound(1), 3);
  EXPECT_EQ(v.UBound(2), 3);
  EXPECT_TRUE(Element2D(v, 1, 2).IsDate());
  EXPECT_EQ(Element2D(v, 3, 2), Variant(40002.25));
  EXPECT_EQ(ex.nRows(), 3);
  EXPECT_EQ(ex.nCols(), 3);
  EXPECT_EQ(ex.Range().Address(), "A1:C3");
}

}  // namespace
