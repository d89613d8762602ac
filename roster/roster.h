// Classes and students in the store.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>

#include "domain/domain.h"
#include "store/data_file.h"

namespace fumidori {

// "[小学校] 1年1組 (山田先生)"
QString class_display_entry(const ClassRow& row);

// All classes in registration order.
QList<ClassRow> load_classes(const DataFile& data);
void insert_class(const DataFile& data, const QString& class_name, const QString& school_type,
                  const QString& teacher_name);

// A class's students by attendance number; equal numbers keep registration order, in every list.
QList<StudentRow> load_students(const DataFile& data, std::int64_t class_id);
void insert_student(const DataFile& data, std::int64_t class_id, long long attendance_number,
                    const QString& name);
// False when no such student exists (any more).
bool update_student(const DataFile& data, std::int64_t student_id, long long attendance_number,
                    const QString& name);
struct RosterStudent;
// All of them in file order, in one transaction: a failure keeps none.
void insert_students(const DataFile& data, std::int64_t class_id,
                     const QList<RosterStudent>& students);

// Takes the student's remarks with it. False when no such student exists (any more).
bool delete_student(const DataFile& data, std::int64_t student_id);

// The one ORDER BY that every roster list uses.
inline constexpr const char* STUDENT_ORDER = "ORDER BY attendance_number ASC, id ASC";

}  // namespace fumidori
