/*
 * Compiles script texts and expressions into trees and runs them against one global scope.
 * ExecuteStatement and Eval follow the same path: clear the stored error, build the tree through
 * Compile, then run it through Guarded, which sets up a context and turns what is thrown into a
 * result and an error record. Texts and programs are kept as long as the engine, because later
 * texts can call procedures that earlier ones defined.
 */
#include "automation/vbscript/Engine.h"

#include "automation/vbscript/Nodes.h"
#include "automation/vbscript/RunningLine.h"

#include <QStringList>

#include <deque>
#include <utility>

namespace tl::vbs {

namespace {

QString SourceLine(const QString& text, int line) {
  int n = 1;
  int start = 0;
  const int size = static_cast<int>(text.size());
  for (int i = 0; i < size && n < line; ++i) {
    if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) {
      if (text[i] == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n')) ++i;
      ++n;
      start = i + 1;
    }
  }
  if (n != line) return QString();
  int end = start;
  while (end < size && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n')) ++end;
  return text.mid(start, end - start);
}

// Marks where the outermost run on this thread began, for the bound on stack use.
struct StackBaseGuard {
  bool owner = false;
  explicit StackBaseGuard(const char* here) {
    // Only the outermost run sets and clears the base, so a run started inside a host member is
    // measured from the same point and gains no fresh stack allowance.
    if (!ThreadStackBase()) {
      ThreadStackBase() = here;
      owner = true;
    }
  }
  ~StackBaseGuard() {
    if (owner) ThreadStackBase() = nullptr;
  }
};

// The context of the innermost run on this thread; a run inside a host member stacks on it.
thread_local const Ctx* t_runningCtx = nullptr;

struct RunningCtxGuard {
  const Ctx* outer;
  explicit RunningCtxGuard(const Ctx* c) : outer(std::exchange(t_runningCtx, c)) {}
  ~RunningCtxGuard() { t_runningCtx = outer; }
  RunningCtxGuard(const RunningCtxGuard&) = delete;
  RunningCtxGuard& operator=(const RunningCtxGuard&) = delete;
};

}  // namespace

struct Engine::Impl {
  GlobalScope g;
  EngineState st;
  std::vector<std::unique_ptr<Block>> programs;
  std::deque<QString> texts;  // the texts of the programs, which their procedures point into
  ScriptErrorInfo error;

  // Compiles with compile, turning what stops it into the error values; null after an error.
  template <class Fn>
  auto Compile(Fn compile) -> decltype(compile()) {
    try {
      return compile();
    } catch (const ScriptError& e) {
      error = e.Info();
    } catch (const std::bad_alloc&) {
      error = ScriptErrorInfo{7, RuntimeErrorText(7), kCompileErrorSource, QString(), 0, 0};
    }
    return nullptr;
  }

  // Runs fn in a fresh global-level context, turning what stops it into the error values.
  template <class Fn>
  bool Guarded(const QString& text, Fn fn) {
    Ctx c;
    c.st = &st;
    char here = 0;
    StackBaseGuard base(&here);
    const RunningCtxGuard running(&c);
    auto fail = [&](int number, const QString& description, const QString& source) {
      // c.line and c.col stay where the error happened, also inside a procedure of another text.
      error = ScriptErrorInfo{number, description, source, SourceLine(c.source ? *c.source : text, c.line), c.line, c.col};
      return false;
    };
    try {
      fn(c);
      return true;
    } catch (const VbError& e) {
      st.err->Set(ErrorNumber(e), e.Description(), ErrorSource(e));
      return fail(ErrorNumber(e), e.Description(), ErrorSource(e));
    } catch (const StopRun& s) {
      // A quiet stop counts as success, a number other than 0 is the host's own error, and a
      // StopRun with neither is reported as a user interrupt.
      if (s.quiet) return true;
      if (s.number != 0) return fail(s.number, s.description, kRuntimeErrorSource);
      return fail(18, RuntimeErrorText(18), kRuntimeErrorSource);
    } catch (const ScriptError& e) {
      error = e.Info();
      return false;
    } catch (const std::bad_alloc&) {
      // std::bad_alloc is a std::exception, so this handler must stand before the general one, or
      // running out of memory would be reported as error 51.
      return fail(7, RuntimeErrorText(7), kRuntimeErrorSource);
    } catch (const std::exception& e) {
      return fail(51, QStringLiteral("Internal error: %1").arg(QString::fromLocal8Bit(e.what())), kRuntimeErrorSource);
    }
  }
};

Engine::Engine() : d_(std::make_unique<Impl>()) {
  d_->st.err = std::make_shared<ErrObject>();
  GlobalScope::Name n;
  n.kind = GlobalScope::Name::Object;
  n.object = Variant(std::shared_ptr<DispatchObject>(d_->st.err));
  d_->g.names.insert(QStringLiteral("err"), n);
}

Engine::~Engine() = default;

void Engine::AddObject(const QString& name, std::shared_ptr<ScriptObject> object, bool addMembers) {
  GlobalScope::Name n;
  n.kind = GlobalScope::Name::Object;
  n.object = Variant(std::shared_ptr<DispatchObject>(object));
  d_->g.names.insert(name.toLower(), n);
  if (addMembers && object) d_->g.memberHosts.push_back(std::move(object));
}

bool Engine::ExecuteStatement(const QString& text) {
  d_->error = ScriptErrorInfo();
  // The engine's own copy is stored before compiling, because procedures point into the text and
  // the caller's string may not last.
  d_->texts.push_back(text);
  std::unique_ptr<Block> program = d_->Compile([&] { return CompileProgram(d_->g, d_->texts.back()); });
  if (!program) {
    // A failed compile leaves no procedure behind, so nothing points at this text any more.
    d_->texts.pop_back();
    return false;
  }
  const Block* b = program.get();
  // Stored before it runs: if a host member calls ExecuteStatement again, the vector may grow, but
  // the block b points to does not move.
  d_->programs.push_back(std::move(program));
  return d_->Guarded(text, [b](Ctx& c) { b->Run(c); });
}

std::optional<Variant> Engine::Eval(const QString& expression) {
  d_->error = ScriptErrorInfo();
  ExprPtr e = d_->Compile([&] { return CompileExpression(d_->g, expression); });
  if (!e) return std::nullopt;
  Variant result;
  if (!d_->Guarded(expression, [&](Ctx& c) {
        c.line = e->line;
        c.col = e->col;
        result = e->Eval(c);
      }))
    return std::nullopt;
  return result;
}

const ScriptErrorInfo& Engine::Error() const { return d_->error; }

// Gives the line of the innermost run on the calling thread, or 0 when none is running there.
int RunningLine() { return t_runningCtx ? t_runningCtx->line : 0; }

void Engine::SetStopFlag(const std::atomic<bool>* stop) { d_->st.stop = stop; }

void Engine::SetPoll(std::function<void()> poll) { d_->st.poll = std::move(poll); }

void Engine::SetInputBox(std::function<std::optional<QString>(const QString&, const QString&, const QString&)> box) {
  d_->st.inputBox = std::move(box);
}

void Engine::SetMsgBox(std::function<int(const QString&, int, const QString&)> box) { d_->st.msgBox = std::move(box); }

}  // namespace tl::vbs
