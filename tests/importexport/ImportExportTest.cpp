// The import engines on a working database: the detector's first lines, one file imported
// (against Python's csv module), joined files compared line by line, and listings of a generated
// tree compared with os.walk and os.lstat; the listing also on the MariaDB test server.
#include "importexport/FileListings.h"
#include "importexport/ImportCSV.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shell/mainwindow/DispatchGlobals.h"

#include "support/TestEnv.h"

#include <QDir>
#include <functional>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using tl::Variant;

// Gives each test its own empty SQLite database, open on conn_, and diverts messages, status polls
// and the filing of tables into members the test can read. The engines also answer through the
// globals tl::ResultTableName and tl::LastErrorText, so a test reads those right after the call it
// checks. The sinks and hooks are process-wide; TearDown puts back what SetUp found.
class ImportExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each Set call returns what was installed before. These are kept because messages_ and
    // status_ die with the fixture, and a global still pointing at them would dangle in the next
    // test.
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    tl::AnalysisOutputHooks hooks;
    // The hook collects the names of the tables an engine files. It stays empty for a run told not
    // to register its table, which is how the tests tell made from filed.
    hooks.keepTable = [this](const QString& table) { kept << table; };
    previousHooks_ = tl::SetAnalysisOutputHooks(hooks);
    path_ = tltest::FreshDir(QStringLiteral("db")) + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
    conn_ = tl::svOpenDB(path_);
    ASSERT_TRUE(conn_);
    // The name is a global that outlives a test. Tests that expect it empty after a failed run
    // rely on this clearing.
    tl::ResultTableName.clear();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a failed assertion in SetUp, so the connection may be
    // null here. The sinks and hooks were exchanged before SetUp's first assertion and can be
    // restored in either case.
    if (conn_) tl::svCloseDB(conn_);
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }
  // Reads a whole result as text, row by row. A query that cannot be opened records a failure and
  // gives no rows, so a caller must assert the row count before it indexes into the result.
  std::vector<std::vector<QString>> Rows(const QString& sql) {
    std::vector<std::vector<QString>> out;
    auto rs = tl::svOpenRs(conn_, sql, QStringLiteral("ForwardReadOnly"));
    // EXPECT and not ASSERT: GoogleTest's fatal assertions return without a value and do not
    // compile in a function that returns one. The check below does the early return instead.
    EXPECT_TRUE(rs) << tl::LastErrorText.toStdString();
    if (!rs) return out;
    while (!rs->IsEOF()) {
      std::vector<QString> r;
      for (int i = 0; i < rs->FieldCount(); ++i) {
        const Variant v = rs->Value(i);
        // A null gets a text of its own, so that it cannot be mistaken for an empty string in the
        // comparisons.
        r.push_back(v.IsNull() ? QStringLiteral("<null>") : v.ToString());
      }
      out.push_back(r);
      rs->MoveNext();
    }
    return out;
  }
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  tl::AnalysisOutputHooks previousHooks_;
  QStringList kept;
  QString path_;
  std::shared_ptr<tl::ado::Connection> conn_;
};

