// The parser: tokens to a tree whose names are resolved as it is built. A first pass over the
// tokens finds what is declared where (procedures, Dim and Const names, variables assigned at
// script level), so that a name used before its declaration still finds it.

#include "automation/vbscript/Lexer.h"
#include "automation/vbscript/Nodes.h"

#include <QSet>

#include <optional>

namespace tl::vbs {

namespace {

// Keys are lower case, as the tokens' keys are. A word listed here can't name a variable,
// parameter or procedure, since ExpectName and ParsePrimary refuse it. Words that matter only in
// one position, such as step, error, resume, explicit and default, are left out on purpose of the
// grammar: IsKw finds them where they count, and elsewhere a script may use them as names.
const QSet<QString>& ReservedWords() {
  static const QSet<QString> words = {
      QStringLiteral("and"),    QStringLiteral("byref"),   QStringLiteral("byval"),     QStringLiteral("call"),
      QStringLiteral("case"),   QStringLiteral("class"),   QStringLiteral("const"),     QStringLiteral("dim"),
      QStringLiteral("do"),     QStringLiteral("each"),    QStringLiteral("else"),      QStringLiteral("elseif"),
      QStringLiteral("empty"),  QStringLiteral("end"),     QStringLiteral("eqv"),       QStringLiteral("erase"),
      QStringLiteral("exit"),   QStringLiteral("false"),   QStringLiteral("for"),       QStringLiteral("function"),
      QStringLiteral("if"),     QStringLiteral("imp"),     QStringLiteral("in"),        QStringLiteral("is"),
      QStringLiteral("let"),    QStringLiteral("loop"),    QStringLiteral("mod"),       QStringLiteral("new"),
      QStringLiteral("next"),   QStringLiteral("not"),     QStringLiteral("nothing"),   QStringLiteral("null"),
      QStringLiteral("on"),     QStringLiteral("option"),  QStringLiteral("or"),        QStringLiteral("preserve"),
      QStringLiteral("private"), QStringLiteral("public"), QStringLiteral("redim"),     QStringLiteral("select"),
      QStringLiteral("set"),    QStringLiteral("sub"),     QStringLiteral("then"),      QStringLiteral("to"),
      QStringLiteral("true"),   QStringLiteral("until"),   QStringLiteral("wend"),      QStringLiteral("while"),
      QStringLiteral("with"),   QStringLiteral("xor"),     QStringLiteral("randomize"), QStringLiteral("goto"),
  };
  return words;
}

// Gives the source line around an offset, for an error's text. It walks back from the offset to
// just after the previous line break, then forward to the next one, so an offset that sits on the
// break itself still gives the line before it.
QString LineOf(const QString& text, int offset) {
  // Clipped to the length, so an offset at or past the end of the text gives the last line instead
  // of reading outside the string.
  int b = std::min<int>(offset, static_cast<int>(text.size()));
  while (b > 0 && text[b - 1] != QLatin1Char('\n') && text[b - 1] != QLatin1Char('\r')) --b;
  int e = b;
  while (e < text.size() && text[e] != QLatin1Char('\n') && text[e] != QLatin1Char('\r')) ++e;
  return text.mid(b, e - b);
}

// Declarations found before parsing.
struct Prescan {
  // Set before parsing starts, so it governs the whole text. With it, a name nobody declared
  // becomes an UndefinedVarExpr instead of a new variable.
  bool optionExplicit = false;
  QHash<QString, QSet<QString>> procLocals;  // lower-case procedure name -> names it declares
};

// Recursive descent over a token list made once in the constructor. One object compiles one text,
// through either Program or Expression, and both are meant to run inside Atomically because
// parsing writes into the shared GlobalScope. The code looks ahead freely and stops on Tok::End,
// so it relies on the list ending with that token.
class Parser {
 public:
  Parser(GlobalScope& g, const QString& text) : g_(g), text_(text), toks_(Tokenize(text)) {}

  // Scan has to come first: ParseStatements resolves names while it builds the tree, and a call of
  // a procedure written further down is recognised only because its name is already in the scope.
  std::unique_ptr<Block> Program() {
    Scan();
    auto block = std::make_unique<Block>();
    ParseStatements(*block, [] { return false; });
    if (Cur().kind != Tok::End) Fail(1024, QStringLiteral("Expected statement"));
    return block;
  }

  // Runs fn; when it throws, puts the global scope back as it was before: the names (so that no
  // procedure half declared by a failed text can be called later) and the values constants of
  // the text wrote.
  template <class Fn>
  auto Atomically(Fn fn) {
    // QHash shares its data until one side is written to, so this copy costs little when the text
    // declares nothing.
    const QHash<QString, GlobalScope::Name> names = g_.names;
    try {
      return fn();
    } catch (...) {
      g_.names = names;
      // Undone from the newest to the oldest. If a text sets the same constant to 1 and then to 2,
      // undo_ holds the original value and then 1; going backwards writes 1 first and the original
      // last. The variables and procedures added to the scope's own lists stay there, merely
      // without a name leading to them.
      for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) *it->first = std::move(it->second);
      throw;
    }
  }

  // Compiles a single expression that may be followed by blank lines but by nothing else. Scan
  // isn't run here, so names resolve against the scope as it stands, and an unknown plain name
  // becomes a new global variable.
  ExprPtr Expression() {
    ExprPtr e = ParseExpr();
    while (Cur().kind == Tok::Newline) ++pos_;
    if (Cur().kind != Tok::End) Fail(1025, QStringLiteral("Expected end of statement"));
    return e;
  }

 private:
  GlobalScope& g_;
  // A reference to the caller's string, which has to outlive the parser. Its address also goes
  // into each procedure parsed (see ParseProcedure).
  const QString& text_;
  std::vector<Token> toks_;
  // Index of the current token. Some methods set it back to parse the same tokens a second time,
  // which works because the token list never changes.
  size_t pos_ = 0;
  Prescan pre_;
  // Global variables a constant of this text wrote over, with their values before.
  std::vector<std::pair<Variant*, Variant>> undo_;

  // The procedure being parsed (null at script level) and its names.
  Procedure* proc_ = nullptr;
  // Lower-case name to slot number in the current procedure's frame, parameters included. New
  // numbers are derived from its size, so entries must not be removed while a procedure is being
  // parsed.
  QHash<QString, int> locals_;
  // Constants of the current procedure, kept only while it is parsed: each use is replaced by a
  // ConstExpr holding the value.
  QHash<QString, Variant> localConsts_;
  std::vector<ExprPtr (Parser::*)()> unused_;
  std::vector<std::pair<bool, int>> withSlots_;  // (local?, slot) per open With; globals by index
  // Entries stay after their With has closed, so the indexes that withSlots_ holds for blocks
  // still open remain right.
  std::vector<Variant*> withGlobals_;
  // Counts open blocks, expressions and argument lists together. Besides limiting recursion, it
  // tells ParseProcedure whether it stands inside a block.
  int nesting_ = 0;
  // Above zero while the statements of a one-line If are parsed. Only then does Else end a
  // statement, as in `If a Then b Else c`.
  int singleLineIf_ = 0;
  // The number of For and Do loops open around the current statement, which ParseExit consults to
  // refuse an Exit with no loop to leave. ParseProcedure starts both from zero for its body.
  int loopFor_ = 0;
  int loopDo_ = 0;

  // ---- tokens

  const Token& Cur() const { return toks_[pos_]; }
  // Looking past the last token gives the last token, so callers needn't check the distance.
  const Token& Peek(size_t k = 1) const { return toks_[std::min(pos_ + k, toks_.size() - 1)]; }
  bool IsKw(const Token& t, const char* kw) const { return t.kind == Tok::Ident && t.key == QLatin1String(kw); }
  bool IsKw(const char* kw) const { return IsKw(Cur(), kw); }
  bool IsOp(const Token& t, const char* op) const { return t.kind == Tok::Op && t.key == QLatin1String(op); }
  bool IsOp(const char* op) const { return IsOp(Cur(), op); }

  // Throws a compile error placed at the given token, with the text of its source line. Use it
  // instead of Fail when the token at fault has already been passed, such as a name whose bounds
  // or value turned out wrong.
  [[noreturn]] void FailAt(const Token& t, int number, const QString& description) const {
    throw ScriptError(ScriptErrorInfo{number, description, kCompileErrorSource, LineOf(text_, t.offset), t.line, t.col});
  }
  [[noreturn]] void Fail(int number, const QString& description) const { FailAt(Cur(), number, description); }

