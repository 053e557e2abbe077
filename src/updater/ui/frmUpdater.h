#pragma once
// The updater's window: checks the cabinet, extracts the update script into the target folder,
// runs it when the user presses Install and starts the main program again when the user presses
// Close (after the run) or Cancel. The close box starts nothing.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "updater/CabFile.h"
#include "updater/UpdateLanguage.h"
#include "updater/UpdateScript.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace tl::updater {

struct UpdaterStart {
  QString commandTail;    // the text after the program's name: "cabinet,program,folder"
  QString updaterFolder;  // the folder of the updater itself
  // Starts the program to restart (the whole text is the program); false when it could not.
  std::function<bool(const QString& program)> startProgram;
  int holdMs = 2000;  // how long both buttons stay disabled after the window shows
};

// The command line after the program's name as the one text the updater splits: a path with
// blanks given without quotes arrives in pieces, which one blank each joins again.
QString CommandTail(const QStringList& argumentsAfterProgram);

// The language code the updater uses: "Language" of section "Settings" in the per-user store
// under the updater's product name, else the machine-wide value; "EN" gives "".
QString ReadUpdaterLanguage();

class frmMain : public QWidget, public UpdateView {
 public:
  explicit frmMain(UpdaterStart start, QWidget* parent = nullptr);

  // Start-up up to the extracted script. False when the updater must end (the message was shown
  // and nothing is started).
  bool Load();
  // Shows the window with both buttons disabled for the hold time, then enables them.
  void ShowAndHold();
  // Waits nSecs seconds while window events run.
  void Delay(double nSecs);

  void cmdInstall_Click();
  void cmdCancel_Click();

  // UpdateView
  void SetStatus(const QString& text) override;
  void SetExplanation(const QString& text) override;
  void ShowMessage(const QString& text) override;

  QString Title() const;

  QGroupBox* Frame1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label3 = nullptr;
  QGroupBox* Frame3 = nullptr;
  QLabel* Picture1 = nullptr;
  QPushButton* cmdInstall = nullptr;
  QPushButton* cmdCancel = nullptr;
  QStatusBar* StatusBar = nullptr;

  clsUpdateLanguage texts;
  CabFile cab;
  QString programToRestart;
  QString targetFolder;
  QString scriptPath;
  RunOutcome lastRun;
  SwitchFaults faults;  // handed to the run (tests)

 private:
  void RestartProgram();
  UpdaterStart start_;
};

}  // namespace tl::updater
