#include "shared/DatabaseArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/cab/CabArchive.h"
#include "support/TestEnv.h"

namespace {

const char* const kCabextract = "/usr/bin/cabextract";
const char* const kGcab = "/usr/bin/gcab";

// Installs a recording message sink for the life of the test.
class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = tl::SetMessageSink(&sink_); }
  void TearDown() override { tl::SetMessageSink(previous_); }

  tl::RecordingMessageSink sink_;

 private:
  tl::MessageSink* previous_ = nullptr;
};

QByteArray Pattern(int size, int seed) {
  QByteArray b(size, '\0');
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (int i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    // Half text-like, half noise, so the compressor has both kinds of data to deal with.
    b[i] = static_cast<char>(i % 512 < 256 ? 'a' + (i / 7) % 26 : (x >> 16) & 0xff);
  }
  return b;
}

void SetModified(const QString& path, const QDateTime& local) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(local, QFileDevice::FileModificationTime));
}

// Every file below folder (relative path -> bytes), hidden ones included.
std::map<QString, QByteArray> Snapshot(const QString& folder) {
  std::map<QString, QByteArray> files;
  QDir dir(folder);
  const QFileInfoList infos = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& fi : infos) {
    if (fi.isDir()) {
      for (const auto& [name, bytes] : Snapshot(fi.filePath())) files[fi.fileName() + "/" + name] = bytes;
      files[fi.fileName() + "/"] = QByteArray();
    } else {
      files[fi.fileName()] = tltest::ReadFile(fi.filePath());
    }
  }
  return files;
}

QStringList Entries(const tl::CountFirstArray& listing) {
  QStringList out;
  const int n = listing.at(0).ToLong();
  for (int i = 1; i <= n; ++i) out << listing.at(i).ToString();
  return out;
}

QString NamePart(const QString& entry) { return entry.section(QLatin1Char('|'), 2); }

// A cabinet with the files name -> bytes, made by the program's cabinet writer.
QString BuildCabinet(const QString& folder, const std::vector<std::pair<QString, QByteArray>>& files) {
  std::vector<tl::CabSource> sources;
  const QString src = folder + "/src";
  for (const auto& [name, bytes] : files) {
    const QString path = tltest::WriteFile(src + "/" + QString::number(sources.size()), bytes);
    sources.push_back({QFile::encodeName(path).toStdString(), name.toStdString()});
  }
  const QString cab = folder + "/made.cab";
  const tl::CabResult r = tl::CreateCabinet(QFile::encodeName(cab).toStdString(), sources);
  EXPECT_TRUE(r.ok()) << r.message;
  return cab;
}

// Replaces the first occurrence of from by to (same length) in the file: entry names in a
// cabinet carry no checksum, so this is how a hostile cabinet is built.
void PatchFile(const QString& path, const QByteArray& from, const QByteArray& to) {
  ASSERT_EQ(from.size(), to.size());
  QByteArray bytes = tltest::ReadFile(path);
  const qsizetype at = bytes.indexOf(from);
  ASSERT_GE(at, 0);
  bytes.replace(at, from.size(), to);
  tltest::WriteFile(path, bytes);
}

// ---- Making, listing and extracting ----

