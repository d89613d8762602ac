/*
 * Shows one student's notes and lets the user keep, change and remove them. The session's signals
 * lead to follow_selection(), which reloads at once when the tab is visible and otherwise sets
 * stale_, so that showEvent() reloads later. reload_notes() fills notes_ and the tree together;
 * each row carries its note's id, by which selected_note() finds the note again. editing_ is 0
 * while the field holds a new note and the note's id during an edit, and decides whether
 * keep_note() adds or updates. Each successful write asks for a backup and then reloads.
 */
#include "notes/ui/notes_panel.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "assistant/name_masking.h"
#include "notes/ui/notes_overview.h"
#include "review/proofreading.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/theme.h"

namespace fumidori {

namespace {

// The two labels of btn_keep_: KEEP while editing_ is 0, KEEP_EDITED during an edit.
const QString KEEP = QStringLiteral("＋ 残す");
const QString KEEP_EDITED = QStringLiteral("✔ 直して残す");

}  // namespace

NotesPanel::NotesPanel(Session& session, Desktop& desktop, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop) {
  setObjectName(QStringLiteral("tab_notes"));
  // A QWidget subclass paints a style sheet's background only with this attribute set.
  setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 5, 0, 0);
  column->setSpacing(4);

  lbl_student_ = new QLabel;
  lbl_student_->setObjectName(QStringLiteral("lbl_note_student"));
  lbl_student_->setFont(ui_font(9, true));
  column->addWidget(lbl_student_);

  auto* entry_row = new QHBoxLayout;
  entry_row->setSpacing(3);
  combo_subject_ = new QComboBox;
  combo_subject_->setObjectName(QStringLiteral("combo_note_subject"));
  combo_subject_->setAccessibleDescription(QStringLiteral("タネの教科・領域"));
  // The note itself gets the width.
  combo_subject_->setMaximumWidth(120);
  entry_row->addWidget(combo_subject_);
  date_note_ = new QDateEdit(QDate::currentDate());
  date_note_->setObjectName(QStringLiteral("date_note"));
  date_note_->setAccessibleName(QStringLiteral("タネの日付"));
  date_note_->setCalendarPopup(true);
  date_note_->setDisplayFormat(QStringLiteral("M/d"));
  // The field inside the date box is what a screen reader lands on.
  if (auto* field = date_note_->findChild<QLineEdit*>())
    field->setAccessibleName(QStringLiteral("タネの日付"));
  entry_row->addWidget(date_note_);
  entry_note_ = new QLineEdit;
  session_.writes(entry_note_);
  entry_note_->setObjectName(QStringLiteral("entry_note"));
  entry_note_->setAccessibleName(QStringLiteral("タネ（見たこと・気づいたこと）"));
  entry_note_->setPlaceholderText(
      QStringLiteral("見たこと・気づいたこと（Enterで残す。最後に #タグ も付けられます）"));
  // The limit counts characters (code points) and keep_note checks it; the field's own limit
  // counts UTF-16 units, so it only stops what could never be kept.
  entry_note_->setMaxLength(2 * MAX_NOTE_LENGTH);
  connect(entry_note_, &QLineEdit::returnPressed, this, [this] { keep_note(); });
  entry_row->addWidget(entry_note_, 1);
  btn_keep_ = new QPushButton(KEEP);
  session_.writes(btn_keep_);
  btn_keep_->setObjectName(QStringLiteral("btn_keep_note"));
  connect(btn_keep_, &QPushButton::clicked, this, [this] { keep_note(); });
  entry_row->addWidget(btn_keep_);
  btn_cancel_edit_ = new QPushButton(QStringLiteral("やめる"));
  btn_cancel_edit_->setObjectName(QStringLiteral("btn_cancel_note_edit"));
  btn_cancel_edit_->setAccessibleName(QStringLiteral("タネを直すのをやめる"));
  btn_cancel_edit_->hide();
  connect(btn_cancel_edit_, &QPushButton::clicked, this, [this] { stop_editing(); });
  entry_row->addWidget(btn_cancel_edit_);
  column->addLayout(entry_row);

  tree_notes_ = new QTreeWidget;
  tree_notes_->setObjectName(QStringLiteral("tree_notes"));
  tree_notes_->setAccessibleName(QStringLiteral("この児童・生徒のタネ（新しい順）"));
  tree_notes_->setHeaderLabels({QStringLiteral("日付"), QStringLiteral("教科"),
                                QStringLiteral("メモ"), QStringLiteral("タグ")});
  tree_notes_->setRootIsDecorated(false);
  tree_notes_->setWordWrap(true);
  tree_notes_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
  // Otherwise the tag column, being last, would share the spare width meant for the note's text.
  tree_notes_->header()->setStretchLastSection(false);
  connect(tree_notes_, &QTreeWidget::itemDoubleClicked, this, [this] { edit_selected_note(); });
  column->addWidget(tree_notes_, 1);

