/*
 * Checks the reading and writing of text files whose parts are marked by <tag> and </tag> lines,
 * the expansion of include directives, and data link files holding a connection string. Files are
 * written into new folders and compared byte by byte or read back through the same functions,
 * which turn line ends into CRLF. Errors reach the user as messages, so a recorder takes the place
 * of the message sink and the tests count what it caught. Two small guards change global state and
 * restore it when their scope ends.
 */
#include "shared/TaggedFile.h"

#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TestEnv.h"

namespace {

QString Utf(const char* s) { return QString::fromUtf8(s); }

// Routes messages to a recorder for the test's lifetime.
class MessageRecorder {
 public:
  // SetMessageSink hands back the sink it replaces, which the destructor needs. Recorders may be
  // nested as long as they end in reverse order, as local objects do; the innermost one gets the
  // messages.
  MessageRecorder() : previous_(tl::SetMessageSink(&sink_)) {}
  ~MessageRecorder() { tl::SetMessageSink(previous_); }
  const std::vector<tl::RecordingMessageSink::Call>& calls() const { return sink_.calls; }

 private:
  tl::RecordingMessageSink sink_;
  tl::MessageSink* previous_;
};

// Points ProgramFolder somewhere else for the test's lifetime.
class ProgramFolderOverride {
 public:
  // The initializer copies the old folder before the body overwrites the global. Swapping the two
  // would save the new value and lose the old one.
  explicit ProgramFolderOverride(const QString& folder) : saved_(tl::ProgramFolder) { tl::ProgramFolder = folder; }
  ~ProgramFolderOverride() { tl::ProgramFolder = saved_; }

 private:
  QString saved_;
};

}  // namespace

// Without a tag, overwriting writes the text exactly as given, while appending adds a line end.
// With a tag, both modes put the text on lines of its own between the tags: "a=1" under vars
// becomes <vars>, a=1 and </vars>, each ending in CRLF. Appending to a file that doesn't exist
// creates it.
TEST(TaggedFile, WriteLaysOutTextAndTagsByMode) {
  struct Case {
    const char* before;  // nullptr: no file yet
    const char* text;
    bool append;
    const char* tag;
    QByteArray after;
  };
  const Case cases[] = {
      {nullptr, "abc", false, "", "abc"},  // exactly three bytes, no BOM, no line end
      {"old\r\n", "abc", false, "", "abc"},
      {"old\r\n", "abc", true, "", "old\r\nabc\r\n"},
      {nullptr, "abc", true, "", "abc\r\n"},  // append creates the file
      {nullptr, "a=1", true, "vars", "<vars>\r\na=1\r\n</vars>\r\n"},
      {"old\r\n", "a=1", false, "vars", "<vars>\r\na=1\r\n</vars>\r\n"},
      {"x\r\n", "\xC3\xA9", true, "s", "x\r\n<s>\r\n\xC3\xA9\r\n</s>\r\n"},
  };
  const QString dir = tltest::FreshDir(QStringLiteral("write"));
  int n = 0;
  for (const Case& c : cases) {
    // A new name for each case, so a null "before" really means that no file is there.
    const QString path = dir + QStringLiteral("/f%1.txt").arg(++n);
    if (c.before) tltest::WriteFile(path, c.before);
    tl::WriteTextFile(path, Utf(c.text), c.append, Utf(c.tag));
    EXPECT_EQ(tltest::ReadFile(path), c.after) << n;
  }
}

TEST(TaggedFile, AppendingToAnOldEightBitFileKeepsOneEncoding) {
  // A byte-wise append of UTF-8 to a Latin-1 file would make the whole file read as Latin-1
  // and garble the new text.
  const QString path = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/old.txt"), "caf\xE9\r\n");
  tl::WriteTextFile(path, Utf("über"), true);
  // The old é was the single byte E9 and is now C3 A9, so the append converted the whole file. The
  // literal is split after \xBC because the following "be" would be read as more hex digits of the
  // escape.
  EXPECT_EQ(tltest::ReadFile(path), QByteArray("caf\xC3\xA9\r\n\xC3\xBC" "ber\r\n"));
  EXPECT_EQ(tl::ReadTextFile(path, QString(), false), Utf("café\r\nüber\r\n"));
}

