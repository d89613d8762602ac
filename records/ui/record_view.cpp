/*
 * Builds the dialog that turns a year's remarks into record texts, one tab per record field, and
 * the button that opens it. Picking a student runs show_student, which reads the remarks and the
 * kept text of each field, fills the editors and leaves their documents unmodified. From then on
 * two things tell what is unsaved: a page's kept text and the modified flag of its document.
 * Program fills set filling_ to quiet the editor's change signal, then call refresh_field for
 * count, frame and marks. Changing student, exporting and closing first pass confirm_leave.
 */
#include "records/ui/record_view.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "editing/ui/frames_panel.h"
#include "notes/notes.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/ui/file_output.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/theme.h"

namespace fumidori {

namespace {

// The label above the editor tells the user to check the yellow sentences, so this colour and that
// wording belong together.
const QString MARK_COLOR = QStringLiteral("#FFF3B0");

struct StyleChoice {
  RecordStyle style;
  const char* label;
};
// The combo box stores the enum value beside each label, so the order here affects the menu alone.
// A style missing here would make findData return -1 and leave the box with nothing selected.
const StyleChoice STYLE_CHOICES[] = {
    {RecordStyle::Dearu, "だ・である調（です → である）"},
    {RecordStyle::Da, "だ・である調（です → だ）"},
    {RecordStyle::Keep, "です・ます調のまま"},
};

// Joins the remarks with a blank line between them, each under its own heading of term and
// subject. With no remarks a notice is shown, so an empty box is not taken for a failed read.
QString feeding_text(const QList<FeedingRemark>& remarks) {
  if (remarks.isEmpty()) return QStringLiteral("（この欄につながる通知表の所見はまだありません）");
  QStringList parts;
  for (const FeedingRemark& r : remarks) {
    parts << QStringLiteral("【") + r.term + QStringLiteral("・") + r.subject +
                 QStringLiteral("】\n") + r.text;
  }
  return parts.join(QStringLiteral("\n\n"));
}

// save_record and confirm_leave both compare this stripped form with the kept text, so they agree
// on what counts as a change.
QString field_text(const QPlainTextEdit* edit) { return strip(edit->toPlainText()); }

}  // namespace

// Class, students and school year are copied in, so the view stays on them whatever the session
// chooses later. The order below matters: pages_ gets its size before any page is built, the list
// is filled before its signal is connected, and choosing the first row comes last.
RecordView::RecordView(Session& session, Desktop& desktop, const ClassRow& school_class,
                       const QList<StudentRow>& students, QWidget* parent)
    : QDialog(parent),
      session_(session),
      desktop_(desktop),
      class_(school_class),
      students_(students),
      school_year_(session.school_year()) {
  setObjectName(QStringLiteral("record_view"));
  setWindowTitle(QStringLiteral("📘 要録用にまとめる"));
  resize(1120, 780);
  try {
    // A key that is not set reaches the parsers as an empty string. Both reads share one try: if
    // the second throws, the frames already read stay.
    frames_ = frames_from_json(read_config(session_.data(), RECORD_FRAMES_KEY).value_or(QString()));
    style_ = record_style_from(read_config(session_.data(), RECORD_STYLE_KEY).value_or(QString()));
  } catch (const StoreError&) {
    // Without the settings rows the view still works: no frames, the usual style.
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(15, 10, 15, 10);
  column->setSpacing(8);

  auto* top = new QHBoxLayout;
  auto* title = new QLabel(class_.class_name + QStringLiteral(" の指導要録の文案（") +
                           QString::number(school_year_) + QStringLiteral("年度）"));
  title->setObjectName(QStringLiteral("lbl_record_title"));
  title->setFont(ui_font(13, true));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(COLOR_PRIMARY));
  top->addWidget(title, 1);
  auto* style_label = new QLabel(QStringLiteral("要録の文体:"));
  top->addWidget(style_label);
  combo_style_ = new QComboBox;
  session_.writes(combo_style_);
  combo_style_->setObjectName(QStringLiteral("combo_record_style"));
  for (const StyleChoice& choice : STYLE_CHOICES) {
    combo_style_->addItem(QString::fromUtf8(choice.label), static_cast<int>(choice.style));
  }
  combo_style_->setCurrentIndex(combo_style_->findData(static_cast<int>(style_)));
  combo_style_->setAccessibleDescription(QStringLiteral("要録の文体"));
  style_label->setBuddy(combo_style_);
  // The activated signal comes from the user's choice alone, so the setCurrentIndex above can't
  // write the setting. It also comes when the same entry is picked again, which on_style_change
  // ignores.
  connect(combo_style_, &QComboBox::activated, this, [this] { on_style_change(); });
  top->addWidget(combo_style_);
  column->addLayout(top);

  auto* split = new QHBoxLayout;
  split->setSpacing(10);
  auto* left = new QVBoxLayout;
  auto* list_label = new QLabel(QStringLiteral("児童・生徒（✔ 全欄保存済み）"));
  left->addWidget(list_label);
  list_students_ = new QListWidget;
  list_students_->setObjectName(QStringLiteral("list_record_students"));
  list_students_->setFixedWidth(230);
  list_label->setBuddy(list_students_);
  left->addWidget(list_students_, 1);
  // The record asks for facts across the year: the year's notes, to read beside the remarks.
  auto* notes_label = new QLabel(QStringLiteral("📒 この1年のタネ"));
  left->addWidget(notes_label);
  text_notes_ = new QPlainTextEdit;
  text_notes_->setObjectName(QStringLiteral("text_record_notes"));
  text_notes_->setReadOnly(true);
  text_notes_->setFixedWidth(230);
  text_notes_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #FFFBEA; }"));
  notes_label->setBuddy(text_notes_);
  left->addWidget(text_notes_, 1);
  split->addLayout(left);

  auto* right = new QVBoxLayout;
  lbl_student_ = new QLabel;
  lbl_student_->setObjectName(QStringLiteral("lbl_record_student"));
  lbl_student_->setFont(ui_font(11, true));
  right->addWidget(lbl_student_);
  tabs_fields_ = new QTabWidget;
  tabs_fields_->setObjectName(QStringLiteral("tabs_record_fields"));
  const QList<RecordField> fields = record_fields(class_.school_type);
  // The vector must never grow or shrink after this: the signal handlers made in build_field_page
  // hold references to its elements.
  pages_.resize(static_cast<std::size_t>(fields.size()));
  for (int i = 0; i < fields.size(); ++i) {
    // The index is also the tab's position, because the tabs are added below in the same order;
    // refresh_field uses it to rename the right tab.
    pages_[static_cast<std::size_t>(i)].index = i;
    pages_[static_cast<std::size_t>(i)].field = fields[i];
  }
  for (FieldPage& page : pages_) tabs_fields_->addTab(build_field_page(page), page.field.name);
  right->addWidget(tabs_fields_, 1);
  split->addLayout(right, 1);
  column->addLayout(split, 1);

  auto* bottom = new QHBoxLayout;
  lbl_status_ = new QLabel;
  lbl_status_->setObjectName(QStringLiteral("lbl_record_status"));
  lbl_status_->setWordWrap(true);
  bottom->addWidget(lbl_status_, 1);
  auto* btn_save = new QPushButton(QStringLiteral("💾 この児童・生徒の要録を保存"));
  session_.writes(btn_save);
  btn_save->setObjectName(QStringLiteral("btn_record_save"));
  btn_save->setFont(ui_font(10, true));
  btn_save->setStyleSheet(flat_button_style(COLOR_PRIMARY, 10, 4, 12));
  connect(btn_save, &QPushButton::clicked, this, [this] { save_record(); });
  bottom->addWidget(btn_save);
  auto* btn_export = new QPushButton(QStringLiteral("📘 要録Excel出力"));
  btn_export->setObjectName(QStringLiteral("btn_record_export"));
  btn_export->setToolTip(
      QStringLiteral("このクラスの保存した要録の文を、1人1行・1欄1列のExcelファイルにします"));
  btn_export->setFont(ui_font(10, true));
  btn_export->setStyleSheet(flat_button_style(COLOR_SECONDARY, 10, 4, 12));
  connect(btn_export, &QPushButton::clicked, this, [this] { export_records(); });
  bottom->addWidget(btn_export);
  auto* btn_close = new QPushButton(QStringLiteral("閉じる"));
  btn_close->setObjectName(QStringLiteral("btn_record_close"));
  // The reject slot ends in done(), so this button meets the same question about unsaved texts as
  // Escape and the window's own close button.
  connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);
  bottom->addWidget(btn_close);
  column->addLayout(bottom);

