#pragma once
// The two bars inside the explorer pane, as the pointer moves them: vSplitter between the folder
// tree and the table list, vSplit between the table list and the documents list. A drag moves a
// bar in steps of at least kMinStep twips, and only to a top inside its band (a step that would
// leave the band is dropped, the bar is not pulled onto the bound).
//
// Plain state without widgets: the main window feeds it the pointer's y within the bar and
// applies the tops it answers. Twips throughout.

#include <optional>

namespace tl {

class PaneBarDrag {
 public:
  static constexpr int kMinStep = 30;

  // The band of vSplitter (315 to 0.6 of the pane's height) and of vSplit (2400 to 0.8 of it).
  static int TreeBarMin() { return 315; }
  static int TreeBarMax(int paneHeight) { return paneHeight * 6 / 10; }
  static int DocumentsBarMin() { return 2400; }
  static int DocumentsBarMax(int paneHeight) { return paneHeight * 8 / 10; }

  void MouseDown(int y) {
    dragging_ = true;
    dragY_ = y;
  }
  // The pointer is at y within the bar whose top is top: the new top, or nothing when the bar
  // stays (no drag, a step below kMinStep, or a top outside minTop..maxTop).
  std::optional<int> MouseMove(int y, int top, int minTop, int maxTop) const;
  void MouseUp() { dragging_ = false; }
  bool Dragging() const { return dragging_; }

 private:
  bool dragging_ = false;
  int dragY_ = 0;
};

}  // namespace tl
