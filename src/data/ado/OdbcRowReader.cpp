// The import's row reader over an ODBC connection (OdbcRowReader in OdbcProvider.h): many rows
// per fetch into bound buffers, or row by row where the buffers cannot hold a column.

#include "data/ado/OdbcConnection.h"
#include "data/ado/OdbcProvider.h"
#include "data/ado/OdbcValues.h"
#include "shared/DateOrder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace tl::ado::odbc {

namespace {

// One fetch fills at most this many rows, and about this many bytes of buffers in all.
constexpr SQLULEN kReaderRows = 1000;
constexpr size_t kReaderBytes = size_t{4} << 20;
// Text columns up to this width (in characters) are bound; wider ones are read value by value.
constexpr long long kBoundTextChars = 4000;

bool IsDecimalTextType(int t) { return t == adNumeric || t == adDecimal || t == adVarNumeric; }

// Whether a MySQL/MariaDB connection hands narrow text over as UTF-8: the server converts
// results to the connection's character set, which the driver leaves to the client library.
bool ResultsAreUtf8(SQLHDBC dbc) {
  StmtHandle st(dbc);
  if (!st) return false;
  char sql[] = "SELECT @@character_set_results";
  if (!SQL_SUCCEEDED(SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(sql), SQL_NTS))) return false;
  if (!SQL_SUCCEEDED(SQLFetch(st.get()))) return false;
  char buf[64] = {0};
  SQLLEN ind = 0;
  if (!SQL_SUCCEEDED(SQLGetData(st.get(), 1, SQL_C_CHAR, buf, sizeof(buf), &ind)) || ind == SQL_NULL_DATA) return false;
  return std::string_view(buf).substr(0, 4) == "utf8";
}

}  // namespace

}  // namespace tl::ado::odbc

namespace tl::ado {

struct OdbcRowReader::Impl {
  struct Column {
    Kind kind = Kind::Other;
    SQLSMALLINT cType = 0;
    SQLLEN width = 0;     // bytes of the value
    size_t offset = 0;    // of the value in a row's record; its length indicator comes first
  };

  odbc::OdbcConnection* conn = nullptr;
  QString sql;
  SQLHSTMT st = nullptr;
  std::vector<FieldInfo> fields;
  std::vector<char> serverDoubles;  // per column: a computed text column of a MySQL or MariaDB result
  std::vector<Column> cols;
  // Bound row-wise: one record per row, each column's indicator and value in it. (Column-wise,
  // drivers disagree on how far apart values of fixed-size types lie.)
  std::unique_ptr<char[]> records;
  size_t recordSize = 0;
  bool utf8 = false;
  bool rowByRow = false;  // nothing bound: each value read by itself, as the recordset reads it
  bool done = false;
  SQLULEN fetched = 0;  // rows in the buffers
  SQLULEN arrayRows = 1;  // rows one fetch may bring
  SQLULEN at = 0;       // the current one among them
  std::vector<SQLUSMALLINT> status;
  std::vector<Variant> row;  // row by row: the current row
  std::vector<odbc::StoredDates> storedDates;  // an SQLite source's: per column, how its dates are read
  long long knownRows = -1;               // KnownRowCount

  int givenUpCount = 0;  // the connection's when the handle was made

  ~Impl() {
    if (st && conn && !Gone()) SQLFreeHandle(SQL_HANDLE_STMT, st);
  }

  // The connection was given up on since the handle was made: the handle went with it.
  bool Gone() const { return conn->GivenUpCount() != givenUpCount; }

  AdoError Run() {
    if (Gone()) return conn->HandlesGoneError();
    if (AdoError e = conn->Settle()) return e;
    if (Gone()) return conn->HandlesGoneError();
    const bool write = conn->MayWrite(sql);
    if (AdoError refused = conn->RefusedText(sql)) return refused;
    SQLRETURN rc = SQL_ERROR;
    // A call that did not return took the handle along (st is null then).
    if (AdoError ended = conn->OnServer(
            st, [q = sql](SQLHSTMT h) { return SQLExecDirectW(h, odbc::W(q), static_cast<SQLINTEGER>(q.size())); }, rc,
            write, sql))
      return ended;
    fetched = at = 0;
    if (rc == SQL_NO_DATA) {
      done = true;
      return {};
    }
    if (!SQL_SUCCEEDED(rc)) return odbc::StmtError(st, sql);
    return {};
  }

