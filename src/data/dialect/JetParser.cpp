/*
 * Turns the token list of one statement into a syntax tree by recursive descent. The first word
 * picks a method for the statement kind, and those methods share the readers for names, queries,
 * table references and expressions. All of them move one shared position forward; it is set back
 * only where a parenthesis after FROM may open either a query or a join. An error is thrown from
 * wherever it is found and becomes a message with a position in the result. Nesting and tree
 * height are both limited, because the tree is built and later walked by recursion.
 */
#include "data/dialect/JetParser.h"

#include "data/dialect/JetLexer.h"
#include "shared/NestingLimit.h"
#include "shared/Variant.h"

#include <QRegularExpression>
#include <QSet>

namespace tl::jet {

namespace {

// Thrown inside the parser only; ParseJetSql turns it into a result.
struct SyntaxError {
  // The position is an index into the statement text, taken from a token, not an index into the
  // token list.
  QString message;
  int pos;
};

// Words that end an expression or a clause, so they are never taken as an alias written without AS.
const QSet<QString>& Reserved() {
  // Spelled in capitals because the lookup raises the token's text to upper case first. LEFT and
  // RIGHT are in the list for joins, yet Left(x, 2) still parses, since ParsePrimary tests for a
  // following parenthesis before it tests for a reserved word.
  static const QSet<QString> words = {
      "SELECT", "FROM", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "INTO", "INNER", "LEFT", "RIGHT", "JOIN",
      "OUTER", "ON", "AS", "IN", "AND", "OR", "NOT", "XOR", "EQV", "IMP", "MOD", "LIKE", "BETWEEN", "IS", "NULL",
      "SET", "VALUES", "BY", "ASC", "DESC", "TOP", "DISTINCT", "DISTINCTROW", "ALL", "PERCENT", "EXISTS", "WITH",
      "TRUE", "FALSE", "FULL", "CROSS"};
  return words;
}

// Words that end a column's type name in a column definition.
const QSet<QString>& TypeStopWords() {
  // Without these, a type such as TEXT NOT NULL would take NOT and NULL as further words of the
  // type name.
  static const QSet<QString> words = {"NOT", "NULL", "DEFAULT", "CONSTRAINT", "PRIMARY", "UNIQUE", "REFERENCES",
                                      "WITH", "COLLATE"};
  return words;
}

class Parser {
 public:
  // The list must hold at least the End token: Peek computes t_.size() - 1, which would wrap
  // around for an empty list.
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  Statement ParseStatement() {
    Statement s;
    s.pos = Peek().pos;
    if (IsWord("SELECT") || IsSymbol("(")) {
      s.kind = StatementKind::Select;
      s.query = ParseQuery(true);
    } else if (IsWord("CREATE")) {
      ParseCreate(s);
    } else if (IsWord("DROP")) {
      ParseDrop(s);
    } else if (IsWord("ALTER")) {
      ParseAlter(s);
    } else if (IsWord("INSERT")) {
      ParseInsert(s);
    } else if (IsWord("UPDATE")) {
      ParseUpdate(s);
    } else if (IsWord("DELETE")) {
      ParseDelete(s);
    } else if (IsWord("TRANSFORM") || IsWord("PARAMETERS") || IsWord("PROCEDURE") || IsWord("EXECUTE") ||
               IsWord("EXEC")) {
      Fail(QStringLiteral("%1 statements are not supported on this database").arg(Peek().text.toUpper()));
    } else if (Peek().kind == TokenKind::End) {
      Fail(QStringLiteral("Empty statement"));
    } else {
      Fail(QStringLiteral("Unknown statement beginning with %1").arg(Describe(Peek())));
    }
    // One semicolon is allowed, and only at the end. A second statement after it is refused by the
    // check that follows.
    if (IsSymbol(";")) Next();
    if (Peek().kind != TokenKind::End) {
      QString message = QStringLiteral("Unexpected %1 after the end of the statement").arg(Describe(Peek()));
      // "199000,50": a decimal comma, which ends the statement after 199000.
      if (IsSymbol(",") && pos_ > 0 && t_[pos_ - 1].kind == TokenKind::Number && Peek(1).kind == TokenKind::Number)
        message += QStringLiteral(": a number is written with a point before its decimals, as %1.%2")
                       .arg(t_[pos_ - 1].text, Peek(1).text);
      Fail(message);
    }
    return s;
  }

 private:
  // ----- token helpers -----------------------------------------------------------------------

  const Token& Peek(int ahead = 0) const {
    // Looking past the end gives the End token again, so callers can look several tokens ahead
    // without testing the length.
    const size_t i = std::min(pos_ + static_cast<size_t>(ahead), t_.size() - 1);
    return t_[i];
  }
  // Stays on the End token instead of stepping past it. The returned reference remains valid after
  // later calls because the token list is not changed once the parser is built.
  const Token& Next() {
    const Token& tok = t_[pos_];
    if (pos_ + 1 < t_.size()) ++pos_;
    return tok;
  }
  // A quoted token never matches, so [Select] or `From` can name a column wherever the grammar
  // also looks for a keyword.
  bool IsWord(const char* word, int ahead = 0) const {
    const Token& tok = Peek(ahead);
    return tok.kind == TokenKind::Name && !tok.quoted && tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
  }
  bool IsSymbol(const char* sym, int ahead = 0) const {
    const Token& tok = Peek(ahead);
    return tok.kind == TokenKind::Symbol && tok.text == QLatin1String(sym);
  }
  bool AcceptWord(const char* word) {
    if (!IsWord(word)) return false;
    Next();
    return true;
  }
  bool AcceptSymbol(const char* sym) {
    if (!IsSymbol(sym)) return false;
    Next();
    return true;
  }
  void ExpectWord(const char* word) {
    if (!AcceptWord(word)) Fail(QStringLiteral("Expected %1 but found %2").arg(QLatin1String(word), Describe(Peek())));
  }
  void ExpectSymbol(const char* sym) {
    if (!AcceptSymbol(sym)) Fail(QStringLiteral("Expected \"%1\" but found %2").arg(QLatin1String(sym), Describe(Peek())));
  }
  // Reports the token the parser stands on, so a check has to fail before Next() if the message is
  // to point at the offending token. FailAt serves the checks made after the parser has moved on.
  [[noreturn]] void Fail(const QString& message) const { throw SyntaxError{message, Peek().pos}; }
  [[noreturn]] static void FailAt(const QString& message, int pos) { throw SyntaxError{message, pos}; }

