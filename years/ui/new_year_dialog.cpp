/*
 * Shows what closing the year will remove and asks for each class whether it moves up or makes way
 * for a new roster. The constructor builds one table row per class and keeps its widgets in rows_,
 * from which choices() reads the answers. The dialog changes no data itself; accepting it only
 * makes the choices ready to be passed to begin_next_year.
 */
#include "years/ui/new_year_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/theme.h"

namespace fumidori {

namespace {

// The order in the combo box matters: 新しい名簿 is index 0 and so the first setting, 持ち上がり is index 1,
// which the constructor and choices() test for.
const QString NEW_ROSTER = QStringLiteral("新しい名簿");
const QString CARRY_OVER = QStringLiteral("持ち上がり");

}  // namespace

// Each arg chain belongs to the literal right before it, so %1 starts afresh in the second one:
// first the remarks, then the classes.
QString NewYearDialog::summary_text(const YearSummary& s) {
  const QString year = year_label(s.year);
  return year + QStringLiteral("を閉じて、") + year_label(s.year + 1) +
         QStringLiteral("を始めます。\n\nはじめに、今のデータ全体を「") + YEAR_FOLDER_NAME +
         QStringLiteral("」フォルダに控えとして保存します（読み取り専用）。控えができてから、") +
         year +
         QStringLiteral(
             "の次のものを消します。\n・所見 %1件\n・指導要録の文案 %2件\n・"
             "見直しの提案 %3件\n・所見のタネ %4件\n")
             .arg(s.remarks)
             .arg(s.record_texts)
             .arg(s.suggestions)
             .arg(s.notes) +
         QStringLiteral(
             "文例・表記ルール・枠・設定・APIキーはそのまま残ります。\n\nクラス（%1ク"
             "ラス・%2人）ごとに、次の年度の扱いを選んでください。"
             "「新しい名簿」のクラスは児童・生徒ごと消え、名簿は取り込み直せます。")
             .arg(s.classes)
             .arg(s.students);
}

NewYearDialog::NewYearDialog(const YearSummary& summary, const QList<ClassRow>& classes,
                             QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("new_year_dialog"));
  setWindowTitle(QStringLiteral("🗂 新しい年度を始める"));
  resize(720, 560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(15, 10, 15, 10);
  auto* text = new QLabel(summary_text(summary));
  text->setObjectName(QStringLiteral("lbl_new_year_summary"));
  text->setWordWrap(true);
  column->addWidget(text);

  table_ = new QTableWidget(static_cast<int>(classes.size()), 3);
  table_->setObjectName(QStringLiteral("table_new_year_classes"));
  table_->setAccessibleName(QStringLiteral("クラスごとの次の年度の扱い"));
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("クラス"), QStringLiteral("次の年度"), QStringLiteral("新しいクラス名")});
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  for (int i = 0; i < classes.size(); ++i) {
    Row row{classes[i], new QComboBox, new QLineEdit(next_class_name(classes[i].class_name))};
    auto* name = new QTableWidgetItem(classes[i].class_name);
    // Enabled alone, without the editable flag, keeps the present class name from being typed
    // over.
    name->setFlags(Qt::ItemIsEnabled);
    table_->setItem(i, 0, name);
    row.way->addItems({NEW_ROSTER, CARRY_OVER});
    row.way->setAccessibleDescription(QStringLiteral("「") + classes[i].class_name +
                                      QStringLiteral("」の次の年度"));
    row.new_name->setAccessibleName(QStringLiteral("「") + classes[i].class_name +
                                    QStringLiteral("」の新しいクラス名"));
    // Matches the combo box, which stands at index 0 after addItems; the connection below only
    // reports later changes.
    row.new_name->setEnabled(false);
    QLineEdit* new_name = row.new_name;
    connect(row.way, &QComboBox::currentIndexChanged, new_name,
            [new_name](int index) { new_name->setEnabled(index == 1); });
    // The table takes ownership of both cell widgets, so the pointers in rows_ are good as long as
    // the table lives.
    table_->setCellWidget(i, 1, row.way);
    table_->setCellWidget(i, 2, row.new_name);
    rows_ << row;
  }
  table_->resizeColumnToContents(0);
  table_->resizeColumnToContents(1);
  column->addWidget(table_, 1);

  auto* buttons = new QDialogButtonBox;
  auto* start = buttons->addButton(QStringLiteral("🗂 新しい年度を始める"),
                                   QDialogButtonBox::AcceptRole);
  start->setObjectName(QStringLiteral("btn_new_year_start"));
  auto* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btn_new_year_cancel"));
  // Without a default of its own the button box would pick the accepting button, and Enter would
  // start the new year.
  cancel->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
}

QList<ClassChoice> NewYearDialog::choices() const {
  QList<ClassChoice> list;
  for (const Row& row : rows_) {
    // The name is handed over even while its field is disabled; begin_next_year reads it only for
    // a class that is carried over.
    list << ClassChoice{row.school_class.id, row.way->currentIndex() == 1, row.new_name->text()};
  }
  return list;
}

}  // namespace fumidori
