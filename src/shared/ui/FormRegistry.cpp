#include "shared/ui/FormRegistry.h"

#include <QEvent>
#include <QHash>
#include <QWindow>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/AccessibleNames.h"

namespace tl {

namespace {

QHash<QString, FormFactory>& Factories() {
  static QHash<QString, FormFactory> factories;
  return factories;
}

// Does not own the window: reading the reference after the window closed gives null instead of a
// dangling pointer, and the window's lifetime stays with whoever created it.
class HeldWidget : public DispatchObject {
 public:
  explicit HeldWidget(QWidget* widget) : widget_(widget) {}
  QWidget* Get() const { return widget_.data(); }
  QString TypeName() const override { return QStringLiteral("Form"); }

 private:
  QPointer<QWidget> widget_;
};

}  // namespace

DialogForm::DialogForm(QWidget* parent) : QDialog(parent) { NameControlsWhenShown(this); }

DialogForm::~DialogForm() = default;

DialogForm::OutOfSight::OutOfSight(DialogForm* dialog) {
  if (!dialog || !dialog->isVisible() || dialog->outOfSight_) return;
  dialog_ = dialog;
  dialog->outOfSight_ = true;
  // QWidget's own setVisible: QDialog's ends the modal loop the dialog is shown in.
  dialog->QWidget::setVisible(false);
}

DialogForm::OutOfSight::~OutOfSight() {
  if (!dialog_ || !dialog_->outOfSight_ || keep_) return;
  dialog_->outOfSight_ = false;
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
}

void DialogForm::done(int result) {
  if (outOfSight_) {
    // QDialog's done() ends the modal loop by hiding the dialog, and a dialog hidden already is
    // not hidden again: it is marked shown, without being drawn, so that the hiding happens.
    outOfSight_ = false;
    const bool wasOffScreen = testAttribute(Qt::WA_DontShowOnScreen);
    setAttribute(Qt::WA_DontShowOnScreen, true);
    QWidget::setVisible(true);
    QDialog::done(result);
    setAttribute(Qt::WA_DontShowOnScreen, wasOffScreen);
    return;
  }
  QDialog::done(result);
}

bool DialogForm::CommandRunning() const {
  if (!isVisible()) return false;
  if (!isEnabled()) return true;
  const auto* status = dynamic_cast<const QWidget*>(CurrentStatusSink());
  if (!StatusVisible() || !status || !status->isVisible() || status == this) return false;
  const QWindow* statusWindow = status->windowHandle();
  return statusWindow && windowHandle() && statusWindow->transientParent() == windowHandle();
}

bool DialogForm::event(QEvent* event) {
  if (event->type() == QEvent::Close && event->spontaneous() && CommandRunning()) {
    WriteTraceLog(objectName() + QStringLiteral(": closed while its command runs: Cancel"));
    if (StatusSink* sink = CurrentStatusSink()) sink->bCancel = true;
    event->ignore();
    return true;
  }
  return QDialog::event(event);
}

void RegisterFormFactory(const QString& name, FormFactory factory) {
  if (factory)
    Factories().insert(name, std::move(factory));
  else
    Factories().remove(name);
}

std::unique_ptr<DialogForm> NewFormByName(const QString& name) {
  const auto it = Factories().constFind(name);
  if (it == Factories().constEnd()) return nullptr;
  // A copy: a factory may register further forms while it runs.
  const FormFactory factory = *it;
  std::unique_ptr<DialogForm> form = factory();
  if (form && form->objectName().isEmpty()) form->setObjectName(name);
  return form;
}

QStringList RegisteredFormNames() {
  QStringList names = Factories().keys();
  names.sort();
  return names;
}

Variant WidgetVariant(QWidget* widget) {
  if (!widget) return Variant();
  return Variant(std::shared_ptr<DispatchObject>(std::make_shared<HeldWidget>(widget)));
}

QWidget* VariantWidget(const Variant& v) {
  const auto held = std::dynamic_pointer_cast<HeldWidget>(v.Object());
  return held ? held->Get() : nullptr;
}

}  // namespace tl
