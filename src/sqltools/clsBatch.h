#pragma once
// SQL scripts (".tlSQL"): a small line-oriented batch language of SQL blocks, message boxes,
// labels and jumps, subs with a call stack, if and while blocks, a switch to another database
// and quit. clsBatch::Init parses a script's lines into a numbered list of statements with
// resolved jumps; clsBatch::Exec runs that list from a statement or a named symbol, to the end,
// one statement at a time, or up to a breakpoint or a pause asked for by its owner.
//
// Statement numbers are line numbers (1-based): statement k comes from line k of the script, so
// breakpoints, error rows and jump targets are all line numbers. The lines of an SQL block after
// the "sql" line become filler statements (keyword "NoOp") that keep the numbering.
//
// The statements of an SQL block are cut at every ";" outside quotes, several on one line too; a
// last statement needs no ";". A "vb" ... "endvb" block is collected like an SQL block and does
// nothing when run. An "if" or "while" condition is an SQL expression evaluated on the script's
// connection ("Select (<condition>)"): it holds when the value is neither Null nor zero; a
// condition that cannot be evaluated stops the run at its line.
//
// Exec's result: 0 when nothing ran (no good parse, unknown start symbol) or the script ended at
// an end, return, end sub or end function with an empty call stack; -1 when the run stopped on an
// error (the user cancelled after a failing SQL statement, a failed "use", a failed condition, a
// call deeper than 64); the quit statement's number after "quit"; the statement count + 1 after
// the last statement; any other number is the statement to run next (after a step, a pause or a
// breakpoint; bPause tells the latter two from a step). The connection opened by "use" is closed
// when a run ends (any result but a statement to resume at) and when the object goes; one that a
// "sql browse" window still shows is closed at the first of these after the window let go of it.
//
// A Cancel (the status window's, which the run shows after a second) stops the run with -1. It is
// said as the statement it came during ended: "Operation Cancelled" when that statement was
// stopped (or none ran); that the statement completed before the cancel could stop it (its
// changes stay); on a server that has not confirmed the cancel, the provider's words that the
// statement may still complete there.
//
// User-interface thread only: Exec yields to the event loop after every statement, so the owner
// can set bPause; it must not call Init or Exec from inside that yield (IsRunning tells).

#include "data/ado/Ado.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <optional>
#include <vector>

class QObject;

namespace tl {

enum BatchOpCodes : int32_t {
  opSQL = 0,
  opVB = 1,
  opComment = 2,
  opLabel = 3,
  opSub = 4,
  opEndSub = 5,
  opFunction = 6,
  opEndFunction = 7,
  opCall = 8,
  opGoto = 9,
  opReturn = 10,
  opIf = 11,
  opElse = 12,
  opEndif = 13,
  opWhile = 14,
  opWend = 15,
  opExit = 16,
  opEnd = 17,
  opLet = 18,
  opSet = 19,
  opRun = 20,
  opQuit = 21,
  opMsgBox = 22,
  opUse = 23,
};

// One parsed statement.
class clsBatchStatement {
 public:
  int32_t opCode = opComment;
  int nextSN = 0;
  int jumpSN = 0;
  // For opSQL the block's SQL statements (maybe none); for any other statement the whole line;
  // for a filler the single text "NoOp" (and FullStatementCount() 0).
  QStringList FullStatements;
  // The keyword in lower case; "#" for empty and comment lines; "NoOp" for fillers.
  QString KeyWord;
  // The comma-separated arguments (commas inside '...' or "..." do not split; quotes stay), at
  // most 25; a filler has none.
  QStringList Arguments;
  // The whole text after the keyword, trimmed (the condition of "if" and "while").
  QString ArgumentText;
  bool bBreakPoint = false;

  void Init(int32_t initOpCode, const QString& initKeyWord, const QStringList& initArguments, int initNext,
            const QStringList& initFullStatements);
  // Argument i (1-based); empty where there is none.
  QString Argument(int i) const;
  int FullStatementCount() const { return KeyWord == QLatin1String("NoOp") ? 0 : static_cast<int>(FullStatements.size()); }
  // Where an "if" or "while" goes on: nextSN when the condition holds, jumpSN when it does not,
  // -1 when it could not be evaluated (LastErrorText then says why).
  int Condition(const std::shared_ptr<ado::Connection>& conn) const;
};

class clsBatch {
 public:
  // Shows a query in a browse window (installed by the SQL tools' windows); without one the
  // browse statement says it cannot be shown.
  using BrowseHandler = std::function<void(const std::shared_ptr<ado::Connection>& conn, const QString& sql)>;
  static void SetBrowseHandler(BrowseHandler handler);

