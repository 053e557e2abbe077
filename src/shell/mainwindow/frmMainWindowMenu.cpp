// The main window's menu items by name, its recent-item menus and its window list.
//
// The recent lists themselves are process-wide (clsMRU); this file only copies them into one
// window's menus, the command bars' controls and the address boxes, and walks every loaded main
// window for the broadcasts. The window list names the loaded main windows (in load order), this
// window's tabs and the result windows this window owns; a gallery of the command bars (id 1037)
// shows the same entries under the same indices, so choosing an entry there and clicking the menu
// element have one effect.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabBar>

#include <algorithm>
#include <utility>
#include <vector>

#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/ui/FormsHelpers.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/clsMRU.h"

namespace tl {

namespace {

const QLatin1String kMainFormName("frmMain");
const QLatin1String kResultFormName("frmBrowseTable");
const QLatin1String kWindowList("mnuWinWindows");
const QLatin1String kRecentDatabases("mnuFileRecent");
const QLatin1String kRecentDocuments("mnuFileDocRecent");
// A tab's entry is its key followed by these blanks, so that a table named like a window or a
// result window still has an entry of its own; the click strips them again.
const QLatin1String kTabSuffix("   ");
const QLatin1String kTabTag("2");
const QLatin1String kResultTag("1");
const QLatin1String kSeparator("-");

// The control ids of the command bars this file fills.
constexpr int kWindowGalleryId = 1037;
constexpr int kRecentDocsPopupId = 1021;
constexpr int kWindowGalleryWidth = 390;

// The menus the arrays' elements are shown in, with their captions.
QString ArrayMenuCaption(const QString& arrayName) {
  if (arrayName == kRecentDatabases) return QStringLiteral("&Recent Databases");
  if (arrayName == kRecentDocuments) return QStringLiteral("Recent Documents");
  if (arrayName == kWindowList) return QStringLiteral("&Window");
  return QString();
}

bool IsMenuArray(const QString& name) { return !ArrayMenuCaption(name).isEmpty(); }

// ---- Load order of forms ----

// Qt keeps its top-level widgets in a hash, so it cannot say in which order windows were made. The
// window list is in the order of the program's forms collection, which is load order: each main
// window takes its number when it is made (StampFormOrder), and any other form listed here the
// first time a listing sees it, which for a result window is the window-list refresh its opening
// causes.
const char* const kFormSerialProperty = "tlFormSerial";

quint64 FormSerial(QWidget* form) {
  static quint64 counter = 0;
  const QVariant stamp = form->property(kFormSerialProperty);
  if (stamp.isValid()) return stamp.toULongLong();
  form->setProperty(kFormSerialProperty, ++counter);
  return counter;
}

bool IsFormWindow(const QWidget* w) {
  if (!w || !w->isWindow()) return false;
  const Qt::WindowType type = w->windowType();
  return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
}

// The loaded forms named name, oldest first.
QList<QWidget*> LoadedForms(const QString& name) {
  QList<QWidget*> forms;
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget* w : windows) {
    if (IsFormWindow(w) && FormName(w) == name) forms.append(w);
  }
  for (QWidget* w : forms) FormSerial(w);
  std::stable_sort(forms.begin(), forms.end(), [](QWidget* a, QWidget* b) { return FormSerial(a) < FormSerial(b); });
  return forms;
}

// The main windows, as frmMain where they are one. A form only named "frmMain" has none of the
// members the broadcasts call and is left out of them.
QList<QPointer<frmMain>> LoadedMainWindows() {
  QList<QPointer<frmMain>> windows;
  for (QWidget* w : LoadedForms(kMainFormName)) {
    if (auto* m = qobject_cast<frmMain*>(w)) windows.append(m);
  }
  return windows;
}

// A result window's members, read by name: they are properties of that window.
QObject* ResultParent(const QWidget* form) { return form->property("parentForm").value<QObject*>(); }
QString ResultTable(const QWidget* form) { return form->property("TableName").toString(); }

void BringForward(QWidget* form) {
  if (form->isMinimized()) form->showNormal();
  form->show();
  form->raise();
  form->activateWindow();
}

// One element of a menu-item array: caption, tag and visible, as the element's properties. A
// caption "-" makes the element a separator, as it does in a menu.
void SetElement(QAction* item, const QString& caption, const QString& tag, bool visible) {
  item->setText(caption);
  item->setSeparator(caption == kSeparator);
  item->setData(tag);
  item->setVisible(visible);
}

QString ElementTag(const QAction* item) { return item->data().toString(); }

}  // namespace

