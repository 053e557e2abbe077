#pragma once
// The ODBC import dialog "Import Table(s)": data sources and drivers on the left, the chosen
// source's tables, views, system tables and procedures (by the four Show boxes) in the middle,
// each ticked object imported into a new table of the open database. The connection is held in
// a slot of the ODBC layer; the log-in prompt asks for what the source's text lacks. Closed after
// a run without failures (the main window then opens the last table made), shown again after one.
//
// Settings (section "Settings"): ImportODBCShowTables, ImportODBCShowViews,
// ImportODBCShowSystemTables, ImportODBCShowProcs.

#include "shared/ui/FormRegistry.h"

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}

class frmImportODBC : public DialogForm {
  Q_OBJECT

 public:
  explicit frmImportODBC(QWidget* parent = nullptr);
  ~frmImportODBC() override;

  bool Initialize(const std::vector<Variant>& args) override;

  QListWidget* lstDS = nullptr;
  QListWidget* lstTables = nullptr;
  QGroupBox* fraTables = nullptr;
  QCheckBox* chkShowTables = nullptr;
  QCheckBox* chkShowViews = nullptr;
  QCheckBox* chkShowSystemTables = nullptr;
  QCheckBox* chkShowProcs = nullptr;
  QPushButton* cmdSelectAll = nullptr;
  QPushButton* cmdTableProperties = nullptr;
  QPushButton* cmdSelectNone = nullptr;
  QPushButton* cmdImport = nullptr;
  QPushButton* cmdDataSources = nullptr;
  QPushButton* cmdSQL = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdHelp = nullptr;

  int slot() const { return slot_; }
  QString customSQL;

  // The object name of a list row: the text before its first "(", trimmed.
  static QString StripListSuffix(const QString& rowText);

  // What the Data Sources button opens (the user's ~/.odbc.ini in the desktop's editor); tests
  // replace it. The list is read again afterwards.
  using IniOpener = std::function<void(const QString& path)>;
  static IniOpener SetIniOpener(IniOpener opener);
  // The input box of Advanced...; tests replace it (answers nothing for Cancel).
  using SqlAsker = std::function<std::optional<QString>(QWidget* owner, const QString& current)>;
  static SqlAsker SetSqlAsker(SqlAsker asker);

 public slots:
  void lstDS_Click();
  void LoadTableList();
  void cmdSQL_Click();
  void cmdImport_Click();
  void cmdDataSources_Click();
  void cmdTableProperties_Click();

 protected:
  void done(int result) override;

 private:
  void LoadSourceList();
  int CheckedCount() const;

  std::shared_ptr<ado::Connection> conn_;
  int slot_ = 0;
  bool loading_ = false;
  QStringList keys_;
};

// The table preview "frmImportODBCShowTable": the first rows of one object, or of one statement,
// read through the caller's ODBC slot. Returns the dialog (the caller shows it).
QWidget* frmImportODBCShowTable(QWidget* owner, int slot, const QString& objectName, int maxRows = 100);

// The log-in prompt the ODBC layer asks where a connection text lacks something; installed with
// the import dialogs.
void InstallODBCLogInPrompt();

}  // namespace tl
