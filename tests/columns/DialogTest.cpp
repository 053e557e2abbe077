// The calculated columns dialog driven offscreen: the kind set-up, Add with the recent list, a
// cancelled Add, the formula builder in formula mode, formula files, and the Close question.
#include "columns/ui/frmAddCalculatedColumns.h"
#include "sqltools/ui/frmQuery.h"

#include "analysis/exceptions/ExceptionsTestSupport.h"
#include "shared/Settings.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/Pickers.h"
#include "workspace/database/WorkspaceServices.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

// Readable failures of text comparisons (once per translation unit, also in a batch build).
#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace tltest {
namespace {

using tl::Variant;

class CalcDialogTest : public ExceptionsTest {
 protected:
  void SetUp() override {
    ExceptionsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    tl::WriteSetting(QStringLiteral("AddCalculatedColumnsMRU"), QStringLiteral("Count"), Variant(0));
    MakeRows("T", "[Id] INTEGER, [Amount] DOUBLE, [D1] DATETIME, [D2] DATETIME, [RowNumber] INTEGER",
             {{Variant(1), Variant(2.5), Variant::Date(45000), Variant::Date(44990), Variant(0)},
              {Variant(2), Variant(4.0), Variant::Date(45001), Variant::Date(45000), Variant(0)}});
  }
  std::vector<Variant> Args() { return {tl::ObjectVariant(conn_), Variant(T("T")), tl::WidgetVariant(nullptr)}; }
  void Kind(tl::frmAddCalculatedColumns& d, const char* kind) {
    d.cmbTypes->setCurrentText(QString::fromLatin1(kind));
    d.SetUpKind();
  }
};

TEST_P(CalcDialogTest, KindSetUp) {
  tl::frmAddCalculatedColumns d;
  ASSERT_TRUE(d.Initialize(Args()));
  EXPECT_EQ(d.cmbTypes->currentText(), QStringLiteral("Number"));
  EXPECT_EQ(d.lblWidthDecs->text(), QStringLiteral("# Decs:"));
  EXPECT_EQ(d.txtWidthDecs->text(), QStringLiteral("2"));
  EXPECT_TRUE(d.txtColumnName->text().isEmpty());
  EXPECT_TRUE(d.txtCriteria->toPlainText().isEmpty());
  EXPECT_EQ(d.cmbRecent->currentText(), QStringLiteral("Recent Formulas..."));
  EXPECT_FALSE(d.changed());
  struct Case {
    const char* kind;
    const char* label;
    bool widthShown;
    const char* name;     // "" unchanged
    const char* formula;
    int columns1, columns2;  // entries, -1 hidden
  } cases[] = {
      {"Text", "Width:", true, "", "", -1, -1},
      {"Date", "", false, "", "", -1, -1},
      {"RowNumber", "", false, "RowNumber0", "RowNumber", -1, -1},  // the table has a RowNumber column
      {"RandomNumber", "# Decs:", true, "RandomNumber", "RandomNumber", -1, -1},
      {"AccumulatedValue", "# Decs:", true, "AccumulatedValue", "AccumulatedValue", 3, -1},
      {"DaysDifference", "", false, "DaysDifference", "DaysDifference", 2, 2},
      {"NumberToDate", "Mask:", true, "", "NumberToDate", 3, -1},
  };
  for (const Case& c : cases) {
    d.txtColumnName->setText(QStringLiteral("Mine"));
    d.txtCriteria->setPlainText(QStringLiteral("typed"));
    Kind(d, c.kind);
    EXPECT_EQ(d.lblWidthDecs->text(), QString::fromLatin1(c.label)) << c.kind;
    EXPECT_EQ(d.txtWidthDecs->isVisibleTo(&d), c.widthShown) << c.kind;
    EXPECT_EQ(d.txtColumnName->text(), *c.name ? QString::fromLatin1(c.name) : QStringLiteral("Mine")) << c.kind;
    EXPECT_EQ(d.txtCriteria->toPlainText(), QString::fromLatin1(c.formula)) << c.kind;
    EXPECT_EQ(d.cmbColumns->isVisibleTo(&d) ? d.cmbColumns->count() : -1, c.columns1) << c.kind;
    EXPECT_EQ(d.cmbColumns1->isVisibleTo(&d) ? d.cmbColumns1->count() : -1, c.columns2) << c.kind;
  }
  EXPECT_EQ(d.txtWidthDecs->text(), QStringLiteral("MDY"));
  EXPECT_TRUE(d.changed());
  // A screen reader tells the two column lists of "DaysDifference" apart, and hears each one's item.
  Kind(d, "DaysDifference");
  d.show();
  QAccessibleInterface* first = QAccessible::queryAccessibleInterface(d.cmbColumns);
  QAccessibleInterface* second = QAccessible::queryAccessibleInterface(d.cmbColumns1);
  EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Source Column"));
  EXPECT_EQ(second->text(QAccessible::Name), QStringLiteral("Second Source Column"));
  EXPECT_EQ(second->text(QAccessible::Value), d.cmbColumns1->currentText());
  d.hide();
}

TEST_P(CalcDialogTest, AddRecordsTheRecentEntryOnceAndColumnKindsNeedTheirColumns) {
  tl::frmAddCalculatedColumns d;
  ASSERT_TRUE(d.Initialize(Args()));
  Kind(d, "DaysDifference");
  EXPECT_FALSE(d.Add());  // no columns chosen: a beep, nothing added
  EXPECT_FALSE(tl::svColumnExists(conn_, T("T"), QStringLiteral("DaysDifference")));
  Kind(d, "Number");
  d.txtColumnName->setText(QStringLiteral("Twice"));
  d.txtCriteria->setPlainText(QStringLiteral("[Amount] * 2  \n"));
  ASSERT_TRUE(d.Add()) << Messages().join(QStringLiteral("\n")).toStdString();
  EXPECT_EQ(d.txtCriteria->toPlainText(), QStringLiteral("[Amount] * 2"));
  EXPECT_TRUE(Messages().contains(QStringLiteral("Twice added")));
  EXPECT_FALSE(d.changed());
  d.txtColumnName->setText(QStringLiteral("Twice2"));
  ASSERT_TRUE(d.Add());
  EXPECT_EQ(d.Recent().Count(), 2);
  // The same definition again: one entry, first.
  d.txtColumnName->setText(QStringLiteral("Twice"));
  messages_.calls.clear();
  EXPECT_FALSE(d.Add());  // the name is taken now
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Twice already exists")});
  EXPECT_EQ(d.cmbRecent->count(), 4);  // first text, two entries, reset text
  // A recent entry fills the dialog again, the name made unique.
  d.ApplyRecent(2);
  EXPECT_EQ(d.txtColumnName->text(), QStringLiteral("Twice0"));
  EXPECT_EQ(d.txtCriteria->toPlainText(), QStringLiteral("[Amount] * 2"));
  // The reset entry asks; Yes empties the list.
  messages_.answers.push_back(tl::vbYes);
  d.ApplyRecent(d.cmbRecent->count() - 1);
  EXPECT_EQ(d.Recent().Count(), 0);
  EXPECT_EQ(d.cmbRecent->count(), 2);
}

// A Cancel part-way through the rows keeps the column with the rows done and says so once; the
// dialog records no macro line and no recent entry, and says nothing of an added column.
TEST_P(CalcDialogTest, ACancelledAddRecordsNothing) {
  tl::frmAddCalculatedColumns d;
  ASSERT_TRUE(d.Initialize(Args()));
  QStringList recorded;
  const tl::ScriptLineRecorder previous = tl::SetScriptLineRecorder([&recorded](const QString& line) { recorded << line; });
  const bool wasRecording = tl::bMacroRecording;
  tl::bMacroRecording = true;
  Kind(d, "Text");
  d.txtColumnName->setText(QStringLiteral("Digits"));
  d.txtWidthDecs->setText(QStringLiteral("10"));
  d.txtCriteria->setPlainText(QStringLiteral("@regexmatch(Id,(\\d+))"));
  messages_.calls.clear();
  status_.polls = 0;
  status_.cancelAtPoll = 2;  // before the second row
  const bool added = d.Add();
  status_.cancelAtPoll = 0;
  tl::bMacroRecording = wasRecording;
  tl::SetScriptLineRecorder(previous);
  EXPECT_FALSE(added);
  EXPECT_TRUE(recorded.isEmpty()) << recorded.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(d.Recent().Count(), 0);
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Operation Cancelled. The new column Digits of ") + T("T") +
                                    QStringLiteral(" was kept with the values of the first 1 rows; the other rows have none.")});
  EXPECT_TRUE(tl::svColumnExists(conn_, T("T"), QStringLiteral("Digits")));
}

