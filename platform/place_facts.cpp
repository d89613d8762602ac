#include "platform/place_facts.h"

#include <QByteArrayList>

namespace fumidori {

namespace {

// mountinfo writes a space, tab, newline and backslash in a path as \040, \011, \012, \134.
QString unescape(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
      bool ok = false;
      const int code = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        out.append(static_cast<char>(code));
        i += 3;
        continue;
      }
    }
    out.append(field[i]);
  }
  return QString::fromUtf8(out);
}

bool holds(const QString& mount_point, const QString& folder) {
  if (mount_point == QLatin1String("/")) return folder.startsWith(QLatin1Char('/'));
  return folder == mount_point || folder.startsWith(mount_point + QLatin1Char('/'));
}

}  // namespace

void read_mountinfo(const QByteArray& mountinfo, const QString& folder, PlaceFacts& facts) {
  qsizetype best = -1;
  for (const QByteArray& line : mountinfo.split('\n')) {
    // id parent major:minor root mount-point options [optional…] - type source super-options
    const QByteArrayList fields = line.split(' ');
    const qsizetype dash = fields.indexOf(QByteArray("-"));
    if (fields.size() < 5 || dash < 6 || dash + 2 >= fields.size()) continue;
    const QString point = unescape(fields[4]);
    if (!holds(point, folder)) continue;
    // Equal length too: a later mount on the same point hides the earlier one.
    if (point.size() < best) continue;
    best = point.size();
    facts.mount_point = point;
    facts.fs_type = unescape(fields[dash + 1]);
    facts.mount_source = unescape(fields[dash + 2]);
  }
}

}  // namespace fumidori
