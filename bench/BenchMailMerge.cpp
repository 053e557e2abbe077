// Benchmark of the mail merge: 10,000 recipients with 100,000 line items. The merge query (with
// its recipient count) against the bare join statement that reads the same rows; the whole merge
// into an .odt file at 1,000 and 10,000 recipients (time per recipient should stay the same); and
// the memory the merge adds at both sizes (the pages go out as they are made).
#include "BenchSupport.h"

#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "mailmerge/clsTLMailMerge.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace tl;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Customers of `recipients` rows and Invoices of ten per customer.
QString MergeDatabase(long long recipients) {
  // The count is part of the file name, so each size keeps its own database. A later call with the
  // same count returns the file at once: main makes the large one for the query part and Merge
  // reads it again.
  const QString path = tlbench::ScratchDir() + QStringLiteral("/merge-%1.db").arg(recipients);
  if (QFileInfo::exists(path)) return path;
  // The calls here return something that tests true on failure, so a set result ends the function
  // with the empty string that stands for "no database".
  if (ado::CreateSqliteDatabase(path)) return QString();
  auto conn = ado::Connection::Create();
  if (conn->Open(path)) return QString();
  long long n = 0;
  if (conn->Execute(QStringLiteral("CREATE TABLE [Customers] ([CustomerID] LONG, [Name] TEXT(50), [City] TEXT(30))"), &n) ||
      conn->Execute(QStringLiteral("CREATE TABLE [Invoices] ([InvoiceNo] LONG, [CustomerID] LONG, [InvoiceDate] DATETIME, "
                                   "[Amount] DOUBLE)"),
                    &n))
    return QString();
  // With 10,000 recipients, invoice 1 goes to customer 1 + 7919 = 7920 and invoice 2 to 1 + 15838
  // % 10000 = 5839, so one customer's invoices lie scattered over the table. As 7919 is prime,
  // each customer gets exactly ten unless the count is a multiple of it. The modulo signs need the
  // blank after them: QString::arg would take a percent sign with a digit behind it as a place
  // marker.
  const QByteArray fill = QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
      "INSERT INTO \"Customers\" SELECT i, 'Customer ' || i, 'City ' || (i % 97) FROM n; "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
      "INSERT INTO \"Invoices\" SELECT i, 1 + (i * 7919) % %1, 43831 + i % 1096, (i % 100000) / 100.0 FROM n;")
                              .arg(recipients)
                              .arg(recipients * 10)
                              .toUtf8();
  // The text holds two INSERT statements; sqlite3_exec runs both in turn and stops at the first
  // that fails.
  if (sqlite3_exec(ado::SqliteHandle(*conn), fill.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) return QString();
  conn->Close();
  return path;
}

// Builds the letter in memory: the text with its bracketed fields first, then, behind a page
// break, the lines of the block that say which tables and columns fill those fields.
std::shared_ptr<mm::DocumentHost> Letter() {
  mm::clsTLMailMerge block;
  auto set = [](mm::MMCollection& c, const char* k, const char* v) {
    mm::clsTLMailMerge::SetCollectionItemValue(c, QString::fromUtf8(k), QString::fromUtf8(v));
  };
  set(block.RecipientVariables, "Table", "Customers");
  set(block.RecipientVariables, "ID Column", "CustomerID");
  set(block.DataVariables, "Table", "Invoices");
  set(block.DataVariables, "ID Column", "CustomerID");
  set(block.RecipientColumns, "Name", "Name");
  set(block.RecipientColumns, "City", "City");
  set(block.DataColumns, "Invoice", "InvoiceNo");
  set(block.DataColumns, "Date", "InvoiceDate(ddd, mmmm d, yyyy)");
  set(block.DataColumns, "Amount", "Amount($#,###.##)");
  set(block.AuditorVariables, "Department", "Internal Audit");
  auto doc = std::make_shared<mm::MemoryDocument>();
  doc->AddParagraph(QStringLiteral("Account Confirmation"), true);
  doc->AddParagraph(QStringLiteral("[Department]"));
  doc->AddParagraph(QStringLiteral("Dear [Name] of [City],"));
  doc->AddParagraph(QStringLiteral("Please confirm the invoices below."));
  doc->AddParagraph(QStringLiteral("[Merge Rows]"));
  doc->AddParagraph(QStringLiteral("Yours sincerely,"));
  doc->AddPageBreak();
  QStringList lines = block.BlockText().split(QStringLiteral("\r\n"));
  // A text that ends in a line break leaves an empty last piece after the split, which would
  // become an empty paragraph.
  lines.removeLast();
  for (const QString& l : lines) doc->AddParagraph(l);
  doc->SaveAs(QStringLiteral("mem:bench-letter"));
  return doc;
}

// The zeros are also what a failed merge returns; main tests for them before it divides.
struct Run {
  double seconds = 0;
  long long pages = 0;
  long long addedKiB = 0;
};

