// The school's wording rules on the master tab: a small table kept as one settings row, and CSV
// files to share the list between teachers.
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "domain/domain.h"
#include "settings/ui/wording_rules_panel.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/database.h"
#include "store/files.h"
#include "textfiles/csv.h"
#include "ui/desktop.h"
#include "ui/session.h"

namespace fumidori {

namespace {

// 4 × 1024 × 1024 = 4,194,304 bytes, the limit import_wording_rules hands to read_small_file.
constexpr qint64 MAX_RULES_FILE_BYTES = 4LL * 1024 * 1024;

}  // namespace

// The table is the editable view, and rules_ is the list as last stored. They differ while a row
// has no expression yet or after a failed save.
WordingRulesPanel::WordingRulesPanel(Session& session, Desktop& desktop,
                                     const QList<WordingRule>& rules, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop), rules_(rules) {
  setObjectName(QStringLiteral("wording_rules_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* intro = new QLabel(QStringLiteral(
      "ここに登録した表現が所見に含まれると、配慮表現チェックの行で言い換えを案内します。"
      "表の中を直接書き換えられます（変更はすぐに保存されます）。"));
  intro->setWordWrap(true);
  column->addWidget(intro);

  table_wording_rules_ = new QTableWidget(0, 2);
  table_wording_rules_->setObjectName(QStringLiteral("table_wording_rules"));
  session_.writes(table_wording_rules_);
  table_wording_rules_->setAccessibleName(QStringLiteral("学校の表記ルール"));
  table_wording_rules_->setHorizontalHeaderLabels(
      {QStringLiteral("表現"), QStringLiteral("言い換え")});
  table_wording_rules_->horizontalHeader()->setStretchLastSection(true);
  table_wording_rules_->setColumnWidth(0, 220);
  table_wording_rules_->verticalHeader()->setVisible(false);
  table_wording_rules_->setMinimumHeight(130);
  column->addWidget(table_wording_rules_);
  // The signal also comes when code sets an item, not only when the teacher types. Code that fills
  // the table therefore has to block it first.
  connect(table_wording_rules_, &QTableWidget::itemChanged, this, [this] { save_wording_rules(); });

  auto* buttons = new QHBoxLayout;
  auto* btn_add = new QPushButton(QStringLiteral("＋ 行を追加"));
  session_.writes(btn_add);
  connect(btn_add, &QPushButton::clicked, this, [this] {
    // Without the blocker, placing the two empty items would save the table twice. It holds back
    // only the widget's own signals, so the view still shows the new row. It ends with this
    // function, before the teacher finishes typing, so the typed text is saved as usual.
    const QSignalBlocker quiet(table_wording_rules_);
    const int row = table_wording_rules_->rowCount();
    table_wording_rules_->insertRow(row);
    table_wording_rules_->setItem(row, 0, new QTableWidgetItem);
    table_wording_rules_->setItem(row, 1, new QTableWidgetItem);
    table_wording_rules_->setCurrentCell(row, 0);
    table_wording_rules_->editItem(table_wording_rules_->item(row, 0));
  });
  auto* btn_remove = new QPushButton(QStringLiteral("－ 選んだ行を削除"));
  session_.writes(btn_remove);
  btn_remove->setObjectName(QStringLiteral("btn_remove_wording_rule"));
  connect(btn_remove, &QPushButton::clicked, this, [this] {
    const int row = table_wording_rules_->currentRow();
    // The current row is -1 when no cell is current, as in an empty table.
    if (row < 0) return;
    table_wording_rules_->removeRow(row);
    // Removing a row sends no itemChanged, so the save has to be called here.
    save_wording_rules();
  });
  auto* btn_import = new QPushButton(QStringLiteral("📥 CSVから読み込む"));
  session_.writes(btn_import);
  btn_import->setObjectName(QStringLiteral("btn_import_wording_rules"));
  connect(btn_import, &QPushButton::clicked, this, [this] { import_wording_rules(); });
  auto* btn_export = new QPushButton(QStringLiteral("📤 CSVに書き出す"));
  btn_export->setObjectName(QStringLiteral("btn_export_wording_rules"));
  connect(btn_export, &QPushButton::clicked, this, [this] { export_wording_rules(); });
  buttons->addWidget(btn_add);
  buttons->addWidget(btn_remove);
  buttons->addStretch(1);
  buttons->addWidget(btn_import);
  buttons->addWidget(btn_export);
  column->addLayout(buttons);
  load_wording_rules_table();
}

// Rebuilds the whole table from rules_. Rows that have no expression are not in rules_ and so do
// not come back.
void WordingRulesPanel::load_wording_rules_table() {
  // Needed for more than speed: each setItem would otherwise call save_wording_rules, which stores
  // the half-filled table and assigns rules_ while the loop below is still walking through it.
  const QSignalBlocker quiet(table_wording_rules_);
  table_wording_rules_->setRowCount(0);
  for (const WordingRule& rule : rules_) {
    const int row = table_wording_rules_->rowCount();
    table_wording_rules_->insertRow(row);
    table_wording_rules_->setItem(row, 0, new QTableWidgetItem(rule.expression));
    table_wording_rules_->setItem(row, 1, new QTableWidgetItem(rule.suggestion));
  }
}

// Reads every row again and writes the whole list as one settings row. If the write fails, rules_
// stays at the last stored list and the table keeps the typed text, so the next edit tries to save
// all of it again.
void WordingRulesPanel::save_wording_rules() {
  QList<WordingRule> rules;
  for (int row = 0; row < table_wording_rules_->rowCount(); ++row) {
    const auto text_at = [&](int column) {
      const QTableWidgetItem* item = table_wording_rules_->item(row, column);
      // item() is null for a cell that was never set, which counts as empty. NUL characters are
      // taken out before stripping, so blanks next to them go too.
      return item ? strip(QString(item->text()).remove(QChar(0))) : QString();
    };
    // A row still without its expression is kept in the table but not checked.
    if (!text_at(0).isEmpty()) rules.append({text_at(0), text_at(1)});
  }
  try {
    write_config(session_.data(), WORDING_RULES_KEY, rules_to_json(rules));
  } catch (const StoreError& e) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        store_error_text(
            QStringLiteral("表記ルールを保存できませんでした。表の内容は消えていません。"), e));
    return;
  }
  rules_ = rules;
  emit rulesChanged(rules_);
}

