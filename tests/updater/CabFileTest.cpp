// The cabinet object on cabinets made by gcab, checked against cabextract's listing.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <unistd.h>

#include "UpdaterTestSupport.h"
#include "shared/cab/CabArchive.h"
#include "updater/CabFile.h"
#include "support/TestEnv.h"

using namespace tl::updater;
using updtest::MakeCab;

namespace {

// Contents are 5, 10 and 13 bytes long, the last counting its \r\n; the listing test expects
// exactly these sizes. One file sits in a folder, so paths are covered too.
std::vector<std::pair<QString, QByteArray>> ThreeFiles() {
  return {{QStringLiteral("a.txt"), "alpha"}, {QStringLiteral("sub/b.dll"), "beta-bytes"}, {QStringLiteral("update.scp"), "copy,,$app$\r\n"}};
}

// Returns the number of the CabFileError that f raises, or 0 if it raises nothing, in which case
// source and text keep their earlier values. Exceptions of other types pass through and fail the
// test.
int32_t ErrorOf(const std::function<void()>& f, QString* source = nullptr, QString* text = nullptr) {
  try {
    f();
  } catch (const CabFileError& e) {
    if (source) *source = e.source;
    if (text) *text = e.description;
    return e.number;
  }
  return 0;
}

TEST(UpdaterCabFile, ListsWhatCabextractListsAndCountsAfreshEachTime) {
  CabFile cab;
  cab.CabName = MakeCab(ThreeFiles());
  QStringList found;
  QStringList paths;
  cab.FileFound = [&](const QString& name, const QDateTime& when, uint32_t size, const QString& path) {
    found << name + QLatin1Char(':') + QString::number(size);
    paths << path;
    EXPECT_TRUE(when.isValid());
  };
  EXPECT_TRUE(cab.GetInfo(QString()));
  // The name arrives without its folder, which comes separately with a trailing backslash:
  // "sub/b.dll" is reported as "b.dll" and "sub\".
  EXPECT_EQ(found, (QStringList{"a.txt:5", "b.dll:10", "update.scp:13"}));
  EXPECT_EQ(paths, (QStringList{"", "sub\\", ""}));

  QStringList ours;
  found.clear();
  // Joins folder and name again with forward slashes, "sub\" and "b.dll" giving "sub/b.dll", to
  // match the form in which cabextract's names are compared.
  cab.FileFound = [&](const QString& name, const QDateTime&, uint32_t, const QString& path) {
    ours << QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')) + name;
  };
  cab.GetInfo(QString());
  EXPECT_EQ(ours, updtest::CabextractNames(cab.CabName));

  EXPECT_EQ(cab.FileCount(), 3);
  EXPECT_EQ(cab.FileCount(), 3);  // each reading counts afresh
  EXPECT_EQ(CurrentCabinet(), &cab);
}

TEST(UpdaterCabFile, ExtractsByNameIgnoringCaseIntoTheFoldersTheCallerNames) {
  const QString cabPath = MakeCab(ThreeFiles());
  struct Case {
    const char* what;
    QString file;
    QString outPathSuffix;  // appended to a fresh folder; "<cab>" extracts next to the cabinet
    QString outFile;
    bool result;
    // Its length is also the number of AfterExtract calls expected, so the event must fire once
    // per written file and not at all for a missing name.
    QStringList expected;  // relative to the output folder
  } cases[] = {
      {"one file, other case", "UPDATE.SCP", "", "", true, {"update.scp"}},
      {"folder inside the cabinet is created", "sub\\b.dll", "", "", true, {"sub/b.dll"}},
      {"renamed on the way", "sub\\b.dll", "/", "x.dll", true, {"x.dll"}},
      {"every file", "", "", "", true, {"a.txt", "sub/b.dll", "update.scp"}},
      {"a name the cabinet lacks", "nothing.txt", "", "", false, {}},
  };
  for (const Case& c : cases) {
    CabFile cab;
    cab.CabName = cabPath;
    // The two extra levels are not there yet, so Extract has to create the output path itself.
    const QString out = tltest::FreshDir(QStringLiteral("x")) + QStringLiteral("/deeper/still");
    QStringList after;
    cab.AfterExtract = [&](const QString& full) { after << full; };
    EXPECT_EQ(cab.Extract(c.file, out + c.outPathSuffix, c.outFile), c.result) << c.what;
    QStringList got;
    QDirIterator it(out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) got << QDir(out).relativeFilePath(it.next());
    // QDirIterator promises no order, so the names are sorted; the expected lists have to be
    // written in sorted order as well.
    got.sort();
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(after.size(), c.expected.size()) << c.what;
  }
  CabFile beside;
  // With an empty output path the file lands in the cabinet's own folder.
  beside.CabName = cabPath;
  EXPECT_TRUE(beside.Extract(QStringLiteral("a.txt"), QString(), QString()));
  EXPECT_EQ(tltest::ReadFile(QFileInfo(cabPath).path() + QStringLiteral("/a.txt")), QByteArray("alpha"));

  // A handler that cancels keeps the file out.
  CabFile cancelled;
  cancelled.CabName = cabPath;
  cancelled.BeforeExtract = [](const QString&, bool& cancel) { cancel = true; };
  const QString out = tltest::FreshDir(QStringLiteral("c"));
  EXPECT_FALSE(cancelled.Extract(QString(), out, QString()));
  // Folders and hidden entries count as well, so neither an empty "sub" nor a hidden leftover may
  // remain after the cancelled run.
  EXPECT_TRUE(QDir(out).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(UpdaterCabFile, ListsAsXmlWithItsTextsEscaped) {
  CabFile cab;
  // The name holds four characters that have to be escaped in the listing; the apostrophe matters
  // because the CABFILENAME attribute is in single quotes.
  cab.CabName = MakeCab({{QStringLiteral("a.txt"), "1"}, {QStringLiteral("sub/b&<c>'.dll"), "22"}});
  const QString xml = cab.GetXML(QString());
  EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\"?><CABFILE CABFILENAME = '")));
  // Four backslashes here become two in the pattern, which match one in the listing. The date is
  // left open, and the final $ makes sure that nothing follows the closing tags.
  const QRegularExpression file(QStringLiteral(
      "<FILE><FULLNAME>a.txt</FULLNAME><NAME>a.txt</NAME><DATE>[^<]+</DATE><SIZE>1</SIZE><PATH></PATH></FILE>\r\n"
      "<FILE><FULLNAME>sub\\\\b&amp;&lt;c&gt;&apos;.dll</FULLNAME><NAME>b&amp;&lt;c&gt;&apos;.dll</NAME><DATE>[^<]+</DATE>"
      "<SIZE>2</SIZE><PATH>sub\\\\</PATH></FILE>\r\n</FILES></CABFILE>$"));
  EXPECT_TRUE(file.match(xml).hasMatch()) << xml.toStdString();
  EXPECT_EQ(cab.GetXML(QString()), xml);  // no listing repeated

