// The watchdog of a stop signal, in a child process each: a main thread that does not come back
// ends the process with the signal's status and a line on the error stream; one that comes back
// (or whose program is past closing its windows and databases) is left to end itself, within the
// whole bound; without a signal nothing is watched.
#include "shared/StopWatchdog.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct StallCase {
  const char* label;
  bool signalled;
  bool beats;      // the main thread beats every 50 ms
  bool ending;     // the program's windows and databases are closed when the signal comes
  int runsMs;      // the main thread ends the process itself after this long, with status 7
  int status;      // the status the process ends with
  const char* said;  // what the error stream holds; empty: nothing
};

TEST(StopWatchdog, EndsAProgramWhoseMainThreadDoesNotComeBackAfterAStopSignal) {
  const StallCase cases[] = {
      {"a main thread that does not come back", true, false, false, 30000, 128 + SIGTERM,
       "SIGTERM: the program's main thread did not come back from a call; the program ends as a kill would end it"},
      {"a main thread that comes back", true, true, false, 2500, 7, ""},
      {"no signal", false, false, false, 2500, 7, ""},
      {"a program past closing its windows", true, false, true, 2500, 7, ""},
      {"a program that does not end", true, true, false, 60000, 128 + SIGTERM,
       "SIGTERM: the program did not end in time; it ends as a kill would end it"},
  };
  for (const StallCase& c : cases) {
    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    std::fflush(nullptr);
    QElapsedTimer took;
    took.start();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(errPipe[1], STDERR_FILENO);
      close(errPipe[0]);
      tl::InstallStopWatchdog();
      if (c.ending) tl::NoteProgramEnding();
      if (c.signalled) tl::ArmStopWatchdog(SIGTERM);
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.runsMs);
      while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (c.beats) tl::NoteMainThreadAlive();
      }
      std::_Exit(7);
    }
    close(errPipe[1]);
    QByteArray err;
    char buf[4096];
    for (ssize_t n; (n = read(errPipe[0], buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      err.append(buf, n);
    }
    close(errPipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.label;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.label;
    if (*c.said) EXPECT_TRUE(err.contains(c.said)) << c.label << "\n" << err.toStdString();
    else EXPECT_TRUE(err.isEmpty()) << c.label << "\n" << err.toStdString();
    if (c.status != 7) {
      // Not before its bound; well before the child would have ended by itself.
      const int bound = c.beats ? tl::kStopWholeMs : tl::kStopStallMs;
      EXPECT_GE(took.elapsed(), bound) << c.label;
      EXPECT_LT(took.elapsed(), bound + 15000) << c.label;
    }
  }
}

}  // namespace
