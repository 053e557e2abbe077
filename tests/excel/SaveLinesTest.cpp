// What a run writes while a workbook is being saved reaches the error stream (a scheduled run's
// log) at once, whatever ends the process next: the stop's watchdog, a fault or kill -9. In a child process
// each: the save is held inside the workbook library's call (its own lines quieted there) and
// left behind by a stop, the run's next line is written, and the process then ends.
#include "excel/WorkbookSaves.h"

#include "shared/FatalSignals.h"
#include "shared/Log.h"
#include "shared/StopWatchdog.h"
#include "shared/WorkFile.h"

#include "support/TestEnv.h"

#include <QByteArray>
#include <QFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

enum class End { Watchdog, Fault, Kill };

struct EndCase {
  const char* label;
  End end;
};

// Everything a descriptor gives until its writers are gone.
QByteArray ReadAll(int fd) {
  QByteArray all;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    all.append(buf, n);
  }
  return all;
}

TEST(WorkbookSaveLines, ARunsLinesWrittenDuringAWorkbookSaveReachTheErrorStreamWhateverEndsTheRun) {
  const EndCase cases[] = {{"the stop's watchdog", End::Watchdog}, {"a fault (SIGABRT)", End::Fault}, {"kill -9", End::Kill}};
  for (const EndCase& c : cases) {
    const QString folder = tltest::FreshDir(QStringLiteral("savelines"));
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
      // The save stays inside the library's call (where its lines are quieted) until the end.
      tl::SetWorkbookSaveHook([] {
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      });
      auto work = std::make_shared<tl::WorkFile>(folder + QStringLiteral("/Book1.xlsx"));
      if (!work->Open()) std::_Exit(3);
      lxw_workbook* wb = workbook_new(work->LibraryPath().constData());
      lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
      worksheet_write_number(ws, 0, 0, 42, nullptr);
      // A stop leaves the save behind at its first look.
      tl::RequestProgramStop(SIGTERM);
      if (tl::SaveWorkbookFile(wb, work, true) != tl::WorkbookSaveEnd::Cancelled) std::_Exit(4);
      // The run's next line, as an unattended run's messages go.
      tl::StderrMessageSinkInstance().Show(QStringLiteral("the macro's line after the save"), tl::vbOKOnly, QStringLiteral("Run"));
      if (c.end == End::Watchdog) {
        tl::InstallStopWatchdog();
        tl::ArmStopWatchdog(SIGTERM);
      } else if (c.end == End::Fault) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        tl::InstallFatalSignalTrace();
        std::abort();
      } else {
        const char ready = 'r';
        if (write(readyPipe[1], &ready, 1) != 1) std::_Exit(5);
      }
      // The main thread does not come back.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::_Exit(7);
    }
    close(errPipe[1]);
    close(readyPipe[1]);
    if (c.end == End::Kill) {
      char ready = 0;
      ASSERT_EQ(read(readyPipe[0], &ready, 1), 1) << c.label;
      kill(child, SIGKILL);
    }
    close(readyPipe[0]);
    const QByteArray err = ReadAll(errPipe[0]);
    close(errPipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(err.contains("the macro's line after the save")) << c.label << "\n" << err.toStdString();
    if (c.end == End::Watchdog) {
      ASSERT_TRUE(WIFEXITED(status)) << c.label;
      EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << c.label;
      EXPECT_TRUE(err.contains("SIGTERM: the program's main thread did not come back")) << c.label << "\n" << err.toStdString();
      // The macro's line came before the watchdog's.
      EXPECT_LT(err.indexOf("the macro's line"), err.indexOf("SIGTERM: ")) << c.label;
    } else if (c.end == End::Fault) {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.label;
      EXPECT_EQ(WTERMSIG(status), SIGABRT) << c.label;
      EXPECT_TRUE(err.contains("Fatal signal SIGABRT (6): the program ends")) << c.label << "\n" << err.toStdString();
      EXPECT_LT(err.indexOf("the macro's line"), err.indexOf("Fatal signal")) << c.label;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.label;
      EXPECT_EQ(WTERMSIG(status), SIGKILL) << c.label;
    }
  }
}

}  // namespace
