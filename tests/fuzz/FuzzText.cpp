// VB's Format and the Variant conversions: the first byte picks what the value is, the rest is
// the value's text and, after the first NUL, the format.

#include "FuzzSupport.h"

#include "shared/Variant.h"
#include "shared/VbFormat.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  tlfuzz::QuietMessages();
  const uint8_t pick = data[0];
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
  return 0;
}
