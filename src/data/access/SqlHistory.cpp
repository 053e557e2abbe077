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
  // Cut in place: the text keeps its capacity, so neither the cut nor the append allocates (a
  // script of many statements would otherwise copy the whole history twice per statement).
  if (history.size() > kHistoryKeep) history.remove(0, history.size() - kHistoryKeep);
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
