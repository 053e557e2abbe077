#include "shared/PlatformServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "support/TestEnv.h"

namespace {

const QString kNoTime = QStringLiteral("1900/01/01 12:00 AM");

// ---- Special folders ----

TEST(SpecialFolderPathTest, DocumentsEndWithTheSeparator) {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  EXPECT_EQ(tl::SpecialFolderPath(5), docs + QLatin1Char('/'));
  const QString backslashed = tl::SpecialFolderPath(5, QStringLiteral("\\"));
  EXPECT_TRUE(backslashed.endsWith(QLatin1Char('\\')));
  EXPECT_FALSE(backslashed.contains(QLatin1Char('/')));
}

TEST(SpecialFolderPathTest, FoldersFollowTheUsersEnvironment) {
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  ASSERT_FALSE(data.isEmpty());
  EXPECT_EQ(tl::SpecialFolderPath(26), data + QLatin1Char('/'));
  EXPECT_EQ(tl::SpecialFolderPath(28), data + QLatin1Char('/'));
  EXPECT_EQ(tl::SpecialFolderPath(11), data + QStringLiteral("/applications/"));
  EXPECT_EQ(tl::SpecialFolderPath(40), QDir::homePath() + QLatin1Char('/'));
  EXPECT_EQ(tl::SpecialFolderPath(7), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/"));
  for (int id : {0, 16, 20, 32, 35, 36, 37, 38}) {
    const QString p = tl::SpecialFolderPath(id);
    EXPECT_TRUE(p.startsWith(QLatin1Char('/')) && p.endsWith(QLatin1Char('/'))) << id << " " << p.toStdString();
  }
}

TEST(SpecialFolderPathTest, FoldersWithoutAPathGiveEmptyText) {
  for (int id : {17, 19, 33, 34, 8, 9, 6, 21, 56, -1, 9999}) EXPECT_EQ(tl::SpecialFolderPath(id), QString()) << id;
}

// ---- Version and short-date pattern ----

TEST(PlatformVersionTest, FixedVersionAndItsTraceLine) {
  const bool logging = tl::bLogging;
  const QString trace = tl::TraceLogFile;
  tl::bLogging = true;
  tl::TraceLogFile = tltest::FreshDir(QStringLiteral("ver")) + QStringLiteral("/trace.txt");
  tl::DetectWindowsVersion();
  const QByteArray log = tltest::ReadFile(tl::TraceLogFile);
  tl::bLogging = logging;
  tl::TraceLogFile = trace;

  EXPECT_EQ(tl::WindowsVersion, QStringLiteral("6.1"));
  EXPECT_EQ(tl::WindowsBuild, 7601);
  EXPECT_EQ(tl::WindowsMajorVersion, 6);
  EXPECT_EQ(tl::WindowsMinorVersion, 1);
  EXPECT_TRUE(tl::bWindowsNT);
  EXPECT_TRUE(log.endsWith("Windows Version: 6.1 Build: 7601\r\n")) << log.constData();
}

TEST(ShortDateFormatTest, LocalePatternInDayMonthYearLetters) {
  struct Case {
    const char* locale;
    const char* expected;
  } cases[] = {
      {"en_US", "m/d/yy"},
      {"de_DE", "dd.mm.yy"},
      {"ja_JP", "yyyy/mm/dd"},
      {"fr_FR", "dd/mm/yyyy"},
      {"C", "d mmm yyyy"},
      // Quoted literal letters are escaped so they are not read as pattern letters.
      {"bg_BG", "d.mm.yy \\г."},
  };
  const QLocale saved;
  for (const auto& c : cases) {
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    tl::LoadShortDateFormat();
    EXPECT_EQ(tl::ShortDateFormat, QString::fromUtf8(c.expected)) << c.locale;
  }
  QLocale::setDefault(saved);
}

// ---- Running programs ----

TEST(RunAndWaitTest, ReturnsOnlyAfterTheProgramHasEnded) {
  const QString dir = tltest::FreshDir(QStringLiteral("run"));
  const QString marker = dir + QStringLiteral("/done marker.txt");
  tl::RunAndWait(QStringLiteral("/bin/sh -c \"sleep 0.3; echo finished > '%1'\"").arg(marker));
  EXPECT_EQ(tltest::ReadFile(marker), QByteArray("finished\n"));
}

TEST(RunAndWaitTest, AMissingProgramReturnsAtOnce) {
  QElapsedTimer timer;
  timer.start();
  tl::RunAndWait(QStringLiteral("/no/such/program --flag"), true);
  tl::RunAndWait(QString());
  EXPECT_LT(timer.elapsed(), 5000);
}

TEST(RunAndWaitTest, AProgramReadingItsInputDoesNotHang) {
  const QString out = tltest::FreshDir(QStringLiteral("run")) + QStringLiteral("/cat.txt");
  tl::RunAndWait(QStringLiteral("/bin/sh -c \"cat > '%1'\"").arg(out));
  EXPECT_TRUE(QFile::exists(out));
}

// ---- File times ----

QString FileWithModTime(const QDateTime& utc) {
  const QString path = tltest::WriteFile(tltest::FreshDir(QStringLiteral("ft")) + QStringLiteral("/f.txt"), "x");
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadWrite));
  EXPECT_TRUE(f.setFileTime(utc, QFileDevice::FileModificationTime));
  f.close();
  return path;
}

