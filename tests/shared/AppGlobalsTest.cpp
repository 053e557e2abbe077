/*
 * Checks the process-wide state that the program's utilities share: the start-up values and
 * folders, message texts with their translation lookup, the status window, and the start-up
 * routine that opens the logs and reads the settings. Since that state is global, the fixtures
 * swap in recording sinks or save the current values before each test and put the old ones back
 * afterwards, so tests can run in one process without depending on each other. The status tests
 * drive the free functions and then read what the recorders noted, including the order of calls.
 * The start-up tests write settings first, run the initialisation, and then look at the globals
 * and the log files it left. A last table covers the wording after a row count.
 */
#include "shared/AppGlobals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/PlatformServices.h"
#include "shared/Settings.h"
#include "support/TestEnv.h"

namespace {

// These read globals that other tests change, so the values hold here only because the fixtures
// restore them: the status fixture clears the test-set flag, and the start-up fixture puts the row
// limit back.
TEST(AppGlobalsTest, StartUpValuesHaveTheirFixedTexts) {
  EXPECT_EQ(tl::AppTitle, QStringLiteral("Tallomir For Ruvari/SQL Edition"));
  EXPECT_EQ(tl::DataSubFolder, QStringLiteral("data/"));
  EXPECT_EQ(tl::DocumentsTableName, QStringLiteral("TallomirDocuments"));
  EXPECT_EQ(tl::DocumentsSaveTableName, QStringLiteral("TallomirDocumentsSave"));
  EXPECT_EQ(tl::BrowseRowLimit, 100000);
  EXPECT_FALSE(tl::bTestSetRunning);
  EXPECT_FALSE(tl::bAdminOverride);
}

TEST(AppGlobalsTest, FoldersEndWithASlashAndTheTempFolderIsPrivate) {
  ASSERT_FALSE(tl::ProgramFolder.isEmpty());
  EXPECT_TRUE(tl::ProgramFolder.endsWith(QLatin1Char('/')));
  const QString fromEnv = qEnvironmentVariable("TL_PROGRAM_FOLDER");
  if (!fromEnv.isEmpty()) {
    // Both sides go through QDir because the global ends with a slash and the variable may not;
    // absolutePath drops a trailing slash, so "/x/" and "/x" compare equal.
    EXPECT_EQ(QDir(tl::ProgramFolder).absolutePath(), QDir(fromEnv).absolutePath());
  }

  ASSERT_TRUE(tl::TempFolder.endsWith(QLatin1Char('/')));
  // The sandbox's temporary folder, not the machine's: the default is made after main() ran.
  EXPECT_TRUE(tl::TempFolder.startsWith(QDir::tempPath() + QLatin1Char('/'))) << tl::TempFolder.toStdString();
  const QFileInfo fi(tl::TempFolder);
  EXPECT_TRUE(fi.isDir());
  // The mask keeps just the read and write bits of group and others, and comparing with an empty
  // flag set demands that all four are off. Owner and execute bits are not judged.
  EXPECT_EQ(fi.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup |
                                QFileDevice::WriteGroup),
            QFileDevice::Permissions());
}

// ---- Message texts ----

class MessageTextTest : public ::testing::Test {
 protected:
  // The lookup is global and may hold references to a test's local variables, so it must not stay
  // installed once the test has ended.
  void TearDown() override { tl::SetMessageLookup({}); }
};

TEST_F(MessageTextTest, DefaultWithoutALookup) {
  EXPECT_EQ(tl::GetMessageText(852, QStringLiteral("Complete.")), QStringLiteral("Complete."));
}

TEST_F(MessageTextTest, LookupAnswersAndEveryFailureFallsBackToTheDefault) {
  int calls = 0;
  // Three ids stand for three outcomes: 1 is translated, 2 throws and 3 gives a null string. The
  // counter shows that the default for 2 and 3 came after the lookup was asked, not instead of
  // asking it.
  tl::SetMessageLookup([&calls](int id) -> QString {
    ++calls;
    if (id == 1) return QStringLiteral("Fertig.");
    if (id == 2) throw std::runtime_error("language database gone");
    return QString();
  });
  EXPECT_EQ(tl::GetMessageText(1, QStringLiteral("Complete.")), QStringLiteral("Fertig."));
  EXPECT_EQ(tl::GetMessageText(2, QStringLiteral("Saving")), QStringLiteral("Saving"));
  EXPECT_EQ(tl::GetMessageText(3, QStringLiteral("Rows: 12")), QStringLiteral("Rows: 12"));
  EXPECT_EQ(calls, 3);
  // -1 has no message: the lookup is not even asked.
  EXPECT_EQ(tl::GetMessageText(-1, QStringLiteral("None")), QStringLiteral("None"));
  EXPECT_EQ(calls, 3);
}

