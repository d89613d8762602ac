// Classes and students on the master tab: registering a class, adding students by hand or from a
// roster file, and the roster with its corrections.
#include "roster/ui/roster_panel.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "domain/domain.h"
#include "roster/roster.h"
#include "roster/roster_file.h"
#include "roster/ui/student_edit_dialog.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/files.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/theme.h"
#include "ui/unsaved_guard.h"

namespace fumidori {

namespace {

// Rosters are small; anything this large is not one.
constexpr qint64 MAX_ROSTER_FILE_BYTES = 64LL * 1024 * 1024;

// Ties the label to its field, so that assistive technology can name the field by the label's
// text.
QLabel* buddy_label(const QString& text, QWidget* field) {
  auto* label = new QLabel(text);
  label->setBuddy(field);
  return label;
}

// Adds a horizontal row to a group made by master_group. The cast relies on the QVBoxLayout set
// there; a group without a box layout would give a null pointer. Each build function calls this
// first, which puts its controls at the top of the group.
QHBoxLayout* group_row(QGroupBox* group) {
  auto* row = new QHBoxLayout;
  row->setSpacing(5);
  qobject_cast<QBoxLayout*>(group->layout())->addLayout(row);
  return row;
}

// One of the master tab's titled groups, laid out as the window lays out the others.
QGroupBox* master_group(const QString& title, const QString& name) {
  auto* group = new QGroupBox(title);
  group->setObjectName(name);
  auto* inner = new QVBoxLayout(group);
  inner->setContentsMargins(10, 10, 10, 10);
  return group;
}

// The first selected row in the order shown.
QTreeWidgetItem* first_selected(QTreeWidget* tree) {
  // Only top-level items are looked at, which is enough because load_management_tree adds no
  // nested ones.
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    if (tree->topLevelItem(i)->isSelected()) return tree->topLevelItem(i);
  }
  return nullptr;
}

}  // namespace

