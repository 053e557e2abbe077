// The network module: the HTTP transfers behind tl::UpdateTransfer. Everything of the program
// that touches Qt Network is here; the rest of the program sees only NetworkApi.h.
#include "shell/update/network/NetworkApi.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace {

using tl::network::GetClient;

class HttpGet final : public QObject, public tl::network::Get {
 public:
  // relay: where Ended is posted from, so that the client may delete this GET inside Ended.
  HttpGet(QNetworkAccessManager* manager, QObject* relay, const QString& address, int timeoutMs, GetClient* client)
      : relay_(relay), address_(address), client_(client) {
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(timeoutMs);
    // The body as sent, so that its length can be held against Content-Length.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    reply_ = manager->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &HttpGet::OnReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &HttpGet::OnFinished);
  }

  ~HttpGet() override {
    if (reply_) {
      reply_->disconnect(this);
      reply_->abort();
      // Later: this may be deleted from inside one of the reply's own signals.
      reply_->deleteLater();
    }
  }

  void Cancel() override {
    if (ended_ || cancelled_) return;
    cancelled_ = true;
    if (reply_) reply_->abort();  // finishes the reply at once, which ends the GET
    if (!ended_) End(QStringLiteral("Cancelled"));
  }

 private:
  void OnReadyRead() {
    if (!reply_ || cancelled_) return;
    const QByteArray data = reply_->readAll();
    if (data.isEmpty()) return;
    received_ += data.size();
    client_->Received(data, received_);  // may cancel or delete this
  }

  void OnFinished() {
    if (ended_) return;
    const QPointer<HttpGet> self(this);
    OnReadyRead();
    if (!self || ended_) return;
    End(cancelled_ ? QStringLiteral("Cancelled") : Judge(reply_));
  }

  // Why the finished reply failed, else empty.
  QString Judge(QNetworkReply* reply) const {
    if (!reply) return QStringLiteral("Cancelled");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QVariant reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute);
    if (reply->error() != QNetworkReply::NoError) {
      const QString code = status.isValid() ? status.toString() : QString::number(static_cast<int>(reply->error()));
      const QString text = reason.isValid() && !reason.toString().isEmpty() ? reason.toString() : reply->errorString();
      return code + QStringLiteral(" : ") + text + QStringLiteral(" : ") + address_;
    }
    if (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300))
      return status.toString() + QStringLiteral(" : ") + reason.toString() + QStringLiteral(" : ") + address_;
    // A connection that closes early can look like a complete answer; the length the server
    // announced tells.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != received_)
      return QStringLiteral("Incomplete transfer: %1 of %2 bytes").arg(received_).arg(length.toLongLong());
    return QString();
  }

  void End(const QString& error) {
    ended_ = true;
    if (reply_) {
      reply_->disconnect(this);
      reply_->deleteLater();
      reply_ = nullptr;
    }
    QMetaObject::invokeMethod(relay_, [self = QPointer<HttpGet>(this), error] {
      if (self) self->client_->Ended(error.isEmpty(), error);
    }, Qt::QueuedConnection);
  }

  QObject* relay_;
  QString address_;
  GetClient* client_;
  QPointer<QNetworkReply> reply_;
  qint64 received_ = 0;
  bool cancelled_ = false;
  bool ended_ = false;
};

class HttpEngine final : public tl::network::Engine {
 public:
  tl::network::Get* StartGet(const QString& address, int timeoutMs, GetClient* client) override {
    return new HttpGet(&manager_, &relay_, address, timeoutMs, client);
  }

 private:
  QObject relay_;
  QNetworkAccessManager manager_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) tl::network::Engine* tl_network_create_engine(int apiVersion) {
  if (apiVersion != tl::network::kApiVersion) return nullptr;
  return new HttpEngine;
}
