/*
 * Checks the outline that shows a table's lineage, from the bare row model up to a lineage read
 * from a database. Rows are added flat, each with a level, and the model works out the tree from
 * the order in which they come. FillLineageOutline turns each lineage entry into a block of four
 * rows, a table and its date, comments and description, so the tests can address cells by fixed
 * row numbers. Hand-built entries cover the layout; the last test takes its entries from
 * clsAuditTrail on a fresh SQLite database.
 */
#include "audit/ui/LineageOutline.h"

#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "shared/AppGlobals.h"
#include "shared/Settings.h"
#include "support/TestEnv.h"

#include <QBrush>

#include <gtest/gtest.h>

namespace tl::audit {
namespace {

AuditRow Row(const QString& name, const QString& p1, const QString& p2, const QString& description,
             const QString& comment = QString()) {
  AuditRow r;
  r.TableName = name;
  r.TableDate = Variant::Date(45000.5);
  r.Parent1 = p1;
  r.Parent2 = p2;
  r.Description = description;
  r.Comments = comment;
  return r;
}

TEST(OutlineModel, RowsHangUnderTheLastRowOfALowerLevel) {
  OutlineModel m(3);
  // A row given fewer texts than there are columns keeps empty cells, and AddRow returns the new
  // row's number, counted from 1.
  EXPECT_EQ(m.AddRow(0, {"a"}), 1);
  EXPECT_EQ(m.AddRow(1, {"a1", "x", "y"}), 2);
  EXPECT_EQ(m.AddRow(1, {"a2"}), 3);
  EXPECT_EQ(m.AddRow(2, {"a2i"}), 4);
  EXPECT_EQ(m.AddRow(1, {"a3"}), 5);
  EXPECT_EQ(m.AddRow(0, {"b"}), 6);
  EXPECT_EQ(m.AddRow(3, {"deep"}), 7);  // a level skipped still hangs under the row above
  const struct {
    int row, owner;
  } owners[] = {{1, 1}, {2, 1}, {3, 1}, {4, 3}, {5, 1}, {6, 6}, {7, 6}, {8, 0}};
  // A top-level row is its own owner (6 gives 6), a nested one gives its parent (4, at level 2,
  // gives 3), and a row past the end gives 0.
  for (const auto& o : owners) EXPECT_EQ(m.FindOutlineRow(o.row), o.owner) << o.row;
  EXPECT_EQ(m.Children(0), std::vector<int>({1, 6}));
  EXPECT_EQ(m.Children(1), std::vector<int>({2, 3, 5}));
  // The Qt side of the model counts the children of one parent, from 0: two top rows here, against
  // seven rows added. So index(1, 0) under the first top row is a2, row 3.
  EXPECT_EQ(m.rowCount(), 2);
  const QModelIndex a2 = m.index(1, 0, m.index(0, 0));
  EXPECT_EQ(m.RowOf(a2), 3);
  EXPECT_EQ(m.RowOf(m.parent(m.index(0, 0, a2))), 3);
  EXPECT_EQ(m.data(m.IndexOfRow(2, 2)).toString(), QStringLiteral("y"));
  EXPECT_EQ(m.Text(4, 0), QStringLiteral("a2i"));
  EXPECT_FALSE(m.flags(m.IndexOfRow(2, 1)) & Qt::ItemIsEditable);
  m.SetHeaders({"H1", "H2", "H3"});
  // Two blanks of indent per level, and tabs kept for empty cells.
  EXPECT_TRUE(m.ToText(true).startsWith(QStringLiteral("H1\tH2\tH3\r\na\t\t\r\n  a1\tx\ty\r\n")));
  m.Clear();
  EXPECT_EQ(m.RowCount(), 0);
  // Clear removes the rows but leaves the headers.
  EXPECT_EQ(m.Header(1), QStringLiteral("H2"));
}

TEST(LineageOutline, ATableWithoutParents) {
  OutlineModel m;
  // An entry's level starts at 1 where the outline's starts at 0.
  std::vector<LineageEntry> lineage{{1, QStringLiteral("T"), Row("T", "", "", "one line")}};
  FillLineageOutline(m, QStringLiteral("T"), lineage);
  EXPECT_EQ(m.Header(0), QStringLiteral("Audit Trail For T"));
  EXPECT_EQ(m.Header(1), QStringLiteral("Details"));
  ASSERT_EQ(m.RowCount(), 4);
  EXPECT_EQ(m.Level(1), 0);
  const char* labels[] = {"Date", "Comments", "Description"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m.Text(i + 2, 0), QString::fromLatin1(labels[i]));
    EXPECT_EQ(m.Level(i + 2), 1);
    EXPECT_EQ(m.FindOutlineRow(i + 2), 1);
    EXPECT_EQ(m.data(m.IndexOfRow(i + 2, 1), Qt::BackgroundRole).value<QBrush>().color(), QColor(0xF0, 0xF0, 0xF0));
  }
  EXPECT_EQ(m.Text(3, 1), QStringLiteral(" "));  // an empty comment is a blank cell, not a missing row
  EXPECT_EQ(m.Text(4, 1), QStringLiteral("one line"));
}

TEST(LineageOutline, ParentsNestUnderTheirChild) {
  // T has Parent1 A and Parent2 B; A has Parent1 C; the readers' order is T, B, A, C.
  std::vector<LineageEntry> lineage{{1, "T", Row("T", "A", "B", "l1\r\nl2\r\nl3", "checked")},
                                    {2, "B", Row("B", "", "", "b")},
                                    {2, "A", Row("A", "C", "", "a")},
                                    {3, "C", std::nullopt}};
  OutlineModel m;
  FillLineageOutline(m, QStringLiteral("T"), lineage);
  // Four entries at four rows each: T at 1, B at 5, A at 9, C at 13. C has level 3 and comes right
  // after A, so it hangs under A.
  ASSERT_EQ(m.RowCount(), 16);
  const struct {
    int row;
    const char* text;
    int level;
    int owner;
  } rows[] = {{1, "T", 0, 1}, {3, "Comments", 1, 1}, {5, "B", 1, 1}, {9, "A", 1, 1}, {13, "C", 2, 9}, {16, "Description", 3, 13}};
  for (const auto& r : rows) {
    EXPECT_EQ(m.Text(r.row, 0), QString::fromLatin1(r.text)) << r.row;
    EXPECT_EQ(m.Level(r.row), r.level) << r.row;
    EXPECT_EQ(m.FindOutlineRow(r.row), r.owner) << r.row;
  }
  EXPECT_EQ(m.Text(4, 1), QStringLiteral("l1\r\nl2\r\nl3"));
  EXPECT_EQ(m.Text(3, 1), QStringLiteral("checked"));
  // C has no audit row, so its details say so and the table still shows.
  for (int row : {14, 15, 16}) EXPECT_EQ(m.Text(row, 1), QStringLiteral("Not available"));

  LineageGrid grid;
  grid.ShowLineage(QStringLiteral("T"), lineage);
  EXPECT_TRUE(grid.isExpanded(grid.Outline()->IndexOfRow(1)));
  // ShowLineage opens just the root; B and A have rows beneath them and stay closed.
  EXPECT_FALSE(grid.isExpanded(grid.Outline()->IndexOfRow(5)));
  EXPECT_FALSE(grid.isExpanded(grid.Outline()->IndexOfRow(9)));
  EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);

