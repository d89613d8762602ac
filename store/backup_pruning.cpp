/*
 * Finds the backup copies in a data file's backup folder, picks those a clean-up may delete,
 * deletes a given list and words byte counts for display. The list from list_backups goes through
 * backups_to_prune, which works on the list alone, and its result goes to remove_backups. That
 * last step deletes whatever it is handed without testing the keep rules again, so the choice must
 * come first.
 */
#include "store/backup_pruning.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "domain/domain.h"
#include "store/data_file.h"
#include "store/files.h"

namespace fumidori {

namespace {

constexpr int KEEP_ALL_DAYS = 14;
const QString BEFORE_RESTORE = QStringLiteral("before_restore");

}  // namespace

QList<BackupCopy> list_backups(const DataFile& data) {
  // The greedy tag group may hold underscores itself:
  // "shoken_v9_before_restore_20250401_093000.db" gives the tag "before_restore" and the stamp
  // "20250401_093000".
  static const QRegularExpression pattern(QStringLiteral("^shoken_v9_(.+)_(\\d{8}_\\d{6})\\.db$"));
  QList<BackupCopy> copies;
  const QFileInfoList files = QDir(data.backup_dir()).entryInfoList(QDir::Files);
  for (const QFileInfo& file : files) {
    const auto match = pattern.match(file.fileName());
    if (!match.hasMatch()) continue;
    const QDateTime taken =
        QDateTime::fromString(match.captured(2), QStringLiteral("yyyyMMdd_HHmmss"));
    // Eight digits need not be a date: 20250231 matches the pattern but is dropped here.
    if (!taken.isValid()) continue;
    copies.append({file.fileName(), match.captured(1), taken, file.size(), file.lastModified()});
  }
  std::sort(copies.begin(), copies.end(), [](const BackupCopy& a, const BackupCopy& b) {
    return a.taken != b.taken ? a.taken < b.taken : a.name < b.name;
  });
  return copies;
}

QList<BackupCopy> backups_to_prune(const QList<BackupCopy>& copies, const QDateTime& now) {
  if (copies.isEmpty()) return {};
  const QDateTime keep_all_from = now.addDays(-KEEP_ALL_DAYS);
  // The latest copy of each day (by its name's date) is the one written last.
  const auto written_later = [](const BackupCopy& a, const BackupCopy& b) {
    return a.modified != b.modified ? a.modified > b.modified : a.name > b.name;
  };
  QHash<QDate, BackupCopy> last_by_day;
  const BackupCopy* newest_copy = nullptr;
  for (const BackupCopy& copy : copies) {
    const auto day = last_by_day.find(copy.taken.date());
    if (day == last_by_day.end() || written_later(copy, *day))
      last_by_day.insert(copy.taken.date(), copy);
    if (newest_copy == nullptr || written_later(copy, *newest_copy)) newest_copy = &copy;
  }
  QSet<QString> latest_of_day;
  for (const BackupCopy& copy : last_by_day) latest_of_day.insert(copy.name);
  // Not null, since an empty list has returned above.
  const QString newest = newest_copy->name;

  QList<BackupCopy> removable;
  for (const BackupCopy& copy : copies) {
    if (copy.name == newest || copy.tag == BEFORE_RESTORE) continue;
    // With now at 20 May 10:00 the limit is 6 May 10:00. If 6 May has copies from 09:00 and 15:00,
    // the later written, only the 09:00 one can go: the day's latest is sought among all copies,
    // recent ones included.
    if (copy.taken >= keep_all_from) continue;
    if (latest_of_day.contains(copy.name)) continue;
    removable.append(copy);
  }
  return removable;
}

PruneResult remove_backups(const DataFile& data, const QList<BackupCopy>& copies) {
  PruneResult result;
  const QDir folder(data.backup_dir());
  for (const BackupCopy& copy : copies) {
    const QString path = folder.filePath(copy.name);
    std::error_code error;
    const bool removed = std::filesystem::remove(fs_path(path), error);
    // remove() returns false without an error when the file does not exist, so a vanished copy
    // lands here too and its listed size counts as freed.
    if (removed || (!error && !QFileInfo::exists(path))) {
      ++result.removed;
      result.freed += copy.bytes;
    } else {
      if (result.failed.isEmpty()) {
        result.reason =
            error ? system_failure_reason(error) : QStringLiteral("ファイルが見つかりません。");
      }
      result.failed << copy.name;
    }
  }
  return result;
}

QString size_text(qint64 bytes) {
  constexpr double KB = 1024.0;
  if (bytes < 1024 * 1024) {
    // Rounds up, so 1 byte shows as 1 KB and 1025 bytes as 2 KB; only an empty file shows 0 KB.
    return QString::number(std::max<qint64>(bytes == 0 ? 0 : 1, (bytes + 1023) / 1024)) +
           QStringLiteral(" KB");
  }
  if (bytes < 1024LL * 1024 * 1024) {
    return QString::number(static_cast<double>(bytes) / (KB * KB), 'f', 1) + QStringLiteral(" MB");
  }
  return QString::number(static_cast<double>(bytes) / (KB * KB * KB), 'f', 2) +
         QStringLiteral(" GB");
}

}  // namespace fumidori
