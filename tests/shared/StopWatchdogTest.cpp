// The watchdog of a stop signal, in a child process each: a main thread that does not come back
// ends the process with the signal's status and a line on the error stream; one that comes back
// (or whose program is past closing its windows and databases) is left to end itself, within the
// whole bound; without a signal nothing is watched. A second signal ends the process at once
// with its line, the work files being written removed.
#include "shared/StopWatchdog.h"

#include "shared/WorkFile.h"

#include "support/TestEnv.h"

#include <QDir>

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include <poll.h>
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
  // Every case's child at once: they sleep, so the cases take the longest bound, not their sum.
  struct Child {
    const StallCase* c = nullptr;
    pid_t pid = -1;
    int errFd = -1;  // -1 once the child has closed its error stream
    QByteArray err;
    QElapsedTimer took;
    qint64 endedMs = -1;  // -1 while it runs
    int status = 0;
  };
  std::vector<Child> children;
  for (const StallCase& c : cases) {
    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    std::fflush(nullptr);
    Child started;
    started.c = &c;
    started.took.start();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(errPipe[1], STDERR_FILENO);
      close(errPipe[0]);
      close(errPipe[1]);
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
    started.pid = child;
    started.errFd = errPipe[0];
    children.push_back(std::move(started));
  }
  // Each child's error stream read as it comes, each one's end seen within 20 ms of it.
  const auto running = [&children] {
    return std::any_of(children.begin(), children.end(), [](const Child& ch) { return ch.endedMs < 0 || ch.errFd >= 0; });
  };
  while (running()) {
    std::vector<pollfd> fds;
    for (const Child& ch : children)
      if (ch.errFd >= 0) fds.push_back({ch.errFd, POLLIN, 0});
    if (!fds.empty()) (void)poll(fds.data(), fds.size(), 20);
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (Child& ch : children) {
      if (ch.endedMs < 0 && waitpid(ch.pid, &ch.status, WNOHANG) == ch.pid) ch.endedMs = ch.took.elapsed();
      const auto polled = std::find_if(fds.begin(), fds.end(), [&ch](const pollfd& p) { return p.fd == ch.errFd; });
      if (ch.errFd < 0 || polled == fds.end() || !(polled->revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = read(ch.errFd, buf, sizeof buf);
      if (n > 0) {
        ch.err.append(buf, n);
      } else if (n == 0 || errno != EINTR) {
        close(ch.errFd);
        ch.errFd = -1;
      }
    }
  }
  for (const Child& ch : children) {
    const StallCase& c = *ch.c;
    ASSERT_TRUE(WIFEXITED(ch.status)) << c.label;
    EXPECT_EQ(WEXITSTATUS(ch.status), c.status) << c.label;
    if (*c.said) EXPECT_TRUE(ch.err.contains(c.said)) << c.label << "\n" << ch.err.toStdString();
    else EXPECT_TRUE(ch.err.isEmpty()) << c.label << "\n" << ch.err.toStdString();
    if (c.status != 7) {
      // Not before its bound; well before the child would have ended by itself.
      const int bound = c.beats ? tl::kStopWholeMs : tl::kStopStallMs;
      EXPECT_GE(ch.endedMs, bound) << c.label;
      EXPECT_LT(ch.endedMs, bound + 15000) << c.label;
    }
  }
}

// The program's stop handler as the main program has it: the first signal asks for the stop (here:
// nothing more; the first is told on g_firstSeenFd), the second ends the process.
std::atomic<int> g_signalsSeen{0};
int g_firstSeenFd = -1;
extern "C" void SecondSignalEnds(int sig) {
  if (g_signalsSeen.fetch_add(1) > 0) {
    tl::EndOnSecondSignal(sig);
    return;
  }
  const char seen = 'f';
  if (write(g_firstSeenFd, &seen, 1) != 1) return;
}

TEST(StopWatchdog, ASecondSignalEndsTheProgramAtOnceWithALineSayingSo) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const QString folder = tltest::FreshDir(QStringLiteral("secondsignal"));
    int errPipe[2];
    int readyPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    ASSERT_EQ(pipe(readyPipe), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(errPipe[1], STDERR_FILENO);
      close(errPipe[0]);
      close(readyPipe[0]);
      g_firstSeenFd = readyPipe[1];
      struct sigaction action = {};
      action.sa_handler = SecondSignalEnds;
      sigemptyset(&action.sa_mask);
      sigaction(sig, &action, nullptr);
      // A file being written when the signals come.
      tl::WorkFile work(folder + QStringLiteral("/Book1.xlsx"));
      if (!work.Open()) std::_Exit(3);
      const char ready = 'r';
      if (write(readyPipe[1], &ready, 1) != 1) std::_Exit(4);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::_Exit(7);
    }
    close(errPipe[1]);
    close(readyPipe[1]);
    char ready = 0;
    ASSERT_EQ(read(readyPipe[0], &ready, 1), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // The second once the first has been taken (two at once would be one).
    kill(child, sig);
    ASSERT_EQ(read(readyPipe[0], &ready, 1), 1);
    EXPECT_EQ(ready, 'f');
    close(readyPipe[0]);
    kill(child, sig);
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
    const char* name = sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
    ASSERT_TRUE(WIFSIGNALED(status)) << name << " " << status;
    EXPECT_EQ(WTERMSIG(status), sig) << name;
    EXPECT_TRUE(err.contains(QByteArray(name) + ": a second stop signal; the program ends at once, as a kill would end it\r\n")) << err.toStdString();
    EXPECT_EQ(err.count("a second stop signal"), 1) << err.toStdString();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty()) << name;
  }
}

}  // namespace