  // A named file is compared with its name part.
  EXPECT_TRUE(cab.GetXML(QStringLiteral("A.TXT")).contains(QStringLiteral("<NAME>a.txt</NAME>")));
  // Only the matching entry may be listed, and the lookup ignores case, since "A.TXT" finds
  // "a.txt".
  EXPECT_FALSE(cab.GetXML(QStringLiteral("A.TXT")).contains(QStringLiteral("sub")));

  // An empty cabinet (the gcab program makes none; the project's own writer does): the header and
  // empty FILES.
  const QString emptyDir = tltest::FreshDir(QStringLiteral("empty"));
  CabFile empty;
  empty.CabName = emptyDir + QStringLiteral("/empty.cab");
  ASSERT_TRUE(tl::CreateCabinet(QFile::encodeName(empty.CabName).toStdString(), {}).ok());
  EXPECT_EQ(empty.GetXML(QString()), QStringLiteral("<?xml version=\"1.0\"?><CABFILE CABFILENAME = '") + empty.CabName +
                                         QStringLiteral("'><FILES></FILES></CABFILE>"));
}

// A cabinet the fuzz target found: a name holding control characters made the listing XML that no
// reader takes. Such characters now come out as U+FFFD.
TEST(UpdaterCabFile, ListsANameWithControlCharactersAsWellFormedXml) {
  CabFile cab;
  cab.CabName = tltest::SourcePath(QStringLiteral("tests/findings/update-cabinet-control-character-name.cab"));
  const QString xml = cab.GetXML(QString());
  QXmlStreamReader reader(xml);
  int names = 0;
  // atEnd() also turns true on a parse error, so the loop ends either way and hasError() below
  // decides whether the XML was well formed.
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("NAME")) ++names;
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << xml.toStdString();
  EXPECT_EQ(names, 2);
  EXPECT_TRUE(xml.contains(QChar(0xFFFD)));
}

