// Printing grids: the header and footer texts, the margins kept in the settings, a table tab with
// its lineage printed to a PDF file (read back with pdftotext), two-grid documents and the print
// commands of a main window.

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <map>

#include "audit/clsAuditTrail.h"
#include "brivex/PrintWiring.h"
#include "print/GridDocument.h"
#include "print/ui/ViewPrintable.h"
#include "print/ui/frmPrintPreview.h"
#include "shared/AppGlobals.h"
#include "shared/Settings.h"
#include "shell/mainwindow/MenuCommands.h"
#include "support/MainWindowFixture.h"
#include "support/SessionLocale.h"
#include "support/TestEnv.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"
#include "TestText.h"

namespace {

using tl::print::frmPrintPreview;
using tl::print::PageMargins;

// The text of each page of a PDF file, as pdftotext lays it out; empty when it cannot be read.
QStringList PdfPages(const QString& file) {
#ifdef TL_PDFTOTEXT
  QProcess p;
  p.start(Q(TL_PDFTOTEXT), {Q("-layout"), file, Q("-")});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
#else
  Q_UNUSED(file);
  return {};
#endif
}

bool HavePdfToText() {
#ifdef TL_PDFTOTEXT
  return true;
#else
  return false;
#endif
}

// Lines of page that show a data row "Row<n>".
int DataRows(const QString& page) {
  static const QRegularExpression row(Q("^\\s*Row\\d+\\s"), QRegularExpression::MultilineOption);
  int n = 0;
  for (auto it = row.globalMatch(page); it.hasNext(); it.next()) ++n;
  return n;
}

frmPrintPreview* OpenPreview(QWidget* owner) {
  QPointer<frmPrintPreview> preview = tl::print::NewPrintPreview(owner);
  return preview;
}

class PrintTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    savedAuditTrail = tl::bAuditTrail;
    dir = tltest::FreshDir(Q("print"));
    previousSetup = frmPrintPreview::PageSetupDialog();
  }
  void TearDown() override {
    frmPrintPreview::PageSetupDialog() = previousSetup;
    tl::audit::InstallAuditTrail(nullptr);
    tl::bAuditTrail = savedAuditTrail;
    MainWindowFixture::TearDown();
  }

  // A window on a database with Sales and Big (rows "Row1" .. "Row<rows>", made from Sales and
  // recorded so in the audit trail), Big open in a tab.
  tl::clsBrowseTable* OpenBigTable(int rows, const QString& description = Q("Made from %1")) {
    tl::WriteSetting(Q("Settings"), Q("AuditTrail"), Q("1"));
    const QString sql = Q("CREATE TABLE Sales (Region VARCHAR(20), Amount DOUBLE);"
                          "INSERT INTO Sales VALUES ('North', 10), ('South', 20);"
                          "CREATE TABLE Big (Name VARCHAR(20), Amount DOUBLE);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO Big SELECT 'Row' || i, i * 1.5 FROM n WHERE i <= %1;")
                            .arg(rows);
    const QString db = MakeDatabase(dir + Q("/Work.db"), sql.toUtf8().constData());
    window = NewRoot();
    EXPECT_TRUE(window->OpenDB(db));
    auto trail = std::make_shared<tl::audit::clsAuditTrail>();
    trail->Initialize(window->oConn, db);
    tl::audit::InstallAuditTrail(trail);
    trail->RecordDerivedTable(Q("Big"), Q("Sales"), QString(), description);
    trail->UpdateComments(Q("Big"), Q("Reviewed"));
    window->ShowTable(Q("Big"), QString(), false, QString());
    return window->BrowserTables ? window->BrowserTables->GetBrowserByKey(Q("Big")) : nullptr;
  }

  tl::WorkspaceWindow* window = nullptr;
  bool savedAuditTrail = false;
  QString dir;
  std::function<bool(QPrinter&, QWidget*)> previousSetup;
};

