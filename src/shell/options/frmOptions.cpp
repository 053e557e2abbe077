/*
 * Builds the Options dialog in code, fills it from an OptionsValues structure and hands an edited
 * one back to be stored. The constructor only makes and connects the controls; Form_Load then has
 * to fill them before the dialog is of use. OK collects the controls through Values() and passes
 * them to SaveOptionsValues, which either lets the dialog close or names the box to correct. Theme
 * and ribbon colour choices do not wait for OK but go to the command bars from the lists' own
 * handlers. Two flags, bLoading and bLoadingThemes, hold back message boxes and theme changes
 * during the fill.
 */
#include "shell/options/frmOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

#include "data/ado/Ado.h"
#include "data/ado/OleDbProviders.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/PlatformServices.h"
#include "shared/Settings.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/help/modHelp.h"
#include "shell/language/clsLanguage.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/OptionsConnection.h"
#include "shell/options/OptionsWindowLinks.h"
#include "shell/options/frmConnectionString.h"
#include "shell/startup/ShellGlobals.h"

namespace tl {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Makes a control and gives it its object name in one step. The names matter at run time:
// cmdOK_Click finds the box to correct by its object name, so renaming a control here means
// renaming it wherever it is looked up.
template <class T>
T* Named(QWidget* parent, const char* name) {
  auto* w = new T(parent);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QCheckBox* OptionCheckBox(QWidget* parent, const char* name, const char* caption) {
  auto* c = Named<QCheckBox>(parent, name);
  c->setText(S(caption));
  return c;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = Named<QPushButton>(parent, name);
  b->setText(S(caption));
  return b;
}

QComboBox* DropDownList(QWidget* parent, const char* name) {
  auto* c = Named<QComboBox>(parent, name);
  c->setEditable(false);  // the lists take no typing
  return c;
}

QLabel* Label(QWidget* parent, const char* caption) { return new QLabel(S(caption), parent); }

// Only 1 counts as checked. A stored 2 or -1 shows an empty box, and CheckValue then returns 0 for
// it, so a pass through the dialog narrows such a value to 0 or 1.
void SetCheck(QCheckBox* box, int value) { box->setChecked(value == 1); }
int CheckValue(const QCheckBox* box) { return box->isChecked() ? 1 : 0; }

// Selects index in a list without running its Click step.
void SelectQuietly(QComboBox* list, int index) {
  // The blocker silences the list only until the end of this function. Callers that want the Click
  // step call it themselves afterwards, which makes it run exactly once.
  const QSignalBlocker block(list);
  list->setCurrentIndex(index);
}

void AddQuietly(QComboBox* list, const QStringList& entries) {
  const QSignalBlocker block(list);
  list->addItems(entries);
  // Qt selects the first entry by itself when entries go into an empty combo box. Setting -1
  // undoes that, so nothing counts as chosen until the caller selects an entry.
  list->setCurrentIndex(-1);
}

}  // namespace

// The cast gives null for an owner that is not a main window, and Window() then falls back to the
// root window.
frmOptions::frmOptions(QWidget* owner) : QDialog(owner), window_(qobject_cast<frmMain*>(owner)) {
  setObjectName(QStringLiteral("frmOptions"));
  // Closing must not destroy the dialog: whoever created it still owns it and can read its result
  // and controls after it has closed.
  setAttribute(Qt::WA_DeleteOnClose, false);
  BuildControls();
}

frmOptions::~frmOptions() = default;

// Asked anew at each use instead of being kept, because the window may go away while the dialog is
// up. FillConnectionPage, FillDisplayBoxes and lstConnectionProperties_DblClick test the result
// for null before using it.
frmMain* frmOptions::Window() const {
  // The window that opened the dialog; without one (or once it has gone) the root window.
  if (window_) return window_.data();
  return RootMainForm();
}

void frmOptions::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  auto* row = new QHBoxLayout();
  outer->addLayout(row);

  tbsOptions = Named<QTabWidget>(this, "tbsOptions");
  row->addWidget(tbsOptions, 1);

  auto* buttons = new QVBoxLayout();
  cmdOK = Button(this, "cmdOK", "OK");
  cmdCancel = Button(this, "cmdCancel", "&Cancel");
  cmdHelp = Button(this, "cmdHelp", "&Help");
  cmdOK->setDefault(true);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  buttons->addStretch(1);
  buttons->addWidget(cmdHelp);
  row->addLayout(buttons);

  // The frames start without a parent; addTab further down hands them to the tab widget, which
  // then owns them. Until that point nothing would delete them.
  for (int i = 0; i < 5; ++i) {
    optionsFrame[i] = new QGroupBox();
    optionsFrame[i]->setObjectName(ControlArrayElementName(QStringLiteral("optionsFrame"), i));
  }

