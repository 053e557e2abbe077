#pragma once
// The archive dialog: shows what a database archive holds (one row per file, then the total) and
// offers to extract it, print the list, copy it to the clipboard or send it to a worksheet.
//
// The workspace's extract command creates it, sets cabFile and fldr, fills the grid with
// FillGrid, sets the caption of framGrid and shows it, modeless, owned by its main window.
// Choosing a folder, opening a database, the print preview, worksheet output and translating the
// captions belong to other parts of the program; they reach the dialog through the hooks below.

#include <QString>

#include <functional>

#include "shared/Variant.h"
#include "shared/ui/GridWindow.h"

class QEvent;
class QGroupBox;
class QPushButton;
class QTableView;
class QTableWidget;

namespace tl {

struct ArchiveDialogHooks {
  // The folder picker: title, starting folder, owner; the chosen folder, empty when cancelled.
  // Without one the desktop's folder dialog is used.
  std::function<QString(const QString& title, const QString& initialFolder, QWidget* owner)> browseForFolder;
  // The main window's Open Database command, its file dialog first set to start in folder with
  // an empty file name.
  std::function<void(const QString& folder)> openDatabase;
  // The print preview: creates the preview window, centres it over owner, shows it without
  // waiting, lets pending events run, then lays out grid with title in the page header.
  std::function<void(QWidget* owner, QTableView* grid, const QString& title)> printGrid;
  // Copies every row and column of grid into a new sheet of the shared workbook.
  std::function<void(QTableView* grid, const QString& displayName, const QString& sheetName, const QString& comment,
                     bool append)>
      copyGridToExcel;
  // Gives the form the program icon and, outside English, the translated captions.
  std::function<void(QWidget* form)> localizeForm;
};

// Installs the hooks (all five at once) and returns the previous ones.
ArchiveDialogHooks SetArchiveDialogHooks(ArchiveDialogHooks hooks);

class frmArchive : public GridWindow {
  Q_OBJECT

 public:
  explicit frmArchive(QWidget* owner = nullptr);

  // Fills the grid from a ListArchive listing: headings "File Name", "File Size", "Date", one row
  // per file (sizes in KB, "#,###" + " KB"; the archive's marker file left out), then a "Total"
  // row with the size of every file in KB and in MB ("#,###.00" + " MB").
  void FillGrid(const CountFirstArray& listing);

  // Set by the opener before the dialog is shown.
  QString cabFile;  // the archive's path
  QString fldr;     // the folder last used for extraction, at first the archive's folder

  QPushButton* cmdExtract = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdPrint = nullptr;
  QPushButton* cmdCopy = nullptr;
  QPushButton* cmdToExcel = nullptr;
  QPushButton* cmdHelp = nullptr;

 public slots:
  void cmdExtract_Click();
  void cmdDone_Click();
  void cmdPrint_Click();
  void cmdCopy_Click();
  void cmdToExcel_Click();
};

}  // namespace tl
