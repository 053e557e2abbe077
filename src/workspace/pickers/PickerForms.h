#pragma once
// The small modal dialogs that other dialogs and commands open to ask one question: which table
// or tables (frmSelectTable), which field (frmSelectField), which columns to keep
// (frmSelectFields), which group columns (frmSelectGroupColumns), the password of a database (frmPassword) and the filter of a table tab
// (frmFilterCriteria).
//
// Callers do not include this header: they go through the picker calls of shared/ui/Pickers.h,
// which create these dialogs by name (RegisterPickerForms files them in the form registry). The
// dialogs hand their answers back through the globals declared there, exactly as those calls
// expect. Their buttons and lists are public members and their handlers public functions, so a
// test can drive a dialog without showing it.
//
// User-interface thread only.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "shared/ui/FormRegistry.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QCloseEvent;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;

// Files the dialogs in the form registry under their form names. Run once by the workspace's
// installation; later calls only file them again.
void RegisterPickerForms();

// The names of an exclusion list ("a,b"): split at "," as given (blanks stay part of a name), at
// most 16 names; compared with letter case.
QStringList ExclusionNames(const QString& dontSelectList);

// A push button named name (its object name) with caption; unlike MakeFormButton it may become
// the dialog's default button.
QPushButton* MakePickerButton(QWidget* parent, const char* name, const QString& caption);

// What the table and field pickers share: a report list beside the buttons Select, Cancel and
// None (hidden until a caller shows it), descending-first sorting by a click on a heading, and a
// double-click that selects.
class ListPickerForm : public DialogForm {
  Q_OBJECT

 public:
  virtual void cmdSelect_Click() = 0;
  virtual void cmdNone_Click() = 0;
  void cmdCancel_Click();
  // A click on a heading: descending first, then each click (on any heading) flips the order.
  void ListView1_ColumnClick(int column);

  QTreeWidget* ListView1 = nullptr;
  QPushButton* cmdSelect = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdNone = nullptr;

 protected:
  ListPickerForm(const QString& caption, QWidget* parent);
  // Puts content (the list and whatever the picker shows with it) left of the buttons.
  void LayOut(QLayout* content);
  // Selects the item whose key is key and scrolls to it; nothing when there is none.
  void SelectKey(const QString& key);

  int sortState_ = 0;
};

// ---- Table picker ----

class frmSelectTable : public ListPickerForm {
  Q_OBJECT

 public:
  explicit frmSelectTable(QWidget* parent = nullptr);
  ~frmSelectTable() override;

  // args: connection (an Object Variant; the root window's when it holds none), owner window,
  // initial table, exclusion list, multi-select flag. Always true.
  bool Initialize(const std::vector<Variant>& args) override;

  // Fills the folder tree: the database's root node and the folders of the root main window.
  void LoadTreeView();
  // Lists the objects of one folder ("" the objects in no folder, or every object while the root
  // main window hides its folder tree).
  void LoadListViewForFolder(const QString& folderName);
  // The tree's click: the root node lists the root, a folder node its folder.
  void TreeView1_NodeClick();

  void cmdSelect_Click() override;
  void cmdNone_Click() override;

  QTreeWidget* TreeView1 = nullptr;
  QCheckBox* Check1 = nullptr;

 protected:
  void done(int result) override;

 private:
  std::shared_ptr<ado::Connection> conn_;
  bool bMultiSelect_ = false;
  QStringList excluded_;
  bool treeLoading_ = false;
  QString savedFolder_;
  bool folderSaved_ = false;
};

// ---- Field pickers ----

class frmSelectField : public ListPickerForm {
  Q_OBJECT

 public:
  explicit frmSelectField(QWidget* parent = nullptr);
  ~frmSelectField() override;

  // args: connection, table (a name, or a table object as Object Variant), owner window, field
  // class ("N", "D", "*" ...), initial field, exclusion list. False when the table cannot be bound.
  bool Initialize(const std::vector<Variant>& args) override;

  void cmdSelect_Click() override;
  void cmdNone_Click() override;

 private:
  std::shared_ptr<clsADOTable> table_;
  QString fldType_;
};

class frmSelectFields : public DialogForm {
  Q_OBJECT

 public:
  explicit frmSelectFields(QWidget* parent = nullptr);
  ~frmSelectFields() override;

  // args: the caller's table object (kept, not used), the calling window, which owns the
  // check-box list "lstSelectedColumns" (a QListWidget of checkable items). Always true.
  bool Initialize(const std::vector<Variant>& args) override;

