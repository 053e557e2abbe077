// The designer window and the column dialog driven offscreen, as a user would: define two tables,
// fill in their sources through the parameter links, save, reopen, create and fill them.
#include "designer/ui/frmColLinks.h"
#include "designer/ui/frmCreateTables.h"
#include "designer/ui/frmCreateTablesColumn.h"

#include "designer/TableDefFile.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/Paths.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"
#include "shared/ui/Pickers.h"

#include "support/SessionLocale.h"
#include "support/TestEnv.h"
#include "support/TypeInWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <deque>

#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
// Runs the table designer and its column dialog against a new SQLite database, with the test
// playing the user. The fixture replaces the message and status sinks and the window's two static
// hooks, fileDialog and showColumnDialog, and puts them back afterwards. Work is queued before the
// click that needs it: closures in columnEdits act inside the column dialog, files holds names for
// the file dialog, and messages_.answers holds replies to questions. The clicks finish before they
// return, so the grid, the recorded prompts and the database can be checked on the next line.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace tltest {
namespace {

using namespace tl::designer;
using tl::frmCreateTables;
using tl::frmCreateTablesColumn;

// The sinks and the window's hooks are shared by the whole process, so whatever SetUp replaces has
// to be restored in TearDown, or later tests would call into a destroyed fixture.
class DesignerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    dir_ = FreshDir(QStringLiteral("designerwin"));
    path_ = dir_ + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
    conn_ = tl::svOpenDB(path_);
    ASSERT_TRUE(conn_);
    // Names a file that does not exist, so the window starts with an untitled definition instead
    // of the one an earlier test left in this setting.
    tl::WriteSetting(QStringLiteral("CreateTable"), QStringLiteral("LastTddFile"), tl::Variant(dir_ + QStringLiteral("/none.TableDef")));
    savedFileDialog_ = frmCreateTables::fileDialog;
    savedShow_ = frmCreateTables::showColumnDialog;
    // With nothing queued the hook returns an empty name instead of failing. The title is recorded
    // first, so a call is noticed either way.
    frmCreateTables::fileDialog = [this](QWidget*, bool save, const QString& title, const QString&) {
      fileTitles << title + (save ? QStringLiteral(" (save)") : QString());
      if (files.empty()) return QString();
      const QString f = files.front();
      files.pop_front();
      return f;
    };
    frmCreateTables::showColumnDialog = [this](frmCreateTablesColumn& d) {
      // A failed assertion leaves just this lambda, and the dialog then returns unedited to the
      // window.
      ASSERT_FALSE(columnEdits.empty());
      auto edit = columnEdits.front();
      // Taken off the queue before it runs, so an empty columnEdits after a click shows that the
      // dialog was really opened.
      columnEdits.pop_front();
      edit(d);
    };
  }
  void TearDown() override {
    frmCreateTables::fileDialog = savedFileDialog_;
    frmCreateTables::showColumnDialog = savedShow_;
    tl::svCloseDB(conn_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }
  std::unique_ptr<frmCreateTables> Open() {
    auto w = std::make_unique<frmCreateTables>();
    // EXPECT and not ASSERT, because the fatal macros return without a value and this method has
    // to return the window.
    EXPECT_TRUE(w->Initialize({tl::ObjectVariant(conn_), tl::Variant(QString()), tl::WidgetVariant(nullptr)}));
    return w;
  }
  // Answers the dialog's text prompts in order.
  static void AnswerPrompts(frmCreateTablesColumn& d, QStringList answers) {
    // The lambda owns its copy of the list, and mutable lets it use up one answer per prompt. When
    // the list runs out it returns an empty text, which leaves a parameter's value as it was.
    d.actions.inputBox = [answers](const QString&, const QString&) mutable { return answers.isEmpty() ? QString() : answers.takeFirst(); };
  }
  static void AddSource(frmCreateTablesColumn& d, const char* function) {
    const auto found = d.lstFunctionTypes->findItems(QString::fromUtf8(function), Qt::MatchExactly);
    // The lookup has to find exactly one entry; otherwise the helper stops here, before first() is
    // called on an empty list.
    ASSERT_EQ(found.size(), 1);
    d.lstFunctionTypes->setCurrentItem(found.first());
    d.cmdAdd->click();
  }
  // Gives the texts of every message since calls was last cleared, so tests clear it before the
  // step they want to check.
  QStringList Prompts() const {
    QStringList out;
    for (const auto& c : messages_.calls) out << c.prompt;
    return out;
  }

  QString dir_, path_;
  std::shared_ptr<tl::ado::Connection> conn_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  std::deque<QString> files;
  QStringList fileTitles;
  // One closure for each time the column dialog is expected to open, used from the front.
  std::deque<std::function<void(frmCreateTablesColumn&)>> columnEdits;
  std::function<QString(QWidget*, bool, const QString&, const QString&)> savedFileDialog_;
  std::function<void(frmCreateTablesColumn&)> savedShow_;
};

