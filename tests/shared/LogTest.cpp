/*
 * Writes to the trace log, the SQL log and the message sink, then reads back what reached the
 * files or the recorder. The fixture points the trace at a fresh file, sets the nesting level to 0
 * and puts a recording sink in place; the saved globals go back after the test. Most trace checks
 * run through TraceLines(), which takes the stamp off and leaves indent and text to compare. SQL
 * statements land in the trace log too, and in SQL.log only when debug mode is on. Stamp, masking
 * and sink are also tested without the fixture, since they need none of its files.
 */
#include "shared/Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "support/TestEnv.h"

namespace {

using tl::RecordingMessageSink;

// Keeps the log switches, paths and message sink of each test to itself.
class LogTest : public ::testing::Test {
 protected:
  // Switches, file name and sink are globals of the whole process, so their old values are taken
  // before any is changed. The trace file lies in a fresh folder, and debug mode starts off so
  // that a test has to ask for SQL.log.
  void SetUp() override {
    savedLogging_ = tl::bLogging;
    savedSqlDebug_ = tl::bSQLDebugMode;
    savedTraceFile_ = tl::TraceLogFile;
    savedSink_ = tl::SetMessageSink(&sink_);
    // The level outlives a test: one that ends after an open "Begin:", as the blank line test
    // does, would otherwise indent the first line of the next test by 2.
    ResetTraceLevel();
    dir_ = tltest::FreshDir(QStringLiteral("log"));
    tl::TraceLogFile = dir_ + QStringLiteral("/TallomirLog.txt");
    tl::bLogging = true;
    tl::bSQLDebugMode = false;
  }
  void TearDown() override {
    tl::bLogging = savedLogging_;
    tl::bSQLDebugMode = savedSqlDebug_;
    tl::TraceLogFile = savedTraceFile_;
    // The recorder is a member of the fixture, so it must be out of use before the fixture is
    // destroyed.
    tl::SetMessageSink(savedSink_);
  }

  // The nesting level is private to the writer; "End:" lines into no file bring it back to 0.
  static void ResetTraceLevel() {
    // Logging must be on, because with logging off the level does not move. The file name must be
    // empty, because then the level moves but nothing is written. Both settings are put back
    // afterwards.
    const bool logging = tl::bLogging;
    const QString file = tl::TraceLogFile;
    tl::bLogging = true;
    tl::TraceLogFile.clear();
    // One "End:" takes off one level and stops at 0, so 200 of them clear a nesting of up to 200
    // and do no harm when it is less.
    for (int i = 0; i < 200; ++i) tl::WriteTraceLog(QStringLiteral("End:"));
    tl::bLogging = logging;
    tl::TraceLogFile = file;
  }

  // A line of the trace file taken apart. A blank line has no stamp, so it is marked empty and its
  // indent and text mean nothing.
  struct TraceLine {
    bool empty = false;
    int indent = 0;
    QString text;
  };

