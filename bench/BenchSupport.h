#pragma once
// Helpers for the benchmarks: a scratch folder, working databases of generated rows, and the
// process's memory figures.
#include "shared/MachineNumbers.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
namespace tl::ado {
class Connection;
}

namespace tlbench {

// A scratch folder under the system temporary folder, removed at exit.
QString ScratchDir();

// The size of a run. A full run (the default, scripts/bench.sh) measures at the sizes the bounds
// are set for. A smoke run (TL_BENCH_SMOKE=1 in the environment; CI's run, run-benchmarks.sh
// --smoke) only shows that every benchmark runs, that its two sides agree and that it prints its
// lines: a hundredth of the rows (at least `least`), one round a side. Every other count that makes
// work (keys, groups, sampled rows, files, script lines, loop passes) shrinks the same way through
// Rows, with a `least` of its own where the count is small, so that no part keeps its full size. A
// size given on a benchmark's command line or in its own variable holds in either run.
bool Smoke();
long long Rows(long long full, long long least = 1000);
// `full` runs or rounds a side in a full run, one in a smoke run.
int Runs(int full);
// A count as the lines print it, its thousands set apart: 100000 -> "100,000". Lines that name a
// size print the size they ran at, so a smoke run's lines say what it did.
std::string Count(long long n);

// Makes (once per path) a working database with table "Big" of `rows` rows and eight columns of
// the kinds analyses meet: ID, Name, Amount (Currency), When (date), Qty (SmallInt), Flag,
// Ratio (Double), Notes (long text). Returns the path.
QString BigDatabase(long long rows);

// Current and peak resident memory of the process, in KiB (from /proc/self/status).
long long RssKiB();
long long PeakRssKiB();

// Seconds since a point of the steady clock.
double Seconds(std::chrono::steady_clock::time_point since);

// Runs SQL on a raw connection; a failure is written to stderr with its statement.
void Exec(sqlite3* db, const char* sql);

// A fresh copy, named after `name` and the row count in the scratch folder, of the big table's
// file after `setup` (SQL run once per row count on the file itself) added what a benchmark needs.
QString CopyOfBig(long long rows, const QString& name, const char* setup);

// The bare side: the statements run one after the other on the file over SQLite's C API.
double CStatements(const QString& path, const std::vector<const char*>& sql);

// The program's side: run(conn) on a fresh connection to the file, timed; -1 when it failed.
double Ours(const QString& path, const std::function<bool(const std::shared_ptr<tl::ado::Connection>&)>& run);

// Paired rounds: `runs` rounds of one run of each side back to back, the sides taking turns at
// going first (a run follows the other side's in one round and goes before it in the next, so what
// a run leaves behind weighs on both alike). Each side answers its run's seconds, or a negative
// number when it failed. The ratio is the median of the rounds' ratios: the two runs of a round
// meet the same load on the machine, and a round slowed by other work weighs no more than any
// other. On a shared machine the very same bare statement took from 1.19 s to 1.68 s within eight
// runs, and the ratio of the best run of each side moved from 0.88 to 1.30 between runs of a
// benchmark on the same code: each side's best fell in a quiet moment of its own or not.
// A smoke run (Smoke()) runs one round.
struct Rounds {
  double median = 0, low = 0, high = 0;  // of the rounds' ratios
  double bestOurs = -1, bestBare = -1;   // each side's fastest run
  size_t counted = 0;                    // rounds in which both sides ran
  bool failed = false;                   // a run of either side failed
};
Rounds PairedRounds(int runs, const std::function<double()>& ours, const std::function<double()>& bare);

// Whether the two sides made the same rows: the count of rows each of the two queries gives that
// the other does not (EXCEPT both ways), run on the file at `path`. Prints "<what>: both sides
// agree" or "<what>: the two sides DIFFER" with the counts; true when they agree.
bool Agree(const QString& path, const char* what, const std::string& oursQuery, const std::string& bareQuery);

// One measured line: the program's time, the bare time and the bound of their ratio.
struct Line {
  std::string what;
  double ours, bare, bound;
};

// The row count, then a line each with its ratio beside its bound (`width`: the label column).
void PrintLines(long long rows, const std::vector<Line>& lines, int width);

// The program the build made, the sample database and the stock test sets of its data folder.
// Absolute paths of the build, compiled into BenchPaths.cpp alone, so that the benchmarks compile
// the same in a clone in another folder and come from the compiler cache there.
std::string BrivexProgram();
std::string SampleDatabase();
std::string StockTestSets();

}  // namespace tlbench
