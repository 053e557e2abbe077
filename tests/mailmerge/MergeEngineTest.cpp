// The merge: the statement built from the block, and letters merged from two tables of a working
// database, one page per recipient, read back from memory and, as an .odt file, by python.
#include "MailMergeTestSupport.h"
#include "OdtScript.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "mailmerge/clsTLMailMerge.h"
#include "shared/Log.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "shared/VbFormat.h"

#include <gtest/gtest.h>

using tl::mm::clsTLMailMerge;
using tl::mm::DocBlock;

namespace {

// Goes through the class's static setter, both for new keys and for ones already mapped, such as
// "Name" in the test of the rejected statement.
void Set(tl::mm::MMCollection& c, const QString& key, const QString& value) {
  clsTLMailMerge::SetCollectionItemValue(c, key, value);
}

// Maps placeholders to columns for two tables joined on CustomerID. The order of the DataColumns
// calls is also the order of the columns in the merged table, and "Memo" is left unmapped on
// purpose: it is not selected, but it still gets a heading and prints "n/a".
void ExampleMappings(clsTLMailMerge& mm) {
  Set(mm.RecipientVariables, QStringLiteral("Table"), QStringLiteral("Customers"));
  Set(mm.RecipientVariables, QStringLiteral("ID Column"), QStringLiteral("CustomerID"));
  Set(mm.DataVariables, QStringLiteral("Table"), QStringLiteral("Invoices"));
  Set(mm.DataVariables, QStringLiteral("ID Column"), QStringLiteral("CustomerID"));
  Set(mm.RecipientColumns, QStringLiteral("Name"), QStringLiteral("CompanyName"));
  Set(mm.RecipientColumns, QStringLiteral("Address"), QStringLiteral("Address"));
  Set(mm.DataColumns, QStringLiteral("Invoice"), QStringLiteral("InvoiceNo"));
  // The text before the bracket is the column and the text inside is the format, which may hold
  // commas and blanks of its own. The second of January 2024 prints as "Tue, January 2, 2024".
  Set(mm.DataColumns, QStringLiteral("Date"), QStringLiteral("InvoiceDate(ddd, mmmm d, yyyy)"));
  // "#" prints no digit where there is none, but the point stays: 1234.5 gives "$1,234.5" and 10
  // gives "$10.".
  Set(mm.DataColumns, QStringLiteral("Amount"), QStringLiteral("Amount($#,###.##)"));
  Set(mm.DataColumns, QStringLiteral("Memo"), QStringLiteral("n/a"));
}

// Puts line ends between the items only; a list that needs a closing one ends with an empty
// string.
QString Crlf(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

}  // namespace

TEST(MergeQuery, StatementTextsForTheMappings) {
  clsTLMailMerge mm;
  ExampleMappings(mm);
  // The tables and link columns are set by hand because Init() is not called here; the statement
  // texts are built without a database.
  mm.DataTable = QStringLiteral("Invoices");
  mm.DataTableLinkColumn = QStringLiteral("CustomerID");
  mm.RecipientTable = QStringLiteral("Customers");
  mm.RecipientTableLinkColumn = QStringLiteral("CustomerID");
  const QString from = Crlf({QStringLiteral("From [Invoices] Inner Join [Customers]"),
                             QStringLiteral("On [Invoices].[CustomerID] = [Customers].[CustomerID]"),
                             QStringLiteral("Order By [Invoices].[CustomerID]"), QString()});
  // The worked example, line by line.
  EXPECT_EQ(mm.MergeQueryText(), Crlf({QStringLiteral("Select [Invoices].[CustomerID] as [CustomerID],"),
                                       QStringLiteral("[Customers].[CompanyName] as [Customers_CompanyName],"),
                                       QStringLiteral("[Customers].[Address] as [Customers_Address],[Invoices].[InvoiceNo] as "
                                                      "[Invoices_InvoiceNo],"),
                                       QStringLiteral("[Invoices].[InvoiceDate] as [Invoices_InvoiceDate],"),
                                       QStringLiteral("[Invoices].[Amount] as [Invoices_Amount]")}) +
                                     QStringLiteral("\r\n") + from);
  // The inner select counts the line items of each ID; the outer one counts those groups and adds
  // up their sizes, leaving out IDs that no recipient has. With the tables of the MergeEngine
  // fixture the groups are 1 with 2 items, 2 with 1 and 9 with 1; 9 is no customer, so the result
  // is 2 recipients and 3 items.
  EXPECT_EQ(mm.CountQueryText(),
            Crlf({QStringLiteral("Select Count(*), Sum([n]) From (Select [Invoices].[CustomerID] As [id], Count(*) As [n] From "
                                 "[Invoices] Group By [Invoices].[CustomerID]) As [g]"),
                  QStringLiteral("Where [g].[id] In (Select [Customers].[CustomerID] From [Customers])"), QString()}));

  // Each case edits the example mappings and states just the select list, because the part from
  // "From" on depends on the tables and not on the mapped columns.
  struct Case {
    const char* name;
    std::function<void(clsTLMailMerge&)> change;
    const char* selectLines;  // the lines before "From", joined by "|"
  };
  const std::vector<Case> cases{
      {"no recipient column mapped: no empty list entry",
       [](clsTLMailMerge& m) {
         m.RecipientColumns.Clear();
         m.DataColumns.Clear();
         Set(m.DataColumns, QStringLiteral("Amount"), QStringLiteral("Amount"));
       },
       "Select [Invoices].[CustomerID] as [CustomerID],|[Invoices].[Amount] as [Invoices_Amount]"},
      {"nothing mapped at all",
       [](clsTLMailMerge& m) {
         m.RecipientColumns.Clear();
         m.DataColumns.Clear();
       },
       "Select [Invoices].[CustomerID] as [CustomerID]"},
      {"empty, N/A in any case and blanks mean unmapped; a column named like n/a is kept",
       [](clsTLMailMerge& m) {
         m.RecipientColumns.Clear();
         m.DataColumns.Clear();
         Set(m.RecipientColumns, QStringLiteral("A"), QString());
         Set(m.RecipientColumns, QStringLiteral("B"), QStringLiteral("N/A"));
         Set(m.RecipientColumns, QStringLiteral("C"), QStringLiteral(" n/a "));
         // "Fin/aid" contains "n/a", so a test for unmapped columns that searched inside the
         // value, instead of comparing all of it, would drop a real column.
         Set(m.RecipientColumns, QStringLiteral("D"), QStringLiteral("Fin/aid"));
       },
       "Select [Invoices].[CustomerID] as [CustomerID],|[Customers].[Fin/aid] as [Customers_Fin/aid]"},
      {"two placeholders of one column select it once",
       [](clsTLMailMerge& m) {
         m.DataColumns.Clear();
         m.RecipientColumns.Clear();
         Set(m.DataColumns, QStringLiteral("Amount"), QStringLiteral("Amount"));
         // The two mappings differ in their format alone. The comparison has to be made on the
         // column name without the bracket, or [Invoices_Amount] would be selected twice.
         Set(m.DataColumns, QStringLiteral("Total"), QStringLiteral("Amount(#,###.##)"));
       },
       "Select [Invoices].[CustomerID] as [CustomerID],|[Invoices].[Amount] as [Invoices_Amount]"},
  };
  for (const Case& c : cases) {
    // A new object per case keeps the cleared collections of one case out of the next.
    clsTLMailMerge m = clsTLMailMerge();
    ExampleMappings(m);
    m.DataTable = mm.DataTable;
    m.DataTableLinkColumn = mm.DataTableLinkColumn;
    m.RecipientTable = mm.RecipientTable;
    m.RecipientTableLinkColumn = mm.RecipientTableLinkColumn;
    c.change(m);
    // The expected list is joined with line ends and followed by the same From part each time, so
    // a comma left after the last column would show up.
    EXPECT_EQ(m.MergeQueryText(), QString::fromUtf8(c.selectLines).split(QLatin1Char('|')).join(QStringLiteral("\r\n")) +
                                      QStringLiteral("\r\n") + from)
        << c.name;
  }
}

// Gives each test its own small database, a sink that records messages, and a builder for template
// documents in memory.
class MergeEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the database is opened, so messages from opening and filling it are
    // recorded as well. The former sink is kept for TearDown().
    previous_ = tl::SetMessageSink(&messages_);
    path_ = tltest::FreshDir(QStringLiteral("merge")) + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
    conn_ = tl::svOpenDB(path_);
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
    // The rows are out of ID order so that the merge has to sort them. Alpha has no address and
    // A-2 no amount, to show how Null prints. Gamma has no invoice and Z-1 belongs to no customer,
    // so neither may reach a letter. Dates are month first: #03/05/2024# is the fifth of March.
    for (const char* sql : {
             "Create Table Customers (CustomerID Integer, CompanyName Text(50), Address Text(50))",
             "Insert Into Customers Values (2, 'Beta Ltd', '2 High St')",
             "Insert Into Customers Values (1, 'Alpha Inc', Null)",
             "Insert Into Customers Values (3, 'Gamma (no invoices)', '3 Low St')",
             "Create Table Invoices (InvoiceNo Text(10), CustomerID Integer, InvoiceDate DateTime, Amount Double, Memo Text(20))",
             "Insert Into Invoices Values ('B-1', 2, #03/05/2024#, 1234.5, 'x')",
             "Insert Into Invoices Values ('A-1', 1, #01/02/2024#, 10, 'y')",
             "Insert Into Invoices Values ('A-2', 1, #01/03/2024#, Null, 'z')",
             "Insert Into Invoices Values ('Z-1', 9, #01/03/2024#, 5, 'orphan')",
         })
      ASSERT_TRUE(tl::svExecSQL(conn_, QString::fromUtf8(sql))) << sql << tl::LastErrorText.toStdString();
  }
  // This also runs when an ASSERT stopped SetUp() early, hence the check of conn_. The sink has to
  // be put back because messages_ is a member and dies with the fixture.
  void TearDown() override {
    if (conn_) tl::svCloseDB(conn_);
    tl::SetMessageSink(previous_);
  }

  // A document with the letter, a break, and the block of ExampleMappings.
  std::shared_ptr<tl::mm::DocumentHost> Document(const QString& name, const QStringList& letter) {
    clsTLMailMerge block;
    ExampleMappings(block);
    // One auditor variable with a text and one that is empty: "[Department][Empty]" has to come
    // out as "Internal Audit", which differs from an unknown placeholder that stays as written.
    Set(block.AuditorVariables, QStringLiteral("Department"), QStringLiteral("Internal Audit"));
    Set(block.AuditorVariables, QStringLiteral("Empty"), QString());
    QStringList lines = letter;
    // BlocksOf() turns this into the page break that parts the letter from the configuration
    // block; what follows it does not appear in the merged letters.
    lines << QStringLiteral("\f");
    QStringList blockLines = block.BlockText().split(QStringLiteral("\r\n"));
    // The block's text ends with a line end, so the last piece of the split is empty and would
    // become a stray paragraph. The removal is unconditional: if BlockText() ever stopped closing
    // its last line, a real line would be lost here.
    blockLines.removeLast();
    lines << blockLines;
    // The store is filled first because Open() looks the name up there; a document of the same
    // name is overwritten.
    tl::mm::MemoryDocument::Store()[name] = tltest::BlocksOf(lines);
    auto doc = std::make_shared<tl::mm::MemoryDocument>();
    doc->Open(name);
    return doc;
  }

  QString path_;
  std::shared_ptr<tl::ado::Connection> conn_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previous_ = nullptr;
};

