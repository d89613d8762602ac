/*
 * Lets the teacher choose the AI service, edit its address, model and key, save that choice and
 * try it out. The fields start from the stored settings and are then overridden by the school's
 * policy; from_fields() reads them back for saving and checking. Replies arrive later as signals:
 * checks end in check_finished(), while a model list passes through models_received() to a
 * background reader and then filter_models(). openai_ serves both checks and lists, so listing_
 * records which one a failure belongs to. stored_ changes only after a successful save, and
 * check_connection() relies on that to decide where the stored key may go.
 */
#include "assistant/ui/ai_connection_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <memory>

#include "domain/domain.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/secret.h"
#include "ui/background_work.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/theme.h"

namespace fumidori {

namespace {

// Made without a parent: the grid it is added to hands it to that grid's widget, which then owns
// it.
QLineEdit* line(const QString& name, const QString& accessible) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  edit->setAccessibleName(accessible);
  edit->setFont(text_font(10));
  return edit;
}

}  // namespace

// The order matters: widgets are filled from stored_, then the policy overwrites and greys them,
// and only then are the provider and client signals connected.
AiConnectionPanel::AiConnectionPanel(Session& session, Desktop& desktop, const AiSettings& stored,
                                     const AiPolicy& policy, std::function<QString()> gemini_key,
                                     QWidget* parent)
    : QWidget(parent),
      session_(session),
      desktop_(desktop),
      stored_(stored),
      policy_(policy),
      gemini_key_(std::move(gemini_key)) {
  setObjectName(QStringLiteral("ai_connection_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 2, 0, 2);
  column->setSpacing(3);

  auto* top = new QHBoxLayout;
  auto* lbl_provider = new QLabel(QStringLiteral("AIの接続先:"));
  combo_provider_ = new QComboBox;
  combo_provider_->setObjectName(QStringLiteral("combo_ai_provider"));
  combo_provider_->setAccessibleDescription(QStringLiteral("AIの接続先"));
  // Each row carries its provider's key as data, which chosen() reads back. Rows follow
  // ALL_PROVIDERS, so an index in that list is also a row number here.
  for (AiProvider p : ALL_PROVIDERS) combo_provider_->addItem(provider_label(p), provider_key(p));
  lbl_provider->setBuddy(combo_provider_);
  top->addWidget(lbl_provider);
  top->addSpacing(5);
  top->addWidget(combo_provider_);
  lbl_policy_ = new QLabel;
  lbl_policy_->setObjectName(QStringLiteral("lbl_ai_policy"));
  lbl_policy_->setWordWrap(true);
  lbl_policy_->setStyleSheet(QStringLiteral("color: #718096;"));
  top->addSpacing(8);
  top->addWidget(lbl_policy_, 1);
  column->addLayout(top);

  openai_fields_ = new QWidget;
  auto* openai = new QGridLayout(openai_fields_);
  openai->setContentsMargins(0, 0, 0, 0);
  entry_base_ = line(QStringLiteral("entry_ai_base"), QStringLiteral("AIのサービスのアドレス"));
  entry_base_->setPlaceholderText(QStringLiteral("https://example.openai.azure.com/openai/v1/"));
  entry_base_->setText(stored_.openai_base);
  entry_model_ =
      line(QStringLiteral("entry_ai_model"), QStringLiteral("モデル名（Azure ではデプロイ名）"));
  entry_model_->setText(stored_.openai_model);
  entry_key_ = line(QStringLiteral("entry_ai_key"), QStringLiteral("AIのサービスのキー"));
  // Masked like the Gemini key; the stored one is never shown.
  entry_key_->setEchoMode(QLineEdit::Password);
  entry_key_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                  Qt::ImhNoPredictiveText);
  entry_key_->setDragEnabled(false);
  // The placeholder is the only sign that a key is stored, since the field itself stays empty.
  entry_key_->setPlaceholderText(stored_.openai_stored_key.isEmpty()
                                     ? QStringLiteral("キーを入力")
                                     : QStringLiteral("保存済み（変えるときだけ入力）"));
  const auto add_row = [](QGridLayout* grid, int row, const QString& label, QWidget* field) {
    auto* l = new QLabel(label);
    l->setBuddy(field);
    grid->addWidget(l, row, 0);
    grid->addWidget(field, row, 1);
  };
  add_row(openai, 0, QStringLiteral("アドレス:"), entry_base_);
  add_row(openai, 1, QStringLiteral("モデル名:"), entry_model_);
  add_row(openai, 2, QStringLiteral("キー:"), entry_key_);
  column->addWidget(openai_fields_);

  local_fields_ = new QWidget;
  auto* local = new QGridLayout(local_fields_);
  local->setContentsMargins(0, 0, 0, 0);
  combo_local_base_ = new QComboBox;
  combo_local_base_->setObjectName(QStringLiteral("combo_ai_local_base"));
  combo_local_base_->setEditable(true);
  combo_local_base_->addItems(LOCAL_SUGGESTED_BASES);
  // The box is editable, so an address that is not among the suggestions still shows as its text.
  combo_local_base_->setCurrentText(stored_.local_base);
  combo_local_base_->setAccessibleDescription(QStringLiteral("このパソコンのAIのアドレス"));
  combo_local_model_ = new QComboBox;
  combo_local_model_->setObjectName(QStringLiteral("combo_ai_local_model"));
  combo_local_model_->setEditable(true);
  // The list has no rows until one is read from the runtime; the stored model stands as typed text
  // until then.
  combo_local_model_->setCurrentText(stored_.local_model);
  combo_local_model_->setAccessibleDescription(QStringLiteral("このパソコンのAIのモデル名"));
  combo_local_base_->lineEdit()->setAccessibleName(QStringLiteral("このパソコンのAIのアドレス"));
  combo_local_model_->lineEdit()->setAccessibleName(QStringLiteral("このパソコンのAIのモデル名"));
  btn_models_ = new QPushButton(QStringLiteral("🔄 モデルの一覧を読む"));
  btn_models_->setObjectName(QStringLiteral("btn_ai_models"));
  connect(btn_models_, &QPushButton::clicked, this, [this] { read_model_list(); });
  add_row(local, 0, QStringLiteral("アドレス:"), combo_local_base_);
  add_row(local, 1, QStringLiteral("モデル名:"), combo_local_model_);
  local->addWidget(btn_models_, 1, 2);
  // A runtime may serve tens of thousands of models: the drop-down holds the first few hundred
  // that hold what is typed here.
  entry_model_search_ =
      line(QStringLiteral("entry_ai_model_search"), QStringLiteral("モデル名で絞り込む"));
  entry_model_search_->setPlaceholderText(QStringLiteral("モデル名の一部を入力して絞り込む"));
  entry_model_search_->setClearButtonEnabled(true);
  connect(entry_model_search_, &QLineEdit::textChanged, this, [this] { filter_models(); });
  lbl_models_shown_ = new QLabel;
  lbl_models_shown_->setObjectName(QStringLiteral("lbl_ai_models_shown"));
  lbl_models_shown_->setStyleSheet(QStringLiteral("color: #718096;"));
  lbl_model_search_ = new QLabel(QStringLiteral("絞り込み:"));
  lbl_model_search_->setBuddy(entry_model_search_);
  local->addWidget(lbl_model_search_, 2, 0);
  local->addWidget(entry_model_search_, 2, 1);
  local->addWidget(lbl_models_shown_, 2, 2);
  show_model_search(false);
  auto* lbl_reading = new QLabel;
  lbl_reading->setObjectName(QStringLiteral("lbl_ai_models_reading"));
  auto* btn_stop_reading = new QPushButton(QStringLiteral("中止"));
  btn_stop_reading->setObjectName(QStringLiteral("btn_ai_models_stop"));
  btn_stop_reading->setAccessibleName(QStringLiteral("モデルの一覧の読み取りを中止"));
  local->addWidget(lbl_reading, 3, 1);
  local->addWidget(btn_stop_reading, 3, 2);
  model_reading_ = new BackgroundWork(lbl_reading, btn_stop_reading, this);
  column->addWidget(local_fields_);

  auto* buttons = new QHBoxLayout;
  btn_save_ = new QPushButton(QStringLiteral("💾 接続先を保存"));
  session_.writes(btn_save_);
  btn_save_->setObjectName(QStringLiteral("btn_save_ai"));
  connect(btn_save_, &QPushButton::clicked, this, [this] { save_connection(); });
  buttons->addWidget(btn_save_);
  btn_check_ = new QPushButton(QStringLiteral("接続を確かめる"));
  btn_check_->setObjectName(QStringLiteral("btn_check_ai"));
  btn_check_->setToolTip(
      QStringLiteral("児童・生徒の情報を含まない決まった文を送って、つながるか"
                     "確かめます。"));
  connect(btn_check_, &QPushButton::clicked, this, [this] { check_connection(); });
  buttons->addWidget(btn_check_);
  buttons->addStretch(1);
  column->addLayout(buttons);

  // The school's policy: a fixed choice is shown greyed; forbidden choices cannot be picked.
  const AiSettings effective = effective_ai_settings(stored_, policy_);
  // Shows the provider in effect under the policy, which may differ from the stored one.
  combo_provider_->setCurrentIndex(static_cast<int>(ALL_PROVIDERS.indexOf(effective.provider)));
  if (auto* model = qobject_cast<QStandardItemModel*>(combo_provider_->model())) {
    for (int i = 0; i < ALL_PROVIDERS.size(); ++i) {
      model->item(i)->setEnabled(policy_.allows(ALL_PROVIDERS[i]));
    }
  }
  // One message at most, in order of weight: a problem with the policy hides the note about a
  // fixed choice, which in turn hides the note about a limited one.
  if (!policy_.problem.isEmpty()) {
    lbl_policy_->setText(policy_.problem);
    lbl_policy_->setStyleSheet(QStringLiteral("color: %1;").arg(COLOR_WARN));
  } else if (policy_.locked()) {
    lbl_policy_->setText(QStringLiteral("学校の設定で決められています"));
  } else if (!policy_.allowed.isEmpty()) {
    lbl_policy_->setText(QStringLiteral("学校の設定で選べる接続先が決められています"));
  }
  combo_provider_->setEnabled(!policy_.locked());
  // The fixed address goes into the fields of both kinds of service, because from_fields() reads
  // the fields whether they are enabled or not.
  if (!policy_.base_url.isEmpty()) {
    entry_base_->setText(policy_.base_url);
    combo_local_base_->setCurrentText(policy_.base_url);
    entry_base_->setEnabled(false);
    combo_local_base_->setEnabled(false);
  }
  if (!policy_.model.isEmpty()) {
    entry_model_->setText(policy_.model);
    combo_local_model_->setCurrentText(policy_.model);
    entry_model_->setEnabled(false);
    combo_local_model_->setEnabled(false);
    // With the model fixed there is nothing to pick from a list. The places that enable this
    // button again test policy_.model for the same reason.
    btn_models_->setEnabled(false);
  }
  // Connected after the index is set above, so the direct call below does the first layout, even
  // when setting the index changed nothing.
  connect(combo_provider_, &QComboBox::currentIndexChanged, this, [this] { show_fields(); });
  show_fields();

  connect(&openai_, &OpenAiClient::replied, this,
          [this](const QString&) { check_finished(true, {}); });
  connect(&gemini_, &GeminiClient::replied, this,
          [this](const QString&) { check_finished(true, {}); });
  // This client also fetches model lists, so its failures need sorting; replied() comes from chat
  // requests alone and needs no such test.
  connect(&openai_, &OpenAiClient::failed, this, [this](const QString& error) {
    if (!listing_) {
      check_finished(false, error);
      return;
    }
    // Cleared before the message appears, so reading_models() no longer counts this request while
    // the teacher reads it.
    listing_ = false;
    btn_models_->setEnabled(policy_.model.isEmpty());
    desktop_.error(this, QStringLiteral("AIの接続先"),
                   QStringLiteral("モデルの一覧を読めませんでした。\n\n") + error);
  });
  connect(&gemini_, &GeminiClient::failed, this,
          [this](const QString& error) { check_finished(false, error); });
  connect(&openai_, &OpenAiClient::modelListReceived, this,
          [this](const QByteArray& body) { models_received(body); });
}

// With no row selected the data is empty; a key that provider_from_key() does not recognise counts
// as None.
AiProvider AiConnectionPanel::chosen() const {
  return provider_from_key(combo_provider_->currentData().toString()).value_or(AiProvider::None);
}

// Gemini and None show neither group of fields. Changing the provider during a check can enable
// the button again, but the busy test at the top of check_connection() keeps a second check from
// starting.
void AiConnectionPanel::show_fields() {
  const AiProvider p = chosen();
  openai_fields_->setVisible(p == AiProvider::OpenAi);
  local_fields_->setVisible(p == AiProvider::Local);
  btn_check_->setEnabled(p != AiProvider::None);
}

// Starts from a copy of stored_ so that the sealed key and whatever else has no field here is
// carried along. The typed key is handed out separately, in clear, and is never put into the
// settings by this method; pass nullptr when it is not wanted.
AiSettings AiConnectionPanel::from_fields(QString* typed_key) const {
  AiSettings s = stored_;
  s.provider = chosen();
  s.openai_base = strip(entry_base_->text());
  s.openai_model = strip(entry_model_->text());
  s.local_base = strip(combo_local_base_->currentText());
  s.local_model = strip(combo_local_model_->currentText());
  if (typed_key != nullptr) *typed_key = strip(entry_key_->text());
  return s;
}

// Checks everything first, then seals the key, writes, and only after that updates the panel and
// tells the listeners. Each refusal returns false with the fields as typed, so the teacher can
// correct them. Only the chosen provider's address and model are checked; the other fields are
// saved as they stand.
bool AiConnectionPanel::save_connection() {
  QString typed_key;
  AiSettings s = from_fields(&typed_key);
  if (!policy_.allows(s.provider)) {
    desktop_.error(this, QStringLiteral("AIの接続先"),
                   QStringLiteral("この接続先は、学校の設定で使えないことになっています。"));
    return false;
  }
  if (s.provider == AiProvider::OpenAi || s.provider == AiProvider::Local) {
    if (const auto problem = address_problem(s.base(), s.provider)) {
      desktop_.error(this, QStringLiteral("AIの接続先"), *problem);
      return false;
    }
    if (s.model().isEmpty()) {
      desktop_.error(this, QStringLiteral("AIの接続先"),
                     QStringLiteral("モデル名を入力してください。"));
      return false;
    }
  }
  if (s.provider == AiProvider::OpenAi) {
    // An empty key field means "keep the stored key", so this is an error only when there is no
    // stored key either.
    if (typed_key.isEmpty() && s.openai_stored_key.isEmpty()) {
      desktop_.error(this, QStringLiteral("AIの接続先"),
                     QStringLiteral("AIのサービスのキーを入力してください。"));
      return false;
    }
    if (!typed_key.isEmpty()) {
      // Sealed before anything is written: if protection fails, neither the key nor the other
      // settings are saved.
      const auto sealed = protect_secret(typed_key);
      if (!sealed) {
        // Never written in the clear.
        desktop_.error(this, QStringLiteral("エラー"),
                       QStringLiteral("キーを保護して保存することができませんでした。設定フォルダに"
                                      "書き込めるか確かめてください。"));
        return false;
      }
      s.openai_stored_key = *sealed;
    }
  }
  try {
    save_ai_settings(session_.data(), s);
  } catch (const StoreError& e) {
    // stored_ and the typed key are still untouched here, so saving can simply be tried again.
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("AIの接続先を保存できませんでした。"), e));
    return false;
  }
  // From here on the new address counts as the saved one for check_connection(). The key field is
  // cleared so that the next save finds it empty and keeps the sealed key.
  stored_ = s;
  entry_key_->clear();
  entry_key_->setPlaceholderText(stored_.openai_stored_key.isEmpty()
                                     ? QStringLiteral("キーを入力")
                                     : QStringLiteral("保存済み（変えるときだけ入力）"));
  // Listeners get the settings with the policy applied, not the raw stored ones.
  emit aiSettingsChanged(effective_ai_settings(stored_, policy_));
  desktop_.information(this, QStringLiteral("完了"),
                       QStringLiteral("AIの接続先を保存しました: ") + provider_label(s.provider));
  return true;
}

