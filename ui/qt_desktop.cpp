/*
 * Answers each request of the Desktop interface with a modal Qt dialog, or passes an address to
 * the system's own opener. A dialog call blocks until the user closes it, so its result is simply
 * the return value. Nothing is kept between calls, and they need no order.
 */
#include "ui/qt_desktop.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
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

// Enter and Escape both mean "no": No is the default button, and Qt takes the only button with the
// No role as the escape button.
bool QtDesktop::question(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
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
  // A dialog object, since the static getSaveFileName takes no default suffix. With the suffix
  // "pdf", a typed "report" comes back as "report.pdf".
  QFileDialog dialog(parent, title, proposed_path, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(default_suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QString QtDesktop::choose_folder(QWidget* parent) {
  return QFileDialog::getExistingDirectory(parent);
}

QString QtDesktop::choose_folder_from(QWidget* parent, const QString& title,
                                      const QString& start) {
  return QFileDialog::getExistingDirectory(parent, title, start);
}

int QtDesktop::choose(QWidget* parent, Choice& choice) {
  QMessageBox box(QMessageBox::Question, choice.title, choice.text, QMessageBox::NoButton, parent);
  QList<QPushButton*> buttons;
  // All buttons share one role, so they are told apart by pointer; a button's place in this list
  // is the index returned.
  for (const QString& text : std::as_const(choice.buttons)) {
    buttons.append(box.addButton(text, QMessageBox::AcceptRole));
  }
  if (choice.default_button >= 0 && choice.default_button < buttons.size()) {
    box.setDefaultButton(buttons.at(choice.default_button));
    // Among several buttons of equal role Qt finds no escape button by itself, and would then
    // ignore Escape and the window's close button.
    box.setEscapeButton(buttons.at(choice.default_button));
  }
  QCheckBox* check = nullptr;
  if (!choice.check_text.isEmpty()) {
    check = new QCheckBox(choice.check_text, &box);
    check->setChecked(choice.checked);
    box.setCheckBox(check);
  }
  box.exec();
  // Read whichever button ended the box, and before `box` goes out of scope and deletes its child.
  if (check != nullptr) choice.checked = check->isChecked();
  // With no buttons given, Qt adds an OK of its own; it is not in the list, so indexOf gives -1
  // and default_button is returned.
  const int pressed = buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
  return pressed >= 0 ? pressed : choice.default_button;
}

bool QtDesktop::print_setup(QWidget* parent, QPrinter& printer) {
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

bool QtDesktop::open_url(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool QtDesktop::open_path(const QString& path) {
  // A relative path is resolved against the working directory first, since a file URL needs a full
  // path.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(path).absolutePath()));
}

}  // namespace fumidori
