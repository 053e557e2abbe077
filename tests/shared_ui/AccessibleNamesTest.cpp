#include "shared/ui/AccessibleNames.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QInputDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QString ReadName(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}

// A dialog laid out the ways the program's dialogs are: a form row, a grid row, a label before a
// control in a row and above one in a column, two column boxes with a "Stats" button each, a
// tool button with only a tip, two alike buttons with nothing to tell them apart, two tab pages
// holding alike fields, and one control the dialog named itself.
struct SampleDialog {
  QDialog dialog;
  QLineEdit* formField = nullptr;
  QLabel* formLabel = nullptr;
  QSpinBox* gridField = nullptr;
  QComboBox* rowCombo = nullptr;
  QListWidget* columnList = nullptr;
  QComboBox* stratifyCombo = nullptr;
  QPushButton* stratifyStats = nullptr;
  QComboBox* totalCombo = nullptr;
  QPushButton* totalStats = nullptr;
  QTableWidget* columnGrid = nullptr;
  QToolButton* tipOnly = nullptr;
  QPushButton* alike1 = nullptr;
  QPushButton* alike2 = nullptr;
  QLineEdit* pageOneField = nullptr;
  QLineEdit* pageTwoField = nullptr;
  QLineEdit* ampersandField = nullptr;
  QLabel* ampersandLabel = nullptr;
  QLineEdit* ownName = nullptr;
  QRadioButton* firstAscending = nullptr;
  QRadioButton* secondAscending = nullptr;

  SampleDialog() {
    // As a DialogForm does, before its controls are made (an accessibility interface is made for
    // a control when first asked for, and kept).
    tl::NameControlsWhenShown(&dialog);
    auto* top = new QVBoxLayout(&dialog);

    auto* form = new QFormLayout;
    formLabel = new QLabel(QStringLiteral("Output Table:"));
    formField = new QLineEdit;
    form->addRow(formLabel, formField);
    top->addLayout(form);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Seed")), 0, 0);
    gridField = new QSpinBox;
    grid->addWidget(gridField, 0, 1);
    top->addLayout(grid);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Sort By")));
    row->addSpacing(6);
    rowCombo = new QComboBox;
    rowCombo->addItems({QStringLiteral("Amount"), QStringLiteral("Date")});
    row->addWidget(rowCombo);
    top->addLayout(row);

    top->addWidget(new QLabel(QStringLiteral("Columns To Include")));
    columnList = new QListWidget;
    top->addWidget(columnList);

    const auto columnBox = [&](const QString& title, QComboBox*& combo, QPushButton*& stats) {
      auto* box = new QGroupBox(title);
      auto* boxLayout = new QHBoxLayout(box);
      combo = new QComboBox;
      combo->addItem(QStringLiteral("Amount"));
      stats = new QPushButton(QStringLiteral("&Stats"));
      boxLayout->addWidget(combo);
      boxLayout->addWidget(stats);
      top->addWidget(box);
    };
    columnBox(QStringLiteral("Column To Stratify"), stratifyCombo, stratifyStats);
    columnBox(QStringLiteral("Column To Total"), totalCombo, totalStats);
    columnGrid = new QTableWidget(2, 2);
    totalCombo->parentWidget()->layout()->addWidget(columnGrid);

    tipOnly = new QToolButton;
    tipOnly->setText(QStringLiteral("..."));
    tipOnly->setToolTip(QStringLiteral("Browse for the folder"));
    top->addWidget(tipOnly);

    alike1 = new QPushButton(QStringLiteral("Clear"));
    alike2 = new QPushButton(QStringLiteral("Clear"));
    top->addWidget(alike1);
    top->addWidget(alike2);

    auto* tabs = new QTabWidget;
    const auto page = [&](const QString& title, QLineEdit*& field) {
      auto* p = new QWidget;
      auto* pageForm = new QFormLayout(p);
      field = new QLineEdit;
      pageForm->addRow(QStringLiteral("Criteria:"), field);
      tabs->addTab(p, title);
    };
    page(QStringLiteral("&First Table"), pageOneField);
    page(QStringLiteral("Second Table"), pageTwoField);
    top->addWidget(tabs);

    auto* ampersandRow = new QHBoxLayout;
    ampersandLabel = new QLabel(QStringLiteral("Profit & Loss"));
    ampersandField = new QLineEdit;
    ampersandRow->addWidget(ampersandLabel);
    ampersandRow->addWidget(ampersandField);
    top->addLayout(ampersandRow);

    auto* sortBox = new QGroupBox(QStringLiteral("Sort"));
    auto* sortGrid = new QGridLayout(sortBox);
    const auto sortRow = [&](int r, const QString& label, QRadioButton*& ascending) {
      sortGrid->addWidget(new QLabel(label), r, 0);
      sortGrid->addWidget(new QComboBox, r, 1);
      ascending = new QRadioButton(QStringLiteral("Ascending"));
      sortGrid->addWidget(ascending, r, 2);
      sortGrid->addWidget(new QRadioButton(QStringLiteral("Descending")), r, 3);
    };
    sortRow(0, QStringLiteral("Order by"), firstAscending);
    sortRow(1, QStringLiteral("Then by"), secondAscending);
    top->addWidget(sortBox);

    ownName = new QLineEdit;
    ownName->setAccessibleName(QStringLiteral("Subset rows"));
    top->addWidget(new QLabel(QStringLiteral("Rows")));
    top->addWidget(ownName);
  }
};

