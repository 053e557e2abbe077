// Help topics: which page a Help button or Help > Help asks for, the help wrapper's checks, where
// pages are read from (the shipped folder or a compiled help file), and where they are shown.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Registry.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/help/F1Help.h"
#include "shell/help/HTMLHelp.h"
#include "shell/help/HelpViewer.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchTable.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "TestText.h"

namespace {

// Help pages are shown in web views. The web engine refuses to start as root without its
// sandbox switched off, and reads its switches once, when the first view is made.
class WebEngineSwitches : public ::testing::Environment {
 public:
  void SetUp() override {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--no-sandbox")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --no-sandbox --disable-gpu").trimmed());
  }
};
[[maybe_unused]] ::testing::Environment* const kWebEngineSwitches =
    ::testing::AddGlobalTestEnvironment(new WebEngineSwitches);

// Records every request the wrapper hands to the viewer instead of showing it.
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousMessages_ = tl::SetMessageSink(&messages);
    previousViewer_ = tl::SetHelpViewer([this](const tl::HelpRequest& r) {
      requests.push_back(r);
      return 7;
    });
    savedProgramFolder_ = tl::ProgramFolder;
    savedHelpFileName_ = tl::HelpFileName;
    savedContext_ = tl::CurrentHelpContext;
    program = tltest::FreshDir(Q("program")) + Q("/");
    tl::ProgramFolder = program;
    tl::HelpFileName = Q("brivex.chm");
    tltest::WriteFile(program + Q("help/Main.html"), "<html><head><title>Start</title></head></html>");
    tl::CurrentHelpContext = tl::Variant();
    tl::oHTMLHelp.reset();
  }
  void TearDown() override {
    tl::SetHelpViewer(std::move(previousViewer_));
    tl::SetMessageSink(previousMessages_);
    tl::ProgramFolder = savedProgramFolder_;
    tl::HelpFileName = savedHelpFileName_;
    tl::CurrentHelpContext = savedContext_;
    tl::oHTMLHelp.reset();
  }

  tl::RecordingMessageSink messages;
  std::vector<tl::HelpRequest> requests;
  QString program;

 private:
  tl::MessageSink* previousMessages_ = nullptr;
  tl::HelpViewerFunction previousViewer_;
  QString savedProgramFolder_;
  QString savedHelpFileName_;
  tl::Variant savedContext_;
};

// ---- The topic of a Help button ----

TEST_F(HelpTest, HelpButtonShowsThePageOfTheLastCommand) {
  struct Case {
    const char* context;  // as the dispatcher sets it
    const char* topic;    // what the viewer is asked for
  };
  const Case cases[] = {
      {"20245.html", "1048.html"},   // the five imports share one page
      {"20250.html", "1048.html"},
      {"20255.html", "1048.html"},
      {"20260.html", "1048.html"},
      {"20270.html", "1048.html"},
      {"20265.html", "20265.html"},  // the Access import wizard keeps its own
      {"20775.html", "20775.html"},  // Tools > Options
      {"1030.html", "1030.html"},    // the same dialog from the bar-only control
      {"20245.HTML", "20245.HTML"},  // letter case counts: no row matches
      {"", ""},                      // Help before any command
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    requests.clear();
    tl::SetHelpContext(tl::Variant(Q(c.context)));
    tl::ShowHelpTopic(tl::Variant(QString()));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, tl::HH_DISPLAY_TOPIC);
    EXPECT_EQ(requests[0].file, program + Q("brivex.chm"));
    EXPECT_EQ(requests[0].topic, Q(c.topic));
    EXPECT_EQ(requests[0].owner, nullptr);
  }
  EXPECT_TRUE(messages.calls.empty());
}

// ---- F1 ----