// The file is read, parsed and merged into a copy, and the copy is stored before anything on
// screen changes. A failure at any of these steps leaves both rules_ and the table as they were.
void WordingRulesPanel::import_wording_rules() {
  const QString path = desktop_.open_file(this, QStringLiteral("表記ルールのCSVファイルを選択"),
                                          QString(), QStringLiteral("CSV Files (*.csv)"));
  if (path.isEmpty()) return;
  const auto fail = [this](const QString& why) {
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("表記ルールを読み込めませんでした。\n") + why);
  };
  const SmallFile file = read_small_file(path, MAX_RULES_FILE_BYTES, QStringLiteral("表記ルール"));
  if (!file.problem.isEmpty()) {
    fail(file.problem);
    return;
  }
  const QByteArray& bytes = file.bytes;
  const RulesFromCsv read = rules_from_csv(bytes);
  if (!read.problem.isEmpty()) {
    fail(read.problem);
    return;
  }
  // merge_rules changes the list it is given, so it works on a copy. rules_ takes the result only
  // once the row is written.
  QList<WordingRule> merged = rules_;
  const RuleMerge merge = merge_rules(merged, read.rules);
  try {
    write_config(session_.data(), WORDING_RULES_KEY, rules_to_json(merged));
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("表記ルールを保存できませんでした。"), e));
    return;
  }
  rules_ = merged;
  load_wording_rules_table();
  emit rulesChanged(rules_);
  desktop_.information(this, QStringLiteral("完了"),
                       QStringLiteral("表記ルールを %1 件追加しました（すでにあった %2 件は"
                                      "そのままです）。")
                               .arg(merge.added)
                               .arg(merge.existing) +
                           repeated_in_file_text(merge.repeated));
}

// Writes rules_, the stored list, and not the cells of the table: a row without an expression is
// not exported.
void WordingRulesPanel::export_wording_rules() {
  const QString path = desktop_.save_file(
      this, QStringLiteral("表記ルールをCSVに書き出す"), QStringLiteral("表記ルール.csv"),
      QStringLiteral("CSV Files (*.csv)"), QStringLiteral("csv"));
  if (path.isEmpty()) return;
  // QSaveFile writes to a temporary file and puts it in place of the old one at commit, so an
  // export that fails leaves an earlier file of that name whole.
  QSaveFile file(path);
  // The three steps run in this order and stop at the first that fails; write() reports failure as
  // -1.
  if (!file.open(QIODevice::WriteOnly) || file.write(rules_to_csv(rules_)) < 0 || !file.commit()) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        QStringLiteral("表記ルールを書き出せませんでした。\n") + file_failure_reason(file));
    return;
  }
  desktop_.information(this, QStringLiteral("完了"),
                       QStringLiteral("表記ルール %1 件を書き出しました。").arg(rules_.size()));
}

}  // namespace fumidori
