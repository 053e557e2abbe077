// The merge from tables on the MariaDB test server (TL_MARIADB_CONNSTR): the merge statement and
// the recipients' count in the server's dialect, one letter per recipient in ID order, written
// as an .odt file and read back by python. Table names carry a prefix of this process, since test
// processes share the server's database.
#include "MailMergeTestSupport.h"
#include "OdtScript.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "mailmerge/clsTLMailMerge.h"
#include "shared/Log.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using tl::mm::clsTLMailMerge;

namespace {

// Gives a test its own pair of tables on the server and collects the messages raised while it
// runs. conn_ stays null when SetUp stops before connecting, and TearDown runs even then, so
// teardown tests conn_ before it drops tables or closes.
class MergeOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Done before the first early exit, because TearDown puts previous_ back even after a skip or
    // a failure.
    previous_ = tl::SetMessageSink(&messages_);
    const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
    if (connStr.isEmpty()) {
      // Both macros return from SetUp: a CI run without a server fails, while a developer's
      // machine only skips the test.
      if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
      GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
    }
    // Process 4711, for example, works on mm4711xCustomers and mm4711xInvoices.
    prefix_ = QStringLiteral("mm%1x").arg(QCoreApplication::applicationPid());
    conn_ = tl::svOpenDB(QString(), connStr);
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
    // Process numbers come round again, so tables left by a run that never reached TearDown may
    // already hold these names.
    DropTables();
    // Customer 2 goes in before customer 1, so insertion order can't pass for ID order. Customer 3
    // has no invoice, Z-1 names a customer that doesn't exist and N-1 has no customer at all. That
    // leaves A-1, A-2 and B-1 as matches: three items in two groups.
    for (const QString& sql :
         {QStringLiteral("CREATE TABLE [%1Customers] ([CustomerID] LONG, [CompanyName] TEXT(50), [City] TEXT(30))"),
          QStringLiteral("INSERT INTO [%1Customers] VALUES (2, 'Beta Ltd', 'Leeds')"),
          QStringLiteral("INSERT INTO [%1Customers] VALUES (1, 'O''Brien & Sons', NULL)"),
          QStringLiteral("INSERT INTO [%1Customers] VALUES (3, 'Gamma (no invoices)', 'York')"),
          QStringLiteral("CREATE TABLE [%1Invoices] ([InvoiceNo] TEXT(10), [CustomerID] LONG, [Amount] DOUBLE)"),
          QStringLiteral("INSERT INTO [%1Invoices] VALUES ('B-1', 2, 1234.5)"),
          QStringLiteral("INSERT INTO [%1Invoices] VALUES ('A-1', 1, 10)"),
          QStringLiteral("INSERT INTO [%1Invoices] VALUES ('A-2', 1, NULL)"),
          QStringLiteral("INSERT INTO [%1Invoices] VALUES ('Z-1', 9, 5)"),
          QStringLiteral("INSERT INTO [%1Invoices] VALUES ('N-1', NULL, 7)")})
      ASSERT_TRUE(tl::svExecSQL(conn_, sql.arg(prefix_))) << sql.toStdString() << tl::LastErrorText.toStdString();
  }
  void TearDown() override {
    if (conn_) {
      DropTables();
      tl::svCloseDB(conn_);
    }
    tl::SetMessageSink(previous_);
  }
  // Runs at both ends of a test, so either table may be absent. Each is looked up first and
  // dropped only if it is there.
  void DropTables() {
    for (const char* t : {"Customers", "Invoices"})
      if (tl::svTableExists(conn_, prefix_ + QLatin1String(t)))
        (void)tl::svExecSQL(conn_, QStringLiteral("DROP TABLE [") + prefix_ + QLatin1String(t) + QLatin1Char(']'));
  }

  QString prefix_;
  std::shared_ptr<tl::ado::Connection> conn_;
  tl::RecordingMessageSink messages_;
  // The sink that was active before the test; it is only handed back, never deleted here.
  tl::MessageSink* previous_ = nullptr;
};

}  // namespace

