// The main window's test-set menu over the test-set databases of the program folder.
#include <QAction>
#include <QFile>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FormRegistry.h"
#include "shell/commandbars/CommandBars.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/mainwindow/TestSetMenu.h"
#include "shell/mainwindow/frmMain.h"
#include "support/TestEnv.h"
#include "TestText.h"

namespace {

// A dialog that only notes what it was opened with (its name and the second argument) and then
// declines to be shown.
class RecordingForm : public tl::DialogForm {
 public:
  RecordingForm(QString name, QStringList& opened) : name_(std::move(name)), opened_(opened) {}
  bool Initialize(const std::vector<tl::Variant>& args) override {
    opened_.append(name_ + Q(":") + (args.size() > 2 ? args[2].ToString() : QString()));
    return false;
  }

 private:
  QString name_;
  QStringList& opened_;
};

class TestSetMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedProgramFolder = tl::ProgramFolder;
    tl::ProgramFolder = tltest::FreshDir(Q("prog")) + Q("/");
    previousSink = tl::SetMessageSink(&messages);
    // These tests look at the program folder's databases; the program's own source (the user's
    // test-set folder) is taken out and put back afterwards.
    programSource = tl::SetTestSetFolderSource({});
  }
  void TearDown() override {
    tl::SetTestSetFolderSource(programSource);
    tl::SetMessageSink(previousSink);
    tl::ProgramFolder = savedProgramFolder;
  }
  void Databases(const QStringList& names) {
    for (const QString& name : names) tltest::WriteFile(tl::ProgramFolder + Q("TestSets/") + name, "SQLite format 3");
  }
  // Captions and tags of the visible items, in menu order.
  static QStringList Visible(QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) {
      if (a->isVisible()) out.append(a->text() + Q("|") + a->data().toString());
    }
    return out;
  }

  QString savedProgramFolder;
  tl::TestSetFolderSource programSource;
  tl::RecordingMessageSink messages;
  tl::MessageSink* previousSink = nullptr;
};

TEST_F(TestSetMenuTest, ListsTheTestSetDatabasesThenAdvanced) {
  Databases({Q("Stock TestSets.db"), Q("audit testsets.DB"), Q("Year End  TestSets.mdb"), Q("TestSets.db"),
             Q("Stock TestSets.db.bak"), Q("notes.txt")});
  tl::frmMain window;
  window.UpdateTestSetMenu();
  QMenu* menu = window.mnuAnalysisTestSets();
  EXPECT_TRUE(menu->menuAction()->isVisible());
  EXPECT_EQ(Visible(menu), (QStringList{Q("audit Test Sets|audit testsets.DB"), Q("Stock Test Sets|Stock TestSets.db"),
                                        Q("Year End Test Sets|Year End  TestSets.mdb"), Q("-|"),
                                        Q("&Advanced...|Advanced")}));
  EXPECT_TRUE(menu->actions().at(3)->isSeparator());

  // A database item opens the wizard on it, Advanced the manager, both modeless, each with the
  // item's tag as the second argument; the items run through the registered menu handler.
  QStringList opened;
  for (const char* form : {"frmTestSetWizard1", "frmTestSets"}) {
    const QString name = Q(form);
    tl::RegisterFormFactory(name, [&opened, name]() -> std::unique_ptr<tl::DialogForm> {
      return std::make_unique<RecordingForm>(name, opened);
    });
  }
  menu->actions().at(1)->trigger();
  menu->actions().at(4)->trigger();
  tl::RegisterFormFactory(Q("frmTestSetWizard1"), {});
  tl::RegisterFormFactory(Q("frmTestSets"), {});
  EXPECT_EQ(opened, (QStringList{Q("frmTestSetWizard1:Stock TestSets.db"), Q("frmTestSets:Advanced")}));
  EXPECT_TRUE(messages.calls.empty());

  // Fewer databases later: the items of the longer list do not stay behind.
  QFile::remove(tl::ProgramFolder + Q("TestSets/Stock TestSets.db"));
  QFile::remove(tl::ProgramFolder + Q("TestSets/Year End  TestSets.mdb"));
  window.UpdateTestSetMenu();
  EXPECT_EQ(Visible(menu), (QStringList{Q("audit Test Sets|audit testsets.DB"), Q("-|"), Q("&Advanced...|Advanced")}));
}

