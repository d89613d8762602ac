/*
 * Carries one HTTP request at a time to an AI service and turns its end into one signal, replied
 * or failed. send() starts the request and the timer, the body is gathered in current_ up to a
 * cap, and on_finished() hands the completed record to reply_read(). A timeout or an oversized
 * body sets its flag and aborts, which leads through the same on_finished(). failure_of() puts a
 * record into words for the user, and answer() masks the key in an error before it is emitted.
 * cancel() and the destructor disconnect first, so they end a request without a signal.
 */
#include "assistant/ai_client.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>

namespace fumidori {

namespace {

// Looks for error.message in a JSON body. Qt's JSON calls give empty values for whatever is
// missing or not JSON, so any other body yields an empty string and needs no check of its own.
QString service_message(const QByteArray& body) {
  return QJsonDocument::fromJson(body)
      .object()
      .value(QStringLiteral("error"))
      .toObject()
      .value(QStringLiteral("message"))
      .toString();
}

// The service's own words after ours, shortened: a proxy's page of HTML is no message.
QString with_message(const QString& text, const QString& message) {
  if (message.isEmpty()) return text;
  return text + QStringLiteral("\n（サービスからのメッセージ: ") + message.left(300) +
         QStringLiteral("）");
}

}  // namespace

AiClient::AiClient(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (reply_.isNull()) return;
    // Set before abort(), because abort() emits finished() and on_finished() passes the record on
    // from there.
    current_.timed_out = true;
    reply_->abort();
  });
}

AiClient::~AiClient() {
  // A request still running when the window closes is dropped without an answer.
  if (!reply_.isNull()) {
    // Disconnected before the abort, whose finished() would otherwise call into an object that is
    // being destroyed.
    reply_->disconnect(this);
    reply_->abort();
  }
}

// Ends the request silently: reply_ is emptied and the signals are cut before abort(), so neither
// replied nor failed follows. Harmless when nothing is running.
void AiClient::cancel() {
  timer_.stop();
  key_.clear();
  if (reply_.isNull()) return;
  QNetworkReply* reply = reply_.data();
  reply_.clear();
  reply->disconnect(this);
  reply->abort();
  reply->deleteLater();
}

// Posts when there is a body and gets when there is none. reply_ and current_ have room for a
// single request, so the one before must have ended or been cancelled.
void AiClient::send(QNetworkRequest request, const std::optional<QByteArray>& body) {
  // The key goes to this service and nowhere else: a redirect to another host, port or scheme is
  // refused, not followed with the key.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::SameOriginRedirectPolicy);
  if (body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  }
  // A fresh record, so that the flags and body of the last request do not count for this one.
  current_ = AiReply{};
  QNetworkReply* reply = body ? manager_.post(request, *body) : manager_.get(request);
  reply_ = reply;
  // Read as it arrives and counted here: a body without an end (chunked, no length) is stopped at
  // the cap instead of growing in memory.
  connect(reply, &QNetworkReply::readyRead, this, &AiClient::on_ready_read);
  // A length announced above the cap stops the request before the body is read. An unknown length
  // comes as -1 and passes; on_ready_read() counts those bytes.
  connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64, qint64 total) {
    if (reply == reply_.data() && total > MAX_REPLY_BYTES) stop_as_too_large();
  });
  connect(reply, &QNetworkReply::finished, this, &AiClient::on_finished);
  // Started once and not renewed as data arrives: the limit is for the whole exchange, even one
  // that is still trickling in.
  timer_.start(timeout_ms);
}

// The flag comes first because on_finished() runs inside abort() and must see it, so as not to
// read more. After this call reply_ is empty again, so callers do nothing further with it.
void AiClient::stop_as_too_large() {
  current_.too_large = true;
  current_.body.clear();
  current_.body.squeeze();
  // Emits finished(), which answers.
  reply_->abort();
}