// "$" in a mapping's format is the user's currency; the fields no column fills are named.
TEST(MergeFormats, TheDollarIsTheUsersCurrencyAndUnmappedFieldsAreNamed) {
  // The mapping's "$" is replaced in the format before the number is formatted: "#,##0.00 $" with
  // "kr" turns 7 into "7.00 kr". An empty symbol leaves the "$" in place.
  const struct {
    const char* format;
    const char* symbol;
    double value;
    const char* text;
  } cases[] = {
      {"$#,##0.00", "\u00a3", 1234.5, "\u00a31,234.50"},
      {"$#,##0.00", "$", 1234.5, "$1,234.50"},
      {"$#,##0.00", "", 10, "$10.00"},
      {"#,##0.00 $", "kr", 7, "7.00 kr"},
      {"\"$\"0", "\u20ac", 3, "$3"},  // a quoted "$" is the dollar
      {"#,##0.00", "\u00a3", 5, "5.00"},
  };
  for (const auto& c : cases) {
    const QString format = tl::mm::CurrencyFormat(QString::fromUtf8(c.format), QString::fromUtf8(c.symbol));
    EXPECT_EQ(tl::Format(tl::Variant(c.value), format, 1, 1), QString::fromUtf8(c.text)) << c.format << " " << c.symbol;
  }
  // The value depends on the session, so the test asks only that there is one. The merge tests put
  // this symbol into their expected texts in place of "$".
  EXPECT_FALSE(tl::mm::UserCurrencySymbol().isEmpty());

  // Items are stored as "key=value" text. Both "n/a" and nothing after the "=" count as unmapped,
  // and the names come back with the recipient's fields before the data fields.
  tl::mm::MMCollection recipient, data;
  recipient.Add(QStringLiteral("Name"), QStringLiteral("Name=Name"));
  recipient.Add(QStringLiteral("City"), QStringLiteral("City=n/a"));
  data.Add(QStringLiteral("Amount"), QStringLiteral("Amount=Amount($#,##0.00)"));
  data.Add(QStringLiteral("Memo"), QStringLiteral("Memo="));
  EXPECT_EQ(tl::mm::UnmappedMergeFields(recipient, data), (QStringList{QStringLiteral("City"), QStringLiteral("Memo")}));
}

