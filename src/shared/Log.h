#pragma once
// The trace log (the program's flow, indented by "Begin:"/"End:" blocks), the SQL log (every
// statement sent to a database) and ShowMessage, the one way a message reaches the user.
//
// Both logs are diagnostics: off unless switched on (bLogging, bSQLDebugMode in AppGlobals.h),
// opened, appended (UTF-8, CR LF) and closed for every line so nothing is lost in a crash, and no
// failure of theirs ever reaches a caller. No password reaches either file: values of Password=
// and PWD= are masked in every line.
//
// ShowMessage goes through a replaceable MessageSink: a message box in the program, a recorder
// in tests; without one installed the prompt goes to stderr and nothing blocks. What the program's
// sinks show (the error stream's and the message boxes) has its passwords masked too.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace tl {

// Message box style bits and answers, with the values of the platform's message box.
constexpr int vbOKOnly = 0;
constexpr int vbOKCancel = 1;
constexpr int vbAbortRetryIgnore = 2;
constexpr int vbYesNoCancel = 3;
constexpr int vbYesNo = 4;
constexpr int vbRetryCancel = 5;
constexpr int vbCritical = 16;
constexpr int vbQuestion = 32;
constexpr int vbExclamation = 48;
constexpr int vbInformation = 64;

constexpr int vbOK = 1;
constexpr int vbCancel = 2;
constexpr int vbAbort = 3;
constexpr int vbRetry = 4;
constexpr int vbIgnore = 5;
constexpr int vbYes = 6;
constexpr int vbNo = 7;

// Appends one line to the trace log when bLogging is on. A text containing "End:" (any case) is
// written one level out, one containing "Begin:" raises the level for the lines after it; the
// text "vbCrLf" (any case) writes an empty line.
void WriteTraceLog(const QString& text);

// Writes the statement to the trace log, and in SQL debug mode also to "SQL.log" in the user data
// folder as "[hh:mm:ss] " + the statement on one line (CR LF shown as "<crlf>", LF as "<lf>").
void WriteSqlLog(const QString& sql);

// Shows prompt to the user (buttons: style bits, OK and Cancel when omitted; title: AppTitle when
// omitted) after writing "Msgbox: " + prompt to the trace log. In SQL debug mode the prompt goes
// to the SQL debugger window instead, with uniform CR LF line breaks, except in an unattended run
// (UnattendedRun), where it goes as a box does. The answer is not returned.
void ShowMessage(const QString& prompt, int buttons = vbOKCancel, const std::optional<QString>& title = std::nullopt);

// The text with every password replaced by "***": the value after each "=" that follows a name
// ending in PWD or PASSWORD (any letter case, blanks and line breaks allowed around "="), read as
// the connection-string reader reads it (ConnectionPairs.h): to the next ";" or line break, or a
// quoted or braced value whole (its quotes kept around the mask), so a ";" inside it does not
// leak the rest. Works on connection strings and on free text that quotes them alike; the ranges
// it replaces are PasswordRanges (ConnectionPairs.h). The masked text is masked again until it
// stays the same (a few passes at most), so that it reads back no password but the mask.
QString MaskPasswords(const QString& text);

// The stamp that starts a trace line for the moment t: "yyyy-MM-dd HH:mm:ss", a blank, then the
// seconds since midnight with four decimals and no digit before the point below one second.
QString TraceLogStamp(const QDateTime& t);

// Where messages are shown.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // A message box; returns the answer (vbOK, vbCancel, vbYes ...).
  virtual int Show(const QString& prompt, int buttons, const QString& title) = 0;
  // The SQL debugger window: shows text in its message field under caption, modally.
  virtual void ShowInDebugger(const QString& text, const QString& caption) = 0;
};

// Installs the sink (not owned; nullptr restores the default) and returns the previous one
// (nullptr when the default was in use).
MessageSink* SetMessageSink(MessageSink* sink);

// The sink in use: the installed one, else the default that writes to stderr (passwords masked)
// and answers vbOK.
MessageSink& CurrentMessageSink();

// The default sink itself (stderr, answers vbOK), for prompts that nobody is there to answer.
MessageSink& StderrMessageSinkInstance();

// A sink in place for its own lifetime that passes every message on, shown as it would have been,
// to the sink it replaced; a watcher derives from it to note what goes by.
class PassingMessageSink : public MessageSink {
 public:
  PassingMessageSink() : previous_(SetMessageSink(this)) {}
  ~PassingMessageSink() override { SetMessageSink(previous_); }
  PassingMessageSink(const PassingMessageSink&) = delete;
  PassingMessageSink& operator=(const PassingMessageSink&) = delete;

  int Show(const QString& prompt, int buttons, const QString& title) override { return Next().Show(prompt, buttons, title); }
  void ShowInDebugger(const QString& text, const QString& caption) override { Next().ShowInDebugger(text, caption); }

 protected:
  MessageSink& Next() { return previous_ ? *previous_ : StderrMessageSinkInstance(); }

 private:
  MessageSink* previous_;
};

// True while nobody is there to answer: the program runs with --quit-after-start or under CI
// (CI=true). Its message boxes and prompts then fail with their message on the error stream
// instead of waiting. A run with a window shows them, also for what its command line names.
bool UnattendedRun();
void SetUnattendedRun(bool unattended);

// A stop asked for from outside the program (SIGINT, SIGTERM): every long loop that polls
// StatusCancelled stops as by Cancel, and message boxes go to the error stream (the program is
// ending and nobody answers). RequestProgramStop only stores the signal's number, so a signal
// handler may call it.
void RequestProgramStop(int signalNumber);
bool ProgramStopRequested();
// The same stop, asked for by the person who closed the main window during the run its command
// line named: the program ends with the status of a cancelled run (kExitRunFailed), not a
// signal's (a signal that comes after it still gives its own).
void RequestProgramStopByClose();

// The program's exit status, for schedulers (README.md, "Exit status"): 0 when all went well,
// kExitRunFailed when a macro, SQL script or command named on the command line failed,
// kExitFileNotFound when such a macro or script cannot be found or read, and 128 + the signal's
// number when a signal stopped the program. NoteExitStatus keeps the larger of what was noted.
constexpr int kExitRunFailed = 1;
constexpr int kExitFileNotFound = 2;
void NoteExitStatus(int status);
int ProgramExitStatus();

// A sink for tests: records every call and answers from a script (vbOK once the script is used up).
class RecordingMessageSink : public MessageSink {
 public:
  struct Call {
    bool debugger = false;  // true: ShowInDebugger
    QString prompt;         // the prompt, or the debugger text
    int buttons = 0;        // 0 for debugger calls
    QString title;          // the title, or the debugger caption
  };
  std::vector<Call> calls;
  std::deque<int> answers;

  int Show(const QString& prompt, int buttons, const QString& title) override;
  void ShowInDebugger(const QString& text, const QString& caption) override;
};

}  // namespace tl
