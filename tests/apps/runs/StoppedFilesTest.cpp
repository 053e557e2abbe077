// The files a run writes, whole or absent whatever stops it: the Sort's workbook stopped by
// SIGINT, SIGTERM and SIGHUP at each of its steps (the program held there by its test pause point),
// a late workbook export and the Sort's workbook save stopped by a signal within a second, the
// work file of a killed run removed by the next run that writes in its folder, a full disk and a
// folder that cannot be written said in words, and ExcelSaveBook with nothing to save failing as a member does.
#include "data/ado/WorkbookReader.h"
#include "shared/Variant.h"

#include "apps/runs/RunSandbox.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <sqlite3.h>

#include <csignal>
#include <cerrno>
#include <functional>
#include <vector>
#include <map>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace stoppedfiles {

QString T(const char* s) { return QString::fromUtf8(s); }

void Sql(const QString& db, const QString& sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
  sqlite3_close(h);
}

// The rows of every sheet of a workbook the program's own reader reads; -1 when it is no
// workbook it can read whole.
long long WorkbookRows(const QString& path) {
  tl::WorkbookReader r;
  if (!r.Open(path)) return -1;
  long long rows = 0;
  for (int s = 0; s < r.SheetCount(); ++s)
    if (!r.ReadSheet(s, [&rows](long long, const std::vector<tl::Variant>&) {
          ++rows;
          return true;
        }))
      return -1;
  return rows;
}

QStringList FilesIn(const QString& folder) { return runs::AllFilesIn(folder); }

QStringList WorkFilesIn(const QString& folder) { return FilesIn(folder).filter(QRegularExpression(T("^\\.~"))); }

QString ValueOf(const QString& db, const QString& sql) { return runs::SqlValue(db, sql); }

// The program in a sandbox of its own, as a scheduler starts it.
class StopRun : public runs::ProgramSandbox {
 public:
  explicit StopRun(const QString& hint) : ProgramSandbox(hint) {}

  // A macro file of the lines, run unattended on the database (with --quit-after-start, or
  // under CI=true).
  void Start(const QString& db, const QStringList& lines, bool underCi = false) {
    const QString macro = WriteMacro(lines);
    if (underCi) env.insert(T("CI"), T("true"));
    ProgramSandbox::Start(underCi ? QStringList{db, macro} : QStringList{T("--quit-after-start"), db, macro});
  }
};

// A table big enough for a sheet of many rows; the moments are held by the program's pause point,
// not by the table's size.
constexpr int kSortRows = 3000;

QString SortTable(StopRun& run, int rows = kSortRows) {
  const QString db = run.work + T("/Mid.db");
  Sql(db, QStringLiteral("CREATE TABLE Mid (id INTEGER, cust TEXT, amount DOUBLE, amt_text TEXT, d DATETIME); "
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                         "INSERT INTO Mid SELECT i, 'C' || (i % 997), (i * 7919) % 100000 / 100.0, 'A' || i, 45000 + (i % 3000) FROM n;")
              .arg(rows));
  return db;
}

const QStringList kSortMacro = {
    T("ok = tlm.Sort(\"Mid\", Array(\"\",\"cust\",\"amount DESC\"), Array(\"\",\"id\",\"cust\",\"amount\",\"amt_text\",\"d\"), True, True)")};

