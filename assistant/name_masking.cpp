#include "assistant/name_masking.h"

#include <optional>

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace fumidori {

namespace {

// Kanji that rosters write in an old or variant form and memos usually in the common one.
const std::unordered_map<char32_t, char32_t>& variant_kanji() {
  static const std::unordered_map<char32_t, char32_t> table = {
      {U'髙', U'高'}, {U'﨑', U'崎'}, {U'嵜', U'崎'}, {U'碕', U'崎'}, {U'𠮷', U'吉'},
      {U'德', U'徳'}, {U'邊', U'辺'}, {U'邉', U'辺'}, {U'濵', U'浜'}, {U'濱', U'浜'},
      {U'齋', U'斎'}, {U'齊', U'斎'}, {U'斉', U'斎'}, {U'檜', U'桧'}, {U'曻', U'昇'},
      {U'澤', U'沢'}, {U'櫻', U'桜'}, {U'廣', U'広'}, {U'惠', U'恵'}, {U'眞', U'真'},
      {U'國', U'国'}, {U'藏', U'蔵'}, {U'靜', U'静'}, {U'瀨', U'瀬'}, {U'冨', U'富'},
      {U'槇', U'槙'}, {U'嶋', U'島'}, {U'嶌', U'島'}, {U'來', U'来'}, {U'實', U'実'},
      {U'榮', U'栄'}, {U'壽', U'寿'}, {U'淺', U'浅'}, {U'關', U'関'}, {U'龍', U'竜'},
      {U'𡈽', U'土'}, {U'桒', U'桑'}, {U'舘', U'館'}, {U'彌', U'弥'}, {U'髮', U'髪'},
      {U'將', U'将'}, {U'圓', U'円'}, {U'團', U'団'}, {U'穗', U'穂'}, {U'綠', U'緑'},
      {U'黑', U'黒'}, {U'戶', U'戸'}, {U'萬', U'万'}, {U'與', U'与'},
  };
  return table;
}

char32_t fold_char(char32_t c) {
  if (const auto it = variant_kanji().find(c); it != variant_kanji().end()) c = it->second;
  if (c >= 0x3041 && c <= 0x3096) return c + 0x60;  // hiragana as katakana
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  return c;
}

// A text folded for comparing names, and the span of the original that each folded character
// came from (in UTF-16 units), so a match can be replaced in the memo as the teacher wrote it.
struct Folded {
  std::u32string text;
  std::vector<qsizetype> begin, end;
};

Folded fold(QStringView s) {
  Folded f;
  for (qsizetype i = 0; i < s.size();) {
    char32_t c = s[i].unicode();
    qsizetype n = 1;
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(s[i], s[i + 1]);
      n = 2;
    }
    const qsizetype b = i;
    const qsizetype e = i + n;
    i = e;
    if (QChar::isSpace(c)) continue;
    // 佐々木 is 佐佐木: the repeat mark stands for the character before it.
    if (c == U'々' && !f.text.empty()) {
      f.text.push_back(f.text.back());
      f.begin.push_back(b);
      f.end.push_back(e);
      continue;
    }
    c = fold_char(c);
    const QString wide = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC);
    for (char32_t d : QStringView(wide).toUcs4()) {
      if (QChar::isSpace(d)) continue;
      // A half-width voiced mark joins the kana before it (ﾀﾞ is ダ).
      if ((d == 0x3099 || d == 0x309A) && !f.text.empty()) {
        const char32_t pair[2] = {f.text.back(), d};
        const QString joined = QString::fromUcs4(pair, 2).normalized(QString::NormalizationForm_C);
        const QList<uint> one = QStringView(joined).toUcs4();
        if (one.size() == 1) {
          f.text.back() = one.first();
          f.end.back() = e;
          continue;
        }
      }
      f.text.push_back(fold_char(d));
      f.begin.push_back(b);
      f.end.push_back(e);
    }
  }
  return f;
}

std::u32string folded(const QString& s) { return fold(s).text; }

bool is_kana(char32_t c) { return (c >= 0x3041 && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF9F); }
bool is_hiragana(char32_t c) { return c >= 0x3041 && c <= 0x309F; }
bool is_break(char32_t c) { return QChar::isSpace(c) || QChar::isPunct(c) || QChar::isSymbol(c); }

char32_t code_point_before(const QString& s, qsizetype at) {
  if (at >= 2 && s[at - 1].isLowSurrogate() && s[at - 2].isHighSurrogate())
    return QChar::surrogateToUcs4(s[at - 2], s[at - 1]);
  return s[at - 1].unicode();
}
char32_t code_point_at(const QString& s, qsizetype at) {
  if (s[at].isHighSurrogate() && at + 1 < s.size() && s[at + 1].isLowSurrogate())
    return QChar::surrogateToUcs4(s[at], s[at + 1]);
  return s[at].unicode();
}

const QStringList HONORIFICS = {QStringLiteral("さん"), QStringLiteral("くん"),
                                QStringLiteral("君"),   QStringLiteral("ちゃん"),
                                QStringLiteral("先生"), QStringLiteral("様"),
                                QStringLiteral("さま"), QStringLiteral("氏")};
