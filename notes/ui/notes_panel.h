// The tab " 📒 所見のタネ ": the chosen student's notes, newest first, a one-line field to keep a
// new one (subject, day, Enter), editing and removing, and the class's list of who has fewest.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "notes/notes.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace fumidori {

class Desktop;
class Session;

// The chosen student's notes of the term for the subject, for the assistant's memo; a box (over
// `parent`) says when they could not be read.
QString memo_from_notes(const Session& session, Desktop& desktop, QWidget* parent);

class NotesPanel : public QWidget {
  Q_OBJECT

 public:
  NotesPanel(Session& session, Desktop& desktop, QWidget* parent = nullptr);

  // Keeps what the field holds as a note of the chosen student (or as the note being edited);
  // false when nothing was kept (a box said why, the text stays in the field).
  bool keep_note();
  // The selected note into the field, to be changed and kept again.
  void edit_selected_note();
  void delete_selected_note();
  void open_overview();
  // The chosen student's notes of the term for the subject, for the assistant's memo.
  QString memo_from_notes();
  void reload_notes();

 protected:
  void showEvent(QShowEvent* event) override;

 signals:
  // Chosen in the class's list.
  void studentRequested(std::int64_t student_id);

 private:
  void follow_selection();
  // Leaves editing; the field is emptied unless `keep_text`.
  void stop_editing(bool keep_text = false);
  const Note* selected_note() const;
  // The field's month and day in the file's school year.
  QDate typed_day() const;
  void fit_day_to_year();

  Session& session_;
  Desktop& desktop_;
  QList<Note> notes_;
  std::int64_t editing_ = 0;
  QDate day_before_edit_;
  QString subject_before_edit_;
  // The student changed while the tab was out of sight.
  bool stale_ = true;
  QString school_type_;
  QLabel* lbl_student_ = nullptr;
  QComboBox* combo_subject_ = nullptr;
  QDateEdit* date_note_ = nullptr;
  QLineEdit* entry_note_ = nullptr;
  QPushButton* btn_keep_ = nullptr;
  QPushButton* btn_cancel_edit_ = nullptr;
  QTreeWidget* tree_notes_ = nullptr;
};

}  // namespace fumidori
