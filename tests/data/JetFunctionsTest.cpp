/*
 * Runs SQL expressions through an in-memory SQLite database on which tl::RegisterJetFunctions has
 * installed its functions, and compares what comes back with expected text. Most tests hold a
 * table of cases that goes through Check, Eval and Query; Query turns the first result column into
 * text that also shows its SQLite type, so a wrong type fails as surely as a wrong value. Errors
 * raised by a function become text in the same way and are tested like results. Aggregates and
 * patterns that vary by row need tables, which Exec creates first. Each test gets a connection of
 * its own, so tables and registered functions do not carry over.
 */
#include "data/dialect/JetFunctions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QString>

#include <cmath>

namespace {

// One table row. The expression is placed after SELECT, so it must stand alone as SQL. The type
// mark is part of the comparison: Int(7) must give 7, an integer, while Int(-2.5) must give r-3, a
// real.
struct JetFunctionCase {
  const char* expr;
  const char* expected;  // 'text', an integer, r<real>, NULL, or error: <message>
};

class JetFunctions : public ::testing::Test {
 protected:
  // The assertions here are fatal: if the open or the registration fails, GoogleTest skips the
  // test body but still runs TearDown.
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_TRUE(tl::RegisterJetFunctions(db_));
  }
  // sqlite3_close refuses to close a connection that still has unfinalized statements, so Query
  // must finalize each one it prepares.
  void TearDown() override { sqlite3_close(db_); }

  // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
  // whatever part of the SQL had run.
  void Exec(const char* sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  }

  // The first column of the first row of the statement, shown with its SQLite type.
  QString Query(const QString& sql) {
    sqlite3_stmt* st = nullptr;
    // Held in a local so that the bytes outlive the prepare call. The length -1 makes SQLite read
    // up to the terminating zero.
    const QByteArray utf8 = sql.toUtf8();
    // On failure SQLite sets the statement to null, so there is nothing to finalize. The separate
    // prefix keeps an unknown function or a wrong argument count from passing as an expected
    // "error: " result.
    if (sqlite3_prepare_v2(db_, utf8.constData(), -1, &st, nullptr) != SQLITE_OK)
      return QStringLiteral("prepare: ") + QString::fromUtf8(sqlite3_errmsg(db_));
    QString out;
    // One step is enough: only the first row is wanted, and an error raised inside a function
    // shows up here as a code that is neither SQLITE_ROW nor SQLITE_DONE.
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      switch (sqlite3_column_type(st, 0)) {
        case SQLITE_NULL: out = QStringLiteral("NULL"); break;
        case SQLITE_INTEGER: out = QString::number(sqlite3_column_int64(st, 0)); break;
        // Fifteen significant digits hide the binary tail of a double, so that -0.15 reads as
        // r-0.15 and the tables can use short decimals.
        case SQLITE_FLOAT: out = QStringLiteral("r") + QString::number(sqlite3_column_double(st, 0), 'g', 15); break;
        default:
          // Takes text, and blobs as well, since they have no case of their own. The quotes tell
          // the text '5' from the integer 5.
          out = QLatin1Char('\'') + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) +
                QLatin1Char('\'');
      }
    } else if (rc == SQLITE_DONE) {
      out = QStringLiteral("no row");
    } else {
      out = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db_));
    }
    // Must come after the column text and the error message have been copied into out, as
    // finalizing ends the life of the column's memory.
    sqlite3_finalize(st);
    return out;
  }

  QString Eval(const char* expr) { return Query(QStringLiteral("SELECT ") + QString::fromUtf8(expr)); }

  // Reads an integer or a real result as a double, for checks by range or tolerance. NULL, quoted
  // text or an error does not convert: the check below fails with the expression named, and 0 is
  // returned. It cannot be an ASSERT, which needs a function returning void.
  double Number(const char* expr) {
    const QString r = Eval(expr);
    bool ok = false;
    const double d = r.startsWith(QLatin1Char('r')) ? r.mid(1).toDouble(&ok) : r.toDouble(&ok);
    EXPECT_TRUE(ok) << expr << " gave " << r.toStdString();
    return d;
  }

  // Takes the array by reference so that N is deduced and a new row needs no count.
  template <size_t N>
  void Check(const JetFunctionCase (&cases)[N]) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The left side is a
    // std::string, so the contents are compared, not the pointers.
    for (const JetFunctionCase& c : cases) EXPECT_EQ(Eval(c.expr).toStdString(), c.expected) << c.expr;
  }

  sqlite3* db_ = nullptr;
};

}  // namespace

