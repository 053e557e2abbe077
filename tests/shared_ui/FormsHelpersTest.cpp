/*
 * Exercises the helpers for top-level windows, waiting, list and tree views, combo boxes and the
 * opening of files, mostly against real Qt widgets built in each test. Two small QObject classes
 * take the calls that would leave the helpers: one stands for the window whose handlers are run,
 * the other for the desktop that is handed URLs. Selection by key reads the text under
 * kItemKeyRole, such as "Table=Orders", a kind and a name joined by an equals sign. Tests that
 * change process-wide settings put them back, since later tests run in the same process.
 */
#include "shared/ui/FormsHelpers.h"
#include "shared/Log.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include <cmath>
#include <limits>
#include <list>
#include <memory>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "shared/AppGlobals.h"
#include "support/UnloadedClock.h"

namespace fhtest {

// A form named by its class.
class frmNamedByClass : public QWidget {
  Q_OBJECT
};

// Stands in for the main window: records the calls of its handlers by name and what was
// selected when they ran.
class MainWindowStub : public QObject {
  Q_OBJECT

 public:
  QAbstractItemView* list = nullptr;
  int dblClicks = 0;
  // Stays -1 until the handler runs, so a 0 means that it ran with nothing selected.
  int selectedAtDblClick = -1;
  QStringList nodeClicks;

 public slots:
  void ListView1_DblClick() {
    ++dblClicks;
    selectedAtDblClick = tl::SelectedItemCount(list);
  }
  void TreeView1_NodeClick(const QModelIndex& node) { nodeClicks << node.data(tl::kItemKeyRole).toString(); }
};

// Receives what the desktop would be asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls << url; }
};

}  // namespace fhtest

namespace {

using tl::kItemKeyRole;

// ---- Forms ----

TEST(FormsHelpers, FormNameIsTheObjectNameElseTheClassName) {
  fhtest::frmNamedByClass byClass;
  // Qt reports this class as fhtest::frmNamedByClass; the form name comes without the namespace.
  EXPECT_EQ(tl::FormName(&byClass), QStringLiteral("frmNamedByClass"));
  byClass.setObjectName(QStringLiteral("frmOther"));
  EXPECT_EQ(tl::FormName(&byClass), QStringLiteral("frmOther"));
  EXPECT_EQ(tl::FormName(nullptr), QString());
}

TEST(FormsHelpers, LoadedFormsAreFoundByExactNameEarliestFirst) {
  auto first = std::make_unique<QWidget>();
  first->setObjectName(QStringLiteral("frmTwin"));
  auto second = std::make_unique<QWidget>();
  second->setObjectName(QStringLiteral("frmTwin"));
  second->show();  // shown or hidden makes no difference
  auto* child = new QWidget(second.get());
  child->setObjectName(QStringLiteral("frmChild"));  // a control, not a form

  EXPECT_EQ(tl::FindLoadedForm(QStringLiteral("frmTwin")), first.get());
  EXPECT_TRUE(tl::IsFormLoaded(QStringLiteral("frmTwin")));
  EXPECT_FALSE(tl::IsFormLoaded(QStringLiteral("FRMTWIN")));
  EXPECT_FALSE(tl::IsFormLoaded(QStringLiteral("frmChild")));

  // With the first form destroyed, second is the earliest one left, and third, created after it,
  // has to lose.
  first.reset();
  auto third = std::make_unique<QWidget>();
  third->setObjectName(QStringLiteral("frmTwin"));
  EXPECT_EQ(tl::FindLoadedForm(QStringLiteral("frmTwin")), second.get());

  fhtest::frmNamedByClass byClass;
  EXPECT_EQ(tl::FindLoadedForm(QStringLiteral("frmNamedByClass")), &byClass);

  second.reset();
  third.reset();
  EXPECT_EQ(tl::FindLoadedForm(QStringLiteral("frmTwin")), nullptr);
}

// Waits for "frmClosing" while closeIt runs after delayMs (at once, before the wait, when
// negative). Fails, after unloading the form itself, when the wait has not returned within 5 s,
// instead of hanging the test run. The clock starts before the close is timed, so that however
// long this thread waits before the wait begins, the wait cannot seem to return before the close.
void ExpectReturnsWhenClosed(QWidget* form, int delayMs, const std::function<void()>& closeIt) {
  // The QPointer turns null when the form is destroyed. The guard's delete therefore does nothing
  // on a form already gone, and the check after the wait can tell that the form was really
  // deleted, not just hidden.
  QPointer<QWidget> watched(form);
  bool forced = false;
  QElapsedTimer timer;
  timer.start();
  // A direct call closes the form before any event loop runs, a timed one while the wait is
  // processing events. The form is the timer's context object, so the call is dropped if the form
  // is destroyed first.
  if (delayMs < 0)
    closeIt();
  else
    QTimer::singleShot(delayMs, Qt::PreciseTimer, form, closeIt);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    forced = true;
    delete watched.data();
  });
  guard.start(5000);
  tl::WaitForFormClose(QStringLiteral("frmClosing"));
  EXPECT_FALSE(forced);
  // Allows the timer to be 10 ms early: a delay of 100 needs at least 90 ms, while a delay of -1
  // gives -11, which any elapsed time meets.
  EXPECT_GE(timer.elapsed(), delayMs - 10);
  EXPECT_TRUE(watched.isNull());
  EXPECT_FALSE(tl::IsFormLoaded(QStringLiteral("frmClosing")));
}

