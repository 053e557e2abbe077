// The update check against a web server on the loopback interface: offers, no offer, failures,
// damaged downloads, and the start-up check that must never wait for the network.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QScopeGuard>
#include <QUrl>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ProgramModule.h"
#include "shared/Settings.h"
#include "shared/cab/CabArchive.h"
#include "shell/language/clsResourceVariables.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "shell/update/AutoUpdate.h"
#include "shell/update/UpdatePage.h"
#include "shell/update/UpdateTransfer.h"
#include "shell/update/frmAutoUpdater.h"
#include "support/TestEnv.h"
#include "TestText.h"
#include "support/UnloadedClock.h"

namespace {

using tl::UpdatePageScan;
using tltest::HttpAnswer;
using tltest::WaitFor;

// Runs the update check against a web server on this machine and looks at what it offers, what it
// tells the user and what it leaves on disk. UsePage points the resource variables at a page,
// RunCheck starts a check and runs the event loop until there is an offer or the window is gone,
// and Download presses the button and waits for the window to go. Launching the updater and
// leaving the program go through hooks that only record the call. Tests without the fixture call
// the address rules, the page scanner and the transfer directly.
const QByteArray kLatestOnly = "<html>\n<!-- latestversion:\nversion=2.0.0\n-->\n</html>\n";

// A real update cabinet holding an update script.
QByteArray MakeCabinetBytes() {
  // The cabinet comes from CreateCabinet, so a download has genuine bytes that can pass its
  // checks; the damaged-download test cuts or replaces them to make it fail.
  const QString dir = tltest::FreshDir(QStringLiteral("cab"));
  const QString script = tltest::WriteFile(dir + QStringLiteral("/update.scp"), "copy brivex $app$\r\n");
  const QString cab = dir + QStringLiteral("/update.cab");
  const tl::CabResult made = tl::CreateCabinet(cab.toStdString(), {{script.toStdString(), "update.scp"}});
  // A function that returns a value cannot use ASSERT, so a failure is noted here and the function
  // goes on to read the file.
  EXPECT_TRUE(made.ok()) << made.message;
  return tltest::ReadFile(cab);
}

// Folders, title, message sink and updater hooks are process-wide, so SetUp saves them before
// replacing them and TearDown puts them back. The server is a member and outlives TearDown, where
// a window still open is closed.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedProgramFolder = tl::ProgramFolder;
    savedTempFolder = tl::TempFolder;
    savedTitle = tl::AppTitle;
    // The closing slash is needed: paths are made by plain joining, as in CabinetPath.
    tl::ProgramFolder = tltest::FreshDir(QStringLiteral("prog")) + QStringLiteral("/");
    tl::TempFolder = tltest::FreshDir(QStringLiteral("tmp")) + QStringLiteral("/");
    tl::AppTitle = Q("Tallomir");
    tl::bAutoUpdateBusy = false;
    tl::bForceUpdateOffer = false;
    tl::bSQLDebugMode = false;
    previousSink = tl::SetMessageSink(&messages);
    tl::UpdaterHooks hooks;
    // The hook reads launchSucceeds when it is called, so a test can still change the outcome
    // after SetUp.
    hooks.launch = [this](const QString& program, const QStringList& arguments) {
      launchedProgram = program;
      launchedArguments = arguments;
      ++launches;
      return launchSucceeds;
    };
    hooks.exitProgram = [this] { ++exits; };
    // Five seconds is less than WaitFor's usual ten, so a transfer without an answer gives up
    // before the test stops waiting for it.
    hooks.transferTimeoutMs = 5000;
    // The hooks hold a pointer to this fixture, so the earlier ones must be back before it is
    // destroyed.
    previousHooks = tl::SetUpdaterHooks(hooks);
  }

  void TearDown() override {
    if (tl::frmAutoUpdater* w = tl::LoadedAutoUpdater()) w->close();
    // A window deleted with deleteLater goes only when its DeferredDelete event is delivered. No
    // event loop runs here, so this is done by hand, while the test's hooks and sink are still in
    // place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tl::SetUpdaterHooks(previousHooks);
    tl::SetMessageSink(previousSink);
    tl::oResourceVariables.reset();
    tl::bAutoUpdateBusy = false;
    tl::bAdminOverride = false;
    tl::ProgramFolder = savedProgramFolder;
    tl::TempFolder = savedTempFolder;
    tl::AppTitle = savedTitle;
  }

  void UsePage(const QString& path, const HttpAnswer& answer) {
    server.Route(path, answer);
    tl::oResourceVariables = std::make_unique<tl::clsResourceVariables>();
    tl::oResourceVariables->Load(QStringLiteral("updateurl=") + server.Url(path) + QStringLiteral("\r\n"));
  }

  // Starts a check and lets it run until it offers something or has ended.
  tl::frmAutoUpdater* RunCheck() {
    tl::StartUpdateCheck(nullptr);
    // The wait has two good ends: no window, when the check ended without an offer, or a window
    // with no transfer running and its OK button enabled, which is an offer. The window is looked
    // up anew each time because it may be deleted while events are handled.
    EXPECT_TRUE(WaitFor([] {
      tl::frmAutoUpdater* w = tl::LoadedAutoUpdater();
      return !w || (!w->TransferBusy() && w->cmdOK->isEnabled());
    }));
    return tl::LoadedAutoUpdater();
  }

  // Presses Download on a free offer and lets the download and its checks finish.
  void Download(tl::frmAutoUpdater* window) {
    // A failed ASSERT leaves only this helper, not the test that called it, so callers still check
    // launches, exits and messages themselves.
    ASSERT_NE(window, nullptr);
    // An offer that is not free has the caption &Browse, so a page taken for the wrong kind is
    // caught before the button is pressed.
    ASSERT_EQ(window->cmdOK->text(), Q("&Download"));
    window->cmdOK_Click();
    // The window goes after a hand-over and after a failed download alike, so its end says nothing
    // about success.
    EXPECT_TRUE(WaitFor([] { return tl::LoadedAutoUpdater() == nullptr; }));
  }

  QStringList Prompts() const {
    QStringList out;
    for (const auto& call : messages.calls) out.append(call.prompt);
    return out;
  }

  // There is no language part in this name; with the language de, MakeUpdaterCommand gives
  // updatede.cab instead.
  QString CabinetPath() const { return tl::ProgramFolder + QStringLiteral("update.cab"); }

  // The size is what the page claims, in bytes, and not what the server sends; some
  // damaged-download cases let the two differ.
  QByteArray FreePage(const QString& cabUrl, qint64 size) const {
    return "<html>\n<!-- AUTOUPDATE:\nversion=2.1.0\nurl=" + cabUrl.toUtf8() + "\nsize=" + QByteArray::number(size) +
           "\n-->\n</html>\n";
  }

  tltest::LocalHttpServer server;
  tl::RecordingMessageSink messages;
  tl::MessageSink* previousSink = nullptr;
  tl::UpdaterHooks previousHooks;
  QString launchedProgram;
  QStringList launchedArguments;
  int launches = 0;
  int exits = 0;
  // When false, the launch hook reports that the updater could not be started.
  bool launchSucceeds = true;
  QString savedProgramFolder, savedTempFolder, savedTitle;
};

