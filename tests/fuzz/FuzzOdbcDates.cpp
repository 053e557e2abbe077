// The dates of an ODBC import that the driver gives as texts: the text, blanks dropped, is the
// day number when it is a number and otherwise a date text read by ParseDateText. Any text must
// end with a finite date or none, and the quick yyyy-mm-dd reader of bytes must give the same
// date as ParseDateText wherever it answers.

#include "FuzzSupport.h"

#include "shared/Variant.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 80) return 0;  // the driver's text buffer
  const QByteArray bytes = tlfuzz::Bytes(data, size);
  const QString value = QString::fromUtf8(bytes).trimmed();
  bool number = false;
  const double day = value.toDouble(&number);
  if (!number || !std::isfinite(day)) {
    const std::optional<double> ole = tl::ParseDateText(value);
    if (ole && !std::isfinite(*ole)) tlfuzz::Broken("a date text gave no finite date");
  }
  if (const std::optional<double> quick = tl::ParseIsoDateBytes(bytes.constData(), static_cast<size_t>(bytes.size()))) {
    const std::optional<double> full = tl::ParseDateText(QString::fromUtf8(bytes));
    if (!full || *full != *quick) tlfuzz::Broken("the byte reader and ParseDateText disagree");
  }
  return 0;
}
