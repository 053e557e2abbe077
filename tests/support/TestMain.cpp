// Test entry point of the engine test binaries: the sandbox is laid before Qt or any test reads
// a path.
#include "TestEnv.h"
#include "shared/MachineNumbers.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  tltest::SandboxRoot();
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  QCoreApplication::setOrganizationName(QStringLiteral("TallomirTest"));
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  tltest::RemoveSandbox();
  return rc;
}
