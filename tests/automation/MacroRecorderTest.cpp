// The macro recorder: the name asked for and refused, the buffer's growth and its limit, the
// lines built from pieces, and the file written at the stop.

#include "automation/MacroRecorder.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TextFile.h"
#include "workspace/database/WorkspaceServices.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tl;

namespace {

struct MacroRecorderTest : ::testing::Test {
  RecordingMessageSink sink;
  MessageSink* old = nullptr;
  ScriptLineRecorder previous;
  QStringList asked;    // the default text of each question
  QStringList answers;  // the answers, in order; "" once they run out

  void SetUp() override {
    old = SetMessageSink(&sink);
    previous = SetScriptLineRecorder([](const QString& line) { macro::Buffer().AddLine(line); });
    QDir(MacroFolder()).removeRecursively();
    QDir().mkpath(MacroFolder());
  }
  void TearDown() override {
    bMacroRecording = false;
    SetScriptLineRecorder(previous);
    SetMessageSink(old);
  }
  bool Start() {
    return macro::StartMacroRecording([this](const QString&, const QString&, const QString& preset) {
      asked << preset;
      return answers.isEmpty() ? QString() : answers.takeFirst();
    });
  }
  static QString Read(const QString& path) {
    QString text;
    EXPECT_TRUE(ReadTextFile(path, text)) << path.toStdString();
    return text;
  }
  QStringList Prompts() const {
    QStringList out;
    for (const auto& c : sink.calls) out << c.prompt;
    return out;
  }
};

TEST_F(MacroRecorderTest, ProposesTheFirstFreeNumberedName) {
  EXPECT_EQ(macro::DefaultMacroName(MacroFolder()), QStringLiteral("Macro01"));
  for (int i = 1; i <= 9; ++i) {
    QFile f(JoinPath(MacroFolder(), QStringLiteral("Macro0%1.tl").arg(i)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(macro::DefaultMacroName(MacroFolder()), QStringLiteral("Macro10"));
}

TEST_F(MacroRecorderTest, RefusedNamesAreAskedAgainWithTheRefusedText) {
  QFile existing(JoinPath(MacroFolder(), QStringLiteral("Taken.tl")));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  answers = {QStringLiteral("bad.name"), QStringLiteral("Taken"), QStringLiteral("My Macro")};
  ASSERT_TRUE(Start());
  EXPECT_TRUE(bMacroRecording);
  EXPECT_EQ(asked, (QStringList{QStringLiteral("Macro01"), QStringLiteral("bad.name"), QStringLiteral("Taken")}));
  EXPECT_EQ(Prompts(), (QStringList{QStringLiteral("The name may not contain special characters like . / ? *"),
                                    QStringLiteral("That macro already exists")}));
  // The file is there, empty, from the start.
  const QString path = JoinPath(MacroFolder(), QStringLiteral("My Macro.tl"));
  EXPECT_EQ(macro::MacroRecordFile(), path);
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(QFile(path).size(), 0);

  // Start and stop with nothing between: the header and the refresh.
  EXPECT_EQ(macro::StopMacroRecording(), path);
  EXPECT_FALSE(bMacroRecording);
  EXPECT_EQ(Read(path), QStringLiteral("' ----- Tallomir Macro\r\ntlm.RefreshTableList\r\n"));
}

TEST_F(MacroRecorderTest, AnEmptyAnswerRecordsNothing) {
  EXPECT_FALSE(Start());
  EXPECT_FALSE(bMacroRecording);
  EXPECT_TRUE(macro::MacroRecordFile().isEmpty());
  EXPECT_TRUE(macro::StopMacroRecording().isEmpty());
}

TEST_F(MacroRecorderTest, PiecesMakeOneLineAndTheBufferStopsAtItsLimit) {
  answers = {QStringLiteral("Long")};
  // A line left open before the recording is not part of it.
  RecordScriptText(QStringLiteral("stale "));
  ASSERT_TRUE(Start());
  // Line 1 is the header; fill up to the first block's end, then build a line across it.
  for (int i = 2; i < macro::kBufferStep; ++i) RecordScriptLine(QStringLiteral("tlm.Line %1").arg(i));
  RecordScriptText(QStringLiteral("If Not tlm.Sort(\"T\", "));
  RecordScriptText(QStringLiteral("Array(\"\",\"a\"), "));
  RecordScriptLine(QStringLiteral("Array(\"\",\"b\")) Then"));
  EXPECT_EQ(macro::Buffer().Lines().size(), macro::kBufferStep);
  RecordScriptLine(QStringLiteral("tlm.Past the first block"));
  EXPECT_EQ(macro::Buffer().Size(), 2 * macro::kBufferStep);
  for (int i = 0; i < 20000; ++i) RecordScriptLine(QStringLiteral("tlm.More"));
  EXPECT_EQ(macro::Buffer().Lines().size(), 10240);
  EXPECT_EQ(macro::Buffer().Size(), 10240);

  const QString path = macro::StopMacroRecording();
  ASSERT_FALSE(path.isEmpty());
  const QStringList lines = Read(path).split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 10241);  // 10240 lines, each ended; no refresh line once full
  EXPECT_EQ(lines[1], QStringLiteral("tlm.Line 2"));
  EXPECT_EQ(lines[1023], QStringLiteral("If Not tlm.Sort(\"T\", Array(\"\",\"a\"), Array(\"\",\"b\")) Then"));
  EXPECT_EQ(lines[1024], QStringLiteral("tlm.Past the first block"));
  EXPECT_EQ(lines[10239], QStringLiteral("tlm.More"));
  EXPECT_TRUE(lines[10240].isEmpty());
}

// A recording whose line opens a server with its password keeps the line as it was (the replay
// needs it), says once that the macro keeps the password and that a DSN keeps it out, and writes
// a file only its owner reads; a recording without one is written as any file is.
TEST_F(MacroRecorderTest, AMacroThatKeepsAPasswordIsItsOwnersAloneAndSaysSoOnce) {
  const QString open = QStringLiteral("If Not tlm.OpenDB (\"DRIVER={MariaDB Unicode};SERVER=h;UID=ann;PWD=Secret123\") Then");
  struct Case {
    const char* name;
    QStringList lines;
    bool keeps;
  };
  const Case cases[] = {
      {"Server", {open, QStringLiteral("tlm.OpenTable \"payables\""), open}, true},
      {"File", {QStringLiteral("If Not tlm.OpenDB (\"/home/ann/Audit.db\") Then")}, false},
  };
  // Files are made readable by others unless made otherwise (the common mask).
  const mode_t mask = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink.calls.clear();
    answers = {QString::fromLatin1(c.name)};
    ASSERT_TRUE(Start());
    for (const QString& line : c.lines) RecordScriptLine(line);
    const QString path = macro::StopMacroRecording();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(Prompts(), c.keeps ? QStringList{macro::ScriptBuffer::PasswordKeptMessage()} : QStringList{});
    EXPECT_TRUE(Read(path).contains(c.lines.first())) << Read(path).toStdString();
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ((QFile::permissions(path) & others) == 0, c.keeps);
    EXPECT_TRUE(QFile::permissions(path) & QFile::ReadOwner);
  }
  ::umask(mask);
  EXPECT_TRUE(macro::ScriptBuffer::PasswordKeptMessage().contains(QStringLiteral("DSN")));
}

TEST_F(MacroRecorderTest, AnUnwritableFileIsSaidAndTheRecordingEnds) {
  answers = {QStringLiteral("Lost")};
  ASSERT_TRUE(Start());
  RecordScriptLine(QStringLiteral("tlm.RefreshTableList"));
  // The folder goes away under the recording: the stop cannot write.
  const QString path = macro::MacroRecordFile();
  ASSERT_TRUE(QDir(MacroFolder()).removeRecursively());
  QFile blocker(MacroFolder());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder was
  blocker.close();
  EXPECT_TRUE(macro::StopMacroRecording().isEmpty());
  EXPECT_FALSE(bMacroRecording);
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Unable to write script file: ") + path});
  EXPECT_FALSE(macro::Buffer().IsOpen());
  QFile::remove(MacroFolder());
}

}  // namespace
