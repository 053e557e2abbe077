#include "shell/commandbars/CommandBars.h"

#include <QActionEvent>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSlider>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStackedWidget>
#include <QStyle>
#include <QPalette>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <functional>
#include <vector>

#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/ui/IconCache.h"

namespace tl {

namespace {

// Popups may name each other; a layout that nests a popup in itself must not loop the search.
constexpr int kMaxNesting = 16;

// Buttons of a ribbon group stand in columns of this many.
constexpr int kButtonsPerColumn = 3;

CommandBarControl* SearchList(const CommandBarControls& list, int id, int depth) {
  if (depth > kMaxNesting) return nullptr;
  for (int i = 0; i < list.Count(); ++i) {
    CommandBarControl* c = list.At(i);
    if (!c) continue;
    if (c->Id() == id) return c;
    if (CommandBarControl* inner = SearchList(c->Controls(), id, depth + 1)) return inner;
  }
  return nullptr;
}

int TypeFromText(const QString& text) {
  if (text.compare(QLatin1String("Popup"), Qt::CaseInsensitive) == 0) return kControlPopup;
  if (text.compare(QLatin1String("Gallery"), Qt::CaseInsensitive) == 0) return kControlGallery;
  return kControlButton;
}

// Ribbon icons: the large one of a group's main command, the small ones beside the others.
constexpr int kLargeIconSize = 32;
constexpr int kSmallIconSize = 16;

// A caption in two lines, its words shared out so that the wider line is as short as it can be;
// a caption of one word stays as it is.
QString CaptionInTwoLines(const QString& caption, const QFontMetrics& fm) {
  const QStringList words = caption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.size() < 2) return caption;
  QString best;
  int bestWidth = 0;
  for (qsizetype i = 1; i < words.size(); ++i) {
    const QString first = words.mid(0, i).join(QLatin1Char(' '));
    const QString second = words.mid(i).join(QLatin1Char(' '));
    const int width = std::max(fm.horizontalAdvance(first), fm.horizontalAdvance(second));
    if (best.isEmpty() || width < bestWidth) {
      best = first + QLatin1Char('\n') + second;
      bestWidth = width;
    }
  }
  return best;
}

// A ribbon button, which shows its command's caption in one line or, in a narrowed group, in two.
class RibbonButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

  void SetWrapped(bool wrapped) {
    if (wrapped == wrapped_) return;
    wrapped_ = wrapped;
    ApplyCaption();
  }

 protected:
  // The button takes its command's caption afresh whenever the command changes.
  void actionEvent(QActionEvent* event) override {
    QToolButton::actionEvent(event);
    if (event->type() == QEvent::ActionChanged && event->action() == defaultAction()) ApplyCaption();
  }

 private:
  void ApplyCaption() {
    const QAction* action = defaultAction();
    if (!action) return;
    const QString caption = action->iconText();
    const QString shown = wrapped_ ? WrappedCaption(caption) : caption;
    if (text() != shown) setText(shown);
  }

  // The caption in two lines in the button's font. Every window's ribbon wraps the same captions
  // in the same font (each page is measured wrapped when it is built): the split is worked out
  // once per caption and font.
  QString WrappedCaption(const QString& caption) const {
    static QHash<QString, QString> split;
    const QString key = font().key() + QLatin1Char('\n') + caption;
    const auto it = split.constFind(key);
    if (it != split.constEnd()) return *it;
    const QString lines = CaptionInTwoLines(caption, fontMetrics());
    split.insert(key, lines);
    return lines;
  }

  bool wrapped_ = false;
};

// One group of a ribbon page in its four widths: whole (large and small buttons with their
// captions), wrapped (the same with each caption in two lines), compact (icons alone where a
// command has one; the caption is the tooltip) and folded (one drop-down button with the group's
// caption, its menu holding every command).
enum class GroupWidth { Whole, Wrapped, Compact, Folded };

struct RibbonGroupView {
  QGroupBox* box = nullptr;
  RibbonButton* large = nullptr;
  QToolButton* folded = nullptr;
  std::vector<RibbonButton*> small;
  GroupWidth width = GroupWidth::Whole;

  void SetWidth(GroupWidth w) {
    if (w == width) return;
    width = w;
    const bool compact = w == GroupWidth::Compact || w == GroupWidth::Folded;
    const auto style = [compact, w](RibbonButton* b, Qt::ToolButtonStyle whole) {
      if (!b || !b->defaultAction()) return;
      const bool hasIcon = !b->defaultAction()->icon().isNull();
      b->SetWrapped(w == GroupWidth::Wrapped);
      b->setToolButtonStyle(!hasIcon ? Qt::ToolButtonTextOnly : compact ? Qt::ToolButtonIconOnly : whole);
    };
    style(large, Qt::ToolButtonTextUnderIcon);
    for (RibbonButton* b : small) style(b, Qt::ToolButtonTextBesideIcon);
    ShowWidth();
  }

  // Whether any of the group's commands is shown: a group of hidden commands takes no room.
  bool AnyShown() const {
    if (large && large->defaultAction() && large->defaultAction()->isVisible()) return true;
    for (const QToolButton* b : small)
      if (b->defaultAction() && b->defaultAction()->isVisible()) return true;
    return false;
  }

  void ShowWidth() {
    const bool shown = AnyShown();
    box->setVisible(shown && width != GroupWidth::Folded);
    folded->setVisible(shown && width == GroupWidth::Folded);
  }
};

// A page of the ribbon: its groups, narrowed to the width it is given.
class RibbonPage : public QWidget {
 public:
  using QWidget::QWidget;
  std::vector<RibbonGroupView> groups;

