#pragma once
// src/excel (tl_excel, on tl_data, no widgets): the workbook model and its .xlsx writer
// (XLModel.h) with the library's save that a Cancel may leave behind, shared with the workbook
// export (WorkbookSaves.h), this workbook handle, the block writer (XLWriter.h), the
// table-to-sheet routines with their messages (WorksheetOutput.h) and the cell helpers
// (XLUtils.h). ui/ (tl_excel_ui, WorkbookOutputUi.h) holds Convert Table To Worksheet and the
// grids' copy to a worksheet.
//
// clsExcel: the program's one handle on workbook output, shared as oExcel by every command and by
// scripts. It drives the workbook model (XLModel.h) as the program once drove a spreadsheet
// application: Start attaches to the running application (or starts it), sheets are created and
// written, Disconnect(true) shows the result, which saves the changed workbooks as .xlsx and opens
// them with the desktop's default application (XLModel.h: WorkbookOpeningEnabled).
//
// Public members are declared in the order of the class's scripting interface. Failures are
// reported as the members document: by result, by LastErrorText / LastErrorNumber, or by a
// message through ShowMessage. User-interface thread only.

#include "data/ado/Ado.h"
#include "excel/XLModel.h"
#include "shared/Variant.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tl {

// Display order of columns for sheet output: when bUseColumnOrder is set, sheet column k shows
// field ColumnOrder[k - 1] (fields counted from 1). The table grid's save command sets both.
extern bool bUseColumnOrder;
extern std::vector<int> ColumnOrder;

// A block of cells of one sheet, as the members hand ranges out.
struct XLRange {
  std::shared_ptr<XLWorksheet> sheet;
  XLRect rect;

  bool IsValid() const { return sheet != nullptr; }
  int RowCount() const { return rect.r2 - rect.r1 + 1; }
  int ColumnCount() const { return rect.c2 - rect.c1 + 1; }
  QString Address() const;
  // One cell: its value; several: a two-dimensional array 1..rows by 1..cols.
  Variant Value() const;
  // A two-dimensional array fills the range from its top-left element (elements beyond the
  // range are dropped, cells beyond the array cleared); any other value fills every cell.
  void SetValue(const Variant& v) const;
  // The formula of the first cell; SetFormula writes it (with the cached value given).
  QString Formula() const;
  void SetFormula(const QString& formula, const Variant& cached = Variant()) const;
  void SetBold(bool bold) const;
  void SetNumberFormat(const QString& format) const;
  std::optional<QString> NumberFormat() const;  // of the first cell
  void SetHorizontalAlignment(int align) const;
  void SetStyle(const XLStyle& patch) const;
  double Top() const;
  double Left() const;
  // Fits the widths of the range's columns to their contents.
  void AutoFit() const;
};

// A two-dimensional array 1..rows by 1..cols of Empty values, and its elements.
Variant Make2DArray(int rows, int cols);
const Variant& Element2D(const Variant& a, int i, int j);
void SetElement2D(Variant& a, int i, int j, const Variant& v);

class clsExcel {
 public:
  clsExcel() = default;
  ~clsExcel();

  // ---- Properties ----
  std::shared_ptr<XLWorksheet> Sheet;
  Variant HeaderCells;
  Variant Cells;
  Variant Formulas;
  QString Version;
  bool b64K = false;
  std::shared_ptr<XLApplication> xlApp;

