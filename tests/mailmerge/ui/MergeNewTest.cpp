// The new-document dialog driven offscreen on a working database: the first template chosen and
// the table lists on their prompt rows, a table fills its ID list, the checks of Next in their order, and what each way of
// closing leaves for the caller (names holding "," come back whole).
#include "mailmerge/ui/frmMergeNew.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/Pickers.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Returns the row texts in list order, prompt row included, so that a comparison covers the
// prompt, the order and the absence of extra rows.
QStringList Items(const QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

// Each test gets its own database, program folder and message recorder. The dialog reports through
// globals (MergeTemplateResult, PickedTables, bDialogCancelled), so the tests read those after a
// click.
class MergeNewForm : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = tl::SetMessageSink(&messages_);
    savedProgram_ = tl::ProgramFolder;
    tl::ProgramFolder = tltest::FreshDir(QStringLiteral("mergenew-program"));
    // Emptied so that the template list depends only on the files a test writes.
    QDir(tl::mm::UserTemplateFolder()).removeRecursively();
    dir_ = tltest::FreshDir(QStringLiteral("mergenew"));
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(dir_ + QStringLiteral("/work.db")).ok());
    conn_ = tl::svOpenDB(dir_ + QStringLiteral("/work.db"));
    ASSERT_TRUE(conn_);
    // The comma and space in a table name and a field name need the brackets here, and would break
    // any result that joined the names with commas. The view is there to be listed beside the
    // tables.
    for (const char* sql : {"Create Table Customers (CustomerID Integer, Name Text(50), City Text(50), Zip Text(10))",
                            "Create Table [Invoices, 2026] ([Customer, ID] Integer, Amount Double)",
                            "Create View Big As Select * From [Invoices, 2026] Where Amount > 100"})
      ASSERT_TRUE(tl::svExecSQL(conn_, QString::fromUtf8(sql))) << sql;
  }
  // gtest runs this even when an ASSERT in SetUp has failed, hence the check of conn_. The
  // previous sink must go back because messages_ dies with the fixture.
  void TearDown() override {
    if (conn_) tl::svCloseDB(conn_);
    tl::ProgramFolder = savedProgram_;
    tl::SetMessageSink(previous_);
  }
  void Template(const char* file) { tltest::WriteFile(tl::ProgramFolder + QLatin1Char('/') + QLatin1String(file), file); }
  // Seeds the result globals with stale values, so that a later check of them proves the dialog
  // wrote or cleared them. The form is initialized but not shown; the tests work its controls
  // directly.
  std::unique_ptr<tl::mm::frmMergeNew> Open() {
    tl::mm::MergeTemplateResult = QStringLiteral("left over");
    tl::PickedTables = {QString(), QStringLiteral("left over")};
    tl::bDialogCancelled = false;
    auto form = std::make_unique<tl::mm::frmMergeNew>();
    EXPECT_TRUE(form->Initialize({tl::ObjectVariant(conn_), tl::Variant(QString()), tl::Variant()}));
    return form;
  }
  // Row 0 is the prompt and findText gives -1 for a missing text, so both fail here. The ASSERT
  // leaves only this helper, not the calling test.
  static void Choose(QComboBox* c, const QString& text) {
    const int i = c->findText(text);
    ASSERT_GT(i, 0) << text.toStdString();
    c->setCurrentIndex(i);
  }

  QString dir_, savedProgram_;
  std::shared_ptr<tl::ado::Connection> conn_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previous_ = nullptr;
};

}  // namespace

TEST_F(MergeNewForm, ListsStartOnTheirPromptRowsAndATableFillsItsIdList) {
  Template("mdtLetter.odt");
  Template("mdtStatement.odt");
  // Without the mdt prefix this file must stay out of the list.
  Template("notes.odt");
  auto form = Open();
  EXPECT_EQ(Items(form->lstTemplates), (QStringList{QStringLiteral("Select Mail Merge Template"), QStringLiteral("Letter"),
                                                     QStringLiteral("Statement")}));
  EXPECT_EQ(form->lstTemplates->currentIndex(), 1) << "the first template is chosen";
  // Tables and views, no system tables; the same names in both lists; nothing chosen.
  const QStringList tables{QStringLiteral("Big"), QStringLiteral("Customers"), QStringLiteral("Invoices, 2026")};
  QStringList recipient = Items(form->cmbRecipientTable), merge = Items(form->cmbMergeTable);
  ASSERT_FALSE(recipient.isEmpty());
  // Taking the prompt off leaves just the table names. They are sorted before the comparison, so
  // the order in which the dialog lists them is not fixed by this test.
  EXPECT_EQ(recipient.takeFirst(), QStringLiteral("Select Recipient Table"));
  EXPECT_EQ(merge.takeFirst(), QStringLiteral("Select Merge Table"));
  recipient.sort();
  merge.sort();
  EXPECT_EQ(recipient, tables);
  EXPECT_EQ(merge, tables);
  EXPECT_EQ(form->cmbRecipientTable->currentIndex(), 0);
  EXPECT_EQ(form->cmbMergeTable->currentIndex(), 0);
  // Both ID lists carry the same prompt text, the merge one included.
  for (QComboBox* ids : {form->cmbRecipientID, form->cmbMergeID})
    EXPECT_EQ(Items(ids), QStringList{QStringLiteral("Select Recipient ID Field")});

  Choose(form->cmbRecipientTable, QStringLiteral("Customers"));
  EXPECT_EQ(Items(form->cmbRecipientID),
            (QStringList{QStringLiteral("Select Recipient ID Field"), QStringLiteral("CustomerID"), QStringLiteral("Name"),
                         QStringLiteral("City"), QStringLiteral("Zip")}));
  EXPECT_EQ(form->cmbRecipientID->currentIndex(), 0);
  EXPECT_EQ(Items(form->cmbMergeID).size(), 1) << "the other ID list is not touched";
  // Back to the prompt row: the ID list keeps only its own prompt.
  form->cmbRecipientTable->setCurrentIndex(0);
  EXPECT_EQ(Items(form->cmbRecipientID), QStringList{QStringLiteral("Select Recipient ID Field")});
}

