// The two settings: the school's reference folder and the Gemini API key.
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "assistant/ui/assistant_panel.h"
#include "domain/domain.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/secret.h"
#include "ui/theme.h"

namespace fumidori {

// Fills a group that must already have a QVBoxLayout: the cast gives null for any other layout or
// for none, and the rows are added through that pointer. The fields start from the members
// folder_path and api_key, so both must be loaded before this runs.
void MainWindow::build_settings_group(QGroupBox* group) {
  auto* column = qobject_cast<QVBoxLayout*>(group->layout());

  auto* folder_row = new QHBoxLayout;
  folder_row->setContentsMargins(0, 2, 0, 2);
  entry_folder_path = new QLineEdit(folder_path);
  entry_folder_path->setObjectName(QStringLiteral("entry_folder_path"));
  entry_folder_path->setFont(text_font(10));
  auto* lbl_folder = new QLabel(QStringLiteral("資料フォルダ:"));
  lbl_folder->setBuddy(entry_folder_path);
  auto* btn_browse = new QPushButton(QStringLiteral("参照..."));
  connect(btn_browse, &QPushButton::clicked, this, [this] { select_folder_path(); });
  folder_row->addWidget(lbl_folder);
  folder_row->addSpacing(5);
  folder_row->addWidget(entry_folder_path, 1);
  folder_row->addSpacing(5);
  folder_row->addWidget(btn_browse);
  column->addLayout(folder_row);

  auto* key_row = new QHBoxLayout;
  key_row->setContentsMargins(0, 2, 0, 2);
  entry_api_key = new QLineEdit(api_key);
  entry_api_key->setObjectName(QStringLiteral("entry_api_key"));
  entry_api_key->setFont(text_font(10));
  // Masked; a password field also refuses copy, cut and drag, so the key cannot be taken out of it.
  entry_api_key->setEchoMode(QLineEdit::Password);
  // These hints ask input methods and on-screen keyboards not to show, store or predict the key.
  // They do not restrict which characters can be typed.
  entry_api_key->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                     Qt::ImhNoPredictiveText);
  entry_api_key->setDragEnabled(false);
  // The field's events pass through this window's eventFilter before the field itself handles
  // them.
  entry_api_key->installEventFilter(this);
  auto* lbl_key = new QLabel(QStringLiteral("APIキー:"));
  lbl_key->setBuddy(entry_api_key);
  auto* btn_save_key = new QPushButton(QStringLiteral("APIキーを保存"));
  connect(btn_save_key, &QPushButton::clicked, this, [this] { save_api_key(); });
  key_row->addWidget(lbl_key);
  key_row->addSpacing(5);
  key_row->addWidget(entry_api_key, 1);
  key_row->addSpacing(5);
  key_row->addWidget(btn_save_key);
  column->addLayout(key_row);
}

// Stores the folder first and updates the field and folder_path only after the write succeeded. A
// failed write therefore leaves the screen, the member and the stored row agreeing on the old
// folder.
void MainWindow::select_folder_path() {
  const QString chosen = desktop().choose_folder(this);
  // An empty path means no folder was chosen, and the stored one stays.
  if (chosen.isEmpty()) return;
  try {
    write_config(data_file_, QStringLiteral("folder_path"), chosen);
  } catch (const StoreError& e) {
    report_store_error(QStringLiteral("資料フォルダの設定を保存できませんでした。"), e);
    return;
  }
  entry_folder_path->setText(chosen);
  folder_path = chosen;
}

// Seals the typed key, writes the sealed form and only then puts the plain key to use. Each
// failure returns early, so api_key and the assistant panel keep the previous key. An empty field
// is ignored, which means a stored key cannot be removed by clearing it.
void MainWindow::save_api_key() {
  const QString key = strip(entry_api_key->text());
  if (key.isEmpty()) return;
  // The result is an optional; without a value there is nothing fit to store, and the row is left
  // as it was.
  const auto sealed = protect_secret(key);
  if (!sealed) {
    // Never written in the clear.
    desktop().error(this, QStringLiteral("エラー"),
                    QStringLiteral("APIキーを保護して保存することができませんでした。設定フォルダに"
                                   "書き込めるか確かめてください。"));
    return;
  }
  try {
    write_config(data_file_, QStringLiteral("api_key"), *sealed);
  } catch (const StoreError& e) {
    report_store_error(QStringLiteral("APIキーを保存できませんでした。"), e);
    return;
  }
  // Memory holds the plain key while the settings row holds the sealed one; the two forms must not
  // be swapped.
  api_key = key;
  // The panel pointer may be null here; api_key has been updated either way.
  if (assistant_panel_) assistant_panel_->set_api_key(key);
  desktop().information(this, QStringLiteral("完了"),
                        QStringLiteral("APIキーを正常に保存しました。"));
}

}  // namespace fumidori
