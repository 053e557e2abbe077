/*
 * Keeps workbooks in memory: an application holds workbooks, these hold sheets, and a sheet holds
 * cells, styles, merges, comments, sizes and charts. The upper rows of a sheet live in a map,
 * while long blocks go to XLRowStore, an append-only temporary file that is read from its start; a
 * cell in the map hides the stored one at the same place. Content changes clear the workbook's
 * saved and shownSinceChange flags, and ShowWorkbooks writes the workbooks whose shownSinceChange
 * is false, then opens them. Column statistics gathered while rows are stored let FittedWidth work
 * without reading the file again.
 */
#include "excel/XLModel.h"

#include "data/access/DataAccess.h"
#include "data/ado/WorkbookReader.h"

#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/VbFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tl {

XLChart ColumnChart(const QString& title, const QString& seriesName, const XLRect& values, const XLRect& categories,
                    int row, int col, double width, double height) {
  XLChart chart;  // type 51, bold title, blanks as zero, hidden cells plotted
  chart.title = title;
  chart.seriesName = seriesName;
  chart.values = values;
  chart.categories = categories;
  chart.row = row;
  chart.col = col;
  chart.width = width;
  chart.height = height;
  chart.plotAreaColorIndex = 37;
  return chart;
}

// ---------------------------------------------------------------------------------------------
// Styles

void XLStyle::Apply(const XLStyle& p) {
  // Each test asks whether the patch sets the property, not what it sets it to: a patch with bold
  // set to false turns bold off, while one without bold leaves it as it was.
  if (p.bold) bold = p.bold;
  if (p.numberFormat) numberFormat = p.numberFormat;
  if (p.hAlign) hAlign = p.hAlign;
  if (p.vAlign) vAlign = p.vAlign;
  if (p.fontName) fontName = p.fontName;
  if (p.fontSize) fontSize = p.fontSize;
  if (p.fontColorIndex) fontColorIndex = p.fontColorIndex;
  if (p.interiorColorIndex) interiorColorIndex = p.interiorColorIndex;
  if (p.pattern) pattern = p.pattern;
  if (p.bottomBorderWeight) bottomBorderWeight = p.bottomBorderWeight;
  if (p.wrap) wrap = p.wrap;
}

bool XLStyle::IsEmpty() const { return Key().isEmpty(); }

// Set properties are written in a fixed order as tag, value and a separator character, so two
// patches can be compared as text. Bold with wrapping off gives "b1" and "w0", each followed by
// the separator; a patch that sets nothing gives an empty key, which IsEmpty relies on.
QString XLStyle::Key() const {
  QString k;
  auto add = [&k](const char* tag, const QString& v) { k += QLatin1String(tag) + v + QChar(0x1f); };
  if (bold) add("b", *bold ? "1" : "0");
  if (numberFormat) add("n", *numberFormat);
  if (hAlign) add("h", QString::number(*hAlign));
  if (vAlign) add("v", QString::number(*vAlign));
  if (fontName) add("f", *fontName);
  if (fontSize) add("s", QString::number(*fontSize));
  if (fontColorIndex) add("c", QString::number(*fontColorIndex));
  if (interiorColorIndex) add("i", QString::number(*interiorColorIndex));
  if (pattern) add("p", QString::number(*pattern));
  if (bottomBorderWeight) add("u", QString::number(*bottomBorderWeight));
  if (wrap) add("w", *wrap ? "1" : "0");
  return k;
}

// ---------------------------------------------------------------------------------------------
// Column statistics

namespace {

// Counts UTF-16 units between line feeds and skips carriage returns: "ab\r\nabcd" gives 4. The
// last line has no line feed after it, so the return compares it once more.
int LongestLine(const QString& s) {
  int best = 0, run = 0;
  for (QChar ch : s) {
    if (ch == QLatin1Char('\n')) {
      best = std::max(best, run);
      run = 0;
    } else if (ch != QLatin1Char('\r')) {
      ++run;
    }
  }
  return std::max(best, run);
}

// Characters of a number in the general format (at most 11, as the application shows it).
int GeneralNumberChars(double d) {
  if (!std::isfinite(d)) return 5;
  const double a = std::fabs(d);
  // Whole numbers below 1e11 are counted digit by digit: 1234 gives 4 and -1234 gives 5, the sign
  // included.
  if (a < 1e11 && d == std::floor(d)) {
    int n = 1;
    for (double x = a; x >= 10; x /= 10) ++n;
    return n + (d < 0 ? 1 : 0);
  }
  // Fractions and larger numbers are measured as text with 10 significant digits: 1e11 becomes
  // "1e+11", 5 characters.
  return std::min(11, static_cast<int>(QString::number(d, 'g', 10).size()));
}

}  // namespace

// The maxima only grow, so a long value that is overwritten later still counts towards the width.
// Booleans and errors count as fixed widths of 5 and 7 characters; whatever is left, dates
// included, is measured as a plain number.
void XLColumnStats::Note(const Variant& v) {
  if (v.IsEmpty() || v.IsNull()) return;
  if (const QString* s = v.StringPtr()) {
    maxTextChars = std::max(maxTextChars, LongestLine(*s));
  } else if (v.IsBool()) {
    maxTextChars = std::max(maxTextChars, 5);
  } else if (v.IsError()) {
    maxTextChars = std::max(maxTextChars, 7);
  } else {
    hasNumbers = true;
    maxNumberChars = std::max(maxNumberChars, GeneralNumberChars(v.OleValue()));
  }
}

// ---------------------------------------------------------------------------------------------
// Texts as the file holds them

namespace {

bool IsHexDigit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Whether the character at i is half of a surrogate pair with no other half.
bool LoneSurrogate(QStringView t, qsizetype i) {
  const QChar c = t[i];
  if (c.isHighSurrogate()) return !(i + 1 < t.size() && t[i + 1].isLowSurrogate());
  if (c.isLowSurrogate()) return !(i > 0 && t[i - 1].isHighSurrogate());
  return false;
}

}  // namespace