// F1 pressed in a widget: the key as the window system delivers it, through the application.
void PressF1(QWidget* target) {
  QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(target, &over);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

TEST_F(HelpTest, F1AsksForThePageOfTheWindowItIsPressedIn) {
  tl::InstallF1Help();
  tl::InstallF1Help();  // once, however often asked
  tltest::WriteFile(program + Q("help/frmStratify.html"), "<html></html>");
  tltest::WriteFile(program + Q("help/frmBenford.html"), "<html></html>");
  auto* main = tl::NewMainWindow();
  // Two dialogs made by name, one with a page given by its command, and a file dialog of the
  // second, which has no page of its own.
  auto* strata = new QDialog(main);
  strata->setObjectName(Q("frmStratify"));
  auto* strataField = new QLineEdit(strata);
  auto* benford = new QDialog(main);
  benford->setObjectName(Q("frmBenford"));
  auto* benfordList = new QListWidget(benford);
  auto* given = new QDialog(main);
  given->setObjectName(Q("frmNoPage"));
  given->setProperty("helpPage", Q("20630.html"));
  auto* chooser = new QDialog(benford);
  chooser->setObjectName(Q("QFileDialog"));
  auto* chooserEdit = new QLineEdit(chooser);
  auto* unnamed = new QDialog(main);
  tl::SetHelpContext(tl::Variant(Q("20245.html")));
  struct Case {
    QWidget* where;
    const char* page;
  };
  const Case cases[] = {
      {strataField, "frmStratify.html"},  // a control of the dialog: the dialog's page
      {strata, "frmStratify.html"},
      {benfordList, "frmBenford.html"},
      {given, "20630.html"},
      {chooserEdit, "frmBenford.html"},   // a dialog without a page: its owner's
      {unnamed, "1048.html"},             // none on the way: the last command's (the imports' page)
      {main, "1048.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    requests.clear();
    PressF1(c.where);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, tl::HH_DISPLAY_TOPIC);
    EXPECT_EQ(requests[0].topic, Q(c.page));
  }
  // Before any command the main window's page is the start page; a modified F1 is no help key.
  tl::SetHelpContext(tl::Variant());
  requests.clear();
  PressF1(main);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].topic, Q("Main.html"));
  requests.clear();
  QKeyEvent shifted(QEvent::KeyPress, Qt::Key_F1, Qt::ShiftModifier);
  QApplication::sendEvent(strataField, &shifted);
  EXPECT_TRUE(requests.empty());
  // Nobody there to read it: nothing is opened.
  tl::SetUnattendedRun(true);
  PressF1(strataField);
  tl::SetUnattendedRun(false);
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(messages.calls.empty());
  delete main;
}

TEST_F(HelpTest, TheDispatcherSetsTheContextOfEveryIdKnownOrNot) {
  auto* w = tl::NewMainWindow();
  w->CmdBars_Execute(99999, QString());  // an id no command has: sets the context, runs nothing
  EXPECT_EQ(tl::CurrentHelpContext.ToString(), Q("99999.html"));
  tl::ShowHelpTopic(tl::Variant(QString()));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].topic, Q("99999.html"));
  delete w;
}

TEST_F(HelpTest, AGivenTopicIsShownWithoutLookupAndContentsIgnoreTheContext) {
  tl::SetHelpContext(tl::Variant(Q("20245.html")));
  tl::ShowHelpTopic(tl::Variant(Q("20250.html")));
  tl::ShowHelpContents();
  tl::SetCurrentHelpPage(tl::Variant(Q("age.html")));  // changes nothing
  tl::ShowHelpTopic(tl::Variant(QString()));
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].topic, Q("20250.html"));
  EXPECT_EQ(requests[1].command, tl::HH_DISPLAY_TOC);
  EXPECT_EQ(requests[1].file, program + Q("brivex.chm"));
  EXPECT_EQ(requests[2].topic, Q("1048.html"));
}

