/*
 * Lists a class's proofreading findings in a tree, followed by the spellings the class mixes, and
 * turns the chosen row into a signal. The constructor does all the work and copies what it needs
 * from `found` into tree items, so the dialog keeps no link to it. A finding's row carries the
 * student's id as user data in column 0; a row about the whole class carries none, and that
 * absence tells the two kinds apart when one is opened.
 */
#include "review/ui/proofreading_dialog.h"

#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fumidori {

ProofreadingDialog::ProofreadingDialog(const QString& term, const QString& subject,
                                       const ClassProofreading& found, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("proofreading_dialog"));
  // Closing deletes the dialog, so it has to be created with new, and a plain pointer to it must
  // not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("校閲の一覧（") + term + QStringLiteral("・") + subject +
                 QStringLiteral("）"));
  resize(820, 460);
  auto* column = new QVBoxLayout(this);
  auto* intro = new QLabel(
      QStringLiteral("校閲で直されそうなところです。ほかの児童・生徒の名前は赤で先頭に出ます。"
                     "選んで「開く」を押すと、その児童・生徒の所見を開きます。") +
      (found.analysed
           ? QString()
           : QStringLiteral("\n辞書を開けないため、文末・ら抜き言葉は確かめていません。")));
  intro->setWordWrap(true);
  column->addWidget(intro);
  tree_ = new QTreeWidget;
  tree_->setObjectName(QStringLiteral("tree_proofreading"));
  tree_->setAccessibleName(QStringLiteral("校閲の指摘"));
  tree_->setRootIsDecorated(false);
  tree_->setHeaderLabels({QStringLiteral("児童・生徒"), QStringLiteral("指摘")});
  tree_->header()->setStretchLastSection(true);
  tree_->setColumnWidth(0, 220);
  // Names of other children first, then the rest in the class's order.
  QList<const ClassFinding*> ordered;
  // Two passes instead of a sort keep the order inside each group: a spelling, a name and another
  // spelling come out as the name, then the two spellings as they stood. The pointers refer into
  // `found.rows` and are not used after the constructor.
  for (const ClassFinding& row : found.rows) {
    if (row.finding.kind == ProofFinding::Kind::OtherName) ordered << &row;
  }
  for (const ClassFinding& row : found.rows) {
    if (row.finding.kind != ProofFinding::Kind::OtherName) ordered << &row;
  }
  for (const ClassFinding* row : ordered) {
    auto* item = new QTreeWidgetItem(QStringList{row->label, row->finding.text});
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(row->student_id));
    if (row->finding.kind == ProofFinding::Kind::OtherName) {
      item->setForeground(1, QBrush(QColor(QStringLiteral("#E74C3C"))));
    }
    tree_->addTopLevelItem(item);
  }
  for (const VariantUse& use : found.variants) {
    auto* item = new QTreeWidgetItem(QStringList{QStringLiteral("（クラス全体）"),
                                                 QStringLiteral("表記ゆれ: 「%1」%2回 と「%3」%4回")
                                                     .arg(use.pair.first)
                                                     .arg(use.first_count)
                                                     .arg(use.pair.second)
                                                     .arg(use.second_count)});
    tree_->addTopLevelItem(item);
  }
  // The first row is made current so that "開く" works without a click. With no rows the item is
  // null and nothing is current, which open_chosen allows for.
  tree_->setCurrentItem(tree_->topLevelItem(0));
  column->addWidget(tree_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* btn_open = new QPushButton(QStringLiteral("開く"));
  btn_open->setObjectName(QStringLiteral("btn_open_proofreading"));
  auto* btn_close = new QPushButton(QStringLiteral("閉じる"));
  buttons->addWidget(btn_open);
  buttons->addWidget(btn_close);
  column->addLayout(buttons);

  const auto open_chosen = [this] {
    QTreeWidgetItem* item = tree_->currentItem();
    // The validity test has to come before the conversion: a missing id would turn into 0 and be
    // sent as if it were a student's.
    if (item == nullptr || !item->data(0, Qt::UserRole).isValid()) return;
    emit studentChosen(item->data(0, Qt::UserRole).toLongLong());
  };
  connect(btn_open, &QPushButton::clicked, this, open_chosen);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, open_chosen);
  connect(btn_close, &QPushButton::clicked, this, &QDialog::close);
}

}  // namespace fumidori