// Page and cabinet come from the same server, because a cabinet from another host is refused
// unless the page address allows that host.
TEST_F(UpdateCheckTest, FreeUpdateIsDownloadedCheckedAndHandedToTheUpdater) {
  const QByteArray cabinet = MakeCabinetBytes();
  server.Route(QStringLiteral("/update.cab"), {200, cabinet});
  UsePage(QStringLiteral("/info.cgi"), {200, FreePage(server.Url(QStringLiteral("/update.cab")), cabinet.size())});

  tl::frmAutoUpdater* window = RunCheck();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Label1->text(), Q("A free update to version 2.1.0 is available."));
  // The division drops the remainder: 2500 bytes are shown as 2K, and anything under 1024 as 0K.
  EXPECT_EQ(window->Label2->text(), QStringLiteral("(Download Size %1K)").arg(cabinet.size() / 1024));
  EXPECT_EQ(window->Label3->text(), Q("Note: This will close and then re-open Tallomir"));
  // The day is already stored when the offer appears, before anything is downloaded.
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("LastAutoUpdate"), 0, true).ToLong(), tl::TodayDayNumber());
  EXPECT_FALSE(QFile::exists(tl::TempFolder + QStringLiteral("xltempfile.$$$")));  // read, then deleted

  Download(window);
  EXPECT_EQ(launches, 1);
  EXPECT_EQ(exits, 1);
  // The updater beside the running program, which it starts again afterwards.
  const QString running = QCoreApplication::applicationFilePath();
  EXPECT_EQ(launchedProgram, tl::UpdaterProgramBeside(running));
  // The updater gets a single argument: cabinet, running program and program folder joined by
  // commas, the folder with its closing slash.
  EXPECT_EQ(launchedArguments, QStringList{CabinetPath() + QLatin1Char(',') + running + QLatin1Char(',') + tl::ProgramFolder});
  EXPECT_EQ(tltest::ReadFile(CabinetPath()), cabinet);
  EXPECT_FALSE(QFile::exists(CabinetPath() + QStringLiteral(".part")));
  EXPECT_TRUE(messages.calls.empty()) << Prompts().join(QLatin1Char('|')).toStdString();
}