TEST(FormsHelpers, WaitForFormCloseReturnsOnceTheFormIsUnloaded) {
  auto* closing = new QWidget;
  closing->setObjectName(QStringLiteral("frmClosing"));
  // Without this attribute close() would only hide the form, which would then stay loaded until
  // the guard deleted it.
  closing->setAttribute(Qt::WA_DeleteOnClose);
  closing->show();
  ExpectReturnsWhenClosed(closing, 100, [closing] { closing->close(); });

  auto* later = new QWidget;
  later->setObjectName(QStringLiteral("frmClosing"));
  // This form is not shown at any point, so what ends the wait is its destruction, not a window
  // closing.
  ExpectReturnsWhenClosed(later, 100, [later] { later->deleteLater(); });

  // Deleted later by the caller itself, outside any event loop: the deletion is still delivered.
  auto* direct = new QWidget;
  direct->setObjectName(QStringLiteral("frmClosing"));
  ExpectReturnsWhenClosed(direct, -1, [direct] { direct->deleteLater(); });

  tltest::UnloadedClock timer;
  timer.start();
  tl::WaitForFormClose(QStringLiteral("frmClosing"));  // none loaded: back at once
  EXPECT_LT(timer.elapsed(), 1000);
}

TEST(FormsHelpers, DelayWaitsWhileEventsRun) {
  bool fired = false;
  // Due at 50 ms, well inside the 250 ms delay, but it can fire only if Delay processes events
  // meanwhile.
  QTimer::singleShot(50, [&fired] { fired = true; });
  QElapsedTimer timer;
  tltest::UnloadedClock unloaded;  // what an idle machine would take: the bounds from above
  timer.start();
  unloaded.start();
  tl::Delay(0.25);
  EXPECT_GE(timer.elapsed(), 250);
  EXPECT_LT(unloaded.elapsed(), 2000);
  EXPECT_TRUE(fired);

  // NaN compares false with every number, so a plain seconds <= 0 would let it through; all three
  // values have to return at once.
  for (double seconds : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
    unloaded.start();
    tl::Delay(seconds);
    EXPECT_LT(unloaded.elapsed(), 1000) << seconds;
  }
}

