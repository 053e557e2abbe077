#include "shared/lazy/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace tl::lazy {

namespace {

[[noreturn]] void CannotLoad(const char* soname, const char* what) {
  std::fprintf(stderr, "The library %s cannot be loaded: %s\n", soname, what ? what : "unknown error");
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void* Library::resolve(void** slot) noexcept {
  // The ODBC provider calls from a thread of its own: the library is opened once, and a function
  // two threads resolve at once gets the same address stored twice.
  std::call_once(opened, [this] {
    handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) CannotLoad(soname, dlerror());
  });
  const auto index = static_cast<std::size_t>(slot - slots);
  if (index >= count) CannotLoad(soname, "a call through an unknown slot");
  dlerror();
  void* function = dlsym(handle, names[index]);
  if (!function) {
    const char* error = dlerror();
    CannotLoad(soname, error ? error : names[index]);
  }
  __atomic_store_n(slot, function, __ATOMIC_RELEASE);
  return function;
}

}  // namespace tl::lazy
