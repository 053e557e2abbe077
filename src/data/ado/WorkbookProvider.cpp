/*
 * Opens an Excel workbook as a read-only database by copying its sheets into an in-memory SQLite
 * database. WorkbookProviderFor claims the connection string, and WorkbookConnection::Open has
 * SheetLoader read each sheet twice: once to survey its used range and column types, once to
 * insert its rows. After the load an authorizer is installed that refuses statements which would
 * write, and a flag it shares with the connection turns SQLite's error into a read-only one.
 * Recordsets are wrapped so that reads pass through and edits are refused. The workbook itself is
 * not read again once Open has returned.
 */
#include "data/ado/WorkbookProvider.h"

#include "data/ado/SqliteBind.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/SqliteTypes.h"
#include "data/ado/WorkbookReader.h"

#include <QDateTime>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace tl::ado {

namespace {

const char* const kReadOnlyText = "The workbook is read-only: ";

// The SQL text is passed along when a statement was refused, and left empty when the refusal
// concerns a recordset edit or a rename.
AdoError ReadOnlyError(const QString& what, const QString& sql = QString()) {
  return AdoError::Make(err::kReadOnly, QLatin1String(kReadOnlyText) + what, sql);
}

// Doubles inner quotes, so a sheet called a"b becomes "a""b" and cannot end the quoted name early.
QString QuoteSqliteName(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + n + QLatin1Char('"');
}

bool IsJetOrAce(const QString& provider) {
  return provider.startsWith(QLatin1String("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive) ||
         provider.startsWith(QLatin1String("Microsoft.ACE.OLEDB"), Qt::CaseInsensitive);
}

// What a connection string asks of this provider.
struct WorkbookTarget {
  // Decided by TargetOf; while it is false the other two members may be only partly filled in.
  bool claimed = false;
  QString path;
  bool header = true;  // HDR: the first used row names the columns
};

// Reads both forms of connection string: a provider string with its Data Source, or a bare file
// path. WorkbookProviderFor uses the claim, and Open parses the string again for the path and the
// header setting.
WorkbookTarget TargetOf(const QString& cs) {
  WorkbookTarget t;
  const QString provider = ConnectionStringValue(cs, QStringLiteral("Provider"));
  if (!provider.isEmpty()) {
    if (!IsJetOrAce(provider)) return t;
    t.path = ConnectionStringValue(cs, QStringLiteral("Data Source"));
    const QString extended = ConnectionStringValue(cs, QStringLiteral("Extended Properties"));
    // Either sign is enough: the word Excel in the extended properties, or a path whose format is
    // recognised.
    t.claimed = extended.contains(QLatin1String("Excel"), Qt::CaseInsensitive) ||
                WorkbookFormatOf(t.path) != WorkbookFormat::Unknown;
    for (const QString& item : extended.split(QLatin1Char(';'))) {
      const QString kv = item.trimmed();
      // NO turns the header off and any other value leaves it on. The loop runs to the end, so of
      // several HDR items the last one counts.
      if (kv.startsWith(QLatin1String("HDR"), Qt::CaseInsensitive) && kv.contains(QLatin1Char('=')))
        t.header = kv.section(QLatin1Char('='), 1).trimmed().compare(QLatin1String("NO"), Qt::CaseInsensitive) != 0;
    }
    return t;
  }
  if (cs.contains(QLatin1Char('='))) return t;  // DSN=, DRIVER= and the like belong to ODBC
  t.path = cs.trimmed();
  t.claimed = WorkbookFormatOf(t.path) != WorkbookFormat::Unknown;
  return t;
}

// Only reads get past this: statements the translator produces for a query, and the PRAGMAs that
// read the schema. Everything else is refused while it is being prepared, so that a refused
// statement has changed nothing. The flag tells the connection that a refusal, not some other
// failure, stopped the statement.
int AuthorizeReadsOnly(void* refused, int action, const char* arg1, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
    // Lets transactions and savepoints be run on the loaded database; they change no table by
    // themselves.
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
      return SQLITE_OK;
    case SQLITE_PRAGMA:
      if (arg1) {
        static const char* const kReadingPragmas[] = {"table_info", "table_xinfo", "index_list", "index_info",
                                                      "index_xinfo", "foreign_key_list"};
        for (const char* p : kReadingPragmas)
          if (sqlite3_stricmp(arg1, p) == 0) return SQLITE_OK;
      }
      break;
    default:
      break;
  }
  *static_cast<bool*>(refused) = true;
  return SQLITE_DENY;
}

// ---------------------------------------------------------------------------------------------
// Loading sheets

struct ColumnKinds {
  // What Survey has met in one column's data cells. The flags add up over the rows, and ColumnsOf
  // turns them into a type: exactly one kind gives that kind's type, several kinds or none give
  // text.
  bool number = false;
  bool date = false;
  bool boolean = false;
  bool text = false;
  bool fraction = false;  // a number that is not whole, or beyond a whole-number column's range
  qsizetype longestText = 0;
};

// The result of the first pass over a sheet. Rows and columns count from 1, so 0 can stand for
// "nothing found", whereas the two vectors are indexed from 0: column C is element 2 even when the
// used range starts there.
struct SheetLayout {
  long long firstRow = 0;  // first and last used rows; 0 for a sheet without values
  long long lastRow = 0;
  int firstCol = 0;        // first and last used columns, 1-based
  int lastCol = 0;
  std::vector<Variant> names;       // the name row as read (HDR), indexed from column A
  std::vector<ColumnKinds> kinds;   // indexed from column A
};

// Names the dialect could not carry inside brackets, or would read as a qualifier, get the
// characters the workbook driver puts in their place.
QString CleanColumnName(QString name) {
  // "No. of [units]" becomes "No# of (units)". Different names can come out alike here, which is
  // why ColumnsOf looks for duplicates after the cleaning.
  name.replace(QLatin1Char('.'), QLatin1Char('#'));
  name.replace(QLatin1Char('!'), QLatin1Char('_'));
  name.replace(QLatin1Char('`'), QLatin1Char('_'));
  name.replace(QLatin1Char('['), QLatin1Char('('));
  name.replace(QLatin1Char(']'), QLatin1Char(')'));
  return name;
}

struct SheetColumn {
  QString name;
  int adoType = adVarWChar;
};

std::vector<SheetColumn> ColumnsOf(const SheetLayout& layout, bool header) {
  std::vector<SheetColumn> out;
  if (layout.firstRow == 0) {
    // A sheet without values still needs a column, as SQLite cannot create a table with none.
    out.push_back(SheetColumn{QStringLiteral("F1"), adVarWChar});
    return out;
  }
  QStringList taken;
  for (int col = layout.firstCol; col <= layout.lastCol; ++col) {
    const size_t i = static_cast<size_t>(col - 1);
    // Counted from the first used column, not from A: in a range that starts at column C, an
    // unnamed column E is the third and becomes F3.
    const QString position = QString::number(col - layout.firstCol + 1);
    QString name;
    if (header && i < layout.names.size()) name = CleanColumnName(layout.names[i].ToString()).trimmed();
    if (name.isEmpty()) name = QLatin1Char('F') + position;
    // Two columns of one name could not both be selected; the later one gets its position.
    while (taken.contains(name, Qt::CaseInsensitive)) name += position;
    taken << name;

    // The vector is as long as the widest data row, so a column that has nothing but a name can
    // lie beyond its end; it gets no kinds and becomes text.
    ColumnKinds k = i < layout.kinds.size() ? layout.kinds[i] : ColumnKinds{};
    const int kinds = int(k.number) + int(k.date) + int(k.boolean) + int(k.text);
    int type = adVarWChar;
    // Whole numbers (ids, codes, counts) stay whole: a column of them only is an integer column.
    if (kinds == 1 && k.number) type = k.fraction ? adDouble : adInteger;
    else if (kinds == 1 && k.date) type = adDate;
    else if (kinds == 1 && k.boolean) type = adBoolean;
    else if (k.longestText > 255) type = adLongVarWChar;
    out.push_back(SheetColumn{name, type});
  }
  return out;
}

bool IsUsed(const Variant& v) { return !v.IsEmpty(); }

class SheetLoader {
 public:
  // Borrows the reader and the database handle; both have to outlive the loader, which Open
  // ensures by keeping all three as locals.
  SheetLoader(WorkbookReader& reader, sqlite3* db, bool header) : reader_(reader), db_(db), header_(header) {}

  // Loads one sheet into a new table. The first pass has to finish before the table is created,
  // because a single cell in the last row can change a column's type. It runs inside the
  // transaction that Open has begun and leaves the rollback to Open.
  AdoError Load(int sheet, const QString& table) {
    SheetLayout layout;
    if (!reader_.ReadSheet(sheet, [&](long long row, const std::vector<Variant>& cells) {
          Survey(layout, row, cells);
          return true;
        }))
      return AdoError::Make(err::kCantOpen, reader_.ErrorText());

    const std::vector<SheetColumn> columns = ColumnsOf(layout, header_);
    // A new limit of -1 asks for the current one without changing it. Checking here gives an error
    // that names the sheet, ahead of SQLite's own failure on CREATE TABLE.
    const int limit = sqlite3_limit(db_, SQLITE_LIMIT_COLUMN, -1);
    if (static_cast<int>(columns.size()) > limit)
      return AdoError::Make(err::kCantOpen, QStringLiteral("The sheet '%1' has %2 columns; at most %3 can be read.")
                                                .arg(reader_.SheetName(sheet))
                                                .arg(columns.size())
                                                .arg(limit));
    QStringList defs;
    for (const SheetColumn& c : columns) {
      QString def = QuoteSqliteName(c.name) + QLatin1Char(' ') + SqliteDeclaredType(c.adoType, c.adoType == adVarWChar ? 255 : 0);
      // Text compares ignoring letter case, as in every table the program makes.
      if (IsTextAdoType(c.adoType)) def += QStringLiteral(" COLLATE NOCASE");
      defs << def;
    }
    const QString create = QStringLiteral("CREATE TABLE %1 (%2)").arg(QuoteSqliteName(table), defs.join(QStringLiteral(", ")));
    if (AdoError e = Exec(create)) return e;
    if (layout.firstRow == 0) return {};

    QStringList params;
    for (size_t i = 0; i < columns.size(); ++i) params << QStringLiteral("?");
    const QByteArray insert =
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(QuoteSqliteName(table), params.join(QLatin1Char(','))).toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, insert.constData(), static_cast<int>(insert.size()), &st, nullptr) != SQLITE_OK)
      return AdoError::Make(err::kUnspecified, QString::fromUtf8(sqlite3_errmsg(db_)));

    // With names in row 3 the data starts at row 4. If nothing follows the name row, the second
    // pass inserts nothing and the table stays empty.
    const long long firstData = header_ ? layout.firstRow + 1 : layout.firstRow;
    // The sheet row that the next insert stands for. If it is 4 and the reader delivers row 7
    // next, rows 4, 5 and 6 go in as blanks first and it then moves on to 8.
    long long nextRow = firstData;
    const std::vector<Variant> noCells;
    AdoError failure;
    auto insertRow = [&](const std::vector<Variant>& cells) {
      for (size_t i = 0; i < columns.size(); ++i) {
        // Table columns start at the first used column, cells at column A: with the range starting
        // at C, parameter 1 takes cells[2]. A row that ends early supplies an empty value, which
        // is bound as NULL.
        const size_t at = static_cast<size_t>(layout.firstCol - 1) + i;
        Bind(st, static_cast<int>(i) + 1, at < cells.size() ? cells[at] : Variant(), columns[i].adoType);
      }
      const int rc = sqlite3_step(st);
      // The statement has to be reset before its parameters can be bound again for the next row.
      // The result of the step is kept from before, and the error message is still there to be
      // read after the reset.
      sqlite3_reset(st);
      if (rc != SQLITE_DONE) {
        failure = AdoError::Make(err::kUnspecified, QString::fromUtf8(sqlite3_errmsg(db_)));
        return false;
      }
      return true;
    };
    const bool read = reader_.ReadSheet(sheet, [&](long long row, const std::vector<Variant>& cells) {
      if (row < firstData) return true;
      // Blank rows inside the used range are rows too, as the sheet shows them.
      for (; nextRow < row; ++nextRow)
        if (!insertRow(noCells)) return false;
      if (!insertRow(cells)) return false;
      nextRow = row + 1;
      return true;
    });
    sqlite3_finalize(st);
    // Tested before the reader's own result: when an insert fails the callback stops the reading,
    // and the cause to report is then SQLite's and not the reader's.
    if (failure) return failure;
    if (!read) return AdoError::Make(err::kCantOpen, reader_.ErrorText());
    return {};
  }

