// A fatal signal ends a child process that logs as the program does: the trace log and the error
// stream get the line, stamped as the log's lines are, and the process then ends by the signal
// (or, where a sanitizer takes that signal, by the sanitizer after its report), never going on.
#include "shared/FatalSignals.h"

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct Fault {
  const char* name;
  int signal;
  // Ends the process by the signal (a real fault where one is plain to make).
  std::function<void(const QString& dir)> cause;
};

void WriteToNoAccessPage(const QString&) {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

void ReadPastTheEndOfAMappedFile(const QString& dir) {
  const QByteArray path = QFile::encodeName(dir + QStringLiteral("/empty"));
  const int fd = open(path.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  void* map = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  (void)*static_cast<volatile const int*>(map);
}

const Fault kFaults[] = {
    {"SIGSEGV", SIGSEGV, WriteToNoAccessPage},
    {"SIGABRT", SIGABRT, [](const QString&) { std::abort(); }},
    {"SIGBUS", SIGBUS, ReadPastTheEndOfAMappedFile},
    {"SIGFPE", SIGFPE, [](const QString&) { std::raise(SIGFPE); }},
    {"SIGILL", SIGILL, [](const QString&) { __builtin_trap(); }},
};

class FatalSignals : public ::testing::TestWithParam<Fault> {};

TEST_P(FatalSignals, LeaveTheirLineInTheTraceLogThenEndTheProcess) {
  const Fault& fault = GetParam();
  const QString dir = tltest::FreshDir(QStringLiteral("fatal"));
  const QString log = dir + QStringLiteral("/TallomirLog.txt");
  int errPipe[2];
  ASSERT_EQ(pipe(errPipe), 0);
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(errPipe[1], STDERR_FILENO);
    close(errPipe[0]);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    tl::bLogging = true;
    tl::TraceLogFile = log;
    tl::InstallFatalSignalTrace();
    tl::WriteTraceLog(QStringLiteral("Begin: work"));
    fault.cause(dir);
    tl::WriteTraceLog(QStringLiteral("went on"));
    std::_Exit(0);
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

  const QString line = QStringLiteral("Fatal signal %1 (%2): the program ends").arg(QLatin1String(fault.name)).arg(fault.signal);
  const QString text = QString::fromUtf8(tltest::ReadFile(log));
  // Stamped as every line of the log: local date and time, the seconds since midnight.
  const QRegularExpression stamped(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) \\d*\\.\\d{4} ") +
                                   QRegularExpression::escape(line) + QStringLiteral("\r$"),
                                   QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = stamped.match(text);
  ASSERT_TRUE(m.hasMatch()) << text.toStdString();
  const QDateTime at = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  EXPECT_LE(std::abs(at.secsTo(QDateTime::currentDateTime())), 120) << m.captured(1).toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Begin: work")));
  EXPECT_FALSE(text.contains(QStringLiteral("went on")));
  EXPECT_TRUE(QString::fromUtf8(err).contains(line)) << err.toStdString();
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), fault.signal);
  } else {
    // A sanitizer's handler for the signal came after the line: its report, then its exit.
    EXPECT_TRUE(kSanitized) << "exit status " << WEXITSTATUS(status);
    EXPECT_NE(WEXITSTATUS(status), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FatalSignals, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
