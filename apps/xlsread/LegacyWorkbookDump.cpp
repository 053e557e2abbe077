/*
 * Turns an Excel 97-2003 workbook, read through FreeXL, into a QDataStream on the given device.
 * Both dump functions write the stream header before they open the workbook, so a file that cannot
 * be opened still gives a well-formed stream with the reason in it. The sheet list states success
 * or failure ahead of its names, while a sheet's rows go out as they are read and their outcome
 * follows in a closing record.
 */
#include "LegacyWorkbookDump.h"

#include <QDataStream>
#include <QFile>

#include <freexl.h>

#include <vector>

namespace tl::xlsread {

namespace {

QByteArray ErrorText(int rc) {
  switch (rc) {
    case FREEXL_FILE_NOT_FOUND: return "the file cannot be read";
    case FREEXL_INSUFFICIENT_MEMORY: return "there is not enough memory to read it";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
      return "it is not an Excel 97-2003 workbook";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      return "it holds no workbook (an encrypted workbook, or another kind of document)";
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
      return "its texts are in a character set that cannot be read";
    default:
      return "it is damaged or of a version that cannot be read (error " + QByteArray::number(rc) + ")";
  }
}

class Workbook {
 public:
  ~Workbook() {
    if (handle_) freexl_close(handle_);
  }
  // 0 when open; else the library's error code, or 1 for a protected workbook.
  int Open(const QString& path) {
    const int rc = freexl_open(QFile::encodeName(path).constData(), &handle_);
    if (rc != FREEXL_OK) return rc;
    unsigned int info = 0;
    // FreeXL's error codes are negative, so 1 cannot clash with them. If this query itself fails,
    // the workbook counts as unprotected and reading goes on.
    if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) return 1;
    return 0;
  }
  const void* handle() const { return handle_; }

 private:
  const void* handle_ = nullptr;
};

QByteArray OpenErrorText(int rc) { return rc == 1 ? QByteArray("it is protected with a password") : ErrorText(rc); }

void Begin(QDataStream& s) {
  // Pinned, so that the bytes do not change with the Qt release; a reader has to set the same
  // version.
  s.setVersion(QDataStream::Qt_6_0);
  s << kDumpMagic << kDumpVersion;
}

}  // namespace

bool DumpSheetList(const QString& path, QIODevice& out) {
  QDataStream s(&out);
  Begin(s);
  Workbook book;
  if (const int rc = book.Open(path); rc != 0) {
    s << qint8(0) << OpenErrorText(rc);
    return s.status() == QDataStream::Ok;
  }
  unsigned int count = 0;
  if (const int rc = freexl_get_info(book.handle(), FREEXL_BIFF_SHEET_COUNT, &count); rc != FREEXL_OK) {
    s << qint8(0) << ErrorText(rc);
    return s.status() == QDataStream::Ok;
  }
  // Sheets are addressed by a 16-bit index: uncapped, number 65536 would wrap round to sheet 0.
  if (count > 0xFFFF) count = 0xFFFF;
  s << qint8(1) << quint32(count);
  for (unsigned int i = 0; i < count; ++i) {
    const char* name = nullptr;
    // A name that cannot be read becomes an empty entry, which keeps the names equal to the count
    // written and each position equal to its sheet index.
    if (freexl_get_worksheet_name(book.handle(), static_cast<unsigned short>(i), &name) != FREEXL_OK) name = nullptr;
    s << QByteArray(name ? name : "");
  }
  return s.status() == QDataStream::Ok;
}

bool DumpSheet(const QString& path, int index, QIODevice& out) {
  QDataStream s(&out);
  Begin(s);
  auto end = [&s](int rc, const QByteArray& why) {
    s << quint8('E');
    if (rc == 0) s << qint8(1);
    else s << qint8(0) << why;
    return s.status() == QDataStream::Ok;
  };
  Workbook book;
  if (const int rc = book.Open(path); rc != 0) return end(rc, OpenErrorText(rc));
  // The range is checked before the cast, which would turn 65536 into sheet 0.
  int rc = index >= 0 && index <= 0xFFFF ? freexl_select_active_worksheet(book.handle(), static_cast<unsigned short>(index))
                                         : FREEXL_BIFF_ILLEGAL_SHEET_INDEX;
  unsigned int rows = 0;
  unsigned short cols = 0;
  if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(book.handle(), &rows, &cols);
  if (rc != FREEXL_OK) return end(rc, ErrorText(rc));

  struct Cell {
    quint8 kind = kCellEmpty;
    double number = 0;
    QByteArray text;
  };
  std::vector<Cell> cells;
  for (unsigned int r = 0; r < rows; ++r) {
    cells.assign(cols, Cell{});
    unsigned short used = 0;
    for (unsigned short c = 0; c < cols; ++c) {
      FreeXL_CellValue v;
      // Rows already written stay in the stream, so only the closing record tells whether the
      // sheet is complete.
      if ((rc = freexl_get_cell_value(book.handle(), r, c, &v)) != FREEXL_OK) return end(rc, ErrorText(rc));
      Cell& cell = cells[c];
      switch (v.type) {
        case FREEXL_CELL_INT: cell = {kCellNumber, static_cast<double>(v.value.int_value), {}}; break;
        case FREEXL_CELL_DOUBLE: cell = {kCellNumber, v.value.double_value, {}}; break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT: cell = {kCellText, 0, QByteArray(v.value.text_value ? v.value.text_value : "")}; break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: cell = {kCellDateText, 0, QByteArray(v.value.text_value ? v.value.text_value : "")}; break;
        default: break;
      }
      // One past the last filled cell: with A and C filled out of five columns it is 3, and B goes
      // out as its kind alone.
      if (cell.kind != kCellEmpty) used = static_cast<unsigned short>(c + 1);
    }
    // Blank rows are left out; the 1-based row number written with the others shows the gap.
    if (used == 0) continue;
    s << quint8('R') << quint32(r + 1) << quint16(used);
    for (unsigned short c = 0; c < used; ++c) {
      s << cells[c].kind;
      if (cells[c].kind == kCellNumber) s << cells[c].number;
      else if (cells[c].kind != kCellEmpty) s << cells[c].text;
    }
    // Stops at the first row the output did not take, without a closing record, instead of reading
    // on through a long sheet.
    if (s.status() != QDataStream::Ok) return false;
  }
  return end(0, {});
}

}  // namespace tl::xlsread
