#pragma once
// src/shared/ui (tl_shared_ui) holds the widget helpers every window uses: the forms created by
// name and DialogForm (here), the controls, right-hand button column and list above the buttons
// that the dialogs build alike (FormControls.h), the date box of every dialog (DateBox.h), the
// names screen readers read for every dialog's controls (AccessibleNames.h), the theme and
// standard icons (IconCache.h), window placement (WindowPlacement.h), form and list services
// (FormsHelpers.h), the pickers (Pickers.h), grids (FlexGrid.h, GridWindow.h), the archive dialog
// and the web view (WebView.h; the engine itself is the module in webengine/).
//
// Dialogs created by name. Code that opens a dialog of another subsystem (a picker asking for a
// table, a field, a date ...) must not depend on that subsystem's headers, and some of those
// dialogs arrive later than their callers; so each dialog subsystem registers a factory under the
// form's name ("frmSelectTable") at start-up, and callers create instances by that name. Tests
// register fakes under the same names.
//
// The set-up call takes the caller's arguments as Variants in the order the dialog's set-up
// declares them. Texts, numbers and flags travel as themselves; objects (a connection, a table
// object, the owner window) travel as Object Variants made by ObjectVariant / WidgetVariant below,
// and the dialog takes them out with VariantObject / VariantWidget.
//
// Public switches a caller sets before the set-up (such as a dialog's criteria-only mode) are Qt
// properties of the form (Q_PROPERTY ... MEMBER, or a dynamic property the form reads in its
// set-up); callers set them with setProperty. Child controls that callers adjust (a None button,
// a caption label) are reached by their object names.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "shared/Variant.h"

namespace tl {

// A dialog that can be created by name. Each time it is shown, its controls without an
// accessible name are named for screen readers (AccessibleNames.h).
class DialogForm : public QDialog {
  Q_OBJECT

 public:
  explicit DialogForm(QWidget* parent = nullptr);
  ~DialogForm() override;

  // The dialog's set-up with the caller's arguments. False when the dialog cannot be shown (for
  // instance nothing to list): the caller then drops it without showing it.
  virtual bool Initialize(const std::vector<Variant>& args) = 0;

  // While it lives, the dialog is out of sight (a command it started runs, and the command's
  // status window with its Cancel is in front, not blocked by the dialog); shown again when it
  // goes. A shown dialog's modal loop goes on meanwhile: QDialog's own hide() would end it, the
  // caller would go on while the dialog shows itself again, and the window under it would be
  // left blocked by a modal window that no loop serves. A dialog closed while it is out of sight
  // (done(), after the command) ends its loop as a shown one does, without being drawn again.
  class OutOfSight {
   public:
    explicit OutOfSight(DialogForm* dialog);
    ~OutOfSight();
    OutOfSight(const OutOfSight&) = delete;
    OutOfSight& operator=(const OutOfSight&) = delete;
    // Keeps the dialog out of sight when this goes (it is about to close).
    void Keep() { keep_ = true; }

   private:
    QPointer<DialogForm> dialog_;
    bool keep_ = false;
  };

  // Whether an OutOfSight took the dialog out of sight and it has not been shown again.
  bool IsOutOfSight() const { return outOfSight_; }

  void done(int result) override;

  // Whether a command the dialog started runs now: the dialog is shown disabled (as a dialog
  // keeps itself while its command runs), or the status window of that command, owned by the
  // dialog, is on the screen.
  bool CommandRunning() const;

 protected:
  // The close box (or Alt+F4) of a dialog whose command runs is that command's Cancel: the
  // dialog stays until the command is over, and its own close handling does not run under it.
  bool event(QEvent* event) override;

 private:
  bool outOfSight_ = false;
};

using FormFactory = std::function<std::unique_ptr<DialogForm>()>;

// Registers the factory of the dialog named name (letter case counts), replacing an earlier one;
// an empty factory removes the entry.
void RegisterFormFactory(const QString& name, FormFactory factory);

// A new, unshown instance of the dialog named name, its objectName set to name (so that it is
// found among the loaded forms by name); nullptr when no such dialog is registered or its factory
// gives none.
std::unique_ptr<DialogForm> NewFormByName(const QString& name);

// The names of every dialog registered, sorted.
QStringList RegisteredFormNames();

// ---- Objects inside Variants ----

// Holds a shared object of any type as the DispatchObject of an Object Variant.
template <class T>
class HeldObject : public DispatchObject {
 public:
  explicit HeldObject(std::shared_ptr<T> object) : object_(std::move(object)) {}
  const std::shared_ptr<T>& Get() const { return object_; }

 private:
  std::shared_ptr<T> object_;
};

// An Object Variant holding object; Empty for a null pointer. A type that is itself a
// DispatchObject goes in as it is, so scripts see the same object.
template <class T>
Variant ObjectVariant(std::shared_ptr<T> object) {
  if (!object) return Variant();
  if constexpr (std::is_base_of_v<DispatchObject, T>)
    return Variant(std::static_pointer_cast<DispatchObject>(std::move(object)));
  else
    return Variant(std::shared_ptr<DispatchObject>(std::make_shared<HeldObject<T>>(std::move(object))));
}

// The object of type T inside v; null when v holds no object or one of another type.
template <class T>
std::shared_ptr<T> VariantObject(const Variant& v) {
  const std::shared_ptr<DispatchObject> o = v.Object();
  if (!o) return nullptr;
  if constexpr (std::is_base_of_v<DispatchObject, T>) {
    return std::dynamic_pointer_cast<T>(o);
  } else {
    const auto held = std::dynamic_pointer_cast<HeldObject<T>>(o);
    return held ? held->Get() : nullptr;
  }
}

// A window inside a Variant. The Variant does not keep the window alive: VariantWidget gives null
// once the window is gone.
Variant WidgetVariant(QWidget* widget);
QWidget* VariantWidget(const Variant& v);

}  // namespace tl
