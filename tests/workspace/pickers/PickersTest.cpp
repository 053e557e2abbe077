/*
 * Drives the table, field and column pickers, the password prompt and the filter dialog. Some
 * tests build a form and call Initialize and its handlers directly; the others open it modally.
 * For those, WhenModal is given the user's actions before the opening call, and the actions must
 * end by closing the dialog, because the call returns only then. Answers come back as return
 * values and partly in globals such as PasswordUserID and FilterCriteria, which outlive the
 * dialog. "@@none" is the answer of the None button, while a picker that was cancelled or closed
 * answers with an empty string.
 */
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "data/backends/DbProperties.h"
#include "shared/ui/Pickers.h"
#include "shared/ui/FormsHelpers.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/pickers/PickerForms.h"
#include "workspace/pickers/PickersTestSupport.h"

namespace {

using namespace pickerstest;

// Names come in the order shown, from top to bottom, so a test can check the sorting by looking at
// the first one.
QStringList ListedNames(const QTreeWidget* list) {
  QStringList names;
  for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
  return names;
}

// Replaces the current selection, including one the picker made itself. A name that is not in the
// list is passed over silently.
void SelectNames(QTreeWidget* list, const QStringList& names) {
  list->clearSelection();
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (names.contains(list->topLevelItem(i)->text(0))) list->topLevelItem(i)->setSelected(true);
}

// ---- Table picker ----

TEST_F(PickersTest, TheTablePickerOpensWideEnoughForItsLongestTableName) {
  // Besides being long, the name has an apostrophe, brackets and blanks, which must all reach the
  // list unchanged.
  const QString longName = Q("Vendor's [Main] List Of Payments Approved In The Second Half Of The Year");
  const QString other = MakeDatabase(tltest::FreshDir(Q("pickers-long")) + Q("/Long.db"),
                                     "CREATE TABLE \"Vendor's [Main] List Of Payments Approved In The Second Half Of The Year\" (x INTEGER);"
                                     "CREATE TABLE Sales (Region VARCHAR(50), Amount DOUBLE);");
  ASSERT_TRUE(window->OpenDB(other));
  // Filled in while the dialog is open and checked after PickTable has returned.
  bool listed = false, whole = false, fits = false;
  WhenModal([&](QWidget* w) {
    auto* f = As<tl::frmSelectTable>(w);
    // Lets the pending layout finish, so that the widths measured below are final.
    QApplication::processEvents();
    listed = ListedNames(f->ListView1).contains(longName);
    // QTreeView makes sizeHintForColumn protected, but it is public in QAbstractItemView; the cast
    // allows the call, which still runs the tree's own version.
    whole = f->ListView1->columnWidth(0) >= static_cast<const QAbstractItemView*>(f->ListView1)->sizeHintForColumn(0);
    int columns = 0;
    for (int c = 0; c < f->ListView1->columnCount(); ++c) columns += static_cast<const QAbstractItemView*>(f->ListView1)->sizeHintForColumn(c);
    // If the columns need no more than the viewport has, the list opens without anything to scroll
    // sideways.
    fits = columns <= f->ListView1->viewport()->width();
    f->cmdCancel->click();
  });
  tl::PickTable(tl::Variant(), window, Q("Pick one"), QString(), QString(), false);
  EXPECT_TRUE(listed);
  EXPECT_TRUE(whole);
  EXPECT_TRUE(fits);
}

TEST_F(PickersTest, TablePickerAnswersSelectNoneCancelAndClose) {
  struct Case {
    const char* what;
    std::function<void(tl::frmSelectTable*)> act;
    const char* expected;
  };
  // Cancel and the close box come with Sales already selected, so their empty answer shows that a
  // selection alone is not taken as a choice.
  const Case cases[] = {
      {"select", [](tl::frmSelectTable* f) { SelectNames(f->ListView1, {Q("Sales")}); f->cmdSelect->click(); }, "Sales"},
      {"none", [](tl::frmSelectTable* f) { f->cmdNone->click(); }, "@@none"},
      {"cancel", [](tl::frmSelectTable* f) { SelectNames(f->ListView1, {Q("Sales")}); f->cmdCancel->click(); }, ""},
      {"close box", [](tl::frmSelectTable* f) { SelectNames(f->ListView1, {Q("Sales")}); f->close(); }, ""},
  };
  for (const Case& c : cases) {
    // An earlier answer must never come back from a picker closed without one.
    tl::PickedTable = Q("Stale");
    bool noneShown = false;
    WhenModal([&](QWidget* w) {
      auto* f = As<tl::frmSelectTable>(w);
      // Read before the action, which closes the dialog and hides the button along with it.
      noneShown = f->cmdNone->isVisible();
      c.act(f);
    });
    // The last argument offers the None button; the next test passes false and expects it hidden.
    const QString answer = tl::PickTable(tl::Variant(), window, Q("Pick one"), QString(), QString(), true);
    EXPECT_EQ(answer, Q(c.expected)) << c.what;
    EXPECT_TRUE(noneShown) << c.what;
  }
}

TEST_F(PickersTest, TablePickerLeavesOutExcludedAndSystemTablesAndPreselects) {
  QStringList listed;
  QString preselected;
  WhenModal([&](QWidget* w) {
    auto* f = As<tl::frmSelectTable>(w);
    listed = ListedNames(f->ListView1);
    if (!f->ListView1->selectedItems().isEmpty()) preselected = f->ListView1->selectedItems().front()->text(0);
    EXPECT_FALSE(f->cmdNone->isVisible());
    f->cmdCancel->click();
  });
  // Items is the table to preselect and Orders the one to leave out.
  tl::PickTable(tl::Variant(), window, QString(), Q("Items"), Q("Orders"), false);
  // Order is not the point here, so the names are sorted before they are compared.
  listed.sort();
  EXPECT_EQ(listed, QStringList({Q("Items"), Q("Sales"), Q("Unit Prices")}));
  EXPECT_EQ(preselected, Q("Items"));
}

TEST_F(PickersTest, MultiplePickGivesTheNamesInListOrderAndTheCheckBox) {
  tl::CurrentFolderName = Q("");
  WhenModal([&](QWidget* w) {
    auto* f = As<tl::frmSelectTable>(w);
    EXPECT_TRUE(f->Check1->isVisible());
    EXPECT_EQ(f->Check1->text(), Q("Append to current table"));
    EXPECT_EQ(f->cmdSelect->text(), Q("&Done"));
    // Descending by name: Unit Prices, Sales, Orders, Items.
    f->ListView1_ColumnClick(0);
    // Given in another order than the list shows, so the answer below proves that list order
    // counts.
    SelectNames(f->ListView1, {Q("Orders"), Q("Sales"), Q("Unit Prices")});
    f->Check1->setChecked(true);
    f->cmdSelect->click();
  });
  const tl::CountFirstArray picked =
      tl::PickTables(tl::Variant(), window, Q("Select tables"), QString(), false, Q("Append to current table"));
  // Element 0 holds the count and the names start at 1, so three tables make four elements.
  ASSERT_EQ(picked.size(), 4u);
  EXPECT_EQ(picked[0].ToDouble(), 3);
  EXPECT_EQ(picked[1].ToString(), Q("Unit Prices"));
  EXPECT_EQ(picked[2].ToString(), Q("Sales"));
  EXPECT_EQ(picked[3].ToString(), Q("Orders"));
  EXPECT_EQ(tl::PickedTableCheck, 1);
}

TEST_F(PickersTest, MultiplePickRefusesDoneWithoutChoiceAndCancelGivesNone) {
  WhenModal([&](QWidget* w) {
    auto* f = As<tl::frmSelectTable>(w);
    EXPECT_FALSE(f->Check1->isVisible());
    f->cmdSelect->click();  // nothing chosen: refused, still open
    EXPECT_TRUE(f->isVisible());
    f->cmdCancel->click();
  });
  const tl::CountFirstArray picked = tl::PickTables(tl::Variant(), window, QString(), QString(), false, QString());
  // A cancelled pick still has its count element, holding 0, so callers can read element 0 without
  // checking the size.
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].ToDouble(), 0);
  // One message, from the refused Done; Cancel adds none.
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].prompt, Q("You have not selected any tables"));
  EXPECT_EQ(messages.calls[0].buttons, tl::vbCritical);
}

