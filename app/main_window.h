// The program's one window: it owns every control, the run-time state and every handler. Each
// handler is defined in the directory of the subsystem it belongs to.
#pragma once

#include <QList>
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "review/look_alike.h"
#include "review/wording_rules.h"
#include "roster/roster.h"
#include "store/data_file.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/unsaved_guard.h"

class QCloseEvent;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;
class QWidget;

namespace fumidori {

class AssistantPanel;
class TemplateLibraryPanel;
class RosterPanel;
class PreviousTermPanel;

class StoreError;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The window works on `data` and talks to the user only through `desktop` (Qt's dialogs by
  // default).
  explicit MainWindow(const DataFile& data, std::unique_ptr<Desktop> desktop = nullptr);
  ~MainWindow() override;

  Desktop& desktop() { return *desktop_; }
  // Whether the editor holds an edit not yet saved, and the question before it is dropped.
  UnsavedGuard& guard() { return guard_; }

  // Start-up and the top bar.
  void load_config();
  void create_top_utility_bar();
  void create_main_tab_widgets();
  void create_master_tab_widgets();
  void increase_font_size();
  void decrease_font_size();
  void apply_font_size();
  // Keeps the size as a settings row, so the next start opens with it.
  void remember_font_size();
  // True when the window may close (the teacher agreed to drop an unsaved edit, or there was none).
  bool on_closing();

  // The registered classes, into the class selector and the roster panel; the first is chosen.
  void reload_class_list();

  // Selectors, status list and the unsaved-change guard.
  void on_class_change();
  // False when the students could not be read (then no student is selected).
  bool update_student_status_list();
  // Runs `target` unless an unsaved edit is there and the teacher declines; true when it ran.
  bool check_unsaved_wrapper(const std::function<void()>& target);
  void restore_comboboxes();
  void on_term_change();
  void on_student_change();
  void on_subject_change();

  // The remark editor.
  void on_text_modified();
  // Text from elsewhere (the assistant's proposal) at the editor's insertion cursor; a selection
  // there is not replaced.
  void insert_into_editor(const QString& text);
  void check_ng_words(const QString& text);
  void load_saved_shoken();
  void save_shoken();
  void load_previous_term_shoken();
  // The class's look-alike remarks: the live line and the list of every pair.
  void check_look_alike(const QString& text);
  void show_look_alike_pairs();

  // The top bar's warning while backups fail; hidden once one succeeds again.
  void show_backup_status();
  // After a restore: the old class, students and remark are let go and the class list read anew.
  void on_data_replaced();

  // Copy, paste and select-all on a right click in the text fields.
  void create_context_menu();
  void show_context_menu(QWidget* field, const QPoint& global_position);
  void menu_copy();
  void menu_paste();
  void menu_select_all();

  // Run-time state.
  int current_font_size = 11;
  QString folder_path;
  QString api_key;
  // The school's own wording rules, checked after the listed expressions.
  QList<WordingRule> wording_rules;
  QList<ClassRow> classes_data;
  std::optional<std::int64_t> current_class_id;
  std::optional<QString> current_school_type;
  QList<StudentRow> current_students_data;
  std::optional<int> current_student_idx_baked;
  std::optional<int> current_subject_idx_baked;
  // The term of the remark in the editor, so that a declined term change can be put back.
  QString current_term_baked;

  // Top bar.
  QFrame* top_bar = nullptr;
  QComboBox* combo_term = nullptr;
  QProgressBar* progressbar = nullptr;
  QLabel* lbl_progress = nullptr;
  QLabel* lbl_backup_warning = nullptr;

  // Tabs and their titled groups.
  QTabWidget* notebook = nullptr;
  QWidget* tab_main = nullptr;
  QWidget* tab_master = nullptr;
  QGroupBox* group_select = nullptr;
  QGroupBox* group_library = nullptr;
  QGroupBox* group_ai = nullptr;
  QGroupBox* group_editor = nullptr;
  QTabWidget* notebook_library = nullptr;
  QGroupBox* group_settings = nullptr;
  QGroupBox* group_wording = nullptr;
  QGroupBox* group_phrases = nullptr;

  // Selector row.
  QComboBox* combo_class = nullptr;
  QComboBox* combo_student = nullptr;
  QComboBox* combo_subject = nullptr;
  QPushButton* btn_save_row = nullptr;

  // The editor.
  QLabel* lbl_ng_warning = nullptr;
  QLabel* lbl_look_alike = nullptr;
  QPushButton* btn_look_alikes = nullptr;
  QLabel* lbl_char_count = nullptr;
  QPushButton* btn_save_tall = nullptr;

  // The context menu and the field it acts on.
  QMenu* context_menu = nullptr;
  QWidget* active_widget = nullptr;

  // The remark editor; its font follows current_font_size.
  QPlainTextEdit* text_shoken = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply_theme();
  // Each subsystem builds its own controls into the skeleton.
  void build_selector_row(QGridLayout* grid);
  void build_editor_group(QGroupBox* group);
  // The one error box for a store failure: what could not be done, then SQLite's own words.
  void report_store_error(const QString& what, const StoreError& error);
  // Fills the editor by program: not an edit.
  void set_editor_text(const QString& text);
  // Empties the editor when no remark is selected: not an edit.
  void clear_editor();
  // The editor's text, stripped.
  QString editor_text() const;
  // The count and check lines for the editor's text, without marking an edit.
  void refresh_live_checks();
  int selected_student_position() const;
  // Tells the session the class, its students, the term, subject and student now chosen.
  void publish_selection();

  DataFile data_file_;
  std::unique_ptr<Desktop> desktop_;
  Session session_{data_file_};
  UnsavedGuard guard_{*desktop_, this};
  AssistantPanel* assistant_panel_ = nullptr;
  TemplateLibraryPanel* library_panel_ = nullptr;
  RosterPanel* roster_panel_ = nullptr;
  PreviousTermPanel* previous_panel_ = nullptr;
  bool filling_editor_ = false;
  // The remark of the selected key could not be read: the editor does not hold it.
  bool editor_unreadable_ = false;
  // The editor's text as loaded or last saved (stripped): what "changed" is measured against.
  QString baseline_text_;
  // The saved remarks of the class for the term and subject (every student), and the index of
  // those of the other students than the one in the editor.
  QList<OtherRemark> class_remarks_;
  LookAlikeIndex look_alike_index_;
};

}  // namespace fumidori
