#pragma once
// What the Options dialog edits, as plain values: the program's settings (section "Settings" of
// the per-user store) and the properties of the root window's open database (its properties
// file). Loading, checking and storing live here so that tests and the dialog run the same code;
// the dialog only moves these values in and out of its controls.
//
// Check boxes are 0/1 numbers in the store; a stored value other than 1 shows as clear. The four
// number boxes (update interval, row limit, lock count, ODBC table count) are kept as the text the
// user typed, because their readers convert the stored text themselves; they are checked before
// anything is stored, so a value that a reader would choke on (an overflowing row limit, a
// negative count) never reaches the store.
//
// User-interface thread only.

#include <QString>
#include <QStringList>

#include <optional>

namespace tl {

class frmMain;

// The entries of the colour list, in list order; the stored colour index points into it.
QStringList RibbonColorNames();

// The language code of a language-list entry "code=description" (the text before the first "=").
QString LanguageCodeOf(const QString& entry);

// Position of the entry whose code equals code exactly (letter case counts) in entries; the first
// entry (0) when none does, -1 when the list is empty.
int LanguageEntryIndex(const QStringList& entries, const QString& code);

// The values of the open database's properties file that the dialog edits.
struct DatabaseOptionValues {
  int allowPaste = 0;
  int viewTables = 1;
  int viewTLTables = 0;
  int viewViews = 1;
  int viewProcs = 0;
  int openDBReadOnly = 1;
  int auditTrail = 1;
  QString startupSQL;
  QString schemaQualifier;
};

struct OptionsValues {
  // General
  int autoUpdate = 0;              // check box: 1 when the stored day count is above 0
  QString autoUpdateFreq = QStringLiteral("0");
  int colorIndex = 2;              // position in RibbonColorNames(); -1: none selected
  QString skin;                    // theme and variation handed to the command bars on OK
  QString skinINI;
  int useRuvari2010Ribbon = 1;
  int saveRibbonState = 0;
  QString language = QStringLiteral("EN");  // the chosen language code
  bool languageChanged = false;    // the user picked a language entry (even the same one again)
  // Database
  int useOLEDB = 1;
  int openLastDB = 1;
  int openDBReadOnly = 1;
  int allowPaste = 0;
  int auditTrail = 1;
  int documents = 1;
  int viewTables = 1;
  int viewViews = 1;
  int viewProcs = 0;
  QString browseTableRowLimit = QStringLiteral("100000");
  // Troubleshooting
  int logging = 0;
  int sqlDebugMode = 0;
  QString maxLocks = QStringLiteral("0");
  QString maxODBCTables = QStringLiteral("1000");
  // Outside the pages
  int gridLines = 1;
  int showMacroToolbar = 0;
  int openDBInNewWindows = 0;
  int viewSystemTables = 0;
  int viewAccessTables = 0;
  // The database of the window the dialog belongs to: read and written only while one is open
  // there.
  bool databaseOpen = false;
  DatabaseOptionValues database;
};

// The settings as stored now (defaults for missing keys), and, when databaseWindow has a
// database open, its properties, whose missing lines default to the settings just read. The language is read
// with the machine-wide fallback. The theme names are left empty: the dialog fills them from its
// lists.
OptionsValues LoadOptionsValues(frmMain* databaseWindow);

// A value the store must not take: which box, on which page (tab index), and the message.
struct OptionsProblem {
  QString control;  // the edit box's name ("txtBrowseTableRowLimit")
  int page = 0;     // tab index of its page
  QString message;
};

// The first value that fails its check, in the order of the pages; none when all are fine.
// Checked: the update interval (only when the check box is set), the row limit, the lock count
// and the ODBC table count must be whole numbers, blanks around them allowed, the row limit
// from 1 and the others from 0, each at most 2147483647.
std::optional<OptionsProblem> ValidateOptionsValues(const OptionsValues& values);

// Stores everything and applies what takes effect at once, in this order: the settings of the
// General and Database pages, the row limit (BrowseRowLimit read back), the database properties
// (when databaseOpen and databaseWindow, root when null, still has a database open: a main window
// other than the root has a database of its own), the remaining settings, the log, SQL debug
// mode (with the SQL debug command's tick), audit-trail and documents switches, the language (switched at once when languageChanged:
// messages, help and sample names, the root window's captions and menus, its tabs closed, the
// sample database and help index opened), the root window's macro-toolbar flag and grid lines,
// the colour and ribbon settings, and finally the theme. Nothing at all is stored when a value
// fails ValidateOptionsValues; the problem is returned instead. root may be null (nothing of a
// window is then touched).
std::optional<OptionsProblem> SaveOptionsValues(const OptionsValues& values, frmMain* root,
                                               frmMain* databaseWindow = nullptr);

// The language switch alone (what SaveOptionsValues does when languageChanged).
void SwitchLanguage(const QString& code, frmMain* root);

}  // namespace tl
