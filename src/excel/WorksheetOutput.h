#pragma once
// The commands' ways onto a worksheet, wrapped around the shared clsExcel with the program's
// standard messages: the workbook cannot be started (521), the output was cut at the row limit
// (855), the sheet was not written (856 / 528). Dialogs, the table commands, macros and tests all
// call these the same way; nothing here shows a window of its own.

#include "data/ado/Ado.h"
#include "excel/XLModel.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tl {

// What the workbook model held before a copy to a worksheet that a Cancel or a failure may stop:
// Restore takes out what the copy added, so that nothing it stopped is written later (by a later
// show or at the program's end). A workbook made since goes, a sheet added since leaves its
// workbook, and every workbook that was there is shown (or not) as it would have been before.
class WorkbookModelMark {
 public:
  WorkbookModelMark();
  void Restore() const;

 private:
  struct Book {
    std::weak_ptr<XLWorkbook> book;
    std::vector<const XLWorksheet*> sheets;
    bool shownSinceChange = false;
    bool saved = true;
  };
  std::vector<Book> books_;
};

// "Warning: Only the first " + (ExcelMaxRows - 1) + " rows were written to Excel."
QString RowLimitWarningText();

// A whole table to a sheet of the shared workbook (visible, no new workbook). An empty
// NewSheetName writes in database format on a sheet named after the table, described by
// NewSheetDesc or, when that is empty too, by the table name. False when no sheet was written (a
// Cancel or a stop while the rows were read leaves none of them).
bool svTableToExcel(const std::shared_ptr<ado::Connection>& oConn, const QString& TableName, const QString& NewSheetName,
                    const QString& NewSheetDesc, bool bDatabaseFormat);

// An open recordset to a new sheet; the sheet, or null after a failure (message shown).
std::shared_ptr<XLWorksheet> svRsToExcel(const std::shared_ptr<ado::Connection>& svConn, ado::Recordset& oRs,
                                         const QString& SheetName, const QString& SheetDesc, bool bDatabaseFormat,
                                         const QString& Description);

// What a command shows while it works: the status window's title and the first status-bar pane.
// The main window passes its status line here; an empty function leaves the status bar alone.
using StatusBarText = std::function<void(const QString& text)>;

// The table-to-worksheet command: the whole table tabKey of conn into a new sheet, in database
// form, then the workbook shown. False when nothing could be written (the message was shown).
bool ConvertTableToWorksheet(const std::shared_ptr<ado::Connection>& conn, const QString& tabKey,
                             const StatusBarText& statusBar = {});

// A two-dimensional array (rows and columns from 1, row 1 the headings) into a worksheet of the
// shared workbook, shown afterwards; displayName names it in the status window ("Converting " +
// displayName + " to worksheet", also given to statusBar). bAppend adds the rows below an
// existing sheet of that name, without the heading row; bFreeze keeps the heading row in view.
// False when the workbook could not be started or the sheet not written (message shown).
bool ArrayToExcel(const Variant& a, const QString& displayName, const QString& sheetName, const QString& comment,
                  bool bAppend, bool bFreeze, const StatusBarText& statusBar = {});

// A result grid's texts (rows x cols, row 0 its header row) into a worksheet: text(r, c) gives
// the cell shown at grid row r, column c. bAppend adds the rows below an existing sheet of that
// name, without the header row.
void CopyGridToExcel(int rows, int cols, const std::function<QString(int row, int col)>& text,
                     const QString& displayName, const QString& sheetName, const QString& comment, bool bAppend);

}  // namespace tl
