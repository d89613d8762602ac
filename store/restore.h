// Bringing back a backup copy: checking that a chosen file is one of ours, and replacing the data
// file with it in one step.
#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <optional>

#include "store/data_file.h"

namespace fumidori {

class OutsideCopy;

// A chosen file made ready to replace the data file: a private copy, checked whole, holding the
// program's own tables only (no view, no trigger, no table of another program's).
struct PreparedRestore {
  std::shared_ptr<OutsideCopy> copy;
  QString problem;  // why the file cannot serve as the data file; empty when it can
};
// Takes `path` into a private copy and readies it; nothing beside `path` is written. Stops early
// when `stop` is set (the problem then says so). Never throws.
PreparedRestore prepare_restore(const QString& path, const std::atomic<bool>* stop = nullptr);

// Why the file cannot serve as the data file (not SQLite, damaged, or without the tables and
// columns the program reads); nothing when it can.
std::optional<QString> restore_problem(const QString& path);

// Replaces the data file's content with the prepared copy in one transaction and gives it the
// chosen file's modification time. On failure the data file is as it was; returns why, or nothing
// on success.
std::optional<QString> replace_data_file(const DataFile& data, const PreparedRestore& prepared);
// The same for a file not yet prepared.
std::optional<QString> replace_data_file(const DataFile& data, const QString& path);

}  // namespace fumidori
