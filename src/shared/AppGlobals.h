#pragma once
// src/shared (tl_shared) holds what every library needs, and no widget: values (Variant.h),
// settings, with the writes of a window's opening and closing gathered into one (Settings.h:
// SettingsWriteBatch), logs and the message sink (Log.h), texts (TextParse.h, TextFile.h,
// VbFormat.h), machine numbers (MachineNumbers.h), paths and files (Paths.h), shortcuts and
// links (InternetShortcut.h), the registry stand-in (Registry.h), HTML templates, database archives,
// the line reader of macro and test-set texts (ScriptTags.h), the running test set as the engines
// see it (TestSet.h), the date order of a column's dates (DateOrder.h) and the finding and loading
// of the program's modules (ProgramModule.h). Cabinets are in cab/, the C libraries loaded at
// their first call in lazy/, the widget helpers in ui/.
//
// Program-wide values that start-up sets and every subsystem reads, the message-text lookup, and
// the status-window protocol (ShowStatus / SetStatus / HideStatus / StatusCancelled).
//
// The language database and the status window arrive with later subsystems; until they are
// installed here the lookup answers with the caller's default text and the status calls do
// nothing. Everything runs on the user-interface thread.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

#include "Variant.h"

namespace tl {

// ---- Program-wide values ----

// Caption title and default title of every message (with a slash, unlike the settings store's
// product name "Tallomir For Ruvari SQL Edition").
extern QString AppTitle;
// Folder of the program's own data files, ending in "/". Defaults to $TL_PROGRAM_FOLDER, else the
// project's data folder of the build tree; the installed program sets it at start-up.
extern QString ProgramFolder;
// Per-user folder for temporary files under the system temporary folder, ending in "/".
extern QString TempFolder;
// "data/": the program folder's subfolder of page templates and data files.
extern QString DataSubFolder;
// Names of the attached-documents table and of its saved copy.
extern QString DocumentsTableName;
extern QString DocumentsSaveTableName;
// Last answer of the password prompt: the password typed or "@cancel", and the user ID typed.
extern QString PasswordText;
extern QString PasswordUserID;
// Set from "/admin=y" or "/admin=n" on the command line: the override is on, and its answer.
extern bool bAdminOverride;
extern bool bAdminValue;
// Most rows a table tab loads ("BrowseTableRowLimit").
extern int32_t BrowseRowLimit;
// True while a test set runs: status output goes to the test-set displays instead.
extern bool bTestSetRunning;
// The audit-trail switch: while it is off nothing reads or writes the audit-trail table and the
// table tabs show no lineage. Set at start-up from the setting AuditTrail, by the Options dialog
// and by every audit-trail object's Initialize (the database's own property wins).
extern bool bAuditTrail;

// Trace log on ("Logging" = 1 or the debug switch).
extern bool bLogging;
// SQL log on, and ShowMessage uses the SQL debugger window ("SQLDebugMode" = 1 or the switch).
extern bool bSQLDebugMode;
// Full path of the trace log; empty means no file is written (the nesting level still moves).
extern QString TraceLogFile;

// What start-up does for the shared utilities and data access, in start-up's order: flags and
// BrowseRowLimit from the settings (debugSwitch forces both logs on), the user data folder
// created when missing, a fresh SQL log begun with "Log SQL Start" in SQL debug mode, the trace
// log's path, then the platform version and the short-date pattern. Fills ProgramFolder and
// TempFolder when they are still empty. Never fails; a step that fails is skipped.
void InitSharedUtilities(bool debugSwitch);

// ---- Message texts ----

// Installs the language lookup (message id -> text in the current language); an empty function
// removes it. The lookup may throw or answer empty: both fall back to the default.
void SetMessageLookup(std::function<QString(int id)> lookup);

// The text of message id in the current language, else defaultText. Id -1 has no message.
QString GetMessageText(int id, const QString& defaultText);

// The text written after a count of n rows for a person to read (" rows processed"): as given,
// except that for one row its leading word "rows" (or "Rows") loses its "s" (" row processed").
QString RowsAfterCount(long long n, const QString& text);

// ---- Status window ----

// The status window as the protocol below drives it. The window implements the visual steps;
// the flags are the window's public state: the window's Cancel button sets bCancel, and bVisible
// is true from SetStatus to HideStatus.
class StatusSink {
 public:
  virtual ~StatusSink() = default;

  bool bVisible = false;
  bool bCancel = false;
  bool bDone = false;

