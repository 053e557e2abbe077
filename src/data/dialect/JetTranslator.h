#pragma once
// Inside of the Jet-to-SQLite translator (data/JetDialect.h is the interface): the writer that walks
// a parse tree and produces SQLite text, with the static type of every expression alongside, since
// both SELECT ... INTO and Jet's operators (+ of texts, comparisons of text) depend on types.
// Queries and expressions are written in JetQueries.cpp, statements in JetDialect.cpp.

#include "data/dialect/JetAst.h"
#include "data/dialect/JetDialect.h"
#include "data/ado/SqliteTypes.h"
#include "shared/NestingLimit.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tl::jet {

// Thrown inside the translator only; TranslateJetSql turns it into a result.
struct TranslateError {
  QString message;
  int pos;
};

// The static type of an expression or column. A type taken from a source column keeps that
// column's declared text, so SELECT ... INTO copies it exactly.
struct ColType {
  AdoColumnType ado{adEmpty, 0, 255, 255};
  QString declared;
  bool fromSource = false;

  static ColType None() { return ColType{}; }
  static ColType Of(int adoType, long size = 0, int precision = 0, int scale = 0);
  static ColType Declared(const QString& declaredType);

  bool Known() const { return ado.type != adEmpty; }
  bool IsText() const;
  bool IsMemo() const { return IsLongTextAdoType(ado.type); }
  bool IsDate() const { return IsDateAdoType(ado.type); }
  // Numbers, dates and Booleans: values whose comparisons never depend on letter case.
  bool IsNonText() const { return IsNumberAdoType(ado.type) || IsDateAdoType(ado.type) || ado.type == adBoolean; }
  // The type text for a CREATE TABLE; empty for an unknown type.
  QString DeclaredText() const;
  // A column of days (a source column declared DATE): it has no time of day.
  bool IsDay() const;
};

// The type of a value that comes from one of several branches (IIf, Switch, Choose, Nz, the
// SELECTs of a UNION): the first known one, except that a column of days stays one only when
// every date among the branches is a day too; otherwise a time of day would be declared away.
ColType BranchesType(const std::vector<const ColType*>& branches);

// A fragment of written SQL: its text, how tightly it binds, its type, and whether it yields
// SQLite's 1/0 truth values (which must become -1/0 where used as a value).
struct Frag {
  QString sql;
  int prec = 0;
  ColType type;
  bool sqlBool = false;
};

// Binding strength of SQLite's operators, loosest first.
enum Prec { kOr = 10, kAnd = 20, kNot = 30, kCmp = 40, kAdd = 60, kMul = 70, kConcat = 80, kUnary = 90, kAtom = 100 };

// A column that a source or a query offers.
struct OutCol {
  QString name;
  ColType type;
  QString sourceAlias;  // the source it was taken from, when it is a plain column
  bool noCase = false;  // a column of a table, declared COLLATE NOCASE there
};

// A table, view or derived table of a FROM clause.
struct Source {
  QString alias;            // how its columns are qualified
  QStringList tableName;    // tables and views
  bool isTable = false;     // a real table (has rowid)
  bool known = false;       // its columns are known
  std::vector<OutCol> cols;
};

struct Scope {
  std::deque<Source> sources;  // a deque: resolved columns point into it while more are added
  const Scope* parent = nullptr;
};

// A written query with the columns it yields; opaque when a * could not be resolved.
struct QueryOut {
  QString sql;
  std::vector<OutCol> cols;
  bool opaque = false;
};

class Translator {
 public:
  explicit Translator(const SchemaLookup& schema) : schema_(schema) {}

  JetTranslation Translate(const Statement& s);

  // ----- used by both halves -----
  QueryOut WriteQuery(const Query& q, const Scope* outer, bool needColumns);
  Frag WriteValue(const Expr& e, const Scope& sc);
  Frag WriteCond(const Expr& e, const Scope& sc);
  QString WriteFrom(const TableRef& r, Scope& sc);
  const SchemaTable* LookupTable(const QStringList& name);

  [[noreturn]] static void Fail(const QString& message, int pos) { throw TranslateError{message, pos}; }

 private:
  // One level of the walk (an expression, a query, a source) for as long as it lives: a chain
  // of operators parses without nesting but is written by recursion.
  class Nest {
   public:
    Nest(Translator& t, int pos) : t_(t) {
      if (!t.depth_.Enter()) Fail(NestingTooDeepMessage(QStringLiteral("The statement")), pos);
    }
    ~Nest() { t_.depth_.Leave(); }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

   private:
    Translator& t_;
  };

  // Expressions.
  Frag WriteExpr(const Expr& e, const Scope& sc);
  Frag WriteFunction(const Expr& e, const Scope& sc);
  Frag WriteBinary(const Expr& e, const Scope& sc);
  Frag WriteComparison(const QString& op, const Frag& l, const Frag& r);
  struct Resolved {
    const Source* source = nullptr;
    const OutCol* col = nullptr;
  };
  Resolved Resolve(const QStringList& parts, const Scope& sc) const;

  // Queries.
  struct Item {
    bool star = false;
    QString sql;              // the expression, or "*" / "q".* for a star
    QString alias;            // explicit alias, or the Expr name of a computed column
    bool needsAlias = false;
    std::vector<OutCol> cols; // the star's columns, or the one column of an expression
    std::vector<QString> colSql;  // each column as an expression (stars expanded)
    std::vector<const OutCol*> origins;  // the source column of each, when it is a plain column
    bool opaque = false;      // a star whose columns are not known
  };
  QueryOut WriteSelect(const SelectCore& core, const std::vector<OrderItem>& orderBy, const Scope* outer,
                       bool needColumns);
  QueryOut WriteUnion(const Query& q, const Scope* outer, bool needColumns);

  // Statements.
  void WriteSelectStatement(const Statement& s, JetTranslation& out);
  void WriteCreateTable(const Statement& s, JetTranslation& out);
  void WriteAlter(const Statement& s, JetTranslation& out);
  void WriteCreateIndex(const Statement& s, JetTranslation& out);
  void WriteInsert(const Statement& s, JetTranslation& out);
  void WriteUpdate(const Statement& s, JetTranslation& out);
  void WriteDelete(const Statement& s, JetTranslation& out);
  QString WriteColumnDef(const ColumnDef& c, bool forAdd, bool* counter);

  struct RebuildColumn {
    QString name;
    QString declared;
    QString collation;
    bool notNull = false;
    QString defaultSql;
    bool autoIncrement = false;
    bool copy = true;  // exists in the old table
  };
  struct RebuildPlan {
    std::vector<RebuildColumn> columns;
    QStringList primaryKey;
    std::vector<QStringList> uniques;
    QStringList indexSql;
  };
  RebuildPlan PlanRebuild(const QStringList& table, int pos);
  void WriteRebuild(const QStringList& table, const RebuildPlan& plan, JetTranslation& out);

  const SchemaLookup& schema_;
  std::map<QString, std::optional<SchemaTable>> tables_;
  // Sources whose columns an expression used (DISTINCTROW); null when nobody asks.
  std::set<const Source*>* used_ = nullptr;
  NestingDepth depth_;
};

// "name" with embedded double quotes doubled; parts joined with ".".
QString QuoteName(const QString& name);
QString QuoteName(const QStringList& parts);
QString QuoteText(const QString& text);
// The operand in parentheses unless it binds at least as tightly as minPrec.
QString Wrap(const Frag& f, int minPrec);

}  // namespace tl::jet
