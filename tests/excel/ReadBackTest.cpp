// Cell values that once came back changed from a saved workbook: texts that look like the
// format's escapes or hold characters XML cannot carry, dates before 1900-03-01, and formula
// results the file cannot hold. Each is written on a sheet cell by cell and through the block
// writer (whose rows past the first 2000 go through the row store), saved, and read back with the
// program's own workbook reader; dates also with openpyxl.

#include "ExcelTestSupport.h"

#include "data/ado/WorkbookReader.h"
#include "excel/XLWriter.h"

#include <cmath>
#include <limits>
#include <map>

namespace {

using namespace tl;
using tltest::CellOf;
using tltest::ExcelTest;
using tltest::SheetOf;

struct Value {
  Variant written;
  Variant readBack;
  const char* isoDate = nullptr;  // what openpyxl reads for a date, when it is one
};

QString Text(std::initializer_list<char16_t> units) {
  QString s;
  for (char16_t u : units) s += QChar(u);
  return s;
}

std::vector<Value> Values() {
  std::vector<Value> v;
  const QString texts[] = {
      QStringLiteral("_x0041_"),
      QStringLiteral("a_x005F_b_x00e9_"),
      QStringLiteral("_xABCD"),  // no closing underscore: no escape, but kept as written too
      QStringLiteral("_x") + QChar(1),
      QStringLiteral("_x1234") + QChar(1),  // a character escaped next begins with "_"
      QStringLiteral("x_X0041_ and _x+041_"),
      Text({'a', 0xFFFF, 'b', 0xFFFE}),
      Text({'l', 0xD800, 'o', 0xDC00, 'e'}),   // halves of surrogate pairs, each alone
      Text({0xD83D, 0xDE00}),                  // a whole pair
      QStringLiteral("a\rb\r\nc\nd\te"),
      Text({0, 1, 8, 11, 12, 27, 31, 127, 'z'}),
      QStringLiteral("  blanks around  "),
  };
  for (const QString& t : texts) v.push_back({Variant(t), Variant(t)});
  // OLE dates: 1 is 1899-12-31, 2 is 1900-01-01, 61 is 1900-03-01.
  const std::pair<double, const char*> dates[] = {
      {2, "1900-01-01T00:00:00"},    {10.5, "1900-01-09T12:00:00"}, {60, "1900-02-28T00:00:00"},
      {60.75, "1900-02-28T18:00:00"}, {61, "1900-03-01T00:00:00"},   {45351.25, "2024-02-29T06:00:00"},
      {0.25, "06:00:00"},
  };
  for (const auto& [d, iso] : dates) v.push_back({Variant::Date(d), Variant::Date(d), iso});
  // Dates the 1900 system has no number for: their text, never another day.
  for (double d : {1.5, -1000.25}) v.push_back({Variant::Date(d), Variant(Variant::Date(d).ToString())});
  return v;
}

using Rows = std::map<long long, std::vector<Variant>>;

Rows ReadSheet(const QString& path, const QString& name) {
  WorkbookReader reader;
  EXPECT_TRUE(reader.Open(path)) << reader.ErrorText().toStdString();
  Rows rows;
  for (int i = 0; i < reader.SheetCount(); ++i) {
    if (reader.SheetName(i) != name) continue;
    EXPECT_TRUE(reader.ReadSheet(i, [&](long long row, const std::vector<Variant>& cells) {
      rows[row] = cells;
      return true;
    }));
  }
  return rows;
}

Variant At(const Rows& rows, long long row, int col) {
  auto it = rows.find(row);
  if (it == rows.end() || static_cast<int>(it->second.size()) < col) return Variant();
  return it->second[static_cast<size_t>(col - 1)];
}

std::string Show(const Variant& v) {
  QString s;
  for (QChar c : v.ToString()) s += c.unicode() < 32 || c.unicode() > 126 ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')) : QString(c);
  return (v.IsDate() ? "date " : v.IsString() ? "text " : v.IsEmpty() ? "empty " : "other ") + s.toStdString();
}

}  // namespace

