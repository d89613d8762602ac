// "✍ 校閲の一覧": what a reviewer would mark in the class's remarks of the term and subject, and
// the spellings of one word the class mixes; choosing a finding opens that student.
#pragma once

#include <QDialog>
#include <cstdint>

#include "review/proofreading.h"

class QTreeWidget;

namespace fumidori {

class ProofreadingDialog : public QDialog {
  Q_OBJECT

 public:
  ProofreadingDialog(const QString& term, const QString& subject, const ClassProofreading& found,
                     QWidget* parent);

 signals:
  // "開く" or a double click on a student's finding.
  void studentChosen(std::int64_t student_id);

 private:
  QTreeWidget* tree_ = nullptr;
};

}  // namespace fumidori
