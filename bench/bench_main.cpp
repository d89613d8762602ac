// Speed of the operations a teacher waits for, on a school-sized data file.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "bench/school_generator.h"
#include "editing/remarks.h"
#include "export/workbook.h"
#include "review/look_alike.h"
#include "roster/roster.h"
#include "store/database.h"
#include "store/files.h"

#include <QDateTime>
#include <filesystem>
#include <random>
#include "app/shared.h"

using namespace fumidori;

namespace {

// One school for every benchmark, made once in a temporary working directory.
struct School {
  QTemporaryDir dir;
  School() {
    QDir::setCurrent(dir.path());
    bench::generate_school();
  }
};

School& school() {
  static School instance;
  return instance;
}

void BM_ExportTerm(benchmark::State& state) {
  school();
  const QString path = QDir::current().filePath(QStringLiteral("term.xlsx"));
  for (auto _ : state) {
    const auto classes = load_term_export(QStringLiteral("2学期"));
    const ExportResult result = write_term_workbook(path, QStringLiteral("2学期"), classes);
    if (!result.ok) state.SkipWithError(result.error.toUtf8().constData());
  }
}
BENCHMARK(BM_ExportTerm)->Unit(benchmark::kMillisecond);

void BM_StatusList(benchmark::State& state) {
  school();
  const auto classes = load_classes();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        load_student_status(classes[5].id, QStringLiteral("2学期"), QStringLiteral("算数")));
  }
}
BENCHMARK(BM_StatusList)->Unit(benchmark::kMicrosecond);

void BM_SaveRemark(benchmark::State& state) {
  school();
  const auto students = load_students(load_classes()[3].id);
  int i = 0;
  for (auto _ : state) {
    save_remark(
        {students[i++ % students.size()].id, QStringLiteral("3学期"), QStringLiteral("国語")},
        QStringLiteral("丁寧に取り組みました。"));
  }
}
BENCHMARK(BM_SaveRemark)->Unit(benchmark::kMillisecond);

// Saves a text that differs every time (SQLite skips writing a value that did not change).
void save_changed_remark(const QList<StudentRow>& students, int i) {
  save_remark({students[i % students.size()].id, QStringLiteral("3学期"), QStringLiteral("国語")},
              QStringLiteral("丁寧に取り組みました。%1").arg(i));
}

// The whole save path a teacher waits for: the remark's commit and the "save" backup, with a text
// that changes every time (SQLite skips writing a value that did not change).
void BM_SaveWithBackup(benchmark::State& state) {
  school();
  const auto students = load_students(load_classes()[4].id);
  const QDateTime when(QDate(2026, 12, 15), QTime(18, 0));
  int i = 0;
  for (auto _ : state) {
    save_changed_remark(students, i++);
    const BackupResult backup = create_automatic_backup(QStringLiteral("save"), when);
    if (!backup) state.SkipWithError(backup.failure.toUtf8().constData());
  }
}
BENCHMARK(BM_SaveWithBackup)->Unit(benchmark::kMillisecond);

// The same path with the byte copy that backups used to be, for comparison.
void BM_SaveWithByteCopy(benchmark::State& state) {
  school();
  const auto students = load_students(load_classes()[4].id);
  const std::filesystem::path target = "backup/byte_copy.db";
  int i = 0;
  for (auto _ : state) {
    save_changed_remark(students, i++);
    std::filesystem::copy_file(DB_FILE.toStdString(), target,
                               std::filesystem::copy_options::overwrite_existing);
  }
}
BENCHMARK(BM_SaveWithByteCopy)->Unit(benchmark::kMillisecond);

// The byte copy made as durable as every copy now is (a new file, flushed, renamed into place, the
// folder flushed): what the durability alone costs here, whatever the way of copying.
void BM_SaveWithByteCopyFlushed(benchmark::State& state) {
  school();
  const auto students = load_students(load_classes()[4].id);
  const QString target = QStringLiteral("backup/byte_copy.db");
  const QString partial = target + QStringLiteral(".partial");
  int i = 0;
  for (auto _ : state) {
    save_changed_remark(students, i++);
    std::filesystem::copy_file(DB_FILE.toStdString(), partial.toStdString(),
                               std::filesystem::copy_options::overwrite_existing);
    if (auto failure = durable_rename(partial, target)) {
      state.SkipWithError(failure->toUtf8().constData());
    }
  }
}
BENCHMARK(BM_SaveWithByteCopyFlushed)->Unit(benchmark::kMillisecond);

// The look-alike check that runs at every keystroke: the editor's 400 characters against the other
// 44 remarks of a class of 45, all written from the same stock of phrases (the hard case).
void BM_LookAlikeKeystroke(benchmark::State& state) {
  const QStringList phrases = {QStringLiteral("最後まで粘り強く取り組みました。"),
                               QStringLiteral("友達と協力して活動しました。"),
                               QStringLiteral("自分の考えを分かりやすく発表しました。"),
                               QStringLiteral("丁寧な字で書くことができました。"),
                               QStringLiteral("係の仕事に責任をもって取り組みました。"),
                               QStringLiteral("図や式を使って考えました。"),
                               QStringLiteral("登場人物の気持ちを想像しながら読みました。"),
                               QStringLiteral("進んで手を挙げました。")};
  std::mt19937 random(45);
  const auto remark = [&] {
    QString text;
    while (text.size() < 400) text += phrases[int(random() % phrases.size())];
    return text.left(400);
  };
  QList<OtherRemark> others;
  for (int i = 0; i < 44; ++i) others.append({i, QStringLiteral("%1番").arg(i + 1), remark()});
  LookAlikeIndex index;
  index.reset(others);
  const QString editor = remark();
  for (auto _ : state) benchmark::DoNotOptimize(index.closest(editor));
}
BENCHMARK(BM_LookAlikeKeystroke)->Unit(benchmark::kMicrosecond);

// The same where every other remark is similar only by its trigrams (no 20 characters in a row
// shared): each letter of the editor's text is changed every 15 characters.
void BM_LookAlikeKeystrokeSimilarOnly(benchmark::State& state) {
  QString base;
  const QString stock =
      QStringLiteral("運動会では応援団として最後まで粘り強く取り組み学級のみんなを励ましました");
  while (base.size() < 400) base += stock;
  base = base.left(400);
  QList<OtherRemark> others;
  for (int i = 0; i < 44; ++i) {
    QString text = base;
    for (int at = (i % 15); at < text.size(); at += 15) text[at] = QChar(u'ア' + (i + at) % 40);
    others.append({i, QStringLiteral("%1番").arg(i + 1), text});
  }
  LookAlikeIndex index;
  index.reset(others);
  QString editor = base;
  for (int at = 7; at < editor.size(); at += 15) editor[at] = QChar(u'ン');
  for (auto _ : state) benchmark::DoNotOptimize(index.closest(editor));
}
BENCHMARK(BM_LookAlikeKeystrokeSimilarOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
