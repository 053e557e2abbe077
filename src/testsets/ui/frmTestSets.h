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
#include "testsets/ui/ParameterFrames.h"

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
class QShortcut;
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
  // Opens, in the main window, the data database the test-set database names ("Database"), and
  // takes the main window's connection.
  void OpenDataDatabase();
  // File > Test Set Data Source...: the data-source dialog of the open test-set database (modal);
  // a data database chosen there is opened at once.
  void ShowDataSourceDialog();
  // Shows a modal dialog of the window and answers its result; tests answer it here.
  std::function<int(QDialog& dialog)> execDialog = [](QDialog& dialog) { return dialog.exec(); };
  // Copies the open database as name (+ " TestSets.db" unless the name ends in "TestSets") in its
  // folder and continues on the copy. The message that refused the name or the copy, or empty on
  // success; the window keeps the old database whenever the copy or its opening fails.
  QString SaveTestSetsAs(const QString& name);
  void LoadTestSetsTree();
  // Finds the node of key ("" the first node; "@next" and "@prev" the neighbours of the selected
  // node in tree order), scrolls it into view, expands it with bExpand, selects it and shows its
  // page with bSelect, and then runs Edit on it with bEdit. False when there is no such node.
  bool TreeSelect(const QString& key, bool bSelect = true, bool bEdit = false, bool bExpand = false);
  // Shows the selected node's page again.
  void RefreshSelectedNode();
  // Removes the node of key and selects its previous sibling, else its next, else its parent.
  void RemoveFromTree(const QString& key);
  // The Edit command on the selected node: the description of the database or of a category, the
  // test-set editor for a test set.
  void EditSelected();
  // Opens the test-set editor on the shown set (modeless); the editor, or none.
  class frmTestSetEdit* EditTestSet();
  // Saves the shown set's parameters as the frames hold them; false when a frame refused its text
  // or the set could not be saved.
  bool SaveParameterFrames();
  // The catalog panel: fills the grid and shows it for the category of the selected node.
  void NewTestSetFromCatalog();
  void InitializeTestSetSelectGrid();
  // Adds the checked catalog entries to NewSetCategory; the number added (0: the message, and the
  // panel stays open).
  int AddCheckedFromCatalog();
  void CloseCatalogPanel();
  void CopyToCatalog();
  QString SelectedKey() const;
  QTreeWidgetItem* FindNode(const QString& key) const;
  // The ready sets in tree order.
  std::vector<ReadyTestSet> ReadySets() const;
  // A page link: address and form fields as the page sent them.
  void HandleCommand(const QString& address, const FormValues& fields);
  // Runs the sets of a category (all for ""), or the one set id; how the run ended, nullopt when
  // nothing ran (the confirmation answered No, a set not configured, none ready).
  std::optional<TestSetRunEnd> RunTestSetsCommand(const QString& category, long long id, bool bCheckConfigured);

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
  // The date picker of the page's date buttons; tests put their answer here.
  std::function<QString(const QString& current)> pickDate;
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
  QAction *mnuTSNewTS, *mnuTSStock, *mnuTSAccess, *mnuFileMappingsDataSource;
  QAction *mnuTSEdit, *mnuFileOpen, *mnuFileCloseTestSets, *mnuFileSaveAs, *mnuTSNewCategory, *mnuTSDuplicate, *mnuFileClose, *mnuTSRun, *mnuTSRename, *mnuTSRemove;
  QTreeWidget* TreeView1;
  QStackedWidget* pages;
  WebView* WebBrowser1;  // properties page of a test set
  WebView* WebBrowser2;  // overview pages
  QWidget* frameBrowser;  // the properties page with the parameter frames below it
  ParameterFrames* paramFrames;
  QWidget* frameSelectTestSets;  // the catalog panel
  QTreeWidget* tsGrid;
  QPushButton *cmdAdd, *cmdCancel;
  QString NewSetCategory;
  QString EmptyTestSetTemplate;  // the code of a new blank test set
  QWidget* FrameStatus;
  QLabel* Label1[3];
  QProgressBar* ProgressBar1;
  QProgressBar* ProgressBar2;
  QLabel* lblComplete;
  QPushButton* cmdDone;
  WebView* WebBrowserStatus;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape while a run shows its status panel is that panel's Cancel (the window stays); at other
  // times it closes the window as a dialog's Escape does.
  void reject() override;

 private:
  QShortcut* runEscape_ = nullptr;  // Escape while a run shows its status panel
  void NodeClick();
  void ShowOverview(const QString& category);
  void ShowProperties(long long id);
  void WritePropertiesPage();
  void GetDate(const QString& input, const FormValues& fields);
  QString WritePage(const QString& fileName, const QString& html);
  bool UpdateTestSet(const FormValues& fields);
  void RenameSelected();
  void RemoveSelected();
  void RefreshTreeIcons();
  void RefreshMainTableList();

  QPointer<frmMain> parentForm_;
  QString pageShown_;
  QString lastKey_;  // the node whose page is shown
};

// Registers the manager under the form name "frmTestSets".
void RegisterTestSetManager();

}  // namespace tl
