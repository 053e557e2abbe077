// The Stratified Analysis dialog driven offscreen on small SQLite tables in a main window: the
// column lists, the profiles against figures sqlite3 computes, the band commands at their
// boundaries, the band check, the in-cell editor's keys, runs alone and by group, Save read back
// with openpyxl, the sample with its audit text, closing, and the recorded lines replayed.
#include "workspace/tabs/TabsTestSupport.h"
#include "workspace/pickers/PickersTestSupport.h"

#include "analysis/stratify/clsStratify.h"
#include "analysis/stratify/ui/BandGrid.h"
#include "analysis/stratify/ui/StratifyForms.h"
#include "analysis/stratify/ui/frmStratify.h"
#include "automation/ScriptHost.h"
#include "brivex/AnalysisWiring.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "excel/XLModel.h"
#include "excel/clsExcel.h"
#include "shared/Settings.h"
#include "shared/VbFormat.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/pickers/PickerForms.h"
#include "shared/MachineNumbers.h"
#include "shared/PersonText.h"
#include "support/SessionLocale.h"
#include "support/TestEnv.h"
#include "support/TypeInWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QInputDialog>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <functional>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tabstest {
namespace {

class RecordingTrail : public tl::clsAuditTrail {
 public:
  QStringList removed, derived;
  void RemoveTable(const QString& table) override { removed << table; }
  void RecordDerivedTable(const QString& newTable, const QString& parent1, const QString&, const QString& tmpl,
                          const tl::Variant&, const tl::Variant&, const tl::Variant&) override {
    derived << newTable + QLatin1Char('|') + parent1 + QLatin1Char('|') + tmpl;
  }
};

// 2020-01-01 is date number 43831, 2020-12-31 is 44196.
const char* const kTables =
    "CREATE TABLE Inv (Region VARCHAR(20) COLLATE NOCASE, Branch VARCHAR(20) COLLATE NOCASE, Amount DOUBLE,"
    " InvDate DATETIME, Note VARCHAR(10));"
    "INSERT INTO Inv VALUES ('North','A',10,43831,'b'),('North','A',-4,43840,'a'),('North','B',0,43850,'c'),"
    "('North','B',NULL,43861,'c'),('South','A',150,43900,'x'),('South','A',250,43950,'y'),"
    "('South','B',999,44000,'z'),('South','B',1000,44100,'q'),('East','A',320,44150,'r'),"
    "('East','A',45,44190,'s'),('East','B',75,44196,'t'),('East','B',500,43831,'u');"
    "CREATE TABLE Nums (V DOUBLE);"
    "INSERT INTO Nums VALUES (10),(-4),(0),(NULL);"
    "CREATE TABLE Words (W VARCHAR(10));"
    "INSERT INTO Words VALUES ('b'),('a'),('c');"
    "CREATE TABLE Empty (V DOUBLE);"
    "CREATE TABLE Big (Region VARCHAR(10), Amount DOUBLE);"
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1500)"
    " INSERT INTO Big SELECT 'R' || (x % 12), x FROM c;";

class StratifyUiTest : public TabsTest {
 protected:
  bool folderShot = false;
  void SetUp() override {
    TabsTest::SetUp();
    // The figures below are an English session's; the typed-number tests choose their own.
    session = std::make_unique<tltest::SessionLocale>("en_US");
    Exec(db, kTables);
    qputenv("TL_OPEN_WORKBOOKS", "0");
    tl::XLApplication::QuitRunning();
    tl::ExcelObject().reset();
    tl::InstallStratifyForms();
    tl::RegisterPickerForms();
    tl::WireAnalyses();
    previousRecorder = tl::SetScriptLineRecorder([this](const QString& line) { recorded << line; });
    wasRecording = tl::bMacroRecording;
    tl::bMacroRecording = true;
    previousTrail = tl::oAuditTrail;
    savedBox = tl::frmStratify::InputBox();
    tl::frmStratify::InputBox() = [this](QWidget*, const QString& prompt, const QString&, const QString& def) {
      asked << prompt + QLatin1Char('|') + def;
      return answers.empty() ? QString() : answers.takeFirst();
    };
  }
  void TearDown() override {
    tl::frmStratify::InputBox() = savedBox;
    tl::bMacroRecording = wasRecording;
    tl::SetScriptLineRecorder(previousRecorder);
    tl::XLApplication::QuitRunning();
    tl::ExcelObject().reset();
    trail.reset();
    TabsTest::TearDown();
    tl::oAuditTrail = previousTrail;
    session.reset();
  }
  tl::WorkspaceWindow* Open() {
    tl::WorkspaceWindow* w = NewWindow();
    tl::bAuditTrail = true;
    trail = std::make_shared<RecordingTrail>();
    tl::oAuditTrail = trail;
    recorded.clear();
    messages.calls.clear();
    tl::ResultTableName.clear();
    return w;
  }
  std::unique_ptr<tl::frmStratify> Dialog(tl::WorkspaceWindow* w, const char* table) {
    auto d = std::make_unique<tl::frmStratify>();
    EXPECT_TRUE(d->Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q(table)), tl::WidgetVariant(w)}));
    d->show();
    return d;
  }
  static void Choose(tl::frmStratify& d, const char* stratify, const char* total = nullptr) {
    d.lstTotals->setCurrentIndex(d.lstTotals->findText(Q(stratify)));
    if (total) d.lstTotals1->setCurrentIndex(d.lstTotals1->findText(Q(total)));
  }
  // "lo..hi" of the band rows, up to the first row without a lower limit.
  static QStringList Bands(const tl::frmStratify& d) {
    QStringList out;
    for (int r = 1; r < d.Grid->Rows() && !d.Grid->TextMatrix(r, 1).isEmpty(); ++r)
      out << d.Grid->TextMatrix(r, 1) + Q("..") + d.Grid->TextMatrix(r, 2);
    return out;
  }
  static void SetBands(tl::frmStratify& d, const QStringList& limits) {
    for (int i = 0; i + 1 < limits.size(); i += 2) {
      d.Grid->SetTextMatrix(i / 2 + 1, 1, limits[i]);
      d.Grid->SetTextMatrix(i / 2 + 1, 2, limits[i + 1]);
    }
  }
  QStringList Prompts() const {
    QStringList out;
    for (const auto& c : messages.calls) out << c.prompt;
    return out;
  }
  QStringList Rows(tl::WorkspaceWindow* w, const QString& sql) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs = tl::svOpenRs(w->oConn, sql, Q("ReadOnly"));
    for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) {
      QStringList v;
      for (int i = 0; i < rs->FieldCount(); ++i) v << rs->Value(i).ToString();
      out << v.join(QLatin1Char('|'));
    }
    return out;
  }
  bool Exists(tl::WorkspaceWindow* w, const QString& table) { return tl::svTableExists(w->oConn, table); }
  void Replay(const QStringList& lines) {
    const bool was = tl::bMacroRecording;
    tl::bMacroRecording = false;
    tl::RunScriptText(Q("replay"), lines.join(Q("\r\n")) + Q("\r\n"));
    tl::bMacroRecording = was;
  }
  static QString StatsCell(const tl::frmStratify& d, int row) {
    const QTableWidgetItem* it = d.sGrid->item(row, 1);
    return it ? it->text() : QString();
  }
  static QString StatsLabel(const tl::frmStratify& d, int row) {
    const QTableWidgetItem* it = d.sGrid->item(row, 0);
    return it ? it->text() : QString();
  }
  // The open in-cell editor, once the event loop has shown it.
  static QWidget* Editor(const tl::frmStratify& d) {
    QCoreApplication::processEvents();
    return d.Grid->findChild<QWidget*>(Q("Text1")) ? d.Grid->findChild<QWidget*>(Q("Text1"))
                                                    : d.Grid->findChild<QWidget*>(Q("dtp"));
  }
  static QLineEdit* TextEditor(const tl::frmStratify& d) {
    QCoreApplication::processEvents();
    for (QLineEdit* e : d.Grid->findChildren<QLineEdit*>(Q("Text1")))
      if (e->isVisible()) return e;
    return nullptr;
  }
  static QDateEdit* DateEditor(const tl::frmStratify& d) {
    QCoreApplication::processEvents();
    for (QDateEdit* e : d.Grid->findChildren<QDateEdit*>(Q("dtp")))
      if (e->isVisible()) return e;
    return nullptr;
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  QStringList recorded, asked, answers;
  tl::ScriptLineRecorder previousRecorder;
  bool wasRecording = false;
  std::shared_ptr<RecordingTrail> trail;
  std::shared_ptr<tl::clsAuditTrail> previousTrail;
  tl::frmStratify::InputBoxFn savedBox;
  std::unique_ptr<tltest::SessionLocale> session;
};

// ---- Opening and the column choice ----------------------------------------------------------------

TEST_F(StratifyUiTest, OpensWithColumnListsByTypeHeadingsAndSixtyFourBandRows) {
  auto* w = Open();
  tl::WriteSetting(Q("Settings"), Q("StratifyAutoIncrement"), 25);
  auto d = Dialog(w, "Inv");
  QStringList all, numbers;
  for (int i = 0; i < d->lstTotals->count(); ++i) all << d->lstTotals->itemText(i);
  for (int i = 0; i < d->lstTotals1->count(); ++i) numbers << d->lstTotals1->itemText(i);
  EXPECT_EQ(all, (QStringList{"-- None --", "Region", "Branch", "Amount", "InvDate", "Note"}));
  EXPECT_EQ(numbers, (QStringList{"-- None --", "Amount"}));
  EXPECT_EQ(d->cmbPSortCol->itemText(0), Q("None"));
  EXPECT_EQ(d->Grid->Rows(), 65);
  EXPECT_EQ(d->Grid->TextMatrix(0, 0), Q("Strata #"));
  EXPECT_EQ(d->Grid->TextMatrix(0, 5), Q("-- None --"));
  EXPECT_TRUE(d->Grid->CellFontBold(0, 3));
  EXPECT_EQ(d->Grid->ColWidth(7), 0);
  EXPECT_EQ(d->txtAutoIncr->text(), Q("25"));
  // An emptied increment box comes back empty.
  d->txtAutoIncr->clear();
  d->close();
  // The seed is the second of the day the dialog opened in, however long the opening took (past
  // midnight too).
  const int openedFrom = QTime(0, 0).secsTo(QTime::currentTime());
  d = Dialog(w, "Inv");
  const int openedBy = QTime(0, 0).secsTo(QTime::currentTime());
  EXPECT_EQ(d->txtAutoIncr->text(), QString());
  const int seed = d->txtSeed->text().toInt();
  if (openedFrom <= openedBy)
    EXPECT_TRUE(seed >= openedFrom && seed <= openedBy) << seed << " not in " << openedFrom << ".." << openedBy;
  else
    EXPECT_TRUE(seed >= openedFrom || seed <= openedBy) << seed << " not in " << openedFrom << "..midnight.." << openedBy;
  EXPECT_FALSE(d->cmdSave->isEnabled());
  EXPECT_FALSE(d->chkSample->isEnabled());
  EXPECT_TRUE(d->optAutoFill[1]->isChecked());

  // A number column to stratify proposes itself as the column to total; a date keeps it.
  Choose(*d, "Amount");
  EXPECT_EQ(d->lstTotals1->currentText(), Q("Amount"));
  EXPECT_EQ(d->Grid->TextMatrix(0, 5), Q("Amount"));
  EXPECT_EQ(d->StrataColumnType, Q("N"));
  Choose(*d, "InvDate");
  EXPECT_EQ(d->lstTotals1->currentText(), Q("Amount"));
  EXPECT_EQ(d->StrataColumnType, Q("D"));
  EXPECT_TRUE(d->txtAutoIncr->isEnabled());
  EXPECT_TRUE(d->cmdFixedBands->isEnabled());
  EXPECT_FALSE(d->cmdAutoFill->isEnabled());
  // A text column: no band creation, no increment.
  Choose(*d, "Region");
  EXPECT_FALSE(d->txtAutoIncr->isEnabled());
  EXPECT_FALSE(d->cmdFixedBands->isEnabled());
  EXPECT_FALSE(d->cmdAutoFill->isEnabled());
  d->optAutoFill[0]->click();
  EXPECT_FALSE(d->cmdAutoFill->isEnabled());
  Choose(*d, "Amount");
  EXPECT_TRUE(d->cmdAutoFill->isEnabled());
  EXPECT_FALSE(d->cmdFixedBands->isEnabled());
  EXPECT_EQ(d->FindTotalsItem(Q("Nothing")), 0);
}

