/*
 * Builds the contents of one window's bars on the kit of its owner: status-bar panes, message bar,
 * context menu and mini toolbar. Init must run first, because the message-bar and mini-toolbar
 * builders do nothing while the kit is null; the status-bar builder works only on the bar it is
 * handed. Commands are made as kit controls, so the widgets that show one share its state.
 */
#include "shell/commandbars/clsTLCmdBarsCreators.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "shared/AppGlobals.h"
#include "shell/commandbars/CommandBars.h"
#include "shell/commandbars/clsTLCmdBars.h"

namespace tl {

namespace {

// The context menu's editing commands, numbered after the menu (400) that holds them; none of
// them is a command of the window's dispatcher, and nothing in the program pops the menu up.
struct ContextCommand {
  int Id;
  const char* Caption;
  bool BeginGroup;
};
constexpr ContextCommand kContextCommands[] = {
    {401, "Cu&t", false},   {402, "&Copy", false},        {403, "&Paste", false},
    {404, "&Font...", true}, {405, "P&aragraph...", false}, {406, "&Bullets", false},
};

}  // namespace

// Takes the kit the owner holds at this moment, so the owner's oCmdBars must be set before the
// call. A null owner leaves the kit null.
void clsTLCmdBarsCreators::Init(clsTLCmdBars* ooParent) {
  ParentBars = ooParent;
  CmdBarsControl = ooParent ? ooParent->oCmdBars : nullptr;
}

void clsTLCmdBarsCreators::CreateStatusBar(CommandBarStatusBar* StatusBar) {
  if (!StatusBar) return;
  StatusPane* first = StatusBar->AddPane(1);
  if (!first) return;
  first->Label->setText(QString());
  StatusPane* second = StatusBar->AddPane(2);
  StatusBar->SetPaneStyle(second, CommandBarStatusBar::kStretch | CommandBarStatusBar::kNoBorders);
}

void clsTLCmdBarsCreators::CreateMessageBar(QWidget* MessageBar) {
  // An existing layout means the bar is already built, so a second call adds nothing.
  if (!MessageBar || !CmdBarsControl || MessageBar->layout()) return;
  auto* row = new QHBoxLayout(MessageBar);
  row->setContentsMargins(4, 2, 4, 2);
  auto* message = new QLabel(MessageBar);
  message->setObjectName(QStringLiteral("MessageBarText"));
  message->setTextFormat(Qt::RichText);
  // The label reads rich text, so the title is escaped; otherwise an ampersand or angle bracket in
  // it would be taken as markup.
  message->setText(QStringLiteral("<b>") + AppTitle.toHtmlEscaped() + QStringLiteral("</b>"));
  row->addWidget(message, 1);
  auto* options = new QToolButton(MessageBar);
  options->setDefaultAction(CmdBarsControl->EnsureControl(4003, kControlButton, QStringLiteral("Options...")));
  row->addWidget(options);
  auto* close = new QToolButton(MessageBar);
  close->setObjectName(QStringLiteral("MessageBarClose"));
  close->setText(QStringLiteral("x"));
  close->setToolTip(QStringLiteral("Close Message Bar"));
  QPointer<CommandBars> bars = CmdBarsControl;
  // The message bar is the context object, so the connection ends with it; the guarded pointer
  // covers a kit that goes first.
  QObject::connect(close, &QToolButton::clicked, MessageBar, [bars] {
    if (bars) bars->SetMessageBarVisible(false);
  });
  row->addWidget(close);
}

void clsTLCmdBarsCreators::CreateMiniToolbar(QPointer<QToolBar>& MiniToolBar, QMenu* ContextMenu) {
  if (!CmdBarsControl) return;
  CommandBars* bars = CmdBarsControl;
  CommandBarControls* items = ContextMenu ? bars->ContextMenuControls(400) : nullptr;
  QToolBar* mini = bars->AddMiniToolBar(QStringLiteral("MiniBar"));
  auto* fontName = new QComboBox(mini);
  fontName->setObjectName(QStringLiteral("MiniBarFont"));
  auto* fontSize = new QComboBox(mini);
  fontSize->setObjectName(QStringLiteral("MiniBarSize"));
  mini->addWidget(fontName);
  mini->addWidget(fontSize);
  for (const ContextCommand& cmd : kContextCommands) {
    // One control object serves both menu and toolbar, so disabling 402, for example, greys Copy
    // in both. Without a context menu only the toolbar is filled.
    CommandBarControl* c = bars->EnsureControl(cmd.Id, kControlButton, QString::fromLatin1(cmd.Caption));
    c->BeginGroup = cmd.BeginGroup;
    if (items) items->Add(c);
    mini->addAction(c);
  }
  MiniToolBar = mini;
}

}  // namespace tl
