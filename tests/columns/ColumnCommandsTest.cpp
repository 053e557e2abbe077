// The column commands on a working database and on the MariaDB test server: every adjustment
// code on one fixture, each result checked against the same change made by python (str, re and
// the cp1252 codec); the parameter checks of codes 11 and 12; rename and remove with their saved
// layout rows and audit lines; the recorded lines.
#include "columns/ColumnCommands.h"

#include "analysis/exceptions/ExceptionsTestSupport.h"
#include "shared/PersonText.h"
#include "shared/PlatformServices.h"
#include "support/ServerUser.h"
#include "support/SessionLocale.h"

#include <sqlite3.h>

#include <QLocale>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

// Readable failures of text comparisons (once per translation unit, also in a batch build).
#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace tltest {
namespace {

using tl::Variant;

const char* const kNull = "<null>";

// The fixture's values: blanks at the ends and inside, Null and empty, punctuation, controls,
// characters beyond ASCII (inside and outside Windows-1252).
const std::vector<std::optional<QString>>& FixtureValues() {
  static const std::vector<std::optional<QString>> v = {
      QStringLiteral("  Ab  cD "), QStringLiteral("x"), std::nullopt, QString(), QStringLiteral("  JOHN  smith "),
      QStringLiteral("A-1 b_2!"), QStringLiteral("(0049) 12-34"), QStringLiteral("tab\there\nline"),
      QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xe4\xb8\xad"), QStringLiteral("aXbxAB  axa"), QStringLiteral("one     two  three"),
      // the spaces numbers are grouped with, and a tab
      QString::fromUtf8("1\u00a0465\u202f24\u2007x\t y")};
  return v;
}

// What python makes of every fixture value for each (code, parameter), in one run: None stays
// None, except for the codes done by one statement, which turn it into "".
std::vector<QStringList> PythonExpected(const std::vector<std::pair<int, QString>>& cases) {
  QJsonArray values;
  for (const auto& v : FixtureValues()) values.append(v ? QJsonValue(*v) : QJsonValue());
  QJsonArray asked;
  for (const auto& [code, parm] : cases) asked.append(QJsonArray{code, parm});
  static const char* const script = R"PY(
import json, re, sys, unicodedata
cases = json.loads(sys.argv[1]); values = json.loads(sys.argv[2])
def cp1252(s):
    out = []
    for ch in s:
        o = ord(ch)
        if 32 <= o <= 126: out.append(ch)
        else:
            try: ch.encode('cp1252')
            except UnicodeEncodeError: out.append('?')
    return ''.join(out)
def vb_repl(r):
    return re.sub(r'\$(\d)', r'\\g<\1>', r)
def change(code, parm, s):
    if code in (0, 1, 2, 5, 6) and s is None: s = ''
    if s is None: return None
    if code == 0: return s.rstrip(' ')
    if code == 1: return s.lstrip(' ')
    if code == 2: return s.strip(' ')
    if code == 3: return ''.join(c for c in s if unicodedata.category(c) != 'Zs')
    if code == 4: return re.sub(' {2,}', ' ', s)
    if code == 5: return s.upper()
    if code == 6: return s.lower()
    if code == 7: return ' '.join(w[:1].upper() + w[1:].lower() for w in s.split(' ')).strip(' ')
    if code == 8: return ''.join(c for c in s if c.isascii() and c.isalnum())
    if code == 9: return cp1252(s)
    if code == 10: return ''.join(c for c in s if '0' <= c <= '9')
    if code == 11:
        m = re.search('(?i){regexp}', parm)
        if m: return re.sub(parm[:m.start()], vb_repl(parm[m.end():]), s, flags=re.I)
        m = re.search('(?i){repl}', parm)
        return s.replace(parm[:m.start()], parm[m.end():])
print(json.dumps([[change(c, p, v) for v in values] for c, p in cases]))
)PY";
  QProcess py;
  py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script),
                                       QString::fromUtf8(QJsonDocument(asked).toJson(QJsonDocument::Compact)),
                                       QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact))});
  EXPECT_TRUE(py.waitForFinished(60000));
  EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  std::vector<QStringList> out;
  for (const QJsonValue& list : QJsonDocument::fromJson(py.readAllStandardOutput()).array()) {
    QStringList one;
    for (const QJsonValue& v : list.toArray()) one << (v.isNull() ? QString::fromLatin1(kNull) : v.toString());
    out.push_back(one);
  }
  return out;
}

class ColumnCommandsTest : public ExceptionsTest {
 protected:
  void SetUp() override {
    ExceptionsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    tl::AnalysisOutputHooks hooks = tl::GetAnalysisOutputHooks();
    hooks.noteChange = [this](const QString& table, const QString& text) { notes << table + QLatin1Char('|') + text; };
    tl::SetAnalysisOutputHooks(hooks);
  }

  void MakeFixture(const char* name) {
    std::vector<std::vector<Variant>> rows;
    int id = 0;
    for (const auto& v : FixtureValues()) rows.push_back({Variant(++id), v ? Variant(*v) : Variant::Null()});
    MakeRows(name, "[Id] INTEGER, [C] VARCHAR(60), [N] DOUBLE", {});
    std::shared_ptr<tl::ado::Recordset> rs =
        tl::svOpenRs(conn_, QStringLiteral("Select [Id], [C] From [") + T(name) + QLatin1Char(']'), QStringLiteral("BatchUpdate"));
    ASSERT_TRUE(rs);
    for (const auto& r : rows) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetValue(0, r[0]).ok());
      ASSERT_TRUE(rs->SetValue(1, r[1]).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    ASSERT_TRUE(rs->UpdateBatch().ok());
    tl::svCloseRS(rs);
  }

