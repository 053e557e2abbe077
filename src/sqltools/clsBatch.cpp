#include "sqltools/clsBatch.h"

#include <optional>

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/ado/StatementPoll.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/TaggedFile.h"
#include "shared/TextParse.h"
#include "shell/startup/ShellGlobals.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>

namespace tl {

namespace {

const QString kNoOp = QStringLiteral("NoOp");
constexpr int kMaxArguments = 25;

clsBatch::BrowseHandler& Browser() {
  static clsBatch::BrowseHandler handler;
  return handler;
}

bool StartsWithWord(const QString& line, QLatin1String word) { return line.startsWith(word, Qt::CaseInsensitive); }

QStringList ArgumentsOf(const QString& text) {
  QStringList out;
  if (text.isEmpty()) return out;
  const CountFirstArray parts = SplitQuoted(text, QStringLiteral(","), false, kMaxArguments);
  const int n = parts.empty() ? 0 : static_cast<int>(parts[0].ToDouble());
  for (int i = 1; i <= n && i < static_cast<int>(parts.size()); ++i) out << parts[static_cast<size_t>(i)].ToString();
  return out;
}

// A msgbox text written in double quotes is shown without them.
QString Unquoted(const QString& s) {
  if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'))) return s.mid(1, s.size() - 2);
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// clsBatchStatement

void clsBatchStatement::Init(int32_t initOpCode, const QString& initKeyWord, const QStringList& initArguments,
                             int initNext, const QStringList& initFullStatements) {
  FullStatements = initFullStatements;
  opCode = initOpCode;
  KeyWord = initKeyWord;
  Arguments = initArguments;
  nextSN = initNext;
  jumpSN = initNext;
  bBreakPoint = false;
}

QString clsBatchStatement::Argument(int i) const {
  return i >= 1 && i <= Arguments.size() ? Arguments[i - 1] : QString();
}

int clsBatchStatement::Condition(const std::shared_ptr<ado::Connection>& conn) const {
  if (ArgumentText.isEmpty()) {
    LastErrorText = QStringLiteral("Condition: no condition given");
    return -1;
  }
  if (!conn) {
    LastErrorText = QStringLiteral("Condition: no database is open");
    return -1;
  }
  LastErrorNumber = 0;
  const Variant v = svExecSQLValue(conn, QStringLiteral("Select (") + ArgumentText + QLatin1Char(')'));
  if (LastErrorNumber != 0) return -1;
  if (v.IsNull() || v.IsEmpty()) return jumpSN;
  const std::optional<double> d = v.TryDouble();
  const bool holds = d ? *d != 0.0 : !v.ToString().isEmpty();
  return holds ? nextSN : jumpSN;
}

// ---------------------------------------------------------------------------------------------
// clsBatch: parsing

void clsBatch::SetBrowseHandler(BrowseHandler handler) { Browser() = std::move(handler); }

clsBatch::~clsBatch() { CloseUseConnection(); }

void clsBatch::CloseUseConnection() {
  if (useConn) {
    // A browse window still reads the rows of that database: it is closed once the window let go.
    if (browsedOnUse_) lingering_.push_back({useConn, useRefs_});
    else svCloseDB(useConn);
  }
  useConn.reset();
  browsedOnUse_ = false;
  for (auto it = lingering_.begin(); it != lingering_.end();) {
    // Held only as when it was opened (this object and the registry of open connections): nobody
    // reads it any more.
    if (it->first.use_count() <= it->second) {
      svCloseDB(it->first);
      it = lingering_.erase(it);
    } else {
      ++it;
    }
  }
}

QStringList clsBatch::ScriptLines(const QString& text) {
  // The line ends of SplitLines (shared/TextParse.h): from each position the first "<crlf>" in the
  // rest of the text, else the first CR LF, else the first LF. Each kind's next occurrence is kept
  // and searched again only once the position has passed it, so the whole text is read once per
  // kind instead of once per line (a 100,000-line script would take minutes).
  struct Mark {
    QString mark;
    qsizetype at = -1;  // next occurrence at or after the last search start; -1 none left
    bool searched = false;
    qsizetype Next(const QString& t, qsizetype from) {
      if (!searched || (at >= 0 && at < from)) {
        at = t.indexOf(mark, from);
        searched = true;
      }
      return at;
    }
  };
  Mark marks[] = {{QStringLiteral("<crlf>")}, {QStringLiteral("\r\n")}, {QStringLiteral("\n")}};
  static const QString kContinuation = QStringLiteral(" \\\\");
  QStringList out;
  QString acc;
  qsizetype from = 0;
  for (;;) {
    qsizetype end = -1;
    qsizetype len = 0;
    for (Mark& m : marks) {
      end = m.Next(text, from);
      if (end >= 0) {
        len = m.mark.size();
        break;
      }
    }
    if (end < 0) break;  // text after the last line end is no line (a pending continuation too)
    QString line = text.mid(from, end - from);
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    acc += TrimText(line);
    from = end + len;
    if (acc.endsWith(kContinuation)) {
      acc.chop(2);
      continue;
    }
    out << acc;
    acc.clear();
  }
  return out;
}

QStringList clsBatch::SplitSqlStatements(const QString& text) {
  // Each statement is cut out of the text in one piece (a block of 10,000 statements is read
  // once, not copied character by character).
  QStringList out;
  auto take = [&out, &text](qsizetype from, qsizetype to) {
    const QString s = QStringView(text).mid(from, to - from).trimmed().toString();
    if (!s.isEmpty()) out << s;
  };
  out.reserve(text.count(QLatin1Char(';')) + 1);
  const qsizetype n = text.size();
  const QChar* p = text.constData();
  QChar quote;  // the open quote, or null
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = p[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
    } else if (c == QLatin1Char('[')) {
      quote = QLatin1Char(']');
    } else if (c == QLatin1Char(';')) {
      take(start, i);
      start = i + 1;
    }
  }
  take(start, n);
  return out;
}

bool clsBatch::InitText(const std::shared_ptr<ado::Connection>& svConn, const QString& text, QObject* pForm) {
  return Init(svConn, ScriptLines(text), pForm);
}

bool clsBatch::Init(const std::shared_ptr<ado::Connection>& svConn, const QStringList& CodeLines, QObject* pForm) {
  parsed_ = false;
  bRefreshRequired = false;
  oConn = svConn;
  parentForm = pForm;
  Symbols.clear();
  Statements.clear();
  LastError.clear();
  LastErrorRow = 0;
  bPause = false;
  depth_ = 0;
  QStringList lines;
  lines.reserve(CodeLines.size());
  for (const QString& l : CodeLines) lines << l.trimmed();
  parsed_ = ParseScript(lines);
  return parsed_;
}

bool clsBatch::ParseScript(const QStringList& lines) {
  const int n = static_cast<int>(lines.size());
  Statements.reserve(static_cast<size_t>(n));
  auto fail = [this](const QString& text, int row) {
    LastError = text;
    LastErrorRow = row;
    return false;
  };
  auto addFillers = [this](int from, int count) {
    for (int k = 1; k <= count; ++k) {
      clsBatchStatement f;
      f.Init(opComment, kNoOp, {}, from + k + 1, {kNoOp});
      Statements.push_back(std::move(f));
    }
  };
  int i = 1;
  while (i <= n) {
    const QString& line = lines[i - 1];
    QString keyword;
    QString argText;
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
      keyword = QStringLiteral("#");
    } else {
      const qsizetype blank = line.indexOf(QLatin1Char(' '));
      keyword = (blank < 0 ? line : line.left(blank)).toLower();
      argText = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
    }
    int32_t op = -1;
    QStringList full{line};
    int fillers = 0;
    int closeLine = 0;  // the endsql / endvb line of a block
    if (keyword == QLatin1String("#") || keyword == QLatin1String("endsql")) {
      op = opComment;
    } else if (keyword == QLatin1String("msgbox")) {
      op = opMsgBox;
    } else if (keyword == QLatin1String("quit")) {
      op = opQuit;
    } else if (keyword == QLatin1String("while")) {
      op = opWhile;
    } else if (keyword == QLatin1String("wend")) {
      op = opWend;
    } else if (keyword == QLatin1String("exit")) {
      op = opExit;
    } else if (keyword == QLatin1String("if")) {
      op = opIf;
    } else if (keyword == QLatin1String("else")) {
      op = opElse;
    } else if (keyword == QLatin1String("call")) {
      op = opCall;
    } else if (keyword == QLatin1String("goto")) {
      op = opGoto;
    } else if (keyword == QLatin1String("return")) {
      op = opReturn;
    } else if (keyword == QLatin1String("let")) {
      op = opLet;
    } else if (keyword == QLatin1String("set")) {
      op = opSet;
    } else if (keyword == QLatin1String("run")) {
      op = opRun;
    } else if (keyword == QLatin1String("use")) {
      op = opUse;
    } else if (keyword == QLatin1String("end")) {
      const QString w = argText.toLower();
      op = w == QLatin1String("if")         ? opEndif
           : w == QLatin1String("sub")      ? opEndSub
           : w == QLatin1String("function") ? opEndFunction
           : w == QLatin1String("while")    ? opWend
                                            : opEnd;
    } else if (keyword == QLatin1String("label") || keyword == QLatin1String("sub") ||
               keyword == QLatin1String("function")) {
      op = keyword == QLatin1String("label") ? opLabel : keyword == QLatin1String("sub") ? opSub : opFunction;
      // A second definition of a name keeps the first: a goto always reaches the same line.
      Symbols.emplace(argText.toLower(), i);
    } else if (keyword == QLatin1String("sql") || keyword == QLatin1String("vb")) {
      const bool sql = keyword == QLatin1String("sql");
      const QLatin1String closing = sql ? QLatin1String("endsql") : QLatin1String("endvb");
      for (int j = i + 1; j <= n; ++j) {
        if (StartsWithWord(lines[j - 1], closing)) {
          closeLine = j;
          break;
        }
      }
      if (closeLine == 0) {
        return fail((sql ? QStringLiteral("Unbalanced SQL/EndSQL at Line ") : QStringLiteral("Unbalanced VB/EndVB at Line ")) +
                        QString::number(i) + QStringLiteral(": ") + line,
                    i);
      }
      fillers = closeLine - i - 1;
      if (sql) {
        // The block's text: its lines joined by blanks, by a line break where a quoted literal
        // runs on to the next line, so the literal keeps its text.
        QString text;
        qsizetype length = 0;
        for (int j = i + 1; j < closeLine; ++j) length += lines[j - 1].size() + 2;
        text.reserve(length);  // one allocation, not one per doubling of a long block
        bool inQuote = false;
        QChar quote;
        for (int j = i + 1; j < closeLine; ++j) {
          const QString& l = lines[j - 1];
          if (l.isEmpty() && !inQuote) continue;
          if (!text.isEmpty()) text += inQuote ? QStringLiteral("\r\n") : QStringLiteral(" ");
          text += l;
          for (const QChar c : l) {
            if (inQuote) {
              if (c == quote) inQuote = false;
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
              inQuote = true;
              quote = c;
            } else if (c == QLatin1Char('[')) {
              inQuote = true;
              quote = QLatin1Char(']');
            }
          }
        }
        full = SplitSqlStatements(text);
        op = opSQL;
      } else {
        op = opVB;
      }
    } else {
      return fail(QStringLiteral("Invalid statement at Line ") + QString::number(i) + QStringLiteral(": ") + line, i);
    }
    clsBatchStatement st;
    st.Init(op, keyword, ArgumentsOf(argText), i + 1, full);
    st.ArgumentText = argText;
    Statements.push_back(std::move(st));
    addFillers(i, fillers);
    if (closeLine > 0) {
      clsBatchStatement close;
      const QString& cl = lines[closeLine - 1];
      const qsizetype blank = cl.indexOf(QLatin1Char(' '));
      close.Init(opComment, (blank < 0 ? cl : cl.left(blank)).toLower(), {}, closeLine + 1, {cl});
      Statements.push_back(std::move(close));
      i = closeLine + 1;
    } else {
      ++i;
    }
  }

