// The main program started from its command line, as a scheduler or a person starts it: the exit
// status of each outcome, a macro, a database and their paths named on the command line, and
// SIGTERM to a run with a window.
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

}  // namespace
