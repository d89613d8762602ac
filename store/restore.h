// Bringing back a backup copy: checking that a chosen file is one of ours, and replacing the data
// file with it in one step.
#pragma once

#include <QString>
#include <optional>

#include "store/data_file.h"

namespace fumidori {

// Why the file cannot serve as the data file (not SQLite, damaged, or without the tables and
// columns the program reads); nothing when it can.
std::optional<QString> restore_problem(const QString& path);

// Replaces the data file's content with a consistent snapshot of `path` in one transaction and
// gives it the chosen file's modification time. On failure the data file is as it was; returns why,
// or nothing on success.
std::optional<QString> replace_data_file(const DataFile& data, const QString& path);

}  // namespace fumidori
