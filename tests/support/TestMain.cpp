// Test entry point of the engine test binaries: the sandbox is laid before Qt or any test reads
// a path.
#include "TestEnv.h"
#include "shared/MachineNumbers.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  tltest::SandboxRoot();
  int rc = 0;
  {
    QCoreApplication app(argc, argv);
    tl::KeepMachineNumbers();
    QCoreApplication::setOrganizationName(QStringLiteral("TallomirTest"));
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  // The application object goes first, and the program's lock file in the sandbox's temporary
  // folder with it: removed before it, the lock could not be removed and Qt said so.
  tltest::RemoveSandbox();
  return rc;
}