  // Plans a C type and a buffer for each column and binds them for fetches of many rows; false
  // (nothing bound) when a column cannot be bound, and the rows are read one by one.
  bool Bind() {
    cols.clear();
    cols.resize(fields.size());
    size_t rowBytes = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      const FieldInfo& f = fields[i];
      Column& c = cols[i];
      if (f.type == adBoolean) {
        c.cType = SQL_C_BIT;
        c.width = 1;
      } else if (f.type == adUnsignedBigInt) {
        c.cType = SQL_C_UBIGINT;
        c.width = sizeof(SQLUBIGINT);
      } else if (odbc::IsOdbcIntegerType(f.type)) {
        c.cType = SQL_C_SBIGINT;
        c.width = sizeof(SQLBIGINT);
      } else if (f.type == adSingle) {
        c.cType = SQL_C_FLOAT;
        c.width = sizeof(float);
      } else if (f.type == adDouble) {
        c.cType = SQL_C_DOUBLE;
        c.width = sizeof(double);
      } else if (f.type == adDBTime) {
        c.cType = SQL_C_TYPE_TIME;
        c.width = sizeof(SQL_TIME_STRUCT);
      } else if (odbc::IsDateType(f.type)) {
        // The SQLite driver's dates may be day numbers, read one by one as text (ReadCell).
        if (conn->IsSqlite()) return false;
        c.cType = SQL_C_TYPE_TIMESTAMP;
        c.width = sizeof(SQL_TIMESTAMP_STRUCT);
      } else if (odbc::IsBinaryType(f.type)) {
        return false;
      } else if (f.type == adCurrency || odbc::IsDecimalTextType(f.type)) {
        // Up to 65 digits, a sign, a point and the terminator; a longer text is caught as cut.
        c.cType = SQL_C_CHAR;
        c.width = 80;
        c.kind = f.type == adCurrency ? Kind::Other : Kind::Number;
      } else {
        if (f.type == adLongVarWChar || f.type == adLongVarChar || f.definedSize <= 0 || f.definedSize > odbc::kBoundTextChars)
          return false;
        // A character may take four bytes of UTF-8, or two UTF-16 code units.
        c.cType = utf8 ? SQL_C_CHAR : SQL_C_WCHAR;
        c.width = utf8 ? f.definedSize * 4 + 1 : (f.definedSize * 2 + 1) * static_cast<SQLLEN>(sizeof(SQLWCHAR));
        c.kind = Kind::Text;
      }
      c.offset = rowBytes + sizeof(SQLLEN);
      rowBytes = c.offset + (static_cast<size_t>(c.width) + 7) / 8 * 8;
    }
    recordSize = rowBytes;
    SQLULEN rows = std::clamp<SQLULEN>(odbc::kReaderBytes / std::max<size_t>(rowBytes, 1), 1, odbc::kReaderRows);
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(recordSize)), 0))) {
      cols.clear();
      return false;
    }
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0))) rows = 1;
    // A driver may take a smaller array than asked for (01S02): the buffers follow what it took.
    SQLULEN taken = 0;
    if (SQL_SUCCEEDED(SQLGetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, &taken, 0, nullptr)) && taken >= 1 && taken <= rows) rows = taken;
    status.assign(rows, SQL_ROW_SUCCESS);
    arrayRows = rows;
    // Without the count of rows fetched the buffers cannot be read: a driver that does not keep
    // it gets the rows one by one.
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0))) {
      Unbind();
      return false;
    }
    // Zeroed and 8-byte aligned (new[] of a multiple of 8 bytes; every offset a multiple of 8).
    records.reset(new char[recordSize * rows]());
    for (size_t i = 0; i < cols.size(); ++i) {
      Column& c = cols[i];
      char* value = records.get() + c.offset;
      auto* ind = reinterpret_cast<SQLLEN*>(value - sizeof(SQLLEN));
      if (!SQL_SUCCEEDED(SQLBindCol(st, static_cast<SQLUSMALLINT>(i + 1), c.cType, value, c.width, ind))) {
        Unbind();
        return false;
      }
    }
    return true;
  }

  void Unbind() {
    SQLFreeStmt(st, SQL_UNBIND);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(1)), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_BIND_BY_COLUMN)), 0);
    cols.clear();
    records.reset();
    rowByRow = true;
    row.assign(fields.size(), Variant());
  }

  // Whether every row of the fetch came whole: no value cut, none the driver could not convert.
  bool Whole() const {
    for (SQLULEN r = 0; r < fetched; ++r)
      if (status[r] != SQL_ROW_SUCCESS && status[r] != SQL_ROW_SUCCESS_WITH_INFO) return false;
    for (const Column& c : cols) {
      if (c.cType != SQL_C_CHAR && c.cType != SQL_C_WCHAR) continue;
      const SQLLEN room = c.width - (c.cType == SQL_C_CHAR ? 1 : static_cast<SQLLEN>(sizeof(SQLWCHAR)));
      for (SQLULEN r = 0; r < fetched; ++r) {
        const SQLLEN n = *reinterpret_cast<const SQLLEN*>(records.get() + r * recordSize + c.offset - sizeof(SQLLEN));
        if (n != SQL_NULL_DATA && (n < 0 || n > room)) return false;
      }
    }
    return true;
  }

  const char* Cell(int col) const { return records.get() + at * recordSize + cols[static_cast<size_t>(col)].offset; }
  SQLLEN Ind(int col) const { return *reinterpret_cast<const SQLLEN*>(Cell(col) - sizeof(SQLLEN)); }
};