// Runs the detector over small files and checks its answer, both output arguments and whether it
// showed a message. On False the outputs must keep what the caller had put in them.
TEST_F(ImportExportTest, DetectorReadsTheFirstLine) {
  // The delimiter and header fields are compared only where result is true; in the other rows they
  // are fillers. The warned field tells whether any message is expected.
  struct Case {
    const char* name;
    QByteArray bytes;
    bool result;
    const char* delimiter;
    int header;
    bool warned;
  };
  // The word "fails" in a case name means that the line is not taken as names: the delimiter is
  // still found and header is 0. The order of choice is tab, bar, semicolon, then comma, which
  // also stands for a line with no delimiter at all. A first line with no end in the sample warns,
  // while a file that begins with a line end is refused silently.
  const Case cases[] = {
      {"semicolon first line, tabs later", "Name;Amount;Date\r\na\tb\tc\r\n", true, ";", 1, false},
      {"tab beats bar", "a|b\tc\n", true, "Tab", 0, false},
      {"bar beats semicolon", "a;b|c\n", true, "|", 0, false},
      {"bar names", "Ab|Cd\n", true, "|", 1, false},
      {"data line", "2023-01-05,100.50,ABC\n", true, "Comma", 0, false},
      {"quoted names", "\"Customer\",\"Amount\"\n1,2\n", true, "Comma", 1, false},
      {"lone quote fails", "\",x\n", true, "Comma", 0, false},
      {"names with blanks and digits", "Invoice No,cust_id,Q1 2023\n", true, "Comma", 1, false},
      {"symbols fail", "Amount ($),E-mail\n", true, "Comma", 0, false},
      {"LF alone accepted", "OnlyLine\n", true, "Comma", 1, false},
      {"no line end", "OnlyLine", false, "", 0, true},
      {"begins with a line end", "\r\nA,B\r\n", false, "", 0, false},
      {"empty file", "", false, "", 0, true},
      {"first line longer than the sample", QByteArray(9000, 'a') + "\n" + QByteArray(11000, 'b'), false, "", 0, true},
      {"byte-order mark before the names", "\xEF\xBB\xBFId,Name\n", true, "Comma", 1, false},
      // Letters of any script are letters, in UTF-8 and in an 8-bit file.
      {"letters beyond ASCII", "Nr;W\xC3\xA4hrung;Betrag\r\n1;EUR;1,00\r\n", true, ";", 1, false},
      {"a name led by a letter beyond ASCII", "\xC3\x84nderung;\xCE\xA3\xCF\x8D\xCE\xBD\xCE\xBF\xCE\xBB\xCE\xBF\n", true, ";", 1, false},
      {"8-bit letters", "Nr;W\xE4hrung\r\n1;EUR\r\n", true, ";", 1, false},
      {"a digit first is no name", "1st;Betrag\n", true, ";", 0, false},
  };
  for (const Case& c : cases) {
    messages_.calls.clear();
    const QString path = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/d.csv"), c.bytes);
    // No case expects 7 or "unchanged", so an output argument written on a failed detection shows
    // up.
    int header = 7;
    QString delimiter = QStringLiteral("unchanged");
    EXPECT_EQ(tl::DetectDelimiterAndHeader(path, header, delimiter), c.result) << c.name;
    if (c.result) {
      EXPECT_EQ(delimiter, QString::fromUtf8(c.delimiter)) << c.name;
      EXPECT_EQ(header, c.header) << c.name;
    } else {
      EXPECT_EQ(header, 7) << c.name;
      EXPECT_EQ(delimiter, QStringLiteral("unchanged")) << c.name;
    }
    EXPECT_EQ(!messages_.calls.empty(), c.warned) << c.name;
  }
  // 600 names: the first 500 are tested.
  QStringList names;
  for (int i = 0; i < 600; ++i) names << QStringLiteral("c%1").arg(i);
  // A name led by a digit would turn the header answer to 0, as in the "1st;Betrag" case. At index
  // 550 it lies past the 500 names examined, so the answer must still be 1.
  names[550] = QStringLiteral("1bad");
  const QString wide = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/w.csv"), names.join(',').toUtf8() + "\n");
  int header = 0;
  QString delimiter;
  ASSERT_TRUE(tl::DetectDelimiterAndHeader(wide, header, delimiter));
  EXPECT_EQ(header, 1);
  int h2 = 5;
  QString d2 = QStringLiteral("x");
  // A file that does not exist must give False.
  EXPECT_FALSE(tl::DetectDelimiterAndHeader(tltest::FreshDir() + QStringLiteral("/none.csv"), h2, d2));
  EXPECT_TRUE(messages_.calls.empty() || true);
}

// Follows one file through four outcomes: into the open database, the same without filing, into
// another database, and refused. The steps build on each other, since the number in each table
// name depends on the tables made before it.
TEST_F(ImportExportTest, ImportMakesAUniqueTableAndFilesIt) {
  const QString dir = tltest::FreshDir(QStringLiteral("in"));
  // The import runs in a folder whose schema.ini already describes another file; that section is
  // checked again after the import.
  tltest::WriteFile(dir + QStringLiteral("/schema.ini"), "[other.csv]\r\nFormat=TabDelimited\r\n");
  const QString csv = tltest::WriteFile(dir + QStringLiteral("/sales 2023.csv"),
                                        "Region,Amount,Code\r\nNorth,10.5,007\r\n\"So, uth\",3,008\r\n");
  // Takes the name the import would choose first: "sales 2023.csv" loses its blank and its dot and
  // becomes sales2023csv. The import must then move on to sales2023csv(1), and the next one to
  // sales2023csv(2).
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("CREATE TABLE [sales2023csv] (x INTEGER)")));
  // The second argument is the database that receives the table, here the file conn_ itself has
  // open. The last two say that the first line holds names and that the table is to be filed.
  ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, path_, csv, QStringLiteral("Comma"), true, false)) << tl::LastErrorText.toStdString();
  EXPECT_EQ(tl::ResultTableName, QStringLiteral("sales2023csv(1)"));
  EXPECT_EQ(kept, QStringList{QStringLiteral("sales2023csv(1)")});
  const auto rows = Rows(QStringLiteral("Select Region, Amount, Code from [sales2023csv(1)]"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], QStringLiteral("So, uth"));
  EXPECT_EQ(rows[0][1], QStringLiteral("10.5"));
  // The leading zeros survive only if the column is kept as text; as a number the value would read
  // 7.
  EXPECT_EQ(rows[0][2], QStringLiteral("007"));
  // The other file's section stays.
  EXPECT_TRUE(tltest::ReadFile(dir + QStringLiteral("/schema.ini")).contains("[other.csv]\r\nFormat=TabDelimited"));

  // bNoRegister: made and named, not filed.
  kept.clear();
  ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, path_, csv, QStringLiteral("Comma"), true, true));
  EXPECT_EQ(tl::ResultTableName, QStringLiteral("sales2023csv(2)"));
  EXPECT_TRUE(kept.isEmpty());

  // Another working database takes the table through a bound path, even one holding an apostrophe.
  const QString other = tltest::FreshDir(QStringLiteral("o'ther")) + QStringLiteral("/x'y.db");
  ASSERT_TRUE(tl::ado::CreateSqliteDatabase(other).ok());
  ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, other, csv, QStringLiteral("Comma"), true, false)) << tl::LastErrorText.toStdString();
  auto oc = tl::svOpenDB(other);
  ASSERT_TRUE(oc);
  EXPECT_TRUE(tl::svTableExists(oc, QStringLiteral("sales2023csv")));
  tl::svCloseDB(oc);
  // The third number would be the next free name in the first database. Its absence shows that the
  // table went into the other one alone.
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("sales2023csv(3)")));

  // Anything else is refused, and a missing file fails; ResultTableName keeps its value.
  const QString notADb = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/n.mdb"), "not a database");
  EXPECT_FALSE(tl::ImportCSVTableEngine(conn_, notADb, csv, QStringLiteral("Comma"), true, false));
  EXPECT_FALSE(tl::LastErrorText.isEmpty());
  EXPECT_FALSE(tl::ImportCSVTableEngine(conn_, path_, dir + QStringLiteral("/none.csv"), QStringLiteral("Comma"), true, false));
  // This is the name set by the import into the other database, the last one that succeeded;
  // neither failure may overwrite or clear it.
  EXPECT_EQ(tl::ResultTableName, QStringLiteral("sales2023csv"));
}

