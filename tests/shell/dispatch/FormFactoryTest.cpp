// Dialogs opened by name through the main window: the factory's names, the protocol around
// Initialize, modal and modeless showing, one dialog per name, and the table a dialog made.
// The dialogs are small fakes registered under the real names; a modal one closes itself from a
// timer, so no test waits for anybody.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "WindowFixture.h"
#include "data/ado/Ado.h"
#include "data/access/DataAccess.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/FormsHelpers.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/DispatchTable.h"

namespace {

using dispatchtest::Q;

// What the fakes were given and did, kept by the test.
struct Journal {
  std::vector<std::vector<tl::Variant>> initializeArgs;
  int shown = 0;
  int autoRuns = 0;
};

class FakeDialog : public tl::DialogForm {
  Q_OBJECT

 public:
  FakeDialog(Journal& journal, bool ready, std::function<void(FakeDialog&)> whileShown)
      : journal_(journal), ready_(ready), whileShown_(std::move(whileShown)) {}

  bool Initialize(const std::vector<tl::Variant>& args) override {
    journal_.initializeArgs.push_back(args);
    return ready_;
  }

  Q_INVOKABLE void AutoRun() { ++journal_.autoRuns; }

 protected:
  void showEvent(QShowEvent* event) override {
    tl::DialogForm::showEvent(event);
    ++journal_.shown;
    // A modal dialog does its work and closes once its own event loop runs.
    if (isModal()) {
      QTimer::singleShot(0, this, [this]() {
        // The work may close the window that owns this dialog, and so delete the dialog.
        const std::function<void(FakeDialog&)> work = whileShown_;
        const QPointer<FakeDialog> self(this);
        if (work) work(*this);
        if (self) accept();
      });
    }
  }

 private:
  Journal& journal_;
  bool ready_;
  std::function<void(FakeDialog&)> whileShown_;
};

class FormFactoryTest : public dispatchtest::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    window = NewRoot();
  }
  void TearDown() override {
    for (const QString& name : registered) tl::RegisterFormFactory(name, {});
    tl::ResultTableName.clear();
    WindowFixture::TearDown();
  }

  // Makes sure no form answers the name (another area may have registered the real dialog).
  void Unregister(const QString& form) {
    registered.insert(form);
    tl::RegisterFormFactory(form, {});
  }

  void Register(const QString& form, bool ready = true, std::function<void(FakeDialog&)> whileShown = {}) {
    registered.insert(form);
    tl::RegisterFormFactory(form, [this, ready, whileShown]() -> std::unique_ptr<tl::DialogForm> {
      return std::make_unique<FakeDialog>(journal, ready, whileShown);
    });
  }

  int LoadedFormsNamed(const QString& name) const {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += tl::FormName(w) == name ? 1 : 0;
    return n;
  }

  bool ListHasTable(const QString& table) const {
    for (int i = 0; i < window->ListView1->topLevelItemCount(); ++i) {
      if (window->ListView1->topLevelItem(i)->data(0, tl::kItemKeyRole).toString() == Q("Table=") + table) return true;
    }
    return false;
  }

  Journal journal;
  std::set<QString> registered;
  tl::frmMain* window = nullptr;
};

TEST(FormFactoryTable, FortyNamesComparedExactly) {
  EXPECT_EQ(tl::FactoryForms().size(), 40u);
  std::set<QString> names;
  for (const tl::FactoryForm& f : tl::FactoryForms()) {
    EXPECT_TRUE(names.insert(QString::fromLatin1(f.name)).second) << f.name;
    if (f.openedBy) {
      EXPECT_NE(tl::FindCommand(f.openedBy), nullptr) << f.name;
    }
  }
  // The three import names share one dialog.
  for (const char* name : {"frmImportExcel", "frmImportdBASE", "frmImportMDB"})
    EXPECT_EQ(QString::fromLatin1(tl::FindFactoryForm(Q(name))->form), Q("frmImportISAM")) << name;
  for (const char* name : {"frmaging", "FrmAging", "frmAging ", "", "frmSubtotals", "frmOpenDataSource"})
    EXPECT_EQ(tl::FindFactoryForm(Q(name)), nullptr) << name;
}