  void ExpectKw(const char* kw, int number) {
    if (!IsKw(kw)) {
      QString w = QString::fromLatin1(kw);
      w[0] = w[0].toUpper();
      Fail(number, QStringLiteral("Expected '%1'").arg(w));
    }
    ++pos_;
  }
  void ExpectOp(const char* op, int number) {
    if (!IsOp(op)) Fail(number, QStringLiteral("Expected '%1'").arg(QString::fromLatin1(op)));
    ++pos_;
  }
  // Takes a name that a script may declare, and refuses reserved words. Member names after a dot
  // don't come through here, so a host object may have a member called Next or Select.
  QString ExpectName() {
    const Token& t = Cur();
    if (t.kind != Tok::Ident || ReservedWords().contains(t.key)) Fail(1010, QStringLiteral("Expected identifier"));
    ++pos_;
    return t.text;
  }
  // Looks without consuming anything. The Else case lets `If a Then Foo Else Bar` end the call of
  // Foo before Else rather than read Else as its argument.
  bool AtStatementEnd() const {
    const Token& t = Cur();
    if (t.kind == Tok::Newline || t.kind == Tok::Colon || t.kind == Tok::End) return true;
    return singleLineIf_ > 0 && IsKw(t, "else");
  }
  void ExpectStatementEnd() {
    if (!AtStatementEnd()) Fail(1025, QStringLiteral("Expected end of statement"));
  }
  void SkipSeparators() {
    while (Cur().kind == Tok::Newline || Cur().kind == Tok::Colon) ++pos_;
  }

  // Makes a node that carries the position of the given token. Callers copy the token before
  // moving on, so that a binary node points at its operator and not at what follows it.
  template <class T>
  std::unique_ptr<T> Node(const Token& at) {
    auto n = std::make_unique<T>();
    n->line = at.line;
    n->col = at.col;
    return n;
  }

  // Held on the C++ stack by the methods that recurse, so that deep nesting in a script ends in
  // error 28 and not in an overflow of the parser's own stack. The destructor keeps the count
  // right when an exception passes through.
  struct NestGuard {
    Parser& p;
    explicit NestGuard(Parser& parser) : p(parser) {
      if (++p.nesting_ > Engine::kMaxNesting)
        p.Fail(28, QStringLiteral("Out of stack space: blocks or expressions nest deeper than %1 levels").arg(Engine::kMaxNesting));
    }
    ~NestGuard() { --p.nesting_; }
  };

  // ---- first pass

  void Scan() {
    size_t i = 0;
    while (i < toks_.size() && (toks_[i].kind == Tok::Newline || toks_[i].kind == Tok::Colon)) ++i;
    if (i + 1 < toks_.size() && IsKw(toks_[i], "option") && IsKw(toks_[i + 1], "explicit")) pre_.optionExplicit = true;

    // Switches the target of declarations: between a Sub or Function line and its End, names go to
    // that procedure's set, otherwise to the global scope.
    QString procName;  // lower case; empty at script level
    bool atStart = true;
    // Counts for the whole text wherever it stands, because the parse itself just steps over the
    // statement.
    for (i = 0; i + 1 < toks_.size(); ++i)
      if (IsKw(toks_[i], "option") && IsKw(toks_[i + 1], "explicit")) pre_.optionExplicit = true;
    for (i = 0; i < toks_.size(); ++i) {
      const Token& t = toks_[i];
      if (t.kind == Tok::Newline || t.kind == Tok::Colon) {
        atStart = true;
        continue;
      }
      // A statement may follow Then or Else on the same line. Without this, y in `If x Then y = 1`
      // would not be seen as a script-level variable.
      if (IsKw(t, "then") || IsKw(t, "else")) {
        atStart = true;
        continue;
      }
      if (!atStart) continue;
      atStart = false;
      size_t k = i;
      if (IsKw(toks_[k], "public") || IsKw(toks_[k], "private")) {
        if (IsKw(toks_[k + 1], "sub") || IsKw(toks_[k + 1], "function") || IsKw(toks_[k + 1], "const")) ++k;
        else if (IsKw(toks_[k + 1], "default") && (IsKw(toks_[k + 2], "sub") || IsKw(toks_[k + 2], "function"))) k += 2;
      }
      const Token& w = toks_[k];
      if ((IsKw(w, "sub") || IsKw(w, "function")) && toks_[k + 1].kind == Tok::Ident) {
        procName = toks_[k + 1].key;
        if (procName.isEmpty() || ReservedWords().contains(procName)) continue;
        DeclareProc(toks_[k + 1]);
        // Makes an entry, perhaps an empty one, for the procedure.
        pre_.procLocals[procName];
        continue;
      }
      if (IsKw(w, "end") && (IsKw(toks_[k + 1], "sub") || IsKw(toks_[k + 1], "function"))) {
        procName.clear();
        continue;
      }
      // Walks a comma-separated list of declared names. For each it skips to the next comma
      // outside parentheses: in `Dim a(2, 3), b` the comma between 2 and 3 lies at depth 1 and is
      // ignored, so the names found are a and b.
      if (IsKw(w, "dim") || IsKw(w, "redim") || IsKw(w, "const") || IsKw(w, "public") || IsKw(w, "private")) {
        size_t j = k + 1;
        if (IsKw(toks_[j], "preserve")) ++j;
        for (;;) {
          if (toks_[j].kind != Tok::Ident) break;
          ScanDeclare(procName, toks_[j].key, IsKw(w, "const"));
          ++j;
          int depth = 0;
          while (j < toks_.size() && toks_[j].kind != Tok::Newline && toks_[j].kind != Tok::Colon && toks_[j].kind != Tok::End) {
            if (IsOp(toks_[j], "(")) ++depth;
            else if (IsOp(toks_[j], ")")) --depth;
            else if (depth == 0 && IsOp(toks_[j], ",")) break;
            ++j;
          }
          if (!IsOp(toks_[j], ",")) break;
          ++j;
        }
        continue;
      }
      // Inside a procedure an assignment declares nothing here: whether the name is local or
      // global is decided by ResolveVariable, once all the script-level names are known. Under
      // Option Explicit assignment never declares.
      if (!procName.isEmpty() || pre_.optionExplicit) continue;
      // Script-level variables that come into being by assignment.
      size_t j = k;
      if (IsKw(toks_[j], "set")) ++j;
      else if (IsKw(toks_[j], "for")) {
        ++j;
        if (IsKw(toks_[j], "each")) ++j;
      }
      // Matches `x = ...`, `Set x = ...`, `For i = ...` and `For Each x In ...`. Names of host
      // members are left alone, since assigning one sets a property of the host and must not
      // create a variable that hides it.
      if (toks_[j].kind == Tok::Ident && !ReservedWords().contains(toks_[j].key) && HostMember(toks_[j].key) < 0 &&
          (IsOp(toks_[j + 1], "=") || IsKw(toks_[j + 1], "in")))
        ScanDeclare(QString(), toks_[j].key, false);
    }
  }

  // Records one name found by Scan. An empty procName means script level.
  void ScanDeclare(const QString& procName, const QString& name, bool isConst) {
    if (ReservedWords().contains(name)) return;
    if (!procName.isEmpty()) {
      pre_.procLocals[procName].insert(name);
      return;
    }
    auto it = g_.names.find(name);
    // The name keeps its storage, so a value left by an earlier text compiled into the same scope
    // is still there for this one.
    if (it != g_.names.end() && (it->kind == GlobalScope::Name::Var || it->kind == GlobalScope::Name::Const)) return;
    if (it != g_.names.end() && it->kind == GlobalScope::Name::Proc && isConst) return;
    GlobalScope::Name n;
    n.kind = GlobalScope::Name::Var;
    n.var = g_.NewVar();
    g_.names.insert(name, n);
  }

  // Makes an empty Procedure and binds the name to it, replacing whatever the name meant. The
  // scope's list owns the object and call nodes keep a plain pointer to it, which is why a call
  // can be built before the body has been parsed.
  void DeclareProc(const Token& nameTok) {
    auto p = std::make_unique<Procedure>();
    p->name = nameTok.text;
    p->line = nameTok.line;
    GlobalScope::Name n;
    n.kind = GlobalScope::Name::Proc;
    n.proc = p.get();
    g_.names.insert(nameTok.key, n);
    g_.procs.push_back(std::move(p));
  }

  // ---- names

  int NewLocal(const QString& key) {
    // The result's slot isn't in locals_, so functions add one. With parameters a and b in slots 0
    // and 1, a function keeps its result in 2 and its first local in 3, while a Sub puts its first
    // local in 2.
    const int slot = static_cast<int>(locals_.size()) + (proc_->retSlot >= 0 ? 1 : 0);
    // Slots: parameters, the result (functions), then locals in order of appearance.
    locals_.insert(key, slot);
    return slot;
  }

  int LocalSlotCount() const { return static_cast<int>(locals_.size()) + (proc_->retSlot >= 0 ? 1 : 0); }

  // A hidden variable for a With block.
  ExprPtr NewHiddenVar(const Token& at) {
    const QString key = QStringLiteral(" with%1").arg(withSlots_.size() + locals_.size() + g_.store.size());
    ExprPtr e;
    if (proc_) e = std::make_unique<LocalVarExpr>(NewLocal(key), QStringLiteral("With"));
    else e = std::make_unique<GlobalVarExpr>(g_.NewVar(), QStringLiteral("With"));
    e->line = at.line;
    e->col = at.col;
    return e;
  }

