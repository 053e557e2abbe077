#include "shared/TestSet.h"

#include <utility>

namespace tl {

namespace {
TestSetSource g_source;

Variant CurrentValue() { return g_source ? g_source() : Variant(); }
}  // namespace

TestSetSource SetTestSetSource(TestSetSource source) { return std::exchange(g_source, std::move(source)); }

bool InTestSetMode() {
  const Variant v = CurrentValue();
  return v.IsObject() ? v.Object() != nullptr : !v.IsEmpty();
}

std::shared_ptr<clsTestSet> RunningTestSet() {
  const Variant v = CurrentValue();
  return v.IsObject() ? std::dynamic_pointer_cast<clsTestSet>(v.Object()) : nullptr;
}

}  // namespace tl
