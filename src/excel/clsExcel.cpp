/*
 * Drives the workbook application for the rest of the program: it starts or attaches to it,
 * creates and finds sheets, and fills them from recordsets, tables and arrays. Start has to
 * succeed first, since xlApp is null before it and the workbook methods then return empty results.
 * Sheet is the current sheet on which Range, FormatSheet and the heading methods work, so a writer
 * sets it, usually through AttachSheet, before formatting. Recordset rows pass through a writer
 * slot, arrays go to the sheet in one block. CreateIndexSheet comes last, when the sheets it links
 * already exist.
 */
#include "excel/clsExcel.h"

#include "data/access/ColumnTypes.h"
#include "data/access/DataAccess.h"
#include "data/table/WorkTables.h"
#include "excel/XLUtils.h"
#include "excel/XLWriter.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/TextParse.h"
#include "shared/VbFormat.h"
#include "shared/PersonText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace tl {

bool bUseColumnOrder = false;
// Holds 1-based field numbers by sheet column and is read by RsToSheetImpl while bUseColumnOrder
// is set. Both are module-wide, so they affect each recordset written until they are changed back.
std::vector<int> ColumnOrder;

// Returns a reference to the one shared pointer, so a caller can fill it in. It is null until
// SharedExcel or StartExcelVisible creates the object.
std::shared_ptr<clsExcel>& ExcelObject() {
  static std::shared_ptr<clsExcel> instance;
  return instance;
}

clsExcel& SharedExcel() {
  auto& ex = ExcelObject();
  if (!ex) ex = std::make_shared<clsExcel>();
  return *ex;
}

// ---------------------------------------------------------------------------------------------
// Arrays and ranges

Variant Make2DArray(int rows, int cols) {
  // The small array is just a way to get an array Variant; its bounds and items are replaced
  // below. Items lie row after row, which the index sums in this file and the block writes depend
  // on. A negative size gives no items.
  Variant v = Variant::MakeArray(1, 1);
  VArray* a = v.MutableArray();
  a->bounds = {{1, rows}, {1, cols}};
  a->items.assign(static_cast<size_t>(std::max(0, rows)) * std::max(0, cols), Variant());
  return v;
}

namespace {

// Element2D returns a reference, so its "nothing there" value has to outlive the call.
const Variant kEmpty;

// False for a value that is no array or has other than two dimensions. Sizes come from the
// inclusive bounds: 2 to 5 gives 4 rows with lb1 = 2.
bool Dims2(const Variant& a, int& rows, int& cols, int& lb1, int& lb2) {
  const VArray* arr = a.Array();
  if (!arr || arr->bounds.size() != 2) return false;
  lb1 = arr->bounds[0].first;
  lb2 = arr->bounds[1].first;
  rows = std::max(0, arr->bounds[0].second - lb1 + 1);
  cols = std::max(0, arr->bounds[1].second - lb2 + 1);
  return true;
}

QString Quote(const QString& text) {
  QString t = text;
  // A double quote inside a formula string is written twice; left single it would end the string
  // constant early.
  t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + t + QLatin1Char('"');
}

// =HYPERLINK("target","caption"): names and texts go in as string constants only.
QString HyperlinkFormula(const QString& target, const QString& caption) {
  return QStringLiteral("=HYPERLINK(") + Quote(target) + QLatin1Char(',') + Quote(caption) + QLatin1Char(')');
}

// For a range the top left cell counts; row and col stay untouched when the address cannot be
// read.
bool CellOf(const QString& address, int& row, int& col) {
  XLRect r;
  if (!ParseA1Range(address, r)) return false;
  row = r.r1;
  col = r.c1;
  return true;
}

}  // namespace

// Indexes are in the array's own bounds, not from 0. An index outside them, or a value that is no
// two-dimensional array, gives the Empty constant instead of an error.
const Variant& Element2D(const Variant& a, int i, int j) {
  int rows, cols, lb1, lb2;
  if (!Dims2(a, rows, cols, lb1, lb2)) return kEmpty;
  if (i < lb1 || i >= lb1 + rows || j < lb2 || j >= lb2 + cols) return kEmpty;
  // Row-major position: in a 1-based array with 4 columns, element (3, 2) is item 2 * 4 + 1 = 9.
  return a.Array()->items[static_cast<size_t>(i - lb1) * cols + (j - lb2)];
}

// Writes outside the bounds are dropped without a word, so the array has to be made large enough
// beforehand.
void SetElement2D(Variant& a, int i, int j, const Variant& v) {
  int rows, cols, lb1, lb2;
  if (!Dims2(a, rows, cols, lb1, lb2)) return;
  if (i < lb1 || i >= lb1 + rows || j < lb2 || j >= lb2 + cols) return;
  a.MutableArray()->items[static_cast<size_t>(i - lb1) * cols + (j - lb2)] = v;
}

QString XLRange::Address() const {
  if (rect.r1 == rect.r2 && rect.c1 == rect.c2) return ExcelCellA1(rect.r1, rect.c1);
  return ExcelRangeA1(rect.r1, rect.c1, rect.r2, rect.c2);
}

// A single cell gives its plain value, while a larger range gives a two-dimensional array from (1,
// 1). Callers that index the result have to handle both shapes.
Variant XLRange::Value() const {
  if (!sheet) return Variant();
  if (RowCount() == 1 && ColumnCount() == 1) return sheet->Value(rect.r1, rect.c1);
  Variant a = Make2DArray(RowCount(), ColumnCount());
  for (int r = rect.r1; r <= rect.r2; ++r)
    for (int c = rect.c1; c <= rect.c2; ++c) SetElement2D(a, r - rect.r1 + 1, c - rect.c1 + 1, sheet->Value(r, c));
  return a;
}

void XLRange::SetValue(const Variant& v) const {
  if (!sheet) return;
  int rows, cols, lb1, lb2;
  // The range, not the array, sets the size written. A 2 x 2 array put into a 3 x 2 range leaves
  // Empty in the third row, and an array larger than the range is cut. Any value that is not a
  // two-dimensional array goes whole into each cell of the range.
  if (Dims2(v, rows, cols, lb1, lb2)) {
    const int h = RowCount(), w = ColumnCount();
    std::vector<Variant> block(static_cast<size_t>(h) * w);
    // The two indexes use different row lengths, w for the block and cols for the array, because
    // range and array may differ in width.
    for (int i = 0; i < h && i < rows; ++i)
      for (int j = 0; j < w && j < cols; ++j) block[static_cast<size_t>(i) * w + j] = v.Array()->items[static_cast<size_t>(i) * cols + j];
    sheet->SetBlock(rect.r1, rect.c1, block.data(), h, w);
    return;
  }
  for (int r = rect.r1; r <= rect.r2; ++r)
    for (int c = rect.c1; c <= rect.c2; ++c) sheet->SetValue(r, c, v);
}

QString XLRange::Formula() const { return sheet ? sheet->Formula(rect.r1, rect.c1) : QString(); }