  // Every group whole, then with its captions in two lines from the right, then compact from the
  // right, then folded from the right, until the page's layout fits in available pixels; then,
  // from the left, each narrowed group is widened again as far as the room left allows (a folded
  // wide group may leave room for the others).
  void Fit(int available) {
    QLayout* row = layout();
    if (!row || available <= 0) return;
    // The widths chosen are laid out at once, not when the layout's posted request arrives.
    // The page's layout keeps each group's size from its last pass until the group's own posted
    // request arrives: each group is asked afresh.
    const auto fits = [&] {
      for (RibbonGroupView& g : groups) {
        if (QLayout* grid = g.box->layout()) grid->invalidate();
        g.box->updateGeometry();
      }
      row->invalidate();
      return row->sizeHint().width() <= available;
    };
    available_ = available;
    for (RibbonGroupView& g : groups) {
      g.SetWidth(GroupWidth::Whole);
      g.ShowWidth();
    }
    const auto narrow = [&] {
      if (fits()) return true;
      for (const GroupWidth w : {GroupWidth::Wrapped, GroupWidth::Compact, GroupWidth::Folded}) {
        for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
          g->SetWidth(w);
          if (fits()) return true;
        }
      }
      return false;
    };
    if (narrow()) {
      for (RibbonGroupView& g : groups) {
        for (const GroupWidth w : {GroupWidth::Whole, GroupWidth::Wrapped, GroupWidth::Compact}) {
          if (g.width <= w) break;
          const GroupWidth was = g.width;
          g.SetWidth(w);
          if (fits()) break;
          g.SetWidth(was);
        }
      }
      row->invalidate();
    }
    Apply();
  }

  // Lays the page and each group out now. A group's own layout is redone too: a hidden group
  // lets its layout's requests pass, and a group keeping its size gets no resize to redo it.
  void Apply() {
    for (RibbonGroupView& g : groups) {
      if (QLayout* grid = g.box->layout()) grid->invalidate();
      g.box->updateGeometry();
    }
    layout()->invalidate();
    layout()->activate();
    for (RibbonGroupView& g : groups) {
      if (QLayout* grid = g.box->layout()) grid->activate();
    }
  }

  // Fits the page again once the commands' state settles (a command shown or hidden changes
  // the room its group needs); many changes in a row make one fit.
  void Refit() {
    if (refitPending_) return;
    refitPending_ = true;
    QTimer::singleShot(0, this, [this] {
      refitPending_ = false;
      Fit(available_);
    });
  }

 private:
  int available_ = 0;
  bool refitPending_ = false;
};

// The scroll area around a page: it hands the page the width it can show.
class RibbonPageArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

  void FitPage(int available) {
    if (auto* page = dynamic_cast<RibbonPage*>(widget())) page->Fit(available);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    FitPage(event->size().width());
    QScrollArea::resizeEvent(event);
  }
  void showEvent(QShowEvent* event) override {
    FitPage(width());
    QScrollArea::showEvent(event);
  }
};

// Makes the layout's icon theme the one icons are looked up in: as the theme itself where the
// desktop names none (no desktop session, or one without icons), else as the fallback of the
// desktop's own theme, whose icons of the same names then win.
// Platforms without a desktop theme (offscreen, minimal) search no icon folder of the system:
// the freedesktop ones ($XDG_DATA_HOME/icons, then each of $XDG_DATA_DIRS) are added.
void UseIconTheme(const QString& theme) {
  if (theme.isEmpty()) return;
  QStringList paths = QIcon::themeSearchPaths();
  const QStringList system = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                       QStandardPaths::LocateDirectory);
  bool added = false;
  for (const QString& folder : system) {
    if (paths.contains(folder)) continue;
    paths.append(folder);
    added = true;
  }
  if (added) QIcon::setThemeSearchPaths(paths);
  // A later window's layout names the theme already in use: nothing changes (a change would have
  // every icon looked up again).
  const QString current = QIcon::themeName();
  if (current.isEmpty() || current == QLatin1String("hicolor"))
    QIcon::setThemeName(theme);
  else if (current != theme && QIcon::fallbackThemeName() != theme)
    QIcon::setFallbackThemeName(theme);
}

bool AttrFlag(const QXmlStreamAttributes& a, const char* name) {
  const QString v = a.value(QLatin1String(name)).toString().trimmed();
  return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A caption from the layout: its message text when it names one, else the English text.
QString LayoutCaption(const QXmlStreamAttributes& a) {
  const QString english = a.value(QLatin1String("Caption")).toString();
  bool ok = false;
  const int msg = a.value(QLatin1String("Msg")).toString().toInt(&ok);
  if (!ok || msg == -1) return english;
  return GetMessageText(msg, english);
}

}  // namespace

// ---- CommandBarControls ----

CommandBarControl* CommandBarControls::At(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].control.data();
}

bool CommandBarControls::BeginGroupAt(int index) const {
  if (index <= 0 || index >= Count()) return false;
  return items_[static_cast<size_t>(index)].beginGroup;
}

void CommandBarControls::Add(CommandBarControl* control) {
  if (control) Add(control, control->BeginGroup);
}

void CommandBarControls::Add(CommandBarControl* control, bool beginGroup) {
  if (!control) return;
  items_.push_back(Entry{control, beginGroup});
  if (onChanged) onChanged();
}

void CommandBarControls::Clear() {
  items_.clear();
  if (onChanged) onChanged();
}

// ---- CommandBarControl ----

CommandBarControl::CommandBarControl(CommandBars* owner, int id, int type, const QString& caption)
    : QAction(caption, nullptr), owner_(owner), id_(id), type_(type) {
  connect(this, &QAction::triggered, this, [this](bool) {
    // The owner of a command keeps its Checked state itself (ControlChecked); the toolkit's own
    // flip on a click would make a toggling command flip twice.
    if (isCheckable()) setChecked(!isChecked());
    Execute();
  });
  if (type_ == kControlPopup || type_ == kControlGallery) setMenu(PopupMenu());
}

CommandBarControl::~CommandBarControl() { delete popup_; }

void CommandBarControl::ClearItems() {
  items_.clear();
  hasItems_ = false;
}

void CommandBarControl::AddItem(int itemId, const QString& caption, const QString& tag) {
  items_.push_back(GalleryItem{itemId, caption, tag, false});
  hasItems_ = true;
}

void CommandBarControl::AddLabel(const QString& caption) {
  items_.push_back(GalleryItem{0, caption, QString(), true});
  hasItems_ = true;
}