  virtual void SetUpperText(const QString& text) = 0;
  virtual void SetLowerText(const QString& text) = 0;
  // Cancel button in place of the OK button.
  virtual void ShowCancelButton() = 0;
  virtual void SetProgressVisible(bool visible) = 0;
  virtual void SetProgressValue(int percent) = 0;
  // Hourglass while busy, arrow when done.
  virtual void SetBusyCursor(bool busy) = 0;
  // true: owned by the main window and on top of it; false: the owner link is released.
  virtual void AttachToMainWindow(bool attach) = 0;
  virtual void SetShown(bool shown) = 0;
  // What StatusCancelled reads; a window may override it to take a pending click into account.
  virtual bool Cancelled() { return bCancel; }
};

// Installs the status window (not owned; nullptr removes it) and returns the previous one.
StatusSink* SetStatusSink(StatusSink* sink);
StatusSink* CurrentStatusSink();

// Prepares and shows the status window: both lines cleared, Cancel button, progress bar shown at
// 0 only when progress is given, cancel and done flags cleared, hourglass, then SetStatus with the
// same arguments, then owned by the main window on top. The third argument is not read.
void ShowStatus(const std::optional<QString>& title, const std::optional<QString>& message = std::nullopt,
                const Variant& notRead = Variant(), std::optional<int> progress = std::nullopt);

// Updates the lines that are given and the progress bar (a value outside 0..100 is ignored), then
// shows the window and lets pending events run once. While a test set runs only the title (as
// the second text) and the progress (-1 when none) are relayed; the message is dropped.
void SetStatus(const std::optional<QString>& title, const std::optional<QString>& message = std::nullopt,
               const Variant& notRead = Variant(), std::optional<int> progress = std::nullopt);

// Hides the status window; with bShowComplete, shows message in an information box titled
// "Processing Complete.", or with the program's title (AppTitle) when the window's Cancel was
// pressed or a signal stops the program ("Operation Cancelled" is no completion). While a test
// set runs it relays "Complete." and 100 % instead.
void HideStatus(const QString& message = QString(), bool bShowComplete = false);

// The cancel flag of the test-set manager while that window is loaded, else the status window's;
// false when there is no status window. True once a signal asked the program to stop
// (ProgramStopRequested). Long loops poll it.
bool StatusCancelled();

// The cancel flag of the test-set displays as it stands (not counted as a check): the manager's,
// else the stand-alone status window's; nullopt while neither is loaded or no set runs.
std::optional<bool> TestSetManagerCancelled();

// The status window's bVisible flag; false when there is no status window. Routines that show
// the window only when it is not already up use it to leave a caller's window in place.
bool StatusVisible();

// A status window for tests: records each step as a line ("upper:Saving", "progress:40",
// "shown:1" ...) and, with cancelAtPoll = n > 0, raises its cancel flag at the n-th poll of
// StatusCancelled (ShowStatus clears the flag, so a test cannot simply set it beforehand).
class RecordingStatusSink : public StatusSink {
 public:
  QStringList calls;
  QString upper, lower;
  int progress = -1;
  bool progressVisible = false;
  bool shown = false;
  int cancelAtPoll = 0;
  int polls = 0;

  void SetUpperText(const QString& text) override;
  void SetLowerText(const QString& text) override;
  void ShowCancelButton() override;
  void SetProgressVisible(bool visible) override;
  void SetProgressValue(int percent) override;
  void SetBusyCursor(bool busy) override;
  void AttachToMainWindow(bool attach) override;
  void SetShown(bool shown) override;
  bool Cancelled() override;
};

// ---- Test-set displays ----

// Callbacks into the test-set status window and manager; each may be empty (window not open).
struct TestSetRelayHooks {
  // m1 and m2: the two status texts, either may be left out; pc: percentage, -1 for none.
  std::function<void(const std::optional<QString>& m1, const std::optional<QString>& m2, int pc)> status;
  // pc: percentage, -1 for none, 100 for done.
  std::function<void(int pc)> progress;
  // The test-set displays' cancel flag; nullopt while neither is loaded or no set runs.
  std::function<std::optional<bool>()> managerCancelled;
};

// Installs the hooks (replacing all three) and returns the previous ones.
TestSetRelayHooks SetTestSetRelayHooks(TestSetRelayHooks hooks);

// Pass status texts or progress to the open test-set displays; no effect when none is open.
void RelayTestSetStatus(const std::optional<QString>& m1, const std::optional<QString>& m2, int pc);
void RelayTestSetProgress(int pc);

}  // namespace tl
