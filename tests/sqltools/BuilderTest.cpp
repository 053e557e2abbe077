// The criteria builder: its insertion rules and parameter selection on plain text, its function
// lists, the function sections shipped in the program data file, and the dialog driven offscreen
// (the Query dialog, criteria-only and formula modes, and PickCriteria from an analysis dialog).
#include "shared/PersonText.h"
#include "sqltools/CriteriaEditing.h"
#include "sqltools/FunctionSections.h"
#include "sqltools/ui/frmQuery.h"
#include "sqltools/ui/SqlToolsForms.h"

#include "analysis/digital/ui/frmStats.h"
#include "analysis/exceptions/ExceptionsTestSupport.h"
#include "data/dialect/JetFunctions.h"
#include "shared/TaggedFile.h"
#include "shared/ui/Pickers.h"
#include "shared/ui/frmSelectDate.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "support/TestEnv.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QPointer>
#include <QApplication>

#include <sqlite3.h>

// Readable failures of text comparisons (once per translation unit, also in a batch build).
#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
// Plain-text cases apply edits to an ExprEdit and compare Show's rendering of text, caret and
// selection. The section cases parse function lists and hold them against a live SQLite
// connection. The fixture cases build a Sales table in a store and drive the dialogs' widgets
// directly, answering prompts and modal windows from queued answers or timers. Input and result
// travel through globals such as tl::CriteriaText, tl::QueryMode, tl::bCriteriaCancelled and
// tl::ResultTableName, so the inputs a case depends on have to be set before Initialize.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace tltest {
namespace {

using tl::ExprEdit;

// "|" marks the caret, "[...]" the selection.
QString Show(const ExprEdit& e) {
  QString t = e.text;
  if (e.selLength > 0) {
    // The closing bracket goes in first because inserting at selStart would shift the end by one.
    // With "Left(string,length)", start 5 and length 6, "]" lands at 11 and then "[" at 5.
    t.insert(e.selStart + e.selLength, QLatin1Char(']'));
    t.insert(e.selStart, QLatin1Char('['));
  } else {
    t.insert(e.selStart, QLatin1Char('|'));
  }
  return t;
}

TEST(InsertExprText, InsertionRules) {
  struct Step {
    const char* text;
    // The cases pass 1 for function entries and 0 for columns, operators, digits, quotes and
    // dates.
    int mode;
  };
  struct Case {
    const char* name;
    // Filled by position: text, caret or selection start, selection length. {"Name = Smith", 7, 5}
    // therefore has Smith selected.
    ExprEdit start;
    std::vector<Step> steps;
    const char* expected;
  } cases[] = {
      {"column, operator and digits", {}, {{"Amount", 0}, {"=", 0}, {"1", 0}, {"0", 0}, {"0", 0}}, "Amount = 100|"},
      {"function, then a column for its first parameter and a digit for the second",
       {},
       {{"Left(string,length)", 1}, {"Name", 0}, {"3", 0}},
       "Left(Name,3|) "},
      {"a function selects its first parameter", {}, {{"Left(string,length)", 1}}, "Left([string],length) "},
      {"a column over the first parameter selects the next", {}, {{"Left(string,length)", 1}, {"Name", 0}}, "Left(Name,[length]) "},
      {"a blank after the comma: nothing selected", {}, {{"Left(string, length)", 1}, {"Name", 0}}, "Left(Name, |length) "},
      {"a function without parameters: caret between the parentheses", {}, {{"Now()", 1}}, "Now(|) "},
      {"quote button appends a pair", {QStringLiteral("Name = "), 7, 0}, {{"\"\"", 0}}, "Name = \"|\" "},
      {"quote button quotes a selection", {QStringLiteral("Name = Smith"), 7, 5}, {{"\"\"", 0}}, "Name = \"Smith\"|"},
      {"a function replaces a selection", {QStringLiteral("x + y"), 4, 1}, {{"Abs(number)", 1}}, "x + Abs([number])"},
      {"a word at the very start", {QStringLiteral("= 1"), 0, 0}, {{"Amount", 0}}, "Amount |= 1"},
      {"a date literal", {QStringLiteral("[When] >="), 9, 0}, {{"#2024-03-31#", 0}}, "[When] >= #2024-03-31# |"},
  };
  for (const Case& c : cases) {
    ExprEdit e = c.start;
    // The steps share one ExprEdit, so the selection one step leaves is what the next replaces:
    // Left([string],length) takes Name and becomes Left(Name,[length]), which takes 3 and becomes
    // Left(Name,3|).
    for (const Step& s : c.steps) tl::InsertExprText(e, QString::fromUtf8(s.text), s.mode);
    EXPECT_EQ(Show(e), QString::fromUtf8(c.expected)) << c.name;
  }
}

TEST(FindNextFuncParm, CountsNestedCallsInsideTheParameter) {
  // Positions count from 1 and the result is the distance to the end of the parameter. From the M
  // at 6, the commas inside Mid's parentheses are passed over and the one at 16 ends it: 16 - 6 =
  // 10.
  EXPECT_EQ(tl::FindNextFuncParm(QStringLiteral("Left(Mid(a,1,2),3)"), 6), 10);
  EXPECT_EQ(tl::FindNextFuncParm(QStringLiteral("Left(a,length) "), 8), 6);
  // With neither a comma nor a closing parenthesis, the parameter runs to the end of the text.
  EXPECT_EQ(tl::FindNextFuncParm(QStringLiteral("abc"), 1), 3);
}

TEST(SelectParamAtCaret, SelectsTheWholeParameterUnderTheCaret) {
  struct Case {
    const char* text;
    // Counted from 0. In Mid(Name,2,3), 9 is just before the 2 and 10 just after it, and both
    // select it; 13 is past the closing parenthesis, so the caret stays without a selection.
    int caret;
    const char* expected;
  } cases[] = {
      {"Mid(Name,2,3)", 9, "Mid(Name,[2],3)"},
      {"Mid(Name,2,3)", 10, "Mid(Name,[2],3)"},
      {"Mid(Name,2,3)", 13, "Mid(Name,2,3)|"},
      {"Left(Mid(a,1,2),3)", 6, "Left([Mid(a,1,2)],3)"},
      {"a + b", 2, "a |+ b"},
  };
  for (const Case& c : cases) {
    ExprEdit e{QString::fromUtf8(c.text), c.caret, 0};
    (void)tl::SelectParamAtCaret(e);
    EXPECT_EQ(Show(e), QString::fromUtf8(c.expected)) << c.text << " at " << c.caret;
  }
}

TEST(FinishedCriteriaText, WildcardsOnlyInLikeOperandsOfConditions) {
  EXPECT_EQ(tl::FinishedCriteriaText(QStringLiteral("Name Like 'J*'"), 0), QStringLiteral("Name Like 'J%'"));
  // One text holds both kinds of operand: "?x*" after LIKE becomes "_x%", while 'a*b' after =
  // keeps its star. The keyword's case and the kind of quote mark make no difference.
  EXPECT_EQ(tl::FinishedCriteriaText(QStringLiteral("[a] LIKE \"?x*\" And [b] = 'a*b'"), 0), QStringLiteral("[a] LIKE \"_x%\" And [b] = 'a*b'"));
  EXPECT_EQ(tl::FinishedCriteriaText(QStringLiteral("[Qty] * 2"), 0), QStringLiteral("[Qty] * 2"));
  // With 1, the value tl::QueryMode has for a formula, quoted '*' and '?' come back as typed.
  EXPECT_EQ(tl::FinishedCriteriaText(QStringLiteral("Replace([a],'*','?')"), 1), QStringLiteral("Replace([a],'*','?')"));
  // The working database's Like reads "*" and "?" itself.
  EXPECT_EQ(tl::FinishedCriteriaText(QStringLiteral("Name Like 'J*'"), 0, false), QStringLiteral("Name Like 'J*'"));
  EXPECT_FALSE(tl::UsesAnsiWildcards(QStringLiteral("JET")));
  EXPECT_FALSE(tl::UsesAnsiWildcards(QStringLiteral("EXCEL")));
  EXPECT_TRUE(tl::UsesAnsiWildcards(QStringLiteral("MySQL")));
}

TEST(FunctionSections, CategoriesEntriesAndHiddenFunctions) {
  // An entry ahead of the first heading belongs to no category and is dropped, "=-" keeps an entry
  // out of the list, and a leading tab is ignored, so Text ends up with Len and Trim alone.
  const auto cats = tl::ParseFunctionSection(QStringLiteral(
      "=Orphan(x)|never shown\r\nText\r\n=Len(string)|Length\r\n=-Hidden()|x\r\n\t=Trim(string)|Trims\r\nNumbers\r\n"
      "=Abs(number)|Absolute value\r\n=Many(a,,b,c,d,e,f,g,h,i)|\r\n=Bare|no parentheses\r\n"));
  ASSERT_EQ(cats.size(), 2u);
  EXPECT_EQ(cats[0].name, QStringLiteral("Text"));
  ASSERT_EQ(cats[0].functions.size(), 2u);
  EXPECT_EQ(cats[0].functions[0].entry, QStringLiteral("Len(string)"));
  EXPECT_EQ(cats[0].functions[0].description, QStringLiteral("Length"));
  EXPECT_EQ(cats[0].functions[1].entry, QStringLiteral("Trim(string)"));
  // The gap between a and b closes up and i is cut off, which leaves eight parameters from the ten
  // slots in the line.
  EXPECT_EQ(cats[1].functions[1].entry, QStringLiteral("Many(a,b,c,d,e,f,g,h)"));
  EXPECT_EQ(cats[1].functions[2].entry, QStringLiteral("Bare"));
  EXPECT_EQ(tl::FunctionSectionName(QStringLiteral("MySQL")), QStringLiteral("MYSQLfunctions"));
  // EXCEL has no section of its own here and shares the JET one; other dialect names are put in
  // capitals, so "oracle" finds ORACLEfunctions.
  EXPECT_EQ(tl::FunctionSectionName(QStringLiteral("EXCEL")), QStringLiteral("JETfunctions"));
  EXPECT_EQ(tl::FunctionSectionName(QStringLiteral("oracle")), QStringLiteral("ORACLEfunctions"));
}

// The working database's section lists exactly the functions the SQLite provider registers.
TEST(FunctionSections, JetSectionMatchesTheRegisteredFunctions) {
  const QString file = tltest::SourcePath(QStringLiteral("data")) + QStringLiteral("/brivex.dat");
  QSet<QString> listed, named;  // listed: offered in the dialog; named: offered or kept out with "-"
  for (const auto& c : tl::ReadFunctionSection(file, QStringLiteral("JET")))
    for (const auto& f : c.functions) listed << f.entry.left(f.entry.indexOf(QLatin1Char('('))).toLower();
  // The raw section is read as well because ReadFunctionSection leaves out the "=-" entries, and a
  // function hidden on purpose must still count as known in the comparison below.
  for (QString line : tl::ReadTextFile(file, QStringLiteral("JETfunctions"), false).split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (!line.startsWith(QLatin1Char('='))) continue;
    line = line.mid(line.startsWith(QStringLiteral("=-")) ? 2 : 1);
    named << line.left(line.indexOf(QLatin1Char('('))).toLower();
  }
  // An empty section would let the loop over the named functions pass without checking one.
  ASSERT_FALSE(listed.isEmpty());
  // Each call opens its own in-memory database, so the difference between names(true) and
  // names(false) comes from RegisterJetFunctions alone.
  auto names = [](bool registered) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    if (registered) tl::RegisterJetFunctions(db);
    QSet<QString> out;
    sqlite3_stmt* st = nullptr;
    // SQLite lists a function once per signature; collecting lower-case names in a set folds those
    // rows into one and makes the comparison independent of case.
    sqlite3_prepare_v2(db, "SELECT name FROM pragma_function_list", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).toLower();
    // The statement has to be finalized first: sqlite3_close refuses to close a connection that
    // still has open statements.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  };
  const QSet<QString> registered = names(true);
  for (const QString& f : named) EXPECT_TRUE(registered.contains(f)) << f.toStdString() << " is in the section but not registered";
  // Every function of the dialect the provider adds (not its own helpers) is listed.
  const QSet<QString> plain = names(false);
  // The difference goes by name, so a function that plain SQLite already has under the same name
  // is in both sets and is not asked for here.
  for (const QString& f : registered - plain)
    if (!f.startsWith(QStringLiteral("jet")) && !f.startsWith(QStringLiteral("tl_"))) {
      EXPECT_TRUE(named.contains(f)) << f.toStdString() << " is registered but not in the section";
    }
  for (const char* section : {"MYSQLfunctions", "MSSQLfunctions", "ORACLEfunctions", "DB2functions"})
    EXPECT_FALSE(tl::ReadTextFile(file, QString::fromLatin1(section), false).isEmpty()) << section;
}

// ---- The dialog ----

class BuilderTest : public ExceptionsTest {
 protected:
  void SetUp() override {
    ExceptionsTest::SetUp();
    // A skip or fatal failure inside the base SetUp only returns from that function, so it must be
    // checked here before the store is used.
    if (IsSkipped() || HasFatalFailure()) return;
    tl::InstallSqlToolsForms();
    // Columns are addressed by position from 0 in the cases: 1 is Sales Region, 2 Name, 3 Amount,
    // 4 When. The blank in Sales Region forces brackets on insertion, and [Amount] > 100 matches
    // only row 2.
    MakeRows("Sales", "[Id] INTEGER, [Sales Region] TEXT(20), [Name] TEXT(20), [Amount] DOUBLE, [When] DATETIME",
             {{tl::Variant(1), tl::Variant(QStringLiteral("N")), tl::Variant(QStringLiteral("Jo")), tl::Variant(50.0), tl::Variant()},
              {tl::Variant(2), tl::Variant(QStringLiteral("S")), tl::Variant(QStringLiteral("Al")), tl::Variant(150.0), tl::Variant()}});
  }
  // Arguments by position, the same for frmQuery and frmStats: connection, table name, and a
  // widget that is null here.
  std::vector<tl::Variant> Args() { return {tl::ObjectVariant(conn_), tl::Variant(T("Sales")), tl::WidgetVariant(nullptr)}; }
};

TEST_P(BuilderTest, QueryDialogRunsTheQueryWithItsChoices) {
  tl::CriteriaText = QStringLiteral("[Amount] > 100");
  tl::QueryMode = 0;
  tl::frmQuery d;
  ASSERT_TRUE(d.Initialize(Args()));
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Query From ") + T("Sales"));
  EXPECT_TRUE(tl::ResultTableName.isEmpty());
  EXPECT_EQ(d.txtExpr->toPlainText(), QStringLiteral("[Amount] > 100"));
  EXPECT_EQ(d.OutputFieldList(), QStringLiteral("*"));
  // With each column ticked the list is "*"; unticking 1, 2 and 4 leaves Id and Amount, which must
  // then be written out by name.
  d.lstSelectedColumns->item(1)->setCheckState(Qt::Unchecked);
  d.lstSelectedColumns->item(2)->setCheckState(Qt::Unchecked);
  d.lstSelectedColumns->item(4)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(d.OutputFieldList(), QStringLiteral("[Id],[Amount]"));
  // Save As Query and Write To Table exclude each other; a view has no order.
  d.chkSaveAsQuery->click();
  EXPECT_FALSE(d.chk2TBL->isChecked());
  EXPECT_FALSE(d.cmdOrder->isEnabled());
  d.chk2TBL->click();
  EXPECT_FALSE(d.chkSaveAsQuery->isChecked());
  EXPECT_TRUE(d.cmdOrder->isEnabled());
  // Write To Table is still ticked from the click above, so the accepted query leaves a table that
  // Rows can read back.
  d.chk2XLS->setChecked(false);
  // Row limits: refused below 1.
  d.chkLimitRows->setChecked(true);
  for (const char* bad : {"0", "abc"}) {
    // Emptied on each turn, so a count of 1 proves that this very click gave a single message.
    messages_.calls.clear();
    d.txtLimit->setText(QString::fromLatin1(bad));
    d.cmdDone->click();
    ASSERT_EQ(messages_.calls.size(), 1u) << bad;
    EXPECT_EQ(messages_.calls[0].prompt, std::string(bad) == "0" ? QStringLiteral("Row Limit must be >= 1")
                                                                 : tl::PersonNumberRefusal(QStringLiteral("Limit # Rows To"),
                                                                                           QString::fromLatin1(bad)));
  }
  // A refusal leaves the dialog usable, so the same one now takes 25. That is above the single
  // match, and the result is the one row 2|150 with the two ticked columns.
  d.txtLimit->setText(QStringLiteral("25"));
  d.cmdDone->click();
  EXPECT_EQ(d.result(), QDialog::Accepted) << Messages().join(QStringLiteral("\n")).toStdString();
  Forget(T("SalesQuery"));
  EXPECT_EQ(Rows(T("SalesQuery")), (QStringList{QStringLiteral("2|150")}));
}

// Opened by the main window (deleted on close, waited for by name): a successful query unloads
// the dialog, although it hid itself while the command ran, so the window goes on to show the
// result.
TEST_P(BuilderTest, ASuccessfulQueryUnloadsTheDialog) {
  tl::CriteriaText = QStringLiteral("[Amount] > 100");
  tl::QueryMode = 0;
  // The dialog deletes itself on close, so it must live on the heap without another owner.
  // QPointer turns null at that moment, which is what the last check reads.
  QPointer<tl::frmQuery> d = new tl::frmQuery;
  d->setObjectName(QStringLiteral("frmQuery"));
  d->setAttribute(Qt::WA_DeleteOnClose);
  ASSERT_TRUE(d->Initialize(Args()));
  d->chk2XLS->setChecked(false);
  d->chk2TBL->setChecked(true);
  d->chkSaveAsQuery->setChecked(false);
  // Queued before exec, because exec blocks: the click has to arrive from inside its event loop.
  QTimer::singleShot(0, d.data(), [d] { d->cmdDone->click(); });
  d->exec();
  Forget(T("SalesQuery"));
  EXPECT_EQ(tl::ResultTableName, T("SalesQuery"));
  // Outside a running event loop processEvents does not carry out deleteLater, so the
  // DeferredDelete events are sent explicitly. The loop ends as soon as d is null and gives up
  // after 20 rounds.
  for (int i = 0; i < 20 && d; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(d.isNull());
}

TEST_P(BuilderTest, CriteriaOnlyHandsBackTheTextOrNothing) {
  tl::QueryMode = 0;
  {
    tl::CriteriaText = QStringLiteral("Name Like 'J*'");
    tl::frmQuery d;
    // Criteria-only mode can be asked for by this property or by the bCriteriaOnly member, as the
    // second block does; both are set before Initialize.
    d.setProperty(tl::kCriteriaOnlySwitch, true);
    ASSERT_TRUE(d.Initialize(Args()));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Where Criteria For ") + T("Sales"));
    EXPECT_TRUE(d.frameOptions->isHidden());
    d.cmdDone->click();
    EXPECT_EQ(tl::CriteriaText, GetParam() == Store::Sqlite ? QStringLiteral("Name Like 'J*'") : QStringLiteral("Name Like 'J%'"));
    EXPECT_FALSE(tl::bCriteriaCancelled);
    EXPECT_FALSE(Exists(T("SalesQuery")));
  }
  {
    tl::frmQuery d;
    d.bCriteriaOnly = true;
    ASSERT_TRUE(d.Initialize(Args()));
    // The text the first block left in CriteriaText must not pass for an answer, so Cancel has to
    // end with it empty and the flag set.
    d.cmdCancel->click();
    EXPECT_TRUE(tl::CriteriaText.isEmpty());
    EXPECT_TRUE(tl::bCriteriaCancelled);
  }
}

TEST_P(BuilderTest, ClicksBuildTheConditionAndFormulaModeLocksTheCriterionButtons) {
  tl::CriteriaText.clear();
  tl::QueryMode = 0;
  tl::frmQuery d;
  d.bCriteriaOnly = true;
  ASSERT_TRUE(d.Initialize(Args()));
  d.ColumnDoubleClick(1);  // Sales Region
  // Buttons go by index: 0 inserts the equals sign and 14 a pair of quotes.
  d.OperatorClick(0);
  d.OperatorClick(14);
  EXPECT_EQ(d.txtExpr->toPlainText(), QStringLiteral("[Sales Region] = \"\" "));
  d.cmdClear->click();  // the sink answers OK, which is not Yes: nothing is cleared
  EXPECT_FALSE(d.txtExpr->toPlainText().isEmpty());
  messages_.answers.push_back(tl::vbYes);
  d.cmdClear->click();
  EXPECT_TRUE(d.txtExpr->toPlainText().isEmpty());
  // The Date button through the date picker: the working database writes #yyyy-mm-dd#.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* picker = qobject_cast<tl::frmSelectDate*>(w)) {
        picker->MonthView1->setSelectedDate(QDate(2024, 3, 31));
        picker->cmdDone->click();
      }
  });
  d.OperatorClick(32);
  // The date is the same for both stores and only the delimiters differ. The blank after it comes
  // from the insertion.
  if (GetParam() == Store::Sqlite) {
    EXPECT_EQ(d.txtExpr->toPlainText(), QStringLiteral("#2024-03-31# "));
  }
  else EXPECT_EQ(d.txtExpr->toPlainText(), QStringLiteral("'2024-03-31' "));

  tl::QueryMode = 1;
  // A second dialog is needed, since the mode is set before Initialize and decides which controls
  // are enabled.
  tl::frmQuery f;
  f.bCriteriaOnly = true;
  ASSERT_TRUE(f.Initialize(Args()));
  EXPECT_FALSE(f.FrameCriterion->isEnabled());
  EXPECT_FALSE(f.chkLimitRows->isEnabled());
  EXPECT_TRUE(f.cmdOperators[9]->isEnabled());
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Where Criteria For ") + T("Sales"));
  f.txtExpr->setPlainText(QStringLiteral("Replace([Name],'*','?')"));
  f.cmdDone->click();
  EXPECT_EQ(tl::CriteriaText, QStringLiteral("Replace([Name],'*','?')"));
  // The mode is a global, so it goes back to conditions for the cases that run later in this
  // process.
  tl::QueryMode = 0;
}

