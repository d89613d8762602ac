/*
 * Sends one prompt at a time to the Gemini service and turns the outcome into either a text or an
 * error a teacher can read. start() builds the body, send() posts it, and on_finished() collects
 * the reply, tries a second model once if the first is unknown, and otherwise emits replied or
 * failed. A timeout or an oversized reply sets a flag and aborts, and so takes the same path
 * through on_finished(). Cancelling or destroying the client disconnects first, so neither signal
 * follows. Errors pass through mask_secret() before they are emitted.
 */
#include "assistant/gemini_client.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <utility>

namespace fumidori {

namespace {

// A missing field or a body that is not JSON turns into an empty object and then an empty string,
// so callers can pass any body, even an empty one.
QString service_message(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  return doc.object()
      .value(QStringLiteral("error"))
      .toObject()
      .value(QStringLiteral("message"))
      .toString();
}

// Reads the service's own word for the error, such as NOT_FOUND, which tells more than the HTTP
// number alone.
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
  // A reason without words of its own is shown just as the service sent it, so it can still be
  // reported.
  return QStringLiteral("その他の理由で止まりました: ") + reason;
}

QString with_message(const QString& text, const QString& message) {
  if (message.isEmpty()) return text;
  return text + QStringLiteral("\n（サービスからのメッセージ: ") + message + QStringLiteral("）");
}

}  // namespace

GeminiClient::GeminiClient(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (reply_.isNull()) return;
    // The flag is set before the abort because abort() leads to on_finished(), where interpret()
    // needs it to tell a timeout from a failed connection.
    current_.timed_out = true;
    reply_->abort();
  });
}

GeminiClient::~GeminiClient() {
  // A request still running when the window closes is dropped without an answer.
  if (!reply_.isNull()) {
    // Disconnected before the abort, so that the finished signal cannot reach on_finished() while
    // the object is being destroyed.
    reply_->disconnect(this);
    reply_->abort();
  }
}

// Ends the request without any signal to the caller. As on_finished() is disconnected and will not
// run, the reply has to be handed to deleteLater() here. With no request running, only the timer
// is stopped and the key cleared.
void GeminiClient::cancel() {
  timer_.stop();
  api_key_.clear();
  if (reply_.isNull()) return;
  QNetworkReply* reply = reply_.data();
  reply_.clear();
  reply->disconnect(this);
  reply->abort();
  reply->deleteLater();
}

// Returns false and leaves the running request untouched if there is one. The body,
// {"contents":[{"parts":[{"text":"…"}]}]}, and the key are kept in members because the fallback
// sends the same again.
bool GeminiClient::start(const QString& api_key, const QString& prompt) {
  if (busy()) return false;
  QJsonObject part{{QStringLiteral("text"), prompt}};
  QJsonObject content{{QStringLiteral("parts"), QJsonArray{part}}};
  body_ = QJsonDocument(QJsonObject{{QStringLiteral("contents"), QJsonArray{content}}})
              .toJson(QJsonDocument::Compact);
  api_key_ = api_key;
  fell_back_ = false;
  send(GEMINI_MODEL);
  return true;
}

void GeminiClient::send(const QString& model) {
  QUrl url = base_url;
  QString path = url.path();
  if (path.endsWith(QLatin1Char('/'))) path.chop(1);
  url.setPath(path + QStringLiteral("/v1beta/models/") + model +
              QStringLiteral(":generateContent"));

  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  // In a header, never in the address, so that it cannot end up in a log or an error text.
  request.setRawHeader("x-goog-api-key", api_key_.toUtf8());
  // The key goes to the service and nowhere else: a redirect to another host, port or scheme is
  // refused, not followed with the key.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::SameOriginRedirectPolicy);

  // Each attempt starts with a blank record, so no flag, status or body of the first model's reply
  // is left when the fallback's is judged.
  current_ = Reply{};
  QNetworkReply* reply = manager_.post(request, body_);
  reply_ = reply;
  // Bounds what Qt holds in memory, yet leaves room above the limit so that on_finished() can read
  // the one extra byte that shows a reply is too large.
  reply->setReadBufferSize(MAX_REPLY_BYTES + 64 * 1024);
  // A remark's reply is a few kilobytes; anything past the limit is not read.
  connect(reply, &QNetworkReply::downloadProgress, this,
          [this, reply](qint64 received, qint64 total) {
            // The announced total stops a large reply early. It is -1 when the service does not
            // state a length, and then the count of received bytes has to catch it.
            if (received > MAX_REPLY_BYTES || total > MAX_REPLY_BYTES) {
              current_.too_large = true;
              reply->abort();
            }
          });
  connect(reply, &QNetworkReply::finished, this, &GeminiClient::on_finished);
  // Started anew for each attempt, so a request that falls back to the second model may take up to
  // twice timeout_ms.
  timer_.start(timeout_ms);
}

