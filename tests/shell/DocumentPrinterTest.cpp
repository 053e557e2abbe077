// The program's document printer prints at most 300 dots per inch: a web page goes to the printer
// as pictures of its resolution, and at a printer's "high resolution" they were slow and huge.

#include "shell/windows/DocumentPrinter.h"

#include <QPrinter>

#include <gtest/gtest.h>

namespace {

TEST(DocumentPrinter, PrintsAtMostThreeHundredDotsPerInch) {
  const std::unique_ptr<QPrinter> printer = tl::NewDocumentPrinter();
  ASSERT_TRUE(printer);
  EXPECT_GT(printer->resolution(), 0);
  EXPECT_LE(printer->resolution(), tl::kDocumentPrinterDpi);
  EXPECT_EQ(tl::kDocumentPrinterDpi, 300);
  // A PDF file of it, as the tests and a machine without a printer print, keeps the resolution.
  printer->setOutputFormat(QPrinter::PdfFormat);
  EXPECT_LE(printer->resolution(), 300);
}

}  // namespace
