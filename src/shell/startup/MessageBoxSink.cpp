#include "shell/startup/MessageBoxSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

#include "shared/AppGlobals.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/windows/frmSQLDebug.h"

namespace tl {

namespace {

QWidget* BoxOwner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return oMainForm.data();
}

}  // namespace

int MessageBoxSink::Show(const QString& prompt, int buttons, const QString& title) {
  // Nobody is there to answer: the message goes to the error stream.
  if (UnattendedRun()) return StderrMessageSinkInstance().Show(prompt, buttons, title);
  QMessageBox box(BoxOwner());
  box.setWindowTitle(title);
  box.setText(prompt);
  switch (buttons & 0x70) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
  }

  // Each button with the answer it gives, in the order the platform's box shows them.
  std::vector<std::pair<QMessageBox::StandardButton, int>> choices;
  switch (buttons & 0x7) {
    case vbOKCancel: choices = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}}; break;
    case vbAbortRetryIgnore:
      choices = {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}};
      break;
    case vbYesNoCancel:
      choices = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
      break;
    case vbYesNo: choices = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}}; break;
    case vbRetryCancel: choices = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}}; break;
    default: choices = {{QMessageBox::Ok, vbOK}}; break;
  }
  QMessageBox::StandardButtons standard;
  for (const auto& choice : choices) standard |= choice.first;
  box.setStandardButtons(standard);
  box.setDefaultButton(choices.front().first);
  // Escape and the close box give the answer of the way out the box offers.
  const auto offers = [&choices](int answer) {
    for (const auto& choice : choices) {
      if (choice.second == answer) return true;
    }
    return false;
  };
  const int escapeAnswer = offers(vbCancel) ? vbCancel : offers(vbNo) ? vbNo : choices.front().second;
  for (const auto& choice : choices) {
    if (choice.second == escapeAnswer) box.setEscapeButton(choice.first);
  }

  box.exec();
  const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
  for (const auto& choice : choices) {
    if (choice.first == clicked) return choice.second;
  }
  return escapeAnswer;
}

void MessageBoxSink::ShowInDebugger(const QString& text, const QString& caption) {
  ShowSqlDebugger(text, caption, true);
}

void InstallMessageBoxSink() {
  static MessageBoxSink sink;
  SetMessageSink(&sink);
}

}  // namespace tl
