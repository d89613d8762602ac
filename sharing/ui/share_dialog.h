// What a file for another teacher holds, or what to take from their data file: the term, the
// subjects, the classes and who writes.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include "domain/domain.h"

class QComboBox;
class QLineEdit;
class QListWidget;

namespace fumidori {

class ShareDialog : public QDialog {
  Q_OBJECT

 public:
  // With no `classes` the dialog asks for the term and subjects only (another data file).
  ShareDialog(const QString& title, const QString& term, const QStringList& subjects,
              const QList<ClassRow>& classes, QWidget* parent = nullptr);

  QString term() const;
  QStringList subjects() const;
  QList<ClassRow> classes() const;
  QString writer() const;

 private:
  void check_ready();

  QList<ClassRow> all_classes_;
  QComboBox* combo_term_ = nullptr;
  QListWidget* list_subjects_ = nullptr;
  QListWidget* list_classes_ = nullptr;
  QLineEdit* entry_writer_ = nullptr;
  QPushButton* btn_ok_ = nullptr;
};

}  // namespace fumidori