  // ---- Members in interface order ----
  void Disconnect(bool bShowFirst = false);
  void Show(bool bVisible = true);
  void ShowInvisible();
  void Kill();
  bool Start(bool bVisible = true, bool bNewBook = false);
  QString WorkbookPath();
  QString WorksheetName();
  void AttachSheet(const std::shared_ptr<XLWorksheet>& aSheet = nullptr);
  std::shared_ptr<XLWorksheet> AddSheet(const QString& SheetName = QStringLiteral("Sheet"));
  std::shared_ptr<XLWorkbook> Worksheets();  // the active workbook, whose sheets these are
  std::shared_ptr<XLWorksheet> Worksheet(const Variant& Index);
  std::shared_ptr<XLApplication> WorkBooks();
  std::shared_ptr<XLWorkbook> Workbook(const Variant& Index);
  long Row();
  long Column();
  XLRange Range(const QString& rng = QString());
  long nRows();
  long nCols();
  Variant Values(long r1 = 0, long c1 = 0, long r2 = 0, long c2 = 0);
  QString CreateNewSheet(const QString& newSheetName, QString* WorkbookName = nullptr, bool bBefore = false,
                         bool bFirst = false);
  bool IsSheet(const QString& SheetName, QString* WorkbookName = nullptr);
  Variant FormatDate(const Variant& v);
  QString MakeRCRange(long r1, long c1, long r2, long c2);
  QString MakeRCColumnRange(long c, long r1, long r2);
  QString MakeRCCellRange(long r1, long c1);
  double GetRowFromRC(const QString& rc);
  double GetColFromRC(const QString& rc);
  QString MakeColumnRange(long Col, long startRow, long endRow);
  QString MakeEntireColumnRange(long Col);
  QString MakeRange(long r1, long c1, long r2, long c2);
  QString MakeCellRange(long r1, long c1);
  QString ColumnLetter(long Col);
  // SheetName: the name of a new sheet, or (the overload) a sheet to write below its used rows.
  std::shared_ptr<XLWorksheet> RsToSheet(const std::shared_ptr<ado::Connection>& svConn, ado::Recordset& oRs,
                                         const QString& SheetName, const QString& SheetDesc,
                                         bool bDatabaseFormat = false, const QString& Description = QString());
  std::shared_ptr<XLWorksheet> RsToSheet(const std::shared_ptr<ado::Connection>& svConn, ado::Recordset& oRs,
                                         const std::shared_ptr<XLWorksheet>& SheetName, const QString& SheetDesc,
                                         bool bDatabaseFormat = false, const QString& Description = QString());
  void InsertHeading(long nc, const QString& hdr, const QString& subHdr, const QString& Description);
  void InsertHeadingEX(long nCols, const QString& hdr, const QString& subHdr, const QString& Description);
  std::shared_ptr<XLWorksheet> TableToSheet(const std::shared_ptr<ado::Connection>& oConn, const QString& TableName,
                                            const QString& newSheetName, const QString& newSheetDesc,
                                            bool bDatabaseFormat = false);
  void FormatSheet(bool bFreeze = true, const QString& comment = QString(), bool bFormatColumns = true,
                   bool bFormatRows = true, bool bFormatPrint = false, long startRow = 1);
  void AddComment(const std::shared_ptr<XLWorksheet>& sheet, const QString& Cell, const QString& comment,
                  bool bAuthor = false, double h = 0, double W = 0, double X = -1, double y = -1);
  void ScreenUpdating(bool bFlag);
  // Values(1 .. nValues) (a one-dimensional array, or a list) into columns 1 to nValues of row Row.
  QString WriteRow(long Row, long nValues, const Variant& Values, bool bBold = false,
                   std::optional<int> hAlign = std::nullopt);
  std::shared_ptr<XLWorksheet> CreateTempSheet();
  void SaveWorkbookDirtyFlag(const std::shared_ptr<XLWorkbook>& wkb = nullptr);
  void RestoreWorkbookDirtyFlag(const std::shared_ptr<XLWorkbook>& wkb = nullptr);
  void KillDefaultSheets();
  std::shared_ptr<XLWorksheet> GetSheet(const Variant& wkb = Variant(), const Variant& wks = Variant());
  void CreateIndexSheet(const QString& wkb = QString(), const QString& hdr = QString(), const QString& subHdr = QString());
  QString CellComment(const std::shared_ptr<XLWorksheet>& sheet, const QString& Cell, bool bTrimComment = true);
  QString ParseCellComment(const QString& comment);
  // Saves the active workbook under a free name made from Path; false with LastErrorText set
  // when it could not be written or no workbook was started (NothingToSaveText).
  bool SaveWorkbook(const QString& Path);
  static QString NothingToSaveText();
  void CreateBlankDoc(const QString& Doc);
  // a: a two-dimensional array 1..rows by 1..cols, row 1 the headings.
  bool ArrayToSheet(const QString& newSheetName, const Variant& a, const QString& comment = QString(),
                    bool bAppend = false, bool bFreeze = true);

 private:
  void EnsureWorkbook();
  std::shared_ptr<XLWorksheet> RsToSheetImpl(ado::Recordset& oRs, std::shared_ptr<XLWorksheet> target,
                                             const QString& SheetName, const QString& SheetDesc, bool bDatabaseFormat,
                                             const QString& Description);
  bool FindNavigationCells(const std::shared_ptr<XLWorksheet>& sheet, long& col);
  // The place of cell A1 of a sheet of the same workbook, as links name it: "'Sheet'!A1" with
  // apostrophes doubled; empty for no sheet.
  static QString LinkLocation(const QString& sheet);
  // Cell (row, col) of s becomes a link to cell A1 of the sheet named target (no link when
  // target is empty) showing caption: a HYPERLINK formula to "#" + the place, which spreadsheet
  // programs follow within the open workbook whatever its file is called, and the cell's own
  // hyperlink to the same place (when the caption is not empty), which every reader of the .xlsx
  // format follows.
  static void SetLinkCell(const std::shared_ptr<XLWorksheet>& s, int row, int col, const QString& target,
                          const QString& caption);
  bool bWorkbookSaved = false;
};

// The process-wide instance (made by start-up; the worksheet routines make it on first use).
std::shared_ptr<clsExcel>& ExcelObject();
// The process-wide instance, made when there is none yet.
clsExcel& SharedExcel();

}  // namespace tl