// Stricter than the cell texts: tab and line feed are refused here as well. The index must lie
// inside the name.
bool XLCharacterAllowed(const QString& name, qsizetype i) {
  const char16_t u = name[i].unicode();
  return u >= 32 && u != 0xFFFE && u != 0xFFFF && !LoneSurrogate(name, i);
}

QByteArray XLFileText(const QString& text) {
  // The cut counts UTF-16 units of the original text, so escapes added below may make the result
  // longer. A surrogate pair split by the cut leaves a lone half at the end, which the loop
  // escapes.
  const QStringView t = QStringView(text).left(32767);
  auto special = [](char16_t u) {
    return (u < 32 && u != '\t' && u != '\n') || u == '_' || (u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE;
  };
  // Most texts need no escape and go out unchanged. Underscores and surrogates only send a text
  // into the loop below, where a harmless underscore or a complete pair still passes as it is.
  if (std::none_of(t.begin(), t.end(), [&](QChar c) { return special(c.unicode()); })) return t.toUtf8();
  QString out;
  out.reserve(t.size() + 16);
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    const char16_t u = c.unicode();
    if (u == '_') {
      // "_x" and four hex digits would read as an escape, whatever follows them (a character
      // escaped next begins with "_").
      bool escapeShaped = i + 5 < t.size() && t[i + 1] == QLatin1Char('x');
      // Escaping the underscore keeps literal text from being decoded later: "_x0041_" is written
      // as "_x005F_x0041_" and reads back as typed. "_x00" is too short to be an escape and stays.
      for (qsizetype k = i + 2; escapeShaped && k <= i + 5; ++k) escapeShaped = IsHexDigit(t[k]);
      out += escapeShaped ? QStringLiteral("_x005F_") : QStringLiteral("_");
      continue;
    }
    if ((u < 32 && u != '\t' && u != '\n') || u >= 0xFFFE || LoneSurrogate(t, i)) {
      // A carriage return, for example, becomes "_x000D_": four upper-case hex digits padded with
      // zeros.
      out += QStringLiteral("_x") + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0')) + QLatin1Char('_');
      continue;
    }
    out += c;
  }
  return out.toUtf8();
}

// Replaces instead of escaping, one unit for one, so the text keeps its length. Control characters
// other than tab, line feed and carriage return become spaces; lone surrogates and the last two
// code units become the replacement character.
QByteArray XLPlainText(const QString& text) {
  QString t = text;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const char16_t u = t[i].unicode();
    if (u < 32 && u != '\t' && u != '\n' && u != '\r') t[i] = QLatin1Char(' ');
    else if (u >= 0xFFFE || LoneSurrogate(t, i)) t[i] = QChar(0xFFFD);
  }
  return t.toUtf8();
}

// ---------------------------------------------------------------------------------------------
// Row store: records of [int32 row][uint16 count] then per cell [uint16 col][uint8 kind][payload]
// with kind 1 double, 2 text (uint32 length + UTF-8), 3 Boolean (uint8), 4 error (int32).

namespace {

// Rows collect in memory up to this size before they are written to the file in one go.
constexpr size_t kStoreBuffer = 1 << 20;

// Values are copied byte by byte because a record's fields are not aligned. The byte order is the
// machine's own, which is enough for a temporary file read back by the same process.
template <typename T>
void Put(std::vector<char>& b, T v) {
  const size_t at = b.size();
  b.resize(at + sizeof(T));
  std::memcpy(b.data() + at, &v, sizeof(T));
}

template <typename T>
bool ReadRaw(std::FILE* f, T& v) {
  return std::fread(&v, sizeof(T), 1, f) == 1;
}

}  // namespace

XLRowStore::~XLRowStore() { Clear(); }

// Closing the file also deletes it, since it comes from tmpfile. The offset is reset too, so rows
// appended afterwards are stored under their real numbers.
void XLRowStore::Clear() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  rows_ = 0;
  firstRow_ = lastRow_ = lastCol_ = 0;
  shift_ = 0;
  buffer_.clear();
}

bool XLRowStore::Open() {
  if (file_) return true;
  file_ = std::tmpfile();
  // The extra 4096 bytes let an ordinary row run past the flush limit without the buffer growing.
  buffer_.reserve(kStoreBuffer + 4096);
  return file_ != nullptr;
}

// Rows must come in ascending order: the first and last rows are taken from the order of the
// calls, and Get stops at the first row beyond the one it wants.
bool XLRowStore::AppendRow(int row, int firstCol, const Variant* values, int n, std::vector<XLColumnStats>& stats) {
  if (!Open()) return false;
  // Rows are stored without the offset that ForEachRaw adds back: with shift_ at 2, row 5003 is
  // stored as 5001.
  const int stored = row - shift_;
  const size_t head = buffer_.size();
  Put<int32_t>(buffer_, stored);
  // The number of cells is not known yet, so a zero holds its place and is overwritten after the
  // loop, 4 bytes into the record.
  Put<uint16_t>(buffer_, 0);
  uint16_t count = 0;
  // The statistics are indexed by column from 0: a row of 4 values starting at column 3 needs 6
  // entries.
  if (static_cast<int>(stats.size()) < firstCol + n - 1) stats.resize(firstCol + n - 1);
  for (int i = 0; i < n; ++i) {
    const Variant& v = values[i];
    // Empty and null values take no space. A row made up of them still gets a record with a count
    // of 0 and counts as a row.
    if (v.IsEmpty() || v.IsNull()) continue;
    const int col = firstCol + i;
    Put<uint16_t>(buffer_, static_cast<uint16_t>(col));
    if (const QString* s = v.StringPtr()) {
      // Kept as the file will hold it (at most 32767 characters, escapes for what XML cannot
      // carry), so that saving copies it as it stands.
      const QByteArray u = XLFileText(*s);
      Put<uint8_t>(buffer_, 2);
      Put<uint32_t>(buffer_, static_cast<uint32_t>(u.size()));
      buffer_.insert(buffer_.end(), u.constData(), u.constData() + u.size());
    } else if (v.IsBool()) {
      Put<uint8_t>(buffer_, 3);
      Put<uint8_t>(buffer_, v.ToBool() ? 1 : 0);
    } else if (v.IsError()) {
      Put<uint8_t>(buffer_, 4);
      Put<int32_t>(buffer_, static_cast<int32_t>(v.ToLong()));
    } else {
      Put<uint8_t>(buffer_, 1);
      Put<double>(buffer_, v.OleValue());
    }
    // The width is measured on the original value, not on the escaped text, whose escapes nobody
    // sees in a cell.
    stats[col - 1].Note(v);
    lastCol_ = std::max(lastCol_, col);
    ++count;
  }
  std::memcpy(buffer_.data() + head + sizeof(int32_t), &count, sizeof(uint16_t));
  if (rows_ == 0) firstRow_ = stored;
  lastRow_ = stored;
  ++rows_;
  // Checked only after a complete record, and the buffer is emptied only once the whole of it has
  // been written.
  if (buffer_.size() >= kStoreBuffer) {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) return false;
    buffer_.clear();
  }
  return true;
}