TEST(FileModifiedTextTest, LastWriteTimeOnTheTwelveHourClockInUtc) {
  struct Case {
    QTime time;
    const char* text;
    const char* format1;
  } cases[] = {
      {QTime(0, 5, 0), "2011/03/07 12:05 AM", "110307-0005-00"},
      {QTime(11, 59, 0), "2011/03/07 11:59 AM", "110307-1159-00"},
      {QTime(12, 30, 0), "2011/03/07 12:30 PM", "110307-1230-00"},
      {QTime(14, 3, 9), "2011/03/07 02:03 PM", "110307-1403-09"},
      {QTime(23, 59, 0), "2011/03/07 11:59 PM", "110307-2359-00"},
  };
  for (const auto& c : cases) {
    const QString path = FileWithModTime(QDateTime(QDate(2011, 3, 7), c.time, QTimeZone::utc()));
    EXPECT_EQ(tl::FileModifiedText(path, 1), QString::fromLatin1(c.text));
    EXPECT_EQ(tl::FileModifiedText(path, 1, 1), QString::fromLatin1(c.format1));
    EXPECT_EQ(tl::FileModifiedText(path, 1, 2), kNoTime);
  }
}

TEST(FileModifiedTextTest, KindTwoGivesTheCreationTimeEvenAfterALaterWrite) {
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-120);
  const QString path = FileWithModTime(QDateTime(QDate(2011, 3, 7), QTime(0, 5), QTimeZone::utc()));
  const QString created = tl::FileModifiedText(path, 2, 1);
  EXPECT_NE(created, QStringLiteral("110307-0005-00"));
  const QDateTime parsed = QDateTime::fromString(created, QStringLiteral("yyMMdd-HHmm-ss"));
  ASSERT_TRUE(parsed.isValid()) << created.toStdString();
  // "yy" reads as 19yy; the file was made a moment ago (UTC).
  QDateTime utc(parsed.date().addYears(100), parsed.time(), QTimeZone::utc());
  EXPECT_GE(utc, before);
  EXPECT_LE(utc, QDateTime::currentDateTimeUtc().addSecs(120));
}

TEST(FileModifiedTextTest, WhatCannotBeOpenedGivesTheDefaultText) {
  const QString dir = tltest::FreshDir(QStringLiteral("ft"));
  for (const QString& path : {dir + QStringLiteral("/missing.txt"), dir, QString()}) {
    for (int kind : {1, 2}) {
      EXPECT_EQ(tl::FileModifiedText(path, kind), kNoTime) << path.toStdString();
      EXPECT_EQ(tl::FileModifiedText(path, kind, 1), kNoTime);
      EXPECT_EQ(tl::FileModifiedText(path, kind, 5), kNoTime);
    }
  }
  if (::getuid() != 0) {  // root reads every file
    const QString locked = tltest::WriteFile(dir + QStringLiteral("/locked.txt"), "x");
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    EXPECT_EQ(tl::FileModifiedText(locked, 1), kNoTime);
  }
}

// ---- Paths and INI files ----

TEST(ShortPathNameTest, AbsolutePathOfWhatExistsEmptyOtherwise) {
  const QString dir = tltest::FreshDir(QStringLiteral("sp"));
  const QString file = tltest::WriteFile(dir + QStringLiteral("/a long name.txt"), "x");
  EXPECT_EQ(tl::ShortPathName(file), QFileInfo(file).absoluteFilePath());
  EXPECT_EQ(tl::ShortPathName(dir), QFileInfo(dir).absoluteFilePath());
  const QString saved = QDir::currentPath();
  QDir::setCurrent(dir);
  EXPECT_EQ(tl::ShortPathName(QStringLiteral("a long name.txt")), QFileInfo(file).absoluteFilePath());
  QDir::setCurrent(saved);
  EXPECT_EQ(tl::ShortPathName(dir + QStringLiteral("/missing.txt")), QString());
  EXPECT_EQ(tl::ShortPathName(QString()), QString());
}

