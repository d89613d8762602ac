/*
 * Builds the dialog that asks for term and subjects and, when classes are offered, also for
 * classes and writer. Without classes, list_classes_ and entry_writer_ stay null, and check_ready,
 * classes and writer test for that. Ticking an item runs check_ready, which enables the accept
 * button. The getters read the widgets directly, so they must be called while the dialog still
 * exists.
 */
#include "sharing/ui/share_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace fumidori {

namespace {

QListWidget* checklist(const QString& name, const QString& accessible) {
  // Has no parent yet; adding it to the layout hands it to the dialog.
  auto* list = new QListWidget;
  list->setObjectName(name);
  list->setAccessibleName(accessible);
  return list;
}

// Passing the list to the constructor appends the item, so the call order is the row order.
QListWidgetItem* checkable(QListWidget* list, const QString& text, bool checked) {
  auto* item = new QListWidgetItem(text, list);
  // Replaces the default flags: the item can be ticked but not selected.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  return item;
}

}  // namespace

ShareDialog::ShareDialog(const QString& title, const QString& term, const QStringList& subjects,
                         const QList<ClassRow>& classes, QWidget* parent)
    : QDialog(parent), all_classes_(classes) {
  setObjectName(QStringLiteral("share_dialog"));
  setWindowTitle(title);
  resize(520, 520);
  auto* column = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  auto* lbl_term = new QLabel(QStringLiteral("学期:"));
  combo_term_ = new QComboBox;
  combo_term_->setObjectName(QStringLiteral("combo_share_term"));
  combo_term_->addItems(TERMS);
  combo_term_->setCurrentText(term);
  combo_term_->setAccessibleDescription(QStringLiteral("分担入力の学期"));
  lbl_term->setBuddy(combo_term_);
  grid->addWidget(lbl_term, 0, 0);
  grid->addWidget(combo_term_, 0, 1);
  if (!classes.isEmpty()) {
    auto* lbl_writer = new QLabel(QStringLiteral("記入する先生:"));
    entry_writer_ = new QLineEdit;
    entry_writer_->setObjectName(QStringLiteral("entry_share_writer"));
    entry_writer_->setPlaceholderText(QStringLiteral("例: 山本先生"));
    lbl_writer->setBuddy(entry_writer_);
    grid->addWidget(lbl_writer, 1, 0);
    grid->addWidget(entry_writer_, 1, 1);
  }
  column->addLayout(grid);

  auto* lbl_subjects = new QLabel(QStringLiteral("教科・領域（1つ以上）:"));
  list_subjects_ = checklist(QStringLiteral("list_share_subjects"), QStringLiteral("教科・領域"));
  // Subjects start unticked while the classes below start ticked, so the usual export needs just a
  // subject.
  for (const QString& s : subjects) checkable(list_subjects_, s, false);
  lbl_subjects->setBuddy(list_subjects_);
  column->addWidget(lbl_subjects);
  column->addWidget(list_subjects_, 1);
  if (!classes.isEmpty()) {
    auto* lbl_classes = new QLabel(QStringLiteral("クラス:"));
    list_classes_ = checklist(QStringLiteral("list_share_classes"), QStringLiteral("クラス"));
    // Row i of the list stands for all_classes_[i]; sorting the list or leaving out a class would
    // break classes().
    for (const ClassRow& c : classes) checkable(list_classes_, c.class_name, true);
    lbl_classes->setBuddy(list_classes_);
    column->addWidget(lbl_classes);
    column->addWidget(list_classes_, 1);
    connect(list_classes_, &QListWidget::itemChanged, this, [this] { check_ready(); });
  }
  // Both lists are connected after they are filled: setting a check state emits itemChanged, and
  // check_ready would then use btn_ok_ before it exists.
  connect(list_subjects_, &QListWidget::itemChanged, this, [this] { check_ready(); });

  auto* buttons = new QDialogButtonBox;
  btn_ok_ = buttons->addButton(
      classes.isEmpty() ? QStringLiteral("📥 取り込む") : QStringLiteral("📤 書き出す"),
      QDialogButtonBox::AcceptRole);
  btn_ok_->setObjectName(QStringLiteral("btn_share_ok"));
  buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  // Sets the first state: no subject is ticked yet, so the button starts disabled.
  check_ready();
}

void ShareDialog::check_ready() {
  // A missing class list counts as satisfied; a shown one needs at least one tick.
  btn_ok_->setEnabled(!subjects().isEmpty() && (list_classes_ == nullptr || !classes().isEmpty()));
}

QString ShareDialog::term() const { return combo_term_->currentText(); }

QStringList ShareDialog::subjects() const {
  QStringList chosen;
  for (int i = 0; i < list_subjects_->count(); ++i) {
    if (list_subjects_->item(i)->checkState() == Qt::Checked)
      chosen << list_subjects_->item(i)->text();
  }
  return chosen;
}

QList<ClassRow> ShareDialog::classes() const {
  QList<ClassRow> chosen;
  // The null test stands in the loop condition, so a dialog without classes returns an empty list.
  for (int i = 0; list_classes_ != nullptr && i < list_classes_->count(); ++i) {
    if (list_classes_->item(i)->checkState() == Qt::Checked) chosen << all_classes_[i];
  }
  return chosen;
}

QString ShareDialog::writer() const {
  return entry_writer_ != nullptr ? entry_writer_->text().trimmed() : QString();
}

}  // namespace fumidori
