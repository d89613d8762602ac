// A fresh working directory, a prepared data file and the real window driven through a scripted
// Desktop.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

#include "app/main_window.h"
#include "support/scripted_desktop.h"
#include "support/workdir.h"

class QComboBox;
class QWidget;

namespace fumidori::test {

class WindowFixture {
 public:
  // Prepares the directory (see WorkDir) and the data file; rows can be added before open().
  void prepare(const QString& subfolder = QString());
  // Builds and shows the window, and opens the master tab once (which builds it), then the main
  // tab again.
  void open();
  // Checks that every box was expected, then closes everything. Empty text when all was well.
  QString finish();

  std::unique_ptr<WorkDir> dir;
  ScriptedDesktop* desktop = nullptr;
  std::unique_ptr<MainWindow> window;
};

// A widget or panel under `root` by its object name, or the only one of its type when no name is
// given; the test program stops at once when there is none.
template <class T>
T* child(const QObject* root, const char* name = nullptr) {
  T* found =
      name != nullptr ? root->findChild<T*>(QString::fromLatin1(name)) : root->findChild<T*>();
  if (found == nullptr)
    qFatal("no %s named '%s'", T::staticMetaObject.className(), name ? name : "");
  return found;
}

// Rows written straight into the data file.
std::int64_t add_class_row(const QString& name, const QString& school_type, const QString& teacher);
std::int64_t add_student_row(std::int64_t class_id, long long number, const QString& name);
void add_remark_row(std::int64_t student_id, const QString& term, const QString& subject,
                    const QString& text);

// What a teacher's choice in a drop-down does: select, then the activated signal.
void choose(QComboBox* combo, int index);
void choose(QComboBox* combo, const QString& text);
// Types text key by key (one code point per key press and release).
void type_keys(QWidget* widget, const QString& text);
// A conversion committed by the input method: text arrives without any key event.
void commit_input_method(QWidget* widget, const QString& text);

}  // namespace fumidori::test