TEST_F(ArchiveTest, DatabaseDocumentsAndManifestRoundTrip) {
  const QString db = tltest::FreshDir(QStringLiteral("db"));
  const QString arc = tltest::FreshDir(QStringLiteral("arc"));
  const QByteArray dbBytes = Pattern(300000, 1);
  const QByteArray docBytes = Pattern(1234567, 2);
  const QString dbPath = tltest::WriteFile(db + "/a.db", dbBytes);
  const QString docPath = tltest::WriteFile(db + "/Doc 1.doc", docBytes);
  const QString manifest = tltest::WriteFile(db + "/" + tl::ArchiveManifestName(), "svArchive");
  const QString cab = arc + "/a.cab";

  tl::MakeArchive(cab, {QString(), dbPath, docPath, db + "/missing.doc", manifest});
  EXPECT_TRUE(sink_.calls.empty());
  ASSERT_TRUE(QFileInfo::exists(cab));
  // Sources untouched; nothing else left beside the cabinet (no work files).
  EXPECT_EQ(tltest::ReadFile(dbPath), dbBytes);
  EXPECT_EQ(tltest::ReadFile(docPath), docBytes);
  EXPECT_EQ(QDir(arc).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"a.cab"});

  const tl::CountFirstArray listing = tl::ListArchive(cab);
  ASSERT_EQ(listing.size(), 5u);
  EXPECT_EQ(listing[0], tl::Variant(3));
  const QStringList entries = Entries(listing);
  QStringList names, sizes;
  for (const QString& e : entries) {
    names << NamePart(e);
    sizes << e.section(QLatin1Char('|'), 1, 1);
  }
  EXPECT_EQ(names, (QStringList{"a.db", "Doc 1.doc", tl::ArchiveManifestName()}));
  EXPECT_EQ(sizes, (QStringList{"300000", "1234567", "9"}));
  EXPECT_EQ(listing[4], tl::Variant(QStringLiteral("1534576")));

  const QString out = tltest::FreshDir(QStringLiteral("out"));
  EXPECT_TRUE(tl::ExtractArchive(cab, out));
  EXPECT_TRUE(sink_.calls.empty());
  const auto files = Snapshot(out);
  ASSERT_EQ(files.size(), 2u);  // the manifest is removed after extraction
  EXPECT_EQ(files.at("a.db"), dbBytes);
  EXPECT_EQ(files.at("Doc 1.doc"), docBytes);
}

TEST_F(ArchiveTest, ListingDateIsTheFilesLocalTimeInTheListingsFixedForm) {
  struct Case {
    QTime time;
    const char* text;
  } cases[] = {
      {QTime(14, 0, 0), "09-20-2004  2:00:00p"},  {QTime(0, 5, 6), "09-20-2004 12:05:06a"},
      {QTime(12, 0, 0), "09-20-2004 12:00:00p"},  {QTime(9, 30, 58), "09-20-2004  9:30:58a"},
      {QTime(23, 59, 59), "09-20-2004 11:59:58p"},  // the cabinet keeps seconds in steps of two
      {QTime(11, 7, 1), "09-20-2004 11:07:00a"},
  };
  for (const Case& c : cases) {
    const QString dir = tltest::FreshDir(QStringLiteral("date"));
    const QString file = tltest::WriteFile(dir + "/f.txt", "x");
    SetModified(file, QDateTime(QDate(2004, 9, 20), c.time));
    tl::MakeArchive(dir + "/d.cab", {QString(), file});
    const tl::CountFirstArray listing = tl::ListArchive(dir + "/d.cab");
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_EQ(listing[1].ToString(), QString::fromLatin1(c.text) + "|1|f.txt") << c.text;
    EXPECT_EQ(listing[1].ToString().section('|', 0, 0).size(), 20);
  }
}

TEST_F(ArchiveTest, DatesOutsideTheCabinetRangeAreClamped) {
  const QString dir = tltest::FreshDir(QStringLiteral("old"));
  const QString file = tltest::WriteFile(dir + "/old.txt", "x");
  SetModified(file, QDateTime(QDate(1975, 6, 1), QTime(10, 0)));
  tl::MakeArchive(dir + "/o.cab", {QString(), file});
  EXPECT_EQ(tl::ListArchive(dir + "/o.cab")[1].ToString(), QStringLiteral("01-01-1980 12:00:00a|1|old.txt"));
}

TEST_F(ArchiveTest, ExtractedFilesKeepTheirDate) {
  const QString dir = tltest::FreshDir(QStringLiteral("stamp"));
  const QString file = tltest::WriteFile(dir + "/f.txt", "abc");
  const QDateTime when(QDate(2011, 3, 4), QTime(15, 16, 18));
  SetModified(file, when);
  tl::MakeArchive(dir + "/s.cab", {QString(), file});
  const QString out = tltest::FreshDir(QStringLiteral("stampout"));
  ASSERT_TRUE(tl::ExtractArchive(dir + "/s.cab", out));
  EXPECT_EQ(QFileInfo(out + "/f.txt").lastModified(), when);
}