TEST_F(StratifyUiTest, ATableThatCannotBeBoundOpensNoDialogAndWritesNoSettings) {
  auto* w = Open();
  tl::WriteSetting(Q("Settings"), Q("StratifyAutoIncrement"), 7);
  {
    tl::frmStratify d;
    EXPECT_FALSE(d.Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("NoSuchTable")), tl::WidgetVariant(w)}));
  }
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("StratifyAutoIncrement"), 0, true).ToDouble(), 7);
}

// ---- Profiles ----------------------------------------------------------------------------------------

TEST_F(StratifyUiTest, ProfilesOfNumberDateAndTextColumnsMatchSqlite) {
  auto* w = Open();
  {
    auto d = Dialog(w, "Nums");
    Choose(*d, "V");
    d->cmdStats->click();
    // Figures sqlite3 works out from the same rows (Nulls left out of the sums and the spread).
    const QStringList sums = Rows(w, Q("Select Sum(V), Sum(Abs(V)), Min(V), Max(V), Count(*), Abs(Sum(V>0)), "
                                       "Abs(Sum(V<0)), Abs(Sum(V=0)), Abs(Sum(V IS NULL)), Avg(V), "
                                       "(Sum(V*V) - Sum(V)*Sum(V)/Count(V)) / (Count(V) - 1), "
                                       "(Sum(V*V) - Sum(V)*Sum(V)/Count(V)) / Count(V) From Nums"));
    ASSERT_EQ(sums.size(), 1);
    const QStringList f = sums[0].split(QLatin1Char('|'));
    auto money = [&](int i) { return tl::Format(tl::Variant(f[i].toDouble()), Q("#,##0.00")); };
    auto root = [&](int i) { return tl::Format(tl::Variant(std::sqrt(f[i].toDouble())), Q("#,##0.00")); };
    const struct {
      int row;
      const char* label;
      QString value;
    } cases[] = {
        {0, "Column", Q("V")},
        {1, "Type", Q("Number")},
        {2, "Net Value", money(0)},
        {3, "Abs Value", money(1)},
        {4, "Min Value", Q("-4.00")},
        {5, "Max Value", Q("10.00")},
        {6, "Avg Value", money(9)},
        {7, "# Rows", f[4]},
        {8, "# 0 Items", f[7]},
        {9, "# +ve", f[5]},
        {10, "Total +ve", Q("10.00")},
        {11, "# -ve", f[6]},
        {12, "Total -ve", Q("-4.00")},
        {13, "Sample Var", money(10)},
        {14, "Sample StdDev", root(10)},
        {15, "Pop Var", money(11)},
        {16, "Pop StdDev", root(11)},
        {17, "# Errors", Q("0")},
        {18, "# Empty", f[8]},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label);
      EXPECT_EQ(StatsLabel(*d, c.row), Q(c.label));
      EXPECT_EQ(StatsCell(*d, c.row), c.value);
    }
    EXPECT_EQ(d->ProfileMinValue, -4);
    EXPECT_EQ(d->ProfileMaxValue, 10);
    EXPECT_EQ(d->ProfileRange, 14);
  }
  {
    auto d = Dialog(w, "Inv");
    Choose(*d, "InvDate");
    d->Grid->SetTextMatrix(1, 1, Q("2020-01-01"));
    d->cmdStats->click();
    // The profile reads the column; the band typed before it stays.
    EXPECT_EQ(d->Grid->TextMatrix(1, 1), Q("2020-01-01"));
    const QStringList range = Rows(w, Q("Select Min(InvDate), Max(InvDate), Max(InvDate) - Min(InvDate) From Inv"));
    ASSERT_EQ(range.size(), 1);
    EXPECT_EQ(StatsCell(*d, 1), Q("Date"));
    EXPECT_EQ(StatsCell(*d, 2), Q("2020-01-01"));
    EXPECT_EQ(StatsCell(*d, 3), Q("2020-12-31"));
    EXPECT_EQ(StatsCell(*d, 4), range[0].split(QLatin1Char('|'))[2]);
    EXPECT_EQ(d->ProfileDays, 365);
    EXPECT_EQ(d->ProfileMinDate, 43831);
    // The total column's profile shows, but the range of the column to stratify stays.
    Choose(*d, "InvDate", "Amount");
    d->cmdStats1->click();
    EXPECT_EQ(StatsCell(*d, 0), Q("Amount"));
    EXPECT_EQ(StatsCell(*d, 18), Q("1"));
    EXPECT_EQ(d->ProfileMinDate, 43831);
    EXPECT_GT(d->Grid->ColWidth(8), 0);
  }
  {
    auto d = Dialog(w, "Words");
    Choose(*d, "W");
    d->cmdStats->click();
    EXPECT_EQ(StatsCell(*d, 1), Q("Text"));
    EXPECT_EQ(StatsCell(*d, 2), Q("a"));
    EXPECT_EQ(StatsCell(*d, 3), Q("c"));
    EXPECT_EQ(StatsCell(*d, 4), Q("0"));
    EXPECT_EQ(StatsCell(*d, 6), QString());  // rows past the text layout stay empty
  }
  {
    auto d = Dialog(w, "Empty");
    Choose(*d, "V");
    d->cmdStats->click();
    EXPECT_TRUE(Prompts().join(Q("\n")).contains(Q("No Records Returned"))) << Prompts().join(Q("\n")).toStdString();
    EXPECT_EQ(StatsCell(*d, 1), QString());
    EXPECT_FALSE(d->HasStrataProfile());
  }
}

// ---- Band commands -------------------------------------------------------------------------------------

TEST_F(StratifyUiTest, BandFillsAtTheirBoundaries) {
  auto* w = Open();
  Exec(db,
       "CREATE TABLE R1 (V DOUBLE); INSERT INTO R1 VALUES (3),(1000);"
       "CREATE TABLE R2 (V DOUBLE); INSERT INTO R2 VALUES (-50),(50);"
       "CREATE TABLE R3 (V DOUBLE); INSERT INTO R3 VALUES (0),(1000);"
       "CREATE TABLE R4 (V DOUBLE); INSERT INTO R4 VALUES (5),(99);"
       "CREATE TABLE R5 (V DOUBLE); INSERT INTO R5 VALUES (0),(6400);"
       "CREATE TABLE R6 (D DATETIME); INSERT INTO R6 VALUES (43831),(44196);");
  const struct {
    const char* table;
    bool fixed;  // Create Bands (an interval) or Create N Bands
    const char* answer;
    int bands;
    const char* first;
    const char* last;
    bool warned;
  } cases[] = {
      {"R1", false, "10", 10, "0..101", "909..1010", false},
      {"R2", false, "4", 4, "-50..-24", "28..54", false},
      {"R1", false, "2.5", 2, "0..401", "401..802", false},
      {"R1", false, "64", 64, "0..16", "1008..1024", false},
      {"R3", true, "100", 11, "0..100", "1000..1100", false},
      {"R4", true, "10", 10, "0..10", "90..100", false},
      {"R5", true, "100", 64, "0..100", "6300..6400", true},
      {"R3", true, "1.5", 64, "0..1.5", "94.5..96", true},
      {"R6", false, "10", 10, "2020-01-01..2020-02-07", "2020-11-29..2021-01-05", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.answer);
    messages.calls.clear();
    auto d = Dialog(w, c.table);
    Choose(*d, c.table[1] == '6' ? "D" : "V");
    d->optAutoFill[c.fixed ? 1 : 0]->click();
    answers = {Q(c.answer)};
    (c.fixed ? d->cmdFixedBands : d->cmdAutoFill)->click();
    const QStringList bands = Bands(*d);
    ASSERT_EQ(bands.size(), c.bands) << bands.join(Q(" ")).toStdString();
    EXPECT_EQ(bands.first(), Q(c.first));
    EXPECT_EQ(bands.last(), Q(c.last));
    EXPECT_EQ(d->Grid->TextMatrix(1, 0), Q("1"));
    EXPECT_EQ(Prompts().join(Q("\n")).contains(Q("Only the first 64 will be used.")), c.warned) << Prompts().join(Q("\n")).toStdString();
    EXPECT_TRUE(d->bSaved);
  }
  // Refused answers change nothing, and a cancel neither.
  const struct {
    bool fixed;
    const char* answer;
    const char* message;
  } refusals[] = {
      {false, "1", "You must enter a number between 2 and 64"}, {false, "65", "You must enter a number between 2 and 64"},
      {false, "abc", "How Many Bands (Strata) Do You Want?: \"abc\" is not a number. Type a number as 1,234.5 or 1234.5."},
      {true, "1", "You must enter a value > 1"},
      {true, "", nullptr},
  };
  auto d = Dialog(w, "R1");
  Choose(*d, "V");
  SetBands(*d, {Q("1"), Q("2")});
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.answer);
    messages.calls.clear();
    d->optAutoFill[r.fixed ? 1 : 0]->click();
    answers = {Q(r.answer)};
    (r.fixed ? d->cmdFixedBands : d->cmdAutoFill)->click();
    EXPECT_EQ(Bands(*d), QStringList{Q("1..2")});
    if (r.message) {
      EXPECT_EQ(Prompts(), QStringList{Q(r.message)});
    }
    else EXPECT_TRUE(Prompts().isEmpty());
  }
  EXPECT_EQ(d->AutoFillBands, 10);
  // The remembered count and interval go back to the settings when the dialog closes.
  answers = {Q("5")};
  d->optAutoFill[0]->click();
  d->cmdAutoFill->click();
  answers = {Q("250")};
  d->optAutoFill[1]->click();
  d->cmdFixedBands->click();
  d->close();
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("StratifyAutoFillBands"), 0, true).ToDouble(), 5);
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("StratifyAutoFillBandWidth"), 0, true).ToDouble(), 250);
}

