// " 3. 所見編集・最終入力欄 ": the remark of the chosen student, term and subject, its live checks
// (expressions, look-alike remarks, length) and the tall save button.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "assistant/name_masking.h"
#include "editing/frames.h"
#include "review/look_alike.h"
#include "review/wording_rules.h"

class QHBoxLayout;
class QLabel;
class QTimer;
class QPlainTextEdit;
class QPushButton;

namespace fumidori {

class Desktop;
class FramePreviewDialog;
class SuggestionBar;
struct Suggestion;
class Session;
class StoreError;
class UnsavedGuard;

class RemarkEditor : public QWidget {
  Q_OBJECT

 public:
  RemarkEditor(Session& session, Desktop& desktop, UnsavedGuard& guard,
               const QList<WordingRule>& wording_rules, const Frames& frames,
               QWidget* parent = nullptr);

  // The remark of the session's student, term and subject, read from the file.
  void load_saved_shoken();
  // The editor takes typing only when the remark was read and the data file can be written.
  void apply_read_only();
  // Saves the text under the session's key; the selectors then move on (Session::remarkSaved).
  void save_shoken();
  // Empties the editor when no remark is chosen: not an edit.
  void clear_editor();
  void on_text_modified();
  // Text from elsewhere (a phrase, the assistant's proposal) at the insertion cursor; a selection
  // there is not replaced.
  void insert_into_editor(const QString& text);
  void check_ng_words(const QString& text);
  // The class's look-alike remarks: the live line and the list of every pair.
  void check_look_alike(const QString& text);
  void show_look_alike_pairs();
  // What a reviewer would mark: the live line and the class's list ("✍ 校閲の一覧").
  void check_proofreading(const QString& text);
  // The proofreading reads sentences with the analyser, whose dictionary is opened at its first
  // use: the window starts these checks once it is on screen (or the teacher's first edit does).
  void start_language_checks();
  void show_proofreading_list();
  // The reviewers' open suggestions for the remark, above the text.
  void refresh_suggestions();
  // "採用": the proposal replaces the remark (the unsaved-change guard asks first) and is saved as
  // usual; "見送り" keeps it as declined.
  void accept_suggestion(const Suggestion& suggestion);
  void decline_suggestion(const Suggestion& suggestion);

  // The saved remarks of the class for the term and subject, every student's (the selectors read
  // them with the status list). The look-alike index follows them entry by entry while the class,
  // term and subject stay.
  void set_class_remarks(const QList<OtherRemark>& remarks);
  const LookAlikeIndex& look_alike_index() const { return look_alike_index_; }
  // The school's own wording rules, checked after the listed expressions.
  void set_wording_rules(const QList<WordingRule>& rules);
  const QList<WordingRule>& wording_rules() const { return wording_rules_; }
  // The report card's frames (字数 × 行数) per school type and subject.
  void set_frames(const Frames& frames);
  // A button of another panel at the end of the row under the editor (views of the whole class).
  void add_to_strip(QWidget* widget);
  // "🔲 枠で確認": the remark in the frame of the chosen subject.
  void show_frame_preview();
  // The editor's font follows the window's text size.
  void set_text_size(int points);
  // The count and check lines for the editor's text, without marking an edit. For a text longer
  // than any remark (LONG_TEXT), the look-alike, proofreading and frame lines follow once the
  // typing pauses, so that no keystroke waits for them.
  void refresh_live_checks();
  static constexpr qsizetype LONG_TEXT = 5000;  // UTF-16 units

 signals:
  // The chosen remark was read (readable) or could not be (the teacher was told).
  void remarkLoaded(bool readable);
  // A student chosen in the look-alike list.
  void studentRequested(std::int64_t student_id);
  // A suggestion was accepted or declined: the status list's marks change.
  void suggestionsAnswered();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Stores the editor's text under the session's key; false when the file refused (a box said so).
  bool store_editor_text();
  // Fills the editor by program: not an edit.
  void set_editor_text(const QString& text);
  // The editor's text, stripped.
  QString editor_text() const;
  // The text in the editor as a remark of the class's lists, while it is not saved.
  std::optional<OtherRemark> unsaved_remark() const;
  // The class's names, for another student's name in a remark.
  QList<PersonName> class_names() const;
  // The frame of the session's school type and subject; none (0 characters) when not set.
  Frame current_frame() const;
  // The look-alike, proofreading and frame lines of the text.
  void refresh_text_checks(const QString& text);
  void report_store_error(const QString& what, const StoreError& error);

  Session& session_;
  Desktop& desktop_;
  UnsavedGuard& guard_;
  QList<WordingRule> wording_rules_;
  QLabel* lbl_ng_warning_ = nullptr;
  QLabel* lbl_look_alike_ = nullptr;
  QLabel* lbl_proofreading_ = nullptr;
  SuggestionBar* suggestion_bar_ = nullptr;
  QPlainTextEdit* text_shoken_ = nullptr;
  QPushButton* btn_save_tall_ = nullptr;
  QLabel* lbl_char_count_ = nullptr;
  QPushButton* btn_look_alikes_ = nullptr;
  QPushButton* btn_proofreading_ = nullptr;
  QLabel* lbl_frame_ = nullptr;
  QHBoxLayout* strip_row_ = nullptr;
  QPushButton* btn_frame_preview_ = nullptr;
  QPointer<FramePreviewDialog> frame_preview_;
  QTimer* long_text_checks_ = nullptr;
  Frames frames_;
  bool filling_editor_ = false;
  bool language_checks_started_ = false;
  // The remark of the chosen key could not be read: the editor does not hold it.
  bool editor_unreadable_ = false;
  // The editor's text as loaded or last saved (stripped): what "changed" is measured against.
  QString baseline_text_;
  // The saved remarks of the class, and their index (the student in the editor is passed over
  // when it is asked).
  QList<OtherRemark> class_remarks_;
  LookAlikeIndex look_alike_index_;
};

}  // namespace fumidori
