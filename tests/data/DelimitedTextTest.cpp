/*
 * Tests the import of delimited text: splitting bytes into records, decoding fields, settling
 * column names and types, reading schema.ini sections, and filling an SQLite table that is queried
 * directly or through an ado::Connection. SurveyDelimitedFile reads the data to settle names and
 * types; CopyDelimitedFileInto makes such a survey first and then a second pass that fills the
 * table, and its progress hook is called along the way and can stop it. An import that fails, is
 * stopped or is killed must leave no table behind. The tests need a POSIX system, and one of them
 * needs python3 on the path. The order in which dates are read depends on the global
 * ShortDateFormat.
 */
#include "data/ado/DelimitedText.h"

#include "data/ado/Ado.h"
#include "data/ado/ConnectionStrings.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/SqliteTypes.h"
#include "data/ado/TextProvider.h"
#include "shared/PlatformServices.h"
#include "shared/Variant.h"

#include "support/TestEnv.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace tl;
using tl::ado::TextFormat;

namespace {

using Records = std::vector<std::vector<std::string>>;

// Writes the bytes to a new file and reads them back record by record. If Open fails the result is
// empty and error holds the reason, so a caller that passes no error cannot tell that from a file
// without records.
Records ReadAll(const QByteArray& bytes, const char* delimiter, QString* error = nullptr) {
  const QString path = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/in.csv"), bytes);
  TextFormat f;
  f.delimiter = delimiter;
  ado::DelimitedTextReader r;
  Records out;
  if (!r.Open(path, f)) {
    if (error) *error = r.ErrorText();
    return out;
  }
  std::vector<std::string_view> fields;
  while (r.Next(fields)) {
    std::vector<std::string> rec;
    // A string_view does not own its bytes, so they are copied before the next call of Next can
    // change what the view points to.
    for (std::string_view v : fields) rec.emplace_back(v);
    out.push_back(rec);
  }
  if (error) *error = r.ErrorText();
  return out;
}

TEST(DelimitedText, ReaderSplitsRecordsAndFields) {
  struct Case {
    const char* name;
    QByteArray bytes;
    // The delimiter is a string of bytes, not one character: the section sign used below takes two
    // bytes in UTF-8 and has to match as a whole.
    const char* delimiter;
    Records expected;
  };
  const Case cases[] = {
      {"plain CR LF", "a,b\r\n1,2\r\n", ",", {{"a", "b"}, {"1", "2"}}},
      {"LF only, no last line end", "a,b\n1,2", ",", {{"a", "b"}, {"1", "2"}}},
      {"lone CR ends a record", "a,b\r1,2\r", ",", {{"a", "b"}, {"1", "2"}}},
      {"quoted delimiter", "\"x,y\",z\r\n", ",", {{"x,y", "z"}}},
      {"doubled quotes", "\"say \"\"hi\"\"\",2\n", ",", {{"say \"hi\"", "2"}}},
      {"line breaks inside quotes", "\"l1\r\nl2\nl3\",end\r\nnext,row\r\n", ",", {{"l1\r\nl2\nl3", "end"}, {"next", "row"}}},
      {"empty and missing fields", "a,,c\n,\n1\n", ",", {{"a", "", "c"}, {"", ""}, {"1"}}},
      {"empty lines are no records", "\n\r\na\n\n\nb\r\n\r\n", ",", {{"a"}, {"b"}}},
      {"byte-order mark skipped", "\xEF\xBB\xBFid,name\n1,x\n", ",", {{"id", "name"}, {"1", "x"}}},
      {"quoted empty field is a record", "\"\"\n", ",", {{""}}},
      {"text after closing quote kept", "\"ab\"cd,e\n", ",", {{"abcd", "e"}}},
      // A quote in the text after a closing quote is a character: it opens no quoted part that
      // would swallow the rest of the file.
      {"quote after the closing quote", "\"a\"x\"y,z\n1,2\n3,4\n", ",", {{"ax\"y", "z"}, {"1", "2"}, {"3", "4"}}},
      {"quoted parts after the closing quote", "\"Smith\" Jr. \"Bob\",2\n", ",", {{"Smith Jr. \"Bob\"", "2"}}},
      {"quote inside a plain field is text", "ab\"c,d\n", ",", {{"ab\"c", "d"}}},
      {"tab delimiter", "a\tb,c\t\"d\te\"\n", "\t", {{"a", "b,c", "d\te"}}},
      {"semicolon", "1;2;3\n", ";", {{"1", "2", "3"}}},
      {"multi-byte delimiter", "a\xC2\xA7" "b\xC2\xA7\xC2\xA7" "c\n", "\xC2\xA7", {{"a", "b", "", "c"}}},
      {"open quote runs to the end", "\"abc,def\nghi", ",", {{"abc,def\nghi"}}},
      {"trailing delimiter adds an empty field", "a,b,\n", ",", {{"a", "b", ""}}},
      {"nothing at all", "", ",", {}},
      {"only a BOM", "\xEF\xBB\xBF", ",", {}},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_EQ(ReadAll(c.bytes, c.delimiter, &error), c.expected) << c.name;
    EXPECT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
  }
}

TEST(DelimitedText, RecordsLongerThanABlockAndAcrossBlocks) {
  // A field of 3 MiB spans several reads of the file; a CR LF split over two blocks counts once.
  QByteArray big(3 * 1024 * 1024, 'x');
  // The text around the long field takes 16 bytes, so the file stands at 3145744 bytes here. The
  // filler rows of 5 bytes each then go on until it passes the limit: 209712 of them bring it to
  // exactly 4194304 bytes.
  QByteArray bytes = "h1,h2\r\n\"" + big + "\",tail\r\n";
  while (bytes.size() < (1 << 20) * 4 - 1) bytes += "p,q\r\n";
  const Records r = ReadAll(bytes, ",");
  // The header, the long record and at least one filler row must be there before they are reached
  // by index.
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[1][0].size(), static_cast<size_t>(big.size()));
  EXPECT_EQ(r[1][1], "tail");
  // ASSERT stops at the first wrong row; EXPECT could print a message for some 200000 of them.
  for (size_t i = 2; i < r.size(); ++i) ASSERT_EQ(r[i], (std::vector<std::string>{"p", "q"})) << i;
}