  auto* buttons = new QHBoxLayout;
  auto* btn_edit = new QPushButton(QStringLiteral("✏️ 直す"));
  session_.writes(btn_edit);
  btn_edit->setObjectName(QStringLiteral("btn_edit_note"));
  btn_edit->setAccessibleName(QStringLiteral("選んだタネを直す"));
  connect(btn_edit, &QPushButton::clicked, this, [this] { edit_selected_note(); });
  buttons->addWidget(btn_edit);
  auto* btn_delete = new QPushButton(QStringLiteral("🗑 消す"));
  session_.writes(btn_delete);
  btn_delete->setObjectName(QStringLiteral("btn_delete_note"));
  btn_delete->setAccessibleName(QStringLiteral("選んだタネを消す"));
  connect(btn_delete, &QPushButton::clicked, this, [this] { delete_selected_note(); });
  buttons->addWidget(btn_delete);
  buttons->addStretch(1);
  auto* btn_overview = new QPushButton(QStringLiteral("📒 タネの一覧"));
  btn_overview->setObjectName(QStringLiteral("btn_notes_overview"));
  connect(btn_overview, &QPushButton::clicked, this, [this] { open_overview(); });
  buttons->addWidget(btn_overview);
  column->addLayout(buttons);

  // The field shows no year: it is the file's school year, whatever today's calendar year is.
  connect(date_note_, &QDateEdit::editingFinished, this, [this] { fit_day_to_year(); });
  connect(&session_, &Session::schoolYearChanged, this, [this] { fit_day_to_year(); });
  connect(&session_, &Session::selectionChanged, this, [this] { follow_selection(); });
  connect(&session_, &Session::dataReplaced, this, [this] { follow_selection(); });
  fit_day_to_year();
  // These two calls come last because they use the widgets built above. The panel is not visible
  // yet, so this one fills the subjects and leaves the notes to the first showEvent().
  follow_selection();
}

// Without a school year (0 or less) the shown date is taken as it is. Otherwise only its month and
// day count, and the result can be invalid for a day the school year lacks, such as 29 February;
// callers check isValid().
QDate NotesPanel::typed_day() const {
  const QDate shown = date_note_->date();
  if (session_.school_year() <= 0) return shown;
  return day_in_school_year(shown.month(), shown.day(), session_.school_year());
}

// An invalid day leaves the field alone, so that keep_note() can refuse it with a box. setDate()
// does not emit editingFinished, so this does not call itself again.
void NotesPanel::fit_day_to_year() {
  const QDate day = typed_day();
  if (day.isValid() && day != date_note_->date()) date_note_->setDate(day);
}

void NotesPanel::follow_selection() {
  // The subjects of the class's school type; the editor's subject chosen where it is one.
  const QString type =
      session_.chosen_class() ? session_.chosen_class()->school_type : SCHOOL_ELEMENTARY;
  // The list is refilled only when the school type changes, or on the first call while it is still
  // empty; a refill would otherwise lose the chosen subject at every change of student.
  if (type != school_type_ || combo_subject_->count() == 0) {
    school_type_ = type;
    combo_subject_->clear();
    combo_subject_->addItems(note_subjects(type));
  }
  // Read when the tab is in sight: a save moving on to the next student does not wait for it.
  // Read first: a note being edited of another student is left, and the subject then follows.
  if (isVisible()) {
    reload_notes();
  } else {
    stale_ = true;
  }
  // During an edit the subject belongs to the note being changed, so the session's subject must
  // not replace it.
  if (editing_ == 0) {
    const int subject = combo_subject_->findText(session_.subject());
    if (subject >= 0) combo_subject_->setCurrentIndex(subject);
  }
}

void NotesPanel::showEvent(QShowEvent* event) {
  if (stale_) reload_notes();
  QWidget::showEvent(event);
}