OdbcRowReader::OdbcRowReader() : d_(std::make_unique<Impl>()) {}
OdbcRowReader::~OdbcRowReader() = default;

bool OdbcRowReader::Serves(const Connection& source) {
  auto* conn = dynamic_cast<odbc::OdbcConnection*>(source.Impl());
  return conn && conn->IsOpen();
}

AdoError OdbcRowReader::Open(const Connection& source, const QString& sql, std::unique_ptr<OdbcRowReader>& out) {
  out.reset();
  auto* conn = dynamic_cast<odbc::OdbcConnection*>(source.Impl());
  if (!conn || !conn->IsOpen())
    return AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("The connection is no open ODBC connection."));
  if (AdoError e = conn->Settle()) return e;
  const QString q = odbc::StripTrailingSemicolons(sql);
  if (conn->IsReadOnly() && !odbc::IsPlainQuery(q)) return odbc::ReadOnlyError(q);
  std::unique_ptr<OdbcRowReader> r(new OdbcRowReader());
  Impl& d = *r->d_;
  d.conn = conn;
  d.givenUpCount = conn->GivenUpCount();
  d.sql = q;
  // Asked before the statement runs: some drivers take no second statement while rows wait.
  d.utf8 = conn->IsSqlite() || (conn->IsMySql() && odbc::ResultsAreUtf8(conn->Dbc()));
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conn->Dbc(), &d.st))) {
    d.st = nullptr;
    return odbc::DiagError(SQL_HANDLE_DBC, conn->Dbc(), q, QStringLiteral("No statement handle."));
  }
  SQLSetStmtAttr(d.st, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_CURSOR_FORWARD_ONLY)), 0);
  SQLSetStmtAttr(d.st, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_CONCUR_READ_ONLY)), 0);
  if (AdoError e = d.Run()) return e;
  SQLSMALLINT n = 0;
  if (!d.done) SQLNumResultCols(d.st, &n);
  if (!d.done && conn->IsMySql()) {
    // The driver holds the whole result once the statement has run, and tells its rows.
    SQLLEN rows = -1;
    if (SQL_SUCCEEDED(SQLRowCount(d.st, &rows)) && rows > 0) d.knownRows = rows;
  }
  if (n <= 0) return AdoError::Make(err::kUnspecified, QStringLiteral("The statement gives no rows: ") + q);
  for (SQLSMALLINT c = 1; c <= n; ++c) {
    d.fields.push_back(odbc::DescribeColumn(d.st, static_cast<SQLUSMALLINT>(c)));
    d.serverDoubles.push_back(d.conn->IsMySql() && odbc::IsComputedTextColumn(d.st, static_cast<SQLUSMALLINT>(c), d.fields.back()));
  }
  if (d.conn->IsSqlite()) d.storedDates.assign(d.fields.size(), odbc::StoredDates{false, UserDateOrder()});
  if (!d.Bind()) d.Unbind();
  out = std::move(r);
  return {};
}