  static constexpr int kCallStackCapacity = 64;

  clsBatch() = default;
  ~clsBatch();
  clsBatch(const clsBatch&) = delete;
  clsBatch& operator=(const clsBatch&) = delete;

  // Symbol name in lower case -> the statement number of its label, sub or function line.
  std::map<QString, int> Symbols;
  // Statement k is Statements[k - 1].
  std::vector<clsBatchStatement> Statements;
  QString LastError;
  int LastErrorRow = 0;
  bool bPause = false;
  bool bRefreshRequired = false;
  std::shared_ptr<ado::Connection> oConn;
  std::shared_ptr<ado::Connection> useConn;
  QPointer<QObject> parentForm;

  // Parses the lines (line 1 first). True when the whole script parsed; otherwise LastError and
  // LastErrorRow name the first error.
  bool Init(const std::shared_ptr<ado::Connection>& svConn, const QStringList& CodeLines, QObject* pForm = nullptr);
  // The same from a script text, cut into lines as script files are.
  bool InitText(const std::shared_ptr<ado::Connection>& svConn, const QString& text, QObject* pForm = nullptr);
  int Exec(int StartLine = 1, bool bStep = false, const QString& startFunction = QString());
  // Whether a run of this script showed an error (a statement that failed, whatever the answer
  // to "Would you like to Cancel?", a condition, call or "use" that failed) or was cancelled.
  bool Failed() const { return failed_; }

  // The statement number of the symbol (letter case ignored), or -1 with LastError
  // "Symbol not defined:" + name.
  int LookupSymbol(const QString& name);
  int StatementCount() const { return static_cast<int>(Statements.size()); }
  bool Parsed() const { return parsed_; }
  bool IsRunning() const { return running_; }
  int CallDepth() const { return depth_; }
  // Closes the connection of the last "use" (the script runs on oConn again).
  void CloseUseConnection();

  // The script lines of a text: CR LF, LF and "<crlf>" end lines, tabs become blanks, lines are
  // trimmed, " \\" at a line end continues the line.
  static QStringList ScriptLines(const QString& text);
  // The SQL statements of a block's text: cut at each ";" outside '...', "..." and [...], trimmed,
  // empty ones dropped; the text after the last ";" is a statement too.
  static QStringList SplitSqlStatements(const QString& text);

 private:
  bool ParseScript(const QStringList& lines);
  int MatchForward(int sn, int32_t open, int32_t close, std::optional<int32_t> stopAt = std::nullopt) const;
  int MatchWend(int sn) const;
  int MatchWhile(int sn) const;
  int MatchElse(int sn) const;
  int MatchEndif(int sn) const;
  bool PushReturn(int statement);
  int PopReturn();
  bool AskCancelOnError(const QString& text);
  bool UseDatabase(const QString& target);
  void BrowseSqlResult(const std::shared_ptr<ado::Connection>& conn, const QString& sql);
  std::shared_ptr<ado::Connection> RunConnection() const { return useConn ? useConn : oConn; }
  int RunStatements(int current, bool bStep);

  bool parsed_ = false;
  bool running_ = false;
  bool failed_ = false;
  bool ended_ = false;
  bool browsedOnUse_ = false;  // a browse window was given useConn
  // Connections of earlier "use" statements that browse windows still read; closed once free.
  // With each, the number of references it had when it was opened.
  std::vector<std::pair<std::shared_ptr<ado::Connection>, long>> lingering_;
  long useRefs_ = 0;
  int depth_ = 0;
  int stack_[kCallStackCapacity + 1] = {};
};

// Runs an SQL script file on conn: clears bQuitAfterScript, reads and parses the file (a parse
// error is shown in a critical message box and nothing runs), then runs it from the first
// statement. pForm: the window that owns the run (the root main window). False when the file
// could not be read or parsed, or the run failed or was cancelled (clsBatch::Failed).
bool RunSqlScriptFileOn(const std::shared_ptr<ado::Connection>& conn, const QString& path, QObject* pForm);

}  // namespace tl
