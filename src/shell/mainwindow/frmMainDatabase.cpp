// The main window's database: opening and closing it, the table list and the caption, as much as
// the shell needs until the database workspace arrives.

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <vector>

#include "data/Ado.h"
#include "data/DataAccess.h"
#include "data/TableOps.h"
#include "data/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"

namespace tl {

bool frmMain::OpenDB(const QString& path) {
  if (bDBOpen && path == dbFullName) return true;
  if (bDBOpen) CloseDB();

  // A connection string or data-link file goes to the provider as a connection; anything else
  // is a database file.
  const bool reference = svIsConnectionString(path, false);
  std::shared_ptr<ado::Connection> conn = reference ? svOpenDB(QString(), path) : svOpenDB(path);
  if (!conn) {
    ShowMessage(LastErrorText + QStringLiteral(" (") + QString::number(LastErrorNumber) + QLatin1Char(')'), vbCritical);
    return false;
  }

  oConn = std::move(conn);
  dbFullName = path;
  dbName = svIsConnectionString(path, true) ? path : FileNamePart(path);
  dbPW.clear();  // no password prompt yet: databases open without one
  bDBOpen = true;
  if (IsRootWindow()) {
    clsADOTable::SetDefaultConnection(oConn);
    clsADOTable::SetDefaultParentForm(this);
  }

  FillTableList();
  SetCaption(dbName + QStringLiteral(" - ") + AppTitle);

  // The root window may have released the lists while this window stayed open.
  EnsureRecentLists();
  oMRU->Add(path, path);
  if (!reference) oMRUMDB->Add(path, path);
  WriteSetting(QStringLiteral("MRU"), QStringLiteral("LastDB"), path);
  return true;
}

bool frmMain::OpenDBForm(const QString& path) {
  const bool newWindows =
      ReadSetting(QStringLiteral("Settings"), QStringLiteral("OpenDBInNewWindows"), 0, true).ToDouble() == 1;
  if (!newWindows || !bDBOpen) return OpenDB(path);

  auto* window = new frmMain();
  window->parentForm = RootMainForm();
  window->Form_Load();
  window->move(x() + TwipsToPixels(720), y() + TwipsToPixels(720));
  if (!window->OpenDB(path)) {
    window->close();
    return false;
  }
  window->show();
  return true;
}

void frmMain::CloseDB() {
  if (!bDBOpen && !oConn) return;
  ClearTableTabs();
  if (oConn) svCloseDB(oConn);
  oConn.reset();
  if (IsRootWindow()) clsADOTable::SetDefaultConnection(nullptr);
  bDBOpen = false;
  dbName.clear();
  dbFullName.clear();
  dbPW.clear();
  ListView1->clear();
  TreeView1->clear();
  lvAttachments->clear();
  SetCaption(AppTitle);
  Form_ResizeEX();
}

void frmMain::SetCaption(const QString& caption) { setWindowTitle(caption); }

void frmMain::FillTableList() {
  ListView1->clear();
  ListView1->setColumnWidth(0, TwipsToPixels(SavedListWidth));
  if (!oConn) return;
  std::vector<ado::CatalogTable> tables;
  if (!oConn->Tables(tables).ok()) return;
  for (const ado::CatalogTable& t : tables) {
    QString prefix;
    if (t.type == QLatin1String("TABLE"))
      prefix = QStringLiteral("Table=");
    else if (t.type == QLatin1String("VIEW"))
      prefix = QStringLiteral("View=");
    else
      continue;
    if (svIsSystemTable(t.name)) continue;
    auto* item = new QTreeWidgetItem(ListView1, QStringList{t.name});
    item->setData(0, kItemKeyRole, prefix + t.name);
  }
}

void frmMain::mnuFileOpenSample_Click() {
  const QString target = JoinPath(UserDataFolder(), SampleDBName);
  if (!FileExists(target)) CopyFileIfMissing(JoinPath(ProgramFolder, SampleDBName), target);
  // An installation without its sample database has nothing to open; opening the missing name
  // would only report a failure the user can do nothing about.
  if (!FileExists(target)) {
    WriteTraceLog(QStringLiteral("frmMain: sample database not found: ") + target);
    return;
  }
  OpenDBForm(target);
}

}  // namespace tl
