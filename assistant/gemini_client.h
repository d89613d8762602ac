// One request at a time to Gemini's content-generation call; the answer comes as a signal, so the
// window keeps working while it waits.
#pragma once

#include <QByteArray>
#include <QString>

#include "assistant/ai_client.h"

namespace fumidori {

// The model the assistant asks for, and the service's current Flash alias, asked once when the
// first one is no longer served.
inline const QString GEMINI_MODEL = QStringLiteral("gemini-2.5-flash");
inline const QString GEMINI_FALLBACK_MODEL = QStringLiteral("gemini-flash-latest");

class GeminiClient : public AiClient {
  Q_OBJECT

 public:
  explicit GeminiClient(QObject* parent = nullptr);

  // Sends the prompt as the one text part. The answer comes later as replied() or failed(), once;
  // returns false (and sends nothing) while another request is running.
  bool start(const QString& api_key, const QString& prompt);

  using Reply = AiReply;
  // Turns one reply into a result.
  GeminiResult interpret(const Reply& reply) const;
  // True when the service says the model does not exist (HTTP 404, status NOT_FOUND).
  static bool is_model_not_found(const Reply& reply);

 protected:
  void reply_read(const AiReply& reply) override;
  bool key_refused(const AiReply& reply) const override;
  QString key_refused_words() const override;
  QString model_missing_words() const override;

 private:
  void send_to(const QString& model);

  QByteArray body_;
  bool fell_back_ = false;
};

}  // namespace fumidori