TEST_F(StratifyUiTest, InsertDeleteAndClearRowsNeverTouchTheHeadings) {
  auto* w = Open();
  auto d = Dialog(w, "Inv");
  Choose(*d, "Amount");
  answers = {Q("100")};
  d->cmdFixedBands->click();
  ASSERT_EQ(Bands(*d).size(), 11);
  // Insert at row 5: an empty row 5, everything renumbered.
  d->Grid->SetCurrentCell(5, 1);
  d->cmdInsert->click();
  EXPECT_EQ(d->Grid->Rows(), 66);
  EXPECT_EQ(d->Grid->TextMatrix(5, 1), QString());
  EXPECT_EQ(d->Grid->TextMatrix(6, 1), Q("396"));  // bands of 100 from the minimum, -4
  EXPECT_EQ(d->Grid->TextMatrix(65, 0), Q("65"));
  // Insert with the headings current puts the row below them.
  d->Grid->SetCurrentCell(0, 2);
  d->cmdInsert->click();
  EXPECT_EQ(d->Grid->TextMatrix(0, 0), Q("Strata #"));
  EXPECT_EQ(d->Grid->TextMatrix(1, 1), QString());
  EXPECT_EQ(d->Grid->TextMatrix(2, 1), Q("-4"));
  // Deleting needs whole rows.
  messages.calls.clear();
  d->Grid->SetCurrentCell(2, 1);
  d->Grid->setRangeSelected(QTableWidgetSelectionRange(2, 1, 4, 3), true);
  d->cmdDelete->click();
  EXPECT_EQ(Prompts(), QStringList{Q("Select row(s) to delete by clicking on the appropriate strata #'s at left")});
  // Rows 1 and 5 (the two inserted) and the bands between them, selected by their numbers from
  // the headings on: the headings stay, the rest moves up, empty rows fill the bottom.
  d->Grid->SelectRows(0, 1);
  d->cmdDelete->click();
  EXPECT_EQ(d->Grid->TextMatrix(0, 0), Q("Strata #"));
  EXPECT_EQ(d->Grid->TextMatrix(1, 1), Q("-4"));
  EXPECT_EQ(d->Grid->Rows(), 67);
  EXPECT_EQ(d->Grid->TextMatrix(66, 1), QString());
  EXPECT_EQ(d->Grid->TextMatrix(66, 0), Q("66"));
  d->Grid->SelectRows(5, 5);
  d->cmdDelete->click();
  EXPECT_EQ(Bands(*d).size(), 11);
  EXPECT_EQ(Bands(*d)[4], Q("396..496"));
  // Clearing a block that takes in the headings clears the bands only.
  d->Grid->SetCurrentCell(0, 1);
  d->Grid->setRangeSelected(QTableWidgetSelectionRange(0, 1, 2, 2), true);
  d->cmdClear->click();
  EXPECT_EQ(d->Grid->TextMatrix(0, 1), Q(">="));
  EXPECT_EQ(d->Grid->TextMatrix(1, 1), QString());
  EXPECT_EQ(d->Grid->TextMatrix(2, 2), QString());
  EXPECT_EQ(d->Grid->TextMatrix(3, 1), Q("196"));
  // Delete empties the selected cells as Clear Selected does.
  d->Grid->SetCurrentCell(3, 1);
  d->Grid->setFocus();
  QTest::keyClick(d->Grid, Qt::Key_Delete);
  EXPECT_EQ(d->Grid->TextMatrix(3, 1), QString());
  EXPECT_EQ(d->Grid->TextMatrix(3, 2), Q("296"));
  // Reset: 64 empty band rows again.
  d->cmdReset->click();
  EXPECT_EQ(d->Grid->Rows(), 65);
  EXPECT_TRUE(Bands(*d).isEmpty());
  EXPECT_EQ(d->Grid->TextMatrix(0, 5), Q("Amount"));
}

// ---- Band check ----------------------------------------------------------------------------------------

TEST_F(StratifyUiTest, TheBandCheckCompletesLimitsAndNamesTheBadBand) {
  auto* w = Open();
  const struct {
    const char* column;
    QStringList limits;  // lower, upper of rows 1, 2 ...
    const char* message;  // nullptr: passes
    int badRow;
    QStringList after;  // the bands read
  } cases[] = {
      {"Amount", {}, "You have not entered any bands", 0, {}},
      {"Amount", {"0", "100", "100", "100"}, "For strata #2, the lower limit must be less than the upper limit", 2, {}},
      {"Amount", {"0", "100", "150", "200"}, "For strata #2, the lower limit must be = to the upper limit of the previous strata", 2, {}},
      // Open limits: the first lower from the column's minimum, a later lower from the band
      // above, the last upper one above the maximum.
      {"Amount", {"", "100", "", "500", "500", ""}, nullptr, 0, {"-4..100", "100..500", "500..1001"}},
      {"InvDate", {"", "2020-06-01", "", "2020-09-01", "2020-09-01", ""}, nullptr, 0,
       {"2020-01-01..2020-06-01", "2020-06-01..2020-09-01", "2020-09-01..2021-01-01"}},
      {"InvDate", {"2020-01-01", "soon"}, "For strata #1, the limit cannot be read as a date: soon", 1, {}},
      // Texts compare by character codes: "a" sorts after "B".
      {"Region", {"a", "B"}, "For strata #1, the lower limit must be less than the upper limit", 1, {}},
      {"Region", {"A", "M", "M", ""}, nullptr, 0, {"A..M"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " " + c.limits.join(Q(",")).toStdString());
    messages.calls.clear();
    auto d = Dialog(w, "Inv");
    Choose(*d, c.column);
    SetBands(*d, c.limits);
    const bool ok = d->ValidateBands();
    EXPECT_EQ(ok, c.message == nullptr);
    QStringList noProfileNotes;
    for (const QString& p : Prompts())
      if (!p.startsWith(Q("Analyzing"))) noProfileNotes << p;
    if (c.message) {
      EXPECT_EQ(noProfileNotes, QStringList{Q(c.message)});
      if (c.badRow > 0) {
        EXPECT_EQ(d->Grid->Row(), c.badRow);
      }
      continue;
    }
    EXPECT_TRUE(noProfileNotes.isEmpty()) << noProfileNotes.join(Q("\n")).toStdString();
    EXPECT_EQ(d->BandCount, c.after.size());
    EXPECT_EQ(Bands(*d), c.after);
  }
  // Bands in rows 1 to 3, row 4 empty, a band in row 5: three bands, row 5 not read, and the
  // 65th complete row never is.
  auto d = Dialog(w, "Inv");
  Choose(*d, "Amount");
  SetBands(*d, {Q("0"), Q("1"), Q("1"), Q("2"), Q("2"), Q("3"), Q(""), Q(""), Q("3"), Q("4")});
  ASSERT_TRUE(d->ValidateBands());
  EXPECT_EQ(d->BandCount, 3);
  QStringList many;
  for (int i = 0; i < 65; ++i) many << QString::number(i) << QString::number(i + 1);
  SetBands(*d, many);
  ASSERT_TRUE(d->ValidateBands());
  EXPECT_EQ(d->BandCount, 64);
}

// ---- The in-cell editor ----------------------------------------------------------------------------------

TEST_F(StratifyUiTest, KeysOpenTheEditorWithTheirTextAndCaret) {
  auto* w = Open();
  auto d = Dialog(w, "Inv");
  d->activateWindow();
  // Before a column is chosen nothing opens.
  d->Grid->SetCurrentCell(1, 1);
  d->Grid->setFocus();
  QTest::keyClick(d->Grid, Qt::Key_5);
  EXPECT_EQ(TextEditor(*d), nullptr);
  Choose(*d, "Amount");
  const struct {
    Qt::Key key;
    const char* text;
    int caret;
  } cases[] = {
      // A character starts the cell's text anew, as in every grid; Backspace, F2 and Space open
      // the text to edit.
      {Qt::Key_5, "5", 1},
      {Qt::Key_Backspace, "100", 3},
      {Qt::Key_F2, "100", 3},
      {Qt::Key_Space, "100", 0},
      {Qt::Key_A, "a", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    d->Grid->SetTextMatrix(2, 1, Q("100"));
    d->Grid->SetCurrentCell(2, 1);
    d->Grid->setFocus();
    QTest::keyClick(d->Grid, c.key);
    QLineEdit* editor = TextEditor(*d);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), Q(c.text));
    EXPECT_EQ(editor->cursorPosition(), c.caret);
    // Escape drops what was typed.
    QTest::keyClick(editor, Qt::Key_Escape);
    Settle();
    EXPECT_EQ(TextEditor(*d), nullptr);
    EXPECT_EQ(d->Grid->TextMatrix(2, 1), Q("100"));
  }
  // A click opens it on the cell's text with the caret after the first character.
  d->Grid->SetCurrentCell(2, 1);
  QTest::mouseClick(d->Grid->viewport(), Qt::LeftButton, {}, d->Grid->CellRect(2, 1).center());
  QLineEdit* clicked = TextEditor(*d);
  ASSERT_NE(clicked, nullptr);
  EXPECT_EQ(clicked->text(), Q("100"));
  EXPECT_EQ(clicked->cursorPosition(), 1);
  QTest::keyClick(clicked, Qt::Key_Escape);
  Settle();
  // Keys in columns without an editor, and on the headings, open nothing.
  for (const auto& cell : {std::pair{2, 3}, std::pair{0, 1}}) {
    d->Grid->SetCurrentCell(cell.first, cell.second);
    d->Grid->setFocus();
    QTest::keyClick(d->Grid, Qt::Key_7);
    EXPECT_EQ(TextEditor(*d), nullptr);
  }
  EXPECT_EQ(d->Grid->TextMatrix(0, 1), Q(">="));
  // A command started by its access key, with the editor still open, counts what was typed.
  d->cmdReset->click();
  d->Grid->SetTextMatrix(1, 1, Q("0"));
  d->Grid->SetTextMatrix(1, 2, Q("100"));
  d->Grid->SetCurrentCell(1, 2);
  d->Grid->setFocus();
  QTest::keyClick(d->Grid, Qt::Key_Backspace);
  QLineEdit* open = TextEditor(*d);
  ASSERT_NE(open, nullptr);
  QTest::keyClick(open, Qt::Key_Backspace);
  QTest::keyClick(open, Qt::Key_Backspace);
  d->chk2XLS->setChecked(false);
  d->chk2TBL->setChecked(true);
  d->lstTotals1->setCurrentText(Q("Amount"));
  d->cmdProfile->click();
  EXPECT_EQ(d->Grid->TextMatrix(1, 2), Q("1"));
  ASSERT_EQ(d->oStratify->nBands, 1) << Prompts().join(Q("\n")).toStdString();
  EXPECT_EQ(d->oStratify->BandHighArray.at(1).ToDouble(), 1);
}

