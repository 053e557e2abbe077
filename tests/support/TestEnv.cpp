#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <map>
#include <cstdlib>

#include <gtest/gtest.h>

namespace tltest {

QTemporaryDir* g_root = nullptr;

namespace {

void Setenv(const char* name, const QString& value) {
  ::setenv(name, QFile::encodeName(value).constData(), 1);
}
}  // namespace

QString SandboxRoot() {
  if (!g_root) {
    g_root = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/tallomir-test-XXXXXX"));
    const QString r = g_root->path();
    for (const char* sub : {"home", "home/Documents", "config", "data", "cache", "tmp", "machine", "runtime"})
      QDir().mkpath(r + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(r + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Setenv("HOME", r + QStringLiteral("/home"));
    Setenv("XDG_CONFIG_HOME", r + QStringLiteral("/config"));
    Setenv("XDG_DATA_HOME", r + QStringLiteral("/data"));
    Setenv("XDG_CACHE_HOME", r + QStringLiteral("/cache"));
    Setenv("XDG_RUNTIME_DIR", r + QStringLiteral("/runtime"));
    Setenv("XDG_DOCUMENTS_DIR", r + QStringLiteral("/home/Documents"));
    Setenv("TMPDIR", r + QStringLiteral("/tmp"));
    Setenv("TALLOMIR_MACHINE_DIR", r + QStringLiteral("/machine"));
    // Workbooks the tests write are never handed to the desktop's spreadsheet program.
    Setenv("TL_OPEN_WORKBOOKS", QStringLiteral("0"));
  }
  return g_root->path();
}

QString FreshDir(const QString& hint) {
  static std::atomic<int> n{0};
  const QString d = SandboxRoot() + QStringLiteral("/work/") + hint + QString::number(++n);
  QDir().mkpath(d);
  return d;
}

QString WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
  return path;
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString RunPython(const QString& script, const QStringList& args) {
  QProcess p;
  const QString python =
      QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
  p.start(python, QStringList{QStringLiteral("-c"), script} + args);
  EXPECT_TRUE(p.waitForFinished(60000)) << "python3 did not finish";
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace tltest

namespace tltest {
void RemoveSandbox() {
  delete g_root;
  g_root = nullptr;
}
namespace {

// What the web-page child said of one test: its own part of the child's output.
struct WebChildOutcome {
  bool passed = false, skipped = false;
  QString output;
};

std::map<QString, WebChildOutcome>& WebChildOutcomes() {
  static std::map<QString, WebChildOutcome> outcomes;
  return outcomes;
}

// The tests of the running suite from the running one on that this process runs.
QStringList RunningAndLaterTests() {
  const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
  const ::testing::TestInfo* current = unit->current_test_info();
  const ::testing::TestSuite* suite = unit->current_test_suite();
  const QString prefix = QString::fromUtf8(current->test_suite_name()) + QLatin1Char('.');
  QStringList names;
  bool reached = false;
  for (int i = 0; suite && i < suite->total_test_count(); ++i) {
    const ::testing::TestInfo* t = suite->GetTestInfo(i);
    reached = reached || t == current;
    if (reached && (t == current || t->should_run())) names << prefix + QString::fromUtf8(t->name());
  }
  if (names.isEmpty()) names << prefix + QString::fromUtf8(current->name());
  return names;
}

// Runs the tests named in one child with the sanitizer's two checks off and files each one's
// outcome: passed or skipped by its own line, failed otherwise. A test the child started and
// never ended (a crash, a hang) fails with the output up to there; one it never reached is not
// filed, so it runs in a child of its own when its turn comes. A child that ends badly after
// tests that passed fails the last of them, as it would have failed a child of that test alone.
void RunWebChild(const QStringList& names) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TL_WEBVIEW_ISOLATED"), QStringLiteral("1"));
  env.insert(QStringLiteral("ASAN_OPTIONS"),
             env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":new_delete_type_mismatch=0:detect_leaks=0"));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + names.join(QLatin1Char(':'))});
  // Four minutes for the first test, two for each further one, and never past CTest's ten.
  const int timeout = std::min(240000 + 120000 * (static_cast<int>(names.size()) - 1), 560000);
  const bool finished = child.waitForFinished(timeout);
  if (!finished) {
    child.kill();
    child.waitForFinished(10000);
  }
  const QString out = QString::fromLocal8Bit(child.readAll());
  const bool clean = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
  const QString run = QStringLiteral("[ RUN      ] ");
  QString last;
  bool anyFailed = false;
  for (qsizetype at = out.indexOf(run); at >= 0;) {
    const qsizetype next = out.indexOf(run, at + run.size());
    const qsizetype eol = out.indexOf(QLatin1Char('\n'), at);
    const QString name = out.mid(at + run.size(), (eol < 0 ? out.size() : eol) - at - run.size()).trimmed();
    WebChildOutcome o;
    o.output = out.mid(at, next < 0 ? -1 : next - at);
    o.passed = o.output.contains(QStringLiteral("[       OK ] ") + name + QStringLiteral(" ("));
    o.skipped = o.output.contains(QStringLiteral("[  SKIPPED ] ") + name + QStringLiteral(" ("));
    const bool ended = o.passed || o.skipped || o.output.contains(QStringLiteral("[  FAILED  ] ") + name + QStringLiteral(" ("));
    if (!ended) o.output += finished ? QStringLiteral("\n(the child ended inside this test)") : QStringLiteral("\n(the child ran out of time)");
    anyFailed = anyFailed || !(o.passed || o.skipped);
    WebChildOutcomes()[name] = o;
    last = name;
    at = next;
  }
  if (!clean && !anyFailed && !last.isEmpty()) {
    WebChildOutcome& o = WebChildOutcomes()[last];
    o.passed = o.skipped = false;
    o.output = out;
  }
}

}  // namespace

// GCC says it builds with AddressSanitizer by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define TL_TEST_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TL_TEST_WITH_ASAN 1
#endif
#endif

bool RunWebTestHereOrIsolated() {
#if defined(TL_TEST_WITH_ASAN)
  if (!qEnvironmentVariableIsEmpty("TL_WEBVIEW_ISOLATED")) return true;
  // One child runs this test and the suite's later ones (a child costs a start of this binary and
  // of the web engine); each test then takes its own outcome from it.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString name = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
  if (!WebChildOutcomes().count(name)) RunWebChild(RunningAndLaterTests());
  const auto found = WebChildOutcomes().find(name);
  if (found == WebChildOutcomes().end()) {
    ADD_FAILURE() << "the web-page child did not run " << name.toStdString();
    return false;
  }
  const WebChildOutcome o = found->second;
  WebChildOutcomes().erase(found);
  if (o.skipped) {
    [&o] { GTEST_SKIP() << "the web engine could not run here; its output:\n" << o.output.right(2000).toStdString(); }();
    return false;
  }
  EXPECT_TRUE(o.passed) << o.output.toStdString();
  return false;
#else
  return true;
#endif
}

}  // namespace tltest