// The Sort with its workbook, stopped by a signal at each of its steps, the program held at the
// step (the test pause point) while the signal comes: the sort's statement, the result put in
// place with its audit row, the sheet's rows read, the rows written, the library writing the workbook on the save's own thread, and the workbook's file written but
// not yet put in place. A whole run first has its whole workbook. Every stop ends the run with the
// signal's status and leaves no workbook and no work file; the sorted table, once put in place,
// is whole with its audit row.
TEST(StoppedFiles, TheSortsWorkbookIsAbsentWhicheverSignalStopsItAtWhicheverStep) {
  const QString written = T("Msgbox: Workbook written: ");
  {
    StopRun whole(T("sortwhole"));
    whole.Start(SortTable(whole), kSortMacro);
    ASSERT_EQ(whole.Finish(600000), 0) << whole.output.toStdString();
    const QStringList files = FilesIn(whole.DataFolder()).filter(QRegularExpression(T("\\.xlsx$")));
    ASSERT_EQ(files.size(), 1) << FilesIn(whole.DataFolder()).join(T(", ")).toStdString();
    EXPECT_EQ(WorkbookRows(whole.DataFolder() + QLatin1Char('/') + files[0]), kSortRows + 1);
    EXPECT_TRUE(whole.output.contains(written.mid(8) + whole.DataFolder())) << whole.output.toStdString();
  }
  struct Moment {
    const char* name;
    QString step;      // the trace line or pause point the program is held at
    bool resultKept;   // the sorted table is in place with its audit row by then
    bool onTheSavesThread;  // held there while the program's main thread runs on: it ends
                            // without waiting for the save
  };
  const Moment moments[] = {
      {"while the table is sorted", T("Into [svTempTMidSorted] From [Mid]"), false, false},
      {"at the rename and audit step", T("Rename Table svTempTMidSorted to MidSorted"), false, false},
      {"as the sheet's rows are read", T("svOpenRs(Select * from [MidSorted],ReadOnly)"), true, false},
      {"as the sheet's rows are written", T("svCloseRS(Select * from [MidSorted])"), true, false},
      {"while the library writes the workbook", T("Writing workbook "), true, true},
      {"with the workbook's file written, not yet in place", T("Workbook file written for "), true, true},
  };
  const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
  int n = 0;
  for (const Moment& m : moments) {
    const int sig = stopSignals[n++ % 3];
    const std::string label = std::string(m.name) + ", signal " + std::to_string(sig);
    StopRun run(T("sortstop"));
    const QString db = SortTable(run);
    run.PauseAt(m.step);
    run.Start(db, kSortMacro);
    ASSERT_TRUE(run.WaitForPause()) << label << "\n" << run.Finish(1000) << run.output.toStdString();
    // The program goes on only once it took the signal: the stop came while it was at the step.
    ASSERT_TRUE(run.SignalWhileHeld(sig)) << label << ": the program did not take the signal\n" << run.Finish(1000)
                                          << run.output.toStdString();
    if (!m.onTheSavesThread) run.GoOn();
    const int status = run.Finish(60000);
    EXPECT_EQ(status, 128 + sig) << label << "\n" << run.output.toStdString();
    EXPECT_EQ(FilesIn(run.DataFolder()).filter(QRegularExpression(T("\\.xlsx$"))), QStringList()) << label;
    EXPECT_FALSE(run.output.contains(written.mid(8))) << label << "\n" << run.output.toStdString();
    EXPECT_EQ(WorkFilesIn(run.DataFolder()), QStringList()) << label;
    EXPECT_EQ(ValueOf(db, T("PRAGMA integrity_check")), T("ok")) << label;
    // The result and its audit row come into being together, and are in place before the
    // workbook's step.
    const QString result = runs::ResultState(db, T("MidSorted"), kSortRows);
    if (m.resultKept) EXPECT_EQ(result, T("made")) << label;
    else EXPECT_TRUE(result == T("made") || result == T("none")) << label << ": " << result.toStdString();
  }
}

QString BigTable(StopRun& run, int rows) {
  const QString db = run.work + T("/Big.db");
  Sql(db, QStringLiteral("CREATE TABLE Big (id INTEGER, cust TEXT, amount DOUBLE, memo TEXT, d DATETIME); "
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                         "INSERT INTO Big SELECT i, 'C' || (i % 997), i * 1.25, 'memo ' || i, 45000 + (i % 3000) FROM n;")
              .arg(rows));
  return db;
}

// SIGTERM while a workbook export is saved (the workbook library's save cannot be interrupted; it
// runs on a thread of its own, held inside the library's step by the test pause point): the run
// ends within about a second, not after the watchdog's bound, and leaves no file, neither the
// workbook nor its work file.
TEST(StoppedFiles, ALateWorkbookExportStoppedBySigtermEndsWithinASecondWithNoFileLeft) {
  StopRun run(T("lateexport"));
  const QString db = BigTable(run, 3000);
  const QString book = run.Out() + T("/Big.xlsx");
  run.PauseAt(T("Writing workbook ") + book);
  run.Start(db, {QStringLiteral("tlm.ExportTable \"Big\", \"Big\", \"%1\", \"Excel 2007\"").arg(book)});
  ASSERT_TRUE(run.WaitForPause()) << run.Finish(1000) << run.output.toStdString();
  EXPECT_EQ(WorkFilesIn(run.Out()).size(), 1) << FilesIn(run.Out()).join(T(", ")).toStdString();
  // The time the stop takes as an idle machine would see it.
  runs::ProgramClock clock(run.program.processId());
  clock.start();
  run.Signal(SIGTERM);
  const int status = run.Finish(30000, &clock);
  const qint64 took = clock.elapsed();
  RecordProperty("stop_ms", std::to_string(took));
  EXPECT_EQ(status, 128 + SIGTERM) << run.output.toStdString();
  // A second, with room for a sanitizer's build; the watchdog's bound would be ten.
  EXPECT_LT(took, 2500) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(T("as a kill would end it"))) << run.output.toStdString();
  EXPECT_EQ(FilesIn(run.Out()), QStringList());
}

