// The bar above a table tab's lineage grid, worked with the mouse: double-clicks fold the lineage
// grid away and bring it back, drags resize it, the remembered height belongs to the window. And
// what a table tab does not show: a web tab's address box and toolbar.

#include <QFrame>
#include <QGroupBox>
#include <QTabBar>
#include <QTest>

#include "TabsTestSupport.h"
#include "workspace/tabs/LineageBar.h"

namespace tabstest {
namespace {

using tl::clsBrowseTable;

class LineageBarTest : public TabsTest {
 protected:
  void SetUp() override {
    TabsTest::SetUp();
    tl::bAuditTrail = true;
    w = NewWindow();
    w->ShowTable(Q("Sales"), QString(), false, QString());
    w->ShowTable(Q("Items"), QString(), false, QString());
    items = Tab(w, Q("Items"));
    sales = Tab(w, Q("Sales"));
    ASSERT_TRUE(items && sales);
    area = tl::PixelsToTwips(w->frameMain->height()) - tl::PixelsToTwips(w->TabStrip1->height()) -
           tl::PixelsToTwips(w->TabStrip1->y());
  }

  static void DoubleClick(clsBrowseTable* tab) {
    QTest::mouseDClick(tab->picSplitter, Qt::LeftButton, {}, tab->picSplitter->rect().center());
  }
  // Presses the middle of the tab's bar, moves the pointer up by each of pixels in turn (the
  // pointer stays where it is on the screen while the bar moves under it) and lets go.
  static void Drag(clsBrowseTable* tab, std::initializer_list<int> pixelsUp) {
    QFrame* bar = tab->picSplitter;
    const QPoint start = bar->mapToGlobal(bar->rect().center());
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->mapFromGlobal(start));
    for (int up : pixelsUp) QTest::mouseMove(bar, bar->mapFromGlobal(start - QPoint(0, up)));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->mapFromGlobal(start - QPoint(0, *(pixelsUp.end() - 1))));
  }
  static long StoredHeight() { return tl::ReadSetting(Q("WindowPos"), Q("aGridHeight"), -1, true).ToLong(); }
  // The table grid has the rest of the tab when the lineage grid is height high.
  int GridHeightWith(int height) const {
    return area - clsBrowseTable::kDataControlHeight - clsBrowseTable::kSplitterHeight - height;
  }

  tl::WorkspaceWindow* w = nullptr;
  clsBrowseTable* items = nullptr;
  clsBrowseTable* sales = nullptr;
  int area = 0;
};

TEST_F(LineageBarTest, DoubleClicksFoldTheLineageGridAwayAndBringItBack) {
  ASSERT_TRUE(items->picSplitter->isVisible());
  ASSERT_TRUE(items->picSplitter->isEnabled());
  EXPECT_EQ(items->picSplitter->cursor().shape(), Qt::SizeVerCursor);
  const QRect gridBefore = items->Grid->geometry();
  const QRect lineageBefore = items->aGrid->geometry();
  ASSERT_EQ(items->LineageGridHeight(), 1755);
  ASSERT_GT(lineageBefore.height(), 0);

  DoubleClick(items);
  EXPECT_EQ(items->LineageGridHeight(), 0);
  EXPECT_EQ(items->aGrid->height(), 0);
  EXPECT_EQ(items->GridHeight(), GridHeightWith(0));
  EXPECT_GT(items->Grid->height(), gridBefore.height());
  // The bar now lies at the bottom of the tab, under the data control.
  EXPECT_EQ(items->picSplitter->y(), items->Adodc->y() + items->Adodc->height());
  EXPECT_EQ(StoredHeight(), 0);

  DoubleClick(items);
  EXPECT_EQ(items->LineageGridHeight(), 1755);
  EXPECT_EQ(items->Grid->geometry(), gridBefore);
  EXPECT_EQ(items->aGrid->geometry(), lineageBefore);
  EXPECT_EQ(StoredHeight(), 1755);

  // The remembered height is the window's: folded in one tab, it is given to the next bar
  // double-clicked, in whichever tab.
  DoubleClick(items);
  EXPECT_EQ(items->LineageGridHeight(), 0);
  w->TabStrip1->setCurrentIndex(w->TabStrip1->currentIndex() == 0 ? 1 : 0);
  ASSERT_EQ(w->SelectedBrowserTable(), sales);
  ASSERT_TRUE(sales->picSplitter->isVisible());
  sales->SetLineageGridHeight(900);
  w->BrowserTables->Resize(Q("Sales"));
  DoubleClick(sales);
  EXPECT_EQ(sales->LineageGridHeight(), 1755);
  // Nothing is remembered now: a grid that was folded otherwise (a window that opens with it
  // folded) unfolds to the first height.
  w->BrowserTables->ResizeAGrid(Q("Sales"), 0, 0);
  DoubleClick(sales);
  EXPECT_EQ(sales->LineageGridHeight(), tl::LineageBarDrag::kDefaultHeight);
}