  // ---- General ----
  {
    QGroupBox* f = optionsFrame[0];
    auto* g = new QGridLayout(f);
    chkAutoUpdate = OptionCheckBox(f, "chkAutoUpdate", "Check For Updates");
    txtAutoUpdateFreq = Named<QLineEdit>(f, "txtAutoUpdateFreq");
    auto* every = new QHBoxLayout();
    every->addWidget(Label(f, "Check Every"));
    every->addWidget(txtAutoUpdateFreq);
    every->addWidget(Label(f, "(days)"));
    lstSkins = DropDownList(f, "lstSkins");
    lstSkinINIs = DropDownList(f, "lstSkinINIs");
    lstColor = DropDownList(f, "lstColor");
    chkUseRuvari2010Ribbon = OptionCheckBox(f, "chkUseRuvari2010Ribbon", "Use Ruvari 2010 Style Ribbon");
    chkSaveRibbonState = OptionCheckBox(f, "chkSaveRibbonState", "Save Ribbon State On Exit");
    cmbLanguage = DropDownList(f, "cmbLanguage");
    lblVersion = Named<QLabel>(f, "lblVersion");
    lblVersion->setFrameShape(QFrame::Box);
    lblVersion->setAlignment(Qt::AlignCenter);
    QLabel* theme = Label(f, "Theme:");
    QLabel* variation = Label(f, "Variation:");
    const QString oldSystems = S("Windows 2000 and XP only");
    theme->setToolTip(oldSystems);
    variation->setToolTip(oldSystems);
    lstSkinINIs->setToolTip(oldSystems);
    // r is the current grid row. The last item of a row uses r++ to move on: the update box goes
    // to row 0, column 0, its frequency to row 0, column 1, and the theme label to row 1. After
    // the version label in row 7, r is 8, and that empty row takes the spare height.
    int r = 0;
    g->addWidget(chkAutoUpdate, r, 0);
    g->addLayout(every, r++, 1);
    g->addWidget(theme, r, 0);
    g->addWidget(lstSkins, r++, 1);
    g->addWidget(variation, r, 0);
    g->addWidget(lstSkinINIs, r++, 1);
    g->addWidget(Label(f, "Ribbon Style:"), r, 0);
    g->addWidget(lstColor, r++, 1);
    g->addWidget(chkUseRuvari2010Ribbon, r++, 0, 1, 2);
    g->addWidget(chkSaveRibbonState, r++, 0, 1, 2);
    g->addWidget(Label(f, "Language:"), r, 0);
    g->addWidget(cmbLanguage, r++, 1);
    g->addWidget(lblVersion, r++, 0, 1, 2);
    g->setRowStretch(r, 1);
  }

  // ---- Database ----
  {
    QGroupBox* f = optionsFrame[1];
    auto* v = new QVBoxLayout(f);
    chkUseDataSources = OptionCheckBox(f, "chkUseDataSources", "Enable Support For OLE DB Enterprise Servers");
    chkOpenLast = OptionCheckBox(f, "chkOpenLast", "Open Most Recent Database On Start");
    chkDBReadOnly = OptionCheckBox(f, "chkDBReadOnly", "Open Tables In Read-only Mode");
    chkAllowPaste = OptionCheckBox(f, "chkAllowPaste", "Allow Paste In Database Grids");
    chkAuditTrail = OptionCheckBox(f, "chkAuditTrail", "Generate Audit Trail");
    chkDocuments = OptionCheckBox(f, "chkDocuments", "Allow External Document Attachments");
    chkViewTables = OptionCheckBox(f, "chkViewTables", "View Tables");
    chkViewViews = OptionCheckBox(f, "chkViewViews", "View Views (Queries)");
    chkViewProcs = OptionCheckBox(f, "chkViewProcs", "View Procedures");
    txtBrowseTableRowLimit = Named<QLineEdit>(f, "txtBrowseTableRowLimit");
    for (QWidget* w : std::initializer_list<QWidget*>{chkUseDataSources, chkOpenLast, chkDBReadOnly, chkAllowPaste,
                                                      chkAuditTrail, chkDocuments, chkViewTables, chkViewViews,
                                                      chkViewProcs})
      v->addWidget(w);
    // Both boxes stay off the page but are still filled by ShowValues and read by Values(), so the
    // loaded setting travels back with OK. Hiding them explicitly keeps them hidden when the page
    // itself is shown.
    chkAuditTrail->setVisible(false);
    chkDocuments->setVisible(false);
    auto* limit = new QHBoxLayout();
    limit->addWidget(Label(f, "Maximum # of table rows to display:"));
    limit->addWidget(txtBrowseTableRowLimit);
    v->addLayout(limit);
    v->addStretch(1);
  }