Variant XLRowStore::RawCell::ToVariant() const {
  switch (kind) {
    case 1: return number;
    // Undoes the escapes XLFileText put in when the row was stored, so callers get the text back
    // as it was given, up to the length limit.
    case 2: return DecodeWorkbookEscapes(QString::fromUtf8(text, static_cast<qsizetype>(length)));
    case 3: return number != 0;
    default: return Variant::Error(static_cast<int32_t>(number));
  }
}

bool XLRowStore::ForEach(const std::function<bool(int, int, const Variant&)>& fn) const {
  return ForEachRaw([&](const RawCell& c) { return fn(c.row, c.col, c.ToVariant()); });
}

// Passes cells in stored order with texts still in their file form. The result tells whether
// reading worked: a callback that stops the walk by returning false still gives true, and so does
// a store without a file.
bool XLRowStore::ForEachRaw(const std::function<bool(const RawCell&)>& fn) const {
  if (!file_) return true;
  // Rows still waiting in the buffer must reach the file before it is read, or the loop would run
  // out of data before rows_ records. The cast is there because the method is const to its
  // callers.
  if (!buffer_.empty()) {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) return false;
    const_cast<std::vector<char>&>(buffer_).clear();
  }
  // The C library requires a flush or a repositioning between writing and reading the same stream.
  std::fflush(file_);
  std::rewind(file_);
  // One buffer serves all text cells, so cell.text is good only during the callback. A callback
  // that wants to keep the text must copy it.
  std::vector<char> text(64);
  bool more = true;
  RawCell cell;
  for (long long r = 0; r < rows_ && more; ++r) {
    int32_t row = 0;
    uint16_t count = 0;
    if (!ReadRaw(file_, row) || !ReadRaw(file_, count)) return false;
    cell.row = row + shift_;
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t col = 0;
      uint8_t kind = 0;
      if (!ReadRaw(file_, col) || !ReadRaw(file_, kind)) return false;
      cell.col = col;
      cell.kind = kind;
      cell.text = nullptr;
      cell.length = 0;
      if (kind == 1) {
        if (!ReadRaw(file_, cell.number)) return false;
      } else if (kind == 2) {
        uint32_t len = 0;
        if (!ReadRaw(file_, len)) return false;
        if (text.size() < len + 1) text.resize(len + 1);
        if (len && std::fread(text.data(), 1, len, file_) != len) return false;
        text[len] = 0;
        cell.text = text.data();
        cell.length = len;
      } else if (kind == 3) {
        uint8_t b = 0;
        if (!ReadRaw(file_, b)) return false;
        cell.number = b;
      } else {
        int32_t e = 0;
        if (!ReadRaw(file_, e)) return false;
        cell.number = e;
      }
      // Once the callback has refused, the rest of the row is still read but no longer passed on,
      // and the outer loop ends after it.
      if (more && !fn(cell)) more = false;
    }
  }
  // Back to the end, because the next flush must append its rows behind the existing ones.
  std::fseek(file_, 0, SEEK_END);
  return true;
}

// Scans the file from the first row, so reading many cells this way is slow; ForEach suits whole
// passes. Positions outside the stored range return an empty value without touching the file.
Variant XLRowStore::Get(int row, int col) const {
  Variant found;
  if (Empty() || row < FirstRow() || row > LastRow() || col > lastCol_) return found;
  ForEach([&](int r, int c, const Variant& v) {
    if (r > row) return false;
    if (r == row && c == col) {
      found = v;
      return false;
    }
    return true;
  });
  return found;
}

// ---------------------------------------------------------------------------------------------
// Worksheet

Variant XLWorksheet::Value(int row, int col) const {
  // The map comes first. An empty entry there counts as found and hides whatever the store holds
  // at that place.
  auto it = cells_.find({row, col});
  if (it != cells_.end()) return it->second.value;
  return store_.Get(row, col);
}

// A cell without a formula gives its value as text, so callers that must tell the two apart ask
// HasFormula.
QString XLWorksheet::Formula(int row, int col) const {
  auto it = cells_.find({row, col});
  if (it != cells_.end() && !it->second.formula.isEmpty()) return it->second.formula;
  return Value(row, col).ToString();
}

bool XLWorksheet::HasFormula(int row, int col) const {
  auto it = cells_.find({row, col});
  return it != cells_.end() && !it->second.formula.isEmpty();
}

void XLWorksheet::NoteUsed(int row, int col) {
  // While a recount is due there is no point in updating the figures: RecountUsed works them out
  // from scratch.
  if (usedDirty_) return;
  usedRows_ = std::max(usedRows_, row);
  usedCols_ = std::max(usedCols_, col);
}

