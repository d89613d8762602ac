// The assistant group: notes in, a proposed remark out, and its insertion into the editor.
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "assistant/name_masking.h"
#include "assistant/prompt.h"
#include "domain/domain.h"
#include "ui/text_area.h"
#include "ui/theme.h"

namespace fumidori {

namespace {

// Stands in the output box while a request runs. insert_ai_output() compares against the same
// constant, so this text cannot end up in a remark.
const QString PLACEHOLDER = QStringLiteral("AIが所見文を作成しています...");

// Shared by the memo and output boxes. WrapAnywhere lets a line break between any two characters,
// as Japanese text has few spaces to break at.
QPlainTextEdit* note_area(const QString& name, const QString& accessible,
                          const QString& background) {
  auto* edit = new TextArea;
  edit->setObjectName(name);
  edit->setAccessibleName(accessible);
  edit->setWordWrapMode(QTextOption::WrapAnywhere);
  edit->document()->setDocumentMargin(5);
  edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; }").arg(background));
  edit->setFont(text_font(10));
  return edit;
}

}  // namespace

// `group` must already have a QVBoxLayout, since the cast gives null for anything else and the
// next line uses it. Call this once per window: a second call would connect the Gemini signals
// again and handle each reply twice.
void MainWindow::build_assistant_group(QGroupBox* group) {
  auto* column = qobject_cast<QVBoxLayout*>(group->layout());
  column->setSpacing(2);

  auto* lbl_memo = new QLabel(QStringLiteral("児童・生徒の具体的な事実・様子（箇条書きでOK）:"));
  lbl_memo->setObjectName(QStringLiteral("lbl_memo"));
  lbl_memo->setFont(ui_font(9, true));
  auto* memo_row = new QHBoxLayout;
  memo_row->addWidget(lbl_memo);
  memo_row->addStretch(1);
  // Names are replaced before the memo leaves the machine; the button shows what is sent.
  btn_masked_memo = new QPushButton(QStringLiteral("🔒 名前は伏せて送信されます"));
  btn_masked_memo->setObjectName(QStringLiteral("btn_masked_memo"));
  btn_masked_memo->setToolTip(QStringLiteral("押すと、名前を伏せた送信内容を確認できます。"));
  btn_masked_memo->setFlat(true);
  btn_masked_memo->setStyleSheet(QStringLiteral(
      "QPushButton { color: #8E44AD; font-size: 8pt; border: none; padding: 0px 2px; }"));
  connect(btn_masked_memo, &QPushButton::clicked, this, [this] { show_masked_memo(); });
  memo_row->addWidget(btn_masked_memo);
  column->addLayout(memo_row);
  text_ai_input = note_area(QStringLiteral("text_ai_input"), QStringLiteral("事実・様子のメモ"),
                            QStringLiteral("#FFFDF9"));
  lbl_memo->setBuddy(text_ai_input);
  column->addWidget(text_ai_input);

  auto* sliders = new QHBoxLayout;
  sliders->setContentsMargins(0, 4, 0, 4);
  build_length_sliders(sliders);
  column->addLayout(sliders);

  auto* ending = new QHBoxLayout;
  ending->setContentsMargins(0, 2, 0, 2);
  combo_tone = new QComboBox;
  combo_tone->setObjectName(QStringLiteral("combo_tone"));
  // The chosen text goes to build_prompt() as it is shown, with the mark for the standard ending
  // still on it.
  combo_tone->addItems(TONE_CHOICES);
  set_width_in_chars(combo_tone, 18);
  auto* lbl_tone = new QLabel(QStringLiteral("結び方:"));
  lbl_tone->setBuddy(combo_tone);
  btn_generate = new QPushButton(QStringLiteral("✨ AIで文章を作る"));
  btn_generate->setObjectName(QStringLiteral("btn_generate"));
  btn_generate->setFont(ui_font(9, true));
  btn_generate->setStyleSheet(flat_button_style(COLOR_AI, 9, 3, 10));
  connect(btn_generate, &QPushButton::clicked, this, [this] { generate_ai_shoken(); });
  ending->addWidget(lbl_tone);
  ending->addSpacing(5);
  ending->addWidget(combo_tone);
  ending->addStretch(1);
  ending->addWidget(btn_generate);
  column->addLayout(ending);

  column->addSpacing(5);
  auto* lbl_output = new QLabel(QStringLiteral("AIの提案結果:"));
  column->addWidget(lbl_output);
  text_ai_output = note_area(QStringLiteral("text_ai_output"), QStringLiteral("AIの提案結果"),
                             QStringLiteral("#F3E5F5"));
  lbl_output->setBuddy(text_ai_output);
  column->addWidget(text_ai_output, 1);

  btn_insert_ai = new QPushButton(QStringLiteral("👇 この文章を下の入力欄に挿入する"));
  btn_insert_ai->setObjectName(QStringLiteral("btn_insert_ai"));
  btn_insert_ai->setFont(ui_font(9, true));
  btn_insert_ai->setStyleSheet(flat_button_style(QStringLiteral("#6C5CE7"), 9, 4, 10));
  connect(btn_insert_ai, &QPushButton::clicked, this, [this] { insert_ai_output(); });
  column->addWidget(btn_insert_ai);

  // The request is sent in generate_ai_shoken() and ends in one of these two handlers, each of
  // which switches the button on again.
  connect(&gemini, &GeminiClient::replied, this,
          [this](const QString& text) { on_ai_reply(text); });
  connect(&gemini, &GeminiClient::failed, this,
          [this](const QString& error) { on_ai_failure(error); });
}