  // One level of nesting (parentheses, a sub-query, a prefix operator) for as long as it lives.
  class Nest {
   public:
    // When Enter refuses, the constructor throws and the destructor does not run, so Leave is
    // called only for levels whose Enter succeeded.
    explicit Nest(Parser& p) : p_(p) {
      if (!p.depth_.Enter()) p.Fail(NestingTooDeepMessage(QStringLiteral("The statement")));
    }
    // This also runs while a SyntaxError unwinds. ParseTablePrimary depends on it: after a failed
    // attempt the depth must be back where it was before the second reading starts.
    ~Nest() { p_.depth_.Leave(); }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

   private:
    Parser& p_;
  };

  static QString Describe(const Token& tok) {
    switch (tok.kind) {
      case TokenKind::End: return QStringLiteral("the end of the statement");
      case TokenKind::Name: return tok.quoted ? QStringLiteral("[%1]").arg(tok.text) : QStringLiteral("\"%1\"").arg(tok.text);
      case TokenKind::Number: return QStringLiteral("the number %1").arg(tok.text);
      case TokenKind::String: return QStringLiteral("a text literal");
      case TokenKind::Date: return QStringLiteral("the date #%1#").arg(tok.text);
      case TokenKind::Symbol: return QStringLiteral("\"%1\"").arg(tok.text);
    }
    return QString();
  }

  bool IsReservedWord(const Token& tok) const { return IsReservedName(tok); }

  // A name: a bracketed name, or a word that is not a reserved word.
  QString ExpectName(const char* what) {
    const Token& tok = Peek();
    if (tok.kind != TokenKind::Name || IsReservedWord(tok)) {
      Fail(QStringLiteral("Expected %1 but found %2").arg(QLatin1String(what), Describe(tok)));
    }
    return Next().text;
  }

  // [schema.]name
  QStringList ExpectQualifiedName(const char* what) {
    QStringList parts{ExpectName(what)};
    // The dot is taken only when a name follows, and each part goes through ExpectName. A reserved
    // word therefore needs brackets here even after a dot: t.[Order], not t.Order.
    while (IsSymbol(".") && Peek(1).kind == TokenKind::Name) {
      Next();
      parts << ExpectName(what);
    }
    return parts;
  }

