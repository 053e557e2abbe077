/*
 * Checks the shared text that collects run statements, how it is cut as it grows, and the filter
 * that decides by table name whether a statement may be logged. The history lives outside the
 * fixture, so it is emptied before and after each test that uses it.
 */
#include "data/access/SqlHistory.h"

#include <gtest/gtest.h>

namespace {

class SqlHistory : public testing::Test {
 protected:
  void SetUp() override { tl::SQLHistoryText().clear(); }
  void TearDown() override { tl::SQLHistoryText().clear(); }
};

TEST_F(SqlHistory, StatementsAreKeptInOrderWithCrLf) {
  tl::svSQLHistory(QStringLiteral("SELECT 1"));
  tl::svSQLHistory(QStringLiteral("DELETE FROM [Nowhere]"));  // fails when run; still recorded
  EXPECT_EQ(tl::SQLHistoryText(), QStringLiteral("SELECT 1\r\nDELETE FROM [Nowhere]\r\n"));
}

TEST_F(SqlHistory, LongHistoryKeepsTheNewest) {
  int i = 0;
  qsizetype added = 0;
  QString last;
  // 30000 characters are well past the 20000 kept, so cutting must have happened by the end. The 2
  // added per statement is its CR LF.
  while (added < 30000) {
    last = QStringLiteral("UPDATE [T] SET [A] = %1 WHERE [K] = 'row'").arg(++i);
    tl::svSQLHistory(last);
    added += last.size() + 2;
    EXPECT_LE(tl::SQLHistoryText().size(), 20000 + last.size() + 2);
  }
  const QString& h = tl::SQLHistoryText();
  EXPECT_TRUE(h.endsWith(last + QStringLiteral("\r\n")));
  EXPECT_GT(h.size(), 20000 - last.size());
  // The very first statement has been cut away.
  EXPECT_FALSE(h.contains(QStringLiteral("SET [A] = 1 WHERE")));
}

TEST_F(SqlHistory, NewestStatementIsKeptWholeEvenWhenHuge) {
  tl::svSQLHistory(QString(25000, u'a'));
  const QString big = QStringLiteral("SELECT ") + QString(30000, u'x');
  tl::svSQLHistory(big);
  const QString& h = tl::SQLHistoryText();
  // The old text is cut before the new statement is added: 25002 characters shrink to their last
  // 20000, which are 19998 letters and the CR LF, then 30007 + 2 follow, 50009 in all.
  EXPECT_EQ(h.size(), 20000 + big.size() + 2);
  EXPECT_TRUE(h.endsWith(big + QStringLiteral("\r\n")));
  EXPECT_TRUE(h.startsWith(QString(19998, u'a') + QStringLiteral("\r\n")));
}

TEST(SqlLogFilter, SystemTablesAreNotLogged) {
  // Names match in either case, with or without brackets, but TallomirFoldersT and Tallomir_Views
  // do not count as system tables.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"SELECT * FROM tallomirviews", false},
      {"SELECT * FROM [TallomirViews] WHERE 1=0", false},
      {"INSERT INTO TallomirDocumentsSave SELECT * FROM X", false},
      {"DELETE FROM TALLOMIRDOCUMENTS", false},
      {"INSERT INTO [TallomirAuditTrail] VALUES (1)", false},
      {"SELECT * FROM TallomirFolders", true},
      {"SELECT * FROM TallomirFoldersT", true},
      {"SELECT * FROM Tallomir_Views", true},
      {"", true},
  };
  for (const auto& [sql, loggable] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(tl::svIsLoggableSQL(QString::fromLatin1(sql)), loggable);
  }
}

}  // namespace
