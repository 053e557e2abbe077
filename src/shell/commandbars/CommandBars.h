#pragma once
// The command-bar kit of a main window: a ribbon, a classic menu bar, a quick-access bar, a
// status bar, a message bar and context menus on a QMainWindow, all built from one model of
// controls keyed by command id.
//
// One CommandBarControl (a QAction) stands for each command id of the layout file, and every
// place that shows the command (ribbon button, menu item, quick-access button, context menu)
// shows that same action, so Enabled, Visible, Checked and the caption are one state. The
// exceptions are the controls that lists make at run time (the recent-file entries, all with id
// 1032, and the buttons of a run-time popup): each is a control of its own.
//
// Executing a control (a click, a menu choice, Execute() from code) raises the Execute signal
// with that control. Opening a popup raises it for the popup's own id too: the owners of "Edit"
// and of the document-tab popup set the state of their items at that moment.
//
// The layout file ("Tallomir.xcb" in the program folder) is XML of this program:
//   <CommandBars>
//     <SystemMenu Caption="&File"> controls </SystemMenu>
//     <QuickAccess> <Control Id="20205"/> ... </QuickAccess>
//     <Tab Id=".." Caption=".." Msg=".."> <Group Id=".." Caption=".."> controls </Group> </Tab>
//   </CommandBars>
// where a control is <Control Id=".." Caption=".." Msg=".." Type="Button|Popup|Gallery"
// BeginGroup="1" Checkable="1" Description=".." TooltipText=".." Category=".."> with the children
// of a popup inside it. A control that names an id already defined (Caption omitted) is one more
// place of that command; only BeginGroup belongs to the place. Captions are looked up with
// GetMessageText(Msg, Caption); Msg -1 (the default) keeps the English text.
//
// User-interface thread only.

#include <QAction>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QSlider;
class QStackedWidget;
class QStatusBar;
class QTabBar;
class QToolBar;
class QToolButton;

namespace tl {

class CommandBars;
class CommandBarControl;

// Kinds of control (the numbers AddButton takes).
inline constexpr int kControlButton = 1;
inline constexpr int kControlPopup = 2;
inline constexpr int kControlGallery = 3;

// An ordered list of controls: a ribbon group, a popup's items, the quick-access bar, the
// system menu. The same control may stand in several lists; whether a separator goes before it
// belongs to its place in a list.
class CommandBarControls {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // 0-based; null past the end or for a control that was deleted.
  CommandBarControl* At(int index) const;
  // Whether a separator goes before entry index (never before the first).
  bool BeginGroupAt(int index) const;
  // Adds a control with its own BeginGroup mark, or with beginGroup for this place.
  void Add(CommandBarControl* control);
  void Add(CommandBarControl* control, bool beginGroup);
  void Clear();
  // Called after every change, so that the views showing the list rebuild.
  std::function<void()> onChanged;

 private:
  struct Entry {
    QPointer<CommandBarControl> control;
    bool beginGroup = false;
  };
  std::vector<Entry> items_;
};

// One entry of a gallery (the window list of id 1037).
struct GalleryItem {
  int Id = 0;
  QString Caption;
  QString Tag;
  bool Label = false;  // a heading, not choosable
};

class CommandBarControl : public QAction {
  Q_OBJECT

 public:
  CommandBarControl(CommandBars* owner, int id, int type, const QString& caption);
  ~CommandBarControl() override;

  int Id() const { return id_; }
  int Type() const { return type_; }
  CommandBars* Owner() const { return owner_; }

  // The kit's per-control parameter text (a recent-file entry carries its database path).
  QString Parameter;
  QString DescriptionText;
  QString Category;
  int ButtonStyle = 0;
  bool BeginGroup = false;
  // Width in pixels a gallery asks for; 0 lets the view choose.
  int Width = 0;

  // The items of a popup (empty for other kinds).
  CommandBarControls& Controls() { return children_; }
  const CommandBarControls& Controls() const { return children_; }

  // Gallery items; HasItems is false until a list was set.
  bool HasItems() const { return hasItems_; }
  const std::vector<GalleryItem>& Items() const { return items_; }
  void ClearItems();
  void AddItem(int itemId, const QString& caption, const QString& tag = QString());
  void AddLabel(const QString& caption);
  // The item last chosen (its id), -1 before any choice.
  int SelectedItemId = -1;
  // Chooses the gallery item with that id and executes the control; false when there is none.
  bool SelectItem(int itemId);