// ---- Status window ----

class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each setter returns the sink it replaces, which is what lets the fixture restore it. Empty
    // relay hooks go in as well, so a cancel answer or relay left from elsewhere cannot influence
    // the test.
    previousSink_ = tl::SetStatusSink(&window_);
    previousMessages_ = tl::SetMessageSink(&messages_);
    previousHooks_ = tl::SetTestSetRelayHooks({});
  }
  // Runs even when an ASSERT has left the test early, so the flag is cleared here and not in the
  // test body. The sinks must be put back before the fixture dies, because the globals point at
  // its members.
  void TearDown() override {
    tl::bTestSetRunning = false;
    tl::SetStatusSink(previousSink_);
    tl::SetMessageSink(previousMessages_);
    tl::SetTestSetRelayHooks(previousHooks_);
    tl::SetMessageLookup({});
  }

  tl::RecordingStatusSink window_;
  tl::RecordingMessageSink messages_;

 private:
  tl::StatusSink* previousSink_ = nullptr;
  tl::MessageSink* previousMessages_ = nullptr;
  tl::TestSetRelayHooks previousHooks_;
};

// Stands outside the fixture because it needs no status sink at all. HideStatus asks for a
// completion box here, yet the recorder stays empty: without a window there is no box either. The
// previous sinks are restored by hand.
TEST(StatusWithoutWindowTest, EveryCallIsANoOp) {
  tl::StatusSink* previous = tl::SetStatusSink(nullptr);
  tl::RecordingMessageSink messages;
  tl::MessageSink* previousMessages = tl::SetMessageSink(&messages);
  tl::ShowStatus(QStringLiteral("Working"), QStringLiteral("row 1"), {}, 0);
  tl::SetStatus(QStringLiteral("Working"));
  tl::HideStatus(QStringLiteral("Done"), true);
  EXPECT_FALSE(tl::StatusCancelled());
  EXPECT_FALSE(tl::StatusVisible());
  EXPECT_TRUE(messages.calls.empty());
  tl::SetMessageSink(previousMessages);
  tl::SetStatusSink(previous);
}

TEST_F(StatusTest, ShowStatusWithProgressPreparesTheWindowThenAttachesIt) {
  // Both flags start out true so that finding them false afterwards proves ShowStatus reset them.
  window_.bCancel = true;
  window_.bDone = true;
  tl::ShowStatus(QStringLiteral("Saving Table t..."), std::nullopt, {}, 0);

  // The order matters: old texts are emptied and the bar set up first, then the new title and
  // progress go in, and the window is shown before it is attached. The lower text was passed as
  // nullopt, so "lower:" appears once, from the emptying.
  const QStringList expected = {
      QStringLiteral("upper:"),          QStringLiteral("lower:"),  QStringLiteral("cancelButton"),
      QStringLiteral("progress:0"),      QStringLiteral("progressVisible:1"), QStringLiteral("busy:1"),
      QStringLiteral("upper:Saving Table t..."), QStringLiteral("progress:0"),
      QStringLiteral("progressVisible:1"), QStringLiteral("shown:1"), QStringLiteral("attach:1"),
  };
  EXPECT_EQ(window_.calls, expected);
  EXPECT_FALSE(window_.bCancel);
  EXPECT_FALSE(window_.bDone);
  EXPECT_TRUE(window_.bVisible);
  EXPECT_TRUE(tl::StatusVisible());
}

TEST_F(StatusTest, ShowStatusWithoutProgressHidesTheBar) {
  tl::ShowStatus(QStringLiteral("Title only"));
  EXPECT_FALSE(window_.progressVisible);
  EXPECT_EQ(window_.upper, QStringLiteral("Title only"));
  EXPECT_EQ(window_.lower, QString());
  EXPECT_TRUE(window_.shown);
}

