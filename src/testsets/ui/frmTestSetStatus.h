#pragma once
// The stand-alone test-set status window of the wizard's runs: the overall line and bar of a
// batch, the two texts and bar of the current operation, the completion line, Cancel, and the
// status page of the set being run. Reached through the relays (it registers itself as the status
// window while it exists) and the procedures below; it is never modal.

#include "testsets/TestSetStatus.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tl {

class WebView;

class frmTestSetStatus : public QDialog, public TestSetStatusDisplay {
  Q_OBJECT

 public:
  explicit frmTestSetStatus(QWidget* parent = nullptr);
  ~frmTestSetStatus() override;

  bool Initialize();
  void UpdateStatus(const std::optional<QString>& m1, const std::optional<QString>& m2, int pc) override;
  void UpdateTestSetProgress(int pc) override;
  void ShowStatusPage(const ts::clsTestSet& set) override;

  QGroupBox* frameStatus;
  QGroupBox* frameOverall;
  QGroupBox* frameCurrent;
  QGroupBox* frameBrowserStatus;
  QLabel* Label1[3];
  QProgressBar* ProgressBar1;
  QProgressBar* ProgressBar2;
  QLabel* lblComplete;
  QPushButton* cmdDone;
  WebView* WebBrowserStatus;
};

// Shows the status window, creating it centred on the screen (owned by owner when given) when it
// does not exist; an existing window keeps its place, texts and cancel state.
void ShowStatusWindow(QWidget* owner = nullptr);
void CloseStatusWindow();
frmTestSetStatus* StatusWindow();
// Set i of n (named name) running: the overall bar, the completion line cleared, "&Cancel", and
// the overall line. Nothing when n is 0 or the window does not exist.
void ShowOverallProgress(const QString& name, int i, int n);
// The status page of set, or with set == nullptr the completion page. Nothing without the window.
void ShowTestSetStatusPage(const ts::clsTestSet* set);

}  // namespace tl
