#include "data/table/FuzzyMatch.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace tl {

int16_t ScriptRunDepth = 0;

QString NormalizeKey(const Variant& value) {
  const QString text = value.ToString();
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z') {
      out += QChar(static_cast<char16_t>(u - (u'a' - u'A')));
    } else if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')) {
      out += c;
    }
  }
  return out;
}

namespace {

// Levenshtein distance; with limit >= 0 the answer is limit + 1 as soon as every path exceeds it.
// row is scratch space, reused between calls so a search allocates nothing per pair.
int32_t Distance(const uint8_t* a, int32_t la, const uint8_t* b, int32_t lb, int32_t limit, std::vector<int32_t>& row) {
  if (la > lb) {
    std::swap(a, b);
    std::swap(la, lb);
  }
  // A common prefix and suffix never change the distance, and near-equal keys (the usual
  // candidates) mostly consist of them.
  while (la > 0 && *a == *b) {
    ++a;
    ++b;
    --la;
    --lb;
  }
  while (la > 0 && a[la - 1] == b[lb - 1]) {
    --la;
    --lb;
  }
  const bool bounded = limit >= 0 && limit < lb;
  if (bounded && lb - la > limit) return limit + 1;
  if (la == 0) return bounded && lb > limit ? limit + 1 : lb;

  if (!bounded) {
    row.resize(static_cast<size_t>(la) + 1);
    for (int32_t i = 0; i <= la; ++i) row[static_cast<size_t>(i)] = i;
    for (int32_t j = 1; j <= lb; ++j) {
      int32_t diag = row[0];
      row[0] = j;
      for (int32_t i = 1; i <= la; ++i) {
        const int32_t up = row[static_cast<size_t>(i)];
        const int32_t v = std::min({diag + (a[i - 1] != b[j - 1] ? 1 : 0), up + 1, row[static_cast<size_t>(i) - 1] + 1});
        diag = up;
        row[static_cast<size_t>(i)] = v;
      }
    }
    return row[static_cast<size_t>(la)];
  }

  // Only cells with |i - j| <= limit can lie on a path of cost <= limit. Cells outside the band
  // hold limit + 1; row[i] is D[j - 1][i] on entry to row j.
  const int32_t k = limit;
  const int32_t inf = k + 1;
  row.assign(static_cast<size_t>(la) + 1, inf);
  for (int32_t i = 0; i <= std::min(la, k); ++i) row[static_cast<size_t>(i)] = i;
  for (int32_t j = 1; j <= lb; ++j) {
    const int32_t lo = std::max(1, j - k);
    const int32_t hi = std::min(la, j + k);
    int32_t diag = lo == 1 ? std::min(j - 1, inf) : row[static_cast<size_t>(lo) - 1];
    int32_t left = lo == 1 ? std::min(j, inf) : inf;
    if (lo > 1) row[static_cast<size_t>(lo) - 1] = inf;  // leaves the band for good
    int32_t rowMin = left;
    for (int32_t i = lo; i <= hi; ++i) {
      const int32_t up = row[static_cast<size_t>(i)];
      int32_t v = std::min({diag + (a[i - 1] != b[j - 1] ? 1 : 0), up + 1, left + 1});
      if (v > inf) v = inf;
      diag = up;
      row[static_cast<size_t>(i)] = v;
      left = v;
      rowMin = std::min(rowMin, v);
    }
    if (rowMin > k) return inf;
  }
  return std::min(row[static_cast<size_t>(la)], inf);
}

}  // namespace

int32_t KeyEditDistance(const QByteArray& a, const QByteArray& b, int32_t limit) {
  std::vector<int32_t> row;
  return Distance(reinterpret_cast<const uint8_t*>(a.constData()), static_cast<int32_t>(a.size()),
                  reinterpret_cast<const uint8_t*>(b.constData()), static_cast<int32_t>(b.size()), limit, row);
}

// ---------------------------------------------------------------------------------------------

