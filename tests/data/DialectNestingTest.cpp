#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/SqliteSchema.h"
#include "data/dialect/JetDialect.h"
#include "data/dialect/JetFunctions.h"
#include "shared/NestingLimit.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <pthread.h>

#include <cstddef>


namespace {

QString Repeat(const char* unit, int n) { return QString::fromLatin1(unit).repeated(n); }

QString Finding(const char* name) {
  QFile f(tltest::SourcePath(QStringLiteral("tests/findings/")) + QString::fromLatin1(name));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

// Statements built from the patterns the fuzzer found, at a given depth.
QString Nested(const char* kind, int n) {
  const QString k = QString::fromLatin1(kind);
  if (k == QLatin1String("parentheses")) return QStringLiteral("SELECT ") + Repeat("(", n) + "1" + Repeat(")", n);
  if (k == QLatin1String("minus")) return QStringLiteral("SELECT ") + Repeat("- ", n) + "1";
  if (k == QLatin1String("not")) return QStringLiteral("SELECT ") + Repeat("Not ", n) + "True";
  if (k == QLatin1String("subqueries")) return QStringLiteral("SELECT ") + Repeat("(SELECT ", n) + "1" + Repeat(")", n);
  if (k == QLatin1String("or")) return QStringLiteral("SELECT 1 WHERE 1 = 0") + Repeat(" Or 1 = 0", n);
  if (k == QLatin1String("joins")) {
    QString s = QStringLiteral("SELECT * FROM t0");
    for (int i = 1; i <= n; ++i) s += QStringLiteral(" INNER JOIN t0 AS a%1 ON 1 = 1").arg(i);
    return s;
  }
  return QString();
}

class DialectNesting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_TRUE(tl::ConfigureSqliteForJet(db_));
    ASSERT_TRUE(tl::RegisterJetFunctions(db_));
  }
  void TearDown() override { sqlite3_close(db_); }

 public:
  tl::JetTranslation Translate(const QString& sql) const {
    const tl::SqliteSchemaLookup schema(db_);
    return tl::TranslateJetSql(sql, schema);
  }

  // Translate on a thread whose stack holds stackBytes.
  tl::JetTranslation TranslateOnStack(const QString& sql, std::size_t stackBytes) const {
    struct Job {
      const DialectNesting* self;
      const QString* sql;
      tl::JetTranslation out;
    } job{this, &sql, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackBytes);
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
          auto* j = static_cast<Job*>(p);
          j->out = j->self->Translate(*j->sql);
          return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(rc, 0);
    if (rc == 0) pthread_join(thread, nullptr);
    return job.out;
  }

 protected:
  sqlite3* db_ = nullptr;
};

TEST_F(DialectNesting, FoundInputsEndWithinASecond) {
  for (const char* name : {"sql-nested-parentheses.txt", "sql-nested-minus.txt", "sql-nested-not.txt",
                           "sql-nested-subqueries.txt"}) {
    const QString sql = Finding(name);
    ASSERT_FALSE(sql.isEmpty()) << name;
    QElapsedTimer timer;
    timer.start();
    const tl::JetTranslation t = Translate(sql);
    EXPECT_LT(timer.elapsed(), 10000) << name;  // a hang guard: well under a second on an idle machine
    if (!t.ok) {
      EXPECT_FALSE(t.error.isEmpty()) << name;
    }
  }
}

// Far deeper than any stack holds: refused with the nesting message, never a crash.
TEST_F(DialectNesting, DeeperStatementsAreRefusedWithAClearError) {
  for (const char* kind : {"parentheses", "minus", "not", "subqueries", "or", "joins"}) {
    for (const int depth : {1'100, 20'000}) {
      if (QLatin1String(kind) == QLatin1String("joins") && depth > 1'100) continue;
      const tl::JetTranslation t = Translate(Nested(kind, depth));
      EXPECT_FALSE(t.ok) << kind << " " << depth;
      EXPECT_TRUE(t.error.contains(QLatin1String("nested too deeply"))) << kind << " " << depth << ": "
                                                                        << t.error.toStdString();
    }
  }
  // A chain of a hundred thousand operators parses without recursion and is freed without it.
  const tl::JetTranslation chain = Translate(QStringLiteral("SELECT 1") + Repeat(" + 1", 100'000));
  EXPECT_FALSE(chain.ok);
  EXPECT_TRUE(chain.error.contains(QLatin1String("nested too deeply")));
}

// Nesting well inside the limit still translates; as deep as SQLite's own parser reads, it runs.
TEST_F(DialectNesting, ModerateNestingStillWorks) {
  for (const char* kind : {"parentheses", "minus", "not", "subqueries", "or"}) {
    // On a stack of its own: an unoptimised sanitized build's frames are several times larger
    // than the program's, and the stack guard would (rightly) stop them first on 8 MB.
    const tl::JetTranslation deep = TranslateOnStack(Nested(kind, 300), 256 * 1024 * 1024);
    EXPECT_TRUE(deep.ok) << kind << ": " << deep.error.toStdString();

    const tl::JetTranslation t = Translate(Nested(kind, 10));
    ASSERT_TRUE(t.ok) << kind << ": " << t.error.toStdString();
    sqlite3_stmt* st = nullptr;
    const QByteArray utf8 = t.statements.join(QStringLiteral(";")).toUtf8();
    ASSERT_EQ(sqlite3_prepare_v2(db_, utf8.constData(), -1, &st, nullptr), SQLITE_OK) << kind << ": " << sqlite3_errmsg(db_);
    EXPECT_NE(sqlite3_step(st), SQLITE_ERROR) << kind;
    sqlite3_finalize(st);
  }
}

// A thread with a small stack stops before its stack runs out, below the level limit.
TEST_F(DialectNesting, SmallThreadStacksAreRespected) {
  const tl::JetTranslation t = TranslateOnStack(Nested("parentheses", 990), 512 * 1024);
  EXPECT_FALSE(t.ok);
  EXPECT_TRUE(t.error.contains(QLatin1String("nested too deeply"))) << t.error.toStdString();
}

// Through a connection the refusal is the last error, as for any statement that cannot run.
TEST(DialectNestingConnection, RefusalReachesTheLastError) {
  const QString path = tltest::FreshDir(QStringLiteral("nesting")) + QStringLiteral("/work.db");
  ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path).ok());
  auto conn = tl::ado::Connection::Create();
  ASSERT_TRUE(conn->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path).ok());
  const tl::ado::AdoError e = conn->Execute(Nested("not", 50'000));
  EXPECT_FALSE(e.ok());
  EXPECT_TRUE(conn->LastError().description.contains(QLatin1String("nested too deeply")))
      << conn->LastError().description.toStdString();
}

}  // namespace
