// The table tab: default formats, the row limit, read-only and editable grids, sorting, odd names,
// selection accessors and saved layouts coming back with the tab.

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QMouseEvent>
#include <QTabBar>
#include <QTreeWidget>

#include "TabsTestSupport.h"
#include "support/SessionLocale.h"
#include "support/TypedKeys.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "shared/DateOrder.h"
#include "shared/PersonText.h"
#include "shared/PlatformServices.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/RecordsetGridModel.h"
#include "workspace/tabs/clsTableView.h"
#include "shell/mainwindow/MenuCommands.h"

namespace tabstest {
namespace {

using tl::clsBrowseTable;
using tl::FlexGrid;

TEST_F(TabsTest, DefaultAlignmentsAndFormatsFollowTheColumnTypes) {
  tltest::SessionLocale english("en_US");  // the texts below are an English session's
  Exec(db,
       "CREATE TABLE Kinds (i INTEGER, d DOUBLE, m DECIMAL(12,3), t VARCHAR(20), b BIT, w DATETIME);"
       "INSERT INTO Kinds VALUES (1234, 1234.5, 2.5, 'x', 1, 45000);");
  auto* w = NewWindow();
  w->ShowTable(Q("Kinds"), QString(), false, QString());
  clsBrowseTable* tab = Tab(w, Q("Kinds"));
  ASSERT_NE(tab, nullptr);
  const struct {
    int col;
    int align;
    const char* format;
    const char* text;
  } cases[] = {
      {0, FlexGrid::flexAlignRightTop, "###0", "1234"},
      {1, FlexGrid::flexAlignRightTop, tl::kFloatingFormat, "1,234.50"},
      {2, FlexGrid::flexAlignRightTop, "#,##0.000", "2.500"},
      {3, FlexGrid::flexAlignLeftTop, "", "x"},
      {4, FlexGrid::flexAlignLeftTop, "", nullptr},
      {5, FlexGrid::flexAlignRightTop, "", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tab->Grid->ColAlignment(c.col), c.align) << c.col;
    EXPECT_EQ(tab->Grid->ColFormat(c.col), Q(c.format)) << c.col;
    if (c.text) {
      EXPECT_EQ(tab->Grid->TextMatrix(1, c.col), Q(c.text)) << c.col;
    }
  }
  EXPECT_EQ(tl::DecimalsFormat(25), Q("#,##0.00000000000000000000"));
  EXPECT_EQ(tl::DecimalsFormat(1), Q("#,##0.0"));
}

// Number cells show the session's decimal separator and grouping and every decimal of the column's
// scale, in a fresh tab and in one opened again; the stored values are not touched. A Double has
// no scale: it shows at least two decimals and every further significant one (an exchange rate of
// 0.006214 is not 0.01), and the editor opens on it.
TEST_F(TabsTest, NumberCellsShowTheSessionsFormWithEveryDecimal) {
  Exec(db,
       "CREATE TABLE Amounts (i INTEGER, d DOUBLE, m DECIMAL(18,2));"
       "INSERT INTO Amounts VALUES (1234, 1465.5, 1465.24), (-7, 0.125, 383.76), (0, 0.006214, 0.5), (1, 1.1143, 1);");
  struct Session {
    const char* name;
    const char* cells[4][3];
  } sessions[] = {
      {"en_US",
       {{"1234", "1,465.50", "1,465.24"}, {"-7", "0.125", "383.76"}, {"0", "0.006214", "0.50"}, {"1", "1.1143", "1.00"}}},
      {"de_DE",
       {{"1234", "1.465,50", "1.465,24"}, {"-7", "0,125", "383,76"}, {"0", "0,006214", "0,50"}, {"1", "1,1143", "1,00"}}},
      {"fr_FR",
       {{"1234", "1\u202f465,50", "1\u202f465,24"}, {"-7", "0,125", "383,76"}, {"0", "0,006214", "0,50"},
        {"1", "1,1143", "1,00"}}},
  };
  for (const Session& session : sessions) {
    tltest::SessionLocale locale(session.name);
    ASSERT_TRUE(locale.valid()) << session.name;
    for (int open = 0; open < 2; ++open) {
      auto* w = NewWindow();
      w->ShowTable(Q("Amounts"), QString(), false, QString());
      clsBrowseTable* tab = Tab(w, Q("Amounts"));
      ASSERT_NE(tab, nullptr);
      EXPECT_EQ(tab->Grid->ColFormat(2), Q("#,##0.00")) << session.name;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
          EXPECT_EQ(tab->Grid->TextMatrix(r + 1, c), QString::fromUtf8(session.cells[r][c]))
              << session.name << " open " << open << " row " << r << " col " << c;
      w->close();
      DeliverDeletions();
    }
  }
  // The editor opens on the rate with every digit of it.
  auto* w = NewWindow();
  w->ShowTable(Q("Amounts"), QString(), false, QString());
  FlexGrid* grid = Tab(w, Q("Amounts"))->Grid;
  const QModelIndex at = grid->model()->index(2, grid->LogicalColumn(1));
  grid->setCurrentIndex(at);
  grid->edit(at);
  auto* editor = grid->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->text().endsWith(Q("006214"))) << editor->text().toStdString();
  emit grid->itemDelegate()->closeEditor(editor);
}

// A layout saved while a Double showed two decimals by default holds "#,##0.00" for it: the column
// shows every digit again. Another format the user gave it, and a decimal column's, stay; "#,##0.00"
// a person gave a Double since stays too, every time the table opens.
TEST_F(TabsTest, ASavedTwoDecimalDefaultOfADoubleShowsEveryDigit) {
  tltest::SessionLocale english("en_US");
  Exec(db,
       "CREATE TABLE Rates (r DOUBLE, s DOUBLE, m DECIMAL(18,2));"
       "INSERT INTO Rates VALUES (0.006214, 0.006214, 1.5);");
  const struct {
    int col;
    const char* saved;
    const char* format;
    const char* text;
  } cases[] = {
      {0, "#,##0.00", tl::kFloatingFormat, "0.006214"},
      {1, "0.0000", "0.0000", "0.0062"},
      {2, "#,##0.00", "#,##0.00", "1.50"},
  };
  auto* w = NewWindow();
  w->ShowTable(Q("Rates"), QString(), false, QString());
  FlexGrid* grid = Tab(w, Q("Rates"))->Grid;
  for (const auto& c : cases) grid->SetColFormat(c.col, Q(c.saved));
  w->close();  // the layout is saved
  DeliverDeletions();
  // As a layout of the grid before: its first row's svAlign 0.
  Exec(db, "UPDATE TallomirViews SET svAlign = 0 WHERE svFieldName = '_tlFrozenCols'");
  w = NewWindow();
  w->ShowTable(Q("Rates"), QString(), false, QString());
  grid = Tab(w, Q("Rates"))->Grid;
  for (const auto& c : cases) {
    EXPECT_EQ(grid->ColFormat(c.col), Q(c.format)) << c.col;
    EXPECT_EQ(grid->TextMatrix(1, c.col), Q(c.text)) << c.col;
  }

  // The person gives the Double two decimals again: kept through two closes and opens.
  grid->SetColFormat(0, Q("#,##0.00"));
  for (int open = 0; open < 2; ++open) {
    w->close();
    DeliverDeletions();
    w = NewWindow();
    w->ShowTable(Q("Rates"), QString(), false, QString());
    grid = Tab(w, Q("Rates"))->Grid;
    EXPECT_EQ(grid->ColFormat(0), Q("#,##0.00")) << open;
    EXPECT_EQ(grid->TextMatrix(1, 0), Q("0.01")) << open;
    EXPECT_EQ(grid->ColFormat(1), Q("0.0000")) << open;
  }
}

// Each column is as wide as its heading and the widest value of the first page as shown: an amount
// wider than the header's default width shows whole, never cut; a long text stops at a bound.
TEST_F(TabsTest, ColumnsFitTheirHeadingsAndFirstPageValues) {
  tltest::SessionLocale english("en_US");  // the texts below are an English session's
  Exec(db,
       "CREATE TABLE Ledger (Id INTEGER, \"Total Invoice Amount Including Tax\" DOUBLE, Amount DOUBLE, Note TEXT);"
       "INSERT INTO Ledger VALUES (1, 2.5, 146492414.37, 'short'), (2, 3, 31349999412.8, 'x');"
       "INSERT INTO Ledger VALUES (3, 4, 7, '');");
  Exec(db, ("UPDATE Ledger SET Note = '" + std::string(2000, 'w') + "' WHERE Id = 3;").c_str());
  auto* w = NewWindow();
  w->ShowTable(Q("Ledger"), QString(), false, QString());
  clsBrowseTable* tab = Tab(w, Q("Ledger"));
  ASSERT_NE(tab, nullptr);
  FlexGrid* g = tab->Grid;
  const QFontMetrics fm(g->font());
  const QHeaderView* h = g->horizontalHeader();
  EXPECT_EQ(g->TextMatrix(2, 2), Q("31,349,999,412.80"));
  EXPECT_GT(fm.horizontalAdvance(g->TextMatrix(2, 2)), h->defaultSectionSize());
  for (int c = 0; c < 3; ++c) {
    const int width = h->sectionSize(c);
    EXPECT_GE(width, QFontMetrics(h->font()).horizontalAdvance(g->TextMatrix(0, c))) << c;
    for (int r = 1; r < g->Rows(); ++r) {
      // The cell draws its text inside the width without eliding it.
      const QRect cell = g->visualRect(g->model()->index(r - 1, c));
      EXPECT_GE(cell.width(), fm.horizontalAdvance(g->TextMatrix(r, c)) + 4) << r << "," << c;
    }
  }
  EXPECT_LE(h->sectionSize(3), 400);
  // A width the user set stays as it is until the next open, which keeps the saved one.
  g->SetColWidth(2, 900);
  EXPECT_EQ(g->ColWidth(2), 900);
}

TEST_F(TabsTest, AnEmptyTableShowsItsHeadingsAndZeroRows) {
  Exec(db, "CREATE TABLE Empty (a INTEGER, b TEXT);");
  auto* w = NewWindow();
  w->ShowTable(Q("Empty"), QString(), false, QString());
  clsBrowseTable* tab = Tab(w, Q("Empty"));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->Grid->Rows(), 1);
  EXPECT_EQ(tab->Grid->TextMatrix(0, 1), Q("b"));
  EXPECT_EQ(tab->Adodc->Caption(), Q("Empty - 0 Rows"));
  EXPECT_EQ(tab->nRows, 0);
}

