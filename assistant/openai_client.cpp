/*
 * Sends one chat prompt or one model-list request at a time to a service with OpenAI-style paths,
 * and reports the outcome as a signal. Both kinds of request are built by request_for() and handed
 * to watch(), which arms the size limit and the timer; on_finished() then gathers the reply into
 * current_ and chooses the signal. The static functions turn a gathered reply into model names,
 * reply text or a Japanese error message, without touching the object's state. The key stays in
 * key_ only while its request runs, and error texts are masked with it before they are emitted.
 */
#include "assistant/openai_client.h"

#include "assistant/ai_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <utility>

namespace fumidori {

namespace {

// Each JSON step yields an empty value when its field is missing or of another type, so an HTML
// error page or an empty body gives an empty string, and with_message() then adds nothing.
QString service_message(const QByteArray& body) {
  const QJsonObject error =
      QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toObject();
  return error.value(QStringLiteral("message")).toString();
}

QString not_the_shape() {
  return QStringLiteral(
      "AIのサービスからの応答を読み取れませんでした（想定した形式ではありませ"
      "ん）。アドレスが正しいか確かめてください。");
}

QString with_message(const QString& text, const QString& message) {
  if (message.isEmpty()) return text;
  return text + QStringLiteral("\n（サービスからのメッセージ: ") + message.left(300) +
         QStringLiteral("）");
}

}  // namespace

OpenAiClient::OpenAiClient(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (reply_.isNull()) return;
    // Set before abort(), because abort() emits finished() and on_finished() reads the flag from
    // there.
    current_.timed_out = true;
    reply_->abort();
  });
}

// Cancelling here keeps a running reply from signalling an object that is being destroyed.
OpenAiClient::~OpenAiClient() { cancel(); }

QNetworkRequest OpenAiClient::request_for(const QString& path) const {
  QUrl url = base_url;
  QString base_path = url.path();
  // Without the slash the last segment would run into the path: "/v1" and "models" must give
  // "/v1/models", not "/v1models".
  if (!base_path.endsWith(QLatin1Char('/'))) base_path += QLatin1Char('/');
  url.setPath(base_path + path);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  // With no key the Authorization header is left out altogether rather than sent as a bare "Bearer
  // ".
  if (!key_.isEmpty()) {
    request.setRawHeader("Authorization", "Bearer " + key_.toUtf8());
    // Azure OpenAI takes its own header as well.
    if (url.host().endsWith(QStringLiteral(".openai.azure.com"), Qt::CaseInsensitive)) {
      request.setRawHeader("api-key", key_.toUtf8());
    }
  }
  // The key goes to this service and nowhere else.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::SameOriginRedirectPolicy);
  return request;
}

void OpenAiClient::watch(QNetworkReply* reply, Kind kind) {
  kind_ = kind;
  // Clears the flags and body of the previous request, which would otherwise be reported for this
  // one.
  current_ = Reply{};
  reply_ = reply;
  // Nothing is read until the reply finishes, so this buffer bounds the memory used. The extra 64
  // KiB lets the received count pass the limit and trigger the abort below, instead of the
  // transfer stalling at a full buffer.
  reply->setReadBufferSize(MAX_REPLY_BYTES + 64 * 1024);
  connect(reply, &QNetworkReply::downloadProgress, this,
          [this, reply](qint64 received, qint64 total) {
            if (received > MAX_REPLY_BYTES || total > MAX_REPLY_BYTES) {
              current_.too_large = true;
              reply->abort();
            }
          });
  connect(reply, &QNetworkReply::finished, this, &OpenAiClient::on_finished);
  // The timer is not restarted on progress, so it limits the whole request and not just a silence
  // in it.
  timer_.start(timeout_ms);
}

