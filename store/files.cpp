/*
 * Helpers for writing files so that a failed step leaves the old one in place, and for wording
 * failures. A caller reserves a name with reserve_beside, fills that file, then passes it to
 * durable_rename, which flushes before it replaces. Failures come back as text instead of
 * exceptions: an empty optional or an empty failure string means success. System error codes are
 * worded by system_failure_reason and Qt file errors by file_failure_reason, both ending in a
 * detail line.
 */
#include "store/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>

namespace fumidori {

std::optional<QString> create_private_file(const QString& path) {
  if (const std::error_code error = create_private(path)) return system_failure_reason(error);
  return std::nullopt;
}

std::optional<QString> flush_file(const QString& path) {
  if (const std::error_code error = sync_file(path)) return system_failure_reason(error);
  return std::nullopt;
}

// Whatever sync_folder meets is not reported, so callers cannot tell whether the folder's entries
// reached the disk.
void flush_folder(const QString& path) { sync_folder(path); }

std::optional<QString> copy_modification_time(const QString& from, const QString& to) {
  const QDateTime when = QFileInfo(from).lastModified();
  QFile file(to);
  // ReadWrite leaves the content alone, whereas WriteOnly by itself would empty the file.
  if (!when.isValid() || !file.open(QIODevice::ReadWrite) ||
      !file.setFileTime(when, QFileDevice::FileModificationTime)) {
    return file_failure_reason(file);
  }
  return std::nullopt;
}

std::optional<QString> durable_rename(const QString& from, const QString& to) {
  // The data must reach the disk before the name does: otherwise a power cut could leave the
  // target's name on an empty or partial file. If the flush fails, the target is not touched.
  if (auto failure = flush_file(from)) return failure;
  if (const std::error_code error = replace_file(from, to)) return system_failure_reason(error);
  return std::nullopt;
}

SmallFile read_small_file(const QString& path, qint64 cap, const QString& what) {
  QFileInfo before(path);
  if (!before.isFile()) return {{}, QStringLiteral("通常のファイルではありません。")};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {{}, file_failure_reason(file)};
  // One byte past the cap tells a full file from an oversized one: with a cap of 10, a 10-byte
  // file passes, while a longer one yields 11 bytes and is refused.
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
  // Checked before the switch because OpenError alone doesn't say that the path is missing. A
  // missing file with a permission error still gets the permission wording.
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

QString system_failure_reason(const std::error_code& error) {
  // The portable condition lets one set of comparisons serve both Windows and POSIX codes.
  const std::error_condition condition = error.default_error_condition();
  QString words;
  // EDQUOT has no std::errc name, so its number is compared, and only within the generic category,
  // where numbers are errno values.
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

ReservedFile reserve_beside(const QString& target, const QString& suffix) {
  const QFileInfo info(target);
  // What an earlier write of the same target left half-done (a crash, a power cut) goes first.
  const QDir folder = info.absoluteDir();
  const QString prefix = QStringLiteral(".~") + info.completeBaseName() + QLatin1Char('-');
  for (const QString& name :
       folder.entryList({QStringLiteral(".~*") + suffix}, QDir::Files | QDir::Hidden)) {
    // The length check spares other targets' files. For "a.csv" and ".tmp" the prefix is ".~a-"
    // and a leftover has 4 + 6 + 4 = 14 characters; ".~a-b-XXXXXX.tmp", which belongs to
    // "a-b.csv", has 16 and stays.
    if (name.startsWith(prefix) && name.size() == prefix.size() + 6 + suffix.size())
      QFile::remove(folder.filePath(name));
  }
  QTemporaryFile reserved(info.absoluteDir().filePath(
      QStringLiteral(".~") + info.completeBaseName() + QStringLiteral("-XXXXXX") + suffix));
  if (!reserved.open()) return {{}, file_failure_reason(reserved)};
  // A temporary file keeps its handle until it is destroyed.
  reserved.setAutoRemove(false);
  // Returning destroys the QTemporaryFile, which closes the handle but keeps the file; from here
  // the caller must rename or remove it.
  return {reserved.fileName(), {}};
}

}  // namespace fumidori