bool CommandBarControl::SelectItem(int itemId) {
  for (const GalleryItem& item : items_) {
    if (!item.Label && item.Id == itemId) {
      SelectedItemId = itemId;
      Execute();
      return true;
    }
  }
  return false;
}

void CommandBarControl::SetIconNames(const QStringList& names) {
  iconNames_ = names;
  // The first name the icon theme knows; without any the control shows its caption alone.
  setIcon(ThemeIcon(names));
}

void CommandBarControl::Execute() {
  if (owner_) emit owner_->Execute(this);
}

QMenu* CommandBarControl::PopupMenu() {
  if (!popup_) {
    popup_ = new QMenu();
    popup_->setTitle(text());
    connect(this, &QAction::changed, popup_, [this] { popup_->setTitle(text()); });
    connect(popup_, &QMenu::aboutToShow, this, [this] {
      FillPopup();
      // Opening a popup is its command: the owner sets the state of the items now.
      if (id_ != 0 && owner_) emit owner_->Execute(this);
    });
  }
  return popup_;
}

void CommandBarControl::FillPopup() {
  popup_->clear();
  if (type_ == kControlGallery) {
    if (Width > 0) popup_->setMinimumWidth(Width);
    for (const GalleryItem& item : items_) {
      if (item.Label) {
        popup_->addSection(item.Caption);
        continue;
      }
      QAction* a = popup_->addAction(item.Caption);
      const int itemId = item.Id;
      // Queued: the menu is still closing when the choice is made, and the command may close
      // or rebuild this very list.
      connect(a, &QAction::triggered, this, [this, itemId] { SelectItem(itemId); }, Qt::QueuedConnection);
    }
    return;
  }
  for (int i = 0; i < children_.Count(); ++i) {
    CommandBarControl* c = children_.At(i);
    if (!c) continue;
    if (children_.BeginGroupAt(i)) popup_->addSeparator();
    popup_->addAction(c);
  }
}

// ---- CommandBarRibbon ----

CommandBarRibbon::CommandBarRibbon(CommandBars* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
  setObjectName(QStringLiteral("RibbonBar"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(2, 2, 2, 0);
  systemButton_ = new QToolButton(this);
  systemButton_->setObjectName(QStringLiteral("SystemButton"));
  systemButton_->setPopupMode(QToolButton::InstantPopup);
  systemMenu_ = new QMenu(this);
  systemMenu_->setObjectName(QStringLiteral("SystemMenu"));
  connect(systemMenu_, &QMenu::aboutToShow, this, [this] { FillSystemMenu(); });
  systemButton_->setMenu(systemMenu_);
  quickBar_ = new QToolBar(this);
  quickBar_->setObjectName(QStringLiteral("QuickAccess"));
  quickBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  tabBar_ = new QTabBar(this);
  tabBar_->setObjectName(QStringLiteral("RibbonTabs"));
  tabBar_->setExpanding(false);
  tabBar_->setDrawBase(false);
  row->addWidget(systemButton_);
  row->addWidget(quickBar_);
  row->addWidget(tabBar_, 1);
  outer->addLayout(row);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName(QStringLiteral("RibbonPages"));
  outer->addWidget(pages_);
  connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
    selected_ = index;
    if (index >= 0 && index < pages_->count()) {
      // A page not shown was not resized with the window: it is fitted to the width it gets now.
      if (auto* area = dynamic_cast<RibbonPageArea*>(pages_->widget(index))) area->FitPage(pages_->width());
      pages_->setCurrentIndex(index);
    }
  });
  // A double click on a tab folds the ribbon to its tab row, or unfolds it.
  connect(tabBar_, &QTabBar::tabBarDoubleClicked, this, [this](int) { SetMinimized(!minimized_); });
  QuickAccess.onChanged = [this] { RebuildQuickAccess(); };
  SystemMenu.onChanged = [this] { systemButton_->setText(QString(SystemCaption).remove(QLatin1Char('&'))); };
}

CommandBarRibbon::~CommandBarRibbon() {
  QuickAccess.onChanged = nullptr;
  SystemMenu.onChanged = nullptr;
}

int CommandBarRibbon::FindTab(int tabId) const {
  for (size_t i = 0; i < Tabs.size(); ++i) {
    if (Tabs[i]->Id == tabId) return static_cast<int>(i);
  }
  return -1;
}

int CommandBarRibbon::SelectedTab() const { return Tabs.empty() ? -1 : selected_; }

void CommandBarRibbon::SetSelectedTab(int index) {
  if (index < 0 || index >= TabCount()) return;
  selected_ = index;
  tabBar_->setCurrentIndex(index);
}

void CommandBarRibbon::SetMinimized(bool minimized) {
  minimized_ = minimized;
  pages_->setVisible(!minimized);
}

void CommandBarRibbon::FillSystemMenu() {
  systemMenu_->clear();
  for (int i = 0; i < SystemMenu.Count(); ++i) {
    CommandBarControl* c = SystemMenu.At(i);
    if (!c) continue;
    if (SystemMenu.BeginGroupAt(i)) systemMenu_->addSeparator();
    systemMenu_->addAction(c);
  }
  const auto& recent = owner_->RecentFiles().Controls();
  if (!recent.empty()) {
    systemMenu_->addSection(GetMessageText(-1, QStringLiteral("Recent Databases")));
    for (const auto& entry : recent) systemMenu_->addAction(entry.get());
  }
  if (SystemFooter.Count() == 0) return;
  // The footer: a row of buttons under the list, apart from the list's own commands (the
  // program's options and leaving the whole program, beside the list's Exit of this window).
  systemMenu_->addSeparator();
  auto* footer = new QWidgetAction(systemMenu_);
  footer->setObjectName(QStringLiteral("SystemMenuFooter"));
  auto* bar = new QWidget(systemMenu_);
  auto* rowLayout = new QHBoxLayout(bar);
  rowLayout->setContentsMargins(4, 2, 4, 2);
  rowLayout->addStretch(1);
  for (int i = 0; i < SystemFooter.Count(); ++i) {
    CommandBarControl* c = SystemFooter.At(i);
    if (!c) continue;
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("SystemMenuFooterButton"));
    button->setProperty("commandId", c->Id());
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const auto follow = [button, c] {
      button->setText(QString(c->text()).remove(QLatin1Char('&')));
      button->setIcon(c->icon());
      button->setEnabled(c->isEnabled());
      button->setVisible(c->isVisible());
      button->setToolTip(c->toolTip());
    };
    follow();
    connect(c, &QAction::changed, button, follow);
    // The menu closes first: the command may open a modal dialog or close this window.
    QMenu* menu = systemMenu_;
    connect(button, &QToolButton::clicked, menu, [menu, c = QPointer<CommandBarControl>(c)] {
      menu->close();
      QTimer::singleShot(0, c.data(), [c] {
        if (c) c->trigger();
      });
    });
    rowLayout->addWidget(button);
  }
  footer->setDefaultWidget(bar);
  systemMenu_->addAction(footer);
}

