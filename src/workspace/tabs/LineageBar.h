#pragma once
// The bar between a table tab's grid and its lineage grid (picSplitter), as the pointer moves it.
// A drag grows the lineage grid by how far the pointer went up (shrinks it going down), in steps
// of at least kMinStep twips. A double-click folds the lineage grid away, remembering its height,
// and the next double-click gives it that height back; a drag in between forgets the height, so
// the next double-click folds again. One memory per window, shared by the bars of all its tabs.
//
// Plain state without widgets: the main window feeds it the pointer's y within the bar and
// applies the heights it answers. Twips throughout.

#include <optional>

namespace tl {

class LineageBarDrag {
 public:
  static constexpr int kMinStep = 60;
  // The height a folded lineage grid gets back when no height is remembered (a window that opens
  // with the grid folded from the last run).
  static constexpr int kDefaultHeight = 1755;

  // A button went down at y within the bar: a drag begins.
  void MouseDown(int y);
  // The pointer is at y within the bar: by how much the lineage grid grows (negative: shrinks),
  // or nothing (no drag, or a step below kMinStep). A step forgets the remembered height.
  std::optional<int> MouseMove(int y);
  void MouseUp() { dragging_ = false; }
  // A double-click on the bar of a lineage grid height high: the height to give it.
  int DblClick(int height);

  bool Dragging() const { return dragging_; }
  // The height the next double-click restores; nothing when it folds instead.
  std::optional<int> Remembered() const { return remembered_; }

 private:
  bool dragging_ = false;
  int dragY_ = 0;
  std::optional<int> remembered_;
};

}  // namespace tl
