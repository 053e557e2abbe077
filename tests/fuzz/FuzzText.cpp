// VB's Format and the Variant conversions: the first byte picks what the value is, the rest is
// the value's text and, after the first NUL, the format. The same byte picks a session (English,
// German, French, Spanish) in which a person's number is read and written: a text read has one
// reading, and what the writer gives a person reads back as the same number, grouped or not.

#include "FuzzSupport.h"

#include "shared/MachineNumbers.h"
#include "shared/PersonText.h"
#include "shared/Variant.h"
#include "shared/VbFormat.h"

#include <QLocale>

#include <cmath>
#include <cstring>

namespace {

// A person's number in the session: the reader and the writer agree with each other.
void PersonNumbers(const QString& text, double number, int decimals) {
  const std::optional<double> read = tl::ReadPersonNumber(text);
  if (read && !std::isfinite(*read)) tlfuzz::Broken("a person's number read as no finite number");
  // One reading: the session's form, where it reads the text, is the reading.
  if (const std::optional<double> session = tl::ReadSessionFormNumber(text); session && session != read)
    tlfuzz::Broken("a text read two ways");
  // Read again from what the writer makes of it, the number is the same.
  for (const bool grouped : {true, false}) {
    if (read) {
      const std::optional<double> shown = tl::ReadMachineNumber(tl::MachineSignificant(*read, 15));
      if (shown && tl::ReadPersonNumber(tl::PersonNumber(*shown, -1, grouped)) != shown)
        tlfuzz::Broken("a number read does not read back from the person's text");
    }
    if (!std::isfinite(number)) continue;
    const std::optional<double> y = tl::ReadMachineNumber(tl::MachineSignificant(number, 15));
    if (y && tl::ReadPersonNumber(tl::PersonNumber(*y, -1, grouped)) != y)
      tlfuzz::Broken("a number does not read back from the person's text");
    if (std::fabs(number) < 1e15) {
      const std::optional<double> fixed = tl::ReadMachineNumber(QString::number(number, 'f', decimals));
      if (fixed && tl::ReadPersonNumber(tl::PersonNumber(number, decimals, grouped)) != fixed)
        tlfuzz::Broken("a number with fixed decimals does not read back from the person's text");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  tlfuzz::QuietMessages();
  const uint8_t pick = data[0];
  static const char* const kSessions[] = {"en_US", "de_DE", "fr_FR", "es_ES"};
  QLocale::setDefault(QLocale(QString::fromLatin1(kSessions[(pick / 8) % 4])));
  const QByteArray rest = tlfuzz::Bytes(data + 1, size - 1);
  const qsizetype nul = rest.indexOf('\0');
  const QString valueText = QString::fromUtf8(nul < 0 ? rest : rest.left(nul));
  const QString format = nul < 0 ? QString() : QString::fromUtf8(rest.mid(nul + 1));

  double number = 0;
  if (rest.size() >= 8) std::memcpy(&number, rest.constData(), 8);
  tl::Variant value;
  switch (pick % 8) {
    case 0: value = tl::Variant(valueText); break;
    case 1: value = tl::Variant(number); break;
    case 2: value = tl::Variant::Date(number); break;
    case 3: value = tl::Variant(std::isfinite(number) && std::fabs(number) < 9e18 ? static_cast<long long>(number) : 0LL); break;
    case 4: value = tl::Variant::Null(); break;
    case 5: value = tl::Variant(pick >= 128); break;
    case 6: value = tl::Variant(std::isfinite(number) && std::fabs(number) < 3e38 ? static_cast<float>(number) : 0.0f); break;
    default: value = tl::Variant(tl::Currency::FromDouble(std::isfinite(number) ? std::fmod(number, 9e14) : 0)); break;
  }
  (void)tl::Format(value, format, pick % 9, pick % 5);
  (void)tl::FormatHasNullSection(format);
  (void)value.ToString();
  (void)value.ToDouble();
  (void)value.ToLongLong();
  (void)value.ToBool();
  (void)value.TryDouble();
  (void)value.TryOleDate();
  (void)value.ToDateTime();
  (void)tl::ParseVbNumber(valueText);
  if (const auto d = tl::ParseDateText(valueText)) (void)tl::FormatGeneralDate(*d);
  (void)tl::FormatVbDouble(number);
  PersonNumbers(valueText, number, pick % 7);
  (void)tl::FormatLocal(value, format, pick % 9, pick % 5);
  return 0;
}
