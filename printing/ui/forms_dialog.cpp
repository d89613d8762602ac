/*
 * Lets the teacher choose a form and students, look through the pages, and print them or save a
 * PDF. Choosing a form starts the rest: on_form_chosen has the class's texts read into sheets_,
 * whose indexes serve as page numbers and student-list rows, and show_page draws one of them. Both
 * outputs pass ready_to_print and stop_for_problems, which lets the output go ahead or holds it in
 * pending_ for print_anyway. The designer works on a copy of the form and comes back through a
 * save and reload_forms. A small panel opens the dialog and passes on its request for a student.
 */
#include "printing/ui/forms_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "printing/form_edit.h"
#include "printing/form_file.h"
#include "printing/ui/form_designer.h"
#include "printing/ui/form_drawing.h"
#include "printing/ui/form_pdf.h"
#include "store/connection.h"
#include "store/ui/file_output.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/write_gate.h"

namespace fumidori {

namespace {

// The kinds of a form's fields: the texts of the class change only when these do.
QString texts_key(const PrintForm& form) {
  // One line per field with its parts split by a bar. A box's place and size are not in the key,
  // so dragging it in the designer leaves the key equal and reads nothing from the store.
  QStringList parts;
  for (const FormField& f : form.fields) {
    parts << QString::number(int(f.content)) + QLatin1Char('|') + f.subject + QLatin1Char('|') +
                 f.term + QLatin1Char('|') + f.record_field + QLatin1Char('|') + f.text;
  }
  return parts.join(QLatin1Char('\n'));
}

// Attendance number 7 gives 「7番 」 and then the name. The student list, the page label, the problem
// list and the designer all take their words from here, so they agree.
QString student_words(const StudentSheet& sheet) {
  return sheet.attendance_number + QStringLiteral("番 ") + sheet.name;
}

}  // namespace

void FormPreview::set_page(const QImage& page) {
  // update() only asks for a repaint, so the image is kept in page_ until paintEvent runs. A null
  // image is allowed and empties the preview.
  page_ = page;
  update();
}

void FormPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0x7F, 0x8C, 0x8D));
  // With no form to show, the grey ground is all that is painted.
  if (page_.isNull()) return;
  // The image's size is in device pixels and the widget's in logical ones. An image 840 wide at
  // ratio 2 takes up 420 here, and centring it by 840 would push it off to the left.
  const QSizeF shown = page_.size().toSizeF() / page_.devicePixelRatio();
  const QPointF at((width() - shown.width()) / 2, (height() - shown.height()) / 2);
  painter.drawImage(at, page_);
}