  QStringList ParseNameList() {
    QStringList names;
    ExpectSymbol("(");
    do {
      names << ExpectName("a column name");
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
    return names;
  }

  // ----- queries -----------------------------------------------------------------------------

  QueryPtr ParseQuery(bool allowInto) {
    // Sub-queries come back to this method through ParseMember, ParseTablePrimary and the
    // expression readers, so the level is counted here for all of them.
    const Nest nest(*this);
    auto q = std::make_unique<Query>();
    q->pos = Peek().pos;
    q->members.push_back(ParseMember(*q, allowInto));
    while (IsWord("UNION")) {
      Next();
      // unionAll has one entry fewer than members: entry i tells how member i + 1 is joined to
      // what stands before it. A UNION b UNION ALL c gives false, true.
      q->unionAll.push_back(AcceptWord("ALL"));
      q->members.push_back(ParseMember(*q, false));
    }
    // Read after the last member, so the order belongs to the whole union and not to the final
    // SELECT. A member that needs its own ORDER BY has to stand in parentheses.
    if (IsWord("ORDER")) {
      Next();
      ExpectWord("BY");
      do {
        OrderItem item;
        item.expr = ParseExpr();
        if (AcceptWord("DESC")) item.desc = true;
        else AcceptWord("ASC");
        q->orderBy.push_back(std::move(item));
      } while (AcceptSymbol(","));
    }
    return q;
  }

  SelectCore ParseMember(Query& q, bool allowInto) {
    SelectCore core;
    core.pos = Peek().pos;
    // A parenthesised member is a full query of its own, with its own unions and order, kept in
    // nested. The other fields of the core stay at their defaults, so nested has to be examined
    // first.
    if (IsSymbol("(")) {
      Next();
      core.nested = ParseQuery(false);
      ExpectSymbol(")");
      return core;
    }
    ExpectWord("SELECT");
    if (AcceptWord("DISTINCTROW")) core.distinctRow = true;
    else if (AcceptWord("DISTINCT")) core.distinct = true;
    else AcceptWord("ALL");
    if (IsWord("TOP")) {
      core.topPos = Next().pos;
      const Token& n = Peek();
      bool ok = false;
      // toLongLong refuses a fraction, an exponent and a value too large for the type, so TOP 1.5
      // and TOP 1e3 both fail. A minus sign is a separate symbol token and fails as not being a
      // number.
      const long long v = n.kind == TokenKind::Number ? n.text.toLongLong(&ok) : 0;
      if (!ok || v < 0) Fail(QStringLiteral("TOP needs a whole number"));
      Next();
      core.hasTop = true;
      core.top = v;
      core.topPercent = AcceptWord("PERCENT");
    }
    do {
      core.items.push_back(ParseSelectItem());
    } while (AcceptSymbol(","));
    if (IsWord("INTO")) {
      // The target is stored in the query rather than in the core, which leaves room for one only.
      // ParseStatement alone passes true, so a sub-query, a view or the source of an INSERT cannot
      // create a table.
      if (!allowInto) Fail(QStringLiteral("INTO is only allowed in the first SELECT of a statement"));
      q.intoPos = Next().pos;
      q.into = ExpectQualifiedName("the name of the new table");
      if (IsWord("IN")) Fail(QStringLiteral("SELECT ... INTO another database file is not supported"));
    }
    if (AcceptWord("FROM")) {
      do {
        core.from.push_back(ParseTableRef());
      } while (AcceptSymbol(","));
    }
    if (AcceptWord("WHERE")) core.where = ParseExpr();
    if (IsWord("GROUP")) {
      Next();
      ExpectWord("BY");
      do {
        core.groupBy.push_back(ParseExpr());
      } while (AcceptSymbol(","));
    }
    if (AcceptWord("HAVING")) core.having = ParseExpr();
    return core;
  }

  SelectItem ParseSelectItem() {
    SelectItem item;
    item.pos = Peek().pos;
    if (AcceptSymbol("*")) {
      item.star = true;
      return item;
    }
    // q.* (and s.q.*): look ahead over name-dot pairs.
    {
      // k counts tokens in steps of two. For s.q.* it reaches 4, where the star stands. For q.a *
      // 2 it stops at 2, on the name a, so nothing is consumed and the text is read as an
      // expression.
      int k = 0;
      while (Peek(k).kind == TokenKind::Name && (IsSymbol(".", k + 1) || IsSymbol("!", k + 1))) k += 2;
      if (k > 0 && IsSymbol("*", k)) {
        for (int i = 0; i < k; i += 2) {
          item.starOf << Next().text;
          Next();
        }
        Next();
        item.star = true;
        return item;
      }
    }
    item.expr = ParseExpr();
    if (AcceptWord("AS")) {
      const Token& tok = Peek();
      // After AS a text literal is accepted as the alias too. Without AS only a name that is not
      // reserved counts, so the FROM after the last item is not swallowed.
      if (tok.kind == TokenKind::String) item.alias = Next().text;
      else item.alias = ExpectName("a column alias");
    } else if (Peek().kind == TokenKind::Name && !IsReservedWord(Peek())) {
      item.alias = Next().text;
    }
    return item;
  }

  TableRefPtr ParseTableRef() {
    const Nest nest(*this);
    // Joins group to the left: a JOIN b ON x LEFT JOIN c ON y becomes a join whose left side is
    // the join of a and b. The tree built so far is moved into each new node.
    TableRefPtr left = ParseTablePrimary();
    for (int joins = 0;; ++joins) {
      // Each join nests the ones before it.
      if (joins == kMaxNestingDepth) Fail(NestingTooDeepMessage(QStringLiteral("The statement")));
      JoinKind kind;
      const int pos = Peek().pos;
      if (AcceptWord("INNER")) {
        kind = JoinKind::Inner;
      } else if (AcceptWord("LEFT")) {
        AcceptWord("OUTER");
        kind = JoinKind::Left;
      } else if (AcceptWord("RIGHT")) {
        AcceptWord("OUTER");
        kind = JoinKind::Right;
      } else if (IsWord("JOIN")) {
        // JOIN alone means an inner join. The word is only peeked at, because the ExpectWord below
        // consumes it for every kind.
        kind = JoinKind::Inner;
      } else if (IsWord("FULL") || IsWord("CROSS") || IsWord("NATURAL")) {
        Fail(QStringLiteral("%1 JOIN is not supported").arg(Peek().text.toUpper()));
      } else {
        break;
      }
      ExpectWord("JOIN");
      auto join = std::make_unique<TableRef>();
      join->kind = TableRef::Kind::Join;
      join->pos = pos;
      join->join = kind;
      join->left = std::move(left);
      // The right side is a single table or something in parentheses. A join on the right
      // therefore needs its own parentheses, as in a LEFT JOIN (b INNER JOIN c ON x) ON y.
      join->right = ParseTablePrimary();
      ExpectWord("ON");
      join->on = ParseExpr();
      left = std::move(join);
    }
    return left;
  }

  void ParseTableAlias(TableRef& ref) {
    if (AcceptWord("AS")) {
      ref.alias = ExpectName("an alias");
    } else if (Peek().kind == TokenKind::Name && !IsReservedWord(Peek())) {
      // The reserved-word test keeps WHERE, ON, SET or the next join word from being taken as the
      // table's alias.
      ref.alias = Next().text;
    }
  }

  TableRefPtr ParseTablePrimary() {
    auto ref = std::make_unique<TableRef>();
    ref->pos = Peek().pos;
    if (AcceptSymbol("(")) {
      // A parenthesised query, or a parenthesised join; "((" may start either, so a query is tried
      // first and the join read again from the same place when that fails.
      const size_t start = pos_;
      // After "(SELECT" only a query is possible, so its own error is the useful one and is thrown
      // on. After "((" the error of the first attempt is dropped, and what the join reading
      // reports is shown instead.
      const bool surelyQuery = IsWord("SELECT");
      if (surelyQuery || IsSymbol("(")) {
        try {
          ref->kind = TableRef::Kind::Subquery;
          ref->query = ParseQuery(false);
          ExpectSymbol(")");
          ParseTableAlias(*ref);
          return ref;
        } catch (const SyntaxError&) {
          if (surelyQuery) throw;
          // Going back is enough to start over: depth_ was restored by the Nest destructors, and
          // the half-filled ref is discarded because the join branch returns inner.
          pos_ = start;
        }
      }
      TableRefPtr inner = ParseTableRef();
      ExpectSymbol(")");
      // (t) x names the table x, replacing an alias given inside the parentheses. A parenthesised
      // join or query keeps what it has, since the alias field is set here for a plain table only.
      if (inner->kind == TableRef::Kind::Table && Peek().kind == TokenKind::Name && !IsReservedWord(Peek())) {
        ParseTableAlias(*inner);
      }
      return inner;
    }
    ref->kind = TableRef::Kind::Table;
    ref->name = ExpectQualifiedName("a table name");
    if (IsWord("IN")) Fail(QStringLiteral("Tables in another database file (IN ...) are not supported"));
    ParseTableAlias(*ref);
    return ref;
  }

  // ----- expressions -------------------------------------------------------------------------

  // The node with its height taken from its operands. A chain of operators parses without nesting
  // yet is examined and written by recursion, so a taller tree is refused too.
  ExprPtr Grown(ExprPtr e) {
    // A node is one higher than its tallest operand. In a + b + c + d each operator takes the
    // previous one as its left operand, so the height grows by one per operator although ParseExpr
    // was entered just once.
    for (const ExprPtr& a : e->args)
      if (a) e->height = std::max(e->height, a->height + 1);
    if (e->height > kMaxNestingDepth) FailAt(NestingTooDeepMessage(QStringLiteral("The statement")), e->pos);
    return e;
  }

  // The position is that of the operator, not of the left operand, so an error about the node
  // points at the sign or word between the two.
  ExprPtr MakeBinary(Op op, ExprPtr l, ExprPtr r, int pos) {
    auto e = std::make_unique<Expr>();
    e->kind = ExprKind::Binary;
    e->op = op;
    e->pos = pos;
    e->args.push_back(std::move(l));
    e->args.push_back(std::move(r));
    return Grown(std::move(e));
  }

  // The entry point for a whole expression. Parentheses, function arguments and list items come
  // back here, and the level counted here bounds that recursion.
  ExprPtr ParseExpr() {
    const Nest nest(*this);
    return ParseImp();
  }

  // The loosest operator. Each method from here down reads its operands with the next tighter one:
  // IMP, EQV, XOR, OR, AND, NOT, comparisons, &, + and -, MOD, \, * and /, sign, ^. The loops
  // group equal operators to the left, so a IMP b IMP c is (a IMP b) IMP c. Changing which method
  // is called changes the precedence.
  ExprPtr ParseImp() {
    ExprPtr l = ParseEqv();
    while (IsWord("IMP")) {
      const int pos = Next().pos;
      l = MakeBinary(Op::Imp, std::move(l), ParseEqv(), pos);
    }
    return l;
  }
  ExprPtr ParseEqv() {
    ExprPtr l = ParseXor();
    while (IsWord("EQV")) {
      const int pos = Next().pos;
      l = MakeBinary(Op::Eqv, std::move(l), ParseXor(), pos);
    }
    return l;
  }
  ExprPtr ParseXor() {
    ExprPtr l = ParseOr();
    while (IsWord("XOR")) {
      const int pos = Next().pos;
      l = MakeBinary(Op::Xor, std::move(l), ParseOr(), pos);
    }
    return l;
  }
  // OR reads its operands with ParseAnd, so a OR b AND c is a OR (b AND c).
  ExprPtr ParseOr() {
    ExprPtr l = ParseAnd();
    while (IsWord("OR")) {
      const int pos = Next().pos;
      l = MakeBinary(Op::Or, std::move(l), ParseAnd(), pos);
    }
    return l;
  }
  ExprPtr ParseAnd() {
    ExprPtr l = ParseNot();
    while (IsWord("AND")) {
      const int pos = Next().pos;
      l = MakeBinary(Op::And, std::move(l), ParseNot(), pos);
    }
    return l;
  }
  // NOT binds looser than a comparison: NOT a = b is NOT (a = b).
  ExprPtr ParseNot() {
    if (IsWord("NOT")) {
      auto e = std::make_unique<Expr>();
      e->kind = ExprKind::Unary;
      e->op = Op::Not;
      e->pos = Next().pos;
      // ParseNot calls itself without passing through ParseExpr, so a long run of NOT has to be
      // counted here.
      const Nest nest(*this);
      e->args.push_back(ParseNot());
      return Grown(std::move(e));
    }
    return ParseComparison();
  }

  // Comparisons and the predicates LIKE, BETWEEN, IN and IS share one level and group to the left,
  // so a = b = c compares the result of a = b with c.
  ExprPtr ParseComparison() {
    ExprPtr l = ParseConcat();
    for (;;) {
      const Token& tok = Peek();
      const int pos = tok.pos;
      Op op = Op::None;
      if (tok.kind == TokenKind::Symbol) {
        if (tok.text == QLatin1String("=")) op = Op::Eq;
        else if (tok.text == QLatin1String("<>")) op = Op::Ne;
        else if (tok.text == QLatin1String("<")) op = Op::Lt;
        else if (tok.text == QLatin1String(">")) op = Op::Gt;
        else if (tok.text == QLatin1String("<=")) op = Op::Le;
        else if (tok.text == QLatin1String(">=")) op = Op::Ge;
      }
      if (op != Op::None) {
        Next();
        // ANY and SOME are not in the reserved list, so without this test they would be read as
        // column names. [Any] in brackets is still a column.
        if (IsWord("ANY") || IsWord("SOME") || IsWord("ALL")) {
          Fail(QStringLiteral("Comparisons with %1 (subquery) are not supported").arg(Peek().text.toUpper()));
        }
        l = MakeBinary(op, std::move(l), ParseConcat(), pos);
        continue;
      }
      bool negated = false;
      // NOT is consumed only when one of these three words follows. Otherwise it stays for the
      // caller: in a column definition, DEFAULT 0 NOT NULL must leave NOT NULL to be read there.
      if (IsWord("NOT") && (IsWord("LIKE", 1) || IsWord("BETWEEN", 1) || IsWord("IN", 1))) {
        Next();
        negated = true;
      }
      // The node is made before it is known whether a predicate follows. l is moved only inside a
      // matching branch, so the break at the end can drop the node and still return l whole.
      auto e = std::make_unique<Expr>();
      e->pos = Peek().pos;
      e->negated = negated;
      if (AcceptWord("LIKE")) {
        e->kind = ExprKind::Like;
        e->args.push_back(std::move(l));
        e->args.push_back(ParseConcat());
      } else if (AcceptWord("BETWEEN")) {
        e->kind = ExprKind::Between;
        e->args.push_back(std::move(l));
        // The bounds are read below the level of AND, which leaves the separating AND for
        // ExpectWord. In x BETWEEN 1 AND 5 AND y = 2 the second AND then joins the range test to y
        // = 2.
        e->args.push_back(ParseConcat());
        ExpectWord("AND");
        e->args.push_back(ParseConcat());
      } else if (AcceptWord("IN")) {
        ExpectSymbol("(");
        // The tested value is args[0]. For a list the items follow from args[1] on; for a
        // sub-query args holds the value alone and the query stands in its own field.
        e->args.push_back(std::move(l));
        if (IsWord("SELECT")) {
          e->kind = ExprKind::InQuery;
          e->query = ParseQuery(false);
        } else {
          e->kind = ExprKind::InList;
          do {
            e->args.push_back(ParseExpr());
          } while (AcceptSymbol(","));
        }
        ExpectSymbol(")");
      } else if (AcceptWord("IS")) {
        e->kind = ExprKind::IsNull;
        // Here NOT comes after IS, so negated is set from this word. The earlier look-ahead for
        // NOT does not cover IS.
        e->negated = AcceptWord("NOT");
        ExpectWord("NULL");
        e->args.push_back(std::move(l));
      } else {
        break;
      }
      l = Grown(std::move(e));
    }
    return l;
  }

  // Concatenation is looser than arithmetic: 'n' & 1 + 2 joins the text with 3.
  ExprPtr ParseConcat() {
    ExprPtr l = ParseAdd();
    while (IsSymbol("&")) {
      const int pos = Next().pos;
      l = MakeBinary(Op::Concat, std::move(l), ParseAdd(), pos);
    }
    return l;
  }
  // Grouping to the left matters for minus: 10 - 3 - 2 is (10 - 3) - 2 = 5.
  ExprPtr ParseAdd() {
    ExprPtr l = ParseMod();
    while (IsSymbol("+") || IsSymbol("-")) {
      const Token& tok = Next();
      const Op op = tok.text == QLatin1String("+") ? Op::Add : Op::Sub;
      l = MakeBinary(op, std::move(l), ParseMod(), tok.pos);
    }
    return l;
  }
  ExprPtr ParseMod() {
    ExprPtr l = ParseIntDiv();
    while (IsWord("MOD")) {
      const int pos = Next().pos;
      l = MakeBinary(Op::Mod, std::move(l), ParseIntDiv(), pos);
    }
    return l;
  }
  ExprPtr ParseIntDiv() {
    ExprPtr l = ParseMul();
    while (IsSymbol("\\")) {
      const int pos = Next().pos;
      l = MakeBinary(Op::IntDiv, std::move(l), ParseMul(), pos);
    }
    return l;
  }
  ExprPtr ParseMul() {
    ExprPtr l = ParseUnary();
    while (IsSymbol("*") || IsSymbol("/")) {
      const Token& tok = Next();
      const Op op = tok.text == QLatin1String("*") ? Op::Mul : Op::Div;
      l = MakeBinary(op, std::move(l), ParseUnary(), tok.pos);
    }
    return l;
  }
  // A sign is looser than ^, so -2 ^ 2 is -(2 ^ 2) = -4. It is tighter than *, and because
  // ParseMul reads its operands here, 2 * -3 needs no parentheses.
  ExprPtr ParseUnary() {
    if (IsSymbol("-") || IsSymbol("+")) {
      auto e = std::make_unique<Expr>();
      e->kind = ExprKind::Unary;
      const Token& tok = Next();
      e->op = tok.text == QLatin1String("-") ? Op::Neg : Op::Plus;
      e->pos = tok.pos;
      const Nest nest(*this);
      e->args.push_back(ParseUnary());
      return Grown(std::move(e));
    }
    return ParsePow();
  }
  // Powers group to the left as well: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64, not 2 ^ 9.
  ExprPtr ParsePow() {
    ExprPtr l = ParsePrimary();
    while (IsSymbol("^")) {
      const int pos = Next().pos;
      l = MakeBinary(Op::Pow, std::move(l), ParsePowOperand(), pos);
    }
    return l;
  }
  // The exponent may carry its own sign: 2 ^ -1.
  ExprPtr ParsePowOperand() {
    if (IsSymbol("-") || IsSymbol("+")) {
      auto e = std::make_unique<Expr>();
      e->kind = ExprKind::Unary;
      const Token& tok = Next();
      e->op = tok.text == QLatin1String("-") ? Op::Neg : Op::Plus;
      e->pos = tok.pos;
      const Nest nest(*this);
      // Calls itself and not ParseUnary, which would take a following ^ into the exponent. So 2 ^
      // -1 ^ 2 is (2 ^ -1) ^ 2 = 0.25.
      e->args.push_back(ParsePowOperand());
      return Grown(std::move(e));
    }
    return ParsePrimary();
  }

  static std::optional<double> ReadDateLiteral(const QString& text) {
    QString t = text.trimmed();
    // Jet also reads year-first dates written with slashes.
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})/(\\d{1,2})/(\\d{1,2})(.*)$"));
    if (auto m = ymd.match(t); m.hasMatch()) {
      // Only the separators change: 2024/3/5 14:30 becomes 2024-3-5 14:30, with the time kept as
      // written. Text in another form goes to ParseDateText as it is, apart from the trimmed
      // spaces.
      t = m.captured(1) + QLatin1Char('-') + m.captured(2) + QLatin1Char('-') + m.captured(3) + m.captured(4);
    }
    return ParseDateText(t);
  }

