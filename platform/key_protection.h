// The per-user protection of a secret at rest: DPAPI on Windows; elsewhere libsodium secretbox
// with a random key file that only the user can read.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace fumidori {

// The sealed bytes, or nothing when the facility fails.
std::optional<QByteArray> seal_for_user(const QByteArray& plain);
// The plain bytes, or nothing for bytes sealed by another user, with another key, or damaged.
std::optional<QByteArray> open_for_user(const QByteArray& sealed);

// Where the per-user key lives off Windows.
QString secret_key_file_path();

}  // namespace fumidori
