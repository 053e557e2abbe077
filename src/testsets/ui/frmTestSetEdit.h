#pragma once
// The test-set editor: the whole text of one test set as plain text, with the names it may refer
// to (required tables and fields, parameters, the tables and fields the mappings know) in a list
// beside it; a double-click puts "$name$" into the text. Save stores the text in the test-set
// database and adds its required tables and fields to the mappings; Save As makes a new set of
// the same category. Run saves and runs the set in the manager's status panel. Next and Previous
// save and step to the neighbouring node of the manager's tree.
//
// The editor works on the manager's own test-set object and keeps it alive while it is open, so
// the set's working file is there until the last of them lets it go.
//
// Preview shows the set's status page; View Log and View Script open the data database's log and
// the script the last run left beside it. The editing aids of the text box are EditingAids'.

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QListWidget;
class QPushButton;
class QPlainTextEdit;

namespace tl {

namespace ts {
class clsTestSet;
}
class EditingAids;
class frmTestSets;

class frmTestSetEdit : public QDialog {
  Q_OBJECT

 public:
  explicit frmTestSetEdit(QWidget* parent = nullptr);

  // The text comes from the set's working file (MacroFile).
  bool Initialize(const std::shared_ptr<ts::clsTestSet>& tstSet, frmTestSets* pForm);
  bool Save();
  // Empty or unchanged names do nothing; false when the set could not be added.
  bool SaveAs(const QString& newName);
  // Save As with its input box.
  void AskSaveAs();
  void Run(bool debug = false);
  void Step(const QString& key);
  void Preview();
  void ViewLog();
  void ViewScript();
  // The names F10 marks: each required table and its fields.
  QStringList RequiredNames() const;

  // Opens a file in the desktop's program for it. Tests replace it: nothing is ever opened there.
  std::function<void(const QString& file)> shellOpen;
  EditingAids* aids;

  QString MacroFile;
  std::shared_ptr<ts::clsTestSet> testSet;
  bool bDirty = false;
  bool bMoved = false;

  QPlainTextEdit* txt;
  QListWidget* lstSchema;
  QPlainTextEdit* txtStatus;
  QPushButton *cmdRun, *cmdDebug, *cmdSave, *cmdSaveAs, *cmdPreview, *cmdLog, *cmdViewScript, *cmdCancel, *cmdNext, *cmdPrev;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Escape closes as the close box does, with the question about unsaved changes.
  void reject() override;

 private:
  void FillSchemaList();
  // Nothing to run, show or open: a beep, and the reason in the status box.
  void Tell(const QString& why);
  void UpdateCaption();
  QPointer<frmTestSets> parentForm_;
  bool bLoading_ = false;
};

}  // namespace tl
