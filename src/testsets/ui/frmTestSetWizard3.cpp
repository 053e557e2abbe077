/*
 * Shows one test set as an HTML page and turns the page's links and form buttons into mapping
 * updates, a date pick or a save. Initialize takes the connections and the set's ID, then
 * LoadTestSet opens the set, fills the template and displays it. The page answers through
 * HandleCommand, whose mapping branch writes to the database and calls LoadTestSet again, so the
 * page is rebuilt from what is stored. RunStatus, HandleCommand and the page share testSet, which
 * is null until a set has opened. Closing makes the parent window reload and releases the set and
 * both connections.
 */
#include "testsets/ui/frmTestSetWizard3.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/HtmlTemplate.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TaggedFile.h"
#include "shared/ui/Pickers.h"
#include "testsets/MappingsFile.h"
#include "testsets/TestSetObject.h"
#include "testsets/TestSetParameter.h"
#include "testsets/TestSetSql.h"
#include "testsets/TestSetStatus.h"
#include "testsets/TestSetUtility.h"
#include "testsets/modTestSets.h"
#include "testsets/ui/frmTestSetMain.h"
#include "testsets/ui/WizardPages.h"

#include <QCloseEvent>
#include <QDateTime>

namespace tl {

namespace {

QString DataFile(const QString& name) { return JoinPath(ProgramFolder, DataSubFolder + name); }

}  // namespace

frmTestSetWizard3::frmTestSetWizard3(QWidget* parent) : DialogForm(parent) {
  WebBrowser1 = BuildWizardPage(this, QStringLiteral("Test Set Wizard3"), 760, 560,
                                [this](const QString& address, const FormFields& fields) { HandleCommand(address, fields); });
  pickDate = [this](const QString& current) {
    // A field that holds no date yet opens the picker on today.
    const std::optional<double> start = clsTestSetParameter::ReadDate(current);
    const Variant d = PickDate(start ? Variant::Date(*start) : Variant(QDateTime::currentDateTime()), this);
    return d.IsEmpty() ? QString() : d.ToString();
  };
  // oConn is read when the picker runs, not here, where it is still null: Initialize sets it after
  // construction.
  pickTable = [this](const QString& caption, const QString& current) {
    return PickTable(ObjectVariant(oConn), this, caption, current, QString(), true);
  };
  pickField = [this](const QString& table, const QString& caption, const QString& fieldType, const QString& current) {
    return PickField(ObjectVariant(oConn), table, this, caption, fieldType, current, QString(), true);
  };
}

frmTestSetWizard3::~frmTestSetWizard3() = default;

QString frmTestSetWizard3::PagePath() const { return JoinPath(TempFolder, QStringLiteral("svTempTestSetWizard3.html")); }

// The arguments are read by position and each has a fallback, so a short list leaves null
// connections, an empty name or the ID -1. A null tConn ends in LoadTestSet's error message.
bool frmTestSetWizard3::Initialize(const std::vector<Variant>& args) {
  oConn = args.size() > 0 ? VariantObject<ado::Connection>(args[0]) : nullptr;
  tConn = args.size() > 1 ? VariantObject<ado::Connection>(args[1]) : nullptr;
  tsName = args.size() > 2 ? args[2].ToString() : QString();
  tsID = args.size() > 3 ? static_cast<long long>(args[3].ToDouble()) : -1;
  if (args.size() > 4) parentForm_ = VariantWidget(args[4]);
  setWindowTitle(tsName);
  // The link commands update rows of TestSetMappings, so the table has to exist before the page
  // offers them.
  if (tConn && !svTableExists(tConn, QStringLiteral("TestSetMappings"))) EnsureMappingsTable(tConn);
  LoadTestSet();
  return true;
}

// The reasons add up: a disabled, fully mapped set with unset parameters gives "Test Set is
// disabled. Required parameter(s) not set." The text is empty while no set is open.
QString frmTestSetWizard3::RunStatus() const {
  if (!testSet) return QString();
  if (testSet->IsRunnable()) return QStringLiteral("Ready");
  QString s;
  if (!testSet->SetEnabled) s += QStringLiteral("Test Set is disabled. ");
  if (!testSet->IsConfigured()) s += QStringLiteral("Required parameter(s) not set.");
  if (!testSet->IsMapped()) s += QStringLiteral("Required table(s) and/or field(s) not mapped.");
  return s;
}

// The set is opened in a local variable and replaces testSet only on success, so a failed reload
// leaves the earlier set and page in place.
bool frmTestSetWizard3::LoadTestSet() {
  auto set = std::make_shared<ts::clsTestSet>();
  if (!tConn || !set->OpenSet(oConn, tConn, tsID, true)) {
    ShowMessage(QStringLiteral("Error opening test set: ") + tsName, vbCritical);
    return false;
  }
  testSet = set;
  const QString yes = QStringLiteral("&#10004;"), no = QStringLiteral("&#9888;");
  QString html = ReadTemplateFile(QStringLiteral("TestSetWizard3"));
  html = RemoveTemplatesBlock(html);
  const QString params = ParameterFormHtml(*testSet, QStringLiteral("TestSetWizard3"), yes, no,
                                           QStringLiteral("<div class=param>%ParamName%</div>"),
                                           QStringLiteral("<div class=desc>%ParamDescription%</div><div>%ParamHtml%</div>"),
                                           QString(), QString());
  html.replace(QStringLiteral("%TestSetRequires%"), testSet->RequiresHtml(ReadTextFile(DataFile(QStringLiteral("TestSetRequires.html")), QString(), false)));
  html.replace(QStringLiteral("%TestSetParameters%"), params.isEmpty() ? QStringLiteral("<p>None.</p>") : params);
  // Plain text is escaped before it enters the page; "A & B" becomes "A &amp; B".
  html.replace(QStringLiteral("%TestSetName%"), tsName.toHtmlEscaped());
  html.replace(QStringLiteral("%TestSetEnabledCheck%"), testSet->SetEnabled ? QStringLiteral("Checked") : QString());
  html.replace(QStringLiteral("%TestSetEnabled%"), testSet->SetEnabled ? yes : no);
  html.replace(QStringLiteral("%TestSetRunnable%"), testSet->IsRunnable() ? yes : no);
  html.replace(QStringLiteral("%TestSetRunStatus%"), RunStatus().toHtmlEscaped());
  html.replace(QStringLiteral("%TestSetDescription%"), ParagraphsToHtml(testSet->SetDescription));
  html.replace(QStringLiteral("%TestSetLastRun%"), FormatRunDate(testSet->LastRun).toHtmlEscaped());
  pageHtml_ = PointImagesAtDataFolder(FillRequirementMarks(html));
  ShowWizardPage(WebBrowser1, PagePath(), pageHtml_, false);
  return true;
}

void frmTestSetWizard3::HandleCommand(const QString& address, const FormFields& fields) {
  const QStringList parts = WizardPageCommand(address, fields);
  if (parts.isEmpty()) return;
  const QString& word = parts.value(0);
  if (word == QLatin1String("MapTestSetTable") || word == QLatin1String("MapTestSetField")) {
    if (!tConn) return;
    if (word == QLatin1String("MapTestSetTable")) {
      // An empty answer changes nothing, while "@@none" is stored as "NotMapped". The update
      // matches on the table name alone, so each mapping row of that table gets the new actual
      // table.
      QString answer = pickTable(QStringLiteral("Select a table to use as  ") + parts.value(1), parts.value(2));
      if (answer == QLatin1String("@@none")) answer = QStringLiteral("NotMapped");
      if (!answer.isEmpty())
        svExecSQL(tConn, QStringLiteral("UPDATE [TestSetMappings] Set [ActTableName] = ") + TestSetText(answer) +
                             QStringLiteral(" Where [TableName] = ") + TestSetText(parts.value(1)));
    } else {
      // table, actual table, field type, field name, actual field
      QString answer = pickField(parts.value(2), QStringLiteral("Select field for ") + parts.value(4), parts.value(3), parts.value(5));
      // Same answers as for a table, but here table and field name together choose the row.
      if (answer == QLatin1String("@@none")) answer = QStringLiteral("NotMapped");
      if (!answer.isEmpty())
        svExecSQL(tConn, QStringLiteral("UPDATE [TestSetMappings] Set [ActFieldName] = ") + TestSetText(answer) +
                             QStringLiteral(" Where [TableName] = ") + TestSetText(parts.value(1)) +
                             QStringLiteral(" And [FieldName] = ") + TestSetText(parts.value(4)));
    }
    // A new mapping can change whether a set is configured, so the stored flags are worked out
    // again before the set is reopened and shown.
    RefreshConfiguredFlags(oConn, tConn);
    LoadTestSet();
  } else if (word == QLatin1String("Next")) {
    // A form that cannot be read leaves the page open with nothing stored.
    if (!testSet || !ReadParameterForm(fields, *testSet)) return;
    if (!testSet->SaveParameters()) {
      ShowMessage(QStringLiteral("Unable to save the test set ") + tsName, vbCritical);
      return;
    }
    // Reached only after the parameters were stored; a failed save returns above and leaves the
    // flags as they were.
    SetTestSetFlags(tConn, tsID, testSet->IsRunnable(), testSet->SetEnabled);
    close();
  } else if (word == QLatin1String("Previous")) {
    close();
  } else if (word == QLatin1String("GetDate")) {
    GetDate(parts.value(1), fields);
  }
}

void frmTestSetWizard3::GetDate(const QString& input, const FormFields& fields) {
  if (input.isEmpty()) return;
  bool present = false;
  // The command names the input to fill. A name that is not among the submitted fields is ignored
  // before the picker opens.
  for (const auto& f : fields) present = present || f.first == input;
  if (!present) return;
  const QString answer = pickDate(ReadFormField(fields, input));
  // The button wrote its command into "x"; emptied, so that Next afterwards stores the form.
  AnswerDateButton(WebBrowser1, input, answer);
}

void frmTestSetWizard3::closeEvent(QCloseEvent* event) {
  // The reload is invoked by method name, so a plain widget pointer is enough. The guarded pointer
  // is null when the parent has already been destroyed, and then nothing is reloaded.
  if (parentForm_) {
    QMetaObject::invokeMethod(parentForm_, "LoadTestSetsForCategory", Q_ARG(bool, true));
    parentForm_->activateWindow();
  }
  testSet.reset();
  oConn.reset();
  tConn.reset();
  DialogForm::closeEvent(event);
}

}  // namespace tl
