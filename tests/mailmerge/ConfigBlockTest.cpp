// The configuration block of a mail-merge document: what the reader accepts, what Save writes,
// and that saving keeps everything of the document but the block.
#include "MailMergeTestSupport.h"

#include "mailmerge/clsTLMailMerge.h"
#include "shared/Log.h"

#include <gtest/gtest.h>

using tl::mm::clsTLMailMerge;

namespace {

const QStringList kExampleBlock{
    QStringLiteral("[Tallomir Mail Merge Configuration]"), QString(), QStringLiteral("Do not edit"), QString(),
    QStringLiteral("[Auditor]"), QStringLiteral("Department=Internal Audit"), QStringLiteral("[/Auditor]"), QString(),
    QStringLiteral("[Recipient]"), QStringLiteral("Table=Customers"), QStringLiteral("ID Column=CustomerID"),
    QStringLiteral("[/Recipient]"), QString(), QStringLiteral("[Recipient Columns]"), QStringLiteral("Name=CompanyName"),
    QStringLiteral("Address=Address"), QStringLiteral("[/Recipient Columns]"), QString(), QStringLiteral("[Data]"),
    QStringLiteral("Table=Invoices"), QStringLiteral("ID Column=CustomerID"), QStringLiteral("[/Data]"), QString(),
    QStringLiteral("[Data Columns]"), QStringLiteral("Invoice=InvoiceNo"), QStringLiteral("Date=InvoiceDate(ddd, mmmm d, yyyy)"),
    QStringLiteral("Amount=Amount($#,###.##)"), QStringLiteral("Memo=n/a"), QStringLiteral("[/Data Columns]"), QString(),
    QStringLiteral("[/Tallomir Mail Merge Configuration]")};

std::shared_ptr<tl::mm::DocumentHost> MemDoc(const QString& name, const QStringList& lines) {
  tl::mm::MemoryDocument::Store()[name] = tltest::BlocksOf(lines);
  auto doc = std::make_shared<tl::mm::MemoryDocument>();
  doc->Open(name);
  return doc;
}

QString Items(const tl::mm::MMCollection& c) {
  QStringList out;
  for (const auto& [k, line] : c.Items()) out << k + QStringLiteral("->") + tl::mm::ItemValue(line);
  return out.join(QLatin1Char(';'));
}

class ConfigBlock : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = tl::SetMessageSink(&messages_); }
  void TearDown() override { tl::SetMessageSink(previous_); }
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previous_ = nullptr;
};

}  // namespace

TEST_F(ConfigBlock, TheReaderAcceptsWhatTheBlockMayHold) {
  struct Case {
    const char* name;
    QStringList lines;  // after the letter's own line
    bool ok;
    const char* recipient;     // RecipientVariables
    const char* dataColumns;   // DataColumns
  };
  const std::vector<Case> cases{
      {"the worked example", kExampleBlock, true, "Table->Customers;ID Column->CustomerID",
       "Invoice->InvoiceNo;Date->InvoiceDate(ddd, mmmm d, yyyy);Amount->Amount($#,###.##);Memo->n/a"},
      {"opener in other case, text after it skipped, sections in any order",
       {QStringLiteral("[tallomir mail merge configuration] Table=Wrong"), QStringLiteral("[Data Columns]"),
        QStringLiteral("X=Y"), QStringLiteral("[/Data Columns]"), QStringLiteral("[Data]"), QStringLiteral("Table=D"),
        QStringLiteral("[/Data]"), QStringLiteral("[Recipient]"), QStringLiteral("\t  Table=Orders  "),
        QStringLiteral("Note=a=b"), QStringLiteral("[/Recipient]"), QStringLiteral("[/TALLOMIR MAIL MERGE CONFIGURATION]")},
       true, "Table->Orders;Note->a=b", "X->Y"},
      {"a section without its closing tag reads as empty",
       {QStringLiteral("[Tallomir Mail Merge Configuration]"), QStringLiteral("[Recipient]"), QStringLiteral("Table=R"),
        QStringLiteral("[Data Columns]"), QStringLiteral("A=B"), QStringLiteral("[/Data Columns]"),
        QStringLiteral("[/Tallomir Mail Merge Configuration]")},
       true, "", "A->B"},
      {"repeated keys keep the first, lines without = are keys",
       {QStringLiteral("[Tallomir Mail Merge Configuration]"), QStringLiteral("[Recipient]"), QStringLiteral("Table=First"),
        QStringLiteral("TABLE=Second"), QString(), QStringLiteral("Lonely"), QStringLiteral("[/Recipient]"),
        QStringLiteral("[/Tallomir Mail Merge Configuration]")},
       true, "Table->First;Lonely->", ""},
      {"tags written inside items are no sections",
       {QStringLiteral("[Tallomir Mail Merge Configuration]"), QStringLiteral("[Auditor]"),
        QStringLiteral("Note=see [Data] and [/Recipient]"), QStringLiteral("[/Auditor]"), QStringLiteral("[Recipient]"),
        QStringLiteral("Table=R"), QStringLiteral("[/Recipient]"), QStringLiteral("[Data Columns]"),
        QStringLiteral("A=[Data Columns]"), QStringLiteral("[/Data Columns]"), QStringLiteral("[/Tallomir Mail Merge Configuration]")},
       true, "Table->R", "A->[Data Columns]"},
      {"no closer", {QStringLiteral("[Tallomir Mail Merge Configuration]"), QStringLiteral("[Recipient]")}, false, "", ""},
      {"closer before the opener",
       {QStringLiteral("[/Tallomir Mail Merge Configuration]"), QStringLiteral("[Tallomir Mail Merge Configuration]")}, false,
       "", ""},
      {"no block at all", {QStringLiteral("Just a letter")}, false, "", ""},
  };
  for (const Case& c : cases) {
    auto doc = MemDoc(QStringLiteral("mem:read"), QStringList{QStringLiteral("Dear [Name],")} + c.lines);
    clsTLMailMerge mm;
    EXPECT_EQ(mm.Init(nullptr, doc), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(mm.txtError,
                QStringLiteral("Couldn't find Mail Merge Configuration. The document is not in the appropriate format."))
          << c.name;
      continue;
    }
    EXPECT_EQ(Items(mm.RecipientVariables), QString::fromUtf8(c.recipient)) << c.name;
    EXPECT_EQ(Items(mm.DataColumns), QString::fromUtf8(c.dataColumns)) << c.name;
    // What was read, saved, reads back the same.
    const QString block = mm.BlockText();
    ASSERT_TRUE(mm.Save()) << c.name;
    clsTLMailMerge again;
    ASSERT_TRUE(again.Init(nullptr, doc)) << c.name;
    EXPECT_EQ(again.BlockText(), block) << c.name;
  }
}