  ExprPtr ParsePrimary() {
    const Token& tok = Peek();
    auto e = std::make_unique<Expr>();
    e->pos = tok.pos;
    switch (tok.kind) {
      case TokenKind::Number:
        e->kind = ExprKind::Number;
        e->text = Next().text;
        return e;
      case TokenKind::String:
        e->kind = ExprKind::String;
        e->text = Next().text;
        return e;
      case TokenKind::Date: {
        const auto d = ReadDateLiteral(tok.text);
        // Checked before Next() so that the error points at the literal itself.
        if (!d) Fail(QStringLiteral("Unreadable date #%1#").arg(tok.text));
        Next();
        e->kind = ExprKind::Date;
        e->number = *d;
        return e;
      }
      case TokenKind::Symbol:
        if (tok.text == QLatin1String("(")) {
          Next();
          if (IsWord("SELECT")) {
            e->kind = ExprKind::Subquery;
            e->query = ParseQuery(false);
            ExpectSymbol(")");
            return e;
          }
          // Parentheses leave no node of their own. The inner tree already carries the grouping,
          // and the e made above is dropped.
          ExprPtr inner = ParseExpr();
          ExpectSymbol(")");
          return inner;
        }
        if (tok.text == QLatin1String("?")) Fail(QStringLiteral("Parameters are not supported"));
        // Fail does not return, so control cannot run on into the next case.
        Fail(QStringLiteral("Unexpected %1").arg(Describe(tok)));
      case TokenKind::End:
        Fail(QStringLiteral("Unexpected end of the statement"));
      case TokenKind::Name:
        break;
    }
    // A bracketed name skips all the keyword tests, so [Null], [True] and [Exists] are columns,
    // and so is a bracketed name before a parenthesis.
    if (!tok.quoted) {
      if (IsWord("TRUE") || IsWord("FALSE")) {
        e->kind = ExprKind::Boolean;
        // True is stored as -1, the dialect's value for it, not as 1.
        e->number = IsWord("TRUE") ? -1 : 0;
        Next();
        return e;
      }
      if (IsWord("NULL")) {
        Next();
        e->kind = ExprKind::Null;
        return e;
      }
      if (IsWord("EXISTS")) {
        Next();
        ExpectSymbol("(");
        e->kind = ExprKind::Exists;
        e->query = ParseQuery(false);
        ExpectSymbol(")");
        return e;
      }
      // Has to stand before the reserved-word test. Left and Right are reserved for joins and
      // would be refused as function names if the two lines changed places.
      if (IsSymbol("(", 1)) return ParseFunction();
      if (IsReservedWord(tok)) Fail(QStringLiteral("Unexpected %1").arg(Describe(tok)));
    }
    e->kind = ExprKind::Column;
    e->parts << Next().text;
    // After a dot or ! a word is taken even if it is reserved, since only a name can stand there:
    // t.Order is the column Order of t. Both separators give the same parts.
    while ((IsSymbol(".") || IsSymbol("!")) && Peek(1).kind == TokenKind::Name) {
      Next();
      e->parts << Next().text;
    }
    // a.b.c is accepted and a.b.c.d is refused. The parser already stands behind the name, so the
    // error is placed at its start.
    if (e->parts.size() > 3) FailAt(QStringLiteral("Too many parts in the name"), e->pos);
    return e;
  }

