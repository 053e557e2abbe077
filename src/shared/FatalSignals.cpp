#include "shared/FatalSignals.h"

#include "shared/WorkFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TL_FATAL_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TL_FATAL_SANITIZER)
#define TL_FATAL_SANITIZER 1
#endif
#ifdef TL_FATAL_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace tl {

namespace {

std::atomic<int> g_fatalTraceFd{-1};
std::atomic<long> g_fatalUtcOffset{0};
// Set once a line has been written for a fault, so that a sanitizer's death after it adds none.
std::atomic<bool> g_fatalLineWritten{false};

struct FatalSignal {
  int number;
  const char* name;
  struct sigaction previous;
};

FatalSignal g_fatalSignals[] = {
    {SIGSEGV, "SIGSEGV", {}}, {SIGABRT, "SIGABRT", {}}, {SIGBUS, "SIGBUS", {}}, {SIGFPE, "SIGFPE", {}}, {SIGILL, "SIGILL", {}},
};

// A small buffer filled without the C library's formatting.
struct FatalLine {
  char text[512];
  size_t size = 0;
  void Add(const char* s) {
    while (*s && size < sizeof text) text[size++] = *s++;
  }
  void AddChar(char c) {
    if (size < sizeof text) text[size++] = c;
  }
  // value in at least `width` digits.
  void AddNumber(unsigned long long value, int width = 1) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0 && n < static_cast<int>(sizeof digits));
    while (n < width && n < static_cast<int>(sizeof digits)) digits[n++] = '0';
    while (n > 0) AddChar(digits[--n]);
  }
};


// The trace log's stamp for now in local time (TraceLogStamp's form): "yyyy-MM-dd HH:mm:ss", a
// blank, the seconds since midnight with four decimals and no digit before the point below one.
void AddFatalStamp(FatalLine& line) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long local = static_cast<long long>(now.tv_sec) + g_fatalUtcOffset.load();
  long long days = local / 86400;
  long long secondOfDay = local % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  // Days since 1970-01-01 to the civil date (proleptic Gregorian).
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  line.AddNumber(static_cast<unsigned long long>(year), 4);
  line.AddChar('-');
  line.AddNumber(static_cast<unsigned long long>(month), 2);
  line.AddChar('-');
  line.AddNumber(static_cast<unsigned long long>(day), 2);
  line.AddChar(' ');
  line.AddNumber(static_cast<unsigned long long>(secondOfDay / 3600), 2);
  line.AddChar(':');
  line.AddNumber(static_cast<unsigned long long>(secondOfDay / 60 % 60), 2);
  line.AddChar(':');
  line.AddNumber(static_cast<unsigned long long>(secondOfDay % 60), 2);
  line.AddChar(' ');
  if (secondOfDay > 0) line.AddNumber(static_cast<unsigned long long>(secondOfDay));
  line.AddChar('.');
  line.AddNumber(static_cast<unsigned long long>(now.tv_nsec / 100000), 4);
}

extern "C" void TlOnFatalSignal(int sig, siginfo_t* info, void* context) {
  const int saved = errno;
  // A file half written is no file: its work name goes (shared/WorkFile.h).
  RemoveWorkFilesNow();
  FatalSignal* entry = nullptr;
  for (FatalSignal& s : g_fatalSignals)
    if (s.number == sig) entry = &s;
  if (!g_fatalLineWritten.exchange(true)) {
    FatalLine text;
    text.Add("Fatal signal ");
    text.Add(entry ? entry->name : "?");
    text.Add(" (");
    text.AddNumber(static_cast<unsigned long long>(sig));
    text.Add("): the program ends");
    text.size = text.size < sizeof text.text ? text.size : sizeof text.text - 1;
    text.text[text.size] = '\0';
    WriteFatalTraceLine(text.text);
  }
  errno = saved;
  if (!entry) return;
  // The action the signal had before this handler.
  const struct sigaction& previous = entry->previous;
  if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
    previous.sa_sigaction(sig, info, context);
    return;
  }
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
      previous.sa_handler != nullptr) {
    previous.sa_handler(sig);
    return;
  }
  // The default action: put back, and the signal raised again comes as this handler returns (a
  // fault's instruction would raise it again anyway; a sent signal would not).
  sigaction(sig, &previous, nullptr);
  if (previous.sa_handler != SIG_IGN) raise(sig);
}

#ifdef TL_FATAL_SANITIZER
void TlOnSanitizerDeath() {
  if (!g_fatalLineWritten.exchange(true)) WriteFatalTraceLine("The sanitizer ended the program (its report is on the error stream)");
}
#endif

}  // namespace

void WriteFatalTraceLine(const char* text) {
  FatalLine line;
  AddFatalStamp(line);
  line.AddChar(' ');
  line.Add(text);
  line.Add("\r\n");
  const int fd = g_fatalTraceFd.load();
  if (fd >= 0) WriteAll(fd, line.text, line.size);
  WriteAll(STDERR_FILENO, line.text, line.size);
}

void KeepFatalTraceFile(int fd, long utcOffsetSeconds) {
  if (fd < 0) {
    const int old = g_fatalTraceFd.exchange(-1);
    if (old >= 0) ::close(old);
    return;
  }
  g_fatalUtcOffset = utcOffsetSeconds;
  const int kept = g_fatalTraceFd.load();
  // Moved onto the file in one step: the handler never sees a closed descriptor.
  if (kept >= 0 && ::dup3(fd, kept, O_CLOEXEC) >= 0) return;
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  const int old = g_fatalTraceFd.exchange(copy);
  if (old >= 0) ::close(old);
}

void InstallFatalSignalTrace() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) g_fatalUtcOffset = local.tm_gmtoff;
  }
  // A stack of its own for the handler, so that a stack overflow's fault still gets its line; one
  // the program already has (a sanitizer's) is kept.
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    static char altStack[64 * 1024];
    stack_t alt{};
    alt.ss_sp = altStack;
    alt.ss_size = sizeof altStack;
    sigaltstack(&alt, nullptr);
  }
  for (FatalSignal& s : g_fatalSignals) {
    struct sigaction action{};
    action.sa_sigaction = TlOnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(s.number, &action, &s.previous);
  }
#ifdef TL_FATAL_SANITIZER
  __sanitizer_set_death_callback(TlOnSanitizerDeath);
#endif
}

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace tl