// Walks the full order of calls: Init() reads the mappings from the document, CreateMerge() opens
// the rows and sets the counts, CreateNewDocument() names the output, CreateNewPage() writes one
// recipient at a time, and FinishMerge() stores the result.
TEST_F(MergeEngine, OnePagePerRecipientInIdOrderWithFormatsAndLineItems) {
  auto doc = Document(QStringLiteral("mem:letter"),
                      {QStringLiteral("*Statement from [Department][Empty]"), QStringLiteral("Dear [name] at [ADDRESS],"),
                       QStringLiteral("First invoice [Invoice] of [Date], memo [Memo], [Unknown]"),
                       QStringLiteral("Items: [Merge Rows] end")});
  clsTLMailMerge mm;
  ASSERT_TRUE(mm.Init(conn_, doc));
  // The test and the engine share this recordset. CreateNewPage() moves it past all line items of
  // one recipient, which is why the loop below has no MoveNext() of its own and runs twice for
  // three rows.
  auto rs = mm.CreateMerge(false);
  ASSERT_TRUE(rs) << tl::LastErrorText.toStdString();
  EXPECT_EQ(mm.nItems, 3);
  EXPECT_EQ(mm.nGroups, 2);
  ASSERT_TRUE(mm.CreateNewDocument(QStringLiteral("mem:out")));
  while (!rs->IsEOF()) ASSERT_TRUE(mm.CreateNewPage());
  // Each page is written with a break after it; this takes away the last one, which would
  // otherwise print an empty page.
  mm.ChompLastPage();
  mm.GoTop();
  ASSERT_TRUE(mm.FinishMerge());
  EXPECT_EQ(mm.PagesWritten(), 2);

  tl::mm::MemoryDocument out;
  ASSERT_TRUE(out.Open(QStringLiteral("mem:out")));
  const std::vector<DocBlock>& b = out.Blocks();
  // Six blocks per letter, namely four paragraphs, the table and the rest of the split paragraph,
  // plus one break between the two letters: 6 + 1 + 6.
  ASSERT_EQ(b.size(), 13u);
  // "[Merge Rows]" cuts its paragraph into "Items: " and " end" with the table in between. A
  // line-item placeholder in the letter takes the recipient's first row, so Alpha's letter names
  // A-1. Null prints as nothing, for the address as for the amount of A-2, and "[Unknown]" stays
  // as written.
  EXPECT_EQ(out.Text(),
            QStringLiteral("Statement from Internal Audit\rDear Alpha Inc at ,\r"
                           "First invoice A-1 of Tue, January 2, 2024, memo n/a, [Unknown]\rItems: \r"
                           "Invoice\tDate\tAmount\tMemo\rA-1\tTue, January 2, 2024\t$10.\tn/a\r"
                           "A-2\tWed, January 3, 2024\t\tn/a\r end\r\f"
                           "Statement from Internal Audit\rDear Beta Ltd at 2 High St,\r"
                           "First invoice B-1 of Tue, March 5, 2024, memo n/a, [Unknown]\rItems: \r"
                           "Invoice\tDate\tAmount\tMemo\rB-1\tTue, March 5, 2024\t$1,234.5\tn/a\r end\r")
                .replace(QLatin1Char('$'), tl::mm::UserCurrencySymbol()));  // "$" is the session's currency
  EXPECT_TRUE(b[0].bold);
  EXPECT_EQ(b[4].kind, DocBlock::Kind::Table);
  EXPECT_TRUE(b[4].boldHeading);
  EXPECT_EQ(b[6].kind, DocBlock::Kind::PageBreak);
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(MergeEngine, AMergedValueArrivesWholeEvenWhenItHoldsAnotherPlaceholder) {
  // Every placeholder is replaced in one pass over the template: a value is never read again, so
  // one that holds "[Address]" or "[Department]" reads as it is stored.
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Delete From Invoices")));
  // With the invoices gone, the one added below is the only line item, so the output is a single
  // letter for customer 5.
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Insert Into Customers Values (5, '[Address] and [Department]', 'addr-5')")));
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Insert Into Invoices Values ('E-1', 5, #01/02/2024#, 1, '[name]')")));
  // Also covers brackets that are not placeholders: in "[[name]]" the inner pair is replaced and
  // the outer one stays, and "[Invoice" without its closing bracket is left alone.
  auto doc = Document(QStringLiteral("mem:whole"), {QStringLiteral("Dear [Name] at [Address] of [Department], [[name]] [Invoice"),
                                                    QStringLiteral("[Merge Rows]")});
  clsTLMailMerge mm;
  ASSERT_TRUE(mm.Init(conn_, doc));
  auto rs = mm.CreateMerge(false);
  ASSERT_TRUE(rs) << tl::LastErrorText.toStdString();
  ASSERT_TRUE(mm.CreateNewDocument(QStringLiteral("mem:whole-out")));
  while (!rs->IsEOF()) ASSERT_TRUE(mm.CreateNewPage());
  mm.ChompLastPage();
  mm.GoTop();
  ASSERT_TRUE(mm.FinishMerge());
  tl::mm::MemoryDocument out;
  ASSERT_TRUE(out.Open(QStringLiteral("mem:whole-out")));
  const QString text = out.Text();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Dear [Address] and [Department] at addr-5 of Internal Audit, "
                                             "[[Address] and [Department]] [Invoice\r")))
      << text.toStdString();
  // A second pass over the text would have turned the name's "[Address] and" into "addr-5 and".
  EXPECT_FALSE(text.contains(QStringLiteral("addr-5 and")));
}

