#pragma once
// The main window's pane arithmetic, apart from the widgets so it can be checked with numbers:
// the explorer pane on the left (folder tree, table list, attached documents, with their bars),
// the vertical bar hSplitter, and the tab area on the right.
//
// Units are twips (15 per pixel), as the stored bar positions and the stated defaults are. Every
// rectangle is relative to its container: frameLV, hSplitter and frameMain to the client area;
// the lists and bars of the explorer pane to frameLV; TabStrip1 to frameMain.
//
// A width or height below 0 is refused, as the controls refuse it: that one assignment is skipped
// and the control keeps its previous value, which later steps then read. There is no clamping
// and no minimum size otherwise.

#include <cstdint>

namespace tl {

struct TwipRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Visible = true;
};

struct MainWindowLayout {
  // ---- Inputs ----
  // The area the command bars leave free, in the client area's coordinates.
  int32_t barsLeft = 0, barsTop = 0, barsRight = 0, barsBot = 0;
  bool bShowTreeView = false;
  // Documents are on and the open database has attached documents.
  bool bShowAttachments = false;
  // Height of one line of the table font (the hidden label lblFontSize).
  int32_t lblFontSizeHeight = 0;

  // ---- Controls: their current places, updated in place ----
  // Starting values are the window's design: bars 135 high (vSplitter, vSplit) and 120 wide
  // (hSplitter), vSplit at 4680, ListView1 and TabStrip1 at the left edge of their frames.
  TwipRect frameLV;
  TwipRect TreeView1;
  TwipRect vSplitter{0, 1200, 0, 135};
  TwipRect ListView1;
  TwipRect vSplit{0, 4680, 0, 135};
  TwipRect lvAttachments;
  TwipRect hSplitter{3015, 0, 120, 0};
  TwipRect frameMain;
  TwipRect TabStrip1;

  // ---- Outputs: the client rectangle, 120 twips in from each edge of the free area ----
  int32_t clLeft = 0, clTop = 0, clRight = 0, clBot = 0, clHeight = 0, clWidth = 0;
};

// Lays the panes out for the current inputs.
void LayOutMainWindow(MainWindowLayout& l);

}  // namespace tl