TEST_F(TabsTest, TheRowLimitCutsTheOpenAndASortShowsEveryRow) {
  Exec(db,
       "CREATE TABLE Many (n INTEGER);"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 50) INSERT INTO Many SELECT x FROM c;");
  tl::BrowseRowLimit = 20;
  auto* w = NewWindow();
  w->ShowTable(Q("Many"), QString(), false, QString());
  clsBrowseTable* tab = Tab(w, Q("Many"));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->nRows, 20);
  EXPECT_EQ(tab->Grid->Rows(), 21);
  EXPECT_EQ(tab->Grid->TextMatrix(20, 0), Q("20"));

  tab->SortGrid(Q("n"));
  EXPECT_EQ(tab->Grid->Rows(), 51);
  EXPECT_EQ(tab->Grid->TextMatrix(50, 0), Q("50"));
  EXPECT_EQ(tab->nRows, 20);  // a sort does not recount
  tab->SortGrid(Q("n"));
  EXPECT_EQ(tab->Grid->TextMatrix(1, 0), Q("50"));

  // A reload keeps the order and the limit again.
  tab->Refresh(false);
  EXPECT_EQ(tab->Grid->Rows(), 21);
  EXPECT_EQ(tab->Grid->TextMatrix(1, 0), Q("50"));
  EXPECT_EQ(tab->Grid->TextMatrix(20, 0), Q("31"));
}