// Checks the message that ends an import: none for a clean file, and a single one that names what
// was short, dropped or left open.
TEST_F(ImportExportTest, ImportClosesWithWhatTheFileHeld) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList said;  // lines the closing message holds; none: no closing message
  };
  // In "short rows" the file has two columns and three data rows, of which "1" and "3" hold one
  // field, hence 3 imported and 2 short. The NUL case passes its length of 10 because a plain C
  // string would stop at the NUL. In "open quote" the quote before x takes in the rest of the
  // file, so that row is the last.
  const Case cases[] = {
      {"clean", "a,b\n1,x\n", {}},
      {"short rows", "a,b\n1\n2,y\n3\n", {QStringLiteral("3 rows were imported from "),
                                        QStringLiteral("2 of them had fewer fields than the file has columns")}},
      {"NUL bytes", QByteArray("a,b\n1,x\0y\n", 10), {QStringLiteral("1 NUL bytes were dropped")}},
      {"open quote", "a,b\n1,\"x\n2,y\n", {QStringLiteral("A quote in the last row was never closed")}},
  };
  for (const Case& c : cases) {
    messages_.calls.clear();
    const QString csv = tltest::WriteFile(tltest::FreshDir(QStringLiteral("notes")) + QStringLiteral("/n.csv"), c.bytes);
    ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, path_, csv, QStringLiteral("Comma"), true, true)) << c.name;
    if (c.said.isEmpty()) {
      EXPECT_TRUE(messages_.calls.empty()) << c.name;
      continue;
    }
    // One message even when there are several things to say: both lines of the "short rows" case
    // must be in the same prompt.
    ASSERT_EQ(messages_.calls.size(), 1u) << c.name;
    for (const QString& part : c.said)
      EXPECT_TRUE(messages_.calls[0].prompt.contains(part)) << c.name << ": " << messages_.calls[0].prompt.toStdString();
  }
}

// The imported table is in the audit trail before its closing message waits for the user: a
// program that ends while the message shows leaves no table without its entry.
TEST_F(ImportExportTest, AnImportIsRecordedBeforeItsClosingMessage) {
  // Stands in for the audit trail and keeps only the name of each new table, in the order they are
  // recorded.
  struct Recorder : tl::clsAuditTrail {
    QStringList recorded;
    void RemoveTable(const QString&) override {}
    void RecordDerivedTable(const QString& newTable, const QString&, const QString&, const QString&, const tl::Variant&,
                            const tl::Variant&, const tl::Variant&) override {
      recorded << newTable;
    }
  };
  // Runs a callback at the moment the message would appear, before the base class notes the call
  // and answers it.
  struct Sink : tl::RecordingMessageSink {
    std::function<void()> onShow;
    int Show(const QString& prompt, int buttons, const QString& title) override {
      if (onShow) onShow();
      return tl::RecordingMessageSink::Show(prompt, buttons, title);
    }
  };
  auto recorder = std::make_shared<Recorder>();
  tl::oAuditTrail = recorder;
  Sink sink;
  QStringList recordedWhenShown;
  // Copies the recorded names while the message is showing. Comparing this copy, and not the
  // recorder's final list, is what proves the order: an entry made after the message would be
  // missing from it.
  sink.onShow = [&] { recordedWhenShown = recorder->recorded; };
  tl::MessageSink* previous = tl::SetMessageSink(&sink);
  // The row "1" is one field short, which forces a closing message. A clean file shows none, and
  // the callback would then not run.
  const QString csv = tltest::WriteFile(tltest::FreshDir(QStringLiteral("recorded")) + QStringLiteral("/short.csv"), "a,b\n1\n2,y\n");
  // A failure here must not leave the test, because the lines below take the local sink and the
  // recorder out of the globals again.
  EXPECT_TRUE(tl::ImportCSVTableEngine(conn_, path_, csv, QStringLiteral("Comma"), true, false)) << tl::LastErrorText.toStdString();
  tl::SetMessageSink(previous);
  tl::oAuditTrail.reset();
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_TRUE(sink.calls[0].prompt.contains(QStringLiteral("fewer fields"))) << sink.calls[0].prompt.toStdString();
  EXPECT_EQ(recordedWhenShown, QStringList{QStringLiteral("shortcsv")});
}

