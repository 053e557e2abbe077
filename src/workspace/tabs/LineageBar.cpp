#include "workspace/tabs/LineageBar.h"

#include <cstdlib>

namespace tl {

void LineageBarDrag::MouseDown(int y) {
  dragging_ = true;
  dragY_ = y;
}

std::optional<int> LineageBarDrag::MouseMove(int y) {
  if (!dragging_) return std::nullopt;
  const int distance = dragY_ - y;
  if (std::abs(distance) < kMinStep) return std::nullopt;
  remembered_.reset();
  return distance;
}

int LineageBarDrag::DblClick(int height) {
  if (remembered_) {
    const int back = *remembered_;
    remembered_.reset();
    return back;
  }
  // A grid that is folded already (it opened so) has nothing worth remembering: it unfolds.
  if (height <= 0) return kDefaultHeight;
  remembered_ = height;
  return 0;
}

}  // namespace tl