TEST(TaggedFile, WriteFailureShowsMessageUnlessQuiet) {
  const QString dir = tltest::FreshDir();
  // Two ways for a write to fail: the parent folder doesn't exist, or the path itself is a folder.
  const QString missingFolder = dir + QStringLiteral("/no/such/f.txt");
  const QString aFolder = dir;
  for (const bool append : {false, true}) {
    for (const QString& path : {missingFolder, aFolder}) {
      MessageRecorder rec;
      tl::WriteTextFile(path, QStringLiteral("x"), append, QStringLiteral("t"));
      ASSERT_EQ(rec.calls().size(), 1u) << path.toStdString() << append;
      EXPECT_EQ(rec.calls()[0].prompt, QStringLiteral("Error writing ") + path);
      // The button value is a set of flags, so the critical icon is tested by its bits and not by
      // comparing the whole number.
      EXPECT_EQ(rec.calls()[0].buttons & tl::vbCritical, tl::vbCritical);

      // Takes over from rec while it lives, so it sees just the second call. The last argument,
      // true, asks for silence, and the failure then leaves no trace for the user.
      MessageRecorder quiet;
      tl::WriteTextFile(path, QStringLiteral("x"), append, QString(), true);
      EXPECT_TRUE(quiet.calls().empty());
    }
  }
  // A failed write must not create the missing folders along the way.
  EXPECT_FALSE(QFile::exists(missingFolder));
}