  // ---- Current Database ----
  {
    QGroupBox* f = optionsFrame[2];
    auto* v = new QVBoxLayout(f);
    txtCurrentDatabase = Named<QLineEdit>(f, "txtCurrentDatabase");
    txtCurrentDatabase->setReadOnly(true);
    txtCurrentDatabase->setToolTip(S("Current Database"));
    chkCurrentDBReadOnly = OptionCheckBox(f, "chkCurrentDBReadOnly", "Open Tables In Read-only Mode");
    chkCurrentAllowPaste = OptionCheckBox(f, "chkCurrentAllowPaste", "Allow Paste In Database Grids");
    chkCurrentAuditTrail = OptionCheckBox(f, "chkCurrentAuditTrail", "Generate Audit Trail");
    chkCurrentViewTables = OptionCheckBox(f, "chkCurrentViewTables", "View Tables");
    chkCurrentViewViews = OptionCheckBox(f, "chkCurrentViewViews", "Views (Queries)");
    chkCurrentViewProcs = OptionCheckBox(f, "chkCurrentViewProcs", "Procedures");
    chkCurrentViewTLTables = OptionCheckBox(f, "chkCurrentViewTLTables", "View Tallomir Internal Tables");
    txtStartupSQL = Named<QLineEdit>(f, "txtStartupSQL");
    txtStartupSQL->setToolTip(S("SQL command to issue after opening the database"));
    txtDefaultSchema = Named<QLineEdit>(f, "txtDefaultSchema");
    txtDefaultSchema->setToolTip(S("The schema qualifier"));
    cmdCurrentDBTest = Button(f, "cmdCurrentDBTest", "&Test Database Connection");
    v->addWidget(txtCurrentDatabase);
    v->addWidget(chkCurrentDBReadOnly);
    v->addWidget(chkCurrentAllowPaste);
    v->addWidget(chkCurrentAuditTrail);
    auto* views = new QHBoxLayout();
    views->addWidget(chkCurrentViewTables);
    views->addWidget(chkCurrentViewViews);
    views->addWidget(chkCurrentViewProcs);
    v->addLayout(views);
    v->addWidget(chkCurrentViewTLTables);
    auto* g = new QGridLayout();
    g->addWidget(Label(f, "Startup SQL:"), 0, 0);
    g->addWidget(txtStartupSQL, 0, 1);
    g->addWidget(Label(f, "Default Schema Qualifier:"), 1, 0);
    g->addWidget(txtDefaultSchema, 1, 1);
    v->addLayout(g);
    v->addStretch(1);
    v->addWidget(cmdCurrentDBTest);
  }

  // ---- Current Connection ----
  {
    QGroupBox* f = optionsFrame[3];
    auto* g = new QGridLayout(f);
    txtProvider = Named<QLineEdit>(f, "txtProvider");
    txtProvider->setToolTip(S("Current OLEDB Provider Name"));
    txtProgID = Named<QLineEdit>(f, "txtProgID");
    txtProgID->setToolTip(S("Current OLEDB Provider ProgID"));
    txtConnectionString = Named<QLineEdit>(f, "txtConnectionString");
    txtConnectionString->setToolTip(S("Current Database's Connection String"));
    // Read-only rather than disabled, so that the text can still be selected and copied, and a
    // double-click still reaches the event filter.
    for (QLineEdit* e : {txtProvider, txtProgID, txtConnectionString}) e->setReadOnly(true);
    lstConnectionProperties = Named<QListWidget>(f, "lstConnectionProperties");
    lstConnectionProperties->setToolTip(S("ADO Connection Properties"));
    lstConnectionErrors = DropDownList(f, "lstConnectionErrors");
    lstConnectionErrors->setToolTip(S("ADO Connection Errors"));
    g->addWidget(Label(f, "Provider:"), 0, 0);
    g->addWidget(txtProvider, 0, 1);
    g->addWidget(Label(f, "ProgID:"), 1, 0);
    g->addWidget(txtProgID, 1, 1);
    g->addWidget(Label(f, "String:"), 2, 0);
    g->addWidget(txtConnectionString, 2, 1);
    g->addWidget(lstConnectionProperties, 3, 0, 1, 2);
    g->addWidget(lstConnectionErrors, 4, 0, 1, 2);
    // Only the row with the property list grows with the dialog; the boxes around it keep their
    // height.
    g->setRowStretch(3, 1);
  }

  // ---- IDE ----
  auto* idePage = new QWidget();
  idePage->setObjectName(QStringLiteral("idePage"));
  {
    auto* v = new QVBoxLayout(idePage);
    cmdDumpMenu = Button(idePage, "cmdDumpMenu", "DumpMenu");
    txtMenus = Named<QPlainTextEdit>(idePage, "txtMenus");
    v->addWidget(cmdDumpMenu, 0, Qt::AlignLeft);
    v->addWidget(txtMenus, 1);
  }

  // ---- Troubleshooting ----
  {
    QGroupBox* f = optionsFrame[4];
    auto* g = new QGridLayout(f);
    chkLogging = OptionCheckBox(f, "chkLogging", "Log to TallomirLog.txt");
    cmdViewLog = Button(f, "cmdViewLog", "View Log");
    cmdResetLog = Button(f, "cmdResetLog", "Reset Log");
    chkSQLDebugMode = OptionCheckBox(f, "chkSQLDebugMode", "SQL Debug Mode");
    txtMaxLocks = Named<QLineEdit>(f, "txtMaxLocks");
    txtMaxODBCTables = Named<QLineEdit>(f, "txtMaxODBCTables");
    cmdResetWindowPositions = Button(f, "cmdResetWindowPositions", "Reset Window Positions");
    g->addWidget(chkLogging, 0, 0, 1, 2);
    g->addWidget(cmdViewLog, 1, 0);
    g->addWidget(cmdResetLog, 1, 1);
    g->addWidget(chkSQLDebugMode, 2, 0, 1, 2);
    g->addWidget(Label(f, "Max Locks Per File"), 3, 0);
    g->addWidget(txtMaxLocks, 3, 1);
    g->addWidget(Label(f, "Max ODBC Tables"), 4, 0);
    g->addWidget(txtMaxODBCTables, 4, 1);
    g->addWidget(cmdResetWindowPositions, 5, 0, 1, 2);
    g->setRowStretch(6, 1);
  }

