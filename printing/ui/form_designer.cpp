/*
 * Lets the user edit a print form in a dialog, with each change to it held as an undoable step.
 * Canvas signals and settings widgets lead to small methods that copy form_, alter the copy and
 * pass it to change(), which pushes a FormChange. The undo stack then calls set_state(), which
 * replaces form_ and runs refresh() to fill every widget from it. While refresh() runs, updating_
 * is set, so the signals the widgets send back are not taken for edits. Selecting a field goes
 * round the stack, and saving only emits the form.
 */
#include "printing/ui/form_designer.h"

#include <QBuffer>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "printing/form_edit.h"
#include "printing/ui/designer_canvas.h"
#include "records/record_texts.h"
#include "ui/desktop.h"

namespace fumidori {

namespace {

const QString TITLE = QStringLiteral("様式を作る・直す");
const QString BACKGROUND_TITLE = QStringLiteral("背景を選ぶ");

// A scan of a card at 600 dpi on A3 is well under both; anything larger is a mistake or an attack.
constexpr qint64 MAX_BACKGROUND_BYTES = 20LL * 1024 * 1024;
// A second limit beside the bytes, because a small compressed file can unpack to a huge picture.
// At four bytes a pixel this many already take 400 MB.
constexpr qint64 MAX_BACKGROUND_PIXELS = 100'000'000;
// The screen never needs more than this on the picture's long side.
constexpr int SHOWN_BACKGROUND_SIDE = 4000;

// Merge ids of the undo commands.
constexpr int MERGE_STEP = 1;
// Kept apart from MERGE_STEP so that an arrow key step and a typed value stay separate undo steps,
// even where their merge keys happen to be equal.
constexpr int MERGE_SETTING = 2;

// Names which setting an edit touched, as part of the merge key in edit_selected(). SETTING_COUNT
// has to stay last: it is the factor that keeps the keys of different fields apart.
enum Setting {
  SET_CONTENT,
  SET_SUBJECT,
  SET_TERM,
  SET_RECORD,
  SET_TEXT,
  SET_X,
  SET_Y,
  SET_WIDTH,
  SET_HEIGHT,
  SET_FONT,
  SET_SIZE,
  SET_MIN_SIZE,
  SET_ALIGN,
  SET_WRITING,
  SET_FRAME_CHARS,
  SET_FRAME_LINES,
  SETTING_COUNT
};

// One undo step that holds the whole form before and after, with the selection of each. Undo needs
// no reverse operation for each kind of edit, and the picture's bytes are shared between the
// copies by Qt rather than duplicated.
class FormChange : public QUndoCommand {
 public:
  using Apply = std::function<void(const PrintForm&, int)>;

  FormChange(Apply apply, PrintForm before, int selected_before, PrintForm after,
             int selected_after, const QString& text, int merge_id, int merge_key)
      : QUndoCommand(text),
        apply_(std::move(apply)),
        before_(std::move(before)),
        after_(std::move(after)),
        selected_before_(selected_before),
        selected_after_(selected_after),
        merge_id_(merge_id),
        merge_key_(merge_key) {}

  void undo() override { apply_(before_, selected_before_); }
  // QUndoStack::push() calls this at once, so this is also how a new change first takes effect.
  // Applying it beforehand as well would run it twice.
  void redo() override { apply_(after_, selected_after_); }
  int id() const override { return merge_id_; }
  // Folds a following change into this one, so a run of edits to one setting is undone in one go.
  // Qt asks only when both ids are equal and not -1, which is why the cast holds. before_ stays
  // that of the first edit: 10 to 11 and 11 to 12 become 10 to 12. Refusing on another key keeps
  // different fields and settings apart.
  bool mergeWith(const QUndoCommand* other) override {
    const auto* next = static_cast<const FormChange*>(other);
    if (next->merge_key_ != merge_key_) return false;
    after_ = next->after_;
    selected_after_ = next->selected_after_;
    // Stepped back to where it started: nothing left to undo.
    setObsolete(after_ == before_);
    return true;
  }

