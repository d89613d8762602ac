// A stand-in for the Gemini service on 127.0.0.1: records each request, answers from a queue.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

struct FakeRequest {
  QByteArray method;
  QByteArray path;
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

struct FakeResponse {
  int status = 200;
  QByteArray body;
  bool hang = false;  // never answer
};

class FakeGemini : public QObject {
 public:
  FakeGemini() {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      // One signal may stand for several waiting connections, so the queue is emptied each time.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
      }
    });
    // Port 0 lets the system pick a free port, so two fakes can run side by side; url() has a
    // usable number only once this has succeeded.
    server_.listen(QHostAddress::LocalHost, 0);
  }

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

  QList<FakeResponse> responses;
  QList<FakeRequest> requests;
  // Header lines sent with every answer, each ending in \r\n.
  QByteArray extra_headers;
  // How long each answer takes.
  int delay_ms = 0;

 private:
  // readyRead may come several times for one request, so the bytes gather per socket and nothing
  // is recorded until head and body are both complete.
  void read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    FakeRequest request;
    // The lines keep their \r after this split; trimmed() takes it off.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon > 0) {
        request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                               lines[i].mid(colon + 1).trimmed());
      }
    }
    // A missing Content-Length reads as 0, so a GET is complete at the blank line.
    const int length = request.headers.value("content-length").toInt();
    // The 4 is the blank line's \r\n\r\n: with end 100 and length 20, 124 bytes are needed.
    if (buffer.size() < end + 4 + length) return;
    request.body = buffer.mid(end + 4, length);
    // buffer refers into this entry, so the body has to be copied out first.
    buffers_.remove(socket);
    requests.append(request);

    const FakeResponse response =
        responses.isEmpty() ? FakeResponse{500, "{}", false} : responses.takeFirst();
    // The request is already recorded; the socket just stays open without a reply.
    if (response.hang) return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
    out += "Content-Type: application/json; charset=UTF-8\r\n";
    out += extra_headers;
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    // With the socket as context, the write is dropped if the socket is destroyed during the
    // delay.
    QTimer::singleShot(delay_ms, socket, [socket, out] {
      socket->write(out);
      socket->disconnectFromHost();
    });
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};