 private:
  // Widens the used range by one row and notes the kinds of its cells. A row with nothing in it is
  // passed over, so blank rows above the first value do not count as part of the sheet.
  void Survey(SheetLayout& layout, long long row, const std::vector<Variant>& cells) {
    const auto first = std::find_if(cells.begin(), cells.end(), IsUsed);
    if (first == cells.end()) return;
    const int firstCol = static_cast<int>(first - cells.begin()) + 1;
    const int lastCol = static_cast<int>(cells.size());  // the reader drops trailing blanks
    if (layout.firstRow == 0) {
      layout.firstRow = row;
      layout.firstCol = firstCol;
    }
    layout.lastRow = row;
    // A later row may start further left or reach further right than those before it: rows using C
    // to E and then B to D give the range B to E.
    layout.firstCol = std::min(layout.firstCol, firstCol);
    layout.lastCol = std::max(layout.lastCol, lastCol);
    // The name row counts towards the range but not the kinds; otherwise its text would turn every
    // named number column into a text column.
    if (header_ && row == layout.firstRow) {
      layout.names = cells;
      return;
    }
    if (layout.kinds.size() < cells.size()) layout.kinds.resize(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
      const Variant& v = cells[i];
      ColumnKinds& k = layout.kinds[i];
      if (v.IsEmpty() || v.IsNull()) continue;
      if (v.IsString()) {
        k.text = true;
        k.longestText = std::max(k.longestText, v.StringPtr()->size());
      } else if (v.IsDate()) {
        k.date = true;
      } else if (v.IsBool()) {
        k.boolean = true;
      } else {
        k.number = true;
        const double d = v.ToDouble();
        // Whole values inside the 32-bit range keep a column an integer one: 2147483647 does,
        // while 2147483648 or 2.5 makes it a double. Written as a negated range so that a value
        // that is not a number fails it too.
        if (!(d >= -2147483648.0 && d <= 2147483647.0) || std::trunc(d) != d) k.fraction = true;
      }
    }
  }

