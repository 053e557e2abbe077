// Cancel pressed as a person presses it, on every route of long work: a click on the status
// window's Cancel, Escape and Alt+C, each sent to the window's top-level window object as the
// window system's input comes (not to the button), the status window's own close box, and the
// close box of the main window. Each route runs on a small working database with the real status
// window; the press comes at the first step the work shows in the phase the route names, or, on a
// statement that runs until it is stopped (rows without end), once the window has been on the
// screen for a moment: either way while the work runs, however fast the machine. The work ends
// within a second of the press, with the tables whole, the user told once (with the status window
// gone), and the audit trail saying what was kept.
#include "analysis/common/AnalysisOutput.h"
#include "analysis/exceptions/DupsGaps.h"
#include "analysis/stratify/StratifyCommands.h"
#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "brivex/AnalysisWiring.h"
#include "columns/ColumnCommands.h"
#include "columns/ui/frmAdjustColumns.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/SqliteTypes.h"
#include "data/ado/StatementPoll.h"
#include "data/table/TableOps.h"
#include "data/ado/WorkbookReader.h"
#include "importexport/ExportTables.h"
#include "importexport/ImportCSV.h"
#include "importexport/ui/frmExportTables.h"
#include "importexport/ui/frmImportCSV.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/ui/FormRegistry.h"
#include "shell/windows/frmStatus.h"
#include "sqltools/clsBatch.h"
#include "sqltools/ui/frmSQL.h"

#include "analysis/AnalysisTestSupport.h"
#include "support/EndlessRows.h"
#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QProgressBar>
#include <QRadioButton>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QTest>
#include <qtestspontaneevent.h>

#include <sqlite3.h>

#include <atomic>
#include <functional>

#include <gtest/gtest.h>

namespace {

enum class Press { Click, Escape, AltC, CloseMain, CloseStatus, CloseDialog };

const char* PressName(Press p) {
  switch (p) {
    case Press::Click: return "Click";
    case Press::Escape: return "Escape";
    case Press::AltC: return "AltC";
    case Press::CloseMain: return "CloseMain";
    case Press::CloseStatus: return "CloseStatus";
    case Press::CloseDialog: return "CloseDialog";
  }
  return "";
}

// The window system's close request (the close box, Alt+F4 under a window manager) comes to the
// top-level window object; notify keeps it spontaneous, as the window system's own is.
void CloseThroughWindowSystem(QWindow* window) {
  QCloseEvent close;
  QSpontaneKeyEvent::setSpontaneous(&close);
  QCoreApplication::instance()->notify(window, &close);
}

// The real status window, telling the test of every step the work shows on it (a phase hook): a
// press can come at the step of a phase, whatever the machine's speed.
class WatchedStatus : public tl::frmStatus {
 public:
  std::function<void()> onStep;
  QStringList lowerTexts;  // every second line shown, in order
  // While this answers true and Cancel is not pressed, each look the work takes at Cancel waits a
  // millisecond first: a loop that looks once a row then lasts at least a millisecond a row, so
  // that a step it shows only after some time of work comes before it ends on any machine.
  std::function<bool()> slowWhile;

  bool Cancelled() override {
    if (!bCancel && slowWhile && slowWhile()) QThread::msleep(1);
    return tl::frmStatus::Cancelled();
  }

  void SetLowerText(const QString& text) override {
    tl::frmStatus::SetLowerText(text);
    lowerTexts << text;
    if (onStep) onStep();
  }
  void SetProgressValue(int percent) override {
    tl::frmStatus::SetProgressValue(percent);
    if (onStep) onStep();
  }
};

// Records whether the status window was on the screen as each message came: a box the user
// answers never has the status window of a finished command mapped behind it.
class MessagesSeen : public tl::RecordingMessageSink {
 public:
  QWidget* status = nullptr;
  QStringList shownWithStatus;
  int Show(const QString& prompt, int buttons, const QString& title) override {
    if (status && status->isVisible()) shownWithStatus << prompt;
    return tl::RecordingMessageSink::Show(prompt, buttons, title);
  }
};

// Presses once the status window has been on the screen for a moment, from the events the running
// work lets run (its statement's polls, its row loop's yields), noting when.
// With a phase, the press comes at the first step the work shows in that phase instead.
class Presser {
 public:
  Presser(WatchedStatus& status, QMainWindow& owner, Press press, std::function<bool()> phase = {},
          QWidget* dialog = nullptr)
      : status_(status), owner_(owner), press_(press), phase_(std::move(phase)), dialog_(dialog) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(false); });
    timer_.start();
    status_.onStep = [this] { Tick(true); };
  }
  ~Presser() { status_.onStep = nullptr; }
  bool pressed = false;
  tltest::UnloadedClock sincePressed;
  int lowerTextsAtPress = 0;

 private:
  void Tick(bool step) {
    if (pressed) return;
    if (!status_.isVisible() || !status_.bVisible) {
      shown_.invalidate();
      return;
    }
    if (phase_) {
      if (!step || !phase_()) return;
    } else {
      if (!shown_.isValid()) shown_.start();
      if (shown_.elapsed() < 300) return;
    }
    pressed = true;
    lowerTextsAtPress = static_cast<int>(status_.lowerTexts.size());
    sincePressed.start();
    QWindow* window = status_.windowHandle();
    switch (press_) {
      case Press::Click:
        QTest::mouseClick(window, Qt::LeftButton, {}, status_.cmdCancel->mapTo(&status_, status_.cmdCancel->rect().center()));
        break;
      case Press::Escape:
        QTest::keyClick(window, Qt::Key_Escape);
        break;
      case Press::AltC:
        // The window the user has brought to the front by clicking it.
        window->requestActivate();
        QCoreApplication::processEvents();
        QTest::keyClick(window, Qt::Key_C, Qt::AltModifier);
        break;
      case Press::CloseMain:
        CloseThroughWindowSystem(owner_.windowHandle());
        break;
      case Press::CloseStatus:
        CloseThroughWindowSystem(window);
        break;
      case Press::CloseDialog:
        CloseThroughWindowSystem(dialog_->windowHandle());
        break;
    }
  }

  WatchedStatus& status_;
  QMainWindow& owner_;
  Press press_;
  std::function<bool()> phase_;
  QWidget* dialog_;
  QElapsedTimer shown_;
  QTimer timer_;
};