TEST_F(UpdateCheckTest, AnUpdaterThatCannotStartIsReportedAndTheProgramKeepsRunning) {
  const QByteArray cabinet = MakeCabinetBytes();
  server.Route(QStringLiteral("/update.cab"), {200, cabinet});
  UsePage(QStringLiteral("/info"), {200, FreePage(server.Url(QStringLiteral("/update.cab")), cabinet.size())});
  launchSucceeds = false;

  Download(RunCheck());
  EXPECT_EQ(launches, 1);
  // The program may end only after a launch that succeeded; otherwise the user would be left with
  // neither updater nor program.
  EXPECT_EQ(exits, 0);
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_TRUE(messages.calls[0].prompt.startsWith(Q("Unable to start the updater: ")));
}

TEST_F(UpdateCheckTest, BrowseUpdateOffersTheWebPage) {
  // The page holds two blocks, and the offer of 3.0 wins over the latest version 2.0. The marker
  // update: makes it an offer to browse, where autoupdate: would make it a free download.
  UsePage(QStringLiteral("/info"),
          {200, "<!-- latestversion:\nv=2.0\n<!-- update:\nversion=3.0\nurl=https://example.com/buy\nsize=0\n"});
  tl::frmAutoUpdater* window = RunCheck();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->cmdOK->text(), Q("&Browse"));
  EXPECT_EQ(window->Label1->text(), Q("An update to version 3.0 is available."));
  EXPECT_EQ(window->Label2->text(), Q("Click on the Browse button for more information."));
  // The third label carries the note about closing and re-opening the program, which does not
  // apply when only a web page is offered.
  EXPECT_TRUE(window->Label3->text().isEmpty());
  // The address is on another host than the page and is accepted all the same; the same-host rule
  // is for cabinets.
  EXPECT_EQ(window->UpdateURL(), Q("https://example.com/buy"));
  EXPECT_TRUE(window->cmdCancel->isEnabled());
  window->cmdCancel_Click();
  EXPECT_TRUE(WaitFor([] { return tl::LoadedAutoUpdater() == nullptr; }));
  EXPECT_EQ(launches, 0);
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(UpdateCheckTest, NoUpdateIsToldOnlyWhenTheUserAsked) {
  struct Case {
    QByteArray page;
    bool silent;
    QString expected;  // empty: no message
  } cases[] = {
      {kLatestOnly, false, Q("You are running the latest version of Tallomir")},
      {"<html>nothing here</html>\n", false, Q("There are no Tallomir updates available")},
      {kLatestOnly, true, QString()},
  };
  for (const Case& c : cases) {
    // The sink keeps its messages from one case to the next, so the count below would be wrong
    // without this.
    messages.calls.clear();
    UsePage(QStringLiteral("/info"), {200, c.page});
    // Set before the check starts, this flag makes it a silent one. The check must clear it at its
    // end, or the next one the user asks for would be silent too.
    tl::bAutoUpdateBusy = c.silent;
    EXPECT_EQ(RunCheck(), nullptr) << c.page.constData();
    EXPECT_FALSE(tl::bAutoUpdateBusy);
    if (c.expected.isEmpty()) {
      EXPECT_TRUE(messages.calls.empty());
    } else {
      // ASSERT leaves the test here if there is no message, so calls[0] is not read from an empty
      // list.
      ASSERT_EQ(messages.calls.size(), 1u);
      EXPECT_EQ(messages.calls[0].prompt, c.expected);
    }
  }
}

TEST_F(UpdateCheckTest, FailedOrUnreadablePagesAreFailuresNeverLatestVersion) {
  // The cut-off page announces 500 bytes more than it sends. The block without its lines has a
  // version but neither address nor size. The last three pages with an answer can be read but
  // offer an address that is refused: a local file, a cabinet over plain HTTP and a cabinet from a
  // foreign host.
  struct Case {
    const char* what;
    HttpAnswer answer;
    // When set, the answer is not used and the check is pointed at an address where this test's
    // server does not listen.
    bool unreachable;
  } cases[] = {
      {"server not there", {}, true},
      {"not found", {404, "<!-- latestversion:\nv=2.0\n"}, false},
      {"cut off", {200, kLatestOnly, kLatestOnly.size() + 500}, false},
      {"empty page", {200, ""}, false},
      {"block without its lines", {200, "<!-- autoupdate:\nversion=2.1\n"}, false},
      {"local file offered", {200, "<!-- update:\nversion=9\nurl=file:///etc/passwd\nsize=1\n"}, false},
      {"cabinet over plain http", {200, "<!-- autoupdate:\nversion=9\nurl=http://example.com/u.cab\nsize=1\n"}, false},
      {"cabinet from another host", {200, "<!-- autoupdate:\nversion=9\nurl=https://example.com/u.cab\nsize=1\n"}, false},
      {"plain http page elsewhere", {}, true},
  };
  for (const Case& c : cases) {
    messages.calls.clear();
    // Zero is written first so that today's number, found below, must come from this case's check
    // and not from the one before.
    tl::WriteSetting(Q("Settings"), Q("LastAutoUpdate"), 0);
    if (c.unreachable) {
      // A port that was just free: nothing listens there.
      QTcpServer probe;
      probe.listen(QHostAddress::LocalHost, 0);
      // The port has to be read before close, since serverPort gives 0 for a server that is not
      // listening.
      const quint16 port = probe.serverPort();
      probe.close();
      tl::oResourceVariables = std::make_unique<tl::clsResourceVariables>();
      // This case is plain HTTP to a host other than this machine, the kind of address the next
      // test expects IsSafeUpdateAddress to refuse.
      const bool elsewhere = QLatin1String(c.what) == QLatin1String("plain http page elsewhere");
      tl::oResourceVariables->Load(elsewhere ? QStringLiteral("updateurl=http://update.example.com:%1/info\r\n").arg(port)
                                             : QStringLiteral("updateurl=http://127.0.0.1:%1/info\r\n").arg(port));
    } else {
      UsePage(QStringLiteral("/info"), c.answer);
    }
    EXPECT_EQ(RunCheck(), nullptr) << c.what;
    ASSERT_EQ(messages.calls.size(), 1u) << c.what;
    EXPECT_EQ(messages.calls[0].prompt, Q("Transmission error. Please try again later.")) << c.what;
    // A failed check counts as the day's check too, so the start-up check does not try again until
    // the interval has passed.
    EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("LastAutoUpdate"), 0, true).ToLong(), tl::TodayDayNumber()) << c.what;
    EXPECT_FALSE(QFile::exists(tl::TempFolder + QStringLiteral("xltempfile.$$$"))) << c.what;
    EXPECT_FALSE(tl::bAutoUpdateBusy);
  }
}