TEST(DelimitedText, FieldTextFallsBackToWindows1252) {
  // Bytes that are valid UTF-8 are read as UTF-8, so C3 BC is the one character U+00FC and not
  // two.
  EXPECT_EQ(ado::FieldText("M\xC3\xBCller"), QStringLiteral("M\u00FCller"));
  EXPECT_EQ(ado::FieldText("M\xFCller"), QStringLiteral("M\u00FCller"));   // an 8-bit byte
  // E2 82 begins a three-byte character whose last byte is gone, so the two bytes are read singly:
  // E2 as U+00E2 and 82 as U+201A.
  EXPECT_EQ(ado::FieldText("\xE2\x82"), QStringLiteral("\u00E2\u201A"));  // cut UTF-8
  // 0x80-0x9F: Windows-1252's characters, its five unnamed bytes as the control characters.
  EXPECT_EQ(ado::FieldText("\x84Zitat\x93 \x80" "5 \x96 \x85 \x81\x8D\x8F\x90\x9D"),
            QStringLiteral("\u201EZitat\u201C \u20AC5 \u2013 \u2026 \u0081\u008D\u008F\u0090\u009D"));
  // An 8-bit file is read whole as Windows-1252: a field that happens to be valid UTF-8 too.
  EXPECT_EQ(ado::FieldText("\xC3\xA4", true), QStringLiteral("\u00C3\u00A4"));
  std::string utf8;
  // Each byte becomes one character, whose length in UTF-8 differs: 80 takes the three bytes E2 82
  // AC, while E9 and 9F take two each.
  ado::AppendWindows1252AsUtf8("\x80\xE9\x9F", utf8);
  EXPECT_EQ(utf8, "\xE2\x82\xAC\xC3\xA9\xC5\xB8");
  EXPECT_FALSE(ado::IsValidUtf8("\xED\xA0\x80"));                          // a surrogate
  EXPECT_FALSE(ado::IsValidUtf8("\xC0\xAF"));                              // overlong
  // The four-byte form of U+1F600, a character past the 16-bit range.
  EXPECT_TRUE(ado::IsValidUtf8("\xF0\x9F\x98\x80"));
}

// The values of one column and the ADO type the survey has to settle on for them.
struct TypeCase {
  const char* name;
  QByteArray values;  // one value per line, under the header "v"
  int type;
};

