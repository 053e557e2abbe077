#pragma once
// Delimited text files read as tables: the reader that splits a file into records and fields, the
// survey that names the columns and gives each the type that keeps every value as written, the
// file's section of schema.ini, and the copy of a whole file into a table of an SQLite database.
//
// Records: fields are separated by the delimiter; a field that starts with a double quote runs to
// the next lone double quote, a doubled quote inside standing for one, so delimiters and line
// breaks inside quotes are text; characters after the closing quote up to the delimiter are kept
// as they stand (a quote among them is a character: it opens no second quoted part).
// A record ends at LF, CR LF or a lone CR outside quotes; empty lines are no records. A UTF-8
// byte-order mark at the start is skipped. Bytes are read as UTF-8; a file with a field that is
// not valid UTF-8 is 8-bit text and is read whole as Windows-1252 (Latin-1's printable characters
// plus "€", "„", the curly quotes, dashes and "…" at 0x80-0x9F), so no byte is lost and none changes
// its meaning; the survey says which (DelimitedNumberForms::windows1252).
//
// Column names: from the first record when the file has a header (blanks around them dropped;
// "." becomes "#", "!" and the backquote "_", brackets become parentheses, as the text driver
// writes them), else, and for empty names, F1, F2 ... by position; a name already taken (letter
// case ignored) gets its position appended. A record with more fields than names adds columns
// F<n>; missing fields are Null, and so are empty ones.
//
// Types are decided over the whole file, so a value late in the file counts as much as the first:
// whole numbers written plainly (no sign but "-", no leading zero, no "-0") are Long, or BigInt
// past 32 bits; numbers with a point and at most 15 significant digits (or whole numbers among
// them) are Double; dates (yyyy-mm-dd, or day, month and year in the user's order or, for the
// whole column, in the other order, and the session's own short form with a two-digit year:
// shared/DateOrder.h) are Date; anything else makes the column text (255 characters, or memo when
// a value is longer). So "007" keeps its zeros, "1e5" stays text and a 20-digit number keeps its
// digits. Among the values of a column of numbers "NULL", "null", "N/A", "n/a" and "#N/A" are Null.
//
// Numbers are read in the form the file shows (shared/NumberForms.h, the rule Convert to Number
// follows, over the whole file): a text one form alone reads ("32.620,19", "7,25" with a decimal
// comma; "1,234.50", "7919.37" with a point) decides, whatever type its own column ends with, and
// every number column is read in the form the file's texts decide ("1.250" is 1250 in a file that
// shows decimal commas, and "32.620,19" is a number); a file whose texts show both forms is read
// column by column. The forms accounting programs write are numbers too (a trailing minus,
// parentheses, a leading "+", groups by blanks or apostrophes, a currency sign or code that every
// number of the column carries). A column whose every text reads two ways to different numbers is
// read in the form a recorded line names (TextFormat::undecidedNumbers), else with a point where
// the session's decimal separator is a point (and said); in a comma session it is asked about
// (DelimitedNumberForms::ask) or kept as text (and said). A column kept as text though most of
// its values are numbers is said as well (DelimitedNumberForms::keptAsText).

#include "data/ado/Ado.h"
#include "shared/DateOrder.h"
#include "shared/NumberForms.h"

#include <QString>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace tl::ado {

// How a file is laid out: its delimiter (one character, kept as its UTF-8 bytes) and whether its
// first record names the columns.
struct TextFormat {
  std::string delimiter = ",";
  bool header = true;
  // The form a column whose numbers nothing in the file decides is read in (a recorded form word).
  std::optional<FileNumberForm> undecidedNumbers;
};

// The format that a delimiter name of schema.ini and the import dialog stands for: "Comma",
// "Tab", "Space" by name (exactly), else the text's first character; an empty text is a comma.
TextFormat TextFormatOf(const QString& delimiterName, bool header);

// The Format line's value in schema.ini ("CSVDelimited", "TabDelimited", "Delimited(x)") read
// back into a delimiter; false for a value it does not know (fixed-width files).
bool DelimiterOfSchemaFormat(const QString& format, std::string& delimiter);

// The section of `fileName` (letter case ignored) in the schema.ini of `folder`. False when there
// is no schema.ini or no such section; a section without a Format line is comma-delimited, one
// without ColNameHeader has a header.
bool ReadSchemaIniSection(const QString& folder, const QString& fileName, TextFormat& out);