void StampFormOrder(QWidget* form) {
  if (form) FormSerial(form);
}

// ---- Menu items by name ----

struct frmMain::MenuItemStore {
  // Keyed name + "#" + index; a plain item is element 0 of its name.
  QHash<QString, QAction*> items;
  // Elements made per name: the highest index made + 1.
  QHash<QString, int> counts;
  QHash<QString, QMenu*> popups;

  static QString Key(const QString& name, int index) { return name + QLatin1Char('#') + QString::number(index); }
};

frmMain::MenuItemStore& frmMain::MenuItems() const {
  // Made on first use: the window's constructor belongs to its load and knows nothing of menus.
  auto* self = const_cast<frmMain*>(this);
  if (!self->menuItems_) self->menuItems_ = std::make_shared<MenuItemStore>();
  return *self->menuItems_;
}

QMenu* frmMain::MenuItemsPopup(const QString& arrayName) {
  MenuItemStore& store = MenuItems();
  if (QMenu* menu = store.popups.value(arrayName)) return menu;
  auto* menu = new QMenu(ArrayMenuCaption(arrayName), this);
  menu->setObjectName(arrayName == kWindowList         ? QStringLiteral("mnuWin")
                      : arrayName == kRecentDatabases ? QStringLiteral("mnuFileRecentDBs")
                      : arrayName == kRecentDocuments ? QStringLiteral("mnuFileDocRecentDocs")
                                                       : arrayName + QStringLiteral("Menu"));
  store.popups.insert(arrayName, menu);
  // Elements made before the menu was asked for join it in index order.
  for (int i = 0; i < store.counts.value(arrayName, 0); ++i) {
    if (QAction* item = store.items.value(MenuItemStore::Key(arrayName, i))) menu->addAction(item);
  }
  return menu;
}

QAction* frmMain::FindMenuItem(const QString& name, int index) const {
  if (!menuItems_) return nullptr;
  return menuItems_->items.value(MenuItemStore::Key(name, index));
}

int frmMain::MenuItemCount(const QString& name) const {
  const int made = menuItems_ ? menuItems_->counts.value(name, 0) : 0;
  return std::max(made, 1);
}

QAction* frmMain::MenuItem(const QString& name, int index) {
  if (index < 0) return nullptr;
  if (QAction* existing = FindMenuItem(name, index)) return existing;
  MenuItemStore& store = MenuItems();
  // Elements are made in index order, so an array's menu lists them in that order; one asked
  // for past the end brings the missing ones with it, hidden.
  const int first = store.counts.value(name, 0);
  QAction* made = nullptr;
  for (int i = first; i <= index; ++i) {
    auto* item = new QAction(this);
    item->setObjectName(name);
    item->setProperty("Index", i);
    if (IsMenuArray(name)) {
      item->setText(QStringLiteral("n/a"));
      item->setVisible(i == 0);
      MenuItemsPopup(name)->addAction(item);
    }
    connect(item, &QAction::triggered, this, [this, name, i]() {
      EnsureMenuHandlersRegistered();
      RunMenuHandler(*this, name, i);
    });
    store.items.insert(MenuItemStore::Key(name, i), item);
    store.counts.insert(name, i + 1);
    made = item;
  }
  return made;
}

// ---- Recent-item menus ----