RosterPanel::RosterPanel(Session& session, Desktop& desktop, UnsavedGuard& guard, int spacing,
                         QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop), guard_(guard) {
  setObjectName(QStringLiteral("roster_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  auto* group_class =
      master_group(QStringLiteral(" 🏫 クラスの追加と校種設定 "), QStringLiteral("group_class"));
  auto* group_student = master_group(
      QStringLiteral(" 👨‍🎓 児童・生徒の追加 ＆ Excel/CSV一括読み込み "),
      QStringLiteral("group_student"));
  auto* group_roster =
      master_group(QStringLiteral(" ✏️ 名簿データの修正・削除・整理 "),
                   QStringLiteral("group_roster"));
  // Only the roster group gets a stretch factor, so extra height goes to the table and the two
  // entry groups keep their size.
  column->addWidget(group_class, 0);
  column->addWidget(group_student, 0);
  column->addWidget(group_roster, 1);
  // These create the widgets that the other methods use without a null check, so they must run
  // before set_classes or any load of the table.
  build_class_group(group_class);
  build_student_group(group_student);
  build_roster_group(group_roster);
}

// The combo's entries are built in the order of classes_, so a combo index is also an index into
// classes_. The handlers rely on this; adding, sorting or filtering entries in only one of the two
// would make them write to the wrong class.
void RosterPanel::set_classes(const QList<ClassRow>& classes) {
  classes_ = classes;
  QStringList entries;
  for (const ClassRow& row : classes_) entries << class_display_entry(row);
  combo_master_class_->clear();
  combo_master_class_->addItems(entries);
  // An empty list selects -1, which the handlers treat as no class chosen.
  combo_master_class_->setCurrentIndex(classes_.isEmpty() ? -1 : 0);
  // The table belonged to the class chosen before; it is read again once a class is chosen.
  clear_roster();
}

// Empties the table only; the store is not touched.
void RosterPanel::clear_roster() { tree_students_->clear(); }

void RosterPanel::build_class_group(QGroupBox* group) {
  QHBoxLayout* row = group_row(group);
  combo_new_school_type_ = new QComboBox;
  // session_.writes is called for the controls that lead to a change in the store. The class
  // chooser and the refresh button, which only read, are left out, so a new control that changes
  // data belongs with the first kind.
  session_.writes(combo_new_school_type_);
  combo_new_school_type_->setObjectName(QStringLiteral("combo_new_school_type"));
  combo_new_school_type_->addItems({SCHOOL_ELEMENTARY, SCHOOL_JUNIOR_HIGH});
  set_width_in_chars(combo_new_school_type_, 10);
  entry_new_class_ = new QLineEdit;
  session_.writes(entry_new_class_);
  entry_new_class_->setObjectName(QStringLiteral("entry_new_class"));
  set_width_in_chars(entry_new_class_, 12);
  entry_new_teacher_ = new QLineEdit;
  session_.writes(entry_new_teacher_);
  entry_new_teacher_->setObjectName(QStringLiteral("entry_new_teacher"));
  set_width_in_chars(entry_new_teacher_, 12);
  auto* btn_add = new QPushButton(QStringLiteral("クラスを登録"));
  session_.writes(btn_add);
  connect(btn_add, &QPushButton::clicked, this, [this] { add_class(); });
  // Return in the last field does the same as the button; add_class itself refuses blank fields,
  // so neither path needs its own check.
  connect(entry_new_teacher_, &QLineEdit::returnPressed, this, [this] { add_class(); });

  row->addWidget(buddy_label(QStringLiteral("校種:"), combo_new_school_type_));
  row->addWidget(combo_new_school_type_);
  row->addWidget(buddy_label(QStringLiteral("クラス名（例: 1年1組）:"), entry_new_class_));
  row->addWidget(entry_new_class_);
  row->addWidget(buddy_label(QStringLiteral("担任名:"), entry_new_teacher_));
  row->addWidget(entry_new_teacher_);
  row->addSpacing(5);
  row->addWidget(btn_add);
  row->addStretch(1);
}

void RosterPanel::build_student_group(QGroupBox* group) {
  QHBoxLayout* row = group_row(group);
  combo_master_class_ = new QComboBox;
  combo_master_class_->setObjectName(QStringLiteral("combo_master_class"));
  set_width_in_chars(combo_master_class_, 16);
  // Starts at 1, and add_student moves it on by one after each successful addition.
  entry_new_att_num_ = new QLineEdit(QStringLiteral("1"));
  session_.writes(entry_new_att_num_);
  entry_new_att_num_->setObjectName(QStringLiteral("entry_new_att_num"));
  set_width_in_chars(entry_new_att_num_, 6);
  entry_new_student_ = new QLineEdit;
  session_.writes(entry_new_student_);
  entry_new_student_->setObjectName(QStringLiteral("entry_new_student"));
  set_width_in_chars(entry_new_student_, 16);
  auto* btn_add = new QPushButton(QStringLiteral("手動で1人追加"));
  session_.writes(btn_add);
  connect(btn_add, &QPushButton::clicked, this, [this] { add_student(); });
  connect(entry_new_student_, &QLineEdit::returnPressed, this, [this] { add_student(); });

  btn_import_ = new QPushButton(QStringLiteral("📂 CSV / Excel から名簿を一括登録"));
  session_.writes(btn_import_);
  btn_import_->setObjectName(QStringLiteral("btn_import"));
  btn_import_->setFont(ui_font(9, true));
  btn_import_->setStyleSheet(flat_button_style(COLOR_SECONDARY, 9, 3, 10));
  connect(btn_import_, &QPushButton::clicked, this, [this] { import_students_from_file(); });

  row->addWidget(buddy_label(QStringLiteral("対象クラス:"), combo_master_class_));
  row->addWidget(combo_master_class_);
  row->addWidget(buddy_label(QStringLiteral("出席番号:"), entry_new_att_num_));
  row->addWidget(entry_new_att_num_);
  row->addWidget(buddy_label(QStringLiteral("氏名:"), entry_new_student_));
  row->addWidget(entry_new_student_);
  row->addWidget(btn_add);
  row->addStretch(1);
  row->addWidget(btn_import_);
}

void RosterPanel::build_roster_group(QGroupBox* group) {
  QHBoxLayout* buttons = group_row(group);
  auto* btn_refresh = new QPushButton(QStringLiteral("🔄 名簿リストの更新"));
  connect(btn_refresh, &QPushButton::clicked, this, [this] { load_management_tree(); });
  auto* btn_edit = new QPushButton(QStringLiteral("✏️ 選択した児童・生徒を修正"));
  session_.writes(btn_edit);
  connect(btn_edit, &QPushButton::clicked, this, [this] { edit_selected_student(); });
  auto* btn_delete =
      new QPushButton(QStringLiteral("🗑️ 選択した児童・生徒を削除"));
  session_.writes(btn_delete);
  connect(btn_delete, &QPushButton::clicked, this, [this] { delete_selected_student(); });
  buttons->addWidget(btn_refresh);
  buttons->addWidget(btn_edit);
  buttons->addWidget(btn_delete);
  buttons->addStretch(1);

  tree_students_ = new QTreeWidget;
  tree_students_->setObjectName(QStringLiteral("tree_students"));
  tree_students_->setAccessibleName(QStringLiteral("名簿"));
  tree_students_->setColumnCount(3);
  tree_students_->setHeaderLabels(
      {QStringLiteral("ID"), QStringLiteral("出席番号"), QStringLiteral("氏名")});
  tree_students_->setRootIsDecorated(false);
  // Several rows can be highlighted, but editing and deleting act only on the topmost of them,
  // through first_selected.
  tree_students_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree_students_->setUniformRowHeights(true);
  tree_students_->setStyleSheet(QStringLiteral("QTreeWidget::item { padding: 3px 0px; }"));
  tree_students_->setColumnWidth(0, 50);
  tree_students_->setColumnWidth(1, 100);
  tree_students_->setColumnWidth(2, 250);
  tree_students_->headerItem()->setTextAlignment(0, Qt::AlignCenter);
  tree_students_->headerItem()->setTextAlignment(1, Qt::AlignCenter);
  tree_students_->headerItem()->setTextAlignment(2, Qt::AlignLeft | Qt::AlignVCenter);
  // Otherwise the name column would stretch to the edge and its width of 250 would have no effect.
  tree_students_->header()->setStretchLastSection(false);
  // Room for the header and six rows. Each row counts the font height plus 6 pixels, matching the
  // 3 pixels of padding above and below an item in the style sheet; with a 16-pixel font that is 6
  // * 22 + 4 = 136 pixels below the header. Change the padding and this sum together.
  tree_students_->setMinimumHeight(tree_students_->header()->sizeHint().height() +
                                   6 * (tree_students_->fontMetrics().height() + 6) + 4);
  qobject_cast<QBoxLayout*>(group->layout())->addWidget(tree_students_, 1);
}

// Shared by editing and deleting when the store reports that the student's id no longer exists.
// The table and the signal's listeners are refreshed before the warning, whose text says that the
// roster has been read again.
void RosterPanel::report_missing_student() {
  // Removed meanwhile (a restore, another copy of the program): the lists show the file as it is.
  load_management_tree();
  emit studentsChanged();
  desktop_.warning(
      this, QStringLiteral("注意"),
      QStringLiteral("選択した児童・生徒が見つかりません。ほかの操作で削除された可能性が"
                     "あります。名簿を読み込み直しました。"));
}

void RosterPanel::add_class() {
  const QString school_type = combo_new_school_type_->currentText();
  const QString class_name = strip(entry_new_class_->text());
  const QString teacher_name = strip(entry_new_teacher_->text());
  // Blank fields end the attempt without a message, before the guard can ask about unsaved text.
  if (class_name.isEmpty() || teacher_name.isEmpty()) return;
  // Registering goes back to the first class, which reloads the editor.
  if (!guard_.may_leave()) return;
  try {
    insert_class(session_.data(), class_name, school_type, teacher_name);
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("クラスを登録できませんでした。"), e));
    return;
  }
  // Cleared only after the insert succeeded, so a failed attempt leaves the typed text in place
  // for another try.
  entry_new_class_->clear();
  entry_new_teacher_->clear();
  emit classesChanged();
  desktop_.information(
      this, QStringLiteral("成功"),
      QStringLiteral("クラス「") + class_name + QStringLiteral("」を登録しました。"));
}

