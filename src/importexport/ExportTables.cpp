#include "importexport/ExportTables.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/ColumnTypes.h"
#include "data/access/DataAccess.h"
#include "data/access/TextOutput.h"
#include "data/ado/SqliteJournal.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/WorkbookReader.h"
#include "data/table/TableOps.h"
#include "excel/WorkbookSaves.h"
#include "shared/AbandonableCall.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/Paths.h"
#include "shared/TextChecks.h"
#include "shared/WorkFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>

#include <shapefil.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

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

constexpr int kExportCritical = 16;  // vbCritical

ExportNamePrompt& NamePrompt() {
  static ExportNamePrompt prompt;
  return prompt;
}

void ExportFail(const QString& text, long number = -1, bool show = true) {
  // A failure that comes with the Cancel up (a statement the Cancel interrupted, a read cut off
  // by it) is the Cancel's: it is said once, by the run or the caller, never as a failure.
  if (number != ado::err::kCancelled && StatusCancelled()) {
    WriteSqlLog(text);
    LastErrorText = QStringLiteral("Export cancelled");
    LastErrorNumber = ado::err::kCancelled;
    return;
  }
  LastErrorText = text;
  LastErrorNumber = number;
  WriteSqlLog(text);
  if (show) {
    HideStatus(QString(), false);
    ShowLastErrorMessage(QString(), kExportCritical, false);
  }
}

// Drops the unfinished work file and fails the export (ExportFail's arguments); false.
bool AbandonExport(WorkFile& work, const QString& text, long number = -1, bool show = true) {
  work.Discard();
  ExportFail(text, number, show);
  return false;
}

// The work file could not be made or written: the export fails with the reason in words (a full
// disk, a folder that cannot be written), the work file gone.
bool FailWrite(WorkFile& work) {
  const QString text = work.FailureText();
  return AbandonExport(work, text);
}

bool CancelExport(WorkFile& work) { return AbandonExport(work, QStringLiteral("Export cancelled"), ado::err::kCancelled, false); }

// Puts the finished work file in its target's place in one step (a rename replaces an old file, so
// a kill leaves the old file or the new one, never neither); when that fails, the export fails.
bool PutExportInPlace(WorkFile& work) {
  if (work.PutInPlace()) return true;
  ExportFail(work.FailureText());
  return false;
}

std::shared_ptr<ado::Recordset> OpenExportSource(const std::shared_ptr<ado::Connection>& oConn, const QString& table) {
  return svOpenRs(oConn, QStringLiteral("Select * From [") + table + QLatin1Char(']'), QStringLiteral("ForwardReadOnly"));
}

// The same, the export failed with the reason when the table cannot be read.
std::shared_ptr<ado::Recordset> OpenExportSourceOrFail(const std::shared_ptr<ado::Connection>& oConn, const QString& table) {
  auto rs = OpenExportSource(oConn, table);
  if (!rs) ExportFail(QStringLiteral("Unable to open ") + table + QStringLiteral("\n\n") + LastErrorText, LastErrorNumber);
  return rs;
}

// Status every 1000 rows, and a tenth of a second after the last at the latest (rows of many
// long values take their time); false once the user cancelled.
bool ExportTick(long long row, long long total, const QString& lead = QString()) {
  static QElapsedTimer sinceShown;
  if (row % 1000 != 0 && sinceShown.isValid() && !sinceShown.hasExpired(100)) return true;
  sinceShown.start();
  SetStatus(std::nullopt, lead + QString::number(row) + QStringLiteral(" rows"), Variant(),
            total > 0 ? static_cast<int>(std::min<long long>(100, row * 100 / total)) : 0);
  return !StatusCancelled();
}

QString HtmlEscape(const QString& s) { return s.toHtmlEscaped(); }

// A value as the text writers show it: numbers as the program writes them, dates as
// "yyyy-mm-dd" with the time when there is one, Null as nothing.
QString PlainText(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return {};
  if (v.IsDate()) return FormatIsoDateTime(v);
  return MachineText(v);
}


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

// One value of the current row as the fast writers see it: Null, Yes/No, an ASCII text as SQLite
// holds it, a number or a whole day already in its text form, or anything else (Other), which
// goes through the Variant.
struct Cell {
  enum Kind { Null, Bool, Text, Number, Day, Other } kind = Other;
  bool yes = false;
  const char* text = nullptr;
  int bytes = 0;
  char small[64];  // Number: its text; Day: "yyyy-mm-dd" and, from small + 11, "yyyymmdd"
};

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