// Tries the fields as they stand now, saved or not, with the policy applied. It returns as soon as
// the request is started; the outcome reaches check_finished() through the clients' signals.
void AiConnectionPanel::check_connection() {
  // Covers a model list being fetched as well: it uses openai_ too, and the address set below
  // would belong to another request.
  if (gemini_.busy() || openai_.busy()) return;
  QString typed_key;
  const AiSettings s = effective_ai_settings(from_fields(&typed_key), policy_);
  if (s.provider == AiProvider::None) return;
  if (s.provider == AiProvider::Gemini) {
    // The Gemini key comes from the callback given to the constructor, not from the key field of
    // this panel. An unset callback counts as no key.
    const QString key = gemini_key_ ? gemini_key_() : QString();
    if (key.isEmpty()) {
      desktop_.error(
          this, QStringLiteral("AIの接続先"),
          QStringLiteral("APIキーが登録されていません。先にAPIキーを保存してください。"));
      return;
    }
    // Remembered now because the fields may change before the answer comes, and the message should
    // name the model that was tried.
    check_model_ = GEMINI_MODEL;
    btn_check_->setEnabled(false);
    check_clock_.start();
    gemini_.start(key, CHECK_PROMPT);
    return;
  }
  if (const auto problem = address_problem(s.base(), s.provider)) {
    desktop_.error(this, QStringLiteral("AIの接続先"), *problem);
    return;
  }
  if (s.model().isEmpty()) {
    desktop_.error(this, QStringLiteral("AIの接続先"),
                   QStringLiteral("モデル名を入力してください。"));
    return;
  }
  // Stays empty for a runtime on this PC, and the request then carries no authorization header.
  QString key;
  if (s.provider == AiProvider::OpenAi) {
    // The stored key goes only to the address it was saved with. A teacher who types another
    // address checks it with a key typed for it, or saves first.
    const bool saved_address = base_url_of(stored_.openai_base) == base_url_of(s.openai_base);
    // A typed key wins even at the saved address, so a replacement can be tried before it is
    // saved.
    if (!typed_key.isEmpty()) {
      key = typed_key;
    } else if (!saved_address && !s.openai_stored_key.isEmpty()) {
      desktop_.warning(this, QStringLiteral("AIの接続先"),
                       QStringLiteral("保存してあるキーは、保存したときのアドレスにだけ送ります。"
                                      "新しいアドレスで確かめるときは、キーの欄にキーを入力するか、"
                                      "先に「💾 接続先を保存」を押してください。"));
      return;
    } else if (!s.openai_stored_key.isEmpty()) {
      key = unprotect_secret(s.openai_stored_key);
    }
  }
  // The client keeps these values between requests and read_model_list() changes some of them, so
  // they are all set again before each check.
  openai_.base_url = base_url_of(s.base());
  openai_.model = s.model();
  openai_.on_this_pc = s.provider == AiProvider::Local;
  openai_.timeout_ms = openai_.on_this_pc ? LOCAL_TIMEOUT_MS : SERVICE_TIMEOUT_MS;
  check_model_ = s.model();
  btn_check_->setEnabled(false);
  check_clock_.start();
  openai_.start(key, CHECK_PROMPT);
}

