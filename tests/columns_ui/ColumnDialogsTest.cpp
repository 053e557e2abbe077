// The column dialogs driven offscreen on the sample database, as the program wires them, with
// the table open in its tab: their checks, the changes seen in the tab's grid, the recorded lines
// and those lines run again as macros.
#include "columns/ui/ColumnTabs.h"
#include "columns/ui/frmAdjustColumns.h"
#include "columns/ui/frmGridColumns.h"
#include "columns/ui/frmRegExpTest.h"
#include "columns/ui/frmRenameRemoveColumns.h"
#include "automation/ScriptHost.h"
#include "brivex/AnalysisWiring.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "shared/Paths.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/database/WorkspaceServices.h"
#include "support/SessionLocale.h"
#include "support/TypeInWindow.h"
#include "support/WhenModal.h"
#include "workspace/tabs/TabsTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

// Readable failures: texts as texts.
#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace tabstest {
namespace {

class ColumnDialogsTest : public TabsTest {
 protected:
  void SetUp() override {
    TabsTest::SetUp();
    tl::WireAnalyses();
    previousRecorder_ = tl::SetScriptLineRecorder([this](const QString& line) { recorded << line; });
    wasRecording_ = tl::bMacroRecording;
    tl::bMacroRecording = true;
    tl::CurrentColumnName.clear();
  }
  void TearDown() override {
    tl::bMacroRecording = wasRecording_;
    tl::SetScriptLineRecorder(previousRecorder_);
    TabsTest::TearDown();
  }
  // A root window on the sample database with table open in its tab.
  tl::WorkspaceWindow* SampleWindow(const char* table = "Customers") {
    tl::WorkspaceWindow* w = tltest::LoadMainWindow();
    QFile::remove(tl::JoinPath(tl::UserDataFolder(), tl::SampleDBName));
    QDir().mkpath(tl::UserDataFolder());
    w->mnuFileOpenSample_Click();
    EXPECT_TRUE(w->dbFullName.endsWith(tl::SampleDBName)) << w->dbFullName.toStdString();
    w->ShowTable(Q(table), QString(), false, QString());
    recorded.clear();
    messages.calls.clear();
    return w;
  }
  tl::FlexGrid* Grid(tl::WorkspaceWindow* w, const char* table = "Customers") {
    tl::clsBrowseTable* tab = tl::TableTab(w, Q(table));
    return tab ? tab->Grid.data() : nullptr;
  }
  static QStringList Headings(tl::FlexGrid* g) {
    QStringList out;
    for (int c = 0; g && c < g->Cols(); ++c) out << g->TextMatrix(0, c);
    return out;
  }
  QStringList Prompts() const {
    QStringList p;
    for (const auto& c : messages.calls) p << c.prompt;
    return p;
  }
  static std::vector<tl::Variant> Args(tl::WorkspaceWindow* w, const char* table) {
    return {tl::ObjectVariant(w->oConn), tl::Variant(Q(table)), tl::WidgetVariant(w)};
  }
  QString Value(tl::WorkspaceWindow* w, const QString& sql) { return tl::svExecSQLValue(w->oConn, sql).ToString(); }