TEST_F(HelpTest, TheHelpFileIsTheProgramFoldersOfTheCurrentLanguage) {
  // A language change takes effect at the next request.
  tltest::WriteFile(program + Q("brivexde.chm"), "not a real help file");
  tl::HelpFileName = Q("brivexde.chm");
  tl::ShowHelpTopic(tl::Variant(Q("Main.html")));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].file, program + Q("brivexde.chm"));

  // A help file only in the user's documents folder counts as missing when the program folder
  // has neither the file nor its pages: the fixed warning, and nothing is shown.
  const QString bare = tltest::FreshDir(Q("bare")) + Q("/");
  tltest::WriteFile(tltest::FreshDir(Q("docs")) + Q("/brivexfr.chm"), "x");
  tl::ProgramFolder = bare;
  tl::HelpFileName = Q("brivexfr.chm");
  tl::ShowHelpTopic(tl::Variant(Q("Main.html")));
  EXPECT_EQ(requests.size(), 1u);
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].prompt, Q("The file ") + bare + Q("brivexfr.chm does not exist.\n") +
                                          Q("Please make sure the correct path and file name have been specified."));
  EXPECT_EQ(messages.calls[0].title, Q("HTML Help Class"));
  EXPECT_EQ(messages.calls[0].buttons, tl::vbOKOnly | tl::vbExclamation);
}

// ---- The wrapper ----

TEST_F(HelpTest, WrapperChecksTheFileNameAndCompletesABareName) {
  tl::HTMLHelp h;
  h.setCHMFile(program + Q("BRIVEX.CHM"));  // the name check ignores letter case; the folder exists
  h.setHHTopicURL(Q("x.html"));
  tltest::WriteFile(program + Q("BRIVEX.CHM"), "x");
  h.HHDisplayTopicURL(nullptr);
  EXPECT_EQ(requests.size(), 1u);

  h.setCHMFile(program + Q("brivex.htm"));
  h.HHDisplayTopicURL(nullptr);
  EXPECT_EQ(requests.size(), 1u);
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].prompt, program + Q("brivex.htm is not a valid HTML Help file."));

  // A bare name is completed from the program folder and keeps the completed value.
  h.setCHMFile(Q("brivex.chm"));
  h.HHDisplayContents(nullptr);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(h.CHMFile(), program + Q("brivex.chm"));
  EXPECT_EQ(requests[1].file, program + Q("brivex.chm"));
}

TEST_F(HelpTest, WrapperPassesWindowTypeAndOwnerAsSet) {
  QWidget form;
  tl::HTMLHelp h;
  h.setCHMFile(program + Q("brivex.chm"));
  h.setHHTopicURL(Q("Main.html"));

  // Read before any display: the warning and 0.
  EXPECT_EQ(h.HHWndHandle(), 0);
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].prompt, Q("No HTML Help window handle to retrieve."));

  h.setHHWindow(Q("main"));
  h.HHDisplayTopicURL(&form);
  h.setHHWindow(Q("   "));
  h.setHHShowOnTop(true);
  h.HHDisplayTopicURL(&form);
  h.HHDisplayIndex(nullptr);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].file, program + Q("brivex.chm>main"));
  EXPECT_EQ(requests[0].owner, nullptr);  // not on top: no owner whatever the caller
  EXPECT_EQ(requests[1].file, program + Q("brivex.chm"));
  EXPECT_EQ(requests[1].owner, &form);
  EXPECT_EQ(requests[2].command, tl::HH_DISPLAY_INDEX);
  EXPECT_EQ(h.HHWndHandle(), 7);  // the index display recorded the handle too
}

