// The "reg" and "unreg" check on libraries built for it: loaded on a worker, the entry point run
// when there is one, waited for at most the time-out.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "support/TestEnv.h"
#include "updater/RegisterServer.h"

using tl::updater::RegisterServerThread;

namespace {

QString Lib(const char* kind) { return tltest::BuildPath(QStringLiteral("tests/updater/libs/tlupdtest_")) + QLatin1String(kind) + QStringLiteral(".so"); }

TEST(UpdaterRegister, CountsOnlyALibraryThatLoadsAndWhoseEntryPointSucceeds) {
  const QString notLibrary = tltest::WriteFile(tltest::FreshDir(QStringLiteral("r")) + QStringLiteral("/x.so"), "text");
  struct Case {
    const char* what;
    QString path;
    bool reg;
    bool result;
  } cases[] = {
      {"loads, registers", Lib("loads"), true, true},
      {"loads, unregisters", Lib("loads"), false, true},
      {"does not load", Lib("noload"), true, false},
      {"missing file", Lib("missing"), true, false},
      {"not a library", notLibrary, true, false},
      {"empty path", QString(), true, false},
      {"entry point fails", Lib("fails"), true, false},
      {"unregistration fails", Lib("fails"), false, false},
      // No unregistration entry point: nothing to run, and the library loads.
      {"no entry point", Lib("hangs"), false, true},
  };
  for (const Case& c : cases) {
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(RegisterServerThread(c.path, c.reg), c.result) << c.what;
    EXPECT_LT(t.elapsed(), 5000) << c.what;
  }
}

TEST(UpdaterRegister, GivesUpOnAnEntryPointThatNeverEndsAfterTenSecondsAndKeepsItLoaded) {
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(RegisterServerThread(Lib("hangs"), true));
  EXPECT_GE(t.elapsed(), 9900);
  EXPECT_LT(t.elapsed(), 15000);
  // The worker still runs in the library: the process goes on working with it loaded, and a
  // second check of the same library gives up the same way.
  EXPECT_FALSE(RegisterServerThread(Lib("hangs"), true, 300));
  EXPECT_TRUE(RegisterServerThread(Lib("loads"), true));
}

}  // namespace