 private:
  // Calls back into the designer, so the command must not outlive it. The stack that owns the
  // commands is the designer's child.
  Apply apply_;
  PrintForm before_;
  PrintForm after_;
  int selected_before_;
  int selected_after_;
  int merge_id_;
  int merge_key_;
};

// The picture shown under the fields, at most SHOWN_BACKGROUND_SIDE on its long side.
QImage decode_background(const QByteArray& bytes) {
  // No bytes means no background. The null image returned here makes the canvas paint plain paper,
  // and bytes that cannot be decoded end the same way.
  if (bytes.isEmpty()) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Asked before reading, so that the reader can be told to deliver a smaller picture: 6000 × 8000
  // becomes 3000 × 4000. A size it cannot tell leaves the picture unscaled.
  const QSize size = reader.size();
  if (size.isValid() && std::max(size.width(), size.height()) > SHOWN_BACKGROUND_SIDE)
    reader.setScaledSize(
        size.scaled(SHOWN_BACKGROUND_SIDE, SHOWN_BACKGROUND_SIDE, Qt::KeepAspectRatio));
  return reader.read();
}

// The bytes of a background picture, or why the file cannot be one. Its size is checked before
// anything is decoded.
QByteArray read_background(const QString& path, QString& problem) {
  // The checks run from cheap to costly: file size, format, picture size, then the read and a
  // trial decoding. Each failure fills `problem` and returns no bytes. A file that does not exist
  // has size 0 here and is turned away by the format check.
  const QFileInfo info(path);
  if (info.size() > MAX_BACKGROUND_BYTES) {
    problem = QStringLiteral("ファイルが大きすぎます（20 MB まで）。");
    return {};
  }
  QImageReader reader(path);
  // Goes by the content and not the suffix, so a PNG named .jpg is accepted and another kind of
  // file renamed to .png is not.
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format();
  if (format != "png" && format != "jpeg") {
    problem = QStringLiteral("PNG または JPEG の画像ではありません。");
    return {};
  }
  const QSize size = reader.size();
  if (!size.isValid()) {
    problem = QStringLiteral("画像の大きさを読み取れませんでした。");
    return {};
  }
  // Widened before multiplying: 50,000 × 50,000 is 2.5 billion, more than a 32-bit int holds, and
  // an overflowed product could slip under the limit.
  if (qint64(size.width()) * size.height() > MAX_BACKGROUND_PIXELS) {
    problem =
        QStringLiteral("画素が多すぎます（1億画素まで）。解像度を下げて保存し直してください。");
    return {};
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    problem = QStringLiteral("ファイルを開けませんでした（%1）。").arg(file.errorString());
    return {};
  }
  // One byte more than allowed is asked for, so a file that has grown since the first size check
  // is noticed instead of being cut short silently.
  QByteArray bytes = file.read(MAX_BACKGROUND_BYTES + 1);
  if (bytes.size() > MAX_BACKGROUND_BYTES) {
    problem = QStringLiteral("ファイルが大きすぎます（20 MB まで）。");
    return {};
  }
  // Decoded once just to prove that it works, and the picture is dropped. What the form gets are
  // the file's own bytes, at full resolution.
  if (decode_background(bytes).isNull()) {
    problem = QStringLiteral("画像が壊れているため読み取れませんでした。");
    return {};
  }
  return bytes;
}

// The record fields of both kinds of school in one list, elementary first. A name that both have
// appears once, at its first place.
QStringList record_field_names() {
  QStringList names;
  for (const QString& school : {SCHOOL_ELEMENTARY, SCHOOL_JUNIOR_HIGH}) {
    for (const RecordField& field : record_fields(school)) {
      if (!names.contains(field.name)) names << field.name;
    }
  }
  return names;
}

// Puts `text` in the combo, adding it first when a form from elsewhere names something the lists
// lack.
void show_text(QComboBox* combo, const QString& text) {
  // Exact and case-sensitive by default, so a name that differs slightly gets its own entry. An
  // added entry stays in the list while the dialog lives and can be chosen for other fields too.
  int at = combo->findText(text);
  if (at < 0) {
    combo->addItem(text);
    at = combo->count() - 1;
  }
  combo->setCurrentIndex(at);
}

// No range is set here, because it depends on the paper: fill_settings() must set it before any
// value.
QDoubleSpinBox* mm_spin(const char* name) {
  auto* spin = new QDoubleSpinBox;
  spin->setObjectName(QString::fromLatin1(name));
  spin->setDecimals(1);
  spin->setSingleStep(FORM_GRID_MM);
  spin->setSuffix(QStringLiteral(" mm"));
  // Without this, typing 120 would report 1, 12 and 120 in turn, and each would be applied to the
  // form. Now the value comes on Enter, on leaving the box or on a step.
  spin->setKeyboardTracking(false);
  return spin;
}

QDoubleSpinBox* pt_spin(const char* name) {
  auto* spin = new QDoubleSpinBox;
  spin->setObjectName(QString::fromLatin1(name));
  spin->setDecimals(1);
  // A stored size outside 4 to 72 is shown as the nearest limit. The form keeps its own value
  // until the user edits the size.
  spin->setRange(4, 72);
  spin->setSingleStep(0.5);
  spin->setSuffix(QStringLiteral(" pt"));
  spin->setKeyboardTracking(false);
  return spin;
}

QComboBox* combo_named(const char* name) {
  auto* combo = new QComboBox;
  combo->setObjectName(QString::fromLatin1(name));
  return combo;
}

// A label bound to its control, which screen readers also hear as the control's name.
QLabel* buddy(const QString& text, QWidget* control) {
  auto* label = new QLabel(text);
  label->setBuddy(control);
  control->setAccessibleName(text);
  return label;
}

}  // namespace

// The order matters: build() connects to undo_, so the stack must exist first, and refresh()
// writes to the widgets that build() makes. Decoding the background here lets set_state() compare
// later forms with decoded_bytes_.
FormDesigner::FormDesigner(Desktop& desktop, const PrintForm& form, QWidget* parent)
    : QDialog(parent), desktop_(desktop), form_(form) {
  setObjectName(QStringLiteral("form_designer"));
  setWindowTitle(form.name.isEmpty() ? TITLE : TITLE + QStringLiteral("：") + form.name);
  resize(1200, 820);
  undo_ = new QUndoStack(this);
  build();
  decoded_bytes_ = form_.background;
  decoded_background_ = decode_background(form_.background);
  canvas_->set_background(decoded_background_);
  refresh();
}

// Compares places in the undo history, so undoing back to the saved state counts as unchanged
// again.
bool FormDesigner::changed() const { return !undo_->isClean(); }

// Must be called once the form has really been stored, as save_form() leaves the state alone. Qt
// does not merge into a command that sits at the clean mark, so the next edit after a save becomes
// a step of its own.
void FormDesigner::mark_saved() { undo_->setClean(); }

void FormDesigner::set_preview_painter(PreviewPainter painter) {
  canvas_->set_preview_painter(std::move(painter));
}

void FormDesigner::refresh_preview() { canvas_->update(); }

// Filling an empty combo selects its first name, but `activated` follows only a choice by the
// user, so studentChosen is not emitted from here.
void FormDesigner::set_students(const QStringList& names) {
  combo_student_->clear();
  combo_student_->addItems(names);
  combo_student_->setEnabled(!names.isEmpty());
}

// Makes the widgets first and connects them afterwards, so that filling the combos triggers
// nothing. The connections take undo_ and canvas_ as they are at that moment, so both must exist
// by then.
void FormDesigner::build() {
  auto* columns = new QHBoxLayout;

  // Left: the paper's settings, what a drawn box holds, and the canvas.
  auto* left = new QVBoxLayout;
  auto* paper_row = new QHBoxLayout;
  combo_paper_ = combo_named("combo_form_paper");
  // Each entry carries its enum value as data, which refresh() and change_paper() go by. The
  // entries can therefore be put in another order without touching either.
  combo_paper_->addItem(QStringLiteral("A4"), int(PaperSize::A4));
  combo_paper_->addItem(QStringLiteral("B5"), int(PaperSize::B5));
  combo_paper_->addItem(QStringLiteral("B4"), int(PaperSize::B4));
  combo_paper_->addItem(QStringLiteral("A3"), int(PaperSize::A3));
  paper_row->addWidget(buddy(QStringLiteral("用紙"), combo_paper_));
  paper_row->addWidget(combo_paper_);
  combo_orientation_ = combo_named("combo_form_orientation");
  combo_orientation_->addItem(QStringLiteral("縦"), int(Orientation::Portrait));
  combo_orientation_->addItem(QStringLiteral("横"), int(Orientation::Landscape));
  paper_row->addWidget(buddy(QStringLiteral("向き"), combo_orientation_));
  paper_row->addWidget(combo_orientation_);
  btn_background_ = new QPushButton(QStringLiteral("🖼 背景を選ぶ"));
  btn_background_->setObjectName(QStringLiteral("btn_form_background"));
  btn_remove_background_ = new QPushButton(QStringLiteral("背景を外す"));
  btn_remove_background_->setObjectName(QStringLiteral("btn_form_remove_background"));
  paper_row->addWidget(btn_background_);
  paper_row->addWidget(btn_remove_background_);
  combo_zoom_ = combo_named("combo_form_zoom");
  for (int percent : {50, 75, 100, 150, 200})
    combo_zoom_->addItem(QStringLiteral("%1 %").arg(percent), percent / 100.0);
  // The third entry, 100 %, matches the zoom a new canvas starts with. It is set before the signal
  // is connected, so the two would disagree if one were changed alone.
  combo_zoom_->setCurrentIndex(2);
  paper_row->addWidget(buddy(QStringLiteral("表示の大きさ"), combo_zoom_));
  paper_row->addWidget(combo_zoom_);
  combo_student_ = combo_named("combo_form_student");
  combo_student_->setEnabled(false);
  combo_student_->setMinimumContentsLength(10);
  paper_row->addWidget(buddy(QStringLiteral("表示する児童・生徒"), combo_student_));
  paper_row->addWidget(combo_student_);
  paper_row->addStretch(1);
  left->addLayout(paper_row);

  auto* new_row = new QHBoxLayout;
  combo_new_content_ = combo_named("combo_new_field_content");
  for (FieldContent content : all_contents())
    combo_new_content_->addItem(content_name(content), int(content));
  combo_new_subject_ = combo_named("combo_new_field_subject");
  combo_new_subject_->addItems(form_subjects());
  combo_new_term_ = combo_named("combo_new_field_term");
  combo_new_term_->addItems(form_terms());
  new_row->addWidget(buddy(QStringLiteral("描いて作る欄"), combo_new_content_));
  new_row->addWidget(combo_new_content_);
  new_row->addWidget(buddy(QStringLiteral("教科"), combo_new_subject_));
  new_row->addWidget(combo_new_subject_);
  new_row->addWidget(buddy(QStringLiteral("学期"), combo_new_term_));
  new_row->addWidget(combo_new_term_);
  // buddy() has just named these two like the subject and term combos of the settings panel. The
  // longer names tell them apart for a screen reader, and must be set after buddy() or it would
  // overwrite them.
  combo_new_subject_->setAccessibleName(QStringLiteral("描いて作る欄の教科"));
  combo_new_term_->setAccessibleName(QStringLiteral("描いて作る欄の学期"));
  auto* hint = new QLabel(QStringLiteral("紙面の空いた所をドラッグすると欄ができます。"));
  new_row->addWidget(hint);
  new_row->addStretch(1);
  left->addLayout(new_row);

  canvas_ = new DesignerCanvas;
  canvas_->setAccessibleName(
      QStringLiteral("様式の紙面。ドラッグで欄を描く・動かす・大きさを変える。矢印キーで選んだ欄を "
                     "0.5 mm、Shift を押しながら 5 mm 動かす。Delete で消す。"));
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("scroll_form_canvas"));
  // Leaves the keyboard focus to the canvas. Arrow keys the canvas ignores, with no field
  // selected, still travel up to the scroll area.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setWidget(canvas_);
  scroll_->setAlignment(Qt::AlignCenter);
  left->addWidget(scroll_, 1);
  columns->addLayout(left, 1);

