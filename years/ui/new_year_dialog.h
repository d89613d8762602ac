// The step into the next year: what it keeps and removes, and per class "新しい名簿" or
// "持ち上がり" with the class's new name.
#pragma once

#include <QDialog>
#include <QList>

#include "domain/domain.h"
#include "years/school_year.h"

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace fumidori {

class NewYearDialog : public QDialog {
  Q_OBJECT

 public:
  NewYearDialog(const YearSummary& summary, const QList<ClassRow>& classes,
                QWidget* parent = nullptr);

  // One per class, in the table's order.
  QList<ClassChoice> choices() const;

  // The summary shown above the classes.
  static QString summary_text(const YearSummary& summary);

 private:
  struct Row {
    ClassRow school_class;
    QComboBox* way = nullptr;
    QLineEdit* new_name = nullptr;
  };
  QTableWidget* table_ = nullptr;
  QList<Row> rows_;
};

}  // namespace fumidori
