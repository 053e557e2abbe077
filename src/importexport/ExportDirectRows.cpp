#include "importexport/ExportTables.h"
#include "importexport/ExportTablesInternal.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/ColumnTypes.h"
#include "data/access/DataAccess.h"
#include "data/access/TextOutput.h"
#include "data/ado/SqliteJournal.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/Paths.h"
#include "shared/TextChecks.h"
#include "shared/WorkFile.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace tl {

namespace {

// ---------------------------------------------------------------------------------------------
// Rows of a working-database table read straight from SQLite. The text writers spend most of
// their time turning each value into a Variant and a QString and back into UTF-8; for the values
// whose text is plain (Null, whole numbers, Yes/No, ASCII texts) they take the bytes SQLite holds.
// Every other value goes through the same Variant the recordset would give, so the output does
// not change.

bool IsDateType(int t) { return t == adDate || t == adDBDate || t == adDBTime || t == adDBTimeStamp; }
bool IsTextType(int t) {
  return t == adVarWChar || t == adWChar || t == adLongVarWChar || t == adVarChar || t == adChar || t == adLongVarChar;
}

}  // namespace

namespace exportdetail {

// The value the working database's recordset gives for a column of the type `adoType`.
Variant ColumnVariant(sqlite3_stmt* s, int col, int adoType) {
  switch (sqlite3_column_type(s, col)) {
    case SQLITE_NULL: return Variant::Null();
    case SQLITE_INTEGER: {
      const sqlite3_int64 v = sqlite3_column_int64(s, col);
      if (adoType == adBoolean) return Variant(v != 0);
      if (IsDateType(adoType)) return Variant(OleDate{static_cast<double>(v)});
      // Beyond the type's range the product wraps (defined here, unlike a signed overflow).
      if (adoType == adCurrency) return Variant(Currency{static_cast<int64_t>(static_cast<uint64_t>(v) * 10000u)});
      if (adoType == adDouble || adoType == adSingle || adoType == adDecimal || adoType == adNumeric) return Variant(static_cast<double>(v));
      if (IsTextType(adoType)) return Variant(QString::number(v));
      if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int>(v));
      return Variant(static_cast<long long>(v));
    }
    case SQLITE_FLOAT: {
      const double d = sqlite3_column_double(s, col);
      if (adoType == adBoolean) return Variant(d != 0.0);
      if (IsDateType(adoType)) return Variant(OleDate{d});
      if (adoType == adCurrency) return Variant(Currency::FromDouble(d));
      if (adoType == adSingle) return Variant(static_cast<float>(d));
      if (IsTextType(adoType)) return Variant(MachineSignificant(d, 15));
      return Variant(d);
    }
    case SQLITE_TEXT: {
      const QString t = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, col)), sqlite3_column_bytes(s, col));
      if (IsDateType(adoType)) {
        if (auto d = ParseDateText(t)) return Variant(OleDate{*d});
        return Variant(t);
      }
      if (adoType == adBoolean) return Variant(Variant(t).ToBool());
      return Variant(t);
    }
    default: {  // BLOB: bytes as Latin-1 text (one character per byte)
      const QByteArray b(static_cast<const char*>(sqlite3_column_blob(s, col)), sqlite3_column_bytes(s, col));
      return Variant(QString::fromLatin1(b));
    }
  }
}

}  // namespace exportdetail

