// The data file: its preparation at start-up, the automatic backup copies and the settings rows.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>

namespace fumidori {

// Start-up could not prepare a file or folder; names it and says why.
class StartupError : public std::runtime_error {
 public:
  StartupError(const QString& path, const QString& reason);
  QString path() const { return path_; }
  QString reason() const { return reason_; }

 private:
  QString path_;
  QString reason_;
};

// Creates the backup folder, the five tables (those missing) and the lookup indexes, then takes the
// "startup" copy. Throws StartupError when the folder or the data file cannot be created or opened.
void init_db();

// "shoken_v9_" + tag + "_" + local time as %Y%m%d_%H%M%S + ".db"
QString backup_file_name(const QString& tag, const QDateTime& when);

// Copies DB_FILE into BACKUP_DIR under backup_file_name(), keeping its modification time.
// Failures are silent: a backup never interrupts the teacher. Returns whether a copy was written.
bool create_automatic_backup(const QString& tag = QStringLiteral("auto"),
                             const QDateTime& when = QDateTime::currentDateTime());

// Settings rows of the config table.
std::optional<QString> read_config(const QString& key);
void write_config(const QString& key, const QString& value);

}  // namespace fumidori
