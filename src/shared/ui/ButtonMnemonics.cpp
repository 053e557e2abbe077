#include "shared/ui/ButtonMnemonics.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QShortcutEvent>
#include <QWidget>

namespace tl {

namespace {

// Sees every mnemonic the toolkit hands to a button and clicks the button there and then.
class MnemonicClicker : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Shortcut) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button) return false;
    const auto* shortcut = static_cast<QShortcutEvent*>(event);
    // A shared mnemonic only moves the focus (the button does that itself), and a key sequence
    // that is not the button's own mnemonic is left to it too.
    if (shortcut->isAmbiguous() || shortcut->key() != button->shortcut()) return false;
    if (!button->isEnabled() || !button->isVisible()) return false;
    // As the toolkit's delayed click does: a check box or option button takes the focus.
    if (button->isCheckable() && (button->focusPolicy() & Qt::ClickFocus))
      button->setFocus(Qt::ShortcutFocusReason);
    button->click();
    return true;
  }
};

QPointer<MnemonicClicker>& Clicker() {
  static QPointer<MnemonicClicker> clicker;
  return clicker;
}

}  // namespace

void ClickButtonsAtOnceOnTheirMnemonics() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || Clicker()) return;
  auto* clicker = new MnemonicClicker(app);
  app->installEventFilter(clicker);
  Clicker() = clicker;
}

bool ButtonsClickAtOnceOnTheirMnemonics() { return !Clicker().isNull(); }

}  // namespace tl
