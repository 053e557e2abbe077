// The main program started from its command line, as a scheduler or a person starts it: the exit
// status of each outcome, a macro named by a bare name in the folder the program was started in,
// SIGTERM to a run with a window, the unattended test-set tag ending the program, and the close box
// and Alt+F4 pressed through the window system (Xvfb, openbox, xdotool).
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

#include "apps/runs/RunDisplay.h"
#include "apps/runs/RunSandbox.h"
#include "support/ServerUser.h"
#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// One statement's first value on a database (read-only, beside the program); empty on an error.
QString ValueOf(const QString& db, const char* sql) { return runs::SqlValue(db, Q(sql)); }

void ExecOn(const QString& db, const char* sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
  sqlite3_close(h);
}

// A macro file: the lines joined by CR LF.
QString WriteMacro(const QString& path, const QStringList& lines) {
  return tltest::WriteFile(path, (QStringList{Q("' ----- Tallomir Macro")} + lines).join(Q("\r\n")).toUtf8() + "\r\n");
}

using runs::ProgramClock;

// The program in a sandbox of its own (home, documents, settings, temporary folder).
class ProgramRun : public runs::ProgramSandbox {
 public:
  explicit ProgramRun(const QString& hint) : ProgramSandbox(hint) {}

  // A working database with the table Sales of `rows` rows.
  QString MakeDatabase(int rows = 1) {
    const QString db = work + Q("/Audit Data.db");
    ExecOn(db, QStringLiteral("CREATE TABLE Sales (Region TEXT, Amount REAL); "
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO Sales SELECT 'R' || (i % 97), i FROM n;")
                   .arg(rows)
                   .toUtf8()
                   .constData());
    return db;
  }

  // The program's trace log (the settings switch it on) as far as it is written.
  QString TraceLog() const { return Trace(); }
  // How many lines of the trace log hold text.
  int TraceLines(const QString& text) const { return static_cast<int>(TraceLog().count(text)); }

  // A program that starts the program with its arguments after it (empty: started directly).
  QStringList launcher;
};

// Each outcome of a run named on the command line has its own exit status, so that a scheduler
// can tell them apart.
TEST(ProgramExitStatus, EachOutcomeOfACommandLineRunHasItsStatus) {
  struct Case {
    const char* label;
    QStringList macro;  // written to run.tl in the sandbox; empty: nothing written
    QString scriptArg;  // what the command line names (empty: run.tl by its path)
    int status;
    const char* said;   // a text the run writes on the error stream
    bool window = false;  // a run with a window (offscreen), not an unattended one
  };
  const std::vector<Case> cases = {
      {"a macro that runs through", {Q("tlm.ExecSQL \"CREATE TABLE [Made] ([N] LONG)\"")}, QString(), 0, ""},
      {"a script error", {Q("x = 1 / 0")}, QString(), 1, "Division by zero"},
      {"a command that failed", {Q("tlm.CopyTable \"Nowhere\", \"Copy\"")}, QString(), 1, "Nowhere"},
      // A member that fails says so whatever comes after it, tlm.Quit too.
      {"a failed member, then tlm.Quit", {Q("tlm.ExecSQL \"INSERT INTO NoSuchTable VALUES (1)\""), Q("tlm.Quit")}, QString(), 1,
       "NoSuchTable"},
      {"a failed member, then one that runs",
       {Q("tlm.ExecSQL \"CREATE TABLE [Sales] ([N] LONG)\""), Q("tlm.ExecSQL \"CREATE TABLE [Made] ([N] LONG)\"")}, QString(), 1,
       "Sales"},
      // A run with a window keeps a member's silence: no box waits, and its last command decides.
      {"a failed member, then tlm.Quit, with a window",
       {Q("tlm.ExecSQL \"INSERT INTO NoSuchTable VALUES (1)\""), Q("tlm.Quit")}, QString(), 0, "", true},
      {"a macro that is not there", {}, Q("/no/such/folder/missing.tl"), 2, "The macro file cannot be read: /no/such/folder/missing.tl"},
      {"a macro named by a name that leads nowhere", {}, Q("nothere.tl"), 2, "The macro file cannot be read: nothere.tl"},
      {"an SQL script named by a name that leads nowhere", {}, Q("nothere.tlsql"), 2, "The SQL script file cannot be read: nothere.tlsql"},
  };
  for (const Case& c : cases) {
    ProgramRun run(Q("status"));
    const QString db = run.MakeDatabase();
    QString scriptArg = c.scriptArg;
    if (scriptArg.isEmpty()) scriptArg = WriteMacro(run.work + Q("/run.tl"), c.macro);
    QString dbArg = db;
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    run.Start(c.window ? QStringList{dbArg, scriptArg} : QStringList{Q("--quit-after-start"), dbArg, scriptArg});
    EXPECT_EQ(run.Finish(150000), c.status) << c.label << "\n" << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(Q(c.said))) << c.label << "\n" << run.output.toStdString();
    if (c.window) EXPECT_FALSE(run.output.contains(Q("NoSuchTable"))) << c.label << "\n" << run.output.toStdString();
  }
}

// A macro or script named by a bare name or a relative path is looked for in the folder the
// program was started in (the start-up changes the working folder afterwards).
TEST(CommandLineMacro, ARelativeNameIsReadInTheFolderTheProgramWasStartedIn) {
  struct Case {
    const char* scriptArg;
    const char* file;
    const char* table;
  };
  const std::vector<Case> cases = {
      {"hello.tl", "hello.tl", "Hello"},
      {"HELLO.tl", "hello.tl", "Hello"},
      {"sub/two.tl", "sub/two.tl", "Two"},
  };
  for (const Case& c : cases) {
    ProgramRun run(Q("bare"));
    const QString db = run.MakeDatabase();
    const QString folder = run.work + Q("/macros here");
    WriteMacro(folder + QLatin1Char('/') + Q(c.file),
               {QStringLiteral("tlm.ExecSQL \"CREATE TABLE [%1] ([N] LONG)\"").arg(Q(c.table))});
    QString dbArg = db;
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    run.Start({Q("--quit-after-start"), dbArg, Q(c.scriptArg)}, folder);
    EXPECT_EQ(run.Finish(150000), 0) << c.scriptArg << "\n" << run.output.toStdString();
    EXPECT_EQ(ValueOf(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = '%1'").arg(Q(c.table)).toUtf8().constData()),
              Q("1"))
        << c.scriptArg << "\n" << run.output.toStdString();
  }
}

// A database named by a relative path is the one in the folder the program was started in (the
// start-up changes the working folder afterwards), with or without a table part, in an unattended
// run and in a run with a window.
TEST(CommandLineDatabase, ARelativePathIsReadInTheFolderTheProgramWasStartedIn) {
  struct Case {
    QStringList arguments;
  };
  const std::vector<Case> cases = {
      {{Q("--quit-after-start"), Q("rel.db"), Q("m.tl")}},
      {{Q("--quit-after-start"), Q("./rel.db:T"), Q("m.tl")}},
      {{Q("m.tl"), Q("rel.db")}},  // a run with a window; the macro ends the program
  };
  for (const Case& c : cases) {
    const std::string label = c.arguments.join(Q(" ")).toStdString();
    ProgramRun run(Q("reldb"));
    const QString folder = run.work + Q("/started here");
    QDir().mkpath(folder);
    const QString db = folder + Q("/rel.db");
    ExecOn(db, "CREATE TABLE T (N INTEGER);");
    WriteMacro(folder + Q("/m.tl"), {Q("If Not tlm.TableExists(\"T\") Then Err.Raise 5"),
                                     Q("tlm.ExecSQL \"CREATE TABLE [Made] ([N] LONG)\""), Q("tlm.Quit")});
    run.Start(c.arguments, folder);
    EXPECT_EQ(run.Finish(150000), 0) << label << "\n" << run.output.toStdString();
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Made'"), Q("1")) << label << "\n"
                                                                                           << run.output.toStdString();
  }
}

// What the command line names but cannot be found or understood is said by name, and nothing runs:
// the unattended run ends with status 2 at once, not with 0 after running the macro elsewhere or
// running nothing.
TEST(CommandLineDatabase, WhatCannotBeFoundOrUnderstoodIsNamedAndNothingRuns) {
  struct Case {
    QStringList arguments;
    bool underCi;
    const char* said;
  };
  const std::vector<Case> cases = {
      {{Q("--quit-after-start"), Q("nosuch.db"), Q("m.tl")}, false, "Database not found: %1/nosuch.db"},
      {{Q("--quit-after-start"), Q("sub/nosuch.db:T"), Q("m.tl")}, false, "Database not found: %1/sub/nosuch.db"},
      {{Q("--quit-after-start"), Q("rel.db"), Q("nosuchmacro")}, false, "Not understood on the command line: \"nosuchmacro\""},
      {{Q("--quit-after-start"), Q("rel.db"), Q("okmark")}, false, "Not understood on the command line: \"okmark\""},
      {{Q("--quit-after-start"), Q("rel.db"), Q("m.tl"), Q("/debgu")}, false, "Not understood on the command line: \"/debgu\""},
      {{Q("--quit-after-start"), Q("rel.db"), Q("mm.tl")}, false, "The macro file cannot be read: mm.tl"},
      {{Q("--quit-after-start"), Q("rel.db"), Q("sub/m.tl")}, false, "The macro file cannot be read: sub/m.tl"},
      {{Q("--quit-after-start"), Q("rel.db"), Q("m.tlsql")}, false, "The SQL script file cannot be read: m.tlsql"},
      {{Q("rel.db"), Q("okmark")}, true, "Not understood on the command line: \"okmark\""},
      {{Q("nosuch.db"), Q("m.tl")}, true, "Database not found: %1/nosuch.db"},
  };
  for (const Case& c : cases) {
    const std::string label = c.arguments.join(Q(" ")).toStdString() + (c.underCi ? " (CI=true)" : "");
    ProgramRun run(Q("unknownarg"));
    const QString folder = run.work + Q("/started here");
    QDir().mkpath(folder);
    const QString db = folder + Q("/rel.db");
    ExecOn(db, "CREATE TABLE T (N INTEGER);");
    const QStringList macro{Q("MsgBox \"the macro ran\""), Q("tlm.ExecSQL \"CREATE TABLE [Made] ([N] LONG)\"")};
    WriteMacro(folder + Q("/m.tl"), macro);
    WriteMacro(folder + Q("/okmark.tl"), macro);
    if (c.underCi) run.env.insert(Q("CI"), Q("true"));
    run.Start(c.arguments, folder);
    EXPECT_EQ(run.Finish(150000), 2) << label << "\n" << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.said).arg(folder))) << label << "\n" << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(Q("Nothing named on the command line was run."))) << label << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(Q("the macro ran"))) << label << "\n" << run.output.toStdString();
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Made'"), Q("0")) << label;
    // The database named there is not opened either.
    EXPECT_EQ(run.TraceLines(Q("Opening database")), 0) << label << "\n" << run.TraceLog().toStdString();
  }
}

// A part ending in ".tl" is a macro whatever its folder or the rest of its name holds; a database
// path keeps the colons of its folders (only a ":Table" after the file's name names a table), as
// the last database of an earlier session in such a folder does.
TEST(CommandLinePaths, AMacroIsTakenWhateverItsFolderAndADatabasesFoldersKeepTheirColons) {
  struct Case {
    const char* label;
    const char* macro;     // the macro's path in the folder the program is started in
    const char* dbFolder;  // the database's folder there ("" for the folder itself)
    const char* table;     // a table named after the database ("" for none)
    bool lastDb = false;   // the database is the last one of an earlier session, not named
  };
  const std::vector<Case> cases = {
      {"a macro in a folder named .dbeaver", ".dbeaver/run.tl", "", ""},
      {"a macro in a folder named my.sqlite.d", "my.sqlite.d/run.tl", "", ""},
      {"a macro named x.db.tl", "x.db.tl", "", ""},
      {"a database in a folder with a colon", "run.tl", "a:b", ""},
      {"a database in a folder with a colon, and its table", "run.tl", "a:b", "Sales"},
      {"the last database, in a folder with a colon", "run.tl", "a:b", "", true},
  };
  for (const Case& c : cases) {
    ProgramRun run(Q("paths"));
    const QString folder = run.work + Q("/started here");
    const QString dbFolder = *c.dbFolder ? folder + QLatin1Char('/') + Q(c.dbFolder) : folder;
    QDir().mkpath(dbFolder);
    const QString db = dbFolder + Q("/w.db");
    ExecOn(db, "CREATE TABLE Sales (N INTEGER);");
    WriteMacro(folder + QLatin1Char('/') + Q(c.macro),
               {Q("If Not tlm.TableExists(\"Sales\") Then Err.Raise 5"), Q("tlm.ExecSQL \"CREATE TABLE [Made] ([N] LONG)\"")});
    QStringList arguments{Q("--quit-after-start")};
    if (c.lastDb) {
      tltest::WriteFile(run.work + Q("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"),
                        (Q("[settings]\nfirstrun=0\nlogging=1\n[mru]\nlastdb=") + db + Q("\n")).toUtf8());
    } else {
      arguments << (*c.table ? db + QLatin1Char(':') + Q(c.table) : db);
    }
    arguments << Q(c.macro);
    run.Start(arguments, folder);
    EXPECT_EQ(run.Finish(150000), 0) << c.label << "\n" << run.output.toStdString();
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Made'"), Q("1")) << c.label << "\n"
                                                                                           << run.output.toStdString();
  }
}

// A connection string as the database argument opens that server's database, and the macro runs
// on it; so does a data source of the user's private ~/.odbc.ini that holds the password, the way
// a scheduled run keeps the password off its command line.
TEST(CommandLineDatabase, AConnectionStringOpensTheServersDatabase) {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (connStr.isEmpty()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  const QString password = connStr.section(Q("PWD="), 1).section(QLatin1Char(';'), 0, 0);
  for (const bool dataSource : {false, true}) {
    const std::string label = dataSource ? "DSN=audit in ~/.odbc.ini" : "the whole connection string";
    ProgramRun run(Q("connstr"));
    QString database = connStr;
    if (dataSource) {
      // The README's data source: the driver the test server uses, its address, database, user
      // and password, in a file only its owner reads.
      auto field = [&connStr](const char* key) {
        for (const QString& part : connStr.split(QLatin1Char(';')))
          if (part.section(QLatin1Char('='), 0, 0).trimmed().compare(Q(key), Qt::CaseInsensitive) == 0)
            return part.section(QLatin1Char('='), 1).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
        return QString();
      };
      const QString ini = run.work + Q("/home/.odbc.ini");
      tltest::WriteFile(ini, QByteArray());
      ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));
      tltest::WriteFile(ini, QStringLiteral("[audit]\nDriver=%1\nServer=%2\nPort=%3\nDatabase=%4\nUser=%5\nPassword=%6\n")
                                 .arg(field("DRIVER"), field("SERVER"), field("PORT"), field("DATABASE"), field("UID"), password)
                                 .toUtf8());
      ASSERT_EQ(QFileInfo(ini).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
      // The driver manager reads the user's list in the home folder of the account (not HOME), or
      // the file ODBCINI names: here the sandbox's home.
      run.env.insert(Q("ODBCINI"), ini);
      database = Q("DSN=audit");
    }
    const QString table = QStringLiteral("tl_cmdline_%1_%2").arg(QCoreApplication::applicationPid()).arg(dataSource ? 2 : 1);
    const QString macro = WriteMacro(
        run.work + Q("/m.tl"),
        {Q("MsgBox \"opened: \" & tlm.dbName"), QStringLiteral("tlm.ExecSQL \"CREATE TABLE %1 (n INT)\"").arg(table),
         QStringLiteral("found = tlm.TableExists(\"%1\")").arg(table), QStringLiteral("tlm.ExecSQL \"DROP TABLE %1\"").arg(table),
         Q("If Not found Then Err.Raise 5")});
    run.Start({Q("--quit-after-start"), database, macro});
    EXPECT_EQ(run.Finish(150000), 0) << label << "\n" << run.output.toStdString();
    // What the macro shows has the password masked.
    EXPECT_TRUE(run.output.contains(Q("opened: ") + QString(database).replace(Q("PWD=") + password, Q("PWD=***"))))
        << label << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(password)) << label << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.TraceLog().contains(password)) << label;
  }
}