  // Stores a value in the form that the column's type calls for. The typed cases can rely on the
  // survey, since a column gets such a type when all its filled cells are of that kind.
  static void Bind(sqlite3_stmt* st, int param, const Variant& v, int adoType) {
    if (v.IsEmpty() || v.IsNull()) {
      sqlite3_bind_null(st, param);
      return;
    }
    switch (adoType) {
      case adDouble:
      case adDate:
        // Dates are stored as OLE day numbers, the same representation that a double column has.
        sqlite3_bind_double(st, param, v.OleValue());
        return;
      case adInteger:
        // Nothing is lost in the conversion, as the survey has found each number in such a column
        // to be whole and within 32 bits.
        sqlite3_bind_int64(st, param, static_cast<sqlite3_int64>(v.ToDouble()));
        return;
      case adBoolean:
        // True is stored as -1, the value it has in ADO and the Jet dialect, so comparisons with
        // -1 hold.
        sqlite3_bind_int(st, param, v.ToBool() ? -1 : 0);
        return;
      default: {
        // A text column keeps each value as the sheet's reader sees it written out: numbers,
        // dates and Booleans in their text form, never SQLite's own ("1.0").
        const QString text = v.ToString();
        SqliteBindText16(st, param, reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
        return;
      }
    }
  }

  AdoError Exec(const QString& sql) {
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    // Copied before the buffer is released on the next line; on success there is no message and
    // the text stays empty.
    const QString text = QString::fromUtf8(msg ? msg : "");
    sqlite3_free(msg);
    return rc == SQLITE_OK ? AdoError{} : AdoError::Make(err::kUnspecified, text, sql);
  }

  WorkbookReader& reader_;
  sqlite3* db_;
  bool header_;
};

// ---------------------------------------------------------------------------------------------
// Recordsets: reads pass through to the SQLite recordset; writes are refused before they reach it.

class WorkbookRecordset final : public Recordset {
 public:
  // Wraps a recordset that the inner connection has already opened, and shares its ownership.
  // Position, fields and state are held by the inner one alone, so the two cannot drift apart.
  explicit WorkbookRecordset(std::shared_ptr<Recordset> inner) : inner_(std::move(inner)) {}

