#include "store/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fumidori {

namespace fs = std::filesystem;

fs::path fs_path(const QString& path) {
#ifdef _WIN32
  return fs::path(path.toStdWString());
#else
  return fs::path(QFile::encodeName(path).toStdString());
#endif
}

namespace {

std::error_code last_error() {
#ifdef _WIN32
  return {static_cast<int>(GetLastError()), std::system_category()};
#else
  return {errno, std::generic_category()};
#endif
}

}  // namespace

std::optional<QString> create_private_file(const QString& path) {
#ifdef _WIN32
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return file.errorString();
  return std::nullopt;
#else
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return system_failure_reason(last_error());
  // An existing file keeps its mode through O_CREAT; narrow it as well.
  const bool narrowed = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  const std::error_code error = last_error();
  ::close(fd);
  if (!narrowed) return system_failure_reason(error);
  return std::nullopt;
#endif
}

void make_private(const QString& path) {
#ifndef _WIN32
  ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR);
#else
  Q_UNUSED(path);
#endif
}

std::optional<QString> flush_file(const QString& path) {
#ifdef _WIN32
  HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return system_failure_reason(last_error());
  const bool ok = FlushFileBuffers(handle) != 0;
  const std::error_code error = last_error();
  CloseHandle(handle);
  if (!ok) return system_failure_reason(error);
  return std::nullopt;
#else
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return system_failure_reason(last_error());
  const bool ok = ::fsync(fd) == 0;
  const std::error_code error = last_error();
  ::close(fd);
  if (!ok) return system_failure_reason(error);
  return std::nullopt;
#endif
}

void flush_folder(const QString& path) {
#ifndef _WIN32
  // Makes a rename inside the folder survive a power cut; nothing to do where folders cannot be
  // opened for this.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
#else
  Q_UNUSED(path);
#endif
}

std::optional<QString> copy_modification_time(const QString& from, const QString& to) {
  const QDateTime when = QFileInfo(from).lastModified();
  QFile file(to);
  if (!when.isValid() || !file.open(QIODevice::ReadWrite) ||
      !file.setFileTime(when, QFileDevice::FileModificationTime)) {
    return file_failure_reason(file);
  }
  return std::nullopt;
}

std::optional<QString> durable_rename(const QString& from, const QString& to) {
  if (auto failure = flush_file(from)) return failure;
#ifdef _WIN32
  // There is no folder to flush on Windows; the move itself is written through to the disk.
  const QString native_from = QDir::toNativeSeparators(from);
  const QString native_to = QDir::toNativeSeparators(to);
  if (!MoveFileExW(reinterpret_cast<const wchar_t*>(native_from.utf16()),
                   reinterpret_cast<const wchar_t*>(native_to.utf16()),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return system_failure_reason(last_error());
  }
#else
  std::error_code ec;
  fs::rename(fs_path(from), fs_path(to), ec);
  if (ec) return system_failure_reason(ec);
  flush_folder(QFileInfo(to).absolutePath());
#endif
  return std::nullopt;
}

SmallFile read_small_file(const QString& path, qint64 cap, const QString& what) {
  QFileInfo before(path);
  if (!before.isFile()) return {{}, QStringLiteral("通常のファイルではありません。")};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {{}, file_failure_reason(file)};
  QByteArray bytes = file.read(cap + 1);
  if (bytes.size() > cap) {
    return {
        {},
        QStringLiteral("ファイルが大きすぎます。%1のCSVファイルか確かめてください。").arg(what)};
  }
  // Another program saving the file meanwhile would leave half of it in the buffer.
  QFileInfo after(path);
  if (bytes.size() != before.size() || after.size() != before.size() ||
      after.lastModified() != before.lastModified() || !file.atEnd()) {
    return {{},
            QStringLiteral("読み込んでいる間に、ファイルが書き換えられました。保存が終わってから、"
                           "もう一度読み込んでください。")};
  }
  return {std::move(bytes), {}};
}

QString file_failure_reason(const QFileDevice& file) {
  QString words;
  if (!file.fileName().isEmpty() && !QFileInfo::exists(file.fileName()) &&
      file.error() == QFileDevice::OpenError) {
    words = QStringLiteral("ファイルまたはフォルダが見つかりません。");
  } else {
    switch (file.error()) {
      case QFileDevice::PermissionsError:
        words = QStringLiteral("ファイルを開く権限がありません。");
        break;
      case QFileDevice::ResourceError:
        words = QStringLiteral(
            "ディスクの空き容量かメモリが足りません。不要なファイルを削除してから、もう一度お試し"
            "ください。");
        break;
      case QFileDevice::ReadError:
      case QFileDevice::WriteError:
        words = QStringLiteral(
            "ファイルの読み書きに失敗しました。USBメモリなどが外れていないか確かめてください。");
        break;
      default:
        words = QStringLiteral(
            "ファイルを開けませんでした。ほかのプログラムが使っていないか確かめてください。");
        break;
    }
  }
  return words + QStringLiteral("\n詳細: ") + file.errorString();
}

namespace {

// The system's own words for the error. On Windows they come in the user's language, and the
// narrow text the standard library gives is in the ANSI code page: ask for UTF-16 instead.
QString system_words(const std::error_code& error) {
#ifdef _WIN32
  if (error.category() == std::system_category()) {
    wchar_t* buffer = nullptr;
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
#else
  return QString::fromStdString(error.message());
#endif
}

}  // namespace

QString system_failure_reason(const std::error_code& error) {
  const std::error_condition condition = error.default_error_condition();
  QString words;
  if (condition == std::errc::no_space_on_device || condition == std::errc::file_too_large
#ifdef EDQUOT
      || (condition.category() == std::generic_category() && condition.value() == EDQUOT)
#endif
  ) {
    words = QStringLiteral(
        "ディスクの空き容量が足りません。不要なファイルを削除して空きを作ってから、もう一度お試し"
        "ください。");
  } else if (condition == std::errc::permission_denied ||
             condition == std::errc::operation_not_permitted ||
             condition == std::errc::read_only_file_system) {
    words = QStringLiteral("ファイルまたはフォルダに書き込む権限がありません。");
  } else if (condition == std::errc::no_such_file_or_directory ||
             condition == std::errc::not_a_directory) {
    words = QStringLiteral("ファイルまたはフォルダが見つかりません。");
  } else if (condition == std::errc::device_or_resource_busy ||
             condition == std::errc::text_file_busy) {
    words = QStringLiteral("ほかのプログラムがファイルを使っています。");
  } else if (condition == std::errc::io_error) {
    words = QStringLiteral(
        "ファイルの読み書きに失敗しました。USBメモリなどが外れていないか確かめてください。");
  } else {
    words = QStringLiteral("ファイルを読み書きできませんでした。");
  }
  return words + QStringLiteral("\n詳細: ") + system_words(error);
}

}  // namespace fumidori