// The statement over the whole table, or none when the connection is not a working database
// (the writers then read the recordset).
struct DirectRows {
  sqlite3_stmt* st = nullptr;
  DirectRows() = default;
  DirectRows(const DirectRows&) = delete;
  DirectRows& operator=(const DirectRows&) = delete;
  ~DirectRows() { sqlite3_finalize(st); }
  bool Open(const std::shared_ptr<ado::Connection>& conn, const QString& table, int fieldCount) {
    sqlite3* db = conn ? ado::SqliteHandle(*conn) : nullptr;
    if (!db) return false;
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const QByteArray sql = (QStringLiteral("SELECT * FROM \"") + quoted + QLatin1Char('"')).toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK || sqlite3_column_count(st) != fieldCount) {
      sqlite3_finalize(st);
      st = nullptr;
      return false;
    }
    return true;
  }
  // 1 a row, 0 the end, -1 an error.
  int Step() {
    const int rc = sqlite3_step(st);
    return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
  }
  QString Error() const { return QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st))); }
};

constexpr size_t kDirectFlushBytes = size_t{1} << 20;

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

// ---------------------------------------------------------------------------------------------
// Writers. Each: whether the target already holds the name, and the write itself (messages of
// its own on a failure).

struct Writer {
  QString name;
  std::function<bool(const QString& path, const QString& newName)> exists;
  std::function<bool(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& path,
                     const QString& newName)>
      write;
};

QString TargetFile(const QString& folder, const QString& name) { return JoinPath(folder, name); }

bool WriteCsv(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& folder, const QString& name) {
  auto rs = OpenExportSourceOrFail(conn, table);
  if (!rs) return false;
  bool handled = false;
  const bool ok = WriteCsvDirect(conn, rs, table, TargetFile(folder, name), &handled);
  if (handled) return ok;
  return svRsToTextFile(conn, rs, TargetFile(folder, name), true, false);
}

bool WriteHtml(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& folder, const QString& name) {
  auto rs = OpenExportSourceOrFail(conn, table);
  if (!rs) return false;
  const QString path = TargetFile(folder, name);
  WorkFile work(path);
  if (!work.Open()) return FailWrite(work);
  QString out;
  out += QStringLiteral("<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>") + HtmlEscape(table) +
         QStringLiteral("</title></head>\r\n<body>\r\n<table border=\"1\">\r\n<caption>") + HtmlEscape(table) +
         QStringLiteral("</caption>\r\n<tr>");
  for (int i = 0; i < rs->FieldCount(); ++i) out += QStringLiteral("<th>") + HtmlEscape(rs->Field(i).name) + QStringLiteral("</th>");
  out += QStringLiteral("</tr>\r\n");
  long long row = 0;
  for (; !rs->IsEOF(); (void)rs->MoveNext()) {
    out += QStringLiteral("<tr>");
    for (int i = 0; i < rs->FieldCount(); ++i) out += QStringLiteral("<td>") + HtmlEscape(PlainText(rs->Value(i))) + QStringLiteral("</td>");
    out += QStringLiteral("</tr>\r\n");
    if (out.size() > 1 << 16) {
      if (!work.Write(out.toUtf8())) return FailWrite(work);
      out.clear();
    }
    if (!ExportTick(++row, -1)) return CancelExport(work);
  }
  out += QStringLiteral("</table>\r\n</body></html>\r\n");
  if (!work.Write(out.toUtf8())) return FailWrite(work);
  return PutExportInPlace(work);
}

// dBASE field names: at most 10 characters, unique in the file.
QString DbfFieldName(const QString& name, QStringList& used) {
  QString base;
  for (QChar c : name)
    if (c.isLetterOrNumber() || c == QLatin1Char('_')) base += c.toLatin1() ? c : QLatin1Char('_');
  if (base.isEmpty()) base = QStringLiteral("F");
  base = base.left(10);
  QString n = base;
  for (int k = 1; used.contains(n, Qt::CaseInsensitive); ++k) n = base.left(10 - QString::number(k).size()) + QString::number(k);
  used << n;
  return n;
}

// The dBASE library puts its own ".dbf" in place of whatever extension a name has: it is handed
// its file through its file hooks instead, so that it writes the work file, whose name ends in no
// extension. Its complaints go to the error stream: they are dropped (the export says its own).
thread_local const char* dbfWorkFile = nullptr;

SAFile DbfOpen(const char* name, const char* access) {
  const size_t n = std::strlen(name);
  const bool table = n >= 4 && strcasecmp(name + n - 4, ".dbf") == 0;
  return reinterpret_cast<SAFile>(std::fopen(table && dbfWorkFile ? dbfWorkFile : name, access));
}

void DbfComplaint(const char*) {}