TEST_P(CalcDialogTest, FormulaBuilderInFormulaMode) {
  tl::frmAddCalculatedColumns d;
  ASSERT_TRUE(d.Initialize(Args()));
  d.txtCriteria->setPlainText(QStringLiteral("[Amount]"));
  d.txtCriteria->moveCursor(QTextCursor::End);  // the builder takes the caret of the formula box
  // Answered once it shows (the dialog lets events run before it shows the builder).
  auto* poll = new QTimer;
  int tries = 0;
  QObject::connect(poll, &QTimer::timeout, [poll, &tries] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* q = qobject_cast<tl::frmQuery*>(w); q && q->isVisible()) {
        poll->stop();
        EXPECT_FALSE(q->FrameCriterion->isEnabled());
        q->OperatorClick(11);  // *
        q->OperatorClick(23);  // 1
        q->OperatorClick(27);  // .
        q->OperatorClick(24);  // 2
        q->cmdDone->click();
        return;
      }
    if (++tries > 500) poll->stop();
  });
  poll->start(10);
  d.OpenFormulaBuilder();
  delete poll;
  EXPECT_EQ(d.txtCriteria->toPlainText(), QStringLiteral("[Amount] * 1.2"));
  EXPECT_EQ(tl::QueryMode, 1);
  tl::QueryMode = 0;
}