  QStringList recorded;
  tl::ScriptLineRecorder previousRecorder_;
  bool wasRecording_ = false;
};

TEST_F(ColumnDialogsTest, AdjustChecksInScreenOrderThenAdjustsRecordsAndReplays) {
  tltest::SessionLocale english("en_US");  // the messages below are an English session's
  tl::WorkspaceWindow* w = SampleWindow();
  tl::WriteSetting(Q("Settings"), Q("AdjustOption"), 99);  // out of range: no option on
  tl::CurrentColumnName = Q("City");
  tl::frmAdjustColumns d;
  ASSERT_TRUE(d.Initialize(Args(w, "Customers")));
  EXPECT_EQ(d.lstColumns->currentItem()->text(), Q("City"));
  EXPECT_EQ(d.lstColumns->count(), 6);
  EXPECT_EQ(d.GetAdjustOption(), -1);
  EXPECT_FALSE(d.txtWidth->isVisibleTo(&d));

  struct Check {
    std::function<void()> set;
    const char* message;
  } checks[] = {
      {[] {}, "Please select a type of adjustment"},
      {[&d] { d.lstColumns->setCurrentRow(0); d.optSpaces[0]->setChecked(true); },
       "The selected adjustment only works with  text/character columns"},
      {[&d] { d.optSpaces[12]->setChecked(true); }, "Please select a column type"},
      {[&d] { d.cmbColTypes->setCurrentIndex(1); d.SetUpColumnType(); d.txtWidth->setText(Q("4")); },
       "Width should be between 5 and 20 inclusive"},
      {[&d] { d.txtWidth->setText(Q("21")); }, "Width should be between 5 and 20 inclusive"},
      {[&d] { d.txtWidth->setText(Q("12abc")); d.txtDecs->setText(Q("5")); }, "Width: \"12abc\" is not a number. Type a number as 1,234.5 or 1234.5."},
      {[&d] { d.txtWidth->setText(Q("12.5")); }, "Width: \"12.5\" is not a whole number. Type a whole number as 1,234 or 1234."},
      {[&d] { d.txtWidth->setText(Q("12")); }, "Decimals should be between 0 and 4 inclusive"},
      {[&d] { d.txtDecs->setText(Q("1.5")); }, "Decimals: \"1.5\" is not a whole number. Type a whole number as 1,234 or 1234."},
      {[&d] { d.cmbColTypes->setCurrentIndex(2); d.SetUpColumnType(); d.txtWidth->setText(Q("256")); },
       "Width should be between 1 and 255 inclusive"},
      {[&d] { d.lstColumns->setCurrentRow(2); d.optSpaces[11]->setChecked(true); d.txtFind->setText(Q("o")); d.txtReplace->clear(); },
       "A parameter is missing"},
  };
  for (const Check& c : checks) {
    messages.calls.clear();
    c.set();
    EXPECT_FALSE(d.Adjust()) << c.message;
    EXPECT_EQ(Prompts(), QStringList{Q(c.message)});
  }
  // The parameters the dialog sends.
  d.optSpaces[12]->setChecked(true);
  d.cmbColTypes->setCurrentIndex(1);
  d.SetUpColumnType();
  d.txtWidth->setText(Q("12"));
  d.txtDecs->setText(Q("2"));
  EXPECT_EQ(d.AdjustmentParameter(), Q("Number|12|2"));
  {
    // Typed in a German session: "2,5" decimals are refused as a fraction, never read as 2.
    tltest::SessionLocale german("de_DE");
    messages.calls.clear();
    d.txtDecs->setText(Q("2,5"));
    EXPECT_FALSE(d.Adjust());
    EXPECT_EQ(Prompts(), QStringList{tl::PersonCountRefusal(Q("Decimals"), Q("2,5"))});
    d.txtDecs->setText(Q("2"));
  }
  d.cmbColTypes->setCurrentIndex(2);
  d.SetUpColumnType();
  EXPECT_FALSE(d.txtDecs->isVisibleTo(&d));
  EXPECT_EQ(d.AdjustmentParameter(), Q("Text|12|0"));
  EXPECT_TRUE(d.cmbColTypes->isEnabled());
  EXPECT_FALSE(d.txtFind->isEnabled());
  EXPECT_TRUE(recorded.isEmpty());

  // Upper case of City: the grid shows it, six lines are recorded.
  d.lstColumns->setCurrentRow(2);
  d.optSpaces[5]->setChecked(true);
  ASSERT_TRUE(d.Adjust()) << Prompts().join(Q("\n")).toStdString();
  EXPECT_EQ(Prompts().last(), Q("City adjusted"));
  EXPECT_EQ(recorded, (QStringList{Q("If Not tlm.AdjustColumn(\"Customers\", _"), Q("\t\"City\", _"), Q("\t5, _"),
                                   Q("\t\"\") Then"), Q("\tEndScript"), Q("End If")}));
  tl::FlexGrid* g = Grid(w);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->TextMatrix(1, 2), Q("OSLO"));

