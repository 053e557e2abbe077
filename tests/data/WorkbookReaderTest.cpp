#include "data/ado/WorkbookReader.h"

#include "WorkbookTestSupport.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace tl;

namespace {

using Rows = std::vector<std::pair<long long, std::vector<Variant>>>;

Rows ReadAll(WorkbookReader& r, int sheet) {
  Rows rows;
  EXPECT_TRUE(r.ReadSheet(sheet, [&](long long row, const std::vector<Variant>& cells) {
    rows.emplace_back(row, cells);
    return true;
  })) << r.ErrorText().toStdString();
  return rows;
}

Variant ReaderDate(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return Variant(OleDate{OleDateFromParts(y, m, d, h, mi, s)}); }

}  // namespace

TEST(WorkbookReader, DateFormatsAreTheBuiltInOnesAndCodesWithDateLetters) {
  struct Case {
    int id;
    const char* code;
    bool date;
  };
  const Case cases[] = {
      {14, "", true},  {22, "", true},   {27, "", true},  {47, "", true},  {0, "", false},
      {2, "", false},  {49, "", false},  {23, "", false}, {164, "yyyy-mm-dd", true},
      {164, "[$-409]mmm d, yyyy", true}, {164, "hh:mm AM/PM", true}, {164, "[h]:mm", true},
      {164, "[ss]", true},
      // Letters inside quotes, after an escape, in colour or locale tags, or in a later section
      // are no date codes.
      {164, "#,##0.00 \"days\"", false}, {164, "[Red]#,##0;[Blue]-#,##0", false},
      {164, "0.00E+00", false}, {164, "\\d0", false}, {164, "#,##0;\"yy\"", false},
      {164, "_-* #,##0_-", false}, {164, "General", false}, {164, "@", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsDateNumberFormat(c.id, QString::fromUtf8(c.code)), c.date) << c.id << " " << c.code;
}

TEST(WorkbookReader, DayNumbersBecomeOleDates) {
  struct Case {
    double serial;
    bool date1904;
    Variant expected;
  };
  const Case cases[] = {
      {1, false, ReaderDate(1900, 1, 1)},    // the 1900 system starts a day later than OLE dates
      {59, false, ReaderDate(1900, 2, 28)},
      {61, false, ReaderDate(1900, 3, 1)},   // from here on, past the phantom 29 February, they agree
      {45000.5, false, ReaderDate(2023, 3, 15, 12)},
      {0.25, false, Variant(OleDate{0.25})},  // a time of day stays a time of day
      {0, true, Variant(OleDate{0})},
      {1, true, ReaderDate(1904, 1, 2)},
      {43538.5, true, ReaderDate(2023, 3, 15, 12)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Variant(OleDate{OleDateFromWorkbookSerial(c.serial, c.date1904)}), c.expected)
        << c.serial << (c.date1904 ? " (1904)" : "");
}

TEST(WorkbookReader, ReadsEveryKindOfCellOfAnXmlWorkbook) {
  const QString path = tltest::FreshDir() + QStringLiteral("/kinds.xlsx");
  // Shared strings: a plain one, rich text in runs with a phonetic reading that is no part of
  // the value, and escaped control characters.
  const QByteArray strings =
      "<si><t>Name</t></si>"
      "<si><r><t>Bold</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> and plain</t></r><rPh sb=\"0\" eb=\"1\"><t>XX</t></rPh></si>"
      "<si><t>Line_x000D__x000A_Two_x005F_x0041_</t></si>";
  const QByteArray numFmts = "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy hh:mm\"/>";
  // s=0 general, s=1 built-in date, s=2 custom date-time, s=3 a number format with quoted text.
  const std::vector<int> xfs = {0, 14, 164, 4};
  const QByteArray data =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>1.5</v></c><c r=\"B2\" s=\"1\"><v>45000</v></c><c r=\"C2\" s=\"2\"><v>45000.75</v></c>"
      "<c r=\"D2\" s=\"3\"><v>7</v></c></row>"
      "<row r=\"4\"><c r=\"B4\" t=\"b\"><v>1</v></c><c r=\"C4\" t=\"b\"><v>0</v></c><c r=\"D4\" t=\"e\"><v>#N/A</v></c>"
      "<c r=\"F4\" t=\"inlineStr\"><is><t>inline</t></is></c></row>"
      "<row r=\"5\"><c r=\"A5\" t=\"str\"><f>A1&amp;\"x\"</f><v>Namex</v></c><c r=\"B5\" t=\"d\"><v>2024-02-29T06:30:00</v></c>"
      "<c r=\"C5\" t=\"s\"><v>99</v></c><c r=\"D5\" s=\"1\"/><c r=\"E5\" s=\"7\"><v>3</v></c><c r=\"F5\" s=\"1\"/></row>";
  ASSERT_TRUE(tltest::WriteZip(path, tltest::HandMadeXlsx({{QStringLiteral("Data"), data}}, strings, numFmts, xfs)));

  WorkbookReader r;
  ASSERT_TRUE(r.Open(path)) << r.ErrorText().toStdString();
  EXPECT_EQ(r.Format(), WorkbookFormat::OpenXml);
  ASSERT_EQ(r.SheetCount(), 1);
  EXPECT_EQ(r.SheetName(0), QStringLiteral("Data"));
  const Rows rows = ReadAll(r, 0);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].first, 1);
  EXPECT_EQ(rows[0].second, (std::vector<Variant>{Variant("Name"), Variant("Bold and plain"), Variant("Line\r\nTwo_x0041_")}));
  EXPECT_EQ(rows[1].second, (std::vector<Variant>{Variant(1.5), ReaderDate(2023, 3, 15), ReaderDate(2023, 3, 15, 18), Variant(7.0)}));
  // Row 3 has no cells and is not reported; blank cells inside a row are Empty, errors Null.
  EXPECT_EQ(rows[2].first, 4);
  EXPECT_EQ(rows[2].second, (std::vector<Variant>{Variant(), Variant(true), Variant(false), Variant::Null(), Variant(),
                                                  Variant("inline")}));
  // A formula gives its stored result; a shared-string index past the table is an error value;
  // a style index past the formats is a plain number; the trailing blank cell is left off.
  EXPECT_EQ(rows[3].second, (std::vector<Variant>{Variant("Namex"), ReaderDate(2024, 2, 29, 6, 30), Variant::Null(), Variant(),
                                                  Variant(3.0)}));
}

