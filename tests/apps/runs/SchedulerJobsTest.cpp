// A scheduler's test sets (the unattended test-set tag, a test-set database of one's own), an
// import into another database, and the display a desktop session leaves to a job.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sqlite3.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>

#include "apps/runs/CommandLineRun.h"
#include "apps/runs/RunDisplay.h"
#include "apps/runs/RunSandbox.h"
#include "support/ServerUser.h"
#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

namespace {

using namespace cmdruns;

// The test-set tag of an unattended run (--quit-after-start, or CI=true) runs its sets and then
// ends the program by itself.
TEST(ProgramTestSets, TheUnattendedTestSetTagEndsTheProgramWhenTheSetsHaveRun) {
  for (const bool underCi : {false, true}) {
    ProgramRun run(Q("testsets"));
    const QString db = run.work + Q("/Invoices.db");
    ExecOn(db,
           "CREATE TABLE Invoices (InvoiceNo INTEGER, CustomerID INTEGER, \"Invoice Date\" DATETIME, Amount CURRENCY, "
           "Description VARCHAR(100), Paid BIT); "
           "INSERT INTO Invoices VALUES (100, 1, '2024-01-02', 10.5, 'a', 0), (102, 1, '2024-01-03', 10.5, 'a', 1), "
           "(103, 2, '2024-01-05', 99, 'b', 0);");
    QStringList arguments{db, Q("frmTestSets=stock!")};
    if (underCi) run.env.insert(Q("CI"), Q("true"));
    else arguments.prepend(Q("--quit-after-start"));
    run.Start(arguments);
    const int status = run.Finish(300000);
    EXPECT_EQ(status, 0) << (underCi ? "CI=true" : "--quit-after-start") << "\n" << run.output.toStdString();
    const QString sets = run.work + Q("/home/Documents/Tallomir For Ruvari/TestSets/Tallomir Stock TestSets.db");
    // Every enabled set ran.
    EXPECT_NE(ValueOf(sets, "SELECT COUNT(*) FROM TestSets WHERE Enabled <> 0"), Q("0"));
    EXPECT_EQ(ValueOf(sets, "SELECT COUNT(*) FROM TestSets WHERE Enabled <> 0 AND Configured <> 0 AND LastRun IS NULL"), Q("0"))
        << run.output.toStdString();
  }
}

// ---- A scheduler's own test sets, and the display it leaves to a job ----

// The stock test sets copied to `path`, outside the user's test-set folder; with `breakBegin` the
// set every batch runs first fails.
void CopyStockTestSets(const QString& path, bool breakBegin) {
  ASSERT_TRUE(QFile::copy(tltest::BuildPath(Q("programdata/TestSets/Tallomir Stock TestSets.db")), path));
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  if (!breakBegin) return;
  ExecOn(path, "UPDATE TestSets SET Code = replace(Code, 'sv.StatusUpdate \"Test sets\", \"Starting\"', 'x = 1 / 0') "
               "WHERE Category = 'Control' AND Name = 'Begin';");
  ASSERT_EQ(ValueOf(path, "SELECT COUNT(*) FROM TestSets WHERE Code LIKE '%x = 1 / 0%'"), Q("1"));
}

// The invoices the stock test sets run on; with `renamed` their mapped column Amount is called
// "Net Amount" (renamed since the sets were mapped).
QString InvoicesDatabase(ProgramRun& run, bool renamed = false) {
  const QString db = run.work + Q("/Invoices.db");
  ExecOn(db,
         "CREATE TABLE Invoices (InvoiceNo INTEGER, CustomerID INTEGER, \"Invoice Date\" DATETIME, Amount CURRENCY, "
         "Description VARCHAR(100), Paid BIT); "
         "INSERT INTO Invoices VALUES (100, 1, '2024-01-02', 10.5, 'a', 0), (102, 1, '2024-01-03', 10.5, 'a', 1), "
         "(103, 2, '2024-01-05', 99, 'b', 0);");
  if (renamed) ExecOn(db, "ALTER TABLE Invoices RENAME COLUMN Amount TO \"Net Amount\";");
  return db;
}

// An X display number nobody serves on this machine (neither its socket file nor the abstract
// socket an X server also listens on).
QString DeadXDisplay() {
  QFile unixSockets(Q("/proc/net/unix"));
  const QByteArray listening = unixSockets.open(QIODevice::ReadOnly) ? unixSockets.readAll() : QByteArray();
  for (int n = 77; n < 1000; ++n) {
    const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(n);
    if (!QFileInfo::exists(QString::fromLatin1(socket)) && !listening.contains(socket + "\n")) return Q(":") + QString::number(n);
  }
  return Q(":77");
}

// A test-set database of one's own, named on the command line with the run tag ("!") after it by
// its path or by its bare name in the folder the program was started in, runs its sets unattended
// as the stock ones do: a set that fails ends the run with 1 and is named, sets that all run end it
// with 0, and sets left out as not ready (a mapped column renamed) end it with 1, each named with
// the table and the field it lacks. The user's stock test sets are not the ones run.
TEST(ProgramTestSets, ATestSetDatabaseOfOnesOwnRunsUnattendedWithTheTag) {
  struct Case {
    const char* label;
    bool bareName;
    bool breakBegin;
    bool underCi;
    int status;
    bool renamed = false;
  };
  const Case cases[] = {
      {"a failing set, by its path", false, true, false, 1},
      {"a failing set, by its bare name", true, true, true, 1},
      {"sets that all run, by their bare name", true, false, false, 0},
      {"sets that all run, by their path", false, false, true, 0},
      {"a mapped column renamed", false, false, false, 1, true},
      {"a mapped column renamed", true, false, true, 1, true},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.label) + " (" + RouteName(c.underCi) + ")";
    ProgramRun run(Q("owntestsets"));
    const QString db = InvoicesDatabase(run, c.renamed);
    const QString sets = run.work + Q("/Audit Checks TestSets.db");
    CopyStockTestSets(sets, c.breakBegin);
    if (HasFatalFailure()) return;
    const QString tag = Q("frmTestSets=") + (c.bareName ? QFileInfo(sets).fileName() : sets) + Q("!");
    const UnattendedEnd end = RunUnattended(run, {db, tag}, c.underCi);
    EXPECT_EQ(end.status, c.status) << label << "\n" << end.errors.toStdString();
    EXPECT_FALSE(end.errors.contains(Q("Unable to open the test set database"))) << label << "\n" << end.errors.toStdString();
    if (c.breakBegin) {
      EXPECT_TRUE(end.errors.contains(Q("The test set Begin did not complete"))) << label << "\n" << end.errors.toStdString();
    } else if (c.renamed) {
      // The one set that needs no amount ran; the three that do are each named with what they lack.
      for (const char* set : {"Duplicate invoice numbers", "Large invoices", "Totals by customer"})
        EXPECT_TRUE(end.errors.contains(Q("'") + Q(set) + Q("' requires tables and/or fields that have not been mapped: the field "
                                                             "Invoices.Amount is mapped to Amount, which the table Invoices lacks")))
            << label << "\n" << end.errors.toStdString();
      EXPECT_EQ(ValueOf(sets, "SELECT COUNT(*) FROM TestSets WHERE Name = 'Gaps in invoice numbers' AND LastRun IS NOT NULL"), Q("1"))
          << label;
      EXPECT_EQ(ValueOf(sets, "SELECT COUNT(*) FROM TestSets WHERE Category = 'Invoices' AND LastRun IS NOT NULL"), Q("1")) << label;
    } else {
      EXPECT_NE(ValueOf(sets, "SELECT COUNT(*) FROM TestSets WHERE Enabled <> 0"), Q("0")) << label;
      EXPECT_EQ(ValueOf(sets, "SELECT COUNT(*) FROM TestSets WHERE Enabled <> 0 AND Configured <> 0 AND LastRun IS NULL"), Q("0"))
          << label << "\n" << end.errors.toStdString();
    }
    const QString stock = run.work + Q("/home/Documents/Tallomir For Ruvari/TestSets/Tallomir Stock TestSets.db");
    if (QFileInfo::exists(stock)) EXPECT_EQ(ValueOf(stock, "SELECT COUNT(*) FROM TestSets WHERE LastRun IS NOT NULL"), Q("0")) << label;
  }
}

