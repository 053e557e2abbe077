// The mail-merge window driven offscreen on a working database: a document's block shown in the
// lists and grids, the preview counts, a merge with its status and Cancel, the checks of Refresh,
// and the save question on closing.
#include "mailmerge/ui/frmMergeMail.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QGroupBox>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using tl::mm::clsTLMailMerge;
using tl::mm::DocBlock;

namespace {

// Sets up a SQLite database, a document that maps its tables, and a form opened on both. Messages
// and status go to recording sinks that also supply the scripted answers and the Cancel, so no
// dialog waits for a user, and files the form would open are only noted in opened.
class MergeMailForm : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    dir_ = tltest::FreshDir(QStringLiteral("mergemail"));
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(dir_ + QStringLiteral("/work.db")).ok());
    conn_ = tl::svOpenDB(dir_ + QStringLiteral("/work.db"));
    ASSERT_TRUE(conn_);
    // Customer 1 has two invoices and the others one each, which gives the four line items and
    // three recipients the preview must count.
    for (const char* sql : {"Create Table Customers (CustomerID Integer, CompanyName Text(50))",
                            "Insert Into Customers Values (1, 'Alpha')", "Insert Into Customers Values (2, 'Beta')",
                            "Insert Into Customers Values (3, 'Gamma')",
                            "Create Table Invoices (InvoiceNo Text(10), CustomerID Integer, Amount Double)",
                            "Insert Into Invoices Values ('A-1', 1, 10)", "Insert Into Invoices Values ('A-2', 1, 20)",
                            "Insert Into Invoices Values ('B-1', 2, 1234.5)", "Insert Into Invoices Values ('C-1', 3, 5)"})
      ASSERT_TRUE(tl::svExecSQL(conn_, QString::fromUtf8(sql))) << sql;
  }
  void TearDown() override {
    // Closed while the recording sinks are still in place, so a message raised by closing would
    // reach them and not the sinks of the program.
    if (conn_) tl::svCloseDB(conn_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previous_);
  }

  // An .odt mail-merge document with the letter and a block naming the tables.
  QString WriteDocument(bool withBlock) {
    // The block is built by the same class that reads it, so the text in the document has the form
    // the window expects. A number format follows its column in parentheses: "Amount(#,###.00)"
    // shows in the grid as column Amount and format #,###.00. "Gone" names a column that Invoices
    // doesn't have, to exercise the unmapped case.
    clsTLMailMerge block;
    auto set = [](tl::mm::MMCollection& c, const char* k, const char* v) {
      clsTLMailMerge::SetCollectionItemValue(c, QString::fromUtf8(k), QString::fromUtf8(v));
    };
    set(block.RecipientVariables, "Table", "Customers");
    set(block.RecipientVariables, "ID Column", "CustomerID");
    set(block.DataVariables, "Table", "Invoices");
    set(block.DataVariables, "ID Column", "CustomerID");
    set(block.RecipientColumns, "Name", "CompanyName");
    set(block.DataColumns, "Invoice", "InvoiceNo");
    set(block.DataColumns, "Amount", "Amount(#,###.00)");
    set(block.DataColumns, "Gone", "NoSuchColumn($#,###.##)");
    set(block.AuditorVariables, "Signed", "The Auditor");
    tl::mm::OdtDocument doc;
    doc.AddParagraph(QStringLiteral("Dear [Name],"));
    doc.AddParagraph(QStringLiteral("[Merge Rows]"));
    doc.AddParagraph(QStringLiteral("[Signed]"));
    // The letter and the block are kept apart by this break. Without a block the document simply
    // ends here.
    doc.AddPageBreak();
    if (withBlock)
      for (QString line : block.BlockText().split(QStringLiteral("\r\n"))) doc.AddParagraph(line);
    const QString path = dir_ + QStringLiteral("/Mail Merge Document.odt");
    // ASSERT_TRUE can't be used in a function that returns a value, so a failed save is recorded
    // and the path is returned all the same.
    EXPECT_TRUE(doc.SaveAs(path));
    return path;
  }

  // Returns the form even when Initialize refuses the document; ok tells the two apart. Only an
  // accepted document is loaded, and the form is then marked unchanged so that a later dirty state
  // comes from the test's own edits.
  std::unique_ptr<tl::mm::frmMergeMail> Open(const QString& path, bool* ok = nullptr) {
    auto form = std::make_unique<tl::mm::frmMergeMail>();
    // Captures the fixture, so the form must not outlive it.
    form->openFile = [this](const QString& p) { opened << p; };
    auto doc = std::make_shared<tl::mm::OdtDocument>();
    doc->Open(path);
    const bool result = form->Initialize(conn_, path, doc, nullptr);
    if (ok) *ok = result;
    if (result) {
      form->LoadMM();
      form->SetDirty(false);
    }
    return form;
  }

  QString dir_;
  std::shared_ptr<tl::ado::Connection> conn_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previous_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  // Paths the form asked to open after a merge, in order.
  QStringList opened;
};

