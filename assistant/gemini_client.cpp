/*
 * Builds a Gemini generateContent request from a prompt and turns the JSON that comes back into
 * text or a Japanese explanation. start() prepares the body and key, send_to() adds the model's
 * address, and the base class does the transfer and calls reply_read(). That either sends the same
 * body again to the fallback model or passes interpret()'s result to answer(). The body and key
 * stay in members between the two sends.
 */
#include "assistant/gemini_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>

namespace fumidori {

namespace {

// A body that is not JSON, or lacks these fields, gives an empty string, since each step of the
// chain falls back to an empty value. Callers need no check of their own.
QString service_message(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  return doc.object()
      .value(QStringLiteral("error"))
      .toObject()
      .value(QStringLiteral("message"))
      .toString();
}

QString service_status(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  return doc.object()
      .value(QStringLiteral("error"))
      .toObject()
      .value(QStringLiteral("status"))
      .toString();
}

// Why the service gave no text, in words a teacher understands.
QString stop_reason_words(const QString& reason) {
  if (reason == QLatin1String("SAFETY"))
    return QStringLiteral("安全性の基準に触れるおそれがあると判断されました");
  if (reason == QLatin1String("RECITATION"))
    return QStringLiteral("既存の文章をそのまま使うおそれがあると判断されました");
  if (reason == QLatin1String("PROHIBITED_CONTENT"))
    return QStringLiteral("扱えない内容が含まれていると判断されました");
  if (reason == QLatin1String("BLOCKLIST"))
    return QStringLiteral("使えない言葉が含まれていると判断されました");
  if (reason == QLatin1String("SPII"))
    return QStringLiteral("個人を特定できる情報が含まれていると判断されました");
  if (reason == QLatin1String("MAX_TOKENS"))
    return QStringLiteral("文章が長くなりすぎて途中で止まりました");
  // A reason not listed is shown as the service wrote it, so a new one still reaches the teacher.
  return QStringLiteral("その他の理由で止まりました: ") + reason;
}

}  // namespace
GeminiClient::GeminiClient(QObject* parent) : AiClient(parent) {
  base_url = QUrl(QStringLiteral("https://generativelanguage.googleapis.com"));
  // Replaces the base class's 30 seconds.
  timeout_ms = 90'000;
}

bool GeminiClient::start(const QString& api_key, const QString& prompt) {
  // Has to come first: the lines below overwrite the body and key that a running request may need
  // for its second send.
  if (busy()) return false;
  QJsonObject part{{QStringLiteral("text"), prompt}};
  QJsonObject content{{QStringLiteral("parts"), QJsonArray{part}}};
  body_ = QJsonDocument(QJsonObject{{QStringLiteral("contents"), QJsonArray{content}}})
              .toJson(QJsonDocument::Compact);
  // Set before send_to(), which puts it in the request header.
  key_ = api_key;
  fell_back_ = false;
  send_to(GEMINI_MODEL);
  return true;
}

// A trailing slash on the base is dropped to avoid a double one: a base path of "/x/" gives
// "/x/v1beta/models/gemini-2.5-flash:generateContent".
void GeminiClient::send_to(const QString& model) {
  QUrl url = base_url;
  QString path = url.path();
  if (path.endsWith(QLatin1Char('/'))) path.chop(1);
  url.setPath(path + QStringLiteral("/v1beta/models/") + model +
              QStringLiteral(":generateContent"));
  QNetworkRequest request(url);
  // In a header, never in the address, so that it cannot end up in a log or an error text.
  request.setRawHeader("x-goog-api-key", key_.toUtf8());
  send(request, body_);
}

void GeminiClient::reply_read(const AiReply& reply) {
  // The first model is being retired; once the service no longer knows it, its alias takes over.
  if (!fell_back_ && is_model_not_found(reply)) {
    // Set before sending, so a second "not found" goes to interpret() as a failure instead of
    // looping.
    fell_back_ = true;
    send_to(GEMINI_FALLBACK_MODEL);
    return;
  }
  answer(interpret(reply));
}

// The status word is required too, so a 404 from something other than the service, such as a wrong
// base address, does not trigger the fallback.
bool GeminiClient::is_model_not_found(const Reply& reply) {
  return reply.http_status == 404 && service_status(reply.body) == QStringLiteral("NOT_FOUND");
}

// A 400 can also mean a malformed request, so the body must point to the key before it is blamed.
bool GeminiClient::key_refused(const AiReply& reply) const {
  if (AiClient::key_refused(reply)) return true;
  // Gemini answers a bad key with 400.
  return reply.http_status == 400 &&
         (service_message(reply.body).contains(QStringLiteral("API key"), Qt::CaseInsensitive) ||
          service_status(reply.body) == QStringLiteral("UNAUTHENTICATED"));
}

QString GeminiClient::key_refused_words() const {
  return QStringLiteral(
      "APIキーが受け付けられませんでした。初期設定でAPIキーが正しいか確かめてください。");
}

QString GeminiClient::model_missing_words() const {
  return QStringLiteral(
      "AIのモデルが見つかりませんでした。このプログラムの更新が必要な可能性があります。");
}

// Emits nothing and changes no member, so it can be called on a reply built by hand.
GeminiResult GeminiClient::interpret(const Reply& reply) const {
  GeminiResult result;
  if (const auto failure = failure_of(reply)) {
    result.error = *failure;
    return result;
  }
  QJsonParseError parse_error{};
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parse_error);
  if (parse_error.error != QJsonParseError::NoError || !doc.isObject()) {
    result.error = QStringLiteral(
        "AIのサービスからの応答を読み取れませんでした。しばらく待ってから、もう一度お試しください"
        "。");
    return result;
  }
  const QJsonObject root = doc.object();
  const QJsonArray candidates = root.value(QStringLiteral("candidates")).toArray();
  QString text;
  // Only the first candidate is used. Missing or mistyped fields read as empty and end in the
  // no-text branch below.
  if (!candidates.isEmpty()) {
    const QJsonArray parts = candidates.first()
                                 .toObject()
                                 .value(QStringLiteral("content"))
                                 .toObject()
                                 .value(QStringLiteral("parts"))
                                 .toArray();
    for (const QJsonValue& part : parts) {
      // The model's own reasoning is not part of the proposal.
      if (part.toObject().value(QStringLiteral("thought")).toBool()) continue;
      // Parts are joined with nothing between them, in the order they came.
      text += part.toObject().value(QStringLiteral("text")).toString();
    }
  }
  // Whitespace alone counts as no text, but a real reply is passed on untrimmed.
  if (text.trimmed().isEmpty()) {
    QString reason = root.value(QStringLiteral("promptFeedback"))
                         .toObject()
                         .value(QStringLiteral("blockReason"))
                         .toString();
    // A blocked prompt explains itself in promptFeedback; only without that is the candidate's own
    // finishReason consulted.
    if (reason.isEmpty() && !candidates.isEmpty()) {
      reason = candidates.first().toObject().value(QStringLiteral("finishReason")).toString();
      // STOP is the normal end and explains nothing; left in, it would be shown as an "other
      // reason".
      if (reason == QLatin1String("STOP")) reason.clear();
    }
    QString error = QStringLiteral(
        "AIから文章が返ってきませんでした。メモの内容を見直して、もう一度お試しください。");
    if (!reason.isEmpty()) {
      error += QStringLiteral("（理由: ") + stop_reason_words(reason) + QStringLiteral("）");
    }
    result.error = error;
    return result;
  }
  result.ok = true;
  result.text = text;
  return result;
}

}  // namespace fumidori
