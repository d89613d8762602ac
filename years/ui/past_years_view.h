// "📚 これまでの年度": the closing copies in "年度別", each opened read-only: class, student, every
// term's remarks and the record texts, each remark to copy, the year's workbooks again, and the
// removal of a year the school no longer keeps.
#pragma once

#include <QDialog>
#include <QList>
#include <optional>

#include "domain/domain.h"
#include "store/data_file.h"
#include "years/school_year.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;

namespace fumidori {

class Desktop;
class OutsideReadLine;
class Session;

class PastYearsView : public QDialog {
  Q_OBJECT

 public:
  PastYearsView(Session& session, Desktop& desktop, QWidget* parent = nullptr);

  void refresh_years();
  // Opens the year of the list's row (read-only); false when it cannot be read (a box said why).
  bool open_year(int row);
  void show_class(int index);
  void show_student(int row);
  void export_term_workbook();
  void export_record_workbook();
  void delete_year();

 private:
  void add_block(const QString& heading, const QString& text);
  void clear_blocks();

  Session& session_;
  Desktop& desktop_;
  QList<YearCopy> years_;
  std::optional<YearCopy> open_;
  std::optional<DataFile> copy_;
  QList<ClassRow> classes_;
  QList<StudentRow> students_;
  QTreeWidget* tree_years_ = nullptr;
  QPushButton* btn_delete_ = nullptr;
  QLabel* lbl_title_ = nullptr;
  QComboBox* combo_class_ = nullptr;
  QListWidget* list_students_ = nullptr;
  QWidget* blocks_ = nullptr;
  QVBoxLayout* blocks_layout_ = nullptr;
  QComboBox* combo_term_ = nullptr;
  QWidget* year_area_ = nullptr;
  OutsideReadLine* reading_ = nullptr;
};

}  // namespace fumidori