// Checks the key, the memo and the school type, builds the masked prompt, and then notes down
// whose memo it is before sending. Those notes matter because the window stays usable: by the time
// the reply comes, another child may be selected.
void MainWindow::generate_ai_shoken() {
  if (api_key.isEmpty()) {
    desktop().error(this, QStringLiteral("認証エラー"),
                    QStringLiteral("APIキーが登録されていません。初期設定から保存してください。"));
    return;
  }
  const QString memo = strip(text_ai_input->toPlainText());
  if (memo.isEmpty()) {
    desktop().warning(this, QStringLiteral("注意"),
                      QStringLiteral("事実・要素のメモを入力してください。"));
    return;
  }
  if (!current_school_type) return;

  // No name of the class leaves the machine.
  const MaskedText masked = masked_memo();
  const QString prompt =
      build_prompt({*current_school_type, combo_term->currentText(), combo_subject->currentText(),
                    scale_min_len->value(), scale_max_len->value(), combo_tone->currentText(),
                    masked.text, !masked.names.isEmpty()});

  // One request at a time: while it runs the button is off; the rest of the window keeps working.
  if (gemini.busy()) return;
  // Kept below the busy test on purpose: the notes of a request still running must not be
  // overwritten by a second click.
  const int position = selected_student_position();
  // Emptied first, so that without a selection the proposal belongs to nobody instead of to the
  // child of the request before.
  request_for_.reset();
  if (position >= 0) {
    const StudentRow& student = current_students_data[position];
    request_for_ = Proposal{
        student.id, student.attendance_number + QStringLiteral("番 ") + student.student_name};
  }
  request_names_ = masked;
  text_ai_output->setPlainText(PLACEHOLDER);
  btn_generate->setEnabled(false);
  gemini.start(api_key, prompt);
}

// Puts the names back with the table kept at sending, then shows the text. The proposal takes over
// the child noted at that time, which insert_ai_output() later compares with the selection.
void MainWindow::on_ai_reply(const QString& text) {
  btn_generate->setEnabled(true);
  UnmaskedText proposal = unmask_names(text, request_names_.names);
  // Drops NUL characters, which have no place in the text of a remark.
  proposal.text.remove(QChar(0));
  // A stand-in nobody owns stays as it is, never a guessed name; the teacher is told.
  text_ai_output->setPlainText(
      strip(proposal.text) +
      (proposal.unknown.isEmpty()
           ? QString()
           : QStringLiteral("\n\n") + unknown_stand_in_notice(proposal.unknown)));
  proposal_for_ = request_for_;
}

// Clears the "being written" text and the owner, so nothing is left to insert. The button is on
// again before the error box opens.
void MainWindow::on_ai_failure(const QString& error) {
  btn_generate->setEnabled(true);
  text_ai_output->clear();
  proposal_for_.reset();
  desktop().error(this, QStringLiteral("通信エラー"),
                  QStringLiteral("接続に失敗しました: ") + error);
}

