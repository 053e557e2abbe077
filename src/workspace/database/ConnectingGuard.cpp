/*
 * Holds back a window's input for as long as a guard object lives: the constructor flags the
 * window with a dynamic property and filters the whole application's events, and the destructor
 * undoes both.
 */
#include "workspace/database/ConnectingGuard.h"

#include <QCoreApplication>
#include <QEvent>

namespace tl {

namespace {
const char kConnecting[] = "tlConnecting";
}

ConnectingGuard::ConnectingGuard(QWidget* window) : window_(window) {
  if (window_) window_->setProperty(kConnecting, true);
  QCoreApplication::instance()->installEventFilter(this);
}

ConnectingGuard::~ConnectingGuard() {
  QCoreApplication::instance()->removeEventFilter(this);
  if (window_) window_->setProperty(kConnecting, false);
}

bool ConnectingGuard::Connecting(const QWidget* window) { return window && window->property(kConnecting).toBool(); }

bool ConnectingGuard::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu: {
      const auto* widget = qobject_cast<QWidget*>(watched);
      // Comparing top-level windows covers the child widgets of the connecting window too, while a
      // dialog, being a window of its own, still gets its input.
      if (widget && window_ && widget->window() == window_) return true;
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tl