// Runs for completed, failed and aborted requests alike. All that is needed is copied into
// current_ before the reply is given up.
void GeminiClient::on_finished() {
  QNetworkReply* reply = reply_.data();
  if (reply == nullptr) return;
  timer_.stop();
  current_.http_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // An aborted reply is closed and cannot be read, so its body stays empty. Reading one byte past
  // the limit tells a reply of exactly the limit from a longer one.
  if (!current_.too_large && reply->isOpen()) current_.body = reply->read(MAX_REPLY_BYTES + 1);
  if (current_.body.size() > MAX_REPLY_BYTES) {
    current_.too_large = true;
    current_.body.clear();
  }
  current_.network_error = reply->error();
  current_.network_error_text = reply->errorString();
  // Cleared before anything is sent or emitted: send() stores the next reply here, and a receiver
  // of the signals may want to start a new request.
  reply_.clear();
  reply->deleteLater();

  // The first model is being retired; once the service no longer knows it, its alias takes over.
  if (!fell_back_ && is_model_not_found(current_)) {
    // Set before sending, so a second "not found" goes on to interpret() instead of trying again
    // without end. The key stays in its member until then, since send() needs it.
    fell_back_ = true;
    send(GEMINI_FALLBACK_MODEL);
    return;
  }
  const GeminiResult result = interpret(current_);
  // Takes the key out of the member before emitting. A receiver that starts another request sets a
  // new one, while this copy still serves to mask the present error.
  const QString key = std::exchange(api_key_, QString());
  if (result.ok) {
    emit replied(result.text);
  } else {
    emit failed(mask_secret(result.error, key));
  }
}

bool GeminiClient::is_model_not_found(const Reply& reply) {
  // Both signs are required: a 404 page from a proxy or a wrong address carries no NOT_FOUND
  // status, and another model would not help there.
  return reply.http_status == 404 && service_status(reply.body) == QStringLiteral("NOT_FOUND");
}

QString network_failure_words(int network_error, const QString& detail) {
  QString text;
  switch (network_error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
      text = QStringLiteral(
          "インターネットに接続できませんでした。ネットワークの接続を確かめてから、もう一度お試し"
          "ください。");
      break;
    // Kept apart from the connection errors because trying again does not cure a certificate that
    // cannot be verified.
    case QNetworkReply::SslHandshakeFailedError:
      text = QStringLiteral(
          "安全な接続を確立できませんでした（証明書を確認できません）。学校のネットワーク管理者に"
          "ご相談ください。");
      break;
    default:
      text = QStringLiteral(
          "AIのサービスと通信できませんでした。ネットワークの接続を確かめてから、もう一度お試しく"
          "ださい。");
      break;
  }
  return text + QStringLiteral("\n詳細: ") + detail;
}