  for (const StudentRow& student : students_) list_students_->addItem(student_label(student));
  // Only sets the text of items that exist, so the loop that adds them has to run first.
  update_student_list();
  connect(list_students_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row == current_ || filling_) return;
    if (!confirm_leave()) {
      const QSignalBlocker quiet(list_students_);
      // The list has already moved when this handler runs, so a refused leave has to move it back
      // to the student whose texts are still on screen.
      list_students_->setCurrentRow(current_);
      return;
    }
    show_student(row);
  });
  // Choosing the first row fires the handler above, which loads that student. Nothing is asked,
  // since current_ is still -1 and confirm_leave then returns true at once.
  if (!students_.isEmpty()) list_students_->setCurrentRow(0);
}

// Fills in the widget pointers of the page and returns the tab's widget. The handlers capture the
// page by reference, so it must be an element of pages_ and not a temporary copy.
QWidget* RecordView::build_field_page(FieldPage& page) {
  auto* widget = new QWidget;
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(8, 8, 8, 8);
  auto* remarks_label =
      new QLabel(QStringLiteral("通知表の所見（1〜3学期: ") +
                 page.field.subjects.join(QStringLiteral("・")) + QStringLiteral("）"));
  remarks_label->setWordWrap(true);
  column->addWidget(remarks_label);
  page.remarks = new QPlainTextEdit;
  page.remarks->setReadOnly(true);
  page.remarks->setObjectName(QStringLiteral("text_record_remarks"));
  page.remarks->setFont(text_font(10));
  page.remarks->setStyleSheet(QStringLiteral("background: #F4F6F7;"));
  remarks_label->setBuddy(page.remarks);
  column->addWidget(page.remarks, 2);

  auto* text_label =
      new QLabel(QStringLiteral("要録の文（黄色の文は確かめてください。直して保存できます）"));
  column->addWidget(text_label);
  page.text = new QPlainTextEdit;
  page.text->setObjectName(QStringLiteral("text_record"));
  page.text->setFont(text_font(11));
  // Tab moves to the next control instead of typing a tab character, so the keyboard can leave the
  // editor.
  page.text->setTabChangesFocus(true);
  text_label->setBuddy(page.text);
  // This signal also fires when the program sets the text. While filling_ is true it does nothing,
  // and the code that filled the editor calls refresh_field itself once the fill is complete.
  connect(page.text, &QPlainTextEdit::textChanged, this, [this, &page] {
    if (!filling_) refresh_field(page);
  });
  column->addWidget(page.text, 3);

  page.checks = new QLabel;
  page.checks->setObjectName(QStringLiteral("lbl_record_checks"));
  page.checks->setWordWrap(true);
  page.checks->setStyleSheet(
      QStringLiteral("color: #A04000; background: #FEF5E7; padding: 3px 8px;"));
  page.checks->hide();
  column->addWidget(page.checks);

  auto* row = new QHBoxLayout;
  page.count = new QLabel;
  page.count->setObjectName(QStringLiteral("lbl_record_count"));
  page.count->setFont(ui_font(9, true));
  row->addWidget(page.count, 1);
  auto* btn_propose = new QPushButton(QStringLiteral("✨ 所見から文案を作り直す"));
  session_.writes(btn_propose);
  btn_propose->setObjectName(QStringLiteral("btn_record_propose"));
  connect(btn_propose, &QPushButton::clicked, this, [this, &page] {
    // A read-only editor stops typing but not changes made by code, so the button needs its own
    // test. Without it a student whose texts could not be read would get a text here.
    if (unreadable_) return;
    // The question protects edits alone. An unedited text is replaced at once, and what is stored
    // for the field stays as it is until a save.
    if (page.text->document()->isModified() &&
        !desktop_.question(this, QStringLiteral("確認"),
                           QStringLiteral("今の文を、通知表の所見から作った文案に置き換えます。"
                                          "よろしいですか？"))) {
      return;
    }
    propose(page);
    // Counts the new proposal as an edit: on_style_change then leaves it alone, and confirm_leave
    // asks about it if it differs from the kept text.
    page.text->document()->setModified(true);
  });
  row->addWidget(btn_propose);
  auto* btn_points = new QPushButton(QStringLiteral("・ 箇条書きにする"));
  session_.writes(btn_points);
  btn_points->setObjectName(QStringLiteral("btn_record_points"));
  btn_points->setToolTip(QStringLiteral("1文を1行にして、行の頭に「・」を付けます"));
  connect(btn_points, &QPushButton::clicked, this, [this, &page] {
    if (unreadable_) return;
    // One edit block: a single undo gives the text back.
    QTextCursor cursor(page.text->document());
    cursor.select(QTextCursor::Document);
    // A change through the cursor sets the modified flag and fires textChanged with filling_
    // false, so count and marks are renewed without a call to refresh_field here.
    cursor.insertText(as_points(page.text->toPlainText()));
  });
  row->addWidget(btn_points);
  column->addLayout(row);
  return widget;
}