TEST_F(StratifyUiTest, EnterAdvancesAndFillsTheNextLimit) {
  auto* w = Open();
  auto d = Dialog(w, "Inv");
  d->activateWindow();
  Choose(*d, "Amount");
  d->txtAutoIncr->setText(Q("100"));
  // 250 typed as the first lower limit: Enter fills the upper limit with 350 and moves there.
  d->Grid->SetCurrentCell(1, 1);
  d->Grid->setFocus();
  QTest::keyClicks(d->Grid, Q("2"));
  QLineEdit* editor = TextEditor(*d);
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, Q("50"));
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  EXPECT_EQ(d->Grid->TextMatrix(1, 1), Q("250"));
  EXPECT_EQ(d->Grid->TextMatrix(1, 2), Q("350"));
  EXPECT_EQ(d->Grid->Col(), 2);
  // Enter on the upper limit: the next band starts where this one ends.
  QTest::keyClick(d->Grid, Qt::Key_Return);
  EXPECT_EQ(d->Grid->Row(), 2);
  EXPECT_EQ(d->Grid->Col(), 1);
  EXPECT_EQ(d->Grid->TextMatrix(2, 1), Q("350"));
  // Tab in the editor commits and advances like Enter; Down commits and keeps the column.
  QTest::keyClick(d->Grid, Qt::Key_Backspace);
  editor = TextEditor(*d);
  ASSERT_NE(editor, nullptr);
  editor->setText(Q("360"));
  QTest::keyClick(editor, Qt::Key_Tab);
  Settle();
  EXPECT_EQ(d->Grid->TextMatrix(2, 1), Q("360"));
  EXPECT_EQ(d->Grid->TextMatrix(2, 2), Q("460"));
  EXPECT_EQ(d->Grid->Col(), 2);
  QTest::keyClick(d->Grid, Qt::Key_9);
  editor = TextEditor(*d);
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Down);
  Settle();
  EXPECT_EQ(d->Grid->TextMatrix(2, 2), Q("9"));
  EXPECT_EQ(d->Grid->Row(), 3);
  // Up stops below the headings.
  d->Grid->SetCurrentCell(1, 1);
  d->Grid->setFocus();
  QTest::keyClick(d->Grid, Qt::Key_Space);
  editor = TextEditor(*d);
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Up);
  Settle();
  EXPECT_EQ(d->Grid->Row(), 1);
  // An empty increment fills nothing; on the last row the upper limit stays put.
  d->txtAutoIncr->clear();
  d->Grid->SetCurrentCell(64, 1);
  d->Grid->SetTextMatrix(64, 1, Q("5"));
  d->AdvanceCell();
  EXPECT_EQ(d->Grid->TextMatrix(64, 2), QString());
  EXPECT_EQ(d->Grid->Col(), 2);
  d->AdvanceCell();
  EXPECT_EQ(d->Grid->Row(), 64);
  // The increment box takes whole numbers only; Enter there starts an empty first limit.
  d->cmdReset->click();
  d->txtAutoIncr->setFocus();
  QTest::keyClicks(d->txtAutoIncr, Q("-2x.5"));
  EXPECT_EQ(d->txtAutoIncr->text(), Q("-25"));
  d->Grid->SetCurrentCell(1, 1);
  QTest::keyClick(d->txtAutoIncr, Qt::Key_Return);
  editor = TextEditor(*d);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), Q("0"));
  EXPECT_EQ(editor->cursorPosition(), 1);
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  EXPECT_EQ(d->Grid->TextMatrix(1, 2), Q("-25"));
}