TEST_F(HelpTest, PopupsShowLiteralTextAndResetTheirStyle) {
  tl::HTMLHelp h;
  h.setHHPopupType(4);
  h.setHHPopupTextBold(true);
  h.setHHPopupTextItalic(true);
  h.setHHPopupTextUnderline(true);
  EXPECT_EQ(h.PopupFontText(), Q("Arial, 10, ascii, Bold Italic Underline"));

  h.HHDisplayPopup(nullptr);  // empty text: nothing shown, style kept
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(h.PopupFontText(), Q("Arial, 10, ascii, Bold Italic Underline"));

  h.setHHPopupText(Q("Hint"));
  h.setHHPopupCustomColors(true);
  h.setHHPopupCustomTextColor(0x0000FF);
  h.HHDisplayPopup(nullptr);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, tl::HH_DISPLAY_TEXT_POPUP);
  EXPECT_EQ(requests[0].popup.pszText, Q("Hint"));
  EXPECT_EQ(requests[0].popup.clrForeground, 0x0000FFu);
  EXPECT_EQ(requests[0].popup.pszFont, Q("Arial, 10, ascii, Bold Italic Underline"));
  EXPECT_EQ(h.PopupFontText(), Q("Arial, 10, ascii, "));
}

TEST_F(HelpTest, VersionTextsAndReleaseNames) {
  EXPECT_EQ(tl::FormatFileVersionText(4, 74, 8702, 0), Q("4.74.8702.00"));
  EXPECT_EQ(tl::FormatFileVersionText(5, 0, 0, 3825), Q("5.00.3825"));
  EXPECT_EQ(tl::MapHHFriendlyName(Q("4.73.8412.00")), Q("1.21"));
  EXPECT_EQ(tl::MapHHFriendlyName(Q("9.9")), Q("unknown"));
  EXPECT_EQ(tl::MapIEFriendlyName(Q("5.50.3825.1300")), Q("5.5 Platform Preview"));
  EXPECT_EQ(tl::MinimumIEVersion(270), Q("5.0.2717.2000"));

  tl::HTMLHelp h;
  EXPECT_TRUE(h.HHVerifyMinConfig(26, 273));
  EXPECT_FALSE(h.HHVerifyMinConfig(15, 256));  // a code that selects no minimum fails
  EXPECT_EQ(h.HHFriendlyName(), Q("unknown"));
}

TEST_F(HelpTest, RegistrationOfAHelpFileFolder) {
  const QString store = tl::RegistryStoreFile(tl::HKEY_LOCAL_MACHINE);
  const QByteArray before = tltest::ReadFile(store);
  tltest::WriteFile(store, before + "\n[Software\\Microsoft\\Windows\\HTML Help]\n");
  const QString folder = tltest::FreshDir(Q("registered")) + Q("/");
  tltest::WriteFile(folder + Q("Library.chm"), "x");

  tl::HTMLHelp h;
  QString file = folder + Q("Library.chm");
  h.HHRegister(file);
  EXPECT_EQ(file, Q("Library.chm"));  // cut to the bare name
  QString bare = Q("library.CHM");
  h.HHCheckRegistry(bare);
  EXPECT_EQ(h.HHRegFileName(), Q("Library.chm"));  // as registered, so the file is found
  EXPECT_EQ(h.HHRegFilePath(), folder);
  EXPECT_TRUE(h.HHRegFileExists());

  // A bare name is completed from its registration before the program folder.
  QString find = Q("Library.chm");
  EXPECT_TRUE(h.EnsureFileExists(find));
  EXPECT_EQ(find, folder + Q("Library.chm"));

  // Registering again only tells so.
  QString again = folder + Q("Library.chm");
  h.HHRegister(again);
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_TRUE(messages.calls[0].prompt.endsWith(Q("HHRegister will not be run as no action need be taken.")));

  QString gone = Q("Library.chm");
  h.HHUnRegister(gone);
  EXPECT_EQ(h.HHRegFileName(), QString());
  tltest::WriteFile(store, before);
}

// ---- The pages ----

