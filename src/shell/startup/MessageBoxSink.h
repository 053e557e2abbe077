#pragma once
// The program's message boxes: the sink ShowMessage and the routines that ask the user a question
// go through (shared/Log.h), shown as modal Qt message boxes owned by the window that raised them
// (the top modal dialog, else the active window, else the window last worked in; never a popup
// or the status window), so that the window manager keeps each in front of its window. Tests keep
// their recording sink instead; a run that must not wait for anybody keeps the default sink, and
// while an unattended run goes on (UnattendedRun), or once a signal ends the program
// (ProgramStopRequested), the boxes write to the error stream as it does. No box shows a password
// (MaskPasswords).

#include <QString>
#include <QWidget>

#include "shared/Log.h"

namespace tl {

class MessageBoxSink : public MessageSink {
 public:
  // buttons: the style bits (vbOKCancel, vbYesNo | vbQuestion ...); the answer is vbOK, vbYes ...
  // Closing the box without a button gives the answer of its Cancel (or No, or the only) button.
  int Show(const QString& prompt, int buttons, const QString& title) override;
  // The text goes to the SQL debugger window (frmSQLDebug.h).
  void ShowInDebugger(const QString& text, const QString& caption) override;
};

// Installs the program's message boxes (one instance for the whole run).
void InstallMessageBoxSink();

// The window a box asking the user something belongs to, as for the message boxes: the top modal
// dialog, else the active window, else the one last worked in, else the main window (null when
// there is none).
QWidget* MessageBoxOwner();

}  // namespace tl