  // The variable the name denotes, creating it when it is new and may be; null when the name is
  // something else (procedure, built-in, host member).
  ExprPtr ResolveVariable(const Token& t, bool create) {
    const QString& key = t.key;
    ExprPtr e;
    if (proc_) {
      // Constants go before variables because Scan collects Const names along with Dim names, so a
      // local constant usually has a slot as well.
      auto c = localConsts_.constFind(key);
      if (c != localConsts_.constEnd()) e = std::make_unique<ConstExpr>(c.value(), t.text);
      else {
        auto l = locals_.constFind(key);
        if (l != locals_.constEnd()) e = std::make_unique<LocalVarExpr>(l.value(), t.text);
      }
    }
    if (!e) {
      auto gi = g_.names.constFind(key);
      if (gi != g_.names.constEnd()) {
        // The node points straight at the variable's storage, while a constant's value is copied
        // into its node. Code parsed before a Const line therefore still reads the constant,
        // through the storage ParseConst fills.
        if (gi->kind == GlobalScope::Name::Var) e = std::make_unique<GlobalVarExpr>(gi->var, t.text);
        else if (gi->kind == GlobalScope::Name::Const) e = std::make_unique<ConstExpr>(*gi->var, t.text);
        else if (gi->kind == GlobalScope::Name::Object) e = std::make_unique<ConstExpr>(gi->object, t.text);
        else return nullptr;
      }
    }
    if (!e) {
      if (FindBuiltinConstant(key)) e = std::make_unique<ConstExpr>(*FindBuiltinConstant(key), t.text);
      else if (FindBuiltin(key)) return nullptr;
      else if (HostMember(key) >= 0) return nullptr;
      else if (!create) return nullptr;
      else if (pre_.optionExplicit) e = std::make_unique<UndefinedVarExpr>(t.text);
      else if (proc_) e = std::make_unique<LocalVarExpr>(NewLocal(key), t.text);
      else {
        GlobalScope::Name n;
        n.kind = GlobalScope::Name::Var;
        n.var = g_.NewVar();
        g_.names.insert(key, n);
        e = std::make_unique<GlobalVarExpr>(n.var, t.text);
      }
    }
    e->line = t.line;
    e->col = t.col;
    return e;
  }

  // Asks the hosts in order and takes the first that knows the member, so the order of memberHosts
  // decides between hosts that share a name. Returns -1 when none does.
  int HostMember(const QString& key, std::shared_ptr<ScriptObject>* host = nullptr) const {
    for (const auto& h : g_.memberHosts) {
      const int id = h->FindMember(key);
      if (id >= 0) {
        if (host) *host = h;
        return id;
      }
    }
    return -1;
  }

  // ---- expressions

  ExprPtr Bin(ExprPtr node, ExprPtr l, ExprPtr r) {
    node->depth = 1 + std::max(l->depth, r->depth);
    if (node->depth > Engine::kMaxExpressionDepth)
      Fail(28, QStringLiteral("Out of stack space: expression deeper than %1 operators").arg(Engine::kMaxExpressionDepth));
    if (auto* b = dynamic_cast<BinaryExpr*>(node.get())) {
      b->left = std::move(l);
      b->right = std::move(r);
    } else if (auto* is = dynamic_cast<IsExpr*>(node.get())) {
      is->left = std::move(l);
      is->right = std::move(r);
    }
    return node;
  }

  ExprPtr MakeBinary(const Token& at, Variant (*op)(const Variant&, const Variant&), ExprPtr l, ExprPtr r) {
    auto n = Node<BinaryExpr>(at);
    n->op = op;
    return Bin(std::move(n), std::move(l), std::move(r));
  }

  // The entry point for a full expression. Each level calls the next tighter one for its operands,
  // from Imp, the loosest, through Eqv, Xor, Or, And, Not, comparisons, &, + and -, Mod, \, * and
  // /, and the sign down to ^.
  ExprPtr ParseExpr() {
    NestGuard guard(*this);
    return ParseImp();
  }

  using Level = ExprPtr (Parser::*)();
  // One level of left-associative word operators: reads an operand with next, then folds each
  // further one onto the left, so `a Or b Or c` becomes (a Or b) Or c.
  ExprPtr ParseLogical(Level next, const char* kw, Variant (*op)(const Variant&, const Variant&)) {
    ExprPtr l = (this->*next)();
    while (IsKw(kw)) {
      const Token at = Cur();
      ++pos_;
      l = MakeBinary(at, op, std::move(l), (this->*next)());
    }
    return l;
  }
  ExprPtr ParseImp() { return ParseLogical(&Parser::ParseEqv, "imp", &OpImp); }
  ExprPtr ParseEqv() { return ParseLogical(&Parser::ParseXor, "eqv", &OpEqv); }
  ExprPtr ParseXor() { return ParseLogical(&Parser::ParseOr, "xor", &OpXor); }
  ExprPtr ParseOr() { return ParseLogical(&Parser::ParseAnd, "or", &OpOr); }
  ExprPtr ParseAnd() { return ParseLogical(&Parser::ParseNot, "and", &OpAnd); }

  // Binds looser than comparisons, so `Not a = b` is Not (a = b). It calls itself for its operand,
  // which lets `Not Not a` work and is why it needs the guard.
  ExprPtr ParseNot() {
    if (IsKw("not")) {
      const Token at = Cur();
      ++pos_;
      NestGuard guard(*this);
      auto n = Node<UnaryExpr>(at);
      n->op = &OpNot;
      n->operand = ParseNot();
      n->depth = n->operand->depth + 1;
      return n;
    }
    return ParseCompare();
  }

  // Comparisons and Is share one level and group from the left: `a = b = c` compares the result of
  // a = b with c. Any other operator is left for the caller.
  ExprPtr ParseCompare() {
    ExprPtr l = ParseConcat();
    for (;;) {
      const Token at = Cur();
      if (IsKw("is")) {
        ++pos_;
        l = Bin(Node<IsExpr>(at), std::move(l), ParseConcat());
        continue;
      }
      if (at.kind != Tok::Op) return l;
      CompareOp op;
      if (at.key == QLatin1String("=")) op = CompareOp::Eq;
      else if (at.key == QLatin1String("<>")) op = CompareOp::Ne;
      else if (at.key == QLatin1String("<")) op = CompareOp::Lt;
      else if (at.key == QLatin1String(">")) op = CompareOp::Gt;
      else if (at.key == QLatin1String("<=")) op = CompareOp::Le;
      else if (at.key == QLatin1String(">=")) op = CompareOp::Ge;
      else return l;
      ++pos_;
      auto n = Node<CompareExpr>(at);
      n->cmp = op;
      l = Bin(std::move(n), std::move(l), ParseConcat());
    }
  }

  // Binds looser than + and -, so `"a" & 1 + 2` joins "a" with 3.
  ExprPtr ParseConcat() {
    ExprPtr l = ParseAdditive();
    while (IsOp("&")) {
      const Token at = Cur();
      ++pos_;
      l = MakeBinary(at, &OpConcat, std::move(l), ParseAdditive());
    }
    return l;
  }

  ExprPtr ParseAdditive() {
    ExprPtr l = ParseMod();
    for (;;) {
      const Token at = Cur();
      if (IsOp("+")) {
        ++pos_;
        auto n = Node<AddExpr>(at);
        n->op = &OpAdd;
        l = Bin(std::move(n), std::move(l), ParseMod());
      } else if (IsOp("-")) {
        ++pos_;
        auto n = Node<SubExpr>(at);
        n->op = &OpSub;
        l = Bin(std::move(n), std::move(l), ParseMod());
      } else {
        return l;
      }
    }
  }

  ExprPtr ParseMod() {
    ExprPtr l = ParseIntDiv();
    while (IsKw("mod")) {
      const Token at = Cur();
      ++pos_;
      auto n = Node<ModExpr>(at);
      n->op = &OpMod;
      l = Bin(std::move(n), std::move(l), ParseIntDiv());
    }
    return l;
  }

  ExprPtr ParseIntDiv() {
    ExprPtr l = ParseMul();
    while (IsOp("\\")) {
      const Token at = Cur();
      ++pos_;
      l = MakeBinary(at, &OpIntDiv, std::move(l), ParseMul());
    }
    return l;
  }

  // Operands are read through ParseUnary, so a sign may follow the operator, as in `2 * -3`.
  ExprPtr ParseMul() {
    ExprPtr l = ParseUnary();
    for (;;) {
      const Token at = Cur();
      if (IsOp("*")) {
        ++pos_;
        auto n = Node<MulExpr>(at);
        n->op = &OpMul;
        l = Bin(std::move(n), std::move(l), ParseUnary());
      } else if (IsOp("/")) {
        ++pos_;
        l = MakeBinary(at, &OpDiv, std::move(l), ParseUnary());
      } else {
        return l;
      }
    }
  }

