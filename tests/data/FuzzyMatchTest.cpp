// Fuzzy matching: the key texts, the matcher against an all-pairs comparison, the work files,
// the table object's two matching operations and the in-memory result recordset.
#include "data/table/FuzzyMatch.h"

#include "data/ado/AdoTypes.h"
#include "data/ado/MemoryRecordset.h"
#include "data/ado/SqliteProvider.h"
#include "data/access/StatementExec.h"
#include "data/table/clsADOTable.h"
#include "shared/Paths.h"

#include "TableObjectTestSupport.h"

#include <QDir>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include <sqlite3.h>

using namespace tl;

namespace {

// Plain Levenshtein distance, written independently of the matcher's banded and bit-parallel
// ones; with cap >= 0, any distance above cap comes back as cap + 1 (a row of the table whose
// least entry exceeds cap can only lead to larger ones).
int Reference(const QByteArray& a, const QByteArray& b, int cap = -1) {
  if (cap >= 0 && std::abs(a.size() - b.size()) > cap) return cap + 1;
  std::vector<int> rows(2 * (static_cast<size_t>(b.size()) + 1));
  int* prev = rows.data();
  int* cur = prev + b.size() + 1;
  for (int j = 0; j <= b.size(); ++j) prev[j] = j;
  for (int i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    int least = i;
    for (int j = 1; j <= b.size(); ++j) {
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      least = std::min(least, cur[j]);
    }
    if (cap >= 0 && least > cap) return cap + 1;
    std::swap(prev, cur);
  }
  return cap >= 0 ? std::min(prev[b.size()], cap + 1) : prev[b.size()];
}

// Keys of the kinds the filter has to get right: empty and very short keys (which cannot share
// q-grams), near copies of other keys, and unrelated keys, over a small alphabet so that many
// pairs lie within a few edits.
std::vector<QByteArray> RandomKeys(int n, const char* alphabet, int maxLen, unsigned seed) {
  std::mt19937 rng(seed);
  const int letters = static_cast<int>(std::strlen(alphabet));
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<QByteArray> keys;
  for (int r = 0; r < n; ++r) {
    QByteArray key;
    if (!keys.empty() && pick(0, 2) == 0) {
      key = keys[static_cast<size_t>(pick(0, static_cast<int>(keys.size()) - 1))];
      for (int e = pick(0, 3); e > 0; --e) {
        const int op = pick(0, 2);
        if (op == 0 || key.isEmpty()) key.insert(pick(0, static_cast<int>(key.size())), alphabet[pick(0, letters - 1)]);
        else if (op == 1) key.remove(pick(0, static_cast<int>(key.size()) - 1), 1);
        else key[pick(0, static_cast<int>(key.size()) - 1)] = alphabet[pick(0, letters - 1)];
      }
    } else {
      for (int l = pick(0, maxLen); l > 0; --l) key += alphabet[pick(0, letters - 1)];
    }
    keys.push_back(key);
  }
  return keys;
}

// Row -> its matches (row, score) as Next walks them.
std::vector<std::vector<std::pair<int, int>>> Walk(FuzzyKeyMatcher& m, int rows) {
  std::vector<std::vector<std::pair<int, int>>> out(static_cast<size_t>(rows) + 1);
  for (int r = 1; r <= rows; ++r) {
    int32_t score = -1;
    for (int32_t hit = m.Next(r, 1, score); hit > 0; hit = m.Next(r, hit + 1, score))
      out[static_cast<size_t>(r)].emplace_back(hit, score);
  }
  return out;
}

}  // namespace