TEST_F(FormFactoryTest, NewFormByNameMakesAnUnshownInstanceOfTheNamesForm) {
  Register(Q("frmImportISAM"));
  Register(Q("frmNotInTheFactory"));
  for (const char* name : {"frmImportExcel", "frmImportdBASE", "frmImportMDB"}) {
    std::unique_ptr<tl::DialogForm> d = window->NewFormByName(Q(name));
    ASSERT_NE(d, nullptr) << name;
    EXPECT_EQ(d->objectName(), Q("frmImportISAM"));
    EXPECT_FALSE(d->isVisible());
  }
  // A registered form is still no dialog of the factory unless the factory names it.
  EXPECT_EQ(window->NewFormByName(Q("frmNotInTheFactory")), nullptr);
  // A factory name whose dialog is not part of this build.
  Unregister(Q("frmStratify"));
  EXPECT_EQ(window->NewFormByName(Q("frmStratify")), nullptr);
  EXPECT_TRUE(journal.initializeArgs.empty());
}

TEST_F(FormFactoryTest, AModalDialogsResultTableIsListedOpenedAndReported) {
  ASSERT_TRUE(window->OpenDB(db));
  window->ShowTable(Q("Sales"), QString(), false, QString());
  ASSERT_EQ(SelectedTabKey(window), Q("Sales"));
  Register(Q("frmSort"), true, [](FakeDialog&) {
    // What a dialog's engine does: a new table in the window's database, named in the global.
    ASSERT_TRUE(tl::svExecSQL(tl::RootMainForm()->oConn, Q("CREATE TABLE [Sales Sorted] (Region TEXT)")));
    tl::ResultTableName = Q("Sales Sorted");
  });
  tl::ResultTableName = Q("left over");

  window->DoForm(Q("frmSort"), std::nullopt, true);

  // Initialize got the window's connection, the current tab's key and the window, in that order.
  ASSERT_EQ(journal.initializeArgs.size(), 1u);
  const std::vector<tl::Variant>& args = journal.initializeArgs[0];
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(tl::VariantObject<tl::ado::Connection>(args[0]), window->oConn);
  EXPECT_EQ(args[1].ToString(), Q("Sales"));
  EXPECT_EQ(tl::VariantWidget(args[2]), window);
  EXPECT_EQ(journal.shown, 1);

  EXPECT_TRUE(ListHasTable(Q("Sales Sorted")));
  EXPECT_TRUE(HasTab(window, Q("Sales Sorted")));
  EXPECT_EQ(SelectedTabKey(window), Q("Sales Sorted"));
  EXPECT_EQ(window->StatusBarPane(1), Q("Resulting rows saved to Sales Sorted"));
  EXPECT_EQ(window->CurrentForm, nullptr);
  EXPECT_EQ(LoadedFormsNamed(Q("frmSort")), 0);  // a closed modal dialog is gone
  EXPECT_NE(window->cursor().shape(), Qt::WaitCursor);
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(FormFactoryTest, AModalDialogThatMadeNoTableOpensNothing) {
  ASSERT_TRUE(window->OpenDB(db));
  Register(Q("frmSummarize"));
  tl::ResultTableName = Q("Sales");  // a previous dialog's result is not shown again
  window->SetStatusBarPanes(Q("before"), std::nullopt);
  const int tabs = window->TabStrip1->count();

  window->DoForm(Q("frmSummarize"), std::nullopt, true);

  EXPECT_EQ(journal.shown, 1);
  EXPECT_EQ(tl::ResultTableName, QString());
  EXPECT_EQ(window->TabStrip1->count(), tabs);
  EXPECT_EQ(window->StatusBarPane(1), Q("before"));
  EXPECT_EQ(window->CurrentForm, nullptr);
}

TEST_F(FormFactoryTest, ADialogThatCannotWorkIsDroppedUnshown) {
  Register(Q("frmQuery"), false);
  window->DoForm(Q("frmQuery"), std::nullopt, true);
  EXPECT_EQ(journal.initializeArgs.size(), 1u);
  EXPECT_EQ(journal.shown, 0);
  dispatchtest::DeliverDeletions();
  EXPECT_EQ(LoadedFormsNamed(Q("frmQuery")), 0);
  EXPECT_EQ(window->CurrentForm, nullptr);
  EXPECT_NE(window->cursor().shape(), Qt::WaitCursor);
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(FormFactoryTest, AModelessDialogStaysAndASecondRequestOnlyBringsItToTheFront) {
  Register(Q("frmAging"));
  window->DoForm(Q("frmAging"), std::nullopt, false);
  ASSERT_EQ(journal.initializeArgs.size(), 1u);
  QWidget* first = tl::FindLoadedForm(Q("frmAging"));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isModal());
  EXPECT_EQ(first->parentWidget(), nullptr);  // no owner: it runs beside the window
  EXPECT_EQ(window->CurrentForm, first);

  window->CurrentForm = nullptr;
  first->hide();
  window->DoForm(Q("frmAging"), std::nullopt, false);
  EXPECT_EQ(journal.initializeArgs.size(), 1u);  // not initialised again
  EXPECT_EQ(LoadedFormsNamed(Q("frmAging")), 1);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(window->CurrentForm, first);

  // Closed, it is gone and the window no longer points at it.
  first->close();
  dispatchtest::DeliverDeletions();
  EXPECT_EQ(LoadedFormsNamed(Q("frmAging")), 0);
  EXPECT_EQ(window->CurrentForm, nullptr);
}

TEST_F(FormFactoryTest, SecondArgumentGoesToInitializeUnchanged) {
  Register(Q("frmImportISAM"));
  window->DoForm(Q("frmImportExcel"), tl::Variant(Q("Excel")), true);
  ASSERT_EQ(journal.initializeArgs.size(), 1u);
  const std::vector<tl::Variant>& args = journal.initializeArgs[0];
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[2].ToString(), Q("Excel"));
  EXPECT_EQ(tl::VariantWidget(args[3]), window);
}