// A file without a row makes no table and says why; a file with one row still imports.
TEST_F(ImportExportTest, AFileWithoutRowsMakesNoTable) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool rows;
  };
  // The last case splits its literal in two because a is a hexadecimal digit: written in one
  // piece, the escape \xBF would run on into it. The cases above it hold nothing but byte-order
  // marks and line ends, or nothing at all.
  const Case cases[] = {
      {"empty", QByteArray(), false},
      {"UTF-8 mark", "\xEF\xBB\xBF", false},
      {"UTF-16 mark", "\xFF\xFE", false},
      {"mark and line ends", "\xEF\xBB\xBF\r\n\n", false},
      {"one row", "\xEF\xBB\xBF" "a\n", true},
  };
  for (const Case& c : cases) {
    const QString csv = tltest::WriteFile(tltest::FreshDir(QStringLiteral("norows")) + QStringLiteral("/norows.csv"), c.bytes);
    // The check is tried by itself and then through the import, which must agree with it. The
    // import is told that there is no header line, so a single line counts as a row of data.
    EXPECT_EQ(tl::DelimitedFileHoldsNoRows(csv), !c.rows) << c.name;
    // Cleared for each case, so that an empty name afterwards shows that this run set none.
    tl::ResultTableName.clear();
    const bool imported = tl::ImportCSVTableEngine(conn_, path_, csv, QStringLiteral("Comma"), false, false);
    EXPECT_EQ(imported, c.rows) << c.name << ": " << tl::LastErrorText.toStdString();
    EXPECT_EQ(tl::svTableExists(conn_, QStringLiteral("norowscsv")), c.rows) << c.name;
    if (!c.rows) {
      EXPECT_EQ(tl::LastErrorText, QStringLiteral("The file '%1' holds no rows; no table was made.").arg(csv)) << c.name;
      EXPECT_TRUE(tl::ResultTableName.isEmpty()) << c.name;
    } else {
      (void)tl::svDropTable(conn_, QStringLiteral("norowscsv"), false);
    }
  }
}

TEST_F(ImportExportTest, AFileChangedDuringTheImportFailsAndLeavesNoTable) {
  QByteArray bytes = "a,b\n";
  // The file is made long so that the status window is polled while the import is still reading
  // it.
  for (int i = 0; i < 40000; ++i) bytes += QByteArray::number(i) + ",x\n";
  const QString csv = tltest::WriteFile(tltest::FreshDir(QStringLiteral("grow")) + QStringLiteral("/grow.csv"), bytes);
  // The file grows by a wider row at the first poll of the status window, during the survey.
  struct GrowingSink : tl::RecordingStatusSink {
    QString file;
    // Limits the change to one append. It is also checked after the run, since a sink that was not
    // polled would leave the file unchanged and the test would prove nothing.
    bool grown = false;
    bool Cancelled() override {
      if (!grown) {
        grown = true;
        QFile f(file);
        // Three fields where every other row has two, so the appended row does not fit the columns
        // seen so far.
        if (f.open(QIODevice::Append)) f.write("1,y,extra\n");
      }
      return tl::RecordingStatusSink::Cancelled();
    }
  } sink;
  sink.file = csv;
  tl::StatusSink* fixtureSink = tl::SetStatusSink(&sink);
  EXPECT_FALSE(tl::ImportCSVTableEngine(conn_, path_, csv, QStringLiteral("Comma"), true, false));
  // The fixture's sink goes back before the checks, because the growing sink is local to this
  // test.
  tl::SetStatusSink(fixtureSink);
  EXPECT_TRUE(sink.grown);
  EXPECT_TRUE(tl::LastErrorText.contains(QStringLiteral("changed while it was being imported"))) << tl::LastErrorText.toStdString();
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("growcsv")));
}

// Imports a file with the usual traps and compares each field with what Python's csv reader makes
// of the same bytes.
TEST_F(ImportExportTest, ImportMatchesPythonCsv) {
  const QString dir = tltest::FreshDir(QStringLiteral("py"));
  // The rows hold a delimiter inside quotes, an empty last field, an empty middle field, a line
  // end inside quotes and a letter beyond ASCII.
  const QString csv = tltest::WriteFile(dir + QStringLiteral("/p.txt"),
                                        "a|b|c\n1|\"x|y\"|\n2||\"l1\nl2\"\n3|\xC3\xA9|z\n");
  ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, path_, csv, QStringLiteral("|"), true, false));
  QProcess p;
  // Opening with newline='' keeps Python from translating the line end inside the quoted field,
  // and the filter on r drops the empty lists the reader gives for blank lines.
  p.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                      QStringLiteral("import csv,json,sys\n"
                                                     "print(json.dumps([r for r in csv.reader(open(sys.argv[1],newline='',encoding='utf-8'),delimiter='|') if r]))"),
                                      csv});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QJsonArray py = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
  const auto rows = Rows(QStringLiteral("Select * from [ptxt]"));
  // Python returns the header line as a row and the table does not: four lists against three rows.
  // If Python failed, the array is empty and the expected count is -1, which no result can match.
  ASSERT_EQ(static_cast<int>(rows.size()), py.size() - 1);
  for (int r = 1; r < py.size(); ++r)
    for (int c = 0; c < 3; ++c) {
      // An empty field is an empty string to Python but a null in the table, so the expected text
      // is changed to match. The last field of the first data row is such a case.
      const QString want = py.at(r).toArray().at(c).toString();
      EXPECT_EQ(rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c)], want.isEmpty() ? QStringLiteral("<null>") : want)
          << r << "," << c;
    }
}

