#pragma once
// A tiny HTTP/1.1 server on the loopback interface for the update-check tests: each path answers
// with a fixed status and body, optionally announcing more bytes than it sends (a connection
// that breaks off) or never answering at all (a server that hangs).

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>

namespace tltest {

struct HttpAnswer {
  int status = 200;
  QByteArray body;
  qint64 announcedLength = -1;  // Content-Length sent; -1: the body's length
  bool hang = false;            // accept the request and never answer
};

class LocalHttpServer : public QObject {
 public:
  LocalHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
      }
    });
  }

  void Route(const QString& path, const HttpAnswer& answer) { routes_.insert(path, answer); }
  QString Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  // Requested targets (path and query), in order.
  QStringList requests;

 private:
  void Serve(QTcpSocket* socket) {
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
    buffer.clear();
    const QList<QByteArray> parts = line.split(' ');
    const QString target = parts.size() > 1 ? QString::fromLatin1(parts.at(1)) : QString();
    requests.append(target);
    const QString path = target.section(QLatin1Char('?'), 0, 0);
    const auto found = routes_.constFind(path);
    HttpAnswer answer = found != routes_.constEnd() ? *found : HttpAnswer{404, "not found"};
    if (answer.hang) return;
    const qint64 length = answer.announcedLength >= 0 ? answer.announcedLength : answer.body.size();
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) +
                          (answer.status == 200 ? " OK" : " Not Found") + "\r\nContent-Type: text/plain\r\n" +
                          "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n" +
                          answer.body;
    socket->write(response);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QHash<QString, HttpAnswer> routes_;
  QHash<QTcpSocket*, QByteArray> pending_;
};

// Runs the event loop until pred holds or timeoutMs has passed; returns pred's last answer.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > timeoutMs) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(2);
  }
  return true;
}

}  // namespace tltest
