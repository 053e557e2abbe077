// Statements of the Jet-to-SQLite translator; queries and expressions are in JetQueries.cpp.

#include "data/dialect/JetDialect.h"

#include "data/dialect/JetParser.h"
#include "data/dialect/JetTranslator.h"

#include <QHash>

#include <optional>

namespace tl {

namespace jet {

namespace {

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString QuoteNames(const QStringList& names) {
  QStringList q;
  for (const QString& n : names) q << QuoteName(n);
  return q.join(QStringLiteral(", "));
}

// Columns that hold (or may hold) text get the case-insensitive collation Jet compares with.
bool WantsNoCase(const ColType& t) {
  if (t.IsText()) return true;
  if (!t.Known()) return true;
  return t.ado.type == adVariant;
}

// Several statements that must take effect together.
void MakeAtomic(JetTranslation& out) {
  if (out.statements.size() < 2) return;
  out.statements.prepend(QStringLiteral("SAVEPOINT \"tl_statement\""));
  out.statements.append(QStringLiteral("RELEASE \"tl_statement\""));
  out.onFailure = {QStringLiteral("ROLLBACK TO \"tl_statement\""), QStringLiteral("RELEASE \"tl_statement\"")};
}

}  // namespace

JetTranslation Translator::Translate(const Statement& s) {
  JetTranslation out;
  switch (s.kind) {
    case StatementKind::Select:
      if (s.query->into.isEmpty()) {
        const QueryOut q = WriteQuery(*s.query, nullptr, false);
        out.statements << q.sql;
        if (!q.opaque)
          for (const OutCol& c : q.cols) out.columnTypes.push_back(c.type.ado.type);
      } else {
        WriteSelectStatement(s, out);
      }
      break;
    case StatementKind::CreateTable: WriteCreateTable(s, out); break;
    case StatementKind::DropTable: out.statements << QStringLiteral("DROP TABLE ") + QuoteName(s.table); break;
    case StatementKind::AlterAddColumns:
    case StatementKind::AlterAddConstraint:
    case StatementKind::AlterDropColumns:
    case StatementKind::AlterDropConstraint:
    case StatementKind::AlterColumn:
    case StatementKind::AlterRename: WriteAlter(s, out); break;
    case StatementKind::CreateIndex: WriteCreateIndex(s, out); break;
    case StatementKind::DropIndex: {
      QStringList name = s.table.size() > 1 ? s.table.mid(0, s.table.size() - 1) : QStringList();
      name << s.name;
      out.statements << QStringLiteral("DROP INDEX ") + QuoteName(name);
      break;
    }
    case StatementKind::Insert: WriteInsert(s, out); break;
    case StatementKind::Update: WriteUpdate(s, out); break;
    case StatementKind::Delete: WriteDelete(s, out); break;
    case StatementKind::CreateView: {
      QString sql = QStringLiteral("CREATE VIEW ") + QuoteName(s.table);
      if (!s.names.isEmpty()) sql += QStringLiteral(" (") + QuoteNames(s.names) + QLatin1Char(')');
      out.statements << sql + QStringLiteral(" AS ") + WriteQuery(*s.query, nullptr, false).sql;
      break;
    }
    case StatementKind::DropView: out.statements << QStringLiteral("DROP VIEW ") + QuoteName(s.table); break;
  }
  out.ok = true;
  return out;
}

// SELECT ... INTO t: CREATE TABLE t with the query's inferred column types, then INSERT ... SELECT.
// (CREATE TABLE ... AS SELECT would declare computed columns with bare affinities such as "NUM"
// and lose the types the rest of the program reads back.)
void Translator::WriteSelectStatement(const Statement& s, JetTranslation& out) {
  const Query& q = *s.query;
  const QueryOut body = WriteQuery(q, nullptr, true);
  std::vector<QString> names;
  QHash<QString, int> seen;
  for (const OutCol& c : body.cols) {
    names.push_back(c.name);
    ++seen[c.name.toLower()];
  }
  // A column name that two sources supply is qualified by its source, as Jet names them ("a.ID").
  for (size_t i = 0; i < names.size(); ++i) {
    if (seen.value(names[i].toLower()) > 1 && !body.cols[i].sourceAlias.isEmpty()) {
      names[i] = body.cols[i].sourceAlias + QLatin1Char('.') + names[i];
    }
  }
  QHash<QString, int> unique;
  for (const QString& n : names) {
    if (++unique[n.toLower()] > 1) Fail(QStringLiteral("The new table would have two columns named %1").arg(n), q.intoPos);
  }
  QStringList defs;
  QStringList cols;
  QStringList declaredTypes;
  for (size_t i = 0; i < names.size(); ++i) {
    const ColType& t = body.cols[i].type;
    QString def = QuoteName(names[i]);
    const QString declared = t.DeclaredText();
    if (!declared.isEmpty()) def += QLatin1Char(' ') + declared;
    if (WantsNoCase(t)) def += QStringLiteral(" COLLATE NOCASE");
    defs << def;
    cols << QuoteName(names[i]);
    declaredTypes << declared;
  }
  if (q.into.size() == 1) {
    out.intoName = q.into.front();
    out.intoQuery = body.sql;
    out.intoDeclared = declaredTypes;
  }
  out.statements << QStringLiteral("CREATE TABLE ") + QuoteName(q.into) + QStringLiteral(" (") +
                        defs.join(QStringLiteral(", ")) + QLatin1Char(')');
  out.statements << QStringLiteral("INSERT INTO ") + QuoteName(q.into) + QStringLiteral(" (") +
                        cols.join(QStringLiteral(", ")) + QStringLiteral(") ") + body.sql;
  // Jet creates no table when the copy fails.
  out.onFailure << QStringLiteral("DROP TABLE ") + QuoteName(q.into);
}

QString Translator::WriteColumnDef(const ColumnDef& c, bool forAdd, bool* counter) {
  const auto decl = SqliteDeclFromJetType(c.typeName, c.typeArgs);
  if (!decl) Fail(QStringLiteral("Unknown column type %1").arg(c.typeName), c.typePos);
  QString d = QuoteName(c.name) + QLatin1Char(' ') + decl->declared;
  if (decl->counter) {
    if (forAdd) Fail(QStringLiteral("An AUTOINCREMENT column cannot be added this way"), c.typePos);
    if (counter) *counter = true;
    return d + QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
  }
  if (decl->text) d += QStringLiteral(" COLLATE NOCASE");
  if (c.notNull) d += QStringLiteral(" NOT NULL");
  if (c.defaultValue) {
    const Frag v = WriteValue(*c.defaultValue, Scope{});
    d += QStringLiteral(" DEFAULT ") + Wrap(v, kAtom);
  }
  if (!c.constraintName.isEmpty() && (c.primaryKey || c.unique || !c.references.isEmpty())) {
    d += QStringLiteral(" CONSTRAINT ") + QuoteName(c.constraintName);
  }
  if (c.primaryKey) d += QStringLiteral(" PRIMARY KEY");
  if (c.unique) d += QStringLiteral(" UNIQUE");
  if (!c.references.isEmpty()) {
    d += QStringLiteral(" REFERENCES ") + QuoteName(c.references);
    if (!c.referenceColumns.isEmpty()) d += QStringLiteral(" (") + QuoteNames(c.referenceColumns) + QLatin1Char(')');
  }
  return d;
}

void Translator::WriteCreateTable(const Statement& s, JetTranslation& out) {
  // The primary key, from the columns and the table constraints.
  QStringList pk;
  for (const ColumnDef& c : s.columns) {
    if (c.primaryKey) pk << c.name;
  }
  for (const TableConstraint& k : s.constraints) {
    if (k.kind == TableConstraint::Kind::PrimaryKey) pk << k.columns;
  }
  // SQLite numbers rows itself only in an INTEGER PRIMARY KEY, so a Jet counter becomes the key;
  // a table whose key is something else cannot have one.
  const ColumnDef* counter = nullptr;
  for (const ColumnDef& c : s.columns) {
    const auto decl = SqliteDeclFromJetType(c.typeName, c.typeArgs);
    if (!decl) Fail(QStringLiteral("Unknown column type %1").arg(c.typeName), c.typePos);
    if (!decl->counter) continue;
    if (counter) Fail(QStringLiteral("A table can have only one AUTOINCREMENT column"), c.typePos);
    counter = &c;
  }
  if (counter && !pk.isEmpty() && !(pk.size() == 1 && SameName(pk[0], counter->name))) {
    Fail(QStringLiteral("The AUTOINCREMENT column %1 must be the table's primary key").arg(counter->name), counter->pos);
  }
  long long seed = 1;
  if (counter && !counter->typeArgs.empty()) {
    seed = counter->typeArgs[0];
    if (counter->typeArgs.size() > 1 && counter->typeArgs[1] != 1) {
      Fail(QStringLiteral("AUTOINCREMENT steps other than 1 are not supported"), counter->typePos);
    }
  }

  QStringList defs;
  for (const ColumnDef& c : s.columns) defs << WriteColumnDef(c, false, nullptr);
  for (const TableConstraint& k : s.constraints) {
    if (counter && k.kind == TableConstraint::Kind::PrimaryKey) continue;  // the counter column carries it
    QString d = k.name.isEmpty() ? QString() : QStringLiteral("CONSTRAINT ") + QuoteName(k.name) + QLatin1Char(' ');
    switch (k.kind) {
      case TableConstraint::Kind::PrimaryKey: d += QStringLiteral("PRIMARY KEY (") + QuoteNames(k.columns) + QLatin1Char(')'); break;
      case TableConstraint::Kind::Unique: d += QStringLiteral("UNIQUE (") + QuoteNames(k.columns) + QLatin1Char(')'); break;
      case TableConstraint::Kind::ForeignKey:
        d += QStringLiteral("FOREIGN KEY (") + QuoteNames(k.columns) + QStringLiteral(") REFERENCES ") +
             QuoteName(k.references);
        if (!k.referenceColumns.isEmpty()) d += QStringLiteral(" (") + QuoteNames(k.referenceColumns) + QLatin1Char(')');
        break;
    }
    defs << d;
  }
  out.statements << QStringLiteral("CREATE TABLE ") + QuoteName(s.table) + QStringLiteral(" (") +
                        defs.join(QStringLiteral(", ")) + QLatin1Char(')');
  if (seed != 1) {
    // The next number handed out is seq + 1.
    QStringList seq = s.table.mid(0, s.table.size() - 1);
    seq << QStringLiteral("sqlite_sequence");
    out.statements << QStringLiteral("INSERT INTO ") + QuoteName(seq) + QStringLiteral(" (name, seq) VALUES (") +
                          QuoteText(s.table.last()) + QStringLiteral(", %1)").arg(seed - 1);
    out.onFailure << QStringLiteral("DROP TABLE ") + QuoteName(s.table);
  }
}

Translator::RebuildPlan Translator::PlanRebuild(const QStringList& table, int pos) {
  const SchemaTable* st = LookupTable(table);
  if (!st) Fail(QStringLiteral("There is no table named %1").arg(table.join(QLatin1Char('.'))), pos);
  if (st->isView) Fail(QStringLiteral("%1 is a view, not a table").arg(st->name), pos);
  RebuildPlan plan;
  std::vector<std::pair<int, QString>> pk;
  for (const SchemaColumn& c : st->columns) {
    RebuildColumn r;
    r.name = c.name;
    r.declared = c.declaredType;
    r.collation = c.collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0 ? QString() : c.collation;
    r.notNull = c.notNull;
    r.defaultSql = c.defaultSql;
    r.autoIncrement = c.autoIncrement;
    plan.columns.push_back(r);
    if (c.primaryKey > 0) pk.emplace_back(c.primaryKey, c.name);
  }
  std::sort(pk.begin(), pk.end());
  for (const auto& p : pk) plan.primaryKey << p.second;
  std::vector<SchemaIndex> indexes;
  QStringList lookupName = table;
  lookupName.last() = st->name;
  schema_.Indexes(lookupName.join(QLatin1Char('.')), indexes);
  for (const SchemaIndex& ix : indexes) {
    if (ix.origin == QLatin1String("u")) plan.uniques.push_back(ix.columns);
    else if (ix.origin == QLatin1String("c") && !ix.sql.isEmpty()) plan.indexSql << ix.sql;
  }
  return plan;
}

// SQLite cannot change a column in place: the table is rebuilt under a work name, filled, the old
// one dropped and the new one renamed, all inside one savepoint. legacy_alter_table keeps the
// rename from re-checking views that name the table while it is briefly missing. Columns, keys,
// unique constraints, defaults, collations and indexes are carried over; foreign keys, CHECK
// constraints and triggers are not (the program's tables have none).
void Translator::WriteRebuild(const QStringList& table, const RebuildPlan& plan, JetTranslation& out) {
  const SchemaTable* st = LookupTable(table);
  const QString name = st ? st->name : table.last();
  QStringList work = table.mid(0, table.size() - 1);
  work << QStringLiteral("tl_rebuild_") + name;
  QStringList old = table.mid(0, table.size() - 1);
  old << name;

  QStringList defs;
  QStringList copy;
  const bool inlineKey = plan.primaryKey.size() == 1;
  for (const RebuildColumn& c : plan.columns) {
    QString d = QuoteName(c.name);
    if (!c.declared.isEmpty()) d += QLatin1Char(' ') + c.declared;
    if (inlineKey && SameName(plan.primaryKey[0], c.name)) {
      d += c.autoIncrement ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT") : QStringLiteral(" PRIMARY KEY");
    }
    if (!c.collation.isEmpty()) d += QStringLiteral(" COLLATE ") + c.collation;
    if (c.notNull) d += QStringLiteral(" NOT NULL");
    if (!c.defaultSql.isEmpty()) d += QStringLiteral(" DEFAULT (") + c.defaultSql + QLatin1Char(')');
    defs << d;
    if (c.copy) copy << QuoteName(c.name);
  }
  if (plan.primaryKey.size() > 1) defs << QStringLiteral("PRIMARY KEY (") + QuoteNames(plan.primaryKey) + QLatin1Char(')');
  for (const QStringList& u : plan.uniques) defs << QStringLiteral("UNIQUE (") + QuoteNames(u) + QLatin1Char(')');

  out.statements << QStringLiteral("SAVEPOINT \"tl_rebuild\"") << QStringLiteral("PRAGMA legacy_alter_table = ON")
                 << QStringLiteral("CREATE TABLE ") + QuoteName(work) + QStringLiteral(" (") +
                        defs.join(QStringLiteral(", ")) + QLatin1Char(')')
                 << QStringLiteral("INSERT INTO ") + QuoteName(work) + QStringLiteral(" (") + copy.join(QStringLiteral(", ")) +
                        QStringLiteral(") SELECT ") + copy.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                        QuoteName(old)
                 << QStringLiteral("DROP TABLE ") + QuoteName(old)
                 << QStringLiteral("ALTER TABLE ") + QuoteName(work) + QStringLiteral(" RENAME TO ") + QuoteName(name)
                 << QStringLiteral("PRAGMA legacy_alter_table = OFF");
  out.statements << plan.indexSql;
  out.statements << QStringLiteral("RELEASE \"tl_rebuild\"");
  out.onFailure = {QStringLiteral("ROLLBACK TO \"tl_rebuild\""), QStringLiteral("RELEASE \"tl_rebuild\""),
                   QStringLiteral("PRAGMA legacy_alter_table = OFF")};
}

void Translator::WriteAlter(const Statement& s, JetTranslation& out) {
  const QString table = QuoteName(s.table);
  switch (s.kind) {
    case StatementKind::AlterAddColumns: {
      bool rebuild = false;
      for (const ColumnDef& c : s.columns) {
        const auto decl = SqliteDeclFromJetType(c.typeName, c.typeArgs);
        if (!decl) Fail(QStringLiteral("Unknown column type %1").arg(c.typeName), c.typePos);
        // SQLite adds only plain columns; keys, counters and NOT NULL without a default need a rebuild.
        if (decl->counter || c.primaryKey || c.unique || (c.notNull && !c.defaultValue)) rebuild = true;
      }
      if (!rebuild) {
        for (const ColumnDef& c : s.columns) {
          out.statements << QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") +
                                WriteColumnDef(c, true, nullptr);
        }
        MakeAtomic(out);
        return;
      }
      RebuildPlan plan = PlanRebuild(s.table, s.pos);
      for (const ColumnDef& c : s.columns) {
        for (const RebuildColumn& r : plan.columns) {
          if (SameName(r.name, c.name)) Fail(QStringLiteral("The table already has a column named %1").arg(c.name), c.pos);
        }
        const auto decl = SqliteDeclFromJetType(c.typeName, c.typeArgs);
        RebuildColumn r;
        r.name = c.name;
        r.declared = decl->declared;
        r.collation = decl->text ? QStringLiteral("NOCASE") : QString();
        r.notNull = c.notNull;
        if (c.defaultValue) r.defaultSql = WriteValue(*c.defaultValue, Scope{}).sql;
        r.autoIncrement = decl->counter;
        r.copy = false;
        if (decl->counter || c.primaryKey) {
          if (!plan.primaryKey.isEmpty()) Fail(QStringLiteral("The table already has a primary key"), c.pos);
          plan.primaryKey = QStringList{c.name};
        }
        if (c.unique) plan.uniques.push_back(QStringList{c.name});
        plan.columns.push_back(r);
      }
      WriteRebuild(s.table, plan, out);
      return;
    }
    case StatementKind::AlterColumn: {
      const ColumnDef& c = s.columns.front();
      const auto decl = SqliteDeclFromJetType(c.typeName, c.typeArgs);
      if (!decl) Fail(QStringLiteral("Unknown column type %1").arg(c.typeName), c.typePos);
      RebuildPlan plan = PlanRebuild(s.table, s.pos);
      RebuildColumn* col = nullptr;
      for (RebuildColumn& r : plan.columns) {
        if (SameName(r.name, c.name)) col = &r;
      }
      if (!col) Fail(QStringLiteral("The table has no column named %1").arg(c.name), c.pos);
      const bool isKey = plan.primaryKey.size() == 1 && SameName(plan.primaryKey[0], c.name);
      if ((decl->counter || c.primaryKey) && !plan.primaryKey.isEmpty() && !isKey) {
        Fail(QStringLiteral("The table already has a primary key"), c.pos);
      }
      col->declared = decl->declared;
      col->collation = decl->text ? QStringLiteral("NOCASE") : QString();
      col->notNull = c.notNull;
      if (c.defaultValue) col->defaultSql = WriteValue(*c.defaultValue, Scope{}).sql;
      col->autoIncrement = decl->counter;
      if (decl->counter || c.primaryKey) plan.primaryKey = QStringList{col->name};
      if (c.unique) plan.uniques.push_back(QStringList{col->name});
      WriteRebuild(s.table, plan, out);
      return;
    }
    case StatementKind::AlterDropColumns:
      for (const QString& c : s.names) {
        out.statements << QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") + QuoteName(c);
      }
      MakeAtomic(out);
      return;
    case StatementKind::AlterAddConstraint: {
      const TableConstraint& k = s.constraints.front();
      if (k.kind == TableConstraint::Kind::ForeignKey) {
        Fail(QStringLiteral("Adding a foreign key to an existing table is not supported"), k.pos);
      }
      if (k.kind == TableConstraint::Kind::Unique) {
        // A unique index enforces exactly what the constraint would, and can be dropped by name.
        const QString name = k.name.isEmpty() ? s.table.last() + QLatin1Char('_') + k.columns.join(QLatin1Char('_')) : k.name;
        QStringList index = s.table.mid(0, s.table.size() - 1);
        index << name;
        out.statements << QStringLiteral("CREATE UNIQUE INDEX ") + QuoteName(index) + QStringLiteral(" ON ") +
                              QuoteName(s.table.last()) + QStringLiteral(" (") + QuoteNames(k.columns) + QLatin1Char(')');
        return;
      }
      RebuildPlan plan = PlanRebuild(s.table, s.pos);
      if (!plan.primaryKey.isEmpty()) Fail(QStringLiteral("The table already has a primary key"), k.pos);
      plan.primaryKey = k.columns;
      WriteRebuild(s.table, plan, out);
      return;
    }
    case StatementKind::AlterDropConstraint: {
      std::vector<SchemaIndex> indexes;
      schema_.Indexes(s.table.join(QLatin1Char('.')), indexes);
      for (const SchemaIndex& ix : indexes) {
        if (ix.origin == QLatin1String("c") && SameName(ix.name, s.name)) {
          QStringList index = s.table.mid(0, s.table.size() - 1);
          index << ix.name;
          out.statements << QStringLiteral("DROP INDEX ") + QuoteName(index);
          return;
        }
      }
      Fail(QStringLiteral("The table has no constraint named %1 that can be dropped").arg(s.name), s.pos);
    }
    case StatementKind::AlterRename:
      if (!s.names.isEmpty()) {
        out.statements << QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" RENAME COLUMN ") +
                              QuoteName(s.names.first()) + QStringLiteral(" TO ") + QuoteName(s.name);
        return;
      }
      out.statements << QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" RENAME TO ") + QuoteName(s.name);
      return;
    default:
      break;
  }
}