// The macro of an old finding: a negative literal that overflows (-1e309) is the run's error 6 on
// its line, after the line before it ran; the run ends with 1.
TEST(ProgramExitStatus, ANegativeLiteralThatOverflowsFailsTheRunOnItsLine) {
  ProgramRun run(Q("overflow"));
  const QString db = run.MakeDatabase();
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), Q("%20"));
  run.Start({Q("--quit-after-start"), dbArg, tltest::SourcePath(Q("tests/findings/macro-negative-overflow.tl"))});
  EXPECT_EQ(run.Finish(150000), 1) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(Q("Overflow"))) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(Q("Line Number: 2"))) << run.output.toStdString();
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Made2'"), Q("1")) << run.output.toStdString();
}

// SIGTERM to a run with a window whose macro waits on a message box ends the program at once: the
// box is not left waiting for OK, and the rest of the macro does not run.
TEST(ProgramSignals, OneSigtermEndsARunThatWaitsOnAMessageBox) {
  ProgramRun run(Q("sigtermbox"));
  const QString db = run.MakeDatabase();
  const QString macro = WriteMacro(run.work + Q("/box.tl"), {Q("tlm.ExecSQL \"CREATE TABLE [Before] ([N] LONG)\""),
                                                              Q("MsgBox \"Waiting for OK\""),
                                                              Q("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")});
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), Q("%20"));
  run.Start({dbArg, macro});
  ASSERT_TRUE(run.WaitFor([&db] { return ValueOf(db, "SELECT COUNT(*) FROM [Before]") == Q("0"); }, 120000))
      << run.output.toStdString();
  // The box is up: the program notes a message box in its trace log as it shows it (a signal that
  // comes the moment before the box shows is the box's end all the same).
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Msgbox: Waiting for OK")) > 0; }, 120000))
      << run.output.toStdString();
  ASSERT_EQ(run.program.state(), QProcess::Running) << run.output.toStdString();
  ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
  EXPECT_EQ(run.Finish(20000), 128 + SIGTERM) << run.output.toStdString();
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'After'"), Q("0"));
  EXPECT_EQ(ValueOf(db, "PRAGMA integrity_check"), Q("ok"));
}

// A delimited file without rows, imported by a macro of an unattended run: the member answers
// False with its last error, its message reaches the error stream once, as every other message of
// such a run does, and the run ends with 1, as after every member that failed.
TEST(CommandLineMacro, AnImportOfAFileWithoutRowsSaysSoOnTheErrorStream) {
  ProgramRun run(Q("emptycsv"));
  const QString db = run.MakeDatabase();
  const QString csv = tltest::WriteFile(run.work + Q("/empty.csv"), "\xEF\xBB\xBF");
  const QString macro = WriteMacro(
      run.work + Q("/run.tl"),
      {QStringLiteral("If Not tlm.ImportCSVTable(\"%1\", \"%2\", \"Comma\", True) And tlm.LastError = -1 Then").arg(db, csv),
       Q("  tlm.ExecSQL \"CREATE TABLE [Refused] ([N] LONG)\""), Q("End If")});
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), Q("%20"));
  run.Start({Q("--quit-after-start"), dbArg, macro});
  EXPECT_EQ(run.Finish(150000), 1) << run.output.toStdString();
  EXPECT_EQ(run.output.count(QStringLiteral("The file '%1' holds no rows; no table was made.").arg(csv)), 1) << run.output.toStdString();
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Refused'"), Q("1")) << run.output.toStdString();
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'empty%'"), Q("0"));
}

// A delimited file whose every number reads two ways ("1.250"), imported by a macro of an
// unattended Dutch run: without a form word the column is kept as text and named on the error
// stream, and the run's status is not changed by it (0); with the word "Comma" the column holds
// the numbers.
TEST(CommandLineMacro, AnUnattendedImportKeepsUndecidedNumbersAsTextAndSaysSo) {
  struct Case {
    const char* word;  // the fifth argument; empty: none
    const char* values;  // of the column as the database holds them
    bool said;
  } cases[] = {{"", "1.250|2.500|15.000", true}, {", \"Comma\"", "1250.0|2500.0|15000.0", false}};
  int n = 0;
  for (const Case& c : cases) {
    ProgramRun run(QStringLiteral("undecided%1").arg(n++));
    run.env.insert(Q("LANG"), Q("nl_NL.UTF-8"));
    run.env.insert(Q("LC_ALL"), Q("nl_NL.UTF-8"));
    const QString db = run.MakeDatabase();
    const QString csv = tltest::WriteFile(run.work + Q("/borg.csv"), "id;borg\r\n1;1.250\r\n2;2.500\r\n3;15.000\r\n");
    const QString macro = WriteMacro(
        run.work + Q("/run.tl"),
        {QStringLiteral("If Not tlm.ImportCSVTable(\"%1\", \"%2\", \";\", True%3) Then Err.Raise 5").arg(db, csv, Q(c.word))});
    QString dbArg = db;
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    run.Start({Q("--quit-after-start"), dbArg, macro});
    EXPECT_EQ(run.Finish(150000), 0) << run.output.toStdString();
    EXPECT_EQ(run.output.contains(Q("Kept as text: borg: every number reads two ways (\"1.250\", \"2.500\", \"15.000\")")),
              c.said)
        << run.output.toStdString();
    EXPECT_EQ(ValueOf(db, "SELECT group_concat(borg, '|') FROM (SELECT borg FROM borgcsv ORDER BY id)"), Q(c.values))
        << run.output.toStdString();
    EXPECT_EQ(ValueOf(db, "SELECT typeof(borg) FROM borgcsv LIMIT 1"), Q(c.said ? "text" : "real"));
  }
}

// SIGTERM to a run with a window (no --quit-after-start, no CI) stops the running statement as
// Cancel does, within about a second; the program then ends with 128 + 15 and the tables whole.
TEST(ProgramSignals, SigtermStopsTheRunningStatementOfAWindowRunAndEndsTheProgram) {
  ProgramRun run(Q("sigterm"));
  const QString db = run.MakeDatabase(1000);
  // Rows without end (a recursive view that never stops): a statement that copies them runs on
  // any machine until it is stopped.
  ExecOn(db, "CREATE VIEW Endless AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n AS X FROM r;");
  const QString macro = WriteMacro(run.work + Q("/long.tl"), {Q("tlm.ExecSQL \"CREATE TABLE [Before] ([N] LONG)\""),
                                                               Q("tlm.ExecSQL \"SELECT X INTO [Big] FROM Endless\""),
                                                               Q("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")});
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), Q("%20"));
  run.Start({dbArg, macro});
  // Inside the statement: the program notes each statement in its trace log as it starts it, and
  // this one never ends by itself.
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("SELECT X INTO [Big] FROM Endless")) > 0; }, 120000))
      << run.output.toStdString();
  ASSERT_EQ(run.program.state(), QProcess::Running) << run.output.toStdString();
  ProgramClock clock(run.program.processId());
  clock.start();
  ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
  const int status = run.Finish(20000, &clock);
  const qint64 took = clock.elapsed();
  EXPECT_EQ(status, 128 + SIGTERM) << run.output.toStdString();
  // A second for the statement to stop, the rest for closing the windows and the database.
  EXPECT_LT(took, 3000) << run.output.toStdString();
  EXPECT_EQ(ValueOf(db, "PRAGMA integrity_check"), Q("ok"));
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM Sales"), Q("1000"));
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('Big', 'After')"), Q("0"));
}

using runs::XServer;

// Presses the close box of the main window (its title holds "SQL Edition") of the program run
// shows on server's display (runs::PressTheCloseBox); false when no such window came within a
// minute. clock starts at the last press.
bool PressTheMainWindowsCloseBox(const XServer& server, ProgramRun& run, ProgramClock& clock) {
  return runs::PressTheCloseBox(server, run.program, Q("SQL Edition"), [&clock] { clock.start(); });
}

// Closing the main window with its close box ends the program at once, whatever other window is
// still on the screen (the test-set start page, a status window a macro left showing).
TEST(ProgramWindows, ClosingTheMainWindowEndsTheProgramWhateverWindowStays) {
  XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ProgramRun run(Q("lastwindow"));
  const QString db = run.MakeDatabase();
  server.Use(run.env);
  const QString macro = WriteMacro(run.work + Q("/status.tl"), {Q("tlm.StatusUpdate \"Processing...\", \"left showing\"")});
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), Q("%20"));
  run.Start({dbArg, Q("frmTestSetMain=stock"), macro});
  const qint64 pid = run.program.processId();
  auto shown = [&](const char* title) {
    return server.Windows(pid).filter(Q(title)).size() > 0;
  };
  ASSERT_TRUE(run.WaitFor([&] { return shown("SQL Edition") && shown("Test Sets") && shown("Processing..."); }, 120000))
      << server.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.output.toStdString();
  // The start-up is over: its last step shows the main window once more after the form and the
  // macro did (each notes "Showing frmMain" in the trace log), and runs no window's input before
  // the event loop takes over.
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Showing frmMain")) >= 3; }, 120000))
      << run.TraceLog().toStdString();
  ProgramClock clock(pid);
  ASSERT_TRUE(PressTheMainWindowsCloseBox(server, run, clock)) << server.WindowIds(pid).join(Q(" | ")).toStdString();
  const int status = run.Finish(60000, &clock);
  EXPECT_EQ(status, 0) << run.output.toStdString();
  // The main window's own end (its tabs, its database, the web engine's processes) and the status
  // window's; no wait besides. A window left open would keep the program until the bound of
  // Finish; the room up to 30 s is for the end of the web engine's processes on a loaded machine,
  // which the clock does not leave out (it leaves out only the main thread's wait for a processor).
  EXPECT_LT(clock.elapsed(), 30000) << run.output.toStdString();
}

