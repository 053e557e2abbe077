// Benchmark of workbook output: a table of 1,000,000 rows and 8 columns copied to a worksheet and
// saved as .xlsx, against libxlsxwriter on its own writing the same cells in constant-memory mode
// in the same run (each timed twice, the better time counts, as the machine may be busy); and the peak memory of the copy at 100,000 and at 1,000,000 rows, which must
// not grow with the row count.
#include "BenchSupport.h"

#include "data/access/DataAccess.h"
#include "excel/XLModel.h"
#include "excel/clsExcel.h"

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <map>

using namespace tl;

namespace {

// The sizes (a hundredth of each in a smoke run, tlbench::Rows).
const long long k100K = tlbench::Rows(100000);
const long long k1M = tlbench::Rows(1000000);

// Seconds of processor time this process has used: steadier than wall-clock time on a busy
// machine, and every measured step runs on one thread.
double CpuNow() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}
double Seconds(double since) { return CpuNow() - since; }

// A constant-memory workbook with one sheet "Big" and a date format.
lxw_workbook* NewBook(const QByteArray& path, lxw_worksheet*& sheet, lxw_format*& date) {
  lxw_workbook_options opt{};
  opt.constant_memory = LXW_TRUE;
  opt.use_zip64 = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(path.constData(), &opt);
  sheet = workbook_add_worksheet(wb, "Big");
  date = workbook_add_format(wb);
  format_set_num_format(date, "yyyy/mm/dd");
  return wb;
}

std::map<long long, double> g_programSeconds;
std::map<long long, long long> g_programPeakKiB;
double g_aloneSeconds = 0;
double g_aloneGeneratedSeconds = 0;

// libxlsxwriter alone: the table's rows read with SQLite's own C interface and written cell by
// cell (numbers, texts, dates with a date format) in constant-memory mode.
void BM_LibxlsxwriterAlone(benchmark::State& state) {
  const QString path = tlbench::BigDatabase(state.range(0));
  const QByteArray out = (tlbench::ScratchDir() + "/alone.xlsx").toUtf8();
  for (auto _ : state) {
    const double t0 = CpuNow();
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM \"Big\"", -1, &st, nullptr);
    lxw_format* date = nullptr;
    lxw_worksheet* ws = nullptr;
    lxw_workbook* wb = NewBook(out, ws, date);
    const int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), sqlite3_column_name(st, c), nullptr);
    lxw_row_t row = 1;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_TEXT:
            worksheet_write_string(ws, row, static_cast<lxw_col_t>(c), reinterpret_cast<const char*>(sqlite3_column_text(st, c)), nullptr);
            break;
          case SQLITE_NULL:
            break;
          default:
            worksheet_write_number(ws, row, static_cast<lxw_col_t>(c), sqlite3_column_double(st, c), c == 3 ? date : nullptr);
        }
      }
      ++row;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    workbook_close(wb);
    const double t = Seconds(t0);
    if (g_aloneSeconds == 0 || t < g_aloneSeconds) g_aloneSeconds = t;
  }
  QFile::remove(QString::fromUtf8(out));
}
BENCHMARK(BM_LibxlsxwriterAlone)->Arg(k1M)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(tlbench::Runs(2));

