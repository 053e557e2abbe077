#include "data/ado/SqliteProvider.h"
#include "data/ado/SqliteBind.h"
#include "data/ado/SqliteTableWriter.h"
#include "data/ado/SqliteJournal.h"
#include "data/ado/SqliteWriteback.h"
#include "data/ado/StatementPoll.h"

#include "data/ado/StatementRecordset.h"

#include "data/dialect/JetDialect.h"
#include "data/dialect/JetFunctions.h"
#include "shared/MachineNumbers.h"
#include "data/ado/SqliteSchema.h"
#include "data/ado/SqliteTypes.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <deque>
#include <map>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace tl::ado {

namespace {

QString Utf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// A stored text as it is: QString::fromUtf8 drops a U+FEFF at the start, which is a character of
// the value here.
QString StoredText(const char* s, int n) {
  if (n >= 3 && std::memcmp(s, "\xEF\xBB\xBF", 3) == 0) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(s, n));
  }
  return QString::fromUtf8(s, n);
}

QString QuoteIdent(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + n + QLatin1Char('"');
}

// Maps an SQLite result code and message to the numbers callers branch on.
AdoError SqliteError(sqlite3* db, int rc, const QString& sql = QString()) {
  const int primary = rc & 0xff;
  QString msg = db ? Utf8(sqlite3_errmsg(db)) : Utf8(sqlite3_errstr(rc));
  long number = err::kUnspecified;
  switch (primary) {
    case SQLITE_ERROR:
      number = (msg.startsWith(QLatin1String("no such table")) || msg.startsWith(QLatin1String("no such view")))
                   ? err::kNoSuchTable
                   : err::kErrorsInCommand;
      break;
    case SQLITE_READONLY: number = err::kReadOnly; break;
    case SQLITE_CONSTRAINT: number = err::kIntegrity; break;
    case SQLITE_INTERRUPT: number = err::kCancelled; msg = QStringLiteral("Operation cancelled."); break;
    case SQLITE_CANTOPEN: case SQLITE_NOTADB: number = err::kCantOpen; break;
    case SQLITE_AUTH: case SQLITE_PERM: number = err::kAuthFailed; break;
    default: break;
  }
  return AdoError::Make(number, msg, sql);
}

// How the rows of a table are addressed: the rowid's free name (or its INTEGER PRIMARY KEY), and
// the columns of the key that names one row (that name, or the PRIMARY KEY's columns in key order
// when none of them can hold Null). Both empty where no unique address exists.
struct RowAddressing {
  QString rowid;
  QStringList key;
};

RowAddressing ReadRowAddressing(sqlite3* db, const QString& table);

// The address of one row: its rowid, or the values of its key columns as stored, bound back
// exactly as they were read (text with any quotes, numbers of either kind, blobs).
struct RowKey {
  sqlite3_int64 rowid = 0;
  std::vector<std::shared_ptr<sqlite3_value>> values;  // empty when the rowid addresses the row
};

// Whether a quoted name ("name", as a plain SELECT * gives it) names a view of the main or the
// temporary schema.
bool NamesAView(sqlite3* db, const QString& quoted);

// "k1", "k2", ... for ORDER BY and row values.
QString KeyList(const QStringList& key, const QString& suffix = QString());

// RAII for prepared statements.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt() = default;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt() { sqlite3_finalize(s); }
  void Reset() { sqlite3_finalize(s); s = nullptr; }
};

bool StartsWithHeader(const QString& path, const QByteArray& header, int offset = 0) {
  // No name is no file (the file engine would say so on the error stream).
  if (path.isEmpty()) return false;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(offset + header.size());
  return head.size() == offset + header.size() && head.mid(offset) == header;
}

// The two places SQLite hands a value over: a column of a statement's current row, and an
// argument of one of our SQL functions.
struct ColumnSource {
  sqlite3_stmt* s;
  int col;
  int Type() const { return sqlite3_column_type(s, col); }
  sqlite3_int64 Int64() const { return sqlite3_column_int64(s, col); }
  double Double() const { return sqlite3_column_double(s, col); }
  const char* Text() const { return reinterpret_cast<const char*>(sqlite3_column_text(s, col)); }
  const void* Blob() const { return sqlite3_column_blob(s, col); }
  int Bytes() const { return sqlite3_column_bytes(s, col); }
};
struct ArgumentSource {
  sqlite3_value* v;
  int Type() const { return sqlite3_value_type(v); }
  sqlite3_int64 Int64() const { return sqlite3_value_int64(v); }
  double Double() const { return sqlite3_value_double(v); }
  const char* Text() const { return reinterpret_cast<const char*>(sqlite3_value_text(v)); }
  const void* Blob() const { return sqlite3_value_blob(v); }
  int Bytes() const { return sqlite3_value_bytes(v); }
};

// Reads one value into a Variant, guided by the field's type: dates come back as dates,
// Currency as Currency, Booleans as True/False, text as text.
template <class Source>
Variant ReadValue(const Source& src, int adoType) {
  switch (src.Type()) {
    case SQLITE_NULL:
      return Variant::Null();
    case SQLITE_INTEGER: {
      const sqlite3_int64 v = src.Int64();
      switch (adoType) {
        case adBoolean: return Variant(v != 0);
        case adDate: case adDBDate: case adDBTime: case adDBTimeStamp: return Variant(OleDate{static_cast<double>(v)});
        case adCurrency:
          // A whole number beyond Currency's range (about 9.2E14) stays a number rather than
          // overflowing the scaled integer.
          if (v > INT64_MAX / 10000 || v < INT64_MIN / 10000) return Variant(static_cast<double>(v));
          return Variant(Currency{static_cast<int64_t>(v) * 10000});
        case adDouble: case adSingle: case adDecimal: case adNumeric: return Variant(static_cast<double>(v));
        case adVarWChar: case adWChar: case adLongVarWChar: case adVarChar: case adChar: case adLongVarChar:
          return Variant(QString::number(v));
        default:
          if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int>(v));
          return Variant(static_cast<long long>(v));
      }
    }
    case SQLITE_FLOAT: {
      const double d = src.Double();
      switch (adoType) {
        case adBoolean: return Variant(d != 0.0);
        case adDate: case adDBDate: case adDBTime: case adDBTimeStamp: return Variant(OleDate{d});
        case adCurrency: return Variant(Currency::FromDouble(d));
        case adSingle: return Variant(static_cast<float>(d));
        case adVarWChar: case adWChar: case adLongVarWChar: case adVarChar: case adChar: case adLongVarChar:
          return Variant(MachineSignificant(d, 15));
        default: return Variant(d);
      }
    }
    case SQLITE_TEXT: {
      const char* text = src.Text();
      const QString t = StoredText(text, src.Bytes());
      switch (adoType) {
        case adDate: case adDBDate: case adDBTime: case adDBTimeStamp:
          if (auto d = ParseDateText(t)) return Variant(OleDate{*d});
          return Variant(t);
        case adBoolean:
          return Variant(Variant(t).ToBool());
        default:
          return Variant(t);
      }
    }
    default: {  // BLOB: bytes as Latin-1 text (one character per byte)
      const void* blob = src.Blob();
      const QByteArray b(static_cast<const char*>(blob), src.Bytes());
      return Variant(QString::fromLatin1(b));
    }
  }
}

// One column of the current row of a statement.
Variant ReadColumn(sqlite3_stmt* s, int col, int adoType) { return ReadValue(ColumnSource{s, col}, adoType); }

// Binds a value for a column of the given type. A text that does not fit a numeric or date column
// is refused, as Jet refuses it ("Data type mismatch"), so bad values never pass silently.
bool BindValue(sqlite3_stmt* s, int param, const Variant& v, int adoType, QString* why) {
  if (v.IsNull() || v.IsEmpty()) return sqlite3_bind_null(s, param) == SQLITE_OK;
  // Fast paths for the common case of a value that already has the column's kind (a copy of one
  // table into another): no conversion, no intermediate text.
  switch (v.Type()) {
    case VarType::String:
      if (IsTextAdoType(adoType)) {
        const QString* t = v.StringPtr();
        return SqliteBindText16(s, param, reinterpret_cast<const char16_t*>(t->utf16()), static_cast<size_t>(t->size())) == SQLITE_OK;
      }
      break;
    case VarType::Long: case VarType::Integer: case VarType::LongLong: case VarType::Byte:
      if (adoType == adInteger || adoType == adBigInt || adoType == adSmallInt || adoType == adTinyInt ||
          adoType == adUnsignedTinyInt || adoType == adUnsignedSmallInt || adoType == adUnsignedInt)
        return sqlite3_bind_int64(s, param, v.ToLongLong()) == SQLITE_OK;
      break;
    case VarType::Double:
      if (adoType == adDouble) return sqlite3_bind_double(s, param, v.ToDouble()) == SQLITE_OK;
      break;
    case VarType::Date:
      if (IsDateAdoType(adoType)) return sqlite3_bind_double(s, param, v.OleValue()) == SQLITE_OK;
      break;
    case VarType::Currency:
      if (adoType == adCurrency) return sqlite3_bind_double(s, param, v.ToDouble()) == SQLITE_OK;
      break;
    case VarType::Boolean:
      if (adoType == adBoolean) return sqlite3_bind_int(s, param, v.ToBool() ? -1 : 0) == SQLITE_OK;
      break;
    default:
      break;
  }
  auto mismatch = [&]() {
    if (why) *why = QStringLiteral("Data type mismatch: '%1' does not fit the column's type.").arg(v.ToString());
    return false;
  };
  switch (adoType) {
    case adBoolean:
      return sqlite3_bind_int(s, param, v.ToBool() ? -1 : 0) == SQLITE_OK;
    case adDate: case adDBDate: case adDBTime: case adDBTimeStamp: {
      auto d = v.TryOleDate();
      if (!d) return mismatch();
      return sqlite3_bind_double(s, param, *d) == SQLITE_OK;
    }
    case adTinyInt: case adUnsignedTinyInt: case adSmallInt: case adUnsignedSmallInt: case adInteger:
    case adUnsignedInt: case adBigInt: case adUnsignedBigInt: {
      auto d = v.TryDouble();
      if (!d) return mismatch();
      return sqlite3_bind_int64(s, param, static_cast<sqlite3_int64>(RoundHalfEven(*d))) == SQLITE_OK;
    }
    case adSingle: case adDouble: case adCurrency: case adDecimal: case adNumeric: case adVarNumeric: {
      if (v.Type() == VarType::Currency) {
        const double d = Variant(v).ToDouble();
        return sqlite3_bind_double(s, param, d) == SQLITE_OK;
      }
      auto d = v.TryDouble();
      if (!d) return mismatch();
      if (adoType == adCurrency) return sqlite3_bind_double(s, param, RoundHalfEven(*d, 4)) == SQLITE_OK;
      if (std::isfinite(*d) && *d == std::trunc(*d) && std::fabs(*d) < 9e15 && adoType != adSingle && adoType != adDouble)
        return sqlite3_bind_int64(s, param, static_cast<sqlite3_int64>(*d)) == SQLITE_OK;
      return sqlite3_bind_double(s, param, *d) == SQLITE_OK;
    }
    case adBinary: case adVarBinary: case adLongVarBinary: {
      const QByteArray b = v.ToString().toLatin1();
      return sqlite3_bind_blob(s, param, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    default: {
      // Text and anything else: keep numbers numeric where the value is a number and the column
      // has no text type; text columns get the VB text form.
      const QByteArray u = v.ToString().toUtf8();
      return sqlite3_bind_text(s, param, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
  }
}

// Copies a working database's write-ahead log back into the database on a connection and thread
// of its own, so that the commit of a big write (a sort or a summary into a new table) returns
// when its rows are in the log, not after they were copied a second time and synced. The log's
// frames are the same whoever copies them; the checkpoint is passive, so it neither waits for nor
// blocks the connection's next statements.
class BackgroundCheckpointer {
 public:
  explicit BackgroundCheckpointer(QByteArray path) : path_(std::move(path)), thread_([this] { Run(); }) {}
  BackgroundCheckpointer(const BackgroundCheckpointer&) = delete;
  BackgroundCheckpointer& operator=(const BackgroundCheckpointer&) = delete;
  // Waits for a checkpoint under way; one only asked for is left to the closing connection.
  ~BackgroundCheckpointer() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  void Request() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      pending_ = true;
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return pending_ || stop_; });
        if (stop_) return;
        pending_ = false;
      }
      // A new connection knows the database uses a log only once it has read from it.
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(path_.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
          sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK)
        sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      sqlite3_close_v2(db);
    }
  }

  const QByteArray path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the members it uses exist
};

// SQLite's own automatic checkpoint starts once the log holds this many frames.
constexpr int kCheckpointFrames = 1000;
// A log this long after a small commit is copied back by the committing connection itself.
constexpr int kLongLogFrames = 4 * kCheckpointFrames;

// How long a statement waits for another connection's lock.
constexpr int kBusyTimeoutMs = 5000;

// From this database size a large result's statement is journalled past the log (SqliteJournal.h).
// Measured: the two switches and the rollback commit cost about 0.1 s of fsyncs; the log's
// second copy of a table costs about that per 25 MB written.
long long g_largeResultJournalBytes = 64LL * 1024 * 1024;

// The library's memory statistics take a global lock around every allocation; nothing reads them.
// The setting only takes before the library's first use, and any open (making a new database
// file, say) is one, so it is made when the program loads.
const bool g_memoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

class SqliteConnection;

// The state of one in-engine copy: a row counter the statement ticks through a function of its
// own, and the caller's progress callback.
struct CopyTicker {
  long long rows = 0;
  long long next = 1000;
  long long every = 1000;
  const std::function<bool(long long)>* tick = nullptr;
  bool stopped = false;
};

// The copy's row filter. It is registered once when the connection opens, with the slot of the
// connection's running copy as its data: SQLite refuses to redefine or remove a function while
// any statement of the connection is active, which an open source recordset always is.
void CopyTick(sqlite3_context* ctx, int, sqlite3_value**) {
  auto* t = *static_cast<CopyTicker**>(sqlite3_user_data(ctx));
  if (!t) {
    sqlite3_result_int(ctx, 1);  // outside a copy: every row passes
    return;
  }
  if (t->stopped) {
    sqlite3_result_int(ctx, 0);  // the rest of the rows are passed over, not inserted
    return;
  }
  ++t->rows;
  if (t->rows == t->next) {
    t->next += t->every;
    if (*t->tick && !(*t->tick)(t->rows)) t->stopped = true;
  }
  sqlite3_result_int(ctx, 1);
}

// The row pick running on a connection (see ScopedRowPick): the caller's test and the type the
// tested number is read as.
struct RowPicker {
  bool currency = false;
  const std::function<bool(std::optional<double>)>* pick = nullptr;
  // A pick that reads x as the field of this type reads it (dates, texts, Currency ...).
  int adoType = adEmpty;
  const std::function<bool(const Variant&)>* valuePick = nullptr;
  // With valuePick: the lane for values stored as numbers (null when there is none).
  const std::function<bool(double)>* numberPick = nullptr;
};

// tl_row_pick(x, keep): the running pick's answer for the number x on rows whose keep is true, 0
// on the others (the pick is not asked). Registered once when the connection opens, like
// tl_copy_tick.
void RowPick(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* p = *static_cast<RowPicker**>(sqlite3_user_data(ctx));
  if (!p || argc != 2) {
    sqlite3_result_int(ctx, 1);
    return;
  }
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_double(argv[1]) == 0.0) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  if (p->numberPick) {
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
      // The number ReadValue would make of it, without the Variant.
      double x = sqlite3_value_double(argv[0]);
      if (type == SQLITE_FLOAT && p->adoType == adCurrency) x = Currency::FromDouble(x).ToDouble();
      else if (type == SQLITE_FLOAT && p->adoType == adSingle) x = static_cast<float>(x);
      sqlite3_result_int(ctx, (*p->numberPick)(x) ? 1 : 0);
      return;
    }
  }
  if (p->valuePick) {
    sqlite3_result_int(ctx, (*p->valuePick)(ReadValue(ArgumentSource{argv[0]}, p->adoType)) ? 1 : 0);
    return;
  }
  std::optional<double> x;
  if (sqlite3_value_type(argv[0]) != SQLITE_NULL) {
    x = sqlite3_value_double(argv[0]);
    // As a Currency field reads it: to four decimals.
    if (p->currency) x = Currency::FromDouble(*x).ToDouble();
  }
  sqlite3_result_int(ctx, (*p->pick)(x) ? 1 : 0);
}

