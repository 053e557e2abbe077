#include "shell/startup/Startup.h"

#include "shell/update/UpdatePage.h"
#include "shared/BuildTree.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTabBar>
#include <QTreeWidget>
#include <QTime>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <utility>
#include <vector>

#include "data/ado/ConnectionStrings.h"
#include "data/access/DataAccess.h"
#include "data/access/ListSplit.h"
#include "data/table/TableOps.h"
#include "data/ado/OleDbProviders.h"
#include "data/ado/StatementPoll.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/PlatformServices.h"
#include "shared/Settings.h"
#include "shared/TaggedFile.h"
#include "shared/TextParse.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/help/F1Help.h"
#include "shell/help/modHelp.h"
#include "shell/language/clsLanguage.h"
#include "shell/language/clsResourceVariables.h"
#include "shell/mainwindow/DispatchTable.h"
#include "shell/mainwindow/FormStart.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "shell/update/AutoUpdate.h"
#include "shell/windows/frmSQLDebug.h"
#include "shell/windows/frmStatus.h"

namespace tl {

namespace {

const QString kSettings = QStringLiteral("Settings");

// The names in which a command-line part names a database: working databases and the Access
// file names that older command lines and shortcuts carry.
const QLatin1String kDatabaseMarkers[] = {QLatin1String(".mdb"), QLatin1String(".accdb"), QLatin1String(".db"),
                                           QLatin1String(".sqlite")};

// The updater program and where an update leaves its new copy, below ProgramFolder.
const QLatin1String kUpdaterFile("update");
const QLatin1String kUpdateTempFolder("temp");

// A failure inside a step ends that step; start-up goes on with the next one.
template <class F>
void Step(F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    WriteTraceLog(QStringLiteral("Main: step failed: ") + QString::fromLocal8Bit(e.what()));
  } catch (...) {
    WriteTraceLog(QStringLiteral("Main: step failed"));
  }
}

bool ContainsAny(const QString& text, const QLatin1String* markers, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (text.contains(markers[i], Qt::CaseInsensitive)) return true;
  }
  return false;
}

// Where the table part of a database path starts (its ":"), or -1 for none. The folders keep every
// colon: the path is cut at the first colon before which an existing file ends (none when the
// whole path is a file), else, for a file that is not there, at the first colon after a database
// name in the path's last part. A colon among the first two characters is a drive letter's.
qsizetype TableColon(const QString& arg, const std::function<bool(const QString&)>& isFile) {
  if (isFile(arg)) return -1;
  for (qsizetype p = arg.indexOf(QLatin1Char(':'), 2); p >= 0; p = arg.indexOf(QLatin1Char(':'), p + 1)) {
    if (isFile(arg.left(p))) return p;
  }
  const qsizetype nameStart = std::max(arg.lastIndexOf(QLatin1Char('/')), arg.lastIndexOf(QLatin1Char('\\'))) + 1;
  qsizetype marker = -1;
  for (const QLatin1String m : kDatabaseMarkers) {
    const qsizetype at = arg.indexOf(m, nameStart, Qt::CaseInsensitive);
    if (at >= 0 && (marker < 0 || at < marker)) marker = at;
  }
  if (marker < 0) return arg.indexOf(QLatin1Char(':'), std::max<qsizetype>(nameStart, 2));
  return arg.indexOf(QLatin1Char(':'), std::max<qsizetype>(marker, 2));
}

// A part whose last name holds a database's name followed by ":" ("w.db:Sales.tl") names a table of
// that database, whatever the table's name ends in. Between the marker and the colon only letters
// and digits stand (".sqlite3").
bool NamesADatabasesTable(const QString& part) {
  const qsizetype nameStart = std::max(part.lastIndexOf(QLatin1Char('/')), part.lastIndexOf(QLatin1Char('\\'))) + 1;
  for (const QLatin1String m : kDatabaseMarkers) {
    for (qsizetype at = part.indexOf(m, nameStart, Qt::CaseInsensitive); at >= 0;
         at = part.indexOf(m, at + 1, Qt::CaseInsensitive)) {
      qsizetype i = at + m.size();
      while (i < part.size() && part[i].isLetterOrNumber()) ++i;
      if (i < part.size() && part[i] == QLatin1Char(':')) return true;
    }
  }
  return false;
}

double NumberSetting(const QString& key, const Variant& defaultValue) {
  return ReadSetting(kSettings, key, defaultValue, true).ToDouble();
}

// A relative name's file in the folder the program was started in; empty when it is not there.
QString StartFolderPath(const QString& name) {
  if (name.isEmpty() || QDir::isAbsolutePath(name) || StartFolder.isEmpty()) return QString();
  const QString path = QDir(StartFolder).filePath(name);
  return QFileInfo(path).isFile() ? QDir::cleanPath(path) : QString();
}