const QStringList PARTICLES = {
    // plurals
    QStringLiteral("たち"), QStringLiteral("達"),
    // particles
    QStringLiteral("から"), QStringLiteral("より"), QStringLiteral("まで"), QStringLiteral("は"),
    QStringLiteral("が"), QStringLiteral("を"), QStringLiteral("に"), QStringLiteral("と"),
    QStringLiteral("も"), QStringLiteral("の"), QStringLiteral("へ"), QStringLiteral("で"),
    QStringLiteral("や")};

bool starts_with_any(QStringView text, const QStringList& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const QString& w) { return text.startsWith(w); });
}

// The last character of a particle, where a name written in kana may follow.
const std::u32string PARTICLE_ENDS = U"はがをにとものへでやらり";

bool is_han(char32_t c) { return QChar::script(c) == QChar::Script_Han; }

// Whether the short form at [b, e) of the memo stands as a name rather than inside a word. Masking
// too much is the safe side: what is masked comes back as the teacher wrote it.
bool ends_as_name(const QString& text, qsizetype e) {
  return e >= text.size() || is_break(code_point_at(text, e)) ||
         starts_with_any(QStringView(text).mid(e), PARTICLES);
}

bool stands_as_name(const QString& memo, qsizetype b, qsizetype e) {
  const QStringView after = QStringView(memo).mid(e);
  if (starts_with_any(after, HONORIFICS)) return true;  // 陽菜さん, whatever stands before
  if (!ends_as_name(memo, e)) return false;
  if (b == 0) return true;
  const char32_t prev = code_point_before(memo, b);
  const char32_t first = code_point_at(memo, b);
  return is_break(prev) || (is_kana(prev) && !is_kana(first)) ||  // ひかりと翔: the script changes
         (is_hiragana(prev) && PARTICLE_ENDS.find(prev) != std::u32string::npos) ||
         is_han(prev);  // 休み時間陸と: a kanji word, then the name and a particle
}

bool all_han(const std::u32string& s) { return std::all_of(s.begin(), s.end(), is_han); }

// The folded forms under which a name may stand in a memo; the whole name's come first.
struct Forms {
  std::vector<std::u32string> whole;
  std::vector<std::u32string> parts;
};
Forms forms_of(const QString& name) {
  static const QRegularExpression separators(QStringLiteral("[\\s\\x{3000}・･=＝]+"));
  std::vector<std::u32string> parts;
  for (const QString& part : name.split(separators, Qt::SkipEmptyParts)) {
    std::u32string f = folded(part);
    if (!f.empty()) parts.push_back(std::move(f));
  }
  Forms forms;
  if (parts.empty()) return forms;
  std::u32string joined;
  for (const auto& part : parts) joined += part;
  forms.whole = {joined, folded(name)};  // マリア・ゴンザレス also with its dot
  if (parts.size() >= 2) {
    forms.parts = parts;
  } else if (all_han(joined) && joined.size() >= 3 && joined.size() <= 6) {
    // 田中太郎 in the roster, 田中 or 太郎 in the memo: the family name's end is unknown.
    for (size_t k = 1; k < joined.size(); ++k) {
      forms.parts.push_back(joined.substr(0, k));
      forms.parts.push_back(joined.substr(k));
    }
  }
  return forms;
}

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

QString bracketed(const QString& inner) {
  return QStringLiteral("〔") + inner + QStringLiteral("〕");
}

}  // namespace

bool same_name(const QString& a, const QString& b) { return folded(a) == folded(b); }

bool same_student(const QString& number, const QString& name, const QString& their_number,
                  const QString& their_name) {
  const auto whole = [](const QString& text) -> std::optional<long long> {
    bool ok = false;
    const long long n = text.normalized(QString::NormalizationForm_KC).trimmed().toLongLong(&ok);
    return ok ? std::optional<long long>(n) : std::nullopt;
  };
  const auto mine = whole(number);
  return mine && mine == whole(their_number) && same_name(name, their_name);
}

bool followed_by_honorific(const QString& text, qsizetype end) {
  return starts_with_any(QStringView(text).mid(end), HONORIFICS);
}

bool followed_as_name(const QString& text, qsizetype end) {
  return followed_by_honorific(text, end) || ends_as_name(text, end);
}

