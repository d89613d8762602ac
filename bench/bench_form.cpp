// The school's form for a whole class: 40 students on an A3 card of 50 fields, full-length
// remarks, to one PDF (the goal: under 2 s), and one preview page drawn at screen resolution, the
// page turn of the preview (the goal: one 16 ms frame).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <random>

#include "printing/form.h"
#include "printing/ui/form_drawing.h"
#include "printing/ui/form_pdf.h"

using namespace fumidori;

namespace {

// Measures how long the school's form takes to write as a class PDF and to draw as one preview
// page. Both benchmarks build the card and the texts before their timed loop, so only the writing
// or drawing counts. The texts are matched to the fields by position: class_texts() walks
// form.fields in order and adds one text for each. The content is the same on every run, which
// keeps results comparable.
constexpr int STUDENTS = 40;

// 5 header fields, then 15 subjects × 3 terms of remarks: some in a frame, some written vertically.
PrintForm a3_card() {
  PrintForm form;
  form.name = QStringLiteral("中学校 A3 二つ折り");
  form.paper = PaperSize::A3;
  const auto header = [&](FieldContent content, const QRectF& box, Align align) {
    FormField f;
    f.content = content;
    f.box_mm = box;
    f.size_pt = 12;
    f.min_size_pt = 8;
    f.align = align;
    form.fields << f;
  };
  header(FieldContent::SchoolYear, QRectF(15, 10, 40, 8), Align::Left);
  header(FieldContent::GradeClass, QRectF(60, 10, 40, 8), Align::Center);
  header(FieldContent::AttendanceNumber, QRectF(105, 10, 20, 8), Align::Right);
  header(FieldContent::StudentName, QRectF(130, 10, 70, 8), Align::Distributed);
  header(FieldContent::TeacherName, QRectF(205, 10, 70, 8), Align::Distributed);
  const QStringList terms = {QStringLiteral("1学期"), QStringLiteral("2学期"),
                             QStringLiteral("3学期")};
  for (int subject = 0; subject < 15; ++subject) {
    for (int term = 0; term < 3; ++term) {
      FormField f;
      f.content = FieldContent::Remark;
      f.subject = QStringLiteral("教科%1").arg(subject + 1);
      f.term = terms[term];
      // Columns are 96 mm apart and 92 wide, rows 26.5 apart and 25 high, which leaves small gaps.
      // The last box ends at 8 + 192 + 92 = 292 mm across and 22 + 371 + 25 = 418 mm down, just
      // inside A3's 297 × 420.
      f.box_mm = QRectF(8 + term * 96, 22 + subject * 26.5, 92, 25);
      f.size_pt = 10.5;
      f.min_size_pt = 6;
      // The remark's running number modulo 6. Both special kinds fall in the middle term: subjects
      // 0, 2, 4 and so on give 1 (a frame), subjects 1, 3, 5 and so on give 4 (vertical). That
      // makes 8 framed, 7 vertical and 30 plain remarks.
      const int kind = (subject * 3 + term) % 6;
      if (kind == 1) {
        f.frame_chars = 36;
        f.frame_lines = 7;
      } else if (kind == 4) {
        f.writing = Writing::Vertical;
      }
      form.fields << f;
    }
  }
  // A scan of the blank card at 200 dots an inch, as a school would make it.
  QImage scan(2339, 3307, QImage::Format_RGB32);
  scan.fill(QColor(0xFB, 0xF8, 0xEF));
  {
    // The block ends the painter before the image is saved below.
    QPainter painter(&scan);
    painter.setPen(QPen(QColor(0x55, 0x77, 0x99), 3));
    // Dots per millimetre, about 7.9, to turn the boxes into pixels of the scan.
    const double dots = 2339 / 297.0;
    for (const FormField& f : form.fields) {
      painter.drawRect(QRectF(f.box_mm.topLeft() * dots, f.box_mm.size() * dots));
    }
  }
  // The buffer writes straight into form.background, so the form carries the JPEG's bytes, not a
  // decoded image.
  QBuffer buffer(&form.background);
  buffer.open(QIODevice::WriteOnly);
  scan.save(&buffer, "JPEG", 85);
  return form;
}

// Each student's texts: full-length remarks of 150 to 250 characters.
QList<QStringList> class_texts(const PrintForm& form) {
  const QStringList sentences = {
      QStringLiteral("友達と協力して課題に取り組み、最後までやり遂げる力がつきました。"),
      QStringLiteral("授業では進んで発言し、自分の考えを分かりやすく伝えることができました。"),
      QStringLiteral("「なぜだろう」という疑問を大切にし、図鑑やインターネットで調べていました。"),
      QStringLiteral("係の仕事にも責任をもって取り組み、クラスのために働く姿が見られました。"),
      QStringLiteral("漢字の練習をこつこつと続け、小テストではいつも満点をとっています。"),
      QStringLiteral(
          "ノートの取り方が丁寧になり、学習の振り返りもしっかり書けるようになりました。"),
      QStringLiteral("運動会ではリレーの選手として、チームを励ましながら全力で走りました。")};
  // A fixed seed: mt19937 gives the same sequence everywhere, so each run sets the same texts.
  std::mt19937 random(7);
  QList<QStringList> pages;
  for (int s = 0; s < STUDENTS; ++s) {
    QStringList texts;
    for (const FormField& f : form.fields) {
      switch (f.content) {
        case FieldContent::SchoolYear:
          texts << QStringLiteral("2026年度");
          break;
        case FieldContent::GradeClass:
          texts << QStringLiteral("2年3組");
          break;
        case FieldContent::AttendanceNumber:
          texts << QString::number(s + 1);
          break;
        case FieldContent::StudentName:
          texts << QStringLiteral("山田　太郎");
          break;
        case FieldContent::TeacherName:
          texts << QStringLiteral("佐藤　花子");
          break;
        default: {
          // The remainder is 0 to 100, so the length is 150 to 250. Whole sentences are joined
          // until that is reached and the rest is cut off, often in mid-sentence.
          const int length = 150 + static_cast<int>(random() % 101);
          QString remark;
          while (remark.size() < length) remark += sentences[random() % sentences.size()];
          texts << remark.left(length);
        }
      }
    }
    pages << texts;
  }
  return pages;
}

void BM_ClassToPdf(benchmark::State& state) {
  const PrintForm form = a3_card();
  const QList<QStringList> pages = class_texts(form);
  QTemporaryDir dir;
  // Each iteration writes to this same path; the folder goes when dir does.
  const QString path = dir.filePath(QStringLiteral("class.pdf"));
  for (auto _ : state) {
    const PrintResult result = write_form_pdf(path, form, pages, {});
    // A failed write is reported as an error, not as a fast time.
    if (!result.ok) state.SkipWithError(qPrintable(result.error));
  }
}
// Five runs are enough, as each one sets 40 pages of 50 fields.
BENCHMARK(BM_ClassToPdf)->Unit(benchmark::kMillisecond)->Iterations(5);

// One page at 96 dots an inch (an A3 page is 1123 × 1587), a different student each turn.
void BM_PreviewPageTurn(benchmark::State& state) {
  const PrintForm form = a3_card();
  const QList<QStringList> pages = class_texts(form);
  QImage page(1123, 1587, QImage::Format_ARGB32_Premultiplied);
  DrawOptions options;
  options.preview = true;
  options.background = state.range(0) != 0;
  int turn = 0;
  for (auto _ : state) {
    // Clearing the page is timed too, as part of the page turn.
    page.fill(Qt::white);
    QPainter painter(&page);
    // Goes through students 0 to 39 and starts over, so consecutive turns do not draw the same
    // texts.
    draw_form_page(painter, form, pages[turn++ % STUDENTS], options);
    painter.end();
    // Marks the pixels as used, so the compiler cannot drop the drawing.
    benchmark::DoNotOptimize(page.constBits());
  }
}
// 0: the fields alone; 1: on the card's scan.
BENCHMARK(BM_PreviewPageTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Falls back to drawing without a screen only when none of the three variables is set, so a
  // chosen platform is kept. It must come before QApplication, which picks its platform when
  // constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Needed before any font or text is used. It takes its own options out of argv first and leaves
  // the rest to the benchmark library.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