  // The column's values in Id order, Null written as <null>.
  QStringList Column(const QString& table, const QString& column) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs = tl::svOpenRs(
        conn_, QStringLiteral("Select [") + column + QStringLiteral("] From [") + table + QStringLiteral("] Order By [Id]"),
        QStringLiteral("ReadOnly"));
    EXPECT_TRUE(rs) << tl::LastErrorText.toStdString();
    for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) {
      const Variant v = rs->Value(0);
      out << (v.IsNull() ? QString::fromLatin1(kNull) : v.ToString());
    }
    return out;
  }

  // A table of the texts (column T, Id 1, 2 ...) converted with parm: whether it converted, the
  // column's values after, and the texts it held before.
  struct Conversion {
    bool converted = false;
    QStringList after, before;
  };
  Conversion ConvertTexts(const QString& table, const std::vector<const char*>& values, const char* parm,
                          tl::AdjustResult* result = nullptr) {
    std::vector<std::vector<Variant>> rows;
    Conversion out;
    for (const char* v : values) {
      rows.push_back({Variant(static_cast<int>(rows.size()) + 1), Variant(QString::fromUtf8(v))});
      out.before << QString::fromUtf8(v);
    }
    MakeRows(table.toLatin1().constData(), "[Id] INTEGER, [T] VARCHAR(20)", rows);
    messages_.calls.clear();
    out.converted = tl::AdjustColumnCommand(T(table), QStringLiteral("T"), 12, QString::fromLatin1(parm), conn_, nullptr, result);
    out.after = Column(T(table), QStringLiteral("T"));
    return out;
  }

  // The outcome expected of a conversion: refused (no values expected) with the column as it was,
  // or converted to the values expected.
  void ExpectOutcome(const Conversion& made, const std::vector<const char*>& expected, int n) {
    if (expected.empty()) {
      EXPECT_FALSE(made.converted) << "case " << n;
      EXPECT_EQ(made.after, made.before) << "case " << n;
      return;
    }
    EXPECT_TRUE(made.converted) << "case " << n << ": " << Messages().join(QStringLiteral("\n")).toStdString();
    QStringList values;
    for (const char* v : expected) values << QString::fromLatin1(v);
    EXPECT_EQ(made.after, values) << "case " << n;
  }

  void MakeViews() {
    if (!Exists(QStringLiteral("TallomirViews")))
      Exec(QStringLiteral("CREATE TABLE [TallomirViews] ([svTableName] VARCHAR(128), [svFieldName] VARCHAR(64), [svVisible] "
                          "INTEGER, [svWidth] INTEGER, [svAlign] INTEGER, [svFormat] VARCHAR(32), [svPosition] INTEGER)"));
  }
  void AddViewRow(const QString& table, const QString& field) {
    auto lit = [](QString s) { return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); };
    Exec(QStringLiteral("INSERT INTO [TallomirViews] ([svTableName], [svFieldName], [svVisible], [svWidth], [svAlign], "
                        "[svFormat], [svPosition]) VALUES (") +
         lit(table) + QStringLiteral(", ") + lit(field) + QStringLiteral(", -1, 900, 0, '', 0)"));
  }
  QStringList ViewFields(const QString& table) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs =
        tl::svOpenRs(conn_, QStringLiteral("Select [svFieldName] From [TallomirViews] Where [svTableName] = '") +
                                QString(table).replace(QLatin1Char('\''), QStringLiteral("''")) +
                                QStringLiteral("' Order By [svFieldName]"),
                     QStringLiteral("ReadOnly"));
    for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) out << rs->Value(0).ToString();
    return out;
  }
  void TearDown() override {
    if (conn_ && GetParam() == Store::MariaDB && Exists(QStringLiteral("TallomirViews")))
      (void)tl::svExecSQL(conn_, QStringLiteral("Delete From [TallomirViews] Where [svTableName] Like '") + prefix_ + QStringLiteral("%'"));
    ExceptionsTest::TearDown();
  }

  QStringList notes;
};

TEST_P(ColumnCommandsTest, EveryCodeGivesWhatPythonGives) {
  struct Case {
    int code;
    const char* parm;
  } cases[] = {
      {0, ""}, {1, ""}, {2, ""}, {3, ""}, {4, ""}, {5, ""}, {6, ""}, {7, ""}, {8, ""}, {9, ""}, {10, ""},
      {11, "x{repl}Y"},             // plain text: letter case matters
      {11, "x{regexp}Y"},           // a pattern: letter case ignored
      {11, "(a)(x){REGEXP}$2$1"},   // markers in any case; groups in the replacement
      {11, "b{REPL}-"},
      {11, " {2,}{regexp}_"},
  };
  std::vector<std::pair<int, QString>> asked;
  for (const Case& c : cases) asked.emplace_back(c.code, QString::fromUtf8(c.parm));
  const std::vector<QStringList> expected = PythonExpected(asked);
  ASSERT_EQ(expected.size(), asked.size());
  int n = 0;
  for (const Case& c : cases) {
    const QString parm = QString::fromUtf8(c.parm);
    const QString table = QStringLiteral("Adj%1").arg(++n);
    MakeFixture(table.toLatin1().constData());
    tl::AdjustResult r;
    ASSERT_TRUE(tl::AdjustColumnCommand(T(table), QStringLiteral("C"), c.code, parm, conn_, nullptr, &r))
        << c.code << " " << c.parm << ": " << Messages().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(Column(T(table), QStringLiteral("C")), expected[static_cast<size_t>(n - 1)]) << c.code << " " << c.parm;
    EXPECT_EQ(r.rowsFailed, 0) << c.code;
    EXPECT_FALSE(r.cancelled);
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_EQ(notes.last(), T(table) + QStringLiteral("|Adjust Column C - ") + tl::AdjustmentDescription(c.code, parm)) << c.code;
  }
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QStringLiteral("\n")).toStdString();
}

TEST_P(ColumnCommandsTest, RefusedParametersChangeNothing) {
  MakeFixture("Bad");
  const QStringList before = Column(T("Bad"), QStringLiteral("C"));
  struct Case {
    int code;
    const char* parm;
    const char* message;
  } cases[] = {
      {11, "{repl}Y", "A parameter is missing"},       // empty find
      {11, "x{repl}", "A parameter is missing"},       // empty replacement
      {11, "x->Y", "A parameter is missing"},          // no marker
      {11, "(x{regexp}Y", "Invalid regular expression (x"},
      {12, "date", "date is not a column type"},
      {12, "Text|0|0", "Width should be between 1 and 255 inclusive"},
      {12, "Text|256|0", "Width should be between 1 and 255 inclusive"},
      {12, "Text|12abc|0", "Width should be between 1 and 255 inclusive"},
      {12, "Number|4|2", "Width should be between 5 and 20 inclusive"},
      {12, "Number|21|2", "Width should be between 5 and 20 inclusive"},
      {12, "Number|7.5|2", "Width should be between 5 and 20 inclusive"},
      {12, "Number|12|5", "Decimals should be between 0 and 4 inclusive"},
      {12, "Number|12|2) Default 1", "Decimals should be between 0 and 4 inclusive"},
      {13, "", "13 is not an adjustment code"},
  };
  for (const Case& c : cases) {
    messages_.calls.clear();
    EXPECT_FALSE(tl::AdjustColumnCommand(T("Bad"), QStringLiteral("C"), c.code, QString::fromUtf8(c.parm), conn_)) << c.parm;
    ASSERT_EQ(Messages().size(), 1) << c.parm;
    EXPECT_TRUE(Messages().first().startsWith(QString::fromUtf8(c.message))) << Messages().first().toStdString();
  }
  EXPECT_EQ(Column(T("Bad"), QStringLiteral("C")), before);
  EXPECT_TRUE(notes.isEmpty());
  messages_.calls.clear();
  EXPECT_FALSE(tl::AdjustColumnCommand(T("Missing"), QStringLiteral("C"), 0, QString(), conn_));
  EXPECT_FALSE(tl::AdjustColumnCommand(T("Bad"), QStringLiteral("Nope"), 0, QString(), conn_));
}

