/*
 * A detached thread sleeps on a semaphore until the first stop signal is armed, then polls every
 * 50 ms and ends the process when the main thread's beat count stands still too long or the whole
 * stop takes too long. Handlers and the main thread reach it only through atomics and the
 * semaphore. Installation has to come first, because an arm made before it is dropped.
 */
#include "shared/StopWatchdog.h"

#include "shared/FatalSignals.h"
#include "shared/WorkFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <system_error>
#include <thread>

#include <semaphore.h>
#include <unistd.h>

namespace tl {

namespace {

sem_t g_wake;
std::atomic<bool> g_installed{false};
// Zero means no signal yet; ArmStopWatchdog swaps it out once.
std::atomic<int> g_signal{0};
std::atomic<unsigned long> g_beats{0};
std::atomic<bool> g_ending{false};

const char* SignalName(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "a signal";
  }
}

void Watch() {
  while (sem_wait(&g_wake) != 0 && errno == EINTR) {
  }
  const int sig = g_signal.load();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  // The stall time counts from the wake-up, so a main thread that sat idle before the signal still
  // gets the full kStopStallMs.
  Clock::time_point lastBeat = start;
  unsigned long beats = g_beats.load(std::memory_order_relaxed);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Clock::time_point now = Clock::now();
    // Only a change in the count matters, not its size, so relaxed order is enough.
    if (const unsigned long seen = g_beats.load(std::memory_order_relaxed); seen != beats) {
      beats = seen;
      lastBeat = now;
    }
    const bool stalled = !g_ending.load() && now - lastBeat >= std::chrono::milliseconds(kStopStallMs);
    if (!stalled && now - start < std::chrono::milliseconds(kStopWholeMs)) continue;
    char text[200] = "";
    std::strncat(text, SignalName(sig), sizeof text - 1);
    std::strncat(text,
                 stalled ? ": the program's main thread did not come back from a call; the program ends as a kill would end it"
                         : ": the program did not end in time; it ends as a kill would end it",
                 sizeof text - std::strlen(text) - 1);
    // The files being written are cut off: their work names go first (shared/WorkFile.h).
    RemoveWorkFilesNow();
    // _exit runs no exit handlers or static destructors, which could block on the stuck thread;
    // SIGTERM (15) gives status 143.
    WriteFatalTraceLine(text);
    ::_exit(128 + sig);
  }
}

}  // namespace

void InstallStopWatchdog() {
  if (g_installed.exchange(true)) return;
  sem_init(&g_wake, 0, 0);
  try {
    std::thread(Watch).detach();
  } catch (const std::system_error&) {
    // No thread to be had: a signal then ends the program only the ordinary way.
  }
}

void ArmStopWatchdog(int sig) {
  int none = 0;
  // The exchange succeeds only from 0, so a later signal neither replaces the number nor posts
  // again.
  if (!g_installed.load() || !g_signal.compare_exchange_strong(none, sig)) return;
  sem_post(&g_wake);
}

void EndOnSecondSignal(int sig) {
  RemoveWorkFilesNow();
  // Put together by hand: nothing here may lock or allocate.
  char text[120];
  size_t n = 0;
  for (const char* part : {SignalName(sig), ": a second stop signal; the program ends at once, as a kill would end it"})
    for (const char* c = part; *c && n + 1 < sizeof text; ++c) text[n++] = *c;
  text[n] = '\0';
  WriteFatalTraceLine(text);
  struct sigaction fallback {};
  // Without the default action back in place, the raised signal would enter the handler again
  // instead of ending the process.
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  // The signal is blocked while its handler runs: it comes as the handler returns.
  raise(sig);
}

void NoteMainThreadAlive() { g_beats.fetch_add(1, std::memory_order_relaxed); }

void NoteProgramEnding() { g_ending.store(true); }

}  // namespace tl
