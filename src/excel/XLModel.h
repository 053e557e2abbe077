#pragma once
// The workbook model that stands in for a running spreadsheet application: workbooks, their
// worksheets, cells (value, formula with its cached value), range formats, comments, merged
// ranges, frozen rows, column widths and page setup. Everything the output members read back is
// answered from here; a workbook reaches the disk as .xlsx only when it is saved or shown
// (XLSave.cpp).
//
// Large blocks do not stay in memory: once a sheet holds more than kRowsKeptInMemory rows, a
// block that lies wholly below everything else on the sheet goes to the sheet's row store, an
// append-only temporary file of encoded rows. Reads of such cells scan the file (slow, correct),
// writes over them are kept in memory and win over the stored cell, and saving replays the file
// row by row into the writer's constant-memory mode. Column statistics for width fitting are
// kept as rows arrive, so fitting never reads the file.
//
// Rows and columns count from 1. User-interface thread only.

#include "shared/Variant.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tl {

// Sheet size of the current file format.
constexpr int kXLMaxColumns = 16384;

// A set of format properties; unset ones are left as they are when a patch is applied.
struct XLStyle {
  std::optional<bool> bold;
  std::optional<QString> numberFormat;
  std::optional<int> hAlign;   // the spreadsheet's alignment constants (-4108 centre, -4131 left, -4152 right)
  std::optional<int> vAlign;
  std::optional<QString> fontName;
  std::optional<double> fontSize;
  std::optional<int> fontColorIndex;      // colour index of the 56-colour palette
  std::optional<int> interiorColorIndex;
  std::optional<int> pattern;             // 1 solid
  std::optional<int> bottomBorderWeight;  // -4138 medium, 2 thin, 4 thick
  std::optional<bool> wrap;

  void Apply(const XLStyle& patch);
  bool IsEmpty() const;
  // A text that is equal exactly for equal styles (to share written formats).
  QString Key() const;
};

// A cell comment: its text, and its box in points (-1: where the application puts it, 0 size:
// the default 256 points).
struct XLComment {
  QString text;
  bool visible = false;
  double width = 0;
  double height = 0;
  double left = -1;
  double top = -1;
};

struct XLCell {
  Variant value;    // for a formula cell: its cached value
  QString formula;  // empty for a plain value
  // A place in the same workbook the cell links to ("'Sheet'!A1"), written as the file format's
  // own hyperlink of the cell, which every reader of the format follows; empty for none.
  QString link;
};

struct XLRect {
  int r1 = 1, c1 = 1, r2 = 1, c2 = 1;
  bool Contains(int r, int c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
};

// A further series of a chart: its values and category labels on the chart's sheet; with an
// errorAmount above 0 every point carries a vertical error bar of that fixed size either way.
struct XLChartSeries {
  QString name;
  XLRect values;
  XLRect categories;
  double errorAmount = 0;
};

// An embedded chart over ranges of its own sheet, anchored at a cell: the first series in the
// fields below, further ones (drawn with the same chart type) in moreSeries.
struct XLChart {
  int type = 51;                     // the spreadsheet's chart type; 51 is the clustered column chart
  QString title;
  bool titleBold = true;
  QString seriesName;
  XLRect values;                     // the series' values
  XLRect categories;                 // their category labels
  int row = 1, col = 1;              // the cell at the chart's top-left corner
  double width = 440, height = 360;  // points
  bool blanksAsZero = true;
  bool plotHiddenCells = true;
  int plotAreaColorIndex = 0;        // fill of the plot area from the 56-colour palette; 0 none
  std::vector<XLChartSeries> moreSeries;
  QString categoryAxisTitle;         // title below the category axis; empty: none
  QString valueAxisTitle;            // title beside the value axis; empty: none
};

// A clustered column chart of one series with its bold title, its top-left corner at the cell
// (row, col), width x height points; blanks plot as zero and hidden cells are plotted. The plot
// area is filled with palette colour 37: the writer has no gradient fill, so a solid fill in the
// gradient's darker colour stands in for it.
XLChart ColumnChart(const QString& title, const QString& seriesName, const XLRect& values, const XLRect& categories,
                    int row, int col, double width, double height);

struct XLPageSetup {
  bool landscape = false;
  QString centerFooter;
  QString rightFooter;
  int printComments = 0;  // 1: at the end of the sheet
  bool centerHorizontally = false;
  bool centerVertically = false;
};

// Per column, what width fitting needs: the longest text and the longest number in their
// general form, in characters.
struct XLColumnStats {
  int maxTextChars = 0;
  int maxNumberChars = 0;
  bool hasNumbers = false;
  void Note(const Variant& v);
};

class XLWorkbook;

// The append-only store of one sheet's streamed rows (see the file comment).
class XLRowStore {
 public:
  XLRowStore() = default;
  ~XLRowStore();
  XLRowStore(const XLRowStore&) = delete;
  XLRowStore& operator=(const XLRowStore&) = delete;

