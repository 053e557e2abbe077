// Edit distances and the pairing of two key lists, against a plain all-pairs reference.
#include "analysis/combine/modMatch.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace tltest {
namespace {

// Checks the edit distance of two strings and the pairing of two key lists against worked values
// and against a plain dynamic-programming distance kept in a single row. That reference compares
// code points, so callers pass strings through toUcs4 first. The list test draws random keys,
// finds the expected pairs by comparing the present keys of both lists one by one, and demands the
// same rows and distances in the same order. The last two tests count callbacks to pin down where
// a stopped search ends.
int Reference(const QList<uint>& s, const QList<uint>& t) {
  std::vector<int> d(static_cast<size_t>(t.size()) + 1);
  for (qsizetype j = 0; j <= t.size(); ++j) d[static_cast<size_t>(j)] = static_cast<int>(j);
  for (qsizetype a = 1; a <= s.size(); ++a) {
    int diag = d[0];
    d[0] = static_cast<int>(a);
    for (qsizetype j = 1; j <= t.size(); ++j) {
      // Until it is overwritten, d[j] still belongs to the row above. The old value moves on into
      // diag, because the next column needs it as its upper-left neighbour for the substitution
      // case.
      const int up = d[static_cast<size_t>(j)];
      d[static_cast<size_t>(j)] = std::min({up + 1, d[static_cast<size_t>(j) - 1] + 1, diag + (s[a - 1] == t[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return d[static_cast<size_t>(t.size())];
}

TEST(ModMatch, EditDistances) {
  struct Case {
    const char* s;
    const char* t;
    int d;
  } cases[] = {{"SMITH", "smith", 5}, {"SMITH", "SMYTH", 1}, {"ABC", "", 3}, {"", "", 0},
               {"FLAW", "LAWN", 2},   {"same", "same", 0},  {"ab", "ba", 2}, {"Müller", "Muller", 1}};
  for (const Case& c : cases) EXPECT_EQ(tl::EditDistance(Q(c.s), Q(c.t)), c.d) << c.s << " / " << c.t;
  EXPECT_EQ(tl::EditDistance(Q("kitten"), Q("sitting"), 1), 2);  // beyond the limit: limit + 1
  EXPECT_EQ(tl::Min3(3, -1, 2), -1);
  EXPECT_EQ(tl::NormalizeKey(tl::Variant(Q("ab-12 c"))), Q("AB12C"));
  // A key can normalize to nothing: é is dropped, not turned into E.
  EXPECT_EQ(tl::NormalizeKey(tl::Variant(Q("é"))), QString());
}

// Keys far beyond 16-bit lengths give their true distance.
TEST(ModMatch, LongKeysNeverOverflow) {
  const QString a(40000, QLatin1Char('a'));
  EXPECT_EQ(tl::EditDistance(a, QString()), 40000);
  // One substitution at the front; the other 39,999 characters agree.
  EXPECT_EQ(tl::EditDistance(QStringLiteral("b") + QString(39999, QLatin1Char('a')), a), 1);
  EXPECT_EQ(tl::EditDistance(a, QString(70000, QLatin1Char('a'))), 30000);
  // More distinct characters than one byte can tell apart: the wide table, same answers.
  QString wide;
  for (int i = 0; i < 300; ++i) wide += QChar(static_cast<char16_t>(0x4E00 + i));
  QString other = wide;
  // One substitution here and three deletions below make the distance of 4.
  other[10] = QLatin1Char('x');
  other.remove(200, 3);
  EXPECT_EQ(tl::EditDistance(wide, other), Reference(wide.toUcs4(), other.toUcs4()));
  EXPECT_EQ(tl::EditDistance(wide, other), 4);
}

// The indexed search finds exactly the pairs all-pairs comparison finds, in table order, capped.
TEST(ModMatch, KeySetMatchingIsLosslessAgainstAllPairs) {
  // The fixed seed and the raw generator output give the same keys on each run, so a failure can
  // be repeated.
  std::mt19937 rng(7);
  auto word = [&](int len, const char* alphabet) {
    QString w;
    const auto n = static_cast<int>(std::strlen(alphabet));
    for (int i = 0; i < len; ++i) w += QLatin1Char(alphabet[rng() % static_cast<unsigned>(n)]);
    return w;
  };
  for (const char* alphabet : {"ab", "abcdE", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"}) {
    std::vector<QString> k1;
    std::vector<QString> k2;
    std::vector<bool> p1;
    std::vector<bool> p2;
    for (int i = 0; i < 150; ++i) {
      // Lengths run from 0 to 8, so empty keys can take part. About one key in ten is marked
      // absent and must match nothing.
      k1.push_back(word(static_cast<int>(rng() % 9), alphabet));
      p1.push_back(rng() % 10 != 0);
      k2.push_back(word(static_cast<int>(rng() % 9), alphabet));
      p2.push_back(rng() % 10 != 0);
    }
    struct Band {
      // The range 0..20 is wider than the longest key, so only the cap of 5 limits it. The range
      // 3..1 is empty and must give no pairs.
      int low, high, max;
    } bands[] = {{0, 0, 100}, {0, 2, 1000}, {1, 2, 3}, {2, 4, 1000}, {0, 20, 5}, {3, 1, 10}};
    for (const Band& b : bands) {
      std::vector<tl::KeyMatch> want;
      for (int i = 0; i < 150; ++i) {
        if (!p1[static_cast<size_t>(i)]) continue;
        int count = 0;
        // The cap holds for each row of the first list, not for the whole run, and keeps the
        // matches with the lowest rows of the second list.
        for (int j = 0; j < 150 && count < b.max; ++j) {
          if (!p2[static_cast<size_t>(j)]) continue;
          const int d = Reference(k1[static_cast<size_t>(i)].toUcs4(), k2[static_cast<size_t>(j)].toUcs4());
          if (d < b.low || d > b.high) continue;
          want.push_back({i, j, d});
          ++count;
        }
      }
      const std::vector<tl::KeyMatch> got = tl::MatchKeySets(k1, p1, k2, p2, b.low, b.high, b.max);
      // Fatal, because the loop below indexes want by the size of got.
      ASSERT_EQ(got.size(), want.size()) << alphabet << " " << b.low << ".." << b.high;
      for (size_t m = 0; m < got.size(); ++m) {
        EXPECT_EQ(got[m].row1, want[m].row1);
        EXPECT_EQ(got[m].row2, want[m].row2);
        EXPECT_EQ(got[m].distance, want[m].distance);
      }
    }
  }
}

TEST(ModMatch, TheSearchStopsWhenAskedTo) {
  const std::vector<QString> keys{Q("a"), Q("b"), Q("c"), Q("d")};
  const std::vector<bool> present(4, true);
  int rows = 0;
  // Answering false after the second row ends the search, but the pairs of that row stay in the
  // result: 2 rows times 4 keys are 8.
  const auto got = tl::MatchKeySets(keys, present, keys, present, 0, 1, 10, [&](int32_t done, size_t) {
    rows = done;
    return done < 2;
  });
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(got.size(), 8u);  // rows a and b, each within 1 of all four keys
}

TEST(ModMatch, PreparingAndLongSearchesReportAndStop) {
  // 2500 keys of table 2 that are all looked at and none matched (distance 4, bounds 0..3).
  const std::vector<QString> keys1{Q("abcd"), Q("abce")};
  const std::vector<QString> keys2(2500, Q("wxyz"));
  const std::vector<bool> present1(keys1.size(), true), present2(keys2.size(), true);
  struct Case {
    const char* what;
    int stopAtPrepare;  // the call of onPrepare that answers false; 0: none
    int stopAtStep;     // the call of onStep that answers false; 0: none
    int prepares, steps, rows;
  } cases[] = {
      // 2 * (2 + 2500) keys prepared: a call per 1000, then the end; 2 steps per row of table 1.
      {"whole run", 0, 0, 6, 4, 2},
      {"stopped while preparing", 2, 0, 2, 0, 0},
      {"stopped in the first row's search", 0, 1, 6, 1, 0},
      {"stopped in the second row's search", 0, 4, 6, 4, 1},
  };
  for (const Case& c : cases) {
    int prepares = 0, steps = 0, rows = 0;
    int64_t lastDone = -1, lastTotal = -1;
    const auto got = tl::MatchKeySets(
        keys1, present1, keys2, present2, 0, 3, 10,
        [&](int32_t, size_t) { return ++rows > 0; },
        [&](int64_t done, int64_t total) {
          lastDone = done;
          lastTotal = total;
          // The count is 1 on the first call, so a stop value of 0 never equals it and the run
          // goes through.
          return ++prepares != c.stopAtPrepare;
        },
        [&] { return ++steps != c.stopAtStep; });
    EXPECT_TRUE(got.empty()) << c.what;
    EXPECT_EQ(prepares, c.prepares) << c.what;
    EXPECT_EQ(steps, c.steps) << c.what;
    EXPECT_EQ(rows, c.rows) << c.what;
    // Only a preparation that ran to its end must have reported as many keys done as there are in
    // total.
    if (c.stopAtPrepare == 0) {
      EXPECT_EQ(lastDone, lastTotal) << c.what;
    }
  }
}

}  // namespace
}  // namespace tltest