TEST_F(ArchiveTest, SameFileTwiceGoesInOnceAndSameNamesAreNumbered) {
  const QString dir = tltest::FreshDir(QStringLiteral("dup"));
  const QString a = tltest::WriteFile(dir + "/x/Doc.doc", "first");
  const QString b = tltest::WriteFile(dir + "/y/doc.doc", "second");
  const QString c = tltest::WriteFile(dir + "/z/Doc.doc", "third");
  const QString d = tltest::WriteFile(dir + "/w/README", "fourth");
  const QString e = tltest::WriteFile(dir + "/v/README", "fifth");
  tl::MakeArchive(dir + "/d.cab", {QString(), a, a, dir + "/x/../x/Doc.doc", b, c, d, e});
  EXPECT_TRUE(sink_.calls.empty());
  const tl::CountFirstArray listing = tl::ListArchive(dir + "/d.cab");
  QStringList names;
  for (const QString& entry : Entries(listing)) names << NamePart(entry);
  EXPECT_EQ(names, (QStringList{"Doc.doc", "doc(1).doc", "Doc(2).doc", "README", "README(1)"}));

  const QString out = tltest::FreshDir(QStringLiteral("dupout"));
  ASSERT_TRUE(tl::ExtractArchive(dir + "/d.cab", out));
  EXPECT_EQ(tltest::ReadFile(out + "/doc(1).doc"), QByteArray("second"));
  EXPECT_EQ(tltest::ReadFile(out + "/README(1)"), QByteArray("fifth"));
}

TEST_F(ArchiveTest, NoExistingFilesGiveAnEmptyCabinet) {
  const QString dir = tltest::FreshDir(QStringLiteral("empty"));
  tl::MakeArchive(dir + "/e.cab", {QString(), dir + "/nothing.db"});
  EXPECT_TRUE(sink_.calls.empty());
  const tl::CountFirstArray listing = tl::ListArchive(dir + "/e.cab");
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[0], tl::Variant(0));
  EXPECT_EQ(listing[1], tl::Variant(QStringLiteral("0")));
}

// ---- Archiving never harms the database or its sources ----

TEST_F(ArchiveTest, CabinetNamedAsOneOfItsSourcesIsRefused) {
  const QString dir = tltest::FreshDir(QStringLiteral("self"));
  const QByteArray dbBytes = Pattern(5000, 3);
  const QString dbPath = tltest::WriteFile(dir + "/open.db", dbBytes);
  const QString doc = tltest::WriteFile(dir + "/doc.txt", "doc");
  QFile::link(dbPath, dir + "/link.cab");
  ASSERT_TRUE(QFile::link(doc, dir + "/doclink.cab"));

  for (const QString& cab : {dbPath, dir + "/link.cab", dir + "/doclink.cab", dir + "/./open.db"}) {
    sink_.calls.clear();
    tl::MakeArchive(cab, {QString(), dbPath, doc});
    ASSERT_EQ(sink_.calls.size(), 1u) << cab.toStdString();
    EXPECT_EQ(sink_.calls[0].buttons, tl::vbCritical);
    EXPECT_TRUE(sink_.calls[0].prompt.contains(QStringLiteral("cannot be written over"))) << sink_.calls[0].prompt.toStdString();
    EXPECT_EQ(tltest::ReadFile(dbPath), dbBytes);
    EXPECT_EQ(tltest::ReadFile(doc), QByteArray("doc"));
  }
  EXPECT_TRUE(QFileInfo(dir + "/link.cab").isSymLink());
}

TEST_F(ArchiveTest, FolderThatCannotTakeTheCabinetGivesMessage925) {
  const QString dir = tltest::FreshDir(QStringLiteral("nofolder"));
  const QString db = tltest::WriteFile(dir + "/a.db", "db");
  tl::MakeArchive(dir + "/missing/a.cab", {QString(), db});
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("Unable to create temporary file"));
  EXPECT_EQ(sink_.calls[0].buttons, tl::vbCritical);
  EXPECT_EQ(sink_.calls[0].title, tl::AppTitle);
  EXPECT_FALSE(QFileInfo::exists(dir + "/missing"));
}