  // Right: the fields and the selected field's settings.
  auto* right = new QVBoxLayout;
  list_fields_ = new QListWidget;
  list_fields_->setObjectName(QStringLiteral("list_form_fields"));
  auto* list_label = buddy(QStringLiteral("欄の一覧"), list_fields_);
  right->addWidget(list_label);
  right->addWidget(list_fields_, 1);
  right->addWidget(build_settings());
  auto* right_widget = new QWidget;
  right_widget->setLayout(right);
  right_widget->setFixedWidth(380);
  columns->addWidget(right_widget);

  auto* buttons = new QHBoxLayout;
  btn_undo_ = new QPushButton(QStringLiteral("↶ 元に戻す"));
  btn_undo_->setObjectName(QStringLiteral("btn_form_undo"));
  btn_redo_ = new QPushButton(QStringLiteral("↷ やり直す"));
  btn_redo_->setObjectName(QStringLiteral("btn_form_redo"));
  btn_save_ = new QPushButton(QStringLiteral("💾 様式を保存"));
  btn_save_->setObjectName(QStringLiteral("btn_form_save"));
  btn_close_ = new QPushButton(QStringLiteral("閉じる"));
  btn_close_->setObjectName(QStringLiteral("btn_form_designer_close"));
  for (QPushButton* button : {btn_undo_, btn_redo_, btn_save_, btn_close_})
    button->setAutoDefault(false);
  buttons->addWidget(btn_undo_);
  buttons->addWidget(btn_redo_);
  buttons->addStretch(1);
  buttons->addWidget(btn_save_);
  buttons->addWidget(btn_close_);

