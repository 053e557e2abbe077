#pragma once
// The macro recorder: while a recording is on (bMacroRecording), every command the user carries
// out appends the automation call that repeats it (RecordScriptLine / RecordScriptText of the
// workspace's services, which this recorder receives); stopping writes the lines to the ".tl"
// file named when the recording started.
//
// The lines wait in a buffer that grows in blocks of 1024 lines up to 10240 lines; lines beyond
// it are dropped without a word. Nothing reaches the file before the stop, which writes it whole
// and safely (a failed write leaves the empty file made at the start, and says so); a recording
// that keeps a password is written owner-only (see ScriptBuffer::HoldsPassword). The file:
//   ' ----- Tallomir Macro
//   <the recorded lines, as the commands gave them>
//   tlm.RefreshTableList
// each line ended by CR LF.
//
// User-interface thread only.

#include <QString>
#include <QStringList>

#include <functional>

namespace tl {

class frmMain;

namespace macro {

constexpr int kBufferStep = 1024;
constexpr int kBufferLimit = 10000;  // the buffer grows while smaller than this: 10240 lines at most

// The buffer of the recording: closed (no lines) until Begin, then lines 1.. with the header.
class ScriptBuffer {
 public:
  // A fresh buffer whose first line is the header line.
  void Begin();
  // Adds a finished line; dropped when the buffer is full or closed.
  void AddLine(const QString& line);
  // Writes the header and the lines, then "tlm.RefreshTableList" unless bNoRefresh, to path, and
  // closes the buffer. False (message 980 shown, the lines lost) when the file cannot be written.
  bool WriteScriptFile(const QString& path, bool bNoRefresh);
  bool IsOpen() const { return open_; }
  // True once a line holds a password (a server opened with its password in the connection
  // string): the first such line shows PasswordKeptMessage once, and the file is written
  // readable and writable by its owner alone (0600).
  bool HoldsPassword() const { return holdsPassword_; }
  static QString PasswordKeptMessage();
  const QStringList& Lines() const { return lines_; }
  int Size() const { return size_; }

 private:
  QStringList lines_;
  int size_ = 0;
  bool open_ = false;
  bool holdsPassword_ = false;
};

// The recording's buffer (one for the program).
ScriptBuffer& Buffer();

// The name the recording proposes: "Macro" and the first free number of two digits at least.
QString DefaultMacroName(const QString& folder);

// Asks for a name (the question: prompt, title, default text in; the answer, empty for Cancel) and
// starts recording into "<name>.tl" in the macro folder, asking again after a name that is not
// a legal file name, exists already or cannot be created. False when the user gave no name.
using AskText = std::function<QString(const QString& prompt, const QString& title, const QString& preset)>;
bool StartMacroRecording(const AskText& ask);

// Stops recording and writes the file; the file's path, or empty when nothing was recording or
// the file could not be written.
QString StopMacroRecording();

// The file being recorded ("" when none).
QString MacroRecordFile();

// Hands the workspace's recorded lines to the buffer (done once at start-up), and registers the
// main window's Record New Macro / Stop Recording command.
void InstallMacroRecorder();

// The record command on window: starts or stops and sets the command's caption; after a stop it
// opens the macro manager when the program has one.
void ToggleMacroRecording(frmMain& window);

}  // namespace macro
}  // namespace tl
