// Binding a table object to its table or procedure, and reading its column catalogue.
#include "data/table/clsADOTable.h"

#include "data/access/ColumnTypes.h"
#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "data/access/BracketName.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/TextChecks.h"

#include <QFileInfo>

namespace tl {

namespace {

const char* const kNoTableObject = "Object variable or With block variable not set";
const char* const kSubscript = "Subscript out of range";
const char* const kDuplicateKey = "This key is already associated with an element of this collection";

// Held weakly: the default stands for the main window's connection and must not outlive it.
std::weak_ptr<ado::Connection>& DefaultConnection() {
  static std::weak_ptr<ado::Connection> conn;
  return conn;
}

StatusForm*& DefaultParentForm() {
  static StatusForm* form = nullptr;
  return form;
}

QString FoldKey(const QString& key) { return key.toCaseFolded(); }

// The database of conn as a person reads its name in a message: a file's (or folder's) name, or a
// server's connection string with its password masked.
QString DatabaseInWords(const std::shared_ptr<ado::Connection>& conn) {
  if (!conn) return QString();
  const QString reference = conn->ConnectionString();
  const QString source = ado::ConnectionStringValue(reference, QStringLiteral("Data Source"));
  if (!source.isEmpty() && QFileInfo::exists(source)) return ShownDatabaseName(source);
  return ShownReference(reference);
}

// A name that is neither a table, a view nor a procedure of the database: said with both names,
// for every member and command that binds a table object (error 3265 as before).
ado::AdoError NoSuchTable(const std::shared_ptr<ado::Connection>& conn, const QString& name) {
  const QString database = DatabaseInWords(conn);
  QString text = QStringLiteral("The table \"%1\" does not exist").arg(name);
  if (!database.isEmpty()) text += QStringLiteral(" in ") + database;
  return ado::AdoError::Make(ado::err::kItemNotFound, text + QLatin1Char('.'));
}

}  // namespace

// ---- ColumnNameCollection -----------------------------------------------------------------

std::optional<QString> ColumnNameCollection::Item(int position) const {
  if (position < 1 || position > names_.size()) return std::nullopt;
  return names_.at(position - 1);
}

std::optional<QString> ColumnNameCollection::Item(const QString& key) const {
  const auto it = positions_.constFind(FoldKey(key));
  if (it == positions_.constEnd()) return std::nullopt;
  return names_.at(*it);
}

bool ColumnNameCollection::Add(const QString& name) {
  const QString key = FoldKey(name);
  if (positions_.contains(key)) return false;
  positions_.insert(key, static_cast<int>(names_.size()));
  names_.append(name);
  return true;
}

void ColumnNameCollection::Clear() {
  names_.clear();
  positions_.clear();
}

// ---- clsADOTable: life -------------------------------------------------------------------

clsADOTable::clsADOTable()
    // The key slots and empty selections exist from the start, so that an object whose Init
    // failed half-way still answers its key and tag members without running off an array.
    : ColumnTags(1), ColumnTagsEx(1), SelectedFieldNames(1), SelectedFieldNamesEx(1), KeyNames(7),
      KeyColumnNos(7), KeyOrders(7) {}

clsADOTable::~clsADOTable() {
  if (bProc && oRsSchema && oRsSchema->State() != ado::adStateClosed) (void)oRsSchema->Close();
}

void clsADOTable::SetDefaultConnection(const std::shared_ptr<ado::Connection>& conn) { DefaultConnection() = conn; }

void clsADOTable::SetDefaultParentForm(StatusForm* form) { DefaultParentForm() = form; }

QString clsADOTable::Bracketed(const QString& name) { return svBracketName(name); }

// ---- Binding -----------------------------------------------------------------------------

bool clsADOTable::AttachCatalog(ado::AdoError& failure) {
  Catalog.reset();
  Tables.clear();
  Procs.clear();
  if (!oConn) {
    failure = ado::AdoError::Make(ado::err::kObjectNotSet, QString::fromLatin1(kNoTableObject));
    return false;
  }
  if (oConn->State() != ado::adStateOpen) {
    failure = ado::AdoError::Make(ado::err::kObjectClosed,
                                  QStringLiteral("Operation is not allowed when the object is closed."));
    return false;
  }
  if (ado::AdoError e = oConn->Tables(Tables)) {
    failure = e;
    return false;
  }
  // A provider without procedures simply lists none: binding a table must not depend on it.
  (void)oConn->Procedures(Procs);
  Catalog = oConn;
  return true;
}

bool clsADOTable::LookUpCatalogObject(const QString& name) {
  for (const ado::CatalogTable& t : Tables) {
    // The catalogue compares names as the provider does: letter case ignored.
    if (t.name.compare(name, Qt::CaseInsensitive) != 0) continue;
    Table = std::make_shared<ado::CatalogTable>(t);
    (void)oConn->Columns(t.name, Table->columns);
    ColumnsX = std::shared_ptr<std::vector<ado::FieldInfo>>(Table, &Table->columns);
    return true;
  }
  Table.reset();
  ColumnsX.reset();
  return false;
}

bool clsADOTable::LookUpProcedure(const QString& name) {
  for (const ado::CatalogTable& p : Procs) {
    if (p.name.compare(name, Qt::CaseInsensitive) != 0) continue;
    proc = std::make_shared<ado::CatalogTable>(p);
    return true;
  }
  proc.reset();
  return false;
}

void clsADOTable::MakeTagArrays() {
  const size_t n = static_cast<size_t>(ColumnsCount()) + 1;
  ColumnTags.assign(n, Variant());
  ColumnTagsEx.assign(n, Variant());
  SelectedFieldNames.assign(n, Variant());
  SelectedFieldNamesEx.assign(n, Variant());
}

bool clsADOTable::Init(std::shared_ptr<ado::Connection> objConn, StatusForm* pForm, const QString& tblName) {
  WriteTraceLog(QStringLiteral("clsADOTable: Init ") + tblName);
  LastErrorNumber = 0;

  auto fail = [](const ado::AdoError& e) {
    LastErrorText = e.description;
    LastErrorNumber = e.number;
    WriteTraceLog(QStringLiteral("clsADOTable: Init Returns ") + LastErrorText);
    return false;
  };

  nKeys = 0;
  KeyNames.assign(7, Variant());
  KeyOrders.assign(7, Variant());
  KeyColumnNos.assign(7, Variant());

  oConn = objConn ? std::move(objConn) : DefaultConnection().lock();
  oDBI = clsDBIConnections::o(oConn);
  parentForm = pForm ? pForm : DefaultParentForm();

  ado::AdoError failure;
  if (!AttachCatalog(failure)) return fail(failure);

  if (!LookUpCatalogObject(tblName)) {
    if (!LookUpProcedure(tblName)) return fail(NoSuchTable(oConn, tblName));
    bProc = true;
  }

  TableName = tblName;
  BuildColumnNamesCollection();
  if (bProc) {
    // A procedure's columns are its result's fields: without a result there is nothing to bind.
    if (!oRsSchema) return fail(ado::AdoError::Make(ado::err::kObjectNotSet, QString::fromLatin1(kNoTableObject)));
    if (ColumnsCount() < 1) return fail(ado::AdoError::Make(9, QString::fromLatin1(kSubscript)));
  }
  MakeTagArrays();

  WriteTraceLog(QStringLiteral("clsADOTable: Init Returns True"));
  return true;
}

void clsADOTable::BuildColumnNamesCollection() {
  WriteTraceLog(QStringLiteral("clsADOTable: BuildColumnNamesCollection"));
  if (bProc) {
    if (oRsSchema && oRsSchema->State() != ado::adStateClosed) (void)oRsSchema->Close();
    oRsSchema.reset();
    // The ODBC call escape is how a provider is asked to run a stored procedure by name.
    std::shared_ptr<ado::Recordset> rs;
    ado::AdoError e = oConn ? oConn->OpenRecordset(QStringLiteral("{call ") + TableName + QLatin1Char('}'),
                                                   ado::adOpenUnspecified, ado::adLockUnspecified, ado::adUseServer, rs)
                            : ado::AdoError::Make(ado::err::kObjectNotSet, QString::fromLatin1(kNoTableObject));
    if (e) {
      LastErrorText = e.description;
      LastErrorNumber = e.number;
    } else {
      oRsSchema = rs;
    }
  } else {
    oRsSchema = svOpenRs(oConn, QStringLiteral("Select Top 1 * From ") + Bracketed(TableName), QStringLiteral("ReadOnly"));
  }

  if (!oRsSchema) {
    ShowMessage(GetMessageText(-1, QStringLiteral("Error creating column names collection")) + QStringLiteral("\n\n") +
                    LastErrorText,
                vbCritical);
  } else {
    const int n = oRsSchema->FieldCount();
    WriteTraceLog(QStringLiteral("clsADOTable: oRsSchema.Fields.Count: ") + QString::number(n));
    bool reported = false;
    for (int i = 0; i < n; ++i) {
      const QString name = oRsSchema->Field(i).name;
      if (ColumnNames.Add(name) || reported) continue;
      // Only the first refusal of a run is shown: a table with many clashing names would
      // otherwise bury the user in boxes.
      reported = true;
      const QString what = QString::fromLatin1(kDuplicateKey) + QStringLiteral(" (") + name + QLatin1Char(')');
      ShowMessage(what, vbCritical);
      WriteTraceLog(QStringLiteral("  clsADOTable: ColumnNames.Add Error: ") + what);
    }
    if (!bProc) {
      (void)oRsSchema->Close();
      oRsSchema.reset();
    }
  }
  WriteTraceLog(QStringLiteral("clsADOTable: BuildColumnNamesCollection Return"));
}

ado::AdoError clsADOTable::Refresh() {
  ColumnNames.Clear();
  ColumnsX.reset();
  Table.reset();

  ado::AdoError failure;
  if (!AttachCatalog(failure)) return failure;

  if (!LookUpCatalogObject(TableName)) {
    // Set even when no procedure of that name exists either: the name then binds to nothing and
    // the column reading below reports it.
    (void)LookUpProcedure(TableName);
    bProc = true;
  }
  BuildColumnNamesCollection();
  MakeTagArrays();
  return {};
}

// ---- Column catalogue --------------------------------------------------------------------

std::optional<ado::FieldInfo> clsADOTable::Columns(const Variant& Index) const {
  if (Index.IsNull() || Index.IsArray() || Index.IsObject()) return std::nullopt;
  if (bProc) {
    if (!oRsSchema) return std::nullopt;
    const int i = Index.IsString() ? oRsSchema->FieldIndex(*Index.StringPtr()) : Index.ToLong();
    if (i < 0 || i >= oRsSchema->FieldCount()) return std::nullopt;
    const ado::FieldInfo& f = oRsSchema->Field(i);
    return svFieldLike(f.name, f);
  }
  if (!ColumnsX) return std::nullopt;
  const std::optional<QString> name =
      Index.IsString() ? ColumnNames.Item(*Index.StringPtr()) : ColumnNames.Item(Index.ToLong() + 1);
  if (!name) return std::nullopt;
  for (const ado::FieldInfo& c : *ColumnsX)
    if (c.name.compare(*name, Qt::CaseInsensitive) == 0) return c;
  return std::nullopt;
}

int clsADOTable::ColumnsCount() const {
  if (bProc) return oRsSchema ? oRsSchema->FieldCount() : 0;
  return ColumnsX ? static_cast<int>(ColumnsX->size()) : 0;
}

int clsADOTable::ColumnIndex(const QString& ColumnName) const {
  const int n = ColumnsCount();
  for (int i = 0; i < n; ++i) {
    const std::optional<ado::FieldInfo> c = Columns(i);
    // Exact comparison by character code, unlike Columns: callers use it to tell whether a name
    // is spelt as the table spells it.
    if (c && c->name == ColumnName) return i;
  }
  return -1;
}

QString clsADOTable::ColumnType(const Variant& Index) const {
  const std::optional<ado::FieldInfo> c = Columns(Index);
  if (!c) return QString();
  return svColumnClass(Variant(c->type)).ToString();
}

Variant clsADOTable::ADOColumnType(const Variant& Index) const {
  const std::optional<ado::FieldInfo> c = Columns(Index);
  if (!c) return Variant();
  return Variant(static_cast<int32_t>(c->type));
}

QString clsADOTable::ColumnTypeDescription(const Variant& Index) const {
  const QString cls = ColumnType(Index);
  if (cls == QLatin1String("N")) return QStringLiteral("Number Field");
  if (cls == QLatin1String("D")) return QStringLiteral("Date Field");
  return QStringLiteral("Character Field");
}

QString clsADOTable::ColumnEncapsulator(const Variant& Index) const {
  const QString cls = ColumnType(Index);
  if (cls == QLatin1String("C")) return QStringLiteral("'");
  if (cls == QLatin1String("D")) return QStringLiteral("#");
  return QString();
}

Variant clsADOTable::ColumnLiteralValue(const Variant& Index, const Variant& v) const {
  const QString cls = ColumnType(Index);
  if (cls == QLatin1String("N")) return v;
  if (cls == QLatin1String("C")) {
    // Doubled apostrophes keep a value such as O'Brien one literal instead of ending it early.
    QString text = v.ToString();
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return Variant(QLatin1Char('\'') + text + QLatin1Char('\''));
  }
  if (cls == QLatin1String("D")) return Variant(QLatin1Char('#') + FormatIsoDate(v).ToString() + QLatin1Char('#'));
  return Variant(QString());
}

int clsADOTable::ColumnDecimals(const Variant& Index) const {
  const std::optional<ado::FieldInfo> c = Columns(Index);
  if (!c) return 0;
  const int scale = c->numericScale;
  switch (c->type) {
    case adSingle:
    case adDouble:
      // A floating column has no fixed number of decimals (it reports 0 or 255) unless its
      // driver declares a display scale.
      if (scale >= 1 && scale <= 5) return scale;
      return -1;
    case adCurrency:
      if (scale == 0) return -1;
      if (scale >= 1 && scale <= 5) return scale;
      return 2;
    case adDecimal:
    case adNumeric:
      if (scale == 255) return 2;
      // A fixed scale is the column's own format, however many places it has (a server's average
      // of amounts has six): rounding it to fewer would show other numbers than those stored.
      if (scale >= 0 && scale <= 20) return scale;
      return 2;
    default:
      return 0;
  }
}

int clsADOTable::ColumnScale(const Variant& Index) const {
  const std::optional<ado::FieldInfo> c = Columns(Index);
  if (!c || (c->type != adDecimal && c->type != adNumeric)) return -1;
  return c->numericScale >= 1 && c->numericScale <= 28 ? c->numericScale : -1;
}

StatusForm* clsADOTable::GetParentForm() const {
  if (const auto* link = dynamic_cast<const ParentFormLink*>(parentForm)) {
    if (StatusForm* root = link->parentForm()) return root;
  }
  return parentForm;
}

}  // namespace tl
