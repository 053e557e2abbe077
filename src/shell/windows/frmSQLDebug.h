#pragma once
// The SQL debugger window (frmMsgBox): the window of SQL debug mode. It shows the SQL log
// "SQL.log" of the user data folder, runs SQL the user types against the root main window's
// database (a query's rows go to the grid), shows how the connection's back-end rewrites a
// statement, and records what it ran as blocks in front of the log text, newest first. In SQL
// debug mode it is also the program's message box, so that a message can be selected and copied.
//
// One instance for the whole run (oMsgBoxForm), made on first use. Closing unloads it: the log
// is saved when it changed, the position is remembered, the grid's recordset is closed, and the
// object stays to be loaded again, with the log read afresh, on its next use.
//
// The log file and the window's text: the window shows at most the last 20001 characters of a
// log longer than 25000 characters. When it closes after a change, the file becomes the part it
// did not show (unless the user cleared the log), then the window's text, then whatever other
// parts of the program appended to the file while the window was open, so closing the window
// never loses a line it did not let the user remove.
//
// User-interface thread only. While a statement runs nothing here yields to the event loop.

#include "data/ado/AdoFwd.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "data/access/StatementExec.h"

class QCheckBox;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace tl {

class FlexGrid;
class SqlDebugGridModel;

// ---- The log file as the window reads and rewrites it ----

// "SQL.log" in the user data folder.
QString SqlLogPath();

// The text of a log file as the window works with it: every line followed by CR LF.
QString SqlLogLines(const QString& fileText);

struct SqlLogSnapshot {
  QString fileText;  // the file as read (the base for telling what others append later)
  QString head;      // the start of the log that the window does not show
  QString shown;     // what the window shows
};
// Reads the log: over 25000 characters, only the last 20001 are shown. A missing or unreadable
// file gives an empty log.
SqlLogSnapshot ReadSqlLogSnapshot(const QString& path);

// The log file's text after the window closed with a change: head, the window's text, then
// what was appended to the file since fileAtLoad was read (all of fileNow when the file no
// longer starts with fileAtLoad, so nothing is lost when it was replaced meanwhile).
QString SqlLogOnClose(const QString& head, const QString& windowText, const QString& fileAtLoad,
                      const QString& fileNow);

// ---- The window ----

class frmMsgBox : public QDialog, public StatusForm {
  Q_OBJECT

 public:
  explicit frmMsgBox(QWidget* parent = nullptr);
  ~frmMsgBox() override;

  // ---- Controls ----
  QGroupBox* frameSQL = nullptr;
  QPlainTextEdit* txtMessage = nullptr;  // the message or the SQL history put in by the opener
  QPlainTextEdit* txtSQL = nullptr;      // the SQL to run
  FlexGrid* G = nullptr;                 // rows of the last query
  QGroupBox* frameButtons = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdRefreshTables = nullptr;
  QCheckBox* chkAutoRefresh = nullptr;
  QPushButton* cmdExec = nullptr;
  QPushButton* cmdTranslateSQL = nullptr;
  QPushButton* cmdClearSQL = nullptr;
  QGroupBox* Frame1 = nullptr;
  QPlainTextEdit* txtLog = nullptr;  // the SQL log text
  QPushButton* cmdSort = nullptr;
  QPushButton* cmdCopy2SQL = nullptr;
  QPushButton* cmdClearLog = nullptr;
  QPushButton* cmdEdit = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QPlainTextEdit* txtSQLRS = nullptr;       // out of sight: SQL for Execute into a recordset
  QPlainTextEdit* txtSQLRSError = nullptr;  // out of sight: its result line
  QPushButton* cmdExecRS = nullptr;         // out of sight

  // ---- Status sink ----
  std::optional<QString> Name() const override;
  // m1 to panel 1 and m2 to panel 2 of the status bar when given; pc and bSB are not used.
  void UpdateStatus(const std::optional<QString>& m1, const std::optional<QString>& m2 = std::nullopt,
                    std::optional<int> pc = std::nullopt, bool bSB = false) override;
  QString StatusPanel(int panel) const;

  // ---- Life cycle ----
  // Loads the window when it is not loaded: the log read afresh, the position restored.
  void EnsureLoaded();
  bool IsLoaded() const { return loaded_; }
  // The unload: saves a changed log, remembers the position, closes the grid's recordset.
  void Form_QueryUnload();

  // The log text as the window holds it (lines ending in CR LF).
  QString LogText() const { return logText_; }
  bool LogChanged() const { return bLogChanged; }
  // The recordset bound to the grid, or null.
  std::shared_ptr<ado::Recordset> Recordset() const { return rs_; }

 public slots:
  void cmdExec_Click();
  void cmdTranslateSQL_Click();
  void cmdExecRS_Click();
  void cmdSort_Click();
  void cmdCopy2SQL_Click();
  void cmdClearLog_Click();
  void cmdClearSQL_Click();
  void cmdEdit_Click();
  void cmdRefreshTables_Click();
  void cmdClose_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Escape unloads the window like its close box, so the log is saved then too.
  void reject() override { close(); }

 private:
  void Form_Load();
  // The database the window works on: the root main window's.
  std::shared_ptr<ado::Connection> Connection() const;
  void SetLogText(const QString& text);
  void PrependBlock(const QString& block);
  void AfterLogCommand();
  void BindGrid(std::shared_ptr<ado::Recordset> rs);
  void CloseRecordset();

  QLabel* panel1_ = nullptr;
  QLabel* panel2_ = nullptr;
  SqlDebugGridModel* model_ = nullptr;
  std::shared_ptr<ado::Recordset> rs_;
  QString logText_;
  QString logHead_;      // the part of the file the window does not show
  QString fileAtLoad_;   // the file as read at load or at the last Clear log
  bool bLogChanged = false;
  bool settingLog_ = false;
  bool loaded_ = false;
};

// The one SQL debugger window; null until first used.
extern QPointer<frmMsgBox> oMsgBoxForm;

// The window, made on first use.
frmMsgBox* MsgBoxForm();

// Puts text into the window's message field under caption and shows it: modal for a message of
// ShowMessage in SQL debug mode, modeless for the SQL Debug Mode command. A window already shown
// modeless is brought to the front with the new text instead of being made modal.
void ShowSqlDebugger(const QString& text, const QString& caption, bool modal);

// Deletes the window at the end of the program.
void ReleaseSqlDebugger();

}  // namespace tl
