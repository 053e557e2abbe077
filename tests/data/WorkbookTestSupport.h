#pragma once
// Workbook files for the workbook tests, made on the spot: .xlsx files through libxlsxwriter,
// XML workbooks from hand-written parts (for what that writer never produces), and small binary
// .xls files (a compound file holding a BIFF8 workbook stream, as the 97-2003 format stores it).
#include "support/TestEnv.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace tltest {

// Writes a workbook through libxlsxwriter; build adds the sheets. constantMemory makes the writer
// store texts inline in the cells instead of in the shared-strings part. Returns the path, or
// the empty text when the writer failed.
inline QString WriteXlsx(const QString& path, const std::function<void(lxw_workbook*)>& build,
                         bool constantMemory = false) {
  lxw_workbook_options options{};
  options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
  lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
  if (!wb) return QString();
  build(wb);
  return workbook_close(wb) == LXW_NO_ERROR ? path : QString();
}

inline void Text(lxw_worksheet* ws, int row, int col, const char* text) {
  worksheet_write_string(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), text, nullptr);
}
inline void Number(lxw_worksheet* ws, int row, int col, double value) {
  worksheet_write_number(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), value, nullptr);
}

using ZipParts = std::vector<std::pair<QString, QByteArray>>;

inline bool WriteZip(const QString& path, const ZipParts& parts) {
  QFile::remove(path);
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  for (const auto& [name, data] : parts) {
    zip_source_t* src = zip_source_buffer(z, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
    if (!src || zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE) < 0) {
      if (src) zip_source_free(src);
      zip_discard(z);
      return false;
    }
  }
  return zip_close(z) == 0;  // the buffers must live until here
}