TEST_F(DesignerWindowTest, DefineSaveReopenCreateAndFill) {
  auto w = Open();
  // A first start: a new untitled definition with one table and one column.
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Create Tables: Untitled.TableDef"));
  // Row 1 is the definition file, row 2 the table and row 3 its column; the later checks count on
  // this layout.
  EXPECT_EQ(w->Grid().CellText(1, 0), QStringLiteral("Untitled.TableDef"));
  EXPECT_EQ(w->Grid().CellText(2, kTableCol), QStringLiteral("NewTable"));
  EXPECT_EQ(w->Grid().CellText(3, kColNameCol), QStringLiteral("NewColumn"));
  EXPECT_FALSE(w->cmdSave->isEnabled());
  EXPECT_TRUE(w->G->isColumnHidden(kSourceCol));
  EXPECT_TRUE(w->cmdRenameTable->isEnabled());
  EXPECT_FALSE(w->cmdEdit->isEnabled());
  EXPECT_FALSE(w->txtRows->isEnabled());  // no column has a source yet

  // The column: Qty, Numeric(10), a random number from 1 to 6 filled in through its links.
  columnEdits.push_back([](frmCreateTablesColumn& d) {
    EXPECT_EQ(d.txtColName->text(), QStringLiteral("NewColumn"));
    EXPECT_EQ(d.cmbColType->currentText(), QStringLiteral("Character"));
    EXPECT_EQ(d.txtColWidth->text(), QStringLiteral("30"));
    d.txtColName->setText(QStringLiteral("Qty"));
    d.cmbColType->setCurrentText(QStringLiteral("Numeric"));
    d.txtColWidth->setText(QStringLiteral("10"));
    AddSource(d, "RandomNumber");
    EXPECT_EQ(d.lbl1->text(), QStringLiteral("From:"));
    EXPECT_EQ(d.lbl2->text(), QStringLiteral("Up To:"));
    EXPECT_TRUE(d.MarkupFrom->text().contains(QStringLiteral("<a href=\"From\">From</a>"))) << d.MarkupFrom->text().toStdString();
    // The answers are used in the order of the clicks below: 1 goes to From and 6 to UpTo.
    AnswerPrompts(d, {QStringLiteral("1"), QStringLiteral("6")});
    // Emitting the signal with the link's href does what a mouse click on the link would do,
    // without having to find its position in the label.
    emit d.MarkupFrom->linkActivated(QStringLiteral("From"));
    emit d.MarkupTo->linkActivated(QStringLiteral("UpTo"));
    EXPECT_EQ(d.Entries(), QStringList{QStringLiteral("RandomNumber([From=1],[UpTo=6])")});
    EXPECT_TRUE(d.MarkupTo->text().contains(QStringLiteral(">6</a>")));
    d.cmdDone->click();
  });
  // Edit works on the current row, and the button is enabled only once a column row is chosen.
  w->SetCurrentRow(3, kColNameCol);
  EXPECT_TRUE(w->cmdEdit->isEnabled());
  w->cmdEdit->click();
  EXPECT_TRUE(columnEdits.empty());
  EXPECT_EQ(w->Grid().CellText(3, kColNameCol), QStringLiteral("Qty"));
  EXPECT_EQ(w->Grid().CellText(3, kTypeCol), QStringLiteral("Numeric(10)"));
  // Each source entry in the cell ends with a line break, even when there is just one.
  EXPECT_EQ(w->Grid().CellText(3, kSourceCol), QStringLiteral("RandomNumber([From=1],[UpTo=6])\r\n"));
  EXPECT_TRUE(w->txtRows->isEnabled());
  w->txtRows->setText(QStringLiteral("12"));
  // The row count belongs to the table, so it lands in row 2 although the column in row 3 was the
  // row chosen above.
  EXPECT_EQ(w->Grid().CellText(2, kRowsCol), QStringLiteral("12"));
  EXPECT_TRUE(w->cmdSave->isEnabled());

  // A second table, renamed in place; names that are refused keep the old one.
  w->SetCurrentRow(2);
  w->cmdNewTable->click();
  // The new table goes in at row 2, above the first one, and gets a digit because NewTable is
  // already taken.
  EXPECT_EQ(w->Grid().CellText(2, kTableCol), QStringLiteral("NewTable1"));
  auto* model = w->G->model();
  // The view hands back its model as the Qt base class, and the cast is needed to reach
  // IndexOfRow. setData is what an in-place editor calls to store its text, so a false result is a
  // refused name.
  const QModelIndex name = static_cast<tl::DefinitionOutlineModel*>(model)->IndexOfRow(2, kTableCol);
  EXPECT_FALSE(model->setData(name, QStringLiteral("1abc")));
  EXPECT_EQ(w->StatusBar1->currentMessage(), QStringLiteral("Invalid character"));
  EXPECT_FALSE(model->setData(name, QStringLiteral("NewTable")));
  EXPECT_FALSE(model->setData(name, QString()));
  // A bad character is reported in the status bar, so just the duplicate and the blank name appear
  // here. The outer parentheses keep the macro from splitting its arguments at the commas inside
  // the braces.
  EXPECT_EQ(Prompts(), (QStringList{QStringLiteral("A table with that name already exists."), QStringLiteral("Name may not be blank.")}));
  EXPECT_TRUE(model->setData(name, QStringLiteral("People")));
  EXPECT_EQ(w->Grid().CellText(2, kTableCol), QStringLiteral("People"));
  // A refused Done leaves the fields as typed, so each mistake is corrected in the same dialog
  // before the next click. The width of 12 set at the start still shows up in the final type.
  columnEdits.push_back([](frmCreateTablesColumn& d) {
    d.txtColName->setText(QStringLiteral("Who"));
    d.cmbColType->setCurrentText(QStringLiteral("Character"));
    d.txtColWidth->setText(QStringLiteral("12"));
    d.txtColDecimals->setText(QStringLiteral("2"));
    AddSource(d, "FixedValue");
    AnswerPrompts(d, {QStringLiteral("O'Brien")});
    d.ClickLink(true, QStringLiteral("Text"));
    d.cmdDone->click();  // refused: decimals on a character column
    d.txtColDecimals->setText(QString());
    d.txtColDesc->setText(QStringLiteral("a|b"));
    d.cmdDone->click();  // refused: "|" would split the cell in the definition file
    d.txtColDesc->setText(QStringLiteral("who pays"));
    d.cmdDone->click();
  });
  w->SetCurrentRow(3, kColNameCol);
  messages_.calls.clear();
  w->cmdEdit->click();
  EXPECT_EQ(Prompts(), (QStringList{QStringLiteral("Column decimals must be 0 for character fields"),
                                    QStringLiteral("The character | may not be used in a column's type, description or sources.")}));
  EXPECT_EQ(w->Grid().CellText(3, kDescCol), QStringLiteral("who pays"));
  EXPECT_EQ(w->Grid().CellText(3, kTypeCol), QStringLiteral("Character(12)"));
  // The apostrophe is stored as typed; it is doubled only when a value is written as an SQL
  // literal. Reading O'Brien back from the filled table below checks that step.
  EXPECT_EQ(w->Grid().CellText(3, kSourceCol), QStringLiteral("FixedValue([Text=O'Brien])\r\n"));
  w->txtRows->setText(QStringLiteral("3"));

  // The only column of a table cannot be removed.
  messages_.calls.clear();
  w->cmdDeleteColumn->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("You may not remove the only column from a table.")});
  // Still six rows: row 0, the file in row 1, and two tables with one column each.
  EXPECT_EQ(w->Grid().RowCount(), 6);

  // Save: untitled, so a name is asked; "Untitled" is refused and asked again.
  messages_.calls.clear();
  // The capitals show that the refusal of "Untitled" ignores letter case, and the second name has
  // no extension, so that the window has to add .TableDef.
  files = {dir_ + QStringLiteral("/UNTITLED.TableDef"), dir_ + QStringLiteral("/Shop")};
  w->cmdSave->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Please choose a name other than 'Untitled'")});
  const QString saved = dir_ + QStringLiteral("/Shop.TableDef");
  EXPECT_EQ(w->TableDefFileName(), saved);
  EXPECT_TRUE(tl::FileExists(saved));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Create Tables: Shop.TableDef"));
  EXPECT_EQ(w->Grid().CellText(1, 0), QStringLiteral("Shop.TableDef"));
  EXPECT_FALSE(w->cmdSave->isEnabled());
  w->reject();  // nothing unsaved: no question; the file is remembered
  // The one message is the refusal of "Untitled" from saving; closing added none.
  EXPECT_EQ(messages_.calls.size(), 1u);

  // Reopened, it shows the same definition; Create Table(s) makes and fills both tables.
  auto again = Open();
  // Open passes an empty file name, so the window can know this file only because the earlier one
  // stored it.
  EXPECT_EQ(again->TableDefFileName(), saved);
  // The same rows (the widths differ: the source column starts hidden again).
  const auto rowsOf = [](frmCreateTables& f) { return QString::fromUtf8(tl::designer::TableDefBytes(f.Grid())).section(QStringLiteral("\r\n"), 2); };
  EXPECT_EQ(rowsOf(*again), rowsOf(*w));
  // The line break after an entry is written to the file as <crlf> and stays in that form when
  // loaded, where the grid held a real line break before saving. Both forms give the same
  // definition bytes, as the comparison above shows.
  EXPECT_EQ(again->Grid().CellText(3, kSourceCol), QStringLiteral("FixedValue([Text=O'Brien])<crlf>"));
  messages_.calls.clear();
  again->cmdGenerate->click();
  EXPECT_EQ(tl::svRecordCount(conn_, QStringLiteral("People")), 3);
  EXPECT_EQ(tl::svRecordCount(conn_, QStringLiteral("NewTable")), 12);
  ASSERT_FALSE(messages_.calls.empty());
  // Only the beginning is compared, so more text may follow the two counts.
  EXPECT_TRUE(messages_.calls.back().prompt.startsWith(QStringLiteral("2 tables created.\r\n2 tables filled."))) << Prompts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(tl::svExecSQLValue(conn_, QStringLiteral("Select Max([Who]) From [People]")).ToString(), QStringLiteral("O'Brien"));
  const int maxQty = tl::svExecSQLValue(conn_, QStringLiteral("Select Max([Qty]) From [NewTable]")).ToString().toInt();
  EXPECT_GE(maxQty, 1);
  EXPECT_LE(maxQty, 6);
  // Generating also leaves a file in the user data folder, named after the definition.
  EXPECT_TRUE(tl::FileExists(tl::UserDataFolder() + QStringLiteral("/Shop.tlSQL")));

  // Run again: both exist; keep the first (No), cancel at the second.
  messages_.calls.clear();
  // Replies are used in the order of the questions: No for People, which comes first in the grid,
  // then Cancel for NewTable. People keeps its 3 rows.
  messages_.answers = {tl::vbNo, tl::vbCancel};
  again->cmdGenerate->click();
  EXPECT_EQ(messages_.calls.size(), 2u);
  EXPECT_EQ(tl::svRecordCount(conn_, QStringLiteral("People")), 3);
  again->reject();
}

