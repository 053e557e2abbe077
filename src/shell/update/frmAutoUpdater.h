#pragma once
// The update window: it fetches the update-information page, offers what the page offers and,
// for a free update, downloads the cabinet and hands over to the updater.
//
// One window per check, made by StartUpdateCheck (AutoUpdate.h), shown modeless and deleted when
// it closes. Every close clears bAutoUpdateBusy, which ends a start-up check.
//
// Transfers run asynchronously (UpdateTransfer.h): GetFile returns at once and its continuation
// runs when the transfer has ended, so the window and the program stay responsive and nothing
// nests an event loop. While a transfer runs, OK is disabled and Cancel ends the transfer as
// failed.
//
// What the window does differently from a plain reading of the page, on purpose:
//  - a page that could not be fetched or read ends the check with a failure message, never with
//    "You are running the latest version" or "There are no ... updates available";
//  - the cabinet is downloaded beside its final place under a scratch name and checked (stated
//    size, every entry unpacks whole) before it replaces an older cabinet and before the updater
//    starts; any failure leaves the program folder as it was and the program running;
//  - an updater that cannot be started is reported, and the program then keeps running;
//  - only https addresses are fetched (plain http only from this machine), and a cabinet only
//    from the update page's own host or a host its configured address allows
//    (IsAllowedCabinetAddress), since what is downloaded is run.
//
// User-interface thread only.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

#include "shell/update/UpdatePage.h"

class QCloseEvent;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace tl {

class UpdateTransfer;

class frmAutoUpdater : public QDialog {
  Q_OBJECT
  // The owner the window had before SetWindowOwner made the main window its owner.
  Q_PROPERTY(QObject* parentWindowL MEMBER parentWindowL)

 public:
  explicit frmAutoUpdater(QWidget* parent = nullptr);
  ~frmAutoUpdater() override;

  // ---- Public state ----
  int RequestType = 0;  // 2: the update check
  QObject* parentWindowL = nullptr;

  // ---- Controls ----
  QGroupBox* Frame1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;
  QStatusBar* Status = nullptr;

  // ---- Methods ----

  // One HTTP GET of strUrl into LocalFile (empty: "xltempfile.bin" in the temporary folder), in
  // text mode when bAscii. Returns at once; then runs when the transfer has ended, with
  // bTransferOK telling how.
  void GetFile(const QString& strUrl, const QString& LocalFile, bool bAscii, std::function<void()> then = {});

  // Parses the update-information page LocalFile; true when it holds an update block.
  static bool ScanFile(const QString& LocalFile, bool& bFree, QString& sVersion, QString& sLatestVersion,
                       QString& sUrl, int32_t& nSize);

  // Records the check ("LastAutoUpdate"), reads the fetched page and shows the offer or ends the
  // check.
  void CheckForUpdates();

  // Whether the check stays quiet when there is nothing to offer (a start-up check).
  bool Silent() const { return bSilent; }
  bool TransferBusy() const { return bTransferBusy; }
  bool TransferOK() const { return bTransferOK; }
  QString UpdateVersion() const { return updateVersion_; }
  QString UpdateURL() const { return updateURL_; }
  int32_t UpdateSize() const { return updateSize_; }
  // The status pane's text.
  QString StatusText() const;

 public slots:
  void cmdOK_Click();
  void cmdCancel_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Escape closes the window like Cancel would when no transfer runs.
  void reject() override;

 private:
  void SetPane(const QString& text);
  void OnTransferFinished(bool ok);
  void EndCheck();
  void FailCheck(const QString& why);
  void Download();
  void AfterDownload(const QString& partialFile, const QString& cabinetFile);
  void StartUpdater();
  void Unload();

  UpdateTransfer* transfer_ = nullptr;
  std::function<void()> then_;
  bool bSilent = false;
  bool bTransferBusy = false;
  bool bCancelRequested = false;
  bool bTransferOK = false;
  QString TargetFile;
  int TransferMode = 2;
  QString updateVersion_;
  QString updateURL_;
  QString pageAddress_;  // where the update page was fetched from, as configured
  int32_t updateSize_ = 0;
  qint64 BytesReceived = 0;
  bool unloaded_ = false;
};

// The loaded update window, null when none.
frmAutoUpdater* LoadedAutoUpdater();

}  // namespace tl