void XLWorksheet::SetValue(int row, int col, const Variant& v) {
  if (row < 1 || col < 1) return;
  // Stored rows cannot be edited in place. Clearing a cell within their range therefore keeps an
  // empty entry in the map to cover the stored value; anywhere else the entry is simply erased.
  const bool inStore = !store_.Empty() && row >= store_.FirstRow() && row <= store_.LastRow();
  if ((v.IsEmpty() || v.IsNull()) && !inStore) {
    if (cells_.erase({row, col})) usedDirty_ = true;
  } else {
    XLCell& c = cells_[{row, col}];
    c.value = v.IsNull() ? Variant() : v;
    c.formula.clear();
    c.link.clear();
    if (v.IsEmpty() || v.IsNull())
      usedDirty_ = true;
    else
      NoteUsed(row, col);
  }
  // Marks the workbook as changed, which makes ShowWorkbooks write it again. A sheet whose
  // workbook is gone skips this.
  if (auto b = book_.lock()) b->saved = false, b->shownSinceChange = false;
}

void XLWorksheet::SetFormula(int row, int col, const QString& formula, const Variant& cached) {
  if (row < 1 || col < 1) return;
  XLCell& c = cells_[{row, col}];
  c.formula = formula;
  // Value returns this cached result; nothing here calculates the formula.
  c.value = cached;
  c.link.clear();
  NoteUsed(row, col);
  if (auto b = book_.lock()) b->saved = false, b->shownSinceChange = false;
}

void XLWorksheet::SetLink(int row, int col, const QString& location) {
  auto it = cells_.find({row, col});
  if (it == cells_.end()) return;  // only a cell that shows something carries a link
  // SetValue and SetFormula clear the link, so it has to be set after the cell's content.
  it->second.link = location;
  if (auto b = book_.lock()) b->saved = false, b->shownSinceChange = false;
}

QString XLWorksheet::Link(int row, int col) const {
  auto it = cells_.find({row, col});
  return it == cells_.end() ? QString() : it->second.link;
}

bool XLWorksheet::SetBlock(int row, int col, const std::vector<std::vector<Variant>>& values) {
  // Rows may differ in length. Shorter ones are filled with empty values up to the longest, and
  // for rows kept in memory these empties clear the cells they fall on.
  int cols = 0;
  for (const auto& r : values) cols = std::max(cols, static_cast<int>(r.size()));
  std::vector<Variant> flat(values.size() * static_cast<size_t>(cols));
  for (size_t i = 0; i < values.size(); ++i)
    for (size_t j = 0; j < values[i].size(); ++j) flat[i * cols + j] = values[i][j];
  return SetBlock(row, col, flat.data(), static_cast<int>(values.size()), cols);
}

bool XLWorksheet::StoreBlock(int row, int col, const Variant* values, int rows, int cols) {
  // Stops at the first row that cannot be stored; rows appended before it stay in the store.
  for (int i = 0; i < rows; ++i)
    if (!store_.AppendRow(row + i, col, values + static_cast<size_t>(i) * cols, cols, storeStats_)) return false;
  usedDirty_ = true;
  return true;
}

bool XLWorksheet::SetBlock(int row, int col, const Variant* values, int rows, int cols) {
  if (rows <= 0 || cols <= 0) return true;
  int i = 0;
  // Rows that can go to the store: past the kept rows, below every cell in memory and below the
  // store's own last row.
  const int memLast = cells_.empty() ? 0 : cells_.rbegin()->first.first;
  // Rows up to this one go to the map. Were kRowsKeptInMemory 100, a block of 50 rows at row 81 of
  // an empty sheet would put rows 81 to 100 in memory and 101 to 130 in the store. The loop adds
  // no cell beyond floorRow, so the value holds throughout.
  const int floorRow = std::max({kRowsKeptInMemory, memLast, store_.Empty() ? 0 : store_.LastRow()});
  for (; i < rows; ++i) {
    const int r = row + i;
    if (r > floorRow) break;
    for (int j = 0; j < cols; ++j) SetValue(r, col + j, values[static_cast<size_t>(i) * cols + j]);
  }
  if (i < rows) {
    if (!StoreBlock(row + i, col, values + static_cast<size_t>(i) * cols, rows - i, cols)) return false;
    if (auto b = book_.lock()) b->saved = false, b->shownSinceChange = false;
  }
  return true;
}

void XLWorksheet::ClearAll() {
  cells_.clear();
  store_.Clear();
  storeStats_.clear();
  styles_.clear();
  merges_.clear();
  comments_.clear();
  widths_.clear();
  heights_.clear();
  hidden_.clear();
  charts_.clear();
  usedRows_ = usedCols_ = 0;
  usedDirty_ = false;
  if (auto b = book_.lock()) b->saved = false, b->shownSinceChange = false;
}

void XLWorksheet::InsertRows(int before, int n) {
  if (n <= 0) return;
  std::map<std::pair<int, int>, XLCell> moved;
  // Map keys cannot be changed in place, so the cells move into a new map. With before at 5 and n
  // at 2, row 5 becomes 7 and row 4 stays.
  for (auto& [k, c] : cells_) moved[{k.first >= before ? k.first + n : k.first, k.second}] = std::move(c);
  cells_.swap(moved);
  std::map<std::pair<int, int>, XLComment> cm;
  for (auto& [k, c] : comments_) cm[{k.first >= before ? k.first + n : k.first, k.second}] = std::move(c);
  comments_.swap(cm);
  // Both ends are tested separately, so a range that spans the insertion grows: rows 3 to 8 with 2
  // rows inserted before 5 become 3 to 10.
  auto shift = [&](XLRect& r) {
    if (r.r1 >= before) r.r1 += n;
    if (r.r2 >= before) r.r2 += n;
  };
  for (auto& [r, s] : styles_) shift(r);
  for (auto& r : merges_) shift(r);
  std::map<int, double> heights;
  for (const auto& [r, h] : heights_) heights[r >= before ? r + n : r] = h;
  heights_.swap(heights);
  std::set<int> hidden;
  for (const int r : hidden_) hidden.insert(r >= before ? r + n : r);
  hidden_.swap(hidden);
  for (XLChart& c : charts_) {
    if (c.row >= before) c.row += n;
    shift(c.values);
    shift(c.categories);
    for (XLChartSeries& more : c.moreSeries) {
      shift(more.values);
      shift(more.categories);
    }
  }
  // The stored records are not rewritten; the offset added on reading moves them all at once.
  if (!store_.Empty() && store_.FirstRow() >= before) store_.Shift(n);
  // Rows inserted among the frozen ones join them: with 3 frozen rows, one inserted before row 2
  // makes 4, while one inserted before row 4 leaves 3.
  if (frozenRows >= before) frozenRows += n;
  usedDirty_ = true;
  if (auto b = book_.lock()) b->saved = false, b->shownSinceChange = false;
}

