// Speed of the operations a teacher waits for, on a school-sized data file.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <utility>

#include "bench/school_generator.h"
#include "editing/frames.h"
#include "editing/remarks.h"
#include "export/workbook.h"
#include "records/plain_style.h"
#include "review/look_alike.h"
#include "review/proofreading.h"
#include "roster/roster.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/files.h"
#include "templates/phrase_files.h"

#include <QDateTime>
#include <filesystem>
#include <random>
#include "domain/domain.h"
#include "store/data_file.h"

using namespace fumidori;

namespace {

// One school for every benchmark, made once in a temporary working directory.
struct School {
  QTemporaryDir dir;
  DataFile data{dir.path()};
  School() {
    QDir::setCurrent(dir.path());
    bench::generate_school(data);
  }
};

School& school() {
  static School instance;
  return instance;
}

const DataFile& here() { return school().data; }

void BM_ExportTerm(benchmark::State& state) {
  school();
  const QString path = QDir::current().filePath(QStringLiteral("term.xlsx"));
  for (auto _ : state) {
    const auto classes = load_term_export(here(), QStringLiteral("2学期"));
    const ExportResult result = write_term_workbook(path, QStringLiteral("2学期"), classes);
    if (!result.ok) state.SkipWithError(result.error.toUtf8().constData());
  }
}
BENCHMARK(BM_ExportTerm)->Unit(benchmark::kMillisecond);

// Memory the running process holds now (VmRSS) or has held at its peak (VmHWM), in kB.
long status_kb(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
  }
  return 0;
}

// One term export in this process, as the window makes it: "<ms> <kB added at the peak> <kB of
// anonymous memory added>".
int export_once(const QString& folder, const QString& out, const QString& term) {
  const DataFile data(folder);
  const long start_kb = status_kb("VmRSS:");
  const long start_anon_kb = status_kb("RssAnon:");
  QElapsedTimer clock;
  clock.start();
  const ExportResult result = write_term_workbook(out, term, term_export_source(data, term));
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  if (!result.ok) return 1;
  std::printf("%.3f %ld %ld\n", ms, status_kb("VmHWM:") - start_kb,
              status_kb("RssAnon:") - start_anon_kb);
  return 0;
}

struct ExportRun {
  double ms = -1;
  double peak_kb = 0;  // added at the peak, the libraries' code included
  double anon_kb = 0;  // anonymous memory added: the heap and the writer's buffers
};

// Runs one export in a process of its own.
ExportRun measured_export(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000) || process.exitCode() != 0) return {};
  const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
  if (fields.size() != 3) return {};
  return {fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble()};
}

