#include "location/data_place.h"

#include <QDir>
#include <QStringList>

namespace fumidori {

namespace {

const QString ONEDRIVE = QStringLiteral("OneDrive");
const QString GOOGLE_DRIVE = QStringLiteral("Google ドライブ");
const QString DROPBOX = QStringLiteral("Dropbox");
const QString BOX = QStringLiteral("Box");

// File systems whose files live on another machine. FUSE mounts are named by their program; only
// those that reach over the network count (not the desktop portal, ntfs-3g, encfs, …).
bool network_type(const QString& type) {
  static const QStringList kernel = {
      QStringLiteral("cifs"),      QStringLiteral("smb3"), QStringLiteral("smbfs"),
      QStringLiteral("smb2"),      QStringLiteral("nfs"),  QStringLiteral("nfs4"),
      QStringLiteral("ncpfs"),     QStringLiteral("afs"),  QStringLiteral("ceph"),
      QStringLiteral("glusterfs"), QStringLiteral("davfs")};
  static const QStringList fuse = {
      QStringLiteral("sshfs"),      QStringLiteral("rclone"),    QStringLiteral("s3fs"),
      QStringLiteral("gvfsd-fuse"), QStringLiteral("davfs2"),    QStringLiteral("curlftpfs"),
      QStringLiteral("smbnetfs"),   QStringLiteral("glusterfs"), QStringLiteral("cephfs"),
      QStringLiteral("goofys"),     QStringLiteral("gcsfuse")};
  const QString t = type.toLower();
  if (t.startsWith(QLatin1String("fuse."))) return fuse.contains(t.mid(5));
  // A bare "fuse" (what statfs alone reports for any FUSE mount) is taken as local rather than
  // warn on every desktop portal.
  return kernel.contains(t);
}

Qt::CaseSensitivity case_of(const PlaceFacts& facts) {
  return facts.windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// '/' between the parts whichever system reads the facts; a UNC name keeps its leading "//",
// which cleanPath would fold away outside Windows.
QString normal(const PlaceFacts& facts, const QString& path) {
  QString p = path;
  if (facts.windows) p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (p.startsWith(QLatin1String("//"))) return QLatin1Char('/') + QDir::cleanPath(p.mid(1));
  return QDir::cleanPath(p);
}

bool inside(const PlaceFacts& facts, const QString& folder, const QString& base) {
  if (base.isEmpty()) return false;
  const Qt::CaseSensitivity cs = case_of(facts);
  const QString b = normal(facts, base);
  return folder.compare(b, cs) == 0 ||
         folder.startsWith(b.endsWith(QLatin1Char('/')) ? b : b + QLatin1Char('/'), cs);
}

// "\\server\share" from "//server/share/…".
QString unc_share(const QString& folder) {
  const QStringList parts = folder.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return QStringLiteral("\\\\") + parts.mid(0, 2).join(QLatin1Char('\\'));
}

QString sync_service(const PlaceFacts& facts, const QString& folder) {
  const Qt::CaseSensitivity cs = case_of(facts);
  for (const QString& base : facts.onedrive_folders) {
    if (inside(facts, folder, base)) return ONEDRIVE;
  }
  if (facts.volume_label.compare(QLatin1String("Google Drive"), Qt::CaseInsensitive) == 0)
    return GOOGLE_DRIVE;
  if (facts.fs_type == QLatin1String("fuse.google-drive-ocamlfuse")) return GOOGLE_DRIVE;
  for (const QString& name : {QStringLiteral("Box"), QStringLiteral("Box Sync")}) {
    if (!facts.home.isEmpty() && inside(facts, folder, facts.home + QLatin1Char('/') + name))
      return BOX;
  }
  // The clients' own folder names, outermost first: "OneDrive", "OneDrive - 学校名",
  // "Google Drive", "マイドライブ", "My Drive", "Dropbox", "Dropbox (チーム)", and the names
  // cloud storage folders get elsewhere ("GoogleDrive-…", "Box-Box").
  for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    const auto is = [&](const char* name) { return part.compare(QLatin1String(name), cs) == 0; };
    const auto starts = [&](const char* name) { return part.startsWith(QLatin1String(name), cs); };
    if (is("OneDrive") || starts("OneDrive - ") || starts("OneDrive-")) return ONEDRIVE;
    if (is("Google Drive") || is("My Drive") || part == QStringLiteral("マイドライブ") ||
        starts("GoogleDrive-"))
      return GOOGLE_DRIVE;
    if (is("Dropbox") || starts("Dropbox (")) return DROPBOX;
    if (is("Box-Box")) return BOX;
  }
  return {};
}

}  // namespace

DataPlace classify_place(const PlaceFacts& facts) {
  const QString folder = normal(facts, facts.folder);
  if (facts.windows) {
    if (facts.unc || folder.startsWith(QLatin1String("//")))
      return {PlaceKind::Network, unc_share(folder)};
    if (facts.drive_type == DriveType::Remote) {
      return {PlaceKind::Network,
              facts.remote_name.isEmpty() ? folder.left(2).toUpper() : facts.remote_name};
    }
  } else if (network_type(facts.fs_type)) {
    const bool named = !facts.mount_source.isEmpty() &&
                       facts.mount_source != QLatin1String("none") &&
                       !facts.fs_type.endsWith(facts.mount_source);
    return {PlaceKind::Network, named ? facts.mount_source : facts.mount_point};
  }
  if (const QString service = sync_service(facts, folder); !service.isEmpty())
    return {PlaceKind::SyncFolder, service};
  if (facts.windows && facts.drive_type == DriveType::Removable)
    return {PlaceKind::Removable, folder.left(2).toUpper()};
  if (!facts.windows && facts.removable) return {PlaceKind::Removable, facts.mount_point};
  return {};
}

DataPlace data_place(const QString& folder) { return classify_place(place_facts(folder)); }

// "ネットワーク上（\\server\share）" and the like, for a place that is not this PC's own disk.
QString place_words(const DataPlace& place) {
  switch (place.kind) {
    case PlaceKind::Network:
      return QStringLiteral("ネットワーク上（") + place.where + QStringLiteral("）");
    case PlaceKind::SyncFolder:
      return QStringLiteral("クラウドの同期フォルダ（") + place.where + QStringLiteral("）");
    case PlaceKind::Removable:
      return QStringLiteral("取り外せるドライブ（") + place.where + QStringLiteral("）");
    case PlaceKind::Local:
      break;
  }
  return {};
}

}  // namespace fumidori