TEST(TaggedFile, FailedWriteLeavesOldFileWhole) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  const QString dir = tltest::FreshDir();
  const QString path = tltest::WriteFile(dir + QStringLiteral("/keep.txt"), "line 1\r\nline 2\r\n");
  // Takes away write permission on the folder but not on the file. The file could still be changed
  // in place, so a reported failure means that the writer needs to put a new file into the folder,
  // which is what keeps the old content whole.
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  for (const bool append : {false, true}) {
    MessageRecorder rec;
    tl::WriteTextFile(path, QStringLiteral("new"), append);
    EXPECT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(tltest::ReadFile(path), QByteArray("line 1\r\nline 2\r\n"));
  }
  // Without write permission the folder's contents could not be removed afterwards.
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The result doesn't show whether the last line had an end: "x" and "x\r\n" both read as "x\r\n".
// An empty file stays empty and gains no line.
TEST(TaggedFile, WholeFileReadEndsEveryLineWithCrLf) {
  struct Case {
    QByteArray bytes;
    const char* text;
  };
  const Case cases[] = {
      {"", ""},
      {"x", "x\r\n"},
      {"x\r\n", "x\r\n"},
      {"a\nb", "a\r\nb\r\n"},       // LF-only files from other tools
      {"a\rb\r\n", "a\r\nb\r\n"},   // a lone CR ends a line too
      {"a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
  };
  const QString dir = tltest::FreshDir();
  int n = 0;
  for (const Case& c : cases) {
    const QString path = tltest::WriteFile(dir + QStringLiteral("/f%1.txt").arg(++n), c.bytes);
    EXPECT_EQ(tl::ReadTextFile(path, QString(), false), Utf(c.text)) << n;
    EXPECT_EQ(tl::ReadTextFile(path, QString(), true), Utf(c.text)) << n;  // strip needs a section
  }
  // A missing file and a folder in place of a file both read as empty text, so callers can't tell
  // them from an empty file by the result.
  EXPECT_EQ(tl::ReadTextFile(dir + QStringLiteral("/missing.txt"), QString(), false), QString());
  EXPECT_EQ(tl::ReadTextFile(dir, QString(), false), QString());
  EXPECT_EQ(tl::ReadTextFile(dir, QStringLiteral("a"), false), QString());
}

// A body starts on the line after the first start tag and runs up to the end tag. "stripped" is
// the result with the strip flag, which removes line ends but keeps blanks and tabs: "x\r\ny "
// becomes "xy ".
TEST(TaggedFile, SectionReadFollowsFirstTagsIgnoringCase) {
  struct Case {
    QByteArray file;
    const char* section;
    const char* body;
    const char* stripped;
  };
  // Whatever follows the start tag on its line is dropped, so "<a>x</a>" has no body at all. A
  // missing end tag, or one that comes before the body, gives empty text and not the rest of the
  // file. Tags of other sections inside the body are ordinary text.
  const Case cases[] = {
      {"<vars>\r\na=1\r\n</vars>\r\n", "VARS", "a=1\r\n", "a=1"},
      {"<VARS>\r\na=1\r\nb=2\r\n</Vars>\r\n", "vars", "a=1\r\nb=2\r\n", "a=1b=2"},
      {"junk <a> more\r\nbody\r\n</a>\r\n", "a", "body\r\n", "body"},       // rest of the tag line skipped
      {"<a>\r\n</a>\r\n", "a", "", ""},                                      // no body lines
      {"<a>\r\nfirst\r\n</a>\r\n<a>\r\nsecond\r\n</a>\r\n", "a", "first\r\n", "first"},
      {"<a>\r\nx\r\ny </a> tail\r\n", "a", "x\r\ny ", "xy "},               // text before the end tag kept
      {"<a>\r\n<b>\r\nin b\r\n</b>\r\n</a>\r\n", "a", "<b>\r\nin b\r\n</b>\r\n", "<b>in b</b>"},
      {"<b>\r\nx\r\n</b>\r\n", "a", "", ""},                                 // no such section
      {"<a>\r\nno end\r\n", "a", "", ""},                                    // end tag missing
      {"<a>x</a>\r\nlater\r\n", "a", "", ""},                                // both tags on one line
      {"</a>\r\n<a>\r\nx\r\n</a>\r\n", "a", "", ""},                         // end tag before the body
      {"outside\n<a>\nlf only\n</a>\nafter", "a", "lf only\r\n", "lf only"},
      {"<a>\r\n  keep  blanks\t\r\n</a>", "a", "  keep  blanks\t\r\n", "  keep  blanks\t"},
  };
  const QString dir = tltest::FreshDir();
  int n = 0;
  for (const Case& c : cases) {
    const QString path = tltest::WriteFile(dir + QStringLiteral("/f%1.txt").arg(++n), c.file);
    EXPECT_EQ(tl::ReadTextFile(path, Utf(c.section), false), Utf(c.body)) << n;
    EXPECT_EQ(tl::ReadTextFile(path, Utf(c.section), true), Utf(c.stripped)) << n;
  }
}

TEST(TaggedFile, SectionsWrittenByAppendReadBack) {
  const QString path = tltest::FreshDir() + QStringLiteral("/data.txt");
  tl::WriteTextFile(path, QStringLiteral("a=1"), true, QStringLiteral("vars"));
  tl::WriteTextFile(path, QStringLiteral("SELECT 1\r\nFROM t"), true, QStringLiteral("sql"));
  // Untagged text after the sections must not disturb finding them.
  tl::WriteTextFile(path, QStringLiteral("free text"), true);
  EXPECT_EQ(tl::ReadTextFile(path, QStringLiteral("VARS"), false), QStringLiteral("a=1\r\n"));
  EXPECT_EQ(tl::ReadTextFile(path, QStringLiteral("vars"), true), QStringLiteral("a=1"));
  EXPECT_EQ(tl::ReadTextFile(path, QStringLiteral("sql"), false), QStringLiteral("SELECT 1\r\nFROM t\r\n"));
  // Stripping puts nothing in place of a line end, so "SELECT 1" and "FROM t" run together. Text
  // whose lines need separating has to be read without it.
  EXPECT_EQ(tl::ReadTextFile(path, QStringLiteral("sql"), true), QStringLiteral("SELECT 1FROM t"));
}

TEST(TaggedFile, ExpandIncludesReplacesDirectivesByFileContents) {
  const QString prog = tltest::FreshDir(QStringLiteral("prog"));
  // The folder ends in a slash and the directives write another one after the token; the file has
  // to be found all the same.
  ProgramFolderOverride folder(prog + QLatin1Char('/'));
  tltest::WriteFile(prog + QStringLiteral("/inc.vbs"), "x = 1\ny = 2");
  const QString other = tltest::FreshDir(QStringLiteral("other"));
  const QString blanks = tltest::WriteFile(other + QStringLiteral("/my lib.vbs"), "lib\r\n");

  struct Case {
    QString text;
    QString expanded;
  };
  // An included file arrives with CRLF after its last line, and the text behind the directive
  // keeps its own line end, hence the blank line in the first case. A file that can't be read
  // leaves nothing: "a<include .../gone.vbs>b" becomes "ab". A directive without its closing
  // bracket remains as it is.
  const Case cases[] = {
      {QStringLiteral("a\r\n<include $app.path$/inc.vbs>\r\nb"), QStringLiteral("a\r\nx = 1\r\ny = 2\r\n\r\nb")},
      {QStringLiteral("<INCLUDE $app.path$/inc.vbs>"), QStringLiteral("x = 1\r\ny = 2\r\n")},
      {QStringLiteral("<include $APP.PATH$/inc.vbs>|"), QStringLiteral("|")},         // token is case-exact
      {QStringLiteral("a<include ") + other + QStringLiteral("/gone.vbs>b"), QStringLiteral("ab")},
      {QStringLiteral("<include ") + blanks + QStringLiteral(">"), QStringLiteral("lib\r\n")},
      {QStringLiteral("<include  ") + blanks + QStringLiteral(">"), QString()},        // extra blank is in the name
      {QStringLiteral("<include $app.path$/inc.vbs"), QStringLiteral("<include $app.path$/inc.vbs")},  // no ">"
      {QStringLiteral("<include $app.path$/inc.vbs>-<include $app.path$/inc.vbs>"),
       QStringLiteral("x = 1\r\ny = 2\r\n-x = 1\r\ny = 2\r\n")},
      {QStringLiteral("<includes x> stays"), QStringLiteral("<includes x> stays")},
  };
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    // ExpandIncludes changes the string it is given, so it works on a copy of the constant case.
    QString text = c.text;
    const QString result = tl::ExpandIncludes(text);
    EXPECT_EQ(result, c.expanded) << n;
    EXPECT_EQ(text, c.expanded) << n;  // the caller's text is updated too
  }
}