  // The icon: the first of names (freedesktop icon names, most fitting first) that the icon
  // theme has; none when it has none of them.
  void SetIconNames(const QStringList& names);
  const QStringList& IconNames() const { return iconNames_; }

  // Raises the kit's Execute for this control, as a click does.
  void Execute();

  // The popup menu of a popup or gallery (made on first use, filled each time it opens).
  QMenu* PopupMenu();

 private:
  void FillPopup();

  CommandBars* owner_;
  int id_;
  int type_;
  CommandBarControls children_;
  std::vector<GalleryItem> items_;
  QStringList iconNames_;
  bool hasItems_ = false;
  QMenu* popup_ = nullptr;
};

// A tab of the ribbon and its groups.
struct RibbonGroup {
  int Id = 0;
  QString Caption;
  CommandBarControls Controls;
};
struct RibbonTab {
  int Id = 0;
  QString Caption;
  std::vector<std::unique_ptr<RibbonGroup>> Groups;
};

// The ribbon: the system menu button, the quick-access bar and the tab row above the pages of
// the tabs, each page a row of groups with their buttons.
class CommandBarRibbon : public QWidget {
  Q_OBJECT

 public:
  explicit CommandBarRibbon(CommandBars* owner, QWidget* parent);
  ~CommandBarRibbon() override;

  std::vector<std::unique_ptr<RibbonTab>> Tabs;
  CommandBarControls QuickAccess;
  CommandBarControls SystemMenu;
  // The buttons in a row at the foot of the system menu (layout: <Footer> in <SystemMenu>).
  CommandBarControls SystemFooter;
  QString SystemCaption = QStringLiteral("&File");

  int TabCount() const { return static_cast<int>(Tabs.size()); }
  // Index (0-based) of the tab with that id, -1 when none.
  int FindTab(int tabId) const;
  // The selected tab's index, -1 when there are no tabs.
  int SelectedTab() const;
  void SetSelectedTab(int index);
  // A minimised ribbon shows only its tab row.
  bool Minimized() const { return minimized_; }
  void SetMinimized(bool minimized);

  // Builds the widgets anew from the model.
  void Rebuild();
  void RebuildQuickAccess();
  QMenu* SystemMenuPopup() const { return systemMenu_; }
  QToolBar* QuickAccessBar() const { return quickBar_; }
  QTabBar* TabBar() const { return tabBar_; }

 private:
  void FillSystemMenu();

  CommandBars* owner_;
  QToolButton* systemButton_ = nullptr;
  QMenu* systemMenu_ = nullptr;
  QToolBar* quickBar_ = nullptr;
  QTabBar* tabBar_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  bool minimized_ = false;
  int selected_ = -1;
};

// The recent-file list of the system menu: entries added last come first.
class RecentFileList {
 public:
  explicit RecentFileList(CommandBars* owner) : owner_(owner) {}
  int Count() const { return static_cast<int>(entries_.size()); }
  // 1-based, as the list's users count.
  QString Entry(int position) const;
  void Add(const QString& path);
  void RemoveAt(int position);
  // The controls (id 1032, parameter = the path) that the system menu shows, newest first.
  const std::vector<std::unique_ptr<CommandBarControl>>& Controls() const { return entries_; }

 private:
  CommandBars* owner_;
  std::vector<std::unique_ptr<CommandBarControl>> entries_;
};

// A pane of the status bar.
struct StatusPane {
  int Id = 0;
  int Style = 0;
  QLabel* Label = nullptr;
  int Value = 0;  // the value of a slider or switch pane
};

// The status bar: numbered text panes, then the zoom slider and the zoom percentage pane (id
// 228), which are looked up by id but are not counted among the numbered panes.
class CommandBarStatusBar : public QObject {
  Q_OBJECT

 public:
  static constexpr int kStretch = 0x08000000;
  static constexpr int kNoBorders = 0x00000100;
  static constexpr int kZoomPaneId = 228;
  static constexpr int kSliderPaneId = 229;

  CommandBarStatusBar(CommandBars* owner, QStatusBar* bar);

  QStatusBar* Bar() const { return bar_; }
  // Adds a text pane with that id; null when the id is taken.
  StatusPane* AddPane(int id);
  void SetPaneStyle(StatusPane* pane, int style);
  int PaneCount() const { return static_cast<int>(panes_.size()); }
  // By number, 1-based; null past the panes.
  StatusPane* Pane(int number);
  // By id, the zoom panes included.
  StatusPane* FindPane(int id);
  QSlider* Slider() const { return slider_; }
  bool Visible() const;
  void SetVisible(bool visible);