TEST(WorkbookReader, FollowsTheWorkbookRatherThanItsPrefixesOrCellReferences) {
  const QString path = tltest::FreshDir() + QStringLiteral("/prefixed.xlsx");
  tltest::ZipParts parts = tltest::HandMadeXlsx({{QStringLiteral("First"), QByteArray()}, {QStringLiteral("Second"), QByteArray()}},
                                                QByteArray(), QByteArray(), {0, 14}, /*date1904=*/true, /*withChartSheet=*/true);
  // A writer that prefixes its elements, leaves out cell references and puts the sheets in a
  // different order of parts: the workbook's list and its relationships decide.
  for (auto& [name, bytes] : parts) {
    if (name == QStringLiteral("xl/worksheets/sheet1.xml"))
      bytes = "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
              "<x:row><x:c><x:v>1</x:v></x:c><x:c s=\"1\"><x:v>1</x:v></x:c></x:row>"
              "<x:row><x:c r=\"C2\"><x:v>3</x:v></x:c><x:c><x:v>4</x:v></x:c></x:row>"
              "</x:sheetData></x:worksheet>";
  }
  ASSERT_TRUE(tltest::WriteZip(path, parts));
  WorkbookReader r;
  ASSERT_TRUE(r.Open(path)) << r.ErrorText().toStdString();
  ASSERT_EQ(r.SheetCount(), 2);  // the chart sheet holds no cells and is not listed
  EXPECT_EQ(r.SheetName(1), QStringLiteral("Second"));
  const Rows rows = ReadAll(r, 0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].first, 1);
  EXPECT_EQ(rows[0].second, (std::vector<Variant>{Variant(1.0), ReaderDate(1904, 1, 2)}));
  EXPECT_EQ(rows[1].first, 2);
  EXPECT_EQ(rows[1].second, (std::vector<Variant>{Variant(), Variant(), Variant(3.0), Variant(4.0)}));
  EXPECT_TRUE(ReadAll(r, 1).empty());
}