void RosterPanel::add_student() {
  const int index = combo_master_class_->currentIndex();
  if (index < 0 || index >= classes_.size()) return;
  const QString name = strip(entry_new_student_->text());
  if (name.isEmpty()) return;
  // A number that cannot be parsed becomes 1 here, whereas the edit dialog refuses to save it.
  const long long number = parse_attendance_number(entry_new_att_num_->text()).value_or(1);
  if (!guard_.may_leave()) return;
  try {
    insert_student(session_.data(), classes_[index].id, number, name);
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("児童・生徒を追加できませんでした。"), e));
    return;
  }
  entry_new_student_->clear();
  // Prepares the next entry: after adding number 12 the field shows 13, and after an unreadable
  // number it shows 2.
  entry_new_att_num_->setText(QString::number(number + 1));
  emit studentsChanged();
  load_management_tree();
}

// Reads the chosen class's students again and rebuilds the table. It is cleared first, so having
// no class or failing to read leaves it empty instead of showing another class's students. The
// selection is lost with the old items.
void RosterPanel::load_management_tree() {
  tree_students_->clear();
  const int index = combo_master_class_->currentIndex();
  if (index < 0 || index >= classes_.size()) return;
  QList<StudentRow> rows;
  try {
    rows = load_students(session_.data(), classes_[index].id);
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("名簿を読み込めませんでした。"), e));
    return;
  }
  QList<QTreeWidgetItem*> items;
  for (const StudentRow& row : rows) {
    auto* item = new QTreeWidgetItem(
        QStringList{QString::number(row.id), row.attendance_number, row.student_name});
    // The id is kept as a 64-bit number beside its text, and editing and deleting read it from
    // here, so the displayed column can change without affecting them.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(row.id));
    item->setTextAlignment(0, Qt::AlignCenter);
    item->setTextAlignment(1, Qt::AlignCenter);
    items.append(item);
  }
  // Added in one call, so the view is not updated once per student.
  tree_students_->addTopLevelItems(items);
}