  // Splits the trace file into lines (each must end in CR LF) and reads the stamp off each.
  std::vector<TraceLine> TraceLines() const {
    const QByteArray bytes = tltest::ReadFile(tl::TraceLogFile);
    EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n"));
    const QString text = QString::fromUtf8(bytes);
    // Text that ends in CR LF splits into one empty piece too many, which is dropped: "a\r\nb\r\n"
    // gives "a", "b" and "". An empty file gives a single empty piece and so ends as no lines.
    QStringList raw = text.split(QStringLiteral("\r\n"));
    raw.removeLast();
    // The whole seconds are optional because the stamp leaves them out in the first second of the
    // day. One blank ends the stamp; the blanks after it are the indent, so a text with leading
    // blanks of its own would read as deeper.
    static const QRegularExpression re(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (\\d{1,5})?\\.\\d{4} ( *)(.*)$"));
    std::vector<TraceLine> lines;
    for (const QString& l : raw) {
      EXPECT_FALSE(l.contains(QLatin1Char('\n'))) << l.toStdString();
      if (l.isEmpty()) {
        lines.push_back({true, 0, QString()});
        continue;
      }
      // A line without a proper stamp fails the test but does not stop it; its captures are empty,
      // so it comes back with indent 0 and no text.
      const auto m = re.match(l);
      EXPECT_TRUE(m.hasMatch()) << l.toStdString();
      lines.push_back({false, static_cast<int>(m.captured(2).size()), m.captured(3)});
    }
    return lines;
  }

  // Unlike the trace file, SQL.log is not moved to a fresh folder by the fixture. Tests that read
  // it or check that it is missing therefore remove or move away an old one first.
  QString SqlLogPath() const { return tl::JoinPath(tl::UserDataFolder(), QStringLiteral("SQL.log")); }

  RecordingMessageSink sink_;
  QString dir_;

 private:
  bool savedLogging_ = false;
  bool savedSqlDebug_ = false;
  QString savedTraceFile_;
  tl::MessageSink* savedSink_ = nullptr;
};

// "Begin:" is written before the level goes up and "end:" after it has come down, so both stand at
// 0 and only "opening" is at 2. The words count in the middle of a line and in either case.
TEST_F(LogTest, BeginAndEndIndentOnlyTheLinesBetween) {
  tl::WriteTraceLog(QStringLiteral("svOpenDB Begin: sales"));
  tl::WriteTraceLog(QStringLiteral("opening"));
  tl::WriteTraceLog(QStringLiteral("svOpenDB end: sales"));
  tl::WriteTraceLog(QStringLiteral("after"));

  const auto lines = TraceLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].indent, 0);
  EXPECT_EQ(lines[0].text, QStringLiteral("svOpenDB Begin: sales"));
  EXPECT_EQ(lines[1].indent, 2);
  EXPECT_EQ(lines[1].text, QStringLiteral("opening"));
  EXPECT_EQ(lines[2].indent, 0);
  EXPECT_EQ(lines[3].indent, 0);
}

TEST_F(LogTest, NestedBlocksIndentTwoBlanksPerLevelAndEndNeverGoesBelowZero) {
  tl::WriteTraceLog(QStringLiteral("End: stray"));
  tl::WriteTraceLog(QStringLiteral("BEGIN: outer"));
  tl::WriteTraceLog(QStringLiteral("begin: inner"));
  tl::WriteTraceLog(QStringLiteral("deep"));
  // Both words: written one level out, level unchanged afterwards.
  tl::WriteTraceLog(QStringLiteral("End: a Begin: b"));
  tl::WriteTraceLog(QStringLiteral("still deep"));

  const auto lines = TraceLines();
  ASSERT_EQ(lines.size(), 6u);
  // The stray "End:" stays at level 0. The two begins are written at levels 0 and 1, and "deep" at
  // 2, which is 4 blanks. The line with both words drops to level 1 for itself, 2 blanks, and the
  // next one is back at 4.
  const int expected[] = {0, 0, 2, 4, 2, 4};
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].indent, expected[i]) << i;
}

// The marker must be the whole text, in any case. Its line has neither stamp nor indent, even
// inside an open block.
TEST_F(LogTest, BlankLineMarkerWritesAnEmptyLine) {
  tl::WriteTraceLog(QStringLiteral("Begin: x"));
  tl::WriteTraceLog(QStringLiteral("vbCrLf"));
  tl::WriteTraceLog(QStringLiteral("VBCRLF"));
  tl::WriteTraceLog(QStringLiteral("vbCrLf "));  // not the marker: an ordinary text

  const auto lines = TraceLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[1].empty);
  EXPECT_TRUE(lines[2].empty);
  EXPECT_FALSE(lines[3].empty);
  EXPECT_EQ(lines[3].indent, 2);
}

