/*
 * Does the same file work through the wide Windows calls, so that names outside the ANSI code page
 * get through. Errors are GetLastError() values in the system category, which is how
 * system_words() recognises them.
 */
#include <windows.h>

#include <QDir>

#include "platform/files.h"

namespace fumidori {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

// No copy is made: the pointer lives only as long as the string. A temporary passed straight into
// a call lasts until that call returns.
const wchar_t* wide(const QString& path) { return reinterpret_cast<const wchar_t*>(path.utf16()); }

}  // namespace

fs::path fs_path(const QString& path) { return fs::path(path.toStdWString()); }

QByteArray c_library_path(const QString& path) { return path.toUtf8(); }

QByteArray c_library_scratch_folder(const QString&) {
  // The preferred folder is ignored here, as its name may not fit the ANSI code page.
  return QDir::toNativeSeparators(QDir::tempPath()).toLocal8Bit();
}

std::error_code create_private(const QString& path) {
  const QString native = QDir::toNativeSeparators(path);
  // CREATE_ALWAYS empties a file that exists already. Access follows the folder's rules, since no
  // security attributes are given.
  HANDLE handle = CreateFileW(wide(native), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  CloseHandle(handle);
  return {};
}

void make_private(const QString&) {}

std::error_code sync_file(const QString& path) {
  const QString native = QDir::toNativeSeparators(path);
  // FlushFileBuffers() needs a handle with write access; OPEN_EXISTING keeps the contents and
  // fails if the file is missing.
  HANDLE handle = CreateFileW(wide(native), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  const bool ok = FlushFileBuffers(handle) != 0;
  // Read before CloseHandle(), which can replace the thread's last error.
  const std::error_code error = last_error();
  CloseHandle(handle);
  return ok ? std::error_code() : error;
}

// There is no folder to flush on Windows; the move itself is written through to the disk.
void sync_folder(const QString&) {}

std::error_code replace_file(const QString& from, const QString& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
  if (!MoveFileExW(wide(QDir::toNativeSeparators(from)), wide(QDir::toNativeSeparators(to)),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return last_error();
  }
  return {};
}

// The narrow text the standard library gives is in the ANSI code page: ask for UTF-16 instead.
QString system_words(const std::error_code& error) {
  if (error.category() == std::system_category()) {
    wchar_t* buffer = nullptr;
    // Windows allocates the buffer, so it must go back through LocalFree(). Inserts are ignored
    // because no arguments are passed for placeholders such as %1. The message ends in a line
    // break, hence the trimming.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    if (length > 0 && buffer != nullptr) {
      const QString words = QString::fromWCharArray(buffer, static_cast<int>(length)).trimmed();
      LocalFree(buffer);
      return words;
    }
  }
  return QString::fromLocal8Bit(error.message()).trimmed();
}

}  // namespace fumidori
