#pragma once
// Reads the worksheets of a workbook file as rows of cell values, so that a workbook can serve as
// a data source. Two formats: the XML workbook (.xlsx, .xlsm: a zip of XML parts, read with
// libzip and expat, streamed part by part) and the older binary workbook (.xls, read with
// freexl). The file's first bytes decide the format, not its name.
//
// Cell values are Variants: Empty for a blank cell, a Double for a number, a Date (OLE date
// number) for a number whose display format is a date or time format, a Boolean, a String, and
// Null for an error value (#N/A, #DIV/0! ...). Formulas give their stored result. Nothing is
// written to the file, ever.

#include "shared/Variant.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tl {

enum class WorkbookFormat { Unknown, OpenXml, Biff };

// The format of the file by its first bytes; Unknown for a missing or unreadable file too.
WorkbookFormat WorkbookFormatOf(const QString& path);

// The OLE date of a day number as a workbook stores it. In the 1900 system the numbers below 60
// are one day off (the format counts a 29 February 1900 that never was); numbers below 1 are
// times of day and stay as they are. The 1904 system counts from 1904-01-01.
double OleDateFromWorkbookSerial(double serial, bool date1904);
// The inverse for the 1900 system: the day number a workbook stores for an OLE date, nullopt for
// the dates it cannot hold (before 1899-12-30, and 1899-12-31, whose number 0.x reads as a time
// of day).
std::optional<double> WorkbookSerialFromOleDate(double oleDate);

// A text of the XML parts with its "_xHHHH_" escapes (exactly four hex digits) decoded; a
// literal "_x" sequence is written "_x005F_x".
QString DecodeWorkbookEscapes(const QString& text);

// True when a number format displays a date or time: the built-in formats 14-22, 27-36, 45-47
// and 50-58, or a format code whose first section uses d, m, y, h or s outside quoted text,
// escapes and bracketed colour or locale tags.
bool IsDateNumberFormat(int numFmtId, const QString& formatCode);

class WorkbookReader {
 public:
  // Called once per row that has cells, in row order. row is 1-based as the workbook numbers
  // it; cells[i] is the value of column i + 1 (column A is 0), with trailing blank cells left
  // off. Returning false stops the reading (ReadSheet then still answers true). A sheet that
  // lists a row after a later one (a damaged file) fails ReadSheet with the reason in ErrorText.
  using RowHandler = std::function<bool(long long row, const std::vector<Variant>& cells)>;

  WorkbookReader();
  ~WorkbookReader();
  WorkbookReader(const WorkbookReader&) = delete;
  WorkbookReader& operator=(const WorkbookReader&) = delete;

  // Opens the file and reads its list of worksheets (and, for the XML format, its shared texts
  // and cell formats). False with ErrorText set when the file is missing, is no workbook, is
  // protected or damaged.
  bool Open(const QString& path);
  void Close();
  bool IsOpen() const;
  WorkbookFormat Format() const;
  // The path given to Open.
  QString Path() const;
  // Why the last Open or ReadSheet failed.
  const QString& ErrorText() const;

  // Worksheets in workbook order; chart sheets are not listed.
  int SheetCount() const;
  QString SheetName(int index) const;

  // Streams the rows of one worksheet to onRow. False with ErrorText set when the sheet cannot
  // be read; rows already delivered stay delivered.
  bool ReadSheet(int index, const RowHandler& onRow);

  struct Source;

 private:
  std::unique_ptr<Source> source_;
  QString path_;
  QString error_;
};

}  // namespace tl