// The dialog of a command that runs, as the analysis dialogs are while their command runs: shown
// modal and disabled.
class StandInDialog : public tl::DialogForm {
 public:
  explicit StandInDialog(QWidget* parent) : tl::DialogForm(parent) {}
  bool Initialize(const std::vector<tl::Variant>&) override { return true; }
};

class CancelRoutes;

struct Route {
  const char* name;
  // Makes the route's tables and files; run then does the work as its command does.
  std::function<void(CancelRoutes&)> prepare;
  std::function<void(CancelRoutes&)> run;
  // What the user was told, the tables, the audit trail.
  std::function<void(CancelRoutes&)> check;
  // The modal dialog on the screen while the command runs: none, a stand-in the test shows, or
  // the command's own dialog, which the route's run drives.
  enum class Dialog { None, StandIn, Own } dialog;
  // The phase to press in (empty: once the window has been on the screen for a moment, only for
  // work that goes on until the press stops it).
  std::function<bool(CancelRoutes&)> phase;
};

struct RouteCase {
  int route;
  Press press;
};

class CancelRoutes : public ::testing::TestWithParam<RouteCase> {
 public:
  void SetUp() override {
    previousMessages_ = tl::SetMessageSink(&messages);
    audit = std::make_shared<tltest::RecordingDerivations>();
    tl::oAuditTrail = audit;
    tl::AnalysisOutputHooks hooks;
    hooks.noteChange = [this](const QString& table, const QString& text) { notes << table + QLatin1Char('|') + text; };
    hooks.keepTable = [](const QString&) {};
    previousHooks_ = tl::SetAnalysisOutputHooks(hooks);
    dir = tltest::FreshDir(QStringLiteral("cancelroutes"));
    path = dir + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path).ok());
    conn = tl::svOpenDB(path);
    ASSERT_TRUE(conn) << tl::LastErrorText.toStdString();

    owner = std::make_unique<QMainWindow>();
    owner->resize(600, 400);
    owner->show();
    status = std::make_unique<WatchedStatus>();
    messages.status = status.get();
    status->parentForm = owner.get();
    previousStatus_ = tl::SetStatusSink(status.get());
    tl::ado::SetStatementPoll(tl::ado::StatusWindowPoll);
  }
  void TearDown() override {
    saveReleased_ = true;
    tl::WaitForWorkbookSaves();
    tl::SetWorkbookSaveHook({});
    tl::SetStatusSink(previousStatus_);
    status.reset();
    owner.reset();
    if (conn) tl::svCloseDB(conn);
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::oAuditTrail.reset();
    tl::SetMessageSink(previousMessages_);
  }

  void Exec(const QString& sql) {
    sqlite3* db = tl::ado::SqliteHandle(*conn);
    ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sql.toStdString() << ": " << sqlite3_errmsg(db);
  }
  // Table name with column X holding 1 .. n, and more columns as the expression gives them.
  void Series(const QString& name, int n, const QString& columns = QStringLiteral("[X] INTEGER"),
              const QString& values = QStringLiteral("i")) {
    Exec(QStringLiteral("CREATE TABLE [%1] (%2)").arg(name, columns));
    Exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
                        "INSERT INTO [%2] SELECT %3 FROM c")
             .arg(n)
             .arg(name, values));
  }
  long long Count(const QString& table) {
    return tl::svExecSQLValue(conn, QStringLiteral("SELECT Count(*) FROM [") + table + QLatin1Char(']')).ToLongLong();
  }
  long long CountWhere(const QString& table, const QString& where) {
    return tl::svExecSQLValue(conn, QStringLiteral("SELECT Count(*) FROM [") + table + QStringLiteral("] WHERE ") + where)
        .ToLongLong();
  }
  QStringList Messages() const {
    QStringList out;
    for (const auto& c : messages.calls) out << c.prompt;
    return out;
  }
  QStringList Tables() {
    QStringList out;
    std::vector<tl::ado::CatalogTable> all;
    if (conn->Tables(all).ok())
      for (const auto& t : all)
        if (t.name != QLatin1String("Endless")) out << t.name;
    out.sort(Qt::CaseInsensitive);
    return out;
  }

  // 300,000 rows of a delimited file.
  void WriteRows() {
    QByteArray text = "Id,Name\n";
    for (int i = 0; i < 300000; ++i) text += QByteArray::number(i) + ",name " + QByteArray::number(i) + "\n";
    QFile f(dir + QStringLiteral("/rows.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // The file imported as the user does it: the dialog, modal over the main window, and its Import
  // button; the dialog waits its five seconds after the import.
  void ImportThroughDialog() {
    tl::frmImportCSV d(owner.get());
    ASSERT_TRUE(d.Initialize({tl::ObjectVariant(conn), tl::WidgetVariant(nullptr)}));
    d.databasePath = path;
    ASSERT_EQ(d.countdownSeconds, 5);
    d.txtCSVFile->setText(dir + QStringLiteral("/rows.csv"));
    d.cmbDelimiters->setCurrentText(QStringLiteral("Comma"));
    d.chkHeaders->setChecked(true);
    d.setModal(true);
    d.show();
    QTest::mouseClick(d.windowHandle(), Qt::LeftButton, {}, d.cmdImport->mapTo(&d, d.cmdImport->rect().center()));
  }
  bool ImportShowing() const { return status->lblStatus1->text().startsWith(QStringLiteral("Importing rows from ")); }
  void ExpectImportUndone() {
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Operation Cancelled")});
    EXPECT_TRUE(Tables().isEmpty()) << Tables().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(audit->recorded.isEmpty()) << audit->recorded.join(QLatin1Char('\n')).toStdString();
  }

  // Every table exported to the workbook export.xlsx as the user does it: the dialog, modal over
  // the main window, the workbook format and its Export button.
  void ExportThroughDialog() {
    tl::frmExportTables d(owner.get());
    ASSERT_TRUE(d.Initialize({tl::ObjectVariant(conn)}));
    for (int i = 0; i < d.lstDBTables->count(); ++i) d.lstDBTables->item(i)->setCheckState(Qt::Checked);
    d.lstDS->setCurrentRow(1);
    ASSERT_EQ(d.lstDS->currentItem()->text(), QStringLiteral("Microsoft Excel Workbook (*.xlsx)"));
    const QString file = dir + QStringLiteral("/export.xlsx");
    auto previous = tl::frmExportTables::SetFileChooser([file](QWidget*, const QString&, const QString&, const QString&) { return file; });
    d.setModal(true);
    d.show();
    QTest::mouseClick(d.windowHandle(), Qt::LeftButton, {}, d.cmdExport->mapTo(&d, d.cmdExport->rect().center()));
    tl::frmExportTables::SetFileChooser(std::move(previous));
  }
  bool Exporting(const QString& table) const {
    return status->lblStatus1->text() == QStringLiteral("Exporting Table ") + table + QStringLiteral(" to Excel 2007");
  }
  // Holds the n-th workbook save of the test (counted from 1) until ReleaseSave or half a minute.
  void HoldSave(int n) {
    tl::SetWorkbookSaveHook([this, n] {
      if (++saves_ != n) return;
      tltest::UnloadedClock guard;
      guard.start();
      while (!saveReleased_ && guard.elapsed() < 30000) QThread::msleep(5);
    });
  }
  // The export's end after its Cancel: the user told what went whole and what not, the workbook
  // as the tables before left it (once the save a Cancel left running is over), no work file.
  void ExpectExportCancelled(const QString& whole, const QString& notExported) {
    saveReleased_ = true;
    tl::WaitForWorkbookSaves();
    tl::SetWorkbookSaveHook({});
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Export cancelled: 1 tables exported whole; ") + notExported +
                                      QStringLiteral(" not exported")});
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("export*")}, QDir::Files), QStringList{QStringLiteral("export.xlsx")});
    tl::WorkbookReader r;
    ASSERT_TRUE(r.Open(dir + QStringLiteral("/export.xlsx"))) << r.ErrorText().toStdString();
    ASSERT_EQ(r.SheetCount(), 1);
    EXPECT_EQ(r.SheetName(0), whole);
  }

  // A statement that runs until the Cancel stops it: rows without end into Big.
  static QString LongInsert() { return QStringLiteral("INSERT INTO [Big] SELECT [X] FROM [Endless]"); }
  void PrepareLongInsert() {
    Series(QStringLiteral("T"), 300);
    Exec(QStringLiteral("CREATE TABLE [Big] ([X] INTEGER)"));
    MakeEndless();
  }
  // The view [Endless] (column X: 1, 2, 3, ... until the guard), which Tables() leaves out.
  void MakeEndless() {
    endless = std::make_unique<tltest::EndlessRows>(tl::ado::SqliteHandle(*conn), QStringLiteral("Endless"), 30000);
    ASSERT_TRUE(endless->Ok());
  }
  void ExpectLongInsertUndone() {
    EXPECT_FALSE(endless->GuardPassed()) << "the statement was not stopped";
    EXPECT_EQ(Count(QStringLiteral("Big")), 0);
    EXPECT_EQ(Count(QStringLiteral("T")), 300);
    EXPECT_EQ(Tables(), (QStringList{QStringLiteral("Big"), QStringLiteral("T")}));
  }

  MessagesSeen messages;
  std::shared_ptr<tltest::RecordingDerivations> audit;
  QStringList notes;
  QString dir, path;
  std::shared_ptr<tl::ado::Connection> conn;
  std::unique_ptr<QMainWindow> owner;
  std::unique_ptr<WatchedStatus> status;
  QStringList afterPress;  // the second lines the status window showed after the press
  std::unique_ptr<tltest::EndlessRows> endless;

 private:
  std::atomic<int> saves_{0};
  std::atomic<bool> saveReleased_{false};
  tl::MessageSink* previousMessages_ = nullptr;
  tl::StatusSink* previousStatus_ = nullptr;
  tl::AnalysisOutputHooks previousHooks_;
};