TEST(TaggedFile, ExpandIncludesFollowsNestedFilesAndStopsOnCycles) {
  const QString dir = tltest::FreshDir();
  const QString inner = tltest::WriteFile(dir + QStringLiteral("/inner.vbs"), "inner");
  const QString outer = tltest::WriteFile(dir + QStringLiteral("/outer.vbs"),
                                          QStringLiteral("outer\r\n<include %1>").arg(inner).toUtf8());
  QString text = QStringLiteral("<include ") + outer + QStringLiteral(">");
  // inner.vbs is read as "inner" plus CRLF and takes the place of the directive in outer.vbs,
  // whose own last line end follows; that makes the two line ends at the end.
  EXPECT_EQ(tl::ExpandIncludes(text), QStringLiteral("outer\r\ninner\r\n\r\n"));

  const QString self = dir + QStringLiteral("/self.vbs");
  tltest::WriteFile(self, QStringLiteral("s\r\n<include %1>").arg(self).toUtf8());
  QString once = QStringLiteral("<include ") + self + QStringLiteral(">");
  tl::ExpandIncludes(once);  // must return
  // The directive that would close the circle remains in the text, so a reader can see where
  // expansion stopped.
  EXPECT_TRUE(once.contains(QStringLiteral("<include ")));

  const QString twice = dir + QStringLiteral("/twice.vbs");
  // Two self-includes double the text at each level, so a limit on depth alone would not keep the
  // size down.
  tltest::WriteFile(twice, QStringLiteral("<include %1><include %1>").arg(twice).toUtf8());
  QString doubling = QStringLiteral("<include ") + twice + QStringLiteral(">");
  tl::ExpandIncludes(doubling);  // must return without exhausting memory
  EXPECT_TRUE(doubling.contains(QStringLiteral("<include ")));
  // The limit counts UTF-16 units, as QString::size does.
  EXPECT_LE(doubling.size(), 16 * 1024 * 1024);
}

