#pragma once
// Helpers for the benchmarks: a scratch folder, working databases of generated rows, and the
// process's memory figures.
#include <QString>

#include <cstdint>

namespace tlbench {

// A scratch folder under the system temporary folder, removed at exit.
QString ScratchDir();

// Makes (once per path) a working database with table "Big" of `rows` rows and eight columns of
// the kinds analyses meet: ID, Name, Amount (Currency), When (date), Qty (SmallInt), Flag,
// Ratio (Double), Notes (long text). Returns the path.
QString BigDatabase(long long rows);

// Current and peak resident memory of the process, in KiB (from /proc/self/status).
long long RssKiB();
long long PeakRssKiB();

}  // namespace tlbench