namespace {

bool IsAscii(const char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

// A double as the program writes it (15 significant digits, the same text as FormatVbDouble),
// built in `out`; its length, or 0 for NaN and the infinities.
int DoubleText(double d, char* out, size_t size) {
  if (d == 0.0) {
    std::memcpy(out, "0", 2);
    return 1;
  }
  if (!std::isfinite(d)) return 0;
  constexpr int kDigits = 15;
  // std::to_chars rounds exactly as printf does (correctly, from the binary value), without
  // printf's cost.
  char e[64];
  const auto sci = std::to_chars(e, e + sizeof e - 1, d, std::chars_format::scientific, kDigits - 1);
  if (sci.ec != std::errc()) return 0;
  *sci.ptr = '\0';
  char* epos = std::strchr(e, 'e');
  if (!epos) return 0;
  const int exponent = std::atoi(epos + 1);
  *epos = '\0';
  if (exponent >= kDigits || exponent < -5) {
    // Scientific: the mantissa without trailing zeros, a signed exponent of two digits at least.
    int len = static_cast<int>(std::strlen(e));
    if (std::strchr(e, '.')) {
      while (len > 0 && e[len - 1] == '0') --len;
      if (len > 0 && e[len - 1] == '.') --len;
    }
    e[len] = '\0';
    const int n = std::snprintf(out, size, "%sE%c%02d", e, exponent < 0 ? '-' : '+', std::abs(exponent));
    return n > 0 && static_cast<size_t>(n) < size ? n : 0;
  }
  const int decimals = std::max(0, kDigits - 1 - exponent);
  const auto fixed = std::to_chars(out, out + size - 1, d, std::chars_format::fixed, decimals);
  if (fixed.ec != std::errc()) return 0;
  int len = static_cast<int>(fixed.ptr - out);
  out[len] = '\0';
  if (std::memchr(out, '.', static_cast<size_t>(len))) {
    while (len > 0 && out[len - 1] == '0') --len;
    if (len > 0 && out[len - 1] == '.') --len;
  }
  out[len] = '\0';
  if (std::strcmp(out, "-0") == 0) {
    std::memcpy(out, "0", 2);
    len = 1;
  }
  return len;
}

// Currency in ten-thousandths as FormatCurrency writes it: no trailing zeros of the fraction.
int CurrencyText(int64_t scaled, char* out, size_t size) {
  const bool neg = scaled < 0;
  const uint64_t a = neg ? (0ull - static_cast<uint64_t>(scaled)) : static_cast<uint64_t>(scaled);
  int n = std::snprintf(out, size, "%s%llu", neg ? "-" : "", static_cast<unsigned long long>(a / 10000));
  unsigned frac = static_cast<unsigned>(a % 10000);
  if (frac) {
    int digits = 4;
    while (frac % 10 == 0) {
      frac /= 10;
      --digits;
    }
    n += std::snprintf(out + n, size - static_cast<size_t>(n), ".%0*u", digits, frac);
  }
  return n;
}

// A whole day (an OLE date without time, 1900-01-01 to 9999-12-31) as "yyyy-mm-dd" and, 11
// characters on, "yyyymmdd".
bool DayText(double ole, char* out) {
  if (!(ole >= 1.0 && ole <= 2958465.0) || std::trunc(ole) != ole) return false;
  // Days since 1970-01-01, then the civil date (proleptic Gregorian, as QDate counts).
  const long long z = static_cast<long long>(ole) - 25569 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  auto put = [](char* p, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) p[i] = static_cast<char>('0' + value % 10);
  };
  put(out, year, 4);
  out[4] = '-';
  put(out + 5, month, 2);
  out[7] = '-';
  put(out + 8, day, 2);
  out[10] = '\0';
  put(out + 11, year, 4);
  put(out + 15, month, 2);
  put(out + 17, day, 2);
  out[19] = '\0';
  return true;
}

}  // namespace

