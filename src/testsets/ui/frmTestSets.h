#pragma once
// The test-set manager: one window over one test-set database, with the tree of categories and
// test sets on the left and, on the right, the overview page of the database or a category, the
// properties page of a test set with its parameter form, and the run status panel. Links of the
// pages are commands ("tl." + word + "." + arguments, form fields in the query). At most one
// exists; while it does it is the manager display the relays report to.

#include "shared/ui/FormRegistry.h"
#include "shared/ui/WebView.h"
#include "testsets/ParameterForm.h"
#include "testsets/TestSetBatch.h"

#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tl {

namespace ado {
class Connection;
}
namespace ts {
class clsTestSet;
}
class frmMain;

class frmTestSets : public DialogForm, public TestSetRunDisplay {
  Q_OBJECT

 public:
  explicit frmTestSets(QWidget* parent = nullptr);
  ~frmTestSets() override;

  // args: the main window's connection, its current table key, the database tag, the main window.
  bool Initialize(const std::vector<Variant>& args) override;
  // Opens the test-set database of tag: "Advanced" (the last one used), "stock", "stock!" (and run
  // all at once), a file name in the user's "TestSets" folder, or a full path.
  bool OpenTestSetDB(const QString& tDB);
  void CloseTestSetDB();
  // Copies the open database as name (+ " TestSets.db" unless the name ends in "TestSets") in its
  // folder and continues on the copy. The message that refused the name or the copy, or empty on
  // success; the window keeps the old database whenever the copy or its opening fails.
  QString SaveTestSetsAs(const QString& name);
  void LoadTestSetsTree();
  // Selects the node of key ("" the first node), shows its page.
  bool TreeSelect(const QString& key);
  QString SelectedKey() const;
  QTreeWidgetItem* FindNode(const QString& key) const;
  // The ready sets in tree order.
  std::vector<ReadyTestSet> ReadySets() const;
  // A page link: address and form fields as the page sent them.
  void HandleCommand(const QString& address, const FormValues& fields);
  void RunTestSetsCommand(const QString& category, long long id, bool bCheckConfigured);

  // TestSetRunDisplay
  void UpdateStatus(const std::optional<QString>& m1, const std::optional<QString>& m2, int pc) override;
  void UpdateTestSetProgress(int pc) override;
  void ShowTestSetStatus() override;
  void CloseTestSetStatus() override;
  void UpdateTestSetBrowser(const QString& htmlfile) override;
  void UpdateOverallTestSetProgress(const QString& tsName, int n, int ntr) override;
  void UpdateTestSetStatusComplete(TestSetRunEnd end) override;
  void EnableManagerControls(bool enabled) override;
  void SetBusyCursor(bool busy) override;

  Q_INVOKABLE void AutoRun();

  // A drop of node onto target in the tree: a test set goes into a category (as its last) or after
  // a test set (in that one's category); a category or the overview node goes after the category
  // of the target, never inside one. Writes the new category and orders. False when refused.
  bool DropTreeNode(QTreeWidgetItem* node, QTreeWidgetItem* target);
  void RenumberTreeOrder();
  // The description editors of the database and of a category (the text editor, modal). editor
  // lets tests drive the editor before it is shown.
  void EditDescription(const std::function<void(class frmTextEditor&)>& drive = nullptr);

  // The pickers of the mapping links (PickTable / PickField); tests put their answers here.
  std::function<QString(const QString& caption, const QString& current)> pickTable;
  std::function<QString(const QString& table, const QString& caption, const QString& fieldType, const QString& current)> pickField;
  void MapRequiredTable(const QString& tableName, const QString& actTableName);
  void MapRequiredField(const QString& tableName, const QString& actTableName, const QString& fieldName,
                        const QString& fieldType, const QString& actFieldName);

  // Tests confirm the completion line at once instead of waiting for a click.
  bool bConfirmAtOnce = false;
  bool bDone = false;
  bool bAutoRun = false;

  std::shared_ptr<ado::Connection> oConn, tConn;
  std::shared_ptr<ts::clsTestSet> testSet;
  QString TestSetDBName, TestSetDBPath;

  QMenuBar* menuBar;
  QMenu* mnuFile;
  QMenu* mnuTS;
  QAction *mnuTSEdit, *mnuFileOpen, *mnuFileCloseTestSets, *mnuFileSaveAs, *mnuTSNewCategory, *mnuTSDuplicate, *mnuFileClose, *mnuTSRun, *mnuTSRename, *mnuTSRemove;
  QTreeWidget* TreeView1;
  QStackedWidget* pages;
  WebView* WebBrowser1;  // properties page of a test set
  WebView* WebBrowser2;  // overview pages
  QWidget* FrameStatus;
  QLabel* Label1[3];
  QProgressBar* ProgressBar1;
  QProgressBar* ProgressBar2;
  QLabel* lblComplete;
  QPushButton* cmdDone;
  WebView* WebBrowserStatus;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void NodeClick();
  void ShowOverview(const QString& category);
  void ShowProperties(long long id);
  QString WritePage(const QString& fileName, const QString& html);
  bool UpdateTestSet(const FormValues& fields);
  void RenameSelected();
  void RemoveSelected();
  void RefreshTreeIcons();

  QPointer<frmMain> parentForm_;
  QString pageShown_;
};

// Registers the manager under the form name "frmTestSets".
void RegisterTestSetManager();

}  // namespace tl