// Closing the main window with its close box while the run the command line named is in a long
// command stops the command as Cancel does and ends the program: one press, the status of a
// cancelled run, the tables whole, nothing of the command left and the run's later lines not run.
// The command is a statement of an SQL script (stopped by the statement's poll, which holds the
// close back) or an export a macro called (stopped in the export's own loop over the rows, which
// lets the close through to the main window): each stops on the one route a Cancel takes.
TEST(ProgramWindows, OneCloseOfTheMainWindowDuringALongCommandOfTheRunEndsTheProgram) {
  struct Case {
    const char* label;
    const char* file;  // the script or macro, in the sandbox
    QByteArray text;
  };
  // Rows without end (a recursive view): the statement that copies them, and the export that
  // writes them, run on any machine until they are stopped.
  const std::vector<Case> cases = {
      {"a statement of an SQL script", "long.tlSQL",
       "sql\r\nCREATE TABLE [Before] ([N] INTEGER)\r\nendsql\r\n"
       "sql\r\nSELECT X INTO [Big] FROM Endless\r\nendsql\r\n"
       "sql\r\nCREATE TABLE [After] ([N] INTEGER)\r\nendsql\r\n"},
      {"an export a macro called", "long.tl",
       "' ----- Tallomir Macro\r\ntlm.ExecSQL \"CREATE TABLE [Before] ([N] LONG)\"\r\n"
       "ok = tlm.ExportTable(\"Endless\", \"Endless.csv\", \"%1/out/\", \"Text\")\r\n"
       "tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"\r\n"},
  };
  for (const Case& c : cases) {
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
    ProgramRun run(Q("closerun"));
    const QString db = run.MakeDatabase(1000);
    ExecOn(db, "CREATE VIEW Endless AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n AS X FROM r;");
    server.Use(run.env);
    QDir().mkpath(run.work + Q("/out"));
    const QString file =
        tltest::WriteFile(run.work + QLatin1Char('/') + Q(c.file), QString::fromUtf8(c.text).replace(Q("%1"), run.work).toUtf8());
    QString dbArg = db;
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    run.Start({dbArg, file});
    const qint64 pid = run.program.processId();
    // Inside the command, which never ends by itself: the table before it is there, and the
    // command has run long enough to show the status window with its Cancel.
    ASSERT_TRUE(run.WaitFor([&db] { return ValueOf(db, "SELECT COUNT(*) FROM [Before]") == Q("0"); }, 120000))
        << c.label << "\n" << run.output.toStdString();
    auto shown = [&](const char* title) { return server.Windows(pid).filter(Q(title)).size() > 0; };
    ASSERT_TRUE(run.WaitFor([&] { return shown("Audit Data") && shown("Processing..."); }, 120000))
        << c.label << "\n" << server.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.output.toStdString();
    ASSERT_TRUE(server.Close(pid, Q("Audit Data"))) << c.label << "\n" << server.Windows(pid).join(Q(" | ")).toStdString();
    ProgramClock clock(pid);
    clock.start();
    const int status = run.Finish(60000, &clock);
    EXPECT_EQ(status, 1) << c.label << "\n" << server.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.output.toStdString();
    // A second for the command to stop, the rest for closing the windows and the database.
    EXPECT_LT(clock.elapsed(), 5000) << c.label << "\n" << run.output.toStdString();
    EXPECT_EQ(ValueOf(db, "PRAGMA integrity_check"), Q("ok")) << c.label;
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM Sales"), Q("1000")) << c.label;
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('Big', 'After')"), Q("0")) << c.label;
    EXPECT_EQ(QDir(run.work + Q("/out")).entryList(QDir::Files | QDir::Hidden).join(Q(", ")).toStdString(), "") << c.label;
  }
}

// Alt+F4 on an analysis dialog whose command runs is the dialog's Cancel, pressed as a person
// presses it under a window manager: the fuzzy search of Duplicate Item Analysis stops within a
// second, the dialog stays on the screen, nothing is written, and the program goes on.
TEST(ProgramWindows, AltF4OnAnAnalysisDialogWhoseCommandRunsIsItsCancel) {
  XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ProgramRun run(Q("altf4"));
  ASSERT_TRUE(server.StartWindowManager(run.work)) << "openbox is needed (scripts/install-deps.sh installs it)";
  ASSERT_EQ(server.Xdo({Q("version")}), 0) << "xdotool is needed (scripts/install-deps.sh installs it)";
  // 200,000 claim numbers of ten random hex digits: a fuzzy search of them runs for minutes (three
  // on the sanitized build with a processor to itself), far past the press.
  const QString db = run.work + Q("/Claims.db");
  ExecOn(db, "CREATE TABLE Claims (Claim TEXT, Amount REAL); "
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
             "INSERT INTO Claims SELECT lower(hex(randomblob(5))), i FROM n;");
  server.Use(run.env);
  run.Start({db + Q(":Claims"), Q("frmDuplicates")});
  const qint64 pid = run.program.processId();
  QString dialog;
  ASSERT_TRUE(run.WaitFor([&] { return !(dialog = server.VisibleWindow(pid, Q("Duplicate Item Analysis"))).isEmpty(); }, 120000))
      << run.output.toStdString();
  // The choices, by keyboard on the dialog while it has the focus: the first column's list (it has
  // the focus) to Claim, thirteen Tabs on to "Levenshtein Distance Fuzzy Matching" and Space, then
  // Finished.
  QStringList keys{Q("Down")};
  for (int i = 0; i < 13; ++i) keys << Q("Tab");
  keys << Q("space") << Q("alt+f");
  ASSERT_TRUE(server.PressOn(dialog, keys.join(QLatin1Char(' '))));
  // The search reads the claims with the status window and its Cancel on the screen.
  ASSERT_TRUE(run.WaitFor([&] { return run.TraceLines(Q("svOpenRs(Select [Claim] From [Claims]")) > 0; }, 120000))
      << run.TraceLog().right(3000).toStdString();
  ASSERT_TRUE(run.WaitFor([&] { return !server.VisibleWindow(pid, Q("Processing")).isEmpty(); }, 60000))
      << server.Windows(pid).join(Q(" | ")).toStdString();
  // The person brings the dialog to the front and presses Alt+F4 there (on the dialog, checked at
  // the press: the status window may take the focus after the dialog was brought to the front).
  ASSERT_EQ(run.TraceLines(Q("svCloseRS(Select [Claim] From [Claims])")), 0) << "the search ended before the press";
  ASSERT_TRUE(server.PressOn(dialog, Q("alt+F4"))) << server.Windows(pid).join(Q(" | ")).toStdString();
  ProgramClock clock(pid);
  clock.start();
  ASSERT_TRUE(run.WaitFor([&] { return run.TraceLines(Q("svCloseRS(Select [Claim] From [Claims])")) > 0; }, 60000))
      << run.TraceLog().right(3000).toStdString();
  clock.Sample();
  // A second for the search to stop, the rest for the window manager and xdotool, which share
  // the machine with the other tests.
  EXPECT_LT(clock.elapsed(), 5000) << "the search stopped that long after Alt+F4";
  EXPECT_EQ(run.TraceLines(Q("frmDuplicates: closed while its command runs: Cancel")), 1);
  // The program says so in a box of its own title, over the dialog, which is still there.
  QString told;
  ASSERT_TRUE(run.WaitFor([&] { return !(told = server.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$"))).isEmpty(); }, 60000))
      << server.Windows(pid).join(Q(" | ")).toStdString();
  EXPECT_EQ(server.VisibleWindow(pid, Q("Duplicate Item Analysis")), dialog);
  EXPECT_EQ(run.TraceLines(Q("frmMain: Showing results table")), 0) << "the dialog was closed under its command";
  // The box's OK, then the dialog (handed back) is left with Escape; the program goes on.
  ASSERT_TRUE(server.PressOn(told, Q("Return")));
  ASSERT_TRUE(run.WaitFor([&] { return server.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$")).isEmpty(); }, 60000));
  ASSERT_TRUE(server.PressOn(dialog, Q("Escape")));
  ASSERT_TRUE(run.WaitFor([&] { return run.TraceLines(Q("frmMain: Showing results table")) > 0; }, 60000))
      << server.Windows(pid).join(Q(" | ")).toStdString();
  EXPECT_EQ(run.program.state(), QProcess::Running);
  // Nothing written: no table besides the claims (no result, no work table), no workbook.
  EXPECT_EQ(ValueOf(db, "SELECT group_concat(name) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'Tallomir%'")
                .toStdString(),
            "Claims");
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM Claims"), Q("200000"));
  QStringList workbooks;
  QDirIterator found(run.work + Q("/home"), {Q("*.xlsx")}, QDir::Files, QDirIterator::Subdirectories);
  while (found.hasNext()) workbooks << found.next();
  EXPECT_TRUE(workbooks.isEmpty()) << workbooks.join(Q(", ")).toStdString();
  ProgramClock closing(pid);
  ASSERT_TRUE(PressTheMainWindowsCloseBox(server, run, closing)) << server.WindowIds(pid).join(Q(" | ")).toStdString();
  EXPECT_EQ(run.Finish(60000), 0) << server.WindowIds(pid).join(Q(" | ")).toStdString() << "\n"
                                  << run.TraceLog().right(4000).toStdString();
}

// When the connection to the display breaks, the window system's library ends the process with
// exit() from inside the event loop. The program then ends without a crash on the way out: no
// destructor writes the recent lists or the settings through objects already gone.
TEST(ProgramDisplay, ABrokenDisplayConnectionEndsTheProgramWithoutACrash) {
  XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";

  ProgramRun run(Q("display"));
  const QString db = run.MakeDatabase();
  server.Use(run.env);
  const QString macro = WriteMacro(run.work + Q("/up.tl"), {Q("tlm.ExecSQL \"CREATE TABLE [Up] ([N] LONG)\"")});
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), Q("%20"));
  run.Start({dbArg, macro});
  ASSERT_TRUE(run.WaitFor([&db] { return ValueOf(db, "SELECT COUNT(*) FROM [Up]") == Q("0"); }, 120000))
      << run.output.toStdString();
  // The start-up is over (its last step shows the main window once more after the macro did) and
  // the program goes on to wait in its event loop.
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Showing frmMain")) >= 2; }, 120000))
      << run.TraceLog().toStdString();
  ASSERT_EQ(run.program.state(), QProcess::Running) << run.output.toStdString();
  server.Stop();
  EXPECT_EQ(run.Finish(60000), 1) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(Q("AddressSanitizer"))) << run.output.toStdString();
  EXPECT_EQ(ValueOf(db, "PRAGMA integrity_check"), Q("ok"));
}

// ---- A server's password ----

// Where secret shows in what a run left under root: every file's and folder's name, and the bytes
// of every file another user may read. The files that hold it but are their owner's alone (0600)
// go to ownerOnly.
QStringList WhereTheSecretShows(const QString& root, const QString& secret, QStringList* ownerOnly) {
  QStringList shows;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    if (info.fileName().contains(secret)) shows << Q("a name: ") + path;
    if (!info.isFile() || info.isSymLink()) continue;
    if (!tltest::ReadFile(path).contains(secret.toUtf8())) continue;
    struct stat st {};
    const bool alone = ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 077) == 0;
    if (alone) ownerOnly->append(path);
    else shows << Q("the text of ") + path;
  }
  return shows;
}

// A user of the MariaDB test server with a password of its own, and the connection string that
// names it; the test is skipped without a server (failed in CI).
struct PasswordedServer {
  PasswordedServer() : password(QStringLiteral("Zq8Secret%1").arg(QCoreApplication::applicationPid())) {}
  bool Ready() {
    const QString base = qEnvironmentVariable("TL_MARIADB_CONNSTR");
    if (base.isEmpty()) return false;
    user = std::make_unique<tltest::ServerUser>(base, QString(), password);
    return true;
  }
  QString ConnStr() const { return user->ConnStr(); }
  QString password;
  std::unique_ptr<tltest::ServerUser> user;
};

#define SKIP_WITHOUT_SERVER(server)                                                             \
  if (!(server).Ready()) {                                                                      \
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI"; \
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";                    \
  }                                                                                             \
  ASSERT_TRUE((server).user->Made()) << (server).user->Problem().toStdString()

// The macro both runs play: a table of payables made on the server, shown, a digital analysis of
// it (a workbook in the data folder), and the table dropped again.
QString PayablesMacro(ProgramRun& run, const QString& table, bool drop) {
  QStringList lines{QStringLiteral("tlm.ExecSQL \"CREATE TABLE %1 (vendor VARCHAR(20), amount DECIMAL(10,2))\"").arg(table)};
  for (int i = 1; i <= 30; ++i)
    lines << QStringLiteral("tlm.ExecSQL \"INSERT INTO %1 VALUES ('V%2', %3.25)\"").arg(table).arg(i).arg(i * 37 + 100);
  lines << QStringLiteral("tlm.ShowTable \"%1\"").arg(table)
        << QStringLiteral("If Not tlm.DigitalAnalysis(\"%1\", \"amount\", Array(\"\"), Array(1,0,0,0,0,0), Array(0,0,0,0,0,0), 1) Then Err.Raise 5")
               .arg(table);
  if (drop) lines << QStringLiteral("tlm.ExecSQL \"DROP TABLE %1\"").arg(table);
  return WriteMacro(run.work + Q("/payables.tl"), lines);
}

// What both runs leave: the password in no output, name or file another user may read (the trace
// log and SQL.log included); the settings file, which keeps the string to reopen the database,
// is its owner's alone and shows the recent entry masked.
void ExpectThePasswordNowhereButTheOwnersFile(const ProgramRun& run, const PasswordedServer& server) {
  EXPECT_FALSE(run.output.contains(server.password)) << run.output.toStdString();
  EXPECT_TRUE(run.TraceLog().contains(Q("PWD=***"))) << "the trace log names the server";
  QStringList ownerOnly;
  const QStringList shows = WhereTheSecretShows(run.work, server.password, &ownerOnly);
  EXPECT_TRUE(shows.isEmpty()) << shows.join(Q("\n")).toStdString();
  const QString settings = run.work + Q("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini");
  EXPECT_EQ(ownerOnly, QStringList{settings});
  const QByteArray stored = tltest::ReadFile(settings);
  EXPECT_TRUE(stored.contains("lastdb=")) << stored.constData();
  const QString masked = QString(server.ConnStr()).replace(server.password, Q("***"));
  EXPECT_TRUE(QString::fromUtf8(stored).contains(Q("caption1=\"") + masked) ||
              QString::fromUtf8(stored).contains(Q("caption1=") + masked))
      << stored.constData();
}

// A server's password, named on the command line of an unattended run, shows nowhere the run
// leaves text but in the one file that keeps it to reopen the database, its owner's alone.
TEST(ServerPassword, AnUnattendedRunShowsItNowhere) {
  PasswordedServer server;
  SKIP_WITHOUT_SERVER(server);
  ProgramRun run(Q("pwquiet"));
  const QString table = QStringLiteral("tl_payables_%1").arg(QCoreApplication::applicationPid());
  run.Start({Q("--quit-after-start"), server.ConnStr(), PayablesMacro(run, table, true)});
  ASSERT_EQ(run.Finish(150000), 0) << run.output.toStdString();
  ExpectThePasswordNowhereButTheOwnersFile(run, server);
}

// The same in a window run on a display with a window manager: no window's title shows it while
// the table and the analysis's result are open, and closing the main window leaves it nowhere
// but in the owner's file.
TEST(ServerPassword, AWindowRunShowsItNowhere) {
  PasswordedServer server;
  SKIP_WITHOUT_SERVER(server);
  XServer display;
  if (!display.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ProgramRun run(Q("pwwindow"));
  ASSERT_TRUE(display.StartWindowManager(run.work)) << "openbox is needed (scripts/install-deps.sh installs it)";
  display.Use(run.env);
  const QString table = QStringLiteral("tl_payables_w%1").arg(QCoreApplication::applicationPid());
  run.Start({server.ConnStr(), PayablesMacro(run, table, false)});
  const qint64 pid = run.program.processId();
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Showing frmMain")) >= 2; }, 150000)) << run.TraceLog().toStdString();
  ASSERT_TRUE(run.WaitFor([&] { return display.Windows(pid).filter(Q("SQL Edition")).size() > 0; }, 60000));
  const QStringList titles = display.Windows(pid);
  EXPECT_TRUE(titles.filter(server.password).isEmpty()) << titles.join(Q(" | ")).toStdString();
  ProgramClock clock(pid);
  ASSERT_TRUE(PressTheMainWindowsCloseBox(display, run, clock)) << display.WindowIds(pid).join(Q(" | ")).toStdString();
  EXPECT_EQ(run.Finish(60000), 0) << run.output.toStdString();
  ExpectThePasswordNowhereButTheOwnersFile(run, server);
  // The table goes with a run of its own.
  ProgramRun drop(Q("pwdrop"));
  drop.Start({Q("--quit-after-start"), server.ConnStr(), WriteMacro(drop.work + Q("/drop.tl"), {QStringLiteral("tlm.ExecSQL \"DROP TABLE %1\"").arg(table)})});
  EXPECT_EQ(drop.Finish(150000), 0) << drop.output.toStdString();
}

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


// ---- Nobody is asked in an unattended run; a signal ends whatever window waits ----

// The MariaDB test server's connection string; empty when there is none (outside CI the server
// cases are then left out).
QString TestServerConnection() {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (connStr.isEmpty() && qEnvironmentVariable("CI") == QLatin1String("true"))
    ADD_FAILURE() << "TL_MARIADB_CONNSTR is not set in CI";
  return connStr;
}

// The connection string with the value of one field (letter case ignored) replaced.
QString WithField(const QString& connStr, const QString& field, const QString& value) {
  QStringList parts = connStr.split(QLatin1Char(';'));
  for (QString& part : parts) {
    if (part.section(QLatin1Char('='), 0, 0).trimmed().compare(field, Qt::CaseInsensitive) == 0) part = field + Q("=") + value;
  }
  return parts.join(QLatin1Char(';'));
}

// A port on 127.0.0.1 that nothing listens on: the system hands out a free one, which is closed again.
int ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  int port = 0;
  if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (s >= 0) ::close(s);
  return port;
}

// Starts the program with its error stream apart from its output: Finish() then reads only the output.
void StartWithErrorStream(ProgramRun& run, const QStringList& arguments) {
  run.program.setProcessEnvironment(run.env);
  run.program.setProcessChannelMode(QProcess::SeparateChannels);
  run.program.setWorkingDirectory(run.work);
  if (run.launcher.isEmpty()) run.program.start(tltest::BrivexProgram(), arguments);
  else run.program.start(run.launcher.constFirst(), run.launcher.mid(1) + QStringList{tltest::BrivexProgram()} + arguments);
  ASSERT_TRUE(run.program.waitForStarted(30000));
}

// A database named on the command line that cannot be opened ends an unattended run with status 2
// and says why in words on the error stream, without asking for a password: a file that is no
// database, a wrong password, a server database that does not exist, a server that does not
// answer. Nothing else the command line names runs, and no password shows anywhere.
TEST(UnattendedRuns, ADatabaseThatCannotBeOpenedEndsTheRunWithTwoAndItsReason) {
  const QString server = TestServerConnection();
  struct Case {
    const char* label;
    bool needsServer;
    std::function<QString(const QString& work)> database;  // the database part of the command line
    const char* reason;  // what the error stream says on the line after "Could not open the database ..."
  };
  const QString wrongPassword = QStringLiteral("wrong-%1").arg(QCoreApplication::applicationPid());
  const std::vector<Case> cases = {
      {"a file that is no database", false,
       [](const QString& work) { return tltest::WriteFile(work + Q("/notes.db"), "plain text, not a database"); },
       "Unrecognized database format"},
      {"a wrong password", true, [&](const QString&) { return WithField(server, Q("PWD"), wrongPassword); }, "Access denied"},
      {"a server database that does not exist", true,
       [&](const QString&) { return WithField(server, Q("DATABASE"), Q("tallomir_testnosuch")); }, "Unknown database"},
      {"a server that does not answer", true,
       [&](const QString&) { return WithField(server, Q("PORT"), QString::number(ClosedPort())); }, "connect"},
  };
  for (const Case& c : cases) {
    if (c.needsServer && server.isEmpty()) continue;
    for (const bool underCi : {false, true}) {
      const std::string label = std::string(c.label) + (underCi ? " (CI=true)" : " (--quit-after-start)");
      ProgramRun run(Q("noopen"));
      const QString database = c.database(run.work);
      const QString password = database.section(Q("PWD="), 1).section(QLatin1Char(';'), 0, 0);
      const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the macro ran\"")});
      QStringList arguments{database, macro};
      if (underCi) run.env.insert(Q("CI"), Q("true"));
      else arguments.prepend(Q("--quit-after-start"));
      StartWithErrorStream(run, arguments);
      EXPECT_EQ(run.Finish(150000), 2) << label << "\n" << run.output.toStdString();
      const QString errors = QString::fromLocal8Bit(run.program.readAllStandardError());
      const qsizetype said = errors.indexOf(Q("Could not open the database "));
      ASSERT_GE(said, 0) << label << "\n" << errors.toStdString();
      const QString line = errors.mid(said).section(QLatin1Char('\n'), 0, 0);
      const QString reason = errors.mid(said).section(QLatin1Char('\n'), 1, 1);
      EXPECT_TRUE(reason.contains(Q(c.reason), Qt::CaseInsensitive)) << label << "\n" << errors.toStdString();
      // In words: no routine's name, no driver's prefix before the reason.
      EXPECT_FALSE(reason.contains(Q("svOpenDB")) || reason.startsWith(QLatin1Char('['))) << label << "\n" << reason.toStdString();
      EXPECT_TRUE(errors.contains(Q("Nothing named on the command line was run."))) << label << "\n" << errors.toStdString();
      EXPECT_FALSE((run.output + errors).contains(Q("the macro ran"))) << label;
      EXPECT_FALSE(errors.contains(Q("Password Required"))) << label << "\n" << errors.toStdString();
      if (!password.isEmpty()) {
        for (const QString& where : {run.output, errors, run.TraceLog()})
          EXPECT_FALSE(where.contains(password)) << label << ": the password shows\n" << where.toStdString();
        EXPECT_TRUE(line.contains(Q("PWD=***"))) << label << "\n" << line.toStdString();
      }
    }
  }
}