// Common end of a check by either client. The button follows the provider chosen now, which may
// have become None since the check began. `text` is used only on failure.
void AiConnectionPanel::check_finished(bool ok, const QString& text) {
  btn_check_->setEnabled(chosen() != AiProvider::None);
  if (!ok) {
    desktop_.error(this, QStringLiteral("AIの接続先"),
                   QStringLiteral("接続を確かめられませんでした。\n\n") + text);
    return;
  }
  // The time runs from just before the request was started, in milliseconds: 1234 is shown as 1.2
  // seconds.
  desktop_.information(this, QStringLiteral("AIの接続先"),
                       QStringLiteral("接続できました。\nモデル: %1\n応答までの時間: %2 秒")
                           .arg(check_model_)
                           .arg(static_cast<double>(check_clock_.elapsed()) / 1000.0, 0, 'f', 1));
}

// Asks the runtime at the address now in the field, saved or not. Refused while a request is out
// or an earlier list is still being read, since both stages share openai_, listing_ and the
// button.
void AiConnectionPanel::read_model_list() {
  if (openai_.busy() || model_reading_->running()) return;
  const QString base = strip(combo_local_base_->currentText());
  if (const auto problem = address_problem(base, AiProvider::Local)) {
    desktop_.error(this, QStringLiteral("AIの接続先"), *problem);
    return;
  }
  openai_.base_url = base_url_of(base);
  openai_.on_this_pc = true;
  // Uses the service's time limit although the runtime is on this PC; a check of the same runtime
  // uses LOCAL_TIMEOUT_MS.
  openai_.timeout_ms = SERVICE_TIMEOUT_MS;
  btn_models_->setEnabled(false);
  // Set before the request starts, so that a failure is taken for a list failure however early it
  // comes.
  listing_ = true;
  openai_.list_models({});
}

