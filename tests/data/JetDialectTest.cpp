/*
 * Feeds Jet-dialect SQL to the translator, runs the resulting SQLite statements on an in-memory
 * database, and checks rows, declared column types, generated text and error positions. The
 * fixture owns one connection; translation reads the schema from it and execution changes it, so
 * the statements of a test depend on their order. Exec joins the two halves, and the small helpers
 * above it turn its result into rows, a single value or a pass. Derived fixtures first run the
 * base setup, since their tables are themselves created through the translator. The column type
 * tests at the end call the type functions directly and need no database.
 */
#include "data/dialect/JetDialect.h"
#include "data/dialect/JetFunctions.h"
#include "data/ado/SqliteSchema.h"
#include "data/ado/SqliteTypes.h"
#include "shared/Variant.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<QStringList>;

// An in-memory working database as the provider sets it up: the dialect's functions registered,
// double-quoted names never falling back to text.
class JetDb : public ::testing::Test {
 protected:
  // The connection has to be open before the other two calls, which both work on its handle. A
  // fatal failure here makes GoogleTest skip the test body but still call TearDown.
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_TRUE(tl::ConfigureSqliteForJet(db_));
    ASSERT_TRUE(tl::RegisterJetFunctions(db_));
  }
  // Closing the connection discards the in-memory database, so no table passes from one test to
  // the next. SQLite refuses to close while prepared statements are still open, which is why
  // RunSqlite has to finalize what it prepares, and it ignores a null handle.
  void TearDown() override { sqlite3_close(db_); }

  // Builds a fresh schema lookup for each call, so a translation is made against the tables as
  // they are at that moment. The result can depend on them: the same ORDER BY or GROUP BY is
  // written differently for a table of the dialect and for one declared by plain SQLite.
  tl::JetTranslation Translate(const QString& jet) const {
    const tl::SqliteSchemaLookup schema(db_);
    return tl::TranslateJetSql(jet, schema);
  }

  // Runs one SQLite statement; the error text when it fails.
  QString RunSqlite(const QString& sql, Rows* rows = nullptr, QStringList* decltypes = nullptr,
                    QStringList* names = nullptr) const {
    sqlite3_stmt* st = nullptr;
    // The UTF-8 bytes are held in a variable because prepare reads them through a raw pointer;
    // they have to live until that call returns.
    const QByteArray utf8 = sql.toUtf8();
    // The length of -1 means reading up to the terminating zero, and the null last argument drops
    // whatever follows the first statement, so a caller must pass one statement at a time. When
    // prepare fails it leaves the handle null, so the early return has nothing to finalize.
    if (sqlite3_prepare_v2(db_, utf8.constData(), -1, &st, nullptr) != SQLITE_OK) {
      return QString::fromUtf8(sqlite3_errmsg(db_));
    }
    // Column count, names and declared types belong to the prepared statement, so they are
    // collected before stepping and are there even when no row comes back.
    const int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) {
      if (decltypes) {
        const char* d = sqlite3_column_decltype(st, c);
        *decltypes << (d ? QString::fromUtf8(d) : QStringLiteral("<none>"));
      }
      if (names) *names << QString::fromUtf8(sqlite3_column_name(st, c));
    }
    int rc;
    // The loop ends on completion as well as on an error; rc keeps which of the two it was for the
    // check after the loop. Rows read before an error stay in the caller's list.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      QStringList row;
      for (int c = 0; c < n; ++c) {
        // The type is asked for before any value is fetched, because a fetch may convert the value
        // and leave its type undefined. Null gets a marker of its own, so a test can tell it from
        // empty text.
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_NULL: row << QStringLiteral("<null>"); break;
          case SQLITE_INTEGER: row << QString::number(sqlite3_column_int64(st, c)); break;
          // Fifteen significant digits hide the last bits of a double: 0.1 + 0.2 prints as 0.3,
          // and 3.0 prints like the integer 3. Tests that care about exact values or storage class
          // therefore compare inside SQLite or ask for typeof.
          case SQLITE_FLOAT: row << QString::number(sqlite3_column_double(st, c), 'g', 15); break;
          default:
            // Texts and blobs both end up here. The byte count is passed along, so a zero byte
            // inside the value does not cut it short.
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                     sqlite3_column_bytes(st, c));
        }
      }
      if (rows) rows->push_back(row);
    }
    // The message is copied while the failed step is still the last thing that happened on the
    // connection; later calls may replace it.
    const QString err = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_finalize(st);
    return err;
  }

  // Translates and runs a statement the way the provider does: in order until the first failure,
  // then the undo statements. Returns the error (translation or SQLite), empty on success.
  QString Exec(const QString& jet, Rows* rows = nullptr, QStringList* decltypes = nullptr,
               QStringList* names = nullptr) const {
    // The whole Jet statement is translated before any part of it runs, so the translator sees the
    // schema as it was before the first resulting statement.
    const tl::JetTranslation t = Translate(jet);
    // The prefix marks a refusal by the translator, so a failing test shows at once that SQLite
    // never saw the statement.
    if (!t.ok) return QStringLiteral("translation: ") + t.error;
    for (int i = 0; i < t.statements.size(); ++i) {
      // One Jet statement may become several SQLite statements. Only the last one fills the
      // caller's rows, types and names; the output of the earlier ones would otherwise be mixed
      // in.
      const bool last = i == t.statements.size() - 1;
      const QString err = RunSqlite(t.statements[i], last ? rows : nullptr, last ? decltypes : nullptr,
                                    last ? names : nullptr);
      if (!err.isEmpty()) {
        // When the very first statement fails, nothing has been changed yet, and undoing could
        // remove something that existed before. From the second one on, there is work to take
        // back, such as a table created for a copy that then failed.
        if (i > 0) {
          // Errors of the undo statements are ignored, and the original error has already been
          // copied into err, so the caller gets the cause and not a consequence.
          for (const QString& undo : t.onFailure) RunSqlite(undo);
        }
        return err + QStringLiteral(" [") + t.statements[i] + QLatin1Char(']');
      }
    }
    return QString();
  }

  // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. After
  // an error the test goes on with the rows read so far, often none, so callers that index into
  // the result check its size first.
  Rows Query(const QString& jet) const {
    Rows rows;
    const QString err = Exec(jet, &rows);
    EXPECT_TRUE(err.isEmpty()) << jet.toStdString() << "\n" << err.toStdString();
    return rows;
  }

  // Gives the first column of the first row. An empty result becomes <no row>, which keeps the
  // indexing in range and cannot be confused with <null>, the text of a row that holds Null.
  QString Value(const QString& jet) const {
    const Rows rows = Query(jet);
    return rows.empty() || rows[0].isEmpty() ? QStringLiteral("<no row>") : rows[0][0];
  }

  // For statements that only have to succeed. The fatal assertion leaves this helper, not the test
  // that called it, so the message with the SQL is followed by whatever the later checks report.
  void Ok(const QString& jet) const {
    const QString err = Exec(jet);
    ASSERT_TRUE(err.isEmpty()) << jet.toStdString() << "\n" << err.toStdString();
  }

  // Column name -> declared type of a table.
  QStringList Declared(const QString& table) const {
    // Asks SQLite directly, past the translator, so the check does not lean on the code under
    // test. Entries come in table order as name, blank, type. A table that does not exist gives an
    // empty list. The name is put into a quoted literal unchanged, so it must not contain an
    // apostrophe.
    Rows rows;
    RunSqlite(QStringLiteral("SELECT name || ' ' || type FROM pragma_table_info('%1')").arg(table), &rows);
    QStringList out;
    for (const QStringList& r : rows) out << r[0];
    return out;
  }

  sqlite3* db_ = nullptr;
};

}  // namespace

// ----- values of expressions ------------------------------------------------------------------

struct ExprCase {
  // The expression is placed after SELECT and the value is compared in the text form RunSqlite
  // gives it, so a Null is expected as <null> and a whole number held as a double without a
  // decimal point.
  const char* expr;
  const char* expected;
};

TEST_F(JetDb, OperatorsFollowJetRulesAndPrecedence) {
  const ExprCase cases[] = {
      // / always divides in floating point; \ and Mod are integer operations; ^ binds tighter than -.
      {"7 / 2", "3.5"}, {"7 \\ 2", "3"}, {"-7 \\ 2", "-3"}, {"7 Mod 3", "1"}, {"-7 Mod 3", "-1"},
      {"2 ^ 10", "1024"}, {"-2 ^ 2", "-4"}, {"2 ^ -1", "0.5"}, {"1 + 2 * 3", "7"}, {"2 * 3 \\ 4", "1"},
      {"10 \\ 3 Mod 2", "1"}, {"5 - -3", "8"}, {"- -3", "3"},
      // & has its own low precedence and reads Null as empty text; + of texts joins them, Null giving Null.
      {"1 + 1 & 1", "21"}, {"'a' & Null & 'b'", "ab"}, {"'a' + Null", "<null>"}, {"'1' + '2'", "12"},
      // Truth values are -1 and 0.
      {"1 = 1", "-1"}, {"1 > 2", "0"}, {"True", "-1"}, {"False", "0"}, {"Not True", "0"}, {"Not False", "-1"},
      {"(1 < 2) = True", "-1"}, {"Null = Null", "<null>"}, {"1 = 1 Or 1 = 2 And 1 = 3", "-1"}, {"Not 1 = 2", "-1"},
      {"True Xor False", "-1"}, {"True Xor True", "0"}, {"Null Xor True", "<null>"}, {"True Eqv False", "0"},
      {"False Eqv False", "-1"}, {"False Imp Null", "-1"}, {"True Imp Null", "<null>"}, {"Null Imp True", "-1"},
      // Like with Jet's wildcards; Between, In and Is Null.
      {"'abc' Like 'A*'", "-1"}, {"'abc' Like 'a?c'", "-1"}, {"'a1' Like 'a#'", "-1"}, {"'ab' Like 'a#'", "0"},
      {"'b' Like '[a-c]'", "-1"}, {"'abc' Not Like 'x*'", "-1"}, {"Null Like 'a'", "<null>"},
      {"5 Between 1 And 10", "-1"}, {"1 + 1 Between 1 And 3 - 2", "0"}, {"5 Not Between 1 And 3", "-1"},
      {"2 In (1, 2)", "-1"}, {"Null Is Null", "-1"}, {"1 Is Not Null", "-1"},
      // Text comparisons ignore letter case.
      {"'A' = 'a'", "-1"}, {"'a' < 'B'", "-1"}, {"'B' Between 'a' And 'c'", "-1"}, {"'X' In ('x', 'y')", "-1"},
      // Dates are OLE date numbers, m/d/yyyy first.
      {"#3/5/2024#", "45356"}, {"#2024-03-05 18:00#", "45356.75"}, {"#2024/03/05#", "45356"},
      {"Month(#3/5/2024#)", "3"}, {"#3/5/2024# + 1 = #3/6/2024#", "-1"}, {"#12/30/1899#", "0"},
      // Literals come through untouched.
      {"'it''s'", "it's"}, {"\"say \"\"hi\"\" it's\"", "say \"hi\" it's"},
      {"'[x] #1/1/2000# & Mod -- /* \"'", "[x] #1/1/2000# & Mod -- /* \""},
      // Functions whose names are SQLite keywords, and VB's $ forms.
      {"Left('abc', 2)", "ab"}, {"Right('abc', 2)", "bc"}, {"IsNull(Null)", "-1"}, {"UCase$('a')", "A"},
      {"IIf(1 > 2, 'y', 'n')", "n"}, {"(SELECT 1) + 1", "2"},
  };
  // Each expression runs as a statement of its own, and the expression is added to the failure
  // text, so one wrong case does not hide the others.
  for (const ExprCase& c : cases) {
    EXPECT_EQ(Value(QStringLiteral("SELECT ") + QString::fromUtf8(c.expr)), QString::fromUtf8(c.expected)) << c.expr;
  }
}

