#include "shell/options/clsMRU.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "shared/Settings.h"
#include "support/TestEnv.h"

using namespace tl;

namespace {

const QString kMissing = QStringLiteral("<missing>");

// Each test works in a section of its own, so the shared per-user store of the test run never
// mixes lists.
QString Section() {
  static int n = 0;
  return QStringLiteral("MRUTest") + QString::number(++n);
}

QString Stored(const QString& section, const QString& key) {
  return ReadSetting(section, key, kMissing, false).ToString();
}

void Store(const QString& section, int count, int entries) {
  WriteSetting(section, QStringLiteral("n"), count);
  for (int i = 1; i <= entries; ++i) {
    WriteSetting(section, QStringLiteral("Caption%1").arg(i), QStringLiteral("c%1").arg(i));
    WriteSetting(section, QStringLiteral("Param%1").arg(i), QStringLiteral("p%1").arg(i));
  }
}

QStringList CaptionsOf(const clsMRU& m) {
  QStringList out;
  for (int i = 1; i <= m.Count; ++i) out << m.Captions[static_cast<size_t>(i)];
  return out;
}

// A file that exists, so the entry survives the write-back.
QString RealFile(const QString& name) {
  return tltest::WriteFile(tltest::FreshDir(QStringLiteral("mru")) + QLatin1Char('/') + name, "x");
}

}  // namespace

TEST(RecentLists, AddingAnExistingCaptionMovesItToTheTopWithTheNewParameter) {
  clsMRU m;
  for (int i = 10; i >= 1; --i) m.Add(QStringLiteral("c%1").arg(i), QStringLiteral("p%1").arg(i));
  ASSERT_EQ(CaptionsOf(m).value(4), QStringLiteral("c5"));

  m.Add(QStringLiteral("c5"), QStringLiteral("new"));
  EXPECT_EQ(m.Count, 10);
  EXPECT_EQ(CaptionsOf(m), (QStringList{"c5", "c1", "c2", "c3", "c4", "c6", "c7", "c8", "c9", "c10"}));
  EXPECT_EQ(m.Params[1], QStringLiteral("new"));
  EXPECT_EQ(m.Params[6], QStringLiteral("p6"));

  // Letter case counts: a caption differing only in case is another entry.
  m.Add(QStringLiteral("C5"), QStringLiteral("other"));
  EXPECT_EQ(m.Count, 11);
  EXPECT_EQ(CaptionsOf(m).mid(0, 2), (QStringList{"C5", "c5"}));
}

TEST(RecentLists, AFullListDropsItsOldestEntry) {
  clsMRU m;
  for (int i = 16; i >= 1; --i) m.Add(QStringLiteral("c%1").arg(i), QStringLiteral("p%1").arg(i));
  ASSERT_EQ(m.Count, 16);
  m.Add(QStringLiteral("new"), QStringLiteral("pn"));
  EXPECT_EQ(m.Count, 16);
  EXPECT_EQ(m.Captions[1], QStringLiteral("new"));
  EXPECT_EQ(m.Captions[16], QStringLiteral("c15"));
  EXPECT_EQ(m.Params[16], QStringLiteral("p15"));

  // Re-adding an entry of a full list keeps all others.
  m.Add(QStringLiteral("c8"), QStringLiteral("p8"));
  EXPECT_EQ(m.Count, 16);
  EXPECT_EQ(m.Captions[16], QStringLiteral("c15"));
}

TEST(RecentLists, InitReadsTheStoredCount) {
  struct Case {
    const char* n;
    int stored;
    int expectedCount;
  };
  const Case cases[] = {
      {"3", 3, 3},
      {"0", 3, 0},
      {"abc", 3, 0},       // not a number
      {"-3", 3, 0},        // a negative count would lose every later entry
      {"2.6", 3, 3},       // rounded to a whole number
      {"", 3, 0},
      {"5", 3, 5},         // entries that are not stored come back empty
  };
  for (const Case& c : cases) {
    const QString s = Section();
    Store(s, 0, c.stored);
    WriteSetting(s, QStringLiteral("n"), QString::fromUtf8(c.n));
    clsMRU m;
    m.Init(s);
    EXPECT_EQ(m.Count, c.expectedCount) << c.n;
    if (m.Count >= 3) {
      EXPECT_EQ(m.Captions[3], QStringLiteral("c3")) << c.n;
      EXPECT_EQ(m.Params[3], QStringLiteral("p3")) << c.n;
    }
    if (m.Count >= 5) {
      EXPECT_TRUE(m.Captions[5].isEmpty()) << c.n;
    }
  }
}

TEST(RecentLists, AStoredCountAbove16LoadsSixteenAndDeletesTheRest) {
  const QString s = Section();
  Store(s, 20, 20);
  {
    clsMRU m;
    m.Init(s);
    EXPECT_EQ(m.Count, 16);
    EXPECT_EQ(m.Captions[16], QStringLiteral("c16"));
    for (int i = 17; i <= 20; ++i) {
      EXPECT_EQ(Stored(s, QStringLiteral("Caption%1").arg(i)), kMissing) << i;
      EXPECT_EQ(Stored(s, QStringLiteral("Param%1").arg(i)), kMissing) << i;
    }
    EXPECT_EQ(Stored(s, QStringLiteral("Caption16")), QStringLiteral("c16"));
    // Discard the entries so the write-back leaves the store as Init left it.
    m.Count = 0;
  }
}