  ObjectStateEnum State() const override { return inner_->State(); }
  QString Source() const override { return inner_->Source(); }
  CursorTypeEnum CursorType() const override { return inner_->CursorType(); }
  LockTypeEnum LockType() const override { return inner_->LockType(); }
  CursorLocationEnum CursorLocation() const override { return inner_->CursorLocation(); }
  std::shared_ptr<Connection> ActiveConnection() const override { return inner_->ActiveConnection(); }
  int FieldCount() const override { return inner_->FieldCount(); }
  const FieldInfo& Field(int index) const override { return inner_->Field(index); }
  bool IsEOF() const override { return inner_->IsEOF(); }
  bool IsBOF() const override { return inner_->IsBOF(); }
  AdoError MoveNext() override { return Pass(inner_->MoveNext()); }
  AdoError MovePrevious() override { return Pass(inner_->MovePrevious()); }
  AdoError MoveFirst() override { return Pass(inner_->MoveFirst()); }
  AdoError MoveLast() override { return Pass(inner_->MoveLast()); }
  AdoError Move(long long rows) override { return Pass(inner_->Move(rows)); }
  long long RecordCount() override { return inner_->RecordCount(); }
  long long CheapRecordCount() override { return inner_->CheapRecordCount(); }
  long long AbsolutePosition() const override { return inner_->AbsolutePosition(); }
  AdoError GetValue(int index, Variant& out) const override { return Pass(inner_->GetValue(index, out)); }

