/*
 * Builds a high-resolution printer object and lowers its resolution only when it exceeds the
 * shared cap.
 */
#include "shell/windows/DocumentPrinter.h"

#include <QPrinter>

namespace tl {

std::unique_ptr<QPrinter> NewDocumentPrinter() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (printer->resolution() > kDocumentPrinterDpi) printer->setResolution(kDocumentPrinterDpi);
  return printer;
}

}  // namespace tl
