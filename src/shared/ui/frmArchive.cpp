#include "shared/ui/frmArchive.h"

#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

#include "shared/AppGlobals.h"
#include "shared/DatabaseArchive.h"
#include "shared/Log.h"
#include "shared/VbFormat.h"
#include "shared/PersonText.h"

namespace tl {

namespace {

ArchiveDialogHooks& Hooks() {
  static ArchiveDialogHooks hooks;
  return hooks;
}

}  // namespace

ArchiveDialogHooks SetArchiveDialogHooks(ArchiveDialogHooks hooks) {
  ArchiveDialogHooks previous = std::move(Hooks());
  Hooks() = std::move(hooks);
  return previous;
}

frmArchive::frmArchive(QWidget* owner) : GridWindow(owner, QStringLiteral("frmArchive")) {
  setWindowTitle(QStringLiteral("Archive Contents"));
  copyHeadings_ = true;

  cmdExtract = MakeButton("cmdExtract", QStringLiteral("&Extract"),
                          QStringLiteral("Extract files from archive to a location on disk"));
  cmdPrint = MakeButton("cmdPrint", QStringLiteral("&Print"), QStringLiteral("Print archive directory grid"));
  cmdCopy = MakeButton("cmdCopy", QStringLiteral("&Copy"),
                       QStringLiteral("Copy archive directory grid to the clipboard"));
  cmdToExcel = MakeButton("cmdToExcel", QStringLiteral("E&xcel"), QStringLiteral("Copy to Excel"));
  cmdDone = MakeButton("cmdDone", QStringLiteral("&Done"), QStringLiteral("Close archive"));
  cmdHelp = MakeButton("cmdHelp", QStringLiteral("&Help"), QString());
  cmdHelp->setVisible(false);

  LayOut({cmdExtract, cmdPrint, cmdCopy, cmdToExcel, cmdDone, cmdHelp});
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
  Grid->setHorizontalHeaderLabels({GetMessageText(1183, QStringLiteral("File Name")),
                                   GetMessageText(1184, QStringLiteral("File Size")), GetMessageText(446, QStringLiteral("Date"))});
  auto sizeItem = [](const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
  };
  // Sizes in kilobytes as "#,###" shows them: a file under half a kilobyte reads " KB".
  auto kb = [](double bytes) { return FormatLocal(Variant(bytes / 1024.0), QStringLiteral("#,###")) + QStringLiteral(" KB"); };
  Grid->setRowCount(0);
  int row = 0;
  for (int i = 1; i <= n; ++i) {
    const QString entry = i < static_cast<int>(listing.size()) ? listing[i].ToString() : QString();
    const QString name = entry.section(QLatin1Char('|'), 2);
    // The archive's own marker file is no content of the user's (exact name, letter case counts).
    if (name == ArchiveManifestName()) continue;
    Grid->setRowCount(row + 1);
    Grid->setItem(row, 0, new QTableWidgetItem(name));
    Grid->setItem(row, 1, sizeItem(kb(entry.section(QLatin1Char('|'), 1, 1).toDouble())));
    Grid->setItem(row, 2, new QTableWidgetItem(entry.section(QLatin1Char('|'), 0, 0)));
    ++row;
  }
  // The total counts every file of the archive, the marker included.
  const double total = n + 1 < static_cast<int>(listing.size()) ? listing[n + 1].ToDouble() : 0;
  Grid->setRowCount(row + 1);
  Grid->setItem(row, 0, new QTableWidgetItem(GetMessageText(1102, QStringLiteral("Total"))));
  Grid->setItem(row, 1, sizeItem(kb(total)));
  Grid->setItem(row, 2, sizeItem(FormatLocal(Variant(total / 1048576.0), QStringLiteral("#,###.00")) + QStringLiteral(" MB")));
  Grid->resizeColumnsToContents();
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

void frmArchive::cmdCopy_Click() { CopyAll(true); }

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

}  // namespace tl