  AdoError AddNew() override { return Refuse(); }
  AdoError SetValue(int, const Variant&) override { return Refuse(); }
  AdoError Update() override { return Refuse(); }
  AdoError UpdateBatch() override { return Refuse(); }
  AdoError Delete() override { return Refuse(); }
  // Succeeds because no edit can have been started: AddNew and SetValue are both refused, which
  // leaves nothing to cancel.
  AdoError CancelUpdate() override { return Ok(); }
  AdoError Close() override { return Pass(inner_->Close()); }
  // Copying rows inside the database would write to the workbook.
  bool CanCopyRowsWithin(const Connection&) const override { return false; }

 private:
  // Hands the inner recordset's result through this object's own Fail or Ok, so that an error is
  // raised on the recordset the caller holds.
  AdoError Pass(const AdoError& e) const { return e ? Fail(e) : Ok(); }
  AdoError Refuse() const {
    // A closed recordset reports that it is closed, ahead of the read-only refusal.
    if (inner_->State() != adStateOpen)
      return Fail(AdoError::Make(err::kObjectClosed, QStringLiteral("Operation is not allowed when the object is closed.")));
    return Fail(ReadOnlyError(QStringLiteral("its rows cannot be added, changed or deleted.")));
  }

  std::shared_ptr<Recordset> inner_;
};

// ---------------------------------------------------------------------------------------------
// The connection

class WorkbookConnection final : public ProviderConnection {
 public:
  // Closes the inner database while refused_ still exists, since the authorizer holds a pointer to
  // that member.
  ~WorkbookConnection() override { (void)Close(); }

