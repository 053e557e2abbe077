// The updater. For now it starts and exits.
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (QCoreApplication::arguments().contains(QStringLiteral("--version"))) {
    std::printf("update %s\n", "0.1.0");
    return 0;
  }
  return 0;
}