  // A pattern replacement, then the recorded lines run again on lower-cased values.
  d.optSpaces[11]->setChecked(true);
  d.txtFind->setText(Q("^(.)(.*)$"));
  d.txtReplace->setText(Q("$1-$2"));
  d.chkUseRegExp->setChecked(true);
  recorded.clear();
  ASSERT_TRUE(d.Adjust()) << Prompts().join(Q("\n")).toStdString();
  EXPECT_EQ(g->TextMatrix(1, 2), Q("O-SLO"));
  EXPECT_EQ(recorded[3], Q("\t\"^(.)(.*)$" "{regexp}$1-$2\") Then"));
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("Update [Customers] Set [City] = 'oslo' Where [CustomerID] = 1")));
  tl::RunScriptText(Q("again"), recorded.join(Q("\r\n")));
  EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString();
  EXPECT_EQ(Value(w, Q("Select [City] From [Customers] Where [CustomerID] = 1")), Q("o-slo"));
  EXPECT_EQ(Value(w, Q("Select [City] From [Customers] Where [CustomerID] = 2")), Q("P--ORTO"));
  EXPECT_EQ(Grid(w)->TextMatrix(2, 2), Q("P--ORTO"));  // the script's change shows in the open tab

  d.cmdClose->click();
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("AdjustOption"), tl::Variant(0), true).ToDouble(), 11);
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("AdjustColumnFind"), tl::Variant(QString()), false).ToString(), Q("^(.)(.*)$"));
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("AdjustColumn"), tl::Variant(QString()), false).ToString(), Q("City"));
}

// Convert to Number in a German session reads "1.465,24" as the person wrote it, and the tab's grid
// then shows every stored decimal in the session's form, also after the table is opened again.
TEST_F(ColumnDialogsTest, ConvertToNumberShowsEveryDecimalInTheGrid) {
  tltest::SessionLocale german("de_DE");
  ASSERT_TRUE(german.valid());
  tl::WorkspaceWindow* w = SampleWindow();
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("Create Table [Amounts] ([Id] INTEGER, [Amount] VARCHAR(20))")));
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("Insert Into [Amounts] Values (1, '1.465,24')")));
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("Insert Into [Amounts] Values (2, '383,76')")));
  w->ShowTable(Q("Amounts"), QString(), false, QString());
  tl::CurrentColumnName = Q("Amount");
  tl::frmAdjustColumns d;
  ASSERT_TRUE(d.Initialize(Args(w, "Amounts")));
  d.optSpaces[12]->setChecked(true);
  d.cmbColTypes->setCurrentIndex(1);
  d.SetUpColumnType();
  d.txtWidth->setText(Q("18"));
  d.txtDecs->setText(Q("2"));
  ASSERT_EQ(d.AdjustmentParameter(), Q("Number|18|2"));
  ASSERT_TRUE(d.Adjust()) << Prompts().join(Q("\n")).toStdString();
  // The closing message says how the texts were read.
  EXPECT_EQ(Prompts().last(), Q("Amount adjusted (numbers read in your language settings' form, 1.234,5)"));
  EXPECT_EQ(Value(w, Q("Select [Amount] From [Amounts] Where [Id] = 1")), Q("1465.24"));
  EXPECT_EQ(Value(w, Q("Select [Amount] From [Amounts] Where [Id] = 2")), Q("383.76"));
  tl::FlexGrid* g = Grid(w, "Amounts");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->TextMatrix(1, 1), QString::fromUtf8("1.465,24"));
  EXPECT_EQ(g->TextMatrix(2, 1), QString::fromUtf8("383,76"));
  d.cmdClose->click();

  // Opened again: the same.
  tl::clsBrowseTable* tab = tl::TableTab(w, Q("Amounts"));
  ASSERT_TRUE(tab);
  w->BrowserTables->Remove(Q("Amounts"));
  w->ShowTable(Q("Amounts"), QString(), false, QString());
  g = Grid(w, "Amounts");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->TextMatrix(1, 1), QString::fromUtf8("1.465,24"));
  EXPECT_EQ(g->TextMatrix(2, 1), QString::fromUtf8("383,76"));
}

