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

#include "assistant/ai_settings.h"
#include "assistant/name_masking.h"
#include "assistant/prompt.h"
#include "assistant/ui/assistant_panel.h"
#include "domain/domain.h"
#include "store/secret.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/text_area.h"
#include "ui/theme.h"

namespace fumidori {

namespace {

const QString PLACEHOLDER = QStringLiteral("AIが所見文を作成しています...");

// Its background comes from the window's style sheet, by its name.
QPlainTextEdit* note_area(const QString& name, const QString& accessible) {
  // Made without a parent: the layout the caller adds it to gives it one, and with that an owner.
  auto* edit = new TextArea;
  edit->setObjectName(name);
  edit->setAccessibleName(accessible);
  edit->setWordWrapMode(QTextOption::WrapAnywhere);
  edit->document()->setDocumentMargin(5);
  edit->setFont(text_font(10));
  return edit;
}

}  // namespace

AssistantPanel::AssistantPanel(Session& session, Desktop& desktop, QWidget* length_row,
                               QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop) {
  setObjectName(QStringLiteral("assistant_panel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // A school that uses no AI sees one line instead of the controls.
  lbl_no_ai_ = new QLabel(QStringLiteral("この学校の設定では、AIを使いません。"));
  lbl_no_ai_->setObjectName(QStringLiteral("lbl_no_ai"));
  lbl_no_ai_->setWordWrap(true);
  lbl_no_ai_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  lbl_no_ai_->hide();
  outer->addWidget(lbl_no_ai_);
  // All that needs an AI sits inside this one widget, so set_ai_settings() can swap the whole
  // group for the single line above.
  controls_ = new QWidget;
  controls_->setObjectName(QStringLiteral("assistant_controls"));
  outer->addWidget(controls_, 1);
  auto* column = new QVBoxLayout(controls_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);

  auto* lbl_memo = new QLabel(QStringLiteral("児童・生徒の具体的な事実・様子（箇条書きでOK）:"));
  lbl_memo->setObjectName(QStringLiteral("lbl_memo"));
  lbl_memo->setFont(ui_font(9, true));
  auto* memo_row = new QHBoxLayout;
  memo_row->addWidget(lbl_memo);
  memo_row->addStretch(1);
  btn_memo_from_notes_ = new QPushButton(QStringLiteral("📒 タネから入れる"));
  btn_memo_from_notes_->setObjectName(QStringLiteral("btn_memo_from_notes"));
  btn_memo_from_notes_->setToolTip(
      QStringLiteral("この学期・この教科の所見のタネを、日付つきで1行ずつメモに入れます。"));
  // Hidden until set_memo_source() gives it something to read from.
  btn_memo_from_notes_->hide();
  connect(btn_memo_from_notes_, &QPushButton::clicked, this, [this] { fill_memo_from_notes(); });
  memo_row->addWidget(btn_memo_from_notes_);
  // Names are replaced before the memo leaves the machine; the button shows what is sent.
  auto* btn_masked_memo = new QPushButton(QStringLiteral("🔒 名前は伏せて送信されます"));
  btn_masked_memo->setObjectName(QStringLiteral("btn_masked_memo"));
  btn_masked_memo->setToolTip(QStringLiteral("押すと、名前を伏せた送信内容を確認できます。"));
  btn_masked_memo->setFlat(true);
  connect(btn_masked_memo, &QPushButton::clicked, this, [this] { show_masked_memo(); });
  memo_row->addWidget(btn_masked_memo);
  column->addLayout(memo_row);
  text_ai_input_ = note_area(QStringLiteral("text_ai_input"), QStringLiteral("事実・様子のメモ"));
  lbl_memo->setBuddy(text_ai_input_);
  column->addWidget(text_ai_input_);

  // The caller's widget becomes a child of controls_ here, so it is hidden with the rest when no
  // AI is used.
  column->addWidget(length_row);

  auto* ending = new QHBoxLayout;
  ending->setContentsMargins(0, 2, 0, 2);
  combo_tone_ = new QComboBox;
  combo_tone_->setObjectName(QStringLiteral("combo_tone"));
  combo_tone_->addItems(TONE_CHOICES);
  set_width_in_chars(combo_tone_, 18);
  auto* lbl_tone = new QLabel(QStringLiteral("結び方:"));
  lbl_tone->setBuddy(combo_tone_);
  btn_generate_ = new QPushButton(QStringLiteral("✨ AIで文章を作る"));
  btn_generate_->setObjectName(QStringLiteral("btn_generate"));
  btn_generate_->setFont(ui_font(9, true));
  connect(btn_generate_, &QPushButton::clicked, this, [this] { generate_ai_shoken(); });
  ending->addWidget(lbl_tone);
  ending->addSpacing(5);
  ending->addWidget(combo_tone_);
  ending->addStretch(1);
  // While a request runs: the seconds it has taken, and a way to stop waiting.
  lbl_elapsed_ = new QLabel;
  lbl_elapsed_->setObjectName(QStringLiteral("lbl_ai_elapsed"));
  lbl_elapsed_->hide();
  ending->addWidget(lbl_elapsed_);
  btn_cancel_ = new QPushButton(QStringLiteral("中止"));
  btn_cancel_->setObjectName(QStringLiteral("btn_cancel_ai"));
  btn_cancel_->setAccessibleName(QStringLiteral("AIへの依頼を中止"));
  btn_cancel_->hide();
  connect(btn_cancel_, &QPushButton::clicked, this, [this] { cancel_request(); });
  ending->addWidget(btn_cancel_);
  ending->addWidget(btn_generate_);
  column->addLayout(ending);
  // The timer only refreshes the label; the time itself is read from since_, so late ticks do not
  // add up to a wrong count.
  elapsed_timer_.setInterval(1000);
  connect(&elapsed_timer_, &QTimer::timeout, this, [this] { show_elapsed(); });

  column->addSpacing(5);
  auto* lbl_output = new QLabel(QStringLiteral("AIの提案結果:"));
  column->addWidget(lbl_output);
  text_ai_output_ = note_area(QStringLiteral("text_ai_output"), QStringLiteral("AIの提案結果"));
  lbl_output->setBuddy(text_ai_output_);
  column->addWidget(text_ai_output_, 1);

  auto* btn_insert_ai = new QPushButton(QStringLiteral("👇 この文章を下の入力欄に挿入する"));
  session_.writes(btn_insert_ai);
  btn_insert_ai->setObjectName(QStringLiteral("btn_insert_ai"));
  btn_insert_ai->setFont(ui_font(9, true));
  connect(btn_insert_ai, &QPushButton::clicked, this, [this] { insert_ai_output(); });
  column->addWidget(btn_insert_ai);

  // The two clients share their handlers. That works because generate_ai_shoken() starts nothing
  // while either is busy, so request_for_ and request_names_ belong to the one request that can
  // answer.
  connect(&gemini_, &GeminiClient::replied, this, [this](const QString& text) { on_reply(text); });
  connect(&gemini_, &GeminiClient::failed, this,
          [this](const QString& error) { on_failure(error); });
  connect(&openai_, &OpenAiClient::replied, this, [this](const QString& text) { on_reply(text); });
  connect(&openai_, &OpenAiClient::failed, this,
          [this](const QString& error) { on_failure(error); });
}

// Takes over new settings in a fixed order: the running request is stopped while the old ones
// still hold, then everything derived from them is renewed.
void AssistantPanel::set_ai_settings(const AiSettings& settings) {
  if (busy()) cancel_request();
  ai_ = settings;
  // The opened key is cached from ai_. If it stayed, the next request would take the former
  // service's key to the new address.
  openai_key_.reset();
  const bool none = ai_.provider == AiProvider::None;
  // Only a change is passed on: showing a part that is not hidden polishes and lays out all it
  // holds, measuring every text with emoji in it once more.
  if (controls_->isHidden() != none) controls_->setVisible(!none);
  // isHidden() reads the widget's own flag. isVisible() would also be false while the window is
  // not yet shown, and could not tell the two cases apart.
  if (lbl_no_ai_->isHidden() == none) lbl_no_ai_->setVisible(none);
  emit titleChanged(assistant_title(ai_.provider));
}

bool AssistantPanel::busy() const { return gemini_.busy() || openai_.busy(); }

void AssistantPanel::show_elapsed() {
  // Whole seconds, rounded down: 2900 ms shows as 2.
  const qint64 seconds = since_.elapsed() / 1000;
  lbl_elapsed_->setText(QStringLiteral("⏳ %1 秒").arg(seconds));
}

void AssistantPanel::request_started() {
  since_.start();
  show_elapsed();
  lbl_elapsed_->show();
  btn_cancel_->show();
  elapsed_timer_.start();
}

// The one way back to the idle state, shared by reply, failure and cancel. A new ending of a
// request must call it too, or the generate button stays off.
void AssistantPanel::request_ended() {
  elapsed_timer_.stop();
  lbl_elapsed_->hide();
  btn_cancel_->hide();
  btn_generate_->setEnabled(true);
}

// Does not ask which client is running: both are told to stop, and the panel goes back to idle
// whether or not a request was under way.
void AssistantPanel::cancel_request() {
  gemini_.cancel();
  openai_.cancel();
  request_ended();
  // Nothing of the stopped request stays: no proposal, nothing to insert.
  if (text_ai_output_->toPlainText() == PLACEHOLDER) text_ai_output_->clear();
  request_for_.reset();
}

// An empty function takes the source away again and hides the button.
void AssistantPanel::set_memo_source(std::function<QString()> source) {
  memo_source_ = std::move(source);
  btn_memo_from_notes_->setVisible(static_cast<bool>(memo_source_));
}

void AssistantPanel::fill_memo_from_notes() {
  if (!memo_source_ || session_.student() == nullptr) return;
  const QString notes = memo_source_();
  if (notes.isEmpty()) {
    desktop_.information(this, QStringLiteral("所見のタネ"),
                         session_.term() + QStringLiteral("の「") + session_.subject() +
                             QStringLiteral("」のタネはまだありません。"));
    return;
  }
  // What the teacher typed stays; the notes follow it.
  const QString typed = text_ai_input_->toPlainText();
  // Inserting through a cursor keeps the edit's undo history, which setPlainText() would clear.
  QTextCursor end(text_ai_input_->document());
  end.movePosition(QTextCursor::End);
  // A line break is added only where typed text needs one: "A" followed by notes "B" becomes "A",
  // line break, "B", while "A" already ending in a break gets no second one. A memo of blanks
  // alone gets none either.
  const bool new_line = !strip(typed).isEmpty() && !typed.endsWith(QLatin1Char('\n'));
  end.insertText((new_line ? QStringLiteral("\n") : QString()) + notes);
  // The insertion left this cursor behind the new text, so the teacher goes on typing there.
  text_ai_input_->setTextCursor(end);
  text_ai_input_->setFocus(Qt::OtherFocusReason);
}

// Each font is set before its height is asked for, because the height is worked out from the edit
// itself. The memo stays fixed at 3 lines; the proposal has 4 as its minimum and takes the spare
// height through its stretch in the constructor.
void AssistantPanel::set_text_size(int points) {
  text_ai_input_->setFont(text_font(points));
  text_ai_input_->setFixedHeight(height_for_lines(text_ai_input_, 3));
  text_ai_output_->setFont(text_font(points));
  text_ai_output_->setMinimumHeight(height_for_lines(text_ai_output_, 4));
}

// Opens a stored key once: the result replaces api_key_ and the protected form is dropped, so
// later calls return at once. The members are mutable because this happens inside a const getter.
// The reference points at the member and follows later changes of the key.
const QString& AssistantPanel::api_key() const {
  if (stored_api_key_) {
    api_key_ = unprotect_secret(*stored_api_key_);
    stored_api_key_.reset();
  }
  return api_key_;
}

// Every check comes before the first change of state, so a refused request leaves the earlier
// proposal and its student as they were.
void AssistantPanel::generate_ai_shoken() {
  if (ai_.provider == AiProvider::None) return;
  // The provider is tested first, so the Gemini key is not opened when another AI is in use.
  if (ai_.provider == AiProvider::Gemini && api_key().isEmpty()) {
    desktop_.error(this, QStringLiteral("認証エラー"),
                   QStringLiteral("APIキーが登録されていません。初期設定から保存してください。"));
    return;
  }
  if (ai_.provider != AiProvider::Gemini) {
    if (const auto problem = connection_problem()) {
      desktop_.error(this, QStringLiteral("AIの接続先"), *problem);
      return;
    }
  }
  const QString memo = strip(text_ai_input_->toPlainText());
  if (memo.isEmpty()) {
    desktop_.warning(this, QStringLiteral("注意"),
                     QStringLiteral("事実・要素のメモを入力してください。"));
    return;
  }
  // The prompt below reads through chosen_class(), so there must be one.
  if (!session_.chosen_class()) return;

  // No name of the class leaves the machine.
  const MaskedText masked = masked_memo();
  // Only masked.text goes in, not memo. The last value tells the prompt whether any names were
  // replaced.
  const QString prompt =
      build_prompt({session_.chosen_class()->school_type, session_.term(), session_.subject(),
                    session_.min_length(), session_.max_length(), combo_tone_->currentText(),
                    masked.text, !masked.names.isEmpty()});

  // One request at a time: while it runs the button is off; the rest of the window keeps working.
  if (busy()) return;
  request_for_.reset();
  if (const StudentRow* student = session_.student())
    request_for_ = Proposal{student->id, student_label(*student)};
  request_names_ = masked;
  text_ai_output_->setPlainText(PLACEHOLDER);
  btn_generate_->setEnabled(false);
  // The waiting state is set up before start(): should a client report back before start()
  // returns, request_ended() still runs last and the panel does not stay waiting.
  request_started();
  if (ai_.provider == AiProvider::Gemini) {
    gemini_.start(api_key(), prompt);
  } else {
    prepare_openai();
    openai_.start(openai_key(), prompt);
  }
}

// Gives the first problem found, in the order address, model, key. The key is asked of the OpenAi
// provider alone; a model on this PC passes without one.
std::optional<QString> AssistantPanel::connection_problem() const {
  if (ai_.provider == AiProvider::Gemini || ai_.provider == AiProvider::None) return std::nullopt;
  if (ai_.base().trimmed().isEmpty()) {
    return QStringLiteral(
        "AIの接続先のアドレスが設定されていません。「⚙️ "
        "クラス・名簿のデータ管理・"
        "初期設定」タブの「AIの接続先」で設定してください。");
  }
  if (const auto problem = address_problem(ai_.base(), ai_.provider)) return problem;
  if (ai_.model().trimmed().isEmpty()) {
    return QStringLiteral("AIのモデル名が設定されていません。「AIの接続先」で設定してください。");
  }
  if (ai_.provider == AiProvider::OpenAi && openai_key().isEmpty()) {
    return QStringLiteral(
        "AIのサービスのキーが登録されていません。「AIの接続先」で保存してください"
        "。");
  }
  return std::nullopt;
}

// Run before each start, so the client follows the settings of the moment. A model on this PC has
// a time limit of its own.
void AssistantPanel::prepare_openai() {
  openai_.base_url = base_url_of(ai_.base());
  openai_.model = ai_.model().trimmed();
  openai_.on_this_pc = ai_.provider == AiProvider::Local;
  openai_.timeout_ms = openai_.on_this_pc ? LOCAL_TIMEOUT_MS : SERVICE_TIMEOUT_MS;
}

// The optional separates "not opened yet" from "opened and empty", so an empty key is not looked
// up again. Any provider but OpenAi gets an empty key, even when one is stored, so the service's
// key does not go to the model on this PC.
const QString& AssistantPanel::openai_key() const {
  if (!openai_key_) {
    openai_key_ = ai_.provider == AiProvider::OpenAi && !ai_.openai_stored_key.isEmpty()
                      ? unprotect_secret(ai_.openai_stored_key)
                      : QString();
  }
  return *openai_key_;
}

void AssistantPanel::on_reply(const QString& text) {
  request_ended();
  UnmaskedText proposal = unmask_names(text, request_names_.names);
  // A QString can hold the character U+0000 in the middle; it is taken out before the text reaches
  // the edit.
  proposal.text.remove(QChar(0));
  // A stand-in nobody owns stays as it is, never a guessed name; the teacher is told.
  notice_ = proposal.unknown.isEmpty()
                ? QString()
                : QStringLiteral("\n\n") + unknown_stand_in_notice(proposal.unknown);
  // The notice is shown as part of the text and also kept in notice_, so that insert_ai_output()
  // can find it and cut it off.
  text_ai_output_->setPlainText(strip(proposal.text) + notice_);
  proposal_for_ = request_for_;
}

// Clears the student and the notice with the text, so nothing of an earlier proposal is left
// beside the empty field.
void AssistantPanel::on_failure(const QString& error) {
  request_ended();
  text_ai_output_->clear();
  proposal_for_.reset();
  notice_.clear();
  desktop_.error(this, QStringLiteral("通信エラー"),
                 QStringLiteral("接続に失敗しました: ") + error);
}

// The request and show_masked_memo() both use this, so the preview goes through the same masking
// as the text sent. The whole roster is passed, as a memo may name classmates; -1 means no student
// is chosen. Without a class the elementary rule applies.
MaskedText AssistantPanel::masked_memo() const {
  QList<PersonName> roster;
  for (const StudentRow& student : session_.students())
    roster.append({student.id, student.student_name});
  const std::optional<ClassRow>& chosen = session_.chosen_class();
  const StudentRow* student = session_.student();
  return mask_names(strip(text_ai_input_->toPlainText()), roster, student ? student->id : -1,
                    chosen ? chosen->teacher_name : QString(),
                    !chosen || chosen->school_type == SCHOOL_ELEMENTARY);
}

void AssistantPanel::show_masked_memo() {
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
  desktop_.information(
      this, QStringLiteral("送信内容の確認"),
      QStringLiteral("AIには、名前を伏せた次のメモが送られます（クラスの名簿と担任の名前を"
                     "〔〕の呼び名に置き換えています）。\n"
                     "名簿と違う書き方（ひらがなの名前やあだ名など）は見分けられません。名前は"
                     "名簿と同じ書き方で書いてください。\n\n") +
          (masked.text.isEmpty() ? QStringLiteral("（メモが空です）") : masked.text) + replaced);
}

void AssistantPanel::insert_ai_output() {
  QString text = strip(text_ai_output_->toPlainText());
  if (text.isEmpty() || text == PLACEHOLDER) return;
  // A proposal written from one child's memo never lands silently in another child's remark.
  const StudentRow* chosen = session_.student();
  // Asks only when both students are known and differ. With no student selected, the text goes on
  // without a question.
  if (proposal_for_ && chosen && chosen->id != proposal_for_->student_id) {
    const QString now = student_label(*chosen);
    // Both labels go into one arg() call, which fills the places in a single pass; a "%2" inside
    // the first label would not be replaced.
    if (!desktop_.question(this, QStringLiteral("確認"),
                           QStringLiteral("この提案は「%1」さんのメモから作ったものです。\n"
                                          "いま選ばれているのは「%2」さんです。\n\n"
                                          "このまま「%2」さんの所見に挿入しますか？")
                               .arg(proposal_for_->student, now))) {
      return;
    }
  }
  // The notice about stand-ins nobody owns is for the teacher, not for the report card.
  const QString notice = strip(notice_);
  // Cut only while the text still ends with it; if the teacher has edited that line, it counts as
  // part of the text and stays. The outer strip() is for the blank line that stood before the
  // notice.
  if (!notice.isEmpty() && text.endsWith(notice)) text = strip(text.chopped(notice.size()));
  // The text was copied above, so the fields can be emptied before the signal. A refused question
  // returns earlier and leaves memo and proposal in place.
  text_ai_input_->clear();
  text_ai_output_->clear();
  proposal_for_.reset();
  notice_.clear();
  emit insertRequested(text);
}

}  // namespace fumidori
