// One request at a time to an OpenAI-compatible service (a board's own tenant, or a model runtime
// on this PC): `{base}chat/completions` with the prompt as the user's message, and
// `{base}models` for the names a runtime serves. Answers come as signals.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "assistant/ai_client.h"

namespace fumidori {

class OpenAiClient : public AiClient {
  Q_OBJECT

 public:
  explicit OpenAiClient(QObject* parent = nullptr);

  // The service's base address, ending in "/" (…/v1/), is base_url; the model (an Azure
  // deployment's name).
  QString model;

  // Sends the prompt; replied() or failed() comes once. False (nothing sent) while busy.
  bool start(const QString& key, const QString& prompt);
  // Asks for the names of the models served; modelListReceived() or failed() comes once.
  bool list_models(const QString& key);

  // One reply to a chat request: the proposal, or why there is none.
  GeminiResult interpret(const AiReply& reply) const;
  // The names in a model list (each once, in its order); nothing when it is not one. A runtime
  // may list tens of thousands: read off the window's thread.
  static std::optional<QStringList> model_names(const QByteArray& body);
  // What a reply of another shape is called.
  static QString unexpected_reply_words();

 signals:
  // The list as it came, for model_names().
  void modelListReceived(const QByteArray& body);

 protected:
  void reply_read(const AiReply& reply) override;
  QString key_refused_words() const override;
  QString model_missing_words() const override;

 private:
  QNetworkRequest request_for(const QString& path) const;

  bool listing_ = false;
};

// The first `limit` names that hold `filter` (in any letter case), in the list's order.
QStringList models_matching(const QStringList& names, const QString& filter, qsizetype limit);

}  // namespace fumidori