  ExprPtr ParseFunction() {
    auto e = std::make_unique<Expr>();
    e->kind = ExprKind::Function;
    e->pos = Peek().pos;
    e->text = Next().text;
    // Left$ and Left become the same function name, so later code has one spelling to look up.
    if (e->text.endsWith(QLatin1Char('$'))) e->text.chop(1);
    ExpectSymbol("(");
    if (IsSymbol("*")) {
      auto star = std::make_unique<Expr>();
      // The star is accepted for any function name here and becomes an argument of its own kind,
      // so Count(*) can be told from Count(x).
      star->kind = ExprKind::Star;
      star->pos = Next().pos;
      e->args.push_back(std::move(star));
    } else if (!IsSymbol(")")) {
      if (AcceptWord("DISTINCT")) e->distinct = true;
      do {
        e->args.push_back(ParseExpr());
      } while (AcceptSymbol(","));
    }
    ExpectSymbol(")");
    // A window function: Lead(x) OVER (PARTITION BY ... ORDER BY ...), as SQLite and the servers
    // read it. (A column alias named Over is no window: no parenthesis follows it.)
    if (IsWord("OVER") && IsSymbol("(", 1)) {
      Next();
      Next();
      e->window = true;
      if (AcceptWord("PARTITION")) {
        ExpectWord("BY");
        do {
          e->partitionBy.push_back(ParseExpr());
        } while (AcceptSymbol(","));
      }
      // windowOrder and windowDesc are filled in step, one entry each per item, and must stay the
      // same length. The closing parenthesis is expected right after the items, so a frame clause
      // such as ROWS is refused.
      if (AcceptWord("ORDER")) {
        ExpectWord("BY");
        do {
          e->windowOrder.push_back(ParseExpr());
          const bool desc = AcceptWord("DESC");
          if (!desc) (void)AcceptWord("ASC");
          e->windowDesc.push_back(desc);
        } while (AcceptSymbol(","));
      }
      ExpectSymbol(")");
    }
    return Grown(std::move(e));
  }

