// "🔁 似ている所見の一覧": every look-alike pair of the class for the term and subject, so the
// teacher can go through the class before printing.
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "domain/domain.h"
#include "review/look_alike.h"

namespace fumidori {

void MainWindow::show_look_alike_pairs() {
  // The saved remarks, and the text in the editor as a remark of its own while it is not saved.
  QList<OtherRemark> remarks = class_remarks_;
  const int position = selected_student_position();
  if (position >= 0 && guard_.changed() && !editor_text().isEmpty()) {
    const StudentRow& student = current_students_data[position];
    remarks.append({student.id,
                    student.attendance_number + QStringLiteral("番 ") + student.student_name +
                        QStringLiteral("（入力中・未保存）"),
                    editor_text()});
  }
  // A thousand remarks from the same phrases make hundreds of thousands of pairs: the closest are
  // shown, and the box says how many there are.
  constexpr int SHOWN = 300;
  const LookAlikePairs found = look_alike_pairs(remarks, SHOWN);
  const QList<LookAlikePair>& pairs = found.closest;
  if (pairs.isEmpty()) {
    desktop().information(this, QStringLiteral("似ている所見"),
                          QStringLiteral("このクラスの（") + combo_term->currentText() +
                              QStringLiteral("・") + combo_subject->currentText() +
                              QStringLiteral("）に、似ている所見はありません。"));
    return;
  }

  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("look_alike_dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("似ている所見の一覧（") + combo_term->currentText() +
                         QStringLiteral("・") + combo_subject->currentText() +
                         QStringLiteral("）"));
  dialog->resize(760, 420);
  auto* column = new QVBoxLayout(dialog);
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
  auto* tree = new QTreeWidget;
  tree->setObjectName(QStringLiteral("tree_look_alikes"));
  tree->setAccessibleName(QStringLiteral("似ている所見の組"));
  tree->setRootIsDecorated(false);
  tree->setHeaderLabels({QStringLiteral("児童・生徒"), QStringLiteral("似ている相手"),
                         QStringLiteral("共通する部分と度合い")});
  tree->header()->setStretchLastSection(true);
  tree->setColumnWidth(0, 220);  // room for "（入力中・未保存）"
  tree->setColumnWidth(1, 160);
  for (const LookAlikePair& pair : pairs) {
    auto* item = new QTreeWidgetItem(QStringList{
        remarks[pair.second].label, remarks[pair.first].label, likeness_text(pair.likeness)});
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(remarks[pair.second].student_id));
    item->setData(1, Qt::UserRole, QVariant::fromValue<qlonglong>(remarks[pair.first].student_id));
    tree->addTopLevelItem(item);
  }
  tree->setCurrentItem(tree->topLevelItem(0));
  column->addWidget(tree, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* btn_open = new QPushButton(QStringLiteral("開く"));
  btn_open->setObjectName(QStringLiteral("btn_open_look_alike"));
  auto* btn_close = new QPushButton(QStringLiteral("閉じる"));
  buttons->addWidget(btn_open);
  buttons->addWidget(btn_close);
  column->addLayout(buttons);

  const auto open_chosen = [this, tree] {
    QTreeWidgetItem* item = tree->currentItem();
    if (item == nullptr) return;
    const qlonglong id = item->data(0, Qt::UserRole).toLongLong();
    for (int i = 0; i < current_students_data.size(); ++i) {
      if (current_students_data[i].id != id) continue;
      // As if the teacher chose the student: the unsaved-change guard asks first.
      combo_student->setCurrentIndex(i);
      check_unsaved_wrapper([this] { on_student_change(); });
      return;
    }
  };
  connect(btn_open, &QPushButton::clicked, dialog, open_chosen);
  connect(tree, &QTreeWidget::itemDoubleClicked, dialog, open_chosen);
  connect(btn_close, &QPushButton::clicked, dialog, &QDialog::close);
  dialog->show();
}

}  // namespace fumidori