TEST_F(MergeEngine, MergedOdtFileReadsBackInPythonWithOneLetterPerRecipient) {
  auto doc = Document(QStringLiteral("mem:plain"), {QStringLiteral("Dear [Name],"), QStringLiteral("Your items:")});
  clsTLMailMerge mm;
  ASSERT_TRUE(mm.Init(conn_, doc));
  auto rs = mm.CreateMerge(false);
  ASSERT_TRUE(rs);
  const QString out = tltest::FreshDir(QStringLiteral("merged")) + QStringLiteral("/Merged.odt");
  ASSERT_TRUE(mm.CreateNewDocument(out));
  EXPECT_FALSE(QFileInfo::exists(out)) << "the file appears only when it is whole";
  while (!rs->IsEOF()) mm.CreateNewPage();
  mm.ChompLastPage();
  ASSERT_TRUE(mm.FinishMerge()) << mm.txtError.toStdString();
  bool ok = false;
  const QString py = tltest::RunPython(tltest::OdtReaderScript(), {out}, &ok);
  ASSERT_TRUE(ok) << py.toStdString();
  // Without "[Merge Rows]" the table goes at the end of the letter, before its break.
  EXPECT_EQ(py, QStringLiteral("P:Dear Alpha Inc,\nP:Your items:\n"
                               "T:!Invoice|Date|Amount|Memo/A-1|Tue, January 2, 2024|$10.|n/a/"
                               "A-2|Wed, January 3, 2024||n/a\nBREAK\n"
                               "P:Dear Beta Ltd,\nP:Your items:\nT:!Invoice|Date|Amount|Memo/B-1|Tue, March 5, 2024|$1,234.5|n/a\n")
                    .replace(QLatin1Char('$'), tl::mm::UserCurrencySymbol()));
}