FormsDialog::FormsDialog(Session& session, Desktop& desktop, QWidget* parent)
    : QDialog(parent), session_(session), desktop_(desktop) {
  setObjectName(QStringLiteral("forms_dialog"));
  setWindowTitle(QStringLiteral("🖨 学校の様式で印刷"));
  // Qt holds back the resize event of a window that is not shown yet, so this call does not reach
  // render_preview before preview_ exists.
  resize(1100, 760);
  auto* columns = new QHBoxLayout(this);

  // The forms in use.
  auto* left = new QVBoxLayout;
  auto* lbl_forms = new QLabel(QStringLiteral("使う様式:"));
  left->addWidget(lbl_forms);
  list_forms_ = new QListWidget;
  list_forms_->setObjectName(QStringLiteral("list_forms"));
  lbl_forms->setBuddy(list_forms_);
  left->addWidget(list_forms_, 1);
  lbl_no_forms_ = new QLabel(QStringLiteral(
      "様式がまだありません。「📥 様式を読み込む」で学校の様式ファイルを読み込むか、"
      "「✏️ 様式を作る・直す」で作ってください。"));
  lbl_no_forms_->setObjectName(QStringLiteral("lbl_no_forms"));
  lbl_no_forms_->setWordWrap(true);
  left->addWidget(lbl_no_forms_);
  const auto button = [&](const QString& text, const char* name) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    left->addWidget(b);
    return b;
  };
  // Not handed to session_.writes as the import and remove buttons are: the designer may be opened
  // without write access, and its save asks session_.writable() itself.
  QPushButton* btn_design = button(QStringLiteral("✏️ 様式を作る・直す"), "btn_design_form");
  connect(btn_design, &QPushButton::clicked, this, [this] { design_form(); });
  QPushButton* btn_import = button(QStringLiteral("📥 様式を読み込む"), "btn_import_form");
  session_.writes(btn_import);
  connect(btn_import, &QPushButton::clicked, this, [this] { import_form(); });
  btn_export_form_ = button(QStringLiteral("📤 様式を書き出す"), "btn_export_form");
  connect(btn_export_form_, &QPushButton::clicked, this, [this] { export_form(); });
  btn_remove_form_ = button(QStringLiteral("🗑 様式を外す"), "btn_remove_form");
  session_.writes(btn_remove_form_);
  connect(btn_remove_form_, &QPushButton::clicked, this, [this] { remove_form(); });
  columns->addLayout(left, 2);

  // The preview.
  auto* middle = new QVBoxLayout;
  preview_ = new FormPreview;
  preview_->setObjectName(QStringLiteral("form_preview"));
  preview_->setAccessibleName(QStringLiteral("印刷の見本"));
  preview_->setMinimumSize(420, 520);
  middle->addWidget(preview_, 1);
  auto* pages = new QHBoxLayout;
  auto* btn_previous = new QPushButton(QStringLiteral("◀ 前へ"));
  btn_previous->setObjectName(QStringLiteral("btn_previous_page"));
  btn_previous->setShortcut(QKeySequence(Qt::Key_PageUp));
  connect(btn_previous, &QPushButton::clicked, this, [this] { show_page(page_ - 1); });
  lbl_page_ = new QLabel;
  lbl_page_->setObjectName(QStringLiteral("lbl_page"));
  lbl_page_->setAlignment(Qt::AlignCenter);
  auto* btn_next = new QPushButton(QStringLiteral("次へ ▶"));
  btn_next->setObjectName(QStringLiteral("btn_next_page"));
  btn_next->setShortcut(QKeySequence(Qt::Key_PageDown));
  connect(btn_next, &QPushButton::clicked, this, [this] { show_page(page_ + 1); });
  pages->addWidget(btn_previous);
  pages->addWidget(lbl_page_, 1);
  pages->addWidget(btn_next);
  middle->addLayout(pages);
  columns->addLayout(middle, 5);

  // What to print and where.
  auto* right = new QVBoxLayout;
  check_preview_background_ = new QCheckBox(QStringLiteral("見本に背景を表示"));
  check_preview_background_->setObjectName(QStringLiteral("check_preview_background"));
  // Ticked before the signal is connected, so building the dialog draws no preview.
  check_preview_background_->setChecked(true);
  connect(check_preview_background_, &QCheckBox::toggled, this, [this] { render_preview(); });
  right->addWidget(check_preview_background_);
  // Not connected to render_preview, because options() reads this box for paper only and the
  // preview has its own.
  check_print_background_ = new QCheckBox(QStringLiteral("背景も印刷する"));
  check_print_background_->setObjectName(QStringLiteral("check_print_background"));
  right->addWidget(check_print_background_);
  check_this_term_ =
      new QCheckBox(QStringLiteral("この学期だけ印刷（") + session_.term() + QStringLiteral("）"));
  check_this_term_->setObjectName(QStringLiteral("check_this_term"));
  check_this_term_->setToolTip(
      QStringLiteral("前の学期を印刷した用紙や、保護者の印が押された用紙に、この学期の欄だけを"
                     "印刷します"));
  connect(check_this_term_, &QCheckBox::toggled, this, [this] { render_preview(); });
  right->addWidget(check_this_term_);
  auto* lbl_students = new QLabel(QStringLiteral("印刷する児童・生徒:"));
  right->addWidget(lbl_students);
  list_students_ = new QListWidget;
  list_students_->setObjectName(QStringLiteral("list_students"));
  lbl_students->setBuddy(list_students_);
  connect(list_students_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Clearing the list reports row -1, which is no page. The row already shown is skipped, so the
    // page is not drawn twice.
    if (row >= 0 && row != page_) show_page(row);
  });
  right->addWidget(list_students_, 1);
  auto* all_row = new QHBoxLayout;
  auto* btn_all = new QPushButton(QStringLiteral("すべて選ぶ"));
  auto* btn_none = new QPushButton(QStringLiteral("すべて外す"));
  // A local lambda, so the two buttons' slots capture a copy of it; a reference would dangle once
  // the constructor returns.
  const auto tick_all = [this](bool on) {
    for (int i = 0; i < list_students_->count(); ++i)
      list_students_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  };
  connect(btn_all, &QPushButton::clicked, this, [tick_all] { tick_all(true); });
  connect(btn_none, &QPushButton::clicked, this, [tick_all] { tick_all(false); });
  all_row->addWidget(btn_all);
  all_row->addWidget(btn_none);
  right->addLayout(all_row);

  auto* btn_print = new QPushButton(QStringLiteral("🖨 印刷する"));
  btn_print->setObjectName(QStringLiteral("btn_print_form"));
  connect(btn_print, &QPushButton::clicked, this, [this] { print_class(); });
  right->addWidget(btn_print);
  auto* btn_pdf = new QPushButton(QStringLiteral("📄 PDFに保存"));
  btn_pdf->setObjectName(QStringLiteral("btn_form_pdf"));
  connect(btn_pdf, &QPushButton::clicked, this, [this] { save_pdf(); });
  right->addWidget(btn_pdf);
  auto* btn_align = new QPushButton(QStringLiteral("🎯 位置合わせ"));
  btn_align->setObjectName(QStringLiteral("btn_align"));
  btn_align->setToolTip(
      QStringLiteral("目印のページを印刷します。目印がずれた長さを入れると、そのプリンターで"
                     "印刷するときに直します"));
  connect(btn_align, &QPushButton::clicked, this, [this] { print_alignment_page(); });
  right->addWidget(btn_align);

  // After the marks' page: how far they landed.
  align_row_ = new QWidget;
  align_row_->setObjectName(QStringLiteral("align_row"));
  auto* align = new QVBoxLayout(align_row_);
  align->setContentsMargins(0, 0, 0, 0);
  lbl_align_printer_ = new QLabel;
  lbl_align_printer_->setWordWrap(true);
  align->addWidget(lbl_align_printer_);
  // Makes one labelled row and hands back its box. It captures `align` by reference, which holds
  // because it is called only while the constructor runs. The arrows step by 0.5 mm, and tenths
  // can be typed.
  const auto landed = [&](const QString& words, const char* name) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(words);
    auto* spin = new QDoubleSpinBox;
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(-50, 50);
    spin->setDecimals(1);
    spin->setSingleStep(0.5);
    spin->setSuffix(QStringLiteral(" mm"));
    label->setBuddy(spin);
    row->addWidget(label, 1);
    row->addWidget(spin);
    align->addLayout(row);
    return spin;
  };
  spin_landed_x_ = landed(QStringLiteral("右へずれた長さ（左は－）:"), "spin_landed_x");
  spin_landed_y_ = landed(QStringLiteral("下へずれた長さ（上は－）:"), "spin_landed_y");
  auto* btn_save_offset = new QPushButton(QStringLiteral("💾 このプリンターのずれを保存"));
  btn_save_offset->setObjectName(QStringLiteral("btn_save_offset"));
  connect(btn_save_offset, &QPushButton::clicked, this, [this] { save_offset(); });
  align->addWidget(btn_save_offset);
  // Hidden until print_alignment_page has sent a page, for only then is there a printer name in
  // aligned_printer_ to save a shift for.
  align_row_->hide();
  right->addWidget(align_row_);

  // Before printing: what does not fit, what is empty.
  group_problems_ = new QGroupBox(QStringLiteral("印刷の前に確かめてください"));
  group_problems_->setObjectName(QStringLiteral("group_problems"));
  auto* problems = new QVBoxLayout(group_problems_);
  list_problems_ = new QListWidget;
  list_problems_->setObjectName(QStringLiteral("list_problems"));
  list_problems_->setAccessibleName(QStringLiteral("印刷の前に確かめること"));
  connect(list_problems_, &QListWidget::itemDoubleClicked, this, [this] { open_problem(); });
  problems->addWidget(list_problems_);
  auto* problem_buttons = new QHBoxLayout;
  auto* btn_anyway = new QPushButton(QStringLiteral("このまま印刷する"));
  btn_anyway->setObjectName(QStringLiteral("btn_print_anyway"));
  connect(btn_anyway, &QPushButton::clicked, this, [this] { print_anyway(); });
  auto* btn_open = new QPushButton(QStringLiteral("この所見を開く"));
  btn_open->setObjectName(QStringLiteral("btn_open_problem"));
  connect(btn_open, &QPushButton::clicked, this, [this] { open_problem(); });
  auto* btn_back = new QPushButton(QStringLiteral("戻る"));
  connect(btn_back, &QPushButton::clicked, this, [this] { hide_problems(); });
  problem_buttons->addWidget(btn_anyway);
  problem_buttons->addWidget(btn_open);
  problem_buttons->addWidget(btn_back);
  problems->addLayout(problem_buttons);
  group_problems_->hide();
  right->addWidget(group_problems_, 1);

  auto* btn_close = new QPushButton(QStringLiteral("閉じる"));
  connect(btn_close, &QPushButton::clicked, this, &QDialog::close);
  right->addWidget(btn_close);
  columns->addLayout(right, 3);

  // Connected after the widgets are built, since on_form_chosen reaches into the preview, the page
  // label, the student list and the problem box. reload_forms then fills the dialog for the first
  // time.
  connect(list_forms_, &QListWidget::currentRowChanged, this, [this] { on_form_chosen(); });
  reload_forms();
}

