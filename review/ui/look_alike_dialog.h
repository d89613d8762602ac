// The list of look-alike pairs of a class: choosing one opens that student.
#pragma once

#include <QDialog>
#include <cstdint>

#include "review/look_alike.h"

class QTreeWidget;

namespace fumidori {

class LookAlikeDialog : public QDialog {
  Q_OBJECT

 public:
  // `found` are pairs of `remarks`, closest first.
  LookAlikeDialog(const QString& term, const QString& subject, const QList<OtherRemark>& remarks,
                  const LookAlikePairs& found, QWidget* parent);

 signals:
  // "開く" or a double click: the student of the chosen pair's first column.
  void studentChosen(std::int64_t student_id);

 private:
  QTreeWidget* tree_ = nullptr;
};

}  // namespace fumidori