void frmMain::UpdateMRU() {
  // The lists go with the root window; a further window that outlives it has none to show.
  if (!oMRU) return;
  if (oCmdBars) {
    oCmdBars->ClearMRU(QStringLiteral("RecentFiles"));
    // Oldest first: the ribbon's list takes each file it is given as its newest.
    for (int i = oMRU->Count; i >= 1; --i) oCmdBars->AddToMRU(QStringLiteral("RecentFiles"), oMRU->Params[i]);
  }
  // A database is listed by its shown text; the item's tag is what it opens.
  for (int i = 1; i <= oMRU->Count; ++i)
    SetElement(MenuItem(kRecentDatabases, i - 1), ShownReference(oMRU->Captions[i]), oMRU->Params[i], true);
}

void frmMain::UpdateMRUDOC() {
  if (!oMRUDOCS) return;
  for (int i = 1; i <= oMRUDOCS->Count; ++i)
    SetElement(MenuItem(kRecentDocuments, i - 1), oMRUDOCS->Captions[i], QString(), true);
  UpdateCmdBarRecentDocsMenu();
}

void frmMain::UpdateCmdBarRecentDocsMenu() {
  if (!oCmdBars || !oMRUDOCS) return;
  CommandBarControl* popup = oCmdBars->FindControl(kRecentDocsPopupId);
  if (!popup) return;
  CommandBarControls& buttons = popup->Controls();
  buttons.Clear();
  // The buttons get the ids 1 to Count, in list order; no command is bound to those ids. The kit
  // keeps one control per id, so a button made by an earlier refresh comes back with its old
  // caption: the caption is set each time.
  for (int i = 1; i <= oMRUDOCS->Count; ++i) {
    const QString caption = oMRUDOCS->Captions[i];
    if (CommandBarControl* button =
            oCmdBars->AddButton(&buttons, kControlButton, i, caption, false, QString(), 0, QString()))
      button->setText(caption);
  }
}

void frmMain::UpdateMRUWEB() {
  if (!oMRUWEB) return;
  // Every tab's address box, whatever its control index: after tabs were closed the indices
  // need not run from 1 without gaps, and a box left out would keep an old list.
  for (QComboBox* box : AddressBoxes()) {
    // The box's text is the address being shown or typed; refilling its list must not lose it.
    const QString text = box->currentText();
    const QSignalBlocker quiet(box);
    box->clear();
    for (int i = 1; i <= oMRUWEB->Count; ++i) box->addItem(oMRUWEB->Captions[i]);
    if (box->isEditable())
      box->setEditText(text);
    else
      box->setCurrentIndex(box->findText(text));
  }
}

void frmMain::UpdateAllMRUs() {
  for (const QPointer<frmMain>& w : LoadedMainWindows()) {
    if (w) w->UpdateMRU();
    if (w) w->UpdateMRUDOC();
    if (w) w->UpdateMRUWEB();
  }
}

void frmMain::mnuFileRecent_Click(int Index) {
  const QAction* item = FindMenuItem(kRecentDatabases, Index);
  if (!item) return;
  OpenDBForm(ElementTag(item).isEmpty() ? item->text() : ElementTag(item));
}

void frmMain::mnuFileDocRecent_Click(int Index) {
  const QAction* item = FindMenuItem(kRecentDocuments, Index);
  if (!item) return;
  const QString document = item->text();
  ShowTable(document, QString(), false, QString());
  EnsureRecentLists();
  oMRUDOCS->Add(document, document);
  UpdateAllMRUs();
}

// ---- Window list ----