// The Sort's workbook stopped by SIGTERM and by SIGINT while the library writes it (the workbook
// library's save cannot be interrupted; it runs on a thread of its own, held inside the library's
// step by the test pause point): the run ends within a second of the signal, its status
// the signal's, says no workbook was written, and leaves neither the workbook nor its work file;
// the sorted table is whole with its audit row (they are in place before the workbook step).
TEST(StoppedFiles, TheSortsWorkbookSaveStoppedBySignalEndsWithinASecondWithNoFileLeft) {
  constexpr int kRows = kSortRows;
  for (const int sig : {SIGTERM, SIGINT}) {
    const std::string label = "signal " + std::to_string(sig);
    StopRun run(T("sortsave"));
    const QString db = SortTable(run, kRows);
    run.PauseAt(T("Writing workbook "));
    run.Start(db, kSortMacro);
    ASSERT_TRUE(run.WaitForPause()) << label << "\n" << run.Finish(1000) << run.output.toStdString();
    EXPECT_EQ(WorkFilesIn(run.DataFolder()).size(), 1) << label << ": " << FilesIn(run.DataFolder()).join(T(", ")).toStdString();
    runs::ProgramClock clock(run.program.processId());
    clock.start();
    run.Signal(sig);
    const int status = run.Finish(30000, &clock);
    const qint64 took = clock.elapsed();
    RecordProperty("stop_ms_" + std::to_string(sig), std::to_string(took));
    EXPECT_EQ(status, 128 + sig) << label << "\n" << run.output.toStdString();
    EXPECT_LT(took, 1000) << label << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(T("as a kill would end it"))) << label << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(T("Workbook written"))) << label << "\n" << run.output.toStdString();
    EXPECT_EQ(FilesIn(run.DataFolder()).filter(QRegularExpression(T("\\.xlsx$"))), QStringList()) << label;
    EXPECT_EQ(WorkFilesIn(run.DataFolder()), QStringList()) << label;
    EXPECT_EQ(ValueOf(db, T("SELECT COUNT(*) FROM MidSorted")), QString::number(kRows)) << label;
    EXPECT_EQ(ValueOf(db, T("SELECT COUNT(*) FROM TallomirAuditTrail WHERE TableName = 'MidSorted'")), T("1")) << label;
    EXPECT_EQ(ValueOf(db, T("PRAGMA integrity_check")), T("ok")) << label;
  }
}

// A run killed (kill -9) while the library writes a workbook (held there by the test pause
// point) leaves its work file; the next run that writes
// in that folder removes it.
TEST(StoppedFiles, TheWorkFileOfAKilledRunIsRemovedByTheNextRunThatWritesThere) {
  StopRun killed(T("killed"));
  const QString db = BigTable(killed, 3000);
  const QString folder = killed.Out();
  killed.PauseAt(T("Writing workbook "));
  killed.Start(db, {QStringLiteral("tlm.ExportTable \"Big\", \"Big\", \"%1/Big.xlsx\", \"Excel 2007\"").arg(folder)});
  ASSERT_TRUE(killed.WaitForPause(240000)) << killed.Finish(1000) << killed.output.toStdString();
  killed.Signal(SIGKILL);
  killed.Finish(30000);
  const QStringList left = WorkFilesIn(folder);
  ASSERT_EQ(left.size(), 1) << FilesIn(folder).join(T(", ")).toStdString();
  EXPECT_FALSE(left[0].endsWith(T(".xlsx"))) << left[0].toStdString();

  StopRun next(T("next"));
  Sql(db, T("CREATE TABLE Small (n INTEGER); INSERT INTO Small VALUES (1), (2);"));
  next.Start(db, {QStringLiteral("tlm.ExportTable \"Small\", \"Small.csv\", \"%1\", \"Text\"").arg(folder)});
  ASSERT_EQ(next.Finish(240000), 0) << next.output.toStdString();
  EXPECT_EQ(FilesIn(folder), QStringList{T("Small.csv")});
  EXPECT_EQ(tltest::ReadFile(folder + T("/Small.csv")), QByteArray("\"n\"\r\n1\r\n2\r\n"));
}

