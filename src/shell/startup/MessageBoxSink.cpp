#include "shell/startup/MessageBoxSink.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <utility>
#include <vector>

#include "shared/AppGlobals.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/windows/frmSQLDebug.h"

namespace tl {

namespace {

// A window that may own a box: on the screen, not minimised, and neither a popup (an in-cell
// editor's calendar, a menu) nor the status window, which come and go while the box is up. A box
// owned by a window that is gone is left to the window manager's placement, which may put it
// behind the main window.
bool CanOwnBox(const QWidget* w) {
  if (!w || !w->isVisible() || w->isMinimized()) return false;
  switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop: return false;
    default: break;
  }
  return dynamic_cast<const StatusSink*>(w) == nullptr && !qobject_cast<const QMessageBox*>(w);
}

// The last window the user worked in that may own a box, for the moments when no window is
// active (the focus between two windows) or the active one may not own it.
class LastWorkWindow : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isWindow() && CanOwnBox(w)) last = w;
    }
    return false;
  }
  QPointer<QWidget> last;
};

LastWorkWindow& WorkWindows() {
  static LastWorkWindow watch;
  return watch;
}

// The window that raised the message: the dialog that holds the user (the top modal one), else the
// active window, else the one last worked in, else the main window. The box is owned by it, so the
// window manager keeps it in front of that window.
QWidget* BoxOwner() {
  if (QWidget* modal = QApplication::activeModalWidget(); CanOwnBox(modal)) return modal;
  if (QWidget* active = QApplication::activeWindow(); CanOwnBox(active)) return active;
  if (CanOwnBox(WorkWindows().last)) return WorkWindows().last;
  return oMainForm.data();
}

}  // namespace

int MessageBoxSink::Show(const QString& prompt, int buttons, const QString& title) {
  // Nobody is there to answer (or a signal ends the program): the message goes to the error stream.
  if (UnattendedRun() || ProgramStopRequested()) return StderrMessageSinkInstance().Show(prompt, buttons, title);
  QMessageBox box(BoxOwner());
  box.setWindowTitle(MaskPasswords(title));
  box.setText(MaskPasswords(prompt));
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

  // Shown in front of its owner and given the focus before its loop starts.
  box.show();
  box.raise();
  box.activateWindow();
  box.exec();
  const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
  for (const auto& choice : choices) {
    if (choice.first == clicked) return choice.second;
  }
  return escapeAnswer;
}

void MessageBoxSink::ShowInDebugger(const QString& text, const QString& caption) {
  // Nobody would read the debugger (and its window would wait for nobody): the text goes to the
  // error stream, as a box's does.
  if (UnattendedRun() || ProgramStopRequested()) return StderrMessageSinkInstance().ShowInDebugger(text, caption);
  ShowSqlDebugger(MaskPasswords(text), MaskPasswords(caption), true);
}

QWidget* MessageBoxOwner() { return BoxOwner(); }

void InstallMessageBoxSink() {
  static MessageBoxSink sink;
  SetMessageSink(&sink);
  static bool watching = false;
  if (!watching && qApp) {
    qApp->installEventFilter(&WorkWindows());
    watching = true;
  }
}

}  // namespace tl