// Needs no fixture: a null connection must be answered with false.
TEST(JetFunctionsRegistration, RefusesNoConnection) { EXPECT_FALSE(tl::RegisterJetFunctions(nullptr)); }

// Val never rejects text: it stops at the first character that does not fit, so '1,000' gives 1
// and 'abc' gives 0. Four hex digits are read as a signed 16-bit value, hence &HFFFF is 65535 -
// 65536 = -1, while &H10000 stays 65536. Too large a number is an error, too small a one becomes
// 0. Nz replaces NULL alone; an empty text is kept.
TEST_F(JetFunctions, CaseValAndNz) {
  const JetFunctionCase cases[] = {
      {"UCASE('abc')", "'ABC'"},
      {"ucase('äbc')", "'ÄBC'"},
      {"UCase$('x1')", "'X1'"},
      {"LCASE('ÄBC')", "'äbc'"},
      {"UCASE(NULL)", "NULL"},
      {"UCASE(1.0)", "'1'"},
      // Val skips blanks anywhere and reads the longest leading number.
      {"Val(' 1 2 3abc')", "r123"},
      {"Val(' -1.5e-1x')", "r-0.15"},
      {"Val('1 e 2')", "r100"},
      {"Val('1.2.3')", "r1.2"},
      {"Val('1e')", "r1"},
      {"Val('.5')", "r0.5"},
      {"Val('1,000')", "r1"},
      {"Val('abc')", "r0"},
      {"Val('')", "r0"},
      {"Val('&HFF')", "r255"},
      {"Val('&HFFFF')", "r-1"},
      {"Val('&H10000')", "r65536"},
      {"Val('&O17')", "r15"},
      {"Val(12)", "r12"},
      {"Val(NULL)", "NULL"},
      {"Val('1e999')", "error: Overflow"},
      {"Val('1e-999')", "r0"},
      {"Nz(NULL)", "''"},
      {"Nz(NULL, 5)", "5"},
      {"Nz(3, 5)", "3"},
      {"Nz('', 5)", "''"},
  };
  Check(cases);
}

// Positions count from 1, and a start of 0 is an error, while a start past the end gives an empty
// text or 0. InStr(4, 'abcabc', 'c') answers 6, counted from the beginning of the text and not
// from the start given. InStrRev with start 4 looks only at 'abca' and so finds the b at 2; -1
// stands for the end.
TEST_F(JetFunctions, TextSlicesAndSearch) {
  // Left and Right are quoted in the SQL because they are SQLite keywords; the quotes make them
  // plain function names.
  const JetFunctionCase cases[] = {
      {"Mid('abcdef', 2, 3)", "'bcd'"},
      {"Mid('abcdef', 4)", "'def'"},
      {"Mid('abc', 5)", "''"},
      {"Mid('äbcdef', 2, 2)", "'bc'"},
      {"Mid(12345, 2, 2)", "'23'"},
      {"Mid(NULL, 1)", "NULL"},
      {"Mid('abc', 0)", "error: Invalid procedure call or argument"},
      {"Mid('abc', 1, -1)", "error: Invalid procedure call or argument"},
      {"\"Left\"('abcdef', 2)", "'ab'"},
      {"\"Left\"(12345, 2)", "'12'"},
      {"\"Right\"('abcdef', 2)", "'ef'"},
      {"\"Right\"('ab', 5)", "'ab'"},
      {"\"Right\"('äöü', 2)", "'öü'"},
      {"\"Left\"('abc', -1)", "error: Invalid procedure call or argument"},
      {"Len('abc')", "3"},
      {"Len('äö')", "2"},
      {"Len('😀')", "2"},  // counted in UTF-16 units, as VB counts
      {"Len(1.5)", "3"},
      {"Len(NULL)", "NULL"},
      // Text comparison ignores letter case unless compare is 0.
      {"InStr('abcabc', 'C')", "3"},
      {"InStr(4, 'abcabc', 'c')", "6"},
      {"InStr(1, 'abc', 'C', 0)", "0"},
      {"InStr('abc', '')", "1"},
      {"InStr('', 'a')", "0"},
      {"InStr(5, 'abc', 'a')", "0"},
      {"InStr(0, 'abc', 'a')", "error: Invalid procedure call or argument"},
      {"InStr(NULL, 'a')", "NULL"},
      {"InStrRev('abcabc', 'b')", "5"},
      {"InStrRev('abcabc', 'b', 4)", "2"},
      {"InStrRev('abcabc', 'B', -1, 0)", "0"},
      {"InStrRev('abc', '')", "3"},
      {"InStrRev('abc', 'a', 0)", "error: Invalid procedure call or argument"},
      {"StrComp('abc', 'ABC')", "0"},
      {"StrComp('abc', 'ABC', 0)", "1"},
      {"StrComp('a', 'b')", "-1"},
      {"StrComp(NULL, 'a')", "NULL"},
  };
  Check(cases);
}