void XLWorksheet::RecountUsed() const {
  usedRows_ = usedCols_ = 0;
  for (const auto& [k, c] : cells_) {
    // Entries without value and formula, such as those that cover a stored cell, do not extend the
    // used range.
    if (c.value.IsEmpty() && c.formula.isEmpty()) continue;
    usedRows_ = std::max(usedRows_, k.first);
    usedCols_ = std::max(usedCols_, k.second);
  }
  if (!store_.Empty()) {
    usedRows_ = std::max(usedRows_, store_.LastRow());
    usedCols_ = std::max(usedCols_, store_.LastColumn());
  }
  usedDirty_ = false;
}

int XLWorksheet::UsedRows() const {
  if (usedDirty_) RecountUsed();
  // A blank sheet reports 1 row and 1 column, so callers always have a valid range. IsBlank looks
  // at the raw count to tell the difference.
  return std::max(1, usedRows_);
}

int XLWorksheet::UsedColumns() const {
  if (usedDirty_) RecountUsed();
  return std::max(1, usedCols_);
}

bool XLWorksheet::IsBlank() const {
  if (usedDirty_) RecountUsed();
  return usedRows_ == 0;
}

void XLWorksheet::ApplyStyle(const XLRect& r, const XLStyle& patch) {
  if (patch.IsEmpty()) return;
  // A range that continues one of the last few entries straight down, with the same format and
  // nothing later in the way, extends it: formats set block by block stay one entry.
  const QString key = patch.Key();
  const size_t n = styles_.size();
  // Looks at the last 16 entries at most, newest first, which keeps the cost of each call bounded.
  // The same format on rows 2 to 101 and then on 102 to 201 of the same columns ends as one entry
  // for 2 to 201.
  for (size_t k = n; k > 0 && k + 16 > n; --k) {
    auto& [er, ep] = styles_[k - 1];
    if (er.c1 != r.c1 || er.c2 != r.c2 || er.r2 + 1 != r.r1 || ep.Key() != key) continue;
    // Later entries win in StyleAt. If one of them overlaps the new range, extending the older
    // entry would leave the new format underneath it, so the range is appended instead.
    bool blocked = false;
    for (size_t j = k; j < n && !blocked; ++j) {
      const XLRect& o = styles_[j].first;
      blocked = !(o.r2 < r.r1 || o.r1 > r.r2 || o.c2 < r.c1 || o.c1 > r.c2);
    }
    if (blocked) break;
    er.r2 = r.r2;
    if (auto b = book_.lock()) b->saved = false, b->shownSinceChange = false;
    return;
  }
  styles_.emplace_back(r, patch);
  if (auto b = book_.lock()) b->saved = false, b->shownSinceChange = false;
}

XLStyle XLWorksheet::StyleAt(int row, int col) const {
  XLStyle s;
  // Applied in the order they were added: a later entry overrides only the properties it sets and
  // leaves the others from earlier ones.
  for (const auto& [r, p] : styles_)
    if (r.Contains(row, col)) s.Apply(p);
  return s;
}

void XLWorksheet::Merge(const XLRect& r) {
  // A new merge replaces the ones it touches, even partly, because merged ranges in a workbook
  // file must not overlap.
  merges_.erase(std::remove_if(merges_.begin(), merges_.end(),
                               [&](const XLRect& m) { return !(m.r2 < r.r1 || m.r1 > r.r2 || m.c2 < r.c1 || m.c1 > r.c2); }),
                merges_.end());
  merges_.push_back(r);
}

XLComment* XLWorksheet::Comment(int row, int col) {
  auto it = comments_.find({row, col});
  // The pointer is good until InsertRows or ClearAll, which rebuild or empty the map.
  return it == comments_.end() ? nullptr : &it->second;
}

XLComment& XLWorksheet::AddComment(int row, int col) {
  if (auto b = book_.lock()) b->saved = false, b->shownSinceChange = false;
  // An existing comment at this cell is returned as it is, so the caller may be editing one and
  // not filling a new one.
  return comments_[{row, col}];
}

std::optional<double> XLWorksheet::ColumnWidth(int col) const {
  auto it = widths_.find(col);
  // No entry means the default width, which is what LeftOf assumes.
  if (it == widths_.end()) return std::nullopt;
  return it->second;
}

void XLWorksheet::SetColumnWidth(int col, double width) {
  widths_[col] = width;
  if (auto b = book_.lock()) b->saved = false, b->shownSinceChange = false;
}

std::optional<double> XLWorksheet::RowHeight(int row) const {
  const auto it = heights_.find(row);
  if (it == heights_.end()) return std::nullopt;
  return it->second;
}

void XLWorksheet::SetRowHeight(int row, double points) {
  if (row < 1) return;
  heights_[row] = points;
  if (auto b = book_.lock()) b->saved = false, b->shownSinceChange = false;
}

void XLWorksheet::SetRowsHidden(int r1, int r2, bool hidden) {
  // Both ends are included. The heights are left alone, so a row shown again has the height it had
  // before.
  for (int r = std::max(r1, 1); r <= r2; ++r) {
    if (hidden)
      hidden_.insert(r);
    else
      hidden_.erase(r);
  }
  if (auto b = book_.lock()) b->saved = false, b->shownSinceChange = false;
}