FormsDialog::~FormsDialog() = default;

void FormsDialog::reload_forms(std::int64_t select_id) {
  // Taken before forms_ is replaced, because current_form_id looks the current row up in the old
  // list. A select_id of 0 means "stay on the form chosen now".
  const std::int64_t keep = select_id != 0 ? select_id : current_form_id();
  try {
    forms_ = stored_forms(session_.data());
  } catch (const StoreError& e) {
    // A failed read leaves an empty list, and the rest of the method then shows the dialog as
    // having no forms.
    forms_.clear();
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("様式を読み込めませんでした。"), e));
  }
  // Clearing, filling and choosing a row would each be able to run on_form_chosen on a half-filled
  // list. The signals are held back and it is called once at the end.
  const QSignalBlocker quiet(list_forms_);
  list_forms_->clear();
  // Falls back to the first form when the wanted one is gone. With ids 4, 7 and 9, keeping 7
  // chooses row 1; if 7 has been removed, row 0; with no forms at all, -1.
  int chosen = forms_.isEmpty() ? -1 : 0;
  for (int i = 0; i < forms_.size(); ++i) {
    const StoredForm& stored = forms_.at(i);
    // A form that cannot be read keeps its row, with the reason beside its name. Rows thus stay
    // equal to indexes in forms_, and the teacher can still choose it and remove it.
    list_forms_->addItem(stored.form ? stored.name
                                     : stored.name + QStringLiteral("（読めません: ") +
                                           stored.error + QStringLiteral("）"));
    if (stored.id == keep) chosen = i;
  }
  list_forms_->setCurrentRow(chosen);
  lbl_no_forms_->setVisible(forms_.isEmpty());
  on_form_chosen();
}

