// Look-alike remarks: parents compare report cards, and two pupils of one class must not get the
// same remark. A text is compared with the class's other remarks of the same term and subject.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fumidori {

// Two remarks look alike when they share a run of this many characters (blanks and line breaks
// ignored) ...
inline constexpr int LOOK_ALIKE_RUN = 20;
// ... or when the Jaccard similarity of their sets of character trigrams is at least this.
inline constexpr double LOOK_ALIKE_JACCARD = 0.6;

struct OtherRemark {
  std::int64_t student_id = 0;
  QString label;  // "3番 山田花子"
  QString text;
};

struct Likeness {
  int index = -1;      // into the remarks compared with
  QString shared;      // the longest run the two texts share (blanks removed)
  double jaccard = 0;  // trigram similarity, 0 to 1
  bool look_alike() const;
};

// The text as compared: every white-space character removed, as code points.
std::u32string compact_text(const QString& text);

// The measure of two texts (the index is left at -1).
Likeness compare_remarks(const QString& a, const QString& b);

// The class's other remarks, indexed once so that each keystroke costs well under a millisecond.
class LookAlikeIndex {
 public:
  void reset(const QList<OtherRemark>& remarks);
  const QList<OtherRemark>& remarks() const { return remarks_; }
  // The closest look-alike of the text, if any: the longest shared run first, then similarity.
  std::optional<Likeness> closest(const QString& text) const;
  // Every remark the text looks like, in the order of the remarks. Without `passages`, a remark
  // that is only similar (no long run) gets no shared passage: finding it costs more than the
  // rest of the check.
  QList<Likeness> look_alikes(const QString& text, bool passages = true) const;

 private:
  struct Entry {
    std::u32string text;
    std::unordered_set<std::uint64_t> trigrams;
  };
  QList<OtherRemark> remarks_;
  std::vector<Entry> entries_;
  // Hash of every LOOK_ALIKE_RUN-long window -> (entry, position).
  std::unordered_multimap<std::uint64_t, std::pair<int, int>> windows_;
};

struct LookAlikePair {
  int first = -1;
  int second = -1;
  Likeness likeness;
};

// Every look-alike pair among the remarks, closest first.
QList<LookAlikePair> look_alike_pairs(const QList<OtherRemark>& remarks);

// "「最後まで粘り強く取り組み」（同じ文が23文字）" or "（文字の重なり 72%）": the passage and the
// measure.
QString likeness_text(const Likeness& likeness);

}  // namespace fumidori