TEST_F(MergeEngine, ARejectedStatementIsShownUnlessQuietAndAMissingDocumentStopsTheOutput) {
  auto doc = Document(QStringLiteral("mem:bad"), {QStringLiteral("Dear [Name],")});
  clsTLMailMerge mm;
  ASSERT_TRUE(mm.Init(conn_, doc));
  // Set after Init(), which is where mm gets its mappings from the document's block. The column
  // does not exist, so the database rejects the statement.
  Set(mm.RecipientColumns, QStringLiteral("Name"), QStringLiteral("NoSuchColumn"));
  // The argument is the quiet flag: with true the failure shows in the empty result alone, with
  // false the same failure also puts up one message.
  EXPECT_FALSE(mm.CreateMerge(true));
  EXPECT_TRUE(messages_.calls.empty());
  EXPECT_FALSE(mm.CreateMerge(false));
  ASSERT_EQ(messages_.calls.size(), 1u);
  // The buttons are a sum of flags, so the critical icon is tested by its mask and other flags may
  // be set beside it.
  EXPECT_EQ(messages_.calls[0].buttons & tl::vbCritical, tl::vbCritical);
  EXPECT_EQ(mm.nItems, 0);

  // Taking the template out of the store after Init() stands for the user closing it.
  // CreateNewDocument() has to notice this on its own and give its reason in txtError, with no
  // message of the test's choosing.
  tl::mm::MemoryDocument::Store().erase(QStringLiteral("mem:bad"));
  EXPECT_FALSE(mm.CreateNewDocument(QStringLiteral("mem:never")));
  EXPECT_EQ(mm.txtError, QStringLiteral("The mail merge document appears to have been closed."));
}