  bool Empty() const { return rows_ == 0; }
  int FirstRow() const { return firstRow_ + shift_; }
  int LastRow() const { return lastRow_ + shift_; }
  int LastColumn() const { return lastCol_; }
  long long Rows() const { return rows_; }
  // Appends one row; rows must arrive in rising order. Empty values are not stored. False when
  // the temporary file cannot be written.
  bool AppendRow(int row, int firstCol, const Variant* values, int n, std::vector<XLColumnStats>& stats);
  // Calls fn for every stored cell in row order (values come back as Double, String, Boolean or
  // Error); stops when fn answers false.
  bool ForEach(const std::function<bool(int row, int col, const Variant& v)>& fn) const;
  // The same without making values: kind 1 number, 2 text (NUL-terminated, as the file holds
  // it: XLFileText), 3 Boolean (number 1 or 0), 4 error (number its code).
  struct RawCell {
    int row = 0, col = 0;
    uint8_t kind = 0;
    double number = 0;
    const char* text = nullptr;
    uint32_t length = 0;
    Variant ToVariant() const;
  };
  bool ForEachRaw(const std::function<bool(const RawCell& cell)>& fn) const;
  // The stored value of one cell, Empty when none.
  Variant Get(int row, int col) const;
  // Moves every stored row down by n (rows inserted above the store).
  void Shift(int n) { shift_ += n; }
  void Clear();

 private:
  bool Open();
  std::FILE* file_ = nullptr;
  long long rows_ = 0;
  int firstRow_ = 0, lastRow_ = 0, lastCol_ = 0;
  int shift_ = 0;
  std::vector<char> buffer_;
};

class XLWorksheet : public std::enable_shared_from_this<XLWorksheet> {
 public:
  // Rows kept in memory before blocks below them go to the row store.
  static constexpr int kRowsKeptInMemory = 2000;

  explicit XLWorksheet(const std::weak_ptr<XLWorkbook>& book) : book_(book) {}

  QString Name() const { return name_; }
  std::shared_ptr<XLWorkbook> Workbook() const { return book_.lock(); }

  // ---- Cells ----
  Variant Value(int row, int col) const;         // formulas give their cached value
  QString Formula(int row, int col) const;       // the formula, or the value's text
  bool HasFormula(int row, int col) const;
  // Sets a value (Empty clears the cell); text is never taken as a formula.
  void SetValue(int row, int col, const Variant& v);
  // Sets a formula with the value it shows until the file is recalculated.
  void SetFormula(int row, int col, const QString& formula, const Variant& cached);
  // Makes the cell (after its value or formula is set: those clear it) a link to location, a
  // place in this workbook ("'Sheet'!A1"); an empty location removes the link.
  void SetLink(int row, int col, const QString& location);
  QString Link(int row, int col) const;
  // A block of values from (row, col): values[i][j]; rows wholly below the sheet's other cells
  // and past kRowsKeptInMemory go to the row store. False when the store cannot be written.
  bool SetBlock(int row, int col, const std::vector<std::vector<Variant>>& values);
  // As SetBlock from a row-major buffer of rows x cols values.
  bool SetBlock(int row, int col, const Variant* values, int rows, int cols);
  // Removes every cell, format, comment, merge and width (the sheet stays).
  void ClearAll();
  // Inserts n empty rows above row `before`: cells, formats, comments and merges move down.
  void InsertRows(int before, int n);

  // The used range: from A1 to the last row and column that hold a value (A1 alone when empty).
  int UsedRows() const;
  int UsedColumns() const;
  bool IsBlank() const;

  // ---- Formats ----
  void ApplyStyle(const XLRect& r, const XLStyle& patch);
  XLStyle StyleAt(int row, int col) const;
  const std::vector<std::pair<XLRect, XLStyle>>& Styles() const { return styles_; }
  void Merge(const XLRect& r);
  const std::vector<XLRect>& Merges() const { return merges_; }