TEST_F(StatusTest, SetStatusChangesOnlyWhatIsGivenAndIgnoresOutOfRangeProgress) {
  tl::ShowStatus(QStringLiteral("Title"), QStringLiteral("first"), {}, 0);
  // A nullopt text means "leave as it is", which differs from an empty string: the title set by
  // ShowStatus survives while the second line and the bar change.
  tl::SetStatus(std::nullopt, QStringLiteral("Processing Row 999 of 5000"), {}, 20);
  EXPECT_EQ(window_.upper, QStringLiteral("Title"));
  EXPECT_EQ(window_.lower, QStringLiteral("Processing Row 999 of 5000"));
  EXPECT_EQ(window_.progress, 20);

  // Values outside 0 to 100 are dropped, not clamped: 101 leaves the bar at 20, whereas 100 just
  // below is still accepted.
  for (int bad : {-1, 101, 250}) {
    tl::SetStatus(std::nullopt, std::nullopt, {}, bad);
    EXPECT_EQ(window_.progress, 20) << bad;
  }
  tl::SetStatus(std::nullopt, std::nullopt, {}, 100);
  EXPECT_EQ(window_.progress, 100);
  tl::SetStatus(QStringLiteral("New title"));
  EXPECT_EQ(window_.upper, QStringLiteral("New title"));
  EXPECT_EQ(window_.lower, QStringLiteral("Processing Row 999 of 5000"));
  EXPECT_EQ(window_.progress, 100);
}

TEST_F(StatusTest, HideStatusHidesAndOnRequestShowsTheCompletionBox) {
  tl::ShowStatus(QStringLiteral("Working"));
  // Forgets the calls made by ShowStatus so that the comparison covers the hiding steps alone,
  // which detach the window before they hide it.
  window_.calls.clear();
  tl::HideStatus(QStringLiteral("ignored"), false);
  EXPECT_EQ(window_.calls,
            (QStringList{QStringLiteral("attach:0"), QStringLiteral("busy:0"), QStringLiteral("shown:0")}));
  EXPECT_FALSE(tl::StatusVisible());
  EXPECT_TRUE(messages_.calls.empty());

  // The box title is message 1000, so a translation replaces it while the prompt stays the
  // caller's text. Other ids return a null string and fall back to their defaults.
  tl::SetMessageLookup([](int id) { return id == 1000 ? QStringLiteral("Verarbeitung beendet.") : QString(); });
  tl::ShowStatus(QStringLiteral("Working"));
  tl::HideStatus(QStringLiteral("12 rows matched"), true);
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("12 rows matched"));
  EXPECT_EQ(messages_.calls[0].buttons, tl::vbInformation);
  EXPECT_EQ(messages_.calls[0].title, QStringLiteral("Verarbeitung beendet."));

  tl::SetMessageLookup({});
  // The window is already hidden by the call before, and the box still appears: it depends on the
  // request, not on the window being visible.
  tl::HideStatus(QStringLiteral("again"), true);
  ASSERT_EQ(messages_.calls.size(), 2u);
  EXPECT_EQ(messages_.calls[1].title, QStringLiteral("Processing Complete."));

  // After the window's Cancel the box tells no completion: it has the program's title.
  tl::ShowStatus(QStringLiteral("Working"));
  window_.bCancel = true;
  tl::HideStatus(QStringLiteral("Operation Cancelled"), true);
  ASSERT_EQ(messages_.calls.size(), 3u);
  EXPECT_EQ(messages_.calls[2].title, tl::AppTitle);
}

TEST_F(StatusTest, WhileATestSetRunsStatusGoesToTheRelay) {
  struct Relayed {
    std::optional<QString> m1, m2;
    int pc;
  };
  std::vector<Relayed> statuses;
  std::vector<int> progress;
  // The hooks are given in the order status, progress, cancel. The first two write into this
  // test's local vectors by reference, so TearDown has to take them out again.
  tl::SetTestSetRelayHooks({[&](const std::optional<QString>& m1, const std::optional<QString>& m2,
                                int pc) { statuses.push_back({m1, m2, pc}); },
                            [&](int pc) { progress.push_back(pc); }, {}});
  tl::bTestSetRunning = true;

  // The title arrives as the second text and "row 5" is not passed on. The 40 travels with the
  // status hook, which is why the progress list later holds nothing but the 100 sent by
  // HideStatus.
  tl::SetStatus(QStringLiteral("Matching"), QStringLiteral("row 5"), {}, 40);
  tl::SetStatus(QStringLiteral("Matching"));
  // Hiding relays the fixed text "Complete." with -1, meaning no progress value, then 100 through
  // the progress hook. The caller's "done" is not relayed, although a box was asked for.
  tl::HideStatus(QStringLiteral("done"), true);

  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_FALSE(statuses[0].m1.has_value());
  EXPECT_EQ(statuses[0].m2, QStringLiteral("Matching"));  // the title, as the second text
  EXPECT_EQ(statuses[0].pc, 40);
  EXPECT_EQ(statuses[1].pc, -1);
  EXPECT_EQ(statuses[2].m2, QStringLiteral("Complete."));
  EXPECT_EQ(statuses[2].pc, -1);
  EXPECT_EQ(progress, std::vector<int>{100});
  // The status window itself is left alone and no completion box appears.
  EXPECT_TRUE(window_.calls.isEmpty());
  EXPECT_TRUE(messages_.calls.empty());
}