// The chosen style_ itself is left untouched by a dictionary failure, so the combo box and the
// stored setting keep the user's choice. dictionary_ok_ is not set back to true here, so the
// fallback lasts until the dialog is opened anew.
RecordStyle RecordView::effective_style() const {
  return dictionary_ok_ ? style_ : RecordStyle::Keep;
}

void RecordView::dictionary_failed(const QString& reason) {
  if (!dictionary_ok_) return;
  // Falls before the box opens. refresh_field runs for each field and each keystroke, so without
  // this flag one missing dictionary would bring up box after box.
  dictionary_ok_ = false;
  desktop_.error(this, QStringLiteral("エラー"),
                 reason + QStringLiteral("\n\n文体は直さずに、通知表の所見のまま表示します。"
                                         "文の編集・保存・Excel出力はそのまま使えます。"));
  lbl_status_->setText(QStringLiteral("⚠ 辞書を開けないため、文体は直していません。"));
}

// Replaces the field's text with one made from page.feeding, which must be loaded already. It
// changes neither page.kept nor what is stored, and it leaves the modified flag to its callers:
// the button sets it, show_student and on_style_change clear it.
void RecordView::propose(FieldPage& page) {
  QString text;
  try {
    text = propose_record_text(page.feeding, effective_style());
  } catch (const MorphologyError& e) {
    dictionary_failed(e.reason());
    // This second try stands outside the try block, so the Keep style has to work without the
    // dictionary; an exception here would leave the method before the editor is filled.
    text = propose_record_text(page.feeding, RecordStyle::Keep);
  }
  filling_ = true;
  page.text->setPlainText(text);
  filling_ = false;
  refresh_field(page);
}