void CommandBarRibbon::RebuildQuickAccess() {
  quickBar_->clear();
  for (int i = 0; i < QuickAccess.Count(); ++i) {
    if (CommandBarControl* c = QuickAccess.At(i)) quickBar_->addAction(c);
  }
}

void CommandBarRibbon::Rebuild() {
  systemButton_->setText(QString(SystemCaption).remove(QLatin1Char('&')));
  FillSystemMenu();
  RebuildQuickAccess();
  const int keep = selected_;
  {
    const QSignalBlocker block(tabBar_);
    while (tabBar_->count() > 0) tabBar_->removeTab(0);
  }
  while (pages_->count() > 0) {
    QWidget* page = pages_->widget(0);
    pages_->removeWidget(page);
    delete page;
  }
  for (const auto& tab : Tabs) {
    // The groups shrink as the window narrows (small icons without captions, then one drop-down
    // button per group, the rightmost groups first), so that every command stays reachable; only
    // a window too narrow even for the folded groups scrolls sideways.
    auto* scroll = new RibbonPageArea(pages_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* page = new RibbonPage(scroll);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    for (const auto& group : tab->Groups) {
      // A group with no command would stand as an empty frame.
      bool any = false;
      for (int i = 0; i < group->Controls.Count() && !any; ++i) any = group->Controls.At(i) != nullptr;
      if (!any) continue;
      const QString caption = QString(group->Caption).remove(QLatin1Char('&'));
      RibbonGroupView view;
      view.box = new QGroupBox(caption, page);
      // The group's buttons stand in columns of up to three, as on a ribbon; a separator mark
      // starts a new column. Each button shows its command's action, so it follows its state.
      auto* grid = new QGridLayout(view.box);
      grid->setContentsMargins(2, 2, 2, 2);
      grid->setSpacing(0);
      int column = 0, rowInColumn = 0;
      auto* foldedMenu = new QMenu(page);
      for (int i = 0; i < group->Controls.Count(); ++i) {
        CommandBarControl* c = group->Controls.At(i);
        if (!c) continue;
        if (group->Controls.BeginGroupAt(i) && !foldedMenu->isEmpty()) foldedMenu->addSeparator();
        foldedMenu->addAction(c);
        if ((group->Controls.BeginGroupAt(i) && rowInColumn > 0) || rowInColumn == kButtonsPerColumn) {
          ++column;
          rowInColumn = 0;
        }
        auto* button = new RibbonButton(view.box);
        button->setDefaultAction(c);
        button->setAutoRaise(true);
        if (c->menu()) button->setPopupMode(QToolButton::InstantPopup);
        // A tool button follows its action's text and state, but not whether it is shown.
        button->setVisible(c->isVisible());
        connect(c, &QAction::changed, button, [button, c, page, shown = c->isVisible()]() mutable {
          button->setVisible(c->isVisible());
          if (shown != c->isVisible()) page->Refit();
          shown = c->isVisible();
        });
        const bool hasIcon = !c->icon().isNull();
        if (i == 0 || !view.large) {
          // The group's main command: a large icon over its caption, the column's full height.
          button->setObjectName(QStringLiteral("RibbonLargeButton"));
          button->setIconSize(QSize(kLargeIconSize, kLargeIconSize));
          button->setToolButtonStyle(hasIcon ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextOnly);
          button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
          grid->addWidget(button, 0, column, kButtonsPerColumn, 1);
          view.large = button;
          if (view.folded == nullptr) {
            view.folded = new QToolButton(page);
            view.folded->setObjectName(QStringLiteral("RibbonGroupButton"));
            view.folded->setText(caption);
            view.folded->setToolTip(caption);
            view.folded->setIcon(c->icon());
            view.folded->setIconSize(QSize(kLargeIconSize, kLargeIconSize));
            view.folded->setToolButtonStyle(hasIcon ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextOnly);
            view.folded->setPopupMode(QToolButton::InstantPopup);
            view.folded->setAutoRaise(true);
            view.folded->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
            view.folded->setMenu(foldedMenu);
            view.folded->hide();
          }
          ++column;
          rowInColumn = 0;
          continue;
        }
        button->setObjectName(QStringLiteral("RibbonSmallButton"));
        button->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
        button->setToolButtonStyle(hasIcon ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        grid->addWidget(button, rowInColumn++, column);
        view.small.push_back(button);
      }
      grid->setRowStretch(kButtonsPerColumn, 1);
      row->addWidget(view.box);
      row->addWidget(view.folded);
      page->groups.push_back(view);
    }
    row->addStretch(1);
    scroll->setWidget(page);
    // The page is as tall as its groups with their captions in two lines, its tallest labelled
    // width, so the ribbon keeps its height as the window narrows.
    int height = page->sizeHint().height();
    for (RibbonGroupView& g : page->groups) g.SetWidth(GroupWidth::Wrapped);
    for (RibbonGroupView& g : page->groups) {
      if (QLayout* grid = g.box->layout()) grid->invalidate();
      g.box->updateGeometry();
    }
    row->invalidate();
    height = std::max(height, page->sizeHint().height());
    for (RibbonGroupView& g : page->groups) g.SetWidth(GroupWidth::Whole);
    scroll->setMinimumHeight(height + scroll->horizontalScrollBar()->sizeHint().height());
    pages_->addWidget(scroll);
    const QSignalBlocker block(tabBar_);
    tabBar_->addTab(tab->Caption);
  }
  selected_ = (keep >= 0 && keep < TabCount()) ? keep : (Tabs.empty() ? -1 : 0);
  if (selected_ >= 0) {
    const QSignalBlocker block(tabBar_);
    tabBar_->setCurrentIndex(selected_);
    pages_->setCurrentIndex(selected_);
  }
}

// ---- RecentFileList ----

QString RecentFileList::Entry(int position) const {
  if (position < 1 || position > Count()) return QString();
  return entries_[static_cast<size_t>(position - 1)]->Parameter;
}

void RecentFileList::Add(const QString& path) {
  // A database is listed by its shown text; the parameter opens it as it was.
  auto entry = std::make_unique<CommandBarControl>(owner_, 1032, kControlButton, ShownReference(path));
  entry->Parameter = path;
  entries_.insert(entries_.begin(), std::move(entry));
}

void RecentFileList::RemoveAt(int position) {
  if (position < 1 || position > Count()) return;
  entries_.erase(entries_.begin() + (position - 1));
}

// ---- CommandBarStatusBar ----

CommandBarStatusBar::CommandBarStatusBar(CommandBars* owner, QStatusBar* bar) : owner_(owner), bar_(bar) {
  bar_->setSizeGripEnabled(false);
  zoomPane_.Id = kZoomPaneId;
  zoomPane_.Label = new QLabel(QStringLiteral("0%"), bar_);
  zoomPane_.Label->setObjectName(QStringLiteral("ZoomPane"));
  sliderPane_.Id = kSliderPaneId;
  slider_ = new QSlider(Qt::Horizontal, bar_);
  slider_->setObjectName(QStringLiteral("ZoomSlider"));
  slider_->setRange(0, 200);
  slider_->setSingleStep(10);
  slider_->setPageStep(20);
  slider_->setFixedWidth(120);
  bar_->addPermanentWidget(zoomPane_.Label);
  bar_->addPermanentWidget(slider_);
  connect(slider_, &QAbstractSlider::actionTriggered, this, [this](int action) {
    int command = 4;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: command = 0; break;
      case QAbstractSlider::SliderSingleStepAdd: command = 1; break;
      case QAbstractSlider::SliderPageStepSub: command = 2; break;
      case QAbstractSlider::SliderPageStepAdd: command = 3; break;
      case QAbstractSlider::SliderMove: command = 5; break;
      case QAbstractSlider::SliderToMinimum: command = 6; break;
      case QAbstractSlider::SliderToMaximum: command = 7; break;
      default: break;
    }
    const int pos = slider_->sliderPosition();
    // The handler decides the value; the slider's own step is taken back first, and whatever
    // the handler sets is what the slider keeps when the action completes.
    slider_->setSliderPosition(slider_->value());
    emit SliderPaneClick(kSliderPaneId, command, pos);
  });
  zoomPane_.Label->installEventFilter(this);
}

StatusPane* CommandBarStatusBar::AddPane(int id) {
  if (FindPane(id)) return nullptr;
  auto pane = std::make_unique<StatusPane>();
  pane->Id = id;
  pane->Label = new QLabel(bar_);
  pane->Label->setObjectName(QStringLiteral("StatusPane") + QString::number(id));
  pane->Label->installEventFilter(this);
  bar_->addWidget(pane->Label);
  panes_.push_back(std::move(pane));
  return panes_.back().get();
}

void CommandBarStatusBar::SetPaneStyle(StatusPane* pane, int style) {
  if (!pane) return;
  pane->Style = style;
  int index = 0;
  for (size_t i = 0; i < panes_.size(); ++i) {
    if (panes_[i].get() == pane) index = static_cast<int>(i);
  }
  // The stretch of a status-bar widget is set only as it is inserted. Removing a widget may hide
  // another one of the bar (seen with Qt 6.4), so every widget's shown state is put back after.
  std::vector<std::pair<QWidget*, bool>> shown;
  for (const auto& p : panes_) shown.emplace_back(p->Label, !p->Label->isHidden());
  shown.emplace_back(zoomPane_.Label, !zoomPane_.Label->isHidden());
  shown.emplace_back(slider_, !slider_->isHidden());
  bar_->removeWidget(pane->Label);
  bar_->insertWidget(index, pane->Label, (style & kStretch) ? 1 : 0);
  pane->Label->setFrameShape((style & kNoBorders) ? QFrame::NoFrame : QFrame::StyledPanel);
  for (const auto& [widget, visible] : shown) widget->setVisible(visible);
}

StatusPane* CommandBarStatusBar::Pane(int number) {
  if (number < 1 || number > PaneCount()) return nullptr;
  return panes_[static_cast<size_t>(number - 1)].get();
}

StatusPane* CommandBarStatusBar::FindPane(int id) {
  for (auto& p : panes_) {
    if (p->Id == id) return p.get();
  }
  if (id == kZoomPaneId) return &zoomPane_;
  if (id == kSliderPaneId) {
    sliderPane_.Value = slider_->value();
    return &sliderPane_;
  }
  return nullptr;
}

bool CommandBarStatusBar::Visible() const { return !bar_->isHidden(); }

void CommandBarStatusBar::SetVisible(bool visible) { bar_->setVisible(visible); }

bool CommandBarStatusBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == zoomPane_.Label) {
      emit PaneClick(kZoomPaneId);
    } else {
      for (const auto& p : panes_) {
        if (p->Label == watched) emit PaneClick(p->Id);
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

// ---- CommandBars ----

CommandBars::CommandBars(QMainWindow* host) : QObject(host), host_(host) {
  setObjectName(QStringLiteral("CmdBars"));
  top_ = new QWidget(host_);
  top_->setObjectName(QStringLiteral("CommandBarsArea"));
  auto* layout = new QVBoxLayout(top_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  menuBar_ = new QMenuBar(top_);
  menuBar_->setObjectName(QStringLiteral("MenuBar"));
  menuBar_->setNativeMenuBar(false);
  layout->addWidget(menuBar_);
  messageBar_ = new QFrame(top_);
  messageBar_->setObjectName(QStringLiteral("MessageBar"));
  layout->addWidget(messageBar_);
  host_->setMenuWidget(top_);
  statusBar_ = std::make_unique<CommandBarStatusBar>(this, host_->statusBar());
  if (QWidget* central = host_->centralWidget()) {
    watchedCentral_ = central;
    central->installEventFilter(this);
  }
}

CommandBars::~CommandBars() {
  if (watchedCentral_) watchedCentral_->removeEventFilter(this);
  for (auto& c : contexts_) c.Controls->onChanged = nullptr;
  // The ribbon's lists point into the shared controls; the views go before the controls.
  if (ribbon_) {
    ribbon_->QuickAccess.onChanged = nullptr;
    ribbon_->SystemMenu.onChanged = nullptr;
  }
}

CommandBarControl* CommandBars::EnsureControl(int id, int type, const QString& caption) {
  auto it = shared_.find(id);
  if (it != shared_.end()) return it->second;
  auto* c = new CommandBarControl(this, id, type, caption);
  c->setParent(this);
  shared_[id] = c;
  return c;
}

CommandBarControl* CommandBars::SharedControl(int id) const {
  auto it = shared_.find(id);
  return it == shared_.end() ? nullptr : it->second;
}

CommandBarControl* CommandBars::FindControl(int id) const {
  if (ribbon_) {
    if (CommandBarControl* c = SearchList(ribbon_->SystemMenu, id, 0)) return c;
    if (CommandBarControl* c = SearchList(ribbon_->SystemFooter, id, 0)) return c;
    for (const auto& entry : recent_.Controls()) {
      if (entry->Id() == id) return entry.get();
    }
    if (CommandBarControl* c = SearchList(ribbon_->QuickAccess, id, 0)) return c;
    for (const auto& tab : ribbon_->Tabs) {
      for (const auto& group : tab->Groups) {
        if (CommandBarControl* c = SearchList(group->Controls, id, 0)) return c;
      }
    }
  } else {
    for (const auto& entry : recent_.Controls()) {
      if (entry->Id() == id) return entry.get();
    }
  }
  for (const auto& ctx : contexts_) {
    if (CommandBarControl* c = SearchList(*ctx.Controls, id, 0)) return c;
  }
  // The menu bar shows the same shared controls; a run-time child of a popup is searched there.
  if (CommandBarControl* c = SharedControl(id)) return c;
  for (const auto& [key, c] : shared_) {
    if (CommandBarControl* inner = SearchList(c->Controls(), id, 0)) return inner;
  }
  return nullptr;
}

CommandBarRibbon* CommandBars::CreateRibbon() {
  if (!ribbon_) {
    ribbon_ = new CommandBarRibbon(this, top_);
    static_cast<QVBoxLayout*>(top_->layout())->insertWidget(1, ribbon_);
  }
  return ribbon_;
}

bool CommandBars::LoadDesignerFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read ") + path;
    return false;
  }
  // The whole file is read into a model first; the bars change only when it was read to its end.
  struct PendingTab {
    int Id;
    QString Caption;
    std::vector<std::unique_ptr<RibbonGroup>> Groups;
  };
  std::vector<PendingTab> tabs;
  CommandBarControls system;
  CommandBarControls quick;
  QString systemCaption = QStringLiteral("&File");
  // Controls this load makes: a layout that turns out damaged takes them away again, so that no
  // command of a half-read file can be found.
  std::vector<int> created;
  const auto dropCreated = [this, &created] {
    for (int id : created) {
      auto it = shared_.find(id);
      if (it == shared_.end()) continue;
      delete it->second;
      shared_.erase(it);
    }
  };
  QXmlStreamReader xml(&file);

  // Reads the <Control> elements inside the current element into list.
  CommandBarControls footer;
  std::function<void(CommandBarControls&, int)> readControls = [&](CommandBarControls& list, int depth) {
    while (xml.readNextStartElement()) {
      // The system menu's footer holds controls of its own (only directly in the system menu).
      if (xml.name() == QLatin1String("Footer") && &list == &system) {
        readControls(footer, depth + 1);
        continue;
      }
      if (xml.name() != QLatin1String("Control") || depth > kMaxNesting) {
        xml.skipCurrentElement();
        continue;
      }
      const QXmlStreamAttributes a = xml.attributes();
      bool ok = false;
      const int id = a.value(QLatin1String("Id")).toString().toInt(&ok);
      if (!ok) {
        xml.raiseError(QStringLiteral("a control without a numeric Id"));
        return;
      }
      CommandBarControl* c = SharedControl(id);
      const bool isNew = c == nullptr;
      const bool beginGroup = AttrFlag(a, "BeginGroup");
      if (isNew) {
        c = EnsureControl(id, TypeFromText(a.value(QLatin1String("Type")).toString()), LayoutCaption(a));
        created.push_back(id);
        c->DescriptionText = a.value(QLatin1String("Description")).toString();
        c->setStatusTip(c->DescriptionText);
        const QString tip = a.value(QLatin1String("TooltipText")).toString();
        if (!tip.isEmpty()) c->setToolTip(tip);
        c->Category = a.value(QLatin1String("Category")).toString();
        c->BeginGroup = beginGroup;
        c->SetIconNames(a.value(QLatin1String("Icon")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts));
        if (AttrFlag(a, "Checkable")) c->setCheckable(true);
      }
      list.Add(c, beginGroup);
      if (isNew)
        readControls(c->Controls(), depth + 1);
      else
        xml.skipCurrentElement();
    }
  };

  if (!xml.readNextStartElement() || xml.name() != QLatin1String("CommandBars")) {
    if (error) *error = path + QStringLiteral(" is not a command-bar layout");
    return false;
  }
  UseIconTheme(xml.attributes().value(QLatin1String("IconTheme")).toString().trimmed());
  while (!xml.hasError() && xml.readNextStartElement()) {
    const QXmlStreamAttributes a = xml.attributes();
    if (xml.name() == QLatin1String("SystemMenu")) {
      if (a.hasAttribute(QLatin1String("Caption"))) systemCaption = LayoutCaption(a);
      readControls(system, 0);
    } else if (xml.name() == QLatin1String("QuickAccess")) {
      readControls(quick, 0);
    } else if (xml.name() == QLatin1String("Tab")) {
      PendingTab tab{a.value(QLatin1String("Id")).toString().toInt(), LayoutCaption(a), {}};
      while (!xml.hasError() && xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Group")) {
          xml.skipCurrentElement();
          continue;
        }
        const QXmlStreamAttributes ga = xml.attributes();
        auto group = std::make_unique<RibbonGroup>();
        group->Id = ga.value(QLatin1String("Id")).toString().toInt();
        group->Caption = LayoutCaption(ga);
        readControls(group->Controls, 0);
        tab.Groups.push_back(std::move(group));
      }
      tabs.push_back(std::move(tab));
    } else {
      xml.skipCurrentElement();
    }
  }
  // Reading on to the end catches damage after the last element too.
  while (!xml.hasError() && !xml.atEnd()) xml.readNext();
  if (xml.hasError()) {
    if (error) *error = path + QStringLiteral(": ") + xml.errorString();
    dropCreated();
    return false;
  }

  CommandBarRibbon* ribbon = CreateRibbon();
  ribbon->Tabs.clear();
  for (auto& t : tabs) {
    auto tab = std::make_unique<RibbonTab>();
    tab->Id = t.Id;
    tab->Caption = t.Caption;
    tab->Groups = std::move(t.Groups);
    ribbon->Tabs.push_back(std::move(tab));
  }
  ribbon->SystemCaption = systemCaption;
  ribbon->SystemMenu.onChanged = nullptr;
  ribbon->SystemMenu.Clear();
  for (int i = 0; i < system.Count(); ++i) ribbon->SystemMenu.Add(system.At(i));
  ribbon->SystemFooter.Clear();
  for (int i = 0; i < footer.Count(); ++i) ribbon->SystemFooter.Add(footer.At(i));
  auto quickChanged = std::move(ribbon->QuickAccess.onChanged);
  ribbon->QuickAccess.onChanged = nullptr;
  ribbon->QuickAccess.Clear();
  for (int i = 0; i < quick.Count(); ++i) ribbon->QuickAccess.Add(quick.At(i));
  ribbon->QuickAccess.onChanged = std::move(quickChanged);
  ribbon->Rebuild();
  RebuildMenuBar();
  UpdateMenuBarFallback();
  return true;
}