// Null when no row is chosen and also when the chosen form could not be read. The pointer leads
// into forms_, so it must not be kept across reload_forms, which replaces that list.
const PrintForm* FormsDialog::current_form() const {
  const int row = list_forms_->currentRow();
  if (row < 0 || row >= forms_.size() || !forms_.at(row).form) return nullptr;
  return &*forms_.at(row).form;
}

// Gives the id of an unreadable form too, where current_form gives null; remove_form depends on
// that. 0 stands for no form.
std::int64_t FormsDialog::current_form_id() const {
  const int row = list_forms_ != nullptr ? list_forms_->currentRow() : -1;
  return row >= 0 && row < forms_.size() ? forms_.at(row).id : 0;
}

void FormsDialog::on_form_chosen() {
  btn_export_form_->setEnabled(current_form() != nullptr);
  // The listed problems and the held output belong to the form chosen before, so they go first.
  hide_problems();
  read_sheets();
  // Stays on the same page number across forms where it can. Page index 11 with 10 sheets becomes
  // 9, and the inner max keeps the upper bound at 0 when there are no sheets, as std::clamp needs
  // bounds in order.
  show_page(std::clamp(page_, 0, std::max(0, int(sheets_.size()) - 1)));
}

void FormsDialog::read_sheets() {
  // Emptied first, so without a form or a class, or after a failed read, no texts of the previous
  // form remain.
  sheets_.clear();
  const PrintForm* form = current_form();
  const auto& chosen = session_.chosen_class();
  if (form != nullptr && chosen) {
    try {
      sheets_ = class_sheets(session_.data(), *form, chosen->id, session_.school_year());
    } catch (const StoreError& e) {
      desktop_.error(this, QStringLiteral("エラー"),
                     store_error_text(QStringLiteral("所見を読み込めませんでした。"), e));
    }
  }
  // Clearing the list would report a row change and draw a page midway; on_form_chosen calls
  // show_page once the list is full.
  const QSignalBlocker quiet(list_students_);
  list_students_->clear();
  // One row per sheet in the same order: chosen_pages and show_page use the row number as the
  // index in sheets_. Each refill ticks everyone again, so earlier ticks do not outlast a change
  // of form.
  for (const StudentSheet& sheet : std::as_const(sheets_)) {
    auto* item = new QListWidgetItem(student_words(sheet), list_students_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
}

// The part of the settings that the preview, the check and both outputs share. offset_mm stays at
// zero here, as it belongs to one printer; send_to_printer fills it in.
DrawOptions FormsDialog::options(bool for_paper) const {
  DrawOptions options;
  options.preview = !for_paper;
  options.background =
      for_paper ? check_print_background_->isChecked() : check_preview_background_->isChecked();
  // Left empty when the box is not ticked, which means every field.
  if (check_this_term_->isChecked()) options.only_term = session_.term();
  return options;
}

void FormsDialog::show_page(int page) {
  if (sheets_.isEmpty()) {
    page_ = 0;
    // Two empty cases: without a usable form the label is blank, and with one it says that the
    // class has no students.
    lbl_page_->setText(current_form() == nullptr ? QString()
                                                 : QStringLiteral("児童・生徒がいません"));
    // Still drawn: a form without students shows its page, and no form clears the preview.
    render_preview();
    return;
  }
  // The buttons pass page_ - 1 and page_ + 1 unchecked, so the ends are held here. With 30 sheets,
  // "next" on the last asks for 30 and gets 29, shown as 30 / 30.
  page_ = std::clamp(page, 0, int(sheets_.size()) - 1);
  lbl_page_->setText(QStringLiteral("%1 / %2　%3")
                         .arg(page_ + 1)
                         .arg(sheets_.size())
                         .arg(student_words(sheets_.at(page_))));
  {
    // The list follows the page without its row change calling back in here.
    const QSignalBlocker quiet(list_students_);
    list_students_->setCurrentRow(page_);
  }
  render_preview();
}

void FormsDialog::render_preview() {
  const PrintForm* form = current_form();
  if (form == nullptr) {
    preview_->set_page(QImage());
    return;
  }
  const QSizeF paper = paper_size_mm(form->paper, form->orientation);
  const double ratio = preview_->devicePixelRatioF();
  // The tighter side sets the scale, with 8 pixels kept free. A portrait A4 of 210 by 297 mm in a
  // 428 by 602 preview gives 420 / 210 = 2 and 594 / 297 = 2, so 2 pixels per mm. The floor of 0.5
  // keeps the image from shrinking to nothing, or to a negative size, in a tiny widget.
  const double px_per_mm = std::max(
      0.5, std::min((preview_->width() - 8) / paper.width(), (preview_->height() - 8) / paper.height()));
  // Sized in device pixels so that the page is sharp on a dense screen: at 2 pixels per mm and a
  // ratio of 2, A4 becomes 840 by 1188.
  QImage image(QSize(qRound(paper.width() * px_per_mm * ratio), qRound(paper.height() * px_per_mm * ratio)),
               QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  // The page in millimetres maps onto the image: its resolution is the preview's scale.
  image.setDotsPerMeterX(qRound(px_per_mm * ratio * 1000));
  // Both directions get the same value: 2 pixels per mm at a ratio of 2 is 4000 dots per metre.
  image.setDotsPerMeterY(qRound(px_per_mm * ratio * 1000));
  // A new QImage holds undefined pixels, so the paper's white has to be laid down before drawing.
  image.fill(Qt::white);
  QPainter painter(&image);
  // With no sheets, an empty list goes to the drawing and the form is shown without a student.
  // Otherwise page_ has to be a valid index, which show_page sees to.
  const QStringList texts = sheets_.isEmpty() ? QStringList() : sheets_.at(page_).texts;
  draw_form_page(painter, *form, texts, options(false));
  // Drawing ends before the image is handed over, since set_page's copy shares its pixels.
  painter.end();
  preview_->set_page(image);
}

void FormsDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The scale is worked out from the preview's size, so the page is drawn anew rather than
  // stretched.
  render_preview();
}

QList<int> FormsDialog::chosen_pages() const {
  QList<int> pages;
  // Gives indexes into sheets_, in list order, not attendance numbers. The second bound keeps each
  // index valid for sheets_.at().
  for (int i = 0; i < list_students_->count() && i < sheets_.size(); ++i) {
    if (list_students_->item(i)->checkState() == Qt::Checked) pages << i;
  }
  return pages;
}

// Goes student by student: first the empty remarks and names, then what form_problems says about
// the texts that do not fit. Each entry keeps the student's id, so that open_problem can name the
// student after the list is gone.
QList<FormsDialog::Problem> FormsDialog::problems_of(const QList<int>& pages) const {
  QList<Problem> found;
  const PrintForm* form = current_form();
  if (form == nullptr) return found;
  // The paper's options, so the check looks at the same fields as the output: with one term
  // chosen, other terms' fields raise nothing.
  const DrawOptions drawn = options(true);
  for (const int page : pages) {
    const StudentSheet& sheet = sheets_.at(page);
    const QString who = student_words(sheet) + QStringLiteral("：");
    // Texts and fields are matched by index. Stopping at the shorter list keeps both at() calls in
    // range.
    for (int f = 0; f < form->fields.size() && f < sheet.texts.size(); ++f) {
      const FormField& field = form->fields.at(f);
      if (!drawn.only_term.isEmpty() && !field_of_term(field, drawn.only_term)) continue;
      // Spaces and line breaks alone count as empty. Only a missing remark or name is reported;
      // other kinds of field may be blank.
      if (sheet.texts.at(f).trimmed().isEmpty()) {
        if (field.content == FieldContent::Remark)
          found.append({sheet.student_id, who + field_label(field) + QStringLiteral("の所見がありません")});
        if (field.content == FieldContent::StudentName)
          found.append({sheet.student_id, who + QStringLiteral("氏名がありません")});
      }
    }
    const QList<FieldProblem> unfit = form_problems(*form, sheet.texts, drawn);
    for (const FieldProblem& problem : std::as_const(unfit)) {
      // The index comes back from form_problems and is checked before at(), which does not allow
      // one out of range.
      if (problem.field < 0 || problem.field >= form->fields.size()) continue;
      found.append({sheet.student_id,
                    who + field_label(form->fields.at(problem.field)) + QStringLiteral("：") + problem.what});
    }
  }
  return found;
}

// True means that the output has been held back and the caller must stop. The problems are worked
// out afresh on each call, so nothing from an earlier attempt is left in the list.
bool FormsDialog::stop_for_problems(Output output) {
  problems_ = problems_of(chosen_pages());
  if (problems_.isEmpty()) return false;
  // Both buttons share one problem box; this is how print_anyway knows whether the printer or the
  // PDF was asked for.
  pending_ = output;
  list_problems_->clear();
  for (const Problem& problem : std::as_const(problems_)) list_problems_->addItem(problem.text);
  // The first problem is chosen at once, so the open button has a row to work on. Rows match the
  // indexes in problems_.
  list_problems_->setCurrentRow(0);
  group_problems_->show();
  return true;
}

void FormsDialog::hide_problems() {
  // Forgets the held output along with the list, so print_anyway does nothing until a new check
  // has stopped an output.
  pending_ = Output::None;
  problems_.clear();
  if (group_problems_ != nullptr) group_problems_->hide();
}

void FormsDialog::print_anyway() {
  // Copied first, because hide_problems sets pending_ back to None.
  const Output output = pending_;
  hide_problems();
  // Goes straight to the output methods. Through print_class or save_pdf the check would find the
  // same problems and stop again.
  if (output == Output::Printer) send_to_printer();
  if (output == Output::Pdf) write_pdf();
}

void FormsDialog::open_problem() {
  const int row = list_problems_->currentRow();
  if (row < 0 || row >= problems_.size()) return;
  // Copied before hide_problems clears problems_.
  const std::int64_t student = problems_.at(row).student_id;
  hide_problems();
  close();
  // Sent after close(), so the window is out of the way when the receiver opens the student. Qt
  // deletes a delete-on-close window later, from the event loop, so this object still exists here.
  emit studentRequested(student);
}

namespace {

// A form is chosen and at least one student ticked; else a box says which is missing.
bool ready_to_print(FormsDialog* dialog, Desktop& desktop, const PrintForm* form, bool any) {
  // The form is asked for first: without one there are no sheets to tick, and asking for students
  // would mislead.
  if (form == nullptr) {
    desktop.warning(dialog, QStringLiteral("注意"), QStringLiteral("様式を選んでください。"));
    return false;
  }
  if (!any) {
    desktop.warning(dialog, QStringLiteral("注意"),
                    QStringLiteral("印刷する児童・生徒を選んでください。"));
    return false;
  }
  return true;
}

}  // namespace

void FormsDialog::print_class() {
  if (!ready_to_print(this, desktop_, current_form(), !chosen_pages().isEmpty())) return;
  // With nothing to report, printing starts now; otherwise it waits for print_anyway.
  if (!stop_for_problems(Output::Printer)) send_to_printer();
}

void FormsDialog::save_pdf() {
  if (!ready_to_print(this, desktop_, current_form(), !chosen_pages().isEmpty())) return;
  // The same path as print_class, but it is the PDF that waits in pending_.
  if (!stop_for_problems(Output::Pdf)) write_pdf();
}

namespace {

void prepare_printer(QPrinter& printer, const PrintForm& form) {
  // The drawing measures from the paper's corner whatever margins the printer keeps.
  printer.setPageLayout(form_page_layout(form));
  printer.setDocName(form.name);
}

// The painter on the printer; a box when the printer cannot be reached.
bool begin_on_printer(QPainter& painter, QPrinter& printer, Desktop& desktop, QWidget* parent) {
  if (painter.begin(&printer)) return true;
  desktop.error(parent, QStringLiteral("エラー"),
                QStringLiteral("プリンターに印刷できませんでした。プリンターの電源や接続を確かめ"
                               "てください。"));
  return false;
}

}  // namespace

// Reads the form and the ticked students again, as it is reached both from print_class and, some
// time later, from print_anyway.
void FormsDialog::send_to_printer() {
  const PrintForm* form = current_form();
  const QList<int> pages = chosen_pages();
  if (form == nullptr || pages.isEmpty()) return;
  QPrinter printer(QPrinter::HighResolution);
  prepare_printer(printer, *form);
  // False ends the method quietly, before any page has been started.
  if (!desktop_.print_setup(this, printer)) return;
  QPainter painter;
  if (!begin_on_printer(painter, printer, desktop_, this)) return;
  DrawOptions drawn = options(true);
  // Looked up only after print_setup, where the teacher may have changed the printer; the shift is
  // kept under the printer's name.
  drawn.offset_mm = offsets_.correction(printer.printerName());
  for (qsizetype i = 0; i < pages.size(); ++i) {
    // begin() has opened the first page already. Three students take two calls, and no blank sheet
    // follows the last.
    if (i > 0) printer.newPage();
    draw_form_page(painter, *form, sheets_.at(pages.at(i)).texts, drawn);
  }
  // Ends the job before the message appears, so the box does not hold up the last page.
  painter.end();
  desktop_.information(this, QStringLiteral("完了"),
                       QStringLiteral("%1人分を印刷しました。").arg(pages.size()));
}

void FormsDialog::write_pdf() {
  const PrintForm* form = current_form();
  const QList<int> pages = chosen_pages();
  const auto& chosen = session_.chosen_class();
  // The class is needed for the suggested file name, so its absence is checked here as well.
  if (form == nullptr || pages.isEmpty() || !chosen) return;
  const QString path = desktop_.save_file(
      this, QStringLiteral("PDFに保存"),
      chosen->class_name + QStringLiteral("_") + session_.term() + QStringLiteral("_") + form->name +
          QStringLiteral(".pdf"),
      QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
  // An empty path means that no file was chosen.
  if (path.isEmpty()) return;
  QList<QStringList> texts;
  // Only the ticked students, so PDF pages are numbered by their place in this list. With rows 0,
  // 4 and 7 ticked, the PDF's second page is row 4, and 2枚目 in the missing characters means that
  // student.
  for (const int page : pages) texts << sheets_.at(page).texts;
  // Both lambdas borrow this method's locals by reference, so they have to run before the call
  // returns. The options go in without an offset: a printer's shift does not belong in a PDF.
  write_and_open(
      desktop_, this, path,
      {QString(), QStringLiteral("PDFファイルを保存できませんでした。")},
      [&] { return write_form_pdf(path, *form, texts, options(true)); },
      [&](const auto& result) {
        QString words = QStringLiteral("%1人分をPDFに保存しました。\nファイルを自動で開きます。")
                            .arg(pages.size());
        // The PDF has been written even when characters are missing, so they are added to the
        // success message instead of being shown as an error.
        if (!result.missing.isEmpty()) {
          words += QStringLiteral("\n\n次の文字はどのフォントにもないため、空白になります。\n・") +
                   result.missing.join(QStringLiteral("\n・"));
        }
        return words;
      });
}

// Needs a form for its paper and orientation, but no ticked students, as no texts are printed.
void FormsDialog::print_alignment_page() {
  const PrintForm* form = current_form();
  if (form == nullptr) {
    desktop_.warning(this, QStringLiteral("注意"), QStringLiteral("様式を選んでください。"));
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  prepare_printer(printer, *form);
  // Replaces the form's name, which prepare_printer has just set as the job's name.
  printer.setDocName(QStringLiteral("位置合わせ"));
  if (!desktop_.print_setup(this, printer)) return;
  QPainter painter;
  if (!begin_on_printer(painter, printer, desktop_, this)) return;
  // No offset is passed, so the marks show the printer's whole shift from the true place, not what
  // is left after a saved correction.
  draw_alignment_page(painter, form->paper, form->orientation);
  painter.end();
  // Kept for save_offset, which runs later, when this QPrinter no longer exists.
  aligned_printer_ = printer.printerName();
  // The boxes start from what is stored for this printer, so saving without a change keeps those
  // values.
  const QPointF landed = offsets_.landed(aligned_printer_);
  spin_landed_x_->setValue(landed.x());
  spin_landed_y_->setValue(landed.y());
  lbl_align_printer_->setText(
      QStringLiteral("「%1」で印刷した目印が、紙の上で本来の位置からどれだけずれたかを測って入れて"
                     "ください。")
          .arg(aligned_printer_.isEmpty() ? QStringLiteral("このプリンター") : aligned_printer_));
  align_row_->show();
}

void FormsDialog::save_offset() {
  // Stores where the marks landed, in the signs of the labels: 1.5 mm to the right and 2 mm up is
  // entered as 1.5 and -2. send_to_printer asks offsets_ for the correction.
  offsets_.set_landed(aligned_printer_, {spin_landed_x_->value(), spin_landed_y_->value()});
  align_row_->hide();
  desktop_.information(
      this, QStringLiteral("完了"),
      QStringLiteral("このプリンターで印刷するときは、ずれを直して印刷します（このパソコンに保存し"
                     "ました）。"));
}

void FormsDialog::import_form() {
  const QString path = desktop_.open_file(
      this, QStringLiteral("📥 様式を読み込む"), QString(),
      QStringLiteral("様式ファイル (*") + FORM_FILE_SUFFIX + QStringLiteral(")"));
  if (path.isEmpty()) return;
  // The file is read in full before the store is touched, so an unreadable one changes nothing and
  // the message can say so.
  const FormRead read = read_form_file(path);
  if (!read.form) {
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("様式ファイルを読み込めませんでした。使っている様式は変わっていま"
                                  "せん。\n\n") +
                       read.error);
    return;
  }
  try {
    const std::int64_t id = save_form(session_.data(), *read.form);
    // Passes the new id, so the imported form becomes the chosen one and its preview appears.
    reload_forms(id);
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("様式を保存できませんでした。"), e));
    return;
  }
  desktop_.information(this, QStringLiteral("完了"),
                       QStringLiteral("様式「%1」を読み込みました。").arg(read.form->name));
}

void FormsDialog::export_form() {
  const PrintForm* form = current_form();
  if (form == nullptr) return;
  QString path = desktop_.save_file(
      this, QStringLiteral("📤 様式を書き出す"), form->name + FORM_FILE_SUFFIX,
      QStringLiteral("様式ファイル (*") + FORM_FILE_SUFFIX + QStringLiteral(")"),
      QStringLiteral("json"));
  if (path.isEmpty()) return;
  // A name typed as 通知表.json loses its five-character ending and gets the form suffix instead, and
  // a name without an ending just gets the suffix. One that already has the suffix, in either case
  // of letters, is left alone. Import filters by this suffix, so the file can be found again.
  if (!path.endsWith(FORM_FILE_SUFFIX, Qt::CaseInsensitive)) {
    if (path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) path.chop(5);
    path += FORM_FILE_SUFFIX;
  }
  // The result holds a message only on failure; an empty one means that the file was written.
  if (const auto failure = write_form_file(*form, path)) {
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("様式ファイルを保存できませんでした。\n\n") + *failure);
    return;
  }
  desktop_.information(this, QStringLiteral("完了"),
                       QStringLiteral("様式を「%1」に書き出しました。ほかの先生はこのファイルを"
                                      "「📥 様式を読み込む」で使えます。")
                           .arg(QDir::toNativeSeparators(path)));
}

