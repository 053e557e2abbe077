#pragma once
// A workbook's save: libxlsxwriter writes the whole file only as the workbook is closed
// (workbook_close), which takes seconds for a big sheet and cannot be interrupted. The save runs
// on a thread of its own (AbandonableCall, shared/AbandonableCall.h) while the calling thread
// keeps the status window alive and looks at its Cancel and at a stop signal every 20 ms; a Cancel
// or a stop returns at once, and the save left behind removes its work file when it returns (a
// program that ends meanwhile removes it as it ends: apps/brivex/main.cpp). The workbook export
// (importexport/ExportTables.cpp) and the workbook model's save (XLSave.cpp) both save here. The
// saving thread offers the test pause point (shared/TestPause.h) "Writing workbook <file>" before
// the library writes and "Workbook file written for <file>" after, before the file is in place.

#include <functional>
#include <memory>

struct lxw_workbook;

namespace tl {

class WorkFile;

enum class WorkbookSaveEnd { Saved, Failed, Cancelled };

// Writes the workbook wb (which it takes over) to the work file work (opened; the saving thread
// keeps it until the save is over). The status window says "Saving <file name>" and is kept alive
// while the save runs, its Cancel (or a stop signal) abandoning the save; with onlyWhenShown and
// no status window shown, the status window is left alone and only a stop signal abandons the
// save. Failed: the system's error number is noted in work (WorkFile::NoteError), and the
// library's code in *libraryError when given.
WorkbookSaveEnd SaveWorkbookFile(lxw_workbook* wb, const std::shared_ptr<WorkFile>& work, bool onlyWhenShown = false,
                                 int* libraryError = nullptr);

// Frees a workbook that is not to be written (a Cancel before its save), with the scratch file each
// of its sheets keeps (which the library closes only as it writes the workbook).
void DropUnwrittenWorkbook(lxw_workbook* wb);

// Waits until the workbook saves that a Cancel left running are over and their files removed.
void WaitForWorkbookSaves();
// Whether a save that a Cancel or a stop left running is still inside the workbook library: the
// program then ends without waiting for it, its work file removed (apps/brivex/main.cpp).
bool WorkbookSaveRunning();
// Called on a workbook's saving thread just before the save (tests hold a save there until their
// Cancel has come); empty for none. Returns the previous one.
std::function<void()> SetWorkbookSaveHook(std::function<void()> hook);

}  // namespace tl