// In a run with a window a database named on the command line that cannot be opened is told in a
// box, the macro named with it does not run, and the program, closed by the person, ends with 2.
TEST(ProgramWindows, ADatabaseThatCannotBeOpenedIsToldAndTheRunEndsWithTwo) {
  XServer display;
  if (!display.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  const QString server = TestServerConnection();
  struct Case {
    const char* label;
    bool needsServer;
    std::function<QString(const QString& work)> database;
  };
  const std::vector<Case> cases = {
      {"a file that is no database", false,
       [](const QString& work) { return tltest::WriteFile(work + Q("/notes.db"), "plain text, not a database"); }},
      {"a server database that does not exist", true,
       [&](const QString&) { return WithField(server, Q("DATABASE"), Q("tallomir_testnosuch")); }},
  };
  for (const Case& c : cases) {
    if (c.needsServer && server.isEmpty()) continue;
    ProgramRun run(Q("noopenwindow"));
    display.Use(run.env);
    const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the macro ran\"")});
    run.Start({c.database(run.work), macro});
    const qint64 pid = run.program.processId();
    ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Msgbox: Could not open the database ")) > 0; }, 120000))
        << c.label << "\n" << run.output.toStdString();
    // The person closes the box, then the main window (both carry the program's title).
    int status = -1;
    for (int i = 0; i < 60 && status < 0; ++i) {
      display.Close(pid, Q("SQL Edition"));
      status = run.Finish(1000);
    }
    EXPECT_EQ(status, 2) << c.label << "\n" << run.output.toStdString();
    EXPECT_EQ(run.TraceLines(Q("the macro ran")), 0) << c.label;
  }
}

// The password prompt of a run with a window opens the database with what a person types there,
// though the connection string names a wrong password of its own: the prompt starts with the
// string's user and the password typed replaces the string's. What reopens the database keeps the
// password typed only when "Save Password" is ticked: then in the files only their owner may read
// (the settings' last database among them), and the next run opens without asking; unticked, no
// file the program wrote and no folder's name holds it, the last database keeps the string with
// the user and without a password, and the next run asks again. The wrong password shows nowhere.
TEST(ProgramWindows, ThePasswordTypedAtThePromptIsKeptOnlyWhenSavePasswordIsTicked) {
  struct Case {
    const char* label;
    bool save;
  } const cases[] = {{"Save Password unticked", false}, {"Save Password ticked", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PasswordedServer server;
    SKIP_WITHOUT_SERVER(server);
    XServer display;
    if (!display.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
    ProgramRun run(Q("prompt"));
    ASSERT_TRUE(display.StartWindowManager(run.work)) << "openbox is needed (scripts/install-deps.sh installs it)";
    ASSERT_EQ(display.Xdo({Q("version")}), 0) << "xdotool is needed (scripts/install-deps.sh installs it)";
    display.Use(run.env);
    const QString password = server.password;
    const QString wrongPassword = QStringLiteral("wrong%1").arg(QCoreApplication::applicationPid());
    const QString table = QStringLiteral("tl_prompt_%1").arg(QCoreApplication::applicationPid());
    const QString macro = WriteMacro(
        run.work + Q("/m.tl"),
        {QStringLiteral("tlm.ExecSQL \"CREATE TABLE %1 (n INT)\"").arg(table), QStringLiteral("found = tlm.TableExists(\"%1\")").arg(table),
         QStringLiteral("tlm.ExecSQL \"DROP TABLE %1\"").arg(table), Q("If found Then tlm.Quit")});
    // The person types only the password (the user's box already holds the string's user), ticks
    // the box or leaves it, and presses Return.
    const auto answerThePrompt = [&](bool save) {
      const qint64 pid = run.program.processId();
      QString prompt;
      ASSERT_TRUE(run.WaitFor([&] { return !(prompt = display.VisibleWindow(pid, Q("^Password Required$"))).isEmpty(); }, 120000))
          << run.output.toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
      // The keys go to the prompt, all of them, only while it is the active window (a window that
      // comes up and takes the focus meanwhile, the main window's made anew, is waited out).
      QStringList keys;
      for (const QChar ch : password) keys << (ch.isUpper() ? Q("shift+") + ch.toLower() : QString(ch));
      ASSERT_TRUE(display.PressOn(prompt, keys.join(QLatin1Char(' ')))) << "typing the password";
      if (save) ASSERT_TRUE(display.PressOn(prompt, Q("alt+v")));
      ASSERT_TRUE(display.PressOn(prompt, Q("Return")));
    };
    run.Start({WithField(server.ConnStr(), Q("PWD"), wrongPassword), macro});
    answerThePrompt(c.save);
    ASSERT_EQ(run.Finish(150000), 0) << run.output.toStdString() << "\n" << run.TraceLog().right(4000).toStdString();
    EXPECT_GT(run.TraceLines(Q("OpenDB: return True")), 0) << run.TraceLog().right(4000).toStdString();
    const QString settingsFile = run.work + Q("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini");
    const QString settings = QString::fromUtf8(tltest::ReadFile(settingsFile));
    const QString lastDb = settings.section(Q("lastdb="), 1).section(QLatin1Char('\n'), 0, 0);
    EXPECT_EQ(lastDb.contains(Q("PWD=") + password), c.save) << lastDb.toStdString();
    EXPECT_TRUE(lastDb.contains(Q("UID=") + server.ConnStr().section(Q("UID="), 1).section(QLatin1Char(';'), 0, 0))) << lastDb.toStdString();
    EXPECT_EQ(lastDb.count(Q("PWD=")), c.save ? 1 : 0) << lastDb.toStdString();
    QStringList ownerOnly;
    EXPECT_EQ(WhereTheSecretShows(run.work, password, &ownerOnly), QStringList());
    EXPECT_EQ(ownerOnly.contains(settingsFile), c.save) << ownerOnly.join(Q("\n")).toStdString();
    if (!c.save) EXPECT_EQ(ownerOnly, QStringList());
    QStringList ownerOnlyWrong;
    EXPECT_EQ(WhereTheSecretShows(run.work, wrongPassword, &ownerOnlyWrong), QStringList());
    EXPECT_EQ(ownerOnlyWrong, QStringList());
    EXPECT_FALSE(run.output.contains(password)) << run.output.toStdString();

    // The next run opens the last database: unticked, it asks again.
    const int asked = run.TraceLines(Q("Password prompt: "));
    run.output.clear();
    run.Start({macro});
    if (!c.save) answerThePrompt(false);
    ASSERT_EQ(run.Finish(150000), 0) << run.output.toStdString() << "\n" << run.TraceLog().right(4000).toStdString();
    EXPECT_EQ(run.TraceLines(Q("Password prompt: ")), asked + (c.save ? 0 : 1)) << run.TraceLog().right(4000).toStdString();
    EXPECT_EQ(WhereTheSecretShows(run.work, password, &ownerOnly), QStringList());
  }
}

// A dialog that would wait for a person in an unattended run (here one the command line names) is
// said on the error stream and cancelled; the run ends with status 1 instead of waiting.
TEST(UnattendedRuns, ADialogThatWouldWaitIsAnErrorAndTheRunEnds) {
  for (const bool underCi : {false, true}) {
    ProgramRun run(Q("nodialog"));
    QString dbArg = run.MakeDatabase();
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    QStringList arguments{dbArg, Q("frmMacros")};
    if (underCi) run.env.insert(Q("CI"), Q("true"));
    else arguments.prepend(Q("--quit-after-start"));
    StartWithErrorStream(run, arguments);
    EXPECT_EQ(run.Finish(150000), 1) << (underCi ? "CI=true" : "--quit-after-start") << "\n" << run.output.toStdString();
    const QString errors = QString::fromLocal8Bit(run.program.readAllStandardError());
    EXPECT_TRUE(errors.contains(Q("nobody answers in an unattended run"))) << errors.toStdString();
  }
}

// An unattended run whose command line names only a database (or nothing) ends once it has
// started, the database opened and closed whole, instead of leaving its window to nobody.
TEST(UnattendedRuns, ARunThatNamesNothingToRunEndsOnceStarted) {
  for (const bool underCi : {false, true}) {
    for (const bool withDatabase : {true, false}) {
      ProgramRun run(Q("nothingtorun"));
      QStringList arguments;
      QString db;
      if (withDatabase) {
        db = run.MakeDatabase(3);
        arguments << QString(db).replace(QLatin1Char(' '), Q("%20"));
      }
      if (underCi) run.env.insert(Q("CI"), Q("true"));
      else arguments.prepend(Q("--quit-after-start"));
      const std::string label = std::string(underCi ? "CI=true" : "--quit-after-start") + (withDatabase ? ", a database" : ", nothing");
      StartWithErrorStream(run, arguments);
      EXPECT_EQ(run.Finish(150000), 0) << label << "\n" << run.output.toStdString();
      if (!withDatabase) continue;
      EXPECT_GT(run.TraceLines(Q("Opening database ")), 0) << label;
      EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM Sales"), Q("3")) << label;
    }
  }
}

// One SIGTERM ends a run with a window while a modal window of the start-up's run waits for a
// person: the password prompt of a server database named on the command line, and a dialog the
// command line names. Nothing the command line names runs after it.
TEST(ProgramSignals, OneSigtermEndsTheStartUpWhateverDialogWaits) {
  const QString server = TestServerConnection();
  struct Case {
    const char* label;
    bool needsServer;
    std::function<QStringList(ProgramRun& run, const QString& macro)> arguments;
    const char* waiting;  // the trace line that says the window is up
  };
  const QString wrongPassword = QStringLiteral("wrong-%1").arg(QCoreApplication::applicationPid());
  const std::vector<Case> cases = {
      {"the password prompt", true,
       [&](ProgramRun&, const QString& macro) { return QStringList{WithField(server, Q("PWD"), wrongPassword), macro}; },
       "Password prompt: A password is required for "},
      {"a dialog named on the command line", false,
       [](ProgramRun& run, const QString&) {
         QString dbArg = run.MakeDatabase();
         return QStringList{dbArg.replace(QLatin1Char(' '), Q("%20")), Q("frmMacros")};
       },
       "frmMain: Showing Form Modaly"},
  };
  for (const Case& c : cases) {
    if (c.needsServer && server.isEmpty()) continue;
    ProgramRun run(Q("sigtermprompt"));
    const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the macro ran\"")});
    run.Start(c.arguments(run, macro));
    ASSERT_TRUE(run.WaitFor([&] { return run.TraceLines(Q(c.waiting)) > 0; }, 120000)) << c.label << "\n"
                                                                                        << run.output.toStdString();
    ASSERT_EQ(run.program.state(), QProcess::Running) << c.label << "\n" << run.output.toStdString();
    ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
    EXPECT_EQ(run.Finish(60000), 128 + SIGTERM) << c.label << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(Q("the macro ran"))) << c.label;
    EXPECT_FALSE(run.TraceLog().contains(wrongPassword)) << c.label;
  }
}

// ---- A server that stops answering; one signal ends every wait ----

// A MariaDB server of the test's own (scripts/mariadb-test-server.sh in a folder of its own), so
// that freezing it (SIGSTOP: its port stays open and nothing answers, as a hung host's does) holds
// up no other test on the shared test server. It is resumed (SIGCONT) and stopped however the test
// ends: by the fixture's TearDown, and by its destructor besides.
class PrivateServer {
 public:
  ~PrivateServer() { Stop(); }
  // The connection string; empty when the server did not start (why is in error).
  QString Start(const QString& folder, QString* error) {
    dir_ = folder;
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(Q("TL_MARIADB_DIR"), dir_);
    script.setProcessEnvironment(env);
    script.start(Q("bash"), {tltest::SourcePath(Q("scripts/mariadb-test-server.sh")), Q("start")});
    if (!script.waitForFinished(180000) || script.exitCode() != 0) {
      *error = QString::fromLocal8Bit(script.readAllStandardError());
      return {};
    }
    pid_ = QString::fromLatin1(tltest::ReadFile(dir_ + Q("/mariadbd.pid"))).trimmed().toLongLong();
    return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
  }
  void Freeze() {
    if (pid_ > 0 && ::kill(static_cast<pid_t>(pid_), SIGSTOP) == 0) frozen_ = true;
  }
  void Resume() {
    if (frozen_ && pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGCONT);
    frozen_ = false;
  }
  // Runs sql on the server as its root over the socket; false when it could not.
  bool Root(const QString& sql) {
    QString client = QStandardPaths::findExecutable(Q("mariadb"));
    if (client.isEmpty()) client = QStandardPaths::findExecutable(Q("mysql"));
    if (client.isEmpty() || dir_.isEmpty()) return false;
    QProcess p;
    p.start(client, {Q("--no-defaults"), Q("--protocol=socket"), Q("--socket=") + dir_ + Q("/mariadbd.sock"), Q("-uroot"), Q("-e"), sql});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  // Runs sql on the server as its root over the socket and gives what it printed (no column
  // names); empty when it could not.
  QString Answer(const QString& sql) {
    QString client = QStandardPaths::findExecutable(Q("mariadb"));
    if (client.isEmpty()) client = QStandardPaths::findExecutable(Q("mysql"));
    if (client.isEmpty() || dir_.isEmpty()) return {};
    QProcess p;
    p.start(client, {Q("--no-defaults"), Q("--protocol=socket"), Q("--socket=") + dir_ + Q("/mariadbd.sock"), Q("-uroot"), Q("-N"),
                     Q("-e"), sql});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  // Waits (up to ms) until a statement whose text starts with start (is start, when whole; no
  // backslash in it) runs on the server, as its process list (read as root over the socket, a connection of the test's
  // own) shows it.
  bool WaitForStatement(const QString& start, int ms, bool whole = false) {
    QString like = start;
    like.replace(Q("%"), Q("\\%")).replace(Q("_"), Q("\\_")).replace(Q("'"), Q("''"));
    const QString sql =
        Q("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE BINARY '") + like + (whole ? Q("'") : Q("%'"));
    QElapsedTimer clock;
    clock.start();
    do {
      if (Answer(sql).toInt() > 0) return true;
      QThread::msleep(20);
    } while (clock.elapsed() < ms);
    return false;
  }
  void Stop() {
    Resume();
    if (dir_.isEmpty()) return;
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(Q("TL_MARIADB_DIR"), dir_);
    script.setProcessEnvironment(env);
    script.start(Q("bash"), {tltest::SourcePath(Q("scripts/mariadb-test-server.sh")), Q("stop")});
    script.waitForFinished(60000);
    dir_.clear();
  }

 private:
  QString dir_;
  qint64 pid_ = 0;
  bool frozen_ = false;
};

// The tests of a private server, one for the suite, started where the MariaDB test server is
// (TL_MARIADB_CONNSTR says so), skipped elsewhere. Each test leaves it answering again.
class ServerThatStopsAnswering : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (qEnvironmentVariable("TL_MARIADB_CONNSTR").isEmpty()) return;
    server = new PrivateServer;
    connStr = server->Start(tltest::FreshDir(Q("private-mariadb")), &startError);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (TestServerConnection().isEmpty()) GTEST_SKIP() << "no MariaDB test server (TL_MARIADB_CONNSTR)";
    ASSERT_FALSE(connStr.isEmpty()) << startError.toStdString();
  }
  void TearDown() override {
    if (server) server->Resume();
  }

