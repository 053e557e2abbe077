// Parameters of every kind, required-table lines with their mapping lookups, the unique-name
// rule, and the small utilities of the test-set pages.

#include "shared/Variant.h"
#include "testsets/Requires.h"
#include "testsets/TestSetParameter.h"
#include "testsets/TestSetUtility.h"
#include "testsets/modTestSets.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "support/SessionLocale.h"

using namespace tl;

namespace {

// Feeds definition lines to the parameter and required-table objects and checks what comes out:
// value texts, given marks, the configured state, actual table and field names, and the line
// written back. Most tests walk a table of cases, so a new rule is usually a new row. AsText turns
// values into comparable text and hides the moving clock behind "now". The default QLocale is
// shared by the whole process, so the tests that parse or format by it set it first and go back to
// the C locale. The last tests cover unique names, alternating row colours, run-date texts and the
// user name.
struct ParamCase {
  const char* line;
  // Expected result of Init; when it is false the loop skips the rest of the row, so the other
  // fields are mere fillers.
  bool ok;
  int n;                  // nParamValues (-1: not set)
  std::vector<QString> values;  // as text, 1..n ("now" for a default date)
  // Runs parallel to values. Both count from 0 here, while the parameter's own arrays count from
  // 1, hence the i + 1 in the loop.
  std::vector<bool> given;
  // A parameter counts as configured when each value it needs was given; lists and an unknown kind
  // pass without any.
  bool configured;
};

// The index i counts from 1, as in the parameter's own value array.
QString AsText(const clsTestSetParameter& p, int i) {
  const Variant& v = p.values[static_cast<size_t>(i)];
  if (v.IsDate()) {
    const double now = Variant(QDateTime::currentDateTime()).OleValue();
    // OLE dates count days, so 1.0 / 24 is one hour. A default date was taken from the clock a
    // moment earlier and can't be compared exactly; a fixed date in a case must therefore lie more
    // than an hour from the present.
    if (std::abs(v.OleValue() - now) < 1.0 / 24) return QStringLiteral("now");
    // Seconds are left out, so "2024-03-05 14:07:00" is compared as "2024-03-05 14:07".
    return v.ToDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  }
  return v.ToString();
}

TEST(TestSetParameter, KindsValuesAndDefaults) {
  // The numbers in the cases use a point, so the parse must not depend on a locale left by another
  // test.
  QLocale::setDefault(QLocale::c());
  // An unreadable number ("abc") or a YesNo of 99999 does not fail Init: the value falls back to 0
  // and is marked as not given. A Period or Range with one value fills the other with its default
  // and is not configured. The kind is matched with case: "number" is accepted, but sets no values
  // and leaves the count at -1. Only a line without a second word fails.
  const std::vector<ParamCase> cases = {
      {"Limit Number 1000", true, 1, {"1000"}, {true}, true},
      {"Limit Number", true, 1, {"0"}, {false}, false},
      {"Limit Number abc", true, 1, {"0"}, {false}, false},
      {"Limit Number 12.5 ", true, 1, {"12.5"}, {true}, true},
      {"Cut Date \"2024-03-05 14:07:00\"", true, 1, {"2024-03-05 14:07"}, {true}, true},
      {"Cut Date \"\"", true, 1, {"now"}, {false}, false},
      {"Span Period \"2024-01-01\" \"\"", true, 2, {"2024-01-01 00:00", "now"}, {true, false}, false},
      {"Band Range 10 500", true, 2, {"10", "500"}, {true, true}, true},
      {"Band Range 10", true, 2, {"10", "0"}, {true, false}, false},
      {"Who Text \"a b c\"", true, 1, {"a b c"}, {true}, true},
      {"Where Folder", true, 1, {""}, {false}, false},
      {"Flag YesNo 1", true, 1, {"1"}, {true}, true},
      {"Flag YesNo 99999", true, 1, {"0"}, {false}, false},
      {"Codes List \"a\" \"b c\"", true, 2, {"a", "b c"}, {true, true}, true},
      {"Codes List", true, 0, {}, {}, true},
      {"Pick CheckList \"1=One\" \"0=Two\"", true, 2, {"1=One", "0=Two"}, {true, true}, true},
      {"Odd number 5", true, -1, {}, {}, true},
      {"Alone", false, -1, {}, {}, true},
      {"", false, -1, {}, {}, true},
  };
  for (const ParamCase& c : cases) {
    clsTestSetParameter p;
    // ASSERT ends the whole test at the first wrong result, because the values of a line that
    // failed to parse can't be compared.
    ASSERT_EQ(p.Init(QString::fromUtf8(c.line), QStringLiteral("desc")), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(p.ParamDescription, QStringLiteral("desc"));
    EXPECT_EQ(p.nParamValues, c.n) << c.line;
    // Runs over the expected values and not over nParamValues, so the row with a count of -1 reads
    // nothing.
    for (size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(AsText(p, static_cast<int>(i + 1)), c.values[i]) << c.line << " value " << i + 1;
      EXPECT_EQ(p.given[i + 1], c.given[i]) << c.line << " value " << i + 1;
    }
    EXPECT_EQ(p.IsConfigured(), c.configured) << c.line;
  }
}

TEST(TestSetParameter, LocaleNumbersAndTheSavedLineReadBack) {
  // German writes the decimal sign as a comma, so "1234,5" is what a user of that session types,
  // while "1234.5" is the form found in saved lines. Both must give 1234.5.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  clsTestSetParameter p;
  ASSERT_TRUE(p.Init(QStringLiteral("Limit Number 1234,5"), QString()));
  EXPECT_DOUBLE_EQ(p.values[1].ToDouble(), 1234.5);
  ASSERT_TRUE(p.Init(QStringLiteral("Limit Number 1234.5"), QString()));  // the saved form reads too
  EXPECT_DOUBLE_EQ(p.values[1].ToDouble(), 1234.5);
  // Back to the C locale before the round trips below, whose lines are written with a point.
  QLocale::setDefault(QLocale::c());

  // Every kind written and read back gives the same values and the same given marks.
  for (const char* line : {"A Number 1234.5", "B Number", "C Date \"2024-03-05 14:07:00\"", "D Period \"2024-01-01 00:00:00\" \"\"",
                           "E Range \"\" 7", "F Text \"x y\"", "G YesNo 1", "H CheckList \"1=a b\" \"0=c\" \"1=d\"",
                           "I List", "J Folder \"/tmp/a b\""}) {
    clsTestSetParameter a;
    ASSERT_TRUE(a.Init(QString::fromUtf8(line), QStringLiteral("d")));
    // The reader joins the continuation lines of a list back into one definition line.
    QString written = a.DefinitionLine();
    // DefinitionLine puts each list item on a line of its own, after a blank, two backslashes, CR
    // LF and a TAB. The first replace turns that whole sequence into one blank; the second removes
    // a mark that has no blank before it. Without this, Init would see the marks as part of the
    // items.
    written.replace(QStringLiteral(" \\\\\r\n\t"), QStringLiteral(" ")).replace(QStringLiteral("\\\\\r\n\t"), QString());
    clsTestSetParameter b;
    ASSERT_TRUE(b.Init(written, QStringLiteral("d"))) << line;
    EXPECT_EQ(b.nParamValues, a.nParamValues) << line;
    for (int i = 1; i <= a.nParamValues; ++i) {
      EXPECT_EQ(b.given[static_cast<size_t>(i)], a.given[static_cast<size_t>(i)]) << line;
      // A value that was not given is a default, possibly the current time, so for it only the
      // mark has to survive the round trip.
      if (a.given[static_cast<size_t>(i)]) {
        EXPECT_EQ(AsText(b, i), AsText(a, i)) << written.toStdString();
      }
    }
  }
  clsTestSetParameter list;
  list.Init(QStringLiteral("H CheckList \"1=a\" \"0=b\""), QString());
  // Pins the exact text of a saved list: name and kind, then one item on each continuation line,
  // and no mark after the last item.
  EXPECT_EQ(list.DefinitionLine(), QStringLiteral("H CheckList \\\\\r\n\t\"1=a\" \\\\\r\n\t\"0=b\""));
}

// A numeric parameter's value is stored and written in machine form in every session: "1000",
// not "1000,00000000000", also where the C library's numbers follow the session.
TEST(TestSetParameter, NumbersAreWrittenInMachineFormInEverySession) {
  for (const char* session : {"en_US", "de_DE", "fr_FR"}) {
    // With numericToo the C library's number format follows the session as well, so code that
    // formats through printf or reads through strtod would show a decimal comma in de_DE or fr_FR.
    for (const bool numericToo : {false, true}) {
      tltest::SessionLocale locale(session, numericToo);
      // A session whose locale is not installed fails here instead of passing without having
      // tested anything.
      ASSERT_TRUE(locale.valid()) << session;
      for (const auto& [line, text] : {std::pair{"Limit Number 1000", "1000"}, std::pair{"Limit Number 1234.5", "1234.5"},
                                       std::pair{"Limit Number 0.25", "0.25"}}) {
        clsTestSetParameter p;
        ASSERT_TRUE(p.Init(QString::fromUtf8(line), QString())) << session;
        EXPECT_EQ(p.values[1].ToString(), QString::fromUtf8(text)) << session << " " << line;
        // The line must come back character for character, so saving a set in one session and
        // opening it in another can't change its numbers.
        EXPECT_EQ(p.DefinitionLine(), QString::fromUtf8(line)) << session;
      }
    }
  }
}

TEST(TestSetParameter, ListOperations) {
  clsTestSetParameter check;
  ASSERT_TRUE(check.Init(QStringLiteral("P CheckList \"1=Alpha\" \"0=Beta\" \"0=Gamma\""), QString()));
  // The search ignores case and looks at the text behind the "1=" or "0=" flag. Items count from
  // 1, which leaves 0 free to mean not found.
  EXPECT_EQ(check.FindItemNo(QStringLiteral("ALPHA")), 1);
  EXPECT_EQ(check.FindItemNo(QStringLiteral("delta")), 0);
  EXPECT_EQ(check.nChecked(), 1);
  // SetChecked rewrites the flag inside the stored item, so "0=Gamma" becomes "1=Gamma" and the
  // check mark is saved with the line. Item 1 was cleared just before, which keeps the count at 1.
  check.ClearChecked();
  check.SetChecked(3);
  EXPECT_EQ(check.nChecked(), 1);
  EXPECT_TRUE(check.isChecked(3));
  EXPECT_FALSE(check.isChecked(1));
  EXPECT_EQ(check.values[3].ToString(), QStringLiteral("1=Gamma"));

  clsTestSetParameter list;
  // In a plain List "1=x" is ordinary text: the kind, not the look of the item, decides whether a
  // flag is read, so nothing is checked.
  ASSERT_TRUE(list.Init(QStringLiteral("L List \"1=x\" \"Two\""), QString()));
  EXPECT_EQ(list.FindItemNo(QStringLiteral("two")), 2);
  EXPECT_EQ(list.nChecked(), 0);
  EXPECT_FALSE(list.isChecked(1));
  // Room for three items but only two set: the gap at item 3 keeps the list from being configured,
  // although a list with no items at all is.
  list.Redimension(3);
  list.SetValue(QStringLiteral("a"), 1);
  list.SetValue(QStringLiteral("b"), 2);
  EXPECT_FALSE(list.IsConfigured());

  clsTestSetParameter number;
  number.Init(QStringLiteral("N Number"), QString());
  EXPECT_FALSE(number.IsConfigured());
  number.SetValue(5.0);
  EXPECT_TRUE(number.IsConfigured());
}

// ---- Required tables ----

TEST(TestSetRequires, LinesAndLookups) {
  // The columns are required table, actual table, required field, actual field and type. The first
  // row differs from the others in the case of the table name, and the third from the first in the
  // case of the field name, so the rows tell the two kinds of lookup apart.
  const TestSetMappings rows = {
      {QStringLiteral("invoices"), QStringLiteral("Inv2024"), QStringLiteral("Amount"), QStringLiteral("Total"), QStringLiteral("N")},
      {QStringLiteral("Invoices"), QStringLiteral("Other"), QStringLiteral("Date"), QStringLiteral("InvDate"), QStringLiteral("D")},
      {QStringLiteral("Invoices"), QStringLiteral("Other"), QStringLiteral("amount"), QStringLiteral("lower"), QStringLiteral("N")},
  };
  struct Case {
    const char* line;
    bool ok;
    const char* table;
    const char* act;
    std::vector<std::tuple<const char*, const char*, const char*, bool>> fields;  // name, type, actual, optional
  };
  // The actual table comes from the first row that matches without case, so "Invoices" takes
  // Inv2024 from the "invoices" row. Amount stays NotMapped because its row carries the lower-case
  // table name. Commas take precedence over blanks as separators: in "Invoices, Date" the blank
  // stays in the name " Date", which then matches no mapping.
  const std::vector<Case> cases = {
      {"Invoices:x,Amount:N,?Date:D", true, "Invoices", "Inv2024",
       {{"Amount", "N", "NotMapped", false}, {"Date", "D", "InvDate", true}}},
      {"Invoices Amount:N ?Note:C", true, "Invoices", "Inv2024", {{"Amount", "N", "NotMapped", false}, {"Note", "C", "NotMapped", true}}},
      {"Invoices, Date", true, "Invoices", "Inv2024", {{" Date", "", "NotMapped", false}}},
      {"Customers", true, "Customers", "NotMapped", {}},
      {"", false, "", "", {}},
  };
  for (const Case& c : cases) {
    clsRequires r;
    ASSERT_EQ(r.Init(QString::fromUtf8(c.line), &rows), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(r.TableName, QString::fromUtf8(c.table)) << c.line;
    EXPECT_EQ(r.actTableName, QString::fromUtf8(c.act)) << c.line;
    // Must be an ASSERT: the loop below indexes the expected fields by the object's own count.
    ASSERT_EQ(r.nFields, static_cast<int>(c.fields.size())) << c.line;
    for (int k = 1; k <= r.nFields; ++k) {
      const auto& [name, type, act, optional] = c.fields[static_cast<size_t>(k - 1)];
      EXPECT_EQ(r.GetFieldName(k), QString::fromUtf8(name)) << c.line;
      EXPECT_EQ(r.FieldTypes[static_cast<size_t>(k)], QString::fromUtf8(type)) << c.line;
      EXPECT_EQ(r.GetActualFieldName(k), QString::fromUtf8(act)) << c.line;
      EXPECT_EQ(r.FieldOptional[static_cast<size_t>(k)], optional) << c.line;
    }
  }
  // Field lookups match the table name with case: "Invoices" rows map Date; "amount" is another field.
  clsRequires r;
  r.Init(QStringLiteral("Invoices,amount:N,Date:D"), &rows);
  EXPECT_EQ(r.GetActualFieldName(1), QStringLiteral("lower"));
  EXPECT_EQ(r.GetActualFieldName(2), QStringLiteral("InvDate"));
  // The line is rebuilt from the required names and types; the actual names found in the mappings
  // do not leak into it.
  EXPECT_EQ(r.RequiresLine(), QStringLiteral("Invoices,amount:N,Date:D"));
  clsRequires unmapped;
  // Init accepts a null mapping list and then leaves every name NotMapped.
  unmapped.Init(QStringLiteral("T,a:N,?b:C"), nullptr);
  EXPECT_EQ(unmapped.actTableName, kNotMapped);
  EXPECT_EQ(unmapped.RequiresLine(), QStringLiteral("T,a:N,?b:C"));
  EXPECT_EQ(unmapped.fieldHtml(nullptr, 2), QStringLiteral("b (Optional)%funchecked%"));
  r.ClearMappings();
  EXPECT_EQ(r.GetActualFieldName(2), kNotMapped);
}

// ---- Names and utilities ----

TEST(TestSetNames, UniqueNameRule) {
  // A trailing "(n)" is taken off a wanted name that is present, then numbers are tried from 1.
  // "Sales(3)" becomes "Sales", (1) is taken, so "Sales(2)" is the answer. "Sales (2)" keeps its
  // blank and finds "Sales (1)" free. Names compare with case, so "sales" clashes with nothing and
  // stays as it is.
  const QStringList present = {QStringLiteral("Sales"), QStringLiteral("Sales(1)"), QStringLiteral("Sales(3)"),
                               QStringLiteral("Sales (2)"), QStringLiteral("Totals)")};
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("Sales"), QStringLiteral("Sales(2)")},
      {QStringLiteral("Sales(3)"), QStringLiteral("Sales(2)")},
      {QStringLiteral("Sales (2)"), QStringLiteral("Sales (1)")},
      {QStringLiteral("Totals)"), QStringLiteral("Totals)(1)")},
      {QStringLiteral("sales"), QStringLiteral("sales")},
      {QStringLiteral("O'Neill"), QStringLiteral("O'Neill")},
  };
  for (const auto& [wanted, got] : cases) EXPECT_EQ(UniqueName(wanted, present), got) << wanted.toStdString();
}

TEST(TestSetUtility, RowColoursRunDateAndUserName) {
  // The colour position is shared by the process, so it is reset before the first row is asked
  // for; the sequence then starts at #eeeeee and alternates.
  ResetRowColor();
  EXPECT_EQ(NextRowColor(), QStringLiteral("#eeeeee"));
  EXPECT_EQ(NextRowColor(), QStringLiteral("#ffffff"));
  SaveRowColor();
  ResetRowColor();
  NextRowColor();
  NextRowColor();
  RestoreRowColor();
  EXPECT_EQ(NextRowColor(), QStringLiteral("#eeeeee"));

  // The month name and AM or PM come from the locale; in another one the texts below would differ.
  // 14:07 shows as 02:07 PM, and half past midnight as 12:30 AM.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(FormatRunDate(Variant::Null()), QStringLiteral("n/a"));
  EXPECT_EQ(FormatRunDate(QStringLiteral("n/a")), QStringLiteral("n/a"));
  EXPECT_EQ(FormatRunDate(Variant(QDateTime(QDate(2024, 3, 5), QTime(14, 7)))), QStringLiteral("Mar 05, 02:07 PM"));
  EXPECT_EQ(FormatRunDate(Variant(QDateTime(QDate(2024, 12, 25), QTime(0, 30)))), QStringLiteral("Dec 25, 12:30 AM"));
  QLocale::setDefault(QLocale::c());

  // Asks the system's user database for the real user id, independently of environment variables
  // such as USER.
  passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(GetWindowsUserName(), QString::fromLocal8Bit(pw->pw_name));
}

}  // namespace