TEST_F(TabsTest, SortingAlternatesPerColumnAndKeepsTheLayout) {
  tltest::SessionLocale english("en_US");  // the texts below are an English session's
  auto* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  clsBrowseTable* tab = Tab(w, Q("Sales"));
  ASSERT_NE(tab, nullptr);
  tab->Grid->SetColWidth(1, 2400);
  tab->Grid->SetColFormat(1, Q("0.0"));
  tab->Grid->SetColPosition(2, 0);  // Units, Region, Amount
  ASSERT_EQ(tab->Grid->TextMatrix(0, 0), Q("Units"));

  const auto column = [&](int col) {
    QStringList texts;
    for (int r = 1; r < tab->Grid->Rows(); ++r) texts << tab->Grid->TextMatrix(r, col);
    return texts.join(QLatin1Char(','));
  };
  tab->SortGrid(Q("Region"));
  EXPECT_EQ(column(1), Q("East,North,South"));
  tab->SortGrid(Q("Region"));
  EXPECT_EQ(column(1), Q("South,North,East"));
  tab->SortGrid(Q("Units"));  // another column starts ascending
  EXPECT_EQ(column(0), Q("3,7,10"));
  EXPECT_EQ(tab->Col(), 0);
  EXPECT_EQ(tab->Row(), 1);

  // The column order, formats and widths survive the re-query.
  EXPECT_EQ(tab->Grid->TextMatrix(0, 0), Q("Units"));
  EXPECT_EQ(tab->Grid->TextMatrix(0, 1), Q("Region"));
  EXPECT_EQ(tab->Grid->ColFormat(2), Q("0.0"));
  EXPECT_EQ(tab->Grid->ColWidth(2), 2400);
  EXPECT_EQ(tab->Grid->TextMatrix(1, 2), Q("99.3"));
  // Only 3 rows: no status window.
  EXPECT_FALSE(status.shown);

  // A name that is no field leaves the tab as it is.
  tab->SortGrid(Q("Nothing"));
  EXPECT_EQ(column(0), Q("3,7,10"));
}

// Mouse events on the heading row of a grid, at x (pixels in the row), as the grid receives them.
void SendHeaderMouse(FlexGrid* grid, QEvent::Type type, int x, Qt::MouseButtons buttons = Qt::NoButton) {
  QWidget* row = grid->horizontalHeader()->viewport();
  const QPointF at(x, row->height() / 2.0);
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, row->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(row, &event);
}

TEST_F(TabsTest, AHeadingDoubleClickSortsUnlessAColumnResizeHasBegun) {
  auto* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  clsBrowseTable* tab = Tab(w, Q("Sales"));
  ASSERT_NE(tab, nullptr);
  FlexGrid* grid = tab->Grid;
  QHeaderView* heading = grid->horizontalHeader();
  const int units = heading->sectionViewportPosition(2) + heading->sectionSize(2) / 2;
  const int edge = heading->sectionViewportPosition(1);  // between Region and Amount
  const auto column = [&] {
    QStringList texts;
    for (int r = 1; r < grid->Rows(); ++r) texts << grid->TextMatrix(r, 2);
    return texts.join(QLatin1Char(','));
  };
  ASSERT_EQ(column(), Q("10,3,7"));

  // A single click sorts nothing; a double-click sorts ascending, a second one descending.
  SendHeaderMouse(grid, QEvent::MouseButtonPress, units, Qt::LeftButton);
  SendHeaderMouse(grid, QEvent::MouseButtonRelease, units);
  EXPECT_EQ(column(), Q("10,3,7"));
  SendHeaderMouse(grid, QEvent::MouseButtonDblClick, units, Qt::LeftButton);
  SendHeaderMouse(grid, QEvent::MouseButtonRelease, units);
  EXPECT_EQ(column(), Q("3,7,10"));
  SendHeaderMouse(grid, QEvent::MouseButtonDblClick, units, Qt::LeftButton);
  SendHeaderMouse(grid, QEvent::MouseButtonRelease, units);
  EXPECT_EQ(column(), Q("10,7,3"));

  // A press on the edge between two headings begins a resize: until it ends or the mouse moves
  // over a grid again, a double-click on a heading does nothing.
  ASSERT_TRUE(grid->IsResizeEdgeAt(edge));
  ASSERT_FALSE(grid->IsResizeEdgeAt(units));
  SendHeaderMouse(grid, QEvent::MouseButtonPress, edge, Qt::LeftButton);
  EXPECT_TRUE(w->bSuppressGridDblClick);
  SendHeaderMouse(grid, QEvent::MouseButtonDblClick, units, Qt::LeftButton);
  EXPECT_EQ(column(), Q("10,7,3"));
  SendHeaderMouse(grid, QEvent::MouseButtonRelease, edge);  // the resize ends
  EXPECT_FALSE(w->bSuppressGridDblClick);
  SendHeaderMouse(grid, QEvent::MouseButtonPress, edge, Qt::LeftButton);
  w->Grid_HeaderDblClick(tab->GridIndex, Q("Units"));
  EXPECT_EQ(column(), Q("10,7,3"));
  SendHeaderMouse(grid, QEvent::MouseMove, units);  // a move with no button held
  EXPECT_FALSE(w->bSuppressGridDblClick);
  w->Grid_HeaderDblClick(tab->GridIndex, Q("Units"));
  EXPECT_EQ(column(), Q("3,7,10"));

  // A busy window takes no double-click; a heading that names no column sorts nothing.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  w->Grid_HeaderDblClick(tab->GridIndex, Q("Units"));
  QApplication::restoreOverrideCursor();
  EXPECT_EQ(column(), Q("3,7,10"));
  w->Grid_HeaderDblClick(tab->GridIndex, QString());
  EXPECT_EQ(column(), Q("3,7,10"));
}