TEST(FormsHelpers, ClearCollectionEmptiesAnyContainer) {
  std::vector<int> three = {1, 2, 3};
  tl::ClearCollection(three);
  EXPECT_TRUE(three.empty());

  QStringList texts = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  tl::ClearCollection(&texts);
  EXPECT_TRUE(texts.isEmpty());

  std::list<QString> empty;
  tl::ClearCollection(empty);
  EXPECT_TRUE(empty.empty());

  std::vector<int>* missing = nullptr;
  tl::ClearCollection(missing);
}

TEST(FormsHelpers, AdministratorOverrideWinsOverTheUser) {
  const bool oldOverride = tl::bAdminOverride;
  const bool oldValue = tl::bAdminValue;
  struct Case {
    bool overrideOn;
    bool value;
    bool expected;
  };
  const bool root = ::geteuid() == 0;
  // With the override on, the value is the answer. With it off, the value is ignored and the
  // effective user id decides, so the expected result depends on who runs the tests.
  for (const Case& c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, root}, Case{false, true, root}}) {
    tl::bAdminOverride = c.overrideOn;
    tl::bAdminValue = c.value;
    EXPECT_EQ(tl::IsAdministrator(), c.expected) << c.overrideOn << c.value;
  }
  tl::bAdminOverride = oldOverride;
  tl::bAdminValue = oldValue;
}

TEST(FormsHelpers, ShellOpenPassesPathsAsFilesAndAddressesAsThey) {
  fhtest::UrlRecorder recorder;
  for (const char* scheme : {"file", "https", "mailto"}) {
    // Qt now calls the recorder's slot named "open" with the URL instead of starting a program for
    // that scheme.
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
  }
  tl::ShellOpen(QStringLiteral("/data/Report 1.pdf"));
  tl::ShellOpen(QStringLiteral("https://example.org/update?v=2"));
  tl::ShellOpen(QStringLiteral("mailto:someone@example.org"));
  tl::ShellOpen(QStringLiteral("notes.txt"));
  // An empty path opens nothing, so these five calls give the four URLs expected below.
  tl::ShellOpen(QString());
  // An unattended run starts no desktop program: it names what it would have opened.
  tl::RecordingMessageSink said;
  tl::MessageSink* previous = tl::SetMessageSink(&said);
  tl::SetUnattendedRun(true);
  tl::ShellOpen(QStringLiteral("/data/Report 2.pdf"));
  // The flag, the sink and the URL handlers are put back before the first ASSERT, because a
  // failing ASSERT returns from the test at once and would leave the global sink pointing at the
  // destroyed local one.
  tl::SetUnattendedRun(false);
  tl::SetMessageSink(previous);
  for (const char* scheme : {"file", "https", "mailto"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));

  ASSERT_EQ(said.calls.size(), 1u);
  EXPECT_EQ(said.calls[0].prompt, QStringLiteral("Not opened in an unattended run: /data/Report 2.pdf"));
  ASSERT_EQ(recorder.urls.size(), 4);
  EXPECT_EQ(recorder.urls[0], QUrl::fromLocalFile(QStringLiteral("/data/Report 1.pdf")));
  EXPECT_EQ(recorder.urls[1], QUrl(QStringLiteral("https://example.org/update?v=2")));
  EXPECT_EQ(recorder.urls[2].scheme(), QStringLiteral("mailto"));
  // A relative path is made absolute against the current directory before it becomes a file URL.
  EXPECT_EQ(recorder.urls[3], QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("notes.txt"))));
}

// ---- List views ----

// The explorer list as the main window builds it: a flat QTreeWidget with two columns.
std::unique_ptr<QTreeWidget> ExplorerList(const QStringList& keys) {
  auto list = std::make_unique<QTreeWidget>();
  list->setColumnCount(2);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (const QString& key : keys) {
    // The text shown is everything after the first equals sign: "Doc=/data/Orders" shows as
    // "/data/Orders". The list owns the item through the parent argument.
    auto* item = new QTreeWidgetItem(list.get(), {key.section(QLatin1Char('='), 1), QStringLiteral("x")});
    item->setData(0, kItemKeyRole, key);
  }
  return list;
}