TEST(DelimitedText, TypesKeepEveryValueAsWritten) {
  // One value that does not fit changes the type of the whole column. 4294967296 is 2 to the power
  // of 32 and needs adBigInt; 007 and -0 would lose a zero or a sign as numbers, so their columns
  // stay text. Placeholders such as NULL are passed over among numbers but not among dates, and
  // alone they are text. The limit between text and memo counts characters, not bytes: 255
  // accented letters take 510 bytes in UTF-8 and are still adVarWChar, while 256 single-byte
  // characters are memo.
  const TypeCase cases[] = {
      {"whole numbers", "1\n-20\n0\n", adInteger},
      {"past 32 bits", "1\n4294967296\n", adBigInt},
      {"lowest 64-bit number", "-9223372036854775808\n", adBigInt},
      {"past 64 bits stays text", "1\n99999999999999999999\n", adVarWChar},
      {"leading zero keeps text", "12\n007\n", adVarWChar},
      {"minus zero keeps text", "-0\n", adVarWChar},
      {"plus sign is a number", "+5\n", adDouble},
      {"accounting forms are numbers", "(12)\n3-\n1 250\n", adDouble},
      {"placeholders among whole numbers", "1\nNULL\n#N/A\n3\n", adInteger},
      {"placeholders alone stay text", "NULL\nN/A\n", adVarWChar},
      {"placeholders keep dates text", "2023-01-05\nNULL\n", adVarWChar},
      {"decimals", "1.5\n-0.25\n3\n", adDouble},
      {"16 significant digits keep text", "0.1234567890123456\n", adVarWChar},
      {"exponent keeps text", "1e5\n", adVarWChar},
      {"dates", "2023-01-05\n2024-02-29 13:45:10\n", adDate},
      {"impossible date keeps text", "2023-02-30\n", adVarWChar},
      {"text decided on the last line", "1\n2\n3\n4\nx\n", adVarWChar},
      {"number late among empties", "\n\n\n5\n", adInteger},
      {"only empties", ",\n", adVarWChar},
      {"long text is memo", QByteArray(300, 'a') + "\n", adLongVarWChar},
      // A field that is no valid UTF-8 is read as Latin-1: each byte one character.
      {"256 Latin-1 bytes are memo", QByteArray(256, '\x80') + "\n", adLongVarWChar},
      {"255 Latin-1 bytes stay text", QByteArray(255, '\xE9') + "\n", adVarWChar},
      {"255 accented characters stay text", QByteArray().fill('\xC3', 0) + QString(255, QChar(0xE9)).toUtf8() + "\n", adVarWChar},
  };
  for (const TypeCase& c : cases) {
    const QString path = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/t.csv"), "v\n" + c.values);
    std::vector<ado::TextColumn> cols;
    QString error;
    ASSERT_TRUE(ado::SurveyDelimitedFile(path, TextFormat{}, cols, error)) << c.name << error.toStdString();
    // Without this check an empty result would make cols[0] below read past the end of the vector.
    ASSERT_FALSE(cols.empty()) << c.name;
    // Only the first column is compared, because the case with the lone comma has a second,
    // unnamed one.
    EXPECT_EQ(cols[0].adoType, c.type) << c.name;
  }
}

TEST(DelimitedText, DatesInTheUserOrderAndTheOther) {
  struct Case {
    const char* name;
    // Goes into ShortDateFormat; its order of day, month and year is the first choice for dates
    // that could be read either way.
    const char* userPattern;
    QByteArray values;   // one value per line, under the header "v"
    int type;
    // Null where the column has to stay text; the stored value is then compared with the text in
    // the file.
    const char* first;   // the first value as a date, "yyyy-MM-dd HH:mm:ss"
  };
  // One order has to serve the whole column. For a month-first user 01/02/2023 alone is 2 January,
  // but 25/12/2023 has no month 25, so the column is read day first and its first value becomes 1
  // February. 25/12/2023 together with 12/25/2023 fits neither order and stays text. ISO dates fit
  // beside either order, and a year-first user's pattern does not lead on to a day-first reading.
  const Case cases[] = {
      {"ISO in any order", "m/d/yyyy", "2023-01-05\n", adDate, "2023-01-05 00:00:00"},
      {"day first for a day-first user", "dd/mm/yyyy", "01/02/2023\n03/04/2023\n", adDate, "2023-02-01 00:00:00"},
      {"month first for a month-first user", "m/d/yyyy", "01/02/2023\n03/04/2023\n", adDate, "2023-01-02 00:00:00"},
      {"a day above 12 turns the column", "m/d/yyyy", "01/02/2023\n25/12/2023 10:30\n", adDate, "2023-02-01 00:00:00"},
      {"with times and ISO", "dd.mm.yyyy", "5.1.2023 08:15:00\n2023-12-31\n\n", adDate, "2023-01-05 08:15:00"},
      {"both orders needed stays text", "dd/mm/yyyy", "25/12/2023\n12/25/2023\n", adVarWChar, nullptr},
      {"one value no date stays text", "dd/mm/yyyy", "01/02/2023\nn/a\n", adVarWChar, nullptr},
      {"year first user", "yyyy/mm/dd", "2023/02/01\n", adDate, "2023-02-01 00:00:00"},
      {"year first user, day first values", "yyyy/mm/dd", "25/12/2023\n", adVarWChar, nullptr},
  };
  // ShortDateFormat is a global, so its value is kept here and put back after the last case.
  const QString saved = ShortDateFormat;
  for (const Case& c : cases) {
    ShortDateFormat = QString::fromLatin1(c.userPattern);
    const QString path = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/d.csv"), "v\n" + c.values);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    const ado::AdoError e = ado::CopyDelimitedFileInto(db, QStringLiteral("main"), QStringLiteral("t"), path, TextFormat{});
    ASSERT_FALSE(e) << c.name << e.description.toStdString();
    std::vector<ado::TextColumn> cols;
    QString error;
    ASSERT_TRUE(ado::SurveyDelimitedFile(path, TextFormat{}, cols, error)) << c.name;
    EXPECT_EQ(cols[0].adoType, c.type) << c.name;
    sqlite3_stmt* st = nullptr;
    // typeof gives the storage class, which is needed because sqlite3_column_text would turn a
    // stored number into text as well.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT v, typeof(v) FROM t ORDER BY rowid LIMIT 1", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    if (c.first) {
      const QDateTime want = QDateTime::fromString(QString::fromLatin1(c.first), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      // A date is stored as an OLE date, the days since 30 December 1899 with the time as the
      // fraction: 2023-01-05 08:15 is 44931.34375.
      EXPECT_DOUBLE_EQ(sqlite3_column_double(st, 0), OleDateFromDateTime(want)) << c.name;
    } else {
      // Text keeps the value as written.
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "text") << c.name;
      EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), c.values.left(c.values.indexOf('\n')))
          << c.name;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  ShortDateFormat = saved;
}

