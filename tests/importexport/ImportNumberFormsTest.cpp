// The delimited import reads numbers in the form the file shows, in Dutch, German and English
// sessions: a text that reads one way decides the file, a file showing both forms is read column
// by column, a column nothing decides is read in the named form, with a point in a point session,
// or kept as text and said (in the closing message and the table's audit line); joined files are
// decided as one file.
#include "importexport/ImportCSV.h"

#include "analysis/common/AnalysisOutput.h"
#include "audit/clsAuditTrail.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/NumberForms.h"
#include "shell/mainwindow/DispatchGlobals.h"

#include "support/SessionLocale.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Readable failures: texts as texts.
#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace csvforms {
namespace {

using tl::Variant;

// The reporter's file, and variations on it.
const char* const kReported = "id;bedrag;borg\r\n1;32.620,19;1.250\r\n2;1.000,50;2.500\r\n3;7,25;10.125\r\n";
const char* const kDeposits = "id;borg\r\n1;1.250\r\n2;2.500\r\n3;15.000\r\n";
const char* const kMixed = "id;a;b;c\r\n1;1.250;1,234.50;1.250\r\n2;7,25;7919.37;2.500\r\n";
const char* const kPointGroups = "id,amount\r\n1,\"1,234.50\"\r\n2,1.250\r\n";
const char* const kZeros = "id;code;v\r\n1;007;1,5\r\n2;012;2.000,25\r\n";

// A value as the test names it: a number in machine text ("1250"), a text in quotes ("\"1.250\"").
QString Shown(const Variant& v) {
  if (v.IsNumber()) return tl::MachineNumber(v.ToDouble());
  return QLatin1Char('"') + v.ToString() + QLatin1Char('"');
}

class NumberFormsAudit : public tl::clsAuditTrail {
 public:
  void RemoveTable(const QString&) override {}
  // The description as the trail stores it, its template filled.
  void RecordDerivedTable(const QString& table, const QString& parent1, const QString&, const QString& text, const Variant& p1,
                          const Variant& p2, const Variant& p3) override {
    lines << table + QStringLiteral(": ") +
                 tl::audit::FillDescriptionTemplate(text, table, parent1, nullptr, nullptr, false, p1.ToString(), p2.ToString(),
                                                    p3.ToString());
  }
  QStringList lines;
};

class ImportNumberForms : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    tl::AnalysisOutputHooks hooks;
    hooks.keepTable = [](const QString&) {};
    previousHooks_ = tl::SetAnalysisOutputHooks(hooks);
    previousTrail_ = tl::oAuditTrail;
    tl::oAuditTrail = audit_;
    dir_ = tltest::FreshDir(QStringLiteral("forms"));
    path_ = dir_ + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
    conn_ = tl::svOpenDB(path_);
    ASSERT_TRUE(conn_);
  }
  void TearDown() override {
    if (conn_) tl::svCloseDB(conn_);
    tl::oAuditTrail = previousTrail_;
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }
  QStringList Column(const QString& table, const QString& column) {
    QStringList out;
    auto rs = tl::svOpenRs(conn_, QStringLiteral("SELECT [%1] FROM [%2] ORDER BY [id]").arg(column, table),
                           QStringLiteral("ForwardReadOnly"));
    EXPECT_TRUE(rs) << tl::LastErrorText.toStdString();
    if (!rs) return out;
    for (; !rs->IsEOF(); rs->MoveNext()) out << Shown(rs->Value(0));
    tl::svCloseRS(rs);
    return out;
  }
  QStringList Prompts() const {
    QStringList out;
    for (const auto& c : messages_.calls) out << c.prompt;
    return out;
  }

  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  tl::AnalysisOutputHooks previousHooks_;
  std::shared_ptr<NumberFormsAudit> audit_ = std::make_shared<NumberFormsAudit>();
  std::shared_ptr<tl::clsAuditTrail> previousTrail_;
  std::shared_ptr<tl::ado::Connection> conn_;
  QString dir_, path_;
};

