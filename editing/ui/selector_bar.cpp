// The class, student and subject selectors, the status list and the unsaved-change guard.
#include "editing/ui/selector_bar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "editing/remarks.h"
#include "review/review_round.h"
#include "roster/roster.h"
#include "store/connection.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/theme.h"
#include "ui/unsaved_guard.h"
#include "ui/wrapped_label.h"

namespace fumidori {

// Keeps the class, student and subject lists in step with the session and tells the other panels,
// through signals, which remark is chosen. A teacher's pick passes the unsaved-change guard, then
// a change handler records it and rereads or announces what depends on it. Separately, index
// changes run publish_selection, which copies the state into the session. The reading functions
// take term and subject from the session, so a selection has to be published before the status
// list is read. The baked indexes and current_class_id_ hold the last accepted choice, for going
// back after a refusal.
SelectorBar::SelectorBar(Session& session, Desktop& desktop, UnsavedGuard& guard, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop), guard_(guard) {
  setObjectName(QStringLiteral("selector_bar"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);

  combo_class_ = new QComboBox;
  combo_class_->setObjectName(QStringLiteral("combo_class"));
  set_width_in_chars(combo_class_, 14);
  combo_student_ = new QComboBox;
  combo_student_->setObjectName(QStringLiteral("combo_student"));
  set_width_in_chars(combo_student_, 22);
  combo_subject_ = new QComboBox;
  combo_subject_->setObjectName(QStringLiteral("combo_subject"));
  set_width_in_chars(combo_subject_, 22);
  // On a small screen (1024 pixels wide) the selectors give way so that both save buttons stay
  // whole; their lists still open at full width.
  for (QComboBox* combo : {combo_class_, combo_student_, combo_subject_}) {
    combo->setMinimumWidth(combo->minimumSizeHint().width() / 2);
    combo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    combo->view()->setMinimumWidth(combo->minimumSizeHint().width());
  }

  const auto label = [](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
  };
  grid->addWidget(label(QStringLiteral("クラス:"), combo_class_), 0, 0, Qt::AlignLeft);
  grid->addWidget(combo_class_, 0, 1);
  grid->addWidget(label(QStringLiteral("児童・生徒名:"), combo_student_), 0, 2, Qt::AlignLeft);
  grid->addWidget(combo_student_, 0, 3);
  grid->addWidget(label(QStringLiteral("教科・領域:"), combo_subject_), 0, 4, Qt::AlignLeft);
  grid->addWidget(combo_subject_, 0, 5);
  grid->setHorizontalSpacing(5);
  // Column 6 takes the spare width, so the selectors stay together on the left and the save button
  // sits at the right edge.
  grid->setColumnStretch(6, 1);

  btn_save_row_ = new QPushButton(QStringLiteral("💾 保存する"));
  btn_save_row_->setObjectName(QStringLiteral("btn_save_row"));
  btn_save_row_->setFont(ui_font(10, true));
  connect(btn_save_row_, &QPushButton::clicked, this, &SelectorBar::saveRequested);
  session_.writes(btn_save_row_);
  grid->addWidget(btn_save_row_, 0, 6, Qt::AlignRight);

  // A first start has no class: where to begin, until one exists.
  first_steps_ = new QWidget;
  first_steps_->setObjectName(QStringLiteral("first_steps"));
  auto* first_row = new QHBoxLayout(first_steps_);
  first_row->setContentsMargins(0, 4, 0, 0);
  auto* lbl_first_steps = new WrappedLabel(QStringLiteral(
      "まず「⚙️ クラス・名簿のデータ管理・初期設定」タブでクラスと名簿を登録してください。"));
  lbl_first_steps->setObjectName(QStringLiteral("lbl_first_steps"));
  lbl_first_steps->setFont(ui_font(10, true));
  lbl_first_steps->setWordWrap(true);
  auto* btn_first_steps = new QPushButton(QStringLiteral("⚙️ 登録の画面を開く"));
  btn_first_steps->setObjectName(QStringLiteral("btn_first_steps"));
  btn_first_steps->setFont(ui_font(9, true));
  connect(btn_first_steps, &QPushButton::clicked, this, &SelectorBar::firstStepsRequested);
  first_row->addWidget(lbl_first_steps, 1);
  first_row->addWidget(btn_first_steps);
  // Hidden until reload_class_list has read the classes and found none; a failed read returns
  // before it touches this row.
  first_steps_->hide();
  grid->addWidget(first_steps_, 1, 0, 1, 7);

  // Only a teacher's choice moves the editor; filling a list by program does not.
  connect(combo_class_, &QComboBox::activated, this,
          [this] { check_unsaved_wrapper([this] { on_class_change(); }); });
  connect(combo_student_, &QComboBox::activated, this,
          [this] { check_unsaved_wrapper([this] { on_student_change(); }); });
  connect(combo_subject_, &QComboBox::activated, this,
          [this] { check_unsaved_wrapper([this] { on_subject_change(); }); });
  // The other panels hear of every choice, also one made by program.
  for (QComboBox* combo : {combo_class_, combo_student_, combo_subject_}) {
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { publish_selection(); });
  }
  // The save button only emits saveRequested; control comes back here once the session reports the
  // remark as saved.
  connect(&session_, &Session::remarkSaved, this, [this] { advance_after_save(); });
  connect(&session_, &Session::dataReplaced, this, [this] { on_data_replaced(); });
}

// Reads into a local list first, so a failed read leaves the shown classes as they were. After a
// successful read the first class is chosen, whichever was chosen before.
void SelectorBar::reload_class_list() {
  QList<ClassRow> rows;
  try {
    rows = load_classes(session_.data());
  } catch (const StoreError& e) {
    report_store_error(QStringLiteral("クラスの一覧を読み込めませんでした。"), e);
    return;
  }
  classes_data_ = rows;
  QStringList entries;
  for (const ClassRow& row : classes_data_) entries << class_display_entry(row);
  combo_class_->clear();
  combo_class_->addItems(entries);
  emit classesRead(classes_data_);
  first_steps_->setVisible(classes_data_.isEmpty());
  if (classes_data_.isEmpty()) {
    combo_class_->setCurrentIndex(-1);
    return;
  }
  combo_class_->setCurrentIndex(0);
  // Selecting by program does not emit activated, so the handler is called directly, without
  // asking the guard.
  on_class_change();
}

void SelectorBar::on_class_change() {
  const int index = combo_class_->currentIndex();
  if (index < 0 || index >= classes_data_.size()) return;
  // Set before the subject list is refilled: the refill moves the index, and publish_selection
  // finds the class by this id. That same publishing gives the session the new subject that the
  // status list is then read with.
  current_class_id_ = classes_data_[index].id;

  combo_subject_->clear();
  combo_subject_->addItems(subjects_for(classes_data_[index].school_type));
  combo_subject_->setCurrentIndex(0);
  current_subject_idx_baked_ = 0;

  // One box is enough when the file cannot be read; the roster table shows the master tab's class.
  if (!update_student_status_list()) return;
  emit classChosen();
}

// Rereads the students of the current class for the session's term and subject, then chooses one
// and announces the remark. Returns false only when the read failed; having no class is not a
// failure and returns true.
bool SelectorBar::update_student_status_list() {
  if (!current_class_id_) return true;
  QList<StudentStatus> rows;
  try {
    rows = load_student_status(session_.data(), *current_class_id_, session_.term(),
                               session_.subject());
  } catch (const StoreError& e) {
    // No student stays selected: the old list belongs to another class, term or subject, and a
    // save must not land under a key the window no longer shows.
    current_students_data_.clear();
    combo_student_->clear();
    combo_student_->setCurrentIndex(-1);
    // Called explicitly because a combo already at -1 sends no currentIndexChanged, and the
    // session would keep the old students.
    publish_selection();
    emit classRemarksRead({});
    emit studentsLost();
    emit noRemarkChosen();
    emit progressChanged(0, 0);
    report_store_error(QStringLiteral("児童・生徒の一覧を読み込めませんでした。"), e);
    return false;
  }

  // Rebuilt before the combo is refilled, since the refill publishes this list and checks the
  // index against its size. Entry i of the combo, of this list and of status_rows_ must be the
  // same student.
  current_students_data_.clear();
  QList<OtherRemark> class_remarks;
  int done = 0;
  for (const StudentStatus& row : rows) {
    current_students_data_.append(row.student);
    class_remarks.append(
        {row.student.id,
         row.student.attendance_number + QStringLiteral("番 ") + row.student.student_name,
         row.remark});
    if (row.done) ++done;
  }
  // Has to be stored before status_entries(), which builds the combo's texts from it.
  status_rows_ = rows;
  combo_student_->clear();
  combo_student_->addItems(status_entries());
  emit classRemarksRead(class_remarks);

  const int total = static_cast<int>(rows.size());
  emit progressChanged(done, total);

  if (total > 0) {
    // Keeps the place in the list across a reread, or falls back to the first student when the
    // list is too short. With 4 remembered, a list of 30 gives 4 and a list of 3 gives 0.
    const int position = current_student_idx_baked_ && *current_student_idx_baked_ < total
                             ? *current_student_idx_baked_
                             : 0;
    combo_student_->setCurrentIndex(position);
    on_student_change();
  } else {
    combo_student_->setCurrentIndex(-1);
    publish_selection();
    emit noRemarkChosen();
  }
  return true;
}

// Runs the target only if the guard lets the teacher leave the remark; otherwise the selectors go
// back and false is returned.
bool SelectorBar::check_unsaved_wrapper(const std::function<void()>& target) {
  if (!guard_.may_leave()) {
    restore_comboboxes();
    return false;
  }
  target();
  return true;
}

// Works because the baked values and current_class_id_ change only in the handlers, which a
// refusal never reaches. The index changes still run publish_selection, so the session returns to
// the old student and subject too.
void SelectorBar::restore_comboboxes() {
  // Programmatic selections: none of them fires a handler.
  if (current_student_idx_baked_) combo_student_->setCurrentIndex(*current_student_idx_baked_);
  if (current_subject_idx_baked_) combo_subject_->setCurrentIndex(*current_subject_idx_baked_);
  if (current_class_id_) {
    for (int i = 0; i < classes_data_.size(); ++i) {
      if (classes_data_[i].id == *current_class_id_) combo_class_->setCurrentIndex(i);
    }
  }
}

// Does not ask the guard itself: the changed mark is dropped unconditionally, so any question
// about unsaved text belongs before this call. The session must already hold the new term.
void SelectorBar::on_term_change() {
  guard_.set_changed(false);
  update_student_status_list();
}

// The changed mark is cleared before remarkChosen goes out, so the newly chosen remark starts as
// unedited.
void SelectorBar::on_student_change() {
  current_student_idx_baked_ = combo_student_->currentIndex();
  guard_.set_changed(false);
  if (selected_student_position() < 0) return;
  emit remarkChosen();
}

// The session already has the new subject from the index change. The student's position is kept,
// so the same place in the class opens under the new subject.
void SelectorBar::on_subject_change() {
  current_subject_idx_baked_ = combo_subject_->currentIndex();
  guard_.set_changed(false);
  emit subjectChosen();
  update_student_status_list();
}

// Moves the combo first and asks afterwards, the same order as a teacher's pick, so a refusal is
// undone in the same way. An id outside the current class does nothing.
void SelectorBar::open_student(std::int64_t student_id) {
  for (int i = 0; i < current_students_data_.size(); ++i) {
    if (current_students_data_[i].id != student_id) continue;
    combo_student_->setCurrentIndex(i);
    check_unsaved_wrapper([this] { on_student_change(); });
    return;
  }
}

void SelectorBar::advance_after_save() {
  const int position = selected_student_position();
  if (position < 0) return;
  const QString term = session_.term();
  const QString subject = session_.subject();
  // The status list is read anew with the next student chosen, so only that student's remark is
  // read.
  const bool last = position + 1 >= current_students_data_.size();
  // The reread selects whatever position is remembered here. In a class of 30, saving position 28
  // moves on to 29; saving 29 is the last, so the position stays.
  if (!last) current_student_idx_baked_ = position + 1;
  // A list that cannot be read was reported; nothing is chosen and nothing is done.
  if (!update_student_status_list()) return;

  // Checked again because the list was just reread and may be shorter than the one "last" was
  // worked out from.
  if (!last && position + 1 < current_students_data_.size()) {
    window()->setWindowTitle(QStringLiteral("【保存完了】次は ") +
                             current_students_data_[position + 1].student_name +
                             QStringLiteral(" さん - AI Assistant v9.0"));
  } else {
    window()->setWindowTitle(QStringLiteral("Fumidori - AI Assistant v9.0"));
    desktop_.information(this, QStringLiteral("完了"),
                         QStringLiteral("このクラス全員の（") + term + QStringLiteral("・") +
                             subject + QStringLiteral("）の保存が完了しました！"));
  }
}

// Empties the session and the panels before reading the new file, so they do not hold the old
// students if that read fails. With the id reset first, publish_selection passes on no class.
void SelectorBar::on_data_replaced() {
  // The old class and students are gone with the old file; the editor must not keep pointing at
  // them.
  current_class_id_.reset();
  current_students_data_.clear();
  combo_student_->clear();
  publish_selection();
  emit classRemarksRead({});
  emit studentsLost();
  emit noRemarkChosen();
  emit classesRead({});
  emit progressChanged(0, 0);
  reload_class_list();
}

QStringList SelectorBar::status_entries() const {
  QList<std::int64_t> marked;
  if (current_class_id_) {
    try {
      marked = students_with_suggestions(session_.data(), *current_class_id_, session_.term(),
                                         session_.subject());
    } catch (const StoreError&) {
      // The marks are a help; the list itself was read.
    }
  }
  QStringList entries;
  for (const StudentStatus& row : status_rows_) {
    entries << student_entry(row) +
                   (marked.contains(row.student.id) ? QStringLiteral(" 📝") : QString());
  }
  return entries;
}

// Changes only the texts, leaving the index alone, so no selection signal fires and the editor is
// not reloaded. The count check matters after a failed read, when the combo is empty but
// status_rows_ still holds earlier rows.
void SelectorBar::refresh_review_marks() {
  const QStringList entries = status_entries();
  for (int i = 0; i < entries.size() && i < combo_student_->count(); ++i)
    combo_student_->setItemText(i, entries[i]);
}

// Takes the class from current_class_id_, not from the combo, so a class the guard refused never
// reaches the session. The students go first because the position counts within that list.
void SelectorBar::publish_selection() {
  std::optional<ClassRow> chosen;
  for (const ClassRow& row : classes_data_) {
    if (current_class_id_ && row.id == *current_class_id_) chosen = row;
  }
  session_.set_class(chosen, current_students_data_);
  session_.set_student(selected_student_position());
  session_.set_subject(combo_subject_->currentText());
}

// Gives -1 for no selection and also for an index beyond the student list, which can happen while
// the list is emptied ahead of the combo.
int SelectorBar::selected_student_position() const {
  const int position = combo_student_->currentIndex();
  if (position < 0 || position >= current_students_data_.size()) return -1;
  return position;
}

void SelectorBar::report_store_error(const QString& what, const StoreError& error) {
  desktop_.error(this, QStringLiteral("エラー"), store_error_text(what, error));
}

}  // namespace fumidori
