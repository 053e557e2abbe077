#pragma once
// The parse tree of one statement of the program's Access-flavoured SQL. It records what was
// written, not how SQLite will be told it: names keep their parts and letter case, literals their
// values, operators their Jet meaning. The translator walks it to write SQLite statements.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tl::jet {

struct Expr;
struct Query;
struct TableRef;
using ExprPtr = std::unique_ptr<Expr>;
using QueryPtr = std::unique_ptr<Query>;
using TableRefPtr = std::unique_ptr<TableRef>;

enum class ExprKind {
  Number,     // text: as written
  String,     // text: the value
  Date,       // number: the OLE date
  Boolean,    // number: -1 or 0
  Null,
  Column,     // parts: [schema.]table.column or column
  Star,       // the * of Count(*)
  Function,   // text: name without a trailing "$"; args; distinct for Count(DISTINCT x)
  Unary,      // op: Neg, Plus, Not; args[0]
  Binary,     // op; args[0], args[1]
  Like,       // negated; args: value, pattern
  Between,    // negated; args: value, low, high
  InList,     // negated; args: value, items...
  InQuery,    // negated; args[0] value; query
  IsNull,     // negated; args[0]
  Exists,     // query
  Subquery,   // query (a scalar subquery)
};

enum class Op {
  None,
  Neg, Plus, Not,
  Pow, Mul, Div, IntDiv, Mod, Add, Sub, Concat,
  Eq, Ne, Lt, Gt, Le, Ge,
  And, Or, Xor, Eqv, Imp,
};

struct Expr {
  ExprKind kind = ExprKind::Null;
  int pos = 0;
  QString text;
  double number = 0;
  QStringList parts;
  Op op = Op::None;
  bool negated = false;
  bool distinct = false;
  std::vector<ExprPtr> args;
  QueryPtr query;
  int height = 1;  // levels of operands below and including this node
  // Function: a window function's OVER (PARTITION BY ... ORDER BY ...), when window is set.
  bool window = false;
  std::vector<ExprPtr> partitionBy;
  std::vector<ExprPtr> windowOrder;
  std::vector<bool> windowDesc;
};

enum class JoinKind { Comma, Inner, Left, Right };

struct TableRef {
  enum class Kind { Table, Subquery, Join } kind = Kind::Table;
  int pos = 0;
  QStringList name;   // Table: [schema.]table
  QString alias;      // Table, Subquery
  QueryPtr query;     // Subquery
  JoinKind join = JoinKind::Inner;  // Join
  TableRefPtr left, right;          // Join
  ExprPtr on;                       // Join (not for Comma)
};

struct SelectItem {
  int pos = 0;
  bool star = false;        // * or q.*
  QStringList starOf;       // the qualifier of q.*; empty for a bare *
  ExprPtr expr;
  QString alias;            // empty when none was given
};

struct OrderItem {
  ExprPtr expr;
  bool desc = false;
};

struct SelectCore {
  int pos = 0;
  bool distinct = false;
  bool distinctRow = false;
  bool hasTop = false;
  long long top = 0;
  bool topPercent = false;
  int topPos = 0;
  std::vector<SelectItem> items;
  std::vector<TableRefPtr> from;   // the comma-separated sources (each may be a join)
  ExprPtr where;
  std::vector<ExprPtr> groupBy;
  ExprPtr having;
  QueryPtr nested;                 // a parenthesised query standing as a member of a UNION
};

struct Query {
  int pos = 0;
  std::vector<SelectCore> members;  // joined by UNION
  std::vector<bool> unionAll;       // between members i and i+1
  std::vector<OrderItem> orderBy;
  QStringList into;                 // SELECT ... INTO target
  int intoPos = 0;
};

struct ColumnDef {
  int pos = 0;
  QString name;
  QString typeName;
  int typePos = 0;
  std::vector<int> typeArgs;
  bool notNull = false;
  bool primaryKey = false;
  bool unique = false;
  ExprPtr defaultValue;
  QString constraintName;
  QStringList references;       // referenced table (parts)
  QStringList referenceColumns;
};

struct TableConstraint {
  enum class Kind { PrimaryKey, Unique, ForeignKey } kind = Kind::PrimaryKey;
  int pos = 0;
  QString name;
  QStringList columns;
  QStringList references;
  QStringList referenceColumns;
};

struct IndexColumn {
  QString name;
  bool desc = false;
};

struct Assignment {
  int pos = 0;
  QStringList column;  // [table.]column
  ExprPtr value;
};

enum class StatementKind {
  Select, CreateTable, DropTable, AlterAddColumns, AlterAddConstraint, AlterDropColumns, AlterDropConstraint,
  AlterColumn, AlterRename, CreateIndex, DropIndex, Insert, Update, Delete, CreateView, DropView,
};

struct Statement {
  StatementKind kind = StatementKind::Select;
  int pos = 0;
  QueryPtr query;                          // Select, Insert ... Select, CreateView
  QStringList table;                       // the table, view or index owner
  QString name;                            // index or view name; new name of a rename; constraint name
  std::vector<ColumnDef> columns;          // CreateTable, AlterAddColumns, AlterColumn (one)
  std::vector<TableConstraint> constraints;  // CreateTable, AlterAddConstraint (one)
  QStringList names;                       // dropped columns; insert/view column list
  std::vector<IndexColumn> indexColumns;   // CreateIndex
  bool unique = false;                     // CreateIndex
  bool primaryIndex = false;               // CreateIndex ... WITH PRIMARY
  std::vector<ExprPtr> values;             // Insert ... Values
  TableRefPtr source;                      // Update (may be a join), Delete
  std::vector<Assignment> assignments;     // Update
  QStringList deleteTarget;                // DELETE t.* FROM ...: t
  ExprPtr where;                           // Update, Delete
};

}  // namespace tl::jet