// Replace with start 3 drops 'ab' first and then works on 'cabc', giving 'cxbc'; a count of -1
// replaces all matches. Hex shows -1 as eight digits, yet 4294967296, which is 2^32, keeps its
// nine. Str puts a blank where the minus sign would stand. StrReverse must keep the two UTF-16
// units of an emoji in order, or the result would be broken text.
TEST_F(JetFunctions, TextBuilding) {
  // The error expected for Space(2000000000) is SQLite's own message for a value over its length
  // limit, unlike the VB messages in the other rows.
  const JetFunctionCase cases[] = {
      {"Trim('  a b  ')", "'a b'"},
      {"LTrim('  a ')", "'a '"},
      {"RTrim(' a  ')", "' a'"},
      {"Trim(' ' || char(9) || 'a ')", "'\ta'"},  // blanks only: the tab stays
      {"Trim(NULL)", "NULL"},
      {"Space(3)", "'   '"},
      {"Space(-1)", "error: Invalid procedure call or argument"},
      {"Space(2000000000)", "error: string or blob too big"},
      {"String(3, 'xy')", "'xxx'"},
      {"String(2, 65)", "'AA'"},
      {"String(2, 321)", "'AA'"},  // character codes are taken modulo 256
      {"String(2, '')", "error: Invalid procedure call or argument"},
      {"Replace('aAa', 'a', 'x')", "'xxx'"},
      {"Replace('aAa', 'a', 'x', 1, -1, 0)", "'xAx'"},
      {"Replace('abcabc', 'b', '')", "'acac'"},
      {"Replace('abcabc', 'a', 'x', 3)", "'cxbc'"},  // the result starts at start
      {"Replace('abcabc', 'a', 'x', 1, 1)", "'xbcabc'"},
      {"Replace('abc', '', 'x')", "'abc'"},
      {"Replace('abc', 'a', 'x', 4)", "''"},
      {"Replace(NULL, 'a', 'b')", "NULL"},
      {"StrReverse('abc')", "'cba'"},
      {"StrReverse('a😀b')", "'b😀a'"},
      {"Asc('A')", "65"},
      {"Asc('')", "error: Invalid procedure call or argument"},
      {"Chr(65)", "'A'"},
      {"Chr(228)", "'ä'"},
      {"Chr(70000)", "error: Invalid procedure call or argument"},
      {"Hex(255)", "'FF'"},
      {"Hex(-1)", "'FFFFFFFF'"},
      {"Hex(2.5)", "'2'"},
      {"Hex(3.5)", "'4'"},
      {"Hex(4294967296)", "'100000000'"},
      {"Hex(NULL)", "NULL"},
      {"Oct(8)", "'10'"},
      {"Str(5)", "' 5'"},
      {"Str(-5)", "'-5'"},
      {"Str(1.5)", "' 1.5'"},
      {"Str('abc')", "error: Type mismatch"},
  };
  Check(cases);
}

