/*
 * Tests path text, file and folder work, temporary files and the warning about readable password
 * files. The text functions run over tables, with the separator given explicitly so that both
 * platforms' forms are tested on any machine. The file functions work in a fresh folder per test,
 * and what is left on disk counts as much as the returned value. Cleaning up temporary files
 * depends on lock files in an "instances" folder below the temp folder, so those tests hold, forge
 * or outlive such locks. Tests that change the temp folder or the current folder put it back.
 */
#include "shared/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "shared/AppGlobals.h"
#include "support/TestEnv.h"

namespace {

const QString kBack = QStringLiteral("\\");

QString Docs() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

bool Exists(const QString& path) { return QFileInfo::exists(path); }

}  // namespace

// One separator is added if neither side has one, and one is dropped if both do. An empty left
// side counts as having none, so "" and "x.txt" give "\x.txt".
TEST(Paths, JoinPathPutsExactlyOneSeparator) {
  struct Case {
    const char* a;
    const char* b;
    const char* sep;
    const char* joined;
  };
  const Case cases[] = {
      {"C:\\data\\", "\\x.txt", "\\", "C:\\data\\x.txt"},
      {"C:\\data", "x.txt", "\\", "C:\\data\\x.txt"},
      {"C:\\data", "\\x.txt", "\\", "C:\\data\\x.txt"},
      {"C:\\data\\", "x.txt", "\\", "C:\\data\\x.txt"},
      {"", "x.txt", "\\", "\\x.txt"},
      {"", "\\x.txt", "\\", "\\x.txt"},
      {"a", "b", "/", "a/b"},
      {"/home/u/", "/f", "/", "/home/u/f"},
      {"/home/u", "", "/", "/home/u/"},
      {"", "", "/", "/"},
      // Only one separator is added or dropped: the rest is the callers' text.
      {"a//", "//b", "/", "a///b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tl::JoinPath(QString::fromLatin1(c.a), QString::fromLatin1(c.b), QString::fromLatin1(c.sep)),
              QString::fromLatin1(c.joined))
        << c.a << " + " << c.b;
  // Without a third argument the separator is "/".
  EXPECT_EQ(tl::JoinPath(QStringLiteral("/tmp"), QStringLiteral("x")), QStringLiteral("/tmp/x"));
}

// A path that ends in its separator has no name to split off, so name and base are the whole path
// again. The folder keeps its last separator and is empty if there is none. The base ends at the
// first dot of the name, "archive.tar.gz" giving "archive", but a name that starts with a dot is
// kept whole.
TEST(Paths, SplittingFollowsTheLastSeparator) {
  struct Case {
    const char* path;
    const char* sep;
    const char* name;
    const char* base;
    const char* folder;
  };
  const Case cases[] = {
      {"C:\\dir\\", "\\", "C:\\dir\\", "C:\\dir\\", "C:\\dir\\"},
      {"C:", "\\", "C:", "C:", ""},
      {"report.txt", "\\", "report.txt", "report", ""},
      {"C:\\x\\archive.tar.gz", "\\", "archive.tar.gz", "archive", "C:\\x\\"},
      {"C:\\data\\sales.mdb", "\\", "sales.mdb", "sales", "C:\\data\\"},
      {"C:\\links\\sales.udl", "\\", "sales.udl", "sales", "C:\\links\\"},
      {"/home/u/.profile", "/", ".profile", ".profile", "/home/u/"},
      {"/home/u/.config.bak", "/", ".config.bak", ".config.bak", "/home/u/"},
      {"/srv/data/sales.db", "/", "sales.db", "sales", "/srv/data/"},
      {"/srv/data/", "/", "/srv/data/", "/srv/data/", "/srv/data/"},
      {"/x", "/", "x", "x", "/"},
      {"", "/", "", "", ""},
      // The other platform's separator is an ordinary character.
      {"C:\\data\\a.txt", "/", "C:\\data\\a.txt", "C:\\data\\a", ""},
  };
  for (const Case& c : cases) {
    const QString path = QString::fromLatin1(c.path);
    const QString sep = QString::fromLatin1(c.sep);
    EXPECT_EQ(tl::FileNamePart(path, sep), QString::fromLatin1(c.name)) << c.path;
    EXPECT_EQ(tl::FileBaseName(path, sep), QString::fromLatin1(c.base)) << c.path;
    EXPECT_EQ(tl::FolderPart(path, sep), QString::fromLatin1(c.folder)) << c.path;
  }
}

// The last dot counts wherever it stands and belongs to the result. A file without an extension in
// a folder with a dot therefore yields text with a separator in it, such as ".dir/readme".
TEST(Paths, ExtensionSearchesTheWholePath) {
  struct Case {
    const char* path;
    const char* ext;
  };
  const Case cases[] = {
      {"C:\\my.dir\\readme", ".dir\\readme"},
      {"archive.tar.gz", ".gz"},
      {"/srv/my.dir/readme", ".dir/readme"},
      {"readme", ""},
      {"name.", "."},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tl::FileExtension(QString::fromLatin1(c.path)), QString::fromLatin1(c.ext)) << c.path;
}

// A connection string is no path, so its folder is a name below the user data folder, without a
// separator at the end.
TEST(Paths, FolderOfConnectionStringIsInUserDataFolder) {
  const QString ref = QStringLiteral("DSN=Sales;UID=audit");
  EXPECT_EQ(tl::FolderPart(ref), tl::UserDataFolder() + QStringLiteral("/DSN=Sales;UID=audit"));
  // Any "driver=" or "provider=" counts, even with separators inside the text; the folder is
  // named from the server, database and user, never from the password.
  const QString drv = QStringLiteral("driver={x};server=10.0.0.1/db;pwd=Secret/123");
  EXPECT_EQ(tl::FolderPart(drv), tl::UserDataFolder() + QStringLiteral("/SERVER=10_0_0_1_db"));
  // A data-link file is a file on disk.
  EXPECT_EQ(tl::FolderPart(QStringLiteral("/links/Sales.UDL")), QStringLiteral("/links/"));
}

TEST(Paths, UserDataFolderIsInDocuments) {
  // With no documents folder the comparison below would be made against a path at the root.
  ASSERT_FALSE(Docs().isEmpty());
  EXPECT_EQ(tl::UserDataFolder(), Docs() + QStringLiteral("/Tallomir For Ruvari"));
  EXPECT_EQ(tl::MacroFolder(), tl::UserDataFolder());
}

// Only folders between the root and the last name count. A drive or the leading "/" adds nothing,
// while server and share count one each: "//server/share/x" is 2, "/x" is 0.
TEST(Paths, PathDepthCountsFolderLevels) {
  struct Case {
    const char* path;
    const char* sep;
    int depth;
  };
  const Case cases[] = {
      {"C:\\a\\b.txt", "\\", 1}, {"b.txt", "\\", 0},        {"\\\\server\\share\\x", "\\", 2},
      {"C:\\b.txt", "\\", 0},    {"/a/b/c.txt", "/", 2},     {"//server/share/x", "/", 2},
      {"/x", "/", 0},            {"", "/", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tl::PathDepth(QString::fromLatin1(c.path), QString::fromLatin1(c.sep)), c.depth) << c.path;
}

TEST(Paths, TextTrimming) {
  EXPECT_EQ(tl::DropLastChar(QStringLiteral("a,b,")), QStringLiteral("a,b"));
  EXPECT_EQ(tl::DropLastChar(QString()), QString());
  EXPECT_EQ(tl::DropLastChar(QStringLiteral("x")), QString());
  // A character outside the BMP goes whole, never half of it.
  EXPECT_EQ(tl::DropLastChar(QString::fromUtf8("a\xF0\x9F\x98\x80")), QStringLiteral("a"));

  struct Case {
    const char* in;
    const char* out;
  };
  // CR LF pairs at the end are taken off until one is left, so text of nothing but pairs keeps
  // one. A blank between two pairs ends the run and both stay.
  const Case cases[] = {
      {"x\r\n\r\n\r\n", "x\r\n"},
      {"x\r\n\r\n", "x\r\n"},
      {"x\r\n", "x\r\n"},
      {"x", "x"},
      {"", ""},
      {"\r\n\r\n", "\r\n"},
      {"x\n\n\n", "x\n\n\n"},  // only CR LF pairs count
      {"x\r\n \r\n", "x\r\n \r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tl::TrimTrailingBlankLines(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

// A file is not a folder and a folder is not a file for these functions, and an empty path is
// neither. Length 0 does not tell an empty file from a missing one or from a folder, so callers
// who care must ask for existence as well.
TEST(Paths, ExistenceAndLength) {
  const QString dir = tltest::FreshDir(QStringLiteral("exists"));
  const QString file = tltest::WriteFile(dir + QStringLiteral("/f.bin"), QByteArray("12345"));
  EXPECT_TRUE(tl::FileExists(file));
  EXPECT_FALSE(tl::FileExists(QString()));
  EXPECT_FALSE(tl::FileExists(dir));
  EXPECT_FALSE(tl::FileExists(dir + QStringLiteral("/missing")));
  EXPECT_TRUE(tl::FolderExists(dir));
  EXPECT_FALSE(tl::FolderExists(file));
  EXPECT_FALSE(tl::FolderExists(QString()));
  EXPECT_FALSE(tl::FolderExists(dir + QStringLiteral("/missing")));
  EXPECT_EQ(tl::FileLength(file), 5);
  EXPECT_EQ(tl::FileLength(tltest::WriteFile(dir + QStringLiteral("/empty"), QByteArray())), 0);
  EXPECT_EQ(tl::FileLength(dir + QStringLiteral("/missing")), 0);
  EXPECT_EQ(tl::FileLength(dir), 0);
}

TEST(Paths, DeleteFileTakesOneFileOrAPattern) {
  const QString dir = tltest::FreshDir(QStringLiteral("delete"));
  auto make = [&](const char* name) { return tltest::WriteFile(dir + QLatin1Char('/') + QLatin1String(name), "x"); };
  // The names sit on both sides of the pattern rules: no dot, other case, a prefix before the
  // pattern, and one or two characters where "?" stands.
  for (const char* n : {"svTempT1.dat", "svTempTFuzzy.idx", "svTempTnodot", "svtempt2.dat", "old_svTempT.dat",
                        "a1.txt", "a22.txt", "keep.txt"})
    make(n);
  QDir().mkdir(dir + QStringLiteral("/svTempTfolder"));

  // "*.*" also takes names without a dot, such as "svTempTnodot". Case counts, the pattern must
  // fit from the start of the name, and a folder that fits is left alone.
  tl::DeleteFile(dir + QStringLiteral("/svTempT*.*"));
  // "?" stands for exactly one character, so "a1.txt" goes and "a22.txt" stays.
  tl::DeleteFile(dir + QStringLiteral("/a?.txt"));
  tl::DeleteFile(dir + QStringLiteral("/keep.txt"));
  // Folders are listed too, to show that "svTempTfolder" survived. The order is by character code,
  // so its capital "T" puts it before "svtempt2.dat".
  const QStringList left = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
  EXPECT_EQ(left, QStringList({"a22.txt", "old_svTempT.dat", "svTempTfolder", "svtempt2.dat"}));

  // Nothing to delete, a missing folder, a folder by name: all quietly ignored.
  tl::DeleteFile(dir + QStringLiteral("/keep.txt"));
  tl::DeleteFile(dir + QStringLiteral("/nowhere/*.*"));
  tl::DeleteFile(dir + QStringLiteral("/svTempTfolder"));
  tl::DeleteFile(QString());
  EXPECT_TRUE(tl::FolderExists(dir + QStringLiteral("/svTempTfolder")));
}

// True means that the folder was made by this call; one that is there already gives false, so
// false alone does not mean that the folder is missing.
TEST(Paths, CreateFolderMakesTheWholePath) {
  const QString dir = tltest::FreshDir(QStringLiteral("mk"));
  EXPECT_TRUE(tl::CreateFolder(dir + QStringLiteral("/one")));
  EXPECT_TRUE(tl::FolderExists(dir + QStringLiteral("/one")));
  EXPECT_FALSE(tl::CreateFolder(dir + QStringLiteral("/one")));
  // A missing parent (a fresh account without its documents folder) is made on the way.
  EXPECT_TRUE(tl::CreateFolder(dir + QStringLiteral("/a/b/c")));
  EXPECT_TRUE(tl::FolderExists(dir + QStringLiteral("/a/b/c")));
  // Over or below a file nothing can be made.
  const QString file = tltest::WriteFile(dir + QStringLiteral("/file"), "x");
  EXPECT_FALSE(tl::CreateFolder(file));
  EXPECT_FALSE(tl::CreateFolder(file + QStringLiteral("/below")));
  EXPECT_FALSE(tl::CreateFolder(QString()));
}

// The question has side effects: an existing file loses its contents, and a new one is left behind
// empty. It must not be asked about a file whose text is still needed. The macro folder exists
// afterwards, but a missing folder of the asked path is not made and gives false.
TEST(Paths, CanCreateFileEmptiesAndCreatesTheMacroFolder) {
  const QString dir = tltest::FreshDir(QStringLiteral("cancreate"));
  const QString existing = tltest::WriteFile(dir + QStringLiteral("/m.vbs"), "content");
  EXPECT_TRUE(tl::CanCreateFile(existing));
  EXPECT_TRUE(tl::FileExists(existing));
  EXPECT_EQ(tl::FileLength(existing), 0);
  EXPECT_TRUE(tl::FolderExists(tl::MacroFolder()));

  EXPECT_TRUE(tl::CanCreateFile(dir + QStringLiteral("/new.vbs")));
  EXPECT_TRUE(tl::FileExists(dir + QStringLiteral("/new.vbs")));
  EXPECT_FALSE(tl::CanCreateFile(dir + QStringLiteral("/missing/new.vbs")));
  EXPECT_FALSE(tl::CanCreateFile(dir));
}

// False covers three cases: the target exists, the source is missing, or the target's folder is
// missing. Both files are read back in the first case to show that neither was touched.
TEST(Paths, CopyFileIfMissingNeverOverwrites) {
  const QString dir = tltest::FreshDir(QStringLiteral("copy"));
  const QString src = tltest::WriteFile(dir + QStringLiteral("/src.db"), "source");
  const QString tgt = tltest::WriteFile(dir + QStringLiteral("/tgt.db"), "target");
  EXPECT_FALSE(tl::CopyFileIfMissing(src, tgt));
  EXPECT_EQ(tltest::ReadFile(src), QByteArray("source"));
  EXPECT_EQ(tltest::ReadFile(tgt), QByteArray("target"));

  const QString fresh = dir + QStringLiteral("/fresh.db");
  EXPECT_TRUE(tl::CopyFileIfMissing(src, fresh));
  EXPECT_EQ(tltest::ReadFile(fresh), QByteArray("source"));

  // A missing source must not leave an empty target, which would block a later copy.
  EXPECT_FALSE(tl::CopyFileIfMissing(dir + QStringLiteral("/none.db"), dir + QStringLiteral("/x.db")));
  EXPECT_FALSE(Exists(dir + QStringLiteral("/x.db")));
  EXPECT_FALSE(tl::CopyFileIfMissing(src, dir + QStringLiteral("/missing/x.db")));
}

TEST(Paths, ReadFileLinesStopsAtMaxLines) {
  const QString dir = tltest::FreshDir(QStringLiteral("lines"));
  struct Case {
    QByteArray bytes;
    int maxLines;
    QStringList lines;
  };
  // CR LF, LF and a lone CR each end a line, and a break at the end of the file adds no empty
  // line, while one in the middle does. The single byte E9 is not valid UTF-8 and still reads as
  // "é". A limit of 0 reads nothing.
  const Case cases[] = {
      {"a=1\r\nb=2\r\nc=3\r\n", 25, {"a=1", "b=2", "c=3"}},
      {"a=1\r\nb=2\r\nc=3", 2, {"a=1", "b=2"}},
      {"unix\nlines\n", 25, {"unix", "lines"}},
      {"old\rmac", 25, {"old", "mac"}},
      {"first\r\n\r\nthird", 25, {"first", "", "third"}},
      {"caf\xE9", 25, {QString::fromUtf8("café")}},
      {"", 25, {}},
      {"x\r\n", 0, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString path = tltest::WriteFile(dir + QStringLiteral("/p%1.txt").arg(++n), c.bytes);
    // Lines are stored from index 1, so 25 lines need 26 places. Index 0 belongs to the caller and
    // must come back unchanged.
    std::vector<QString> lines(26);
    lines[0] = QStringLiteral("untouched");
    const int count = tl::ReadFileLines(path, lines, c.maxLines);
    ASSERT_EQ(count, c.lines.size()) << n;
    EXPECT_EQ(lines[0], QStringLiteral("untouched"));
    for (int i = 0; i < count; ++i) EXPECT_EQ(lines[i + 1], c.lines.at(i)) << n;
    // The place after the last line is still empty, so nothing was stored beyond the returned
    // count.
    EXPECT_TRUE(lines[count + 1].isEmpty()) << n;
  }
  std::vector<QString> lines(26);
  EXPECT_EQ(tl::ReadFileLines(dir + QStringLiteral("/none.txt"), lines, 25), 0);

  // A caller that gave too little room gets its array grown, not overrun.
  const QString many = tltest::WriteFile(dir + QStringLiteral("/many.txt"), "1\r\n2\r\n3\r\n4\r\n");
  // Two places hold one line besides index 0. Four lines need 4 + 1 = 5, the size the array must
  // have afterwards.
  std::vector<QString> small(2);
  EXPECT_EQ(tl::ReadFileLines(many, small, 25), 4);
  ASSERT_EQ(small.size(), 5u);
  EXPECT_EQ(small[4], QStringLiteral("4"));
}

// The result is an array from 1 to the number of lines for a file that can be read.
TEST(Paths, ReadFileArrayIsOneBased) {
  const QString dir = tltest::FreshDir(QStringLiteral("array"));
  const tl::Variant arr = tl::ReadFileArray(tltest::WriteFile(dir + QStringLiteral("/a.txt"), "x\r\ny\r\nz"));
  ASSERT_TRUE(arr.IsArray());
  EXPECT_EQ(arr.LBound(), 1);
  ASSERT_EQ(arr.UBound(), 3);
  EXPECT_EQ(arr.At(1).ToString(), QStringLiteral("x"));
  EXPECT_EQ(arr.At(3).ToString(), QStringLiteral("z"));

  // An empty file gives an array without elements that callers can still loop over.
  const tl::Variant none = tl::ReadFileArray(tltest::WriteFile(dir + QStringLiteral("/e.txt"), ""));
  ASSERT_TRUE(none.IsArray());
  EXPECT_EQ(none.LBound(), 1);
  EXPECT_EQ(none.UBound(), 0);

  // A missing file gives an empty string instead of an array, so callers can tell it from an empty
  // file with IsArray().
  const tl::Variant missing = tl::ReadFileArray(dir + QStringLiteral("/none.txt"));
  EXPECT_TRUE(missing.IsString());
  EXPECT_EQ(missing.ToString(), QString());
}

// The order of the steps matters, as files made earlier stay in the folder and take up numbers for
// the later checks.
TEST(Paths, UniqueFileNameNumbersTheName) {
  const QString dir = tltest::FreshDir(QStringLiteral("unique"));
  auto make = [&](const QString& name) { return tltest::WriteFile(dir + QLatin1Char('/') + name, "x"); };

  // A name not in use comes back unchanged, without a number.
  const QString free = dir + QStringLiteral("/nothing.csv");
  EXPECT_EQ(tl::UniqueFileName(free), free);

  // The extension starts at the first dot of the name.
  EXPECT_EQ(tl::UniqueFileName(make(QStringLiteral("list.old.csv"))), dir + QStringLiteral("/list(1).old.csv"));

  // A trailing "(n)" is replaced, and taken numbers are skipped.
  make(QStringLiteral("report(1).xls"));
  // The search starts again at 1 without the old "(1)": 1 is taken, so 2 is next, and after that
  // is made too, 3.
  EXPECT_EQ(tl::UniqueFileName(dir + QStringLiteral("/report(1).xls")), dir + QStringLiteral("/report(2).xls"));
  make(QStringLiteral("report(2).xls"));
  EXPECT_EQ(tl::UniqueFileName(dir + QStringLiteral("/report(1).xls")), dir + QStringLiteral("/report(3).xls"));
  // What stands in the brackets at the end need not be a number: "(old)" is dropped as well, and
  // with 1 and 2 taken the result is 3.
  EXPECT_EQ(tl::UniqueFileName(make(QStringLiteral("report(old).xls"))), dir + QStringLiteral("/report(3).xls"));

  // Nothing is left of the name without its "(2)", and counting from 1 finds "(1).txt" free, a
  // lower number than the one given.
  EXPECT_EQ(tl::UniqueFileName(make(QStringLiteral("(2).txt"))), dir + QStringLiteral("/(1).txt"));
  EXPECT_EQ(tl::UniqueFileName(make(QStringLiteral("noext"))), dir + QStringLiteral("/noext(1)"));
  // A closing bracket that is not at the end is ordinary text, so the number is simply added.
  EXPECT_EQ(tl::UniqueFileName(make(QStringLiteral(")x"))), dir + QStringLiteral("/)x(1)"));

  // Numbers 1 to 11 are taken, so the search has to go on past one digit to 12.
  for (int i = 1; i <= 11; ++i) make(QStringLiteral("many(%1).dat").arg(i));
  EXPECT_EQ(tl::UniqueFileName(make(QStringLiteral("many.dat"))), dir + QStringLiteral("/many(12).dat"));

  // A folder of that name is no file: the name is free.
  QDir().mkdir(dir + QStringLiteral("/folder.d"));
  EXPECT_EQ(tl::UniqueFileName(dir + QStringLiteral("/folder.d")), dir + QStringLiteral("/folder.d"));
}

// The name is looked up in the current folder, but the result stays without a folder. The current
// folder belongs to the whole process, so it is put back before the result is checked.
TEST(Paths, UniqueFileNameOfBareNameStaysInCurrentFolder) {
  const QString dir = tltest::FreshDir(QStringLiteral("bare"));
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir));
  tltest::WriteFile(dir + QStringLiteral("/out.csv"), "x");
  const QString result = tl::UniqueFileName(QStringLiteral("out.csv"));
  QDir::setCurrent(saved);
  EXPECT_EQ(result, QStringLiteral("out(1).csv"));
}

TEST(Paths, DeleteTempFilesClearsProgramFilesOnly) {
  const QString dir = tltest::FreshDir(QStringLiteral("temp"));
  const QString savedTemp = tl::TempFolder;
  // The folder ends in its separator here, and the saved value goes back before the checks, so a
  // failed check cannot leave other tests with this folder.
  tl::TempFolder = dir + QLatin1Char('/');
  const QStringList gone = {"TestSetStatus.html", "xltempfile.bin", "xltempfile.$$$", "Sorvelin.html",
                            "Tallomir.html", "Tallomir For Ruvari.html", "TestSetProperties.html",
                            "svTempTFuzzy.dat", "svTempTFuzzy.idx", "svTempTx", "tlTempT99.tmp"};
  // Near misses that must stay: a known stem with another extension, a work file's prefix not at
  // the start of the name, and a page that is not the program's.
  const QStringList kept = {"notes.html", "xltempfile.txt", "mysvTempT.dat", "Tallomir.db"};
  for (const QString& n : gone + kept) tltest::WriteFile(dir + QLatin1Char('/') + n, "x");
  tl::DeleteTempFiles();
  tl::TempFolder = savedTemp;
  // Only files are listed, so a folder for locks does not count as something left over. Both lists
  // are sorted the same way before they are compared.
  QStringList left = QDir(dir).entryList(QDir::Files);
  left.sort();
  QStringList expected = kept;
  expected.sort();
  EXPECT_EQ(left, expected);
}

TEST(Paths, DeleteTempFilesLeavesAnotherRunningCopysFiles) {
  const QString dir = tltest::FreshDir(QStringLiteral("temp-shared"));
  const QString savedTemp = tl::TempFolder;
  tl::TempFolder = dir + QLatin1Char('/');
  const QString page = dir + QStringLiteral("/TestSetStatus.html"), work = dir + QStringLiteral("/svTempT7.dat");
  // QLockFile does not make the folder of its file, so it has to exist before the first lock.
  ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/instances")));
  {
    // A copy that is running: its lock is held (by a live process, this one).
    QLockFile running(dir + QStringLiteral("/instances/copy-1.lock"));
    // A wait of 0 tries once. While this lock is held the cleanup must leave both files alone; the
    // end of the block releases it.
    ASSERT_TRUE(running.tryLock(0));
    tltest::WriteFile(page, "x");
    tltest::WriteFile(work, "x");
    tl::DeleteTempFiles();
    EXPECT_TRUE(QFileInfo::exists(page));
    EXPECT_TRUE(QFileInfo::exists(work));
  }
  // A copy that was killed: its lock names a process that has gone. Its files and its lock go.
  const QString deadLock = dir + QStringLiteral("/instances/copy-2.lock");
  {
    // QLockFile writes the process number on the first line of its file and details of the owner
    // below. A real lock is taken as the pattern, so that the forged one differs in the number
    // alone.
    QLockFile sample(dir + QStringLiteral("/instances/sample.lock"));
    ASSERT_TRUE(sample.tryLock(0));
    QFile file(dir + QStringLiteral("/instances/sample.lock"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray contents = file.readAll();
    file.close();
    // The text from the first line break on is kept. The new number fits a signed 32-bit value but
    // is far above the process numbers Linux gives out, so no running process has it.
    contents = QByteArray("2147480000") + contents.mid(contents.indexOf('\n'));
    // Unlocking removes the pattern's file, which is why it was read before. A live lock left here
    // would stop the cleanup that the next step expects.
    sample.unlock();
    tltest::WriteFile(deadLock, contents);
  }
  tl::DeleteTempFiles();
  EXPECT_FALSE(QFileInfo::exists(page));
  EXPECT_FALSE(QFileInfo::exists(work));
  EXPECT_FALSE(QFileInfo::exists(deadLock));
  tl::TempFolder = savedTemp;
}

// A test run that made the program's lock (DeleteTempFiles) ends without a word of it: the lock
// goes with the application object, before the test main removes the sandbox it lies in.
TEST(Paths, ATestRunEndsWithoutAWordOfItsLockFile) {
  // The lock is given up as the process ends, which a test cannot watch from inside, so this test
  // program is started again with one test that calls DeleteTempFiles().
  QProcess child;
  child.setProgram(QCoreApplication::applicationFilePath());
  child.setArguments({QStringLiteral("--gtest_filter=Paths.DeleteTempFilesClearsProgramFilesOnly")});
  child.start();
  // The limit is in milliseconds, so a run that hangs fails after two minutes.
  ASSERT_TRUE(child.waitForFinished(120000)) << "the run did not end";
  const QString out = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  // The count matters: a filter that matches no test, say after that test was renamed, also ends
  // with code 0 but passes 0 tests.
  EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
  EXPECT_FALSE(out.contains(QStringLiteral("lock file"))) << out.toStdString();
}

// A data-source file with a password that others can read is said with the command that mends it;
// the password never.
TEST(Paths, APasswordFileOthersCanReadIsSaidWithTheCommandThatMendsIt) {
  const QString folder = tltest::FreshDir(QStringLiteral("passwordfile"));
  struct Case {
    const char* label;
    const char* name;  // in the folder, or under the home folder with "~/"
    const char* text;
    mode_t mode;
    bool said;
  };
  // Read permission for the group (0640) or for others (0604) is enough to be told. Both
  // "Password" and "pwd" count, in any case and with blanks around them, but an empty value or a
  // line behind ";" is no password.
  const Case cases[] = {
      {"everyone reads it", "odbc.ini", "[audit]\nServer=db\nPassword=s3cret\n", 0644, true},
      {"the group reads it", "odbc.ini", "[audit]\n  pwd = s3cret\n", 0640, true},
      {"its owner's alone", "odbc.ini", "[audit]\nPassword=s3cret\n", 0600, false},
      {"no password in it", "odbc.ini", "[audit]\nServer=db\nPassword=\n; Password=s3cret in a remark\n", 0644, false},
      {"a name the shell would split", "my odbc.ini", "[a]\nPWD=s3cret\n", 0604, true},
      {"under the home folder", "~/.odbc-test.ini", "[a]\nPassword=s3cret\n", 0644, true},
  };
  for (const Case& c : cases) {
    const QString name = QString::fromUtf8(c.name);
    const bool home = name.startsWith(QStringLiteral("~/"));
    // Dropping just the "~" keeps the slash, so "~/.odbc-test.ini" becomes the home path followed
    // by "/.odbc-test.ini".
    const QString path = home ? QDir::homePath() + name.mid(1) : folder + QLatin1Char('/') + name;
    tltest::WriteFile(path, c.text);
    // The mode is set for each case because several cases reuse "odbc.ini", which would otherwise
    // keep the mode of the case before.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0) << c.label;
    const QString said = tl::OpenPasswordFileText(path);
    // The file in the home folder is not in the test's own folder, so it goes before any check or
    // the "continue" below can skip the removal.
    if (home) QFile::remove(path);
    if (!c.said) {
      EXPECT_TRUE(said.isEmpty()) << c.label << ": " << said.toStdString();
      continue;
    }
    // As typed: from "~/" under the home folder (the sandbox's may hold the test folder too), quoted
    // where the shell would split it.
    const QString homePrefix = QDir::homePath() + QLatin1Char('/');
    const bool underHome = path.startsWith(homePrefix);
    const QString rest = underHome ? path.mid(homePrefix.size()) : path;
    // Quotes go around the part after "~/" only, because a shell does not expand "~" inside
    // quotes. A file "my odbc.ini" in the home folder would be shown as ~/'my odbc.ini'.
    const QString word = rest.contains(QLatin1Char(' ')) ? QLatin1Char('\'') + rest + QLatin1Char('\'') : rest;
    const QString shown = underHome ? QStringLiteral("~/") + word : word;
    EXPECT_EQ(said, QStringLiteral("The file ") + shown +
                        QStringLiteral(" holds a password and other users of this machine can read it; to make it yours alone: chmod 600 ") + shown)
        << c.label;
    EXPECT_FALSE(said.contains(QStringLiteral("s3cret"))) << c.label;
  }
  // A file that is not there gives no text, the same as one that is in order.
  EXPECT_TRUE(tl::OpenPasswordFileText(folder + QStringLiteral("/missing.ini")).isEmpty());
}