  // ----- data definition ---------------------------------------------------------------------

  ExprPtr ParseDefault() {
    // A default is a literal, possibly signed; anything computed would need the program's
    // functions inside the file, which other tools could not evaluate.
    ExprPtr e = ParseUnary();
    // Walks through any signs to the value beneath, as in - -5, while e keeps the signs for the
    // caller. 2 ^ 3 is refused because its top node is a Binary; (5) passes, since parentheses
    // leave no node.
    const Expr* v = e.get();
    while (v->kind == ExprKind::Unary && (v->op == Op::Neg || v->op == Op::Plus)) v = v->args[0].get();
    if (v->kind != ExprKind::Number && v->kind != ExprKind::String && v->kind != ExprKind::Date &&
        v->kind != ExprKind::Boolean && v->kind != ExprKind::Null) {
      FailAt(QStringLiteral("Only literal values are supported as column defaults"), e->pos);
    }
    return e;
  }

  ColumnDef ParseColumnDef() {
    ColumnDef c;
    c.pos = Peek().pos;
    c.name = ExpectName("a column name");
    c.typePos = Peek().pos;
    QStringList words;
    // Takes up to three words, so a type such as DOUBLE PRECISION stays in one piece. A bracketed
    // word, a stop word or any symbol ends the type.
    while (Peek().kind == TokenKind::Name && !Peek().quoted && !TypeStopWords().contains(Peek().text.toUpper()) &&
           words.size() < 3) {
      words << Next().text;
    }
    if (words.isEmpty()) Fail(QStringLiteral("Expected the type of column %1").arg(c.name));
    c.typeName = words.join(QLatin1Char(' '));
    if (AcceptSymbol("(")) {
      do {
        const Token& n = Peek();
        bool ok = false;
        // DECIMAL(10, 2) gives the arguments 10 and 2. toInt refuses a fraction or a value out of
        // range, and ok stays false when the token is not a number at all.
        const int v = n.kind == TokenKind::Number ? n.text.toInt(&ok) : 0;
        if (!ok) Fail(QStringLiteral("Expected a whole number in the type of column %1").arg(c.name));
        Next();
        c.typeArgs.push_back(v);
      } while (AcceptSymbol(","));
      ExpectSymbol(")");
    }
    // The attributes may come in any order, and a repeated one replaces the earlier: NOT NULL
    // followed by NULL leaves notNull false. A CONSTRAINT name is only stored; the PRIMARY KEY or
    // UNIQUE it introduces is read on the next pass. The first token that fits nothing is left for
    // the caller, which expects a comma or a closing parenthesis.
    for (;;) {
      if (IsWord("NOT") && IsWord("NULL", 1)) {
        Next();
        Next();
        c.notNull = true;
      } else if (AcceptWord("NULL")) {
        c.notNull = false;
      } else if (AcceptWord("DEFAULT")) {
        c.defaultValue = ParseDefault();
      } else if (AcceptWord("CONSTRAINT")) {
        c.constraintName = ExpectName("a constraint name");
      } else if (IsWord("PRIMARY")) {
        Next();
        ExpectWord("KEY");
        c.primaryKey = true;
      } else if (AcceptWord("UNIQUE")) {
        c.unique = true;
      } else if (AcceptWord("REFERENCES")) {
        c.references = ExpectQualifiedName("a table name");
        if (IsSymbol("(")) c.referenceColumns = ParseNameList();
      } else if (IsWord("WITH") && (IsWord("COMPRESSION", 1) || IsWord("COMP", 1))) {
        // Jet's Unicode compression: a storage detail with no meaning here.
        Next();
        Next();
      } else {
        break;
      }
    }
    return c;
  }