// The column rewrite running on a connection (see RewriteColumnValues), seen by tl_rewrite.
struct ColumnRewriter {
  int adoType = adEmpty;
  const ColumnRewriteFn* rewrite = nullptr;
  const TextNumberRewriteFn* textNumbers = nullptr;  // a table copy's lane for texts (mode 2)
  ColumnRewriteCounts counts;
  // The last value decided on and its answer: the write that follows the decision on the same
  // row takes the answer without asking again.
  bool cached = false;
  int cachedType = SQLITE_NULL;
  sqlite3_int64 cachedInt = 0;
  double cachedDouble = 0;
  QByteArray cachedBytes;
  RewriteAnswer cachedAnswer = RewriteAnswer::Keep;
  Variant cachedValue;
  bool keepRest = false;  // the rewrite answered KeepRest: every later value stays unread

  bool Matches(sqlite3_value* v) const {
    if (!cached || sqlite3_value_type(v) != cachedType) return false;
    switch (cachedType) {
      case SQLITE_INTEGER: return sqlite3_value_int64(v) == cachedInt;
      case SQLITE_FLOAT: return sqlite3_value_double(v) == cachedDouble;
      case SQLITE_TEXT: {
        const int n = sqlite3_value_bytes(v);
        return n == cachedBytes.size() && std::memcmp(sqlite3_value_text(v), cachedBytes.constData(), static_cast<size_t>(n)) == 0;
      }
      default: return false;
    }
  }
  void Remember(sqlite3_value* v, RewriteAnswer answer, const Variant& value) {
    cachedType = sqlite3_value_type(v);
    switch (cachedType) {
      case SQLITE_INTEGER: cachedInt = sqlite3_value_int64(v); break;
      case SQLITE_FLOAT: cachedDouble = sqlite3_value_double(v); break;
      case SQLITE_TEXT: {
        // Copied into the buffer of the last value: no allocation per row.
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int n = sqlite3_value_bytes(v);
        cachedBytes.resize(n);
        if (n > 0) std::memcpy(cachedBytes.data(), text, static_cast<size_t>(n));
        break;
      }
      default: cached = false; return;  // Null and blobs are asked again
    }
    cached = true;
    cachedAnswer = answer;
    cachedValue = value;
  }
};

// A rewritten value as the function's result, stored as the recordsets store it.
void ResultVariant(sqlite3_context* ctx, const Variant& v) {
  switch (v.Type()) {
    case VarType::Empty: case VarType::Null: sqlite3_result_null(ctx); return;
    case VarType::Boolean: sqlite3_result_int(ctx, v.ToBool() ? -1 : 0); return;
    case VarType::Integer: case VarType::Long: case VarType::LongLong: case VarType::Byte:
      sqlite3_result_int64(ctx, v.ToLongLong());
      return;
    case VarType::Single: case VarType::Double: case VarType::Currency: case VarType::Date: case VarType::Decimal:
      sqlite3_result_double(ctx, v.ToDouble());
      return;
    default: {
      const QByteArray t = v.ToString().toUtf8();
      sqlite3_result_text(ctx, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      return;
    }
  }
}

// tl_rewrite(x, mode): with mode 0, whether the running rewrite changes x (1) or keeps it (0);
// with mode 1, x's new value (x itself when it is kept), the decision on x just before taken
// over; with mode 2 (a table's copy), x's new value asked for at once. Registered once when the connection
// opens, like tl_row_pick.
void RewriteValue(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* r = *static_cast<ColumnRewriter**>(sqlite3_user_data(ctx));
  if (!r || argc != 2) {
    sqlite3_result_error(ctx, "tl_rewrite runs only inside a column rewrite", -1);
    return;
  }
  const int mode = sqlite3_value_int(argv[1]);
  const bool write = mode != 0;
  sqlite3_value* in = argv[0];
  if (r->keepRest) {
    if (mode == 0) sqlite3_result_int(ctx, 0);
    else sqlite3_result_value(ctx, in);
    return;
  }
  if (mode == 2 && r->textNumbers && sqlite3_value_type(in) == SQLITE_TEXT) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(in));
    double number = 0;
    if (text && (*r->textNumbers)(text, sqlite3_value_bytes(in), number)) {
      ++r->counts.rowsChanged;
      ++r->counts.rowsWritten;
      sqlite3_result_double(ctx, number);
      return;
    }
  }
  RewriteAnswer answer = RewriteAnswer::Keep;
  Variant value;
  if (mode == 1 && r->Matches(in)) {
    answer = r->cachedAnswer;
    value = r->cachedValue;
  } else {
    const bool again = mode == 1;  // a write without its decision just before: a second pass
    answer = (*r->rewrite)(ReadValue(ArgumentSource{in}, r->adoType), value, again);
    if (answer == RewriteAnswer::KeepRest) {
      r->keepRest = true;
      answer = RewriteAnswer::Keep;
    }
    if (answer == RewriteAnswer::Refuse) {
      const QByteArray m = value.ToString().toUtf8();
      sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
      return;
    }
    if (mode == 0) {
      if (answer == RewriteAnswer::Write) ++r->counts.rowsChanged;
      r->Remember(in, answer, value);
    }
  }
  if (mode == 2) {
    // A copy's value (AlterColumnRewriting): the new value, or the old one where it stays.
    if (answer == RewriteAnswer::Write) {
      ++r->counts.rowsChanged;
      ++r->counts.rowsWritten;
      ResultVariant(ctx, value);
    } else {
      sqlite3_result_value(ctx, in);
    }
    return;
  }
  if (!write) sqlite3_result_int(ctx, answer == RewriteAnswer::Write ? 1 : 0);
  else if (answer == RewriteAnswer::Write) ResultVariant(ctx, value);
  else sqlite3_result_value(ctx, in);
}

// SQLite's internal switches for two rewrites of a query (sqliteInt.h: SQLITE_QueryFlattener,
// SQLITE_PushDown), set per connection through sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS).
constexpr int kNoFlattening = 0x00000001 | 0x00001000;

// Whether a statement can be prepared with the two rewrites above turned off: not in a build of
// SQLite made without its test interface, where the call does nothing.
bool CanKeepSubqueries() {
  static const bool can = sqlite3_compileoption_used("UNTESTABLE") == 0;
  return can;
}

// The statement of an in-engine copy: the rows of `select` into `into`, each passing the copy's
// row filter after the query has ordered them. The query stays a sub-query of its own, run to
// completion before the filter sees its rows: the ticks then count copied rows in order, and a
// stop keeps the first rows of the query's order. SQLite would otherwise merge the query into the
// outer one (or push the filter down into it) and run the filter on the rows as they are scanned,
// before the sort. Where the rewrites can be turned off for the statement (RunCopy) the query
// runs as it is; otherwise a LIMIT keeps it apart, at a price: a query with ORDER BY and a LIMIT
// sorts into a B-tree of its own, on one thread, instead of SQLite's external sorter (measured:
// 14 s against 2.7 s for a million rows).
QString CopyStatement(const QString& into, QString select) {
  select = select.trimmed();
  while (select.endsWith(QLatin1Char(';'))) select.chop(1);
  if (CanKeepSubqueries())
    return QStringLiteral("INSERT INTO %1 SELECT * FROM (%2) WHERE tl_copy_tick()").arg(into, select);
  return QStringLiteral("INSERT INTO %1 SELECT * FROM (SELECT * FROM (%2) LIMIT -1) WHERE tl_copy_tick()").arg(into, select);
}

FieldInfo FieldFromDeclaredType(const QString& declared) {
  const AdoColumnType t = AdoTypeOfDeclared(declared);
  FieldInfo f;
  f.type = t.type;
  f.definedSize = t.definedSize;
  f.precision = t.precision;
  f.numericScale = t.numericScale;
  f.declaredType = declared;
  return f;
}

// A column without a declared type (an expression) takes its type from the first value read.
void RefineFromValue(FieldInfo& f, sqlite3_stmt* s, int col) {
  if (f.type != adVariant) return;
  switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 v = sqlite3_column_int64(s, col);
      f.type = (v >= INT32_MIN && v <= INT32_MAX) ? adInteger : adBigInt;
      f.definedSize = f.type == adInteger ? 4 : 8;
      break;
    }
    case SQLITE_FLOAT: f.type = adDouble; f.definedSize = 8; break;
    case SQLITE_TEXT: f.type = adVarWChar; f.definedSize = 255; break;
    case SQLITE_BLOB: f.type = adLongVarBinary; f.definedSize = 0; break;
    default: break;
  }
}