TEST_P(ColumnCommandsTest, ConvertTypeKeepsTheValues) {
  MakeRows("Conv", "[Id] INTEGER, [T] VARCHAR(20), [V] DOUBLE, [D] VARCHAR(20)",
           {{Variant(1), Variant(QStringLiteral("12.5")), Variant(3.25), Variant(QStringLiteral("2024-01-31"))},
            {Variant(2), Variant::Null(), Variant(7.0), Variant::Null()}});
  ASSERT_TRUE(tl::AdjustColumnCommand(T("Conv"), QStringLiteral("T"), 12, QStringLiteral("Number|12|2"), conn_))
      << Messages().join(QStringLiteral("\n")).toStdString();
  ASSERT_TRUE(tl::AdjustColumnCommand(T("Conv"), QStringLiteral("V"), 12, QStringLiteral("Text|10|0"), conn_))
      << Messages().join(QStringLiteral("\n")).toStdString();
  std::vector<tl::ado::FieldInfo> cols;
  ASSERT_TRUE(conn_->Columns(T("Conv"), cols).ok());
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols[1].name, QStringLiteral("T"));
  EXPECT_TRUE(cols[1].type == tl::adNumeric || cols[1].type == tl::adDecimal) << cols[1].type;
  EXPECT_EQ(cols[1].numericScale, 2);
  EXPECT_TRUE(cols[2].type == tl::adVarWChar || cols[2].type == tl::adVarChar || cols[2].type == tl::adWChar) << cols[2].type;
  EXPECT_EQ(Column(T("Conv"), QStringLiteral("T")), (QStringList{QStringLiteral("12.5"), QString::fromLatin1(kNull)}));
  EXPECT_EQ(notes.last(), T("Conv") + QStringLiteral("|Adjust Column V - Convert to Text"));
  ASSERT_TRUE(tl::AdjustColumnCommand(T("Conv"), QStringLiteral("D"), 12, QStringLiteral("Date"), conn_))
      << Messages().join(QStringLiteral("\n")).toStdString();
  ASSERT_TRUE(conn_->Columns(T("Conv"), cols).ok());
  EXPECT_TRUE(cols[3].type == tl::adDate || cols[3].type == tl::adDBTimeStamp) << cols[3].type;
  EXPECT_EQ(Column(T("Conv"), QStringLiteral("D"))[1], QString::fromLatin1(kNull));
  // A value the new type cannot hold: the database refuses, the message shows its error.
  messages_.calls.clear();
  if (GetParam() == Store::MariaDB) {
    EXPECT_FALSE(tl::AdjustColumnCommand(T("Conv"), QStringLiteral("V"), 12, QStringLiteral("Date"), conn_));
    EXPECT_EQ(Messages().size(), 1);
  }
}

// Numbers written as the user writes them convert as the script language's CDbl reads them: with
// the locale's grouping separator and currency symbol.
TEST_P(ColumnCommandsTest, ConvertToNumberReadsTheUsersGroupingAndCurrency) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
  MakeRows("Amts", "[Id] INTEGER, [T] VARCHAR(20)",
           {{Variant(1), Variant(QStringLiteral("2,134.55"))},
            {Variant(2), Variant(QString::fromUtf8("\u00a31,000.50"))},
            {Variant(3), Variant(QStringLiteral("-7"))}});
  const bool converted = tl::AdjustColumnCommand(T("Amts"), QStringLiteral("T"), 12, QStringLiteral("Number|12|2"), conn_);
  QLocale::setDefault(saved);
  ASSERT_TRUE(converted) << Messages().join(QStringLiteral("\n")).toStdString();
  EXPECT_EQ(Column(T("Amts"), QStringLiteral("T")),
            (QStringList{QStringLiteral("2134.55"), QStringLiteral("1000.5"), QStringLiteral("-7")}));
}

// Convert to Number reads a column in one form, chosen from its values: the session's where they
// show it (a decimal comma, the session's grouping with any kind of space), the machine form where
// they show only that; a value the chosen form cannot read refuses the change, counted. The
// result says which form was read. An English session reads as before.
TEST_P(ColumnCommandsTest, ConvertToNumberReadsTheColumnInTheFormItsValuesShow) {
  const QString german = QStringLiteral("numbers read in your language settings' form, 1.234,5");
  const QString french = QString::fromUtf8("numbers read in your language settings' form, 1\u202f234,5");
  const QString point = QStringLiteral("numbers read with a point as the decimal separator, 1234.5");
  struct Case {
    const char* session;
    std::vector<const char*> values;
    const char* parm;
    std::vector<const char*> expected;  // empty: refused
    QString readAs;
    const char* refusal = "";
  } cases[] = {
      {"de_DE", {"1.465", "1.465,24", "12"}, "Number|18|2", {"1465", "1465.24", "12"}, german},
      {"de_DE", {"1.465", "1.465,24", "12"}, "Number|18|0", {"1465", "1465", "12"}, german},
      {"de_DE", {"1.5", "2.25"}, "Number|18|2", {"1.5", "2.25"}, point},
      {"de_DE", {"1.5", "2.25"}, "Number|18|0", {"2", "2"}, point},  // half to even
      {"de_DE", {"1.465", "1.5"}, "Number|18|4", {"1.465", "1.5"}, point},
      {"de_DE", {"-1.234.567,5", "12 \u20ac", " 7 "}, "Number|18|2", {"-1234567.5", "12", "7"}, german},
      {"de_DE", {"1,5", "2,25", "3.5", "4.5"}, "Number|18|2", {}, german,
       "Row 3: \"3.5\" cannot be converted to Number; the column is as it was. Numbers read in your language settings' form, "
       "1.234,5: 2 values are not numbers in that form."},
      {"de_DE", {"abc", "1.465,24"}, "Number|18|2", {}, german,
       "Row 1: \"abc\" cannot be converted to Number; the column is as it was. Numbers read in your language settings' form, "
       "1.234,5: 1 value is not a number in that form."},
      {"fr_FR", {"1 465,24", "1\u00a0465,24", "1\u202f465,24"}, "Number|18|2", {"1465.24", "1465.24", "1465.24"}, french},
      {"fr_FR", {"1.5", "2.25"}, "Number|18|2", {"1.5", "2.25"}, point},
      {"en_US", {"1,465.24", "1.5", "&H10"}, "Number|18|2", {"1465.24", "1.5", "16"}, QString()},
  };
  int n = 0;
  for (const Case& c : cases) {
    SessionLocale locale(c.session);
    ASSERT_TRUE(locale.valid()) << c.session;
    tl::AdjustResult result;
    const Conversion made = ConvertTexts(QStringLiteral("Forms%1").arg(++n), c.values, c.parm, &result);
    EXPECT_EQ(result.readAs, c.readAs) << "case " << n;
    ExpectOutcome(made, c.expected, n);
    if (c.expected.empty()) EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(c.refusal)}) << "case " << n;
  }
}