// An empty file name means nothing is written, yet "Begin:" still counts, so the first line that
// has a file is already at 2. ResetTraceLevel() relies on this.
TEST_F(LogTest, WithoutAFileTheLevelStillMoves) {
  const QString file = tl::TraceLogFile;
  tl::TraceLogFile.clear();
  tl::WriteTraceLog(QStringLiteral("Begin: unseen"));
  tl::WriteTraceLog(QStringLiteral("unseen"));
  tl::TraceLogFile = file;
  tl::WriteTraceLog(QStringLiteral("seen"));

  const auto lines = TraceLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].indent, 2);
}

// A name that is set but cannot be opened differs from an empty one: the "Begin:" is lost together
// with its level, so the next line written stands at 0.
TEST_F(LogTest, AFailedOpenLosesTheLineAndLeavesTheLevel) {
  const QString good = tl::TraceLogFile;
  tl::TraceLogFile = dir_ + QStringLiteral("/missing/folder/log.txt");
  tl::WriteTraceLog(QStringLiteral("Begin: lost"));
  EXPECT_FALSE(QFile::exists(tl::TraceLogFile));
  tl::TraceLogFile = good;
  tl::WriteTraceLog(QStringLiteral("kept"));

  const auto lines = TraceLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].indent, 0);
}

TEST_F(LogTest, LoggingOffWritesNothing) {
  tl::bLogging = false;
  tl::WriteTraceLog(QStringLiteral("Begin: nothing"));
  tl::WriteSqlLog(QStringLiteral("SELECT 1"));
  EXPECT_FALSE(QFile::exists(tl::TraceLogFile));
  tl::bLogging = true;
  tl::WriteTraceLog(QStringLiteral("first"));
  ASSERT_EQ(TraceLines().size(), 1u);
  EXPECT_EQ(TraceLines()[0].indent, 0);  // the ignored "Begin:" did not count
}

// Only start and end are compared, since the stamp with the current time stands between the old
// line and the new text.
TEST_F(LogTest, LinesAreAppendedAsUtf8) {
  tltest::WriteFile(tl::TraceLogFile, "earlier line\r\n");
  tl::WriteTraceLog(QStringLiteral("Prüfung € 10"));
  const QByteArray bytes = tltest::ReadFile(tl::TraceLogFile);
  EXPECT_TRUE(bytes.startsWith("earlier line\r\n"));
  EXPECT_TRUE(bytes.endsWith(QStringLiteral("Prüfung € 10\r\n").toUtf8()));
}

// The seconds have four decimals and no leading 0. 13:02:03.005 is 13*3600 + 2*60 + 3 = 46923
// seconds and 5 ms, hence "46923.0050"; half a second after midnight is just ".5000".
TEST(TraceLogStampTest, DateTimeThenSecondsSinceMidnight) {
  const QDate day(2011, 3, 7);
  struct Case {
    QTime time;
    const char* expected;
  } cases[] = {
      {QTime(0, 0, 0, 500), "2011-03-07 00:00:00 .5000"},
      {QTime(0, 0, 0, 0), "2011-03-07 00:00:00 .0000"},
      {QTime(0, 0, 1, 250), "2011-03-07 00:00:01 1.2500"},
      {QTime(13, 2, 3, 5), "2011-03-07 13:02:03 46923.0050"},
      {QTime(23, 59, 59, 999), "2011-03-07 23:59:59 86399.9990"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tl::TraceLogStamp(QDateTime(day, c.time)), QString::fromUtf8(c.expected)) << c.expected;
}

TEST_F(LogTest, SqlLogPutsAStatementOnOneTimedLine) {
  // The writer does not make this folder and drops the line without it, so the test makes it
  // first.
  QDir().mkpath(tl::UserDataFolder());
  QFile::remove(SqlLogPath());
  tl::bSQLDebugMode = true;
  // CR LF becomes one "<crlf>" and a lone LF "<lf>", while a lone CR stays as it is.
  tl::WriteSqlLog(QStringLiteral("SELECT a\r\nFROM t\nWHERE x = 1\rAND y"));

  const QByteArray bytes = tltest::ReadFile(SqlLogPath());
  const QString text = QString::fromUtf8(bytes);
  // With the dot matching line breaks too, a break left inside the statement shows in the
  // comparison below instead of just failing the match.
  static const QRegularExpression re(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] (.*)\r\n$"),
                                     QRegularExpression::DotMatchesEverythingOption);
  const auto m = re.match(text);
  ASSERT_TRUE(m.hasMatch()) << text.toStdString();
  EXPECT_EQ(m.captured(1), QStringLiteral("SELECT a<crlf>FROM t<lf>WHERE x = 1\rAND y"));

  // The statement also went to the trace log, where its line breaks stay as they are.
  EXPECT_TRUE(tltest::ReadFile(tl::TraceLogFile).endsWith(" SELECT a\r\nFROM t\nWHERE x = 1\rAND y\r\n"));
}

