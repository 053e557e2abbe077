#include "shared/ui/frmArchive.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "shared/AppGlobals.h"
#include "shared/DatabaseArchive.h"
#include "shared/Log.h"

namespace tl {

namespace {

ArchiveDialogHooks& Hooks() {
  static ArchiveDialogHooks hooks;
  return hooks;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(tip);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

ArchiveDialogHooks SetArchiveDialogHooks(ArchiveDialogHooks hooks) {
  ArchiveDialogHooks previous = std::move(Hooks());
  Hooks() = std::move(hooks);
  return previous;
}

frmArchive::frmArchive(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmArchive"));
  setWindowTitle(QStringLiteral("Archive Contents"));
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);

  framGrid = new QGroupBox(this);
  framGrid->setObjectName(QStringLiteral("framGrid"));
  Grid = new QTableWidget(framGrid);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  Grid->verticalHeader()->setVisible(false);
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->installEventFilter(this);
  auto* gridLayout = new QVBoxLayout(framGrid);
  gridLayout->addWidget(Grid);

  cmdExtract = MakeButton(this, "cmdExtract", QStringLiteral("&Extract"),
                          QStringLiteral("Extract files from archive to a location on disk"));
  cmdPrint = MakeButton(this, "cmdPrint", QStringLiteral("&Print"), QStringLiteral("Print archive directory grid"));
  cmdCopy = MakeButton(this, "cmdCopy", QStringLiteral("&Copy"),
                       QStringLiteral("Copy archive directory grid to the clipboard"));
  cmdToExcel = MakeButton(this, "cmdToExcel", QStringLiteral("E&xcel"), QStringLiteral("Copy to Excel"));
  cmdDone = MakeButton(this, "cmdDone", QStringLiteral("&Done"), QStringLiteral("Close archive"));
  cmdHelp = MakeButton(this, "cmdHelp", QStringLiteral("&Help"), QString());
  cmdHelp->setVisible(false);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {cmdExtract, cmdPrint, cmdCopy, cmdToExcel, cmdDone, cmdHelp}) buttons->addWidget(b);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(framGrid, 1);
  layout->addLayout(buttons);
  resize(640, 360);

  connect(cmdExtract, &QPushButton::clicked, this, &frmArchive::cmdExtract_Click);
  connect(cmdDone, &QPushButton::clicked, this, &frmArchive::cmdDone_Click);
  connect(cmdPrint, &QPushButton::clicked, this, &frmArchive::cmdPrint_Click);
  connect(cmdCopy, &QPushButton::clicked, this, &frmArchive::cmdCopy_Click);
  connect(cmdToExcel, &QPushButton::clicked, this, &frmArchive::cmdToExcel_Click);

