// Classes and students on the master tab.
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "domain/domain.h"
#include "roster/roster.h"
#include "roster/ui/student_edit_dialog.h"
#include "store/connection.h"
#include "ui/theme.h"

namespace fumidori {

namespace {

// Ties the label to its input, which lets assistive tools name the field. The label has no parent
// yet; the layout it is added to gives it one.
QLabel* buddy_label(const QString& text, QWidget* field) {
  auto* label = new QLabel(text);
  label->setBuddy(field);
  return label;
}

// Appends a row to the group's own layout. The group must already have a box layout, as the cast
// would otherwise yield null.
QHBoxLayout* group_row(QGroupBox* group) {
  auto* row = new QHBoxLayout;
  row->setSpacing(5);
  qobject_cast<QBoxLayout*>(group->layout())->addLayout(row);
  return row;
}

}  // namespace

// Builds the inputs for a new class. The button and Return in the teacher field both run
// add_class.
void MainWindow::build_class_group(QGroupBox* group) {
  QHBoxLayout* row = group_row(group);
  combo_new_school_type = new QComboBox;
  combo_new_school_type->setObjectName(QStringLiteral("combo_new_school_type"));
  // add_class passes the chosen text itself to the store, so changing these entries changes what
  // is stored for new classes.
  combo_new_school_type->addItems({SCHOOL_ELEMENTARY, SCHOOL_JUNIOR_HIGH});
  set_width_in_chars(combo_new_school_type, 10);
  entry_new_class = new QLineEdit;
  entry_new_class->setObjectName(QStringLiteral("entry_new_class"));
  set_width_in_chars(entry_new_class, 12);
  entry_new_teacher = new QLineEdit;
  entry_new_teacher->setObjectName(QStringLiteral("entry_new_teacher"));
  set_width_in_chars(entry_new_teacher, 12);
  auto* btn_add = new QPushButton(QStringLiteral("クラスを登録"));
  connect(btn_add, &QPushButton::clicked, this, [this] { add_class(); });
  connect(entry_new_teacher, &QLineEdit::returnPressed, this, [this] { add_class(); });

  row->addWidget(buddy_label(QStringLiteral("校種:"), combo_new_school_type));
  row->addWidget(combo_new_school_type);
  row->addWidget(buddy_label(QStringLiteral("クラス名（例: 1年1組）:"), entry_new_class));
  row->addWidget(entry_new_class);
  row->addWidget(buddy_label(QStringLiteral("担任名:"), entry_new_teacher));
  row->addWidget(entry_new_teacher);
  row->addSpacing(5);
  row->addWidget(btn_add);
  row->addStretch(1);
}

// Builds the class picker, the inputs for one student and the import button. The picker's index
// selects the row of classes_data that adding, importing and the roster table all work on.
void MainWindow::build_student_group(QGroupBox* group) {
  QHBoxLayout* row = group_row(group);
  combo_master_class = new QComboBox;
  combo_master_class->setObjectName(QStringLiteral("combo_master_class"));
  set_width_in_chars(combo_master_class, 16);
  // Only a starting value; add_student moves it on after each student it stores.
  entry_new_att_num = new QLineEdit(QStringLiteral("1"));
  entry_new_att_num->setObjectName(QStringLiteral("entry_new_att_num"));
  set_width_in_chars(entry_new_att_num, 6);
  entry_new_student = new QLineEdit;
  entry_new_student->setObjectName(QStringLiteral("entry_new_student"));
  set_width_in_chars(entry_new_student, 16);
  auto* btn_add = new QPushButton(QStringLiteral("手動で1人追加"));
  connect(btn_add, &QPushButton::clicked, this, [this] { add_student(); });
  connect(entry_new_student, &QLineEdit::returnPressed, this, [this] { add_student(); });

  btn_import = new QPushButton(QStringLiteral("📂 CSV / Excel から名簿を一括登録"));
  btn_import->setObjectName(QStringLiteral("btn_import"));
  btn_import->setFont(ui_font(9, true));
  btn_import->setStyleSheet(flat_button_style(COLOR_SECONDARY, 9, 3, 10));
  connect(btn_import, &QPushButton::clicked, this, [this] { import_students_from_file(); });

  row->addWidget(buddy_label(QStringLiteral("対象クラス:"), combo_master_class));
  row->addWidget(combo_master_class);
  row->addWidget(buddy_label(QStringLiteral("出席番号:"), entry_new_att_num));
  row->addWidget(entry_new_att_num);
  row->addWidget(buddy_label(QStringLiteral("氏名:"), entry_new_student));
  row->addWidget(entry_new_student);
  row->addWidget(btn_add);
  row->addStretch(1);
  row->addWidget(btn_import);
}

// Builds the roster table and its buttons. The rows come from load_management_tree, and editing
// and deleting read the student's id, number and name back from them.
void MainWindow::build_roster_group(QGroupBox* group) {
  QHBoxLayout* buttons = group_row(group);
  auto* btn_refresh = new QPushButton(QStringLiteral("🔄 名簿リストの更新"));
  connect(btn_refresh, &QPushButton::clicked, this, [this] { load_management_tree(); });
  auto* btn_edit = new QPushButton(QStringLiteral("✏️ 選択した児童・生徒を修正"));
  connect(btn_edit, &QPushButton::clicked, this, [this] { edit_selected_student(); });
  auto* btn_delete =
      new QPushButton(QStringLiteral("🗑️ 選択した児童・生徒を削除"));
  connect(btn_delete, &QPushButton::clicked, this, [this] { delete_selected_student(); });
  buttons->addWidget(btn_refresh);
  buttons->addWidget(btn_edit);
  buttons->addWidget(btn_delete);
  buttons->addStretch(1);

  tree_students = new QTreeWidget;
  tree_students->setObjectName(QStringLiteral("tree_students"));
  tree_students->setAccessibleName(QStringLiteral("名簿"));
  tree_students->setColumnCount(3);
  tree_students->setHeaderLabels(
      {QStringLiteral("ID"), QStringLiteral("出席番号"), QStringLiteral("氏名")});
  tree_students->setRootIsDecorated(false);
  // Several rows can be selected, but editing and deleting act on the topmost one, as
  // first_selected returns a single item.
  tree_students->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree_students->setUniformRowHeights(true);
  tree_students->setStyleSheet(QStringLiteral("QTreeWidget::item { padding: 3px 0px; }"));
  tree_students->setColumnWidth(0, 50);
  tree_students->setColumnWidth(1, 100);
  tree_students->setColumnWidth(2, 250);
  tree_students->headerItem()->setTextAlignment(0, Qt::AlignCenter);
  tree_students->headerItem()->setTextAlignment(1, Qt::AlignCenter);
  tree_students->headerItem()->setTextAlignment(2, Qt::AlignLeft | Qt::AlignVCenter);
  tree_students->header()->setStretchLastSection(false);
  // Leaves room for the header and six rows. With a font height of 14, a row counts 14 + 6 for the
  // 3px padding above and below, so 6 * 20 + 4 = 124 pixels are added to the header.
  tree_students->setMinimumHeight(tree_students->header()->sizeHint().height() +
                                  6 * (tree_students->fontMetrics().height() + 6) + 4);
  // The stretch factor gives the table the group's spare height, while the button row keeps its
  // own.
  qobject_cast<QBoxLayout*>(group->layout())->addWidget(tree_students, 1);
}

void MainWindow::report_store_error(const QString& what, const StoreError& error) {
  desktop().error(this, QStringLiteral("エラー"), store_error_text(what, error));
}

// Used when update_student or delete_student returns false. Both lists are reloaded before the
// warning, so they are already current when the user reads it.
void MainWindow::report_missing_student() {
  // Removed meanwhile (a restore, another copy of the program): the lists show the file as it is.
  load_management_tree();
  on_class_change();
  desktop().warning(
      this, QStringLiteral("注意"),
      QStringLiteral("選択した児童・生徒が見つかりません。ほかの操作で削除された可能性が"
                     "あります。名簿を読み込み直しました。"));
}

// Asks guard_ whether the editor's text may be given up. Handlers ask before they write to the
// store, so a refusal leaves the stored data as it was.
bool MainWindow::may_discard_unsaved_edit() { return guard_.may_leave(); }

// Reads the classes anew and fills both pickers from the same list, so an index in either picker
// is also an index into classes_data. When the read fails, the old list and entries stay.
void MainWindow::reload_class_list() {
  QList<ClassRow> rows;
  try {
    rows = load_classes(data_file_);
  } catch (const StoreError& e) {
    report_store_error(QStringLiteral("クラスの一覧を読み込めませんでした。"), e);
    return;
  }
  // Replaced before the pickers are refilled, so an index taken from them meanwhile is looked up
  // in the new rows.
  classes_data = rows;
  QStringList entries;
  for (const ClassRow& row : classes_data) entries << class_display_entry(row);
  combo_class->clear();
  combo_class->addItems(entries);
  combo_master_class->clear();
  combo_master_class->addItems(entries);
  // Without classes both pickers show no choice, and the method ends without calling
  // on_class_change.
  if (classes_data.isEmpty()) {
    combo_class->setCurrentIndex(-1);
    combo_master_class->setCurrentIndex(-1);
    return;
  }
  // Both pickers go back to the first class, whichever was chosen before.
  combo_class->setCurrentIndex(0);
  combo_master_class->setCurrentIndex(0);
  on_class_change();
}

// Registers a class from the three inputs. A blank class or teacher name ends it without a
// message; a refusal by the guard or a failed insert leaves the inputs as typed.
void MainWindow::add_class() {
  const QString school_type = combo_new_school_type->currentText();
  const QString class_name = strip(entry_new_class->text());
  const QString teacher_name = strip(entry_new_teacher->text());
  if (class_name.isEmpty() || teacher_name.isEmpty()) return;
  // Registering goes back to the first class, which reloads the editor.
  if (!may_discard_unsaved_edit()) return;
  try {
    insert_class(data_file_, class_name, school_type, teacher_name);
  } catch (const StoreError& e) {
    report_store_error(QStringLiteral("クラスを登録できませんでした。"), e);
    return;
  }
  // Cleared only once the class is stored, so nothing has to be typed again after an error.
  entry_new_class->clear();
  entry_new_teacher->clear();
  reload_class_list();
  desktop().information(
      this, QStringLiteral("成功"),
      QStringLiteral("クラス「") + class_name + QStringLiteral("」を登録しました。"));
}

// Adds one student to the class chosen on the master tab, then refreshes the editor's side and the
// table.
void MainWindow::add_student() {
  const int index = combo_master_class->currentIndex();
  // The index is -1 when no class is chosen, and classes_data must never be read with it.
  if (index < 0 || index >= classes_data.size()) return;
  const QString name = strip(entry_new_student->text());
  if (name.isEmpty()) return;
  // Text that is no number counts as 1 here, whereas the edit dialog refuses to save it.
  const long long number = parse_attendance_number(entry_new_att_num->text()).value_or(1);
  if (!may_discard_unsaved_edit()) return;
  try {
    insert_student(data_file_, classes_data[index].id, number, name);
  } catch (const StoreError& e) {
    report_store_error(QStringLiteral("児童・生徒を追加できませんでした。"), e);
    return;
  }
  entry_new_student->clear();
  // Prepares the next entry of a series: after storing number 12 the field shows 13.
  entry_new_att_num->setText(QString::number(number + 1));
  on_class_change();
  load_management_tree();
}

// Fills the table with the students of the class chosen in combo_master_class. The table is
// emptied first, so having no class or failing to read leaves it blank instead of showing another
// class's students.
void MainWindow::load_management_tree() {
  tree_students->clear();
  const int index = combo_master_class->currentIndex();
  if (index < 0 || index >= classes_data.size()) return;
  QList<StudentRow> rows;
  try {
    rows = load_students(data_file_, classes_data[index].id);
  } catch (const StoreError& e) {
    report_store_error(QStringLiteral("名簿を読み込めませんでした。"), e);
    return;
  }
  QList<QTreeWidgetItem*> items;
  for (const StudentRow& row : rows) {
    auto* item = new QTreeWidgetItem(
        QStringList{QString::number(row.id), row.attendance_number, row.student_name});
    // The id is also kept as data, so handlers get the number itself and need not parse the
    // displayed text.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(row.id));
    item->setTextAlignment(0, Qt::AlignCenter);
    item->setTextAlignment(1, Qt::AlignCenter);
    items.append(item);
  }
  // The tree takes ownership of the items here; until then only the local list holds them.
  tree_students->addTopLevelItems(items);
}

namespace {

// The first selected row in the order shown.
QTreeWidgetItem* first_selected(QTreeWidget* tree) {
  // Walking from the top makes the answer independent of the order in which the rows were clicked.
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    if (tree->topLevelItem(i)->isSelected()) return tree->topLevelItem(i);
  }
  return nullptr;
}

}  // namespace