// A column whose texts read two ways to different numbers, none deciding ("1.250" is 1250 in
// German or 1.25 with a decimal point; "12" reads one number either way), is never guessed at: a
// conversion without a form word is refused with the texts named and the column as it was; the
// form word reads every text in its form in every session. A text that reads one way only decides
// ("0.750" is no German number, "3,5" no machine one), and the column's one form holds as before.
TEST_P(ColumnCommandsTest, ConvertToNumberNeverGuessesTheFormOfAnUndecidedColumn) {
  const QString refusal = QStringLiteral(
      "T: every number reads two ways (\"1.250\", \"2.500\", \"10.125\"): \"1.250\" is 1250 in your language settings' form or "
      "1,25 with a point as the decimal separator. Name the form in the parameter: \"Number|12|3|Comma\" (1.234,5) or "
      "\"Number|12|3|Point\" (1234.5). The column is as it was.");
  const std::vector<const char*> undecided = {"1.250", "2.500", "10.125"};
  struct Case {
    const char* session;
    std::vector<const char*> values;
    const char* parm;
    std::vector<const char*> expected;  // empty: refused
    QString message;                    // of a refusal
  } cases[] = {
      {"de_DE", undecided, "Number|12|3", {}, refusal},
      {"de_DE", undecided, "Number|12|3|Comma", {"1250", "2500", "10125"}, {}},
      {"de_DE", undecided, "Number|12|3|Point", {"1.25", "2.5", "10.125"}, {}},
      {"en_US", undecided, "Number|12|3|Comma", {"1250", "2500", "10125"}, {}},
      {"fr_FR", undecided, "Number|12|3|Comma", {"1250", "2500", "10125"}, {}},
      {"en_US", undecided, "Number|12|3", {"1.25", "2.5", "10.125"}, {}},  // one reading in English
      {"de_DE", {"1.250", "12", "", "2.500"}, "Number|12|3", {}, refusal.left(30)},
      // The texts named are distinct: a repeated one is named once.
      {"de_DE", {"1.250", "1.250", "2.250", "1.250", "3.000", "4.000"}, "Number|12|3", {},
       QStringLiteral("T: every number reads two ways (\"1.250\", \"2.250\", \"3.000\"): \"1.250\" is 1250")},
      {"de_DE", {"1.250", "0.750"}, "Number|12|3", {"1.25", "0.75"}, {}},
      {"de_DE", {"1.250", "3,5"}, "Number|12|3", {"1250", "3.5"}, {}},
      {"de_DE", {"12", "7"}, "Number|12|3", {"12", "7"}, {}},
      {"de_DE", {"1,5"}, "Number|12|3|Point", {}, QStringLiteral("Row 1: \"1,5\" cannot be converted")},
      // The import's rule: "1,250" reads two ways (1,25 with a decimal comma, 1250 after a "," group),
      // so it is asked about as the import asks, and each form word reads it in its form.
      {"de_DE", {"1,250", "2,500"}, "Number|12|3", {},
       QStringLiteral("T: every number reads two ways (\"1,250\", \"2,500\"): \"1,250\" is 1,25 in your language settings' "
                      "form or 1250 with a point")},
      {"nl_NL", {"1,250", "2,500"}, "Number|12|3|Point", {"1250", "2500"}, {}},
      {"fr_FR", {"1,250", "2,500"}, "Number|12|3|Comma", {"1.25", "2.5"}, {}},
      // The forms accounting programs write, as the import reads them.
      {"de_DE", {"1.250,00-", "(7,5)", "+2,25"}, "Number|12|3", {"-1250", "-7.5", "2.25"}, {}},
      {"de_DE", undecided, "Number|12|3|Dot", {}, QStringLiteral("\"Dot\" is not a form of numbers. The forms are: Point (1234.5), Comma (1.234,5)")},
  };
  int n = 0;
  for (const Case& c : cases) {
    SessionLocale locale(c.session);
    ASSERT_TRUE(locale.valid()) << c.session;
    const Conversion made = ConvertTexts(QStringLiteral("Undecided%1").arg(++n), c.values, c.parm);
    ExpectOutcome(made, c.expected, n);
    if (!c.expected.empty()) continue;
    ASSERT_EQ(Messages().size(), 1) << "case " << n;
    EXPECT_TRUE(Messages().front().startsWith(c.message)) << "case " << n << ": " << Messages().front().toStdString();
  }
}

// Replace takes no empty replacement; a pattern that keeps the rest of the value in a group
// removes the text instead (as the dialog's help page tells).
TEST_P(ColumnCommandsTest, APatternKeepingTheRestRemovesText) {
  MakeRows("Pounds", "[Id] INTEGER, [C] VARCHAR(20)",
           {{Variant(1), Variant(QString::fromUtf8("\u00a3125.00"))}, {Variant(2), Variant(QStringLiteral("7"))}});
  EXPECT_FALSE(tl::AdjustColumnCommand(T("Pounds"), QStringLiteral("C"), 11, QString::fromUtf8("\u00a3{repl}"), conn_));
  ASSERT_TRUE(tl::AdjustColumnCommand(T("Pounds"), QStringLiteral("C"), 11, QString::fromUtf8("^\u00a3(.*)${regexp}$1"), conn_))
      << Messages().join(QStringLiteral("\n")).toStdString();
  EXPECT_EQ(Column(T("Pounds"), QStringLiteral("C")), (QStringList{QStringLiteral("125.00"), QStringLiteral("7")}));
}

// A value the conversion cannot take refuses the whole change, naming its row and value; the
// others are converted as the script language converts them. In an English session: a German one
// reads a column of "1.234" and "2.125" as thousands (ConvertToNumberReadsTheColumnInTheFormItsValuesShow).
TEST_P(ColumnCommandsTest, ConvertConvertsEveryValueOrNone) {
  SessionLocale english("en_US");
  MakeRows("Vals", "[Id] INTEGER, [T] VARCHAR(20), [V] DOUBLE",
           {{Variant(1), Variant(QStringLiteral("1.234")), Variant(2.0)},
            {Variant(2), Variant(QStringLiteral("abc")), Variant(1.5)},
            {Variant(3), Variant(QStringLiteral(" 7 ")), Variant::Null()}});
  std::vector<tl::ado::FieldInfo> before;
  ASSERT_TRUE(conn_->Columns(T("Vals"), before).ok());
  EXPECT_FALSE(tl::AdjustColumnCommand(T("Vals"), QStringLiteral("T"), 12, QStringLiteral("Number|12|2"), conn_));
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages().first().startsWith(QStringLiteral("Row 2: \"abc\" cannot be converted to Number"))) << Messages().first().toStdString();
  EXPECT_EQ(Column(T("Vals"), QStringLiteral("T")), (QStringList{QStringLiteral("1.234"), QStringLiteral("abc"), QStringLiteral(" 7 ")}));
  std::vector<tl::ado::FieldInfo> after;
  ASSERT_TRUE(conn_->Columns(T("Vals"), after).ok());
  EXPECT_EQ(after[1].type, before[1].type);
  EXPECT_TRUE(notes.isEmpty());

  Exec(QStringLiteral("Update [") + T("Vals") + QStringLiteral("] Set [T] = '2.125' Where [Id] = 2"));
  messages_.calls.clear();
  ASSERT_TRUE(tl::AdjustColumnCommand(T("Vals"), QStringLiteral("T"), 12, QStringLiteral("Number|12|2"), conn_))
      << Messages().join(QStringLiteral("\n")).toStdString();
  // Rounded to the column's decimals, half to even.
  EXPECT_EQ(Column(T("Vals"), QStringLiteral("T")), (QStringList{QStringLiteral("1.23"), QStringLiteral("2.12"), QStringLiteral("7")}));
  ASSERT_TRUE(tl::AdjustColumnCommand(T("Vals"), QStringLiteral("V"), 12, QStringLiteral("Text|10|0"), conn_))
      << Messages().join(QStringLiteral("\n")).toStdString();
  // The script language's text of 2 is "2".
  EXPECT_EQ(Column(T("Vals"), QStringLiteral("V")), (QStringList{QStringLiteral("2"), QStringLiteral("1.5"), QString::fromLatin1(kNull)}));
  // A Cancel part-way stops the conversion as a whole.
  messages_.calls.clear();
  status_.polls = 0;
  status_.cancelAtPoll = 2;
  EXPECT_FALSE(tl::AdjustColumnCommand(T("Vals"), QStringLiteral("V"), 12, QStringLiteral("Number|12|2"), conn_));
  status_.cancelAtPoll = 0;
  ASSERT_FALSE(Messages().isEmpty());
  EXPECT_EQ(Messages().last(), QStringLiteral("Cancelled; the column is as it was."));
  EXPECT_EQ(Column(T("Vals"), QStringLiteral("V")), (QStringList{QStringLiteral("2"), QStringLiteral("1.5"), QString::fromLatin1(kNull)}));
  ASSERT_TRUE(conn_->Columns(T("Vals"), after).ok());
  EXPECT_TRUE(after[2].type == tl::adVarWChar || after[2].type == tl::adVarChar || after[2].type == tl::adWChar) << after[2].type;
}