DBFHandle CreateDbf(WorkFile& work) {
  SAHooks hooks;
  SASetupDefaultHooks(&hooks);
  hooks.FOpen = DbfOpen;
  hooks.Error = DbfComplaint;
  const QByteArray file = work.LibraryPath();
  dbfWorkFile = file.constData();
  errno = 0;
  DBFHandle h = DBFCreateLL(work.Path().toUtf8().constData(), "LDID/87", &hooks);
  if (!h) work.NoteError(errno);
  dbfWorkFile = nullptr;
  return h;
}

bool WriteDbf(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& folder, const QString& name) {
  auto rs = OpenExportSourceOrFail(conn, table);
  if (!rs) return false;
  const QString path = TargetFile(folder, name);
  WorkFile work(path);
  if (!work.Open()) return FailWrite(work);
  DBFHandle h = CreateDbf(work);
  if (!h) return FailWrite(work);
  const int n = rs->FieldCount();
  std::vector<char> kinds(static_cast<size_t>(n));
  QStringList used;
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    const ado::FieldInfo& fi = rs->Field(i);
    const QByteArray fname = DbfFieldName(fi.name, used).toLatin1();
    const QString cls = svColumnClass(fi.type).ToString();
    int field = -1;
    if (fi.type == adBoolean) {
      kinds[static_cast<size_t>(i)] = 'L';
      field = DBFAddNativeFieldType(h, fname.constData(), 'L', 1, 0);
    } else if (cls == QLatin1String("N")) {
      const bool integer = fi.type == adInteger || fi.type == adSmallInt || fi.type == adTinyInt ||
                           fi.type == adUnsignedTinyInt || fi.type == adBigInt;
      kinds[static_cast<size_t>(i)] = integer ? 'I' : 'N';
      field = integer ? DBFAddField(h, fname.constData(), FTInteger, 11, 0) : DBFAddField(h, fname.constData(), FTDouble, 19, 6);
    } else if (cls == QLatin1String("D")) {
      kinds[static_cast<size_t>(i)] = 'D';
      field = DBFAddNativeFieldType(h, fname.constData(), 'D', 8, 0);
    } else {
      kinds[static_cast<size_t>(i)] = 'C';
      // dBASE keeps at most 254 characters of a text.
      const long width = fi.definedSize > 0 && fi.definedSize < 254 ? fi.definedSize : 254;
      field = DBFAddField(h, fname.constData(), FTString, static_cast<int>(width), 0);
    }
    ok = field >= 0;
  }
  long long row = 0;
  for (; ok && !rs->IsEOF(); (void)rs->MoveNext(), ++row) {
    const int r = static_cast<int>(row);
    for (int i = 0; i < n && ok; ++i) {
      const Variant v = rs->Value(i);
      if (v.IsNull() || v.IsEmpty()) {
        ok = DBFWriteNULLAttribute(h, r, i) != 0;
        continue;
      }
      switch (kinds[static_cast<size_t>(i)]) {
        case 'L': ok = DBFWriteLogicalAttribute(h, r, i, v.ToBool() ? 'T' : 'F') != 0; break;
        case 'I': ok = DBFWriteIntegerAttribute(h, r, i, static_cast<int>(v.ToLong())) != 0; break;
        case 'N': ok = DBFWriteDoubleAttribute(h, r, i, v.ToDouble()) != 0; break;
        case 'D': {
          const QDate d = v.ToDateTime().date();
          // A date field's 8 characters are written as they stand: the library's typed writers
          // would take the text for a number.
          if (d.isValid()) {
            QByteArray text = d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
            ok = DBFWriteAttributeDirectly(h, r, i, text.data()) != 0;
          } else {
            ok = DBFWriteNULLAttribute(h, r, i) != 0;
          }
          break;
        }
        default: {
          // Stored as Latin-1 (the file says code page 1252); a character it lacks becomes "?".
          const QByteArray text = MachineText(v).toLatin1();
          DBFWriteStringAttribute(h, r, i, text.constData());
          break;
        }
      }
    }
    if (ok && !ExportTick(row + 1, -1)) {
      DBFClose(h);
      return CancelExport(work);
    }
  }
  if (!ok) work.NoteError(errno);
  // The header, with the count of records, is written as the file is closed.
  errno = 0;
  DBFClose(h);
  if (ok && errno != 0 && work.ErrorNumber() == 0 && (errno == ENOSPC || errno == EDQUOT || errno == EIO)) {
    work.NoteError(errno);
    ok = false;
  }
  if (!ok) return FailWrite(work);
  return PutExportInPlace(work);
}