  // The order of these calls fixes the tab numbers that SetOptionsTabCaptions, kIDE and the page
  // number of an OptionsProblem rely on. Frame and tab numbers part after the fourth page: the IDE
  // page takes tab 4, so optionsFrame[4] is tab 5. Captions are empty here and set during loading.
  tbsOptions->addTab(optionsFrame[0], QString());
  tbsOptions->addTab(optionsFrame[1], QString());
  tbsOptions->addTab(optionsFrame[2], QString());
  tbsOptions->addTab(optionsFrame[3], QString());
  tbsOptions->addTab(idePage, QString());
  tbsOptions->addTab(optionsFrame[4], QString());

  // Controls that stand on no page: kept, loaded and stored, never shown.
  hiddenControls_ = Named<QWidget>(this, "hiddenControls");
  {
    auto* v = new QVBoxLayout(hiddenControls_);
    chkShowGridLines = OptionCheckBox(hiddenControls_, "chkShowGridLines", "Show &Grid Lines");
    chkShowMacroToolbar = OptionCheckBox(hiddenControls_, "chkShowMacroToolbar", "Show Macro Toolbar");
    txtCurrentConnectionString = Named<QLineEdit>(hiddenControls_, "txtCurrentConnectionString");
    txtCurrentConnectionString->setToolTip(S("Current Database's Connection String"));
    txtCurrentConnectionString->setReadOnly(true);
    chkOpenDBNewWindow = OptionCheckBox(hiddenControls_, "chkOpenDBNewWindow", "Open Databases In New Windows");
    chkViewAccessTables = OptionCheckBox(hiddenControls_, "chkViewAccessTables", "View Access Tables");
    chkViewSystemTables = OptionCheckBox(hiddenControls_, "chkViewSystemTables", "View System Tables");
    for (QWidget* w : std::initializer_list<QWidget*>{chkShowGridLines, chkShowMacroToolbar, txtCurrentConnectionString,
                                                      chkOpenDBNewWindow, chkViewAccessTables, chkViewSystemTables})
      v->addWidget(w);
  }
  // Hiding the container hides all its children at once. Their checked states and texts work as
  // usual, so ShowValues and Values() treat them like the controls on the pages.
  hiddenControls_->setVisible(false);
  outer->addWidget(hiddenControls_);

  connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
  connect(cmdHelp, &QPushButton::clicked, this, &frmOptions::cmdHelp_Click);
  // From here on any change of these lists runs its handler, including changes made in code. That
  // is why loading goes through AddQuietly and SelectQuietly.
  connect(lstSkins, &QComboBox::currentIndexChanged, this, &frmOptions::lstSkins_Click);
  connect(lstSkinINIs, &QComboBox::currentIndexChanged, this, &frmOptions::lstSkinINIs_Click);
  connect(lstColor, &QComboBox::currentIndexChanged, this, &frmOptions::lstColor_Click);
  // A change made in code counts as a choice as well as one the user makes; choosing the entry
  // that is already shown counts too.
  connect(cmbLanguage, &QComboBox::currentIndexChanged, this, &frmOptions::cmbLanguage_Click);
  connect(cmbLanguage, &QComboBox::activated, this, &frmOptions::cmbLanguage_Click);
  connect(cmdResetWindowPositions, &QPushButton::clicked, this, &frmOptions::cmdResetWindowPositions_Click);
  connect(cmdResetLog, &QPushButton::clicked, this, &frmOptions::cmdResetLog_Click);
  connect(cmdViewLog, &QPushButton::clicked, this, &frmOptions::cmdViewLog_Click);
  // Tied to activated, which only a user's choice sends, so filling the list does not bring up a
  // message box.
  connect(lstConnectionErrors, &QComboBox::activated, this, &frmOptions::lstConnectionErrors_Click);
  connect(lstConnectionProperties, &QListWidget::itemDoubleClicked, this, &frmOptions::lstConnectionProperties_DblClick);
  connect(cmdCurrentDBTest, &QPushButton::clicked, this, &frmOptions::cmdCurrentDBTest_Click);
  connect(cmdDumpMenu, &QPushButton::clicked, this, &frmOptions::cmdDumpMenu_Click);
  // QLineEdit has no signal for a double-click, so the dialog watches the events of these three
  // boxes in eventFilter instead.
  for (QLineEdit* e : {txtConnectionString, txtCurrentConnectionString, txtCurrentDatabase}) e->installEventFilter(this);
}

bool frmOptions::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == txtConnectionString) txtConnectionString_DblClick();
    else if (watched == txtCurrentConnectionString) txtCurrentConnectionString_DblClick();
    else if (watched == txtCurrentDatabase) txtCurrentDatabase_DblClick();
  }
  // The event is passed on, not swallowed, so the box still does its own double-click selection
  // once the message box has closed.
  return QDialog::eventFilter(watched, event);
}

// ---- Loading ----