// The index. Cut a key b into k + 2 pieces; an alignment of b with a key a within k edits touches
// k pieces at most and leaves at least two untouched, which a holds exactly. The edits before
// such a piece shift it by x = (its start in a) - (its start in b), and those after by
// la - lb - x, so |x| + |la - lb - x| <= k. Every piece of every key is indexed by (key length,
// piece number, piece bytes). A search for a key a looks up, for each length lb within k of la,
// every substring of a that could be a piece of a key of length lb at such a place; only keys
// found for two different pieces (and keys too short to cut into k + 2 pieces) are compared. No
// key within k edits can be missed.
//
// Two pieces rather than one keep the comparisons few for keys of the lengths names have, whose
// short pieces ("LTD", a common syllable) many keys share. Counting shared q-grams would be far
// weaker still: two 16-byte keys within 3 edits need only share 5 of their 14 trigrams, which
// unrelated names built from common syllables often do.
struct FuzzyKeyMatcher::Impl {
  QByteArray data;
  std::vector<int32_t> off;
  std::vector<int32_t> len;  // -1: the row has no key
  int32_t low = 0;
  int32_t high = -1;
  int32_t k = 0;  // high, cut to the longest key (no distance can exceed it)
  bool active = false;
  int32_t maxLen = 0;

  // Rows with a key ordered by (length, row); rows of length l are byLen[lenStart[l] .. lenStart[l + 1]).
  std::vector<int32_t> byLen;
  std::vector<int32_t> lenStart;

  // Pieces: the rows holding piece hash h are pieceRow[begin .. end) of h's slot, ascending. A hash
  // shared by two different pieces only adds candidates, which the comparison then drops.
  std::vector<int32_t> pieceRow;
  std::vector<uint64_t> slotHash;
  std::vector<uint32_t> slotBegin;
  std::vector<uint32_t> slotEnd;  // begin == end: an empty slot
  uint64_t slotMask = 0;

  // The latest row searched and its candidates (row numbers, ascending).
  int32_t cachedRow = 0;
  std::vector<int32_t> cand;

  // Scratch.
  uint32_t search = 0;
  std::vector<int32_t> dpRow;
  struct Found {
    int32_t piece;
    uint32_t begin;
    uint32_t end;
  };
  std::vector<Found> found;
  struct Probe {
    int32_t length;
    int32_t piece;
    uint64_t hash;
  };
  std::vector<Probe> probes;
  // Per row: the search that last found it, the last piece it was found for and for how many
  // pieces it was found.
  struct Mark {
    uint32_t search;
    int32_t piece;
    int32_t hits;
  };
  std::vector<Mark> marks;
  // Bit masks of the searched key's bytes (bit j: byte j is that byte), for keys up to 64 bytes.
  uint64_t peq[256] = {};
  int32_t peqRow = -1;

  // Distance between the searched row i and row b, or k + 1 once it exceeds k.
  int32_t Compare(int32_t i, int32_t b);

  const uint8_t* Key(int32_t i) const {
    return reinterpret_cast<const uint8_t*>(data.constData()) + off[static_cast<size_t>(i)];
  }
  int32_t Len(int32_t i) const { return len[static_cast<size_t>(i)]; }

  // Pieces per key, and how many of them a key within k edits must hold: k edits touch k
  // pieces at most.
  static constexpr int32_t kPiecesToFind = 2;
  int32_t Pieces() const { return k + kPiecesToFind; }
  // Length of piece p of a key of length l: the pieces differ by at most one byte, the longer
  // ones last.
  int32_t PieceLength(int32_t l, int32_t p) const {
    const int32_t pieces = Pieces();
    return l / pieces + (p >= pieces - l % pieces ? 1 : 0);
  }
  static uint64_t PieceHash(int32_t keyLength, int32_t piece, const uint8_t* bytes, int32_t length) {
    uint64_t h = 0xcbf29ce484222325ULL ^ (static_cast<uint64_t>(static_cast<uint32_t>(keyLength)) << 32 |
                                          static_cast<uint32_t>(piece));
    h *= 0x100000001b3ULL;
    for (int32_t b = 0; b < length; ++b) {
      h ^= bytes[b];
      h *= 0x100000001b3ULL;
    }
    h ^= h >> 33;  // spread the last bytes into the low bits the slots are chosen by
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  }
  // The slot of h, or -1.
  int64_t Slot(uint64_t h) const {
    if (slotHash.empty()) return -1;
    for (uint64_t s = h & slotMask;; s = (s + 1) & slotMask) {
      if (slotBegin[s] == slotEnd[s]) return -1;
      if (slotHash[s] == h) return static_cast<int64_t>(s);
    }
  }