TEST(HelpPages, EveryPageTheProgramOpensIsShipped) {
  const QString folder = tl::JoinPath(tl::ProgramFolder, Q("help"));
  ASSERT_TRUE(tl::FolderExists(folder)) << folder.toStdString();
  std::vector<QString> pages = {Q("Main.html"), Q("contents.html"), Q("1048.html")};
  for (const tl::CommandEntry& e : tl::CommandTable()) pages.push_back(QString::number(e.id) + Q(".html"));
  for (const QString& page : pages) EXPECT_TRUE(tl::FileExists(tl::JoinPath(folder, page))) << page.toStdString();

  // The contents page links every command's page.
  const QString contents = QString::fromUtf8(tltest::ReadFile(tl::JoinPath(folder, Q("contents.html"))));
  for (const tl::CommandEntry& e : tl::CommandTable())
    EXPECT_TRUE(contents.contains(Q("href=\"") + QString::number(e.id) + Q(".html\""))) << e.id;
}

TEST(HelpPages, PagesAreFoundInTheFolderBesideTheHelpFileInAnyLetterCase) {
  const QString dir = tltest::FreshDir(Q("pages"));
  const QString chm = dir + Q("/brivex.chm");
  tltest::WriteFile(dir + Q("/help/Main.html"), "<title> Start  page </title>");
  tltest::WriteFile(dir + Q("/help/sub/Part.html"), "x");

  EXPECT_TRUE(tl::HelpFilePresent(chm));  // the pages folder alone is enough
  EXPECT_EQ(tl::LocateHelpPage(chm, Q("main.html")), dir + Q("/help/Main.html"));
  EXPECT_EQ(tl::LocateHelpPage(chm, Q("/sub/part.html#x")), dir + Q("/help/sub/Part.html"));
  EXPECT_EQ(tl::LocateHelpPage(chm, Q("../brivex.chm")), QString());  // never outside the folder
  EXPECT_EQ(tl::LocateHelpPage(chm, Q("Missing.html")), QString());

  // The tab key names the file found, so the tab reads the same page.
  const QString key = tl::HelpTabKey(chm, Q("main.html#top"));
  EXPECT_EQ(key, Q("its:") + chm + Q("::/Main.html"));
  EXPECT_EQ(tl::HelpPageFile(key), dir + Q("/help/Main.html"));
  EXPECT_EQ(tl::HelpTabKey(chm, Q("Missing.html")), Q("its:") + chm + Q("::/Missing.html"));
  EXPECT_EQ(tl::HelpPageCaption(dir + Q("/help/Main.html"), Q("Main.html")), Q("Start page"));
  EXPECT_EQ(tl::HelpPageCaption(dir + Q("/help/sub/Part.html"), Q("Part.html")), Q("Part.html"));
}

TEST(HelpPages, ACompiledHelpFileThatCannotBeReadGivesNoPage) {
  ASSERT_TRUE(tl::HelpFileReaderAvailable());
  const QString dir = tltest::FreshDir(Q("chm"));
  const QString chm = dir + Q("/brivex.chm");
  EXPECT_FALSE(tl::HelpFilePresent(chm));
  EXPECT_FALSE(tl::ExtractHelpFile(chm, dir + Q("/out")));  // no such file

  tltest::WriteFile(chm, QByteArray("ITSF") + QByteArray(200, '\0'));  // a damaged file
  EXPECT_TRUE(tl::HelpFilePresent(chm));
  EXPECT_FALSE(tl::ExtractHelpFile(chm, dir + Q("/out")));
  EXPECT_EQ(tl::LocateHelpPage(chm, Q("Main.html")), QString());
}