  // "127.0.0.1:<port>" of the server, as the program names it.
  QString Address() const {
    QString host, port;
    for (const QString& part : connStr.split(QLatin1Char(';'))) {
      const QString key = part.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
      if (key == QLatin1String("SERVER")) host = part.section(QLatin1Char('='), 1);
      if (key == QLatin1String("PORT")) port = part.section(QLatin1Char('='), 1);
    }
    return host + QLatin1Char(':') + port;
  }

  static inline PrivateServer* server = nullptr;
  static inline QString connStr;
  static inline QString startError;
};

// Opening a server database that does not answer has a bound: the log-in time-out the connection
// string gives (by any of its usual names), else the program's 15 seconds. An unattended run then
// ends by itself with 2 and names the server and the bound on the error stream; nothing the
// command line names runs.
TEST_F(ServerThatStopsAnswering, AnUnattendedRunEndsByItselfWithTwoWhenTheBoundHasPassed) {
  struct Case {
    const char* label;
    const char* key;  // added to the connection string; empty: none
    int seconds;      // the bound the run keeps
    bool underCi;
  };
  const std::vector<Case> cases = {
      {"Connect Timeout", "Connect Timeout=3", 3, false},
      {"LoginTimeout, under CI=true", "LoginTimeout=2", 2, true},
      {"the program's own bound", "", 15, false},
  };
  server->Freeze();
  for (const Case& c : cases) {
    ProgramRun run(Q("frozen"));
    const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the macro ran\"")});
    const QString database = *c.key ? connStr + Q(";") + Q(c.key) : connStr;
    QStringList arguments{database, macro};
    if (c.underCi) run.env.insert(Q("CI"), Q("true"));
    else arguments.prepend(Q("--quit-after-start"));
    QElapsedTimer took;
    took.start();
    StartWithErrorStream(run, arguments);
    EXPECT_EQ(run.Finish(c.seconds * 1000 + 120000), 2) << c.label << "\n" << run.output.toStdString();
    // Not before the bound; after it, the program's own start and end besides.
    EXPECT_GE(took.elapsed(), c.seconds * 1000) << c.label;
    const QString errors = QString::fromLocal8Bit(run.program.readAllStandardError());
    const QString said = QStringLiteral("The server at %1 did not answer within %2 s").arg(Address()).arg(c.seconds);
    EXPECT_TRUE(errors.contains(said)) << c.label << ": " << said.toStdString() << "\n" << errors.toStdString();
    EXPECT_TRUE(errors.contains(Q("Nothing named on the command line was run."))) << c.label << "\n" << errors.toStdString();
    EXPECT_FALSE((run.output + errors).contains(Q("the macro ran"))) << c.label;
  }
}

// A run with a window says the same in a box; the person's Cancel or close there ends it.
TEST_F(ServerThatStopsAnswering, ARunWithAWindowSaysTheServerDidNotAnswer) {
  server->Freeze();
  ProgramRun run(Q("frozenwindow"));
  const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the macro ran\"")});
  run.Start({connStr + Q(";Connect Timeout=2"), macro});
  const QString said = QStringLiteral("The server at %1 did not answer within 2 s").arg(Address());
  ASSERT_TRUE(run.WaitFor([&] { return run.TraceLog().contains(Q("Msgbox: ")) && run.TraceLog().contains(said); }, 120000))
      << run.TraceLog().right(3000).toStdString();
  EXPECT_EQ(run.TraceLines(Q("the macro ran")), 0);
  ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
  EXPECT_EQ(run.Finish(20000), 128 + SIGTERM) << run.output.toStdString();
}

// The status window's Cancel (its close box, pressed through the window system) ends the wait for
// a server that does not answer at once, long before the bound; the open is told as cancelled and
// nothing the command line names runs.
TEST_F(ServerThatStopsAnswering, TheStatusWindowsCancelEndsTheWaitAtOnce) {
  XServer display;
  if (!display.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  server->Freeze();
  ProgramRun run(Q("frozencancel"));
  display.Use(run.env);
  const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the macro ran\"")});
  run.Start({connStr + Q(";Connect Timeout=120"), macro});
  const qint64 pid = run.program.processId();
  ASSERT_TRUE(run.WaitFor([&] { return run.TraceLines(Q("Opening database DRIVER=")) > 0 && !display.VisibleWindow(pid, Q("Processing")).isEmpty(); },
                          120000))
      << display.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
  ASSERT_TRUE(display.Close(pid, Q("Processing")));
  ProgramClock clock(pid);
  clock.start();
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Could not open the database ")) > 0; }, 60000))
      << run.TraceLog().right(3000).toStdString();
  clock.Sample();
  // A tenth of a second for the wait to see the Cancel; the rest is the window system's and the
  // program's way to its message, on a machine that runs other tests beside.
  EXPECT_LT(clock.elapsed(), 5000) << run.TraceLog().right(3000).toStdString();
  EXPECT_EQ(run.TraceLines(Q("did not answer")), 0);
  EXPECT_EQ(run.TraceLines(Q("the macro ran")), 0);
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  EXPECT_EQ(run.Finish(30000), 128 + SIGTERM) << run.output.toStdString();
}

// One SIGTERM while the program waits for the server to answer ends the wait and the program at
// once, long before the bound, and says so.
TEST_F(ServerThatStopsAnswering, OneSigtermEndsTheWaitForTheServerAtOnce) {
  server->Freeze();
  struct Route {
    const char* label;
    bool window;
    bool underCi;
  };
  for (const Route& route : {Route{"--quit-after-start", false, false}, Route{"CI=true", false, true}, Route{"with a window", true, false}}) {
    ProgramRun run(Q("frozensignal"));
    const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the macro ran\"")});
    QStringList arguments{connStr, macro};
    if (route.underCi) run.env.insert(Q("CI"), Q("true"));
    else if (!route.window) arguments.prepend(Q("--quit-after-start"));
    run.Start(arguments);
    // The connect is on its way: the SQL log's line for it is written just before it.
    ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Opening database DRIVER=")) > 0; }, 120000))
        << run.TraceLog().right(3000).toStdString();
    QThread::msleep(500);
    ASSERT_EQ(run.program.state(), QProcess::Running) << run.output.toStdString();
    ProgramClock clock(run.program.processId());
    clock.start();
    ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
    EXPECT_EQ(run.Finish(20000, &clock), 128 + SIGTERM) << route.label << "\n" << run.output.toStdString();
    EXPECT_LT(clock.elapsed(), 2000) << route.label;
    EXPECT_FALSE(run.output.contains(Q("did not answer"))) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(Q("the macro ran")));
    // The run says what the signal stopped, once.
    const QString said = QStringLiteral("The program was stopped while it waited for the server at %1 to answer: the database was not opened.")
                             .arg(Address());
    EXPECT_EQ(run.output.count(said), 1) << route.label << "\n" << run.output.toStdString();
  }
}

// A driver call that never returns does not keep the program: a statement runs on the server,
// the server stops answering, and SIGTERM's cancel is never answered (the driver cancels a
// statement through a connection of its own, which waits for the server too). The program stops
// waiting for the statement, says once on the error stream, in its own words, that the server has
// not confirmed the cancel and may still complete the statement (never that it was cancelled), and ends by itself
// (not by its stop watchdog) with the signal's status.
TEST_F(ServerThatStopsAnswering, OneSigtermEndsTheProgramWhoseDriverCallDoesNotReturn) {
  ProgramRun run(Q("frozencall"));
  const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("tlm.ExecSQL \"DO SLEEP(600)\""), Q("MsgBox \"the macro ran\"")});
  run.Start({Q("--quit-after-start"), connStr, macro});
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("DO SLEEP(600)")) > 0; }, 120000)) << run.TraceLog().right(3000).toStdString();
  // The statement runs on the server (its process list shows it) before the server stops answering.
  ASSERT_TRUE(server->WaitForStatement(Q("DO SLEEP(600)"), 60000)) << run.TraceLog().right(3000).toStdString();
  server->Freeze();
  ASSERT_EQ(run.program.state(), QProcess::Running) << run.output.toStdString();
  ProgramClock clock(run.program.processId());
  clock.start();
  ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
  EXPECT_EQ(run.Finish(20000, &clock), 128 + SIGTERM) << run.output.toStdString();
  EXPECT_LT(clock.elapsed(), 3000) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(Q("the macro ran")));
  EXPECT_FALSE(run.output.contains(Q("as a kill would"))) << run.output.toStdString();
  const QString said = Q("The server at %1 has not confirmed the cancel: the statement may still complete on the server.").arg(Address());
  // Once, in the program's words: no routine's name, no error number.
  EXPECT_EQ(run.output.count(said), 1) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(Q("svExecCmd"))) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(Q("-2147467259"))) << run.output.toStdString();
  EXPECT_EQ(run.output.count(Q("Operation Cancelled")), 0) << run.output.toStdString();
}