struct NameCase {
  const char* what;
  QWidget* control;
  const char* name;
};

TEST(AccessibleNames, ControlsAreNamedByTheirLabelsGroupsTextsAndTips) {
  SampleDialog d;
  tl::NameControlsForScreenReaders(&d.dialog);
  const NameCase cases[] = {
      {"form row label", d.formField, "Output Table"},
      {"grid cell to the left", d.gridField, "Seed"},
      {"label before it in a row, past a spacing", d.rowCombo, "Sort By"},
      {"label above it in a column", d.columnList, "Columns To Include"},
      {"group box title", d.stratifyCombo, "Column To Stratify"},
      {"group box title, second box", d.totalCombo, "Column To Total"},
      {"alike buttons told apart by their boxes", d.stratifyStats, "Stats (Column To Stratify)"},
      {"alike buttons told apart by their boxes, second", d.totalStats, "Stats (Column To Total)"},
      {"punctuation gives way to the tip", d.tipOnly, "Browse for the folder"},
      {"a grid in a box named as the combo box before it", d.columnGrid, "Column To Total (grid)"},
      {"alike with nothing to tell apart: the first keeps it", d.alike1, "Clear"},
      {"alike with nothing to tell apart: numbered", d.alike2, "Clear (2)"},
      {"tab pages tell alike fields apart", d.pageOneField, "Criteria (First Table)"},
      {"tab pages tell alike fields apart, second", d.pageTwoField, "Criteria (Second Table)"},
      {"a label drawing its ampersand", d.ampersandField, "Profit & Loss"},
      {"option buttons told apart by the control before them", d.firstAscending, "Ascending (Order by)"},
      {"option buttons told apart by the control before them, second", d.secondAscending, "Ascending (Then by)"},
      {"the dialog's own name wins", d.ownName, "Subset rows"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadName(c.control).toStdString(), c.name);
  }
  // Labels beside their controls became their buddies (their mnemonics would reach them), except
  // one that draws an ampersand, which would then be taken for a mnemonic.
  EXPECT_EQ(d.formLabel->buddy(), d.formField);
  EXPECT_EQ(d.ampersandLabel->buddy(), nullptr);
  EXPECT_EQ(d.ampersandLabel->text(), QStringLiteral("Profit & Loss"));
  // A button read by its own text is left to it.
  EXPECT_TRUE(d.alike1->accessibleName().isEmpty());
  // A combo box reads its current text as its value.
  QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(d.rowCombo);
  EXPECT_EQ(combo->text(QAccessible::Value), QStringLiteral("Amount"));
  // ... and through the text interface, which a screen reader reads for the chosen item once the
  // box's name is its label's; a new choice is read at once.
  ASSERT_NE(combo->textInterface(), nullptr);
  EXPECT_EQ(combo->textInterface()->text(0, combo->textInterface()->characterCount()), QStringLiteral("Amount"));
  d.rowCombo->addItem(QStringLiteral("Vendor"));
  d.rowCombo->setCurrentIndex(d.rowCombo->count() - 1);
  EXPECT_EQ(combo->textInterface()->text(0, combo->textInterface()->characterCount()), QStringLiteral("Vendor"));
  EXPECT_EQ(combo->text(QAccessible::Name), QStringLiteral("Sort By"));
}

