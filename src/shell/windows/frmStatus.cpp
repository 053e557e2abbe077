#include "shell/windows/frmStatus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

#include "data/ado/StatementPoll.h"
#include "shared/Log.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/startup/ShellGlobals.h"

namespace tl {

namespace {

// Design geometry in twips: (left, top, width, height).
struct StatusBox {
  int left, top, width, height;
};
constexpr StatusBox kStatusForm{0, 0, 8895, 3420};
constexpr StatusBox kStatusFrame1{120, 120, 8655, 3195};
constexpr StatusBox kLblStatus1{420, 360, 7875, 615};
constexpr StatusBox kLblStatus2{420, 1140, 7875, 555};
constexpr StatusBox kPbar{300, 1920, 7995, 375};
constexpr StatusBox kPicture1{3720, 2520, 1275, 435};
constexpr StatusBox kCmdCancel{0, 0, 1215, 375};

void PlaceStatus(QWidget* w, const StatusBox& b) {
  w->setGeometry(TwipsToPixels(b.left), TwipsToPixels(b.top), TwipsToPixels(b.width), TwipsToPixels(b.height));
}

// The widget a window-system window shows: the top-level widget whose window it is.
QObject* WidgetOfWindowObject(QObject* windowObject) {
  auto* window = qobject_cast<QWindow*>(windowObject);
  if (!window) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowHandle() == window) return w;
  return nullptr;
}

}  // namespace

