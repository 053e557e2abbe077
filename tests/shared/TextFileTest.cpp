/*
 * Checks reading, writing, appending and line splitting of text files against real files in fresh
 * folders. Expected file contents are compared as raw bytes, so encoding, byte order mark and line
 * ends are all pinned down, not just the decoded text. Reading must cope with UTF-8 and older
 * 8-bit files, while writing produces UTF-8 alone. The failure tests check both the returned false
 * and what is left on disk or in the output text.
 */
#include "shared/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TestEnv.h"

namespace {

QString Utf8Text(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TEST(TextFile, ReadDecodesUtf8AndFallsBackToLatin1) {
  struct Case {
    QByteArray bytes;
    QString text;
  };
  // Literals are split where a hex escape would run on into the letters after it, as with \xFC
  // before "ber".
  const Case cases[] = {
      {QByteArray("caf\xC3\xA9\r\nline"), Utf8Text("café\r\nline")},
      {QByteArray("\xEF\xBB\xBF" "abc"), QStringLiteral("abc")},            // BOM skipped
      {QByteArray("caf\xE9 \xFC" "ber"), Utf8Text("café über")},                // 8-bit file of old
      {QByteArray("\xEF\xBB\xBF" "caf\xE9"), Utf8Text("café")},                  // BOM, then invalid UTF-8
      {QByteArray("ok \xC3\xA9 then bad \xE9"), Utf8Text("ok \xC3\x83\xC2\xA9 then bad \xC3\xA9")},  // one bad byte: all Latin-1
      {QByteArray(), QString()},
  };
  const QString dir = tltest::FreshDir(QStringLiteral("read"));
  int n = 0;
  for (const Case& c : cases) {
    const QString path = tltest::WriteFile(dir + QStringLiteral("/f%1.txt").arg(++n), c.bytes);
    // The old value shows that the output is replaced, which matters most for the empty file: it
    // must succeed and still clear the text.
    QString out = QStringLiteral("stale");
    EXPECT_TRUE(tl::ReadTextFile(path, out)) << n;
    EXPECT_EQ(out, c.text) << n;
  }
}

TEST(TextFile, ReadOfMissingFileOrFolderFailsWithEmptyText) {
  const QString dir = tltest::FreshDir(QStringLiteral("readmissing"));
  QString out = QStringLiteral("stale");
  EXPECT_FALSE(tl::ReadTextFile(dir + QStringLiteral("/none.txt"), out));
  EXPECT_TRUE(out.isEmpty());
  // Set again because the first failed read has already emptied it.
  out = QStringLiteral("stale");
  EXPECT_FALSE(tl::ReadTextFile(dir, out));
  EXPECT_TRUE(out.isEmpty());
}

TEST(TextFile, WriteReplacesWholeFileWithUtf8WithoutBom) {
  const QString path = tltest::FreshDir(QStringLiteral("write")) + QStringLiteral("/out.txt");
  // Longer than the new text, so a write that did not cut the file would leave a visible tail.
  tltest::WriteFile(path, QByteArray("a much longer old content that must not survive\r\n"));
  ASSERT_TRUE(tl::WriteTextFileSafely(path, Utf8Text("Grüße\r\nzwei\r\n")));
  EXPECT_EQ(tltest::ReadFile(path), QByteArray("Gr\xC3\xBC\xC3\x9F" "e\r\nzwei\r\n"));

  // What is written reads back the same, characters outside the BMP included.
  const QString text = Utf8Text("x \xF0\x9F\x98\x80 y\r\n");
  ASSERT_TRUE(tl::WriteTextFileSafely(path, text));
  QString back;
  ASSERT_TRUE(tl::ReadTextFile(path, back));
  EXPECT_EQ(back, text);

  // Empty text is a valid content: the file stays, with zero bytes, and the call succeeds.
  ASSERT_TRUE(tl::WriteTextFileSafely(path, QString()));
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(TextFile, FailedWriteLeavesOldFileAndNoLitter) {
  const QString dir = tltest::FreshDir(QStringLiteral("writefail"));
  // Missing folder: nothing is created.
  EXPECT_FALSE(tl::WriteTextFileSafely(dir + QStringLiteral("/missing/out.txt"), QStringLiteral("x")));
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/missing")));
  // A folder in the way is not replaced.
  QDir().mkdir(dir + QStringLiteral("/sub"));
  EXPECT_FALSE(tl::WriteTextFileSafely(dir + QStringLiteral("/sub"), QStringLiteral("x")));
  EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/sub")).isDir());
}

TEST(TextFile, WriteIntoReadOnlyFolderKeepsOldContent) {
  // The folder permissions set below would not stop root, so the write would succeed and the test
  // would fail for no good reason.
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  const QString dir = tltest::FreshDir(QStringLiteral("readonly"));
  const QString path = tltest::WriteFile(dir + QStringLiteral("/keep.txt"), QByteArray("old\r\n"));
  // The file itself stays writable and only the folder is locked. Overwriting in place would
  // therefore work and lose the old content; the test demands that the write is refused instead.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  const bool ok = tl::WriteTextFileSafely(path, QStringLiteral("new"));
  // Restored before the checks, so that the folder does not stay locked when one of them fails.
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_FALSE(ok);
  EXPECT_EQ(tltest::ReadFile(path), QByteArray("old\r\n"));
  // Hidden files are counted too, so a leftover temporary file with a leading dot would show up
  // beside keep.txt.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(TextFile, AppendCreatesThenAddsCrLfLines) {
  const QString dir = tltest::FreshDir(QStringLiteral("append"));
  const QString path = dir + QStringLiteral("/log.txt");
  ASSERT_TRUE(tl::AppendTextLine(path, Utf8Text("première")));
  // An empty text still writes its line end, which gives the blank line in the bytes below.
  ASSERT_TRUE(tl::AppendTextLine(path, QString()));
  ASSERT_TRUE(tl::AppendTextLine(path, QStringLiteral("last")));
  EXPECT_EQ(tltest::ReadFile(path), QByteArray("premi\xC3\xA8re\r\n\r\nlast\r\n"));
  // Append creates a missing file, but not a missing folder.
  EXPECT_FALSE(tl::AppendTextLine(dir + QStringLiteral("/missing/log.txt"), QStringLiteral("x")));
  EXPECT_FALSE(tl::AppendTextLine(dir, QStringLiteral("x")));
}

// A line end closes a line and does not open another, so "a\r\nb\r\n" gives two lines. Hence empty
// text has no lines, while a lone CR LF has one empty line. CR LF must be taken as a pair before
// its parts, or "a\r\nb" would gain an empty line in the middle.
TEST(TextFile, SplitLinesAcceptsCrLfLfAndCr) {
  struct Case {
    const char* text;
    QStringList lines;
  };
  const Case cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR: two line ends
      {"\r\n", {""}},
      {"a\r\n\r\n", {"a", ""}},
      {"mixed\r\nunix\nend", {"mixed", "unix", "end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tl::SplitTextLines(QString::fromLatin1(c.text)), c.lines) << c.text;
}
