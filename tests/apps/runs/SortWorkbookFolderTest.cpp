// The Sort that keeps its table and copies it to a workbook, run unattended where the workbook
// cannot be written: the data folder (where the workbooks go) a small file system that fills
// before the workbook is whole, or a read-only one. The run ends with 1 and its error stream says
// why once, after the macro's line; the sorted table is kept.
#include "apps/runs/RunSandbox.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <sqlite3.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

namespace sortworkbookfolder {
namespace {

QString W(const char* s) { return QString::fromUtf8(s); }

// The program run unattended (--quit-after-start) on the macro's lines in a sandbox of its own,
// its data folder the small file system; its exit status (-1 when a signal ended it) and output.
struct FolderRun {
  QString work = tltest::FreshDir(W("sortfolder"));
  QString output;
  QString DataFolder() const { return work + W("/home/Documents/Tallomir For Ruvari"); }

  int Run(const QString& db, const QStringList& lines, const char* options, bool readOnly) {
    for (const char* sub : {"home/Documents/Tallomir For Ruvari", "config/Quenterra", "tmp", "machine", "runtime"})
      QDir().mkpath(work + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(work + W("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    tltest::WriteFile(work + W("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"), "[settings]\nfirstrun=0\nlogging=0\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(W("CI"));
    env.insert(W("HOME"), work + W("/home"));
    env.insert(W("XDG_CONFIG_HOME"), work + W("/config"));
    env.insert(W("XDG_DATA_HOME"), work + W("/home/.local/share"));
    env.insert(W("XDG_CACHE_HOME"), work + W("/home/.cache"));
    env.insert(W("XDG_DOCUMENTS_DIR"), work + W("/home/Documents"));
    env.insert(W("XDG_RUNTIME_DIR"), work + W("/runtime"));
    env.insert(W("TMPDIR"), work + W("/tmp"));
    env.insert(W("TALLOMIR_MACHINE_DIR"), work + W("/machine"));
    env.insert(W("QT_QPA_PLATFORM"), W("offscreen"));
    env.insert(W("TL_OPEN_WORKBOOKS"), W("0"));
    env.insert(W("QTWEBENGINE_CHROMIUM_FLAGS"), W("--no-sandbox --disable-gpu"));
    env.insert(W("ASAN_OPTIONS"), W("detect_leaks=0:new_delete_type_mismatch=0"));
    const QString macro =
        tltest::WriteFile(work + W("/run.tl"), (QStringList{W("' ----- Tallomir Macro")} + lines).join(W("\r\n")).toUtf8() + "\r\n");
    return runs::RunWithSmallFolder({QFile::encodeName(tltest::BrivexProgram()), "--quit-after-start", QFile::encodeName(db),
                                     QFile::encodeName(macro)},
                                    env, work, DataFolder(), options, readOnly, output);
  }
};

TEST(SortWorkbookFolder, AWorkbookThatCannotBeWrittenIsSaidAndFailsTheRun) {
  struct Case {
    const char* label;
    bool readOnly;
    const char* said;  // %1: the workbook's path
  } cases[] = {
      {"full disk", false, "The disk is full: %1 could not be written; nothing was changed."},
      {"read-only folder", true, "cannot be written ("},
  };
  {
    const QString probe = tltest::FreshDir(W("sortmountprobe"));
    if (!runs::PrivateMountsWork(probe)) GTEST_SKIP() << "no mount namespace of its own can be made here (not root, or a container that forbids it)";
  }
  for (const Case& c : cases) {
    FolderRun run;
    const QString db = run.work + W("/Sort.db");
    {
      sqlite3* h = nullptr;
      ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(h,
                             "CREATE TABLE Mid (id INTEGER, cust TEXT, amount DOUBLE, memo TEXT); "
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                             "INSERT INTO Mid SELECT i, 'C' || (i % 997), i * 1.25, 'memo ' || i FROM n;",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(h);
    }
    const int status = run.Run(db,
                               {W("tlm.Sort \"Mid\", Array(\"\",\"cust\"), Array(\"\",\"id\",\"cust\",\"amount\",\"memo\"), True, True")},
                               "size=64k", c.readOnly);
    EXPECT_EQ(status, 1) << c.label << "\n" << run.output.toStdString();
    const QString book = run.DataFolder() + W("/Book1.xlsx");
    const QString said = QString::fromUtf8(c.said).contains(W("%1")) ? QString::fromUtf8(c.said).arg(book) : QString::fromUtf8(c.said);
    EXPECT_EQ(run.output.count(said), 1) << c.label << "\n" << run.output.toStdString();
    EXPECT_EQ(run.output.count(W("run.tl line 2: ")), 1) << c.label << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(W("Workbook written"))) << c.label;
    // The sorted table is kept.
    EXPECT_EQ(runs::SqlValue(db, W("SELECT COUNT(*) FROM MidSorted")), W("20000")) << c.label;
  }
}

}  // namespace
}  // namespace sortworkbookfolder