// All columns share one direction, which each click flips. The clicks on 0, 1, 0 and 0 give
// descending, ascending, descending and ascending, so the third click shows Unit Prices first
// again and the fourth Items.
TEST_F(PickersTest, TablePickerSortsDescendingFirstThenFlips) {
  tl::frmSelectTable f;
  ASSERT_TRUE(f.Initialize({tl::Variant(), tl::WidgetVariant(window), QString(), QString(), false}));
  f.ListView1_ColumnClick(0);
  EXPECT_EQ(ListedNames(f.ListView1).front(), Q("Unit Prices"));
  f.ListView1_ColumnClick(1);  // another column flips the order too
  f.ListView1_ColumnClick(0);
  EXPECT_EQ(ListedNames(f.ListView1).front(), Q("Unit Prices"));
  f.ListView1_ColumnClick(0);
  EXPECT_EQ(ListedNames(f.ListView1).front(), Q("Items"));
}

// ---- Field picker ----

TEST_F(PickersTest, FieldPickerAnswersAndChecksTheClass) {
  struct Case {
    const char* what;
    const char* type;
    const char* field;   // selected before the action; nullptr none
    const char* action;  // "select", "none", "cancel", "close"
    const char* expected;
    const char* message;  // refused first with this message, then cancelled
  };
  // N accepts numbers and D accepts dates; * and C both accept a field of any class. A refusal is
  // expected to leave the answer empty, since the dialog is cancelled afterwards.
  const Case cases[] = {
      {"numeric wanted", "N", "Amount", "select", "Amount", nullptr},
      {"text refused for numbers", "N", "Customer", "select", "", "Please select a Numeric Field"},
      {"date wanted", "D", "Placed", "select", "Placed", nullptr},
      {"number refused for dates", "D", "Amount", "select", "", "Please select a Date Field"},
      {"any field", "*", "Customer", "select", "Customer", nullptr},
      {"class C takes any", "C", "Amount", "select", "Amount", nullptr},
      {"none", "*", nullptr, "none", "@@none", nullptr},
      {"cancel", "*", "Amount", "cancel", "", nullptr},
      {"close box", "*", "Amount", "close", "", nullptr},
  };
  for (const Case& c : cases) {
    messages.calls.clear();
    WhenModal([&](QWidget* w) {
      auto* f = As<tl::frmSelectField>(w);
      // With no field named, whatever the picker selected itself stays.
      if (c.field) SelectNames(f->ListView1, {Q(c.field)});
      const QString action = Q(c.action);
      if (action == Q("select")) {
        f->cmdSelect->click();
        // A refused field leaves the dialog open. Without this Cancel the modal call would not
        // return and the test would hang.
        if (f->isVisible()) f->cmdCancel->click();
      } else if (action == Q("none")) {
        f->cmdNone->click();
      } else if (action == Q("cancel")) {
        f->cmdCancel->click();
      } else {
        f->close();
      }
    });
    const QString answer =
        tl::PickField(tl::Variant(), Q("Orders"), window, Q("Field"), Q(c.type), QString(), QString(), true);
    EXPECT_EQ(answer, Q(c.expected)) << c.what;
    if (c.message) {
      ASSERT_EQ(messages.calls.size(), 1u) << c.what;
      EXPECT_EQ(messages.calls[0].prompt, Q(c.message)) << c.what;
    } else {
      EXPECT_TRUE(messages.calls.empty()) << c.what;
    }
  }
}

