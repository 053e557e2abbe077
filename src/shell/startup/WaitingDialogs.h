#pragma once
// Windows that wait for a person when nobody will answer: the modal dialogs of an unattended run,
// and those on the screen when a signal ends the program.
//
// A modal window (a dialog in its loop, a prompt, a picker, a file or data-source dialog, a
// message box shown directly) waits for an answer. The guard (InstallWaitingDialogGuard) notes
// how deeply events nested when each one showed: its own loop serves it at that depth, and a
// command it started (a click's handler running a statement or a loop that lets events through)
// runs deeper. A dialog its command hides and shows again from inside its loop (as the import and
// export dialogs do while they run) keeps the depth it first showed at: its loop is the same one.
// Events are counted by the program's application object (ProgramApplication); without it every
// window counts as waiting.
//
// - In an unattended run (UnattendedRun: --quit-after-start or CI) nobody answers: a modal window
//   that shows anyway, on any route, says on the error stream what waits ("<title>" and a box's
//   text, passwords masked), marks the run as failed (kExitRunFailed) and closes as its Cancel
//   does (QDialog::done(Rejected), which a prompt's refused Escape does not stop). A window
//   opened while a macro runs stops the macro instead (ado::StopRunsFor), which then says it once
//   in its script error, with the line that opened it.
// - Once a signal ends the program, CloseWaitingWindows closes, the same way, every message box
//   and every modal window whose own loop is waiting; a window whose command still runs is left
//   until that command has stopped (the stop reaches it as a Cancel) and its loop waits again.
//
// User-interface thread only.

#include <QApplication>

namespace tl {

// The program's application object: QApplication that counts how deeply event deliveries nest.
class ProgramApplication : public QApplication {
 public:
  ProgramApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Installs the guard on the application's events (once; later calls do nothing).
void InstallWaitingDialogGuard();

// Closes the message boxes on the screen and the modal windows whose own loop waits for an answer,
// each as its Cancel (its way out) does.
void CloseWaitingWindows();

}  // namespace tl