const char* const kDepositsNote =
    "Kept as text: borg: every number reads two ways (\"1.250\", \"2.500\", \"15.000\"): \"1.250\" is 1250 with a decimal "
    "comma (1.234,5) or 1%1 with a decimal point (1,234.5).\nName the form as the import's last argument: \"Comma\" "
    "(1.234,5) or \"Point\" (1,234.5).";

TEST_F(ImportNumberForms, EachFileIsReadInTheFormItShows) {
  struct Case {
    const char* locale;
    const char* file;
    const char* delimiter;
    const char* word;  // the form word of the import; empty: none
    std::vector<std::pair<const char*, QStringList>> columns;
    bool kept;  // a column kept as text, and said so
  } cases[] = {
      // The reporter's file: "32.620,19" and "7,25" decide the decimal comma for every column.
      {"nl_NL", kReported, ";", "", {{"bedrag", {"32620.19", "1000.5", "7.25"}}, {"borg", {"1250", "2500", "10125"}}}, false},
      {"de_DE", kReported, ";", "", {{"bedrag", {"32620.19", "1000.5", "7.25"}}, {"borg", {"1250", "2500", "10125"}}}, false},
      {"en_US", kReported, ";", "", {{"bedrag", {"32620.19", "1000.5", "7.25"}}, {"borg", {"1250", "2500", "10125"}}}, false},
      // Nothing decides: kept as text in a comma session without a word, read in the word's form.
      {"nl_NL", kDeposits, ";", "", {{"borg", {"\"1.250\"", "\"2.500\"", "\"15.000\""}}}, true},
      {"de_DE", kDeposits, ";", "", {{"borg", {"\"1.250\"", "\"2.500\"", "\"15.000\""}}}, true},
      {"nl_NL", kDeposits, ";", "Comma", {{"borg", {"1250", "2500", "15000"}}}, false},
      {"de_DE", kDeposits, ";", "comma", {{"borg", {"1250", "2500", "15000"}}}, false},
      {"nl_NL", kDeposits, ";", "Point", {{"borg", {"1.25", "2.5", "15"}}}, false},
      // A point session reads it with a point, as it always did; a word still names the form.
      {"en_US", kDeposits, ";", "", {{"borg", {"1.25", "2.5", "15"}}}, false},
      {"en_US", kDeposits, ";", "Comma", {{"borg", {"1250", "2500", "15000"}}}, false},
      // Both forms in one file: column by column; the column nothing decides as above.
      {"nl_NL", kMixed, ";", "", {{"a", {"1250", "7.25"}}, {"b", {"1234.5", "7919.37"}}, {"c", {"\"1.250\"", "\"2.500\""}}}, true},
      {"de_DE", kMixed, ";", "Comma", {{"a", {"1250", "7.25"}}, {"b", {"1234.5", "7919.37"}}, {"c", {"1250", "2500"}}}, false},
      {"en_US", kMixed, ";", "", {{"a", {"1250", "7.25"}}, {"b", {"1234.5", "7919.37"}}, {"c", {"1.25", "2.5"}}}, false},
      // A point after "," groups decides the point.
      {"de_DE", kPointGroups, "Comma", "", {{"amount", {"1234.5", "1.25"}}}, false},
      // Leading zeros stay text in a file of decimal commas.
      {"nl_NL", kZeros, ";", "", {{"code", {"\"007\"", "\"012\""}}, {"v", {"1.5", "2000.25"}}}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    tltest::SessionLocale session(c.locale);
    ASSERT_TRUE(session.valid()) << c.locale << " is not generated (scripts/install-deps.sh)";
    const QString what = QStringLiteral("%1 case %2 (%3)").arg(QString::fromLatin1(c.locale)).arg(n).arg(QString::fromLatin1(c.word));
    const QString csv = tltest::WriteFile(dir_ + QStringLiteral("/m%1.csv").arg(n++), c.file);
    messages_.calls.clear();
    audit_->lines.clear();
    tl::ado::DelimitedNumberForms forms;
    ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, path_, csv, QString::fromLatin1(c.delimiter), true, false,
                                         QString::fromLatin1(c.word), &forms))
        << what.toStdString() << ": " << tl::LastErrorText.toStdString();
    const QString table = tl::ResultTableName;
    for (const auto& [column, expected] : c.columns)
      EXPECT_EQ(Column(table, QString::fromLatin1(column)), expected) << what.toStdString() << " " << column;
    ASSERT_EQ(audit_->lines.size(), 1) << what.toStdString();
    const bool saidInAudit = audit_->lines.front().contains(QStringLiteral("Kept as text: "));
    const bool saidInMessage = Prompts().join(QLatin1Char('\n')).contains(QStringLiteral("Kept as text: "));
    EXPECT_EQ(saidInAudit, c.kept) << what.toStdString() << audit_->lines.front().toStdString();
    EXPECT_EQ(saidInMessage, c.kept) << what.toStdString() << Prompts().join(QLatin1Char('\n')).toStdString();
    if (c.kept) {
      ASSERT_FALSE(forms.columns.empty());
      EXPECT_TRUE(forms.columns.front().keptAsText);
    }
    if (c.file == kDeposits && c.kept) {
      const QString note = QString::fromLatin1(kDepositsNote).arg(QLocale().decimalPoint() + QStringLiteral("25"));
      EXPECT_EQ(messages_.calls.size(), 1u);
      EXPECT_EQ(Prompts().value(0), QStringLiteral("3 rows were imported from %1.\n").arg(csv) + note);
      EXPECT_EQ(audit_->lines.front(),
                table + QStringLiteral(": CSV Import Source = ") + csv + QStringLiteral("\r\n") +
                    QString(note).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    }
  }
}

