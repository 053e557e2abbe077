// Files written by other programs read as their writers meant them, in English, German, Dutch and
// French sessions, through the macro member and through the import dialog (its preview included,
// what a person presses going through the window system): 8-bit text read as Windows-1252 and
// said, every value deciding the file's form of numbers whatever its column becomes, malformed
// numbers deciding nothing, the forms accounting programs write read as numbers, placeholders
// read as Null, the session's short dates with a two-digit year read as dates, a header with
// letters beyond ASCII, and no column read or kept without a word.
#include "importexport/ImportCSV.h"
#include "importexport/ui/ImportForms.h"
#include "importexport/ui/frmImportCSV.h"

#include "analysis/common/AnalysisOutput.h"
#include "audit/clsAuditTrail.h"
#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "brivex/AnalysisWiring.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/NumberForms.h"
#include "shared/PlatformServices.h"
#include "shared/Settings.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormRegistry.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/results/frmBrowseTable.h"

#include "support/SessionLocale.h"
#include "support/TestEnv.h"
#include "support/TypeInWindow.h"
#include "support/WhenModal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace outsidefiles {
namespace {

using tl::Variant;

QString Q(const char* s) { return QString::fromUtf8(s); }

// A value as the test names it: a number in machine text, a date as "D" and its day number, a
// text in quotes, Null as "Null".
QString Shown(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return Q("Null");
  if (v.IsDate()) return Q("D") + tl::MachineNumber(v.ToDouble());
  if (v.IsNumber()) return tl::MachineNumber(v.ToDouble());
  return QLatin1Char('"') + v.ToString() + QLatin1Char('"');
}

QString Day(int y, int m, int d) { return Q("D") + QString::number(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

class CapturedAudit : public tl::clsAuditTrail {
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

bool CommaLocale(const char* locale) { return std::string(locale) != "en_US"; }

// One column's values: in a comma session by the member (no form word), in a point session, and
// through the dialog in a comma session where its question is answered "Comma" (empty: as the
// member reads it).
struct Expected {
  const char* column;
  std::function<QStringList(const char* locale)> member;
  std::function<QStringList(const char* locale)> asked = nullptr;
};

// One file of the table.
struct FileCase {
  const char* name;  // the file's name (ASCII), and its table's: the name less its point
  QByteArray bytes;
  std::vector<Expected> columns;
  // What the import says when it ends (each text, or none where empty), by session kind.
  std::function<QStringList(const char* locale)> said;
  // What the table's audit line says besides its source.
  std::function<QStringList(const char* locale)> audit;
  bool undecided = false;  // a comma session's dialog asks about it
};

QStringList Same(std::initializer_list<const char*> values) {
  QStringList out;
  for (const char* v : values) out << Q(v);
  return out;
}

std::vector<FileCase> Files() {
  auto all = [](QStringList values) { return [values](const char*) { return values; }; };
  auto none = [](const char*) { return QStringList(); };
  std::vector<FileCase> files;
  // A Windows file: „Zitat“ €5 as its writer meant them, and said.
  files.push_back({"ansi.csv",
                   QByteArray("Nr;Text;Betrag\r\n1;\x84Zitat\x93 \x80" "5;1,00\r\n2;M\xFCller;2,50\r\n"),
                   {{"Text", all({Q("\"\u201EZitat\u201C \u20AC5\""), Q("\"M\u00FCller\"")})},
                    {"Betrag", all(Same({"1", "2.5"}))}},
                   none,
                   all({Q("Read as Windows-1252: the file is 8-bit text, not UTF-8.")})});
  // "NULL" among numbers is Null, and the amount's "32.620,19" decides the file for the deposits.
  files.push_back({"nulls.csv",
                   "id;amount;deposit\r\n1;32.620,19;1.250\r\n2;NULL;2.500\r\n",
                   {{"amount", all(Same({"32620.19", "Null"}))}, {"deposit", all(Same({"1250", "2500"}))}},
                   none,
                   all({Q("amount: Null for 1 \"NULL\" or \"N/A\".")})});
  // A trailing minus is a negative number and leaves Menge undecided, as without it.
  files.push_back(
      {"minus.csv",
       "Menge;Betrag;Kurs\r\n1.250;1.234,56-;1.0850\r\n2.500;99,00;1.0921\r\n",
       {{"Menge",
         [](const char* l) { return CommaLocale(l) ? Same({"\"1.250\"", "\"2.500\""}) : Same({"1.25", "2.5"}); },
         [](const char*) { return Same({"1250", "2500"}); }},
        {"Betrag", all(Same({"-1234.56", "99"}))},
        {"Kurs", all(Same({"1.085", "1.0921"}))}},
       [](const char* l) {
         return QStringList{CommaLocale(l) ? Q("Kept as text: Menge: every number reads two ways")
                                           : Q("Read with a decimal point: Menge: every number reads two ways")};
       },
       none,
       true});
  // A malformed number decides nothing.
  files.push_back(
      {"malformed.csv",
       "a;b\r\n1.250;1,234.\r\n2.500;7\r\n",
       {{"a",
         [](const char* l) { return CommaLocale(l) ? Same({"\"1.250\"", "\"2.500\""}) : Same({"1.25", "2.5"}); },
         [](const char*) { return Same({"1250", "2500"}); }},
        {"b", all(Same({"\"1,234.\"", "\"7\""}))}},
       [](const char* l) { return QStringList{CommaLocale(l) ? Q("Kept as text: a: ") : Q("Read with a decimal point: a: ")}; },
       none,
       true});
  // The only deciding value is on the last line, in a column that ends as text.
  files.push_back({"lastline.csv",
                   "id;v;w\r\n1;1.250;x\r\n2;2.500;y\r\n3;1.000;3,5\r\n",
                   {{"v", all(Same({"1250", "2500", "1000"}))}, {"w", all(Same({"\"x\"", "\"y\"", "\"3,5\""}))}},
                   none,
                   none});
  // Accounting forms with a decimal comma, and the session's own short dates.
  files.push_back(
      {"ledger.csv",
       QByteArray("id;minus;plus;blank;nbsp;eur;code;nul;datum\r\n"
                  "1;1.250,00-;+7,5;1 234,56;1\xC2\xA0" "234,56;\xE2\x82\xAC 1.234,56;1.234,56 EUR;NULL;28.03.26\r\n"
                  "2;99,00;+2,25;12 345,00;2\xC2\xA0" "000,00;\xE2\x82\xAC 5,00;7,00 EUR;12,5;01.04.26\r\n"),
       {{"minus", all(Same({"-1250", "99"}))},
        {"plus", all(Same({"7.5", "2.25"}))},
        {"blank", all(Same({"1234.56", "12345"}))},
        {"nbsp", all(Same({"1234.56", "2000"}))},
        {"eur", all(Same({"1234.56", "5"}))},
        {"code", all(Same({"1234.56", "7"}))},
        {"nul", all(Same({"Null", "12.5"}))},
        {"datum",
         [](const char* l) {
           return std::string(l) == "de_DE" ? QStringList{Day(2026, 3, 28), Day(2026, 4, 1)} : Same({"\"28.03.26\"", "\"01.04.26\""});
         }}},
       none,
       all({Q("eur: every number carries \"\u20AC\"."), Q("code: every number carries \"EUR\"."),
            Q("nul: Null for 1 \"NULL\" or \"N/A\".")})});
  // Accounting forms with a decimal point.
  files.push_back({"points.csv",
                   QByteArray("id;paren;apos;nnbsp;usd\r\n1;(1,234.56);1'234.50;1\xE2\x80\xAF" "234.5;$1,234.56\r\n"
                              "2;12.5;2'000.00;3\xE2\x80\xAF" "000.25;$7.00\r\n"),
                   {{"paren", all(Same({"-1234.56", "12.5"}))},
                    {"apos", all(Same({"1234.5", "2000"}))},
                    {"nnbsp", all(Same({"1234.5", "3000.25"}))},
                    {"usd", all(Same({"1234.56", "7"}))}},
                   none,
                   all({Q("usd: every number carries \"$\".")})});
  // A column name with a letter beyond ASCII is a name.
  files.push_back({"names.csv",
                   "Nr;W\xC3\xA4hrung;Betrag\r\n1;EUR;1,50\r\n2;CHF;2,00\r\n",
                   {{"W\xC3\xA4hrung", all(Same({"\"EUR\"", "\"CHF\""}))}, {"Betrag", all(Same({"1.5", "2"}))}},
                   none,
                   none});
  // A column kept as text though most of its values are numbers is said.
  files.push_back({"mostly.csv",
                   "id;amount\r\n1;12,50\r\n2;7,25\r\n3;n.a.\r\n",
                   {{"amount", all(Same({"\"12,50\"", "\"7,25\"", "\"n.a.\""}))}},
                   all({Q("Kept as text: amount: 1 of its 3 values are no numbers (\"n.a.\"); the others are.")}),
                   all({Q("Kept as text: amount: 1 of its 3 values are no numbers (\"n.a.\"); the others are.")})});
  return files;
}

const char* const kLocales[] = {"en_US", "de_DE", "nl_NL", "fr_FR"};

class OutsideFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages);
    previousStatus_ = tl::SetStatusSink(&status_);
    tl::AnalysisOutputHooks hooks;
    hooks.keepTable = [](const QString&) {};
    previousHooks_ = tl::SetAnalysisOutputHooks(hooks);
    previousTrail_ = tl::oAuditTrail;
    tl::oAuditTrail = audit_;
    previousShower_ = tl::SetPreviewShower([this](QWidget* window, QWidget*) {
      preview.clear();
      previewNotes.clear();
      auto* browse = qobject_cast<tl::frmBrowseTable*>(window);
      if (!browse || !browse->Grid || !browse->Grid->model()) return;
      if (auto* notes = browse->findChild<QLabel*>(Q("lblImportNotes"))) previewNotes = notes->text();
      QAbstractItemModel* model = browse->Grid->model();
      for (int c = 0; c < model->columnCount(); ++c) {
        const QString name = model->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < model->rowCount(); ++r)
          preview[name] << Shown(model->data(model->index(r, c), tl::kGridValueRole).value<tl::Variant>());
      }
    });
    dir = tltest::FreshDir(Q("outside"));
    path = dir + Q("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path).ok());
    conn = tl::svOpenDB(path);
    ASSERT_TRUE(conn);
    tl::DeleteSettingSection(Q("Settings"));
    tl::WireAnalyses();
    tl::oTallomirO = std::make_shared<tl::clsTallomirO>();
    tl::oTallomirO->oConn = conn;
    tl::SetAutomationObject(tl::oTallomirO);
  }
  void TearDown() override {
    tl::SetAutomationObject(nullptr);
    tl::oTallomirO.reset();
    if (conn) tl::svCloseDB(conn);
    tl::SetPreviewShower(previousShower_);
    tl::oAuditTrail = previousTrail_;
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }
  QStringList Column(const QString& table, const QString& column) {
    QStringList out;
    auto rs = tl::svOpenRs(conn, QStringLiteral("SELECT [%1] FROM [%2] ORDER BY rowid").arg(column, table),
                           QStringLiteral("ForwardReadOnly"));
    EXPECT_TRUE(rs) << tl::LastErrorText.toStdString();
    if (!rs) return out;
    for (; !rs->IsEOF(); rs->MoveNext()) out << Shown(rs->Value(0));
    tl::svCloseRS(rs);
    return out;
  }
  QString Prompts() const {
    QStringList out;
    for (const auto& c : messages.calls) out << c.prompt;
    return out.join(Q("\n"));
  }
  void DropTable(const QString& table) {
    if (tl::svTableExists(conn, table)) ASSERT_TRUE(tl::svExecSQL(conn, QStringLiteral("Drop Table [%1]").arg(table)));
  }
  void Reset(const QString& table) {
    DropTable(table);
    messages.calls.clear();
    audit_->lines.clear();
    preview.clear();
    previewNotes.clear();
  }
  // What the import said and recorded, checked against the case.
  void CheckSaid(const FileCase& f, const char* locale, const std::string& what, bool dialog) {
    for (const QString& text : f.said(locale))
      if (!(dialog && f.undecided && CommaLocale(locale)))
        EXPECT_TRUE(Prompts().contains(text)) << what << " says " << text.toStdString() << " in " << Prompts().toStdString();
    if (f.said(locale).isEmpty() && !(f.undecided && CommaLocale(locale)))
      EXPECT_TRUE(Prompts().isEmpty()) << what << Prompts().toStdString();
    ASSERT_EQ(audit_->lines.size(), 1u) << what;
    for (const QString& text : f.audit(locale))
      EXPECT_TRUE(audit_->lines.front().contains(text)) << what << " records " << text.toStdString() << " in "
                                                        << audit_->lines.front().toStdString();
  }

  tl::RecordingMessageSink messages;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  tl::AnalysisOutputHooks previousHooks_;
  std::shared_ptr<CapturedAudit> audit_ = std::make_shared<CapturedAudit>();
  std::shared_ptr<tl::clsAuditTrail> previousTrail_;
  tl::PreviewShower previousShower_;
  std::map<QString, QStringList> preview;
  QString previewNotes;
  QString dir, path;
  std::shared_ptr<tl::ado::Connection> conn;
};

QString TableOf(const char* file) { return QString::fromLatin1(file).remove(QLatin1Char('.')); }

// Each file through the macro member, in each session: the columns as the file's writer meant
// them, and what the import says and records.
TEST_F(OutsideFiles, EachFileThroughTheMacroMember) {
  for (const char* locale : kLocales) {
    tltest::SessionLocale session(locale);
    ASSERT_TRUE(session.valid()) << locale;
    tl::LoadShortDateFormat();
    for (const FileCase& f : Files()) {
      const std::string what = std::string(locale) + " " + f.name + " member";
      const QString file = tltest::WriteFile(dir + Q("/") + Q(f.name), f.bytes);
      Reset(TableOf(f.name));
      tl::RunScriptText(Q("member"), QStringLiteral("If Not tlm.ImportCSVTable(\"%1\", \"%2\", \";\", True) Then Err.Raise 5\r\n")
                                         .arg(path, file));
      ASSERT_EQ(tl::ScriptErrorNumber, 0) << what << tl::ScriptErrorDescription.toStdString();
      for (const Expected& c : f.columns)
        EXPECT_EQ(Column(TableOf(f.name), Q(c.column)), c.member(locale)) << what << " " << c.column;
      CheckSaid(f, locale, what, false);
    }
  }
  tl::LoadShortDateFormat();
}

// Each file through the dialog, in each session: the file typed into its box, the header and
// delimiter as detected, the encoding said under the boxes, the preview showing what the import
// stores and what it will say, and the import; a file that asks is answered "Comma".
TEST_F(OutsideFiles, EachFileThroughTheDialogAndItsPreview) {
  for (const char* locale : kLocales) {
    tltest::SessionLocale session(locale);
    ASSERT_TRUE(session.valid()) << locale;
    tl::LoadShortDateFormat();
    for (const FileCase& f : Files()) {
      const std::string what = std::string(locale) + " " + f.name + " dialog";
      const QString file = tltest::WriteFile(dir + Q("/") + Q(f.name), f.bytes);
      Reset(TableOf(f.name));
      const bool asks = f.undecided && CommaLocale(locale);
      auto expected = [&](const Expected& c) { return asks && c.asked ? c.asked(locale) : c.member(locale); };
      {
        tl::frmImportCSV d;
        ASSERT_TRUE(d.Initialize({tl::ObjectVariant(conn), Variant(QString()), tl::WidgetVariant(nullptr)}));
        d.databasePath = path;
        d.countdownSeconds = 0;
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        tltest::TypeInto(d.txtCSVFile, file);
        EXPECT_EQ(d.cmbDelimiters->currentText(), Q(";")) << what;
        EXPECT_TRUE(d.chkHeaders->isChecked()) << what;
        const bool ansi = f.bytes.contains('\x84');
        EXPECT_EQ(d.lblReadAs->text(), ansi ? Q("Text read as Windows-1252.") : Q("Text read as UTF-8.")) << what;
        QString asked;
        if (asks)
          tltest::WhenModal([&asked](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            asked = box->text();
            tltest::Press(box->findChild<QAbstractButton*>(Q("cmdCommaForm")));
          });
        tltest::Press(d.cmdPreviewCSV);
        EXPECT_EQ(asked.isEmpty(), !asks) << what << asked.toStdString();
        for (const Expected& c : f.columns) EXPECT_EQ(preview[Q(c.column)], expected(c)) << what << " preview " << c.column;
        for (const QString& text : f.audit(locale)) EXPECT_TRUE(previewNotes.contains(text)) << what << previewNotes.toStdString();
        if (!asks)
          for (const QString& text : f.said(locale)) EXPECT_TRUE(previewNotes.contains(text)) << what << previewNotes.toStdString();
        EXPECT_TRUE(d.lblReadAs->text().startsWith(ansi ? Q("Text read as Windows-1252.") : Q("Text read as UTF-8.")))
            << what;
        tltest::Press(d.cmdImport);
        EXPECT_EQ(d.result(), QDialog::Accepted) << what << Prompts().toStdString();
      }
      for (const Expected& c : f.columns) EXPECT_EQ(Column(TableOf(f.name), Q(c.column)), expected(c)) << what << " " << c.column;
      CheckSaid(f, locale, what, true);
    }
  }
  tl::LoadShortDateFormat();
}

}  // namespace
}  // namespace outsidefiles
