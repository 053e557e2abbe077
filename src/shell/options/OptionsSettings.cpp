/*
 * Loads, checks and stores the values of the Options dialog. LoadOptionsValues fills an
 * OptionsValues from the settings store and, with a database open, from its properties, using the
 * settings just read as defaults for most of them. SaveOptionsValues runs ValidateOptionsValues
 * first and returns its problem before writing anything; after that it writes the values back and
 * brings the program's global switches and the root window in line with them. Both go through
 * PropertiesOf for the database part. SwitchLanguage can also be called alone.
 */
#include "shell/options/OptionsSettings.h"

#include <QAction>

#include <cmath>
#include <limits>
#include <memory>

#include "data/ado/Ado.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DbProperties.h"
#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/TextParse.h"
#include "shell/language/clsLanguage.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/OptionsWindowLinks.h"
#include "shell/startup/ShellGlobals.h"

namespace tl {

namespace {

// One section name for reading and writing, so that a value is loaded from the place where it was
// saved.
const QString kSettings = QStringLiteral("Settings");

// Tab indexes of the pages that hold number boxes.
constexpr int kGeneralPage = 0;
constexpr int kDatabasePage = 1;
// These indexes travel in OptionsProblem::page, so they have to change together with the order of
// the tabs.
constexpr int kTroubleshootingPage = 5;

// Goes through double, so a stored fraction such as 0.5 survives for NumberText; callers that need
// an integer convert it themselves.
double Number(const QString& key, const Variant& defaultValue) {
  return ReadSetting(kSettings, key, defaultValue, true).ToDouble();
}

// A check box shows checked only for a stored 1; its readers test for exactly 1 too.
int CheckSetting(const QString& key, int defaultValue) { return Number(key, defaultValue) == 1 ? 1 : 0; }

// Used where the stored text has to reach the edit box without a detour through a number.
QString Text(const QString& key, const QString& defaultValue) {
  return ReadSetting(kSettings, key, defaultValue, false).ToString();
}

// A stored number shown in an edit box as VB writes numbers ("7", "0.5").
QString NumberText(const QString& key, double defaultValue) { return Variant(Number(key, defaultValue)).ToString(); }

// Same rule as CheckSetting, for a database property: 1 is checked, any other number is clear. The
// default applies when the property is missing, so the caller can pass the program-wide setting.
int PropertyCheck(const clsDBProperties& props, const QString& name, int defaultValue) {
  return props.GetPropertyValue(name, Variant(defaultValue), true).ToDouble() == 1 ? 1 : 0;
}

// The result is dropped on purpose: one setting that cannot be written does not keep the following
// ones from being tried.
void Write(const QString& key, const Variant& value) { (void)WriteSetting(kSettings, key, value); }

// A whole number of digits only (blanks around it allowed) from minimum to the 32-bit limit:
// the limit of every reader of these settings (the row limit is read as a 32-bit number, and a
// larger one stops its reader with an overflow).
bool IsWholeNumberInRange(const QString& text, long long minimum) {
  const QString t = text.trimmed();
  // 2147483647 has ten digits, so longer text is refused, even if it only has leading zeros. Ten
  // digits also fit a long long, so the conversion below cannot overflow.
  if (t.isEmpty() || t.size() > 10) return false;
  // Refuses signs, decimal points and inner blanks, so "-1", "1.5" and "1 000" all fail, and so do
  // digits of other scripts.
  for (const QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  const long long v = t.toLongLong();
  // With minimum 1, "0" fails and "1" passes; "2147483648" passes the length check but fails here.
  return v >= minimum && v <= std::numeric_limits<int32_t>::max();
}

// Converting a double outside the integer range is undefined in C++, so the ends are handled
// before the cast: 1e12 gives 2147483647, -1e12 gives -2147483648, and 2.6 is rounded to 3.
// Infinity and NaN give fallback.
int32_t ClampToInt32(double v, int32_t fallback) {
  if (!std::isfinite(v)) return fallback;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::lround(v));
}

// The properties object of the window's connection. A connection the registry does not know
// (it was opened some other way) still gets its file read and written through a private object.
std::shared_ptr<clsDBProperties> PropertiesOf(frmMain* window) {
  std::shared_ptr<clsDBProperties> props = clsDBIConnections::Properties(window->oConn);
  if (!props) props = std::make_shared<clsDBProperties>();
  // Init is called for the registered object too, with the window's current file name, before
  // anyone reads or sets a property.
  props->Init(window->dbFullName);
  return props;
}

// A null window counts as one without an open database, so callers need no check of their own.
bool DatabaseOpen(const frmMain* window) { return window && window->bDBOpen; }

}  // namespace

// The store holds a position in this list, so inserting or reordering names changes the meaning of
// values already saved. The default index 2 is "Blue".
QStringList RibbonColorNames() {
  return {QStringLiteral("Aqua"),   QStringLiteral("Black"),  QStringLiteral("Blue"),
          QStringLiteral("Scenic"), QStringLiteral("Silver"), QStringLiteral("White")};
}

// "EN=English" gives "EN".
QString LanguageCodeOf(const QString& entry) {
  QString code, description;
  SplitPair(entry, QStringLiteral("="), code, description);
  return code;
}

// With the entries "DE=..." and "EN=...", "EN" gives 1, while "en" and an unknown "FR" give 0. The
// result of a non-empty list can therefore be used as an index directly.
int LanguageEntryIndex(const QStringList& entries, const QString& code) {
  if (entries.isEmpty()) return -1;
  for (int i = 0; i < entries.size(); ++i)
    if (LanguageCodeOf(entries[i]) == code) return i;
  return 0;
}

OptionsValues LoadOptionsValues(frmMain* databaseWindow) {
  OptionsValues v;
  // A value that is not finite becomes -1, and one beyond 32 bits is clamped, so the range check
  // below turns both into "none selected".
  v.colorIndex = static_cast<int>(ClampToInt32(Number(QStringLiteral("RuvariThemeColorIndex"), 2), -1));
  // Six names allow 0 to 5; a stored 6 or -3 becomes -1.
  if (v.colorIndex < 0 || v.colorIndex >= RibbonColorNames().size()) v.colorIndex = -1;
  v.useRuvari2010Ribbon = CheckSetting(QStringLiteral("UseRuvari2010Ribbon"), 1);
  v.saveRibbonState = CheckSetting(QStringLiteral("SaveRibbonState"), 0);
  v.language = ReadMachineSetting(kSettings, QStringLiteral("Language"), QStringLiteral("EN"), false).ToString();

  v.useOLEDB = CheckSetting(QStringLiteral("UseOLEDB"), 1);
  v.gridLines = CheckSetting(QStringLiteral("GridLines"), 1);
  v.documents = CheckSetting(QStringLiteral("Documents"), 1);
  v.allowPaste = CheckSetting(QStringLiteral("AllowPaste"), 0);
  v.viewTables = CheckSetting(QStringLiteral("ViewTables"), 1);
  v.viewViews = CheckSetting(QStringLiteral("ViewViews"), 1);
  v.viewSystemTables = CheckSetting(QStringLiteral("ViewSystemTables"), 0);
  v.viewAccessTables = CheckSetting(QStringLiteral("ViewAccessTables"), 0);
  v.viewProcs = CheckSetting(QStringLiteral("ViewProcs"), 0);
  v.openDBReadOnly = CheckSetting(QStringLiteral("OpenDBReadOnly"), 1);
  v.auditTrail = CheckSetting(QStringLiteral("AuditTrail"), 1);
  v.browseTableRowLimit = Text(QStringLiteral("BrowseTableRowLimit"), QStringLiteral("100000"));

  v.databaseOpen = DatabaseOpen(databaseWindow);
  // Has to follow the settings above, whose values serve as defaults here: with ViewProcs set
  // program-wide and no such line in the properties file, the database's box shows checked too.
  if (v.databaseOpen) {
    const std::shared_ptr<clsDBProperties> props = PropertiesOf(databaseWindow);
    DatabaseOptionValues& d = v.database;
    d.allowPaste = PropertyCheck(*props, QStringLiteral("AllowPaste"), v.allowPaste);
    d.viewTables = PropertyCheck(*props, QStringLiteral("ViewTables"), v.viewTables);
    // The only check box here with a fixed default, since OptionsValues has no program-wide
    // counterpart for it.
    d.viewTLTables = PropertyCheck(*props, QStringLiteral("ViewTLTables"), 0);
    d.viewViews = PropertyCheck(*props, QStringLiteral("ViewViews"), v.viewViews);
    d.viewProcs = PropertyCheck(*props, QStringLiteral("ViewProcs"), v.viewProcs);
    d.openDBReadOnly = PropertyCheck(*props, QStringLiteral("OpenDBReadOnly"), v.openDBReadOnly);
    d.auditTrail = PropertyCheck(*props, QStringLiteral("AuditTrail"), v.auditTrail);
    d.startupSQL = props->GetPropertyValue(QStringLiteral("StartupSQL"), QString()).ToString();
    d.schemaQualifier = props->GetPropertyValue(QStringLiteral("SchemaQualifier"), QString()).ToString();
  }

  v.openDBInNewWindows = CheckSetting(QStringLiteral("OpenDBInNewWindows"), 0);
  v.openLastDB = CheckSetting(QStringLiteral("OpenLastDB"), 1);
  v.logging = CheckSetting(QStringLiteral("Logging"), 0);
  v.sqlDebugMode = CheckSetting(QStringLiteral("SQLDebugMode"), 0);
  v.showMacroToolbar = CheckSetting(QStringLiteral("ShowMacroToolbar"), 0);
  // One stored number feeds two controls: 7 gives a checked box and "7", 0 a clear box and "0".
  // SaveOptionsValues joins them again by writing "0" when the box is clear.
  const double days = Number(QStringLiteral("AutoUpdate"), 0);
  v.autoUpdateFreq = Variant(days).ToString();
  v.autoUpdate = days > 0 ? 1 : 0;
  v.maxLocks = NumberText(QStringLiteral("MaxLocks"), 0);
  v.maxODBCTables = NumberText(QStringLiteral("MaxODBCTables"), 1000);
  return v;
}

std::optional<OptionsProblem> ValidateOptionsValues(const OptionsValues& v) {
  // With the box clear the text is ignored, as SaveOptionsValues then stores "0" whatever was
  // typed.
  if (v.autoUpdate == 1 && !IsWholeNumberInRange(v.autoUpdateFreq, 0))
    return OptionsProblem{QStringLiteral("txtAutoUpdateFreq"), kGeneralPage,
                          GetMessageText(-1, "The number of days between update checks must be a whole number "
                                             "from 0 to 2147483647.")};
  // The minimum is 1 here, so "0" is refused, unlike in the other boxes.
  if (!IsWholeNumberInRange(v.browseTableRowLimit, 1))
    return OptionsProblem{QStringLiteral("txtBrowseTableRowLimit"), kDatabasePage,
                          GetMessageText(-1, "The maximum number of table rows to display must be a whole number "
                                             "from 1 to 2147483647.")};
  if (!IsWholeNumberInRange(v.maxLocks, 0))
    return OptionsProblem{QStringLiteral("txtMaxLocks"), kTroubleshootingPage,
                          GetMessageText(-1, "Max Locks Per File must be a whole number from 0 to 2147483647.")};
  if (!IsWholeNumberInRange(v.maxODBCTables, 0))
    return OptionsProblem{QStringLiteral("txtMaxODBCTables"), kTroubleshootingPage,
                          GetMessageText(-1, "Max ODBC Tables must be a whole number from 0 to 2147483647.")};
  return std::nullopt;
}

// Order matters: the language object changes first, the file names are derived from its prefix,
// and the window is rebuilt and its pages opened last, so that they use the new texts and names.
void SwitchLanguage(const QString& code, frmMain* root) {
  if (oLanguage) oLanguage->SetLanguage(code);
  // The prefix is read after SetLanguage, so it belongs to the new language; without a language
  // object it is worked out from the code.
  const QString prefix = oLanguage ? oLanguage->lPrefix : LanguagePrefix(code);
  HelpFileName = HelpFileNameFor(prefix);
  SampleDBName = SampleDatabaseNameFor(prefix);
  // Without a window the switch still covers the language object and both file names.
  if (!root) return;
  LocalizeShellForm(root);
  root->InitializeMenus();
  // The tabs go whatever the user answers at a save question: the pages of the old language
  // would otherwise stay beside those of the new one.
  (void)root->CloseAllDocuments(true, QString());
  root->mnuFileOpenSample_Click();
  // Built from the HelpFileName set above, so the index comes from the new language's help file.
  root->ShowTable(QStringLiteral("its:") + JoinPath(ProgramFolder, HelpFileName) + QStringLiteral("::/Main.html"),
                  GetMessageText(427, QStringLiteral("Help Index")), false, QString());
}

std::optional<OptionsProblem> SaveOptionsValues(const OptionsValues& v, frmMain* root, frmMain* databaseWindow) {
  // Has to stay ahead of the first write: a later problem would leave the settings half stored.
  if (std::optional<OptionsProblem> problem = ValidateOptionsValues(v)) return problem;
  // Affects the database properties only; the window updates further down go to root.
  if (!databaseWindow) databaseWindow = root;

  // Unchecking the box discards the typed interval, so "7" with a clear box is stored as "0" and
  // loads as switched off.
  Write(QStringLiteral("AutoUpdate"), v.autoUpdate == 1 ? v.autoUpdateFreq.trimmed() : QStringLiteral("0"));
  Write(QStringLiteral("ViewProcs"), v.viewProcs);
  Write(QStringLiteral("UseOLEDB"), v.useOLEDB);
  Write(QStringLiteral("BrowseTableRowLimit"), v.browseTableRowLimit.trimmed());
  // Read back from the store, so the running program uses the limit the next start will find; a
  // text that was typed as " 500 " gives 500.
  BrowseRowLimit = ClampToInt32(Number(QStringLiteral("BrowseTableRowLimit"), 100000), 100000);
  Write(QStringLiteral("ViewTables"), v.viewTables);
  Write(QStringLiteral("ViewViews"), v.viewViews);
  Write(QStringLiteral("ViewSystemTables"), v.viewSystemTables);
  Write(QStringLiteral("ViewAccessTables"), v.viewAccessTables);
  Write(QStringLiteral("OpenDBInNewWindows"), v.openDBInNewWindows);
  Write(QStringLiteral("OpenLastDB"), v.openLastDB);
  Write(QStringLiteral("OpenDBReadOnly"), v.openDBReadOnly);
  Write(QStringLiteral("AuditTrail"), v.auditTrail);
  Write(QStringLiteral("AllowPaste"), v.allowPaste);

  // The database may have been closed while the dialog was open: only properties that were
  // loaded from an open database, and a database still open, get the file written.
  if (v.databaseOpen && DatabaseOpen(databaseWindow)) {
    // Init runs inside PropertiesOf, so the object is set up for this window's file before the new
    // values go in.
    const std::shared_ptr<clsDBProperties> props = PropertiesOf(databaseWindow);
    const DatabaseOptionValues& d = v.database;
    props->SetPropertyValue(QStringLiteral("AllowPaste"), d.allowPaste);
    props->SetPropertyValue(QStringLiteral("ViewTables"), d.viewTables);
    props->SetPropertyValue(QStringLiteral("ViewTLTables"), d.viewTLTables);
    props->SetPropertyValue(QStringLiteral("ViewViews"), d.viewViews);
    props->SetPropertyValue(QStringLiteral("ViewProcs"), d.viewProcs);
    props->SetPropertyValue(QStringLiteral("OpenDBReadOnly"), d.openDBReadOnly);
    props->SetPropertyValue(QStringLiteral("AuditTrail"), d.auditTrail);
    props->SetPropertyValue(QStringLiteral("StartupSQL"), d.startupSQL);
    props->SetPropertyValue(QStringLiteral("SchemaQualifier"), d.schemaQualifier);
    // Comes after the last SetPropertyValue, so that the values set above are included in what is
    // written.
    props->Finit();
  }

  Write(QStringLiteral("GridLines"), v.gridLines);
  Write(QStringLiteral("Documents"), v.documents);
  Write(QStringLiteral("MaxLocks"), v.maxLocks.trimmed());
  Write(QStringLiteral("MaxODBCTables"), v.maxODBCTables.trimmed());
  Write(QStringLiteral("Logging"), v.logging);
  Write(QStringLiteral("SQLDebugMode"), v.sqlDebugMode);
  Write(QStringLiteral("ShowMacroToolbar"), v.showMacroToolbar);

  // The globals are updated beside the store, so these switches count from now on and not only
  // after a restart.
  bLogging = v.logging == 1;
  // SQL debug mode takes effect now, as the SQL debug command's toggle does.
  bSQLDebugMode = v.sqlDebugMode == 1;
  bAuditTrail = v.auditTrail == 1;
  bDocuments = v.documents == 1;

  // Stored even when the language was not changed; only the switch below, which closes tabs and
  // opens others, depends on languageChanged.
  Write(QStringLiteral("Language"), v.language);
  if (v.languageChanged) SwitchLanguage(v.language, root);

  // Follows the language switch, which runs InitializeMenus on this window, so the tick is set on
  // the command found afterwards.
  if (root) {
    root->bShowMacroToolbar = v.showMacroToolbar == 1;
    // The SQL debug command's tick follows the mode (its bars' copy with the next command state).
    if (QAction* debug = root->FindMenuItem(QStringLiteral("mnuToolsDebug"))) {
      // Qt ignores setChecked on an action that is not checkable, so this comes first.
      debug->setCheckable(true);
      debug->setChecked(bSQLDebugMode);
    }
    ShowWindowGridLines(root);
  }

  const QStringList colors = RibbonColorNames();
  // Guards the list access below. Index 1 is stored with the text "Black"; an index outside the
  // list is stored as -1 with an empty text, so number and name agree.
  const bool colorChosen = v.colorIndex >= 0 && v.colorIndex < colors.size();
  Write(QStringLiteral("RuvariThemeColorIndex"), colorChosen ? v.colorIndex : -1);
  Write(QStringLiteral("RuvariThemeColorText"), colorChosen ? colors[v.colorIndex] : QString());
  Write(QStringLiteral("UseRuvari2010Ribbon"), v.useRuvari2010Ribbon);
  Write(QStringLiteral("SaveRibbonState"), v.saveRibbonState);
  bSaveRibbonState = v.saveRibbonState == 1;

  // The theme comes last, after the ribbon settings and bSaveRibbonState have their new values.
  if (root) ApplyWindowThemes(root, v.skin, v.skinINI);
  return std::nullopt;
}

}  // namespace tl
