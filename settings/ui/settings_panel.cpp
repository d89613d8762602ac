// The two settings: the school's reference folder and the Gemini API key.
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/ui/settings_panel.h"

#include <QKeyEvent>

#include "domain/domain.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/database.h"
#include "store/secret.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/theme.h"

namespace fumidori {

// Both fields start from the values passed in and the data file is not read here. Each button only
// calls its public method, so a call from elsewhere takes the same path as a click.
SettingsPanel::SettingsPanel(Session& session, Desktop& desktop, const QString& folder_path,
                             const QString& api_key, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop) {
  setObjectName(QStringLiteral("settings_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);

  auto* folder_row = new QHBoxLayout;
  folder_row->setContentsMargins(0, 2, 0, 2);
  entry_folder_path_ = new QLineEdit(folder_path);
  entry_folder_path_->setObjectName(QStringLiteral("entry_folder_path"));
  entry_folder_path_->setFont(text_font(10));
  auto* lbl_folder = new QLabel(QStringLiteral("資料フォルダ:"));
  // The label is the field's buddy, which lets a screen reader name the field by it.
  lbl_folder->setBuddy(entry_folder_path_);
  auto* btn_browse = new QPushButton(QStringLiteral("参照..."));
  session_.writes(btn_browse);
  connect(btn_browse, &QPushButton::clicked, this, [this] { select_folder_path(); });
  folder_row->addWidget(lbl_folder);
  folder_row->addSpacing(5);
  // A stretch of 1 gives this field all the spare width of the row; the label and the button keep
  // their own size.
  folder_row->addWidget(entry_folder_path_, 1);
  folder_row->addSpacing(5);
  folder_row->addWidget(btn_browse);
  column->addLayout(folder_row);

  auto* key_row = new QHBoxLayout;
  key_row->setContentsMargins(0, 2, 0, 2);
  entry_api_key_ = new QLineEdit(api_key);
  session_.writes(entry_api_key_);
  entry_api_key_->setObjectName(QStringLiteral("entry_api_key"));
  entry_api_key_->setFont(text_font(10));
  // Masked; a password field also refuses copy, cut and drag, so the key cannot be taken out of it.
  entry_api_key_->setEchoMode(QLineEdit::Password);
  // This call replaces the field's whole set of hints, so all three are named together. They ask
  // the input method to keep the key hidden, not to store it and not to offer it as a prediction.
  entry_api_key_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                      Qt::ImhNoPredictiveText);
  entry_api_key_->setDragEnabled(false);
  // The filter gets the field's events before the field does, which is what lets eventFilter
  // swallow a key press.
  entry_api_key_->installEventFilter(this);
  auto* lbl_key = new QLabel(QStringLiteral("APIキー:"));
  lbl_key->setBuddy(entry_api_key_);
  auto* btn_save_key = new QPushButton(QStringLiteral("APIキーを保存"));
  session_.writes(btn_save_key);
  connect(btn_save_key, &QPushButton::clicked, this, [this] { save_api_key(); });
  key_row->addWidget(lbl_key);
  key_row->addSpacing(5);
  key_row->addWidget(entry_api_key_, 1);
  key_row->addSpacing(5);
  key_row->addWidget(btn_save_key);
  column->addLayout(key_row);
}

// Writes the folder first and shows it afterwards. A cancelled dialog gives an empty path and
// changes nothing.
void SettingsPanel::select_folder_path() {
  const QString chosen = desktop_.choose_folder(this);
  if (chosen.isEmpty()) return;
  try {
    write_config(session_.data(), QStringLiteral("folder_path"), chosen);
  } catch (const StoreError& e) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        store_error_text(QStringLiteral("資料フォルダの設定を保存できませんでした。"), e));
    return;
  }
  // Reached only after the row is written, so the field, the row and the listeners of
  // folderChanged hold the same path. After a failed write the old path stays on view.
  entry_folder_path_->setText(chosen);
  emit folderChanged(chosen);
}

// The typed key is stripped, sealed and then written. An empty field ends the call without a
// message and leaves the stored key as it is.
void SettingsPanel::save_api_key() {
  const QString key = strip(entry_api_key_->text());
  if (key.isEmpty()) return;
  const auto sealed = protect_secret(key);
  if (!sealed) {
    // Never written in the clear.
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("APIキーを保護して保存することができませんでした。設定フォルダに"
                                  "書き込めるか確かめてください。"));
    return;
  }
  try {
    write_config(session_.data(), QStringLiteral("api_key"), *sealed);
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("APIキーを保存できませんでした。"), e));
    return;
  }
  // Listeners get the key as typed, while the row holds the sealed form. The signal comes after
  // the write, so a key that could not be stored is not announced.
  emit apiKeyChanged(key);
  desktop_.information(this, QStringLiteral("完了"),
                       QStringLiteral("APIキーを正常に保存しました。"));
}

bool SettingsPanel::eventFilter(QObject* watched, QEvent* event) {
  // A masked key field copies nothing; cutting would only lose the key, so it does nothing either.
  if (watched == entry_api_key_ && event->type() == QEvent::KeyPress) {
    // The cast relies on the type check just above: a KeyPress event is a QKeyEvent.
    auto* key = static_cast<QKeyEvent*>(event);
    // matches() knows all the platform's shortcuts for an action, so on Windows Shift+Delete is
    // caught as Cut along with Ctrl+X. Returning true ends the event here.
    if (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Copy)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace fumidori
