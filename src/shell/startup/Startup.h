#pragma once
// src/shell (tl_shell) is the shell core: start-up (startup/, here), the main window frmMain with
// its layout, status, caption, command state, window and recent menus, dispatch and form factory
// (mainwindow/), command bars (commandbars/), options (options/), help (help/; F1 in F1Help.h),
// language (language/), the update check (update/; its transfers go through the network module)
// and the small windows (windows/). It knows the libraries above it only through its own hooks
// (StartupHooks here, SetMainWindowFactory in frmMain.h, MenuCommands.h). The help pages in
// data/help are written by scripts/make-help-pages.py.
//
// The program's start-up procedure and its exit.
//
// Main prepares the process-wide state in a fixed order (settings and switches, logs, folders,
// temporary files, the random seed, the data-access check, the program data file and its
// variables, the language database, the process-wide objects), loads the root main window and the
// status window, opens the help start page and the database, acts on the command line (a dialog, a
// macro or an SQL script), shows the window and runs the automatic update check. It then returns;
// the program lives on while a window is loaded. A failure inside a step ends that step only.
//
// The command line is the program's arguments after its own name, each argument one part (the
// shell has already split and unquoted them), at most four parts read in order: a part beginning
// "frm" names a dialog ("frmSort", "frmTestSetMain=stock"); a part ending in ".tl" or ".tlsql"
// names a macro or SQL script, whatever its folder is called (".dbeaver/run.tl"), unless it is a
// connection string ("DSN=Sales;Database=run.tl" names a database, never a macro); a part
// containing a working-database name (".db", ".sqlite", ".mdb", ".accdb") names the database,
// optionally followed by ":" and a table after the file's name (the folders keep their colons),
// where "%20" also stands for a blank, and a relative path is read in the folder the program was
// started in; a connection reference ("DRIVER=...", "DSN=...", "Provider=...", a ".udl" file)
// names a database too; "/debug", "/admin=y" and "/admin=n" may stand anywhere. A part that is
// none of these, a dialog name no dialog has, a database named there that is not found or cannot
// be opened (the reason in words, no password shown) and a table named after it that the database
// does not have are said in a message; nothing the command line names then runs (exit status 2),
// and an unattended run ends. A dialog named there that cannot start fails the run (status 1),
// said with its reason.
//
// User-interface thread only.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tl {

namespace ado {
class Connection;
}
class frmMain;

// ---- The command line ----

struct CommandLineArgs {
  QString dbArg;      // database path or connection reference
  QString tableArg;   // table to show after the database opened
  QString formName;   // dialog to open
  QString formArg;    // its argument (after "=")
  QString scriptArg;  // the part naming a macro or SQL script
  QString missingDb;  // a database file that was named but is not there (ResolveDatabaseArgument)
  QStringList unknown;  // the parts that name nothing (beyond the fourth: all but the switches)
};

// The command-line parts: the arguments after the program's own name.
QStringList CommandLineParts(const QStringList& arguments);
// The parts joined by single blanks, for the switches and the trace log.
QString CommandLineText(const QStringList& parts);

// Reads the first four parts into a CommandLineArgs. A later part overrides what an earlier one set.
// The parts that name nothing go to unknown.
CommandLineArgs ParseCommandLine(const QStringList& parts);

// Completes the database argument after the parts were read: without one, the last database
// (lastDB) when openLastDB; "%20" becomes a blank; a path that is not a connection reference is
// split into the path and the table at the first ":" (from the third character on) before which
// an existing file ends, none when the whole path is a file, and for a file that is not there at
// the first ":" after a database name in its last part (a folder keeps its colons); a relative
// path named on the command line (not lastDB) is read in startFolder when one is given; the path
// is dropped (with its table) when no such file exists, without falling back to the last
// database; the dropped path is left in missingDb.
void ResolveDatabaseArgument(CommandLineArgs& args, bool openLastDB, const QString& lastDB,
                             const QString& startFolder = QString());

// The message that names the parts of the command line that name nothing.
QString UnknownArgumentsMessage(const QStringList& unknown);

