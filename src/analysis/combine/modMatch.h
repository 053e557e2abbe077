#pragma once
// Edit distances of key texts for the fuzzy merge of two tables, over the data layer's matcher
// (data/table/FuzzyMatch.h): insertions, deletions and substitutions cost 1 each, characters are
// compared by code point (so letter case counts), and a transposition counts as two edits.
//
// Distances and lengths are 32-bit throughout: keys of any length the program can hold give
// their true distance. NormalizeKey (upper-case letters and digits only) is the data layer's.

#include "data/table/FuzzyMatch.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace tl {

// The smallest of three.
int32_t Min3(int32_t a, int32_t b, int32_t c);

// The edit distance of s and t; with limit >= 0 the answer is limit + 1 as soon as the distance
// is known to exceed limit.
int32_t EditDistance(const QString& s, const QString& t, int32_t limit = -1);

// One pair found by MatchKeySets: row numbers (zero-based) into the two key lists.
struct KeyMatch {
  int32_t row1 = 0;
  int32_t row2 = 0;
  int32_t distance = 0;
};

// For each key of keys1 in order, the first keys of keys2 in their order whose distance lies within low..high (both
// included), at most maxMatches per key of keys1. present1 / present2 tell which keys exist
// (false: a Null key). The answer is exactly what comparing every pair would give; the matcher
// only avoids comparing pairs that cannot be within high. The callbacks let a long match yield,
// show progress and stop; each answers false to stop the match there (the pairs found so far are
// returned):
//  - onRow after each row of keys1, with the number of rows done and of pairs found;
//  - onPrepare while the keys are prepared, after every 1000 keys and once at the end, with the
//    keys prepared and their total;
//  - onStep within the search for one row of keys1, after every 1000 rows of keys2 looked at.
std::vector<KeyMatch> MatchKeySets(const std::vector<QString>& keys1, const std::vector<bool>& present1,
                                   const std::vector<QString>& keys2, const std::vector<bool>& present2, int32_t low,
                                   int32_t high, int32_t maxMatches,
                                   const std::function<bool(int32_t rowsDone, size_t found)>& onRow = {},
                                   const std::function<bool(int64_t keysDone, int64_t keysTotal)>& onPrepare = {},
                                   const std::function<bool()>& onStep = {});

}  // namespace tl
