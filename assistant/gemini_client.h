// One request at a time to Gemini's content-generation call; the answer comes as a signal, so the
// window keeps working while it waits.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

namespace fumidori {

// The model the assistant asks for, and the service's current Flash alias, asked once when the
// first one is no longer served.
inline const QString GEMINI_MODEL = QStringLiteral("gemini-2.5-flash");
inline const QString GEMINI_FALLBACK_MODEL = QStringLiteral("gemini-flash-latest");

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

class GeminiClient : public QObject {
  Q_OBJECT

 public:
  explicit GeminiClient(QObject* parent = nullptr);
  ~GeminiClient() override;

  // The service; tests point it at a server of their own on 127.0.0.1.
  QUrl base_url = QUrl(QStringLiteral("https://generativelanguage.googleapis.com"));
  int timeout_ms = 90'000;

  // Sends the prompt as the one text part. The answer comes later as replied() or failed(), once;
  // returns false (and sends nothing) while another request is running.
  bool start(const QString& api_key, const QString& prompt);
  bool busy() const { return !reply_.isNull(); }
  // Drops the request running, with no answer: neither replied() nor failed() comes.
  void cancel();

  struct Reply {
    int http_status = 0;
    QByteArray body;
    int network_error = 0;  // QNetworkReply::NetworkError
    QString network_error_text;
    bool timed_out = false;
    bool too_large = false;  // more than MAX_REPLY_BYTES: refused unread
  };
  static constexpr qint64 MAX_REPLY_BYTES = 1024 * 1024;

  // Turns one reply into a result (exposed for tests of the wording).
  static GeminiResult interpret(const Reply& reply);
  // True when the service says the model does not exist (HTTP 404, status NOT_FOUND).
  static bool is_model_not_found(const Reply& reply);

 signals:
  // The reply's text.
  void replied(const QString& text);
  // A description a teacher can act on; never holds the key.
  void failed(const QString& error);

 private:
  void send(const QString& model);
  void on_finished();

  QNetworkAccessManager manager_;
  QPointer<QNetworkReply> reply_;
  QTimer timer_;
  Reply current_;
  QString api_key_;
  QByteArray body_;
  bool fell_back_ = false;
};

}  // namespace fumidori