// A table column declared without a type (CREATE TABLE ... AS SELECT of expressions) takes the
// type of the values stored in it, from a sample of its first 1000 non-Null values: any text
// makes it text, else any real a double, else whole numbers an integer (a big integer past 32
// bits), else binary. Left as it is when the table has no such value or cannot be read.
void TypeFromStoredValues(sqlite3* db, const QString& table, const QString& column, FieldInfo& f) {
  if (f.type != adVariant || table.isEmpty() || column.isEmpty()) return;
  const QString sql = QStringLiteral(
                          "SELECT max(typeof(v) = 'text'), max(typeof(v) = 'real'), max(typeof(v) = 'integer'), "
                          "max(typeof(v) = 'blob'), max(CASE WHEN typeof(v) = 'integer' THEN abs(v) END), "
                          "max(CASE WHEN typeof(v) = 'text' THEN length(v) END) "
                          "FROM (SELECT %1 AS v FROM %2 WHERE %1 IS NOT NULL LIMIT 1000)")
                          .arg(QuoteIdent(column), QuoteIdent(table));
  Stmt st;
  if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st.s, nullptr) != SQLITE_OK) return;
  if (sqlite3_step(st.s) != SQLITE_ROW) return;
  if (sqlite3_column_int(st.s, 0)) {
    const long long longest = sqlite3_column_int64(st.s, 5);
    f.type = longest > 255 ? adLongVarWChar : adVarWChar;
    f.definedSize = longest > 255 ? 0 : 255;
  } else if (sqlite3_column_int(st.s, 1)) {
    f.type = adDouble;
    f.definedSize = 8;
  } else if (sqlite3_column_int(st.s, 2)) {
    const bool wide = sqlite3_column_int64(st.s, 4) > INT32_MAX;
    f.type = wide ? adBigInt : adInteger;
    f.definedSize = wide ? 8 : 4;
  } else if (sqlite3_column_int(st.s, 3)) {
    f.type = adLongVarBinary;
    f.definedSize = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Recordset over one prepared statement. Rows are read in order by stepping the statement; a
// short window of recent rows serves MovePrevious; any other backward move re-runs the statement
// and steps to the row. Memory therefore stays flat whatever the size of the set.

class SqliteRecordset final : public StatementRecordset {
 public:
  SqliteRecordset(std::shared_ptr<Connection> owner, SqliteConnection* provider, sqlite3* db, QString source,
                  QString sql, CursorTypeEnum cursor, LockTypeEnum lock, CursorLocationEnum location)
      : StatementRecordset(std::move(owner), std::move(source), std::move(sql), cursor, lock, location),
        provider_(provider),
        db_(db) {}
  ~SqliteRecordset() override { Finalize(); }

  AdoError Open();
  // The type of each column as the statement's expressions say it (0 when unknown), for the
  // columns SQLite declares no type for.
  void SetExpressionTypes(std::vector<int> types) { expressionTypes_ = std::move(types); }

  AdoError MoveNext() override;
  AdoError MovePrevious() override;
  AdoError MoveFirst() override;
  AdoError MoveLast() override;
  AdoError Move(long long rows) override;
  long long RecordCount() override;
  AdoError GetValue(int index, Variant& out) const override;

  AdoError AddNew() override;
  AdoError SetValue(int index, const Variant& value) override;
  AdoError Update() override;
  AdoError CancelUpdate() override;
  AdoError UpdateBatch() override;
  AdoError Delete() override;
  AdoError Close() override;

  bool CanCopyRowsWithin(const Connection& target) const override {
    if (!open_ || pos_ != 0 || atEnd_ || edit_ != EditMode::None) return false;
    return owner_.get() == &target || !AttachablePath(target).isEmpty();
  }
  AdoError CopyRowsWithin(const Connection& target, const QString& table, long long first, long long every,
                          const std::function<bool(long long)>& tick, long long* rowsCopied) override;
  bool CanCopyTableInto(const Connection& target) const override {
    return owner_.get() != &target && plainLimit_ < 0 && CanCopyRowsWithin(target) && !TableDefinitionAs(QStringLiteral("x")).isEmpty();
  }
  AdoError CopyTableInto(const Connection& target, const QString& table, long long* rowsCopied) override;
  long long CheapRecordCount() override;
  void ReleaseRead() override;

 private:
  enum class EditMode { None, Add, Edit };
  struct Pending {
    EditMode mode = EditMode::None;  // Add, Edit, or None for a delete
    RowKey key;                      // the row written (not for Add)
    std::vector<Variant> values;
    std::vector<bool> set;
  };

  AdoError Closed() const {
    return Fail(AdoError::Make(err::kObjectClosed, QStringLiteral("Operation is not allowed when the object is closed.")));
  }
  AdoError NoCurrent() const {
    return Fail(AdoError::Make(err::kNoCurrentRecord,
                               QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.")));
  }
  bool Writable() const { return lock_ != adLockReadOnly && lock_ != adLockUnspecified; }
  void Finalize() {
    for (sqlite3_stmt* st : {original_, seek_, findFromStart_, findFromEnd_})
      if (st != stmt_) sqlite3_finalize(st);
    sqlite3_finalize(stmt_);
    stmt_ = original_ = seek_ = findFromStart_ = findFromEnd_ = nullptr;
    for (auto& [sql, st] : writeCache_) sqlite3_finalize(st);
    writeCache_.clear();
  }
  // Positions on row index target (0-based); sets atEnd_ when the set has fewer rows.
  AdoError GoTo(long long target);
  AdoError StepOnce(bool& gotRow);
  // Puts the statement back before its first row.
  void Rewind();
  // The definition of the whole table the set reads, as the statement that makes it under the
  // name `into` (already quoted, schema and all); empty where the set is no table of the main
  // database, or one whose copy elsewhere would not stand alone (a virtual table, foreign keys).
  QString TableDefinitionAs(const QString& into) const;
  // A set that is a whole table in the order of its row address starts the statement again at
  // row `target` by that address, instead of stepping to it from the first row; false (and
  // nothing changed) where the set cannot be addressed so.
  bool SeekTo(long long target);
  // Makes the statement the set from a key on (the key still to bind as ?1, ?2, ...); false where
  // it cannot be prepared. SoughtRow then tells the row index the bound key stands at.
  bool StartSeek();
  void SoughtRow(long long first);
  // Seeks from the nearest row kept at hand before target, by its key; false where none is kept
  // or the set is not read in the order of its rows' keys.
  bool SeekFromNearby(long long target);
  // The file of another working database this recordset's connection can attach to copy rows
  // into it; empty when the copy has to go row by row.
  QString AttachablePath(const Connection& target) const;
  void CaptureRow();
  // Sends one pending write. An edit that changes the row's key gives the new key in newKey.
  AdoError WritePending(const Pending& p, std::optional<RowKey>* newKey = nullptr);

  // A computed column the statement types as a date is a date field, whatever its first value.
  void TypeFromExpression(FieldInfo& f, int column) const {
    if (!f.baseColumn.isEmpty() || column < 0 || static_cast<size_t>(column) >= expressionTypes_.size()) return;
    if (f.type != adVariant || !IsDateAdoType(expressionTypes_[static_cast<size_t>(column)])) return;
    f.type = adDate;
    f.definedSize = 8;
  }

  SqliteConnection* provider_;
  sqlite3* db_;
  std::vector<int> expressionTypes_;
  sqlite3_stmt* stmt_ = nullptr;      // the statement rows are read from: original_ or seek_
  sqlite3_stmt* original_ = nullptr;  // the set's own statement, from its first row
  // For a whole table: the set from a given row address on, and the address of the row so many
  // rows from the first or the last.
  sqlite3_stmt* seek_ = nullptr;
  sqlite3_stmt* findFromStart_ = nullptr;
  sqlite3_stmt* findFromEnd_ = nullptr;
  QStringList seekKey_;   // the row key a whole-table set is read in the order of (see SqliteRowKey)
  // The columns of the base table's row key (see SqliteRowKey), read as hidden leading columns of
  // a writable set; none where rows cannot be addressed. rowidKey_: the key is the rowid.
  QStringList rowKey_;
  bool rowidKey_ = false;
  int KeyColumns() const { return static_cast<int>(rowKey_.size()); }
  // The key of the row the statement stands on, from its hidden leading columns.
  void ReadKey(sqlite3_stmt* st, RowKey& key) const;
  // Binds a key to the parameters from `param` on; answers the next free parameter.
  int BindKey(sqlite3_stmt* st, int param, const RowKey& key) const;
  // "k1" AS "__tl_key1", ... : the hidden leading columns of a writable set.
  QString KeyColumnsHead(const QStringList& key) const;
  // The statement reads a whole table in its stored order, at most plainLimit_ rows (-1: all):
  // its count is the table's.
  QString plainTable_;
  long long plainLimit_ = -1;
  QString baseTable_;      // the one table every column comes from, for writes

  long long stmtPos_ = -1;    // index of the row the statement last returned
  bool stmtDone_ = false;
  long long count_ = -1;      // rows in the set, -1 until known
  // The most recent rows read, in a ring indexed by row index modulo kWindow: the current row is
  // one of them, and stepping back a little costs nothing. Slots are reused, so reading a row
  // allocates nothing beyond the values themselves.
  static constexpr long long kWindow = 64;
  // A forward move past this many rows seeks the row where the set allows it.
  static constexpr long long kSeekAhead = 4096;
  struct Slot {
    long long index = -1;
    RowKey key;
    std::vector<Variant> values;
  };
  std::vector<Slot> ring_;
  Slot* current_ = nullptr;  // the slot of pos_, null without a current row
  // A read-only reader that has only moved forward keeps no copies: its current row is the
  // statement's, and a value is converted only when asked for. Most readers of a static set read
  // it once from first to last, so a static set streams too until its first move back; from then
  // on it keeps the window of rows around its place that a grid scrolling back and forth reads.
  bool Streams() const { return !Writable() && (cursor_ == adOpenForwardOnly || !movedBack_); }
  bool movedBack_ = false;
  bool live_ = false;  // the current row is the statement's current row
  AdoError LandLive(long long target);
  RowKey key_;  // the current row's

  EditMode edit_ = EditMode::None;
  Pending editing_;
  std::vector<Pending> batch_;
  long long added_ = 0;
  // Prepared write statements by their shape (kind of write and the columns it sets).
  std::map<std::string, sqlite3_stmt*> writeCache_;
  std::string shapeKey_;
};

// ---------------------------------------------------------------------------------------------

// The table a SELECT ... INTO makes (JetTranslation's intoName, intoQuery and intoDeclared).
struct TableFromQuery {
  QString name;
  QString query;
  QStringList declared;
};

class SqliteConnection final : public ProviderConnection {
 public:
  ~SqliteConnection() override { (void)Close(); }

  AdoError Open(const QString& connectionString, const QString& user, const QString& password) override;
  // A new empty database in memory, for a provider that loads a foreign file into it.
  AdoError OpenMemory();
  AdoError Close() override;
  bool IsOpen() const override { return db_ != nullptr; }
  bool IsReadOnly() const override { return readOnly_; }
  QString ProviderName() const override { return QString::fromLatin1(kSqliteProviderName); }
  Variant Property(const QString& name) const override;
  AdoError SetProperty(const QString& name, const Variant& value) override;
  AdoError Execute(const QString& sql, long long* recordsAffected) override;
  AdoError OpenRecordset(const std::shared_ptr<Connection>& owner, const QString& sql, CursorTypeEnum cursor,
                         LockTypeEnum lock, CursorLocationEnum location, std::shared_ptr<Recordset>& out) override;
  AdoError BeginTrans() override;
  AdoError CommitTrans() override;
  AdoError RollbackTrans() override;
  int TransactionLevel() const override { return txLevel_; }
  AdoError Tables(std::vector<CatalogTable>& out) override;
  AdoError Procedures(std::vector<CatalogTable>& out) override { out.clear(); return {}; }
  AdoError Columns(const QString& table, std::vector<FieldInfo>& out) override;
  AdoError Indexes(const QString& table, std::vector<CatalogIndex>& out) override;
  AdoError RenameTable(const QString& oldName, const QString& newName) override;
  void Interrupt() override {
    if (db_) sqlite3_interrupt(db_);
  }

  sqlite3* Handle() const { return db_; }
  // The copy running on this connection, seen by the copy's row filter; null between copies.
  CopyTicker*& ActiveCopy() { return activeCopy_; }
  // The row pick installed on this connection, seen by tl_row_pick; null when none is.
  RowPicker*& ActivePick() { return activePick_; }
  // The column rewrite running on this connection, seen by tl_rewrite; null when none runs.
  ColumnRewriter*& ActiveRewrite() { return activeRewrite_; }
  // The files whose write-out this connection's statements start as they go (SqliteWriteback.h).
  WritebackStarter& Writeback() { return writeback_; }
  bool CanCopyQueryWithin() const override { return db_ != nullptr && !readOnly_; }
  AdoError CopyQueryWithin(const QString& table, const QString& sql, long long first, long long every,
                           const std::function<bool(long long)>& tick, long long* rowsCopied) override;
  // Runs the copy statement `insert` with a fresh ticker as the connection's running copy.
  AdoError RunCopy(const QString& insert, long long first, long long every, const std::function<bool(long long)>& tick,
                   CopyTicker& ticker);
  // columnTypes, when given, receives the type of each column a query yields (0 when unknown);
  // into, the table a SELECT ... INTO makes (empty name for other statements).
  AdoError Translate(const QString& sql, QStringList& statements, std::vector<int>* columnTypes = nullptr,
                     TableFromQuery* into = nullptr) const;
  // Runs translated statements in order, all or nothing. `into`: as Translate gave it.
  AdoError RunStatements(const QStringList& statements, const QString& source, long long* recordsAffected,
                         const TableFromQuery* into = nullptr);
  AdoError RunOne(const QString& sql, long long* changes);
  // Makes the table of a SELECT ... INTO by CREATE TABLE ... AS and then declares its columns as
  // `create` does, where that stores every value as the INSERT would. `made` false: nothing was
  // done and the table is to be made the usual way.
  AdoError MakeTableAs(const TableFromQuery& into, const QString& create, long long* rows, bool& made);

  // Switches the main database from the write-ahead log to the rollback journal for one large
  // statement when that is safe (SqliteJournal.h); true when the switch was made, and
  // LeaveRollbackJournal must follow the statement. `expectedBytes`: what the statement is known
  // to bring from elsewhere (a copy from another database), counted as if the file were that large.
  bool EnterRollbackJournal(long long expectedBytes = 0);
  // Puts the write-ahead log back; when a read or a transaction holds the connection, at the next
  // statement instead.
  void LeaveRollbackJournal();
  // Keeps the rollback journal for a run of large statements (LargeResultsRun): true when the
  // connection is under it for the run, and ReleaseRollbackJournal must follow. Runs nest.
  // expectedBytes: as for EnterRollbackJournal.
  bool HoldRollbackJournal(long long expectedBytes = 0);
  void ReleaseRollbackJournal();

 private:
  // The write-ahead log put back when LeaveRollbackJournal could not, once the connection is idle.
  void RestoreLog();
  // After a rollback: the log gives back the room the undone frames took, and is emptied.
  void TrimLog();
  // No transaction is open and no statement of the connection is part-way through its rows.
  bool Idle() const;

  // Registers the functions and settings every connection of this provider has.
  AdoError Prepare(sqlite3* db);

  // Replaces SQLite's automatic checkpoint of the main database with one on a thread of its own.
  static int WalCommitted(void* self, sqlite3* db, const char* schema, int frames);
  // SQLite's progress callback: non-zero stops the running statement (SQLITE_INTERRUPT). The
  // statement poll is asked at most every kPollEvery, the first time kPollEvery after the
  // statement's first step.
  static int Progress(void* self);
  static int StatementStarts(unsigned type, void* self, void* stmt, void* sql);
  static constexpr int kProgressSteps = 20000;
  static constexpr std::chrono::milliseconds kPollEvery{100};
  std::chrono::steady_clock::time_point nextPoll_{};

  sqlite3* db_ = nullptr;
  std::unique_ptr<BackgroundCheckpointer> checkpointer_;  // made at the first checkpoint due
  int logFrames_ = 0;  // the main log's frames after the last commit
  CopyTicker* activeCopy_ = nullptr;
  RowPicker* activePick_ = nullptr;
  ColumnRewriter* activeRewrite_ = nullptr;
  QString path_;
  bool readOnly_ = false;
  int txLevel_ = 0;
  bool rollbackJournal_ = false;  // the main database uses the rollback journal for a large statement
  WritebackStarter writeback_;    // files a large statement of this connection writes past a log
  int journalHolds_ = 0;          // runs of large statements keeping it (the log is not put back)
  std::map<QString, Variant> props_;
};

// The statements of a large result (a SELECT ... INTO, an in-engine copy into a new table) under
// the rollback journal, when the connection can switch to it; the log comes back at the end.
class LargeResultScope {
 public:
  explicit LargeResultScope(SqliteConnection& c, long long expectedBytes = 0)
      : c_(c), switched_(c.EnterRollbackJournal(expectedBytes)) {}
  bool Switched() const { return switched_; }
  ~LargeResultScope() {
    if (switched_) c_.LeaveRollbackJournal();
  }
  LargeResultScope(const LargeResultScope&) = delete;
  LargeResultScope& operator=(const LargeResultScope&) = delete;

 private:
  SqliteConnection& c_;
  const bool switched_;
};

// A database in write-ahead log mode (its header's write and read versions are 2) is read with its
// log files (-wal, -shm) beside it, and its first read makes them when they are not there: in a
// folder that cannot be written that read fails. The reason then, in words; empty otherwise.
QString WalFolderNotWritable(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray header = file.read(20);
  if (header.size() < 20 || header.left(16) != QByteArray("SQLite format 3\0", 16) || header[18] != 2 || header[19] != 2)
    return {};
  const QFileInfo fi(path);
  const QString folder = fi.absolutePath();
  if (QFileInfo(folder).isWritable()) return {};
  return QStringLiteral("The folder %1 cannot be written: the database '%2' keeps a write-ahead log, whose files "
                        "(%3-wal, %3-shm) must be made beside it before it can be read. Copy the database to a folder "
                        "you can write to, or give yourself the right to write to its folder.")
      .arg(folder, path, fi.fileName());
}

AdoError SqliteConnection::Open(const QString& connectionString, const QString&, const QString&) {
  QString path = ConnectionStringValue(connectionString, QStringLiteral("Data Source"));
  if (path.isEmpty() && !connectionString.contains(QLatin1Char('='))) path = connectionString.trimmed();
  const QString mode = ConnectionStringValue(connectionString, QStringLiteral("Mode"));
  readOnly_ = mode.contains(QLatin1String("Read"), Qt::CaseInsensitive) &&
              !mode.contains(QLatin1String("Write"), Qt::CaseInsensitive);
  const QFileInfo fi(path);
  if (path.isEmpty() || !fi.exists() || fi.isDir())
    return AdoError::Make(err::kCantOpen, QStringLiteral("Could not find file '%1'.").arg(path));
  if (!readOnly_ && !fi.isWritable()) readOnly_ = true;
  const int flags = (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    AdoError e = SqliteError(db, rc);
    sqlite3_close_v2(db);
    return e;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // A file that is not a database fails here, not at the first statement.
  char* errmsg = nullptr;
  int rc2 = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, &errmsg);
  sqlite3_free(errmsg);
  if (rc2 != SQLITE_OK) {
    const QString unwritable = WalFolderNotWritable(path);
    AdoError e = AdoError::Make(err::kCantOpen, unwritable.isEmpty() ? QStringLiteral("Unrecognized database format '%1'.").arg(path)
                                                                     : unwritable);
    sqlite3_close_v2(db);
    return e;
  }
  if (!readOnly_) {
    // Write-ahead logging keeps batch commits cheap (no sync per commit with synchronous=NORMAL)
    // while a crash still leaves the database consistent.
    sqlite3_exec(db, kWorkingDatabasePragmas, nullptr, nullptr, nullptr);
    sqlite3_wal_hook(db, &SqliteConnection::WalCommitted, this);
  }
  if (AdoError e = Prepare(db)) {
    sqlite3_close_v2(db);
    return e;
  }
  db_ = db;
  path_ = fi.absoluteFilePath();
  txLevel_ = 0;
  rollbackJournal_ = false;
  props_[QStringLiteral("jet oledb:max locks per file")] = Variant(9500);
  return {};
}

AdoError SqliteConnection::Prepare(sqlite3* db) {
  // Big sorts (ORDER BY, GROUP BY, index builds) share their work among the sorter's threads.
  const QByteArray threads = "PRAGMA threads=" + QByteArray::number(SorterThreads());
  sqlite3_exec(db, threads.constData(), nullptr, nullptr, nullptr);
  // Long statements stay cancellable: the engine calls back every few thousand steps, and the
  // call asks the statement poll at most every 100 ms.
  // A statement is first asked about 100 ms after it starts, so short ones never are.
  sqlite3_progress_handler(db, kProgressSteps, &SqliteConnection::Progress, this);
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &SqliteConnection::StatementStarts, this);
  const bool ok = RegisterJetFunctions(db) && ConfigureSqliteForJet(db) &&
                  sqlite3_create_function_v2(db, "tl_copy_tick", 0, SQLITE_UTF8, &activeCopy_, CopyTick, nullptr,
                                             nullptr, nullptr) == SQLITE_OK &&
                  sqlite3_create_function_v2(db, "tl_row_pick", 2, SQLITE_UTF8, &activePick_, RowPick, nullptr,
                                             nullptr, nullptr) == SQLITE_OK &&
                  sqlite3_create_function_v2(db, "tl_rewrite", 2, SQLITE_UTF8, &activeRewrite_, RewriteValue, nullptr,
                                             nullptr, nullptr) == SQLITE_OK;
  if (ok) return {};
  return AdoError::Make(err::kUnspecified, QStringLiteral("Cannot register the SQL functions: %1").arg(Utf8(sqlite3_errmsg(db))));
}

AdoError SqliteConnection::OpenMemory() {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    AdoError e = SqliteError(db, rc);
    sqlite3_close_v2(db);
    return e;
  }
  sqlite3_extended_result_codes(db, 1);
  if (AdoError e = Prepare(db)) {
    sqlite3_close_v2(db);
    return e;
  }
  db_ = db;
  path_.clear();
  readOnly_ = false;
  txLevel_ = 0;
  return {};
}

int SqliteConnection::Progress(void* self) {
  auto* c = static_cast<SqliteConnection*>(self);
  const auto now = std::chrono::steady_clock::now();
  c->writeback_.StartIfDue(now);
  if (now < c->nextPoll_) return 0;
  c->nextPoll_ = now + kPollEvery;
  return PollRunningStatement() ? 1 : 0;
}

int SqliteConnection::StatementStarts(unsigned, void* self, void*, void*) {
  static_cast<SqliteConnection*>(self)->nextPoll_ = std::chrono::steady_clock::now() + kPollEvery;
  StatementStarting();
  return 0;
}

int SqliteConnection::WalCommitted(void* self, sqlite3* db, const char* schema, int frames) {
  auto* c = static_cast<SqliteConnection*>(self);
  const bool mainLog = std::strcmp(schema, "main") == 0;
  // The frames this commit added: the log's growth since the last commit, or all of it when the
  // log started again from its beginning.
  int added = frames;
  if (mainLog) {
    if (frames > c->logFrames_) added = frames - c->logFrames_;
    c->logFrames_ = frames;
  }
  if (frames < kCheckpointFrames) return SQLITE_OK;
  if (!mainLog || c->path_.isEmpty()) {
    // An attached database checkpoints at once, as SQLite would.
    sqlite3_wal_checkpoint(db, schema);
    return SQLITE_OK;
  }
  if (added < kCheckpointFrames && frames >= kLongLogFrames) {
    // The log starts again from its beginning only when every frame was copied back between two
    // commits, which a stream of small commits (a script of single-row INSERTs) never leaves the
    // thread time for: the log grew by every commit, to 40 MB for 10,000 INSERTs and without
    // limit for more. Once it is this long a small commit copies back what the thread left (most
    // of it was copied already), so the next commit starts the log again. While the thread is
    // copying this returns at once and the next small commit tries again.
    sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
  }
  if (!c->checkpointer_) c->checkpointer_ = std::make_unique<BackgroundCheckpointer>(QFile::encodeName(c->path_));
  c->checkpointer_->Request();
  return SQLITE_OK;
}

AdoError SqliteConnection::Close() {
  if (!db_) return {};
  if (txLevel_ > 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  txLevel_ = 0;
  // The log of a failed write is emptied before the close checkpoints it: on a full disk that
  // checkpoint would find no room and leave the whole log beside the file.
  TrimLog();
  // A file left in the rollback journal gets its log back from the next connection to open it
  // (Open). A connection closed while a run holds the journal leaves it so: switching back to the
  // log only to checkpoint it at once would cost the file two more synced transactions.
  if (journalHolds_ == 0) RestoreLog();
  journalHolds_ = 0;
  rollbackJournal_ = false;
  writeback_.Forget(QByteArray(sqlite3_db_filename(db_, "main")));
  // The last connection to close checkpoints the whole log itself.
  sqlite3_wal_hook(db_, nullptr, nullptr);
  checkpointer_.reset();
  // close_v2 defers the close until open recordsets finalise their statements.
  sqlite3_close_v2(db_);
  db_ = nullptr;
  return {};
}

namespace {

// The text a PRAGMA answers in its first column ("" when it fails).
QByteArray PragmaAnswer(sqlite3* db, const char* sql) {
  Stmt st;
  if (sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr) != SQLITE_OK) return {};
  QByteArray answer;
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW)
    if (answer.isEmpty()) answer = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
  return rc == SQLITE_DONE ? answer : QByteArray();
}

long long PragmaNumber(sqlite3* db, const char* sql) { return PragmaAnswer(db, sql).toLongLong(); }

}  // namespace

