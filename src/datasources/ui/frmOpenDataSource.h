#pragma once
// The open-database manager "Open Database": one outline list of working and Access files, data
// links, ODBC sources and drivers and recent databases, with the commands on the selected row.
// Normal mode opens the chosen source through the owner window's OpenDBForm; export mode
// ("Select Destination Database") opens it itself into ExportConnection, retrying once with a
// password after an authentication failure.
//
// The owner is reached late-bound: OpenDBForm(QString) -> bool and mnuFileOpenSample_Click() are
// invoked by name, and the open database is read from the owner's "dbFullName" (a frmMain's field,
// or a dynamic property of another window).

#include "datasources/DataSourceList.h"
#include "shared/ui/FormRegistry.h"

#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tl {

// The text of the destination opened last in export mode (ExportConnection holds its connection).
extern QString ExportDataSource;

class frmOpenDataSource : public DialogForm {
  Q_OBJECT

 public:
  explicit frmOpenDataSource(QWidget* parent = nullptr);

  // args: the owner window (WidgetVariant), the export flag. Always true.
  bool Initialize(const std::vector<Variant>& args) override;
  bool Initialize(QWidget* pForm, bool bExportFlag);

  void LoadDataSourceList();
  void UpdateCommandStates();
  // The Open command on the current row.
  void cmdDone_Click();
  bool OpenChosenSource(const QString& text);
  // The file dialog: an empty kind for database files, "udl" for links; the path or "".
  QString BrowseForDatabaseFile(const QString& kind);
  // Properties: the link editor for a link row (a new link from the "New..." row), the file's
  // properties for a working or Access file row.
  void cmdProperties_Click();
  void cmdRename_Click();
  void cmdDelete_Click();
  void cmdDuplicate_Click();
  // The list as it stands (headings, every row, the hidden Tags column) to the sheet "Databases".
  void cmdCopyToExcel_Click();

  // Makes the row at this index of the list current (1 = first row under the heading).
  bool SelectListRow(int row);
  // The row that is current; an empty row when none.
  DataSourceRow CurrentRow() const;
  QTreeWidget* Grid() const { return grid_; }

  // Explore: the row's folder in the desktop's file manager (the file-DSN folder for ODBC rows).
  void cmdExplore_Click();

  // The one-line input box for a new link's description: prompt, title and default in; the text
  // typed, empty for Cancel. Defaults to the workspace's askText, else the desktop's input dialog.
  std::function<QString(const QString& prompt, const QString& title, const QString& preset)> askText;

  // Replaces the desktop's opening of a folder or file (tests): the path; true when opened.
  static std::function<bool(const QString&)>& DesktopOpenHook();
  // Replaces the desktop's file dialog (tests): title, filter, folder in; the path or "".
  static std::function<QString(QWidget*, const QString&, const QString&, const QString&)>& FileDialogHook();

 private:
  QString OpenDatabaseOfOwner() const;
  QTreeWidgetItem* ItemAt(int row) const;
  void AfterRename();
  void ShowOdbcSetup();
  // Asks for the new link's description and writes it; the list is rebuilt with it selected.
  void SaveLink(const QString& connection);
  // Covers the workspace of the owner window (else of the first main window), 4 pixels in.
  void PlaceOverWorkspace();
  // The row index (as SelectListRow counts) of the item; 0 when it is not in the list.
  int RowOf(const QTreeWidgetItem* item) const;
  // Type narrow, Name and Path fitted; Name gives way so that Path shows whole.
  void FitColumns();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> parentForm_;
  bool bExportFlag_ = false;
  bool bLoading_ = false;
  QString fileDsnFolder_;
  QString oldCellText_;
  QTreeWidget* grid_ = nullptr;
  QLabel* status1_ = nullptr;
  QLabel* status2_ = nullptr;
  QTreeWidgetItem* editedItem_ = nullptr;  // the row whose Name cell Rename is editing
  QPushButton *cmdDone_ = nullptr, *cmdProperties_ = nullptr, *cmdRename_ = nullptr, *cmdDuplicate_ = nullptr,
              *cmdExplore_ = nullptr, *cmdDelete_ = nullptr, *cmdRefresh_ = nullptr, *cmdCancel_ = nullptr,
              *cmdHelp_ = nullptr;
  // The context menu's items with the button each one runs (their enabled states go together).
  std::vector<std::pair<QPushButton*, QAction*>> contextItems_;
};

// Registers the window under "frmOpenDataSource" and installs it as the workspace's
// showDataSourceManager.
void RegisterOpenDataSourceForm();

}  // namespace tl