TEST(NormalizeKey, KeepsUpperCasedAsciiLettersAndDigitsOnly) {
  const std::pair<Variant, QString> cases[] = {
      {Variant("ACME Ltd."), "ACMELTD"},
      {Variant("Acme, Ltd"), "ACMELTD"},
      {Variant("ACME,Berlin"), "ACMEBERLIN"},
      {Variant("!!! ,;"), ""},
      {Variant::Null(), ""},
      {Variant("Café Zürich 12"), "CAFZRICH12"},
      {Variant("straße"), "STRAE"},  // no expansion to "SS": accented and special letters go
      {Variant(12.5), "125"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(NormalizeKey(value), expected) << value.ToString().toStdString();
}

TEST(KeyEditDistance, AgreesWithThePlainDistanceAndStopsPastItsLimit) {
  const std::vector<QByteArray> keys = RandomKeys(150, "ABC", 12, 7);
  for (size_t i = 0; i < keys.size(); ++i) {
    for (size_t j = 0; j < keys.size(); j += 3) {
      const int d = Reference(keys[i], keys[j]);
      ASSERT_EQ(KeyEditDistance(keys[i], keys[j]), d);
      for (int limit : {0, 1, 2, 4}) {
        const int bounded = KeyEditDistance(keys[i], keys[j], limit);
        ASSERT_EQ(bounded, d <= limit ? d : limit + 1)
            << keys[i].constData() << " / " << keys[j].constData() << " limit " << limit;
      }
    }
  }
}

TEST(FuzzyKeyMatcher, FindsExactlyThePairsAnAllPairsComparisonFinds) {
  struct Data {
    const char* alphabet;
    int maxLen;
    unsigned seed;
    int rows;
  };
  // Two letters: most pairs are near, so nearly everything is a candidate. The full alphabet:
  // few pairs are near, so the filter has to find them among many. Long keys: past the 64 bytes
  // the bit-parallel comparison handles.
  const Data sets[] = {{"AB", 9, 1, 600}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 16, 2, 1500}, {"ABC", 90, 3, 200}};
  const std::pair<int, int> bounds[] = {{0, 0}, {0, 1}, {1, 2}, {0, 3}, {2, 5}, {3, 1}, {-4, 2}};
  for (const Data& data : sets) {
    const std::vector<QByteArray> keys = RandomKeys(data.rows, data.alphabet, data.maxLen, data.seed);
    const int n = static_cast<int>(keys.size());
    std::vector<uint8_t> dist(static_cast<size_t>(n) * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        const uint8_t d = static_cast<uint8_t>(Reference(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(j)], 6));
        dist[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(j)] = d;
        dist[static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i)] = d;
      }
    for (const auto& [low, high] : bounds) {
      std::vector<std::vector<std::pair<int, int>>> expected(static_cast<size_t>(n) + 1);
      long long pairs = 0;
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          const int d = dist[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(j)];
          if (j != i && d >= std::max(low, 0) && d <= high) expected[static_cast<size_t>(i) + 1].emplace_back(j + 1, d);
        }
        pairs += static_cast<long long>(expected[static_cast<size_t>(i) + 1].size());
      }
      if (high >= 1 && high >= low) {
        EXPECT_GT(pairs, n / 10) << "the data should hold pairs within " << high;
      }
      FuzzyKeyMatcher m;
      m.Prepare(keys, low, high);
      const auto found = Walk(m, n);
      for (int r = 1; r <= n; ++r) {
        ASSERT_EQ(found[static_cast<size_t>(r)], expected[static_cast<size_t>(r)])
            << data.alphabet << " row " << r << " key '" << keys[static_cast<size_t>(r) - 1].constData() << "' bounds "
            << low << ".." << high;
      }
    }
  }
}

// An index of more pieces than one block of its sort (its blocks merged) finds what a direct
// comparison finds; its progress runs from 0 to 100 without going back, and a progress that
// answers false stops the build and leaves no rows.
TEST(FuzzyKeyMatcher, ABuildOfManyKeysReportsProgressAndStopsWhenAsked) {
  const std::vector<QByteArray> keys = RandomKeys(60000, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 9, 11);
  const int n = static_cast<int>(keys.size());
  FuzzyKeyMatcher m;
  std::vector<int> seen;
  ASSERT_TRUE(m.Prepare(keys, 0, 1, [&](int percent) {
    seen.push_back(percent);
    return true;
  }));
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(m.Rows(), n);
  // Every 600th row against all others.
  for (int r = 1; r <= n; r += 600) {
    std::vector<std::pair<int, int>> expected, found;
    for (int j = 1; j <= n; ++j) {
      if (j == r) continue;
      const int d = KeyEditDistance(keys[static_cast<size_t>(r) - 1], keys[static_cast<size_t>(j) - 1], 1);
      if (d <= 1) expected.emplace_back(j, d);
    }
    int32_t score = 0;
    for (int32_t at = m.Next(r, 1, score); at > 0; at = m.Next(r, at + 1, score)) found.emplace_back(at, score);
    ASSERT_EQ(found, expected) << "row " << r;
  }

  // Stopped at each of its steps in turn: no rows, no matches.
  for (size_t stopAt = 0; stopAt < seen.size(); stopAt += std::max<size_t>(1, seen.size() / 5)) {
    size_t calls = 0;
    FuzzyKeyMatcher stopped;
    EXPECT_FALSE(stopped.Prepare(keys, 0, 1, [&](int) { return calls++ < stopAt; })) << stopAt;
    EXPECT_EQ(calls, stopAt + 1);
    EXPECT_EQ(stopped.Rows(), 0);
    int32_t score = 0;
    EXPECT_EQ(stopped.Next(1, 1, score), 0);
  }
}