double XLWorksheet::TopOf(int row) const {
  // Starts as if every row above had the default height, then corrects for the exceptions. Were
  // the default 15, with row 2 at 30 and row 3 hidden, row 5 would begin at 60 + 15 - 15 = 60
  // points. Both containers are sorted, so the loops can stop at the row asked for.
  double pts = (row - 1) * kRowHeightPoints;
  for (const auto& [r, h] : heights_) {
    if (r >= row) break;
    pts += h - kRowHeightPoints;
  }
  // A hidden row takes no room.
  for (const int r : hidden_) {
    if (r >= row) break;
    pts -= RowHeight(r).value_or(kRowHeightPoints);
  }
  return pts;
}

void XLWorksheet::AddChart(const XLChart& chart) {
  charts_.push_back(chart);
  if (auto b = book_.lock()) b->saved = false, b->shownSinceChange = false;
}

double XLWorksheet::LeftOf(int col) const {
  double pts = 0;
  for (int c = 1; c < col; ++c) {
    // A width of 8.43 gives floor(64.01) = 64 pixels, or 48 points.
    const double w = ColumnWidth(c).value_or(kDefaultColumnWidth);
    // Character units to pixels as the file format counts them (7-pixel digits), then points.
    pts += std::floor(w * 7 + 5) * 0.75;
  }
  return pts;
}

namespace {

bool IsDateFormat(const QString& f) {
  bool inQuote = false;
  for (QChar ch : f) {
    // Text in quotes is literal and does not count: the d in "days" makes no date format. Seconds
    // are not looked for on their own.
    if (ch == QLatin1Char('"')) inQuote = !inQuote;
    if (inQuote) continue;
    const QChar l = ch.toLower();
    if (l == QLatin1Char('y') || l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('h')) return true;
  }
  return false;
}

// Characters a number shows under a number format.
int FormattedChars(double d, const QString& format) {
  if (format.isEmpty() || format.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) return GeneralNumberChars(d);
  if (IsDateFormat(format)) return static_cast<int>(Format(Variant::Date(d), format).size());
  return static_cast<int>(Format(Variant(d), format).size());
}

}  // namespace

std::optional<double> XLWorksheet::FittedWidth(int col) const {
  int chars = 0;
  bool any = false;
  // Cells in memory, each under its own format.
  for (const auto& [k, c] : cells_) {
    if (k.second != col || c.value.IsEmpty()) continue;
    any = true;
    const Variant& v = c.value;
    if (v.IsString() || v.IsBool() || v.IsError()) {
      // Uses the same measure as the stored rows, so long texts count by their longest line in
      // both places.
      XLColumnStats s;
      s.Note(v);
      chars = std::max(chars, s.maxTextChars);
    } else {
      QString fmt = StyleAt(k.first, k.second).numberFormat.value_or(QString());
      // A date without a format of its own is measured as a date; its bare serial number would
      // give a different width.
      if (fmt.isEmpty() && v.IsDate()) fmt = QStringLiteral("yyyy/mm/dd");
      chars = std::max(chars, FormattedChars(v.OleValue(), fmt));
    }
  }
  // Stored rows: their statistics, numbers under the format the column's stored part carries.
  if (col - 1 < static_cast<int>(storeStats_.size())) {
    const XLColumnStats& s = storeStats_[col - 1];
    if (s.maxTextChars > 0 || s.hasNumbers) any = true;
    chars = std::max(chars, s.maxTextChars);
    if (s.hasNumbers) {
      // The store keeps no values by column, only maxima, so the format of the last stored row
      // stands for the whole stored part of the column.
      const QString fmt = StyleAt(store_.LastRow(), col).numberFormat.value_or(QString());
      // The statistics hold no actual date, so a sample value is formatted to get the length.
      // Other formats fall back on the general width noted while storing.
      if (!fmt.isEmpty() && IsDateFormat(fmt))
        chars = std::max(chars, FormattedChars(45000.5, fmt));
      else
        chars = std::max(chars, s.maxNumberChars);
    }
  }
  // Nothing to measure gives no width at all, which differs from a narrow one. Ten characters
  // would give 11.43.
  if (!any) return std::nullopt;
  // Bold text and the cell margins take about one character more.
  return chars + 1.43;
}

// ---------------------------------------------------------------------------------------------
// Workbook

QString XLWorkbook::Path() const {
  if (fullName_.isEmpty()) return QString();
  return QFileInfo(fullName_).absolutePath();
}

std::shared_ptr<XLWorksheet> XLWorkbook::Sheet(int index1) const {
  // Sheets are numbered from 1 towards callers and from 0 in the vector. An index out of range
  // gives null.
  if (index1 < 1 || index1 > Count()) return nullptr;
  return sheets_[index1 - 1];
}

std::shared_ptr<XLWorksheet> XLWorkbook::Sheet(const QString& name) const {
  // Compares names exactly, while Rename and AddSheet ignore case when they look for duplicates.
  for (const auto& s : sheets_)
    if (s->name_ == name) return s;
  return nullptr;
}

int XLWorkbook::IndexOf(const XLWorksheet* s) const {
  for (int i = 0; i < Count(); ++i)
    if (sheets_[i].get() == s) return i + 1;
  // 0 means the sheet is not in this workbook; RemoveSheet and Activate do nothing then.
  return 0;
}

bool XLWorkbook::IsValidSheetName(const QString& name) {
  // The limit counts UTF-16 units. Apostrophes are refused only at either end of the name.
  if (name.isEmpty() || name.size() > 31) return false;
  static const QString bad = QStringLiteral("[]:*?/\\");
  for (qsizetype i = 0; i < name.size(); ++i)
    if (bad.contains(name[i]) || !XLCharacterAllowed(name, i)) return false;
  if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\''))) return false;
  return true;
}