const QString kCancelled = QStringLiteral("Operation Cancelled");

const std::vector<Route>& Routes() {
  static const std::vector<Route> routes = {
      {"ColumnReplaceWithARegularExpression",
       [](CancelRoutes& t) { t.Series(QStringLiteral("Col"), 100000, QStringLiteral("[C] VARCHAR(30)"), QStringLiteral("'a b ' || i")); },
       [](CancelRoutes& t) {
         // The real dialog, modal over the main window: it goes out of sight while the command
         // runs, so that the status window takes the press.
         tl::frmAdjustColumns d(t.owner.get());
         ASSERT_TRUE(d.Initialize({tl::ObjectVariant(t.conn), tl::Variant(QStringLiteral("Col")), tl::WidgetVariant(nullptr)}));
         d.lstColumns->setCurrentRow(0);
         d.optSpaces[11]->setChecked(true);
         d.txtFind->setText(QStringLiteral("b"));
         d.txtReplace->setText(QStringLiteral("z"));
         d.chkUseRegExp->setChecked(true);
         d.setModal(true);
         d.show();
         QTest::mouseClick(d.windowHandle(), Qt::LeftButton, {}, d.cmdAdjust->mapTo(&d, d.cmdAdjust->rect().center()));
         EXPECT_TRUE(d.isVisible());  // back for the next adjustment
       },
       [](CancelRoutes& t) {
         // A row loop keeps the rows it changed, and both the message and the audit say how many;
         // nothing after says the column was adjusted whole.
         const long long changed = t.CountWhere(QStringLiteral("Col"), QStringLiteral("[C] LIKE 'a z *'"));
         EXPECT_EQ(changed + t.CountWhere(QStringLiteral("Col"), QStringLiteral("[C] LIKE 'a b *'")), 100000);
         EXPECT_LT(changed, 100000);
         ASSERT_EQ(t.Messages().size(), 1) << t.Messages().join(QLatin1Char('\n')).toStdString();
         EXPECT_TRUE(t.Messages().last().startsWith(QStringLiteral("Cancelled after "))) << t.Messages().last().toStdString();
         EXPECT_TRUE(t.Messages().last().contains(QStringLiteral(" rows; ") + tl::PersonNumber(changed, 0) + QStringLiteral(" rows were changed")))
             << t.Messages().last().toStdString();
         ASSERT_EQ(t.notes.size(), 1);
         EXPECT_TRUE(t.notes.last().contains(QStringLiteral("(cancelled after "))) << t.notes.last().toStdString();
       },
       Route::Dialog::Own,
       // The row loop's first count of rows processed (every 1000th row shows one).
       [](CancelRoutes& t) { return t.status->lblStatus2->text().endsWith(QStringLiteral(" rows processed")); }},
      {"Stratify",
       [](CancelRoutes& t) {
         // Amounts without end: the command's statement runs until the Cancel stops it.
         t.MakeEndless();
         t.Exec(QStringLiteral("CREATE VIEW [Amounts] AS SELECT [X] FROM [Endless]"));
       },
       [](CancelRoutes& t) {
         EXPECT_FALSE(tl::RunStratifyCommand(QStringLiteral("Amounts"), QStringLiteral("X"), QStringLiteral("X"), {tl::Variant()},
                                             {tl::Variant(), tl::Variant(0), tl::Variant(500000), tl::Variant(500000),
                                              tl::Variant(2000000)},
                                             false, false, true, t.conn));
       },
       [](CancelRoutes& t) {
         EXPECT_FALSE(t.endless->GuardPassed()) << "the statement was not stopped";
         EXPECT_EQ(t.Messages(), QStringList{kCancelled}) << t.Messages().join(QLatin1Char('\n')).toStdString();
         EXPECT_EQ(t.Tables(), QStringList{QStringLiteral("Amounts")});
         EXPECT_TRUE(t.audit->recorded.isEmpty()) << t.audit->recorded.join(QLatin1Char('\n')).toStdString();
       },
       Route::Dialog::StandIn,
       {}},
      {"FuzzyDuplicates",
       [](CancelRoutes& t) {
         // Keys of eight characters that differ in more than one.
         t.Series(QStringLiteral("Claims"), 25000, QStringLiteral("[Id] INTEGER, [Claim] VARCHAR(12)"),
                  QStringLiteral("i, printf('%08X', (i * 2654435761) % 4294967296)"));
         // The search shows its first step once it has searched for 100 ms, which a fast machine
         // may not need for all the rows: from the index build on (the keys read), the search's
         // look at Cancel once a row takes a millisecond, until the press.
         t.status->slowWhile = [&t] {
           const QStringList& shown = t.status->lowerTexts;
           if (shown.isEmpty()) return false;
           return shown.last().contains(QStringLiteral("rows matched")) ||
                  (shown.last() == QStringLiteral("Creating Work Tables...") &&
                   !shown.filter(QStringLiteral("Processing Row ")).isEmpty());
         };
       },
       [](CancelRoutes& t) {
         EXPECT_FALSE(tl::FuzzyDuplicateAnalysis(QStringLiteral("Claims"), {tl::Variant(QString()), tl::Variant(QStringLiteral("Claim"))},
                                                 tl::Variant(0), tl::Variant(1), tl::Variant(10), QString(), false, true, t.conn));
       },
       [](CancelRoutes& t) {
         EXPECT_EQ(t.Messages(), QStringList{kCancelled});
         EXPECT_EQ(t.Tables(), QStringList{QStringLiteral("Claims")});
         EXPECT_TRUE(t.audit->recorded.isEmpty()) << t.audit->recorded.join(QLatin1Char('\n')).toStdString();
         // The search stopped at the press: no further row was searched.
         for (const QString& line : t.afterPress) EXPECT_FALSE(line.contains(QStringLiteral("rows matched"))) << line.toStdString();
       },
       Route::Dialog::StandIn,
       // The rows are being searched (the keys read and indexed): the first step of the search,
       // which shows the rows matched so far.
       [](CancelRoutes& t) {
         const QString shown = t.status->lblStatus2->text();
         return shown.startsWith(QStringLiteral("Processing Row ")) && shown.contains(QStringLiteral("rows matched"));
       }},
      {"ImportDelimitedText",
       [](CancelRoutes& t) { t.WriteRows(); },
       [](CancelRoutes& t) {
         EXPECT_FALSE(tl::ImportCSVTableEngine(t.conn, t.path, t.dir + QStringLiteral("/rows.csv"), QStringLiteral("Comma"),
                                               true, false));
       },
       [](CancelRoutes& t) {
         EXPECT_EQ(t.Messages(), QStringList{kCancelled});
         EXPECT_TRUE(t.Tables().isEmpty()) << t.Tables().join(QLatin1Char(',')).toStdString();
         EXPECT_TRUE(t.audit->recorded.isEmpty()) << t.audit->recorded.join(QLatin1Char('\n')).toStdString();
       },
       Route::Dialog::StandIn,
       // The rows are being copied into the new table (the second half of the bar).
       [](CancelRoutes& t) { return t.ImportShowing() && t.status->pbar->value() > 50 && t.status->pbar->value() < 100; }},
      {"MacroSingleStatement",
       [](CancelRoutes& t) {
         t.PrepareLongInsert();
         auto tlm = std::make_shared<tl::clsTallomirO>();
         tlm->oConn = t.conn;
         tl::SetAutomationObject(tlm);
       },
       [](CancelRoutes&) {
         tl::RunScriptText(QStringLiteral("Long"), QStringLiteral("tlm.ExecSQL \"") + CancelRoutes::LongInsert() + QStringLiteral("\"\r\n"));
         tl::SetAutomationObject(nullptr);
       },
       [](CancelRoutes& t) {
         EXPECT_EQ(t.Messages(), QStringList{kCancelled});
         t.ExpectLongInsertUndone();
       },
       Route::Dialog::None,
       {}},
      // The import as a macro's member: the import says the Cancel, and neither the member's
      // failure nor the macro it stopped says it again.
      {"MacroImportDelimitedText",
       [](CancelRoutes& t) {
         t.WriteRows();
         tl::WireAnalyses();  // the import members among them
         // The command members work on the process's automation object's connection.
         tl::oTallomirO = std::make_shared<tl::clsTallomirO>();
         tl::oTallomirO->oConn = t.conn;
         tl::SetAutomationObject(tl::oTallomirO);
       },
       [](CancelRoutes& t) {
         tl::RunScriptText(QStringLiteral("Import"),
                           QStringLiteral("tlm.ImportCSVTable \"%1\", \"%2/rows.csv\", \"Comma\", True\r\n").arg(t.path, t.dir));
         tl::SetAutomationObject(nullptr);
         tl::oTallomirO.reset();
       },
       [](CancelRoutes& t) {
         EXPECT_EQ(t.Messages(), QStringList{kCancelled});
         EXPECT_TRUE(t.Tables().isEmpty()) << t.Tables().join(QLatin1Char(',')).toStdString();
       },
       Route::Dialog::None,
       [](CancelRoutes& t) { return t.ImportShowing() && t.status->pbar->value() > 50 && t.status->pbar->value() < 100; }},
      // Convert to Number as a macro's member: the conversion says its Cancel once, in its own
      // words, and neither the member's failure nor the macro it stopped says it again.
      {"MacroConvertToNumber",
       [](CancelRoutes& t) {
         t.Series(QStringLiteral("Amounts"), 200000, QStringLiteral("[A] VARCHAR(20)"), QStringLiteral("i || '.5'"));
         tl::WireAnalyses();  // the column members among them
         tl::oTallomirO = std::make_shared<tl::clsTallomirO>();
         tl::oTallomirO->oConn = t.conn;
         tl::SetAutomationObject(tl::oTallomirO);
       },
       [](CancelRoutes&) {
         tl::RunScriptText(QStringLiteral("Convert"),
                           tl::AdjustColumnScriptLines(QStringLiteral("Amounts"), QStringLiteral("A"), 12,
                                                       QStringLiteral("Number|12|2"))
                                   .join(QStringLiteral("\r\n")) +
                               QStringLiteral("\r\ntlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"\r\n"));
         tl::SetAutomationObject(nullptr);
         tl::oTallomirO.reset();
       },
       [](CancelRoutes& t) {
         EXPECT_EQ(t.Messages(), QStringList{QStringLiteral("Cancelled; the column is as it was.")})
             << t.Messages().join(QLatin1Char('\n')).toStdString();
         EXPECT_EQ(t.Tables(), QStringList{QStringLiteral("Amounts")});
         EXPECT_EQ(t.CountWhere(QStringLiteral("Amounts"), QStringLiteral("typeof([A]) = 'text'")), 200000);
         std::vector<tl::ado::FieldInfo> columns;
         ASSERT_TRUE(t.conn->Columns(QStringLiteral("Amounts"), columns).ok());
         ASSERT_EQ(columns.size(), 1u);
         EXPECT_FALSE(tl::IsNumberAdoType(columns[0].type)) << columns[0].type;
       },
       Route::Dialog::None,
       [](CancelRoutes& t) { return t.status->lblStatus2->text().endsWith(QStringLiteral(" rows processed")); }},
      {"SqlScriptSingleStatement",
       [](CancelRoutes& t) { t.PrepareLongInsert(); },
       [](CancelRoutes& t) {
         tl::clsBatch b;
         ASSERT_TRUE(b.InitText(t.conn, QStringLiteral("sql\r\n") + CancelRoutes::LongInsert() + QStringLiteral("\r\nendsql\r\n")));
         EXPECT_EQ(b.Exec(1), -1);
         EXPECT_EQ(b.LastError, kCancelled);
       },
       [](CancelRoutes& t) {
         ASSERT_FALSE(t.Messages().isEmpty());
         EXPECT_EQ(t.Messages().last(), kCancelled);
         t.ExpectLongInsertUndone();
       },
       Route::Dialog::None,
       {}},
      {"SqlExplorerExecute",
       [](CancelRoutes& t) { t.PrepareLongInsert(); },
       [](CancelRoutes& t) {
         tl::frmSQL w;
         w.showResult = [](QWidget* window) { delete window; };
         ASSERT_TRUE(w.Open(t.conn, nullptr));
         w.show();
         w.txtSQL->setPlainText(CancelRoutes::LongInsert() + QStringLiteral(";\nINSERT INTO [Big] VALUES (7)"));
         QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, w.cmdExecSQL->mapTo(&w, w.cmdExecSQL->rect().center()));
         EXPECT_TRUE(w.lblSQL->text().contains(kCancelled, Qt::CaseInsensitive)) << w.lblSQL->text().toStdString();
       },
       [](CancelRoutes& t) {
         EXPECT_EQ(t.Messages(), QStringList{kCancelled});
         // The statements after the cancelled one do not run either.
         t.ExpectLongInsertUndone();
       },
       Route::Dialog::None,
       {}},
      {"FuzzyDuplicatesIndexBuild",
       [](CancelRoutes& t) {
         t.Series(QStringLiteral("Claims"), 70000, QStringLiteral("[Id] INTEGER, [Claim] VARCHAR(12)"),
                  QStringLiteral("i, printf('%08X', (i * 2654435761) % 4294967296)"));
       },
       [](CancelRoutes& t) {
         EXPECT_FALSE(tl::FuzzyDuplicateAnalysis(QStringLiteral("Claims"), {tl::Variant(QString()), tl::Variant(QStringLiteral("Claim"))},
                                                 tl::Variant(0), tl::Variant(1), tl::Variant(10), QString(), false, true, t.conn));
       },
       [](CancelRoutes& t) {
         EXPECT_EQ(t.Messages(), QStringList{kCancelled});
         EXPECT_EQ(t.Tables(), QStringList{QStringLiteral("Claims")});
         EXPECT_TRUE(t.audit->recorded.isEmpty()) << t.audit->recorded.join(QLatin1Char('\n')).toStdString();
         // The index build stopped: no row was matched after the press.
         for (const QString& line : t.afterPress) EXPECT_FALSE(line.contains(QStringLiteral("rows matched"))) << line.toStdString();
       },
       Route::Dialog::StandIn,
       // The keys are read (their rows were counted on the window) and the index is being built,
       // its progress on the bar.
       [](CancelRoutes& t) {
         return t.status->lblStatus2->text() == QStringLiteral("Creating Work Tables...") && t.status->pbar->value() > 0 &&
                t.status->pbar->value() < 100 &&
                !t.status->lowerTexts.filter(QStringLiteral("Processing Row ")).isEmpty();
       }},
      // The delimited import through its dialog, pressed in each of its phases: the survey of the
      // file (the first half of the bar), the copy (the second), and the wait after the import.
      {"ImportDialogSurvey", [](CancelRoutes& t) { t.WriteRows(); }, [](CancelRoutes& t) { t.ImportThroughDialog(); },
       [](CancelRoutes& t) { t.ExpectImportUndone(); }, Route::Dialog::Own,
       [](CancelRoutes& t) { return t.ImportShowing() && t.status->pbar->value() > 0 && t.status->pbar->value() < 50; }},
      {"ImportDialogCopy", [](CancelRoutes& t) { t.WriteRows(); }, [](CancelRoutes& t) { t.ImportThroughDialog(); },
       [](CancelRoutes& t) { t.ExpectImportUndone(); }, Route::Dialog::Own,
       [](CancelRoutes& t) { return t.ImportShowing() && t.status->pbar->value() > 50 && t.status->pbar->value() < 100; }},
      {"ImportDialogWait", [](CancelRoutes& t) { t.WriteRows(); }, [](CancelRoutes& t) { t.ImportThroughDialog(); },
       [](CancelRoutes& t) {
         // The import was whole before the wait; the wait ends, the table stays and the user hears so.
         EXPECT_EQ(t.Messages(),
                   QStringList{QStringLiteral("The import was complete when Cancel was pressed; the imported table was kept.")});
         ASSERT_EQ(t.Tables().size(), 1) << t.Tables().join(QLatin1Char(',')).toStdString();
         EXPECT_EQ(t.Count(t.Tables().first()), 300000);
       },
       Route::Dialog::Own,
       [](CancelRoutes& t) {
         return t.status->lblStatus1->text() == QStringLiteral("Waiting for command to complete") && t.status->pbar->value() > 0;
       }},
      {"SqlExplorerSelect",
       [](CancelRoutes& t) {
         t.Series(QStringLiteral("T"), 300);
         t.MakeEndless();
       },
       [](CancelRoutes& t) {
         tl::frmSQL w;
         w.showResult = [](QWidget* window) { delete window; };
         ASSERT_TRUE(w.Open(t.conn, nullptr));
         w.show();
         // Counts rows without end: runs until it is cancelled.
         w.txtSQL->setPlainText(QStringLiteral("SELECT Count(*) FROM [Endless]"));
         QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, w.cmdExecSQL->mapTo(&w, w.cmdExecSQL->rect().center()));
         EXPECT_TRUE(w.lblSQL->text().contains(kCancelled, Qt::CaseInsensitive)) << w.lblSQL->text().toStdString();
       },
       [](CancelRoutes& t) {
         EXPECT_FALSE(t.endless->GuardPassed()) << "the statement was not stopped";
         // Told once.
         EXPECT_EQ(t.Messages(), QStringList{kCancelled});
         EXPECT_EQ(t.Tables(), QStringList{QStringLiteral("T")});
       },
       Route::Dialog::None,
       {}},
      // An export of two tables to a workbook, the second of 200,000 rows, pressed while its rows
      // are written and while the workbook is saved (held there until the press has come, on any
      // machine); and one whose second table is pressed while the sheet of the first is copied.
      {"ExportWorkbookRows",
       [](CancelRoutes& t) {
         t.Series(QStringLiteral("A_Small"), 10);
         t.Series(QStringLiteral("B_Big"), 200000, QStringLiteral("[X] INTEGER, [Name] VARCHAR(20)"), QStringLiteral("i, 'name ' || i"));
       },
       [](CancelRoutes& t) { t.ExportThroughDialog(); },
       [](CancelRoutes& t) { t.ExpectExportCancelled(QStringLiteral("A_Small"), QStringLiteral("B_Big")); }, Route::Dialog::Own,
       [](CancelRoutes& t) {
         const QString shown = t.status->lblStatus2->text();
         return t.Exporting(QStringLiteral("B_Big")) && shown.endsWith(QStringLiteral(" rows")) && !shown.startsWith(QStringLiteral("Copying"));
       }},
      {"ExportWorkbookSave",
       [](CancelRoutes& t) {
         t.Series(QStringLiteral("A_Small"), 10);
         t.Series(QStringLiteral("B_Big"), 200000, QStringLiteral("[X] INTEGER, [Name] VARCHAR(20)"), QStringLiteral("i, 'name ' || i"));
         t.HoldSave(2);
       },
       [](CancelRoutes& t) { t.ExportThroughDialog(); },
       [](CancelRoutes& t) { t.ExpectExportCancelled(QStringLiteral("A_Small"), QStringLiteral("B_Big")); }, Route::Dialog::Own,
       [](CancelRoutes& t) {
         return t.Exporting(QStringLiteral("B_Big")) && t.status->lblStatus2->text() == QStringLiteral("Saving export.xlsx");
       }},
      {"ExportWorkbookEarlierSheet",
       [](CancelRoutes& t) {
         t.Series(QStringLiteral("A_Big"), 20000);
         t.Series(QStringLiteral("B_Small"), 10);
       },
       [](CancelRoutes& t) { t.ExportThroughDialog(); },
       [](CancelRoutes& t) { t.ExpectExportCancelled(QStringLiteral("A_Big"), QStringLiteral("B_Small")); }, Route::Dialog::Own,
       [](CancelRoutes& t) {
         return t.Exporting(QStringLiteral("B_Small")) && t.status->lblStatus2->text().startsWith(QStringLiteral("Copying sheet A_Big: "));
       }},
  };
  return routes;
}

