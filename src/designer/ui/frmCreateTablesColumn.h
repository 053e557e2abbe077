#pragma once
// The column properties dialog of the table designer: name, type with width and decimals,
// description, and the column's sources, each a generator call whose parameters are filled by
// clicking them in the parameter panel (links in two labels). Save checks the entries and
// writes the row back into the designer.

#include "designer/MarkupText.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;

namespace tl {

namespace ado {
class Connection;
}
class frmCreateTables;

class frmCreateTablesColumn : public QDialog, public designer::XMLControlOwner {
  Q_OBJECT

 public:
  explicit frmCreateTablesColumn(QWidget* parent = nullptr);
  ~frmCreateTablesColumn() override;

  // The designer that opened the dialog, the row it edits, and what the pickers work on.
  bool Init(frmCreateTables* owner, int row, std::shared_ptr<ado::Connection> conn, QWidget* mainWindow);
  void SetEntries(const QStringList& entries);
  QStringList Entries() const;

  bool XMLControlLinkUpdated(designer::clsXMLControlLink* oLink) override;
  designer::LinkActions& Actions() override { return actions; }

  // The commands.
  void cmdAdd_Click();
  void cmdRemove_Click();
  void cmdUp_Click();
  void cmdDown_Click();
  bool SaveColumn();
  int AskSaveChanges();
  // A click on a link of the first (true) or second text.
  void ClickLink(bool first, const QString& tag);

  bool bDirty = false;
  designer::LinkActions actions;
  designer::clsXMLControl HLFrom, HLTo;

  QLineEdit* txtColName = nullptr;
  QComboBox* cmbColType = nullptr;
  QLineEdit* txtColWidth = nullptr;
  QLineEdit* txtColDecimals = nullptr;
  QLineEdit* txtColDesc = nullptr;
  QListWidget* lstColSource = nullptr;
  QListWidget* lstFunctionTypes = nullptr;
  QPushButton *cmdUp = nullptr, *cmdDown = nullptr, *cmdRemove = nullptr, *cmdAdd = nullptr, *cmdDone = nullptr, *cmdCancel = nullptr;
  QGroupBox* grpProperties = nullptr;
  QLabel *lbl1 = nullptr, *lbl2 = nullptr;
  QLabel *MarkupFrom = nullptr, *MarkupTo = nullptr;
  QLineEdit *txtFrom = nullptr, *txtTo = nullptr;
  QStatusBar* StatusBar1 = nullptr;

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RefreshCaption();
  void ShowSourceEntry();
  void StoreSourceEntry();
  void ShowMarkup();

  QPointer<frmCreateTables> owner_;
  int row_ = -1;
  std::shared_ptr<ado::Connection> conn_;
  QPointer<QWidget> mainWindow_;
  bool bUpdating = false;
  bool closing_ = false;
};

}  // namespace tl
