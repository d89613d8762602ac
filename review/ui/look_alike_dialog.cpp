// "🔁 似ている所見の一覧": every look-alike pair of the class for the term and subject, so the
// teacher can go through the class before printing.
#include "review/ui/look_alike_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fumidori {

// Lists found.closest and reports a choice through studentChosen; opening the remark is left to
// whoever receives the signal. The pairs hold positions in remarks, so the list must be the one
// they were worked out from, in the same order.
LookAlikeDialog::LookAlikeDialog(const QString& term, const QString& subject,
                                 const QList<OtherRemark>& remarks, const LookAlikePairs& found,
                                 QWidget* parent)
    : QDialog(parent) {
  const QList<LookAlikePair>& pairs = found.closest;
  setObjectName(QStringLiteral("look_alike_dialog"));
  // The dialog deletes itself when closed, so it must be created with new and not on the stack.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("似ている所見の一覧（") + term + QStringLiteral("・") + subject +
                 QStringLiteral("）"));
  resize(760, 420);
  auto* column = new QVBoxLayout(this);
  // The second line appears only when there are more pairs than listed, so a shortened list is not
  // taken for the whole.
  auto* intro = new QLabel(
      QStringLiteral("同じ文が20文字以上続くか、文字の重なりが60%以上の組です。選んで「開く」を"
                     "押すと、その児童・生徒の所見を開きます。") +
      (found.total > pairs.size()
           ? QStringLiteral("\n似ている組は %1 組あります。似ている順に %2 組を表示しています。")
                 .arg(found.total)
                 .arg(pairs.size())
           : QString()));
  intro->setWordWrap(true);
  column->addWidget(intro);
  tree_ = new QTreeWidget;
  tree_->setObjectName(QStringLiteral("tree_look_alikes"));
  tree_->setAccessibleName(QStringLiteral("似ている所見の組"));
  tree_->setRootIsDecorated(false);
  tree_->setHeaderLabels({QStringLiteral("児童・生徒"), QStringLiteral("似ている相手"),
                          QStringLiteral("共通する部分と度合い")});
  tree_->header()->setStretchLastSection(true);
  tree_->setColumnWidth(0, 220);  // room for "（入力中・未保存）"
  tree_->setColumnWidth(1, 160);
  for (const LookAlikePair& pair : pairs) {
    auto* item = new QTreeWidgetItem(QStringList{
        remarks[pair.second].label, remarks[pair.first].label, likeness_text(pair.likeness)});
    // The ids travel with the item, so a choice does not depend on the labels or on remarks
    // outliving the constructor.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(remarks[pair.second].student_id));
    item->setData(1, Qt::UserRole, QVariant::fromValue<qlonglong>(remarks[pair.first].student_id));
    tree_->addTopLevelItem(item);
  }
  // Selects the first pair so that 開く has something to open at once. Without pairs topLevelItem
  // gives null and nothing is selected.
  tree_->setCurrentItem(tree_->topLevelItem(0));
  column->addWidget(tree_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* btn_open = new QPushButton(QStringLiteral("開く"));
  btn_open->setObjectName(QStringLiteral("btn_open_look_alike"));
  auto* btn_close = new QPushButton(QStringLiteral("閉じる"));
  buttons->addWidget(btn_open);
  buttons->addWidget(btn_close);
  column->addLayout(buttons);

  // Reads column 0 whichever column was clicked, so the student on the left is opened. The dialog
  // stays open for the next pair.
  const auto open_chosen = [this] {
    QTreeWidgetItem* item = tree_->currentItem();
    if (item != nullptr) emit studentChosen(item->data(0, Qt::UserRole).toLongLong());
  };
  connect(btn_open, &QPushButton::clicked, this, open_chosen);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, open_chosen);
  connect(btn_close, &QPushButton::clicked, this, &QDialog::close);
}

}  // namespace fumidori