TEST_F(PickersTest, FieldPickerExclusionIsExactAndTheListShowsClasses) {
  tl::frmSelectField f;
  // "Amount" is left out; " Placed" (with its blank) and "customer" (other case) leave nothing out.
  ASSERT_TRUE(f.Initialize({tl::Variant(), Q("Orders"), tl::WidgetVariant(window), Q("*"), Q("Amount"),
                            Q("Amount, Placed,customer")}));
  QStringList rows;
  for (int i = 0; i < f.ListView1->topLevelItemCount(); ++i)
    rows << f.ListView1->topLevelItem(i)->text(0) + Q(":") + f.ListView1->topLevelItem(i)->text(1);
  // The fields keep the table's order, each with its class: N for numbers, C for text and D for
  // dates.
  EXPECT_EQ(rows, QStringList({Q("OrderNo:N"), Q("Customer:C"), Q("Placed:D")}));
  // The initial field was excluded: nothing is selected.
  EXPECT_TRUE(f.ListView1->selectedItems().isEmpty());

  // For an unknown table Initialize answers false, so there is nothing to show.
  tl::frmSelectField missing;
  EXPECT_FALSE(missing.Initialize({tl::Variant(), Q("NoSuchTable"), tl::WidgetVariant(window), Q("*"), QString(), QString()}));
}

// ---- Column picker ----

