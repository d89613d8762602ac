// The copies a sync client makes of the data file when two PCs changed it at once: they may hold
// remarks the live file lacks.
#pragma once

#include <QString>
#include <QStringList>

namespace fumidori {

// Whether a file name beside the data file is such a copy: "shoken_data_v9-<PC名>.db" (OneDrive),
// "shoken_data_v9 (1).db" and "shoken_data_v9(1).db" (Google Drive, Box), and Dropbox's and Box's
// "shoken_data_v9 (<名前>'s conflicted copy <日付>).db" / "… の競合コピー …". Never the data file,
// the year copies ("shoken_data_v9_2026年度.db"), journals, or the moved file.
bool is_conflict_copy_name(const QString& name);

// The names of such copies in `folder`, sorted.
QStringList conflict_copies(const QString& folder);

}  // namespace fumidori