// Convert to Number of a column whose every number reads two ways in a German session ("1.250" is
// 1250 or 1.25): the dialog asks which form the texts have, with one of them read both ways, and
// converts in the form pressed, recording it as the parameter's form word; Cancel leaves the
// column as it was. The recorded lines replay to the same table.
TEST_F(ColumnDialogsTest, ConvertToNumberAsksTheFormOfAColumnThatReadsTwoWays) {
  tltest::SessionLocale german("de_DE");
  ASSERT_TRUE(german.valid());
  tl::WorkspaceWindow* w = SampleWindow();
  auto fill = [&] {
    ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("Create Table [Amounts] ([Id] INTEGER, [Amount] VARCHAR(20))")));
    // Row 0 repeats row 1's text: the question names each text once.
    for (const char* row : {"0, '1.250'", "1, '1.250'", "2, '2.500'", "3, '10.125'"})
      ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("Insert Into [Amounts] Values (") + Q(row) + QLatin1Char(')')));
  };
  tl::CurrentColumnName = Q("Amount");
  const QString question = QString::fromUtf8(
      "Amount: every number reads two ways (\"1.250\", \"2.500\", \"10.125\").\n\n\"1.250\" is 1250 (your settings' form, "
      "1.234,5) or 1,25 (1234.5)?");
  auto values = [&] {
    QStringList out;
    for (int id = 1; id <= 3; ++id) out << Value(w, QStringLiteral("Select [Amount] From [Amounts] Where [Id] = %1").arg(id));
    return out;
  };
  struct Case {
    const char* button;  // the object name of the button pressed
    QStringList expected;
    const char* word;  // in the recorded parameter; empty: nothing recorded
  } cases[] = {
      {"cmdCommaForm", {Q("1250"), Q("2500"), Q("10125")}, "|Comma"},
      {"cmdPointForm", {Q("1.25"), Q("2.5"), Q("10.125")}, "|Point"},
      {"", {Q("1.250"), Q("2.500"), Q("10.125")}, ""},  // Cancel
  };
  for (const Case& c : cases) {
    if (tl::svTableExists(w->oConn, Q("Amounts"))) {
      w->BrowserTables->Remove(Q("Amounts"));
      ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("Drop Table [Amounts]")));
    }
    fill();
    w->ShowTable(Q("Amounts"), QString(), false, QString());
    tl::frmAdjustColumns d;
    ASSERT_TRUE(d.Initialize(Args(w, "Amounts")));
    d.show();
    d.optSpaces[12]->setChecked(true);
    d.cmbColTypes->setCurrentIndex(1);
    d.SetUpColumnType();
    d.txtWidth->setText(Q("12"));
    d.txtDecs->setText(Q("3"));
    recorded.clear();
    messages.calls.clear();
    QString asked;
    tltest::WhenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      asked = box->text();
      QAbstractButton* press = *c.button ? box->findChild<QAbstractButton*>(Q(c.button)) : box->button(QMessageBox::Cancel);
      ASSERT_NE(press, nullptr) << c.button;
      tltest::Press(press);
    });
    const bool adjusted = d.Adjust();
    EXPECT_EQ(asked, question);
    EXPECT_EQ(values(), c.expected) << c.button;
    if (!*c.word) {
      EXPECT_FALSE(adjusted);
      EXPECT_TRUE(recorded.isEmpty());
      EXPECT_TRUE(messages.calls.empty()) << Prompts().join(Q("\n")).toStdString();
      continue;
    }
    ASSERT_TRUE(adjusted) << Prompts().join(Q("\n")).toStdString();
    ASSERT_EQ(recorded.size(), 6);
    EXPECT_EQ(recorded[3], QStringLiteral("\t\"Number|12|3%1\") Then").arg(Q(c.word)));
    d.cmdClose->click();

    // The recorded lines on the texts again: the same numbers, nothing asked.
    w->BrowserTables->Remove(Q("Amounts"));
    ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("Drop Table [Amounts]")));
    fill();
    tl::RunScriptText(Q("again"), recorded.join(Q("\r\n")));
    EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString();
    EXPECT_EQ(values(), c.expected) << c.button;
  }
}