// An address passes with HTTPS and a host, or with plain HTTP to this machine.
// 127.0.0.1.example.com shows why the whole host must be judged: it begins like a loopback address
// but is an ordinary name.
TEST(UpdateAddresses, HttpsOnlyAndCabinetsFromThePagesHost) {
  struct Case {
    const char* address;
    bool safe;
  } cases[] = {
      {"https://updates.example.com/info.cgi?v=1", true}, {"http://127.0.0.1:8080/info", true},
      {"http://localhost/info", true},                   {"http://[::1]:99/info", true},
      {"http://updates.example.com/info", false},        {"http://127.0.0.1.example.com/info", false},
      {"ftp://127.0.0.1/info", false},                   {"file:///tmp/info", false},
      {"https:///nohost", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tl::IsSafeUpdateAddress(Q(c.address)), c.safe) << c.address;

  const QString page = Q("https://updates.example.com/info.cgi?v=1");
  // The fragment of the page address names further hosts for cabinets, separated by commas; the
  // blank after the comma must do no harm. A fragment is not sent in an HTTP request, so the list
  // belongs to the configured address and not to the server's answer.
  const QString allowing = page + Q("#cabinethosts=cdn.example.net, mirror.example.org");
  struct Cabinet {
    const char* address;
    const QString* pageAddress;
    bool allowed;
  } cabinets[] = {
      {"https://updates.example.com/u.cab", &page, true},
      {"https://UPDATES.example.com/u.cab", &page, true},
      {"https://cdn.example.net/u.cab", &page, false},
      {"https://cdn.example.net/u.cab", &allowing, true},
      {"https://mirror.example.org/u.cab", &allowing, true},
      {"https://evil.example.com/u.cab", &allowing, false},
      {"http://updates.example.com/u.cab", &page, false},
  };
  for (const Cabinet& c : cabinets) {
    QString why;
    // Hosts are compared without regard to case, so UPDATES.example.com passes. HTTPS is required
    // even from the page's own host.
    EXPECT_EQ(tl::IsAllowedCabinetAddress(Q(c.address), *c.pageAddress, &why), c.allowed) << c.address;
    // A reason is given exactly when the address is refused. The string is new for each case, so
    // no earlier reason can be mistaken for this one.
    EXPECT_EQ(why.isEmpty(), c.allowed) << c.address;
  }
}

// The program's own loopback test means what Qt Network's does for every host an address can
// name (QUrl gives IPv4 in dotted decimal and IPv6 in one written form whatever the address said).
TEST(UpdateAddresses, PlainHttpOnlyToTheLoopbackAddressesQtNetworkKnows) {
  struct Case {
    const char* host;  // between "http://" and the path
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},        {"127.1", true},         {"127.255.255.254:8", true}, {"2130706433", true},
      {"0x7f.1", true},           {"0177.0.0.1", true},    {"[::1]", true},             {"[0:0:0:0:0:0:0:1]", true},
      {"[::ffff:127.0.0.1]", true}, {"[::ffff:7f00:1]", true}, {"[::1%25lo]", true},
      {"[::127.0.0.1]", false},   {"[::]", false},         {"0.0.0.0", false},          {"128.0.0.1", false},
      {"126.255.255.255", false}, {"[::ffff:128.0.0.1]", false}, {"[fe80::1%25lo]", false},
      {"127.0.0.1.", false},      {"127.0.0.1.5", false},  {"localhost.", false},       {"[v1.x]", false},
  };
  for (const Case& c : cases) {
    const QString address = Q("http://") + Q(c.host) + Q("/info");
    EXPECT_EQ(tl::IsSafeUpdateAddress(address), c.loopback) << c.host;
    // QHostAddress reads addresses and looks up no names, so plain localhost, which the program
    // accepts, cannot stand in this table. Where QUrl finds no valid host, the empty text gives an
    // address that is not loopback.
    EXPECT_EQ(QHostAddress(QUrl(address, QUrl::StrictMode).host()).isLoopback(), c.loopback) << c.host;
  }
}