TEST_F(TabsTest, SortingMoreThanAThousandRowsShowsTheStatusWindow) {
  Exec(db,
       "CREATE TABLE Big (n INTEGER);"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1001) INSERT INTO Big SELECT x FROM c;"
       "CREATE TABLE Thousand (n INTEGER);"
       "INSERT INTO Thousand SELECT n FROM Big WHERE n <= 1000;");
  auto* w = NewWindow();
  w->ShowTable(Q("Thousand"), QString(), false, QString());
  Tab(w, Q("Thousand"))->SortGrid(Q("n"));
  EXPECT_FALSE(status.shown);
  w->ShowTable(Q("Big"), QString(), false, QString());
  Tab(w, Q("Big"))->SortGrid(Q("n"));
  Tab(w, Q("Big"))->SortGrid(Q("n"));
  EXPECT_TRUE(status.calls.join(QLatin1Char('|')).contains(Q("Sorting on n DESC"))) << status.calls.join(QLatin1Char('|')).toStdString();
}

TEST_F(TabsTest, ReadOnlyTablesCannotBeEditedAndOthersWriteThrough) {
  tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 1);
  auto* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  clsBrowseTable* ro = Tab(w, Q("Sales"));
  ASSERT_NE(ro, nullptr);
  EXPECT_TRUE(ro->bRO);
  EXPECT_FALSE(ro->Grid->Editable());
  EXPECT_EQ(ro->Adodc->Mode, 1);
  const QModelIndex cell = ro->Grid->model()->index(0, 0);
  EXPECT_FALSE(ro->Grid->model()->flags(cell) & Qt::ItemIsEditable);
  EXPECT_FALSE(ro->Grid->model()->setData(cell, Q("West")));
  w->CloseAllDocuments(true, QString());

  tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 0);
  w->ShowTable(Q("Sales"), QString(), false, QString());
  clsBrowseTable* rw = Tab(w, Q("Sales"));
  EXPECT_FALSE(rw->bRO);
  EXPECT_TRUE(rw->Grid->Editable());
  EXPECT_EQ(rw->Adodc->Mode, 3);
  const QModelIndex region = rw->Grid->model()->index(0, 0);
  ASSERT_TRUE(rw->Grid->model()->flags(region) & Qt::ItemIsEditable);
  EXPECT_TRUE(rw->Grid->model()->setData(region, Q("West")));
  EXPECT_EQ(rw->Grid->TextMatrix(1, 0), Q("West"));
  // A value the column refuses is reported and the cell keeps what is stored.
  const QModelIndex units = rw->Grid->model()->index(1, 2);
  EXPECT_TRUE(rw->Grid->model()->setData(units, Q("42")));
  rw->Refresh(false);
  EXPECT_EQ(rw->Grid->TextMatrix(1, 0), Q("West"));
  EXPECT_EQ(rw->Grid->TextMatrix(2, 2), Q("42"));
}

// The cell editor of a number column, typed through the window as a person's keys travel: it opens
// on the value in the session's form and reads what is typed in that form (German "1.465" is 1465,
// as a German grid writes it); the grid's own text for a value reads back as that value; a text
// that is no number is refused by a message naming the column, and the cell keeps its value.
TEST_F(TabsTest, TheCellEditorReadsAPersonsNumberInTheSessionsForm) {
  const std::optional<double> refused;
  struct Case {
    const char* session;
    int column;  // 1 Amount (DOUBLE), 2 Units (INTEGER)
    const char* typed;
    std::optional<double> stored;  // nullopt: refused, the cell keeps its value
  };
  const Case cases[] = {
      {"en_US", 1, "1,465.24", 1465.24}, {"en_US", 1, "1.465", 1.465},   {"en_US", 1, "0.125", 0.125},
      {"en_US", 1, "1,5", refused},      {"en_US", 2, "1,465", 1465},
      {"de_DE", 1, "1.465", 1465},       {"de_DE", 1, "1.465,24", 1465.24}, {"de_DE", 1, "0,125", 0.125},
      {"de_DE", 1, "2.5", 2.5},          {"de_DE", 1, "12,5,3", refused},   {"de_DE", 2, "1.465", 1465},
      {"de_DE", 2, "viele", refused},
      {"fr_FR", 1, "1 465,24", 1465.24}, {"fr_FR", 1, "1\u00a0465,24", 1465.24}, {"fr_FR", 1, "0,125", 0.125},     {"fr_FR", 1, "1.465", 1.465},
      {"fr_FR", 1, "1.465,24", refused}, {"fr_FR", 2, "1 465", 1465},
  };
  const auto stored = [&](int column) {
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(db);
    const double v = tl::svExecSQLValue(conn, column == 1 ? Q("Select Amount From Sales Where Region = 'North'")
                                                         : Q("Select Units From Sales Where Region = 'North'"))
                         .ToDouble();
    tl::svCloseDB(conn);
    return v;
  };
  for (const Case& c : cases) {
    tltest::SessionLocale locale(c.session);
    ASSERT_TRUE(locale.valid()) << c.session;
    auto* w = NewWindow();
    w->ShowTable(Q("Sales"), QString(), false, QString());
    clsBrowseTable* tab = Tab(w, Q("Sales"));
    ASSERT_NE(tab, nullptr);
    FlexGrid* grid = tab->Grid;
    ASSERT_TRUE(grid->Editable());
    const double before = stored(c.column);
    // Type into the cell of row 1: F2 opens the editor on the value in the session's form, every
    // digit there; the typed text replaces it; Enter stores it.
    auto typeInto = [&](const QString& text) {
      const QModelIndex cell = grid->model()->index(0, c.column);
      grid->setCurrentIndex(cell);
      grid->setFocus();
      QTest::keyClick(w->windowHandle(), Qt::Key_F2);
      auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      if (!editor) return QString();
      const QString opened = editor->text();
      QTest::keyClick(w->windowHandle(), Qt::Key_A, Qt::ControlModifier);
      tltest::TypeKeys(w->windowHandle(), text);
      QTest::keyClick(w->windowHandle(), Qt::Key_Return);
      return opened;
    };
    messages.calls.clear();
    const QString opened = typeInto(Q(c.typed));
    EXPECT_EQ(opened, tl::LocalText(tl::Variant(before))) << c.session << " " << c.typed;
    if (c.stored) {
      EXPECT_EQ(stored(c.column), *c.stored) << c.session << " " << c.typed;
      EXPECT_TRUE(messages.calls.empty()) << c.session << " " << c.typed;
      // The grid's own text for the value (grouped, in the column's format) reads back as the
      // value, where that text holds every decimal of it (the DOUBLE column shows two).
      const QString shown = grid->TextMatrix(1, c.column);
      if (std::round(*c.stored * 100) == *c.stored * 100) {
        typeInto(shown);
        EXPECT_EQ(stored(c.column), *c.stored) << c.session << " " << c.typed << " shown as " << shown.toStdString();
      }
    } else {
      EXPECT_EQ(stored(c.column), before) << c.session << " " << c.typed;
      ASSERT_EQ(messages.calls.size(), 1u) << c.session << " " << c.typed;
      EXPECT_EQ(messages.calls[0].prompt,
                tl::PersonNumberRefusal(c.column == 1 ? Q("Amount") : Q("Units"), Q(c.typed)));
    }
    w->CloseAllDocuments(true, QString());
  }
}