void CommandBars::AddMenuControls(QMenu* menu, const CommandBarControls& controls) {
  for (int i = 0; i < controls.Count(); ++i) {
    CommandBarControl* c = controls.At(i);
    if (!c) continue;
    if (controls.BeginGroupAt(i)) menu->addSeparator();
    menu->addAction(c);
  }
}

void CommandBars::RebuildMenuBar() {
  // The menus made by the last build are children of the menu bar; clear() keeps them alive.
  const auto old = menuBar_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
  menuBar_->clear();
  for (QMenu* m : old) {
    if (!ribbon_ || m != ribbon_->SystemMenuPopup()) delete m;
  }
  if (!ribbon_) return;
  QMenu* system = ribbon_->SystemMenuPopup();
  system->setTitle(ribbon_->SystemCaption);
  menuBar_->addMenu(system);
  for (const auto& tab : ribbon_->Tabs) {
    QMenu* menu = menuBar_->addMenu(tab->Caption);
    bool first = true;
    for (const auto& group : tab->Groups) {
      if (!first) menu->addSeparator();
      first = false;
      AddMenuControls(menu, group->Controls);
    }
  }
}

void CommandBars::SetThemeColour(const QColor& colour) {
  QPalette palette = top_->style()->standardPalette();
  if (colour.isValid()) {
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Button, colour);
    // Dark bars take light text.
    const QColor text = colour.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    top_->setPalette(palette);
  } else {
    top_->setPalette(QPalette());
  }
  top_->setAutoFillBackground(colour.isValid());
}

