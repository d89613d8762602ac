// The API key at rest: protected with the per-user facility of the platform (DPAPI on Windows,
// elsewhere libsodium secretbox with a random key file readable only by the user).
#pragma once

#include <QString>
#include <optional>

#include "platform/key_protection.h"

namespace fumidori {

// Stored values that begin with this are protected; a plain key never does.
inline const QString PROTECTED_PREFIX = QStringLiteral("protected:v1:");

// The protected form of a secret, or nothing when the platform facility fails.
std::optional<QString> protect_secret(const QString& plain);

// The plain secret: a protected value reversed, a plain value from an older file as it is, and
// empty text for a value that cannot be reversed (another user's, a damaged one).
QString unprotect_secret(const QString& stored);

}  // namespace fumidori
