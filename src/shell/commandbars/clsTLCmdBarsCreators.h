#pragma once
// The builders of the bars that clsTLCmdBars makes on a window's kit: the two-pane status bar,
// the (hidden) message bar, the context menu 400 and the mini toolbar "MiniBar".
//
// User-interface thread only.

#include <QPointer>

class QMenu;
class QToolBar;
class QWidget;

namespace tl {

class clsTLCmdBars;
class CommandBars;
class CommandBarStatusBar;

class clsTLCmdBarsCreators {
 public:
  clsTLCmdBarsCreators() = default;

  // Keeps the owner and its kit.
  void Init(clsTLCmdBars* ooParent);
  // Pane 1 (fixed, empty text) and pane 2 (stretching, no borders).
  void CreateStatusBar(CommandBarStatusBar* StatusBar);
  // A close button, an "Options..." button (id 4003) and a fixed message.
  void CreateMessageBar(QWidget* MessageBar);
  // Fills the context menu with its six commands and puts a new filled "MiniBar" in the owner's
  // MiniToolBar.
  void CreateMiniToolbar(QPointer<QToolBar>& MiniToolBar, QMenu* ContextMenu);

  clsTLCmdBars* ParentBars = nullptr;
  QPointer<CommandBars> CmdBarsControl;
};

}  // namespace tl
