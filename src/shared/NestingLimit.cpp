#include "shared/NestingLimit.h"

#include <pthread.h>

#include <cstdint>

namespace tl {

namespace {

// The lowest address of the calling thread's stack (stacks grow downwards on every platform the
// program runs on); 0 when the thread cannot tell.
std::uintptr_t StackLowEnd() {
  thread_local std::uintptr_t low = [] {
    std::uintptr_t result = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* address = nullptr;
      std::size_t size = 0;
      if (pthread_attr_getstack(&attr, &address, &size) == 0) result = reinterpret_cast<std::uintptr_t>(address);
      pthread_attr_destroy(&attr);
    }
    return result;
  }();
  return low;
}

}  // namespace

bool StackNearlyExhausted(std::size_t reserveBytes) {
  const std::uintptr_t low = StackLowEnd();
  if (low == 0) return false;
  // The frame address is on the real stack even where a sanitizer moves locals elsewhere.
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return here < low + reserveBytes;
}

bool NestingDepth::Enter() {
  if (depth_ >= limit_ || StackNearlyExhausted()) return false;
  ++depth_;
  return true;
}

QString NestingTooDeepMessage(const QString& what) {
  return QStringLiteral("%1 is nested too deeply to be read (the limit is %2 levels)").arg(what).arg(kMaxNestingDepth);
}

}  // namespace tl