TEST_F(ExcelTest, CellValuesReadBackAsTheyWereWritten) {
  clsExcel& ex = Started();
  const std::vector<Value> values = Values();
  auto cells = ex.AddSheet("Cells");
  for (size_t i = 0; i < values.size(); ++i) cells->SetValue(static_cast<int>(i + 1), 1, values[i].written);

  // The same values below 2500 rows of the block writer: they reach the file from the row store.
  auto streamed = ex.AddSheet("Streamed");
  const int slot = OpenWriter(1000, 1, streamed, 1, 1);
  const long first = 2501;
  for (long r = 1; r < first; ++r) BufferRow(slot, r, &values[r % values.size()].written, 1);
  for (size_t i = 0; i < values.size(); ++i) BufferRow(slot, first + static_cast<long>(i), &values[i].written, 1);
  ASSERT_TRUE(CloseWriter(slot));
  ASSERT_FALSE(streamed->Store().Empty());

  // What the model answers before saving is what was written, from the store too.
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].written.IsString()) {
      EXPECT_EQ(streamed->Value(static_cast<int>(first + i), 1), values[i].written) << Show(values[i].written);
    }
  }

  const QString path = dir_ + QStringLiteral("/values.xlsx");
  QString error;
  ASSERT_TRUE(ex.xlApp->ActiveWorkbook()->SaveAs(path, &error)) << error.toStdString();
  const Rows inMemory = ReadSheet(path, QStringLiteral("Cells"));
  const Rows fromStore = ReadSheet(path, QStringLiteral("Streamed"));
  const QJsonObject book = tltest::ReadBack(path, 30);
  for (size_t i = 0; i < values.size(); ++i) {
    const Value& v = values[i];
    const int row = static_cast<int>(i + 1);
    EXPECT_EQ(Show(At(inMemory, row, 1)), Show(v.readBack)) << "cell A" << row;
    EXPECT_EQ(Show(At(fromStore, first + row - 1, 1)), Show(v.readBack)) << "stored row " << first + row - 1;
    if (v.isoDate) {
      EXPECT_EQ(CellOf(SheetOf(book, "Cells"), QStringLiteral("A%1").arg(row))["v"].toString(), v.isoDate) << "openpyxl, A" << row;
    }
  }
}

TEST_F(ExcelTest, FormulaResultsReadBackAsTheyWereWritten) {
  clsExcel& ex = Started();
  auto s = ex.AddSheet("F");
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<Variant, Variant> results[] = {
      {Variant(QStringLiteral("a\rb")), Variant(QStringLiteral("a\rb"))},
      {Variant(QStringLiteral("_x0041_")), Variant(QStringLiteral("_x0041_"))},
      {Variant(Text({'x', 0xFFFF})), Variant(Text({'x', 0xFFFF}))},
      {Variant(inf), Variant()},  // =1/0: no cached value rather than the text "inf"
      {Variant(-inf), Variant()},
      {Variant(std::nan("")), Variant()},
      {Variant(2.5), Variant(2.5)},
      {Variant::Date(10.5), Variant::Date(10.5)},
      {Variant::Date(1.5), Variant(Variant::Date(1.5).ToString())},
  };
  int row = 0;
  for (const auto& [cached, expected] : results) s->SetFormula(++row, 1, QStringLiteral("=1/0"), cached);
  const QString path = dir_ + QStringLiteral("/formulas.xlsx");
  QString error;
  ASSERT_TRUE(ex.xlApp->ActiveWorkbook()->SaveAs(path, &error)) << error.toStdString();
  const Rows rows = ReadSheet(path, QStringLiteral("F"));
  row = 0;
  for (const auto& [cached, expected] : results) {
    ++row;
    EXPECT_EQ(Show(At(rows, row, 1)), Show(expected)) << "A" << row;
  }
}

TEST_F(ExcelTest, SheetNamesRefuseWhatTheFileCannotHold) {
  for (const QString& bad : {Text({'a', 0xFFFF}), Text({'a', 0xD800}), Text({'a', 0xDC00, 'b'}), QStringLiteral("a\tb")})
    EXPECT_FALSE(XLWorkbook::IsValidSheetName(bad));
  EXPECT_TRUE(XLWorkbook::IsValidSheetName(Text({'a', 0xD83D, 0xDE00})));
}