// A cell holds either a combo box or a plain item, and the combo box is looked for first. A cell
// with neither reads as empty text, the same as a combo box with nothing chosen.
QString Cell(QTableWidget* g, int r, int c) {
  if (auto* combo = qobject_cast<QComboBox*>(g->cellWidget(r, c))) return combo->currentText();
  return g->item(r, c) ? g->item(r, c)->text() : QString();
}

}  // namespace

TEST_F(MergeMailForm, ADocumentWithoutBlockIsRefused) {
  // Starts as true so that the check below proves Initialize returned false.
  bool ok = true;
  Open(WriteDocument(false), &ok);
  EXPECT_FALSE(ok);
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt,
            QStringLiteral("Couldn't find Mail Merge Configuration. The document is not in the appropriate format."));
}

TEST_F(MergeMailForm, TheBlockIsShownAndMergedOneLetterPerRecipient) {
  auto form = Open(WriteDocument(true));
  EXPECT_EQ(form->cmbRecipientTable->currentText(), QStringLiteral("Customers"));
  EXPECT_EQ(form->cmbMergeTable->currentText(), QStringLiteral("Invoices"));
  EXPECT_EQ(form->cmbRecipientID->currentText(), QStringLiteral("CustomerID"));
  EXPECT_EQ(form->cmbMergeID->currentText(), QStringLiteral("CustomerID"));
  EXPECT_EQ(Cell(form->rGrid, 0, 0), QStringLiteral("Name"));
  EXPECT_EQ(Cell(form->rGrid, 0, 1), QStringLiteral("CompanyName"));
  EXPECT_EQ(Cell(form->mGrid, 1, 1), QStringLiteral("Amount"));
  EXPECT_EQ(Cell(form->mGrid, 1, 2), QStringLiteral("#,###.00"));
  // A stored column the table no longer has leaves its row unmapped.
  EXPECT_EQ(Cell(form->mGrid, 2, 0), QStringLiteral("Gone"));
  // The format goes along with the column: "$#,###.##" is stored in the block but isn't shown.
  EXPECT_EQ(Cell(form->mGrid, 2, 1), QString());
  EXPECT_EQ(Cell(form->mGrid, 2, 2), QString());
  EXPECT_EQ(Cell(form->oGrid, 0, 1), QStringLiteral("The Auditor"));
  // Loading alone must not count as a change to save.
  EXPECT_FALSE(form->cmdSave->isEnabled());

  form->cmdRefreshPreviewGrid->click();
  EXPECT_EQ(form->framePreview->title(), QStringLiteral("Data Preview (4 line items, 3 different recipients)"));
  EXPECT_EQ(form->pGrid->rowCount(), 4);

  // The merge field whose column went is named before the merge, which goes on when told to.
  status_.cancelAtPoll = 0;
  // Answering No ends the merge before a file is made, so opened stays empty and the question is
  // the only message.
  messages_.answers = {tl::vbNo};
  form->cmdDone->click();
  EXPECT_TRUE(opened.isEmpty());
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt,
            QStringLiteral("These merge fields are not mapped to a column and will print \"n/a\" in every letter: [Gone].\n\n"
                           "Map them in the Mapped To column, or merge anyway. Merge anyway?"));
  EXPECT_EQ(messages_.calls[0].buttons, tl::vbYesNo | tl::vbQuestion);
  messages_.calls.clear();
  // The same click again, now answered with Yes, goes through to the finished file.
  messages_.answers = {tl::vbYes};
  form->cmdDone->click();
  messages_.calls.clear();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], dir_ + QStringLiteral("/Mail Merge Document Letters.odt"));
  // The sink keeps the last text it was given, so this is the status of the final recipient.
  EXPECT_EQ(status_.lower, QStringLiteral("Processing recipient 3 of 3"));
  std::vector<DocBlock> out;
  QString error;
  ASSERT_TRUE(tl::mm::ReadOdtBlocks(opened[0], out, error)) << error.toStdString();
  // Used only to turn the blocks into one string: a paragraph or table row ends in \r, cells are
  // parted by tabs, and a page break is \f. Invoice B-1 with 1234.5 thus reads
  // "B-1\t1,234.50\tn/a".
  tl::mm::MemoryDocument view;
  view.Blocks() = out;
  EXPECT_EQ(view.Text(), QStringLiteral("Dear Alpha,\rInvoice\tAmount\tGone\rA-1\t10.00\tn/a\rA-2\t20.00\tn/a\rThe Auditor\r\f"
                                        "Dear Beta,\rInvoice\tAmount\tGone\rB-1\t1,234.50\tn/a\rThe Auditor\r\f"
                                        "Dear Gamma,\rInvoice\tAmount\tGone\rC-1\t5.00\tn/a\rThe Auditor\r"));
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(MergeMailForm, CancelKeepsTheLettersMadeSoFar) {
  auto form = Open(WriteDocument(true));
  // Of three recipients, the third is the one cut off: the letters for Alpha and Beta are complete
  // by then.
  status_.cancelAtPoll = 3;
  messages_.answers = {tl::vbYes};  // the unmapped field is merged as "n/a"
  form->cmdDone->click();
  // A cancelled merge still finishes its file and opens it.
  ASSERT_EQ(opened.size(), 1);
  std::vector<DocBlock> out;
  QString error;
  ASSERT_TRUE(tl::mm::ReadOdtBlocks(opened[0], out, error));
  // Two letters need one break between them. A count of 2 would mean that the break after Beta's
  // letter had stayed and left a blank page at the end.
  const auto breaks = std::count_if(out.begin(), out.end(), [](const DocBlock& b) { return b.kind == DocBlock::Kind::PageBreak; });
  EXPECT_EQ(breaks, 1) << "two letters, the break after the last one dropped";
  // The last block is the closing line of a letter, so neither half a letter nor the configuration
  // block follows it.
  EXPECT_EQ(out.back().text, QStringLiteral("The Auditor"));
}