void FormsDialog::remove_form() {
  // Works from the id, not from current_form(), so a form that cannot be read can be removed too.
  const std::int64_t id = current_form_id();
  if (id == 0) return;
  const QString name = forms_.at(list_forms_->currentRow()).name;
  if (!desktop_.question(this, QStringLiteral("確認"),
                         QStringLiteral("様式「%1」をこのデータファイルから外しますか？\n"
                                        "（書き出した様式ファイルは消えません）")
                             .arg(name))) {
    return;
  }
  try {
    delete_form(session_.data(), id);
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("様式を外せませんでした。"), e));
  }
  // Runs after a failure as well, so the list shows what the store really holds. After a removal
  // the old id is no longer found and the first form is chosen.
  reload_forms();
}

FormDesigner* FormsDialog::design_form() {
  // Only one designer at a time: a second call brings the open one forward with its unsaved work.
  if (designer_) {
    designer_->raise();
    return designer_;
  }
  // The designer gets a copy. Its edits do not reach forms_ until they are saved, and reload_forms
  // may replace forms_ while it is open.
  PrintForm form;
  std::int64_t id = 0;
  if (const PrintForm* chosen = current_form()) {
    form = *chosen;
    id = current_form_id();
  } else {
    // An unreadable form lands here too. Its id is left at 0, so saving the new form does not
    // write over the unreadable one.
    form.name = QStringLiteral("新しい様式");
  }
  auto* designer = new FormDesigner(desktop_, form, this);
  designer_ = designer;
  designer->setAttribute(Qt::WA_DeleteOnClose);
  designer->setWindowModality(Qt::WindowModal);
  QStringList names;
  // In the order of sheets_, so the index that studentChosen reports also fits the sheets read for
  // the designer.
  for (const StudentSheet& sheet : std::as_const(sheets_)) names << student_words(sheet);
  designer->set_students(names);
  designer_student_ = 0;
  // Called for each drawing of the canvas, so it must be quick and must not open a message box. It
  // captures only `this`; the form being edited comes in as `shown`, unsaved changes included.
  const auto painter = [this](QPainter& painter, const PrintForm& shown) {
    // The chosen student's texts, read again only when what the boxes hold changed.
    const QString key = texts_key(shown);
    const auto& chosen = session_.chosen_class();
    if (key != designer_texts_key_ && chosen) {
      // Noted before the read, so a read that fails is not tried again at every repaint; it is
      // tried again when a field's content changes.
      designer_texts_key_ = key;
      try {
        designer_sheets_ =
            class_sheets(session_.data(), shown, chosen->id, session_.school_year());
      } catch (const StoreError&) {
        designer_sheets_.clear();
      }
    }
    QStringList texts;
    // After a failed read there are no sheets, and the form is drawn with an empty list of texts.
    if (designer_student_ >= 0 && designer_student_ < designer_sheets_.size())
      texts = designer_sheets_.at(designer_student_).texts;
    // The canvas has drawn the background and hands over a painter in millimetres at its zoom.
    DrawOptions drawn;
    drawn.preview = true;
    drawn.in_millimetres = true;
    draw_form_page(painter, shown, texts, drawn);
  };
  designer->set_preview_painter(painter);
  connect(designer, &FormDesigner::studentChosen, this, [this, designer](int index) {
    // designer_sheets_ holds the whole class, so another student needs only a new index and a
    // repaint, not another read.
    designer_student_ = index;
    designer->refresh_preview();
  });
  // `mutable` lets the lambda keep the id between saves. A new form starts with 0; if the first
  // save returns 12, the next one passes 12 and so goes to the same form.
  connect(designer, &FormDesigner::saveRequested, this,
          [this, designer, id](const PrintForm& saved) mutable {
            // The check sits at the save because the design button stays usable without write
            // access. The work stays open in the designer.
            if (!session_.writable()) {
              desktop_.warning(designer, QStringLiteral("注意"), READ_ONLY_SAVE);
              return;
            }
            try {
              id = save_form(session_.data(), saved, id);
            } catch (const StoreError& e) {
              desktop_.error(designer, QStringLiteral("エラー"),
                             store_error_text(QStringLiteral("様式を保存できませんでした。"), e));
              return;
            }
            // Reached only when the store has taken the form; after a failure the designer still
            // counts its changes as unsaved.
            designer->mark_saved();
            // Brings the saved form into the dialog's list, chooses it and redraws the preview
            // behind the designer.
            reload_forms(id);
          });
  designer->show();
  return designer;
}