  // The sign binds looser than ^, because its operand is read through ParsePow: `-2 ^ 2` is -(2 ^
  // 2), that is -4. A plus sign leaves no node behind.
  ExprPtr ParseUnary() {
    if (IsOp("-") || IsOp("+")) {
      const Token at = Cur();
      ++pos_;
      NestGuard guard(*this);
      ExprPtr operand = ParseUnary();
      if (at.key == QLatin1String("+")) return operand;
      // Fold negative number literals, so that -32768 is an Integer as written. A literal whose
      // negation fails (-1e309 overflows) is negated when the statement runs, so that the error
      // is the statement's run-time error and the lines before it run.
      if (auto* lit = dynamic_cast<LiteralExpr*>(operand.get()); lit && !dynamic_cast<ConstExpr*>(lit) && lit->value.IsNumber()) {
        std::optional<Variant> negated;
        try {
          negated = OpNeg(lit->value);
        } catch (const VbError&) {
        }
        if (negated) {
          lit->value = std::move(*negated);
          // 32768 doesn't fit 16 bits, so as a Long literal it is still a Long once negated;
          // -32768 does fit and is put back as an Integer. -32769 stays a Long.
          if (const int32_t* v = lit->value.GetIf<int32_t>(); v && *v == -32768) lit->value = Variant(static_cast<int16_t>(-32768));
          return operand;
        }
      }
      auto n = Node<UnaryExpr>(at);
      n->op = &OpNeg;
      n->operand = std::move(operand);
      n->depth = n->operand->depth + 1;
      return n;
    }
    return ParsePow();
  }

  // Groups from the left, unlike in mathematics: `2 ^ 3 ^ 2` is (2 ^ 3) ^ 2 = 64.
  ExprPtr ParsePow() {
    ExprPtr l = ParsePrimary();
    while (IsOp("^")) {
      const Token at = Cur();
      ++pos_;
      ExprPtr r;
      // A sign directly after ^ belongs to the exponent. It has to be handled here because
      // ParsePrimary takes no signs; `2 ^ -1` gives 0.5.
      if (IsOp("-") || IsOp("+")) {
        const Token sign = Cur();
        ++pos_;
        r = ParsePrimary();
        if (sign.key == QLatin1String("-")) {
          auto n = Node<UnaryExpr>(sign);
          n->op = &OpNeg;
          n->operand = std::move(r);
          r = std::move(n);
        }
      } else {
        r = ParsePrimary();
      }
      l = MakeBinary(at, &OpPow, std::move(l), std::move(r));
    }
    return l;
  }

  // Reads one operand: a literal, an expression in parentheses, or a name chain. Reserved words
  // that are values, such as True and Nothing, have to be picked out before the check that refuses
  // the rest.
  ExprPtr ParsePrimary() {
    const Token t = Cur();
    switch (t.kind) {
      case Tok::Number:
      case Tok::String:
      case Tok::Date: {
        ++pos_;
        auto n = std::make_unique<LiteralExpr>(t.value);
        n->line = t.line;
        n->col = t.col;
        return n;
      }
      case Tok::Op:
        if (t.key == QLatin1String("(")) {
          ++pos_;
          // The parentheses keep a node of their own, so `(a)` can be told from a plain `a`;
          // ParseSimple depends on that to pass an argument as a value.
          auto n = Node<ParenExpr>(t);
          n->inner = ParseExpr();
          n->depth = n->inner->depth + 1;
          ExpectOp(")", 1006);
          return n;
        }
        break;
      case Tok::Ident: {
        auto lit = [&](Variant v) -> ExprPtr {
          ++pos_;
          auto n = std::make_unique<LiteralExpr>(std::move(v));
          n->line = t.line;
          n->col = t.col;
          return n;
        };
        if (t.key == QLatin1String("true")) return lit(Variant(true));
        if (t.key == QLatin1String("false")) return lit(Variant(false));
        if (t.key == QLatin1String("empty")) return lit(Variant());
        if (t.key == QLatin1String("null")) return lit(Variant::Null());
        if (t.key == QLatin1String("nothing")) return lit(Variant(std::shared_ptr<DispatchObject>()));
        if (t.key == QLatin1String("new"))
          Fail(429, QStringLiteral("Classes are not available in this version: 'New'"));
        if (ReservedWords().contains(t.key)) Fail(1023, QStringLiteral("Expected expression"));
        return ParseChain(false, SIZE_MAX);
      }
      case Tok::WithDot:
        return ParseChain(false, SIZE_MAX);
      default:
        break;
    }
    Fail(1023, QStringLiteral("Expected expression"));
  }

  // An argument list up to the closing parenthesis (which it consumes); empty entries are
  // arguments left out.
  ExprList ParseParenArgs() {
    NestGuard guard(*this);
    ExprList args;
    ++pos_;  // (
    if (IsOp(")")) {
      ++pos_;
      return args;
    }
    for (;;) {
      if (IsOp(",")) {
        args.push_back(nullptr);
        ++pos_;
        continue;
      }
      if (IsOp(")")) {
        args.push_back(nullptr);
        ++pos_;
        return args;
      }
      args.push_back(ParseExpr());
      if (IsOp(",")) {
        ++pos_;
        if (IsOp(")")) {
          args.push_back(nullptr);
          ++pos_;
          return args;
        }
        continue;
      }
      ExpectOp(")", 1006);
      return args;
    }
  }

  // The arguments of a call statement written without parentheses, to the end of the statement.
  ExprList ParseBareArgs() {
    ExprList args;
    if (AtStatementEnd()) return args;
    for (;;) {
      if (IsOp(",")) {
        args.push_back(nullptr);
        ++pos_;
        if (AtStatementEnd()) {
          args.push_back(nullptr);
          return args;
        }
        continue;
      }
      args.push_back(ParseExpr());
      if (IsOp(",")) {
        ++pos_;
        if (AtStatementEnd()) {
          args.push_back(nullptr);
          return args;
        }
        continue;
      }
      return args;
    }
  }

  // The first element of a name chain: a name, with arguments when written with them.
  ExprPtr MakeFirst(const Token& t, bool hasArgs, ExprList args, bool statement, bool assignTarget) {
    const QString& key = t.key;
    // The function's own name as the target of an assignment is its result.
    // Inside a function its own name without arguments is its result (read or assigned).
    if (proc_ && proc_->isFunction && !hasArgs && key == proc_->name.toLower()) {
      auto e = std::make_unique<LocalVarExpr>(proc_->retSlot, t.text);
      e->line = t.line;
      e->col = t.col;
      return e;
    }
    // A bare name on its own as a statement is meant as a call, so it mustn't create a variable.
    // Neither does a name with arguments, since there would be no array to index.
    ExprPtr var = ResolveVariable(t, !hasArgs && (!statement || assignTarget));
    if (var) {
      if (!hasArgs) return var;
      if (dynamic_cast<UndefinedVarExpr*>(var.get())) return var;
      auto n = Node<IndexExpr>(t);
      n->base = std::move(var);
      n->args = std::move(args);
      return n;
    }
    auto gi = g_.names.constFind(key);
    bool isLocal = proc_ && (locals_.contains(key) || localConsts_.contains(key));
    if (!isLocal && gi != g_.names.constEnd() && gi->kind == GlobalScope::Name::Proc) {
      auto n = Node<CallUserExpr>(t);
      n->proc = gi->proc;
      n->args = std::move(args);
      return n;
    }
    // Reached only when neither a variable nor a procedure has taken the name, so a script may
    // define its own version of a built-in function.
    if (const Builtin* b = FindBuiltin(key)) {
      auto n = Node<BuiltinExpr>(t);
      n->fn = b;
      n->args = std::move(args);
      return n;
    }
    std::shared_ptr<ScriptObject> host;
    const int id = HostMember(key, &host);
    if (id >= 0) {
      auto n = Node<MemberExpr>(t);
      n->host = host;
      n->hostId = id;
      n->name = t.text;
      n->lowerName = key;
      n->args = std::move(args);
      n->parens = hasArgs;
      return n;
    }
    if (pre_.optionExplicit && !statement && !hasArgs) {
      auto e = std::make_unique<UndefinedVarExpr>(t.text);
      e->line = t.line;
      e->col = t.col;
      return e;
    }
    // An unknown name that is called doesn't stop the compile; the node keeps the name and
    // arguments for when the statement runs.
    auto n = Node<UndefinedCallExpr>(t);
    n->name = t.text;
    n->args = std::move(args);
    return n;
  }

