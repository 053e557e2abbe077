#include "analysis/combine/modMatch.h"


#include <QHash>

#include <algorithm>
#include <cstdlib>

namespace tl {

namespace {

// Texts as code points, and the same texts with each distinct code point replaced by one byte
// when there are at most 256 of them: the distance only asks whether two characters are equal,
// so the byte form has exactly the distance of the texts.
class Alphabet {
 public:
  bool Add(const QString& text) {
    for (const uint c : text.toUcs4()) {
      if (codes_.contains(c)) continue;
      if (codes_.size() >= 256) return false;
      codes_.insert(c, static_cast<char>(static_cast<uint8_t>(codes_.size())));
    }
    return true;
  }
  QByteArray Encode(const QString& text) const {
    const QList<uint> ucs = text.toUcs4();
    QByteArray out;
    out.reserve(ucs.size());
    for (const uint c : ucs) out += codes_.value(c);
    return out;
  }

 private:
  QHash<uint, char> codes_;
};

// The plain table over code points, two rows of 32-bit counts.
int32_t WideDistance(const QList<uint>& a, const QList<uint>& b, int32_t limit) {
  const auto la = static_cast<int32_t>(a.size());
  const auto lb = static_cast<int32_t>(b.size());
  std::vector<int32_t> prev(static_cast<size_t>(lb) + 1);
  std::vector<int32_t> cur(static_cast<size_t>(lb) + 1);
  for (int32_t j = 0; j <= lb; ++j) prev[static_cast<size_t>(j)] = j;
  for (int32_t i = 1; i <= la; ++i) {
    cur[0] = i;
    int32_t rowMin = i;
    for (int32_t j = 1; j <= lb; ++j) {
      const int32_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[static_cast<size_t>(j)] = Min3(prev[static_cast<size_t>(j)] + 1, cur[static_cast<size_t>(j) - 1] + 1,
                                         prev[static_cast<size_t>(j) - 1] + cost);
      rowMin = std::min(rowMin, cur[static_cast<size_t>(j)]);
    }
    if (limit >= 0 && rowMin > limit) return limit + 1;
    std::swap(prev, cur);
  }
  const int32_t d = prev[static_cast<size_t>(lb)];
  return limit >= 0 && d > limit ? limit + 1 : d;
}

}  // namespace

int32_t Min3(int32_t a, int32_t b, int32_t c) { return std::min({a, b, c}); }

int32_t EditDistance(const QString& s, const QString& t, int32_t limit) {
  Alphabet alphabet;
  if (alphabet.Add(s) && alphabet.Add(t)) return KeyEditDistance(alphabet.Encode(s), alphabet.Encode(t), limit);
  return WideDistance(s.toUcs4(), t.toUcs4(), limit);
}

std::vector<KeyMatch> MatchKeySets(const std::vector<QString>& keys1, const std::vector<bool>& present1,
                                   const std::vector<QString>& keys2, const std::vector<bool>& present2, int32_t low,
                                   int32_t high, int32_t maxMatches, const std::function<bool(int32_t rowsDone, size_t found)>& onRow,
                                   const std::function<bool(int64_t keysDone, int64_t keysTotal)>& onPrepare,
                                   const std::function<bool()>& onStep) {
  std::vector<KeyMatch> matches;
  low = std::max(0, low);
  const auto n1 = static_cast<int32_t>(keys1.size());
  const auto n2 = static_cast<int32_t>(keys2.size());
  auto present = [](const std::vector<bool>& flags, int32_t i) { return i < static_cast<int32_t>(flags.size()) && flags[static_cast<size_t>(i)]; };
  // Preparing passes over every key twice (the alphabet, then the encoding): the count runs over
  // both passes.
  const int64_t prepareTotal = 2 * (static_cast<int64_t>(n1) + n2);
  int64_t prepared = 0;
  bool stopped = false;
  auto preparedOne = [&] {
    if (stopped) return false;
    if (onPrepare && ++prepared % 1000 == 0 && !onPrepare(prepared, prepareTotal)) stopped = true;
    return !stopped;
  };

  // The matcher numbers its keys from 1: the present keys of table 1, then those of table 2, so
  // that asking from the first key of table 2 on walks table 2's keys in their order.
  Alphabet alphabet;
  bool narrow = true;
  std::vector<int32_t> slot1(static_cast<size_t>(n1), 0);
  std::vector<int32_t> rowOf2;  // matcher slot - first slot of table 2 -> row of keys2
  for (int32_t i = 0; i < n1 && narrow && preparedOne(); ++i)
    if (present(present1, i)) narrow = alphabet.Add(keys1[static_cast<size_t>(i)]);
  for (int32_t j = 0; j < n2 && narrow && preparedOne(); ++j)
    if (present(present2, j)) narrow = alphabet.Add(keys2[static_cast<size_t>(j)]);
  if (stopped) return matches;

  const bool none = maxMatches <= 0 || high < low;
  FuzzyKeyMatcher matcher;
  int32_t first2 = 0;
  std::vector<QList<uint>> wide2;
  if (!none && narrow) {
    std::vector<QByteArray> keys;
    for (int32_t i = 0; i < n1 && preparedOne(); ++i) {
      if (!present(present1, i)) continue;
      keys.push_back(alphabet.Encode(keys1[static_cast<size_t>(i)]));
      slot1[static_cast<size_t>(i)] = static_cast<int32_t>(keys.size());
    }
    first2 = static_cast<int32_t>(keys.size()) + 1;
    for (int32_t j = 0; j < n2 && preparedOne(); ++j) {
      if (!present(present2, j)) continue;
      keys.push_back(alphabet.Encode(keys2[static_cast<size_t>(j)]));
      rowOf2.push_back(j);
    }
    if (stopped) return matches;
    matcher.Prepare(keys, low, high);
  } else if (!none) {
    for (int32_t j = 0; j < n2 && preparedOne(); ++j) {
      wide2.push_back(present(present2, j) ? keys2[static_cast<size_t>(j)].toUcs4() : QList<uint>());
    }
    if (stopped) return matches;
  }
  if (onPrepare && !onPrepare(prepareTotal, prepareTotal)) return matches;

  // Polled within one row's search: false once the caller asked to stop.
  auto stepOn = [&] {
    if (onStep && !onStep()) stopped = true;
    return !stopped;
  };
  for (int32_t i = 0; i < n1 && !stopped; ++i) {
    if (!none && present(present1, i)) {
      int32_t count = 0;
      if (narrow) {
        int32_t start = first2;
        int32_t score = 0;
        while (count < maxMatches) {
          const int32_t hit = matcher.Next(slot1[static_cast<size_t>(i)], start, score,
                                           onStep ? std::function<bool()>(stepOn) : std::function<bool()>());
          if (hit == 0) break;
          matches.push_back({i, rowOf2[static_cast<size_t>(hit - first2)], score});
          ++count;
          start = hit + 1;
        }
      } else {
        const QList<uint> a = keys1[static_cast<size_t>(i)].toUcs4();
        for (int32_t j = 0; j < n2 && count < maxMatches; ++j) {
          if ((j + 1) % 1000 == 0 && !stepOn()) break;
          if (!present(present2, j)) continue;
          const QList<uint>& b = wide2[static_cast<size_t>(j)];
          if (std::abs(a.size() - b.size()) > high) continue;
          const int32_t d = WideDistance(a, b, high);
          if (d >= low && d <= high) {
            matches.push_back({i, j, d});
            ++count;
          }
        }
      }
    }
    if (stopped) break;
    if (onRow && !onRow(i + 1, matches.size())) break;
  }
  return matches;
}

}  // namespace tl