  auto* outer = new QVBoxLayout(this);
  outer->addLayout(columns, 1);
  outer->addLayout(buttons);

  // Ctrl+Y is the Windows habit, Ctrl+Shift+Z the one elsewhere: both work everywhere.
  auto* undo_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
  auto* redo_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), this);
  auto* redo_key2 = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
  connect(undo_key, &QShortcut::activated, undo_, &QUndoStack::undo);
  connect(redo_key, &QShortcut::activated, undo_, &QUndoStack::redo);
  connect(redo_key2, &QShortcut::activated, undo_, &QUndoStack::redo);
  connect(btn_undo_, &QPushButton::clicked, undo_, &QUndoStack::undo);
  connect(btn_redo_, &QPushButton::clicked, undo_, &QUndoStack::redo);
  connect(undo_, &QUndoStack::canUndoChanged, btn_undo_, &QPushButton::setEnabled);
  connect(undo_, &QUndoStack::canRedoChanged, btn_redo_, &QPushButton::setEnabled);
  // canUndoChanged and canRedoChanged report changes only, so the state of the empty stack has to
  // be set by hand.
  btn_undo_->setEnabled(false);
  btn_redo_->setEnabled(false);
  connect(btn_save_, &QPushButton::clicked, this, &FormDesigner::save_form);
  connect(btn_close_, &QPushButton::clicked, this, &FormDesigner::reject);
  connect(btn_background_, &QPushButton::clicked, this, &FormDesigner::choose_background);
  connect(btn_remove_background_, &QPushButton::clicked, this, &FormDesigner::remove_background);

  connect(combo_zoom_, &QComboBox::currentIndexChanged, this,
          [this] { canvas_->set_zoom(combo_zoom_->currentData().toDouble()); });
  // `activated` comes from the user alone, unlike currentIndexChanged, so refresh() setting these
  // combos does not end up in change_paper().
  connect(combo_paper_, &QComboBox::activated, this, &FormDesigner::change_paper);
  connect(combo_orientation_, &QComboBox::activated, this, &FormDesigner::change_paper);
  connect(combo_student_, &QComboBox::activated, this, &FormDesigner::studentChosen);
  const auto new_content_changed = [this] {
    // add_drawn_field() reads subject and term for a remark and for nothing else, so they are
    // greyed out for other contents.
    const bool remark =
        FieldContent(combo_new_content_->currentData().toInt()) == FieldContent::Remark;
    combo_new_subject_->setEnabled(remark);
    combo_new_term_->setEnabled(remark);
  };
  connect(combo_new_content_, &QComboBox::currentIndexChanged, this, new_content_changed);

  // The canvas's five reports. Apart from a selection, each ends in change(), whose refresh()
  // hands the canvas the resulting form, even where nothing changed.
  connect(canvas_, &DesignerCanvas::selectionChanged, this, &FormDesigner::select_field);
  connect(canvas_, &DesignerCanvas::boxDrawn, this, &FormDesigner::add_drawn_field);
  connect(canvas_, &DesignerCanvas::boxChanged, this, &FormDesigner::set_selected_box);
  connect(canvas_, &DesignerCanvas::stepRequested, this, &FormDesigner::move_selected);
  connect(canvas_, &DesignerCanvas::deleteRequested, this, &FormDesigner::delete_selected);
  connect(list_fields_, &QListWidget::currentRowChanged, this, [this](int row) {
    // refresh() clears the list and sets its row, which also sends this signal. Without the guard,
    // a row in passing, such as -1 after clear(), would replace the real selection.
    if (updating_) return;
    select_field(row);
    // A field chosen in the list is brought into view on the paper.
    if (row >= 0) {
      // The scroll area wants a point in the canvas's own pixels, which is what to_pixels() gives.
      // The 80 pixels keep the box's centre off the edge of the view.
      const QPointF centre = canvas_->to_pixels(form_.fields[row].box_mm.center());
      scroll_->ensureVisible(int(centre.x()), int(centre.y()), 80, 80);
    }
  });
}