frmStatus::frmStatus(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmStatus"));
  // Cancel must reach this window while a long statement runs (everything else waits then).
  ado::SetStatusWindowObject(this);
  ado::SetWindowObjectResolver(&WidgetOfWindowObject);
  // A fixed dialog: title and close box, no minimise or maximise button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);
  setFixedSize(TwipsToPixels(kStatusForm.width), TwipsToPixels(kStatusForm.height));

  Frame1 = new QGroupBox(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  PlaceStatus(Frame1, kStatusFrame1);

  lblStatus1 = new QLabel(Frame1);
  lblStatus1->setObjectName(QStringLiteral("lblStatus1"));
  lblStatus1->setWordWrap(true);
  lblStatus1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PlaceStatus(lblStatus1, kLblStatus1);

  lblStatus2 = new QLabel(Frame1);
  lblStatus2->setObjectName(QStringLiteral("lblStatus2"));
  lblStatus2->setWordWrap(true);
  lblStatus2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PlaceStatus(lblStatus2, kLblStatus2);

  pbar = new QProgressBar(Frame1);
  pbar->setObjectName(QStringLiteral("pbar"));
  pbar->setRange(0, 100);
  PlaceStatus(pbar, kPbar);

  Picture1 = new QWidget(Frame1);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  PlaceStatus(Picture1, kPicture1);

  cmdCancel = new QPushButton(Picture1);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  connect(cmdCancel, &QPushButton::clicked, this, &frmStatus::cmdCancel_Click);

  ResetToDesign();
}

frmStatus::~frmStatus() {
  // The protocol must never reach a window that is gone.
  if (CurrentStatusSink() == this) SetStatusSink(nullptr);
  ado::SetStatusWindowObject(nullptr);
}

void frmStatus::ResetToDesign() {
  setWindowTitle(QStringLiteral("Processing..."));
  setCursor(Qt::BusyCursor);
  lblStatus1->setText(QStringLiteral("Label1"));
  lblStatus2->setText(QStringLiteral("Label1"));
  pbar->setValue(0);
  pbar->setVisible(true);
  cmdCancel->setText(QStringLiteral("&Cancel"));
  PlaceStatus(cmdCancel, kCmdCancel);
}

void frmStatus::EnsureLoaded() {
  if (loaded_) return;
  ResetToDesign();
  loaded_ = true;
  Form_Load();
}

void frmStatus::Form_Load() {
  WriteTraceLog(QStringLiteral("frmStatus_Load"));
  LocalizeShellForm(this);
  WriteTraceLog(QStringLiteral("frmStatus localized"));
  PositionForm(this, 0, oMainForm.data());
}

void frmStatus::closeEvent(QCloseEvent* event) {
  bool cancel = false;
  Form_QueryUnload(cancel, event->spontaneous() ? vbFormControlMenu : vbFormCode);
  if (cancel) {
    event->ignore();
    return;
  }
  event->accept();
  if (attached_) AttachToMainWindow(false);
  loaded_ = false;
}

void frmStatus::Form_QueryUnload(bool& cancel, UnloadMode unloadMode) {
  WriteTraceLog(QStringLiteral("frmStatus_QueryLoad"));
  if (unloadMode == vbFormControlMenu && !(isVisible() && !bVisible)) {
    cancel = true;
    // The close box of the window an operation shows stops that operation, as its Cancel does.
    if (bVisible && cmdCancel && cmdCancel->isVisible()) cmdCancel_Click();
  }
}

// Pressed while a macro, a test set or a script runs, the Cancel stops that run at once, whatever
// step of its command is on (or between steps): the run's next line never comes.
void frmStatus::cmdCancel_Click() {
  WriteTraceLog(QStringLiteral("frmStatus: Cancel"));
  bCancel = true;
  if (ado::CancellableRunOpen()) ado::CancelWhatRuns();
}

void frmStatus::reject() {
  if (cmdCancel && cmdCancel->isVisible()) cmdCancel_Click();
}

void frmStatus::SetUpperText(const QString& text) {
  EnsureLoaded();
  lblStatus1->setText(text);
}

void frmStatus::SetLowerText(const QString& text) {
  EnsureLoaded();
  lblStatus2->setText(text);
}

void frmStatus::ShowCancelButton() {
  EnsureLoaded();
  // The button's place is the left edge of its strip.
  cmdCancel->move(0, 0);
  cmdCancel->setVisible(true);
}

void frmStatus::SetProgressVisible(bool visible) {
  EnsureLoaded();
  pbar->setVisible(visible);
}

void frmStatus::SetProgressValue(int percent) {
  EnsureLoaded();
  // A value outside the bar's range is refused and the bar stays where it was.
  if (percent < pbar->minimum() || percent > pbar->maximum()) return;
  pbar->setValue(percent);
}

void frmStatus::SetBusyCursor(bool busy) {
  EnsureLoaded();
  setCursor(busy ? Qt::WaitCursor : Qt::ArrowCursor);
}

void frmStatus::AttachToMainWindow(bool attach) {
  EnsureLoaded();
  // A command started from a modal dialog runs while that dialog is still on the screen; the
  // window system's input would not reach a window the dialog blocks, Cancel included. Owned by
  // the dialog the window is not blocked by it.
  QWidget* owner = parentForm.data();
  if (QWidget* modal = QApplication::activeModalWidget(); attach && modal && modal != this) owner = modal;
  if (attach && attached_) {
    // Attached already: showing the window again may have given it another owner.
    QWindow* win = windowHandle();
    QWidget* ownerWindow = owner ? owner->window() : nullptr;
    if (win && ownerWindow && ownerWindow != this && ownerWindow->windowHandle() &&
        win->transientParent() != ownerWindow->windowHandle())
      win->setTransientParent(ownerWindow->windowHandle());
    return;
  }
  if (attach == attached_) return;
  attached_ = attach;
  SetWindowOwner(this, owner, attach);
}

void frmStatus::SetShown(bool shown) {
  EnsureLoaded();
  if (shown) {
    show();
    raise();
    // Shown again by SetStatus after a HideStatus in the middle of an operation: owned as
    // ShowStatus owns it, or a modal dialog on the screen would keep its Cancel out of reach.
    AttachToMainWindow(true);
  } else {
    hide();
  }
}

void ReshowStatus() {
  StatusSink* w = CurrentStatusSink();
  if (!w) return;
  w->bVisible = true;
  w->SetShown(true);
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

double PercentDone(double done, double total) {
  if (done <= 0 || total <= 0) return 0;
  if (done >= total) return 100;
  return done / total * 100.0;
}

}  // namespace tl
