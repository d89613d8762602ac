// "📝 チェック用Excel出力" and "📥 チェック結果を読み込む": the chosen class's remarks of the term go
// to the reviewers as a workbook, and what they wrote in it comes back as suggestions.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace fumidori {

class BackgroundWork;
class Desktop;
class Session;
struct ReturnedWorkbook;

class ReviewRoundPanel : public QWidget {
  Q_OBJECT

 public:
  ReviewRoundPanel(Session& session, Desktop& desktop, QWidget* parent = nullptr);

  void export_review();
  // Chooses the file, then reads it off the window's thread (a line says how far it is and for
  // how many seconds, and a button stops it); the suggestions are kept when it is read.
  void import_review();
  bool importing() const;

 signals:
  // Suggestions were added: the status list's marks and the editor's bar change.
  void suggestionsImported();
  // A returned workbook was read and its result told (also when it failed).
  void importFinished();

 private:
  void finish_import(const ReturnedWorkbook& returned);

  Session& session_;
  Desktop& desktop_;
  QPushButton* btn_import_ = nullptr;
  QLabel* lbl_progress_ = nullptr;
  BackgroundWork* work_ = nullptr;
};

}  // namespace fumidori
