// The main window's tabs, as much as the shell needs until the table views arrive: the help start
// page, web pages and an empty tab per table, each filed under its key in the tab strip's data.

#include <QFileInfo>
#include <QStackedWidget>
#include <QTabBar>
#include <QUrl>
#include <QVariant>

#include "shared/Paths.h"
#include "shared/ui/WebView.h"
#include "shell/mainwindow/frmMain.h"

namespace tl {

namespace {

const char kTabKind[] = "tabKind";
const QLatin1String kTableKind("tbl");
const QLatin1String kPageKind("htm");

bool IsHelpName(const QString& name) { return name.startsWith(QLatin1String("its:"), Qt::CaseInsensitive); }

bool IsWebAddress(const QString& name) { return name.contains(QLatin1String("://")); }

bool IsLocalPage(const QString& name) {
  const QString suffix = QFileInfo(name).suffix().toLower();
  return (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) && FileExists(name);
}

}  // namespace

QString HelpPageFile(const QString& helpTabName) {
  if (!IsHelpName(helpTabName)) return QString();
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

int frmMain::FindTab(const QString& key) const {
  for (int i = 0; i < TabStrip1->count(); ++i) {
    if (TabKey(i) == key) return i;
  }
  return -1;
}

void frmMain::ShowTable(const QString& tblName, const QString& caption, bool bReadOnly, const QString& useIcon) {
  Q_UNUSED(bReadOnly);
  Q_UNUSED(useIcon);
  const int existing = FindTab(tblName);
  if (existing >= 0) {
    TabStrip1->setCurrentIndex(existing);
    return;
  }

  QString kind;
  QString text = caption;
  QWidget* page = nullptr;
  if (IsHelpName(tblName)) {
    kind = kPageKind;
    const QString file = HelpPageFile(tblName);
    if (FileExists(file)) {
      auto* view = new WebView(tabPages_);
      view->load(QUrl::fromLocalFile(file));
      page = view;
    }
  } else if (IsWebAddress(tblName) || IsLocalPage(tblName)) {
    kind = kPageKind;
    auto* view = new WebView(tabPages_);
    view->load(IsWebAddress(tblName) ? QUrl(tblName) : QUrl::fromLocalFile(tblName));
    page = view;
    if (text.isEmpty()) text = FileNamePart(tblName);
  } else if (bDBOpen) {
    kind = kTableKind;
  }
  if (!page) page = new QWidget(tabPages_);
  page->setProperty(kTabKind, kind);
  if (text.isEmpty()) text = tblName;

  // The page goes in first: adding the tab makes it current, and the strip's change handler
  // selects the page of the same index.
  const int index = TabStrip1->count();
  tabPages_->insertWidget(index, page);
  TabStrip1->insertTab(index, text);
  TabStrip1->setTabData(index, tblName);
  if (kind == kTableKind) bTablesOpen = true;
  TabStrip1->setCurrentIndex(index);
  tabPages_->setCurrentIndex(index);
  bTableOpen = kind == kTableKind;
}

void frmMain::RemoveTab(int index) {
  if (index < 0 || index >= TabStrip1->count()) return;
  QWidget* page = tabPages_->widget(index);
  if (page) {
    tabPages_->removeWidget(page);
    page->deleteLater();
  }
  TabStrip1->removeTab(index);

  bTablesOpen = false;
  for (int i = 0; i < tabPages_->count(); ++i) {
    if (tabPages_->widget(i)->property(kTabKind).toString() == kTableKind) bTablesOpen = true;
  }
  if (TabStrip1->count() == 0) {
    bTablesOpen = false;
    bTableOpen = false;
  }
}

void frmMain::ClearTableTabs() {
  for (int i = TabStrip1->count() - 1; i >= 0; --i) {
    if (tabPages_->widget(i)->property(kTabKind).toString() == kTableKind) RemoveTab(i);
  }
}

bool frmMain::CloseAllDocuments(bool bCloseHelpIndex, const QString& DocType) {
  if (!DocType.isEmpty()) {
    for (int i = TabStrip1->count() - 1; i >= 0; --i) {
      if (tabPages_->widget(i)->property(kTabKind).toString() == DocType) RemoveTab(i);
    }
    return true;
  }
  // No tab holds a document that can be altered yet, so there is no save question to cancel.
  while (TabStrip1->count() > 0) {
    if (!bCloseHelpIndex && IsHelpName(TabKey(0))) break;
    RemoveTab(0);
  }
  return true;
}

}  // namespace tl