// The term export of all 24 classes beside the same workbook written by plain C
// (fumidori_plain_export), each in a fresh process, taking turns: the time, the memory each adds
// at its peak, and the anonymous memory each adds (the peak also counts the pages of library code
// first run during the export, which for the program include Qt's).
void BM_ExportTermAgainstPlainC(benchmark::State& state) {
  school();
  const QString bin = QCoreApplication::applicationDirPath();
  const QString ours_out = QDir::current().filePath(QStringLiteral("ours.xlsx"));
  const QString plain_out = QDir::current().filePath(QStringLiteral("plain.xlsx"));
  double ours_ms = 0, plain_ms = 0;
  ExportRun ours_most, plain_most;
  for (auto _ : state) {
    const ExportRun ours = measured_export(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--export-once"), here().folder(), ours_out, QStringLiteral("2学期")});
    const ExportRun plain = measured_export(bin + QStringLiteral("/fumidori_plain_export"),
                                            {here().path(), plain_out, QStringLiteral("2学期")});
    if (ours.ms < 0 || plain.ms < 0) {
      state.SkipWithError("an export failed");
      return;
    }
    ours_ms += ours.ms;
    plain_ms += plain.ms;
    ours_most.peak_kb = std::max(ours_most.peak_kb, ours.peak_kb);
    ours_most.anon_kb = std::max(ours_most.anon_kb, ours.anon_kb);
    plain_most.peak_kb = std::max(plain_most.peak_kb, plain.peak_kb);
    plain_most.anon_kb = std::max(plain_most.anon_kb, plain.anon_kb);
    state.SetIterationTime(ours.ms / 1000.0);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plain_ms / n;
  state.counters["time_ratio"] = ours_ms / plain_ms;
  state.counters["peak_kB"] = ours_most.peak_kb;
  state.counters["plain_peak_kB"] = plain_most.peak_kb;
  state.counters["peak_ratio"] = ours_most.peak_kb / plain_most.peak_kb;
  state.counters["anon_ratio"] = ours_most.anon_kb / plain_most.anon_kb;
}
BENCHMARK(BM_ExportTermAgainstPlainC)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

void BM_StatusList(benchmark::State& state) {
  school();
  const auto classes = load_classes(here());
  for (auto _ : state) {
    benchmark::DoNotOptimize(load_student_status(here(), classes[5].id, QStringLiteral("2学期"),
                                                 QStringLiteral("算数")));
  }
}
BENCHMARK(BM_StatusList)->Unit(benchmark::kMicrosecond);

void BM_SaveRemark(benchmark::State& state) {
  school();
  const auto students = load_students(here(), load_classes(here())[3].id);
  int i = 0;
  for (auto _ : state) {
    save_remark(
        here(),
        {students[i++ % students.size()].id, QStringLiteral("3学期"), QStringLiteral("国語")},
        QStringLiteral("丁寧に取り組みました。"));
  }
}
BENCHMARK(BM_SaveRemark)->Unit(benchmark::kMillisecond);

// Saves a text that differs every time (SQLite skips writing a value that did not change).
void save_changed_remark(const QList<StudentRow>& students, int i) {
  save_remark(here(),
              {students[i % students.size()].id, QStringLiteral("3学期"), QStringLiteral("国語")},
              QStringLiteral("丁寧に取り組みました。%1").arg(i));
}

// The whole save path a teacher waits for: the remark's commit and the "save" backup, with a text
// that changes every time (SQLite skips writing a value that did not change).
void BM_SaveWithBackup(benchmark::State& state) {
  school();
  const auto students = load_students(here(), load_classes(here())[4].id);
  const QDateTime when(QDate(2026, 12, 15), QTime(18, 0));
  int i = 0;
  for (auto _ : state) {
    save_changed_remark(students, i++);
    const BackupResult backup = create_automatic_backup(here(), QStringLiteral("save"), when);
    if (!backup) state.SkipWithError(backup.failure.toUtf8().constData());
  }
}
BENCHMARK(BM_SaveWithBackup)->Unit(benchmark::kMillisecond);

// The same path with the byte copy that backups used to be, for comparison.
void BM_SaveWithByteCopy(benchmark::State& state) {
  school();
  const auto students = load_students(here(), load_classes(here())[4].id);
  const std::filesystem::path target = "backup/byte_copy.db";
  int i = 0;
  for (auto _ : state) {
    save_changed_remark(students, i++);
    std::filesystem::copy_file(here().path().toStdString(), target,
                               std::filesystem::copy_options::overwrite_existing);
  }
}
BENCHMARK(BM_SaveWithByteCopy)->Unit(benchmark::kMillisecond);

// The byte copy made as durable as every copy now is (a new file, flushed, renamed into place, the
// folder flushed): what the durability alone costs here, whatever the way of copying.
void BM_SaveWithByteCopyFlushed(benchmark::State& state) {
  school();
  const auto students = load_students(here(), load_classes(here())[4].id);
  const QString target = QStringLiteral("backup/byte_copy.db");
  const QString partial = target + QStringLiteral(".partial");
  int i = 0;
  for (auto _ : state) {
    save_changed_remark(students, i++);
    std::filesystem::copy_file(here().path().toStdString(), partial.toStdString(),
                               std::filesystem::copy_options::overwrite_existing);
    if (auto failure = durable_rename(partial, target)) {
      state.SkipWithError(failure->toUtf8().constData());
    }
  }
}
BENCHMARK(BM_SaveWithByteCopyFlushed)->Unit(benchmark::kMillisecond);

// Remarks written from the same stock of phrases (the hard case for the look-alike check).
QString phrase_stock_remark(std::mt19937& random, int length) {
  static const QStringList phrases = {QStringLiteral("最後まで粘り強く取り組みました。"),
                                      QStringLiteral("友達と協力して活動しました。"),
                                      QStringLiteral("自分の考えを分かりやすく発表しました。"),
                                      QStringLiteral("丁寧な字で書くことができました。"),
                                      QStringLiteral("係の仕事に責任をもって取り組みました。"),
                                      QStringLiteral("図や式を使って考えました。"),
                                      QStringLiteral("登場人物の気持ちを想像しながら読みました。"),
                                      QStringLiteral("進んで手を挙げました。")};
  QString text;
  while (text.size() < length) text += phrases[int(random() % phrases.size())];
  return text.left(length);
}

QList<OtherRemark> phrase_stock_class(int students, int length) {
  std::mt19937 random(45);
  QList<OtherRemark> remarks;
  for (int i = 0; i < students; ++i)
    remarks.append({i + 1, QStringLiteral("%1番").arg(i + 1), phrase_stock_remark(random, length)});
  return remarks;
}

// The look-alike check that runs at every keystroke: the editor's 400 characters against the other
// remarks of the class (45, or the 1,000 an import allows), all from the same stock of phrases.
void BM_LookAlikeKeystroke(benchmark::State& state) {
  const QList<OtherRemark> others = phrase_stock_class(int(state.range(0)) - 1, 400);
  LookAlikeIndex index;
  index.reset(others);
  std::mt19937 random(1);
  const QString editor = phrase_stock_remark(random, 400);
  for (auto _ : state) benchmark::DoNotOptimize(index.closest(editor));
}
BENCHMARK(BM_LookAlikeKeystroke)->Arg(45)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Remarks that repeat one sentence over and over (a paste gone wrong): 45 of 2,000 or 10,000
// characters.
void BM_LookAlikeKeystrokeRepetitive(benchmark::State& state) {
  const int length = int(state.range(0));
  QString repeated;
  while (repeated.size() < length + 40)
    repeated += QStringLiteral("最後まで粘り強く取り組みました。");
  QList<OtherRemark> others;
  for (int i = 0; i < 44; ++i)
    others.append({i, QStringLiteral("%1番").arg(i + 1), repeated.mid(i % 16, length)});
  LookAlikeIndex index;
  index.reset(others);
  const QString editor = repeated.mid(3, length);
  for (auto _ : state) benchmark::DoNotOptimize(index.closest(editor));
}
BENCHMARK(BM_LookAlikeKeystrokeRepetitive)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// "🔁 似ている所見の一覧" for a class of 1,000 remarks of 400 characters from the same phrases:
// every pair is measured, the closest 300 get their passages.
void BM_LookAlikePairs(benchmark::State& state) {
  const QList<OtherRemark> remarks = phrase_stock_class(int(state.range(0)), 400);
  qsizetype total = 0;
  for (auto _ : state) {
    const LookAlikePairs pairs = look_alike_pairs(remarks, 300);
    total = pairs.total;
    benchmark::DoNotOptimize(pairs.closest.size());
  }
  state.counters["pairs"] = double(total);
}
BENCHMARK(BM_LookAlikePairs)->Arg(45)->Arg(1000)->Unit(benchmark::kMillisecond);

// A full phrase collection of 30,000 phrases read from its CSV file and added to the library (the
// library emptied between runs).
void BM_ImportPhrases(benchmark::State& state) {
  school();
  QList<Phrase> phrases;
  std::mt19937 random(30);
  for (int i = 0; i < MAX_PHRASES_PER_FILE; ++i) {
    const bool elementary = i % 2 == 0;
    const QStringList& subjects = elementary ? ELEMENTARY_SUBJECTS : JUNIOR_HIGH_SUBJECTS;
    phrases.append({elementary ? SCHOOL_ELEMENTARY : SCHOOL_JUNIOR_HIGH,
                    subjects[int(random() % subjects.size())],
                    QStringLiteral("%1 ").arg(i) + phrase_stock_remark(random, 150)});
  }
  const QByteArray file = phrases_to_csv(phrases);
  for (auto _ : state) {
    const PhrasesFromCsv read = phrases_from_csv(file);
    if (!read.problem.isEmpty()) state.SkipWithError(read.problem.toUtf8().constData());
    const PhraseImport result = add_phrases(here(), read.phrases);
    if (result.added != MAX_PHRASES_PER_FILE) state.SkipWithError("not every phrase was added");
    state.PauseTiming();
    Connection db(here().path(), Connection::Mode::Write);
    db.prepare(QStringLiteral("DELETE FROM templates")).run();
    db.commit();
    state.ResumeTiming();
  }
  state.counters["MiB"] = double(file.size()) / (1024 * 1024);
}
BENCHMARK(BM_ImportPhrases)->Unit(benchmark::kMillisecond)->Iterations(3);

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

// The analyser's dictionary opened for the first time (about 50 MB, mapped): what the first
// conversion of a session waits for, once.
void BM_DictionaryFirstLoad(benchmark::State& state) {
  for (auto _ : state) {
    use_dictionary_folder(QString());  // closed: the next analysis opens it again
    benchmark::DoNotOptimize(analyse(QStringLiteral("書きました。")));
  }
}
BENCHMARK(BM_DictionaryFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// A class's record texts turned plain: 35 students × 4 fields of about 250 characters, the
// dictionary already open.
void BM_PlainStyleClass(benchmark::State& state) {
  const QString sentence =
      QStringLiteral("係の仕事に責任をもって取り組み、友達と協力して学級のために行動しました。");
  QString remark;
  while (remark.size() < 250) remark += sentence;
  analyse(QStringLiteral("書きました。"));
  for (auto _ : state) {
    for (int i = 0; i < 35 * 4; ++i) benchmark::DoNotOptimize(to_plain_style(remark));
  }
}
BENCHMARK(BM_PlainStyleClass)->Unit(benchmark::kMillisecond);

// A class of 45 with remarks of about 400 characters.
struct ProofreadingClass {
  QList<PersonName> roster;
  QList<OtherRemark> remarks;
};
ProofreadingClass proofreading_class() {
  static const QStringList family{"青木", "井上", "上田", "遠藤", "大野", "加藤", "木村", "小林",
                                  "佐藤", "鈴木", "高橋", "田中", "中村", "西田", "橋本"};
  static const QStringList given{"一郎", "花子", "翔", "美咲"};
  const QString sentence =
      QStringLiteral("係の仕事に責任をもって取り組み、友達と協力して学級のために行動しました。");
  ProofreadingClass c;
  for (int i = 0; i < 45; ++i) {
    const QString name = family[i % family.size()] + QLatin1Char(' ') + given[i % given.size()];
    c.roster.append({i + 1, name});
    QString remark;
    while (remark.size() < 400) remark += sentence;
    c.remarks.append({i + 1, QString::number(i + 1) + QStringLiteral("番 ") + name, remark});
  }
  return c;
}

// What each keystroke costs: every check on one remark of 400 characters, with the class's 45
// names (the dictionary already open).
void BM_ProofreadKeystroke(benchmark::State& state) {
  const ProofreadingClass c = proofreading_class();
  analyse(QStringLiteral("書きました。"));
  for (auto _ : state) benchmark::DoNotOptimize(proofread(c.remarks[7].text, c.roster, 8));
}
BENCHMARK(BM_ProofreadKeystroke)->Unit(benchmark::kMillisecond);

// "✍ 校閲の一覧" of the class: the 45 remarks and the variant spellings.
void BM_ProofreadClass(benchmark::State& state) {
  const ProofreadingClass c = proofreading_class();
  analyse(QStringLiteral("書きました。"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(proofread_class(c.remarks, c.roster, VARIANT_SPELLINGS));
  }
}
BENCHMARK(BM_ProofreadClass)->Unit(benchmark::kMillisecond);

// A pasted text far longer than any remark, set into a frame of 35 characters: a run of ー
// (which may not start a line) and ordinary text; the work grows with the text, not its square.
void BM_FrameLongText(benchmark::State& state) {
  const QString text = state.range(0) == 0
                           ? QString(static_cast<qsizetype>(state.range(1)), u'ー')
                           : QStringLiteral("毎日の音読に意欲的に取り組み、「はい。」と答えました。")
                                 .repeated(state.range(1) / 26);
  for (auto _ : state) benchmark::DoNotOptimize(set_in_frame(text, 35));
  state.SetComplexityN(state.range(1));
}
BENCHMARK(BM_FrameLongText)
    ->ArgsProduct({{0, 1}, {10'000, 30'000, 100'000}})
    ->Unit(benchmark::kMillisecond);

// The proofreading of such a text, once the typing pauses.
void BM_ProofreadLongRun(benchmark::State& state) {
  analyse(QStringLiteral("書きました。"));
  const QString text(static_cast<qsizetype>(state.range(0)), u'ー');
  for (auto _ : state) benchmark::DoNotOptimize(proofread(text, {}, 1));
}
BENCHMARK(BM_ProofreadLongRun)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 5 && qstrcmp(argv[1], "--export-once") == 0) {
    return export_once(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                       QString::fromLocal8Bit(argv[4]));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