// Reading has two stages: listing_ covers the wait for the reply, the background work covers the
// parsing after it.
bool AiConnectionPanel::reading_models() const { return listing_ || model_reading_->running(); }

void AiConnectionPanel::models_received(const QByteArray& body) {
  listing_ = false;
  // The result is shared by the work and the closing step, and each holds its own reference. The
  // work touches only this and its copy of the body, no widgets, so it can run off the window's
  // thread.
  auto names = std::make_shared<std::optional<QStringList>>();
  model_reading_->start(
      QStringLiteral("モデルの一覧を読んでいます"),
      [body, names](const BackgroundWork::Stop&) { *names = OpenAiClient::model_names(body); },
      [this, names](bool stopped) {
        // Done first, so the button comes back after a stop, an unreadable list and a good one
        // alike.
        btn_models_->setEnabled(policy_.model.isEmpty());
        // A stopped reading leaves the previous names and the drop-down as they were.
        if (stopped) return;
        // No value means the body was not a model list. A proper list without models has a value
        // and gets its own message below.
        if (!*names) {
          desktop_.error(this, QStringLiteral("AIの接続先"),
                         QStringLiteral("モデルの一覧を読めませんでした。\n\n") +
                             OpenAiClient::unexpected_reply_words());
          return;
        }
        model_names_ = std::move(**names);
        // model_names_ must be in place before filter_models() runs, as it fills the drop-down
        // from there.
        show_model_search(true);
        filter_models();
        if (model_names_.isEmpty()) {
          desktop_.warning(
              this, QStringLiteral("AIの接続先"),
              QStringLiteral("このパソコンのAIに、使えるモデルがありません。先にモデル"
                             "をダウンロードしてください（Ollama なら「ollama pull モデル"
                             "名」）。"));
        }
      });
}