TEST_F(MergeMailForm, RefreshNamesTheMissingChoiceAndClosingAsksToSave) {
  const QString path = WriteDocument(true);
  auto form = Open(path);
  // The first entry is the empty choice. Picking it clears the ID column, which both enables Save
  // and makes Refresh complain.
  form->cmbMergeID->setCurrentIndex(0);
  EXPECT_TRUE(form->cmdSave->isEnabled());
  form->cmdRefreshPreviewGrid->click();
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("You did not specify a merge table ID field"));

  // Row 0 of this grid is Signed, and column 1 holds its value.
  form->oGrid->item(0, 1)->setText(QStringLiteral("Chief Auditor"));
  messages_.calls.clear();
  // One answer for each close: Cancel keeps the window open, so close() returns false, and Yes
  // saves and lets it close.
  messages_.answers = {tl::vbCancel, tl::vbYes};
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->close());
  ASSERT_EQ(messages_.calls.size(), 2u);
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("Would you like to save the changes you made to your mail merge?"));
  tl::mm::OdtDocument back;
  ASSERT_TRUE(back.Open(path));
  // The \r on both sides makes this match a whole line and not part of a longer one.
  EXPECT_TRUE(back.Text().contains(QStringLiteral("\rSigned=Chief Auditor\r")));
  // The cleared choice is saved as an empty value; the key itself stays in the block.
  EXPECT_TRUE(back.Text().contains(QStringLiteral("\rID Column=\r[/Data]")));
  // Saving rewrites the block and must leave the letter and the page break in front of it as they
  // were.
  EXPECT_TRUE(back.Text().startsWith(QStringLiteral("Dear [Name],\r[Merge Rows]\r[Signed]\r\f[Tallomir Mail Merge Configuration]")));
}

// The mapping grids show field, column and format whole, with several rows in sight: nothing to
// scroll sideways to find the format.
TEST_F(MergeMailForm, TheMappingGridsShowEveryColumnAndSeveralRows) {
  auto form = Open(WriteDocument(true));
  // Column widths and scroll ranges are settled only once the window is laid out, so it is shown
  // and the pending events are handled before anything is measured.
  form->show();
  QCoreApplication::processEvents();
  for (QTableWidget* g : {form->rGrid, form->mGrid}) {
    // A maximum of 0 means the columns fit the view and there is nothing to scroll to.
    EXPECT_EQ(g->horizontalScrollBar()->maximum(), 0) << g->objectName().toStdString();
    // rowAt counts from 0 and gives -1 where no row lies, so 4 at the bottom pixel means five rows
    // reach down the view. The block fills only one row of rGrid and three of mGrid, so the grids
    // need spare rows to pass.
    EXPECT_GE(g->rowAt(g->viewport()->height() - 1), 4) << "at least five rows in sight";
    for (int c = 0; c < 3; ++c) EXPECT_GE(g->columnWidth(c), 100) << c;
  }
  // Marked unchanged so that closing doesn't ask whether to save.
  form->SetDirty(false);
  form->close();
}
