#include "shell/update/UpdateTransfer.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "shell/update/UpdatePage.h"

namespace tl {

UpdateTransfer::UpdateTransfer(QObject* parent) : QObject(parent), manager_(new QNetworkAccessManager(this)) {}

UpdateTransfer::~UpdateTransfer() {
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
    delete reply_.data();
  }
  if (file_) {
    file_->close();
    if (busy_) QFile::remove(target_);
  }
}

void UpdateTransfer::Start(const QString& address, const QString& targetFile, bool textMode, int timeoutMs) {
  // A transfer still running is dropped quietly: its caller has moved on.
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
    reply_->deleteLater();
    reply_ = nullptr;
  }
  if (file_) {
    file_->close();
    if (busy_) QFile::remove(target_);
    file_.reset();
  }

  address_ = address;
  target_ = targetFile;
  textMode_ = textMode;
  busy_ = true;
  ok_ = false;
  failed_ = false;
  received_ = 0;
  chunks_ = 0;
  error_.clear();

  file_ = std::make_unique<QFile>(targetFile);
  const QUrl url(address);
  if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    Fail(QStringLiteral("Cannot write ") + targetFile);
    // Finished always comes from the event loop, as it does for a transfer that ran.
    QMetaObject::invokeMethod(this, [this, guard = QPointer<UpdateTransfer>(this)] {
      if (guard && busy_ && !reply_) Complete(false);
    }, Qt::QueuedConnection);
    return;
  }
  if (!IsWebAddress(address)) {
    Fail(QStringLiteral("Not a web address: ") + address);
    QMetaObject::invokeMethod(this, [this, guard = QPointer<UpdateTransfer>(this)] {
      if (guard && busy_ && !reply_) Complete(false);
    }, Qt::QueuedConnection);
    return;
  }

  QNetworkRequest request(url);
  request.setTransferTimeout(timeoutMs);
  // The body as sent, so that its length can be held against Content-Length.
  request.setRawHeader("Accept-Encoding", "identity");
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  reply_ = manager_->get(request);
  connect(reply_, &QNetworkReply::readyRead, this, &UpdateTransfer::OnReadyRead);
  connect(reply_, &QNetworkReply::finished, this, &UpdateTransfer::OnFinished);
  emit Requesting();
}

void UpdateTransfer::Cancel() {
  if (!busy_) return;
  Fail(QStringLiteral("Cancelled"));
  if (reply_) {
    reply_->abort();  // finished follows and completes the transfer as failed
  }
}

void UpdateTransfer::OnReadyRead() {
  if (!reply_) return;
  const QByteArray data = reply_->readAll();
  if (failed_ || data.isEmpty()) return;
  ++chunks_;
  received_ += data.size();
  const QByteArray out = textMode_ ? UpdatePageTextMode(data) : data;
  if (!file_ || file_->write(out) != out.size()) {
    Fail(QStringLiteral("Cannot write ") + target_);
    reply_->abort();
    return;
  }
  emit Receiving(chunks_, received_);
}

void UpdateTransfer::OnFinished() {
  QNetworkReply* reply = reply_.data();
  if (!reply) return;
  if (!failed_) OnReadyRead();
  if (!failed_ && reply->error() != QNetworkReply::NoError) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QVariant reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute);
    const QString code = status.isValid() ? status.toString() : QString::number(static_cast<int>(reply->error()));
    const QString text = reason.isValid() && !reason.toString().isEmpty() ? reason.toString() : reply->errorString();
    Fail(code + QStringLiteral(" : ") + text + QStringLiteral(" : ") + address_);
  }
  if (!failed_) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300))
      Fail(status.toString() + QStringLiteral(" : ") +
           reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString() + QStringLiteral(" : ") + address_);
  }
  if (!failed_) {
    // A connection that closes early can look like a complete answer; the length the server
    // announced tells.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != received_)
      Fail(QStringLiteral("Incomplete transfer: %1 of %2 bytes").arg(received_).arg(length.toLongLong()));
  }
  if (!failed_ && file_ && !file_->flush()) Fail(QStringLiteral("Cannot write ") + target_);
  reply_ = nullptr;
  reply->deleteLater();
  Complete(!failed_);
}

void UpdateTransfer::Fail(const QString& text) {
  if (failed_) return;
  failed_ = true;
  error_ = text;
}

void UpdateTransfer::Complete(bool ok) {
  if (file_) {
    file_->close();
    file_.reset();
  }
  if (!ok) QFile::remove(target_);
  busy_ = false;
  ok_ = ok;
  emit Finished(ok);
}

}  // namespace tl