void frmOptions::Form_Load() {
  // Stays set until the last line, so InformationBox shows nothing during the fill. Run this once
  // per dialog: lstSkins, lstColor and cmbLanguage are added to without being cleared, and a
  // second run would list their entries twice.
  bLoading = true;
  LocalizeShellForm(this);
  // The IDE page is always built and merely hidden when bInIDE is false. A hidden tab keeps its
  // number, so the Troubleshooting page is tab 5 either way.
  tbsOptions->setTabVisible(kIDE, bInIDE);
  tbsOptions->setTabEnabled(kIDE, bInIDE);
  setWindowTitle(GetMessageText(-1, QStringLiteral("Options For ")) + ProductTitle);

  // One snapshot serves the whole load: the colour and language picked below, the boxes filled by
  // ShowValues, and the question whether a database is open.
  const OptionsValues values = LoadOptionsValues(Window());

  // Without this flag, lstSkins_Click below would reach lstSkinINIs_Click and apply a theme merely
  // because the dialog was opened.
  bLoadingThemes = true;
  const bool skinsOffered = ThemeSkinsOffered();
  if (skinsOffered) {
    QStringList skins{GetMessageText(-1, QStringLiteral("None"))};
    skins << ThemeSkinNames();
    AddQuietly(lstSkins, skins);
    // Entry 0 is "None", so real skins start at 1. With None, A and B in the list, a current skin
    // of B gives 2; a name that is not listed gives -1, which becomes 0.
    int index = skins.indexOf(ThemeCurrentSkin());
    if (index < 1) index = 0;
    SelectQuietly(lstSkins, index);
    // The selection above was made silently, so the handler is called by hand to fill the list of
    // variations that belongs to the skin.
    lstSkins_Click();
  } else {
    const QString system = GetMessageText(-1, QStringLiteral("Use System"));
    // Without skins both lists show this single entry and are disabled further down, so there is
    // nothing to choose.
    AddQuietly(lstSkins, {system});
    SelectQuietly(lstSkins, 0);
    AddQuietly(lstSkinINIs, {system});
    SelectQuietly(lstSkinINIs, 0);
  }
  AddQuietly(lstColor, RibbonColorNames());
  SelectQuietly(lstColor, values.colorIndex);
  bLoadingThemes = false;

  SetOptionsTabCaptions();
  // Every tab caption shown whole, with no scroll arrows: the dialog is as wide as they need.
  tbsOptions->tabBar()->setElideMode(Qt::ElideNone);
  tbsOptions->tabBar()->setUsesScrollButtons(false);
  // The tab widget lays its bar out inside its frame, with a little room on either side.
  tbsOptions->setMinimumWidth(tbsOptions->tabBar()->sizeHint().width() + 24);

  // Without a language object the list stays empty, nothing is selected in it, and Values() then
  // returns an empty language.
  const QStringList languages = oLanguage ? oLanguage->Languages : QStringList();
  AddQuietly(cmbLanguage, languages);
  SelectQuietly(cmbLanguage, LanguageEntryIndex(languages, values.language));

  SelectOptionsPage(1);
  // Centred on the screen at the size the layouts give it.
  adjustSize();
  PositionForm(this, 0);

  ShowValues(values);
  lstSkins->setEnabled(skinsOffered);
  lstSkinINIs->setEnabled(skinsOffered);

  // Everything that needs a database is switched off first and comes back only after both pages
  // have been filled, so with no database open these controls stay out of reach.
  SetDatabaseControlsEnabled(false);
  // Remembered for Values(), which has to know whether the Current Database boxes were filled from
  // a database when the dialog was loaded.
  databaseLoaded_ = values.databaseOpen;
  if (values.databaseOpen) {
    FillConnectionPage();
    FillDisplayBoxes();
    SetDatabaseControlsEnabled(true);
  }

  lblVersion->setText(ProductTitle + QLatin1Char(' ') + VersionText);
  // Cleared at the end, so only a language choice made after loading is reported as a change.
  bLanguageChanged = false;
  bLoading = false;
}

// Copies the plain settings into check boxes and text boxes. None of these has a handler for
// changes, so nothing needs to be silenced here. Theme, colour and language are lists and are set
// by Form_Load itself. A new setting needs a line here and its counterpart in Values().
void frmOptions::ShowValues(const OptionsValues& v) {
  SetCheck(chkAutoUpdate, v.autoUpdate);
  txtAutoUpdateFreq->setText(v.autoUpdateFreq);
  SetCheck(chkUseRuvari2010Ribbon, v.useRuvari2010Ribbon);
  SetCheck(chkSaveRibbonState, v.saveRibbonState);
  SetCheck(chkUseDataSources, v.useOLEDB);
  SetCheck(chkShowGridLines, v.gridLines);
  SetCheck(chkDocuments, v.documents);
  SetCheck(chkAllowPaste, v.allowPaste);
  SetCheck(chkViewTables, v.viewTables);
  SetCheck(chkViewViews, v.viewViews);
  SetCheck(chkViewSystemTables, v.viewSystemTables);
  SetCheck(chkViewAccessTables, v.viewAccessTables);
  SetCheck(chkViewProcs, v.viewProcs);
  SetCheck(chkDBReadOnly, v.openDBReadOnly);
  SetCheck(chkAuditTrail, v.auditTrail);
  txtBrowseTableRowLimit->setText(v.browseTableRowLimit);
  // With no database open, the boxes of the Current Database page keep the state they were built
  // with: unchecked and empty.
  if (v.databaseOpen) {
    const DatabaseOptionValues& d = v.database;
    SetCheck(chkCurrentAllowPaste, d.allowPaste);
    SetCheck(chkCurrentViewTables, d.viewTables);
    SetCheck(chkCurrentViewTLTables, d.viewTLTables);
    SetCheck(chkCurrentViewViews, d.viewViews);
    SetCheck(chkCurrentViewProcs, d.viewProcs);
    SetCheck(chkCurrentDBReadOnly, d.openDBReadOnly);
    SetCheck(chkCurrentAuditTrail, d.auditTrail);
    txtStartupSQL->setText(d.startupSQL);
    txtDefaultSchema->setText(d.schemaQualifier);
  }
  SetCheck(chkOpenDBNewWindow, v.openDBInNewWindows);
  SetCheck(chkOpenLast, v.openLastDB);
  SetCheck(chkLogging, v.logging);
  SetCheck(chkSQLDebugMode, v.sqlDebugMode);
  SetCheck(chkShowMacroToolbar, v.showMacroToolbar);
  txtMaxLocks->setText(v.maxLocks);
  txtMaxODBCTables->setText(v.maxODBCTables);
}

