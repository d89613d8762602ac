// Which AI the assistant may talk to: Gemini (the default), a board's own OpenAI-compatible
// service, a model on this PC, or none; the addresses each may use; and the school's policy file
// that can fix the choice.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace fumidori {

class DataFile;

enum class AiProvider { Gemini, OpenAi, Local, None };

// The settings rows' words for each ("gemini", "openai", "local", "none"), and back.
QString provider_key(AiProvider provider);
std::optional<AiProvider> provider_from_key(const QString& key);
// The choice as the setting's drop-down shows it.
QString provider_label(AiProvider provider);
inline const QList<AiProvider> ALL_PROVIDERS = {AiProvider::Gemini, AiProvider::OpenAi,
                                                AiProvider::Local, AiProvider::None};

inline const QString LOCAL_DEFAULT_BASE = QStringLiteral("http://127.0.0.1:11434/v1/");
// The ports of the other runtimes, offered in the address field's drop-down.
inline const QStringList LOCAL_SUGGESTED_BASES = {LOCAL_DEFAULT_BASE,
                                                  QStringLiteral("http://127.0.0.1:1234/v1/"),
                                                  QStringLiteral("http://127.0.0.1:8080/v1/")};
// How long a request may take: a model on this PC answers slowly.
inline constexpr int SERVICE_TIMEOUT_MS = 30'000;
inline constexpr int LOCAL_TIMEOUT_MS = 120'000;

struct AiSettings {
  AiProvider provider = AiProvider::Gemini;
  QString openai_base;
  QString openai_model;
  QString openai_stored_key;  // protected, as its row holds it
  QString local_base = LOCAL_DEFAULT_BASE;
  QString local_model;

  QString base() const { return provider == AiProvider::Local ? local_base : openai_base; }
  QString model() const { return provider == AiProvider::Local ? local_model : openai_model; }
};

// Rows: ai_provider, ai_openai_base, ai_openai_model, ai_openai_key (protected), ai_local_base,
// ai_local_model. Never throws: what cannot be read is the default.
AiSettings load_ai_settings(const DataFile& data);
// Throws StoreError.
void save_ai_settings(const DataFile& data, const AiSettings& settings);

// Whether a host is this PC: 127.0.0.1 (any 127.x), ::1 or localhost.
bool is_this_pc(const QString& host);
// Why `base` cannot be used for `provider`: not an http(s) address, plain http:// off this PC, or
// (for this PC's AI) an address elsewhere. Nothing when it can.
std::optional<QString> address_problem(const QString& base, AiProvider provider);
// The address with one trailing "/", for `{base}chat/completions`.
QUrl base_url_of(const QString& base);

// The school's policy file, written by its administrator:
//   {"provider": "openai", "base_url": "https://…/openai/v1/", "model": "…",
//    "allowed": ["openai", "none"]}
// every field optional; `provider` fixes the choice (and forbids the others), `base_url` and
// `model` fix those fields, `allowed` limits the choices (an empty list: no AI). A file that
// cannot be read as exactly this (a field given twice included) means no AI, with the reason.
// The machine-wide file, which only an administrator can change, wins over the one beside the
// program: a copy of the program elsewhere does not escape it.
inline const QString POLICY_FILE_NAME = QStringLiteral("fumidori-policy.json");
struct AiPolicy {
  bool present = false;
  QString problem;  // why the file was refused: the assistant is off
  std::optional<AiProvider> provider;
  QString base_url;
  QString model;
  QList<AiProvider> allowed;  // empty: every choice ("allowed": [] is kept as [none])

  bool allows(AiProvider p) const;
  bool locked() const { return provider.has_value() || !problem.isEmpty(); }
};
AiPolicy parse_ai_policy(const QByteArray& json);
// Whether an object in the JSON text gives one key twice (QJsonDocument keeps one of them).
bool has_duplicate_key(const QByteArray& json);
// The machine-wide file when there is one, else the file beside the program; neither is no
// policy.
AiPolicy read_ai_policy();
// Tests keep both files in a folder of their own.
void set_ai_policy_path(const QString& path);
void set_machine_ai_policy_path(const QString& path);
QString ai_policy_path();
QString machine_ai_policy_path();

// The assistant group's title for the choice: the service by name, or only "AI".
QString assistant_title(AiProvider provider);

// What the assistant uses: the teacher's settings within the policy. A forbidden choice, or a
// fixed address the rules refuse, is no AI.
AiSettings effective_ai_settings(const AiSettings& stored, const AiPolicy& policy);

}  // namespace fumidori