// A word that names no form is refused, and nothing is made.
TEST_F(ImportNumberForms, AFormWordThatNamesNoFormIsRefused) {
  const QString csv = tltest::WriteFile(dir_ + QStringLiteral("/d.csv"), kDeposits);
  tl::ResultTableName.clear();
  EXPECT_FALSE(tl::ImportCSVTableEngine(conn_, path_, csv, QStringLiteral(";"), true, false, QStringLiteral("Komma")));
  EXPECT_EQ(tl::LastErrorText, QStringLiteral("ImportCSVTable: the form of the numbers is \"Comma\" or \"Point\", not \"Komma\"."));
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("dcsv")));
}

// Asked in a comma session: the answer reads the column, Cancel makes no table.
TEST_F(ImportNumberForms, AnUndecidedColumnIsAskedAboutWhereThereIsSomeoneToAsk) {
  tltest::SessionLocale dutch("nl_NL");
  ASSERT_TRUE(dutch.valid());
  const QString csv = tltest::WriteFile(dir_ + QStringLiteral("/ask.csv"), kDeposits);
  std::vector<tl::ado::UndecidedNumberColumn> asked;
  tl::ado::DelimitedNumberForms forms;
  forms.ask = [&asked](const std::vector<tl::ado::UndecidedNumberColumn>& columns) {
    asked = columns;
    return std::optional<tl::FileNumberForm>(tl::FileNumberForm::Comma);
  };
  ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, path_, csv, QStringLiteral(";"), true, false, QString(), &forms));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].name, QStringLiteral("borg"));
  EXPECT_EQ(asked[0].texts, (QStringList{QStringLiteral("1.250"), QStringLiteral("2.500"), QStringLiteral("15.000")}));
  EXPECT_EQ(asked[0].commaReading, 1250);
  EXPECT_EQ(asked[0].pointReading, 1.25);
  EXPECT_EQ(forms.readAs, tl::FileNumberForm::Comma);
  EXPECT_EQ(Column(tl::ResultTableName, QStringLiteral("borg")), (QStringList{"1250", "2500", "15000"}));
  EXPECT_EQ(tl::UndecidedImportQuestion(asked),
            QStringLiteral("borg: every number reads two ways (\"1.250\", \"2.500\", \"15.000\"): \"1.250\" is 1250 with a "
                           "decimal comma (1.234,5) or 1,25 with a decimal point (1,234.5).\n\nWhich form do the file's "
                           "numbers have?"));

  forms.ask = [](const std::vector<tl::ado::UndecidedNumberColumn>&) { return std::optional<tl::FileNumberForm>(); };
  tl::ResultTableName.clear();
  messages_.calls.clear();
  const QString again = tltest::WriteFile(dir_ + QStringLiteral("/cancel.csv"), kDeposits);
  EXPECT_FALSE(tl::ImportCSVTableEngine(conn_, path_, again, QStringLiteral(";"), true, false, QString(), &forms));
  EXPECT_EQ(tl::LastErrorNumber, tl::ado::err::kCancelled);
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("cancelcsv")));
}