TEST_F(StratifyUiTest, DateLimitsOpenTheDatePicker) {
  auto* w = Open();
  auto d = Dialog(w, "Inv");
  d->activateWindow();
  Choose(*d, "InvDate");
  d->cmdStats->click();  // the column's first date becomes the fallback
  d->txtAutoIncr->setText(Q("30"));
  const struct {
    const char* cell;
    QDate shown;
  } cases[] = {
      {"2020-03-15", QDate(2020, 3, 15)},
      {"", QDate(2020, 1, 1)},
      {"no date", QDate(2020, 1, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    d->Grid->SetTextMatrix(1, 1, Q(c.cell));
    d->Grid->SetCurrentCell(1, 1);
    d->Grid->setFocus();
    QTest::keyClick(d->Grid, Qt::Key_4);
    QDateEdit* picker = DateEditor(*d);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->date(), c.shown);
    EXPECT_TRUE(picker->calendarPopup());
    QTest::keyClick(picker, Qt::Key_Escape);
    Settle();
  }
  // Enter on the lower limit commits the date, fills the upper limit 30 days on and opens the
  // picker there.
  d->Grid->SetTextMatrix(1, 1, QString());
  d->Grid->SetCurrentCell(1, 1);
  d->Grid->setFocus();
  QTest::keyClick(d->Grid, Qt::Key_Space);
  QDateEdit* picker = DateEditor(*d);
  ASSERT_NE(picker, nullptr);
  picker->setDate(QDate(2020, 2, 1));
  QTest::keyClick(picker, Qt::Key_Return);
  Settle();
  EXPECT_EQ(d->Grid->TextMatrix(1, 1), Q("2020-02-01"));
  EXPECT_EQ(d->Grid->TextMatrix(1, 2), Q("2020-03-02"));
  picker = DateEditor(*d);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->date(), QDate(2020, 3, 2));
  QTest::keyClick(picker, Qt::Key_Escape);
  Settle();
  // A click on an empty upper limit fills it from the lower limit; Escape keeps that fill.
  d->Grid->SetTextMatrix(2, 1, Q("2020-05-01"));
  QTest::mouseClick(d->Grid->viewport(), Qt::LeftButton, {}, d->Grid->CellRect(2, 2).center());
  picker = DateEditor(*d);
  ASSERT_NE(picker, nullptr);
  QTest::keyClick(picker, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(d->Grid->TextMatrix(2, 2), Q("2020-05-31"));
  EXPECT_EQ(d->AddIncrement(Q("2020-01-31"), Q("1")).ToString(), Q("2020-02-01"));
  EXPECT_EQ(d->MakeDate(tl::Variant(Q("garbage"))), 43831);
}

// ---- Runs ---------------------------------------------------------------------------------------------

TEST_F(StratifyUiTest, ARunAloneFillsTheGridAndTheTableAndABandNumberShowsItsProfile) {
  auto* w = Open();
  auto d = Dialog(w, "Inv");
  Choose(*d, "Amount", "Amount");
  d->chk2XLS->setChecked(false);
  d->chk2TBL->setChecked(true);
  SetBands(*d, {Q("0"), Q("100"), Q("100"), Q("500")});
  d->cmdStats->click();
  d->cmdProfile->click();
  ASSERT_EQ(d->StrataTableName, Q("InvStrata")) << Prompts().join(Q("\n")).toStdString();
  EXPECT_TRUE(d->cmdSave->isEnabled());
  EXPECT_TRUE(d->chkSample->isEnabled());
  EXPECT_FALSE(d->bSaved);
  // Counts per band as sqlite3 counts them.
  const QStringList counts = Rows(w, Q("Select Abs(Sum(Amount >= 0 And Amount < 100)), Abs(Sum(Amount >= 100 And Amount < 500)), "
                                       "Abs(Sum(Amount < 0)), Abs(Sum(Amount >= 500 Or Amount Is Null)), Count(*) From Inv"));
  const QStringList f = counts.value(0).split(QLatin1Char('|'));
  const int countRows[] = {1, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d->Grid->TextMatrix(countRows[i], 3), f.value(i)) << i;
  EXPECT_EQ(d->Grid->TextMatrix(3, 0), Q("< exceptions"));
  EXPECT_EQ(d->Grid->TextMatrix(5, 0), Q("Totals"));
  // Every heading, count and amount shows whole, and the (hidden) header names each column by its
  // heading for a screen reader.
  QFont bold = d->Grid->font();
  bold.setBold(true);
  const QFontMetrics fmBold(bold);
  for (int c = 0; c < d->Grid->columnCount(); ++c) {
    if (d->Grid->isColumnHidden(c) || d->Grid->columnWidth(c) == 0) continue;
    for (int r = 0; r <= 5; ++r)
      EXPECT_GE(d->Grid->columnWidth(c), fmBold.horizontalAdvance(d->Grid->TextMatrix(r, c)) + 4) << r << "," << c;
    const QTableWidgetItem* heading = d->Grid->horizontalHeaderItem(c);
    EXPECT_EQ(heading ? heading->text() : QString(), d->Grid->TextMatrix(0, c)) << c;
  }
  EXPECT_EQ(d->Grid->CellBackColor(1, 3), d->HighlightColor);
  EXPECT_EQ(d->Grid->CellBackColor(1, 1), 0xFFFFFFu);
  EXPECT_EQ(d->Grid->CellBackColor(0, 4), d->FixedRowColor);
  EXPECT_EQ(Rows(w, Q("Select Count(*) From InvStrata")), QStringList{Q("5")});
  // Band 2's profile: the rows between 100 and 500.
  QTest::mouseClick(d->Grid->viewport(), Qt::LeftButton, {}, d->Grid->CellRect(2, 0).center());
  EXPECT_EQ(StatsCell(*d, 0), Q("Strata # 2"));
  EXPECT_EQ(StatsCell(*d, 4), Q("150.00"));
  EXPECT_EQ(StatsCell(*d, 5), Q("320.00"));
  // The band's range is no range of the column: the next fill still spans the whole column.
  EXPECT_EQ(d->ProfileMinValue, -4);
  // A second run replaces the first run's table.
  d->cmdProfile->click();
  EXPECT_EQ(d->StrataTableName, Q("InvStrata"));
  EXPECT_TRUE(trail->removed.contains(Q("InvStrata")));
  // Closing by the close box keeps the ticked table, files it and records it.
  d->close();
  EXPECT_TRUE(Exists(w, Q("InvStrata")));
  EXPECT_EQ(trail->derived, QStringList{Q("InvStrata|Inv|Strata Analysis Of %1")});
  EXPECT_EQ(tl::ResultTableName, Q("InvStrata"));
}

TEST_F(StratifyUiTest, AGroupedRunSortsByThePickersOrdersAndAllowsNoSample) {
  auto* w = Open();
  auto d = Dialog(w, "Inv");
  Choose(*d, "Amount", "Amount");
  d->chk2XLS->setChecked(false);
  d->chk2TBL->setChecked(true);
  SetBands(*d, {Q("0"), Q("500"), Q("500"), Q("2000")});
  // A cancelled picker unticks the box.
  pickerstest::WhenModal([](QWidget* modal) { modal->close(); });
  d->chkGroup->click();
  EXPECT_FALSE(d->chkGroup->isChecked());
  EXPECT_FALSE(d->lblGroupColumns->isEnabled());
  EXPECT_EQ(d->lblGroupColumns->text(), QString());
  // Region descending, then Branch.
  pickerstest::WhenModal([](QWidget* modal) {
    auto* picker = qobject_cast<tl::frmSelectGroupColumns*>(modal);
    ASSERT_NE(picker, nullptr);
    picker->cmbPSortCol->setCurrentText(Q("Region"));
    picker->optPrimarySort[1]->setChecked(true);
    picker->cmbSSortCol->setCurrentText(Q("Branch"));
    picker->cmdDone_Click();
  });
  d->chkGroup->click();
  ASSERT_TRUE(d->chkGroup->isChecked());
  EXPECT_EQ(d->lblGroupColumns->text(), Q("Group By [Region],[Branch]"));
  EXPECT_FALSE(d->chkSample->isEnabled());
  d->cmdProfile->click();
  ASSERT_FALSE(d->StrataTableName.isEmpty()) << Prompts().join(Q("\n")).toStdString();
  EXPECT_EQ(d->oStratify->nUniqueKeys, 6);
  // The first block is the last region in the descending order.
  EXPECT_EQ(d->Grid->TextMatrix(0, 0), Q("Region=South"));
  EXPECT_EQ(d->Grid->TextMatrix(0, 1), Q("Branch=A"));
  EXPECT_EQ(d->Grid->CellBackColor(0, 5), d->FixedRowColor);
  const QStringList firstRegion = Rows(w, Q("Select Region From [") + d->StrataTableName + Q("]"));
  ASSERT_FALSE(firstRegion.isEmpty());
  EXPECT_EQ(firstRegion.first(), Q("South"));
  EXPECT_EQ(firstRegion.last(), Q("East"));
  // Save records a line that groups by the picker's orders.
  recorded.clear();
  d->cmdSave->click();
  EXPECT_TRUE(recorded.join(Q("\n")).contains(Q("\"Region DESC\",\"Branch\""))) << recorded.join(Q("\n")).toStdString();
  // No sample from a grouped run, also once grouping is switched off again.
  EXPECT_FALSE(d->chkSample->isEnabled());
  d->chkGroup->click();
  EXPECT_FALSE(d->chkGroup->isChecked());
  EXPECT_FALSE(d->chkSample->isEnabled());
  EXPECT_FALSE(d->cmdSave->isEnabled());
  EXPECT_EQ(d->lblGroupColumns->text(), Q("Group By [Region],[Branch]"));
  EXPECT_FALSE(d->lblGroupColumns->isEnabled());
  messages.calls.clear();
  d->cmdSample_Click();
  EXPECT_EQ(Prompts(), QStringList{Q("You have not performed a stratification yet")});
  // A run without groups afterwards records no group columns.
  d->cmdProfile->click();
  recorded.clear();
  d->cmdSave->click();
  EXPECT_FALSE(recorded.join(Q("\n")).contains(Q("Region"))) << recorded.join(Q("\n")).toStdString();
}

TEST_F(StratifyUiTest, ARunThatStopsLeavesNoTableAndTheBandsBack) {
  auto* w = Open();
  const struct {
    const char* name;
    const char* table;
    int maxRows;       // the grid's capacity
    int cancelAtPoll;  // the status window's Cancel
    const char* message;
  } cases[] = {
      // Twelve groups of three bands need 12 * 8 rows, more than the 80 the grid may have.
      {"grid full", "Big", 80, 0, "Error: There are too many different groups to process."},
      {"cancelled", "Big", tl::BandGrid::kDefaultMaxRows, 1, "Operation Cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.calls.clear();
    auto d = Dialog(w, c.table);
    Choose(*d, "Amount", "Amount");
    d->chk2XLS->setChecked(false);
    d->chk2TBL->setChecked(true);
    SetBands(*d, {Q("0"), Q("100"), Q("100"), Q("500"), Q("500"), Q("900")});
    if (c.maxRows < tl::BandGrid::kDefaultMaxRows) {
      d->cmbPSortCol->setCurrentText(Q("Region"));
      d->chkGroup->setChecked(true);
    }
    d->Grid->MaxRows = c.maxRows;
    status.cancelAtPoll = c.cancelAtPoll;
    status.polls = 0;
    d->cmdProfile->click();
    status.cancelAtPoll = 0;
    if (c.message) {
      EXPECT_TRUE(Prompts().contains(Q(c.message))) << Prompts().join(Q("\n")).toStdString();
    }
    // A Cancel is told, once.
    if (c.cancelAtPoll > 0) EXPECT_EQ(Prompts(), QStringList{Q(c.message)});
    EXPECT_TRUE(d->StrataTableName.isEmpty());
    EXPECT_FALSE(d->cmdSave->isEnabled());
    EXPECT_FALSE(d->bResultsShown);
    EXPECT_TRUE(d->bSaved);
    EXPECT_EQ(Bands(*d), (QStringList{"0..100", "100..500", "500..900"}));
    EXPECT_EQ(d->Grid->TextMatrix(0, 3), Q("Count"));
    EXPECT_TRUE(Rows(w, Q("Select Name From sqlite_master Where Name Like 'BigStrata%'")).isEmpty());
    messages.calls.clear();
    d->cmdSave->setEnabled(true);
    d->cmdSave->click();
    EXPECT_EQ(Prompts(), QStringList{Q("You have not completed the stratification.")});
    // Closing asks nothing and records nothing.
    d->close();
    EXPECT_TRUE(trail->derived.isEmpty());
  }
}

// What withdraws the results of a run, each from the state a run leaves.
TEST_F(StratifyUiTest, ChoicesAfterARunWithdrawItsResults) {
  auto* w = Open();
  const struct {
    const char* name;
    std::function<void(tl::frmStratify&)> act;
    bool saveEnabled, sampleBoxEnabled, resultsShown;
  } cases[] = {
      {"another column to total", [](tl::frmStratify& d) { d.lstTotals1->setCurrentIndex(0), d.lstTotals1->setCurrentText(Q("Amount")); },
       false, false, false},
      {"another column to stratify", [](tl::frmStratify& d) { d.lstTotals->setCurrentText(Q("InvDate")); }, false, true, false},
      {"Reset", [](tl::frmStratify& d) { d.cmdReset->click(); }, false, true, false},
      {"-- None -- as column to total", [](tl::frmStratify& d) { d.lstTotals1->setCurrentIndex(0); }, true, true, true},
      {"the column's Stats", [](tl::frmStratify& d) { d.cmdStats->click(); }, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exec(db, "DROP TABLE IF EXISTS InvStrata;");
    auto d = Dialog(w, "Inv");
    Choose(*d, "Amount", "Amount");
    d->chk2XLS->setChecked(false);
    d->chk2TBL->setChecked(true);
    SetBands(*d, {Q("0"), Q("100"), Q("100"), Q("500")});
    d->cmdProfile->click();
    ASSERT_TRUE(d->bResultsShown);
    d->chkSample->setChecked(true);
    c.act(*d);
    EXPECT_EQ(d->cmdSave->isEnabled(), c.saveEnabled);
    EXPECT_EQ(d->chkSample->isEnabled(), c.sampleBoxEnabled);
    EXPECT_EQ(d->bResultsShown, c.resultsShown);
    if (!c.resultsShown) {
      EXPECT_FALSE(d->chkSample->isChecked());
      EXPECT_FALSE(d->cmdSample->isEnabled());
      EXPECT_EQ(d->Grid->ColWidth(7), 0);
    }
    d->bSaved = true;
    d->chk2TBL->setChecked(false);
    d->close();
  }
  // Ticking "Stratify by Group" with the sample column shown: the sample box ends unticked and
  // disabled, Save disabled.
  auto d = Dialog(w, "Inv");
  Choose(*d, "Amount", "Amount");
  d->chk2XLS->setChecked(false);
  d->chk2TBL->setChecked(true);
  SetBands(*d, {Q("0"), Q("100")});
  d->cmdProfile->click();
  ASSERT_TRUE(d->bResultsShown);
  d->chkSample->setChecked(true);
  pickerstest::WhenModal([](QWidget* modal) { modal->close(); });
  d->chkGroup->click();
  EXPECT_FALSE(d->chkSample->isChecked());
  EXPECT_FALSE(d->cmdSave->isEnabled());
  // Cancelled: the box is unticked again and the sample box comes back with the results.
  EXPECT_FALSE(d->chkGroup->isChecked());
  EXPECT_TRUE(d->chkSample->isEnabled());
  // A click on a band number of a date stratification empties the side grid.
  Choose(*d, "InvDate");
  SetBands(*d, {Q("2020-01-01"), Q("2021-01-01")});
  d->cmdProfile->click();
  ASSERT_TRUE(d->bResultsShown);
  d->cmdStats1->click();
  ASSERT_EQ(StatsCell(*d, 0), Q("Amount"));
  QTest::mouseClick(d->Grid->viewport(), Qt::LeftButton, {}, d->Grid->CellRect(1, 0).center());
  EXPECT_EQ(StatsCell(*d, 1), QString());
  // Escape asks as Close does.
  messages.answers.push_back(tl::vbNo);
  messages.calls.clear();
  QTest::keyClick(d.get(), Qt::Key_Escape);
  EXPECT_EQ(Prompts(), QStringList{Q("You have not saved the results. Are you sure that you are finished?")});
  EXPECT_TRUE(d->isVisible());
}

// ---- Save, sample, close ---------------------------------------------------------------------------------

TEST_F(StratifyUiTest, SaveWritesTheWorkbookWithItsChartAndRecordsALineThatReplays) {
  auto* w = Open();
  auto d = Dialog(w, "Inv");
  Choose(*d, "Amount", "Amount");
  d->chk2XLS->setChecked(true);
  d->chkChart->setChecked(true);
  d->chk2TBL->setChecked(true);
  SetBands(*d, {Q("0"), Q("100"), Q("100"), Q("500"), Q("500"), Q("1000")});
  d->cmdSave->setEnabled(true);
  messages.calls.clear();
  d->cmdSave->click();  // before any run
  EXPECT_EQ(Prompts(), QStringList{Q("You have not completed the stratification.")});
  d->cmdProfile->click();
  ASSERT_EQ(d->StrataTableName, Q("InvStrata"));
  recorded.clear();
  d->cmdSave->click();
  EXPECT_TRUE(d->bSaved);
  auto app = tl::XLApplication::Running();
  ASSERT_TRUE(app && app->ActiveWorkbook());
  const QString file = app->ActiveWorkbook()->FullName();
  QProcess p;
  // The system's interpreter, which has openpyxl.
  p.start(QFile::exists(Q("/usr/bin/python3")) ? Q("/usr/bin/python3") : Q("python3"),
          {tltest::SourcePath(QStringLiteral("tests/analysis/stratify/read_strata_sheet.py")), file});
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QJsonArray sheets = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
  QJsonObject sheet;
  for (const auto& one : sheets)
    if (one.toObject()[Q("name")].toString().startsWith(Q("InvStrata"))) sheet = one.toObject();
  ASSERT_FALSE(sheet.isEmpty()) << QJsonDocument(sheets).toJson().toStdString();
  const QJsonObject rows = sheet[Q("rows")].toObject();
  EXPECT_EQ(rows[Q("2")].toArray()[1].toString(), Q(">= 0"));
  EXPECT_EQ(rows[Q("4")].toArray()[3].toDouble(), 2);  // 500 to 1000: 500 and 999
  const QJsonArray charts = sheet[Q("charts")].toArray();
  ASSERT_EQ(charts.size(), 1);
  EXPECT_EQ(charts[0].toObject()[Q("title")].toString(), Q("Strata Analysis Of Amount"));
  // The line names the table, both columns and the bands; replayed it makes the same table.
  ASSERT_FALSE(recorded.isEmpty());
  EXPECT_TRUE(recorded.join(Q("\n")).contains(Q("tlm.Stratify(\"Inv\""))) << recorded.join(Q("\n")).toStdString();
  EXPECT_FALSE(recorded.join(Q("\n")).contains(Q("Region")));
  d->close();
  EXPECT_FALSE(Prompts().contains(Q("You have not saved the results. Are you sure that you are finished?")));
  const QStringList made = Rows(w, Q("Select * From InvStrata"));
  Replay(recorded);
  EXPECT_EQ(Rows(w, Q("Select * From [InvStrata(1)]")), made) << Prompts().join(Q("\n")).toStdString();
}

TEST_F(StratifyUiTest, SampleDrawsTheSizesTypedAndRecordsItsAudit) {
  auto* w = Open();
  auto d = Dialog(w, "Inv");
  Choose(*d, "Amount", "Amount");
  d->chk2XLS->setChecked(false);
  d->chk2TBL->setChecked(true);
  SetBands(*d, {Q("0"), Q("100"), Q("100"), Q("500")});
  messages.calls.clear();
  d->cmdSample_Click();
  EXPECT_EQ(Prompts(), QStringList{Q("You have not performed a stratification yet")});
  d->cmdProfile->click();
  ASSERT_FALSE(d->StrataTableName.isEmpty());
  d->chkSample->setChecked(true);
  EXPECT_GT(d->Grid->ColWidth(7), 0);
  EXPECT_TRUE(d->cmdSample->isEnabled());
  const struct {
    const char* seed;
    QStringList sizes;  // column 7 of rows 1 .. n + 2
    const char* message;
  } refusals[] = {
      {"abc", {"1"}, "Random # Seed: \"abc\" is not a number. Type a number as 1,234.5 or 1234.5."},
      {"-5", {"1"}, "Seed must be positive"},
      {"12", {}, "You have not specified any sample sizes"},
      {"12", {"1", "99"}, "For strata # 2, the sample size may not exceed the population count."},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.message);
    messages.calls.clear();
    d->txtSeed->setText(Q(r.seed));
    for (int row = 1; row <= 4; ++row) d->Grid->SetTextMatrix(row, 7, r.sizes.value(row - 1));
    d->cmdSample->click();
    EXPECT_EQ(Prompts(), QStringList{Q(r.message)});
  }
  // Two rows from band 1 and one from those below the first band.
  messages.calls.clear();
  recorded.clear();
  d->txtSeed->setText(Q("4242"));
  for (int row = 1; row <= 4; ++row) d->Grid->SetTextMatrix(row, 7, QString());
  d->Grid->SetTextMatrix(1, 7, Q("2"));
  d->Grid->SetTextMatrix(3, 7, Q("1"));
  d->cmdSample->click();
  EXPECT_EQ(Prompts(), QStringList{Q("Sampled rows saved to database table: InvSample")});
  const QStringList sample = Rows(w, Q("Select Amount From InvSample"));
  ASSERT_EQ(sample.size(), 3);
  int inBand = 0, below = 0;
  for (const QString& v : sample) (v.toDouble() < 0 ? below : inBand) += 1;
  EXPECT_EQ(inBand, 2);
  EXPECT_EQ(below, 1);
  ASSERT_EQ(trail->derived.size(), 1);
  EXPECT_EQ(trail->derived[0], Q("InvSample|Inv|Strata Sample From %1%cr2 rows from Stratum 0 - 100%cr rows from Stratum 100 - 500%cr"
                                 "1 row from Stratum -4 - -4%cr rows from Stratum 500 - 1000%cr"));
  // The recorded line draws the same rows.
  Replay(recorded);
  EXPECT_EQ(Rows(w, Q("Select * From [InvSample(1)]")), Rows(w, Q("Select * From InvSample")))
      << recorded.join(Q("\n")).toStdString() << Prompts().join(Q("\n")).toStdString();
  // A band set back to 0 is not drawn again with its earlier size.
  d->Grid->SetTextMatrix(1, 7, Q("0"));
  d->cmdSample->click();
  EXPECT_EQ(Rows(w, Q("Select Count(*) From [InvSample(2)]")), QStringList{Q("1")});
  // Unticked table output: the sample is dropped, nothing recorded.
  trail->derived.clear();
  messages.calls.clear();
  d->chk2TBL->setChecked(false);
  d->chk2XLS->setChecked(true);
  d->cmdSample->click();
  EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(Q("\n")).toStdString();
  EXPECT_FALSE(Exists(w, Q("InvSample(3)")));
  EXPECT_TRUE(trail->derived.isEmpty());
}

// Close, and Stratify again after a Save, pressed as a user presses them: a result saved with
// "Write Results To Table" is the user's (filed and recorded at the Save) and stays whatever
// follows; Close answered Yes drops only the unsaved result.
TEST_F(StratifyUiTest, CloseAndANewRunKeepASavedResultAndDropOnlyAnUnsavedOne) {
  auto* w = Open();
  const struct {
    const char* name;
    bool save;
    bool ticked;       // "Write Results To Table" at the Save (the worksheet instead when not)
    bool untick;       // unticked after the Save
    bool again;        // Stratify again after the Save
    int answer;        // to the question; 0: none asked
    bool firstKept, lastKept;
  } cases[] = {
      {"unsaved, No", false, true, false, false, tl::vbNo, true, true},
      {"unsaved, Yes", false, true, false, false, tl::vbYes, false, false},
      {"saved", true, true, false, false, 0, true, true},
      {"saved, unticked before Close", true, true, true, false, 0, true, true},
      {"saved to a worksheet only", true, false, false, false, 0, false, false},
      {"saved, run again, Yes", true, true, false, true, tl::vbYes, true, false},
      {"saved, run again, No", true, true, false, true, tl::vbNo, true, true},
  };
  auto press = [](tl::frmStratify& d, QPushButton* b) {
    QTest::mouseClick(d.windowHandle(), Qt::LeftButton, {}, b->mapTo(&d, b->rect().center()));
    Settle();
  };
  const QString question = Q("You have not saved the results. Are you sure that you are finished?");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.calls.clear();
    trail->derived.clear();
    auto d = Dialog(w, "Inv");
    Choose(*d, "Amount", "Amount");
    d->chk2XLS->setChecked(!c.ticked);
    d->chk2TBL->setChecked(c.ticked);
    SetBands(*d, {Q("0"), Q("100")});
    press(*d, d->cmdProfile);
    const QString first = d->StrataTableName;
    ASSERT_FALSE(first.isEmpty());
    if (c.save) press(*d, d->cmdSave);
    EXPECT_EQ(trail->derived.size(), c.save && c.ticked ? 1 : 0);
    if (c.untick) d->chk2TBL->setChecked(false);
    QString last = first;
    if (c.again) {
      press(*d, d->cmdProfile);
      last = d->StrataTableName;
      EXPECT_NE(last, first);
      EXPECT_TRUE(Exists(w, first));
    }
    if (c.answer) messages.answers.push_back(c.answer);
    messages.calls.clear();
    press(*d, d->cmdClose);
    EXPECT_EQ(Prompts().contains(question), c.answer != 0);
    if (c.answer == tl::vbNo) {
      EXPECT_TRUE(d->isVisible());
      EXPECT_TRUE(Exists(w, first));
      EXPECT_TRUE(Exists(w, last));
      d->bSaved = true;
      press(*d, d->cmdClose);
    }
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(Exists(w, first), c.firstKept);
    EXPECT_EQ(Exists(w, last), c.lastKept);
    // Each kept table is recorded once.
    EXPECT_EQ(trail->derived.size(), (c.firstKept ? 1 : 0) + (last != first && c.lastKept ? 1 : 0)) << trail->derived.join(Q("\n")).toStdString();
    for (const QString& t : {first, last})
      if (Exists(w, t)) (void)tl::svDropTable(w->oConn, t, false);
  }
}

// A sample written to a table: its message offers OK alone, the status window has gone when it
// shows, and Close has nothing to ask (both tables are kept).
TEST_F(StratifyUiTest, ASampleSavedToATableLeavesNothingOnScreenAndNothingToAsk) {
  auto* w = Open();
  auto d = Dialog(w, "Inv");
  Choose(*d, "Amount", "Amount");
  d->chk2XLS->setChecked(false);
  d->chk2TBL->setChecked(true);
  SetBands(*d, {Q("0"), Q("100"), Q("100"), Q("500")});
  d->cmdProfile->click();
  const QString strata = d->StrataTableName;
  ASSERT_FALSE(strata.isEmpty());
  d->chkSample->setChecked(true);
  d->txtSeed->setText(Q("4242"));
  d->Grid->SetTextMatrix(1, 7, Q("1"));
  messages.calls.clear();
  d->cmdSample->click();
  ASSERT_EQ(Prompts(), QStringList{Q("Sampled rows saved to database table: InvSample")});
  EXPECT_EQ(messages.calls[0].buttons, tl::vbOKOnly | tl::vbInformation);
  EXPECT_FALSE(tl::StatusVisible());
  ASSERT_EQ(trail->derived.size(), 1);
  EXPECT_TRUE(trail->derived[0].contains(Q("%cr1 row from Stratum 0 - 100%cr"))) << trail->derived[0].toStdString();

  messages.calls.clear();
  d->show();
  QTest::mouseClick(d->windowHandle(), Qt::LeftButton, {}, d->cmdClose->mapTo(d.get(), d->cmdClose->rect().center()));
  Settle();
  EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(Q("\n")).toStdString();
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(Exists(w, strata));
  EXPECT_TRUE(Exists(w, Q("InvSample")));
}

// What a new user does from the menu on the sample database: a number column and a date column
// stratified, saved and sampled. With TL_SCREENSHOT_DIR set (a look under a real display) each
// stage is saved as a picture.
TEST_F(StratifyUiTest, ANewUserStratifiesTheSampleDatabaseFromTheMenu) {
  db = dir + Q("/sample.db");
  QProcess make;
  make.setStandardInputFile(tltest::SourcePath(QStringLiteral("data/sample/make-sample.sql")));
  make.start(Q(TL_SQLITE3_CLI), {db});
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0);
  auto* w = Open();
  w->ShowTable(Q("Invoices"), QString(), false, QString());
  tl::EnsureMenuHandlersRegistered();
  ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuAnalysisStrata")));
  tl::frmStratify* d = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<tl::frmStratify*>(top); f && f->isVisible()) d = f;
  ASSERT_NE(d, nullptr);
  const QString folder = qEnvironmentVariable("TL_SCREENSHOT_DIR");
  auto shot = [&](const char* name) {
    Settle();
    if (!folder.isEmpty()) d->grab().save(folder + QLatin1Char('/') + Q(name) + Q(".png"));
  };
  shot("1-opened");
  d->chk2XLS->setChecked(true);
  d->chkChart->setChecked(true);
  d->chk2TBL->setChecked(true);
  // The number column: five equal bands over its range, made before any Stats.
  Choose(*d, "Amount");
  d->optAutoFill[0]->click();
  answers = {Q("5")};
  d->cmdAutoFill->click();
  ASSERT_EQ(Bands(*d).size(), 5);
  EXPECT_EQ(Bands(*d).first().section(Q(".."), 0, 0), Q("0"));
  shot("2-number-bands");
  d->cmdProfile->click();
  ASSERT_EQ(d->StrataTableName, Q("InvoicesStrata")) << Prompts().join(Q("\n")).toStdString();
  EXPECT_EQ(d->Grid->TextMatrix(8, 3), Q("5,000"));  // the totals row counts every invoice
  shot("3-number-results");
  d->cmdSave->click();
  d->chkSample->setChecked(true);
  d->Grid->SetTextMatrix(1, 7, Q("5"));
  d->Grid->SetTextMatrix(2, 7, Q("5"));
  messages.calls.clear();
  d->cmdSample->click();
  EXPECT_EQ(Prompts(), QStringList{Q("Sampled rows saved to database table: InvoicesSample")});
  EXPECT_EQ(Rows(w, Q("Select Count(*) From InvoicesSample")), QStringList{Q("10")});
  shot("4-number-sample");
  // The date column: bands of 90 days from its first date.
  Choose(*d, "Invoice Date", "Amount");
  d->optAutoFill[1]->click();
  answers = {Q("90")};
  d->cmdFixedBands->click();
  ASSERT_EQ(Bands(*d).size(), 13);
  EXPECT_EQ(Bands(*d).first(), Q("2020-01-01..2020-03-31"));
  shot("5-date-bands");
  // A date limit is picked from a calendar.
  d->activateWindow();
  d->Grid->SetCurrentCell(2, 2);
  d->Grid->setFocus();
  QTest::keyClick(d->Grid, Qt::Key_Space);
  QDateEdit* picker = DateEditor(*d);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->date(), QDate(2020, 6, 29));
  shot("5b-date-editor");
  QTest::keyClick(picker, Qt::Key_Escape);
  Settle();
  d->cmdProfile->click();
  // The first run's table was saved and stays: this run's takes the next name.
  ASSERT_EQ(d->StrataTableName, Q("InvoicesStrata(1)")) << Prompts().join(Q("\n")).toStdString();
  shot("6-date-results");
  d->cmdSave->click();
  d->chkSample->setChecked(true);
  d->Grid->SetTextMatrix(3, 7, Q("4"));
  d->cmdSample->click();
  EXPECT_EQ(Rows(w, Q("Select Count(*) From [InvoicesSample(1)]")), QStringList{Q("4")});
  shot("7-date-sample");
  d->cmdClose->click();
  Settle();
  EXPECT_EQ(Rows(w, Q("Select Count(*) From InvoicesStrata")), QStringList{Q("8")});  // 5 bands, 2 exceptions, totals
  EXPECT_EQ(Rows(w, Q("Select Count(*) From [InvoicesStrata(1)]")), QStringList{Q("16")});  // 13 bands
}