void RecordView::show_notes(std::int64_t student_id) {
  QList<Note> notes;
  try {
    notes = load_notes(session_.data(), student_id);
  } catch (const StoreError&) {
    // A help beside the fields only: without it the view still works.
    text_notes_->setPlainText(QStringLiteral("（タネを読み込めませんでした）"));
    return;
  }
  QStringList lines;
  // Walks from the end, so the lines come out in the reverse of the order load_notes gives.
  for (auto it = notes.crbegin(); it != notes.crend(); ++it) {
    // Only the file's year: a note of another year is no fact of this one.
    if (term_of_day(it->day, school_year_).isEmpty()) continue;
    // The numbers are put in before subject and text are added, so a "%1" typed in a note stays as
    // it is. Month and day are enough, as the list covers one school year: a note of 12 May starts
    // with "5/12 ".
    lines << QStringLiteral("%1/%2 ").arg(it->day.month()).arg(it->day.day()) + it->subject +
                 QStringLiteral("：") + it->text;
  }
  text_notes_->setPlainText(lines.isEmpty() ? QStringLiteral("（タネはありません）")
                                            : lines.join(QLatin1Char('\n')));
}

// Loads a student into the pages and replaces what they show without asking, so the caller settles
// unsaved edits first. A row outside the list changes current_ alone; save_record and
// confirm_leave test the same range and then have nothing to do.
void RecordView::show_student(int row) {
  current_ = row;
  if (row < 0 || row >= students_.size()) return;
  const StudentRow& student = students_[row];
  lbl_student_->setText(student_label(student));
  show_notes(student.id);
  // Everything the student's fields show is read first: a field whose kept text could not be read
  // must not show a proposal that a save would write over it.
  unreadable_ = false;
  // One try covers all fields, so a single failed read makes the whole student unreadable,
  // including the fields that had been read before it.
  try {
    for (FieldPage& page : pages_) {
      page.feeding = feeding_remarks(session_.data(), student.id, page.field);
      page.kept = load_record_text(session_.data(), student.id, school_year_, page.field.name);
    }
  } catch (const StoreError& e) {
    unreadable_ = true;
    desktop_.error(
        this, QStringLiteral("エラー"),
        store_error_text(QStringLiteral("この児童・生徒の所見と要録の文を読み込めません"
                                        "でした。読み込めるまで、編集も保存もできません。"
                                        "児童・生徒を選び直すと、もう一度読み込みます。"),
                         e));
  }
  for (FieldPage& page : pages_) {
    // Read-only has two causes: the texts could not be read, or the session may not write. It is
    // set anew for each student, so a later successful read opens the editors again.
    page.text->setReadOnly(unreadable_ || !session_.writable());
    if (unreadable_) {
      // After a failed read, the pages behind the failing one still hold the previous student's
      // remarks and kept text. Clearing each page keeps them from appearing under the new name.
      page.feeding.clear();
      page.kept.reset();
      page.remarks->clear();
      filling_ = true;
      page.text->clear();
      filling_ = false;
      refresh_field(page);
    } else {
      page.remarks->setPlainText(feeding_text(page.feeding));
      // Tests whether a text is kept, not whether it has content: a kept empty text is shown empty
      // and is not replaced by a proposal.
      if (page.kept) {
        filling_ = true;
        page.text->setPlainText(*page.kept);
        filling_ = false;
        refresh_field(page);
      } else {
        propose(page);
      }
    }
    // Comes after the fill, so that a fresh proposal counts as untouched: leaving it asks nothing,
    // and a change of style makes it again.
    page.text->document()->setModified(false);
  }
}