// Used both for sending and for the preview, so the teacher sees the memo masked by the same
// rules. The names come from the class list and from the teacher of the current class; with no
// current class the teacher's name is empty. Without a school type the elementary rules apply.
MaskedText MainWindow::masked_memo() const {
  QList<PersonName> roster;
  for (const StudentRow& student : current_students_data)
    roster.append({student.id, student.student_name});
  QString teacher;
  for (const ClassRow& row : classes_data) {
    if (current_class_id && row.id == *current_class_id) teacher = row.teacher_name;
  }
  const int position = selected_student_position();
  // -1 stands for "no child selected"; otherwise mask_names() learns whose memo this is.
  const std::int64_t chosen = position >= 0 ? current_students_data[position].id : -1;
  return mask_names(strip(text_ai_input->toPlainText()), roster, chosen, teacher,
                    current_school_type.value_or(SCHOOL_ELEMENTARY) == SCHOOL_ELEMENTARY);
}

void MainWindow::show_masked_memo() {
  const MaskedText masked = masked_memo();
  QString replaced;
  if (!masked.replaced.isEmpty()) {
    QStringList spans;
    for (const auto& [written, stand_in] : masked.replaced) {
      const QString span = QStringLiteral("「") + written + QStringLiteral("」→ ") + stand_in;
      if (!spans.contains(span)) spans << span;
    }
    replaced = QStringLiteral("\n\n置き換えた箇所:\n") + spans.join(QLatin1Char('\n'));
  }
  desktop().information(
      this, QStringLiteral("送信内容の確認"),
      QStringLiteral("AIには、名前を伏せた次のメモが送られます（クラスの名簿と担任の名前を"
                     "〔〕の呼び名に置き換えています）。\n\n") +
          (masked.text.isEmpty() ? QStringLiteral("（メモが空です）") : masked.text) + replaced);
}

void MainWindow::insert_ai_output() {
  QString text = strip(text_ai_output->toPlainText());
  if (text.isEmpty() || text == PLACEHOLDER) return;
  // A proposal written from one child's memo never lands silently in another child's remark.
  const int position = selected_student_position();
  // Children are compared by id, as two of them may share a name. The question is left out when
  // the proposal has no owner or no child is selected.
  if (proposal_for_ && position >= 0 &&
      current_students_data[position].id != proposal_for_->student_id) {
    const StudentRow& chosen = current_students_data[position];
    const QString now = chosen.attendance_number + QStringLiteral("番 ") + chosen.student_name;
    if (!desktop().question(this, QStringLiteral("確認"),
                            QStringLiteral("この提案は「%1」さんのメモから作ったものです。\n"
                                           "いま選ばれているのは「%2」さんです。\n\n"
                                           "このまま「%2」さんの所見に挿入しますか？")
                                .arg(proposal_for_->student, now))) {
      // Declining leaves the proposal in its box, so it can still be inserted once the right child
      // is selected.
      return;
    }
  }
  // The notice about stand-ins nobody owns is for the teacher, not for the report card.
  const qsizetype notice = text.lastIndexOf(QStringLiteral("\n⚠️ "));
  // Both marks must be there, so a warning sign inside the remark itself cuts nothing. From
  // "本文。\n\n⚠️ …正しい名前に直してください。" the part before the second line feed is kept and stripped to
  // "本文。". The two strings have to follow the wording of the notice.
  if (notice >= 0 && text.endsWith(QStringLiteral("正しい名前に直してください。")))
    text = strip(text.left(notice));
  QTextCursor cursor = text_shoken->textCursor();
  // insertText() would replace selected text, so the selection is dropped first and the remark
  // already there is kept. The cursor is then set back on the editor and stands behind the new
  // text.
  cursor.clearSelection();
  cursor.insertText(text);
  text_shoken->setTextCursor(cursor);
  // Emptying both boxes and the owner ends this round: a second click finds no text and returns.
  // on_text_modified() comes last, when the editor already holds the new text.
  text_ai_input->clear();
  text_ai_output->clear();
  proposal_for_.reset();
  on_text_modified();
}

}  // namespace fumidori