  // Loads the whole workbook before returning. The inner provider stays in a local until the end,
  // so a failure on the way leaves inner_ unset and IsOpen false.
  AdoError Open(const QString& connectionString, const QString&, const QString&) override {
    const WorkbookTarget target = TargetOf(connectionString);
    WorkbookReader reader;
    if (!reader.Open(target.path)) return AdoError::Make(err::kCantOpen, reader.ErrorText());

    std::unique_ptr<ProviderConnection> inner;
    sqlite3* db = nullptr;
    if (AdoError e = CreateSqliteMemoryProvider(inner, db)) return e;
    // One transaction spans all the sheets, which spares a commit for each inserted row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    SheetLoader loader(reader, db, target.header);
    for (int i = 0; i < reader.SheetCount(); ++i) {
      // The table name gets a trailing dollar sign, so the sheet Jan is queried as [Jan$].
      if (AdoError e = loader.Load(i, reader.SheetName(i) + QLatin1Char('$'))) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return e;
      }
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      return AdoError::Make(err::kUnspecified, QString::fromUtf8(sqlite3_errmsg(db)));
    // Installed after the load, because the loader's own CREATE TABLE and INSERT would be refused
    // by it.
    sqlite3_set_authorizer(db, AuthorizeReadsOnly, &refused_);

    const QFileInfo fi(target.path);
    path_ = fi.absoluteFilePath();
    version_ = reader.Format() == WorkbookFormat::Biff ? QStringLiteral("8.0") : QStringLiteral("12.0");
    modified_ = Variant(OleDate{OleDateFromDateTime(fi.lastModified())});
    const QDateTime born = fi.birthTime();
    // Some file systems keep no creation time; the value then stays empty instead of holding a
    // wrong date.
    created_ = born.isValid() ? Variant(OleDate{OleDateFromDateTime(born)}) : Variant();
    inner_ = std::move(inner);
    return {};
  }

  AdoError Close() override {
    if (inner_) (void)inner_->Close();
    inner_.reset();
    return {};
  }
  bool IsOpen() const override { return inner_ && inner_->IsOpen(); }
  bool IsReadOnly() const override { return true; }
  QString ProviderName() const override { return QString::fromLatin1(kWorkbookProviderName); }

  // The names answered here describe the workbook, where the inner provider would describe its
  // in-memory database. Other names go to the inner provider, or give an empty value once the
  // connection is closed.
  Variant Property(const QString& name) const override {
    const QString n = name.toLower();
    if (n == QLatin1String("dbms name")) return Variant(QStringLiteral("EXCEL"));
    if (n == QLatin1String("dbms version")) return Variant(version_);
    if (n == QLatin1String("data source") || n == QLatin1String("data source name")) return Variant(path_);
    if (n == QLatin1String("provider name")) return Variant(ProviderName());
    if (n == QLatin1String("read-only data source")) return Variant(true);
    return inner_ ? inner_->Property(name) : Variant();
  }
  AdoError SetProperty(const QString& name, const Variant& value) override { return inner_->SetProperty(name, value); }

