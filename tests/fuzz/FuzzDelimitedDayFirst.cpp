// Delimited text files as the import reads them for a user whose short date is day first (d/m/yyyy):
// a column of 12/25/2020 is then read month first (see DelimitedTextFuzz.h).

#include "DelimitedTextFuzz.h"

#include "shared/PlatformServices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tl::ShortDateFormat = QStringLiteral("d/m/yyyy");
  return tlfuzz::DelimitedTextRun(data, size);
}
