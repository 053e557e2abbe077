// The dates of an ODBC import that the driver gives as texts, read as the import reads them
// (ReadStoredDateValue) in each of the three date orders: any text ends with a date inside the
// date range or none; a value read as a date in one order that is a plain day number reads the
// same in every order; and the quick yyyy-mm-dd reader of bytes agrees with ParseDateText
// wherever it answers.

#include "FuzzSupport.h"

#include "shared/DateOrder.h"
#include "shared/Variant.h"

#include <cmath>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const QByteArray bytes = tlfuzz::Bytes(data, size);
  bool ascii = true;
  for (size_t i = 0; i < size; ++i) ascii = ascii && data[i] < 0x80;
  bool number = false;
  const double day = ascii ? QString::fromLatin1(bytes).trimmed().toDouble(&number) : 0.0;
  for (const tl::DateOrder order : {tl::DateOrder::DayFirst, tl::DateOrder::MonthFirst, tl::DateOrder::YearFirst}) {
    double ole = 0;
    if (!tl::ReadStoredDateValue(text, order, ole)) continue;
    if (!std::isfinite(ole) || ole < -657434.0 || ole >= 2958466.0) tlfuzz::Broken("a stored date outside the date range");
    if (number && std::isfinite(day) && ole != day) tlfuzz::Broken("a day number read as another day");
  }
  if (const std::optional<double> quick = tl::ParseIsoDateBytes(bytes.constData(), static_cast<size_t>(bytes.size()))) {
    const std::optional<double> full = tl::ParseDateText(QString::fromUtf8(bytes));
    if (!full || *full != *quick) tlfuzz::Broken("the byte reader and ParseDateText disagree");
  }
  return 0;
}