QMenu* CommandBars::AddContextMenu(int id, const QString& caption) {
  if (QMenu* existing = ContextMenu(id)) return existing;
  auto* menu = new QMenu(caption, top_);
  menu->setObjectName(QStringLiteral("ContextMenu") + QString::number(id));
  ContextEntry entry{id, menu, std::make_unique<CommandBarControls>()};
  CommandBarControls* list = entry.Controls.get();
  list->onChanged = [this, menu, list] {
    menu->clear();
    AddMenuControls(menu, *list);
  };
  contexts_.push_back(std::move(entry));
  return menu;
}

QMenu* CommandBars::ContextMenu(int id) const {
  for (const auto& c : contexts_) {
    if (c.Id == id) return c.Menu;
  }
  return nullptr;
}

CommandBarControls* CommandBars::ContextMenuControls(int id) {
  for (auto& c : contexts_) {
    if (c.Id == id) return c.Controls.get();
  }
  return nullptr;
}

QToolBar* CommandBars::AddMiniToolBar(const QString& name) {
  delete miniBar_;
  miniBar_ = new QToolBar(name, top_);
  miniBar_->setObjectName(name);
  miniBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  miniBar_->hide();
  return miniBar_;
}

bool CommandBars::RibbonVisible() const { return ribbon_ && !ribbon_->isHidden(); }

