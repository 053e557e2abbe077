#pragma once
// The table properties report window ("Properties For " + the table): the report grid (meta data,
// fields, indexes; section headings shaded) above the lineage grid, with Close, Print, Copy and
// To Excel. Filled once when it opens; several can be open, also for one table.
//
// User-interface thread only.

#include <QDialog>

#include <memory>

#include "workspace/properties/TableProperties.h"

class QGroupBox;
class QPushButton;
class QTableWidget;

namespace tl {

class frmTableProperties : public QDialog {
  Q_OBJECT

 public:
  explicit frmTableProperties(QWidget* parent = nullptr);

  // Reads and shows the report of tbl; true.
  bool Initialize(const QString& sDBFullName, const std::shared_ptr<ado::Connection>& oConn, const QString& tbl);

  void cmdPrint_Click();
  void cmdCopy_Click();
  void cmdExcel_Click();

  QGroupBox* grpGrid = nullptr;
  QGroupBox* grpButtons = nullptr;
  QTableWidget* Grid = nullptr;
  QTableWidget* aGrid = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdPrint = nullptr;
  QPushButton* cmdCopy = nullptr;
  QPushButton* cmdExcel = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FillReport(const TablePropertiesReport& report);
  void LayOut();
};

// Opens one report window per name in tables, over the database of conn.
void ShowTablePropertiesWindows(const QString& dbFullName, const std::shared_ptr<ado::Connection>& conn,
                                const QStringList& tables);

}  // namespace tl