  // ---- Comments ----
  XLComment* Comment(int row, int col);
  const std::map<std::pair<int, int>, XLComment>& Comments() const { return comments_; }
  XLComment& AddComment(int row, int col);

  // ---- Layout ----
  // Width in character units; nullopt: the default width.
  std::optional<double> ColumnWidth(int col) const;
  void SetColumnWidth(int col, double width);
  static constexpr double kDefaultColumnWidth = 8.43;
  static constexpr double kRowHeightPoints = 15.0;
  // Height of a row in points; nullopt: the default height.
  std::optional<double> RowHeight(int row) const;
  void SetRowHeight(int row, double points);
  const std::map<int, double>& RowHeights() const { return heights_; }
  // Hides (or shows again) the entire rows r1 to r2.
  void SetRowsHidden(int r1, int r2, bool hidden);
  bool RowHidden(int row) const { return hidden_.count(row) > 0; }
  const std::set<int>& HiddenRows() const { return hidden_; }
  // Position of a cell's top-left corner in points.
  double LeftOf(int col) const;
  double TopOf(int row) const;

  // ---- Charts ----
  const std::vector<XLChart>& Charts() const { return charts_; }
  void AddChart(const XLChart& chart);
  // Width that fitting gives column col: from its longest formatted text; nullopt when it holds
  // nothing.
  std::optional<double> FittedWidth(int col) const;

  int frozenRows = 0;  // rows kept in view above the scrolling part
  int selRow = 1, selCol = 1;
  int scrollRow = 1;
  XLPageSetup page;

  const std::map<std::pair<int, int>, XLCell>& Cells() const { return cells_; }
  const XLRowStore& Store() const { return store_; }

 private:
  friend class XLWorkbook;
  void NoteUsed(int row, int col);
  void RecountUsed() const;
  bool StoreBlock(int row, int col, const Variant* values, int rows, int cols);

  std::weak_ptr<XLWorkbook> book_;
  QString name_;
  std::map<std::pair<int, int>, XLCell> cells_;
  XLRowStore store_;
  std::vector<XLColumnStats> storeStats_;  // index col - 1, from the row store's rows
  std::vector<std::pair<XLRect, XLStyle>> styles_;
  std::vector<XLRect> merges_;
  std::map<std::pair<int, int>, XLComment> comments_;
  std::map<int, double> widths_;
  std::map<int, double> heights_;
  std::set<int> hidden_;
  std::vector<XLChart> charts_;
  mutable int usedRows_ = 0, usedCols_ = 0;
  mutable bool usedDirty_ = false;
};

class XLApplication;

class XLWorkbook : public std::enable_shared_from_this<XLWorkbook> {
 public:
  explicit XLWorkbook(XLApplication* app) : app_(app) {}

  // "Book1.xlsx" and so on until saved; then the file's name.
  QString Name() const { return name_; }
  // Folder of the saved file, empty until saved.
  QString Path() const;
  QString FullName() const { return fullName_; }
  bool saved = true;

  int Count() const { return static_cast<int>(sheets_.size()); }
  std::shared_ptr<XLWorksheet> Sheet(int index1) const;           // null when out of range
  std::shared_ptr<XLWorksheet> Sheet(const QString& name) const;  // exact name; null when none
  int IndexOf(const XLWorksheet* s) const;                        // 1-based, 0 when not here
  const std::vector<std::shared_ptr<XLWorksheet>>& Sheets() const { return sheets_; }

  // Adds a sheet before position `before` (1-based; 0 or past the end: at the end) under the
  // first free name "SheetN"; it becomes the active sheet.
  std::shared_ptr<XLWorksheet> AddSheet(int before);
  // Renames; false (nothing changed) when the name breaks the sheet-name rules: 1 to 31
  // characters, none of [ ] : * ? / \ and none XLCharacterAllowed refuses, not beginning or
  // ending with an apostrophe, unique in the workbook in any letter case.
  bool Rename(XLWorksheet* s, const QString& name);
  static bool IsValidSheetName(const QString& name);
  void RemoveSheet(XLWorksheet* s);

  std::shared_ptr<XLWorksheet> ActiveSheet() const;
  void Activate(XLWorksheet* s);

