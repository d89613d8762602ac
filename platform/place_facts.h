// What the system says about the folder the data file is in: the kind of drive or mount it sits
// on and the sync clients' folders. Read by one function per platform; judged by location/.
#pragma once

#include <QString>
#include <QStringList>

namespace fumidori {

// What Windows' GetDriveTypeW says of a folder's root (Unknown elsewhere).
enum class DriveType { Unknown, Fixed, Remote, Removable, CdRom, RamDisk };

struct PlaceFacts {
  // The folder, absolute, with '/' between its parts (Qt's form: "C:/…", "//server/share/…").
  QString folder;
  // Windows paths: drive letters and UNC names, compared ignoring case.
  bool windows = false;

  // Windows: whether the path is a UNC name, the drive type of its root, the share a mapped drive
  // stands for (WNetGetConnectionW) and the volume's label (a sync client's virtual drive).
  bool unc = false;
  DriveType drive_type = DriveType::Unknown;
  QString remote_name;
  QString volume_label;

  // Linux: the mount the folder is on (the longest mount point that holds it), its file system
  // type as /proc/self/mountinfo names it ("cifs", "nfs4", "fuse.sshfs", …) and its source
  // ("//server/share", "server:/export", "/dev/sdb1"); `removable` when the device says so or it
  // was mounted for a plugged-in drive (/media, /run/media).
  QString mount_point;
  QString fs_type;
  QString mount_source;
  bool removable = false;

  // The sync clients' own folders: OneDrive's environment variables (OneDrive,
  // OneDriveCommercial, OneDriveConsumer) and the user's home folder.
  QStringList onedrive_folders;
  QString home;
};

// The facts for `folder` (an absolute path) on this system.
PlaceFacts place_facts(const QString& folder);

// Linux's mount table as /proc/self/mountinfo writes it, read for `folder`: the longest mount
// point that holds it gives `mount_point`, `fs_type` and `mount_source` (octal escapes undone).
// Shared by the POSIX seam and its tests.
void read_mountinfo(const QByteArray& mountinfo, const QString& folder, PlaceFacts& facts);

}  // namespace fumidori