TEST(RecentLists, AHugeStoredCountIsCheap) {
  const QString s = Section();
  Store(s, 0, 18);
  WriteSetting(s, QStringLiteral("n"), QStringLiteral("2000000000"));
  QElapsedTimer t;
  t.start();
  clsMRU m;
  m.Init(s);
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_EQ(m.Count, 16);
  EXPECT_EQ(Stored(s, QStringLiteral("Caption18")), kMissing);
  m.Count = 0;
}

TEST(RecentLists, WritingBackKeepsOnlyUsableEntriesRenumbered) {
  const QString s = Section();
  const QString fileA = RealFile(QStringLiteral("a.db"));
  const QString fileC = RealFile(QStringLiteral("c.db"));
  {
    clsMRU m;
    m.Init(s);
    // Added oldest first, so entry 1 is the last one added.
    m.Add(QStringLiteral("ITS:help page"), fileA);                          // help tab: never kept
    m.Add(QStringLiteral("Udl"), QStringLiteral("server.UDL"));               // data-link reference
    m.Add(QStringLiteral("HTTPS page"), QStringLiteral("no file"));          // web page, any param
    m.Add(QStringLiteral("Server"), QStringLiteral("Provider=SQLOLEDB;Data Source=x"));
    m.Add(QStringLiteral("c"), fileC);
    m.Add(QStringLiteral("gone"), tltest::FreshDir() + QStringLiteral("/gone.db"));
    m.Add(QStringLiteral("a"), fileA);
  }
  struct Entry {
    const char* caption;
    QString param;
  };
  const Entry expected[] = {
      {"a", fileA},
      {"c", fileC},
      {"Server", QStringLiteral("Provider=SQLOLEDB;Data Source=x")},
      {"HTTPS page", QStringLiteral("no file")},
      {"Udl", QStringLiteral("server.UDL")},
  };
  EXPECT_EQ(Stored(s, QStringLiteral("n")), QStringLiteral("5"));
  int i = 0;
  for (const Entry& e : expected) {
    ++i;
    EXPECT_EQ(Stored(s, QStringLiteral("Caption%1").arg(i)), QString::fromUtf8(e.caption)) << i;
    EXPECT_EQ(Stored(s, QStringLiteral("Param%1").arg(i)), e.param) << i;
  }

  clsMRU back;
  back.Init(s);
  EXPECT_EQ(CaptionsOf(back), (QStringList{"a", "c", "Server", "HTTPS page", "Udl"}));
}

TEST(RecentLists, AGoneFileShortensTheListAndLeavesOldKeysUnread) {
  const QString s = Section();
  const QString file1 = RealFile(QStringLiteral("one.db"));
  const QString file3 = RealFile(QStringLiteral("three.db"));
  WriteSetting(s, QStringLiteral("n"), 3);
  WriteSetting(s, QStringLiteral("Caption1"), QStringLiteral("one"));
  WriteSetting(s, QStringLiteral("Param1"), file1);
  WriteSetting(s, QStringLiteral("Caption2"), QStringLiteral("two"));
  WriteSetting(s, QStringLiteral("Param2"), tltest::FreshDir() + QStringLiteral("/two.db"));
  WriteSetting(s, QStringLiteral("Caption3"), QStringLiteral("three"));
  WriteSetting(s, QStringLiteral("Param3"), file3);
  {
    clsMRU m;
    m.Init(s);
    EXPECT_EQ(m.Count, 3);
  }
  EXPECT_EQ(Stored(s, QStringLiteral("n")), QStringLiteral("2"));
  EXPECT_EQ(Stored(s, QStringLiteral("Caption2")), QStringLiteral("three"));
  EXPECT_EQ(Stored(s, QStringLiteral("Param2")), file3);
  // The third key of the longer list stays in the store; the count hides it.
  EXPECT_EQ(Stored(s, QStringLiteral("Caption3")), QStringLiteral("three"));

  clsMRU again;
  again.Init(s);
  EXPECT_EQ(CaptionsOf(again), (QStringList{"one", "three"}));
}

TEST(RecentLists, TheProcessWideListsAreWrittenWhenReleased) {
  const QString file = RealFile(QStringLiteral("last.db"));
  oMRUWEB = std::make_unique<clsMRU>();
  oMRUWEB->Init(QStringLiteral("MRUWEB"));
  oMRUWEB->Add(QStringLiteral("http://example.invalid/"), QStringLiteral("page title"));
  oMRU = std::make_unique<clsMRU>();
  oMRU->Init(QStringLiteral("MRU"));
  oMRU->Add(QStringLiteral("last"), file);
  oMRUWEB.reset();
  oMRU.reset();
  EXPECT_EQ(Stored(QStringLiteral("MRUWEB"), QStringLiteral("Caption1")), QStringLiteral("http://example.invalid/"));
  EXPECT_EQ(Stored(QStringLiteral("MRU"), QStringLiteral("Param1")), file);
}
