// Bringing back a backup copy: checking that a chosen file is one of ours, and replacing the data
// file with it in one step.
#pragma once

#include <QString>
#include <optional>

namespace fumidori {

// Why the file cannot serve as the data file (not SQLite, damaged, or without the tables and
// columns the program reads); nothing when it can.
std::optional<QString> restore_problem(const QString& path);

// Copies `path` next to DB_FILE under a temporary name, keeps the copy's modification time, and
// renames it over DB_FILE. On failure the data file is as it was; returns why, or nothing on
// success.
std::optional<QString> replace_data_file(const QString& path);

}  // namespace fumidori