void NotesPanel::reload_notes() {
  stale_ = false;
  const StudentRow* student = session_.student();
  // Taken before the clearing below, since selected_note() needs both the tree's current row and
  // notes_. 0 stands for no selection.
  const std::int64_t selected = selected_note() ? selected_note()->id : 0;
  tree_notes_->clear();
  notes_.clear();
  if (student == nullptr) {
    lbl_student_->setText(QStringLiteral("児童・生徒を選ぶと、その子のタネがここに並びます。"));
    stop_editing(true);
    return;
  }
  lbl_student_->setText(QStringLiteral("📒 ") + student->student_name +
                        QStringLiteral(" さんのタネ（新しい順）"));
  try {
    notes_ = load_notes(session_.data(), student->id);
  } catch (const StoreError& e) {
    // notes_ and the tree were already emptied, so no other student's notes stay in sight under
    // this name. The typed text is kept.
    stop_editing(true);
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("所見のタネを読み込めませんでした。"), e));
    return;
  }
  // The note being edited belongs to the student it was taken from; with another student chosen
  // what the field holds stays there, to be kept as a new note or cleared.
  if (std::none_of(notes_.cbegin(), notes_.cend(),
                   [this](const Note& n) { return n.id == editing_; })) {
    // With no edit under way this returns at once, so a new note being typed is not touched by a
    // reload.
    stop_editing(true);
  }
  QList<PersonName> roster;
  for (const StudentRow& s : session_.students()) roster.append({s.id, s.student_name});
  for (const Note& note : notes_) {
    auto* item = new QTreeWidgetItem(tree_notes_);
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(note.id));
    item->setText(0, note.day.toString(QStringLiteral("yyyy/MM/dd")));
    item->setText(1, note.subject);
    item->setText(2, note.text);
    item->setText(3, note.tag);
    // A note about this child that names another: not to be copied into this child's remark.
    const QList<ProofFinding> others = other_student_names(note.text, roster, student->id);
    if (!others.isEmpty()) {
      QStringList why;
      for (const ProofFinding& f : others) why << f.text;
      // The mark goes into the row only; notes_ keeps the plain text, so editing the note does not
      // bring the mark into the field.
      item->setText(2, QStringLiteral("⚠ ") + note.text);
      item->setForeground(2, QColor(COLOR_WARN));
      item->setToolTip(
          2, why.join(QLatin1Char('\n')) + QStringLiteral("\nこのまま所見に写さないでください。"));
    }
    // The selection is put back by id, as the rows are new. A note that is gone matches no row.
    if (note.id == selected) tree_notes_->setCurrentItem(item);
  }
  tree_notes_->resizeColumnToContents(0);
  tree_notes_->resizeColumnToContents(1);
}

// The pointer leads into notes_ and holds only until the next reload_notes(); copy the note if it
// is needed beyond that.
const Note* NotesPanel::selected_note() const {
  const QTreeWidgetItem* item = tree_notes_->currentItem();
  if (item == nullptr) return nullptr;
  const std::int64_t id = item->data(0, Qt::UserRole).toLongLong();
  for (const Note& n : notes_) {
    if (n.id == id) return &n;
  }
  return nullptr;
}

bool NotesPanel::keep_note() {
  const StudentRow* student = session_.student();
  const auto [text, tag] = split_tag(entry_note_->text());
  // Nothing to keep is no error: Enter in an empty field returns false without a box.
  if (student == nullptr || text.isEmpty()) return false;
  // Only the text without its tag is counted. The field lets through twice the limit in UTF-16
  // units, so a note in ordinary kanji, one unit each, can still be too long here; 𠮷 takes two
  // units but counts once.
  if (count_code_points(text) > MAX_NOTE_LENGTH) {
    desktop_.warning(
        this, QStringLiteral("所見のタネ"),
        QStringLiteral("タネが長すぎます（%1字まで）。入力した文はそのまま残っています。")
            .arg(MAX_NOTE_LENGTH));
    return false;
  }
  const QDate day = typed_day();
  if (!day.isValid()) {
    desktop_.warning(this, QStringLiteral("所見のタネ"),
                     QStringLiteral("この年度にない日付です。日付を選び直してください。"));
    return false;
  }
  // An id of 0 marks a new note for add_note(); any other id is the note update_note() overwrites.
  Note note{editing_, student->id, day, combo_subject_->currentText(), text, tag};
  try {
    if (editing_ != 0) {
      if (!update_note(session_.data(), note)) {
        desktop_.warning(this, QStringLiteral("所見のタネ"),
                         QStringLiteral("直そうとしたタネは、もうありません。新しいタネとして残す"
                                        "ときは、もう一度「＋ 残す」を押してください。"));
        // Sets editing_ to 0 but leaves the text, so the next press adds it as a new note, as the
        // box has just said.
        stop_editing(true);
        reload_notes();
        return false;
      }
    } else {
      add_note(session_.data(), note);
    }
  } catch (const StoreError& e) {
    // editing_ and the field are left as they were, so pressing the button again repeats the same
    // add or update.
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("所見のタネを保存できませんでした。入力した文は"
                                                   "そのまま残っています。"),
                                    e));
    return false;
  }
  BackupQueue::instance().request(session_.data(), QStringLiteral("save"));
  // The next note most likely happened the same day; the field shows it as it was kept.
  if (editing_ == 0) date_note_->setDate(day);
  // Must follow the check of editing_ above, because it resets it: after an edit the field would
  // then take the edited note's day instead of the one set aside.
  stop_editing();
  // For a new note stop_editing() returned without clearing, so the field is emptied here.
  entry_note_->clear();
  reload_notes();
  return true;
}