TEST_F(ColumnDialogsTest, DuplicateDeleteAndRenameFromTheAdjustDialog) {
  tl::WorkspaceWindow* w = SampleWindow();
  tl::CurrentColumnName = Q("Credit Limit");
  tl::frmAdjustColumns d;
  ASSERT_TRUE(d.Initialize(Args(w, "Customers")));
  ASSERT_TRUE(d.Duplicate()) << Prompts().join(Q("\n")).toStdString();
  EXPECT_EQ(d.lstColumns->currentItem()->text(), Q("Credit Limit0"));
  EXPECT_EQ(Value(w, Q("Select Count(*) From [Customers] Where [Credit Limit0] = [Credit Limit]")), Q("200"));
  std::vector<tl::ado::FieldInfo> cols;
  ASSERT_TRUE(w->oConn->Columns(Q("Customers"), cols).ok());
  EXPECT_EQ(cols.back().type, cols[4].type);  // the copy keeps the currency type
  EXPECT_TRUE(Headings(Grid(w)).contains(Q("Credit Limit0")));
  // Rename: Cancel and the same name do nothing; a new name renames.
  d.askName = [](const QString&, const QString&, const QString&) -> std::optional<QString> { return std::nullopt; };
  EXPECT_FALSE(d.RenameColumn());
  d.askName = [](const QString& prompt, const QString& title, const QString& proposed) -> std::optional<QString> {
    EXPECT_EQ(prompt, Q("Please enter a new name for Credit Limit0"));
    EXPECT_EQ(title, Q("Rename Column"));
    EXPECT_EQ(proposed, Q("Credit Limit0"));
    return Q("Limit Copy");
  };
  ASSERT_TRUE(d.RenameColumn());
  EXPECT_EQ(d.lstColumns->currentItem()->text(), Q("Limit Copy"));
  EXPECT_TRUE(Headings(Grid(w)).contains(Q("Limit Copy")));
  // Delete asks first; No keeps the column.
  messages.answers = {tl::vbNo};
  EXPECT_FALSE(d.DeleteColumn());
  EXPECT_TRUE(tl::svColumnExists(w->oConn, Q("Customers"), Q("Limit Copy")));
  messages.answers = {tl::vbYes};
  ASSERT_TRUE(d.DeleteColumn());
  EXPECT_FALSE(tl::svColumnExists(w->oConn, Q("Customers"), Q("Limit Copy")));
  EXPECT_EQ(d.lstColumns->count(), 6);
  EXPECT_FALSE(Headings(Grid(w)).contains(Q("Limit Copy")));
  EXPECT_EQ(recorded.last(), Q("tlm.RemoveColumn \"Customers\", \"Limit Copy\""));
}

