/*
 * Shows the categories of one test-set database as an HTML page and runs their ready sets in
 * batches. Initialize opens that database as tConn, settles the data connection oConn and lets
 * LoadTestSetCategories fill the page. Links clicked there come back through HandleCommand, which
 * opens other forms or starts RunReadyTestSets. A batch takes the sets flagged configured and
 * enabled, runs them between two framing sets and reports through a separate status window. The
 * page closes tConn itself, while oConn is shared with the main window and merely released. Calls
 * to the main window go through function members that the constructor fills and a caller may
 * replace.
 */
#include "testsets/ui/frmTestSetWizard1.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/backends/DBIConnections.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/HtmlTemplate.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TaggedFile.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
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
#include <QFileInfo>

namespace tl {

namespace {

// Restores the pointer however the run ends.
struct BusyCursor {
  // Qt keeps override cursors on a stack, so each set needs exactly one restore; tying the pair to
  // a scope keeps that true on early returns too.
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Builds the browser page and gives the function members their defaults. parentForm_ is still null
// here and is looked up at call time, so the defaults work once Initialize has set it and do
// nothing, or fall back, when there is no main window.
frmTestSetWizard1::frmTestSetWizard1(QWidget* parent) : DialogForm(parent) {
  WebBrowser1 = BuildWizardPage(this, QStringLiteral("Test Set Wizard1"), 760, 520,
                                [this](const QString& address, const FormFields& fields) { HandleCommand(address, fields); });
  WebBrowser1->parentWidget()->setObjectName(QStringLiteral("frameMain"));
  doForm = [this](const QString& form, const QString& tag) {
    if (parentForm_) parentForm_->DoForm(form, tag, false);
  };
  openDB = [this](const QString& path) -> std::shared_ptr<ado::Connection> {
    if (!parentForm_) return oConn;
    // OpenDB can run for a while, and parentForm_ turns null if the main window is destroyed
    // meanwhile, hence the second test before its connection is read.
    parentForm_->OpenDB(path);
    return parentForm_ ? parentForm_->oConn : oConn;
  };
  refreshTableList = [this] {
    if (parentForm_ && parentForm_->oConn) parentForm_->LoadListView(CurrentFolderName);
  };
  showMainWindow = [this] {
    if (!parentForm_) return;
    parentForm_->show();
    parentForm_->activateWindow();
  };
  showDialog = [](QDialog& dialog, bool modal) {
    // exec() returns after the dialog has ended, so the caller can read what was changed; show()
    // returns at once and the dialog must outlive the call.
    if (modal) dialog.exec();
    else dialog.show();
  };
}

// closeEvent resets tConn after closing it, so this close takes effect just for a page destroyed
// without a close event, such as one whose Initialize failed later on.
frmTestSetWizard1::~frmTestSetWizard1() {
  if (tConn) svCloseDB(tConn);
}

QString frmTestSetWizard1::PagePath() const { return JoinPath(TempFolder, QStringLiteral("svTempTestSetWizard1.html")); }

// Returns false, after a message, when the test-set database can't be opened or its table can't be
// created. A missing category list does not fail it, because the result of LoadTestSetCategories
// is not passed on. Absent arguments are tolerated: no connection, the tag "stock", no main
// window.
bool frmTestSetWizard1::Initialize(const std::vector<Variant>& args) {
  oConn = args.size() > 0 ? VariantObject<ado::Connection>(args[0]) : nullptr;
  const QString tag = args.size() > 2 ? args[2].ToString() : QStringLiteral("stock");
  if (args.size() > 3) parentForm_ = qobject_cast<frmMain*>(VariantWidget(args[3]));
  bSkipMainWindow = false;

  page_ = ReadTemplateFile(QStringLiteral("TestSetWizard1"));
  // The row pieces must be cut out of page_ before RemoveTemplatesBlock replaces it below.
  catRow_ = GetHtmlTemplate(page_, QStringLiteral("CatRow"), false);
  catConfigured_ = GetHtmlTemplate(page_, QStringLiteral("CatConfigured"), false);
  catNotConfigured_ = GetHtmlTemplate(page_, QStringLiteral("CatNotConfigured"), false);
  catConfigure_ = GetHtmlTemplate(page_, QStringLiteral("CatConfigure"), false);
  catRun_ = GetHtmlTemplate(page_, QStringLiteral("CatRun"), false);
  page_ = RemoveTemplatesBlock(page_);

  TestSetDBPath = TestSetDBPathOfTag(tag);
  TestSetDBName = QFileInfo(TestSetDBPath).fileName();
  // A missing file must not become a new empty database.
  tConn = QFileInfo::exists(TestSetDBPath) ? svOpenDB(TestSetDBPath) : nullptr;
  if (!tConn) {
    const QString why = LastErrorText.isEmpty() ? QStringLiteral("Can't find database '") + TestSetDBPath + QStringLiteral("'") : LastErrorText;
    ShowMessage(why + QStringLiteral(" (") + QString::number(LastErrorNumber) + QStringLiteral(")"), vbCritical);
    return false;
  }
  QString display = TestSetDBName;
  // Both endings are removed, so "Sales.mdb" and "Sales.db" are each titled "Sales". The title is
  // read back later to fill %TestSetDB% in the page.
  display.replace(QStringLiteral(".mdb"), QString());
  display.replace(QStringLiteral(".db"), QString());
  setWindowTitle(display);
  if (!svTableExists(tConn, QStringLiteral("TestSets")) && !CreateTestSetsFromCatalog(tConn)) {
    ShowMessage(QStringLiteral("Unable to create test sets table."), vbCritical);
    svCloseDB(tConn);
    // Resetting after the close keeps the destructor from closing the same connection a second
    // time.
    tConn.reset();
    return false;
  }
  // The data source comes first because the category counts are worked out against oConn.
  OpenDataSource();
  LoadTestSetCategories(false);
  return true;
}

// Without a stored name, oConn and DatabasePath stay as they are, so the sets run against the
// connection handed to Initialize.
void frmTestSetWizard1::OpenDataSource() {
  const QString stored = GetTestSetControl(tConn, QStringLiteral("Database")).ToString();
  if (stored.isEmpty()) return;
  // A bare name lies beside the test-set database (the test-set folder).
  DatabasePath = TestSetDataDatabasePath(stored, TestSetDBPath);
  // A null answer keeps the previous connection instead of dropping it.
  if (std::shared_ptr<ado::Connection> c = openDB(DatabasePath)) oConn = c;
}

// Fills one copy of the row template for a category. With 5 sets of which 3 are configured and
// enabled, c is 3 and t is 5, and the row reads "3 of 5 tests configured".
QString frmTestSetWizard1::CategoryRow(const QString& category) {
  const QString where = QStringLiteral(" Where [Category] = ") + TestSetText(category);
  // LastErrorNumber is read straight after the query, before another data call can change it. A
  // null or empty value counts as 0.
  const auto count = [this](const QString& sql, bool* ok) {
    const Variant v = svExecSQLValue(tConn, sql);
    *ok = LastErrorNumber == 0;
    if (!*ok) ShowLastErrorMessage(QStringLiteral("Error: "), vbCritical, false);
    return v.IsNull() || v.IsEmpty() ? 0LL : static_cast<long long>(v.ToDouble());
  };
  bool okC = false, okT = false;
  const long long c = count(QStringLiteral("SELECT COUNT(*) FROM [TestSets]") + where +
                                QStringLiteral(" And [Configured] = -1 And [Enabled] = -1"),
                            &okC);
  const long long t = count(QStringLiteral("SELECT COUNT(*) FROM [TestSets]") + where, &okT);
  // MAX over sets that have never run gives null, which is shown as "n/a".
  const Variant last = svExecSQLValue(tConn, QStringLiteral("SELECT MAX([LastRun]) FROM [TestSets]") + where);
  const QString lastRun = last.IsNull() || last.IsEmpty() || last.ToString().isEmpty() ? QStringLiteral("n/a") : FormatRunDate(last);
  QString row = catRow_;
  // One ready set is enough for the configured mark; no ready set, or a failed count, gives the
  // other one.
  row.replace(QStringLiteral("%CategoryStatus%"), okC && c > 0 ? catConfigured_ : catNotConfigured_);
  row.replace(QStringLiteral("%CategoryStats%"), QStringLiteral("<br>&nbsp;&nbsp;&nbsp;") + QString::number(c) + QStringLiteral(" of ") +
                                                     QString::number(t) + QStringLiteral(" tests configured"));
  // The pieces go in before the link and name are replaced, so placeholders inside them are filled
  // by the later replacements as well.
  row.replace(QStringLiteral("%CategoryConfigure%"), catConfigure_);
  row.replace(QStringLiteral("%CategoryLastRun%"), lastRun.toHtmlEscaped());
  row.replace(QStringLiteral("%CategoryRun%"), catRun_);
  // In a link the name travels percent-encoded (a blank or "#" would break the address); shown,
  // it is escaped.
  row.replace(QStringLiteral("%CategoryLink%"), WizardLinkArg(category));
  row.replace(QStringLiteral("%CategoryName%"), category.toHtmlEscaped());
  row.replace(QStringLiteral("%TDBGColor%"), NextRowColor());
  return row;
}

bool frmTestSetWizard1::LoadTestSetCategories(bool bRefresh) {
  // A page that closes as the program ends asks for the list again after the test-set database
  // was closed: there is nothing to list then, and nothing to say.
  if (!tConn || !clsDBIConnections::o(tConn)) return false;
  // The counts are of the sets ready against the data database now: mapped, configured, enabled.
  RefreshConfiguredFlags(oConn, tConn);
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(tConn, QStringLiteral("SELECT [Category], [Description] FROM [TestSetCategories] Order By [Order]"), QStringLiteral("ReadOnly"));
  if (!rs) {
    ShowLastErrorMessage(QStringLiteral("Error: "), vbCritical, false);
    return false;
  }
  QStringList categories;
  // The names are collected and the recordset closed before CategoryRow sends its own queries over
  // the same connection.
  for (; !rs->IsEOF(); rs->MoveNext()) {
    const QString category = rs->Value(0).ToString();
    // "Control" holds the framing sets of a batch, so it gets no row of its own.
    if (category != QLatin1String("Control")) categories << category;
  }
  svCloseRS(rs);
  if (categories.isEmpty()) {
    ShowMessage(QStringLiteral("Error: No test set categories found"), vbCritical);
    return false;
  }
  ResetRowColor();
  QString rows;
  for (const QString& category : categories) rows += CategoryRow(category);
  QString html = page_;
  QString display = windowTitle();
  html.replace(QStringLiteral("%TestSetCategories%"), rows);
  // No stored data source: the sets run against the main window's database, and the page says so
  // rather than showing an empty name.
  const QString source = !DatabasePath.isEmpty() ? DatabasePath
                         : oConn                 ? QStringLiteral("the database open in the main window")
                                                 : QStringLiteral("none (open a database or choose one)");
  html.replace(QStringLiteral("%DatabasePath%"), source.toHtmlEscaped());
  html.replace(QStringLiteral("%TestSetDB%"), display.toHtmlEscaped());
  pageHtml_ = PointImagesAtDataFolder(html);
  ShowWizardPage(WebBrowser1, PagePath(), pageHtml_, bRefresh);
  return true;
}

// Carries out one link of the page: the first part is the command word and the second its
// argument. value() yields an empty string for a part that is absent, and an unknown word does
// nothing.
void frmTestSetWizard1::HandleCommand(const QString& address, const FormFields& fields) {
  const QStringList parts = WizardPageCommand(address, fields);
  if (parts.isEmpty()) return;
  const QString& word = parts.value(0);
  const QString arg = parts.value(1);
  if (word == QLatin1String("Advanced")) {
    hide();
    {
      BusyCursor busy;
      // The resolved file, never "stock!": handing over must not start a run.
      doForm(QStringLiteral("frmTestSets"), TestSetDBPath);
    }
    // Must be set before close(), as closeEvent would otherwise bring up the main window over the
    // manager. Qt sends the close event to the already hidden page too.
    bSkipMainWindow = true;
    close();
  } else if (word == QLatin1String("Close")) {
    close();
  } else if (word == QLatin1String("ConfigureDataSource")) {
    std::unique_ptr<DialogForm> dialog = NewFormByName(QStringLiteral("frmTestSetDataSource"));
    if (!dialog || !dialog->Initialize({ObjectVariant(oConn), ObjectVariant(tConn), WidgetVariant(this), Variant(QFileInfo(TestSetDBPath).absolutePath())})) return;
    // Qt::Dialog keeps the form a window of its own; as a plain child it would be embedded in this
    // page.
    dialog->setParent(this, dialog->windowFlags() | Qt::Dialog);
    showDialog(*dialog, true);
    // The modal dialog is finished with and is destroyed before the stored data source is read
    // again and the page is rebuilt from it.
    dialog.reset();
    OpenDataSource();
    LoadTestSetCategories(false);
  } else if (word == QLatin1String("ConfigureCategory")) {
    std::unique_ptr<DialogForm> page2 = NewFormByName(QStringLiteral("frmTestSetWizard2"));
    if (!page2 || !page2->Initialize({ObjectVariant(oConn), ObjectVariant(tConn), Variant(arg), WidgetVariant(this)})) return;
    page2->setParent(this, page2->windowFlags() | Qt::Dialog);
    // Page 2 is not modal and outlives this call, so ownership passes from the unique_ptr to Qt,
    // which deletes the page when it closes. Had Initialize failed above, the unique_ptr would
    // have deleted it.
    page2->setAttribute(Qt::WA_DeleteOnClose);
    showDialog(*page2.release(), false);
  } else if (word == QLatin1String("RunCategory")) {
    RunReadyTestSets(arg);
    LoadTestSetCategories(false);
  } else if (word == QLatin1String("RunAll")) {
    // An empty category stands for all of them.
    RunReadyTestSets(QString());
    LoadTestSetCategories(false);
  }
}

// Runs in three steps: the ready sets are listed, "Begin" runs, then the sets run in order until
// one fails or Cancel is seen, and "End" follows. The result decides the closing message. Without
// ready sets, or when "Begin" fails, it returns early and "End" is not run.
frmTestSetWizard1::RunResult frmTestSetWizard1::RunReadyTestSets(const QString& category) {
  // Brings the flags up to date first, since both the list of skipped sets and the query below
  // depend on them.
  RefreshConfiguredFlags(oConn, tConn);
  // Sets left out of the batch, each with the table or field it lacks.
  const QStringList skipped = SkippedTestSetReasons(oConn, tConn, category);
  const QString skippedNote =
      skipped.isEmpty() ? QString() : QStringLiteral("\n\nNot run:\n") + skipped.join(QLatin1Char('\n'));
  const QString sql = category.isEmpty()
                          ? QStringLiteral("SELECT [ID], [Name], [Category] FROM [TestSets] Where [Configured] = -1 And [Enabled] = -1 "
                                           "Order By [Category], [ID]")
                          : QStringLiteral("SELECT [ID], [Name] FROM [TestSets] Where [Category] = ") + TestSetText(category) +
                                QStringLiteral(" And [Configured] = -1 And [Enabled] = -1 Order By [Order], [ID]");
  // "Control" holds "Begin" and "End" (and any set of a category named like it): run inside the
  // batch they would run twice.
  const QString none = category.isEmpty()
                           ? QStringLiteral("There are no test sets ready to run")
                           : QStringLiteral("There are no test sets ready to run for the ") + category + QStringLiteral(" category.");
  // The batch is fixed here, with the recordset closed before the first set runs, so sets that
  // alter tables don't disturb the loop.
  std::vector<std::pair<long long, QString>> sets;
  if (std::shared_ptr<ado::Recordset> rs = svOpenRs(tConn, sql, QStringLiteral("ReadOnly"))) {
    for (; !rs->IsEOF(); rs->MoveNext()) {
      // Column 2 is selected just by the query over all categories, so the empty test has to stand
      // first.
      if (category.isEmpty() && rs->Value(2).ToString().startsWith(QLatin1String("Control"), Qt::CaseInsensitive)) continue;
      sets.emplace_back(static_cast<long long>(rs->Value(0).ToDouble()), rs->Value(1).ToString());
    }
    svCloseRS(rs);
  }
  if (sets.empty()) {
    ShowMessage(none + skippedNote, vbCritical);
    return RunResult::NothingToRun;
  }
  const int n = static_cast<int>(sets.size());
  const QPointer<frmTestSetWizard1> self(this);
  // Status calls of the scripts reach the status window through the relays.
  const Variant sink;
  RunResult result = RunResult::Completed;
  QString failed;
  {
    // The scope ends before the closing message, so the user answers it with the normal pointer.
    BusyCursor busy;
    ShowStatusWindow(this);
    const long long begin = FindTestSetId(tConn, QStringLiteral("Control"), QStringLiteral("Begin"));
    // "Begin" is required: a negative ID (not found) and a failed run both end the batch before
    // any listed set has run.
    if (begin < 0 || !RunTestSetById(oConn, tConn, begin, sink)) {
      CloseStatusWindow();
      ShowMessage(QStringLiteral("Error running Begin test set"), vbCritical);
      return RunResult::BeginFailed;
    }
    ShowStatusWindow(this);
    for (int i = 0; i < n; ++i) {
      // The position is shown counting from 1: with n = 5, i = 1 is set 2 of 5.
      ShowOverallProgress(sets[static_cast<size_t>(i)].second, i + 1, n);
      RelayTestSetProgress(-1);
      if (!RunTestSetById(oConn, tConn, sets[static_cast<size_t>(i)].first, sink)) {
        // Stopped by Cancel: the set has not failed, the batch is cancelled.
        result = TestSetCancelRequested() ? RunResult::Cancelled : RunResult::Failed;
        failed = sets[static_cast<size_t>(i)].second;
        break;
      }
      RelayTestSetProgress(100);
      // Cancel may have been asked for during a set that still ran to its end; the batch stops
      // here before starting the next one.
      if (TestSetCancelRequested()) {
        result = RunResult::Cancelled;
        break;
      }
      // Creates the window again if it was closed during the set, because ShowOverallProgress does
      // nothing without one; an existing window is left as it is.
      ShowStatusWindow();
    }
    // Running "End" may replace the recorded failure, so the text of the set that stopped the
    // batch is put aside and set again before the message uses it.
    const QString failure = LastTestSetFailure();
    const long long end = FindTestSetId(tConn, QStringLiteral("Control"), QStringLiteral("End"));
    // "End" runs after a failed or cancelled batch as well, and its own outcome does not change
    // the result. Unlike "Begin" it may be absent.
    if (end >= 0) RunTestSetById(oConn, tConn, end, sink);
    SetLastTestSetFailure(failure);
    ShowStatusWindow();
    RelayTestSetProgress(100);
    // "All selected test sets have been run" only when they have.
    if (result == RunResult::Completed) ShowTestSetStatusPage(nullptr);
  }
  // Whatever ran may have made result tables, a stopped batch too.
  if (self) RefreshTableList();
  if (self) activateWindow();
  // A batch that stopped is never reported as complete.
  if (result == RunResult::Completed) ShowMessage(QStringLiteral("Complete") + skippedNote, skipped.isEmpty() ? vbInformation : vbExclamation);
  else if (result == RunResult::Failed)
    ShowMessage(QStringLiteral("The test set ") + failed + QStringLiteral(" did not complete; the remaining test sets were not run.") +
                    (LastTestSetFailure().isEmpty() ? QString() : QStringLiteral("\n\n") + LastTestSetFailure()),
                vbExclamation);
  else ShowMessage(QStringLiteral("Cancelled; the remaining test sets were not run."), vbExclamation);
  // Closed after the message, so the status page stays readable while the message is up.
  CloseStatusWindow();
  return result;
}

void frmTestSetWizard1::RefreshTableList() {
  if (refreshTableList) refreshTableList();
}

// Gives up both connections, shows the main window unless told not to, and lets the base class
// finish. With tConn null, a later LoadTestSetCategories returns false at once.
void frmTestSetWizard1::closeEvent(QCloseEvent* event) {
  // The data connection belongs to the main window; the test-set connection is this page's.
  oConn.reset();
  if (tConn) svCloseDB(tConn);
  tConn.reset();
  if (!bSkipMainWindow && showMainWindow) showMainWindow();
  bSkipMainWindow = true;  // shown once
  DialogForm::closeEvent(event);
}

}  // namespace tl
