// Where a help page tab reads its page from. The tabs themselves live with the workspace
// (src/workspace/tabs).

#include "shared/Paths.h"
#include "shell/mainwindow/frmMain.h"

namespace tl {

QString HelpPageFile(const QString& helpTabName) {
  if (!helpTabName.startsWith(QLatin1String("its:"), Qt::CaseInsensitive)) return QString();
  const QString rest = helpTabName.mid(4);
  const qsizetype sep = rest.indexOf(QLatin1String("::/"));
  if (sep < 0) return QString();
  const QString helpFile = rest.left(sep);
  return JoinPath(FolderPart(helpFile) + QStringLiteral("help"), rest.mid(sep + 3));
}

}  // namespace tl
