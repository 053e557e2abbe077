// The explorer pane's bars: PaneBarDrag, and the window's handlers that move vSplitter and vSplit
// and store their places (settings "WindowPos" vSplitter and vSplit).

#include "workspace/explorer/PaneBars.h"

#include <QEvent>
#include <QFrame>
#include <QMouseEvent>

#include <cstdlib>

#include "shared/Settings.h"
#include "shared/ui/WindowPlacement.h"
#include "workspace/WorkspaceWindow.h"

namespace tl {

// y is measured within the bar, which follows the pointer, so dragY_ stays the grip point for the
// whole drag. Gripped at 20 with top 1000, a pointer at 65 gives 1045, while 40 is only 20 away
// and gives nothing.
std::optional<int> PaneBarDrag::MouseMove(int y, int top, int minTop, int maxTop) const {
  if (!dragging_) return std::nullopt;
  const int distance = y - dragY_;
  if (std::abs(distance) < kMinStep) return std::nullopt;
  const int proposed = top + distance;
  if (proposed < minTop || proposed > maxTop) return std::nullopt;
  return proposed;
}

namespace {

// Event filter that hands a bar's mouse events to a function; the bar is its parent and so deletes
// it.
class BarEvents : public QObject {
 public:
  BarEvents(QObject* parent, std::function<void(QEvent::Type, int)> handler) : QObject(parent), handler_(std::move(handler)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        // Qt reports pixels, while the drag state and the layout count in twips.
        handler_(event->type(), PixelsToTwips(static_cast<int>(static_cast<QMouseEvent*>(event)->position().y())));
        // Ends the event here, so the bar's own mouse handling does not run.
        return true;
      default:
        return false;
    }
  }

 private:
  std::function<void(QEvent::Type, int)> handler_;
};

}  // namespace

void WorkspaceWindow::WirePaneBars() {
  vSplitter->setCursor(Qt::SizeVerCursor);
  vSplit->setCursor(Qt::SizeVerCursor);
  vSplitter->installEventFilter(new BarEvents(vSplitter, [this](QEvent::Type type, int y) {
    if (type == QEvent::MouseButtonPress) vSplitter_MouseDown(y);
    if (type == QEvent::MouseMove) vSplitter_MouseMove(y);
    if (type == QEvent::MouseButtonRelease) vSplitterDrag_.MouseUp();
    // Qt sends the second press of a double click as this event instead of a press, so it starts
    // no drag.
    if (type == QEvent::MouseButtonDblClick) vSplitter_DblClick();
  }));
  vSplit->installEventFilter(new BarEvents(vSplit, [this](QEvent::Type type, int y) {
    if (type == QEvent::MouseButtonPress) vSplit_MouseDown(y);
    if (type == QEvent::MouseMove) vSplit_MouseMove(y);
    if (type == QEvent::MouseButtonRelease) vSplitDrag_.MouseUp();
  }));
}

void WorkspaceWindow::vSplitter_MouseDown(int y) { vSplitterDrag_.MouseDown(y); }

void WorkspaceWindow::vSplitter_MouseMove(int y) {
  const int height = Layout().frameLV.Height;
  const std::optional<int> top =
      vSplitterDrag_.MouseMove(y, Layout().vSplitter.Top, PaneBarDrag::TreeBarMin(), PaneBarDrag::TreeBarMax(height));
  if (!top) return;
  // Stored at each accepted step, so releasing the button has nothing left to save.
  WriteSetting(QStringLiteral("WindowPos"), QStringLiteral("vSplitter"), *top);
  MoveVSplitter(*top);
}

void WorkspaceWindow::vSplitter_DblClick() {
  // Leaves the tree 315 twips: with TreeView1 at 60 the bar goes to 375. The drag band is not
  // consulted.
  const int top = Layout().TreeView1.Top + 315;
  WriteSetting(QStringLiteral("WindowPos"), QStringLiteral("vSplitter"), top);
  MoveVSplitter(top);
  LoadListView(QString());
}

void WorkspaceWindow::vSplit_MouseDown(int y) { vSplitDrag_.MouseDown(y); }

void WorkspaceWindow::vSplit_MouseMove(int y) {
  const int height = Layout().frameLV.Height;
  // A pane lower than 3000 twips leaves no valid top: at 2900 the maximum is 2320, below the
  // minimum of 2400, and the bar stays put.
  const std::optional<int> top =
      vSplitDrag_.MouseMove(y, Layout().vSplit.Top, PaneBarDrag::DocumentsBarMin(), PaneBarDrag::DocumentsBarMax(height));
  if (!top) return;
  WriteSetting(QStringLiteral("WindowPos"), QStringLiteral("vSplit"), *top);
  MoveVSplit(*top);
}

}  // namespace tl