TEST_F(LineageBarTest, DragsResizeTheLineageGridAndForgetTheFoldedHeight) {
  const int start = items->LineageGridHeight();
  // Below the smallest step nothing moves.
  ASSERT_LT(tl::PixelsToTwips(3), tl::LineageBarDrag::kMinStep);
  Drag(items, {3});
  EXPECT_EQ(items->LineageGridHeight(), start);

  // Up enlarges it, down makes it smaller; each step is stored.
  Drag(items, {10});
  const int grown = items->LineageGridHeight();
  EXPECT_NEAR(grown, start + tl::PixelsToTwips(10), tl::PixelsToTwips(1));
  EXPECT_EQ(items->GridHeight(), GridHeightWith(grown));
  EXPECT_EQ(StoredHeight(), grown);
  Drag(items, {-20});
  EXPECT_NEAR(items->LineageGridHeight(), grown - tl::PixelsToTwips(20), tl::PixelsToTwips(1));

  // Folded, then dragged: the drag forgets the folded height, so the next double-click folds.
  DoubleClick(items);
  ASSERT_EQ(items->LineageGridHeight(), 0);
  Drag(items, {10});
  const int dragged = items->LineageGridHeight();
  EXPECT_GT(dragged, 0);
  DoubleClick(items);
  EXPECT_EQ(items->LineageGridHeight(), 0);
  DoubleClick(items);
  EXPECT_EQ(items->LineageGridHeight(), dragged);

  // Dragged far past the top, the lineage grid takes the whole tab and no more; on the way back
  // the bar follows the pointer again.
  Drag(items, {2000, 1000});
  const int room = area - clsBrowseTable::kDataControlHeight - clsBrowseTable::kSplitterHeight;
  EXPECT_EQ(items->GridHeight(), 0);
  EXPECT_EQ(items->LineageGridHeight(), room);
  Drag(items, {2000, -30});
  EXPECT_NEAR(items->LineageGridHeight(), room - tl::PixelsToTwips(30), tl::PixelsToTwips(2));
  // Past the bottom it folds flat.
  Drag(items, {-20000});
  EXPECT_EQ(items->LineageGridHeight(), 0);
  EXPECT_EQ(StoredHeight(), 0);
}

TEST_F(LineageBarTest, TableAndHelpTabsShowNoAddressBox) {
  const QString help = Q("its:") + dir + Q("/brivex.chm::/Main.html");
  w->ShowTable(help, Q("Help Index"), false, QString());
  clsBrowseTable* helpTab = Tab(w, help);
  ASSERT_TRUE(helpTab);
  for (clsBrowseTable* tab : {items, sales, helpTab}) {
    EXPECT_FALSE(tab->IsWebTab()) << tab->key.toStdString();
    w->BrowserTables->Show(tab->key);
    w->BrowserTables->Resize();
    EXPECT_FALSE(tab->cmbAddress->isVisible()) << tab->key.toStdString();
    EXPECT_FALSE(tab->tbBrowser->isVisible()) << tab->key.toStdString();
    EXPECT_FALSE(tab->lblAddress->isVisible()) << tab->key.toStdString();
  }
}

}  // namespace
}  // namespace tabstest
