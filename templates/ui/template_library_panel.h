// The tab " 定型文例 ": the stock phrases of the chosen school type and subject, their search,
// insertion and registration, and the two links out (example remarks on the web, the school's own
// reference folder).
#pragma once

#include <QWidget>

class QLineEdit;
class QListWidget;

namespace fumidori {

class Desktop;
class Session;

class TemplateLibraryPanel : public QWidget {
  Q_OBJECT

 public:
  TemplateLibraryPanel(Session& session, Desktop& desktop, QWidget* parent = nullptr);

  void refresh_templates();
  void clear_search();
  void insert_template();
  void add_template();
  void open_web_templates();
  void open_reference_folder();

  void set_folder_path(const QString& folder_path) { folder_path_ = folder_path; }
  const QString& folder_path() const { return folder_path_; }
  // The list follows the window's text size.
  void set_text_size(int points);

 signals:
  // A phrase, to go in at the editor's insertion cursor.
  void insertRequested(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Session& session_;
  Desktop& desktop_;
  QString folder_path_;
  QLineEdit* entry_search_ = nullptr;
  QListWidget* listbox_templates_ = nullptr;
  QLineEdit* entry_new_template_ = nullptr;
};

}  // namespace fumidori