bool SqliteConnection::Idle() const {
  if (!db_ || txLevel_ > 0 || !sqlite3_get_autocommit(db_)) return false;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s))
    if (sqlite3_stmt_busy(s)) return false;
  return true;
}

bool SqliteConnection::EnterRollbackJournal(long long expectedBytes) {
  if (!db_ || readOnly_ || path_.isEmpty() || rollbackJournal_) return false;
  if (!Idle()) return false;
  const long long bytes = PragmaNumber(db_, "PRAGMA main.page_count") * PragmaNumber(db_, "PRAGMA main.page_size");
  if (std::max(bytes, expectedBytes) < g_largeResultJournalBytes) return false;
  // The log's own checkpointing thread opens a connection of its own: finished and gone first.
  checkpointer_.reset();
  // Leaving the log needs the only connection to the file; another one makes the switch fail at
  // once (no waiting for it to go), and the statement keeps the log.
  sqlite3_busy_timeout(db_, 0);
  const QByteArray mode = PragmaAnswer(db_, "PRAGMA main.journal_mode=DELETE");
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (mode.compare("delete", Qt::CaseInsensitive) != 0) return false;
  rollbackJournal_ = true;
  // Each commit syncs the journal before the database is written, as SQLite does by default:
  // NORMAL is only safe against a power cut under the log.
  sqlite3_exec(db_, "PRAGMA main.synchronous=FULL", nullptr, nullptr, nullptr);
  writeback_.Watch(QByteArray(sqlite3_db_filename(db_, "main")));
  return true;
}

void SqliteConnection::LeaveRollbackJournal() { RestoreLog(); }

bool SqliteConnection::HoldRollbackJournal(long long expectedBytes) {
  if (journalHolds_ > 0) {
    ++journalHolds_;
    return true;
  }
  if (!EnterRollbackJournal(expectedBytes)) return false;
  journalHolds_ = 1;
  return true;
}

void SqliteConnection::ReleaseRollbackJournal() {
  if (journalHolds_ == 0 || --journalHolds_ > 0) return;
  RestoreLog();
}

void SqliteConnection::RestoreLog() {
  if (!rollbackJournal_ || journalHolds_ > 0 || !Idle()) return;
  if (PragmaAnswer(db_, "PRAGMA main.journal_mode=WAL").compare("wal", Qt::CaseInsensitive) != 0) return;
  sqlite3_exec(db_, "PRAGMA main.synchronous=NORMAL", nullptr, nullptr, nullptr);
  rollbackJournal_ = false;
  writeback_.Forget(QByteArray(sqlite3_db_filename(db_, "main")));
}

Variant SqliteConnection::Property(const QString& name) const {
  const QString n = name.toLower();
  if (n == QLatin1String("dbms name")) return Variant(QStringLiteral("MS Jet"));
  if (n == QLatin1String("dbms version")) return Variant(Utf8(sqlite3_libversion()));
  if (n == QLatin1String("data source") || n == QLatin1String("data source name")) return Variant(path_);
  if (n == QLatin1String("provider name")) return Variant(ProviderName());
  if (n == QLatin1String("read-only data source")) return Variant(readOnly_);
  auto it = props_.find(n);
  return it == props_.end() ? Variant() : it->second;
}

AdoError SqliteConnection::SetProperty(const QString& name, const Variant& value) {
  props_[name.toLower()] = value;
  return {};
}

AdoError SqliteConnection::Translate(const QString& sql, QStringList& statements, std::vector<int>* columnTypes,
                                     TableFromQuery* into) const {
  const SqliteSchemaLookup schema(db_);
  JetTranslation t = TranslateJetSql(sql, schema);
  if (!t.ok) return AdoError::Make(err::kErrorsInCommand, t.error, sql);
  statements = t.statements;
  if (columnTypes) *columnTypes = std::move(t.columnTypes);
  if (into) *into = TableFromQuery{t.intoName, t.intoQuery, t.intoDeclared};
  return {};
}

AdoError SqliteConnection::RunOne(const QString& sql, long long* changes) {
  const QByteArray u = sql.toUtf8();
  const char* tail = u.constData();
  const char* end = u.constData() + u.size();
  // A translated statement may hold several SQLite statements separated by ";".
  while (tail && tail < end) {
    Stmt st;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &st.s, &next);
    if (rc != SQLITE_OK) return SqliteError(db_, rc, sql);
    tail = next;
    if (!st.s) continue;  // blank or comment
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      // A stopped write rolls back the whole transaction it was in, not just the statement.
      if ((rc & 0xff) == SQLITE_INTERRUPT && sqlite3_get_autocommit(db_)) txLevel_ = 0;
      return SqliteError(db_, rc, sql);
    }
    if (changes && !sqlite3_stmt_readonly(st.s)) *changes = sqlite3_changes64(db_);
  }
  return {};
}

AdoError SqliteConnection::RunStatements(const QStringList& statements, const QString& source, long long* recordsAffected,
                                         const TableFromQuery* into) {
  if (readOnly_) {
    // Reads still run on a read-only database; SQLite refuses writes with SQLITE_READONLY.
  }
  RestoreLog();
  long long changes = 0;
  // A SELECT ... INTO (the table made, then filled) writes its table past the log when it can, and
  // so does a table's rebuild (ALTER COLUMN and the other changes SQLite cannot make in place):
  // its copy is every page of the table again, which the log would hold and the checkpoint write
  // a second time.
  const bool makesTable = statements.size() == 2 && statements[0].startsWith(QLatin1String("CREATE TABLE ")) &&
                          statements[1].startsWith(QLatin1String("INSERT INTO "));
  const bool rebuildsTable = statements.size() > 2 && statements[0] == QLatin1String("SAVEPOINT \"tl_rebuild\"");
  std::optional<LargeResultScope> largeResult;
  // A rebuild counts its file four times: its copy is every page of the table, which the log
  // holds and the checkpoint reads back and writes again, all in one statement's time (measured on
  // a table of 19 MB, 1M rows: past the log the whole rebuild took 0.83 of its time under the log).
  if (makesTable) largeResult.emplace(*this);
  if (rebuildsTable && db_)
    largeResult.emplace(*this, 4 * PragmaNumber(db_, "PRAGMA main.page_count") * PragmaNumber(db_, "PRAGMA main.page_size"));
  if (statements.size() == 1) {
    AdoError e = RunOne(statements.front(), &changes);
    if (recordsAffected) *recordsAffected = changes;
    if (e) e.sql = source;
    return e;
  }
  if (makesTable && into && !into->name.isEmpty()) {
    bool made = false;
    AdoError e = MakeTableAs(*into, statements[0], &changes, made);
    if (made || e) {
      if (e) e.sql = source;
      else if (recordsAffected) *recordsAffected = changes;
      return e;
    }
  }
  // Several statements make one operation (SELECT ... INTO, ALTER COLUMN): all or nothing.
  if (sqlite3_exec(db_, "SAVEPOINT tl_statement", nullptr, nullptr, nullptr) != SQLITE_OK)
    return SqliteError(db_, sqlite3_errcode(db_), source);
  for (const QString& s : statements) {
    if (AdoError e = RunOne(s, &changes)) {
      sqlite3_exec(db_, "ROLLBACK TO tl_statement; RELEASE tl_statement;", nullptr, nullptr, nullptr);
      e.sql = source;
      return e;
    }
  }
  if (sqlite3_exec(db_, "RELEASE tl_statement", nullptr, nullptr, nullptr) != SQLITE_OK) {
    AdoError e = SqliteError(db_, sqlite3_errcode(db_), source);
    sqlite3_exec(db_, "ROLLBACK TO tl_statement; RELEASE tl_statement;", nullptr, nullptr, nullptr);
    return e;
  }
  if (recordsAffected) *recordsAffected = changes;
  return {};
}

// A table made by CREATE TABLE ... AS takes each row straight from the query's sort; an INSERT
// ... SELECT into a table made first takes every row over from the query as a co-routine of its
// own, which cost a sort of 10,000,000 rows some 5 to 10% of its time. CREATE TABLE ... AS
// declares each column by its affinity only ("NUM", "TEXT", ...), so the declared types are
// written into the schema afterwards, the way SQLite documents for a change that leaves every
// stored row as it is: the table's row of sqlite_schema rewritten and the schema version raised,
// in one transaction. The stored rows are the INSERT's only where each column's affinity is the
// same under both (a column taken from a table; a computed one usually differs): a probe of the
// query's columns, made before any row is read, settles that, and otherwise the table is made the
// usual way. Not inside a transaction of the caller's, nor where schema writes are refused.
AdoError SqliteConnection::MakeTableAs(const TableFromQuery& into, const QString& create, long long* rows, bool& made) {
  made = false;
  if (readOnly_ || !sqlite3_get_autocommit(db_) || !CanKeepSubqueries()) return {};
  int defensive = 0;
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
  if (defensive) return {};

  // The probe: the columns CREATE TABLE ... AS makes of the query, the query kept whole as a
  // sub-query that LIMIT 0 never starts.
  std::vector<SqliteAffinity> probed;
  {
    const QByteArray probe =
        QStringLiteral("CREATE TEMP TABLE \"tl_into_probe\" AS SELECT * FROM (%1) LIMIT 0").arg(into.query).toUtf8();
    sqlite3_exec(db_, "DROP TABLE IF EXISTS temp.\"tl_into_probe\"", nullptr, nullptr, nullptr);
    Stmt st;
    sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db_, kNoFlattening);
    int rc = sqlite3_prepare_v2(db_, probe.constData(), static_cast<int>(probe.size()), &st.s, nullptr);
    sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db_, 0);
    if (rc == SQLITE_OK && st.s) rc = sqlite3_step(st.s);
    st.Reset();
    if (rc != SQLITE_DONE) return {};  // the usual way reports what is wrong with the query
    Stmt info;
    if (sqlite3_prepare_v2(db_, "PRAGMA temp.table_info(\"tl_into_probe\")", -1, &info.s, nullptr) == SQLITE_OK) {
      while (sqlite3_step(info.s) == SQLITE_ROW)
        probed.push_back(AffinityOfDeclared(Utf8(reinterpret_cast<const char*>(sqlite3_column_text(info.s, 2)))));
    }
    info.Reset();
    sqlite3_exec(db_, "DROP TABLE temp.\"tl_into_probe\"", nullptr, nullptr, nullptr);
  }
  if (probed.size() != static_cast<size_t>(into.declared.size())) return {};
  for (size_t i = 0; i < probed.size(); ++i)
    if (probed[i] != AffinityOfDeclared(into.declared[static_cast<int>(i)])) return {};

  const QString table = QuoteIdent(into.name);
  if (AdoError e = RunOne(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" AS ") + into.query, nullptr)) return e;
  made = true;
  const long long count = PragmaNumber(db_, (QStringLiteral("SELECT max(rowid) FROM ") + table).toUtf8().constData());

  // The declared types, in place of the affinities.
  auto declare = [&]() -> bool {
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    const QByteArray version = PragmaAnswer(db_, "PRAGMA main.schema_version");
    if (version.isEmpty()) return false;
    const long long next = version.toLongLong() + 1;
    if (sqlite3_exec(db_, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    Stmt update;
    const QByteArray sql = create.toUtf8();
    const QByteArray name = into.name.toUtf8();
    if (sqlite3_prepare_v2(db_, "UPDATE main.sqlite_schema SET sql = ?1 WHERE type = 'table' AND name = ?2", -1,
                           &update.s, nullptr) != SQLITE_OK)
      return false;
    sqlite3_bind_text(update.s, 1, sql.constData(), static_cast<int>(sql.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(update.s, 2, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(update.s) != SQLITE_DONE || sqlite3_changes(db_) != 1) return false;
    update.Reset();
    const QByteArray bump = "PRAGMA main.schema_version = " + QByteArray::number(next);
    if (sqlite3_exec(db_, bump.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  };
  const bool declared = declare();
  sqlite3_exec(db_, "PRAGMA writable_schema=OFF", nullptr, nullptr, nullptr);
  if (!declared) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // Undone, and made the usual way.
    sqlite3_exec(db_, (QStringLiteral("DROP TABLE ") + table).toUtf8().constData(), nullptr, nullptr, nullptr);
    made = false;
    return {};
  }
  if (rows) *rows = count;
  return {};
}

AdoError SqliteConnection::RunCopy(const QString& insert, long long first, long long every,
                                   const std::function<bool(long long)>& tick, CopyTicker& ticker) {
  ticker.next = first > 0 ? first : every;
  ticker.every = every > 0 ? every : 1000;
  ticker.tick = &tick;
  // The filter function runs once per row, in order (it is not deterministic); it finds this
  // copy's state through the connection for the length of the statement.
  if (activeCopy_) return AdoError::Make(err::kUnspecified, QStringLiteral("Another copy is running on this connection."));
  activeCopy_ = &ticker;
  const QByteArray u = insert.toUtf8();
  // Prepared with the query kept apart (CopyStatement); the connection's other statements are
  // prepared with every rewrite again.
  Stmt st;
  if (CanKeepSubqueries()) sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db_, kNoFlattening);
  int rc = sqlite3_prepare_v2(db_, u.constData(), static_cast<int>(u.size()), &st.s, nullptr);
  if (CanKeepSubqueries()) sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db_, 0);
  if (rc == SQLITE_OK && st.s) {
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  activeCopy_ = nullptr;
  return rc == SQLITE_OK ? AdoError{} : SqliteError(db_, rc, insert);
}

AdoError SqliteConnection::CopyQueryWithin(const QString& table, const QString& sql, long long first, long long every,
                                           const std::function<bool(long long)>& tick, long long* rowsCopied) {
  if (rowsCopied) *rowsCopied = 0;
  QStringList statements;
  if (AdoError e = Translate(sql, statements)) return e;
  if (statements.size() != 1)
    return AdoError::Make(err::kErrorsInCommand, QStringLiteral("The copy needs one query."), sql);
  RestoreLog();
  CopyTicker ticker;
  const LargeResultScope largeResult(*this);
  if (AdoError e = RunCopy(CopyStatement(QuoteIdent(table), statements.front()), first, every, tick, ticker)) {
    e.sql = sql;
    return e;
  }
  if (rowsCopied) *rowsCopied = ticker.rows;
  return {};
}

AdoError SqliteConnection::Execute(const QString& sql, long long* recordsAffected) {
  QStringList statements;
  TableFromQuery into;
  if (AdoError e = Translate(sql, statements, nullptr, &into)) return e;
  return RunStatements(statements, sql, recordsAffected, &into);
}

AdoError SqliteConnection::OpenRecordset(const std::shared_ptr<Connection>& owner, const QString& sql, CursorTypeEnum cursor,
                                         LockTypeEnum lock, CursorLocationEnum location, std::shared_ptr<Recordset>& out) {
  out.reset();
  QStringList statements;
  std::vector<int> columnTypes;
  if (AdoError e = Translate(sql, statements, &columnTypes)) return e;
  if (statements.isEmpty()) return AdoError::Make(err::kErrorsInCommand, QStringLiteral("Empty statement."), sql);
  // Everything before the last statement runs first (a SELECT ... INTO opened as a recordset).
  if (statements.size() > 1) {
    const QStringList head = statements.mid(0, statements.size() - 1);
    if (AdoError e = RunStatements(head, sql, nullptr)) return e;
  }
  auto rs = std::make_shared<SqliteRecordset>(owner, this, db_, sql, statements.back(), cursor, lock, location);
  if (statements.size() == 1) rs->SetExpressionTypes(std::move(columnTypes));
  if (AdoError e = rs->Open()) return e;
  out = rs;
  return {};
}

AdoError SqliteConnection::BeginTrans() {
  const QByteArray sp = "SAVEPOINT tl_trans_" + QByteArray::number(txLevel_ + 1);
  const int rc = sqlite3_exec(db_, sp.constData(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return SqliteError(db_, rc);
  ++txLevel_;
  return {};
}

AdoError SqliteConnection::CommitTrans() {
  if (txLevel_ == 0)
    return AdoError::Make(err::kUnspecified, QStringLiteral("No transaction is active."));
  const QByteArray sp = "RELEASE tl_trans_" + QByteArray::number(txLevel_);
  const int rc = sqlite3_exec(db_, sp.constData(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return SqliteError(db_, rc);
  --txLevel_;
  return {};
}

AdoError SqliteConnection::RollbackTrans() {
  if (txLevel_ == 0)
    return AdoError::Make(err::kUnspecified, QStringLiteral("No transaction is active."));
  const QByteArray sp = "ROLLBACK TO tl_trans_" + QByteArray::number(txLevel_) + "; RELEASE tl_trans_" +
                        QByteArray::number(txLevel_) + ";";
  const int rc = sqlite3_exec(db_, sp.constData(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return SqliteError(db_, rc);
  --txLevel_;
  if (txLevel_ == 0) TrimLog();
  return {};
}

void SqliteConnection::TrimLog() {
  if (!db_ || readOnly_ || path_.isEmpty() || rollbackJournal_ || !Idle()) return;
  sqlite3_file* log = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log || !log->pMethods) return;
  sqlite3_int64 size = 0;
  if (log->pMethods->xFileSize(log, &size) != SQLITE_OK || size == 0) return;
  // A rolled-back transaction leaves its frames in the log file after the last committed one: on
  // a full disk as many as there was room for, and a checkpoint that must first write committed
  // pages into the database would find no room for them. Under the write lock (no other
  // connection can add frames meanwhile) the file is cut after the last committed frame, as
  // SQLite would write over those frames anyway; then the log is checkpointed and emptied. A
  // connection that reads or writes elsewhere is not waited for.
  sqlite3_busy_timeout(db_, 0);
  bool cut = false;
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
    sqlite3_file* file = nullptr;
    volatile void* index = nullptr;
    const long long pageSize = PragmaNumber(db_, "PRAGMA main.page_size");
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file && file->pMethods &&
        file->pMethods->iVersion >= 2 && file->pMethods->xShmMap && pageSize > 0 &&
        file->pMethods->xShmMap(file, 0, 32768, 0, &index) == SQLITE_OK && index) {
      // The log index's header: the number of the last committed frame at byte 16.
      std::uint32_t lastFrame = 0;
      std::memcpy(&lastFrame, const_cast<const char*>(static_cast<volatile char*>(index)) + 16, sizeof lastFrame);
      const sqlite3_int64 end = 32 + static_cast<sqlite3_int64>(lastFrame) * (24 + pageSize);
      cut = size > end && log->pMethods->xTruncate(log, end) == SQLITE_OK;
    }
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }
  if (cut && sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK) logFrames_ = 0;
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

AdoError SqliteConnection::Tables(std::vector<CatalogTable>& out) {
  out.clear();
  Stmt st;
  int rc = sqlite3_prepare_v2(db_, "SELECT name, type FROM sqlite_schema WHERE type IN ('table','view') ORDER BY name",
                              -1, &st.s, nullptr);
  if (rc != SQLITE_OK) return SqliteError(db_, rc);
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    CatalogTable t;
    t.name = Utf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)));
    const QString type = Utf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1)));
    if (type == QLatin1String("view")) t.type = QStringLiteral("VIEW");
    else if (t.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) t.type = QStringLiteral("SYSTEM TABLE");
    else t.type = QStringLiteral("TABLE");
    out.push_back(std::move(t));
  }
  if (rc != SQLITE_DONE) return SqliteError(db_, rc);
  return {};
}