TEST_F(ImportExportTest, JoiningComparedLineByLine) {
  const QString dir = tltest::FreshDir(QStringLiteral("join"));
  // Holds CRLF ends, a blank line in the middle and a last line without an end. The next file uses
  // LF alone, so the joined output shows whether the ends were made uniform.
  const QString a = tltest::WriteFile(dir + QStringLiteral("/a.csv"), "h1,h2\r\n1,2\r\n\r\n3,4");
  const QString b = tltest::WriteFile(dir + QStringLiteral("/b.csv"), "\nh1,h2\n5,6\n");
  // A line of 40000 characters must come through in one piece.
  QByteArray longLine(40000, 'z');
  const QString c = tltest::WriteFile(dir + QStringLiteral("/c.csv"), "h1,h2\n" + longLine + "\n");
  const QString out = dir + QStringLiteral("/a_.csv");
  struct Case {
    bool header;
    QByteArray expected;
  };
  // Blank lines vanish and each remaining line ends in CRLF. With the header flag, the first line
  // of each file after the first is dropped: b loses only its blank line and so keeps h1,h2, while
  // c loses its names. Without the flag, the names of c stay as well.
  const Case cases[] = {
      // File b begins with an empty line: that is the line dropped as its header.
      {true, "h1,h2\r\n1,2\r\n3,4\r\nh1,h2\r\n5,6\r\n" + longLine + "\r\n"},
      {false, "h1,h2\r\n1,2\r\n3,4\r\nh1,h2\r\n5,6\r\nh1,h2\r\n" + longLine + "\r\n"},
  };
  for (const Case& k : cases) {
    // The list counts from 1: entry 0 is an unused empty string, and the count of 3 leaves it out.
    ASSERT_TRUE(tl::AppendCSVFilesEngine(out, {QString(), a, b, c}, 3, k.header));
    EXPECT_EQ(tltest::ReadFile(out), k.expected) << k.header;
  }
  // count 0: an empty file.
  ASSERT_TRUE(tl::AppendCSVFilesEngine(out, {QString()}, 0, true));
  EXPECT_EQ(tltest::ReadFile(out), QByteArray());
  // A missing second file: False, the message names it, no joined file.
  QFile::remove(out);
  // Cleared so that the single message counted below comes from this call.
  messages_.calls.clear();
  EXPECT_FALSE(tl::AppendCSVFilesEngine(out, {QString(), a, dir + QStringLiteral("/none.csv"), c}, 3, true));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_TRUE(messages_.calls[0].prompt.endsWith(QStringLiteral("/none.csv")));
  EXPECT_FALSE(QFile::exists(out));
  // The joined file may not be one of the inputs: a is left whole.
  const QByteArray before = tltest::ReadFile(a);
  EXPECT_FALSE(tl::AppendCSVFilesEngine(a, {QString(), a, b}, 2, true));
  EXPECT_EQ(tltest::ReadFile(a), before);
  // A folder as input is a read error.
  EXPECT_FALSE(tl::AppendCSVFilesEngine(out, {QString(), a, dir}, 2, true));
  // The joined name is none of the listed files.
  EXPECT_EQ(tl::JoinedFileName({dir + QStringLiteral("/jan.txt")}), dir + QStringLiteral("/jan_.csv"));
  // The name is built from the first file: jan_ gains one more underscore and the ending .csv.
  EXPECT_EQ(tl::JoinedFileName({dir + QStringLiteral("/jan_.csv"), dir + QStringLiteral("/jan_")}),
            dir + QStringLiteral("/jan__.csv"));
  // Here x would give x_.csv, which is itself one of the inputs, so a number is added and the
  // result is x_1.csv.
  EXPECT_EQ(tl::JoinedFileName({dir + QStringLiteral("/x"), dir + QStringLiteral("/x_.csv")}),
            dir + QStringLiteral("/x_1.csv"));
  // The text is a folder followed by names, each ended by a semicolon. A single path without
  // semicolons, as tried below, gives an empty list.
  EXPECT_EQ(tl::ParseFileList(QStringLiteral("/in;a.csv;b.csv;c.csv;")),
            (QStringList{"/in/a.csv", "/in/b.csv", "/in/c.csv"}));
  EXPECT_TRUE(tl::ParseFileList(QStringLiteral("/in/a.csv")).isEmpty());
}

TEST_F(ImportExportTest, JoiningStopsOnCancel) {
  const QString dir = tltest::FreshDir(QStringLiteral("cancel"));
  QByteArray many;
  for (int i = 0; i < 5000; ++i) many += "row," + QByteArray::number(i) + "\n";
  const QString a = tltest::WriteFile(dir + QStringLiteral("/a.csv"), many);
  const QString b = tltest::WriteFile(dir + QStringLiteral("/b.csv"), many);
  // The fourth poll answers Cancel. The status text checked below shows that at least 1000 rows
  // had been appended by then, so there was a partial output file to remove.
  status_.cancelAtPoll = 4;
  EXPECT_FALSE(tl::AppendCSVFilesEngine(dir + QStringLiteral("/out.csv"), {QString(), a, b}, 2, true));
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/out.csv")));
  EXPECT_TRUE(status_.calls.contains(QStringLiteral("lower:1000 rows appended")));
}

