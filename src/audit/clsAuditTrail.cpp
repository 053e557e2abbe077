/*
 * Keeps one database table that records, for each table made, when and by whom it was made, from
 * which parents, and with what description, and walks those parent links to give a lineage. Reads
 * copy the rows into memory, while changes go through a shared routine that asks a callback what
 * to do with each row. A result still being built is recorded under its work name and later either
 * renamed to its final name or dropped. Whether anything happens depends on the switch and the
 * open connection, so Initialize comes first; failures travel in the global last-error values.
 */
#include "audit/clsAuditTrail.h"

#include "data/access/DataAccess.h"
#include "data/access/WriteTransaction.h"
#include "data/ado/AdoTypes.h"
#include "data/backends/DbPropertyRead.h"
#include "data/table/WorkTables.h"
#include "data/table/clsNewADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PlatformServices.h"
#include "shared/Settings.h"
#include "shared/TextChecks.h"

#include "data/ado/MemoryRecordset.h"

#include <QDateTime>

#include <algorithm>

namespace tl::audit {

namespace {

const QString kTableName = QStringLiteral("TallomirAuditTrail");
// RowsRecordset, ValuesOf and the loops that write rows pair with this order by index, so a new or
// moved column must change in all of them.
const char* const kColumns[] = {"TableName", "TableDate", "Description", "Comments", "Parent1", "Parent2"};

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString Text(const Variant& v) { return v.IsNull() || v.IsEmpty() ? QString() : v.ToString(); }

// A recordset failure in the last-error protocol, so callers report it like any other.
void KeepError(const QString& routine, const ado::AdoError& e) {
  // Callers test the number and show the text, so both are set together.
  LastErrorNumber = e.number;
  LastErrorText = routine + QStringLiteral(": ") + e.description;
  WriteTraceLog(LastErrorText);
}

AuditRow RowOf(const ado::Recordset& rs) {
  AuditRow r;
  r.TableName = Text(rs.Value(QStringLiteral("TableName")));
  r.TableDate = rs.Value(QStringLiteral("TableDate"));
  r.Description = Text(rs.Value(QStringLiteral("Description")));
  r.Comments = Text(rs.Value(QStringLiteral("Comments")));
  r.Parent1 = Text(rs.Value(QStringLiteral("Parent1")));
  r.Parent2 = Text(rs.Value(QStringLiteral("Parent2")));
  return r;
}

// The row's values in the column order of kColumns.
std::vector<Variant> ValuesOf(const AuditRow& r) {
  return {Variant(r.TableName), r.TableDate,         Variant(r.Description),
          Variant(r.Comments),  Variant(r.Parent1), Variant(r.Parent2)};
}

// Now, to the second, as the stamp and the row's date both show it.
QDateTime StampTime() {
  // Drops the milliseconds: 10:15:30.750 becomes 10:15:30, so the stored date equals the one
  // written in the description.
  QDateTime now = QDateTime::currentDateTime();
  now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
  return now;
}

QString Stamp(const QDateTime& when) {
  return GetWindowsUserName() + QStringLiteral(" - ") + FormatIsoDateTime(Variant(when)) + QStringLiteral(": ");
}

// Copies the rows into a recordset in memory, so the caller can read or keep it without touching
// the audit table. The types run parallel to kColumns, and the size of 128 matches the columns
// PrepareRecord creates.
std::shared_ptr<ado::Recordset> RowsRecordset(const std::vector<AuditRow>& rows) {
  auto rs = std::make_shared<ado::MemoryRecordset>();
  const int types[] = {adVarWChar, adDate, adLongVarWChar, adLongVarWChar, adVarWChar, adVarWChar};
  for (int i = 0; i < 6; ++i) {
    ado::FieldInfo f;
    f.name = QString::fromLatin1(kColumns[i]);
    f.type = types[i];
    f.definedSize = types[i] == adVarWChar ? 128 : 0;
    rs->AppendField(f);
  }
  rs->Open();
  for (const AuditRow& r : rows) {
    rs->AddNew();
    const std::vector<Variant> values = ValuesOf(r);
    for (int i = 0; i < 6; ++i) rs->SetValue(i, values[static_cast<size_t>(i)]);
    rs->Update();
  }
  rs->MoveFirst();
  return rs;
}

}  // namespace

QString AncestorItem(int level, const QString& table) { return QString::number(level) + QLatin1Char(',') + table; }

// Only the first comma separates, since a table name may hold commas itself: "2,Sales,North" gives
// level 2 and "Sales,North". Without a comma the whole item is the name and the level is 0.
void SplitAncestorItem(const QString& item, int& level, QString& table) {
  const qsizetype comma = item.indexOf(QLatin1Char(','));
  level = comma < 0 ? 0 : item.left(comma).trimmed().toInt();
  table = comma < 0 ? item : item.mid(comma + 1);
}

// The table's rows as read once, with rows added on the way (a table of the lineage that has
// none gets one when the database can be written).
class clsAuditTrail::Snapshot {
 public:
  explicit Snapshot(clsAuditTrail& owner) : owner_(owner), rows_(owner.ReadRows()) {}

