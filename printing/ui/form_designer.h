// "✏️ 様式を作る・直す": the school's form laid out on its paper. Fields are drawn with the
// mouse, moved and resized with the mouse or the arrow keys, and set up in a panel beside a list of
// them. Every change can be undone; the form leaves the dialog only through saveRequested.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QStringList>
#include <functional>

#include "printing/form.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPainter;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QUndoStack;

namespace fumidori {

class Desktop;
class DesignerCanvas;

class FormDesigner : public QDialog {
  Q_OBJECT

 public:
  // Draws the fields' texts (a chosen student's) in millimetres of the paper; the painter it is
  // given already maps one unit to one millimetre at the canvas's zoom and origin.
  using PreviewPainter = std::function<void(QPainter& painter, const PrintForm& form)>;

  FormDesigner(Desktop& desktop, const PrintForm& form, QWidget* parent = nullptr);

  const PrintForm& form() const { return form_; }
  // Whether the form differs from the one last saved (or opened).
  bool changed() const;
  // Called once the form from saveRequested is stored.
  void mark_saved();

  void set_preview_painter(PreviewPainter painter);
  // Draws the canvas again, e.g. after the preview's texts changed.
  void refresh_preview();
  // The students offered for the live texts, in roster order.
  void set_students(const QStringList& names);

  // The selected field's index, -1 when none.
  int selected_field() const { return selected_; }
  void select_field(int index);

  // "🖼 背景を選ぶ", "背景を外す", "💾 様式を保存".
  void choose_background();
  void remove_background();
  void save_form();

  // Closing with unsaved changes asks first.
  void reject() override;

 signals:
  void saveRequested(const PrintForm& form);
  void studentChosen(int index);

 private:
  void build();
  QWidget* build_settings();
  // One undoable change: from the current form and selection to these. Changes of the same kind
  // and key in a row merge into one (key steps of one field, edits of one setting).
  void change(const PrintForm& after, int selected_after, const QString& text, int merge_id = -1,
              int merge_key = 0);
  void set_state(const PrintForm& form, int selected);
  void refresh();
  void fill_settings();
  void edit_selected(int setting, const std::function<void(FormField&)>& edit);
  void add_drawn_field(const QRectF& box_mm);
  void move_selected(QPointF step_mm);
  void set_selected_box(int index, const QRectF& box_mm);
  void delete_selected();
  void change_paper();

  Desktop& desktop_;
  PrintForm form_;
  int selected_ = -1;
  bool updating_ = false;
  QUndoStack* undo_ = nullptr;
  // The background decoded once per picture, not at every paint.
  QByteArray decoded_bytes_;
  QImage decoded_background_;

  DesignerCanvas* canvas_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QComboBox* combo_zoom_ = nullptr;
  QComboBox* combo_paper_ = nullptr;
  QComboBox* combo_orientation_ = nullptr;
  QPushButton* btn_background_ = nullptr;
  QPushButton* btn_remove_background_ = nullptr;
  QComboBox* combo_student_ = nullptr;
  QComboBox* combo_new_content_ = nullptr;
  QComboBox* combo_new_subject_ = nullptr;
  QComboBox* combo_new_term_ = nullptr;
  QListWidget* list_fields_ = nullptr;

  QFormLayout* settings_ = nullptr;
  QLabel* lbl_no_field_ = nullptr;
  QComboBox* combo_content_ = nullptr;
  QComboBox* combo_subject_ = nullptr;
  QComboBox* combo_term_ = nullptr;
  QComboBox* combo_record_ = nullptr;
  QLineEdit* edit_text_ = nullptr;
  QDoubleSpinBox* spin_x_ = nullptr;
  QDoubleSpinBox* spin_y_ = nullptr;
  QDoubleSpinBox* spin_width_ = nullptr;
  QDoubleSpinBox* spin_height_ = nullptr;
  QFontComboBox* combo_font_ = nullptr;
  QDoubleSpinBox* spin_size_ = nullptr;
  QDoubleSpinBox* spin_min_size_ = nullptr;
  QComboBox* combo_align_ = nullptr;
  QComboBox* combo_writing_ = nullptr;
  QSpinBox* spin_frame_chars_ = nullptr;
  QSpinBox* spin_frame_lines_ = nullptr;

  QPushButton* btn_undo_ = nullptr;
  QPushButton* btn_redo_ = nullptr;
  QPushButton* btn_save_ = nullptr;
  QPushButton* btn_close_ = nullptr;
};

}  // namespace fumidori
