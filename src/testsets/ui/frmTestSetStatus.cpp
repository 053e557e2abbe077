/*
 * Shows the progress of a test-set run in one modeless window, held in g_statusForm and reached
 * through the free functions at the end. ShowStatusWindow creates or raises it, the update
 * functions fill its labels, bars and web page, and CloseStatusWindow destroys it. The run and the
 * window share a thread, so UpdateStatus and UpdateTestSetProgress process waiting events to keep
 * it painted and its Cancel button working. Cancel only sets bCancel, which the run has to poll.
 */
#include "testsets/ui/frmTestSetStatus.h"

#include "shared/ui/WebView.h"
#include "data/ado/StatementPoll.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/startup/ShellGlobals.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tl {

namespace {

// A QPointer, because the owner deletes the form as its child; the pointer then turns null instead
// of dangling.
QPointer<frmTestSetStatus> g_statusForm;

// Handles pending events for up to 50 ms. Slots, the Cancel click among them, can run inside this
// call, so callers must expect state to change across it.
void Yield() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

}  // namespace

frmTestSetStatus::frmTestSetStatus(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmTestSetStatus"));
  setWindowTitle(QStringLiteral("Test Set Status"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::Tool);
  setModal(false);
  // Closing the window only hides it; the object lives on until CloseStatusWindow or its owner
  // deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);

  frameStatus = new QGroupBox(this);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(frameStatus);
  auto* v = new QVBoxLayout(frameStatus);

  frameOverall = new QGroupBox(frameStatus);
  auto* vo = new QVBoxLayout(frameOverall);
  // Label1[2] is the overall line; 0 and 1 below are the two message lines of the current set.
  Label1[2] = new QLabel(frameOverall);
  ProgressBar2 = new QProgressBar(frameOverall);
  ProgressBar2->setRange(0, 100);
  ProgressBar2->setValue(0);
  vo->addWidget(Label1[2]);
  vo->addWidget(ProgressBar2);
  v->addWidget(frameOverall);

  frameCurrent = new QGroupBox(frameStatus);
  auto* vc = new QVBoxLayout(frameCurrent);
  Label1[0] = new QLabel(frameCurrent);
  Label1[1] = new QLabel(frameCurrent);
  ProgressBar1 = new QProgressBar(frameCurrent);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  vc->addWidget(Label1[0]);
  vc->addWidget(Label1[1]);
  vc->addWidget(ProgressBar1);
  v->addWidget(frameCurrent);

  auto* row = new QHBoxLayout;
  lblComplete = new QLabel(frameStatus);
  cmdDone = new QPushButton(QStringLiteral("Cancel"), frameStatus);
  cmdDone->setObjectName(QStringLiteral("cmdDone"));
  row->addWidget(lblComplete, 1);
  row->addWidget(cmdDone);
  v->addLayout(row);

  frameBrowserStatus = new QGroupBox(frameStatus);
  auto* vb = new QVBoxLayout(frameBrowserStatus);
  WebBrowserStatus = new WebView(frameBrowserStatus);
  vb->addWidget(WebBrowserStatus);
  v->addWidget(frameBrowserStatus, 1);

  for (int i = 0; i < 3; ++i) Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
  lblComplete->setObjectName(QStringLiteral("lblComplete"));
  resize(520, 560);

  // The request is only noted: the running operation sees it at its next poll.
  connect(cmdDone, &QPushButton::clicked, this, [this] { bCancel = true; });
  // Its Cancel is clicked while the run's statements hold other input back: the click comes to
  // the window object first, judged by the widget it shows.
  ado::SetWindowObjectResolver(&TopLevelWidgetOfWindowObject);
  // Makes this the registered status window; the destructor takes the registration back.
  SetTestSetStatusWindow(this);
}

frmTestSetStatus::~frmTestSetStatus() {
  // Only its own registration is removed, so a window registered later keeps its place.
  if (TestSetStatusWindow() == this) SetTestSetStatusWindow(nullptr);
}

bool frmTestSetStatus::Initialize() {
  bCancel = false;
  LocalizeShellForm(this);
  return true;
}

// A message without a value leaves its label as it is, while an empty string clears it. The
// progress step is passed on to UpdateTestSetProgress.
void frmTestSetStatus::UpdateStatus(const std::optional<QString>& m1, const std::optional<QString>& m2, int pc) {
  if (m1) Label1[0]->setText(*m1);
  if (m2) Label1[1]->setText(*m2);
  UpdateTestSetProgress(pc);
  Yield();
}

void frmTestSetStatus::UpdateTestSetProgress(int pc) {
  // The new value depends on the bar's present value as well as on pc, so pc need not be what the
  // bar shows.
  ProgressBar1->setValue(NextProgressValue(ProgressBar1->value(), pc));
  Yield();
}

// The page is first written to a file for this set, and the browser then loads that file.
void frmTestSetStatus::ShowStatusPage(const ts::clsTestSet& set) {
  WebBrowserStatus->load(QUrl::fromLocalFile(WriteTestSetStatusPage(set)));
}

frmTestSetStatus* StatusWindow() { return g_statusForm.data(); }

// An existing window is only shown and raised; owner matters just for the first call, which
// creates the form.
void ShowStatusWindow(QWidget* owner) {
  if (g_statusForm) {
    g_statusForm->show();
    g_statusForm->raise();
    g_statusForm->activateWindow();
    return;
  }
  auto* form = new frmTestSetStatus(owner);
  // Stored before the form is shown, so code that runs during showing already finds it through
  // StatusWindow.
  g_statusForm = form;
  PositionForm(form, 0, nullptr);
  form->Initialize();
  form->show();
}

void CloseStatusWindow() {
  if (!g_statusForm) return;
  frmTestSetStatus* form = g_statusForm.data();
  // Cleared before hiding and deleting, so anything called meanwhile finds no window. Deletion is
  // immediate: a pointer obtained earlier from StatusWindow is invalid afterwards.
  g_statusForm = nullptr;
  form->hide();
  delete form;
}

void ShowOverallProgress(const QString& name, int i, int n) {
  frmTestSetStatus* w = g_statusForm.data();
  // Without a window there is nothing to update, and with n at 0 there is no share to work out.
  if (!w || n == 0) return;
  w->ProgressBar2->setValue(OverallPercent(i, n));
  w->lblComplete->clear();
  w->cmdDone->setText(QStringLiteral("&Cancel"));
  w->Label1[2]->setText(OverallProgressLine(name, i, n));
}

// With a set, shows that set's page; with null, the page at TestSetStatusCompletePath. Does
// nothing while no window exists.
void ShowTestSetStatusPage(const ts::clsTestSet* set) {
  frmTestSetStatus* w = g_statusForm.data();
  if (!w) return;
  if (set) w->ShowStatusPage(*set);
  else w->WebBrowserStatus->load(QUrl::fromLocalFile(TestSetStatusCompletePath()));
}

}  // namespace tl