// Opens a dialog for the topmost selected student. The method returns once the dialog is shown, so
// the saving happens later, in the lambda connected to its button.
void MainWindow::edit_selected_student() {
  QTreeWidgetItem* item = first_selected(tree_students);
  if (item == nullptr) {
    desktop().warning(this, QStringLiteral("注意"),
                      QStringLiteral("編集したい児童を選択してください。"));
    return;
  }
  if (!may_discard_unsaved_edit()) return;
  // Copied out now because reloading the table deletes the item, which may happen before the
  // dialog is saved.
  const std::int64_t id = item->data(0, Qt::UserRole).toLongLong();

  auto* dialog = new StudentEditDialog(this, item->text(1), item->text(2));
  // Closing only schedules the deletion, so the click handler of the dialog's own button can still
  // finish after close().
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog->btn_save, &QPushButton::clicked, this, [this, dialog, id] {
    const QString name = strip(dialog->entry_name->text());
    const auto number = parse_attendance_number(dialog->entry_att_num->text());
    if (name.isEmpty() || !number) return;  // stays open for a correction
    // A false result means the student is gone, so the dialog closes. A StoreError leaves it open
    // with its text, ready for another try.
    try {
      if (!update_student(data_file_, id, *number, name)) {
        dialog->close();
        report_missing_student();
        return;
      }
    } catch (const StoreError& e) {
      report_store_error(QStringLiteral("児童・生徒の情報を修正できませんでした。"), e);
      return;
    }
    dialog->close();
    load_management_tree();
    on_class_change();
    desktop().information(this, QStringLiteral("成功"), QStringLiteral("情報を修正しました。"));
  });
  dialog->show();
}