TEST_F(ColumnDialogsTest, TheTesterMatchesReplacesAndHandsBack) {
  tl::WorkspaceWindow* w = SampleWindow();
  tl::CurrentColumnName = Q("Name");
  tl::frmAdjustColumns d;
  ASSERT_TRUE(d.Initialize(Args(w, "Customers")));
  d.optSpaces[11]->setChecked(true);
  d.txtFind->setText(Q("a(b)(c)"));
  d.txtReplace->setText(Q("R"));
  d.chkUseRegExp->setChecked(false);
  std::unique_ptr<tl::frmRegExpTest> t = d.MakeTester();
  EXPECT_EQ(t->cmbSearch->count(), 50);  // the grid's first 50 values of Name
  EXPECT_EQ(t->cmbSearch->currentText(), Q("Customer 001"));
  EXPECT_FALSE(t->cmdReplace->isEnabled());
  t->cmbSearch->setEditText(Q("xabcx"));
  t->Match();
  EXPECT_EQ(t->cmbMatchValues->count(), 1);
  EXPECT_EQ(t->cmbMatchValues->itemText(0), Q("abc (Pos=1)"));
  EXPECT_EQ(t->fraResults->title(), Q("1 matches found"));
  EXPECT_EQ(t->txtSubMatch[0]->text(), Q("b"));
  EXPECT_EQ(t->txtSubMatch[1]->text(), Q("c"));
  EXPECT_TRUE(t->txtSubMatch[2]->text().isEmpty());
  // Letter case ignored, every match in order, a match at the start at Pos=0, four groups shown.
  t->cmbSearch->setEditText(Q("ABCabc"));
  t->txtPattern->setText(Q("(a)(b)(c)()()"));
  t->Match();
  EXPECT_EQ(t->cmbMatchValues->itemText(0), Q("ABC (Pos=0)"));
  EXPECT_EQ(t->cmbMatchValues->itemText(1), Q("abc (Pos=3)"));
  EXPECT_EQ(t->txtSubMatch[3]->text(), QString());
  EXPECT_EQ(t->txtSubMatch[2]->text(), Q("C"));
  // The pattern edited without a new Match: Replace uses the last run's.
  t->txtPattern->setText(Q("zzz"));
  t->txtReplace->setText(Q("[$1]"));
  t->Replace();
  EXPECT_EQ(t->txtResult->text(), Q("[A][a]"));
  messages.calls.clear();
  t->txtReplace->clear();
  t->Replace();
  t->txtReplace->setText(Q("x"));
  t->Match();  // zzz finds nothing: Replace is enabled and says so
  EXPECT_TRUE(t->cmdReplace->isEnabled());
  t->Replace();
  EXPECT_EQ(Prompts(), (QStringList{Q("No replacement text sepcified"), Q("Nothing matched")}));
  // A pattern the engine rejects: an empty list, Replace disabled.
  t->txtPattern->setText(Q("(ab"));
  t->Match();
  EXPECT_EQ(t->cmbMatchValues->count(), 0);
  EXPECT_FALSE(t->cmdReplace->isEnabled());
  // Cancel hands back nothing; Close hands back pattern and replacement.
  t->cmdCancel->click();
  EXPECT_EQ(d.txtFind->text(), Q("a(b)(c)"));
  t = d.MakeTester();
  t->txtPattern->setText(Q("\\d+"));
  t->txtReplace->setText(Q("#"));
  t->cmdClose->click();
  EXPECT_EQ(d.txtFind->text(), Q("\\d+"));
  EXPECT_EQ(d.txtReplace->text(), Q("#"));
  EXPECT_FALSE(d.chkUseRegExp->isChecked());
}

