// Start-up of a macro run from the command line: the program started on a copy of the sample
// database with a one-line macro, as `brivex --quit-after-start db macro.tl`, timed from the start
// of the process to its end, with its peak resident memory. The whole run bounds what the program
// spends before the macro's first statement (start-up, macro, closing), against 0.5 s and 80 MiB.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr double kSecondsBound = 0.5;
constexpr double kMiBBound = 80.0;

struct Run {
  double seconds = -1;
  double mib = -1;
  int status = -1;
};

// One run of the program; its output goes to /dev/null.
Run RunProgram(const QByteArray& program, const std::vector<QByteArray>& args) {
  Run r;
  std::vector<char*> argv{const_cast<char*>(program.constData())};
  for (const QByteArray& a : args) argv.push_back(const_cast<char*>(a.constData()));
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* null = std::fopen("/dev/null", "w");
    if (null) {
      dup2(fileno(null), 1);
      dup2(fileno(null), 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return r;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
  r.status = status;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  const QByteArray program = QByteArray::fromStdString(tlbench::BrivexProgram());
  const QString sample = QString::fromStdString(tlbench::SampleDatabase());
  QTemporaryDir dir;
  const QString db = dir.path() + QStringLiteral("/Sample.db");
  const QString macro = dir.path() + QStringLiteral("/first.tl");
  if (!QFile::copy(sample, db)) {
    std::printf("macro start-up: cannot copy the sample database %s\n", qPrintable(sample));
    return 1;
  }
  {
    QFile f(macro);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write("Dim n\nn = 1\n");
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  // Settings and the user's data folder of the run stay in the scratch folder.
  qputenv("HOME", dir.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toLocal8Bit());
  const std::vector<QByteArray> args{QByteArrayLiteral("--quit-after-start"), db.toLocal8Bit(), macro.toLocal8Bit()};
  // The first run fills the settings and the disk cache; a smoke run's figures are not judged.
  if (!tlbench::Smoke()) (void)RunProgram(program, args);
  std::vector<Run> runs;
  for (int i = 0; i < tlbench::Runs(5); ++i) runs.push_back(RunProgram(program, args));
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  const Run& median = runs[runs.size() / 2];
  if (median.seconds < 0 || !WIFEXITED(median.status) || WEXITSTATUS(median.status) != 0) {
    std::printf("macro start-up: the program did not run to its end (status %d)\n", median.status);
    return 1;
  }
  std::printf("macro run from the command line, median of %zu: %.2f s, ratio %.2f (bound %.1f s); peak memory %.0f MiB, ratio %.2f (bound %.0f MiB)\n",
              runs.size(), median.seconds, median.seconds / kSecondsBound, kSecondsBound, median.mib, median.mib / kMiBBound, kMiBBound);
  return 0;
}
