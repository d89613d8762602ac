#include <sys/vfs.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/place_facts.h"

namespace fumidori {

namespace {

// When the mount table cannot be read: the file system's magic number, named as mountinfo names it.
QString type_from_statfs(const QString& folder) {
  struct statfs info {};
  if (statfs(QFile::encodeName(folder).constData(), &info) != 0) return {};
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xFF534D42UL:
      return QStringLiteral("cifs");
    case 0xFE534D42UL:
      return QStringLiteral("smb3");
    case 0x517BUL:
      return QStringLiteral("smbfs");
    case 0x6969UL:
      return QStringLiteral("nfs");
    case 0x65735546UL:
      return QStringLiteral("fuse");
    case 0x01021994UL:
      return QStringLiteral("tmpfs");
    case 0xEF53UL:
      return QStringLiteral("ext4");
    case 0x9123683EUL:
      return QStringLiteral("btrfs");
    case 0x58465342UL:
      return QStringLiteral("xfs");
    default:
      return {};
  }
}

// A block device that says it is removable (a USB stick, a card); a partition asks its disk.
bool removable_device(const QString& source) {
  if (!source.startsWith(QLatin1String("/dev/"))) return false;
  const QString device = QFileInfo(source).canonicalFilePath();
  if (device.isEmpty()) return false;
  const QString block =
      QFileInfo(QStringLiteral("/sys/class/block/") + QFileInfo(device).fileName())
          .canonicalFilePath();
  if (block.isEmpty()) return false;
  for (const QString& where : {block, QFileInfo(block).path()}) {
    QFile flag(where + QStringLiteral("/removable"));
    if (flag.open(QIODevice::ReadOnly)) return flag.readAll().trimmed() == "1";
  }
  return false;
}

}  // namespace

PlaceFacts place_facts(const QString& folder) {
  PlaceFacts facts;
  // Through any symbolic link: a link in the home folder may lead onto a network mount.
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  facts.folder =
      canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (table.open(QIODevice::ReadOnly)) read_mountinfo(table.readAll(), facts.folder, facts);
  if (facts.fs_type.isEmpty()) facts.fs_type = type_from_statfs(facts.folder);
  facts.removable = removable_device(facts.mount_source) ||
                    facts.mount_point.startsWith(QLatin1String("/media/")) ||
                    facts.mount_point.startsWith(QLatin1String("/run/media/"));
  for (const char* name : {"OneDrive", "OneDriveCommercial", "OneDriveConsumer"}) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty()) facts.onedrive_folders << QDir::cleanPath(value);
  }
  facts.home = QDir::homePath();
  return facts;
}

}  // namespace fumidori
