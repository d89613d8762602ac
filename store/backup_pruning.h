// The backup folder's copies: how many there are, how much room they take, and which of them an
// explicit clean-up may remove.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "store/data_file.h"

namespace fumidori {

struct BackupCopy {
  QString name;  // file name in the backup folder
  QString tag;
  QDateTime taken;  // from the name's local time stamp
  qint64 bytes = 0;
  QDateTime modified;  // when it was written (a clock set back gives a later copy an earlier name)
};

// The program's own copies in the backup folder ("shoken_v9_" + tag + "_" + %Y%m%d_%H%M%S + ".db"),
// oldest first. Other files are not listed and never removed.
QList<BackupCopy> list_backups(const DataFile& data);

// Which copies the clean-up removes: it keeps every copy of the last 14 days, the latest copy of
// each earlier day, every "before_restore" copy and always the newest copy. "Latest" and "newest"
// go by when a copy was written, not by its name.
QList<BackupCopy> backups_to_prune(const QList<BackupCopy>& copies, const QDateTime& now);

struct PruneResult {
  int removed = 0;
  qint64 freed = 0;
  QStringList failed;  // names that could not be removed
  QString reason;      // why the first of them could not be removed
};
// A copy that is gone already counts as removed.
PruneResult remove_backups(const DataFile& data, const QList<BackupCopy>& copies);

// "1.3 GB", "820 KB": sizes as a teacher reads them.
QString size_text(qint64 bytes);

}  // namespace fumidori
