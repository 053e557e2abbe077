#pragma once
// The bar between the explorer pane and the tab area, as the pointer moves it. The bar's Left
// is the layout's only input for the split (0 folds the explorer pane away). A drag moves the
// bar in steps of at least kMinStep twips and only within kMinLeft to kMaxLeft (a step that
// would leave that range is dropped, the bar is not pulled onto the bound); a double-click folds
// the pane away and the next one brings it back where it was, unless a drag came in between.
//
// Plain state without widgets: the main window feeds it the pointer's x within the bar and
// applies the positions it answers. Twips throughout.

#include <optional>

namespace tl {

class ExplorerSplitter {
 public:
  static constexpr int kMinLeft = 2025;
  static constexpr int kMaxLeft = 8425;
  static constexpr int kMinStep = 30;

  // A button went down at x within the bar: a drag begins.
  void MouseDown(int x);
  // The pointer is at x within the bar whose Left is left: the bar's new Left, or nothing when
  // the bar stays (no drag, a step below kMinStep, or a place outside the range). A move clears
  // the remembered position.
  std::optional<int> MouseMove(int x, int left);
  void MouseUp() { dragging_ = false; }
  // A double-click on the bar whose Left is left: the Left to move it to (the remembered one, or
  // 0 to fold the pane, remembering left).
  int DblClick(int left);

  bool Dragging() const { return dragging_; }
  // The position the next double-click restores; 0 when it folds instead.
  int RestoreLeft() const { return restoreLeft_; }

 private:
  bool dragging_ = false;
  int dragX_ = 0;
  int restoreLeft_ = 0;
};

}  // namespace tl
