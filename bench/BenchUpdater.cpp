// The updater installing a cabinet of 2,000 files and 300 MB (MSZIP, made by the gcab program)
// into a program folder holding the old versions, against `gcab -x` extracting the same cabinet
// into an empty folder in the same run. Prints both times, the ratio and its bound, and the
// peak memory after a cabinet of a tenth of the size and after the full one (flat: the data is
// decompressed block by block into each file).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "updater/CabFile.h"
#include "updater/UpdateScript.h"

using namespace tl::updater;

namespace {

constexpr double kBound = 1.5;

struct NoView : UpdateView {
  void SetStatus(const QString&) override {}
  void SetExplanation(const QString&) override {}
  void ShowMessage(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

long PeakKb() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// files files of about bytes each, half random and half repeated text (compresses to about half).
bool MakeSources(const QString& dir, int files, qint64 bytes, uint32_t seed) {
  std::mt19937 gen(seed);
  for (int i = 0; i < files; ++i) {
    QByteArray data(static_cast<qsizetype>(bytes), Qt::Uninitialized);
    for (qsizetype k = 0; k < data.size() / 2; k += 4) {
      const uint32_t v = gen();
      std::memcpy(data.data() + k, &v, 4);
    }
    for (qsizetype k = data.size() / 2; k < data.size(); ++k) data[k] = "update program data\n"[k % 20];
    const QString name = QStringLiteral("%1/d%2/f%3.bin").arg(dir).arg(i % 20).arg(i);
    QDir().mkpath(QFileInfo(name).path());
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return false;
  }
  return true;
}

bool Run(const QString& program, const QStringList& args, const QString& folder) {
  QProcess p;
  p.setWorkingDirectory(folder);
  p.start(program, args);
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString MakeCabinet(const QString& root, const QString& name, int files, qint64 bytes, uint32_t seed) {
  const QString src = root + QStringLiteral("/src-") + name;
  if (!MakeSources(src, files, bytes, seed)) return {};
  QStringList args{QStringLiteral("-c"), QStringLiteral("-z"), root + QLatin1Char('/') + name + QStringLiteral(".cab")};
  for (int i = 0; i < files; ++i) args << QStringLiteral("d%1/f%2.bin").arg(i % 20).arg(i);
  if (!Run(QStringLiteral("gcab"), args, src)) return {};
  QDir(src).removeRecursively();
  return root + QLatin1Char('/') + name + QStringLiteral(".cab");
}

double Install(const QString& cabPath, const QString& target, const QString& script) {
  CabFile cab;
  cab.CabName = cabPath;
  clsUpdateLanguage texts;
  NoView view;
  QElapsedTimer t;
  t.start();
  UpdateScript run(cab, target, texts, view);
  const RunOutcome outcome = run.Run(script);
  const double seconds = t.nsecsElapsed() / 1e9;
  return outcome.installed ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tl-bench-updater-XXXXXX"));
  if (!root.isValid()) return 1;
  const QString r = root.path();
  const QString script = r + QStringLiteral("/update.scp");
  {
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write("; everything into the program folder\r\ncopy,,$app$\r\n");
  }

  // 2,000 files (40 in a smoke run). A tenth of the size first: the peak memory after it
  // and after the full cabinet.
  const int files = static_cast<int>(tlbench::Rows(2000, 40));
  const QString small = MakeCabinet(r, QStringLiteral("small"), files / 10, 150 * 1024, 1);
  const QString smallTarget = r + QStringLiteral("/program-small");
  if (small.isEmpty() || !MakeSources(smallTarget, files / 10, 1024, 2)) return 1;
  const double smallSeconds = Install(small, smallTarget, script);
  const long peakSmall = PeakKb();
  QDir(smallTarget).removeRecursively();
  QFile::remove(small);

  const QString cab = MakeCabinet(r, QStringLiteral("update"), files, 150 * 1024, 3);
  const QString target = r + QStringLiteral("/program");
  if (cab.isEmpty() || !MakeSources(target, files, 4096, 4)) return 1;  // the old version

  // Three rounds (one in a smoke run), each gcab -x and then an install into a fresh copy of the
  // old version; the medians are compared, so that a moment of load on the machine does not decide.
  const int rounds = tlbench::Runs(3);
  std::vector<double> gcabTimes, ourTimes;
  for (int round = 0; round < rounds; ++round) {
    const QString empty = r + QStringLiteral("/gcab-x");
    QDir().mkpath(empty);
    QElapsedTimer t;
    t.start();
    if (!Run(QStringLiteral("gcab"), {QStringLiteral("-x"), cab}, empty)) return 1;
    gcabTimes.push_back(t.nsecsElapsed() / 1e9);
    QDir(empty).removeRecursively();

    if (round > 0 && (!QDir(target).removeRecursively() || !MakeSources(target, files, 4096, 4))) return 1;
    const double seconds = Install(cab, target, script);
    if (seconds < 0) {
      std::printf("updater: the install failed\n");
      return 1;
    }
    ourTimes.push_back(seconds);
  }
  std::sort(gcabTimes.begin(), gcabTimes.end());
  std::sort(ourTimes.begin(), ourTimes.end());
  const double gcabSeconds = gcabTimes[gcabTimes.size() / 2];
  const double ours = ourTimes[ourTimes.size() / 2];
  const long peakFull = PeakKb();
  if (smallSeconds < 0) {
    std::printf("updater: the install failed\n");
    return 1;
  }
  const double ratio = ours / gcabSeconds;
  std::printf("updater install, %d files, %.0f MB cabinet (MSZIP): %.2f s; gcab -x into an empty folder: %.2f s (medians of %d)\n",
              files, QFileInfo(cab).size() / 1e6, ours, gcabSeconds, rounds);
  std::printf("updater ratio: %.2f (bound %.1f) %s\n", ratio, kBound, ratio <= kBound ? "ok" : "OVER");
  std::printf("updater peak memory: %ld KB after a %d-file cabinet, %ld KB after the %d-file one\n", peakSmall,
              files / 10, peakFull, files);
  return 0;
}
