/*
 * Fills a new data file with invented classes, students and remarks for trying the program at
 * scale. After the database is set up, three prepared inserts run in nested loops, and each class
 * or student id the database hands back becomes the foreign key of the rows below it. One random
 * generator runs through the whole fill, so a remark's text depends on how many were drawn before
 * it.
 */
#include "bench/school_generator.h"

#include <QString>
#include <QStringList>
#include <random>

#include "domain/domain.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/database.h"

namespace fumidori::bench {

namespace {

// No phrase may be empty: full_remark() ends only because each pick makes the text longer.
const QStringList PHRASES = {
    QStringLiteral("毎日の音読に意欲的に取り組み、"),
    QStringLiteral("登場人物の気持ちを考えながら読むことができました。"),
    QStringLiteral("友達の意見に耳を傾け、"),
    QStringLiteral("自分の考えを分かりやすく発表する姿が見られました。"),
    QStringLiteral("係の仕事に責任をもって取り組み、"),
    QStringLiteral("学級のために進んで行動しました。"),
    QStringLiteral("計算の仕方を工夫し、"),
    QStringLiteral("粘り強く問題に向き合うことができました。"),
    QStringLiteral("観察したことを丁寧に記録し、"),
    QStringLiteral("気付いたことを友達と伝え合っていました。"),
};

}  // namespace

QString full_remark(std::mt19937& random) {
  std::uniform_int_distribution<int> length(150, 250);
  std::uniform_int_distribution<qsizetype> pick(0, PHRASES.size() - 1);
  const int target = length(random);
  QString text;
  while (text.size() < target) text += PHRASES[pick(random)];
  // The last phrase usually overshoots, so the cut can fall in mid-sentence; the length is then
  // exactly the target.
  return text.left(target);
}

void generate_school(const DataFile& data, const SchoolSize& size) {
  init_db(data);
  // A fixed seed makes the generator give the same sequence on every run.
  std::mt19937 random(20250401);
  Connection db(data, Connection::Mode::Write);
  Statement add_class = db.prepare(QStringLiteral(
      "INSERT INTO classes (class_name, school_type, teacher_name) VALUES (?, ?, ?)"));
  Statement add_student = db.prepare(QStringLiteral(
      "INSERT INTO students (class_id, attendance_number, student_name) VALUES (?, ?, ?)"));
  Statement add_remark =
      db.prepare(QStringLiteral("INSERT INTO shoken_records (student_id, term, subject_name, "
                                "final_text) VALUES (?, ?, ?, ?)"));
  for (int c = 0; c < size.classes; ++c) {
    // Integer division: of 5 classes, 2 would be elementary and 3 junior high.
    const bool elementary = c < size.classes / 2;
    const QString type = elementary ? SCHOOL_ELEMENTARY : SCHOOL_JUNIOR_HIGH;
    add_class.reset();
    // Four classes to a year: c = 5 gives 5 / 4 + 1 = 2 and 5 % 4 + 1 = 2, so "2年2組".
    add_class.bind(1, QStringLiteral("%1年%2組").arg(c / 4 + 1).arg(c % 4 + 1))
        .bind(2, type)
        .bind(3, QStringLiteral("担任%1").arg(c + 1));
    add_class.run();
    // Read before the student inserts below, which move the last id on.
    const std::int64_t class_id = db.last_insert_id();
    for (int s = 1; s <= size.students_per_class; ++s) {
      add_student.reset();
      add_student.bind(1, class_id)
          .bind(2, s)
          .bind(3, QStringLiteral("生徒%1-%2").arg(c + 1).arg(s));
      add_student.run();
      const std::int64_t student_id = db.last_insert_id();
      // An elementary student gets 3 × 14 = 42 remarks, a junior-high student 3 × 5 = 15.
      for (const QString& term : TERMS) {
        for (const QString& subject : subjects_for(type)) {
          add_remark.reset();
          add_remark.bind(1, student_id)
              .bind(2, term)
              .bind(3, subject)
              .bind(4, full_remark(random));
          add_remark.run();
        }
      }
    }
  }
  db.commit();
}

}  // namespace fumidori::bench
