// Test entry point of the test binaries that need widgets (offscreen platform). Built a second
// time with TL_TEST_WIRE_PROGRAM for the binaries that test the whole program behind a main
// window: the windows' subsystems are then wired as the program wires them.
#include "TestEnv.h"
#include "shared/MachineNumbers.h"

#include <QApplication>

#include <gtest/gtest.h>

#ifdef TL_TEST_WIRE_PROGRAM
#include "brivex/ProgramWiring.h"
#endif

int main(int argc, char** argv) {
  tltest::SandboxRoot();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The web engine's own sandbox cannot run as root or without a display's GPU.
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  // The web engine is a module loaded when the first web view is made: it needs contexts shared
  // before the application object exists, as the program sets them.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  int rc = 0;
  {
    QApplication app(argc, argv);
    tl::KeepMachineNumbers();
    QCoreApplication::setOrganizationName(QStringLiteral("TallomirTest"));
    ::testing::InitGoogleTest(&argc, argv);
#ifdef TL_TEST_WIRE_PROGRAM
    tl::WireWindows();
#endif
    rc = RUN_ALL_TESTS();
  }
  // The application object goes first, and the program's lock file in the sandbox's temporary
  // folder with it: removed before it, the lock could not be removed and Qt said so.
  tltest::RemoveSandbox();
  return rc;
}