// Each error with its number, source and text; none writes a file outside the output folder.
TEST(UpdaterCabFile, RaisesEachErrorWithItsNumberSourceAndText) {
  // Target of the symbolic link set up below; it must still be empty after the extraction cases.
  const QString outside = tltest::FreshDir(QStringLiteral("outside"));
  const QString out = tltest::FreshDir(QStringLiteral("out"));

  // Such names are patched in afterwards. The placeholder is as long as its replacement,
  // zz\evil.txt and ..\evil.txt both having 11 characters, so the length of the stored name does
  // not change.
  const QString climbs = MakeCab({{QStringLiteral("zz/evil.txt"), "evil"}});
  ASSERT_TRUE(updtest::PatchCab(climbs, "zz\\evil.txt", "..\\evil.txt"));
  const QString absolute = MakeCab({{QStringLiteral("abcd/evil.txt"), "evil"}});
  ASSERT_TRUE(updtest::PatchCab(absolute, "abcd\\evil.txt", "\\tmp\\evil.txt"));
  const QString drive = MakeCab({{QStringLiteral("abc/evil.txt"), "evil"}});
  ASSERT_TRUE(updtest::PatchCab(drive, "abc\\evil.txt", "C:\\\\evil.txt"));
  const QString damaged = MakeCab(ThreeFiles());
  {
    // Cuts off the last 8 bytes. The block closes the file before Extract opens the cabinet.
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(f.size() - 8);
  }
  const QString notCab = tltest::WriteFile(tltest::FreshDir(QStringLiteral("n")) + QStringLiteral("/x.cab"), "not a cabinet");
  // Longer than the 255 bytes that common Linux file systems allow for one name.
  const QString longName = QString(300, QLatin1Char('n'));
  const QString good = MakeCab(ThreeFiles());
  // A folder on the way that is a link to elsewhere is not followed.
  const QString linked = tltest::FreshDir(QStringLiteral("linked"));
  // The cabinet's sub\b.dll would be written through this link into the outside folder; the last
  // row expects error 3 instead.
  ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(linked + QStringLiteral("/sub")).constData()), 0);

  struct Case {
    const char* what;
    QString cab;
    QString file;
    QString outPath;
    QString outFile;
    int32_t number;
  } cases[] = {
      {"no cabinet name", QString(), QString(), out, QString(), kCabNameNotSet},
      {"missing cabinet", out + QStringLiteral("/none.cab"), QString(), out, QString(), 2},
      {"no cabinet at all", notCab, QString(), out, QString(), 13},
      {"damaged data", damaged, QString(), out, QString(), 13},
      {"name climbing with ..", climbs, QString(), out, QString(), 123},
      {"absolute name", absolute, QString(), out, QString(), 123},
      {"drive letter", drive, QString(), out, QString(), 123},
      {"target name too long", good, QStringLiteral("a.txt"), out, longName, 111},
      {"link on the way", good, QStringLiteral("sub\\b.dll"), linked, QString(), 3},
  };
  for (const Case& c : cases) {
    CabFile cab;
    cab.CabName = c.cab;
    QString source, text;
    EXPECT_EQ(ErrorOf([&] { cab.Extract(c.file, c.outPath, c.outFile); }, &source, &text), c.number) << c.what;
    EXPECT_EQ(source, QStringLiteral("CabFile")) << c.what;
    // The missing cabinet name has its text in a table of its own; the other numbers are looked up
    // through GetErrorText.
    EXPECT_EQ(text, c.number == kCabNameNotSet ? CabFile::GetCabFileErrorText(c.number) : CabFile::GetErrorText(c.number))
        << c.what;
    // A number without a text would give "Unknown error." on both sides of the comparison above
    // and pass, so this check makes sure that a real text exists.
    EXPECT_NE(text, QStringLiteral("Unknown error.")) << c.what;
  }
  EXPECT_EQ(updtest::TreeHash(outside), QByteArray("\n"));
  // The place where the patched name \tmp\evil.txt would end up if it were taken as an absolute
  // path.
  EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/evil.txt")));
  // Nothing half-written stays behind in the output folder.
  EXPECT_TRUE(QDir(out).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

  CabFile unnamed;
  QString source;
  EXPECT_EQ(ErrorOf([&] { unnamed.FileCount(); }, &source), kCabNameNotSet);
  EXPECT_EQ(ErrorOf([&] { unnamed.GetInfo(QString()); }), kCabNameNotSet);
  EXPECT_EQ(ErrorOf([&] { unnamed.GetXML(QString()); }), kCabNameNotSet);
  // Pins the value itself, because the other checks use the constant's name and would not notice
  // it changing.
  EXPECT_EQ(kCabNameNotSet, -2147219548);
  CabFile missing;
  missing.CabName = out + QStringLiteral("/none.cab");
  EXPECT_EQ(ErrorOf([&] { missing.GetInfo(QString()); }, &source), 2);
  // GetInfo and GetXML add their own name to the source, whereas the Extract errors above carry
  // plain "CabFile".
  EXPECT_EQ(source, QStringLiteral("CabFile.GetInfo"));
  EXPECT_EQ(ErrorOf([&] { missing.GetXML(QString()); }, &source), 2);
  EXPECT_EQ(source, QStringLiteral("CabFile.GetXML"));

  // An error raised by an event handler comes back from the callback with its own number.
  CabFile throwing;
  throwing.CabName = good;
  // The handler's number 9 survives, but its source "client" is replaced by that of the callback.
  throwing.BeforeExtract = [](const QString&, bool&) { throw CabFileError(9, QStringLiteral("client"), QStringLiteral("stop")); };
  EXPECT_EQ(ErrorOf([&] { throwing.Extract(QString(), out, QString()); }, &source), 9);
  EXPECT_EQ(source, QStringLiteral("CabFile.CabCallBack"));

  EXPECT_EQ(CabFile::GetErrorText(32),
            QStringLiteral("The process cannot access the file because it is being used by another process."));
  // Numbers without an entry fall back to this text, in both lookups.
  EXPECT_EQ(CabFile::GetErrorText(7), QStringLiteral("Unknown error."));
  EXPECT_EQ(CabFile::GetCabFileErrorText(1), QStringLiteral("Unknown error."));
}