  // A name chain: name(args).member(args)... or .member... inside With. In a call statement
  // (statement = true) the last element takes the rest of the statement as its arguments when
  // they are written without parentheses; bareArgsAt names the "(" that starts them, for
  // `Foo (1), 2`.
  ExprPtr ParseChain(bool statement, size_t bareArgsAt) {
    ExprPtr cur;
    const Token first = Cur();
    auto argsFor = [&](bool& hasArgs, bool& bare) -> ExprList {
      hasArgs = false;
      bare = false;
      // A parenthesis at bareArgsAt opens the first argument instead of an argument list, so it is
      // left for ParseBareArgs. SIZE_MAX matches no position, which makes every parenthesis a
      // list.
      if (IsOp("(") && pos_ != bareArgsAt) {
        hasArgs = true;
        return ParseParenArgs();
      }
      return {};
    };
    auto lastElement = [&]() {
      return Cur().kind != Tok::Dot && !(IsOp("(") && pos_ != bareArgsAt);
    };
    // Only the last element of a call statement takes bare arguments: in `a.b 1, 2` they belong to
    // b. An = sign is excluded because it makes the text an assignment.
    auto takesBareArgs = [&]() {
      return statement && lastElement() && !AtStatementEnd() && !IsOp("=");
    };
    // A leading dot refers to the innermost open With. Its object is read from the hidden variable
    // that ParseWith recorded, so it isn't evaluated again for each member.
    if (first.kind == Tok::WithDot) {
      if (withSlots_.empty()) Fail(1024, QStringLiteral("Invalid or unqualified reference"));
      ++pos_;
      const Token nameTok = Cur();
      if (nameTok.kind != Tok::Ident) Fail(1010, QStringLiteral("Expected identifier"));
      ++pos_;
      auto m = Node<MemberExpr>(nameTok);
      const auto [isLocal, slot] = withSlots_.back();
      if (isLocal) m->object = std::make_unique<LocalVarExpr>(slot, QStringLiteral("With"));
      else m->object = std::make_unique<GlobalVarExpr>(withGlobals_[static_cast<size_t>(slot)], QStringLiteral("With"));
      m->name = nameTok.text;
      m->lowerName = nameTok.key;
      bool hasArgs, bare;
      m->args = argsFor(hasArgs, bare);
      m->parens = hasArgs;
      if (!hasArgs && takesBareArgs()) m->args = ParseBareArgs();
      cur = std::move(m);
    } else {
      ++pos_;
      bool hasArgs, bare;
      ExprList args = argsFor(hasArgs, bare);
      const bool last = lastElement();
      if (!hasArgs && takesBareArgs()) {
        args = ParseBareArgs();
        // From here on bare arguments count like those in parentheses, so MakeFirst sees a call.
        hasArgs = true;
      }
      const bool assignTarget = statement && last && IsOp("=");
      cur = MakeFirst(first, hasArgs, std::move(args), statement && last, assignTarget);
    }
    for (;;) {
      if (IsOp("(") && pos_ != bareArgsAt && cur->depth < Engine::kMaxExpressionDepth) {
        // f(1)(2): arguments applied to what the element gave.
        const Token at = Cur();
        auto n = Node<ApplyExpr>(at);
        n->args = ParseParenArgs();
        n->depth = cur->depth + 1;
        n->base = std::move(cur);
        cur = std::move(n);
        continue;
      }
      if (Cur().kind != Tok::Dot) break;
      ++pos_;
      const Token nameTok = Cur();
      if (nameTok.kind != Tok::Ident) Fail(1010, QStringLiteral("Expected identifier"));
      ++pos_;
      auto m = Node<MemberExpr>(nameTok);
      m->object = std::move(cur);
      m->name = nameTok.text;
      m->lowerName = nameTok.key;
      bool hasArgs, bare;
      m->args = argsFor(hasArgs, bare);
      m->parens = hasArgs;
      if (!hasArgs && takesBareArgs()) m->args = ParseBareArgs();
      m->depth = m->object->depth + 1;
      cur = std::move(m);
    }
    return cur;
  }

  // ---- statements

  template <class AtEnd>
  void ParseStatements(Block& block, AtEnd atEnd) {
    for (;;) {
      SkipSeparators();
      if (Cur().kind == Tok::End || atEnd()) return;
      if (StmtPtr s = ParseStatement()) block.stmts.push_back(std::move(s));
      ExpectStatementEnd();
    }
  }

  bool AtKw(std::initializer_list<const char*> kws) const {
    for (const char* k : kws)
      if (IsKw(k)) return true;
    return false;
  }

  // Picks the statement by its first word. The result is null for what needs nothing done at run
  // time, such as Option Explicit, a plain Dim, a Const or a procedure.
  StmtPtr ParseStatement() {
    const Token t = Cur();
    if (t.kind == Tok::WithDot) return ParseSimple();
    if (t.kind != Tok::Ident) Fail(1024, QStringLiteral("Expected statement"));
    const QString& k = t.key;
    if (k == QLatin1String("option")) {
      ++pos_;
      ExpectKw("explicit", 1002);
      return nullptr;
    }
    if (k == QLatin1String("public") || k == QLatin1String("private")) {
      // The access word makes no difference to a procedure or a constant: it is stepped over and
      // the declaration parsed as if it weren't there. Before a plain name, Public and Private act
      // as Dim.
      if (IsKw(Peek(), "sub") || IsKw(Peek(), "function")) {
        ++pos_;
        return ParseStatement();
      }
      if (IsKw(Peek(), "default")) {
        pos_ += 2;
        return ParseStatement();
      }
      if (IsKw(Peek(), "const")) {
        ++pos_;
        return ParseConst();
      }
      return ParseDim();
    }
    if (k == QLatin1String("dim")) return ParseDim();
    if (k == QLatin1String("redim")) return ParseReDim();
    if (k == QLatin1String("const")) return ParseConst();
    if (k == QLatin1String("erase")) {
      ++pos_;
      const Token nameTok = Cur();
      ExpectName();
      auto s = Node<EraseStmt>(t);
      s->var = ResolveVariable(nameTok, true);
      if (!s->var || (!dynamic_cast<LocalVarExpr*>(s->var.get()) && !dynamic_cast<GlobalVarExpr*>(s->var.get())))
        FailAt(nameTok, 13, QStringLiteral("Type mismatch: '%1'").arg(nameTok.text));
      return s;
    }
    if (k == QLatin1String("set")) {
      ++pos_;
      return ParseAssignment(t, true);
    }
    if (k == QLatin1String("let")) {
      ++pos_;
      return ParseAssignment(t, false);
    }
    // After Call the parentheses are the argument list, so `Call Foo(a)` passes a itself and needs
    // none of the second parse that ParseSimple does.
    if (k == QLatin1String("call")) {
      ++pos_;
      if (Cur().kind != Tok::Ident && Cur().kind != Tok::WithDot) Fail(1010, QStringLiteral("Expected identifier"));
      auto s = Node<ExprStmt>(t);
      s->expr = ParseChain(true, SIZE_MAX);
      return s;
    }
    if (k == QLatin1String("if")) return ParseIf();
    if (k == QLatin1String("select")) return ParseSelect();
    if (k == QLatin1String("for")) return ParseFor();
    if (k == QLatin1String("do")) return ParseDo();
    if (k == QLatin1String("while")) return ParseWhile();
    if (k == QLatin1String("exit")) return ParseExit();
    if (k == QLatin1String("sub") || k == QLatin1String("function")) return ParseProcedure();
    if (k == QLatin1String("with")) return ParseWith();
    if (k == QLatin1String("on")) return ParseOnError();
    if (k == QLatin1String("randomize")) {
      ++pos_;
      auto s = Node<RandomizeStmt>(t);
      if (!AtStatementEnd()) s->seed = ParseExpr();
      return s;
    }
    if (k == QLatin1String("class"))
      Fail(1024, QStringLiteral("Class definitions are not available in this version"));
    // Catches words that can't begin a statement, among them a Loop, Next or Wend with no block
    // open for it.
    if (ReservedWords().contains(k)) Fail(1024, QStringLiteral("Expected statement"));
    return ParseSimple();
  }

  // An assignment or a call.
  StmtPtr ParseSimple() {
    const Token t = Cur();
    const size_t start = pos_;
    ExprPtr lhs = ParseChain(true, SIZE_MAX);
    if (IsOp("=")) {
      pos_ = start;
      return ParseAssignment(t, false);
    }
    {
      // `Foo (1), 2` and `Foo (a)`: the parenthesis opens the first argument (a value, never a
      // reference), not an argument list.
      size_t paren = SIZE_MAX;
      int depth = 0;
      // Finds the last parenthesis opened at depth 0 in the chain's last element. A dot at depth 0
      // clears it, so for `a(1).b (2), 3` it is the one before 2, and for `a(1).b` there is none.
      for (size_t i = start; i < pos_; ++i) {
        if (IsOp(toks_[i], "(")) {
          if (depth == 0) paren = i;
          ++depth;
        } else if (IsOp(toks_[i], ")")) {
          --depth;
        } else if (depth == 0 && toks_[i].kind == Tok::Dot) {
          paren = SIZE_MAX;
        }
      }
      const bool atEnd = AtStatementEnd();
      if (paren == SIZE_MAX && !atEnd) Fail(1025, QStringLiteral("Expected end of statement"));
      if (paren != SIZE_MAX) {
        const size_t end = pos_;
        pos_ = start;
        try {
          // Second attempt, with that parenthesis opening an argument. For `Foo (1), 2` the first
          // attempt stopped at the comma and this one reads two arguments. For `Foo (a)` both
          // reach the end, and this one wins so that a is passed as a value.
          ExprPtr bare = ParseChain(true, paren);
          if (AtStatementEnd()) lhs = std::move(bare);
          else if (atEnd) pos_ = end;
          else Fail(1025, QStringLiteral("Expected end of statement"));
        } catch (const ScriptError&) {
          // The error matters only when the first attempt failed to reach the end as well;
          // otherwise its result is still in lhs and the position is put back after it.
          if (!atEnd) throw;
          pos_ = end;  // `Foo(1, 2)`: an argument list after all
        }
      }
    }
    auto s = Node<ExprStmt>(t);
    s->expr = std::move(lhs);
    return s;
  }