void SayInStatusBar(const QString& text) {
  if (frmMain* root = RootMainForm()) root->SetStatusBarPanes(text, std::nullopt);
}

// ---- Default hooks ----

// Watches the message boxes of a run named on the command line: a box with the error icon marks
// the run as failed (the exit status), then the box is shown as it would have been.
class RunFailureWatch : public PassingMessageSink {
 public:
  int Show(const QString& prompt, int buttons, const QString& title) override {
    if ((buttons & 0x70) == vbCritical) NoteExitStatus(kExitRunFailed);
    return Next().Show(prompt, buttons, title);
  }
};

// Watches the start of the dialog named on the command line. One that could not start (its
// set-up refused it, or it is not part of this build) fails the run (kExitRunFailed) and is said
// with its reason: what the dialog said, else what is known of why; an unattended run also names
// the dialog after the dialog's own message, so the error stream tells what did not start.
class DialogStartWatch : public PassingMessageSink {
 public:
  int Show(const QString& prompt, int buttons, const QString& title) override {
    if ((buttons & 0x70) != vbInformation) said_ = true;
    return Next().Show(prompt, buttons, title);
  }
  void ShowInDebugger(const QString& text, const QString& caption) override {
    said_ = true;
    Next().ShowInDebugger(text, caption);
  }
  DialogStartWatch() : numberBefore_(LastErrorNumber), textBefore_(LastErrorText) { NoteFormStart(FormStart::Started); }
  void Tell(const CommandLineArgs& args) {
    if (LastFormStart() == FormStart::Started) return;
    NoteExitStatus(kExitRunFailed);
    QString text = args.formName + GetMessageText(-1, QStringLiteral(" named on the command line could not start"));
    if (LastFormStart() == FormStart::Unavailable)
      text += GetMessageText(-1, QStringLiteral(": it is not part of this version."));
    else if (said_)
      text += QLatin1Char('.');
    else if (args.tableArg.isEmpty() && (LastErrorNumber == ado::err::kItemNotFound || LastErrorNumber == numberBefore_))
      text += GetMessageText(-1, QStringLiteral(": no table was named for it (name one after the database, as in "
                                                "Audit.db:Invoices)."));
    else if (LastErrorNumber != 0 && (LastErrorNumber != numberBefore_ || LastErrorText != textBefore_))
      text += QStringLiteral(": ") + LastErrorInWords();
    else
      text += QLatin1Char('.');
    WriteTraceLog(text);
    // With a window, a dialog that said why has been seen; nothing more is shown.
    if (said_ && !UnattendedRun()) return;
    ShowMessage(text, vbCritical);
  }

 private:
  long numberBefore_;
  QString textBefore_;
  bool said_ = false;
};

void DefaultShowDialog(frmMain* window, const QString& formName, const QString& formArg, bool modal) {
  if (!window) return;
  window->DoForm(formName, formArg.isEmpty() ? std::nullopt : std::optional<Variant>(Variant(formArg)), modal);
}

QString DefaultResolveMacroFile(const QString& name, const QString& ext) {
  if (FileExists(name)) return name;
  const QString file = name + (ext.isEmpty() ? QStringLiteral(".tl") : ext);
  if (const QString inStart = StartFolderPath(file); !inStart.isEmpty()) return inStart;
  const QString inUserData = JoinPath(UserDataFolder(), file);
  if (FileExists(inUserData)) return inUserData;
  const QString inProgram = JoinPath(ProgramFolder, file);
  if (FileExists(inProgram)) return inProgram;
  return QString();
}

void DefaultRunMacroFile(const QString& name, const QString& path) {
  Q_UNUSED(path);
  SayInStatusBar(GetMessageText(-1, QStringLiteral("Macros cannot run in this version: ")) + name);
}

void DefaultRunSqlScriptFile(const std::shared_ptr<ado::Connection>&, const QString& name, const QString& path) {
  Q_UNUSED(path);
  bQuitAfterScript = false;
  SayInStatusBar(GetMessageText(-1, QStringLiteral("SQL scripts cannot run in this version: ")) + name);
}

StartupHooks WithDefaults(StartupHooks hooks) {
  if (!hooks.showDialog) hooks.showDialog = DefaultShowDialog;
  if (!hooks.resolveMacroFile) hooks.resolveMacroFile = DefaultResolveMacroFile;
  if (!hooks.runMacroFile) hooks.runMacroFile = DefaultRunMacroFile;
  if (!hooks.runSqlScriptFile) hooks.runSqlScriptFile = DefaultRunSqlScriptFile;
  return hooks;
}