TEST_F(UpdateCheckTest, DamagedDownloadsLeaveTheProgramFolderAloneAndTheProgramRunning) {
  const QByteArray cabinet = MakeCabinetBytes();
  // Each case is caught by a different check. With a cabinet of 600 bytes, the first sends 300 but
  // announces 600. The second sends and announces 300, a complete answer that only the page's size
  // shows to be short. The third has the right size, so only its content tells. In the last, the
  // size 4 matches the body "gone", which leaves the status.
  struct Case {
    const char* what;
    HttpAnswer answer;
    qint64 statedSize;
  } cases[] = {
      {"connection breaks off", {200, cabinet.left(cabinet.size() / 2), cabinet.size()}, cabinet.size()},
      {"shorter than the page says", {200, cabinet.left(cabinet.size() / 2)}, cabinet.size()},
      {"no cabinet at all", {200, QByteArray(cabinet.size(), 'x')}, cabinet.size()},
      {"server error", {404, "gone"}, 4},
  };
  for (const Case& c : cases) {
    messages.calls.clear();
    // The counters belong to the fixture, not to the case, so they start again here.
    launches = exits = 0;
    tltest::WriteFile(CabinetPath(), "OLD");
    // Routing the same path again replaces the answer of the case before.
    server.Route(QStringLiteral("/update.cab"), c.answer);
    UsePage(QStringLiteral("/info"), {200, FreePage(server.Url(QStringLiteral("/update.cab")), c.statedSize)});
    Download(RunCheck());
    EXPECT_EQ(launches, 0) << c.what;
    EXPECT_EQ(exits, 0) << c.what;
    // A cabinet already in the program folder may be replaced only by a download that passed its
    // checks, so the old content must still be there.
    EXPECT_EQ(tltest::ReadFile(CabinetPath()), QByteArray("OLD")) << c.what;
    EXPECT_FALSE(QFile::exists(CabinetPath() + QStringLiteral(".part"))) << c.what;
    ASSERT_EQ(messages.calls.size(), 1u) << c.what;
    EXPECT_EQ(messages.calls[0].prompt, Q("Transmission error. Please try again later.")) << c.what;
  }
}

