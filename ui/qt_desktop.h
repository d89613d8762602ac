/*
 * Declares the Desktop that shows real Qt dialogs. It has no fields, so one object can serve
 * several windows: each dialog call names its parent widget.
 */
#pragma once

#include "ui/desktop.h"

namespace fumidori {

class QtDesktop final : public Desktop {
 public:
  void information(QWidget* parent, const QString& title, const QString& text) override;
  void warning(QWidget* parent, const QString& title, const QString& text) override;
  void error(QWidget* parent, const QString& title, const QString& text) override;
  bool question(QWidget* parent, const QString& title, const QString& text) override;
  QString open_file(QWidget* parent, const QString& title, const QString& folder,
                    const QString& filter) override;
  QString save_file(QWidget* parent, const QString& title, const QString& proposed_path,
                    const QString& filter, const QString& default_suffix) override;
  QString choose_folder(QWidget* parent) override;
  QString choose_folder_from(QWidget* parent, const QString& title, const QString& start) override;
  int choose(QWidget* parent, Choice& choice) override;
  bool print_setup(QWidget* parent, QPrinter& printer) override;
  // For this and open_path, true means the system accepted the request, not that the other
  // application has finished loading.
  bool open_url(const QUrl& url) override;
  bool open_path(const QString& path) override;
};

}  // namespace fumidori