QList<int> SelectedRows(const QTreeWidget* list) {
  QList<int> rows;
  for (int r = 0; r < list->topLevelItemCount(); ++r) {
    if (list->topLevelItem(r)->isSelected()) rows << r;
  }
  return rows;
}

TEST(FormsHelpers, SelectItemByKeyFindsTablesViewsAndDocumentsByNameInAnyCase) {
  // For "Orders" the search passes over row 0 (DB), row 1 (lower-case prefix) and row 2 (longer
  // name) and takes row 3. It ends there, so the view of the same name in row 4 stays unselected.
  // The kind is compared exactly, the name in any case.
  const QStringList keys = {QStringLiteral("DB=Orders"),     QStringLiteral("table=Orders"),
                            QStringLiteral("Table=Orders2"), QStringLiteral("Table=ORDERS"),
                            QStringLiteral("View=Orders"),   QStringLiteral("Doc=/data/Orders"),
                            QStringLiteral("Folder=Orders")};
  struct Case {
    const char* name;
    QList<int> selected;
  };
  // The last three cases select nothing: a kind alone, an empty name and the mere beginning of a
  // name are no match.
  for (const Case& c : {Case{"Orders", {3}}, Case{"orders2", {2}}, Case{"/DATA/orders", {5}}, Case{"Folder", {}},
                        Case{"", {}}, Case{"Ord", {}}}) {
    auto list = ExplorerList(keys);
    fhtest::MainWindowStub window;
    window.list = list.get();
    tl::SelectItemByKey(&window, list.get(), QString::fromUtf8(c.name), false);
    EXPECT_EQ(SelectedRows(list.get()), c.selected) << c.name;
    EXPECT_EQ(window.dblClicks, 0) << c.name;
  }
}

TEST(FormsHelpers, SelectItemByKeyKeepsOtherSelectionsAndOpensOnRequest) {
  auto list = ExplorerList({QStringLiteral("Table=Customers"), QStringLiteral("Table=Orders"), QStringLiteral("View=Late")});
  list->topLevelItem(0)->setSelected(true);
  fhtest::MainWindowStub window;
  window.list = list.get();

  // The view in row 2 joins row 0, which was selected before. The handler must therefore count 2;
  // a 1 would mean that it ran before the selection was made.
  tl::SelectItemByKey(&window, list.get(), QStringLiteral("late"), true);
  EXPECT_EQ(SelectedRows(list.get()), QList<int>({0, 2}));
  EXPECT_EQ(list->currentItem(), list->topLevelItem(2));
  EXPECT_EQ(window.dblClicks, 1);
  EXPECT_EQ(window.selectedAtDblClick, 2) << "the handler runs after the selection";

  tl::SelectItemByKey(&window, list.get(), QStringLiteral("Missing"), true);
  EXPECT_EQ(window.dblClicks, 1);

  // Without a matching slot, or without a window at all, the row is still selected; the request to
  // open it simply has no effect.
  QObject noHandlers;
  tl::SelectItemByKey(&noHandlers, list.get(), QStringLiteral("Orders"), true);
  tl::SelectItemByKey(nullptr, list.get(), QStringLiteral("Orders"), true);
  EXPECT_EQ(SelectedRows(list.get()), QList<int>({0, 1, 2}));
}