  void cmdSelect_Click();  // Finished: the check marks go back to the caller's list
  void cmdCancel_Click();
  void cmdAll_Click();
  void cmdNone_Click();

  QListWidget* lstColumns = nullptr;
  QPushButton* cmdSelect = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdAll = nullptr;
  QPushButton* cmdNone = nullptr;

 private:
  QListWidget* CallerList() const;
  QPointer<QWidget> owner_;
};

// ---- Group-column picker ----

// One to three columns, each ascending or descending, chosen as the group (or order) columns of
// the caller's table object. The choice is kept by the caller in three combo boxes named
// cmbPSortCol, cmbSSortCol and cmbTSortCol ("None" followed by the columns); the picker copies
// them in when it opens and back when the user confirms. Any close other than Finished (Cancel,
// the close box, Escape) is a cancel: bDialogCancelled is set and nothing changes.
class frmSelectGroupColumns : public DialogForm {
  Q_OBJECT

 public:
  explicit frmSelectGroupColumns(QWidget* parent = nullptr);
  ~frmSelectGroupColumns() override;

  // args: the caller's table object (an Object Variant), the calling window. False when either
  // is missing.
  bool Initialize(const std::vector<Variant>& args) override;

  // Sets the keys and orders on the table object and copies the lists back; refuses (message
  // 710) when slot 1 has no column.
  void cmdDone_Click();
  void cmdCancel_Click();

  QComboBox* cmbPSortCol = nullptr;
  QComboBox* cmbSSortCol = nullptr;
  QComboBox* cmbTSortCol = nullptr;
  // Ascending and descending of slots 1 to 3: elements 0/1, 2/3, 4/5.
  std::vector<QRadioButton*> optPrimarySort;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdCancel = nullptr;

 protected:
  void done(int result) override;

 private:
  std::shared_ptr<clsADOTable> table_;
  QPointer<QWidget> owner_;
};

// ---- Password prompt ----

class frmPassword : public DialogForm {
  Q_OBJECT

 public:
  explicit frmPassword(QWidget* parent = nullptr);
  ~frmPassword() override;

  // args: the database reference. Shows what its properties file holds, the user a connection
  // string names in the User ID box (the focus then on the password). Always true.
  bool Initialize(const std::vector<Variant>& args) override;
  void Init(const QString& db);

  // Ok: an empty password beeps; otherwise the answer goes to PasswordUserID, PasswordText and
  // PasswordSaved and into the database's properties file (the password only while "Save
  // Password" is ticked; the file is readable by its owner only).
  void cmdDone_Click();
  // Cancel: PasswordText "@cancel"; nothing written.
  void cmdCancel_Click();

  QLabel* lblDesc = nullptr;
  QLineEdit* txtUserID = nullptr;
  QLineEdit* txtPassword = nullptr;
  QLabel* lblBlanks = nullptr;  // PasswordBlanksNote of the password typed, hidden when empty
  QCheckBox* chkSavePassword = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdCancel = nullptr;

 protected:
  // The window's close box and Escape do not close the prompt: only its two buttons do.
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QString mdb_;
  bool closing_ = false;
};

// ---- Filter criteria ----

class frmFilterCriteria : public DialogForm {
  Q_OBJECT

 public:
  explicit frmFilterCriteria(QWidget* parent = nullptr);
  ~frmFilterCriteria() override;

  // args: connection, table name, owner window. Shows FilterCriteria and the table's columns;
  // false when the table cannot be bound.
  bool Initialize(const std::vector<Variant>& args) override;

  // Inserts text into the expression the way the pad does (separators, quotes, caret).
  void InsertFilterText(const QString& text);
  // The list's double-click: the selected column, bracketed when it holds a blank.
  void lstColumns_DblClick();
  // An operator button by its index in the pad.
  void cmdOperators_Click(int index);
  // FilterCriteria = the expression with wildcards inside quotes made SQL's, once the database
  // runs it as a filter; a refused expression is said in words and the dialog stays open.
  void cmdDone_Click();
  void cmdCancel_Click();  // bFilterCancelled = true
  void cmdClear_Click();   // after "Are you sure?" when there is something to clear

  QListWidget* lstColumns = nullptr;
  QPlainTextEdit* txtExpr = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdClear = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdHelp = nullptr;
  // The pad's buttons by index (null where the pad has no button of that index).
  std::vector<QPushButton*> cmdOperators;

 private:
  std::shared_ptr<clsADOTable> table_;
  bool bInitializing_ = false;
};

// A column name as the filter expression writes it: between "[" and "]" when it holds a blank.
QString QuoteColumnName(const QString& name);

}  // namespace tl