TEST(TaggedFile, ExpandIncludesRefusesCyclesWithAMessage) {
  MessageRecorder messages;
  const QString dir = tltest::FreshDir();
  const QString a = dir + QStringLiteral("/a.vbs");
  const QString b = dir + QStringLiteral("/b.vbs");
  tltest::WriteFile(a, QStringLiteral("A<include %1>").arg(b).toUtf8());
  tltest::WriteFile(b, QStringLiteral("B<include %1>").arg(a).toUtf8());
  // Both files are named at the top, so the circle is entered from either side. A file counts as a
  // repeat only while it is itself being expanded: b may be expanded inside a and then again on
  // its own.
  QString text = QStringLiteral("<include ") + a + QStringLiteral(">|<include ") + b + QStringLiteral(">");
  tl::ExpandIncludes(text);
  // a, then b inside it, whose include of a is refused; then b, whose a includes b again.
  EXPECT_EQ(text, QStringLiteral("AB<include %1>\r\n\r\n|BA<include %2>\r\n\r\n").arg(a, b));
  // Two includes were refused, one on each side of the bar, but the user sees a single message.
  ASSERT_EQ(messages.calls().size(), 1u);  // once per expansion
  EXPECT_TRUE(messages.calls()[0].prompt.contains(QStringLiteral("includes itself")));

  // A file included twice side by side is no cycle.
  const QString c = tltest::WriteFile(dir + QStringLiteral("/c.vbs"), "c");
  QString twice = QStringLiteral("<include %1><include %1>").arg(c);
  EXPECT_EQ(tl::ExpandIncludes(twice), QStringLiteral("c\r\nc\r\n"));
  // The count is still the one from the cycle above, so including c twice raised no message.
  EXPECT_EQ(messages.calls().size(), 1u);
}

// The file found by fuzzing: f.txt whose first line includes itself, followed by 8,000 characters.
// Rescanning the text on every pass once took seconds per kilobyte.
TEST(TaggedFile, ExpandIncludesOfASelfIncludingFileIsQuick) {
  MessageRecorder messages;
  const QString dir = tltest::FreshDir();
  QFile source(tltest::SourcePath(QStringLiteral("tests/findings/f.txt")));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  QByteArray bytes = source.readAll();
  // The copy has to be named f.txt in the test folder, because its directive refers to itself by
  // that relative name.
  tltest::WriteFile(dir + QStringLiteral("/f.txt"), bytes);
  // Sixteen times longer: the time grows with the text, not with its square.
  tltest::WriteFile(dir + QStringLiteral("/big.txt"), "<include big.txt>" + QByteArray(128 * 1024, 'x'));
  const QString saved = QDir::currentPath();
  // The directives hold bare file names, which are looked up in the current folder.
  ASSERT_TRUE(QDir::setCurrent(dir));
  for (const char* name : {"f.txt", "big.txt"}) {
    QString text = tl::ReadTextFile(QString::fromLatin1(name), QString(), false);
    const qsizetype size = text.size();
    QElapsedTimer timer;
    timer.start();
    tl::ExpandIncludes(text);
    EXPECT_LT(timer.elapsed(), 10000) << name;  // a hang guard: well under a second on an idle machine
    // The file once inside itself, with its own include kept there.
    const qsizetype directive = QStringLiteral("<include %1>").arg(QString::fromLatin1(name)).size();
    // One expansion puts the file's text in place of the first directive, while the copy inside
    // keeps its own. For big.txt, the 17-character directive, 131072 x's and the added CRLF make
    // 131091 characters, so the result has 2 * 131091 - 17 = 262165.
    EXPECT_EQ(text.size(), 2 * size - directive) << name;
  }
  // The current folder belongs to the whole process, so it must be put back for later tests.
  QDir::setCurrent(saved);
  // One refusal for each of the two files.
  EXPECT_EQ(messages.calls().size(), 2u);
}