// The parts of an XML workbook with the given sheets (name, sheetData content), shared strings
// (the <si> items) and cell formats (each an <xf> numFmtId, with the custom <numFmt> elements).
struct XlsxSheet {
  QString name;
  QByteArray sheetData;
};
inline ZipParts HandMadeXlsx(const std::vector<XlsxSheet>& sheets, const QByteArray& sharedStringItems = QByteArray(),
                             const QByteArray& numFmts = QByteArray(), const std::vector<int>& cellFormats = {0},
                             bool date1904 = false, bool withChartSheet = false) {
  ZipParts parts;
  parts.emplace_back(QStringLiteral("_rels/.rels"),
                     "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                     "</Relationships>");
  QByteArray book =
      "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
  if (date1904) book += "<workbookPr date1904=\"1\"/>";
  book += "<sheets>";
  QByteArray rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  int id = 1;
  for (const XlsxSheet& s : sheets) {
    const QByteArray n = QByteArray::number(id);
    book += "<sheet name=\"" + s.name.toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" +
            n + ".xml\"/>";
    parts.emplace_back(QStringLiteral("xl/worksheets/sheet%1.xml").arg(id),
                       "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                           s.sheetData + "</sheetData></worksheet>");
    ++id;
  }
  if (withChartSheet) {
    const QByteArray n = QByteArray::number(id);
    book += "<sheet name=\"Chart1\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>";
    parts.emplace_back(QStringLiteral("xl/chartsheets/sheet1.xml"), "<?xml version=\"1.0\"?><chartsheet/>");
  }
  book += "</sheets></workbook>";
  rels += "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
          "<Relationship Id=\"rIdT\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
          "</Relationships>";
  parts.emplace_back(QStringLiteral("xl/workbook.xml"), book);
  parts.emplace_back(QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
  parts.emplace_back(QStringLiteral("xl/sharedStrings.xml"),
                     "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                         sharedStringItems + "</sst>");
  QByteArray styles = "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  if (!numFmts.isEmpty()) styles += "<numFmts>" + numFmts + "</numFmts>";
  // Cell style formats come first in a real file and must not be taken for cell formats.
  styles += "<cellStyleXfs><xf numFmtId=\"14\"/><xf numFmtId=\"14\"/><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs>";
  for (int f : cellFormats) styles += "<xf numFmtId=\"" + QByteArray::number(f) + "\"/>";
  styles += "</cellXfs></styleSheet>";
  parts.emplace_back(QStringLiteral("xl/styles.xml"), styles);
  return parts;
}

// ---------------------------------------------------------------------------------------------
// Binary workbooks

struct XlsCell {
  enum Kind { Label, Number, Date };
  int row;
  int col;
  Kind kind;
  QString text;
  double number = 0;
};

namespace xls {
inline void Put16(QByteArray& b, unsigned v) {
  b.append(static_cast<char>(v & 0xFF));
  b.append(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(QByteArray& b, unsigned v) {
  for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void PutDouble(QByteArray& b, double d) {
  unsigned char bytes[8];
  std::memcpy(bytes, &d, 8);  // little-endian host
  b.append(reinterpret_cast<const char*>(bytes), 8);
}
inline void Record(QByteArray& s, unsigned type, const QByteArray& body) {
  Put16(s, type);
  Put16(s, static_cast<unsigned>(body.size()));
  s += body;
}
inline QByteArray Bof(unsigned kind) {
  QByteArray b;
  Put16(b, 0x0600);  // BIFF8
  Put16(b, kind);    // 5: workbook globals, 0x10: worksheet
  Put16(b, 0x0DBB);
  Put16(b, 0x07CC);
  Put32(b, 0);
  Put32(b, 6);
  return b;
}
inline QByteArray DirEntry(const QString& name, int type, unsigned child, unsigned start, unsigned size) {
  QByteArray e(128, '\0');
  for (int i = 0; i < name.size() && i < 31; ++i) {
    e[i * 2] = static_cast<char>(name[i].unicode() & 0xFF);
    e[i * 2 + 1] = static_cast<char>(name[i].unicode() >> 8);
  }
  QByteArray tail;
  Put16(tail, name.isEmpty() ? 0u : static_cast<unsigned>((name.size() + 1) * 2));
  tail.append(static_cast<char>(type));
  tail.append(static_cast<char>(1));  // black
  Put32(tail, 0xFFFFFFFFu);           // left sibling
  Put32(tail, 0xFFFFFFFFu);           // right sibling
  Put32(tail, child);
  e.replace(64, tail.size(), tail);
  QByteArray where;
  Put32(where, start);
  Put32(where, size);
  Put32(where, 0);
  e.replace(116, where.size(), where);
  return e;
}
}  // namespace xls

// One worksheet named sheetName holding the cells (Date cells carry an OLE-style day number in
// the 1900 system and get the built-in date format 14). Returns the path, empty on failure.
inline QString WriteXls(const QString& path, const QString& sheetName, const std::vector<XlsCell>& cells) {
  using namespace xls;
  QByteArray s;
  Record(s, 0x0809, Bof(0x0005));
  { QByteArray b; Put16(b, 0x04B0); Record(s, 0x0042, b); }  // code page: UTF-16
  { QByteArray b; Put16(b, 0); Record(s, 0x0022, b); }       // 1900 date system
  for (unsigned fmt : {0u, 14u}) {                            // XF 0: general, XF 1: date
    QByteArray b;
    Put16(b, 0);
    Put16(b, fmt);
    b.append(QByteArray(16, '\0'));
    Record(s, 0x00E0, b);
  }
  QByteArray sheet;
  Put32(sheet, 0);  // offset of the sheet's BOF, patched below
  sheet.append('\0');
  sheet.append('\0');
  sheet.append(static_cast<char>(sheetName.size()));
  sheet.append('\0');
  sheet += sheetName.toLatin1();
  const qsizetype offsetAt = s.size() + 4;
  Record(s, 0x0085, sheet);
  Record(s, 0x000A, QByteArray());

  const unsigned sheetStart = static_cast<unsigned>(s.size());
  for (int i = 0; i < 4; ++i) s[offsetAt + i] = static_cast<char>((sheetStart >> (8 * i)) & 0xFF);
  Record(s, 0x0809, Bof(0x0010));
  int rows = 0, cols = 0;
  for (const XlsCell& c : cells) {
    rows = std::max(rows, c.row + 1);
    cols = std::max(cols, c.col + 1);
  }
  {
    QByteArray b;
    Put32(b, 0);
    Put32(b, static_cast<unsigned>(rows));
    Put16(b, 0);
    Put16(b, static_cast<unsigned>(cols));
    Put16(b, 0);
    Record(s, 0x0200, b);
  }
  for (const XlsCell& c : cells) {
    QByteArray b;
    Put16(b, static_cast<unsigned>(c.row));
    Put16(b, static_cast<unsigned>(c.col));
    if (c.kind == XlsCell::Label) {
      Put16(b, 0);
      Put16(b, static_cast<unsigned>(c.text.size()));
      b.append('\x01');  // UTF-16 characters
      for (QChar ch : c.text) Put16(b, ch.unicode());
      Record(s, 0x0204, b);
    } else {
      Put16(b, c.kind == XlsCell::Date ? 1 : 0);
      PutDouble(b, c.number);
      Record(s, 0x0203, b);
    }
  }
  Record(s, 0x000A, QByteArray());
  // Streams under 4096 bytes would live in the mini stream; zero bytes after the last record
  // read as the end of the stream.
  const qsizetype size = std::max<qsizetype>(4608, (s.size() + 511) / 512 * 512);
  s.append(QByteArray(size - s.size(), '\0'));
  const unsigned sectors = static_cast<unsigned>(size / 512);

  QByteArray header;
  header += QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header += QByteArray(16, '\0');
  Put16(header, 0x003E);
  Put16(header, 0x0003);
  Put16(header, 0xFFFE);
  Put16(header, 9);  // 512-byte sectors
  Put16(header, 6);
  header += QByteArray(6, '\0');
  Put32(header, 0);            // directory sectors (v3: 0)
  Put32(header, 1);            // FAT sectors
  Put32(header, 1);            // first directory sector
  Put32(header, 0);
  Put32(header, 4096);         // mini stream cut-off
  Put32(header, 0xFFFFFFFEu);  // no mini FAT
  Put32(header, 0);
  Put32(header, 0xFFFFFFFEu);  // no DIFAT sectors
  Put32(header, 0);
  Put32(header, 0);  // the FAT is sector 0
  while (header.size() < 512) Put32(header, 0xFFFFFFFFu);

  QByteArray fat;
  Put32(fat, 0xFFFFFFFDu);  // sector 0: the FAT itself
  Put32(fat, 0xFFFFFFFEu);  // sector 1: the directory
  for (unsigned i = 0; i < sectors; ++i) Put32(fat, i + 1 == sectors ? 0xFFFFFFFEu : 3 + i);
  while (fat.size() < 512) Put32(fat, 0xFFFFFFFFu);

  QByteArray dir;
  dir += DirEntry(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFEu, 0);
  dir += DirEntry(QStringLiteral("Workbook"), 2, 0xFFFFFFFFu, 2, static_cast<unsigned>(size));
  dir += DirEntry(QString(), 0, 0xFFFFFFFFu, 0, 0);
  dir += DirEntry(QString(), 0, 0xFFFFFFFFu, 0, 0);

  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
  f.write(header + fat + dir + s);
  return path;
}

}  // namespace tltest
