// The drive and folder enumerator as an outside script sees it: created by name, its drives the
// mounted volumes, its folder list growing with each call, its refusals as script errors.
#include "importexport/clsFileSystem.h"

#include "automation/vbscript/Engine.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QStorageInfo>

#include <gtest/gtest.h>

namespace {

using tl::Variant;

TEST(FileSystemClass, DriveTextsOfTheTypes) {
  struct Case {
    int type;
    bool ready;
    const char* expected;
  };
  const Case cases[] = {
      {2, true, "/: (Fixed System)"},          {4, false, "/: (CD-ROM Not Ready)"},
      {3, false, "/: (Network //srv/share)"},  {3, true, "/: (Network //srv/share)"},
      {9, true, "/: ( System)"},               {5, true, "/: (RAM Disk System)"},
      {1, true, "/: (Removable System)"},      {0, true, "/: (Unknown System)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tl::clsFileSystem::DriveText(QStringLiteral("/"), c.type, c.ready, QStringLiteral("System"),
                                           QStringLiteral("//srv/share")),
              QString::fromLatin1(c.expected))
        << c.type;
}

// The root folder is a drive whether or not it is a mount point of its own (in a chroot it is
// not), listed first and once.
TEST(FileSystemClass, TheRootFolderIsAlwaysTheFirstDrive) {
  const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
  QList<QStorageInfo> withoutRoot;
  for (const QStorageInfo& v : mounted)
    if (tl::clsFileSystem::RootOf(v) != QStringLiteral("/")) withoutRoot.push_back(v);
  QList<QStorageInfo> rootTwice = mounted;
  rootTwice.push_back(QStorageInfo(QStringLiteral("/")));
  for (const QList<QStorageInfo>& list : {QList<QStorageInfo>{}, withoutRoot, mounted, rootTwice}) {
    const std::vector<QStorageInfo> drives = tl::clsFileSystem::DrivesOf(list);
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(tl::clsFileSystem::RootOf(drives.front()), QStringLiteral("/"));
    long long roots = 0;
    for (const QStorageInfo& d : drives) roots += tl::clsFileSystem::RootOf(d) == QStringLiteral("/") ? 1 : 0;
    EXPECT_EQ(roots, 1) << list.size();
  }
  EXPECT_TRUE(tl::clsFileSystem().DriveName(1).startsWith(QStringLiteral("/: (")));
}

TEST(FileSystemClass, ScriptsCreateItByNameAndListFolders) {
  tl::RegisterFileSystemClass();
  const QString base = tltest::FreshDir(QStringLiteral("fs"));
  for (const char* d : {"b", "a", "c/deeper"}) QDir().mkpath(base + QLatin1Char('/') + QString::fromLatin1(d));
  tl::vbs::Engine engine;
  const QString script = QStringLiteral(
                             "Set o = CreateObject(\"Tallomir.clsFileSystem\")\n"
                             "n1 = o.BuildSubFolderList(\"%1\")\n"
                             "n2 = o.BuildSubFolderList(\"%1\")\n"
                             "first = o.Folder(1).Path\n"
                             "count = o.nFolders\n"
                             "drives = o.nDrives\n"
                             "root = o.DriveName(1)\n"
                             "outside = o.DriveName(0) & \"|\" & o.DriveName(drives + 1)\n"
                             "Set o.fso = Nothing\n"
                             "kind = TypeName(o.fso)\n")
                             .arg(base);
  ASSERT_TRUE(engine.ExecuteStatement(script)) << engine.Error().description.toStdString();
  EXPECT_EQ(engine.Eval(QStringLiteral("n1"))->ToDouble(), 3.0);
  EXPECT_EQ(engine.Eval(QStringLiteral("count"))->ToDouble(), 6.0);  // both rounds add up
  EXPECT_EQ(engine.Eval(QStringLiteral("first"))->ToString(), base + QStringLiteral("/a"));
  EXPECT_EQ(engine.Eval(QStringLiteral("drives"))->ToDouble(),
            static_cast<double>(tl::clsFileSystem().nDrives()));
  EXPECT_GE(engine.Eval(QStringLiteral("drives"))->ToDouble(), 1.0);
  EXPECT_TRUE(engine.Eval(QStringLiteral("root"))->ToString().contains(QStringLiteral(": ("))) ;
  EXPECT_EQ(engine.Eval(QStringLiteral("outside"))->ToString(), QStringLiteral("|"));
  EXPECT_EQ(engine.Eval(QStringLiteral("kind"))->ToString(), QStringLiteral("FileSystemObject"));

  // A folder without sub-folders adds nothing; a path that is no folder and an index outside
  // the lists are errors of the script.
  tl::vbs::Engine e2;
  ASSERT_TRUE(e2.ExecuteStatement(QStringLiteral("Set o = CreateObject(\"clsfilesystem\")\nn = o.BuildSubFolderList(\"%1/a\")")
                                      .arg(base)));
  EXPECT_EQ(e2.Eval(QStringLiteral("n"))->ToDouble(), 0.0);
  EXPECT_FALSE(e2.ExecuteStatement(QStringLiteral("o.BuildSubFolderList \"%1/none\"").arg(base)));
  EXPECT_EQ(e2.Error().number, 76);
  EXPECT_FALSE(e2.ExecuteStatement(QStringLiteral("x = o.Drive(0)")));
  EXPECT_EQ(e2.Error().number, 9);
  EXPECT_FALSE(e2.ExecuteStatement(QStringLiteral("Set y = CreateObject(\"No.Such.Class\")")));
  EXPECT_EQ(e2.Error().number, 429);
}

}  // namespace