bool XLWorkbook::Rename(XLWorksheet* s, const QString& name) {
  if (!IsValidSheetName(name)) return false;
  // The sheet itself is left out of the comparison, so changing only the case of its own name is
  // allowed.
  for (const auto& o : sheets_)
    if (o.get() != s && o->name_.compare(name, Qt::CaseInsensitive) == 0) return false;
  s->name_ = name;
  saved = false;
  shownSinceChange = false;
  return true;
}

std::shared_ptr<XLWorksheet> XLWorkbook::AddSheet(int before) {
  auto s = std::make_shared<XLWorksheet>(weak_from_this());
  // Takes the lowest free number: with Sheet1 and Sheet3 present, the new one is Sheet2.
  for (int n = 1;; ++n) {
    const QString candidate = QStringLiteral("Sheet%1").arg(n);
    bool taken = false;
    for (const auto& o : sheets_)
      if (o->name_.compare(candidate, Qt::CaseInsensitive) == 0) taken = true;
    if (!taken) {
      s->name_ = candidate;
      break;
    }
  }
  // A position outside 1 to Count, such as the 0 AddWorkbook passes, appends the sheet. The new
  // sheet becomes the active one either way.
  if (before >= 1 && before <= Count())
    sheets_.insert(sheets_.begin() + (before - 1), s);
  else
    sheets_.push_back(s);
  active_ = s;
  saved = false;
  shownSinceChange = false;
  return s;
}

void XLWorkbook::RemoveSheet(XLWorksheet* s) {
  const int i = IndexOf(s);
  if (i == 0) return;
  // Must be asked before the erase: if the workbook held the last reference, the sheet is
  // destroyed there and active_ no longer leads to it.
  const bool wasActive = active_.lock().get() == s;
  sheets_.erase(sheets_.begin() + (i - 1));
  // The sheet that moved into the gap becomes active, or the new last one: removing sheet 3 of 3
  // gives min(2, 1), which is the second sheet.
  if (wasActive) active_ = sheets_.empty() ? std::weak_ptr<XLWorksheet>() : sheets_[std::min(i - 1, Count() - 1)];
  saved = false;
  shownSinceChange = false;
}

std::shared_ptr<XLWorksheet> XLWorkbook::ActiveSheet() const {
  auto s = active_.lock();
  if (!s && !sheets_.empty()) return sheets_.front();
  return s;
}

void XLWorkbook::Activate(XLWorksheet* s) {
  if (int i = IndexOf(s)) active_ = sheets_[i - 1];
}

// ---------------------------------------------------------------------------------------------
// Application

namespace {

std::shared_ptr<XLApplication>& RunningApp() {
  static std::shared_ptr<XLApplication> app;
  return app;
}
bool gStartRefused = false;
QString& DefaultVersion() {
  static QString v = QStringLiteral("16.0");
  return v;
}
WorkbookOpener& Opener() {
  static WorkbookOpener o;
  return o;
}
WorkbookShownNotice& ShownNotice() {
  static WorkbookShownNotice n;
  return n;
}

}  // namespace

std::shared_ptr<XLApplication> XLApplication::Running() {
  auto& a = RunningApp();
  // An application that has quit is forgotten here, so callers get either a live one or null.
  if (a && !a->alive) a.reset();
  return a;
}

std::shared_ptr<XLApplication> XLApplication::StartNew() {
  // Tested before the running application, so a refused start gives null even while one is up.
  if (gStartRefused) return nullptr;
  if (auto a = Running()) return a;
  auto a = std::make_shared<XLApplication>();
  a->version = DefaultVersion();
  RunningApp() = a;
  return a;
}

void XLApplication::SetStartRefused(bool refused) { gStartRefused = refused; }
void XLApplication::SetDefaultVersion(const QString& version) { DefaultVersion() = version; }

void XLApplication::QuitRunning() {
  if (auto a = Running()) {
    // Whoever still holds the application sees from this flag that it has ended. Its workbooks are
    // dropped without being saved.
    a->alive = false;
    a->books_.clear();
  }
  RunningApp().reset();
}

std::shared_ptr<XLWorkbook> XLApplication::Workbook(const QString& name) const {
  for (const auto& b : books_)
    if (b->Name().compare(name, Qt::CaseInsensitive) == 0) return b;
  return nullptr;
}

std::shared_ptr<XLWorkbook> XLApplication::ActiveWorkbook() const { return active_.lock(); }

QString XLApplication::OutputFolder() { return UserDataFolder(); }

std::shared_ptr<XLWorkbook> XLApplication::AddWorkbook(int sheets) {
  auto b = std::make_shared<XLWorkbook>(this);
  // A name no open workbook and no file in the output folder has, so that links naming the
  // workbook still hold once it is saved there.
  const QString folder = OutputFolder();
  // The counter moves past each number tried and is never turned back, so a name freed by closing
  // a workbook is not used again by this application.
  for (;; ++nextBook_) {
    const QString name = QStringLiteral("Book%1.xlsx").arg(nextBook_);
    if (!Workbook(name) && !QFileInfo::exists(folder + QLatin1Char('/') + name)) {
      b->SetName(name);
      ++nextBook_;
      break;
    }
  }
  // At least one sheet is made even when 0 is asked for. Each AddSheet activates its sheet, so the
  // first one has to be activated afterwards.
  for (int i = 0; i < std::max(1, sheets); ++i) b->AddSheet(0);
  if (b->Count()) b->Activate(b->Sheet(1).get());
  // AddSheet marked the workbook as changed. An untouched workbook counts as saved, but
  // shownSinceChange stays false, so ShowWorkbooks still writes it.
  b->saved = true;
  books_.push_back(b);
  active_ = b;
  return b;
}

void XLApplication::Activate(XLWorkbook* b) {
  for (const auto& o : books_)
    if (o.get() == b) active_ = o;
}

void XLApplication::Close(XLWorkbook* b) {
  // Closes without saving. If the active workbook is gone after that, the one opened last takes
  // its place.
  books_.erase(std::remove_if(books_.begin(), books_.end(), [&](const auto& o) { return o.get() == b; }), books_.end());
  if (!active_.lock()) active_ = books_.empty() ? std::weak_ptr<XLWorkbook>() : books_.back();
}