  // True only for two local variables in the same slot or two global ones with the same storage.
  // Names aren't compared, so spelling and case don't matter.
  static bool SameVariable(const Expr* a, const Expr* b) {
    auto* la = dynamic_cast<const LocalVarExpr*>(a);
    auto* lb = dynamic_cast<const LocalVarExpr*>(b);
    if (la && lb) return la->slot == lb->slot;
    auto* ga = dynamic_cast<const GlobalVarExpr*>(a);
    auto* gb = dynamic_cast<const GlobalVarExpr*>(b);
    return ga && gb && ga->var == gb->var;
  }

  // Whether evaluating e can run script code (procedures, host members) that might change a
  // variable behind the appending fast path's back.
  static bool Pure(const Expr* e) {
    if (!e) return true;
    if (dynamic_cast<const LiteralExpr*>(e) || dynamic_cast<const LocalVarExpr*>(e) ||
        dynamic_cast<const GlobalVarExpr*>(e))
      return true;
    if (auto* p = dynamic_cast<const ParenExpr*>(e)) return Pure(p->inner.get());
    if (auto* b = dynamic_cast<const BinaryExpr*>(e)) return Pure(b->left.get()) && Pure(b->right.get());
    if (auto* u = dynamic_cast<const UnaryExpr*>(e)) return Pure(u->operand.get());
    if (auto* f = dynamic_cast<const BuiltinExpr*>(e)) {
      for (const auto& a : f->args)
        if (!Pure(a.get())) return false;
      return true;
    }
    // Nodes not listed count as impure, among them calls of procedures, members and indexing. A
    // new kind of node is thus kept off the fast path until it is added above.
    return false;
  }

  // Whether e can be computed while the text compiles: literals, constants, and operators and
  // built-in functions of those.
  static bool Constant(const Expr* e) {
    if (!e) return true;
    // Covers named constants as well, since ConstExpr is a kind of LiteralExpr; that is what
    // allows `Const B = A + 1`. Variables are missing here, unlike in Pure, as they have no value
    // while compiling.
    if (dynamic_cast<const LiteralExpr*>(e)) return true;
    if (auto* p = dynamic_cast<const ParenExpr*>(e)) return Constant(p->inner.get());
    if (auto* b = dynamic_cast<const BinaryExpr*>(e)) return Constant(b->left.get()) && Constant(b->right.get());
    if (auto* u = dynamic_cast<const UnaryExpr*>(e)) return Constant(u->operand.get());
    if (auto* f = dynamic_cast<const BuiltinExpr*>(e)) {
      for (const auto& a : f->args)
        if (!Constant(a.get())) return false;
      return true;
    }
    return false;
  }

  // Reads target, = and value. It is entered with the position on the target: after Set or Let, or
  // at the start of the statement when neither was written.
  StmtPtr ParseAssignment(const Token& at, bool isSet) {
    if (Cur().kind != Tok::Ident && Cur().kind != Tok::WithDot) Fail(1010, QStringLiteral("Expected identifier"));
    const Token targetTok = Cur();
    ExprPtr target = ParseChain(true, SIZE_MAX);
    ExpectOp("=", 1011);
    ExprPtr value = ParseExpr();
    // Constants, literals and procedure calls aren't places to store into. The error points at the
    // start of the target, which has already been passed.
    if (dynamic_cast<ConstExpr*>(target.get()) || dynamic_cast<LiteralExpr*>(target.get()) ||
        dynamic_cast<CallUserExpr*>(target.get()))
      FailAt(targetTok, 501, QStringLiteral("Illegal assignment: '%1'").arg(targetTok.text));
    if (!isSet) {
      // x = x & a & b ...: append in place.
      std::vector<Expr*> spine;
      Expr* e = value.get();
      // & groups from the left, so `x & a & b` is (x & a) & b: the walk collects the node holding
      // b, then the one holding a, and ends with e on x.
      while (auto* b = dynamic_cast<BinaryExpr*>(e)) {
        if (b->op != &OpConcat) break;
        spine.push_back(b);
        e = b->left.get();
      }
      if (!spine.empty() && SameVariable(e, target.get())) {
        bool pure = true;
        for (Expr* s : spine) pure = pure && Pure(static_cast<BinaryExpr*>(s)->right.get());
        if (pure) {
          // Build one append per operand, in order.
          auto block = std::make_unique<IfStmt>();  // a carrier for several statements
          block->line = at.line;
          block->col = at.col;
          Block body;
          for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
            auto* b = static_cast<BinaryExpr*>(*it);
            auto s = Node<AppendStmt>(at);
            s->target = CloneVariable(target.get());
            s->value = std::move(b->right);
            body.stmts.push_back(std::move(s));
          }
          if (body.stmts.size() == 1) return std::move(body.stmts.front());
          auto cond = std::make_unique<LiteralExpr>(Variant(true));
          block->arms.emplace_back(std::move(cond), std::move(body));
          return block;
        }
      }
    }
    auto s = Node<AssignStmt>(at);
    s->target = std::move(target);
    s->value = std::move(value);
    s->isSet = isSet;
    return s;
  }

  static ExprPtr CloneVariable(const Expr* e) {
    if (auto* l = dynamic_cast<const LocalVarExpr*>(e)) {
      auto c = std::make_unique<LocalVarExpr>(l->slot, l->name);
      c->line = l->line;
      c->col = l->col;
      return c;
    }
    auto* g = static_cast<const GlobalVarExpr*>(e);
    auto c = std::make_unique<GlobalVarExpr>(g->var, g->name);
    c->line = g->line;
    c->col = g->col;
    return c;
  }

  // Dim a, b(3), c(): declarations; arrays with bounds are made when the statement runs.
  StmtPtr ParseDim() {
    const Token at = Cur();
    ++pos_;
    auto holder = std::make_unique<IfStmt>();
    holder->line = at.line;
    holder->col = at.col;
    Block body;
    for (;;) {
      const Token nameTok = Cur();
      ExpectName();
      // Comes before the bounds and the ResolveVariable call below, which would otherwise treat
      // the name as undeclared and, under Option Explicit, give an UndefinedVarExpr.
      DeclareHere(nameTok);
      if (IsOp("(")) {
        ExprList bounds = ParseParenArgs();
        for (const auto& b : bounds)
          if (!b) FailAt(nameTok, 1023, QStringLiteral("Expected expression"));
        auto s = Node<DimArrayStmt>(nameTok);
        s->var = ResolveVariable(nameTok, true);
        s->bounds = std::move(bounds);
        body.stmts.push_back(std::move(s));
      }
      if (!IsOp(",")) break;
      ++pos_;
    }
    if (body.stmts.empty()) return nullptr;
    if (body.stmts.size() == 1) return std::move(body.stmts.front());
    holder->arms.emplace_back(std::make_unique<LiteralExpr>(Variant(true)), std::move(body));
    return holder;
  }

  void DeclareHere(const Token& nameTok) {
    if (proc_) {
      // Scan has usually given the name its slot already, and a parameter has one too; a second
      // slot would split one variable into two.
      if (!locals_.contains(nameTok.key)) NewLocal(nameTok.key);
      return;
    }
    auto it = g_.names.find(nameTok.key);
    if (it == g_.names.end() || it->kind == GlobalScope::Name::Proc) {
      GlobalScope::Name n;
      n.kind = GlobalScope::Name::Var;
      n.var = g_.NewVar();
      g_.names.insert(nameTok.key, n);
    }
  }

  StmtPtr ParseReDim() {
    const Token at = Cur();
    ++pos_;
    bool preserve = false;
    if (IsKw("preserve")) {
      preserve = true;
      ++pos_;
    }
    auto holder = std::make_unique<IfStmt>();
    holder->line = at.line;
    holder->col = at.col;
    Block body;
    for (;;) {
      const Token nameTok = Cur();
      ExpectName();
      if (proc_ ? !locals_.contains(nameTok.key) && !g_.names.contains(nameTok.key) : !g_.names.contains(nameTok.key))
        DeclareHere(nameTok);
      if (!IsOp("(")) Fail(1005, QStringLiteral("Expected '('"));
      ExprList bounds = ParseParenArgs();
      if (bounds.empty()) FailAt(nameTok, 1023, QStringLiteral("Expected expression"));
      for (const auto& b : bounds)
        if (!b) FailAt(nameTok, 1023, QStringLiteral("Expected expression"));
      auto s = Node<DimArrayStmt>(nameTok);
      s->var = ResolveVariable(nameTok, true);
      if (!s->var || (!dynamic_cast<LocalVarExpr*>(s->var.get()) && !dynamic_cast<GlobalVarExpr*>(s->var.get())))
        FailAt(nameTok, 501, QStringLiteral("Illegal assignment: '%1'").arg(nameTok.text));
      s->bounds = std::move(bounds);
      s->redim = true;
      s->preserve = preserve;
      body.stmts.push_back(std::move(s));
      if (!IsOp(",")) break;
      ++pos_;
    }
    if (body.stmts.size() == 1) return std::move(body.stmts.front());
    holder->arms.emplace_back(std::make_unique<LiteralExpr>(Variant(true)), std::move(body));
    return holder;
  }