AdoError SqliteConnection::Columns(const QString& table, std::vector<FieldInfo>& out) {
  out.clear();
  Stmt st;
  const QString sql = QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdent(table));
  int rc = sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st.s, nullptr);
  if (rc != SQLITE_OK) return SqliteError(db_, rc, sql);
  // AUTOINCREMENT is only visible in the table's CREATE statement.
  bool autoinc = false;
  {
    Stmt q;
    if (sqlite3_prepare_v2(db_, "SELECT sql FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE", -1, &q.s, nullptr) == SQLITE_OK) {
      const QByteArray n = table.toUtf8();
      sqlite3_bind_text(q.s, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(q.s) == SQLITE_ROW)
        autoinc = Utf8(reinterpret_cast<const char*>(sqlite3_column_text(q.s, 0))).contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    }
  }
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    FieldInfo f = FieldFromDeclaredType(Utf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 2))));
    f.name = Utf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1)));
    const bool notNull = sqlite3_column_int(st.s, 3) != 0;
    const bool pk = sqlite3_column_int(st.s, 5) != 0;
    f.attributes = notNull ? 0 : adColNullable;
    if (sqlite3_column_type(st.s, 4) != SQLITE_NULL)
      f.defaultValue = Variant(Utf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 4))));
    f.autoIncrement = autoinc && pk && f.type == adInteger;
    f.baseTable = table;
    f.baseColumn = f.name;
    out.push_back(std::move(f));
  }
  if (rc != SQLITE_DONE) return SqliteError(db_, rc, sql);
  if (out.empty()) {
    // PRAGMA table_info is silent about a missing table.
    return AdoError::Make(err::kNoSuchTable, QStringLiteral("no such table: %1").arg(table));
  }
  for (FieldInfo& f : out) TypeFromStoredValues(db_, table, f.baseColumn, f);
  return {};
}

AdoError SqliteConnection::Indexes(const QString& table, std::vector<CatalogIndex>& out) {
  out.clear();
  Stmt st;
  const QString sql = QStringLiteral("PRAGMA index_list(%1)").arg(QuoteIdent(table));
  int rc = sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st.s, nullptr);
  if (rc != SQLITE_OK) return SqliteError(db_, rc, sql);
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    CatalogIndex ix;
    ix.name = Utf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1)));
    ix.table = table;
    ix.unique = sqlite3_column_int(st.s, 2) != 0;
    ix.primaryKey = Utf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 3))) == QLatin1String("pk");
    Stmt cols;
    const QString q = QStringLiteral("PRAGMA index_info(%1)").arg(QuoteIdent(ix.name));
    if (sqlite3_prepare_v2(db_, q.toUtf8().constData(), -1, &cols.s, nullptr) == SQLITE_OK)
      while (sqlite3_step(cols.s) == SQLITE_ROW)
        ix.columns << Utf8(reinterpret_cast<const char*>(sqlite3_column_text(cols.s, 2)));
    out.push_back(std::move(ix));
  }
  if (rc != SQLITE_DONE) return SqliteError(db_, rc, sql);
  return {};
}

AdoError SqliteConnection::RenameTable(const QString& oldName, const QString& newName) {
  const QString sql = QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QuoteIdent(oldName), QuoteIdent(newName));
  AdoError e = RunOne(sql, nullptr);
  if (!e || !e.description.contains(QLatin1String("error in "), Qt::CaseInsensitive)) return e;
  // SQLite refuses every rename while any view or trigger of the file no longer compiles (a saved
  // query over a table dropped since): "error in view ...". The rename itself is sound, so it
  // runs again without that check; views naming the old name then keep it, as they do on Jet.
  sqlite3_exec(db_, "PRAGMA legacy_alter_table = ON", nullptr, nullptr, nullptr);
  e = RunOne(sql, nullptr);
  sqlite3_exec(db_, "PRAGMA legacy_alter_table = OFF", nullptr, nullptr, nullptr);
  return e;
}

// ---------------------------------------------------------------------------------------------
// SqliteRecordset

AdoError SqliteRecordset::Open() {
  auto prepare = [this](const QString& sql) -> int {
    const QByteArray u = sql.toUtf8();
    return sqlite3_prepare_v2(db_, u.constData(), static_cast<int>(u.size()), &stmt_, nullptr);
  };
  int rc = SQLITE_OK;
  // A whole table is read in the order of its row key (which costs nothing: it is the order the
  // table is stored in), so that a row far from the current one can be sought by it.
  QString base = sql_;
  static const QRegularExpression wholeTable(
      QStringLiteral("^\\s*SELECT\\s+\\*\\s+FROM\\s+(\"(?:[^\"]|\"\")+\")(?:\\s+LIMIT\\s+(\\d+))?\\s*;?\\s*$"),
      QRegularExpression::CaseInsensitiveOption);
  if (const QRegularExpressionMatch m = wholeTable.match(sql_); m.hasMatch()) {
    plainTable_ = m.captured(1);
    plainLimit_ = m.captured(2).isEmpty() ? -1 : m.captured(2).toLongLong();
    QString name = plainTable_.mid(1, plainTable_.size() - 2);
    name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    seekKey_ = SqliteRowKey(db_, name);
    if (!seekKey_.isEmpty())
      base = QStringLiteral("SELECT * FROM ") + plainTable_ + QStringLiteral(" ORDER BY ") + KeyList(seekKey_) +
             (plainLimit_ >= 0 ? QStringLiteral(" LIMIT ") + QString::number(plainLimit_) : QString());
  }
  if (Writable()) {
    // Writes to existing rows need the row's address (the rowid under a name the table does not
    // shadow, or the key of a table without rowids): ask for it as hidden first columns. This
    // works for statements over one table; anything else keeps AddNew only.
    QString s = base.trimmed();
    if (s.startsWith(QLatin1String("SELECT "), Qt::CaseInsensitive) &&
        !s.startsWith(QLatin1String("SELECT DISTINCT"), Qt::CaseInsensitive) && prepare(base) == SQLITE_OK && stmt_) {
      QString table;
      bool oneTable = true;
      for (int i = 0; i < sqlite3_column_count(stmt_) && oneTable; ++i) {
        const QString t = Utf8(sqlite3_column_table_name(stmt_, i));
        if (t.isEmpty()) continue;
        if (table.isEmpty()) table = t;
        else oneTable = table.compare(t, Qt::CaseInsensitive) == 0;
      }
      Finalize();
      const RowAddressing address = oneTable ? ReadRowAddressing(db_, table) : RowAddressing{};
      // Put the key first so that "SELECT *" stays valid; it is dropped from the fields below.
      if (!address.key.isEmpty() &&
          prepare(QStringLiteral("SELECT ") + KeyColumnsHead(address.key) + QStringLiteral(", ") + s.mid(7)) == SQLITE_OK &&
          stmt_) {
        rowKey_ = address.key;
        rowidKey_ = !address.rowid.isEmpty();
      } else {
        Finalize();
      }
    } else {
      Finalize();
    }
  }
  if (!stmt_) {
    rc = prepare(base);
    if (rc != SQLITE_OK) {
      AdoError e = SqliteError(db_, rc, source_);
      Finalize();
      return e;
    }
  }
  if (!stmt_) return AdoError::Make(err::kErrorsInCommand, QStringLiteral("Empty statement."), source_);
  const int n = sqlite3_column_count(stmt_);
  QStringList tables;
  for (int i = KeyColumns(); i < n; ++i) {
    FieldInfo f = FieldFromDeclaredType(Utf8(sqlite3_column_decltype(stmt_, i)));
    f.name = Utf8(sqlite3_column_name(stmt_, i));
    f.baseTable = Utf8(sqlite3_column_table_name(stmt_, i));
    f.baseColumn = Utf8(sqlite3_column_origin_name(stmt_, i));
    TypeFromExpression(f, static_cast<int>(fields_.size()));
    TypeFromStoredValues(db_, f.baseTable, f.baseColumn, f);
    if (!f.baseTable.isEmpty() && !tables.contains(f.baseTable, Qt::CaseInsensitive)) tables << f.baseTable;
    fields_.push_back(std::move(f));
  }
  if (tables.size() == 1) baseTable_ = tables.front();
  if (!rowKey_.isEmpty() && baseTable_.isEmpty()) {
    // The key belongs to no single table: fall back to the plain statement.
    Finalize();
    rowKey_.clear();
    rowidKey_ = false;
    fields_.clear();
    if ((rc = prepare(base)) != SQLITE_OK) return SqliteError(db_, rc, source_);
    for (int i = 0; i < sqlite3_column_count(stmt_); ++i) {
      FieldInfo f = FieldFromDeclaredType(Utf8(sqlite3_column_decltype(stmt_, i)));
      f.name = Utf8(sqlite3_column_name(stmt_, i));
      TypeFromExpression(f, i);
      fields_.push_back(std::move(f));
    }
  }
  original_ = stmt_;
  open_ = true;
  // Position on the first row, as an opened recordset is.
  pos_ = -1;
  return GoTo(0);
}

AdoError SqliteRecordset::StepOnce(bool& gotRow) {
  gotRow = false;
  if (stmtDone_) return Ok();
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    ++stmtPos_;
    gotRow = true;
    return Ok();
  }
  stmtDone_ = true;
  if (rc == SQLITE_DONE) {
    count_ = stmtPos_ + 1;
    return Ok();
  }
  return Fail(SqliteError(db_, rc, source_));
}

void SqliteRecordset::Rewind() {
  if (stmt_ != original_) sqlite3_reset(stmt_);
  stmt_ = original_;
  sqlite3_reset(stmt_);
  stmtPos_ = -1;
  stmtDone_ = false;
  live_ = false;
}

