// scripts/tsan.sh runs this program, in the ThreadSanitizer build only, through the window system
// with a session bus of its own, as the program's windows run there: Qt's D-Bus connection (the
// menu bar's and the accessibility bridge's) and the web engine's threads run beside two races
// planted on purpose, each of which must be counted as the program's own by its reading access
// alone, while the reports inside the D-Bus libraries and the web engine are suppressed:
//   PlantedWindowRace:         an int read on the main thread with the window shown
//   PlantedEngineCallbackRace: an int read in a navigation callback of ours that the web engine
//                              calls beneath its own frames (as it calls the program's "tl." page
//                              commands)
// Each int is written by a thread of its own, started before the window and the engine: a race
// with a short thread started once the engine's many threads run was seen to go unreported now
// and then. Reader and writer take turns on flags that order nothing (relaxed atomics), so that
// the sanitizer sees each race. It exits 0 once both were read, 1 when the page's
// command did not come within its bound.
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// A thread that writes an int of its own each time the reader asks (kRounds times), and ends once
// the reader has read the last. Its frames do not carry the reader's name.
constexpr int kRounds = 3;

class PlantedWriter {
 public:
  explicit PlantedWriter(int value) : thread_([this, value] { Write(value); }) {}
  ~PlantedWriter() {
    asked_.store(kRounds + 1, std::memory_order_relaxed);
    thread_.join();
  }
  PlantedWriter(const PlantedWriter&) = delete;
  PlantedWriter& operator=(const PlantedWriter&) = delete;

  // Asks for the round's write and returns its int once it was written (nothing ordered).
  __attribute__((noinline)) int* AskAndWait(int round) {
    asked_.store(round + 1, std::memory_order_relaxed);
    while (written_.load(std::memory_order_relaxed) != round + 1) std::this_thread::yield();
    return &targets_[round];
  }

 private:
  __attribute__((noinline)) void Write(int value) {
    for (int round = 0; round < kRounds; ++round) {
      while (asked_.load(std::memory_order_relaxed) < round + 1) std::this_thread::yield();
      targets_[round] = value;
      written_.store(round + 1, std::memory_order_relaxed);
    }
    while (asked_.load(std::memory_order_relaxed) <= kRounds) std::this_thread::yield();
  }

  std::atomic<int> asked_{0};
  std::atomic<int> written_{0};
  int targets_[kRounds] = {};
  std::thread thread_;
};

// Each race is planted kRounds times, on an int of its own each time (the sanitizer reports one
// race per address and per pair of stacks): it was seen to miss one now and then on a loaded
// machine with the engine's threads starting.
__attribute__((noinline)) long long PlantedWindowRace(PlantedWriter& writer) {
  long long got = 0;
  for (int round = 0; round < kRounds; ++round) got += *writer.AskAndWait(round);
  return got;
}

// Called by the page's navigation callback, beneath the web engine's frames.
__attribute__((noinline)) long long PlantedEngineCallbackRace(PlantedWriter& writer) {
  long long got = 0;
  for (int round = 0; round < kRounds; ++round) got += *writer.AskAndWait(round);
  return got;
}

class PlantedPage : public QWebEnginePage {
 public:
  PlantedPage(PlantedWriter* writer, QObject* parent) : QWebEnginePage(parent), writer_(writer) {}
  long long read = -1;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (!url.toString().contains(QLatin1String("tl."))) return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    if (read < 0) {
      read = PlantedEngineCallbackRace(*writer_);
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
    return false;
  }

 private:
  PlantedWriter* writer_;
};

}  // namespace

int main(int argc, char** argv) {
  PlantedWriter windowWriter(7);
  PlantedWriter engineWriter(11);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  QTemporaryDir dir;
  const QString page = dir.filePath(QStringLiteral("page.html"));
  QFile file(page);
  if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) return 1;
  file.write("<html><body><script>window.onload = function() { location.href = 'tl.Planted?field=1'; };</script>"
             "</body></html>");
  file.close();

  QMainWindow window;
  window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"), &app, &QApplication::quit);
  auto* view = new QWebEngineView(&window);
  auto* planted = new PlantedPage(&engineWriter, view);
  view->setPage(planted);
  window.setCentralWidget(view);
  window.resize(640, 480);
  window.show();

  long long windowRead = -1;
  QTimer::singleShot(0, &app, [&] {
    windowRead = PlantedWindowRace(windowWriter);
    view->load(QUrl::fromLocalFile(page));
  });
  QTimer::singleShot(120000, &app, [] {
    std::fprintf(stderr, "planted window races: the page's command did not come within 120 s\n");
    QApplication::exit(1);
  });
  const int rc = app.exec();
  std::printf("planted window races: %lld %lld\n", windowRead, planted->read);
  return rc != 0 || windowRead < 0 || planted->read < 0 ? 1 : 0;
}