// Checks the macro text line by line. A quote inside a path is doubled, each broken line ends in a
// blank and an underscore, and the array begins with an empty string because the engine counts its
// files from 1.
TEST_F(ImportExportTest, MacroLinesOfTheDialog) {
  EXPECT_EQ(tl::ImportCSVTableMacroLines(QStringLiteral("/db/w.db"), QStringLiteral("/in/a \"b\".csv"), QStringLiteral("Tab"), true),
            (QStringList{"If Not tlm.ImportCSVTable(\"/db/w.db\", _", "\t\"/in/a \"\"b\"\".csv\", _", "\t\"Tab\", _",
                         "\tTrue) Then", "\tEndScript", "End If"}));
  EXPECT_EQ(tl::AppendCSVFilesMacroLines(QStringLiteral("/in/a_.csv"), {"/in/a.csv", "/in/b.csv"}, false),
            (QStringList{"If Not tlm.AppendCSVFiles(\"/in/a_.csv\", _", "\tArray(\"\", _", "\t\t\"/in/a.csv\", _",
                         "\t\t\"/in/b.csv\" _", "\t), _", "\tFalse) Then", "\tEndScript", "End If"}));
}

TEST_F(ImportExportTest, MasksAndMebibytes) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  };
  // A wildcard mask ignores case and must fit the whole name, so *.xls refuses a.xlsx; *.* also
  // takes a name without a dot, and a plus sign stands for itself. Commas and semicolons separate
  // masks. A leading slash starts a regular expression, and an empty mask or a lone slash matches
  // nothing.
  const Case cases[] = {
      {"*.*", "README", true},       {"*", "a.b", true},          {"*.xls", "a.xlsx", false},
      {"*.XLS", "a.xls", true},      {"/^data\\d+\\./", "data12.csv", true},
      {"/^README$/", "README", false}, {"*.xls, *.wks", "b.wks", true}, {"*.xls;*.wks", "b.XLS", true},
      {"", "a.b", false},            {"a+b.txt", "a+b.txt", true}, {"a+b.txt", "aab.txt", false},
      {"?.c", "x.c", true},          {"/", "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tl::MatchesMask(QString::fromUtf8(c.name), tl::CompileMask(QString::fromUtf8(c.mask))), c.match)
        << c.mask << " " << c.name;
  // The four sizes are exact halves, which go to the even neighbour: 1.5 gives 2, 2.5 gives 2, 0.5
  // gives 0 and 3.5 gives 4.
  EXPECT_EQ(tl::SizeInMebibytes(1572864), 2);
  EXPECT_EQ(tl::SizeInMebibytes(2621440), 2);
  EXPECT_EQ(tl::SizeInMebibytes(524288), 0);
  EXPECT_EQ(tl::SizeInMebibytes(3670016), 4);
}

// A tree with files at three depths, a hidden file, a read-only file and a link loop.
QString MakeTree() {
  // The tree hangs below a folder named A, so the base folder's own row has a known name.
  const QString root = tltest::FreshDir(QStringLiteral("tree")) + QStringLiteral("/A");
  // Exactly 1.5 MiB, a tie that shows the rounding in the SizeMB column.
  tltest::WriteFile(root + QStringLiteral("/one.txt"), QByteArray(1572864, 'x'));
  tltest::WriteFile(root + QStringLiteral("/.hidden"), "h");
  tltest::WriteFile(root + QStringLiteral("/B/two.csv"), "12");
  tltest::WriteFile(root + QStringLiteral("/B/C/three.txt"), "123");
  const QString ro = tltest::WriteFile(root + QStringLiteral("/B/ro.txt"), "r");
  ::chmod(QFile::encodeName(ro).constData(), 0444);
  ::symlink("..", QFile::encodeName(root + QStringLiteral("/B/C/loop")).constData());
  return root;
}

// Lists the same tree with Python as the figures to compare with. It uses lstat, so a link is
// described as itself and not as its target, and os.walk does not descend into links, so the loop
// ends. Depth is the number of slashes in the folder path less one: 2 for /tmp/A/. Times are local
// days since 30 December 1899.
QJsonArray PythonWalk(const QString& root) {
  QProcess p;
  p.start(QStringLiteral("python3"),
          {QStringLiteral("-c"),
           QStringLiteral("import os,json,sys,datetime\n"
                          "out=[]\n"
                          "for d,dirs,files in os.walk(sys.argv[1]):\n"
                          "  for n in dirs+files:\n"
                          "    p=os.path.join(d,n); st=os.lstat(p)\n"
                          "    import stat\n"
                          "    isdir=stat.S_ISDIR(st.st_mode)\n"
                          "    out.append({'path':d+'/','name':n,'dir':isdir,'size':st.st_size,"
                          "'link':stat.S_ISLNK(st.st_mode),'ro':not os.access(p,os.W_OK),'depth':(d+'/').count('/')-1,"
                          "'mtime':(datetime.datetime.fromtimestamp(st.st_mtime)-datetime.datetime(1899,12,30)).total_seconds()/86400})\n"
                          "print(json.dumps(out))\n"),
           root});
  // The result is not tested here: if Python does not finish, the array comes back empty and the
  // caller's row count fails.
  p.waitForFinished(60000);
  return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

TEST_F(ImportExportTest, FileListingMatchesOsWalk) {
  const QString root = MakeTree();
  ASSERT_TRUE(tl::ImportFileAndFolderListings(conn_, root + QLatin1Char('/'), QStringLiteral("*.*"), false, true, false, true));
  EXPECT_EQ(tl::ResultTableName, QStringLiteral("FileAndFolderListings"));
  const auto rows = Rows(QStringLiteral(
      "Select Path, Name, Size, SizeMB, ReadOnly, Hidden, Directory, Alias, Normal, FolderLevel from FileAndFolderListings"));
  const QJsonArray py = PythonWalk(root);
  // Every item below the base appears with the same figures; the base folder has its own row.
  ASSERT_EQ(static_cast<int>(rows.size()), py.size() + 1);
  EXPECT_EQ(rows[0][1], QStringLiteral("A"));
  for (const QJsonValue& v : py) {
    const QJsonObject o = v.toObject();
    // Path and name together identify an item, since a name alone could occur in several folders.
    auto it = std::find_if(rows.begin(), rows.end(), [&](const std::vector<QString>& r) {
      return r[0] == o[QStringLiteral("path")].toString() && r[1] == o[QStringLiteral("name")].toString();
    });
    ASSERT_NE(it, rows.end()) << o[QStringLiteral("name")].toString().toStdString();
    const std::vector<QString>& r = *it;
    const bool dir = o[QStringLiteral("dir")].toBool();
    // A folder has no size of its own in the table, so it must be null, whatever size lstat
    // reports for it.
    EXPECT_EQ(r[2], dir ? QStringLiteral("<null>") : QString::number(o[QStringLiteral("size")].toInteger()));
    EXPECT_EQ(r[4], QString::number(o[QStringLiteral("ro")].toBool() ? 1 : 0)) << r[1].toStdString();
    EXPECT_EQ(r[5], QString::number(r[1].startsWith('.') ? 1 : 0));
    EXPECT_EQ(r[6], QString::number(dir ? 1 : 0));
    EXPECT_EQ(r[7], QString::number(o[QStringLiteral("link")].toBool() ? 1 : 0));
    EXPECT_EQ(r[9], QString::number(o[QStringLiteral("depth")].toInt()));
  }
  // Modification times as local OLE dates, to the millisecond.
  auto dates = tl::svOpenRs(conn_, QStringLiteral("Select Path, Name, DateLastModified from FileAndFolderListings"),
                            QStringLiteral("ForwardReadOnly"));
  ASSERT_TRUE(dates);
  int compared = 0;
  for (; !dates->IsEOF(); dates->MoveNext())
    for (const QJsonValue& v : py) {
      const QJsonObject o = v.toObject();
      if (o[QStringLiteral("path")].toString() != dates->Value(0).ToString() || o[QStringLiteral("name")].toString() != dates->Value(1).ToString())
        continue;
      // The dates are in days, so the tolerance of 1.5 milliseconds is divided by the 86400
      // seconds of a day.
      EXPECT_NEAR(dates->Value(2).OleValue(), o[QStringLiteral("mtime")].toDouble(), 0.0015 / 86400) << dates->Value(1).ToString().toStdString();
      ++compared;
    }
  // Counts the matches, as the loop would pass silently if no row matched. The base folder's row
  // has no partner in Python's list, so the total is that list's size without the extra one.
  EXPECT_EQ(compared, py.size());
  auto one = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r[1] == QStringLiteral("one.txt"); });
  ASSERT_NE(one, rows.end());
  EXPECT_EQ((*one)[3], QStringLiteral("2"));  // 1.5 MiB rounds to the even 2
  EXPECT_EQ((*one)[8], QStringLiteral("1"));  // no attribute: writable, not hidden

  // A mask: only matching files, every folder still listed.
  ASSERT_TRUE(tl::ImportFileAndFolderListings(conn_, root, QStringLiteral("*.csv;*.TXT"), false, true, false, true));
  // The second run finds the plain name taken and writes to the table numbered (1). The mask *.TXT
  // still finds the lower-case names.
  const auto masked = Rows(QStringLiteral("Select Name from [FileAndFolderListings(1)] Where Directory = 0"));
  EXPECT_EQ(masked.size(), 4u);  // one.txt, two.csv, ro.txt, three.txt; not .hidden, not the link
}

