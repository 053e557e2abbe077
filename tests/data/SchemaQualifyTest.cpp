#include "data/access/SchemaQualify.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
  const char* schema;
  const char* in;
  const char* out;
};

QString Qualify(const char* schema, const QString& sql) {
  return tl::clsSQL().QualifyTableNamesWithSchema(sql, QString::fromLatin1(schema));
}

TEST(SchemaQualify, Cases) {
  const std::vector<Case> cases = {
      // Both joined tables; the ON clause holds a second two-part name and stays.
      {"dbo", "SELECT * FROM [a] INNER JOIN [b] ON [a].[k] = [b].[k]",
       "SELECT * FROM [dbo].[a] INNER JOIN [dbo].[b] ON [a].[k] = [b].[k]"},
      // Already qualified.
      {"dbo", "SELECT * FROM [dbo].[a]", "SELECT * FROM [dbo].[a]"},
      {"dbo", "SELECT * FROM [other].[a] WHERE [x] = 1", "SELECT * FROM [other].[a] WHERE [x] = 1"},
      // Only the first FROM: the sub-query's table stays.
      {"s", "SELECT * INTO [n] FROM [a] WHERE [k] IN (SELECT [k] FROM [b])",
       "SELECT * INTO [s].[n] FROM [s].[a] WHERE [k] IN (SELECT [k] FROM [b])"},
      {"s", "DROP TABLE [t]", "DROP TABLE [s].[t]"},
      {"s", "ALTER TABLE [t] ADD COLUMN [c] TEXT", "ALTER TABLE [s].[t] ADD COLUMN [c] TEXT"},
      {"s", "Create Table [t] ([c] int)", "Create Table [s].[t] ([c] int)"},
      {"s", "RENAME TABLE [a] TO [b]", "RENAME TABLE [s].[a] TO [s].[b]"},
      {"s", "UPDATE [t] SET [c] = 1", "UPDATE [s].[t] SET [c] = 1"},
      {"s", "CREATE VIEW [v] AS SELECT * FROM [t]", "CREATE VIEW [s].[v] AS SELECT * FROM [s].[t]"},
      {"s", "insert into [t] ([a]) values (1)", "insert into [s].[t] ([a]) values (1)"},
      // Unbracketed names and text without keywords come back as they were.
      {"s", "SELECT * FROM t", "SELECT * FROM t"},
      {"s", "", ""},
      // A keyword at the very start has no blank before it.
      {"s", "from [a]", "from [a]"},
      // ON with a single name, and ON with one two-part name and nothing dotted after it.
      {"s", "SELECT * FROM [a] JOIN [b] ON [x] = 1", "SELECT * FROM [s].[a] JOIN [s].[b] ON [s].[x] = 1"},
      {"s", "SELECT * FROM [a] JOIN [b] ON [a].[k] = 5",
       "SELECT * FROM [s].[a] JOIN [s].[b] ON [s].[a].[k] = 5"},
      // Keywords match inside longer words (outside literals).
      {"s", "SELECT * FROM [a] WHERE xupdate [q]", "SELECT * FROM [s].[a] WHERE xupdate [s].[q]"},
      // Schema inserted as given.
      {"my schema", "SELECT * FROM [a]", "SELECT * FROM [my schema].[a]"},
      // A bare LF does not count as a blank.
      {"s", "SELECT *\nFROM [a]", "SELECT *\nFROM [a]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Qualify(c.schema, QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
  }
}

TEST(SchemaQualify, LineBreaksCountAsBlanksAndSurvive) {
  EXPECT_EQ(Qualify("s", QStringLiteral("SELECT *\r\nFROM [a]\r\nWHERE [k] = 1\r\n")),
            QStringLiteral("SELECT *\r\nFROM [s].[a]\r\nWHERE [k] = 1\r\n"));
}

TEST(SchemaQualify, TextThatLooksLikeTheLineBreakMarkerIsKept) {
  const QString sql = QStringLiteral("SELECT '<vbcrlf> ' AS m, x<vbcrlf> y FROM [a]");
  EXPECT_EQ(Qualify("s", sql), QStringLiteral("SELECT '<vbcrlf> ' AS m, x<vbcrlf> y FROM [s].[a]"));
}

TEST(SchemaQualify, LiteralsAreNeverRewritten) {
  const std::vector<Case> cases = {
      // The keyword inside a literal is skipped; the real FROM after it is qualified.
      {"s", "SELECT 'from [x]' AS c FROM [a]", "SELECT 'from [x]' AS c FROM [s].[a]"},
      {"s", "SELECT \" join [x]\" FROM [a]", "SELECT \" join [x]\" FROM [s].[a]"},
      {"s", "SELECT * FROM [a] WHERE [n] = ' join [b]'", "SELECT * FROM [s].[a] WHERE [n] = ' join [b]'"},
      // Doubled quotes stay inside the literal.
      {"s", "SELECT 'it''s from [x]' FROM [a]", "SELECT 'it''s from [x]' FROM [s].[a]"},
      {"s", "SELECT \"say \"\" to [x]\" FROM [a]", "SELECT \"say \"\" to [x]\" FROM [s].[a]"},
      // An apostrophe inside a bracketed name opens no literal.
      {"s", "SELECT * FROM [O'Brien] WHERE [n] = 'update [z]'",
       "SELECT * FROM [s].[O'Brien] WHERE [n] = 'update [z]'"},
      // A "]." inside a literal does not make the name look qualified.
      {"s", "SELECT * FROM [a] JOIN [b] ON [a].[k] = '[b].[k]'",
       "SELECT * FROM [s].[a] JOIN [s].[b] ON [s].[a].[k] = '[b].[k]'"},
      // CR LF inside a literal is kept byte for byte.
      {"s", "SELECT 'x\r\nfrom [y]' FROM [a]", "SELECT 'x\r\nfrom [y]' FROM [s].[a]"},
      // An unterminated literal runs to the end.
      {"s", "SELECT * FROM [a] WHERE [n] = 'open from [b]", "SELECT * FROM [s].[a] WHERE [n] = 'open from [b]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Qualify(c.schema, QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
  }
}

TEST(SchemaQualify, EmptySchemaChangesNothing) {
  const QString sql = QStringLiteral("SELECT * FROM [a] JOIN [b] ON [x] = 1");
  EXPECT_EQ(tl::clsSQL().QualifyTableNamesWithSchema(sql, QString()), sql);
}

TEST(SchemaQualify, QualifyingTwiceChangesNothingMore) {
  const QStringList statements = {
      QStringLiteral("SELECT * FROM [a] INNER JOIN [b] ON [a].[k] = 5"),
      QStringLiteral("SELECT * INTO [n] FROM [a] WHERE [k] IN (SELECT [k] FROM [b])"),
      QStringLiteral("RENAME TABLE [a] TO [b]"),
  };
  tl::clsSQL q;
  for (const QString& sql : statements) {
    const QString once = q.QualifyTableNamesWithSchema(sql, QStringLiteral("dbo"));
    EXPECT_EQ(q.QualifyTableNamesWithSchema(once, QStringLiteral("dbo")), once) << sql.toStdString();
  }
}

}  // namespace
