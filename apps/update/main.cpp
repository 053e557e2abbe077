// The updater: installs a downloaded update cabinet into the program folder and starts the main
// program again. The main program starts it with one argument, "cabinet,program,folder".
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <cstdio>

#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "updater/ui/UpdaterMessageBox.h"
#include "updater/ui/frmUpdater.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tl::KeepMachineNumbers();
  QStringList args = QCoreApplication::arguments();
  if (args.contains(QStringLiteral("--version"))) {
    std::printf("update %s\n", "1.0.0");
    return 0;
  }
  args.removeFirst();
  tl::updater::UpdaterMessageBox boxes;
  tl::SetMessageSink(&boxes);

  tl::updater::UpdaterStart start;
  start.commandTail = tl::updater::CommandTail(args);
  start.updaterFolder = QCoreApplication::applicationDirPath();
  start.startProgram = [](const QString& program) {
    return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
  };
  tl::updater::frmMain window(start);
  if (!window.Load()) return 0;
  window.ShowAndHold();
  const int rc = QApplication::exec();
  tl::SetMessageSink(nullptr);
  return rc;
}