TEST(HelpPages, PagesUnpackedFromACompiledFileAreShownFromTheirCopy) {
  const QString dir = tltest::FreshDir(Q("chmcopy"));
  const QString chm = dir + Q("/brivex.chm");
  tltest::WriteFile(chm, "compiled");
  // A complete earlier unpack of this very file: its pages and the stamp of the file's size and
  // time.
  const QString unpacked = tl::UnpackedHelpFile(chm);
  EXPECT_EQ(QFileInfo(unpacked).fileName(), Q("brivex.chm"));
  EXPECT_NE(tl::FolderPart(unpacked), dir + Q("/"));
  const QString page = tl::HelpPagesFolder(unpacked) + Q("/20640.html");
  tltest::WriteFile(page, "<title>Age</title>");
  const QFileInfo info(chm);
  tltest::WriteFile(tl::FolderPart(unpacked) + Q(".unpacked"),
                    QByteArray::number(info.size()) + ' ' + QByteArray::number(info.lastModified().toMSecsSinceEpoch()));

  EXPECT_EQ(tl::LocateHelpPage(chm, Q("20640.html")), page);
  const QString key = tl::HelpTabKey(chm, Q("20640.html"));
  EXPECT_EQ(key, Q("its:") + unpacked + Q("::/20640.html"));
  EXPECT_EQ(tl::HelpPageFile(key), page);

  // A changed help file is unpacked anew; one that cannot be read leaves no stale page behind.
  tltest::WriteFile(chm, "compiled, but changed");
  EXPECT_EQ(tl::LocateHelpPage(chm, Q("20640.html")), QString());
  EXPECT_FALSE(tl::FileExists(page));
}

// ---- Where help is shown ----

class HelpShownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousMessages_ = tl::SetMessageSink(&messages);
    savedProgramFolder_ = tl::ProgramFolder;
    savedHelpFileName_ = tl::HelpFileName;
    program = tltest::FreshDir(Q("shown")) + Q("/");
    tl::ProgramFolder = program;
    tl::HelpFileName = Q("brivex.chm");
    tltest::WriteFile(program + Q("help/Main.html"), "<title>Start</title>");
    tltest::WriteFile(program + Q("help/contents.html"), "<title>Contents</title>");
    tltest::WriteFile(program + Q("help/20640.html"), "<title>Age</title>");
    tl::oHTMLHelp.reset();
  }
  void TearDown() override {
    for (tl::HelpViewer* v : tl::OpenHelpViewers()) delete v;
    tltest::UnloadAllWindows();
    tl::SetMessageSink(previousMessages_);
    tl::ProgramFolder = savedProgramFolder_;
    tl::HelpFileName = savedHelpFileName_;
    tl::oHTMLHelp.reset();
  }
  tl::frmMain* NewRoot() {
    // Loaded from the real program folder (the command bars read their layout there); the help
    // requests then go to this test's folder.
    tl::ProgramFolder = savedProgramFolder_;
    auto* w = tl::NewMainWindow();
    tl::oMainForm = w;
    w->Form_Load();
    w->show();
    QCoreApplication::processEvents();
    tl::ProgramFolder = program;
    messages.calls.clear();
    return w;
  }

  tl::RecordingMessageSink messages;
  QString program;

 private:
  tl::MessageSink* previousMessages_ = nullptr;
  QString savedProgramFolder_;
  QString savedHelpFileName_;
};

