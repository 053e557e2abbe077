// The pause point of the program's tests of a moment.
#include "TestPause.h"

#include <QFile>

#include "shared/Log.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tl {

namespace {

struct PauseAt {
  QString text;
  QString file;
};

const PauseAt& Asked() {
  static const PauseAt asked = [] {
    PauseAt p{qEnvironmentVariable("TL_TEST_PAUSE_AT"), qEnvironmentVariable("TL_TEST_PAUSE_FILE")};
    if (p.file.isEmpty()) p.text.clear();
    return p;
  }();
  return asked;
}

std::atomic<bool> g_taken{false};

}  // namespace

void TestPausePoint(const QString& step) {
  const PauseAt& asked = Asked();
  if (asked.text.isEmpty() || g_taken.load(std::memory_order_relaxed) || !step.contains(asked.text)) return;
  if (g_taken.exchange(true)) return;
  QFile note(asked.file);
  if (!note.open(QIODevice::WriteOnly)) return;
  note.write(step.toUtf8() + '\n');
  note.close();
  // A stop taken meanwhile (a signal's handler noted it) is said once in the file, which the test
  // reads before it lets the program go on. The file is never made again once the test removed it.
  bool stopSaid = false;
  while (QFile::exists(asked.file)) {
    if (!stopSaid && ProgramStopRequested()) {
      stopSaid = true;
      QFile again(asked.file);
      if (again.open(QIODevice::Append | QIODevice::ExistingOnly)) again.write(QByteArrayLiteral("Stop taken\n"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tl