bool OpenAiClient::start(const QString& key, const QString& prompt) {
  // Checked before key_ is assigned: the running request still needs its own key to mask its error
  // text.
  if (busy()) return false;
  key_ = key;
  const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")},
                            {QStringLiteral("content"), prompt}};
  const QJsonObject body{{QStringLiteral("model"), model},
                         {QStringLiteral("messages"), QJsonArray{message}}};
  watch(manager_.post(request_for(QStringLiteral("chat/completions")),
                      QJsonDocument(body).toJson(QJsonDocument::Compact)),
        Kind::Chat);
  return true;
}

bool OpenAiClient::list_models(const QString& key) {
  if (busy()) return false;
  key_ = key;
  watch(manager_.get(request_for(QStringLiteral("models"))), Kind::Models);
  return true;
}

void OpenAiClient::cancel() {
  timer_.stop();
  key_.clear();
  if (reply_.isNull()) return;
  QNetworkReply* reply = reply_.data();
  reply_.clear();
  // Must come before abort(), whose finished() signal would otherwise reach on_finished().
  reply->disconnect(this);
  reply->abort();
  reply->deleteLater();
}

void OpenAiClient::on_finished() {
  QNetworkReply* reply = reply_.data();
  if (reply == nullptr) return;
  timer_.stop();
  // Without an HTTP answer the attribute is unset and toInt() gives 0, which failure_of() takes as
  // a network failure.
  current_.http_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // An aborted reply is already closed, hence the isOpen() test. One byte beyond the limit is
  // asked for so that a body of exactly MAX_REPLY_BYTES passes and a longer one is noticed.
  if (!current_.too_large && reply->isOpen()) current_.body = reply->read(MAX_REPLY_BYTES + 1);
  if (current_.body.size() > MAX_REPLY_BYTES) {
    current_.too_large = true;
    current_.body.clear();
  }
  current_.network_error = reply->error();
  current_.network_error_text = reply->errorString();
  reply_.clear();
  reply->deleteLater();
  // reply_ and key_ are both emptied before any signal goes out, so a slot that starts the next
  // request does not have its state wiped afterwards. The local copy remains for masking, since a
  // service's message may quote the key.
  const QString key = std::exchange(key_, QString());

  if (kind_ == Kind::Models) {
    std::optional<QString> failure = failure_of(current_, model, on_this_pc);
    const QJsonValue data =
        QJsonDocument::fromJson(current_.body).object().value(QStringLiteral("data"));
    // An empty array is still a valid answer and gives modelsListed() with an empty list; only a
    // missing or differently typed "data" counts as a failure.
    if (!failure && !data.isArray()) failure = not_the_shape();
    if (failure) {
      emit failed(mask_secret(*failure, key));
    } else {
      emit modelsListed(model_names(current_.body));
    }
    return;
  }
  const GeminiResult result = interpret(current_, model, on_this_pc);
  if (result.ok) {
    emit replied(result.text);
  } else {
    emit failed(mask_secret(result.error, key));
  }
}

QStringList OpenAiClient::model_names(const QByteArray& body) {
  QStringList names;
  const QJsonArray data =
      QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toArray();
  for (const QJsonValue& entry : data) {
    const QString id = entry.toObject().value(QStringLiteral("id")).toString();
    // Keeps the service's order and drops repeated ids.
    if (!id.isEmpty() && !names.contains(id)) names << id;
  }
  return names;
}