void AiClient::on_ready_read() {
  QNetworkReply* reply = reply_.data();
  if (reply == nullptr || current_.too_large) return;
  // Asks for one byte more than the cap allows: a body of exactly the cap passes, and the extra
  // byte is what shows that it is longer.
  const QByteArray chunk = reply->read(MAX_REPLY_BYTES + 1 - current_.body.size());
  current_.body += chunk;
  if (current_.body.size() > MAX_REPLY_BYTES) stop_as_too_large();
}

void AiClient::on_finished() {
  QNetworkReply* reply = reply_.data();
  if (reply == nullptr) return;
  timer_.stop();
  // Fetches what arrived after the last readyRead. An aborted reply is already closed and has
  // nothing to read.
  if (!current_.too_large && reply->isOpen()) {
    current_.body += reply->read(MAX_REPLY_BYTES + 1 - current_.body.size());
    if (current_.body.size() > MAX_REPLY_BYTES) {
      current_.too_large = true;
      current_.body.clear();
    }
  }
  // Without an answer from the server the attribute is missing and this becomes 0, which
  // failure_of() takes as "no HTTP reply".
  current_.http_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  current_.network_error = reply->error();
  current_.network_error_text = reply->errorString();
  // Qt hands a refused redirect back as the 30x itself (or as an error of its own).
  current_.redirected = (current_.http_status >= 300 && current_.http_status < 400) ||
                        current_.network_error == QNetworkReply::InsecureRedirectError ||
                        current_.network_error == QNetworkReply::TooManyRedirectsError;
  // Emptied before reply_read(), so that the client counts as idle by then and a new request
  // started from there is not mistaken for this one.
  reply_.clear();
  reply->disconnect(this);
  reply->deleteLater();
  reply_read(current_);
}

void AiClient::answer(const GeminiResult& result) {
  // The key is taken out before the signal: a slot may start the next request at once, and
  // clearing afterwards would wipe that request's key.
  const QString key = std::exchange(key_, QString());
  if (result.ok) {
    emit replied(result.text);
  } else {
    emit failed(mask_secret(result.error, key));
  }
}

void AiClient::fail(const QString& error) {
  GeminiResult result;
  result.error = error;
  answer(result);
}

bool AiClient::key_refused(const AiReply& reply) const {
  return reply.http_status == 401 || reply.http_status == 403;
}

// Returns nullopt for a 2xx status, else the words for the user. The order matters: a stopped
// request may have any status or none, so the flags for size, time and redirect are looked at
// before the status.
std::optional<QString> AiClient::failure_of(const AiReply& reply) const {
  if (reply.too_large) {
    return QStringLiteral(
        "AIからの応答が大きすぎるため（1 MB を超えました）、受け取りを途中で止めました。しばらく"
        "待ってから、もう一度お試しください。続くときは、AIの接続先の設定を確かめてください。");
  }
  if (reply.timed_out) {
    if (on_this_pc) {
      return QStringLiteral(
                 "このパソコンのAIから、時間内（%1秒）に応答がありませんでした。小さいモデルを選"
                 "ぶか、しばらく待ってからもう一度お試しください。")
          .arg((timeout_ms + 999) / 1000);
    }
    return QStringLiteral(
        "AIのサービスから、時間内に応答がありませんでした。しばらく待ってから、もう一度お試しく"
        "ださい。");
  }
  if (reply.redirected) {
    return QStringLiteral(
        "AIのサービスが別のアドレスへ転送しようとしたため、送信を止めました。アドレスが正しいか"
        "確かめてください。");
  }
  if (reply.http_status == 0) {
    if (on_this_pc && reply.network_error == QNetworkReply::ConnectionRefusedError) {
      return QStringLiteral(
                 "このパソコンのAIに接続できませんでした。Ollama・LM Studio などのAIのプログラム"
                 "が起動しているか、アドレスのポート番号が合っているか確かめてください。\n詳細: ") +
             reply.network_error_text;
    }
    // Reached when no HTTP status came at all, so the network error is the best explanation there
    // is.
    return network_failure_words(reply.network_error, reply.network_error_text);
  }
  const int status = reply.http_status;
  if (status >= 200 && status < 300) return std::nullopt;
  QString text;
  if (key_refused(reply)) {
    text = key_refused_words();
  } else if (status == 404) {
    text = model_missing_words();
  } else if (status == 429) {
    text = QStringLiteral(
        "AIの利用回数の上限に達しました。しばらく待ってから、もう一度お試しください。");
  } else if (status >= 500) {
    text = QStringLiteral(
        "AIのサービスで問題が起きています。一時的な問題のことが多いので、しばらく待ってから、"
        "もう一度お試しください。");
  } else {
    text = QStringLiteral("AIのサービスがリクエストを受け付けませんでした。");
  }
  return with_message(text + QStringLiteral("（HTTP %1）").arg(status),
                      service_message(reply.body));
}