// Date cells show the session's short date with a four-digit year, and the time where the value
// has one; the editor opens on that text, and a date typed in the session's form (or the text a
// cell shows) stores that date.
TEST_F(TabsTest, DateCellsShowTheSessionsShortDateAndReadWhatIsTypedBack) {
  Exec(db,
       "CREATE TABLE Due (Id INTEGER PRIMARY KEY, D DATETIME);"
       "INSERT INTO Due VALUES (1, 46022), (2, 45981 + 49507.0 / 86400);");  // 2025-12-31, 2025-11-20 13:45:07
  const QString savedPattern = tl::ShortDateFormat;
  auto restore = qScopeGuard([&savedPattern] { tl::ShortDateFormat = savedPattern; });
  struct Case {
    const char* session;
    const char* shown[2];  // rows 1 and 2; nullptr: the locale's own time form (not compared)
    const char* typed;     // 2026-02-01 as a person of the session types it
  };
  const Case cases[] = {
      {"nl_NL", {"31-12-2025", "20-11-2025 13:45:07"}, "1-2-2026"},
      {"de_DE", {"31.12.2025", "20.11.2025 13:45:07"}, "01.02.2026"},
      {"en_US", {"12/31/2025", nullptr}, "2/1/2026"},
  };
  const double afternoon = tl::OleDateFromParts(2025, 11, 20, 13, 45, 7);
  const auto stored = [this](int id) {
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(db);
    const double v = tl::svExecSQLValue(conn, Q("Select D From Due Where Id = %1").arg(id)).OleValue();
    tl::svCloseDB(conn);
    return v;
  };
  for (const Case& c : cases) {
    tltest::SessionLocale locale(c.session);
    ASSERT_TRUE(locale.valid()) << c.session;
    tl::LoadShortDateFormat();
    Exec(db, "UPDATE Due SET D = 46022 WHERE Id = 1");
    auto* w = NewWindow();
    w->ShowTable(Q("Due"), QString(), false, QString());
    clsBrowseTable* tab = Tab(w, Q("Due"));
    ASSERT_NE(tab, nullptr);
    FlexGrid* grid = tab->Grid;
    ASSERT_TRUE(grid->Editable());
    EXPECT_EQ(grid->TextMatrix(1, 1), Q(c.shown[0])) << c.session;
    if (c.shown[1]) {
      EXPECT_EQ(grid->TextMatrix(2, 1), Q(c.shown[1])) << c.session;
    } else {
      EXPECT_TRUE(grid->TextMatrix(2, 1).startsWith(Q("11/20/2025 1:45:07"))) << grid->TextMatrix(2, 1).toStdString();
    }
    // F2 on a cell of row 1 through the window, the text replaced by what is typed, Enter.
    auto typeInto = [&](const QString& text) {
      const QModelIndex cell = grid->model()->index(0, 1);
      grid->setCurrentIndex(cell);
      grid->setFocus();
      QTest::keyClick(w->windowHandle(), Qt::Key_F2);
      auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      if (!editor) return QString();
      const QString opened = editor->text();
      QTest::keyClick(w->windowHandle(), Qt::Key_A, Qt::ControlModifier);
      tltest::TypeKeys(w->windowHandle(), text);
      QTest::keyClick(w->windowHandle(), Qt::Key_Return);
      return opened;
    };
    messages.calls.clear();
    // A macro being recorded takes the date in machine form, which replays alike in any session.
    QStringList recorded;
    const tl::ScriptLineRecorder previousRecorder = tl::SetScriptLineRecorder([&](const QString& line) { recorded << line; });
    tl::bMacroRecording = true;
    EXPECT_EQ(typeInto(Q(c.typed)), Q(c.shown[0])) << c.session;
    tl::bMacroRecording = false;
    tl::SetScriptLineRecorder(previousRecorder);
    EXPECT_EQ(recorded, QStringList{Q("tlm.Grid.TextMatrix(1, 1) = \"2026-02-01\"")}) << c.session;
    EXPECT_EQ(stored(1), tl::OleDateFromParts(2026, 2, 1)) << c.session;
    EXPECT_EQ(grid->TextMatrix(1, 1), tl::PersonDateText(tl::OleDateFromParts(2026, 2, 1))) << c.session;
    // The text row 2 shows, typed into row 1, stores row 2's date and time.
    typeInto(grid->TextMatrix(2, 1));
    EXPECT_NEAR(stored(1), afternoon, 1e-8) << c.session << " " << grid->TextMatrix(2, 1).toStdString();
    EXPECT_EQ(grid->TextMatrix(1, 1), grid->TextMatrix(2, 1)) << c.session;
    EXPECT_TRUE(messages.calls.empty()) << c.session;
    w->CloseAllDocuments(true, QString());
  }
}