TEST_F(ColumnDialogsTest, RenameAndRemoveDialogsRecordTheirLines) {
  tl::WorkspaceWindow* w = SampleWindow();
  tl::CurrentColumnName = Q("City");
  {
    tl::frmRenameColumns d;
    ASSERT_TRUE(d.Initialize(Args(w, "Customers")));
    EXPECT_EQ(d.lstColumns->currentItem()->text(), Q("City"));
    d.askName = [](const QString&, const QString&, const QString&) -> std::optional<QString> { return Q("Town \"T\""); };
    ASSERT_TRUE(d.Rename()) << Prompts().join(Q("\n")).toStdString();
    EXPECT_EQ(Prompts().last(), Q("City renamed to Town \"T\""));
    EXPECT_EQ(d.lstColumns->item(2)->text(), Q("Town \"T\""));
    EXPECT_EQ(Headings(Grid(w))[2], Q("Town \"T\""));
    EXPECT_EQ(recorded, (QStringList{Q("If Not tlm.RenameColumn(\"Customers\", \"City\", \"Town \"\"T\"\"\") Then"),
                                     Q("\tEndScript"), Q("End If")}));
    // A name that is taken: the database's message, nothing recorded.
    d.lstColumns->setCurrentRow(1);
    d.askName = [](const QString&, const QString&, const QString&) -> std::optional<QString> { return Q("Region"); };
    recorded.clear();
    EXPECT_FALSE(d.Rename());
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_EQ(d.lstColumns->item(1)->text(), Q("Name"));
  }
  tl::frmRemoveColumns d;
  ASSERT_TRUE(d.Initialize(Args(w, "Customers")));
  messages.calls.clear();
  d.lstColumns->clearSelection();
  EXPECT_EQ(d.Remove(), 0);
  EXPECT_EQ(Prompts(), QStringList{Q("Please select a field to remove")});
  d.lstColumns->item(1)->setSelected(true);
  d.lstColumns->item(3)->setSelected(true);
  d.lstColumns->item(5)->setSelected(true);
  d.lstColumns->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  messages.answers = {tl::vbYes};
  recorded.clear();
  EXPECT_EQ(d.Remove(), 3);
  EXPECT_EQ(messages.calls.back().prompt, Q("Are you sure that you would like to remove the selected columns?"));
  EXPECT_EQ(recorded, (QStringList{Q("tlm.RemoveColumn \"Customers\", \"Name\""), Q("tlm.RemoveColumn \"Customers\", \"Region\""),
                                   Q("tlm.RemoveColumn \"Customers\", \"Opened\"")}));
  EXPECT_EQ(d.lstColumns->count(), 3);
  d.cmdClose->click();
  EXPECT_EQ(Headings(Grid(w)), (QStringList{Q("CustomerID"), Q("Town \"T\""), Q("Credit Limit")}));
  // The lines run again: the columns are gone, so each is True and nothing changes.
  tl::RunScriptText(Q("again"), recorded.join(Q("\r\n")));
  EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString();
}

TEST_F(ColumnDialogsTest, HideAndFormatChangeTheGridAtOnce) {
  tltest::SessionLocale english("en_US");  // the texts below are an English session's
  tl::WorkspaceWindow* w = SampleWindow();
  tl::FlexGrid* g = Grid(w);
  ASSERT_TRUE(g);
  {
    tl::frmHideColumns d;
    ASSERT_TRUE(d.Initialize(Args(w, "Customers")));
    ASSERT_EQ(d.lstColumns->count(), 6);
    d.lstColumns->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(g->ColHidden(1));
    d.cmdNone->click();
    for (int c = 0; c < 6; ++c) EXPECT_TRUE(g->ColHidden(c)) << c;
  }
  {
    tl::frmHideColumns d;
    ASSERT_TRUE(d.Initialize(Args(w, "Customers")));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d.lstColumns->item(i)->checkState(), Qt::Unchecked) << i;
    d.cmdAll->click();
    for (int c = 0; c < 6; ++c) EXPECT_FALSE(g->ColHidden(c)) << c;
  }
  // Two columns with the same heading are not possible in a table; the last match of the
  // current column is preselected, here the only one.
  tl::CurrentColumnName = Q("Credit Limit");
  tl::frmFormatColumns d;
  ASSERT_TRUE(d.Initialize(Args(w, "Customers")));
  EXPECT_EQ(d.lstColumns->currentRow(), 4);
  EXPECT_EQ(g->Col(), 4);
  EXPECT_EQ(d.txtWidth->text(), QString::number(g->ColWidth(4)));
  EXPECT_EQ(d.cmbFormats->currentText(), Q("Format"));
  const QString initialFormat = g->ColFormat(4);
  EXPECT_NE(initialFormat, Q("Format"));  // the initial text applies nothing
  d.cmbFormats->setCurrentText(Q("#,###.00"));
  EXPECT_EQ(g->ColFormat(4), Q("#,###.00"));
  EXPECT_EQ(g->TextMatrix(1, 4), Q("24,000.00"));
  d.cmbFormats->setCurrentText(Q("General"));
  EXPECT_EQ(g->ColFormat(4), QString());
  d.ApplyAlignment(Q("Right"));
  EXPECT_EQ(g->ColAlignment(4), 6);
  d.lstColumns->item(0)->setSelected(true);
  const int before = g->ColWidth(0);
  d.ApplyWidth(QString());  // an emptied box changes nothing
  d.ApplyWidth(Q("abc"));
  EXPECT_EQ(g->ColWidth(0), before);
  const int third = g->ColWidth(1);
  d.ApplyWidth(Q("3000"));  // twips, 15 to the pixel
  EXPECT_EQ(g->ColWidth(0), 3000);
  EXPECT_EQ(g->ColWidth(4), 3000);
  EXPECT_EQ(g->ColWidth(1), third);
  d.AutoSize();
  EXPECT_NE(g->ColWidth(0), 3000);
  EXPECT_EQ(d.txtWidth->text(), QString::number(g->ColWidth(0)));
}