// Row 0 holds the hint for when no field is selected and the rows after it hold the controls.
// fill_settings() relies on that order. The connections come last, so setting ranges and filling
// combos here edits nothing.
QWidget* FormDesigner::build_settings() {
  auto* group = new QGroupBox(QStringLiteral("選んだ欄の設定"));
  settings_ = new QFormLayout(group);
  lbl_no_field_ = new QLabel(QStringLiteral("欄を選ぶと、ここで設定できます。"));
  settings_->addRow(lbl_no_field_);

  const auto row = [this](const QString& text, QWidget* control) {
    settings_->addRow(buddy(text, control), control);
  };
  combo_content_ = combo_named("combo_field_content");
  for (FieldContent content : all_contents())
    combo_content_->addItem(content_name(content), int(content));
  row(QStringLiteral("中身"), combo_content_);
  combo_subject_ = combo_named("combo_field_subject");
  combo_subject_->addItems(form_subjects());
  row(QStringLiteral("教科"), combo_subject_);
  combo_term_ = combo_named("combo_field_term");
  combo_term_->addItems(form_terms());
  row(QStringLiteral("学期"), combo_term_);
  combo_record_ = combo_named("combo_field_record");
  combo_record_->addItems(record_field_names());
  row(QStringLiteral("要録の欄"), combo_record_);
  edit_text_ = new QLineEdit;
  edit_text_->setObjectName(QStringLiteral("edit_field_text"));
  row(QStringLiteral("固定の文字"), edit_text_);
  spin_x_ = mm_spin("spin_field_x");
  row(QStringLiteral("左から"), spin_x_);
  spin_y_ = mm_spin("spin_field_y");
  row(QStringLiteral("上から"), spin_y_);
  spin_width_ = mm_spin("spin_field_width");
  row(QStringLiteral("幅"), spin_width_);
  spin_height_ = mm_spin("spin_field_height");
  row(QStringLiteral("高さ"), spin_height_);
  combo_font_ = new QFontComboBox;
  combo_font_->setObjectName(QStringLiteral("combo_field_font"));
  // Narrows the list to fonts that can write Japanese. A form may still name another one, which
  // fill_settings() deals with.
  combo_font_->setWritingSystem(QFontDatabase::Japanese);
  row(QStringLiteral("書体"), combo_font_);
  spin_size_ = pt_spin("spin_field_size");
  row(QStringLiteral("文字の大きさ"), spin_size_);
  spin_min_size_ = pt_spin("spin_field_min_size");
  row(QStringLiteral("縮めてよい最小の大きさ"), spin_min_size_);
  combo_align_ = combo_named("combo_field_align");
  combo_align_->addItem(QStringLiteral("左"), int(Align::Left));
  combo_align_->addItem(QStringLiteral("中央"), int(Align::Center));
  combo_align_->addItem(QStringLiteral("右"), int(Align::Right));
  combo_align_->addItem(QStringLiteral("均等割付"), int(Align::Distributed));
  row(QStringLiteral("揃え"), combo_align_);
  combo_writing_ = combo_named("combo_field_writing");
  combo_writing_->addItem(QStringLiteral("横書き"), int(Writing::Horizontal));
  combo_writing_->addItem(QStringLiteral("縦書き"), int(Writing::Vertical));
  row(QStringLiteral("書き方"), combo_writing_);
  spin_frame_chars_ = new QSpinBox;
  spin_frame_chars_->setObjectName(QStringLiteral("spin_field_frame_chars"));
  // 0 is the lowest value, and Qt shows the special text in its place, so 0 reads as なし rather
  // than as a number.
  spin_frame_chars_->setRange(0, 200);
  spin_frame_chars_->setSuffix(QStringLiteral(" 字"));
  spin_frame_chars_->setSpecialValueText(QStringLiteral("なし"));
  spin_frame_chars_->setKeyboardTracking(false);
  row(QStringLiteral("枠の字数"), spin_frame_chars_);
  spin_frame_lines_ = new QSpinBox;
  spin_frame_lines_->setObjectName(QStringLiteral("spin_field_frame_lines"));
  spin_frame_lines_->setRange(0, 100);
  spin_frame_lines_->setSuffix(QStringLiteral(" 行"));
  spin_frame_lines_->setSpecialValueText(QStringLiteral("なし"));
  spin_frame_lines_->setKeyboardTracking(false);
  row(QStringLiteral("枠の行数"), spin_frame_lines_);

  connect(combo_content_, &QComboBox::activated, this, [this] {
    edit_selected(SET_CONTENT, [this](FormField& field) {
      field.content = FieldContent(combo_content_->currentData().toInt());
      // A field turned into a remark or a record text names one at once.
      if (field.content == FieldContent::Remark) {
        // Filled only when empty, so a field turned into something else and back again keeps the
        // subject and term it had.
        if (field.subject.isEmpty()) field.subject = combo_subject_->currentText();
        if (field.term.isEmpty()) field.term = combo_term_->currentText();
      }
      if (field.content == FieldContent::RecordText && field.record_field.isEmpty())
        field.record_field = combo_record_->currentText();
    });
  });
  connect(combo_subject_, &QComboBox::activated, this, [this] {
    edit_selected(SET_SUBJECT, [this](FormField& f) { f.subject = combo_subject_->currentText(); });
  });
  connect(combo_term_, &QComboBox::activated, this, [this] {
    edit_selected(SET_TERM, [this](FormField& f) { f.term = combo_term_->currentText(); });
  });
  connect(combo_record_, &QComboBox::activated, this, [this] {
    edit_selected(SET_RECORD,
                  [this](FormField& f) { f.record_field = combo_record_->currentText(); });
  });
  // textEdited comes from typing and not from setText(). Taking `text` by reference is enough,
  // since edit_selected() runs the edit before it returns.
  connect(edit_text_, &QLineEdit::textEdited, this, [this](const QString& text) {
    edit_selected(SET_TEXT, [&text](FormField& f) { f.text = text; });
  });
  connect(spin_x_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    // moveLeft() shifts the box and keeps its width, where setLeft() would hold the right edge
    // still and change the width instead.
    edit_selected(SET_X, [value](FormField& f) { f.box_mm.moveLeft(value); });
  });
  connect(spin_y_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    edit_selected(SET_Y, [value](FormField& f) { f.box_mm.moveTop(value); });
  });
  connect(spin_width_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    // The left edge stays and the right one moves. A box that now passes the paper's edge is dealt
    // with in edit_selected().
    edit_selected(SET_WIDTH, [value](FormField& f) { f.box_mm.setWidth(value); });
  });
  connect(spin_height_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    edit_selected(SET_HEIGHT, [value](FormField& f) { f.box_mm.setHeight(value); });
  });
  connect(combo_font_, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
    edit_selected(SET_FONT, [&font](FormField& f) {
      // The default font is kept as "none named", so it follows the program's default.
      f.font_family = font.family() == FORM_DEFAULT_FONT ? QString() : font.family();
    });
  });
  connect(spin_size_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    edit_selected(SET_SIZE, [value](FormField& f) {
      // The smallest size may not exceed the normal one, so it is pulled down along with it: from
      // 10.5 with a minimum of 8, choosing 7 makes both 7.
      f.size_pt = value;
      f.min_size_pt = std::min(f.min_size_pt, value);
    });
  });
  connect(spin_min_size_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    // Capped from the other side: with a size of 10.5, entering 12 stores 10.5. If it was 10.5
    // already, the form is unchanged and change() puts the old number back in the box.
    edit_selected(SET_MIN_SIZE,
                  [value](FormField& f) { f.min_size_pt = std::min(value, f.size_pt); });
  });
  connect(combo_align_, &QComboBox::activated, this, [this] {
    edit_selected(SET_ALIGN,
                  [this](FormField& f) { f.align = Align(combo_align_->currentData().toInt()); });
  });
  connect(combo_writing_, &QComboBox::activated, this, [this] {
    edit_selected(SET_WRITING, [this](FormField& f) {
      f.writing = Writing(combo_writing_->currentData().toInt());
    });
  });
  connect(spin_frame_chars_, &QSpinBox::valueChanged, this, [this](int value) {
    edit_selected(SET_FRAME_CHARS, [value](FormField& f) { f.frame_chars = value; });
  });
  connect(spin_frame_lines_, &QSpinBox::valueChanged, this, [this](int value) {
    edit_selected(SET_FRAME_LINES, [value](FormField& f) { f.frame_lines = value; });
  });
  return group;
}