// The data-access check: components older than 2.5 are offered for download. The answer is
// remembered; the page opens once the program variables are there.
bool CheckDataAccessVersion() {
  WriteTraceLog(QStringLiteral("Checking MDAC Version"));
  const double v = svDataAccessVersion();
  WriteTraceLog(QStringLiteral("MDAC Version ") + Variant(v).ToString());
  if (v >= 2.5) return false;
  const QString text = GetMessageText(423, QStringLiteral("Warning: Microsoft Data Access Components (MDAC) 2.5 or higher required")) +
                       QStringLiteral("\n\n") +
                       GetMessageText(424, QStringLiteral("The data access components can be downloaded from their maker's web site.")) +
                       QStringLiteral("\n\n") +
                       GetMessageText(425, QStringLiteral("Would you like to go to that web site now to download the latest version of MDAC?"));
  const int answer = CurrentMessageSink().Show(text, vbYesNo | vbQuestion, GetMessageText(426, QStringLiteral("MDAC 2.5 Required")));
  return answer == vbYes;
}

}  // namespace

// ---- The command line ----

QStringList CommandLineParts(const QStringList& arguments) { return arguments.mid(1); }

QString CommandLineText(const QStringList& parts) { return parts.join(QLatin1Char(' ')); }

namespace {
bool IsSwitch(const QString& part);
}  // namespace

CommandLineArgs ParseCommandLine(const QStringList& parts) {
  CommandLineArgs a;
  const qsizetype n = std::min<qsizetype>(parts.size(), 4);
  for (qsizetype i = 0; i < n; ++i) {
    const QString& part = parts[i];
    if (part.isEmpty()) continue;
    if (part.left(3).compare(QLatin1String("frm"), Qt::CaseInsensitive) == 0) {
      SplitPair(part, QStringLiteral("="), a.formName, a.formArg);
    } else if ((part.endsWith(QLatin1String(".tl"), Qt::CaseInsensitive) ||
                part.endsWith(QLatin1String(".tlsql"), Qt::CaseInsensitive)) &&
               !NamesADatabasesTable(part) && !svIsConnectionString(part, true)) {
      // Before the database names: a macro's folder or name may hold one (".dbeaver/run.tl"); a
      // table's name after the database's ":" is no macro ("w.db:Sales.tl"), and neither is a
      // connection string whose last value ends so ("DSN=Sales;Database=run.tl").
      a.scriptArg = part;
    } else if (ContainsAny(part, kDatabaseMarkers, std::size(kDatabaseMarkers)) || svIsConnectionString(part, false)) {
      a.dbArg = part;
    } else if (!IsSwitch(part)) {
      a.unknown << part;
    }
  }
  for (qsizetype i = n; i < parts.size(); ++i) {
    if (!parts[i].isEmpty() && !IsSwitch(parts[i])) a.unknown << parts[i];
  }
  return a;
}

void ResolveDatabaseArgument(CommandLineArgs& args, bool openLastDB, const QString& lastDB, const QString& startFolder) {
  const bool named = !args.dbArg.isEmpty();
  if (args.dbArg.isEmpty() && openLastDB) args.dbArg = lastDB;
  args.dbArg.replace(QLatin1String("%20"), QLatin1String(" "));
  if (args.dbArg.isEmpty() || svIsConnectionString(args.dbArg, false)) return;

  args.tableArg.clear();
  // A relative path on the command line means the folder the person or job started the program
  // in, as a macro's name does; the program's own working folder is another.
  const auto located = [&](const QString& path) {
    return named && !startFolder.isEmpty() && QDir::isRelativePath(path) ? QDir::cleanPath(QDir(startFolder).filePath(path))
                                                                         : path;
  };
  const qsizetype p = TableColon(args.dbArg, [&](const QString& path) { return FileExists(located(path)); });
  if (p >= 0) {
    args.tableArg = args.dbArg.mid(p + 1);
    args.dbArg = args.dbArg.left(p);
  }
  args.dbArg = located(args.dbArg);
  if (!FileExists(args.dbArg)) {
    args.missingDb = args.dbArg;
    args.dbArg.clear();
    args.tableArg.clear();
  }
}

QString UnknownArgumentsMessage(const QStringList& unknown) {
  QStringList quoted;
  for (const QString& part : unknown) quoted << QLatin1Char('"') + part + QLatin1Char('"');
  return GetMessageText(-1, QStringLiteral("Not understood on the command line: ")) + quoted.join(QStringLiteral(", ")) +
         QStringLiteral("\n\n") +
         GetMessageText(-1, QStringLiteral("Each part names a database (\".db\", \".sqlite\", \".mdb\", \".accdb\" or a connection "
                                           "string), a macro (\".tl\"), an SQL script (\".tlSQL\"), a dialog (\"frm...\") "
                                           "or a switch (\"/debug\", \"/admin=y\", \"/admin=n\"); the first four parts are "
                                           "read, the switches among them."));
}

