#include "AppGlobals.h"
#include "StatusShows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "BuildTree.h"
#include "Log.h"
#include "Paths.h"
#include "PlatformServices.h"
#include "Settings.h"

namespace tl {

QString AppTitle = QStringLiteral("Tallomir For Ruvari/SQL Edition");
QString ProgramFolder;
QString TempFolder;
QString DataSubFolder = QStringLiteral("data/");
QString DocumentsTableName = QStringLiteral("TallomirDocuments");
QString DocumentsSaveTableName = QStringLiteral("Tallomir") + QStringLiteral("DocumentsSave");
QString PasswordText;
QString PasswordUserID;
bool bAdminOverride = false;
bool bAdminValue = false;
int32_t BrowseRowLimit = 100000;
bool bTestSetRunning = false;
bool bAuditTrail = false;

bool bLogging = false;
bool bSQLDebugMode = false;
QString TraceLogFile;

namespace {

std::function<QString(int)> g_messageLookup;
StatusSink* g_statusSink = nullptr;
long long g_statusShows = 0;
TestSetRelayHooks g_relay;
RunCancelCarry g_runCancelCarry = nullptr;

// A Cancel up on the window handed to the open runs; whether one holds for them.
bool CarryRunCancel(bool raised) { return g_runCancelCarry ? g_runCancelCarry(raised) : false; }

QString WithSlash(QString folder) {
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// The per-user temporary folder. The shared temporary folder is writable by everyone, so a
// folder of our name that belongs to someone else (or is a link planted there) is not used: a
// fresh private folder takes its place.
QString MakeTempFolder() {
  const QString base = QDir::tempPath();
  const QString name = QStringLiteral("tallomir-") + QString::number(::getuid());
  const QString path = base + QLatin1Char('/') + name;
  QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QFileInfo fi(path);
  if (fi.isDir() && !fi.isSymLink() && fi.ownerId() == ::getuid()) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return WithSlash(path);
  }

  QByteArray pattern = QFile::encodeName(path + QStringLiteral("-XXXXXX"));
  if (::mkdtemp(pattern.data())) return WithSlash(QFile::decodeName(pattern));
  return WithSlash(base);
}

// Defaults for a build tree and for tests: the program's data folder from TL_PROGRAM_FOLDER or
// the project's data folder, and the temporary folder. Runs when the application object is made,
// after main() has set up the environment (tests point TMPDIR into their sandbox there), and
// again from InitSharedUtilities for whatever is still empty.
void InitFolderDefaults() {
  if (ProgramFolder.isEmpty()) {
    QString folder = qEnvironmentVariable("TL_PROGRAM_FOLDER");
    if (folder.isEmpty()) folder = BuildTreeDataFolder();
    if (!folder.isEmpty()) ProgramFolder = WithSlash(folder);
  }
  if (TempFolder.isEmpty()) TempFolder = MakeTempFolder();
}

}  // namespace

}  // namespace tl

