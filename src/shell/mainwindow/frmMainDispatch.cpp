// The main window's two dispatchers: command ids from the command bars (every click, every
// GotoID of the automation object) and tag words from the grid context menu and the table
// windows' popups. Both only look the command up (DispatchTable.h) and run it; what a command
// does belongs to its handler.
//
// A command whose handler is not registered belongs to a part of the program this build does not
// have: the user is told so in the status bar rather than left with a click that does nothing.

#include <QAction>
#include <QMenu>

#include "data/ado/StatementPoll.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchTable.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"

namespace tl {

namespace {

// The window's QuickStats arrives with the table views; until then the tag reports itself as not
// available. Resolved at compile time, so the call appears as soon as the member does.
template <class Window>
bool RunQuickStats(Window& window) {
  if constexpr (requires { window.QuickStats(); }) {
    window.QuickStats();
    return true;
  } else {
    return false;
  }
}

}  // namespace

void frmMain::CmdBars_Execute(int id, const QString& parameter) {
  // Before anything else, for every id: a dialog the command opens shows this topic on Help.
  SetHelpContext(Variant(QString::number(id) + QStringLiteral(".html")));
  // A Cancel belongs to the command it stopped: the one that starts here (and whatever its
  // dialog runs) is not stopped by it. A command a script runs leaves the script's Cancel alone.
  struct CancelOfEndedCommands {
    CancelOfEndedCommands() { Drop(); }
    ~CancelOfEndedCommands() { Drop(); }
    // Left on a window no operation shows, outside a script's run, a Cancel is an ended one's.
    static void Drop() {
      StatusSink* status = CurrentStatusSink();
      if (status && !status->bVisible && !ado::CancellableRunOpen()) status->bCancel = false;
    }
  } dropped;

  const CommandEntry* entry = FindCommand(id);
  if (!entry) return;
  EnsureMenuHandlersRegistered();

  const QString item = QString::fromLatin1(entry->item);
  const QString caption = QString::fromLatin1(entry->caption);
  switch (entry->action) {
    case CommandAction::MenuItem:
      if (!RunMenuHandler(*this, item, 0)) CommandNotAvailable(caption, item);
      return;
    case CommandAction::OpenRecentDatabase:
      // The entry's parameter is the path or connection reference exactly as it was listed.
      OpenDBForm(parameter);
      return;
    case CommandAction::WindowGallery: {
      // The gallery's entries stand for the window-list items; the chosen entry's id is the index.
      int index = -1;
      if (oCmdBars) {
        if (const CommandBarControl* gallery = oCmdBars->FindControl(id)) index = gallery->SelectedItemId;
      }
      if (index < 0 || index > 32767) return;
      if (!RunMenuHandler(*this, item, static_cast<int16_t>(index))) CommandNotAvailable(caption, item);
      return;
    }
    case CommandAction::TestSetManager:
      DoForm(QStringLiteral("frmTestSets"), Variant(QStringLiteral("Advanced")), false);
      return;
    case CommandAction::ToggleGridLines:
      ShowGridLines(true);
      return;
    case CommandAction::ChooseFont:
      ShowFont();
      return;
    case CommandAction::ColumnLinks:
      ShowColumnLinks();
      return;
    case CommandAction::Subtotals:
      ShowSubtotals();
      return;
  }
}

void frmMain::ProcessChildMenuClick(const QString& Tag) {
  const QString item = ChildMenuItemForTag(Tag);
  if (item.isEmpty()) {
    // Table windows send words of their own ("Split") that no command answers.
    WriteTraceLog(QStringLiteral("frmMain: ProcessChildMenuClick: no command for ") + Tag);
    return;
  }
  EnsureMenuHandlersRegistered();
  if (Tag == QLatin1String("QuickStats")) {
    if (!RunQuickStats(*this) && !RunMenuHandler(*this, item, 0))
      CommandNotAvailable(MenuItemCaption(QStringLiteral("mnuAnalysisStats")), item);
    return;
  }
  if (!RunMenuHandler(*this, item, 0)) CommandNotAvailable(MenuItemCaption(item), item);
}

void frmMain::CommandNotAvailable(const QString& caption, const QString& item) {
  const QString name = PlainCaption(caption.isEmpty() ? item : caption);
  WriteTraceLog(QStringLiteral("frmMain: command not available: ") + (item.isEmpty() ? name : item));
  SetStatusBarPanes(name + GetMessageText(-1, QStringLiteral(": not available in this version")), std::nullopt);
}

// ---- Grid context menu ----

QMenu* frmMain::mnuGridPopupContext() {
  if (!gridPopupMenu_) {
    gridPopupMenu_ = new QMenu(QStringLiteral("GridContextMenu"), this);
    gridPopupMenu_->setObjectName(QStringLiteral("mnuGridPopupContext"));
    // Item 0 is part of the window's design; the others are loaded by the build.
    SetGridPopupItem(0, QStringLiteral("n/a"), QString());
    BuildGridPopupMenu();
  }
  return gridPopupMenu_;
}

QAction* frmMain::mnuGridPopup(int16_t Index) const {
  if (Index < 0 || static_cast<size_t>(Index) >= gridPopupItems_.size()) return nullptr;
  return gridPopupItems_[static_cast<size_t>(Index)];
}

void frmMain::BuildGridPopupMenu() {
  if (!gridPopupMenu_) {
    // Making the menu builds it.
    mnuGridPopupContext();
    return;
  }
  const auto entries = GridPopupEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const GridPopupEntry& e = entries[i];
    QString caption;
    const QString captionItem = QString::fromLatin1(e.captionItem);
    if (!captionItem.isEmpty()) {
      // The item's caption as it stands now: after a change of language it is the new one.
      const QAction* menuItem = FindMenuItem(captionItem);
      caption = menuItem && !menuItem->text().isEmpty() ? menuItem->text() : MenuItemCaption(captionItem);
    } else {
      caption = GetMessageText(e.messageId, QString::fromLatin1(e.caption));
    }
    SetGridPopupItem(static_cast<int16_t>(i), caption, QString::fromLatin1(e.tag));
  }
}

void frmMain::SetGridPopupItem(int16_t index, const QString& caption, const QString& tag) {
  if (index < 0) return;
  mnuGridPopupContext();
  const auto slot = static_cast<size_t>(index);
  // Loading an item that is loaded already is no error: a rebuild rewrites the same items.
  while (gridPopupItems_.size() <= slot) {
    const auto itemIndex = static_cast<int16_t>(gridPopupItems_.size());
    auto* item = new QAction(gridPopupMenu_);
    item->setObjectName(QStringLiteral("mnuGridPopup"));
    item->setProperty("Index", static_cast<int>(itemIndex));
    item->setVisible(false);
    connect(item, &QAction::triggered, this, [this, itemIndex]() { mnuGridPopup_Click(itemIndex); });
    gridPopupMenu_->addAction(item);
    gridPopupItems_.push_back(item);
  }
  QAction* item = gridPopupItems_[slot];
  // A separator keeps no text: some styles draw a separator's text as a heading ("-").
  const bool separator = caption == QLatin1String("-");
  item->setText(separator ? QString() : caption);
  item->setProperty("Caption", caption);
  item->setSeparator(separator);
  item->setVisible(true);
  item->setData(tag);
  item->setProperty("Tag", tag);
}

void frmMain::mnuGridPopup_Click(int16_t Index) {
  const QAction* item = mnuGridPopup(Index);
  if (!item) return;
  ProcessChildMenuClick(item->data().toString());
}

}  // namespace tl
