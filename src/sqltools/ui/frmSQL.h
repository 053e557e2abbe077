#pragma once
// The SQL Explorer: free SQL typed in the program's dialect and run against the main window's
// database, or against an ODBC data source the window opens itself; each statement that gives
// rows opens a result window that reads only the rows it shows. Lists of tables, fields, command
// words and functions and an operator pad insert text at the caret. One per program (the main
// window's "SQL Explorer" command brings an open one to the front).
//
// The main window's connection is never closed here; a connection the window opened itself is
// closed when another replaces it and when the window closes.

#include "shared/ui/FormRegistry.h"
#include "sqltools/CriteriaEditing.h"

#include <QPointer>

#include "shell/options/clsMRU.h"

#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}
class frmMain;

class frmSQL : public DialogForm {
  Q_OBJECT
 public:
  explicit frmSQL(QWidget* parent = nullptr);
  ~frmSQL() override;

  // (connection, table key (unused), main window). Always true.
  bool Initialize(const std::vector<Variant>& args) override;
  bool Open(const std::shared_ptr<ado::Connection>& conn, frmMain* pForm);

  QPlainTextEdit* txtSQL = nullptr;
  QPushButton* cmdExecSQL = nullptr;
  QPushButton* cmdOpen = nullptr;
  QPushButton* cmdSave = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdClear = nullptr;
  QListWidget* lstSQLCommands = nullptr;
  QListWidget* lstFields = nullptr;
  QListWidget* lstFunctions = nullptr;
  QListWidget* lstTables = nullptr;
  QPushButton* cmdOpenTable = nullptr;
  QPushButton* cmdDateLiteral = nullptr;
  std::map<int, QPushButton*> cmdOperators;
  QLabel* lblSQL = nullptr;
  QComboBox* lstDS = nullptr;
  QStringList lstDS1;  // one key per entry of lstDS: "DSN=i", "DRV=i" or empty for a heading
  QPushButton* cmdOpenDataSource = nullptr;
  QCheckBox* chkRS = nullptr;
  // Browse and Drop of the selected table, reached by their access keys only (Alt+B, Alt+D).
  QPushButton* cmdBrowse = nullptr;
  QPushButton* cmdDrop = nullptr;
  // The statements run last, newest first (the recent-item list on "SQLMRU"); choosing one puts
  // it back into the editor.
  QComboBox* cboRecentSQL = nullptr;

  void cmdExecSQL_Click();
  void ExecStatement(const QString& sql);
  void cmdOpen_Click();
  void cmdSave_Click();
  void cmdOpenDataSource_Click();
  void cmdOpenTable_Click();
  void cmdBrowse_Click();
  void cmdDrop_Click();
  // Puts recent statement `index` (0 = the newest) into the editor.
  void RecentSQL_Click(int index);
  // The recent statements as stored, newest first.
  QStringList RecentStatements() const;
  void InsertText(const QString& text, bool bCommaRule);
  void FieldDoubleClick(int row);
  void LoadTables();
  void LoadFields(const QString& table);

  // Replaceable for tests: the file of Open and Save (empty: cancelled); the rest of a connection
  // string for a driver chosen in the data-source list (empty: cancelled); the result windows.
  std::function<QString(bool save, const QString& current)> chooseFile;
  std::function<QString(const QString& driver)> askConnectionString;
  std::function<void(QWidget* window)> showResult;
  // The table Browse opens, shown modal and owned by this window (tests close it at once).
  std::function<void(QWidget* window)> showBrowse;

  std::shared_ptr<ado::Connection> Connection() const { return conn_; }
  int ConnectionKind() const { return connectionKind_; }
  QString LastSQLFile() const { return lastSqlFile_; }
  int ResultWindowsOpened() const { return resultWindows_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LoadDataSources();
  void LoadLists();
  void ReplaceConnection(const std::shared_ptr<ado::Connection>& conn, bool own);
  void AddRecentStatement(const QString& sql);
  void LoadRecentList();
  ExprEdit EditState() const;
  void SetEditState(const ExprEdit& e);

  std::shared_ptr<ado::Connection> conn_;
  bool ownConn_ = false;
  QPointer<frmMain> parentForm_;
  int connectionKind_ = 0;
  QString lastSqlFile_;
  int wordPosition_ = 0;
  bool initializing_ = false;
  int resultWindows_ = 0;
  std::unique_ptr<clsMRU> recent_;
};

void RegisterSqlExplorerForm();

}  // namespace tl
