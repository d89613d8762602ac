/*
 * Loads and saves the teacher's AI choice as rows of the config table, reads an administrator's
 * JSON policy, and merges the two into the settings that apply. Policy reading goes from a path
 * through size and type checks to parse_ai_policy(), which either returns a complete policy or
 * hands over to refused_policy(). A refusal travels as a non-empty `problem`, which allows() and
 * effective_ai_settings() test before anything else, so a broken file turns the AI off instead of
 * lifting the limits. The only state kept between calls is the pair of path overrides.
 */
#include "assistant/ai_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "platform/policy_location.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/database.h"

namespace fumidori {

namespace {

// load_ai_settings() selects rows by the prefix "ai_", so a new row name must start with it or it
// will be saved but never loaded.
const QString ROW_PROVIDER = QStringLiteral("ai_provider");
const QString ROW_OPENAI_BASE = QStringLiteral("ai_openai_base");
const QString ROW_OPENAI_MODEL = QStringLiteral("ai_openai_model");
const QString ROW_OPENAI_KEY = QStringLiteral("ai_openai_key");
const QString ROW_LOCAL_BASE = QStringLiteral("ai_local_base");
const QString ROW_LOCAL_MODEL = QStringLiteral("ai_local_model");

// Held in a function so that the setter and ai_policy_path() share one string, built on first use.
// Empty means no override.
QString& policy_path_override() {
  static QString path;
  return path;
}

QString& machine_policy_path_override() {
  static QString path;
  return path;
}

// A policy file is a few lines; anything larger is no policy file.
constexpr qint64 MAX_POLICY_BYTES = 64 * 1024;

// `present` is set as well as `problem`, so a refused file still counts as a policy and
// read_ai_policy() does not go on to another one.
AiPolicy refused_policy(const QString& why) {
  AiPolicy refused;
  refused.present = true;
  refused.problem = QStringLiteral("学校の設定ファイル（") + POLICY_FILE_NAME +
                    QStringLiteral("）を読み取れないため、AIは使いません（") + why +
                    QStringLiteral("）。学校の管理者に確かめてもらってください。");
  return refused;
}

}  // namespace

// These words are stored in the config table and written in policy files. Changing one would make
// an existing row load as Gemini and an existing policy file be refused.
QString provider_key(AiProvider provider) {
  switch (provider) {
    case AiProvider::Gemini:
      return QStringLiteral("gemini");
    case AiProvider::OpenAi:
      return QStringLiteral("openai");
    case AiProvider::Local:
      return QStringLiteral("local");
    case AiProvider::None:
      return QStringLiteral("none");
  }
  return QStringLiteral("none");
}

// The comparison is exact: "OpenAI" or an empty string matches nothing. Callers decide what that
// means: the default when loading, a refusal in a policy.
std::optional<AiProvider> provider_from_key(const QString& key) {
  for (AiProvider p : ALL_PROVIDERS) {
    if (provider_key(p) == key) return p;
  }
  return std::nullopt;
}

QString provider_label(AiProvider provider) {
  switch (provider) {
    case AiProvider::Gemini:
      return QStringLiteral("Gemini（Google）");
    case AiProvider::OpenAi:
      return QStringLiteral("OpenAI互換のサービス（教育委員会の環境など）");
    case AiProvider::Local:
      return QStringLiteral("このパソコンのAI（Ollama・LM Studio・llama.cpp など）");
    case AiProvider::None:
      return QStringLiteral("AIを使わない");
  }
  return {};
}

AiSettings load_ai_settings(const DataFile& data) {
  AiSettings s;
  QHash<QString, QString> rows;
  try {
    Connection db(data);
    // An underscore is a wildcard in LIKE, hence the escape: "ai_provider" matches, while a key
    // such as "aim" does not.
    Statement st = db.prepare(
        QStringLiteral("SELECT key, value FROM config WHERE key LIKE 'ai\\_%' ESCAPE '\\'"));
    while (st.step()) rows.insert(st.text(0), st.is_null(1) ? QString() : st.text(1));
  } catch (const StoreError&) {
    // Rows that cannot be read are the defaults, and can be set again.
  }
  // A missing row gives an empty string and an unknown word gives nothing; both end as Gemini.
  // Rows read before a failure are still used.
  s.provider = provider_from_key(rows.value(ROW_PROVIDER)).value_or(AiProvider::Gemini);
  s.openai_base = rows.value(ROW_OPENAI_BASE);
  s.openai_model = rows.value(ROW_OPENAI_MODEL);
  s.openai_stored_key = rows.value(ROW_OPENAI_KEY);
  const QString local = rows.value(ROW_LOCAL_BASE);
  // An empty row must not replace the default address that AiSettings starts with.
  if (!local.isEmpty()) s.local_base = local;
  s.local_model = rows.value(ROW_LOCAL_MODEL);
  return s;
}

// Every row is written, including those of providers not chosen, so switching back finds the
// earlier address and model. The key is stored exactly as the struct holds it; no protection is
// applied here.
void save_ai_settings(const DataFile& data, const AiSettings& s) {
  Connection db(data, Connection::Mode::Write);
  Statement put =
      db.prepare(QStringLiteral("INSERT OR REPLACE INTO config (key, value) VALUES (?, ?)"));
  const QList<std::pair<QString, QString>> rows = {
      {ROW_PROVIDER, provider_key(s.provider)}, {ROW_OPENAI_BASE, s.openai_base},
      {ROW_OPENAI_MODEL, s.openai_model},       {ROW_OPENAI_KEY, s.openai_stored_key},
      {ROW_LOCAL_BASE, s.local_base},           {ROW_LOCAL_MODEL, s.local_model}};
  for (const auto& [key, value] : rows) {
    // The one prepared statement serves all the rows, and has to be reset after a run before it
    // takes new values.
    put.reset();
    put.bind(1, key).bind(2, value).run();
  }
  // Comes after the loop so that the rows are committed together, not one by one.
  db.commit();
}

// "localhost" is compared as text because QHostAddress parses only numeric addresses and looks
// nothing up. Any other host name therefore counts as another computer, even if it would resolve
// to this one.
bool is_this_pc(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// The checks run from form to place: first a web address with a host, then nothing extra in it,
// then where it points. The later ones rely on a host being there. An empty `base` fails the first
// check.
std::optional<QString> address_problem(const QString& base, AiProvider provider) {
  const QUrl url(base.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    return QStringLiteral(
        "アドレスは https:// で始まる形で入力してください（例: "
        "https://example.openai.azure.com/openai/v1/）。");
  }
  // A query or fragment would also get in the way of the path that is appended to the base later.
  if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
    return QStringLiteral(
        "アドレスには、利用者名・パスワードや「?」「#」以降を含めないでくだ"
        "さい。キーはキーの欄に入力します。");
  }
  const bool here = is_this_pc(url.host());
  if (provider == AiProvider::Local && !here) {
    return QStringLiteral(
        "「このパソコンのAI」には、このパソコンのアドレス（127.0.0.1・localhost）"
        "だけを使えます。ほかのコンピューターのAIは「OpenAI互換のサービス」で"
        "設定してください。");
  }
  if (scheme == QLatin1String("http") && !here) {
    return QStringLiteral(
        "暗号化されない http:// のアドレスは、このパソコンの中のAIにしか使えま"
        "せん。https:// のアドレスを入力してください。");
  }
  return std::nullopt;
}

// Trims and parses as address_problem() does, so both see the same address. "/openai/v1" becomes
// "/openai/v1/", and an empty path becomes "/"; a path that already ends in a slash is left alone.
QUrl base_url_of(const QString& base) {
  QUrl url(base.trimmed(), QUrl::StrictMode);
  QString path = url.path();
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  url.setPath(path);
  return url;
}

// A fixed provider is the sole choice, so with "openai" fixed even None is not allowed. The
// `allowed` list counts only when no provider is fixed.
bool AiPolicy::allows(AiProvider p) const {
  if (!problem.isEmpty()) return p == AiProvider::None;
  if (provider) return p == *provider;
  return allowed.isEmpty() || allowed.contains(p);
}

AiPolicy parse_ai_policy(const QByteArray& json) {
  AiPolicy policy;
  policy.present = true;
  const auto refuse = refused_policy;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    return refuse(QStringLiteral("JSONの形になっていません"));
  }
  // Which of two values counts is a guess; an administrator's file says one thing once.
  if (has_duplicate_key(json)) return refuse(QStringLiteral("同じ項目が二度書かれています"));
  const QJsonObject root = doc.object();
  // An unknown field is refused rather than skipped: a misspelt "allowed" would otherwise silently
  // drop the limit it was meant to set.
  static const QSet<QString> KNOWN = {QStringLiteral("provider"), QStringLiteral("base_url"),
                                      QStringLiteral("model"), QStringLiteral("allowed")};
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (!KNOWN.contains(it.key())) {
      return refuse(QStringLiteral("知らない項目「") + it.key() + QStringLiteral("」があります"));
    }
  }
  if (root.contains(QStringLiteral("provider"))) {
    const QJsonValue v = root.value(QStringLiteral("provider"));
    const auto p = provider_from_key(v.toString());
    // toString() gives an empty string for a number or null, so the type is tested as well as the
    // word.
    if (!v.isString() || !p) {
      return refuse(QStringLiteral("provider は gemini・openai・local・none のどれかです"));
    }
    policy.provider = p;
  }
  // Without this check a value such as 5 would read as an empty string below and look like a field
  // left out.
  for (const char* field : {"base_url", "model"}) {
    const QString name = QString::fromLatin1(field);
    if (!root.contains(name)) continue;
    if (!root.value(name).isString()) return refuse(name + QStringLiteral(" は文字列です"));
  }
  policy.base_url = root.value(QStringLiteral("base_url")).toString().trimmed();
  policy.model = root.value(QStringLiteral("model")).toString().trimmed();
  if (root.contains(QStringLiteral("allowed"))) {
    const QJsonValue v = root.value(QStringLiteral("allowed"));
    if (!v.isArray()) return refuse(QStringLiteral("allowed は一覧（[…]）です"));
    for (const QJsonValue& item : v.toArray()) {
      const auto p = provider_from_key(item.toString());
      if (!item.isString() || !p) {
        return refuse(QStringLiteral("allowed は gemini・openai・local・none の一覧です"));
      }
      if (!policy.allowed.contains(*p)) policy.allowed << *p;
    }
    // Nothing allowed is no AI, not every choice.
    if (policy.allowed.isEmpty()) policy.allowed << AiProvider::None;
    // The two fields must agree: "provider": "gemini" with "allowed": ["openai"] is refused, not
    // settled in favour of one.
    if (policy.provider && !policy.allowed.contains(*policy.provider)) {
      return refuse(QStringLiteral("provider が allowed に入っていません"));
    }
  }
  if (!policy.base_url.isEmpty()) {
    const AiProvider for_address = policy.provider.value_or(AiProvider::OpenAi);
    if (for_address == AiProvider::Gemini || for_address == AiProvider::None) {
      return refuse(QStringLiteral("base_url は openai か local のときだけ使えます"));
    }
    if (const auto problem = address_problem(policy.base_url, for_address)) {
      return refuse(QStringLiteral("base_url: ") + *problem);
    }
  }
  return policy;
}

