#include "data/access/SqlHistory.h"

namespace tl {

namespace {
constexpr qsizetype kHistoryKeep = 20000;
}  // namespace

QString& SQLHistoryText() {
  static QString history;
  return history;
}

void svSQLHistory(const QString& sSQL) {
  QString& history = SQLHistoryText();
  // Cut before appending, so the newest statement is always kept whole however long it is.
  if (history.size() > kHistoryKeep) history = history.right(kHistoryKeep);
  history += sSQL;
  history += QStringLiteral("\r\n");
}

bool svIsLoggableSQL(const QString& sSQL) {
  // The folder tables are deliberately not listed: their statements are worth logging.
  static const QString kHidden[] = {QStringLiteral("TallomirViews"), QStringLiteral("TallomirDocuments"),
                                    QStringLiteral("TallomirAuditTrail")};
  for (const QString& name : kHidden) {
    if (sSQL.contains(name, Qt::CaseInsensitive)) return false;
  }
  return true;
}

}  // namespace tl