// Workbooks: the table becomes a sheet of its own; the file's other sheets are kept (their
// values), and the new file replaces the old only once written whole. Rows stream through
// libxlsxwriter's constant-memory mode; the library writes the file itself only as the workbook is
// closed, which takes seconds for a big sheet: that save runs on a thread of its own while this
// thread keeps the status window's Cancel alive (excel/WorkbookSaves.h).
QStringList WorkbookSheets(const QString& path) {
  QStringList out;
  if (!FileExists(path)) return out;
  WorkbookReader r;
  if (!r.Open(path)) return out;
  for (int i = 0; i < r.SheetCount(); ++i) out << r.SheetName(i);
  return out;
}

void XlsxCell(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const Variant& v, lxw_format* dateFormat) {
  if (v.IsNull() || v.IsEmpty()) return;
  if (v.IsDate()) {
    // Workbook serials count from 1899-12-30 as OLE dates do (beyond February 1900).
    worksheet_write_number(ws, row, col, v.ToDouble(), dateFormat);
  } else if (v.IsNumber() || v.IsBool()) {
    worksheet_write_number(ws, row, col, v.IsBool() ? (v.ToBool() ? 1.0 : 0.0) : v.ToDouble(), nullptr);
  } else {
    const QByteArray text = MachineText(v).toUtf8();
    worksheet_write_string(ws, row, col, text.constData(), nullptr);
  }
}

bool WriteXlsx(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& path, const QString& name) {
  auto rs = OpenExportSourceOrFail(conn, table);
  if (!rs) return false;
  // Shared with the saving thread, which may outlive this call after a Cancel.
  const auto work = std::make_shared<WorkFile>(path);
  if (!work->Open()) return FailWrite(*work);
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  const QByteArray tmpDir = QFile::encodeName(QDir::tempPath());
  options.tmpdir = const_cast<char*>(tmpDir.constData());
  const QByteArray file = work->LibraryPath();
  lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
  if (!wb) return FailWrite(*work);
  auto cancel = [&] {
    DropUnwrittenWorkbook(wb);
    return CancelExport(*work);
  };
  lxw_format* dateFormat = workbook_add_format(wb);
  format_set_num_format(dateFormat, "yyyy-mm-dd hh:mm:ss");
  // The sheets the file had, in their order, values only.
  if (FileExists(path)) {
    WorkbookReader r;
    if (r.Open(path)) {
      for (int s = 0; s < r.SheetCount(); ++s) {
        const QString lead = QStringLiteral("Copying sheet ") + r.SheetName(s) + QStringLiteral(": ");
        SetStatus(std::nullopt, lead + QStringLiteral("0 rows"));
        const QByteArray sheetName = r.SheetName(s).toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.constData());
        if (!ws) continue;
        long long copied = 0;
        bool cancelled = false;
        r.ReadSheet(s, [&](long long row, const std::vector<Variant>& cells) {
          for (size_t c = 0; c < cells.size(); ++c)
            XlsxCell(ws, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(c), cells[c], dateFormat);
          cancelled = !ExportTick(++copied, -1, lead);
          return !cancelled;
        });
        if (cancelled || StatusCancelled()) return cancel();
      }
    }
  }
  const QByteArray sheetName = name.left(31).toUtf8();
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.constData());
  if (!ws) {
    DropUnwrittenWorkbook(wb);
    return AbandonExport(*work, QStringLiteral("Unable to add the sheet ") + name + QStringLiteral(" to ") + path);
  }
  const int n = rs->FieldCount();
  for (int i = 0; i < n; ++i) {
    const QByteArray h = rs->Field(i).name.toUtf8();
    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(i), h.constData(), nullptr);
  }
  long long row = 0;
  for (; !rs->IsEOF(); (void)rs->MoveNext()) {
    if (row + 1 >= 1048576) break;  // the sheet's last row
    ++row;
    for (int i = 0; i < n; ++i) XlsxCell(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(i), rs->Value(i), dateFormat);
    if (!ExportTick(row, -1)) return cancel();
  }
  rs.reset();
  switch (SaveWorkbookFile(wb, work)) {
    case WorkbookSaveEnd::Cancelled:
      ExportFail(QStringLiteral("Export cancelled"), ado::err::kCancelled, false);
      return false;
    case WorkbookSaveEnd::Failed: return FailWrite(*work);
    case WorkbookSaveEnd::Saved: break;
  }
  return PutExportInPlace(*work);
}

// Another working database: created when missing; the table copied with its column types.
bool WorkingDbTableExists(const QString& path, const QString& name) {
  if (!FileExists(path)) return false;
  auto target = svOpenDB(path);
  if (!target) return false;
  const bool exists = svTableExists(target, name);
  svCloseDB(target);
  return exists;
}

