// The main program. For now: an empty main window that closes cleanly.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("brivex"));
  QMainWindow w;
  w.setWindowTitle(QStringLiteral("Tallomir For Ruvari/SQL Edition"));
  w.resize(1024, 700);
  w.show();
  // Used by the smoke test: start, show the window, then leave the event loop.
  if (QCoreApplication::arguments().contains(QStringLiteral("--quit-after-start")))
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return app.exec();
}