  AdoError Execute(const QString& sql, long long* recordsAffected) override {
    // Cleared before each statement so that an earlier refusal cannot colour this one. The error
    // is replaced when the statement failed and the flag is set; a syntax error keeps SQLite's own
    // text.
    refused_ = false;
    AdoError e = inner_->Execute(sql, recordsAffected);
    if (e && refused_) e = ReadOnlyError(QStringLiteral("statements that change its sheets cannot be run."), sql);
    refused_ = false;
    return e;
  }

  AdoError OpenRecordset(const std::shared_ptr<Connection>& owner, const QString& sql, CursorTypeEnum cursor,
                         LockTypeEnum lock, CursorLocationEnum location, std::shared_ptr<Recordset>& out) override {
    // Emptied first, so that after a failure the caller is not left holding an earlier recordset.
    out.reset();
    refused_ = false;
    std::shared_ptr<Recordset> rs;
    // The owner is passed on unchanged, so the inner recordset is tied to the caller's connection
    // and not to the hidden one.
    AdoError e = inner_->OpenRecordset(owner, sql, cursor, lock, location, rs);
    if (e && refused_) e = ReadOnlyError(QStringLiteral("statements that change its sheets cannot be run."), sql);
    refused_ = false;
    if (e) return e;
    out = std::make_shared<WorkbookRecordset>(std::move(rs));
    return {};
  }

  AdoError BeginTrans() override { return inner_->BeginTrans(); }
  AdoError CommitTrans() override { return inner_->CommitTrans(); }
  AdoError RollbackTrans() override { return inner_->RollbackTrans(); }
  int TransactionLevel() const override { return inner_->TransactionLevel(); }

  AdoError Tables(std::vector<CatalogTable>& out) override {
    if (AdoError e = inner_->Tables(out)) return e;
    // Worksheets are what the workbook driver lists as system tables (named ranges would be
    // its plain tables).
    for (CatalogTable& t : out) {
      // The dates are those of the workbook file, taken when it was opened, and are therefore the
      // same for each sheet.
      t.type = QStringLiteral("SYSTEM TABLE");
      t.dateCreated = created_;
      t.dateModified = modified_;
    }
    return {};
  }
  AdoError Procedures(std::vector<CatalogTable>& out) override { return inner_->Procedures(out); }
  AdoError Columns(const QString& table, std::vector<FieldInfo>& out) override { return inner_->Columns(table, out); }
  AdoError Indexes(const QString& table, std::vector<CatalogIndex>& out) override { return inner_->Indexes(table, out); }

  AdoError RenameTable(const QString& oldName, const QString& newName) override {
    (void)newName;
    // Looks the name up first, so that an unknown sheet is reported as not found and an existing
    // one as read-only. Nothing is renamed in either case.
    std::vector<CatalogTable> tables;
    if (AdoError e = inner_->Tables(tables)) return e;
    const bool exists = std::any_of(tables.begin(), tables.end(), [&](const CatalogTable& t) {
      return t.name.compare(oldName, Qt::CaseInsensitive) == 0;
    });
    if (!exists)
      return AdoError::Make(err::kItemNotFound,
                            QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."));
    return ReadOnlyError(QStringLiteral("its sheets cannot be renamed."));
  }

  void Interrupt() override {
    // May come when nothing is open, before Open has succeeded or after Close, and then does
    // nothing.
    if (inner_) inner_->Interrupt();
  }

 private:
  std::unique_ptr<ProviderConnection> inner_;
  bool refused_ = false;
  QString path_;
  QString version_;
  Variant created_;
  Variant modified_;
};

}  // namespace

std::unique_ptr<ProviderConnection> WorkbookProviderFor(const QString& connectionString) {
  // Judges the string alone and does not open the file; a missing or unreadable workbook shows up
  // later, as an error from Open.
  if (!TargetOf(connectionString).claimed) return nullptr;
  return std::make_unique<WorkbookConnection>();
}

}  // namespace tl::ado
