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
  // A chunked body that never ends: `body` first, then filler as fast as the client takes it.
  bool endless = false;
};

class FakeGemini : public QObject {
 public:
  FakeGemini() {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
      }
    });
    server_.listen(QHostAddress::LocalHost, 0);
  }

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

  QList<FakeResponse> responses;
  QList<FakeRequest> requests;
  // Header lines sent with every answer, each ending in \r\n.
  QByteArray extra_headers;
  // How long each answer takes.
  int delay_ms = 0;
  // What the endless answers have sent so far.
  qint64 endless_sent = 0;
  // An endless answer gives up here, so that a client that never stops cannot hang a test.
  static constexpr qint64 ENDLESS_LIMIT = 512LL * 1024 * 1024;

 private:
  void read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    FakeRequest request;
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
    const int length = request.headers.value("content-length").toInt();
    if (buffer.size() < end + 4 + length) return;
    request.body = buffer.mid(end + 4, length);
    buffers_.remove(socket);
    requests.append(request);

    const FakeResponse response =
        responses.isEmpty() ? FakeResponse{500, "{}", false} : responses.takeFirst();
    if (response.hang) return;
    if (response.endless) {
      send_endless(socket, response.body);
      return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
    out += "Content-Type: application/json; charset=UTF-8\r\n";
    out += extra_headers;
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    QTimer::singleShot(delay_ms, socket, [socket, out] {
      socket->write(out);
      socket->disconnectFromHost();
    });
  }

  static QByteArray chunk(const QByteArray& data) {
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
  }

  void send_endless(QTcpSocket* socket, const QByteArray& start) {
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\n";
    head += extra_headers;
    head += "Transfer-Encoding: chunked\r\n\r\n";
    socket->write(head);
    if (!start.isEmpty()) socket->write(chunk(start));
    auto* pump = new QTimer(socket);
    pump->setInterval(1);
    const QByteArray filler = chunk(QByteArray(64 * 1024, 'a'));
    connect(pump, &QTimer::timeout, socket, [this, socket, pump, filler] {
      if (socket->state() != QAbstractSocket::ConnectedState || endless_sent >= ENDLESS_LIMIT) {
        pump->stop();
        socket->abort();
        return;
      }
      // Only as fast as the client reads, as a real server would.
      while (socket->bytesToWrite() < 1024 * 1024 && endless_sent < ENDLESS_LIMIT) {
        socket->write(filler);
        endless_sent += filler.size();
      }
    });
    connect(socket, &QTcpSocket::disconnected, pump, &QTimer::stop);
    pump->start();
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};