  for (int k = 1; k <= StatementCount(); ++k) {
    clsBatchStatement& st = Statements[static_cast<size_t>(k - 1)];
    int target = st.nextSN;
    bool block = false;
    switch (st.opCode) {
      case opWhile:
      case opExit:
        target = MatchWend(k);
        block = true;
        break;
      case opWend:
        target = MatchWhile(k);
        block = true;
        break;
      case opIf:
        target = MatchElse(k);
        block = true;
        break;
      case opElse:
        target = MatchEndif(k);
        block = true;
        break;
      case opGoto:
      case opCall:
        target = LookupSymbol(st.Argument(1));
        if (target < 0) {
          LastErrorRow = k;
          return false;
        }
        break;
      default:
        break;
    }
    if (target < 0 && block)
      return fail(QStringLiteral("Unbalanced While/Wend or If/Else/Endif at Line ") + QString::number(k), k);
    st.jumpSN = target;
  }
  return true;
}

int clsBatch::LookupSymbol(const QString& name) {
  const auto it = Symbols.find(name.trimmed().toLower());
  if (it == Symbols.end()) {
    LastError = QStringLiteral("Symbol not defined:") + name;
    return -1;
  }
  return it->second;
}

// The statement after the one that closes the block opened before sn (nested blocks of the same
// kind skipped), or after a `stopAt` statement of that block itself; -1 when the block never closes.
int clsBatch::MatchForward(int sn, int32_t open, int32_t close, std::optional<int32_t> stopAt) const {
  int depth = 0;
  for (int k = sn + 1; k <= StatementCount(); ++k) {
    const int32_t op = Statements[static_cast<size_t>(k - 1)].opCode;
    if (stopAt && op == *stopAt && depth == 0) return k + 1;
    if (op == close) {
      if (depth == 0) return k + 1;
      --depth;
    } else if (op == open) {
      ++depth;
    }
  }
  return -1;
}

int clsBatch::MatchWend(int sn) const { return MatchForward(sn, opWhile, opWend); }

int clsBatch::MatchWhile(int sn) const {
  int depth = 0;
  for (int k = sn - 1; k >= 1; --k) {
    const int32_t op = Statements[static_cast<size_t>(k - 1)].opCode;
    if (op == opWhile) {
      if (depth == 0) return k;
      --depth;
    } else if (op == opWend) {
      ++depth;
    }
  }
  return -1;
}

int clsBatch::MatchElse(int sn) const { return MatchForward(sn, opIf, opEndif, opElse); }

int clsBatch::MatchEndif(int sn) const { return MatchForward(sn, opIf, opEndif); }

// ---------------------------------------------------------------------------------------------
// clsBatch: running

bool clsBatch::PushReturn(int statement) {
  if (depth_ >= kCallStackCapacity) return false;
  stack_[++depth_] = statement;
  return true;
}

int clsBatch::PopReturn() {
  if (depth_ <= 0) return 0;
  return stack_[depth_--];
}

bool clsBatch::AskCancelOnError(const QString& text) {
  const QString prompt = QStringLiteral("Error: ") + text + QStringLiteral("\n\nWould you like to Cancel?");
  return CurrentMessageSink().Show(prompt, vbYesNo, AppTitle) == vbYes;
}

bool clsBatch::UseDatabase(const QString& target) {
  CloseUseConnection();
  const QString t = target.trimmed();
  if (t.isEmpty()) return true;
  const QString lower = t.toLower();
  const bool file = lower.endsWith(QLatin1String(".mdb")) || lower.endsWith(QLatin1String(".db")) ||
                    lower.endsWith(QLatin1String(".sqlite")) || lower.endsWith(QLatin1String(".sqlite3"));
  useConn = file ? svOpenDB(t, QString(), QString(), QString()) : svOpenDB(QString(), t, QString(), QString());
  useRefs_ = useConn.use_count();
  return static_cast<bool>(useConn);
}

void clsBatch::BrowseSqlResult(const std::shared_ptr<ado::Connection>& conn, const QString& sql) {
  if (Browser()) {
    if (conn && conn == useConn) browsedOnUse_ = true;
    Browser()(conn, sql);
    return;
  }
  ShowMessage(GetMessageText(-1, QStringLiteral("Error initializing SQL browse grid")), vbCritical);
}

int clsBatch::Exec(int StartLine, bool bStep, const QString& startFunction) {
  if (!parsed_ || running_) return 0;
  int current = StartLine;
  if (!startFunction.isEmpty()) {
    current = LookupSymbol(startFunction);
    if (current < 0) return 0;
  }
  bPause = false;
  ended_ = false;
  running_ = true;
  const int result = RunStatements(current, bStep);
  running_ = false;
  // A run that ended (rather than stopped at a statement to resume at) lets go of the database
  // of its last "use".
  if (ended_ || result <= 0 || result > StatementCount()) CloseUseConnection();
  // Tables the statements made or dropped show in the window's table list at once, as after an
  // analysis (a run stepped statement by statement refreshes it when it ends).
  if (!bStep || ended_) {
    RefreshMainTableList();
  }
  return result;
}

int clsBatch::RunStatements(int current, bool bStep) {
  const int count = StatementCount();
  // A script's loop may never end by itself: the status window's Cancel (or Escape), which the
  // run shows after a second, stops it, and its statements too.
  ado::CancellableRun run(QStringLiteral("Running SQL script"));
  const auto stopCancelled = [this, &current] {
    failed_ = true;
    LastError = GetMessageText(544, QStringLiteral("Operation Cancelled"));
    LastErrorRow = current;
    // The run's status window goes before the user is told: it would stay on the screen behind
    // the box until the box is answered.
    if (StatusVisible()) HideStatus(QString(), false);
    ShowMessage(LastError, vbInformation);
    return -1;
  };
  // A statement that a Cancel reached without the server stopping it ends the run in words of
  // what the server did, never "Operation Cancelled": one whose cancel the server has not
  // confirmed (it may still complete there) in the provider's words, said once and left as the
  // last error; one the server completed (its changes stay) in words of its own, left as the last
  // error with the cancel's number (the script stopped after it), so that a run that runs the
  // script (a macro's) does not say its Cancel again.
  const auto stopSaying = [this, &current](const QString& words) {
    failed_ = true;
    LastError = words;
    LastErrorRow = current;
    if (StatusVisible()) HideStatus(QString(), false);
    ShowMessage(LastError, vbInformation);
    return -1;
  };
  const auto stopAfterCompleted = [&stopSaying, &current] {
    LastErrorText = GetMessageText(-1, QStringLiteral("The statement completed before the cancel could stop it; the script "
                                                      "stopped after it, in the SQL block of line ")) +
                    QString::number(current) + QLatin1Char('.');
    LastErrorNumber = ado::err::kCancelled;
    return stopSaying(LastErrorText);
  };
  while (current >= 1 && current <= count) {
    clsBatchStatement& st = Statements[static_cast<size_t>(current - 1)];
    int next = st.nextSN;
    // A comment (a block's filler lines among them: one per line of an SQL block) does nothing,
    // so the window's events wait for the next statement that does: asking the event loop costs a
    // system call, as much as a small INSERT.
    const bool acts = st.opCode != opComment;
    switch (st.opCode) {
      case opSQL: {
        const std::shared_ptr<ado::Connection> conn = RunConnection();
        if (st.Argument(1).compare(QLatin1String("browse"), Qt::CaseInsensitive) == 0) {
          if (!st.FullStatements.isEmpty()) BrowseSqlResult(conn, st.FullStatements[0]);
          break;
        }
        for (const QString& sql : st.FullStatements) {
          if (svExecSQL(RunConnection(), sql, false)) {
            // A Cancel that came while the statement ran did not stop it: it completed.
            if (run.Cancelled()) return stopAfterCompleted();
            continue;
          }
          if (LastErrorNumber == ado::err::kCancelled) return stopCancelled();
          if (LastErrorCancelUnconfirmed()) return stopSaying(ado::CancelUnconfirmedWords());
          if (run.Cancelled()) return stopCancelled();
          LastError = LastErrorText;
          LastErrorRow = current;
          failed_ = true;
          if (AskCancelOnError(LastError)) {
            next = -1;
            break;
          }
        }
        break;
      }
      case opMsgBox:
        CurrentMessageSink().Show(Unquoted(st.Argument(1)), vbOKOnly, AppTitle);
        break;
      case opQuit:
        bQuitAfterScript = true;
        ended_ = true;
        return current;
      case opCall:
        if (!PushReturn(st.nextSN)) {
          LastError = QStringLiteral("Call stack overflow at Line ") + QString::number(current);
          LastErrorRow = current;
          failed_ = true;
          ShowMessage(LastError, vbCritical);
          return -1;
        }
        next = st.jumpSN;
        break;
      case opGoto:
      case opElse:
      case opWend:
      case opExit:
        next = st.jumpSN;
        break;
      case opReturn:
      case opEndSub:
      case opEndFunction:
        next = PopReturn();
        break;
      case opEnd:
        next = PopReturn();
        if (next == 0) return 0;
        break;
      case opIf:
      case opWhile:
        next = st.Condition(RunConnection());
        if (next < 0 && (LastErrorNumber == ado::err::kCancelled || run.Cancelled())) return stopCancelled();
        if (next < 0) {
          LastError = QStringLiteral("Condition failed at Line ") + QString::number(current) + QStringLiteral(": ") + LastErrorText;
          LastErrorRow = current;
          failed_ = true;
          ShowMessage(LastError, vbCritical);
          return -1;
        }
        break;
      case opUse:
        if (!UseDatabase(st.ArgumentText)) {
          LastError = LastErrorText;
          LastErrorRow = current;
          failed_ = true;
          // The rest of the script was written for the other database: it does not run on this one.
          ShowMessage(QStringLiteral("Error: ") + LastError, vbCritical);
          return -1;
        }
        break;
      default:
        break;
    }
    current = next;
    if (acts) QCoreApplication::processEvents();
    if (run.Poll()) return stopCancelled();
    if (current >= 1 && current <= count && Statements[static_cast<size_t>(current - 1)].bBreakPoint) bPause = true;
    if (bPause || bStep || current <= 0) break;
  }
  if (current <= 0 || current > count) ended_ = true;
  return current;
}

bool RunSqlScriptFileOn(const std::shared_ptr<ado::Connection>& conn, const QString& path, QObject* pForm) {
  bQuitAfterScript = false;
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    CurrentMessageSink().Show(QStringLiteral("The SQL script file cannot be read: ") + path, vbCritical, AppTitle);
    return false;
  }
  const QString text = ReadTextFile(path, QString(), false);
  clsBatch batch;
  if (!batch.InitText(conn, text, pForm)) {
    CurrentMessageSink().Show(batch.LastError, vbCritical, AppTitle);
    return false;
  }
  batch.Exec(1, false, QString());
  return !batch.Failed();
}

}  // namespace tl