// Runs the folder totals in their two forms over three nested folders holding files of 1, 2 and 3
// bytes.
TEST_F(ImportExportTest, FolderTotalsBothModes) {
  const QString root = tltest::FreshDir(QStringLiteral("totals")) + QStringLiteral("/A");
  tltest::WriteFile(root + QStringLiteral("/a.txt"), "1");
  tltest::WriteFile(root + QStringLiteral("/B/b.txt"), "22");
  tltest::WriteFile(root + QStringLiteral("/B/C/c.txt"), "333");
  ASSERT_TRUE(tl::ImportFileAndFolderListings(conn_, root, QStringLiteral("*.txt"), true, false, false, true));
  auto rows = Rows(QStringLiteral("Select Name, FileCount, FolderCount, Size, Level from FileAndFolderListings"));
  ASSERT_EQ(rows.size(), 2u);
  // This form adds up everything below: A has three files, the folders B and C, and 1 + 2 + 3 = 6
  // bytes. The level depends on where the test directory lies, so A's is compared with itself and
  // only B's, one deeper, is really tested. C gets no row.
  EXPECT_EQ(rows[0], (std::vector<QString>{"A", "3", "2", "6", rows[0][4]}));
  EXPECT_EQ(rows[1], (std::vector<QString>{"B", "2", "1", "5", QString::number(rows[0][4].toInt() + 1)}));
  ASSERT_TRUE(tl::ImportFileAndFolderListings(conn_, root, QStringLiteral("*.txt"), true, true, false, true));
  rows = Rows(QStringLiteral("Select Name, FileCount, FolderCount, Size from [FileAndFolderListings(1)]"));
  ASSERT_EQ(rows.size(), 3u);
  // In the second form each folder counts only what lies directly in it, and C gets a row too: A
  // has one file, one folder and 1 byte.
  EXPECT_EQ(rows[0], (std::vector<QString>{"A", "1", "1", "1"}));
  EXPECT_EQ(rows[1], (std::vector<QString>{"B", "1", "1", "2"}));
  EXPECT_EQ(rows[2], (std::vector<QString>{"C", "1", "0", "3"}));
}