void CommandBars::SetRibbonVisible(bool visible) {
  if (!ribbon_) return;
  ribbonWanted_ = visible;
  ribbon_->setVisible(visible);
  UpdateMenuBarFallback();
  emit ResizeClient();
}

bool CommandBars::MenuBarVisible() const { return !menuBar_->isHidden(); }

void CommandBars::SetMenuBarVisible(bool visible) {
  menuBarWanted_ = visible;
  UpdateMenuBarFallback();
  emit ResizeClient();
}

void CommandBars::UpdateMenuBarFallback() {
  // Without a ribbon on screen the menus are the only way to the commands.
  menuBar_->setVisible(menuBarWanted_ || !RibbonVisible());
}

bool CommandBars::MessageBarVisible() const { return !messageBar_->isHidden(); }

void CommandBars::SetMessageBarVisible(bool visible) {
  messageBar_->setVisible(visible);
  emit ResizeClient();
}

QString CommandBars::SaveState(const QString& profile) const {
  QString text;
  QXmlStreamWriter xml(&text);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("CommandBarsState"));
  xml.writeAttribute(QStringLiteral("Profile"), profile);
  xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("1"));
  if (ribbon_) {
    xml.writeStartElement(QStringLiteral("Ribbon"));
    xml.writeAttribute(QStringLiteral("Visible"), RibbonVisible() ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("Minimized"), ribbon_->Minimized() ? QStringLiteral("1") : QStringLiteral("0"));
    const int sel = ribbon_->SelectedTab();
    if (sel >= 0) xml.writeAttribute(QStringLiteral("SelectedTab"), QString::number(ribbon_->Tabs[static_cast<size_t>(sel)]->Id));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("QuickAccess"));
    for (int i = 0; i < ribbon_->QuickAccess.Count(); ++i) {
      if (CommandBarControl* c = ribbon_->QuickAccess.At(i)) {
        xml.writeStartElement(QStringLiteral("Control"));
        xml.writeAttribute(QStringLiteral("Id"), QString::number(c->Id()));
        xml.writeEndElement();
      }
    }
    xml.writeEndElement();
  }
  const auto bar = [&xml](const QString& name, bool visible) {
    xml.writeStartElement(name);
    xml.writeAttribute(QStringLiteral("Visible"), visible ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeEndElement();
  };
  bar(QStringLiteral("MenuBar"), menuBarWanted_);
  bar(QStringLiteral("MessageBar"), MessageBarVisible());
  bar(QStringLiteral("StatusBar"), statusBar_->Visible());
  xml.writeEndElement();
  xml.writeEndDocument();
  return text;
}