// SetUp has installed empty hooks, so both relays have nothing to call. There is no value to
// compare: the test passes when neither call throws or crashes.
TEST_F(StatusTest, RelayWithoutOpenDisplaysDoesNothing) {
  tl::RelayTestSetStatus(std::nullopt, QStringLiteral("x"), -1);
  tl::RelayTestSetProgress(50);
  SUCCEED();
}

TEST_F(StatusTest, CancelComesFromTheManagerWhileLoadedElseFromTheStatusWindow) {
  std::optional<bool> manager;  // nullopt: the manager window is not loaded
  // The hook reads the variable by reference, so each later assignment changes the next answer. A
  // loaded manager wins in both directions: its false hides the window's cancel, and its true
  // counts although the window has none.
  tl::SetTestSetRelayHooks({{}, {}, [&manager] { return manager; }});
  tl::ShowStatus(QStringLiteral("Working"));
  EXPECT_FALSE(tl::StatusCancelled());
  window_.bCancel = true;
  EXPECT_TRUE(tl::StatusCancelled());
  manager = false;
  EXPECT_FALSE(tl::StatusCancelled());
  manager = true;
  window_.bCancel = false;
  EXPECT_TRUE(tl::StatusCancelled());
}

TEST_F(StatusTest, ShowStatusClearsAnEarlierCancelAndTheRecorderCancelsOnCue) {
  // The recorder raises the cancel at the third poll, so two polls answer false and the third
  // true. This lets a loop be cancelled at a known step without a user.
  window_.cancelAtPoll = 3;
  tl::ShowStatus(QStringLiteral("Loop"));
  EXPECT_FALSE(tl::StatusCancelled());
  EXPECT_FALSE(tl::StatusCancelled());
  EXPECT_TRUE(tl::StatusCancelled());
  tl::ShowStatus(QStringLiteral("Next loop"));
  EXPECT_FALSE(window_.bCancel);
}

// ---- Start-up of the shared utilities ----

class InitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // InitSharedUtilities overwrites these globals, so they are saved before any test calls it;
    // the pair holds logging first and SQL debug mode second.
    saved_ = {tl::bLogging, tl::bSQLDebugMode};
    savedTrace_ = tl::TraceLogFile;
    savedLimit_ = tl::BrowseRowLimit;
    previousMessages_ = tl::SetMessageSink(&messages_);
    dataFolder_ = tl::UserDataFolder();
    sqlLog_ = tl::JoinPath(dataFolder_, QStringLiteral("SQL.log"));
    // An empty entry is not a missing one: start every test with no entries at all.
    tl::DeleteSettingSection(QStringLiteral("Settings"));
  }
  void TearDown() override {
    tl::bLogging = saved_.first;
    tl::bSQLDebugMode = saved_.second;
    tl::TraceLogFile = savedTrace_;
    tl::BrowseRowLimit = savedLimit_;
    tl::SetMessageSink(previousMessages_);
  }

  QString dataFolder_;
  QString sqlLog_;
  tl::RecordingMessageSink messages_;

 private:
  std::pair<bool, bool> saved_;
  QString savedTrace_;
  int32_t savedLimit_ = 0;
  tl::MessageSink* previousMessages_ = nullptr;
};