void RosterPanel::edit_selected_student() {
  QTreeWidgetItem* item = first_selected(tree_students_);
  if (item == nullptr) {
    desktop_.warning(this, QStringLiteral("注意"),
                     QStringLiteral("編集したい児童を選択してください。"));
    return;
  }
  // Asked before the dialog opens, because saving a correction later emits studentsChanged without
  // asking again.
  if (!guard_.may_leave()) return;
  // Copied out of the item and captured by value below. The dialog does not block, so the table
  // may be reloaded and this item deleted before the save button is pressed.
  const std::int64_t id = item->data(0, Qt::UserRole).toLongLong();

  auto* dialog = new StudentEditDialog(this, item->text(1), item->text(2));
  // show() returns at once and nothing here keeps the dialog afterwards, so closing it must also
  // free it; otherwise each edit would leave one behind until the panel is destroyed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The panel is the connection's context object, so the handler cannot run once the panel is
  // gone.
  connect(dialog->btn_save, &QPushButton::clicked, this, [this, dialog, id] {
    const QString name = strip(dialog->entry_name->text());
    const auto number = parse_attendance_number(dialog->entry_att_num->text());
    if (name.isEmpty() || !number) return;  // stays open for a correction
    try {
      // False means the student no longer exists. Correcting the input could not help, so the
      // dialog closes before the lists are refreshed.
      if (!update_student(session_.data(), id, *number, name)) {
        dialog->close();
        report_missing_student();
        return;
      }
    } catch (const StoreError& e) {
      desktop_.error(
          this, QStringLiteral("エラー"),
          store_error_text(QStringLiteral("児童・生徒の情報を修正できませんでした。"), e));
      // The dialog stays open after a store error, so the typed correction is not lost and can be
      // saved again.
      return;
    }
    // Nothing after this may use the dialog, as closing it also schedules its deletion; name and
    // number were read out earlier.
    dialog->close();
    load_management_tree();
    emit studentsChanged();
    desktop_.information(this, QStringLiteral("成功"), QStringLiteral("情報を修正しました。"));
  });
  dialog->show();
}

void RosterPanel::delete_selected_student() {
  QTreeWidgetItem* item = first_selected(tree_students_);
  if (item == nullptr) {
    desktop_.warning(this, QStringLiteral("注意"),
                     QStringLiteral("削除したい児童を選択してください。"));
    return;
  }
  // Read before the question is asked, so the deletion depends on the id alone and not on the item
  // still being there after the answer.
  const std::int64_t id = item->data(0, Qt::UserRole).toLongLong();
  const QString question =
      QStringLiteral("「") + item->text(1) + QStringLiteral("番 : ") + item->text(2) +
      QStringLiteral("」さんを削除しますか？\n（入力済みの所見データも削除されます）");
  // The question comes before the guard, so declining the deletion never leads to a decision about
  // unsaved text.
  if (!desktop_.question(this, QStringLiteral("警告"), question)) return;
  if (!guard_.may_leave()) return;
  try {
    // False means the student had already gone; the refreshed lists and a warning then replace the
    // success message.
    if (!delete_student(session_.data(), id)) {
      report_missing_student();
      return;
    }
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("児童・生徒を削除できませんでした。"), e));
    return;
  }
  load_management_tree();
  emit studentsChanged();
  desktop_.information(this, QStringLiteral("完了"), QStringLiteral("削除しました。"));
}

