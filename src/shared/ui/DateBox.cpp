#include "shared/ui/DateBox.h"

#include "shared/DateOrder.h"
#include "shared/PlatformServices.h"
#include "shared/Variant.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace tl {

QString UserDateEditFormat() {
  // UserDatePattern in Qt's letters: months are "M", literal letters quoted.
  QString out;
  const QString pattern = UserDatePattern();
  const auto n = pattern.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = pattern.at(i);
    if (c == QLatin1Char('\\') && i + 1 < n)
      out += QLatin1Char('\'') + QString(pattern.at(++i)) + QLatin1Char('\'');
    else if (c == QLatin1Char('m'))
      out += QLatin1Char('M');
    else if (c == QLatin1Char('d') || c == QLatin1Char('y'))
      out += c;
    else if (c.isLetter() || c == QLatin1Char('\''))
      out += QLatin1Char('\'') + QString(c) + QLatin1Char('\'');
    else
      out += c;
  }
  return out.contains(QLatin1Char('d')) && out.contains(QLatin1Char('M')) ? out : QStringLiteral("yyyy-MM-dd");
}

bool ReadTypedDate(QStringView text, QDate& date) {
  double ole = 0;
  if (!ReadDateValue(text.trimmed(), UserDateOrder(), ole)) return false;
  date = DateTimeFromOleDate(ole).date();
  return date.isValid();
}

DateBox::DateBox(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  setDisplayFormat(UserDateEditFormat());
}

QValidator::State DateBox::validate(QString& input, int& pos) const {
  if (!typed_ && !editing_) return QDateEdit::validate(input, pos);
  // While a date is typed: digits, the separators a date is read with, and room for a time.
  if (input.size() > 24) return QValidator::Invalid;
  for (const QChar c : input)
    if (!c.isDigit() && !QStringLiteral("/-.: T").contains(c)) return QValidator::Invalid;
  QDate unused;
  return ReadTypedDate(input, unused) ? QValidator::Acceptable : QValidator::Intermediate;
}

void DateBox::TakeTypedText() {
  if (!typed_) return;
  typed_ = false;
  QDate typed;
  if (ReadTypedDate(lineEdit()->text(), typed) && typed >= minimumDate() && typed <= maximumDate()) setDate(typed);
  // The date's own text, whether it changed or not.
  const QSignalBlocker quiet(lineEdit());
  lineEdit()->setText(textFromDateTime(dateTime()));
}

bool DateBox::event(QEvent* e) {
  // A button's Alt key takes what was typed before the button acts on the date.
  if (e->type() == QEvent::ShortcutOverride && typed_ &&
      (static_cast<QKeyEvent*>(e)->modifiers() & Qt::AltModifier))
    TakeTypedText();
  return QDateEdit::event(e);
}

void DateBox::keyPressEvent(QKeyEvent* e) {
  if (isReadOnly()) {
    QDateEdit::keyPressEvent(e);
    return;
  }
  switch (e->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_F4:
      TakeTypedText();
      QDateEdit::keyPressEvent(e);
      return;
    case Qt::Key_Escape:
      e->ignore();  // the dialog's
      return;
    default:
      break;
  }
  // Any other key edits the text as in a text box; the date edit's sections see none of it until
  // the box takes the text.
  const QString before = lineEdit()->text();
  {
    const QSignalBlocker quiet(lineEdit());
    editing_ = true;
    // Straight to the text field, as the spin box hands it keys: a key the field ignores comes
    // back here ignored and goes on to the dialog.
    static_cast<QObject*>(lineEdit())->event(e);
    editing_ = false;
  }
  if (lineEdit()->text() != before) typed_ = true;
  lineEdit()->update();
}

void DateBox::focusOutEvent(QFocusEvent* e) {
  TakeTypedText();
  QDateEdit::focusOutEvent(e);
}

bool DateBox::focusNextPrevChild(bool next) {
  // Tab leaves the box rather than stepping through its day, month and year.
  return QWidget::focusNextPrevChild(next);
}

}  // namespace tl