// A macro run on this month's database: a recorded import ("" for the database it runs on) fills
// this month's; an older line naming last month's file still imports there, with its audit row
// there, and the run says which database the table went into.
TEST(UnattendedRuns, AnImportIntoAnotherDatabaseIsRecordedThereAndSaid) {
  ProgramRun run(Q("importelsewhere"));
  const QString month = run.MakeDatabase();
  const QString last = run.work + Q("/Last Month.db");
  ExecOn(last, "CREATE TABLE Kept (N INTEGER);");
  const QString csv = tltest::WriteFile(run.work + Q("/in/Q%1 it's.csv"), "a,b\n1,x\n");
  const QString macro = WriteMacro(run.work + Q("/month.tl"),
                                   {Q("If Not tlm.ImportCSVTable(\"\", \"") + csv + Q("\", \"Comma\", True) Then EndScript"),
                                    Q("If Not tlm.ImportCSVTable(\"") + last + Q("\", \"") + csv + Q("\", \"Comma\", True) Then EndScript")});
  const UnattendedEnd end = RunUnattended(run, {DatabaseArgument(month), macro}, false);
  EXPECT_EQ(end.status, 0) << end.errors.toStdString();
  EXPECT_EQ(end.errors.count(Q("was made in the database")), 1) << end.errors.toStdString();
  EXPECT_TRUE(end.errors.contains(Q("The table Q%1itscsv was made in the database ") + last + Q(", not in the open one.")))
      << end.errors.toStdString();
  for (const QString& db : {month, last}) {
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Q%1itscsv'"), Q("1")) << db.toStdString();
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM TallomirAuditTrail WHERE TableName = 'Q%1itscsv'"), Q("1")) << db.toStdString();
    EXPECT_TRUE(ValueOf(db, "SELECT Description FROM TallomirAuditTrail WHERE TableName = 'Q%1itscsv'").endsWith(Q(": CSV Import Source = ") + csv))
        << db.toStdString();
  }
}