AdoError OdbcRowReader::SurveyDates(const std::function<bool(long long)>& tick, QStringList* keptAsText) {
  Impl& d = *d_;
  if (d.Gone()) return d.conn->HandlesGoneError();
  std::vector<size_t> columns;
  for (size_t i = 0; i < d.storedDates.size(); ++i)
    if (odbc::IsStoredDateType(d.fields[i].type)) columns.push_back(i);
  // Such a column is never bound: the rows are read one by one, and none has been read yet.
  if (columns.empty() || !d.rowByRow) return {};
  const DateOrder userOrder = UserDateOrder();
  std::vector<ColumnDateReader> readers(columns.size(), ColumnDateReader(userOrder, true));
  std::vector<qsizetype> widths(columns.size(), 0);
  long long rows = 0;
  QString text;
  while (!d.done) {
    SQLRETURN rc;
    {
      odbc::OdbcConnection::Running running(d.conn, d.st);
      rc = SQLFetch(d.st);
    }
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) return odbc::StmtError(d.st, d.sql);
    for (size_t k = 0; k < columns.size(); ++k) {
      bool isNull = false;
      rc = odbc::ReadText(d.st, static_cast<SQLUSMALLINT>(columns[k] + 1), text, isNull);
      if (!SQL_SUCCEEDED(rc)) return odbc::StmtError(d.st, d.sql);
      if (isNull) continue;
      widths[k] = std::max(widths[k], text.size());
      if (readers[k].StillPossible()) {
        const QByteArray utf8 = text.toUtf8();
        readers[k].Add(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
      }
    }
    if (++rows % 1000 == 0 && tick && !tick(rows)) return AdoError::Make(err::kCancelled, QStringLiteral("Cancelled by user"));
  }
  for (size_t k = 0; k < columns.size(); ++k) {
    odbc::StoredDates& s = d.storedDates[columns[k]];
    if (readers[k].StillPossible()) {
      s.order = readers[k].Order();
      continue;
    }
    s.asText = true;
    FieldInfo& f = d.fields[columns[k]];
    f.type = widths[k] > 255 ? adLongVarWChar : adVarWChar;
    f.definedSize = widths[k] > 255 ? static_cast<long>(widths[k]) : 255;
    f.precision = 0;
    f.numericScale = 0;
    if (keptAsText) *keptAsText << f.name;
  }
  // The rows are read again from the first; now their number is known.
  SQLFreeStmt(d.st, SQL_CLOSE);
  d.done = false;
  d.knownRows = rows;
  return d.Run();
}

long long OdbcRowReader::KnownRowCount() const { return d_->knownRows; }

const std::vector<FieldInfo>& OdbcRowReader::Fields() const { return d_->fields; }

AdoError OdbcRowReader::Next(bool& got, bool& restarted) {
  got = false;
  restarted = false;
  Impl& d = *d_;
  if (d.done) return {};
  if (d.Gone()) return d.conn->HandlesGoneError();
  if (d.rowByRow) {
    SQLRETURN rc;
    {
      odbc::OdbcConnection::Running running(d.conn, d.st);
      rc = SQLFetch(d.st);
    }
    if (rc == SQL_NO_DATA) {
      d.done = true;
      return {};
    }
    if (!SQL_SUCCEEDED(rc)) return odbc::StmtError(d.st, d.sql);
    for (size_t i = 0; i < d.fields.size(); ++i) {
      rc = odbc::ReadCell(d.st, static_cast<SQLUSMALLINT>(i + 1), d.fields[i], d.row[i],
                    d.storedDates.empty() ? nullptr : &d.storedDates[i], d.serverDoubles[i]);
      if (!SQL_SUCCEEDED(rc)) return odbc::StmtError(d.st, d.sql);
    }
    got = true;
    return {};
  }
  if (d.at + 1 < d.fetched) {
    ++d.at;
    got = true;
    return {};
  }
  SQLRETURN rc;
  // A driver that takes the count's address but never writes it leaves this mark.
  constexpr SQLULEN kUnset = ~SQLULEN{0};
  d.fetched = kUnset;
  {
    odbc::OdbcConnection::Running running(d.conn, d.st);
    rc = SQLFetch(d.st);
  }
  if (rc == SQL_NO_DATA) {
    d.done = true;
    return {};
  }
  if (d.fetched == kUnset && d.arrayRows == 1) d.fetched = 1;
  if (SQL_SUCCEEDED(rc) && d.fetched != kUnset && d.fetched <= d.arrayRows && d.Whole()) {
    d.at = 0;
    if (d.fetched == 0) {
      d.done = true;
      return {};
    }
    got = true;
    return {};
  }
  // A value cut short or refused: the query runs again and every value is read by itself.
  SQLFreeStmt(d.st, SQL_CLOSE);
  d.Unbind();
  if (AdoError e = d.Run()) return e;
  if (AdoError e = Next(got, restarted)) return e;
  restarted = true;
  return {};
}

