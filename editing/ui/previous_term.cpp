// The previous term beside the editor: shown for the chosen student once the remark was read.
#include "app/main_window.h"
#include "editing/ui/previous_term_panel.h"

namespace fumidori {

void MainWindow::load_previous_term_shoken() {
  if (selected_student_position() < 0) return;
  // The remark itself could not be read and the teacher was told; one box is enough.
  if (editor_unreadable_) {
    previous_panel_->clear();
    return;
  }
  previous_panel_->load_previous_term_shoken();
}

}  // namespace fumidori