  // The pointer leads into rows_ and holds only until a later Find adds a row and reads the table
  // again; copy what is needed before that. Null means that there is no row and none was to be
  // made, or none could be.
  const AuditRow* Find(const QString& table, bool bCreate) {
    for (const AuditRow& r : rows_)
      if (SameName(r.TableName, table)) return &r;
    if (!bCreate || !owner_.EnsureAuditTrailTable()) return nullptr;
    // The new row has no parents, so a lineage walk ends at it.
    owner_.AddTable(table, QString(), QString(), QStringLiteral("Table"));
    // Read back what the database now holds, so the row shows exactly as stored.
    rows_ = owner_.ReadRows();
    for (const AuditRow& r : rows_)
      if (SameName(r.TableName, table)) return &r;
    return nullptr;
  }

 private:
  clsAuditTrail& owner_;
  std::vector<AuditRow> rows_;
};

bool clsAuditTrail::Initialize(const std::shared_ptr<ado::Connection>& objConn, const QString& db) {
  oConn = objConn;
  mdb = db;
  AuditTrailTableName = kTableName;
  const Variant setting = ReadSetting(QStringLiteral("Settings"), QStringLiteral("AuditTrail"), Variant(1), true);
  // The value from the settings is handed on to the property read, and only a result of exactly 1
  // switches the trail on.
  const Variant value = svGetDBProperty(oConn, QStringLiteral("AuditTrail"), setting, true);
  bAuditTrail = value.ToDouble() == 1.0;
  return true;
}

// A switch of the object's own, as RecordResultTableIn sets it, wins over bAuditTrail. The
// connection is checked on each call, so the trail goes quiet once it is closed.
bool clsAuditTrail::On() const {
  return ownSwitch_.value_or(bAuditTrail) && oConn && oConn->State() == ado::adStateOpen && !AuditTrailTableName.isEmpty();
}

bool clsAuditTrail::CanWrite() const { return On() && !oConn->IsReadOnly(); }

bool clsAuditTrail::TableExists() const { return On() && svTableExists(oConn, AuditTrailTableName); }

// Unlike PrepareRecord, which it calls, this returns false when the database can't be written and
// shows a failure to the user.
bool clsAuditTrail::EnsureAuditTrailTable() {
  // Nothing is written to a database opened read-only, the table included: tables without a row
  // there show as not available.
  if (!CanWrite()) return false;
  const bool ok = PrepareRecord();
  if (!ok)
    ShowLastErrorMessage();
  return ok;
}

// The ok flag tells a table with no rows from one that is missing or could not be opened, as both
// give an empty list. Rows under a work table name belong to unfinished results and are left out
// unless withPending is set.
std::vector<AuditRow> clsAuditTrail::ReadRows(bool* ok, bool withPending) const {
  std::vector<AuditRow> rows;
  if (ok) *ok = false;
  if (!TableExists()) return rows;
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(oConn, QStringLiteral("Select * From [") + AuditTrailTableName + QLatin1Char(']'), QStringLiteral("ReadOnly"));
  if (!rs) return rows;
  for (; !rs->IsEOF(); rs->MoveNext()) {
    AuditRow row = RowOf(*rs);
    if (withPending || !svIsWorkTableName(row.TableName)) rows.push_back(std::move(row));
  }
  svCloseRS(rs);
  if (ok) *ok = true;
  return rows;
}

bool clsAuditTrail::InsertRow(const AuditRow& row) {
  LastErrorNumber = 0;
  // The condition matches no row, so the recordset brings only the columns needed to add one.
  std::shared_ptr<ado::Recordset> rs = svOpenRs(
      oConn, QStringLiteral("Select * From [") + AuditTrailTableName + QStringLiteral("] Where 1 = 0"), QStringLiteral("ReadWrite"));
  if (!rs) return false;
  ado::AdoError e = rs->AddNew();
  const std::vector<Variant> values = ValuesOf(row);
  for (int i = 0; i < 6 && !e; ++i) {
    // Looked up by name, so the columns of an existing table may stand in another order. The first
    // error ends the loop, and the half-filled row is then cancelled.
    const int field = rs->FieldIndex(QString::fromLatin1(kColumns[i]));
    e = field < 0 ? ado::AdoError::Make(ado::err::kItemNotFound, QStringLiteral("No column ") + QString::fromLatin1(kColumns[i]))
                  : rs->SetValue(field, values[static_cast<size_t>(i)]);
  }
  if (!e) e = rs->Update();
  if (e) {
    rs->CancelUpdate();
    KeepError(QStringLiteral("AddTable"), e);
  }
  svCloseRS(rs);
  return !e;
}

// Works in two passes: decide sees a copy of each row and may edit it, and the changes wanted are
// applied only after the whole table is read. A row that fails doesn't stop the others, but makes
// the result false.
bool clsAuditTrail::ChangeRows(const std::function<Change(AuditRow& row)>& decide) {
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(oConn, QStringLiteral("Select * From [") + AuditTrailTableName + QLatin1Char(']'), QStringLiteral("ReadWrite"));
  if (!rs) {
    // Callers read the last-error number, so a failed open must not leave it at 0.
    if (LastErrorNumber == 0) LastErrorNumber = ado::err::kUnspecified;
    return false;
  }
  bool allDone = true;
  struct Pending {
    long long position;
    Change change;
    AuditRow row;
  };
  std::vector<Pending> pending;
  long long position = 0;
  for (; !rs->IsEOF(); rs->MoveNext(), ++position) {
    AuditRow row = RowOf(*rs);
    const Change c = decide(row);
    if (c != Change::Keep) pending.push_back({position, c, std::move(row)});
  }
  // From the last row to the first: a deleted row never moves a row still to be visited.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    // Positions count from 0 in reading order. With rows 1 and 3 to be deleted, row 3 goes first
    // and row 1 still stands at position 1.
    ado::AdoError e = rs->MoveFirst();
    if (!e && it->position > 0) e = rs->Move(it->position);
    if (!e && rs->IsEOF()) e = ado::AdoError::Make(ado::err::kNoCurrentRecord, QStringLiteral("The row is gone."));
    if (!e && it->change == Change::Delete) {
      e = rs->Delete();
    } else if (!e) {
      const std::vector<Variant> values = ValuesOf(it->row);
      const AuditRow before = RowOf(*rs);
      const std::vector<Variant> old = ValuesOf(before);
      for (int i = 0; i < 6 && !e; ++i) {
        if (i == 1) continue;  // the date is never changed
        // Only fields whose text differs are written, so an update leaves the rest of the row
        // alone.
        if (Text(old[static_cast<size_t>(i)]) == Text(values[static_cast<size_t>(i)])) continue;
        const int field = rs->FieldIndex(QString::fromLatin1(kColumns[i]));
        if (field >= 0) e = rs->SetValue(field, values[static_cast<size_t>(i)]);
      }
      if (!e) e = rs->Update();
      if (e) rs->CancelUpdate();
    }
    // Failures are not reported to the user; the trace log keeps them and the row stays as it was.
    if (e) {
      KeepError(QStringLiteral("clsAuditTrail"), e);
      allDone = false;
    }
  }
  svCloseRS(rs);
  return allDone;
}