TEST(FuzzyKeyMatcher, StartSkipsEarlierRowsAndUnknownRowsMatchNothing) {
  FuzzyKeyMatcher m;
  m.Prepare({"ABCD", "ABCE", "XYZ", "ABCF", "ABCD"}, 0, 1);
  int32_t score = -1;
  EXPECT_EQ(m.Next(1, 1, score), 2);
  EXPECT_EQ(score, 1);
  EXPECT_EQ(m.Next(1, 3, score), 4);
  EXPECT_EQ(m.Next(1, 5, score), 5);
  EXPECT_EQ(score, 0);  // an equal key of another row is at distance 0
  EXPECT_EQ(m.Next(1, 6, score), 0);
  EXPECT_EQ(m.Next(2, 0, score), 1);  // a start below 1 counts as 1
  EXPECT_EQ(m.Next(3, 1, score), 0);
  EXPECT_EQ(m.Next(0, 1, score), 0);
  EXPECT_EQ(m.Next(6, 1, score), 0);
}

// The work files as the table object writes them, read back by the matching run.
class WorkFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tltest::FreshDir(QStringLiteral("work")); }
  void TearDown() override { qxFuzzyColumMatchFinit(); }
  void Write(const std::vector<QByteArray>& keys, const std::vector<std::pair<int32_t, int32_t>>& extra = {}) {
    QByteArray dat, idx;
    auto entry = [&](int32_t offset, int32_t length) {
      uchar b[8];
      qToLittleEndian<qint32>(offset, b);
      qToLittleEndian<qint32>(length, b + 4);
      idx.append(reinterpret_cast<const char*>(b), 8);
    };
    for (const QByteArray& k : keys) {
      entry(static_cast<int32_t>(dat.size()), static_cast<int32_t>(k.size()));
      dat += k;
      dat += '\0';
    }
    for (const auto& [o, l] : extra) entry(o, l);
    datPath_ = tltest::WriteFile(dir_ + QStringLiteral("/k.dat"), dat);
    idxPath_ = tltest::WriteFile(dir_ + QStringLiteral("/k.idx"), idx);
  }
  std::vector<int> Matches(int row) {
    std::vector<int> out;
    int32_t score = 0;
    for (int32_t m = qxNextFuzzyColumMatch(row, 1, score); m > 0; m = qxNextFuzzyColumMatch(row, m + 1, score))
      out.push_back(m);
    return out;
  }
  QString dir_, datPath_, idxPath_;
};

TEST_F(WorkFiles, TheRunGoesByTheLengthsItIsGiven) {
  Write({"ACME", "ACNE", "ACME", "ACMEX"});
  // Only the first two index entries count: the rest of the file is as if never written.
  qxFuzzyColumMatchInit(datPath_, FileLength(datPath_), idxPath_, 16, 4, 0, 1);
  EXPECT_EQ(Matches(1), std::vector<int>{2});
  EXPECT_EQ(Matches(3), std::vector<int>{});
  qxFuzzyColumMatchInit(datPath_, FileLength(datPath_), idxPath_, FileLength(idxPath_), 4, 0, 1);
  EXPECT_EQ(Matches(1), (std::vector<int>{2, 3, 4}));
  qxFuzzyColumMatchFinit();
  EXPECT_EQ(Matches(1), std::vector<int>{});
}