bool WriteWorkingDb(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& path, const QString& name) {
  if (!FileExists(path)) {
    const ado::AdoError e = ado::CreateSqliteDatabase(path);
    if (e) {
      ExportFail(QStringLiteral("Unable to open ") + path + QStringLiteral("\n\n") + e.description);
      return false;
    }
  }
  auto target = svOpenDB(path);
  if (!target) {
    ExportFail(QStringLiteral("Unable to open ") + path + QStringLiteral("\n\n") + LastErrorText, LastErrorNumber);
    return false;
  }
  auto rs = OpenExportSource(conn, table);
  if (!rs) {
    svCloseDB(target);
    ExportFail(QStringLiteral("Unable to open ") + table + QStringLiteral("\n\n") + LastErrorText, LastErrorNumber);
    return false;
  }
  // Copied under a work name and renamed once whole: a kill or a failure part-way leaves no part
  // of the table under its name (a work table goes here, or at the file's next opening).
  bool copied = false;
  bool cancelled = false;
  QString why;
  {
    // A whole table moved by the engine in one statement keeps the target under the rollback
    // journal for its copy, its rename and the close (SqliteJournal.h): the file gets its log
    // back at its next opening instead of switching to it and checkpointing it on the way out.
    std::optional<ado::LargeResultsRun> run;
    if (rs->CanCopyRowsWithin(*target) && rs->CanCopyTableInto(*target))
      run.emplace(target, 2 * QFileInfo(conn->Property(QStringLiteral("Data Source")).ToString()).size());
    {
      ResultTableBuild build(target, name);
      copied = svRsToTable(target, rs, build.WorkName());
      cancelled = LastErrorNumber == ado::err::kCancelled;
      why = LastErrorText;
      if (copied && !cancelled && !build.Complete()) {
        copied = false;
        why = LastErrorText;
      }
    }
    rs.reset();
    svCloseDB(target);
  }
  if (!copied || cancelled) {
    ExportFail(why.isEmpty() ? QStringLiteral("Unable to write ") + name : why, cancelled ? ado::err::kCancelled : -1, !cancelled);
    return false;
  }
  return true;
}

// What already holds the name an export writes under, in words: "The file <path> already exists",
// "The sheet <name> already exists in <workbook>", "The table <name> already exists in <database>".
QString ExistingTargetText(const QString& isam, const QString& path, const QString& name) {
  if (isam == QLatin1String("Excel 2007"))
    return QStringLiteral("The sheet ") + name.left(31) + QStringLiteral(" already exists in ") + QDir::toNativeSeparators(path);
  if (isam == QLatin1String("Tallomir Database"))
    return QStringLiteral("The table ") + name + QStringLiteral(" already exists in ") + QDir::toNativeSeparators(path);
  return QStringLiteral("The file ") + QDir::toNativeSeparators(TargetFile(path, name)) + QStringLiteral(" already exists");
}

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {QStringLiteral("Text"), [](const QString& f, const QString& n) { return QFile::exists(TargetFile(f, n)); }, WriteCsv},
      {QStringLiteral("Excel 2007"), [](const QString& p, const QString& n) { return WorkbookSheets(p).contains(n.left(31), Qt::CaseInsensitive); },
       WriteXlsx},
      {QStringLiteral("HTML Export"), [](const QString& f, const QString& n) { return QFile::exists(TargetFile(f, n)); }, WriteHtml},
      {QStringLiteral("dBase IV"), [](const QString& f, const QString& n) { return QFile::exists(TargetFile(f, n)); }, WriteDbf},
      {QStringLiteral("Tallomir Database"), WorkingDbTableExists, WriteWorkingDb},
  };
  return writers;
}

// ---------------------------------------------------------------------------------------------
// Scripts

struct ScriptDialect {
  bool mysql;
  QString open, close;
};

// A text in apostrophes with nothing dropped: apostrophes doubled, and for MySQL (whose strings
// read backslash escapes) backslashes doubled too.
QString ScriptText(const QString& s, bool mysql) {
  // One pass over the text, each character escaped as the dialect needs.
  QString t;
  t.reserve(s.size() + 2);
  t += QLatin1Char('\'');
  for (QChar c : s) {
    switch (c.unicode()) {
      case '\'': t += QStringLiteral("''"); break;
      // MySQL reads backslash escapes in strings, and its client drops a CR before a line end:
      // the control characters go as escapes, so every INSERT stays on one line, whole.
      case '\\': t += mysql ? QStringLiteral("\\\\") : QStringLiteral("\\"); break;
      case '\r': t += mysql ? QStringLiteral("\\r") : QStringLiteral("\r"); break;
      case '\n': t += mysql ? QStringLiteral("\\n") : QStringLiteral("\n"); break;
      case 0: t += mysql ? QStringLiteral("\\0") : QString(QChar(0)); break;
      case 26: t += mysql ? QStringLiteral("\\Z") : QString(QChar(26)); break;
      default: t += c;
    }
  }
  t += QLatin1Char('\'');
  return t;
}