// Int goes down to the next whole number and Fix cuts towards zero, which differ only below zero:
// -2.5 gives -3 and -2. An integer argument stays an integer, and numeric text gives a real.
// Format(45356, 'w', 2) is 2 because 2024-03-05 is a Tuesday and the week is counted from Monday.
TEST_F(JetFunctions, Numbers) {
  const JetFunctionCase cases[] = {
      {"Int(-2.5)", "r-3"},
      {"Fix(-2.5)", "r-2"},
      {"Int(7)", "7"},
      {"Int('2.7')", "r2"},
      {"Int('x')", "error: Type mismatch"},
      {"Sgn(-3)", "-1"},
      {"Sgn(0)", "0"},
      {"Sgn(0.1)", "1"},
      {"Sqr(16)", "r4"},
      {"Sqr(-1)", "error: Invalid procedure call or argument"},
      {"Abs(-3)", "3"},
      {"Abs(-2.5)", "r2.5"},
      {"Exp(0)", "r1"},
      {"Exp(1000)", "error: Overflow"},
      {"Log(1)", "r0"},
      {"Log(Exp(2))", "r2"},  // natural logarithm, not SQLite's base 10
      {"Log(0)", "error: Invalid procedure call or argument"},
      // Round halves to even.
      {"Round(2.5)", "r2"},
      {"Round(3.5)", "r4"},
      {"Round(-2.5)", "r-2"},
      {"Round(2.345, 2)", "r2.34"},
      {"Round(7)", "7"},
      {"Round(1.5, -1)", "error: Invalid procedure call or argument"},
      {"Round(NULL)", "NULL"},
      {"Format(1234.5, '#,##0.00')", "'1,234.50'"},
      {"Format(45356.5, 'yyyy-mm-dd hh:nn')", "'2024-03-05 12:00'"},
      {"Format('2024-03-05', 'dd.mm.yyyy')", "'05.03.2024'"},
      {"Format(1.0)", "'1'"},
      {"Format(NULL, '0')", "NULL"},
      {"Format(NULL, '0;0;0;\\N\\A')", "'NA'"},
      {"Format(45356, 'w', 2)", "'2'"},
      {"Format(45356, 'w', 9)", "error: Invalid procedure call or argument"},
  };
  Check(cases);
  // Random values have no fixed expectation, so a run of draws is checked against the half-open
  // range from 0 to 1.
  for (int i = 0; i < 20; ++i) {
    const double r = Number("Rnd()");
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
  }
  // A pattern per row is read afresh for each row; a constant one once per statement.
  Exec("CREATE TABLE f(v, p TEXT);"
       "INSERT INTO f VALUES(1234.5, '#,##0.00'), (45356, 'yyyy-mm-dd'), (0.25, '0%'), (NULL, '0;0;0;-');");
  // The fourth section of '0;0;0;-' is the one for Null, so the last row gives '-' and is not
  // skipped here.
  EXPECT_EQ(Query(QStringLiteral("SELECT group_concat(Format(v, p), '|') FROM f")),
            QStringLiteral("'1,234.50|2024-03-05|25%|-'"));
  // 0.25 becomes 0.3: Format rounds this half away from zero, where Round would take the even
  // digit and give 0.2.
  EXPECT_EQ(Query(QStringLiteral("SELECT group_concat(Format(v, '0.0'), '|') FROM f")),
            QStringLiteral("'1234.5|45356.0|0.3'"));  // group_concat skips the Null
  // A negative argument seeds the sequence, so the same argument must give the same number.
  EXPECT_EQ(Eval("Rnd(-3) = Rnd(-3)"), QStringLiteral("1"));
  // Rnd(0) repeats the number drawn last. The check relies on the left side drawing before the
  // right side repeats it.
  EXPECT_EQ(Eval("(SELECT Rnd()) = Rnd(0)"), QStringLiteral("1"));
}

// Unlike Val, the C functions reject text that is not a number. They round halves to even before
// the range check, so CByte(255.4) is 255 and CByte(256) overflows. CCur keeps four decimals:
// 1.23455 ends in a tie after the odd 5 and goes up to 1.2346. True is -1 throughout. IsDate
// accepts date text but not the bare number 45356, although CDate returns exactly that number.
TEST_F(JetFunctions, ConversionsFollowVbAndFailLoudly) {
  // Switch takes pairs of condition and value: an odd count of arguments is an error, and no true
  // condition gives NULL. Choose counts from 1 and gives NULL beyond its list.
  const JetFunctionCase cases[] = {
      {"CStr(1.0)", "'1'"},
      {"CStr(12)", "'12'"},
      {"CStr(NULL)", "NULL"},
      {"CDbl('1.5')", "r1.5"},
      {"CDbl('abc')", "error: Type mismatch"},
      {"CLng(2.5)", "2"},
      {"CLng(3.5)", "4"},
      {"CLng('abc')", "error: Type mismatch"},
      {"CLng(3000000000)", "error: Overflow"},
      {"CInt(-2.5)", "-2"},
      {"CInt(40000)", "error: Overflow"},
      {"CByte(255.4)", "255"},
      {"CByte(256)", "error: Overflow"},
      {"CSng(0.5)", "r0.5"},
      {"CCur(1.23455)", "r1.2346"},
      {"CBool(5)", "-1"},
      {"CBool('False')", "0"},
      {"CBool('x')", "error: Type mismatch"},
      {"CDate('2024-03-05')", "r45356"},
      {"CDate('x')", "error: Type mismatch"},
      {"CVDate(NULL)", "NULL"},
      {"CVar('a')", "'a'"},
      {"\"IsNull\"(NULL)", "-1"},
      {"\"IsNull\"(0)", "0"},
      {"IsNumeric('1.5')", "-1"},
      {"IsNumeric('abc')", "0"},
      {"IsNumeric(NULL)", "0"},
      {"IsNumeric(5)", "-1"},
      {"IsDate('2024-03-05')", "-1"},
      {"IsDate('abc')", "0"},
      {"IsDate(45356)", "0"},
      {"IIF(1 > 0, 'y', 'n')", "'y'"},
      {"IIF(NULL, 'y', 'n')", "'n'"},
      {"IIF('abc', 1, 2)", "error: Type mismatch"},
      {"Switch(0, 'a', 1, 'b')", "'b'"},
      {"Switch(0, 'a')", "NULL"},
      {"Switch(1)", "error: Invalid procedure call or argument"},
      {"Choose(2, 'a', 'b', 'c')", "'b'"},
      {"Choose(4, 'a', 'b')", "NULL"},
  };
  Check(cases);
}