TEST_F(FormFactoryTest, TheTestSetManagerFromItsCommandIsModelessAndAutoRuns) {
  Register(Q("frmTestSets"));
  window->CmdBars_Execute(1038, QString());
  ASSERT_EQ(journal.initializeArgs.size(), 1u);
  EXPECT_EQ(journal.initializeArgs[0].at(2).ToString(), Q("Advanced"));
  EXPECT_EQ(journal.autoRuns, 1);
  QWidget* manager = tl::FindLoadedForm(Q("frmTestSets"));
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->isVisible());
  EXPECT_EQ(window->CurrentForm, manager);
  EXPECT_EQ(tl::CurrentHelpContext.ToString(), Q("1038.html"));

  // Other windows call DoForm by name, with the tag as text.
  manager->close();
  dispatchtest::DeliverDeletions();
  ASSERT_TRUE(QMetaObject::invokeMethod(window, "DoForm", Q_ARG(QString, Q("frmTestSets")),
                                        Q_ARG(QString, Q("stock!")), Q_ARG(bool, false)));
  ASSERT_EQ(journal.initializeArgs.size(), 2u);
  EXPECT_EQ(journal.initializeArgs[1].at(2).ToString(), Q("stock!"));
  EXPECT_EQ(journal.autoRuns, 2);
}

TEST_F(FormFactoryTest, UnknownNamesAreReportedAndMissingDialogsSaidInTheStatusBar) {
  Register(Q("frmAging"));
  for (const char* form : {"frmStratify", "frmTestSetWizard1", "frmAbout"}) Unregister(Q(form));
  window->SetStatusBarPanes(Q("before"), std::nullopt);
  tl::ResultTableName = Q("kept");

  // Letter case counts: no such dialog.
  window->DoForm(Q("frmaging"), std::nullopt, false);
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].prompt, Q("Unable to load form: frmaging"));
  EXPECT_EQ(journal.initializeArgs.size(), 0u);
  EXPECT_EQ(window->StatusBarPane(1), Q("before"));
  EXPECT_EQ(tl::ResultTableName, Q("kept"));
  EXPECT_NE(window->cursor().shape(), Qt::WaitCursor);

  // A dialog of the factory that this build does not have: no box, the status bar says so.
  window->DoForm(Q("frmStratify"), std::nullopt, false);
  EXPECT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(window->StatusBarPane(1), Q("Strata: not available in this version"));
  window->DoForm(Q("frmTestSetWizard1"), tl::Variant(Q("StockTestSets.db")), false);
  EXPECT_EQ(window->StatusBarPane(1), Q("frmTestSetWizard1: not available in this version"));
  window->ShowFormByName(Q("frmAbout"));
  EXPECT_EQ(window->StatusBarPane(1), Q("About Tallomir For Ruvari: not available in this version"));
  EXPECT_EQ(messages.calls.size(), 1u);
}