// The single way by which an edit reaches form_. The caller passes a finished copy and leaves
// form_ and selected_ alone, because both are recorded here as the state to go back to.
void FormDesigner::change(const PrintForm& after, int selected_after, const QString& text,
                          int merge_id, int merge_key) {
  if (after == form_) {
    // Nothing changed (e.g. a value the paper could not take): the widgets show the form again.
    selected_ = selected_after < form_.fields.size() ? selected_after : -1;
    refresh();
    return;
  }
  // push() runs redo() straight away, so form_ is already the new form when it returns. It also
  // drops the steps that could have been redone and may merge this one into the step before.
  undo_->push(
      new FormChange([this](const PrintForm& form, int selected) { set_state(form, selected); },
                     form_, selected_, after, selected_after, text, merge_id, merge_key));
}

// Called by each undo and redo, so it must not push anything itself. An index past the last field
// becomes -1, as the selection has to fit the form it comes with.
void FormDesigner::set_state(const PrintForm& form, int selected) {
  form_ = form;
  selected_ = selected < form_.fields.size() ? selected : -1;
  // Decoded again only when the picture itself changed.
  if (form_.background.constData() != decoded_bytes_.constData() &&
      form_.background != decoded_bytes_) {
    // The test above compares the pointers first: forms that share the same bytes, as most edits
    // leave them, skip comparing up to 20 MB. decoded_bytes_ must change together with the
    // picture, or a later undo would show the wrong one.
    decoded_bytes_ = form_.background;
    decoded_background_ = decode_background(form_.background);
    canvas_->set_background(decoded_background_);
  }
  refresh();
}