  // Indexes the keys; progress (when given) hears the percentage done at the start and about
  // every 65536 keys or pieces, and answering false stops the build: false then, and the index
  // holds no rows.
  bool Build(const std::function<bool(int percent)>& progress);
  void Candidates(int32_t i);
};

namespace {

// Sorts v as std::sort does, in blocks that are then merged pair by pair, so that keepGoing can
// be asked between the steps (with the part done, 0 to 1); false when it answered false (v is
// then in no useful order).
template <class T>
bool SortAsking(std::vector<T>& v, const std::function<bool(double part)>& keepGoing) {
  constexpr size_t kBlock = size_t{1} << 16;
  const size_t n = v.size();
  if (n == 0) return true;
  const size_t blocks = (n + kBlock - 1) / kBlock;
  size_t levels = 0;
  for (size_t b = 1; b < blocks; b *= 2) ++levels;
  // The work in steps of one block: each block sorted, then each level of merges passes over
  // all of v once.
  const double steps = static_cast<double>(blocks + levels * blocks);
  double done = 0;
  for (size_t at = 0; at < n; at += kBlock) {
    std::sort(v.begin() + static_cast<std::ptrdiff_t>(at), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, at + kBlock)));
    if (!keepGoing(++done / steps)) return false;
  }
  for (size_t width = kBlock; width < n; width *= 2) {
    for (size_t at = 0; at + width < n; at += 2 * width) {
      const auto first = v.begin() + static_cast<std::ptrdiff_t>(at);
      std::inplace_merge(first, first + static_cast<std::ptrdiff_t>(width),
                         v.begin() + static_cast<std::ptrdiff_t>(std::min(n, at + 2 * width)));
      done += static_cast<double>(std::min(n, at + 2 * width) - at) / static_cast<double>(kBlock);
      if (!keepGoing(done / steps)) return false;
    }
  }
  return true;
}

}  // namespace

FuzzyKeyMatcher::FuzzyKeyMatcher() : d_(std::make_unique<Impl>()) {}
FuzzyKeyMatcher::~FuzzyKeyMatcher() = default;

void FuzzyKeyMatcher::Clear() { d_ = std::make_unique<Impl>(); }

int32_t FuzzyKeyMatcher::Rows() const { return static_cast<int32_t>(d_->len.size()); }

