#include "shared/ui/WindowPlacement.h"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "shared/Settings.h"
#include "shared/Variant.h"
#include "shared/ui/FormsHelpers.h"

namespace tl {

QPointer<QWidget> oMainForm;

int TwipsToPixels(double twips) {
  if (!std::isfinite(twips)) return 0;
  const double px = std::round(twips / kTwipsPerPixel);
  // Stored values come from a text file a user may edit; keep them inside what a widget takes.
  if (px > 1e6) return 1000000;
  if (px < -1e6) return -1000000;
  return static_cast<int>(px);
}

int PixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

namespace {

// 0 normal, 1 minimized, 2 maximized. A window that is both (minimized from maximized) reports
// minimized, as the forms did; full screen counts as maximized because its geometry is not the
// normal one either.
int FormWindowState(const QWidget* form) {
  const Qt::WindowStates state = form->windowState();
  if (state & Qt::WindowMinimized) return 1;
  if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) return 2;
  return 0;
}

QRect ScreenRect(const QWidget* widget) {
  QScreen* screen = widget ? widget->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect();
}

double ReadNumber(const QString& key, double defaultValue) {
  return ReadSetting(QString::fromLatin1(kWindowPosSection), key, Variant(defaultValue), true).ToDouble();
}

void WriteNumber(const QString& key, int value) {
  WriteSetting(QString::fromLatin1(kWindowPosSection), key, Variant(value));
}

// ---- Owner links ----

// What is kept as the previous owner of a window that had none. It must differ from nullptr,
// which means "nothing kept" and leaves the owner alone on release.
QObject* NoOwnerToken() { return QCoreApplication::instance(); }

bool HasOwnerMember(const QObject* form, const char* member) {
  return form->metaObject()->indexOfProperty(member) >= 0 || form->dynamicPropertyNames().contains(member);
}

// The native window of the widget's window, created when it does not exist yet (a form that
// has not been shown has none, but its owner is set in its load handler).
QWindow* NativeWindow(QWidget* widget) {
  QWidget* top = widget->window();
  top->winId();
  return top->windowHandle();
}

QWidget* WidgetOfNativeWindow(const QWindow* window) {
  const auto tops = QApplication::topLevelWidgets();
  for (QWidget* w : tops) {
    if (w->windowHandle() == window) return w;
  }
  return nullptr;
}

// The kept owner may have been destroyed since; only a pointer that still names a live widget is
// used, and it is compared, never followed, before that is known.
QWidget* LiveWidget(const QObject* kept) {
  const auto all = QApplication::allWidgets();
  for (QWidget* w : all) {
    if (static_cast<const QObject*>(w) == kept) return w;
  }
  return nullptr;
}

// True when making owner the owner of form would close a loop of owners (the window managers do
// not expect one and some stop responding).
bool WouldCycle(const QWindow* form, const QWindow* owner) {
  for (int depth = 0; owner && depth < 64; ++depth) {
    if (owner == form) return true;
    owner = owner->transientParent();
  }
  return false;
}

void LinkOwner(QWidget* form, QWidget* owner, bool bSet, const char* member) {
  if (!form || !owner || !form->isWindow() || !HasOwnerMember(form, member)) return;
  if (bSet) {
    QWidget* ownerWindow = owner->window();
    if (ownerWindow == form) return;
    QWindow* win = NativeWindow(form);
    QWindow* ownerWin = NativeWindow(ownerWindow);
    if (!win || !ownerWin || WouldCycle(win, ownerWin)) return;
    const QWindow* previous = win->transientParent();
    QObject* kept = previous ? static_cast<QObject*>(WidgetOfNativeWindow(previous)) : NoOwnerToken();
    win->setTransientParent(ownerWin);
    form->setProperty(member, QVariant::fromValue(kept));
    return;
  }
  QObject* kept = form->property(member).value<QObject*>();
  if (!kept) return;
  QWindow* win = NativeWindow(form);
  if (!win) return;
  if (kept == NoOwnerToken()) {
    win->setTransientParent(nullptr);
    return;
  }
  QWidget* previous = LiveWidget(kept);
  if (!previous || previous->window() == form) return;
  QWindow* previousWin = NativeWindow(previous);
  if (previousWin && !WouldCycle(win, previousWin)) win->setTransientParent(previousWin);
}

}  // namespace