// Joined files are one file: a deciding text in the second decides the first's numbers too; each
// file alone is read by its own texts.
TEST_F(ImportNumberForms, JoinedFilesAreReadAsOneFile) {
  tltest::SessionLocale german("de_DE");
  ASSERT_TRUE(german.valid());
  const QString first = tltest::WriteFile(dir_ + QStringLiteral("/part1.csv"), "id;bedrag;borg\r\n1;1.000;1.250\r\n");
  const QString second = tltest::WriteFile(dir_ + QStringLiteral("/part2.csv"), "id;bedrag;borg\r\n2;7,25;2.500\r\n");
  const QString joined = dir_ + QStringLiteral("/joined.csv");
  ASSERT_TRUE(tl::AppendCSVFilesEngine(joined, {QString(), first, second}, 2, true));
  ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, path_, joined, QStringLiteral(";"), true, false));
  EXPECT_EQ(Column(tl::ResultTableName, QStringLiteral("bedrag")), (QStringList{"1000", "7.25"}));
  EXPECT_EQ(Column(tl::ResultTableName, QStringLiteral("borg")), (QStringList{"1250", "2500"}));
  ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, path_, first, QStringLiteral(";"), true, false));
  EXPECT_EQ(Column(tl::ResultTableName, QStringLiteral("borg")), (QStringList{"\"1.250\""}));
}

// The shared rule's file decision, case by case (comma form first, point form second).
TEST(FileNumberFormsRule, DecidesTheFileAsAWholeThenColumnByColumn) {
  using tl::ColumnNumberChoice;
  auto tally = [](int commaOnly, int pointOnly, int twoWays) {
    tl::NumberFormTally t;
    for (int i = 0; i < commaOnly; ++i) t.Count(true, false, false);
    for (int i = 0; i < pointOnly; ++i) t.Count(false, true, false);
    for (int i = 0; i < twoWays; ++i) t.Count(true, true, true);
    return t;
  };
  struct Case {
    std::vector<tl::NumberFormTally> columns;
    bool commaOnTie;
    std::vector<ColumnNumberChoice> expected;
  } cases[] = {
      {{tally(1, 0, 0), tally(0, 0, 3)}, false, {ColumnNumberChoice::Comma, ColumnNumberChoice::Comma}},
      {{tally(0, 2, 0), tally(0, 0, 3)}, true, {ColumnNumberChoice::Point, ColumnNumberChoice::Point}},
      {{tally(1, 0, 1), tally(0, 1, 1), tally(0, 0, 2)},
       true,
       {ColumnNumberChoice::Comma, ColumnNumberChoice::Point, ColumnNumberChoice::Undecided}},
      {{tally(1, 1, 0), tally(1, 1, 0)}, true, {ColumnNumberChoice::Comma, ColumnNumberChoice::Comma}},
      {{tally(2, 1, 0), tally(1, 2, 0)}, false, {ColumnNumberChoice::Comma, ColumnNumberChoice::Point}},
      {{tally(0, 0, 1), tally(0, 0, 0)}, true, {ColumnNumberChoice::Undecided, ColumnNumberChoice::Either}},
  };
  int n = 0;
  for (const Case& c : cases) EXPECT_EQ(tl::FileNumberForms(c.columns, c.commaOnTie), c.expected) << "case " << n++;
}

