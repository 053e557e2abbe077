/*
 * Lists the test sets of one category as an HTML page and runs or configures them one at a time.
 * Initialize takes over page 1's two connections and lets LoadTestSetsForCategory build the rows.
 * HandleCommand receives the clicked links and opens page 3, starts RunSingleTestSet or closes the
 * page. The page shares its connections and never closes them; on closing it has page 1 rebuild
 * its list.
 */
#include "testsets/ui/frmTestSetWizard2.h"

#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/HtmlTemplate.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TaggedFile.h"
#include "testsets/ParameterForm.h"
#include "testsets/TestSetSql.h"
#include "testsets/TestSetStatus.h"
#include "testsets/TestSetUtility.h"
#include "testsets/modTestSets.h"
#include "testsets/ui/frmTestSetMain.h"
#include "testsets/ui/WizardPages.h"
#include "testsets/ui/frmTestSetStatus.h"

#include <QApplication>
#include <QCloseEvent>

namespace tl {

namespace {

// Any number but 0 is true, so a stored -1 counts as true; null and empty are false.
bool IsTrue(const Variant& v) { return !v.IsNull() && !v.IsEmpty() && v.ToDouble() != 0; }

}  // namespace

frmTestSetWizard2::frmTestSetWizard2(QWidget* parent) : DialogForm(parent) {
  WebBrowser1 = BuildWizardPage(this, QStringLiteral("Test Set Wizard2"), 760, 520,
                                [this](const QString& address, const FormFields& fields) { HandleCommand(address, fields); });
  showDialog = [](QDialog& dialog) { dialog.show(); };
  refreshTableList = [this] {
    // The parent is held as a plain QWidget, so its method is called by name through Qt's
    // meta-object; renaming RefreshTableList would break this at run time, not when compiling.
    if (parentForm_) QMetaObject::invokeMethod(parentForm_, "RefreshTableList");
  };
}

frmTestSetWizard2::~frmTestSetWizard2() = default;

QString frmTestSetWizard2::PagePath() const { return JoinPath(TempFolder, QStringLiteral("svTempTestSetWizard2.html")); }

bool frmTestSetWizard2::Initialize(const std::vector<Variant>& args) {
  oConn = args.size() > 0 ? VariantObject<ado::Connection>(args[0]) : nullptr;
  tConn = args.size() > 1 ? VariantObject<ado::Connection>(args[1]) : nullptr;
  Category = args.size() > 2 ? args[2].ToString() : QString();
  if (args.size() > 3) parentForm_ = VariantWidget(args[3]);
  page_ = ReadTemplateFile(QStringLiteral("TestSetWizard2"));
  // Each piece has to be read before RemoveTemplatesBlock replaces page_ below.
  row_ = GetHtmlTemplate(page_, QStringLiteral("TestSetRow"), false);
  configured_ = GetHtmlTemplate(page_, QStringLiteral("TestSetConfigured"), false);
  notConfigured_ = GetHtmlTemplate(page_, QStringLiteral("TestSetNotConfigured"), false);
  disabled_ = GetHtmlTemplate(page_, QStringLiteral("TestSetDisabled"), false);
  configure_ = GetHtmlTemplate(page_, QStringLiteral("TestSetConfigure"), false);
  run_ = GetHtmlTemplate(page_, QStringLiteral("TestSetRun"), false);
  page_ = RemoveTemplatesBlock(page_);
  setWindowTitle(QStringLiteral("Configure ") + Category + QStringLiteral(" Test Sets"));
  LoadTestSetsForCategory(false);
  return true;
}

// Returns false without a connection, when the query fails or when the category has no sets; the
// page shown before then stays, and just the last case gives a message.
bool frmTestSetWizard2::LoadTestSetsForCategory(bool bRefresh) {
  if (!tConn) return false;
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(tConn, QStringLiteral("SELECT [ID], [Name], [Enabled], [Configured], [LastRun] FROM [TestSets] Where [Category] = ") +
                          TestSetText(Category) + QStringLiteral(" Order By [Order], [ID]"),
               QStringLiteral("ReadOnly"));
  if (!rs) return false;
  const QString description = ParagraphsToHtml(GetCategoryDescription(tConn, Category).ToString().toHtmlEscaped());
  ResetRowColor();
  QString rows;
  int n = 0;
  for (; !rs->IsEOF(); rs->MoveNext()) {
    ++n;
    const QString id = QString::number(static_cast<long long>(rs->Value(0).ToDouble()));
    const QString name = rs->Value(1).ToString();
    const bool enabled = IsTrue(rs->Value(2)), configured = IsTrue(rs->Value(3));
    const Variant last = rs->Value(4);
    QString row = row_;
    // Disabled wins over configured: a set with enabled 0 and configured -1 shows the disabled
    // piece, while enabled -1 and configured 0 shows the not-configured one.
    row.replace(QStringLiteral("%TestSetStatus%"), enabled && configured ? configured_ : enabled ? notConfigured_ : disabled_);
    // These pieces go in before the link, name and ID, so placeholders within them are filled too.
    row.replace(QStringLiteral("%TestSetConfigure%"), configure_);
    row.replace(QStringLiteral("%TestSetRun%"), run_);
    row.replace(QStringLiteral("%TestSetLastRun%"),
                last.IsNull() || last.IsEmpty() || last.ToString().isEmpty() ? QStringLiteral("n/a") : FormatRunDate(last).toHtmlEscaped());
    // A name travels percent-encoded in a link, so a dot in it cannot shift the ID.
    row.replace(QStringLiteral("%TestSetLink%"), WizardLinkArg(name));
    row.replace(QStringLiteral("%TestSetName%"), name.toHtmlEscaped());
    row.replace(QStringLiteral("%TestSetID%"), id);
    row.replace(QStringLiteral("%TDBGColor%"), NextRowColor());
    rows += row;
  }
  svCloseRS(rs);
  if (n == 0) {
    ShowMessage(QStringLiteral("Error: No test sets found for the ") + Category + QStringLiteral(" category"), vbCritical);
    return false;
  }
  QString html = page_;
  html.replace(QStringLiteral("%TestSets%"), rows);
  html.replace(QStringLiteral("%CategoryName%"), Category.toHtmlEscaped());
  html.replace(QStringLiteral("%CategoryDescription%"), description);
  pageHtml_ = PointImagesAtDataFolder(html);
  ShowWizardPage(WebBrowser1, PagePath(), pageHtml_, bRefresh);
  return true;
}

// The parts are the command word, the set's name and its ID. A missing or non-numeric ID leaves ok
// false, and the two commands that need a set then do nothing.
void frmTestSetWizard2::HandleCommand(const QString& address, const FormFields& fields) {
  const QStringList parts = WizardPageCommand(address, fields);
  if (parts.isEmpty()) return;
  const QString& word = parts.value(0);
  const QString name = parts.value(1);
  bool ok = false;
  const long long id = parts.value(2).toLongLong(&ok);
  if (word == QLatin1String("ConfigureTestSet")) {
    if (!ok) return;
    std::unique_ptr<DialogForm> page3 = NewFormByName(QStringLiteral("frmTestSetWizard3"));
    // The ID travels as a double, which holds whole numbers exactly up to 2^53.
    if (!page3 || !page3->Initialize({ObjectVariant(oConn), ObjectVariant(tConn), Variant(name), Variant(static_cast<double>(id)),
                                      WidgetVariant(this)}))
      return;
    page3->setParent(this, page3->windowFlags() | Qt::Dialog);
    // Page 3 stays open after this call, so release() hands it over and Qt deletes it on closing.
    page3->setAttribute(Qt::WA_DeleteOnClose);
    showDialog(*page3.release());
  } else if (word == QLatin1String("RunTestSet")) {
    if (!ok) return;
    RunSingleTestSet(name, id);
    // Rebuilds the rows from the database, so a last-run date changed by the run is shown.
    LoadTestSetsForCategory(false);
  } else if (word == QLatin1String("Next")) {
    close();
  }
}

// Shows the status window, runs the set, refreshes the table list and reports the outcome. The
// status window is closed last, after the message has been answered, so its page can be read until
// then.
bool frmTestSetWizard2::RunSingleTestSet(const QString& name, long long id) {
  bool ran = false;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowStatusWindow(this);
    // A single run is shown as set 1 of 1.
    ShowOverallProgress(name, 1, 1);
    RelayTestSetProgress(-1);
    // Status calls of the script reach the status window through the relays.
    ran = RunTestSetById(oConn, tConn, id, Variant());
    ShowOverallProgress(name, 1, 1);
    // A set that failed keeps its own page under the message that says why.
    if (ran) ShowTestSetStatusPage(nullptr);
    // Must match the override set above; it comes before the message so that the wait pointer is
    // gone by then.
    QApplication::restoreOverrideCursor();
  }
  // Done after a failed run too, since it may have made tables before it stopped.
  if (refreshTableList) refreshTableList();
  // A refused or failed run has said why; it is never reported complete.
  if (ran) ShowMessage(QStringLiteral("Complete"), vbInformation);
  else
    ShowMessage(QStringLiteral("The test set ") + name + QStringLiteral(" did not complete.") +
                    (LastTestSetFailure().isEmpty() ? QString() : QStringLiteral("\n\n") + LastTestSetFailure()),
                vbExclamation);
  CloseStatusWindow();
  return ran;
}

// Has page 1 reload its list, because counts and last-run dates may have changed here, and brings
// it to the front.
void frmTestSetWizard2::closeEvent(QCloseEvent* event) {
  if (parentForm_) {
    // Called by name as well: the argument type must match the bool parameter of the invokable
    // method, or Qt won't find it.
    QMetaObject::invokeMethod(parentForm_, "LoadTestSetCategories", Q_ARG(bool, true));
    parentForm_->activateWindow();
  }
  // Just drops this page's references; page 1 goes on using tConn and closes it itself.
  oConn.reset();
  tConn.reset();
  DialogForm::closeEvent(event);
}

}  // namespace tl
