// The main window's side of its command bars: making them at load and joining them to the
// window, and the window's developer aids over its ribbon and menu items (the help map DumpMenu,
// the menu listing DumpMenu1, layout lines for one command DumpMenuXML, GetCategory).

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>

#include <memory>
#include <utility>
#include <vector>

#include "shell/commandbars/CommandBars.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"

namespace tl {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The menu-item arrays of the window: their elements carry an index, other items have none.
bool IsMenuItemArray(const QString& name) {
  static const QStringList arrays{QStringLiteral("mnuFileRecent"), QStringLiteral("mnuFileDocRecent"),
                                  QStringLiteral("mnuWinWindows"), QStringLiteral("mnuGridPopup")};
  return arrays.contains(name);
}

QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// The (prefix, category) pairs GetCategory walks; the program defines none.
const std::vector<std::pair<QString, QString>>& CategoryTable() {
  static const std::vector<std::pair<QString, QString>> table;
  return table;
}

}  // namespace

void frmMain::CreateCommandBars() {
  auto bars = std::make_shared<clsTLCmdBars>();
  oCmdBars = bars;
  // Every executed control reaches the window's dispatcher. A command may close the window; the
  // guard keeps a late control from reaching a window that has gone.
  QPointer<frmMain> self(this);
  bars->OnExecute = [self](int id, const QString& parameter) {
    if (self) self->CmdBars_Execute(id, parameter);
  };
  // The bars bring their own two-pane status bar; the window's stand-in panes leave it.
  for (QLabel* pane : {pane1_, pane2_}) {
    if (!pane) continue;
    statusBar()->removeWidget(pane);
    pane->hide();
  }
  auto* kit = new CommandBars(this);
  bars->Init(kit, this, bSaveRibbonState, true, QString());
}

QString frmMain::DumpMenu() { return oCmdBars ? oCmdBars->DumpRibbons() : QString(); }

QString frmMain::DumpMenu1() {
  QString out = QStringLiteral("MenuName,") + QStringLiteral("Caption,") + QStringLiteral("Checked,") +
                QStringLiteral("Enabled,") + QStringLiteral("Index,") + QStringLiteral("Parent,") +
                QStringLiteral("Tag,") + QStringLiteral("Visible,") + QStringLiteral("WindowList") + kCrLf;
  const auto items = findChildren<QAction*>();
  for (const QAction* item : items) {
    const QString name = item->objectName();
    if (!name.startsWith(QLatin1String("mnu"))) continue;
    QString line = name + QLatin1Char(',') + item->text() + QLatin1Char(',') + BoolText(item->isChecked()) +
                   QLatin1Char(',') + BoolText(item->isEnabled()) + QLatin1Char(',');
    // An item of no array has no index to read: the value goes with its comma.
    const QVariant index = item->property("Index");
    if (IsMenuItemArray(name) && index.isValid()) line += QString::number(index.toInt()) + QLatin1Char(',');
    const QVariant tagProperty = item->property("Tag");
    const QString tag = tagProperty.isValid() ? tagProperty.toString() : item->data().toString();
    line += objectName() + QLatin1Char(',') + tag + QLatin1Char(',') + BoolText(item->isVisible()) + QLatin1Char(',') +
            BoolText(item->property("WindowList").toBool());
    out += line + kCrLf;
  }
  return out;
}

void frmMain::DumpMenuXML(const QString& category, const QString& mnuName, const QString& id, const QString& caption,
                          const QString& tooltipText, const QString& descriptionText) {
  // A control line of the layout file. The replacements run in this order over the whole line,
  // so a caption that holds a later placeholder has it replaced too.
  QString control = QStringLiteral(
      "<Control Id=\"%ID\" Caption=\"%CAPTION\" Msg=\"-1\" TooltipText=\"%TOOLTIPTEXT\" "
      "Description=\"%DESCRIPTIONTEXT\" Category=\"%CATEGORY\" />");
  control.replace(QStringLiteral("%ID"), id);
  control.replace(QStringLiteral("%CAPTION"), caption);
  control.replace(QStringLiteral("%TOOLTIPTEXT"), tooltipText);
  control.replace(QStringLiteral("%DESCRIPTIONTEXT"), descriptionText);
  control.replace(QStringLiteral("%CATEGORY"), category);
  DumpXMLControls += control + kCrLf;

  QString item = QStringLiteral("<Item Caption=\"ID_%MNU\" Id=\"%ID\" Std=\"\" />");
  item.replace(QStringLiteral("%ID"), id);
  item.replace(QStringLiteral("%MNU"), mnuName);
  DumpXMLItems += item + kCrLf;

  // The window has no icon text of its own: the block's middle line stays empty.
  const QString icon = QStringLiteral("<IconSet Id=\"") + id + QStringLiteral("\">") + kCrLf + QString() + kCrLf +
                       QStringLiteral("</IconSet>");
  DumpXMLIcons += icon + kCrLf;

  DumpXMLConstants += QStringLiteral("constexpr int ID_") + mnuName + QStringLiteral(" = ") + id + QLatin1Char(';') + kCrLf;
}

QString frmMain::GetCategory(const QString& mnuname) {
  for (const auto& [prefix, category] : CategoryTable()) {
    if (mnuname.startsWith(prefix)) return category;
  }
  return QStringLiteral("Other");
}

}  // namespace tl