TEST_F(WorkFiles, DamagedEntriesAndWildCountsMatchNothing) {
  Write({"ACME", "ACNE"}, {{3, 400}, {-1, 2}, {2, -5}});
  qxFuzzyColumMatchInit(datPath_, FileLength(datPath_), idxPath_, FileLength(idxPath_), 2'000'000'000, 0, 3);
  EXPECT_EQ(Matches(1), std::vector<int>{2});
  for (int row : {3, 4, 5, 6, 1'999'999'999}) EXPECT_EQ(Matches(row), std::vector<int>{}) << row;
  qxFuzzyColumMatchInit(dir_ + QStringLiteral("/missing.dat"), 10, idxPath_, 16, 2, 0, 3);
  EXPECT_EQ(Matches(1), std::vector<int>{});
}

TEST(QxTest, ScoresThePairAndLeavesTheTextAlone) {
  QByteArray text("ACMELTD");
  EXPECT_EQ(qxTest(text, "ACMELIMITED"), 4);
  EXPECT_EQ(qxTest(text, "ACMELTD"), 0);
  EXPECT_EQ(text, QByteArray("ACMELTD"));
}

// ---- The table object's operations ----------------------------------------------------------

namespace {

class FuzzyTable : public tltest::TableObjectTest {
 protected:
  void SetUp() override {
    TableObjectTest::SetUp();
    previousStatus_ = SetStatusSink(&status_);
    tempFolder_ = TempFolder;
    TempFolder = tltest::FreshDir(QStringLiteral("temp")) + QLatin1Char('/');
    Exec("CREATE TABLE [Firms] ([Name] TEXT(20), [City] TEXT(20), [Code] LONG)");
  }
  void TearDown() override {
    ScriptRunDepth = 0;
    bTestSetRunning = false;
    SetTestSetRelayHooks({});
    TempFolder = tempFolder_;
    SetStatusSink(previousStatus_);
    TableObjectTest::TearDown();
  }
  void Insert(std::initializer_list<const char*> rows) {
    for (const char* r : rows) Exec(QStringLiteral("INSERT INTO [Firms] VALUES (%1)").arg(QString::fromUtf8(r)));
  }
  // The result's rows read from the first on, values joined by "|".
  static QStringList Read(const std::shared_ptr<ado::Recordset>& rs) {
    QStringList out;
    if (!rs) return out;
    (void)rs->MoveFirst();
    for (; !rs->IsEOF(); (void)rs->MoveNext()) {
      QStringList values;
      for (int i = 0; i < rs->FieldCount(); ++i) values << rs->Value(i).ToString();
      out << values.join(QLatin1Char('|'));
    }
    return out;
  }
  std::shared_ptr<ado::Recordset> MatchEX(QStringList keys, int low, int high, int maxMatches,
                                          const QString& where = QString()) {
    clsADOTable t;
    EXPECT_TRUE(t.Init(conn_, nullptr, QStringLiteral("Firms")));
    std::vector<Variant> k{Variant()};
    for (const QString& key : keys) k.emplace_back(key);
    EXPECT_FALSE(t.SetKeysFromArray(k));
    return t.FuzzyColumnMatchEX(Variant(keys.join(QLatin1Char(','))), Variant(low), Variant(high), Variant(maxMatches),
                                Variant(where));
  }
  QString Dat() const { return TempFolder + QStringLiteral("svTempTFuzzy.dat"); }
  QString Idx() const { return TempFolder + QStringLiteral("svTempTFuzzy.idx"); }

  RecordingStatusSink status_;
  StatusSink* previousStatus_ = nullptr;
  QString tempFolder_;
};

}  // namespace

TEST_F(FuzzyTable, WorkFilesHoldTheKeyTextsAndTheirOffsets) {
  Insert({"'a-b', 'x', 1", "'A.b c', 'x', 2", "'z', 'x', 3"});
  auto rs = MatchEX({"Name"}, 0, 0, 5);
  ASSERT_TRUE(rs);
  EXPECT_EQ(tltest::ReadFile(Dat()), QByteArray("AB\0ABC\0Z\0", 9));
  const QByteArray idx = tltest::ReadFile(Idx());
  ASSERT_EQ(idx.size(), 24);
  const int32_t expected[] = {0, 2, 3, 3, 7, 1};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(idx.constData()) + 4 * i), expected[i]) << i;
}

TEST_F(FuzzyTable, PairsComeInBothOrdersRankedByDistanceWithTheRawKeyValues) {
  Insert({"'ACME Ltd.', 'Berlin', 1", "'Zeta', 'Rome', 2", "'Acme, Ltd', 'Berlin', 3", "'ACME Limited', 'Berlin', 4",
          "'Acme Ltd', 'Bern', 5"});
  auto rs = MatchEX({"Name"}, 0, 4, 10);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->FieldCount(), 5);
  const char* names[] = {"MatchRank", "Group1", "Row1", "Group2", "Row2"};
  for (int f = 0; f < 5; ++f) EXPECT_EQ(rs->Field(f).name, QString::fromLatin1(names[f]));
  EXPECT_EQ(rs->Field(0).type, adInteger);
  for (int f = 1; f < 5; ++f) {
    EXPECT_EQ(rs->Field(f).type, adVarWChar);  // the first key column's type and size
    EXPECT_EQ(rs->Field(f).definedSize, 20);
  }
  // ACMELTD (rows 1, 3, 5) are equal; ACMELIMITED (row 4) is 4 edits away; ZETA is far off.
  EXPECT_EQ(Read(rs), (QStringList{"0|ACME Ltd.|1|Acme, Ltd|3", "0|ACME Ltd.|1|Acme Ltd|5", "0|Acme, Ltd|3|ACME Ltd.|1",
                                   "0|Acme, Ltd|3|Acme Ltd|5", "0|Acme Ltd|5|ACME Ltd.|1", "0|Acme Ltd|5|Acme, Ltd|3",
                                   "4|ACME Ltd.|1|ACME Limited|4", "4|Acme, Ltd|3|ACME Limited|4",
                                   "4|ACME Limited|4|ACME Ltd.|1", "4|ACME Limited|4|Acme, Ltd|3",
                                   "4|ACME Limited|4|Acme Ltd|5", "4|Acme Ltd|5|ACME Limited|4"}));
  EXPECT_FALSE(status_.bVisible);
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(FuzzyTable, TwoKeysAreComparedJoinedAndReportedWithTheirComma) {
  Insert({"'ACME', 'Berlin', 1", "'Acme', 'Berlyn', 2", "'ACME', 'Oslo', 3"});
  auto rs = MatchEX({"Name", "City"}, 1, 2, 10);
  EXPECT_EQ(Read(rs), (QStringList{"1|ACME,Berlin|1|Acme,Berlyn|2", "1|Acme,Berlyn|2|ACME,Berlin|1"}));
  EXPECT_EQ(tltest::ReadFile(Dat()), QByteArray("ACMEBERLIN\0ACMEBERLYN\0ACMEOSLO\0", 31));
}

TEST_F(FuzzyTable, MaxMatchesKeepsTheFirstMatchesOfEachRow) {
  Insert({"'ABCD', '', 1", "'ABCX', '', 2", "'ABXD', '', 3", "'AXCD', '', 4", "'XBCD', '', 5", "'ABCDE', '', 6"});
  QStringList rowOne;
  for (const QString& line : Read(MatchEX({"Name"}, 1, 1, 2)))
    if (line.section(QLatin1Char('|'), 2, 2) == QLatin1String("1")) rowOne << line.section(QLatin1Char('|'), 4, 4);
  EXPECT_EQ(rowOne, (QStringList{"2", "3"}));
  EXPECT_TRUE(Read(MatchEX({"Name"}, 1, 1, 0)).isEmpty());
}

TEST_F(FuzzyTable, RowsArePositionsInTheSelectionAndEmptyKeysStillSearch) {
  // Selected by the condition: "--" (key text empty, but its key list is not: searched), AB, AC,
  // Null (key list empty: not searched, but found by others) and Q.
  Insert({"'AB', '', 1", "'--', '', 2", "'AB', '', 3", "'AC', '', 4", "Null, '', 5", "'Q', '', 6"});
  auto rs = MatchEX({"Name"}, 1, 1, 10, QStringLiteral("[Code] > 1"));
  EXPECT_EQ(Read(rs), (QStringList{"1|--|1|Q|5", "1|AB|2|AC|3", "1|AC|3|AB|2", "1|Q|5|--|1", "1|Q|5||4"}));
  const QByteArray idx = tltest::ReadFile(Idx());
  ASSERT_EQ(idx.size(), 40);
  auto entry = [&](int i) { return qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(idx.constData()) + 4 * i); };
  EXPECT_EQ(entry(0), 0);
  EXPECT_EQ(entry(1), 0);  // "--"
  EXPECT_EQ(entry(2), 1);
  EXPECT_EQ(entry(7), 0);  // Null
  EXPECT_EQ(entry(8), 8);
}

