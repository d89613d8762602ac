// The same student's remark of the term before, beside the editor.
#include "editing/ui/previous_term_panel.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include "editing/checks.h"
#include "editing/remarks.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/theme.h"
#include "years/school_year.h"

namespace fumidori {

PreviousTermPanel::PreviousTermPanel(Session& session, Desktop& desktop, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop) {
  setObjectName(QStringLiteral("tab_previous"));
  // A tab page takes the theme's background from the style sheet, as a plain QWidget would.
  setAttribute(Qt::WA_StyledBackground, true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 5, 0, 0);
  text_prev_shoken_ = new QPlainTextEdit;
  text_prev_shoken_->setObjectName(QStringLiteral("text_prev_shoken"));
  text_prev_shoken_->setAccessibleName(QStringLiteral("前学期の所見"));
  text_prev_shoken_->setFont(text_font(10));
  // Breaks a line at any character, since Japanese text has no spaces to wrap at.
  text_prev_shoken_->setWordWrapMode(QTextOption::WrapAnywhere);
  text_prev_shoken_->document()->setDocumentMargin(5);
  text_prev_shoken_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #F1F2F6; }"));
  text_prev_shoken_->setReadOnly(true);
  layout->addWidget(text_prev_shoken_);
}

// Collects the text in one string and puts it in the field at the end, so the field never shows
// the term's part without the earlier year's.
void PreviousTermPanel::load_previous_term_shoken() {
  const StudentRow* student = session_.student();
  if (student == nullptr) return;
  const QString term = session_.term();
  std::optional<QString> remark;
  // With no term before this one, nothing is looked up and the remark stays empty.
  if (const auto previous = previous_term(term)) {
    try {
      remark = find_remark(session_.data(), {student->id, *previous, session_.subject()});
    } catch (const StoreError& e) {
      desktop_.error(this, QStringLiteral("エラー"),
                     store_error_text(QStringLiteral("前学期の所見を読み込めませんでした。"), e));
      return;
    }
  }
  // A missing earlier term and a missing record both arrive as an empty optional; the term is
  // passed along with it.
  QString shown = previous_term_text(term, remark);
  // A class carried over from the year before: that year's last remark too.
  if (const auto& chosen = session_.chosen_class()) {
    // Added below the text above, never in place of it; without a result the text stays as it is.
    if (const auto earlier = earlier_year_remark(session_.data(), session_.school_year(), *student,
                                                 chosen->id, session_.subject())) {
      // The heading names the last entry of TERMS by itself, so it must stay the term that
      // earlier_year_remark reads.
      shown += QStringLiteral("\n\n――― ") + year_label(earlier->year) + QLatin1Char(' ') +
               TERMS.last() + QStringLiteral("（前の年度）―――\n") + earlier->text;
    }
  }
  // Set as plain text, so characters that look like markup appear as written.
  text_prev_shoken_->setPlainText(shown);
}

// The main window calls this instead of loading when the editor's remark could not be read, so no
// other student's text stays beside it.
void PreviousTermPanel::clear() { text_prev_shoken_->clear(); }

}  // namespace fumidori