bool SqliteRecordset::SeekTo(long long target) {
  if (seekKey_.isEmpty() || target <= 0) return false;
  auto prepare = [this](const QString& sql, sqlite3_stmt*& st) {
    if (st) return true;
    const QByteArray u = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, u.constData(), static_cast<int>(u.size()), &st, nullptr) == SQLITE_OK && st) return true;
    sqlite3_finalize(st);
    st = nullptr;
    return false;
  };
  const QString keys = KeyList(seekKey_);
  const int n = static_cast<int>(seekKey_.size());
  const QString from = QStringLiteral(" FROM ") + plainTable_;
  // The row's key, counted from the nearer end (from the first row only when the set is cut
  // short by a limit): the engine steps over keys alone, without reading the other columns.
  const long long total = CheapRecordCount() - added_;
  const bool fromEnd = plainLimit_ < 0 && total > 0 && target > total / 2;
  sqlite3_stmt*& find = fromEnd ? findFromEnd_ : findFromStart_;
  if (!prepare(QStringLiteral("SELECT ") + keys + from + QStringLiteral(" ORDER BY ") +
                   (fromEnd ? KeyList(seekKey_, QStringLiteral(" DESC")) : keys) + QStringLiteral(" LIMIT 1 OFFSET ?1"),
               find))
    return false;
  sqlite3_reset(find);
  sqlite3_bind_int64(find, 1, fromEnd ? total - 1 - target : target);
  if (sqlite3_step(find) != SQLITE_ROW || !StartSeek()) {
    sqlite3_reset(find);
    return false;
  }
  for (int i = 0; i < n; ++i) sqlite3_bind_value(stmt_, i + 1, sqlite3_column_value(find, i));
  sqlite3_reset(find);
  SoughtRow(target);
  return true;
}

bool SqliteRecordset::StartSeek() {
  if (!seek_) {
    // The set from a key on, in key order (keyset paging: a key of several columns is compared
    // as a row value, which SQLite answers from the key's b-tree).
    const QString keys = KeyList(seekKey_);
    const int n = static_cast<int>(seekKey_.size());
    QStringList params;
    for (int i = 1; i <= n; ++i) params << QStringLiteral("?%1").arg(i);
    const QString fromKey = n == 1 ? keys + QStringLiteral(" >= ?1")
                                   : QStringLiteral("(%1) >= (%2)").arg(keys, params.join(QStringLiteral(", ")));
    const QString head = KeyColumns() > 0 ? QStringLiteral("SELECT ") + KeyColumnsHead(rowKey_) + QStringLiteral(", *")
                                          : QStringLiteral("SELECT *");
    const QByteArray u = (head + QStringLiteral(" FROM ") + plainTable_ + QStringLiteral(" WHERE ") + fromKey +
                          QStringLiteral(" ORDER BY ") + keys +
                          (plainLimit_ >= 0 ? QStringLiteral(" LIMIT ?%1").arg(n + 1) : QString()))
                             .toUtf8();
    if (sqlite3_prepare_v2(db_, u.constData(), static_cast<int>(u.size()), &seek_, nullptr) != SQLITE_OK || !seek_) {
      sqlite3_finalize(seek_);
      seek_ = nullptr;
      return false;
    }
  }
  if (stmt_ != seek_) sqlite3_reset(stmt_);
  stmt_ = seek_;
  sqlite3_reset(stmt_);
  return true;
}

void SqliteRecordset::SoughtRow(long long first) {
  if (plainLimit_ >= 0) sqlite3_bind_int64(stmt_, static_cast<int>(seekKey_.size()) + 1, plainLimit_ - first);
  stmtPos_ = first - 1;
  stmtDone_ = false;
  live_ = false;
}

bool SqliteRecordset::SeekFromNearby(long long target) {
  if (seekKey_.isEmpty() || seekKey_ != rowKey_ || ring_.empty()) return false;
  const Slot* from = nullptr;
  for (const Slot& slot : ring_)
    if (slot.index > stmtPos_ && slot.index < target && target - slot.index <= kWindow &&
        (!from || slot.index > from->index))
      from = &slot;
  if (!from || !StartSeek()) return false;
  BindKey(stmt_, 1, from->key);
  SoughtRow(from->index);
  return true;
}

QString SqliteRecordset::KeyColumnsHead(const QStringList& key) const {
  QStringList columns;
  for (int i = 0; i < key.size(); ++i) columns << QStringLiteral("%1 AS \"__tl_key%2\"").arg(QuoteIdent(key.at(i))).arg(i + 1);
  return columns.join(QStringLiteral(", "));
}

void SqliteRecordset::ReadKey(sqlite3_stmt* st, RowKey& key) const {
  if (rowidKey_) {
    key.rowid = sqlite3_column_int64(st, 0);
    return;
  }
  key.values.resize(rowKey_.size());
  for (size_t i = 0; i < key.values.size(); ++i)
    key.values[i].reset(sqlite3_value_dup(sqlite3_column_value(st, static_cast<int>(i))), sqlite3_value_free);
}

int SqliteRecordset::BindKey(sqlite3_stmt* st, int param, const RowKey& key) const {
  if (rowidKey_) {
    sqlite3_bind_int64(st, param, key.rowid);
    return param + 1;
  }
  for (const auto& v : key.values) {
    if (v)
      sqlite3_bind_value(st, param, v.get());
    else
      sqlite3_bind_null(st, param);
    ++param;
  }
  return param;
}

void SqliteRecordset::CaptureRow() {
  if (ring_.empty()) ring_.resize(static_cast<size_t>(kWindow));
  Slot& slot = ring_[static_cast<size_t>(stmtPos_ % kWindow)];
  slot.index = stmtPos_;
  slot.values.resize(fields_.size());
  if (KeyColumns() > 0) ReadKey(stmt_, slot.key);
  int f = 0;
  const int n = sqlite3_column_count(stmt_);
  for (int i = KeyColumns(); i < n; ++i) {
    RefineFromValue(fields_[static_cast<size_t>(f)], stmt_, i);
    slot.values[static_cast<size_t>(f)] = ReadColumn(stmt_, i, fields_[static_cast<size_t>(f)].type);
    ++f;
  }
}

AdoError SqliteRecordset::LandLive(long long target) {
  if (KeyColumns() > 0) ReadKey(stmt_, key_);
  int f = 0;
  for (int i = KeyColumns(); i < sqlite3_column_count(stmt_); ++i) RefineFromValue(fields_[static_cast<size_t>(f++)], stmt_, i);
  live_ = true;
  pos_ = target;
  atEnd_ = false;
  return Ok();
}

AdoError SqliteRecordset::GoTo(long long target) {
  if (!open_) return Closed();
  current_ = nullptr;
  const bool wasLive = live_;
  live_ = false;
  if (wasLive && target == stmtPos_ && !stmtDone_) return LandLive(target);
  if (target < 0) {
    pos_ = -1;
    atEnd_ = false;
    return Ok();
  }
  auto land = [this, target]() {
    Slot& slot = ring_[static_cast<size_t>(target % kWindow)];
    current_ = &slot;
    key_ = slot.key;
    pos_ = target;
    atEnd_ = false;
    return Ok();
  };
  if (!ring_.empty() && ring_[static_cast<size_t>(target % kWindow)].index == target) return land();
  if (count_ >= 0 && target >= count_) {
    pos_ = count_;
    atEnd_ = true;
    return Ok();
  }
  if (target <= stmtPos_ || (stmtDone_ && target > stmtPos_ && count_ < 0)) {
    if (cursor_ == adOpenForwardOnly && target != 0)
      return Fail(AdoError::Make(-2147217884, QStringLiteral("Rowset does not support fetching backward.")));
    if (target > 0 && target < stmtPos_) movedBack_ = true;
    for (Slot& slot : ring_) slot.index = -1;
    if (target == 0 || !SeekTo(target)) Rewind();
  } else if (target - stmtPos_ > kWindow && cursor_ != adOpenForwardOnly && SeekFromNearby(target)) {
    // From a row at hand shortly before the target, by its key: a grid reading block after block
    // (its reads ended in between) reads each block alone.
  } else if (target - stmtPos_ > kSeekAhead && cursor_ != adOpenForwardOnly) {
    (void)SeekTo(target);  // otherwise the rows are stepped over
  }
  while (stmtPos_ < target) {
    bool got = false;
    if (AdoError e = StepOnce(got)) return e;
    if (!got) {
      pos_ = count_ >= 0 ? count_ : stmtPos_ + 1;
      atEnd_ = true;
      return Ok();
    }
    // Rows skipped on the way are converted only when they land in the window around the target.
    if (!Streams() && stmtPos_ > target - kWindow) CaptureRow();
  }
  return Streams() ? LandLive(target) : land();
}

AdoError SqliteRecordset::MoveNext() {
  if (!open_) return Closed();
  if (atEnd_) return NoCurrent();
  return GoTo(pos_ + 1);
}

AdoError SqliteRecordset::MovePrevious() {
  if (!open_) return Closed();
  if (pos_ < 0) return NoCurrent();
  if (cursor_ == adOpenForwardOnly)
    return Fail(AdoError::Make(-2147217884, QStringLiteral("Rowset does not support fetching backward.")));
  return GoTo(pos_ - 1);
}

AdoError SqliteRecordset::MoveFirst() {
  if (!open_) return Closed();
  return GoTo(0);
}

AdoError SqliteRecordset::MoveLast() {
  if (!open_) return Closed();
  if (cursor_ == adOpenForwardOnly)
    return Fail(AdoError::Make(-2147217884, QStringLiteral("Rowset does not support fetching backward.")));
  if (count_ < 0 && plainTable_.isEmpty() && !stmtDone_) {
    // A sorted or grouped set is not counted by a statement of its own (which would run it a
    // second time): the statement reads on to its end, keeping the last rows at hand.
    live_ = false;
    current_ = nullptr;
    for (;;) {
      bool got = false;
      if (AdoError e = StepOnce(got)) return e;
      if (!got) break;
      CaptureRow();
    }
  }
  const long long n = RecordCount();
  if (n <= 0) return GoTo(0);
  return GoTo(n - 1);
}

AdoError SqliteRecordset::Move(long long rows) {
  if (!open_) return Closed();
  const long long target = (pos_ < 0 ? -1 : pos_) + rows;
  if (rows < 0 && cursor_ == adOpenForwardOnly)
    return Fail(AdoError::Make(-2147217884, QStringLiteral("Rowset does not support fetching backward.")));
  return GoTo(target < -1 ? -1 : target);
}

long long SqliteRecordset::RecordCount() {
  if (!open_) return -1;
  if (cursor_ == adOpenForwardOnly && !stmtDone_) return -1;
  if (count_ < 0) (void)CheapRecordCount();
  if (count_ < 0) {
    // Count with a query of its own: the cursor keeps its place.
    QString inner = sql_.trimmed();
    while (inner.endsWith(QLatin1Char(';'))) inner.chop(1);
    const QByteArray q = QStringLiteral("SELECT count(*) FROM (%1)").arg(inner).toUtf8();
    Stmt st;
    if (sqlite3_prepare_v2(db_, q.constData(), static_cast<int>(q.size()), &st.s, nullptr) == SQLITE_OK &&
        sqlite3_step(st.s) == SQLITE_ROW)
      count_ = sqlite3_column_int64(st.s, 0);
    else
      return -1;
  }
  return count_ + added_;
}

long long SqliteRecordset::CheapRecordCount() {
  if (!open_) return -1;
  if (count_ < 0 && !plainTable_.isEmpty() && !NamesAView(db_, plainTable_)) {
    // SQLite counts a table from its b-tree pages without reading the rows (a view it would
    // run whole a second time: its rows are not counted here).
    const QByteArray q = (QStringLiteral("SELECT count(*) FROM ") + plainTable_).toUtf8();
    Stmt st;
    if (sqlite3_prepare_v2(db_, q.constData(), static_cast<int>(q.size()), &st.s, nullptr) == SQLITE_OK &&
        sqlite3_step(st.s) == SQLITE_ROW) {
      count_ = sqlite3_column_int64(st.s, 0);
      if (plainLimit_ >= 0 && count_ > plainLimit_) count_ = plainLimit_;
    }
  }
  return count_ < 0 ? -1 : count_ + added_;
}

void SqliteRecordset::ReleaseRead() {
  if (!open_ || !stmt_ || !sqlite3_stmt_busy(stmt_)) return;
  // A current row read straight from the statement is kept before the statement lets it go.
  if (live_ && !atEnd_ && pos_ == stmtPos_) {
    CaptureRow();
    current_ = &ring_[static_cast<size_t>(pos_ % kWindow)];
    key_ = current_->key;
  }
  live_ = false;
  if (stmt_ != original_) sqlite3_reset(stmt_);
  stmt_ = original_;
  sqlite3_reset(stmt_);
  stmtPos_ = -1;
  stmtDone_ = false;
}

