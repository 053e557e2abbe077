// Delimited text files as the import and the text connection read them, for a user whose short
// date names no order (year first): see DelimitedTextFuzz.h.

#include "DelimitedTextFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return tlfuzz::DelimitedTextRun(data, size); }
