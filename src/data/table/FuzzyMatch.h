#pragma once
// Approximate matching of key texts by edit distance (Levenshtein: one insertion, deletion or
// substitution costs 1; bytes compare exactly). The table object's fuzzy matching writes the key
// texts of a table's rows to two work files and asks the matching run declared at the end of this
// header for the rows that lie within a band of distances of each row; it also scores single
// pairs with qxTest.
//
// Finding every pair within distance k of 100,000 keys by comparing all pairs would cost five
// billion comparisons. The matcher compares only pairs that pass two bounds every pair within k
// edits meets: their lengths differ by at most k, and when one key is cut into k + 2 pieces (its
// q-samples, q about length / (k + 2)), the other holds at least (k + 2) - k = 2 of them, each
// shifted by no more than the edits allow. Both are necessary conditions, so the filter never
// loses a match: the answer is exactly the all-pairs answer, at a cost that grows with the number
// of keys sharing pieces rather than with the square of the row count.
//
// User-interface thread only: the matching run is one per process, as the table object drives it.

#include "shared/Variant.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tl {

// Program-wide count of script runs in progress (macros, test-set scripts, nested scripts); 0
// when none runs. The script host raises and lowers it; completion boxes are shown only at 0.
extern int16_t ScriptRunDepth;

// The comparison text of a value: its text form with every character other than A to Z, a to z
// and 0 to 9 removed and the letters upper-cased. Letters with accents are removed too (they are
// not in the ranges), and a Null gives the empty text. "Acme, Ltd" and "ACME Ltd." both give
// "ACMELTD".
QString NormalizeKey(const Variant& value);

// The index and search behind the matching run, usable on its own. Rows are numbered from 1 in
// the order the keys were given. A row is never reported as a match of itself.
class FuzzyKeyMatcher {
 public:
  FuzzyKeyMatcher();
  ~FuzzyKeyMatcher();
  FuzzyKeyMatcher(const FuzzyKeyMatcher&) = delete;
  FuzzyKeyMatcher& operator=(const FuzzyKeyMatcher&) = delete;

  // Indexes the keys for matches at distances low..high (both included; a negative low counts
  // as 0, and high < low matches nothing). Indexing millions of keys takes seconds: progress,
  // when given, hears the percentage done as it starts and about every 65536 keys (or pieces of
  // keys) after, and answering false stops it; the matcher then holds no rows and the answer is
  // false.
  bool Prepare(const std::vector<QByteArray>& keys, int32_t low, int32_t high,
               const std::function<bool(int percent)>& progress = {});

  // Indexes the keys of the work files: datFile holds the key bytes, idxFile 8 bytes per row (the
  // key's offset in datFile and its length, both 32-bit little-endian). Only the first datLen and
  // idxLen bytes count, and at most nRows rows; rows past the index entries read, and entries
  // that point outside the key bytes, have no key and match nothing. False when a file cannot be
  // read or progress (as for Prepare) stopped the indexing; the matcher then holds no rows.
  bool Load(const QString& datFile, int32_t datLen, const QString& idxFile, int32_t idxLen, int32_t nRows,
            int32_t low, int32_t high, const std::function<bool(int percent)>& progress = {});

  // The first row numbered start or later (start below 1 counts as 1) whose key lies within the
  // bounds of row's key, with the distance in score; 0 when there is none, or when row is no row
  // with a key. Rows come in ascending order, so calling again with start = the answer + 1 walks
  // through all of row's matches; the candidates of the latest row asked about are kept, so that
  // walk costs one candidate search per row. poll, when given, is called after every 1000
  // candidates compared, so that a long search can yield and be stopped: answering false ends
  // the search with 0.
  int32_t Next(int32_t row, int32_t start, int32_t& score, const std::function<bool()>& poll = {});

  // Number of rows (with or without a key); 0 before Prepare/Load and after Clear.
  int32_t Rows() const;
  // Frees the index.
  void Clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// Edit distance of a and b, or limit + 1 as soon as it is known to exceed limit (limit < 0: no
// limit). Cost O(min(la, lb) * (2 * limit + 1)) with a limit.
int32_t KeyEditDistance(const QByteArray& a, const QByteArray& b, int32_t limit = -1);

// ---- The matching run -----------------------------------------------------------------------
// A run lasts from qxFuzzyColumMatchInit to qxFuzzyColumMatchFinit; a new Init ends the previous
// run. The names are spelled "Colum" as stored macros and callers know them.

// Prepares matching over the two work files (full paths and their lengths in bytes, as the caller
// measured them), nRows source rows, and scores (edit distances) SensyLow..SensyHigh. progress as
// for FuzzyKeyMatcher::Prepare; false when the run could not be prepared or progress stopped it.
bool qxFuzzyColumMatchInit(const QString& datFile, int32_t datLen, const QString& idxFile, int32_t idxLen,
                           int32_t nRows, int32_t SensyLow, int32_t SensyHigh,
                           const std::function<bool(int percent)>& progress = {});

// The next row, at or after start, that matches row within the bounds, with its distance in
// score; 0 when there is none or no run is prepared. poll as for FuzzyKeyMatcher::Next.
int32_t qxNextFuzzyColumMatch(int32_t row, int32_t start, int32_t& score, const std::function<bool()>& poll = {});

// Ends the run and frees its index.
void qxFuzzyColumMatchFinit();

// The score of one pair: the edit distance of text and other, capped at 32767. text is taken by
// reference because callers keep what is left there; this scorer leaves it unchanged.
int16_t qxTest(QByteArray& text, const QByteArray& other);

}  // namespace tl
