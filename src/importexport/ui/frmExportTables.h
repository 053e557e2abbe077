#pragma once
// The two export dialogs "Export Tables". frmExportTables writes the checked tables of the open
// working database to files in one of the export formats (a folder for formats that keep one
// table per file, else one file), recording each export; frmExportTablesNew copies them into the
// destination data source the user opened (ExportConnection), each under a new unique name.
//
// Settings (section "Settings"): LastExportFolder, LastExportFileFolder.

#include "shared/ui/FormRegistry.h"

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}

class frmExportTables : public DialogForm {
  Q_OBJECT

 public:
  explicit frmExportTables(QWidget* parent = nullptr);
  ~frmExportTables() override;

  bool Initialize(const std::vector<Variant>& args) override;

  QListWidget* lstDBTables = nullptr;
  QListWidget* lstDS = nullptr;
  QLabel* lblConnectionString = nullptr;
  QPushButton* cmdSelectAll = nullptr;
  QPushButton* cmdSelectNone = nullptr;
  QPushButton* cmdExport = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdHelp = nullptr;

  // The folder and file questions; tests replace them (an empty answer is Cancel).
  using FolderChooser = std::function<QString(QWidget* owner, const QString& title, const QString& start)>;
  using FileChooser = std::function<QString(QWidget* owner, const QString& title, const QString& filter, const QString& start)>;
  static FolderChooser SetFolderChooser(FolderChooser chooser);
  static FileChooser SetFileChooser(FileChooser chooser);

  void LoadExportFormats();
  QString ChooseExportFile(const QString& filter, const QString& initialFolder);
  void RecordExportMacro(const QString& table, const QString& newName, const QString& path, const QString& format);

 public slots:
  void lstDS_Click();
  void cmdExport_Click();

 private:
  std::shared_ptr<ado::Connection> conn_;
};

class frmExportTablesNew : public DialogForm {
  Q_OBJECT

 public:
  explicit frmExportTablesNew(QWidget* parent = nullptr);
  ~frmExportTablesNew() override;

  bool Initialize(const std::vector<Variant>& args) override;

  QListWidget* lstDBTables = nullptr;
  QLabel* lblDestDB = nullptr;
  QListWidget* lstDestDBTables = nullptr;
  QPushButton* cmdSelectAll = nullptr;
  QPushButton* cmdSelectNone = nullptr;
  QPushButton* cmdExport = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdHelp = nullptr;

  void LoadDestinationTables();

 public slots:
  void cmdExport_Click();

 private:
  std::shared_ptr<ado::Connection> conn_;
};

// The user tables of a connection, in catalogue order (what the export lists offer).
QStringList ExportableTables(const std::shared_ptr<ado::Connection>& conn);

// Copies Table of SrcConn into DstConn under svUniqueTableName(DstConn, "", NewName) and answers
// the name used; empty when nothing was copied. A copy cut short by Cancel is dropped again.
QString svCopyTableToConnectionNamed(const std::shared_ptr<ado::Connection>& SrcConn, const QString& Table,
                                     const std::shared_ptr<ado::Connection>& DstConn, const QString& NewName);

void InstallExportForms();

}  // namespace tl