// A display the environment names and nobody serves (a desktop session's DISPLAY left to a job
// after the session ended, a Wayland socket gone, QT_QPA_PLATFORM=xcb without a display): an
// unattended run goes on without it and ends with 0, its error stream holding the one line that
// says so; a run with a window ends with 1 and its error stream holds the program's own words
// alone (none of the window system's: "could not connect", "Reinstalling the application ...").
TEST(UnattendedRuns, ADisplayThatCannotBeOpenedIsSaidOnceAndTheRunGoesOnWithoutIt) {
  const QString dead = DeadXDisplay();
  struct Case {
    const char* label;
    QString display, wayland, platform;
    QString shown;  // the display the line names; empty: QT_QPA_PLATFORM's own words
  };
  const std::vector<Case> cases = {
      {"a stale DISPLAY", dead, QString(), QString(), dead},
      {"a stale WAYLAND_DISPLAY", QString(), Q("wayland-9"), QString(), Q("wayland-9")},
      {"QT_QPA_PLATFORM=xcb without a display", QString(), QString(), Q("xcb"), QString()},
      {"QT_QPA_PLATFORM=xcb and a stale DISPLAY", dead, QString(), Q("xcb"), dead},
  };
  for (const Case& c : cases) {
    const QString unattendedLine =
        c.shown.isEmpty() ? Q("QT_QPA_PLATFORM=xcb asks for a display, and DISPLAY is not set: the run goes on without one.\n")
                          : QStringLiteral("The display %1 cannot be opened: the run goes on without one.\n").arg(c.shown);
    const QString windowLine =
        Q("The program's window cannot be shown: the window system did not start. ") +
        (c.shown.isEmpty() ? Q("QT_QPA_PLATFORM=xcb asks for a display, and DISPLAY is not set.")
                           : QStringLiteral("The display %1 cannot be opened.").arg(c.shown)) +
        Q(" A run that shows no window (--quit-after-start, or CI=true) needs no display.\n");
    const auto environment = [&c](ProgramRun& run) {
      WithoutDisplay(run);
      run.env.remove(Q("XDG_SESSION_TYPE"));
      if (!c.display.isEmpty()) run.env.insert(Q("DISPLAY"), c.display);
      if (!c.wayland.isEmpty()) run.env.insert(Q("WAYLAND_DISPLAY"), c.wayland);
      if (!c.platform.isEmpty()) run.env.insert(Q("QT_QPA_PLATFORM"), c.platform);
    };
    for (const bool underCi : {false, true}) {
      const std::string label = std::string(c.label) + " (" + RouteName(underCi) + ")";
      ProgramRun run(Q("deaddisplay"));
      environment(run);
      const QString db = run.MakeDatabase();
      const QString macro = WriteMacro(run.work + Q("/made.tl"), {Q("tlm.ShowTable \"Sales\""), Q("tlm.ExecSQL \"CREATE TABLE [Made] ([N] LONG)\"")});
      StartWithErrorStream(run, Unattended(run, underCi, {DatabaseArgument(db), macro}));
      EXPECT_EQ(run.Finish(150000), 0) << label << "\n" << run.output.toStdString();
      EXPECT_EQ(ErrorStream(run), unattendedLine) << label;
      EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Made'"), Q("1")) << label;
    }
    ProgramRun run(Q("deaddisplaywindow"));
    environment(run);
    const QString db = run.MakeDatabase();
    StartWithErrorStream(run, {DatabaseArgument(db)});
    EXPECT_EQ(run.Finish(150000), 1) << c.label << "\n" << run.output.toStdString();
    EXPECT_EQ(ErrorStream(run), windowLine) << c.label;
  }
}