// The reverse of ShowValues, plus the lists. It reads the controls as they stand and checks
// nothing: numbers such as the row limit or the lock count leave here as the text the user typed,
// and SaveOptionsValues is what can turn them down.
OptionsValues frmOptions::Values() const {
  OptionsValues v;
  v.autoUpdate = CheckValue(chkAutoUpdate);
  v.autoUpdateFreq = txtAutoUpdateFreq->text();
  // The colour is passed on by its position in the list, the skin and its variation by the text
  // shown.
  v.colorIndex = lstColor->currentIndex();
  v.skin = lstSkins->currentText();
  v.skinINI = lstSkinINIs->currentText();
  v.useRuvari2010Ribbon = CheckValue(chkUseRuvari2010Ribbon);
  v.saveRibbonState = CheckValue(chkSaveRibbonState);
  // A list with nothing selected has index -1; its language goes back as an empty text and no code
  // is looked up.
  v.language = cmbLanguage->currentIndex() < 0 ? QString() : LanguageCodeOf(cmbLanguage->currentText());
  v.languageChanged = bLanguageChanged;
  v.useOLEDB = CheckValue(chkUseDataSources);
  v.openLastDB = CheckValue(chkOpenLast);
  v.openDBReadOnly = CheckValue(chkDBReadOnly);
  v.allowPaste = CheckValue(chkAllowPaste);
  v.auditTrail = CheckValue(chkAuditTrail);
  v.documents = CheckValue(chkDocuments);
  v.viewTables = CheckValue(chkViewTables);
  v.viewViews = CheckValue(chkViewViews);
  v.viewProcs = CheckValue(chkViewProcs);
  v.browseTableRowLimit = txtBrowseTableRowLimit->text();
  v.logging = CheckValue(chkLogging);
  v.sqlDebugMode = CheckValue(chkSQLDebugMode);
  v.maxLocks = txtMaxLocks->text();
  v.maxODBCTables = txtMaxODBCTables->text();
  v.gridLines = CheckValue(chkShowGridLines);
  v.showMacroToolbar = CheckValue(chkShowMacroToolbar);
  v.openDBInNewWindows = CheckValue(chkOpenDBNewWindow);
  v.viewSystemTables = CheckValue(chkViewSystemTables);
  v.viewAccessTables = CheckValue(chkViewAccessTables);
  // Taken from the moment of loading, not asked of the window again. If a database were opened
  // while the dialog is up, asking now would pass off boxes that were never filled as that
  // database's options.
  v.databaseOpen = databaseLoaded_;
  // Read in either case; databaseOpen above tells the receiver whether these values came from a
  // database at all.
  DatabaseOptionValues& d = v.database;
  d.allowPaste = CheckValue(chkCurrentAllowPaste);
  d.viewTables = CheckValue(chkCurrentViewTables);
  d.viewTLTables = CheckValue(chkCurrentViewTLTables);
  d.viewViews = CheckValue(chkCurrentViewViews);
  d.viewProcs = CheckValue(chkCurrentViewProcs);
  d.openDBReadOnly = CheckValue(chkCurrentDBReadOnly);
  d.auditTrail = CheckValue(chkCurrentAuditTrail);
  d.startupSQL = txtStartupSQL->text();
  d.schemaQualifier = txtDefaultSchema->text();
  return v;
}

void frmOptions::SetOptionsTabCaptions() {
  struct Caption {
    int id;
    const char* text;
    const char* tip;
  };
  // One entry per tab, in the order of the addTab calls in BuildControls. Adding or moving a page
  // means changing both places, along with the count in the loop below.
  const Caption captions[6] = {
      {1230, "General", "General Options"},
      {1231, "Database", "Database Options"},
      {-1, "Current Database", "Options for the currently open database"},
      {-1, "Current Connection", "Options for the current ADO connection"},
      {-1, "IDE", ""},
      {1232, "Troubleshooting", "Troubleshooting Options"},
  };
  for (int i = 0; i < 6; ++i) {
    tbsOptions->setTabText(i, GetMessageText(captions[i].id, S(captions[i].text)));
    tbsOptions->setTabToolTip(i, S(captions[i].tip));
  }
  tbsOptions->setTabVisible(kIDE, bInIDE);
  tbsOptions->setTabEnabled(kIDE, bInIDE);
}