// The same formula text and cached value go into each cell; references in the text are not shifted
// from cell to cell here.
void XLRange::SetFormula(const QString& formula, const Variant& cached) const {
  if (!sheet) return;
  for (int r = rect.r1; r <= rect.r2; ++r)
    for (int c = rect.c1; c <= rect.c2; ++c) sheet->SetFormula(r, c, formula, cached);
}

void XLRange::SetStyle(const XLStyle& patch) const {
  if (sheet) sheet->ApplyStyle(rect, patch);
}

void XLRange::SetBold(bool bold) const {
  XLStyle s;
  s.bold = bold;
  SetStyle(s);
}

void XLRange::SetNumberFormat(const QString& format) const {
  XLStyle s;
  s.numberFormat = format;
  SetStyle(s);
}

// Looks at the top left cell only, so a range with mixed formats reports that cell's format.
std::optional<QString> XLRange::NumberFormat() const {
  if (!sheet) return std::nullopt;
  return sheet->StyleAt(rect.r1, rect.c1).numberFormat;
}

void XLRange::SetHorizontalAlignment(int align) const {
  XLStyle s;
  s.hAlign = align;
  SetStyle(s);
}

double XLRange::Top() const { return sheet ? sheet->TopOf(rect.r1) : 0; }
double XLRange::Left() const { return sheet ? sheet->LeftOf(rect.c1) : 0; }

void XLRange::AutoFit() const {
  if (!sheet) return;
  // The limit of three columns past the used ones keeps a range with a very large column count
  // from walking through empty columns. Columns without a fitted width keep the width they have.
  for (int c = rect.c1; c <= rect.c2 && c <= sheet->UsedColumns() + 3; ++c)
    if (auto w = sheet->FittedWidth(c)) sheet->SetColumnWidth(c, *w);
}

// ---------------------------------------------------------------------------------------------
// Connection

clsExcel::~clsExcel() = default;

// Lets go of the application without quitting it. Show has to run first, because it does nothing
// once xlApp is gone.
void clsExcel::Disconnect(bool bShowFirst) {
  if (bShowFirst) Show(true);
  xlApp.reset();
  Sheet.reset();
  bWorkbookSaved = false;
  b64K = false;
}

void clsExcel::Show(bool bVisible) {
  if (!xlApp) return;
  xlApp->visible = bVisible;
  if (bVisible) xlApp->ShowWorkbooks();
}

// Works on the running application rather than the one held, and lets go of it at the end, so this
// object is disconnected afterwards and needs a new Start.
void clsExcel::ShowInvisible() {
  xlApp = XLApplication::Running();
  if (xlApp) {
    xlApp->visible = true;
    xlApp->ShowWorkbooks();
  }
  xlApp.reset();
}

// Quits the application that Running finds, which need not have been started by this object. The
// reference is dropped even when nothing was running.
void clsExcel::Kill() {
  xlApp = XLApplication::Running();
  if (xlApp) {
    xlApp->visible = true;
    xlApp->ShowWorkbooks();
    XLApplication::QuitRunning();
  }
  xlApp.reset();
}

bool clsExcel::Start(bool bVisible, bool bNewBook) {
  bWorkbookSaved = false;
  b64K = false;
  if (xlApp) {
    // An application that is held and alive is used as it is: bVisible is not applied and Version
    // keeps its value. Callers that need it visible set that themselves, as StartExcelVisible
    // does.
    if (xlApp->alive) {
      if (bNewBook)
        xlApp->AddWorkbook();
      else
        EnsureWorkbook();
      return true;
    }
    // The held application has ended. A fresh one is started here and then picked up by the
    // Running call below, with StartNew as the fallback.
    xlApp.reset();
    if (!XLApplication::StartNew()) return false;
  }
  xlApp = XLApplication::Running();
  if (!xlApp) xlApp = XLApplication::StartNew();
  if (!xlApp) return false;
  if (bNewBook)
    xlApp->AddWorkbook();
  else
    EnsureWorkbook();
  Version = xlApp->version;
  // ExcelMaxRows reads this copy, so the row limit changes with the application connected here.
  ExcelVersion = Version;
  xlApp->visible = bVisible;
  return true;
}

void clsExcel::EnsureWorkbook() {
  if (xlApp && !xlApp->ActiveWorkbook()) xlApp->AddWorkbook();
}

void clsExcel::ScreenUpdating(bool bFlag) {
  if (xlApp) xlApp->screenUpdating = bFlag;
}

// ---------------------------------------------------------------------------------------------
// Workbooks and sheets

QString clsExcel::WorkbookPath() {
  auto b = xlApp ? xlApp->ActiveWorkbook() : nullptr;
  return b ? b->Path() : QString();
}

QString clsExcel::WorksheetName() {
  auto b = xlApp ? xlApp->ActiveWorkbook() : nullptr;
  auto s = b ? b->ActiveSheet() : nullptr;
  return s ? s->Name() : QString();
}

void clsExcel::AttachSheet(const std::shared_ptr<XLWorksheet>& aSheet) {
  if (aSheet) {
    // Sheet has to be set before HeaderCells is read, because Range works on it.
    Sheet = aSheet;
  } else {
    auto b = xlApp ? xlApp->ActiveWorkbook() : nullptr;
    Sheet = b ? b->ActiveSheet() : nullptr;
  }
  // HeaderCells takes the used part of row 1. With a single used column Range gives a plain value,
  // so HeaderCells is then no array. A sheet without used columns leaves the former HeaderCells in
  // place.
  if (Sheet && nCols() > 0) HeaderCells = Range(MakeRange(1, 1, 1, Sheet->UsedColumns())).Value();
}

std::shared_ptr<XLWorksheet> clsExcel::AddSheet(const QString& SheetName) {
  // The sheet may get another name than the one asked for, such as a numbered one, so it is looked
  // up by the name CreateNewSheet returns.
  const QString name = CreateNewSheet(SheetName);
  if (!name.isEmpty()) {
    if (auto b = xlApp->ActiveWorkbook())
      if (auto s = b->Sheet(name)) return s;
  }
  LastErrorText = GetMessageText(882, QStringLiteral("Can't create sheet: ")) + SheetName;
  LastErrorNumber = 108650;
  return nullptr;
}

std::shared_ptr<XLWorkbook> clsExcel::Worksheets() { return xlApp ? xlApp->ActiveWorkbook() : nullptr; }

// Text is taken as a sheet name, anything else as a position counted from 1.
std::shared_ptr<XLWorksheet> clsExcel::Worksheet(const Variant& Index) {
  auto b = Worksheets();
  if (!b) return nullptr;
  if (Index.IsString()) return b->Sheet(Index.ToString());
  return b->Sheet(Index.ToLong());
}

std::shared_ptr<XLApplication> clsExcel::WorkBooks() { return xlApp; }

std::shared_ptr<XLWorkbook> clsExcel::Workbook(const Variant& Index) {
  if (!xlApp) return nullptr;
  if (Index.IsString()) return xlApp->Workbook(Index.ToString());
  const int i = Index.ToLong();
  // The index counts from 1 and the list from 0, so both ends are tested before 1 is taken off.
  if (i < 1 || i > static_cast<int>(xlApp->Workbooks().size())) return nullptr;
  return xlApp->Workbooks()[static_cast<size_t>(i - 1)];
}

