// The bar above the tabs: the text size, the term, the warning while backups fail, and the class's
// progress.
#pragma once

#include <QFrame>

class QComboBox;
class QLabel;
class QProgressBar;
class QWidget;

namespace fumidori {

class Session;
class UnsavedGuard;

class TopBar : public QFrame {
  Q_OBJECT

 public:
  // Starts with `font_size` (the size kept from last time) and the first term, told to the session.
  TopBar(Session& session, UnsavedGuard& guard, int font_size, QWidget* parent = nullptr);

  int font_size() const { return current_font_size_; }
  void increase_font_size();
  void decrease_font_size();
  // Tells the panels the size (textSizeChanged).
  void apply_font_size();
  // Keeps the size as a settings row, so the next start opens with it.
  void remember_font_size();

  void show_progress(int done, int total);
  // The data file's year beside the term; with `ended` (a year before today's that holds remarks)
  // a line that says so, with a link to the step into the new year.
  void show_school_year(int year, bool ended);
  // The warning while backups fail; hidden once one succeeds again.
  void show_backup_status();
  // "バックアップを保存しています…" while the window waits for the last copy before it closes;
  // painted at once, as the window waits without its event loop.
  void show_closing_notice();
  // The line while another program holds the data file, with "🔄 もう一度確かめる".
  void show_read_only(const QString& line);
  void hide_read_only();

 signals:
  void textSizeChanged(int points);
  // The teacher chose another term (and agreed to leave an unsaved edit); the session holds it.
  void termChosen();
  // The link of the line about an ended year.
  void newYearRequested();
  // "🔄 もう一度確かめる".
  void lockCheckRequested();

 private:
  // The bar's widgets: the text size, the term, the backup warning and the progress.
  void create_top_utility_bar();
  void on_term_activated();

  Session& session_;
  UnsavedGuard& guard_;
  int current_font_size_ = 11;
  QComboBox* combo_term_ = nullptr;
  QLabel* lbl_school_year_ = nullptr;
  QLabel* lbl_year_notice_ = nullptr;
  QWidget* spacer_ = nullptr;
  QLabel* lbl_backup_warning_ = nullptr;
  QLabel* lbl_closing_notice_ = nullptr;
  QProgressBar* progressbar_ = nullptr;
  QLabel* lbl_progress_ = nullptr;
  QWidget* read_only_row_ = nullptr;
  QLabel* lbl_read_only_ = nullptr;
};

}  // namespace fumidori