TEST_F(FuzzyTable, AWorkFileThatCannotBeCreatedIsReportedAndGivesNoResult) {
  Insert({"'AB', '', 1", "'AC', '', 2"});
  const QString folder = TempFolder;
  // No folder at all: the key file fails first, with its fixed text.
  TempFolder = folder + QStringLiteral("missing/");
  EXPECT_FALSE(MatchEX({"Name"}, 0, 1, 5));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("Error creating ") + folder + QStringLiteral("missing/svTempTFuzzy.dat"));
  EXPECT_EQ(messages_.calls[0].buttons, vbCritical);
  EXPECT_TRUE(status_.bVisible) << "the caller hides the window";

  // A folder in the index file's place: the index file fails.
  TempFolder = folder;
  ASSERT_TRUE(QDir().mkpath(Idx()));
  messages_.calls.clear();
  EXPECT_FALSE(MatchEX({"Name"}, 0, 1, 5));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("Error creating ") + Idx());
}

TEST_F(FuzzyTable, ASourceThatCannotBeOpenedGivesNoResultAndTheLastError) {
  Insert({"'AB', '', 1"});
  EXPECT_FALSE(MatchEX({"Name"}, 0, 1, 5, QStringLiteral("[NoSuchColumn] = ")));
  EXPECT_NE(LastErrorNumber, 0);
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(FuzzyTable, ACancelInTheSecondPassKeepsThePairsFoundSoFar) {
  Insert({"'AB', '', 1", "'AC', '', 2", "'AD', '', 3", "'AE', '', 4"});
  // Polls: four in the first pass, one as the index build starts and one as it ends, then one
  // after each pair added; the eighth is after the second pair of row 1.
  status_.cancelAtPoll = 8;
  auto rs = MatchEX({"Name"}, 1, 1, 10);
  EXPECT_EQ(Read(rs), (QStringList{"1|AB|1|AC|2", "1|AB|1|AD|3"}));
  EXPECT_FALSE(status_.bVisible);
}

// The index build looks at Cancel from its start: a Cancel while the keys were written builds no
// index, and no row is searched.
TEST_F(FuzzyTable, ACancelInTheFirstPassWritesNoMoreKeysAndSearchesNoRow) {
  Insert({"'AB', '', 1", "'AC', '', 2", "'AD', '', 3", "'AE', '', 4"});
  status_.cancelAtPoll = 3;  // rows 1 and 2 are written, then the writing stops
  auto rs = MatchEX({"Name"}, 1, 1, 10);
  EXPECT_EQ(tltest::ReadFile(Idx()).size(), 16);
  EXPECT_EQ(Read(rs), QStringList{});
  EXPECT_EQ(LastErrorNumber, ado::err::kCancelled);
  EXPECT_FALSE(status_.bVisible);
}

TEST_F(FuzzyTable, ATestSetRunRelaysItsProgressInsteadOfTheStatusWindow) {
  Insert({"'AB', '', 1", "'AC', '', 2"});
  QStringList relayed;
  TestSetRelayHooks hooks;
  hooks.status = [&](const std::optional<QString>& m1, const std::optional<QString>& m2, int pc) {
    relayed << QStringLiteral("status:%1|%2|%3").arg(m1.value_or(QStringLiteral("-")), m2.value_or(QStringLiteral("-"))).arg(pc);
  };
  hooks.progress = [&](int pc) { relayed << QStringLiteral("progress:%1").arg(pc); };
  SetTestSetRelayHooks(hooks);
  bTestSetRunning = true;
  auto rs = MatchEX({"Name"}, 1, 1, 10);
  bTestSetRunning = false;
  EXPECT_EQ(Read(rs).size(), 2);
  EXPECT_EQ(relayed, (QStringList{"status:-|Performing Fuzzy Column Match|-1", "progress:-1",
                                  "status:-|Creating Work Tables...|-1", "status:-|Complete.|-1", "progress:100"}));
  EXPECT_FALSE(status_.calls.contains(QStringLiteral("shown:1")));
}

TEST_F(FuzzyTable, TheResultSavesAsATableInRankOrder) {
  Insert({"'ABCD', '', 1", "'ABXY', '', 2", "'ABCE', '', 3"});
  auto rs = MatchEX({"Name"}, 0, 2, 10);
  ASSERT_TRUE(rs);
  ASSERT_TRUE(svRsToTable(conn_, rs, QStringLiteral("FirmsFuzzy")));
  EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM [FirmsFuzzy]")),
            (QStringList{"1|ABCD|1|ABCE|3", "1|ABCE|3|ABCD|1", "2|ABCD|1|ABXY|2", "2|ABXY|2|ABCD|1", "2|ABXY|2|ABCE|3",
                         "2|ABCE|3|ABXY|2"}));
  (void)rs->Close();
}

