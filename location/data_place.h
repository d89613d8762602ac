// Where the data folder is: this PC's own disk, a file server, a cloud sync folder or a plugged-in
// drive. SQLite's locks are unsafe on the first and its file is easily copied half-written or twice
// by the others, so the program says so at start.
#pragma once

#include <QString>

#include "platform/place_facts.h"

namespace fumidori {

enum class PlaceKind { Local, Network, SyncFolder, Removable };

struct DataPlace {
  PlaceKind kind = PlaceKind::Local;
  // What the teacher is told: the share ("\\server\share", "//server/share", "server:/export"),
  // the sync service ("OneDrive", "Google ドライブ", "Dropbox", "Box") or the drive ("E:", the
  // mount point).
  QString where;
  bool operator==(const DataPlace&) const = default;
};

// The place the facts describe. A sync folder on a network drive counts as the network drive:
// two PCs writing one file is the greater risk.
DataPlace classify_place(const PlaceFacts& facts);

// The place of `folder` on this system.
DataPlace data_place(const QString& folder);

// "ネットワーク上（\\server\share）" and the like; empty for this PC's own disk.
QString place_words(const DataPlace& place);

}  // namespace fumidori
