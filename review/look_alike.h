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
  int index = -1;          // into the remarks compared with
  QString shared;          // the longest run the two texts share (blanks removed)
  double jaccard = 0;      // trigram similarity, 0 to 1
  bool identical = false;  // the same text, however short
  bool look_alike() const;
};

// The text as compared: every white-space character removed, as code points.
std::u32string compact_text(const QString& text);

// The measure of two texts (the index is left at -1).
Likeness compare_remarks(const QString& a, const QString& b);

// The class's other remarks, indexed once so that each keystroke costs well under a millisecond,
// also for a class of a thousand remarks written from the same stock of phrases.
//
// Shared runs are found from winnowed fingerprints (the smallest hash of each 13 consecutive
// 8-character grams, so every run of 20 shares one) and measured along their diagonal; where a
// text repeats itself, a few places per fingerprint are kept and a part of the text already inside
// a measured run is not measured again, so a run's length may be found a little short. Trigram
// similarity is counted through an inverted index.
class LookAlikeIndex {
 public:
  void reset(const QList<OtherRemark>& remarks);
  void add(const OtherRemark& remark);
  // One remark changed (a save): only its entry is indexed again.
  void replace(int index, const OtherRemark& remark);
  // The class's remarks as read again: where only some texts or labels changed, those entries
  // are updated; another set of students (a class, term or subject chosen) is indexed anew.
  void update(const QList<OtherRemark>& remarks);
  const QList<OtherRemark>& remarks() const { return remarks_; }
  // How many times the whole index was built (reset, or an update that had to start over).
  int rebuilds() const { return rebuilds_; }
  // The closest look-alike of the text, if any: the longest shared run first, then similarity.
  // The remark of `except_student` (the one being edited) is passed over.
  std::optional<Likeness> closest(const QString& text, std::int64_t except_student = 0) const;
  // Every remark the text looks like, in the order of the remarks. Without `passages`, a remark
  // that is only similar (no long run) gets no shared passage: finding it costs more than the
  // rest of the check.
  QList<Likeness> look_alikes(const QString& text, bool passages = true) const;

  // A remark the text looks like, before any passage is cut out.
  struct Match {
    int index = -1;
    int run = 0;     // the longest shared run found, in characters
    int run_at = 0;  // where it starts in the text
    double jaccard = 0;
    bool identical = false;
  };
  std::vector<Match> matches(const std::u32string& compact) const;
  const std::u32string& compact(int index) const { return entries_[size_t(index)].text; }

 private:
  struct Entry {
    std::u32string text;
    std::uint32_t trigrams = 0;  // distinct
  };
  // Files the entry's text under `index` in the inverted indexes, or takes it out of them.
  void index_entry(int index);
  void unindex_entry(int index);
  QList<OtherRemark> remarks_;
  std::vector<Entry> entries_;
  // Fingerprint -> (entry, position), a few places per entry.
  std::unordered_map<std::uint64_t, std::vector<std::pair<int, int>>> fingerprints_;
  // Trigram -> the entries that hold it.
  std::unordered_map<std::uint64_t, std::vector<int>> trigrams_;
  // Texts too short for a run of their own, by text: only the same text is a look-alike.
  std::unordered_map<std::u32string, std::vector<int>> short_texts_;
  int rebuilds_ = 0;
};

struct LookAlikePair {
  int first = -1;
  int second = -1;
  Likeness likeness;
};

struct LookAlikePairs {
  QList<LookAlikePair> closest;  // closest first, at most the limit asked for
  qsizetype total = 0;           // every look-alike pair of the remarks
};

// The look-alike pairs among the remarks, closest first; passages only for those returned. Two
// remarks of the same student (the saved one and the text being typed) are no pair.
LookAlikePairs look_alike_pairs(const QList<OtherRemark>& remarks, int limit);

// "「最後まで粘り強く取り組み」（同じ文が23文字）", "（文字の重なり 72%）" or, for a short remark
// written twice, "「よく頑張りました。」（同じ所見）": the passage and the measure.
QString likeness_text(const Likeness& likeness);

}  // namespace fumidori
