/*
 * Shows modal Qt dialogs and hands addresses and paths to the desktop. A dialog call returns only
 * once the user has answered, while other events keep running in its loop. The question and the
 * save chooser build their own dialog, to set button texts and a default suffix that Qt's static
 * helpers do not take.
 */
#include "ui/qt_desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace fumidori {

void QtDesktop::information(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, text);
}

void QtDesktop::warning(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::warning(parent, title, text);
}

void QtDesktop::error(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, text);
}

bool QtDesktop::question(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  // Enter answers no unless the user moves to the other button, and Escape counts as no too.
  box.setDefaultButton(QMessageBox::No);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
  box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
  return box.exec() == QMessageBox::Yes;
}

QString QtDesktop::open_file(QWidget* parent, const QString& title, const QString& folder,
                             const QString& filter) {
  return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString QtDesktop::save_file(QWidget* parent, const QString& title, const QString& proposed_path,
                             const QString& filter, const QString& default_suffix) {
  QFileDialog dialog(parent, title, proposed_path, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Added only to a name typed without one: "list" with "xlsx" gives "list.xlsx".
  dialog.setDefaultSuffix(default_suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QString QtDesktop::choose_folder(QWidget* parent) {
  return QFileDialog::getExistingDirectory(parent);
}

bool QtDesktop::open_url(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool QtDesktop::open_path(const QString& path) {
  // A relative path is resolved against the current directory first, since the other application
  // may run in a different one.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(path).absolutePath()));
}

}  // namespace fumidori
