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
// The HTTP side is the network module's (network/NetworkApi.h), loaded by the first Start and
// kept: the program starts without Qt Network. Without the module every transfer fails with "The
// download cannot be started: " and the reason.
//
// User-interface thread only.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

#include "shell/update/network/NetworkApi.h"

class QFile;

namespace tl {

// The file of the network module a transfer loads: $TL_NETWORK_MODULE when set, else the
// installed module beside the program (../lib/tallomir/), else the build tree's.
QString NetworkModulePath();

class UpdateTransfer : public QObject, private network::GetClient {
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
  void Received(const QByteArray& data, qint64 bytesSoFar) override;
  void Ended(bool ok, const QString& error) override;
  void Fail(const QString& text);
  // Ends this start's transfer as failed from the event loop, as one that ran does.
  void FailLater(const QString& text);
  void Complete(bool ok);

  std::unique_ptr<network::Engine> engine_;
  std::unique_ptr<network::Get> get_;  // goes before the engine
  std::unique_ptr<QFile> file_;
  quint64 starts_ = 0;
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
