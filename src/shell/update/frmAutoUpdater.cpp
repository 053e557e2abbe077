/*
 * Drives one update check from window to updater. GetFile starts a transfer and keeps a
 * continuation; when the transfer ends, OnTransferFinished records the outcome and runs it.
 * CheckForUpdates reads the fetched page and either shows an offer or closes the window, and
 * Download with AfterDownload fetches, checks and places the cabinet before StartUpdater launches
 * the updater and ends the program. bCancelRequested and bTransferOK carry the outcome between
 * these steps. Paths that end the check go through Unload, and closeEvent does the clearing up.
 */
#include "shell/update/frmAutoUpdater.h"

#include <QCoreApplication>

#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QStatusBar>
#include <QVBoxLayout>

#include <utility>

#include "shared/PersonText.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/language/clsLanguage.h"
#include "shell/startup/ShellGlobals.h"
#include "shell/update/AutoUpdate.h"
#include "shell/update/UpdateCabinet.h"
#include "shell/update/UpdateTransfer.h"

namespace tl {

namespace {

// Design size in twips: labels in a group box on the left, the buttons on the right, the status
// bar along the bottom.
constexpr int kFormWidth = 6975;
constexpr int kFormHeight = 2490;

// A guarded pointer, so it turns null by itself if the window is destroyed by some route that
// never reaches closeEvent.
QPointer<frmAutoUpdater>& LoadedWindow() {
  static QPointer<frmAutoUpdater> window;
  return window;
}

QString LanguagePrefixNow() { return oLanguage ? oLanguage->lPrefix : QString(); }

QLabel* CentredLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  // The texts carry what a web server sent; they are shown as they are, never as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The one text the user sees for a failed check or a failed download; the exact reason goes to the
// trace log instead.
QString TransmissionError() {
  return GetMessageText(488, QStringLiteral("Transmission error. Please try again later."));
}

}  // namespace

// Null as soon as the window starts closing, even though the object itself lives on until the
// event loop deletes it.
frmAutoUpdater* LoadedAutoUpdater() { return LoadedWindow().data(); }

frmAutoUpdater::frmAutoUpdater(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAutoUpdater"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Closing deletes the window from the event loop and not at once, so methods here may still
  // finish their work after Unload.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(QStringLiteral("Automatic Updates"));
  // A twip is 1/1440 inch, so at 96 dpi 6975 by 2490 twips come to 465 by 166 pixels.
  setFixedSize(TwipsToPixels(kFormWidth), TwipsToPixels(kFormHeight));

  Frame1 = new QGroupBox(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Label1 = CentredLabel(Frame1, "Label1");
  Label2 = CentredLabel(Frame1, "Label2");
  Label3 = CentredLabel(Frame1, "Label3");
  auto* labels = new QVBoxLayout(Frame1);
  labels->addWidget(Label1);
  labels->addWidget(Label2);
  labels->addWidget(Label3);

  cmdOK = new QPushButton(this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  // QDialog makes its push buttons auto-default; without this, Enter could press one the user
  // never chose.
  cmdOK->setAutoDefault(false);
  cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  cmdCancel->setAutoDefault(false);
  auto* buttons = new QVBoxLayout();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  buttons->addStretch(1);

  Status = new QStatusBar(this);
  Status->setObjectName(QStringLiteral("Status"));
  Status->setSizeGripEnabled(false);

  auto* body = new QHBoxLayout();
  body->addWidget(Frame1, 1);
  body->addLayout(buttons);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(TwipsToPixels(120), TwipsToPixels(120), TwipsToPixels(120), 0);
  outer->addLayout(body, 1);
  outer->addWidget(Status);

  connect(cmdOK, &QPushButton::clicked, this, &frmAutoUpdater::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmAutoUpdater::cmdCancel_Click);

  // A child of the window: it is deleted with it, and its destructor drops a running transfer
  // without Finished and removes the unfinished file.
  transfer_ = new UpdateTransfer(this);
  connect(transfer_, &UpdateTransfer::Requesting, this,
          [this] { SetPane(GetMessageText(493, QStringLiteral("Requesting"))); });
  connect(transfer_, &UpdateTransfer::Receiving, this, [this](int chunk, qint64 bytes) {
    BytesReceived = bytes;
    if (TransferMode == 2) {
      SetPane(GetMessageText(498, QStringLiteral("Reading block ")) + QString::number(chunk));
    } else if (updateSize_ > 0) {
      // The percentage is cut, not rounded: 51200 of 204800 bytes gives 25, and 999 of 1000 gives
      // 99. The arithmetic is in double, so large byte counts cannot overflow.
      SetPane(GetMessageText(500, QStringLiteral("Download status: ")) +
              QString::number(static_cast<qint64>(100.0 * static_cast<double>(bytes) / updateSize_)) +
              QStringLiteral("%"));
    } else {
      // No size on the page: no percentage to tell; the download goes on.
      SetPane(GetMessageText(499, QStringLiteral("Download status: 0%")));
    }
  });
  connect(transfer_, &UpdateTransfer::Finished, this, &frmAutoUpdater::OnTransferFinished);

  // A check begun while start-up waits for it says nothing when there is nothing to offer.
  bSilent = bAutoUpdateBusy;
  LoadedWindow() = this;
  LocalizeShellForm(this);
}

frmAutoUpdater::~frmAutoUpdater() {
  // Compared first, so that a window dying late does not unregister a newer one that has taken its
  // place.
  if (LoadedWindow() == this) LoadedWindow() = nullptr;
}

QString frmAutoUpdater::StatusText() const { return Status->currentMessage(); }

void frmAutoUpdater::SetPane(const QString& text) { Status->showMessage(text); }

// ---- Transfers ----

void frmAutoUpdater::GetFile(const QString& strUrl, const QString& LocalFile, bool bAscii, std::function<void()> then) {
  cmdOK->setEnabled(false);
  cmdCancel->setEnabled(true);
  // The fragment is the administrator's note to the check (allowed cabinet hosts); it is no part
  // of the request.
  const QString requested = strUrl.section(QLatin1Char('#'), 0, 0);
  // The number runs from 0 to 9999 and is drawn afresh for each request.
  const QString address = UpdateRequestAddress(requested, static_cast<int>(QRandomGenerator::global()->bounded(10000)));
  // Kept with its fragment, because CheckForUpdates needs it to judge the cabinet's address. The
  // cabinet's own download is binary and leaves it alone.
  if (bAscii) pageAddress_ = strUrl;
  TransferMode = bAscii ? 2 : 1;
  TargetFile = LocalFile.isEmpty() ? JoinPath(TempFolder, QStringLiteral("xltempfile.bin")) : LocalFile;
  if (RequestType == 2) {
    const QString lead = LocalFile.contains(QLatin1String(".cab"), Qt::CaseInsensitive)
                             ? GetMessageText(502, QStringLiteral("Downloading "))
                             : GetMessageText(503, QStringLiteral("Checking for "));
    Label1->setText(lead + AppTitle + QStringLiteral(" updates..."));
  }
  bCancelRequested = false;
  // Tracked here and not read from transfer_, since a refused address counts as busy too, though
  // it never reaches transfer_.
  bTransferBusy = true;
  bTransferOK = false;
  BytesReceived = 0;
  then_ = std::move(then);
  WriteTraceLog(QStringLiteral("frmAutoUpdater: GetFile ") + address);
  if (!IsSafeUpdateAddress(requested)) {
    // Refused like a failed transfer, from the event loop as a transfer would end.
    WriteTraceLog(QStringLiteral("frmAutoUpdater: refused: neither https nor on this machine: ") + requested);
    // The window is the timer's context, so the call is dropped if the window is deleted first; if
    // it has merely closed, then_ is empty and nothing continues.
    QTimer::singleShot(0, this, [this] { OnTransferFinished(false); });
    return;
  }
  transfer_->Start(address, TargetFile, bAscii, CurrentUpdaterHooks().transferTimeoutMs);
}

void frmAutoUpdater::OnTransferFinished(bool ok) {
  bTransferBusy = false;
  // A cancel counts as a failure whatever the transfer itself reports.
  bTransferOK = ok && !bCancelRequested;
  if (!bTransferOK) WriteTraceLog(QStringLiteral("frmAutoUpdater: transfer failed: ") + transfer_->ErrorText());
  SetPane(GetMessageText(505, QStringLiteral("Ready")));
  // Both buttons stay off until the continuation decides what the user may do next;
  // CheckForUpdates enables them again for an offer.
  cmdOK->setEnabled(false);
  cmdCancel->setEnabled(false);
  // The continuation is moved out before it runs: it may reach Unload, whose closeEvent empties
  // then_, and that would destroy the function while it is executing.
  if (auto then = std::exchange(then_, {})) then();
}

bool frmAutoUpdater::ScanFile(const QString& LocalFile, bool& bFree, QString& sVersion, QString& sLatestVersion,
                              QString& sUrl, int32_t& nSize) {
  // The outputs are filled in by degrees: an unreadable page changes none of them, sLatestVersion
  // changes only if the page names a latest version, and nSize only for an offer. Callers should
  // therefore set them beforehand.
  const UpdatePageScan scan = ScanUpdatePageFile(LocalFile);
  if (scan.result == UpdatePageScan::Result::Unreadable) return false;
  bFree = scan.bFree;
  sVersion = scan.sVersion;
  sUrl = scan.sUrl;
  if (scan.bHasLatest) sLatestVersion = scan.sLatestVersion;
  if (scan.result == UpdatePageScan::Result::Offer) nSize = scan.nSize;
  return scan.result == UpdatePageScan::Result::Offer;
}

// ---- The check ----

void frmAutoUpdater::CheckForUpdates() {
  // Written before the outcome is looked at, so cancelled and failed checks are recorded as well.
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("LastAutoUpdate"), Variant(TodayDayNumber()));
  // Must come before the bTransferOK test: a cancel also leaves bTransferOK false and would
  // otherwise be reported as a transmission error.
  if (bCancelRequested) {
    // The user stopped the check: nothing was learnt, so nothing is claimed either way.
    WriteTraceLog(QStringLiteral("frmAutoUpdater: check cancelled"));
    hide();
    QFile::remove(TargetFile);
    Unload();
    return;
  }
  if (!bTransferOK) {
    FailCheck(QStringLiteral("the update page could not be fetched: ") + transfer_->ErrorText());
    return;
  }
  const UpdatePageScan scan = ScanUpdatePageFile(TargetFile);
  if (scan.result == UpdatePageScan::Result::Unreadable) {
    FailCheck(QStringLiteral("the update page cannot be read: ") + scan.problem);
    return;
  }

  QString why;
  // Only a free offer leads to a download that is then run, so its address is judged here, before
  // the user sees any offer.
  if (scan.result == UpdatePageScan::Result::Offer && scan.bFree && !IsAllowedCabinetAddress(scan.sUrl, pageAddress_, &why)) {
    FailCheck(QStringLiteral("the update page offers a cabinet it may not: ") + why);
    return;
  }

  if (scan.result == UpdatePageScan::Result::Offer) {
    cmdOK->setEnabled(true);
    cmdCancel->setEnabled(true);
    // Copied into members because the answer comes later, when the page file and this scan are
    // gone.
    updateVersion_ = scan.sVersion;
    updateURL_ = scan.sUrl;
    updateSize_ = scan.nSize;
    QFile::remove(TargetFile);
    if (scan.bFree) {
      Label1->setText(GetMessageText(510, QStringLiteral("A free update to version ")) + updateVersion_ +
                      GetMessageText(511, QStringLiteral(" is available.")));
      // Whole-number division drops the remainder: 1536 bytes shows as 1K, and anything under 1024
      // as 0K.
      Label2->setText(GetMessageText(512, QStringLiteral("(Download Size ")) + PersonNumber(static_cast<double>(updateSize_ / 1024), 0) +
                      QStringLiteral("K)"));
      Label3->setText(GetMessageText(513, QStringLiteral("Note: This will close and then re-open ")) + AppTitle);
      // The caption is also the state: cmdOK_Click compares it to choose its action, so changing
      // or translating it here alone would turn the button into a plain close.
      cmdOK->setText(QStringLiteral("&Download"));
    } else {
      Label1->setText(GetMessageText(514, QStringLiteral("An update to version ")) + updateVersion_ +
                      GetMessageText(511, QStringLiteral(" is available.")));
      Label2->setText(GetMessageText(515, QStringLiteral("Click on the Browse button for more information.")));
      Label3->clear();
      cmdOK->setText(QStringLiteral("&Browse"));
    }
    return;  // the window waits for the user's answer
  }

  // Reached only when the page was readable and offers nothing.
  hide();
  if (!bSilent) {
    if (scan.bHasLatest)
      ShowMessage(GetMessageText(506, QStringLiteral("You are running the latest version of ")) + AppTitle);
    else
      ShowMessage(GetMessageText(508, QStringLiteral("There are no ")) + AppTitle +
                  GetMessageText(509, QStringLiteral(" updates available")));
  }
  QFile::remove(TargetFile);
  Unload();
}

// The common end of a check that failed before any offer. TargetFile must still name the fetched
// page, which is deleted here.
void frmAutoUpdater::FailCheck(const QString& why) {
  WriteTraceLog(QStringLiteral("frmAutoUpdater: ") + why);
  hide();
  // Even a quiet start-up check leaves its reason in the trace log; the user who asked hears it.
  if (!bSilent) ShowMessage(TransmissionError());
  QFile::remove(TargetFile);
  Unload();
}

// ---- Buttons ----

void frmAutoUpdater::cmdOK_Click() {
  const QString caption = cmdOK->text();
  if (caption == QLatin1String("&Browse")) {
    // The window stays open after this, so the user can browse again or cancel.
    ShellOpen(updateURL_);
  } else if (caption == QLatin1String("&Download")) {
    Download();
  } else {
    Unload();
  }
}

void frmAutoUpdater::cmdCancel_Click() {
  if (!bTransferBusy) {
    Unload();
    return;
  }
  // The window does not close here: the transfer ends from the event loop and its continuation
  // takes over. For a refused address Cancel finds nothing running, and the timer set in GetFile
  // ends it.
  bCancelRequested = true;
  transfer_->Cancel();
}

// QDialog's own reject is not called, so Escape during a transfer only cancels it and the window
// remains until the transfer has ended.
void frmAutoUpdater::reject() { cmdCancel_Click(); }

void frmAutoUpdater::Download() {
  const QString cabinet = UpdateCabinetPath(ProgramFolder, LanguagePrefixNow());
  if (bForceUpdateOffer) {
    hide();
    // The cabinet already in the program folder is used as it is, but only a sound one.
    const CabinetCheck check = CheckUpdateCabinet(cabinet, 0, TempFolder);
    // No page size is held against this cabinet, as it was not downloaded by this check; 0 is
    // passed instead.
    if (!check.ok) {
      WriteTraceLog(QStringLiteral("frmAutoUpdater: ") + check.problem);
      ShowMessage(TransmissionError());
      Unload();
      return;
    }
    StartUpdater();
    return;
  }
  // Downloaded under a scratch name beside its place, so that a failed download never leaves a
  // broken cabinet where the updater would look.
  const QString partial = cabinet + QStringLiteral(".part");
  // Both paths are captured by value because the locals are gone when the continuation runs.
  GetFile(updateURL_, partial, false, [this, partial, cabinet] { AfterDownload(partial, cabinet); });
}

void frmAutoUpdater::AfterDownload(const QString& partialFile, const QString& cabinetFile) {
  hide();
  // No file to remove here: UpdateTransfer deletes the target of a transfer that failed.
  if (!bTransferOK) {
    ShowMessage(TransmissionError());
    Unload();
    return;
  }
  const CabinetCheck check = CheckUpdateCabinet(partialFile, updateSize_, TempFolder);
  if (!check.ok) {
    WriteTraceLog(QStringLiteral("frmAutoUpdater: ") + check.problem);
    QFile::remove(partialFile);
    ShowMessage(TransmissionError());
    Unload();
    return;
  }
  // QFile::rename does not overwrite, so an older cabinet has to go first, and only now that the
  // new one has passed its check. If the removal fails, the rename is not tried.
  if ((QFile::exists(cabinetFile) && !QFile::remove(cabinetFile)) || !QFile::rename(partialFile, cabinetFile)) {
    WriteTraceLog(QStringLiteral("frmAutoUpdater: cannot put the cabinet in place: ") + cabinetFile);
    QFile::remove(partialFile);
    ShowMessage(TransmissionError());
    Unload();
    return;
  }
  StartUpdater();
}

void frmAutoUpdater::StartUpdater() {
  const UpdaterCommand command = MakeUpdaterCommand(ProgramFolder, LanguagePrefixNow(), QCoreApplication::applicationFilePath());
  WriteTraceLog(QStringLiteral("frmAutoUpdater: starting ") + command.CommandLine());
  UpdaterHooks& hooks = CurrentUpdaterHooks();
  if (!hooks.launch(command.program, QStringList{command.argument})) {
    // The program stays: ending it now would leave the user without the update and without the
    // program, believing the update was under way.
    ShowMessage(GetMessageText(-1, QStringLiteral("Unable to start the updater: ")) + command.program);
    Unload();
    return;
  }
  // The program is ended only after a successful launch, and the window closes first so that
  // closeEvent has released the check by then.
  Unload();
  hooks.exitProgram();
}

// ---- Unload ----

void frmAutoUpdater::Unload() {
  // closeEvent sets the flag, so a second call, after the user has closed the window for instance,
  // does nothing.
  if (unloaded_) return;
  close();
}

void frmAutoUpdater::closeEvent(QCloseEvent* event) {
  unloaded_ = true;
  // Emptied before the cancel below, so that the Finished still to come finds no continuation and
  // cannot resume the check on a closing window.
  then_ = {};
  if (bTransferBusy) {
    bCancelRequested = true;
    transfer_->Cancel();
  }
  if (LoadedWindow() == this) LoadedWindow() = nullptr;
  // Every unload ends the check, whatever its reason; a waiting start-up check is released.
  bAutoUpdateBusy = false;
  // QDialog::closeEvent is left out on purpose of order: it would call reject, which leads back to
  // cmdCancel_Click and Unload.
  event->accept();
}

}  // namespace tl
