/*
 * Provider-independent half of the data access layer: a Connection picks a provider for its
 * connection string, owns it in impl_ and forwards calls to it. Open must succeed first; until
 * then, and again after Close, operations that need the server answer with the "object is closed"
 * error and queries of state with a neutral value. Output arguments are reset before that check,
 * so a refused call leaves no stale results. Recordset supplies shared defaults built on the field
 * and cursor methods of its implementations, and refuses writes unless they are overridden.
 */
#include "data/ado/Ado.h"

#include <algorithm>

#include "data/ado/OdbcProvider.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/TextProvider.h"
#include "data/ado/WorkbookProvider.h"
#include "shared/ConnectionPairs.h"
#include "shared/ConnectionReference.h"

#include <mutex>

namespace tl::ado {

AdoError AdoError::Make(long number, const QString& description, const QString& sql) {
  AdoError e;
  e.number = number;
  e.description = description;
  e.sql = sql;
  return e;
}

// ---------------------------------------------------------------------------------------------
// Recordset defaults: read-only recordsets refuse writes with 3251, as a provider that does not
// support the operation would.

bool IsDayDateColumn(const FieldInfo& f) {
  // The date types alone do not settle it, so the declared type must also be DATE once a length
  // and blanks are removed: "date (10)" passes, "DATETIME" and an empty declaration do not.
  if (f.type != adDate && f.type != adDBDate) return false;
  QString base = f.declaredType.trimmed();
  if (const qsizetype paren = base.indexOf(QLatin1Char('(')); paren >= 0) base.truncate(paren);
  return base.trimmed().compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0;
}

// Letter case is ignored, and with duplicate column names the first one wins. The result is -1
// when no field matches.
int Recordset::FieldIndex(const QString& name) const {
  for (int i = 0; i < FieldCount(); ++i)
    if (Field(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// Goes row by row, so the cost grows with the distance: Move(-3) calls MovePrevious three times.
// The first error ends the move and the cursor stays where the steps before it led.
AdoError Recordset::Move(long long rows) {
  if (rows == 0) return Ok();
  for (long long i = 0; i < (rows < 0 ? -rows : rows); ++i) {
    AdoError e = rows > 0 ? MoveNext() : MovePrevious();
    if (e) return e;
  }
  return Ok();
}

// A failed read gives a default Variant instead of an error; callers that must tell the two apart
// use GetValue.
Variant Recordset::Value(int index) const {
  Variant v;
  if (GetValue(index, v)) return Variant();
  return v;
}

Variant Recordset::Value(const QString& name) const {
  const int i = FieldIndex(name);
  if (i < 0) {
    // Set here because GetValue is never reached for an unknown name, and the returned Variant
    // alone would not show the reason.
    lastError_ = AdoError::Make(err::kItemNotFound, QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."));
    return Variant();
  }
  return Value(i);
}

namespace {
AdoError ReadOnlyRecordset() {
  return AdoError::Make(err::kFeatureNotAvailable,
                        QStringLiteral("Current Recordset does not support updating. This may be a limitation of the provider, or of the selected locktype."));
}
}  // namespace

AdoError Recordset::AddNew() { return Fail(ReadOnlyRecordset()); }
AdoError Recordset::SetValue(int, const Variant&) { return Fail(ReadOnlyRecordset()); }
AdoError Recordset::Update() { return Fail(ReadOnlyRecordset()); }
// Succeeds where the writes around it are refused: a read-only recordset has no pending change to
// drop.
AdoError Recordset::CancelUpdate() { return Ok(); }
AdoError Recordset::UpdateBatch() { return Fail(ReadOnlyRecordset()); }
AdoError Recordset::Delete() { return Fail(ReadOnlyRecordset()); }

// ---------------------------------------------------------------------------------------------
// Connection strings

std::vector<std::pair<QString, QString>> ParseConnectionString(const QString& s) { return ConnectionStringPairs(s); }

QString QuoteConnectionValue(const QString& value) {
  static const QString kSpecial = QStringLiteral(";=\"'{}\r\n");
  // Blanks at either end force quoting as well, since they could be lost when the string is read
  // back. An empty value counts as plain and is returned as it is.
  const bool plain = std::none_of(value.begin(), value.end(), [](QChar c) { return kSpecial.contains(c); }) &&
                     value.trimmed().size() == value.size();
  if (plain) return value;
  // Single quotes are chosen only when they spare the doubling: a"b becomes 'a"b', while a"b'c,
  // which holds both kinds, becomes "a""b'c".
  const QChar quote = value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\''))
                          ? QLatin1Char('\'')
                          : QLatin1Char('"');
  QString doubled = value;
  doubled.replace(quote, QString(2, quote));
  return quote + doubled + quote;
}

QString ConnectionStringValue(const QString& connectionString, const QString& key) { return ConnectionValue(connectionString, key); }

// ---------------------------------------------------------------------------------------------
// Connection

namespace {
std::mutex g_factoriesMutex;
// A local static is built on first use, so a provider may register during static initialisation of
// another source file, whatever the order.
std::vector<Connection::ProviderFactory>& Factories() {
  static std::vector<Connection::ProviderFactory> f;
  return f;
}
}  // namespace

// Registered factories are asked in order of registration and before the built-in providers, so
// the first one that accepts a connection string takes it.
void Connection::RegisterProvider(ProviderFactory factory) {
  std::lock_guard<std::mutex> lock(g_factoriesMutex);
  Factories().push_back(std::move(factory));
}

// Connections must be owned by a shared_ptr: OpenRecordset calls shared_from_this, which fails on
// an object held any other way.
std::shared_ptr<Connection> Connection::Create() { return std::shared_ptr<Connection>(new Connection()); }

Connection::~Connection() {
  // A destructor has no caller to report to, so an error from this close is dropped.
  if (impl_ && impl_->IsOpen()) (void)impl_->Close();
}

AdoError Connection::NotOpen() {
  return Keep(AdoError::Make(err::kObjectClosed, QStringLiteral("Operation is not allowed when the object is closed.")));
}

AdoError Connection::Open(const QString& connectionString, const QString& user, const QString& password) {
  if (impl_ && impl_->IsOpen())
    return Keep(AdoError::Make(err::kUnspecified, QStringLiteral("Operation is not allowed when the object is open.")));
  // The provider of an earlier, closed session is released first; if this Open then fails, the
  // connection is left without one.
  impl_.reset();
  std::unique_ptr<ProviderConnection> p;
  {
    // The lock is held while the factories run, so a factory must not call RegisterProvider. It is
    // released before the provider's own Open, which may take long.
    std::lock_guard<std::mutex> lock(g_factoriesMutex);
    for (const auto& f : Factories()) {
      p = f(connectionString);
      if (p) break;
    }
  }
  if (!p) p = TextProviderFor(connectionString);      // before SQLite: text folders use the Jet provider names too
  if (!p) p = WorkbookProviderFor(connectionString);  // before SQLite: workbooks use the Jet provider names too
  if (!p) p = SqliteProviderFor(connectionString);
  if (!p) p = OdbcProviderFor(connectionString);
  if (!p)
    return Keep(AdoError::Make(err::kUnspecified,
                               QStringLiteral("Provider cannot be found. It may not be properly installed.")));
  // Opened while still in the local pointer: impl_ and connectionString_ change only after
  // success, and a provider that failed is destroyed on return.
  AdoError e = p->Open(connectionString, user, password);
  if (e) return Keep(e);
  impl_ = std::move(p);
  connectionString_ = connectionString;
  return Keep(AdoError{});
}

AdoError Connection::Close() {
  if (!impl_ || !impl_->IsOpen()) return NotOpen();
  // The provider object stays in impl_ after closing, so Provider and IsReadOnly still ask it
  // while State already answers closed.
  AdoError e = impl_->Close();
  return Keep(e);
}

ObjectStateEnum Connection::State() const { return impl_ && impl_->IsOpen() ? adStateOpen : adStateClosed; }
bool Connection::IsReadOnly() const { return impl_ && impl_->IsReadOnly(); }
QString Connection::Provider() const { return impl_ ? impl_->ProviderName() : QString(); }

Variant Connection::Property(const QString& name) const {
  if (!impl_ || !impl_->IsOpen()) return Variant();
  return impl_->Property(name);
}

AdoError Connection::SetProperty(const QString& name, const Variant& value) {
  if (!impl_ || !impl_->IsOpen()) return NotOpen();
  return Keep(impl_->SetProperty(name, value));
}

AdoError Connection::Execute(const QString& sql, long long* recordsAffected) {
  // Zeroed before the check, so a refused statement cannot leave the count of an earlier one. The
  // pointer may be null.
  if (recordsAffected) *recordsAffected = 0;
  if (!impl_ || !impl_->IsOpen()) return NotOpen();
  return Keep(impl_->Execute(sql, recordsAffected));
}

AdoError Connection::OpenRecordset(const QString& sql, CursorTypeEnum cursor, LockTypeEnum lock,
                                   CursorLocationEnum location, std::shared_ptr<Recordset>& out) {
  out.reset();
  if (!impl_ || !impl_->IsOpen()) return NotOpen();
  // The provider receives a shared pointer to this connection, which lets a recordset keep the
  // connection alive while it is in use.
  return Keep(impl_->OpenRecordset(shared_from_this(), sql, cursor, lock, location, out));
}

AdoError Connection::BeginTrans() { return impl_ && impl_->IsOpen() ? Keep(impl_->BeginTrans()) : NotOpen(); }
AdoError Connection::CommitTrans() { return impl_ && impl_->IsOpen() ? Keep(impl_->CommitTrans()) : NotOpen(); }
AdoError Connection::RollbackTrans() { return impl_ && impl_->IsOpen() ? Keep(impl_->RollbackTrans()) : NotOpen(); }
int Connection::TransactionLevel() const { return impl_ && impl_->IsOpen() ? impl_->TransactionLevel() : 0; }

AdoError Connection::Tables(std::vector<CatalogTable>& out) {
  out.clear();
  return impl_ && impl_->IsOpen() ? Keep(impl_->Tables(out)) : NotOpen();
}

AdoError Connection::Procedures(std::vector<CatalogTable>& out) {
  out.clear();
  return impl_ && impl_->IsOpen() ? Keep(impl_->Procedures(out)) : NotOpen();
}

AdoError Connection::Table(const QString& name, CatalogTable& out) {
  out = CatalogTable{};
  std::vector<CatalogTable> all;
  // Tables has already passed its error through Keep, so it is returned as it is. Its success also
  // proves that impl_ is set and open, which the Columns call below relies on.
  if (AdoError e = Tables(all)) return e;
  for (auto& t : all) {
    if (t.name.compare(name, Qt::CaseInsensitive) == 0) {
      out = std::move(t);
      // The entry was just moved from, so the name is read from out; it has the catalog's
      // spelling, not the caller's. If reading the columns fails, out still holds the table entry
      // beside the error.
      return Keep(impl_->Columns(out.name, out.columns));
    }
  }
  return Keep(AdoError::Make(err::kItemNotFound,
                             QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.")));
}

AdoError Connection::Columns(const QString& table, std::vector<FieldInfo>& out) {
  out.clear();
  return impl_ && impl_->IsOpen() ? Keep(impl_->Columns(table, out)) : NotOpen();
}

AdoError Connection::Indexes(const QString& table, std::vector<CatalogIndex>& out) {
  out.clear();
  return impl_ && impl_->IsOpen() ? Keep(impl_->Indexes(table, out)) : NotOpen();
}

AdoError Connection::RenameTable(const QString& oldName, const QString& newName) {
  return impl_ && impl_->IsOpen() ? Keep(impl_->RenameTable(oldName, newName)) : NotOpen();
}

void Connection::Interrupt() {
  // Asks only whether a provider exists, not whether it is open, unlike the calls around it;
  // before the first successful Open it does nothing.
  if (impl_) impl_->Interrupt();
}

bool Connection::CanCopyQueryWithin() const { return impl_ && impl_->IsOpen() && impl_->CanCopyQueryWithin(); }

AdoError Connection::CopyQueryWithin(const QString& table, const QString& sql, long long first, long long every,
                                     const std::function<bool(long long)>& tick, long long* rowsCopied) {
  if (rowsCopied) *rowsCopied = 0;
  if (!impl_ || !impl_->IsOpen()) return NotOpen();
  return Keep(impl_->CopyQueryWithin(table, sql, first, every, tick, rowsCopied));
}

}  // namespace tl::ado
