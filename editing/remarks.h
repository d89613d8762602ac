// Remarks in the store and the class's progress.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "roster/roster.h"

#include "store/backups.h"
#include "store/data_file.h"

namespace fumidori {

struct RemarkKey {
  std::int64_t student_id = 0;
  QString term;
  QString subject_name;
};

// The first final_text stored under the key, if any.
std::optional<QString> find_remark(const DataFile& data, const RemarkKey& key);

// Updates the key's record (and its updated_at) or inserts one.
void save_remark(const DataFile& data, const RemarkKey& key, const QString& text);

// A save as the teacher makes it: the remark, then its "save" copy of the data file, asked of the
// copies' queue (BackupQueue). A failed save throws StoreError and asks for no copy; a failed copy
// is kept for backup_problem().
void save_remark_and_copy(const DataFile& data, const RemarkKey& key, const QString& text);

// A remark is done when it holds something besides blanks.
bool is_done(const std::optional<QString>& remark);

struct StudentStatus {
  StudentRow student;
  bool done = false;
  QString remark;  // the term's remark for the subject, empty when there is none
};

// The class's students by attendance number, each with whether the term's remark for the subject is
// done.
QList<StudentStatus> load_student_status(const DataFile& data, std::int64_t class_id,
                                         const QString& term, const QString& subject_name);

// Completed share in whole percent, truncated towards zero as the floating-point product gives it
// (29 of 50 is 57).
int progress_percent(int done, int total);
// "進捗: 1/3人 (33%)", or "進捗: 0/0 (0%)" for an empty class.
QString progress_text(int done, int total);
// "🟢 3番 : 山田花子"
QString student_entry(const StudentStatus& status);

}  // namespace fumidori