void frmOptions::SelectOptionsPage(int n) {
  // Pages count from 1 here and tabs from 0: 1 selects General, 6 selects Troubleshooting. A
  // number outside the range, such as 0 or 7, leaves the current page as it is.
  if (n >= 1 && n <= tbsOptions->count()) tbsOptions->setCurrentIndex(n - 1);
}

void frmOptions::SetDatabaseControlsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{
           chkCurrentDBReadOnly, chkCurrentAllowPaste, chkCurrentAuditTrail, chkCurrentViewTables, chkCurrentViewViews,
           chkCurrentViewProcs, chkCurrentViewTLTables, txtCurrentDatabase, txtCurrentConnectionString, txtStartupSQL,
           cmdCurrentDBTest, txtProvider, txtProgID, txtConnectionString, lstConnectionProperties, lstConnectionErrors})
    w->setEnabled(enabled);
}

// ---- Connection pages ----

void frmOptions::FillConnectionPage() {
  frmMain* window = Window();
  if (!window || !window->oConn) return;
  const std::shared_ptr<ado::Connection>& conn = window->oConn;
  // The connection's Provider() is the ProgID. The first box shows the provider name looked up
  // from it, the second the ProgID itself.
  txtProvider->setText(oOLEDB().GetProviderFromProgID(conn->Provider()));
  txtProgID->setText(conn->Provider());
  // ShownReference makes a display text without the password. The double-click handler shows the
  // contents of this box, so the raw string stays out of its message too.
  txtConnectionString->setText(ShownReference(conn->ConnectionString()));
  // Setting a text leaves the cursor at its end, which would scroll a long string so that its
  // beginning is out of sight.
  txtConnectionString->setCursorPosition(0);
  lstConnectionProperties->clear();
  lstConnectionProperties->addItems(ConnectionPropertyEntries(conn));
  // With an empty list this selects nothing, and the same holds for the error list below.
  lstConnectionProperties->setCurrentRow(0);
  lstConnectionErrors->clear();
  AddQuietly(lstConnectionErrors, ConnectionErrorEntries(conn));
  SelectQuietly(lstConnectionErrors, 0);
}

void frmOptions::FillDisplayBoxes() {
  frmMain* window = Window();
  if (!window) return;
  txtCurrentDatabase->setText(ShownDatabaseName(window->dbFullName));
  // A server's name is long: its start (the driver and server) is what the box shows.
  txtCurrentDatabase->setCursorPosition(0);
  // The tooltip carries the longer reference, for names the box has no room for; it replaces the
  // general hint set in BuildControls.
  txtCurrentDatabase->setToolTip(ShownReference(window->dbFullName));
  txtCurrentConnectionString->setText(window->oConn ? ShownReference(window->oConn->ConnectionString()) : QString());
}

void frmOptions::InformationBox(const QString& text, const QString& title) const {
  // Keeps the double-click and error handlers silent while Form_Load is still at work.
  if (bLoading) return;
  (void)CurrentMessageSink().Show(text, vbOKOnly | vbInformation, title);
}

void frmOptions::txtConnectionString_DblClick() {
  InformationBox(txtConnectionString->text(), GetMessageText(-1, QStringLiteral("Connection String")));
}

void frmOptions::txtCurrentConnectionString_DblClick() {
  InformationBox(txtCurrentConnectionString->text(), GetMessageText(-1, QStringLiteral("Current Connection Striong")));
}

void frmOptions::txtCurrentDatabase_DblClick() {
  InformationBox(txtCurrentDatabase->text(), GetMessageText(-1, QStringLiteral("Current Database")));
}

void frmOptions::lstConnectionErrors_Click() {
  InformationBox(lstConnectionErrors->currentText(), GetMessageText(-1, QStringLiteral("Connection Errors...")));
}

void frmOptions::lstConnectionProperties_DblClick() {
  frmMain* window = Window();
  if (!window || !window->oConn) return;
  // The connection-string editor stands in for the system's data-link dialog: it shows the
  // connection's string for editing and testing; what the user does there changes nothing here.
  frmConnectionString editor(this);
  editor.SetConnectionString(ShownReference(window->oConn->ConnectionString()));
  editor.exec();
}

void frmOptions::cmdCurrentDBTest_Click() {
  QString report;
  // The test uses the startup SQL and schema as typed, before OK has stored them, so a change can
  // be tried first. If it returns false, a text in report is shown as a warning, and an empty
  // report ends the matter without a message.
  if (!RunDatabaseConnectionTest(Window(), txtStartupSQL->text(), txtDefaultSchema->text(), report)) {
    if (!report.isEmpty()) (void)CurrentMessageSink().Show(report, vbOKOnly | vbExclamation, AppTitle);
    return;
  }
  std::unique_ptr<DialogForm> editor = NewFormByName(QStringLiteral("frmTextEditor"));
  // The report goes to the text editor form when that can be created and accepts its arguments. If
  // either step fails, control falls through to the plain message box at the end, so the report is
  // shown either way.
  if (editor && editor->Initialize({Variant(report), WidgetVariant(this), Variant(true)})) {
    editor->setWindowTitle(QStringLiteral("Test Connection Results"));
    // Giving a widget a parent would normally embed it as a child; the Dialog flag keeps it a
    // window of its own in front of this one. The smart pointer deletes the form on return, which
    // also takes it off this dialog's list of children.
    editor->setParent(this, editor->windowFlags() | Qt::Dialog);
    editor->exec();
    return;
  }
  // A form that failed to initialize is dropped before the message box opens, so it does not
  // linger behind a modal box.
  editor.reset();
  (void)CurrentMessageSink().Show(report, vbOKOnly | vbInformation, AppTitle);
}