// Deletes the topmost selected student. The confirmation and the question about unsaved text both
// come before the store is touched, so declining either changes nothing.
void MainWindow::delete_selected_student() {
  QTreeWidgetItem* item = first_selected(tree_students);
  if (item == nullptr) {
    desktop().warning(this, QStringLiteral("注意"),
                      QStringLiteral("削除したい児童を選択してください。"));
    return;
  }
  const std::int64_t id = item->data(0, Qt::UserRole).toLongLong();
  const QString question =
      QStringLiteral("「") + item->text(1) + QStringLiteral("番 : ") + item->text(2) +
      QStringLiteral("」さんを削除しますか？\n（入力済みの所見データも削除されます）");
  if (!desktop().question(this, QStringLiteral("警告"), question)) return;
  if (!may_discard_unsaved_edit()) return;
  try {
    if (!delete_student(data_file_, id)) {
      report_missing_student();
      return;
    }
  } catch (const StoreError& e) {
    report_store_error(QStringLiteral("児童・生徒を削除できませんでした。"), e);
    return;
  }
  // The table is read again rather than having one row removed, so it shows what the store now
  // holds.
  load_management_tree();
  on_class_change();
  desktop().information(this, QStringLiteral("完了"), QStringLiteral("削除しました。"));
}

}  // namespace fumidori
