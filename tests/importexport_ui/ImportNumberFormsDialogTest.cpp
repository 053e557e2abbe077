// The delimited import reads a file's numbers in the form the file shows, through its dialog and
// through the macro members, in Dutch and German sessions (and an English one for the point):
// the dialog's preview shows the numbers as they will be stored, a file whose numbers nothing
// decides is asked about (through the window system) and the answer recorded as the import's
// form word, and the recorded lines replay to the same table; a macro line without the word keeps
// such a column as text and says so, one with it reads the named form.
#include "importexport/ImportCSV.h"
#include "importexport/ui/ImportForms.h"
#include "importexport/ui/frmImportCSV.h"

#include "analysis/common/AnalysisOutput.h"
#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "brivex/AnalysisWiring.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/Settings.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormRegistry.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/results/frmBrowseTable.h"

#include "support/SessionLocale.h"
#include "support/TestEnv.h"
#include "support/TypeInWindow.h"
#include "support/WhenModal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

// Readable failures: texts as texts.
#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace csvformsui {
namespace {

using tl::Variant;

QString Q(const char* s) { return QString::fromUtf8(s); }

const char* const kReported = "id;bedrag;borg\r\n1;32.620,19;1.250\r\n2;1.000,50;2.500\r\n3;7,25;10.125\r\n";
const char* const kDeposits = "id;borg\r\n1;1.250\r\n2;2.500\r\n3;15.000\r\n";
const char* const kMixed = "id;a;b;c\r\n1;1.250;1,234.50;1.250\r\n2;7,25;7919.37;2.500\r\n";

// A value as the test names it: a number in machine text ("1250"), a text in quotes ("\"1.250\"").
QString Shown(const Variant& v) {
  if (v.IsNumber()) return tl::MachineNumber(v.ToDouble());
  return QLatin1Char('"') + v.ToString() + QLatin1Char('"');
}

class NumberFormsUi : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages);
    previousStatus_ = tl::SetStatusSink(&status_);
    tl::AnalysisOutputHooks hooks;
    hooks.keepTable = [](const QString&) {};
    previousHooks_ = tl::SetAnalysisOutputHooks(hooks);
    previousRecorder_ = tl::SetScriptLineRecorder([this](const QString& line) { recorded << line; });
    previousShower_ = tl::SetPreviewShower([this](QWidget* window, QWidget*) {
      // The preview's rows as its recordset holds them, column by column.
      // The preview's cells as its grid holds their values, column by column.
      preview.clear();
      auto* browse = qobject_cast<tl::frmBrowseTable*>(window);
      if (!browse || !browse->Grid || !browse->Grid->model()) return;
      QAbstractItemModel* model = browse->Grid->model();
      for (int c = 0; c < model->columnCount(); ++c) {
        const QString name = model->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < model->rowCount(); ++r)
          preview[name] << Shown(model->data(model->index(r, c), tl::kGridValueRole).value<tl::Variant>());
      }
    });
    tl::bMacroRecording = true;
    dir = tltest::FreshDir(Q("forms-ui"));
    path = dir + Q("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path).ok());
    conn = tl::svOpenDB(path);
    ASSERT_TRUE(conn);
    tl::DeleteSettingSection(Q("Settings"));
    // The members run on this connection, as on the automation object's of a run.
    tl::WireAnalyses();
    tl::oTallomirO = std::make_shared<tl::clsTallomirO>();
    tl::oTallomirO->oConn = conn;
    tl::SetAutomationObject(tl::oTallomirO);
  }
  void TearDown() override {
    tl::SetAutomationObject(nullptr);
    tl::oTallomirO.reset();
    tl::bMacroRecording = false;
    if (conn) tl::svCloseDB(conn);
    tl::SetPreviewShower(previousShower_);
    tl::SetScriptLineRecorder(previousRecorder_);
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }
  QStringList Column(const QString& table, const QString& column) {
    QStringList out;
    auto rs = tl::svOpenRs(conn, QStringLiteral("SELECT [%1] FROM [%2] ORDER BY [id]").arg(column, table),
                           QStringLiteral("ForwardReadOnly"));
    EXPECT_TRUE(rs) << tl::LastErrorText.toStdString();
    if (!rs) return out;
    for (; !rs->IsEOF(); rs->MoveNext()) out << Shown(rs->Value(0));
    tl::svCloseRS(rs);
    return out;
  }
  QStringList Prompts() const {
    QStringList out;
    for (const auto& c : messages.calls) out << c.prompt;
    return out;
  }
  void DropTable(const QString& table) {
    if (tl::svTableExists(conn, table)) ASSERT_TRUE(tl::svExecSQL(conn, QStringLiteral("Drop Table [%1]").arg(table)));
  }
  // The import dialog shown, the file typed into its box through its window.
  std::unique_ptr<tl::frmImportCSV> ShownDialog(const QString& file) {
    auto d = std::make_unique<tl::frmImportCSV>();
    EXPECT_TRUE(d->Initialize({tl::ObjectVariant(conn), Variant(QString()), tl::WidgetVariant(nullptr)}));
    d->databasePath = path;
    d->countdownSeconds = 0;
    d->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    tltest::TypeInto(d->txtCSVFile, file);
    EXPECT_EQ(d->txtCSVFile->text(), file);
    EXPECT_EQ(d->cmbDelimiters->currentText(), Q(";"));
    EXPECT_TRUE(d->chkHeaders->isChecked());
    return d;
  }
  // Presses a button of the question the next step asks, through its window, and keeps its text.
  void AnswerNextQuestion(const char* button, QString* asked) {
    tltest::WhenModal([button, asked](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
      *asked = box->text();
      QAbstractButton* press = *button ? box->findChild<QAbstractButton*>(Q(button)) : box->button(QMessageBox::Cancel);
      ASSERT_NE(press, nullptr) << button;
      tltest::Press(press);
    });
  }

  tl::RecordingMessageSink messages;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  tl::AnalysisOutputHooks previousHooks_;
  tl::ScriptLineRecorder previousRecorder_;
  tl::PreviewShower previousShower_;
  QStringList recorded;
  std::map<QString, QStringList> preview;
  QString dir, path;
  std::shared_ptr<tl::ado::Connection> conn;
};