TEST_F(StratifyUiTest, TheMenuCommandOpensOneModelessDialog) {
  auto* w = Open();
  w->ShowTable(Q("Inv"), QString(), false, QString());
  w->DoForm(Q("frmStratify"), std::nullopt, false);
  auto* d = w->findChild<tl::frmStratify*>();
  if (!d)
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<tl::frmStratify*>(top)) d = f;
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->isModal());
  EXPECT_EQ(d->windowTitle(), Q("Stratified Analysis"));
  EXPECT_EQ(d->oTable->TableName, Q("Inv"));
  // A second request brings the open one forward.
  w->DoForm(Q("frmStratify"), std::nullopt, false);
  int open = 0;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (qobject_cast<tl::frmStratify*>(top) && top->isVisible()) ++open;
  EXPECT_EQ(open, 1);
  d->close();
}


namespace typedlimits {

// 0 to 2000 in steps of 0.25: 1000, 1000.25 fall below a limit of 1000.5, above one of 1000.
const char* const kAmounts =
    "CREATE TABLE Amts (V DOUBLE);"
    "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 8000) INSERT INTO Amts SELECT x * 0.25 FROM c;";

// Types text into the band grid's cell through the dialog's window, as a person does: the cell
// chosen and emptied (Delete), the text typed (the first key opens the cell's editor), Enter.
void TypeLimit(tl::frmStratify& d, int row, int col, const QString& text) {
  d.Grid->SetCurrentCell(row, col);
  d.Grid->setFocus();
  QWindow* window = d.windowHandle();
  QTest::keyClick(window, Qt::Key_Delete);
  tltest::TypeKeys(window, text);
  QTest::keyClick(window, Qt::Key_Return);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Answers the input boxes the next command asks, one answer each (nothing: Cancel), typed through
// each box's window; notes the text each box showed when it opened.
class InputBoxAnswers {
 public:
  explicit InputBoxAnswers(std::vector<std::optional<QString>> answers) : answers_(std::move(answers)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
    timer_.start(0);
  }
  QStringList shown;
  QStringList titles;
  std::vector<int> widths;
  bool Done() const { return next_ == answers_.size(); }

 private:
  void Step() {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (busy_ || !box || !box->isVisible() || box == last_ || Done()) return;
    busy_ = true;
    last_ = box;
    if (QTest::qWaitForWindowActive(box)) {
      shown << box->textValue();
      titles << box->windowTitle();
      widths.push_back(box->width());
      const QString folder = qEnvironmentVariable("TL_SCREENSHOT_DIR");
      if (!folder.isEmpty() && box->screen()) {  // the whole screen: the window manager's title bar too
        static int shot = 0;
        QTest::qWait(500);  // the frame drawn
        box->screen()->grabWindow(0).save(folder + QStringLiteral("/stratify-input-%1.png").arg(++shot));
      }
      const std::optional<QString> answer = answers_[next_++];
      if (answer) {
        tltest::TypeInto(box->findChild<QLineEdit*>(), *answer);
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
      } else {
        QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
      }
    }
    if (Done()) timer_.stop();
    busy_ = false;
  }
  std::vector<std::optional<QString>> answers_;
  size_t next_ = 0;
  QPointer<QInputDialog> last_;
  bool busy_ = false;
  QTimer timer_;
};

}  // namespace typedlimits

// The band commands' input boxes are wide enough for the window manager to draw their title whole
// beside its buttons: "Auto-Fill Bands", not "Auto-... Bands".
TEST_F(StratifyUiTest, BandInputBoxesShowTheirWholeTitle) {
  auto* w = Open();
  Exec(db, typedlimits::kAmounts);
  tl::frmStratify::InputBox() = savedBox;  // the real input box
  auto d = Dialog(w, "Amts");
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
  Choose(*d, "V", "V");
  for (QPushButton* button : {d->cmdAutoFill, d->cmdFixedBands}) {
    (button == d->cmdAutoFill ? d->optAutoFill[0] : d->optAutoFill[1])->click();
    typedlimits::InputBoxAnswers answers({std::nullopt});
    tltest::Press(button);
    ASSERT_TRUE(answers.Done()) << button->text().toStdString();
    ASSERT_EQ(answers.titles, QStringList{Q("Auto-Fill Bands")}) << button->text().toStdString();
    // The title in a bold face, and room for a title bar's icon and close, minimize and maximize
    // buttons with the spacing around them (openbox drew "Auto-... Bands" at 200 pixels).
    QFont bold = d->font();
    bold.setBold(true);
    EXPECT_GE(answers.widths[0], QFontMetrics(bold).horizontalAdvance(answers.titles[0]) + 150)
        << button->text().toStdString();
  }
}

// Band limits typed through the grid in each session run as the numbers meant: bands split at
// "1000,50" count exactly as sqlite3 counts them at 1000.5; the band check compares the numbers;
// a limit that does not read is refused by its cell's name. After the run the grid's limits,
// counts and shares are in the session's form.
TEST_F(StratifyUiTest, LimitsTypedInTheSessionsFormRunAsTheNumbersMeant) {
  auto* w = Open();
  Exec(db, typedlimits::kAmounts);
  struct Case {
    const char* locale;
    const char* limits[4];  // band 1's lower and upper limit, band 2's
    double split, end;      // the numbers meant
    const char* shown;      // band 1's upper limit as the grid shows it after the run
    const char* refused;    // the message, or null
  };
  const Case cases[] = {
      {"de_DE", {"0", "1000,50", "1000,50", "2.000"}, 1000.5, 2000, "1000,5", nullptr},
      {"de_DE", {"0", "1000,50", "1000,5", "2000"}, 1000.5, 2000, "1000,5", nullptr},
      {"fr_FR", {"0", "1000,50", "1000,50", "2 000"}, 1000.5, 2000, "1000,5", nullptr},
      {"fr_FR", {"0", "1\u202f000,5", "1\u00a0000,50", "2000"}, 1000.5, 2000, "1000,5", nullptr},
      {"en_US", {"0", "1,000.50", "1000.5", "2000"}, 1000.5, 2000, "1000.5", nullptr},
      {"de_DE", {"0", "1000,50", "1000", "2000"}, 0, 0, nullptr,
       "For strata #2, the lower limit must be = to the upper limit of the previous strata"},
      {"fr_FR", {"0", "1000,50", "1000,50", "1000"}, 0, 0, nullptr,
       "For strata #2, the lower limit must be less than the upper limit"},
      {"en_US", {"0", "1000,50", "1000,50", "2000"}, 0, 0, nullptr,
       "Strata # 1 <: \"1000,50\" is not a number. Type a number as 1,234.5 or 1234.5."},
  };
  for (const Case& c : cases) {
    tltest::SessionLocale locale(c.locale);
    const std::string at = std::string(c.locale) + " " + c.limits[0] + " " + c.limits[1] + " " + c.limits[2] + " " + c.limits[3];
    messages.calls.clear();
    auto d = Dialog(w, "Amts");
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    Choose(*d, "V", "V");
    d->chk2XLS->setChecked(false);
    d->chk2TBL->setChecked(true);
    d->txtAutoIncr->clear();
    for (int i = 0; i < 4; ++i) typedlimits::TypeLimit(*d, i / 2 + 1, i % 2 + 1, QString::fromUtf8(c.limits[i]));
    EXPECT_EQ(d->Grid->TextMatrix(1, 2), QString::fromUtf8(c.limits[1])) << at;
    tltest::Press(d->cmdProfile);
    if (c.refused) {
      EXPECT_EQ(Prompts(), QStringList{Q(c.refused)}) << at;
      EXPECT_TRUE(d->StrataTableName.isEmpty()) << at;
      EXPECT_TRUE(d->isVisible()) << at;
      continue;
    }
    ASSERT_FALSE(d->StrataTableName.isEmpty()) << at << " " << Prompts().join(Q("\n")).toStdString();
    const QStringList reference =
        Rows(w, Q("Select Abs(Sum(V >= 0 And V < %1)), Abs(Sum(V >= %1 And V < %2)), Count(*) From Amts")
                    .arg(tl::MachineNumber(c.split), tl::MachineNumber(c.end)))
            .value(0)
            .split(QLatin1Char('|'));
    const double total = reference.value(2).toDouble();
    for (int band = 1; band <= 2; ++band) {
      const double count = reference.value(band - 1).toDouble();
      EXPECT_EQ(tl::ReadPersonNumber(d->Grid->TextMatrix(band, 3)), count) << at << " band " << band;
      QString share = d->Grid->TextMatrix(band, 4);
      EXPECT_TRUE(share.endsWith(QLatin1Char('%'))) << at;
      share.chop(1);
      EXPECT_NEAR(tl::ReadPersonNumber(share).value_or(-1), 100 * count / total, 0.005) << at << " band " << band;
    }
    EXPECT_EQ(d->Grid->TextMatrix(1, 2), QString::fromUtf8(c.shown)) << at;
    EXPECT_EQ(d->Grid->TextMatrix(2, 1), QString::fromUtf8(c.shown)) << at;
    // The table keeps the machine form.
    EXPECT_EQ(Rows(w, Q("Select StratumLT From [") + d->StrataTableName + Q("] Where Stratum = 1")),
              QStringList{Q("<") + tl::MachineNumber(c.split)})
        << at;
    if (QString::fromLatin1(c.locale) == Q("fr_FR") && !folderShot) {
      folderShot = true;
      const QString folder = qEnvironmentVariable("TL_SCREENSHOT_DIR");
      tltest::Press(d->cmdStats);
      if (!folder.isEmpty()) d->grab().save(folder + Q("/stratify-fr.png"));
    }
    d->close();
  }
}

// A character typed on a band cell starts the limit anew, as in every grid and sheet: "0", Enter,
// then "1.000,50" and Enter over the upper limit the increment filled in (100) gives the limit
// 1000.5, which the next band's lower limit follows, and the run splits there. A double-click, F2
// and a click keep the cell's text to edit. Every key and click goes through the dialog's window.
TEST_F(StratifyUiTest, ATypedLimitReplacesTheCellsText) {
  auto* w = Open();
  Exec(db, typedlimits::kAmounts);
  for (const char* session : {"de_DE", "nl_NL"}) {
    tltest::SessionLocale locale(session);
    ASSERT_TRUE(locale.valid()) << session;
    messages.calls.clear();
    auto d = Dialog(w, "Amts");
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get())) << session;
    Choose(*d, "V", "V");
    d->chk2XLS->setChecked(false);
    d->chk2TBL->setChecked(true);
    d->txtAutoIncr->setText(Q("100"));
    QWindow* window = d->windowHandle();
    const auto at = [&d](int row, int col) { return d->Grid->viewport()->mapTo(d.get(), d->Grid->CellRect(row, col).center()); };
    QTest::mouseClick(window, Qt::LeftButton, {}, at(1, 1));
    QLineEdit* editor = TextEditor(*d);
    ASSERT_NE(editor, nullptr) << session;
    QTest::keyClick(window, Qt::Key_Escape);
    Settle();
    ASSERT_EQ(d->Grid->Row(), 1);
    ASSERT_EQ(d->Grid->Col(), 1);
    tltest::TypeKeys(window, Q("0"));
    QTest::keyClick(window, Qt::Key_Return);
    Settle();
    EXPECT_EQ(d->Grid->TextMatrix(1, 1), Q("0")) << session;
    EXPECT_EQ(d->Grid->TextMatrix(1, 2), Q("100")) << session;
    ASSERT_EQ(d->Grid->Col(), 2) << session;
    tltest::TypeKeys(window, Q("1.000,50"));
    QTest::keyClick(window, Qt::Key_Return);
    Settle();
    EXPECT_EQ(d->Grid->TextMatrix(1, 2), Q("1.000,50")) << session;
    EXPECT_EQ(d->Grid->TextMatrix(2, 1), Q("1.000,50")) << session;
    EXPECT_EQ(d->Grid->Row(), 2) << session;
    EXPECT_EQ(d->Grid->Col(), 1) << session;
    // The next band: Enter takes its lower limit as it is, "2.000" replaces the filled-in upper one.
    QTest::keyClick(window, Qt::Key_Return);
    Settle();
    ASSERT_EQ(d->Grid->Col(), 2) << session;
    EXPECT_FALSE(d->Grid->TextMatrix(2, 2).isEmpty()) << session;
    tltest::TypeKeys(window, Q("2.000"));
    QTest::keyClick(window, Qt::Key_Return);
    Settle();
    EXPECT_EQ(d->Grid->TextMatrix(2, 2), Q("2.000")) << session;