TEST_P(CancelRoutes, APressStopsTheWorkWithinASecond) {
  const Route& route = Routes()[static_cast<size_t>(GetParam().route)];
  const Press press = GetParam().press;
  route.prepare(*this);
  if (HasFatalFailure()) return;
  std::unique_ptr<QDialog> dialog;
  if (route.dialog == Route::Dialog::StandIn) {
    dialog = std::make_unique<StandInDialog>(owner.get());
    dialog->setModal(true);
    dialog->show();
    dialog->setEnabled(false);  // as the dialogs do while their command runs
  }
  Presser presser(*status, *owner, press, route.phase ? std::function<bool()>([&] { return route.phase(*this); }) : nullptr,
                  dialog.get());
  QElapsedTimer clock;
  clock.start();
  route.run(*this);
  const qint64 took = clock.elapsed();
  afterPress = status->lowerTexts.mid(presser.lowerTextsAtPress);
  ASSERT_TRUE(presser.pressed) << "the status window did not stay on the screen; the work took " << took << " ms; "
                               << Messages().join(QLatin1Char('\n')).toStdString();
  EXPECT_LT(presser.sincePressed.elapsed(), 1000);
  EXPECT_FALSE(status->isVisible());
  EXPECT_TRUE(owner->isVisible());  // a close asked during the work is refused
  if (dialog) EXPECT_TRUE(dialog->isVisible());  // the dialog's too: it was the command's Cancel
  // The user is told once the status window is gone, never with it left behind the box.
  EXPECT_TRUE(messages.shownWithStatus.isEmpty()) << messages.shownWithStatus.join(QLatin1Char('\n')).toStdString();
  // A cancelled command is not complete: no box says so in its title.
  for (const auto& call : messages.calls) EXPECT_NE(call.title, QStringLiteral("Processing Complete.")) << call.prompt.toStdString();
  route.check(*this);
}