TEST_F(TabsTest, ATabAskedForReadOnlyStaysReadOnlyThroughReloads) {
  tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 0);
  auto* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), true, QString());
  clsBrowseTable* tab = Tab(w, Q("Sales"));
  ASSERT_NE(tab, nullptr);
  auto readOnly = [&](const char* when) {
    EXPECT_TRUE(tab->bRO) << when;
    EXPECT_FALSE(tab->Grid->Editable()) << when;
    const QModelIndex cell = tab->Grid->model()->index(0, 0);
    EXPECT_FALSE(tab->Grid->model()->flags(cell) & Qt::ItemIsEditable) << when;
    EXPECT_FALSE(tab->Grid->model()->setData(cell, Q("West"))) << when;
  };
  readOnly("opened");
  tab->Refresh(false);
  readOnly("reloaded");
  tab->SortGrid(Q("Amount"));
  readOnly("sorted");
  EXPECT_EQ(tab->Grid->TextMatrix(1, 0), Q("South"));
  // The same table opened without the request is editable (the table allows it).
  w->CloseAllDocuments(true, QString());
  w->ShowTable(Q("Sales"), QString(), false, QString());
  EXPECT_FALSE(Tab(w, Q("Sales"))->bRO);
}

TEST_F(TabsTest, TheRowCountTooltipGoesToTheTablesOwnListItem) {
  auto* w = NewWindow();
  w->LoadListView(QString());
  QTreeWidgetItem* items = w->TableListItem(Q("Items"));
  QTreeWidgetItem* sales = w->TableListItem(Q("sales"));  // any letter case
  ASSERT_NE(items, nullptr);
  ASSERT_NE(sales, nullptr);
  EXPECT_EQ(w->TableListItem(Q("Nowhere")), nullptr);
  // Items is current in the list while Sales is opened (by a command or a macro).
  w->ListView1->setCurrentItem(items);
  const QString itemsTip = items->toolTip(0);
  w->ShowTable(Q("Sales"), QString(), false, QString());
  EXPECT_EQ(sales->toolTip(0), Q("3 rows"));
  EXPECT_EQ(items->toolTip(0), itemsTip);
}

TEST_F(TabsTest, ATableWithoutARowAddressOpensReadOnlyAndSaysSo) {
  tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 0);
  Exec(db,
       "CREATE TABLE Keyless (rowid TEXT, oid TEXT, _rowid_ TEXT);"
       "INSERT INTO Keyless VALUES ('a', 'b', 'c'), ('a', 'b', 'c');");
  auto* w = NewWindow();
  w->ShowTable(Q("Keyless"), QString(), false, QString());
  clsBrowseTable* tab = Tab(w, Q("Keyless"));
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(tab->bRO);
  EXPECT_FALSE(tab->Grid->Editable());
  const QModelIndex cell = tab->Grid->model()->index(0, 0);
  EXPECT_FALSE(tab->Grid->model()->flags(cell) & Qt::ItemIsEditable);
  EXPECT_FALSE(tab->Grid->model()->setData(cell, Q("z")));
  EXPECT_TRUE(w->StatusBarPane(2).contains(Q("read-only"))) << w->StatusBarPane(2).toStdString();
  EXPECT_EQ(tab->Grid->TextMatrix(2, 0), Q("a"));
}

