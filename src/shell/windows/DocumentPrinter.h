#pragma once
// The printer the program prints its documents on (a web page of a document tab, a dialog's
// picture): the default printer, at most kDocumentPrinterDpi dots per inch. A page of the web
// engine goes to the printer as pictures of the printer's resolution, and a printer's "high
// resolution" (1200 dpi) made each page's pictures slow and hundreds of megabytes large; 300 dpi is
// a printer's own and prints text sharp.

#include <memory>

class QPrinter;

namespace tl {

inline constexpr int kDocumentPrinterDpi = 300;

// A new printer for a document: the default printer (or the PDF printer when none is
// installed), at its resolution up to kDocumentPrinterDpi.
std::unique_ptr<QPrinter> NewDocumentPrinter();

}  // namespace tl