  // Writes the workbook as .xlsx to path (through a temporary file beside it, renamed into place).
  // False with the reason in error when it could not be written. The library's save runs on a
  // thread of its own (excel/WorkbookSaves.h): the shown status window's Cancel or a stop signal
  // abandons it at once, which returns false with *cancelled set; the file is then not written
  // (its work file removed once the library returns) and the workbook stays as it was, not saved.
  bool SaveAs(const QString& path, QString* error = nullptr, bool* cancelled = nullptr);
  // Saved since it was last shown.
  bool shownSinceChange = false;

  XLApplication* App() const { return app_; }
  void SetName(const QString& name) { name_ = name; }

 private:
  XLApplication* app_;
  QString name_;
  QString fullName_;
  std::vector<std::shared_ptr<XLWorksheet>> sheets_;
  std::weak_ptr<XLWorksheet> active_;
};

// The stand-in for the spreadsheet application: one runs per process once started.
class XLApplication {
 public:
  // The running instance, null when none runs.
  static std::shared_ptr<XLApplication> Running();
  // Starts one (the running one when there is one); null when starting is switched off
  // (SetStartRefused).
  static std::shared_ptr<XLApplication> StartNew();
  // Test hooks: make starting fail; the version text a new instance reports ("16.0"; "11.0"
  // gives the 65,536-row limit).
  static void SetStartRefused(bool refused);
  static void SetDefaultVersion(const QString& version);
  // Quits the running instance (its workbooks are dropped).
  static void QuitRunning();

  QString version;
  bool visible = false;
  bool screenUpdating = true;
  bool displayAlerts = true;
  int displayCommentIndicator = -1;  // 1: comments and indicators shown
  bool alive = true;

  const std::vector<std::shared_ptr<XLWorkbook>>& Workbooks() const { return books_; }
  std::shared_ptr<XLWorkbook> Workbook(const QString& name) const;  // letter case ignored
  std::shared_ptr<XLWorkbook> ActiveWorkbook() const;
  std::shared_ptr<XLWorkbook> AddWorkbook(int sheets = 1);
  void Activate(XLWorkbook* b);
  void Close(XLWorkbook* b);

  // Saves every workbook changed since it was last shown (into its own file, or a new one in
  // OutputFolder) and hands each file to the opener. Answers the files shown. A workbook that
  // cannot be written is said (its reason in a critical message) and left as the last error
  // (number -1); a Cancel or a stop during a save ends the show without a word.
  QStringList ShowWorkbooks();

  // Folder for workbooks that were never saved: the user data folder.
  static QString OutputFolder();

 private:
  std::vector<std::shared_ptr<XLWorkbook>> books_;
  std::weak_ptr<XLWorkbook> active_;
  int nextBook_ = 1;
};

// Opening a shown workbook with the desktop's default application. Off when the environment
// variable TL_OPEN_WORKBOOKS is "0", CI is "true", the run is unattended (UnattendedRun), or the
// setting "Settings"/"OpenWorkbooks" is 0. A test installs a recorder here; an empty function restores the default.
using WorkbookOpener = std::function<void(const QString& path)>;
WorkbookOpener SetWorkbookOpener(WorkbookOpener opener);
bool WorkbookOpeningEnabled();

// Told of each workbook a show saved: its path, and whether a program was started to open it
// (false when opening is off or no program could be started). The program says where the file
// is; without a notice nothing is said.
using WorkbookShownNotice = std::function<void(const QString& path, bool opened)>;
WorkbookShownNotice SetWorkbookShownNotice(WorkbookShownNotice notice);

// The UTF-8 a cell's text takes in the file: at most 32767 characters, with every character XML
// cannot carry (control characters but tab and line feed, carriage return, which XML turns into
// a line feed, U+FFFE, U+FFFF and a half of a surrogate pair) escaped as "_xHHHH_", and an
// underscore that would start such an escape written "_x005F_": every reader gets the text back
// as it was.
QByteArray XLFileText(const QString& text);
// The UTF-8 of a text readers take as written (formulas, comments, sheet names, footers, chart
// titles): control characters but tab and line breaks become blanks, and the characters XML
// cannot carry become U+FFFD, so that the file stays well-formed.
QByteArray XLPlainText(const QString& text);
// Whether a character can stand in a sheet name: no control character, U+FFFE, U+FFFF or half
// of a surrogate pair (at index i of name).
bool XLCharacterAllowed(const QString& name, qsizetype i);

// Address helpers: "B3" -> (3, 2); "A1:C4" -> rect; "C:C" -> the whole column; "1:1" -> the whole
// row; "$" signs ignored. False when the text is no address.
bool ParseA1Range(const QString& text, XLRect& out);

}  // namespace tl
