/*
 * Lays out a small form of fixed size: two text fields filled with the values passed in, and one
 * save button below them. The fields and the button are public members, so the code that opens the
 * dialog can read the edited texts and connect the button.
 */
#include "roster/ui/student_edit_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace fumidori {

StudentEditDialog::StudentEditDialog(QWidget* parent, const QString& attendance_number,
                                     const QString& name)
    : QDialog(parent) {
  setObjectName(QStringLiteral("student_edit_dialog"));
  setWindowTitle(QStringLiteral("児童・生徒情報の変更"));
  setFixedSize(300, 160);
  // Once shown, the dialog blocks input to the application's other windows, so the student being
  // corrected cannot be changed there meanwhile.
  setWindowModality(Qt::ApplicationModal);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 15, 12, 10);
  column->setSpacing(2);

  auto* lbl_number = new QLabel(QStringLiteral("出席番号:"));
  column->addWidget(lbl_number, 0, Qt::AlignHCenter);
  entry_att_num = new QLineEdit(attendance_number);
  entry_att_num->setObjectName(QStringLiteral("entry_edit_att_num"));
  lbl_number->setBuddy(entry_att_num);
  column->addWidget(entry_att_num);

  column->addSpacing(5);
  auto* lbl_name = new QLabel(QStringLiteral("氏名:"));
  column->addWidget(lbl_name, 0, Qt::AlignHCenter);
  entry_name = new QLineEdit(name);
  entry_name->setObjectName(QStringLiteral("entry_edit_name"));
  lbl_name->setBuddy(entry_name);
  // Neither field offers a right-click menu; the keyboard shortcuts for copy and paste still work.
  entry_att_num->setContextMenuPolicy(Qt::NoContextMenu);
  entry_name->setContextMenuPolicy(Qt::NoContextMenu);
  column->addWidget(entry_name);

  column->addSpacing(10);
  btn_save = new QPushButton(QStringLiteral("保存"));
  // As the default button it is also pressed by Enter in either field.
  btn_save->setDefault(true);
  column->addWidget(btn_save, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

}  // namespace fumidori