// Returns nothing when the status is 2xx and the body parses as JSON; whether the expected fields
// are there is left to the caller. The size and time flags are tested first, because a reply
// aborted for either may carry status 0 or even 200 and would get the wrong explanation.
std::optional<QString> OpenAiClient::failure_of(const Reply& reply, const QString& model,
                                                bool on_this_pc) {
  GeminiResult result;
  if (reply.too_large) {
    result.error = QStringLiteral("AIからの応答が大きすぎるため、読み取りを中止しました。");
    return result.error;
  }
  if (reply.timed_out) {
    result.error = on_this_pc ? QStringLiteral(
                                    "このパソコンのAIから、時間内（%1秒）に応答がありませんでした"
                                    "。小さいモデルを選ぶか、しばらく待ってからもう一度お試し"
                                    "ください。")
                                    .arg(LOCAL_TIMEOUT_MS / 1000)
                              : QStringLiteral(
                                    "AIのサービスから、時間内に応答がありませんでした。しばらく"
                                    "待ってから、もう一度お試しください。");
    return result.error;
  }
  if (reply.http_status == 0) {
    // A refused connection on this computer usually means that no program listens on that port, so
    // the advice differs from that for a remote service.
    if (on_this_pc && reply.network_error == QNetworkReply::ConnectionRefusedError) {
      result.error = QStringLiteral(
                         "このパソコンのAIに接続できませんでした。Ollama・LM Studio など"
                         "のAIのプログラムが起動しているか、アドレスのポート番号が合っ"
                         "ているか確かめてください。\n詳細: ") +
                     reply.network_error_text;
    } else if (reply.network_error == QNetworkReply::InsecureRedirectError ||
               reply.network_error == QNetworkReply::TooManyRedirectsError) {
      // The same-origin policy set in request_for() makes Qt end the request with an error when a
      // redirect leads to another origin.
      result.error = QStringLiteral(
          "AIのサービスが別のアドレスへ転送しようとしたため、送信を止め"
          "ました。アドレスが正しいか確かめてください。");
    } else {
      result.error = network_failure_words(reply.network_error, reply.network_error_text);
    }
    return result.error;
  }
  const int status = reply.http_status;
  const QString message = service_message(reply.body);
  if (status < 200 || status >= 300) {
    QString text;
    if (status == 401 || status == 403) {
      text = QStringLiteral(
          "キーが受け付けられませんでした。AIの接続先の設定でキーが正しいか確かめ"
          "てください。");
    } else if (status == 404) {
      text = QStringLiteral(
                 "モデル「%1」が見つかりませんでした。モデル名（Azure ではデプロイ名）"
                 "とアドレスが正しいか確かめてください。")
                 .arg(model);
    } else if (status == 429) {
      text = QStringLiteral(
          "AIの利用回数の上限に達しました。しばらく待ってから、もう一度お試しく"
          "ださい。");
    } else if (status >= 500) {
      text = QStringLiteral(
          "AIのサービスで問題が起きています。しばらく待ってから、もう一度お試しく"
          "ださい。");
    } else {
      // Takes the remaining statuses, such as 400 or an unfollowed 3xx.
      text = QStringLiteral("AIのサービスがリクエストを受け付けませんでした。");
    }
    result.error = with_message(text + QStringLiteral("（HTTP %1）").arg(status), message);
    return result.error;
  }
  QJsonParseError parse_error{};
  QJsonDocument::fromJson(reply.body, &parse_error);
  if (parse_error.error != QJsonParseError::NoError) return not_the_shape();
  return std::nullopt;
}

GeminiResult OpenAiClient::interpret(const Reply& reply, const QString& model, bool on_this_pc) {
  GeminiResult result;
  if (const auto failure = failure_of(reply, model, on_this_pc)) {
    result.error = *failure;
    return result;
  }
  const QJsonObject root = QJsonDocument::fromJson(reply.body).object();
  // A missing level gives an undefined value rather than a crash: with {"choices":[]}, first() is
  // undefined, the objects after it are empty and content is not a string, so the shape message is
  // used. A string of blanks has the right shape but no text, and gets its own message.
  const QJsonValue content = root.value(QStringLiteral("choices"))
                                 .toArray()
                                 .first()
                                 .toObject()
                                 .value(QStringLiteral("message"))
                                 .toObject()
                                 .value(QStringLiteral("content"));
  if (!content.isString() || content.toString().trimmed().isEmpty()) {
    result.error = content.isString() ? QStringLiteral(
                                            "AIから文章が返ってきませんでした。メモの内"
                                            "容を見直して、もう一度お試しください。")
                                      : not_the_shape();
    return result;
  }
  result.ok = true;
  result.text = content.toString();
  return result;
}

}  // namespace fumidori
