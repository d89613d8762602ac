// The remark editor: live count and expression checks, loading, and saving.
#include "editing/ui/remark_editor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "domain/domain.h"
#include "editing/checks.h"
#include "editing/remarks.h"
#include "editing/ui/frame_preview.h"
#include "review/proofreading.h"
#include "review/review_round.h"
#include "review/ui/look_alike_dialog.h"
#include "review/ui/proofreading_dialog.h"
#include "review/ui/suggestion_bar.h"
#include "store/connection.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/text_area.h"
#include "ui/theme.h"
#include "ui/unsaved_guard.h"
#include "ui/wrapped_label.h"

namespace fumidori {

namespace {

// The check lines are word-wrapped labels that keep their measured heights.
using CheckLabel = WrappedLabel;

QString line_style(const QString& foreground, const QString& background, const QString& padding) {
  return QStringLiteral("QLabel { color: %1; background: %2; padding: %3; }")
      .arg(foreground, background, padding);
}

}  // namespace

RemarkEditor::RemarkEditor(Session& session, Desktop& desktop, UnsavedGuard& guard,
                           const QList<WordingRule>& wording_rules, const Frames& frames,
                           QWidget* parent)
    : QWidget(parent),
      session_(session),
      desktop_(desktop),
      guard_(guard),
      wording_rules_(wording_rules),
      frames_(frames) {
  setObjectName(QStringLiteral("remark_editor"));
  long_text_checks_ = new QTimer(this);
  long_text_checks_->setSingleShot(true);
  long_text_checks_->setInterval(400);
  connect(long_text_checks_, &QTimer::timeout, this,
          [this] { refresh_text_checks(editor_text()); });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  lbl_ng_warning_ = new CheckLabel(NG_INITIAL_TEXT);
  lbl_ng_warning_->setObjectName(QStringLiteral("lbl_ng_warning"));
  lbl_ng_warning_->setFont(font_for_text(NG_INITIAL_TEXT, 9, true));
  lbl_ng_warning_->setWordWrap(true);
  lbl_ng_warning_->setStyleSheet(
      line_style(QStringLiteral("#27AE60"), QStringLiteral("#E8F8F5"), QStringLiteral("3px 10px")));
  column->addWidget(lbl_ng_warning_);
  // Shown only while the text looks like another student's remark.
  lbl_look_alike_ = new CheckLabel;
  lbl_look_alike_->setObjectName(QStringLiteral("lbl_look_alike"));
  lbl_look_alike_->setFont(ui_font(9, true));
  lbl_look_alike_->setWordWrap(true);
  lbl_look_alike_->hide();
  column->addWidget(lbl_look_alike_);
  lbl_proofreading_ = new CheckLabel;
  lbl_proofreading_->setObjectName(QStringLiteral("lbl_proofreading"));
  lbl_proofreading_->setFont(plain_font(9, true));
  lbl_proofreading_->setWordWrap(true);
  lbl_proofreading_->setTextFormat(Qt::RichText);
  lbl_proofreading_->hide();
  column->addWidget(lbl_proofreading_);
  column->addSpacing(5);

  suggestion_bar_ = new SuggestionBar;
  connect(suggestion_bar_, &SuggestionBar::acceptRequested, this,
          [this](const Suggestion& s) { accept_suggestion(s); });
  connect(suggestion_bar_, &SuggestionBar::declineRequested, this,
          [this](const Suggestion& s) { decline_suggestion(s); });
  column->addWidget(suggestion_bar_);
  // Answering a suggestion saves the remark.
  for (auto* button : suggestion_bar_->findChildren<QPushButton*>()) session_.writes(button);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  text_shoken_ = new TextArea;
  text_shoken_->setObjectName(QStringLiteral("text_shoken"));
  text_shoken_->setAccessibleName(QStringLiteral("所見の入力欄"));
  text_shoken_->setWordWrapMode(QTextOption::WrapAnywhere);
  text_shoken_->document()->setDocumentMargin(8);
  text_shoken_->setTabChangesFocus(true);
  // Five lines at least (see apply_font_size); as tall as the save button beside it.
  text_shoken_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  text_shoken_->installEventFilter(this);
  connect(text_shoken_, &QPlainTextEdit::textChanged, this, [this] {
    // Every change a teacher makes (typing, an input-method commit, a paste, a cut, an undo).
    if (!filling_editor_) on_text_modified();
  });
  row->addWidget(text_shoken_, 1);

  btn_save_tall_ = new QPushButton(QStringLiteral("💾\n現\n在\nの\n所\n見\nを\n保\n存"));
  btn_save_tall_->setObjectName(QStringLiteral("btn_save_tall"));
  btn_save_tall_->setAccessibleName(QStringLiteral("現在の所見を保存"));
  btn_save_tall_->setFont(ui_font(10, true));
  btn_save_tall_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  connect(btn_save_tall_, &QPushButton::clicked, this, [this] { save_shoken(); });
  session_.writes(btn_save_tall_);
  connect(&session_, &Session::writableChanged, this, [this] { apply_read_only(); });
  row->addWidget(btn_save_tall_);
  column->addLayout(row);

  column->addSpacing(4);
  lbl_char_count_ = new CheckLabel(QStringLiteral("現在の文字数: 0 文字"));
  lbl_char_count_->setObjectName(QStringLiteral("lbl_char_count"));
  lbl_char_count_->setFont(plain_font(9, true));
  lbl_char_count_->setStyleSheet(
      line_style(QStringLiteral("#7F8C8D"), QStringLiteral("white"), QStringLiteral("5px")));
  // On a narrow screen the count wraps rather than pushing the buttons beside it out of reach.
  lbl_char_count_->setWordWrap(true);
  auto* strip_row = strip_row_ = new QHBoxLayout;
  strip_row->addWidget(lbl_char_count_, 1);
  btn_look_alikes_ = new QPushButton(QStringLiteral("🔁 似ている所見の一覧"));
  btn_look_alikes_->setObjectName(QStringLiteral("btn_look_alikes"));
  connect(btn_look_alikes_, &QPushButton::clicked, this, [this] { show_look_alike_pairs(); });
  strip_row->addWidget(btn_look_alikes_);
  btn_proofreading_ = new QPushButton(QStringLiteral("✍ 校閲の一覧"));
  btn_proofreading_->setObjectName(QStringLiteral("btn_proofreading"));
  btn_proofreading_->setToolTip(
      QStringLiteral("このクラスの所見（今の学期・教科）で、校閲で直されそうなところの一覧"));
  connect(btn_proofreading_, &QPushButton::clicked, this, [this] { show_proofreading_list(); });
  strip_row->addWidget(btn_proofreading_);
  btn_frame_preview_ = new QPushButton(QStringLiteral("🔲 枠で確認"));
  btn_frame_preview_->setObjectName(QStringLiteral("btn_frame_preview"));
  btn_frame_preview_->setToolTip(QStringLiteral("所見を通知表の枠に入れたときの見え方"));
  btn_frame_preview_->hide();
  connect(btn_frame_preview_, &QPushButton::clicked, this, [this] { show_frame_preview(); });
  strip_row->addWidget(btn_frame_preview_);
  column->addLayout(strip_row);
  // Shown while the chosen subject has a frame.
  lbl_frame_ = new QLabel;
  lbl_frame_->setObjectName(QStringLiteral("lbl_frame"));
  lbl_frame_->setFont(plain_font(9, true));
  lbl_frame_->hide();
  column->addWidget(lbl_frame_);
}

bool RemarkEditor::eventFilter(QObject* watched, QEvent* event) {
  // Every key released in the editor refreshes the checks, even keys that change nothing.
  if (watched == text_shoken_ && event->type() == QEvent::KeyRelease) on_text_modified();
  // Qt's text field takes an input method's text even when read-only.
  if (watched == text_shoken_ && event->type() == QEvent::InputMethod &&
      text_shoken_->isReadOnly()) {
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void RemarkEditor::set_text_size(int points) {
  text_shoken_->setFont(text_font(points));
  text_shoken_->setMinimumHeight(height_for_lines(text_shoken_, 5));
}

void RemarkEditor::set_wording_rules(const QList<WordingRule>& rules) {
  wording_rules_ = rules;
  refresh_live_checks();
}

void RemarkEditor::set_class_remarks(const QList<OtherRemark>& remarks) {
  class_remarks_ = remarks;
  look_alike_index_.update(remarks);
}

void RemarkEditor::check_look_alike(const QString& text) {
  // The editor's text is compared with every other student's remark.
  const StudentRow* student = session_.student();
  const auto closest = look_alike_index_.closest(text, student != nullptr ? student->id : 0);
  if (!closest) {
    lbl_look_alike_->hide();
    lbl_look_alike_->clear();
    return;
  }
  lbl_look_alike_->setText(QStringLiteral("🔁 似ている所見: ") +
                           look_alike_index_.remarks()[closest->index].label +
                           likeness_text(*closest));
  lbl_look_alike_->show();
}

std::optional<OtherRemark> RemarkEditor::unsaved_remark() const {
  const StudentRow* student = session_.student();
  if (student == nullptr || !guard_.changed() || editor_text().isEmpty()) return std::nullopt;
  return OtherRemark{student->id,
                     student->attendance_number + QStringLiteral("番 ") + student->student_name +
                         QStringLiteral("（入力中・未保存）"),
                     editor_text()};
}

QList<PersonName> RemarkEditor::class_names() const {
  QList<PersonName> names;
  for (const StudentRow& s : session_.students()) names.append({s.id, s.student_name});
  return names;
}

void RemarkEditor::check_proofreading(const QString& text) {
  if (!language_checks_started_) return;
  const StudentRow* student = session_.student();
  const Proofreading found = proofread(text, class_names(), student != nullptr ? student->id : 0);
  QStringList items;
  for (const ProofFinding& f : found.findings) {
    // Another child's name must never go home: in red.
    items << (f.kind == ProofFinding::Kind::OtherName
                  ? QStringLiteral("<span style=\"color:#E74C3C\">⚠ ") + f.text.toHtmlEscaped() +
                        QStringLiteral("</span>")
                  : f.text.toHtmlEscaped());
  }
  if (!found.analysed && !text.isEmpty()) {
    items << QStringLiteral("（辞書を開けないため、文末・ら抜き言葉は確かめていません）");
  }
  if (items.isEmpty()) {
    lbl_proofreading_->hide();
    lbl_proofreading_->clear();
    return;
  }
  const QString line = QStringLiteral("✍ 校閲: ") + items.join(QStringLiteral(" / "));
  lbl_proofreading_->setFont(font_for_text(line, 9, true));
  lbl_proofreading_->setText(line);
  lbl_proofreading_->show();
}

void RemarkEditor::show_proofreading_list() {
  // The text in the editor stands for the student's saved remark while it is not saved.
  QList<OtherRemark> remarks = class_remarks_;
  if (const auto unsaved = unsaved_remark()) {
    remarks.erase(
        std::remove_if(remarks.begin(), remarks.end(),
                       [&](const OtherRemark& r) { return r.student_id == unsaved->student_id; }),
        remarks.end());
    remarks.append(*unsaved);
  }
  QList<VariantPair> pairs = VARIANT_SPELLINGS;
  // The school's wording rules name spellings of one word too.
  for (const WordingRule& rule : wording_rules_) pairs.append({rule.suggestion, rule.expression});
  const ClassProofreading found = proofread_class(remarks, class_names(), pairs);
  if (found.rows.isEmpty() && found.variants.isEmpty()) {
    desktop_.information(this, QStringLiteral("校閲の一覧"),
                         QStringLiteral("このクラスの（") + session_.term() + QStringLiteral("・") +
                             session_.subject() +
                             QStringLiteral("）所見に、校閲で直されそうなところはありません。"));
    return;
  }
  auto* dialog = new ProofreadingDialog(session_.term(), session_.subject(), found, this);
  connect(dialog, &ProofreadingDialog::studentChosen, this, &RemarkEditor::studentRequested);
  dialog->show();
}

void RemarkEditor::set_editor_text(const QString& text) {
  filling_editor_ = true;
  text_shoken_->setPlainText(text);
  filling_editor_ = false;
}

void RemarkEditor::clear_editor() {
  editor_unreadable_ = false;
  apply_read_only();
  set_editor_text(QString());
  baseline_text_.clear();
  guard_.set_changed(false);
  refresh_live_checks();
  suggestion_bar_->show_suggestions({}, QString());
}

// A NUL that an older version let in is not saved again (the workbook could not hold it).
QString RemarkEditor::editor_text() const {
  return strip(text_shoken_->toPlainText().remove(QChar(0)));
}

void RemarkEditor::on_text_modified() {
  // The editor does not hold the stored remark (it could not be read): nothing here is an edit
  // that could be saved.
  if (editor_unreadable_) return;
  // Changed means different from what was loaded or last saved, compared as it would be saved;
  // keys that move the cursor or copy change nothing.
  guard_.set_changed(editor_text() != baseline_text_);
  // The teacher's first edit is the analyser's first use, if the window has not started it yet.
  language_checks_started_ = true;
  refresh_live_checks();
}

void RemarkEditor::start_language_checks() {
  language_checks_started_ = true;
  check_proofreading(editor_text());
}

void RemarkEditor::refresh_live_checks() {
  const QString text = editor_text();
  const CheckLine count = char_count_line(text, session_.min_length(), session_.max_length());
  lbl_char_count_->setText(count.text);
  lbl_char_count_->setStyleSheet(
      line_style(count.foreground, count.background, QStringLiteral("5px")));
  check_ng_words(text);
  if (text.size() > LONG_TEXT) {
    long_text_checks_->start();  // again from now: it runs when the typing pauses
    return;
  }
  long_text_checks_->stop();
  refresh_text_checks(text);
}

void RemarkEditor::refresh_text_checks(const QString& text) {
  check_look_alike(text);
  check_proofreading(text);
  const Frame frame = current_frame();
  btn_frame_preview_->setVisible(frame.chars > 0);
  if (frame.chars == 0) {
    lbl_frame_->hide();
    lbl_frame_->clear();
    if (frame_preview_) frame_preview_->close();
    return;
  }
  const FrameFit fit = fit_in_frame(text, frame);
  lbl_frame_->setText(frame_line_text(fit, frame));
  lbl_frame_->setStyleSheet(line_style(fit.fits ? QStringLiteral("#27AE60") : COLOR_WARN,
                                       QStringLiteral("white"), QStringLiteral("0px 5px 5px")));
  lbl_frame_->show();
  if (frame_preview_) frame_preview_->show_text(text, frame);
}

Frame RemarkEditor::current_frame() const {
  if (!session_.chosen_class()) return {};
  return frame_for(frames_, session_.chosen_class()->school_type, session_.subject());
}

void RemarkEditor::add_to_strip(QWidget* widget) { strip_row_->addWidget(widget); }

void RemarkEditor::set_frames(const Frames& frames) {
  frames_ = frames;
  refresh_live_checks();
}

void RemarkEditor::show_frame_preview() {
  const Frame frame = current_frame();
  if (frame.chars == 0) return;
  if (!frame_preview_) {
    frame_preview_ = new FramePreviewDialog(this);
    frame_preview_->setAttribute(Qt::WA_DeleteOnClose);
  }
  frame_preview_->show_text(editor_text(), frame);
  frame_preview_->show();
  frame_preview_->raise();
}

void RemarkEditor::check_ng_words(const QString& text) {
  const CheckLine line = ng_check_line(text, wording_rules_);
  lbl_ng_warning_->setFont(font_for_text(line.text, 9, true));
  lbl_ng_warning_->setText(line.text);
  lbl_ng_warning_->setStyleSheet(
      line_style(line.foreground, line.background, QStringLiteral("3px 10px")));
}

void RemarkEditor::apply_read_only() {
  // While another program holds the data file the remark is shown, selectable and copyable, but
  // takes no typing: nothing typed could be saved.
  text_shoken_->setReadOnly(editor_unreadable_ || !session_.writable());
}

void RemarkEditor::insert_into_editor(const QString& text) {
  if (text_shoken_->isReadOnly()) return;
  QTextCursor cursor = text_shoken_->textCursor();
  cursor.clearSelection();
  cursor.insertText(text);
  text_shoken_->setTextCursor(cursor);
  on_text_modified();
}

void RemarkEditor::load_saved_shoken() {
  const StudentRow* student = session_.student();
  if (student == nullptr) return;
  set_editor_text(QString());
  try {
    const auto remark =
        find_remark(session_.data(), {student->id, session_.term(), session_.subject()});
    if (remark && !remark->isEmpty()) set_editor_text(*remark);
    editor_unreadable_ = false;
  } catch (const StoreError& e) {
    // An empty editor here is not the stored remark: saving it would overwrite what could not be
    // read. The remark stays unsaveable until it is read successfully.
    editor_unreadable_ = true;
    report_store_error(QStringLiteral("所見を読み込めませんでした。この所見は、読み込めるまで"
                                      "入力も保存もできません。児童・生徒を選び直すと、もう一度"
                                      "読み込みます。"),
                       e);
  }
  apply_read_only();
  baseline_text_ = editor_text();
  guard_.set_changed(false);
  refresh_live_checks();
  refresh_suggestions();
  emit remarkLoaded(!editor_unreadable_);
}

void RemarkEditor::save_shoken() {
  if (store_editor_text()) session_.announce_remark_saved();
}

bool RemarkEditor::store_editor_text() {
  const StudentRow* student = session_.student();
  if (student == nullptr) {
    desktop_.warning(this, QStringLiteral("注意"),
                     QStringLiteral("児童・生徒を選択してください。"));
    return false;
  }
  if (!session_.writable()) {
    desktop_.warning(this, QStringLiteral("注意"), READ_ONLY_SAVE);
    return false;
  }
  // Taken over meanwhile: the window has said so; the text stays in the editor.
  if (!session_.may_write()) return false;
  if (editor_unreadable_) {
    desktop_.warning(this, QStringLiteral("注意"),
                     QStringLiteral("この所見は読み込めなかったため、保存できません。児童・生徒を"
                                    "選び直して、もう一度読み込んでください。"));
    return false;
  }
  try {
    save_remark_and_copy(session_.data(), {student->id, session_.term(), session_.subject()},
                         editor_text());
  } catch (const StoreError& e) {
    // The text stays in the editor and still counts as unsaved; nothing moves on.
    report_store_error(QStringLiteral("所見を保存できませんでした。入力した文章は消えていません。"),
                       e);
    return false;
  }
  guard_.set_changed(false);
  baseline_text_ = editor_text();
  return true;
}

void RemarkEditor::refresh_suggestions() {
  const StudentRow* student = session_.student();
  QList<Suggestion> open;
  if (student != nullptr && !editor_unreadable_) {
    try {
      open = open_suggestions(session_.data(), student->id, session_.term(), session_.subject());
    } catch (const StoreError& e) {
      report_store_error(QStringLiteral("校閲の指摘を読み込めませんでした。"), e);
    }
  }
  suggestion_bar_->show_suggestions(open, baseline_text_);
}

void RemarkEditor::accept_suggestion(const Suggestion& suggestion) {
  if (!suggestion.proposal.isEmpty()) {
    if (!guard_.may_leave()) return;
    // The proposal is an edit like any other, saved as usual.
    text_shoken_->selectAll();
    text_shoken_->insertPlainText(suggestion.proposal);
    if (!store_editor_text()) return;
  }
  try {
    answer_suggestion(session_.data(), suggestion.id, SuggestionAnswer::Accepted);
  } catch (const StoreError& e) {
    report_store_error(QStringLiteral("指摘を採用済みにできませんでした。"), e);
  }
  emit suggestionsAnswered();
  if (suggestion.proposal.isEmpty()) {
    refresh_suggestions();
  } else {
    session_.announce_remark_saved();
  }
}

void RemarkEditor::decline_suggestion(const Suggestion& suggestion) {
  try {
    answer_suggestion(session_.data(), suggestion.id, SuggestionAnswer::Declined);
  } catch (const StoreError& e) {
    report_store_error(QStringLiteral("指摘を見送りにできませんでした。"), e);
    return;
  }
  refresh_suggestions();
  emit suggestionsAnswered();
}

void RemarkEditor::show_look_alike_pairs() {
  // The saved remarks, and the text in the editor as a remark of its own while it is not saved.
  QList<OtherRemark> remarks = class_remarks_;
  if (const auto unsaved = unsaved_remark()) remarks.append(*unsaved);
  // A thousand remarks from the same phrases make hundreds of thousands of pairs: the closest are
  // shown, and the box says how many there are.
  constexpr int SHOWN = 300;
  const LookAlikePairs found = look_alike_pairs(remarks, SHOWN);
  const QList<LookAlikePair>& pairs = found.closest;
  if (pairs.isEmpty()) {
    desktop_.information(this, QStringLiteral("似ている所見"),
                         QStringLiteral("このクラスの（") + session_.term() + QStringLiteral("・") +
                             session_.subject() +
                             QStringLiteral("）に、似ている所見はありません。"));
    return;
  }

  auto* dialog = new LookAlikeDialog(session_.term(), session_.subject(), remarks, found, this);
  connect(dialog, &LookAlikeDialog::studentChosen, this, &RemarkEditor::studentRequested);
  dialog->show();
}

void RemarkEditor::report_store_error(const QString& what, const StoreError& error) {
  desktop_.error(this, QStringLiteral("エラー"), store_error_text(what, error));
}

}  // namespace fumidori