TEST_F(ColumnDialogsTest, ArrangeMovesListAndGridAlikeAndStopsScrolling) {
  tl::WorkspaceWindow* w = SampleWindow();
  tl::FlexGrid* g = Grid(w);
  ASSERT_TRUE(g);
  tl::CurrentColumnName = Q("Opened");
  tl::frmArrangeColumns d;
  ASSERT_TRUE(d.Initialize(Args(w, "Customers")));
  EXPECT_EQ(d.lstColumns->currentRow(), 5);
  ASSERT_TRUE(d.Move(-2));  // top
  const QStringList top{Q("Opened"), Q("CustomerID"), Q("Name"), Q("City"), Q("Region"), Q("Credit Limit")};
  EXPECT_EQ(Headings(g), top);
  QStringList listed;
  for (int i = 0; i < d.lstColumns->count(); ++i) listed << d.lstColumns->item(i)->text();
  EXPECT_EQ(listed, top);
  EXPECT_FALSE(d.Move(-1));  // already first: a beep
  d.lstColumns->setCurrentRow(1);
  ASSERT_TRUE(d.Move(1));
  EXPECT_EQ(Headings(g).mid(0, 3), (QStringList{Q("Opened"), Q("Name"), Q("CustomerID")}));
  EXPECT_EQ(g->Col(), 2);
  // A narrow window and a hidden column: the move ends, the column where it was asked to go.
  w->resize(160, 300);
  QCoreApplication::processEvents();
  g->SetColHidden(5, true);
  d.lstColumns->setCurrentRow(0);
  ASSERT_TRUE(d.Move(2));  // bottom
  EXPECT_EQ(Headings(g).last(), Q("Opened"));
  d.lstColumns->setCurrentRow(4);  // the hidden Credit Limit
  ASSERT_TRUE(d.Move(-2));
  EXPECT_EQ(Headings(g).first(), Q("Credit Limit"));
  d.lstColumns->setCurrentRow(-1);
  messages.calls.clear();
  EXPECT_FALSE(d.Move(1));
  EXPECT_EQ(Prompts(), QStringList{Q("Please select a column.")});
  // The tab keeps the arrangement: closed and opened again, the grid shows the same order.
  const QStringList arranged = Headings(g);
  w->BrowserTables->Remove(Q("Customers"));
  w->ShowTable(Q("Customers"), QString(), false, QString());
  EXPECT_EQ(Headings(Grid(w)), arranged);
  EXPECT_TRUE(Grid(w)->ColHidden(0));  // Credit Limit, hidden above
}

}  // namespace
}  // namespace tabstest
