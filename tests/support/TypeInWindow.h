#pragma once
// A person typing into a dialog's box and pressing its buttons, through the dialog's window as the
// window system delivers input: a click into the box, Ctrl+A to select what it holds, then each
// character as a key press (any character: U+00A0 and U+202F as a French keyboard gives them).
#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include <gtest/gtest.h>

namespace tltest {

inline void ClickIn(QWidget* widget, QPoint at = QPoint(-1, -1)) {
  QWidget* top = widget->window();
  if (at.x() < 0) at = QPoint(std::min(8, widget->width() / 2), widget->height() / 2);
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, at));
}

// Each character of text as a key press to the window's focus widget.
inline void TypeKeys(QWindow* window, const QString& text) {
  for (const QChar c : text) {
    const ushort u = c.unicode();
    const Qt::Key key = u >= 'a' && u <= 'z' ? Qt::Key(u - 'a' + 'A') : u < 0x7f || u == 0xa0 ? Qt::Key(u) : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
  }
}

// Types text into box (a line edit, or any widget that takes the focus and keys), replacing what
// it held.
inline void TypeInto(QWidget* box, const QString& text) {
  QWindow* window = box->window()->windowHandle();
  ClickIn(box);
  QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(window, Qt::Key_Delete);
  TypeKeys(window, text);
}

inline void Press(QAbstractButton* button) { ClickIn(button, button->rect().center()); }

// Types text into the input box (QInputDialog) the next step of the test opens, through its
// window, and presses Enter, as a person answers the prompt. Call it just before the step.
inline void TypeIntoNextPrompt(const QString& text) {
  QTimer::singleShot(0, [text] {
    auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (!prompt || !QTest::qWaitForWindowExposed(prompt)) {
      ADD_FAILURE() << "no input box to type " << text.toStdString() << " into";
      if (prompt) prompt->reject();
      return;
    }
    QLineEdit* box = prompt->findChild<QLineEdit*>();
    if (!box) {
      ADD_FAILURE() << "the input box has no line to type into";
      prompt->reject();
      return;
    }
    TypeInto(box, text);
    QTest::keyClick(prompt->windowHandle(), Qt::Key_Return);
  });
}

}  // namespace tltest