TEST_F(DesignerWindowTest, UnsetParametersRowsAndTheCloseQuestion) {
  auto w = Open();
  // A source added but not filled in: generation stops on that column before making anything.
  columnEdits.push_back([](frmCreateTablesColumn& d) {
    AddSource(d, "NumberSequence");
    EXPECT_EQ(d.Entries(), QStringList{QStringLiteral("NumberSequence([From=?],[Increment=?])")});
    d.cmdDone->click();
  });
  w->SetCurrentRow(3, kColNameCol);
  w->cmdEdit->click();
  w->SetCurrentRow(2, kTableCol);
  // Halves round to the even number: 12.5 becomes 12 and 13.5 becomes 14. A text that is no
  // number, or a count of 0, empties the cell.
  struct Count {
    const char* typed;
    const char* cell;
  } counts[] = {{"12.5", "12"}, {"13.5", "14"}, {"x", ""}, {"0", ""}};
  for (const Count& c : counts) {
    w->txtRows->setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(w->Grid().CellText(2, kRowsCol), QString::fromUtf8(c.cell)) << c.typed;
  }
  messages_.calls.clear();
  w->cmdGenerate->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("NewColumn: Column has one or more missing source parameters")});
  // Generation moves from the chosen table row to the column at fault, so the user sees which one
  // to complete.
  EXPECT_EQ(w->CurrentRow(), 3);
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("NewTable")));

  // Closing with changes asks; Cancel keeps the window, No closes without writing.
  messages_.calls.clear();
  messages_.answers = {tl::vbCancel};
  w->reject();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Save changes?")});
  // The low three bits of a message box's style hold its set of buttons; the mask drops the icon
  // and other flags.
  EXPECT_EQ(messages_.calls[0].buttons & 7, tl::vbYesNoCancel);
  EXPECT_EQ(w->result(), 0);
  messages_.answers = {tl::vbNo};
  w->reject();
  EXPECT_EQ(messages_.calls.size(), 2u);
  // Nothing was written on either path, so there is no untitled file on disk.
  EXPECT_FALSE(tl::FileExists(tl::designer::UntitledTableDefPath()));
}

