// Delimited text files as the import and the text connection read them: the first input byte
// chooses the delimiter and the header flag, the rest is the file. Every record must come back
// whole, the survey must name every column it found, and the copy into a table must hold as many
// rows as the reader gave records.

#include "FuzzSupport.h"

#include "data/ado/DelimitedText.h"

#include <sqlite3.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  tlfuzz::QuietMessages();
  static const char* const kDelimiters[] = {",", "\t", ";", "|", " ", "\"", "\xC2\xA7", "#"};
  tl::ado::TextFormat format;
  format.delimiter = kDelimiters[data[0] & 7];
  format.header = (data[0] & 8) != 0;
  const QString path = tlfuzz::WriteScratch(QStringLiteral("in.csv"), tlfuzz::Bytes(data + 1, size - 1));

  tl::ado::DelimitedTextReader reader;
  if (!reader.Open(path, format)) tlfuzz::Broken("a readable file was refused");
  std::vector<std::string_view> fields;
  long long records = 0;
  size_t widest = 0;
  while (reader.Next(fields)) {
    if (fields.empty()) tlfuzz::Broken("a record without fields");
    for (std::string_view f : fields) (void)tl::ado::FieldText(f);
    widest = std::max(widest, fields.size());
    ++records;
  }
  if (!reader.ErrorText().isEmpty()) tlfuzz::Broken("a read failed");

  std::vector<tl::ado::TextColumn> columns;
  QString error;
  if (!tl::ado::SurveyDelimitedFile(path, format, columns, error)) {
    if (widest <= 2000) tlfuzz::Broken("the survey failed on a readable file");
    return 0;
  }
  if (columns.size() < widest) tlfuzz::Broken("a column went missing");

  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 0;
  long long rows = 0;
  const tl::ado::AdoError e =
      tl::ado::CopyDelimitedFileInto(db, QStringLiteral("main"), QStringLiteral("t"), path, format, &rows);
  if (e) tlfuzz::Broken("the copy failed on a readable file");
  const long long expected = records - (format.header && records > 0 ? 1 : 0);
  if (rows != expected) tlfuzz::Broken("the copy lost or added rows");
  sqlite3_close(db);
  return 0;
}