TEST_F(HelpShownTest, TopicsOpenAsHelpTabsOfTheMainWindow) {
  tl::frmMain* w = NewRoot();
  const int before = w->TabStrip1->count();
  tl::SetHelpContext(tl::Variant(Q("20640.html")));
  tl::ShowHelpTopic(tl::Variant(QString()));
  ASSERT_EQ(w->TabStrip1->count(), before + 1);
  const int tab = w->TabStrip1->currentIndex();
  EXPECT_EQ(w->TabKey(tab), Q("its:") + program + Q("brivex.chm::/20640.html"));
  EXPECT_EQ(w->TabStrip1->tabText(tab), Q("Age"));

  // The same topic again selects its tab; the contents get a tab of their own.
  tl::ShowHelpContents();
  EXPECT_EQ(w->TabKey(w->TabStrip1->currentIndex()), Q("its:") + program + Q("brivex.chm::/contents.html"));
  tl::ShowHelpTopic(tl::Variant(QString()));
  EXPECT_EQ(w->TabStrip1->count(), before + 2);
  // (The contents tab went in at the left, so the topic's tab moved one place right.)
  EXPECT_EQ(w->TabStrip1->currentIndex(), tab + 1);
  EXPECT_EQ(w->TabKey(w->TabStrip1->currentIndex()), Q("its:") + program + Q("brivex.chm::/20640.html"));
  EXPECT_NE(tl::oHTMLHelp->HHWndHandle(), 0);
  EXPECT_TRUE(tl::OpenHelpViewers().isEmpty());
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(HelpShownTest, WhileAModalDialogIsUpHelpOpensInAWindowOwnedByIt) {
  tl::frmMain* w = NewRoot();
  const int before = w->TabStrip1->count();
  auto* dialog = new QDialog(w);
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->show();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::activeModalWidget(), dialog);

  tl::ShowHelpTopic(tl::Variant(Q("20640.html")));
  EXPECT_EQ(w->TabStrip1->count(), before);
  ASSERT_EQ(tl::OpenHelpViewers().size(), 1);
  tl::HelpViewer* viewer = tl::OpenHelpViewers().first();
  EXPECT_EQ(viewer->parentWidget(), dialog);
  EXPECT_EQ(viewer->CurrentPage(), Q("20640.html"));
  EXPECT_EQ(viewer->CurrentFile(), program + Q("help/20640.html"));
  EXPECT_EQ(viewer->windowTitle(), Q("Age"));  // the page's title, not the help file's name

  // The next request reuses the window.
  tl::ShowHelpContents();
  EXPECT_EQ(tl::OpenHelpViewers().size(), 1);
  EXPECT_EQ(viewer->CurrentPage(), Q("contents.html"));
  EXPECT_EQ(viewer->windowTitle(), Q("Contents"));
  tl::ShowHelpTopic(tl::Variant(Q("20999.html")));
  EXPECT_EQ(viewer->windowTitle(), Q("Page not found"));
  delete dialog;  // takes its viewer along
  EXPECT_TRUE(tl::OpenHelpViewers().isEmpty());
}

// F1 pressed in a dialog that is not modal (the stratified and gap analyses are) opens the page in
// a window in front of that dialog, not in a tab of the main window behind it; F1 in the main
// window keeps opening tabs.
TEST_F(HelpShownTest, F1InADialogThatIsNotModalShowsHelpInFrontOfIt) {
  tl::InstallF1Help();
  tl::frmMain* w = NewRoot();
  const int before = w->TabStrip1->count();
  auto* dialog = new QDialog(w);
  dialog->setProperty("helpPage", Q("20640.html"));
  auto* field = new QLineEdit(dialog);
  dialog->show();
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  ASSERT_EQ(QApplication::activeModalWidget(), nullptr);
  field->setFocus();

  QTest::keyClick(dialog->windowHandle(), Qt::Key_F1);
  QCoreApplication::processEvents();
  EXPECT_EQ(w->TabStrip1->count(), before);
  ASSERT_EQ(tl::OpenHelpViewers().size(), 1);
  tl::HelpViewer* viewer = tl::OpenHelpViewers().first();
  EXPECT_EQ(viewer->parentWidget(), dialog);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_TRUE(viewer->isWindow());
  EXPECT_EQ(viewer->windowHandle()->transientParent(), dialog->windowHandle());  // kept above it
  EXPECT_EQ(viewer->CurrentPage(), Q("20640.html"));
  EXPECT_EQ(QApplication::activeWindow(), viewer);

  // F1 in the viewer itself reuses it; F1 in the main window opens a tab there.
  QTest::keyClick(viewer->windowHandle(), Qt::Key_F1);
  QCoreApplication::processEvents();
  EXPECT_EQ(tl::OpenHelpViewers().size(), 1);
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  QTest::keyClick(w->windowHandle(), Qt::Key_F1);
  QCoreApplication::processEvents();
  EXPECT_EQ(w->TabStrip1->count(), before + 1);
  EXPECT_EQ(tl::OpenHelpViewers().size(), 1);
  delete dialog;
  EXPECT_TRUE(tl::OpenHelpViewers().isEmpty());
}

}  // namespace
