// The copy of a delimited file into a table of an SQLite database, and the virtual table that
// streams its records (DelimitedText.h).
#include "data/ado/DelimitedText.h"

#include "data/ado/SqliteTypes.h"
#include "shared/MachineNumbers.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tl::ado {

namespace {

QString QuoteSqlName(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + n + QLatin1Char('"');
}

std::string HexOf(const QByteArray& bytes) { return bytes.toHex().toStdString(); }

// Whether a field holds ASCII alone (text that reads the same in every encoding).
bool AsciiOnly(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A text field's bytes as UTF-8: as they are, or from Windows-1252 (the file's 8-bit text, or a
// field that is no valid UTF-8); buffer holds a converted text.
std::string_view Utf8Field(std::string_view v, bool windows1252, std::string& buffer) {
  if (AsciiOnly(v) || (!windows1252 && IsValidUtf8(v))) return v;
  buffer.clear();
  AppendWindows1252AsUtf8(v, buffer);
  return buffer;
}

bool IsNumberType(int adoType) { return adoType == adInteger || adoType == adBigInt || adoType == adDouble; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Copying into a table

namespace {

// Binds one field as the column stores it; UTF-8 text goes in without a detour through QString.
void BindField(sqlite3_stmt* st, int param, std::string_view v, const TextColumn& column, long long& nulBytes) {
  const int adoType = column.adoType;
  // A placeholder of a missing number ("NULL", "N/A") is Null in a column of numbers.
  if (v.empty() || (IsNumberType(adoType) && IsNullWord(v))) {
    sqlite3_bind_null(st, param);
    return;
  }
  switch (adoType) {
    case adInteger:
    case adBigInt: {
      // Unsigned, so that the lowest 64-bit number does not overflow on its way in.
      unsigned long long n = 0;
      for (char c : v.substr(v.front() == '-' ? 1 : 0)) n = n * 10 + static_cast<unsigned>(c - '0');
      sqlite3_bind_int64(st, param, static_cast<long long>(v.front() == '-' ? 0 - n : n));
      return;
    }
    case adDate: {
      double ole = 0;
      if (ReadFileDateValue(v, column.dateOrder, ole)) sqlite3_bind_double(st, param, ole);
      else sqlite3_bind_null(st, param);
      return;
    }
    case adDouble:
      // Machine text, with a point in every session, or the form the file's numbers showed; a
      // field that does not read (the file was written after the survey) is kept as the text it is.
      if (const auto d = column.numberForm
                             ? ReadFileNumber(*column.numberForm, v.data(), static_cast<int>(std::min<size_t>(v.size(), 1024)))
                             : ReadMachineNumber(v.data(), v.data() + v.size())) {
        sqlite3_bind_double(st, param, *d);
        return;
      }
      [[fallthrough]];
    default: {
      // A NUL byte would end the text for most readers of the table: it is dropped (and counted).
      std::string withoutNul;
      if (std::memchr(v.data(), 0, v.size())) {
        withoutNul.reserve(v.size());
        for (char c : v)
          if (c != '\0') withoutNul.push_back(c);
        nulBytes += static_cast<long long>(v.size() - withoutNul.size());
        v = withoutNul;
      }
      std::string converted;
      const std::string_view text = Utf8Field(v, column.windows1252, converted);
      sqlite3_bind_text(st, param, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      return;
    }
  }
}

// What identifies the file's content without reading it: the same file, size and time of the
// last write at the survey and after the copy mean that the copy read what the survey saw.
struct FileStamp {
  bool ok = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const QString& path) {
  FileStamp s;
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return s;
  s.ok = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
}

AdoError FileChanged(const QString& path) {
  return AdoError::Make(err::kCantOpen, QStringLiteral("The file %1 changed while it was being imported, so nothing was "
                                                       "imported. Import it again once it is no longer being written.")
                                            .arg(path));
}

AdoError SqliteFailure(sqlite3* db, const QString& sql = QString()) {
  return AdoError::Make(err::kUnspecified, QString::fromUtf8(sqlite3_errmsg(db)), sql);
}

}  // namespace

AdoError CopyDelimitedFileInto(sqlite3* db, const QString& schema, const QString& table, const QString& path,
                               const TextFormat& format, long long* rows,
                               const std::function<bool(long long, long long)>& tick, DelimitedCopyNotes* notes,
                               DelimitedNumberForms* forms, const std::function<AdoError()>& beforeKept) {
  if (rows) *rows = 0;
  if (notes) *notes = DelimitedCopyNotes{};
  std::vector<TextColumn> columns;
  QString error;
  // The survey is the first of two passes over the file: half the progress.
  auto half = [&tick](long long done, long long total) { return !tick || tick(done / 2, total); };
  const FileStamp surveyed = StampOf(path);
  long long surveyedRecords = 0;
  if (!SurveyDelimitedFile(path, format, columns, error, half, &surveyedRecords, forms))
    return AdoError::Make(error == QStringLiteral("Cancelled.") ? err::kCancelled : err::kCantOpen, error);
  if (!surveyed.ok || !(StampOf(path) == surveyed)) return FileChanged(path);

  const QString target = QuoteSqlName(schema) + QLatin1Char('.') + QuoteSqlName(table);
  QStringList defs;
  for (const TextColumn& c : columns) {
    QString def = QuoteSqlName(c.name) + QLatin1Char(' ') + SqliteDeclaredType(c.adoType, c.size);
    if (IsTextAdoType(c.adoType)) def += QStringLiteral(" COLLATE NOCASE");
    defs << def;
  }
  const QString create = QStringLiteral("CREATE TABLE %1 (%2)").arg(target, defs.join(QStringLiteral(", ")));
  if (sqlite3_exec(db, "SAVEPOINT tl_text_import", nullptr, nullptr, nullptr) != SQLITE_OK) return SqliteFailure(db);
  auto rollback = [db](const AdoError& e) {
    sqlite3_exec(db, "ROLLBACK TO tl_text_import; RELEASE tl_text_import", nullptr, nullptr, nullptr);
    return e;
  };
  if (sqlite3_exec(db, create.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return rollback(SqliteFailure(db, create));

  QStringList params;
  for (size_t i = 0; i < columns.size(); ++i) params << QStringLiteral("?");
  const QByteArray insert = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(target, params.join(QLatin1Char(','))).toUtf8();
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, insert.constData(), static_cast<int>(insert.size()), &raw, nullptr) != SQLITE_OK)
    return rollback(SqliteFailure(db, QString::fromUtf8(insert)));
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);

  DelimitedTextReader reader;
  if (!reader.Open(path, format)) return rollback(AdoError::Make(err::kCantOpen, reader.ErrorText()));
  std::vector<std::string_view> fields;
  bool first = true;
  long long count = 0;
  DelimitedCopyNotes seen;
  const int n = static_cast<int>(columns.size());
  while (reader.Next(fields)) {
    if (first && format.header) {
      first = false;
      continue;
    }
    first = false;
    // A record wider than the survey found it: the file was written meanwhile. Its extra fields
    // have no column, and cutting them off would lose them without a word.
    if (fields.size() > columns.size()) return rollback(FileChanged(path));
    if (fields.size() < columns.size()) ++seen.shortRecords;
    const int have = static_cast<int>(fields.size());
    for (int i = 0; i < have; ++i)
      BindField(st.get(), i + 1, fields[static_cast<size_t>(i)], columns[static_cast<size_t>(i)], seen.nulBytes);
    for (int i = have; i < n; ++i) sqlite3_bind_null(st.get(), i + 1);
    if (sqlite3_step(st.get()) != SQLITE_DONE) return rollback(SqliteFailure(db, QString::fromUtf8(insert)));
    sqlite3_reset(st.get());
    ++count;
    if (tick && (count & 0x3FFF) == 0 && !tick(reader.Size() / 2 + reader.Position() / 2, reader.Size()))
      return rollback(AdoError::Make(err::kCancelled, QStringLiteral("Operation cancelled.")));
  }
  if (!reader.ErrorText().isEmpty()) return rollback(AdoError::Make(err::kCantOpen, reader.ErrorText()));
  seen.unclosedQuote = reader.UnclosedQuoteAtEnd();
  // Fewer or more records than surveyed, or another size or time: the file changed under the read.
  if (count != surveyedRecords || !(StampOf(path) == surveyed)) return rollback(FileChanged(path));
  // A Cancel pressed since the last tick still keeps nothing.
  if (tick && !tick(reader.Size(), reader.Size()))
    return rollback(AdoError::Make(err::kCancelled, QStringLiteral("Operation cancelled.")));
  st.reset();
  if (beforeKept)
    if (AdoError e = beforeKept()) return rollback(e);
  if (sqlite3_exec(db, "RELEASE tl_text_import", nullptr, nullptr, nullptr) != SQLITE_OK)
    return rollback(SqliteFailure(db));
  if (rows) *rows = count;
  if (notes) *notes = seen;
  return {};
}

// ---------------------------------------------------------------------------------------------
// The virtual table: the file's records as rows, read as the query walks them.

namespace {

struct TextVtab {
  sqlite3_vtab base;
  QString path;
  TextFormat format;
  std::vector<TextColumn> columns;
};

struct TextCursor {
  sqlite3_vtab_cursor base;
  DelimitedTextReader reader;
  std::vector<std::string_view> fields;
  sqlite3_int64 rowid = 0;
  bool eof = false;
};

QByteArray FromHex(const char* arg) {
  QByteArray text(arg);
  text = text.trimmed();
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"')) text = text.mid(1, text.size() - 2);
  return QByteArray::fromHex(text);
}

int TextConnect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** errOut) {
  if (argc < 6) {
    *errOut = sqlite3_mprintf("tl_text needs the path, the delimiter and the header flag");
    return SQLITE_ERROR;
  }
  auto vt = std::make_unique<TextVtab>();
  std::memset(&vt->base, 0, sizeof vt->base);
  vt->path = QString::fromUtf8(FromHex(argv[3]));
  vt->format.delimiter = FromHex(argv[4]).toStdString();
  if (vt->format.delimiter.empty()) vt->format.delimiter.assign(1, ',');
  vt->format.header = QByteArray(argv[5]).trimmed() != "0";
  if (argc > 6) vt->format.undecidedNumbers = FileNumberFormOfWord(QString::fromUtf8(FromHex(argv[6])));
  QString error;
  DelimitedNumberForms found;
  if (!SurveyDelimitedFile(vt->path, vt->format, vt->columns, error, nullptr, nullptr, &found)) {
    *errOut = sqlite3_mprintf("%s", error.toUtf8().constData());
    return SQLITE_ERROR;
  }
  if (const auto& listen = ScopedSurveyListener::Current()) listen(vt->path, found);
  QStringList defs;
  for (const TextColumn& c : vt->columns) {
    QString def = QuoteSqlName(c.name) + QLatin1Char(' ') + SqliteDeclaredType(c.adoType, c.size);
    if (IsTextAdoType(c.adoType)) def += QStringLiteral(" COLLATE NOCASE");
    defs << def;
  }
  const QByteArray decl = QStringLiteral("CREATE TABLE x (%1)").arg(defs.join(QStringLiteral(", "))).toUtf8();
  if (sqlite3_declare_vtab(db, decl.constData()) != SQLITE_OK) {
    *errOut = sqlite3_mprintf("%s", sqlite3_errmsg(db));
    return SQLITE_ERROR;
  }
  *out = &vt.release()->base;
  return SQLITE_OK;
}

int TextDisconnect(sqlite3_vtab* vtab) {
  delete reinterpret_cast<TextVtab*>(vtab);
  return SQLITE_OK;
}

int TextBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  info->estimatedCost = 1e6;
  return SQLITE_OK;
}

int TextOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
  auto* vt = reinterpret_cast<TextVtab*>(vtab);
  auto cur = std::make_unique<TextCursor>();
  std::memset(&cur->base, 0, sizeof cur->base);
  if (!cur->reader.Open(vt->path, vt->format)) {
    vtab->zErrMsg = sqlite3_mprintf("%s", cur->reader.ErrorText().toUtf8().constData());
    return SQLITE_ERROR;
  }
  *out = &cur.release()->base;
  return SQLITE_OK;
}

int TextClose(sqlite3_vtab_cursor* cur) {
  delete reinterpret_cast<TextCursor*>(cur);
  return SQLITE_OK;
}

int TextNext(sqlite3_vtab_cursor* c) {
  auto* cur = reinterpret_cast<TextCursor*>(c);
  if (!cur->reader.Next(cur->fields)) {
    cur->eof = true;
    if (!cur->reader.ErrorText().isEmpty()) {
      c->pVtab->zErrMsg = sqlite3_mprintf("%s", cur->reader.ErrorText().toUtf8().constData());
      return SQLITE_ERROR;
    }
    return SQLITE_OK;
  }
  ++cur->rowid;
  return SQLITE_OK;
}

int TextFilter(sqlite3_vtab_cursor* c, int, const char*, int, sqlite3_value**) {
  auto* cur = reinterpret_cast<TextCursor*>(c);
  auto* vt = reinterpret_cast<TextVtab*>(c->pVtab);
  cur->eof = false;
  cur->rowid = 0;
  if (!cur->reader.Rewind()) {
    cur->eof = true;
    return SQLITE_ERROR;
  }
  if (vt->format.header && !cur->reader.Next(cur->fields)) {
    cur->eof = true;
    return SQLITE_OK;
  }
  return TextNext(c);
}

int TextEof(sqlite3_vtab_cursor* c) { return reinterpret_cast<TextCursor*>(c)->eof ? 1 : 0; }

int TextColumnValue(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int i) {
  auto* cur = reinterpret_cast<TextCursor*>(c);
  auto* vt = reinterpret_cast<TextVtab*>(c->pVtab);
  const size_t at = static_cast<size_t>(i);
  if (at >= cur->fields.size() || at >= vt->columns.size() || cur->fields[at].empty() ||
      (IsNumberType(vt->columns[at].adoType) && IsNullWord(cur->fields[at]))) {
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  const std::string_view v = cur->fields[at];
  switch (vt->columns[at].adoType) {
    case adInteger:
    case adBigInt:
      sqlite3_result_int64(ctx, std::stoll(std::string(v)));
      break;
    case adDouble:
      if (const auto d = vt->columns[at].numberForm
                             ? ReadFileNumber(*vt->columns[at].numberForm, v.data(), static_cast<int>(std::min<size_t>(v.size(), 1024)))
                             : ReadMachineNumber(v.data(), v.data() + v.size())) {
        sqlite3_result_double(ctx, *d);
        break;
      }
      sqlite3_result_text(ctx, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      break;
    case adDate: {
      double ole = 0;
      if (ReadFileDateValue(v, vt->columns[at].dateOrder, ole)) sqlite3_result_double(ctx, ole);
      else sqlite3_result_null(ctx);
      break;
    }
    default: {
      std::string converted;
      const std::string_view text = Utf8Field(v, vt->columns[at].windows1252, converted);
      sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
  return SQLITE_OK;
}

int TextRowid(sqlite3_vtab_cursor* c, sqlite3_int64* out) {
  *out = reinterpret_cast<TextCursor*>(c)->rowid;
  return SQLITE_OK;
}

sqlite3_module MakeModule() {
  sqlite3_module m;
  std::memset(&m, 0, sizeof m);
  m.iVersion = 0;
  m.xCreate = TextConnect;
  m.xConnect = TextConnect;
  m.xBestIndex = TextBestIndex;
  m.xDisconnect = TextDisconnect;
  m.xDestroy = TextDisconnect;
  m.xOpen = TextOpen;
  m.xClose = TextClose;
  m.xFilter = TextFilter;
  m.xNext = TextNext;
  m.xEof = TextEof;
  m.xColumn = TextColumnValue;
  m.xRowid = TextRowid;
  return m;
}

}  // namespace

int RegisterDelimitedTextModule(sqlite3* db) {
  static const sqlite3_module module = MakeModule();
  return sqlite3_create_module(db, "tl_text", &module, nullptr);
}

QString DelimitedTextTableArguments(const QString& path, const TextFormat& format) {
  QString args = QStringLiteral("'%1', '%2', %3")
                     .arg(QString::fromStdString(HexOf(path.toUtf8())),
                          QString::fromStdString(HexOf(QByteArray::fromStdString(format.delimiter))),
                          format.header ? QStringLiteral("1") : QStringLiteral("0"));
  if (format.undecidedNumbers)
    args += QStringLiteral(", '%1'").arg(QString::fromStdString(HexOf(FileNumberFormWord(*format.undecidedNumbers).toUtf8())));
  return args;
}

}  // namespace tl::ado