TEST_F(UpdateCheckTest, CancelWhileThePageIsPendingEndsTheCheckQuietly) {
  // The last value makes the server note the request and then leave it unanswered, so the transfer
  // is still running when Cancel is pressed.
  UsePage(QStringLiteral("/info"), {200, "", -1, true});
  tl::StartUpdateCheck(nullptr);
  // A QPointer turns null when its window is destroyed, so the check after the wait can tell
  // whether the window lived through the events handled meanwhile.
  QPointer<tl::frmAutoUpdater> window = tl::LoadedAutoUpdater();
  ASSERT_NE(window, nullptr);
  // Waiting for the request makes sure that Cancel meets a transfer under way, not one that has
  // yet to reach the server.
  ASSERT_TRUE(WaitFor([this] { return !server.requests.isEmpty(); }));
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->TransferBusy());
  EXPECT_FALSE(window->cmdOK->isEnabled());
  window->cmdCancel_Click();
  EXPECT_TRUE(WaitFor([] { return tl::LoadedAutoUpdater() == nullptr; }));
  // A cancel is the user's own choice and gives no message, unlike a failed transfer, which gives
  // one.
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(UpdateCheckTest, StartUpCheckNeverWaitsForTheNetworkAndTimesOut) {
  UsePage(QStringLiteral("/info"), {200, "", -1, true});  // a server that never answers
  // The current hooks are copied so that only the time limit changes and the recording launch and
  // exit hooks stay.
  tl::UpdaterHooks hooks = tl::CurrentUpdaterHooks();
  // The give-up time is far above what the call may take, so a loaded machine cannot blur the two.
  hooks.transferTimeoutMs = 4000;
  tl::SetUpdaterHooks(hooks);
  // With the override on, bAdminValue decides about administrator rights, so the result does not
  // depend on who runs the tests.
  tl::bAdminOverride = true;
  tl::bAdminValue = true;
  tl::WriteSetting(Q("Settings"), Q("AutoUpdate"), 7);
  // Seven days ago with an interval of seven is the first day on which a check is due.
  tl::WriteSetting(Q("Settings"), Q("LastAutoUpdate"), tl::TodayDayNumber() - 7);

  auto* window = tl::NewMainWindow();
  // As at start-up, the main window is on the screen before its check starts. The disk's time to
  // read the network module for the first transfer (seconds on a cold machine) is no wait for the
  // network either: the module is in memory before the clock starts, as after any earlier check.
  window->show();
  QCoreApplication::processEvents();
  ASSERT_NE(tl::LoadProgramModule(tl::NetworkModulePath(), tl::network::kCreateEngineSymbol, Q("the network module")).function,
            nullptr);
  tltest::UnloadedClock timer;
  timer.start();
  tl::RunAutoUpdateCheck(window);
  // Two seconds is well below the four-second limit of the transfer, so a call that waited for the
  // transfer to give up would fail here.
  EXPECT_LT(timer.elapsed(), 2000);
  EXPECT_TRUE(tl::bAutoUpdateBusy);
  ASSERT_NE(tl::LoadedAutoUpdater(), nullptr);
  EXPECT_TRUE(tl::LoadedAutoUpdater()->Silent());
  // The call came back while the page is still awaited, whatever the clock says.
  EXPECT_TRUE(tl::LoadedAutoUpdater()->TransferBusy());

  // The longer wait leaves ample room for the transfer's four seconds on a loaded machine.
  EXPECT_TRUE(WaitFor([] { return tl::LoadedAutoUpdater() == nullptr; }, 20000));
  EXPECT_FALSE(tl::bAutoUpdateBusy);
  EXPECT_TRUE(messages.calls.empty());  // quiet at start-up
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("LastAutoUpdate"), 0, true).ToLong(), tl::TodayDayNumber());

  // Checked today: not due again; and never for a user who is not an administrator.
  tl::RunAutoUpdateCheck(window);
  EXPECT_EQ(tl::LoadedAutoUpdater(), nullptr);
  // Zero makes the check due again, so only the missing administrator rights can hold it back
  // below.
  tl::WriteSetting(Q("Settings"), Q("LastAutoUpdate"), 0);
  tl::bAdminValue = false;
  tl::RunAutoUpdateCheck(window);
  EXPECT_EQ(tl::LoadedAutoUpdater(), nullptr);
  EXPECT_FALSE(tl::bAutoUpdateBusy);
  // Settings outlive this test; an interval of 0 is never due, so no later main window starts a
  // check because of it.
  tl::WriteSetting(Q("Settings"), Q("AutoUpdate"), 0);
  delete window;
}

// ---- The page and the fixed texts ----

TEST(UpdatePageTest, ReadsThePageFormat) {
  using R = UpdatePageScan::Result;
  struct Case {
    const char* page;  // as stored: LF already made CR LF below
    R result;
    bool free;
    const char* version;
    const char* url;
    int size;
    const char* latest;
  } cases[] = {
      {"<!-- autoupdate:\nv=1.2\nu=http://h/x.cab\ns=1048576 bytes\n", R::Offer, true, "1.2", "http://h/x.cab", 1048576, ""},
      {"x <!-- AutoUpdate: y\nv=1.2\nu=http://h/x.cab\ns=\n", R::Offer, true, "1.2", "http://h/x.cab", 0, ""},
      {"<!-- latestversion:\nv=1.0\n<!-- update:\nv=2\nu=https://h/p=q\ns=10\n", R::Offer, false, "2", "https://h/p", 10, "1.0"},
      {"<!-- latestversion:\nv=1.0=beta\n", R::NoOffer, false, "", "", 0, "1.0"},
      {"<html></html>\n", R::NoOffer, false, "", "", 0, ""},
      {"<!-- update:\nv=2\nu=https://h/p\n", R::Unreadable, false, "", "", 0, ""},
      {"<!-- update:\nv=2\nno value here\ns=1\n", R::Unreadable, false, "", "", 0, ""},
      {"<!-- update:\nv=2\nu=C:\\setup.exe\ns=1\n", R::Unreadable, false, "", "", 0, ""},
      {"<!-- latestversion:\n", R::Unreadable, false, "", "", 0, ""},
      {"", R::Unreadable, false, "", "", 0, ""},
  };
  for (const Case& c : cases) {
    const QString stored = QString::fromUtf8(tl::UpdatePageTextMode(c.page));
    const UpdatePageScan scan = tl::ScanUpdatePage(stored);
    EXPECT_EQ(scan.result, c.result) << c.page;
    // For an unreadable page the other fields are left open, so only the result is compared.
    if (c.result == R::Unreadable) continue;
    EXPECT_EQ(scan.bFree, c.free) << c.page;
    EXPECT_EQ(scan.sVersion, Q(c.version)) << c.page;
    EXPECT_EQ(scan.sUrl, Q(c.url)) << c.page;
    EXPECT_EQ(scan.nSize, c.size) << c.page;
    EXPECT_EQ(scan.sLatestVersion, Q(c.latest)) << c.page;
  }
  // The stored copy turns every LF into CR LF, also one that already had its CR.
  EXPECT_EQ(tl::UpdatePageTextMode("a\nb\r\n"), QByteArray("a\r\nb\r\r\n"));
}