// Dates in the user's order, ISO always; the other order when only it reads every value.
TEST_P(ColumnCommandsTest, ConvertToDateReadsTheUsersOrder) {
  const QString saved = tl::ShortDateFormat;
  auto restore = qScopeGuard([saved] { tl::ShortDateFormat = saved; });
  auto date = [](int y, int m, int d) { return Variant::Date(tl::OleDateFromParts(y, m, d)).ToString(); };
  struct Case {
    const char* format;
    std::vector<const char*> values;
    std::vector<QString> expected;
  } cases[] = {
      {"dd/mm/yyyy", {"30/11/2025", "10/03/2025", "2025-03-10"}, {date(2025, 11, 30), date(2025, 3, 10), date(2025, 3, 10)}},
      {"mm/dd/yyyy", {"10/03/2025", "2025-03-10"}, {date(2025, 10, 3), date(2025, 3, 10)}},
      // Month first cannot read 30/11: the column is read day first.
      {"mm/dd/yyyy", {"30/11/2025", "10/03/2025"}, {date(2025, 11, 30), date(2025, 3, 10)}},
  };
  int n = 0;
  for (const Case& c : cases) {
    tl::ShortDateFormat = QString::fromLatin1(c.format);
    const QString table = QStringLiteral("Dates%1").arg(++n);
    std::vector<std::vector<Variant>> rows;
    int id = 0;
    for (const char* v : c.values) rows.push_back({Variant(++id), Variant(QString::fromLatin1(v))});
    MakeRows(table.toLatin1().constData(), "[Id] INTEGER, [D] VARCHAR(20)", rows);
    ASSERT_TRUE(tl::AdjustColumnCommand(T(table), QStringLiteral("D"), 12, QStringLiteral("Date"), conn_))
        << c.format << ": " << Messages().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(Column(T(table), QStringLiteral("D")), QStringList(c.expected.begin(), c.expected.end())) << c.format;
  }
  // A text neither order reads refuses the change.
  tl::ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  MakeRows("NoDate", "[Id] INTEGER, [D] VARCHAR(20)", {{Variant(1), Variant(QStringLiteral("30/11/2025"))}, {Variant(2), Variant(QStringLiteral("soon"))}});
  messages_.calls.clear();
  EXPECT_FALSE(tl::AdjustColumnCommand(T("NoDate"), QStringLiteral("D"), 12, QStringLiteral("Date"), conn_));
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages().first().startsWith(QStringLiteral("Row 2: \"soon\" cannot be converted to Date"))) << Messages().first().toStdString();
  EXPECT_EQ(Column(T("NoDate"), QStringLiteral("D")), (QStringList{QStringLiteral("30/11/2025"), QStringLiteral("soon")}));
}

// A row whose new value a unique index refuses keeps its value and is counted; the others change.
TEST_P(ColumnCommandsTest, ARowTheTableRefusesIsSkippedAndCounted) {
  if (GetParam() == Store::MariaDB) GTEST_SKIP() << "a server refuses the whole transaction";
  MakeColumn("Uniq", "[C] VARCHAR(20)", {Variant(QStringLiteral("ab")), Variant(QStringLiteral("a b")), Variant(QStringLiteral("c d"))});
  Exec(QStringLiteral("Create Unique Index [UniqC] On [") + T("Uniq") + QStringLiteral("] ([C])"));
  tl::AdjustResult r;
  ASSERT_TRUE(tl::AdjustColumnCommand(T("Uniq"), QStringLiteral("C"), 3, QString(), conn_, nullptr, &r));
  EXPECT_EQ(Rows(T("Uniq")), (QStringList{QStringLiteral("ab"), QStringLiteral("a b"), QStringLiteral("cd")}));
  EXPECT_EQ(r.rowsFailed, 1);
  EXPECT_EQ(r.rowsChanged, 1);
  EXPECT_TRUE(notes.last().endsWith(QStringLiteral("Remove all spaces (1 row failed)"))) << notes.last().toStdString();
  EXPECT_TRUE(Messages().contains(QStringLiteral("1 row of C could not be changed and keeps its value.")))
      << Messages().join(QStringLiteral("\n")).toStdString();
}

