/*
 * Turns a secret into prefixed Base64 text and back, so that a stored value shows by its prefix
 * whether it has to be opened first.
 */
#include "store/secret.h"

#include <QByteArray>

#include "platform/key_protection.h"

namespace fumidori {

std::optional<QString> protect_secret(const QString& plain) {
  const auto sealed = seal_for_user(plain.toUtf8());
  if (!sealed) return std::nullopt;
  return PROTECTED_PREFIX + QString::fromLatin1(sealed->toBase64());
}

QString unprotect_secret(const QString& stored) {
  if (!stored.startsWith(PROTECTED_PREFIX)) return stored;
  // Strict decoding refuses a value with a stray character, where the default would skip it and
  // pass altered bytes to open_for_user.
  const auto decoded = QByteArray::fromBase64Encoding(
      stored.mid(PROTECTED_PREFIX.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  const auto plain = open_for_user(*decoded);
  return plain ? QString::fromUtf8(*plain) : QString();
}

}  // namespace fumidori
