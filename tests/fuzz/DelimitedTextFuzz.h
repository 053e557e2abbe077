#pragma once
// The delimited text targets' one run (fuzz_delimited_text and the targets that read the same
// files in a user's date order): the first input byte chooses the delimiter and the header flag,
// the rest is the file. Every record must come back whole, the survey must name every column it
// found, every value of a column it calls a date must read as a date in the order it chose, and
// the copy into a table must hold as many rows as the reader gave records.

#include "FuzzSupport.h"

#include "data/ado/DelimitedText.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace tlfuzz {

inline int DelimitedTextRun(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  QuietMessages();
  static const char* const kDelimiters[] = {",", "\t", ";", "|", " ", "\"", "\xC2\xA7", "#"};
  tl::ado::TextFormat format;
  format.delimiter = kDelimiters[data[0] & 7];
  format.header = (data[0] & 8) != 0;
  const QString path = WriteScratch(QStringLiteral("in.csv"), Bytes(data + 1, size - 1));

  tl::ado::DelimitedTextReader reader;
  if (!reader.Open(path, format)) Broken("a readable file was refused");
  std::vector<std::string_view> fields;
  long long records = 0;
  size_t widest = 0;
  while (reader.Next(fields)) {
    if (fields.empty()) Broken("a record without fields");
    for (std::string_view f : fields) (void)tl::ado::FieldText(f);
    widest = std::max(widest, fields.size());
    ++records;
  }
  if (!reader.ErrorText().isEmpty()) Broken("a read failed");

  std::vector<tl::ado::TextColumn> columns;
  QString error;
  if (!tl::ado::SurveyDelimitedFile(path, format, columns, error)) {
    if (widest <= 2000) Broken("the survey failed on a readable file");
    return 0;
  }
  if (columns.size() < widest) Broken("a column went missing");

  // A date column: each of its values reads in the column's order.
  if (std::any_of(columns.begin(), columns.end(), [](const tl::ado::TextColumn& c) { return c.adoType == tl::adDate; })) {
    if (!reader.Rewind()) Broken("the file could not be read again");
    bool first = true;
    while (reader.Next(fields)) {
      if (first && format.header) {
        first = false;
        continue;
      }
      first = false;
      for (size_t i = 0; i < fields.size() && i < columns.size(); ++i) {
        if (columns[i].adoType != tl::adDate || fields[i].empty()) continue;
        if (tl::ado::TextFieldValue(fields[i], tl::adDate, columns[i].dateOrder).IsNull())
          Broken("a value of a date column is no date in the column's order");
      }
    }
  }

  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 0;
  long long rows = 0;
  const tl::ado::AdoError e = tl::ado::CopyDelimitedFileInto(db, QStringLiteral("main"), QStringLiteral("t"), path, format, &rows);
  if (e) Broken("the copy failed on a readable file");
  const long long expected = records - (format.header && records > 0 ? 1 : 0);
  if (rows != expected) Broken("the copy lost or added rows");
  sqlite3_close(db);
  return 0;
}

}  // namespace tlfuzz
