#pragma once
// One HTTP GET of the update check into a file, asynchronous: Start returns at once and Finished
// comes from the event loop, so nothing waits on the network (start-up least of all).
//
// Text mode stores every LF as CR LF (the page); binary mode stores the bytes as received (the
// cabinet). The request gives up after a time-out without any data arriving (45 seconds unless
// set otherwise). A transfer that fails in any way (no connection, an HTTP error status, fewer
// bytes than the server announced, a target file that cannot be written, a cancel, the time-out)
// ends with ok false and leaves no target file behind.
//
// User-interface thread only.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace tl {

class UpdateTransfer : public QObject {
  Q_OBJECT

 public:
  explicit UpdateTransfer(QObject* parent = nullptr);
  ~UpdateTransfer() override;

  // Starts the GET of address into targetFile (replaced). A transfer still running is cancelled
  // first (without its Finished). timeoutMs: give up after that long without data.
  void Start(const QString& address, const QString& targetFile, bool textMode, int timeoutMs);
  // Ends a running transfer as failed (Finished follows from the event loop).
  void Cancel();

  bool Busy() const { return busy_; }
  bool Ok() const { return ok_; }
  qint64 BytesReceived() const { return received_; }
  // Why the last transfer failed: "code : text : address" for a server or network error, else a
  // short English description; empty after success.
  QString ErrorText() const { return error_; }
  QString Address() const { return address_; }

 signals:
  // Progress texts for the status pane of the update window, by meaning.
  void Requesting();
  void Receiving(int chunk, qint64 bytesSoFar);
  void Finished(bool ok);

 private:
  void OnReadyRead();
  void OnFinished();
  void Fail(const QString& text);
  void Complete(bool ok);

  QNetworkAccessManager* manager_ = nullptr;
  QPointer<QNetworkReply> reply_;
  std::unique_ptr<QFile> file_;
  QString address_;
  QString target_;
  bool textMode_ = false;
  bool busy_ = false;
  bool ok_ = false;
  bool failed_ = false;
  qint64 received_ = 0;
  int chunks_ = 0;
  QString error_;
};

}  // namespace tl
