#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QMenu>

#include <map>
#include <optional>

#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/database/DatabaseTestSupport.h"
#include "workspace/explorer/TableListEntries.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "support/OdbcTestEnv.h"

#include <QCoreApplication>

namespace {

using dbtest::ItemNamed;
using dbtest::ListKeys;
using dbtest::Q;
using dbtest::SelectOnly;
using dbtest::Sorted;
using dbtest::TabKeys;
using tl::frmMain;

class TableList : public dbtest::WindowTest {};

const std::vector<QString> kUserTables{Q("Table=Br[ack]et"), Q("Table=My Table"), Q("Table=O'Brien's"),
                                       Q("Table=Sales"), Q("Table=Seq")};

std::vector<QString> Plus(std::vector<QString> v, std::initializer_list<const char*> more) {
  for (const char* m : more) v.push_back(Q(m));
  return v;
}

TEST_F(TableList, WhatIsListedFollowsTheDatabasePropertiesThenTheSettings) {
  struct Case {
    const char* what;
    const char* settingViewViews;  // nullptr: not stored
    const char* properties;        // the properties file, nullptr: none
    std::vector<QString> expected;
  };
  const Case cases[] = {
      // The program's own tables and the engine's (sqlite_sequence) are left out.
      {"defaults", nullptr, nullptr, kUserTables},
      {"setting lists views", "1", nullptr, Plus(kUserTables, {"View=BigSales"})},
      {"property lists views", "0", "ViewViews=1\r\n", Plus(kUserTables, {"View=BigSales"})},
      {"property overrides setting", "1", "ViewViews=0\r\n", kUserTables},
      {"views only", nullptr, "ViewTables=0\r\nViewViews=1\r\n", {Q("View=BigSales")}},
      {"only 1 lists a kind", nullptr, "ViewTables=2\r\n", {}},
      {"own system tables", nullptr, "ViewTLTables=1\r\n",
       Plus(kUserTables, {"Table=TallomirAuditTrail", "Table=TallomirFolders", "Table=TallomirViews"})},
      {"own tables never as views", nullptr, "ViewTLTables=1\r\nViewTables=0\r\nViewViews=1\r\nViewProcs=1\r\n",
       {Q("View=BigSales")}},
  };
  auto* w = NewRoot();
  for (const Case& c : cases) {
    // Closed first: a closing database writes the properties it holds back to its file.
    w->CloseDB();
    tl::DeleteSettingSection(Q("Settings"));
    if (c.settingViewViews) tl::WriteSetting(Q("Settings"), Q("ViewViews"), Q(c.settingViewViews));
    QFile::remove(db + Q(".Properties.txt"));
    if (c.properties) WriteProperties(db, c.properties);
    ASSERT_TRUE(w->OpenDB(db)) << c.what;
    EXPECT_EQ(Sorted(ListKeys(*w)), Sorted(c.expected)) << c.what;
  }
}

TEST_F(TableList, ItemsCarryNameKindPictureAndTheHeaderTheirCaptions) {
  tl::WriteSetting(Q("Settings"), Q("ViewViews"), 1);
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  ASSERT_EQ(w->ListView1->columnCount(), 4);
  const QTreeWidgetItem* header = w->ListView1->headerItem();
  EXPECT_EQ(header->text(0), Q("Tables"));
  EXPECT_EQ(header->text(1), Q("Type"));
  EXPECT_EQ(header->text(2), Q("Created"));
  EXPECT_EQ(header->text(3), Q("Modified"));

  const QTreeWidgetItem* table = ItemNamed(*w, Q("O'Brien's"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->text(1), Q("Table"));
  EXPECT_EQ(table->toolTip(0), Q("O'Brien's"));
  EXPECT_EQ(table->data(0, tl::kItemImageKeyRole).toString(), Q("table"));
  EXPECT_TRUE(table->text(2).isEmpty());  // SQLite keeps no dates
  const QTreeWidgetItem* view = ItemNamed(*w, Q("BigSales"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->text(1), Q("View"));
  EXPECT_EQ(view->data(0, tl::kItemImageKeyRole).toString(), Q("view"));
}

TEST_F(TableList, WithTheFolderTreeShownOnlyTheFoldersObjectsAreListed) {
  std::map<QString, std::optional<QString>> filed{{Q("Sales"), Q("North")}, {Q("My Table"), Q("North")},
                                                  {Q("Seq"), std::nullopt}};  // cannot be told: listed
  tl::WorkspaceHooks hooks;
  hooks.findItemFolder = [&filed](frmMain&, const QString& name) -> std::optional<QString> {
    const auto it = filed.find(name);
    return it == filed.end() ? std::optional<QString>(QString()) : it->second;
  };
  tl::SetWorkspaceHooks(hooks);
  tl::WriteSetting(Q("Settings"), Q("ShowFolderTree"), 1);
  auto* w = NewRoot();
  ASSERT_TRUE(w->bShowTreeView);
  ASSERT_TRUE(w->OpenDB(db));
  EXPECT_EQ(Sorted(ListKeys(*w)), (std::vector<QString>{Q("Table=Br[ack]et"), Q("Table=O'Brien's"), Q("Table=Seq")}));
  EXPECT_EQ(tl::CurrentFolderName, QString());

  w->LoadListViewForFolder(Q("North"));
  EXPECT_EQ(tl::CurrentFolderName, Q("North"));
  EXPECT_EQ(w->ListView1->headerItem()->text(0), Q("Tables in North"));
  EXPECT_EQ(Sorted(ListKeys(*w)), (std::vector<QString>{Q("Table=My Table"), Q("Table=Sales"), Q("Table=Seq")}));

  w->LoadListViewForFolder(Q("Empty"));
  EXPECT_EQ(w->ListView1->columnCount(), 4);
  EXPECT_EQ(ListKeys(*w), (std::vector<QString>{Q("Table=Seq")}));
}

// Result tables often share a long beginning: each item tells its whole name as its tooltip, and
// the names column takes the room a wider pane gives it, back to the user's width when it narrows.
TEST_F(TableList, LongNamesShowWholeInTheirTooltipAndTheColumnWidensWithThePane) {
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  const QStringList names{Q("ar_invoicescsvSummaryByCustomerAndMonth"), Q("ar_invoicescsvSummaryByRegionAndQuarter")};
  for (const QString& n : names) ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("CREATE TABLE [%1] ([x] LONG)").arg(n))) << tl::LastErrorText.toStdString();
  w->show();
  w->LoadListViewForFolder(QString());
  QTreeWidget* list = w->ListView1;
  const int saved = list->columnWidth(0);
  list->resize(160, 300);
  QCoreApplication::processEvents();
  ASSERT_EQ(list->columnWidth(0), saved);
  for (const QString& n : names) {
    QTreeWidgetItem* item = ItemNamed(*w, n);
    ASSERT_NE(item, nullptr) << n.toStdString();
    EXPECT_EQ(item->data(0, Qt::ToolTipRole).toString(), n);
    // What the view shows when the pointer rests on the item.
    list->scrollToItem(item);
    const QRect at = list->visualItemRect(item);
    QHelpEvent help(QEvent::ToolTip, at.center(), list->viewport()->mapToGlobal(at.center()));
    QCoreApplication::sendEvent(list->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), n);
    QToolTip::hideText();
  }
  int others = 0;
  for (int c = 1; c < list->columnCount(); ++c) others += list->columnWidth(c);
  list->resize(others + static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(0) + 200, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(list->columnWidth(0), list->viewport()->width() - others);
  EXPECT_GE(list->columnWidth(0), static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(0));  // every name whole
  list->resize(160, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(list->columnWidth(0), saved);
  // A width the user drags the column to is the one it keeps.
  list->header()->resizeSection(0, saved + 40);
  list->resize(170, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(list->columnWidth(0), saved + 40);
}

TEST_F(TableList, DoubleClickOpensATabAndAClickSwitchesToAnOpenOne) {
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  for (const char* name : {"Br[ack]et", "O'Brien's", "My Table"}) {
    SelectOnly(*w, Q(name));
    w->ListView1_DblClick();
  }
  // Each new tab goes in at the left.
  EXPECT_EQ(TabKeys(*w), (std::vector<QString>{Q("My Table"), Q("O'Brien's"), Q("Br[ack]et")}));
  EXPECT_EQ(w->TabKey(w->TabStrip1->currentIndex()), Q("My Table"));

  // A click on an open object switches to its tab; on one that is not open it does nothing.
  SelectOnly(*w, Q("O'Brien's"));
  w->ListView1_Click();
  EXPECT_EQ(w->TabKey(w->TabStrip1->currentIndex()), Q("O'Brien's"));
  SelectOnly(*w, Q("Sales"));
  w->ListView1_Click();
  EXPECT_EQ(w->TabStrip1->count(), 3);
  EXPECT_EQ(w->TabKey(w->TabStrip1->currentIndex()), Q("O'Brien's"));

  // Two selected: a double-click does nothing, and a click afterwards still switches.
  SelectOnly(*w, Q("Sales"));
  dbtest::ItemNamed(*w, Q("Seq"))->setSelected(true);
  w->ListView1_DblClick();
  EXPECT_EQ(w->TabStrip1->count(), 3);
  SelectOnly(*w, Q("Br[ack]et"));
  w->ListView1_Click();
  EXPECT_EQ(w->TabKey(w->TabStrip1->currentIndex()), Q("Br[ack]et"));

  // Enter opens the selected object, except right after an in-place rename.
  SelectOnly(*w, Q("Seq"));
  w->ListView1_KeyUp(13);
  EXPECT_EQ(w->TabKey(w->TabStrip1->currentIndex()), Q("Seq"));
  SelectOnly(*w, Q("Sales"));
  w->ListRenameEnded();
  w->ListView1_KeyUp(13);
  w->ListView1_KeyUp(39);
  EXPECT_EQ(w->TabStrip1->count(), 4);

  // The right-click menu's Open item opens the selection through Open Selected Table(s).
  w->ListView1_MouseDown(Qt::RightButton, w->ListView1->visualItemRect(ItemNamed(*w, Q("Sales"))).center());
  ASSERT_NE(w->mnuTableContextPopup(), nullptr);
  w->mnuTableContextPopup()->close();
  tl::EnsureMenuHandlersRegistered();
  w->MenuItem(Q("mnuTableContextOpen"))->trigger();
  EXPECT_EQ(w->TabKey(w->TabStrip1->currentIndex()), Q("Sales"));

  // Close All Tables leaves no table tab.
  w->mnuEditCloseTableAll_Click();
  EXPECT_EQ(w->TabStrip1->count(), 0);
}

TEST_F(TableList, SelectionStatusCountsAndMarksAProtectedTable) {
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  w->ListView1_KeyUp(27);  // Esc: nothing selected
  EXPECT_EQ(w->StatusBarPane(1), Q("0 tables selected"));
  w->ListView1_KeyUp(65);  // A: all
  EXPECT_EQ(w->StatusBarPane(1), QString::number(w->ListView1->topLevelItemCount()) + Q(" tables selected"));

  // Read-only mode is on by default: a table the program did not derive is protected.
  SelectOnly(*w, Q("O'Brien's"));
  w->ListView1_MouseUp();
  EXPECT_EQ(w->StatusBarPane(1), Q("1 tables selected (R/O)"));
  tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 0);
  w->ListView1_MouseUp();
  EXPECT_EQ(w->StatusBarPane(1), Q("1 tables selected"));
}

TEST_F(TableList, ColumnClicksFlipOneDirectionAndAReloadKeepsIt) {
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  auto first = [w] { return w->ListView1->topLevelItem(0)->text(0); };
  w->ListView1_ColumnClick(0);  // the first click sorts descending
  EXPECT_EQ(first(), Q("Seq"));
  w->ListView1_ColumnClick(0);
  EXPECT_EQ(first(), Q("Br[ack]et"));
  w->ListView1_KeyUp(116);  // F5: catalogue order again, direction remembered
  w->ListView1_ColumnClick(0);
  EXPECT_EQ(first(), Q("Seq"));
}

TEST_F(TableList, TheViewsCommandStoresItsChoiceInThePropertiesFile) {
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  // With nothing stored the check marks say what the list shows: tables, no views, no procedures.
  EXPECT_TRUE(w->MenuItem(Q("mnuViewTables"))->isChecked());
  EXPECT_FALSE(w->MenuItem(Q("mnuViewViews"))->isChecked());
  EXPECT_FALSE(w->MenuItem(Q("mnuViewProcs"))->isChecked());
  EXPECT_EQ(ItemNamed(*w, Q("BigSales")), nullptr);
  w->mnuViewViews_Click();
  EXPECT_TRUE(w->MenuItem(Q("mnuViewViews"))->isChecked());
  EXPECT_NE(ItemNamed(*w, Q("BigSales")), nullptr);
  EXPECT_TRUE(tltest::ReadFile(db + Q(".Properties.txt")).contains("ViewViews=1"));
  w->mnuViewViews_Click();
  EXPECT_FALSE(w->MenuItem(Q("mnuViewViews"))->isChecked());
  EXPECT_EQ(ItemNamed(*w, Q("BigSales")), nullptr);
  w->mnuViewViews_Click();

  w->CloseDB();
  EXPECT_FALSE(w->MenuItem(Q("mnuViewViews"))->isEnabled());
  EXPECT_FALSE(w->MenuItem(Q("mnuViewViews"))->isChecked());
  w->mnuViewViews_Click();  // no database: nothing
  EXPECT_FALSE(w->MenuItem(Q("mnuViewViews"))->isChecked());
  ASSERT_TRUE(w->OpenDB(db));
  EXPECT_NE(ItemNamed(*w, Q("BigSales")), nullptr);  // the choice went with the database
}

TEST_F(TableList, TheViewCheckMarksFollowTheSameDefaultsAsTheList) {
  struct Case {
    const char* name;
    const char* setting;     // "Settings"/"ViewViews"; nullptr: not stored
    const char* properties;  // the database's properties file
    bool views;
  };
  const Case cases[] = {
      {"nothing stored", nullptr, "", false},
      {"the setting alone", "1", "", true},
      {"the property over the setting", "1", "ViewViews=0\r\n", false},
      {"the property alone", "0", "ViewViews=1\r\n", true},
  };
  auto* w = NewRoot();
  for (const Case& c : cases) {
    // Closed first: a closing database writes the properties it holds back to its file.
    w->CloseDB();
    tl::DeleteSettingSection(Q("Settings"));
    if (c.setting) tl::WriteSetting(Q("Settings"), Q("ViewViews"), Q(c.setting));
    QFile::remove(db + Q(".Properties.txt"));
    if (*c.properties) WriteProperties(db, c.properties);
    ASSERT_TRUE(w->OpenDB(db)) << c.name;
    EXPECT_EQ(w->MenuItem(Q("mnuViewViews"))->isChecked(), c.views) << c.name;
    EXPECT_EQ(ItemNamed(*w, Q("BigSales")) != nullptr, c.views) << c.name;
  }
}

// A MariaDB connection lists its own database's tables and views, never those of the server's
// other schemas (performance_schema's global_status, which cannot be opened through it).
TEST(TableListServer, AMariaDbConnectionListsOnlyItsOwnDatabasesTables) {
  tltest::OdbcTestEnv::Get();
  const QString connStr = tltest::OdbcTestEnv::MariaDbConnStr();
  if (connStr.isEmpty()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(QString(), connStr);
  ASSERT_TRUE(conn) << tl::LastErrorText.toStdString();
  const QString table = QStringLiteral("tablelist_%1").arg(QCoreApplication::applicationPid());
  ASSERT_TRUE(conn->Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS `%1` (n INT)").arg(table)).ok());
  tl::TableListChoice choice;
  choice.views = true;
  QStringList names;
  for (const tl::TableListEntry& e : tl::CollectTableListEntries(conn, choice, {})) names << e.name;
  (void)conn->Execute(QStringLiteral("DROP TABLE `%1`").arg(table));
  EXPECT_TRUE(names.contains(table)) << names.join(QLatin1Char(' ')).toStdString();
  // Every name listed is one of the connection's own database.
  std::shared_ptr<tl::ado::Recordset> rs = tl::svOpenRs(
      conn, QStringLiteral("Select TABLE_NAME From information_schema.TABLES Where TABLE_SCHEMA <> DATABASE()"), QStringLiteral("ReadOnly"));
  ASSERT_TRUE(rs);
  QStringList others;
  for (; !rs->IsEOF(); (void)rs->MoveNext()) others << rs->Value(0).ToString();
  tl::svCloseRS(rs);
  EXPECT_TRUE(others.contains(QStringLiteral("global_status"), Qt::CaseInsensitive)) << "the server shows no other schema";
  for (const QString& n : names) EXPECT_FALSE(others.contains(n, Qt::CaseInsensitive)) << n.toStdString();
  tl::svCloseDB(conn);
}

}  // namespace
