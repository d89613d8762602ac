// The selector row of " 1. 編集対象の選択 ＆ 進捗確認 ": class, student and subject, the status
// list of the class, and the row's save button. It owns what is chosen: every choice is published
// to the session, and the editor is told which remark to open.
#pragma once

#include <QList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "domain/domain.h"
#include "editing/remarks.h"
#include "review/look_alike.h"

class QComboBox;
class QPushButton;

namespace fumidori {

class Desktop;
class Session;
class StoreError;
class UnsavedGuard;

class SelectorBar : public QWidget {
  Q_OBJECT

 public:
  SelectorBar(Session& session, Desktop& desktop, UnsavedGuard& guard, QWidget* parent = nullptr);

  // The registered classes, into the class selector; the first is chosen.
  void reload_class_list();
  const QList<ClassRow>& classes() const { return classes_data_; }
  void on_class_change();
  // False when the students could not be read (then no student is selected).
  bool update_student_status_list();
  // Runs `target` unless an unsaved edit is there and the teacher declines; true when it ran.
  bool check_unsaved_wrapper(const std::function<void()>& target);
  void restore_comboboxes();
  // The term is chosen in the top bar; the session already holds it.
  void on_term_change();
  void on_student_change();
  void on_subject_change();
  // As if the teacher chose the student: the unsaved-change guard asks first.
  void open_student(std::int64_t student_id);
  // The reviewers' marks (📝) of the status list read again; nothing else changes.
  void refresh_review_marks();

 signals:
  // The class list was read (it may be empty).
  void classesRead(const QList<ClassRow>& classes);
  // Another class was chosen.
  void classChosen();
  // Another subject was chosen.
  void subjectChosen();
  // The class's progress for the term and subject.
  void progressChanged(int done, int total);
  // The saved remarks of the chosen class, term and subject, every student's.
  void classRemarksRead(const QList<OtherRemark>& remarks);
  // The session's student, term and subject name a remark: the editor opens it.
  void remarkChosen();
  // No remark is chosen (no student, or the list could not be read): the editor empties.
  void noRemarkChosen();
  // The students shown could not be read again, or their file was replaced: whatever still shows
  // one of them goes (an empty class leaves the previous term's remark in view).
  void studentsLost();
  // The row's "💾 保存する".
  void saveRequested();
  // The first start's "⚙️ 登録の画面を開く": the master tab, where classes are registered.
  void firstStepsRequested();

 private:
  // After a save: the status list read anew, then the next student, or the box that the class is
  // done.
  void advance_after_save();
  // After a restore: the old class, students and remark are let go and the class list read anew.
  void on_data_replaced();
  // The status list's entries, with the reviewers' marks.
  QStringList status_entries() const;
  // Tells the session the class, its students, the subject and student now chosen.
  void publish_selection();
  QList<StudentStatus> status_rows_;
  int selected_student_position() const;
  void report_store_error(const QString& what, const StoreError& error);

  Session& session_;
  Desktop& desktop_;
  UnsavedGuard& guard_;
  QList<ClassRow> classes_data_;
  std::optional<std::int64_t> current_class_id_;
  QList<StudentRow> current_students_data_;
  std::optional<int> current_student_idx_baked_;
  std::optional<int> current_subject_idx_baked_;
  QComboBox* combo_class_ = nullptr;
  QComboBox* combo_student_ = nullptr;
  QComboBox* combo_subject_ = nullptr;
  QPushButton* btn_save_row_ = nullptr;
  QWidget* first_steps_ = nullptr;
};

}  // namespace fumidori