TEST_F(PickersTest, ColumnPickerWritesTheCheckMarksBackOnlyWhenFinished) {
  QWidget caller;
  auto* list = new QListWidget(&caller);
  // PickFields gets the caller and not the list, so the list has to carry the name the picker
  // looks for.
  list->setObjectName(Q("lstSelectedColumns"));
  for (const char* name : {"A", "B", "C"}) {
    auto* item = new QListWidgetItem(Q(name), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // The starting marks are 010 with the third row current, which differs from what the All button
  // gives.
  list->item(1)->setCheckState(Qt::Checked);
  list->setCurrentRow(2);
  // Writes the marks as one digit per row, so A and C unticked with B ticked reads 010.
  auto checks = [list] {
    QString s;
    for (int i = 0; i < list->count(); ++i) s += list->item(i)->checkState() == Qt::Checked ? Q("1") : Q("0");
    return s;
  };

  struct Case {
    const char* what;
    const char* action;
    bool result;
    const char* after;
  };
  // The close box answers true although it writes nothing back, so a true result does not tell a
  // caller that the marks have changed.
  const Case cases[] = {
      {"cancel leaves the list", "cancel", false, "010"},
      {"close box leaves the list", "close", true, "010"},
      {"finished after All", "finished", true, "111"},
  };
  // The cases share one list. The finished one has to come last, because it leaves 111 where the
  // others expect to start from 010.
  for (const Case& c : cases) {
    WhenModal([&](QWidget* w) {
      auto* f = As<tl::frmSelectFields>(w);
      EXPECT_EQ(f->lstColumns->currentRow(), 2) << c.what;
      // Ticks every row in the picker's own list; in the first two cases none of that may reach
      // the caller's list.
      f->cmdAll->click();
      const QString action = Q(c.action);
      if (action == Q("cancel"))
        f->cmdCancel->click();
      else if (action == Q("close"))
        f->close();
      else
        f->cmdSelect->click();
    });
    EXPECT_EQ(tl::PickFields(&caller, tl::Variant(), Q("Columns")), c.result) << c.what;
    EXPECT_EQ(checks(), Q(c.after)) << c.what;
    EXPECT_EQ(list->currentRow(), 2) << c.what;
  }
}

// ---- Password prompt ----

TEST_F(PickersTest, PasswordPromptStoresOnlyWhatTheUserAsksForInAPrivateFile) {
  // The properties file lies beside the database, under its full name with an ending added.
  const QString target = dir + Q("/Secret.db");
  const QString propsFile = target + Q(".Properties.txt");

  // Confirmed with the box ticked: trimmed answers, stored, file readable by its owner only.
  WhenModal([&](QWidget* w) {
    auto* f = As<tl::frmPassword>(w);
    EXPECT_EQ(f->lblDesc->text(), Q("A password is required for Secret.db"));
    f->txtUserID->setText(Q("  ann "));
    // Blanks at the ends of a password are said to be trimmed by the driver while they are there.
    EXPECT_FALSE(f->lblBlanks->isVisibleTo(f));
    f->txtPassword->setText(Q(" pw1 "));
    EXPECT_TRUE(f->lblBlanks->isVisibleTo(f));
    EXPECT_EQ(f->lblBlanks->text(), Q("The driver trims the blanks at the ends of a password."));
    // A blank inside a password is kept, so the note must go away again.
    f->txtPassword->setText(Q("p w1"));
    EXPECT_FALSE(f->lblBlanks->isVisibleTo(f));
    // Typed once more with its outer blanks, so that the answer pw1 below proves the trimming.
    f->txtPassword->setText(Q(" pw1 "));
    f->chkSavePassword->setChecked(true);
    f->cmdDone->click();
  });
  EXPECT_EQ(tl::AskDatabasePassword(target), Q("pw1"));
  EXPECT_EQ(tl::PasswordUserID, Q("ann"));
  EXPECT_TRUE(tl::PasswordSaved);
  ASSERT_TRUE(QFile::exists(propsFile));
  const QFileDevice::Permissions perms = QFile::permissions(propsFile);
  EXPECT_TRUE(perms.testFlag(QFileDevice::ReadOwner));
  // No bit for the group or for others may be set, since the file now holds a password.
  EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther));

  // The next prompt shows both; cleared box: the saved password is removed.
  WhenModal([&](QWidget* w) {
    auto* f = As<tl::frmPassword>(w);
    EXPECT_EQ(f->txtUserID->text(), Q("ann"));
    EXPECT_EQ(f->txtPassword->text(), Q("pw1"));
    EXPECT_TRUE(f->chkSavePassword->isChecked());
    // Clearing the box affects what is stored, not the answer: the call below still returns pw1.
    f->chkSavePassword->setChecked(false);
    f->cmdDone->click();
  });
  EXPECT_EQ(tl::AskDatabasePassword(target), Q("pw1"));
  EXPECT_FALSE(tl::PasswordSaved);
  tl::clsDBProperties props;
  props.Init(target);
  // The fallbacks ? here and 9 below differ from the expected values, so an entry missing from the
  // file would not pass unnoticed.
  EXPECT_EQ(props.GetPropertyValue(Q("UserPW"), Q("?")).ToString(), Q(""));
  EXPECT_EQ(props.GetPropertyValue(Q("SavePassword"), 9, true).ToDouble(), 0);

  // An empty password is refused; the close box does nothing; Cancel answers "@cancel" and
  // writes nothing.
  const QByteArray before = [&] {
    QFile f(propsFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  WhenModal([&](QWidget* w) {
    auto* f = As<tl::frmPassword>(w);
    EXPECT_EQ(f->txtPassword->text(), Q(""));
    // Three blanks trim to nothing, so they count as an empty password.
    f->txtPassword->setText(Q("   "));
    f->cmdDone->click();
    EXPECT_TRUE(f->isVisible());
    // Closing is ignored, so the user has to give a password or press Cancel.
    f->close();
    EXPECT_TRUE(f->isVisible());
    f->txtPassword->setText(Q("typed"));
    f->cmdCancel->click();
  });
  // Cancel has an answer of its own, which a caller must compare with before using the result as a
  // password.
  EXPECT_EQ(tl::AskDatabasePassword(target), Q("@cancel"));
  QFile after(propsFile);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
}

// A connection string's user is the one its server refused: the prompt starts with it in the
// User ID box, whatever the properties file remembers, and the password box has the focus.
TEST_F(PickersTest, PasswordPromptStartsWithTheUserTheConnectionStringNames) {
  struct Case {
    QString database;
    const char* user;
  };
  // In the second string there are blanks around both the key and the value, and the prompt must
  // still show plain bo.
  const std::vector<Case> cases = {
      {Q("DRIVER={MariaDB Unicode};SERVER=127.0.0.1;DATABASE=audit;UID=ana;PWD=wrong"), "ana"},
      {Q("Provider=MySQLProv;Data Source=audit;User ID = bo ;Password=x"), "bo"},
      // A word without "=" before the user does not swallow its key; a password typed without
      // braces shows none of its pieces in the question.
      {Q("DSN=Sales;Trusted;UID=cy;PWD=wrong;26= kO"), "cy"},
  };
  for (const Case& c : cases) {
    WhenModal([&](QWidget* w) {
      auto* f = As<tl::frmPassword>(w);
      EXPECT_EQ(f->txtUserID->text(), Q(c.user)) << c.user;
      // The user is already filled in, so typing can start with the password.
      EXPECT_EQ(w->focusWidget(), f->txtPassword) << c.user;
      // The question names the database, and a connection string shown there as it is would reveal
      // its password.
      EXPECT_FALSE(f->lblDesc->text().contains(Q("wrong"))) << f->lblDesc->text().toStdString();
      EXPECT_FALSE(f->lblDesc->text().contains(Q("kO"))) << f->lblDesc->text().toStdString();
      f->txtPassword->setText(Q("right"));
      f->cmdDone->click();
    });
    EXPECT_EQ(tl::AskDatabasePassword(c.database), Q("right")) << c.user;
    EXPECT_EQ(tl::PasswordUserID, Q(c.user));
  }
}

// ---- Filter criteria ----

TEST_F(PickersTest, FilterPadInsertsWithTheRightSeparators) {
  // Initialize fills the box with the expression confirmed last, so one left by another test would
  // end up in front of the text built here.
  tl::FilterCriteria.clear();
  tl::frmFilterCriteria f;
  ASSERT_TRUE(f.Initialize({tl::Variant(), Q("Unit Prices"), tl::WidgetVariant(window)}));
  EXPECT_EQ(f.lstColumns->count(), 2);

  f.lstColumns->setCurrentRow(0);
  // The name contains a blank, so it is put in brackets; it also gets a blank after it, to which
  // the next operator adds no second one.
  f.lstColumns_DblClick();  // [Unit Price]
  f.cmdOperators_Click(2);  // >
  // Digits and the point go in without blanks, so four clicks join into 10.5.
  f.cmdOperators_Click(23);  // 1
  f.cmdOperators_Click(26);  // 0
  f.cmdOperators_Click(27);  // .
  f.cmdOperators_Click(21);  // 5
  f.cmdOperators_Click(6);   // AND
  f.lstColumns->setCurrentRow(1);
  f.lstColumns_DblClick();  // Unit-Code stays bare
  EXPECT_EQ(f.txtExpr->toPlainText(), Q("[Unit Price] > 10.5 AND Unit-Code "));

  // The quote button appends the pair at the end and puts the caret between the quotes.
  QTextCursor c = f.txtExpr->textCursor();
  // The caret is put inside the first name to show that, with nothing selected, the quote button
  // does not insert there.
  c.setPosition(3);
  f.txtExpr->setTextCursor(c);
  f.cmdOperators_Click(14);
  EXPECT_EQ(f.txtExpr->toPlainText(), Q("[Unit Price] > 10.5 AND Unit-Code \"\" "));
  // The text before the pair is 34 characters long, so the opening quote is at 34 and the caret at
  // 35 stands between the two.
  EXPECT_EQ(f.txtExpr->textCursor().position(), 35);

  // A word selected gets quotes around it; an operator replaces a selection without blanks.
  f.txtExpr->setPlainText(Q("Code = abc"));
  c = f.txtExpr->textCursor();
  c.setPosition(7);
  // Positions 7 to 10 cover abc in Code = abc.
  c.setPosition(10, QTextCursor::KeepAnchor);
  f.txtExpr->setTextCursor(c);
  f.cmdOperators_Click(14);
  EXPECT_EQ(f.txtExpr->toPlainText(), Q("Code = \"abc\""));
  c = f.txtExpr->textCursor();
  c.setPosition(5);
  // Selects just the = sign. The blanks on either side of it are already there, so <> must bring
  // none of its own.
  c.setPosition(6, QTextCursor::KeepAnchor);
  f.txtExpr->setTextCursor(c);
  f.cmdOperators_Click(5);
  EXPECT_EQ(f.txtExpr->toPlainText(), Q("Code <> \"abc\""));

  // After an insertion ending in a blank, ")" "," and blanks that follow are stepped over.
  f.txtExpr->setPlainText(Q("(A = ) , B"));
  c = f.txtExpr->textCursor();
  // Right after the = sign, in front of the blank.
  c.setPosition(4);
  f.txtExpr->setTextCursor(c);
  f.cmdOperators_Click(23);  // a digit: no blanks, no stepping
  EXPECT_EQ(f.txtExpr->toPlainText(), Q("(A =1 ) , B"));
  c.setPosition(5);
  f.txtExpr->setTextCursor(c);
  // Inserts AND with a blank on each side at position 5, which puts the caret at 10. From there it
  // steps over a blank, the bracket, a blank, the comma and a blank, and stops at 15, in front of
  // B.
  f.cmdOperators_Click(6);
  EXPECT_EQ(f.txtExpr->toPlainText(), Q("(A =1 AND  ) , B"));
  EXPECT_EQ(f.txtExpr->textCursor().position(), 15);
}

TEST_F(PickersTest, FilterDialogFinishCancelAndClear) {
  tl::FilterCriteria = Q("Region = 'X'");
  {
    tl::frmFilterCriteria f;
    ASSERT_TRUE(f.Initialize({tl::Variant(), Q("Sales"), tl::WidgetVariant(window)}));
    // The dialog opens with the expression confirmed last, on any table.
    EXPECT_EQ(f.txtExpr->toPlainText(), Q("Region = 'X'"));
    f.txtExpr->setPlainText(Q("Region LIKE 'A*' AND Amount * 2 > 3"));
    f.cmdDone_Click();
    // The * inside the quotes is a wildcard and becomes %, while the one outside is a
    // multiplication and stays.
    EXPECT_EQ(tl::FilterCriteria, Q("Region LIKE 'A%' AND Amount * 2 > 3"));
    EXPECT_FALSE(tl::bFilterCancelled);
  }
  {
    tl::frmFilterCriteria f;
    ASSERT_TRUE(f.Initialize({tl::Variant(), Q("Sales"), tl::WidgetVariant(window)}));
    f.txtExpr->setPlainText(Q("other"));
    // Cancel sets the flag and drops the typed text; the expression confirmed by the first dialog
    // is still in FilterCriteria.
    f.cmdCancel_Click();
    EXPECT_TRUE(tl::bFilterCancelled);
    EXPECT_EQ(tl::FilterCriteria, Q("Region LIKE 'A%' AND Amount * 2 > 3"));
  }
  {
    tl::frmFilterCriteria f;
    ASSERT_TRUE(f.Initialize({tl::Variant(), Q("Sales"), tl::WidgetVariant(window)}));
    // The previous dialog left the flag true, so opening a new one has to reset it.
    EXPECT_FALSE(tl::bFilterCancelled);
    // The first Clear is answered No and keeps the text, the second is answered Yes and empties
    // it.
    messages.answers = {tl::vbNo, tl::vbYes};
    f.cmdClear_Click();
    EXPECT_FALSE(f.txtExpr->toPlainText().isEmpty());
    f.cmdClear_Click();
    EXPECT_TRUE(f.txtExpr->toPlainText().isEmpty());
    f.cmdClear_Click();  // empty: no question
    EXPECT_EQ(messages.calls.size(), 2u);
  }
  tl::frmFilterCriteria missing;
  EXPECT_FALSE(missing.Initialize({tl::Variant(), Q("NoSuchTable"), tl::WidgetVariant(window)}));
}

}  // namespace

namespace {

using namespace pickerstest;

TEST_F(PickersTest, TablePickerShowsTheFolderTreeAndListsOneFolderAtATime) {
  // The root window's explorer shows folders: F1 holds Sales, everything else is at the root.
  window->bShowTreeView = true;
  // The tree is rebuilt by hand with one folder under the database node. The items belong to the
  // tree, so nothing here deletes them.
  window->TreeView1->clear();
  auto* top = new QTreeWidgetItem(window->TreeView1, {Q("Work")});
  top->setData(0, tl::kItemKeyRole, Q("DB=Work"));
  auto* folder = new QTreeWidgetItem(top, {Q("F1")});
  // The key, not the visible text, tells what a node is: DB= marks the database and Folder= a
  // folder.
  folder->setData(0, tl::kItemKeyRole, Q("Folder=F1"));
  // Starts from a copy of the current hooks, so that all but the folder lookup keep working as
  // before.
  tl::WorkspaceHooks hooks = tl::GetWorkspaceHooks();
  hooks.findItemFolder = [](tl::frmMain&, const QString& name) -> std::optional<QString> {
    // An empty name means the root, which is where Items, Orders and Unit Prices end up.
    return name == Q("Sales") ? Q("F1") : QString();
  };
  const tl::WorkspaceHooks previous = tl::SetWorkspaceHooks(hooks);
  tl::CurrentFolderName = Q("");

  QStringList atRoot, inFolder;
  QString folderWhileOpen;
  bool treeShown = false;
  // Everything is read while the picker is open, since its folder choice is undone when it closes.
  WhenModal([&](QWidget* w) {
    auto* f = As<tl::frmSelectTable>(w);
    treeShown = f->TreeView1->isVisible();
    atRoot = ListedNames(f->ListView1);
    QTreeWidgetItem* node = f->TreeView1->topLevelItem(0)->child(0);
    f->TreeView1->setCurrentItem(node);
    // Setting the current item is not a click, so the handler that reloads the list is called by
    // hand.
    f->TreeView1_NodeClick();
    inFolder = ListedNames(f->ListView1);
    folderWhileOpen = tl::CurrentFolderName;
    SelectNames(f->ListView1, {Q("Sales")});
    f->cmdSelect->click();
  });
  EXPECT_EQ(tl::PickTable(tl::Variant(), window, QString(), QString(), QString(), false), Q("Sales"));
  // Restored as soon as the picker has closed, so that the lookup made up here does not reach
  // later tests.
  tl::SetWorkspaceHooks(previous);
  EXPECT_TRUE(treeShown);
  atRoot.sort();
  EXPECT_EQ(atRoot, QStringList({Q("Items"), Q("Orders"), Q("Unit Prices")}));
  EXPECT_EQ(inFolder, QStringList({Q("Sales")}));
  // While open, the picker moves the shared current folder along with the tree.
  EXPECT_EQ(folderWhileOpen, Q("F1"));
  // The main window's folder is what it was once the picker has closed.
  EXPECT_EQ(tl::CurrentFolderName, Q(""));
}

}  // namespace