// libxlsxwriter alone on generated values (no database read at all), for reference.
void BM_LibxlsxwriterGenerated(benchmark::State& state) {
  const long long rows = state.range(0);
  const QByteArray out = (tlbench::ScratchDir() + "/generated.xlsx").toUtf8();
  for (auto _ : state) {
    const double t0 = CpuNow();
    lxw_format* date = nullptr;
    lxw_worksheet* ws = nullptr;
    lxw_workbook* wb = NewBook(out, ws, date);
    char name[32], note[32];
    for (lxw_row_t r = 1; r <= rows; ++r) {
      std::snprintf(name, sizeof name, "Name %lld", static_cast<long long>(r % 977));
      std::snprintf(note, sizeof note, "Note %lld", static_cast<long long>(r % 13));
      worksheet_write_number(ws, r, 0, r, nullptr);
      worksheet_write_string(ws, r, 1, name, nullptr);
      worksheet_write_number(ws, r, 2, ((r * 7919) % 100000) / 100.0, nullptr);
      worksheet_write_number(ws, r, 3, 43831 + r % 1096, date);
      worksheet_write_number(ws, r, 4, r % 300, nullptr);
      worksheet_write_number(ws, r, 5, r % 3 == 0 ? -1 : 0, nullptr);
      worksheet_write_number(ws, r, 6, (r % 1000) / 7.0, nullptr);
      worksheet_write_string(ws, r, 7, note, nullptr);
    }
    workbook_close(wb);
    const double t = Seconds(t0);
    if (g_aloneGeneratedSeconds == 0 || t < g_aloneGeneratedSeconds) g_aloneGeneratedSeconds = t;
  }
  QFile::remove(QString::fromUtf8(out));
}
BENCHMARK(BM_LibxlsxwriterGenerated)->Arg(k1M)->Unit(benchmark::kMillisecond)->Iterations(1);

// The program: TableToSheet through the workbook handle, then the workbook saved as .xlsx.
void BM_TableToSheet(benchmark::State& state) {
  const long long rows = state.range(0);
  const QString path = tlbench::BigDatabase(rows);
  const QString out = tlbench::ScratchDir() + QStringLiteral("/program-%1.xlsx").arg(rows);
  auto conn = svOpenDB(path);
  if (!conn) {
    state.SkipWithError("svOpenDB failed");
    return;
  }
  for (auto _ : state) {
    const long long before = tlbench::PeakRssKiB();
    const double t0 = CpuNow();
    clsExcel ex;
    ex.Start(false, true);
    auto sheet = ex.TableToSheet(conn, QStringLiteral("Big"), QStringLiteral("Big"), QStringLiteral("Big"), true);
    if (!sheet || sheet->UsedRows() != rows + 1) {
      state.SkipWithError("the sheet is incomplete");
      return;
    }
    if (!ex.xlApp->ActiveWorkbook()->SaveAs(out)) {
      state.SkipWithError("the workbook could not be saved");
      return;
    }
    const double t = Seconds(t0);
    if (!g_programSeconds.count(rows) || t < g_programSeconds[rows]) g_programSeconds[rows] = t;
    g_programPeakKiB[rows] = std::max(g_programPeakKiB[rows], tlbench::PeakRssKiB() - before);
    ex.Disconnect();
    XLApplication::QuitRunning();
  }
  svCloseDB(conn);
  QFile::remove(out);
}
BENCHMARK(BM_TableToSheet)->Arg(k100K)->Arg(k1M)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(tlbench::Runs(2));

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  qputenv("TL_OPEN_WORKBOOKS", "0");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_aloneSeconds > 0 && g_programSeconds.count(k1M))
    std::printf("table to sheet %s rows x 8 columns, saved as .xlsx (processor time): %.2f s; libxlsxwriter alone (rows read with "
                "SQLite's C interface, constant memory): %.2f s; ratio %.2f (bound 1.5); libxlsxwriter on generated "
                "values: %.2f s (ratio %.2f)\n",
                tlbench::Count(k1M).c_str(), g_programSeconds[k1M], g_aloneSeconds, g_programSeconds[k1M] / g_aloneSeconds,
                g_aloneGeneratedSeconds, g_aloneGeneratedSeconds > 0 ? g_programSeconds[k1M] / g_aloneGeneratedSeconds : 0.0);
  if (g_programPeakKiB.count(k100K) && g_programPeakKiB.count(k1M))
    std::printf("table to sheet peak memory growth: %lld KiB at %s rows, %lld KiB at %s rows (flat: the second "
                "no larger than the first plus a small constant)\n",
                g_programPeakKiB[k100K], tlbench::Count(k100K).c_str(), g_programPeakKiB[k1M], tlbench::Count(k1M).c_str());
  return 0;
}
