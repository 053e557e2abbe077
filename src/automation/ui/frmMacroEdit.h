#pragma once
// The macro editor: one ".tl" file as plain text, the tables and views of the root window's
// database and the columns of the selected one (a double-click inserts the name at the caret),
// Save, Save As and Run. Modeless; the manager makes a new one for every Edit.
//
// Run saves first and runs the file it saved (after Save As, the new one). After a failed run the
// status box shows the error and the failing line is selected whole. Tab over a selection of more
// than one character indents the selected lines, Shift+Tab outdents them; Tab elsewhere types a
// tab character. Tab stops lie every 13 dialog units (13/4 of the average character width).

#include "shared/ui/FormRegistry.h"

#include <QPointer>
#include <QString>

#include <functional>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tl {

class frmMacroEdit : public DialogForm {
  Q_OBJECT

 public:
  explicit frmMacroEdit(QWidget* parent = nullptr);

  QString MacroName;           // as the manager lists it; the caption of the text frame
  QString MacroFile;           // the file edited: read at Initialize, written by Save and Run
  QPointer<QWidget> parentForm;  // the manager, hidden while a run goes on

  // Loads MacroFile, lists the tables and sets the captions. The arguments are not used; always true.
  bool Initialize(const std::vector<Variant>& args) override;

  // A TAB before every line of text (not after a final line break) / one leading blank or TAB
  // less on every line that has one. Line by line: the text itself is never rewritten otherwise.
  static QString IndentBlock(const QString& text);
  static QString OutdentBlock(const QString& text);

  // The Save As question (the file name proposed in, the chosen one out, empty for Cancel);
  // replaceable by tests. By default the desktop's save dialog.
  std::function<QString(const QString& proposed)> askSaveAs;

  QGroupBox* FrameEdit = nullptr;
  QPlainTextEdit* txt = nullptr;
  QPushButton* cmdRun = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdSave = nullptr;
  QPushButton* cmdSaveAs = nullptr;
  QGroupBox* frameTables = nullptr;
  QListWidget* lstTables = nullptr;
  QGroupBox* frameColumns = nullptr;
  QListWidget* lstSchema = nullptr;
  QLineEdit* txtStatus = nullptr;

  bool Changed() const { return changed_; }

 public slots:
  void cmdRun_Click();
  void cmdSave_Click();
  void cmdSaveAs_Click();
  void lstTables_DblClick();
  void lstSchema_DblClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape closes the way the Close button does, asking about changes.
  void reject() override;

 private:
  void LoadTableList();
  void LoadColumnList();
  void SetEditorCaptions();
  // Writes the text with CR LF line ends; says so when it cannot.
  // Writes the text to MacroFile; false (the text still marked changed) when it could not.
  bool SaveText();
  // True when the window may close (no changes, or saved, or not saved on purpose).
  bool AskSaveChanges();
  void InsertName(const QString& name);
  // Selects line (1-based) of the text whole; nothing when the text has fewer lines.
  void SelectLine(int line);
  void ShiftBlock(bool outdent);
  bool changed_ = false;
  bool closing_ = false;
};

}  // namespace tl