// A date is a count of days from 1899-12-30, with the time as the fraction. Below zero the
// fraction is still added as time: -1.25 is day -1, the 29th, at 0.25 of a day, 6 o'clock.
// Weekdays count from Sunday as 1 unless a first day is given, so Tuesday 2024-03-05 is 3, or 2
// from Monday.
TEST_F(JetFunctions, DateParts) {
  // Day of the year: 31 + 29 + 5 = 65. The 2021-01-01 row counts weeks from Monday and wants at
  // least four days in the first week; that Friday therefore still belongs to week 53 of the year
  // before.
  const JetFunctionCase cases[] = {
      {"Year('2024-03-05 18:07:09')", "2024"},
      {"Month('2024-03-05 18:07:09')", "3"},
      {"Day('2024-03-05 18:07:09')", "5"},
      {"Hour('2024-03-05 18:07:09')", "18"},
      {"Minute('2024-03-05 18:07:09')", "7"},
      {"Second('2024-03-05 18:07:09')", "9"},
      {"Year(45356.5)", "2024"},
      {"Day(-1.25)", "29"},
      {"Hour(-1.25)", "6"},
      {"Year(NULL)", "NULL"},
      {"Year('x')", "error: Type mismatch"},
      {"Year(1e10)", "error: Overflow"},
      {"Weekday('2024-03-05')", "3"},
      {"Weekday('2024-03-05', 2)", "2"},
      {"Weekday('2024-03-05', 9)", "error: Invalid procedure call or argument"},
      {"WeekdayName(1)", "'Sunday'"},
      {"WeekdayName(1, -1)", "'Sun'"},
      {"WeekdayName(1, 0, 2)", "'Monday'"},
      {"MonthName(2)", "'February'"},
      {"MonthName(2, 1)", "'Feb'"},
      {"MonthName(13)", "error: Invalid procedure call or argument"},
      {"DatePart('yyyy', '2024-03-05')", "2024"},
      {"DatePart('q', '2024-03-05')", "1"},
      {"DatePart('y', '2024-03-05')", "65"},
      {"DatePart('ww', '2024-03-05')", "10"},
      {"DatePart('WW', '2021-01-01', 2, 2)", "53"},
      {"DatePart('w', '2024-03-05', 2)", "2"},
      {"DatePart('n', '2024-03-05 18:07:09')", "7"},
      {"DatePart('x', '2024-03-05')", "error: Invalid procedure call or argument"},
      {"DateValue('2024-03-05 18:07:09')", "r45356"},
      {"DateValue(-1.25)", "r-1"},
      {"TimeValue('2024-03-05 18:00')", "r0.75"},
  };
  Check(cases);
}