// The reader of a file's texts in each form.
TEST(FileNumberFormsRule, ReadsATextInEachForm) {
  tltest::SessionLocale dutch("nl_NL");
  ASSERT_TRUE(dutch.valid());
  const tl::FileNumberReader reader;
  struct Case {
    const char* text;
    std::optional<double> comma, point;
  } cases[] = {
      {"32.620,19", 32620.19, std::nullopt}, {"7,25", 7.25, std::nullopt},     {"1.250", 1250, 1.25},
      {"1,250", 1.25, 1250},                 {"1,234.50", std::nullopt, 1234.5}, {"7919.37", std::nullopt, 7919.37},
      {"-1.000,50", -1000.5, std::nullopt},  {"0.750", std::nullopt, 0.75},    {"12", 12, 12},
      {"007", std::nullopt, std::nullopt},   {"1e5", std::nullopt, std::nullopt}, {"+5", 5, 5},
      {"2023-01-05", std::nullopt, std::nullopt}, {"1234567890123456", std::nullopt, std::nullopt},
      {"1.2.3", std::nullopt, std::nullopt}, {",5", std::nullopt, std::nullopt}, {"5,", std::nullopt, std::nullopt},
      // Malformed: a separator with nothing after it decides nothing.
      {"1,234.", std::nullopt, std::nullopt}, {"1.234,", std::nullopt, std::nullopt},
      // The forms accounting programs write.
      {"1.250,00-", -1250, std::nullopt},    {"(1,234.56)", std::nullopt, -1234.56}, {"+7,5", 7.5, std::nullopt},
      {"1 234,56", 1234.56, std::nullopt},   {"1\xC2\xA0" "234", 1234, 1234}, {"1\xE2\x80\xAF" "234.5", std::nullopt, 1234.5},
      {"1'234.50", std::nullopt, 1234.5},    {"\xE2\x82\xAC 1.234,56", 1234.56, std::nullopt},
      {"1.234,56 EUR", 1234.56, std::nullopt}, {"$1,234.56", std::nullopt, 1234.56}, {"-$5", -5, -5},
      {"(5", std::nullopt, std::nullopt},    {"5)", std::nullopt, std::nullopt}, {"-5-", std::nullopt, std::nullopt},
      {"(-5)", std::nullopt, std::nullopt},  {"1.234 567", std::nullopt, std::nullopt}, {"1 23", std::nullopt, std::nullopt},
      {"\xE2\x82\xAC \xE2\x82\xAC 5", std::nullopt, std::nullopt}, {"12 Main", std::nullopt, std::nullopt},
      // One currency a text, before or after its digits.
      {"$5 EUR", std::nullopt, std::nullopt}, {"5 EUR EUR", std::nullopt, std::nullopt}, {"5 \xE2\x82\xAC", 5, 5},
      {"28.03.26", std::nullopt, std::nullopt}, {"NULL", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const QByteArray t(c.text);
    EXPECT_EQ(reader.Read(tl::FileNumberForm::Comma, t.constData(), static_cast<int>(t.size())), c.comma) << c.text;
    EXPECT_EQ(reader.Read(tl::FileNumberForm::Point, t.constData(), static_cast<int>(t.size())), c.point) << c.text;
    // The one-pass classification answers as the two readings do.
    const tl::FileNumberText f = tl::ClassifyFileNumber(t.constData(), static_cast<int>(t.size()));
    EXPECT_EQ(f.comma, c.comma.has_value()) << c.text;
    EXPECT_EQ(f.point, c.point.has_value()) << c.text;
    EXPECT_EQ(f.twoWays, c.comma && c.point && *c.comma != *c.point) << c.text;
  }
  for (const char* word : {"NULL", "null", "N/A", "n/a", "#N/A"}) EXPECT_TRUE(tl::IsNullWord(word)) << word;
  for (const char* word : {"Null", "NA", "-", ""}) EXPECT_FALSE(tl::IsNullWord(word)) << word;
}

}  // namespace
}  // namespace csvforms
