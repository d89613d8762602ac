// Everything that leaves the window: message boxes, file and folder choosers, a web address or a
// path opened with its associated application. The program uses QtDesktop; tests script the
// answers.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QPrinter;
class QWidget;

namespace fumidori {

class Desktop {
 public:
  virtual ~Desktop() = default;

  virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
  // A yes/no question; true for "yes".
  virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;

  // A question with buttons of its own, and a check box when `check_text` is set.
  struct Choice {
    QString title;
    QString text;
    QStringList buttons;
    int default_button = 0;  // also the answer when the box is closed another way
    QString check_text;
    bool checked = false;  // in: the box's start; out: what the teacher left it at
  };
  // The index of the button pressed.
  virtual int choose(QWidget* parent, Choice& choice) = 0;

  // Each chooser returns the chosen path, or empty text when cancelled. `filter` uses Qt's
  // "Name (*.ext *.ext2);;Other (*.x)" form.
  virtual QString open_file(QWidget* parent, const QString& title, const QString& folder,
                            const QString& filter) = 0;
  virtual QString save_file(QWidget* parent, const QString& title, const QString& proposed_path,
                            const QString& filter, const QString& default_suffix) = 0;
  virtual QString choose_folder(QWidget* parent) = 0;
  // The same, with a title and the folder it opens in.
  virtual QString choose_folder_from(QWidget* parent, const QString& title,
                                     const QString& start) = 0;

  // The system's print dialog for `printer` (its printer, pages, copies); false when cancelled.
  virtual bool print_setup(QWidget* parent, QPrinter& printer) = 0;

  // Open with the desktop's associated application (never through a shell); false when that failed.
  virtual bool open_url(const QUrl& url) = 0;
  virtual bool open_path(const QString& path) = 0;
};

}  // namespace fumidori