// Date arithmetic must work on a continuous time line and convert back. Adding a day to -1.25,
// which is 1899-12-29 06:00, gives 1899-12-30 06:00, or 0.25; plain addition would give -0.25.
TEST_F(JetFunctions, DateArithmetic) {
  // 'w' counts whole spans of seven days, so 13 days give 1, while 'ww' counts starts of weeks
  // passed. From -2.5 to 0.5 is 2 days, as the day numbers are -2 and 0. DateSerial reads 24 as
  // 2024 and 99 as 1999; month 0 is the December before, and day 0 the last day of the month
  // before.
  const JetFunctionCase cases[] = {
      // Months keep the day where it exists and cut it to the month's end where it does not.
      {"Format(DateAdd('m', 1, '2024-01-31'), 'yyyy-mm-dd')", "'2024-02-29'"},
      {"Format(DateAdd('yyyy', 1, '2024-02-29'), 'yyyy-mm-dd')", "'2025-02-28'"},
      {"Format(DateAdd('q', 1, '2024-03-05 18:07:09'), 'yyyy-mm-dd hh:nn:ss')", "'2024-06-05 18:07:09'"},
      {"Format(DateAdd('m', -3, '2024-01-15'), 'yyyy-mm-dd')", "'2023-10-15'"},
      {"Format(DateAdd('d', -1, '2024-03-01'), 'yyyy-mm-dd')", "'2024-02-29'"},
      {"Format(DateAdd('ww', 1, '2024-03-05'), 'yyyy-mm-dd')", "'2024-03-12'"},
      {"Format(DateAdd('n', 90, '2024-03-05'), 'yyyy-mm-dd hh:nn')", "'2024-03-05 01:30'"},
      {"DateAdd('h', 6, '2024-03-05')", "r45356.25"},
      {"DateAdd('h', 6, -1.0)", "r-1.25"},  // before 1899-12-30 the time still counts forward
      {"DateAdd('d', 1, -1.25)", "r0.25"},
      {"DateAdd('yyyy', 10000, '2024-01-01')", "error: Invalid procedure call or argument"},
      {"DateAdd('d', 1, NULL)", "NULL"},
      // DateDiff counts boundaries crossed.
      {"DateDiff('yyyy', '2023-12-31', '2024-01-01')", "1"},
      {"DateDiff('q', '2024-03-31', '2024-04-01')", "1"},
      {"DateDiff('m', '2024-01-31', '2024-02-01')", "1"},
      {"DateDiff('d', '2024-03-05 23:59', '2024-03-06 00:01')", "1"},
      {"DateDiff('d', '2024-03-06', '2024-03-05')", "-1"},
      {"DateDiff('h', '2024-03-05 10:59', '2024-03-05 11:01')", "1"},
      {"DateDiff('n', '2024-03-05 10:59', '2024-03-05 11:01')", "2"},
      {"DateDiff('s', '2024-03-05 10:59', '2024-03-05 11:01')", "120"},
      {"DateDiff('w', '2024-03-01', '2024-03-14')", "1"},
      {"DateDiff('ww', '2024-03-02', '2024-03-03')", "1"},  // Saturday to Sunday crosses a week
      {"DateDiff('ww', '2024-03-03', '2024-03-09')", "0"},
      {"DateDiff('ww', '2024-03-03', '2024-03-04', 2)", "1"},
      {"DateDiff('d', -2.5, 0.5)", "2"},
      {"DateDiff('yyyy', NULL, '2024-01-01')", "NULL"},
      // DateSerial carries overflowing months and days.
      {"Format(DateSerial(2024, 13, 1), 'yyyy-mm-dd')", "'2025-01-01'"},
      {"Format(DateSerial(2024, 3, 0), 'yyyy-mm-dd')", "'2024-02-29'"},
      {"Format(DateSerial(2024, 0, 1), 'yyyy-mm-dd')", "'2023-12-01'"},
      {"Format(DateSerial(2024, -1, 1), 'yyyy-mm-dd')", "'2023-11-01'"},
      {"Format(DateSerial(2024, 1, 32), 'yyyy-mm-dd')", "'2024-02-01'"},
      {"Format(DateSerial(24, 1, 1), 'yyyy-mm-dd')", "'2024-01-01'"},
      {"Format(DateSerial(99, 1, 1), 'yyyy-mm-dd')", "'1999-01-01'"},
      {"DateSerial(2024, 3, 5)", "r45356"},
      {"DateSerial(10000, 1, 1)", "error: Invalid procedure call or argument"},
      {"Format(TimeSerial(18, 7, 9), 'hh:nn:ss')", "'18:07:09'"},
      {"Format(TimeSerial(12, -15, 0), 'hh:nn:ss')", "'11:45:00'"},
      {"Format(TimeSerial(25, 0, 0), 'yyyy-mm-dd hh:nn')", "'1899-12-31 01:00'"},
  };
  Check(cases);
  // The clock gives no fixed value to expect, so these functions are checked by how they relate to
  // each other.
  EXPECT_EQ(Eval("Date() <= Now() AND Now() < Date() + 1"), QStringLiteral("1"));
  // Time is a fraction of a day and Timer counts seconds since midnight, hence the bounds 1 and 24
  // * 3600 = 86400.
  EXPECT_EQ(Eval("Time() >= 0 AND Time() < 1 AND Timer() >= 0 AND Timer() < 86400"), QStringLiteral("1"));
  EXPECT_EQ(Eval("Date() = Int(Date())"), QStringLiteral("1"));
}