// Brings everything derived from the editor's text up to date: count, frame line, marked
// sentences, the line of reasons and the tab's title. It changes only the display and never the
// document, so it can run inside textChanged without setting it off again.
void RecordView::refresh_field(FieldPage& page) {
  const QString text = page.text->toPlainText();
  // Counts code points, not UTF-16 units: a rare kanji stored as a surrogate pair is one character
  // here, though QString::size() counts two.
  QString count = QStringLiteral("文字数: %1 字").arg(count_code_points(strip(text)));
  const Frame frame = frame_for(frames_, class_.school_type, page.field.name);
  bool fits = true;
  // A frame with no characters means that none is set. The frame line is then left out and fits
  // stays true, so the count is green.
  if (frame.chars > 0) {
    const FrameFit fit = fit_in_frame(strip(text), frame);
    fits = fit.fits;
    count += QStringLiteral("　") + frame_line_text(fit, frame);
  }
  page.count->setText(count);
  page.count->setStyleSheet(
      QStringLiteral("color: %1;").arg(fits ? QStringLiteral("#27AE60") : COLOR_WARN));

  QList<SentenceToCheck> to_check;
  try {
    // Takes the text as it stands, not the stripped one, because the offsets that come back serve
    // as cursor positions in the document.
    to_check = sentences_to_check(text, effective_style());
  } catch (const MorphologyError& e) {
    // to_check stays empty after a failure, so this pass clears the old marks. The next pass asks
    // with the Keep style.
    dictionary_failed(e.reason());
  }
  QList<QTextEdit::ExtraSelection> marks;
  QStringList reasons;
  for (const SentenceToCheck& s : to_check) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(page.text->document());
    // The first call sets the anchor and the second moves the cursor away from it. A sentence at
    // 10 with length 5 is marked from 10 up to, not including, 15.
    mark.cursor.setPosition(static_cast<int>(s.start));
    mark.cursor.setPosition(static_cast<int>(s.start + s.length), QTextCursor::KeepAnchor);
    mark.format.setBackground(QColor(MARK_COLOR));
    marks << mark;
    QString sentence = strip(text.mid(s.start, s.length));
    // Up to 18 units are quoted whole. A sentence of 30 becomes its first 17 and "…", so the quote
    // is never longer than 18.
    if (sentence.size() > 18) sentence = sentence.left(17) + QStringLiteral("…");
    reasons << QStringLiteral("「") + sentence + QStringLiteral("」") + s.reason;
  }
  // Replaces the earlier marks as a whole, and an empty list removes them. Extra selections are
  // not part of the document, so they never reach the saved text or the modified flag.
  page.text->setExtraSelections(marks);
  page.checks->setVisible(!reasons.isEmpty());
  page.checks->setText(
      reasons.isEmpty()
          ? QString()
          : QStringLiteral("⚠ 確かめてほしい文が %1 つあります: ").arg(reasons.size()) +
                reasons.join(QStringLiteral(" / ")));
  tabs_fields_->setTabText(
      page.index, reasons.isEmpty() ? page.field.name
                                    : page.field.name + QStringLiteral(" ⚠%1").arg(reasons.size()));
}