TEST(GridDocumentText, HeaderAndFooterParts) {
  tltest::SessionLocale english("en_US");  // the texts below are an English session's
  const struct {
    const char* format;
    int page;
    const char* left;
    const char* centre;
    const char* right;
  } cases[] = {
      {"Sales||Page %d", 3, "Sales", "", "Page 3"},
      {"A|B|C", 1, "A", "B", "C"},
      // A title holding "|" moves its second part to the centre.
      {"Left|Right||Page %d", 2, "Left", "Right", ""},
      {"%d of many", 12, "12 of many", "", ""},
      {"", 1, "", "", ""},
  };
  for (const auto& c : cases) {
    const tl::print::HeaderParts parts = tl::print::SplitHeaderText(Q(c.format), c.page);
    EXPECT_EQ(parts.left, Q(c.left)) << c.format;
    EXPECT_EQ(parts.centre, Q(c.centre)) << c.format;
    EXPECT_EQ(parts.right, Q(c.right)) << c.format;
  }
  EXPECT_EQ(tl::print::TitleHeader(Q("Sales")), Q("Sales||Page %d"));
  // The footer's date: two digits, the month's three letters, two digits of the year.
  EXPECT_TRUE(QRegularExpression(Q("^\\d\\d-\\w{3}-\\d\\d\\|\\|Page %d$")).match(tl::print::DateFooter()).hasMatch())
      << tl::print::DateFooter().toStdString();
}

// A grid of given columns whose cell (r, c) is text(r, c).
class FakeGrid : public tl::print::PrintableGrid {
 public:
  FakeGrid(std::vector<tl::print::GridColumn> columns, int rows, std::function<QString(int, int)> text)
      : columns_(std::move(columns)), rows_(rows), text_(std::move(text)) {}
  std::vector<tl::print::GridColumn> Columns() const override { return columns_; }
  int RowCount() const override { return rows_; }
  QString Cell(int row, int column) const override { return text_(row, column); }

 private:
  std::vector<tl::print::GridColumn> columns_;
  int rows_;
  std::function<QString(int, int)> text_;
};

// Prints a one-grid document on A4 portrait to a PDF file; its pages' text.
QStringList PrintWide(const QString& pdf, const std::shared_ptr<tl::print::PrintableGrid>& grid, int* pages) {
  QPdfWriter writer(pdf);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageOrientation(QPageLayout::Portrait);
  tl::print::GridDocument doc;
  doc.font = QFont(Q("DejaVu Sans"), 10);
  doc.header = tl::print::TitleHeader(Q("Wide"));
  doc.sections.push_back({grid, QString(), QString(), false});
  *pages = doc.Print(writer);
  return PdfPages(pdf);
}