void Translator::WriteCreateIndex(const Statement& s, JetTranslation& out) {
  QStringList cols;
  for (const IndexColumn& c : s.indexColumns) cols << QuoteName(c.name) + (c.desc ? QStringLiteral(" DESC") : QString());
  if (s.primaryIndex) {
    // A primary key cannot be added to an SQLite table in place.
    RebuildPlan plan = PlanRebuild(s.table, s.pos);
    if (!plan.primaryKey.isEmpty()) Fail(QStringLiteral("The table already has a primary key"), s.pos);
    for (const IndexColumn& c : s.indexColumns) plan.primaryKey << c.name;
    WriteRebuild(s.table, plan, out);
    return;
  }
  QStringList index = s.table.mid(0, s.table.size() - 1);
  index << s.name;
  out.statements << QStringLiteral("CREATE ") + (s.unique ? QStringLiteral("UNIQUE ") : QString()) +
                        QStringLiteral("INDEX ") + QuoteName(index) + QStringLiteral(" ON ") + QuoteName(s.table.last()) +
                        QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void Translator::WriteInsert(const Statement& s, JetTranslation& out) {
  QString sql = QStringLiteral("INSERT INTO ") + QuoteName(s.table);
  if (!s.names.isEmpty()) sql += QStringLiteral(" (") + QuoteNames(s.names) + QLatin1Char(')');
  if (s.query) {
    sql += QLatin1Char(' ') + WriteQuery(*s.query, nullptr, false).sql;
  } else {
    QStringList values;
    const Scope none;
    for (const ExprPtr& v : s.values) values << WriteValue(*v, none).sql;
    sql += QStringLiteral(" VALUES (") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  out.statements << sql;
}

void Translator::WriteUpdate(const Statement& s, JetTranslation& out) {
  Scope sc;
  const QString from = WriteFrom(*s.source, sc);
  if (s.source->kind == TableRef::Kind::Table) {
    QStringList sets;
    for (const Assignment& a : s.assignments) {
      sets << QuoteName(a.column.last()) + QStringLiteral(" = ") + WriteValue(*a.value, sc).sql;
    }
    QString sql = QStringLiteral("UPDATE ") + from + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
    if (s.where) sql += QStringLiteral(" WHERE ") + WriteCond(*s.where, sc).sql;
    out.statements << sql;
    return;
  }
  // Jet updates through a join (any kind, LEFT JOIN included: unmatched rows get Nulls). The join is
  // evaluated once with the target's rowid alongside the new values, and the target updated by rowid.
  const Source* target = nullptr;
  for (const Assignment& a : s.assignments) {
    const Source* src = nullptr;
    if (a.column.size() >= 2) {
      const QString& q = a.column.at(a.column.size() - 2);
      for (const Source& candidate : sc.sources) {
        if (SameName(candidate.alias, q)) src = &candidate;
      }
      if (!src) Fail(QStringLiteral("%1 is not a table of the UPDATE").arg(q), a.pos);
    } else {
      const auto r = Resolve(QStringList{a.column.last()}, sc);
      if (!r.col) {
        Fail(QStringLiteral("Cannot tell which table the column %1 belongs to; write it as [table].[column]")
                 .arg(a.column.last()),
             a.pos);
      }
      src = r.source;
    }
    if (target && target != src) Fail(QStringLiteral("An UPDATE can change the columns of one table only"), a.pos);
    target = src;
  }
  if (!target->isTable) Fail(QStringLiteral("Only a table can be updated"), s.pos);
  QStringList values;
  QStringList sets;
  for (size_t i = 0; i < s.assignments.size(); ++i) {
    const QString v = QStringLiteral("tl_v%1").arg(i + 1);
    values << WriteValue(*s.assignments[i].value, sc).sql + QStringLiteral(" AS ") + QuoteName(v);
    sets << QuoteName(s.assignments[i].column.last()) + QStringLiteral(" = \"tl_u\".") + QuoteName(v);
  }
  QString inner = QStringLiteral("SELECT ") + QuoteName(target->alias) + QStringLiteral(".rowid AS \"tl_rowid\", ") +
                  values.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from;
  if (s.where) inner += QStringLiteral(" WHERE ") + WriteCond(*s.where, sc).sql;
  out.statements << QStringLiteral("UPDATE ") + QuoteName(target->tableName) + QStringLiteral(" SET ") +
                        sets.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + inner +
                        QStringLiteral(") AS \"tl_u\" WHERE ") + QuoteName(target->tableName.last()) +
                        QStringLiteral(".rowid = \"tl_u\".\"tl_rowid\"");
}

void Translator::WriteDelete(const Statement& s, JetTranslation& out) {
  Scope sc;
  const QString from = WriteFrom(*s.source, sc);
  const QString where = s.where ? QStringLiteral(" WHERE ") + WriteCond(*s.where, sc).sql : QString();
  if (s.source->kind == TableRef::Kind::Table) {
    out.statements << QStringLiteral("DELETE FROM ") + from + where;
    return;
  }
  if (s.deleteTarget.isEmpty()) {
    Fail(QStringLiteral("Name the table to delete from: DELETE [table].* FROM ..."), s.pos);
  }
  const Source* target = nullptr;
  for (const Source& src : sc.sources) {
    if (SameName(src.alias, s.deleteTarget.last())) target = &src;
  }
  if (!target) Fail(QStringLiteral("%1 is not a table of the DELETE").arg(s.deleteTarget.last()), s.pos);
  if (!target->isTable) Fail(QStringLiteral("Only rows of a table can be deleted"), s.pos);
  out.statements << QStringLiteral("DELETE FROM ") + QuoteName(target->tableName) + QStringLiteral(" WHERE rowid IN (SELECT ") +
                        QuoteName(target->alias) + QStringLiteral(".rowid FROM ") + from + where + QLatin1Char(')');
}

}  // namespace jet

namespace {

// The first word of a statement, after blanks and SQL comments.
QString FirstWord(const QString& sql) {
  qsizetype i = 0;
  const qsizetype n = sql.size();
  while (i < n) {
    if (sql.at(i).isSpace()) {
      ++i;
    } else if (sql.mid(i, 2) == QLatin1String("--")) {
      while (i < n && sql.at(i) != QLatin1Char('\n')) ++i;
    } else if (sql.mid(i, 2) == QLatin1String("/*")) {
      const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
      i = close < 0 ? n : close + 2;
    } else {
      break;
    }
  }
  qsizetype j = i;
  while (j < n && (sql.at(j).isLetter() || sql.at(j) == QLatin1Char('_'))) ++j;
  return sql.mid(i, j - i);
}

// "INSERT INTO t [(c, ...)] VALUES (v, ...)" whose values are all plain numbers and texts, written
// straight from its tokens exactly as the full translation writes it (names quoted, numbers as
// written, texts in single quotes). A script's block of INSERTs otherwise spends most of its
// translation building and typing expressions that are copied unchanged. Anything else (a
// reserved word as a name, Null, a sign, an expression, a SELECT, an error to report) is nullopt
// and takes the full parse.
std::optional<QString> PlainInsert(const QString& sql) {
  const jet::LexResult lex = jet::LexJetSql(sql);
  if (!lex.ok || lex.tokens.empty()) return std::nullopt;
  const std::vector<jet::Token>& t = lex.tokens;
  size_t i = 0;  // t ends with its End token, which nothing below accepts
  auto word = [&](QLatin1String w) {
    const jet::Token& k = t[i];
    if (k.kind != jet::TokenKind::Name || k.quoted || k.text.compare(w, Qt::CaseInsensitive) != 0) return false;
    ++i;
    return true;
  };
  auto symbol = [&](QLatin1String s) {
    if (t[i].kind != jet::TokenKind::Symbol || t[i].text != s) return false;
    ++i;
    return true;
  };
  // [schema.]name, as the parser reads one.
  auto name = [&](QStringList& parts) {
    if (t[i].kind != jet::TokenKind::Name || jet::IsReservedName(t[i])) return false;
    parts << t[i++].text;
    while (t[i].kind == jet::TokenKind::Symbol && t[i].text == QLatin1String(".") && t[i + 1].kind == jet::TokenKind::Name) {
      ++i;
      if (jet::IsReservedName(t[i])) return false;
      parts << t[i++].text;
    }
    return true;
  };
  if (!word(QLatin1String("INSERT")) || !word(QLatin1String("INTO"))) return std::nullopt;
  QStringList table;
  if (!name(table)) return std::nullopt;
  QString out = QStringLiteral("INSERT INTO ") + jet::QuoteName(table);
  if (symbol(QLatin1String("("))) {
    QStringList names;
    do {
      QStringList parts;
      if (!name(parts)) return std::nullopt;
      names << jet::QuoteName(parts.last());
    } while (symbol(QLatin1String(",")));
    if (!symbol(QLatin1String(")"))) return std::nullopt;
    out += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  if (!word(QLatin1String("VALUES")) || !symbol(QLatin1String("("))) return std::nullopt;
  out += QStringLiteral(" VALUES (");
  bool first = true;
  do {
    const jet::Token& v = t[i];
    if (v.kind == jet::TokenKind::Number) {
      if (!first) out += QStringLiteral(", ");
      out += v.text;
    } else if (v.kind == jet::TokenKind::String) {
      if (!first) out += QStringLiteral(", ");
      out += jet::QuoteText(v.text);
    } else {
      return std::nullopt;
    }
    first = false;
    ++i;
  } while (symbol(QLatin1String(",")));
  if (!symbol(QLatin1String(")"))) return std::nullopt;
  symbol(QLatin1String(";"));
  if (t[i].kind != jet::TokenKind::End) return std::nullopt;
  return out + QLatin1Char(')');
}

}  // namespace

JetTranslation TranslateJetSql(const QString& sql, const SchemaLookup& schema) {
  JetTranslation out;
  const QString first = FirstWord(sql);
  if (first.compare(QLatin1String("WITH"), Qt::CaseInsensitive) == 0 ||
      first.compare(QLatin1String("PRAGMA"), Qt::CaseInsensitive) == 0) {
    QString text = sql.trimmed();
    while (text.endsWith(QLatin1Char(';'))) text = text.chopped(1).trimmed();
    out.ok = true;
    out.statements = QStringList{text};
    return out;
  }
  if (first.compare(QLatin1String("INSERT"), Qt::CaseInsensitive) == 0) {
    if (std::optional<QString> plain = PlainInsert(sql)) {
      out.ok = true;
      out.statements = QStringList{*plain};
      return out;
    }
  }
  jet::ParseResult parsed = jet::ParseJetSql(sql);
  if (!parsed.ok) {
    out.error = parsed.error;
    out.errorPos = parsed.errorPos;
    return out;
  }
  try {
    jet::Translator translator(schema);
    out = translator.Translate(parsed.statement);
  } catch (const jet::TranslateError& e) {
    out = JetTranslation{};
    out.error = e.message;
    out.errorPos = e.pos;
  }
  return out;
}

}  // namespace tl
