/*
 * Seals bytes with libsodium's secretbox under a random key kept in the user's configuration
 * folder. Sealing makes the key file if there is none; opening only reads it. The sealed form is
 * the nonce, then the authentication tag and the encrypted bytes, so it carries all that opening
 * needs besides the key.
 */
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/key_protection.h"

namespace fumidori {

QString secret_key_file_path() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/fumidori/secret.key");
}

namespace {

// read() may deliver less than asked for, so it is repeated until the buffer is full. End of file
// counts as failure: a key file that is too short gives no key.
bool read_exact(int fd, unsigned char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, buffer + done, size - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool write_exact(int fd, const unsigned char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, buffer + done, size - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool load_key(unsigned char key[crypto_secretbox_KEYBYTES]) {
  const QByteArray path = QFile::encodeName(secret_key_file_path());
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = read_exact(fd, key, crypto_secretbox_KEYBYTES);
  ::close(fd);
  return ok;
}

// Creates the key file on first use, readable and writable by the user alone.
bool load_or_create_key(unsigned char key[crypto_secretbox_KEYBYTES]) {
  if (load_key(key)) return true;
  const QString path = secret_key_file_path();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  const QByteArray native = QFile::encodeName(path);
  // The key is written and flushed under this name first, and gets its final name only afterwards.
  // link() is used because a rename would replace an existing key and leave everything sealed with
  // it unreadable.
  const QByteArray partial = native + ".partial";
  const int fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  crypto_secretbox_keygen(key);
  const bool written = write_exact(fd, key, crypto_secretbox_KEYBYTES) && ::fsync(fd) == 0;
  ::close(fd);
  // link() fails when another process made the key first; then that key is the one to use.
  if (!written || ::link(partial.constData(), native.constData()) != 0) {
    ::unlink(partial.constData());
    // The array parameter is really a pointer, so sizeof would give the pointer's size; the
    // constant gives the key's.
    sodium_memzero(key, crypto_secretbox_KEYBYTES);
    return written && load_key(key);
  }
  ::unlink(partial.constData());
  return true;
}

}  // namespace

std::optional<QByteArray> seal_for_user(const QByteArray& message) {
  // Must come before other libsodium calls. It returns 1 when already initialised, so only
  // negative values are failures.
  if (sodium_init() < 0) return std::nullopt;
  unsigned char key[crypto_secretbox_KEYBYTES];
  if (!load_or_create_key(key)) return std::nullopt;
  // 24 bytes of nonce, 16 of tag and the message: 10 bytes become 50, and an empty message 40.
  QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  // A nonce must not repeat under the same key. It is not secret and is stored in front.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(message.constData()),
                        static_cast<unsigned long long>(message.size()), nonce, key);
  sodium_memzero(key, sizeof key);
  return sealed;
}

std::optional<QByteArray> open_for_user(const QByteArray& sealed) {
  if (sodium_init() < 0) return std::nullopt;
  const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // Keeps the sizes below from going negative; exactly 40 bytes is a sealed empty message.
  if (sealed.size() < overhead) return std::nullopt;
  unsigned char key[crypto_secretbox_KEYBYTES];
  // No key is created here, since a new one could not open existing bytes.
  if (!load_key(key)) return std::nullopt;
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
  QByteArray plain(sealed.size() - overhead, '\0');
  const int rc = crypto_secretbox_open_easy(
      reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
      static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), nonce, key);
  sodium_memzero(key, sizeof key);
  // The tag did not match: another key or changed bytes. The buffer is dropped.
  if (rc != 0) return std::nullopt;
  return plain;
}

}  // namespace fumidori
