/*
 * Sets up and drives the main window for tests. A test prepares the directory and data file, may
 * insert rows directly, then opens the window and finally collects what was left unexpected. The
 * free functions imitate input at the level of widget signals and events, so the window reacts as
 * it would to a person.
 */
#include "support/window_fixture.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QTabWidget>
#include <QTest>

#include "domain/domain.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/database.h"

namespace fumidori::test {

void WindowFixture::prepare(const QString& subfolder) {
  // Must come first: it changes the current directory, from which data() builds its DataFile.
  dir = std::make_unique<WorkDir>(subfolder);
  init_db(test::data());
  wait_for_copies();
}

void WindowFixture::open() {
  auto scripted = std::make_unique<ScriptedDesktop>();
  // The window takes ownership; this plain pointer is valid only while the window lives.
  desktop = scripted.get();
  window = std::make_unique<MainWindow>(data(), std::move(scripted));
  window->show();
  window->activateWindow();
  // The master tab is built when it is first opened; the tests find its panels from the start, as
  // after a teacher's first look at it.
  window->findChild<QTabWidget*>(QStringLiteral("notebook"))->setCurrentIndex(1);
  window->findChild<QTabWidget*>(QStringLiteral("notebook"))->setCurrentIndex(0);
}

QString WindowFixture::finish() {
  QString left;
  // Read before the window goes, because the desktop is destroyed with it. The directory goes
  // last, after the window that works in it.
  if (desktop) left = desktop->unconsumed();
  window.reset();
  desktop = nullptr;
  dir.reset();
  return left;
}

namespace {

// Parameters count from 1, hence i + 1. Anything that is not a QString is bound as an integer, so
// a fractional value would lose its fraction.
std::int64_t insert(const QString& sql, const QList<QVariant>& values) {
  Connection db(DATA_FILE_NAME);
  Statement st = db.prepare(sql);
  for (int i = 0; i < values.size(); ++i) {
    if (values[i].typeId() == QMetaType::QString) {
      st.bind(i + 1, values[i].toString());
    } else {
      st.bind(i + 1, static_cast<std::int64_t>(values[i].toLongLong()));
    }
  }
  st.run();
  const std::int64_t id = db.last_insert_id();
  db.commit();
  return id;
}

}  // namespace

std::int64_t add_class_row(const QString& name, const QString& school_type,
                           const QString& teacher) {
  return insert(QStringLiteral("INSERT INTO classes (class_name, school_type, teacher_name) "
                               "VALUES (?, ?, ?)"),
                {name, school_type, teacher});
}

std::int64_t add_student_row(std::int64_t class_id, long long number, const QString& name) {
  return insert(QStringLiteral("INSERT INTO students (class_id, attendance_number, student_name) "
                               "VALUES (?, ?, ?)"),
                {qlonglong(class_id), number, name});
}

void add_remark_row(std::int64_t student_id, const QString& term, const QString& subject,
                    const QString& text) {
  insert(QStringLiteral("INSERT INTO shoken_records (student_id, term, subject_name, final_text) "
                        "VALUES (?, ?, ?, ?)"),
         {qlonglong(student_id), term, subject, text});
}

void choose(QComboBox* combo, int index) {
  combo->setCurrentIndex(index);
  // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so it is
  // sent by hand.
  emit combo->activated(index);
}

void choose(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  if (index < 0) {
    QTest::qFail(qPrintable(QStringLiteral("no entry \"%1\"").arg(text)), __FILE__, __LINE__);
    return;
  }
  choose(combo, index);
}

void type_keys(QWidget* widget, const QString& text) {
  // Going by code points keeps a character outside the BMP, two UTF-16 units in a QString, in one
  // key event.
  for (const char32_t cp : text.toUcs4()) {
    const QString key = QString::fromUcs4(&cp, 1);
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, key, Qt::NoModifier);
  }
}

void commit_input_method(QWidget* widget, const QString& text) {
  QInputMethodEvent preedit(text, {});
  QCoreApplication::sendEvent(widget, &preedit);
  // Its preedit text is empty, so the composition shown by the first event is replaced by the
  // committed text.
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QCoreApplication::sendEvent(widget, &commit);
}

}  // namespace fumidori::test