    // A double-click, F2 and a click open the cell's text; Escape leaves it as it was.
    QTest::mouseDClick(window, Qt::LeftButton, {}, at(1, 2));
    editor = TextEditor(*d);
    ASSERT_NE(editor, nullptr) << session;
    EXPECT_EQ(editor->text(), Q("1.000,50")) << session;
    QTest::keyClick(window, Qt::Key_Escape);
    Settle();
    d->Grid->SetCurrentCell(1, 2);
    d->Grid->setFocus();
    QTest::keyClick(window, Qt::Key_F2);
    editor = TextEditor(*d);
    ASSERT_NE(editor, nullptr) << session;
    EXPECT_EQ(editor->text(), Q("1.000,50")) << session;
    EXPECT_EQ(editor->cursorPosition(), 8) << session;
    QTest::keyClick(window, Qt::Key_Escape);
    Settle();
    QTest::mouseClick(window, Qt::LeftButton, {}, at(1, 2));
    editor = TextEditor(*d);
    ASSERT_NE(editor, nullptr) << session;
    EXPECT_EQ(editor->text(), Q("1.000,50")) << session;
    QTest::keyClick(window, Qt::Key_Escape);
    Settle();
    EXPECT_EQ(d->Grid->TextMatrix(1, 2), Q("1.000,50")) << session;

