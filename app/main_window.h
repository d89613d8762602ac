// The program's one window: the top bar, the two tabs and the panels laid out in them, the
// connections between the panels, and closing.
#pragma once

#include <QMainWindow>
#include <memory>

#include "store/data_file.h"
#include "store/data_lock.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/unsaved_guard.h"

class QCloseEvent;
class QScrollArea;
class QTabWidget;

namespace fumidori {

struct AiPolicy;
struct StoredSettings;
class AssistantPanel;
class ExportPanel;
class ReviewRoundPanel;
class NotesPanel;
class PreviousTermPanel;
class RemarkEditor;
class RosterPanel;
class SelectorBar;
class TemplateLibraryPanel;
class TextFieldMenu;
class SharePanel;
class TopBar;
class YearPanel;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The window works on `data` and talks to the user only through `desktop` (Qt's dialogs by
  // default).
  // `lock` is the data folder's lock: held, or (when `data` is not writable) naming who holds it.
  explicit MainWindow(const DataFile& data, std::unique_ptr<Desktop> desktop = nullptr,
                      std::unique_ptr<DataLock> lock = nullptr);
  ~MainWindow() override;

  Desktop& desktop() { return *desktop_; }
  Session& session() { return session_; }
  // Whether the editor holds an edit not yet saved, and the question before it is dropped.
  UnsavedGuard& guard() { return guard_; }
  TextFieldMenu& text_field_menu() { return *text_field_menu_; }

  // Opens the master tab, building it the first time.
  void show_master_tab();
  // "🔄 もう一度確かめる": takes the lock if it has become free and goes on writing.
  void check_lock_again();
  // True when the window may close (the teacher agreed to drop an unsaved edit, or there was none).
  bool on_closing();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void apply_theme();
  void create_main_tab_widgets(QWidget* tab, const StoredSettings& settings);
  void create_master_tab_widgets(QWidget* tab, const StoredSettings& settings);
  void build_master_tab();
  // The tab " 📋 前学期の所見を参照 ", made when it is first opened.
  PreviousTermPanel* build_previous_panel();
  // The main tab's panels follow one another: a choice opens a remark, a save moves on.
  void connect_editing_panels();
  void create_context_menu();
  // The file's year in the session and the top bar (kept in the file the first time).
  void read_school_year();
  void show_school_year();
  // The file is now this program's to write: the schema, the start-up copy, every panel anew.
  bool become_writer();
  // Whether the lock is still this program's; when another program took it over, the window turns
  // read-only and says so.
  bool still_writer();

  DataFile data_file_;
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<DataLock> lock_;
  Session session_{data_file_};
  UnsavedGuard guard_{*desktop_, this};
  TopBar* top_bar_ = nullptr;
  SelectorBar* selector_bar_ = nullptr;
  RemarkEditor* remark_editor_ = nullptr;
  ExportPanel* export_panel_ = nullptr;
  SharePanel* share_panel_ = nullptr;
  ReviewRoundPanel* review_round_panel_ = nullptr;
  TemplateLibraryPanel* library_panel_ = nullptr;
  PreviousTermPanel* previous_panel_ = nullptr;
  NotesPanel* notes_panel_ = nullptr;
  AssistantPanel* assistant_panel_ = nullptr;
  RosterPanel* roster_panel_ = nullptr;
  YearPanel* year_panel_ = nullptr;
  TextFieldMenu* text_field_menu_ = nullptr;
  // Whether the remark shown was read, for the term before's tab when it is made later.
  bool remark_readable_ = false;
  QTabWidget* notebook_ = nullptr;
  QScrollArea* master_scroll_ = nullptr;
  // The school's policy file, read at start.
  std::unique_ptr<AiPolicy> ai_policy_;
  // What the master tab starts with, until it is built.
  std::unique_ptr<StoredSettings> settings_;
};

}  // namespace fumidori