QString ScriptValue(const Variant& v, int type, const QString& cls, bool mysql) {
  if (v.IsNull() || v.IsEmpty()) return QStringLiteral("NULL");
  if (type == adBoolean) return v.ToBool() ? QStringLiteral("-1") : QStringLiteral("0");
  if (cls == QLatin1String("N")) {
    // A text in a number column (a database that does not enforce its types holds such values)
    // goes as a plain number when it is one, else quoted as text: bare, it would break the line.
    if (v.IsString()) {
      static const QRegularExpression plainNumber(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$"));
      const QString text = v.ToString().trimmed();
      return plainNumber.match(text).hasMatch() ? text : ScriptText(v.ToString(), mysql);
    }
    // Whole numbers as they are; the rest in the program's own text form.
    switch (v.Type()) {
      case VarType::Integer:
      case VarType::Long:
      case VarType::LongLong:
      case VarType::Byte: return QString::number(v.ToLongLong());
      default: break;
    }
    const double d = v.ToDouble();
    if (!std::isfinite(d)) return QStringLiteral("NULL");
    return MachineText(v);
  }
  if (cls == QLatin1String("D")) {
    const QString date = mysql ? FormatIsoDate(v).ToString() : FormatDateYmd(v);
    return date.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + date + QLatin1Char('\'');
  }
  if (type == adBinary || type == adVarBinary || type == adLongVarBinary) {
    const QByteArray bytes = v.ToString().toUtf8();
    return (mysql ? QStringLiteral("X'") : QStringLiteral("0x")) + QString::fromLatin1(bytes.toHex()) +
           (mysql ? QStringLiteral("'") : QString());
  }
  return ScriptText(MachineText(v), mysql);
}

QString ScriptName(const QString& name, const ScriptDialect& d) {
  QString n = name;
  n.replace(d.close, d.close + d.close);
  return d.open + n + d.close;
}

}  // namespace

const std::vector<ExportFormat>& ExportFormats() {
  static const std::vector<ExportFormat> formats = {
      {QStringLiteral("Text"), QStringLiteral("Text Files (*.csv;*.txt)"),
       QStringLiteral("Export each table into a comma-separated text file with a header line"), 1},
      {QStringLiteral("Excel 2007"), QStringLiteral("Microsoft Excel Workbook (*.xlsx)"),
       QStringLiteral("Export tables into sheets of a workbook, keeping its other sheets"), 0},
      {QStringLiteral("HTML Export"), QStringLiteral("HTML Files (*.html;*.htm)"),
       QStringLiteral("Export each table into an HTML page"), 1},
      {QStringLiteral("dBase IV"), QStringLiteral("dBASE IV (*.dbf)"), QStringLiteral("Export each table into a dBASE file"), 1},
      {QStringLiteral("Tallomir Database"), QStringLiteral("Tallomir Database (*.db;*.sqlite;*.sqlite3)"),
       QStringLiteral("Export tables into another working database"), 0},
      {QStringLiteral("SQL Server"), QStringLiteral("SQL Server (*.sql)"),
       QStringLiteral("Export tables from the current database into a text file containing SQL Server statements"), 0},
      {QStringLiteral("mySQL"), QStringLiteral("mySQL (*.sql)"),
       QStringLiteral("Export tables from the current database into a text file containing mySQL statements"), 0},
  };
  return formats;
}

ExportNamePrompt SetExportNamePrompt(ExportNamePrompt prompt) {
  ExportNamePrompt old = std::move(NamePrompt());
  NamePrompt() = std::move(prompt);
  return old;
}