TEST_F(ArchiveTest, FailedMakeLeavesTheOlderCabinetAndReportsIt) {
  const QString dir = tltest::FreshDir(QStringLiteral("big"));
  const QString db = tltest::WriteFile(dir + "/a.db", "db");
  const QString cab = dir + "/a.cab";
  tl::MakeArchive(cab, {QString(), db});
  const QByteArray before = tltest::ReadFile(cab);
  ASSERT_FALSE(before.isEmpty());

  // Sparse: more data than one cabinet can hold, at no cost on disk.
  QFile big(dir + "/huge.bin");
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(static_cast<qint64>(tl::kCabMaxFolderBytes)));
  big.close();
  tl::MakeArchive(cab, {QString(), db, dir + "/huge.bin"});
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_TRUE(sink_.calls[0].prompt.contains(QStringLiteral("too large"))) << sink_.calls[0].prompt.toStdString();
  EXPECT_EQ(tltest::ReadFile(cab), before);
  QFile::remove(dir + "/huge.bin");
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.cab", "a.db"}));
}

TEST_F(ArchiveTest, MakingReplacesAnOlderCabinet) {
  const QString dir = tltest::FreshDir(QStringLiteral("again"));
  const QString cab = dir + "/a.cab";
  tltest::WriteFile(cab, "not a cabinet at all");
  const QString db = tltest::WriteFile(dir + "/a.db", "new data");
  tl::MakeArchive(cab, {QString(), db});
  EXPECT_TRUE(sink_.calls.empty());
  EXPECT_EQ(Entries(tl::ListArchive(cab)).size(), 1);
}

// ---- Reading back with other tools, and reading theirs ----

TEST_F(ArchiveTest, CabextractReadsTheProgramsCabinetWhole) {
  if (!QFileInfo::exists(kCabextract)) GTEST_SKIP() << "cabextract is not installed; cannot check the cabinet with it";
  const QString dir = tltest::FreshDir(QStringLiteral("cabx"));
  std::map<QString, QByteArray> expected{
      {"a.db", Pattern(200000, 4)},
      {"Résumé 2.txt", "accented name"},
      {"empty.txt", QByteArray()},
      {"big.bin", Pattern(3 * 32768 + 17, 5)},  // spans several data blocks
  };
  std::vector<QString> files{QString()};
  for (const auto& [name, bytes] : expected) files.push_back(tltest::WriteFile(dir + "/src/" + name, bytes));
  const QString cab = dir + "/x.cab";
  tl::MakeArchive(cab, files);
  ASSERT_TRUE(sink_.calls.empty());

  QProcess test;
  test.start(QString::fromLatin1(kCabextract), {QStringLiteral("-t"), cab});
  ASSERT_TRUE(test.waitForFinished(60000));
  EXPECT_EQ(test.exitCode(), 0) << test.readAllStandardOutput().toStdString() << test.readAllStandardError().toStdString();
  EXPECT_TRUE(test.readAllStandardOutput().contains("All done, no errors"));

  const QString out = dir + "/out";
  QDir().mkpath(out);
  QProcess extract;
  extract.start(QString::fromLatin1(kCabextract), {QStringLiteral("-q"), QStringLiteral("-d"), out, cab});
  ASSERT_TRUE(extract.waitForFinished(60000));
  EXPECT_EQ(extract.exitCode(), 0) << extract.readAllStandardError().toStdString();
  EXPECT_EQ(Snapshot(out), expected);
}

class GcabCabinetTest : public ArchiveTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(GcabCabinetTest, ListedAndExtractedByTheProgram) {
  if (!QFileInfo::exists(kGcab)) GTEST_SKIP() << "gcab is not installed; cannot make a foreign cabinet";
  const QString dir = tltest::FreshDir(QStringLiteral("gcab"));
  const QString src = dir + "/src";
  const QByteArray one = Pattern(70000, 6);
  tltest::WriteFile(src + "/one.db", one);
  tltest::WriteFile(src + "/sub/two.txt", "two");
  SetModified(src + "/one.db", QDateTime(QDate(2019, 12, 31), QTime(18, 45, 30)));
  const QString cab = dir + "/g.cab";
  QProcess gcab;
  gcab.setWorkingDirectory(src);
  gcab.start(QString::fromLatin1(kGcab), {QString::fromLatin1(GetParam()), cab, QStringLiteral("one.db"),
                                          QStringLiteral("sub/two.txt")});
  ASSERT_TRUE(gcab.waitForFinished(60000));
  ASSERT_EQ(gcab.exitCode(), 0) << gcab.readAllStandardError().toStdString();