bool FuzzyKeyMatcher::Impl::Build(const std::function<bool(int percent)>& progress) {
  // The parts of the work: the pieces made (0 to 20 %), sorted (20 to 90 %), put in slots.
  const auto at = [&progress](double percent) { return !progress || progress(static_cast<int>(percent)); };
  if (!at(0)) return false;
  const int32_t n = static_cast<int32_t>(len.size());
  maxLen = 0;
  int32_t keyed = 0;
  for (int32_t l : len) {
    if (l < 0) continue;
    ++keyed;
    maxLen = std::max(maxLen, l);
  }
  active = high >= 0 && high >= low;
  k = std::max(0, std::min(high, maxLen));

  lenStart.assign(static_cast<size_t>(maxLen) + 2, 0);
  for (int32_t l : len)
    if (l >= 0) ++lenStart[static_cast<size_t>(l) + 1];
  for (size_t l = 1; l < lenStart.size(); ++l) lenStart[l] += lenStart[l - 1];
  byLen.assign(static_cast<size_t>(keyed), 0);
  {
    std::vector<int32_t> fill(lenStart.begin(), lenStart.end() - 1);
    for (int32_t i = 0; i < n; ++i)
      if (Len(i) >= 0) byLen[static_cast<size_t>(fill[static_cast<size_t>(Len(i))]++)] = i;
  }

  // Keys shorter than k + 2 have empty pieces; they are compared outright instead.
  std::vector<std::pair<uint64_t, int32_t>> pieces;
  if (active) {
    for (int32_t i = 0; i < n; ++i) {
      if ((i & 0xFFFF) == 0xFFFF && !at(20.0 * i / n)) return false;
      const int32_t l = Len(i);
      if (l < Pieces()) continue;
      int32_t start = 0;
      for (int32_t p = 0; p < Pieces(); ++p) {
        const int32_t pl = PieceLength(l, p);
        pieces.emplace_back(PieceHash(l, p, Key(i) + start, pl), i);
        start += pl;
      }
    }
  }
  if (!SortAsking(pieces, [&at](double part) { return at(20 + 70 * part); })) return false;
  pieceRow.resize(pieces.size());
  size_t distinct = 0;
  for (size_t e = 0; e < pieces.size(); ++e) {
    pieceRow[e] = pieces[e].second;
    if (e == 0 || pieces[e].first != pieces[e - 1].first) ++distinct;
  }
  uint64_t slotCount = 16;
  while (slotCount < 2 * distinct) slotCount *= 2;
  slotMask = slotCount - 1;
  slotHash.assign(slotCount, 0);
  slotBegin.assign(slotCount, 0);
  slotEnd.assign(slotCount, 0);
  for (size_t e = 0, asked = 0; e < pieces.size();) {
    if (e - asked >= 0x10000) {
      asked = e;
      if (!at(90 + 10.0 * static_cast<double>(e) / static_cast<double>(pieces.size()))) return false;
    }
    size_t f = e + 1;
    while (f < pieces.size() && pieces[f].first == pieces[e].first) ++f;
    uint64_t s = pieces[e].first & slotMask;
    while (slotBegin[s] != slotEnd[s]) s = (s + 1) & slotMask;
    slotHash[s] = pieces[e].first;
    slotBegin[s] = static_cast<uint32_t>(e);
    slotEnd[s] = static_cast<uint32_t>(f);
    e = f;
  }
  marks.assign(static_cast<size_t>(n), Mark{0, 0, 0});
  search = 0;
  cachedRow = 0;
  cand.clear();
  return at(100);
}