TEST(ReadIniStringTest, ReadsValuesAsThePlatformReaderDoes) {
  const QString ini = tltest::WriteFile(tltest::FreshDir(QStringLiteral("ini")) + QStringLiteral("/skin.ini"),
                                        "Name=outside\r\n"
                                        "[General]\r\n"
                                        "; Name=commented\r\n"
                                        "  Name  =  Normal Blue  \r\n"
                                        "Quoted=\"  padded  \"\r\n"
                                        "Single='x'\n"
                                        "Empty=\r\n"
                                        "Path=C:\\a=b\r\n"
                                        "Name=second\r\n"
                                        "[ Other ]\r\n"
                                        "Name=other\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    const char* expected;
  } cases[] = {
      {"General", "Name", "d", "Normal Blue"},
      {"GENERAL", "name", "d", "Normal Blue"},
      {"General", "Quoted", "d", "  padded  "},
      {"General", "Single", "d", "x"},
      {"General", "Empty", "d", ""},
      {"General", "Path", "d", "C:\\a=b"},
      {"Other", "Name", "d", "other"},
      {"General", "Missing", "", ""},
      {"General", "Missing", "x", "x"},
      {"NoSection", "Name", "x", "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tl::ReadIniString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QString::fromLatin1(c.def), ini),
              QString::fromLatin1(c.expected))
        << c.section << "/" << c.key;
  EXPECT_EQ(tl::ReadIniString(QStringLiteral("General"), QStringLiteral("Name"), QStringLiteral("x"),
                              ini + QStringLiteral(".missing")),
            QStringLiteral("x"));
}

TEST(ReadIniStringTest, LongValuesAreCutToTheBufferSize) {
  const QByteArray value(5000, 'v');
  const QString ini =
      tltest::WriteFile(tltest::FreshDir(QStringLiteral("ini")) + QStringLiteral("/long.ini"), "[s]\nk=" + value + "\n");
  EXPECT_EQ(tl::ReadIniString(QStringLiteral("s"), QStringLiteral("k"), QString(), ini).size(), 2047);
}

// ---- Trash ----

class TrashTest : public ::testing::Test {
 protected:
  QString trash_ = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
  QString dir_ = tltest::FreshDir(QStringLiteral("trash"));

  static QString InfoPathLine(const QString& infoFile) {
    for (const QByteArray& line : tltest::ReadFile(infoFile).split('\n'))
      if (line.startsWith("Path=")) return QString::fromUtf8(line.mid(5));
    return QString();
  }
};

TEST_F(TrashTest, FileMovesToTheTrashWithItsOrigin) {
  const QString file = tltest::WriteFile(dir_ + QStringLiteral("/old report 1%.txt"), "content");
  tl::DeleteToRecycleBin(file);
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(tltest::ReadFile(trash_ + QStringLiteral("/files/old report 1%.txt")), QByteArray("content"));
  const QString info = trash_ + QStringLiteral("/info/old report 1%.txt.trashinfo");
  const QByteArray text = tltest::ReadFile(info);
  EXPECT_TRUE(text.startsWith("[Trash Info]\n"));
  EXPECT_TRUE(text.contains("\nDeletionDate=" + QDate::currentDate().toString(Qt::ISODate).toUtf8()));
  const QString encoded = InfoPathLine(info);
  EXPECT_TRUE(encoded.endsWith(QStringLiteral("/old%20report%201%25.txt"))) << encoded.toStdString();
  EXPECT_EQ(QUrl::fromPercentEncoding(encoded.toUtf8()), QFileInfo(dir_).absoluteFilePath() + QStringLiteral("/old report 1%.txt"));
}

TEST_F(TrashTest, ASecondItemOfTheSameNameGetsItsOwnSlot) {
  const QString a = tltest::WriteFile(dir_ + QStringLiteral("/a/same.csv"), "first");
  const QString b = tltest::WriteFile(dir_ + QStringLiteral("/b/same.csv"), "second");
  tl::DeleteToRecycleBin(a);
  tl::DeleteToRecycleBin(b);
  EXPECT_FALSE(QFile::exists(a));
  EXPECT_FALSE(QFile::exists(b));
  QStringList found;
  for (const QString& name : QDir(trash_ + QStringLiteral("/files")).entryList({QStringLiteral("same*.csv")}, QDir::Files))
    found << QString::fromUtf8(tltest::ReadFile(trash_ + QStringLiteral("/files/") + name));
  EXPECT_TRUE(found.contains(QStringLiteral("first")));
  EXPECT_TRUE(found.contains(QStringLiteral("second")));
  EXPECT_TRUE(QFile::exists(trash_ + QStringLiteral("/info/same (2).csv.trashinfo")));
}

TEST_F(TrashTest, FoldersGoWholeAndMissingPathsAreIgnored) {
  tltest::WriteFile(dir_ + QStringLiteral("/folder to trash/inner.txt"), "in");
  tl::DeleteToRecycleBin(dir_ + QStringLiteral("/folder to trash"));
  EXPECT_FALSE(QFileInfo::exists(dir_ + QStringLiteral("/folder to trash")));
  EXPECT_EQ(tltest::ReadFile(trash_ + QStringLiteral("/files/folder to trash/inner.txt")), QByteArray("in"));

  const int before = static_cast<int>(QDir(trash_ + QStringLiteral("/info")).entryList(QDir::Files).size());
  tl::DeleteToRecycleBin(dir_ + QStringLiteral("/never there.txt"));
  tl::DeleteToRecycleBin(QString());
  EXPECT_EQ(QDir(trash_ + QStringLiteral("/info")).entryList(QDir::Files).size(), before);
}

TEST(ShowFilePropertiesTest, NoPropertySheetHere) {
  EXPECT_FALSE(tl::ShowFileProperties(QStringLiteral("/etc/hostname")));
}

}  // namespace
