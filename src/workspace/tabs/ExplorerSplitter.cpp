/*
 * Turns pointer positions within the bar into new Left values, which the caller applies.
 */
#include "workspace/tabs/ExplorerSplitter.h"

#include <cstdlib>

namespace tl {

void ExplorerSplitter::MouseDown(int x) {
  dragging_ = true;
  dragX_ = x;
}

std::optional<int> ExplorerSplitter::MouseMove(int x, int left) {
  if (!dragging_) return std::nullopt;
  const int delta = x - dragX_;
  if (std::abs(delta) < kMinStep) return std::nullopt;
  // x moves with the bar, so dragX_ stays fixed: pressed at 10, x 50 at left 3000 gives 3040.
  const int position = left + delta;
  if (position < kMinLeft || position > kMaxLeft) return std::nullopt;
  restoreLeft_ = 0;
  return position;
}

int ExplorerSplitter::DblClick(int left) {
  if (restoreLeft_ != 0) {
    const int back = restoreLeft_;
    restoreLeft_ = 0;
    return back;
  }
  restoreLeft_ = left;
  return 0;
}

}  // namespace tl