namespace {
int64_t FloorHalf(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
}  // namespace

// Every row that could lie within k edits of row i, ascending.
void FuzzyKeyMatcher::Impl::Candidates(int32_t i) {
  cand.clear();
  const int32_t la = Len(i);
  if (la < 0) return;
  const int32_t lo = std::max(0, la - k);
  const int32_t hi = static_cast<int32_t>(std::min<int64_t>(maxLen, static_cast<int64_t>(la) + k));

  for (int32_t l = lo; l <= std::min(hi, Pieces() - 1); ++l) {
    for (int32_t p = lenStart[static_cast<size_t>(l)]; p < lenStart[static_cast<size_t>(l) + 1]; ++p) {
      const int32_t b = byLen[static_cast<size_t>(p)];
      if (b != i) cand.push_back(b + 1);
    }
  }

  if (++search == 0) {  // the stamps wrapped: start them afresh
    std::fill(marks.begin(), marks.end(), Mark{0, 0, 0});
    search = 1;
  }
  const uint8_t* a = Key(i);
  // Every piece hash of the search is made first and its slot fetched ahead: the slots lie
  // anywhere in a table far larger than the cache, and waiting for each in turn would cost more
  // than everything else the search does.
  probes.clear();
  for (int32_t lb = std::max(lo, Pieces()); lb <= hi; ++lb) {
    if (lenStart[static_cast<size_t>(lb)] == lenStart[static_cast<size_t>(lb) + 1]) continue;  // no key that long
    const int64_t delta = static_cast<int64_t>(la) - lb;
    const int64_t shiftLo = -FloorHalf(static_cast<int64_t>(k) - delta);  // ceil((delta - k) / 2)
    const int64_t shiftHi = FloorHalf(delta + k);
    int32_t start = 0;
    for (int32_t p = 0; p < Pieces(); ++p) {
      const int32_t pl = PieceLength(lb, p);
      const int64_t from = std::max<int64_t>(0, start + shiftLo);
      const int64_t to = std::min<int64_t>(static_cast<int64_t>(la) - pl, start + shiftHi);
      for (int64_t at = from; at <= to; ++at) {
        const uint64_t h = PieceHash(lb, p, a + at, pl);
        if (!slotHash.empty()) {
          __builtin_prefetch(&slotHash[h & slotMask]);
          __builtin_prefetch(&slotBegin[h & slotMask]);
        }
        probes.push_back({lb, p, h});
      }
      start += pl;
    }
  }
  for (size_t first = 0; first < probes.size();) {
    const int32_t lb = probes[first].length;
    size_t last = first;
    found.clear();
    for (; last < probes.size() && probes[last].length == lb; ++last) {
      const int64_t slot = Slot(probes[last].hash);
      if (slot >= 0) {
        found.push_back({probes[last].piece, slotBegin[static_cast<size_t>(slot)], slotEnd[static_cast<size_t>(slot)]});
        __builtin_prefetch(&pieceRow[slotBegin[static_cast<size_t>(slot)]]);
      }
    }
    first = last;
    for (const Found& f : found)
      for (uint32_t e = f.begin; e < f.end; ++e) __builtin_prefetch(&marks[static_cast<size_t>(pieceRow[e])]);
    // found lists the pieces in order, so a key found again for the same piece (at another place)
    // is recognised by its last piece. A key of another length found through a hash shared by
    // chance can only add a candidate, which the comparison then drops.
    for (const Found& f : found) {
      for (uint32_t e = f.begin; e < f.end; ++e) {
        const int32_t b = pieceRow[e];
        Mark& mark = marks[static_cast<size_t>(b)];
        if (mark.search != search) {
          mark = {search, f.piece, 1};
        } else if (mark.piece != f.piece) {
          mark.piece = f.piece;
          if (++mark.hits == kPiecesToFind && b != i) cand.push_back(b + 1);
        }
      }
    }
  }
  std::sort(cand.begin(), cand.end());
}

bool FuzzyKeyMatcher::Prepare(const std::vector<QByteArray>& keys, int32_t low, int32_t high,
                              const std::function<bool(int percent)>& progress) {
  Clear();
  Impl& d = *d_;
  qsizetype total = 0;
  for (const QByteArray& key : keys) total += key.size();
  d.data.reserve(total);
  d.off.reserve(keys.size());
  d.len.reserve(keys.size());
  for (const QByteArray& key : keys) {
    d.off.push_back(static_cast<int32_t>(d.data.size()));
    d.len.push_back(static_cast<int32_t>(key.size()));
    d.data += key;
  }
  d.low = std::max(0, low);
  d.high = high;
  if (d.Build(progress)) return true;
  Clear();
  return false;
}

bool FuzzyKeyMatcher::Load(const QString& datFile, int32_t datLen, const QString& idxFile, int32_t idxLen,
                           int32_t nRows, int32_t low, int32_t high, const std::function<bool(int percent)>& progress) {
  Clear();
  QFile dat(datFile);
  QFile idx(idxFile);
  if (!dat.open(QIODevice::ReadOnly) || !idx.open(QIODevice::ReadOnly)) return false;
  Impl& d = *d_;
  d.data = dat.read(std::max<int32_t>(0, datLen));
  const QByteArray entries = idx.read(std::max<int32_t>(0, idxLen));
  // Rows past the entries read have no key either way; not allocating them keeps a wild row
  // count from costing memory.
  const int32_t rows = static_cast<int32_t>(std::min<qsizetype>(std::max<int32_t>(0, nRows), entries.size() / 8));
  d.off.assign(static_cast<size_t>(rows), 0);
  d.len.assign(static_cast<size_t>(rows), -1);
  const uchar* p = reinterpret_cast<const uchar*>(entries.constData());
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t o = qFromLittleEndian<qint32>(p + 8 * static_cast<size_t>(r));
    const int32_t l = qFromLittleEndian<qint32>(p + 8 * static_cast<size_t>(r) + 4);
    if (o < 0 || l < 0 || static_cast<int64_t>(o) + l > d.data.size()) continue;
    d.off[static_cast<size_t>(r)] = o;
    d.len[static_cast<size_t>(r)] = l;
  }
  d.low = std::max(0, low);
  d.high = high;
  if (d.Build(progress)) return true;
  Clear();
  return false;
}