TEST(TaggedFile, DataLinkFileRoundTrip) {
  const QString dir = tltest::FreshDir();
  const QString path = dir + QStringLiteral("/Sales.udl");
  const QString cs = QStringLiteral("Provider=SQLOLEDB;Data Source=srv;Initial Catalog=db");
  tl::WriteConnectionFile(path, cs);
  // The string is written after two fixed lines and without a final line end. Reading adds CRLF to
  // it, so the round trip is not exact and the check below expects the extra characters.
  EXPECT_EQ(tltest::ReadFile(path),
            QByteArray("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n") + cs.toUtf8());
  EXPECT_EQ(tl::ReadConnectionFile(path), cs + QStringLiteral("\r\n"));
}

// A data link that holds a password is a file only its owner reads and writes, also when it is
// written again over an older one open to others; one without a password keeps the usual mode.
TEST(TaggedFile, ADataLinkWithAPasswordIsItsOwnersAlone) {
  const QString dir = tltest::FreshDir();
  // Keeps only the group and other bits, so 0 means that nobody but the owner has access. A failed
  // stat gives -1, which a check for 0 does not accept.
  const auto mode = [](const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 077) : -1;
  };
  // The password is recognised under both keywords, Password and PWD. The second value contains a
  // brace and a semicolon, and it must still come back complete.
  struct Case {
    const char* label;
    const char* connection;
    bool before644;  // an older file open to others is there
    bool ownerAlone;
  } const cases[] = {
      {"a password, a new file", "Provider=SQLOLEDB;Data Source=srv;User ID=sa;Password=Secret123", false, true},
      {"a password, written again", "Provider=SQLOLEDB;Data Source=srv;PWD=Zo{mer};26= kO", true, true},
      {"no password", "Provider=SQLOLEDB;Data Source=srv;Initial Catalog=db", true, false},
  };
  for (const Case& c : cases) {
    const QString path = dir + QStringLiteral("/Link.udl");
    // All cases use the same path, so the file and the mode left by the previous case have to go
    // first.
    QFile::remove(path);
    if (c.before644) {
      tltest::WriteFile(path, "[oledb]\r\n; old\r\nProvider=x");
      // Opens the older file to others explicitly, so the case doesn't depend on the umask.
      ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    tl::WriteConnectionFile(path, QString::fromUtf8(c.connection));
    EXPECT_EQ(tl::ReadConnectionFile(path), QString::fromUtf8(c.connection) + QStringLiteral("\r\n")) << c.label;
    if (c.ownerAlone) EXPECT_EQ(mode(path), 0) << c.label;
    else EXPECT_NE(mode(path), 0) << c.label;
  }
}

// The first line must be exactly [oledb]: capitals or a leading blank give an empty result. The
// second line is skipped whatever it says, and the connection string is all that follows, so a
// file that stops after two lines has none.
TEST(TaggedFile, DataLinkReadNeedsExactHeaderAndThreeLines) {
  struct Case {
    QByteArray file;
    const char* cs;
  };
  const Case cases[] = {
      {"[oledb]\r\n; comment\r\nDSN=Sales", "DSN=Sales\r\n"},
      {"[oledb]\n; comment\nDSN=Sales\nmore", "DSN=Sales\r\nmore\r\n"},  // all the rest of the file
      {"[OLEDB]\r\n; comment\r\nDSN=Sales", ""},
      {" [oledb]\r\n; comment\r\nDSN=Sales", ""},
      {"[oledb]\r\n; comment\r\n", ""},
      {"[oledb]", ""},
      {"", ""},
  };
  const QString dir = tltest::FreshDir();
  int n = 0;
  for (const Case& c : cases) {
    const QString path = tltest::WriteFile(dir + QStringLiteral("/l%1.udl").arg(++n), c.file);
    EXPECT_EQ(tl::ReadConnectionFile(path), Utf(c.cs)) << n;
  }
  // A missing file reads like one without a valid header, as empty text.
  EXPECT_EQ(tl::ReadConnectionFile(dir + QStringLiteral("/missing.udl")), QString());
}