// A scheduler's run from a bare environment (env -i HOME=... PATH=/usr/bin:/bin: no display, no
// runtime folder, no platform given) writes no line of another program on its error stream: not
// the runtime folder's notice (the program makes the folder itself, the user's alone), not the
// web engine's on the test sets' pages, not the file engine's for an empty database name. A macro
// that runs well and the stock test sets leave the error stream empty; a macro whose OpenDB is
// given no name fails with the program's own lines alone.
TEST(UnattendedRuns, ARunFromABareEnvironmentWritesNoLineOfAnotherProgram) {
  struct Case {
    const char* label;
    std::function<QStringList(ProgramRun& run)> arguments;
    int status;
    QStringList said;  // what the error stream holds; empty: nothing at all
  };
  const std::vector<Case> cases = {
      {"a macro that shows and copies a table",
       [](ProgramRun& run) {
         return QStringList{DatabaseArgument(run.MakeDatabase(20)),
                            WriteMacro(run.work + Q("/copy.tl"), {Q("tlm.ShowTable \"Sales\""), Q("tlm.CopyTable \"Sales\", \"Copied\""),
                                                                   Q("tlm.ShowTable \"Copied\"")})};
       },
       0, {}},
      {"the stock test sets", [](ProgramRun& run) { return QStringList{InvoicesDatabase(run), Q("frmTestSets=stock!")}; }, 0, {}},
      {"an OpenDB without a name",
       [](ProgramRun& run) {
         return QStringList{DatabaseArgument(run.MakeDatabase()), WriteMacro(run.work + Q("/open.tl"), {Q("tlm.OpenDB \"\"")})};
       },
       1, {Q("open.tl line 2: tlm.OpenDB(\"\")"), Q("Could not find file ''.")}},
  };
  for (const Case& c : cases) {
    ProgramRun run(Q("bareenv"));
    const QString home = run.work + Q("/home");
    // The settings the sandbox's first start would ask for, where a bare environment looks for them.
    QDir().mkpath(home + Q("/.config/Quenterra"));
    tltest::WriteFile(home + Q("/.config/Quenterra/Tallomir For Ruvari SQL Edition.ini"), "[settings]\nfirstrun=0\nlogging=1\n");
    QProcessEnvironment bare;
    bare.insert(Q("HOME"), home);
    bare.insert(Q("PATH"), Q("/usr/bin:/bin"));
    // The sandbox's own: its temporary and machine folders, and the sanitizers' settings of a
    // sanitizer build (they change only what a fault writes).
    bare.insert(Q("TMPDIR"), run.work + Q("/tmp"));
    bare.insert(Q("TALLOMIR_MACHINE_DIR"), run.work + Q("/machine"));
    for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (run.env.contains(Q(sanitizer))) bare.insert(Q(sanitizer), run.env.value(Q(sanitizer)));
    run.env = bare;
    StartWithErrorStream(run, QStringList{Q("--quit-after-start")} + c.arguments(run));
    EXPECT_EQ(run.Finish(300000), c.status) << c.label << "\n" << run.output.toStdString();
    const QString errors = ErrorStream(run);
    if (c.said.isEmpty()) EXPECT_TRUE(errors.isEmpty()) << c.label << "\n" << errors.toStdString();
    for (const QString& said : c.said) EXPECT_TRUE(errors.contains(said)) << c.label << ": " << said.toStdString() << "\n" << errors.toStdString();
    for (const char* foreign : {"QFSFileEngine", "QStandardPaths", "XDG_RUNTIME_DIR", "WebEngineContext", "graphics backend",
                                "This plugin does not support", "qt.", "QWidget", "QObject", "QSqlDatabase"})
      EXPECT_FALSE(errors.contains(Q(foreign))) << c.label << ": " << foreign << "\n" << errors.toStdString();
    // The runtime folder the program took: the user's alone.
    struct stat st {};
    const QDir temp(run.work + Q("/tmp"));
    const QStringList runtime = temp.entryList({Q("runtime-*")}, QDir::Dirs);
    ASSERT_EQ(runtime.size(), 1) << c.label;
    ASSERT_EQ(::lstat(QFile::encodeName(temp.filePath(runtime.first())).constData(), &st), 0) << c.label;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.label;
  }
}

}  // namespace
