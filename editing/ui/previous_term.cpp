// The same student's remark of the term before, beside the editor.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "editing/checks.h"
#include "editing/remarks.h"
#include "store/connection.h"
#include "ui/theme.h"

namespace fumidori {

void MainWindow::build_previous_tab(QWidget* tab) {
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 5, 0, 0);
  text_prev_shoken = new QPlainTextEdit;
  text_prev_shoken->setObjectName(QStringLiteral("text_prev_shoken"));
  text_prev_shoken->setAccessibleName(QStringLiteral("前学期の所見"));
  text_prev_shoken->setFont(text_font(10));
  text_prev_shoken->setWordWrapMode(QTextOption::WrapAnywhere);
  text_prev_shoken->document()->setDocumentMargin(5);
  text_prev_shoken->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #F1F2F6; }"));
  text_prev_shoken->setReadOnly(true);
  layout->addWidget(text_prev_shoken);
}

void MainWindow::load_previous_term_shoken() {
  const int position = selected_student_position();
  if (position < 0) return;
  // The remark itself could not be read and the teacher was told; one box is enough.
  if (editor_unreadable_) {
    text_prev_shoken->clear();
    return;
  }
  const QString term = combo_term->currentText();
  std::optional<QString> remark;
  if (const auto previous = previous_term(term)) {
    try {
      remark = find_remark(data_file_, {current_students_data[position].id, *previous,
                                        combo_subject->currentText()});
    } catch (const StoreError& e) {
      report_store_error(QStringLiteral("前学期の所見を読み込めませんでした。"), e);
      return;
    }
  }
  text_prev_shoken->setPlainText(previous_term_text(term, remark));
}

}  // namespace fumidori
