/*
 * Gives the explorer's lists a steady millisecond count, a translation from Qt keys to numeric
 * codes, and right-click menus built from the window's own actions.
 */
#include "workspace/explorer/ExplorerLists.h"

#include <QAction>
#include <QMenu>

#include <chrono>

#include "shell/mainwindow/frmMain.h"

namespace tl {

// Only the difference between two readings means anything, since the clock's starting point is
// unspecified.
qint64 SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int ListKeyCode(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Right: return 39;
    case Qt::Key_Delete: return 46;
    case Qt::Key_A: return 65;
    case Qt::Key_F2: return 113;
    case Qt::Key_F5: return 116;
    default: return 0;
  }
}

void AddListMenuEntries(frmMain& window, QMenu* menu, std::initializer_list<ListMenuEntry> entries) {
  for (const ListMenuEntry& e : entries) {
    // Wrapped so that the characters are compared; == on the bare pointers would compare
    // addresses.
    if (QLatin1String(e.caption) == QLatin1String("-")) {
      menu->addSeparator();
      continue;
    }
    QAction* action = window.MenuItem(QString::fromLatin1(e.item));
    // Text the action already has wins over the entry's caption.
    if (action->text().isEmpty()) action->setText(QString::fromLatin1(e.caption));
    menu->addAction(action);
  }
}

}  // namespace tl
