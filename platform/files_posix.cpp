/*
 * Does the file work through POSIX calls, with names in the file system's encoding. Failures are
 * returned as errno values in an error_code, except where the function returns nothing. A durable
 * replacement takes three steps: sync_file() on the new file, the rename, then sync_folder() on
 * the target's folder, the last two inside replace_file().
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "platform/files.h"

namespace fumidori {

namespace fs = std::filesystem;

namespace {

// errno is overwritten by later calls, so this must run right after the one that failed.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

fs::path fs_path(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QByteArray c_library_path(const QString& path) { return QFile::encodeName(path); }

QByteArray c_library_scratch_folder(const QString& preferred) {
  return QFile::encodeName(preferred);
}

std::error_code create_private(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return last_error();
  // An existing file keeps its mode through O_CREAT; narrow it as well.
  const bool narrowed = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  // Read before close(), which may set errno itself. The value counts only when narrowing failed.
  const std::error_code error = last_error();
  ::close(fd);
  return narrowed ? std::error_code() : error;
}

void make_private(const QString& path) {
  ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR);
}

std::error_code sync_file(const QString& path) {
  // fsync() works on a descriptor opened for reading, so the contents are not at risk here.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  const bool ok = ::fsync(fd) == 0;
  const std::error_code error = last_error();
  ::close(fd);
  return ok ? std::error_code() : error;
}

void sync_folder(const QString& path) {
  // Makes a rename inside the folder survive a power cut; nothing to do where folders cannot be
  // opened for this.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::error_code replace_file(const QString& from, const QString& to) {
  std::error_code ec;
  // rename() replaces an existing target in one step, but fails between file systems.
  fs::rename(fs_path(from), fs_path(to), ec);
  if (ec) return ec;
  // The rename changes the folder's entries, which flushing the file does not cover.
  sync_folder(QFileInfo(to).absolutePath());
  return {};
}

QString system_words(const std::error_code& error) {
  return QString::fromStdString(error.message());
}

}  // namespace fumidori
