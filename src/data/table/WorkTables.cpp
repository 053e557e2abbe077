#include "data/table/WorkTables.h"

#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/access/DataAccess.h"
#include "data/backends/DbPropertyRead.h"
#include "data/access/BracketName.h"
#include "data/access/StatementExec.h"
#include "data/access/WriteTransaction.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"

#include <optional>
#include <vector>

namespace tl {

namespace {

bool IsWorkTableName(const QString& name) { return svIsWorkTableName(name); }

// The catalogue's entry of that name (letter case ignored, as catalogue lookups compare), or
// nothing when the name or the catalogue cannot be read.
std::optional<ado::CatalogTable> FindCatalogEntry(const std::shared_ptr<ado::Connection>& oConn, const QString& name) {
  if (!oConn) return std::nullopt;
  std::vector<ado::CatalogTable> tables;
  if (oConn->Tables(tables)) return std::nullopt;
  for (ado::CatalogTable& t : tables)
    if (t.name.compare(name, Qt::CaseInsensitive) == 0) return std::move(t);
  return std::nullopt;
}

bool IsServerWithOwners(const std::shared_ptr<clsDBInterface>& backEnd) {
  return backEnd && backEnd->dbType == QLatin1String("MySQL");
}

QString WorkLockName(const QString& connectionId) { return QStringLiteral("tallomir_work_") + connectionId; }

// The connection id in a server work table's owner tag ("svTempTc123_..."), empty when the name
// carries none.
QString OwnerOf(const QString& name) {
  if (!IsWorkTableName(name) || name.size() < 9 || name.at(7).toLower() != QLatin1Char('c')) return QString();
  const qsizetype end = name.indexOf(QLatin1Char('_'), 8);
  if (end <= 8) return QString();
  const QString id = name.mid(8, end - 8);
  for (const QChar c : id)
    if (!c.isDigit()) return QString();
  return id;
}

}  // namespace

bool svIsWorkTableName(const QString& Name) {
  const QString head = Name.left(7).toLower();
  return head == QLatin1String("svtempt") || head == QLatin1String("tltempt");
}

QString svWorkTableName(const std::shared_ptr<ado::Connection>& oConn, const QString& Name) {
  const QString prefix = QStringLiteral("svTempT");
  QString tag;
  if (IsServerWithOwners(clsDBIConnections::o(oConn))) {
    const Variant id = svExecSQLValue(oConn, QStringLiteral("Select CONNECTION_ID()"));
    const QString digits = id.ToString();
    bool numeric = !digits.isEmpty() && id.ToDouble() >= 0;
    for (const QChar c : digits) numeric = numeric && c.isDigit();
    if (numeric) {
      // Held until the session ends (taking it again only counts up), so the lock tells whether
      // the owner still runs. A failure here only means a leftover may be dropped later.
      (void)svExecSQLValue(oConn, QStringLiteral("Select GET_LOCK('") + WorkLockName(digits) + QStringLiteral("', 0)"));
      tag = QLatin1Char('c') + digits + QLatin1Char('_');
    }
  }
  return svUniqueTableName(oConn, QString(), prefix + tag + Name);
}

// On a server with owned work names: whether the session that made work table `name` still
// runs (or it cannot be told), so that its table is not ours to drop.
// A table of this very session is its own to drop.
static bool OwnerStillRuns(const std::shared_ptr<ado::Connection>& oConn, const QString& name) {
  const QString owner = OwnerOf(name);
  if (owner.isEmpty()) return false;
  const Variant other = svExecSQLValue(
      oConn, QStringLiteral("Select IS_USED_LOCK('") + WorkLockName(owner) + QStringLiteral("') <> CONNECTION_ID()"));
  if (LastErrorNumber != 0) return true;
  return !other.IsNull() && other.ToLong() != 0;
}

// The pending audit rows no running session owns, settled by their keys (see WorkTables.h). A
// row goes before its work table does, so that a pending row whose work table is gone always
// means the rename was done.
static void SettlePendingRows(const std::shared_ptr<ado::Connection>& oConn, bool server) {
  if (!oAuditTrail || !oAuditTrail->WritesTo(oConn)) return;
  for (const clsAuditTrail::PendingResult& p : oAuditTrail->PendingResults()) {
    if (server && (OwnerOf(p.work).isEmpty() || OwnerStillRuns(oConn, p.work))) continue;
    const bool settled = svTableExists(oConn, p.work) || p.finalName.isEmpty() || !svTableExists(oConn, p.finalName)
                             ? oAuditTrail->DropPendingResult(p.work)
                             : oAuditTrail->MakeResultFinal(p.work, p.finalName);
    if (!settled) WriteTraceLog(QStringLiteral("svDropLeftoverWorkTables: the pending audit row ") + p.work +
                                QStringLiteral(" stays: ") + LastErrorText);
  }
}

void svDropLeftoverWorkTables(const std::shared_ptr<ado::Connection>& oConn) {
  const std::shared_ptr<clsDBInterface> backEnd = clsDBIConnections::o(oConn);
  if (!oConn || !backEnd) return;
  const bool server = IsServerWithOwners(backEnd);
  if (!server && backEnd->dbType != QLatin1String("JET")) return;
  if (!server && oConn->IsReadOnly()) return;
  SettlePendingRows(oConn, server);
  std::vector<ado::CatalogTable> tables;
  if (oConn->Tables(tables)) return;
  for (const ado::CatalogTable& t : tables) {
    // On a server a saved query is made as a work view before it is put in place, as a result
    // table is (analysis/common/AnalysisOutput.h): one a stopped session left goes too.
    const bool view = server && t.type == QLatin1String("VIEW");
    if ((!view && !backEnd->FilterTableType(&t)) || !IsWorkTableName(t.name)) continue;
    if (server) {
      if (OwnerOf(t.name).isEmpty()) continue;  // not one of ours to judge
      if (OwnerStillRuns(oConn, t.name)) continue;
    }
    if (view) {
      if (!svExecSQL(oConn, QStringLiteral("DROP VIEW ") + svBracketName(t.name), false) && svTableExists(oConn, t.name)) {
        ShowLastErrorMessage(QString(), vbCritical, false);
        continue;
      }
    } else {
      // Its pending row, if any, went above.
      (void)svDropTable(oConn, t.name, false);
    }
  }
}

void svDropTempTables(const std::shared_ptr<ado::Connection>& oConn) {
  const std::shared_ptr<clsDBInterface> backEnd = clsDBIConnections::o(oConn);
  if (!oConn || !backEnd) return;
  const bool server = IsServerWithOwners(backEnd);
  // The list as it stands now: the drops below do not change what is visited.
  std::vector<ado::CatalogTable> tables;
  if (oConn->Tables(tables)) return;
  for (const ado::CatalogTable& t : tables) {
    if (!backEnd->FilterTableType(&t)) continue;
    // On a shared server a result another session is still building stays (its session drops
    // or renames it).
    if (IsWorkTableName(t.name) && !(server && OwnerStillRuns(oConn, t.name))) (void)svDropTable(oConn, t.name, true);
  }
}

bool svIsMySqlServer(const std::shared_ptr<ado::Connection>& oConn) {
  return IsServerWithOwners(clsDBIConnections::o(oConn));
}

namespace {

// Work in the place of Table (which may not exist); answers whether Table existed through *old.
bool SwapTables(const std::shared_ptr<ado::Connection>& oConn, const QString& Work, const QString& Table, bool* existed) {
  LastErrorNumber = 0;
  if (!oConn || !svTableExists(oConn, Work)) {
    LastErrorNumber = ado::err::kUnspecified;
    LastErrorText = QStringLiteral("The table ") + Work + QStringLiteral(" does not exist.");
    return false;
  }
  const bool old = svTableExists(oConn, Table);
  *existed = old;
  if (old && svIsMySqlServer(oConn)) {
    // The server renames both in one step: Table is the old one or the new one, never missing.
    const QString retired = svWorkTableName(oConn, Table);
    if (!svExecSQL(oConn,
                   QStringLiteral("RENAME TABLE ") + svBracketName(Table) + QStringLiteral(" TO ") + svBracketName(retired) +
                       QStringLiteral(", ") + svBracketName(Work) + QStringLiteral(" TO ") + svBracketName(Table),
                   false))
      return false;
    // The new table is in place: a failed drop leaves a work table for the next opening.
    (void)svExecSQL(oConn, QStringLiteral("DROP TABLE ") + svBracketName(retired), false);
    LastErrorNumber = 0;
    return true;
  }
  // SQLite changes its catalogue inside a transaction: the drop and the rename land together.
  // (Other servers' DDL commits each step: there the old table is gone a moment before the new
  // one takes its name.)
  std::optional<WriteTransaction> tx;
  if (old && ado::SqliteHandle(*oConn)) {
    tx.emplace(oConn);
    if (!tx->Began()) return false;
  }
  const auto fail = [&tx] {
    const QString text = LastErrorText;
    const long number = LastErrorNumber ? LastErrorNumber : ado::err::kUnspecified;
    tx.reset();  // rolled back
    LastErrorText = text;
    LastErrorNumber = number;
    return false;
  };
  if (old && !svExecSQL(oConn, QStringLiteral("DROP TABLE ") + svBracketName(Table), false)) return fail();
  if (!svRenameTable(oConn, Work, Table)) return fail();
  if (tx && !tx->Commit()) return false;
  return true;
}

}  // namespace

bool svReplaceTable(const std::shared_ptr<ado::Connection>& oConn, const QString& Work, const QString& Table) {
  bool old = false;
  if (!SwapTables(oConn, Work, Table, &old)) return false;
  if (old && oAuditTrail) oAuditTrail->RemoveTable(Table);
  return true;
}

bool svSwapInTable(const std::shared_ptr<ado::Connection>& oConn, const QString& Work, const QString& Table) {
  bool old = false;
  return SwapTables(oConn, Work, Table, &old);
}

bool svIsView(const std::shared_ptr<ado::Connection>& oConn, const QString& Name) {
  const std::shared_ptr<clsDBInterface> backEnd = clsDBIConnections::o(oConn);
  if (!backEnd) return false;
  const std::optional<ado::CatalogTable> entry = FindCatalogEntry(oConn, Name);
  if (!entry) return false;
  // Whether the back-end reads its views from the table list (bGetViewsFromTables) or from a
  // view collection, both come down to the same test in this layer: the catalogue lists views
  // among its entries with the type "VIEW", and those entries are its view collection.
  return entry->type == QLatin1String("VIEW");
}

QString svDuplicateTable(const std::shared_ptr<ado::Connection>& oConn, const QString& Table) {
  const QString newName = svUniqueTableName(oConn, QString(), Table);
  svSelectInto(oConn, Table, newName);
  if (LastErrorNumber != 0) {
    ShowLastErrorMessage();
    return Table;
  }
  if (oAuditTrail)
    oAuditTrail->RecordDerivedTable(newName, Table, QString(), GetMessageText(857, QStringLiteral("Duplicate of ")) + Table);
  return newName;
}

bool svIsReadOnlyTable(const std::shared_ptr<ado::Connection>& oConn, const QString& Table) {
  const Variant fallback = ReadSetting(QStringLiteral("Settings"), QStringLiteral("OpenDBReadOnly"), Variant(1), true);
  const Variant readOnly = svGetDBProperty(oConn, QStringLiteral("OpenDBReadOnly"), fallback, true);
  if (readOnly.ToDouble() != 1.0) return false;
  if (Table.isEmpty()) return true;
  // The name is a literal here: an apostrophe in it must be doubled, or a crafted table name
  // could turn the condition into one that every row meets and unlock the table.
  QString literal = Table;
  literal.replace(QLatin1Char('\''), QStringLiteral("''"));
  const Variant count = svExecSQLValue(oConn, QStringLiteral("Select Count(*) From [") + QStringLiteral("TallomirAuditTrail") +
                                                  QStringLiteral("] Where [TableName] = '") + literal + QLatin1Char('\''));
  // A missing audit trail gives -1 and so protects the table.
  return !(count.ToDouble() > 0);
}

QString svLikeWildcards(const QString& Text) {
  QString out;
  out.reserve(Text.size());
  bool inApostrophes = false;
  bool inQuotes = false;
  for (const QChar c : Text) {
    if (c == QLatin1Char('\'')) {
      inApostrophes = !inApostrophes;
      out += c;
    } else if (c == QLatin1Char('"')) {
      inQuotes = !inQuotes;
      out += c;
    } else if (c == QLatin1Char('*') && (inApostrophes || inQuotes)) {
      out += QLatin1Char('%');
    } else if (c == QLatin1Char('?') && (inApostrophes || inQuotes)) {
      out += QLatin1Char('_');
    } else {
      out += c;
    }
  }
  return out;
}

QString svSheetName(const QString& Name) {
  QString out = Name;
  for (const QChar c : QStringLiteral(" ./\\-*?")) out.remove(c, Qt::CaseSensitive);
  return out;
}

}  // namespace tl
