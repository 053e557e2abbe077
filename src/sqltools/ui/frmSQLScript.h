#pragma once
// The SQL script window: edits one ".tlSQL" file and runs it with its own interpreter (run,
// single step, pause, breakpoints, set next statement). Rows of the editor are statement numbers.
// The next statement has a coloured background, the caret's row another while a run is being
// followed; the gutter shows row numbers and breakpoint marks.
//
// While a script runs the editor is read-only and Open and Close wait: the interpreter lets
// window events run between statements, and a text or a window that changed under it would leave
// it running statements that no longer exist.

#include "shared/ui/FormRegistry.h"
#include "sqltools/clsBatch.h"

#include <QPlainTextEdit>

#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;

namespace tl {

// The editor with a gutter of row numbers and breakpoint marks.
class ScriptEditor : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit ScriptEditor(QWidget* parent = nullptr);
  int GutterWidth() const;
  void PaintGutter(QPaintEvent* e);
  // Rows (1-based) with a breakpoint mark.
  std::vector<int> marks;
  bool HasMark(int row) const;
  void ToggleMark(int row);
  // Background colours of the caret row and of the next statement (0: none).
  int highlightRow = 0;
  int statementRow = 0;
  void RefreshColours();
  QWidget* gutter = nullptr;

 protected:
  void resizeEvent(QResizeEvent* e) override;
};

class frmSQLScript : public DialogForm {
  Q_OBJECT
 public:
  explicit frmSQLScript(QWidget* parent = nullptr);
  ~frmSQLScript() override;

  // (connection, script path or table key, [script path,] owner window). Always true, also when
  // the script does not parse.
  bool Initialize(const std::vector<Variant>& args) override;
  bool Open(const std::shared_ptr<ado::Connection>& conn, const QString& path);

  ScriptEditor* ScriptEdit = nullptr;
  QGroupBox* grpSource = nullptr;
  QGroupBox* grpControls = nullptr;
  QGroupBox* grpButtons = nullptr;
  QPushButton* cmdRun = nullptr;
  QPushButton* cmdStep = nullptr;
  QPushButton* cmdPause = nullptr;
  QPushButton* cmdSetNextStatement = nullptr;
  QPushButton* cmdSetBP = nullptr;
  QPushButton* cmdOpenScript = nullptr;
  QPushButton* cmdSaveScript = nullptr;
  QPushButton* cmdSaveScriptAs = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdFind = nullptr;
  QPushButton* cmdReplace = nullptr;
  QLabel* panelState = nullptr;
  QLabel* panelCaret = nullptr;

  void cmdRun_Click();
  void cmdStep_Click();
  void cmdPause_Click();
  void cmdSetBP_Click();
  void cmdSetNextStatement_Click();
  void cmdSaveScript_Click();
  void cmdSaveScriptAs_Click();
  void cmdOpenScript_Click();
  // Find: the next occurrence after the caret (letter case ignored), from the top again at the
  // end. Replace: every occurrence; the count shows in the status bar.
  void cmdFind_Click();
  void cmdReplace_Click();

  // Chooses the file of Open and Save As (a file dialog in the program; tests replace it). An
  // empty answer cancels.
  std::function<QString(bool save, const QString& current)> chooseFile;
  // Asks what to find (and with replace, what to put instead); false cancels. Tests replace it.
  std::function<bool(bool replace, QString& find, QString& with)> askFind;

  clsBatch& Batch() { return batch_; }
  int NextStatement() const { return next_; }
  bool Modified() const { return modified_; }
  bool Running() const { return running_; }
  QString ScriptPath() const { return path_; }
  void MoveCaretToRow(int row);
  int CaretRow() const;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  bool Parse();
  void ReportParseError();
  bool WriteScript();
  void RefreshSaveButtons();
  void OnCaretMoved();
  void SetDebugButtons(bool idle);
  void LoadFile(const QString& path);

  std::shared_ptr<ado::Connection> conn_;
  clsBatch batch_;
  QString path_;
  int next_ = 1;
  bool modified_ = false;
  bool followCaret_ = false;
  bool running_ = false;
  bool loading_ = false;
  QString lastFind_;
};

void RegisterSqlScriptForm();

}  // namespace tl