// The ribbon's "Test Sets" list (1040) offers the menu's items, and choosing one opens what the
// item opens; without databases it says where none were found.
TEST_F(TestSetMenuTest, TheRibbonListOffersTheSameItems) {
  Databases({Q("Stock TestSets.db"), Q("audit testsets.DB")});
  tl::frmMain window;
  auto bars = std::make_shared<tl::clsTLCmdBars>();
  bars->oCmdBars = new tl::CommandBars(&window);
  window.oCmdBars = bars;
  tl::CommandBarControl* gallery = bars->oCmdBars->EnsureControl(1040, tl::kControlGallery, Q("Test Sets"));
  window.UpdateTestSetMenu();
  QStringList items;
  for (const tl::GalleryItem& item : gallery->Items()) items.append(QString::number(item.Id) + Q(":") + item.Caption + Q("|") + item.Tag);
  EXPECT_EQ(items, (QStringList{Q("0:audit Test Sets|audit testsets.DB"), Q("1:Stock Test Sets|Stock TestSets.db"),
                                Q("3:&Advanced...|Advanced")}));

  QStringList opened;
  for (const char* form : {"frmTestSetWizard1", "frmTestSets"}) {
    const QString name = Q(form);
    tl::RegisterFormFactory(name, [&opened, name]() -> std::unique_ptr<tl::DialogForm> {
      return std::make_unique<RecordingForm>(name, opened);
    });
  }
  for (int id : {1, 3}) {
    gallery->SelectedItemId = id;
    window.CmdBars_Execute(1040, QString());
  }
  tl::RegisterFormFactory(Q("frmTestSetWizard1"), {});
  tl::RegisterFormFactory(Q("frmTestSets"), {});
  EXPECT_EQ(opened, (QStringList{Q("frmTestSetWizard1:Stock TestSets.db"), Q("frmTestSets:Advanced")}));
  EXPECT_TRUE(messages.calls.empty());

  for (const QString& name : {Q("Stock TestSets.db"), Q("audit testsets.DB")}) QFile::remove(tl::ProgramFolder + Q("TestSets/") + name);
  window.UpdateTestSetMenu();
  ASSERT_EQ(gallery->Items().size(), 1u);
  EXPECT_TRUE(gallery->Items()[0].Label);
  EXPECT_TRUE(gallery->Items()[0].Caption.startsWith(Q("No test-set databases in "))) << gallery->Items()[0].Caption.toStdString();
}

TEST_F(TestSetMenuTest, WithoutDatabasesTheMenuIsHidden) {
  tl::frmMain bare;
  EXPECT_FALSE(bare.mnuAnalysisTestSets()->menuAction()->isVisible());  // no TestSets folder at all

  Databases({Q("TestSets.db"), Q("TestSets.db.bak")});
  EXPECT_TRUE(tl::TestSetMenuEntries(tl::ProgramFolder).isEmpty());
  tl::frmMain window;
  window.UpdateTestSetMenu();
  EXPECT_FALSE(window.mnuAnalysisTestSets()->menuAction()->isVisible());
}

// The program lists the user's own test-set folder, into which the shipped databases are copied
// on first use; a database the user changed is not copied over.
TEST_F(TestSetMenuTest, TheProgramListsTheUsersFolderWithTheShippedDatabases) {
  ASSERT_TRUE(programSource);  // installed by the program's wiring
  tl::SetTestSetFolderSource(programSource);
  Databases({Q("Tallomir Stock TestSets.db")});
  const QString userCopy = tl::TestSetMenuFolder() + Q("/Tallomir Stock TestSets.db");
  QFile::remove(userCopy);
  tl::frmMain window;
  window.UpdateTestSetMenu();
  EXPECT_EQ(Visible(window.mnuAnalysisTestSets()),
            (QStringList{Q("Tallomir Stock Test Sets|Tallomir Stock TestSets.db"), Q("-|"), Q("&Advanced...|Advanced")}));
  EXPECT_TRUE(QFile::exists(userCopy));
  EXPECT_NE(tl::TestSetMenuFolder(), tl::ProgramFolder + Q("TestSets"));
  tltest::WriteFile(userCopy, "changed by the user");
  window.UpdateTestSetMenu();
  EXPECT_EQ(tltest::ReadFile(userCopy), QByteArray("changed by the user"));
  QFile::remove(userCopy);
}

}  // namespace