TEST(WorkbookReader, ReadsAWorkbookWrittenByAnotherProgramWithSharedOrInlineTexts) {
  for (bool inlineTexts : {false, true}) {
    const QString path = tltest::FreshDir() + QStringLiteral("/written.xlsx");
    ASSERT_FALSE(tltest::WriteXlsx(path, [](lxw_workbook* wb) {
                   lxw_worksheet* ws = workbook_add_worksheet(wb, "Ünïcode sheet");
                   lxw_format* date = workbook_add_format(wb);
                   format_set_num_format(date, "yyyy-mm-dd");
                   tltest::Text(ws, 0, 0, "Größe");
                   tltest::Number(ws, 0, 1, -2.25);
                   lxw_datetime when{2021, 12, 31, 23, 59, 30};
                   worksheet_write_datetime(ws, 1, 0, &when, date);
                   worksheet_write_boolean(ws, 1, 1, 1, nullptr);
                   worksheet_write_formula_num(ws, 1, 2, "=B1*2", nullptr, -4.5);
                 }, inlineTexts).isEmpty());
    WorkbookReader r;
    ASSERT_TRUE(r.Open(path)) << r.ErrorText().toStdString();
    EXPECT_EQ(r.SheetName(0), QStringLiteral("Ünïcode sheet"));
    const Rows rows = ReadAll(r, 0);
    ASSERT_EQ(rows.size(), 2u) << inlineTexts;
    EXPECT_EQ(rows[0].second, (std::vector<Variant>{Variant("Größe"), Variant(-2.25)})) << inlineTexts;
    EXPECT_EQ(rows[1].second, (std::vector<Variant>{ReaderDate(2021, 12, 31, 23, 59, 30), Variant(true), Variant(-4.5)}))
        << inlineTexts;
  }
}

TEST(WorkbookReader, AHandlerCanStopTheReading) {
  const QString path = tltest::WriteXlsx(tltest::FreshDir() + QStringLiteral("/many.xlsx"), [](lxw_workbook* wb) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int i = 0; i < 100; ++i) tltest::Number(ws, i, 0, i);
  });
  WorkbookReader r;
  ASSERT_TRUE(r.Open(path));
  int seen = 0;
  EXPECT_TRUE(r.ReadSheet(0, [&](long long, const std::vector<Variant>&) { return ++seen < 3; }));
  EXPECT_EQ(seen, 3);
  EXPECT_FALSE(r.ReadSheet(1, [](long long, const std::vector<Variant>&) { return true; }));
}

TEST(WorkbookReader, ReadsABinaryWorkbook) {
  const QString path = tltest::WriteXls(tltest::FreshDir() + QStringLiteral("/old.xls"), QStringLiteral("Ledger"),
                                        {{0, 0, tltest::XlsCell::Label, QStringLiteral("Konto")},
                                         {0, 1, tltest::XlsCell::Label, QStringLiteral("Betrag €")},
                                         {0, 2, tltest::XlsCell::Label, QStringLiteral("Datum")},
                                         {1, 0, tltest::XlsCell::Label, QStringLiteral("Kasse")},
                                         {1, 1, tltest::XlsCell::Number, QString(), 12.75},
                                         {1, 2, tltest::XlsCell::Date, QString(), 45000},
                                         {3, 1, tltest::XlsCell::Number, QString(), -1}});
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(WorkbookFormatOf(path), WorkbookFormat::Biff);
  WorkbookReader r;
  ASSERT_TRUE(r.Open(path)) << r.ErrorText().toStdString();
  EXPECT_EQ(r.Format(), WorkbookFormat::Biff);
  ASSERT_EQ(r.SheetCount(), 1);
  EXPECT_EQ(r.SheetName(0), QStringLiteral("Ledger"));
  const Rows rows = ReadAll(r, 0);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].second, (std::vector<Variant>{Variant("Konto"), Variant("Betrag €"), Variant("Datum")}));
  EXPECT_EQ(rows[1].second, (std::vector<Variant>{Variant("Kasse"), Variant(12.75), ReaderDate(2023, 3, 15)}));
  EXPECT_EQ(rows[2].first, 4);
  EXPECT_EQ(rows[2].second, (std::vector<Variant>{Variant(), Variant(-1.0)}));
}