TEST(AccessibleNames, NamesGivenBeforeAreWorkedOutAgainAndTheWindowsOwnAreKept) {
  SampleDialog d;
  tl::NameControlsForScreenReaders(&d.dialog);
  ASSERT_EQ(ReadName(d.alike2), QStringLiteral("Clear (2)"));
  // The second button changes its text: it no longer shares a name, and its old one goes.
  d.alike2->setText(QStringLiteral("Clear All"));
  // The dialog names the list itself after the first run.
  d.columnList->setAccessibleName(QStringLiteral("Columns of the table"));
  tl::NameControlsForScreenReaders(&d.dialog);
  EXPECT_EQ(ReadName(d.alike2), QStringLiteral("Clear All"));
  EXPECT_EQ(ReadName(d.columnList), QStringLiteral("Columns of the table"));
  // Once more, the same names (nothing piles up).
  tl::NameControlsForScreenReaders(&d.dialog);
  EXPECT_EQ(ReadName(d.totalStats), QStringLiteral("Stats (Column To Total)"));
}

TEST(AccessibleNames, AWindowIsNamedWhenShown) {
  SampleDialog d;
  EXPECT_TRUE(d.rowCombo->accessibleName().isEmpty());
  d.dialog.show();
  EXPECT_EQ(ReadName(d.rowCombo), QStringLiteral("Sort By"));
  // A control shown later with a name alike to one shown is told apart at the next showing.
  d.dialog.hide();
  auto* another = new QPushButton(QStringLiteral("Stats"), d.stratifyStats->parentWidget());
  d.stratifyStats->parentWidget()->layout()->addWidget(another);
  d.dialog.show();
  EXPECT_NE(ReadName(another), ReadName(d.stratifyStats));
}

}  // namespace

namespace tl {

// A dialog of the program that is not made by name.
class AccessibleNamesPlainDialog : public QDialog {
  Q_OBJECT

 public:
  AccessibleNamesPlainDialog() {
    auto* form = new QFormLayout(this);
    field = new QComboBox;
    field->addItem(QStringLiteral("Amount"));
    form->addRow(QStringLiteral("Output Column:"), field);
  }
  QComboBox* field = nullptr;
};

}  // namespace tl

namespace {

TEST(AccessibleNames, TheProgramsOtherDialogsAreNamedWhenShownAndQtsOwnLeftAlone) {
  tl::NameEveryDialogsControlsWhenShown();
  tl::AccessibleNamesPlainDialog own;
  QDialog plain;
  auto* plainForm = new QFormLayout(&plain);
  auto* plainField = new QLineEdit;
  plainForm->addRow(QStringLiteral("Rows:"), plainField);
  QInputDialog qts;
  qts.setLabelText(QStringLiteral("Rows:"));
  own.show();
  plain.show();
  qts.show();
  EXPECT_EQ(ReadName(own.field), QStringLiteral("Output Column"));
  EXPECT_EQ(plainField->accessibleName(), QStringLiteral("Rows"));
  for (QLineEdit* e : qts.findChildren<QLineEdit*>()) EXPECT_TRUE(e->accessibleName().isEmpty());
}

}  // namespace

#include "AccessibleNamesTest.moc"
