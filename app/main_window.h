// The program's one window: it owns every control, the run-time state and every handler. Each handler is
// defined in the directory of the subsystem it belongs to.
#pragma once

#include <QMainWindow>
#include <memory>

#include "app/desktop.h"

class QCloseEvent;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;
class QWidget;

namespace fumidori {

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The window talks to the user only through `desktop` (Qt's dialogs by default).
  explicit MainWindow(std::unique_ptr<Desktop> desktop = nullptr);
  ~MainWindow() override;

  Desktop& desktop() { return *desktop_; }

  // Start-up and the top bar.
  void load_config();
  void create_top_utility_bar();
  void create_main_tab_widgets();
  void create_master_tab_widgets();
  void increase_font_size();
  void decrease_font_size();
  void apply_font_size();
  // True when the window may close (the teacher agreed to drop an unsaved edit, or there was none).
  bool on_closing();

  // Run-time state.
  bool is_changed = false;
  int current_font_size = 11;
  QString folder_path;
  QString api_key;

  // Top bar.
  QFrame* top_bar = nullptr;
  QComboBox* combo_term = nullptr;
  QProgressBar* progressbar = nullptr;
  QLabel* lbl_progress = nullptr;

  // Tabs and their titled groups.
  QTabWidget* notebook = nullptr;
  QWidget* tab_main = nullptr;
  QWidget* tab_master = nullptr;
  QGroupBox* group_select = nullptr;
  QGroupBox* group_library = nullptr;
  QGroupBox* group_ai = nullptr;
  QGroupBox* group_editor = nullptr;
  QTabWidget* notebook_library = nullptr;
  QWidget* tab_templates = nullptr;
  QWidget* tab_previous = nullptr;
  QGroupBox* group_class = nullptr;
  QGroupBox* group_student = nullptr;
  QGroupBox* group_roster = nullptr;
  QGroupBox* group_settings = nullptr;

  // Fields whose font follows current_font_size.
  QPlainTextEdit* text_shoken = nullptr;
  QPlainTextEdit* text_ai_input = nullptr;
  QPlainTextEdit* text_ai_output = nullptr;
  QListWidget* listbox_templates = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void apply_theme();

  std::unique_ptr<Desktop> desktop_;
};

}  // namespace fumidori