void frmMain::UpdateWindowMenu(const QString& ClosingTable) {
  const int count = MenuItemCount(kWindowList);
  if (!ClosingTable.isEmpty()) {
    // The closing window is still loaded, so a rebuild would list it again: drop its entries.
    bool resultLeft = false;
    for (int i = 0; i < count; ++i) {
      QAction* item = FindMenuItem(kWindowList, i);
      if (!item) continue;
      if (ElementTag(item) == kResultTag && item->text() == ClosingTable) item->setVisible(false);
      if (ElementTag(item) == kResultTag && item->isVisible()) resultLeft = true;
    }
    if (!resultLeft) {
      for (int i = 0; i < count; ++i) {
        QAction* item = FindMenuItem(kWindowList, i);
        if (item && item->text() == kSeparator) item->setVisible(false);
      }
    }
    EnableMenuItems();
    UpdateCmdBarWindowMenu();
    return;
  }

  for (int i = 1; i < count; ++i) {
    if (QAction* item = FindMenuItem(kWindowList, i)) item->setVisible(false);
  }
  int n = 0;
  for (QWidget* form : LoadedForms(kMainFormName)) {
    SetElement(MenuItem(kWindowList, n++), form->windowTitle(), QString(), true);
    if (form != this) continue;
    for (int t = 0; t < TabStrip1->count(); ++t)
      SetElement(MenuItem(kWindowList, n++), TabKey(t) + kTabSuffix, kTabTag, true);
  }
  bool separated = false;
  for (QWidget* form : LoadedForms(kResultFormName)) {
    if (ResultParent(form) != this) continue;
    if (!separated) {
      SetElement(MenuItem(kWindowList, n++), kSeparator, QString(), true);
      separated = true;
    }
    SetElement(MenuItem(kWindowList, n++), ResultTable(form), kResultTag, true);
  }
  UpdateCmdBarWindowMenu();
}

void frmMain::UpdateCmdBarWindowMenu() {
  if (!oCmdBars) return;
  CommandBarControl* gallery = oCmdBars->FindControl(kWindowGalleryId);
  if (!gallery) return;
  gallery->Width = kWindowGalleryWidth;
  gallery->ClearItems();
  gallery->AddLabel(GetMessageText(-1, QStringLiteral("Open Items")));
  const int count = MenuItemCount(kWindowList);
  for (int i = 0; i < count; ++i) {
    const QAction* item = FindMenuItem(kWindowList, i);
    if (!item || !item->isVisible()) continue;
    QString caption = item->text();
    // A help tab's key is the help file's path and page: the gallery shows just "Help".
    if (caption.contains(QLatin1String("its:"), Qt::CaseInsensitive)) caption = QStringLiteral("Help");
    // The entry's id is the element's index: the dispatcher clicks that element.
    gallery->AddItem(i, caption, ElementTag(item));
  }
}

void frmMain::UpdateAllWindowMenus() {
  for (const QPointer<frmMain>& w : LoadedMainWindows()) {
    if (w) w->UpdateWindowMenu();
  }
}

bool frmMain::MoreThanTwoWindowsListed() const {
  int n = 0;
  const int count = MenuItemCount(kWindowList);
  for (int i = 0; i < count; ++i) {
    const QAction* item = FindMenuItem(kWindowList, i);
    if (item && item->isVisible()) ++n;
  }
  return n > 2;
}

void frmMain::mnuWinWindows_Click(int Index) {
  const QAction* item = FindMenuItem(kWindowList, Index);
  if (!item) return;
  const QString caption = item->text();
  if (ElementTag(item) == kTabTag) {
    const QString key = caption.trimmed();
    ShowTabPage(key);
    TabStrip1->show();
    // The selection happens while the window counts as being filled, as at its load.
    Initializing = true;
    for (int t = 0; t < TabStrip1->count(); ++t) {
      if (TabKey(t) != key) continue;
      TabStrip1->setCurrentIndex(t);
      break;
    }
    Initializing = false;
    return;
  }
  if (caption == kSeparator) return;
  for (QWidget* form : LoadedForms(kMainFormName)) {
    if (form->windowTitle() == caption) BringForward(form);
  }
  for (QWidget* form : LoadedForms(kResultFormName)) {
    if (ResultParent(form) == this && ResultTable(form) == caption) BringForward(form);
  }
}

}  // namespace tl
