#include "data/ado/WorkbookReader.h"

#include "WorkbookTestSupport.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray Finding(const char* name) {
  QFile f(tltest::SourcePath(QStringLiteral("tests/findings/")) + QString::fromLatin1(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The library that reads legacy workbooks over-reads a stack buffer on this file. It runs in a
// process of its own, so here the open just fails, with the file named, and the program goes on.
TEST(LegacyWorkbook, AFileThatFaultsTheReaderFailsWithAClearError) {
  const QByteArray bytes = Finding("malformed.xls");
  ASSERT_EQ(bytes.size(), 1024);
  const QString path = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/malformed.xls"), bytes);
  QElapsedTimer timer;
  timer.start();
  tl::WorkbookReader r;
  EXPECT_FALSE(r.Open(path));
  EXPECT_LT(timer.elapsed(), 20000);  // a hang guard: a fraction of a second on an idle machine
  EXPECT_TRUE(r.ErrorText().startsWith(QStringLiteral("Cannot read the workbook '%1': ").arg(path)))
      << r.ErrorText().toStdString();
  EXPECT_FALSE(r.IsOpen());
  EXPECT_EQ(r.SheetCount(), 0);

  // The reader is ready for the next file at once.
  const QString good = tltest::WriteXls(tltest::FreshDir() + QStringLiteral("/good.xls"), QStringLiteral("S"),
                                        {{0, 0, tltest::XlsCell::Number, QString(), 7}});
  ASSERT_TRUE(r.Open(good)) << r.ErrorText().toStdString();
  std::vector<tl::Variant> first;
  ASSERT_TRUE(r.ReadSheet(0, [&](long long, const std::vector<tl::Variant>& cells) {
    first = cells;
    return true;
  }));
  EXPECT_EQ(first, std::vector<tl::Variant>{tl::Variant(7.0)});
}

// Every cut of a sound legacy workbook ends in a clear error or a reading, never in a crash.
TEST(LegacyWorkbook, TruncatedFilesFailCleanly) {
  const QString dir = tltest::FreshDir();
  const QString good = tltest::WriteXls(dir + QStringLiteral("/whole.xls"), QStringLiteral("S"),
                                        {{0, 0, tltest::XlsCell::Label, QStringLiteral("a")},
                                         {1, 0, tltest::XlsCell::Number, QString(), 1}});
  QFile f(good);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray whole = f.readAll();
  for (const qsizetype cut : {qsizetype(520), whole.size() / 2, whole.size() - 7}) {
    const QString path = tltest::WriteFile(dir + QStringLiteral("/cut%1.xls").arg(cut), whole.left(cut));
    tl::WorkbookReader r;
    if (r.Open(path)) {
      r.ReadSheet(0, [](long long, const std::vector<tl::Variant>&) { return true; });
    } else {
      EXPECT_FALSE(r.ErrorText().isEmpty()) << cut;
    }
  }
}

}  // namespace
