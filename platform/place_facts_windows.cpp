#include "platform/place_facts.h"

// windows.h first: the others need its types.
#include <windows.h>

#include <winnetwk.h>

#include <QDir>
#include <QFileInfo>
#include <string>

namespace fumidori {

namespace {

DriveType drive_type(UINT type) {
  switch (type) {
    case DRIVE_FIXED:
      return DriveType::Fixed;
    case DRIVE_REMOTE:
      return DriveType::Remote;
    case DRIVE_REMOVABLE:
      return DriveType::Removable;
    case DRIVE_CDROM:
      return DriveType::CdRom;
    case DRIVE_RAMDISK:
      return DriveType::RamDisk;
    default:
      return DriveType::Unknown;
  }
}

// The root GetDriveTypeW and GetVolumeInformationW take: "C:\" or "\\server\share\".
std::wstring root_of(const QString& folder, bool unc) {
  if (unc) {
    const QStringList parts = folder.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2) return {};
    return (QStringLiteral("\\\\") + parts[0] + QLatin1Char('\\') + parts[1] + QLatin1Char('\\'))
        .toStdWString();
  }
  if (folder.size() >= 2 && folder[1] == QLatin1Char(':'))
    return (folder.left(2) + QLatin1Char('\\')).toStdWString();
  return {};
}

}  // namespace

PlaceFacts place_facts(const QString& folder) {
  PlaceFacts facts;
  facts.windows = true;
  facts.folder = QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(folder).absoluteFilePath()));
  // "\\?\UNC\server\share" is the long form of "\\server\share"; "\\?\C:\" of "C:\".
  if (facts.folder.startsWith(QLatin1String("//?/UNC/"), Qt::CaseInsensitive))
    facts.folder = QLatin1Char('/') + facts.folder.mid(7);
  else if (facts.folder.startsWith(QLatin1String("//?/")))
    facts.folder = facts.folder.mid(4);
  facts.unc = facts.folder.startsWith(QLatin1String("//"));

  const std::wstring root = root_of(facts.folder, facts.unc);
  if (!root.empty()) {
    facts.drive_type = drive_type(GetDriveTypeW(root.c_str()));
    wchar_t label[MAX_PATH + 1] = {};
    // A share's label says nothing the path does not, and asking costs a round trip.
    if (!facts.unc && GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr,
                                            nullptr, nullptr, 0))
      facts.volume_label = QString::fromWCharArray(label);
  }
  if (!facts.unc && facts.drive_type == DriveType::Remote) {
    // A mapped drive ("Z:") names the share it stands for.
    const std::wstring drive = facts.folder.left(2).toStdWString();
    wchar_t remote[1024] = {};
    DWORD size = 1024;
    if (WNetGetConnectionW(drive.c_str(), remote, &size) == NO_ERROR)
      facts.remote_name = QString::fromWCharArray(remote);
  }
  for (const char* name : {"OneDrive", "OneDriveCommercial", "OneDriveConsumer"}) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty())
      facts.onedrive_folders << QDir::cleanPath(QDir::fromNativeSeparators(value));
  }
  facts.home = QDir::homePath();
  return facts;
}

}  // namespace fumidori