  const tl::CountFirstArray listing = tl::ListArchive(cab);
  ASSERT_EQ(listing.size(), 4u);
  EXPECT_EQ(listing[0], tl::Variant(2));
  const QStringList entries = Entries(listing);
  EXPECT_EQ(entries[0].section('|', 1), QStringLiteral("70000|one.db"));
  EXPECT_EQ(entries[1].section('|', 1), QStringLiteral("3|sub\\two.txt"));
  // gcab stores the time as UTC; the field values are shown as stored.
  const QDateTime utc = QDateTime(QDate(2019, 12, 31), QTime(18, 45, 30)).toUTC();
  const int h = utc.time().hour() % 12 == 0 ? 12 : utc.time().hour() % 12;
  EXPECT_EQ(entries[0].section('|', 0, 0),
            QString::asprintf("%02d-%02d-%04d %2d:%02d:30%c", utc.date().month(), utc.date().day(), utc.date().year(),
                              h, utc.time().minute(), utc.time().hour() < 12 ? 'a' : 'p'));
  EXPECT_EQ(listing[3], tl::Variant(QStringLiteral("70003")));

  const QString out = tltest::FreshDir(QStringLiteral("gcabout"));
  ASSERT_TRUE(tl::ExtractArchive(cab, out));
  EXPECT_TRUE(sink_.calls.empty());
  const auto files = Snapshot(out);
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(files.at("one.db"), one);
  EXPECT_EQ(files.at("sub/two.txt"), QByteArray("two"));
}

INSTANTIATE_TEST_SUITE_P(StoredAndCompressed, GcabCabinetTest, ::testing::Values("-c", "-cz"));

// ---- Cabinets that cannot be read ----

TEST_F(ArchiveTest, UnreadableCabinetGivesAMessageAndLeavesTheFolderAlone) {
  const QString dir = tltest::FreshDir(QStringLiteral("bad"));
  const QString good = BuildCabinet(dir, {{"a.db", Pattern(100000, 7)}, {"b.txt", Pattern(40000, 8)}});
  const QByteArray goodBytes = tltest::ReadFile(good);

  struct Case {
    const char* what;
    QByteArray bytes;  // empty: the file does not exist
  };
  QByteArray corrupt = goodBytes;
  for (qsizetype i = goodBytes.size() - 2000; i < goodBytes.size() - 1000; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
  const Case cases[] = {
      {"missing", QByteArray()},
      {"not a cabinet", QByteArray("PK\x03\x04 this is something else entirely")},
      {"header only", goodBytes.left(40)},
      {"truncated data", goodBytes.left(goodBytes.size() / 2)},
      {"damaged data", corrupt},
  };
  for (const Case& c : cases) {
    const QString cab = dir + "/case.cab";
    QFile::remove(cab);
    if (!c.bytes.isEmpty()) tltest::WriteFile(cab, c.bytes);
    const QString out = tltest::FreshDir(QStringLiteral("badout"));
    tltest::WriteFile(out + "/a.db", "the user's own database");
    tltest::WriteFile(out + "/" + tl::ArchiveManifestName(), "kept");
    const auto before = Snapshot(out);

    sink_.calls.clear();
    sink_.answers = {tl::vbYes};  // agree to replace a.db, so only the damage can stop it
    EXPECT_FALSE(tl::ExtractArchive(cab, out)) << c.what;
    ASSERT_FALSE(sink_.calls.empty()) << c.what;
    EXPECT_EQ(sink_.calls.back().buttons, tl::vbCritical) << c.what;
    EXPECT_TRUE(sink_.calls.back().prompt.contains(cab)) << c.what << ": " << sink_.calls.back().prompt.toStdString();
    EXPECT_EQ(Snapshot(out), before) << c.what;
  }
}

TEST_F(ArchiveTest, ListingAnUnreadableCabinetGivesNoFilesAndAMessage) {
  const QString dir = tltest::FreshDir(QStringLiteral("badlist"));
  for (const QString& cab : {dir + "/missing.cab", tltest::WriteFile(dir + "/junk.cab", "junk")}) {
    sink_.calls.clear();
    const tl::CountFirstArray listing = tl::ListArchive(cab);
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0], tl::Variant(0));
    EXPECT_EQ(listing[1], tl::Variant(QString()));
    ASSERT_EQ(sink_.calls.size(), 1u);
    EXPECT_TRUE(sink_.calls[0].prompt.contains(cab));
  }
}

