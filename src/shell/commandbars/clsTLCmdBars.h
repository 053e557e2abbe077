#pragma once
// The command bars of one main window: brings up the ribbon from the layout file, the menu bar,
// the message bar, the context menu and mini toolbar, the status bar and the ribbon's recent-file
// list; loads and saves their state; applies the colour theme and the skin; and gives the rest of
// the program a few operations keyed by command id (find a control, read or set its Visible,
// Enabled and Checked state, execute it or select the ribbon tab of that id, write status-bar
// texts, dump the ribbon as a help map).
//
// Every main window makes one in its load (frmMain::oCmdBars); only the root window ends it with
// Finit. Commands are not dispatched here: every executed control is passed on to OnExecute
// (the window's dispatcher) with its id and parameter text; this class itself only traces and
// handles 9604 and 9607.
//
// Files: "Tallomir" + bars name + ".xcb" in the program folder (the layout, never written) and
// "Tallomir" + bars name + "State.xml" (the saved state: user data folder first, the program
// folder's copy as a default that is never written).
//
// User-interface thread only.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "shell/commandbars/CommandBars.h"

class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace tl {

class clsTLCmdBarsCreators;
class frmMain;

class clsTLCmdBars : public QObject {
  Q_OBJECT

 public:
  clsTLCmdBars();
  ~clsTLCmdBars() override;

  // ---- Public members ----
  QPointer<CommandBars> oCmdBars;  // the window's command-bar kit; null after Finit
  // The client rectangle left free by the bars, in twips of the window's coordinates; height and
  // width count both edges (bottom - top + 1).
  int32_t clLeft = 0, clTop = 0, clRight = 0, clBot = 0;
  int32_t clHeight = 0, clWidth = 0;
  QPointer<frmMain> oForm;
  QPointer<CommandBarRibbon> RibbonBar;  // null when no ribbon was made
  QPointer<QWidget> MessageBar;          // built hidden
  RecentFileList* RecentFiles = nullptr;
  QPointer<QMenuBar> MenuBar;            // the classic menus, shown when the ribbon is not
  QPointer<QToolBar> ToolBar;            // no toolbar is made; stays null
  QPointer<QToolBar> MiniToolBar;        // "MiniBar"
  QPointer<QMenu> ContextMenu;           // id 400, "Context Menu"
  CommandBarStatusBar* StatusBar = nullptr;

  // The window's dispatcher: called for every executed control with its id and parameter text
  // (a recent-file entry, id 1032, carries its database path).
  std::function<void(int id, const QString& parameter)> OnExecute;

  // ---- Life cycle ----

  // Brings the bars up on the kit ooCmdBars of the window ooForm; first call on a new instance.
  void Init(CommandBars* ooCmdBars, frmMain* ooForm, bool bLoadState, bool bLoadXCB, const QString& sCmdBarsName);
  // Makes and shows the ribbon (from the layout file when bLoadXCB); called by Init.
  void CreateRibbonBar(bool bLoadXCB);
  // Saves the state and the bar settings when asked, stores the skin and lets the kit go.
  void Finit(bool bSaveState);
  // The skin and its variation ("" keeps the stored ones), then the client rectangle anew.
  void ApplyThemes(const QString& applySkin, const QString& applySkinINI);

  // ---- Bars ----

  void ShowRibbonBar(bool bFlag);
  void ShowMenuBar(bool bFlag);
  void ShowToolbar(bool bFlag);
  void ShowMessageBar(bool bFlag);
  void ShowStatusBar(bool bFlag);
  void UpdateClientRect();

  // ---- Recent-file list (the list name is not used) ----

  void ClearMRU(const QString& mruName);
  void AddToMRU(const QString& mruName, const QString& mruItem);

  // Adds a control of kind ControlType (kControlButton ...) to Controls and sets its begin-group
  // mark, description, style and category. Null without a list.
  CommandBarControl* AddButton(CommandBarControls* Controls, int ControlType, int id, const QString& caption,
                               bool BeginGroup, const QString& DescriptionText, int ButtonStyle,
                               const QString& Category);

  // ---- Status bar ----

  // Text of pane number Panel (1 the main message, 2 the secondary text); nothing for a pane
  // that is not there.
  void SetStatusBar(int Panel, const QString& txt);
  // The text of pane number Panel; "" for a pane that is not there.
  QString StatusBarText(int Panel) const;

  // ---- Controls by id ----

  // Read, set (bStatus) or invert (bToggle, whatever its value) one property of the first control
  // with that id; the property as it now stands, false when there is no such control.
  bool ControlVisible(int ctlId, std::optional<bool> bStatus = std::nullopt, std::optional<bool> bToggle = std::nullopt);
  bool ControlEnabled(int ctlId, std::optional<bool> bStatus = std::nullopt, std::optional<bool> bToggle = std::nullopt);
  bool ControlChecked(int ctlId, std::optional<bool> bStatus = std::nullopt, std::optional<bool> bToggle = std::nullopt);
  void ToggleChecked(int ctlId);
  // The first control with that id; null when there is none.
  CommandBarControl* FindControl(int ctlId);
  CommandBarControl* Control(int ctlId);
  void SelectRibbonTab(int tabID);
  // The ribbon as a help map: tab, "`" group and "``" control lines, caption (without "..." and
  // "&") + "=" + id + ".html", each ending in CR LF; "" without a ribbon.
  QString DumpRibbons();
  // Executes the control with that id, else selects the ribbon tab with that id.
  void GotoID(int cmdID);

  // ---- Status-bar events ----

  void StatusBar_PaneClick(int Pane);
  void StatusBar_SliderPaneClick(int Pane, int Command, int Pos);
  void StatusBar_SwitchPaneClick(int Pane, int Switch);
  int32_t ZoomValue() const { return zoomValue_; }

  // The caption without "..." and "&" (a doubled ampersand goes entirely).
  static QString StripCaption(const QString& caption);

  // The background colour of the bars for a colour theme ("Aqua", "Black", "Blue", "Scenic",
  // "Silver", "White"); an invalid colour (the style's own) for any other name.
  static QColor ThemeColour(const QString& colour);

  // The state file paths Init worked out.
  QString UserStateFilePath() const { return UserStateFile; }
  QString ProgramStateFilePath() const { return ProgramStateFile; }
  QString DesignerFile() const { return DesignerFilePath; }

 private:
  static QString FindStyleFile(const QString& name);
  void EnsureQuickAccess();
  void OnKitExecute(CommandBarControl* control);
  void OnResizeClient();

  QString BarsName;
  QString UserStateFile;
  QString ProgramStateFile;
  QString DesignerFilePath;
  std::unique_ptr<clsTLCmdBarsCreators> Creators;
  int32_t zoomValue_ = 0;
  QString styleLibrary_;  // the colour theme's style file the kit was given
};

}  // namespace tl