TEST_F(TabsTest, NamesWithBlanksApostrophesAndBrackets) {
  Exec(db,
       "CREATE TABLE \"O'Brien's [x] table\" (\"it's\" INTEGER, \"a]b c\" VARCHAR(10));"
       "INSERT INTO \"O'Brien's [x] table\" VALUES (2, 'two'), (1, 'one');");
  const QString name = Q("O'Brien's [x] table");
  auto* w = NewWindow();
  w->ShowTable(name, QString(), false, QString());
  clsBrowseTable* tab = Tab(w, name);
  ASSERT_NE(tab, nullptr) << (messages.calls.empty() ? std::string() : messages.calls.front().prompt.toStdString());
  EXPECT_EQ(tab->Grid->TextMatrix(0, 0), Q("it's"));
  EXPECT_EQ(tab->Grid->TextMatrix(0, 1), Q("a]b c"));
  EXPECT_EQ(tab->Grid->TextMatrix(2, 1), Q("one"));
  EXPECT_TRUE(tab->GridModel()->KeysetPaging());
  tab->SortGrid(Q("it's"));
  EXPECT_EQ(tab->Grid->TextMatrix(1, 1), Q("one"));
  tab->SortGrid(Q("a]b c"));
  EXPECT_EQ(tab->Grid->TextMatrix(1, 1), Q("one"));
  EXPECT_TRUE(tab->Grid->model()->setData(tab->Grid->model()->index(0, 1), Q("uno")));
  tab->Grid->SetColWidth(1, 3000);
  w->CloseTable(name, false);
  w->ShowTable(name, QString(), false, QString());
  tab = Tab(w, name);
  EXPECT_EQ(tab->Grid->ColWidth(1), 3000);
  EXPECT_EQ(tab->Grid->TextMatrix(2, 1), Q("uno"));
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(TabsTest, SelectionAccessors) {
  Exec(db,
       "CREATE TABLE Ten (n INTEGER, m INTEGER, o INTEGER);"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10) INSERT INTO Ten SELECT x, x, x FROM c;");
  auto* w = NewWindow();
  w->ShowTable(Q("Ten"), QString(), false, QString());
  clsBrowseTable* tab = Tab(w, Q("Ten"));
  ASSERT_TRUE(tab->Grid->SetSelection(5, 2, 2, 0));
  EXPECT_EQ(tab->Row(), 5);
  EXPECT_EQ(tab->RowSel(), 2);
  EXPECT_EQ(tab->RowsSelected(), 4);
  EXPECT_EQ(tab->FirstSelectedRow(), 2);
  EXPECT_EQ(tab->LastSelectedRow(), 5);
  EXPECT_EQ(tab->ColsSelected(), 3);
  EXPECT_EQ(tab->FirstSelectedCol(), 0);
  EXPECT_EQ(tab->LastSelectedCol(), 2);
  EXPECT_FALSE(tab->AllRowsSelected());
  ASSERT_TRUE(tab->Grid->SetSelection(1, 0, 10, 0));
  EXPECT_TRUE(tab->AllRowsSelected());

  // Column helpers.
  EXPECT_EQ(tab->GetGridColPos(Q("M")), 1);
  EXPECT_EQ(tab->GetGridColPos(Q("none")), 0);
  EXPECT_EQ(tab->GetColPos(Q("m"), tab->oRs), 2);
  EXPECT_EQ(tab->GetColPos(Q("M"), tab->oRs), 0);
  tab->HideCol(0);
  tab->HideCol(2);
  tab->HideCol(99);
  tab->ShowCols();
  EXPECT_FALSE(tab->Grid->ColHidden(0));
  EXPECT_FALSE(tab->Grid->ColHidden(2));
  tab->BrowseRow(false);  // no one-record view: nothing happens
}

TEST_F(TabsTest, DetachThenRefreshSeesChangedColumns) {
  auto* w = NewWindow();
  w->ShowTable(Q("Items"), QString(), false, QString());
  clsBrowseTable* tab = Tab(w, Q("Items"));
  tab->Detach();
  EXPECT_EQ(tab->oRs, nullptr);
  EXPECT_EQ(tab->Grid->TextMatrix(1, 0), Q("A"));  // the grid keeps what it showed
  ASSERT_TRUE(w->oConn->Execute(Q("ALTER TABLE [Items] ADD COLUMN [Note] TEXT(20)")).number == 0);
  tab->Refresh(true);
  EXPECT_EQ(tab->Grid->Cols(), 3);
  EXPECT_EQ(tab->Grid->TextMatrix(0, 2), Q("Note"));
}

TEST_F(TabsTest, SavedViewComesBackOnReopenAndInANewWindow) {
  auto* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  clsBrowseTable* tab = Tab(w, Q("Sales"));
  tab->Grid->SetColWidth(0, 3000);
  tab->Grid->SetColFormat(1, Q("#,##0.0"));
  tab->Grid->SetColAlignment(1, FlexGrid::flexAlignCenterCenter);
  tab->Grid->SetColPosition(2, 0);
  tab->Grid->SetColHidden(2, true);  // Amount, now last
  tab->Grid->SetFrozenCols(1);
  tab->Grid->SetColFormat(0, QString());  // Units: its default format dropped
  w->CloseTable(Q("Sales"), false);

  const auto check = [&](clsBrowseTable* t) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Grid->TextMatrix(0, 0), Q("Units"));
    EXPECT_EQ(t->Grid->TextMatrix(0, 1), Q("Region"));
    EXPECT_EQ(t->Grid->ColWidth(1), 3000);
    EXPECT_EQ(t->Grid->ColFormat(2), Q("#,##0.0"));
    EXPECT_EQ(t->Grid->ColAlignment(2), FlexGrid::flexAlignCenterCenter);
    EXPECT_TRUE(t->Grid->ColHidden(2));
    EXPECT_EQ(t->Grid->FrozenCols(), 1);
    // A table with a saved layout gets no default format.
    EXPECT_EQ(t->Grid->ColFormat(0), QString());
    EXPECT_EQ(t->Grid->ColWidth(2) > 0, true);
  };
  w->ShowTable(Q("Sales"), QString(), false, QString());
  check(Tab(w, Q("Sales")));

  // Closing the window saves the layout again; a new window on the same file gets it back.
  Tab(w, Q("Sales"))->Grid->SetColWidth(1, 3300);
  w->close();
  DeliverDeletions();
  auto* again = NewWindow();
  again->ShowTable(Q("Sales"), QString(), false, QString());
  clsBrowseTable* t = Tab(again, Q("Sales"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Grid->ColWidth(1), 3300);
  EXPECT_TRUE(t->Grid->ColHidden(2));
}

}  // namespace
}  // namespace tabstest