std::vector<RouteCase> AllCases() {
  std::vector<RouteCase> cases;
  // The click, and the status window's own close box, which is its Cancel too.
  for (int r = 0; r < static_cast<int>(Routes().size()); ++r) {
    cases.push_back({r, Press::Click});
    cases.push_back({r, Press::CloseStatus});
  }
  // The keys on a row loop and on routes whose statement shows the window by itself; the main
  // window's close box where no modal dialog keeps it out of reach.
  for (int r = 0; r < static_cast<int>(Routes().size()); ++r) {
    const std::string name = Routes()[static_cast<size_t>(r)].name;
    if (name == "ColumnReplaceWithARegularExpression" || name == "Stratify" || name == "MacroSingleStatement" ||
        name == "SqlExplorerExecute") {
      cases.push_back({r, Press::Escape});
      cases.push_back({r, Press::AltC});
    }
    // The macro's import and conversion poll the status window alone (the main window's close box
    // reaches them only through a statement's poll); their routes count what the Cancel says.
    if (Routes()[static_cast<size_t>(r)].dialog == Route::Dialog::None && name != "MacroImportDelimitedText" &&
        name != "MacroConvertToNumber")
      cases.push_back({r, Press::CloseMain});
    // The close box (Alt+F4) of the dialog whose command runs.
    if (Routes()[static_cast<size_t>(r)].dialog == Route::Dialog::StandIn) cases.push_back({r, Press::CloseDialog});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Routes, CancelRoutes, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<RouteCase>& info) {
                           return std::string(Routes()[static_cast<size_t>(info.param.route)].name) + "_" + PressName(info.param.press);
                         });

}  // namespace
