#pragma once
// The Options dialog: the program's settings on six pages (General, Database, Current Database,
// Current Connection, IDE, Troubleshooting), the open database's own properties, the live
// connection and its test, and the troubleshooting tools.
//
// The database pages (the open database's properties, the live connection and its test) belong
// to the main window that opened the dialog (its owner; the root main window when it has none).
// What is the whole program's (command bars and themes, grid lines, the macro-toolbar flag, the
// language) is changed on the root main window. Values move between the controls and
// OptionsValues (OptionsSettings.h), where loading, checking and storing happen.
//
// The theme previews apply and store their choice at once, so Cancel does not take back a colour
// or skin that was previewed. The connection test runs on a connection of its own and stores
// nothing: the start-up SQL and schema qualifier are stored by OK only.
//
// The information boxes (double-clicks on the connection boxes, a choice in the error list) go
// straight to the message sink: they are not messages of the program and stay out of the trace
// log.
//
// User-interface thread only.

#include <QDialog>
#include <QPointer>

#include "shell/options/OptionsSettings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tl {

class frmMain;

class frmOptions : public QDialog {
  Q_OBJECT

 public:
  explicit frmOptions(QWidget* owner = nullptr);
  ~frmOptions() override;

  // Fills every control from the settings and the window; a step that fails leaves its controls
  // as built.
  void Form_Load();

  // The main window whose database the dialog shows and changes.
  frmMain* Window() const;

  // Tab indexes of the pages.
  enum Page { kGeneral = 0, kDatabase = 1, kCurrentDatabase = 2, kCurrentConnection = 3, kIDE = 4, kTroubleshooting = 5 };

  // ---- Controls ----
  QTabWidget* tbsOptions = nullptr;
  QGroupBox* optionsFrame[5] = {};
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdHelp = nullptr;
  // General
  QCheckBox* chkAutoUpdate = nullptr;
  QLineEdit* txtAutoUpdateFreq = nullptr;
  QComboBox* lstSkins = nullptr;
  QComboBox* lstSkinINIs = nullptr;
  QComboBox* lstColor = nullptr;
  QCheckBox* chkUseRuvari2010Ribbon = nullptr;
  QCheckBox* chkSaveRibbonState = nullptr;
  QComboBox* cmbLanguage = nullptr;
  QLabel* lblVersion = nullptr;
  // Database
  QCheckBox* chkUseDataSources = nullptr;
  QCheckBox* chkOpenLast = nullptr;
  QCheckBox* chkDBReadOnly = nullptr;
  QCheckBox* chkAllowPaste = nullptr;
  QCheckBox* chkAuditTrail = nullptr;
  QCheckBox* chkDocuments = nullptr;
  QCheckBox* chkViewTables = nullptr;
  QCheckBox* chkViewViews = nullptr;
  QCheckBox* chkViewProcs = nullptr;
  QLineEdit* txtBrowseTableRowLimit = nullptr;
  // Current Database
  QLineEdit* txtCurrentDatabase = nullptr;
  QCheckBox* chkCurrentDBReadOnly = nullptr;
  QCheckBox* chkCurrentAllowPaste = nullptr;
  QCheckBox* chkCurrentAuditTrail = nullptr;
  QCheckBox* chkCurrentViewTables = nullptr;
  QCheckBox* chkCurrentViewViews = nullptr;
  QCheckBox* chkCurrentViewProcs = nullptr;
  QCheckBox* chkCurrentViewTLTables = nullptr;
  QLineEdit* txtStartupSQL = nullptr;
  QLineEdit* txtDefaultSchema = nullptr;
  QPushButton* cmdCurrentDBTest = nullptr;
  // Current Connection
  QLineEdit* txtProvider = nullptr;
  QLineEdit* txtProgID = nullptr;
  QLineEdit* txtConnectionString = nullptr;
  QListWidget* lstConnectionProperties = nullptr;
  QComboBox* lstConnectionErrors = nullptr;
  // IDE
  QPushButton* cmdDumpMenu = nullptr;
  QPlainTextEdit* txtMenus = nullptr;
  // Troubleshooting
  QCheckBox* chkLogging = nullptr;
  QPushButton* cmdViewLog = nullptr;
  QPushButton* cmdResetLog = nullptr;
  QCheckBox* chkSQLDebugMode = nullptr;
  QLineEdit* txtMaxLocks = nullptr;
  QLineEdit* txtMaxODBCTables = nullptr;
  QPushButton* cmdResetWindowPositions = nullptr;
  // On no page, never seen by the user; their settings are kept all the same.
  QCheckBox* chkShowGridLines = nullptr;
  QCheckBox* chkShowMacroToolbar = nullptr;
  QLineEdit* txtCurrentConnectionString = nullptr;
  QCheckBox* chkOpenDBNewWindow = nullptr;
  QCheckBox* chkViewAccessTables = nullptr;
  QCheckBox* chkViewSystemTables = nullptr;

  // The values the controls hold now, as OK stores them.
  OptionsValues Values() const;

 public slots:
  void cmdOK_Click();
  void cmdCancel_Click();
  void cmdHelp_Click();
  void lstSkins_Click();
  void lstSkinINIs_Click();
  void lstColor_Click();
  void cmbLanguage_Click();
  void cmdResetWindowPositions_Click();
  void cmdResetLog_Click();
  void cmdViewLog_Click();
  void txtConnectionString_DblClick();
  void txtCurrentConnectionString_DblClick();
  void txtCurrentDatabase_DblClick();
  void lstConnectionErrors_Click();
  void lstConnectionProperties_DblClick();
  void cmdCurrentDBTest_Click();
  void cmdDumpMenu_Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void SetOptionsTabCaptions();
  // Pages are numbered from 1 here: n selects tab index n - 1.
  void SelectOptionsPage(int n);
  void FillConnectionPage();
  void FillDisplayBoxes();
  void SetDatabaseControlsEnabled(bool enabled);
  void ShowValues(const OptionsValues& v);
  void InformationBox(const QString& text, const QString& title) const;

  bool bLoading = false;
  bool bLoadingThemes = false;
  bool bLanguageChanged = false;
  // The database properties came from a database open at load; only then does OK write them.
  bool databaseLoaded_ = false;
  QWidget* hiddenControls_ = nullptr;
  QPointer<frmMain> window_;
};

// The Options command of a main window: the dialog, owned by window and shown modally; after it
// has closed, window's attachments, layout and table list are refreshed and every main window
// sets the state of its commands again.
void RunOptionsCommand(frmMain& window);

}  // namespace tl