// A printed table shows every value whole, however many columns: the columns take the width of
// their values (never the screen's), a smaller font when the page is too narrow, and past a
// readable size the remaining columns on the following pages.
TEST(GridDocumentLayout, EveryValueOfAWideGridIsPrintedWhole) {
  if (!HavePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
  const QString dir = tltest::FreshDir(Q("printwide"));
  auto value = [](int r, int c) {
    return QLocale(QLocale::English).toString(6440612.55 + r * 1000003.17 + c * 7.0, 'f', 2);
  };
  std::map<int, int> pagesFor;
  for (int columns : {10, 24}) {
    std::vector<tl::print::GridColumn> cols;
    for (int c = 0; c < columns; ++c) cols.push_back({Q("Total Amount %1").arg(c), 600, true});  // screen widths too narrow
    auto grid = std::make_shared<FakeGrid>(cols, 40, value);
    int pages = 0;
    const QStringList text = PrintWide(dir + QStringLiteral("/wide%1.pdf").arg(columns), grid, &pages);
    ASSERT_EQ(text.size(), pages);
    const QString all = text.join(Q("\n"));
    for (int r = 0; r < 40; ++r)
      for (int c = 0; c < columns; ++c) EXPECT_TRUE(all.contains(value(r, c))) << columns << " " << r << " " << c;
    pagesFor[columns] = pages;
  }
  // Twenty-four columns cannot shrink onto the pages ten take: theirs carry on to more pages.
  EXPECT_LT(pagesFor[10], pagesFor[24]);
  // A text longer than a whole line wraps inside its row instead of being cut.
  const QString longText = QString(Q("word ")).repeated(60) + Q("LastWord");
  auto grid = std::make_shared<FakeGrid>(std::vector<tl::print::GridColumn>{{Q("Notes"), 1440, false}}, 3,
                                         [&](int r, int) { return r == 1 ? longText : Q("short"); });
  int pages = 0;
  const QStringList text = PrintWide(dir + Q("/long.pdf"), grid, &pages);
  EXPECT_TRUE(text.join(Q(" ")).contains(Q("LastWord")));
}

// The columns carried onto later pages come with the first column again, so that each printed row
// can be matched with its row on the first page.
TEST(GridDocumentLayout, ContinuedPagesRepeatTheFirstColumn) {
  if (!HavePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
  const QString dir = tltest::FreshDir(Q("printkey"));
  auto key = [](int r) { return QStringLiteral("INV-%1").arg(r, 4, 10, QLatin1Char('0')); };
  auto value = [](int r, int c) { return QLocale(QLocale::English).toString(6440612.55 + r * 1000003.17 + c * 7.0, 'f', 2); };
  std::vector<tl::print::GridColumn> cols{{Q("Invoice"), 600, false}};
  for (int c = 1; c < 24; ++c) cols.push_back({Q("Total Amount %1").arg(c), 600, true});
  auto grid = std::make_shared<FakeGrid>(cols, 12, [&](int r, int c) { return c == 0 ? key(r) : value(r, c); });
  int pages = 0;
  const QStringList text = PrintWide(dir + Q("/key.pdf"), grid, &pages);
  ASSERT_GT(pages, 1);
  for (int p = 0; p < text.size(); ++p) {
    EXPECT_TRUE(text[p].contains(Q("Invoice"))) << p;
    for (int r = 0; r < 12; ++r) {
      bool any = false;
      for (int c = 1; c < 24 && !any; ++c) any = text[p].contains(value(r, c));
      if (any) EXPECT_TRUE(text[p].contains(key(r))) << "page " << p << " row " << r;
    }
  }
  // A label and a value wider than the rest of the page stay together: the value wraps beside it.
  const QString longText = QString(Q("word ")).repeated(60) + Q("LastWord");
  auto pair = std::make_shared<FakeGrid>(std::vector<tl::print::GridColumn>{{Q("Label"), 600, false}, {Q("Value"), 600, false}}, 2,
                                         [&](int r, int c) { return c == 0 ? Q("Made by %1").arg(r) : longText; });
  const QStringList both = PrintWide(dir + Q("/pair.pdf"), pair, &pages);
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(both.join(Q(" ")).contains(Q("LastWord")));
}

TEST_F(PrintTest, MarginsDefaultToThreeQuartersOfAnInchAndAreStored) {
  EXPECT_EQ(tl::print::ReadPageMargins(), (PageMargins{1080, 1080, 1080, 1080}));
  tl::print::WritePageMargins({720, 1440, 360, 900});
  EXPECT_EQ(tl::print::ReadPageMargins(), (PageMargins{720, 1440, 360, 900}));
}

TEST_F(PrintTest, TableTabWithLineagePrintsToPdf) {
  tltest::SessionLocale english("en_US");  // the texts below are an English session's
  if (!HavePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
  tl::clsBrowseTable* tab = OpenBigTable(150);
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->nRows, 150);
  QPointer<frmPrintPreview> preview = tl::PrintPreviewTab(window, tab);
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->isVisible());
  EXPECT_EQ(preview->Document().name, tl::AppTitle + Q(" - Big"));

  const QString pdf = dir + Q("/Big.pdf");
  const int pages = preview->PrintToFile(pdf);
  ASSERT_GE(pages, 3);  // 150 rows take more than one page, the lineage one of its own
  EXPECT_EQ(preview->PageCount(), pages);
  const QStringList text = PdfPages(pdf);
  ASSERT_EQ(text.size(), pages);

  int rows = 0;
  for (int i = 0; i < pages; ++i) {
    const QString& page = text[i];
    EXPECT_TRUE(page.contains(Q("Page ") + QString::number(i + 1))) << i;
    const bool last = i == pages - 1;
    if (!last) {
      // Data pages: the table's name as header, the headings on every page, rows in order.
      EXPECT_TRUE(page.trimmed().startsWith(Q("Big"))) << page.toStdString();
      EXPECT_FALSE(page.contains(Q("Audit Trail For"))) << i;
      EXPECT_TRUE(page.contains(Q("Name"))) << i;
      EXPECT_GT(DataRows(page), 0) << i;
      rows += DataRows(page);
    } else {
      // The lineage from a page of its own, under its own header.
      EXPECT_TRUE(page.trimmed().startsWith(Q("Audit Trail For Big"))) << page.toStdString();
      EXPECT_EQ(DataRows(page), 0);
      EXPECT_TRUE(page.contains(Q("Details")));
      EXPECT_TRUE(page.contains(Q("Reviewed")));
      EXPECT_TRUE(page.contains(Q("Made from Sales")));
      EXPECT_TRUE(page.contains(Q("Sales")));
    }
  }
  EXPECT_EQ(rows, 150);
  EXPECT_TRUE(text[0].contains(Q("Row1 ")));
  EXPECT_TRUE(text[pages - 2].contains(Q("Row150")));
  EXPECT_TRUE(text[0].contains(Q("1.50")) || text[0].contains(Q("1.5"))) << text[0].toStdString();
}

// A printed grid shows each cell as the grid does: the session's decimal separator and grouping,
// every decimal of the column, every significant digit of a Double (an exchange rate).
TEST_F(PrintTest, PrintedNumbersAreTheGridsText) {
  const QString db = MakeDatabase(dir + Q("/Numbers.db"),
                                  "CREATE TABLE Amounts (i INTEGER, d DOUBLE, m DECIMAL(18,2));"
                                  "INSERT INTO Amounts VALUES (1234, 1234.5, 1465.24), (-7, 0.006214, 383.76);");
  struct Session {
    const char* name;
    const char* cells[2][3];
  } sessions[] = {
      {"en_US", {{"1234", "1,234.50", "1,465.24"}, {"-7", "0.006214", "383.76"}}},
      {"de_DE", {{"1234", "1.234,50", "1.465,24"}, {"-7", "0,006214", "383,76"}}},
      {"fr_FR", {{"1234", "1\u202f234,50", "1\u202f465,24"}, {"-7", "0,006214", "383,76"}}},
  };
  for (const Session& session : sessions) {
    tltest::SessionLocale locale(session.name);
    ASSERT_TRUE(locale.valid()) << session.name;
    window = NewRoot();
    ASSERT_TRUE(window->OpenDB(db));
    window->ShowTable(Q("Amounts"), QString(), false, QString());
    tl::clsBrowseTable* tab = window->BrowserTables ? window->BrowserTables->GetBrowserByKey(Q("Amounts")) : nullptr;
    ASSERT_NE(tab, nullptr);
    const std::shared_ptr<tl::print::PrintableGrid> printable = tl::print::PrintableView(tab->Grid);
    ASSERT_TRUE(printable);
    ASSERT_EQ(printable->RowCount(), 2);
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(printable->Cell(r, c), QString::fromUtf8(session.cells[r][c])) << session.name << " " << r << "," << c;
        EXPECT_EQ(printable->Cell(r, c), tab->Grid->TextMatrix(r + 1, c)) << session.name;
      }
    }
    window->close();
    tltest::DeliverDeletions();
    window = nullptr;
  }
}