TEST_F(JetDb, TextInsideLiteralsAndNamesIsNeverRewritten) {
  // The statement mixes everything that could be mistaken for syntax: an apostrophe in a name, a
  // doubled closing bracket that stands for one, and brackets, a date and Top inside a literal.
  // The table does not exist; translation still succeeds, because only running it would need the
  // table.
  const tl::JetTranslation t =
      Translate("SELECT [it's a name], [a]]b], 'O''Brien [x] #1/1/2000# Top 5', \"say \"\"hi\"\"\" FROM [my table]");
  ASSERT_TRUE(t.ok) << t.error.toStdString();
  ASSERT_EQ(t.statements.size(), 1);
  // Unnamed computed columns are numbered from 1000 by their zero-based position. The literals are
  // the third and fourth columns, hence Expr1002 and Expr1003, while the two plain names get no
  // alias.
  EXPECT_EQ(t.statements[0].toStdString(),
            "SELECT \"it's a name\", \"a]b\", 'O''Brien [x] #1/1/2000# Top 5' AS \"Expr1002\", "
            "'say \"hi\"' AS \"Expr1003\" FROM \"my table\"");
}

TEST_F(JetDb, NamesWithBlanksApostrophesAndBrackets) {
  // In a bracketed name a closing bracket is doubled and an opening one is not. The three brackets
  // at the end are therefore one escaped bracket and the real end, and the table is called it's a
  // [table].
  Ok("CREATE TABLE [it's a [table]]] ([first name] TEXT(10), [o'clock] LONG, [\"q\"] TEXT(5))");
  Ok("INSERT INTO [it's a [table]]] ([first name], [o'clock], [\"q\"]) VALUES ('Ann', 5, 'x')");
  const Rows rows = Query("SELECT t.[first name], [o'clock] * 2 AS [twice it's], [\"q\"] FROM [it's a [table]]] AS t");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (QStringList{"Ann", "10", "x"}));
}

// The translator writes [b] as a double-quoted name. SQLite in its usual setting reads such a name
// as text when no column matches, and the query would return the letter b for each row; the
// connection setup has to turn that off for the error to appear.
TEST_F(JetDb, MisspeltNameFailsInsteadOfReadingAsText) {
  Ok("CREATE TABLE [T] ([a] LONG)");
  Ok("INSERT INTO [T] ([a]) VALUES (1)");
  EXPECT_TRUE(Exec("SELECT [b] FROM [T]").contains("no such column")) << Exec("SELECT [b] FROM [T]").toStdString();
}

// WITH and PRAGMA are SQLite's own statements: they run as written, comments before them too.
TEST_F(JetDb, WithAndPragmaStatementsRunAsWritten) {
  Ok("CREATE TABLE [T] ([a] LONG, [b] TEXT(10))");
  Ok("INSERT INTO [T] ([a], [b]) VALUES (1, 'x')");
  Ok("INSERT INTO [T] ([a], [b]) VALUES (2, 'y')");
  // The sum of column a is 1 + 2 = 3, and the outer query makes it 30. The closing semicolon is
  // accepted too.
  EXPECT_EQ(Value("WITH s(n) AS (SELECT sum(a) FROM T) SELECT n * 10 FROM s;"), QStringLiteral("30"));
  EXPECT_EQ(Value("  -- the columns\n/* of T */ pragma table_info(\"T\")"), QStringLiteral("0"));
  const Rows columns = Query("PRAGMA table_info(T)");
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[1][1], QStringLiteral("b"));
  // A word that merely begins like one of them is still Jet's.
  EXPECT_FALSE(Exec("WITHDRAW FROM T").isEmpty());
}

TEST_F(JetDb, ComputedColumnsAreNamedByPositionAndPlainColumnsKeepDeclaredTypes) {
  Ok("CREATE TABLE [S] ([Name] TEXT(10), [Score] LONG)");
  Rows rows;
  QStringList decl;
  QStringList names;
  // The table is empty, so no rows are expected; names and declared types are still delivered,
  // because they come from the prepared statement.
  ASSERT_EQ(Exec("SELECT [name], Count(*), [Score] + 1 FROM [S] GROUP BY [Name], [Score]", &rows, &decl, &names), "");
  // A plain column is named as the table declares it, whatever case the query wrote.
  EXPECT_EQ(names, (QStringList{"Name", "Expr1001", "Expr1002"}));
  EXPECT_EQ(decl.first(), "VARCHAR(10)");
}

// ----- letter case ---------------------------------------------------------------------------

TEST_F(JetDb, TextIgnoresLetterCaseInWhereGroupOrderDistinctAndJoins) {
  Ok("CREATE TABLE [Sales Data] ([Region] TEXT(20), [Amount] CURRENCY)");
  // Three spellings of north plus south, apple and Banana make six rows but only four different
  // regions when letter case is ignored. The counts below all follow from that.
  for (const char* r : {"north", "North", "NORTH", "south", "apple", "Banana"}) {
    Ok(QStringLiteral("INSERT INTO [Sales Data] ([Region], [Amount]) VALUES ('%1', 1)").arg(r));
  }
  EXPECT_EQ(Value("SELECT Count(*) FROM [Sales Data] WHERE [Region] = 'NORTH'"), "3");
  EXPECT_EQ(Value("SELECT Count(*) FROM [Sales Data] WHERE [Region] In ('SOUTH', 'x')"), "1");
  EXPECT_EQ(Query("SELECT DISTINCT [Region] FROM [Sales Data]").size(), 4u);

  const Rows groups = Query("SELECT [Region], Count(*) AS n FROM [Sales Data] GROUP BY [Region] ORDER BY [Region]");
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0][0], "apple");
  EXPECT_EQ(groups[1][0], "Banana");  // binary order would put "Banana" first
  // Any of the three spellings may stand for the group, so the test lowers the case before
  // comparing.
  EXPECT_EQ(groups[2][0].toLower(), "north");
  EXPECT_EQ(groups[2][1], "3");

  // Grouping on an expression (no column collation to inherit) still ignores case: n, s, a, b.
  EXPECT_EQ(Query("SELECT Left([Region], 1) FROM [Sales Data] GROUP BY Left([Region], 1)").size(), 4u);

  Ok("CREATE TABLE [Regions] ([Name] TEXT(20), [Manager] TEXT(20))");
  Ok("INSERT INTO [Regions] ([Name], [Manager]) VALUES ('NoRtH', 'Ann')");
  // The one region in the second table is spelled NoRtH and has to match all three rows of that
  // name through the join condition.
  EXPECT_EQ(Value("SELECT Count(*) FROM [Sales Data] INNER JOIN [Regions] ON [Sales Data].[Region] = [Regions].[Name]"),
            "3");
}

// Keys that are selected columns: a sort into a new table goes by the column's position and a
// grouping on a column declared COLLATE NOCASE leaves the collation to the column. Rows and groups
// stay what they were, for tables of the program's own and for a table another tool declared
// with SQLite's binary collation.
TEST_F(JetDb, SelectedKeysSortAndGroupIgnoringCaseWhateverTheColumnsCollation) {
  Ok("CREATE TABLE [Own] ([Name] TEXT(20), [ID] LONG, [Amount] CURRENCY)");
  // Created directly in SQLite, so the column keeps plain TEXT with binary collation. Through the
  // translator it would have been declared the dialect's way, and the second half of the test
  // would check nothing new.
  ASSERT_EQ(RunSqlite("CREATE TABLE [Foreign] ([Name] TEXT, [ID] INTEGER, [Amount] REAL)"), "");
  // The numbers give the expected order within names that differ only in case: 1, 2, 3 for alpha
  // and 4, 5 for beta, while the insertion order is mixed on purpose.
  const std::pair<const char*, int> rows[] = {{"beta", 4}, {"Alpha", 3}, {"ALPHA", 1}, {"alpha", 2}, {"Beta", 5}};
  for (const char* table : {"Own", "Foreign"}) {
    SCOPED_TRACE(table);
    // The third placeholder occurs twice, so the number is stored both as ID and as Amount. The
    // alpha group then totals 3 + 1 + 2 = 6 and the beta group 4 + 5 = 9.
    for (const auto& [name, id] : rows)
      Ok(QStringLiteral("INSERT INTO [%1] ([Name], [ID], [Amount]) VALUES ('%2', %3, %3)").arg(QLatin1String(table), QLatin1String(name)).arg(id));

    Ok(QStringLiteral("SELECT [ID], [Name], [Amount] INTO [Sorted%1] FROM [%1] ORDER BY [Name] DESC, [ID]").arg(QLatin1String(table)));
    // The rows are read back without ORDER BY, so they show the order in which the copy stored
    // them. Ignoring case, descending names with ascending ID give 4, 5, 1, 2, 3; binary collation
    // would have given 4, 2, 5, 3, 1.
    EXPECT_EQ(Query(QStringLiteral("SELECT [ID] FROM [Sorted%1]").arg(QLatin1String(table))),
              (Rows{{"4"}, {"5"}, {"1"}, {"2"}, {"3"}}));
    const tl::JetTranslation sort = Translate(QStringLiteral("SELECT [ID], [Name] FROM [%1] ORDER BY [Name], [ID] DESC").arg(QLatin1String(table)));
    ASSERT_TRUE(sort.ok);
    // Name is the second selected column and ID the first, so both keys are written as positions.
    // Only the table with binary collation needs COLLATE NOCASE spelled out; on the other one the
    // column brings it along.
    EXPECT_TRUE(sort.statements.back().endsWith(QString::fromLatin1(table) == QLatin1String("Own") ? QStringLiteral("ORDER BY 2, 1 DESC") : QStringLiteral("ORDER BY 2 COLLATE NOCASE, 1 DESC"))) << sort.statements.back().toStdString();

    Ok(QStringLiteral("SELECT [Name], Count(*) AS [N], Sum([Amount]) AS [Total] INTO [Groups%1] FROM [%1] GROUP BY [Name] "
                      "ORDER BY [Name]").arg(QLatin1String(table)));
    const Rows groups = Query(QStringLiteral("SELECT [N], [Total] FROM [Groups%1]").arg(QLatin1String(table)));
    EXPECT_EQ(groups, (Rows{{"3", "6"}, {"2", "9"}}));
  }
  // The program's own text column groups by its declared collation; the other tool's keeps the
  // dialect's COLLATE NOCASE.
  EXPECT_TRUE(Translate("SELECT [Name], Count(*) FROM [Own] GROUP BY [Name]").statements.back().endsWith("GROUP BY \"Name\""));
  EXPECT_TRUE(Translate("SELECT [Name], Count(*) FROM [Foreign] GROUP BY [Name]").statements.back().endsWith("GROUP BY \"Name\" COLLATE NOCASE"));
}

// ----- TOP -----------------------------------------------------------------------------------

class JetTop : public JetDb {
 protected:
  // The base setup has to run first: Ok below needs the open connection and the registered
  // functions.
  void SetUp() override {
    JetDb::SetUp();
    Ok("CREATE TABLE [Scores] ([Name] TEXT(10), [Score] LONG)");
    // The scores tie at ranks 2 and 3 (b and c with 9) and at ranks 5 and 6 (e and f with 7). TOP
    // 2 and TOP 5 therefore end in the middle of a tie, while TOP 1 and TOP 3 end at a clear
    // border. Changing a score here changes most of the counts below.
    const std::pair<const char*, int> rows[] = {{"a", 10}, {"b", 9}, {"c", 9}, {"d", 8}, {"e", 7},
                                                {"f", 7},  {"g", 6}, {"h", 5}, {"i", 4}, {"j", 3}};
    for (const auto& [n, s] : rows) {
      Ok(QStringLiteral("INSERT INTO [Scores] ([Name], [Score]) VALUES ('%1', %2)").arg(QLatin1String(n)).arg(s));
    }
  }
  // Returns the first column of each row in the order delivered, so it checks order as well as
  // content.
  QStringList Names(const QString& jet) const {
    QStringList out;
    for (const QStringList& r : Query(jet)) out << r[0];
    return out;
  }
};

