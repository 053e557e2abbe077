// Benchmark of the delimited import of numbers in the form a European ledger writes them: a
// 1,000,000-line, 8-column file of grouped numbers with a decimal comma ("621.295.939,53")
// against the same values written plainly ("621295939.53"), in paired rounds. Each number text is
// read once, on its bytes, whatever its form: the ratio is at most 1.3. Prints both times, the
// ratio beside its bound, and the peak memory before and after (flat: the file is streamed).
#include "BenchSupport.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "importexport/ImportCSV.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shell/mainwindow/DispatchGlobals.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <string>

using namespace tl;

namespace {

// The whole part of a value in groups of three with dots, or plainly.
void WriteNumber(std::string& out, long long whole, int cents, bool grouped) {
  const std::string digits = std::to_string(whole);
  if (!grouped) {
    out += digits;
    out += '.';
  } else {
    const size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, lead);
    for (size_t i = lead; i < digits.size(); i += 3) {
      out += '.';
      out.append(digits, i, 3);
    }
    out += ',';
  }
  out += static_cast<char>('0' + cents / 10);
  out += static_cast<char>('0' + cents % 10);
}

// Eight columns of numbers from a few thousand to about a billion, every one with two decimals.
QString MakeFile(long long rows, bool grouped) {
  const QString path = tlbench::ScratchDir() + QStringLiteral("/numbers-%1-%2.csv").arg(grouped ? "grouped" : "plain").arg(rows);
  std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!f) return QString();
  std::fputs("a;b;c;d;e;f;g;h\r\n", f);
  std::string line;
  unsigned long long x = 88172645463325252ULL;
  for (long long i = 0; i < rows; ++i) {
    line.clear();
    for (int c = 0; c < 8; ++c) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      if (c > 0) line += ';';
      WriteNumber(line, 1000 + static_cast<long long>(x % 999000000ULL), static_cast<int>((x >> 32) % 100), grouped);
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
  }
  std::fclose(f);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  RecordingMessageSink sink;
  SetMessageSink(&sink);
  const long long rows = argc > 1 ? std::stoll(argv[1]) : tlbench::Rows(1000000);
  const QString grouped = MakeFile(rows, true);
  const QString plain = MakeFile(rows, false);
  const QString db = tlbench::ScratchDir() + QStringLiteral("/grouped-numbers.db");
  QFile::remove(db);
  if (grouped.isEmpty() || plain.isEmpty() || ado::CreateSqliteDatabase(db)) {
    std::printf("grouped numbers: could not make the files\n");
    return 1;
  }
  auto conn = svOpenDB(db);
  const long long before = tlbench::PeakRssKiB();
  bool same = true;
  QString firstSum;
  // One import of a file, timed; the table dropped afterwards (its sum kept to compare the sides).
  auto import = [&](const QString& file) -> double {
    const auto t0 = std::chrono::steady_clock::now();
    if (!ImportCSVTableEngine(conn, db, file, QStringLiteral(";"), true, true)) return -1;
    const double s = tlbench::Seconds(t0);
    const QString sum =
        svExecSQLValue(conn, QStringLiteral("SELECT printf('%.2f', Sum(a) + Sum(h)) || '/' || Count(*) FROM [%1]").arg(ResultTableName))
            .ToString();
    if (firstSum.isEmpty()) firstSum = sum;
    else if (sum != firstSum) same = false;
    svExecSQL(conn, QStringLiteral("DROP TABLE [%1]").arg(ResultTableName));
    return s;
  };
  const tlbench::Rounds r = tlbench::PairedRounds(tlbench::Runs(3), [&] { return import(grouped); }, [&] { return import(plain); });
  const long long after = tlbench::PeakRssKiB();
  svCloseDB(conn);
  std::printf("import of %s lines x 8 columns of grouped numbers (621.295.939,53) against the same values plain "
              "(621295939.53): %s, %s; grouped %.2f s, plain %.2f s; ratio %.2f (at most 1.3; rounds %.2f-%.2f); "
              "peak memory %lld KiB before, %lld KiB after\n",
              tlbench::Count(rows).c_str(), r.failed ? "FAILED" : "ok", same ? "same sums" : "sums DIFFER", r.bestOurs,
              r.bestBare, r.median, r.low, r.high, before, after);
  return r.failed || !same ? 1 : 0;
}