bool ExportTableToISAM(const std::shared_ptr<ado::Connection>& oConn, const QString& TableName, const QString& NewTableName,
                       const QString& InPath, const QString& ISAM) {
  if (ISAM == QLatin1String("mySQL") || ISAM == QLatin1String("SQL Server"))
    return ExportTableAsSQLScript(oConn, TableName, NewTableName, InPath, ISAM);
  LastErrorText.clear();
  LastErrorNumber = 0;
  const Writer* writer = nullptr;
  for (const Writer& w : Writers())
    if (w.name == ISAM) writer = &w;
  if (!writer) {
    ExportFail(QStringLiteral("Could not find installable ISAM. (") + ISAM + QLatin1Char(')'), -2147217887);
    return false;
  }
  if (!oConn) {
    ExportFail(QStringLiteral("No database is open"));
    return false;
  }
  QString name = NewTableName;
  for (;;) {
    if (!writer->exists(InPath, name)) return writer->write(oConn, TableName, InPath, name);
    HideStatus(QString(), false);
    std::optional<QString> answer;
    if (NamePrompt())
      answer = NamePrompt()(name + GetMessageText(947, QStringLiteral(" already exists. Please enter a new name or click cancel to skip")),
                            name);
    ShowStatus(GetMessageText(553, QStringLiteral("Exporting Table ")) + TableName + QStringLiteral(" to ") + ISAM);
    if (!answer || answer->trimmed().isEmpty()) {
      // Nobody answers an unattended run's question: its failure names what is in the way.
      if (UnattendedRun()) ExportFail(ExistingTargetText(ISAM, InPath, name) + QStringLiteral(": ") + TableName + QStringLiteral(" was not exported."));
      return false;
    }
    name = *answer;
  }
}