// The reporter's file through the dialog: the preview and the table hold borg as 1250, 2500,
// 10125 and bedrag as 32620.19, 1000.5, 7.25; nothing is asked, and the recorded line names no
// form. The same file through the macro member gives the same table.
TEST_F(NumberFormsUi, TheReportedFileReadsAsItShowsThroughTheDialogAndTheMember) {
  for (const char* locale : {"nl_NL", "de_DE"}) {
    tltest::SessionLocale session(locale);
    ASSERT_TRUE(session.valid()) << locale;
    const QString file = tltest::WriteFile(dir + Q("/m.csv"), kReported);
    DropTable(Q("mcsv"));
    recorded.clear();
    messages.calls.clear();
    preview.clear();
    const QStringList borg{Q("1250"), Q("2500"), Q("10125")};
    const QStringList bedrag{Q("32620.19"), Q("1000.5"), Q("7.25")};
    {
      auto d = ShownDialog(file);
      tltest::Press(d->cmdPreviewCSV);
      EXPECT_EQ(preview[Q("borg")], borg) << locale;
      EXPECT_EQ(preview[Q("bedrag")], bedrag) << locale;
      tltest::Press(d->cmdImport);
      EXPECT_EQ(d->result(), QDialog::Accepted) << Prompts().join(Q("\n")).toStdString();
    }
    EXPECT_TRUE(messages.calls.empty()) << Prompts().join(Q("\n")).toStdString();
    EXPECT_EQ(Column(Q("mcsv"), Q("borg")), borg) << locale;
    EXPECT_EQ(Column(Q("mcsv"), Q("bedrag")), bedrag) << locale;
    ASSERT_EQ(recorded.size(), 6) << recorded.join(Q("\n")).toStdString();
    EXPECT_EQ(recorded[3], Q("\tTrue) Then"));

    DropTable(Q("mcsv"));
    tl::RunScriptText(Q("member"), QStringLiteral("r = tlm.ImportCSVTable(\"%1\", \"%2\", \";\", True)\r\n"
                                                  "If Not r Then Err.Raise 5\r\n").arg(path, file));
    EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString();
    EXPECT_EQ(Column(Q("mcsv"), Q("borg")), borg) << locale;
    EXPECT_EQ(Column(Q("mcsv"), Q("bedrag")), bedrag) << locale;
  }
}