long clsExcel::Row() {
  auto b = Worksheets();
  auto s = b ? b->ActiveSheet() : nullptr;
  return s ? s->selRow : 0;
}

long clsExcel::Column() {
  auto b = Worksheets();
  auto s = b ? b->ActiveSheet() : nullptr;
  return s ? s->selCol : 0;
}

// Empty text means the used area from A1. An address that cannot be read gives a range without a
// sheet, whose reads come back empty and whose writes do nothing.
XLRange clsExcel::Range(const QString& rng) {
  XLRange r;
  if (!Sheet) return r;
  if (rng.isEmpty()) {
    r.sheet = Sheet;
    r.rect = {1, 1, Sheet->UsedRows(), Sheet->UsedColumns()};
    return r;
  }
  if (ParseA1Range(rng, r.rect)) r.sheet = Sheet;
  return r;
}

long clsExcel::nRows() { return Sheet ? Sheet->UsedRows() : 0; }
long clsExcel::nCols() { return Sheet ? Sheet->UsedColumns() : 0; }

// A zero stands for an open end: Values(2, 0, 0, 1) on a sheet with 5 used rows reads rows 2 to 5
// of column 1 and returns a 4 x 1 array in which sheet row 2 is element (1, 1).
Variant clsExcel::Values(long r1, long c1, long r2, long c2) {
  if (!Sheet) return Variant();
  if (r1 == 0) r1 = 1;
  if (r2 == 0) r2 = nRows();
  if (c1 == 0) c1 = 1;
  if (c2 == 0) c2 = nCols();
  const int rows = static_cast<int>(std::max(0L, r2 - r1 + 1)), cols = static_cast<int>(std::max(0L, c2 - c1 + 1));
  Variant a = Make2DArray(rows, cols);
  for (long i = r1; i <= r2; ++i)
    for (long j = c1; j <= c2; ++j) {
      Variant v = Sheet->Value(static_cast<int>(i), static_cast<int>(j));
      // Dates below the first sheet row become serial numbers. The test uses the sheet row, not
      // the array row, so row 1 keeps its dates as they are.
      if (v.IsDate() && i > 1) v = FormatDate(v);
      SetElement2D(a, static_cast<int>(i - r1 + 1), static_cast<int>(j - c1 + 1), v);
    }
  return a;
}

// A name of the form Book!Sheet is looked up in that workbook and ignores WorkbookName. Otherwise
// an empty WorkbookName means the active workbook and is filled in with its name for the caller.
// The comparison in the loop respects letter case, which is why CreateNewSheet adds a test of its
// own.
bool clsExcel::IsSheet(const QString& SheetName, QString* WorkbookName) {
  if (!xlApp) return false;
  const int bang = SheetName.indexOf(QLatin1Char('!'));
  if (bang >= 1) {
    auto b = xlApp->Workbook(SheetName.left(bang));
    return b && b->Sheet(SheetName.mid(bang + 1));
  }
  QString book = WorkbookName ? *WorkbookName : QString();
  if (book.isEmpty()) {
    auto a = xlApp->ActiveWorkbook();
    book = a ? a->Name() : QString();
    if (WorkbookName) *WorkbookName = book;
  }
  auto b = xlApp->Workbook(book);
  if (!b) return false;
  for (const auto& s : b->Sheets())
    if (s->Name() == SheetName) return true;
  return false;
}

