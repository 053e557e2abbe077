// Delimited text files as the import reads them for a user whose short date is month first (m/d/yyyy):
// a column of 25/12/2020 is then read day first (see DelimitedTextFuzz.h).

#include "DelimitedTextFuzz.h"

#include "shared/PlatformServices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tl::ShortDateFormat = QStringLiteral("m/d/yyyy");
  return tlfuzz::DelimitedTextRun(data, size);
}