// An analysis dialog opens the builder through PickCriteria; what Finished gives lands in its
// criteria field, and a Cancel leaves the field alone.
TEST_P(BuilderTest, PickCriteriaFromTheStatisticsDialog) {
  tl::frmStats stats;
  ASSERT_TRUE(stats.Initialize(Args()));
  auto* field = stats.findChild<QLineEdit*>(QStringLiteral("txtCriteria"));
  ASSERT_NE(field, nullptr);
  // The builder is answered once it shows (PickCriteria lets events run before it shows it).
  auto answer = [](bool finish) {
    // The timer has no parent and outlives this call, so it disposes of itself on both ways out:
    // after answering or after giving up.
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, finish, tries] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* q = qobject_cast<tl::frmQuery*>(w); q && q->isVisible()) {
          // Stopped before the dialog is touched, so that events run by the clicks cannot fire it
          // again and enter the text twice. deleteLater is used because the timer is still
          // emitting its signal.
          poll->stop();
          poll->deleteLater();
          q->ColumnDoubleClick(2);  // Name
          q->OperatorClick(31);     // Like
          q->txtExpr->setPlainText(q->txtExpr->toPlainText() + QStringLiteral("'A*'"));
          (finish ? q->cmdDone : q->cmdCancel)->click();
          return;
        }
      // At 10 ms a tick this gives up after about five seconds, if no builder becomes visible.
      if (++*tries > 500) {
        poll->stop();
        poll->deleteLater();
      }
    });
    poll->start(10);
  };
  auto click = [field] {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), field->mapToGlobal(QPointF(3, 3)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers synchronously, so the builder has opened and closed by the time click()
    // returns. That is why answer() must be called first.
    QApplication::sendEvent(field, &press);
  };
  const QString expected = GetParam() == Store::Sqlite ? QStringLiteral("Name LIKE 'A*'") : QStringLiteral("Name LIKE 'A%'");
  field->setText(QString());
  tl::CriteriaText.clear();  // an empty field starts from the last criteria
  answer(true);
  click();
  EXPECT_EQ(field->text(), expected);
  // The builder is edited again before the Cancel, so an unchanged field shows that the edits were
  // thrown away.
  answer(false);
  click();
  EXPECT_EQ(field->text(), expected);
  EXPECT_TRUE(tl::bCriteriaCancelled);
}

INSTANTIATE_TEST_SUITE_P(Stores, BuilderTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);

}  // namespace
}  // namespace tltest