// Selecting is not an undo step. The canvas's selection is compared too, because a press changes
// it before the designer hears of it; returning early only when both agree keeps list, settings
// and paper in step.
void FormDesigner::select_field(int index) {
  if (index < -1 || index >= form_.fields.size()) index = -1;
  if (index == selected_ && canvas_->selected() == index) return;
  selected_ = index;
  refresh();
}

// Writes the whole state to the widgets, one way only. The earlier value of updating_ is put back
// at the end instead of false, so a refresh inside another does not lift the outer guard too soon.
void FormDesigner::refresh() {
  const bool was_updating = updating_;
  updating_ = true;
  canvas_->set_form(form_, selected_);
  canvas_->setAccessibleDescription(selected_ >= 0 ? field_label(form_.fields[selected_])
                                                   : QStringLiteral("欄は選ばれていません"));
  // Rebuilt only when the number of fields differs. Otherwise the texts are replaced in place,
  // which keeps the list's scroll position while a setting is being edited.
  if (list_fields_->count() != form_.fields.size()) {
    list_fields_->clear();
    for (const FormField& field : form_.fields) list_fields_->addItem(field_label(field));
  } else {
    for (int i = 0; i < form_.fields.size(); ++i)
      list_fields_->item(i)->setText(field_label(form_.fields[i]));
  }
  list_fields_->setCurrentRow(selected_);
  combo_paper_->setCurrentIndex(combo_paper_->findData(int(form_.paper)));
  combo_orientation_->setCurrentIndex(combo_orientation_->findData(int(form_.orientation)));
  btn_remove_background_->setEnabled(!form_.background.isEmpty());
  fill_settings();
  updating_ = was_updating;
}

// Expects updating_ to be set, since most of the calls below make the widgets emit. Showing a
// value rounded to one decimal therefore does not write the rounded value back into the form.
void FormDesigner::fill_settings() {
  const bool has_field = selected_ >= 0;
  settings_->setRowVisible(lbl_no_field_, !has_field);
  // First every control's row is shown or hidden as a whole, then the rows that belong to certain
  // contents are sorted out below. In the reverse order this loop would bring the hidden ones
  // back.
  for (int row = 1; row < settings_->rowCount(); ++row) settings_->setRowVisible(row, has_field);
  if (!has_field) return;
  const FormField& field = form_.fields[selected_];
  const QSizeF paper = paper_size_mm(form_.paper, form_.orientation);
  combo_content_->setCurrentIndex(combo_content_->findData(int(field.content)));
  const bool remark = field.content == FieldContent::Remark;
  settings_->setRowVisible(combo_subject_, remark);
  settings_->setRowVisible(combo_term_, remark);
  settings_->setRowVisible(combo_record_, field.content == FieldContent::RecordText);
  settings_->setRowVisible(edit_text_, field.content == FieldContent::FixedText);
  settings_->setRowVisible(spin_frame_chars_, remark);
  settings_->setRowVisible(spin_frame_lines_, remark);
  if (remark) {
    show_text(combo_subject_, field.subject);
    show_text(combo_term_, field.term);
  }
  if (field.content == FieldContent::RecordText) show_text(combo_record_, field.record_field);
  // Setting the text puts the cursor at the end. As each typed letter comes back here through
  // change(), doing it for an equal text would make the cursor jump while typing in the middle.
  if (edit_text_->text() != field.text) edit_text_->setText(field.text);
  // Ranges before values: setValue() cuts a number to the range in force. With a new spin box's
  // default, a left edge of 120 mm would show as about 100, and after a change of paper the old
  // sheet's limits would apply.
  spin_x_->setRange(0, paper.width() - FORM_MIN_BOX_MM);
  spin_y_->setRange(0, paper.height() - FORM_MIN_BOX_MM);
  spin_width_->setRange(FORM_MIN_BOX_MM, paper.width());
  spin_height_->setRange(FORM_MIN_BOX_MM, paper.height());
  spin_x_->setValue(field.box_mm.x());
  spin_y_->setValue(field.box_mm.y());
  spin_width_->setValue(field.box_mm.width());
  spin_height_->setValue(field.box_mm.height());
  combo_font_->setCurrentFont(QFont(field_font(field)));
  // A form from another PC may name a font this one lacks: show the name it holds, not a stand-in.
  if (combo_font_->currentFont().family() != field_font(field) && combo_font_->isEditable())
    combo_font_->setEditText(field_font(field));
  spin_size_->setValue(field.size_pt);
  spin_min_size_->setValue(field.min_size_pt);
  combo_align_->setCurrentIndex(combo_align_->findData(int(field.align)));
  combo_writing_->setCurrentIndex(combo_writing_->findData(int(field.writing)));
  spin_frame_chars_->setValue(field.frame_chars);
  spin_frame_lines_->setValue(field.frame_lines);
}