bool ExportTableAsSQLScript(const std::shared_ptr<ado::Connection>& oConn, const QString& TableName,
                            const QString& NewTableName, const QString& InPath, const QString& ISAM) {
  const bool mysql = ISAM == QLatin1String("mySQL");
  const ScriptDialect d{mysql, mysql ? QStringLiteral("`") : QStringLiteral("["), mysql ? QStringLiteral("`") : QStringLiteral("]")};
  // The script grows in a work file beside it (what the file held, then this table) that takes
  // its place once the table is in it whole.
  WorkFile work(InPath);
  if (!work.Open()) return FailWrite(work);
  auto fail = [&](const QString& text, long number, bool show) { return AbandonExport(work, text, number, show); };
  auto rs = oConn ? OpenExportSource(oConn, TableName) : nullptr;
  if (!rs) return fail(QStringLiteral("Unable to open ") + TableName + QStringLiteral("\n\n") + LastErrorText, LastErrorNumber, true);
  if (QFile::exists(InPath)) {
    QFile before(InPath);
    if (!before.open(QIODevice::ReadOnly)) return fail(QStringLiteral("Unable to open ") + InPath, -1, true);
    for (QByteArray block; !(block = before.read(1 << 20)).isEmpty();) {
      if (!work.Write(block)) return FailWrite(work);
      SetStatus(std::nullopt);
      if (StatusCancelled()) return CancelExport(work);
    }
  }

  const QString crlf = QStringLiteral("\r\n");
  const int n = rs->FieldCount();
  std::vector<int> types(static_cast<size_t>(n));
  std::vector<QString> classes(static_cast<size_t>(n));
  QStringList names;
  QString out = crlf + QStringLiteral("Create Table ") + ScriptName(NewTableName, d) + QStringLiteral(" (") + crlf;
  for (int i = 0; i < n; ++i) {
    const ado::FieldInfo& fi = rs->Field(i);
    types[static_cast<size_t>(i)] = fi.type;
    classes[static_cast<size_t>(i)] = svColumnClass(fi.type).ToString();
    names << ScriptName(fi.name, d);
    const long precision = fi.precision > 0 ? fi.precision : fi.definedSize;
    QString clause = svScriptColumnType(fi.type, static_cast<int>(precision), fi.numericScale, mysql ? 0 : 1).ToString();
    // Floating-point columns keep their fractions: "double(p,0)" would round every value, and
    // SQL Server has no double type at all.
    if (fi.type == adSingle || fi.type == adDouble) clause = mysql ? QStringLiteral("double default NULL") : QStringLiteral("float default NULL");
    // A column that may hold Null is never declared NOT NULL: the rows' NULLs must load.
    clause.replace(QStringLiteral(" NOT NULL"), QString());
    out += ScriptName(fi.name, d) + QLatin1Char(' ') + clause + (i + 1 < n ? QStringLiteral(",") : QString()) + crlf;
  }
  out += QStringLiteral(");") + crlf + crlf + crlf;
  const QString head = mysql ? QStringLiteral("Insert Into ") + ScriptName(NewTableName, d) + QStringLiteral(" Set ")
                             : QStringLiteral("INSERT INTO ") + ScriptName(NewTableName, d) + QStringLiteral(" (") +
                                   names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (");
  long long row = 0;
  DirectRows direct;
  if (direct.Open(oConn, TableName, n)) {
    // Straight from the working database: the same text ScriptValue gives, built in bytes.
    std::string buf = out.toStdString();
    const std::string headBytes = head.toStdString();
    std::vector<std::string> setNames;
    for (int i = 0; i < n; ++i) setNames.push_back((names.at(i) + QStringLiteral(" = ")).toStdString());
    auto write = [&]() {
      const bool ok = work.Write(buf.data(), buf.size());
      buf.clear();
      return ok;
    };
    for (;;) {
      const int step = direct.Step();
      if (step < 0) return fail(QStringLiteral("Unable to read ") + TableName + QStringLiteral(": ") + direct.Error(), -1, true);
      if (step == 0) break;
      buf += headBytes;
      for (int i = 0; i < n; ++i) {
        if (i) buf += ',';
        if (mysql) buf += setNames[static_cast<size_t>(i)];
        const int type = types[static_cast<size_t>(i)];
        const QString& cls = classes[static_cast<size_t>(i)];
        const Cell c = ReadCell(direct.st, i, type);
        if (c.kind == Cell::Null) {
          buf += "NULL";
        } else if (c.kind == Cell::Bool) {
          buf += c.yes ? "-1" : "0";
        } else if (c.kind == Cell::Number && cls == QLatin1String("N")) {
          buf.append(c.text, static_cast<size_t>(c.bytes));
        } else if (c.kind == Cell::Day && cls == QLatin1String("D")) {
          buf += '\'';
          buf += mysql ? c.small : c.small + 11;
          buf += '\'';
        } else if (c.kind == Cell::Text && cls != QLatin1String("N") && cls != QLatin1String("D") && type != adBinary &&
                   type != adVarBinary && type != adLongVarBinary) {
          buf += '\'';
          for (int k = 0; k < c.bytes; ++k) {
            const char ch = c.text[k];
            switch (ch) {
              case '\'': buf += "''"; break;
              case '\\': buf += mysql ? "\\\\" : "\\"; break;
              case '\r': buf += mysql ? "\\r" : "\r"; break;
              case '\n': buf += mysql ? "\\n" : "\n"; break;
              case 0:
                if (mysql) buf += "\\0";
                else buf += '\0';
                break;
              case 26:
                if (mysql) buf += "\\Z";
                else buf += char(26);
                break;
              default: buf += ch;
            }
          }
          buf += '\'';
        } else {
          AppendUtf8(buf, ScriptValue(ColumnVariant(direct.st, i, type), type, cls, mysql));
        }
      }
      buf += mysql ? ";\r\n" : ");\r\n";
      if (buf.size() > kDirectFlushBytes && !write()) return FailWrite(work);
      if (!ExportTick(++row, -1)) return CancelExport(work);
    }
    if (!write()) return FailWrite(work);
    return PutExportInPlace(work);
  }
  for (; !rs->IsEOF(); (void)rs->MoveNext()) {
    out += head;
    for (int i = 0; i < n; ++i) {
      if (i) out += QLatin1Char(',');
      if (mysql) out += names.at(i) + QStringLiteral(" = ");
      out += ScriptValue(rs->Value(i), types[static_cast<size_t>(i)], classes[static_cast<size_t>(i)], mysql);
    }
    out += mysql ? QStringLiteral(";") + crlf : QStringLiteral(");") + crlf;
    if (out.size() > 1 << 16) {
      if (!work.Write(out.toUtf8())) return FailWrite(work);
      out.clear();
    }
    if (!ExportTick(++row, -1)) return CancelExport(work);
  }
  if (!work.Write(out.toUtf8())) return FailWrite(work);
  return PutExportInPlace(work);
}

QString FilterExtension(const QString& filter) {
  const qsizetype open = filter.indexOf(QLatin1Char('('));
  const qsizetype close = filter.indexOf(QLatin1Char(')'));
  const qsizetype star = filter.indexOf(QLatin1String("(*."));
  if (open < 0 || close < 0 || star < 0) return {};
  const qsizetype dot = filter.indexOf(QLatin1Char('.'), star);
  if (dot < 0) return {};
  qsizetype end = dot + 1;
  while (end < filter.size() && filter.at(end) != QLatin1Char(';') && filter.at(end) != QLatin1Char(')')) ++end;
  return filter.mid(dot + 1, end - dot - 1);
}

QString CleanExportName(const QString& name) {
  QString out;
  for (QChar c : name)
    if (!QStringLiteral(" ./\\-*?").contains(c)) out += c;
  return out;
}

QStringList ExportTableMacroLines(const QString& table, const QString& newName, const QString& path, const QString& format) {
  auto lit = [](const QString& s) {
    QString t = s;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
  };
  const QString tab = QStringLiteral("\t");
  return {QStringLiteral("If Not tlm.ExportTable(") + lit(table) + QStringLiteral(", _"), tab + lit(newName) + QStringLiteral(", _"),
          tab + lit(path) + QStringLiteral(", _"), tab + lit(format) + QStringLiteral(") Then"), tab + QStringLiteral("EndScript"),
          QStringLiteral("End If")};
}

}  // namespace tl
