// The main program: the start-up procedure, then the windows' event loop.
//
// --quit-after-start (for the smoke tests): start as usual, then unload every window as soon as
// the event loop runs, so that everything the program writes at its end is written. Messages then
// go to the standard error stream instead of boxes, so nothing waits for a user. Such a run needs
// no display (shell/startup/DisplayPlatform.h).
//
// SIGINT, SIGTERM and SIGHUP stop what runs (as Cancel does) and end the program with its windows
// and database closed, whatever window waits; no file is left half written (shared/WorkFile.h). A fatal signal (SIGSEGV, SIGABRT ...) writes its line
// to the trace log and the error stream first, and so does an exit() that a library calls before
// main returns. Under --quit-after-start or CI=true the run is unattended (shared/Log.h): prompts
// and dialogs fail with their message on the error stream (shell/startup/WaitingDialogs.h).
//
// The exit status tells a scheduler how the run went (ProgramExitStatus, README.md).
#include <QApplication>
#include <QByteArray>
#include <QMessageBox>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "automation/ScriptHost.h"
#include "brivex/ProgramWiring.h"
#include "data/ado/StatementPoll.h"
#include "excel/WorkbookSaves.h"
#include "shared/AbandonableCall.h"
#include "shared/FatalSignals.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/StopWatchdog.h"
#include "shared/WorkFile.h"
#include "shell/startup/DisplayPlatform.h"
#include "shell/startup/MessageBoxSink.h"
#include "shell/startup/RuntimeFolder.h"
#include "shell/startup/Startup.h"
#include "shell/startup/WaitingDialogs.h"

namespace {

// SIGINT, SIGTERM and SIGHUP (a closed terminal, a dropped connection) stop the running statement,
// script, macro or test set as Cancel does; the program then closes its windows and its database
// and ends. A second signal ends it at once with a line saying so, its files being written removed
// first (as does the watchdog when the user-interface thread does not come back, shared/StopWatchdog.h).
std::atomic<bool> stopSignalled{false};

extern "C" void StopOnSignal(int sig) {
  if (stopSignalled.exchange(true)) {
    tl::EndOnSecondSignal(sig);
    return;
  }
  tl::ArmStopWatchdog(sig);
  tl::RequestProgramStop(sig);
  tl::ado::RequestStop();
  tl::ScriptStopRequested.store(true);
}

// The message boxes on the screen are answered with their way out (Escape's answer), so that none
// holds the program once its last main window has closed. The loops of other dialogs end with the
// program's (QCoreApplication::exit); they are not closed here, since a dialog may still be running
// its command. (A signal closes what waits through tl::CloseWaitingWindows.)
void AnswerWaitingBoxes() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->reject();
  }
}

// Set once main returns: the process-wide objects have been released and the exit is the program's.
std::atomic<bool> mainReturned{false};

// Runs when the process ends through the C library's exit() (the display's connection broke, or
// a library gave up) instead of returning from main. The program's other threads (the web engine's,
// thread pools) still run then, and the static destructors would pull objects from under them and
// write through objects of the window system already gone: the process ends at once instead, with
// status 1, as a kill would end it (every table stays as it was or whole). After a normal end the
// process-wide objects have been released already and the exit goes on as usual.
void AtProcessExit() {
  if (mainReturned.load()) return;
  tl::RemoveWorkFilesNow();
  tl::WriteFatalTraceLine("exit() was called before the program's end: the program ends with status 1");
  tl::AbandonProcessObjects();
  std::fflush(nullptr);
  std::_Exit(1);
}

