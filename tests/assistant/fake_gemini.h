// Stand-ins for the AI services on 127.0.0.1: one that records each request and answers from a
// queue, and one whose answer never ends.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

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

// A service whose answer never ends: a chunked body (`start`, then filler) written as fast as the
// client takes it (at most 20 MB a second), from a thread of its own, as a server in another
// process would (one on the test's own thread waits whenever the client's thread is busy). Gives
// up at LIMIT, so that a client that never stops cannot hang a test.
class EndlessServer {
 public:
  static constexpr qint64 LIMIT = 512LL * 1024 * 1024;
  static constexpr qint64 BYTES_PER_MS = 20'000;

  explicit EndlessServer(QByteArray start) : start_(std::move(start)) {
    thread_ = std::make_unique<Thread>([this] { serve(); });
    thread_->start();
    // The port is known once the thread listens; it does at once.
    for (int i = 0; i < 1000 && port_.load() == 0; ++i) QThread::msleep(5);
  }
  ~EndlessServer() {
    thread_->quit();
    thread_->wait(30000);
  }

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_.load())); }
  // The bytes of the body written so far.
  qint64 sent() const { return sent_.load(); }

 private:
  // Runs `serve`, which sets up the server and then calls loop().
  class Thread : public QThread {
   public:
    explicit Thread(std::function<void()> serve) : serve_(std::move(serve)) {}
    void loop() { exec(); }

   private:
    void run() override { serve_(); }
    std::function<void()> serve_;
  };

  void serve() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
          const bool answering = request->contains("\r\n\r\n");
          *request += socket->readAll();
          if (!answering && request->contains("\r\n\r\n")) answer(socket);
        });
      }
    });
    port_.store(server.serverPort());
    thread_->loop();
  }

  void answer(QTcpSocket* socket) {
    socket->write(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
    socket->write(QByteArray::number(start_.size(), 16) + "\r\n" + start_ + "\r\n");
    const QByteArray filler = "10000\r\n" + QByteArray(0x10000, 'a') + "\r\n";
    auto* pump = new QTimer(socket);
    pump->setInterval(1);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(pump, &QTimer::timeout, socket, [this, socket, pump, filler, since] {
      if (socket->state() != QAbstractSocket::ConnectedState || sent_.load() >= LIMIT) {
        pump->stop();
        socket->abort();
        return;
      }
      // About 20 MB a second, and no faster than the client takes it.
      while (sent_.load() < since->elapsed() * BYTES_PER_MS &&
             socket->bytesToWrite() < 4 * 1024 * 1024) {
        socket->write(filler);
        sent_ += filler.size();
      }
    });
    pump->start();
  }

  QByteArray start_;
  std::unique_ptr<Thread> thread_;
  std::atomic<quint16> port_{0};
  std::atomic<qint64> sent_{0};
};
