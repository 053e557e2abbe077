#include "Log.h"

#include <QFile>
#include <QTime>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>

#include "AppGlobals.h"
#include "ConnectionPairs.h"
#include "FatalSignals.h"
#include "Paths.h"
#include "TestPause.h"
#include "TextFile.h"

namespace tl {

namespace {

// Nesting of "Begin:"/"End:" blocks: a signed 16-bit count, never below 0, and capped so that a
// runaway "Begin:" loop cannot indent without bound.
int g_traceLevel = 0;
constexpr int kMaxTraceLevel = 32767;

// Lines are written whole under this lock so that a worker's line never splits another's; the
// program itself logs from the user-interface thread only.
std::mutex g_logMutex;

MessageSink* g_messageSink = nullptr;

class StderrMessageSink : public MessageSink {
 public:
  int Show(const QString& prompt, int buttons, const QString& title) override {
    std::fprintf(stderr, "%s: %s\n", MaskPasswords(title).toLocal8Bit().constData(),
                 MaskPasswords(prompt).toLocal8Bit().constData());
    return vbOK;
  }
  void ShowInDebugger(const QString& text, const QString& caption) override {
    std::fprintf(stderr, "%s:\n%s\n", MaskPasswords(caption).toLocal8Bit().constData(),
                 MaskPasswords(text).toLocal8Bit().constData());
  }
};

StderrMessageSink& DefaultSink() {
  static StderrMessageSink sink;
  return sink;
}

bool g_unattended = false;
// Set by a signal's handler on whichever thread the signal came to, read on any thread: a
// lock-free atomic (safe in a handler), not a volatile, which is one thread's only.
std::atomic<int> g_stopSignal{0};
int g_exitStatus = 0;

}  // namespace

MessageSink& StderrMessageSinkInstance() { return DefaultSink(); }

bool UnattendedRun() { return g_unattended; }

void SetUnattendedRun(bool unattended) { g_unattended = unattended; }

void RequestProgramStop(int signalNumber) { g_stopSignal = signalNumber > 0 ? signalNumber : 1; }

// -1 stands for the close: no signal's number.
void RequestProgramStopByClose() {
  int none = 0;
  g_stopSignal.compare_exchange_strong(none, -1);
}

bool ProgramStopRequested() { return g_stopSignal != 0; }

void NoteExitStatus(int status) { g_exitStatus = std::max(g_exitStatus, status); }

int ProgramExitStatus() {
  const int stop = g_stopSignal.load();
  if (stop < 0) return std::max(g_exitStatus, kExitRunFailed);
  return stop != 0 ? 128 + stop : g_exitStatus;
}

QString TraceLogStamp(const QDateTime& t) {
  const double seconds = t.time().msecsSinceStartOfDay() / 1000.0;
  QString secs = QString::number(seconds, 'f', 4);
  // "#.0000": no digit before the point below one second (".5000", not "0.5000").
  if (secs.startsWith(QLatin1String("0."))) secs.remove(0, 1);
  return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') + secs;
}

namespace {
QString MaskOnce(const QString& text) {
  QString out;
  out.reserve(text.size());
  qsizetype copied = 0;
  for (const MaskedRange& r : PasswordRanges(text)) {
    out += QStringView(text).mid(copied, r.from - copied);
    out += r.mask;
    copied = r.to;
  }
  out += QStringView(text).mid(copied);
  return out;
}
}  // namespace

// The passwords are found by the reading the connection-string reader uses (ConnectionPairs.h).
// What the masked text reads as a password once its values are masks (a piece a mask now ends
// before, a quote a mask took the other half of) is masked too: the text is masked again until it
// stays the same, a few times at most.
QString MaskPasswords(const QString& text) {
  QString out = MaskOnce(text);
  for (int pass = 0; pass < 8; ++pass) {
    QString again = MaskOnce(out);
    if (again == out) break;
    out = std::move(again);
  }
  return out;
}

void WriteTraceLog(const QString& text) {
  TestPausePoint(text);
  if (!bLogging) {
    KeepFatalTraceFile(-1, 0);
    return;
  }
  std::lock_guard<std::mutex> lock(g_logMutex);

  QFile file;
  bool open = false;
  if (!TraceLogFile.isEmpty()) {
    file.setFileName(TraceLogFile);
    // A log that cannot be opened loses the line without moving the level, so a later block
    // still closes where it opened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    open = true;
  }

  const QDateTime now = QDateTime::currentDateTime();
  // A fault's line goes to the file this line goes to (FatalSignals.h).
  if (open) KeepFatalTraceFile(file.handle(), now.offsetFromUtc());
  const QString stamp = TraceLogStamp(now);
  if (text.contains(QLatin1String("End:"), Qt::CaseInsensitive) && g_traceLevel > 0) --g_traceLevel;

  QString line;
  if (text.compare(QLatin1String("vbCrLf"), Qt::CaseInsensitive) != 0)
    line = stamp + QLatin1Char(' ') + QString(2 * g_traceLevel, QLatin1Char(' ')) + MaskPasswords(text);
  if (open) file.write((line + QStringLiteral("\r\n")).toUtf8());

  if (text.contains(QLatin1String("Begin:"), Qt::CaseInsensitive) && g_traceLevel < kMaxTraceLevel) ++g_traceLevel;
  if (open) file.close();
}

void WriteSqlLog(const QString& sql) {
  WriteTraceLog(sql);
  if (!bSQLDebugMode) return;
  QString oneLine = MaskPasswords(sql);
  oneLine.replace(QLatin1String("\r\n"), QLatin1String("<crlf>"));
  oneLine.replace(QLatin1Char('\n'), QLatin1String("<lf>"));
  const QString line = QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                       QStringLiteral("] ") + oneLine;
  std::lock_guard<std::mutex> lock(g_logMutex);
  // A failed open or write loses the line and nothing else.
  AppendTextLine(JoinPath(UserDataFolder(), QStringLiteral("SQL.log")), line);
}

void ShowMessage(const QString& prompt, int buttons, const std::optional<QString>& title) {
  const QString caption = title.value_or(AppTitle);
  WriteTraceLog(QStringLiteral("Msgbox: ") + prompt);
  MessageSink& sink = CurrentMessageSink();
  // Nobody reads a debugger in an unattended run: the message keeps its buttons and icon, so that
  // the run's watchers see a failure and a member's line names where it came from, as without
  // SQL debug mode.
  if (!bSQLDebugMode || UnattendedRun()) {
    sink.Show(prompt, buttons, caption);
    return;
  }
  // Prompts are built with CR LF, LF or a mix; the debugger's text field needs CR LF throughout.
  QString text = prompt;
  text.replace(QLatin1String("\r\n"), QLatin1String("<vbcrlf>"));
  text.replace(QLatin1Char('\n'), QLatin1String("<vbcrlf>"));
  text.replace(QLatin1String("<vbcrlf>"), QLatin1String("\r\n"));
  sink.ShowInDebugger(text, caption);
}

MessageSink* SetMessageSink(MessageSink* sink) {
  MessageSink* previous = g_messageSink;
  g_messageSink = sink;
  return previous;
}

MessageSink& CurrentMessageSink() {
  if (g_messageSink) return *g_messageSink;
  return DefaultSink();
}

int RecordingMessageSink::Show(const QString& prompt, int buttons, const QString& title) {
  calls.push_back(Call{false, prompt, buttons, title});
  if (answers.empty()) return vbOK;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

void RecordingMessageSink::ShowInDebugger(const QString& text, const QString& caption) {
  calls.push_back(Call{true, text, 0, caption});
}

}  // namespace tl