// Replaces what is recorded for the name: earlier rows go, whatever their case, and a new one with
// the present time is added. The result is that of the insert.
bool clsAuditTrail::WriteTableRow(const QString& Table, const QString& Parent1, const QString& Parent2,
                                  const QString& desc) {
  ChangeRows([&](AuditRow& r) { return SameName(r.TableName, Table) ? Change::Delete : Change::Keep; });
  const QDateTime when = StampTime();
  AuditRow row;
  row.TableName = Table;
  row.TableDate = Variant(when);
  row.Parent1 = Parent1;
  row.Parent2 = Parent2;
  row.Description = Stamp(when) + desc;
  return InsertRow(row);
}

void clsAuditTrail::AddTable(const QString& Table, const QString& Parent1, const QString& Parent2, const QString& desc) {
  if (!On() || !EnsureAuditTrailTable()) return;
  if (!WriteTableRow(Table, Parent1, Parent2, desc)) ShowMessage(LastErrorText, vbCritical);
}

// Compares connection objects, not databases: a second connection to the same database gives
// false.
bool clsAuditTrail::WritesTo(const std::shared_ptr<ado::Connection>& conn) const { return conn && On() && oConn == conn; }

// Returns true when the trail is off or the database is read-only, since there is nothing to
// prepare then; callers that need the table must check CanWrite first. Shows no message, and a
// failure leaves a last-error number other than 0.
bool clsAuditTrail::PrepareRecord() {
  if (!CanWrite()) return true;
  if (svTableExists(oConn, AuditTrailTableName)) return true;
  clsNewADOTable t;
  bool ok = t.Init(oConn);
  if (ok) {
    t.AddColumn(QStringLiteral("TableName"), adVarWChar, 128L);
    t.AddColumn(QStringLiteral("TableDate"), adDate);
    t.AddColumn(QStringLiteral("Description"), adLongVarWChar);
    t.AddColumn(QStringLiteral("Comments"), adLongVarWChar);
    t.AddColumn(QStringLiteral("Parent1"), adVarWChar, 128L);
    t.AddColumn(QStringLiteral("Parent2"), adVarWChar, 128L);
    ok = t.CreateTable(AuditTrailTableName);
  }
  if (!ok && LastErrorNumber == 0) {
    LastErrorNumber = ado::err::kUnspecified;
    LastErrorText = QStringLiteral("The table ") + AuditTrailTableName + QStringLiteral(" could not be made.");
  }
  return ok;
}

