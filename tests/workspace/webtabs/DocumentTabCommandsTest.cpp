// The document tab's menu: the state of its items when it opens, Attach, Detach and Close. The
// tabs here show help pages whose file is missing, which are document tabs without a web engine.

#include <QAction>
#include <QTabBar>

#include <gtest/gtest.h>

#include "shared/ui/FlexGrid.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/tabs/DocumentTabCommands.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"
#include "TestText.h"

namespace {

class DocumentTabCommandsTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    dir = tltest::FreshDir(Q("doctabs"));
    const QString db = MakeDatabase(dir + Q("/Work.db"), "CREATE TABLE Sales (Region VARCHAR(10));");
    w = NewRoot();
    ASSERT_TRUE(w->OpenDB(db));
    DocumentAttachmentHooksForTest();
  }
  void TearDown() override {
    tl::SetDocumentAttachmentHooks({});
    if (w) w->Attachments.reset();
    MainWindowFixture::TearDown();
  }

  void DocumentAttachmentHooksForTest() {
    tl::DocumentAttachmentHooks hooks;
    hooks.isAttachment = [this](tl::frmMain&, const QString& path) { return attached.contains(path); };
    hooks.attach = [this](tl::frmMain&, const QString& path) { attached.append(path); };
    hooks.detach = [this](tl::frmMain&, const QString& path) { attached.removeAll(path); };
    hooks.reloadDocuments = [this](tl::frmMain&) { ++reloads; };
    tl::SetDocumentAttachmentHooks(hooks);
  }

  // The window's attached-documents list stands for "a database with documents is open"; the
  // commands reach it only through the hooks above.
  void WithAttachments() {
    static int token = 0;
    w->Attachments = std::shared_ptr<tl::clsDocumentAttachments>(reinterpret_cast<tl::clsDocumentAttachments*>(&token),
                                                                  [](tl::clsDocumentAttachments*) {});
  }

  bool Enabled(const char* item) { return w->MenuItem(Q(item))->isEnabled(); }
  void SetStates(bool value) {
    for (const char* item : {"mnuTabDocPopupPrint", "mnuTabDocPopupAttach", "mnuTabDocPopupDetach"})
      w->MenuItem(Q(item))->setEnabled(value);
  }

  tl::WorkspaceWindow* w = nullptr;
  QString dir;
  QStringList attached;
  int reloads = 0;
};

TEST_F(DocumentTabCommandsTest, PopupStateFollowsTheDocumentAndItsAttachment) {
  const QString page = Q("its:") + dir + Q("/brivex.chm::/page.html");
  w->ShowTable(page, Q("Page"), false, QString());
  tl::clsBrowseTable* tab = w->BrowserTables->GetBrowserByKey(page);
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->browserType, Q("htm"));
  const QString path = tab->Table1->TableName;

  // Without a database with documents the items keep the state they had.
  SetStates(false);
  tl::mnuTabDocPopup_Click(*w);
  EXPECT_FALSE(Enabled("mnuTabDocPopupPrint"));
  EXPECT_FALSE(Enabled("mnuTabDocPopupAttach"));

  WithAttachments();
  tl::mnuTabDocPopup_Click(*w);
  EXPECT_TRUE(Enabled("mnuTabDocPopupPrint"));
  EXPECT_TRUE(Enabled("mnuTabDocPopupAttach"));
  EXPECT_FALSE(Enabled("mnuTabDocPopupDetach"));

  tl::mnuTabDocPopupAttach_Click(*w);
  EXPECT_EQ(attached, QStringList({path}));
  EXPECT_EQ(reloads, 1);
  tl::mnuTabDocPopup_Click(*w);
  EXPECT_FALSE(Enabled("mnuTabDocPopupAttach"));
  EXPECT_TRUE(Enabled("mnuTabDocPopupDetach"));

  tl::mnuTabDocPopupDetach_Click(*w);
  EXPECT_TRUE(attached.isEmpty());
  EXPECT_EQ(reloads, 2);

  // A table tab offers none of the three.
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::mnuTabDocPopup_Click(*w);
  EXPECT_FALSE(Enabled("mnuTabDocPopupPrint"));
  EXPECT_FALSE(Enabled("mnuTabDocPopupAttach"));
  EXPECT_FALSE(Enabled("mnuTabDocPopupDetach"));
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(DocumentTabCommandsTest, AttachWithoutDocumentsDoesNothingAndCloseClosesAtOnce) {
  const QString page = Q("its:") + dir + Q("/brivex.chm::/page.html");
  w->ShowTable(Q("Sales"), QString(), false, QString());
  w->ShowTable(page, Q("Page"), false, QString());
  tl::mnuTabDocPopupAttach_Click(*w);
  EXPECT_TRUE(attached.isEmpty());
  EXPECT_EQ(reloads, 0);

  // An unaltered document closes without a question; the neighbouring tab is selected.
  tl::mnuTabDocPopupClose_Click(*w);
  EXPECT_EQ(w->BrowserTables->GetBrowserByKey(page), nullptr);
  ASSERT_EQ(w->TabStrip1->count(), 1);
  EXPECT_EQ(w->TabKey(w->TabStrip1->currentIndex()), Q("Sales"));
  EXPECT_TRUE(messages.calls.empty());
}

}  // namespace