// Debug mode decides about SQL.log alone; the trace log gets the statement whenever logging is on.
TEST_F(LogTest, SqlLogStaysShutOutsideDebugMode) {
  QDir().mkpath(tl::UserDataFolder());
  QFile::remove(SqlLogPath());
  tl::WriteSqlLog(QStringLiteral("DELETE FROM t"));
  EXPECT_FALSE(QFile::exists(SqlLogPath()));
  ASSERT_EQ(TraceLines().size(), 1u);
  EXPECT_EQ(TraceLines()[0].text, QStringLiteral("DELETE FROM t"));
}

// The folder is moved aside rather than deleted, because its contents are not this test's own, and
// it is moved back at the end. The check in between does not stop the test, so the way back is
// always reached.
TEST_F(LogTest, SqlLogWithoutItsFolderLosesTheLineQuietly) {
  const QString folder = tl::UserDataFolder();
  const QString moved = folder + QStringLiteral(".away");
  const bool hadFolder = QDir(folder).exists();
  if (hadFolder) {
    ASSERT_TRUE(QDir().rename(folder, moved));
  }
  tl::bSQLDebugMode = true;
  tl::WriteSqlLog(QStringLiteral("SELECT 1"));
  EXPECT_FALSE(QFile::exists(SqlLogPath()));
  if (hadFolder) QDir().rename(moved, folder);
}