TEST_F(FormFactoryTest, ShowFormByNameShowsModallyWithItsParameterOnly) {
  Register(Q("frmAbout"), false);  // its answer is not looked at
  tl::ResultTableName = Q("kept");
  window->ShowFormByName(Q("frmAbout"));
  window->ShowFormByName(Q("frmAbout"), tl::Variant(Q("x")));
  ASSERT_EQ(journal.initializeArgs.size(), 2u);
  EXPECT_TRUE(journal.initializeArgs[0].empty());
  ASSERT_EQ(journal.initializeArgs[1].size(), 1u);
  EXPECT_EQ(journal.initializeArgs[1][0].ToString(), Q("x"));
  EXPECT_EQ(journal.shown, 2);
  EXPECT_EQ(tl::ResultTableName, Q("kept"));
  EXPECT_EQ(LoadedFormsNamed(Q("frmAbout")), 0);
}

TEST_F(FormFactoryTest, ExportToAnotherDataSourceClosesTheDestinationItWasGiven) {
  ASSERT_TRUE(window->OpenDB(db));
  const QString other = MakeDatabase(dir + Q("/Destination.db"), "CREATE TABLE Kept (a INTEGER);");
  Register(Q("frmExportTablesNew"));

  // The data-source dialog cancelled: no destination, no export dialog.
  Register(Q("frmOpenDataSource"));
  window->ExportToDataSource();
  ASSERT_EQ(journal.initializeArgs.size(), 1u);
  ASSERT_EQ(journal.initializeArgs[0].size(), 2u);
  EXPECT_EQ(tl::VariantWidget(journal.initializeArgs[0][0]), window);
  EXPECT_TRUE(journal.initializeArgs[0][1].ToBool());  // export mode

  // A destination chosen: the export dialog runs on it, and it is closed afterwards.
  std::shared_ptr<tl::ado::Connection> destination;
  Register(Q("frmOpenDataSource"), true, [&destination, other](FakeDialog&) {
    tl::ExportConnection = tl::svOpenDB(other);
    destination = tl::ExportConnection;
  });
  window->ExportToDataSource();
  ASSERT_NE(destination, nullptr);
  ASSERT_EQ(journal.initializeArgs.size(), 3u);
  EXPECT_EQ(tl::VariantObject<tl::ado::Connection>(journal.initializeArgs[2][0]), window->oConn);
  EXPECT_EQ(tl::ExportConnection, nullptr);
  EXPECT_EQ(destination->State(), tl::ado::adStateClosed);
  EXPECT_EQ(window->oConn->State(), tl::ado::adStateOpen);
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(FormFactoryTest, SubtotalsWindowIsOneAndComesToTheFront) {
  ASSERT_TRUE(window->OpenDB(db));
  window->ShowTable(Q("Sales"), QString(), false, QString());
  Register(Q("frmSubtotals"));
  window->ShowSubtotals();
  window->ShowSubtotals();
  ASSERT_EQ(journal.initializeArgs.size(), 1u);
  ASSERT_EQ(journal.initializeArgs[0].size(), 2u);  // the connection and the table only
  EXPECT_EQ(journal.initializeArgs[0][1].ToString(), Q("Sales"));
  EXPECT_EQ(LoadedFormsNamed(Q("frmSubtotals")), 1);
  QWidget* subtotals = tl::FindLoadedForm(Q("frmSubtotals"));
  ASSERT_NE(subtotals, nullptr);
  EXPECT_TRUE(subtotals->isVisible());
  EXPECT_EQ(window->CurrentForm, nullptr);  // not a dialog of the protocol
}

TEST_F(FormFactoryTest, AWindowClosedUnderItsModalDialogIsLeftAlone) {
  ASSERT_TRUE(window->OpenDB(db));
  QPointer<tl::frmMain> watched(window);
  Register(Q("frmSort"), true, [](FakeDialog&) {
    tl::ResultTableName = Q("Sales");
    tl::RootMainForm()->close();
    dispatchtest::DeliverDeletions();
  });
  window->DoForm(Q("frmSort"), std::nullopt, true);
  // The window closes its dialog first and itself once the dialog's loop has ended.
  QElapsedTimer waited;
  waited.start();
  while (!watched.isNull() && waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    dispatchtest::DeliverDeletions();
  }
  EXPECT_TRUE(watched.isNull());
  window = nullptr;
}

TEST_F(FormFactoryTest, ShowResultTableWithoutANameDoesNothing) {
  window->SetStatusBarPanes(Q("before"), std::nullopt);
  const int tabs = window->TabStrip1->count();
  window->ShowResultTable(QString(), true);
  EXPECT_EQ(window->StatusBarPane(1), Q("before"));
  EXPECT_EQ(window->TabStrip1->count(), tabs);
}

}  // namespace

#include "FormFactoryTest.moc"