// A file whose numbers nothing decides: the dialog asks before its preview (the question names
// the texts and both readings), the preview and the import read the form pressed without asking
// again, the recorded line names it, and the recorded lines replay to the same table. Asked at
// the import when there was no preview; Cancel makes no table and records nothing.
TEST_F(NumberFormsUi, AFileWhoseNumbersNothingDecidesIsAskedAboutAndTheAnswerRecorded) {
  struct Case {
    const char* locale;
    bool previewFirst;
    const char* button;  // empty: Cancel
    const char* word;
    QStringList borg;
  } cases[] = {
      {"nl_NL", true, "cmdCommaForm", "Comma", {Q("1250"), Q("2500"), Q("15000")}},
      {"de_DE", true, "cmdPointForm", "Point", {Q("1.25"), Q("2.5"), Q("15")}},
      {"nl_NL", false, "cmdPointForm", "Point", {Q("1.25"), Q("2.5"), Q("15")}},
      {"de_DE", false, "cmdCommaForm", "Comma", {Q("1250"), Q("2500"), Q("15000")}},
      {"nl_NL", false, "", "", {}},
      {"de_DE", true, "", "", {}},
  };
  for (const Case& c : cases) {
    tltest::SessionLocale session(c.locale);
    ASSERT_TRUE(session.valid()) << c.locale;
    const std::string what = std::string(c.locale) + (c.previewFirst ? " preview " : " import ") + c.button;
    const QString file = tltest::WriteFile(dir + Q("/deposits.csv"), kDeposits);
    DropTable(Q("depositscsv"));
    recorded.clear();
    messages.calls.clear();
    preview.clear();
    const QString question = QStringLiteral(
        "borg: every number reads two ways (\"1.250\", \"2.500\", \"15.000\"): \"1.250\" is 1250 with a decimal comma "
        "(1.234,5) or 1%1 with a decimal point (1,234.5).\n\nWhich form do the file's numbers have?")
                                 .arg(QLocale().decimalPoint() + Q("25"));
    {
      auto d = ShownDialog(file);
      QString asked;
      if (c.previewFirst) {
        AnswerNextQuestion(c.button, &asked);
        tltest::Press(d->cmdPreviewCSV);
        EXPECT_EQ(asked, question) << what;
        if (!*c.button) {
          // Cancel: no preview, the dialog back as it was.
          EXPECT_TRUE(preview.empty()) << what;
          EXPECT_TRUE(d->isVisible()) << what;
          d->cmdClose->click();
          EXPECT_FALSE(tl::svTableExists(conn, Q("depositscsv"))) << what;
          continue;
        }
        EXPECT_EQ(preview[Q("borg")], c.borg) << what;
        asked.clear();
        tltest::Press(d->cmdImport);  // nothing asked again
        EXPECT_TRUE(asked.isEmpty()) << what;
      } else {
        AnswerNextQuestion(c.button, &asked);
        tltest::Press(d->cmdImport);
        EXPECT_EQ(asked, question) << what;
      }
      if (!*c.button) {
        EXPECT_NE(d->result(), QDialog::Accepted) << what;
        EXPECT_TRUE(d->isVisible()) << what;
        d->cmdClose->click();
      } else {
        EXPECT_EQ(d->result(), QDialog::Accepted) << what << Prompts().join(Q("\n")).toStdString();
      }
    }
    if (!*c.button) {
      EXPECT_FALSE(tl::svTableExists(conn, Q("depositscsv"))) << what;
      EXPECT_TRUE(recorded.isEmpty()) << what;
      continue;
    }
    EXPECT_EQ(Column(Q("depositscsv"), Q("borg")), c.borg) << what;
    ASSERT_EQ(recorded.size(), 7) << recorded.join(Q("\n")).toStdString();
    EXPECT_EQ(recorded[3], Q("\tTrue, _"));
    EXPECT_EQ(recorded[4], QStringLiteral("\t\"%1\") Then").arg(Q(c.word)));

    // The recorded lines again: the same table, nothing asked.
    DropTable(Q("depositscsv"));
    tl::RunScriptText(Q("again"), recorded.join(Q("\r\n")));
    EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString();
    EXPECT_EQ(Column(Q("depositscsv"), Q("borg")), c.borg) << what;
  }
}

