// The script engine against Lua 5.4 on the same four loops, each in a procedure with local
// variables in both languages: integer arithmetic with a comparison, text concatenation, a
// function call per pass, and array element updates. Prints each time, the ratio and its bound.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>
#include <iterator>
#include <vector>

#include "automation/vbscript/Engine.h"

using namespace tl;

namespace {

constexpr double kBound = 5.0;

// Holds bare pointers and owns no text. In kLoops they point at string literals; in main they
// point into byte arrays that must outlive the Loop.
struct Loop {
  const char* name;
  const char* vbscript;  // defines Sub Bench, which leaves its answer in the global `result`
  const char* lua;       // prints its answer
};

// Each pair must do the same work and end in the same answer, since main compares the two as text.
// In the array loop, for example, 7, 107, ... 9,999,907 hit element 7, so both sides give 100000.
// The pass counts must keep their exact spelling, because main shortens a smoke run by text
// replacement.
const Loop kLoops[] = {
    {"integer arithmetic and comparison, 10,000,000 passes",
     "Sub Bench\n"
     "  Dim i, s\n"
     "  s = 0\n"
     "  For i = 1 To 10000000\n"
     "    s = s + i Mod 7\n"
     "    If s > 1000000 Then s = s - 1000000\n"
     "  Next\n"
     "  result = s\n"
     "End Sub\n",
     "local function bench()\n"
     "  local s = 0\n"
     "  for i = 1, 10000000 do\n"
     "    s = s + i % 7\n"
     "    if s > 1000000 then s = s - 1000000 end\n"
     "  end\n"
     "  return s\n"
     "end\n"
     "print(bench())\n"},
    {"text concatenation, 100,000 passes",
     "Sub Bench\n"
     "  Dim i, s\n"
     "  s = \"\"\n"
     "  For i = 1 To 100000\n"
     "    s = s & \"x\"\n"
     "  Next\n"
     "  result = Len(s)\n"
     "End Sub\n",
     "local function bench()\n"
     "  local s = \"\"\n"
     "  for i = 1, 100000 do\n"
     "    s = s .. \"x\"\n"
     "  end\n"
     "  return #s\n"
     "end\n"
     "print(bench())\n"},
    {"a function call per pass, 10,000,000 passes",
     "Function AddOne(x)\n"
     "  AddOne = x + 1\n"
     "End Function\n"
     "Sub Bench\n"
     "  Dim i, s\n"
     "  s = 0\n"
     "  For i = 1 To 10000000\n"
     "    s = AddOne(s)\n"
     "  Next\n"
     "  result = s\n"
     "End Sub\n",
     "local function addOne(x)\n"
     "  return x + 1\n"
     "end\n"
     "local function bench()\n"
     "  local s = 0\n"
     "  for i = 1, 10000000 do\n"
     "    s = addOne(s)\n"
     "  end\n"
     "  return s\n"
     "end\n"
     "print(bench())\n"},
    {"array element updates, 10,000,000 passes",
     "Sub Bench\n"
     "  Dim i, a(99)\n"
     "  For i = 0 To 99 : a(i) = 0 : Next\n"
     "  For i = 1 To 10000000\n"
     "    a(i Mod 100) = a(i Mod 100) + 1\n"
     "  Next\n"
     "  result = a(7)\n"
     "End Sub\n",
     "local function bench()\n"
     "  local a = {}\n"
     "  for i = 0, 99 do a[i] = 0 end\n"
     "  for i = 1, 10000000 do\n"
     "    a[i % 100] = a[i % 100] + 1\n"
     "  end\n"
     "  return a[7]\n"
     "end\n"
     "print(bench())\n"},
};

// Seconds the engine takes for Bench, or -1 after an error.
double TimeScript(const Loop& loop, QString& answer) {
  vbs::Engine engine;
  // Defines the procedures and declares the global `result` before the clock starts, so this step
  // is not in the measured time.
  if (!engine.ExecuteStatement(QString::fromUtf8(loop.vbscript) + QStringLiteral("Dim result\n"))) {
    answer = engine.Error().description;
    return -1;
  }
  QElapsedTimer t;
  t.start();
  // Only the call of Bench is timed.
  const bool ok = engine.ExecuteStatement(QStringLiteral("Bench"));
  const double secs = t.nsecsElapsed() / 1e9;
  if (!ok) {
    // On failure the answer carries the error text, which main prints in place of a result.
    answer = engine.Error().description;
    return -1;
  }
  // If the expression yields no value, an empty Variant supplies the text.
  answer = engine.Eval(QStringLiteral("result")).value_or(Variant()).ToString();
  return secs;
}

// Seconds Lua takes for the same loop (the interpreter's start-up, about a millisecond, included).
double TimeLua(const QString& lua, const Loop& loop, QString& answer) {
  QTemporaryFile file;
  if (!file.open()) return -1;
  file.write(loop.lua);
  // Lua opens the file by name in another process, so buffered bytes must be written out first.
  file.flush();
  QProcess p;
  QElapsedTimer t;
  t.start();
  p.start(lua, {file.fileName()});
  // Waits up to 600,000 ms, ten minutes. A start that fails, a timeout or a non-zero exit code all
  // come back as -1, with answer left untouched.
  if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1;
  const double secs = t.nsecsElapsed() / 1e9;
  // Trimming drops the newline that print adds, which would otherwise make equal answers differ.
  answer = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  const QString lua = QStandardPaths::findExecutable(QStringLiteral("lua5.4"));
  if (lua.isEmpty()) std::printf("lua5.4 not found (scripts/install-deps.sh installs it): engine times only\n");
  // A smoke run (tlbench::Smoke) makes a hundredth of the passes.
  std::vector<QByteArray> texts;
  std::vector<Loop> loops;
  for (const Loop& full : kLoops) {
    // Pushes name, VBScript and Lua in this order, so loop i owns entries 3i to 3i + 2. QByteArray
    // copies the literal, leaving kLoops unchanged by the replacements.
    for (const char* text : {full.name, full.vbscript, full.lua}) {
      QByteArray t(text);
      if (tlbench::Smoke())
        t.replace("10000000", "200000").replace("To 100000\n", "To 2000\n").replace("1, 100000 do", "1, 2000 do")
            .replace("10,000,000 passes", "200,000 passes").replace("100,000 passes", "2,000 passes");
      texts.push_back(t);
    }
  }
  // The pointers are taken once texts is complete; texts must stay unmodified while loops is in
  // use.
  for (size_t i = 0; i < std::size(kLoops); ++i)
    loops.push_back(Loop{texts[3 * i].constData(), texts[3 * i + 1].constData(), texts[3 * i + 2].constData()});
  for (const Loop& loop : loops) {
    QString mine, theirs;
    const double s = TimeScript(loop, mine);
    if (s < 0) {
      std::printf("%s: script failed: %s\n", loop.name, qPrintable(mine));
      continue;
    }
    // A missing interpreter gives the same -1 as a failed Lua run, so both end in the engine-only
    // line.
    const double l = lua.isEmpty() ? -1 : TimeLua(lua, loop, theirs);
    // Also keeps zero out of the division below.
    if (l <= 0) {
      std::printf("%s: engine %.3f s (answer %s)\n", loop.name, s, qPrintable(mine));
      continue;
    }
    // 2.0 s against 0.5 s gives 4, within the bound of 5.
    const double ratio = s / l;
    // Exceeding the bound or differing answers only adds a note to the line; the exit code stays
    // 0.
    std::printf("%s: engine %.3f s, Lua %.3f s, ratio %.3g (bound %.0f)%s%s\n", loop.name, s, l, ratio, kBound,
                ratio <= kBound ? "" : "  OVER THE BOUND", mine == theirs ? "" : "  ANSWERS DIFFER");
    std::fflush(stdout);
  }
  return 0;
}