QStringList XLApplication::ShowWorkbooks() {
  QStringList shown;
  for (const auto& b : books_) {
    if (b->shownSinceChange) continue;
    // A program that a signal stops writes no workbook more: what it would write may be cut short.
    if (ProgramStopRequested()) break;
    QString path = b->FullName();
    if (path.isEmpty()) {
      // A workbook never saved goes to the output folder, which may not exist yet, under a file
      // name not yet taken there.
      QDir().mkpath(OutputFolder());
      path = UniqueFileName(OutputFolder() + QLatin1Char('/') + b->Name());
    }
    bool cancelled = false;
    QString error;
    if (!b->SaveAs(path, &error, &cancelled)) {
      // A Cancel or a stop during the save shows nothing more: the workbook is not written.
      if (cancelled) break;
      // A workbook that cannot be written (a full disk, a folder that cannot be written) is said,
      // and left as the last error so that the command that showed it fails.
      LastErrorNumber = -1;  // the program's own: said in its words alone
      LastErrorText = error;
      ShowMessage(error, vbCritical);
      continue;
    }
    // Set only after a successful save, so a workbook that failed or was cancelled is tried again
    // by the next call.
    b->shownSinceChange = true;
    shown << path;
    bool opened = false;
    if (WorkbookOpeningEnabled()) {
      if (Opener()) {
        Opener()(path);
        opened = true;
      } else {
        opened = QProcess::startDetached(QStringLiteral("xdg-open"), {path});
      }
    }
    // Told about each workbook written, with opened false when opening is switched off or the
    // program did not start.
    if (ShownNotice()) ShownNotice()(path, opened);
  }
  return shown;
}

WorkbookShownNotice SetWorkbookShownNotice(WorkbookShownNotice notice) {
  // The previous function is handed back so that a caller can restore it when done.
  WorkbookShownNotice old = std::move(ShownNotice());
  ShownNotice() = std::move(notice);
  return old;
}

WorkbookOpener SetWorkbookOpener(WorkbookOpener opener) {
  WorkbookOpener old = std::move(Opener());
  Opener() = std::move(opener);
  return old;
}

bool WorkbookOpeningEnabled() {
  // The environment and an unattended run win over everything else. An installed opener skips only
  // the user's setting, which counts as on when it is missing.
  if (qEnvironmentVariable("TL_OPEN_WORKBOOKS") == QLatin1String("0")) return false;
  if (qEnvironmentVariable("CI").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return false;
  // Nobody is at the desktop of an unattended run: no program is started on it.
  if (UnattendedRun()) return false;
  if (Opener()) return true;
  return ReadSetting(QStringLiteral("Settings"), QStringLiteral("OpenWorkbooks"), 1, true).ToLong() != 0;
}

// ---------------------------------------------------------------------------------------------
// Addresses

bool ParseA1Range(const QString& textIn, XLRect& out) {
  // On a false return, out is left untouched. Dollar signs are ignored, and a sheet name before
  // the last exclamation mark is dropped without being checked.
  QString text = textIn.trimmed();
  text.remove(QLatin1Char('$'));
  const int bang = text.lastIndexOf(QLatin1Char('!'));
  if (bang >= 0) text = text.mid(bang + 1);
  static const QRegularExpression cell(QStringLiteral("^([A-Za-z]{0,3})([0-9]{0,7})$"));
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.isEmpty() || parts.size() > 2) return false;
  int rows[2] = {0, 0}, cols[2] = {0, 0};
  bool hasRow[2] = {false, false}, hasCol[2] = {false, false};
  for (int i = 0; i < parts.size(); ++i) {
    const auto m = cell.match(parts[i]);
    // The pattern lets letters or digits be missing so that "B:D" and "2:4" pass. It would accept
    // an empty part too, hence the extra test.
    if (!m.hasMatch() || parts[i].isEmpty()) return false;
    const QString letters = m.captured(1).toUpper();
    const QString digits = m.captured(2);
    if (!letters.isEmpty()) {
      int c = 0;
      // Letters count in base 26 with A as 1: "AB" is 1 * 26 + 2 = 28.
      for (QChar ch : letters) c = c * 26 + (ch.unicode() - 'A' + 1);
      if (c > kXLMaxColumns) return false;
      cols[i] = c;
      hasCol[i] = true;
    }
    if (!digits.isEmpty()) {
      rows[i] = digits.toInt();
      if (rows[i] < 1 || rows[i] > 1048576) return false;
      hasRow[i] = true;
    }
  }
  if (parts.size() == 1) {
    // A single part must be a complete cell; "B" or "5" alone is refused.
    if (!hasRow[0] || !hasCol[0]) return false;
    out = {rows[0], cols[0], rows[0], cols[0]};
    return true;
  }
  if (hasRow[0] && hasCol[0] && hasRow[1] && hasCol[1]) {
    // The corners may come in either order: "C5:A2" gives rows 2 to 5 and columns 1 to 3.
    out = {std::min(rows[0], rows[1]), std::min(cols[0], cols[1]), std::max(rows[0], rows[1]), std::max(cols[0], cols[1])};
    return true;
  }
  if (!hasRow[0] && !hasRow[1] && hasCol[0] && hasCol[1]) {
    // Whole columns such as "B:D" span every row of the sheet, and whole rows such as "2:4" below
    // span every column. A mixed form like "A1:B" matches none of the cases and is refused.
    out = {1, std::min(cols[0], cols[1]), 1048576, std::max(cols[0], cols[1])};
    return true;
  }
  if (hasRow[0] && hasRow[1] && !hasCol[0] && !hasCol[1]) {
    out = {std::min(rows[0], rows[1]), 1, std::max(rows[0], rows[1]), kXLMaxColumns};
    return true;
  }
  return false;
}

}  // namespace tl