  // Without a lineage (the audit trail is off) only the headers are there.
  grid.ShowLineage(QStringLiteral("T"), std::nullopt);
  // The same grid showed sixteen rows a moment ago, so they have to be gone.
  EXPECT_EQ(grid.Outline()->RowCount(), 0);
  EXPECT_EQ(grid.Outline()->Header(0), QStringLiteral("Audit Trail For T"));
}

// sort of a summary of a join of two tables, recorded in a working database: the outline nests
// each table's parents under it, the second parent's lineage before the first's.
TEST(LineageOutline, AChainRecordedInADatabase) {
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("AuditTrail"), QStringLiteral("1"));
  const QString path = tltest::FreshDir(QStringLiteral("outline")) + QStringLiteral("/work.db");
  ASSERT_TRUE(ado::CreateSqliteDatabase(path).ok());
  std::shared_ptr<ado::Connection> conn = svOpenDB(path);
  ASSERT_TRUE(conn);
  clsAuditTrail trail;
  trail.Initialize(conn, path);
  // %1 in the description stands for the first parent: row 12 ends with "Sales Merged With the
  // other".
  trail.RecordDerivedTable(QStringLiteral("Joined"), QStringLiteral("Sales"), QStringLiteral("Vendors"),
                           QStringLiteral("%1 Merged With the other"));
  trail.RecordDerivedTable(QStringLiteral("Summary"), QStringLiteral("Joined"), QString(), QStringLiteral("Summary Of %1"));
  trail.RecordDerivedTable(QStringLiteral("Sorted"), QStringLiteral("Summary"), QString(), QStringLiteral("Sort of %1"));
  trail.UpdateComments(QStringLiteral("Joined"), QStringLiteral("Said \"ok\""));

  OutlineModel m;
  FillLineageOutline(m, QStringLiteral("Sorted"), trail.GetLineage(QStringLiteral("Sorted")));
  ASSERT_EQ(m.RowCount(), 20);
  const struct {
    int row;
    const char* table;
    int level;
  } nodes[] = {{1, "Sorted", 0}, {5, "Summary", 1}, {9, "Joined", 2}, {13, "Vendors", 3}, {17, "Sales", 3}};
  for (const auto& n : nodes) {
    EXPECT_EQ(m.Text(n.row, 0), QString::fromLatin1(n.table)) << n.row;
    EXPECT_EQ(m.Level(n.row), n.level) << n.row;
    EXPECT_EQ(m.Level(n.row + 1), n.level + 1) << n.row;
  }
  EXPECT_EQ(m.FindOutlineRow(13), 9);
  EXPECT_EQ(m.FindOutlineRow(17), 9);
  EXPECT_EQ(m.Text(11, 1), QStringLiteral("Said \"ok\""));
  EXPECT_TRUE(m.Text(12, 1).endsWith(QStringLiteral("Sales Merged With the other"))) << m.Text(12, 1).toStdString();
  // Sales is a source of Joined and was not recorded itself, yet it gets a description, at row 17
  // + 3.
  EXPECT_TRUE(m.Text(20, 1).endsWith(QStringLiteral("Table"))) << m.Text(20, 1).toStdString();
  svCloseDB(conn);
}

}  // namespace
}  // namespace tl::audit