TEST_F(FuzzyTable, SingleColumnMatchComparesEveryOrderedPairOfKeyTexts) {
  Insert({"'Acme Ltd', '', 1", "'ACME-LTD', '', 2", "'Acme Lts', '', 3", "Null, '', 4", "'Zenith', '', 5"});
  clsADOTable t;
  ASSERT_TRUE(t.Init(conn_, nullptr, QStringLiteral("Firms")));
  auto rs = t.FuzzyColumnMatch(QStringLiteral("Name"), Variant(2), false);
  ASSERT_TRUE(rs);
  ASSERT_EQ(rs->FieldCount(), 3);
  EXPECT_EQ(rs->Field(1).name, QStringLiteral("Name"));
  EXPECT_EQ(rs->Field(2).name, QStringLiteral("Name2"));
  // Equal key texts (distance 0) are no fuzzy match; Null takes no part.
  EXPECT_EQ(Read(rs), (QStringList{"1|ACMELTD|ACMELTS", "1|ACMELTD|ACMELTS", "1|ACMELTS|ACMELTD", "1|ACMELTS|ACMELTD"}));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("Fuzzy Column Match Complete\n\nProcessed 5 rows. 4 rows matched"));
  EXPECT_EQ(messages_.calls[0].buttons, vbInformation);

  messages_.calls.clear();
  ScriptRunDepth = 1;
  EXPECT_EQ(Read(t.FuzzyColumnMatch(QStringLiteral("Name"), Variant(0), false)), QStringList{});
  EXPECT_TRUE(messages_.calls.empty()) << "no completion box while a script runs";
}

