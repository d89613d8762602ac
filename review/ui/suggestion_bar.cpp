/*
 * Shows the first of a remark's open suggestions as one rich-text label with two buttons beside
 * it. show_suggestions stores the list, rebuilds the label's markup and shows or hides the bar.
 * The buttons read that stored list and only emit its first entry, so whoever receives the signals
 * does the saving and calls show_suggestions again. difference_html turns the parts from
 * word_difference into the coloured markup used for the proposal.
 */
#include "review/ui/suggestion_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme.h"

namespace fumidori {

QString difference_html(const QList<DiffPart>& parts) {
  QString html;
  for (const DiffPart& part : parts) {
    // Escaping comes before the line breaks are replaced; the other way round the <br> tags would
    // be escaped too and appear as text. "a<b", newline, "c" becomes "a&lt;b<br>c".
    const QString text =
        part.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    switch (part.kind) {
      case DiffPart::Kind::Same:
        html += text;
        break;
      case DiffPart::Kind::Removed:
        html += QStringLiteral("<s style=\"color:#C0392B\">") + text + QStringLiteral("</s>");
        break;
      case DiffPart::Kind::Added:
        html +=
            QStringLiteral("<u style=\"color:#1E8449\"><b>") + text + QStringLiteral("</b></u>");
        break;
    }
  }
  return html;
}

SuggestionBar::SuggestionBar(QWidget* parent) : QFrame(parent) {
  // Its colours come from the window's style sheet, by its name.
  setObjectName(QStringLiteral("suggestion_bar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 6, 10, 6);
  lbl_ = new QLabel;
  lbl_->setObjectName(QStringLiteral("lbl_suggestion"));
  lbl_->setTextFormat(Qt::RichText);
  lbl_->setWordWrap(true);
  lbl_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(lbl_, 1);
  auto* buttons = new QVBoxLayout;
  btn_accept_ = new QPushButton(QStringLiteral("採用"));
  btn_accept_->setObjectName(QStringLiteral("btn_suggestion_accept"));
  btn_accept_->setToolTip(QStringLiteral("修正案に置き換えて保存します"));
  btn_decline_ = new QPushButton(QStringLiteral("見送り"));
  btn_decline_->setObjectName(QStringLiteral("btn_suggestion_decline"));
  buttons->addWidget(btn_accept_);
  buttons->addWidget(btn_decline_);
  row->addLayout(buttons);
  connect(btn_accept_, &QPushButton::clicked, this, [this] {
    if (!suggestions_.isEmpty()) emit acceptRequested(suggestions_.first());
  });
  connect(btn_decline_, &QPushButton::clicked, this, [this] {
    if (!suggestions_.isEmpty()) emit declineRequested(suggestions_.first());
  });
  // Stays hidden until show_suggestions is given a non-empty list.
  hide();
}

void SuggestionBar::show_suggestions(const QList<Suggestion>& suggestions, const QString& remark) {
  suggestions_ = suggestions;
  // The stored list is already empty here, so a click could emit nothing, and the label is cleared
  // so that the old suggestion does not linger.
  if (suggestions_.isEmpty()) {
    hide();
    lbl_->clear();
    return;
  }
  const Suggestion& s = suggestions_.first();
  QString html =
      QStringLiteral("<b>📝 校閲の指摘</b>（%1・第%2回・%3）")
          .arg((s.reviewer.isEmpty() ? QStringLiteral("確認者なし") : s.reviewer).toHtmlEscaped())
          .arg(s.round)
          .arg(s.day.toHtmlEscaped());
  // With three open suggestions the line adds that there are 2 more.
  if (suggestions_.size() > 1)
    html += QStringLiteral("　ほかに %1 件").arg(suggestions_.size() - 1);
  if (!s.comment.isEmpty()) html += QStringLiteral("<br>") + s.comment.toHtmlEscaped();
  // The key carries the fingerprint of the remark the suggestion was made for; a different one now
  // means the remark was edited since.
  const bool changed = remark_fingerprint(remark) != s.key.fingerprint;
  if (!s.proposal.isEmpty()) {
    if (changed) {
      html += QStringLiteral(
                  "<br><span style=\"color:#C0392B\">※ 書き出した後に所見が変わって"
                  "います。</span><br>書き出したとき: ") +
              (s.exported_text.isEmpty() ? QStringLiteral("（わかりません）")
                                         : s.exported_text.toHtmlEscaped()) +
              QStringLiteral("<br>今の所見: ") +
              remark.toHtmlEscaped() + QStringLiteral("<br>修正案（今の所見との違い）: ");
    } else {
      html += QStringLiteral("<br>修正案: ");
    }
    // The difference is taken against the current remark even when it changed after the export,
    // because that is the text the proposal would replace.
    html += difference_html(word_difference(remark, s.proposal));
  } else if (changed) {
    html += QStringLiteral(
        "<br><span style=\"color:#C0392B\">※ 書き出した後に所見が変わって"
        "います。</span>");
  }
  lbl_->setText(html);
  // A comment without a correction is only taken note of.
  btn_accept_->setText(s.proposal.isEmpty() ? QStringLiteral("確認した") : QStringLiteral("採用"));
  btn_accept_->setToolTip(s.proposal.isEmpty() ? QStringLiteral("指摘を確認済みにします")
                                               : QStringLiteral("修正案に置き換えて保存します"));
  show();
}

}  // namespace fumidori