TEST_F(JetTop, KeepsRowsTiedWithTheLastOne) {
  // The row count includes ties. TOP 50 PERCENT ascending takes five of ten rows, 3, 4, 5, 6 and
  // 7, and the second 7 makes six. DISTINCT leaves one 9, so TOP 2 stays at two. Grouped by score,
  // 9 and 7 both occur twice, so TOP 1 by count gives two rows.
  struct Case {
    const char* sql;
    int rows;
  } cases[] = {
      {"SELECT TOP 1 [Name] FROM [Scores] ORDER BY [Score] DESC", 1},
      {"SELECT TOP 2 [Name] FROM [Scores] ORDER BY [Score] DESC", 3},
      {"SELECT TOP 3 [Name] FROM [Scores] ORDER BY [Score] DESC", 3},
      {"SELECT TOP 5 [Name] FROM [Scores] ORDER BY [Score] DESC", 6},
      {"SELECT TOP 20 PERCENT [Name] FROM [Scores] ORDER BY [Score] DESC", 3},   // 2 rows, plus the tie
      {"SELECT TOP 25 PERCENT [Name] FROM [Scores] ORDER BY [Score] DESC", 3},   // 2.5 rounds up
      {"SELECT TOP 50 PERCENT [Name] FROM [Scores] ORDER BY [Score]", 6},
      {"SELECT TOP 3 [Name] FROM [Scores]", 3},                                  // no order: a LIMIT
      {"SELECT TOP 2 [Name], [Score] * 2 AS [Double] FROM [Scores] ORDER BY [Double] DESC", 3},
      {"SELECT TOP 2 [Name], [Score] FROM [Scores] ORDER BY 2 DESC", 3},
      {"SELECT DISTINCT TOP 2 [Score] FROM [Scores] ORDER BY [Score] DESC", 2},
      {"SELECT TOP 1 [Score], Count(*) AS [RecordCount] FROM [Scores] GROUP BY [Score] ORDER BY Count(*) DESC", 2},
      {"SELECT TOP 2 [Name] FROM [Scores] WHERE [Score] < 9 ORDER BY [Score] DESC", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(Query(QString::fromUtf8(c.sql)).size(), static_cast<size_t>(c.rows)) << c.sql;
  QStringList top5 = Names("SELECT TOP 5 [Name] FROM [Scores] ORDER BY [Score] DESC");
  // The order of e and f within their tie is not determined by the query, so the names are sorted
  // before comparing.
  top5.sort();
  EXPECT_EQ(top5, (QStringList{"a", "b", "c", "d", "e", "f"}));
  // Ties count on all the keys: with the name as second key e and f are no longer tied.
  EXPECT_EQ(Names("SELECT TOP 5 [Name] FROM [Scores] ORDER BY [Score] DESC, [Name]"),
            (QStringList{"a", "b", "c", "d", "e"}));
}

TEST_F(JetTop, KeepsColumnNamesAndDeclaredTypes) {
  Rows rows;
  QStringList decl;
  QStringList names;
  ASSERT_EQ(Exec("SELECT TOP 2 * FROM [Scores] ORDER BY [Score] DESC", &rows, &decl, &names), "");
  EXPECT_EQ(names, (QStringList{"Name", "Score"}));
  EXPECT_EQ(decl, (QStringList{"VARCHAR(10)", "INTEGER"}));
  // a with 10, then b and c tied at 9: TOP 2 delivers three rows, and whatever the translation
  // adds to find the tie must not show up as a further column.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (QStringList{"a", "10"}));
}

TEST_F(JetTop, TopInsideSubqueries) {
  // The inner TOP 2 yields a, b and c because of the tie, so the tie rule also has to hold inside
  // an In list.
  EXPECT_EQ(Value("SELECT Count(*) FROM [Scores] WHERE [Name] In (SELECT TOP 2 [Name] FROM [Scores] ORDER BY [Score] DESC)"),
            "3");
  // Ascending order puts j with score 3 first and alone, so the sum over the derived table is 3.
  EXPECT_EQ(Value("SELECT Sum([Score]) FROM (SELECT TOP 1 * FROM [Scores] ORDER BY [Score])"), "3");
}

// Window functions pass through with their OVER clause: one sorted pass instead of a correlated
// subquery per row (the gaps of a numbering), also inside a derived table and into a new table.
TEST_F(JetTop, WindowFunctionsKeepTheirOverClause) {
  // The WHERE clause works before the window function. Only 10, 9 and 9 remain, so c has no
  // following row and gets Null although d with 8 comes next in the table.
  EXPECT_EQ(Query("SELECT [Name], Lead([Score]) OVER (ORDER BY [Score] DESC, [Name]) FROM [Scores] WHERE [Score] >= 9"),
            (Rows{{"a", "9"}, {"b", "9"}, {"c", "<null>"}}));
  // Numbering restarts for each score, so counting the rows numbered 1 counts the different
  // scores: 10, 9, 8, 7, 6, 5, 4 and 3, eight in all.
  EXPECT_EQ(Value("SELECT Count(*) FROM (SELECT Row_Number() OVER (PARTITION BY [Score] ORDER BY [Name] DESC) AS [R] "
                  "FROM [Scores]) AS q WHERE q.[R] = 1"),
            "8");
  // Leaving out 5 and 8 makes two gaps. The row with 4 is followed by 6, giving 5 to 5, and the
  // last 7 is followed by 9, giving 8 to 8. Tied scores are followed by themselves and fail the
  // final condition, as does the last row, whose next number is Null.
  Ok("SELECT g.[No] + 1 AS [Gap Start], g.[NextNo] - 1 AS [Gap End] INTO [Gaps] "
     "FROM (SELECT [Score] AS [No], Lead([Score]) OVER (ORDER BY [Score]) AS [NextNo] FROM [Scores] "
     "WHERE [Score] <> 5 AND [Score] <> 8) AS g "
     "WHERE g.[NextNo] > g.[No] + 1");
  EXPECT_EQ(Query("SELECT [Gap Start], [Gap End] FROM [Gaps] ORDER BY [Gap Start]"), (Rows{{"5", "5"}, {"8", "8"}}));
  // A column alias named Over is still an alias.
  EXPECT_EQ(Query("SELECT Max([Score]) Over FROM [Scores]"), (Rows{{"10"}}));
}

// ----- SELECT ... INTO -----------------------------------------------------------------------

class JetInto : public JetDb {
 protected:
  // Two rows whose names differ only in case, so grouping can be seen to merge them. ID is left
  // out of the inserts and is filled by the counter, and the memo with leading zeros shows whether
  // a copy keeps text as text.
  void SetUp() override {
    JetDb::SetUp();
    Ok("CREATE TABLE [Src] ([ID] COUNTER, [Name] TEXT(30), [Amount] CURRENCY, [Qty] SHORT, [Price] DOUBLE, "
       "[Memo] MEMO, [When] DATETIME, [Flag] YESNO, [Dec] DECIMAL(10,2))");
    Ok("INSERT INTO [Src] ([Name], [Amount], [Qty], [Price], [Memo], [When], [Flag], [Dec]) "
       "VALUES ('alice', 12.5, 2, 2.75, '00123', #1/2/2020#, True, 1.25)");
    Ok("INSERT INTO [Src] ([Name], [Amount], [Qty], [Price], [Memo], [When], [Flag], [Dec]) "
       "VALUES ('ALICE', 7.5, 1, 3.5, 'x', #1/1/2020#, False, 2)");
  }
};

TEST_F(JetInto, InfersDeclaredTypesFromTheQuery) {
  // SQLite knows no declared type for an expression, so the translator has to derive one for each
  // column of the new table. IIf takes the type of its branch that is not Null, joined text
  // becomes VARCHAR(255) unless a memo takes part, and the unnamed division at zero-based position
  // 16 becomes Expr1016.
  Ok("SELECT [ID], [Name], [Amount], [Name] & 'x' AS [NameX], [Memo] & 'x' AS [MemoX], CLng([Price]) AS [L], "
     "CInt([Price]) AS [I], CDate([Price]) AS [D], DateSerial(2020, 1, 1) AS [DS], "
     "IIf([Qty] > 1, Null, [Amount]) AS [IfAmt], [Price] * 2 AS [P2], [Qty] \\ 2 AS [Half], UCase([Memo]) AS [UM], "
     "#1/1/2020# AS [Lit], Nz([Qty], 0) AS [NzQ], [Dec], [Price] / 2, [When] + 1 AS [NextDay], Year([When]) AS [Y] "
     "INTO [Dest] FROM [Src]");
  EXPECT_EQ(Declared("Dest"),
            (QStringList{"ID INTEGER", "Name VARCHAR(30)", "Amount CURRENCY", "NameX VARCHAR(255)", "MemoX LONGTEXT",
                         "L INTEGER", "I SMALLINT", "D DATETIME", "DS DATETIME", "IfAmt CURRENCY", "P2 DOUBLE",
                         "Half INTEGER", "UM LONGTEXT", "Lit DATETIME", "NzQ SMALLINT", "Dec DECIMAL(10,2)",
                         "Expr1016 DOUBLE", "NextDay DATETIME", "Y SMALLINT"}));
  EXPECT_EQ(Value("SELECT Count(*) FROM [Dest]"), "2");

  // Aggregates choose their type by function and operand: Min and First keep the column's type, a
  // currency total stays CURRENCY, while the total of a SHORT column and the average of a currency
  // column become DOUBLE.
  Ok("SELECT [Name], Count(*) AS [N], Sum([Amount]) AS [SA], Sum([Qty]) AS [SQ], Avg([Amount]) AS [AA], "
     "Min([When]) AS [MW], First([Memo]) AS [FM], StDev([Price]) AS [SD] INTO [Grouped] FROM [Src] GROUP BY [Name]");
  EXPECT_EQ(Declared("Grouped"), (QStringList{"Name VARCHAR(30)", "N INTEGER", "SA CURRENCY", "SQ DOUBLE", "AA DOUBLE",
                                              "MW DATETIME", "FM LONGTEXT", "SD DOUBLE"}));
  // 'alice' and 'ALICE' are one group, as on Jet.
  EXPECT_EQ(Query("SELECT [N], [SA] FROM [Grouped]"), (Rows{{"2", "20"}}));
}

// A column of days stays one through IIf, Nz, Switch, Choose and a UNION only when every branch
// holding a date holds days: a branch with a time of day makes the column a DATETIME, so that no
// time is declared away.
TEST_F(JetInto, ADerivedColumnIsADayColumnOnlyWhenEveryBranchIs) {
  // DBDATE is what yields a column of days here, reported as DATE once copied. The plain Jet word
  // DATE gives a DATETIME column, so it could not be used for this test.
  Ok("CREATE TABLE [Days] ([Due] DBDATE, [Paid] DBDATE, [Stamp] DATETIME)");
  Ok("INSERT INTO [Days] ([Due], [Paid], [Stamp]) VALUES (#3/5/2024#, #3/9/2024#, #3/5/2024 10:30:00#)");
  // The type must follow from the branches and not from the row. Due is earlier than Paid, so
  // TimeOrDay actually delivers the plain day Due, yet the column is a DATETIME because its other
  // branch holds a time. A Null branch has no say, so DayOrNull stays a DATE.
  Ok("SELECT IIf([Due] > [Paid], [Due], [Paid]) AS [BothDays], IIf([Due] > [Paid], [Due], [Stamp]) AS [DayOrTime], "
     "IIf([Due] > [Paid], [Stamp], [Due]) AS [TimeOrDay], IIf([Due] > [Paid], [Due], Null) AS [DayOrNull], "
     "Nz([Due], [Stamp]) AS [NzMixed], Switch([Due] > [Paid], [Due], True, Now()) AS [SwitchMixed], "
     "Choose(1, [Due], [Paid]) AS [ChooseDays] INTO [Derived] FROM [Days]");
  EXPECT_EQ(Declared("Derived"), (QStringList{"BothDays DATE", "DayOrTime DATETIME", "TimeOrDay DATETIME", "DayOrNull DATE",
                                              "NzMixed DATETIME", "SwitchMixed DATETIME", "ChooseDays DATE"}));
  Ok("SELECT [X] INTO [UnionMixed] FROM (SELECT [Due] AS [X] FROM [Days] UNION ALL SELECT [Stamp] FROM [Days])");
  EXPECT_EQ(Declared("UnionMixed"), QStringList{"X DATETIME"});
  Ok("SELECT [X] INTO [UnionDays] FROM (SELECT [Due] AS [X] FROM [Days] UNION SELECT [Paid] FROM [Days])");
  EXPECT_EQ(Declared("UnionDays"), QStringList{"X DATE"});
  // The time of day is kept in the column that holds it.
  EXPECT_EQ(Value("SELECT Count(*) FROM [UnionMixed] WHERE Hour([X]) = 10"), "1");
}

// Sums, differences and products of whole numbers stay whole numbers in a new table (the next
// invoice number is a number of the same kind); any other operand makes them real.
TEST_F(JetInto, WholeNumberArithmeticKeepsAWholeNumberColumn) {
  Ok("CREATE TABLE [Big] ([B] LONG, [K] BIGINT)");
  // 5000000000 does not fit in 32 bits, so the difference below needs a BIGINT column to be
  // declared rightly.
  Ok("INSERT INTO [Big] ([B], [K]) VALUES (100809, 5000000000)");
  Ok("SELECT [ID] + 1 AS [Next], [Qty] - 1 AS [Less], [Qty] * 2 AS [Twice], [ID] + 0.5 AS [Half], [Price] + 1 AS [P1] "
     "INTO [Arith] FROM [Src]");
  // Arithmetic widens the smaller types: a SHORT plus or times a whole number is declared INTEGER,
  // not SMALLINT. One operand with decimals, 0.5 or the DOUBLE column, makes the result DOUBLE.
  EXPECT_EQ(Declared("Arith"), (QStringList{"Next INTEGER", "Less INTEGER", "Twice INTEGER", "Half DOUBLE", "P1 DOUBLE"}));
  Ok("SELECT [B] + 1 AS [After], [K] - [B] AS [Wide] INTO [Next] FROM [Big]");
  EXPECT_EQ(Declared("Next"), (QStringList{"After INTEGER", "Wide BIGINT"}));
  Rows rows;
  // typeof is needed because a stored 100810.0 would be printed like the integer 100810.
  ASSERT_EQ(RunSqlite("SELECT typeof(\"After\"), \"After\", typeof(\"Wide\") FROM \"Next\"", &rows), "");
  EXPECT_EQ(rows, (Rows{{"integer", "100810", "integer"}}));
}

// SQLite adds DECIMAL values as doubles (0.1 + 0.2 is 0.30000000000000004): totals, averages and
// differences of a column with decimals are rounded to its scale and declared with it, also over
// a whole number; other arithmetic and spreads stay doubles.
TEST_F(JetInto, FixedPointTotalsAndDifferencesKeepTheColumnsScale) {
  Ok("CREATE TABLE [Cents] ([K] TEXT(5), [A] DECIMAL(18,2), [B] DECIMAL(12,3), [W] DECIMAL(18))");
  Ok("INSERT INTO [Cents] ([K], [A], [B], [W]) VALUES ('x', 0.1, 0.3, 4)");
  Ok("INSERT INTO [Cents] ([K], [A], [B], [W]) VALUES ('x', 0.2, 0.1, 5)");
  // A sum or difference is declared with the larger scale of its operands: two and three decimals
  // give three, and two decimals with a whole number give two. W is declared without decimals, so
  // its total stays DOUBLE, as do the product and the spread. Grouping on A and B as well keeps
  // the two rows apart.
  Ok("SELECT [K], Sum([A]) AS [SA], Avg([A]) AS [AA], [A] - [B] AS [D], [A] + 1 AS [A1], Sum([A]) - Sum([B]) AS [SD], "
     "Sum([W]) AS [SW], [A] * 3 AS [M], StDev([A]) AS [SDev] INTO [CentsSum] FROM [Cents] GROUP BY [K], [A], [B]");
  EXPECT_EQ(Declared("CentsSum"),
            (QStringList{"K VARCHAR(5)", "SA DECIMAL(28,2)", "AA DECIMAL(28,2)", "D DECIMAL(28,3)", "A1 DECIMAL(28,2)",
                         "SD DECIMAL(28,3)", "SW DOUBLE", "M DOUBLE", "SDev DOUBLE"}));
  // Without grouping both rows are totalled: A gives 0.1 + 0.2 = 0.3 with an average of 0.15, and
  // the totals differ by 0.4 - 0.3 = 0.1.
  Ok("SELECT Sum([A]) AS [SA], Avg([A]) AS [AA], Sum([B]) - Sum([A]) AS [SD] INTO [CentsTotal] FROM [Cents]");
  // The comparisons run inside SQLite on the stored doubles, since the printed fifteen digits
  // would make 0.30000000000000004 look right. They bypass the translator, so true is SQLite's 1
  // and not Jet's -1.
  const struct {
    const char* sql;
    Rows rows;
  } checks[] = {
      {"SELECT \"SA\" = 0.3, \"AA\" = 0.15, \"SD\" = 0.1, typeof(\"SA\") FROM \"CentsTotal\"", {{"1", "1", "1", "real"}}},
      {"SELECT 0.1 + 0.2 = 0.3, 0.1 - 0.3 = -0.2", {{"0", "0"}}},  // the tails the rounding takes away
      {"SELECT min(\"D\") = -0.2 FROM \"CentsSum\"", {{"1"}}},
  };
  for (const auto& c : checks) {
    Rows rows;
    ASSERT_EQ(RunSqlite(QString::fromLatin1(c.sql), &rows), "") << c.sql;
    EXPECT_EQ(rows, c.rows) << c.sql;
  }
}

// A whole DECIMAL(10,0) column added to one with cents keeps the cents; a total is the decimal sum
// of its values; an average's half is decided by the decimal value, not by the double's error
// (2469135802.01 / 2 is 1234567901.005 exactly, which half to even makes .00). A value with more
// places than its column's scale is totalled as a double and rounded.
TEST_F(JetInto, FixedPointTotalsAreDecimalAndTiesGoToEven) {
  Ok("CREATE TABLE [Pay] ([K] TEXT(5), [Q] DECIMAL(10,0), [A] DECIMAL(12,2))");
  Ok("INSERT INTO [Pay] ([K], [Q], [A]) VALUES ('sum', 1388634000, 707.80)");
  // A thousand additions of 0.10, which has no exact binary form, let the error of a plain double
  // sum grow until it shows. The decimal total is 707.80 + 100.00 = 807.80, and over 1001 rows the
  // average is about 0.807, stored as 0.81. As it begins with WITH, the statement runs as written.
  Ok("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
     "INSERT INTO \"Pay\" SELECT 'sum', 0, 0.10 FROM c");
  // The first value names the group that the table of cases below looks up. The groups odd and
  // even differ in which way their half must go: 0.03 / 2 = 0.015 rises to 0.02, and 0.01 / 2 =
  // 0.005 falls to 0.00. The null group holds no amount at all, so its totals must be Null and not
  // 0.
  for (const char* values : {"'tie', 1, 2469135802.01", "'tie', 1, 0.00", "'neg', 1, -2469135802.01", "'neg', 1, 0",
                             "'odd', 1, 0.03", "'odd', 1, 0.00", "'even', 1, 0.01", "'even', 1, 0.00",
                             "'place', 1, 0.125", "'place', 1, 0.125", "'whole', 1, 3", "'whole', 1, 4",
                             "'null', 1, Null"})
    Ok(QStringLiteral("INSERT INTO [Pay] ([K], [Q], [A]) VALUES (%1)").arg(QString::fromLatin1(values)));
  Ok("SELECT [K], Sum([Q] + [A]) AS [SQA], Sum([A]) AS [S], Avg([A]) AS [Av], Count(*) AS [N] INTO [PayTotals] "
     "FROM [Pay] GROUP BY [K]");
  EXPECT_EQ(Declared("PayTotals"),
            (QStringList{"K VARCHAR(5)", "SQA DECIMAL(28,2)", "S DECIMAL(28,2)", "Av DECIMAL(28,2)", "N INTEGER"}));
  const struct {
    // Selects the group in K; it has to match one of the names used in the inserts above.
    const char* key;
    const char* sumOfBoth;  // SQLite literals the stored values must equal
    const char* sum;
    const char* average;
  } cases[] = {
      {"sum", "1388634807.8", "807.8", "0.81"},
      {"tie", "2469135804.01", "2469135802.01", "1234567901.0"},
      {"neg", "-2469135800.01", "-2469135802.01", "-1234567901.0"},
      {"odd", "2.03", "0.03", "0.02"},
      {"even", "2.01", "0.01", "0.0"},
      {"place", "2.24", "0.25", "0.12"},  // each 1.125 of Q + A is 1.12
      {"whole", "9", "7", "3.5"},
      {"null", "Null", "Null", "Null"},
  };
  for (const auto& c : cases) {
    Rows rows;
    // IS is used in place of = because comparing Null with = yields Null, and the null group could
    // then never give the expected 1.
    const QString check = QStringLiteral("SELECT \"SQA\" IS %1, \"S\" IS %2, \"Av\" IS %3 FROM \"PayTotals\" WHERE \"K\" = '%4'")
                              .arg(QString::fromLatin1(c.sumOfBoth), QString::fromLatin1(c.sum),
                                   QString::fromLatin1(c.average), QString::fromLatin1(c.key));
    ASSERT_EQ(RunSqlite(check, &rows), "") << c.key;
    // On a mismatch the stored totals are fetched and printed. The query in the message is run
    // only when the check has failed.
    EXPECT_EQ(rows, (Rows{{"1", "1", "1"}})) << c.key << ": "
        << Query(QStringLiteral("SELECT [SQA], [S], [Av] FROM [PayTotals] WHERE [K] = '%1'").arg(QString::fromLatin1(c.key)))
               .front().join(QLatin1Char(' ')).toStdString();
  }
  // The tails the decimal totals take away: SQLite's own sum and average of the same values.
  Rows raw;
  // Proves that the data really provokes the error: SQLite's own sum misses 1388634807.8, and its
  // rounded average ends in .01 where the decimal rule gives .00. If this stopped holding, the
  // cases above would also pass with plain double arithmetic.
  ASSERT_EQ(RunSqlite("SELECT (SELECT sum(\"Q\" + \"A\") = 1388634807.8 FROM \"Pay\" WHERE \"K\" = 'sum'), "
                      "(SELECT round(avg(\"A\"), 2) FROM \"Pay\" WHERE \"K\" = 'tie')",
                      &raw),
            "");
  EXPECT_EQ(raw, (Rows{{"0", "1234567901.01"}}));
  // Sum(Distinct ...) keeps to the rounded double total.
  EXPECT_EQ(Value("SELECT Sum(Distinct [A]) FROM [Pay] WHERE [K] = 'place'"), "0.12");
}

TEST_F(JetInto, LongTextStaysTextAndNewTextColumnsIgnoreCase) {
  Ok("SELECT [Memo], [Name] INTO [M2] FROM [Src]");
  // A memo declared with NUMERIC affinity would have turned '00123' into 123.
  EXPECT_EQ(Query("SELECT typeof([Memo]), [Memo] FROM [M2] WHERE [Memo] Like '0*'"), (Rows{{"text", "00123"}}));
  Rows rows;
  // The query goes straight to SQLite, where nothing adds a collation. That alice and ALICE come
  // out as one row therefore shows that the new column itself was declared to ignore case.
  ASSERT_EQ(RunSqlite("SELECT DISTINCT \"Name\" FROM \"M2\"", &rows), "");
  EXPECT_EQ(rows.size(), 1u);
}

TEST_F(JetInto, ColumnsOfTheSameNameFromTwoTablesAreQualified) {
  Ok("CREATE TABLE [A] ([ID] LONG, [X] TEXT(5))");
  Ok("CREATE TABLE [B] ([ID] LONG, [Y] TEXT(5))");
  Ok("INSERT INTO [A] ([ID], [X]) VALUES (1, 'x')");
  Ok("INSERT INTO [B] ([ID], [Y]) VALUES (1, 'y')");
  Ok("SELECT * INTO [J] FROM [A] INNER JOIN [B] ON [A].[ID] = [B].[ID]");
  // ID occurs in both tables, and a table cannot have two columns of one name. Each becomes a
  // single column whose name contains the dot, while X and Y occur once and keep their plain
  // names.
  EXPECT_EQ(Declared("J"), (QStringList{"A.ID INTEGER", "X VARCHAR(5)", "B.ID INTEGER", "Y VARCHAR(5)"}));
}

TEST_F(JetInto, FailedCopyLeavesNoTableAndExistingTargetIsKept) {
  Ok("CREATE TABLE [Keep] ([a] LONG)");
  Ok("INSERT INTO [Keep] ([a]) VALUES (1)");
  // Exec must not run the undo statements when the target table could not be created in the first
  // place, or the row checked next would be gone.
  EXPECT_FALSE(Exec("SELECT [Name] INTO [Keep] FROM [Src]").isEmpty());
  EXPECT_EQ(Value("SELECT Count(*) FROM [Keep]"), "1");  // the existing table is not dropped
  // CLng of a text that is no number fails the INSERT; the created table is removed again.
  EXPECT_FALSE(Exec("SELECT CLng([Name]) AS [n] INTO [Broken] FROM [Src]").isEmpty());
  EXPECT_EQ(Value("SELECT Count(*) FROM sqlite_master WHERE name = 'Broken'"), "0");
}

// The statements the table object builds for Sort and Summarize, CR LF line ends included.
TEST_F(JetDb, SortAndSummarizeStatementsRun) {
  Ok("CREATE TABLE [Sales] ([Region] TEXT(10), [Product] TEXT(10), [Date] DATETIME, [Amount] CURRENCY, "
     "[Customer] TEXT(10))");
  const char* rows[] = {"'East', 'Nut', #1/3/2020#, 10, 'Ann'", "'east', 'Nut', #1/1/2020#, 30, 'Bob'",
                        "'West', 'Bolt', #1/2/2020#, 5, 'Cy'", "'West', 'Nut', #1/4/2020#, -1, 'Di'"};
  for (const char* r : rows) {
    Ok(QStringLiteral("INSERT INTO [Sales] ([Region], [Product], [Date], [Amount], [Customer]) VALUES (%1)").arg(r));
  }
  // Within East, descending dates put 10 (3 January) before 30 (1 January); within West, -1 comes
  // before 5. East and east have to count as the same key, otherwise the dates would not decide
  // between them.
  Ok("Select [Region],[Date],[Amount]\r\nInto [SalesSorted] From [Sales]\r\nOrder By\r\n[Region],\r\n[Date] DESC\r\n");
  EXPECT_EQ(Query("SELECT [Amount] FROM [SalesSorted]"), (Rows{{"10"}, {"30"}, {"-1"}, {"5"}}));  // rows kept in order

  // The WHERE clause removes the West row with -1, which leaves two groups: East and Nut with 10
  // and 30, and West and Bolt with 5.
  Ok("Select [Region],[Product], Count(*) as [RecordCount],\r\nSUM([Amount]) as [TotalAmount],\r\n"
     "MIN([Amount]) as [MinimumAmount],\r\nMAX([Amount]) as [MaximumAmount],\r\nAVG([Amount]) as [AverageAmount],\r\n"
     "STDEV([Amount]) as [StdAmount],\r\nVAR([Amount]) as [VarAmount],\r\nSTDEVP([Amount]) as [StdPAmount],\r\n"
     "VARP([Amount]) as [VarPAmount],First([Customer]) as [Customer] Into [SalesSummary] From [Sales]\r\n"
     "Where [Amount] > 0\r\nGroup By [Region],[Product]\r\nOrder By [Region],[Product]\r\n");
  EXPECT_EQ(Declared("SalesSummary"),
            (QStringList{"Region VARCHAR(10)", "Product VARCHAR(10)", "RecordCount INTEGER", "TotalAmount CURRENCY",
                         "MinimumAmount CURRENCY", "MaximumAmount CURRENCY", "AverageAmount DOUBLE", "StdAmount DOUBLE",
                         "VarAmount DOUBLE", "StdPAmount DOUBLE", "VarPAmount DOUBLE", "Customer VARCHAR(10)"}));
  const Rows summary = Query("SELECT [Region], [RecordCount], [TotalAmount], [VarAmount], [VarPAmount] FROM [SalesSummary]");
  ASSERT_EQ(summary.size(), 2u);
  // The first column is skipped because either spelling of East may represent the group. The mean
  // of 10 and 30 is 20, the squared deviations add up to 200, and dividing by one gives a sample
  // variance of 200, by two a population variance of 100.
  EXPECT_EQ(summary[0].mid(1), (QStringList{"2", "40", "200", "100"}));
  // A single value has no sample variance, since the divisor would be 0, so Null is expected. Its
  // population variance is 0.
  EXPECT_EQ(summary[1].mid(1), (QStringList{"1", "5", "<null>", "0"}));

  // The sort key is written as the unbracketed alias of the count, so the tie rule has to work on
  // an alias after grouping.
  Ok("Select Top 1 [Region], Count(*) as [RecordCount]\r\n Into [Top1] From [Sales]\r\nGroup By [Region]\r\n"
     "Order By RecordCount DESC\r\n");
  EXPECT_EQ(Value("SELECT Count(*) FROM [Top1]"), "2");  // East and West both have two rows
  EXPECT_EQ(Declared("Top1"), (QStringList{"Region VARCHAR(10)", "RecordCount INTEGER"}));
}

// The dialect self-test's statements, as the SQLite back-end sends them.
TEST_F(JetDb, SelfTestStatementsRun) {
  const QString crlf = QStringLiteral("\r\n");
  // The last column is a plain INTEGER in spite of its name. The inserts leave it out, so it must
  // read back as Null and not as a running number.
  Ok("Create Table [svTempTTest] ([tlTestName] TEXT(64),[tlTestNumber] DECIMAL(10,2),[tlTestDate] DATETIME,"
     "[tlTestMemo] MEMO,[tlTestCounter] INTEGER)");
  Ok("Insert Into [svTempTTest] ([tlTestName],[tlTestNumber],[tlTestDate],[tlTestMemo]) Values ('Test Name Row 1',3.14,"
     "#2024-03-05 13:24:46#,'This is a memo field in row 1." + crlf + "This is line 2 of the memo field in row 1." + crlf +
     "')");
  Ok("Insert Into [svTempTTest] ([tlTestName],[tlTestNumber],[tlTestDate],[tlTestMemo]) Values ('Test Name Row 2',-6.28,"
     "#1960-08-07 13:24:46#,'This is a memo field in row 2." + crlf + "This is line 2 of the memo field in row 2." + crlf +
     "')");
  Ok("Update [svTempTTest] Set [tlTestName] = 'Updated Test Name Row 1' Where [tlTestName] = 'Test Name Row 1'");
  Rows rows;
  QStringList decl;
  ASSERT_EQ(Exec("Select * From [svTempTTest]", &rows, &decl), "");
  EXPECT_EQ(decl, (QStringList{"VARCHAR(64)", "DECIMAL(10,2)", "DATETIME", "LONGTEXT", "INTEGER"}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "Updated Test Name Row 1");
  EXPECT_EQ(rows[0][1], "3.14");
  // The date is stored as a day number with a fraction and has passed through a text of fifteen
  // digits, so it is compared with a tolerance. 1e-9 of a day is less than a tenth of a
  // millisecond.
  EXPECT_NEAR(rows[0][2].toDouble(), tl::OleDateFromParts(2024, 3, 5, 13, 24, 46), 1e-9);
  EXPECT_EQ(rows[0][3], "This is a memo field in row 1." + crlf + "This is line 2 of the memo field in row 1." + crlf);
  EXPECT_EQ(rows[0][4], "<null>");
  EXPECT_EQ(rows[1][1], "-6.28");
  Ok("alter table [svTempTTest] rename to [svTempTTestRenamed]");
  Ok("DROP TABLE [svTempTTestRenamed]");
}

// ----- data definition -----------------------------------------------------------------------

TEST_F(JetDb, CreateTableMapsJetTypesAndKeys) {
  // One column for each kind of type, with key, NOT NULL, defaults and a separate constraint in
  // the same statement. The inserts below give only Name, so counter and defaults have to supply
  // the rest.
  Ok("CREATE TABLE [T] ([ID] COUNTER CONSTRAINT [pk] PRIMARY KEY, [Name] TEXT(50) NOT NULL, [Note] MEMO, "
     "[B] BYTE, [S] SHORT, [L] LONG, [F] SINGLE, [D] DOUBLE, [C] CURRENCY DEFAULT 0, [When] DATE, [Y] YESNO DEFAULT True, "
     "[N] NUMERIC(12, 3), [G] GUID, [Bin] LONGBINARY, [Ch] CHAR(4), CONSTRAINT [uq] UNIQUE ([Name]))");
  EXPECT_EQ(Declared("T"),
            (QStringList{"ID INTEGER", "Name VARCHAR(50)", "Note LONGTEXT", "B TINYINT", "S SMALLINT", "L INTEGER",
                         "F FLOAT4", "D DOUBLE", "C CURRENCY", "When DATETIME", "Y BIT", "N DECIMAL(12,3)", "G GUID",
                         "Bin LONGBLOB", "Ch CHAR(4)"}));
  Ok("INSERT INTO [T] ([Name]) VALUES ('one')");
  Ok("INSERT INTO [T] ([Name]) VALUES ('two')");
  // The True default has to arrive as -1, Jet's value for true, and not as SQLite's 1.
  EXPECT_EQ(Query("SELECT [ID], [C], [Y] FROM [T] ORDER BY [ID]"), (Rows{{"1", "0", "-1"}, {"2", "0", "-1"}}));
  EXPECT_FALSE(Exec("INSERT INTO [T] ([Name]) VALUES ('ONE')").isEmpty());  // unique, ignoring case
  EXPECT_FALSE(Exec("INSERT INTO [T] ([Note]) VALUES ('x')").isEmpty());    // Name is NOT NULL

  // The first argument is the starting number, so the first row inserted gets 100 and not 1.
  Ok("CREATE TABLE [Seeded] ([ID] AUTOINCREMENT(100, 1), [V] TEXT)");
  Ok("INSERT INTO [Seeded] ([V]) VALUES ('x')");
  EXPECT_EQ(Value("SELECT [ID] FROM [Seeded]"), "100");

  // A column that numbers itself is in SQLite the INTEGER PRIMARY KEY of its table. A counter
  // therefore leaves no room for a primary key on another column, and the translation is refused.
  EXPECT_FALSE(Translate("CREATE TABLE [X] ([ID] COUNTER, [K] LONG, CONSTRAINT [pk] PRIMARY KEY ([K]))").ok);
}

class JetAlter : public JetDb {
 protected:
  void SetUp() override {
    JetDb::SetUp();
    // The table carries what a rebuild could lose: a counter, a NOT NULL column, a default, two
    // indexes of which one is unique, and a view that reads it.
    Ok("CREATE TABLE [Items] ([ID] COUNTER, [Code] LONG, [Name] TEXT(20) NOT NULL, [Price] CURRENCY DEFAULT 0)");
    Ok("CREATE INDEX [ixName] ON [Items] ([Name])");
    Ok("CREATE UNIQUE INDEX [ixCode] ON [Items] ([Code] DESC)");
    Ok("CREATE VIEW [ItemView] AS SELECT [Name], [Code] FROM [Items]");
    Ok("INSERT INTO [Items] ([Code], [Name]) VALUES (7, 'Bolt')");
    // The explicit Null overrides the default of 0. The failing rebuild further down depends on
    // this row.
    Ok("INSERT INTO [Items] ([Code], [Name], [Price]) VALUES (8, 'Nut', Null)");
  }
  QStringList IndexNames() const {
    Rows rows;
    // Ordered by name, so the result does not depend on the order in which a rebuild creates the
    // indexes again.
    RunSqlite("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Items' ORDER BY name", &rows);
    QStringList out;
    for (const QStringList& r : rows) out << r[0];
    return out;
  }
};

TEST_F(JetAlter, AlterColumnRebuildsKeepingEverythingElse) {
  // SQLite cannot change the type of a column in place, so the table has to be built anew with its
  // rows copied across.
  Ok("ALTER TABLE [Items] ALTER COLUMN [Code] TEXT(10)");
  EXPECT_EQ(Declared("Items"), (QStringList{"ID INTEGER", "Code VARCHAR(10)", "Name VARCHAR(20)", "Price CURRENCY"}));
  // Reading through the view shows both that the view survived and that the copied numbers were
  // turned into text.
  EXPECT_EQ(Query("SELECT typeof([Code]), [Code] FROM [ItemView] ORDER BY [Code]"), (Rows{{"text", "7"}, {"text", "8"}}));
  EXPECT_EQ(IndexNames(), (QStringList{"ixCode", "ixName"}));
  // The counter goes on, NOT NULL and the default still hold, and the new text column ignores case.
  Ok("INSERT INTO [Items] ([Code], [Name]) VALUES ('A1', 'Washer')");
  // Rows 1 and 2 existed before the rebuild, so the counter must go on with 3. A restarted counter
  // would collide with a key already in use.
  EXPECT_EQ(Query("SELECT [ID], [Price] FROM [Items] WHERE [Code] = 'a1'"), (Rows{{"3", "0"}}));
  EXPECT_FALSE(Exec("INSERT INTO [Items] ([Code]) VALUES ('z')").isEmpty());
  EXPECT_FALSE(Exec("INSERT INTO [Items] ([Code], [Name]) VALUES ('a1', 'x')").isEmpty());  // ixCode still unique
  // A non-zero result means that no transaction is open; a savepoint left unreleased would show
  // here as 0.
  EXPECT_NE(sqlite3_get_autocommit(db_), 0);
}

TEST_F(JetAlter, FailedRebuildLeavesTheTableAsItWas) {
  // A Null price cannot go into a NOT NULL column: the copy fails and the savepoint is rolled back.
  EXPECT_FALSE(Exec("ALTER TABLE [Items] ALTER COLUMN [Price] CURRENCY NOT NULL").isEmpty());
  // After a failure the undo statements have to close the savepoint as well, or later changes
  // would sit in a transaction nobody commits.
  EXPECT_NE(sqlite3_get_autocommit(db_), 0);
  EXPECT_EQ(Declared("Items"), (QStringList{"ID INTEGER", "Code INTEGER", "Name VARCHAR(20)", "Price CURRENCY"}));
  EXPECT_EQ(Value("SELECT Count(*) FROM [Items]"), "2");
  // Looks for a temporary table left behind by the rebuild. The asterisk is Jet's wildcard, since
  // the query goes through the translator.
  EXPECT_EQ(Value("SELECT Count(*) FROM sqlite_master WHERE name Like 'tl_rebuild*'"), "0");
  Ok("ALTER TABLE [Items] ALTER COLUMN [Code] TEXT(10)");  // the legacy rename setting was reset
}

TEST_F(JetAlter, AddDropColumnsAndConstraints) {
  Ok("ALTER TABLE [Items] ADD COLUMN [Weight] DOUBLE, [Color] TEXT(10)");
  // SQLite adds a NOT NULL column to an existing table only with a default that is not Null, as
  // the rows already there need a value.
  Ok("ALTER TABLE [Items] ADD [Size] SHORT NOT NULL DEFAULT 1");
  // <null> as the result means that the row was found and its new Color is empty. Had the existing
  // row not received 1 for Size, the answer would be <no row>.
  EXPECT_EQ(Value("SELECT [Color] FROM [Items] WHERE [Color] Is Null And [Size] = 1 And [Code] = 7"), "<null>");
  Ok("UPDATE [Items] SET [Color] = 'Red' WHERE [Code] = 7");
  EXPECT_EQ(Value("SELECT Count(*) FROM [Items] WHERE [Color] = 'RED'"), "1");
  Ok("ALTER TABLE [Items] DROP COLUMN [Weight], [Color]");
  EXPECT_EQ(Declared("Items"),
            (QStringList{"ID INTEGER", "Code INTEGER", "Name VARCHAR(20)", "Price CURRENCY", "Size SMALLINT"}));

  // RENAME COLUMN keeps the type and the values; the old name is gone.
  Ok("ALTER TABLE [Items] RENAME COLUMN [Size] TO [Big Size]");
  EXPECT_EQ(Declared("Items"),
            (QStringList{"ID INTEGER", "Code INTEGER", "Name VARCHAR(20)", "Price CURRENCY", "Big Size SMALLINT"}));
  EXPECT_EQ(Value("SELECT [Big Size] FROM [Items] WHERE [Code] = 7"), "1");
  EXPECT_FALSE(Exec("ALTER TABLE [Items] RENAME COLUMN [Size] TO [Other]").isEmpty());

  // ixName was created as an index, not as a constraint; DROP CONSTRAINT has to find it under that
  // name all the same.
  Ok("ALTER TABLE [Items] DROP CONSTRAINT [ixName]");
  EXPECT_EQ(IndexNames(), (QStringList{"ixCode"}));
  Ok("ALTER TABLE [Items] ADD CONSTRAINT [uqName] UNIQUE ([Name])");
  // BOLT differs from the stored Bolt only in case, so the new constraint must compare without
  // regard to it.
  EXPECT_FALSE(Exec("INSERT INTO [Items] ([Code], [Name]) VALUES (9, 'BOLT')").isEmpty());

  Ok("CREATE TABLE [Plain] ([K] TEXT(5), [V] LONG)");
  Ok("INSERT INTO [Plain] ([K], [V]) VALUES ('a', 1)");
  Ok("ALTER TABLE [Plain] ADD CONSTRAINT [pkPlain] PRIMARY KEY ([K])");
  Rows pk;
  RunSqlite("SELECT name FROM pragma_table_info('Plain') WHERE pk = 1", &pk);
  EXPECT_EQ(pk, (Rows{{"K"}}));
  // The key added afterwards ignores case as well: A counts as the a already stored.
  EXPECT_FALSE(Exec("INSERT INTO [Plain] ([K], [V]) VALUES ('A', 2)").isEmpty());
  // The table has just been given a primary key, and a counter would need to be one itself, so the
  // statement is refused with a message that names the reason.
  EXPECT_TRUE(Exec("ALTER TABLE [Plain] ADD COLUMN [N] COUNTER").contains("primary key"));
  // A counter added to a table without key numbers the existing rows.
  Ok("CREATE TABLE [NoKey] ([V] TEXT(5))");
  Ok("INSERT INTO [NoKey] ([V]) VALUES ('x')");
  Ok("INSERT INTO [NoKey] ([V]) VALUES ('y')");
  Ok("ALTER TABLE [NoKey] ADD COLUMN [ID] COUNTER");
  EXPECT_EQ(Query("SELECT [V], [ID] FROM [NoKey] ORDER BY [ID]"), (Rows{{"x", "1"}, {"y", "2"}}));

  // Index and view are dropped by name before the table they belong to.
  Ok("DROP INDEX [ixCode] ON [Items]");
  Ok("DROP VIEW [ItemView]");
  Ok("DROP TABLE [Items]");
  // Filtering on tbl_name counts the table together with any index still attached to it, so 0
  // means that nothing of either remains.
  EXPECT_EQ(Value("SELECT Count(*) FROM sqlite_master WHERE tbl_name = 'Items'"), "0");
}

// ----- data manipulation ---------------------------------------------------------------------

class JetDml : public JetDb {
 protected:
  void SetUp() override {
    JetDb::SetUp();
    Ok("CREATE TABLE [Cust] ([CustID] LONG, [Name] TEXT(20), [Total] CURRENCY)");
    Ok("CREATE TABLE [Orders] ([OrderID] LONG, [CustID] LONG, [Amount] CURRENCY)");
    Ok("CREATE TABLE [Lines] ([OrderID] LONG, [Qty] LONG)");
    // Customer 1 gets two orders, customer 2 one and customer 3 none, and only order 10 has a
    // line. The join tests rely on these gaps to tell inner from outer joins.
    for (const char* c : {"1, 'A', 0", "2, 'B', 0", "3, 'C', 0"}) {
      Ok(QStringLiteral("INSERT INTO [Cust] ([CustID], [Name], [Total]) VALUES (%1)").arg(c));
    }
    for (const char* o : {"10, 1, 5", "11, 1, 7", "12, 2, 3"}) {
      Ok(QStringLiteral("INSERT INTO [Orders] ([OrderID], [CustID], [Amount]) VALUES (%1)").arg(o));
    }
    Ok("INSERT INTO [Lines] ([OrderID], [Qty]) VALUES (10, 4)");
  }
};

TEST_F(JetDml, UpdateThroughJoins) {
  // Only orders 10 with 5 and 12 with 3 are below 6, so customers 1 and 2 each match one order.
  // Customer 3 matches none and must keep 0, not be set to Null.
  Ok("UPDATE [Cust] INNER JOIN [Orders] ON [Cust].[CustID] = [Orders].[CustID] SET [Cust].[Total] = [Orders].[Amount] "
     "WHERE [Orders].[Amount] < 6");
  EXPECT_EQ(Query("SELECT [Total] FROM [Cust] ORDER BY [CustID]"), (Rows{{"5"}, {"3"}, {"0"}}));
  // A LEFT JOIN updates every row of the left table, with Null where nothing matches.
  Ok("UPDATE [Cust] LEFT JOIN [Orders] ON ([Cust].[CustID] = [Orders].[CustID] And [Orders].[OrderID] = 12) "
     "SET [Total] = [Amount]");
  EXPECT_EQ(Query("SELECT [Total] FROM [Cust] ORDER BY [CustID]"), (Rows{{"<null>"}, {"3"}, {"<null>"}}));
  // The alias must work in SET and WHERE, and the second assignment reads the old value of the
  // column it writes.
  Ok("UPDATE [Cust] AS c SET c.[Total] = 1, [Name] = [Name] & '!' WHERE c.[CustID] = 3");
  EXPECT_EQ(Query("SELECT [Total], [Name] FROM [Cust] WHERE [CustID] = 3"), (Rows{{"1", "C!"}}));
  // A SQLite UPDATE changes one table, so assignments to two tables of the join are refused at
  // translation, before anything is written.
  EXPECT_FALSE(Translate("UPDATE [Cust] INNER JOIN [Orders] ON [Cust].[CustID] = [Orders].[CustID] "
                         "SET [Cust].[Total] = 1, [Orders].[Amount] = 2").ok);
}

TEST_F(JetDml, TruthValuesAreStoredAsJetStoresThem) {
  Ok("CREATE TABLE [Flags] ([ID] LONG, [Big] YESNO, [Named] YESNO)");
  // The comparison has to be stored as -1. SQLite's own result for a true comparison is 1, which
  // would not equal True in later queries.
  Ok("INSERT INTO [Flags] ([ID], [Big], [Named]) VALUES (1, True, 'a' = 'A')");
  // Sorted descending, TOP 1 picks customer 3, so the new ID is 4. Its total is 0 and its name C,
  // which makes both truth values 0 before the update below sets Big to -1.
  Ok("INSERT INTO [Flags] ([ID], [Big], [Named]) SELECT TOP 1 [CustID] + 1, [Total] > 0, [Name] Like 'b*' "
     "FROM [Cust] ORDER BY [CustID] DESC");
  Ok("UPDATE [Flags] SET [Big] = ([ID] > 1) Xor False WHERE [ID] = 4");
  EXPECT_EQ(Query("SELECT [ID], [Big], [Named] FROM [Flags] ORDER BY [ID]"), (Rows{{"1", "-1", "-1"}, {"4", "-1", "0"}}));
  // Not works on the stored value here, so it depends on truth values being exactly 0 and -1: a
  // stored 1 would still count as true after a bitwise Not.
  EXPECT_EQ(Query("SELECT [ID] FROM [Flags] WHERE [Big] = True And Not [Named]"), (Rows{{"4"}}));
  // Jet sorts True (-1) before False (0).
  EXPECT_EQ(Query("SELECT [ID] FROM [Flags] ORDER BY [Named], [ID]"), (Rows{{"1"}, {"4"}}));
}

TEST_F(JetDml, DeleteThroughJoins) {
  // The name a matches customer A, who has orders 10 and 11. Only the table named before .* loses
  // rows; the customer stays and is counted further down.
  Ok("DELETE [Orders].* FROM [Orders] INNER JOIN [Cust] ON [Orders].[CustID] = [Cust].[CustID] WHERE [Cust].[Name] = 'a'");
  EXPECT_EQ(Query("SELECT [OrderID] FROM [Orders]"), (Rows{{"12"}}));
  Ok("DELETE * FROM [Cust] WHERE [CustID] > 2");
  Ok("DELETE [Cust].* FROM [Cust] WHERE [CustID] = 2");
  EXPECT_EQ(Value("SELECT Count(*) FROM [Cust]"), "1");
  Ok("DELETE FROM [Cust]");
  EXPECT_EQ(Value("SELECT Count(*) FROM [Cust]"), "0");
}

TEST_F(JetDml, DistinctRowDropsDuplicateSourceRowsOnly) {
  // A second customer named A separates the three ways of counting: the join has four rows, three
  // customers take part in it, and they have two different names.
  Ok("INSERT INTO [Cust] ([CustID], [Name], [Total]) VALUES (4, 'A', 0)");
  Ok("INSERT INTO [Orders] ([OrderID], [CustID], [Amount]) VALUES (13, 4, 1)");
  const QString join = " FROM [Cust] INNER JOIN [Orders] ON [Cust].[CustID] = [Orders].[CustID]";
  EXPECT_EQ(Query("SELECT [Cust].[Name]" + join).size(), 4u);
  EXPECT_EQ(Query("SELECT DISTINCTROW [Cust].[Name]" + join).size(), 3u);  // customers 1, 2 and 4
  EXPECT_EQ(Query("SELECT DISTINCT [Cust].[Name]" + join).size(), 2u);
  // With a single table there are no repeated source rows, so both customers named A stay in the
  // result.
  EXPECT_EQ(Query("SELECT DISTINCTROW [Name] FROM [Cust]").size(), 4u);
}

TEST_F(JetDml, JoinsUnionsAndSubqueries) {
  EXPECT_EQ(Query("SELECT [Cust].[Name], [Orders].[OrderID], [Lines].[Qty] FROM ([Cust] INNER JOIN [Orders] ON "
                  "[Cust].[CustID] = [Orders].[CustID]) LEFT JOIN [Lines] ON [Orders].[OrderID] = [Lines].[OrderID] "
                  "ORDER BY [Orders].[OrderID]"),
            (Rows{{"A", "10", "4"}, {"A", "11", "<null>"}, {"B", "12", "<null>"}}));
  // The join in parentheses is evaluated as a unit before the LEFT JOIN. Order 11 has no line and
  // drops out there, so customer A appears once and not a second time with Null.
  EXPECT_EQ(Query("SELECT [Cust].[Name], [Lines].[Qty] FROM [Cust] LEFT JOIN ([Orders] INNER JOIN [Lines] ON "
                  "[Orders].[OrderID] = [Lines].[OrderID]) ON [Cust].[CustID] = [Orders].[CustID] ORDER BY [Cust].[Name]"),
            (Rows{{"A", "4"}, {"B", "<null>"}, {"C", "<null>"}}));
  // RIGHT JOIN keeps the customers without an order, and the Null test then leaves customer C
  // alone.
  EXPECT_EQ(Query("SELECT [Cust].[Name] FROM [Orders] RIGHT OUTER JOIN [Cust] ON [Orders].[CustID] = [Cust].[CustID] "
                  "WHERE [Orders].[OrderID] Is Null"),
            (Rows{{"C"}}));
  // The UNION reduces the three literal b rows to one, and UNION ALL then adds C. Descending order
  // without regard to case is C, b, A; binary order would put b first.
  EXPECT_EQ(Query("SELECT [Name] FROM [Cust] WHERE [CustID] = 1 UNION SELECT 'b' FROM [Cust] UNION ALL "
                  "SELECT [Name] FROM [Cust] WHERE [CustID] = 3 ORDER BY [Name] DESC"),
            (Rows{{"C"}, {"b"}, {"A"}}));
  // The second half repeats customer 1, which UNION removes, so three rows reach the new table.
  Ok("Select * INTO [Merged] From (Select * From [Cust] UNION Select * From [Cust] WHERE [CustID] = 1)");
  EXPECT_EQ(Value("SELECT Count(*) FROM [Merged]"), "3");
  EXPECT_EQ(Value("SELECT Count(*) FROM [Cust] WHERE [CustID] In (SELECT [CustID] FROM [Orders])"), "2");
  EXPECT_EQ(Value("SELECT Count(*) FROM [Cust] AS c WHERE Not Exists (SELECT * FROM [Orders] AS o WHERE o.[CustID] = c.[CustID])"),
            "1");
  // The largest amount is 7, in order 11, which belongs to customer 1. Each subquery is used as a
  // single value inside the comparison around it.
  EXPECT_EQ(Value("SELECT [Name] FROM [Cust] WHERE [CustID] = (SELECT [CustID] FROM [Orders] WHERE [Amount] = "
                  "(SELECT Max([Amount]) FROM [Orders]))"),
            "A");
  EXPECT_EQ(Value("SELECT Count(*) FROM [Cust], [Orders] WHERE [Cust].[CustID] = [Orders].[CustID]"), "3");
}

// ----- failures ------------------------------------------------------------------------------

TEST_F(JetDb, WhatIsNotUnderstoodFailsWithMessageAndPosition) {
  struct Case {
    const char* sql;
    const char* message;
    // Zero-based character offset of the place the message is about, where an editor would put the
    // cursor. For 199000,50 it is 33, the comma itself and not the start of the number.
    int pos;
  } cases[] = {
      {"SELECT * FROM t WHERE a = ?", "Parameters", 26},
      {"PARAMETERS p Long; SELECT * FROM t", "PARAMETERS", 0},
      {"TRANSFORM Sum(x) SELECT a FROM t GROUP BY a PIVOT b", "TRANSFORM", 0},
      {"SELECT 'abc FROM t", "Unterminated", 7},
      {"SELECT [abc FROM t", "Missing closing", 7},
      {"SELECT #13/45/2020#", "Unreadable date", 7},
      {"CREATE TABLE t (a WIBBLE)", "Unknown column type", 18},
      {"SELECT * FROM t IN 'other.mdb'", "another database", 16},
      {"SELECT a FROM t; SELECT b FROM t", "after the end", 17},
      {"SELECT a FROM t WHERE a >= 199000,50",
       "Unexpected \",\" after the end of the statement: a number is written with a point before its decimals, as 199000.50", 33},
      {"", "Empty statement", 0},
      {"SELECT TOP 2 a FROM t UNION SELECT a FROM u", "TOP inside a UNION", 7},
      {"SELECT Sum(*) FROM t", "Count(*)", 11},
      {"SELECT a FROM t WHERE a = ANY (SELECT b FROM u)", "ANY", 26},
      {"SELECT a FROM t FULL JOIN u ON t.a = u.a", "FULL JOIN", 16},
  };
  for (const Case& c : cases) {
    // None of these tables exist. The statements have to be refused by the translator, before a
    // schema error from SQLite could come into play.
    const tl::JetTranslation t = Translate(QString::fromUtf8(c.sql));
    EXPECT_FALSE(t.ok) << c.sql;
    EXPECT_TRUE(t.error.contains(QString::fromUtf8(c.message))) << c.sql << ": " << t.error.toStdString();
    EXPECT_EQ(t.errorPos, c.pos) << c.sql << ": " << t.error.toStdString();
    // A refused translation must not hand out statements, so a caller that misses the error has
    // nothing half-finished to run.
    EXPECT_TRUE(t.statements.isEmpty()) << c.sql;
  }
}

// A date compared with a text literal would compare a date number with a text and match nothing:
// refused as Jet refuses it, at the text, with how a date is written; #dates#, numbers and texts
// compared with texts run.
TEST_F(JetDb, ADateComparedWithATextLiteralIsATypeMismatch) {
  Ok("CREATE TABLE L (d DATETIME, s TEXT(20), n DOUBLE)");
  // The text column holds the same day as the date column, written out, so that a comparison of
  // text with text also finds the row.
  Ok("INSERT INTO L VALUES (#2025-12-31#, '31/12/2025', 5)");
  struct Case {
    // Appended to a prefix of 22 characters. In the In case the text 'x' stands 20 characters
    // further on, hence 42: the position is that of the offending text and not of the list or the
    // column.
    const char* where;
    int pos;  // of the text in the statement; -1: runs
  } cases[] = {
      {"d > \"31/12/2025\"", 26},
      {"'2025-12-31' = d", 22},
      {"d Between '1/1/2025' And #2025-12-31#", 32},
      {"d In (#2025-12-31#, 'x')", 42},
      {"d >= #12/31/2025#", -1},
      {"d = 46022", -1},
      {"s = '31/12/2025'", -1},
      {"n >= 4.5", -1},
  };
  for (const Case& c : cases) {
    const QString sql = QStringLiteral("SELECT * FROM L WHERE ") + QString::fromUtf8(c.where);
    const tl::JetTranslation t = Translate(sql);
    // The accepted conditions are run as well, and each must find the one row. 46022 does so
    // because it is the day number of 2025-12-31, 666 days after the 45356 of 2024-03-05.
    if (c.pos < 0) {
      EXPECT_EQ(Query(sql).size(), 1u) << c.where;
      continue;
    }
    EXPECT_FALSE(t.ok) << c.where;
    EXPECT_TRUE(t.error.startsWith(QStringLiteral("Data type mismatch in criteria expression: a date compared with the text ")))
        << t.error.toStdString();
    EXPECT_TRUE(t.error.endsWith(QStringLiteral("Write a date between # signs: #2025-12-31# or, month first, #12/31/2025#.")))
        << t.error.toStdString();
    EXPECT_EQ(t.errorPos, c.pos) << c.where;
  }
}

// INSERT ... VALUES of plain numbers and texts is written straight from its tokens; everything
// else in an INSERT (Null, a sign, an expression, a reserved word, a SELECT, a mistake) still
// goes through the parser, with its messages and positions.
TEST_F(JetDb, InsertsOfPlainValuesAreWrittenAsTheFullTranslationWritesThem) {
  // The expected text is exact, so both ways of writing an INSERT have to agree on quoting and
  // spacing. Numbers keep the form they were typed in, 1e3 and .5 included, and a qualified column
  // name is reduced to the column.
  struct Case {
    const char* jet;
    const char* sqlite;
  } cases[] = {
      {"INSERT INTO [T] VALUES (1, 'name 1', 5.5)", "INSERT INTO \"T\" VALUES (1, 'name 1', 5.5)"},
      {"insert into T (a, [b c]) values (1e3, \"it's\");", "INSERT INTO \"T\" (\"a\", \"b c\") VALUES (1e3, 'it''s')"},
      {"INSERT INTO [main].[T] ([T].[a]) VALUES ('x;y')", "INSERT INTO \"main\".\"T\" (\"a\") VALUES ('x;y')"},
      {"INSERT INTO `q\"t` VALUES ('[not a name]', 'a*b?')", "INSERT INTO \"q\"\"t\" VALUES ('[not a name]', 'a*b?')"},
      {"INSERT INTO T VALUES (.5)", "INSERT INTO \"T\" VALUES (.5)"},
      // Through the parser.
      {"INSERT INTO [T] VALUES (Null, -1, 'a' & 'b')", "INSERT INTO \"T\" VALUES (NULL, -1, JetConcat('a', 'b'))"},
      {"INSERT INTO [T] ([a]) VALUES (#1/2/2000#)", "INSERT INTO \"T\" (\"a\") VALUES (36527.0)"},
  };
  for (const Case& c : cases) {
    const tl::JetTranslation t = Translate(QString::fromUtf8(c.jet));
    ASSERT_TRUE(t.ok) << c.jet << ": " << t.error.toStdString();
    // The statements are joined with a separator, so an unexpected second one shows up in the
    // comparison.
    EXPECT_EQ(t.statements.join(QStringLiteral(" | ")).toStdString(), std::string(c.sqlite)) << c.jet;
  }
  // The rows arrive as written.
  Ok("CREATE TABLE [P] ([a] LONG, [b c] TEXT(20))");
  Ok("INSERT INTO [P] ([a], [b c]) VALUES (7, 'it''s; [x]')");
  Ok("INSERT INTO P VALUES (8, \"say \"\"hi\"\"\")");
  EXPECT_EQ(Query("SELECT [a], [b c] FROM [P] ORDER BY [a]"), (Rows{{"7", "it's; [x]"}, {"8", "say \"hi\""}}));

  struct Failure {
    const char* jet;
    const char* message;
    int pos;
  } failures[] = {
      {"INSERT INTO Select VALUES (1)", "Expected a table name", 12},
      {"INSERT INTO [T] (Values) VALUES (1)", "Expected a column name", 17},
      {"INSERT INTO [T] VALUES (1), (2)", "Only one row", 26},
      {"INSERT INTO [T] VALUES (1);;", "after the end", 27},
      {"INSERT INTO [T] VALUES ()", "", 24},
      {"INSERT INTO [T] IN 'x.mdb' VALUES (1)", "another database", 16},
      {"-- a comment\nINSERT INTO [T] VALUES (1)", "Unknown statement", 0},
  };
  for (const Failure& f : failures) {
    const tl::JetTranslation t = Translate(QString::fromUtf8(f.jet));
    EXPECT_FALSE(t.ok) << f.jet;
    EXPECT_TRUE(t.error.contains(QString::fromUtf8(f.message))) << f.jet << ": " << t.error.toStdString();
    EXPECT_EQ(t.errorPos, f.pos) << f.jet << ": " << t.error.toStdString();
  }
}

TEST_F(JetDb, PlainSqliteStatementsTheGrammarAcceptsMeanTheSame) {
  Ok("CREATE TABLE t (a INTEGER, b TEXT)");
  Ok("INSERT INTO t (a, b) VALUES (1, 'x')");
  // Reads from the table it writes to. The result must be exactly one new row, 2 with x, which the
  // descending query then shows first.
  Ok("INSERT INTO t (a, b) SELECT a + 1, b FROM t");
  // Even for plain SQLite wording, comparisons ignore case: the stored x has to match X.
  EXPECT_EQ(Query("SELECT a, b FROM t WHERE a >= 1 AND b = 'X' ORDER BY a DESC"), (Rows{{"2", "x"}, {"1", "x"}}));
  EXPECT_EQ(Value("SELECT count(*) FROM t AS x JOIN t AS y ON x.a = y.a"), "2");
}

// ----- column types --------------------------------------------------------------------------

TEST(SqliteTypes, DeclaredTypesReadBackAsAdoTypes) {
  // Declared names are matched in either letter case. A bare numeric reads back as a double while
  // DECIMAL(10,2) stays a fixed-point type, and a name that is not known, such as JSON, becomes a
  // variant. Types without a precision are expected with 255 in both fields.
  struct Case {
    const char* declared;
    int type;
    long size;
    int precision;
    int scale;
  } cases[] = {
      {"VARCHAR(50)", tl::adVarWChar, 50, 255, 255}, {"LONGTEXT", tl::adLongVarWChar, 536870910, 255, 255},
      {"INTEGER", tl::adInteger, 4, 10, 0},          {"SMALLINT", tl::adSmallInt, 2, 5, 0},
      {"TINYINT", tl::adUnsignedTinyInt, 1, 3, 0},   {"BIGINT", tl::adBigInt, 8, 19, 0},
      {"FLOAT4", tl::adSingle, 4, 7, 0},             {"DOUBLE", tl::adDouble, 8, 15, 0},
      {"CURRENCY", tl::adCurrency, 8, 19, 4},        {"DECIMAL(10,2)", tl::adNumeric, 19, 10, 2},
      {"DATETIME", tl::adDate, 8, 255, 255},         {"BIT", tl::adBoolean, 2, 255, 255},
      {"GUID", tl::adGUID, 16, 255, 255},            {"LONGBLOB", tl::adLongVarBinary, 1073741823, 255, 255},
      {"CHAR(5)", tl::adWChar, 5, 255, 255},
      // Types of tables made by other tools.
      {"int", tl::adInteger, 4, 10, 0},              {"text", tl::adLongVarWChar, 536870910, 255, 255},
      {"REAL", tl::adDouble, 8, 15, 0},              {"numeric", tl::adDouble, 8, 15, 0},
      {"", tl::adVariant, 0, 255, 255},              {"nvarchar(30)", tl::adVarWChar, 30, 255, 255},
      {"date", tl::adDate, 8, 255, 255},             {"boolean", tl::adBoolean, 2, 255, 255},
      {"blob", tl::adLongVarBinary, 1073741823, 255, 255}, {"JSON", tl::adVariant, 0, 255, 255},
      {"UNSIGNED BIG INT", tl::adBigInt, 8, 19, 0},  {"VARYING CHARACTER(255)", tl::adVarWChar, 255, 255, 255},
      {"mediumint", tl::adInteger, 4, 10, 0},
  };
  for (const Case& c : cases) {
    const tl::AdoColumnType t = tl::AdoTypeOfDeclared(QString::fromUtf8(c.declared));
    EXPECT_EQ(t.type, c.type) << c.declared;
    EXPECT_EQ(t.definedSize, c.size) << c.declared;
    EXPECT_EQ(t.precision, c.precision) << c.declared;
    EXPECT_EQ(t.numericScale, c.scale) << c.declared;
  }
}

TEST(SqliteTypes, JetTypeNamesGetDeclarationsWithTheRightAffinity) {
  // SQLite derives a column's affinity from parts of the declared name: INT makes it integer, CHAR
  // or TEXT text, BLOB blob, REAL, FLOA or DOUB real, and anything else numeric. A memo is
  // therefore declared LONGTEXT; under its Jet name it would be numeric, and a text such as 00123
  // would lose its zeros.
  struct Case {
    const char* jet;
    std::vector<int> args;
    const char* declared;
    tl::SqliteAffinity affinity;
  } cases[] = {
      {"Text", {50}, "VARCHAR(50)", tl::SqliteAffinity::Text},   {"TEXT", {}, "VARCHAR(255)", tl::SqliteAffinity::Text},
      {"VarChar", {30}, "VARCHAR(30)", tl::SqliteAffinity::Text}, {"Char", {5}, "CHAR(5)", tl::SqliteAffinity::Text},
      {"MEMO", {}, "LONGTEXT", tl::SqliteAffinity::Text},         {"LONG", {}, "INTEGER", tl::SqliteAffinity::Integer},
      {"Integer", {}, "INTEGER", tl::SqliteAffinity::Integer},   {"SHORT", {}, "SMALLINT", tl::SqliteAffinity::Integer},
      {"BYTE", {}, "TINYINT", tl::SqliteAffinity::Integer},      {"BIGINT", {}, "BIGINT", tl::SqliteAffinity::Integer},
      {"SINGLE", {}, "FLOAT4", tl::SqliteAffinity::Real},        {"REAL", {}, "FLOAT4", tl::SqliteAffinity::Real},
      {"FLOAT", {}, "DOUBLE", tl::SqliteAffinity::Real},         {"Double Precision", {}, "DOUBLE", tl::SqliteAffinity::Real},
      {"CURRENCY", {}, "CURRENCY", tl::SqliteAffinity::Numeric}, {"DateTime", {}, "DATETIME", tl::SqliteAffinity::Numeric},
      {"DATE", {}, "DATETIME", tl::SqliteAffinity::Numeric},     {"YESNO", {}, "BIT", tl::SqliteAffinity::Numeric},
      {"Boolean", {}, "BIT", tl::SqliteAffinity::Numeric},       {"COUNTER", {}, "INTEGER", tl::SqliteAffinity::Integer},
      {"DECIMAL", {10, 2}, "DECIMAL(10,2)", tl::SqliteAffinity::Numeric},
      {"Numeric", {}, "DECIMAL(18,0)", tl::SqliteAffinity::Numeric},
      {"GUID", {}, "GUID", tl::SqliteAffinity::Numeric},         {"OLEOBJECT", {}, "LONGBLOB", tl::SqliteAffinity::Blob},
  };
  for (const Case& c : cases) {
    const auto d = tl::SqliteDeclFromJetType(QString::fromUtf8(c.jet), c.args);
    // Fatal, because the checks after it read the optional and must not run when it is empty.
    ASSERT_TRUE(d.has_value()) << c.jet;
    EXPECT_EQ(d->declared, QString::fromUtf8(c.declared)) << c.jet;
    EXPECT_EQ(tl::AffinityOfDeclared(d->declared), c.affinity) << c.jet;
    // What is written reads back as the type it was written for.
    EXPECT_EQ(tl::AdoTypeOfDeclared(d->declared).type, d->ado.type) << c.jet;
  }
  // COUNTER and LONG are both declared INTEGER, so this flag is what tells them apart.
  EXPECT_TRUE(tl::SqliteDeclFromJetType("COUNTER", {})->counter);
  EXPECT_TRUE(tl::SqliteDeclFromJetType("MEMO", {})->text);
  EXPECT_FALSE(tl::SqliteDeclFromJetType("WIBBLE", {}).has_value());
}

TEST(SqliteTypes, EveryAdoTypeRoundTrips) {
  // Pairs of the type given and the type read back. Only the declared text is kept in SQLite, so
  // types that share a declaration come back as one of them: adChar as adWChar, adDecimal as
  // adNumeric, adDBTimeStamp as adDate.
  const std::pair<int, int> cases[] = {
      {tl::adSmallInt, tl::adSmallInt},       {tl::adInteger, tl::adInteger},     {tl::adSingle, tl::adSingle},
      {tl::adDouble, tl::adDouble},           {tl::adCurrency, tl::adCurrency},   {tl::adDate, tl::adDate},
      {tl::adBoolean, tl::adBoolean},         {tl::adDecimal, tl::adNumeric},     {tl::adUnsignedTinyInt, tl::adUnsignedTinyInt},
      {tl::adUnsignedSmallInt, tl::adUnsignedSmallInt}, {tl::adUnsignedInt, tl::adUnsignedInt},
      {tl::adBigInt, tl::adBigInt},           {tl::adUnsignedBigInt, tl::adUnsignedBigInt}, {tl::adGUID, tl::adGUID},
      {tl::adBinary, tl::adBinary},           {tl::adChar, tl::adWChar},          {tl::adWChar, tl::adWChar},
      {tl::adNumeric, tl::adNumeric},         {tl::adDBDate, tl::adDate},         {tl::adDBTime, tl::adDBTime},
      {tl::adDBTimeStamp, tl::adDate},        {tl::adVarChar, tl::adVarWChar},    {tl::adLongVarChar, tl::adLongVarWChar},
      {tl::adVarWChar, tl::adVarWChar},       {tl::adLongVarWChar, tl::adLongVarWChar}, {tl::adVarBinary, tl::adVarBinary},
      {tl::adLongVarBinary, tl::adLongVarBinary},
  };
  for (const auto& [given, back] : cases) {
    // Size 40, precision 12 and scale 3 are passed for every type; the checks below look at them
    // only where the type carries them.
    const QString declared = tl::SqliteDeclaredType(given, 40, 12, 3);
    const tl::AdoColumnType t = tl::AdoTypeOfDeclared(declared);
    EXPECT_EQ(t.type, back) << given << " " << declared.toStdString();
    // Long texts are left out, as they have a fixed size of their own instead of the 40 asked for.
    if (tl::IsTextAdoType(given) && !tl::IsLongTextAdoType(given)) {
      EXPECT_EQ(t.definedSize, 40) << given;
    }
    if (given == tl::adNumeric) {
      EXPECT_EQ(std::make_pair(t.precision, t.numericScale), std::make_pair(12, 3));
    }
  }
  // A variant has no declaration to write, so it is checked here and not among the pairs.
  EXPECT_EQ(tl::SqliteDeclaredType(tl::adVariant), QString());
}