// A part that is "/debug" (any letter case). Switches are whole parts: a path that holds the
// text (a folder "/debug old") is no switch.
bool HasDebugSwitch(const QStringList& parts);

// Sets bAdminOverride and bAdminValue from the parts "/admin=y" and "/admin=n" (any case; "n"
// wins when both are given); without either the override is off.
void ApplyAdminSwitches(const QStringList& parts);

// ---- Files ----

// The folder of the program's own data files before the program data file is found, without a
// trailing "/": $TL_PROGRAM_FOLDER, else the installed share folder beside the executable
// (<exe>/../share/tallomir) when it exists, else the build tree's data folder, else the
// executable's folder.
QString InitialProgramFolder();

// The program data file of language lang (ProgramDataFileName: "brivexDE.dat" for "DE",
// "brivex.dat" for exactly "EN") in folder, else in its subfolder "source"; found tells whether
// either exists. When neither does, the first is returned.
QString LocateProgramDataFile(const QString& folder, const QString& lang, bool* found = nullptr);

// The help file HelpFileName in the user data folder when it is there, else in ProgramFolder
// (whether it exists or not).
QString GetHelpFilePath();

// ---- Start and exit ----

// The start-up procedure; parts are the command-line parts (CommandLineParts). A database named on
// the command line that is not there or does not open is said in the status bar and the trace log.
void Main(const QStringList& parts);

// True while Main runs (a macro or script named on the command line included): what the start-up
// itself does not need, such as the web engine behind the help page, waits until it is over.
bool StartupRunning();

// True while the macro or SQL script named on the command line runs. Closing the root main window
// then (its close box, also while a statement holds every close back) ends the run instead:
// EndCommandLineRunByClose stops what runs as Cancel does and the program ends once it has
// stopped, with the status of a cancelled run (README.md, "Exit status").
bool CommandLineRunRunning();
void EndCommandLineRunByClose();

// Unloads every loaded window, the main windows included (each may still cancel its unload).
void ProgramExit();

// Puts the updater left by an update ("temp/update" below ProgramFolder) in place of `updater`
// (by default the one beside the running program, UpdaterProgramBeside), deletes the copy and its
// folder; stops silently at the first failing step.
void UpdateUpdateExe();
void UpdateUpdateExe(const QString& updater);

// Releases what outlives the windows at the end of the program: the recent-item lists still
// alive (which writes them), the status window, the language and program-variable objects.
// Call once the event loop has ended; windows still waiting for deletion are deleted first.
void ReleaseProcessObjects();

// For an end of the process that skips the program's own end (the C library's exit() called from
// inside the event loop, as when the connection to the display breaks): the objects that
// ReleaseProcessObjects releases are left alive instead, so that no destructor writes the recent
// lists or settings through the window system's objects, which are gone by then. Nothing after
// ReleaseProcessObjects.
void AbandonProcessObjects();

// Whether a main window is loaded (the program lives on).
bool AnyMainWindowLoaded();

// ---- What start-up hands on to subsystems that arrive later ----

struct StartupHooks {
  // Opens the dialog named on the command line; by default through the window's DoForm, as every
  // other dialog. formArg may be empty (no argument); modal holds start-up until it is closed.
  std::function<void(frmMain* window, const QString& formName, const QString& formArg, bool modal)> showDialog;
  // Finds a macro or script by name: the name itself when that file exists, else name + ext
  // (".tl" for an empty ext) in the user data folder, else in the program folder; empty when none.
  std::function<QString(const QString& name, const QString& ext)> resolveMacroFile;
  // Runs a macro file, and an SQL script file on a connection.
  std::function<void(const QString& name, const QString& path)> runMacroFile;
  std::function<void(const std::shared_ptr<ado::Connection>& conn, const QString& name, const QString& path)>
      runSqlScriptFile;
};

// The hooks in use. Until their subsystems install their own: the dialog opens through the
// window's DoForm, the macro file is looked up as told above, and running a macro or
// script only says in the root window's status bar that it cannot run yet.
StartupHooks& CurrentStartupHooks();
// Installs hooks (empty members take the defaults) and returns the previous ones.
StartupHooks SetStartupHooks(StartupHooks hooks);

}  // namespace tl
