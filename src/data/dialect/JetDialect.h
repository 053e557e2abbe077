#pragma once
// The program's Access-flavoured SQL (the Jet dialect) translated for SQLite, so that a statement
// means on a working database what it meant on Jet. Each statement is parsed with Jet's grammar
// and precedence and written out again, never patched as text:
//
//  - [names] and `names` become "names"; '...' and "..." literals become '...'; the text inside a
//    literal is never changed. #dates# (m/d/yyyy or yyyy-mm-dd, optional time) become OLE date
//    numbers, which is how dates are stored. True is -1, False 0, and a comparison used as a value
//    gives -1 for true, as on Jet.
//  - A date compared with a text literal (a comparison, BETWEEN or IN) fails with "Data type
//    mismatch in criteria expression", as on Jet: a date number never equals a text, so the
//    statement would otherwise run and find nothing.
//  - & -> JetConcat, / -> JetDivide, \ -> JetIntDiv, Mod -> JetMod, ^ -> JetPow, Like -> JetLike
//    (SQL functions registered on the connection by RegisterJetFunctions, data/JetFunctions.h);
//    + of two texts concatenates; Xor, Eqv and Imp become logic with Null handled as Jet does.
//    Not, And and Or are logical: on numbers other than -1 and 0 Jet works bitwise, which the
//    program's statements never rely on.
//  - Text comparisons, IN, BETWEEN, GROUP BY and ORDER BY of text get COLLATE NOCASE, and the text
//    columns of every table created here are declared COLLATE NOCASE, so that grouping, sorting,
//    DISTINCT and joins ignore letter case as Jet does. NOCASE folds only the letters A-Z: "É" and
//    "é" still differ. DISTINCT and UNION of text columns of tables made by other tools keep the
//    collation those tools declared.
//  - SELECT TOP n keeps the rows tied with the n-th on the ORDER BY keys; TOP n PERCENT keeps the
//    first n percent, rounded up, likewise with ties; TOP without ORDER BY is a LIMIT.
//  - SELECT ... INTO t becomes CREATE TABLE t with declared column types (inferred from the query:
//    plain columns keep their source's declared type) followed by INSERT INTO t SELECT.
//  - Sum and Avg of a DECIMAL(p,s) column with decimals add the values in the scale's units
//    (JetFixedSum, JetFixedAvg: exact to 15 significant digits, an average rounded half to even by
//    its decimal value), and + and - of such values (with one another, with DECIMAL(p,0) or with
//    whole numbers) are rounded to the larger scale by the dialect's Round; all are typed
//    DECIMAL(28,s). SQLite adds them as doubles, which leaves a tail on cents (1388634807.799994).
//  - DISTINCTROW drops duplicate source rows of the tables that supply the selected columns.
//  - UPDATE and DELETE over joins, ALTER TABLE ... ALTER COLUMN (by rebuilding the table inside one
//    savepoint), ADD/DROP COLUMN and constraints, indexes and views. A view keeps the translated
//    text, so whoever reads it needs the dialect's functions registered too.
//  - A name always stays a name: the connection must have SQLite's fallback of unknown
//    "double-quoted" names to text literals turned off (ConfigureSqliteForJet in
//    data/SqliteSchema.h), or a misspelt column would silently read as the text of its name.
//  - Unnamed computed columns are named Expr1000, Expr1001 ... by their position, as Jet names them.
//
// A statement that begins with WITH or PRAGMA is SQLite's own (Jet had neither): it runs as
// written, untranslated, so free SQL can use common table expressions and ask the database about
// itself.
//
// Parameters, TRANSFORM, tables IN other files and everything else not understood fail with a
// message and the position where reading stopped; nothing is guessed.

#include <QString>
#include <QStringList>

#include <vector>

namespace tl {

// One column of a table or view as the database declares it.
struct SchemaColumn {
  QString name;
  QString declaredType;   // as declared: "VARCHAR(50)", "int", "" for none
  QString collation;      // "NOCASE", "BINARY" ...; empty when unknown
  bool notNull = false;
  int primaryKey = 0;     // position in the primary key (1-based), 0 when not part of it
  bool autoIncrement = false;
  QString defaultSql;     // the DEFAULT expression as written; empty when none
};

struct SchemaTable {
  QString name;           // as declared
  bool isView = false;
  std::vector<SchemaColumn> columns;  // in field order
};

struct SchemaIndex {
  QString name;
  bool unique = false;
  QString origin;         // "c" made by CREATE INDEX, "u" by a UNIQUE constraint, "pk" by the primary key
  QStringList columns;
  QString sql;            // the CREATE INDEX statement; empty for constraint indexes
};

// What the translator needs to know about the database: the columns of the tables a statement
// names (for SELECT ... INTO types, * under TOP, DISTINCTROW, text comparisons) and, to rebuild a
// table, its indexes. Names are matched ignoring letter case. The SQLite provider answers it
// from the open connection (SqliteSchemaLookup); tests can fake it.
class SchemaLookup {
 public:
  virtual ~SchemaLookup() = default;
  // False when there is no table or view of that name.
  virtual bool Table(const QString& name, SchemaTable& out) const = 0;
  // The table's indexes; false when the table does not exist.
  virtual bool Indexes(const QString& table, std::vector<SchemaIndex>& out) const = 0;
};

struct JetTranslation {
  bool ok = false;
  QString error;          // why the statement cannot be translated (ok false)
  int errorPos = -1;      // index into the statement where reading stopped; -1 when none
  // The SQLite statements, run in order until the first failure: one for most statements, two for
  // SELECT ... INTO, about ten for a table rebuild (one more per index of the table).
  QStringList statements;
  // Statements to run when one of `statements` other than the first fails: they undo the ones
  // before it (roll back a rebuild's savepoint, drop the table a failed SELECT ... INTO created).
  QStringList onFailure;
  // For a query: the type (a DataTypeEnum number) of each column it yields, as the expressions
  // say it (a computed date is a date); 0 where it is not known. Empty for other statements.
  std::vector<int> columnTypes;
  // For SELECT ... INTO a table named by one part: the table's name, the query that fills it
  // (statements[1] without its INSERT INTO), and each column's declared type in statements[0].
  // Empty for other statements and for a table named with its database.
  QString intoName;
  QString intoQuery;
  QStringList intoDeclared;
};

// Translates one statement (a trailing ";" is allowed). Translation depends on the statement and
// on the schema only; it reads nothing per row.
JetTranslation TranslateJetSql(const QString& sql, const SchemaLookup& schema);

}  // namespace tl