// Having nothing to record counts as success, so a caller need not know whether the trail is on.
// Failures come back as false with the last-error values set, where AddTable would show a message.
bool clsAuditTrail::RecordResultTable(const QString& newTable, const QString& parent1, const QString& parent2,
                                      const QString& Template, const Variant& p1, const Variant& p2, const Variant& p3) {
  if (!CanWrite()) return true;
  LastErrorNumber = 0;
  if (!PrepareRecord()) return false;
  const QString text = FillDescriptionTemplate(Template, newTable, parent1, nullptr, nullptr, false, p1.ToString(),
                                               p2.ToString(), p3.ToString());
  return WriteTableRow(newTable, parent1, parent2, text);
}

bool clsAuditTrail::RecordPendingResult(const QString& work, const QString& finalName, const QString& parent1,
                                        const QString& parent2, const QString& Template, const Variant& p1,
                                        const Variant& p2, const Variant& p3) {
  if (!CanWrite()) return true;
  LastErrorNumber = 0;
  if (!PrepareRecord()) return false;
  // A row the final name has stays until this one is made final.
  const QDateTime when = StampTime();
  AuditRow row;
  // The row is stored under the work name, with the final name kept in Comments, where
  // PendingResults finds it. The description already uses the final name for %0, so
  // MakeResultFinal need not rewrite it.
  row.TableName = work;
  row.TableDate = Variant(when);
  row.Parent1 = parent1;
  row.Parent2 = parent2;
  row.Description = Stamp(when) + FillDescriptionTemplate(Template, finalName, parent1, nullptr, nullptr, false,
                                                          p1.ToString(), p2.ToString(), p3.ToString());
  row.Comments = finalName;
  return InsertRow(row);
}

