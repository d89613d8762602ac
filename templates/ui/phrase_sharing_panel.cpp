// "📤 文例を書き出す" and "📥 文例を読み込む": the stock phrases passed around a grade team as CSV
// files.
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "domain/domain.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/files.h"
#include "templates/phrase_files.h"
#include "templates/ui/phrase_sharing_panel.h"
#include "textfiles/csv.h"
#include "ui/desktop.h"
#include "ui/session.h"

namespace fumidori {

namespace {

// The ceiling import_phrases hands to read_small_file: 16 * 1024 * 1024 = 16,777,216 bytes. LL
// keeps the product in 64 bits, like the qint64 it fills.
constexpr qint64 MAX_PHRASE_FILE_BYTES = 16LL * 1024 * 1024;
// Both an entry of the drop-down and the mark export_phrases compares with, so the two must stay
// the same string.
const QString ALL_SCHOOL_TYPES = QStringLiteral("すべての校種");

}  // namespace

PhraseSharingPanel::PhraseSharingPanel(Session& session, Desktop& desktop, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop) {
  setObjectName(QStringLiteral("phrase_sharing_panel"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  combo_phrase_scope_ = new QComboBox;
  combo_phrase_scope_->setObjectName(QStringLiteral("combo_phrase_scope"));
  combo_phrase_scope_->addItems({SCHOOL_ELEMENTARY, SCHOOL_JUNIOR_HIGH, ALL_SCHOOL_TYPES});
  auto* label = new QLabel(QStringLiteral("書き出す校種:"));
  label->setBuddy(combo_phrase_scope_);
  auto* btn_export = new QPushButton(QStringLiteral("📤 文例を書き出す"));
  btn_export->setObjectName(QStringLiteral("btn_export_phrases"));
  connect(btn_export, &QPushButton::clicked, this, [this] { export_phrases(); });
  auto* btn_import = new QPushButton(QStringLiteral("📥 文例を読み込む"));
  // Registered as a control that writes, so it is off while another program holds the folder. The
  // export button only reads and is left out.
  session_.writes(btn_import);
  btn_import->setObjectName(QStringLiteral("btn_import_phrases"));
  connect(btn_import, &QPushButton::clicked, this, [this] { import_phrases(); });
  row->addWidget(label);
  row->addWidget(combo_phrase_scope_);
  row->addWidget(btn_export);
  row->addSpacing(15);
  row->addWidget(btn_import);
  row->addStretch(1);
}

void PhraseSharingPanel::export_phrases() {
  const QString scope = combo_phrase_scope_->currentText();
  // The entry's text is itself the filter, which is why the drop-down is filled from the SCHOOL_
  // constants; nullopt asks for the phrases of all school types.
  const std::optional<QString> school_type =
      scope == ALL_SCHOOL_TYPES ? std::nullopt : std::optional<QString>(scope);
  // Read before the file dialog opens, so a store error ends the export before a place is asked
  // for.
  QList<Phrase> phrases;
  try {
    phrases = load_phrases(session_.data(), school_type);
  } catch (const StoreError& e) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        store_error_text(QStringLiteral("文例を読み込めなかったため、書き出せませんでした。"), e));
    return;
  }
  const QString path =
      desktop_.save_file(this, QStringLiteral("文例を書き出す"),
                         QStringLiteral("文例集_") + scope + QStringLiteral(".csv"),
                         QStringLiteral("CSV Files (*.csv)"), QStringLiteral("csv"));
  // An empty path means the dialog was cancelled: no message, nothing written.
  if (path.isEmpty()) return;
  // QSaveFile writes to a temporary file and puts it in place only at commit(), so a failed export
  // leaves an earlier file of that name as it was. The || chain stops at the first step that
  // fails; write() reports failure as -1.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(phrases_to_csv(phrases)) < 0 ||
      !file.commit()) {
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("文例を書き出せませんでした。\n") + file_failure_reason(file));
    return;
  }
  desktop_.information(
      this, QStringLiteral("完了"),
      QStringLiteral("%1の文例 %2 件を書き出しました。").arg(scope).arg(phrases.size()));
}

void PhraseSharingPanel::import_phrases() {
  const QString path = desktop_.open_file(this, QStringLiteral("文例集のCSVファイルを選択"),
                                          QString(), QStringLiteral("CSV Files (*.csv)"));
  if (path.isEmpty()) return;
  // For failures before add_phrases is called, when the library is still untouched, as its text
  // says.
  const auto fail = [this](const QString& why) {
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("文例を読み込めませんでした。何も追加していません。\n\n") + why);
  };
  const SmallFile file = read_small_file(path, MAX_PHRASE_FILE_BYTES, QStringLiteral("文例集"));
  if (!file.problem.isEmpty()) {
    fail(file.problem);
    return;
  }
  const QByteArray& bytes = file.bytes;
  // One bad row refuses the whole file, so there is no partly accepted list to deal with here.
  const PhrasesFromCsv read = phrases_from_csv(bytes);
  if (!read.problem.isEmpty()) {
    fail(read.problem);
    return;
  }
  PhraseImport result;
  try {
    // The phrases go in as one transaction, which is what lets the message below say that nothing
    // was added.
    result = add_phrases(session_.data(), read.phrases);
  } catch (const StoreError& e) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        store_error_text(QStringLiteral("文例を登録できませんでした。何も追加していません。"), e));
    return;
  }
  // Sent before the box is shown, and also when added is 0, as for a file whose phrases were all
  // registered already.
  emit phrasesAdded();
  desktop_.information(this, QStringLiteral("完了"),
                       QStringLiteral("文例を %1 件追加しました（すでに登録されていた %2 件は"
                                      "追加していません）。")
                               .arg(result.added)
                               .arg(result.existing) +
                           repeated_in_file_text(result.repeated));
}

}  // namespace fumidori
