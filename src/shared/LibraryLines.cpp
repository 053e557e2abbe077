// The stderr stream that passes each write on to descriptor 2 at once, dropping the library lines
// of a thread inside a QuietLibraryLines scope.
#include "shared/LibraryLines.h"

#include "shared/FatalSignals.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace tl {

namespace {

thread_local int t_libraryQuiet = 0;

bool StartsWith(const char* buffer, size_t size, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return size >= n && std::memcmp(buffer, prefix, n) == 0;
}

// The stream's write: on the writing thread, before the write returns. A failed write of the
// error stream is nobody's business: the stream stays usable.
ssize_t PassLineOn(void*, const char* buffer, size_t size) {
  if (t_libraryQuiet > 0 && (StartsWith(buffer, size, "[ERROR]") || StartsWith(buffer, size, "[WARNING]")))
    return static_cast<ssize_t>(size);
  WriteAll(STDERR_FILENO, buffer, size);
  return static_cast<ssize_t>(size);
}

// Puts the passing stream in stderr's place (once; the first call is made before main).
bool InstallLibraryLinesFilter() {
  static FILE* const stream = [] {
    std::fflush(stderr);
    cookie_io_functions_t io{};
    io.write = PassLineOn;
    FILE* f = fopencookie(nullptr, "w", io);
    if (f) {
      setvbuf(f, nullptr, _IONBF, 0);
      stderr = f;
    }
    return f;
  }();
  return stream != nullptr;
}

// Before main, while the process has one thread: nobody reads stderr as it changes.
const bool g_libraryLinesFilter = InstallLibraryLinesFilter();

}  // namespace

QuietLibraryLines::QuietLibraryLines() {
  InstallLibraryLinesFilter();
  ++t_libraryQuiet;
}

QuietLibraryLines::~QuietLibraryLines() { --t_libraryQuiet; }

bool LibraryLinesFilterInstalled() { return g_libraryLinesFilter && InstallLibraryLinesFilter(); }

}  // namespace tl