void AiConnectionPanel::show_model_search(bool shown) {
  // Only once a list has been read.
  lbl_model_search_->setVisible(shown);
  entry_model_search_->setVisible(shown);
  lbl_models_shown_->setVisible(shown);
}

// Runs at each change of the search text and after a new list. It always starts from the whole of
// model_names_, so deleting letters brings names back.
void AiConnectionPanel::filter_models() {
  const QStringList shown =
      models_matching(model_names_, entry_model_search_->text(), MODELS_SHOWN);
  // Kept because clear() also empties the text of an editable box, and adding rows to an empty one
  // selects the first.
  const QString current = combo_local_model_->currentText();
  combo_local_model_->clear();
  combo_local_model_->addItems(shown);
  // Puts the teacher's model back even when the filter hides it. If nothing was entered before,
  // the first name shown stays selected.
  if (!current.isEmpty()) combo_local_model_->setCurrentText(current);
  // The second number is the rows in the drop-down, capped at MODELS_SHOWN, so more names may
  // match than it says. With 12000 names and 40 matches under that cap, it reads "12,000 件中 40
  // 件を表示".
  lbl_models_shown_->setText(QStringLiteral("%1 件中 %2 件を表示")
                                 .arg(QLocale(QLocale::Japanese).toString(model_names_.size()))
                                 .arg(shown.size()));
}

}  // namespace fumidori
