/*
 * Finds remarks that look alike, by a long run of characters in common or by a large share of
 * common trigrams. Texts are first reduced to code points without spaces, and positions count in
 * that form. LookAlikeIndex files each entry in up to three lookups, for short texts, trigrams and
 * fingerprints, and matches() measures a text against them. closest and look_alikes turn those
 * matches into Likeness values, while look_alike_pairs grows an index as it goes. The lookups hold
 * entry numbers, so a text may change only through replace or reset.
 */
#include "review/look_alike.h"

#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

namespace fumidori {

namespace {

// Shared runs are found from fingerprints of GRAM characters, winnowed over WINDOW grams: a run of
// GRAM + WINDOW - 1 = LOOK_ALIKE_RUN characters always holds one fingerprint both texts keep.
constexpr int GRAM = 8;
// LOOK_ALIKE_RUN must be at least GRAM, or the window would be empty. A run of 20, for example,
// would give windows of 13 grams.
constexpr int WINDOW = LOOK_ALIKE_RUN - GRAM + 1;
// Places kept per fingerprint and remark: a text that repeats itself costs no more than this.
constexpr int PLACES = 3;

// Multiplier of the rolling hash. The products overflow on purpose: unsigned arithmetic wraps
// modulo 2^64, and the subtraction in winnow still cancels exactly.
constexpr std::uint64_t BASE = 1'000'003;

std::uint64_t power_of_base(int n) {
  std::uint64_t p = 1;
  for (int i = 0; i < n; ++i) p *= BASE;
  return p;
}

// Spreads the polynomial hash, so the smallest of a window is a fair pick.
std::uint64_t mix(std::uint64_t x) {
  // Each step can be undone, so two different hashes stay different after mixing.
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A chosen gram: its mixed hash and the position of its first character in the compact text.
struct Print {
  std::uint64_t hash;
  int at;
};

// Hashes each gram of GRAM characters and keeps the smallest hash of each window of WINDOW
// neighbouring grams. The choice depends on the window's content alone, so a shared run yields the
// same print in both texts. Prints come out in ascending position; a text of exactly
// LOOK_ALIKE_RUN characters has one window and gives one print.
std::vector<Print> winnow(const std::u32string& text) {
  std::vector<Print> prints;
  // Also keeps the unsigned subtraction two lines down from wrapping round on a short text.
  if (text.size() < size_t(LOOK_ALIKE_RUN)) return prints;
  static const std::uint64_t top = power_of_base(GRAM - 1);
  const size_t grams = text.size() - GRAM + 1;
  std::vector<std::uint64_t> hashes(grams);
  std::uint64_t hash = 0;
  for (int i = 0; i < GRAM; ++i) hash = hash * BASE + text[size_t(i)];
  hashes[0] = mix(hash);
  for (size_t i = GRAM; i < text.size(); ++i) {
    // Takes out the leaving character, whose weight is BASE to the power GRAM - 1, shifts the rest
    // and adds the new one. At i = 8 character 0 leaves, and the hash of characters 1 to 8 goes to
    // place 1.
    hash = (hash - text[i - GRAM] * top) * BASE + text[i];
    hashes[i - GRAM + 1] = mix(hash);
  }
  // No gram has this position, so the first window always stores its print. After that a print is
  // stored only when the smallest gram moves, as neighbouring windows often share it.
  size_t last = SIZE_MAX;
  for (size_t start = 0; start + WINDOW <= grams; ++start) {
    size_t smallest = start;
    for (size_t k = start + 1; k < start + WINDOW; ++k) {
      if (hashes[k] <= hashes[smallest]) smallest = k;  // the rightmost, as both texts pick it
    }
    if (smallest != last) prints.push_back({hashes[smallest], int(smallest)});
    last = smallest;
  }
  return prints;
}

std::vector<std::uint64_t> distinct_trigrams(const std::u32string& text) {
  std::vector<std::uint64_t> grams;
  if (text.size() < 3) return grams;
  grams.reserve(text.size());
  for (size_t i = 0; i + 3 <= text.size(); ++i) {
    // A code point fits in 21 bits, so three of them fill 63 bits without overlap and different
    // trigrams never get the same number.
    grams.push_back((std::uint64_t(text[i]) << 42) | (std::uint64_t(text[i + 1]) << 21) |
                    text[i + 2]);
  }
  // The order is needed by std::unique here and by the intersection in jaccard. The text "ababa"
  // holds aba, bab and aba, which leaves two.
  std::sort(grams.begin(), grams.end());
  grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
  return grams;
}

// Size of the intersection over size of the union; both lists must be sorted and free of
// duplicates. Lists of 4 and 5 with 3 in common give 3 / (4 + 5 - 3) = 0.5. An empty list gives 0,
// which also avoids dividing zero by zero.
double jaccard(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
  if (a.empty() || b.empty()) return 0;
  std::vector<std::uint64_t> both;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
  return double(both.size()) / double(a.size() + b.size() - both.size());
}

// The longest common run of two texts, through a suffix automaton of `a`: linear in both, so a
// passage of two long remarks costs no more than reading them.
std::u32string longest_common_run(const std::u32string& a, const std::u32string& b) {
  if (a.empty() || b.empty()) return {};
  // A state stands for the substrings of `a` that end at the same places. Its length is that of
  // the longest of them, and its link leads to the state of the longest suffix that ends in more
  // places; only the root has -1.
  struct State {
    int length = 0;
    int link = -1;
    std::map<char32_t, int> next;
  };
  std::vector<State> states(1);
  // The automaton has fewer than two states per character plus the root, so the vector never moves
  // its maps while growing.
  states.reserve(2 * a.size() + 1);
  int last = 0;
  for (char32_t c : a) {
    const int current = int(states.size());
    states.push_back({states[size_t(last)].length + 1, -1, {}});
    int p = last;
    // Gives the new character to each suffix of the text so far that could not be followed by it
    // yet.
    while (p != -1 && !states[size_t(p)].next.count(c)) {
      states[size_t(p)].next[c] = current;
      p = states[size_t(p)].link;
    }
    if (p == -1) {
      states[size_t(current)].link = 0;
    } else {
      const int q = states[size_t(p)].next.at(c);
      // If q holds nothing longer than p plus this character, it can serve as the link. Otherwise
      // q also stands for longer substrings that do not end here, so the shorter ones are split
      // off into a clone.
      if (states[size_t(p)].length + 1 == states[size_t(q)].length) {
        states[size_t(current)].link = q;
      } else {
        const int clone = int(states.size());
        State copy = states[size_t(q)];
        copy.length = states[size_t(p)].length + 1;
        states.push_back(std::move(copy));
        while (p != -1) {
          const auto it = states[size_t(p)].next.find(c);
          // Only the transitions that led to q move to the clone; at the first one that leads
          // elsewhere the shorter suffixes are right already.
          if (it == states[size_t(p)].next.end() || it->second != q) break;
          it->second = clone;
          p = states[size_t(p)].link;
        }
        states[size_t(q)].link = clone;
        states[size_t(current)].link = clone;
      }
    }
    last = current;
  }
  int state = 0;
  int length = 0;
  int best = 0;
  size_t best_end = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    // Here state and length describe the longest suffix of the part of `b` read so far that occurs
    // in `a`. When it can't be extended, the links shorten it until it can or the root is reached.
    while (state != 0 && !states[size_t(state)].next.count(b[i])) {
      state = states[size_t(state)].link;
      length = states[size_t(state)].length;
    }
    const auto it = states[size_t(state)].next.find(b[i]);
    if (it != states[size_t(state)].next.end()) {
      state = it->second;
      ++length;
    } else {
      state = 0;
      length = 0;
    }
    // Strictly longer, so of equal runs the first in `b` wins. For "abcd" and "xbcy" the best is 2
    // with its end at 3, and the result is "bc" from position 1.
    if (length > best) {
      best = length;
      best_end = i + 1;
    }
  }
  return b.substr(best_end - size_t(best), size_t(best));
}

QString to_qstring(const std::u32string& text) {
  return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

// Longer run first, then the larger trigram share. Equal matches compare false both ways, as the
// sorting functions require, so callers need their own rule for ties.
bool closer(const LookAlikeIndex::Match& a, const LookAlikeIndex::Match& b) {
  if (a.run != b.run) return a.run > b.run;
  return a.jaccard > b.jaccard;
}

// `text` must be the one given to matches(), because run_at counts in it. Without a run of full
// length the common passage has to be searched for, which costs most, so it is done only when
// passages asks for it.
Likeness likeness_of(const std::u32string& text, const std::u32string& other,
                     const LookAlikeIndex::Match& match, bool passages) {
  Likeness likeness;
  likeness.index = match.index;
  likeness.jaccard = match.jaccard;
  likeness.identical = match.identical;
  if (match.identical) {
    likeness.shared = to_qstring(text);
  } else if (match.run >= LOOK_ALIKE_RUN) {
    likeness.shared = to_qstring(text.substr(size_t(match.run_at), size_t(match.run)));
  } else if (passages) {
    likeness.shared = to_qstring(longest_common_run(other, text));
  }
  return likeness;
}

}  // namespace

// The shared passage is measured again because likeness_of may also fill it with a run below the
// limit. The length is taken in code points, the unit of LOOK_ALIKE_RUN.
bool Likeness::look_alike() const {
  return identical || QStringView(shared).toUcs4().size() >= LOOK_ALIKE_RUN ||
         jaccard >= LOOK_ALIKE_JACCARD;
}

// Drops spaces and line breaks, the full-width space included, so a different layout does not hide
// the same text. A surrogate pair becomes one character.
std::u32string compact_text(const QString& text) {
  std::u32string out;
  out.reserve(size_t(text.size()));
  for (char32_t c : QStringView(text).toUcs4()) {
    if (!QChar::isSpace(c)) out.push_back(c);
  }
  return out;
}

Likeness compare_remarks(const QString& a, const QString& b) {
  const std::u32string ca = compact_text(a);
  const std::u32string cb = compact_text(b);
  Likeness likeness;
  // Two empty texts are equal but don't count as identical.
  likeness.identical = !ca.empty() && ca == cb;
  // As in the index: a text too short for a run of its own is a look-alike only when the same.
  const bool short_text = std::min(ca.size(), cb.size()) < size_t(LOOK_ALIKE_RUN);
  likeness.jaccard = likeness.identical ? 1.0
                     : short_text       ? 0.0
                                        : jaccard(distinct_trigrams(ca), distinct_trigrams(cb));
  likeness.shared = to_qstring(longest_common_run(ca, cb));
  return likeness;
}

void LookAlikeIndex::reset(const QList<OtherRemark>& remarks) {
  ++rebuilds_;
  remarks_.clear();
  entries_.clear();
  // These three lookups refer to entries by number, so they have to be emptied together with the
  // entries.
  fingerprints_.clear();
  trigrams_.clear();
  short_texts_.clear();
  entries_.reserve(size_t(remarks.size()));
  for (const OtherRemark& remark : remarks) add(remark);
}

void LookAlikeIndex::add(const OtherRemark& remark) {
  const int index = int(entries_.size());
  remarks_.append(remark);
  // The entry must be in place before index_entry reads it; its trigram count of 0 is filled in
  // there. remarks_ and entries_ grow together, so one number serves both.
  entries_.push_back({compact_text(remark.text), 0});
  index_entry(index);
}

namespace {

// Lists of entries stay in the order of the entries, so that ties are broken the same way after
// a replaced entry as after a fresh build.
template <class T, class Less>
void insert_ordered(std::vector<T>& list, const T& value, Less less) {
  // From add() the number is the highest so far and lands at the end; a replaced entry finds its
  // old place in the middle.
  list.insert(std::upper_bound(list.begin(), list.end(), value, less), value);
}

}  // namespace

// Files one entry in the lookups and expects it to be in none of them yet. unindex_entry works out
// the same keys to take it out again, so a change to one needs the same change in the other.
void LookAlikeIndex::index_entry(int index) {
  Entry& entry = entries_[size_t(index)];
  const auto by_index = [](int a, int b) { return a < b; };
  if (!entry.text.empty() && entry.text.size() < size_t(LOOK_ALIKE_RUN))
    insert_ordered(short_texts_[entry.text], index, by_index);
  const std::vector<std::uint64_t> grams = distinct_trigrams(entry.text);
  // Kept so that matches() can work out the union without listing this entry's trigrams again.
  entry.trigrams = std::uint32_t(grams.size());
  for (std::uint64_t gram : grams) insert_ordered(trigrams_[gram], index, by_index);
  const auto by_entry = [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
    return a.first < b.first;
  };
  for (const Print& print : winnow(entry.text)) {
    auto& places = fingerprints_[print.hash];
    const auto [from, to] =
        std::equal_range(places.begin(), places.end(), std::pair(index, 0), by_entry);
    // Inserting behind the entry's earlier places keeps its positions ascending. Once PLACES are
    // filed, later places of the same fingerprint are dropped.
    if (to - from < PLACES) places.insert(to, {index, print.at});
  }
}

// Derives the keys from the stored text again, so it has to run before that text is overwritten.
// Lists that become empty are removed, so keys of old texts do not pile up.
void LookAlikeIndex::unindex_entry(int index) {
  const Entry& entry = entries_[size_t(index)];
  if (const auto same = short_texts_.find(entry.text); same != short_texts_.end()) {
    std::erase(same->second, index);
    if (same->second.empty()) short_texts_.erase(same);
  }
  for (std::uint64_t gram : distinct_trigrams(entry.text)) {
    const auto holders = trigrams_.find(gram);
    if (holders == trigrams_.end()) continue;
    std::erase(holders->second, index);
    if (holders->second.empty()) trigrams_.erase(holders);
  }
  for (const Print& print : winnow(entry.text)) {
    const auto places = fingerprints_.find(print.hash);
    // A text may yield the same hash twice, and the first pass may already have removed its list.
    if (places == fingerprints_.end()) continue;
    std::erase_if(places->second, [index](const auto& place) { return place.first == index; });
    if (places->second.empty()) fingerprints_.erase(places);
  }
}

void LookAlikeIndex::replace(int index, const OtherRemark& remark) {
  if (index < 0 || index >= int(entries_.size())) return;
  unindex_entry(index);
  remarks_[index] = remark;
  entries_[size_t(index)] = {compact_text(remark.text), 0};
  index_entry(index);
}

void LookAlikeIndex::update(const QList<OtherRemark>& remarks) {
  bool same_students = remarks.size() == remarks_.size();
  for (qsizetype i = 0; same_students && i < remarks.size(); ++i)
    same_students = remarks[i].student_id == remarks_[i].student_id;
  // Many texts changed at once is another term or subject: building anew costs less.
  qsizetype changed = 0;
  for (qsizetype i = 0; same_students && i < remarks.size(); ++i)
    changed += remarks[i].text != remarks_[i].text;
  // With 30 remarks the limit is 7: seven changed texts are replaced one by one, eight cause a
  // rebuild. With fewer than eight remarks the limit is 1.
  if (!same_students || changed > std::max<qsizetype>(1, remarks.size() / 4)) {
    reset(remarks);
    return;
  }
  for (qsizetype i = 0; i < remarks.size(); ++i) {
    if (remarks[i].text != remarks_[i].text) {
      replace(int(i), remarks[i]);
    } else if (remarks[i].label != remarks_[i].label) {
      remarks_[i].label = remarks[i].label;
    }
  }
}

// Returns the entries that look like the compact text, in the order of their numbers. A text
// shorter than LOOK_ALIKE_RUN is looked up whole; a longer one is measured by runs through the
// fingerprints and by its share of trigrams.
std::vector<LookAlikeIndex::Match> LookAlikeIndex::matches(const std::u32string& text) const {
  std::vector<Match> found;
  if (text.empty() || entries_.empty()) return found;
  // Too short to be a remark of its own yet: only the very same text counts.
  if (text.size() < size_t(LOOK_ALIKE_RUN)) {
    if (const auto same = short_texts_.find(text); same != short_texts_.end()) {
      for (int index : same->second) found.push_back({index, int(text.size()), 0, 1.0, true});
    }
    return found;
  }

  const size_t count = entries_.size();
  // The longest shared run with each remark, measured from the fingerprints they share; the part
  // of the text inside the run measured last is not measured again against that remark.
  std::vector<int> run(count, 0), run_at(count, 0), covered_from(count, 0), covered_to(count, 0);
  for (const Print& print : winnow(text)) {
    const auto places = fingerprints_.find(print.hash);
    if (places == fingerprints_.end()) continue;
    for (const auto& [index, their_at] : places->second) {
      const size_t i = size_t(index);
      if (print.at >= covered_from[i] && print.at < covered_to[i]) continue;
      const std::u32string& other = entries_[i].text;
      // Equal hashes are only a hint; comparing the characters keeps a collision from counting as
      // a shared gram.
      if (text.compare(size_t(print.at), GRAM, other, size_t(their_at), GRAM) != 0) continue;
      size_t from = size_t(print.at), their_from = size_t(their_at);
      // Grows the gram to both sides as far as the texts agree. A gram at 12 with 3 equal
      // characters before it and 4 after it gives a run from 9 to 24, 15 characters long.
      while (from > 0 && their_from > 0 && text[from - 1] == other[their_from - 1]) {
        --from;
        --their_from;
      }
      size_t to = size_t(print.at) + GRAM, their_to = size_t(their_at) + GRAM;
      while (to < text.size() && their_to < other.size() && text[to] == other[their_to]) {
        ++to;
        ++their_to;
      }
      covered_from[i] = int(from);
      covered_to[i] = int(to);
      if (int(to - from) > run[i]) {
        run[i] = int(to - from);
        run_at[i] = int(from);
      }
    }
  }

  // Trigrams in common with each remark, through the inverted index.
  const std::vector<std::uint64_t> grams = distinct_trigrams(text);
  std::vector<std::uint32_t> shared(count, 0);
  for (std::uint64_t gram : grams) {
    const auto holders = trigrams_.find(gram);
    if (holders == trigrams_.end()) continue;
    // Both the trigrams and the holders are free of duplicates, so each common trigram adds
    // exactly one.
    for (int index : holders->second) ++shared[size_t(index)];
  }

  for (size_t i = 0; i < count; ++i) {
    const Entry& entry = entries_[i];
    // The text is long here, so a short entry can't be the same text.
    if (entry.text.size() < size_t(LOOK_ALIKE_RUN)) continue;
    // Fingerprints find a shorter run only by chance, so it is reported as 0. identical is left
    // for short texts: a long text that is the same shows as a run over its whole length.
    Match match{int(i), run[i] >= LOOK_ALIKE_RUN ? run[i] : 0, run_at[i], 0, false};
    if (!grams.empty() && entry.trigrams > 0) {
      match.jaccard = double(shared[i]) / double(grams.size() + entry.trigrams - shared[i]);
    }
    if (match.run > 0 || match.jaccard >= LOOK_ALIKE_JACCARD) found.push_back(match);
  }
  return found;
}

std::optional<Likeness> LookAlikeIndex::closest(const QString& text,
                                                std::int64_t except_student) const {
  const std::u32string compact = compact_text(text);
  std::vector<Match> found = matches(compact);
  // An except_student of 0 leaves nobody out.
  if (except_student != 0) {
    std::erase_if(found, [&](const Match& match) {
      return remarks_[match.index].student_id == except_student;
    });
  }
  if (found.empty()) return std::nullopt;
  // The first of equal matches is taken, which is the entry with the lowest number.
  const Match& best = *std::min_element(found.begin(), found.end(), closer);
  return likeness_of(compact, entries_[size_t(best.index)].text, best, true);
}

QList<Likeness> LookAlikeIndex::look_alikes(const QString& text, bool passages) const {
  const std::u32string compact = compact_text(text);
  QList<Likeness> found;
  for (const Match& match : matches(compact))
    found.append(likeness_of(compact, entries_[size_t(match.index)].text, match, passages));
  return found;
}

// The limit bounds the pairs that are returned, while total counts the pairs found. Passages are
// worked out for the returned pairs alone, and a negative limit returns none.
LookAlikePairs look_alike_pairs(const QList<OtherRemark>& remarks, int limit) {
  // Each remark against the ones before it, so each pair is measured once.
  struct Found {
    int first;
    int second;
    LookAlikeIndex::Match match;
  };
  std::vector<Found> found;
  LookAlikeIndex index;
  for (int i = 0; i < remarks.size(); ++i) {
    for (const auto& match : index.matches(compact_text(remarks[i].text))) {
      // The typed text beside the same student's saved remark is no pair.
      if (remarks[match.index].student_id == remarks[i].student_id) continue;
      found.push_back({match.index, i, match});
    }
    // Added after its own query, so a remark never matches itself. Since the remarks are added in
    // order, an entry's number is also its position in `remarks`.
    index.add(remarks[i]);
  }
  const auto order = [](const Found& a, const Found& b) {
    if (closer(a.match, b.match)) return true;
    if (closer(b.match, a.match)) return false;
    // Partial sorting doesn't keep the order of equal elements, so ties are settled by position
    // and the same input gives the same list.
    return std::pair(a.second, a.first) < std::pair(b.second, b.first);
  };
  const size_t shown = std::min(found.size(), size_t(std::max(limit, 0)));
  std::partial_sort(found.begin(), found.begin() + std::ptrdiff_t(shown), found.end(), order);
  LookAlikePairs pairs;
  pairs.total = qsizetype(found.size());
  for (size_t k = 0; k < shown; ++k) {
    const Found& f = found[k];
    // The later remark was the one queried and run_at counts in its text, so it has to be the
    // first argument.
    pairs.closest.append(
        {f.first, f.second,
         likeness_of(index.compact(f.second), index.compact(f.first), f.match, true)});
    pairs.closest.back().likeness.index = f.first;
  }
  return pairs;
}

QString likeness_text(const Likeness& likeness) {
  const qsizetype length = QStringView(likeness.shared).toUcs4().size();
  QString passage = likeness.shared;
  constexpr qsizetype SHOWN = 24;
  if (length > SHOWN) {
    // Cut in code points, so a surrogate pair is never split. Of a passage of 30 characters 24 are
    // shown, but the measure still says 30.
    const QList<uint> units = QStringView(passage).toUcs4();
    passage = QString::fromUcs4(reinterpret_cast<const char32_t*>(units.constData()), SHOWN) +
              QStringLiteral("…");
  }
  // The length is tested first, so a long identical remark shows its number of characters and only
  // a short one is called the same remark. Otherwise the trigram share is rounded: 0.456 reads as
  // 46%.
  const QString measure =
      length >= LOOK_ALIKE_RUN ? QStringLiteral("（同じ文が%1文字）").arg(length)
      : likeness.identical
          ? QStringLiteral("（同じ所見）")
          : QStringLiteral("（文字の重なり %1%）").arg(int(likeness.jaccard * 100 + 0.5));
  return QStringLiteral("「") + passage + QStringLiteral("」") + measure;
}

}  // namespace fumidori
