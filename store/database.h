// The data file: its preparation at start-up and the settings rows.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>

#include "store/backups.h"
#include "store/data_file.h"

namespace fumidori {

class Connection;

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

// Creates the backup folder, the five tables (those missing) and the lookup indexes, removes what
// an interrupted copy left, then asks the copies' queue for the "startup" copy. Throws StartupError
// when the folder or the data file cannot be created or opened.
void init_db(const DataFile& data);

// Settings rows of the config table.
std::optional<QString> read_config(const DataFile& data, const QString& key);
void write_config(const DataFile& data, const QString& key, const QString& value);

// This data file's own random id (16 hex digits), kept in the config row `data_file_id` and made
// the first time it is asked for; a copy or restore of the file keeps it. Throws StoreError.
QString data_file_id(const DataFile& data);

// The school year the file holds (April to March, named by the year it starts), kept in the
// config row `school_year`. A file without one (new, or made by an older version) gets the year of
// its oldest remark's last change, or the year of `today` when it has none; init_db makes it.
// Throws StoreError.
inline const QString SCHOOL_YEAR_KEY = QStringLiteral("school_year");
int ensure_school_year(const DataFile& data, const QDate& today);
// The row as read or written inside an operation's own transaction; nothing when missing or not a
// year.
std::optional<int> school_year_in(Connection& db);
// The row, or for a file without one the year ensure_school_year would give it; only reads.
int school_year_or_guess(Connection& db, const QDate& today);
void set_school_year_in(Connection& db, int year);

}  // namespace fumidori