bool has_duplicate_key(const QByteArray& json) {
  // A scan of the text QJsonDocument has accepted: strings skipped whole, each object's keys
  // compared once their escapes are undone.
  struct Level {
    bool object = false;
    bool expects_key = false;
    QSet<QString> keys;
  };
  QList<Level> levels;
  for (qsizetype i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '"') {
      // A backslash skips two bytes, so an escaped quote does not end the string. Braces and
      // commas inside strings are never seen by the branches below.
      qsizetype end = i + 1;
      while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
      if (!levels.isEmpty() && levels.last().object && levels.last().expects_key) {
        // The quoted key is wrapped in an array so that QJsonDocument can undo its escapes.
        const QString key = QJsonDocument::fromJson("[" + json.mid(i, end - i + 1) + "]")
                                .array()
                                .first()
                                .toString();
        if (levels.last().keys.contains(key)) return true;
        levels.last().keys.insert(key);
        levels.last().expects_key = false;
      }
      i = end;
    } else if (c == '{' || c == '[') {
      // Arrays get a level too, so that a comma between their items is not taken for one that
      // precedes a key.
      levels.append(Level{c == '{', c == '{', {}});
    } else if (c == '}' || c == ']') {
      if (!levels.isEmpty()) levels.removeLast();
    } else if (c == ',' && !levels.isEmpty() && levels.last().object) {
      levels.last().expects_key = true;
    }
  }
  return false;
}