  // Const name = value, ...: the value is computed now, from literals and other constants.
  StmtPtr ParseConst() {
    ++pos_;
    for (;;) {
      const Token nameTok = Cur();
      ExpectName();
      ExpectOp("=", 1011);
      ExprPtr e = ParseExpr();
      Variant value;
      try {
        // A throwaway state, just enough for Eval to run without an engine. Any VbError, such as
        // the division in `Const A = 1 / 0`, is reported as error 1045 at the constant's name.
        EngineState st;
        st.err = std::make_shared<ErrObject>();
        Ctx c;
        c.st = &st;
        // Evaluated now, with no frame: a variable or parameter has no value yet.
        if (!Constant(e.get())) throw VbError(1045, QString());
        value = e->Eval(c);
      } catch (const VbError&) {
        FailAt(nameTok, 1045, QStringLiteral("Expected literal constant"));
      }
      if (proc_) {
        localConsts_.insert(nameTok.key, value);
      } else {
        auto it = g_.names.find(nameTok.key);
        GlobalScope::Name n;
        n.kind = GlobalScope::Name::Const;
        // Reuses the storage the name already has, because nodes built earlier point at it: a
        // procedure placed above the Const line reads the constant through that same variable.
        n.var = (it != g_.names.end() && it->var) ? it->var : g_.NewVar();
        // Must come before the write below, as it saves the value that Atomically puts back when a
        // later part of the text fails.
        undo_.emplace_back(n.var, *n.var);
        *n.var = value;
        g_.names.insert(nameTok.key, n);
      }
      if (!IsOp(",")) break;
      ++pos_;
    }
    return nullptr;
  }

  // Handles both forms, told apart by what follows Then: a statement on the same line makes it a
  // one-line If, while a line end or a colon opens a block that needs End If.
  StmtPtr ParseIf() {
    const Token at = Cur();
    ++pos_;
    NestGuard guard(*this);
    auto s = Node<IfStmt>(at);
    ExprPtr cond = ParseExpr();
    ExpectKw("then", 1017);
    if (Cur().kind != Tok::Newline && Cur().kind != Tok::End && Cur().kind != Tok::Colon) {
      // One line: If c Then a : b Else d : e
      ++singleLineIf_;
      Block body;
      ParseLineStatements(body);
      s->arms.emplace_back(std::move(cond), std::move(body));
      // In `If a Then If b Then x Else y` the inner If gets here first and takes the Else, so it
      // belongs to the nearest If.
      if (IsKw("else")) {
        ++pos_;
        ParseLineStatements(s->elseBlock);
      }
      --singleLineIf_;
      // An End If on the same line is accepted but not required.
      if (IsKw("end") && IsKw(Peek(), "if")) pos_ += 2;
      return s;
    }
    const int saved = singleLineIf_;
    // Inside a block Else is looked for at the start of a statement, so the one-line rule is
    // switched off for the body and restored after End If.
    singleLineIf_ = 0;
    Block body;
    ParseStatements(body, [this] { return AtKw({"elseif", "else", "end"}); });
    s->arms.emplace_back(std::move(cond), std::move(body));
    for (;;) {
      if (IsKw("elseif")) {
        ++pos_;
        ExprPtr c2 = ParseExpr();
        ExpectKw("then", 1017);
        Block b2;
        if (!AtStatementEnd()) {  // ElseIf c Then statement on the same line
          if (StmtPtr st = ParseStatement()) b2.stmts.push_back(std::move(st));
        }
        ParseStatements(b2, [this] { return AtKw({"elseif", "else", "end"}); });
        s->arms.emplace_back(std::move(c2), std::move(b2));
        continue;
      }
      if (IsKw("else")) {
        ++pos_;
        ParseStatements(s->elseBlock, [this] { return AtKw({"elseif", "else", "end"}); });
        // Else has to be the last branch. After it the loop finds neither ElseIf nor Else and
        // leaves.
        if (IsKw("else") || IsKw("elseif")) Fail(1014, QStringLiteral("Expected 'End'"));
        continue;
      }
      break;
    }
    if (!(IsKw("end") && IsKw(Peek(), "if"))) Fail(1014, QStringLiteral("Expected 'End If'"));
    pos_ += 2;
    singleLineIf_ = saved;
    return s;
  }

  // Reads statements joined by colons and stops, without consuming it, at the line end, at Else or
  // at End If, so that the same loop serves both halves of a one-line If.
  void ParseLineStatements(Block& body) {
    for (;;) {
      while (Cur().kind == Tok::Colon) ++pos_;
      if (Cur().kind == Tok::Newline || Cur().kind == Tok::End || IsKw("else")) return;
      if (IsKw("end") && IsKw(Peek(), "if")) return;
      if (StmtPtr st = ParseStatement()) body.stmts.push_back(std::move(st));
      if (!AtStatementEnd() && !(IsKw("end") && IsKw(Peek(), "if"))) Fail(1025, QStringLiteral("Expected end of statement"));
    }
  }

  // Each Case holds a list of tests: a plain value, a range as in `1 To 5`, or a comparison as in
  // `Is > 10`. They can be mixed, as in `Case 1, 5 To 9, Is > 20`.
  StmtPtr ParseSelect() {
    const Token at = Cur();
    ++pos_;
    NestGuard guard(*this);
    ExpectKw("case", 1021);
    auto s = Node<SelectStmt>(at);
    s->subject = ParseExpr();
    ExpectStatementEnd();
    SkipSeparators();
    while (IsKw("case")) {
      ++pos_;
      if (IsKw("else")) {
        ++pos_;
        s->hasElse = true;
        ParseStatements(s->elseBlock, [this] { return AtKw({"case", "end"}); });
        continue;
      }
      SelectStmt::Case c;
      for (;;) {
        SelectStmt::Test t;
        if (IsKw("is")) {
          ++pos_;
          const Token op = Cur();
          if (op.kind != Tok::Op) Fail(1002, QStringLiteral("Syntax error"));
          if (op.key == QLatin1String("=")) t.cmp = CompareOp::Eq;
          else if (op.key == QLatin1String("<>")) t.cmp = CompareOp::Ne;
          else if (op.key == QLatin1String("<")) t.cmp = CompareOp::Lt;
          else if (op.key == QLatin1String(">")) t.cmp = CompareOp::Gt;
          else if (op.key == QLatin1String("<=")) t.cmp = CompareOp::Le;
          else if (op.key == QLatin1String(">=")) t.cmp = CompareOp::Ge;
          else Fail(1002, QStringLiteral("Syntax error"));
          ++pos_;
          t.kind = SelectStmt::Test::Is;
          // Reads at the & level, just below comparisons, so the right-hand side takes in
          // arithmetic and joining but not a second comparison.
          t.a = ParseConcat();
        } else {
          t.a = ParseExpr();
          // To isn't an operator, so ParseExpr has stopped in front of it by itself.
          if (IsKw("to")) {
            ++pos_;
            t.kind = SelectStmt::Test::Range;
            t.b = ParseExpr();
          }
        }
        c.tests.push_back(std::move(t));
        if (!IsOp(",")) break;
        ++pos_;
      }
      ParseStatements(c.body, [this] { return AtKw({"case", "end"}); });
      s->cases.push_back(std::move(c));
    }
    if (!(IsKw("end") && IsKw(Peek(), "select"))) Fail(1022, QStringLiteral("Expected 'End Select'"));
    pos_ += 2;
    return s;
  }

  // Names that aren't variables, such as constants and procedures, are refused with error 1010. An
  // undeclared name under Option Explicit is let through as an UndefinedVarExpr and doesn't stop
  // the compile.
  ExprPtr LoopVariable() {
    const Token nameTok = Cur();
    ExpectName();
    ExprPtr v = ResolveVariable(nameTok, true);
    if (!v || (!dynamic_cast<LocalVarExpr*>(v.get()) && !dynamic_cast<GlobalVarExpr*>(v.get()) &&
               !dynamic_cast<UndefinedVarExpr*>(v.get())))
      FailAt(nameTok, 1010, QStringLiteral("Expected variable: '%1'").arg(nameTok.text));
    return v;
  }

  StmtPtr ParseFor() {
    const Token at = Cur();
    ++pos_;
    NestGuard guard(*this);
    ++loopFor_;
    StmtPtr result;
    if (IsKw("each")) {
      ++pos_;
      auto s = Node<ForEachStmt>(at);
      s->var = LoopVariable();
      ExpectKw("in", 1002);
      s->collection = ParseExpr();
      ExpectStatementEnd();
      ParseStatements(s->body, [this] { return IsKw("next"); });
      result = std::move(s);
    } else {
      auto s = Node<ForStmt>(at);
      s->var = LoopVariable();
      ExpectOp("=", 1011);
      s->from = ParseExpr();
      ExpectKw("to", 1013);
      s->to = ParseExpr();
      if (IsKw("step")) {
        ++pos_;
        s->step = ParseExpr();
      }
      ExpectStatementEnd();
      ParseStatements(s->body, [this] { return IsKw("next"); });
      result = std::move(s);
    }
    ExpectKw("next", 1020);
    // The name after Next is optional and is passed over.
    if (Cur().kind == Tok::Ident && !ReservedWords().contains(Cur().key)) ++pos_;
    --loopFor_;
    return result;
  }