// Each pass clicks Next, expects one refusal, then makes the choice that refusal asked for, so the
// next pass reaches the next check.
TEST_F(MergeNewForm, NextChecksEachChoiceInTurnThenLeavesTheTemplateAndTheFourNames) {
  Template("mdtLetter.odt");
  auto form = Open();
  EXPECT_EQ(form->lstTemplates->currentText(), QStringLiteral("Letter"));
  // Open leaves the first template chosen; without going back to the prompt row the first refusal
  // would not come.
  form->lstTemplates->setCurrentIndex(0);
  struct Step {
    const char* message;
    std::function<void()> choose;
  };
  // The order is that of the dialog's checks, and it also has to put each table before its ID
  // field: "Customer, ID" can be found in cmbMergeID only once "Invoices, 2026" has filled that
  // list.
  const Step steps[] = {
      {"You did not select a mail merge template", [&] { form->lstTemplates->setCurrentIndex(1); }},
      {"You did not select a recipient table", [&] { Choose(form->cmbRecipientTable, QStringLiteral("Customers")); }},
      {"You did not select a merge table", [&] { Choose(form->cmbMergeTable, QStringLiteral("Invoices, 2026")); }},
      {"You did not select a recipient id field from the recipients table",
       [&] { Choose(form->cmbRecipientID, QStringLiteral("CustomerID")); }},
      {"You did not select a recipient id field from the merge table",
       [&] { Choose(form->cmbMergeID, QStringLiteral("Customer, ID")); }},
  };
  for (const Step& s : steps) {
    messages_.calls.clear();
    form->cmdDone->click();
    // Exactly one message shows that Next stops at the first failed check. On the first pass all
    // five choices are missing, yet only the template is named.
    ASSERT_EQ(messages_.calls.size(), 1u) << s.message;
    EXPECT_EQ(messages_.calls[0].prompt, QString::fromUtf8(s.message));
    // The mask looks at the icon bits alone, whatever button bits come with them.
    EXPECT_EQ(messages_.calls[0].buttons & tl::vbCritical, tl::vbCritical);
    EXPECT_EQ(form->result(), 0) << "the dialog stays open";
    s.choose();
  }
  messages_.calls.clear();
  form->cmdDone->click();
  EXPECT_TRUE(messages_.calls.empty());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(tl::mm::MergeTemplateResult, tl::ProgramFolder + QStringLiteral("/mdtLetter.odt"));
  // The count is 4 although the vector has five elements: element 0 stays empty and the names sit
  // at 1 to 4, as recipient table, recipient ID, merge table, merge ID.
  EXPECT_EQ(tl::PickedTableCount, 4);
  EXPECT_EQ(tl::PickedTables, (std::vector<QString>{QString(), QStringLiteral("Customers"), QStringLiteral("CustomerID"),
                                                    QStringLiteral("Invoices, 2026"), QStringLiteral("Customer, ID")}));
  EXPECT_FALSE(tl::bDialogCancelled);
}

TEST_F(MergeNewForm, TemplatesCancelAndTheCloseBoxEachLeaveTheirOwnResult) {
  Template("mdtLetter.odt");
  struct Case {
    const char* how;
    const char* result;
    bool cancelled;
  };
  // Templates leaves a marker in place of a path. Cancel and the close box both leave an empty
  // result, and only bDialogCancelled tells them apart.
  const Case cases[] = {{"templates", "@templates", false}, {"cancel", "", true}, {"close box", "", false}};
  for (const Case& c : cases) {
    // A new form for each case, and Open resets the globals, so no case sees what the one before
    // it left.
    auto form = Open();
    const std::string how = c.how;
    if (how == "templates")
      form->cmdTemplates->click();
    else if (how == "cancel")
      form->cmdCancel->click();
    else {
      // The caller empties the results before it shows the dialog; the close box sets nothing.
      tl::mm::MergeTemplateResult.clear();
      tl::PickedTables.clear();
      // QDialog rejects itself on close only while it is visible, so the form is shown first.
      form->show();
      form->close();
    }
    EXPECT_EQ(tl::mm::MergeTemplateResult, QString::fromUtf8(c.result)) << c.how;
    EXPECT_TRUE(tl::PickedTables.empty()) << c.how;
    EXPECT_EQ(tl::bDialogCancelled, c.cancelled) << c.how;
    EXPECT_FALSE(form->isVisible()) << c.how;
  }
  // No template at all: nothing to choose, and Next says so.
  QFile::remove(tl::ProgramFolder + QStringLiteral("/mdtLetter.odt"));
  auto form = Open();
  EXPECT_EQ(form->lstTemplates->count(), 1);
  form->cmdDone->click();
  // The messages are not cleared in this test, so a count of one also shows that the three ways of
  // closing raised none.
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("You did not select a mail merge template"));
}
