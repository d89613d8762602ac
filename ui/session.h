// What the panels share: the class chosen on the main tab with its students, the term, subject and
// student whose remark the editor holds, the target length, and the data file. A panel reads it
// and hears of every change; no panel reaches into another panel's widgets.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "domain/domain.h"
#include "ui/write_gate.h"

namespace fumidori {

class DataFile;

class Session : public QObject {
  Q_OBJECT

 public:
  explicit Session(const DataFile& data, QObject* parent = nullptr);

  const DataFile& data() const { return data_; }

  // The chosen class (none until one is chosen) and its students by attendance number.
  const std::optional<ClassRow>& chosen_class() const { return class_; }
  const QList<StudentRow>& students() const { return students_; }
  // The student whose remark the editor holds, if any.
  const StudentRow* student() const;
  const QString& term() const { return term_; }
  const QString& subject() const { return subject_; }
  // The school year the data file holds (April to March, named by the year it starts).
  int school_year() const { return school_year_; }
  void set_school_year(int year);
  // The target length of a remark (the two sliders).
  int min_length() const { return min_length_; }
  int max_length() const { return max_length_; }

  void set_class(const std::optional<ClassRow>& chosen, const QList<StudentRow>& students);
  void set_student(int position);  // -1: none
  void set_term(const QString& term);
  void set_subject(const QString& subject);
  void set_target_length(int min_length, int max_length);

  // False while another program holds the data file: it is open to be read only.
  bool writable() const { return gate_.open(); }
  void set_writable(bool writable);
  // `control` writes to the data file: it is off while the file is open to be read only.
  void writes(QWidget* control) { gate_.add(control); }
  void writes(QAction* control) { gate_.add(control); }
  // Asked before a save: false when the file was taken over by another program meanwhile (the
  // window then turns read-only and says so).
  bool may_write() { return writable() && (!write_check_ || write_check_()); }
  void set_write_check(std::function<bool()> check) { write_check_ = std::move(check); }

  // Another data file's content took the place of this one's (a restore): every panel reloads.
  void announce_data_replaced() { emit dataReplaced(); }
  // A copy was attempted outside the copies' queue (before a restore); its result is
  // backup_problem().
  void announce_backup() { emit backupTaken(); }
  // The chosen student's remark was saved: the selectors move on to the next student.
  void announce_remark_saved() { emit remarkSaved(); }

 signals:
  void selectionChanged();
  void dataReplaced();
  // A copy was attempted (also one of the copies' queue); its result is backup_problem().
  void backupTaken();
  void remarkSaved();
  void schoolYearChanged();
  void writableChanged();

 private:
  const DataFile& data_;
  std::optional<ClassRow> class_;
  QList<StudentRow> students_;
  int student_ = -1;
  QString term_;
  QString subject_;
  int school_year_ = 0;
  int min_length_ = 120;
  int max_length_ = 250;
  WriteGate gate_;
  std::function<bool()> write_check_;
};

}  // namespace fumidori