void RecordView::on_style_change() {
  const auto chosen = static_cast<RecordStyle>(combo_style_->currentData().toInt());
  if (chosen == style_) return;
  try {
    write_config(session_.data(), RECORD_STYLE_KEY, record_style_value(chosen));
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("文体の設定を保存できませんでした。"), e));
  }
  // Reached after a failed write as well: the new style then holds for this dialog although it was
  // not stored.
  style_ = chosen;
  // Proposals nobody has touched yet follow the style; a kept or edited text is the teacher's.
  for (FieldPage& page : pages_) {
    if (!page.kept && !page.text->document()->isModified()) {
      propose(page);
      // Back to untouched, so the next change of style renews this proposal too.
      page.text->document()->setModified(false);
    } else {
      // The text stays, but the sentences to check depend on the style, so the marks have to be
      // worked out again.
      refresh_field(page);
    }
  }
}

// Stores the fields one by one and stops at the first failure. Fields stored before it have their
// kept text updated already, so a second save skips them and goes on with the rest. With no
// student chosen there is nothing to save, which counts as success.
bool RecordView::save_record() {
  if (current_ < 0 || current_ >= students_.size()) return true;
  if (unreadable_) {
    desktop_.warning(
        this, QStringLiteral("注意"),
        QStringLiteral("この児童・生徒の要録の文は読み込めなかったため、保存できません。"
                       "児童・生徒を選び直して、もう一度読み込んでください。"));
    return false;
  }
  const StudentRow& student = students_[current_];
  int saved = 0;
  for (FieldPage& page : pages_) {
    const QString text = field_text(page.text);
    // A field is skipped if its text equals the kept one, or if none is kept and the field is
    // empty. So an untouched proposal is saved, having no kept text to equal, and emptying a kept
    // field saves the empty text.
    if (page.kept ? *page.kept == text : text.isEmpty()) {
      page.text->document()->setModified(false);
      continue;
    }
    try {
      save_record_text(session_.data(), student.id, school_year_, page.field.name, text);
    } catch (const StoreError& e) {
      desktop_.error(this, QStringLiteral("エラー"),
                     store_error_text(QStringLiteral("要録の文を保存できませんでした。"), e));
      return false;
    }
    page.kept = text;
    page.text->document()->setModified(false);
    ++saved;
  }
  update_student_list();
  lbl_status_->setText(saved > 0
                           ? student_label(student) + QStringLiteral(" の要録を保存しました。")
                           : QStringLiteral("変更はありません（保存済みです）。"));
  return true;
}

// A field counts as changed only when it was edited and its text now differs from the kept one.
// Typing a word and deleting it asks nothing, nor does a proposal nobody touched. A field without
// a kept text is compared with an empty one.
bool RecordView::confirm_leave() {
  if (current_ < 0 || current_ >= students_.size()) return true;
  QStringList changed;
  for (const FieldPage& page : pages_) {
    if (page.text->document()->isModified() &&
        field_text(page.text) != page.kept.value_or(QString())) {
      changed << page.field.name;
    }
  }
  if (changed.isEmpty()) return true;
  if (desktop_.question(this, QStringLiteral("確認"),
                        student_label(students_[current_]) + QStringLiteral(" の要録の文（") +
                            changed.join(QStringLiteral("、")) +
                            QStringLiteral("）に、保存していない変更があります。\n保存しますか？"
                                           "\n（「いいえ」では変更を捨てます）"))) {
    return save_record();
  }
  // Choosing no clears the flags alone, so the same edits are not asked about again. The stored
  // texts are untouched, and the editors keep their content until something fills them anew.
  for (FieldPage& page : pages_) page.text->document()->setModified(false);
  return true;
}

// Accepting, rejecting and closing a QDialog all end here, so one test covers each way out.
// Returning without the base call keeps the dialog open.
void RecordView::done(int result) {
  if (!confirm_leave()) return;
  QDialog::done(result);
}