void InstallStopSignals() {
  tl::InstallStopWatchdog();
  struct sigaction action = {};
  action.sa_handler = StopOnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A run started under nohup keeps ignoring SIGHUP.
  struct sigaction hangUp = {};
  if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // A fault that ends the program leaves its line in the trace log first (shared/FatalSignals.h).
  tl::InstallFatalSignalTrace();
  // The web engine refuses to start its sandbox as root and ends the whole process; run as root
  // (containers, remote sessions), it runs without the sandbox instead.
  if (::geteuid() == 0 && !qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox")) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --no-sandbox").trimmed());
  }
  // The web engine reports its graphics set-up and the browser's own log on every start; the
  // program stays quiet unless asked (/debug on the command line, or QT_LOGGING_RULES and a
  // --log-level of the engine's flags given from outside).
  bool debugSwitch = false;
  bool quitAfterStart = false;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]).compare("/debug", Qt::CaseInsensitive) == 0) debugSwitch = true;
    if (QByteArray(argv[i]) == "--quit-after-start") quitAfterStart = true;
  }
  // Under CI nobody answers either: every prompt fails with its message on the error stream.
  const bool underCi = qgetenv("CI").compare("true", Qt::CaseInsensitive) == 0;
  // An unattended run needs no display, and goes on without one it cannot open; a run with a
  // window that has none it can open is told so.
  QString displaySaid;
  const bool displayChosen = tl::ChooseDisplayPlatform(quitAfterStart || underCi, &displaySaid);
  if (!displaySaid.isEmpty()) std::fprintf(stderr, "%s\n", displaySaid.toLocal8Bit().constData());
  if (!displayChosen) return 1;
  tl::DrawInSoftwareWithoutDisplay();
  // The folder of the session's sockets and locks, which a scheduler's environment leaves out.
  tl::EnsureRuntimeFolder();
  tl::InstallPlatformMessageFilter();
  if (!debugSwitch) {
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
      QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\njs.info=false\njs.warning=false"));
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --log-level=3").trimmed());
  }
  // The web views need contexts shared before the application object exists: their engine is a
  // module loaded later, when the first view is made.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  tl::ProgramApplication app(argc, argv);
  tl::ApplicationMade();
  // The application object took the session's locale for the C library; numbers in SQL, stored
  // values and files stay in machine form (a decimal comma session otherwise changes imported
  // numbers and writes workbooks other programs refuse).
  tl::KeepMachineNumbers();
  QCoreApplication::setApplicationName(QStringLiteral("brivex"));
  // Registered after the process-wide objects were made, so it runs before their destructors.
  std::atexit(AtProcessExit);

  QStringList arguments = QCoreApplication::arguments();
  arguments.removeAll(QStringLiteral("--quit-after-start"));
  tl::SetUnattendedRun(quitAfterStart || underCi);
  // Both unattended routes go through the same boxes, which write to the error stream then.
  tl::InstallMessageBoxSink();
  tl::InstallWaitingDialogGuard();

  InstallStopSignals();
  tl::WireProgram();
  // A signal ends every event loop, also one a message box or dialog waits in, during the
  // start-up's run or after it (a message box or a dialog whose own loop waits is closed as its
  // Cancel closes it; what runs stops as by Cancel and its dialog closes once it has stopped); the
  // windows close once it has returned, not under a command that is still unwinding.
  // After the start-up the program also ends when the user has closed its last main window,
  // whatever other window stays: exit() ends the loops without asking the windows left (a polite
  // quit is refused while any of them stays visible).
  bool startupOver = false;
  auto* stopWatch = new QTimer(&app);
  QObject::connect(stopWatch, &QTimer::timeout, &app, [&startupOver] {
    if (tl::ado::StopRequested()) {
      tl::CloseWaitingWindows();
      // During the start-up's run the main loop has not started: its command unwinds first.
      if (startupOver) QCoreApplication::exit(0);
      else QCoreApplication::quit();
    } else if (startupOver && !tl::AnyMainWindowLoaded()) {
      AnswerWaitingBoxes();
      QCoreApplication::exit(0);
    }
  });
  stopWatch->start(200);
  tl::Main(tl::CommandLineParts(arguments));
  startupOver = true;
  int rc = 0;
  if (tl::AnyMainWindowLoaded() && tl::ado::StopRequested()) {
    // Stopped by a signal during the start-up's run: the windows close with their database.
    tl::ProgramExit();
  } else if (tl::AnyMainWindowLoaded()) {
    // An unattended run ends once the start-up has run what the command line names (a macro or
    // script closes the window as it ends; test sets queued by the start-up run first): nobody is
    // there to use the window, also when the command line names only a database, or nothing.
    if (quitAfterStart || underCi) {
      QTimer::singleShot(0, &app, [] {
        // The windows of an unattended run close at once: they are not painted on the way out
        // (nothing else about them changes, so what they store at their end is as always).
        for (QWidget* w : QApplication::topLevelWidgets()) w->setUpdatesEnabled(false);
        tl::ProgramExit();
        QCoreApplication::quit();
      });
    }
    rc = app.exec();
    tl::NoteMainThreadAlive();
    if (tl::ado::StopRequested() && tl::AnyMainWindowLoaded()) tl::ProgramExit();
  }
  // The windows and databases are closed: the rest of the end is the stop's watchdog's whole bound's.
  tl::NoteProgramEnding();
  tl::FinishProgram();
  tl::ReleaseProcessObjects();
  const int status = rc != 0 ? rc : tl::ProgramExitStatus();
  // A call given up on (a log-in, a statement, a workbook's save) may still be inside its
  // library: the process then ends here (EndProgram), the work files of what it wrote removed,
  // before the exit handlers tear that library down.
  if (tl::CallsStillInside() > 0 || tl::WorkbookSaveRunning()) {
    tl::RemoveWorkFilesNow();
    std::fflush(nullptr);
    if (tl::CallsStillInside() == 0) ::_exit(status);
  }
  mainReturned = true;
  tl::EndProgram(status);
  return status;
}