TEST(DelimitedText, ColumnNamesFromTheHeaderMadeUnique) {
  const QString path = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/n.csv"),
                                         " Amount ,amount,,a.b,[x]\n1,2,3,4,5,6\n");
  std::vector<ado::TextColumn> cols;
  QString error;
  ASSERT_TRUE(ado::SurveyDelimitedFile(path, TextFormat{}, cols, error));
  QStringList names;
  for (const auto& c : cols) names << c.name;
  // Blanks around a name go. The second amount clashes with Amount, as letter case does not count,
  // and gets a 2. The empty third name becomes F3 after its position, a dot becomes # and square
  // brackets become round ones. The data row has six values for five names, which adds F6.
  EXPECT_EQ(names, (QStringList{"Amount", "amount2", "F3", "a#b", "(x)", "F6"}));

  TextFormat noHeader;
  noHeader.header = false;
  // The same vector is passed in again, so a size of 6 also shows that the survey replaces the old
  // columns and does not add to them.
  ASSERT_TRUE(ado::SurveyDelimitedFile(path, noHeader, cols, error));
  ASSERT_EQ(cols.size(), 6u);
  EXPECT_EQ(cols[0].name, QStringLiteral("F1"));
  EXPECT_EQ(cols[5].name, QStringLiteral("F6"));
}

TEST(DelimitedText, SchemaIniSectionsAreReadBack) {
  const QString dir = tltest::FreshDir();
  tltest::WriteFile(dir + QStringLiteral("/schema.ini"),
                    "[a.csv]\r\nFormat=Delimited(;)\r\nColNameHeader=False\r\n[B.TXT]\r\nFormat=TabDelimited\r\n"
                    "[c.csv]\r\nFormat=Delimited( )\r\n[d.csv]\r\nFormat=FixedLength\r\n");
  TextFormat f;
  ASSERT_TRUE(ado::ReadSchemaIniSection(dir, QStringLiteral("a.csv"), f));
  EXPECT_EQ(f.delimiter, ";");
  EXPECT_FALSE(f.header);
  // The section is written [B.TXT], so file names are matched to sections without regard to letter
  // case.
  ASSERT_TRUE(ado::ReadSchemaIniSection(dir, QStringLiteral("b.txt"), f));
  EXPECT_EQ(f.delimiter, "\t");
  // f still held False from a.csv, so a section without ColNameHeader must set the header back to
  // True.
  EXPECT_TRUE(f.header);
  ASSERT_TRUE(ado::ReadSchemaIniSection(dir, QStringLiteral("c.csv"), f));
  EXPECT_EQ(f.delimiter, " ");
  // FixedLength names no delimiter; the section still counts as found, and the comma replaces the
  // blank left over from c.csv.
  ASSERT_TRUE(ado::ReadSchemaIniSection(dir, QStringLiteral("d.csv"), f));
  EXPECT_EQ(f.delimiter, ",");
  EXPECT_FALSE(ado::ReadSchemaIniSection(dir, QStringLiteral("e.csv"), f));
  EXPECT_EQ(ado::TextFormatOf(QStringLiteral("Comma"), true).delimiter, ",");
  // A word that is not known gives its first character as the delimiter, here the letter c.
  EXPECT_EQ(ado::TextFormatOf(QStringLiteral("comma"), true).delimiter, "c");  // names compare exactly
  EXPECT_EQ(ado::TextFormatOf(QStringLiteral("Space"), true).delimiter, " ");
}

