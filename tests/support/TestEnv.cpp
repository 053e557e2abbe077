#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <atomic>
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

}  // namespace tltest

namespace tltest {
void RemoveSandbox() {
  delete g_root;
  g_root = nullptr;
}
bool RunWebTestHereOrIsolated() {
#if defined(__SANITIZE_ADDRESS__)
  if (!qEnvironmentVariableIsEmpty("TL_WEBVIEW_ISOLATED")) return true;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString filter = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TL_WEBVIEW_ISOLATED"), QStringLiteral("1"));
  env.insert(QStringLiteral("ASAN_OPTIONS"),
             env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":new_delete_type_mismatch=0:detect_leaks=0"));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
  const bool finished = child.waitForFinished(240000);
  if (!finished) child.kill();
  const QString out = QString::fromLocal8Bit(child.readAll());
  if (finished && out.contains(QLatin1String("[  SKIPPED ]"))) {
    [&out] { GTEST_SKIP() << "the web engine could not run here; its output:\n" << out.right(2000).toStdString(); }();
    return false;
  }
  EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
  return false;
#else
  return true;
#endif
}

}  // namespace tltest