// ---- Extraction stays inside the chosen folder ----

TEST(CabNameTest, SafeAndUnsafeNames) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"a.db", true},           {"Doc 1.doc", true},      {"sub\\a.txt", true},      {"sub/a.txt", true},
      {"a..b.txt", true},       {"..a", true},            {".hidden", true},         {"./a.txt", true},
      {"", false},              {"..", false},            {".", false},              {"../a.txt", false},
      {"..\\a.txt", false},     {"sub\\..\\..\\a", false}, {"sub/../a", false},       {"/etc/passwd", false},
      {"\\etc\\passwd", false}, {"C:\\a.txt", false},     {"c:a.txt", false},        {"sub\\", false},
      {"sub\\..", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tl::IsSafeCabName(c.name), c.safe) << c.name;
}

TEST_F(ArchiveTest, CabinetWithAnEscapingNameIsRefusedWhole) {
  struct Case {
    const char* stored;  // what the name becomes inside the cabinet
  } cases[] = {{"..\\evil.txt"}, {"\\tmp\\evil"}, {"C:\\evil.txt"}, {"a\\..\\..\\e"}};
  for (const Case& c : cases) {
    const QByteArray stored(c.stored);
    const QByteArray placeholder(stored.size(), 'Q');
    const QString base = tltest::FreshDir(QStringLiteral("evil"));
    const QString cab = BuildCabinet(base, {{"good.txt", "fine"}, {QString::fromLatin1(placeholder), "bad"}});
    PatchFile(cab, placeholder + '\0', stored + '\0');

    const QString out = base + "/inner/out";
    QDir().mkpath(out);
    tltest::WriteFile(out + "/good.txt", "already here");  // no question: the cabinet is refused first
    const auto baseBefore = Snapshot(base);
    sink_.calls.clear();
    EXPECT_FALSE(tl::ExtractArchive(cab, out)) << c.stored;
    ASSERT_EQ(sink_.calls.size(), 1u) << c.stored;
    EXPECT_TRUE(sink_.calls[0].prompt.contains(QStringLiteral("outside the destination folder")));
    EXPECT_EQ(Snapshot(base), baseBefore) << c.stored;
    EXPECT_FALSE(QFileInfo::exists("/tmp/evil")) << c.stored;

    // The listing still shows what the cabinet holds.
    EXPECT_EQ(NamePart(Entries(tl::ListArchive(cab)).value(1)), QString::fromLatin1(stored));
  }
}

TEST_F(ArchiveTest, LinkedFolderInTheDestinationIsNotFollowed) {
  const QString base = tltest::FreshDir(QStringLiteral("link"));
  const QString cab = BuildCabinet(base, {{"sub\\x.txt", "x"}});
  const QString outside = base + "/outside";
  QDir().mkpath(outside);
  const QString out = base + "/out";
  QDir().mkpath(out);
  ASSERT_TRUE(QFile::link(outside, out + "/sub"));
  EXPECT_FALSE(tl::ExtractArchive(cab, out));
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_TRUE(QDir(outside).isEmpty());
}

// ---- Files already in the destination, and the manifest ----

TEST_F(ArchiveTest, FilesAlreadyThereAreReplacedOnlyWhenTheUserAgrees) {
  const QString base = tltest::FreshDir(QStringLiteral("clash"));
  const QString cab = BuildCabinet(base, {{"a.db", "archived db"},
                                     {"new.txt", "new"},
                                     {tl::ArchiveManifestName(), "svArchive"}});
  struct Case {
    int answer;
    bool extracted;
  } cases[] = {{tl::vbNo, false}, {tl::vbYes, true}};
  for (const Case& c : cases) {
    const QString out = tltest::FreshDir(QStringLiteral("clashout"));
    tltest::WriteFile(out + "/a.db", "current db");
    tltest::WriteFile(out + "/" + tl::ArchiveManifestName(), "old manifest");
    const auto before = Snapshot(out);
    sink_.calls.clear();
    sink_.answers = {c.answer};
    EXPECT_EQ(tl::ExtractArchive(cab, out), c.extracted);
    ASSERT_EQ(sink_.calls.size(), 1u);
    EXPECT_EQ(sink_.calls[0].buttons, tl::vbYesNo | tl::vbQuestion);
    EXPECT_EQ(sink_.calls[0].title, QStringLiteral("Confirm"));
    EXPECT_TRUE(sink_.calls[0].prompt.contains(QStringLiteral("a.db")));
    EXPECT_FALSE(sink_.calls[0].prompt.contains(tl::ArchiveManifestName()));  // it goes anyway
    EXPECT_FALSE(sink_.calls[0].prompt.contains(QStringLiteral("new.txt")));
    if (c.extracted) {
      const auto after = Snapshot(out);
      EXPECT_EQ(after.size(), 2u);
      EXPECT_EQ(after.at("a.db"), QByteArray("archived db"));
      EXPECT_EQ(after.at("new.txt"), QByteArray("new"));
    } else {
      EXPECT_EQ(Snapshot(out), before);
    }
  }
}

