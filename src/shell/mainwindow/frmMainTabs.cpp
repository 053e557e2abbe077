// The main window's tab strip as the shell keeps it, where a help page tab reads its page from,
// and what a window does without the workspace, which overrides the virtual members below with
// the database, the explorer and the open tabs (src/workspace).

#include <QTabBar>
#include <QTreeWidget>
#include <QVariant>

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

QString frmMain::TabKey(int index) const {
  if (index < 0 || index >= TabStrip1->count()) return QString();
  return TabStrip1->tabData(index).toString();
}

// ---- Without the workspace ----

void frmMain::ShowTable(const QString&, const QString&, bool, const QString&) {}
bool frmMain::CloseAllDocuments(bool, const QString&) {
  while (TabStrip1->count() > 0) RemoveTab(0);
  return true;
}
void frmMain::RemoveTab(int index) {
  if (index >= 0 && index < TabStrip1->count()) TabStrip1->removeTab(index);
}
std::optional<QString> frmMain::TabKind(const QString&) const { return std::nullopt; }
void frmMain::ShowTabPage(const QString&) {}
bool frmMain::AnyDocumentTabOpen() const { return false; }
QList<QWidget*> frmMain::TableGrids(bool, int) { return {}; }
QList<QComboBox*> frmMain::AddressBoxes() { return {}; }

void frmMain::mnuFileOpenSample_Click() {}
bool frmMain::OpenDB(const QString&, QString*) { return false; }
bool frmMain::OpenDBForm(const QString&) { return false; }
void frmMain::CloseDB() {}
void frmMain::mnuEditCloseTable_Click() {}
bool frmMain::MakeSureSampleDBExists() { return false; }
void frmMain::LoadListView(const QString&) {}
void frmMain::LoadListViewForFolder(const QString&) {}
void frmMain::ListView1_Click() {}
void frmMain::ListView1_DblClick() {}
void frmMain::UpdateViewMenuForCurrentDatabase() {}
void frmMain::RefreshAttachments() {
  Attachments.reset();
  if (lvAttachments) lvAttachments->clear();
}

}  // namespace tl