// Matching ignores letter case, in bracket ranges too, and a match is -1, not 1. A wildcard in
// brackets stands for itself. '*c*c' needs two separate c, so the first star has to be retried at
// more than one place: 'abcc' matches and 'abc' does not. A bracket left open is an error, not a
// mismatch.
TEST_F(JetFunctions, LikeUsesTheEngineWildcards) {
  const JetFunctionCase cases[] = {
      {"JetLike('Hello', 'h*')", "-1"},
      {"JetLike('Hello', 'H?llo')", "-1"},
      {"JetLike('Hello', 'H?lo')", "0"},
      {"JetLike('A1', 'A#')", "-1"},
      {"JetLike('AB', 'A#')", "0"},
      {"JetLike('b', '[a-c]')", "-1"},
      {"JetLike('B', '[a-c]')", "-1"},
      {"JetLike('d', '[!a-c]')", "-1"},
      {"JetLike('b', '[!a-c]')", "0"},
      {"JetLike('a*b', 'a[*]b')", "-1"},
      {"JetLike('axb', 'a[*]b')", "0"},
      {"JetLike('a%_', 'a%_')", "-1"},  // SQL's wildcards are plain characters here
      {"JetLike('abx', 'a%_')", "0"},
      {"JetLike('abcc', '*c*c')", "-1"},
      {"JetLike('abc', '*c*c')", "0"},
      {"JetLike('', '*')", "-1"},
      {"JetLike('ÄBC', 'ä*')", "-1"},
      {"JetLike(123, '1*3')", "-1"},
      {"JetLike(NULL, '*')", "NULL"},
      {"JetLike('x', NULL)", "NULL"},
      {"JetLike('abc', '[a')", "error: Invalid pattern string"},
  };
  Check(cases);
  // A pattern per row (not cached) and a constant pattern (cached) both hold for every row.
  Exec("CREATE TABLE t(v TEXT, p TEXT);"
       "INSERT INTO t VALUES('apple','a*'),('Banana','b*'),('cherry','*rr?'),('date','[!d]*');");
  // Each row brings its own pattern, so a compiled pattern kept from the row before would show up
  // as a wrong value. The last is 0 because 'date' starts with the excluded d.
  EXPECT_EQ(Query(QStringLiteral("SELECT group_concat(JetLike(v, p)) FROM t")), QStringLiteral("'-1,-1,-1,0'"));
  // Apple, Banana and date contain an a; cherry does not.
  EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM t WHERE JetLike(v, '*a*') <> 0")), QStringLiteral("3"));
}

// JetConcat treats a single NULL as empty text, where SQLite's || would give NULL. Integer
// division rounds first: 5.5 becomes 6 and gives 3, 4.5 becomes 4 and gives 2, and a divisor of
// 0.4 becomes 0 and is an error. JetMod rounds too and takes the sign of the left operand.
// JetDivide(7, 2) must not fall into SQLite's integer division, and a NULL operand wins over a
// zero divisor.
TEST_F(JetFunctions, OperatorHelpers) {
  const JetFunctionCase cases[] = {
      {"JetConcat('a', NULL)", "'a'"},
      {"JetConcat(NULL, 'b')", "'b'"},
      {"JetConcat(NULL, NULL)", "NULL"},
      {"JetConcat(1.0, 'x')", "'1x'"},
      {"JetConcat(1.5, 2)", "'1.52'"},
      {"JetConcat('ä', 'ö')", "'äö'"},
      // \ rounds both operands half to even, then truncates.
      {"JetIntDiv(7, 2)", "3"},
      {"JetIntDiv(-7, 2)", "-3"},
      {"JetIntDiv(5.5, 2)", "3"},
      {"JetIntDiv(4.5, 2)", "2"},
      {"JetIntDiv('9', '2')", "4"},
      {"JetIntDiv(7, 0)", "error: Division by zero"},
      {"JetIntDiv(7, 0.4)", "error: Division by zero"},
      {"JetIntDiv('x', 2)", "error: Type mismatch"},
      {"JetIntDiv(NULL, 2)", "NULL"},
      {"JetMod(7, 3)", "1"},
      {"JetMod(-7, 3)", "-1"},
      {"JetMod(7, -3)", "1"},
      {"JetMod(5.5, 3)", "0"},
      {"JetMod(7, 0)", "error: Division by zero"},
      {"JetPow(2, 10)", "r1024"},
      {"JetPow(-8, 1.0 / 3)", "error: Invalid procedure call or argument"},
      {"JetPow(NULL, 2)", "NULL"},
      {"JetDivide(7, 2)", "r3.5"},
      {"JetDivide(1, 0)", "error: Division by zero"},
      {"JetDivide(NULL, 0)", "NULL"},
  };
  Check(cases);
}