TEST_F(MergeEngine, TheCountsAreTheLineItemsAndRecipientsTheMergeWalks) {
  // Line items without an ID, or whose ID no recipient has, are in neither the merge nor the counts.
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Insert Into Invoices Values ('N-1', Null, #01/03/2024#, 1, 'no id')")));
  auto doc = Document(QStringLiteral("mem:counts"), {QStringLiteral("Dear [Name],")});
  clsTLMailMerge mm;
  ASSERT_TRUE(mm.Init(conn_, doc));
  auto rs = mm.CreateMerge(false);
  ASSERT_TRUE(rs) << tl::LastErrorText.toStdString();
  // Walks the merge's own rows and counts them independently, to compare with the numbers that
  // come from the separate count statement.
  long long rows = 0;
  QStringList ids;
  for (; !rs->IsEOF(); (void)rs->MoveNext(), ++rows) {
    // Column 0 is the ID by which the line items are linked; the distinct values are the
    // recipients.
    const QString id = rs->Value(0).ToString();
    if (!ids.contains(id)) ids << id;
  }
  EXPECT_EQ(mm.nItems, rows);
  EXPECT_EQ(mm.nGroups, ids.size());
  // Pins the number itself, since the two comparisons above would also hold if rows were wrongly
  // missing from both sides: A-1, A-2 and B-1 remain, without Z-1 and N-1.
  EXPECT_EQ(rows, 3);
  // Rows written inside a transaction the program has open are counted as the merge reads them.
  ASSERT_TRUE(conn_->BeginTrans().ok());
  // Customer 3 had no invoice until now, so this single row raises both counts: 3 + 1 line items
  // and 2 + 1 recipients. The rollback below takes it out again before the next step.
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Insert Into Invoices Values ('C-1', 3, #01/04/2024#, 2, 'new')")));
  rs = mm.CreateMerge(false);
  ASSERT_TRUE(rs);
  EXPECT_EQ(mm.nItems, 4);
  EXPECT_EQ(mm.nGroups, 3);
  long long inTransaction = 0;
  for (; !rs->IsEOF(); (void)rs->MoveNext()) ++inTransaction;
  EXPECT_EQ(inTransaction, 4);
  ASSERT_TRUE(conn_->RollbackTrans().ok());
  // No line item with a recipient: both counts are 0, not the Null of an empty sum.
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Delete From Customers")));
  rs = mm.CreateMerge(false);
  // A merge without rows is not a failure: the recordset exists and is at its end at once.
  ASSERT_TRUE(rs);
  EXPECT_TRUE(rs->IsEOF());
  EXPECT_EQ(mm.nItems, 0);
  EXPECT_EQ(mm.nGroups, 0);
}

// The word processor's own reading of the merged file: LibreOffice (headless, a profile of its
// own) prints it to PDF, and pdftotext reads the pages back: one letter per recipient, in order.
TEST_F(MergeEngine, MergedLettersPrintOnePagePerRecipientInOrder) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (soffice.isEmpty() || pdftotext.isEmpty()) GTEST_SKIP() << "soffice or pdftotext is not installed";
  auto doc = Document(QStringLiteral("mem:print"), {QStringLiteral("*Account Confirmation"), QStringLiteral("Dear [Name],"),
                                                    QStringLiteral("[Merge Rows]"), QStringLiteral("Yours sincerely,")});
  clsTLMailMerge mm;
  ASSERT_TRUE(mm.Init(conn_, doc));
  auto rs = mm.CreateMerge(false);
  ASSERT_TRUE(rs);
  const QString dir = tltest::FreshDir(QStringLiteral("printed"));
  const QString odt = dir + QStringLiteral("/Letters.odt");
  ASSERT_TRUE(mm.CreateNewDocument(odt));
  while (!rs->IsEOF()) ASSERT_TRUE(mm.CreateNewPage());
  mm.ChompLastPage();
  ASSERT_TRUE(mm.FinishMerge()) << mm.txtError.toStdString();

  QProcess convert;
  // The profile lies in the test's own folder, so neither a running LibreOffice nor the user's
  // settings can get in the way. Building a new profile takes time, hence the long wait below.
  convert.start(QStringLiteral("soffice"),
                {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir + QStringLiteral("/profile")).toString(),
                 QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), dir,
                 odt});
  ASSERT_TRUE(convert.waitForFinished(180000)) << "soffice did not end";
  const QString pdf = dir + QStringLiteral("/Letters.pdf");
  // Success is judged by the PDF being there; what the converter printed is shown if it is not.
  ASSERT_TRUE(QFileInfo::exists(pdf)) << convert.readAll().toStdString();
  QProcess read;
  // "-layout" keeps the cells of a table row on one line, and "-" sends the text to standard
  // output.
  read.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(read.waitForFinished(60000));
  QStringList pages = QString::fromUtf8(read.readAllStandardOutput()).split(QLatin1Char('\f'));
  // pdftotext ends each page with a form feed, so two pages split into three pieces, the last one
  // blank.
  if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
  // This has to stop the test on a mismatch, because the loop below reads pages 0 and 1 without a
  // check of its own.
  ASSERT_EQ(pages.size(), 2) << pages.join(QStringLiteral("\n----\n")).toStdString();
  const char* expected[][3] = {{"Dear Alpha Inc,", "A-1", "A-2"}, {"Dear Beta Ltd,", "B-1", "$1,234.5"}};
  for (int p = 0; p < 2; ++p) {
    EXPECT_TRUE(pages[p].contains(QStringLiteral("Account Confirmation"))) << pages[p].toStdString();
    // The "$" of the expected amount is replaced by the session's currency, as the merge does when
    // it formats the value.
    for (const char* text : expected[p])
      EXPECT_TRUE(pages[p].contains(QString::fromUtf8(text).replace(QLatin1Char('$'), tl::mm::UserCurrencySymbol()))) << p << ": " << text;
  }
  EXPECT_FALSE(pages[0].contains(QStringLiteral("Beta"))) << "one recipient per page";
}
