// The main window's title (the open database with its size or back-end), the user's table font
// and the grid lines of the lists and table grids.
//
// Settings, section "Settings": FontName (text, "" for none) and FontSize (points, stored from a
// single-precision number) are written by the font dialog and read afresh by every SetFont;
// GridLines (1 or 0, missing counts as 0) is read afresh by every ShowGridLines, so a toggle
// always starts from what is stored.
//
// Table grids: the elements 1 to the upper bound of the window's control arrays Grid and aGrid
// (the lineage grid of the same tab); the template, element 0, keeps its font.

#include <QAbstractItemView>
#include <QFileInfo>
#include <QFontDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

#include "data/ado/SqliteProvider.h"
#include "shared/PersonText.h"
#include "data/backends/DBIConnections.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/VbFormat.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/mainwindow/frmMain.h"

namespace tl {

namespace {

const QLatin1String kSettings("Settings");
constexpr int kGridLinesCommand = 1043;
// Names longer than this are cut in a server database's title, to kFirstChars and "...".
constexpr int kLongName = 40;
constexpr int kFirstChars = 35;
// From this many megabytes on the title warns that the file nears the 2-gigabyte limit.
constexpr double kWarnMB = 1999.0;

QString StoredFontName() {
  return ReadSetting(kSettings, QStringLiteral("FontName"), QString(), false).ToString();
}

double StoredFontSize() {
  const double size = ReadSetting(kSettings, QStringLiteral("FontSize"), 0, true).ToDouble();
  return std::isfinite(size) ? size : 0.0;
}

// The list views draw no grid of their own: this delegate draws each cell's right and bottom
// edge while the view's property "GridLines" is true.
class GridLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    const auto* view = qobject_cast<const QAbstractItemView*>(parent());
    if (!view || !view->property("GridLines").toBool()) return;
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    const QRect r = option.rect;
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
  }
};

void SetListGridLines(QAbstractItemView* list, bool on) {
  if (!list) return;
  list->setProperty("GridLines", on);
  // A list that already has a delegate of its own keeps it; only the stock one is replaced.
  QAbstractItemDelegate* current = list->itemDelegate();
  const bool stock = current && current->metaObject() == &QStyledItemDelegate::staticMetaObject;
  if (stock && on) {
    list->setItemDelegate(new GridLineDelegate(list));
    current->deleteLater();
  }
  list->viewport()->update();
}

void SetWidgetFont(QWidget* widget, const QString& name, double size) {
  if (!widget) return;
  QFont font = widget->font();
  font.setFamily(name);
  font.setPointSizeF(size);
  widget->setFont(font);
}

}  // namespace

// ---- Caption ----

void frmMain::SetCaption(const QString& caption) { setWindowTitle(caption); }

void frmMain::UpdateMDBFileSize() {
  if (!bDBOpen) return;

  QString dbType;
  QString dbms;
  if (oConn) {
    if (const auto backEnd = clsDBIConnections::o(oConn)) dbType = backEnd->dbType;
    dbms = clsDBIConnections::DBMS(oConn);
  }

  QString title;
  const QString tail = QStringLiteral(") - ") + AppTitle;
  // A back-end that cannot be read is taken for a database file.
  if (!dbType.isEmpty() && dbType != QLatin1String("JET")) {
    // A server's database is named by its connection string's shown text.
    const QString shown = ShownReference(dbName);
    const QString name = shown.size() > kLongName ? shown.left(kFirstChars) + QStringLiteral("...") : shown;
    title = name + QStringLiteral(" (") + dbms + tail;
  } else {
    // A working database answers to the file back-end's kind; its title names what it is.
    if (oConn && ado::SqliteHandle(*oConn)) dbms = QStringLiteral("SQLite");
    dbSize = FileLength(dbFullName);
    // The size shown comes from the file's whole length: dbSize stops at the 32-bit limit, and a
    // file past 2 gigabytes would otherwise show as 2,048.00MB whatever its size.
    const qint64 bytes = FileExists(dbFullName) ? std::max<qint64>(QFileInfo(dbFullName).size(), 0) : 0;
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    dbSizeMB = PersonNumber(mb, 2);
    // A connection string taken for a file shows its name without its password.
    const QString shown = ShownReference(dbName);
    // A size that shows as zero (an empty or unreadable file) gives the back-end's form; tested on
    // the number, so that a locale writing "0,00" gets the same title.
    if (std::round(mb * 100.0) == 0.0)
      title = shown + QStringLiteral(" (") + dbms + tail;
    else if (mb >= kWarnMB)
      title = shown + GetMessageText(1210, QStringLiteral(" (!Warning: ")) + dbSizeMB + QStringLiteral("MB") + tail;
    else
      title = shown + QStringLiteral(" (") + dbSizeMB + QStringLiteral("MB") + tail;
  }
  SetCaption(title);
}