namespace {
void InitFolderDefaultsAtStartUp() { tl::InitFolderDefaults(); }
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(InitFolderDefaultsAtStartUp)

namespace tl {

void InitSharedUtilities(bool debugSwitch) {
  InitFolderDefaults();

  bLogging = ReadSetting(QStringLiteral("Settings"), QStringLiteral("Logging"), 0, true).ToDouble() == 1;
  try {
    BrowseRowLimit = CLng(ReadSetting(QStringLiteral("Settings"), QStringLiteral("BrowseTableRowLimit"), 100000, true));
  } catch (const VbError&) {
    // A limit beyond 32 bits keeps the previous value, as a failed step leaves it.
  }
  bSQLDebugMode = ReadSetting(QStringLiteral("Settings"), QStringLiteral("SQLDebugMode"), 0, true).ToDouble() == 1;
  if (debugSwitch) {
    bLogging = true;
    bSQLDebugMode = true;
  }

  // The folder first: the SQL log and the trace log below live in it.
  const QString dataFolder = UserDataFolder();
  if (!FolderExists(dataFolder)) CreateFolder(dataFolder);

  if (bSQLDebugMode) {
    DeleteFile(JoinPath(dataFolder, QStringLiteral("SQL.log")));
    WriteSqlLog(QStringLiteral("Log SQL Start"));
  }
  TraceLogFile = JoinPath(dataFolder, QStringLiteral("TallomirLog.txt"));

  DetectWindowsVersion();
  LoadShortDateFormat();
}

// ---- Message texts ----

void SetMessageLookup(std::function<QString(int id)> lookup) { g_messageLookup = std::move(lookup); }

QString GetMessageText(int id, const QString& defaultText) {
  if (id == -1 || !g_messageLookup) return defaultText;
  QString text;
  try {
    text = g_messageLookup(id);
  } catch (...) {
    // A broken language database must never cost the caller its message.
    return defaultText;
  }
  return text.isEmpty() ? defaultText : text;
}

QString RowsAfterCount(long long n, const QString& text) {
  if (n != 1) return text;
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace()) ++i;
  if (text.mid(i, 4).compare(QLatin1String("rows"), Qt::CaseInsensitive) != 0 || (i + 4 < text.size() && text.at(i + 4).isLetter())) return text;
  return text.left(i + 3) + text.mid(i + 4);
}

// ---- Status window ----

StatusSink* SetStatusSink(StatusSink* sink) { return std::exchange(g_statusSink, sink); }

StatusSink* CurrentStatusSink() { return g_statusSink; }

namespace {
void RunPendingEventsOnce() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// The status of a long run changes every thousand rows, thousands of times a second: its window
// takes the new texts at once but is repainted (and a Cancel click seen) at most every
// kStatusPaintMs, so that painting it never costs the run more than the work it reports on.
constexpr qint64 kStatusPaintMs = 40;
void RunPendingEventsNowAndThen() {
  static QElapsedTimer last;
  if (last.isValid() && !last.hasExpired(kStatusPaintMs)) return;
  RunPendingEventsOnce();
  last.start();
}
}  // namespace

void ShowStatus(const std::optional<QString>& title, const std::optional<QString>& message, const Variant& notRead,
                std::optional<int> progress) {
  StatusSink* w = g_statusSink;
  if (!w) return;
  ++g_statusShows;
  w->SetUpperText(QString());
  w->SetLowerText(QString());
  w->ShowCancelButton();
  if (progress) {
    w->SetProgressValue(0);
    w->SetProgressVisible(true);
  } else {
    w->SetProgressVisible(false);
  }
  // A command's step begins without the Cancel of an earlier command, unless that Cancel (or one
  // pressed since) stopped the run this command belongs to: then it stops at once too.
  w->bCancel = CarryRunCancel(w->bCancel);
  w->bDone = false;
  w->SetBusyCursor(true);
  SetStatus(title, message, notRead, progress);
  // SetStatus may have run the event loop; the window must still be there to be attached.
  if (g_statusSink == w) w->AttachToMainWindow(true);
}

void SetStatus(const std::optional<QString>& title, const std::optional<QString>& message, const Variant& /*notRead*/,
               std::optional<int> progress) {
  StatusSink* w = g_statusSink;
  if (!w) return;
  if (bTestSetRunning) {
    RelayTestSetStatus(std::nullopt, title, progress.value_or(-1));
    return;
  }
  if (title) w->SetUpperText(*title);
  if (message) w->SetLowerText(*message);
  if (progress) {
    if (*progress >= 0 && *progress <= 100) w->SetProgressValue(*progress);
    w->SetProgressVisible(true);
  }
  const bool wasVisible = w->bVisible;
  w->bVisible = true;
  w->SetShown(true);
  // A window that has just appeared is painted at once.
  if (wasVisible) RunPendingEventsNowAndThen();
  else RunPendingEventsOnce();
}

void HideStatus(const QString& message, bool bShowComplete) {
  StatusSink* w = g_statusSink;
  if (!w) return;
  if (bTestSetRunning) {
    RelayTestSetStatus(std::nullopt, GetMessageText(852, QStringLiteral("Complete.")), -1);
    RelayTestSetProgress(100);
    return;
  }
  // An operation the user (or a signal) stopped is not complete: its box has the program's title,
  // as every other Cancel's.
  const bool cancelled = w->bCancel || ProgramStopRequested();
  w->AttachToMainWindow(false);
  w->SetBusyCursor(false);
  w->bVisible = false;
  w->SetShown(false);
  RunPendingEventsOnce();
  // A Cancel pressed as the window went (after the command's last look at it) still stops the run.
  if (g_statusSink == w && w->bCancel) (void)CarryRunCancel(true);
  if (bShowComplete)
    CurrentMessageSink().Show(message, vbInformation,
                              cancelled ? AppTitle : GetMessageText(1000, QStringLiteral("Processing Complete.")));
}

bool StatusCancelled() {
  if (ProgramStopRequested()) return true;
  // A Cancel a command reads is its run's too: the run stops before the macro's next line even
  // when no statement's poll saw the press.
  if (g_relay.managerCancelled) {
    if (const std::optional<bool> managerFlag = g_relay.managerCancelled()) {
      if (*managerFlag) (void)CarryRunCancel(true);
      return *managerFlag;
    }
  }
  const bool cancelled = g_statusSink ? g_statusSink->Cancelled() : false;
  if (cancelled) (void)CarryRunCancel(true);
  return cancelled;
}

std::optional<bool> TestSetManagerCancelled() {
  return g_relay.managerCancelled ? g_relay.managerCancelled() : std::nullopt;
}

bool StatusVisible() { return g_statusSink ? g_statusSink->bVisible : false; }

long long StatusShowCount() { return g_statusShows; }

void SetRunCancelCarry(RunCancelCarry carry) { g_runCancelCarry = carry; }

void RecordingStatusSink::SetUpperText(const QString& text) {
  upper = text;
  calls << QStringLiteral("upper:") + text;
}
void RecordingStatusSink::SetLowerText(const QString& text) {
  lower = text;
  calls << QStringLiteral("lower:") + text;
}
void RecordingStatusSink::ShowCancelButton() { calls << QStringLiteral("cancelButton"); }
void RecordingStatusSink::SetProgressVisible(bool visible) {
  progressVisible = visible;
  calls << QStringLiteral("progressVisible:%1").arg(visible ? 1 : 0);
}
void RecordingStatusSink::SetProgressValue(int percent) {
  progress = percent;
  calls << QStringLiteral("progress:%1").arg(percent);
}
void RecordingStatusSink::SetBusyCursor(bool busy) { calls << QStringLiteral("busy:%1").arg(busy ? 1 : 0); }
void RecordingStatusSink::AttachToMainWindow(bool attach) { calls << QStringLiteral("attach:%1").arg(attach ? 1 : 0); }
void RecordingStatusSink::SetShown(bool s) {
  shown = s;
  calls << QStringLiteral("shown:%1").arg(s ? 1 : 0);
}

bool RecordingStatusSink::Cancelled() {
  ++polls;
  if (cancelAtPoll > 0 && polls >= cancelAtPoll) bCancel = true;
  return bCancel;
}

// ---- Test-set displays ----

TestSetRelayHooks SetTestSetRelayHooks(TestSetRelayHooks hooks) { return std::exchange(g_relay, std::move(hooks)); }

void RelayTestSetStatus(const std::optional<QString>& m1, const std::optional<QString>& m2, int pc) {
  if (g_relay.status) g_relay.status(m1, m2, pc);
}

void RelayTestSetProgress(int pc) {
  if (g_relay.progress) g_relay.progress(pc);
}

}  // namespace tl
