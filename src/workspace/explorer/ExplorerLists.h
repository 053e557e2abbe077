#pragma once
// What the explorer's lists (tables, attached documents) share: the key codes their KeyUp
// handlers take, the quiet time after an in-place rename on a monotonic clock, and their
// right-click menus made of the window's menu items.
//
// User-interface thread only.

#include <QtGlobal>

#include <initializer_list>

class QMenu;

namespace tl {

class frmMain;

// Enter opens nothing this long after an in-place rename ended (the Enter that ended it).
constexpr qint64 kRenameQuietMs = 5000;

// Milliseconds on a monotonic clock: the quiet time after a rename survives midnight and clock
// changes.
qint64 SteadyMs();

// The platform's virtual key code of the keys the lists act on (Enter 13, Esc 27, Right 39,
// Delete 46, A 65, F2 113, F5 116); 0 for any other key.
int ListKeyCode(int qtKey);

// One entry of a right-click menu: a menu item of the window by name and its caption when the
// item has none yet; the caption "-" is a separator.
struct ListMenuEntry {
  const char* item;
  const char* caption;
};

// Adds the entries to menu in order.
void AddListMenuEntries(frmMain& window, QMenu* menu, std::initializer_list<ListMenuEntry> entries);

}  // namespace tl