TEST_F(PrintTest, TabWithoutRowsPrintsItsLineageAlone) {
  if (!HavePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
  tl::clsBrowseTable* tab = OpenBigTable(0);
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->nRows, 0);
  QPointer<frmPrintPreview> preview = tl::PrintPreviewTab(window, tab);
  ASSERT_TRUE(preview);
  const QString pdf = dir + Q("/Empty.pdf");
  ASSERT_EQ(preview->PrintToFile(pdf), 1);
  const QStringList text = PdfPages(pdf);
  ASSERT_EQ(text.size(), 1);
  EXPECT_TRUE(text[0].trimmed().startsWith(Q("Audit Trail For Big"))) << text[0].toStdString();
  EXPECT_FALSE(text[0].contains(Q("Name")));
}

// A description of several lines (an aging's) is printed whole, each line under the one before,
// and the rows after it start below its last line.
TEST_F(PrintTest, EveryLineOfAMultiLineDescriptionIsPrinted) {
  if (!HavePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
  const QStringList lines = {Q("Sales Aged"), Q("Grouped By region"), Q("Intervals 30, 60, 90, 120, 150, 180"),
                             Q("due_date aged from 12/31/2024"), Q("Where amount > 0")};
  QString description = lines.join(Q("%cr"));
  description.replace(Q("Sales"), Q("%1"));
  tl::clsBrowseTable* tab = OpenBigTable(0, description);
  ASSERT_NE(tab, nullptr);
  QPointer<frmPrintPreview> preview = tl::PrintPreviewTab(window, tab);
  ASSERT_TRUE(preview);
  const QString pdf = dir + Q("/Aging.pdf");
  ASSERT_EQ(preview->PrintToFile(pdf), 1);
  const QStringList text = PdfPages(pdf);
  ASSERT_EQ(text.size(), 1);
  const QString& page = text[0];
  qsizetype at = page.indexOf(Q("Description"));
  ASSERT_GE(at, 0) << page.toStdString();
  for (const QString& line : lines) {
    const qsizetype found = page.indexOf(line, at);
    EXPECT_GT(found, at) << line.toStdString() << "\n" << page.toStdString();
    if (found > at) at = found;
  }
  // The parent's node row comes after the description's last line, on a line of its own.
  const QStringList pageLines = page.split(QLatin1Char('\n'));
  qsizetype last = -1, parent = -1;
  for (qsizetype i = 0; i < pageLines.size(); ++i) {
    if (pageLines[i].contains(lines.last())) last = i;
    if (pageLines[i].trimmed() == Q("Sales")) parent = i;
  }
  EXPECT_GT(last, 0) << page.toStdString();
  EXPECT_GT(parent, last) << page.toStdString();
}

TEST_F(PrintTest, PageSetupIsStoredRebuildsTheTabAndSurvivesARestart) {
  tl::clsBrowseTable* tab = OpenBigTable(5);
  ASSERT_NE(tab, nullptr);
  QPointer<frmPrintPreview> preview = tl::PrintPreviewTab(window, tab);
  ASSERT_TRUE(preview);
  frmPrintPreview::PageSetupDialog() = [](QPrinter& printer, QWidget*) {
    printer.setPageMargins(QMarginsF(36, 18, 54, 72), QPageLayout::Point);  // left, top, right, bottom
    return true;
  };
  preview->cmdSetup->click();
  const PageMargins chosen{360, 1440, 720, 1080};
  EXPECT_EQ(preview->Document().margins, chosen);
  // Laid out again for the same tab, though it was passed only once.
  ASSERT_EQ(preview->Document().sections.size(), 2u);
  EXPECT_EQ(preview->Document().name, tl::AppTitle + Q(" - Big"));

  // What the next start of the program reads: the settings file itself.
  QSettings file(tl::SettingsFile(), QSettings::IniFormat);
  file.beginGroup(Q("settings"));
  QStringList keys = file.childKeys();
  for (QString& k : keys) k = k.toLower();
  for (const char* key : {"vpmargintop", "vpmarginbottom", "vpmarginleft", "vpmarginright"})
    EXPECT_TRUE(keys.contains(Q(key))) << key << " in " << keys.join(Q(",")).toStdString();
  EXPECT_EQ(tl::print::ReadPageMargins(), chosen);

  // A later printout uses them; a cancelled setup keeps and stores them unchanged.
  preview->close();
  QPointer<frmPrintPreview> next = tl::PrintPreviewTab(window, tab);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->Document().margins, chosen);
  frmPrintPreview::PageSetupDialog() = [](QPrinter&, QWidget*) { return false; };
  next->cmdSetup->click();
  EXPECT_EQ(tl::print::ReadPageMargins(), chosen);
  const QString pdf = dir + Q("/Margins.pdf");
  ASSERT_GT(next->PrintToFile(pdf), 0);
}

