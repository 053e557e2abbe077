// Test binaries of the ThreadSanitizer build (scripts/tsan.sh) only: the C library's clone,
// reached past the sanitizer's wrapper. QProcess starts a program with a vfork-like clone
// (CLONE_VM: the child shares the parent's memory until its exec); the wrapper of clang 14's
// runtime treats every clone as a fork and resets the sanitizer's state in that shared memory,
// which ends the parent at its next step ("CHECK failed: ... thr->slot"). The child only execs,
// so the sanitizer has nothing to see there. (The wrapper is a weak symbol: this one wins.)
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) noexcept {
  va_list more;
  va_start(more, arg);
  pid_t* parentTid = va_arg(more, pid_t*);
  void* tls = va_arg(more, void*);
  pid_t* childTid = va_arg(more, pid_t*);
  va_end(more);
  using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
  static const Clone libcClone = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
  return libcClone(fn, stack, flags, arg, parentTid, tls, childTid);
}