// Python's csv module reading the same file: rows of text, empty lines left out.
QJsonArray PythonRows(const QString& path, const QString& delimiter) {
  // The script gets the path and the delimiter as sys.argv[1] and sys.argv[2] and prints the rows
  // as JSON. newline='' stops Python from changing the line breaks inside quoted fields, which
  // would otherwise differ from the copied values.
  QProcess p;
  p.start(QStringLiteral("python3"),
          {QStringLiteral("-c"),
           QStringLiteral("import csv,json,sys\n"
                          "raw=open(sys.argv[1],'rb').read()\n"
                          "try: text=raw.decode('utf-8-sig')\n"
                          "except UnicodeDecodeError: text=raw.decode('latin-1')\n"
                          "import io\n"
                          "rows=[r for r in csv.reader(io.StringIO(text,newline=''),delimiter=sys.argv[2]) if r]\n"
                          "print(json.dumps(rows))\n"),
           path, delimiter});
  // Waits for 60 seconds at most. If python3 cannot be started or fails, its output is no valid
  // JSON and the array comes back empty, which the caller has to check.
  p.waitForFinished(60000);
  return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// The value as Python's csv module has it as text.
QString AsCsvText(sqlite3_stmt* st, int i, int adoType) {
  // The expected side holds an empty string both for an empty field and for one missing from a
  // short row, so NULL must compare equal to that; a null QString equals an empty one.
  if (sqlite3_column_type(st, i) == SQLITE_NULL) return QString();
  if (adoType == adDouble) {
    const double d = sqlite3_column_double(st, i);
    // 17 significant digits are enough to tell any two doubles apart. The caller formats Python's
    // text in the same way, so numbers are compared by value and not by how the file spells them.
    return QString::number(d, 'g', 17);
  }
  // Six decimals of a day are less than a tenth of a second, which is fine enough for values given
  // in whole seconds.
  if (adoType == adDate) return QString::number(sqlite3_column_double(st, i), 'f', 6);
  return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
}

TEST(DelimitedText, CopiedTableMatchesPythonCsv) {
  // Quotes, delimiters and line breaks inside quotes, empty and missing fields, a byte-order
  // mark, accented letters, and a column that turns to text only on its last line.
  const QByteArray utf8File =
      "\xEF\xBB\xBF" "id,name,amount,code,when,note\r\n"
      "1,\"Smith, J\",10.5,001,2023-01-05,\"said \"\"no\"\"\"\r\n"
      "2,M\xC3\xBCller,-3,002,2023-02-28 10:00:00,\"two\r\nlines\"\r\n"
      "3,,,,,\r\n"
      "4,short\r\n"
      "\r\n"
      "5,last,7.25,ABC,2024-12-31,x\r\n";
  // The single byte E9 is not valid UTF-8, so both sides fall back to an 8-bit reading. Python
  // takes Latin-1 and the import Windows-1252, which agree on E9; they differ only from 80 to 9F.
  const QByteArray latinFile = "k;v\n1;caf\xE9\n2;\"a;b\"\n";
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* delimiter;
  };
  const Case cases[] = {{"utf8", utf8File, ","}, {"latin1", latinFile, ";"}};
  for (const Case& c : cases) {
    const QString path = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/f.csv"), c.bytes);
    const QJsonArray py = PythonRows(path, QString::fromUtf8(c.delimiter));
    ASSERT_FALSE(py.isEmpty()) << c.name;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    TextFormat f;
    f.delimiter = c.delimiter;
    long long rows = 0;
    const ado::AdoError e = ado::CopyDelimitedFileInto(db, QStringLiteral("main"), QStringLiteral("t"), path, f, &rows);
    ASSERT_FALSE(e) << c.name << e.description.toStdString();
    std::vector<ado::TextColumn> cols;
    QString error;
    ASSERT_TRUE(ado::SurveyDelimitedFile(path, f, cols, error));
    // Python counts the header as a row and the copy does not, hence one less.
    EXPECT_EQ(rows, py.size() - 1) << c.name;
    // Names.
    const QJsonArray header = py.at(0).toArray();
    for (int i = 0; i < header.size(); ++i) EXPECT_EQ(cols[static_cast<size_t>(i)].name, header.at(i).toString()) << c.name;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM t ORDER BY rowid", -1, &st, nullptr), SQLITE_OK);
    // Row 0 of Python's list is the header, so the first table row is compared with row 1.
    int r = 1;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const QJsonArray want = py.at(r).toArray();
      for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
        // The record 4,short has two of the six fields; the other four are expected to be empty.
        QString expected = i < want.size() ? want.at(i).toString() : QString();
        const int type = cols[static_cast<size_t>(i)].adoType;
        if (!expected.isEmpty() && type == adDouble) expected = QString::number(expected.toDouble(), 'g', 17);
        if (!expected.isEmpty() && type == adDate) {
          // A date alone, such as 2023-01-05, has exactly 10 characters, so anything longer
          // carries a time.
          const QDateTime dt = QDateTime::fromString(expected, expected.size() > 10 ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                                                    : QStringLiteral("yyyy-MM-dd"));
          expected = QString::number(OleDateFromDateTime(dt), 'f', 6);
        }
        EXPECT_EQ(AsCsvText(st, i, type), expected) << c.name << " row " << r << " column " << i;
      }
      ++r;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // r started at 1 and went up once for each table row, so it reaches Python's count only if no
    // row is missing.
    EXPECT_EQ(r, py.size()) << c.name;
  }
}

