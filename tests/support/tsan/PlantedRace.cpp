// scripts/tsan.sh runs this program first, in the ThreadSanitizer build only, to see that its
// judgement counts a race in a file of this tree as the program's own: three races planted on
// purpose, each between a thread that writes a member and the main thread that reads it after
// a flag that orders nothing (a relaxed atomic), so that the sanitizer sees each on every run.
//   PlantedStringRace: a QString member (the access is in Qt's header, called from here)
//   PlantedVectorRace: a std::vector member (the access is in the C++ library's header)
//   PlantedCountRace:  a plain int member (the access is here)
// It prints the sum of what it read, so that no access is optimised away.
#include <QString>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct Shared {
  QString text;
  std::vector<int> rows;
  int count = 0;
};

std::atomic<int> g_written{0};

void WaitForTheWriter() {
  while (g_written.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
}

__attribute__((noinline)) long long PlantedStringRace(Shared& s) {
  g_written.store(0, std::memory_order_relaxed);
  std::thread writer([&s] {
    s.text = QStringLiteral("written by another thread");
    g_written.store(1, std::memory_order_relaxed);
  });
  WaitForTheWriter();
  const long long got = s.text.size();
  writer.join();
  return got;
}

__attribute__((noinline)) long long PlantedVectorRace(Shared& s) {
  g_written.store(0, std::memory_order_relaxed);
  std::thread writer([&s] {
    s.rows.push_back(1);
    g_written.store(1, std::memory_order_relaxed);
  });
  WaitForTheWriter();
  const long long got = static_cast<long long>(s.rows.size());
  writer.join();
  return got;
}

__attribute__((noinline)) long long PlantedCountRace(Shared& s) {
  g_written.store(0, std::memory_order_relaxed);
  std::thread writer([&s] {
    s.count = 42;
    g_written.store(1, std::memory_order_relaxed);
  });
  WaitForTheWriter();
  const long long got = s.count;
  writer.join();
  return got;
}

}  // namespace

int main() {
  Shared s;
  const long long sum = PlantedStringRace(s) + PlantedVectorRace(s) + PlantedCountRace(s);
  std::printf("planted races: %lld\n", sum);
  return 0;
}