  // The name is optional, but a constraint type must follow it. The column list is read once for
  // all three kinds, and only a foreign key goes on to REFERENCES.
  TableConstraint ParseTableConstraint() {
    TableConstraint k;
    k.pos = Peek().pos;
    if (AcceptWord("CONSTRAINT")) k.name = ExpectName("a constraint name");
    if (IsWord("PRIMARY")) {
      Next();
      ExpectWord("KEY");
      k.kind = TableConstraint::Kind::PrimaryKey;
    } else if (AcceptWord("UNIQUE")) {
      k.kind = TableConstraint::Kind::Unique;
    } else if (IsWord("FOREIGN")) {
      Next();
      ExpectWord("KEY");
      k.kind = TableConstraint::Kind::ForeignKey;
    } else {
      Fail(QStringLiteral("Expected PRIMARY KEY, UNIQUE or FOREIGN KEY but found %1").arg(Describe(Peek())));
    }
    k.columns = ParseNameList();
    if (k.kind == TableConstraint::Kind::ForeignKey) {
      ExpectWord("REFERENCES");
      k.references = ExpectQualifiedName("a table name");
      // The referenced columns may be left out; referenceColumns is then empty, and whoever uses
      // the statement has to handle that case.
      if (IsSymbol("(")) k.referenceColumns = ParseNameList();
      if (IsWord("ON")) Fail(QStringLiteral("Cascading foreign keys are not supported"));
    }
    return k;
  }

  bool AtTableConstraint() const {
    // The second token decides for words that are not reserved: UNIQUE (a) is a constraint, while
    // Unique TEXT defines a column of that name. Nothing is consumed.
    return IsWord("CONSTRAINT") || (IsWord("PRIMARY") && IsWord("KEY", 1)) || (IsWord("UNIQUE") && IsSymbol("(", 1)) ||
           (IsWord("FOREIGN") && IsWord("KEY", 1));
  }

  void ParseCreate(Statement& s) {
    ExpectWord("CREATE");
    if (AcceptWord("TABLE")) {
      s.kind = StatementKind::CreateTable;
      s.table = ExpectQualifiedName("a table name");
      ExpectSymbol("(");
      // Columns and constraints may be mixed in any order and are collected in two separate lists.
      // A list made of constraints alone therefore gets this far and is refused after the closing
      // parenthesis.
      do {
        if (AtTableConstraint()) s.constraints.push_back(ParseTableConstraint());
        else s.columns.push_back(ParseColumnDef());
      } while (AcceptSymbol(","));
      ExpectSymbol(")");
      if (s.columns.empty()) Fail(QStringLiteral("A table needs at least one column"));
      return;
    }
    if (IsWord("UNIQUE") || IsWord("INDEX")) {
      s.kind = StatementKind::CreateIndex;
      // UNIQUE is consumed here if present, and INDEX must follow in both cases.
      s.unique = AcceptWord("UNIQUE");
      ExpectWord("INDEX");
      s.name = ExpectName("an index name");
      ExpectWord("ON");
      s.table = ExpectQualifiedName("a table name");
      ExpectSymbol("(");
      do {
        IndexColumn c;
        c.name = ExpectName("a column name");
        if (AcceptWord("DESC")) c.desc = true;
        else AcceptWord("ASC");
        s.indexColumns.push_back(c);
      } while (AcceptSymbol(","));
      ExpectSymbol(")");
      if (AcceptWord("WITH")) {
        // Options are joined by AND. PRIMARY sets a flag, while IGNORE NULL is read and leaves no
        // mark in the statement.
        do {
          if (AcceptWord("PRIMARY")) {
            s.primaryIndex = true;
          } else if (IsWord("IGNORE") && IsWord("NULL", 1)) {
            Next();
            Next();
          } else if (IsWord("DISALLOW") && IsWord("NULL", 1)) {
            Fail(QStringLiteral("Indexes WITH DISALLOW NULL are not supported"));
          } else {
            Fail(QStringLiteral("Expected PRIMARY, IGNORE NULL or DISALLOW NULL but found %1").arg(Describe(Peek())));
          }
        } while (AcceptWord("AND"));
      }
      return;
    }
    if (AcceptWord("VIEW")) {
      s.kind = StatementKind::CreateView;
      s.table = ExpectQualifiedName("a view name");
      if (IsSymbol("(")) s.names = ParseNameList();
      ExpectWord("AS");
      // Tested here so that the message names SELECT. ParseQuery also accepts the opening
      // parenthesis of a nested query, hence the two cases.
      if (!IsWord("SELECT") && !IsSymbol("(")) Fail(QStringLiteral("Expected SELECT but found %1").arg(Describe(Peek())));
      s.query = ParseQuery(false);
      return;
    }
    Fail(QStringLiteral("CREATE %1 is not supported").arg(Peek().text.toUpper()));
  }

  void ParseDrop(Statement& s) {
    ExpectWord("DROP");
    if (AcceptWord("TABLE")) {
      s.kind = StatementKind::DropTable;
      s.table = ExpectQualifiedName("a table name");
    } else if (AcceptWord("VIEW")) {
      s.kind = StatementKind::DropView;
      s.table = ExpectQualifiedName("a view name");
    } else if (AcceptWord("INDEX")) {
      s.kind = StatementKind::DropIndex;
      s.name = ExpectName("an index name");
      // The table is optional for an index, so table stays empty when ON is missing.
      if (AcceptWord("ON")) s.table = ExpectQualifiedName("a table name");
    } else {
      Fail(QStringLiteral("DROP %1 is not supported").arg(Peek().text.toUpper()));
    }
  }