// Keys of up to 64 bytes are compared with the bit-parallel form of the distance (one machine
// word holds a column of the table, so a comparison costs a few operations per byte of the
// other key); longer keys with the banded table.
int32_t FuzzyKeyMatcher::Impl::Compare(int32_t i, int32_t b) {
  const int32_t la = Len(i);
  const int32_t lb = Len(b);
  const int32_t inf = k + 1;
  if (la > 64) return Distance(Key(i), la, Key(b), lb, k, dpRow);
  if (std::abs(la - lb) > k) return inf;
  if (la == 0) return lb;
  if (peqRow != i) {
    if (peqRow >= 0) {
      const uint8_t* old = Key(peqRow);
      for (int32_t j = 0; j < Len(peqRow); ++j) peq[old[j]] = 0;
    }
    const uint8_t* a = Key(i);
    for (int32_t j = 0; j < la; ++j) peq[a[j]] |= uint64_t{1} << j;
    peqRow = i;
  }
  const uint64_t top = uint64_t{1} << (la - 1);
  uint64_t pv = la == 64 ? ~uint64_t{0} : (top << 1) - 1;
  uint64_t mv = 0;
  int32_t score = la;
  const uint8_t* t = Key(b);
  for (int32_t j = 0; j < lb; ++j) {
    const uint64_t eq = peq[t[j]];
    const uint64_t xv = eq | mv;
    const uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
    uint64_t ph = mv | ~(xh | pv);
    uint64_t mh = pv & xh;
    if (ph & top) ++score;
    else if (mh & top) --score;
    // Each remaining byte can lower the distance by one at most.
    if (score - (lb - 1 - j) > k) return inf;
    ph = (ph << 1) | 1;  // the table's first row counts up: D[0][j] = j
    mh <<= 1;
    pv = mh | ~(xv | ph);
    mv = ph & xv;
  }
  return score > k ? inf : score;
}

int32_t FuzzyKeyMatcher::Next(int32_t row, int32_t start, int32_t& score, const std::function<bool()>& poll) {
  Impl& d = *d_;
  if (!d.active || row < 1 || row > Rows() || d.Len(row - 1) < 0) return 0;
  if (d.cachedRow != row) {
    d.Candidates(row - 1);
    d.cachedRow = row;
  }
  const int32_t i = row - 1;
  int32_t compared = 0;
  for (auto it = std::lower_bound(d.cand.begin(), d.cand.end(), std::max(1, start)); it != d.cand.end(); ++it) {
    if (poll && ++compared % 1000 == 0 && !poll()) return 0;
    const int32_t b = *it - 1;
    const int32_t dist = d.Compare(i, b);
    if (dist <= d.high && dist >= d.low) {
      score = dist;
      return *it;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------

namespace {

FuzzyKeyMatcher& MatchingRun() {
  static FuzzyKeyMatcher run;
  return run;
}
bool g_runPrepared = false;

}  // namespace

bool qxFuzzyColumMatchInit(const QString& datFile, int32_t datLen, const QString& idxFile, int32_t idxLen,
                           int32_t nRows, int32_t SensyLow, int32_t SensyHigh, const std::function<bool(int percent)>& progress) {
  g_runPrepared = MatchingRun().Load(datFile, datLen, idxFile, idxLen, nRows, SensyLow, SensyHigh, progress);
  return g_runPrepared;
}

int32_t qxNextFuzzyColumMatch(int32_t row, int32_t start, int32_t& score, const std::function<bool()>& poll) {
  if (!g_runPrepared) return 0;
  return MatchingRun().Next(row, start, score, poll);
}

void qxFuzzyColumMatchFinit() {
  MatchingRun().Clear();
  g_runPrepared = false;
}

int16_t qxTest(QByteArray& text, const QByteArray& other) {
  const int32_t cap = std::numeric_limits<int16_t>::max();
  return static_cast<int16_t>(std::min(KeyEditDistance(text, other, cap), cap));
}

}  // namespace tl