  if (Hooks().localizeForm) Hooks().localizeForm(this);
}

void frmArchive::FillGrid(const CountFirstArray& listing) {
  const int n = listing.empty() ? 0 : std::max(0, listing[0].ToLong());
  Grid->clear();
  Grid->setColumnCount(3);
  Grid->setHorizontalHeaderLabels(
      {QStringLiteral("File Name"), QStringLiteral("File Size"), QStringLiteral("Date")});
  Grid->setRowCount(n + 1);
  auto sizeItem = [](const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
  };
  for (int i = 1; i <= n; ++i) {
    const QString entry = i < static_cast<int>(listing.size()) ? listing[i].ToString() : QString();
    Grid->setItem(i - 1, 0, new QTableWidgetItem(entry.section(QLatin1Char('|'), 2)));
    Grid->setItem(i - 1, 1, sizeItem(entry.section(QLatin1Char('|'), 1, 1)));
    Grid->setItem(i - 1, 2, new QTableWidgetItem(entry.section(QLatin1Char('|'), 0, 0)));
  }
  const QString total = n + 1 < static_cast<int>(listing.size()) ? listing[n + 1].ToString() : QString();
  Grid->setItem(n, 0, new QTableWidgetItem(QStringLiteral("Total")));
  Grid->setItem(n, 1, sizeItem(total));
  Grid->setItem(n, 2, new QTableWidgetItem(QString()));
  Grid->resizeColumnsToContents();
}

QString frmArchive::GridText(int row1, int col1, int row2, int col2, bool withHeadings) const {
  QStringList lines;
  if (withHeadings) {
    QStringList cells;
    for (int c = col1; c <= col2; ++c) {
      const QTableWidgetItem* h = Grid->horizontalHeaderItem(c);
      cells << (h ? h->text() : QString());
    }
    lines << cells.join(QLatin1Char('\t'));
  }
  for (int r = row1; r <= row2; ++r) {
    QStringList cells;
    for (int c = col1; c <= col2; ++c) {
      const QTableWidgetItem* item = Grid->item(r, c);
      cells << (item ? item->text() : QString());
    }
    lines << cells.join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n'));
}

void frmArchive::cmdExtract_Click() {
  const QString title = GetMessageText(476, QStringLiteral("Select destination folder"));
  if (Hooks().browseForFolder)
    fldr = Hooks().browseForFolder(title, fldr, this);
  else
    fldr = QFileDialog::getExistingDirectory(this, title, fldr);
  if (fldr.isEmpty()) return;

  // After a failed extraction (already reported) there is nothing to open; the dialog stays so
  // the user can pick another folder.
  if (!ExtractArchive(cabFile, fldr)) return;

  const QString prompt = GetMessageText(477, QStringLiteral("Archived contents extracted to:")) +
                         QStringLiteral("\n\n") + fldr + QStringLiteral("\n\n") +
                         GetMessageText(478, QStringLiteral("Would you like to open the extracted database(s)?"));
  const int answer = CurrentMessageSink().Show(prompt, vbYesNo | vbQuestion, GetMessageText(450, QStringLiteral("Confirm")));
  if (answer == vbYes) {
    hide();
    if (Hooks().openDatabase) Hooks().openDatabase(fldr);
  }
  close();
}

void frmArchive::cmdDone_Click() { close(); }

void frmArchive::cmdPrint_Click() {
  if (!Hooks().printGrid) {
    ShowMessage(QStringLiteral("Printing is not available: no print preview is installed."), vbInformation);
    return;
  }
  Hooks().printGrid(this, Grid, framGrid->title());
}

void frmArchive::cmdCopy_Click() {
  SelectAllCells();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(GridText(0, 0, Grid->rowCount() - 1, Grid->columnCount() - 1, true));
  ShowMessage(GetMessageText(475, QStringLiteral("Contents of grid copied to clipboard.")), vbInformation);
}

void frmArchive::cmdToExcel_Click() {
  if (!Hooks().copyGridToExcel) {
    ShowMessage(QStringLiteral("Worksheet output is not available: no Excel output is installed."), vbInformation);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Hooks().copyGridToExcel(Grid, GetMessageText(-1, QStringLiteral("Archive Grid")),
                          GetMessageText(-1, QStringLiteral("Archives")), GetMessageText(-1, QStringLiteral("Archives")),
                          true);
  QApplication::restoreOverrideCursor();
}

void frmArchive::SelectAllCells() {
  Grid->clearSelection();
  if (Grid->rowCount() == 0 || Grid->columnCount() == 0) return;
  Grid->setRangeSelected(QTableWidgetSelectionRange(0, 0, Grid->rowCount() - 1, Grid->columnCount() - 1), true);
}

// The selection is one block (contiguous selection). When it is the whole grid the headings go
// along, as they do for the Copy button.
void frmArchive::CopySelection() {
  const QList<QTableWidgetSelectionRange> ranges = Grid->selectedRanges();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  if (ranges.isEmpty()) return;
  const QTableWidgetSelectionRange& r = ranges.first();
  const bool whole = r.topRow() == 0 && r.leftColumn() == 0 && r.bottomRow() == Grid->rowCount() - 1 &&
                     r.rightColumn() == Grid->columnCount() - 1;
  clipboard->setText(GridText(r.topRow(), r.leftColumn(), r.bottomRow(), r.rightColumn(), whole));
}

bool frmArchive::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Grid && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    const bool ctrlA = text == QString(QChar(1)) || key->matches(QKeySequence::SelectAll);
    const bool ctrlC = text == QString(QChar(3)) || key->matches(QKeySequence::Copy);
    if (ctrlA) {
      SelectAllCells();
      return true;
    }
    if (ctrlC) {
      CopySelection();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tl