std::vector<NameMatch> find_names(const QString& text, const QStringList& names,
                                  const ShortFormRule& stands) {
  // Each folded form, whose it is, and whether it is someone's whole name.
  struct Owners {
    std::vector<int> people;
    bool whole = false;
  };
  std::map<std::u32string, Owners> owners;
  for (int person = 0; person < names.size(); ++person) {
    if (names[person].trimmed().isEmpty()) continue;
    const Forms forms = forms_of(names[person]);
    for (const auto* list : {&forms.whole, &forms.parts}) {
      for (const std::u32string& form : *list) {
        Owners& whose = owners[form];
        if (whose.people.empty() || whose.people.back() != person) whose.people.push_back(person);
        whose.whole = whose.whole || list == &forms.whole;
      }
    }
  }
  // The forms by their first character, longest first, so a full name is not cut into its parts.
  std::unordered_map<char32_t, std::vector<const std::u32string*>> by_first;
  for (const auto& [form, whose] : owners) by_first[form.front()].push_back(&form);
  for (auto& [first, list] : by_first) {
    std::sort(list.begin(), list.end(),
              [](const auto* a, const auto* b) { return a->size() > b->size(); });
  }

  const Folded f = fold(text);
  std::vector<NameMatch> matches;
  for (size_t i = 0; i < f.text.size();) {
    const auto candidates = by_first.find(f.text[i]);
    const std::u32string* hit = nullptr;
    if (candidates != by_first.end()) {
      for (const std::u32string* form : candidates->second) {
        if (f.text.compare(i, form->size(), *form) != 0) continue;
        const qsizetype b = f.begin[i];
        const qsizetype e = f.end[i + form->size() - 1];
        if (form->size() <= 2 &&
            !(stands ? stands(b, e, owners.at(*form).whole) : stands_as_name(text, b, e)))
          continue;
        hit = form;
        break;
      }
    }
    if (hit == nullptr) {
      ++i;
      continue;
    }
    matches.push_back({f.begin[i], f.end[i + hit->size() - 1], QString::fromStdU32String(*hit),
                       owners.at(*hit).people});
    i += hit->size();
  }
  return matches;
}

MaskedText mask_names(const QString& memo, const QList<PersonName>& students,
                      std::int64_t chosen_student, const QString& teacher, bool elementary) {
  const QString kind = elementary ? QStringLiteral("児童") : QStringLiteral("生徒");
  QStringList names;
  QStringList stand_ins;  // each person's
  int others = 0;
  for (const PersonName& student : students) {
    if (student.name.trimmed().isEmpty()) continue;
    names << student.name;
    stand_ins << (student.student_id == chosen_student ? QStringLiteral("本人")
                                                       : kind + letter_code(others++));
  }
  if (!teacher.trimmed().isEmpty()) {
    names << teacher;
    stand_ins << QStringLiteral("担任");
  }

  MaskedText masked;
  QHash<QString, QString> written_for;      // stand-in -> the first span the teacher wrote for it
  QHash<QString, QString> shared_stand_in;  // shared form's folded text -> 〔児童1〕, …
  QString out;
  qsizetype copied = 0;  // memo copied to `out` up to here
  for (const NameMatch& match : find_names(memo, names)) {
    QString stand_in;
    // A form of several people.
    if (match.owners.size() > 1) {
      if (!shared_stand_in.contains(match.form)) {
        shared_stand_in.insert(match.form,
                               bracketed(kind + QString::number(shared_stand_in.size() + 1)));
      }
      stand_in = shared_stand_in.value(match.form);
    } else {
      stand_in = bracketed(stand_ins[match.owners.front()]);
    }
    const QString written = memo.mid(match.begin, match.end - match.begin);
    if (!written_for.contains(stand_in)) {
      written_for.insert(stand_in, written);
      masked.names.append({stand_in, written});
    }
    masked.replaced.append({written, stand_in});
    out += QStringView(memo).mid(copied, match.begin - copied);
    out += stand_in;
    copied = match.end;
  }
  out += QStringView(memo).mid(copied);
  masked.text = out;
  return masked;
}

UnmaskedText unmask_names(const QString& reply, const QList<QPair<QString, QString>>& names) {
  // A stand-in is known by what stands between its brackets, compared in half width.
  const auto key_of = [](QStringView inner) {
    QString key = inner.toString().normalized(QString::NormalizationForm_KC);
    key.remove(QRegularExpression(QStringLiteral("\\s")));
    return key;
  };
  QHash<QString, QString> real;
  for (const auto& [stand_in, written] : names) {
    real.insert(key_of(QStringView(stand_in).mid(1, stand_in.size() - 2)), written);
  }
  static const QRegularExpression token(QStringLiteral("〔([^〔〕\\n]{1,20})〕"));
  UnmaskedText result;
  qsizetype copied = 0;
  auto it = token.globalMatch(reply);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const QString key = key_of(m.capturedView(1));
    const auto found = real.constFind(key);
    if (found == real.constEnd()) {
      // Only what looks like a stand-in is named; 〔注〕 and the like are the teacher's own.
      static const QRegularExpression stand_in(
          QStringLiteral("^(本人|担任|児童|生徒)[A-Za-z0-9]*$"));
      if (stand_in.match(key).hasMatch() && !result.unknown.contains(m.captured(0)))
        result.unknown << m.captured(0);
      continue;
    }
    result.text += QStringView(reply).mid(copied, m.capturedStart(0) - copied);
    result.text += *found;
    copied = m.capturedEnd(0);
  }
  result.text += QStringView(reply).mid(copied);
  return result;
}

QString unknown_stand_in_notice(const QStringList& unknown) {
  return QStringLiteral("⚠️ ") + unknown.join(QStringLiteral("、")) +
         QStringLiteral(
             " は、メモのどの名前にも当たらないため、そのまま残しています。"
             "挿入したら正しい名前に直してください。");
}

}  // namespace fumidori
