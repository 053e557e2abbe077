/*
 * Builds quoted SQL literals, looks up a test set's stored text with them, and shows a message
 * when the query cannot be opened.
 */
#include "testsets/TestSetSql.h"

#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

namespace tl {

QString TestSetText(const QString& value) {
  QString q = value;
  // Doubling comes before the outer apostrophes are added, or those would be doubled too: O'Neil
  // becomes 'O''Neil'.
  q.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + q + QLatin1Char('\'');
}

void ShowDataAccessError() { ShowLastErrorMessage(GetMessageText(613, QStringLiteral("Error: ")), vbCritical, false); }

QString StoredTestSetText(const std::shared_ptr<ado::Connection>& tConn, const QString& category, const QString& name) {
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(tConn,
               QStringLiteral("SELECT [Code] FROM [TestSets] Where [Category] = ") + TestSetText(category) +
                   QStringLiteral(" And [Name] = ") + TestSetText(name),
               QStringLiteral("ReadOnly"));
  if (!rs) {
    ShowDataAccessError();
    return QString();
  }
  QString code;
  // Only the first record is read. No record, an empty code and a failed query all return "".
  if (!rs->IsEOF()) code = rs->Value(0).ToString();
  svCloseRS(rs);
  return code;
}

}  // namespace tl
