// The workbook library's own lines kept off the error stream without taking it: the library's
// "[ERROR]..." lines of a thread inside a QuietLibraryLines scope are dropped, and every other
// line, of that thread and of every other, is on descriptor 2 the moment it is written.
#include "shared/LibraryLines.h"

#include "support/TestEnv.h"

#include <QFile>

#include <xlsxwriter.h>

#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Descriptor 2 on a file for the object's life.
class ErrorStreamInFile {
 public:
  explicit ErrorStreamInFile(const QString& path) : path_(path) {
    std::fflush(stderr);
    original_ = ::dup(STDERR_FILENO);
    const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
  }
  ~ErrorStreamInFile() {
    std::fflush(stderr);
    ::dup2(original_, STDERR_FILENO);
    ::close(original_);
  }
  // What the file holds now.
  QByteArray Text() const { return tltest::ReadFile(path_); }

 private:
  QString path_;
  int original_ = -1;
};

TEST(LibraryLines, TheWorkbookLibrarysOwnLinesStayOffTheErrorStreamAndEveryOtherLineReachesItAtOnce) {
  ASSERT_TRUE(tl::LibraryLinesFilterInstalled());
  const QString folder = tltest::FreshDir(QStringLiteral("librarylines"));
  ErrorStreamInFile caught(folder + QStringLiteral("/stderr.txt"));
  lxw_error rc = LXW_NO_ERROR;
  QByteArray whileQuiet;
  {
    const tl::QuietLibraryLines quiet;
    lxw_workbook* wb = workbook_new(QFile::encodeName(folder + QStringLiteral("/no/such/folder/Book.xlsx")).constData());
    ASSERT_NE(wb, nullptr);
    workbook_add_worksheet(wb, "Sheet1");
    rc = workbook_close(wb);
    std::fprintf(stderr, "a line of the program's own\n");
    // Another thread's line meanwhile (a macro's, while a save runs on its thread).
    std::thread([] {
      std::fprintf(stderr, "[ERROR] written by another thread\n");
      std::fprintf(stderr, "a macro's line\n");
    }).join();
    // On the error stream already, while the scope is still open.
    whileQuiet = caught.Text();
  }
  std::fprintf(stderr, "[WARNING]: after the scope\n");
  const QByteArray after = caught.Text();
  EXPECT_NE(rc, LXW_NO_ERROR);
  EXPECT_FALSE(whileQuiet.contains("[ERROR][") || whileQuiet.contains("[ERROR] workbook_close")) << whileQuiet.constData();
  EXPECT_TRUE(whileQuiet.contains("a line of the program's own\n")) << whileQuiet.constData();
  EXPECT_TRUE(whileQuiet.contains("a macro's line\n")) << whileQuiet.constData();
  EXPECT_TRUE(whileQuiet.contains("[ERROR] written by another thread\n")) << whileQuiet.constData();
  EXPECT_TRUE(after.contains("[WARNING]: after the scope\n")) << after.constData();
}

}  // namespace