TEST_F(InitTest, DebugSwitchBeginsAFreshSqlLogInANewDataFolder) {
  // With the folder gone, the directory check below proves that start-up creates it. The paths
  // taken in SetUp remain valid because they are plain strings.
  QDir(dataFolder_).removeRecursively();
  tl::InitSharedUtilities(true);

  EXPECT_TRUE(tl::bLogging);
  EXPECT_TRUE(tl::bSQLDebugMode);
  EXPECT_TRUE(QFileInfo(dataFolder_).isDir());
  EXPECT_EQ(tl::TraceLogFile, tl::JoinPath(dataFolder_, QStringLiteral("TallomirLog.txt")));
  const QString first = QString::fromUtf8(tltest::ReadFile(sqlLog_));
  // Only the end of the line is compared, since the part before the bracket is not fixed by this
  // test.
  EXPECT_TRUE(first.endsWith(QStringLiteral("] Log SQL Start\r\n"))) << first.toStdString();

  // A second start in debug mode throws the old log away.
  tl::WriteSqlLog(QStringLiteral("SELECT old"));
  tl::InitSharedUtilities(true);
  const QString second = QString::fromUtf8(tltest::ReadFile(sqlLog_));
  EXPECT_FALSE(second.contains(QStringLiteral("SELECT old")));
  // One line ending means one line: the new start line, with neither the old start line nor the
  // query left.
  EXPECT_EQ(second.count(QStringLiteral("\r\n")), 1);

  // The trace log received the version line written during start-up.
  EXPECT_TRUE(tltest::ReadFile(tl::TraceLogFile).contains("Windows Version: 6.1 Build: 7601"));
  EXPECT_EQ(tl::WindowsMajorVersion, 6);
}

TEST_F(InitTest, SettingsDecideWhenThereIsNoSwitch) {
  // The log exists beforehand so that its unchanged content shows start-up leaves it alone when
  // SQL debug mode is off.
  tltest::WriteFile(sqlLog_, "kept\r\n");
  tl::WriteSetting(QStringLiteral("Settings"), QStringLiteral("Logging"), QStringLiteral("1"));
  tl::WriteSetting(QStringLiteral("Settings"), QStringLiteral("SQLDebugMode"), QStringLiteral("2"));
  // The number is read leniently: blanks before and between digits are skipped and reading stops
  // at the first letter, so " 2 500 rows" gives 2500.
  tl::WriteSetting(QStringLiteral("Settings"), QStringLiteral("BrowseTableRowLimit"), QStringLiteral(" 2 500 rows"));
  tl::InitSharedUtilities(false);
  EXPECT_TRUE(tl::bLogging);
  EXPECT_FALSE(tl::bSQLDebugMode);  // only 1 switches it on
  EXPECT_EQ(tl::BrowseRowLimit, 2500);
  EXPECT_EQ(tltest::ReadFile(sqlLog_), QByteArray("kept\r\n"));
}

TEST_F(InitTest, MissingSettingsLeaveLogsOffAndTheDefaultRowLimit) {
  // Starts from a value that is not the default, so 100000 afterwards shows that a missing entry
  // resets the limit rather than leaving it untouched.
  tl::BrowseRowLimit = 7;
  tl::InitSharedUtilities(false);
  EXPECT_FALSE(tl::bLogging);
  EXPECT_FALSE(tl::bSQLDebugMode);
  EXPECT_EQ(tl::BrowseRowLimit, 100000);
}

TEST_F(InitTest, ARowLimitBeyond32BitsKeepsThePreviousValue) {
  // The exponent is understood, giving 1,000,000,000,000, which exceeds the 32-bit maximum of
  // 2,147,483,647. The limit then stays at 1234; it is neither cut to the maximum nor set to the
  // default, unlike with a missing entry.
  tl::WriteSetting(QStringLiteral("Settings"), QStringLiteral("BrowseTableRowLimit"), QStringLiteral("1E12"));
  tl::BrowseRowLimit = 1234;
  tl::InitSharedUtilities(false);
  EXPECT_EQ(tl::BrowseRowLimit, 1234);
}

}  // namespace

// A count of one row reads "1 row", in any message that goes on from the word.
TEST(RowsAfterCount, OneRowLosesTheS) {
  // The s goes only when the count is 1 and the text starts with the whole word after its blank.
  // The capital in " Rows - Filter: " is kept, a full stop ends the word as a blank does, and "
  // rowset" fails because letters follow. Zero takes the plural.
  const struct {
    long long n;
    const char* text;
    const char* expected;
  } cases[] = {
      {1, " rows processed", " row processed"},
      {1, " Rows - Filter: ", " Row - Filter: "},
      {1, " rows.", " row."},
      {1, " rows", " row"},
      {2, " rows processed", " rows processed"},
      {0, " rows", " rows"},
      {1, " rowset", " rowset"},       // another word
      {1, " lignes", " lignes"},       // a translation without the word
      {1, " of 5 rows shown", " of 5 rows shown"},  // the word is not the count's
  };
  for (const auto& c : cases)
    EXPECT_EQ(tl::RowsAfterCount(c.n, QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.n << c.text;
}
