/*
 * Gathers the script lines that commands hand over during a recording and turns them into a macro
 * file at the stop. InstallMacroRecorder routes those lines into one program-wide ScriptBuffer and
 * ties the menu item to ToggleMacroRecording, which starts or stops. The start settles on a file
 * name, keeps the path in RecordFile, sets bMacroRecording and opens the buffer; the stop clears
 * the flag, takes the path back and has the buffer write itself. Flag, path and buffer belong
 * together, so a change to one step of that order concerns all three.
 */
#include "automation/MacroRecorder.h"

#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TextChecks.h"
#include "shared/TextFile.h"
#include "shared/ui/FormRegistry.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "workspace/database/WorkspaceServices.h"

#include <QAction>
#include <QInputDialog>

namespace tl::macro {

namespace {

// The number finds the command on the command bars, the name below finds it in the menu; the
// toggle has to set the caption in both places.
constexpr int kRecordCommand = 20760;
const QString kRecordItem = QStringLiteral("mnuToolsMacroRecord");

// Empty means that no recording has a file. The start fills it, the stop and a cancelled start
// empty it.
QString& RecordFile() {
  static QString file;
  return file;
}

QString HeaderLine() { return QStringLiteral("' ----- Tallomir Macro"); }

}  // namespace

void ScriptBuffer::Begin() {
  lines_.clear();
  size_ = kBufferStep;
  // Has to come before the header line: AddLine drops whatever reaches a closed buffer.
  open_ = true;
  holdsPassword_ = false;
  AddLine(HeaderLine());
}

void ScriptBuffer::AddLine(const QString& line) {
  if (!open_) return;
  // size_ is a line count to test against, not an allocation. At 1024 lines it becomes 2048, and
  // so on; 9216 is still under the limit of 10000 and becomes 10240, where the next full buffer
  // returns. The header counts as a line, and in a full buffer the closing refresh line is dropped
  // too.
  if (lines_.size() >= size_) {
    if (size_ >= kBufferLimit) return;
    size_ += kBufferStep;
  }
  lines_ << line;
  // A line that opens a server with its password (tlm.OpenDB) keeps it as it was: the replay
  // needs it. The file is then its owner's alone, and the user hears of it once.
  if (!holdsPassword_ && ShownReference(line) != line) {
    // Once set, the test above is skipped for later lines, so the message comes once per
    // recording. Begin resets it.
    holdsPassword_ = true;
    ShowMessage(PasswordKeptMessage(), vbInformation);
  }
}

QString ScriptBuffer::PasswordKeptMessage() {
  return GetMessageText(-1, QStringLiteral("This macro keeps the server's password, as its line that opens the database "
                                           "needs it: the macro file will be readable by you alone. A DSN keeps the "
                                           "password out of the macro: name the server and its password in ~/.odbc.ini "
                                           "and open the database as DSN=<name>."));
}

bool ScriptBuffer::WriteScriptFile(const QString& path, bool bNoRefresh) {
  // Added while the buffer is still open; after open_ goes false the line would be lost.
  if (!bNoRefresh) AddLine(QStringLiteral("tlm.RefreshTableList"));
  // Empties the buffer whatever the write brings, so a failed write cannot be repeated from here.
  // A buffer that was not begun has no lines and counts as success without touching the file.
  const QStringList lines = std::exchange(lines_, {});
  open_ = false;
  if (lines.isEmpty()) return true;
  // A macro that keeps a password is its owner's alone before the lines go in.
  if (holdsPassword_) MakeOwnerOnlyFile(path);
  // A text holding line breaks of its own gives several lines; every line ends in CR LF.
  if (WriteTextFileSafely(path, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) return true;
  ShowMessage(GetMessageText(980, QStringLiteral("Unable to write script file: ")) + path);
  return false;
}

ScriptBuffer& Buffer() {
  static ScriptBuffer buffer;
  return buffer;
}

QString DefaultMacroName(const QString& folder) {
  // With Macro01.tl and Macro02.tl present the answer is Macro03; past 99 the number simply grows
  // to three digits. The search ends at 9999 without testing that name, which the start's own
  // check for an existing file covers.
  int n = 1;
  for (; n < 9999; ++n)
    if (!FileExists(JoinPath(folder, QStringLiteral("Macro%1.tl").arg(n, 2, 10, QLatin1Char('0'))))) break;
  return QStringLiteral("Macro%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString MacroRecordFile() { return RecordFile(); }

bool StartMacroRecording(const AskText& ask) {
  QString preset = DefaultMacroName(MacroFolder());
  for (;;) {
    const QString answer = ask(GetMessageText(640, QStringLiteral("Enter a name for the new macro")),
                               GetMessageText(977, QStringLiteral("Record Macro")), preset);
    // Cleared on every round, so a Cancel leaves no path behind; the refused answer becomes the
    // next default text, for the user to correct.
    RecordFile().clear();
    preset = answer;
    if (answer.isEmpty()) return false;
    if (!IsLegalFileName(answer)) {
      ShowMessage(GetMessageText(641, QStringLiteral("The name may not contain special characters like . / ? *")));
      continue;
    }
    const QString path = JoinPath(MacroFolder(), answer + QStringLiteral(".tl"));
    // Tested before CanCreateFile: the start leaves an empty file under the name, which this test
    // would otherwise take for an older macro.
    if (FileExists(path)) {
      ShowMessage(GetMessageText(642, QStringLiteral("That macro already exists")));
      continue;
    }
    if (!CanCreateFile(path)) {
      ShowMessage(GetMessageText(643, QStringLiteral("Unable to create ")) + path +
                  GetMessageText(978, QStringLiteral(". Please make sure the name specified is correct and you have the "
                                                     "appropriate security permissions")));
      continue;
    }
    RecordFile() = path;
    bMacroRecording = true;
    DiscardScriptText();
    Buffer().Begin();
    return true;
  }
}

QString StopMacroRecording() {
  if (!bMacroRecording) return QString();
  bMacroRecording = false;
  // The path is taken out before the write, so MacroRecordFile reports none afterwards even when
  // the write fails.
  const QString path = std::exchange(RecordFile(), QString());
  return Buffer().WriteScriptFile(path, false) ? path : QString();
}

void ToggleMacroRecording(frmMain& window) {
  bool stopped = false;
  if (!bMacroRecording) {
    const WorkspaceHooks& hooks = GetWorkspaceHooks();
    (void)StartMacroRecording([&](const QString& prompt, const QString& title, const QString& preset) {
      // The hook stands in for the dialog when one is installed. Qt's dialog gives an empty text
      // on Cancel, which ends the start just as an empty name does.
      return hooks.askText ? hooks.askText(window, prompt, title, preset)
                           : QInputDialog::getText(&window, title, prompt, QLineEdit::Normal, preset);
    });
  } else {
    (void)StopMacroRecording();
    stopped = true;
  }
  // Read from the flag after the attempt, so a cancelled start keeps the Record caption.
  const QString caption = bMacroRecording ? GetMessageText(1201, QStringLiteral("&Stop Recording"))
                                          : GetMessageText(1202, QStringLiteral("&Record New Macro..."));
  if (QAction* item = window.FindMenuItem(kRecordItem)) item->setText(caption);
  if (window.oCmdBars)
    if (QAction* control = window.oCmdBars->FindControl(kRecordCommand)) control->setText(caption);
  // The macro manager shows the new macro; a program without one leaves it at that.
  if (stopped && NewFormByName(QStringLiteral("frmMacros"))) window.DoForm(QStringLiteral("frmMacros"), std::nullopt, false);
}

void InstallMacroRecorder() {
  // The recorder passes lines on without looking at the recording flag; outside a recording the
  // closed buffer drops them.
  SetScriptLineRecorder([](const QString& line) { Buffer().AddLine(line); });
  AddMenuHandlerRegistrar([] { RegisterMenuHandler(kRecordItem, [](frmMain& window, int) { ToggleMacroRecording(window); }); });
}

}  // namespace tl::macro
