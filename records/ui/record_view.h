// "📘 要録用にまとめる": for the chosen class, per student and record field, the year's remarks
// that feed the field beside the text for the cumulative record (指導要録): proposed in the
// record's style, edited, counted against the field's frame and kept; "📘 要録Excel出力" writes the
// class's kept texts to a workbook.
#pragma once

#include <QDialog>
#include <QList>
#include <QWidget>
#include <optional>
#include <vector>

#include "domain/domain.h"
#include "editing/frames.h"
#include "records/record_texts.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

namespace fumidori {

class Desktop;
class Session;

class RecordView : public QDialog {
  Q_OBJECT

 public:
  RecordView(Session& session, Desktop& desktop, const ClassRow& school_class,
             const QList<StudentRow>& students, QWidget* parent = nullptr);

  int school_year() const { return school_year_; }
  // Keeps every field of the student whose text differs from the kept one; false when the data
  // file refused (a box said so, the texts stay as they are).
  bool save_record();
  void export_records();
  // Asks whether to keep edits not saved yet; false when they could not be kept.
  bool confirm_leave();

 protected:
  void done(int result) override;

 private:
  struct FieldPage {
    int index = 0;
    RecordField field;
    QPlainTextEdit* remarks = nullptr;
    QPlainTextEdit* text = nullptr;
    QLabel* checks = nullptr;
    QLabel* count = nullptr;
    std::optional<QString> kept;
    QList<FeedingRemark> feeding;
  };

  QWidget* build_field_page(FieldPage& page);
  void show_student(int row);
  // The year's notes of the student, oldest first, read only.
  void show_notes(std::int64_t student_id);
  void propose(FieldPage& page);
  void refresh_field(FieldPage& page);
  void on_style_change();
  void update_student_list();
  // The style the text is written in; the polite one when the dictionary could not be opened.
  RecordStyle effective_style() const;
  void dictionary_failed(const QString& reason);

  Session& session_;
  Desktop& desktop_;
  ClassRow class_;
  QList<StudentRow> students_;
  int school_year_ = 0;
  int current_ = -1;
  Frames frames_;
  RecordStyle style_ = RecordStyle::Dearu;
  bool dictionary_ok_ = true;
  bool filling_ = false;
  // The chosen student's texts could not be read: nothing can be edited or saved over them.
  bool unreadable_ = false;
  std::vector<FieldPage> pages_;
  QPlainTextEdit* text_notes_ = nullptr;
  QComboBox* combo_style_ = nullptr;
  QListWidget* list_students_ = nullptr;
  QTabWidget* tabs_fields_ = nullptr;
  QLabel* lbl_student_ = nullptr;
  QLabel* lbl_status_ = nullptr;
};

struct FrameTable;
// " 📘 指導要録の欄の枠（字数 × 行数） ": the frames of each school type's record fields, kept in
// RECORD_FRAMES_KEY.
FrameTable record_frame_table();

// The button that opens the view for the chosen class.
class RecordsPanel : public QWidget {
  Q_OBJECT

 public:
  RecordsPanel(Session& session, Desktop& desktop, QWidget* parent = nullptr);

  // Opens the view (window-modal, without waiting); none without a class.
  RecordView* open_records();

 private:
  Session& session_;
  Desktop& desktop_;
};

}  // namespace fumidori