void frmOptions::cmdDumpMenu_Click() {
  frmMain* root = RootMainForm();
  (void)WriteMenuDump(root);
  // The text is asked for separately from the writing above, whose result is ignored, so the box
  // is filled even when writing does not succeed.
  txtMenus->setPlainText(WindowMenuDump(root));
}

// ---- Themes and language ----

void frmOptions::lstSkins_Click() {
  {
    // Emptying the list changes its index, which would otherwise run lstSkinINIs_Click and apply
    // the new skin with an empty variation.
    const QSignalBlocker block(lstSkinINIs);
    lstSkinINIs->clear();
  }
  const QStringList variations = ThemeVariationsOf(lstSkins->currentText());
  // A skin without variations leaves the second list empty, and the apply step at the end is not
  // reached.
  if (variations.isEmpty()) return;
  AddQuietly(lstSkinINIs, variations);
  // The variation preselected is the position the current variation has in the list of the skin
  // the themes started with, even when another skin was chosen since.
  int index = ThemeStartupVariations().indexOf(ThemeCurrentSkinINI());
  // A position that does not fit falls back to the first entry. If the current variation is third
  // in the starting skin's list, index is 2; a chosen skin with only two variations has no such
  // entry, so 0 is used. A variation that is not found gives -1 and ends up at 0 as well.
  if (index < 0 || index >= variations.size()) index = 0;
  SelectQuietly(lstSkinINIs, index);
  // Called by hand because the selection was silent. The theme is thus applied once per choice of
  // skin, with skin and variation already matching.
  lstSkinINIs_Click();
}

void frmOptions::lstSkinINIs_Click() {
  if (bLoadingThemes) return;
  // The theme goes to the root window's command bars, even when another main window opened the
  // dialog.
  ApplyWindowThemes(RootMainForm(), lstSkins->currentText(), lstSkinINIs->currentText());
}

void frmOptions::lstColor_Click() {
  if (bLoadingThemes) return;
  // ApplyThemes reads the colour from the store, so it is stored first.
  const int index = lstColor->currentIndex();
  (void)WriteSetting(QStringLiteral("Settings"), QStringLiteral("RuvariThemeColorIndex"), index);
  (void)WriteSetting(QStringLiteral("Settings"), QStringLiteral("RuvariThemeColorText"), lstColor->currentText());
  ApplyWindowThemes(RootMainForm(), lstSkins->currentText(), lstSkinINIs->currentText());
}

// Only notes that a choice was made. Values() passes the flag on, and the language itself is read
// from the list at that time.
void frmOptions::cmbLanguage_Click() { bLanguageChanged = true; }

// ---- Buttons ----

void frmOptions::cmdOK_Click() {
  // Root window and opening window are passed separately because they can differ when several main
  // windows are open.
  const std::optional<OptionsProblem> problem = SaveOptionsValues(Values(), RootMainForm(), Window());
  if (problem) {
    ShowMessage(problem->message, vbOKOnly | vbExclamation);
    // The page comes to the front before the box gets the focus, since a control on a hidden page
    // cannot hold it. The page number counts tabs from 0 and so goes straight to the tab widget.
    tbsOptions->setCurrentIndex(problem->page);
    // The problem names its control by object name. If no line edit has that name, the user still
    // gets the message and the right page.
    if (auto* box = findChild<QLineEdit*>(problem->control)) {
      box->setFocus();
      box->selectAll();
    }
    // The dialog stays open with every entry intact, so the user can correct the value and press
    // OK again.
    return;
  }
  accept();
}

void frmOptions::cmdCancel_Click() { reject(); }

void frmOptions::cmdHelp_Click() { ShowHelpTopic(Variant(QString())); }

void frmOptions::cmdResetWindowPositions_Click() {
  ResetWindowPositions();
  ShowMessage(GetMessageText(-1, QStringLiteral("Remembered window positions have been reset to their defaults")),
              vbInformation);
}

void frmOptions::cmdResetLog_Click() {
  QString text;
  // A log file that does not exist is reported as empty, with the same message cmdViewLog_Click
  // uses, and no deletion is tried.
  if (FileExists(TraceLogFile)) {
    DeleteFile(TraceLogFile);
    text = TraceLogFile + GetMessageText(671, QStringLiteral(" reset"));
  } else {
    text = TraceLogFile + GetMessageText(670, QStringLiteral(" is empty"));
  }
  ShowMessage(text, vbInformation);
}

void frmOptions::cmdViewLog_Click() {
  // Checked first so that the system is not asked to open a file that is not there; the user is
  // told the log is empty instead.
  if (FileExists(TraceLogFile)) {
    ShellOpen(TraceLogFile);
    return;
  }
  ShowMessage(TraceLogFile + GetMessageText(670, QStringLiteral(" is empty")), vbInformation);
}

}  // namespace tl