TEST_F(ArchiveTest, ManifestIsDeletedWhetherOrNotItCameFromTheCabinet) {
  const QString base = tltest::FreshDir(QStringLiteral("manifest"));
  const QString with = BuildCabinet(base + "/w", {{"a.db", "db"}, {tl::ArchiveManifestName(), "svArchive"}});
  const QString without = BuildCabinet(base + "/o", {{"a.db", "db"}});
  for (const QString& cab : {with, without}) {
    const QString out = tltest::FreshDir(QStringLiteral("manout"));
    if (cab == without) tltest::WriteFile(out + "/" + tl::ArchiveManifestName(), "left over");
    ASSERT_TRUE(tl::ExtractArchive(cab, out));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"a.db"});
  }
}

// ---- The cabinet layer's own calls ----

TEST(CabArchiveTest, OneEntryIsExtractedAlone) {
  const QString base = tltest::FreshDir(QStringLiteral("one"));
  const QString cab = BuildCabinet(base, {{"a.txt", "A"}, {"sub\\b.txt", "B"}, {"c.txt", "C"}});
  const QString out = tltest::FreshDir(QStringLiteral("oneout"));
  const std::string cabBytes = QFile::encodeName(cab).toStdString();
  const std::string outBytes = QFile::encodeName(out).toStdString();
  ASSERT_TRUE(tl::ExtractCabinetEntry(cabBytes, "sub\\b.txt", outBytes).ok());
  const auto files = Snapshot(out);
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.at("sub/b.txt"), QByteArray("B"));

  const tl::CabResult missing = tl::ExtractCabinetEntry(cabBytes, "A.TXT", outBytes);
  EXPECT_EQ(missing.status, tl::CabStatus::NoSuchEntry);
  EXPECT_EQ(Snapshot(out), files);
}

TEST(CabArchiveTest, CreateRefusesUnsafeAndDuplicateNames) {
  const QString base = tltest::FreshDir(QStringLiteral("cnames"));
  const std::string src = QFile::encodeName(tltest::WriteFile(base + "/s.txt", "s")).toStdString();
  const std::string cab = QFile::encodeName(base + "/c.cab").toStdString();
  EXPECT_EQ(tl::CreateCabinet(cab, {{src, "../s.txt"}}).status, tl::CabStatus::SourceProblem);
  EXPECT_EQ(tl::CreateCabinet(cab, {{src, "S.txt"}, {src, "s.TXT"}}).status, tl::CabStatus::SourceProblem);
  EXPECT_EQ(tl::CreateCabinet(cab, {{src + "-missing", "m.txt"}}).status, tl::CabStatus::SourceProblem);
  EXPECT_FALSE(QFileInfo::exists(base + "/c.cab"));
  EXPECT_EQ(QDir(base).entryList(QDir::Files | QDir::Hidden), QStringList{"s.txt"});
}

TEST(CabArchiveTest, DestinationMustBeAFolder) {
  const QString base = tltest::FreshDir(QStringLiteral("dest"));
  const QString cab = BuildCabinet(base, {{"a.txt", "A"}});
  const tl::CabResult r = tl::ExtractCabinet(QFile::encodeName(cab).toStdString(),
                                             QFile::encodeName(base + "/nowhere").toStdString());
  EXPECT_EQ(r.status, tl::CabStatus::DestinationProblem);
  EXPECT_FALSE(QFileInfo::exists(base + "/nowhere"));
}

}  // namespace