// Setting an empty path brings back the default location.
void set_ai_policy_path(const QString& path) { policy_path_override() = path; }
void set_machine_ai_policy_path(const QString& path) { machine_policy_path_override() = path; }

// The default needs a running QCoreApplication, which supplies the program's folder.
QString ai_policy_path() {
  if (!policy_path_override().isEmpty()) return policy_path_override();
  return QCoreApplication::applicationDirPath() + QLatin1Char('/') + POLICY_FILE_NAME;
}

QString machine_ai_policy_path() {
  if (!machine_policy_path_override().isEmpty()) return machine_policy_path_override();
  return machine_policy_file(POLICY_FILE_NAME);
}

namespace {

// Nothing there is no policy; anything else there is read (or refused).
std::optional<AiPolicy> read_policy_at(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const QFileInfo info(path);
  if (!info.exists()) return std::nullopt;
  QFile file(path);
  // A folder with the policy's name exists but is no file, so it is refused rather than treated as
  // no policy.
  if (!info.isFile() || info.size() > MAX_POLICY_BYTES || !file.open(QIODevice::ReadOnly)) {
    return refused_policy(QStringLiteral("ファイルを開けないか、大きすぎます"));
  }
  // The read is bounded as well, in case the file has grown since its size was taken.
  return parse_ai_policy(file.read(MAX_POLICY_BYTES + 1));
}

}  // namespace

