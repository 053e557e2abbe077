// The workbook model's save abandoned by the status window's Cancel while the library writes the
// file: SaveAs returns at once, cancelled, the file not written and the workbook not saved; the
// work file goes once the library's call returns, and the workbook then saves again whole. A
// Cancel flag left raised in a hidden status window (an earlier command's) abandons nothing.
#include "ExcelTestSupport.h"

#include "excel/WorkbookSaves.h"

#include "support/UnloadedClock.h"

#include <QDir>
#include <QThread>

#include <atomic>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

namespace {

using namespace tl;

class AbandonedWorkbookSave : public tltest::ExcelTest {
 protected:
  void TearDown() override {
    release_ = true;
    WaitForWorkbookSaves();
    SetWorkbookSaveHook({});
    ExcelTest::TearDown();
  }
  // Every file of the test folder, the hidden work files too.
  QStringList FilesOfTheFolder() const { return QDir(dir_).entryList(QDir::Files | QDir::Hidden | QDir::System); }
  // Holds each save on its thread, before the library writes, until the test releases it.
  void HoldSaves() {
    SetWorkbookSaveHook([this] {
      tltest::UnloadedClock guard;
      guard.start();
      while (!release_ && guard.elapsed() < 30000) QThread::msleep(5);
    });
  }
  // The times thread tid of this process went to sleep of its own accord (a wait's timeout
  // included); -1 when unknown.
  static long long SleepsOf(pid_t tid) {
    QFile f(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(24).trimmed().toLongLong();
    return -1;
  }
  // Holds each save on its thread, before the library writes, until the calling thread (tid) has
  // slept and woken in its wait for the save a few times: it has looked at the Cancel flag and
  // at a stop while the save was held.
  void HoldSavesUntilPolled(pid_t tid) {
    SetWorkbookSaveHook([tid] {
      const long long before = SleepsOf(tid);
      tltest::UnloadedClock guard;
      guard.start();
      while (before >= 0 && SleepsOf(tid) < before + 6 && guard.elapsed() < 30000) QThread::msleep(5);
    });
  }
  std::atomic<bool> release_{false};
};

TEST_F(AbandonedWorkbookSave, TheStatusWindowsCancelAbandonsTheSaveAndTheWorkbookStaysUnsaved) {
  clsExcel& ex = Started();
  ex.AttachSheet(ex.AddSheet("Data"));
  ex.Sheet->SetValue(1, 1, "Name");
  ex.Sheet->SetValue(2, 1, 42.0);
  auto book = ex.xlApp->ActiveWorkbook();
  book->saved = false;
  const QString nameBefore = book->FullName();
  const QString path = dir_ + "/Held.xlsx";

  HoldSaves();
  ShowStatus(QStringLiteral("Working"));
  status_.polls = 0;
  status_.cancelAtPoll = 1;
  QString error;
  bool cancelled = false;
  EXPECT_FALSE(book->SaveAs(path, &error, &cancelled));
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(error, "The workbook was not written: its save was cancelled");
  EXPECT_FALSE(book->saved);
  EXPECT_EQ(book->FullName(), nameBefore);
  EXPECT_FALSE(QFileInfo::exists(path));
  // The library still holds its work file; it goes once the call returns.
  ASSERT_EQ(FilesOfTheFolder().size(), 1u) << FilesOfTheFolder().join(", ").toStdString();
  EXPECT_TRUE(FilesOfTheFolder()[0].startsWith(".~")) << FilesOfTheFolder()[0].toStdString();
  EXPECT_TRUE(WorkbookSaveRunning());
  release_ = true;
  tltest::UnloadedClock clock;
  clock.start();
  while (!FilesOfTheFolder().isEmpty() && clock.elapsed() < 30000) QThread::msleep(10);
  EXPECT_EQ(FilesOfTheFolder(), QStringList());
  HideStatus();

  // The workbook saves again, whole, and is then saved.
  SetWorkbookSaveHook({});
  status_.cancelAtPoll = 0;
  error.clear();
  ASSERT_TRUE(book->SaveAs(path, &error, &cancelled)) << error.toStdString();
  EXPECT_FALSE(cancelled);
  EXPECT_TRUE(book->saved);
  EXPECT_EQ(book->FullName(), QFileInfo(path).absoluteFilePath());
  EXPECT_EQ(FilesOfTheFolder(), QStringList{"Held.xlsx"});
  const QJsonObject sheet = tltest::SheetOf(tltest::ReadBack(path), "Data");
  EXPECT_EQ(tltest::CellOf(sheet, "A1")["v"].toString(), "Name");
  EXPECT_EQ(tltest::CellOf(sheet, "A2")["v"].toDouble(), 42.0);
}

TEST_F(AbandonedWorkbookSave, ACancelFlagLeftInAHiddenStatusWindowAbandonsNothing) {
  clsExcel& ex = Started();
  ex.AttachSheet(ex.AddSheet("Data"));
  ex.Sheet->SetValue(1, 1, "Name");
  auto book = ex.xlApp->ActiveWorkbook();
  // Held until this thread has waited through a few of its looks at the Cancel flag: the save is
  // waited for, not abandoned.
  HoldSavesUntilPolled(static_cast<pid_t>(::gettid()));
  ShowStatus(QStringLiteral("Working"));
  HideStatus();
  status_.bCancel = true;
  const QString path = dir_ + "/Kept.xlsx";
  QString error;
  bool cancelled = true;
  EXPECT_TRUE(book->SaveAs(path, &error, &cancelled)) << error.toStdString();
  EXPECT_FALSE(cancelled);
  EXPECT_TRUE(book->saved);
  EXPECT_EQ(FilesOfTheFolder(), QStringList{"Kept.xlsx"});
}

}  // namespace
