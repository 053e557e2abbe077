#include "shell/help/F1Help.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "shared/Log.h"
#include "shell/help/HTMLHelp.h"
#include "shell/help/HelpViewer.h"
#include "shell/help/modHelp.h"

namespace tl {

namespace {

bool HelpPageExists(const QString& page) { return !LocateHelpPage(HelpFilePathForTopics(), page).isEmpty(); }

// The page of the command run last, else the start page.
QString CommandPage() {
  const Variant topic = LookupHelpTopic(CurrentHelpContext);
  const QString page = topic.IsString() ? topic.ToString() : QString();
  return page.isEmpty() ? QString::fromLatin1(kHelpDefaultPage) : page;
}

bool IsF1(const QEvent* event) {
  const auto* key = static_cast<const QKeyEvent*>(event);
  return key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The widget a key event went to. Objects that take keys on a widget's behalf (the web views'
// inner parts) are not asked anything: the key then belongs to the widget with the focus.
QWidget* KeyWidget(const QObject* receiver) {
  const QWidgetList widgets = QApplication::allWidgets();
  for (QWidget* w : widgets)
    if (static_cast<const QObject*>(w) == receiver) return w;
  // The window system's key reaches a top-level window before its widgets: the key is that
  // window's, whichever window the application takes as active.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->windowHandle() && static_cast<const QObject*>(top->windowHandle()) == receiver)
      return top->focusWidget() ? top->focusWidget() : top;
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  return QApplication::activeWindow();
}

class F1Filter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    if (!IsF1(event)) return false;
    if (type == QEvent::ShortcutOverride) {
      // F1 is ours before any shortcut of a window claims it.
      event->accept();
      return true;
    }
    // A key travels from the focus widget out through its parents, each passing this filter:
    // it is answered once, where it arrives first.
    if (static_cast<const QKeyEvent*>(event)->isAutoRepeat()) return true;
    ShowHelpForWidget(KeyWidget(watched));
    return true;
  }
};

QPointer<F1Filter>& Installed() {
  static QPointer<F1Filter> filter;
  return filter;
}

}  // namespace

QString HelpPageForWidget(const QWidget* widget) {
  for (const QWidget* w = widget ? widget->window() : nullptr; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
    const QString own = w->property("helpPage").toString();
    if (!own.isEmpty()) return own;
    if (qobject_cast<const QMainWindow*>(w)) break;
    const QString name = w->objectName();
    if (!name.isEmpty() && HelpPageExists(name + QStringLiteral(".html"))) return name + QStringLiteral(".html");
  }
  return CommandPage();
}

QString ShowHelpForWidget(const QWidget* widget) {
  const QString page = HelpPageForWidget(widget);
  if (UnattendedRun()) {
    WriteTraceLog(QStringLiteral("F1: help page ") + page + QStringLiteral(" not shown in an unattended run"));
    return page;
  }
  const HelpAskedFrom asked(const_cast<QWidget*>(widget));
  ShowHelpTopic(Variant(page));
  return page;
}

void InstallF1Help() {
  if (Installed() || !qApp) return;
  Installed() = new F1Filter(qApp);
  qApp->installEventFilter(Installed());
}

}  // namespace tl