TEST(DelimitedText, CopyLeavesNothingWhenStoppedOrFailing) {
  QByteArray bytes = "a,b\n";
  for (int i = 0; i < 40000; ++i) bytes += QByteArray::number(i) + ",x\n";
  const QString path = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/big.csv"), bytes);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  // The hook lets two calls pass and stops the import at the third, where 3 < 3 is false; the
  // 40000 rows make the file large enough for the hook to be called that often.
  int ticks = 0;
  const ado::AdoError e = ado::CopyDelimitedFileInto(db, QStringLiteral("main"), QStringLiteral("t"), path, TextFormat{},
                                                     nullptr, [&ticks](long long, long long) { return ++ticks < 3; });
  EXPECT_EQ(e.number, ado::err::kCancelled);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema WHERE name = 't'", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // This has to hold whether the stop came before the table was made or after it.
  EXPECT_EQ(sqlite3_column_int(st, 0), 0);
  sqlite3_finalize(st);
  // A missing file.
  const ado::AdoError missing = ado::CopyDelimitedFileInto(db, QStringLiteral("main"), QStringLiteral("u"),
                                                           path + QStringLiteral(".none"), TextFormat{});
  EXPECT_EQ(missing.number, ado::err::kCantOpen);
  sqlite3_close(db);
}

namespace {

// Returns 0 when an import left no table and -1 when the query itself fails, so that a failed
// query cannot pass for an absent table. SQLite accepts the null statement that a failed prepare
// leaves, both in step and in finalize.
long long TablesNamedT(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema WHERE name = 't'", -1, &st, nullptr);
  const long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  return n;
}

}  // namespace

TEST(DelimitedText, AFileWrittenDuringTheImportLeavesNoTable) {
  // The file is changed from the progress hook while the survey reads it: cut short, grown by
  // rows, or widened in place with its size and time put back (only the record's width tells).
  QByteArray bytes = "a,b\n";
  // Starting at 100000 gives each row the same nine bytes, line end included, so the last nine
  // bytes of the file are exactly its last row. With the header the file has 360004 bytes.
  for (int i = 0; i < 40000; ++i) bytes += QByteArray::number(100000 + i) + ",x\n";
  struct Case {
    const char* name;
    // Changes the file at the given path while the import has it open.
    std::function<void(const QString&)> change;
  };
  // The cut at 200000 bytes takes away the last 160004 and falls inside a row. The other two cases
  // leave the existing rows whole or keep the size, so a check of the length alone would not catch
  // all three.
  const Case cases[] = {
      {"truncated", [](const QString& p) { ASSERT_EQ(::truncate(QFile::encodeName(p).constData(), 200000), 0); }},
      {"appended",
       [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::Append));
         f.write("1,y\n2,z\n");
       }},
      {"widened in place",
       [](const QString& p) {
         // Size and times are read before the write, because the write itself sets a new
         // modification time.
         struct stat before;
         ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &before), 0);
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.seek(f.size() - 9);  // the last row "139999,x\n" becomes "1,2,3,4,\n"
         f.write("1,2,3,4,\n");
         // QFile buffers what it writes; closing it here brings the bytes to disk before the times
         // are put back, since a later flush would set a new time again.
         f.close();
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0), 0);
       }},
  };
  for (const Case& c : cases) {
    const QString path = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/grow.csv"), bytes);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    bool changed = false;
    // Starts at -1, so the 0 expected below must have been set by the call.
    long long rows = -1;
    const ado::AdoError e = ado::CopyDelimitedFileInto(db, QStringLiteral("main"), QStringLiteral("t"), path, TextFormat{},
                                                       &rows, [&](long long, long long) {
                                                         // The change is made once, on the first call, and
                                                         // the hook then lets the import go on, so the
                                                         // failure must come from the import noticing the
                                                         // change.
                                                         if (!changed) c.change(path);
                                                         changed = true;
                                                         return true;
                                                       });
    EXPECT_TRUE(changed) << c.name;
    EXPECT_TRUE(e) << c.name;
    EXPECT_TRUE(e.description.contains(QStringLiteral("changed while it was being imported"))) << c.name << e.description.toStdString();
    EXPECT_EQ(rows, 0) << c.name;
    EXPECT_EQ(TablesNamedT(db), 0) << c.name;
    sqlite3_close(db);
  }
}

