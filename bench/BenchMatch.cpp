// Benchmark of tlm.SelectMatch over a 1,000,000-row table selecting a few rows, against the bare
// SQL statement that selects the same rows (lower case, blanks and dots removed, contains) in the
// same run, and its memory at a tenth of the rows and at all of them (it must not grow with the
// table's rows). A number column is timed for information.
#include "BenchSupport.h"

#include "automation/RecordMatch.h"
#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "data/ado/MemoryRecordset.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

using namespace tl;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The rows of the bare statement, walked as a script walks a recordset.
long long BareRows(const std::shared_ptr<ado::Connection>& conn, const QString& sql) {
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn, sql, QStringLiteral("ForwardReadOnly"));
  if (!rs) return -1;
  long long n = 0;
  for (; !rs->IsEOF(); rs->MoveNext()) {
    for (int i = 0; i < rs->FieldCount(); ++i) (void)rs->Value(i);
    ++n;
  }
  svCloseRS(rs);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  RecordingMessageSink messages;
  SetMessageSink(&messages);
  const long long rows = argc > 1 ? QString::fromLatin1(argv[1]).toLongLong() : tlbench::Rows(1000000);
  const std::vector<QString> matches{QStringLiteral("NAME976"), QString(), QStringLiteral("no.such")};
  const long limit = 1048575;

  std::map<long long, long long> growth;
  for (long long r : {rows / 10, rows}) {
    auto conn = svOpenDB(tlbench::BigDatabase(r));
    const long long before = tlbench::RssKiB();
    auto rs = SelectMatchingRows(conn, QStringLiteral("Big"), QStringLiteral("Name"), matches, limit);
    growth[r] = tlbench::RssKiB() - before;
    rs.reset();
    svCloseDB(conn);
  }

  auto conn = svOpenDB(tlbench::BigDatabase(rows));
  // Each side runs twice, alternately, and keeps its better time, so neither pays for a cold cache.
  const QString bareSql = QStringLiteral("Select * From [Big] Where InStr(Replace(Replace(LCase([Name]), ' ', ''), '.', ''), 'name976') > 0");
  double member = 1e9, sql = 1e9;
  long long selected = -1, bare = -1;
  for (int round = 0; round < 2; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    bare = BareRows(conn, bareSql);
    sql = std::min(sql, Seconds(t0));
    t0 = std::chrono::steady_clock::now();
    auto found = SelectMatchingRows(conn, QStringLiteral("Big"), QStringLiteral("Name"), matches, limit);
    member = std::min(member, Seconds(t0));
    selected = found ? found->RecordCount() : -1;
  }
  if (selected != bare) std::printf("SelectMatch: %lld rows, the bare statement %lld\n", selected, bare);
  std::printf("SelectMatch on a text column, %lld of %lld rows: %.3f s, bare SQL %.3f s, ratio %.2f (at most 1.5)\n", selected,
              rows, member, sql, sql > 0 ? member / sql : 0.0);

  std::shared_ptr<ado::MemoryRecordset> rs;
  auto t0 = std::chrono::steady_clock::now();
  rs = SelectMatchingRows(conn, QStringLiteral("Big"), QStringLiteral("Qty"), {QStringLiteral("12")}, limit);
  std::printf("SelectMatch on a number column, %lld rows selected: %.3f s\n", rs ? rs->RecordCount() : -1LL, Seconds(t0));
  rs.reset();
  std::printf("SelectMatch memory growth: %lld KiB at %lld rows, %lld KiB at %lld rows\n", growth[rows / 10], rows / 10, growth[rows],
              rows);
  svCloseDB(conn);
  return 0;
}