// Works in stages: choose the class and file, read the bytes, parse them into students, and only
// then ask the guard and store them. Every return before insert_students leaves the store
// unchanged.
void RosterPanel::import_students_from_file() {
  const int index = combo_master_class_->currentIndex();
  if (index < 0 || index >= classes_.size()) {
    desktop_.warning(this, QStringLiteral("注意"),
                     QStringLiteral("対象クラスを選択してください。"));
    return;
  }
  // Class id and name are copied before the file dialog opens, so the insert and the final message
  // both refer to the class chosen at the start.
  const std::int64_t class_id = classes_[index].id;
  const QString class_name = classes_[index].class_name;

  const QString path = desktop_.open_file(
      this, QStringLiteral("名簿ファイル（Excel/CSV）を選択してください"), QString(),
      QStringLiteral("Excel / CSV Files (*.xlsx *.csv);;Excel Files (*.xlsx);;CSV Files (*.csv)"));
  // An empty path means the file dialog was cancelled.
  if (path.isEmpty()) return;

  const auto fail = [this](const QString& why) {
    desktop_.error(this, QStringLiteral("エラー"), QStringLiteral("失敗しました:\n") + why);
  };
  // "ROSTER.CSV" is as much a roster as "roster.csv".
  const QString suffix = QFileInfo(path).suffix().toLower();
  const bool workbook = suffix == QLatin1String("xlsx");
  // Any other suffix ends the import without a message, which is possible because a name can be
  // typed past the dialog's filter.
  if (!workbook && suffix != QLatin1String("csv")) return;

  // Only a regular file: a pipe would hang the program and a device never ends.
  if (!QFileInfo(path).isFile()) {
    fail(QStringLiteral("名簿のファイルとして読み込めません（通常のファイルではありません）。"));
    return;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    fail(file_failure_reason(file));
    return;
  }
  // Whatever size the file system reports, no more than the cap is ever read.
  const QByteArray bytes = file.read(MAX_ROSTER_FILE_BYTES + 1);
  file.close();
  // The one extra byte requested above tells a file of exactly the cap, 67108864 bytes, from a
  // longer one: the first is accepted, the second gives 67108865 bytes and is refused.
  if (bytes.size() > MAX_ROSTER_FILE_BYTES) {
    fail(QStringLiteral("ファイルが大きすぎます。名簿のファイルか確かめてください。"));
    return;
  }

  QList<RosterStudent> students;
  try {
    if (workbook) {
      // The flag makes empty, zero or false heading cells count as empty text, a rule that applies
      // only to workbooks.
      students = roster_students(read_xlsx(bytes), true);
    } else {
      auto csv = read_csv_roster(bytes);
      // No value means that no encoding fitted, which is different from an empty list: a readable
      // file without students ends quietly further down.
      if (!csv) {
        fail(
            QStringLiteral("文字コードを読み取れませんでした。UTF-8 か Shift_JIS "
                           "で保存したCSVファイルを選んでください。"));
        return;
      }
      students = std::move(*csv);
    }
  } catch (const RosterFileError& e) {
    fail(e.message());
    return;
  }
  // Nothing to store. This and all the reading errors come before the guard, so an unusable file
  // never makes the user decide about unsaved text.
  if (students.isEmpty()) return;

  // Reloading the class replaces the editor's text.
  if (!guard_.may_leave()) return;
  try {
    // All students go in within one transaction, so after a failure the same file can be imported
    // again without doubling some of them.
    insert_students(session_.data(), class_id, students);
  } catch (const StoreError& e) {
    fail(QStringLiteral("名簿を登録できませんでした。") + e.reason() + QStringLiteral("\n詳細: ") +
         e.message());
    return;
  }
  emit studentsChanged();
  load_management_tree();
  // The count is of students accepted from the file, so a heading row and rows without a name are
  // not part of it.
  desktop_.information(this, QStringLiteral("成功"),
                       QStringLiteral("「") + class_name + QStringLiteral("」に ") +
                           QString::number(students.size()) +
                           QStringLiteral(" 名を一括登録しました！"));
}

}  // namespace fumidori