TEST(DelimitedText, CopyNotesShortRowsNulBytesAndAnOpenQuote) {
  struct Case {
    const char* name;
    QByteArray bytes;
    // shortRecords counts the records that have fewer fields than the table has columns, and
    // nulBytes the zero bytes met in the file.
    long long rows, shortRecords, nulBytes;
    bool unclosedQuote;
    const char* lastValue;  // column b of the last row
  };
  const Case cases[] = {
      {"clean", "a,b\n1,x\n2,y\n", 2, 0, 0, false, "y"},
      {"short rows", "a,b\n1\n2,y\n3\n", 3, 2, 0, false, nullptr},
      {"NUL bytes", QByteArray("a,b\n1,x\0\0y\n2,\0z\n", 16), 2, 0, 3, false, "z"},
      {"quote open to the end", "a,b\n1,x\n2,\"y\n3,z\n", 2, 0, 0, true, "y\n3,z\n"},
  };
  for (const Case& c : cases) {
    const QString path = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/n.csv"), c.bytes);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    long long rows = 0;
    ado::DelimitedCopyNotes notes;
    const ado::AdoError e =
        ado::CopyDelimitedFileInto(db, QStringLiteral("main"), QStringLiteral("t"), path, TextFormat{}, &rows, nullptr, &notes);
    ASSERT_FALSE(e) << c.name << e.description.toStdString();
    EXPECT_EQ(rows, c.rows) << c.name;
    EXPECT_EQ(notes.shortRecords, c.shortRecords) << c.name;
    EXPECT_EQ(notes.nulBytes, c.nulBytes) << c.name;
    EXPECT_EQ(notes.unclosedQuote, c.unclosedQuote) << c.name;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT b FROM t ORDER BY rowid DESC LIMIT 1", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    if (c.lastValue) {
      // The value is taken with its length, so a NUL left in it would make the comparison fail and
      // not cut it short.
      EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0)),
                QByteArray(c.lastValue))
          << c.name;
    } else {
      EXPECT_EQ(sqlite3_column_type(st, 0), SQLITE_NULL) << c.name;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
}

TEST(DelimitedText, ControlCharactersInNamesCopyWhole) {
  // The fuzz finding: a NUL inside a header name. Its first byte chose the delimiter (",") and
  // the header; the rest is the file.
  QFile finding(tltest::SourcePath(QStringLiteral("tests/findings/delimited-nul-in-header.csv")));
  ASSERT_TRUE(finding.open(QIODevice::ReadOnly));
  const QByteArray bytes = finding.readAll().mid(1);
  const QString path = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/nul.csv"), bytes);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  long long rows = 0;
  const ado::AdoError e = ado::CopyDelimitedFileInto(db, QStringLiteral("main"), QStringLiteral("t"), path, TextFormat{}, &rows);
  EXPECT_FALSE(e) << e.description.toStdString();
  EXPECT_EQ(rows, 1);
  std::vector<ado::TextColumn> cols;
  QString error;
  ASSERT_TRUE(ado::SurveyDelimitedFile(path, TextFormat{}, cols, error));
  // The characters between id and e come out as underscores, one for one, and the name does not
  // end at the NUL.
  EXPECT_EQ(cols[0].name, QStringLiteral("id____e"));
  sqlite3_close(db);
}

TEST(DelimitedText, TextConnectionAnswersTheDialect) {
  // Both the folder and the file name contain a blank, which the connection string and the
  // bracketed table name have to carry.
  const QString dir = tltest::FreshDir(QStringLiteral("text conn"));
  const QString csv = tltest::WriteFile(dir + QStringLiteral("/sales 2023.csv"),
                                        "Region|Amount|Code\nNorth|10|007\nSouth|2.5|008\nEast|7|009\n");
  const QString cs = tl::svTextConnectionString(Variant(csv), Variant("|"), Variant(true));
  auto conn = ado::Connection::Create();
  // An ado::AdoError converts to true when there is an error, so ASSERT_FALSE here means that the
  // call succeeded.
  ASSERT_FALSE(conn->Open(cs)) << conn->LastError().description.toStdString();
  EXPECT_EQ(conn->Provider(), QString::fromLatin1(ado::kTextProviderName));

  std::shared_ptr<ado::Recordset> rs;
  // TOP is not SQLite syntax, so the connection has to translate it; the file's name in brackets
  // stands for the table.
  ASSERT_FALSE(conn->OpenRecordset(QStringLiteral("Select TOP 2 * from [sales 2023.csv]"), ado::adOpenStatic,
                                   ado::adLockReadOnly, ado::adUseClient, rs))
      << conn->LastError().description.toStdString();
  ASSERT_EQ(rs->FieldCount(), 3);
  EXPECT_EQ(rs->Field(1).type, adDouble);
  // The leading zeros make Code a text column, which is why 007 can be read back whole below.
  EXPECT_TRUE(IsTextAdoType(rs->Field(2).type));
  EXPECT_EQ(rs->RecordCount(), 2);
  EXPECT_EQ(rs->Value(2).ToString(), QStringLiteral("007"));
  rs->Close();

  long long affected = 0;
  // North with 10 and East with 7 pass the condition, South with 2.5 does not, hence the sum of 17
  // below. The new table can then be queried over the same connection.
  ASSERT_FALSE(conn->Execute(QStringLiteral("Select * Into [copy] From [sales 2023.csv] Where Amount > 5"), &affected))
      << conn->LastError().description.toStdString();
  ASSERT_FALSE(conn->OpenRecordset(QStringLiteral("Select Sum(Amount) As s From copy"), ado::adOpenStatic,
                                   ado::adLockReadOnly, ado::adUseClient, rs));
  EXPECT_DOUBLE_EQ(rs->Value(0).ToDouble(), 17.0);
  rs->Close();

  // A file that is not there.
  EXPECT_TRUE(conn->OpenRecordset(QStringLiteral("Select * from [nothing.csv]"), ado::adOpenStatic, ado::adLockReadOnly,
                                  ado::adUseClient, rs));
  conn->Close();

  // A missing folder already fails on Open, while the missing file above fails only when it is
  // selected from.
  auto bad = ado::Connection::Create();
  EXPECT_TRUE(bad->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + dir +
                        QStringLiteral("/missing folder;Extended Properties=\"text;HDR=YES;FMT=Delimited\"")));
}

}  // namespace