// The order of the checks matters. Size and time come first because both end in an abort, which
// would otherwise be reported as a network failure or an unreadable reply. Status 0 means that no
// HTTP answer arrived at all.
GeminiResult GeminiClient::interpret(const Reply& reply) {
  GeminiResult result;
  if (reply.too_large) {
    result.error = QStringLiteral(
        "AIからの応答が大きすぎるため、読み取りを中止しました。しばらく待ってから、もう一度お試し"
        "ください。");
    return result;
  }
  if (reply.timed_out) {
    result.error = QStringLiteral(
        "AIからの応答が時間内に届きませんでした。しばらく待ってから、もう一度お試しください。");
    return result;
  }
  if (reply.http_status == 0) {
    result.error = network_failure_words(reply.network_error, reply.network_error_text);
    return result;
  }

  const QString message = service_message(reply.body);
  const int status = reply.http_status;
  if (status < 200 || status >= 300) {
    QString text;
    // A bad key may also come back as 400, so this must be tested before the general 400 below. A
    // 400 whose message mentions "API key" points to the key; any other is reported as a refused
    // request, unless its status is UNAUTHENTICATED.
    if (status == 401 || status == 403 ||
        (status == 400 && (message.contains(QStringLiteral("API key"), Qt::CaseInsensitive) ||
                           service_status(reply.body) == QStringLiteral("UNAUTHENTICATED")))) {
      text = QStringLiteral(
          "APIキーが受け付けられませんでした。初期設定でAPIキーが正しいか確かめてください。");
    } else if (status == 400) {
      text = QStringLiteral("AIのサービスがリクエストを受け付けませんでした。");
    } else if (status == 404) {
      text = QStringLiteral(
          "AIのモデルが見つかりませんでした。このプログラムの更新が必要な可能性があります。");
    } else if (status == 429) {
      text = QStringLiteral(
          "AIの利用回数の上限に達しました。しばらく待ってから、もう一度お試しください。");
    } else if (status >= 500) {
      text = QStringLiteral(
          "AIのサービスで一時的な問題が起きています。しばらく待ってから、もう一度お試しください。");
    } else {
      text = QStringLiteral("AIのサービスがエラーを返しました。");
    }
    result.error = with_message(text + QStringLiteral("（HTTP %1）").arg(status), message);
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
  if (!candidates.isEmpty()) {
    const QJsonArray parts = candidates.first()
                                 .toObject()
                                 .value(QStringLiteral("content"))
                                 .toObject()
                                 .value(QStringLiteral("parts"))
                                 .toArray();
    // One answer may be split into several parts, which are joined in order without a separator.
    // Only the first candidate is used, and a missing field just adds nothing.
    for (const QJsonValue& part : parts) {
      // The model's own reasoning is not part of the proposal.
      if (part.toObject().value(QStringLiteral("thought")).toBool()) continue;
      text += part.toObject().value(QStringLiteral("text")).toString();
    }
  }
  if (text.trimmed().isEmpty()) {
    // A refused prompt gives its reason here, possibly without any candidate, so this is looked at
    // before the candidate's finishReason. STOP is the normal end and explains nothing, so it is
    // dropped.
    QString reason = root.value(QStringLiteral("promptFeedback"))
                         .toObject()
                         .value(QStringLiteral("blockReason"))
                         .toString();
    if (reason.isEmpty() && !candidates.isEmpty()) {
      reason = candidates.first().toObject().value(QStringLiteral("finishReason")).toString();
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

namespace {

// The text with percent, HTML and \\u escapes undone and the characters that can split a word
// without showing (blanks, line breaks, zero-width spaces) left out, and for each character of it
// the part of the text it came from.
struct Unescaped {
  // The lists run parallel to the text: character n stands for the source from from[n] up to, but
  // not including, to[n].
  QString text;
  QList<qsizetype> from, to;
};

// Walks the source once, trying the escapes first and plain characters last. "%41bc" gives "Abc"
// with from 0, 3, 4 and to 3, 4, 5, so a match on "A" leads back to all three characters of "%41".
Unescaped unescaped(const QString& s) {
  Unescaped view;
  const auto put = [&](QChar c, qsizetype from, qsizetype to) {
    view.text += c;
    view.from << from;
    view.to << to;
  };
  const auto hex = [&](qsizetype at, int digits, uint* value) {
    if (at + digits > s.size()) return false;
    bool ok = false;
    *value = s.mid(at, digits).toUInt(&ok, 16);
    // toUInt() also accepts a sign, so "%+4" would pass for a number without this test.
    return ok && !s.mid(at, digits).contains(QLatin1Char('+')) &&
           !s.mid(at, digits).contains(QLatin1Char('-'));
  };
  static const QHash<QString, QChar> NAMED = {{QStringLiteral("quot"), u'"'},
                                              {QStringLiteral("amp"), u'&'},
                                              {QStringLiteral("lt"), u'<'},
                                              {QStringLiteral("gt"), u'>'},
                                              {QStringLiteral("apos"), u'\''}};
  for (qsizetype i = 0; i < s.size();) {
    const QChar c = s[i];
    uint value = 0;
    if (c == u'%' && hex(i + 1, 2, &value)) {
      put(QChar(char16_t(value)), i, i + 3);
      i += 3;
      continue;
    }
    if (c == u'\\' && i + 1 < s.size() && s[i + 1] == u'u' && hex(i + 2, 4, &value)) {
      put(QChar(char16_t(value)), i, i + 6);
      i += 6;
      continue;
    }
    if (c == u'&') {
      const qsizetype semi = s.indexOf(QLatin1Char(';'), i);
      // Keeps a lone "&" from being paired with a distant semicolon, and fails too when there is
      // none, as indexOf() then gives -1. In "&amp;" at 0 the semicolon is at 4, the name is
      // "amp", and the result covers 0 to 5.
      if (semi > i + 1 && semi - i <= 10) {
        const QString name = s.mid(i + 1, semi - i - 1);
        bool ok = false;
        uint code = 0;
        if (name.startsWith(QLatin1String("#x")) || name.startsWith(QLatin1String("#X"))) {
          code = name.mid(2).toUInt(&ok, 16);
        } else if (name.startsWith(QLatin1Char('#'))) {
          code = name.mid(1).toUInt(&ok, 10);
        } else if (NAMED.contains(name)) {
          code = NAMED.value(name).unicode();
          ok = true;
        }
        // Only a code that fits one QChar is converted; zero and anything from 0x10000 up stay in
        // the text as written.
        if (ok && code > 0 && code < 0x10000) {
          put(QChar(char16_t(code)), i, semi + 1);
          i = semi + 1;
          continue;
        }
      }
    }
    const char16_t u = c.unicode();
    const bool invisible =
        c.isSpace() || (u >= 0x200B && u <= 0x200D) || u == 0x2060 || u == 0xFEFF || u == 0x00AD;
    // A character left out has no entry, so it belongs to no range and stays visible: a key broken
    // by a blank is masked on both sides of it.
    if (!invisible) put(c, i, i + 1);
    ++i;
  }
  return view;
}

}  // namespace

// Replaces each stretch that shares 8 or more characters in a row with the secret, ignoring case,
// so a part of the key is hidden as well. With the secret "abcdefghijkl", "key=ABCDEFGHIJ!"
// becomes "key=****!". A shorter secret or text is returned unchanged.
QString mask_secret(const QString& text, const QString& secret) {
  constexpr qsizetype MIN_RUN = 8;
  if (secret.size() < MIN_RUN || text.size() < MIN_RUN) return text;
  // Compared where a server may have escaped or split the key, folded one unit at a time.
  const Unescaped view = unescaped(text);
  QString t = view.text;
  // Folding character by character keeps the length, so a position in t is still a position in
  // view.from and view.to.
  for (QChar& c : t) c = c.toCaseFolded();
  QString k = secret;
  for (QChar& c : k) c = c.toCaseFolded();
  // The longest common run ending at each pair of positions; every run of 8 or more is masked.
  QList<bool> masked(text.size(), false);
  // Two rows are enough, as each cell looks only at the row before it. Index 0 stays 0 and serves
  // as the start for a match on the key's first character.
  QList<int> previous(k.size() + 1, 0);
  QList<int> current(k.size() + 1, 0);
  for (qsizetype i = 1; i <= t.size(); ++i) {
    for (qsizetype j = 1; j <= k.size(); ++j) {
      current[j] = t[i - 1] == k[j - 1] ? previous[j - 1] + 1 : 0;
      if (current[j] >= MIN_RUN) {
        // The run ends at i, so it starts at i - current[j]. Each of its characters is carried
        // back to its source range, which masks an escape as a whole.
        for (qsizetype m = i - current[j]; m < i; ++m) {
          for (qsizetype o = view.from[m]; o < view.to[m]; ++o) masked[o] = true;
        }
      }
    }
    std::swap(previous, current);
  }
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!masked[i]) {
      out += text[i];
    } else if (i == 0 || !masked[i - 1]) {
      // Written only where a masked stretch begins, so its length does not show in the result.
      out += QStringLiteral("****");
    }
  }
  return out;
}

}  // namespace fumidori
