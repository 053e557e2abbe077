#pragma once
// src/updater (tl_updater, on tl_shared and tl_cab only, no widgets) is the engine of the separate
// program update (apps/update, installed beside brivex), which the update check starts with
// "cabinet,program,folder": the cabinet object (CabFile.h, over shared/cab/CabStream.h), the texts
// (UpdateLanguage.h), the "reg" check (RegisterServer.h) and the update script (here). Its window
// is ui/frmUpdater.h (tl_updater_ui).
//
// The update script ("update.scp") and the install it describes.
//
// A run never leaves a half-installed program. Every "copy" line extracts into a staging folder
// inside the target folder (so the final moves are renames on one file system), and "reg" checks
// load the staged library. Only when every line succeeded does the switch-over begin: a journal
// naming every file is written and synced first, then each old file is moved aside into a backup
// folder and the new one moved in. A failure during the switch puts every old file back; a
// switch cut off (the updater killed, the machine down) is found by the journal at the next start
// (RecoverInterruptedUpdate) and rolled back the same way. The old files are removed only once
// all new ones are in place.
//
// Nothing is written outside the target folder: a "copy" destination outside it fails its line.

#include <QString>
#include <QStringList>

#include <functional>

#include "updater/CabFile.h"
#include "updater/UpdateLanguage.h"

namespace tl::updater {

// Where a run shows its progress; the window implements it, tests record it.
class UpdateView {
 public:
  virtual ~UpdateView() = default;
  virtual void SetStatus(const QString& text) = 0;       // the status bar's first panel
  virtual void SetExplanation(const QString& text) = 0;  // Label1
  virtual void ShowMessage(const QString& text) = 0;     // a message box with OK
};

// Ways to break a switch-over on purpose (tests); empty members do nothing.
struct SwitchFaults {
  // Replaces rename(2) for the switch's renames; number counts them from 1.
  std::function<int(int number, const char* from, const char* to)> rename;
  // Called after each successful rename of the switch (a test may end the process here).
  std::function<void(int number)> afterRename;
};

struct RunOutcome {
  bool opened = false;     // the script could be read
  bool installed = false;  // every line succeeded and the new files are in place
  int failedLines = 0;
};

class UpdateScript {
 public:
  UpdateScript(CabFile& cab, QString targetFolder, const clsUpdateLanguage& texts, UpdateView& view);
  ~UpdateScript();
  UpdateScript(const UpdateScript&) = delete;
  UpdateScript& operator=(const UpdateScript&) = delete;

  // Runs the script file: every line staged and checked, then the switch-over when all
  // succeeded. Ends with "Update Complete" or, after a failed line, with "completed with errors"
  // and nothing installed.
  RunOutcome Run(const QString& scriptPath);

  // One trimmed command line: macros replaced, fields split, the command dispatched.
  void ProcessScriptLine(const QString& lin);
  bool CopyCabFile(const QString& cabItem, const QString& sDest);
  bool RegCabFile(const QString& cabItem, bool bFlag);

  // The line with the macros "$app$", "$win$", "$winsys$" and "$mydocs$" replaced.
  QString ReplaceMacros(const QString& line) const;

  SwitchFaults faults;

 private:
  QString StagingFolder();
  bool SwitchOver(QString& why);
  void DiscardStaging();

  CabFile& cab_;
  QString target_;       // as given: the value of "$app$"
  QString targetClean_;  // absolute, cleaned
  const clsUpdateLanguage& texts_;
  UpdateView& view_;
  QString staging_;
  int failures_ = 0;
};

// Whether the updater may write the target folder (an installed program needs root).
bool CanWriteFolder(const QString& folder);

// Finishes or rolls back a switch-over that was cut off, and removes staging folders a killed
// run left. Returns what it did (empty when there was nothing to do), for the trace.
QString RecoverInterruptedUpdate(const QString& targetFolder);

// The names the install uses inside the target folder.
inline constexpr char kJournalName[] = ".tlupdate-journal";
inline constexpr char kStagingPrefix[] = ".tlupdate-stage-";
inline constexpr char kBackupPrefix[] = ".tlupdate-old-";

}  // namespace tl::updater