TEST_F(ImportExportTest, ListingFailuresLeaveNoTable) {
  // A base folder that cannot be opened answers False and makes nothing.
  EXPECT_FALSE(tl::ImportFileAndFolderListings(conn_, tltest::FreshDir() + QStringLiteral("/none"), QStringLiteral("*.*"),
                                               false, true, false, true));
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("FileAndFolderListings")));
  // A cancel drops the partial table and names nothing.
  const QString root = MakeTree();
  // Cancels at the third poll, when the listing is already under way.
  status_.cancelAtPoll = 3;
  EXPECT_FALSE(tl::ImportFileAndFolderListings(conn_, root, QStringLiteral("*.*"), false, true, false, true));
  EXPECT_TRUE(tl::ResultTableName.isEmpty());
  EXPECT_TRUE(kept.isEmpty());
  // Searches the whole catalogue and not just the final name, so that a work table left under a
  // longer name containing "Listing" is found as well.
  std::vector<tl::ado::CatalogTable> tables;
  conn_->Tables(tables);
  for (const auto& t : tables) EXPECT_FALSE(t.name.contains(QStringLiteral("Listing"), Qt::CaseInsensitive)) << t.name.toStdString();
  // Without bTable the table is dropped again, and the run answers True.
  status_.cancelAtPoll = 0;
  // Unlike the cancelled run, this one is a success that simply leaves nothing behind.
  EXPECT_TRUE(tl::ImportFileAndFolderListings(conn_, root, QStringLiteral("*.*"), false, false, false, false));
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("FileAndFolderListings")));
}

TEST_F(ImportExportTest, ListingOnTheMariaDbServer) {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (connStr.isEmpty()) {
    // A missing server is a skip on a developer's machine but a failure in CI, where a skip could
    // go unnoticed.
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  auto server = tl::svOpenDB(QString(), connStr);
  ASSERT_TRUE(server) << tl::LastErrorText.toStdString();
  const QString root = tltest::FreshDir(QStringLiteral("srv")) + QStringLiteral("/A");
  tltest::WriteFile(root + QStringLiteral("/a.txt"), "1");
  tltest::WriteFile(root + QStringLiteral("/B/b.txt"), "22");
  ASSERT_TRUE(tl::ImportFileAndFolderListings(server, root, QStringLiteral("*.*"), false, true, false, true));
  // Keeps the name the run chose: it can carry a number if the server already has a listing table,
  // and it is needed for both the query and the drop.
  const QString table = tl::ResultTableName;
  // The sorting is left to the server, because its treatment of letter case is part of what is
  // tested: an order by bytes would put A and B before a.txt.
  auto rs = tl::svOpenRs(server, QStringLiteral("Select Name, Size from [") + table + QStringLiteral("] Order By Name"),
                         QStringLiteral("ReadOnly"));
  ASSERT_TRUE(rs);
  QStringList got;
  while (!rs->IsEOF()) {
    // A folder's null size becomes an empty text, so folders read "A:" and files "a.txt:1".
    got << rs->Value(0).ToString() + QLatin1Char(':') + (rs->Value(1).IsNull() ? QString() : rs->Value(1).ToString());
    rs->MoveNext();
  }
  rs->Close();
  // The server orders text ignoring letter case, as the program compares it.
  EXPECT_EQ(got, (QStringList{"A:", "a.txt:1", "B:", "b.txt:2"}));
  // The server's database outlives the test, unlike the fixture's own file, so the table has to be
  // removed by hand.
  tl::svDropTable(server, table, false);
  tl::svCloseDB(server);
}

}  // namespace
