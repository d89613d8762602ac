#include "location/conflict_copies.h"

#include <QDir>

#include "store/data_file.h"

namespace fumidori {

namespace {

bool all_digits(QStringView text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

}  // namespace

bool is_conflict_copy_name(const QString& name) {
  const QString stem = QStringLiteral("shoken_data_v9");
  const QString suffix = QStringLiteral(".db");
  if (!name.startsWith(stem) || !name.endsWith(suffix, Qt::CaseInsensitive)) return false;
  const QStringView middle = QStringView(name).mid(stem.size(), name.size() - stem.size() - 3);
  // "-<PC名>": OneDrive's copy under the name of the PC that lost the race.
  if (middle.startsWith(QLatin1Char('-'))) return middle.size() > 1;
  // "(1)": a numbered copy, with or without the space.
  if (middle.startsWith(QLatin1Char('(')) && middle.endsWith(QLatin1Char(')')))
    return all_digits(middle.mid(1, middle.size() - 2));
  // " (…)": a number, or the client's words for a conflict ("conflicted copy", "競合コピー", …).
  if (middle.startsWith(QLatin1String(" (")) && middle.endsWith(QLatin1Char(')')))
    return middle.size() > 3;
  return false;
}

QStringList conflict_copies(const QString& folder) {
  QStringList found;
  // Hidden files too: a client may mark its copy so.
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
    if (name != DATA_FILE_NAME && is_conflict_copy_name(name)) found << name;
  }
  return found;
}

}  // namespace fumidori