void RestoreFormPosition(QWidget* form) {
  if (!form) return;
  const QString name = FormName(form);
  const double top = ReadNumber(name + QStringLiteral("Top"), 0);
  const double left = ReadNumber(name + QStringLiteral("Left"), 0);
  const double state = ReadNumber(name + QStringLiteral("State"), 0);
  if (top == 0 && left == 0) {
    // A form saved exactly at the screen's corner opens centred too: 0 is also "never saved".
    const QRect screen = ScreenRect(form);
    const QSize size = form->frameGeometry().size();
    form->move(screen.x() + (screen.width() - size.width()) / 2, screen.y() + (screen.height() - size.height()) / 2);
  } else {
    form->move(TwipsToPixels(left), TwipsToPixels(top));
  }
  if (state == 2) form->setWindowState((form->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

void SaveFormPosition(QWidget* form) {
  if (!form) return;
  const QString name = FormName(form);
  const int state = FormWindowState(form);
  WriteNumber(name + QStringLiteral("State"), state);
  if (state != 0) return;
  WriteNumber(name + QStringLiteral("Top"), PixelsToTwips(form->y()));
  WriteNumber(name + QStringLiteral("Left"), PixelsToTwips(form->x()));
}

void RestoreFormSize(QWidget* form) {
  if (!form || FormWindowState(form) == 1) return;
  const QString name = FormName(form);
  const int width = TwipsToPixels(ReadNumber(name + QStringLiteral("Width"), PixelsToTwips(form->width())));
  const int height = TwipsToPixels(ReadNumber(name + QStringLiteral("Height"), PixelsToTwips(form->height())));
  form->resize(width, height);
}

void SaveFormSize(QWidget* form) {
  if (!form || FormWindowState(form) != 0) return;
  const QString name = FormName(form);
  WriteNumber(name + QStringLiteral("Width"), PixelsToTwips(form->width()));
  WriteNumber(name + QStringLiteral("Height"), PixelsToTwips(form->height()));
}

void KeepFormOnScreen(QWidget* form) {
  if (!form) return;
  const QRect frame = form->frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = form->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  if (area.isEmpty()) return;
  // The frame around the client area stays as the window system draws it.
  const QSize border = frame.size() - form->size();
  const int width = std::min(frame.width(), area.width());
  const int height = std::min(frame.height(), area.height());
  if (width != frame.width() || height != frame.height())
    form->resize(std::max(1, width - border.width()), std::max(1, height - border.height()));
  const int left = std::clamp(frame.x(), area.x(), area.x() + area.width() - width);
  const int top = std::clamp(frame.y(), area.y(), area.y() + area.height() - height);
  if (left != frame.x() || top != frame.y()) form->move(left, top);
}

void PositionForm(QWidget* form, int16_t mode, const QWidget* owner) {
  if (!form) return;
  const QWidget* ownerWindow = owner ? owner->window() : nullptr;
  const QRect screen = ScreenRect(ownerWindow ? ownerWindow : form);
  const QRect reference = ownerWindow ? ownerWindow->frameGeometry() : screen;
  const QSize size = form->frameGeometry().size();

  int top = screen.y();
  int left = screen.x();
  if (mode == 0) {
    top = reference.y() + (reference.height() - size.height()) / 2;
    left = reference.x() + (reference.width() - size.width()) / 2;
  } else if (mode == 1) {
    top = reference.y() + 30;
    left = reference.x() + 30;
  }

  if (left < screen.x()) left = screen.x();
  if (top < screen.y()) top = screen.y();
  if (size.width() + (left - screen.x()) >= screen.width()) left = screen.x() + screen.width() - size.width();
  if (size.height() + (top - screen.y()) >= screen.height()) top = screen.y() + screen.height() - size.height();
  form->move(left, top);
}

void ResetWindowPositions() { DeleteSettingSection(QString::fromLatin1(kWindowPosSection)); }

void SetMainWindowOwner(QWidget* form, bool bSet) { LinkOwner(form, oMainForm.data(), bSet, "parentWindow"); }

void SetWindowOwner(QWidget* form, QWidget* hwndOwner, bool bSet) { LinkOwner(form, hwndOwner, bSet, "parentWindowL"); }

QObject* TopLevelWidgetOfWindowObject(QObject* windowObject) {
  const auto* window = qobject_cast<const QWindow*>(windowObject);
  return window ? WidgetOfNativeWindow(window) : nullptr;
}

}  // namespace tl