TEST(WorkbookReader, TellsWhyAFileCannotBeRead) {
  const QString dir = tltest::FreshDir();
  const QString text = tltest::WriteFile(dir + QStringLiteral("/notes.xlsx"), "just some text");
  const QString noBook = dir + QStringLiteral("/empty.xlsx");
  ASSERT_TRUE(tltest::WriteZip(noBook, {{QStringLiteral("readme.txt"), "x"}}));
  const QString binary = dir + QStringLiteral("/binary.xlsb");
  ASSERT_TRUE(tltest::WriteZip(binary, {{QStringLiteral("xl/workbook.bin"), "x"}}));
  const QString damaged = dir + QStringLiteral("/damaged.xlsx");
  tltest::ZipParts parts = tltest::HandMadeXlsx({{QStringLiteral("S"), "<row><c><v>1</v></c></row>"}});
  for (auto& [name, bytes] : parts)
    if (name == QStringLiteral("xl/workbook.xml")) bytes.chop(12);
  ASSERT_TRUE(tltest::WriteZip(damaged, parts));
  // The compound-file signature followed by nothing a workbook reader can use.
  QByteArray junk("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  junk += QByteArray(600, '\x07');
  const QString fakeXls = tltest::WriteFile(dir + QStringLiteral("/fake.xls"), junk);

  struct Case {
    QString path;
    const char* says;
  };
  const Case cases[] = {
      {dir + QStringLiteral("/missing.xlsx"), "Could not find file"},
      {text, "it is not an Excel workbook"},
      {noBook, "it holds no workbook"},
      {binary, "binary workbooks (.xlsb) cannot be read"},
      {damaged, "the part 'xl/workbook.xml' is damaged"},
      {fakeXls, "it is not an Excel 97-2003 workbook"},
  };
  for (const Case& c : cases) {
    WorkbookReader r;
    EXPECT_FALSE(r.Open(c.path)) << c.path.toStdString();
    EXPECT_FALSE(r.IsOpen());
    EXPECT_TRUE(r.ErrorText().contains(QString::fromUtf8(c.says))) << r.ErrorText().toStdString();
    EXPECT_TRUE(r.ErrorText().contains(c.path)) << r.ErrorText().toStdString();
  }
}

TEST(WorkbookReader, KeepsAByteOrderMarkThatBeginsAText) {
  // U+FEFF at the start of a shared text, an inline text, a formula's cached text and a sheet name.
  const QString path = tltest::FreshDir() + QStringLiteral("/bom.xlsx");
  const QByteArray bom = "\xEF\xBB\xBF";
  const QByteArray data = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>" + bom +
                          "in</t></is></c><c r=\"C1\" t=\"str\"><f>A1</f><v>" + bom + "f</v></c></row>";
  ASSERT_TRUE(tltest::WriteZip(path, tltest::HandMadeXlsx({{QString(QChar(0xFEFF)) + QStringLiteral("Sheet"), data}}, "<si><t>" + bom + "s</t></si>")));
  WorkbookReader r;
  ASSERT_TRUE(r.Open(path)) << r.ErrorText().toStdString();
  const QString mark(QChar(0xFEFF));
  EXPECT_EQ(r.SheetName(0), mark + QStringLiteral("Sheet"));
  const Rows rows = ReadAll(r, 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].second, (std::vector<Variant>{Variant(mark + QStringLiteral("s")), Variant(mark + QStringLiteral("in")),
                                                  Variant(mark + QStringLiteral("f"))}));
}

TEST(WorkbookReader, RowsOutOfOrderRefuseTheSheet) {
  struct Case {
    const char* name;
    QByteArray data;
    bool read;
  };
  const Case cases[] = {
      {"in order", "<row r=\"2\"><c><v>2</v></c></row><row r=\"5\"><c><v>5</v></c></row>", true},
      {"a row above the first", "<row r=\"5\"><c><v>5</v></c></row><row r=\"2\"><c><v>2</v></c></row>", false},
      {"a row twice", "<row r=\"3\"><c><v>1</v></c></row><row r=\"3\"><c><v>2</v></c></row>", false},
  };
  for (const Case& c : cases) {
    const QString path = tltest::FreshDir() + QStringLiteral("/order.xlsx");
    ASSERT_TRUE(tltest::WriteZip(path, tltest::HandMadeXlsx({{QStringLiteral("S"), c.data}})));
    WorkbookReader r;
    ASSERT_TRUE(r.Open(path)) << r.ErrorText().toStdString();
    long long rows = 0;
    EXPECT_EQ(r.ReadSheet(0, [&](long long, const std::vector<Variant>&) { return ++rows > 0; }), c.read) << c.name;
    if (!c.read) EXPECT_TRUE(r.ErrorText().contains(QStringLiteral("the file is damaged"))) << c.name << r.ErrorText().toStdString();
  }
}
