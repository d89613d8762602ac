// The window as the teacher meets it, each figure beside its anchor measured in the same run:
// save-and-advance on the school file against one 16 ms frame, and the cold start to the first
// paint against a plain Qt Widgets window of the same size showing the same first-screen texts in
// the same fonts, started the same way.
//
//   fumidori_bench_window                      the benchmarks
//   fumidori_bench_window --first-screen FOLDER
//                                              writes the first screen's texts (the anchor's list)
//                                              into FOLDER/first_screen.txt and prints its path
//   fumidori_bench_window --first-paint KIND FOLDER
//                                              one start (KIND: texts:LIST or window), printing the
//                                              monotonic clock at its first paint, then what the
//                                              start spent its time on
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "store/data_lock.h"
#include "bench/school_generator.h"
#include "notes/notes.h"
#include "notes/ui/notes_overview.h"
#include "notes/ui/notes_panel.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/database.h"
#include "ui/desktop.h"
#include "ui/theme.h"

using namespace fumidori;

namespace {

constexpr double FRAME_MS = 1000.0 / 60.0;

qint64 monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Answers every question with yes and every chooser with nothing; shows no box.
class SilentDesktop : public Desktop {
 public:
  void information(QWidget*, const QString&, const QString&) override {}
  void warning(QWidget*, const QString&, const QString&) override {}
  void error(QWidget*, const QString&, const QString&) override {}
  bool question(QWidget*, const QString&, const QString&) override { return true; }
  QString open_file(QWidget*, const QString&, const QString&, const QString&) override {
    return {};
  }
  QString save_file(QWidget*, const QString&, const QString&, const QString&,
                    const QString&) override {
    return {};
  }
  QString choose_folder(QWidget*) override { return {}; }
  QString choose_folder_from(QWidget*, const QString&, const QString&) override { return {}; }
  int choose(QWidget*, Choice& choice) override { return choice.default_button; }
  bool print_setup(QWidget*, QPrinter&) override { return false; }
  bool open_url(const QUrl&) override { return true; }
  bool open_path(const QString&) override { return true; }
};

struct School {
  QTemporaryDir dir;
  DataFile data{dir.path()};
  School() { bench::generate_school(data); }
};

School& school() {
  static School instance;
  return instance;
}

template <class T>
T* child(QWidget* window, const char* name) {
  return window->findChild<T*>(QString::fromLatin1(name));
}

qint64 thread_cpu_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// "💾 保存する" clicked with a changed text, until the next student is painted; the copies go on on
// their own thread meanwhile, as they do for the teacher. The argument is the pause between saves
// in ms (0: one after another; 1500: a teacher's pace, with no copy running at the click). The
// window's thread's CPU time is reported beside the wall time: the difference is waiting.
void BM_SaveAndAdvance(benchmark::State& state) {
  const int pause_ms = static_cast<int>(state.range(0));
  const DataFile& data = school().data;
  init_db(data);
  MainWindow window(data, std::make_unique<SilentDesktop>());
  window.resize(1280, 920);
  window.show();
  QCoreApplication::processEvents();
  auto* editor = child<QPlainTextEdit>(&window, "text_shoken");
  auto* save = child<QPushButton>(&window, "btn_save_row");
  auto* students = child<QComboBox>(&window, "combo_student");
  double total_ms = 0;
  double total_cpu_ms = 0;
  int i = 0;
  for (auto _ : state) {
    if (students->currentIndex() + 1 >= students->count()) {
      students->setCurrentIndex(0);
      emit students->activated(0);
    }
    editor->setPlainText(QStringLiteral("丁寧に取り組みました。%1").arg(i++));
    QCoreApplication::processEvents();
    if (pause_ms > 0) {
      BackupQueue::instance().wait_idle();
      QElapsedTimer pause;
      pause.start();
      while (pause.elapsed() < pause_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QElapsedTimer clock;
    clock.start();
    const qint64 cpu_start = thread_cpu_ns();
    save->click();
    // The next student painted: what the click left to paint, as the event loop would.
    QCoreApplication::processEvents();
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    total_cpu_ms += static_cast<double>(thread_cpu_ns() - cpu_start) / 1e6;
    total_ms += ms;
    state.SetIterationTime(ms / 1000.0);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["frames"] = total_ms / n / FRAME_MS;
  state.counters["wall_ms"] = total_ms / n;
  state.counters["cpu_ms"] = total_cpu_ms / n;
  BackupQueue::instance().wait_idle();
}
BENCHMARK(BM_SaveAndAdvance)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Arg(0)
    ->Iterations(70);
BENCHMARK(BM_SaveAndAdvance)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Arg(1500)
    ->Iterations(20);

// A school file of its own whose remarks stay full: the benchmark above leaves short texts behind.
School& full_school() {
  static School instance;
  return instance;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void report_cpu(benchmark::State& state, const std::vector<double>& cpu_ms,
                const std::vector<double>& wall_ms) {
  state.counters["cpu_ms"] = median(cpu_ms);
  state.counters["cpu_ms_max"] =
      cpu_ms.empty() ? 0 : *std::max_element(cpu_ms.begin(), cpu_ms.end());
  state.counters["wall_ms"] = median(wall_ms);
  state.counters["frames"] = median(cpu_ms) / FRAME_MS;
}

// Save-and-advance as a class is revised: a fresh window on the school file, every remark of the
// class 150-250 characters, each save a new full remark. One round over the class of 35; the
// figures are medians of the window thread's CPU time and the wall time per save.
void BM_SaveAndAdvanceFullRemarks(benchmark::State& state) {
  const DataFile& data = full_school().data;
  MainWindow window(data, std::make_unique<SilentDesktop>());
  window.resize(1280, 920);
  window.show();
  QCoreApplication::processEvents();
  auto* editor = child<QPlainTextEdit>(&window, "text_shoken");
  auto* save = child<QPushButton>(&window, "btn_save_row");
  auto* students = child<QComboBox>(&window, "combo_student");
  std::mt19937 random(static_cast<unsigned>(state.range(0)));
  std::vector<double> cpu_ms, wall_ms;
  for (auto _ : state) {
    if (students->currentIndex() + 1 >= students->count()) {
      students->setCurrentIndex(0);
      emit students->activated(0);
    }
    editor->setPlainText(bench::full_remark(random));
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    const qint64 cpu_start = thread_cpu_ns();
    save->click();
    QCoreApplication::processEvents();
    cpu_ms.push_back(static_cast<double>(thread_cpu_ns() - cpu_start) / 1e6);
    wall_ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    state.SetIterationTime(wall_ms.back() / 1000.0);
  }
  report_cpu(state, cpu_ms, wall_ms);
  BackupQueue::instance().wait_idle();
}
BENCHMARK(BM_SaveAndAdvanceFullRemarks)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Arg(1)
    ->Iterations(35);

// What loading a full remark costs by itself: the next student chosen, nothing saved, until it is
// painted.
void BM_ChooseStudentFullRemarks(benchmark::State& state) {
  const DataFile& data = full_school().data;
  MainWindow window(data, std::make_unique<SilentDesktop>());
  window.resize(1280, 920);
  window.show();
  QCoreApplication::processEvents();
  auto* students = child<QComboBox>(&window, "combo_student");
  std::vector<double> cpu_ms, wall_ms;
  for (auto _ : state) {
    const int next = (students->currentIndex() + 1) % students->count();
    QElapsedTimer clock;
    clock.start();
    const qint64 cpu_start = thread_cpu_ns();
    students->setCurrentIndex(next);
    emit students->activated(next);
    QCoreApplication::processEvents();
    cpu_ms.push_back(static_cast<double>(thread_cpu_ns() - cpu_start) / 1e6);
    wall_ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    state.SetIterationTime(wall_ms.back() / 1000.0);
  }
  report_cpu(state, cpu_ms, wall_ms);
}
BENCHMARK(BM_ChooseStudentFullRemarks)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(35);

// "📒 タネの一覧" for a class of 40 with 300 notes each in the term (12,000 notes), opened from the
// window: counted, sorted and listed, the dialog built and painted; the window thread's CPU time
// against one 16 ms frame.
void BM_NotesOverview(benchmark::State& state) {
  QTemporaryDir dir;
  const DataFile data(dir.path());
  init_db(data);
  BackupQueue::instance().wait_idle();
  // The notes below are of 2026年度; the list counts a term of the file's year only.
  write_config(data, SCHOOL_YEAR_KEY, QStringLiteral("2026"));
  ClassRow row{0, QStringLiteral("4年1組"), SCHOOL_ELEMENTARY, QStringLiteral("山田")};
  QList<StudentRow> students;
  {
    Connection db(data, Connection::Mode::Write);
    db.prepare(QStringLiteral("INSERT INTO classes (class_name, school_type, teacher_name) VALUES "
                              "(?, ?, ?)"))
        .bind(1, row.class_name)
        .bind(2, row.school_type)
        .bind(3, row.teacher_name)
        .run();
    row.id = db.last_insert_id();
    Statement student = db.prepare(QStringLiteral(
        "INSERT INTO students (class_id, attendance_number, student_name) VALUES (?, ?, ?)"));
    for (int i = 1; i <= 40; ++i) {
      const QString name = QStringLiteral("児童 %1").arg(i);
      student.reset();
      student.bind(1, row.id).bind(2, static_cast<std::int64_t>(i)).bind(3, name).run();
      students << StudentRow{db.last_insert_id(), QString::number(i), name};
    }
    db.commit();
  }
  add_note(
      data,
      {0, students[0].id, QDate(2026, 4, 6), QStringLiteral("国語"), QStringLiteral("音読"), {}});
  {
    Connection db(data, Connection::Mode::Write);
    Statement note = db.prepare(QStringLiteral(
        "INSERT INTO student_notes (student_id, noted_on, subject_name, note_text) VALUES (?, ?, "
        "?, ?)"));
    const QStringList subjects = note_subjects(SCHOOL_ELEMENTARY);
    for (const StudentRow& s : students) {
      for (int n = 0; n < 300; ++n) {
        note.reset();
        note.bind(1, s.id)
            .bind(2, QDate(2026, 4, 6).addDays(n % 110).toString(Qt::ISODate))
            .bind(3, subjects[n % subjects.size()])
            .bind(4, QStringLiteral("授業中に進んで発表した。"))
            .run();
      }
    }
    db.commit();
  }
  MainWindow window(data, std::make_unique<SilentDesktop>());
  window.resize(1280, 920);
  window.show();
  QCoreApplication::processEvents();
  auto* panel = window.findChild<NotesPanel*>();
  double total_cpu_ms = 0;
  for (auto _ : state) {
    const qint64 cpu_start = thread_cpu_ns();
    panel->open_overview();
    auto* overview = window.findChild<NotesOverview*>();
    // Shown and painted, as the event loop would.
    QCoreApplication::processEvents();
    const double ms = static_cast<double>(thread_cpu_ns() - cpu_start) / 1e6;
    total_cpu_ms += ms;
    state.SetIterationTime(ms / 1000.0);
    delete overview;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = total_cpu_ms / n;
  state.counters["frames"] = total_cpu_ms / n / FRAME_MS;
  BackupQueue::instance().wait_idle();
}
BENCHMARK(BM_NotesOverview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// What the first screen shows, for the anchor to show the same: each visible label, button, check
// box, group title, combo box, tab and filled text field of the main tab, with its text and font,
// one per line ("label|font|families|text").
QString first_screen_texts(const QString& folder) {
  const DataFile data(folder);
  init_db(data);
  BackupQueue::instance().wait_idle();
  MainWindow window(data, std::make_unique<SilentDesktop>());
  window.resize(1280, 920);
  window.show();
  QCoreApplication::processEvents();
  QStringList lines;
  const auto add = [&](const char* kind, const QWidget* widget, QString text) {
    if (!widget->isVisible() || text.isEmpty()) return;
    // The font's whole family list too: its string names the first family only, and a font of one
    // family would find the emoji through the system's fallbacks, a search the window never does.
    lines << QString::fromLatin1(kind) + QLatin1Char('|') + widget->font().toString() +
                 QLatin1Char('|') + widget->font().families().join(QLatin1Char(';')) +
                 QLatin1Char('|') + text.replace(QLatin1Char('\n'), QChar(0x2028));
  };
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) add("label", label, label->text());
    if (const auto* button = qobject_cast<const QPushButton*>(widget))
      add("button", button, button->text());
    if (const auto* button = qobject_cast<const QToolButton*>(widget))
      add("tool", button, button->text());
    if (const auto* box = qobject_cast<const QCheckBox*>(widget)) add("check", box, box->text());
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
      add("group", group, group->title());
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
      add("combo", combo, combo->currentText());
    // The texts in the fields: the remark shown first above all.
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
      add("edit", edit, edit->toPlainText());
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
      if (!qobject_cast<const QComboBox*>(line->parentWidget())) add("line", line, line->text());
    }
    if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
      for (int i = 0; i < tabs->count(); ++i) add("tab", tabs, tabs->tabText(i));
    }
  }
  QFile file(QDir(folder).filePath(QStringLiteral("first_screen.txt")));
  if (file.open(QIODevice::WriteOnly)) file.write(lines.join(QLatin1Char('\n')).toUtf8());
  window.close();
  BackupQueue::instance().wait_idle();
  return file.fileName();
}

// The anchor: a plain window of the same size showing the same texts in the same fonts, laid out
// in a grid under two tabs, with nothing behind them.
std::unique_ptr<QWidget> texts_window(const QString& list) {
  auto window = std::make_unique<QWidget>();
  auto* column = new QVBoxLayout(window.get());
  auto* tabs = new QTabWidget;
  column->addWidget(tabs);
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  QFile file(list);
  if (file.open(QIODevice::ReadOnly)) {
    int at = 0;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
      const QStringList parts = line.split(QLatin1Char('|'));
      if (parts.size() < 4) continue;
      const QString text =
          parts.mid(3).join(QLatin1Char('|')).replace(QChar(0x2028), QLatin1Char('\n'));
      QFont font;
      font.fromString(parts[1]);
      if (!parts[2].isEmpty()) font.setFamilies(parts[2].split(QLatin1Char(';')));
      QWidget* widget = nullptr;
      if (parts[0] == QLatin1String("tab")) {
        tabs->addTab(tabs->count() == 0 ? page : new QWidget, text);
        continue;
      }
      if (parts[0] == QLatin1String("label")) widget = new QLabel(text);
      if (parts[0] == QLatin1String("button")) widget = new QPushButton(text);
      if (parts[0] == QLatin1String("tool")) {
        auto* button = new QToolButton;
        button->setText(text);
        widget = button;
      }
      if (parts[0] == QLatin1String("check")) widget = new QCheckBox(text);
      if (parts[0] == QLatin1String("group")) widget = new QGroupBox(text);
      if (parts[0] == QLatin1String("edit")) {
        // In its own font before its text: a text field lays its text out as soon as it has it.
        auto* edit = new QPlainTextEdit;
        edit->setFont(font);
        edit->setPlainText(text);
        widget = edit;
      }
      if (parts[0] == QLatin1String("line")) widget = new QLineEdit(text);
      if (parts[0] == QLatin1String("combo")) {
        auto* combo = new QComboBox;
        combo->addItem(text);
        widget = combo;
      }
      if (!widget) continue;
      widget->setFont(font);
      grid->addWidget(widget, at / 4, at % 4);
      ++at;
    }
  }
  if (tabs->count() == 0) tabs->addTab(page, QStringLiteral("所見"));
  window->resize(1280, 920);
  return window;
}

// One start in a process of its own: the time from starting it to its first paint, in ms.
double first_paint_ms(const QString& kind, const QString& folder, QString* spent = nullptr) {
  QProcess process;
  const qint64 started = monotonic_ns();
  process.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--first-paint"), kind, folder});
  if (!process.waitForFinished(30000)) return -1;
  const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
  if (lines.isEmpty()) return -1;
  if (spent) {
    // The start's own account is its last line; the platform may say things before it.
    const QStringList said =
        QString::fromUtf8(process.readAllStandardError()).trimmed().split(QLatin1Char('\n'));
    *spent = said.isEmpty() ? QString() : said.last();
  }
  return static_cast<double>(lines.first().toLongLong() - started) / 1e6;
}

// Cold start to the first paint, an empty folder (0) or the school file (1), each iteration beside
// the anchor, a plain window showing the same first-screen texts, started the same way. The label
// says where the program's start spent its time.
void BM_ColdStart(benchmark::State& state) {
  QTemporaryDir empty;
  const QString folder = state.range(0) == 0 ? empty.path() : school().dir.path();
  QTemporaryDir texts_folder;
  QFile::copy(QDir(folder).filePath(DATA_FILE_NAME),
              QDir(texts_folder.path()).filePath(DATA_FILE_NAME));
  const QString texts = first_screen_texts(texts_folder.path());
  double bare_total = 0;
  double window_total = 0;
  for (auto _ : state) {
    const double bare = first_paint_ms(QStringLiteral("texts:") + texts, folder);
    QString spent;
    const double window = first_paint_ms(QStringLiteral("window"), folder, &spent);
    state.SetLabel(spent.toStdString());
    if (bare < 0 || window < 0) {
      state.SkipWithError("a start did not paint");
      return;
    }
    bare_total += bare;
    window_total += window;
    state.SetIterationTime(window / 1000.0);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["anchor_ms"] = bare_total / n;
  state.counters["window_ms"] = window_total / n;
  state.counters["ratio"] = window_total / bare_total;
}
BENCHMARK(BM_ColdStart)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The child of BM_ColdStart, built as main.cpp builds the program.
int first_paint(int argc, char** argv) {
  const qint64 started = monotonic_ns();
  QElapsedTimer phase;
  phase.start();
  QStringList spent;
  const auto mark = [&](const char* what) {
    spent << QStringLiteral("%1 %2 ms")
                 .arg(QString::fromLatin1(what))
                 .arg(phase.nsecsElapsed() / 1e6, 0, 'f', 1);
    phase.restart();
  };
  QApplication app(argc, argv);
  mark("QApplication");
  const QString kind = QString::fromLocal8Bit(argv[2]);
  std::unique_ptr<QWidget> window;
  if (kind.startsWith(QStringLiteral("texts:"))) {
    setup_application_look();
    mark("fonts and look");
    window = texts_window(kind.mid(6));
    mark("window built");
  } else {
    setup_application_look();
    mark("fonts and look");
    QDir::setCurrent(QString::fromLocal8Bit(argv[3]));
    SilentDesktop desktop;
    const QString folder = data_folder_for(QDir::currentPath(), desktop);
    if (folder.isEmpty()) return 1;
    DataFile data(folder);
    hold_start_up_copy();
    auto lock = std::make_unique<DataLock>(data.path());
    if (!open_data_folder(data, *lock, desktop)) return 1;
    if (!check_data_place(data, desktop).isEmpty()) return 1;
    mark("data file");
    window = std::make_unique<MainWindow>(data, std::make_unique<SilentDesktop>(), std::move(lock));
    release_copies_when_painted(*window);
    mark("window built");
  }
  struct Painted : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && !seen) {
        seen = true;
        // Once this paint is flushed.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
      }
      return false;
    }
    bool seen = false;
  } painted;
  window->installEventFilter(&painted);
  window->show();
  QApplication::exec();
  const qint64 at = monotonic_ns();
  mark("shown and painted");
  std::printf("%lld\n", static_cast<long long>(at));
  std::fprintf(stderr, "%s (%.1f ms in all)\n", qPrintable(spent.join(QStringLiteral(", "))),
               static_cast<double>(at - started) / 1e6);
  std::fflush(stdout);
  // What a start leaves running (its start-up copy) does not belong to the first paint.
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  if (argc == 4 && qstrcmp(argv[1], "--first-paint") == 0) return first_paint(argc, argv);
  QApplication app(argc, argv);
  setup_application_look();
  if (argc == 3 && qstrcmp(argv[1], "--first-screen") == 0) {
    std::printf("%s\n", qPrintable(first_screen_texts(QString::fromLocal8Bit(argv[2]))));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
