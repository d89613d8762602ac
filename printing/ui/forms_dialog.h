// "🖨 学校の様式で印刷": the school's forms kept in the data file, a preview that is the paper, and
// printing the class (or a few of its students, or only this term's boxes) to a printer or a PDF.
#pragma once

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "printing/form.h"
#include "printing/form_store.h"
#include "printing/form_texts.h"
#include "printing/ui/printer_offsets.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

namespace fumidori {

class Desktop;
class FormDesigner;
class FormPreview;
class Session;
struct DrawOptions;

class FormsDialog : public QDialog {
  Q_OBJECT

 public:
  FormsDialog(Session& session, Desktop& desktop, QWidget* parent = nullptr);
  ~FormsDialog() override;

  // Where the printers' offsets are kept (tests keep them in their own folder).
  void set_offsets_file(const QString& path) { offsets_ = PrinterOffsets(path); }

  // The forms again from the data file; `select_id` is chosen when it is there.
  void reload_forms(std::int64_t select_id = 0);
  void show_page(int page);
  int page() const { return page_; }
  // What each button does.
  void print_class();
  void save_pdf();
  void print_alignment_page();
  void save_offset();
  void import_form();
  void export_form();
  void remove_form();
  FormDesigner* design_form();
  // The list before printing: go on with what was asked, or open the chosen student.
  void print_anyway();
  void open_problem();

 signals:
  // "この所見を開く": the editor opens the student.
  void studentRequested(std::int64_t student_id);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class Output { None, Printer, Pdf };
  struct Problem {
    std::int64_t student_id = 0;
    QString text;
  };

  const PrintForm* current_form() const;
  std::int64_t current_form_id() const;
  void on_form_chosen();
  void read_sheets();
  void render_preview();
  DrawOptions options(bool for_paper) const;
  // The students ticked for printing, in roster order.
  QList<int> chosen_pages() const;
  QList<Problem> problems_of(const QList<int>& pages) const;
  // Shows the list and keeps `output` for "このまま印刷する"; false when there is nothing to say.
  bool stop_for_problems(Output output);
  void hide_problems();
  void send_to_printer();
  void write_pdf();
  QString paper_words() const;

  Session& session_;
  Desktop& desktop_;
  PrinterOffsets offsets_;
  QList<StoredForm> forms_;
  QList<StudentSheet> sheets_;
  int page_ = 0;
  Output pending_ = Output::None;
  QList<Problem> problems_;
  QString aligned_printer_;
  QPointer<FormDesigner> designer_;
  // What the designer's live texts were read for: the kinds of its fields.
  QString designer_texts_key_;
  QList<StudentSheet> designer_sheets_;
  int designer_student_ = 0;

  QListWidget* list_forms_ = nullptr;
  QPushButton* btn_export_form_ = nullptr;
  QPushButton* btn_remove_form_ = nullptr;
  FormPreview* preview_ = nullptr;
  QLabel* lbl_page_ = nullptr;
  QLabel* lbl_no_forms_ = nullptr;
  QCheckBox* check_preview_background_ = nullptr;
  QCheckBox* check_print_background_ = nullptr;
  QCheckBox* check_this_term_ = nullptr;
  QListWidget* list_students_ = nullptr;
  QGroupBox* group_problems_ = nullptr;
  QListWidget* list_problems_ = nullptr;
  QWidget* align_row_ = nullptr;
  QLabel* lbl_align_printer_ = nullptr;
  QDoubleSpinBox* spin_landed_x_ = nullptr;
  QDoubleSpinBox* spin_landed_y_ = nullptr;
};

// The preview's page: the drawn paper, scaled to the space it has.
class FormPreview : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  void set_page(const QImage& page);
  const QImage& page() const { return page_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage page_;
};

// The strip's button that opens the forms.
class SchoolFormPanel : public QWidget {
  Q_OBJECT

 public:
  SchoolFormPanel(Session& session, Desktop& desktop, QWidget* parent = nullptr);
  FormsDialog* open_forms();

 signals:
  void studentRequested(std::int64_t student_id);

 private:
  Session& session_;
  Desktop& desktop_;
};

}  // namespace fumidori