TEST_F(PrintTest, PageSetupKeepsBothGridsOfATwoGridPrint) {
  QStandardItemModel first(2, 2);
  first.setHorizontalHeaderLabels({Q("Field"), Q("Value")});
  first.setItem(0, 0, new QStandardItem(Q("TableName")));
  first.setItem(0, 1, new QStandardItem(Q("Sales")));
  QStandardItemModel second(1, 1);
  second.setHorizontalHeaderLabels({Q("Lineage")});
  second.setItem(0, 0, new QStandardItem(Q("ParentTable")));
  QTableView grid1;
  grid1.setModel(&first);
  QTableView grid2;
  grid2.setModel(&second);

  QPointer<frmPrintPreview> preview = OpenPreview(nullptr);
  preview->Render2Grids(&grid1, Q("Properties"), &grid2, Q("Audit Trail"));
  frmPrintPreview::PageSetupDialog() = [](QPrinter& printer, QWidget*) {
    printer.setPageMargins(QMarginsF(72, 72, 72, 72), QPageLayout::Point);
    return true;
  };
  preview->cmdSetup->click();
  ASSERT_EQ(preview->Document().sections.size(), 2u);
  EXPECT_EQ(preview->Document().sections[1].caption, Q("Audit Trail"));
  EXPECT_EQ(preview->Document().margins, (PageMargins{1440, 1440, 1440, 1440}));
  if (HavePdfToText()) {
    const QString pdf = dir + Q("/Two.pdf");
    ASSERT_EQ(preview->PrintToFile(pdf), 1);
    const QString text = PdfPages(pdf).join(QString());
    for (const char* s : {"Properties", "TableName", "Sales", "Audit Trail", "Lineage", "ParentTable"})
      EXPECT_TRUE(text.contains(Q(s))) << s;
  }
  preview->close();
}

