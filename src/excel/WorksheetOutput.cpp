/*
 * Each output function starts the shared clsExcel, hands it a table, recordset or array, and turns
 * the outcome into message boxes and a return value. The two sv functions start it with a first
 * argument of true and leave it connected, while ConvertTableToWorksheet and ArrayToExcel start it
 * with false, keep a status text up meanwhile and end with Disconnect(true). CopyGridToExcel only
 * builds an array and passes it to ArrayToExcel. WorkbookModelMark stands apart: built before a
 * copy, it can later put the running application's workbooks back as they were.
 */
#include "excel/WorksheetOutput.h"

#include "data/access/DataAccess.h"
#include "excel/XLUtils.h"
#include "excel/clsExcel.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <algorithm>

namespace tl {

namespace {

clsExcel& Excel() { return SharedExcel(); }

void ShowStartFailure() { ShowMessage(GetMessageText(521, QStringLiteral("Unable to start Excel")), vbCritical); }

}  // namespace

// With no application running books_ stays empty, and Restore then closes every workbook it finds.
// The sheet pointers are kept for comparison only and are never followed.
WorkbookModelMark::WorkbookModelMark() {
  const std::shared_ptr<XLApplication> app = XLApplication::Running();
  if (!app) return;
  for (const std::shared_ptr<XLWorkbook>& b : app->Workbooks()) {
    Book noted{b, {}, b->shownSinceChange, b->saved};
    for (const std::shared_ptr<XLWorksheet>& s : b->Sheets()) noted.sheets.push_back(s.get());
    books_.push_back(std::move(noted));
  }
}

void WorkbookModelMark::Restore() const {
  const std::shared_ptr<XLApplication> app = XLApplication::Running();
  if (!app) return;
  // Close and RemoveSheet change the application's and the workbook's own lists, so both loops
  // walk copies.
  const std::vector<std::shared_ptr<XLWorkbook>> books = app->Workbooks();
  for (const std::shared_ptr<XLWorkbook>& b : books) {
    const auto noted = std::find_if(books_.begin(), books_.end(), [&b](const Book& n) { return n.book.lock() == b; });
    if (noted == books_.end()) {
      app->Close(b.get());
      continue;
    }
    const std::vector<std::shared_ptr<XLWorksheet>> sheets = b->Sheets();
    for (const std::shared_ptr<XLWorksheet>& s : sheets)
      if (std::find(noted->sheets.begin(), noted->sheets.end(), s.get()) == noted->sheets.end()) b->RemoveSheet(s.get());
    // RemoveSheet clears both flags, so they are put back last. Set earlier, a workbook that had
    // already been shown would be written again by the next ShowWorkbooks.
    b->shownSinceChange = noted->shownSinceChange;
    b->saved = noted->saved;
  }
}

QString RowLimitWarningText() {
  return GetMessageText(855, QStringLiteral("Warning: Only the first ") + QString::number(ExcelMaxRows() - 1) +
                                 QStringLiteral(" rows were written to Excel."));
}

bool svTableToExcel(const std::shared_ptr<ado::Connection>& oConn, const QString& TableName, const QString& NewSheetName,
                    const QString& NewSheetDesc, bool bDatabaseFormat) {
  clsExcel& ex = Excel();
  if (!ex.Start(true, false)) {
    ShowStartFailure();
    return false;
  }
  QString sheetName = NewSheetName, desc = NewSheetDesc;
  // Without a sheet name the table's own name is used and database format is forced, whatever the
  // caller passed. A description given by the caller is kept.
  if (sheetName.isEmpty()) {
    sheetName = TableName;
    if (desc.isEmpty()) desc = TableName;
    bDatabaseFormat = true;
  }
  auto sheet = ex.TableToSheet(oConn, TableName, sheetName, desc, bDatabaseFormat);
  // Looked at before the result, so the row limit is told even when no sheet came back.
  if (ex.b64K) ShowMessage(RowLimitWarningText(), vbInformation);
  // A Cancel or a stop is told by the command it stopped.
  if (!sheet && !LastErrorCancelled()) ShowMessage(GetMessageText(856, QStringLiteral("Unable to write sheet ")) + TableName);
  return sheet != nullptr;
}

std::shared_ptr<XLWorksheet> svRsToExcel(const std::shared_ptr<ado::Connection>& svConn, ado::Recordset& oRs,
                                         const QString& SheetName, const QString& SheetDesc, bool bDatabaseFormat,
                                         const QString& Description) {
  clsExcel& ex = Excel();
  if (!ex.Start(true, false)) {
    ShowStartFailure();
    return nullptr;
  }
  auto sheet = ex.RsToSheet(svConn, oRs, SheetName, SheetDesc, bDatabaseFormat, Description);
  if (ex.b64K) ShowMessage(RowLimitWarningText(), vbInformation);
  if (!sheet) ShowMessage(GetMessageText(856, QStringLiteral("Unable to write sheet ")) + SheetName);
  return sheet;
}

bool ConvertTableToWorksheet(const std::shared_ptr<ado::Connection>& conn, const QString& tabKey,
                             const StatusBarText& statusBar) {
  const QString text = GetMessageText(527, QStringLiteral("Converting ")) + tabKey +
                       GetMessageText(1176, QStringLiteral(" to worksheet"));
  ShowStatus(text);
  if (statusBar) statusBar(text);
  // Each way out must run this, or the status window and the status bar would keep the
  // "Converting" text after the command has ended.
  auto clearStatus = [&] {
    if (statusBar) statusBar(QString());
    HideStatus(QString(), false);
  };
  clsExcel& ex = Excel();
  if (!ex.Start(false, false)) {
    clearStatus();
    ShowStartFailure();
    return false;
  }
  auto sheet = ex.TableToSheet(conn, tabKey, tabKey, tabKey, true);
  if (!sheet) ShowMessage(GetMessageText(528, QStringLiteral("Unable to write sheet")), vbCritical);
  clearStatus();
  if (ex.b64K) ShowMessage(RowLimitWarningText(), vbInformation);
  // Reached after a failed write too: only a failed Start returns without disconnecting.
  ex.Disconnect(true);
  return sheet != nullptr;
}

bool ArrayToExcel(const Variant& a, const QString& displayName, const QString& sheetName, const QString& comment,
                  bool bAppend, bool bFreeze, const StatusBarText& statusBar) {
  clsExcel& ex = Excel();
  const QString status =
      GetMessageText(527, QStringLiteral("Converting ")) + displayName + GetMessageText(1176, QStringLiteral(" to worksheet"));
  ShowStatus(status);
  if (statusBar) statusBar(status);
  const auto endStatus = [&] {
    HideStatus(QString(), false);
    if (statusBar) statusBar(QString());
  };
  if (!ex.Start(false, false)) {
    endStatus();
    ShowStartFailure();
    return false;
  }
  const bool written = ex.ArrayToSheet(sheetName, a, QStringLiteral("Tallomir ") + comment, bAppend, bFreeze);
  if (!written) ShowMessage(GetMessageText(528, QStringLiteral("Unable to write sheet")), vbCritical);
  endStatus();
  if (ex.b64K) ShowMessage(RowLimitWarningText(), vbInformation);
  ex.Disconnect(true);
  return written;
}

void CopyGridToExcel(int rows, int cols, const std::function<QString(int, int)>& text, const QString& displayName,
                     const QString& sheetName, const QString& comment, bool bAppend) {
  // The grid counts from 0 and the array from 1, so text(0, 0), the first header cell, lands in
  // element (1, 1). ArrayToExcel shows its own messages, which is why its result is dropped here.
  Variant a = Make2DArray(rows, cols);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) SetElement2D(a, r, c, text(r - 1, c - 1));
  (void)ArrayToExcel(a, displayName, sheetName, comment, bAppend, false);
}

}  // namespace tl