// A value ends at a semicolon, a line break or its closing quote or brace, and becomes three stars
// whatever its length. In "{a;b}};c}" the doubled brace belongs to the value, so it runs to the
// last brace. Key, blanks and quotes stay as written, an empty value stays empty, and a word
// without "=" is no key.
TEST(MaskPasswordsTest, HidesPasswordValuesOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Provider=SQLOLEDB;User ID=sa;Password=s3cret;Initial Catalog=x",
       "Provider=SQLOLEDB;User ID=sa;Password=***;Initial Catalog=x"},
      {"DSN=Sales;UID=audit;PWD=abc", "DSN=Sales;UID=audit;PWD=***"},
      {"dsn=a;pwd=abc;", "dsn=a;pwd=***;"},
      {"PASSWORD = hunter2 ;X=1", "PASSWORD = *** ;X=1"},
      {"Jet OLEDB:Database Password=pw;Mode=1", "Jet OLEDB:Database Password=***;Mode=1"},
      {"Driver={x};PWD={a;b}};c};Server=s", "Driver={x};PWD={***};Server=s"},
      {"UPDATE u SET password='x;y' WHERE id=1", "UPDATE u SET password='***' WHERE id=1"},
      {"Password=;UID=a", "Password=;UID=a"},
      {"Password=one\r\nPWD=two\nrest", "Password=***\r\nPWD=***\nrest"},
      {"no secrets here; Passwords are fine", "no secrets here; Passwords are fine"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tl::MaskPasswords(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(LogTest, NoPasswordReachesEitherLog) {
  QDir().mkpath(tl::UserDataFolder());
  QFile::remove(SqlLogPath());
  tl::bSQLDebugMode = true;
  tl::WriteSqlLog(QStringLiteral("Provider=MSDASQL;DSN=x;UID=u;PWD=topsecret;\r\nPassword=alsosecret"));
  tl::WriteTraceLog(QStringLiteral("Connecting: Password=thirdsecret"));
  const QByteArray sqlLog = tltest::ReadFile(SqlLogPath());
  const QByteArray trace = tltest::ReadFile(tl::TraceLogFile);
  // An empty log would pass the checks for missing secrets without proving anything.
  ASSERT_FALSE(sqlLog.isEmpty());
  ASSERT_FALSE(trace.isEmpty());
  for (const char* secret : {"topsecret", "alsosecret", "thirdsecret"}) {
    EXPECT_FALSE(sqlLog.contains(secret)) << secret;
    EXPECT_FALSE(trace.contains(secret)) << secret;
  }
  EXPECT_TRUE(sqlLog.contains("UID=u;PWD=***;<crlf>Password=***"));
}

// The defaults apply only to arguments left out: an explicit empty title stays empty. Three calls
// with one scripted answer are fine, as the recorder answers OK once its script runs out.
TEST_F(LogTest, ShowMessageDefaultsToOkCancelAndTheProgramTitle) {
  sink_.answers = {tl::vbCancel};
  tl::ShowMessage(QStringLiteral("Table saved"));
  tl::ShowMessage(QStringLiteral("Oops"), tl::vbCritical, QStringLiteral("Import"));
  tl::ShowMessage(QStringLiteral("Blank title"), tl::vbOKOnly, QString());

  ASSERT_EQ(sink_.calls.size(), 3u);
  EXPECT_FALSE(sink_.calls[0].debugger);
  EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("Table saved"));
  EXPECT_EQ(sink_.calls[0].buttons, tl::vbOKCancel);
  EXPECT_EQ(sink_.calls[0].title, QStringLiteral("Tallomir For Ruvari/SQL Edition"));
  EXPECT_EQ(sink_.calls[1].buttons, tl::vbCritical);
  EXPECT_EQ(sink_.calls[1].title, QStringLiteral("Import"));
  EXPECT_EQ(sink_.calls[2].title, QString());

  const auto lines = TraceLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, QStringLiteral("Msgbox: Table saved"));
}

// A lone LF becomes CR LF, and an existing CR LF is not doubled.
TEST_F(LogTest, InSqlDebugModeMessagesGoToTheDebuggerWithCrLfBreaks) {
  tl::bSQLDebugMode = true;
  tl::ShowMessage(QStringLiteral("line1\nline2\r\nline3\n"), tl::vbYesNo, QStringLiteral("Debug"));
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_TRUE(sink_.calls[0].debugger);
  EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("line1\r\nline2\r\nline3\r\n"));
  EXPECT_EQ(sink_.calls[0].title, QStringLiteral("Debug"));
}

// A null sink selects the default one, which answers OK even to a yes/no question, so a run
// without a user does not wait.
TEST(MessageSinkTest, DefaultSinkNeverBlocksAndRecorderAnswersFromItsScript) {
  tl::MessageSink* previous = tl::SetMessageSink(nullptr);
  EXPECT_EQ(tl::CurrentMessageSink().Show(QStringLiteral("to stderr"), tl::vbYesNo, QStringLiteral("t")), tl::vbOK);

  RecordingMessageSink rec;
  rec.answers = {tl::vbYes, tl::vbNo};
  tl::SetMessageSink(&rec);
  EXPECT_EQ(tl::CurrentMessageSink().Show(QStringLiteral("a"), tl::vbYesNo, QString()), tl::vbYes);
  EXPECT_EQ(tl::CurrentMessageSink().Show(QStringLiteral("b"), tl::vbYesNo, QString()), tl::vbNo);
  EXPECT_EQ(tl::CurrentMessageSink().Show(QStringLiteral("c"), tl::vbYesNo, QString()), tl::vbOK);
  EXPECT_EQ(rec.calls.size(), 3u);
  // Setting a sink returns the one it replaces. The recorder is a local object and must be taken
  // out before the test returns.
  EXPECT_EQ(tl::SetMessageSink(previous), &rec);
}

}  // namespace