// Reads records from a file in blocks; no more than one record is held at a time.
class DelimitedTextReader {
 public:
  // Longest record it takes (a quote left open would otherwise read the rest of the file into
  // one field).
  static constexpr size_t kMaxRecordBytes = 64u * 1024u * 1024u;

  DelimitedTextReader() = default;
  ~DelimitedTextReader();
  DelimitedTextReader(const DelimitedTextReader&) = delete;
  DelimitedTextReader& operator=(const DelimitedTextReader&) = delete;

  bool Open(const QString& path, const TextFormat& format);
  // The next record's fields as raw bytes (quotes removed); they stay valid until the next call.
  // False at the end of the file or on a failure (ErrorText not empty then).
  bool Next(std::vector<std::string_view>& fields);
  // Back to the first record.
  bool Rewind();
  const QString& ErrorText() const { return error_; }
  // Bytes consumed so far, for progress.
  long long Position() const { return consumed_; }
  // The last record read ended at the end of the file inside quotes (a quote never closed).
  bool UnclosedQuoteAtEnd() const { return unclosedQuote_; }
  long long Size() const { return size_; }

 private:
  bool Fill();
  std::FILE* file_ = nullptr;
  std::string delim_;
  std::unique_ptr<char[]> buf_;
  size_t cap_ = 0;
  size_t pos_ = 0;
  size_t len_ = 0;
  bool eof_ = false;
  bool unclosedQuote_ = false;
  long long consumed_ = 0;
  long long size_ = 0;
  std::string record_;
  std::vector<size_t> ends_;
  QString error_;
  QString path_;
};

// A field's bytes as text (UTF-8, or Windows-1252 when they are not valid UTF-8, or always with
// windows1252).
QString FieldText(std::string_view bytes, bool windows1252 = false);
bool IsValidUtf8(std::string_view bytes);
// Bytes of Windows-1252 text as UTF-8, appended to out.
void AppendWindows1252AsUtf8(std::string_view bytes, std::string& out);

// One column as the survey decided it.
struct TextColumn {
  QString name;
  int adoType = adVarWChar;
  long size = 255;  // characters of a text column
  DateOrder dateOrder = DateOrder::YearFirst;  // how a Date column's values are read
  // How a Double column's texts are read: without a form as machine text (a point, no grouping),
  // else in that form of a file's numbers.
  std::optional<FileNumberForm> numberForm;
  // The file is 8-bit text that is not UTF-8: its texts are read as Windows-1252.
  bool windows1252 = false;
};

// A column whose numbers nothing in the file decides: every text reads two ways to different
// numbers ("1.250": 1250 with a decimal comma, 1.25 with a point).
struct UndecidedNumberColumn {
  QString name;
  QStringList texts;        // its first few distinct texts
  double commaReading = 0;  // the first of them read with a decimal comma
  double pointReading = 0;  // and with a decimal point
  bool keptAsText = false;  // no form was named or answered: the column keeps its texts
  bool readWithPoint = false;  // nothing named or asked: read with a point, as a point session reads it
};

// A column kept as text though most of its values are numbers: how many of its values are none
// (in the form the file's numbers were read in), and the first few of them.
struct TextKeptColumn {
  QString name;
  long long values = 0;
  long long notNumbers = 0;
  QStringList texts;
  QString currency;  // its numbers carry this currency sign or code, but not all of them, or others too
};

// A column of numbers read from forms a person should know of: the currency sign or code every
// number carried, and how many placeholders ("NULL", "N/A") became Null.
struct NumberColumnNote {
  QString name;
  QString currency;
  long long nullWords = 0;
};

// The questions and answers of a file's undecided columns.
struct DelimitedNumberForms {
  // Asked in a session whose decimal separator is a comma when some column is undecided and the
  // format names no form, once the file was read and before any column is made: the form for
  // every undecided column, or nullopt to stop (the survey then fails as "Cancelled.").
  std::function<std::optional<FileNumberForm>(const std::vector<UndecidedNumberColumn>&)> ask;
  // Filled by the survey: the undecided columns and the form they were read in (named, answered
  // or a point session's); without one they are kept as text.
  std::vector<UndecidedNumberColumn> columns;
  std::optional<FileNumberForm> readAs;
  // What else the survey found: the encoding, columns kept as text though mostly numbers, and
  // columns of numbers with a currency or placeholders.
  bool windows1252 = false;
  std::vector<TextKeptColumn> keptAsText;
  std::vector<NumberColumnNote> numberNotes;
};

