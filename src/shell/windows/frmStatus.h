#pragma once
// The status window: the one shared, non-modal progress window of every long operation. Callers
// never open or close it; they go through ShowStatus / SetStatus / HideStatus / StatusCancelled
// (shared/AppGlobals.h), which drive this window as the installed status sink, and through
// ReshowStatus and PercentDone below.
//
// Life cycle: start-up creates the one instance (oStatusForm) but does not load it; the first use
// by the status protocol loads it (Form_Load: trace, captions of the current language, centred
// over the root main window). When a main window closes, every other window is unloaded, this one
// included: it is hidden and counts as not loaded, while the object and its public variables
// (parentForm, bCancel, bVisible) stay, and its next use loads it again with its design texts.
//
// User-interface thread only. The window is served by the single event-loop yield inside
// SetStatus, ReshowStatus and HideStatus and by the yields of the long operations; a click on
// Cancel is delivered during such a yield and only raises bCancel.

#include <QDialog>
#include <QPointer>
#include <QString>

#include "shared/AppGlobals.h"

class QCloseEvent;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tl {

class frmStatus : public QDialog, public StatusSink {
  Q_OBJECT
  // Kept by SetWindowOwner (WindowPlacement.h): the owner the window had before ShowStatus made
  // parentForm its owner, given back by HideStatus.
  Q_PROPERTY(QObject* parentWindowL MEMBER parentWindowL)

 public:
  explicit frmStatus(QWidget* parent = nullptr);
  ~frmStatus() override;

  // The main window that owns the status window while it is shown; start-up sets the root
  // window. A closed main window clears it by itself.
  QPointer<QWidget> parentForm;
  QObject* parentWindowL = nullptr;
  // bCancel and bVisible are the StatusSink's: bCancel is raised by Cancel and lowered by the
  // next ShowStatus; bVisible is the program's own record that an operation has the window up.

  // Whether the window is loaded: from its first use until it is unloaded again.
  bool IsLoaded() const { return loaded_; }

  // How an unload was asked for: the user's close box or system menu, or the program.
  enum UnloadMode { vbFormControlMenu = 0, vbFormCode = 1 };
  // The unload question: the user may close the window only while it is on the screen without an
  // operation showing it (bVisible false); the close box or system menu of a window an operation
  // shows keeps the window and is that operation's Cancel. An unload by the program always goes
  // through. cancel set keeps the window.
  void Form_QueryUnload(bool& cancel, UnloadMode unloadMode);

  // ---- Controls (inside the group box Frame1) ----
  QGroupBox* Frame1 = nullptr;
  QLabel* lblStatus1 = nullptr;      // first line: the operation's title
  QLabel* lblStatus2 = nullptr;      // second line: the message
  QProgressBar* pbar = nullptr;      // 0 to 100
  QWidget* Picture1 = nullptr;       // the strip that holds the button
  QPushButton* cmdCancel = nullptr;  // raises bCancel

  // ---- StatusSink: the visual steps of the status protocol; each loads the window first ----
  void SetUpperText(const QString& text) override;
  void SetLowerText(const QString& text) override;
  void ShowCancelButton() override;
  void SetProgressVisible(bool visible) override;
  void SetProgressValue(int percent) override;
  void SetBusyCursor(bool busy) override;
  void AttachToMainWindow(bool attach) override;
  void SetShown(bool shown) override;

 public slots:
  void cmdCancel_Click();

 protected:
  // A close from the window system (spontaneous) is the user's; any other is the program's.
  void closeEvent(QCloseEvent* event) override;
  // Escape never hides the window behind the running operation's back: it is the Cancel button
  // while that button shows.
  void reject() override;

 private:
  void EnsureLoaded();
  void Form_Load();
  // The controls' design state, which every (re)load starts from.
  void ResetToDesign();

  bool loaded_ = false;
  bool attached_ = false;  // owned by its main window (or the modal dialog) as AttachToMainWindow made it
};

// Shows the status window again after an operation hid it in between: bVisible set, window shown,
// one yield to the event loop. Nothing without a status window.
void ReshowStatus();

// The percentage done for a progress bar: 0 when done or total is 0 or less, 100 when done
// reaches total, else done / total * 100 unrounded.
double PercentDone(double done, double total);

}  // namespace tl