 signals:
  void PaneClick(int paneId);
  // Command follows the scroll-bar codes: 0 line left, 1 line right, 2 page left, 3 page right,
  // 5 thumb track (pos), 6 far left, 7 far right.
  void SliderPaneClick(int paneId, int command, int pos);
  void SwitchPaneClick(int paneId, int value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CommandBars* owner_;
  QStatusBar* bar_;
  std::vector<std::unique_ptr<StatusPane>> panes_;
  StatusPane zoomPane_;
  StatusPane sliderPane_;
  QSlider* slider_ = nullptr;
  bool settingSlider_ = false;
};

// The kit itself, one per main window.
class CommandBars : public QObject {
  Q_OBJECT

 public:
  explicit CommandBars(QMainWindow* host);
  ~CommandBars() override;

  QMainWindow* Host() const { return host_; }

  // The shared control of a command id, made on first use with that kind and caption.
  CommandBarControl* EnsureControl(int id, int type, const QString& caption);
  // The shared control of an id, null when the layout has none.
  CommandBarControl* SharedControl(int id) const;
  // The first control with that id, searching the system menu with its recent files, the
  // quick-access bar, the ribbon's tabs and groups, the context menus and the menu bar, into
  // every popup. Null when none.
  CommandBarControl* FindControl(int id) const;

  // Reads a layout file: the ribbon (made when missing), its tabs, groups, quick-access bar and
  // system menu, and the menu bar built from the same controls. False with a reason when the
  // file cannot be read or is not a layout file; the bars then stay as they were.
  bool LoadDesignerFile(const QString& path, QString* error = nullptr);
  // Makes an empty ribbon (the active menu bar from then on).
  CommandBarRibbon* CreateRibbon();
  CommandBarRibbon* Ribbon() const { return ribbon_; }
  // Builds the classic menu bar from the ribbon: the system menu, then one menu per tab.
  void RebuildMenuBar();
  // The background colour of the bars' area (ribbon, menu bar, message bar); an invalid colour
  // gives the style's own.
  void SetThemeColour(const QColor& colour);

  QMenuBar* MenuBar() const { return menuBar_; }
  QWidget* MessageBar() const { return messageBar_; }
  CommandBarStatusBar* StatusBar() const { return statusBar_.get(); }
  RecentFileList& RecentFiles() { return recent_; }
  // Context menus by id (400 is the main one); the kit owns them.
  QMenu* AddContextMenu(int id, const QString& caption);
  QMenu* ContextMenu(int id) const;
  CommandBarControls* ContextMenuControls(int id);
  QToolBar* AddMiniToolBar(const QString& name);
  QToolBar* MiniToolBar() const { return miniBar_; }

  // Visibility of the bars. The menu bar is shown whenever no ribbon is shown, so every command
  // stays reachable.
  bool RibbonVisible() const;
  void SetRibbonVisible(bool visible);
  bool MenuBarVisible() const;
  void SetMenuBarVisible(bool visible);
  bool MessageBarVisible() const;
  void SetMessageBarVisible(bool visible);

  // The state text: the ribbon's minimised flag and selected tab, the quick-access controls and
  // which bars are shown, under a profile name.
  QString SaveState(const QString& profile) const;
  // Applies a state text saved under that profile. False, with nothing changed, when the text is
  // not a state of that profile or is damaged.
  bool LoadState(const QString& text, const QString& profile);

  // The client rectangle the bars leave free, in pixels of the host's coordinates.
  QRect ClientRect() const;

 signals:
  void Execute(tl::CommandBarControl* control);
  void ResizeClient();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateMenuBarFallback();
  void AddMenuControls(QMenu* menu, const CommandBarControls& controls);

  QMainWindow* host_;
  QWidget* top_ = nullptr;  // the host's menu widget: menu bar, ribbon, message bar
  QMenuBar* menuBar_ = nullptr;
  QWidget* messageBar_ = nullptr;
  QPointer<CommandBarRibbon> ribbon_;
  bool menuBarWanted_ = true;
  bool ribbonWanted_ = true;
  std::unique_ptr<CommandBarStatusBar> statusBar_;
  RecentFileList recent_{this};
  std::map<int, CommandBarControl*> shared_;  // owned by this object (QObject children)
  struct ContextEntry {
    int Id;
    QMenu* Menu;
    std::unique_ptr<CommandBarControls> Controls;
  };
  std::vector<ContextEntry> contexts_;
  QToolBar* miniBar_ = nullptr;
  QPointer<QWidget> watchedCentral_;
};

}  // namespace tl
