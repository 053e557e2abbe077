// Workbook files as the program opens them: every sheet of an XML workbook is read here; a
// legacy workbook goes to the xlsread program as in the program, whose faults must come back as
// a failed open, never reach this process.

#include "FuzzSupport.h"

#include "data/ado/WorkbookReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  tlfuzz::QuietMessages();
  const QString path = tlfuzz::WriteScratch(QStringLiteral("book"), tlfuzz::Bytes(data, size));
  tl::WorkbookReader reader;
  if (!reader.Open(path)) {
    if (reader.ErrorText().isEmpty()) tlfuzz::Broken("a workbook refused without a reason");
    return 0;
  }
  long long rows = 0;
  for (int i = 0; i < reader.SheetCount() && i < 8; ++i) {
    reader.ReadSheet(i, [&rows](long long, const std::vector<tl::Variant>& cells) {
      for (const tl::Variant& v : cells) (void)v.ToString();
      return ++rows < 100000;
    });
  }
  return 0;
}