SchoolFormPanel::SchoolFormPanel(Session& session, Desktop& desktop, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop) {
  setObjectName(QStringLiteral("school_form_panel"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* button = new QPushButton(QStringLiteral("🖨 学校の様式で印刷"));
  button->setObjectName(QStringLiteral("btn_school_form"));
  button->setToolTip(QStringLiteral("学校の通知表の様式に合わせて、クラスの所見を印刷します"));
  connect(button, &QPushButton::clicked, this, [this] { open_forms(); });
  row->addWidget(button);
}

// Returns null when no class is chosen, as the dialog's sheets and PDF name come from the class.
FormsDialog* SchoolFormPanel::open_forms() {
  if (!session_.chosen_class()) {
    desktop_.warning(this, QStringLiteral("注意"), QStringLiteral("クラスを選択してください。"));
    return nullptr;
  }
  auto* dialog = new FormsDialog(session_, desktop_, window());
  // The dialog is shown without waiting for it and deletes itself when closed, so callers must not
  // keep the returned pointer beyond that.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  // Signal to signal: the dialog is gone soon after it asks for a student, and the panel passes
  // the request on to its own listeners.
  connect(dialog, &FormsDialog::studentRequested, this, &SchoolFormPanel::studentRequested);
  dialog->show();
  return dialog;
}

}  // namespace fumidori
