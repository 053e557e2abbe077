#include "shared/ui/NumberBoxes.h"

#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/PersonText.h"

#include <QLineEdit>
#include <QWidget>

#include <cmath>

namespace tl {

QString BoxCaption(const QString& label) {
  QString caption = label.trimmed();
  for (qsizetype i = 0; i < caption.size(); ++i)
    if (caption[i] == QLatin1Char('&')) caption.remove(i, 1);  // "&&" keeps one "&"
  while (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
  return caption.trimmed();
}

std::optional<double> ReadNumberText(const QString& text, const QString& caption, QWidget* focus,
                                     std::optional<double> empty) {
  if (empty && text.trimmed().isEmpty()) return empty;
  if (const std::optional<double> d = ReadPersonNumber(text)) return d;
  ShowMessage(PersonNumberRefusal(caption, text), vbExclamation);
  if (focus) focus->setFocus();
  return std::nullopt;
}

std::optional<double> ReadNumberBox(QLineEdit* box, const QString& caption, std::optional<double> empty) {
  const std::optional<double> d = ReadNumberText(box->text(), caption, box, empty);
  if (!d) box->selectAll();
  return d;
}

std::optional<double> ReadCountText(const QString& text, const QString& caption, QWidget* focus,
                                    std::optional<double> empty) {
  const std::optional<double> d = ReadNumberText(text, caption, focus, empty);
  if (!d || *d == std::trunc(*d)) return d;
  ShowMessage(PersonCountRefusal(caption, text), vbExclamation);
  if (focus) focus->setFocus();
  return std::nullopt;
}

std::optional<double> ReadCountBox(QLineEdit* box, const QString& caption, std::optional<double> empty) {
  const std::optional<double> d = ReadCountText(box->text(), caption, box, empty);
  if (!d) box->selectAll();
  return d;
}

QString NumberBoxSetting(const QString& typed) {
  if (typed.trimmed().isEmpty()) return QString();
  const std::optional<double> d = ReadPersonNumber(typed);
  return d ? MachineSignificant(*d, 15) : typed;
}

QString NumberBoxFromSetting(const QString& stored) {
  if (stored.trimmed().isEmpty()) return QString();
  const std::optional<double> d = ReadMachineNumber(stored);
  return d ? PersonNumber(*d) : stored;
}

}  // namespace tl