void RecordView::update_student_list() {
  QHash<std::int64_t, int> saved;
  try {
    saved = saved_record_fields(session_.data(), class_.id, school_year_);
  } catch (const StoreError&) {
    // The marks are a help only; the list stays usable without them.
  }
  for (int i = 0; i < students_.size() && i < list_students_->count(); ++i) {
    // A student without a saved field is missing from the hash and counts as 0, as does everyone
    // after a failed read; the label is then the plain name. With 3 of 4 fields saved it ends in
    // "△ 3/4".
    const int count = saved.value(students_[i].id);
    QString label = student_label(students_[i]);
    if (count >= static_cast<int>(pages_.size())) {
      label += QStringLiteral("　✔");
    } else if (count > 0) {
      label += QStringLiteral("　△ %1/%2").arg(count).arg(pages_.size());
    }
    list_students_->item(i)->setText(label);
  }
}

void RecordView::export_records() {
  // The workbook is made from the stored texts, not from the editors, so open edits have to be
  // settled first.
  if (!confirm_leave()) return;
  const QString file_name =
      file_name_of(QStringLiteral("指導要録_") + class_.class_name + QLatin1Char('_') +
                   QString::number(school_year_) + QStringLiteral("年度"));
  const QString path = desktop_.save_file(
      this, QStringLiteral("要録Excelの保存先"), file_name + QStringLiteral(".xlsx"),
      QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  // Filled by the first function below and read by the second, so it lives outside both. They
  // capture it by reference and must have run before this method returns.
  ExportClass rows;
  write_and_open(
      desktop_, this, path,
      {QStringLiteral("要録の文を読み込めなかったため、Excelファイルを作成できませんでした。")},
      [&] {
        rows = load_record_export(session_.data(), class_, school_year_);
        return write_record_workbook(path, school_year_, rows);
      },
      [&](const ExportResult&) {
        int empty = 0;
        for (const ExportStudent& s : rows.students) {
          // The condition before the question mark covers both tests, so a field counts once
          // whether it has no text or an empty one. Two students with one blank field each give 2.
          for (const auto& text : s.remarks) empty += !text || text->isEmpty() ? 1 : 0;
        }
        QString text = class_.class_name +
                       QStringLiteral("の要録Excelを出力しました。\nファイルを自動で開きます。");
        if (empty > 0) {
          text +=
              QStringLiteral("\n\nまだ保存していない欄が %1 あります（空欄のまま出力しました）。")
                  .arg(empty);
        }
        return text;
      });
}

FrameTable record_frame_table() {
  FrameTable table{
      RECORD_FRAMES_KEY,
      QStringLiteral("table_record_frames"),
      QStringLiteral("指導要録の欄の枠"),
      QStringLiteral(
          "指導要録の欄に入る字数と行数を入れてください。様式は教育委員会ごとに違うため、"
          "使っている様式に合わせてください。「📘 要録用にまとめる」で文字数の下に使う"
          "行数が出ます。空欄は枠なしです。"),
      QStringLiteral("要録の欄"),
      {}};
  for (const QString& school : {SCHOOL_ELEMENTARY, SCHOOL_JUNIOR_HIGH}) {
    // The pair of school type and field name is also what refresh_field passes to frame_for, so
    // the names must come from record_fields in both places.
    for (const RecordField& field : record_fields(school)) table.rows.append({school, field.name});
  }
  return table;
}

RecordsPanel::RecordsPanel(Session& session, Desktop& desktop, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop) {
  setObjectName(QStringLiteral("records_panel"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* button = new QPushButton(QStringLiteral("📘 要録用にまとめる"));
  button->setObjectName(QStringLiteral("btn_records"));
  button->setToolTip(QStringLiteral(
      "選んだクラスの1年間の所見を、指導要録の欄ごとにまとめ、だ・である調の文案にします"));
  connect(button, &QPushButton::clicked, this, [this] { open_records(); });
  row->addWidget(button);
}

// Returns at once with the dialog open. The view deletes itself when closed, so a caller must not
// rely on the pointer after that.
RecordView* RecordsPanel::open_records() {
  const auto& chosen = session_.chosen_class();
  if (!chosen) {
    desktop_.warning(this, QStringLiteral("注意"), QStringLiteral("クラスを選択してください。"));
    return nullptr;
  }
  if (session_.students().isEmpty()) {
    desktop_.warning(this, QStringLiteral("注意"),
                     QStringLiteral("このクラスには児童・生徒が登録されていません。"));
    return nullptr;
  }
  // The parent is the top-level window, not this panel, so the window-modal view blocks that whole
  // window while it is open.
  auto* view = new RecordView(session_, desktop_, *chosen, session_.students(), window());
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->setWindowModality(Qt::WindowModal);
  view->show();
  return view;
}

}  // namespace fumidori
