// The remark editor: live count and expression checks, loading, and save-and-advance.
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "domain/domain.h"
#include "editing/checks.h"
#include "editing/remarks.h"
#include "review/ui/look_alike_dialog.h"
#include "store/connection.h"
#include "store/database.h"
#include "ui/text_area.h"
#include "ui/theme.h"

namespace fumidori {

namespace {

QString line_style(const QString& foreground, const QString& background, const QString& padding) {
  return QStringLiteral("QLabel { color: %1; background: %2; padding: %3; }")
      .arg(foreground, background, padding);
}

}  // namespace

void MainWindow::build_editor_group(QGroupBox* group) {
  auto* column = qobject_cast<QVBoxLayout*>(group->layout());
  column->setSpacing(0);

  lbl_ng_warning = new QLabel(NG_INITIAL_TEXT);
  lbl_ng_warning->setObjectName(QStringLiteral("lbl_ng_warning"));
  lbl_ng_warning->setFont(ui_font(9, true));
  lbl_ng_warning->setWordWrap(true);
  lbl_ng_warning->setStyleSheet(
      line_style(QStringLiteral("#27AE60"), QStringLiteral("#E8F8F5"), QStringLiteral("3px 10px")));
  column->addWidget(lbl_ng_warning);
  // Shown only while the text looks like another student's remark.
  lbl_look_alike = new QLabel;
  lbl_look_alike->setObjectName(QStringLiteral("lbl_look_alike"));
  lbl_look_alike->setFont(ui_font(9, true));
  lbl_look_alike->setWordWrap(true);
  lbl_look_alike->setStyleSheet(
      line_style(QStringLiteral("#A04000"), QStringLiteral("#FEF5E7"), QStringLiteral("3px 10px")));
  lbl_look_alike->hide();
  column->addWidget(lbl_look_alike);
  column->addSpacing(5);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  text_shoken = new TextArea;
  text_shoken->setObjectName(QStringLiteral("text_shoken"));
  text_shoken->setAccessibleName(QStringLiteral("所見の入力欄"));
  text_shoken->setWordWrapMode(QTextOption::WrapAnywhere);
  text_shoken->document()->setDocumentMargin(8);
  text_shoken->setTabChangesFocus(true);
  // Five lines at least (see apply_font_size); as tall as the save button beside it.
  text_shoken->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  text_shoken->installEventFilter(this);
  connect(text_shoken, &QPlainTextEdit::textChanged, this, [this] {
    // Every change a teacher makes (typing, an input-method commit, a paste, a cut, an undo).
    if (!filling_editor_) on_text_modified();
  });
  row->addWidget(text_shoken, 1);

  btn_save_tall = new QPushButton(QStringLiteral("💾\n現\n在\nの\n所\n見\nを\n保\n存"));
  btn_save_tall->setObjectName(QStringLiteral("btn_save_tall"));
  btn_save_tall->setAccessibleName(QStringLiteral("現在の所見を保存"));
  btn_save_tall->setFont(ui_font(10, true));
  btn_save_tall->setStyleSheet(flat_button_style(COLOR_PRIMARY, 10, 4, 15));
  btn_save_tall->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  connect(btn_save_tall, &QPushButton::clicked, this, [this] { save_shoken(); });
  row->addWidget(btn_save_tall);
  column->addLayout(row);

  column->addSpacing(4);
  lbl_char_count = new QLabel(QStringLiteral("現在の文字数: 0 文字"));
  lbl_char_count->setObjectName(QStringLiteral("lbl_char_count"));
  lbl_char_count->setFont(ui_font(9, true));
  lbl_char_count->setStyleSheet(
      line_style(QStringLiteral("#7F8C8D"), QStringLiteral("white"), QStringLiteral("5px")));
  auto* strip_row = new QHBoxLayout;
  strip_row->addWidget(lbl_char_count, 1);
  btn_look_alikes = new QPushButton(QStringLiteral("🔁 似ている所見の一覧"));
  btn_look_alikes->setObjectName(QStringLiteral("btn_look_alikes"));
  connect(btn_look_alikes, &QPushButton::clicked, this, [this] { show_look_alike_pairs(); });
  strip_row->addWidget(btn_look_alikes);
  column->addLayout(strip_row);
}

void MainWindow::check_look_alike(const QString& text) {
  const auto closest = look_alike_index_.closest(text);
  if (!closest) {
    lbl_look_alike->hide();
    lbl_look_alike->clear();
    return;
  }
  lbl_look_alike->setText(QStringLiteral("🔁 似ている所見: ") +
                          look_alike_index_.remarks()[closest->index].label +
                          likeness_text(*closest));
  lbl_look_alike->show();
}

void MainWindow::set_editor_text(const QString& text) {
  filling_editor_ = true;
  text_shoken->setPlainText(text);
  filling_editor_ = false;
}

void MainWindow::clear_editor() {
  editor_unreadable_ = false;
  look_alike_index_.reset({});
  text_shoken->setReadOnly(false);
  set_editor_text(QString());
  baseline_text_.clear();
  guard_.set_changed(false);
  refresh_live_checks();
}

// A NUL that an older version let in is not saved again (the workbook could not hold it).
QString MainWindow::editor_text() const {
  return strip(text_shoken->toPlainText().remove(QChar(0)));
}

void MainWindow::on_text_modified() {
  // The editor does not hold the stored remark (it could not be read): nothing here is an edit
  // that could be saved.
  if (editor_unreadable_) return;
  // Changed means different from what was loaded or last saved, compared as it would be saved;
  // keys that move the cursor or copy change nothing.
  guard_.set_changed(editor_text() != baseline_text_);
  refresh_live_checks();
}

void MainWindow::refresh_live_checks() {
  const QString text = editor_text();
  const CheckLine count = char_count_line(text, session_.min_length(), session_.max_length());
  lbl_char_count->setText(count.text);
  lbl_char_count->setStyleSheet(
      line_style(count.foreground, count.background, QStringLiteral("5px")));
  check_ng_words(text);
  check_look_alike(text);
}

void MainWindow::check_ng_words(const QString& text) {
  const CheckLine line = ng_check_line(text, wording_rules);
  lbl_ng_warning->setText(line.text);
  lbl_ng_warning->setStyleSheet(
      line_style(line.foreground, line.background, QStringLiteral("3px 10px")));
}

void MainWindow::insert_into_editor(const QString& text) {
  QTextCursor cursor = text_shoken->textCursor();
  cursor.clearSelection();
  cursor.insertText(text);
  text_shoken->setTextCursor(cursor);
  on_text_modified();
}

void MainWindow::load_saved_shoken() {
  const int position = selected_student_position();
  if (position < 0) return;
  // The editor's text is compared with every other student's remark.
  QList<OtherRemark> others;
  for (const OtherRemark& remark : class_remarks_) {
    if (remark.student_id != current_students_data[position].id) others.append(remark);
  }
  look_alike_index_.reset(others);
  set_editor_text(QString());
  try {
    const auto remark =
        find_remark(data_file_, {current_students_data[position].id, combo_term->currentText(),
                                 combo_subject->currentText()});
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
  text_shoken->setReadOnly(editor_unreadable_);
  baseline_text_ = editor_text();
  guard_.set_changed(false);
  refresh_live_checks();
}

void MainWindow::save_shoken() {
  const int position = selected_student_position();
  if (position < 0) {
    desktop().warning(this, QStringLiteral("注意"),
                      QStringLiteral("児童・生徒を選択してください。"));
    return;
  }
  if (editor_unreadable_) {
    desktop().warning(this, QStringLiteral("注意"),
                      QStringLiteral("この所見は読み込めなかったため、保存できません。児童・生徒を"
                                     "選び直して、もう一度読み込んでください。"));
    return;
  }
  const QString term = combo_term->currentText();
  const QString subject = combo_subject->currentText();
  try {
    save_remark_and_copy(data_file_, {current_students_data[position].id, term, subject},
                         editor_text());
  } catch (const StoreError& e) {
    // The text stays in the editor and still counts as unsaved; nothing moves on.
    report_store_error(QStringLiteral("所見を保存できませんでした。入力した文章は消えていません。"),
                       e);
    return;
  }
  guard_.set_changed(false);
  baseline_text_ = editor_text();
  show_backup_status();
  update_student_status_list();

  const int total = static_cast<int>(current_students_data.size());
  if (position + 1 < total) {
    combo_student->setCurrentIndex(position + 1);
    on_student_change();
    setWindowTitle(QStringLiteral("【保存完了】次は ") +
                   current_students_data[position + 1].student_name +
                   QStringLiteral(" さん - AI Assistant v9.0"));
  } else {
    setWindowTitle(QStringLiteral("Fumidori - AI Assistant v9.0"));
    desktop().information(this, QStringLiteral("完了"),
                          QStringLiteral("このクラス全員の（") + term + QStringLiteral("・") +
                              subject + QStringLiteral("）の保存が完了しました！"));
  }
}

void MainWindow::show_look_alike_pairs() {
  // The saved remarks, and the text in the editor as a remark of its own while it is not saved.
  QList<OtherRemark> remarks = class_remarks_;
  const int position = selected_student_position();
  if (position >= 0 && guard_.changed() && !editor_text().isEmpty()) {
    const StudentRow& student = current_students_data[position];
    remarks.append({student.id,
                    student.attendance_number + QStringLiteral("番 ") + student.student_name +
                        QStringLiteral("（入力中・未保存）"),
                    editor_text()});
  }
  // A thousand remarks from the same phrases make hundreds of thousands of pairs: the closest are
  // shown, and the box says how many there are.
  constexpr int SHOWN = 300;
  const LookAlikePairs found = look_alike_pairs(remarks, SHOWN);
  const QList<LookAlikePair>& pairs = found.closest;
  if (pairs.isEmpty()) {
    desktop().information(this, QStringLiteral("似ている所見"),
                          QStringLiteral("このクラスの（") + combo_term->currentText() +
                              QStringLiteral("・") + combo_subject->currentText() +
                              QStringLiteral("）に、似ている所見はありません。"));
    return;
  }

  auto* dialog = new LookAlikeDialog(combo_term->currentText(), combo_subject->currentText(),
                                     remarks, found, this);
  connect(dialog, &LookAlikeDialog::studentChosen, this, [this](std::int64_t id) {
    for (int i = 0; i < current_students_data.size(); ++i) {
      if (current_students_data[i].id != id) continue;
      // As if the teacher chose the student: the unsaved-change guard asks first.
      combo_student->setCurrentIndex(i);
      check_unsaved_wrapper([this] { on_student_change(); });
      return;
    }
  });
  dialog->show();
}

}  // namespace fumidori
