#include "review/look_alike.h"

#include <QStringView>
#include <algorithm>

namespace fumidori {

namespace {

std::unordered_set<std::uint64_t> trigrams_of(const std::u32string& text) {
  std::unordered_set<std::uint64_t> set;
  if (text.size() < 3) return set;
  set.reserve(text.size());
  for (size_t i = 0; i + 3 <= text.size(); ++i) {
    set.insert((std::uint64_t(text[i]) << 42) | (std::uint64_t(text[i + 1]) << 21) | text[i + 2]);
  }
  return set;
}

double jaccard(const std::unordered_set<std::uint64_t>& a,
               const std::unordered_set<std::uint64_t>& b) {
  if (a.empty() || b.empty()) return 0;
  const auto& small = a.size() <= b.size() ? a : b;
  const auto& large = a.size() <= b.size() ? b : a;
  size_t shared = 0;
  for (std::uint64_t t : small) shared += large.count(t);
  return double(shared) / double(a.size() + b.size() - shared);
}

// Polynomial hash of a window; windows are rolled with the same base.
constexpr std::uint64_t BASE = 1'000'003;

std::uint64_t power_of_base(int n) {
  std::uint64_t p = 1;
  for (int i = 0; i < n; ++i) p *= BASE;
  return p;
}

template <typename Visit>
void for_each_window(const std::u32string& text, Visit visit) {
  if (text.size() < size_t(LOOK_ALIKE_RUN)) return;
  static const std::uint64_t top = power_of_base(LOOK_ALIKE_RUN - 1);
  std::uint64_t hash = 0;
  for (int i = 0; i < LOOK_ALIKE_RUN; ++i) hash = hash * BASE + text[i];
  visit(hash, 0);
  for (size_t i = LOOK_ALIKE_RUN; i < text.size(); ++i) {
    hash = (hash - text[i - LOOK_ALIKE_RUN] * top) * BASE + text[i];
    visit(hash, int(i - LOOK_ALIKE_RUN + 1));
  }
}

// The longest common run of two texts (dynamic programming; used once per reported pair).
std::u32string longest_common_run(const std::u32string& a, const std::u32string& b) {
  std::vector<int> previous(b.size() + 1, 0), current(b.size() + 1, 0);
  int best = 0;
  size_t best_end = 0;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      current[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : 0;
      if (current[j] > best) {
        best = current[j];
        best_end = i;
      }
    }
    std::swap(previous, current);
  }
  return a.substr(best_end - best, best);
}

QString to_qstring(const std::u32string& text) {
  return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

bool closer(const Likeness& a, const Likeness& b) {
  if (a.shared.size() != b.shared.size()) return a.shared.size() > b.shared.size();
  return a.jaccard > b.jaccard;
}

}  // namespace

bool Likeness::look_alike() const {
  return QStringView(shared).toUcs4().size() >= LOOK_ALIKE_RUN || jaccard >= LOOK_ALIKE_JACCARD;
}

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
  likeness.jaccard = jaccard(trigrams_of(ca), trigrams_of(cb));
  likeness.shared = to_qstring(longest_common_run(ca, cb));
  return likeness;
}

void LookAlikeIndex::reset(const QList<OtherRemark>& remarks) {
  remarks_ = remarks;
  entries_.clear();
  windows_.clear();
  entries_.reserve(size_t(remarks.size()));
  for (int i = 0; i < remarks.size(); ++i) {
    Entry entry{compact_text(remarks[i].text), {}};
    entry.trigrams = trigrams_of(entry.text);
    for_each_window(entry.text, [&](std::uint64_t hash, int at) {
      windows_.emplace(hash, std::pair{i, at});
    });
    entries_.push_back(std::move(entry));
  }
}

std::optional<Likeness> LookAlikeIndex::closest(const QString& text) const {
  std::optional<Likeness> best;
  for (const Likeness& likeness : look_alikes(text, false)) {
    if (!best || closer(likeness, *best)) best = likeness;
  }
  if (best && best->shared.isEmpty()) {
    best->shared =
        to_qstring(longest_common_run(compact_text(text), entries_[size_t(best->index)].text));
  }
  return best;
}

QList<Likeness> LookAlikeIndex::look_alikes(const QString& text, bool passages) const {
  const std::u32string compact = compact_text(text);
  // Too short to be a remark of its own yet: nothing to compare.
  if (compact.size() < size_t(LOOK_ALIKE_RUN) || entries_.empty()) return {};

  // The longest shared run with each remark, found from its equal windows.
  std::vector<size_t> run(entries_.size(), 0);
  std::vector<size_t> run_at(entries_.size(), 0);
  for_each_window(compact, [&](std::uint64_t hash, int at) {
    const auto [begin, end] = windows_.equal_range(hash);
    for (auto it = begin; it != end; ++it) {
      const auto [index, their_at] = it->second;
      const std::u32string& other = entries_[size_t(index)].text;
      // Only from the start of a shared run, so each run is measured once.
      if (at > 0 && their_at > 0 && compact[size_t(at - 1)] == other[size_t(their_at - 1)])
        continue;
      size_t length = 0;
      while (size_t(at) + length < compact.size() && size_t(their_at) + length < other.size() &&
             compact[size_t(at) + length] == other[size_t(their_at) + length]) {
        ++length;
      }
      if (length >= size_t(LOOK_ALIKE_RUN) && length > run[size_t(index)]) {
        run[size_t(index)] = length;
        run_at[size_t(index)] = size_t(at);
      }
    }
  });

  const auto trigrams = trigrams_of(compact);
  QList<Likeness> found;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].text.size() < size_t(LOOK_ALIKE_RUN)) continue;
    Likeness likeness;
    likeness.index = int(i);
    likeness.jaccard = jaccard(trigrams, entries_[i].trigrams);
    if (run[i] > 0) likeness.shared = to_qstring(compact.substr(run_at[i], run[i]));
    if (!likeness.look_alike()) continue;
    if (passages && likeness.shared.isEmpty()) {
      likeness.shared = to_qstring(longest_common_run(compact, entries_[i].text));
    }
    found.append(likeness);
  }
  return found;
}

QList<LookAlikePair> look_alike_pairs(const QList<OtherRemark>& remarks) {
  QList<LookAlikePair> pairs;
  LookAlikeIndex index;
  index.reset(remarks);
  for (int i = 0; i < remarks.size(); ++i) {
    // The measure is symmetric: each pair once, from its second remark.
    for (const Likeness& likeness : index.look_alikes(remarks[i].text)) {
      if (likeness.index < i) pairs.append({likeness.index, i, likeness});
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const LookAlikePair& a, const LookAlikePair& b) {
    return closer(a.likeness, b.likeness);
  });
  return pairs;
}

QString likeness_text(const Likeness& likeness) {
  const qsizetype length = QStringView(likeness.shared).toUcs4().size();
  QString passage = likeness.shared;
  constexpr qsizetype SHOWN = 24;
  if (length > SHOWN) {
    const QList<uint> units = QStringView(passage).toUcs4();
    passage = QString::fromUcs4(reinterpret_cast<const char32_t*>(units.constData()), SHOWN) +
              QStringLiteral("…");
  }
  const QString measure =
      length >= LOOK_ALIKE_RUN
          ? QStringLiteral("（同じ文が%1文字）").arg(length)
          : QStringLiteral("（文字の重なり %1%）").arg(int(likeness.jaccard * 100 + 0.5));
  return QStringLiteral("「") + passage + QStringLiteral("」") + measure;
}

}  // namespace fumidori
