// Script texts as macros and test sets hand them to the interpreter: the input is compiled and
// run with a budget of steps, then its last line runs again as a later text and as an expression
// in the same engine (names a failed text left behind are met there). A small host object takes
// calls, properties and default members. A run must end with its error or without one, never
// with a crash, and a failed run always names its error.

#include "FuzzSupport.h"

#include "automation/vbscript/Engine.h"

#include <atomic>
#include <chrono>

namespace {

using tl::Variant;
using namespace tl::vbs;

// A host object: a default property, a method with arguments, one that returns another host,
// and a collection.
class Host : public ScriptClass {
 public:
  Host() : ScriptClass(QStringLiteral("Host")) {
    AddProperty(
        QStringLiteral("Value"), [this](std::vector<Variant>&) { return value_; },
        [this](const Variant& v) { value_ = v; });
    AddMethod(QStringLiteral("Add"), 1, 3, [](std::vector<Variant>& a) {
      double sum = 0;
      for (const Variant& v : a)
        if (!IsMissing(v)) sum += v.ToDouble();
      return Variant(sum);
    });
    AddMethod(QStringLiteral("Child"), 0, 0, [](std::vector<Variant>&) {
      return Variant(std::shared_ptr<tl::DispatchObject>(std::make_shared<Host>()));
    });
    AddMethod(QStringLiteral("Fail"), 0, 1, [](std::vector<Variant>& a) -> Variant {
      throw tl::VbError(HasArg(a, 0) ? static_cast<int>(a[0].ToDouble()) % 70000 : 5, QStringLiteral("host failure"));
    });
    SetDefaultMember(QStringLiteral("Value"));
  }
  bool Enumerate(std::vector<Variant>& items) override {
    items = {Variant(1), Variant(QStringLiteral("two")), value_};
    return true;
  }

 private:
  Variant value_{static_cast<int16_t>(7)};
};

// Runs one text or expression with the step and time budget, then checks the error promise.
template <class Fn>
void Budgeted(Engine& e, std::atomic<bool>& stop, Fn run) {
  stop = false;
  const auto start = std::chrono::steady_clock::now();
  int polls = 0;
  // The engine polls every 8 loop passes and calls: about 2 million steps, or 2 seconds.
  e.SetPoll([&] {
    if (++polls >= 262144 || std::chrono::steady_clock::now() - start > std::chrono::seconds(2)) stop = true;
  });
  run();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  tlfuzz::QuietMessages();
  const QString text = tlfuzz::Text(data, size);
  std::atomic<bool> stop{false};
  Engine e;
  e.SetStopFlag(&stop);
  e.AddObject(QStringLiteral("host"), std::make_shared<Host>(), true);

  auto checkRun = [&](bool ok) {
    if (!ok && e.Error().number == 0) tlfuzz::Broken("a run failed with error number 0");
    if (ok && e.Error().number != 0) tlfuzz::Broken("a run succeeded with an error number");
  };
  Budgeted(e, stop, [&] { checkRun(e.ExecuteStatement(text)); });

  QString last = text.trimmed();
  last = last.mid(last.lastIndexOf(QLatin1Char('\n')) + 1).trimmed();
  if (!last.isEmpty()) {
    Budgeted(e, stop, [&] { checkRun(e.ExecuteStatement(last)); });
    Budgeted(e, stop, [&] {
      const auto v = e.Eval(last);
      if (!v && e.Error().number == 0) tlfuzz::Broken("an expression failed with error number 0");
      if (v) (void)v->ToString();
    });
  }
  return 0;
}
