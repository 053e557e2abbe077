#pragma once
// While a window connects to a database, the user's input to that window (clicks, keys, wheel,
// menus and shortcuts) is held back, so no command starts half-way through the open, and a second
// open of the same window is refused (Connecting answers true). Other windows (the status window,
// the password prompt) stay usable. User-interface thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tl {

class ConnectingGuard : public QObject {
 public:
  explicit ConnectingGuard(QWidget* window);
  ~ConnectingGuard() override;
  ConnectingGuard(const ConnectingGuard&) = delete;
  ConnectingGuard& operator=(const ConnectingGuard&) = delete;

  // Whether window is connecting now.
  static bool Connecting(const QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace tl
