#pragma once
// Text typed into a window key by key, as a person's keys travel (QTest's QWindow overloads). A
// character without a key of its own (U+00A0, U+202F) arrives as a key event carrying its text, as
// a keyboard layout or an input method sends it.

#include <QString>
#include <QTest>
#include <QWindow>

namespace tltest {

inline void TypeKeys(QWindow* window, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 128)
      QTest::keyClick(window, static_cast<char>(c.unicode()));
    else
      QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

}  // namespace tltest