TEST(FormsHelpers, SelectionCountAndNthSelectedFollowListOrder) {
  auto list = ExplorerList({QStringLiteral("Table=A"), QStringLiteral("Table=B"), QStringLiteral("Table=C"),
                            QStringLiteral("Table=D"), QStringLiteral("Table=E")});
  EXPECT_EQ(tl::SelectedItemCount(list.get()), 0);
  EXPECT_FALSE(tl::NthSelectedItem(list.get(), 1).isValid());

  // Picked in the order 4, 1, 3 but numbered by row, counting from 1: item 1 is row 1 (B), item 2
  // is row 3 (D) and item 3 is row 4 (E).
  for (int r : {4, 1, 3}) list->topLevelItem(r)->setSelected(true);
  // Rows are counted, not cells: with two columns the three selected rows cover six cells.
  EXPECT_EQ(tl::SelectedItemCount(list.get()), 3);
  struct Case {
    int n;
    const char* key;
  };
  // A number below 1 or beyond the count of selected rows gives an invalid index.
  for (const Case& c : {Case{1, "Table=B"}, Case{2, "Table=D"}, Case{3, "Table=E"}, Case{4, nullptr}, Case{0, nullptr},
                        Case{-1, nullptr}}) {
    const QModelIndex item = tl::NthSelectedItem(list.get(), c.n);
    if (c.key) {
      EXPECT_EQ(item.data(kItemKeyRole).toString(), QString::fromLatin1(c.key)) << c.n;
      EXPECT_EQ(item.column(), 0);
    } else {
      EXPECT_FALSE(item.isValid()) << c.n;
    }
  }

  tl::SelectAllItems(list.get());
  EXPECT_EQ(tl::SelectedItemCount(list.get()), 5);
  tl::DeselectAllItems(list.get());
  EXPECT_EQ(tl::SelectedItemCount(list.get()), 0);

  QTreeWidget empty;
  tl::SelectAllItems(&empty);
  EXPECT_EQ(tl::SelectedItemCount(&empty), 0);
  tl::SelectAllItems(nullptr);
  EXPECT_EQ(tl::SelectedItemCount(nullptr), 0);
}

TEST(FormsHelpers, ListRoutinesWorkOnAListWidgetToo) {
  QListWidget list;
  // The default mode holds one selected item at most, which would leave no third one for the last
  // check.
  list.setSelectionMode(QAbstractItemView::MultiSelection);
  for (const char* key : {"Table=Orders", "View=Orders", "Doc=Orders"}) {
    auto* item = new QListWidgetItem(QString::fromLatin1(key), &list);
    item->setData(kItemKeyRole, QString::fromLatin1(key));
  }
  tl::SelectItemByKey(nullptr, &list, QStringLiteral("ORDERS"), false);
  EXPECT_TRUE(list.item(0)->isSelected());
  EXPECT_EQ(tl::SelectedItemCount(&list), 1);
  tl::SelectAllItems(&list);
  EXPECT_EQ(tl::NthSelectedItem(&list, 3).data().toString(), QStringLiteral("Doc=Orders"));
}

TEST(FormsHelpers, RemoveItemByTextRemovesTheFirstExactMatchOnly) {
  auto list = ExplorerList({QStringLiteral("Table=orders"), QStringLiteral("Table=Orders"), QStringLiteral("View=Orders")});
  // The case counts here, unlike in the search by key: "ORDERS" equals none of the three texts and
  // nothing is removed. The next call takes out row 1 and leaves the equal text in row 2, as the
  // remaining keys show.
  tl::RemoveItemByText(list.get(), QStringLiteral("ORDERS"));
  EXPECT_EQ(list->topLevelItemCount(), 3);
  tl::RemoveItemByText(list.get(), QStringLiteral("Orders"));
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->data(0, kItemKeyRole).toString(), QStringLiteral("Table=orders"));
  EXPECT_EQ(list->topLevelItem(1)->data(0, kItemKeyRole).toString(), QStringLiteral("View=Orders"));
}

// ---- Tree views ----

