#pragma once
// An action on a modal dialog (or message box) once it is shown, from inside the event loop it runs.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace tltest {

// Runs act on the modal dialog as soon as one is shown (polled from the event loop the dialog
// runs); gives up after a few seconds so that a dialog that never opens fails the test instead
// of leaving an action behind (after `attempts` looks, 5 ms apart).
inline void WhenModal(std::function<void(QWidget*)> act, int attempts = 500) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, act, attempts] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    } else if (++*tries > attempts) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal dialog was shown";
    }
  });
  timer->start(5);
}

}  // namespace tltest