// Both matchers read their keys in one forward pass: the source statement runs once, with no
// count of its own and no second run to come back to the first row.
TEST_F(FuzzyTable, KeysAreReadInOneForwardPass) {
  Insert({"'ABCD', 'x', 1", "'ABXD', 'y', 2", "'ABCE', 'z', 3", "'QQQQ', 'x', 4"});
  QStringList statements;
  sqlite3* db = ado::SqliteHandle(*conn_);
  sqlite3_trace_v2(
      db, SQLITE_TRACE_STMT,
      [](unsigned, void* ctx, void* p, void*) {
        static_cast<QStringList*>(ctx)->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(p))));
        return 0;
      },
      &statements);
  clsADOTable t;
  ASSERT_TRUE(t.Init(conn_, nullptr, QStringLiteral("Firms")));
  statements.clear();
  EXPECT_EQ(Read(t.FuzzyColumnMatch(QStringLiteral("Name"), Variant(1), false)).size(), 4);
  const QStringList single = statements;
  auto ex = MatchEX({"Name"}, 0, 1, 10);
  ASSERT_TRUE(ex);
  (void)ex->Close();
  const QStringList both = statements;
  sqlite3_trace_v2(db, 0, nullptr, nullptr);
  const QString keys = QStringLiteral("SELECT \"Name\" FROM \"Firms\"");
  EXPECT_EQ(single.count(keys), 1) << single.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(both.count(keys), 2) << both.join(QLatin1Char('\n')).toStdString();
  for (const QString& s : both) EXPECT_FALSE(s.contains(QStringLiteral("count(*) FROM ("), Qt::CaseInsensitive)) << s.toStdString();
}

