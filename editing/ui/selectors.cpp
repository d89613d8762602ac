// The class, student, subject and term selectors, the status list and the unsaved-change guard.
#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/main_window.h"
#include "domain/domain.h"
#include "editing/remarks.h"
#include "editing/ui/previous_term_panel.h"
#include "roster/ui/roster_panel.h"
#include "store/connection.h"
#include "templates/ui/template_library_panel.h"
#include "ui/theme.h"

namespace fumidori {

// Builds the main window's selector row and carries out the choices made in it and in the term
// list. A user's choice passes the unsaved-change guard, then its handler stores the accepted
// value and refreshes what depends on it. update_student_status_list reads term and subject
// straight from the combo boxes, fills the students and the progress, and opens a student through
// on_student_change. The baked values and current_class_id are what restore_comboboxes returns to.
// combo_term is not created here and has to exist before the row is built, because its signal is
// connected at the end.
void MainWindow::build_selector_row(QGridLayout* grid) {
  combo_class = new QComboBox;
  combo_class->setObjectName(QStringLiteral("combo_class"));
  set_width_in_chars(combo_class, 14);
  combo_student = new QComboBox;
  combo_student->setObjectName(QStringLiteral("combo_student"));
  set_width_in_chars(combo_student, 22);
  combo_subject = new QComboBox;
  combo_subject->setObjectName(QStringLiteral("combo_subject"));
  set_width_in_chars(combo_subject, 22);
  // On a small screen (1024 pixels wide) the selectors give way so that both save buttons stay
  // whole; their lists still open at full width.
  for (QComboBox* combo : {combo_class, combo_student, combo_subject}) {
    // Multiplied before dividing, since 3 / 5 alone is 0 in integers: a hint of 250 pixels gives a
    // minimum of 150.
    combo->setMinimumWidth(combo->minimumSizeHint().width() * 3 / 5);
    combo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    combo->view()->setMinimumWidth(combo->minimumSizeHint().width());
  }

  const auto label = [](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
  };
  grid->addWidget(label(QStringLiteral("クラス:"), combo_class), 0, 0, Qt::AlignLeft);
  grid->addWidget(combo_class, 0, 1);
  grid->addWidget(label(QStringLiteral("児童・生徒名:"), combo_student), 0, 2, Qt::AlignLeft);
  grid->addWidget(combo_student, 0, 3);
  grid->addWidget(label(QStringLiteral("教科・領域:"), combo_subject), 0, 4, Qt::AlignLeft);
  grid->addWidget(combo_subject, 0, 5);
  grid->setHorizontalSpacing(5);
  grid->setColumnStretch(6, 1);

  btn_save_row = new QPushButton(QStringLiteral("💾 保存する"));
  btn_save_row->setObjectName(QStringLiteral("btn_save_row"));
  btn_save_row->setFont(ui_font(10, true));
  btn_save_row->setStyleSheet(flat_button_style(COLOR_PRIMARY, 10, 2, 12));
  connect(btn_save_row, &QPushButton::clicked, this, [this] { save_shoken(); });
  grid->addWidget(btn_save_row, 0, 6, Qt::AlignRight);

  // Only a teacher's choice moves the editor; filling a list by program does not.
  connect(combo_class, &QComboBox::activated, this,
          [this] { check_unsaved_wrapper([this] { on_class_change(); }); });
  connect(combo_student, &QComboBox::activated, this,
          [this] { check_unsaved_wrapper([this] { on_student_change(); }); });
  connect(combo_subject, &QComboBox::activated, this,
          [this] { check_unsaved_wrapper([this] { on_subject_change(); }); });
  connect(combo_term, &QComboBox::activated, this,
          [this] { check_unsaved_wrapper([this] { on_term_change(); }); });
}

void MainWindow::on_class_change() {
  const int index = combo_class->currentIndex();
  if (index < 0 || index >= classes_data.size()) return;
  current_class_id = classes_data[index].id;
  current_school_type = classes_data[index].school_type;

  // Rebuilt before the students are read, because update_student_status_list takes the subject
  // from this combo box's text.
  combo_subject->clear();
  combo_subject->addItems(subjects_for(*current_school_type));
  combo_subject->setCurrentIndex(0);
  current_subject_idx_baked = 0;

  // One box is enough when the file cannot be read; the roster table shows the master tab's class.
  if (!update_student_status_list()) return;
  roster_panel_->load_management_tree();
}

bool MainWindow::update_student_status_list() {
  // Having no class yet does not count as a failure.
  if (!current_class_id) return true;
  const QString term = combo_term->currentText();
  const QString subject = combo_subject->currentText();

  QList<StudentStatus> rows;
  try {
    rows = load_student_status(data_file_, *current_class_id, term, subject);
  } catch (const StoreError& e) {
    // No student stays selected: the old list belongs to another class, term or subject, and a
    // save must not land under a key the window no longer shows.
    current_students_data.clear();
    // The remarks, the editor and the previous-term panel are emptied along with the students, so
    // nothing of the old key stays in view.
    class_remarks_.clear();
    combo_student->clear();
    combo_student->setCurrentIndex(-1);
    clear_editor();
    previous_panel_->clear();
    progressbar->setValue(0);
    lbl_progress->setText(progress_text(0, 0));
    report_store_error(QStringLiteral("児童・生徒の一覧を読み込めませんでした。"), e);
    return false;
  }

  current_students_data.clear();
  class_remarks_.clear();
  QStringList entries;
  int done = 0;
  for (const StudentStatus& row : rows) {
    current_students_data.append(row.student);
    class_remarks_.append(
        {row.student.id,
         row.student.attendance_number + QStringLiteral("番 ") + row.student.student_name,
         row.remark});
    entries << student_entry(row);
    if (row.done) ++done;
  }
  combo_student->clear();
  combo_student->addItems(entries);

  const int total = static_cast<int>(rows.size());
  progressbar->setValue(progress_percent(done, total));
  lbl_progress->setText(progress_text(done, total));

  if (total > 0) {
    // The last position is kept while it is below the new total: index 4 stays 4 among 20 students
    // and becomes 0 among 3.
    const int position = current_student_idx_baked && *current_student_idx_baked < total
                             ? *current_student_idx_baked
                             : 0;
    combo_student->setCurrentIndex(position);
    on_student_change();
  } else {
    combo_student->setCurrentIndex(-1);
    clear_editor();
  }
  return true;
}

bool MainWindow::check_unsaved_wrapper(const std::function<void()>& target) {
  if (!guard_.may_leave()) {
    // activated arrives after the combo box has moved, so a refusal has to put the old choice
    // back.
    restore_comboboxes();
    return false;
  }
  target();
  return true;
}

void MainWindow::restore_comboboxes() {
  // Programmatic selections: none of them fires a handler.
  if (current_student_idx_baked) combo_student->setCurrentIndex(*current_student_idx_baked);
  if (current_subject_idx_baked) combo_subject->setCurrentIndex(*current_subject_idx_baked);
  // The term is remembered as text, the student and subject as indexes and the class as an id, so
  // the class has to be searched for below.
  combo_term->setCurrentText(current_term_baked);
  if (current_class_id) {
    for (int i = 0; i < classes_data.size(); ++i) {
      if (classes_data[i].id == *current_class_id) combo_class->setCurrentIndex(i);
    }
  }
}

void MainWindow::on_term_change() {
  current_term_baked = combo_term->currentText();
  guard_.set_changed(false);
  update_student_status_list();
  // With students in the list, the refresh has already run both loads through on_student_change.
  // They also run here after a failed read or for an empty class, with no student selected.
  load_saved_shoken();
  load_previous_term_shoken();
}

// Reached from a user's choice and from the end of update_student_status_list. It must not refresh
// that list itself, or the two would call each other without end.
void MainWindow::on_student_change() {
  current_student_idx_baked = combo_student->currentIndex();
  guard_.set_changed(false);
  load_saved_shoken();
  load_previous_term_shoken();
}

// The student's index is left alone, so the refresh tries the same position in the new subject.
void MainWindow::on_subject_change() {
  current_subject_idx_baked = combo_subject->currentIndex();
  guard_.set_changed(false);
  library_panel_->refresh_templates();
  update_student_status_list();
  load_saved_shoken();
  load_previous_term_shoken();
}

// The class is looked up by the accepted id, while the student, term and subject come from what
// the combo boxes show now.
void MainWindow::publish_selection() {
  std::optional<ClassRow> chosen;
  for (const ClassRow& row : classes_data) {
    if (current_class_id && row.id == *current_class_id) chosen = row;
  }
  session_.set_class(chosen, current_students_data);
  session_.set_student(selected_student_position());
  session_.set_term(combo_term->currentText());
  session_.set_subject(combo_subject->currentText());
}

int MainWindow::selected_student_position() const {
  // While the list is being refilled, the index can lie beyond the new students; it then counts as
  // none selected.
  const int position = combo_student->currentIndex();
  if (position < 0 || position >= current_students_data.size()) return -1;
  return position;
}

void MainWindow::reload_class_list() {
  QList<ClassRow> rows;
  try {
    // Read into a local list, so a failure leaves the known classes and the selection unchanged.
    rows = load_classes(data_file_);
  } catch (const StoreError& e) {
    report_store_error(QStringLiteral("クラスの一覧を読み込めませんでした。"), e);
    return;
  }
  classes_data = rows;
  QStringList entries;
  for (const ClassRow& row : classes_data) entries << class_display_entry(row);
  combo_class->clear();
  combo_class->addItems(entries);
  // The roster panel gets the classes before on_class_change asks it to load its table.
  roster_panel_->set_classes(classes_data);
  if (classes_data.isEmpty()) {
    combo_class->setCurrentIndex(-1);
    return;
  }
  combo_class->setCurrentIndex(0);
  // Setting the index by program does not emit activated, so the handler is called directly.
  on_class_change();
}

void MainWindow::report_store_error(const QString& what, const StoreError& error) {
  desktop().error(this, QStringLiteral("エラー"), store_error_text(what, error));
}

}  // namespace fumidori
