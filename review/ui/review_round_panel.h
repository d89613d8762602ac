// "📝 チェック用Excel出力" and "📥 チェック結果を読み込む": the chosen class's remarks of the term go
// to the reviewers as a workbook, and what they wrote in it comes back as suggestions.
#pragma once

#include <QWidget>

namespace fumidori {

class Desktop;
class Session;

class ReviewRoundPanel : public QWidget {
  Q_OBJECT

 public:
  ReviewRoundPanel(Session& session, Desktop& desktop, QWidget* parent = nullptr);

  void export_review();
  void import_review();

 signals:
  // Suggestions were added: the status list's marks and the editor's bar change.
  void suggestionsImported();

 private:
  Session& session_;
  Desktop& desktop_;
};

}  // namespace fumidori