// Deleting the old rows and renaming the pending one happen in one transaction, as either alone
// would leave the final name with a wrong record or none. Each failure returns before Commit.
bool clsAuditTrail::MakeResultFinal(const QString& work, const QString& finalName) {
  if (!CanWrite()) return true;
  if (!TableExists()) return true;
  LastErrorNumber = 0;
  // The rows of finalName describe a table that is gone (the name was free when the result took
  // it): they give way to the pending row, which takes the name.
  WriteTransaction tx(oConn);
  if (!tx.Began()) return false;
  bool found = false;
  const bool changed = ChangeRows([&](AuditRow& r) {
    // Work names are compared exactly, final names without regard to case. Since another pending
    // row is no row of the final name, work names are also kept out of the delete below.
    if (r.TableName == work) {
      found = true;
      r.TableName = finalName;
      r.Comments.clear();
      return Change::Update;
    }
    if (!svIsWorkTableName(r.TableName) && SameName(r.TableName, finalName)) return Change::Delete;
    return Change::Keep;
  });
  if (!changed) return false;
  // With no pending row the old rows may already be deleted in this transaction, so it must not be
  // committed.
  if (!found) {
    LastErrorNumber = ado::err::kUnspecified;
    LastErrorText = QStringLiteral("No pending audit row of ") + work + QLatin1Char('.');
    return false;
  }
  return tx.Commit();
}

bool clsAuditTrail::DropPendingResult(const QString& work) {
  if (!CanWrite()) return true;
  if (!TableExists()) return true;
  LastErrorNumber = 0;
  return ChangeRows([&](AuditRow& r) { return r.TableName == work ? Change::Delete : Change::Keep; });
}

std::vector<clsAuditTrail::PendingResult> clsAuditTrail::PendingResults() {
  std::vector<PendingResult> out;
  if (!On()) return out;
  for (const AuditRow& r : ReadRows(nullptr, true))
    if (svIsWorkTableName(r.TableName)) out.push_back({r.TableName, r.Comments});
  return out;
}

// Records in another database through a short-lived trail of its own. Setting ownSwitch_ makes
// On() follow that database's property instead of bAuditTrail. The row gets no parents.
bool clsAuditTrail::RecordResultTableIn(const std::shared_ptr<ado::Connection>& conn, const QString& newTable,
                                        const QString& Template, const Variant& p1, const Variant& p2, const Variant& p3) {
  if (!conn) return true;
  clsAuditTrail other;
  other.oConn = conn;
  other.AuditTrailTableName = kTableName;
  const Variant setting = ReadSetting(QStringLiteral("Settings"), QStringLiteral("AuditTrail"), Variant(1), true);
  other.ownSwitch_ = svGetDBProperty(conn, QStringLiteral("AuditTrail"), setting, true).ToDouble() == 1.0;
  return other.RecordResultTable(newTable, QString(), QString(), Template, p1, p2, p3);
}

void clsAuditTrail::RemoveTable(const QString& Table) {
  if (!On() || !EnsureAuditTrailTable()) return;
  ChangeRows([&](AuditRow& r) {
    if (SameName(r.TableName, Table)) return Change::Delete;
    Change c = Change::Keep;
    // Other tables keep their rows and lose only the link, so no lineage leads to the removed
    // name.
    if (SameName(r.Parent1, Table)) r.Parent1.clear(), c = Change::Update;
    if (SameName(r.Parent2, Table)) r.Parent2.clear(), c = Change::Update;
    return c;
  });
}

void clsAuditTrail::RenameTable(const QString& oldName, const QString& newName) {
  if (!On() || !EnsureAuditTrailTable()) return;
  // A change of case only, such as "sales" to "Sales", must not count the table's own row as one
  // that holds the new name. Otherwise a row that has the new name is deleted, as the renamed
  // table takes its place.
  const bool sameName = SameName(oldName, newName);
  ChangeRows([&](AuditRow& r) {
    Change c = Change::Keep;
    if (SameName(r.TableName, oldName)) {
      r.TableName = newName;
      c = Change::Update;
    } else if (!sameName && SameName(r.TableName, newName)) {
      return Change::Delete;
    }
    if (SameName(r.Parent1, oldName)) r.Parent1 = newName, c = Change::Update;
    if (SameName(r.Parent2, oldName)) r.Parent2 = newName, c = Change::Update;
    return c;
  });
}

// Returns a copy, because the snapshot ends with this call.
std::optional<AuditRow> clsAuditTrail::GetTableRow(const QString& Table, bool bCreate) {
  if (!On()) return std::nullopt;
  Snapshot rows(*this);
  const AuditRow* r = rows.Find(Table, bCreate);
  if (!r) return std::nullopt;
  return *r;
}

std::shared_ptr<ado::Recordset> clsAuditTrail::GetTableRS(const QString& Table, bool bCreate) {
  const std::optional<AuditRow> row = GetTableRow(Table, bCreate);
  if (!row) return nullptr;
  return RowsRecordset({*row});
}