// The status window's Cancel, pressed through the window system while a macro's statement waits on
// a server that has stopped answering (the database opened, then the server frozen, then the
// statement started), ends the wait at once, although the server never hears of it (the cancel
// goes through a connection of its own, which waits for the server too): the box says once that
// the server has not confirmed the cancel and may still complete the statement, the macro's later lines do not run, and the
// program goes on and ends normally, the driver's call still waiting (the server is resumed only
// after the program has ended).
TEST_F(ServerThatStopsAnswering, TheStatusWindowsCancelEndsAStatementsWaitOnAServerThatStoppedAnswering) {
  XServer display;
  if (!display.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ProgramRun run(Q("frozenstatement"));
  display.Use(run.env);
  ASSERT_TRUE(display.StartWindowManager(run.work)) << "openbox is needed (scripts/install-deps.sh installs it)";
  ASSERT_EQ(display.Xdo({Q("version")}), 0) << "xdotool is needed (scripts/install-deps.sh installs it)";
  const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the database is open\""), Q("tlm.ExecSQL \"DO SLEEP(1)\""),
                                                              Q("MsgBox \"the macro ran on\"")});
  run.Start({connStr, macro});
  const qint64 pid = run.program.processId();
  // The database is open: the server stops answering before the person lets the macro go on.
  QString box;
  ASSERT_TRUE(run.WaitFor([&] { return !(box = display.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$"))).isEmpty(); }, 120000))
      << display.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
  ASSERT_EQ(run.TraceLines(Q("Msgbox: the database is open")), 1);
  server->Freeze();
  ASSERT_TRUE(display.PressOn(box, Q("Return")));
  // The statement waits on the server long enough for the status window to come with its Cancel.
  QString status;
  ASSERT_TRUE(run.WaitFor([&] { return run.TraceLines(Q("DO SLEEP(1)")) > 0 && !(status = display.VisibleWindow(pid, Q("^Processing"))).isEmpty(); },
                          120000))
      << display.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
  ASSERT_TRUE(display.PressOn(status, Q("Escape"))) << display.Windows(pid).join(Q(" | ")).toStdString();
  ProgramClock clock(pid);
  clock.start();
  QString told;
  ASSERT_TRUE(run.WaitFor([&] { return !(told = display.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$"))).isEmpty() && told != box; }, 60000))
      << display.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
  clock.Sample();
  // A second for the server to answer the cancel, the rest for the window system and the
  // program's way to its box, on a machine that runs other tests beside.
  EXPECT_LT(clock.elapsed(), 5000) << run.TraceLog().right(3000).toStdString();
  EXPECT_EQ(run.TraceLines(Q("Msgbox: The server at %1 has not confirmed the cancel: the statement may still complete on the server.")
                               .arg(Address())),
            1)
      << run.TraceLog().right(3000).toStdString();
  ASSERT_TRUE(display.PressOn(told, Q("Return")));
  ASSERT_TRUE(run.WaitFor([&] { return display.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$")).isEmpty(); }, 60000));
  EXPECT_EQ(run.TraceLines(Q("the macro ran on")), 0);
  EXPECT_EQ(run.program.state(), QProcess::Running);
  ProgramClock closing(pid);
  ASSERT_TRUE(PressTheMainWindowsCloseBox(display, run, closing)) << display.WindowIds(pid).join(Q(" | ")).toStdString();
  EXPECT_EQ(run.Finish(60000, &closing), 1) << run.TraceLog().right(4000).toStdString();
  // The driver's call comes back only when the server is resumed, after the program's end: a
  // program that waited for it would not end (Finish's bound) or be ended by the stop's watchdog
  // (its line, below). The room up to 30 s is for the end's own work on a loaded machine (files
  // synced, the web engine's processes ended), which the clock does not leave out.
  EXPECT_LT(closing.elapsed(), 30000) << "the program waited for the driver's call at its end";
  EXPECT_FALSE(run.output.contains(Q("ends as a kill would"))) << run.output.toStdString();
  EXPECT_EQ(run.TraceLines(Q("Msgbox: ")), 2) << run.TraceLog().right(4000).toStdString();
}

// The status window's Cancel, pressed through the window system while a command waits on a server
// that has stopped answering in the middle of it, ends the wait within about a second whatever the
// command waits for: the rows of a monetary-unit sample and of a record sample being read (a table
// of a million rows), the table list being read (a macro that refreshes it again and again), a
// statement being executed. The server stops answering once the command's statement shows in its
// process list. While it does not answer the program keeps its windows drawn: another window put
// over the status window and taken away leaves the status window's own pixels, not the other
// window's (the control: a program that is itself stopped leaves them). The Cancel pressed then is
// not lost: the status window goes within two seconds, the macro's later lines do not run, and once
// the server answers again and the program has ended no result table was made and no workbook
// written.
TEST_F(ServerThatStopsAnswering, TheStatusWindowsCancelEndsEveryWaitOnAServerThatStoppedAnswering) {
  XServer display;
  if (!display.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ASSERT_TRUE(server->Root(Q("USE tallomir_test; CREATE TABLE IF NOT EXISTS big AS SELECT seq AS id, seq * 1.25 AS amount FROM seq_1_to_1000000")));
  struct Case {
    const char* label;
    const char* line;
    const char* statement;  // the statement the server stops answering in: its text, or how it starts
    bool whole;             // the statement is the text whole
  };
  const Case cases[] = {
      {"a monetary-unit sample's rows being read", "ok = tlm.MUSample(\"big\", \"amount\", 5000, 42)", "Select * From `big`", true},
      {"a record sample's rows being read", "ok = tlm.Sample(\"big\", 1000, \"\", 42)", "Select * From `big`", true},
      {"the table list being read", "For i = 1 To 100000: tlm.RefreshTableList: Next",
       "SELECT TABLE_SCHEMA AS TABLE_CAT, NULL AS TABLE_SCHEM, TABLE_NAME, if(TABLE_TYPE", false},
      {"a statement being executed", "tlm.ExecSQL \"DO SLEEP(600)\"", "DO SLEEP(600)", true},
  };
  const QString tablesMade = Q("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'tallomir_test' AND TABLE_NAME LIKE '%Sample%'");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(server->Answer(tablesMade), Q("0"));
    ProgramRun run(Q("frozenread"));
    display.Use(run.env);
    // One window manager on the display for every case.
    if (&c == cases) ASSERT_TRUE(display.StartWindowManager(run.work)) << "openbox is needed (scripts/install-deps.sh installs it)";
    const QString macro =
        WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the database is open\""), QString::fromUtf8(c.line), Q("MsgBox \"the macro ran on\"")});
    run.Start({connStr, macro});
    const qint64 pid = run.program.processId();
    QString box;
    ASSERT_TRUE(run.WaitFor([&] { return !(box = display.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$"))).isEmpty(); }, 120000))
        << display.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
    ASSERT_TRUE(display.PressOn(box, Q("Return")));
    // The server stops answering while the command's statement is on it.
    ASSERT_TRUE(server->WaitForStatement(Q(c.statement), 120000, c.whole)) << run.TraceLog().right(3000).toStdString();
    server->Freeze();
    QString status;
    ASSERT_TRUE(run.WaitFor([&] { return !(status = display.VisibleWindow(pid, Q("^Processing"))).isEmpty(); }, 120000))
        << display.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
    QString said;
    if (&c == cases) {
      // The control: the window of a program that is stopped itself keeps the other window's pixels.
      ::kill(static_cast<pid_t>(pid), SIGSTOP);
      const bool redrawn = display.CoverAndWatch(status, 1500, &said);
      ::kill(static_cast<pid_t>(pid), SIGCONT);
      ASSERT_FALSE(redrawn) << said.toStdString();
    }
    EXPECT_TRUE(display.CoverAndWatch(status, 20000, &said)) << said.toStdString();
    std::cerr << c.label << ": " << said.toStdString() << "\n";
    ASSERT_TRUE(display.PressOn(status, Q("Escape"))) << display.Windows(pid).join(Q(" | ")).toStdString();
    ProgramClock clock(pid);
    clock.start();
    // The wait has ended when the command tells its end in a box of its own (the status window of
    // a command whose rows were being read stays under it until the box is answered).
    QString told;
    ASSERT_TRUE(run.WaitFor([&] { return !(told = display.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$"))).isEmpty() && told != box; }, 60000))
        << display.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
    clock.Sample();
    // A second for the cancel's bound, the rest for the window system and the program's way to
    // its box, on a machine that runs other tests beside.
    EXPECT_LT(clock.elapsed(), 2500) << run.TraceLog().right(3000).toStdString();
    EXPECT_EQ(run.TraceLines(Q("the macro ran on")), 0);
    // The server answers again; what the command had asked of it comes back to a command that
    // has ended.
    server->Resume();
    ASSERT_TRUE(display.PressOn(told, Q("Return")));
    ASSERT_TRUE(run.WaitFor(
        [&] {
          return display.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$")).isEmpty() && display.VisibleWindow(pid, Q("^Processing")).isEmpty();
        },
        60000))
        << display.Windows(pid).join(Q(" | ")).toStdString();
    ProgramClock closing(pid);
    ASSERT_TRUE(PressTheMainWindowsCloseBox(display, run, closing)) << display.WindowIds(pid).join(Q(" | ")).toStdString();
    EXPECT_NE(run.Finish(120000, &closing), -1) << run.TraceLog().right(4000).toStdString();
    EXPECT_EQ(run.TraceLines(Q("the macro ran on")), 0);
    EXPECT_EQ(server->Answer(tablesMade), Q("0")) << "a table was made after the cancel";
    EXPECT_EQ(run.TraceLines(Q("Workbook written")), 0);
    QDirIterator books(run.work, {Q("*.xlsx")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(books.hasNext()) << "a workbook was written after the cancel: " << books.next().toStdString();
  }
}

// One SIGTERM ends a run whose command line names a dialog, also once a command of the dialog has
// run and the dialog waits again, whatever the dialog: each route's command is started through
// the window system and stopped by the person, the dialog going out of sight for it and shown
// again by its command. The import of delimited text: its Preview, whose window is closed. The
// export of tables: its Export into a folder that holds the table's file already, the new name
// asked for refused with Escape (the export skips the table) and its closing box answered. Then
// one SIGTERM: the program ends by itself, not by its watchdog (shared/StopWatchdog.h), with the
// signal's status.
TEST(ProgramSignals, OneSigtermEndsADialogNamedOnTheCommandLineAfterItsCommandRan) {
  // What a route's steps work with: the display, the run, and the id of the process's mapped
  // window whose title holds a text (xdotool's name search also finds windows of the program
  // that show nothing), "" when none.
  struct Display {
    XServer& server;
    ProgramRun& run;
    std::function<QString(const QString&)> windowId;
    QString Windows() const { return server.Windows(run.program.processId()).join(Q(" | ")); }
  };
  struct Route {
    const char* label;
    const char* dialogTitle;
    // Prepares the sandbox (the settings file, files the dialog finds); the command line.
    std::function<QStringList(ProgramRun& run, const QString& dbArg)> prepare;
    // Runs the dialog's command and stops it; the dialog waits again when it returns.
    std::function<void(const Display& d, const QString& dialog)> runAndStop;
  };
  const QByteArray settingsHead = "[settings]\nfirstrun=0\nlogging=1\n";
  const std::vector<Route> routes = {
      {"import", "Import Comma/Tab Delimited Data",
       [&](ProgramRun& run, const QString& dbArg) {
         const QString csv = tltest::WriteFile(run.work + Q("/regions.csv"), "Region,Amount\r\nNorth,5\r\n");
         // The dialog offers the file last imported.
         tltest::WriteFile(run.work + Q("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"),
                           settingsHead + "lastcsvimportpath=\"" + csv.toUtf8() + "\"\n");
         return QStringList{dbArg, Q("frmImportCSV")};
       },
       [](const Display& d, const QString& dialog) {
         ASSERT_TRUE(d.server.PressOn(dialog, Q("alt+p")));
         ASSERT_TRUE(d.run.WaitFor([&] { return !d.windowId(Q("Previewing")).isEmpty(); }, 60000)) << d.Windows().toStdString();
         ASSERT_TRUE(d.server.Close(d.run.program.processId(), Q("Previewing")));
         ASSERT_TRUE(d.run.WaitFor([&] { return d.windowId(Q("Previewing")).isEmpty(); }, 60000)) << d.Windows().toStdString();
       }},
      {"export", "Export Tables",
       [&](ProgramRun& run, const QString& dbArg) {
         // The folder chooser opens in the folder used last, which holds the table's file.
         QDir().mkpath(run.work + Q("/out"));
         tltest::WriteFile(run.work + Q("/out/Sales.csv"), "Region,Amount\r\n");
         tltest::WriteFile(run.work + Q("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"),
                           settingsHead + "lastexportfolder=\"" + run.work.toUtf8() + "/out/\"\n");
         return QStringList{dbArg + Q(":Sales"), Q("frmExportTables")};
       },
       [](const Display& d, const QString& dialog) {
         // Every table checked, the first destination (text files, a file per table), Export.
         ASSERT_TRUE(d.server.PressOn(dialog, Q("alt+a")));
         ASSERT_TRUE(d.server.PressOn(dialog, Q("alt+e")));
         QString folder;
         ASSERT_TRUE(d.run.WaitFor([&] { return !(folder = d.windowId(Q("Select the folder"))).isEmpty(); }, 60000))
             << d.Windows().toStdString();
         ASSERT_TRUE(d.server.PressOn(folder, Q("Return")));
         // The new name for the file there is asked for under the dialog's title, the dialog out
         // of sight; Escape skips the table.
         QString asked;
         ASSERT_TRUE(d.run.WaitFor([&] { return !(asked = d.windowId(Q("Export Tables"))).isEmpty() && asked != dialog; }, 60000))
             << d.Windows().toStdString();
         ASSERT_TRUE(d.server.PressOn(asked, Q("Escape")));
         // The export's closing box ("0 tables exported"), answered.
         const QString box = Q("\nTallomir For Ruvari/SQL Edition\n");
         QString told;
         ASSERT_TRUE(d.run.WaitFor([&] { return !(told = d.windowId(box)).isEmpty(); }, 60000)) << d.Windows().toStdString();
         ASSERT_TRUE(d.server.PressOn(told, Q("Return")));
         ASSERT_TRUE(d.run.WaitFor([&] { return d.windowId(box).isEmpty(); }, 60000)) << d.Windows().toStdString();
         EXPECT_EQ(tltest::ReadFile(d.run.work + Q("/out/Sales.csv")), QByteArray("Region,Amount\r\n"));
       }},
  };
  for (const Route& route : routes) {
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
    ProgramRun run(Q("sigtermdialog"));
    ASSERT_TRUE(server.StartWindowManager(run.work)) << "openbox is needed (scripts/install-deps.sh installs it)";
    ASSERT_EQ(server.Xdo({Q("version")}), 0) << "xdotool is needed (scripts/install-deps.sh installs it)";
    QString dbArg = run.MakeDatabase();
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    server.Use(run.env);
    run.Start(route.prepare(run, dbArg));
    const qint64 pid = run.program.processId();
    // Each mapped window as "\n<title>\n" with its id before it, so that a text may ask for a
    // whole title ("\n" + title + "\n") or a part of one.
    const Display d{server, run, [&](const QString& text) {
                      for (const QString& w : server.WindowIds(pid)) {
                        const QString title = Q("\n") + w.section(QLatin1Char(' '), 1) + Q("\n");
                        if (title.contains(text)) return w.section(QLatin1Char(' '), 0, 0);
                      }
                      return QString();
                    }};
    QString dialog;
    ASSERT_TRUE(run.WaitFor([&] { return !(dialog = d.windowId(Q(route.dialogTitle))).isEmpty(); }, 120000))
        << route.label << "\n" << d.Windows().toStdString() << "\n" << run.output.toStdString();
    route.runAndStop(d, dialog);
    if (HasFatalFailure()) return;
    // The dialog waits again, shown by its command.
    ASSERT_TRUE(run.WaitFor([&] { return !d.windowId(Q(route.dialogTitle)).isEmpty(); }, 60000))
        << route.label << "\n" << d.Windows().toStdString();
    ASSERT_EQ(run.program.state(), QProcess::Running) << route.label << "\n" << run.output.toStdString();
    ProgramClock clock(pid);
    clock.start();
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_EQ(run.Finish(30000, &clock), 128 + SIGTERM) << route.label << "\n" << run.output.toStdString();
    // The dialog closes as its Cancel, then the windows, the database and the web engine's help page.
    EXPECT_LT(clock.elapsed(), 10000) << route.label << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(Q("as a kill would end it"))) << route.label << "\n" << run.output.toStdString();
    EXPECT_TRUE(run.TraceLog().contains(Q("Program Exit"))) << route.label << "\n" << run.TraceLog().right(3000).toStdString();
    EXPECT_EQ(ValueOf(run.work + Q("/Audit Data.db"), "PRAGMA integrity_check"), Q("ok")) << route.label;
  }
}

// ---- Every failure of a scheduled run ends non-zero and says which ----

// How an unattended run ended: its status and its error stream.
struct UnattendedEnd {
  int status = -1;
  QString errors;
};

// Runs the program unattended, under CI=true or with --quit-after-start, to its end.
UnattendedEnd RunUnattended(ProgramRun& run, QStringList arguments, bool underCi) {
  if (underCi) run.env.insert(Q("CI"), Q("true"));
  else arguments.prepend(Q("--quit-after-start"));
  StartWithErrorStream(run, arguments);
  UnattendedEnd end;
  end.status = run.Finish(150000);
  end.errors = QString::fromLocal8Bit(run.program.readAllStandardError());
  return end;
}

// The database MakeDatabase made as the command line names it ("%20" for its blank).
QString DatabaseArgument(const QString& db) { return QString(db).replace(QLatin1Char(' '), Q("%20")); }

// What the command line names and cannot be done ends the run with its status and its reason on
// the error stream, the same under CI=true and with --quit-after-start: a dialog no dialog has
// (2), a dialog that cannot start (1), test sets with none to run (1), a table the database does
// not have (2). A macro named beside such a fault of the command line does not run.
TEST(UnattendedRuns, EveryFailureOfTheCommandLineEndsNonZeroWithItsReason) {
  struct Case {
    const char* label;
    std::function<QStringList(ProgramRun& run, const QString& db, const QString& macro)> arguments;
    int status;
    QStringList said;  // lines of the error stream hold each
  };
  const std::vector<Case> cases = {
      {"a dialog no dialog has", [](ProgramRun&, const QString& db, const QString&) { return QStringList{db, Q("frmNoSuch")}; }, 2,
       {Q("Unable to load form: frmNoSuch"), Q("Nothing named on the command line was run.")}},
      {"a dialog no dialog has, with a macro",
       [](ProgramRun&, const QString& db, const QString& macro) { return QStringList{db, Q("frmNoSuch"), macro}; }, 2,
       {Q("Unable to load form: frmNoSuch"), Q("Nothing named on the command line was run.")}},
      {"an aging analysis of a table without dates",
       [](ProgramRun&, const QString& db, const QString&) { return QStringList{db + Q(":Sales"), Q("frmAging")}; }, 1,
       {Q("Sales does not contain any date fields"), Q("frmAging named on the command line could not start")}},
      {"a sort without a table", [](ProgramRun&, const QString& db, const QString&) { return QStringList{db, Q("frmSort")}; }, 1,
       {Q("frmSort named on the command line could not start: no table was named for it")}},
      {"the test-set manager without a test-set database",
       [](ProgramRun& run, const QString& db, const QString&) {
         tltest::WriteFile(run.work + Q("/home/Documents/Tallomir For Ruvari/TestSets/Broken TestSets.db"), "no database");
         tltest::WriteFile(run.work + Q("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"),
                           "[settings]\nfirstrun=0\nlogging=1\nlasttestsetdb=Broken TestSets.db\n");
         return QStringList{db, Q("frmTestSets")};
       },
       1, {Q("Unable to open the test set database"), Q("frmTestSets named on the command line could not start")}},
      {"test sets named without the tag that runs them",
       [](ProgramRun&, const QString& db, const QString&) { return QStringList{db, Q("frmTestSets=stock")}; }, 1,
       {Q("No test set was run"), Q("frmTestSets=stock!")}},
      {"the tag that runs test sets, with none ready",
       [](ProgramRun&, const QString& db, const QString&) { return QStringList{db, Q("frmTestSets=stock!")}; }, 1,
       {Q("There are no test sets ready to run")}},
      {"a table the database does not have",
       [](ProgramRun&, const QString& db, const QString& macro) { return QStringList{db + Q(":NoSuchTable"), macro}; }, 2,
       {Q("Table not found: NoSuchTable"), Q("Nothing named on the command line was run.")}},
  };
  for (const Case& c : cases) {
    for (const bool underCi : {false, true}) {
      const std::string label = std::string(c.label) + (underCi ? " (CI=true)" : " (--quit-after-start)");
      ProgramRun run(Q("failures"));
      const QString db = run.MakeDatabase();
      const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("tlm.ExecSQL \"CREATE TABLE [Made] ([N] LONG)\"")});
      const UnattendedEnd end = RunUnattended(run, c.arguments(run, DatabaseArgument(db), macro), underCi);
      EXPECT_EQ(end.status, c.status) << label << "\n" << end.errors.toStdString() << run.output.toStdString();
      for (const QString& said : c.said) EXPECT_TRUE(end.errors.contains(said)) << label << ": " << said.toStdString() << "\n" << end.errors.toStdString();
      EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Made'"), Q("0")) << label;
    }
  }
}

// A member that reports an error, whichever it is, leaves it in tlm.LastError and
// tlm.LastErrorMessage, also one that only said it in a message (the monetary-unit sample of a
// column the table does not have); the unattended run writes each failure once, on a line that
// names the macro's line and the member with its table and column, and ends with 1.
TEST(UnattendedRuns, AMemberThatReportsAnErrorIsNamedWithItsLineAndFailsTheRun) {
  for (const bool underCi : {false, true}) {
    const std::string label = underCi ? "CI=true" : "--quit-after-start";
    ProgramRun run(Q("member"));
    const QString db = run.MakeDatabase(5);
    const QString macro = WriteMacro(
        run.work + Q("/run.tl"),
        {Q("ok = tlm.MUSample(\"Sales\", \"NoSuchColumn\", 100, 1)"),
         Q("If Not ok And tlm.LastError <> 0 And InStr(tlm.LastErrorMessage, \"NoSuchColumn\") > 0 Then tlm.ExecSQL \"CREATE TABLE [Told] ([N] LONG)\""),
         Q("tlm.Gaps \"pagos_inexistentes\", \"Number\""),
         Q("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")});
    const UnattendedEnd end = RunUnattended(run, {DatabaseArgument(db), macro}, underCi);
    EXPECT_EQ(end.status, 1) << label << "\n" << end.errors.toStdString();
    const QString sample = Q("run.tl line 2: tlm.MUSample(\"Sales\", \"NoSuchColumn\", 100, 1): Unable to locate the field called NoSuchColumn");
    EXPECT_EQ(end.errors.count(sample), 1) << label << "\n" << end.errors.toStdString();
    EXPECT_EQ(end.errors.count(Q("Unable to locate the field called NoSuchColumn")), 1) << label << "\n" << end.errors.toStdString();
    EXPECT_EQ(end.errors.count(Q("run.tl line 4: tlm.Gaps(\"pagos_inexistentes\", \"Number\"): The table \"pagos_inexistentes\" does "
                                 "not exist in Audit Data.db. (3265)")),
              1)
        << label << "\n" << end.errors.toStdString();
    // The macro read the sample's failure from tlm.LastError, and went on.
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('Told', 'After')"), Q("2")) << label << "\n"
                                                                                                     << end.errors.toStdString();
  }
}

// A test set that fails ends the run that named it with 1, and the error stream says which set
// did not complete: a scheduler that runs "frmTestSets=stock!" learns of it.
TEST(ProgramTestSets, ATestSetThatFailsEndsTheRunWithOne) {
  for (const bool underCi : {false, true}) {
    const std::string label = underCi ? "CI=true" : "--quit-after-start";
    ProgramRun run(Q("testsetfails"));
    const QString db = run.work + Q("/Invoices.db");
    ExecOn(db,
           "CREATE TABLE Invoices (InvoiceNo INTEGER, CustomerID INTEGER, \"Invoice Date\" DATETIME, Amount CURRENCY, "
           "Description VARCHAR(100), Paid BIT); INSERT INTO Invoices VALUES (100, 1, '2024-01-02', 10.5, 'a', 0);");
    // The stock sets, with the set every batch runs first broken.
    const QString folder = run.work + Q("/home/Documents/Tallomir For Ruvari/TestSets");
    const QString sets = folder + Q("/Tallomir Stock TestSets.db");
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(tltest::BuildPath(Q("programdata/TestSets/Tallomir Stock TestSets.db")), sets));
    QFile::setPermissions(sets, QFile::ReadOwner | QFile::WriteOwner);
    ExecOn(sets, "UPDATE TestSets SET Code = replace(Code, 'sv.StatusUpdate \"Test sets\", \"Starting\"', 'x = 1 / 0') "
                 "WHERE Category = 'Control' AND Name = 'Begin';");
    ASSERT_EQ(ValueOf(sets, "SELECT COUNT(*) FROM TestSets WHERE Code LIKE '%x = 1 / 0%'"), Q("1"));
    const UnattendedEnd end = RunUnattended(run, {db, Q("frmTestSets=stock!")}, underCi);
    EXPECT_EQ(end.status, 1) << label << "\n" << end.errors.toStdString();
    EXPECT_TRUE(end.errors.contains(Q("The test set Begin did not complete"))) << label << "\n" << end.errors.toStdString();
  }
}

// A Cancel is said once, in words: a statement of a macro stopped by a signal says "Operation
// Cancelled" and nothing else (no routine's name, no second time from the run it stopped).
TEST(UnattendedRuns, ACancelIsSaidOnceInWords) {
  for (const bool underCi : {false, true}) {
    const std::string label = underCi ? "CI=true" : "--quit-after-start";
    ProgramRun run(Q("cancelonce"));
    const QString db = run.MakeDatabase(10);
    // Rows without end: the statement that copies them runs on any machine until it is stopped.
    ExecOn(db, "CREATE VIEW Endless AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n AS X FROM r;");
    const QString macro = WriteMacro(run.work + Q("/long.tl"), {Q("tlm.ExecSQL \"SELECT X INTO [Big] FROM Endless\""),
                                                                 Q("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")});
    QStringList arguments{DatabaseArgument(db), macro};
    if (underCi) run.env.insert(Q("CI"), Q("true"));
    else arguments.prepend(Q("--quit-after-start"));
    StartWithErrorStream(run, arguments);
    ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("SELECT X INTO [Big] FROM Endless")) > 0; }, 120000)) << label;
    ASSERT_EQ(run.program.state(), QProcess::Running) << label;
    ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
    EXPECT_EQ(run.Finish(60000), 128 + SIGTERM) << label;
    const QString errors = QString::fromLocal8Bit(run.program.readAllStandardError());
    EXPECT_EQ(errors.count(Q("Operation Cancelled")), 1) << label << "\n" << errors.toStdString();
    EXPECT_FALSE(errors.contains(Q("svExec")) || errors.contains(Q("Cancelled."))) << label << "\n" << errors.toStdString();
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('Big', 'After')"), Q("0")) << label;
  }
}

// A Convert to Number of a macro stopped by a signal says its Cancel once, in its own words ("the
// column is as it was"), not once more as the run's "Operation Cancelled"; the column keeps its
// texts and the macro's later lines do not run.
TEST(UnattendedRuns, AConversionStoppedByASignalSaysItsCancelOnce) {
  ProgramRun run(Q("convertcancel"));
  const QString db = run.work + Q("/w.db");
  // Enough rows that the conversion runs for seconds on any machine.
  ExecOn(db, "CREATE TABLE W (id INTEGER, t VARCHAR(20));"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000000) INSERT INTO W SELECT i, i || '.5' FROM n;");
  const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("If Not tlm.AdjustColumn(\"W\", _"), Q("\t\"t\", _"), Q("\t12, _"),
                                                             Q("\t\"Number|12|2|Point\") Then"), Q("\tEndScript"), Q("End If"),
                                                             Q("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")});
  StartWithErrorStream(run, {Q("--quit-after-start"), db, macro});
  // The conversion has begun: it reads the table's last row address for its progress.
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Select Max([rowid]) From [W]")) > 0; }, 120000))
      << run.TraceLog().right(3000).toStdString();
  ASSERT_EQ(run.program.state(), QProcess::Running);
  ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
  EXPECT_EQ(run.Finish(60000), 128 + SIGTERM) << run.output.toStdString();
  const QString errors = QString::fromLocal8Bit(run.program.readAllStandardError());
  EXPECT_EQ(errors.count(Q("Cancelled; the column is as it was.")), 1) << errors.toStdString();
  EXPECT_FALSE(errors.contains(Q("Operation Cancelled"))) << errors.toStdString();
  EXPECT_EQ(ValueOf(db, "SELECT typeof(t) || ' ' || count(*) FROM W GROUP BY typeof(t)"), Q("text 3000000"));
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'After'"), Q("0"));
}

}  // namespace

// ---- A scheduled run needs nothing from its environment and asks nobody ----

namespace {

// The environment of a scheduler (cron): no display, no platform given.
void WithoutDisplay(ProgramRun& run) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) run.env.remove(Q(name));
}

// An unattended run by either route: CI=true, or --quit-after-start before the arguments.
QStringList Unattended(ProgramRun& run, bool underCi, QStringList arguments) {
  if (underCi) run.env.insert(Q("CI"), Q("true"));
  else arguments.prepend(Q("--quit-after-start"));
  return arguments;
}

const char* RouteName(bool underCi) { return underCi ? "CI=true" : "--quit-after-start"; }

// The run's error stream (after Finish), with its sandbox's folder written "<work>".
QString ErrorStream(ProgramRun& run) {
  return QString::fromLocal8Bit(run.program.readAllStandardError()).replace(run.work, Q("<work>"));
}

}  // namespace

// A run as a scheduler starts it, with no display and no platform given, takes none: a macro of
// six steps that show tables, sort and summarize into a workbook ends with 0, its error stream
// holding the run's own lines and none of the window system's. The workbook is named there and no
// desktop program opens it (an xdg-open that would leave its mark stands first on the PATH). A run
// with a window and no display, or one it cannot reach, says so and ends with 1 instead of the
// window system's abort.
TEST(UnattendedRuns, ARunWithoutADisplayNeedsNoneAndItsErrorStreamHoldsTheRunsOwnLines) {
  for (const bool underCi : {false, true}) {
    ProgramRun run(Q("nodisplay"));
    WithoutDisplay(run);
    run.env.remove(Q("TL_OPEN_WORKBOOKS"));
    const QString opened = run.work + Q("/opened");
    const QString opener = tltest::WriteFile(run.work + Q("/bin/xdg-open"), ("#!/bin/sh\necho \"$@\" >> '" + opened + "'\n").toUtf8());
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    run.env.insert(Q("PATH"), run.work + Q("/bin:") + run.env.value(Q("PATH")));
    QString dbArg = run.MakeDatabase(50);
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    const QString macro = WriteMacro(
        run.work + Q("/six.tl"),
        {Q("tlm.ShowTable \"Sales\""), Q("tlm.CopyTable \"Sales\", \"Copied\""), Q("tlm.ShowTable \"Copied\""),
         Q("tlm.Sort \"Copied\", Array(\"\", \"Amount\"), Array(\"\", \"Region\", \"Amount\")"),
         Q("tlm.Summarize \"Sales\", Array(\"\", \"Region\"), Array(\"\", \"Amount\"), True, True"),
         Q("MsgBox \"six steps done\"")});
    StartWithErrorStream(run, Unattended(run, underCi, {dbArg, macro}));
    const int status = run.Finish(150000);
    const QString errors = ErrorStream(run);
    EXPECT_EQ(status, 0) << RouteName(underCi) << "\n" << errors.toStdString();
    EXPECT_TRUE(errors.contains(Q("six steps done"))) << RouteName(underCi) << "\n" << errors.toStdString();
    for (const char* platform : {"This plugin does not support", "qt.qpa", "could not connect to display", "Fatal signal"})
      EXPECT_FALSE(errors.contains(Q(platform))) << RouteName(underCi) << ": " << platform << "\n" << errors.toStdString();
    EXPECT_EQ(errors.count(Q("Workbook written: <work>/")), 1) << RouteName(underCi) << "\n" << errors.toStdString();
    EXPECT_FALSE(QFile::exists(opened)) << RouteName(underCi) << ": " << tltest::ReadFile(opened).toStdString();
  }
  // A run with a window: no display at all, or one that cannot be reached (no server behind it).
  struct Case {
    const char* label;
    const char* display;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"no display", "", "There is no display to show the program's window on"},
      {"a display nobody serves", ":4093", "The program's window cannot be shown: the window system did not start."},
  };
  for (const Case& c : cases) {
    ProgramRun run(Q("nodisplaywindow"));
    WithoutDisplay(run);
    if (*c.display) run.env.insert(Q("DISPLAY"), Q(c.display));
    StartWithErrorStream(run, {run.MakeDatabase()});
    EXPECT_EQ(run.Finish(150000), 1) << c.label << "\n" << run.output.toStdString();
    const QString errors = ErrorStream(run);
    EXPECT_TRUE(errors.contains(Q(c.said))) << c.label << "\n" << errors.toStdString();
    EXPECT_FALSE(errors.contains(Q("Fatal signal"))) << c.label << "\n" << errors.toStdString();
  }
}

// A question in a macro of an unattended run is nobody's to answer: a MsgBox with more than its
// OK button, an InputBox and a dialog the macro opens write their text on the error stream once,
// with the line, stop the macro at that line (On Error Resume Next does not go past them) and end
// the run with 1, by either route.
TEST(UnattendedRuns, AQuestionNobodyAnswersStopsTheMacroAndEndsTheRunWithOne) {
  struct Case {
    const char* label;
    const char* question;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"MsgBox vbYesNo", "r = MsgBox(\"Delete everything?\", vbYesNo)", "MsgBox asks \"Delete everything?\""},
      {"InputBox", "x = InputBox(\"Which region?\", \"Regions\", \"North\")", "InputBox asks \"Which region?\""},
      {"a dialog", "t = tlm.ChooseTable(\"Pick the sales table\")",
       "\"Pick the sales table\" waits for an answer, and nobody answers in an unattended run: the macro stops"},
  };
  for (const Case& c : cases) {
    for (const bool underCi : {false, true}) {
      const std::string label = std::string(c.label) + " (" + RouteName(underCi) + ")";
      ProgramRun run(Q("question"));
      const QString db = run.MakeDatabase();
      QString dbArg = db;
      dbArg.replace(QLatin1Char(' '), Q("%20"));
      const QString macro = WriteMacro(run.work + Q("/ask.tl"), {Q("On Error Resume Next"), Q("tlm.ExecSQL \"CREATE TABLE [Before] ([N] LONG)\""),
                                                                  Q(c.question), Q("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")});
      StartWithErrorStream(run, Unattended(run, underCi, {dbArg, macro}));
      EXPECT_EQ(run.Finish(150000), 1) << label << "\n" << run.output.toStdString();
      const QString errors = ErrorStream(run);
      EXPECT_EQ(errors.count(Q(c.said)), 1) << label << "\n" << errors.toStdString();
      EXPECT_EQ(errors.count(Q("nobody answers")), 1) << label << "\n" << errors.toStdString();
      EXPECT_TRUE(errors.contains(Q("Line Number: 4"))) << label << "\n" << errors.toStdString();
      EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Before'"), Q("1")) << label;
      EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'After'"), Q("0")) << label;
    }
  }
}

// CI=true and --quit-after-start write the same lines: the reason of a failure in words (a macro
// that cannot be read, a server's refusal of a password), and in SQL debug mode a script error's
// text, which opens no debugger for nobody.
TEST(UnattendedRuns, BothRoutesWriteTheSameLines) {
  const QString server = TestServerConnection();
  struct Case {
    const char* label;
    bool needsServer;
    std::function<QStringList(ProgramRun& run)> arguments;
    int status;
    const char* said;
  };
  const QString wrongPassword = QStringLiteral("wrong-%1").arg(QCoreApplication::applicationPid());
  auto database = [](ProgramRun& run) { return QString(run.MakeDatabase()).replace(QLatin1Char(' '), Q("%20")); };
  const std::vector<Case> cases = {
      {"a macro that cannot be read", false, [&](ProgramRun& run) { return QStringList{database(run), Q("mm.tl")}; }, 2,
       "The macro file cannot be read: mm.tl"},
      {"a wrong password", true,
       [&](ProgramRun& run) {
         return QStringList{WithField(server, Q("PWD"), wrongPassword), WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"ran\"")})};
       },
       2, "Access denied"},
      {"a script error in SQL debug mode", false,
       [&](ProgramRun& run) {
         return QStringList{database(run), WriteMacro(run.work + Q("/run.tl"), {Q("x = 1"), Q("y = x / 0")}), Q("/debug")};
       },
       1, "Division by zero"},
  };
  for (const Case& c : cases) {
    if (c.needsServer && server.isEmpty()) continue;
    QString said[2];
    for (const bool underCi : {false, true}) {
      const std::string label = std::string(c.label) + " (" + RouteName(underCi) + ")";
      ProgramRun run(Q("routes"));
      StartWithErrorStream(run, Unattended(run, underCi, c.arguments(run)));
      EXPECT_EQ(run.Finish(150000), c.status) << label << "\n" << run.output.toStdString();
      said[underCi] = ErrorStream(run);
      EXPECT_TRUE(said[underCi].contains(Q(c.said))) << label << "\n" << said[underCi].toStdString();
      EXPECT_FALSE(said[underCi].contains(Q("waits for an answer"))) << label << "\n" << said[underCi].toStdString();
    }
    EXPECT_EQ(said[1].toStdString(), said[0].toStdString()) << c.label;
  }
}