std::unique_ptr<QTreeWidget> ExplorerTree() {
  auto tree = std::make_unique<QTreeWidget>();
  auto node = [](QTreeWidgetItem* item, const char* key) {
    item->setText(0, QString::fromLatin1(key));
    item->setData(0, kItemKeyRole, QString::fromLatin1(key));
    return item;
  };
  // The nested "Folder=Audit/2024" sits on the third level and its twin on the first. A
  // depth-first search reaches the nested one first, whereas a search level by level would stop at
  // the twin.
  QTreeWidgetItem* db = node(new QTreeWidgetItem(tree.get()), "DB=Sales");
  QTreeWidgetItem* a = node(new QTreeWidgetItem(db), "Folder=Audit");
  node(new QTreeWidgetItem(a), "Folder=Audit/2024");
  node(new QTreeWidgetItem(db), "Folder=Budget");
  node(new QTreeWidgetItem(tree.get()), "Folder=Audit/2024");  // same key later in the tree
  return tree;
}

TEST(FormsHelpersTree, SelectNodeByKeyFindsTheFirstNodeDepthFirstAndClicksOnRequest) {
  auto tree = ExplorerTree();
  // Selected beforehand, so that the single selected item found later shows the old selection was
  // replaced; in a list it would have been kept.
  tree->topLevelItem(0)->setSelected(true);
  fhtest::MainWindowStub window;

  tl::SelectNodeByKey(&window, tree.get(), QStringLiteral("folder=AUDIT/2024"), true);
  QTreeWidgetItem* expected = tree->topLevelItem(0)->child(0)->child(0);
  EXPECT_EQ(tree->currentItem(), expected);
  ASSERT_EQ(tree->selectedItems().size(), 1);
  EXPECT_EQ(tree->selectedItems().first(), expected);
  // The handler receives the node that was found, with its own spelling of the key, not the
  // spelling searched for.
  EXPECT_EQ(window.nodeClicks, QStringList({QStringLiteral("Folder=Audit/2024")}));

  tl::SelectNodeByKey(&window, tree.get(), QStringLiteral("Folder=Budget"), false);
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(1));
  EXPECT_EQ(window.nodeClicks.size(), 1);

  tl::SelectNodeByKey(&window, tree.get(), QStringLiteral("Folder"), true);  // keys compare whole
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(1));
  EXPECT_EQ(window.nodeClicks.size(), 1);
}

TEST(FormsHelpersTree, SelectNodeByKeyOnAPlainModel) {
  QStandardItemModel model;
  auto* root = new QStandardItem(QStringLiteral("Sales"));
  root->setData(QStringLiteral("DB=Sales"), kItemKeyRole);
  auto* folder = new QStandardItem(QStringLiteral("Audit"));
  folder->setData(QStringLiteral("Folder=Audit"), kItemKeyRole);
  root->appendRow(folder);
  model.appendRow(root);
  // A plain view has no QTreeWidgetItem objects, so the search has to go through model indexes and
  // the key role. The model is declared first and thus outlives the view.
  QTreeView view;
  view.setModel(&model);
  fhtest::MainWindowStub window;
  tl::SelectNodeByKey(&window, &view, QStringLiteral("FOLDER=audit"), true);
  EXPECT_EQ(view.currentIndex(), folder->index());
  EXPECT_EQ(window.nodeClicks, QStringList({QStringLiteral("Folder=Audit")}));
}

// ---- Combo boxes ----

TEST(FormsHelpers, SelectComboItemTakesTheFirstEntryInAnyCase) {
  QComboBox combo;
  combo.addItems({QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Beta")});
  combo.setCurrentIndex(0);
  // Entries 1 and 2 both match when case is ignored, and the lower index wins. A text that is not
  // in the list leaves the current entry as it was.
  tl::SelectComboItem(&combo, QStringLiteral("BETA"));
  EXPECT_EQ(combo.currentIndex(), 1);
  tl::SelectComboItem(&combo, QStringLiteral("gamma"));
  EXPECT_EQ(combo.currentIndex(), 1);
  tl::SelectComboItem(nullptr, QStringLiteral("beta"));
}

}  // namespace

#include "FormsHelpersTest.moc"