void NotesPanel::edit_selected_note() {
  const Note* note = selected_note();
  if (note == nullptr) return;
  // What the next new note gets again once this edit is done.
  if (editing_ == 0) {
    // Set aside only on entering an edit, not when moving from one note to another. With 5/10 in
    // the field, editing a note of 4/20 and then one of 4/25 still brings back 5/10 at the end.
    day_before_edit_ = date_note_->date();
    subject_before_edit_ = combo_subject_->currentText();
  }
  editing_ = note->id;
  const int subject = combo_subject_->findText(note->subject);
  // setCurrentText() on a list that cannot be typed into ignores a text it does not hold, so a
  // subject missing from this school type's list is added first.
  if (subject < 0) combo_subject_->addItem(note->subject);
  combo_subject_->setCurrentText(note->subject);
  date_note_->setDate(note->day);
  // Puts the tag back in the form keep_note() splits off again: the text 手を挙げた with the tag 発言
  // becomes "手を挙げた #発言".
  entry_note_->setText(note->text +
                       (note->tag.isEmpty() ? QString() : QStringLiteral(" #") + note->tag));
  btn_keep_->setText(KEEP_EDITED);
  btn_cancel_edit_->show();
  entry_note_->setFocus(Qt::OtherFocusReason);
}

// Returns at once when no edit is under way, so callers need not check, and a new note's text, day
// and subject stay as typed. After an edit the day and subject set aside come back even when the
// text is kept.
void NotesPanel::stop_editing(bool keep_text) {
  if (editing_ == 0) return;
  editing_ = 0;
  if (!keep_text) entry_note_->clear();
  date_note_->setDate(day_before_edit_);
  const int subject = combo_subject_->findText(subject_before_edit_);
  // The subject set aside may be missing if the list was refilled for another school type
  // meanwhile; the current choice then stays.
  if (subject >= 0) combo_subject_->setCurrentIndex(subject);
  btn_keep_->setText(KEEP);
  btn_cancel_edit_->hide();
}

void NotesPanel::delete_selected_note() {
  const Note* note = selected_note();
  if (note == nullptr) return;
  // A copy, because a reload while the question is open would leave the pointer into notes_
  // dangling, and the id is needed afterwards.
  const Note gone = *note;
  if (!desktop_.question(this, QStringLiteral("所見のタネの削除"),
                         QStringLiteral("このタネを消しますか？\n\n") +
                             gone.day.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ') +
                             gone.subject + QStringLiteral("：") + gone.text)) {
    return;
  }
  try {
    delete_note(session_.data(), gone.id);
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("所見のタネを消せませんでした。"), e));
    return;
  }
  // Before the reload, which would otherwise find the edited note missing and end the edit with
  // the removed note's text still in the field.
  if (editing_ == gone.id) stop_editing();
  BackupQueue::instance().request(session_.data(), QStringLiteral("save"));
  reload_notes();
}

// Reads the store afresh instead of using the panel's list, so it does not depend on the tab
// having been shown. Empty when no student is chosen or, after the box, when reading failed.
QString memo_from_notes(const Session& session, Desktop& desktop, QWidget* parent) {
  const StudentRow* student = session.student();
  if (student == nullptr) return {};
  const QString type =
      session.chosen_class() ? session.chosen_class()->school_type : SCHOOL_ELEMENTARY;
  try {
    return notes_for_memo(load_notes(session.data(), student->id),
                          {session.school_year(), session.term(), session.subject(), type});
  } catch (const StoreError& e) {
    desktop.error(parent, QStringLiteral("エラー"),
                  store_error_text(QStringLiteral("所見のタネを読み込めませんでした。"), e));
    return {};
  }
}

// The qualified name is needed: inside the class the member hides the free function of the same
// name.
QString NotesPanel::memo_from_notes() { return fumidori::memo_from_notes(session_, desktop_, this); }

void NotesPanel::open_overview() {
  if (!session_.chosen_class()) return;
  auto* overview = new NotesOverview(session_, desktop_, this);
  overview->setAttribute(Qt::WA_DeleteOnClose);
  // The choice is only passed on as the panel's own signal; the panel's notes change once the
  // session reports a new selection.
  connect(overview, &NotesOverview::studentChosen, this, &NotesPanel::studentRequested);
  connect(overview, &NotesOverview::notesAdded, this, [this] { reload_notes(); });
  overview->show();
}

}  // namespace fumidori