// A machine-wide file that is refused still returns here, so damaging it does not bring the file
// beside the program into force.
AiPolicy read_ai_policy() {
  if (auto machine = read_policy_at(machine_ai_policy_path())) return *machine;
  return read_policy_at(ai_policy_path()).value_or(AiPolicy{});
}

QString assistant_title(AiProvider provider) {
  switch (provider) {
    case AiProvider::Gemini:
      return QStringLiteral(" 🤖 Gemini AI 所見アシスタント ");
    case AiProvider::Local:
      return QStringLiteral(" 🤖 このパソコンのAI 所見アシスタント ");
    case AiProvider::OpenAi:
    case AiProvider::None:
      break;
  }
  return QStringLiteral(" 🤖 AI 所見アシスタント ");
}

// Works on a copy, so the teacher's stored choice survives and applies again when the policy goes
// away.
AiSettings effective_ai_settings(const AiSettings& stored, const AiPolicy& policy) {
  AiSettings s = stored;
  if (!policy.problem.isEmpty()) {
    s.provider = AiProvider::None;
    return s;
  }
  if (policy.provider) s.provider = *policy.provider;
  // A forbidden choice becomes None, not the first allowed one: stored Gemini with "allowed":
  // ["openai"] gives no AI until the teacher picks another.
  if (!policy.allows(s.provider)) {
    s.provider = AiProvider::None;
    return s;
  }
  if (!policy.base_url.isEmpty()) {
    if (s.provider == AiProvider::Local) s.local_base = policy.base_url;
    if (s.provider == AiProvider::OpenAi) s.openai_base = policy.base_url;
  }
  // Only the provider in force takes the policy's model; with Gemini the field changes nothing.
  if (!policy.model.isEmpty()) {
    if (s.provider == AiProvider::Local) s.local_model = policy.model;
    if (s.provider == AiProvider::OpenAi) s.openai_model = policy.model;
  }
  return s;
}

}  // namespace fumidori