// Returns the name the sheet really got, or empty text after showing the message. The steps are to
// shorten the name, number it until it is free, insert the sheet at the wanted place, and rename
// it. Callers have to go on with the returned name.
QString clsExcel::CreateNewSheet(const QString& newSheetName, QString* WorkbookName, bool bBefore, bool bFirst) {
  if (!xlApp) return QString();
  QString book = WorkbookName ? *WorkbookName : QString();
  if (book.isEmpty()) {
    auto a = xlApp->ActiveWorkbook();
    book = a ? a->Name() : QString();
    if (WorkbookName) *WorkbookName = book;
  }
  const QString base = TrimText(newSheetName.left(30));
  auto b = xlApp->Workbook(book);
  // A name is free only when no sheet has it in any letter case (the file format's rule), so a
  // sheet "customers" makes the new one "Customers(1)" instead of failing.
  auto taken = [&](const QString& candidate) {
    if (IsSheet(candidate, &book)) return true;
    if (b)
      for (const auto& s : b->Sheets())
        if (s->Name().compare(candidate, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  QString candidate = base;
  // The counter is put behind the name, and the name is shortened so that both fit in 30
  // characters: a 30-character name keeps 27 and gets "(1)". Each try starts again from base, so
  // counters do not pile up. After 254 tries the last candidate goes to Rename as it is.
  for (int n = 1; taken(candidate) && n <= 254; ++n) {
    const QString suffix = QStringLiteral("(%1)").arg(n);
    QString shortened = base;
    if (shortened.size() + suffix.size() > 30) shortened = shortened.left(30 - suffix.size());
    candidate = shortened + suffix;
  }
  bool ok = b != nullptr;
  if (ok) {
    auto active = b->ActiveSheet();
    // With the active sheet at position 2, the new sheet goes to position 3 by default, to 2 with
    // bBefore, and to 1 with bBefore and bFirst. bFirst alone has no effect. Without an active
    // sheet the count stands in for its position, so the default puts the new sheet at the end.
    const int activeIndex = active ? b->IndexOf(active.get()) : b->Count();
    int before = 0;
    if (!bBefore)
      before = activeIndex + 1;
    else if (bFirst)
      before = 1;
    else
      before = std::max(1, activeIndex);
    auto added = b->AddSheet(before);
    if (!b->Rename(added.get(), candidate)) {
      // A sheet that cannot be named is taken out again: no stray sheet stays behind.
      b->RemoveSheet(added.get());
      if (active) b->Activate(active.get());
      ok = false;
    }
  }
  if (!ok) {
    ShowMessage(GetMessageText(1044, QStringLiteral("Unable to create new sheet. Sheetname may be invalid or workbook may be protected.")),
                vbCritical);
    return QString();
  }
  return candidate;
}

// Empty stands for the active workbook or sheet, text for a name, and a number for a position. A
// workbook that is not found gives null before the sheet is looked at.
std::shared_ptr<XLWorksheet> clsExcel::GetSheet(const Variant& wkb, const Variant& wks) {
  if (!xlApp) return nullptr;
  std::shared_ptr<XLWorkbook> b;
  if (wkb.IsEmpty())
    b = xlApp->ActiveWorkbook();
  else if (wkb.IsString())
    b = xlApp->Workbook(wkb.ToString());
  else
    b = Workbook(wkb);
  if (!b) return nullptr;
  if (wks.IsEmpty()) return b->ActiveSheet();
  if (wks.IsString()) return b->Sheet(wks.ToString());
  return b->Sheet(wks.ToLong());
}

// Remembers the saved state so that RestoreWorkbookDirtyFlag can put it back after changes that
// should not count as edits. There is one flag per object, so the two calls cannot be nested, and
// Start and Disconnect clear it in between.
void clsExcel::SaveWorkbookDirtyFlag(const std::shared_ptr<XLWorkbook>& wkb) {
  auto b = wkb ? wkb : Worksheets();
  if (b) bWorkbookSaved = b->saved;
}

void clsExcel::RestoreWorkbookDirtyFlag(const std::shared_ptr<XLWorkbook>& wkb) {
  auto b = wkb ? wkb : Worksheets();
  if (b) b->saved = bWorkbookSaved;
}

void clsExcel::KillDefaultSheets() {
  auto b = Worksheets();
  if (!b) return;
  // Alerts are off while sheets are removed and come back on at the end, whatever their state was
  // before. The sheets are chosen by name alone, not by whether they hold anything.
  xlApp->displayAlerts = false;
  for (const char* name : {"Sheet1", "Sheet2", "Sheet3"}) {
    auto s = b->Sheet(QString::fromLatin1(name));
    // A workbook keeps at least one sheet.
    if (s && b->Count() > 1) b->RemoveSheet(s.get());
  }
  if (auto idx = b->Sheet(QStringLiteral("Index"))) b->Activate(idx.get());
  xlApp->displayAlerts = true;
}

std::shared_ptr<XLWorksheet> clsExcel::CreateTempSheet() {
  auto b = Worksheets();
  if (!b) return nullptr;
  auto active = b->ActiveSheet();
  // The sheet goes in at the active sheet's position, in front of it; 0 is passed when there is no
  // active sheet.
  return b->AddSheet(active ? b->IndexOf(active.get()) : 0);
}

bool clsExcel::SaveWorkbook(const QString& Path) {
  auto b = Worksheets();
  if (!b) {
    LastErrorText = QStringLiteral("SaveWorkbook: ") + NothingToSaveText();
    LastErrorNumber = 1004;
    return false;
  }
  // The file is saved under the name UniqueFileName returns, which can differ from Path. The
  // folder is created from that name before SaveAs needs it.
  const QString target = UniqueFileName(Path);
  CreateFolder(FolderPart(target));
  QString error;
  bool cancelled = false;
  if (!b->SaveAs(target, &error, &cancelled)) {
    LastErrorText = QStringLiteral("SaveWorkbook: ") + error;
    // A cancelled save gets its own number, so the caller can tell it from a failed one, which
    // reports 1004.
    LastErrorNumber = cancelled ? ado::err::kCancelled : 1004;
    return false;
  }
  return true;
}

QString clsExcel::NothingToSaveText() {
  return GetMessageText(-1, QStringLiteral("No workbook has been started (tlm.ExcelStart): there is nothing to save"));
}

void clsExcel::CreateBlankDoc(const QString& Doc) {
  if (!xlApp) return;
  auto b = xlApp->AddWorkbook();
  b->SaveAs(Doc);
}

// ---------------------------------------------------------------------------------------------
// Addresses

Variant clsExcel::FormatDate(const Variant& v) { return ExcelToDouble(v); }

QString clsExcel::MakeRCRange(long r1, long c1, long r2, long c2) {
  return QStringLiteral("R%1C%2:R%3C%4").arg(r1).arg(c1).arg(r2).arg(c2);
}
QString clsExcel::MakeRCColumnRange(long c, long r1, long r2) { return ExcelColumnRangeRC(c, r1, r2); }
QString clsExcel::MakeRCCellRange(long r1, long c1) { return QStringLiteral("R%1C%2").arg(r1).arg(c1); }

// Reads both "R5C3" and "R5,C3". With a comma, the text between the first character and the comma
// is the row; without one, the text between the first character and the C is. Both give 5.
double clsExcel::GetRowFromRC(const QString& rc) {
  const int p = rc.indexOf(QLatin1Char(','));
  if (p >= 0) return LeadingNumber(rc.mid(1, p - 1));
  const int q = rc.indexOf(QLatin1Char('C'), 0, Qt::CaseInsensitive);
  return LeadingNumber(rc.left(std::max(0, q)).mid(1));
}

double clsExcel::GetColFromRC(const QString& rc) {
  const int p = rc.indexOf(QLatin1Char(','));
  // Two characters are skipped, the comma and the letter after it, so "R5,C3" gives 3.
  if (p >= 0) return LeadingNumber(rc.mid(p + 2));
  const int q = rc.indexOf(QLatin1Char('C'), 0, Qt::CaseInsensitive);
  return LeadingNumber(rc.mid(q + 1));
}

QString clsExcel::MakeColumnRange(long Col, long startRow, long endRow) { return ExcelColumnRangeA1(Col, startRow, endRow); }
QString clsExcel::MakeEntireColumnRange(long Col) { return ExcelColumnLetter(Col) + QLatin1Char(':') + ExcelColumnLetter(Col); }
QString clsExcel::MakeRange(long r1, long c1, long r2, long c2) { return ExcelRangeA1(r1, c1, r2, c2); }
QString clsExcel::MakeCellRange(long r1, long c1) { return ExcelCellA1(r1, c1); }
QString clsExcel::ColumnLetter(long Col) { return ExcelColumnLetter(Col); }

// ---------------------------------------------------------------------------------------------
// Recordset, table and array to sheet

std::shared_ptr<XLWorksheet> clsExcel::RsToSheet(const std::shared_ptr<ado::Connection>&, ado::Recordset& oRs,
                                                 const QString& SheetName, const QString& SheetDesc, bool bDatabaseFormat,
                                                 const QString& Description) {
  return RsToSheetImpl(oRs, nullptr, SheetName, SheetDesc, bDatabaseFormat, Description);
}

std::shared_ptr<XLWorksheet> clsExcel::RsToSheet(const std::shared_ptr<ado::Connection>&, ado::Recordset& oRs,
                                                 const std::shared_ptr<XLWorksheet>& SheetName, const QString& SheetDesc,
                                                 bool bDatabaseFormat, const QString& Description) {
  if (!SheetName) {
    LastErrorText = GetMessageText(882, QStringLiteral("Can't create sheet: "));
    LastErrorNumber = 108650;
    return nullptr;
  }
  return RsToSheetImpl(oRs, SheetName, QString(), SheetDesc, bDatabaseFormat, Description);
}

namespace {

// What a sheet writer must put back on every way out: its writer slot, the screen-updating
// state and the status window it opened.
struct WriterScope {
  clsExcel* ex = nullptr;
  bool screenWas = true;
  // Set back to 0 by the writer once it has released the slot itself; otherwise the destructor
  // would abandon a slot that may have been opened again by then.
  int slot = 0;
  bool statusShown = false;
  ~WriterScope() {
    if (slot) AbandonWriter(slot);
    if (ex) ex->ScreenUpdating(screenWas);
    if (statusShown) HideStatus(QString(), false);
  }
};

}  // namespace

namespace {

// A value of a date-typed column as its cell: the date number where the value is or reads as a
// date; any other value (a query's 'n/a' under a date, a text no date reading takes) as its
// text, so that no value is lost.
Variant DateCell(const Variant& v) {
  if (v.IsEmpty() || v.IsNull()) return Variant();
  const Variant number = ExcelToDouble(v);
  if (!number.IsEmpty()) return number;
  return Variant(v.ToString());
}

}  // namespace

// Writes the field names and then the records through a writer slot, either below the used rows of
// a given sheet or on a new one. Each failure sets LastErrorText and LastErrorNumber and returns
// null, and a sheet created here is removed again. Success leaves Sheet on the result, with b64K
// set when records did not fit.
std::shared_ptr<XLWorksheet> clsExcel::RsToSheetImpl(ado::Recordset& oRs, std::shared_ptr<XLWorksheet> target,
                                                     const QString& SheetName, const QString& SheetDesc,
                                                     bool bDatabaseFormat, const QString& Description) {
  if (!xlApp) {
    LastErrorText = GetMessageText(882, QStringLiteral("Can't create sheet: ")) + SheetName;
    LastErrorNumber = 108650;
    return nullptr;
  }
  WriterScope scope;
  scope.ex = this;
  // The state is stored before updating is switched off, so that scope can put back what the
  // caller had.
  scope.screenWas = xlApp->screenUpdating;
  ScreenUpdating(false);
  b64K = false;
  LastErrorNumber = 0;

  long startRow = 1;
  bool created = false;
  if (target) {
    startRow = target->UsedRows() + 1;
  } else {
    // Besides the usual cleaning, the characters a sheet name cannot hold at all go, so that a
    // table such as "Vendor's [Main] List" still gets its sheet.
    QString clean = svSheetName(SheetName);
    clean.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char(':'));
    while (clean.startsWith(QLatin1Char('\''))) clean.remove(0, 1);
    while (clean.endsWith(QLatin1Char('\''))) clean.chop(1);
    const QString name = CreateNewSheet(clean);
    auto b = xlApp->ActiveWorkbook();
    target = name.isEmpty() || !b ? nullptr : b->Sheet(name);
    if (!target) {
      LastErrorText = GetMessageText(882, QStringLiteral("Can't create sheet: ")) + SheetName;
      LastErrorNumber = 108650;
      return nullptr;
    }
    created = true;
  }
  // Takes back only a sheet made here; a sheet passed in by the caller stays in the workbook.
  auto dropCreated = [&] {
    if (created)
      if (auto b = target->Workbook()) b->RemoveSheet(target.get());
  };

  const int nFields = oRs.FieldCount();
  // Sheet column k shows field order[k - 1] (0-based field index).
  std::vector<int> order;
  for (int k = 1; k <= nFields; ++k) {
    int f = k - 1;
    // ColumnOrder {3, 1, 2} gives order 2, 0, 1, so column 1 shows the third field. An entry out
    // of range, or a list that is too short, falls back to the field at the column's own position.
    // The list therefore has to be a full permutation: {3, 1} on three fields shows the third
    // field twice and the second not at all.
    if (bUseColumnOrder && k - 1 < static_cast<int>(ColumnOrder.size())) f = ColumnOrder[static_cast<size_t>(k - 1)] - 1;
    order.push_back(f >= 0 && f < nFields ? f : k - 1);
  }
  const int nCols = nFields;
  scope.slot = OpenWriter(1000, nCols, target, startRow, 1);
  if (!scope.slot) {
    // No writer (no fields, or every slot busy): a failure, never an empty success.
    dropCreated();
    LastErrorText = GetMessageText(882, QStringLiteral("Can't create sheet: ")) + SheetName;
    LastErrorNumber = 108650;
    return nullptr;
  }
  std::vector<bool> isDate(static_cast<size_t>(nCols));
  std::vector<Variant> row(static_cast<size_t>(nCols));
  for (int k = 0; k < nCols; ++k) {
    // Names and date flags are taken through order as well, so heading, value and format of a
    // column belong to the same field.
    const ado::FieldInfo& f = oRs.Field(order[static_cast<size_t>(k)]);
    row[static_cast<size_t>(k)] = f.name;
    isDate[static_cast<size_t>(k)] = svColumnClass(f.type).ToString() == QLatin1String("D");
  }
  BufferRow(scope.slot, 1, row.data(), nCols);
  // i counts the writer's rows with the heading as row 1, so the first record is row 2, and 10
  // records end with i = 11.
  long i = 1;

  // A status window that was already open belongs to the caller, so scope closes only one opened
  // here.
  if (!StatusVisible()) {
    ShowStatus(GetMessageText(545, QStringLiteral("Writing worksheet")));
    scope.statusShown = true;
  }
  const long maxRows = ExcelMaxRows();
  const bool noRows = oRs.IsEOF();
  ado::AdoError readError;  // a read cut short: a Cancel, a stop signal, a server gone
  if (noRows) {
    // row still holds the field names from the heading, so it is blanked before the message goes
    // into its first column.
    for (auto& v : row) v = QString();
    row[0] = GetMessageText(1045, QStringLiteral("No rows produced"));
    i = 2;
    BufferRow(scope.slot, 2, row.data(), nCols);
  } else {
    oRs.MoveFirst();
    const long long count = oRs.RecordCount();
    Variant v;
    while (!oRs.IsEOF()) {
      for (int k = 0; k < nCols; ++k) {
        oRs.GetValue(order[static_cast<size_t>(k)], v);
        row[static_cast<size_t>(k)] = isDate[static_cast<size_t>(k)] ? DateCell(v) : v;
      }
      ++i;
      BufferRow(scope.slot, i, row.data(), nCols);
      // A read error ends the loop at once and is handled below, where it discards the whole sheet
      // instead of leaving part of the records.
      if ((readError = oRs.MoveNext())) break;
      // On a sheet written from row 1, i is also the sheet row, so this stops at the last one.
      // When rows are appended further down, the limit comes earlier; the writer then cuts the
      // rows, and WriterRowsCut sets b64K after the flush.
      if (i >= maxRows) {
        // The rows-left-out flag is set only when a further record exists.
        b64K = !oRs.IsEOF();
        break;
      }
      if (i % 1000 == 0) {
        if (bTestSetRunning) {
          RelayTestSetProgress(-1);
        } else {
          const QString line = ProcessingRowText(i);
          // A set that does not know its size shows no percentage.
          std::optional<int> pct;
          if (count > 0) pct = static_cast<int>(std::clamp<long long>(std::llround(i * 100.0 / count), 0, 100));
          SetStatus(std::nullopt, line, Variant(), pct);
        }
      }
    }
  }
  // A sheet of the rows read before a stop would pass for the table: there is none (a Cancel or a
  // stop signal that came as the last rows were read counts too).
  if (!readError && (ProgramStopRequested() || (StatusVisible() && StatusCancelled())))
    readError = ado::AdoError::Make(ado::err::kCancelled, GetMessageText(544, QStringLiteral("Operation Cancelled")));
  if (readError) {
    const int slot = scope.slot;
    // Cleared before AbandonWriter so that the destructor of scope does not abandon the slot a
    // second time.
    scope.slot = 0;
    AbandonWriter(slot);
    dropCreated();
    LastErrorText = readError.description;
    LastErrorNumber = readError.number;
    return nullptr;
  }
  if (!bTestSetRunning) SetStatus(std::nullopt, std::nullopt, Variant(), 100);
  const int slot = scope.slot;
  // The last block is still in the buffer here. The flush has to come before the rows cut are
  // read, since it may add to them.
  const bool flushed = FlushWriter(slot);
  if (WriterRowsCut(slot) > 0) b64K = true;
  scope.slot = 0;
  AbandonWriter(slot);
  if (!flushed) {
    dropCreated();
    LastErrorText = QStringLiteral("RsToSheet: the rows could not be stored for the worksheet.");
    LastErrorNumber = 108651;
    return nullptr;
  }
  // Date columns: from the first record row to the last one written.
  const long lastRow = std::min(startRow + i - 1, maxRows);
  if (i > 1 && lastRow >= startRow + 1) {
    XLStyle dated;
    dated.numberFormat = XLDateFormatText();
    for (int k = 0; k < nCols && !noRows; ++k)
      if (isDate[static_cast<size_t>(k)])
        target->ApplyStyle({static_cast<int>(startRow + 1), k + 1, static_cast<int>(lastRow), k + 1}, dated);
  }
  // Makes target the current sheet; FormatSheet and InsertHeading work on Sheet and would
  // otherwise format the previous one.
  AttachSheet(target);
  QString heading, subheading;
  SplitPair(SheetDesc, QStringLiteral("|"), heading, subheading);
  // The description goes into the comment of A1. InsertHeading replaces that text, so it stays
  // only for the database format or when rows were cut.
  FormatSheet(true, QStringLiteral("Tallomir ") + SheetDesc + QStringLiteral("\n//\n"), true, true, !Description.isEmpty(), 1);
  if (!bDatabaseFormat && !b64K) InsertHeading(nCols, heading, subheading, Description);
  RelayTestSetProgress(100);
  return target;
}

std::shared_ptr<XLWorksheet> clsExcel::TableToSheet(const std::shared_ptr<ado::Connection>& oConn, const QString& TableName,
                                                    const QString& newSheetName, const QString& newSheetDesc,
                                                    bool bDatabaseFormat) {
  auto rs = svOpenRs(oConn, QStringLiteral("Select * from [") + TableName + QStringLiteral("]"), QStringLiteral("ReadOnly"));
  if (!rs) return nullptr;
  auto sheet = RsToSheet(oConn, *rs, newSheetName, newSheetDesc, bDatabaseFormat, QString());
  if (sheet) {
    svCloseRS(rs);
    return sheet;
  }
  // Why the sheet was not made (a Cancel among the reasons, which the caller tells apart from a
  // failure) stays the last error: closing the rows read clears it.
  const LastErrorKept kept;
  svCloseRS(rs);
  return sheet;
}

// Returns the address of the row even when there is no sheet or nValues is below 1 and nothing is
// written.
QString clsExcel::WriteRow(long Row, long nValues, const Variant& Values, bool bBold, std::optional<int> hAlign) {
  const QString address = MakeRange(Row, 1, Row, nValues);
  if (!Sheet || nValues < 1) return address;
  Variant a = Make2DArray(1, static_cast<int>(nValues));
  const VArray* src = Values.Array();
  for (long i = 1; i <= nValues; ++i) {
    Variant v;
    // Array indexes count as column numbers, so in an array from 0 the element 0 is not written.
    // Columns the array does not cover, or a value that is no one-dimensional array, give empty
    // cells.
    if (src && src->bounds.size() == 1 && i >= src->bounds[0].first && i <= src->bounds[0].second)
      v = src->items[static_cast<size_t>(i - src->bounds[0].first)];
    SetElement2D(a, 1, static_cast<int>(i), v);
  }
  XLRange r = Range(address);
  r.SetValue(a);
  if (bBold) r.SetBold(true);
  if (hAlign) r.SetHorizontalAlignment(*hAlign);
  return address;
}

// Appends below an existing sheet of that name only with bAppend. Without it a sheet is created,
// and if the name is taken it gets a numbered one. The first array row is taken as the headings.
// b64K tells afterwards whether rows were cut.
bool clsExcel::ArrayToSheet(const QString& newSheetName, const Variant& a, const QString& comment, bool bAppend,
                            bool bFreeze) {
  int rows = 0, cols = 0, lb1 = 1, lb2 = 1;
  b64K = false;
  if (!xlApp) return false;
  if (!Dims2(a, rows, cols, lb1, lb2)) return false;
  const long maxRows = ExcelMaxRows();
  auto b = xlApp->ActiveWorkbook();
  auto existing = b ? b->Sheet(newSheetName) : nullptr;
  if (existing) Sheet = existing;
  // i counts rows from 0 whatever the array's bounds are. The rows lie one after the other, so a
  // single pointer is enough for SetBlock to read the n rows behind it.
  auto rowPtr = [&](int i) { return a.Array()->items.data() + static_cast<size_t>(i) * cols; };
  if (existing && bAppend) {
    const long startRow = Sheet->UsedRows() + 1;
    long n = rows - 1;  // the headings stay out
    // Rows beyond the last sheet row are cut and reported.
    if (startRow + n - 1 > maxRows) {
      b64K = n > 0;
      // With a limit of 65536 and a start at 65530, 10 rows would end at 65539, so n becomes 7.
      n = std::max(0L, maxRows - startRow + 1);
    }
    if (n > 0 && cols > 0) Sheet->SetBlock(static_cast<int>(startRow), 1, rowPtr(1), static_cast<int>(n), cols);
    return true;
  }
  const QString name = CreateNewSheet(newSheetName);
  if (name.isEmpty() || !b || !b->Sheet(name)) return false;
  Sheet = b->Sheet(name);
  long n = rows;
  if (n > maxRows) {
    b64K = true;
    n = maxRows;
  }
  if (n > 0 && cols > 0) Sheet->SetBlock(1, 1, rowPtr(0), static_cast<int>(n), cols);
  FormatSheet(bFreeze, comment, true, true, false, 1);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Headings, formats and comments

namespace {

// Joins lines broken inside a paragraph and keeps the paragraph breaks. Carriage returns go first
// so that a blank line shows up as two line feeds; these are parked as a paragraph mark while the
// single line feeds turn into blanks. Lines "a" and "b", a blank line and "c" become "a b", a
// blank line and "c".
QString NormalisedDescription(QString d) {
  d.remove(QLatin1Char('\r'));
  d.replace(QStringLiteral("\n\n"), QStringLiteral("<p>"));
  d.replace(QStringLiteral("<p><p>"), QStringLiteral("<p>"));
  d.replace(QLatin1Char('\n'), QLatin1Char(' '));
  d.replace(QStringLiteral("<p>"), QStringLiteral("\n\n"));
  return d;
}

}  // namespace

// Puts the heading into the comment of A1 and adds no rows, so the data keep their place, unlike
// with InsertHeadingEX. An nc of -1 means the used columns of the sheet.
void clsExcel::InsertHeading(long nc, const QString& hdr, const QString& subHdr, const QString& Description) {
  if (!Sheet) return;
  ScreenUpdating(false);
  if (nc == -1) nc = Sheet->UsedColumns();
  QString text = hdr + QLatin1Char('\n');
  if (!subHdr.isEmpty()) text += subHdr + QLatin1Char('\n');
  if (!Description.isEmpty()) text += QLatin1Char('\n') + NormalisedDescription(Description);
  // The comment box starts level with row 2 and 2 units right of the column edge behind the data,
  // so that it does not cover the table when shown.
  const double top = Sheet->TopOf(2);
  const double left = Sheet->LeftOf(static_cast<int>(nc + 1));
  AddComment(Sheet, QStringLiteral("A1"), text, false, 256, 256, left + 2, top);
  if (xlApp) xlApp->displayCommentIndicator = 1;
  if (bTestSetRunning && Sheet->Name() != QLatin1String("Index")) {
    // The three cells right of the headings are placeholders. CreateIndexSheet finds them through
    // the "<" with Index next to it and turns them into links once the neighbouring sheets are
    // known.
    Sheet->SetValue(1, static_cast<int>(nc + 1), QStringLiteral("<"));
    SetLinkCell(Sheet, 1, static_cast<int>(nc + 2), QStringLiteral("Index"), QStringLiteral("Index"));
    Sheet->SetValue(1, static_cast<int>(nc + 3), QStringLiteral(">"));
    Sheet->selRow = Sheet->selCol = 1;
  }
  ScreenUpdating(true);
}

void clsExcel::InsertHeadingEX(long nCols_, const QString& hdr, const QString& subHdr, const QString& Description) {
  if (!Sheet) return;
  ScreenUpdating(false);
  // Two rows, one more on sheets other than Index and one more for a subheading: Index with a
  // subheading gets 3, another sheet with one gets 4. The heading takes row 1 and the subheading
  // row 2; the rest stays blank above the data.
  int inserted = 2;
  if (Sheet->Name() != QLatin1String("Index")) ++inserted;
  if (!subHdr.isEmpty()) ++inserted;
  // The rows have to be inserted before the heading is written, or it would overwrite the first
  // data row.
  Sheet->InsertRows(1, inserted);
  // Headings are text: a heading that begins with "=" is shown, not calculated.
  Sheet->SetValue(1, 1, hdr);
  XLStyle big;
  big.fontName = QStringLiteral("Arial");
  big.fontSize = 14;
  big.bold = true;
  Sheet->ApplyStyle({1, 1, 1, 1}, big);
  if (!subHdr.isEmpty()) {
    Sheet->SetValue(2, 1, subHdr);
    XLStyle small;
    small.fontName = QStringLiteral("Arial");
    small.fontSize = 9;
    Sheet->ApplyStyle({2, 1, 2, 1}, small);
  }
  // At least one column, so that the ranges below stay valid for a column count of 0.
  const int last = static_cast<int>(std::max(1L, nCols_));
  XLStyle centred;
  centred.hAlign = -4108;
  centred.vAlign = -4108;
  centred.wrap = false;
  Sheet->ApplyStyle({1, 1, 1, last}, centred);
  Sheet->Merge({1, 1, 1, last});
  if (!subHdr.isEmpty()) {
    Sheet->ApplyStyle({2, 1, 2, last}, centred);
    Sheet->Merge({2, 1, 2, last});
  }
  if (!Description.isEmpty()) AddComment(Sheet, QStringLiteral("A1"), Description, true, 4, 4, -1, -1);
  if (bTestSetRunning && Sheet->Name() != QLatin1String("Index")) {
    Sheet->SetValue(1, last + 1, QStringLiteral("<"));
    SetLinkCell(Sheet, 1, last + 2, QStringLiteral("Index"), QStringLiteral("Index"));
    Sheet->SetValue(1, last + 3, QStringLiteral(">"));
    Sheet->selRow = Sheet->selCol = 1;
  }
  ScreenUpdating(true);
}

void clsExcel::FormatSheet(bool bFreeze, const QString& comment, bool bFormatColumns, bool bFormatRows, bool bFormatPrint,
                           long startRow) {
  if (!Sheet) return;
  if (auto b = Sheet->Workbook()) b->Activate(Sheet.get());
  // Two of the four combinations change the frozen rows: freezing with startRow 1, and not
  // freezing with a later start. The other two leave them as they are.
  if (bFreeze && startRow == 1) {
    Sheet->selRow = 2;
    Sheet->selCol = 1;
    Sheet->frozenRows = 1;
  } else if (!bFreeze && startRow != 1) {
    Sheet->selRow = 2;
    Sheet->selCol = 1;
    Sheet->frozenRows = 0;
  }
  if (!comment.isEmpty()) AddComment(Sheet, MakeCellRange(startRow, 1), comment, false, 0, 0, -1, -1);
  // The column count comes from the sheet's used area, so bold and widths also reach columns that
  // this caller did not write.
  const int n = Sheet->UsedColumns();
  if (bFormatRows) {
    XLStyle bold;
    bold.bold = true;
    Sheet->ApplyStyle({static_cast<int>(startRow), 1, static_cast<int>(startRow), n}, bold);
  }
  if (bFormatColumns) {
    for (int i = 1; i <= n; ++i) {
      // The cap of 100 keeps one very long text from making its column wider than that.
      if (auto w = Sheet->FittedWidth(i)) Sheet->SetColumnWidth(i, std::min(*w, 100.0));
    }
  }
  if (bFormatPrint) {
    Sheet->page.landscape = true;
    // &D and &P are footer codes that the workbook application replaces with the print date and
    // the page number.
    Sheet->page.centerFooter = GetMessageText(1046, QStringLiteral("Prepared with ")) + QStringLiteral("Tallomir") + QStringLiteral(" &D");
    Sheet->page.rightFooter = GetMessageText(674, QStringLiteral("Page")) + QStringLiteral(" &P");
    Sheet->page.printComments = 1;
    Sheet->page.centerHorizontally = true;
    Sheet->page.centerVertically = false;
  }
  // Overrides the selection set in the freeze branches, so the cursor ends on the first formatted
  // row.
  Sheet->selRow = static_cast<int>(startRow);
  Sheet->selCol = 1;
  if (startRow > 1) Sheet->scrollRow = static_cast<int>(startRow);
}

void clsExcel::AddComment(const std::shared_ptr<XLWorksheet>& sheet, const QString& Cell, const QString& comment,
                          bool bAuthor, double h, double W, double X, double y) {
  int row = 0, col = 0;
  if (!sheet || !CellOf(Cell, row, col)) return;
  sheet->selRow = row;
  sheet->selCol = col;
  // c refers to the comment kept by the sheet, so the settings below act on it directly.
  XLComment& c = sheet->AddComment(row, col);
  // A size of 0 means 256. An X of -1 leaves the position as it is, and y is then ignored.
  c.width = W == 0 ? 256 : W;
  c.height = h == 0 ? 256 : h;
  if (X != -1) {
    c.left = X;
    c.top = y;
  }
  c.visible = false;
  QString text = comment;
  text.replace(QStringLiteral("%cr"), QStringLiteral("\n"));
  // With bAuthor the text already in the comment is kept and a line with the current time and the
  // new text follow it. Without it the new text replaces the old.
  if (bAuthor) text = c.text + Variant(QDateTime::currentDateTime()).ToString() + QLatin1Char('\n') + text;
  c.text = text;
}

QString clsExcel::CellComment(const std::shared_ptr<XLWorksheet>& sheet, const QString& Cell, bool) {
  int row = 0, col = 0;
  if (!sheet || !CellOf(Cell, row, col)) return QString();
  const XLComment* c = sheet->Comment(row, col);
  return c ? c->text : QString();
}

// Returns the first line without its colons: "Sales: North" followed by a line break gives "Sales
// North". A text without a line break gives nothing. CreateIndexSheet shows the result in its Test
// Set column.
QString clsExcel::ParseCellComment(const QString& comment) {
  const int lf = comment.indexOf(QLatin1Char('\n'));
  if (lf < 0) return QString();
  QString first = comment.left(lf);
  first.remove(QLatin1Char(':'));
  return first;
}

// ---------------------------------------------------------------------------------------------
// Index sheet

// The links name no workbook: a target "[Book1]'A'!A1" resolves only while the workbook is open
// under that very name (a saved copy named otherwise, or another spreadsheet program, finds
// nothing), where "#'A'!A1" and the cell's own hyperlink always mean this workbook.
QString clsExcel::LinkLocation(const QString& sheet) {
  if (sheet.isEmpty()) return QString();
  QString s = sheet;
  // An apostrophe inside a quoted sheet name is doubled, so Bob's becomes 'Bob''s'!A1. Empty text
  // for an empty name lets SetLinkCell tell that there is no target.
  s.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + s + QStringLiteral("'!A1");
}

void clsExcel::SetLinkCell(const std::shared_ptr<XLWorksheet>& s, int row, int col, const QString& target,
                           const QString& caption) {
  const QString location = LinkLocation(target);
  // The target inside the formula needs the leading "#", while the cell's own link below takes the
  // location without it. The caption is passed as the cached value as well.
  s->SetFormula(row, col, HyperlinkFormula(location.isEmpty() ? QString() : QLatin1Char('#') + location, caption), caption);
  // A cell without a caption gets no link of its own: there is nothing in it to follow.
  if (!location.isEmpty() && !caption.isEmpty()) s->SetLink(row, col, location);
}

// Looks in row 1 for a "<" whose right neighbour contains Index. The search goes on after a match,
// so the last pair counts, and a "<" among the headings without that neighbour is passed over. col
// stays unchanged when nothing is found.
bool clsExcel::FindNavigationCells(const std::shared_ptr<XLWorksheet>& sheet, long& col) {
  bool found = false;
  const int n = sheet->UsedColumns();
  for (int i = 1; i <= n; ++i) {
    const Variant v = sheet->Value(1, i);
    // The type is tested first, because the text pointer is followed without a further check.
    if (v.IsString() && *v.StringPtr() == QLatin1String("<")) {
      if (sheet->Value(1, i + 1).ToString().contains(QLatin1String("Index"), Qt::CaseInsensitive)) {
        col = i;
        found = true;
      }
    }
  }
  return found;
}

// Builds the Index sheet with two links per sheet, then fills in the navigation cells of the
// sheets themselves. An existing Index is cleared and used again; a new one goes to the first
// position.
void clsExcel::CreateIndexSheet(const QString& wkb, const QString& hdr, const QString& subHdr) {
  if (!xlApp) return;
  auto active = xlApp->ActiveWorkbook();
  QString B = wkb.isEmpty() ? (active ? active->Name() : QString()) : wkb;
  ScreenUpdating(false);
  auto idx = GetSheet(B, QStringLiteral("Index"));
  if (idx) {
    idx->ClearAll();
  } else {
    if (CreateNewSheet(QStringLiteral("Index"), &B, true, true).isEmpty()) {
      ScreenUpdating(true);
      return;
    }
    idx = GetSheet(B, QStringLiteral("Index"));
    if (!idx) {
      ScreenUpdating(true);
      return;
    }
  }
  auto book = idx->Workbook();
  book->Activate(idx.get());
  xlApp->Activate(book.get());
  // The count includes Index, so the list needs at most w rows with its headings, and the array
  // made below has room to spare.
  const int w = book->Count();
  Cells = Make2DArray(2 * w, 2);
  SetElement2D(Cells, 1, 1, QStringLiteral("Test Set"));
  SetElement2D(Cells, 1, 2, QStringLiteral("Sheet"));
  int n = 1;
  std::vector<std::pair<QString, QString>> captions;  // per listed row: (test set, sheet)
  for (int i = 1; i <= w; ++i) {
    RelayTestSetProgress(-1);
    auto s = book->Sheet(i);
    const QString name = s->Name();
    // The test set name is the first line of the comment on A1, so a sheet without such a comment
    // is listed with an empty caption.
    const QString ts = ParseCellComment(CellComment(s, QStringLiteral("A1"), true));
    if (name == QLatin1String("Index")) continue;
    ++n;
    SetElement2D(Cells, n, 1, HyperlinkFormula(QLatin1Char('#') + LinkLocation(name), ts));
    SetElement2D(Cells, n, 2, HyperlinkFormula(QLatin1Char('#') + LinkLocation(name), name));
    captions.emplace_back(ts, name);
  }
  RelayTestSetProgress(-1);
  idx->SetValue(1, 1, QStringLiteral("Test Set"));
  idx->SetValue(1, 2, QStringLiteral("Sheet"));
  for (int r = 2; r <= n; ++r) {
    // Row 1 holds the column titles, so sheet row 2 belongs to captions[0].
    const auto& [ts, name] = captions[static_cast<size_t>(r - 2)];
    SetLinkCell(idx, r, 1, name, ts);
    SetLinkCell(idx, r, 2, name, name);
  }
  // Reads HeaderCells from the active sheet, which is Index since the Activate call above.
  AttachSheet(nullptr);
  Sheet = idx;
  FormatSheet(true, QString(), true, true, false, 1);
  // Runs after the list is written and formatted from row 1, because it pushes the whole list down
  // to make room for the headings.
  InsertHeadingEX(2, hdr, subHdr, QString());
  for (int i = 1; i <= w; ++i) {
    RelayTestSetProgress(-1);
    auto s = book->Sheet(i);
    const QString next = i < w ? book->Sheet(i + 1)->Name() : QString();
    const QString prev = i > 1 ? book->Sheet(i - 1)->Name() : QString();
    long col = 0;
    // Sheets without the placeholders from InsertHeading or InsertHeadingEX are left alone.
    if (!FindNavigationCells(s, col)) continue;
    const int c = static_cast<int>(col);
    // The neighbours follow the order in the workbook: with Index in front, "<" on the second
    // sheet leads to Index. A first sheet has no predecessor and gets a formula with an empty
    // target.
    SetLinkCell(s, 1, c, prev, QStringLiteral("<"));
    if (i < w)
      SetLinkCell(s, 1, c + 2, next, QStringLiteral(">"));
    else
      s->SetValue(1, c + 2, QString());
    // Rewrites the middle cell as a link, so it is valid even if the placeholder held plain text.
    SetLinkCell(s, 1, c + 1, QStringLiteral("Index"), QStringLiteral("Index"));
    // AutoFit looks at the columns alone, so the large row number costs nothing; it stands for the
    // full column height.
    XLRange{s, {1, c, 1048576, c + 2}}.AutoFit();
  }
  ScreenUpdating(true);
}

}  // namespace tl
