/*
 * Reads numbers that people type, reports the ones it cannot accept, and converts between typed
 * text and stored settings. The box readers wrap the text readers, adding a selection of the
 * refused text, and the count reader builds on the number reader with a check for fractions. An
 * empty optional means refused, and the user has already been told by then, so callers need no
 * message of their own.
 */
#include "shared/ui/NumberBoxes.h"

#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/PersonText.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <cmath>

namespace tl {

QString BoxCaption(const QString& label) {
  QString caption = label.trimmed();
  // After a removal the next character slides into place i and ++i steps past it, so "R&&D"
  // becomes "R&D".
  for (qsizetype i = 0; i < caption.size(); ++i)
    if (caption[i] == QLatin1Char('&')) caption.remove(i, 1);  // "&&" keeps one "&"
  while (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
  // Trimmed again because "Items :" leaves a blank once its colon is gone.
  return caption.trimmed();
}

namespace {

// The refusal of a typed text: the message, the focus back to where it was typed.
std::nullopt_t Refuse(const QString& message, QWidget* focus) {
  ShowMessage(message, vbExclamation);
  if (focus) focus->setFocus();
  return std::nullopt;
}

// The box's text read by read; on a refusal the text stays, selected, to be typed over.
template <class Reader>
std::optional<double> ReadBox(QLineEdit* box, const QString& caption, std::optional<double> empty, Reader read) {
  // The box is passed as the focus target too, so a refusal returns the focus before the text is
  // selected.
  const std::optional<double> d = read(box->text(), caption, box, empty);
  if (!d) box->selectAll();
  return d;
}

}  // namespace

std::optional<double> ReadNumberText(const QString& text, const QString& caption, QWidget* focus,
                                     std::optional<double> empty) {
  // When empty is nullopt, blank text goes on to the parser like any other text.
  if (empty && text.trimmed().isEmpty()) return empty;
  if (const std::optional<double> d = ReadPersonNumber(text)) return d;
  return Refuse(PersonNumberRefusal(caption, text), focus);
}

std::optional<double> ReadNumberBox(QLineEdit* box, const QString& caption, std::optional<double> empty) {
  return ReadBox(box, caption, empty, ReadNumberText);
}

std::optional<double> ReadCountText(const QString& text, const QString& caption, QWidget* focus,
                                    std::optional<double> empty) {
  const std::optional<double> d = ReadNumberText(text, caption, focus, empty);
  // A refusal from the number reader passes through here without a second message. 3 equals its
  // truncated value and is accepted; 2.5 truncates to 2 and is refused. Negative whole numbers
  // pass.
  if (!d || *d == std::trunc(*d)) return d;
  return Refuse(PersonCountRefusal(caption, text), focus);
}

std::optional<double> ReadCountBox(QLineEdit* box, const QString& caption, std::optional<double> empty) {
  return ReadBox(box, caption, empty, ReadCountText);
}

QString NumberBoxSetting(const QString& typed) {
  if (typed.trimmed().isEmpty()) return QString();
  const std::optional<double> d = ReadPersonNumber(typed);
  // Text that does not read is kept, so the user finds it again in the box; NumberBoxFromSetting
  // likewise hands back what it cannot read.
  return d ? MachineSignificant(*d, 15) : typed;
}

QString NumberBoxFromSetting(const QString& stored) {
  if (stored.trimmed().isEmpty()) return QString();
  const std::optional<double> d = ReadMachineNumber(stored);
  return d ? PersonNumber(*d) : stored;
}

AskedNumberForm AskNumberFormBox(QWidget* parent, const QString& title, const QString& question, const QString& pointCaption) {
  QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Cancel, parent);
  box.setObjectName(QStringLiteral("NumberFormQuestion"));
  QPushButton* comma = box.addButton(QStringLiteral("1.234,5"), QMessageBox::AcceptRole);
  comma->setObjectName(QStringLiteral("cmdCommaForm"));
  QPushButton* point = box.addButton(pointCaption, QMessageBox::AcceptRole);
  point->setObjectName(QStringLiteral("cmdPointForm"));
  // Enter therefore picks neither form by accident.
  box.setDefaultButton(QMessageBox::Cancel);
  box.exec();
  // Escape or closing the box matches neither button and so ends as Cancelled.
  if (box.clickedButton() == comma) return AskedNumberForm::Comma;
  if (box.clickedButton() == point) return AskedNumberForm::Point;
  return AskedNumberForm::Cancelled;
}

}  // namespace tl
