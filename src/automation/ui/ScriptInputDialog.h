#pragma once
// The input box a script's InputBox shows in a run with a window: its prompt over a one-line box
// holding the default text, OK and Cancel, under the script's title. OK answers the text as it
// stands, Cancel (Escape, the close box) answers nothing, which the script sees as "". The box
// belongs to the window the person works in (MessageBoxOwner), as a message box does. An
// unattended run never shows it (automation/ScriptHost.h).

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace tl {

class ScriptInputDialog : public QDialog {
 public:
  ScriptInputDialog(const QString& prompt, const QString& title, const QString& def, QWidget* owner = nullptr);

  // Shows the box and waits for the answer: the text on OK, nothing on Cancel.
  std::optional<QString> Ask();

  QLabel* lblPrompt = nullptr;
  QLineEdit* txtAnswer = nullptr;
};

// Makes it the input box of every script from now on (SetScriptInputBox).
void InstallScriptInputBox();

}  // namespace tl
