#include "shell/mainwindow/MainWindowLayout.h"

namespace tl {

namespace {

// The controls refuse a negative size; the refused assignment leaves the old value.
void SetWidth(TwipRect& r, int32_t width) {
  if (width >= 0) r.Width = width;
}
void SetHeight(TwipRect& r, int32_t height) {
  if (height >= 0) r.Height = height;
}

}  // namespace

void LayOutMainWindow(MainWindowLayout& l) {
  constexpr int32_t kMargin = 120;
  l.clLeft = l.barsLeft + kMargin;
  l.clRight = l.barsRight - kMargin;
  l.clTop = l.barsTop + kMargin;
  l.clBot = l.barsBot - kMargin;
  l.clHeight = l.clBot - l.clTop;
  l.clWidth = l.clRight - l.clLeft;

  // Explorer pane: it ends where the user left the bar hSplitter; a bar at 0 hides the pane.
  l.frameLV.Left = l.clLeft;
  l.frameLV.Top = l.clTop;
  SetHeight(l.frameLV, l.clHeight);
  SetWidth(l.frameLV, l.hSplitter.Left == 0 ? 0 : l.hSplitter.Left - l.frameLV.Left);

  SetWidth(l.TreeView1, l.frameLV.Width - 2 * l.ListView1.Left);
  SetWidth(l.ListView1, l.TreeView1.Width);
  SetWidth(l.lvAttachments, l.TreeView1.Width);
  SetWidth(l.vSplitter, l.ListView1.Width);
  SetWidth(l.vSplit, l.ListView1.Width);

  l.hSplitter.Top = l.frameLV.Top;
  SetHeight(l.hSplitter, l.frameLV.Height);

  if (l.bShowTreeView) {
    l.TreeView1.Top = 0;
    SetHeight(l.TreeView1, l.vSplitter.Top - l.TreeView1.Top);
    l.ListView1.Top = l.vSplitter.Top + l.vSplitter.Height;
    SetHeight(l.ListView1, l.frameLV.Height - l.ListView1.Top);
    l.TreeView1.Visible = true;
    l.vSplitter.Visible = true;
  } else {
    l.ListView1.Top = 0;
    SetHeight(l.ListView1, l.frameLV.Height - 2 * l.ListView1.Top);
    l.TreeView1.Visible = false;
    l.vSplitter.Visible = false;
  }

  if (l.bShowAttachments) {
    l.lvAttachments.Visible = true;
    l.vSplit.Visible = true;
    l.lvAttachments.Top = l.vSplit.Top + l.vSplit.Height;
    SetHeight(l.lvAttachments, l.frameLV.Height - (l.vSplit.Top + l.vSplit.Height));
    SetHeight(l.ListView1, l.vSplit.Top - l.ListView1.Top);
  } else {
    l.lvAttachments.Visible = false;
    l.vSplit.Visible = false;
  }

  // Tab area: it starts after the bar, counted from the window's edge and not from clLeft, so
  // with the bar at 0 it begins at the bar's width.
  l.frameMain.Top = l.frameLV.Top;
  l.frameMain.Left = l.hSplitter.Left + l.hSplitter.Width;
  SetWidth(l.frameMain, l.clWidth - l.frameLV.Width - l.hSplitter.Width);
  SetHeight(l.frameMain, l.frameLV.Height);

  SetHeight(l.TabStrip1, l.lblFontSizeHeight + 120);
  SetWidth(l.TabStrip1, l.frameMain.Width - 2 * l.TabStrip1.Left);
}

}  // namespace tl