// While one lives, what the survey of each file the text provider opens found (the import
// dialog's preview) is handed to `listen`; the previous listener returns when it ends.
class ScopedSurveyListener {
 public:
  using Listener = std::function<void(const QString& path, const DelimitedNumberForms& found)>;
  explicit ScopedSurveyListener(Listener listen);
  ~ScopedSurveyListener();
  ScopedSurveyListener(const ScopedSurveyListener&) = delete;
  ScopedSurveyListener& operator=(const ScopedSurveyListener&) = delete;
  // The listener in force (empty: none).
  static const Listener& Current();

 private:
  Listener previous_;
};

// While one lives, a file the text provider opens (the import dialog's preview) asks its
// undecided columns through `ask` where its format names no form; the previous asker returns
// when it ends.
class ScopedNumberFormAsker {
 public:
  explicit ScopedNumberFormAsker(std::function<std::optional<FileNumberForm>(const std::vector<UndecidedNumberColumn>&)> ask);
  ~ScopedNumberFormAsker();
  ScopedNumberFormAsker(const ScopedNumberFormAsker&) = delete;
  ScopedNumberFormAsker& operator=(const ScopedNumberFormAsker&) = delete;

 private:
  std::function<std::optional<FileNumberForm>(const std::vector<UndecidedNumberColumn>&)> previous_;
};

// Reads the whole file once and decides its columns. False with the reason in error.
// recordCount receives the number of records below the header.
bool SurveyDelimitedFile(const QString& path, const TextFormat& format, std::vector<TextColumn>& columns,
                         QString& error, const std::function<bool(long long done, long long total)>& tick = nullptr,
                         long long* recordCount = nullptr, DelimitedNumberForms* forms = nullptr);

// A field's value as the column's type stores it (a number, an OLE date, text), Null when empty.
// A Double read in numberForm (TextColumn::numberForm).
Variant TextFieldValue(std::string_view bytes, int adoType, DateOrder order = DateOrder::YearFirst,
                       std::optional<FileNumberForm> numberForm = std::nullopt);

// What a copy met that lost no value but that the user should hear of.
struct DelimitedCopyNotes {
  long long shortRecords = 0;  // records with fewer fields than the table has columns (the rest Null)
  long long nulBytes = 0;      // NUL bytes dropped from text values
  bool unclosedQuote = false;  // the last record's quote was never closed and ran to the end of the file
};

// Creates `table` in `schema` ("main", or an attached database) of the SQLite database with the
// surveyed columns and copies every record into it inside one savepoint: on any failure or when
// tick answers false nothing is left. tick gets the bytes read and the file's size about every
// 16384 records, and once more before the copy is kept. rows receives the number of records copied, notes what the copy met.
// A file written between the survey and the end of the copy (another size, time of the last
// write or number of records, or a record wider than surveyed) fails the copy: nothing is left.
AdoError CopyDelimitedFileInto(sqlite3* db, const QString& schema, const QString& table, const QString& path,
                               const TextFormat& format, long long* rows = nullptr,
                               const std::function<bool(long long done, long long total)>& tick = nullptr,
                               DelimitedCopyNotes* notes = nullptr, DelimitedNumberForms* forms = nullptr,
                               const std::function<AdoError()>& beforeKept = nullptr);
// beforeKept, when given, runs inside the copy's transaction once every record is in, just
// before the copy is kept: what it writes on the same database lands with the table or not at
// all (the table's audit row). When it answers an error nothing is kept and that error is the
// answer.

// Registers the virtual-table module "tl_text" on the database: CREATE VIRTUAL TABLE x USING
// tl_text(<path as hex of its UTF-8>, <delimiter as hex>, <1 or 0 for the header>[, <form word of
// the undecided numbers>]) streams the file's records as rows of the surveyed columns.
int RegisterDelimitedTextModule(sqlite3* db);
QString DelimitedTextTableArguments(const QString& path, const TextFormat& format);

}  // namespace tl::ado