namespace {

bool IsSwitchGiven(const QStringList& parts, QLatin1String name) {
  return std::any_of(parts.begin(), parts.end(), [name](const QString& part) { return part.compare(name, Qt::CaseInsensitive) == 0; });
}

bool IsSwitch(const QString& part) {
  for (const QLatin1String name : {QLatin1String("/debug"), QLatin1String("/admin=y"), QLatin1String("/admin=n")}) {
    if (part.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

bool HasDebugSwitch(const QStringList& parts) { return IsSwitchGiven(parts, QLatin1String("/debug")); }

void ApplyAdminSwitches(const QStringList& parts) {
  bAdminOverride = false;
  if (IsSwitchGiven(parts, QLatin1String("/admin=y"))) {
    bAdminOverride = true;
    bAdminValue = true;
  }
  if (IsSwitchGiven(parts, QLatin1String("/admin=n"))) {
    bAdminOverride = true;
    bAdminValue = false;
  }
}

// ---- Files ----

QString InitialProgramFolder() {
  const QString fromEnvironment = qEnvironmentVariable("TL_PROGRAM_FOLDER");
  if (!fromEnvironment.isEmpty()) return QDir::cleanPath(fromEnvironment);
  const QString exeFolder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  const QString installed = QDir::cleanPath(exeFolder + QStringLiteral("/../share/tallomir"));
  if (FolderExists(installed)) return installed;
  const QString buildTree = BuildTreeDataFolder();
  if (!buildTree.isEmpty() && FolderExists(buildTree)) return QDir::cleanPath(buildTree);
  return exeFolder;
}

QString LocateProgramDataFile(const QString& folder, const QString& lang, bool* found) {
  const QString name = ProgramDataFileName(lang);
  const QString first = JoinPath(folder, name);
  const QString inSource = JoinPath(folder, QStringLiteral("source/") + name);
  if (found) *found = true;
  if (FileExists(first)) return first;
  if (FileExists(inSource)) return inSource;
  if (found) *found = false;
  return first;
}

QString GetHelpFilePath() {
  const QString inUserData = JoinPath(UserDataFolder(), HelpFileName);
  if (FileExists(inUserData)) return inUserData;
  return JoinPath(ProgramFolder, HelpFileName);
}

// ---- Start ----

namespace {
bool startupRunning = false;

// A macro or SQL script named on the command line as its runner takes it.
struct CommandLineScript {
  bool sql = false;
  QString name;        // as named, without ".tl" for a bare macro name
  QString path;        // its file
  QString unreadable;  // what says that it cannot be found or read; empty when it can be
};

CommandLineScript LocateCommandLineScript(const QString& s) {
  CommandLineScript script;
  if (s.isEmpty()) return script;
  script.sql = s.contains(QLatin1String(".tlsql"), Qt::CaseInsensitive);
  const bool isPath = s.contains(QLatin1Char('/')) || s.contains(QLatin1Char(':'));
  StartupHooks& hooks = CurrentStartupHooks();
  if (isPath) {
    // A relative path is read against the folder the program was started in when it is there.
    const QString inStart = StartFolderPath(s);
    script.name = s;
    script.path = inStart.isEmpty() ? s : inStart;
  } else if (script.sql) {
    script.name = s.toLower().remove(QLatin1String(".tlsql"));
    script.path = hooks.resolveMacroFile(script.name, QStringLiteral(".tlSQL"));
  } else {
    // With its extension, so that the folder the program was started in is looked in first.
    script.name = QString(s).remove(QLatin1String(".tl"), Qt::CaseInsensitive);
    script.path = hooks.resolveMacroFile(script.name, QStringLiteral(".tl"));
  }
  const QFileInfo file(script.path);
  if (!script.path.isEmpty() && file.isFile() && file.isReadable()) return script;
  // Said with the path it was named by, or the name as typed.
  script.unreadable = (script.sql ? GetMessageText(-1, QStringLiteral("The SQL script file cannot be read: "))
                                  : GetMessageText(-1, QStringLiteral("The macro file cannot be read: "))) +
                      s;
  return script;
}
}  // namespace

bool StartupRunning() { return startupRunning; }

namespace {
bool commandLineRunRunning = false;

// The root main window's close box pressed while a statement held the close back.
void EndRunOnMainWindowClose(QObject* window) {
  const auto* main = qobject_cast<frmMain*>(window);
  if (main && main == RootMainForm() && commandLineRunRunning) EndCommandLineRunByClose();
}

// Marks the command line's run for its length.
class CommandLineRun {
 public:
  CommandLineRun() {
    commandLineRunRunning = true;
    ado::SetHeldCloseHook(EndRunOnMainWindowClose);
  }
  ~CommandLineRun() {
    ado::SetHeldCloseHook(nullptr);
    commandLineRunRunning = false;
  }
  CommandLineRun(const CommandLineRun&) = delete;
  CommandLineRun& operator=(const CommandLineRun&) = delete;
};
}  // namespace

bool CommandLineRunRunning() { return commandLineRunRunning; }

void EndCommandLineRunByClose() {
  if (ProgramStopRequested()) return;
  WriteTraceLog(QStringLiteral("The main window was closed during the command line's run: stopping it and ending"));
  // As a signal stops it (the program's end follows the same way), with a cancelled run's status;
  // the command that runs and the script that called it stop as by Cancel, the script before its
  // next statement.
  RequestProgramStopByClose();
  ado::RequestStop();
  ado::CancelWhatRuns();
}

void Main(const QStringList& parts) {
  startupRunning = true;
  struct Done {
    ~Done() { startupRunning = false; }
  } done;
  const QString cmd = CommandLineText(parts);
  bSaveRibbonState = false;
  bQuitAfterScript = false;
  bool openDownloadPage = false;
  QString lang = QStringLiteral("EN");
  CommandLineArgs args;
  // Before the working folder changes: relative names on the command line are read against it.
  StartFolder = QDir::currentPath();

  Step([&] {
    ProgramFolder = InitialProgramFolder();
    AppRevision = kVersionRevision;
    VersionText = QString::number(kVersionMajor) + QLatin1Char('.') + QString::number(kVersionMinor) +
                  QLatin1Char('.') + QString::number(kVersionRevision);
  });
  ProductTitle = QStringLiteral("Tallomir For Ruvari/SQL Edition");
  // A delivered build runs without the development flag; a developer's run sets
  // TALLOMIR_DEVELOPMENT=1 to see the development commands (mail merge among them).
  bInIDE = qEnvironmentVariable("TALLOMIR_DEVELOPMENT") == QLatin1String("1");

  // Switches from the settings and the command line, the user data folder, a fresh SQL log in
  // SQL debug mode, the trace log's path, the platform version and the short-date pattern.
  Step([&] { InitSharedUtilities(HasDebugSwitch(parts)); });
  Step([&] { ApplyAdminSwitches(parts); });

  Step([&] {
    WriteTraceLog(QStringLiteral("vbCrLf"));
    WriteTraceLog(QStringLiteral("vbCrLf"));
    WriteTraceLog(QStringLiteral("vbCrLf"));
    WriteTraceLog(QString(57, QLatin1Char('=')));
    WriteTraceLog(QStringLiteral("Program Start: ") + ProductTitle + QLatin1Char(' ') + VersionText);
  });
  Step([&] {
    WriteTraceLog(QStringLiteral("Changing directory to: ") + ProgramFolder);
    QDir::setCurrent(ProgramFolder);
  });
  // The temporary folder is the per-user folder the shared utilities made under the system's
  // temporary folder (TMPDIR), not a shared one.
  Step([&] { WriteTraceLog(QStringLiteral("Temp directory: ") + TempFolder); });
  DocumentsTableName = QStringLiteral("TallomirDocuments");
  DocumentsSaveTableName = QStringLiteral("Tallomir") + QStringLiteral("DocumentsSave");

  Step([&] {
    WriteTraceLog(QStringLiteral("Erasing temp files"));
    DeleteTempFiles();
  });
  Step([&] {
    const QTime now = QTime::currentTime();
    std::srand(static_cast<unsigned>(now.msecsSinceStartOfDay() / 1000));
  });
  Step([&] { WriteTraceLog(QStringLiteral("Init common controls")); });
  Step([&] {
    WriteTraceLog(QStringLiteral("SetLocaleShortDate"));
    LoadShortDateFormat();
    ExcelDateFormat = ShortDateFormat;
  });
  // No desktop database application opens working databases here.
  bAccessInstalled = false;
  InstalledAccessVersion = 0;
  Step([&] {
    bAuditTrail = NumberSetting(QStringLiteral("AuditTrail"), 1) == 1;
    bDocuments = NumberSetting(QStringLiteral("Documents"), 1) == 1;
  });
  DataSubFolder = QStringLiteral("data/");
  Step([&] { BuildHelpTopicMap(); });
  // F1 opens the page of the window it is pressed in, in every window from here on.
  Step([&] { InstallF1Help(); });

  Step([&] { openDownloadPage = CheckDataAccessVersion(); });
  Step([&] { oOLEDB(); });

  Step([&] {
    lang = ReadMachineSetting(kSettings, QStringLiteral("Language"), QStringLiteral("EN"), false).ToString();
  });
  Step([&] {
    const QString name = ProgramDataFileName(lang);
    WriteTraceLog(QStringLiteral("Getting app data from ") + JoinPath(ProgramFolder, name));
    bool found = false;
    AppDataFile = LocateProgramDataFile(ProgramFolder, lang, &found);
    if (!found) ShowMessage(GetMessageText(422, QStringLiteral("Warning: Unable to locate ")) + name);
  });
  Step([&] {
    ProgramFolder = FolderPart(AppDataFile);
    WriteTraceLog(QStringLiteral("AppDataFile set to ") + AppDataFile);
    WriteTraceLog(QStringLiteral("AppPath set to ") + ProgramFolder);
  });

  Step([&] {
    WriteTraceLog(QStringLiteral("Loading program variables"));
    oResourceVariables = std::make_unique<clsResourceVariables>();
    oResourceVariables->Load(ReadTextFile(AppDataFile, QStringLiteral("variables"), false));
  });
  Step([&] {
    if (openDownloadPage && oResourceVariables)
      ShellOpen(oResourceVariables->SubstituteVariables(QStringLiteral("%mdacurl%")));
  });

  Step([&] {
    WriteTraceLog(QStringLiteral("Loading language database"));
    oLanguage = std::make_unique<clsLanguage>();
    if (!oLanguage->Init(JoinPath(ProgramFolder, QString::fromLatin1(kLanguageDatabaseFile)), lang)) {
      const QString text = LastErrorMessage();
      ShowMessage(text, vbInformation);
      WriteTraceLog(text);
    }
  });
  Step([&] { WriteSetting(kSettings, QStringLiteral("Language"), lang); });

  // The default title of every message box (ShowMessage reads AppTitle).
  AppTitle = ProductTitle;
  Step([&] {
    const QString prefix = oLanguage ? oLanguage->lPrefix : QString();
    HelpFileName = HelpFileNameFor(prefix);
    SampleDBName = SampleDatabaseNameFor(prefix);
  });

  // The document types and the workbook object are made here once their classes exist.
  Step([&] {
    WriteTraceLog(QStringLiteral("Loading document types class"));
    WriteTraceLog(QStringLiteral("Loading HTML Help class"));
    EnsureHTMLHelp();
    WriteTraceLog(QStringLiteral("Loading Excel class"));
  });

  Step([&] {
    WriteTraceLog(QStringLiteral("Processing command line: ") + cmd);
    args = ParseCommandLine(parts);
  });
  bool commandLineNamesDb = false;
  Step([&] {
    commandLineNamesDb = !args.dbArg.isEmpty();
    const bool openLast = NumberSetting(QStringLiteral("OpenLastDB"), 1) == 1;
    const QString lastDB = openLast && args.dbArg.isEmpty()
                               ? ReadSetting(QStringLiteral("MRU"), QStringLiteral("LastDB"), QString(), false).ToString()
                               : QString();
    ResolveDatabaseArgument(args, openLast, lastDB, StartFolder);
    bStartupOpensDatabase = commandLineNamesDb && !args.dbArg.isEmpty();
  });
  // The macro or script named on the command line, found before anything opens.
  CommandLineScript script;
  Step([&] { script = LocateCommandLineScript(args.scriptArg); });
  // A database named on the command line that is not there, a part that names nothing, or a macro
  // or script that cannot be read: what the command line asks for is not run on another database
  // or without a part the person meant, and the database named there is not opened. A database
  // named there that cannot be opened is such a fault too (the open step below).
  // A dialog name no dialog has is such a fault too.
  const bool unknownForm = !args.formName.isEmpty() && !FindFactoryForm(args.formName);
  bool commandLineFault = !args.unknown.isEmpty() || (commandLineNamesDb && !args.missingDb.isEmpty()) ||
                          !script.unreadable.isEmpty() || unknownForm;

  Step([&] {
    WriteTraceLog(QStringLiteral("Loading frmMain"));
    frmMain* window = NewMainWindow();
    oMainForm = window;
    window->Form_Load();
  });
  QPointer<frmMain> root = RootMainForm();

  Step([&] {
    WriteTraceLog(QStringLiteral("Loading frmStatus"));
    if (!oStatusForm) oStatusForm = new frmStatus();
    oStatusForm->parentForm = root.data();
    oStatusForm->bVisible = false;
    SetStatusSink(oStatusForm.data());
    WriteTraceLog(QStringLiteral("Finished loading frmStatus"));
  });
  Step([&] { SplashPage = ReadMachineSetting(kSettings, QStringLiteral("Splash"), QString(), false).ToString(); });

  Step([&] {
    WriteTraceLog(QStringLiteral("Showing table Main.html"));
    if (root)
      root->ShowTable(QStringLiteral("its:") + GetHelpFilePath() + QStringLiteral("::/Main.html"),
                      GetMessageText(427, QStringLiteral("Help Index")), false, QString());
  });
  QCoreApplication::processEvents();

  Step([&] {
    if (args.missingDb.isEmpty()) return;
    const QString text = GetMessageText(-1, QStringLiteral("Database not found: ")) + args.missingDb;
    WriteTraceLog(text);
    // The last database of an earlier session goes quietly; one named now is told.
    if (commandLineNamesDb) SayInStatusBar(text);
  });
  Step([&] {
    if (!commandLineFault) return;
    QStringList texts;
    if (commandLineNamesDb && !args.missingDb.isEmpty())
      texts << GetMessageText(-1, QStringLiteral("Database not found: ")) + args.missingDb;
    if (!args.unknown.isEmpty()) texts << UnknownArgumentsMessage(args.unknown);
    if (unknownForm) texts << GetMessageText(1208, QStringLiteral("Unable to load form: ")) + args.formName;
    if (!script.unreadable.isEmpty()) texts << script.unreadable;
    texts << GetMessageText(-1, QStringLiteral("Nothing named on the command line was run."));
    const QString text = texts.join(QStringLiteral("\n\n"));
    WriteTraceLog(text);
    NoteExitStatus(kExitFileNotFound);
    if (root) root->show();
    ShowMessage(text, vbExclamation);
    // Unattended, the program ends at once.
    if (UnattendedRun()) bQuitAfterScript = true;
  });
  Step([&] {
    if (args.dbArg.isEmpty() || !root || commandLineFault) return;
    WriteTraceLog(QStringLiteral("Opening database ") + args.dbArg);
    // The last database of an earlier session shows its own failure; one named on the command
    // line is told here, with what it meant for the rest of the command line.
    QString failure;
    if (!root->OpenDB(args.dbArg, commandLineNamesDb ? &failure : nullptr)) {
      const QString text = GetMessageText(-1, QStringLiteral("Could not open the database ")) + ShownReference(args.dbArg);
      WriteTraceLog(text);
      SayInStatusBar(text);
      if (!commandLineNamesDb || commandLineFault) return;
      commandLineFault = true;
      NoteExitStatus(kExitFileNotFound);
      // A signal stopped the open: nothing more is said.
      if (ProgramStopRequested()) return;
      QStringList texts;
      // Empty after the person cancelled the password prompt.
      if (!failure.isEmpty()) texts << failure;
      if (!args.formName.isEmpty() || !args.scriptArg.isEmpty())
        texts << GetMessageText(-1, QStringLiteral("Nothing named on the command line was run."));
      if (!texts.isEmpty()) ShowMessage(texts.join(QStringLiteral("\n\n")), vbCritical);
      if (UnattendedRun()) bQuitAfterScript = true;
      return;
    }
    if (!args.tableArg.isEmpty() && commandLineNamesDb && !svTableExists(root->oConn, args.tableArg)) {
      // A table named on the command line that the database does not have: what the command
      // line names is meant for that table and does not run without it.
      commandLineFault = true;
      NoteExitStatus(kExitFileNotFound);
      const QString text = GetMessageText(-1, QStringLiteral("Table not found: ")) + args.tableArg +
                           GetMessageText(-1, QStringLiteral(" in ")) + MaskPasswords(args.dbArg);
      WriteTraceLog(text);
      SayInStatusBar(text);
      QStringList texts{text};
      if (!args.formName.isEmpty() || !args.scriptArg.isEmpty())
        texts << GetMessageText(-1, QStringLiteral("Nothing named on the command line was run."));
      ShowMessage(texts.join(QStringLiteral("\n\n")), vbCritical);
      if (UnattendedRun()) bQuitAfterScript = true;
      return;
    }
    if (!args.tableArg.isEmpty()) {
      root->ShowTable(args.tableArg, QString(), false, QString());
      DeselectAllItems(root->ListView1);
      SelectItemByKey(root, root->ListView1, args.tableArg, false);
    }
  });
  Step([&] {
    if (SplashPage.isEmpty() || !root) return;
    WriteTraceLog(QStringLiteral("Showing Splash"));
    root->ShowTable(JoinPath(ProgramFolder, DataSubFolder + SplashPage + QStringLiteral(".html")),
                    GetMessageText(428, QStringLiteral("Welcome")), false, QString());
  });

  Step([&] {
    if (args.formName.isEmpty() || !root || commandLineFault) return;
    WriteTraceLog(QStringLiteral("Showing frmMain"));
    root->show();
    // A test-set tag ("frmTestSets=stock!") runs its sets: the manager runs them only when it is
    // shown without a modal loop of its own. Unattended, the program ends when they have run, so
    // that a scheduler can run test sets; any other dialog there has nobody to use it (a modal one
    // was cancelled as it showed), and the program ends after it too.
    const bool testSetRun = args.formName == QLatin1String("frmTestSets") && !args.formArg.isEmpty();
    const bool modal = !testSetRun && (args.formArg.isEmpty() || args.formName != QLatin1String("frmTestSetMain"));
    {
      DialogStartWatch watch;
      CurrentStartupHooks().showDialog(root, args.formName, args.formArg, modal);
      watch.Tell(args);
    }
    if (UnattendedRun()) bQuitAfterScript = true;
  });
  Step([&] {
    if (args.scriptArg.isEmpty() || !root || commandLineFault) return;
    WriteTraceLog(QStringLiteral("Showing frmMain"));
    root->show();
    // A run with a window shows the script's messages and prompts in it; only --quit-after-start
    // or CI make the run unattended. A box with the error icon marks the run as failed.
    RunFailureWatch watch;
    const CommandLineRun run;
    StartupHooks& hooks = CurrentStartupHooks();
    LastErrorNumber = 0;
    if (script.sql) hooks.runSqlScriptFile(root->oConn, script.name, script.path);
    else hooks.runMacroFile(script.name, script.path);
    // The last command of the run failed.
    if (LastErrorNumber != 0) NoteExitStatus(kExitRunFailed);
  });

  Step([&] {
    if (!root) return;
    WriteTraceLog(QStringLiteral("Showing frmMain"));
    root->show();
  });
  Step([&] {
    InstallAutoUpdateCheck();
    if (root) root->AutoUpdateCheck();
  });
  Step([&] {
    if (bQuitAfterScript && root) root->mnuFileClose_Click();
  });
}

// ---- Exit ----

void ProgramExit() {
  WriteTraceLog(QStringLiteral("Program Exit"));
  UnloadForms(true);
  // The workbook object leaves its workbook visible to the user here once it exists.
}

void UpdateUpdateExe() { UpdateUpdateExe(UpdaterProgramBeside(QCoreApplication::applicationFilePath())); }

void UpdateUpdateExe(const QString& updater) {
  WriteTraceLog(QStringLiteral("UpdateUpdateExe"));
  const QString tempFolder = JoinPath(ProgramFolder, kUpdateTempFolder);
  const QString fresh = JoinPath(tempFolder, kUpdaterFile);
  const QString& target = updater;
  if (!FileExists(fresh)) return;
  // Copied beside the target and renamed over it, so a failed copy never leaves half an updater.
  const QString staging = target + QStringLiteral(".new");
  QFile::remove(staging);
  if (!QFile::copy(fresh, staging)) return;
  QFile::setPermissions(staging, QFile::permissions(fresh));
  if (QFile::exists(target) && !QFile::remove(target)) {
    QFile::remove(staging);
    return;
  }
  if (!QFile::rename(staging, target)) return;
  if (!QFile::remove(fresh)) return;
  QDir().rmdir(tempFolder);
}

void ReleaseProcessObjects() {
  if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  oTallomirO.reset();
  oAuditTrail.reset();
  oMRU.reset();
  oMRUMDB.reset();
  oMRUDOCS.reset();
  oMRUWEB.reset();
  ReleaseSqlDebugger();
  if (oStatusForm) {
    if (CurrentStatusSink() == oStatusForm.data()) SetStatusSink(nullptr);
    delete oStatusForm.data();
  }
  oUIThemes.reset();
  oExcel.reset();
  oHTMLHelp.reset();
  oDocumentTypes.reset();
  oLanguage.reset();
  oResourceVariables.reset();
}

namespace {
// Moves the object out to a holder that is never destroyed.
template <class Ptr>
void KeepAlive(Ptr& p) {
  if (p) new Ptr(std::move(p));
}
}  // namespace

void AbandonProcessObjects() {
  KeepAlive(oTallomirO);
  KeepAlive(oAuditTrail);
  KeepAlive(oMRU);
  KeepAlive(oMRUMDB);
  KeepAlive(oMRUDOCS);
  KeepAlive(oMRUWEB);
  KeepAlive(oUIThemes);
  KeepAlive(oExcel);
  KeepAlive(oHTMLHelp);
  KeepAlive(oDocumentTypes);
  KeepAlive(oLanguage);
  KeepAlive(oResourceVariables);
}

bool AnyMainWindowLoaded() {
  // A closed window waits for its deletion; deliver that first so that it does not count.
  if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const auto windows = QApplication::topLevelWidgets();
  for (const QWidget* w : windows) {
    if (qobject_cast<const frmMain*>(w)) return true;
  }
  return false;
}

// ---- Hooks ----

StartupHooks& CurrentStartupHooks() {
  static StartupHooks hooks = WithDefaults(StartupHooks{});
  return hooks;
}

StartupHooks SetStartupHooks(StartupHooks hooks) {
  return std::exchange(CurrentStartupHooks(), WithDefaults(std::move(hooks)));
}

}  // namespace tl