void clsAuditTrail::UpdateComments(const QString& Table, const QString& Comments) {
  if (!On() || !EnsureAuditTrailTable()) return;
  ChangeRows([&](AuditRow& r) {
    if (!SameName(r.TableName, Table)) return Change::Keep;
    r.Comments = Comments;
    return Change::Update;
  });
}

void clsAuditTrail::UpdateDescription(const QString& Table, const QString& desc, bool bTimeStamp) {
  if (!On() || !EnsureAuditTrailTable()) return;
  const QString entry = QStringLiteral("\r\n") + Stamp(StampTime()) + desc;
  bool first = true;
  // With bTimeStamp the entry is added below the existing text, and only in the first row of that
  // name; without it the description is replaced as given, with no stamp.
  ChangeRows([&](AuditRow& r) {
    if (!SameName(r.TableName, Table)) return Change::Keep;
    if (bTimeStamp) {
      if (!first) return Change::Keep;
      first = false;
      r.Description += entry;
    } else {
      r.Description = desc;
    }
    return Change::Update;
  });
}

// Makes a missing row for the table itself but not for its parents: a parent without a row is left
// out, and with none left the result is null.
std::shared_ptr<ado::Recordset> clsAuditTrail::GetParentTablesRS(const QString& Table) {
  const std::optional<AuditRow> row = GetTableRow(Table, true);
  if (!row) return nullptr;
  std::vector<AuditRow> parents;
  for (const AuditRow& r : ReadRows()) {
    const bool isParent = (!row->Parent1.isEmpty() && SameName(r.TableName, row->Parent1)) ||
                          (!row->Parent2.isEmpty() && SameName(r.TableName, row->Parent2));
    if (isParent) parents.push_back(r);
  }
  if (parents.empty()) return nullptr;
  return RowsRecordset(parents);
}

// Lists parents before the table itself, one level deeper for each step up. The path holds only
// the branch being walked, so a table reached by two branches is expanded in both, while one that
// is its own ancestor is listed again but not followed, which ends the loop.
void clsAuditTrail::WalkAncestors(Snapshot& rows, const QString& table, int level, QStringList& path, QStringList& items) {
  const bool recurs = std::any_of(path.cbegin(), path.cend(), [&](const QString& p) { return SameName(p, table); });
  if (!recurs) {
    // Copied out of the row, as the calls below may add rows and make the pointer stale.
    QString parent1, parent2;
    if (const AuditRow* r = rows.Find(table, true)) {
      parent1 = r->Parent1;
      parent2 = r->Parent2;
    }
    path.push_back(table);
    if (!parent1.isEmpty()) WalkAncestors(rows, parent1, level + 1, path, items);
    if (!parent2.isEmpty()) WalkAncestors(rows, parent2, level + 1, path, items);
    path.pop_back();
  }
  items.push_back(AncestorItem(level, table));
}

std::optional<QStringList> clsAuditTrail::GetAncestors(const QString& Table) {
  if (!On()) return std::nullopt;
  Snapshot rows(*this);
  QStringList path;
  ancestors_.clear();
  WalkAncestors(rows, Table, 1, path, ancestors_);
  return ancestors_;
}

// Turns the list round, so the table comes first. If T has parents A and B, the items are "2,A",
// "2,B", "1,T" and the lineage is T, B, A.
std::optional<std::vector<LineageEntry>> clsAuditTrail::GetLineage(const QString& Table) {
  const std::optional<QStringList> items = GetAncestors(Table);
  if (!items) return std::nullopt;
  // Taken after the walk, so it includes the rows the walk added.
  Snapshot rows(*this);
  std::vector<LineageEntry> out;
  for (auto it = items->crbegin(); it != items->crend(); ++it) {
    LineageEntry e;
    SplitAncestorItem(*it, e.level, e.table);
    if (const AuditRow* r = rows.Find(e.table, true)) e.row = *r;
    out.push_back(std::move(e));
  }
  return out;
}

void InstallAuditTrail(std::shared_ptr<clsAuditTrail> trail) { tl::oAuditTrail = std::move(trail); }

// Gives null when no trail is installed or the global holds another type.
std::shared_ptr<clsAuditTrail> AuditTrail() { return std::dynamic_pointer_cast<clsAuditTrail>(tl::oAuditTrail); }

}  // namespace tl::audit
