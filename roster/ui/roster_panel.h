// Classes and students on the master tab: the groups " 🏫 クラスの追加と校種設定 ",
// " 👨‍🎓 児童・生徒の追加 ＆ Excel/CSV一括読み込み " and " ✏️
// 名簿データの修正・削除・整理
// ".
#pragma once

#include <QList>
#include <QWidget>

#include "domain/domain.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace fumidori {

class Desktop;
class Session;
class UnsavedGuard;

class RosterPanel : public QWidget {
  Q_OBJECT

 public:
  // `spacing` between its groups, as between the tab's other groups.
  RosterPanel(Session& session, Desktop& desktop, UnsavedGuard& guard, int spacing,
              QWidget* parent = nullptr);

  // The registered classes, the first chosen; the roster table is emptied.
  void set_classes(const QList<ClassRow>& classes);
  void add_class();
  void add_student();
  void load_management_tree();
  void clear_roster();
  void edit_selected_student();
  void delete_selected_student();
  void import_students_from_file();

 signals:
  // A class was registered: the class list is read anew.
  void classesChanged();
  // Students were added, corrected or removed: the chosen class is read anew.
  void studentsChanged();

 private:
  void build_class_group(QGroupBox* group);
  void build_student_group(QGroupBox* group);
  void build_roster_group(QGroupBox* group);
  void report_missing_student();

  Session& session_;
  Desktop& desktop_;
  UnsavedGuard& guard_;
  QList<ClassRow> classes_;
  QComboBox* combo_new_school_type_ = nullptr;
  QLineEdit* entry_new_class_ = nullptr;
  QLineEdit* entry_new_teacher_ = nullptr;
  QComboBox* combo_master_class_ = nullptr;
  QLineEdit* entry_new_att_num_ = nullptr;
  QLineEdit* entry_new_student_ = nullptr;
  QPushButton* btn_import_ = nullptr;
  QTreeWidget* tree_students_ = nullptr;
};

}  // namespace fumidori
