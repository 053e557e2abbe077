#pragma once
// src/print (tl_print, no widgets): grid documents (here). ui/ (tl_print_ui) holds the
// print-preview window (frmPrintPreview.h) and the printable form of the program's grid widgets
// (ViewPrintable.h).
//
// A printed document of grids: one or more grids one after the other, each under an optional
// emphasised caption, on pages with a header and a footer. The rows are asked of each grid one at
// a time while the pages are drawn, so a grid bound to a table pages its rows from the database
// as it is printed and nothing holds the whole table.
//
// Header and footer: three parts separated by "|" (left, centre, right); "%d" in a part stands for
// the page number. A section may bring a header of its own, used from its first page on.
//
// Sizes in twips (1440 to the inch). No widgets: the document paints on any paged device (a PDF
// writer, a printer, the pages of a preview).

#include <QFont>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;

namespace tl::print {

struct GridColumn {
  QString heading;
  int widthTwips = 1440;
  bool alignRight = false;
};

// The rows of one grid as shown: its visible columns in screen order and each cell's text.
class PrintableGrid {
 public:
  virtual ~PrintableGrid() = default;
  virtual std::vector<GridColumn> Columns() const = 0;
  // Data rows (the heading row not counted).
  virtual int RowCount() const = 0;
  // The text of a data row's cell (row from 0, column a place of Columns()).
  virtual QString Cell(int row, int column) const = 0;
  // The outline level of a row (0 for a plain grid): its first cell is indented by it.
  virtual int RowLevel(int row) const { return 0; }
};

// One grid of a document. newPage starts it on a fresh page (unless nothing is on the current
// one); header, when not empty, replaces the document's header from its first page on; caption is
// printed emphasised above it.
struct PrintSection {
  std::shared_ptr<PrintableGrid> grid;
  QString header;
  QString caption;
  bool newPage = false;
};

// Margins in twips; 1080 (three quarters of an inch) on every side unless set.
struct PageMargins {
  int top = 1080;
  int bottom = 1080;
  int left = 1080;
  int right = 1080;
  bool operator==(const PageMargins&) const = default;
};

// The margins every printout uses: the settings "VPmarginTop", "VPmarginBottom", "VPmarginLeft"
// and "VPmarginRight" of section "Settings" (1080 each when not stored).
PageMargins ReadPageMargins();
// Stores them for every later printout.
void WritePageMargins(const PageMargins& margins);

// A device's margins (a printer's, a PDF writer's) in twips, and back.
PageMargins DeviceMargins(const QPagedPaintDevice& device);
void SetDeviceMargins(QPagedPaintDevice& device, const PageMargins& margins);

// A header or footer format's three parts, with "%d" replaced by page.
struct HeaderParts {
  QString left;
  QString centre;
  QString right;
};
HeaderParts SplitHeaderText(const QString& format, int page);

// The header every grid document starts with: title on the left, "Page n" on the right.
QString TitleHeader(const QString& title);
// The footer: today's date as dd-mmm-yy on the left, "Page n" on the right.
QString DateFooter();

class GridDocument {
 public:
  QString name;    // the print job's name
  QFont font;      // body font (the first grid's)
  QString header;  // the starting header
  QString footer;
  PageMargins margins;
  std::vector<PrintSection> sections;
  // Asked as each page is begun with the rows printed so far and the rows of all sections; false
  // stops the document there (the pages so far are kept).
  std::function<bool(long long rowsDone, long long rowsTotal)> progress;

  // Data rows of all sections.
  long long TotalRows() const;

  // Sets the device's margins and draws the document on it page by page; the number of pages.
  // A device that cannot be painted on (a printer that failed to start): 0.
  int Print(QPagedPaintDevice& device) const;
};

}  // namespace tl::print