TEST_F(MergeOnServer, LettersFromServerTablesOnePerRecipientInIdOrder) {
  clsTLMailMerge block;
  auto set = [](tl::mm::MMCollection& c, const QString& k, const QString& v) { clsTLMailMerge::SetCollectionItemValue(c, k, v); };
  set(block.RecipientVariables, QStringLiteral("Table"), prefix_ + QStringLiteral("Customers"));
  set(block.RecipientVariables, QStringLiteral("ID Column"), QStringLiteral("CustomerID"));
  set(block.DataVariables, QStringLiteral("Table"), prefix_ + QStringLiteral("Invoices"));
  set(block.DataVariables, QStringLiteral("ID Column"), QStringLiteral("CustomerID"));
  set(block.RecipientColumns, QStringLiteral("Name"), QStringLiteral("CompanyName"));
  set(block.RecipientColumns, QStringLiteral("City"), QStringLiteral("City"));
  set(block.DataColumns, QStringLiteral("Invoice"), QStringLiteral("InvoiceNo"));
  set(block.DataColumns, QStringLiteral("Amount"), QStringLiteral("Amount($#,###.00)"));
  QStringList lines{QStringLiteral("Dear [Name] of [City],"), QStringLiteral("[Merge Rows]"), QStringLiteral("\f")};
  QStringList blockLines = block.BlockText().split(QStringLiteral("\r\n"));
  // Splitting text that ends in a line break yields an empty last piece, which would otherwise
  // become an extra paragraph.
  blockLines.removeLast();
  lines << blockLines;
  // The store is reached through the class, not an instance, so the document created next can open
  // this entry by name.
  tl::mm::MemoryDocument::Store()[QStringLiteral("mem:server")] = tltest::BlocksOf(lines);
  auto doc = std::make_shared<tl::mm::MemoryDocument>();
  ASSERT_TRUE(doc->Open(QStringLiteral("mem:server")));

  clsTLMailMerge mm;
  ASSERT_TRUE(mm.Init(conn_, doc));
  // CreateNewPage moves this same recordset forward, which is what ends the loop below.
  auto rs = mm.CreateMerge(false);
  ASSERT_TRUE(rs) << tl::LastErrorText.toStdString();
  EXPECT_EQ(mm.nItems, 3);
  EXPECT_EQ(mm.nGroups, 2);
  const QString out = tltest::FreshDir(QStringLiteral("merged-server")) + QStringLiteral("/Letters.odt");
  ASSERT_TRUE(mm.CreateNewDocument(out));
  while (!rs->IsEOF()) ASSERT_TRUE(mm.CreateNewPage());
  // Drops the break after the last letter, so the output has one BREAK between two letters and
  // none at the end.
  mm.ChompLastPage();
  ASSERT_TRUE(mm.FinishMerge()) << mm.txtError.toStdString();
  EXPECT_EQ(mm.PagesWritten(), 2);
  bool ok = false;
  // The expected text pins the order (O'Brien, ID 1, before Beta, ID 2) and the format: 10 becomes
  // $10.00 and 1234.5 becomes $1,234.50.
  const QString py = tltest::RunPython(tltest::OdtReaderScript(), {out}, &ok);
  ASSERT_TRUE(ok) << py.toStdString();
  // A Null city merges as empty text; a Null amount leaves its cell empty.
  EXPECT_EQ(py, QStringLiteral("P:Dear O'Brien & Sons of ,\nT:!Invoice|Amount/A-1|$10.00/A-2|\nBREAK\n"
                               "P:Dear Beta Ltd of Leeds,\nT:!Invoice|Amount/B-1|$1,234.50\n")
                    .replace(QLatin1Char('$'), tl::mm::UserCurrencySymbol()));  // "$" is the session's currency
  // Covers the whole test, including the table setup, since the sink has been recording from the
  // start of SetUp.
  EXPECT_TRUE(messages_.calls.empty());
}
