// One request at a time to an OpenAI-compatible service (a board's own tenant, or a model runtime
// on this PC): `{base}chat/completions` with the prompt as the user's message, and
// `{base}models` for the names a runtime serves. Answers come as signals.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "assistant/gemini_client.h"

namespace fumidori {

class OpenAiClient : public QObject {
  Q_OBJECT

 public:
  explicit OpenAiClient(QObject* parent = nullptr);
  ~OpenAiClient() override;

  // The service's base address, ending in "/" (…/v1/); the model (an Azure deployment's name).
  QUrl base_url;
  QString model;
  int timeout_ms = 30'000;
  // This PC's runtime: a refused connection means it is not running.
  bool on_this_pc = false;

  // Sends the prompt; replied() or failed() comes once. False (nothing sent) while busy.
  bool start(const QString& key, const QString& prompt);
  // Asks for the names of the models served; modelsListed() or failed() comes once.
  bool list_models(const QString& key);
  bool busy() const { return !reply_.isNull(); }
  // Drops the request running, with no answer.
  void cancel();

  struct Reply {
    int http_status = 0;
    QByteArray body;
    int network_error = 0;
    QString network_error_text;
    bool timed_out = false;
    bool too_large = false;
  };
  static constexpr qint64 MAX_REPLY_BYTES = 1024 * 1024;
  // Why a reply is no answer (no connection, an HTTP error, not JSON), in a teacher's words.
  static std::optional<QString> failure_of(const Reply& reply, const QString& model,
                                           bool on_this_pc);
  // One reply to a chat request: the proposal, or why there is none.
  static GeminiResult interpret(const Reply& reply, const QString& model, bool on_this_pc);
  static QStringList model_names(const QByteArray& body);

 signals:
  void replied(const QString& text);
  void modelsListed(const QStringList& names);
  void failed(const QString& error);

 private:
  enum class Kind { Chat, Models };
  QNetworkRequest request_for(const QString& path) const;
  void watch(QNetworkReply* reply, Kind kind);
  void on_finished();

  QNetworkAccessManager manager_;
  QPointer<QNetworkReply> reply_;
  QTimer timer_;
  Reply current_;
  Kind kind_ = Kind::Chat;
  QString key_;
};

}  // namespace fumidori