  void ParseAlter(Statement& s) {
    ExpectWord("ALTER");
    ExpectWord("TABLE");
    s.table = ExpectQualifiedName("a table name");
    if (AcceptWord("ADD")) {
      // Must come before the column branch: CONSTRAINT is not a reserved word, so ParseColumnDef
      // would take it as the name of a column.
      if (AtTableConstraint()) {
        s.kind = StatementKind::AlterAddConstraint;
        s.constraints.push_back(ParseTableConstraint());
        return;
      }
      AcceptWord("COLUMN");
      s.kind = StatementKind::AlterAddColumns;
      do {
        s.columns.push_back(ParseColumnDef());
      } while (AcceptSymbol(","));
      return;
    }
    if (AcceptWord("DROP")) {
      // Tested first for the same reason as under ADD, or the word CONSTRAINT would be read as the
      // column to drop.
      if (AcceptWord("CONSTRAINT")) {
        s.kind = StatementKind::AlterDropConstraint;
        s.name = ExpectName("a constraint name");
        return;
      }
      AcceptWord("COLUMN");
      s.kind = StatementKind::AlterDropColumns;
      do {
        s.names << ExpectName("a column name");
      } while (AcceptSymbol(","));
      return;
    }
    if (AcceptWord("ALTER")) {
      AcceptWord("COLUMN");
      s.kind = StatementKind::AlterColumn;
      // One column per statement. A comma after it is left over and refused by ParseStatement.
      s.columns.push_back(ParseColumnDef());
      return;
    }
    if (AcceptWord("RENAME")) {
      // RENAME COLUMN old TO new: the old name goes in names, the new one in name.
      if (AcceptWord("COLUMN")) {
        s.kind = StatementKind::AlterRename;
        s.names << ExpectName("a column name");
        ExpectWord("TO");
        s.name = ExpectName("the new column name");
        return;
      }
      ExpectWord("TO");
      s.kind = StatementKind::AlterRename;
      // Renaming a table uses the same kind as renaming a column; names stays empty here, and that
      // is what tells the two apart.
      s.name = ExpectName("the new table name");
      return;
    }
    Fail(QStringLiteral("Expected ADD, DROP, ALTER or RENAME but found %1").arg(Describe(Peek())));
  }

  // ----- data manipulation -------------------------------------------------------------------

  void ParseInsert(Statement& s) {
    ExpectWord("INSERT");
    ExpectWord("INTO");
    s.kind = StatementKind::Insert;
    s.table = ExpectQualifiedName("a table name");
    if (IsWord("IN")) Fail(QStringLiteral("Tables in another database file (IN ...) are not supported"));
    // A parenthesis opens a column list unless SELECT follows it; then it belongs to the source
    // query and is left for ParseQuery.
    if (IsSymbol("(") && !IsWord("SELECT", 1)) {
      Next();
      do {
        // A column may be written with its table: [t].[c].
        QStringList parts = ExpectQualifiedName("a column name");
        // Only the last part is kept: [t].[c] is stored as c, and the table part is not compared
        // with the target table.
        s.names << parts.last();
      } while (AcceptSymbol(","));
      ExpectSymbol(")");
    }
    if (AcceptWord("VALUES")) {
      ExpectSymbol("(");
      do {
        s.values.push_back(ParseExpr());
      } while (AcceptSymbol(","));
      ExpectSymbol(")");
      // Without this test a second row would be reported as an unexpected comma after the end of
      // the statement.
      if (IsSymbol(",")) Fail(QStringLiteral("Only one row of VALUES is allowed"));
      return;
    }
    if (!IsWord("SELECT") && !IsSymbol("(")) {
      Fail(QStringLiteral("Expected VALUES or SELECT but found %1").arg(Describe(Peek())));
    }
    s.query = ParseQuery(false);
  }

  void ParseUpdate(Statement& s) {
    ExpectWord("UPDATE");
    AcceptWord("DISTINCTROW");
    s.kind = StatementKind::Update;
    // A full table reference, so an UPDATE may run over joined tables. The SET columns can be
    // qualified to say which table they belong to.
    s.source = ParseTableRef();
    ExpectWord("SET");
    do {
      Assignment a;
      a.pos = Peek().pos;
      a.column = ExpectQualifiedName("a column name");
      // Only this first = assigns. Later ones belong to the expression, so SET a = b = c gives a
      // the result of comparing b with c.
      ExpectSymbol("=");
      a.value = ParseExpr();
      s.assignments.push_back(std::move(a));
    } while (AcceptSymbol(","));
    if (AcceptWord("WHERE")) s.where = ParseExpr();
  }

  void ParseDelete(Statement& s) {
    ExpectWord("DELETE");
    s.kind = StatementKind::Delete;
    AcceptWord("DISTINCTROW");
    if (AcceptSymbol("*")) {
      // DELETE * FROM t
    } else if (!IsWord("FROM")) {
      // DELETE t.* FROM ... or DELETE t FROM ...
      s.deleteTarget << ExpectName("a table name");
      // Collects the name parts before FROM: DELETE t.* and DELETE t both leave the single part t.
      // For DELETE * FROM and DELETE FROM the target stays empty.
      while (IsSymbol(".") || IsSymbol("!")) {
        Next();
        if (AcceptSymbol("*")) break;
        s.deleteTarget << ExpectName("a table name");
      }
    }
    ExpectWord("FROM");
    s.source = ParseTableRef();
    // ParseTableRef stops at a comma, so a list of tables is refused here with a message that
    // names the remedy.
    if (IsSymbol(",")) Fail(QStringLiteral("DELETE needs joined tables written with JOIN"));
    if (AcceptWord("WHERE")) s.where = ParseExpr();
  }

  std::vector<Token> t_;
  // Index of the token to be read next. Next() keeps it from passing the End token, and
  // ParseTablePrimary is the only place that sets it back.
  size_t pos_ = 0;
  NestingDepth depth_;
};

}  // namespace

bool IsReservedName(const Token& tok) {
  // A bracketed name is never reserved, whatever it spells.
  return tok.kind == TokenKind::Name && !tok.quoted && Reserved().contains(tok.text.toUpper());
}

ParseResult ParseJetSql(const QString& sql) {
  ParseResult r;
  LexResult lex = LexJetSql(sql);
  // A lexer error is passed on with its own position, and the parser is not started on a partial
  // token list.
  if (!lex.ok) {
    r.error = lex.error;
    r.errorPos = lex.errorPos;
    return r;
  }
  try {
    Parser p(std::move(lex.tokens));
    // Assigned only when the whole statement has parsed, so after an error the result holds no
    // half-built tree. Exceptions other than SyntaxError are not caught here and reach the caller.
    r.statement = p.ParseStatement();
    r.ok = true;
  } catch (const SyntaxError& e) {
    r.error = e.message;
    r.errorPos = e.pos;
  }
  return r;
}

}  // namespace tl::jet