// Runs the program unattended on the macro's lines with a small file system of its own mounted
// on run.Out(); its exit status (-1 when it did not end in time or was ended by a signal) and its
// output in run.output.
int RunOnSmallFolder(StopRun& run, const QString& db, const QStringList& lines, const char* options, bool readOnly) {
  const QString macro = tltest::WriteFile(run.work + T("/run.tl"),
                                          (QStringList{T("' ----- Tallomir Macro")} + lines).join(T("\r\n")).toUtf8() + "\r\n");
  return runs::RunWithSmallFolder({QFile::encodeName(tltest::BrivexProgram()), "--quit-after-start", QFile::encodeName(db),
                                   QFile::encodeName(macro)},
                                  run.env, run.work, run.Out(), options, readOnly, run.output);
}

// A full disk (a small file system, full before the export is whole) and a folder that cannot be
// written (a read-only one), for the text and the workbook exports: the run ends with 1, its
// error stream says so in words, once, with none of the workbook library's own lines.
TEST(StoppedFiles, AFullDiskAndAFolderThatCannotBeWrittenAreSaidInWords) {
  struct Case {
    const char* label;
    bool readOnly;
    const char* format;
    const char* target;   // relative to the folder; empty: the folder itself
    const char* file;     // the file said
    const char* said;
  } cases[] = {
      {"text, full disk", false, "Text", "", "Big.csv", "The disk is full: %1 could not be written; nothing was changed."},
      {"workbook, full disk", false, "Excel 2007", "Big.xlsx", "Big.xlsx",
       "The disk is full: %1 could not be written; nothing was changed."},
      {"HTML, full disk", false, "HTML Export", "", "Big.html", "The disk is full: %1 could not be written; nothing was changed."},
      {"dBASE, full disk", false, "dBase IV", "", "Big.dbf", "The disk is full: %1 could not be written; nothing was changed."},
      {"script, full disk", false, "mySQL", "Big.sql", "Big.sql", "The disk is full: %1 could not be written; nothing was changed."},
      {"text, read-only folder", true, "Text", "", "Big.csv", "cannot be written ("},
      {"workbook, read-only folder", true, "Excel 2007", "Big.xlsx", "Big.xlsx", "cannot be written ("},
  };
  {
    const QString probe = tltest::FreshDir(T("mountprobe"));
    if (!runs::PrivateMountsWork(probe)) GTEST_SKIP() << "no mount namespace of its own can be made here (not root, or a container that forbids it)";
  }
  for (const Case& c : cases) {
    StopRun run(T("fulldisk"));
    const QString db = BigTable(run, 20000);
    const QString folder = run.Out();
    const QString target = *c.target ? folder + QLatin1Char('/') + T(c.target) : folder;
    const QString newName = *c.target ? T("Big") : T(c.file);
    const int status = RunOnSmallFolder(
        run, db, {QStringLiteral("tlm.ExportTable \"Big\", \"%1\", \"%2\", \"%3\"").arg(newName, target, T(c.format))}, "size=64k",
        c.readOnly);
    EXPECT_EQ(status, 1) << c.label << "\n" << run.output.toStdString();
    const QString file = folder + QLatin1Char('/') + T(c.file);
    const QString said = QString::fromUtf8(c.said).contains(T("%1")) ? QString::fromUtf8(c.said).arg(file) : QString::fromUtf8(c.said);
    EXPECT_EQ(run.output.count(said), 1) << c.label << "\n" << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(T("run.tl line 2: tlm.ExportTable("))) << c.label << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(T("[ERROR]"))) << c.label << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(T("ZIP_ERRNO"))) << c.label << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(T("Unknown error"))) << c.label << "\n" << run.output.toStdString();
  }
}

// tlm.ExcelSaveBook with no workbook started fails as a member does: 1, and its reason on the
// error stream with the macro's line; no file.
TEST(StoppedFiles, ExcelSaveBookWithNothingToSaveFailsTheRun) {
  for (const bool underCi : {false, true}) {
    const std::string route = underCi ? "CI=true" : "--quit-after-start";
    StopRun run(T("savebook"));
    const QString db = BigTable(run, 1);
    run.Start(db, {QStringLiteral("tlm.ExcelSaveBook \"%1/Results\"").arg(run.Out()), T("tlm.ExecSQL \"CREATE TABLE After (n INTEGER)\"")},
              underCi);
    EXPECT_EQ(run.Finish(240000), 1) << route << "\n" << run.output.toStdString();
    EXPECT_EQ(run.output.count(T("run.tl line 2: tlm.ExcelSaveBook(")), 1) << route << "\n" << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(T("there is nothing to save"))) << route << "\n" << run.output.toStdString();
    EXPECT_EQ(FilesIn(run.Out()), QStringList()) << route;
  }
}

}  // namespace stoppedfiles