TEST(UpdatePageTest, RequestAddressDayNumbersAndUpdaterCommand) {
  // The day number is added as &z= only when the address has .cgi? in it, in upper or lower case
  // and not at its very start. The last address begins with .cgi? and so stays as it is.
  EXPECT_EQ(tl::UpdateRequestAddress(Q("http://h/u.cgi?v=1"), 42), Q("http://h/u.cgi?v=1&z=42"));
  EXPECT_EQ(tl::UpdateRequestAddress(Q("http://h/U.CGI?v=1"), 7), Q("http://h/U.CGI?v=1&z=7"));
  EXPECT_EQ(tl::UpdateRequestAddress(Q("http://h/page.html"), 42), Q("http://h/page.html"));
  EXPECT_EQ(tl::UpdateRequestAddress(Q(".cgi?x"), 42), Q(".cgi?x"));

  // A check is due once today minus the last day reaches the interval: 107 - 100 is 7 and due, 106
  // - 100 is 6 and not. An interval of 0 is never due, however long ago the last check was.
  EXPECT_TRUE(tl::AutoUpdateDue(7, 100, 107));
  EXPECT_FALSE(tl::AutoUpdateDue(7, 100, 106));
  EXPECT_FALSE(tl::AutoUpdateDue(0, 0, 50000));
  EXPECT_GT(tl::TodayDayNumber(), 45000);  // days since 30 December 1899

  // The updater is looked for in the folder of the running program, while the cabinet lies in the
  // program folder and has the language code in its name: update, de and .cab.
  const tl::UpdaterCommand command =
      tl::MakeUpdaterCommand(Q("/opt/My Tools,x/share/"), Q("de"), Q("/opt/My Tools,x/bin/brivex"));
  EXPECT_EQ(command.program, Q("/opt/My Tools,x/bin/update"));
  EXPECT_EQ(command.argument, Q("/opt/My Tools,x/share/updatede.cab,/opt/My Tools,x/bin/brivex,/opt/My Tools,x/share/"));
  EXPECT_EQ(command.CommandLine(), command.program + Q(" ") + command.argument);
  // The updater beside the program where it is there, else in the build tree's folder of its own.
  const QString tree = tltest::FreshDir(Q("updater-beside"));
  tltest::WriteFile(tree + Q("/apps/update/update"), "u");
  tltest::WriteFile(tree + Q("/apps/brivex/brivex"), "b");
  EXPECT_EQ(tl::UpdaterProgramBeside(tree + Q("/apps/brivex/brivex")), tree + Q("/apps/update/update"));
  // The question below is the same as before; only this added file changes the answer, since an
  // updater in the program's own folder comes first.
  tltest::WriteFile(tree + Q("/apps/brivex/update"), "u");
  EXPECT_EQ(tl::UpdaterProgramBeside(tree + Q("/apps/brivex/brivex")), tree + Q("/apps/brivex/update"));
}

}  // namespace

