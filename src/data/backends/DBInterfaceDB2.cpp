#include "data/backends/DBInterfaceDB2.h"

#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterfaceOracle.h"  // the translation pieces the two back-ends share
#include "data/access/DataAccess.h"
#include "data/backends/ServerDialect.h"
#include "data/access/StatementExec.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

namespace tl {

using serverdialect::MaskedStatement;
using serverdialect::RewriteStandaloneCalls;

namespace {

// SELECT list INTO target FROM ...: the first "select ", the first " into " after it and the
// first " from " after that, in the masked text (any case). False when one is missing.
bool FindSelectInto(const QString& t, qsizetype& into, qsizetype& from) {
  const qsizetype v = t.indexOf(QLatin1String("select "), 0, Qt::CaseInsensitive);
  if (v < 0) return false;
  into = t.indexOf(QLatin1String(" into "), v, Qt::CaseInsensitive);
  if (into < 0) return false;
  from = t.indexOf(QLatin1String(" from "), into, Qt::CaseInsensitive);
  return from >= 0;
}

}  // namespace

clsDBInterfaceDB2::clsDBInterfaceDB2() : clsDBInterface(QStringLiteral("DB2"), BackEndKind::DB2) {}

void clsDBInterfaceDB2::RenameTable(const QString& oldName, const QString& newName) {
  // The target goes out already quoted, so that a schema qualifier lands on the old name only.
  const QString sql = QStringLiteral("RENAME TABLE [") + oldName + QStringLiteral("] TO ") + DoubleQuotedName(newName);
  LogLine(QStringLiteral("Rename Table"));
  (void)svExecSQL(oConn_, sql, false);
}

CountFirstArray clsDBInterfaceDB2::TranslateSQL(const QString& sSQL) {
  MaskedStatement m(BracketsToDoubleQuotes(QualifiedSQL(sSQL)), false);
  QString& t = m.text;

  // The limit closes the query that holds TOP: the whole statement, or its sub-query.
  QString count;
  qsizetype at = -1;
  if (TakeRowLimit(t, count, at)) {
    qsizetype start = 0;
    qsizetype end = 0;
    QueryAround(t, at, start, end);
    t = t.left(end) + QStringLiteral(" FETCH FIRST ") + count + QStringLiteral(" ROWS ONLY") + t.mid(end);
  }
  serverdialect::ReplaceSpellings(t, {" VAL(", " val(", " Val("}, " DOUBLE(");
  t.replace(QLatin1String(" WEEKDAY("), QLatin1String(" DAYOFWEEK("), Qt::CaseInsensitive);
  // The dialect's Trim strips both ends, as the server's TRIM does; RTRIM would keep leading
  // blanks. TRIM( is also what a second translation finds and leaves as it is.
  RewriteStandaloneCalls(t, QStringLiteral("Trim("), [](QString& text, qsizetype pos) {
    text.replace(pos, 5, QStringLiteral("TRIM("));
    return pos + 5;
  });

  CountFirstArray out(kTranslationSlots);
  out[0] = Variant(1);
  qsizetype into = -1;
  qsizetype from = -1;
  if (FindSelectInto(t, into, from)) {
    // The server knows SELECT ... INTO only inside programs: an empty table of the query's shape
    // first, then the rows.
    const QString head = t.left(into);
    const QString target = t.mid(into + 6, from - into - 6);
    const QString rest = t.mid(from);
    t = QStringLiteral("INSERT INTO ") + target + QLatin1Char(' ') + head + rest;
    out[0] = Variant(2);
    out[2] = Variant(m.Result(MaskedStatement::Names::AsWritten));
    t = QStringLiteral("CREATE TABLE ") + target + QStringLiteral(" AS (") + head + rest + QStringLiteral(") DEFINITION ONLY");
  }
  out[1] = Variant(m.Result(MaskedStatement::Names::AsWritten));
  return out;
}



void RegisterDB2BackEnd() {
  clsDBIConnections::RegisterBackEnd(QStringLiteral("DB2"), [] { return std::make_unique<clsDBInterfaceDB2>(); });
}

namespace {
// Linked in, the back-end serves its label from the start.
[[maybe_unused]] const bool kDB2Registered = (RegisterDB2BackEnd(), true);
}  // namespace

}  // namespace tl
