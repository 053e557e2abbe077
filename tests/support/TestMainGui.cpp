// Test entry point of the test binaries that need widgets (offscreen platform).
#include "TestEnv.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  tltest::SandboxRoot();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The web engine's own sandbox cannot run as root or without a display's GPU.
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("TallomirTest"));
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  tltest::RemoveSandbox();
  return rc;
}
