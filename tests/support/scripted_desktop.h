// A Desktop for tests: records every box and chooser, answers from queues, never blocks.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>

#include "ui/desktop.h"

namespace fumidori::test {

struct Box {
  QString kind;  // "information", "warning", "error", "question", "choice"
  QString title;
  QString text;
};

struct Chooser {
  QString kind;  // "open", "save", "folder"
  QString title;
  QString folder_or_path;
  QString filter;
  QString default_suffix;
};

class ScriptedDesktop final : public Desktop {
 public:
  // Scripted answers, taken oldest first.
  std::deque<bool> answers;   // to questions: true = yes
  std::deque<QString> paths;  // to choosers: empty text = cancelled
  // To choices: the button's index, and whether the check box is left ticked.
  struct Chosen {
    int button = 0;
    bool checked = false;
  };
  std::deque<Chosen> choices;
  // To print dialogs: the PDF file the printer writes into (the test reads it back); empty text =
  // cancelled.
  std::deque<QString> printers;
  // The buttons of every choice shown, oldest first.
  QList<QStringList> choice_buttons;

  // What happened, oldest first. Tests take the boxes they expect; see unconsumed().
  std::deque<Box> boxes;
  QList<Chooser> choosers;
  QList<QUrl> opened_urls;
  QStringList opened_paths;
  bool open_succeeds = true;
  // Runs while a question is on screen, before it is answered.
  std::function<void()> while_asking;
  // Questions and choosers met without a scripted answer.
  QStringList unexpected;

  // The oldest box not yet taken; fails the running test when there is none.
  Box take_box();
  // Empty when every box was taken and every prompt was scripted; else a description for the
  // failure.
  QString unconsumed() const;

  void information(QWidget*, const QString& title, const QString& text) override;
  void warning(QWidget*, const QString& title, const QString& text) override;
  void error(QWidget*, const QString& title, const QString& text) override;
  bool question(QWidget*, const QString& title, const QString& text) override;
  QString open_file(QWidget*, const QString& title, const QString& folder,
                    const QString& filter) override;
  QString save_file(QWidget*, const QString& title, const QString& proposed_path,
                    const QString& filter, const QString& default_suffix) override;
  QString choose_folder(QWidget*) override;
  QString choose_folder_from(QWidget*, const QString& title, const QString& start) override;
  int choose(QWidget*, Choice& choice) override;
  bool print_setup(QWidget*, QPrinter& printer) override;
  bool open_url(const QUrl& url) override;
  bool open_path(const QString& path) override;

 private:
  QString next_path(const QString& what);
};

}  // namespace fumidori::test
