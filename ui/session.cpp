/*
 * Holds the shared selection and tells listeners by signal. Most setters return early on an equal
 * value, so repeating one causes no reload; set_class emits every time.
 */
#include "ui/session.h"

namespace fumidori {

Session::Session(const DataFile& data, QObject* parent) : QObject(parent), data_(data) {}

// The pointer leads into students_, so don't keep it across set_class. The range check is here
// because set_student stores any position.
const StudentRow* Session::student() const {
  return student_ >= 0 && student_ < students_.size() ? &students_[student_] : nullptr;
}

void Session::set_class(const std::optional<ClassRow>& chosen, const QList<StudentRow>& students) {
  class_ = chosen;
  students_ = students;
  // Position 30 is dropped for a list of 25; position 3 stays and now means the new list's fourth
  // student.
  if (student_ >= students_.size()) student_ = -1;
  emit selectionChanged();
}

void Session::set_student(int position) {
  if (position == student_) return;
  student_ = position;
  emit selectionChanged();
}

void Session::set_writable(bool writable) {
  if (writable == gate_.open()) return;
  gate_.set_open(writable);
  emit writableChanged();
}

void Session::set_school_year(int year) {
  if (year == school_year_) return;
  school_year_ = year;
  emit schoolYearChanged();
}

void Session::set_term(const QString& term) {
  if (term == term_) return;
  term_ = term;
  emit selectionChanged();
}

void Session::set_subject(const QString& subject) {
  if (subject == subject_) return;
  subject_ = subject;
  emit selectionChanged();
}

void Session::set_target_length(int min_length, int max_length) {
  min_length_ = min_length;
  max_length_ = max_length;
}

}  // namespace fumidori