namespace exportdetail {

Cell ReadCell(sqlite3_stmt* s, int col, int adoType) {
  Cell c;
  const int stored = sqlite3_column_type(s, col);
  if (stored == SQLITE_NULL) {
    c.kind = Cell::Null;
    return c;
  }
  if (adoType == adBoolean) {
    if (stored == SQLITE_INTEGER) {
      c.kind = Cell::Bool;
      c.yes = sqlite3_column_int64(s, col) != 0;
    }
    return c;
  }
  if (IsDateType(adoType)) {
    if ((stored == SQLITE_INTEGER || stored == SQLITE_FLOAT) && DayText(sqlite3_column_double(s, col), c.small)) c.kind = Cell::Day;
    return c;
  }
  if (stored == SQLITE_TEXT) {
    c.text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    c.bytes = sqlite3_column_bytes(s, col);
    // Other bytes go through QString, which mends invalid UTF-8 as the recordset's text does.
    if (IsAscii(c.text, c.bytes)) c.kind = Cell::Text;
    return c;
  }
  if (IsTextType(adoType) || adoType == adSingle) return c;
  int n = 0;
  if (adoType == adCurrency) {
    // Far from the type's limits only: beyond them the Variant says what happens.
    if (stored == SQLITE_INTEGER) {
      const sqlite3_int64 v = sqlite3_column_int64(s, col);
      if (v > -900000000000000 && v < 900000000000000) n = CurrencyText(static_cast<int64_t>(v) * 10000, c.small, sizeof c.small);
    } else if (stored == SQLITE_FLOAT) {
      const double d = sqlite3_column_double(s, col);
      if (d > -9e14 && d < 9e14) n = CurrencyText(Currency::FromDouble(d).scaled, c.small, sizeof c.small);
    }
  } else if (stored == SQLITE_INTEGER) {
    if (adoType == adDouble || adoType == adDecimal || adoType == adNumeric)
      n = DoubleText(static_cast<double>(sqlite3_column_int64(s, col)), c.small, sizeof c.small);
    else
      n = std::snprintf(c.small, sizeof c.small, "%lld", static_cast<long long>(sqlite3_column_int64(s, col)));
  } else if (stored == SQLITE_FLOAT) {
    n = DoubleText(sqlite3_column_double(s, col), c.small, sizeof c.small);
  }
  if (n > 0) {
    c.kind = Cell::Number;
    c.text = c.small;
    c.bytes = n;
  }
  return c;
}

void AppendUtf8(std::string& out, const QString& s) {
  const QByteArray b = s.toUtf8();
  out.append(b.constData(), static_cast<size_t>(b.size()));
}

// The CSV writer on a working database: the same bytes the recordset writer gives (header line of
// quoted names, numbers bare unless their text holds a comma, quote or line break, every other
// value quoted with its quotes doubled, CRLF line ends). False with `handled` unset when the
// table cannot be read this way.
bool WriteCsvDirect(const std::shared_ptr<ado::Connection>& conn, const std::shared_ptr<ado::Recordset>& rs, const QString& table,
                    const QString& path, bool* handled) {
  *handled = false;
  const int n = rs->FieldCount();
  std::vector<int> types(static_cast<size_t>(n));
  std::vector<bool> numeric(static_cast<size_t>(n));
  std::string out;
  for (int f = 0; f < n; ++f) {
    const ado::FieldInfo& fi = rs->Field(f);
    types[static_cast<size_t>(f)] = fi.type;
    numeric[static_cast<size_t>(f)] = svColumnClass(svNewTableType(Variant(fi.type))).ToString() == QLatin1String("N");
    if (f > 0) out += ',';
    QString name = fi.name;
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    out += '"';
    AppendUtf8(out, name);
    out += '"';
  }
  out += "\r\n";
  DirectRows rows;
  if (!rows.Open(conn, table, n)) return false;
  *handled = true;
  WorkFile work(path);
  if (!work.Open()) return FailWrite(work);
  auto fail = [&](long number, const QString& description) {
    work.Discard();
    // A read the Cancel interrupted is the Cancel's, said once by the run or the caller.
    if (number == ado::err::kCancelled || StatusCancelled()) {
      ExportFail(description, ado::err::kCancelled, false);
      return false;
    }
    LastErrorText = QStringLiteral("svRsToTextFile: ") + description;
    LastErrorNumber = number;
    ShowMessage(description);
    return false;
  };
  auto flush = [&](bool always) {
    if (out.empty() || (!always && out.size() < kDirectFlushBytes)) return true;
    const bool ok = work.Write(out.data(), out.size());
    out.clear();
    return ok;
  };
  auto quoted = [&](const char* p, size_t len) {
    out += '"';
    // Each run up to a quote at once; the quote doubled.
    while (len > 0) {
      const char* q = static_cast<const char*>(std::memchr(p, '"', len));
      const size_t run = q ? static_cast<size_t>(q - p) + 1 : len;
      out.append(p, run);
      if (q) out += '"';
      p += run;
      len -= run;
    }
    out += '"';
  };
  long long row = 0;
  std::string text;
  for (;;) {
    const int step = rows.Step();
    if (step < 0) return fail(-1, rows.Error());
    if (step == 0) break;
    for (int f = 0; f < n; ++f) {
      if (f > 0) out += ',';
      const Cell c = ReadCell(rows.st, f, types[static_cast<size_t>(f)]);
      const bool num = numeric[static_cast<size_t>(f)];
      switch (c.kind) {
        case Cell::Null:
          if (!num) out += "\"\"";
          break;
        case Cell::Bool:
          if (!num) out += '"';
          out += c.yes ? "True" : "False";
          if (!num) out += '"';
          break;
        case Cell::Text:
        case Cell::Number:
        case Cell::Day:
        case Cell::Other: {
          const char* p = c.kind == Cell::Day ? c.small : c.text;
          size_t len = c.kind == Cell::Day ? 10 : static_cast<size_t>(c.bytes);
          if (c.kind == Cell::Other) {
            text.clear();
            AppendUtf8(text, MachineText(ColumnVariant(rows.st, f, types[static_cast<size_t>(f)])));
            p = text.data();
            len = text.size();
          }
          bool bare = num;
          for (size_t i = 0; bare && i < len; ++i)
            if (p[i] == ',' || p[i] == '"' || p[i] == '\r' || p[i] == '\n') bare = false;
          if (bare) out.append(p, len);
          else quoted(p, len);
          break;
        }
      }
    }
    out += "\r\n";
    if (!flush(false)) return FailWrite(work);
    if (!ExportTick(++row, -1)) return CancelExport(work);
  }
  if (!flush(true)) return FailWrite(work);
  return PutExportInPlace(work);
}

}  // namespace exportdetail

}  // namespace tl