// Each failure of an unattended run says where and why in its own words, the same by either route:
// a member's failure names the macro's line and the call, whether the member said it in a message
// (in SQL debug mode too, where a run with a window shows messages in the debugger), left it in
// the last error (a table the database does not have, named with the database) or raised a script
// error, or a tlm.Macro naming a macro that cannot be found; a macro's plain message box is a
// message line, no failure; a question in a macro another macro ran names that macro's file and
// line; a grid cell a script sets on a table opened read-only (the default) says why; a database
// in write-ahead log mode in a folder that cannot be written says that of the folder.
TEST(UnattendedRuns, EachFailureSaysWhereAndWhyInItsOwnWords) {
  struct Case {
    const char* label;
    QStringList macro;  // run.tl ("<work>" for the sandbox's folder)
    QStringList inner;  // inner.tl beside it, when not empty
    QStringList extra;  // on the command line after the macro
    bool unwritableFolder;  // the database lies in a folder the program cannot write to
    int status;
    QStringList said;     // each stands on the error stream once
    QStringList notSaid;  // none of these does
  };
  const QString gapsLine = Q("run.tl line 2: tlm.Gaps(\"Sales\", \"NoSuchColumn\", True, True): NoSuchColumn is not a column of Sales\n");
  const std::vector<Case> cases = {
      {"a member's message", {Q("tlm.Gaps \"Sales\", \"NoSuchColumn\", True, True")}, {}, {}, false, 1, {gapsLine}, {}},
      {"a member's message in SQL debug mode", {Q("tlm.Gaps \"Sales\", \"NoSuchColumn\", True, True")}, {}, {Q("/debug")}, false, 1,
       {gapsLine}, {}},
      {"a table the database does not have",
       {Q("tlm.Gaps \"Saless\", \"Amount\", True, True")},
       {},
       {},
       false,
       1,
       {Q("run.tl line 2: tlm.Gaps(\"Saless\", \"Amount\", True, True): The table \"Saless\" does not exist in Audit Data.db. (3265)\n")},
       {Q("Item cannot be found")}},
      {"a member's script error",
       {Q("x = 1"), Q("tlm.Gaps \"Sales\"")},
       {},
       {},
       false,
       1,
       {Q("Description: run.tl line 3: tlm.Gaps(\"Sales\"): Wrong number of arguments or invalid property assignment")},
       {}},
      {"a macro that cannot be found",
       {Q("tlm.Macro \"Nowhere\"")},
       {},
       {},
       false,
       1,
       {Q("run.tl line 2: tlm.Macro(\"Nowhere\"): The macro cannot be found: Nowhere\n")},
       {}},
      {"a plain message box", {Q("tlm.svMsgBox \"hello\""), Q("MsgBox \"hi\"")}, {}, {}, false, 0, {Q(": hello\n"), Q(": hi\n")},
       {Q("svMsgBox"), Q("line")}},
      {"a question in a macro another macro ran",
       {Q("tlm.Macro \"<work>/inner.tl\""), Q("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")},
       {Q("x = 1"), Q("r = MsgBox(\"Go on?\", vbYesNo)")},
       {},
       false,
       1,
       {Q("inner.tl line 3: MsgBox asks \"Go on?\", and nobody answers in an unattended run: the macro stops")},
       {}},
      {"a grid cell of a table opened read-only",
       {Q("tlm.ShowTable \"Sales\""), Q("Set g = tlm.Grid"), Q("g.TextMatrix(1, 1) = \"7.25\"")},
       {},
       {},
       false,
       1,
       {Q("The cell TextMatrix(1, 1) cannot be set: Operation not allowed. Database is open in read-only mode.")},
       {Q("cannot be set to")}},
      {"a database in write-ahead log mode in a folder that cannot be written",
       {Q("tlm.ExecSQL \"CREATE TABLE [Made] ([N] LONG)\"")},
       {},
       {},
       true,
       2,
       {Q("/readonly cannot be written: the database '<work>/readonly/wal.db' keeps a write-ahead log")},
       {Q("Unrecognized database format")}},
  };
  const bool root = ::geteuid() == 0;
  const QString setpriv = QStandardPaths::findExecutable(Q("setpriv"));
  for (const Case& c : cases) {
    for (const bool underCi : {false, true}) {
      const std::string label = std::string(c.label) + " (" + RouteName(underCi) + ")";
      ProgramRun run(Q("ownwords"));
      QString db = DatabaseArgument(run.MakeDatabase(5));
      if (c.unwritableFolder) {
        // Root writes anywhere: the program runs without the capabilities that let it.
        if (root && setpriv.isEmpty()) {
          ADD_FAILURE() << label << ": setpriv (util-linux) is needed to run the program without root's rights";
          continue;
        }
        if (root) run.launcher = {setpriv, Q("--bounding-set=-dac_override,-dac_read_search,-fowner"), Q("--")};
        QDir().mkpath(run.work + Q("/readonly"));
        db = run.work + Q("/readonly/wal.db");
        ExecOn(db, "PRAGMA journal_mode=WAL; CREATE TABLE T (N INTEGER); INSERT INTO T VALUES (1);");
        ASSERT_FALSE(QFile::exists(db + Q("-wal"))) << label;
        QFile::setPermissions(run.work + Q("/readonly"), QFile::ReadOwner | QFile::ExeOwner);
      }
      auto lines = [&run](const QStringList& text) {
        QStringList out;
        for (const QString& line : text) out << QString(line).replace(Q("<work>"), run.work);
        return out;
      };
      const QString macro = WriteMacro(run.work + Q("/run.tl"), lines(c.macro));
      if (!c.inner.isEmpty()) WriteMacro(run.work + Q("/inner.tl"), lines(c.inner));
      const UnattendedEnd end = RunUnattended(run, QStringList{db, macro} + c.extra, underCi);
      QFile::setPermissions(run.work + Q("/readonly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      const QString errors = QString(end.errors).replace(run.work, Q("<work>"));
      EXPECT_EQ(end.status, c.status) << label << "\n" << errors.toStdString();
      for (const QString& said : c.said) EXPECT_EQ(errors.count(said), 1) << label << ": " << said.toStdString() << "\n" << errors.toStdString();
      for (const QString& notSaid : c.notSaid)
        EXPECT_FALSE(errors.contains(notSaid)) << label << ": " << notSaid.toStdString() << "\n" << errors.toStdString();
      EXPECT_EQ(ValueOf(run.work + Q("/Audit Data.db"), "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('After', 'Made')"), Q("0"))
          << label;
    }
  }
}

// In a run with a window a macro's InputBox shows its input box (its title, prompt and default
// text): what the person types there, and OK, is the macro's answer; Cancel answers "".
TEST(ProgramWindows, AMacrosInputBoxTakesWhatThePersonTypes) {
  struct Case {
    const char* label;
    QStringList keys;  // pressed in the input box after the text typed
    const char* table;  // the table the macro makes with the answer
  };
  const std::vector<Case> cases = {
      {"typed, then OK", {Q("Return")}, "AnswerTyped"},
      {"typed, then Cancel", {Q("Escape")}, "Answer"},
  };
  for (const Case& c : cases) {
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
    ProgramRun run(Q("inputbox"));
    ASSERT_TRUE(server.StartWindowManager(run.work)) << "openbox is needed (scripts/install-deps.sh installs it)";
    ASSERT_EQ(server.Xdo({Q("version")}), 0) << "xdotool is needed (scripts/install-deps.sh installs it)";
    const QString db = run.MakeDatabase();
    server.Use(run.env);
    const QString macro = WriteMacro(run.work + Q("/ask.tl"),
                                     {Q("x = InputBox(\"Name of the new table?\", \"New Table Asked\", \"Default\")"),
                                      Q("tlm.ExecSQL \"CREATE TABLE [Answer\" & x & \"] ([N] LONG)\""), Q("tlm.Quit")});
    QString dbArg = db;
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    run.Start({dbArg, macro});
    const qint64 pid = run.program.processId();
    QString box;
    ASSERT_TRUE(run.WaitFor([&] { return !(box = server.VisibleWindow(pid, Q("^New Table Asked$"))).isEmpty(); }, 120000))
        << c.label << "\n" << server.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.output.toStdString();
    // The keys go to the input box: it is the active window at the press (another window of the
    // program that came up meanwhile is left, and the box activated again).
    auto pressInBox = [&](const QStringList& keys) {
      for (int attempt = 0; attempt < 20; ++attempt) {
        QString active;
        if (server.Xdo({Q("windowactivate"), Q("--sync"), box}) == 0 && server.Xdo({Q("getactivewindow")}, &active) == 0 &&
            active == box)
          return server.Xdo(QStringList{Q("key"), Q("--delay"), Q("50")} + keys) == 0;
        QThread::msleep(250);
      }
      return false;
    };
    // The default text is selected: what is typed replaces it.
    ASSERT_TRUE(pressInBox({Q("T"), Q("y"), Q("p"), Q("e"), Q("d")})) << c.label;
    ASSERT_TRUE(pressInBox(c.keys)) << c.label;
    EXPECT_EQ(run.Finish(120000), 0) << c.label << "\n" << run.output.toStdString();
    EXPECT_EQ(ValueOf(db, "SELECT group_concat(name) FROM sqlite_master WHERE name LIKE 'Answer%'"), Q(c.table))
        << c.label << "\n" << run.output.toStdString();
  }
}

// Convert to Number in an unattended German run: a column whose every number reads two ways
// ("1.250" is 1250 or 1.25) is not guessed at. The recorded line without a form word is refused
// with the texts named on the error stream, the column kept as it was and the status 1; the line
// that names the form converts the column so, in any session.
TEST(UnattendedRuns, ConvertToNumberOfAColumnThatReadsTwoWaysNeedsTheFormWord) {
  struct Case {
    const char* session;
    const char* parm;
    int status;
    const char* first;  // the first row's value afterwards
  } cases[] = {
      {"de_DE.UTF-8", "Number|12|3", 1, "1.250"},
      {"de_DE.UTF-8", "Number|12|3|Comma", 0, "1250"},
      {"de_DE.UTF-8", "Number|12|3|Point", 0, "1.25"},
      {"en_US.UTF-8", "Number|12|3|Comma", 0, "1250"},
  };
  for (const Case& c : cases) {
    ProgramRun run(Q("undecided"));
    run.env.insert(Q("LANG"), Q(c.session));
    run.env.insert(Q("LC_ALL"), Q(c.session));
    const QString db = run.work + Q("/w.db");
    ExecOn(db, "CREATE TABLE W (id INTEGER, t VARCHAR(20)); INSERT INTO W VALUES (1, '1.250'), (2, '2.500'), (3, '10.125');");
    const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("If Not tlm.AdjustColumn(\"W\", _"), Q("\t\"t\", _"), Q("\t12, _"),
                                                               QStringLiteral("\t\"%1\") Then").arg(Q(c.parm)), Q("\tEndScript"),
                                                               Q("End If")});
    StartWithErrorStream(run, {Q("--quit-after-start"), db, macro});
    const QString label = QStringLiteral("%1 %2").arg(Q(c.session), Q(c.parm));
    EXPECT_EQ(run.Finish(150000), c.status) << label.toStdString() << "\n" << run.output.toStdString();
    const QString errors = QString::fromLocal8Bit(run.program.readAllStandardError());
    EXPECT_EQ(ValueOf(db, "SELECT CAST(t AS TEXT) FROM W WHERE id = 1"), Q(c.first)) << label.toStdString();
    if (c.status == 1) {
      EXPECT_TRUE(errors.contains(Q("every number reads two ways (\"1.250\", \"2.500\", \"10.125\")"))) << errors.toStdString();
      EXPECT_TRUE(errors.contains(Q("\"Number|12|3|Comma\""))) << errors.toStdString();
      EXPECT_EQ(ValueOf(db, "SELECT typeof(t) || ' ' || t FROM W WHERE id = 3"), Q("text 10.125"));
    } else {
      EXPECT_EQ(ValueOf(db, "SELECT group_concat(t, ' ') FROM W"),
                Q(QByteArray(c.first) == "1250" ? "1250 2500 10125" : "1.25 2.5 10.125"))
          << label.toStdString() << "\n" << errors.toStdString();
    }
  }
}

// ---- A scheduler's own test sets, and the display it leaves to a job ----

namespace {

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

}  // namespace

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