namespace tabstest {
namespace {

TEST_F(TabsTest, ATabWhoseOpenFailedLeavesTheSavedLayoutAlone) {
  // A layout saved under a name whose table is gone (or cannot be read now).
  {
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(db);
    ASSERT_NE(conn, nullptr);
    FlexGrid grid;
    grid.SetCols(2);
    grid.SetTextMatrix(0, 0, Q("a"));
    grid.SetTextMatrix(0, 1, Q("b"));
    tl::clsTableView view;
    view.Init(conn);
    view.Grid = &grid;
    view.SaveView(Q("Ghost"));
    tl::svCloseDB(conn);
  }
  const auto savedRows = [&] {
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(db);
    const long long n =
        tl::svExecSQLValue(conn, Q("Select Count(*) From [TallomirViews] Where [svTableName] = 'Ghost'")).ToLongLong();
    tl::svCloseDB(conn);
    return n;
  };
  ASSERT_EQ(savedRows(), 4);
  auto* w = NewWindow();
  w->ShowTable(Q("Ghost"), QString(), false, QString());
  EXPECT_EQ(Tab(w, Q("Ghost")), nullptr);
  EXPECT_EQ(savedRows(), 4);
}

TEST_F(TabsTest, AReadOnlyConnectionReadsSavedLayoutsAndWritesNothing) {
  // A layout saved while the database was writable.
  auto* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  Tab(w, Q("Sales"))->Grid->SetColWidth(0, 3000);
  w->CloseTable(Q("Sales"), false);
  w->CloseDB();

  const QString readOnly = Q("Provider=Tallomir.SQLite;Data Source=") + db + Q(";Mode=Read");
  ASSERT_TRUE(w->OpenDB(readOnly));
  ASSERT_TRUE(w->oConn->IsReadOnly());
  w->ShowTable(Q("Sales"), QString(), false, QString());
  ASSERT_NE(Tab(w, Q("Sales")), nullptr);
  EXPECT_EQ(Tab(w, Q("Sales"))->Grid->ColWidth(0), 3000);
  Tab(w, Q("Sales"))->Grid->SetColWidth(0, 1200);
  w->CloseTable(Q("Sales"), false);
  // A table of a database without saved layouts opens and closes as quietly.
  const QString other = dir + Q("/Other.db");
  Exec(other, "CREATE TABLE T (x INTEGER); INSERT INTO T VALUES (1);");
  w->CloseDB();
  ASSERT_TRUE(w->OpenDB(Q("Provider=Tallomir.SQLite;Data Source=") + other + Q(";Mode=Read")));
  w->ShowTable(Q("T"), QString(), false, QString());
  ASSERT_NE(Tab(w, Q("T")), nullptr);
  w->CloseTable(Q("T"), false);
  EXPECT_TRUE(messages.calls.empty()) << messages.calls.front().prompt.toStdString();
  w->CloseDB();
  std::shared_ptr<tl::ado::Connection> check = tl::svOpenDB(other);
  EXPECT_FALSE(tl::svTableExists(check, Q("TallomirViews")));
  tl::svCloseDB(check);
  // The layout saved before is still the one stored.
  ASSERT_TRUE(w->OpenDB(db));
  w->ShowTable(Q("Sales"), QString(), false, QString());
  EXPECT_EQ(Tab(w, Q("Sales"))->Grid->ColWidth(0), 3000);
}

TEST_F(TabsTest, AHeaderSortKeepsHiddenColumnsAlignmentsAndMarksTheSortedColumn) {
  auto* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  clsBrowseTable* tab = Tab(w, Q("Sales"));
  ASSERT_NE(tab, nullptr);
  tab->Grid->SetColHidden(2, true);  // Units
  tab->Grid->SetColAlignment(0, FlexGrid::flexAlignCenterCenter);
  tab->Grid->SetFrozenCols(1);
  EXPECT_EQ(tab->Grid->SortIndicatorColumn(), -1);

  tab->SortGrid(Q("Amount"));
  EXPECT_TRUE(tab->Grid->ColHidden(2));
  EXPECT_EQ(tab->Grid->ColAlignment(0), FlexGrid::flexAlignCenterCenter);
  EXPECT_EQ(tab->Grid->FrozenCols(), 1);
  EXPECT_EQ(tab->Grid->SortIndicatorColumn(), 1);
  EXPECT_FALSE(tab->Grid->SortIndicatorDescending());
  EXPECT_TRUE(tab->Grid->horizontalHeader()->isSortIndicatorShown());

  tab->SortGrid(Q("Amount"));
  EXPECT_TRUE(tab->Grid->SortIndicatorDescending());
  EXPECT_TRUE(tab->Grid->ColHidden(2));
  // A reload that keeps the layout keeps the order and its mark; a plain reopen has neither.
  tab->Refresh(true);
  EXPECT_EQ(tab->Grid->SortIndicatorColumn(), 1);
  EXPECT_TRUE(tab->Grid->SortIndicatorDescending());
  EXPECT_TRUE(tab->Grid->ColHidden(2));
  w->CloseTable(Q("Sales"), false);
  w->ShowTable(Q("Sales"), QString(), false, QString());
  EXPECT_EQ(Tab(w, Q("Sales"))->Grid->SortIndicatorColumn(), -1);
  EXPECT_TRUE(Tab(w, Q("Sales"))->Grid->ColHidden(2));
}

TEST_F(TabsTest, ResetColumnsForgetsTheSavedLayout) {
  auto* w = NewWindow();
  w->ShowTable(Q("Items"), QString(), false, QString());
  Tab(w, Q("Items"))->Grid->SetColFormat(1, Q("0.0"));
  w->CloseTable(Q("Items"), false);
  w->ShowTable(Q("Items"), QString(), false, QString());
  ASSERT_EQ(Tab(w, Q("Items"))->Grid->ColFormat(1), Q("0.0"));
  tl::EnsureMenuHandlersRegistered();
  ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuColsReset")));
  EXPECT_EQ(Tab(w, Q("Items"))->Grid->ColFormat(1), Q("###0"));
}

}  // namespace
}  // namespace tabstest
