// The pause point of the program's tests of a moment.
#include "TestPause.h"

#include <QFile>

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
  while (QFile::exists(asked.file)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace tl