namespace {

TEST(UpdateTransferTest, StoresThePageInTextModeAndLeavesNothingAfterAFailure) {
  tltest::LocalHttpServer server;
  server.Route(QStringLiteral("/page"), {200, "a\nb\n"});
  const QString dir = tltest::FreshDir(QStringLiteral("transfer"));
  tl::UpdateTransfer transfer;
  bool finished = false;
  QObject::connect(&transfer, &tl::UpdateTransfer::Finished, [&finished](bool) { finished = true; });
  // The value true asks for text mode, so the 4 bytes of the page are stored as 6, each LF
  // becoming CR LF.
  transfer.Start(server.Url(QStringLiteral("/page")), dir + QStringLiteral("/page.txt"), true, 5000);
  EXPECT_TRUE(WaitFor([&finished] { return finished; }));
  EXPECT_TRUE(transfer.Ok()) << transfer.ErrorText().toStdString();
  EXPECT_EQ(tltest::ReadFile(dir + QStringLiteral("/page.txt")), QByteArray("a\r\nb\r\n"));

  // Without this reset the next wait would end at once on the first transfer's signal.
  finished = false;
  // No route exists for this path, so the server answers 404, and the error text begins with that
  // status.
  transfer.Start(server.Url(QStringLiteral("/missing")), dir + QStringLiteral("/missing.txt"), true, 5000);
  EXPECT_TRUE(WaitFor([&finished] { return finished; }));
  EXPECT_FALSE(transfer.Ok());
  EXPECT_TRUE(transfer.ErrorText().startsWith(QStringLiteral("404 : "))) << transfer.ErrorText().toStdString();
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/missing.txt")));
}

// A cancel ends the transfer from the event loop too, never from inside Cancel, and leaves no file.
TEST(UpdateTransferTest, CancelEndsTheTransferFromTheEventLoop) {
  tltest::LocalHttpServer server;
  server.Route(QStringLiteral("/hang"), {200, "", -1, true});
  const QString target = tltest::FreshDir(QStringLiteral("transfer-cancel")) + QStringLiteral("/page.txt");
  tl::UpdateTransfer transfer;
  // A count instead of a flag, so that a second Finished signal for the same transfer would show.
  int finished = 0;
  QObject::connect(&transfer, &tl::UpdateTransfer::Finished, [&finished](bool) { ++finished; });
  transfer.Start(server.Url(QStringLiteral("/hang")), target, true, 5000);
  ASSERT_TRUE(WaitFor([&server] { return !server.requests.isEmpty(); }));
  transfer.Cancel();
  // Cancel has returned but the signal has not come yet, so code that calls Cancel is not
  // interrupted by its own Finished handler.
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(WaitFor([&finished] { return finished > 0; }));
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(transfer.Ok());
  // The text tells a cancel from a time-out, which would also end this transfer without a file.
  EXPECT_EQ(transfer.ErrorText(), QStringLiteral("Cancelled"));
  EXPECT_FALSE(QFile::exists(target));
}

// Without a network module the program can use, a transfer fails as any other does: from the
// event loop, saying why, with no target file and nothing asked of the server.
TEST(UpdateTransferTest, AModuleThatCannotBeUsedFailsTheTransferAndSaysWhy) {
  const QString dir = tltest::FreshDir(QStringLiteral("transfer-module"));
  // Three ways for a module to fail: there is no such file, the library has no create function, or
  // it reports another version. The last two are built for this test.
  struct Case {
    const char* what;
    QString module;
    const char* says;  // the reason holds this
  } cases[] = {
      {"missing", dir + QStringLiteral("/libtl_network.so"), "libtl_network.so"},
      {"no factory", tltest::BuildPath(QStringLiteral("tests/shell/update/libtl_network_standin_no_factory.so")),
       "tl_network_create_engine"},
      {"another version", tltest::BuildPath(QStringLiteral("tests/shell/update/libtl_network_standin_other_version.so")),
       "the network module is of another version"},
  };
  const QByteArray saved = qgetenv("TL_NETWORK_MODULE");
  // The environment is shared by the whole process, so the guard puts the variable back however
  // the test is left. qgetenv gives the same empty result for an unset and an empty variable, and
  // both are restored as unset.
  const auto restore = qScopeGuard([&saved] {
    if (saved.isEmpty())
      qunsetenv("TL_NETWORK_MODULE");
    else
      qputenv("TL_NETWORK_MODULE", saved);
  });
  tltest::LocalHttpServer server;
  server.Route(QStringLiteral("/page"), {200, "a\n"});
  for (const Case& c : cases) {
    qputenv("TL_NETWORK_MODULE", QFile::encodeName(c.module));
    const QString target = dir + QStringLiteral("/page.txt");
    // An older file at the target must be gone after the failure, so that it cannot be taken for
    // the result of this transfer.
    tltest::WriteFile(target, "OLD");
    tl::UpdateTransfer transfer;
    int finished = 0;
    // It starts as true, so false afterwards proves that the signal itself reported the failure.
    bool finishedOk = true;
    QObject::connect(&transfer, &tl::UpdateTransfer::Finished, [&](bool ok) {
      ++finished;
      finishedOk = ok;
    });
    transfer.Start(server.Url(QStringLiteral("/page")), target, true, 5000);
    EXPECT_EQ(finished, 0) << c.what;  // never from inside Start
    // The transfer counts as busy until Finished comes, even though it has already no chance of
    // succeeding.
    EXPECT_TRUE(transfer.Busy()) << c.what;
    EXPECT_TRUE(WaitFor([&finished] { return finished > 0; })) << c.what;
    EXPECT_EQ(finished, 1) << c.what;
    EXPECT_FALSE(finishedOk) << c.what;
    EXPECT_FALSE(transfer.Ok()) << c.what;
    EXPECT_FALSE(transfer.Busy()) << c.what;
    EXPECT_TRUE(transfer.ErrorText().startsWith(QStringLiteral("The download cannot be started: "))) << c.what;
    EXPECT_TRUE(transfer.ErrorText().contains(Q(c.says))) << c.what << ": " << transfer.ErrorText().toStdString();
    EXPECT_FALSE(QFile::exists(target)) << c.what;
    // The server is shared by the cases and its list is not cleared, so an empty list means that
    // no case so far has sent a request.
    EXPECT_TRUE(server.requests.isEmpty()) << c.what;
  }
}

}  // namespace