    // The run splits the bands at 1000.5 (Enter carried 2.000 into a third band's lower limit, which
    // the band check completes).
    EXPECT_EQ(d->Grid->TextMatrix(3, 1), Q("2.000")) << session;
    tltest::Press(d->cmdProfile);
    ASSERT_EQ(d->oStratify->nBands, 3) << session << " " << Prompts().join(Q("\n")).toStdString();
    EXPECT_EQ(d->oStratify->BandLowArray.at(1).ToDouble(), 0) << session;
    EXPECT_EQ(d->oStratify->BandHighArray.at(1).ToDouble(), 1000.5) << session;
    EXPECT_EQ(d->oStratify->BandLowArray.at(2).ToDouble(), 1000.5) << session;
    EXPECT_EQ(d->oStratify->BandHighArray.at(2).ToDouble(), 2000) << session;
    EXPECT_FALSE(d->StrataTableName.isEmpty()) << session << " " << Prompts().join(Q("\n")).toStdString();
    d->close();
  }
}

// The column statistics beside the grid and the band commands' input boxes in each session: the
// figures in the session's form, the boxes showing their number in it and reading what is typed
// in it; a text that does not read is refused by the box's prompt and asked for again as typed.
TEST_F(StratifyUiTest, StatisticsAndBandInputBoxesInTheSessionsForm) {
  auto* w = Open();
  Exec(db, typedlimits::kAmounts);
  tl::frmStratify::InputBox() = savedBox;  // the real input box, typed into through its window
  struct Stats {
    const char* locale;
    const char* net;
    const char* rows;
    const char* width;  // the interval box's first text
  };
  const Stats stats[] = {{"en_US", "8,001,000.00", "8,001", "1,000"},
                         {"de_DE", "8.001.000,00", "8.001", "1.000"},
                         {"fr_FR", "8\u202f001\u202f000,00", "8\u202f001", "1\u202f000"}};
  for (const Stats& c : stats) {
    tltest::SessionLocale locale(c.locale);
    auto d = Dialog(w, "Amts");
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    Choose(*d, "V", "V");
    tltest::Press(d->cmdStats);
    EXPECT_EQ(StatsLabel(*d, 2), Q("Net Value"));
    EXPECT_EQ(StatsCell(*d, 2), QString::fromUtf8(c.net)) << c.locale;
    EXPECT_EQ(StatsLabel(*d, 7), Q("# Rows"));
    EXPECT_EQ(StatsCell(*d, 7), QString::fromUtf8(c.rows)) << c.locale;
    // The interval box shows the remembered interval in the session's form, and takes it back.
    d->optAutoFill[1]->click();
    typedlimits::InputBoxAnswers answers({std::nullopt});
    tltest::Press(d->cmdFixedBands);
    EXPECT_EQ(answers.shown, QStringList{QString::fromUtf8(c.width)}) << c.locale;
    d->close();
  }
  struct Case {
    const char* locale;
    bool width;          // the interval box, or the count box
    const char* typed;
    const char* refused;  // the prompt of the box refused, or null
    int bands;
    const char* first;    // the first band
  };
  const Case cases[] = {
      {"de_DE", true, "500,5", nullptr, 4, "0..500,5"},
      {"fr_FR", true, "500,5", nullptr, 4, "0..500,5"},
      {"fr_FR", true, "1 000,5", nullptr, 2, "0..1000,5"},
      {"de_DE", true, "1.000,5", nullptr, 2, "0..1000,5"},
      {"en_US", true, "1,000.5", nullptr, 2, "0..1000.5"},
      {"de_DE", false, "4", nullptr, 4, "0..501"},
      {"de_DE", true, "1,000.5", "Enter Desired Band Interval", 0, nullptr},
      {"fr_FR", false, "quatre", "How Many Bands (Strata) Do You Want?", 0, nullptr},
  };
  for (const Case& c : cases) {
    tltest::SessionLocale locale(c.locale);
    const std::string at = std::string(c.locale) + " " + c.typed;
    messages.calls.clear();
    auto d = Dialog(w, "Amts");
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    Choose(*d, "V", "V");
    d->optAutoFill[c.width ? 1 : 0]->click();
    // A refused text is asked for again, shown as typed; Cancel then leaves the bands as they were.
    typedlimits::InputBoxAnswers answers(c.refused ? std::vector<std::optional<QString>>{QString::fromUtf8(c.typed), std::nullopt}
                                                   : std::vector<std::optional<QString>>{QString::fromUtf8(c.typed)});
    tltest::Press(c.width ? d->cmdFixedBands : d->cmdAutoFill);
    EXPECT_TRUE(answers.Done()) << at;
    if (c.refused) {
      EXPECT_EQ(Prompts(), QStringList{tl::PersonNumberRefusal(Q(c.refused), QString::fromUtf8(c.typed))}) << at;
      EXPECT_EQ(answers.shown.value(1), QString::fromUtf8(c.typed)) << at;
      EXPECT_TRUE(Bands(*d).isEmpty()) << at;
      continue;
    }
    EXPECT_TRUE(Prompts().isEmpty()) << at << " " << Prompts().join(Q("\n")).toStdString();
    const QStringList bands = Bands(*d);
    EXPECT_EQ(bands.size(), c.bands) << at << " " << bands.join(Q(" ")).toStdString();
    EXPECT_EQ(bands.value(0), QString::fromUtf8(c.first)) << at;
  }
}

}  // namespace
}  // namespace tabstest
