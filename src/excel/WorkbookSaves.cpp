// A workbook's save on a thread of its own, which a Cancel or a stop may leave behind.
#include "excel/WorkbookSaves.h"

#include "shared/AbandonableCall.h"
#include "shared/AppGlobals.h"
#include "shared/LibraryLines.h"
#include "shared/Log.h"
#include "shared/TestPause.h"
#include "shared/WorkFile.h"

#include <QFileInfo>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace tl {

namespace {

// One workbook being written on its own thread: the result once done; abandoned when a Cancel
// came first, and the thread then removes the work file it wrote.
struct WorkbookSave {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;
  lxw_error result = LXW_NO_ERROR;
  int error = 0;  // the system's error number of a failed save
};

// The saves in progress and the calls that run them (AbandonableCall: a save a Cancel or a stop
// left behind that is still inside the library at the program's end ends the program with _exit,
// its work file removed, as every such call does). Elsewhere the program's end (this object's)
// waits for every save.
class WorkbookSaves {
 public:
  static WorkbookSaves& Instance() {
    static WorkbookSaves saves;
    return saves;
  }
  ~WorkbookSaves() { WaitAll(); }

  // wb writes the work file work (the thread keeps it until the save is over).
  std::shared_ptr<WorkbookSave> Start(lxw_workbook* wb, std::shared_ptr<WorkFile> work) {
    auto save = std::make_shared<WorkbookSave>();
    std::lock_guard<std::mutex> lock(m_);
    ReapFinished();
    std::function<void()> hook = hook_;
    auto run = [save, wb, work, hook]() mutable {
      lxw_error rc = LXW_NO_ERROR;
      int err = 0;
      {
        // The library's own lines about a failure stay off the error stream (this thread's
        // alone: every other line reaches it as it is written): the caller says it in its words.
        const QuietLibraryLines quiet;
        if (hook) hook();
        TestPausePoint(QStringLiteral("Writing workbook ") + work->Target());
        errno = 0;
        rc = workbook_close(wb);
        err = errno;
      }
      TestPausePoint(QStringLiteral("Workbook file written for ") + work->Target());
      std::lock_guard<std::mutex> saveLock(save->m);
      save->result = rc;
      save->error = rc == LXW_NO_ERROR ? 0 : err;
      save->done = true;
      if (save->abandoned) work->Discard();
      work.reset();
      save->cv.notify_all();
    };
    std::shared_ptr<AbandonableCall> call = AbandonableCall::Start(run);
    if (!call) run();  // no thread to be had: saved here
    else running_.push_back({save, std::move(call)});
    return save;
  }

  bool Running() {
    std::lock_guard<std::mutex> lock(m_);
    for (const Running_& r : running_) {
      std::lock_guard<std::mutex> saveLock(r.save->m);
      if (!r.save->done) return true;
    }
    return false;
  }

  void WaitAll() {
    std::vector<Running_> all;
    {
      std::lock_guard<std::mutex> lock(m_);
      all.swap(running_);
    }
    for (Running_& r : all)
      while (!r.call->WaitFor(std::chrono::milliseconds(100))) {
      }
  }

  std::function<void()> SetHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(m_);
    return std::exchange(hook_, std::move(hook));
  }

 private:
  struct Running_ {
    std::shared_ptr<WorkbookSave> save;
    std::shared_ptr<AbandonableCall> call;
  };
  // Forgets the saves that are over (m_ held).
  void ReapFinished() {
    for (auto it = running_.begin(); it != running_.end();) {
      bool done = false;
      {
        std::lock_guard<std::mutex> saveLock(it->save->m);
        done = it->save->done;
      }
      if (!done) {
        ++it;
        continue;
      }
      it = running_.erase(it);
    }
  }

  std::mutex m_;
  std::vector<Running_> running_;
  std::function<void()> hook_;
};

}  // namespace

WorkbookSaveEnd SaveWorkbookFile(lxw_workbook* wb, const std::shared_ptr<WorkFile>& work, bool onlyWhenShown,
                                 int* libraryError) {
  // A save nobody shows a status window for leaves the window (and its Cancel flag, which may be
  // an earlier command's) alone: only a stop signal abandons it then.
  const bool withStatus = !onlyWhenShown || StatusVisible();
  if (withStatus) SetStatus(std::nullopt, QStringLiteral("Saving ") + QFileInfo(work->Target()).fileName());
  WriteTraceLog(QStringLiteral("Saving workbook ") + work->Target());
  const std::shared_ptr<WorkbookSave> save = WorkbookSaves::Instance().Start(wb, work);
  std::unique_lock<std::mutex> lock(save->m);
  while (!save->cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return save->done; })) {
    lock.unlock();
    bool cancelled = false;
    if (withStatus) {
      SetStatus(std::nullopt);
      cancelled = StatusCancelled();
    } else {
      cancelled = ProgramStopRequested();
    }
    lock.lock();
    if (cancelled && !save->done) {
      save->abandoned = true;
      return WorkbookSaveEnd::Cancelled;
    }
  }
  const lxw_error result = save->result;
  const int saveError = save->error;
  lock.unlock();
  // A small workbook is saved before the first look at the window: a Cancel pressed meanwhile
  // still stops it (the file, complete but not in place, goes with its work file).
  if (withStatus ? StatusCancelled() : ProgramStopRequested()) return WorkbookSaveEnd::Cancelled;
  if (libraryError) *libraryError = result;
  if (result == LXW_NO_ERROR) return WorkbookSaveEnd::Saved;
  work->NoteError(saveError);
  return WorkbookSaveEnd::Failed;
}

void WaitForWorkbookSaves() { WorkbookSaves::Instance().WaitAll(); }

bool WorkbookSaveRunning() { return WorkbookSaves::Instance().Running(); }

std::function<void()> SetWorkbookSaveHook(std::function<void()> hook) { return WorkbookSaves::Instance().SetHook(std::move(hook)); }

void DropUnwrittenWorkbook(lxw_workbook* wb) {
  lxw_worksheet* ws = nullptr;
  LXW_FOREACH_WORKSHEET(ws, wb) {
    if (ws->optimize_tmpfile) {
      std::fclose(ws->optimize_tmpfile);
      ws->optimize_tmpfile = nullptr;
    }
  }
  lxw_workbook_free(wb);
}

}  // namespace tl
