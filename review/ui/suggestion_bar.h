// A reviewer's suggestion above the remark: the comment, and the proposed text as a difference
// against the remark (removed characters struck through in red, added ones underlined in green),
// with "採用" and "見送り". When the remark changed after it was exported, the bar says so and
// shows the three texts.
#pragma once

#include <QFrame>
#include <QList>

#include "review/review_round.h"

class QLabel;
class QPushButton;

namespace fumidori {

class SuggestionBar : public QFrame {
  Q_OBJECT

 public:
  explicit SuggestionBar(QWidget* parent = nullptr);

  // The open suggestions of the remark (the first is shown) against its saved text; none hides
  // the bar.
  void show_suggestions(const QList<Suggestion>& suggestions, const QString& remark);
  const QList<Suggestion>& suggestions() const { return suggestions_; }

 signals:
  void acceptRequested(const fumidori::Suggestion& suggestion);
  void declineRequested(const fumidori::Suggestion& suggestion);

 private:
  QList<Suggestion> suggestions_;
  QLabel* lbl_ = nullptr;
  QPushButton* btn_accept_ = nullptr;
  QPushButton* btn_decline_ = nullptr;
};

// The difference as rich text.
QString difference_html(const QList<DiffPart>& parts);

}  // namespace fumidori