// Runs one setting's edit on a copy of the form and records it under a key made of field and
// setting. For field 2 and SET_X that is 2 × 16 + 5 = 37, a number no other pair gives.
// Consecutive edits with the same key become one undo step, so a typed word is undone as a whole.
// Does nothing during a refresh or without a selection.
void FormDesigner::edit_selected(int setting, const std::function<void(FormField&)>& edit) {
  if (updating_ || selected_ < 0) return;
  PrintForm after = form_;
  FormField& field = after.fields[selected_];
  edit(field);
  // Applied after each edit, whatever it touched, so no edit has to care about the paper. If it
  // brings back the old box, change() finds nothing new and the spin boxes return to the stored
  // numbers.
  field.box_mm = box_on_paper(field.box_mm, paper_size_mm(after.paper, after.orientation));
  change(after, selected_, QStringLiteral("欄の設定を変える"), MERGE_SETTING,
         selected_ * SETTING_COUNT + setting);
}

void FormDesigner::add_drawn_field(const QRectF& box_mm) {
  FormField field;
  field.content = FieldContent(combo_new_content_->currentData().toInt());
  if (field.content == FieldContent::Remark) {
    field.subject = combo_new_subject_->currentText();
    field.term = combo_new_term_->currentText();
  }
  // The row for new fields has no choice of record text, so the first in the list is taken; the
  // settings panel can change it afterwards.
  if (field.content == FieldContent::RecordText) field.record_field = combo_record_->itemText(0);
  field.box_mm = box_mm;
  PrintForm after = form_;
  after.fields.append(field);
  // Appended, so the new field has the last index. With three fields before, it becomes index 3
  // and is selected for its settings to be shown.
  change(after, int(after.fields.size()) - 1, QStringLiteral("欄を描く"));
}

// Steps on the same field share a merge key, so holding an arrow key leaves one undo step. Going
// right and then left by the same amount leaves none, as mergeWith() marks the step obsolete.
void FormDesigner::move_selected(QPointF step_mm) {
  if (selected_ < 0) return;
  PrintForm after = form_;
  FormField& field = after.fields[selected_];
  field.box_mm = box_moved(field.box_mm, step_mm, paper_size_mm(after.paper, after.orientation));
  change(after, selected_, QStringLiteral("欄を動かす"), MERGE_STEP, selected_);
}

void FormDesigner::set_selected_box(int index, const QRectF& box_mm) {
  if (index < 0 || index >= form_.fields.size()) return;
  PrintForm after = form_;
  after.fields[index].box_mm = box_on_paper(box_mm, paper_size_mm(after.paper, after.orientation));
  // An equal size means that the box was only moved: 40 × 10 mm dragged elsewhere stays 40 × 10,
  // while pulling a handle makes it, say, 45 × 10. This only chooses the text of the undo step.
  const bool moved = after.fields[index].box_mm.size() == form_.fields[index].box_mm.size();
  change(after, index, moved ? QStringLiteral("欄を動かす") : QStringLiteral("欄の大きさを変える"));
}

void FormDesigner::delete_selected() {
  if (selected_ < 0) return;
  PrintForm after = form_;
  after.fields.removeAt(selected_);
  // Nothing is selected afterwards, because the old index would now mean the next field. Undo
  // brings back both the field and its selection.
  change(after, -1, QStringLiteral("欄を消す"));
}

void FormDesigner::change_paper() {
  if (updating_) return;
  PrintForm after = form_;
  // Both combos are read whichever was used, since the other one still shows the form's current
  // value.
  after.paper = PaperSize(combo_paper_->currentData().toInt());
  after.orientation = Orientation(combo_orientation_->currentData().toInt());
  // Boxes follow onto the new paper, so none is left off it.
  const QSizeF paper = paper_size_mm(after.paper, after.orientation);
  for (FormField& field : after.fields) field.box_mm = box_on_paper(field.box_mm, paper);
  // Paper and boxes change in one step, so undo also returns boxes that were shifted to fit a
  // smaller sheet to their old places.
  change(after, selected_, QStringLiteral("用紙を変える"));
}

// The form is touched only after the file has passed each check; cancelling or a refused picture
// leaves the form and the undo history as they were.
void FormDesigner::choose_background() {
  const QString path = desktop_.open_file(this, BACKGROUND_TITLE, QString(),
                                          QStringLiteral("画像 (*.png *.jpg *.jpeg)"));
  if (path.isEmpty()) return;
  QString problem;
  const QByteArray bytes = read_background(path, problem);
  // An empty `problem` is the sign of success, so read_background() has to fill it on each path
  // that gives up.
  if (!problem.isEmpty()) {
    desktop_.error(this, BACKGROUND_TITLE,
                   QStringLiteral("この画像は背景にできません: %1\n%2")
                       .arg(QFileInfo(path).fileName(), problem));
    return;
  }
  PrintForm after = form_;
  after.background = bytes;
  change(after, selected_, QStringLiteral("背景を選ぶ"));
}

void FormDesigner::remove_background() {
  PrintForm after = form_;
  after.background.clear();
  change(after, selected_, QStringLiteral("背景を外す"));
}

// Hands out the form and does not mark it saved. Until the receiver calls mark_saved(), closing
// still asks about unsaved changes.
void FormDesigner::save_form() { emit saveRequested(form_); }

// Escape and the window's close button also end up here in a QDialog, as does the close button
// below, so the question covers all three. Returning without calling the base keeps the dialog
// open.
void FormDesigner::reject() {
  if (changed() &&
      !desktop_.question(this, TITLE,
                         QStringLiteral("変更が保存されていません。保存せずに閉じますか？")))
    return;
  QDialog::reject();
}

}  // namespace fumidori
