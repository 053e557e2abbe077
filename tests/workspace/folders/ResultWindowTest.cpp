// The stand-alone table and query window.

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>

#include "audit/clsAuditTrail.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "shared/ui/FlexGrid.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "FolderTestSupport.h"
#include "workspace/folders/FolderHooks.h"
#include "workspace/folders/clsFolders.h"
#include "workspace/results/frmBrowseTable.h"

namespace {

using dbtest::Q;

class ResultWindow : public folderstest::WithFoldersAndTrail {
 protected:
  void SetUp() override {
    WithFoldersAndTrail::SetUp();
    OpenWith("Results.db", "CREATE TABLE T (a INTEGER, b TEXT); INSERT INTO T VALUES (2,'x'),(1,'z'),(3,'y');");
  }
  void TearDown() override {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<tl::frmBrowseTable*>(top)) delete top;
    WithFoldersAndTrail::TearDown();
  }
  std::unique_ptr<tl::frmBrowseTable> Query(const QString& sql, int cType = 0) {
    auto form = std::make_unique<tl::frmBrowseTable>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(form->Initialize(w->oConn, w, QString(), cType));
    return form;
  }

};

TEST_F(ResultWindow, AQueryOpensAndIsSavedAsNumberedTablesWithItsStatementAsLineage) {
  ASSERT_TRUE(w->Folders->NewFolder(Q("Out"), QString()));
  tl::CurrentFolderName = Q("Out");
  auto form = Query(Q("Select b From T Where a > 1"));
  ASSERT_TRUE(form->OpenTableEX(QString(), Q("Select b From T Where a > 1"), QString(), QString(), false));
  EXPECT_EQ(form->RowCount(), 2);
  EXPECT_TRUE(form->cmdSaveTable->isVisibleTo(form.get()));
  EXPECT_EQ(form->cmdSaveTable_Click(), Q("SQLResults"));
  EXPECT_EQ(form->cmdSaveTable_Click(), Q("SQLResults(1)"));
  EXPECT_EQ(tl::svRecordCount(w->oConn, Q("SQLResults(1)")), 2);
  const auto row = trail->GetTableRow(Q("SQLResults"), false);
  ASSERT_TRUE(row.has_value());
  EXPECT_TRUE(row->Description.contains(Q("Select b From T Where a > 1")));
  EXPECT_EQ(w->Folders->FindItemFolder(Q("SQLResults")), Q("Out"));
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(ResultWindow, FailuresAreReported) {
  auto form = Query(Q("Select nope From T"));
  EXPECT_FALSE(form->OpenTableEX(QString(), Q("Select nope From T"), QString(), QString(), false));
  ASSERT_EQ(messages.calls.size(), 1u);
  // A whole table that cannot be bound does not open.
  tl::frmBrowseTable missing;
  EXPECT_FALSE(missing.Initialize(w->oConn, w, Q("NoSuchTable"), 0));
  // Save As Table reports its failure on any kind of connection: here the database went read-only.
  w->CloseDB();
  ASSERT_TRUE(w->OpenDB(Q("Provider=Tallomir.SQLite;Data Source=") + db + Q(";Mode=Read")));
  auto other = Query(Q("Select * From T"), 1);
  ASSERT_TRUE(other->OpenTableEX(QString(), Q("Select * From T"), QString(), QString(), false));
  messages.calls.clear();
  EXPECT_EQ(other->cmdSaveTable_Click(), QString());
  ASSERT_FALSE(messages.calls.empty());
  EXPECT_TRUE(messages.calls.back().prompt.startsWith(Q("Unable to create table")));
}

TEST_F(ResultWindow, HeadingsSortAscendingFirstThenAlternatePerColumn) {
  tl::frmBrowseTable form;
  form.setAttribute(Qt::WA_DeleteOnClose, false);
  ASSERT_TRUE(form.Initialize(w->oConn, w, Q("T"), 0));
  ASSERT_TRUE(form.OpenTable());
  EXPECT_EQ(form.RowCount(), 3);
  EXPECT_FALSE(form.frameSQL->isVisibleTo(&form));
  const auto first = [&](int col) { return form.Grid->TextMatrix(1, col); };
  form.SortByColumn(Q("a"));
  EXPECT_EQ(first(0), Q("1"));
  form.SortByColumn(Q("b"));
  EXPECT_EQ(first(1), Q("x"));
  form.SortByColumn(Q("a"));
  EXPECT_EQ(first(0), Q("3"));
  form.SortByColumn(Q("a"));
  EXPECT_EQ(first(0), Q("1"));
  EXPECT_EQ(form.Grid->Rows() - 1, 3);  // every row, also after the re-reads
}

TEST_F(ResultWindow, OpeningATableTwiceBringsTheFirstWindowForward) {
  ASSERT_TRUE(tl::OpenTableInNewWindow(*w, Q("T")));
  ASSERT_TRUE(tl::OpenTableInNewWindow(*w, Q("T")));
  int windows = 0;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* form = qobject_cast<tl::frmBrowseTable*>(top);
    if (!form) continue;
    ++windows;
    EXPECT_EQ(form->property("TableName").toString(), Q("T"));
    EXPECT_EQ(form->property("parentForm").value<QObject*>(), w);
  }
  EXPECT_EQ(windows, 1);
}

}  // namespace