AdoError SqliteRecordset::GetValue(int index, Variant& out) const {
  out = Variant();
  if (!open_) return Closed();
  if (index < 0 || index >= FieldCount())
    return Fail(AdoError::Make(err::kItemNotFound,
                               QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.")));
  if (edit_ != EditMode::None && editing_.set[static_cast<size_t>(index)]) {
    out = editing_.values[static_cast<size_t>(index)];
    return Ok();
  }
  if (edit_ == EditMode::Add) {
    out = Variant::Null();
    return Ok();
  }
  if (live_ && !atEnd_) {
    out = ReadColumn(stmt_, index + KeyColumns(), fields_[static_cast<size_t>(index)].type);
    return Ok();
  }
  if (pos_ < 0 || atEnd_ || !current_) return NoCurrent();
  out = current_->values[static_cast<size_t>(index)];
  return Ok();
}

AdoError SqliteRecordset::AddNew() {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::AddNew();
  if (baseTable_.isEmpty())
    return Fail(AdoError::Make(err::kFeatureNotAvailable,
                               QStringLiteral("Current Recordset does not support updating: its rows do not come from one table.")));
  if (edit_ != EditMode::None)
    if (AdoError e = Update()) return e;
  edit_ = EditMode::Add;
  editing_ = Pending{EditMode::Add, {}, std::vector<Variant>(fields_.size()), std::vector<bool>(fields_.size(), false)};
  return Ok();
}

AdoError SqliteRecordset::SetValue(int index, const Variant& value) {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::SetValue(index, value);
  if (index < 0 || index >= FieldCount())
    return Fail(AdoError::Make(err::kItemNotFound,
                               QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.")));
  if (edit_ == EditMode::None) {
    // Assigning to a field of the current row starts editing it.
    if (pos_ < 0 || atEnd_) return NoCurrent();
    if (rowKey_.isEmpty())
      return Fail(AdoError::Make(err::kFeatureNotAvailable,
                                 QStringLiteral("Current Recordset does not support updating existing rows.")));
    edit_ = EditMode::Edit;
    editing_ = Pending{EditMode::Edit, key_, std::vector<Variant>(fields_.size()), std::vector<bool>(fields_.size(), false)};
  }
  if (fields_[static_cast<size_t>(index)].baseColumn.isEmpty() && fields_[static_cast<size_t>(index)].baseTable.isEmpty())
    return Fail(AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("Field '%1' cannot be updated: it is not a column of a table.").arg(fields_[static_cast<size_t>(index)].name)));
  editing_.values[static_cast<size_t>(index)] = value;
  editing_.set[static_cast<size_t>(index)] = true;
  return Ok();
}

AdoError SqliteRecordset::WritePending(const Pending& p, std::optional<RowKey>* newKey) {
  // The statement depends only on the kind of write and on which columns are set: look it up by
  // that shape, and build its text only the first time.
  shapeKey_.assign(1, p.mode == EditMode::Add ? 'A' : (p.mode == EditMode::Edit ? 'E' : 'D'));
  for (bool b : p.set) shapeKey_.push_back(b ? '1' : '0');
  sqlite3_stmt*& st = writeCache_[shapeKey_];
  if (!st) {
    QString sql;
    QStringList names, params, sets;
    bool keyChanges = false;
    for (size_t i = 0; i < p.set.size(); ++i) {
      if (!p.set[i]) continue;
      names << QuoteIdent(fields_[i].baseColumn);
      params << QStringLiteral("?");
      sets << QuoteIdent(fields_[i].baseColumn) + QStringLiteral(" = ?");
      keyChanges = keyChanges || rowKey_.contains(fields_[i].baseColumn, Qt::CaseInsensitive);
    }
    // The row is named by its key as it was read (Null-safe: a key column compared with IS).
    QStringList where;
    for (const QString& k : rowKey_) where << QuoteIdent(k) + QStringLiteral(" IS ?");
    if (p.mode == EditMode::Add)
      sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteIdent(baseTable_))
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(QuoteIdent(baseTable_), names.join(QLatin1Char(',')), params.join(QLatin1Char(',')));
    else if (p.mode == EditMode::Edit)
      // A new key comes back, so that the row stays addressable after the write.
      sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(QuoteIdent(baseTable_), sets.join(QLatin1Char(',')),
                                                          where.join(QStringLiteral(" AND "))) +
            (keyChanges ? QStringLiteral(" RETURNING ") + KeyList(rowKey_) : QString());
    else
      sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(QuoteIdent(baseTable_), where.join(QStringLiteral(" AND ")));
    if (p.mode == EditMode::Edit && names.isEmpty()) {
      writeCache_.erase(shapeKey_);
      return Ok();
    }
    const QByteArray u = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db_, u.constData(), static_cast<int>(u.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
      AdoError e = SqliteError(db_, rc, sql);
      sqlite3_finalize(st);
      writeCache_.erase(shapeKey_);
      return Fail(e);
    }
  }
  int param = 1;
  QString why;
  for (size_t i = 0; i < p.set.size(); ++i) {
    if (!p.set[i]) continue;
    if (!BindValue(st, param++, p.values[i], fields_[i].type, &why)) {
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
      return Fail(AdoError::Make(err::kErrorsInCommand, why, Utf8(sqlite3_sql(st))));
    }
  }
  if (p.mode != EditMode::Add) BindKey(st, param, p.key);
  // Every parameter is bound on every row, so the old bindings need no clearing.
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    // The row's new key (the key names one row, so there is one).
    if (newKey) ReadKey(st, newKey->emplace());
    while (rc == SQLITE_ROW) rc = sqlite3_step(st);
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return Fail(SqliteError(db_, rc, Utf8(sqlite3_sql(st))));
  return Ok();
}

AdoError SqliteRecordset::Update() {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::Update();
  if (edit_ == EditMode::None) return Ok();
  Pending p = std::move(editing_);
  edit_ = EditMode::None;
  editing_ = Pending{};
  // The current row shows the new values at once (a row sent now: once the table took them).
  auto show = [this, &p]() {
    if (p.mode == EditMode::Edit)
      for (size_t i = 0; i < p.set.size(); ++i)
        if (p.set[i] && current_ && i < current_->values.size()) current_->values[i] = p.values[i];
    if (p.mode == EditMode::Add) ++added_;
  };
  if (lock_ == adLockBatchOptimistic) {
    show();
    batch_.push_back(std::move(p));
    return Ok();
  }
  std::optional<RowKey> newKey;
  if (AdoError e = WritePending(p, &newKey)) return e;
  show();
  if (newKey) {
    // The row's key changed: it is written by its new key from now on. Where the set is read in
    // key order the row has moved, so the rows around it are read again when next asked for.
    key_ = *newKey;
    if (current_) current_->key = *newKey;
    for (Slot& slot : ring_) slot.index = -1;
    Rewind();
  }
  return Ok();
}

AdoError SqliteRecordset::CancelUpdate() {
  edit_ = EditMode::None;
  editing_ = Pending{};
  return Ok();
}

AdoError SqliteRecordset::UpdateBatch() {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::UpdateBatch();
  if (edit_ != EditMode::None)
    if (AdoError e = Update()) return e;
  if (batch_.empty()) return Ok();
  // One transaction per batch; rows that fail are reported (the first failure) and the others
  // are kept, as a batch update keeps the rows that did not conflict.
  const bool own = sqlite3_get_autocommit(db_) != 0;
  if (own) sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
  AdoError first;
  std::vector<Pending> batch;
  batch.swap(batch_);
  for (const Pending& p : batch) {
    AdoError e = WritePending(p);
    if (e && first.ok()) first = e;
  }
  if (own && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    AdoError e = SqliteError(db_, sqlite3_errcode(db_));
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return Fail(e);
  }
  return first ? Fail(first) : Ok();
}

AdoError SqliteRecordset::Delete() {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::Delete();
  if (pos_ < 0 || atEnd_) return NoCurrent();
  if (rowKey_.isEmpty())
    return Fail(AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("Current Recordset does not support deleting rows.")));
  Pending p{EditMode::None, key_, {}, std::vector<bool>(fields_.size(), false)};
  if (lock_ == adLockBatchOptimistic) {
    batch_.push_back(std::move(p));
    return Ok();
  }
  return WritePending(p);
}

QString SqliteRecordset::AttachablePath(const Connection& target) const {
  // The target must be another working database on a file that can take the rows now: not
  // read-only and not inside a transaction of its own (its uncommitted table is invisible here).
  // The attachment is written through this connection, so this one must be able to write; and
  // no other statement of it may be running, or the database could not be detached afterwards.
  auto* other = dynamic_cast<SqliteConnection*>(target.Impl());
  if (!other || other == provider_ || !other->Handle() || other->IsReadOnly() || provider_->IsReadOnly()) return QString();
  if (!sqlite3_get_autocommit(other->Handle()) || !sqlite3_get_autocommit(db_)) return QString();
  const char* file = sqlite3_db_filename(other->Handle(), "main");
  if (!file || !*file) return QString();
  for (sqlite3_stmt* st = sqlite3_next_stmt(db_, nullptr); st; st = sqlite3_next_stmt(db_, st))
    if (st != stmt_ && sqlite3_stmt_busy(st)) return QString();
  return QString::fromUtf8(file);
}

// Attaches the target database of a copy (its file, path) as tl_copy_target on db: SQLITE_OK, else the failure.
// Under the rollback journal each commit syncs the journal before the file is written, as the
// target's own connection does under it; NORMAL is only safe against a power cut under the log.
// The copy's statements then start the file's write-out as they go (writeback, until
// DetachCopyTarget).
static int AttachCopyTarget(sqlite3* db, const QByteArray& path, WritebackStarter& writeback) {
  {
    Stmt st;
    int rc = sqlite3_prepare_v2(db, "ATTACH ?1 AS tl_copy_target", -1, &st.s, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(st.s, 1, path.constData(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
      rc = sqlite3_step(st.s);
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE) return rc;
  }
  const bool journalled = PragmaAnswer(db, "PRAGMA tl_copy_target.journal_mode").compare("wal", Qt::CaseInsensitive) != 0;
  sqlite3_exec(db, journalled ? "PRAGMA tl_copy_target.synchronous=FULL" : "PRAGMA tl_copy_target.synchronous=NORMAL",
               nullptr, nullptr, nullptr);
  if (journalled) writeback.Watch(QByteArray(sqlite3_db_filename(db, "tl_copy_target")));
  return SQLITE_OK;
}

static void DetachCopyTarget(sqlite3* db, WritebackStarter& writeback) {
  writeback.Forget(QByteArray(sqlite3_db_filename(db, "tl_copy_target")));
  sqlite3_exec(db, "DETACH tl_copy_target", nullptr, nullptr, nullptr);
}

AdoError SqliteRecordset::CopyRowsWithin(const Connection& target, const QString& table, long long first, long long every,
                                         const std::function<bool(long long)>& tick, long long* rowsCopied) {
  if (rowsCopied) *rowsCopied = 0;
  if (!CanCopyRowsWithin(target))
    return Fail(AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("The rows cannot be copied inside the database engine.")));
  // Into another database: it is attached to this connection for the one statement.
  const bool attach = owner_.get() != &target;
  const QString schema = QStringLiteral("tl_copy_target");
  // The copy writes past the log when it can (SqliteJournal.h). Within one database: not while a
  // read of the connection, this set's own included, is part-way through its rows. Into another
  // one: the target's own connection leaves its log before the attachment opens the file (it
  // must be alone on it), sized by the database the rows come from; the attachment then finds the
  // file under the rollback journal and writes the table's pages once, into the file, instead of
  // into the target's log and again at its checkpoint.
  std::optional<LargeResultScope> largeResult;
  if (!attach) {
    largeResult.emplace(*provider_);
  } else if (auto* other = dynamic_cast<SqliteConnection*>(target.Impl())) {
    largeResult.emplace(*other, PragmaNumber(db_, "PRAGMA main.page_count") * PragmaNumber(db_, "PRAGMA main.page_size"));
  }
  if (attach) {
    if (const int rc = AttachCopyTarget(db_, AttachablePath(target).toUtf8(), provider_->Writeback()); rc != SQLITE_OK) return Fail(SqliteError(db_, rc));
  }
  CopyTicker ticker;
  const QString into = attach ? schema + QLatin1Char('.') + QuoteIdent(table) : QuoteIdent(table);
  AdoError e = provider_->RunCopy(CopyStatement(into, sql_), first, every, tick, ticker);
  if (e || attach) {
    // The statement is put back to its start: a pending read would keep the caller from dropping
    // an unfilled table, and the attached database from being detached. The current row stays in
    // the window and a move re-runs the statement (at the end, with the count known, none does).
    Rewind();
  }
  if (attach) DetachCopyTarget(db_, provider_->Writeback());
  // The target's log comes back once the attachment is gone.
  largeResult.reset();
  if (e) return Fail(e);
  if (rowsCopied) *rowsCopied = ticker.rows;
  // The recordset stands where the copy ended: at its end, or on the first row not copied.
  if (!ticker.stopped) count_ = ticker.rows;
  if (AdoError g = GoTo(ticker.rows)) return g;
  return Ok();
}

// "CREATE TABLE <name> (...)" as SQLite keeps it, under another name: the name token (bare, or
// quoted with "", [], `` or '') is replaced; empty when the text is not of that form.
QString DefinitionUnderName(const QString& sql, const QString& into) {
  static const QRegularExpression head(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = head.match(sql);
  if (!m.hasMatch()) return QString();
  qsizetype i = m.capturedEnd();
  if (i >= sql.size()) return QString();
  const QChar open = sql.at(i);
  const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
  if (open == QLatin1Char('"') || open == QLatin1Char('[') || open == QLatin1Char('`') || open == QLatin1Char('\'')) {
    for (++i;; ++i) {
      if (i >= sql.size()) return QString();
      if (sql.at(i) != close) continue;
      // A doubled quote inside the name is part of it ([] names have no escape).
      if (close != QLatin1Char(']') && i + 1 < sql.size() && sql.at(i + 1) == close) {
        ++i;
        continue;
      }
      ++i;
      break;
    }
  } else {
    while (i < sql.size() && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('_') || sql.at(i) == QLatin1Char('$'))) ++i;
  }
  const QString rest = sql.mid(i);
  if (!rest.trimmed().startsWith(QLatin1Char('('))) return QString();
  return QStringLiteral("CREATE TABLE ") + into + rest;
}

QString SqliteRecordset::TableDefinitionAs(const QString& into) const {
  if (!open_ || plainTable_.isEmpty()) return QString();
  QString name = plainTable_.mid(1, plainTable_.size() - 2);
  name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
  const QByteArray n = name.toUtf8();
  auto answer = [&](const char* sql) {
    Stmt st;
    QString out;
    if (sqlite3_prepare_v2(db_, sql, -1, &st.s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st.s, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(st.s) == SQLITE_ROW) out = Utf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)));
    }
    return out;
  };
  // The name must reach main's table: a temporary table of the name would be what the set reads.
  if (answer("SELECT count(*) FROM temp.sqlite_schema WHERE name = ?1 COLLATE NOCASE") != QLatin1String("0")) return QString();
  if (answer("SELECT count(*) FROM pragma_foreign_key_list(?1, 'main')") != QLatin1String("0")) return QString();
  return DefinitionUnderName(answer("SELECT sql FROM main.sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE"), into);
}

AdoError SqliteRecordset::CopyTableInto(const Connection& target, const QString& table, long long* rowsCopied) {
  if (rowsCopied) *rowsCopied = 0;
  const QString schema = QStringLiteral("tl_copy_target");
  const QString into = schema + QLatin1Char('.') + QuoteIdent(table);
  const bool can = owner_.get() != &target && plainLimit_ < 0 && CanCopyRowsWithin(target);
  const QString create = can ? TableDefinitionAs(into) : QString();
  auto* other = dynamic_cast<SqliteConnection*>(target.Impl());
  if (create.isEmpty() || !other)
    return Fail(AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("The table cannot be copied inside the database engine.")));
  // Past the target's log when it can, as CopyRowsWithin, from half the size: a copy of whole
  // records costs little besides its writes, so the log's second copy of every page weighs twice
  // as much against the switches' few syncs (a 59 MB database's table copied: 13,303 writes of a
  // page past the log, 39,779 through it and its checkpoint).
  std::optional<LargeResultScope> largeResult;
  largeResult.emplace(*other, 2 * PragmaNumber(db_, "PRAGMA main.page_count") * PragmaNumber(db_, "PRAGMA main.page_size"));
  if (const int rc = AttachCopyTarget(db_, AttachablePath(target).toUtf8(), provider_->Writeback()); rc != SQLITE_OK) return Fail(SqliteError(db_, rc));
  // The set's own read ends first: the attachment cannot be detached under it.
  Rewind();
  // The table is made and filled in one transaction. INSERT INTO ... SELECT * FROM a table, with
  // nothing between them, into a table of the same definition is SQLite's transfer of whole
  // records: no value is read or written one by one. The statement poll keeps it cancellable.
  const QString insert = QStringLiteral("INSERT INTO ") + into + QStringLiteral(" SELECT * FROM main.") + plainTable_;
  AdoError e;
  long long rows = 0;
  int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
  for (const QString& sql : {create, insert}) {
    if (rc != SQLITE_OK) break;
    const QByteArray u = sql.toUtf8();
    rc = sqlite3_exec(db_, u.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) e = SqliteError(db_, rc, sql);
  }
  if (rc == SQLITE_OK) {
    rows = sqlite3_changes64(db_);
    rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) e = SqliteError(db_, rc);
  } else if (!e) {
    e = SqliteError(db_, rc);
  }
  // A stop or a failure undoes the table and its rows (an interrupted statement may have done
  // so already).
  if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  DetachCopyTarget(db_, provider_->Writeback());
  largeResult.reset();
  if (e) return Fail(e);
  if (rowsCopied) *rowsCopied = rows;
  count_ = rows;
  if (AdoError g = GoTo(rows)) return g;
  return Ok();
}

AdoError SqliteRecordset::Close() {
  if (!open_) return Closed();
  // Pending batch rows that were never sent are dropped, as closing a batch recordset without
  // UpdateBatch drops them.
  batch_.clear();
  Finalize();
  ring_.clear();
  current_ = nullptr;
  open_ = false;
  owner_.reset();
  return Ok();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool IsSqliteFile(const QString& path) { return StartsWithHeader(path, QByteArray("SQLite format 3\0", 16)); }

bool IsAccessFile(const QString& path) {
  return StartsWithHeader(path, QByteArray("Standard Jet DB"), 4) || StartsWithHeader(path, QByteArray("Standard ACE DB"), 4);
}

std::unique_ptr<ProviderConnection> SqliteProviderFor(const QString& connectionString) {
  const QString provider = ConnectionStringValue(connectionString, QStringLiteral("Provider"));
  QString source = ConnectionStringValue(connectionString, QStringLiteral("Data Source"));
  if (!provider.isEmpty()) {
    const bool ours = provider.startsWith(QLatin1String("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive) ||
                      provider.startsWith(QLatin1String("Microsoft.ACE.OLEDB"), Qt::CaseInsensitive) ||
                      provider.compare(QLatin1String(kSqliteProviderName), Qt::CaseInsensitive) == 0;
    if (!ours) return nullptr;
  } else if (connectionString.contains(QLatin1Char('='))) {
    return nullptr;  // DSN=, DRIVER= and the like belong to ODBC
  } else {
    source = connectionString.trimmed();
  }
  // A real Access file goes to the ODBC provider; a missing file, or one that is no database at
  // all, is ours: the open reports it.
  if (IsAccessFile(source)) return nullptr;
  return std::make_unique<SqliteConnection>();
}

AdoError CreateSqliteDatabase(const QString& path) {
  if (QFileInfo::exists(path))
    return AdoError::Make(err::kUnspecified, QStringLiteral("Database already exists: '%1'.").arg(path));
  sqlite3* db = nullptr;
  const QByteArray name = QFile::encodeName(path);
  int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The empty database's first page and its switch to the write-ahead log are written without
  // waiting for the disk at each step (six flushes, about as long as the rest of the making);
  // the whole file and its folder entry are flushed once, below, before the call returns.
  const QByteArray setup = QByteArray("PRAGMA synchronous=OFF; PRAGMA user_version=1; ") + kWorkingDatabasePragmas;
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, setup.constData(), nullptr, nullptr, nullptr);
  AdoError e = rc == SQLITE_OK ? AdoError{} : SqliteError(db, rc);
  sqlite3_close_v2(db);
  if (!e) {
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
      e = AdoError::Make(err::kUnspecified, QStringLiteral("Unable to write the new database '%1'.").arg(path));
    if (fd >= 0) ::close(fd);
    // The folder's entry of the new file; a file system that cannot flush a folder needs none.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      (void)::fsync(dir);
      ::close(dir);
    }
  }
  if (e) QFile::remove(path);
  return e;
}

AdoError CreateSqliteMemoryProvider(std::unique_ptr<ProviderConnection>& out, sqlite3*& handle) {
  out.reset();
  handle = nullptr;
  auto p = std::make_unique<SqliteConnection>();
  if (AdoError e = p->OpenMemory()) return e;
  handle = p->Handle();
  out = std::move(p);
  return {};
}

int SorterThreads() {
  // One helper per core beside the connection's own thread: on 8 cores a 1,000,000-row sort took
  // 0.79 of its single-threaded time with 4 helpers and 0.67 with 7 (bench_data). SQLite's own
  // limit (SQLITE_MAX_WORKER_THREADS, 8 by default) caps what it accepts.
  constexpr int kMostThatPay = 8;
  static const int n = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 0, kMostThatPay);
  return n;
}

