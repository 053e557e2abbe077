#pragma once
// Small services the program's windows share: opening a file or address with the desktop's
// program for it, a wait that keeps the windows responsive, finding a loaded form by name and
// waiting until it is gone, emptying a collection, the administrator test, and selecting items
// of list views, tree views and combo boxes by key or text, optionally passing the selection on
// to the main window's handlers as if the user had clicked.
//
// Forms: a form is a top-level QWidget (QWidget::isWindow()). "Loaded" means constructed and not
// yet destroyed, shown or not; a form is unloaded by deleting it (WA_DeleteOnClose or delete).
// Its name is its objectName, or, when that is empty, its class name without namespace (a form
// is a class named as the form, so every instance of frmMain is named "frmMain").
//
// List views and tree views: a list view of the program is a QTreeWidget used flat (top-level
// items only, columns for the report view, no root decoration); a tree view is a QTreeWidget.
// The routines work on any QAbstractItemView with a model, so a QListWidget or a QTreeView over
// another model serves too:
//  - a list view's items are the rows under the view's root index, numbered from 1 in row order;
//    a tree view's nodes are all rows, parents before their children (depth first, row order);
//  - an item's key is the text stored under kItemKeyRole in its column 0 ("Table=Orders",
//    "View=...", "Doc=<path>"); its text is the display text of column 0;
//  - an item is selected when its column-0 index is selected in the view's selection model.
// A combo box is a QComboBox with entries numbered from 0.
//
// The main window's handlers are called by name through Qt's meta-object system, so this layer
// needs nothing of the main window but these two invokable members (slots or Q_INVOKABLE):
//   void ListView1_DblClick();                        // opens the selected explorer item
//   void TreeView1_NodeClick(const QModelIndex& node); // lists the clicked node's items
// A window without them is left alone.
//
// User-interface thread only. Delay and WaitForFormClose run pending events while they wait, so
// the program's own handlers may run in between.

#include <QAbstractItemView>
#include <QComboBox>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QWidget>

#include <cstddef>

namespace tl {

// The item data role that holds the key of a list-view item or tree-view node (column 0).
inline constexpr int kItemKeyRole = Qt::UserRole;

// The form's name: objectName, else its class name without namespace. Empty for null.
QString FormName(const QWidget* form);

// Asks the desktop to open the file or address (a text with a scheme of two or more letters,
// such as "https:" or "mailto:", is an address; anything else a path). Failures are not
// reported. An unattended run (UnattendedRun) starts no desktop program: it names the file or
// address on the error stream instead.
void ShellOpen(const QString& file);

// Returns after the given number of seconds (fractions allowed), running pending events and then
// sleeping 100 ms in turn. Measured on a monotonic clock, so midnight or a clock change does not
// lengthen it. Zero, negative or not-a-number returns at once.
void Delay(double seconds);

// The loaded form with exactly that name (letter case counts), the earliest loaded when several
// share it; nullptr when none.
QWidget* FindLoadedForm(const QString& name);
bool IsFormLoaded(const QString& name);

// Returns when no form of that name is loaded: sleeps 50 ms and then runs pending events, in
// turn. A form that is only hidden stays loaded, so callers wait only on forms that delete
// themselves when closed.
void WaitForFormClose(const QString& name);

// Removes the first item as many times as the collection held items at the start; an empty or
// missing (null) collection stays as it is. Any container with size(), empty(), begin() and
// erase(iterator).
template <class Collection>
void ClearCollection(Collection& collection) {
  const std::size_t count = static_cast<std::size_t>(collection.size());
  for (std::size_t i = 0; i < count && !collection.empty(); ++i) collection.erase(collection.begin());
}
template <class Collection>
void ClearCollection(Collection* collection) {
  if (collection) ClearCollection(*collection);
}

// bAdminValue when bAdminOverride is set ("/admin=y" or "/admin=n"); otherwise whether the
// program runs as root (effective user id 0).
bool IsAdministrator();

// ---- List views ----

void SelectAllItems(QAbstractItemView* listView);
void DeselectAllItems(QAbstractItemView* listView);
int SelectedItemCount(const QAbstractItemView* listView);

// The n-th (from 1) selected item in list order, as its column-0 index; invalid when there are
// fewer than n selected items or n < 1.
QModelIndex NthSelectedItem(const QAbstractItemView* listView, int n);

// Removes the first item whose text equals text exactly (letter case counts).
void RemoveItemByText(QAbstractItemView* listView, const QString& text);

// Selects the first item keyed "Table=", "Doc=" or "View=" (prefix in exact case) followed by
// name in any letter case, leaving other selections as they are and making it the current item;
// with bOpen then calls window's ListView1_DblClick. Items with other keys ("DB=...") are never
// chosen; when nothing matches nothing changes.
void SelectItemByKey(QObject* window, QAbstractItemView* listView, const QString& name, bool bOpen);

// Makes the first node whose whole key equals key in any letter case the one selected and
// current node; with bClick then calls window's TreeView1_NodeClick with it. No match: nothing
// happens.
void SelectNodeByKey(QObject* window, QAbstractItemView* treeView, const QString& key, bool bClick);

// ---- Combo boxes ----

// Makes the first entry equal to text in any letter case the current entry; when there is none
// the selection stays.
void SelectComboItem(QComboBox* combo, const QString& text);

}  // namespace tl
