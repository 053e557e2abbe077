/*
 * Binds a window's command-bar kit to the program: it builds and restores the bars, keeps their
 * settings, and passes chosen commands on to the window. Init takes the kit and the form and must
 * run first, since most other methods quietly do nothing while their bar pointer is null. A
 * command travels from a control through the kit's Execute signal to OnKitExecute and then to the
 * OnExecute callback, with the command id as the key throughout. Clicks on the status bar come
 * back through three handlers of their own. Finit saves state and flags, then disconnects the
 * signals and drops the kit pointers, so saving has to happen before that.
 */
#include "shell/commandbars/clsTLCmdBars.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QToolBar>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/TextChecks.h"
#include "shared/TextFile.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/commandbars/clsTLCmdBarsCreators.h"
#include "shell/commandbars/clsUIThemes.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"

namespace tl {

namespace {

// SaveState and LoadState must be given the same profile name. After a change here, state files
// already written are refused and the bars stay as the layout made them.
const QString kProfile = QStringLiteral("DesignerFile");

// A setting is on when its number is exactly 1, so 0, 2 and -1 all count as off. WriteFlag stores
// 1 or 0 to match.
bool SettingsFlag(const QString& key, int defaultValue) {
  return ReadSetting(QStringLiteral("Settings"), key, defaultValue, true).ToDouble() == 1;
}

void WriteFlag(const QString& key, bool value) { WriteSetting(QStringLiteral("Settings"), key, value ? 1 : 0); }

}  // namespace

clsTLCmdBars::clsTLCmdBars() = default;

clsTLCmdBars::~clsTLCmdBars() = default;

// ---- Life cycle ----

void clsTLCmdBars::Init(CommandBars* ooCmdBars, frmMain* ooForm, bool bLoadState, bool bLoadXCB,
                        const QString& sCmdBarsName) {
  // The order matters: signals are connected before the bars are built, each bar pointer is set
  // before its Show method tests it, and the saved state is applied once the layout has made the
  // controls it refers to.
  WriteTraceLog(QStringLiteral("clsTLCmdBars: Init"));
  const bool ribbonOn = SettingsFlag(QStringLiteral("RibbonBar"), 1);
  oCmdBars = ooCmdBars;
  oForm = ooForm;
  BarsName = sCmdBarsName;
  const QString stateName = QStringLiteral("Tallomir") + BarsName + QStringLiteral("State.xml");
  // With the bars name "Main" the state file is TallomirMainState.xml and the layout is
  // TallomirMain.xcb. The state file is looked for in the user's data folder and in the program
  // folder, the layout in the program folder alone.
  UserStateFile = JoinPath(UserDataFolder(), stateName);
  ProgramStateFile = JoinPath(ProgramFolder, stateName);
  DesignerFilePath = JoinPath(ProgramFolder, QStringLiteral("Tallomir") + BarsName + QStringLiteral(".xcb"));
  // Without a kit the names and paths above are still set, but nothing is connected or built.
  if (!oCmdBars) return;

  connect(oCmdBars, &CommandBars::Execute, this, &clsTLCmdBars::OnKitExecute);
  connect(oCmdBars, &CommandBars::ResizeClient, this, &clsTLCmdBars::OnResizeClient);

  // The themes object belongs to start-up; a window made without it still gets one.
  if (!oUIThemes) oUIThemes = std::make_shared<clsUIThemes>();
  oUIThemes->Init(oForm, nullptr);

  // The creators object works on this one, so it gets its Init before the first of its Create
  // calls.
  Creators = std::make_unique<clsTLCmdBarsCreators>();
  Creators->Init(this);

  MessageBar = oCmdBars->MessageBar();
  Creators->CreateMessageBar(MessageBar);
  ShowMessageBar(false);

  ContextMenu = oCmdBars->AddContextMenu(400, QStringLiteral("Context Menu"));
  MiniToolBar = oCmdBars->AddMiniToolBar(QStringLiteral("MiniBar"));
  Creators->CreateMiniToolbar(MiniToolBar, ContextMenu);

  MenuBar = oCmdBars->MenuBar();
  // Hiding the menu bar here cannot leave the user without commands, because the kit shows it
  // anyway while no ribbon is visible.
  ShowMenuBar(false);

  if (ribbonOn) {
    CreateRibbonBar(bLoadXCB);
  } else if (bLoadXCB) {
    // Without a ribbon the layout still gives the menus: they are then the way to every command.
    QString error;
    // Loading also makes a ribbon inside the kit, which is hidden at once so that the menu bar
    // takes over. The RibbonBar member is not set on this path, so the ribbon methods here do
    // nothing. A failed load is only traced.
    if (oCmdBars->LoadDesignerFile(DesignerFilePath, &error)) oCmdBars->SetRibbonVisible(false);
    else WriteTraceLog(QStringLiteral("clsTLCmdBars: ") + error);
  }

  StatusBar = oCmdBars->StatusBar();
  Creators->CreateStatusBar(StatusBar);
  connect(StatusBar, &CommandBarStatusBar::PaneClick, this, &clsTLCmdBars::StatusBar_PaneClick);
  connect(StatusBar, &CommandBarStatusBar::SliderPaneClick, this, &clsTLCmdBars::StatusBar_SliderPaneClick);
  connect(StatusBar, &CommandBarStatusBar::SwitchPaneClick, this, &clsTLCmdBars::StatusBar_SwitchPaneClick);
  ShowStatusBar(true);

  if (bLoadState) {
    QString path;
    // The user's own state wins over the one in the program folder. Only one file is tried: if the
    // user's file is damaged, the program's file is not used in its place.
    if (FileExists(UserStateFile)) path = UserStateFile;
    else if (FileExists(ProgramStateFile)) path = ProgramStateFile;
    if (!path.isEmpty()) {
      QString text;
      // A state file that cannot be read or is damaged leaves the bars as the layout made them.
      if (!ReadTextFile(path, text) || !oCmdBars->LoadState(text, kProfile))
        WriteTraceLog(QStringLiteral("clsTLCmdBars: state file ignored: ") + path);
    }
  }

  RecentFiles = &oCmdBars->RecentFiles();
  // This has to follow LoadState, which brings the saved quick-access controls; run earlier, it
  // would judge the bar before they are there.
  EnsureQuickAccess();
  if (oForm) {
    RestoreFormPosition(oForm);
    RestoreFormSize(oForm);
    // A place remembered on another screen (or by a run without one) must not hide the window.
    KeepFormOnScreen(oForm);
  }
  // Applying the themes ends with UpdateClientRect, so the client fields are filled in by the time
  // Init returns.
  ApplyThemes(QString(), QString());
}

void clsTLCmdBars::CreateRibbonBar(bool bLoadXCB) {
  WriteTraceLog(QStringLiteral("clsTLCmdBars: CreateRibbonBar"));
  if (!oCmdBars) return;
  if (bLoadXCB) {
    QString error;
    // A failed load leaves the bars as they were. The user is told, and the window still opens.
    if (!oCmdBars->LoadDesignerFile(DesignerFilePath, &error)) {
      WriteTraceLog(QStringLiteral("clsTLCmdBars: ") + error);
      ShowMessage(GetMessageText(-1, QStringLiteral("The command bars could not be read: ")) + error, vbOKOnly);
    }
  }
  // Without the layout (not asked for, or unreadable) the ribbon stays empty: the program needs
  // no ribbon built in code.
  RibbonBar = oCmdBars->CreateRibbon();
  RibbonBar->setProperty("ruvari2010Look", SettingsFlag(QStringLiteral("UseRuvari2010Ribbon"), 1));
  ShowRibbonBar(true);
}

void clsTLCmdBars::Finit(bool bSaveState) {
  WriteTraceLog(QStringLiteral("clsTLCmdBars: Finit"));
  if (oCmdBars && bSaveState) {
    const QString text = oCmdBars->SaveState(kProfile);
    // The folder is created first because the state file may be the first thing written to it.
    CreateFolder(FolderPart(UserStateFile));
    if (!WriteTextFileSafely(UserStateFile, text))
      ShowMessage(GetMessageText(981, QStringLiteral("Error writing ")) + UserStateFile, vbOKOnly);
    // The two flags are always opposites: a visible ribbon writes RibbonBar 1 and MenuBar 0. Init
    // reads RibbonBar, so closing with the ribbon hidden starts the next run without one.
    if (!RibbonBar) {
      WriteFlag(QStringLiteral("RibbonBar"), false);
      WriteFlag(QStringLiteral("MenuBar"), true);
    } else {
      const bool shown = oCmdBars->RibbonVisible();
      WriteFlag(QStringLiteral("RibbonBar"), shown);
      WriteFlag(QStringLiteral("MenuBar"), !shown);
    }
    WriteFlag(QStringLiteral("MessageBar"), oCmdBars->MessageBarVisible());
    WriteFlag(QStringLiteral("StatusBar"), StatusBar && StatusBar->Visible());
    if (oForm) {
      SaveFormPosition(oForm);
      SaveFormSize(oForm);
    }
  }
  if (oUIThemes) oUIThemes->Finit();
  // Signals are cut before the pointers are cleared, so a late resize or click from the kit no
  // longer reaches this object.
  if (oCmdBars) disconnect(oCmdBars, nullptr, this, nullptr);
  if (StatusBar) disconnect(StatusBar, nullptr, this, nullptr);
  oCmdBars = nullptr;
  StatusBar = nullptr;
  RecentFiles = nullptr;
}

// The colour comes from the settings, with White as the default, while the two skin arguments go
// straight to the themes object.
void clsTLCmdBars::ApplyThemes(const QString& applySkin, const QString& applySkinINI) {
  const QString colour = ReadSetting(QStringLiteral("Settings"), QStringLiteral("RuvariThemeColorText"),
                                     QStringLiteral("White"), false)
                             .ToString();
  // The colour theme's style library of the desktop platform has no counterpart here; its name is
  // still worked out, and the colour is drawn as the bars' background.
  styleLibrary_ = FindStyleFile(QStringLiteral("Ruvari2007") + colour + QStringLiteral(".dll"));
  if (oCmdBars) oCmdBars->SetThemeColour(ThemeColour(colour));
  if (oUIThemes) {
    oUIThemes->Apply(applySkin, applySkinINI);
    oUIThemes->Finit();
  }
  UpdateClientRect();
}

// The match is exact, including case: "Blue" gives 0xcfdff2, but "blue" gives an invalid colour,
// which the kit takes as a request for the style's own background.
QColor clsTLCmdBars::ThemeColour(const QString& colour) {
  struct Named {
    const char* name;
    QRgb rgb;
  };
  static constexpr Named kColours[] = {
      {"Aqua", 0xc4dde6},  {"Black", 0x464646},  {"Blue", 0xcfdff2},
      {"Scenic", 0xdfe7ee}, {"Silver", 0xe0e3e8}, {"White", 0xfafafa},
  };
  for (const Named& c : kColours) {
    if (colour == QLatin1String(c.name)) return QColor(c.rgb);
  }
  return QColor();
}

QString clsTLCmdBars::FindStyleFile(const QString& name) {
  const QString candidates[] = {JoinPath(ProgramFolder, name), JoinPath(QStringLiteral("C:\\@styles"), name, QStringLiteral("\\")),
                                JoinPath(QStringLiteral("C:\\WINDOWS\\Resources\\Themes"), name, QStringLiteral("\\"))};
  // The first existing candidate wins, with the program folder ahead of the others. When none
  // exists the bare name is returned, so a result without a folder means not found.
  for (const QString& path : candidates) {
    if (FileExists(path)) return path;
  }
  return name;
}

// ---- Bars ----

void clsTLCmdBars::ShowRibbonBar(bool bFlag) {
  if (oCmdBars && RibbonBar) oCmdBars->SetRibbonVisible(bFlag);
}

void clsTLCmdBars::ShowMenuBar(bool bFlag) {
  if (oCmdBars && MenuBar) oCmdBars->SetMenuBarVisible(bFlag);
}

void clsTLCmdBars::ShowToolbar(bool bFlag) {
  if (ToolBar) ToolBar->setVisible(bFlag);
}

void clsTLCmdBars::ShowMessageBar(bool bFlag) {
  if (oCmdBars && MessageBar) oCmdBars->SetMessageBarVisible(bFlag);
}

void clsTLCmdBars::ShowStatusBar(bool bFlag) {
  if (StatusBar) StatusBar->SetVisible(bFlag);
}

// Caches the kit's free rectangle in twips. The cl fields are a snapshot that goes stale until the
// next call, which comes after a theme change and on each ResizeClient signal.
void clsTLCmdBars::UpdateClientRect() {
  if (!oCmdBars) return;
  const QRect r = oCmdBars->ClientRect();
  clLeft = PixelsToTwips(r.left());
  clTop = PixelsToTwips(r.top());
  clRight = PixelsToTwips(r.right());
  clBot = PixelsToTwips(r.bottom());
  clHeight = clBot - clTop + 1;
  clWidth = clRight - clLeft + 1;
}

// ---- Recent files ----

void clsTLCmdBars::ClearMRU(const QString& /*mruName*/) {
  // Positions count from 1 and the rest move up after a removal, so taking out entry 1 repeatedly
  // empties the list.
  if (!RecentFiles) return;
  while (RecentFiles->Count() > 0) RecentFiles->RemoveAt(1);
}

// The list name is ignored, as the kit keeps a single list. The new path becomes entry 1.
void clsTLCmdBars::AddToMRU(const QString& /*mruName*/, const QString& mruItem) {
  if (RecentFiles) RecentFiles->Add(mruItem);
}

CommandBarControl* clsTLCmdBars::AddButton(CommandBarControls* Controls, int ControlType, int id, const QString& caption,
                                           bool BeginGroup, const QString& DescriptionText, int ButtonStyle,
                                           const QString& Category) {
  if (!Controls || !oCmdBars) return nullptr;
  // The id's shared control comes back if it already exists, and the kind and caption matter only
  // when it is made. The properties set below therefore change the command everywhere it appears.
  CommandBarControl* c = oCmdBars->EnsureControl(id, ControlType, caption);
  c->BeginGroup = BeginGroup;
  c->DescriptionText = DescriptionText;
  c->setStatusTip(DescriptionText);
  c->ButtonStyle = ButtonStyle;
  c->Category = Category;
  // Add copies the control's BeginGroup mark into this list's entry, so the mark must be set
  // before this call. Places added earlier keep their own.
  Controls->Add(c);
  return c;
}

// ---- Status bar ----

void clsTLCmdBars::SetStatusBar(int Panel, const QString& txt) {
  // Panel is a pane number counted from 1, not a pane id, so the zoom panes cannot be reached this
  // way. A number past the panes is ignored.
  if (!StatusBar) return;
  if (StatusPane* pane = StatusBar->Pane(Panel)) pane->Label->setText(txt);
}

QString clsTLCmdBars::StatusBarText(int Panel) const {
  if (!StatusBar) return QString();
  const StatusPane* pane = StatusBar->Pane(Panel);
  return pane && pane->Label ? pane->Label->text() : QString();
}

// Turns "&Save As..." into "Save As". Every ampersand goes, including a doubled one that stands
// for a literal character.
QString clsTLCmdBars::StripCaption(const QString& caption) {
  QString s = caption;
  s.remove(QStringLiteral("..."));
  s.remove(QLatin1Char('&'));
  return s;
}

// ---- Controls by id ----

CommandBarControl* clsTLCmdBars::FindControl(int ctlId) { return oCmdBars ? oCmdBars->FindControl(ctlId) : nullptr; }

CommandBarControl* clsTLCmdBars::Control(int ctlId) { return FindControl(ctlId); }

// Sets, toggles or just queries, and returns the resulting state. The toggle comes after the set
// and depends on bToggle being given, not on its value. A false result can also mean that no
// control has the id.
bool clsTLCmdBars::ControlVisible(int ctlId, std::optional<bool> bStatus, std::optional<bool> bToggle) {
  CommandBarControl* c = FindControl(ctlId);
  if (!c) return false;
  if (bStatus) c->setVisible(*bStatus);
  if (bToggle) c->setVisible(!c->isVisible());
  return c->isVisible();
}

bool clsTLCmdBars::ControlEnabled(int ctlId, std::optional<bool> bStatus, std::optional<bool> bToggle) {
  CommandBarControl* c = FindControl(ctlId);
  if (!c) return false;
  if (bStatus) c->setEnabled(*bStatus);
  if (bToggle) c->setEnabled(!c->isEnabled());
  return c->isEnabled();
}

bool clsTLCmdBars::ControlChecked(int ctlId, std::optional<bool> bStatus, std::optional<bool> bToggle) {
  CommandBarControl* c = FindControl(ctlId);
  if (!c) return false;
  // A QAction can hold a check mark only once it is checkable. A plain query skips this, so asking
  // does not alter the control.
  if (bStatus || bToggle) c->setCheckable(true);
  if (bStatus) c->setChecked(*bStatus);
  if (bToggle) c->setChecked(!c->isChecked());
  return c->isChecked();
}

void clsTLCmdBars::ToggleChecked(int ctlId) {
  if (CommandBarControl* c = FindControl(ctlId)) {
    c->setCheckable(true);
    c->setChecked(!c->isChecked());
  }
}

void clsTLCmdBars::SelectRibbonTab(int tabID) {
  if (!RibbonBar) return;
  // The ribbon selects by index, so the id is translated first. An unknown id gives -1 and leaves
  // the selection alone.
  const int index = RibbonBar->FindTab(tabID);
  if (index >= 0) RibbonBar->SetSelectedTab(index);
}

// Lists the ribbon as an indented outline, one backquote per level: a tab "&Home" with id 5 gives
// "Home=5.html", a group below it starts with one backquote and a control with two. Items inside
// popups are not listed.
QString clsTLCmdBars::DumpRibbons() {
  if (!RibbonBar) return QString();
  const QString crlf = QStringLiteral("\r\n");
  QString out;
  for (const auto& tab : RibbonBar->Tabs) {
    out += StripCaption(tab->Caption) + QLatin1Char('=') + QString::number(tab->Id) + QStringLiteral(".html") + crlf;
    for (const auto& group : tab->Groups) {
      out += QLatin1Char('`') + StripCaption(group->Caption) + QLatin1Char('=') + QString::number(group->Id) +
             QStringLiteral(".html") + crlf;
      for (int i = 0; i < group->Controls.Count(); ++i) {
        const CommandBarControl* c = group->Controls.At(i);
        if (!c) continue;
        out += QStringLiteral("``") + StripCaption(c->text()) + QLatin1Char('=') + QString::number(c->Id()) +
               QStringLiteral(".html") + crlf;
      }
    }
  }
  return out;
}

void clsTLCmdBars::GotoID(int cmdID) {
  // Controls take precedence: a tab is selected only when no control has the id.
  if (CommandBarControl* c = Control(cmdID)) {
    c->Execute();
    return;
  }
  SelectRibbonTab(cmdID);
}

// ---- Events ----

void clsTLCmdBars::OnKitExecute(CommandBarControl* control) {
  if (!control) return;
  // The id and parameter are copied first, because the command may delete its own control, for
  // example by removing the recent-file entry that was clicked.
  const int id = control->Id();
  const QString parameter = control->Parameter;
  WriteTraceLog(QStringLiteral("vbCrLf"));
  WriteTraceLog(QStringLiteral("clsTLCmdBars: oCmdBars_Execute: Control.ID = ") + QString::number(id));
  if ((id == 9604 || id == 9607) && bInIDE) SetStatusBar(1, QStringLiteral("Command ID: ") + QString::number(id));
  // The window's dispatcher runs last and may close the window (and with it these bars).
  if (OnExecute) {
    // The local copy keeps the callback alive during the call even if this object is destroyed by
    // it. Nothing after the call may touch a member.
    const auto dispatch = OnExecute;
    dispatch(id, parameter);
  }
}

void clsTLCmdBars::OnResizeClient() {
  WriteTraceLog(QStringLiteral("clsTLCmdBars: oCmdBars_ResizeClient"));
  // The client fields are refreshed first, so they are current when the form lays itself out.
  UpdateClientRect();
  if (oForm) oForm->Form_ResizeEX();
}

void clsTLCmdBars::EnsureQuickAccess() {
  if (!RibbonBar || !oCmdBars) return;
  // Defaults go only into an empty bar, so a user's own choice is kept, while a bar saved empty
  // gets them again.
  if (RibbonBar->QuickAccess.Count() > 0) return;
  for (const int id : {20205, 20405, 20290}) {
    // A default the layout does not provide is left out.
    if (CommandBarControl* c = Control(id)) RibbonBar->QuickAccess.Add(c);
  }
}

void clsTLCmdBars::StatusBar_PaneClick(int Pane) {
  WriteTraceLog(QStringLiteral("clsTLCmdBars: StatusBar_PaneClick"));
  if (!StatusBar) return;
  // The signal carries a pane id, hence FindPane and not the numbered Pane lookup.
  const StatusPane* pane = StatusBar->FindPane(Pane);
  if (!pane || !pane->Label) return;
  const QString text = pane->Label->text();
  // The 12 characters tested are the prefix OnKitExecute writes into pane 1, so the two texts must
  // stay the same. Clicks on panes with other text do nothing.
  if (text.left(12) == QLatin1String("Command ID: ")) ShowMessage(text.mid(11), vbOKOnly);
}

void clsTLCmdBars::StatusBar_SliderPaneClick(int /*Pane*/, int Command, int Pos) {
  WriteTraceLog(QStringLiteral("clsTLCmdBars: StatusBar_SliderPaneClick"));
  const int32_t z = zoomValue_;
  int32_t v = z;
  switch (Command) {
    // Line steps use whole tens through integer division, and page steps add or subtract 20. From
    // 95, line left gives (9 - 1) * 10 = 80, line right gives 100, and the page steps give 75 and
    // 115. Steps stop at 0 and 200; a dragged position is taken as it comes.
    case 0: v = MaxLong((z / 10 - 1) * 10, 0); break;
    case 1: v = MinLong((z / 10 + 1) * 10, 200); break;
    case 2: v = MaxLong(z - 20, 0); break;
    case 3: v = MinLong(z + 20, 200); break;
    case 5: v = Pos; break;
    case 6: v = 0; break;
    case 7: v = 200; break;
    default: break;
  }
  if (v == z) return;
  // The value is stored before the slider is moved, so if the move reports the same value back,
  // the test above ends it there.
  zoomValue_ = v;
  if (!StatusBar) return;
  if (StatusPane* slider = StatusBar->FindPane(CommandBarStatusBar::kSliderPaneId)) slider->Value = v;
  StatusBar->Slider()->setValue(v);
  if (StatusPane* zoom = StatusBar->FindPane(CommandBarStatusBar::kZoomPaneId))
    zoom->Label->setText(QString::number(v) + QLatin1Char('%'));
}

void clsTLCmdBars::StatusBar_SwitchPaneClick(int Pane, int Switch) {
  WriteTraceLog(QStringLiteral("clsTLCmdBars: StatusBar_SwitchPaneClick"));
  if (!StatusBar) return;
  if (StatusPane* pane = StatusBar->FindPane(Pane)) pane->Value = Switch;
}

}  // namespace tl