TEST(UpdaterCabFile, ReplacesAFileWholeAndKeepsItsPermissions) {
  const QString out = tltest::FreshDir(QStringLiteral("perm"));
  const QString old = tltest::WriteFile(out + QStringLiteral("/tool"), "old");
  // Owner rights only, with the execute bit: neither is what a newly created file normally gets,
  // so the later check can tell kept permissions from default ones.
  QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  CabFile cab;
  // The literal is split after \x7f because a hex escape takes in all hex digits that follow, and
  // the E of "ELF" is one.
  cab.CabName = MakeCab({{QStringLiteral("tool"), "#!/bin/sh\necho new\n"}, {QStringLiteral("prog"), "\x7f" "ELF...."}});
  EXPECT_TRUE(cab.Extract(QString(), out, QString()));
  EXPECT_EQ(tltest::ReadFile(old), QByteArray("#!/bin/sh\necho new\n"));
  // Masks two bits and expects just one: the owner's execute right is still there, and group read
  // has not been added.
  EXPECT_EQ(QFile::permissions(old) & (QFile::ExeOwner | QFile::ReadGroup), QFile::ExeOwner);
  // This file replaces nothing, so it has no permissions to take over; with contents starting like
  // an ELF program, it must still come out executable.
  EXPECT_TRUE(QFile::permissions(out + QStringLiteral("/prog")) & QFile::ExeOwner);
}

}  // namespace