TEST_F(PrintTest, ALongDocumentShowsProgressAndStopsWhenCancelled) {
  QStandardItemModel model(3000, 1);
  model.setHorizontalHeaderLabels({Q("Line")});
  for (int r = 0; r < 3000; ++r) model.setItem(r, 0, new QStandardItem(Q("Line%1").arg(r + 1)));
  QTableView grid;
  grid.setModel(&model);
  tl::RecordingStatusSink status;
  tl::StatusSink* previous = tl::SetStatusSink(&status);
  QPointer<frmPrintPreview> preview = OpenPreview(nullptr);
  preview->RenderGrid(&grid, Q("Lines"));
  const int whole = preview->PageCount();
  EXPECT_GT(whole, 20);
  EXPECT_GE(status.polls, whole - 1);  // one poll per page begun
  EXPECT_FALSE(status.shown);          // hidden again when done

  // Cancel at the third page: the file holds the pages laid out until then.
  status.cancelAtPoll = 3;
  status.polls = 0;
  const QString pdf = dir + Q("/Lines.pdf");
  EXPECT_EQ(preview->PrintToFile(pdf), 3);
  EXPECT_FALSE(status.shown);
  tl::SetStatusSink(previous);
  preview->close();
}

TEST_F(PrintTest, ThePreviewOpensLargeEnoughForAPageAndOverItsOwner) {
  QPointer<frmPrintPreview> preview = OpenPreview(window);
  ASSERT_TRUE(preview);
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  // A page at its actual size across (A4 is 794 pixels at 96 dpi), most of the screen high.
  EXPECT_GE(preview->width(), std::min(940, room.width() * 9 / 10));
  EXPECT_GE(preview->height(), room.height() * 8 / 10);
  EXPECT_TRUE(room.contains(preview->frameGeometry()) || preview->frameGeometry().width() > room.width());
  preview->close();
  tltest::DeliverDeletions();
}

TEST_F(PrintTest, EachPrintCommandOpensAPreviewOfTheCurrentTable) {
  tl::clsBrowseTable* tab = OpenBigTable(3);
  ASSERT_NE(tab, nullptr);
  auto previews = [] {
    QList<frmPrintPreview*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<frmPrintPreview*>(w); p && p->isVisible()) found.append(p);
    return found;
  };
  tl::EnsureMenuHandlersRegistered();
  ASSERT_TRUE(tl::RunMenuHandler(*window, Q("mnuFilePrint")));
  ASSERT_TRUE(tl::RunMenuHandler(*window, Q("mnuFilePrint")));
  ASSERT_TRUE(tl::RunMenuHandler(*window, Q("mnuFilePrintPreview")));
  const QList<frmPrintPreview*> open = previews();
  ASSERT_EQ(open.size(), 3);
  for (frmPrintPreview* p : open) {
    EXPECT_EQ(p->Document().name, tl::AppTitle + Q(" - Big"));
    // The print dialog makes the default PDF file name of the document name: a name with a "/"
    // would point into a folder that is not there.
    EXPECT_FALSE(p->Printer().docName().contains(QLatin1Char('/'))) << p->Printer().docName().toStdString();
    EXPECT_TRUE(p->Printer().docName().endsWith(Q(" - Big")));
    EXPECT_EQ(p->Document().sections.size(), 2u);
  }
  // Close unloads the window.
  QPointer<frmPrintPreview> first = open.first();
  first->cmdClose->click();
  tltest::DeliverDeletions();
  EXPECT_FALSE(first);
  EXPECT_TRUE(messages.calls.empty());
}

}  // namespace