TEST(ColumnConversionRules, EveryValueAsTheScriptLanguageConvertsIt) {
  // An English session's reading: "1,5" is no number there (a German session reads it as 1.5).
  tltest::SessionLocale english("en_US");
  using Kind = tl::ColumnConversion::Kind;
  const auto dayFirst = tl::DateOrder::DayFirst, monthFirst = tl::DateOrder::MonthFirst;
  struct Case {
    Kind kind;
    int width, decimals;
    Variant in;
    tl::DateOrder order;
    std::optional<Variant> out;
  } cases[] = {
      {Kind::Number, 12, 2, Variant(1.234), dayFirst, Variant(1.23)},
      {Kind::Number, 12, 2, Variant(QStringLiteral("2.125")), dayFirst, Variant(2.12)},
      {Kind::Number, 12, 0, Variant(QStringLiteral(" 7 ")), dayFirst, Variant(7.0)},
      {Kind::Number, 12, 2, Variant(true), dayFirst, Variant(-1.0)},
      {Kind::Number, 12, 2, Variant(QStringLiteral("abc")), dayFirst, std::nullopt},
      {Kind::Number, 12, 2, Variant(QStringLiteral("1,5")), dayFirst, std::nullopt},
      {Kind::Number, 5, 2, Variant(1000.0), dayFirst, std::nullopt},  // three digits before the point
      {Kind::Number, 5, 2, Variant(999.994), dayFirst, Variant(999.99)},
      {Kind::Number, 12, 2, Variant(QStringLiteral("  ")), dayFirst, Variant::Null()},
      {Kind::Number, 12, 2, Variant::Null(), dayFirst, Variant::Null()},
      {Kind::Text, 10, 0, Variant(2.0), dayFirst, Variant(QStringLiteral("2"))},
      {Kind::Text, 10, 0, Variant(true), dayFirst, Variant(QStringLiteral("True"))},
      {Kind::Text, 3, 0, Variant(QStringLiteral("abcd")), dayFirst, std::nullopt},
      {Kind::Date, 0, 0, Variant(QStringLiteral("30/11/2025")), dayFirst, Variant::Date(tl::OleDateFromParts(2025, 11, 30))},
      {Kind::Date, 0, 0, Variant(QStringLiteral("10/03/2025")), dayFirst, Variant::Date(tl::OleDateFromParts(2025, 3, 10))},
      {Kind::Date, 0, 0, Variant(QStringLiteral("10/03/2025")), monthFirst, Variant::Date(tl::OleDateFromParts(2025, 10, 3))},
      {Kind::Date, 0, 0, Variant(QStringLiteral("2025-03-10")), monthFirst, Variant::Date(tl::OleDateFromParts(2025, 3, 10))},
      {Kind::Date, 0, 0, Variant(QStringLiteral("30/11/2025")), monthFirst, std::nullopt},
      {Kind::Date, 0, 0, Variant(QStringLiteral("31/04/2020")), dayFirst, std::nullopt},
      {Kind::Date, 0, 0, Variant(45000.0), dayFirst, Variant::Date(45000)},
      {Kind::Date, 0, 0, Variant(true), dayFirst, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    tl::ColumnConversion to;
    to.kind = c.kind;
    to.width = c.width;
    to.decimals = c.decimals;
    const std::optional<Variant> got = tl::ConvertColumnValue(c.in, to, c.order);
    ASSERT_EQ(got.has_value(), c.out.has_value()) << "case " << n << ": " << c.in.ToString().toStdString();
    if (got) EXPECT_TRUE(*got == *c.out) << "case " << n << ": " << got->ToString().toStdString();
  }
}

// Convert to Text stores values: a number becomes its machine text ("1.5", no trailing zeros), the
// same in every session, so that Convert to Number reads it back as the same number anywhere.
TEST_P(ColumnCommandsTest, ConvertToTextStoresTheMachineFormInEverySession) {
  for (const char* session : {"en_US", "de_DE", "fr_FR"}) {
    SessionLocale locale(session);
    ASSERT_TRUE(locale.valid()) << session;
    tl::ColumnConversion to;
    to.kind = tl::ColumnConversion::Text;
    to.width = 30;
    for (const auto& [in, out] : {std::pair{Variant(1.5), "1.5"}, std::pair{Variant(6.0), "6"},
                                  std::pair{Variant(-1234.75), "-1234.75"}, std::pair{Variant(1.0 / 3.0), "0.333333333333333"},
                                  std::pair{Variant(tl::Currency::FromDouble(2.25)), "2.25"}, std::pair{Variant(2.5f), "2.5"}}) {
      const std::optional<Variant> got = tl::ConvertColumnValue(in, to, tl::DateOrder{});
      ASSERT_TRUE(got) << session;
      EXPECT_EQ(got->ToString(), QString::fromUtf8(out)) << session;
    }
    const QString table = QStringLiteral("Conv_") + QString::fromLatin1(session);
    MakeRows(table.toUtf8().constData(), "[Id] INTEGER, [A] DOUBLE",
             {{Variant(1), Variant(1.5)}, {Variant(2), Variant(1465.24)}, {Variant(3), Variant(-0.25)}});
    ASSERT_TRUE(tl::AdjustColumnCommand(T(table), QStringLiteral("A"), 12, QStringLiteral("Text|20|0"), conn_))
        << session << ": " << Messages().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(Column(T(table), QStringLiteral("A")),
              (QStringList{QStringLiteral("1.5"), QStringLiteral("1465.24"), QStringLiteral("-0.25")}))
        << session;
    // And back: the same numbers in every session.
    ASSERT_TRUE(tl::AdjustColumnCommand(T(table), QStringLiteral("A"), 12, QStringLiteral("Number|18|2"), conn_))
        << session << ": " << Messages().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(Column(T(table), QStringLiteral("A")),
              (QStringList{QStringLiteral("1.5"), QStringLiteral("1465.24"), QStringLiteral("-0.25")}))
        << session;
  }
}

TEST_P(ColumnCommandsTest, RenameAndRemoveCarryTheLayoutRowsAndTheAudit) {
  MakeViews();
  MakeRows("Cust's", "[Id] INTEGER, [Amount] DOUBLE, [Bob's] VARCHAR(10)", {{Variant(1), Variant(2.0), Variant(QStringLiteral("b"))}});
  const QString t = T("Cust's");
  AddViewRow(t, QStringLiteral("Id"));
  AddViewRow(t, QStringLiteral("Amount"));
  AddViewRow(t, QStringLiteral("Bob's"));

  ASSERT_TRUE(tl::RenameColumnCommand(t, QStringLiteral("Bob's"), QStringLiteral("Ann's"), conn_))
      << Messages().join(QStringLiteral("\n")).toStdString();
  EXPECT_TRUE(tl::svColumnExists(conn_, t, QStringLiteral("Ann's")));
  EXPECT_EQ(ViewFields(t), (QStringList{QStringLiteral("Amount"), QStringLiteral("Ann's"), QStringLiteral("Id")}));
  EXPECT_EQ(notes.last(), t + QStringLiteral("|Renamed Column Bob's to Ann's"));
  // Only letter case changed: still a rename.
  ASSERT_TRUE(tl::RenameColumnCommand(t, QStringLiteral("Amount"), QStringLiteral("AMOUNT"), conn_))
      << Messages().join(QStringLiteral("\n")).toStdString();
  std::vector<tl::ado::FieldInfo> cols;
  ASSERT_TRUE(conn_->Columns(t, cols).ok());
  EXPECT_EQ(cols[1].name, QStringLiteral("AMOUNT"));
  // A name that is taken: the database's message, False, nothing moved.
  messages_.calls.clear();
  EXPECT_FALSE(tl::RenameColumnCommand(t, QStringLiteral("Id"), QStringLiteral("Ann's"), conn_));
  EXPECT_EQ(Messages().size(), 1);
  EXPECT_TRUE(ViewFields(t).contains(QStringLiteral("Id")));

  // The adjustment forgets the column's layout.
  ASSERT_TRUE(tl::AdjustColumnCommand(t, QStringLiteral("Ann's"), 5, QString(), conn_));
  EXPECT_EQ(ViewFields(t), (QStringList{QStringLiteral("AMOUNT"), QStringLiteral("Id")}));

  const int before = static_cast<int>(notes.size());
  ASSERT_TRUE(tl::RemoveColumnCommand(t, QStringLiteral("AMOUNT"), conn_));
  EXPECT_FALSE(tl::svColumnExists(conn_, t, QStringLiteral("AMOUNT")));
  EXPECT_EQ(ViewFields(t), QStringList{QStringLiteral("Id")});
  EXPECT_EQ(notes.last(), t + QStringLiteral("|Removed Column AMOUNT"));
  // A column that is not there: True, no statement, no audit line.
  EXPECT_TRUE(tl::RemoveColumnCommand(t, QStringLiteral("AMOUNT"), conn_));
  EXPECT_EQ(notes.size(), before + 1);
  // A table that is not there: False.
  EXPECT_FALSE(tl::RemoveColumnCommand(T("NoSuchTable"), QStringLiteral("Id"), conn_));
}

TEST_P(ColumnCommandsTest, DuplicateKeepsTheDeclaredTypeAndTheValues) {
  MakeRows("Dup", "[Id] INTEGER, [Amount] DOUBLE, [Amount0] DOUBLE, [Code7] VARCHAR(12), [Memo] LONGTEXT",
           {{Variant(1), Variant(2.675), Variant(1.0), Variant(QStringLiteral("ab")), Variant(QString(300, QLatin1Char('m')))},
            {Variant(2), Variant::Null(), Variant(2.0), Variant::Null(), Variant::Null()}});
  struct Case {
    const char* column;
    const char* copy;
  } cases[] = {{"Amount", "Amount1"}, {"Code7", "Code8"}, {"Memo", "Memo0"}};
  for (const Case& c : cases) {
    QString name;
    ASSERT_TRUE(tl::DuplicateColumnCommand(T("Dup"), QString::fromLatin1(c.column), conn_, &name))
        << c.column << ": " << Messages().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(name, QString::fromLatin1(c.copy));
    EXPECT_EQ(Column(T("Dup"), name), Column(T("Dup"), QString::fromLatin1(c.column))) << c.column;
    std::vector<tl::ado::FieldInfo> cols;
    ASSERT_TRUE(conn_->Columns(T("Dup"), cols).ok());
    const auto find = [&cols](const QString& n) {
      return *std::find_if(cols.begin(), cols.end(), [&n](const tl::ado::FieldInfo& f) { return f.name == n; });
    };
    EXPECT_EQ(find(name).type, find(QString::fromLatin1(c.column)).type) << c.column;
    EXPECT_EQ(notes.last(), T("Dup") + QStringLiteral("|Duplicate Column ") + QString::fromLatin1(c.column) + QStringLiteral(" -> ") + name);
  }
}

// A Cancel half-way through a row loop keeps the rows done, counts as success, and both the
// message and the audit line say how far it went.
TEST_P(ColumnCommandsTest, CancelledAdjustKeepsTheRowsDoneAndSaysSo) {
  std::vector<Variant> values;
  for (int i = 0; i < 2500; ++i) values.emplace_back(QStringLiteral("a b %1").arg(i));
  MakeColumn("Many", "[C] VARCHAR(20)", values);
  status_.cancelAtPoll = 1500;
  tl::AdjustResult r;
  ASSERT_TRUE(tl::AdjustColumnCommand(T("Many"), QStringLiteral("C"), 3, QString(), conn_, nullptr, &r));
  EXPECT_TRUE(r.cancelled);
  EXPECT_GT(r.rowsDone, 0);
  EXPECT_LT(r.rowsDone, 2500);
  long long done = 0;
  for (const QString& v : Rows(T("Many")))
    if (!v.contains(QLatin1Char(' '))) ++done;
  EXPECT_EQ(done, r.rowsDone);
  const QString n = tl::PersonNumber(r.rowsDone, 0);  // the session's form: "1,000" in English
  EXPECT_TRUE(notes.last().endsWith(QStringLiteral("Remove all spaces (cancelled after ") + n + QStringLiteral(" rows)")))
      << notes.last().toStdString();
  EXPECT_TRUE(Messages().last().startsWith(QStringLiteral("Cancelled after ") + n + QStringLiteral(" rows"))) << Messages().last().toStdString();
  EXPECT_FALSE(status_.calls.filter(tl::PersonNumber(1000, 0) + QStringLiteral(" rows processed")).isEmpty());
}

// The count of rows processed is written for people in the session's form, as the status line
// writes every count.
TEST_P(ColumnCommandsTest, RowsProcessedAreCountedInTheSessionsForm) {
  std::vector<Variant> values;
  for (int i = 0; i < 1200; ++i) values.emplace_back(QStringLiteral("a b %1").arg(i));
  MakeColumn("Counted", "[C] VARCHAR(20)", values);
  for (const auto& [session, shown] : {std::pair{"de_DE", "1.000 rows processed"}, std::pair{"fr_FR", "1\u202f000 rows processed"},
                                       std::pair{"en_US", "1,000 rows processed"}}) {
    SessionLocale locale(session);
    status_.calls.clear();
    ASSERT_TRUE(tl::AdjustColumnCommand(T("Counted"), QStringLiteral("C"), 3, QString(), conn_, nullptr, nullptr)) << session;
    EXPECT_FALSE(status_.calls.filter(QString::fromUtf8(shown)).isEmpty()) << session << "\n" << status_.calls.join(QLatin1Char('\n')).toStdString();
  }
}

// A pattern that backtracks without end on one of the first rows is refused before any row is
// changed, with a message.
TEST_P(ColumnCommandsTest, ACatastrophicReplacePatternChangesNothing) {
  const QString stuck = QString(26, QLatin1Char('x')) + QStringLiteral("ay");
  MakeColumn("Slow", "[C] VARCHAR(40)", {Variant(QStringLiteral("xy")), Variant(stuck)});
  EXPECT_FALSE(tl::AdjustColumnCommand(T("Slow"), QStringLiteral("C"), 11, QStringLiteral("(x+x+)+y{regexp}z"), conn_));
  const QString errorText = tl::LastErrorText;
  const long errorNumber = tl::LastErrorNumber;
  EXPECT_EQ(Rows(T("Slow")), (QStringList{QStringLiteral("xy"), stuck}));
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages().first().startsWith(QStringLiteral("The regular expression (x+x+)+y backtracks"))) << Messages().first().toStdString();
  // Words for a person, no error number; the number stays for a script.
  EXPECT_FALSE(Messages().first().contains(QRegularExpression(QStringLiteral("\\(-?\\d+\\)")))) << Messages().first().toStdString();
  EXPECT_EQ(errorText, Messages().first());
  EXPECT_NE(errorNumber, 0);
}

