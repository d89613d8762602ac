// The small window that corrects one student's attendance number and name.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace fumidori {

class StudentEditDialog : public QDialog {
  Q_OBJECT

 public:
  StudentEditDialog(QWidget* parent, const QString& attendance_number, const QString& name);

  QLineEdit* entry_att_num = nullptr;
  QLineEdit* entry_name = nullptr;
  QPushButton* btn_save = nullptr;
};

}  // namespace fumidori