// The numbers of a definition typed in a German and a French session: the generator's From and
// Increment answered in the prompts' boxes and the table's row count in its box read as the
// session writes them (a German "1.000" is a thousand, "2,5" two and a half), kept in machine form
// in the definition, shown again in the session's form; a text that reads no way is refused by
// the parameter's name and leaves it unset.
TEST_F(DesignerWindowTest, NumbersTypedInTheSessionsForm) {
  // The French numbers are grouped with three different spaces, U+202F, U+00A0 and a plain one,
  // and all of them have to be read.
  struct Case {
    const char* session;
    const char* from;
    const char* increment;
    const char* manyRows;
    const char* someRows;
  } cases[] = {{"de_DE", "1.000", "2,5", "10.000", "2.500"}, {"fr_FR", "1\u202f000", "2,5", "10\u00a0000", "2 500"}};
  for (const Case& c : cases) {
    // Declared before the window, so it is destroyed after it and the session's number form holds
    // for the window's whole life.
    tltest::SessionLocale locale(c.session);
    ASSERT_TRUE(locale.valid()) << c.session;
    const std::string at = c.session;
    auto w = Open();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // Capturing by reference works because the Edit click below runs this closure within the same
    // pass of the loop, while c and at still exist.
    columnEdits.push_back([&](frmCreateTablesColumn& d) {
      d.txtColName->setText(QStringLiteral("Amount"));
      d.cmbColType->setCurrentText(QStringLiteral("Numeric"));
      d.txtColWidth->setText(QStringLiteral("12"));
      d.txtColDecimals->setText(QStringLiteral("2"));
      AddSource(d, "NumberSequence");
      messages_.calls.clear();
      // Has to be arranged before the link is activated, because the prompt opens and waits for
      // its answer inside that call.
      tltest::TypeIntoNextPrompt(QStringLiteral("2,5,3"));
      emit d.MarkupFrom->linkActivated(QStringLiteral("From"));
      EXPECT_EQ(Prompts(), QStringList{tl::PersonNumberRefusal(QStringLiteral("From"), QStringLiteral("2,5,3"))}) << at;
      EXPECT_EQ(d.Entries(), QStringList{QStringLiteral("NumberSequence([From=?],[Increment=?])")}) << at;
      tltest::TypeIntoNextPrompt(QString::fromUtf8(c.from));
      emit d.MarkupFrom->linkActivated(QStringLiteral("From"));
      tltest::TypeIntoNextPrompt(QString::fromUtf8(c.increment));
      emit d.MarkupTo->linkActivated(QStringLiteral("Increment"));
      EXPECT_EQ(d.Entries(), QStringList{QStringLiteral("NumberSequence([From=1000],[Increment=2.5])")}) << at;
      // The expected text comes from PersonNumber because the thousands separator differs between
      // the two sessions, while "2,5" reads the same in both.
      EXPECT_TRUE(d.MarkupFrom->text().contains(QStringLiteral(">") + tl::PersonNumber(1000) + QStringLiteral("</a>")))
          << d.MarkupFrom->text().toStdString();
      EXPECT_TRUE(d.MarkupTo->text().contains(QStringLiteral(">2,5</a>"))) << d.MarkupTo->text().toStdString();
      d.cmdDone->click();
    });
    w->SetCurrentRow(3, kColNameCol);
    w->cmdEdit->click();
    ASSERT_TRUE(columnEdits.empty()) << at;
    w->SetCurrentRow(2, kTableCol);
    // The order matters for the last entry: the 3 typed there stays in the cell and is the number
    // of rows generated below. Before it, 2,5 and 3,5 round to the even 2 and 4.
    struct Rows {
      const char* typed;
      const char* cell;
    } rows[] = {{c.manyRows, "10000"}, {"2,5", "2"}, {"3,5", "4"}, {c.someRows, "2500"}, {"3", "3"}};
    for (const Rows& r : rows) {
      tltest::TypeInto(w->txtRows, QString::fromUtf8(r.typed));
      EXPECT_EQ(w->Grid().CellText(2, kRowsCol), QString::fromUtf8(r.cell)) << at << " " << r.typed;
    }
    messages_.calls.clear();
    w->cmdGenerate->click();
    QStringList values;
    std::shared_ptr<tl::ado::Recordset> rs = tl::svOpenRs(conn_, QStringLiteral("Select [Amount] From [NewTable] Order By 1"), QStringLiteral("ReadOnly"));
    // MachineNumber makes the values independent of the session, so one list serves both. The
    // sequence starts at 1000 and adds 2.5 per row: 1000, 1002.5, 1005.
    for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) values << tl::MachineNumber(rs->Value(0).ToDouble());
    EXPECT_EQ(values, (QStringList{QStringLiteral("1000"), QStringLiteral("1002.5"), QStringLiteral("1005")})) << at;
    // Releases the query first, since SQLite refuses to drop a table that is still being read.
    rs.reset();
    // Answering No leaves the definition unsaved, so the next session starts from an untitled one
    // again.
    messages_.answers = {tl::vbNo};
    w->reject();
    // The next pass generates a table of the same name and would otherwise be asked about the
    // existing one.
    ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Drop Table [NewTable]")));
  }
}