// A pattern that stays under the backtracking limit but costs tens of milliseconds a value is
// refused by the time its first values take, before any row is changed.
TEST_P(ColumnCommandsTest, AReplacePatternTooSlowOnTheFirstRowsChangesNothing) {
  const QString value = QString(21, QLatin1Char('a')) + QStringLiteral("cb");
  std::vector<Variant> values(12, Variant(value));
  MakeColumn("Slower", "[C] VARCHAR(40)", values);
  EXPECT_FALSE(tl::AdjustColumnCommand(T("Slower"), QStringLiteral("C"), 11, QStringLiteral("(a|a)*b{regexp}z"), conn_));
  const QString errorText = tl::LastErrorText;
  const long errorNumber = tl::LastErrorNumber;
  EXPECT_EQ(Rows(T("Slower")), QStringList(12, value));
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages().first().startsWith(QStringLiteral("The regular expression (a|a)*b takes about "))) << Messages().first().toStdString();
  EXPECT_FALSE(Messages().first().contains(QRegularExpression(QStringLiteral("\\(-?\\d+\\)")))) << Messages().first().toStdString();
  EXPECT_EQ(errorText, Messages().first());
  EXPECT_NE(errorNumber, 0);
}

// A server user with every right on the database but CREATE TEMPORARY TABLES: the codes that hold
// their new values in a temporary table say which right they need and that the table is
// unchanged (not the server's raw refusal, no number); the codes done by one statement still run.
TEST_P(ColumnCommandsTest, AServerUserWithoutTemporaryTablesIsToldWhichRightIsNeeded) {
  if (GetParam() != Store::MariaDB) GTEST_SKIP() << "a server user's rights";
  MakeFixture("Rights");
  if (HasFatalFailure()) return;
  ServerUser user(qEnvironmentVariable("TL_MARIADB_CONNSTR"), QStringLiteral("CREATE TEMPORARY TABLES"));
  ASSERT_TRUE(user.Made()) << user.Problem().toStdString();
  std::shared_ptr<tl::ado::Connection> limited = tl::svOpenDB(QString(), user.ConnStr());
  ASSERT_TRUE(limited) << tl::LastErrorText.toStdString();
  auto close = qScopeGuard([&] { tl::svCloseDB(limited); });
  const QStringList before = Column(T("Rights"), QStringLiteral("C"));
  const std::vector<std::pair<int, QString>> cases = {
      {7, QString()}, {8, QString()}, {11, QStringLiteral("a+{regexp}b")}, {12, QStringLiteral("Text|80|0")}};
  for (const auto& [code, parm] : cases) {
    messages_.calls.clear();
    tl::LastErrorNumber = 0;
    EXPECT_FALSE(tl::AdjustColumnCommand(T("Rights"), QStringLiteral("C"), code, parm, limited)) << code;
    ASSERT_EQ(Messages().size(), 1) << code;
    const QString m = Messages().first();
    EXPECT_EQ(m, QStringLiteral("The server user has no right to create temporary tables on the database tallomir_test: this "
                                "command needs the CREATE TEMPORARY TABLES right there. The table ") +
                     T("Rights") + QStringLiteral(" is unchanged."))
        << code;
    EXPECT_NE(tl::LastErrorNumber, 0) << code;
  }
  EXPECT_EQ(Column(T("Rights"), QStringLiteral("C")), before);
  // Every other right is there: a trim is one UPDATE and changes the rows.
  messages_.calls.clear();
  EXPECT_TRUE(tl::AdjustColumnCommand(T("Rights"), QStringLiteral("C"), 0, QString(), limited)) << Messages().join(QLatin1Char('\n')).toStdString();
  EXPECT_NE(Column(T("Rights"), QStringLiteral("C")), before);
}