bool CommandBars::LoadState(const QString& text, const QString& profile) {
  struct Flag {
    bool present = false;
    bool value = false;
  };
  Flag ribbonVisible, minimized, menuBar, messageBar, statusBarFlag;
  int selectedTab = 0;
  bool haveSelected = false;
  bool haveQuick = false;
  std::vector<int> quick;
  const auto readFlag = [](const QXmlStreamAttributes& a, const char* name, Flag& f) {
    if (!a.hasAttribute(QLatin1String(name))) return;
    f.present = true;
    f.value = AttrFlag(a, name);
  };

  QXmlStreamReader xml(text);
  if (!xml.readNextStartElement() || xml.name() != QLatin1String("CommandBarsState") ||
      xml.attributes().value(QLatin1String("Profile")) != profile)
    return false;
  while (xml.readNextStartElement()) {
    const QXmlStreamAttributes a = xml.attributes();
    if (xml.name() == QLatin1String("Ribbon")) {
      readFlag(a, "Visible", ribbonVisible);
      readFlag(a, "Minimized", minimized);
      if (a.hasAttribute(QLatin1String("SelectedTab")))
        selectedTab = a.value(QLatin1String("SelectedTab")).toString().toInt(&haveSelected);
      xml.skipCurrentElement();
    } else if (xml.name() == QLatin1String("QuickAccess")) {
      haveQuick = true;
      while (xml.readNextStartElement()) {
        bool ok = false;
        const int id = xml.attributes().value(QLatin1String("Id")).toString().toInt(&ok);
        if (ok) quick.push_back(id);
        xml.skipCurrentElement();
      }
    } else if (xml.name() == QLatin1String("MenuBar")) {
      readFlag(a, "Visible", menuBar);
      xml.skipCurrentElement();
    } else if (xml.name() == QLatin1String("MessageBar")) {
      readFlag(a, "Visible", messageBar);
      xml.skipCurrentElement();
    } else if (xml.name() == QLatin1String("StatusBar")) {
      readFlag(a, "Visible", statusBarFlag);
      xml.skipCurrentElement();
    } else {
      xml.skipCurrentElement();
    }
  }
  // Reading on to the end catches damage after the last element too.
  while (!xml.atEnd()) xml.readNext();
  if (xml.hasError()) return false;

  if (ribbon_) {
    if (minimized.present) ribbon_->SetMinimized(minimized.value);
    if (haveSelected) ribbon_->SetSelectedTab(ribbon_->FindTab(selectedTab));
    if (haveQuick) {
      auto changed = std::move(ribbon_->QuickAccess.onChanged);
      ribbon_->QuickAccess.onChanged = nullptr;
      ribbon_->QuickAccess.Clear();
      // Ids the layout no longer has are dropped.
      for (int id : quick) ribbon_->QuickAccess.Add(SharedControl(id));
      ribbon_->QuickAccess.onChanged = std::move(changed);
      ribbon_->RebuildQuickAccess();
    }
    if (ribbonVisible.present) {
      ribbonWanted_ = ribbonVisible.value;
      ribbon_->setVisible(ribbonVisible.value);
    }
  }
  if (menuBar.present) menuBarWanted_ = menuBar.value;
  if (messageBar.present) messageBar_->setVisible(messageBar.value);
  if (statusBarFlag.present) statusBar_->SetVisible(statusBarFlag.value);
  UpdateMenuBarFallback();
  emit ResizeClient();
  return true;
}

QRect CommandBars::ClientRect() const {
  QWidget* central = host_->centralWidget();
  if (!central) return host_->rect();
  return central->geometry();
}

bool CommandBars::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedCentral_ && event->type() == QEvent::Resize) emit ResizeClient();
  return QObject::eventFilter(watched, event);
}

}  // namespace tl