TEST_P(CalcDialogTest, FormulaFilesAndTheCloseQuestion) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("acc.txt"));
  {
    tl::frmAddCalculatedColumns d;
    ASSERT_TRUE(d.Initialize(Args()));
    Kind(d, "AccumulatedValue");
    d.txtWidthDecs->setText(QStringLiteral("1"));
    d.cmbColumns->setCurrentText(QStringLiteral("Amount"));
    d.txtColumnName->setText(QStringLiteral("Run"));
    ASSERT_TRUE(d.SaveToFile(path));
    d.txtCriteria->setPlainText(QStringLiteral("edited"));
    d.cmdClose->click();  // not added yet: the question, answered No
    EXPECT_TRUE(Messages().last().startsWith(QStringLiteral("You have not clicked the Add button yet")));
    EXPECT_NE(d.result(), QDialog::Accepted);
  }
  tl::frmAddCalculatedColumns d;
  ASSERT_TRUE(d.Initialize(Args()));
  ASSERT_TRUE(d.LoadFromFile(path));
  EXPECT_EQ(d.cmbTypes->currentText(), QStringLiteral("AccumulatedValue"));
  EXPECT_EQ(d.txtWidthDecs->text(), QStringLiteral("1"));
  EXPECT_EQ(d.cmbColumns->currentText(), QStringLiteral("Amount"));
  EXPECT_EQ(d.txtColumnName->text(), QStringLiteral("Run"));
  // A file without a formula is refused with a message.
  QFile f(dir.filePath(QStringLiteral("bad.txt")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<txtColumnName>\r\nX\r\n</txtColumnName>\r\n<cmbTypes>\r\nNumber\r\n</cmbTypes>\r\n");
  f.close();
  messages_.calls.clear();
  EXPECT_FALSE(d.LoadFromFile(f.fileName()));
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("The selected file is not a calculated column save file")});
}

INSTANTIATE_TEST_SUITE_P(Stores, CalcDialogTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);

}  // namespace
}  // namespace tltest