// A picker that answers at once, as the user would: the answer is put where the picker's call
// reads it.
class AnsweringPicker : public tl::DialogForm {
 public:
  explicit AnsweringPicker(std::function<void()> answer) : answer_(std::move(answer)) {
    auto* layout = new QVBoxLayout(this);
    auto* list = new QListWidget(this);
    list->setObjectName(QString::fromLatin1(tl::kTableList));
    auto* none = new QPushButton(QStringLiteral("None"), this);
    none->setObjectName(QString::fromLatin1(tl::kNoneButton));
    none->hide();
    layout->addWidget(list);
    layout->addWidget(none);
  }
  bool Initialize(const std::vector<tl::Variant>&) override { return true; }

 protected:
  void showEvent(QShowEvent* e) override {
    tl::DialogForm::showEvent(e);
    // The zero timer waits until control is back in the event loop, so the dialog is closed after
    // it has been shown and not in the middle of its show event. The answer is put in place before
    // done, because the caller reads it once the dialog has closed.
    QTimer::singleShot(0, this, [this] {
      answer_();
      done(QDialog::Accepted);
    });
  }

 private:
  std::function<void()> answer_;
};

TEST_F(DesignerWindowTest, ParameterLinksAnsweredByThePickers) {
  const auto answer = [](const char* name, std::function<void()> f) {
    // The factory keeps its own copy of the answer, since it runs long after this helper has
    // returned.
    tl::RegisterFormFactory(QString::fromLatin1(name), [f] { return std::make_unique<AnsweringPicker>(f); });
  };
  answer(tl::kFormSelectTable, [] { tl::PickedTable = QStringLiteral("Orders"); });
  answer(tl::kFormSelectField, [] { tl::PickedField = QStringLiteral("Amount"); });
  // This picker reports through two variables, the criteria text and a flag telling whether the
  // user cancelled, so both are set.
  answer(tl::kFormQuery, [] {
    tl::CriteriaText = QStringLiteral("[Amount] > 5");
    tl::bCriteriaCancelled = false;
  });
  answer(tl::kFormSelectDate, [] { tl::PickedDate = tl::Variant(tl::OleDate{tl::OleDateFromParts(2024, 2, 29)}); });
  frmCreateTablesColumn d;
  d.Init(nullptr, 3, conn_, nullptr);
  d.SetEntries({QStringLiteral("RandomItem(Select [Column=?] From [Table=?] [Where=?])"), QStringLiteral("RandomDate([FromDate=?],[ToDate=?])")});
  // The table is picked first, because the column and criteria pickers work on the table named in
  // the same entry.
  d.ClickLink(true, QStringLiteral("Table"));
  d.ClickLink(true, QStringLiteral("Column"));
  d.ClickLink(true, QStringLiteral("Where"));
  // The entry holds the picked criteria with its brackets escaped, while the link shows them
  // plain, with just ">" turned into an HTML entity.
  EXPECT_EQ(d.Entries().at(0), QStringLiteral("RandomItem(Select [Column=Amount] From [Table=Orders] [Where=\\[Amount\\] > 5])"));
  EXPECT_TRUE(d.MarkupFrom->text().contains(QStringLiteral(">[Amount] &gt; 5</a>"))) << d.MarkupFrom->text().toStdString();
  // Choosing the other entry loads its labels and links, so the clicks that follow change
  // RandomDate and no longer RandomItem.
  d.lstColSource->setCurrentRow(1);
  EXPECT_EQ(d.lbl1->text(), QStringLiteral("Between:"));
  // The flag selects which of the two parameter texts is clicked: true for the first, false for
  // the second, here ToDate.
  d.ClickLink(false, QStringLiteral("ToDate"));
  EXPECT_EQ(d.Entries().at(1), QStringLiteral("RandomDate([FromDate=?],[ToDate=2024-02-29])"));
  EXPECT_TRUE(d.bDirty);
  // The registered factories outlast this test; a null one takes the place of each, so later tests
  // do not get these prepared answers.
  for (const char* name : {tl::kFormSelectTable, tl::kFormSelectField, tl::kFormQuery, tl::kFormSelectDate})
    tl::RegisterFormFactory(QString::fromLatin1(name), nullptr);
  d.bDirty = false;
}

TEST_F(DesignerWindowTest, ColumnLinksListsTheTablesColumns) {
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("CREATE TABLE [T] ([A] INTEGER, [B] TEXT, [C] TEXT)")));
  tl::frmColLinks d;
  ASSERT_TRUE(d.Initialize({tl::ObjectVariant(conn_), tl::Variant(QStringLiteral("T"))}));
  QStringList items;
  for (int i = 0; i < d.cmbLinkFromColumn->count(); ++i) items << d.cmbLinkFromColumn->itemText(i);
  // The first item is a prompt and not a column, so the table's columns start at index 1, in the
  // order of their definition.
  EXPECT_EQ(items, (QStringList{QStringLiteral("Select Column"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
  EXPECT_EQ(d.cmbLinkFromColumn->currentIndex(), 0);
  tl::frmColLinks missing;
  // A table that does not exist makes Initialize fail instead of showing an empty list.
  EXPECT_FALSE(missing.Initialize({tl::ObjectVariant(conn_), tl::Variant(QStringLiteral("NoSuchTable"))}));
}

}  // namespace
}  // namespace tltest
