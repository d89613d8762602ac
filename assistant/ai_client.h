// What every request to an AI shares, whichever service answers: one request at a time, a time
// limit, a cap on the bytes that come back (counted as they arrive, so a reply that never ends is
// cut off), no redirect to another address, a way to drop it, and the failures in a teacher's
// words. A transport (Gemini, an OpenAI-compatible service) says only where the request goes, with
// which headers and body, and how its answer is read.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <optional>

namespace fumidori {

struct GeminiResult {
  bool ok = false;
  QString text;   // the reply's text, when ok
  QString error;  // a description a teacher can act on, when not ok; never holds the key
};

// A request that got no HTTP answer, in a teacher's words, with Qt's text as the detail line.
QString network_failure_words(int network_error, const QString& detail);

// `text` with every run of 8 or more characters of `secret` (in any letter case) replaced by
// "****": a service that echoes part of a key, or a lower-cased copy, shows none of it.
QString mask_secret(const QString& text, const QString& secret);

// One reply as it came back, read within the cap.
struct AiReply {
  int http_status = 0;
  QByteArray body;
  int network_error = 0;  // QNetworkReply::NetworkError
  QString network_error_text;
  bool timed_out = false;
  bool too_large = false;   // more than MAX_REPLY_BYTES: stopped, nothing kept
  bool redirected = false;  // sent elsewhere: not followed
};

class AiClient : public QObject {
  Q_OBJECT

 public:
  ~AiClient() override;

  // The service; tests point it at a server of their own on 127.0.0.1.
  QUrl base_url;
  int timeout_ms = 30'000;
  // This PC's runtime: a refused connection means it is not running.
  bool on_this_pc = false;

  // A remark's reply is a few kilobytes and a model list well under this.
  static constexpr qint64 MAX_REPLY_BYTES = 1024 * 1024;

  bool busy() const { return !reply_.isNull(); }
  // Drops the request running, with no answer: neither replied() nor failed() comes.
  void cancel();

 signals:
  // The reply's text.
  void replied(const QString& text);
  // A description a teacher can act on; never holds the key.
  void failed(const QString& error);

 protected:
  explicit AiClient(QObject* parent);

  // Sends `request` (a GET when there is no body); reply_read() comes once, unless cancelled.
  void send(QNetworkRequest request, const std::optional<QByteArray>& body);
  // The transport turns the reply into an answer (or sends again).
  virtual void reply_read(const AiReply& reply) = 0;

  // Why the reply holds no answer, in the transport's words where they differ; nothing when it
  // came back with HTTP 2xx.
  std::optional<QString> failure_of(const AiReply& reply) const;
  // The key was refused (HTTP 401, 403, or the transport's own sign of it).
  virtual bool key_refused(const AiReply& reply) const;
  virtual QString key_refused_words() const = 0;
  virtual QString model_missing_words() const = 0;

  // replied() or failed() (the key masked out), and the key forgotten.
  void answer(const GeminiResult& result);
  void fail(const QString& error);

  // The key of the request running; forgotten once it is answered.
  QString key_;

 private:
  void on_ready_read();
  void on_finished();
  void stop_as_too_large();

  QNetworkAccessManager manager_;
  QPointer<QNetworkReply> reply_;
  QTimer timer_;
  AiReply current_;
};

}  // namespace fumidori