Run Merge(long long recipients) {
  Run r;
  auto conn = svOpenDB(MergeDatabase(recipients));
  if (!conn) return r;
  // Taken once the connection is open, so only what the merge itself adds is counted.
  const long long before = tlbench::RssKiB();
  const auto t = std::chrono::steady_clock::now();
  mm::clsTLMailMerge mm;
  if (!mm.Init(conn, Letter())) return r;
  // The loop below tests this recordset but never moves it: CreateNewPage has to advance it, or
  // the loop would not end.
  auto rs = mm.CreateMerge(true);
  if (!rs || !mm.CreateNewDocument(tlbench::ScratchDir() + QStringLiteral("/letters-%1.odt").arg(recipients))) return r;
  while (!rs->IsEOF()) mm.CreateNewPage();
  mm.ChompLastPage();
  mm.FinishMerge();
  // The clock stops after FinishMerge, so the time covers setting up, the query, every page and
  // the completion of the file.
  r.seconds = Seconds(t);
  r.pages = mm.PagesWritten();
  r.addedKiB = tlbench::PeakRssKiB() - before;
  svCloseDB(conn);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  RecordingMessageSink messages;
  // The sink is passed by address, so it has to live until main ends.
  SetMessageSink(&messages);
  const long long big = argc > 1 ? QString::fromLatin1(argv[1]).toLongLong() : tlbench::Rows(10000, 200);

  // The query: the merge statement and its count against the bare join of the same rows.
  auto conn = svOpenDB(MergeDatabase(big));
  if (!conn) {
    std::printf("mailmerge: the database could not be made\n");
    return 1;
  }
  // Reads every field of every row, so both sides pay for fetching the values and not just for
  // stepping. A null recordset counts as 0 rows.
  auto readAll = [](const std::shared_ptr<ado::Recordset>& rs) {
    long long n = 0;
    while (rs && !rs->IsEOF()) {
      for (int c = 0; c < rs->FieldCount(); ++c) (void)rs->Value(c);
      (void)rs->MoveNext();
      ++n;
    }
    return n;
  };
  // Selects the recipient's key and the five columns the letter uses. No index is made on either
  // table, so the join and the ordering cost their full price here.
  const QString bareSql =
      QStringLiteral("Select [Invoices].[CustomerID], [Customers].[Name], [Customers].[City], [Invoices].[InvoiceNo], "
                     "[Invoices].[InvoiceDate], [Invoices].[Amount] From [Invoices] Inner Join [Customers] On "
                     "[Invoices].[CustomerID] = [Customers].[CustomerID] Order By [Invoices].[CustomerID]");
  // Once unmeasured, so that neither statement pays for a cold page cache. Then the two in turn,
  // five times each (once in a smoke run), the best of each kept: on a shared machine a single run
  // measures the neighbours' load as much as the statement.
  (void)readAll(svOpenRs(conn, bareSql, QStringLiteral("ReadOnly")));
  mm::clsTLMailMerge engine;
  engine.Init(conn, Letter());
  // Start values far above a real run, so the first round always replaces them.
  double bareSeconds = 1e9, mergeSeconds = 1e9, openSeconds = 1e9, aloneSeconds = 1e9, countSeconds = 1e9;
  long long bareRows = 0, mergeRows = 0;
  const int rounds = tlbench::Runs(5);
  for (int round = 0; round < rounds; ++round) {
    auto t = std::chrono::steady_clock::now();
    bareRows = readAll(svOpenRs(conn, bareSql, QStringLiteral("ReadOnly")));
    bareSeconds = std::min(bareSeconds, Seconds(t));
    t = std::chrono::steady_clock::now();
    auto merged = engine.CreateMerge(true);
    // The clock runs on after this reading, so the opening time is contained in the merge time
    // below.
    openSeconds = std::min(openSeconds, Seconds(t));
    mergeRows = readAll(merged);
    mergeSeconds = std::min(mergeSeconds, Seconds(t));
    // Released before the next clock starts, so that freeing it is not charged to the statement
    // alone.
    merged.reset();
    t = std::chrono::steady_clock::now();
    (void)readAll(svOpenRs(conn, engine.MergeQueryText(), QStringLiteral("ReadOnly")));
    aloneSeconds = std::min(aloneSeconds, Seconds(t));
    t = std::chrono::steady_clock::now();
    (void)readAll(svOpenRs(conn, engine.CountQueryText(), QStringLiteral("ForwardReadOnly")));
    countSeconds = std::min(countSeconds, Seconds(t));
  }
  // A merge of 0.120 s against a join of 0.100 s prints 1.20. The bound is only printed; going
  // over it does not change the exit code.
  std::printf("mailmerge query: %lld rows, %lld recipients: merge query %.3f s, bare join %.3f s, ratio %.2f (at most 1.2; "
              "best of %d each)\n",
              mergeRows, engine.nGroups, mergeSeconds, bareSeconds, bareSeconds > 0 ? mergeSeconds / bareSeconds : 0.0, rounds);
  // Each figure is the best of its own rounds, perhaps of different ones, so the parts need not
  // add up to the merge time.
  std::printf("mailmerge query: of which opening and the recipients' count %.3f s\n", openSeconds);
  std::printf("mailmerge query: merge statement alone %.3f s\n", aloneSeconds);
  std::printf("mailmerge query: recipients' count statement alone %.3f s\n", countSeconds);
  if (bareRows != mergeRows) std::printf("mailmerge query: row counts differ (%lld, %lld)\n", bareRows, mergeRows);
  svCloseDB(conn);

  const Run small = Merge(big / 10);
  const Run large = Merge(big);
  // For example, 1,000 letters in 0.5 s and 10,000 in 5.5 s give 0.00055 / 0.0005 = 1.10.
  std::printf("mailmerge merge: %lld letters %.3f s, %lld letters %.3f s; per letter ratio %.2f (1.0 is linear)\n", small.pages,
              small.seconds, large.pages, large.seconds,
              small.seconds > 0 && large.pages > 0 ? (large.seconds / static_cast<double>(large.pages)) /
                                                          (small.seconds / static_cast<double>(small.pages))
                                                    : 0.0);
  std::printf("mailmerge memory: peak added %lld KiB at %lld letters, %lld KiB at %lld letters\n", small.addedKiB, small.pages,
              large.addedKiB, large.pages);
  return 0;
}