// ---- Fonts ----

void frmMain::SetFont(int16_t index) {
  const QString name = StoredFontName();
  const double size = StoredFontSize();
  if (name.isEmpty() || !(size > 0)) return;

  // The hidden label measures one line of the table font for the layout.
  SetWidgetFont(lblFontSize, name, size);
  if (lblFontSize) lblFontSize->adjustSize();
  SetWidgetFont(TreeView1, name, size);
  SetWidgetFont(ListView1, name, size);
  SetWidgetFont(lvAttachments, name, size);
  SetWidgetFont(TabStrip1, name, size);

  // The grid takes the size as a single-precision number, as it is stored.
  const double gridSize = static_cast<double>(static_cast<float>(size));
  for (const bool lineage : {false, true}) {
    for (QWidget* w : TableGrids(lineage, index)) {
      SetWidgetFont(w, name, gridSize);
      // Every row of a table grid back to the default height, which now follows the new font (a
      // lineage outline sizes its rows to their texts).
      auto* grid = qobject_cast<QTableView*>(w);
      if (!grid) continue;
      QHeaderView* rows = grid->verticalHeader();
      rows->setDefaultSectionSize(QFontMetrics(grid->font()).height() + 6);
      rows->reset();
    }
  }
}

void frmMain::ShowFont() {
  const QString name = StoredFontName();
  const double size = StoredFontSize();
  const bool preset = !name.isEmpty() && size > 0;

  QFontDialog dialog(this);
  dialog.setObjectName(QStringLiteral("CommonDialog1"));
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (preset) {
    QFont font(name);
    font.setPointSizeF(size);
    dialog.setCurrentFont(font);
  }
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (accepted) {
    const QFont chosen = dialog.selectedFont();
    ShowFontChosen(chosen.family(), chosen.pointSizeF());
  } else {
    // The dialog kept what it was given: the stored font, or nothing.
    ShowFontChosen(preset ? name : QString(), preset ? size : 0.0);
  }
}

void frmMain::ShowFontChosen(const QString& fontName, double fontSize) {
  if (fontName.isEmpty()) return;
  WriteSetting(kSettings, QStringLiteral("FontName"), fontName);
  WriteSetting(kSettings, QStringLiteral("FontSize"), Variant(static_cast<float>(fontSize)));
  SetFont(-1);
}

// ---- Grid lines ----

void frmMain::ShowGridLines(bool bToggle) {
  bGridLinesOn = ReadSetting(kSettings, QStringLiteral("GridLines"), 0, true).ToDouble() == 1;
  if (bToggle) {
    WriteSetting(kSettings, QStringLiteral("GridLines"), bGridLinesOn ? 0 : 1);
    bGridLinesOn = !bGridLinesOn;
  }
  if (oCmdBars) oCmdBars->ControlChecked(kGridLinesCommand, bGridLinesOn);
  SetListGridLines(ListView1, bGridLinesOn);
  SetListGridLines(lvAttachments, bGridLinesOn);
  for (QWidget* w : TableGrids(false, -1)) {
    auto* grid = qobject_cast<QTableView*>(w);
    grid->setShowGrid(bGridLinesOn);
    grid->setProperty("GridLines", bGridLinesOn);
  }
}

}  // namespace tl
