#pragma once
// The print-preview window: one document of grids shown page by page, with the buttons Print,
// Page Setup and Close. Each printout has a window of its own; the caller makes it, places it,
// shows it and then calls one render method:
//  - Render: a table tab, its data grid (when it has rows) and then, from a new page under the
//    header "Audit Trail For " + table, its lineage grid;
//  - RenderGrid: one grid under a title;
//  - Render2Grids: two grids one after the other, the second under its title in bold.
// The window remembers the request and lays it out again after Page Setup (both grids of a
// two-grid document). Margins chosen in Page Setup are stored for every later printout.
//
// Printing goes through the platform's print dialog, which offers printing to a PDF file when no
// printer is installed; PrintToFile writes the document to a PDF file without asking.
//
// User-interface thread only.

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "print/GridDocument.h"

class QAbstractItemView;
class QGroupBox;
class QPrinter;
class QPrintPreviewWidget;
class QPagedPaintDevice;

namespace tl::print {

// A table tab as the preview prints it.
struct TabPrintRequest {
  QString tableName;
  QPointer<QAbstractItemView> grid;     // the data grid
  QPointer<QAbstractItemView> lineage;  // the lineage grid (may be none)
  int rows = 0;                          // rows loaded in the data grid
};

class frmPrintPreview : public QWidget {
  Q_OBJECT

 public:
  explicit frmPrintPreview(QWidget* parent = nullptr);
  ~frmPrintPreview() override;

  // The dialogs the buttons open, replaceable so that tests answer them. Each gets the window's
  // printer and answers whether the user accepted.
  static std::function<bool(QPrinter& printer, QWidget* parent)>& PageSetupDialog();
  static std::function<bool(QPrinter& printer, QWidget* parent)>& PrintDialog();

  // A table tab; none prints the tab of the last Render again.
  void Render(const std::optional<TabPrintRequest>& tab);
  void RenderGrid(QAbstractItemView* grid, const QString& title);
  void Render2Grids(QAbstractItemView* grid1, const QString& title1, QAbstractItemView* grid2, const QString& title2);

  // The document as laid out by the last render.
  const GridDocument& Document() const { return doc_; }
  const QPrinter& Printer() const { return *printer_; }
  // Pages of the preview.
  int PageCount() const;
  // Writes the document to a PDF file; the pages written (0 when the file cannot be written).
  int PrintToFile(const QString& pdfFile);

  void cmdPrint_Click();
  void cmdSetup_Click();
  void cmdPrintSetup_Click();
  void cmdClose_Click();

  QGroupBox* Frame1 = nullptr;
  QWidget* Picture1 = nullptr;
  QPushButton* cmdPrint = nullptr;
  QPushButton* cmdSetup = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdPrintSetup = nullptr;
  QPrintPreviewWidget* VP = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Common start of every render: margins, name, font, header and footer.
  void Start(const QString& title, QAbstractItemView* fontOf);
  void Show();
  void ReRender();
  // Prints the document on device; a long one with progress in the status window, where Cancel
  // stops it after the pages done so far. The pages printed.
  int PrintDocument(QPagedPaintDevice& device);
  void ApplyMargins();

  std::unique_ptr<QPrinter> printer_;
  GridDocument doc_;
  int RenderKind = 0;
  std::optional<TabPrintRequest> LastBrowser;
  QPointer<QAbstractItemView> LastGrid;
  QString LastTitle;
  QPointer<QAbstractItemView> LastGrid2;
  QString LastTitle2;
  bool twoGrids_ = false;
};

// Makes a preview window, centres it over owner, shows it and lets the events run; the caller
// then calls a render method.
frmPrintPreview* NewPrintPreview(QWidget* owner);

}  // namespace tl::print