// A view is refused alike by every code, with a message that says it is a view; its table's rows
// stay as they were (a server's view would otherwise let some codes change them and not others).
TEST_P(ColumnCommandsTest, EveryCodeRefusesAViewAndSaysItIsOne) {
  MakeFixture("Based");
  if (HasFatalFailure()) return;
  const QString view = T("BasedView");
  Exec(QStringLiteral("Create View [%1] As Select [Id], [C], [N] From [%2]").arg(view, T("Based")));
  auto drop = qScopeGuard([&] { (void)tl::svExecSQL(conn_, QStringLiteral("Drop View [") + view + QLatin1Char(']')); });
  const QStringList before = Column(T("Based"), QStringLiteral("C"));
  const std::vector<std::pair<int, QString>> cases = {
      {0, QString()}, {1, QString()}, {2, QString()}, {3, QString()}, {4, QString()},
      {5, QString()}, {6, QString()}, {7, QString()}, {8, QString()}, {9, QString()},
      {10, QString()}, {11, QStringLiteral("A{repl}B")}, {11, QStringLiteral("a+{regexp}b")}, {12, QStringLiteral("Text|30|0")}};
  for (const auto& [code, parm] : cases) {
    messages_.calls.clear();
    tl::LastErrorNumber = 0;
    EXPECT_FALSE(tl::AdjustColumnCommand(view, QStringLiteral("C"), code, parm, conn_)) << code;
    ASSERT_EQ(Messages().size(), 1) << code;
    EXPECT_EQ(Messages().first(), view + QStringLiteral(" is a view: Adjust Columns changes the columns of tables only. Nothing was changed."))
        << code;
    EXPECT_EQ(tl::LastErrorText, Messages().first()) << code;
    EXPECT_NE(tl::LastErrorNumber, 0) << code;
  }
  EXPECT_EQ(Column(T("Based"), QStringLiteral("C")), before);
  EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('\n')).toStdString();
}

// Rows the database refuses keep their values: when the changed rows cannot be stored the
// command fails with the database's message, and the audit line says the adjustment failed.
TEST_P(ColumnCommandsTest, AnAdjustWhoseRowsAreAllRefusedFails) {
  if (GetParam() == Store::MariaDB) GTEST_SKIP() << "the refusal is made with an SQLite trigger";
  MakeColumn("Locked", "[C] VARCHAR(20)", {Variant(QStringLiteral("a b")), Variant(QStringLiteral("c d"))});
  tl::svCloseDB(conn_);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER \"NoChange\" BEFORE UPDATE ON \"Locked\" BEGIN SELECT RAISE(ABORT, 'locked'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  conn_ = tl::svOpenDB(path_);
  ASSERT_TRUE(conn_);
  tl::AdjustResult r;
  EXPECT_FALSE(tl::AdjustColumnCommand(T("Locked"), QStringLiteral("C"), 3, QString(), conn_, nullptr, &r));
  EXPECT_EQ(Rows(T("Locked")), (QStringList{QStringLiteral("a b"), QStringLiteral("c d")}));
  // The database's own message, in the message box and in the audit line.
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages().first().startsWith(QStringLiteral("locked"))) << Messages().first().toStdString();
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes.first(), T("Locked") + QStringLiteral("|Adjust Column C - Remove all spaces (failed: ") + Messages().first() +
                               QLatin1Char(')'));
  EXPECT_FALSE(r.ok);
  // A duplicate whose copy of the values is refused takes its new column away again.
  messages_.calls.clear();
  EXPECT_FALSE(tl::DuplicateColumnCommand(T("Locked"), QStringLiteral("C"), conn_));
  EXPECT_FALSE(tl::svColumnExists(conn_, T("Locked"), QStringLiteral("C0")));
  EXPECT_EQ(Messages().size(), 1);
  EXPECT_EQ(notes.size(), 1);
}

TEST(ColumnScriptLines, QuotesAreDoubled) {
  EXPECT_EQ(tl::AdjustColumnScriptLines(QStringLiteral("T"), QStringLiteral("Say \"hi\""), 11, QStringLiteral("a{repl}\"b")),
            (QStringList{QStringLiteral("If Not tlm.AdjustColumn(\"T\", _"), QStringLiteral("\t\"Say \"\"hi\"\"\", _"),
                         QStringLiteral("\t11, _"), QStringLiteral("\t\"a{repl}\"\"b\") Then"), QStringLiteral("\tEndScript"),
                         QStringLiteral("End If")}));
  EXPECT_EQ(tl::AdjustColumnScriptLines(QStringLiteral("T"), QStringLiteral("C"), 0, QString())[3],
            QStringLiteral("\t\"\") Then"));
  EXPECT_EQ(tl::RenameColumnScriptLines(QStringLiteral("T"), QStringLiteral("a\"b"), QStringLiteral("N")),
            (QStringList{QStringLiteral("If Not tlm.RenameColumn(\"T\", \"a\"\"b\", \"N\") Then"), QStringLiteral("\tEndScript"),
                         QStringLiteral("End If")}));
  EXPECT_EQ(tl::RemoveColumnScriptLine(QStringLiteral("T"), QStringLiteral("C")), QStringLiteral("tlm.RemoveColumn \"T\", \"C\""));
}

TEST(ColumnTextRules, EdgeCasesOfTheRowCodes) {
  struct Case {
    int code;
    const char* in;
    const char* out;
  } cases[] = {
      {7, "  JOHN  smith ", "John  Smith"}, {7, "", ""}, {7, "o'neil-smith", "O'neil-smith"},
      {8, "A-1 b_2!", "A1b2"},           {10, "(0049) 12-34", "00491234"},
      {9, "a\tb\r\nc", "abc"},           {3, "a b\tc", "ab\tc"},
      {4, "one  two     three", "one two three"},
  };
  for (const Case& c : cases) EXPECT_EQ(tl::AdjustText(c.code, QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
  QString find, repl;
  bool re = false;
  ASSERT_TRUE(tl::ParseReplaceParameter(QStringLiteral("a{repl}b{regexp}c"), find, repl, re));
  EXPECT_TRUE(re);  // {regexp} is looked for first
  EXPECT_EQ(find, QStringLiteral("a{repl}b"));
  EXPECT_EQ(repl, QStringLiteral("c"));
}

INSTANTIATE_TEST_SUITE_P(Stores, ColumnCommandsTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);

}  // namespace
}  // namespace tltest
