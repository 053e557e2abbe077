// The main program: the start-up procedure, then the windows' event loop.
//
// --quit-after-start (for the smoke tests): start as usual, then unload every window as soon as
// the event loop runs, so that everything the program writes at its end is written. Messages then
// go to the standard error stream instead of boxes, so nothing waits for a user.
#include <QApplication>
#include <QByteArray>
#include <QLoggingCategory>
#include <QTimer>

#include <unistd.h>

#include "brivex/ProgramWiring.h"
#include "shell/startup/MessageBoxSink.h"
#include "shell/startup/Startup.h"

int main(int argc, char** argv) {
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
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]).compare("/debug", Qt::CaseInsensitive) == 0) debugSwitch = true;
  if (!debugSwitch) {
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
      QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\njs.info=false\njs.warning=false"));
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --log-level=3").trimmed());
  }
  // The web views of the tabs need contexts shared before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("brivex"));

  QStringList arguments = QCoreApplication::arguments();
  const bool quitAfterStart = arguments.removeAll(QStringLiteral("--quit-after-start")) > 0;
  if (!quitAfterStart) tl::InstallMessageBoxSink();

  tl::WireProgram();
  tl::Main(tl::CommandLineParts(arguments));
  int rc = 0;
  if (tl::AnyMainWindowLoaded()) {
    if (quitAfterStart) {
      QTimer::singleShot(0, &app, [] {
        tl::ProgramExit();
        QCoreApplication::quit();
      });
    }
    rc = app.exec();
  }
  tl::FinishProgram();
  tl::ReleaseProcessObjects();
  return rc;
}