  // The condition may stand after Do or after Loop, but not at both; with neither, cond stays
  // null. Until is recorded as a flag, not turned into a negated expression.
  StmtPtr ParseDo() {
    const Token at = Cur();
    ++pos_;
    NestGuard guard(*this);
    auto s = Node<DoStmt>(at);
    if (IsKw("while") || IsKw("until")) {
      s->until = IsKw("until");
      ++pos_;
      s->cond = ParseExpr();
    }
    ExpectStatementEnd();
    ++loopDo_;
    ParseStatements(s->body, [this] { return IsKw("loop"); });
    --loopDo_;
    ExpectKw("loop", 1019);
    if (IsKw("while") || IsKw("until")) {
      if (s->cond) Fail(1025, QStringLiteral("Expected end of statement"));
      s->until = IsKw("until");
      s->pretest = false;
      ++pos_;
      s->cond = ParseExpr();
    }
    return s;
  }

  // Builds the same node as Do While. It doesn't raise loopDo_, because Exit Do can't leave a
  // While loop; one written inside it must have a Do around both.
  StmtPtr ParseWhile() {
    const Token at = Cur();
    ++pos_;
    NestGuard guard(*this);
    auto s = Node<DoStmt>(at);
    s->cond = ParseExpr();
    ExpectStatementEnd();
    ParseStatements(s->body, [this] { return IsKw("wend"); });
    ExpectKw("wend", 1018);
    return s;
  }

  // Checks while compiling that there is something to leave. Any enclosing loop of the right kind
  // will do, so Exit For is accepted inside a Do that itself stands in a For.
  StmtPtr ParseExit() {
    const Token at = Cur();
    ++pos_;
    auto s = Node<ExitStmt>(at);
    if (IsKw("do")) {
      if (loopDo_ == 0) Fail(1039, QStringLiteral("Invalid 'exit' statement"));
      s->flow = Flow::ExitDo;
    } else if (IsKw("for")) {
      if (loopFor_ == 0) Fail(1039, QStringLiteral("Invalid 'exit' statement"));
      s->flow = Flow::ExitFor;
    } else if (IsKw("sub") || IsKw("function") || IsKw("property")) {
      if (!proc_ || proc_->isFunction != IsKw("function")) Fail(1039, QStringLiteral("Invalid 'exit' statement"));
      s->flow = Flow::ExitProc;
    } else {
      Fail(1039, QStringLiteral("Invalid 'exit' statement"));
    }
    ++pos_;
    return s;
  }

  // Fills in the Procedure that Scan declared, so that calls already built with its address reach
  // this body. While proc_ is set, new names become slots in the frame; it is cleared at the end
  // to return to script level.
  StmtPtr ParseProcedure() {
    const Token at = Cur();
    const bool isFunction = IsKw("function");
    // Procedures can't be nested or placed inside a block. This also means no With of the script
    // is open here, so a leading dot in the body can refer only to a With in the same procedure.
    if (proc_ || nesting_ > 0) Fail(1024, QStringLiteral("Expected statement"));
    ++pos_;
    const Token nameTok = Cur();
    ExpectName();
    auto gi = g_.names.find(nameTok.key);
    if (gi == g_.names.end() || gi->kind != GlobalScope::Name::Proc) {
      DeclareProc(nameTok);
      // Looked up again because the insertion may have moved the table's entries and made the old
      // iterator invalid.
      gi = g_.names.find(nameTok.key);
    }
    Procedure* p = gi->proc;
    if (p->defined) {  // a second definition (a later text): it replaces the first
      DeclareProc(nameTok);
      p = g_.names.find(nameTok.key)->proc;
    }
    p->isFunction = isFunction;
    p->name = nameTok.text;
    p->line = nameTok.line;
    // Only the address is kept, so the caller's text has to live as long as the procedure may be
    // used.
    p->source = &text_;
    proc_ = p;
    locals_.clear();
    localConsts_.clear();
    QStringList params;
    if (IsOp("(")) {
      ++pos_;
      while (!IsOp(")")) {
        // Parameters are passed by reference unless ByVal is written.
        bool byRef = true;
        if (IsKw("byval")) {
          byRef = false;
          ++pos_;
        } else if (IsKw("byref")) {
          ++pos_;
        }
        const Token pt = Cur();
        ExpectName();
        if (IsOp("(")) {
          ++pos_;
          ExpectOp(")", 1006);
        }
        if (locals_.contains(pt.key)) FailAt(pt, 1041, QStringLiteral("Name redefined: '%1'").arg(pt.text));
        // A parameter's slot is its position in the list, the same index as its entry in byRef.
        locals_.insert(pt.key, static_cast<int>(p->byRef.size()));
        p->byRef.push_back(byRef);
        if (IsOp(",")) {
          ++pos_;
          continue;
        }
        if (!IsOp(")")) Fail(1006, QStringLiteral("Expected ')'"));
      }
      ++pos_;
    }
    // Must be set before any NewLocal call, which uses it to leave room for the result.
    p->retSlot = isFunction ? static_cast<int>(p->byRef.size()) : -1;
    if (isFunction) {
      // Keep the slot numbering: parameters, result, locals.
      QHash<QString, int> shifted;
      for (auto it = locals_.begin(); it != locals_.end(); ++it) shifted.insert(it.key(), it.value());
      locals_ = shifted;
    }
    // Names declared anywhere in the body get their slots before it is parsed. A use above the Dim
    // line is thus already the local variable and not a global of the same name.
    for (const QString& name : pre_.procLocals.value(nameTok.key))
      if (!locals_.contains(name)) NewLocalAfterParams(name);
    ExpectStatementEnd();
    Block body;
    const int savedFor = loopFor_, savedDo = loopDo_;
    loopFor_ = loopDo_ = 0;
    // Stops at End Sub as well as End Function; the check below then makes sure it is the one that
    // fits.
    ParseStatements(body, [this] { return IsKw("end") && (IsKw(Peek(), "sub") || IsKw(Peek(), "function")); });
    loopFor_ = savedFor;
    loopDo_ = savedDo;
    if (!IsKw("end")) Fail(1014, QStringLiteral("Expected 'End'"));
    ++pos_;
    ExpectKw(isFunction ? "function" : "sub", isFunction ? 1015 : 1016);
    p->body = std::move(body);
    // Counted only after the body, because undeclared names and With blocks add slots while it is
    // parsed.
    p->nSlots = LocalSlotCount();
    p->defined = true;
    proc_ = nullptr;
    locals_.clear();
    localConsts_.clear();
    (void)at;
    return nullptr;
  }

  void NewLocalAfterParams(const QString& key) { NewLocal(key); }

  // Evaluates the object into a hidden variable and makes that variable the target of leading dots
  // until End With.
  StmtPtr ParseWith() {
    const Token at = Cur();
    ++pos_;
    NestGuard guard(*this);
    auto s = Node<WithStmt>(at);
    // Parsed before the new entry goes onto withSlots_, so in `With .Child` the dot still refers
    // to the With around it.
    s->object = ParseExpr();
    ExpectStatementEnd();
    s->slot = NewHiddenVar(at);
    if (auto* l = dynamic_cast<LocalVarExpr*>(s->slot.get())) {
      withSlots_.emplace_back(true, l->slot);
    } else {
      withGlobals_.push_back(static_cast<GlobalVarExpr*>(s->slot.get())->var);
      withSlots_.emplace_back(false, static_cast<int>(withGlobals_.size() - 1));
    }
    ParseStatements(s->body, [this] { return IsKw("end") && IsKw(Peek(), "with"); });
    withSlots_.pop_back();
    if (!(IsKw("end") && IsKw(Peek(), "with"))) Fail(1014, QStringLiteral("Expected 'End With'"));
    pos_ += 2;
    return s;
  }

  StmtPtr ParseOnError() {
    const Token at = Cur();
    ++pos_;
    ExpectKw("error", 1002);
    auto s = Node<OnErrorStmt>(at);
    if (IsKw("resume")) {
      ++pos_;
      ExpectKw("next", 1020);
      s->resumeNext = true;
    } else if (IsKw("goto")) {
      ++pos_;
      // GoTo takes no label here: 0 is the one target accepted, and it switches the handling of
      // errors off again.
      if (Cur().kind != Tok::Number || Cur().text != QLatin1String("0")) Fail(1002, QStringLiteral("Syntax error"));
      ++pos_;
      s->resumeNext = false;
    } else {
      Fail(1002, QStringLiteral("Syntax error"));
    }
    return s;
  }
};

}  // namespace

// Compiles a whole text into the scope. Tokens are made in the constructor, before Atomically
// starts; that step is given only the text, so an error in it leaves no names to put back.
std::unique_ptr<Block> CompileProgram(GlobalScope& g, const QString& text) {
  Parser p(g, text);
  return p.Atomically([&p] { return p.Program(); });
}

ExprPtr CompileExpression(GlobalScope& g, const QString& text) {
  Parser p(g, text);
  return p.Atomically([&p] { return p.Expression(); });
}

}  // namespace tl::vbs