TEST_F(FuzzyTable, SingleColumnMatchCancelledSaysSo) {
  Insert({"'AB', '', 1", "'AC', '', 2", "'AD', '', 3"});
  clsADOTable t;
  ASSERT_TRUE(t.Init(conn_, nullptr, QStringLiteral("Firms")));
  status_.cancelAtPoll = 4;  // three polls while reading, the fourth after the first row compared
  auto rs = t.FuzzyColumnMatch(QStringLiteral("Name"), Variant(1), false);
  EXPECT_EQ(Read(rs), (QStringList{"1|AB|AC", "1|AB|AD"}));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_TRUE(messages_.calls[0].prompt.startsWith(QStringLiteral("Fuzzy Column Match Cancelled\n\nProcessed 3 rows. 2")));
}

// ---- The in-memory result recordset ---------------------------------------------------------

namespace {

std::shared_ptr<ado::MemoryRecordset> RankedSet() {
  auto rs = std::make_shared<ado::MemoryRecordset>();
  ado::FieldInfo rank;
  rank.name = QStringLiteral("MatchRank");
  rank.type = adInteger;
  ado::FieldInfo label;
  label.name = QStringLiteral("Label");
  label.type = adVarWChar;
  label.definedSize = 3;
  EXPECT_FALSE(rs->AppendField(rank));
  EXPECT_FALSE(rs->AppendField(label));
  EXPECT_FALSE(rs->Open());
  return rs;
}

void Add(const std::shared_ptr<ado::MemoryRecordset>& rs, const Variant& rank, const Variant& label) {
  ASSERT_FALSE(rs->AddNew());
  ASSERT_FALSE(rs->SetValue(0, rank));
  ASSERT_FALSE(rs->SetValue(1, label));
  ASSERT_FALSE(rs->Update());
}

QStringList ReadAll(const std::shared_ptr<ado::MemoryRecordset>& rs) {
  QStringList out;
  (void)rs->MoveFirst();
  for (; !rs->IsEOF(); (void)rs->MoveNext())
    out << rs->Value(0).ToString() + QLatin1Char(':') + rs->Value(1).ToString();
  return out;
}

}  // namespace

TEST(MemoryRecordset, RowsAddedAfterTheSortKeyAreReadInOrderEqualKeysAsAdded) {
  auto rs = RankedSet();
  EXPECT_TRUE(rs->IsBOF());
  EXPECT_TRUE(rs->IsEOF());
  EXPECT_EQ(rs->RecordCount(), 0);
  EXPECT_FALSE(rs->SetSort(QStringLiteral("MatchRank")));
  Add(rs, 3, "c");
  EXPECT_EQ(rs->Value(1).ToString(), QStringLiteral("c"));  // the new row is current
  Add(rs, 1, "a1");
  Add(rs, Variant::Null(), "n");
  Add(rs, 1, "a2");
  Add(rs, 2, "b");
  EXPECT_EQ(rs->RecordCount(), 5);
  EXPECT_EQ(ReadAll(rs), (QStringList{":n", "1:a1", "1:a2", "2:b", "3:c"}));
  EXPECT_FALSE(rs->MoveLast());
  EXPECT_EQ(rs->AbsolutePosition(), 5);
  EXPECT_FALSE(rs->MovePrevious());
  EXPECT_EQ(rs->Value(1).ToString(), QStringLiteral("b"));
  EXPECT_FALSE(rs->SetSort(QStringLiteral("MatchRank DESC")));
  EXPECT_EQ(ReadAll(rs), (QStringList{"3:c", "2:b", "1:a1", "1:a2", ":n"}));
  EXPECT_EQ(rs->SetSort(QStringLiteral("Nothing")).number, ado::err::kItemNotFound);
  EXPECT_EQ(rs->MoveNext().number, ado::err::kNoCurrentRecord);
}

TEST(MemoryRecordset, ValuesTakeTheirFieldsKindWithoutLosingAnything) {
  auto rs = RankedSet();
  Add(rs, "42", 7);                 // a numeric text into a number field, a number into text
  Add(rs, "ACME,Berlin", "long text");  // neither fits: kept as given, not cut
  (void)rs->MoveFirst();
  EXPECT_EQ(rs->Value(0), Variant(42LL));
  EXPECT_EQ(rs->Value(1), Variant("7"));
  (void)rs->MoveNext();
  EXPECT_EQ(rs->Value(0), Variant("ACME,Berlin"));
  EXPECT_EQ(rs->Value(1), Variant("long text"));
  EXPECT_FALSE(rs->Close());
  EXPECT_EQ(rs->MoveFirst().number, ado::err::kObjectClosed);
}