// The macro member in each session: without a form word a comma session keeps the column that
// nothing decides as text and says so (the member still answers True), a point session reads it
// with a point, the word reads it in its form; a mixed file is read column by column; files
// joined by AppendCSVFiles are decided as one file.
TEST_F(NumberFormsUi, TheMacroMemberReadsTheFormItIsToldOrKeepsTheTexts) {
  const QString first = tltest::WriteFile(dir + Q("/part1.csv"), "id;bedrag;borg\r\n1;1.000;1.250\r\n");
  const QString second = tltest::WriteFile(dir + Q("/part2.csv"), "id;bedrag;borg\r\n2;7,25;2.500\r\n");
  struct Case {
    const char* locale;
    const char* contents;  // empty: the joined parts
    const char* word;      // empty: no fifth argument
    std::vector<std::pair<const char*, QStringList>> columns;
    bool kept;
  } cases[] = {
      {"nl_NL", kDeposits, "", {{"borg", {Q("\"1.250\""), Q("\"2.500\""), Q("\"15.000\"")}}}, true},
      {"de_DE", kDeposits, "", {{"borg", {Q("\"1.250\""), Q("\"2.500\""), Q("\"15.000\"")}}}, true},
      {"nl_NL", kDeposits, "Comma", {{"borg", {Q("1250"), Q("2500"), Q("15000")}}}, false},
      {"de_DE", kDeposits, "Point", {{"borg", {Q("1.25"), Q("2.5"), Q("15")}}}, false},
      {"en_US", kDeposits, "", {{"borg", {Q("1.25"), Q("2.5"), Q("15")}}}, false},
      {"en_US", kReported, "", {{"borg", {Q("1250"), Q("2500"), Q("10125")}}}, false},
      {"nl_NL",
       kMixed,
       "",
       {{"a", {Q("1250"), Q("7.25")}}, {"b", {Q("1234.5"), Q("7919.37")}}, {"c", {Q("\"1.250\""), Q("\"2.500\"")}}},
       true},
      {"de_DE", "", "", {{"bedrag", {Q("1000"), Q("7.25")}}, {"borg", {Q("1250"), Q("2500")}}}, false},
      {"nl_NL", "", "", {{"bedrag", {Q("1000"), Q("7.25")}}, {"borg", {Q("1250"), Q("2500")}}}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    tltest::SessionLocale session(c.locale);
    ASSERT_TRUE(session.valid()) << c.locale;
    const std::string what = std::string(c.locale) + " case " + std::to_string(n);
    const QString file = dir + QStringLiteral("/f%1.csv").arg(n++);
    QString script;
    if (*c.contents) {
      tltest::WriteFile(file, c.contents);
    } else {
      script = QStringLiteral("If Not tlm.AppendCSVFiles(\"%1\", Array(\"\", \"%2\", \"%3\"), True) Then Err.Raise 5\r\n")
                   .arg(file, first, second);
    }
    script += QStringLiteral("If Not tlm.ImportCSVTable(\"%1\", \"%2\", \";\", True%3) Then Err.Raise 5\r\n")
                  .arg(path, file, *c.word ? QStringLiteral(", \"%1\"").arg(Q(c.word)) : QString());
    messages.calls.clear();
    tl::ResultTableName.clear();
    tl::RunScriptText(Q("member"), script);
    EXPECT_EQ(tl::ScriptErrorNumber, 0) << what << tl::ScriptErrorDescription.toStdString();
    const QString table = tl::ResultTableName;
    for (const auto& [column, expected] : c.columns) EXPECT_EQ(Column(table, Q(column)), expected) << what << " " << column;
    EXPECT_EQ(Prompts().join(Q("\n")).contains(Q("Kept as text: ")), c.kept) << what << Prompts().join(Q("\n")).toStdString();
  }
}

}  // namespace
}  // namespace csvformsui