namespace {

RowAddressing ReadRowAddressing(sqlite3* db, const QString& table) {
  RowAddressing out;
  if (!db || table.isEmpty()) return out;
  bool withoutRowid = false;
  {
    Stmt kind;
    if (sqlite3_prepare_v2(db, "SELECT type, sql FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE", -1, &kind.s,
                           nullptr) != SQLITE_OK)
      return out;
    const QByteArray n = table.toUtf8();
    sqlite3_bind_text(kind.s, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(kind.s) != SQLITE_ROW || Utf8(reinterpret_cast<const char*>(sqlite3_column_text(kind.s, 0))) != QLatin1String("table"))
      return out;
    static const QRegularExpression withoutRowidClause(QStringLiteral("\\)[^)]*\\bWITHOUT\\s+ROWID\\b[^)]*$"),
                                                       QRegularExpression::CaseInsensitiveOption);
    withoutRowid = withoutRowidClause.match(Utf8(reinterpret_cast<const char*>(sqlite3_column_text(kind.s, 1)))).hasMatch();
  }
  QStringList columns;
  std::vector<std::pair<int, QString>> primaryKey;  // position in the key, column
  bool keyMayBeNull = false;
  QString integerKey;
  {
    Stmt info;
    const QByteArray q = QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdent(table)).toUtf8();
    if (sqlite3_prepare_v2(db, q.constData(), -1, &info.s, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(info.s) == SQLITE_ROW) {
      const QString name = Utf8(reinterpret_cast<const char*>(sqlite3_column_text(info.s, 1)));
      columns << name;
      const int keyPosition = sqlite3_column_int(info.s, 5);
      if (keyPosition == 0) continue;
      primaryKey.emplace_back(keyPosition, name);
      if (sqlite3_column_int(info.s, 3) == 0) keyMayBeNull = true;
      if (Utf8(reinterpret_cast<const char*>(sqlite3_column_text(info.s, 2))).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
        integerKey = name;
    }
  }
  std::sort(primaryKey.begin(), primaryKey.end());
  if (!withoutRowid) {
    for (const char* alias : {"rowid", "oid", "_rowid_"}) {
      const QString name = QString::fromLatin1(alias);
      if (!columns.contains(name, Qt::CaseInsensitive)) {
        out.rowid = name;
        break;
      }
    }
    if (out.rowid.isEmpty() && primaryKey.size() == 1 && !integerKey.isEmpty()) out.rowid = integerKey;
    if (!out.rowid.isEmpty()) {
      out.key << out.rowid;
      return out;
    }
    // The key of a table with rowids may hold Null (in more than one row): it names a row only
    // where its columns are declared NOT NULL. A table without rowids never takes Null in its key.
    if (keyMayBeNull) return out;
  }
  for (const auto& k : primaryKey) out.key << k.second;
  return out;
}

bool NamesAView(sqlite3* db, const QString& quoted) {
  QString name = quoted.mid(1, quoted.size() - 2);
  name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
  Stmt kind;
  if (sqlite3_prepare_v2(db,
                         "SELECT 1 FROM sqlite_temp_schema WHERE type = 'view' AND name = ?1 COLLATE NOCASE "
                         "UNION ALL SELECT 1 FROM sqlite_schema WHERE type = 'view' AND name = ?1 COLLATE NOCASE",
                         -1, &kind.s, nullptr) != SQLITE_OK)
    return true;  // not known to be a table: not counted
  const QByteArray n = name.toUtf8();
  sqlite3_bind_text(kind.s, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
  return sqlite3_step(kind.s) == SQLITE_ROW;
}

QString KeyList(const QStringList& key, const QString& suffix) {
  QStringList columns;
  for (const QString& k : key) columns << QuoteIdent(k) + suffix;
  return columns.join(QStringLiteral(", "));
}

}  // namespace

QString SqliteRowAddress(sqlite3* db, const QString& table) { return ReadRowAddressing(db, table).rowid; }

QStringList SqliteRowKey(sqlite3* db, const QString& table) { return ReadRowAddressing(db, table).key; }

int SqliteBindText16(sqlite3_stmt* statement, int param, const char16_t* text, size_t n, bool stays) {
  if (n > 0 && (text[0] == 0xFEFF || text[0] == 0xFFFE)) {
    const QByteArray utf8 = QStringView(text, static_cast<qsizetype>(n)).toUtf8();
    return sqlite3_bind_text(statement, param, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
  }
  return sqlite3_bind_text16(statement, param, text, static_cast<int>(n * sizeof(char16_t)), stays ? SQLITE_STATIC : SQLITE_TRANSIENT);
}

bool SqliteBindValue(sqlite3_stmt* statement, int param, const Variant& v, int adoType, QString* why) {
  return BindValue(statement, param, v, adoType, why);
}

std::optional<std::pair<long long, long long>> SqliteRowAddressRange(sqlite3* db, const QString& table) {
  const QString address = db ? SqliteRowAddress(db, table) : QString();
  if (address.isEmpty()) return std::nullopt;
  // One query per end: SQLite finds a lone min() or max() of the address at the b-tree's edge,
  // but reads every row for both together.
  auto end = [&](const char* fn) -> std::optional<long long> {
    const QByteArray q =
        QStringLiteral("SELECT %1(%2) FROM %3").arg(QLatin1String(fn), QuoteIdent(address), QuoteIdent(table)).toUtf8();
    Stmt st;
    if (sqlite3_prepare_v2(db, q.constData(), static_cast<int>(q.size()), &st.s, nullptr) != SQLITE_OK ||
        sqlite3_step(st.s) != SQLITE_ROW || sqlite3_column_type(st.s, 0) != SQLITE_INTEGER)
      return std::nullopt;
    return static_cast<long long>(sqlite3_column_int64(st.s, 0));
  };
  const std::optional<long long> first = end("min"), last = end("max");
  if (!first || !last) return std::nullopt;
  return std::make_pair(*first, *last);
}

LargeResultsRun::LargeResultsRun(std::shared_ptr<Connection> connection, long long expectedBytes)
    : connection_(std::move(connection)) {
  auto* c = connection_ ? dynamic_cast<SqliteConnection*>(connection_->Impl()) : nullptr;
  holding_ = c && c->HoldRollbackJournal(expectedBytes);
}

LargeResultsRun::~LargeResultsRun() {
  if (!holding_) return;
  if (auto* c = dynamic_cast<SqliteConnection*>(connection_->Impl())) c->ReleaseRollbackJournal();
}

long long LargeResultJournalBytes() { return g_largeResultJournalBytes; }

long long SetLargeResultJournalBytes(long long bytes) {
  const long long previous = g_largeResultJournalBytes;
  g_largeResultJournalBytes = bytes;
  return previous;
}

sqlite3* SqliteHandle(const Connection& connection) {
  auto* p = dynamic_cast<SqliteConnection*>(connection.Impl());
  return p ? p->Handle() : nullptr;
}

struct ScopedRowPick::State {
  RowPicker picker;
  std::function<bool(std::optional<double>)> pick;
  std::function<bool(const Variant&)> valuePick;
  std::function<bool(double)> numberPick;
};

ScopedRowPick::ScopedRowPick(const Connection& connection, int adoType, std::function<bool(std::optional<double>)> pick) {
  auto* p = dynamic_cast<SqliteConnection*>(connection.Impl());
  if (!p || !p->Handle() || p->ActivePick()) return;
  state_ = std::make_unique<State>();
  state_->pick = std::move(pick);
  state_->picker.currency = adoType == adCurrency;
  state_->picker.pick = &state_->pick;
  p->ActivePick() = &state_->picker;
  owner_ = p;
}

ScopedRowPick::ScopedRowPick(const Connection& connection, int adoType, std::function<bool(const Variant&)> pick) {
  auto* p = dynamic_cast<SqliteConnection*>(connection.Impl());
  if (!p || !p->Handle() || p->ActivePick()) return;
  state_ = std::make_unique<State>();
  state_->valuePick = std::move(pick);
  state_->picker.adoType = adoType;
  state_->picker.valuePick = &state_->valuePick;
  p->ActivePick() = &state_->picker;
  owner_ = p;
}

ScopedRowPick::ScopedRowPick(const Connection& connection, int adoType, std::function<bool(double)> numberPick,
                             std::function<bool(const Variant&)> valuePick)
    : ScopedRowPick(connection, adoType, std::move(valuePick)) {
  // Booleans and texts read as such whatever their storage: they keep to the Variant lane.
  if (!state_ || adoType == adBoolean || IsTextAdoType(adoType)) return;
  state_->numberPick = std::move(numberPick);
  state_->picker.numberPick = &state_->numberPick;
}

ScopedRowPick::~ScopedRowPick() {
  if (auto* p = static_cast<SqliteConnection*>(owner_)) p->ActivePick() = nullptr;
}

// The rewrite that tl_rewrite asks on a connection while one statement runs: installed for the
// life of the scope, taken off again however the statement ends.
class ScopedRewrite {
 public:
  ScopedRewrite(SqliteConnection& connection, int adoType, const ColumnRewriteFn& rewrite,
                const TextNumberRewriteFn* textNumbers = nullptr)
      : connection_(connection) {
    rewriter_.adoType = adoType;
    rewriter_.rewrite = &rewrite;
    rewriter_.textNumbers = textNumbers;
    connection_.ActiveRewrite() = &rewriter_;
  }
  ~ScopedRewrite() { connection_.ActiveRewrite() = nullptr; }
  ScopedRewrite(const ScopedRewrite&) = delete;
  ScopedRewrite& operator=(const ScopedRewrite&) = delete;
  ColumnRewriteCounts& counts() { return rewriter_.counts; }

 private:
  SqliteConnection& connection_;
  ColumnRewriter rewriter_;
};

AdoError RewriteColumnValues(const Connection& connection, const QString& table, const QString& column, int adoType,
                             const ColumnRewriteFn& rewrite, ColumnRewriteCounts* counts) {
  auto* p = dynamic_cast<SqliteConnection*>(connection.Impl());
  if (!p || !p->Handle() || p->ActiveRewrite())
    return AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("The provider cannot rewrite a column in one statement."));
  if (p->IsReadOnly()) return AdoError::Make(err::kReadOnly, QStringLiteral("The database is read-only."));
  sqlite3* db = p->Handle();
  ScopedRewrite r(*p, adoType, rewrite);
  // OR IGNORE: a row whose new value a unique index, NOT NULL or CHECK refuses keeps its value,
  // as a row loop skips the row the database refuses.
  const QString col = QuoteIdent(column);
  const QString sql = QStringLiteral("UPDATE OR IGNORE ") + QuoteIdent(table) + QStringLiteral(" SET ") + col +
                      QStringLiteral(" = tl_rewrite(") + col + QStringLiteral(", 1) WHERE tl_rewrite(") + col + QStringLiteral(", 0)");
  const QByteArray utf8 = sql.toUtf8();
  Stmt st;
  int rc = sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &st.s, nullptr);
  if (rc != SQLITE_OK) return SqliteError(db, rc, sql);
  rc = sqlite3_step(st.s);
  if (rc != SQLITE_DONE) {
    AdoError e = SqliteError(db, rc, sql);
    return e;
  }
  r.counts().rowsWritten = sqlite3_changes64(db);
  if (counts) *counts = r.counts();
  return {};
}

AdoError AlterColumnRewriting(const Connection& connection, const QString& alterSql, const QString& column, int adoType,
                              const ColumnRewriteFn& rewrite, ColumnRewriteCounts* counts,
                              const TextNumberRewriteFn* textNumbers) {
  auto* p = dynamic_cast<SqliteConnection*>(connection.Impl());
  const AdoError unavailable =
      AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("The provider cannot convert a column while it rebuilds its table."));
  if (!p || !p->Handle() || p->ActiveRewrite()) return unavailable;
  QStringList statements;
  if (AdoError e = p->Translate(alterSql, statements)) return e;
  // The rebuild's copy, INSERT INTO "work" (...) SELECT "a", "b" ... FROM "table": the column's
  // name in the SELECT list becomes tl_rewrite("column", 2).
  bool patched = false;
  for (QString& st : statements) {
    if (!st.startsWith(QLatin1String("INSERT INTO "))) continue;
    const qsizetype select = st.indexOf(QLatin1String(") SELECT "));
    const qsizetype from = st.lastIndexOf(QLatin1String(" FROM "));
    if (select < 0 || from < select) continue;
    const qsizetype listStart = select + 9;
    QString list = st.mid(listStart, from - listStart);
    // The quoted names of the list, each "..." with "" inside for a quote.
    QStringList names;
    for (qsizetype i = 0; i < list.size();) {
      if (list[i] != QLatin1Char('"')) {
        ++i;
        continue;
      }
      qsizetype j = i + 1;
      QString name;
      for (; j < list.size(); ++j) {
        if (list[j] == QLatin1Char('"')) {
          if (j + 1 < list.size() && list[j + 1] == QLatin1Char('"')) {
            name += QLatin1Char('"');
            ++j;
            continue;
          }
          break;
        }
        name += list[j];
      }
      names << name;
      i = j + 1;
    }
    QStringList items;
    for (const QString& n : names) {
      if (n.compare(column, Qt::CaseInsensitive) == 0) {
        items << QStringLiteral("tl_rewrite(") + QuoteIdent(n) + QStringLiteral(", 2)");
        patched = true;
      } else {
        items << QuoteIdent(n);
      }
    }
    if (patched) st = st.left(listStart) + items.join(QStringLiteral(", ")) + st.mid(from);
    break;
  }
  if (!patched) return unavailable;
  ScopedRewrite r(*p, adoType, rewrite, textNumbers);
  // A conversion keeps every value, in another type: the old table it drops lives on in its copy,
  // so its freed pages are not overwritten with zeros (where the library does so by default, each
  // would be written, and journalled, once more: the table's size again), only the cells on pages
  // that are written anyway. Until those pages are reused or the file is compacted, they may keep
  // the column's old texts. Every other rebuild and every command that replaces or removes values
  // keeps the library's zeroing, so that no old value stays in the file.
  sqlite3* db = p->Handle();
  const QByteArray secureDelete = PragmaAnswer(db, "PRAGMA main.secure_delete");
  sqlite3_exec(db, "PRAGMA main.secure_delete=FAST", nullptr, nullptr, nullptr);
  auto restoreSecureDelete = qScopeGuard([&] {
    if (!secureDelete.isEmpty())
      sqlite3_exec(db, ("PRAGMA main.secure_delete=" + secureDelete).constData(), nullptr, nullptr, nullptr);
  });
  if (AdoError e = p->RunStatements(statements, alterSql, nullptr)) return e;
  if (counts) *counts = r.counts();
  return {};
}

}  // namespace tl::ado