TEST(DelimitedText, AKillDuringTheCopyLeavesNoTable) {
  // A child copies a file into a database file with a small page cache, so that pages of the new
  // table reach the file, and is killed part-way: the database then holds no part of the table.
  QByteArray bytes = "a,b\n";
  // Each row has more than 40 bytes, so the file comes to over 8 MB, far more than the 50 pages
  // the child may keep in memory.
  for (int i = 0; i < 200000; ++i) bytes += QByteArray::number(i) + "," + QByteArray(40, 'x') + "\n";
  const QString dir = tltest::FreshDir(QStringLiteral("kill"));
  const QString csv = tltest::WriteFile(dir + QStringLiteral("/big.csv"), bytes);
  const QByteArray dbPath = QFile::encodeName(dir + QStringLiteral("/work.db"));
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE keep (n INTEGER); INSERT INTO keep VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
    // An SQLite connection must not be carried across a fork, so this one is closed first and the
    // child opens its own.
    sqlite3_close(db);
  }
  // The child sends one byte through this pipe when its copy is part-way, so the parent need not
  // guess a waiting time.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    sqlite3* db = nullptr;
    // The child leaves with _exit, so that it does not run the exit handlers and flush the buffers
    // it inherited from the test program. Its codes tell what went wrong: 2 the database did not
    // open, 3 the copy returned before the kill, 4 the pipe could not be written.
    if (sqlite3_open(dbPath.constData(), &db) != SQLITE_OK) _exit(2);
    sqlite3_exec(db, "PRAGMA cache_size = 50", nullptr, nullptr, nullptr);
    int ticks = 0;
    (void)ado::CopyDelimitedFileInto(db, QStringLiteral("main"), QStringLiteral("t"), csv, TextFormat{}, nullptr,
                                     [&](long long done, long long total) {
                                       // Past the survey (the first half) and some way into the copy.
                                       if (done > total * 3 / 4 && ++ticks == 1) {
                                         const char byte = 'k';
                                         if (write(ready[1], &byte, 1) != 1) _exit(4);
                                         // The child stays inside the hook with its copy
                                         // unfinished; if it went on, the copy could be complete
                                         // before the signal arrives.
                                         for (;;) pause();
                                       }
                                       return true;
                                     });
    _exit(3);
  }
  // The parent must close its own writing end, or the read below would wait for ever if the child
  // ended without sending its byte.
  close(ready[1]);
  char byte = 0;
  const ssize_t got = read(ready[0], &byte, 1);
  close(ready[0]);
  // The child has not been waited for yet, so the process id is still its own even if it has
  // already ended. SIGKILL cannot be caught, so the child gets no chance to tidy up.
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Checked only after waitpid, so that no child is left behind and its exit code can go into the
  // message.
  ASSERT_EQ(got, 1) << "the child ended before the copy was part-way: exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  sqlite3* db = nullptr;
  // SQLite undoes an unfinished transaction when the database is next read, so this connection
  // sees the state before the copy began.
  ASSERT_EQ(sqlite3_open(dbPath.constData(), &db), SQLITE_OK);
  EXPECT_EQ(TablesNamedT(db), 0);
  sqlite3_stmt* st = nullptr;
  // The check returns the single row ok when it finds no damage, and otherwise a description of
  // what it found.
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
  sqlite3_finalize(st);
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM keep", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // The row committed before the fork must have survived the kill.
  EXPECT_EQ(sqlite3_column_int(st, 0), 1);
  sqlite3_finalize(st);
  sqlite3_close(db);
}