OdbcRowReader::Kind OdbcRowReader::ColumnKind(int col) const {
  return d_->rowByRow ? Kind::Other : d_->cols[static_cast<size_t>(col)].kind;
}

bool OdbcRowReader::IsNull(int col) const {
  if (d_->rowByRow) return d_->row[static_cast<size_t>(col)].IsNull();
  if (d_->Ind(col) == SQL_NULL_DATA) return true;
  if (d_->cols[static_cast<size_t>(col)].cType == SQL_C_TYPE_TIMESTAMP) {
    // A date the driver gives without its parts (MySQL's zero date) has no date to show.
    const auto* ts = reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(d_->Cell(col));
    return ts->year <= 0 || ts->month == 0 || ts->day == 0;
  }
  return false;
}

bool OdbcRowReader::TextIsUtf8() const { return d_->utf8; }

std::string_view OdbcRowReader::Utf8(int col) const { return {d_->Cell(col), static_cast<size_t>(d_->Ind(col))}; }

std::u16string_view OdbcRowReader::Utf16(int col) const {
  return {reinterpret_cast<const char16_t*>(d_->Cell(col)), static_cast<size_t>(d_->Ind(col)) / sizeof(SQLWCHAR)};
}

bool OdbcRowReader::Number(int col, double& out) const {
  std::string_view t(d_->Cell(col), static_cast<size_t>(d_->Ind(col)));
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty()) return false;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && end == t.data() + t.size() && std::isfinite(out);
}

Variant OdbcRowReader::Value(int col) const {
  const Impl& d = *d_;
  if (d.rowByRow) return d.row[static_cast<size_t>(col)];
  if (IsNull(col)) return Variant::Null();
  const FieldInfo& f = d.fields[static_cast<size_t>(col)];
  const char* p = d.Cell(col);
  switch (d.cols[static_cast<size_t>(col)].cType) {
    case SQL_C_BIT:
      return Variant(*reinterpret_cast<const unsigned char*>(p) != 0);
    case SQL_C_UBIGINT: {
      const SQLUBIGINT v = *reinterpret_cast<const SQLUBIGINT*>(p);
      return v <= static_cast<SQLUBIGINT>(INT64_MAX) ? Variant(static_cast<long long>(v)) : Variant(static_cast<double>(v));
    }
    case SQL_C_SBIGINT:
      return odbc::IntegerVariant(f.type, *reinterpret_cast<const SQLBIGINT*>(p));
    case SQL_C_FLOAT:
      return Variant(*reinterpret_cast<const float*>(p));
    case SQL_C_DOUBLE:
      return Variant(*reinterpret_cast<const double*>(p));
    case SQL_C_TYPE_TIME: {
      const auto* t = reinterpret_cast<const SQL_TIME_STRUCT*>(p);
      return Variant(OleDate{(t->hour * 3600.0 + t->minute * 60.0 + t->second) / 86400.0});
    }
    case SQL_C_TYPE_TIMESTAMP:
      return Variant(OleDate{odbc::OleFromTimestamp(*reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(p))});
    case SQL_C_CHAR:
      return odbc::TextVariant(f.type, QString::fromUtf8(p, static_cast<qsizetype>(d.Ind(col))), d.serverDoubles[static_cast<size_t>(col)]);
    default:
      return odbc::TextVariant(f.type, odbc::FromW(reinterpret_cast<const SQLWCHAR*>(p), static_cast<qsizetype>(d.Ind(col)) / 2),
                         d.serverDoubles[static_cast<size_t>(col)]);
  }
}

}  // namespace tl::ado
