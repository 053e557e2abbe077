// Opening a table tab's grid on big tables: the time until the first rows show, the process's
// memory, and the rows read to show the last row. The grid pages rows by rowid, so neither the
// time nor the memory should grow with the row count.
#include "BenchSupport.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <limits>

#include "data/ado/Ado.h"
#include "data/access/DataAccess.h"
#include "shared/AppGlobals.h"
#include "shared/ui/FlexGrid.h"
#include "workspace/tabs/RecordsetGridModel.h"

using namespace tl;

namespace {

double MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void Measure(long long rows, int32_t rowLimit) {
  const QString path = tlbench::BigDatabase(rows);
  if (path.isEmpty()) {
    std::printf("%lld rows: cannot build the database\n", rows);
    return;
  }
  std::shared_ptr<ado::Connection> conn = svOpenDB(path);
  if (!conn) {
    std::printf("%lld rows: cannot open the database\n", rows);
    return;
  }
  BrowseRowLimit = rowLimit;
  const long long rssBefore = tlbench::RssKiB();
  const auto t0 = std::chrono::steady_clock::now();
  std::shared_ptr<ado::Recordset> rs = svBrowseOpenRs(conn, QStringLiteral("Select * From [Big]"), QStringLiteral("ReadOnly"));
  if (!rs) {
    std::printf("%lld rows: cannot open the table\n", rows);
    return;
  }
  RecordsetGridModel model(rs, 0, true);
  const bool keyset = model.UseKeysetPaging(conn, QStringLiteral("Big"));
  FlexGrid grid;
  grid.resize(1000, 700);
  grid.SetDataSource(&model);
  grid.show();
  QCoreApplication::processEvents();
  QString first;
  for (int c = 0; c < grid.Cols(); ++c) first += grid.TextMatrix(1, c) + QLatin1Char(' ');
  const double firstMs = MsSince(t0);
  const long long readAtOpen = model.RowsRead();

  const auto t1 = std::chrono::steady_clock::now();
  grid.SetTopRow(grid.Rows() - 1);
  grid.SetRow(grid.Rows() - 1);
  QCoreApplication::processEvents();
  const QString last = grid.TextMatrix(grid.Rows() - 1, 0);
  const double lastMs = MsSince(t1);

  std::printf("%lld rows, row limit %d (%s): first rows after %.1f ms (%lld rows read); last row (ID %s) after %.1f ms, "
              "%lld rows read in all; VmRSS %lld KiB (grew %lld KiB), VmHWM %lld KiB\n",
              rows, rowLimit, keyset ? "rowid paging" : "cursor paging", firstMs, readAtOpen, qPrintable(last), lastMs,
              model.RowsRead(), tlbench::RssKiB(), tlbench::RssKiB() - rssBefore, tlbench::PeakRssKiB());
  std::fflush(stdout);
  grid.SetDataSource(nullptr);
  rs->Close();
  svCloseDB(conn);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tl::KeepMachineNumbers();
  // As a tab opens (the default row limit), then with every row reachable.
  for (long long rows : {tlbench::Rows(100000), tlbench::Rows(10000000)}) {
    Measure(rows, 100000);
    Measure(rows, std::numeric_limits<int32_t>::max() - 1);
  }
  return 0;
}
