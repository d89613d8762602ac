#include "assistant/name_masking.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace fumidori {

namespace {

const QStringList HONORIFICS = {QStringLiteral("さん"), QStringLiteral("くん"),
                                QStringLiteral("君"), QStringLiteral("ちゃん"),
                                QStringLiteral("先生")};

bool is_boundary(QChar c) { return c.isSpace() || c.isPunct() || c.isSymbol(); }

QString letter_code(int n) {
  // A, B, … Z, AA, AB, …
  QString code;
  ++n;
  while (n > 0) {
    --n;
    code.prepend(QChar(u'A' + n % 26));
    n /= 26;
  }
  return code;
}

// The forms under which a name may appear in a memo.
QStringList forms_of(const QString& name) {
  QStringList forms;
  const QString written = name.trimmed();
  if (written.isEmpty()) return forms;
  QStringList parts;
  for (const QString& part :
       written.split(QRegularExpression(QStringLiteral("[\\s\\x{3000}]+")), Qt::SkipEmptyParts)) {
    parts << part;
  }
  forms << written << parts.join(QString()) << parts.join(QLatin1Char(' '))
        << parts.join(QChar(0x3000));
  if (parts.size() >= 2) forms << parts;
  forms.removeDuplicates();
  forms.removeAll(QString());
  return forms;
}

}  // namespace

MaskedText mask_names(const QString& memo, const QList<PersonName>& students,
                      std::int64_t chosen_student, const QString& teacher, bool elementary) {
  const QString kind = elementary ? QStringLiteral("児童") : QStringLiteral("生徒");
  MaskedText masked;
  // Each form and the stand-in it becomes; a form of two people becomes the plain kind word.
  QHash<QString, QString> stand_in_of;
  QSet<QString> shared;
  const auto add = [&](const QString& name, const QString& stand_in) {
    for (const QString& form : forms_of(name)) {
      if (stand_in_of.contains(form) && stand_in_of.value(form) != stand_in) shared.insert(form);
      stand_in_of.insert(form, stand_in);
    }
    masked.names.append({stand_in, name.trimmed()});
  };
  int others = 0;
  for (const PersonName& student : students) {
    if (student.name.trimmed().isEmpty()) continue;
    add(student.name, student.student_id == chosen_student ? QStringLiteral("本人")
                                                           : kind + letter_code(others++));
  }
  if (!teacher.trimmed().isEmpty()) add(teacher, QStringLiteral("担任"));
  for (const QString& form : shared) stand_in_of.insert(form, kind);

  QStringList forms = stand_in_of.keys();
  // The longest form first, so a full name is not cut into its parts.
  std::sort(forms.begin(), forms.end(), [](const QString& a, const QString& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });

  QString out;
  const QString& text = memo;
  for (qsizetype i = 0; i < text.size();) {
    bool replaced = false;
    for (const QString& form : forms) {
      if (!QStringView(text).mid(i).startsWith(form)) continue;
      const qsizetype end = i + form.size();
      if (form.size() <= 2) {
        // A short form counts only where it stands as a name.
        const QStringView after = QStringView(text).mid(end);
        bool honorific = false;
        for (const QString& h : HONORIFICS) honorific = honorific || after.startsWith(h);
        const bool alone =
            (i == 0 || is_boundary(text[i - 1])) && (end == text.size() || is_boundary(text[end]));
        if (!honorific && !alone) continue;
      }
      out += stand_in_of.value(form);
      i = end;
      replaced = true;
      break;
    }
    if (!replaced) out += text[i++];
  }
  masked.text = out;
  return masked;
}

QString unmask_names(const QString& reply, const QList<QPair<QString, QString>>& names) {
  QList<QPair<QString, QString>> ordered = names;
  // "児童AB" before "児童A".
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  QString out;
  for (qsizetype i = 0; i < reply.size();) {
    bool replaced = false;
    for (const auto& [stand_in, real] : ordered) {
      if (QStringView(reply).mid(i).startsWith(stand_in)) {
        out += real;
        i += stand_in.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += reply[i++];
  }
  return out;
}

}  // namespace fumidori