TEST_F(ConfigBlock, InitCopiesTheTablesAndSavingWritesTheFixedOrder) {
  auto doc = MemDoc(QStringLiteral("mem:example"), QStringList{QStringLiteral("Letter")} + kExampleBlock);
  clsTLMailMerge mm;
  ASSERT_TRUE(mm.Init(nullptr, doc));
  EXPECT_EQ(mm.RecipientTable, QStringLiteral("Customers"));
  EXPECT_EQ(mm.RecipientTableLinkColumn, QStringLiteral("CustomerID"));
  EXPECT_EQ(mm.DataTable, QStringLiteral("Invoices"));
  EXPECT_EQ(mm.DataTableLinkColumn, QStringLiteral("CustomerID"));
  EXPECT_EQ(clsTLMailMerge::GetCollectionItemValue(mm.AuditorVariables, QStringLiteral("department")),
            QStringLiteral("Internal Audit"));
  EXPECT_EQ(clsTLMailMerge::GetCollectionItemValue(mm.AuditorVariables, QStringLiteral("Missing")), QString());
  EXPECT_EQ(mm.BlockText(), kExampleBlock.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));

  // Setting an item moves it to the end of its section.
  clsTLMailMerge::SetCollectionItemValue(mm.RecipientVariables, QStringLiteral("Table"), QStringLiteral("Clients"));
  EXPECT_EQ(Items(mm.RecipientVariables), QStringLiteral("ID Column->CustomerID;Table->Clients"));
}

TEST_F(ConfigBlock, SaveReplacesOnlyTheBlockAndKeepsEditsSavedMeanwhile) {
  const QString name = QStringLiteral("mem:save");
  auto doc = MemDoc(name, QStringList{QStringLiteral("Dear [Name],")} + kExampleBlock + QStringList{QStringLiteral("After")});
  clsTLMailMerge mm;
  ASSERT_TRUE(mm.Init(nullptr, doc));
  // The user edits the letter in the word processor and saves it there.
  auto& stored = tl::mm::MemoryDocument::Store()[name];
  stored.front().text = QStringLiteral("Dear [Name], edited");
  clsTLMailMerge::SetCollectionItemValue(mm.AuditorVariables, QStringLiteral("Department"), QStringLiteral("Audit"));
  ASSERT_TRUE(mm.Save());
  ASSERT_TRUE(mm.Save());  // twice: still one block
  tl::mm::MemoryDocument back;
  ASSERT_TRUE(back.Open(name));
  const QString text = back.Text();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Dear [Name], edited\r[Tallomir Mail Merge Configuration]\r"))) << text.toStdString();
  EXPECT_EQ(text.count(QStringLiteral("[Tallomir Mail Merge Configuration]")), 1);
  EXPECT_TRUE(text.contains(QStringLiteral("[Auditor]\rDepartment=Audit\r[/Auditor]")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("[/Tallomir Mail Merge Configuration]\rAfter\r"))) << text.toStdString();
  clsTLMailMerge again;
  ASSERT_TRUE(again.Init(nullptr, std::make_shared<tl::mm::MemoryDocument>(back)));
  EXPECT_EQ(again.BlockText(), mm.BlockText());
}

TEST_F(ConfigBlock, SaveWithoutACloserReplacesToTheEndAndAClosedDocumentIsReported) {
  const QString name = QStringLiteral("mem:nocloser");
  auto doc = MemDoc(name, QStringList{QStringLiteral("Letter")} + kExampleBlock);
  clsTLMailMerge mm;
  ASSERT_TRUE(mm.Init(nullptr, doc));
  // The closer is lost in the word processor after the block was read.
  tl::mm::MemoryDocument::Store()[name].pop_back();
  ASSERT_TRUE(mm.Save());
  tl::mm::MemoryDocument back;
  ASSERT_TRUE(back.Open(name));
  EXPECT_EQ(back.Text(), QStringLiteral("Letter\r") + kExampleBlock.join(QLatin1Char('\r')) + QLatin1Char('\r'));

  tl::mm::MemoryDocument::Store().erase(name);
  EXPECT_FALSE(mm.StillAlive());
  EXPECT_FALSE(mm.Save());
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("The mail merge document appears to have been closed."));
  EXPECT_EQ(messages_.calls[0].buttons & tl::vbCritical, tl::vbCritical);
}