TEST_F(JetFunctions, AggregatesByGroup) {
  // Column v has no declared type, so SQLite keeps 7 as an integer and '8' as text; a numeric type
  // would convert the text and defeat the check on group d.
  Exec("CREATE TABLE t(g TEXT, v);"
       "INSERT INTO t VALUES('a',1),('a',2),('a',3),('a',4),"
       "('b',5),('b',NULL),('c',NULL),('d',NULL),('d',7),('d','8');");
  // Runs one aggregate over one group. For a real result the callers drop the leading r with
  // mid(1) before converting.
  auto agg = [&](const char* fn, const char* group) {
    return Query(QStringLiteral("SELECT %1(v) FROM t WHERE g = '%2'").arg(QLatin1String(fn), QLatin1String(group)));
  };
  // Sample spread needs two values, population spread one; Nulls are skipped.
  EXPECT_NEAR(agg("Var", "a").mid(1).toDouble(), 5.0 / 3.0, 1e-12);
  // The values 1 to 4 have the mean 2.5 and squared distances that sum to 5: divided by 4 that is
  // 1.25, and by 3, for the sample form, 5/3.
  EXPECT_NEAR(agg("VarP", "a").mid(1).toDouble(), 1.25, 1e-12);
  EXPECT_NEAR(agg("StDev", "a").mid(1).toDouble(), std::sqrt(5.0 / 3.0), 1e-12);
  EXPECT_NEAR(agg("StDevP", "a").mid(1).toDouble(), std::sqrt(1.25), 1e-12);
  EXPECT_EQ(agg("StDev", "b"), QStringLiteral("NULL"));
  EXPECT_EQ(agg("Var", "b"), QStringLiteral("NULL"));
  // One value has no spread around itself, so the population form gives 0 where the sample form,
  // dividing by n - 1 = 0, must give NULL.
  EXPECT_EQ(agg("StDevP", "b"), QStringLiteral("r0"));
  EXPECT_EQ(agg("VarP", "c"), QStringLiteral("NULL"));
  EXPECT_NEAR(agg("Var", "d").mid(1).toDouble(), 0.5, 1e-12);  // the text '8' counts as 8
  // First and Last take the group's first and last rows, Null included.
  EXPECT_EQ(agg("First", "a"), QStringLiteral("1"));
  EXPECT_EQ(agg("Last", "a"), QStringLiteral("4"));
  EXPECT_EQ(agg("First", "d"), QStringLiteral("NULL"));
  EXPECT_EQ(agg("Last", "d"), QStringLiteral("'8'"));
  // Without GROUP BY an aggregate returns one row even when no row matched, so NULL is expected
  // here and not "no row".
  EXPECT_EQ(agg("First", "none"), QStringLiteral("NULL"));
  // With GROUP BY one statement runs the aggregate for several groups in turn, so state left from
  // one would show in the next: c must be null after b. The inner ORDER BY settles the order of
  // the joined text.
  EXPECT_EQ(Query(QStringLiteral("SELECT group_concat(x, ',') FROM (SELECT g || '=' || ifnull(Last(v), 'null') "
                                 "AS x FROM t GROUP BY g ORDER BY g)")),
            QStringLiteral("'a=4,b=null,c=null,d=8'"));

  // Large offsets do not swallow the spread.
  Exec("CREATE TABLE big(v REAL); INSERT INTO big VALUES(1e9 + 1),(1e9 + 2),(1e9 + 3);");
  // The squares are near 1e18, where neighbouring doubles lie 128 apart, so a formula based on the
  // sum of squares would lose a spread of 1.
  EXPECT_NEAR(Number("(SELECT StDev(v) FROM big)"), 1.0, 1e-9);

  // Added last and in a group of its own, so that the text that is not a number spoils none of the
  // checks above.
  Exec("INSERT INTO t VALUES('e', 'x')");
  EXPECT_EQ(agg("StDev", "e"), QStringLiteral("error: Type mismatch"));
}

// SQLite ignores letter case in function names, so registering Round, Hex or Date also replaces
// the built-in of that name on this connection. Most rows give something else with the built-in:
// round(2.5) would be 3, instr('ABC', 'b') would be 0, hex(255) would encode the text '255', and
// date() would be text.
TEST_F(JetFunctions, BuiltInsOfTheSameNameFollowTheEngine) {
  const JetFunctionCase cases[] = {
      {"round(2.5)", "r2"},
      {"instr('ABC', 'b')", "2"},
      {"replace('Abc', 'a', 'x')", "'xbc'"},
      {"hex(255)", "'FF'"},
      {"iif(0, 'a', 'b')", "'b'"},
      {"format(0.5, '0%')", "'50%'"},
      {"typeof(date())", "'real'"},
  };
  Check(cases);
}
