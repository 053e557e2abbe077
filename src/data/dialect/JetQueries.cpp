// Queries and expressions of the Jet-to-SQLite translator (see data/JetTranslator.h).

#include "data/dialect/JetTranslator.h"

#include <QHash>
#include <QSet>
#include <QLocale>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cstdint>
#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

namespace tl::jet {

// ----- types -----------------------------------------------------------------------------------

ColType ColType::Of(int adoType, long size, int precision, int scale) {
  // Every literal and operator asks for its type, and the answer goes through the declared type
  // text and back (a formatted string parsed again): it is remembered per thread, keyed by the
  // arguments, which alone decide it.
  struct Key {
    int type;
    long size;
    int precision;
    int scale;
    bool operator<(const Key& o) const {
      return std::tie(type, size, precision, scale) < std::tie(o.type, o.size, o.precision, o.scale);
    }
  };
  thread_local std::map<Key, AdoColumnType> known;
  const Key key{adoType, size, precision, scale};
  auto it = known.find(key);
  if (it == known.end()) {
    if (known.size() >= 256) known.clear();  // sizes come from statements: keep it small
    it = known.emplace(key, AdoTypeOfDeclared(SqliteDeclaredType(adoType, size, precision, scale))).first;
  }
  ColType t;
  t.ado = it->second;
  return t;
}

ColType ColType::Declared(const QString& declaredType) {
  ColType t;
  t.declared = declaredType;
  t.fromSource = true;
  t.ado = AdoTypeOfDeclared(declaredType);
  return t;
}

bool ColType::IsText() const {
  if (IsTextAdoType(ado.type)) return true;
  return fromSource && !declared.trimmed().isEmpty() && AffinityOfDeclared(declared) == SqliteAffinity::Text;
}

bool ColType::IsDay() const {
  if (!fromSource || !IsDateAdoType(ado.type)) return false;
  QString base = declared.trimmed();
  if (const qsizetype paren = base.indexOf(QLatin1Char('(')); paren >= 0) base.truncate(paren);
  return base.trimmed().compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0;
}

ColType BranchesType(const std::vector<const ColType*>& branches) {
  const ColType* first = nullptr;
  bool timeOfDay = false;
  for (const ColType* b : branches) {
    if (!b || !b->Known()) continue;
    if (!first) first = b;
    if (b->IsDate() && !b->IsDay()) timeOfDay = true;
  }
  if (!first) return ColType::None();
  if (first->IsDay() && timeOfDay) return ColType::Of(adDate);
  return *first;
}

QString ColType::DeclaredText() const {
  if (fromSource) return declared;
  if (!Known()) return QString();
  return SqliteDeclaredType(ado.type, ado.definedSize, ado.precision, ado.numericScale);
}

// ----- text helpers ----------------------------------------------------------------------------

QString QuoteName(const QString& name) {
  QString q = name;
  q.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

QString QuoteName(const QStringList& parts) {
  QStringList quoted;
  for (const QString& p : parts) quoted << QuoteName(p);
  return quoted.join(QLatin1Char('.'));
}

QString QuoteText(const QString& text) {
  QString q = text;
  q.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QString Wrap(const Frag& f, int minPrec) {
  return f.prec >= minPrec ? f.sql : QLatin1Char('(') + f.sql + QLatin1Char(')');
}

namespace {

bool SameNameNoCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A comparison's 1/0 used as a value must read as Jet's -1/0.
Frag AsValue(const Frag& f) {
  if (!f.sqlBool) return f;
  return Frag{QStringLiteral("-(") + f.sql + QLatin1Char(')'), kUnary, f.type, false};
}

QString NoCase(const Frag& f) { return Wrap(f, kUnary) + QStringLiteral(" COLLATE NOCASE"); }

// A date compared with a text literal: the database would compare a date number with a text and
// never find a row, so the statement fails, as Jet fails it, and says how a date is written.
void RefuseTextAsDate(const Frag& value, const Expr& other) {
  if (!value.type.IsDate() || other.kind != ExprKind::String) return;
  Translator::Fail(QStringLiteral("Data type mismatch in criteria expression: a date compared with the text \"%1\". "
                                  "Write a date between # signs: #2025-12-31# or, month first, #12/31/2025#.")
                       .arg(other.text),
                   other.pos);
}

// Logic operands as SQLite truth values (1/0/NULL): a -1/0 value compared with 0.
Frag AsTruth(const Frag& f) {
  if (f.sqlBool) return f;
  return Frag{Wrap(f, kCmp + 1) + QStringLiteral(" <> 0"), kCmp, ColType::Of(adBoolean), true};
}

// An OLE date as an SQLite REAL literal that reads back exactly.
QString DateLiteral(double ole) {
  QString s = QString::number(ole, 'g', QLocale::FloatingPointShortest);
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QLatin1String(".0");
  return ole < 0 ? QLatin1Char('(') + s + QLatin1Char(')') : s;
}

// Function names that SQLite would read as keywords (Left, Right, IsNull ...) are quoted.
QString FunctionName(const QString& name) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  const QByteArray utf8 = name.toUtf8();
  if (plain.match(name).hasMatch() && !sqlite3_keyword_check(utf8.constData(), static_cast<int>(utf8.size()))) {
    return name;
  }
  return QuoteName(name);
}

bool IsAggregateName(const QString& upper) {
  static const QSet<QString> names = {"COUNT", "SUM", "AVG", "MIN", "MAX", "FIRST", "LAST",
                                      "STDEV", "STDEVP", "VAR", "VARP"};
  return names.contains(upper);
}

bool HasAggregate(const Expr& e) {
  // A window function over an aggregate's name (Sum(x) OVER ...) groups nothing.
  if (e.kind == ExprKind::Function && !e.window && IsAggregateName(e.text.toUpper())) return true;
  for (const ExprPtr& a : e.args) {
    if (a && HasAggregate(*a)) return true;
  }
  return false;
}

// What a function returns, for SELECT ... INTO.
enum class FnType { Unknown, Long, Short, Byte, Double, Single, Currency, Date, Bool, Text, ArgType, SumType,
                    FirstKnown, IifType };

FnType FunctionType(const QString& upper) {
  static const QHash<QString, FnType> types = [] {
    QHash<QString, FnType> h;
    auto set = [&h](std::initializer_list<const char*> names, FnType t) {
      for (const char* n : names) h.insert(QString::fromLatin1(n), t);
    };
    set({"COUNT", "CLNG", "DATEDIFF", "LEN", "INSTR", "INSTRREV", "ASC", "ASCW", "STRCOMP"}, FnType::Long);
    set({"CINT", "YEAR", "MONTH", "DAY", "WEEKDAY", "HOUR", "MINUTE", "SECOND", "DATEPART", "SGN"}, FnType::Short);
    set({"CBYTE"}, FnType::Byte);
    set({"AVG", "STDEV", "STDEVP", "VAR", "VARP", "CDBL", "CDEC", "VAL", "SQR", "EXP", "LOG", "SIN", "COS", "TAN",
         "ATN", "TIMER"},
        FnType::Double);
    set({"CSNG", "RND"}, FnType::Single);
    set({"CCUR"}, FnType::Currency);
    set({"CDATE", "CVDATE", "DATESERIAL", "DATEVALUE", "TIMESERIAL", "TIMEVALUE", "DATEADD", "NOW", "DATE", "TIME"},
        FnType::Date);
    set({"CBOOL", "ISNULL", "ISNUMERIC", "ISDATE"}, FnType::Bool);
    set({"UCASE", "LCASE", "LEFT", "RIGHT", "MID", "TRIM", "LTRIM", "RTRIM", "REPLACE", "SPACE", "STRING",
         "STRREVERSE", "CHR", "CHRW", "FORMAT", "STR", "HEX", "OCT", "WEEKDAYNAME", "MONTHNAME", "CSTR"},
        FnType::Text);
    set({"MIN", "MAX", "FIRST", "LAST", "CVAR", "INT", "FIX", "ABS", "ROUND", "LEAD", "LAG", "FIRST_VALUE",
         "LAST_VALUE"},
        FnType::ArgType);
    set({"ROW_NUMBER", "RANK", "DENSE_RANK", "NTILE"}, FnType::Long);
    set({"SUM"}, FnType::SumType);
    set({"NZ", "SWITCH", "CHOOSE"}, FnType::FirstKnown);
    set({"IIF"}, FnType::IifType);
    return h;
  }();
  return types.value(upper, FnType::Unknown);
}

// The wider of two whole-number types, at least a Long: a sum, difference or product of whole
// numbers stays whole (an invoice number plus one is the next invoice number, not a real).
// None when either is not a whole number.
std::optional<ColType> WholeResult(const ColType& l, const ColType& r) {
  auto rank = [](int t) {
    switch (t) {
      case adTinyInt: case adUnsignedTinyInt: case adSmallInt: case adUnsignedSmallInt: case adInteger: return 1;
      case adUnsignedInt: case adBigInt: case adUnsignedBigInt: return 2;
      default: return 0;
    }
  };
  const int a = rank(l.ado.type), b = rank(r.ado.type);
  if (a == 0 || b == 0) return std::nullopt;
  return ColType::Of(std::max(a, b) == 2 ? adBigInt : adInteger);
}

// The scale of a fixed-point type with decimals (DECIMAL(p,s), s of 1 or more); none for every
// other type. SQLite adds such values as doubles, so a total carries a tail (1388634807.799994)
// unless it is rounded back to the scale the column promises.
std::optional<int> FixedScale(const ColType& t) {
  if (t.ado.type != adNumeric && t.ado.type != adDecimal) return std::nullopt;
  const int s = t.ado.numericScale;
  if (s < 1 || s > 28) return std::nullopt;
  return s;
}

// A fixed-point type without decimals (DECIMAL(p,0)): whole numbers, stored as SQLite integers or
// reals.
bool FixedWhole(const ColType& t) {
  return (t.ado.type == adNumeric || t.ado.type == adDecimal) && t.ado.numericScale == 0;
}

// The type of a total of fixed-point values: the scale, and room for the digits a total adds.
ColType FixedType(int scale, int precision) {
  return ColType::Of(adNumeric, 0, precision <= 38 ? std::max(28, precision) : 28, scale);
}

// A sum, average or difference of fixed-point values: rounded to the scale by the dialect's Round
// (half to even, JetFunctions.cpp), declared with it.
Frag FixedResult(const QString& sql, int scale, int precision) {
  return Frag{QStringLiteral("Round(") + sql + QStringLiteral(", ") + QString::number(scale) + QLatin1Char(')'), kAtom,
              FixedType(scale, precision), false};
}

// A sum or difference of two numbers of which one is fixed-point with decimals and the other
// fixed-point (DECIMAL(10,0) included) or whole: the larger scale. None otherwise (a double makes
// the result a double).
std::optional<int> FixedPairScale(const ColType& l, const ColType& r) {
  const std::optional<int> a = FixedScale(l), b = FixedScale(r);
  if (!a && !b) return std::nullopt;
  const bool wholeOrFixed =
      (a || FixedWhole(l) || WholeResult(l, l)) && (b || FixedWhole(r) || WholeResult(r, r));
  if (!wholeOrFixed) return std::nullopt;
  return std::max(a.value_or(0), b.value_or(0));
}

ColType TextResult(const std::vector<Frag>& args) {
  for (const Frag& a : args) {
    if (a.type.IsMemo()) return ColType::Of(adLongVarWChar);
  }
  return ColType::Of(adVarWChar, 255);
}

}  // namespace

// ----- names -----------------------------------------------------------------------------------

const SchemaTable* Translator::LookupTable(const QStringList& name) {
  const QString key = name.join(QLatin1Char('.')).toLower();
  auto it = tables_.find(key);
  if (it == tables_.end()) {
    SchemaTable t;
    std::optional<SchemaTable> found;
    if (schema_.Table(name.join(QLatin1Char('.')), t)) found = std::move(t);
    it = tables_.emplace(key, std::move(found)).first;
  }
  return it->second ? &*it->second : nullptr;
}

Translator::Resolved Translator::Resolve(const QStringList& parts, const Scope& sc) const {
  const QString& column = parts.last();
  for (const Scope* s = &sc; s; s = s->parent) {
    if (parts.size() == 1) {
      const Source* unknown = nullptr;
      for (const Source& src : s->sources) {
        for (const OutCol& col : src.cols) {
          if (SameNameNoCase(col.name, column)) return {&src, &col};
        }
        if (!src.known && !unknown) unknown = &src;
      }
      // The column may well be one of a source whose columns are not known.
      if (unknown) return {unknown, nullptr};
    } else {
      const QString& qualifier = parts.at(parts.size() - 2);
      for (const Source& src : s->sources) {
        if (!SameNameNoCase(src.alias, qualifier)) continue;
        for (const OutCol& col : src.cols) {
          if (SameNameNoCase(col.name, column)) return {&src, &col};
        }
        return {&src, nullptr};
      }
    }
  }
  return {};
}

// ----- expressions -----------------------------------------------------------------------------

Frag Translator::WriteValue(const Expr& e, const Scope& sc) { return AsValue(WriteExpr(e, sc)); }

Frag Translator::WriteCond(const Expr& e, const Scope& sc) { return WriteExpr(e, sc); }

Frag Translator::WriteExpr(const Expr& e, const Scope& sc) {
  const Nest nest(*this, e.pos);
  switch (e.kind) {
    case ExprKind::Number: {
      const bool whole = !e.text.contains(QLatin1Char('.')) && !e.text.contains(QLatin1Char('e'), Qt::CaseInsensitive);
      bool ok = false;
      const qlonglong v = whole ? e.text.toLongLong(&ok) : 0;
      const bool isLong = ok && v <= INT32_MAX;
      return Frag{e.text, kAtom, ColType::Of(isLong ? adInteger : adDouble), false};
    }
    case ExprKind::String:
      return Frag{QuoteText(e.text), kAtom, ColType::Of(adVarWChar, 255), false};
    case ExprKind::Date:
      return Frag{DateLiteral(e.number), kAtom, ColType::Of(adDate), false};
    case ExprKind::Boolean:
      return Frag{e.number != 0 ? QStringLiteral("-1") : QStringLiteral("0"), e.number != 0 ? kUnary : kAtom,
                  ColType::Of(adBoolean), false};
    case ExprKind::Null:
      return Frag{QStringLiteral("NULL"), kAtom, ColType::None(), false};
    case ExprKind::Star:
      Fail(QStringLiteral("\"*\" is only allowed in Count(*)"), e.pos);
    case ExprKind::Column: {
      const Resolved r = Resolve(e.parts, sc);
      if (used_) used_->insert(r.source);
      return Frag{QuoteName(e.parts), kAtom, r.col ? r.col->type : ColType::None(), false};
    }
    case ExprKind::Function:
      return WriteFunction(e, sc);
    case ExprKind::Unary: {
      if (e.op == Op::Not) {
        const Frag c = WriteCond(*e.args[0], sc);
        return Frag{QStringLiteral("NOT ") + Wrap(c, kNot), kNot, ColType::Of(adBoolean), true};
      }
      const Frag v = WriteValue(*e.args[0], sc);
      if (e.op == Op::Plus) return v;
      const ColType t = v.type.IsNonText() && !v.type.IsDate() && v.type.ado.type != adBoolean ? v.type
                                                                                                : ColType::Of(adDouble);
      return Frag{QLatin1Char('-') + Wrap(v, kAtom), kUnary, t, false};
    }
    case ExprKind::Binary:
      return WriteBinary(e, sc);
    case ExprKind::Like: {
      const Frag v = WriteValue(*e.args[0], sc);
      const Frag p = WriteValue(*e.args[1], sc);
      // JetLike answers Jet's -1/0/Null, so it serves as a value and as a condition alike.
      const Frag like{QStringLiteral("JetLike(") + v.sql + QStringLiteral(", ") + p.sql + QLatin1Char(')'), kAtom,
                      ColType::Of(adBoolean), false};
      if (!e.negated) return like;
      return Frag{QStringLiteral("NOT ") + like.sql, kNot, ColType::Of(adBoolean), true};
    }
    case ExprKind::Between: {
      const Frag v = WriteValue(*e.args[0], sc);
      const Frag lo = WriteValue(*e.args[1], sc);
      const Frag hi = WriteValue(*e.args[2], sc);
      RefuseTextAsDate(v, *e.args[1]);
      RefuseTextAsDate(v, *e.args[2]);
      const bool nocase = !v.type.IsNonText() && !lo.type.IsNonText() && !hi.type.IsNonText();
      const QString sql = (nocase ? NoCase(v) : Wrap(v, kCmp + 1)) +
                          (e.negated ? QStringLiteral(" NOT BETWEEN ") : QStringLiteral(" BETWEEN ")) +
                          Wrap(lo, kCmp + 1) + QStringLiteral(" AND ") + Wrap(hi, kCmp + 1);
      return Frag{sql, kCmp, ColType::Of(adBoolean), true};
    }
    case ExprKind::InList: {
      const Frag v = WriteValue(*e.args[0], sc);
      QStringList items;
      bool allNonText = true;
      for (size_t i = 1; i < e.args.size(); ++i) {
        const Frag f = WriteValue(*e.args[i], sc);
        RefuseTextAsDate(v, *e.args[i]);
        allNonText = allNonText && f.type.IsNonText();
        items << f.sql;
      }
      const bool nocase = !v.type.IsNonText() && !allNonText;
      const QString sql = (nocase ? NoCase(v) : Wrap(v, kCmp + 1)) +
                          (e.negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) +
                          items.join(QStringLiteral(", ")) + QLatin1Char(')');
      return Frag{sql, kCmp, ColType::Of(adBoolean), true};
    }
    case ExprKind::InQuery: {
      const Frag v = WriteValue(*e.args[0], sc);
      const QueryOut sub = WriteQuery(*e.query, &sc, false);
      if (!sub.opaque && sub.cols.size() != 1) Fail(QStringLiteral("The subquery of IN must return one column"), e.pos);
      const bool nocase = !v.type.IsNonText() && (sub.cols.empty() || !sub.cols[0].type.IsNonText());
      const QString sql = (nocase ? NoCase(v) : Wrap(v, kCmp + 1)) +
                          (e.negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) + sub.sql +
                          QLatin1Char(')');
      return Frag{sql, kCmp, ColType::Of(adBoolean), true};
    }
    case ExprKind::IsNull: {
      const Frag v = WriteValue(*e.args[0], sc);
      return Frag{Wrap(v, kCmp + 1) + (e.negated ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL")), kCmp,
                  ColType::Of(adBoolean), true};
    }
    case ExprKind::Exists: {
      const QueryOut sub = WriteQuery(*e.query, &sc, false);
      return Frag{QStringLiteral("EXISTS (") + sub.sql + QLatin1Char(')'), kAtom, ColType::Of(adBoolean), true};
    }
    case ExprKind::Subquery: {
      const QueryOut sub = WriteQuery(*e.query, &sc, false);
      if (!sub.opaque && sub.cols.size() != 1) Fail(QStringLiteral("A subquery used as a value must return one column"), e.pos);
      return Frag{QLatin1Char('(') + sub.sql + QLatin1Char(')'), kAtom,
                  sub.cols.empty() ? ColType::None() : sub.cols[0].type, false};
    }
  }
  Fail(QStringLiteral("Unsupported expression"), e.pos);
}

Frag Translator::WriteFunction(const Expr& e, const Scope& sc) {
  const QString upper = e.text.toUpper();
  std::vector<Frag> args;
  QStringList argSql;
  for (size_t i = 0; i < e.args.size(); ++i) {
    const Expr& a = *e.args[i];
    if (a.kind == ExprKind::Star) {
      if (upper != QLatin1String("COUNT")) Fail(QStringLiteral("\"*\" is only allowed in Count(*)"), a.pos);
      args.push_back(Frag{QStringLiteral("*"), kAtom, ColType::None(), false});
    } else {
      // IIf tests its condition for truth; SQLite's 1 and Jet's -1 are both true there.
      args.push_back(upper == QLatin1String("IIF") && i == 0 ? WriteCond(a, sc) : WriteValue(a, sc));
    }
    argSql << args.back().sql;
  }
  QString sql = FunctionName(e.text) + QLatin1Char('(') + (e.distinct ? QStringLiteral("DISTINCT ") : QString()) +
                argSql.join(QStringLiteral(", ")) + QLatin1Char(')');
  if (e.window) {
    QStringList over;
    if (!e.partitionBy.empty()) {
      QStringList by;
      for (const ExprPtr& x : e.partitionBy) by << WriteValue(*x, sc).sql;
      over << QStringLiteral("PARTITION BY ") + by.join(QStringLiteral(", "));
    }
    if (!e.windowOrder.empty()) {
      QStringList by;
      for (size_t i = 0; i < e.windowOrder.size(); ++i)
        by << WriteValue(*e.windowOrder[i], sc).sql + (e.windowDesc[i] ? QStringLiteral(" DESC") : QString());
      over << QStringLiteral("ORDER BY ") + by.join(QStringLiteral(", "));
    }
    sql += QStringLiteral(" OVER (") + over.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  ColType t;
  auto firstKnown = [&](size_t from, size_t step) {
    std::vector<const ColType*> branches;
    for (size_t i = from; i < args.size(); i += step) branches.push_back(&args[i].type);
    return BranchesType(branches);
  };
  switch (FunctionType(upper)) {
    case FnType::Unknown: break;
    case FnType::Long: t = ColType::Of(adInteger); break;
    case FnType::Short: t = ColType::Of(adSmallInt); break;
    case FnType::Byte: t = ColType::Of(adUnsignedTinyInt); break;
    case FnType::Double: t = ColType::Of(adDouble); break;
    case FnType::Single: t = ColType::Of(adSingle); break;
    case FnType::Currency: t = ColType::Of(adCurrency); break;
    case FnType::Date: t = ColType::Of(adDate); break;
    case FnType::Bool: t = ColType::Of(adBoolean); break;
    case FnType::Text: t = TextResult(args); break;
    case FnType::ArgType:
      if (!args.empty()) t = args[0].type;
      // Int, Fix, Abs and Round of a text or date give a number.
      if ((upper == QLatin1String("INT") || upper == QLatin1String("FIX") || upper == QLatin1String("ABS") ||
           upper == QLatin1String("ROUND")) && t.Known() && !IsNumberAdoType(t.ado.type)) {
        t = ColType::Of(adDouble);
      }
      break;
    case FnType::SumType:
      t = !args.empty() && args[0].type.ado.type == adCurrency ? ColType::Of(adCurrency) : ColType::Of(adDouble);
      break;
    case FnType::FirstKnown:
      // Nz(value, default): the value's type first; Switch(cond, value, ...): the values;
      // Choose(index, value, ...): the values.
      t = upper == QLatin1String("NZ") ? firstKnown(0, 1) : upper == QLatin1String("SWITCH") ? firstKnown(1, 2)
                                                                                              : firstKnown(1, 1);
      break;
    case FnType::IifType: t = firstKnown(1, 1); break;
  }
  if ((upper == QLatin1String("SUM") || upper == QLatin1String("AVG")) && args.size() == 1) {
    if (const std::optional<int> scale = FixedScale(args[0].type)) {
      // Added in the scale's units (JetFixedSum, JetFixedAvg): exact, and an average's half decided
      // by its decimal value. SQLite takes only one argument after DISTINCT, and those two are no
      // window functions: there the double total is rounded.
      if (e.window || e.distinct) return FixedResult(sql, *scale, args[0].type.ado.precision);
      return Frag{(upper == QLatin1String("SUM") ? QStringLiteral("JetFixedSum(") : QStringLiteral("JetFixedAvg(")) +
                      argSql[0] + QStringLiteral(", ") + QString::number(*scale) + QLatin1Char(')'),
                  kAtom, FixedType(*scale, args[0].type.ado.precision), false};
    }
  }
  return Frag{sql, kAtom, t, false};
}

Frag Translator::WriteComparison(const QString& op, const Frag& l, const Frag& r) {
  // Jet compares texts ignoring letter case; numbers, dates and Booleans never need it.
  const bool nocase = !l.type.IsNonText() && !r.type.IsNonText();
  return Frag{(nocase ? NoCase(l) : Wrap(l, kCmp + 1)) + QLatin1Char(' ') + op + QLatin1Char(' ') + Wrap(r, kCmp + 1),
              kCmp, ColType::Of(adBoolean), true};
}

Frag Translator::WriteBinary(const Expr& e, const Scope& sc) {
  const Op op = e.op;
  if (op == Op::And || op == Op::Or) {
    const Frag l = WriteCond(*e.args[0], sc);
    const Frag r = WriteCond(*e.args[1], sc);
    const int p = op == Op::And ? kAnd : kOr;
    return Frag{Wrap(l, p) + (op == Op::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) + Wrap(r, p), p,
                ColType::Of(adBoolean), true};
  }
  if (op == Op::Xor || op == Op::Eqv || op == Op::Imp) {
    const Frag l = AsTruth(WriteCond(*e.args[0], sc));
    const Frag r = AsTruth(WriteCond(*e.args[1], sc));
    if (op == Op::Imp) {
      // Null Imp True is True and False Imp Null is True, exactly as NOT a OR b behaves.
      return Frag{QStringLiteral("NOT ") + Wrap(l, kNot) + QStringLiteral(" OR ") + Wrap(r, kOr), kOr,
                  ColType::Of(adBoolean), true};
    }
    return Frag{Wrap(l, kCmp + 1) + (op == Op::Xor ? QStringLiteral(" <> ") : QStringLiteral(" = ")) + Wrap(r, kCmp + 1),
                kCmp, ColType::Of(adBoolean), true};
  }
  const Frag l = WriteValue(*e.args[0], sc);
  const Frag r = WriteValue(*e.args[1], sc);
  if (op == Op::Eq || op == Op::Ne || op == Op::Lt || op == Op::Gt || op == Op::Le || op == Op::Ge) {
    RefuseTextAsDate(l, *e.args[1]);
    RefuseTextAsDate(r, *e.args[0]);
  }
  auto call = [&](const char* fn, const ColType& t) {
    return Frag{QLatin1String(fn) + QLatin1Char('(') + l.sql + QStringLiteral(", ") + r.sql + QLatin1Char(')'), kAtom, t,
                false};
  };
  auto infix = [&](const char* sym, int p, const ColType& t) {
    return Frag{Wrap(l, p) + QLatin1Char(' ') + QLatin1String(sym) + QLatin1Char(' ') + Wrap(r, p + 1), p, t, false};
  };
  switch (op) {
    case Op::Eq: return WriteComparison(QStringLiteral("="), l, r);
    case Op::Ne: return WriteComparison(QStringLiteral("<>"), l, r);
    case Op::Lt: return WriteComparison(QStringLiteral("<"), l, r);
    case Op::Gt: return WriteComparison(QStringLiteral(">"), l, r);
    case Op::Le: return WriteComparison(QStringLiteral("<="), l, r);
    case Op::Ge: return WriteComparison(QStringLiteral(">="), l, r);
    case Op::Concat:
      return call("JetConcat", l.type.IsMemo() || r.type.IsMemo() ? ColType::Of(adLongVarWChar)
                                                                   : ColType::Of(adVarWChar, 255));
    case Op::Div: return call("JetDivide", ColType::Of(adDouble));
    case Op::IntDiv: return call("JetIntDiv", ColType::Of(adInteger));
    case Op::Mod: return call("JetMod", ColType::Of(adInteger));
    case Op::Pow: return call("JetPow", ColType::Of(adDouble));
    case Op::Mul: return infix("*", kMul, WholeResult(l.type, r.type).value_or(ColType::Of(adDouble)));
    case Op::Add:
      // Jet's + joins two texts (Null giving Null, unlike &); SQLite's + would read them as numbers.
      if (l.type.IsText() && r.type.IsText()) {
        return infix("||", kConcat, l.type.IsMemo() || r.type.IsMemo() ? ColType::Of(adLongVarWChar)
                                                                        : ColType::Of(adVarWChar, 255));
      }
      // A date plus a number of days is a date.
      if ((l.type.IsDate() && !r.type.IsDate()) || (r.type.IsDate() && !l.type.IsDate())) {
        return infix("+", kAdd, ColType::Of(adDate));
      }
      if (const std::optional<int> scale = FixedPairScale(l.type, r.type))
        return FixedResult(infix("+", kAdd, ColType()).sql, *scale, std::max(l.type.ado.precision, r.type.ado.precision));
      return infix("+", kAdd, WholeResult(l.type, r.type).value_or(ColType::Of(adDouble)));
    case Op::Sub:
      if (l.type.IsDate() && !r.type.IsDate()) return infix("-", kAdd, ColType::Of(adDate));
      if (const std::optional<int> scale = FixedPairScale(l.type, r.type))
        return FixedResult(infix("-", kAdd, ColType()).sql, *scale, std::max(l.type.ado.precision, r.type.ado.precision));
      return infix("-", kAdd, WholeResult(l.type, r.type).value_or(ColType::Of(adDouble)));
    default:
      break;
  }
  Fail(QStringLiteral("Unsupported operator"), e.pos);
}

// ----- queries ---------------------------------------------------------------------------------

QString Translator::WriteFrom(const TableRef& r, Scope& sc) {
  const Nest nest(*this, r.pos);
  switch (r.kind) {
    case TableRef::Kind::Table: {
      Source src;
      src.tableName = r.name;
      src.alias = r.alias.isEmpty() ? r.name.last() : r.alias;
      if (const SchemaTable* t = LookupTable(r.name)) {
        src.known = true;
        src.isTable = !t->isView;
        for (const SchemaColumn& c : t->columns)
          src.cols.push_back(OutCol{c.name, ColType::Declared(c.declaredType), {},
                                    !t->isView && c.collation.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0});
      }
      sc.sources.push_back(std::move(src));
      return QuoteName(r.name) + (r.alias.isEmpty() ? QString() : QStringLiteral(" AS ") + QuoteName(r.alias));
    }
    case TableRef::Kind::Subquery: {
      // A derived table sees the enclosing query's sources, never its siblings.
      const QueryOut sub = WriteQuery(*r.query, sc.parent, false);
      Source src;
      src.alias = r.alias;
      src.known = !sub.opaque;
      src.cols = sub.cols;
      sc.sources.push_back(std::move(src));
      return QLatin1Char('(') + sub.sql + QLatin1Char(')') +
             (r.alias.isEmpty() ? QString() : QStringLiteral(" AS ") + QuoteName(r.alias));
    }
    case TableRef::Kind::Join: {
      const QString left = WriteFrom(*r.left, sc);
      QString right = WriteFrom(*r.right, sc);
      // Jet nests joins in parentheses; a nested left operand reads the same without them
      // (joins associate to the left), a nested right operand keeps them.
      if (r.right->kind == TableRef::Kind::Join) right = QLatin1Char('(') + right + QLatin1Char(')');
      if (r.join == JoinKind::Right && sqlite3_libversion_number() < 3039000) {
        Fail(QStringLiteral("RIGHT JOIN needs SQLite 3.39 or later"), r.pos);
      }
      const QString kw = r.join == JoinKind::Left    ? QStringLiteral(" LEFT JOIN ")
                         : r.join == JoinKind::Right ? QStringLiteral(" RIGHT JOIN ")
                                                     : QStringLiteral(" INNER JOIN ");
      const Frag on = WriteCond(*r.on, sc);
      return left + kw + right + QStringLiteral(" ON ") + on.sql;
    }
  }
  return QString();
}

QueryOut Translator::WriteQuery(const Query& q, const Scope* outer, bool needColumns) {
  const Nest nest(*this, q.pos);
  if (q.members.size() == 1 && !q.members[0].nested) return WriteSelect(q.members[0], q.orderBy, outer, needColumns);
  return WriteUnion(q, outer, needColumns);
}

QueryOut Translator::WriteUnion(const Query& q, const Scope* outer, bool needColumns) {
  QueryOut out;
  for (size_t i = 0; i < q.members.size(); ++i) {
    const SelectCore& m = q.members[i];
    QueryOut part;
    if (m.nested) {
      const QueryOut sub = WriteQuery(*m.nested, outer, needColumns);
      part.sql = QStringLiteral("SELECT * FROM (") + sub.sql + QLatin1Char(')');
      part.cols = sub.cols;
      part.opaque = sub.opaque;
    } else {
      if (m.hasTop) Fail(QStringLiteral("TOP inside a UNION is not supported"), m.topPos);
      part = WriteSelect(m, {}, outer, needColumns);
    }
    if (i == 0) {
      out = part;
      continue;
    }
    out.sql += (q.unionAll[i - 1] ? QStringLiteral(" UNION ALL ") : QStringLiteral(" UNION ")) + part.sql;
    if (!out.opaque && !part.opaque && part.cols.size() != out.cols.size()) {
      Fail(QStringLiteral("The SELECTs of a UNION return different numbers of columns"), m.pos);
    }
    for (size_t k = 0; k < out.cols.size() && k < part.cols.size(); ++k)
      out.cols[k].type = BranchesType({&out.cols[k].type, &part.cols[k].type});
  }
  if (!q.orderBy.empty()) {
    QStringList terms;
    for (const OrderItem& item : q.orderBy) {
      const Expr& x = *item.expr;
      int index = -1;
      QString byName;
      if (x.kind == ExprKind::Number) {
        bool ok = false;
        index = x.text.toInt(&ok) - 1;
        if (!ok || index < 0 || (!out.opaque && index >= static_cast<int>(out.cols.size()))) {
          Fail(QStringLiteral("ORDER BY position %1 is out of range").arg(x.text), x.pos);
        }
      } else if (x.kind == ExprKind::Column) {
        for (size_t k = 0; k < out.cols.size(); ++k) {
          if (SameNameNoCase(out.cols[k].name, x.parts.last())) {
            index = static_cast<int>(k);
            break;
          }
        }
        if (index < 0) {
          if (!out.opaque) Fail(QStringLiteral("ORDER BY of a UNION must name a column of its result"), x.pos);
          byName = QuoteName(x.parts.last());
        }
      } else {
        Fail(QStringLiteral("ORDER BY of a UNION must name a column of its result"), x.pos);
      }
      QString term = index >= 0 ? QString::number(index + 1) : byName;
      const bool nonText = index >= 0 && index < static_cast<int>(out.cols.size()) && out.cols[index].type.IsNonText();
      if (!nonText) term += QStringLiteral(" COLLATE NOCASE");
      if (item.desc) term += QStringLiteral(" DESC");
      terms << term;
    }
    out.sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
  }
  return out;
}

QueryOut Translator::WriteSelect(const SelectCore& core, const std::vector<OrderItem>& orderBy, const Scope* outer,
                                 bool needColumns) {
  Scope sc;
  sc.parent = outer;
  QStringList fromParts;
  for (const TableRefPtr& r : core.from) fromParts << WriteFrom(*r, sc);

  const bool wrap = core.hasTop && (!orderBy.empty() || core.topPercent);
  const bool needAll = needColumns || wrap;
  bool aggregate = !core.groupBy.empty();
  for (const SelectItem& it : core.items) {
    if (it.expr && HasAggregate(*it.expr)) aggregate = true;
  }
  const bool distinctRow = core.distinctRow && !aggregate;

  // The select list, with every column it yields.
  std::vector<Item> items;
  std::set<const Source*> used;
  for (size_t i = 0; i < core.items.size(); ++i) {
    const SelectItem& it = core.items[i];
    Item item;
    if (it.star) {
      item.star = true;
      item.sql = it.starOf.isEmpty() ? QStringLiteral("*") : QuoteName(it.starOf) + QStringLiteral(".*");
      bool matched = false;
      for (const Source& src : sc.sources) {
        if (!it.starOf.isEmpty() && !SameNameNoCase(src.alias, it.starOf.last())) continue;
        matched = true;
        used.insert(&src);
        if (!src.known) {
          item.opaque = true;
          if (needAll) {
            Fail(QStringLiteral("The columns of %1 are not known (no such table?)")
                     .arg(src.tableName.isEmpty() ? QStringLiteral("a subquery") : src.tableName.join(QLatin1Char('.'))),
                 it.pos);
          }
          continue;
        }
        for (const OutCol& col : src.cols) {
          OutCol oc = col;
          oc.sourceAlias = src.alias;
          item.cols.push_back(oc);
          item.colSql.push_back((src.alias.isEmpty() ? QString() : QuoteName(src.alias) + QLatin1Char('.')) +
                                QuoteName(col.name));
          item.origins.push_back(&col);
        }
      }
      if (!it.starOf.isEmpty() && !matched) {
        Fail(QStringLiteral("%1 is not a table of the FROM clause").arg(it.starOf.join(QLatin1Char('.'))), it.pos);
      }
    } else {
      // A subquery inside the item writes its own select list, so the outer tracker is put back.
      std::set<const Source*> itemUsed;
      std::set<const Source*>* const outerUsed = used_;
      used_ = &itemUsed;
      const Frag f = WriteValue(*it.expr, sc);
      used_ = outerUsed;
      used.insert(itemUsed.begin(), itemUsed.end());
      OutCol oc;
      oc.type = f.type;
      const OutCol* origin = it.expr->kind == ExprKind::Column ? Resolve(it.expr->parts, sc).col : nullptr;
      if (!it.alias.isEmpty()) {
        oc.name = it.alias;
        item.alias = it.alias;
        item.needsAlias = true;
      } else if (it.expr->kind == ExprKind::Column) {
        const Resolved r = Resolve(it.expr->parts, sc);
        oc.name = r.col ? r.col->name : it.expr->parts.last();
        oc.sourceAlias = r.source ? r.source->alias
                                  : (it.expr->parts.size() > 1 ? it.expr->parts.at(it.expr->parts.size() - 2) : QString());
      } else {
        // Jet names a computed column without alias by its position.
        oc.name = QStringLiteral("Expr%1").arg(1000 + static_cast<int>(i));
        item.alias = oc.name;
        item.needsAlias = true;
      }
      item.sql = f.sql;
      item.cols.push_back(oc);
      item.colSql.push_back(f.sql);
      item.origins.push_back(origin);
    }
    items.push_back(std::move(item));
  }

  // Every column in order, for positions in ORDER BY and for the query's result.
  struct Flat {
    QString sql;
    OutCol col;
    QString alias;  // an explicit alias
    const OutCol* origin = nullptr;  // the source column it shows, when it is a plain column
  };
  std::vector<Flat> flat;
  bool opaque = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    opaque = opaque || item.opaque;
    for (size_t k = 0; k < item.cols.size(); ++k) {
      flat.push_back(Flat{item.colSql[k], item.cols[k], item.star ? QString() : core.items[i].alias, item.origins[k]});
    }
  }

  // DISTINCTROW: one row per combination of source rows of the tables the columns come from.
  QStringList rowidKeys;
  if (distinctRow && !core.from.empty()) {
    bool usable = !used.count(nullptr);
    std::vector<const Source*> mine;
    for (const Source& src : sc.sources) {
      if (used.count(&src)) mine.push_back(&src);
    }
    if (usable && !mine.empty() && mine.size() < sc.sources.size()) {
      for (const Source* src : mine) {
        if (!src->isTable || src->alias.isEmpty()) usable = false;
      }
      if (usable) {
        for (const Source* src : mine) rowidKeys << QuoteName(src->alias) + QStringLiteral(".rowid");
      }
    }
  }

  QString body;
  if (!fromParts.isEmpty()) body += QStringLiteral(" FROM ") + fromParts.join(QStringLiteral(", "));
  if (core.where) body += QStringLiteral(" WHERE ") + WriteCond(*core.where, sc).sql;
  QStringList groups;
  for (const ExprPtr& g : core.groupBy) {
    const Frag f = WriteValue(*g, sc);
    // A table column declared COLLATE NOCASE groups without a COLLATE of its own: the same groups,
    // and SQLite's sorter then recognises the selected column as the key and keeps it only once.
    const Resolved r = g->kind == ExprKind::Column ? Resolve(g->parts, sc) : Resolved{};
    const bool ownNoCase = r.source && r.source->isTable && r.col && r.col->noCase;
    groups << (f.type.IsNonText() || ownNoCase ? f.sql : NoCase(f));
  }
  groups << rowidKeys;
  if (!groups.isEmpty()) body += QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
  if (core.having) body += QStringLiteral(" HAVING ") + WriteCond(*core.having, sc).sql;

  // ORDER BY keys: a position or an alias of the select list, or an expression.
  struct Key {
    int column = -1;  // index into flat, when known
    QString sql;      // how the key is written in a plain (unranked) query
    ColType type;
    bool desc = false;
    bool selected = false;  // the key is a selected column's own expression (column holds its position)
    bool ownNoCase = false; // the key is a table column declared COLLATE NOCASE
  };
  std::vector<Key> keys;
  for (const OrderItem& o : orderBy) {
    const Expr& x = *o.expr;
    Key k;
    k.desc = o.desc;
    if (x.kind == ExprKind::Number && !x.text.contains(QLatin1Char('.'))) {
      bool ok = false;
      const int n = x.text.toInt(&ok);
      if (!ok || n < 1 || (!opaque && n > static_cast<int>(flat.size()))) {
        Fail(QStringLiteral("ORDER BY position %1 is out of range").arg(x.text), x.pos);
      }
      k.sql = x.text;
      if (!opaque) {
        k.column = n - 1;
        k.type = flat[static_cast<size_t>(n - 1)].col.type;
      }
    } else {
      if (x.kind == ExprKind::Column && x.parts.size() == 1) {
        for (size_t c = 0; c < flat.size(); ++c) {
          if (!flat[c].alias.isEmpty() && SameNameNoCase(flat[c].alias, x.parts[0])) {
            k.column = static_cast<int>(c);
            k.type = flat[c].col.type;
            k.sql = QuoteName(flat[c].alias);
            break;
          }
        }
      }
      if (k.column < 0) {
        const Frag f = WriteValue(x, sc);
        k.sql = f.sql;
        k.type = f.type;
        // The same column or expression as a selected one (ORDER BY a with a selected): that column.
        const Resolved r = x.kind == ExprKind::Column ? Resolve(x.parts, sc) : Resolved{};
        const OutCol* origin = r.col;
        k.ownNoCase = r.source && r.source->isTable && r.col && r.col->noCase;
        for (size_t c = 0; c < flat.size(); ++c) {
          if (flat[c].sql == f.sql || (origin && flat[c].origin == origin)) {
            k.column = static_cast<int>(c);
            k.selected = flat[c].sql == f.sql;
            break;
          }
        }
      }
    }
    keys.push_back(std::move(k));
  }
  auto keyTerm = [](const QString& ref, const Key& k, bool columnsOwnCollation = false) {
    QString t = ref;
    if (!k.type.IsNonText() && !columnsOwnCollation) t += QStringLiteral(" COLLATE NOCASE");
    if (k.desc) t += QStringLiteral(" DESC");
    return t;
  };

  QueryOut out;
  out.opaque = opaque;
  for (const Flat& f : flat) out.cols.push_back(f.col);
  const QString distinct = core.distinct ? QStringLiteral("DISTINCT ") : QString();

  if (!wrap) {
    QStringList list;
    for (const Item& item : items) {
      list << (item.needsAlias ? item.sql + QStringLiteral(" AS ") + QuoteName(item.alias) : item.sql);
    }
    out.sql = QStringLiteral("SELECT ") + distinct + list.join(QStringLiteral(", ")) + body;
    if (!keys.empty()) {
      // A key that is a selected column goes by its position: SQLite's sorter then keeps the value
      // once, as the key, instead of once more beside the row (an expression under COLLATE is not
      // recognised as the selected one), which makes big sorts write markedly less. A table column
      // declared COLLATE NOCASE sorts by its own collation, which lets a grouping on it give the
      // order without a second sort.
      QStringList terms;
      for (const Key& k : keys)
        terms << keyTerm(k.selected && !opaque ? QString::number(k.column + 1) : k.sql, k, k.ownNoCase);
      out.sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    if (core.hasTop) out.sql += QStringLiteral(" LIMIT %1").arg(core.top);
    return out;
  }

  // TOP with ORDER BY: rank the rows on the keys and keep ranks up to n, so that rows tied with
  // the n-th stay in, as Jet keeps them. The query is written in three layers: the plain query
  // with its columns renamed tl_c1.. (and keys not in the list as tl_k1..), the ranking, and the
  // filter that gives the columns their names back.
  QStringList inner;
  for (size_t c = 0; c < flat.size(); ++c) {
    inner << flat[c].sql + QStringLiteral(" AS ") + QuoteName(QStringLiteral("tl_c%1").arg(c + 1));
  }
  QStringList refs;
  int hidden = 0;
  for (const Key& k : keys) {
    if (k.column >= 0) {
      refs << QuoteName(QStringLiteral("tl_c%1").arg(k.column + 1));
      continue;
    }
    if (core.distinct) Fail(QStringLiteral("ORDER BY clause conflicts with DISTINCT"), orderBy.front().expr->pos);
    const QString name = QStringLiteral("tl_k%1").arg(++hidden);
    inner << k.sql + QStringLiteral(" AS ") + QuoteName(name);
    refs << QuoteName(name);
  }
  QStringList terms;
  for (size_t i = 0; i < keys.size(); ++i) terms << keyTerm(refs[static_cast<int>(i)], keys[i]);
  const QString level1 = QStringLiteral("SELECT ") + distinct + inner.join(QStringLiteral(", ")) + body;
  const QString window = keys.empty() ? QStringLiteral("ROW_NUMBER() OVER ()")
                                      : QStringLiteral("RANK() OVER (ORDER BY ") + terms.join(QStringLiteral(", ")) +
                                            QLatin1Char(')');
  const QString level2 = QStringLiteral("SELECT *, ") + window + QStringLiteral(" AS \"tl_rank\"") +
                         (core.topPercent ? QStringLiteral(", COUNT(*) OVER () AS \"tl_count\"") : QString()) +
                         QStringLiteral(" FROM (") + level1 + QLatin1Char(')');
  // n percent of c rows, rounded up: rank r is kept while r - 1 < n * c / 100.
  const QString filter = core.topPercent
                             ? QStringLiteral("(\"tl_rank\" - 1) * 100 < %1 * \"tl_count\"").arg(core.top)
                             : QStringLiteral("\"tl_rank\" <= %1").arg(core.top);
  QStringList outerList;
  for (size_t c = 0; c < flat.size(); ++c) {
    outerList << QuoteName(QStringLiteral("tl_c%1").arg(c + 1)) + QStringLiteral(" AS ") + QuoteName(flat[c].col.name);
  }
  out.sql = QStringLiteral("SELECT ") + outerList.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + level2 +
            QStringLiteral(") WHERE ") + filter;
  if (!terms.isEmpty()) out.sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
  return out;
}

}  // namespace tl::jet