// Groups Qt's error codes by what the user can do about them, and appends `detail` so that the
// exact cause is not lost.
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

namespace {

// The text with percent, HTML and \\u escapes undone and the characters that can split a word
// without showing (blanks, line breaks, zero-width spaces) left out, and for each character of it
// the part of the text it came from.
struct Unescaped {
  QString text;
  // Half-open ranges in the source, one pair for each character of `text`: "%41" at the start
  // becomes "A" with from 0 and to 3.
  QList<qsizetype> from, to;
};

Unescaped unescaped(const QString& s) {
  Unescaped view;
  const auto put = [&](QChar c, qsizetype from, qsizetype to) {
    view.text += c;
    view.from << from;
    view.to << to;
  };
  // Signs are refused because toUInt() accepts them: "%+4" would otherwise count as an escape.
  const auto hex = [&](qsizetype at, int digits, uint* value) {
    if (at + digits > s.size()) return false;
    bool ok = false;
    *value = s.mid(at, digits).toUInt(&ok, 16);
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
      // The name must not be empty and the semicolon must be near, so a lone "&" in a sentence
      // does not reach for a distant one. A missing semicolon is -1 and fails here too.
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
        // Zero and codes that do not fit one UTF-16 unit are not undone; the "&" is then kept as
        // an ordinary character.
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
    if (!invisible) put(c, i, i + 1);
    ++i;
  }
  return view;
}

}  // namespace

// Replaces each stretch of `text` that shares 8 or more characters in a row with `secret` by
// "****", whatever the case. With the secret "ABCDEFGHIJ", "key=ABCDEFGHIJ" becomes "key=****". A
// secret or text shorter than 8 comes back unchanged.
QString mask_secret(const QString& text, const QString& secret) {
  constexpr qsizetype MIN_RUN = 8;
  if (secret.size() < MIN_RUN || text.size() < MIN_RUN) return text;
  // Compared where a server may have escaped or split the key, folded one unit at a time.
  const Unescaped view = unescaped(text);
  QString t = view.text;
  // Folding unit by unit keeps the length, so positions in `t` still match view.from and view.to.
  for (QChar& c : t) c = c.toCaseFolded();
  QString k = secret;
  for (QChar& c : k) c = c.toCaseFolded();
  // The longest common run ending at each pair of positions; every run of 8 or more is masked.
  QList<bool> masked(text.size(), false);
  QList<int> previous(k.size() + 1, 0);
  QList<int> current(k.size() + 1, 0);
  for (qsizetype i = 1; i <= t.size(); ++i) {
    for (qsizetype j = 1; j <= k.size(); ++j) {
      // One more than the run ending a character earlier in both strings, or 0 at a mismatch. Two
      // rows are enough, as just the row before is needed.
      current[j] = t[i - 1] == k[j - 1] ? previous[j - 1] + 1 : 0;
      if (current[j] >= MIN_RUN) {
        for (qsizetype m = i - current[j]; m < i; ++m) {
          // Marks the source range, so an escape is masked whole. Blanks left out of the view
          // stay: "ABCD EFGH" becomes "**** ****".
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
      // Written once at the start of a masked stretch, so the output does not tell how long it
      // was.
      out += QStringLiteral("****");
    }
  }
  return out;
}

}  // namespace fumidori
