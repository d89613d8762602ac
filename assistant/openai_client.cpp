/*
 * Sends chat and model-list requests to an OpenAI-compatible service, one at a time, and sorts
 * what comes back. start() and list_models() store the key and set listing_ before sending;
 * reply_read() looks at that flag to tell the two kinds of reply apart. A chat reply goes through
 * interpret() and on to answer(), while a list is emitted as raw bytes for model_names() to read
 * later. base_url and model must be set before start(), which reads both while building the
 * request.
 */
#include "assistant/openai_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSet>

namespace fumidori {

QString OpenAiClient::unexpected_reply_words() {
  return QStringLiteral(
      "AIのサービスからの応答を読み取れませんでした（想定した形式ではありませ"
      "ん）。アドレスが正しいか確かめてください。");
}

OpenAiClient::OpenAiClient(QObject* parent) : AiClient(parent) {}

// Joins the path to base_url with exactly one added slash where it is missing: "/v1" and "models"
// give "/v1/models". Reads key_, so callers assign it first; an empty key leaves the authorization
// headers out.
QNetworkRequest OpenAiClient::request_for(const QString& path) const {
  QUrl url = base_url;
  QString base_path = url.path();
  if (!base_path.endsWith(QLatin1Char('/'))) base_path += QLatin1Char('/');
  url.setPath(base_path + path);
  QNetworkRequest request(url);
  if (!key_.isEmpty()) {
    request.setRawHeader("Authorization", "Bearer " + key_.toUtf8());
    // Azure OpenAI takes its own header as well.
    if (url.host().endsWith(QStringLiteral(".openai.azure.com"), Qt::CaseInsensitive)) {
      request.setRawHeader("api-key", key_.toUtf8());
    }
  }
  return request;
}

bool OpenAiClient::start(const QString& key, const QString& prompt) {
  if (busy()) return false;
  key_ = key;
  listing_ = false;
  const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")},
                            {QStringLiteral("content"), prompt}};
  const QJsonObject body{{QStringLiteral("model"), model},
                         {QStringLiteral("messages"), QJsonArray{message}}};
  send(request_for(QStringLiteral("chat/completions")),
       QJsonDocument(body).toJson(QJsonDocument::Compact));
  return true;
}

bool OpenAiClient::list_models(const QString& key) {
  if (busy()) return false;
  key_ = key;
  listing_ = true;
  send(request_for(QStringLiteral("models")), std::nullopt);
  return true;
}

void OpenAiClient::reply_read(const AiReply& reply) {
  if (!listing_) {
    answer(interpret(reply));
    return;
  }
  if (const auto failure = failure_of(reply)) {
    fail(*failure);
    return;
  }
  // This branch ends without answer() or fail(), so the key is dropped here, before receivers of
  // the signal run.
  key_.clear();
  emit modelListReceived(reply.body);
}

QString OpenAiClient::key_refused_words() const {
  return QStringLiteral(
      "キーが受け付けられませんでした。AIの接続先の設定でキーが正しいか確かめ"
      "てください。");
}

QString OpenAiClient::model_missing_words() const {
  return QStringLiteral(
             "モデル「%1」が見つかりませんでした。モデル名（Azure ではデプロイ名）"
             "とアドレスが正しいか確かめてください。")
      .arg(model);
}

std::optional<QStringList> OpenAiClient::model_names(const QByteArray& body) {
  const QJsonValue data = QJsonDocument::fromJson(body).object().value(QStringLiteral("data"));
  // A body that is not JSON ends up here too: it parses to an empty object, whose "data" is
  // undefined and so no array.
  if (!data.isArray()) return std::nullopt;
  QStringList names;
  QSet<QString> seen;
  for (const QJsonValue& entry : data.toArray()) {
    const QString id = entry.toObject().value(QStringLiteral("id")).toString();
    // An entry without a text id reads as an empty string and is skipped. The set keeps the
    // duplicate test quick for very long lists.
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    names << id;
  }
  return names;
}

QStringList models_matching(const QStringList& names, const QString& filter, qsizetype limit) {
  QStringList shown;
  const QString wanted = filter.trimmed();
  for (const QString& name : names) {
    // Tested before adding, so a limit of 0 gives an empty list.
    if (shown.size() >= limit) break;
    if (wanted.isEmpty() || name.contains(wanted, Qt::CaseInsensitive)) shown << name;
  }
  return shown;
}

GeminiResult OpenAiClient::interpret(const AiReply& reply) const {
  GeminiResult result;
  if (const auto failure = failure_of(reply)) {
    result.error = *failure;
    return result;
  }
  QJsonParseError parse_error{};
  const QJsonObject root = QJsonDocument::fromJson(reply.body, &parse_error).object();
  if (parse_error.error != QJsonParseError::NoError) {
    result.error = unexpected_reply_words();
    return result;
  }
  // A missing step, such as an empty "choices", yields an undefined value instead of a crash, so
  // one test below covers them all.
  const QJsonValue content = root.value(QStringLiteral("choices"))
                                 .toArray()
                                 .first()
                                 .toObject()
                                 .value(QStringLiteral("message"))
                                 .toObject()
                                 .value(QStringLiteral("content"));
  // Blank text and a missing or non-text content both fail, but with different words: the first
  // points at the memo, the second at the address.
  if (!content.isString() || content.toString().trimmed().isEmpty()) {
    result.error = content.isString() ? QStringLiteral(
                                            "AIから文章が返ってきませんでした。メモの内"
                                            "容を見直して、もう一度お試しください。")
                                      : unexpected_reply_words();
    return result;
  }
  result.ok = true;
  result.text = content.toString();
  return result;
}

}  // namespace fumidori
