// "🖨 学校の様式で印刷" through the real window: the forms kept in the data file, the preview, the
// class to a PDF or a printer (a scripted one that prints into a PDF), this term only, a few
// students, the list before printing, the printers' offsets and the designer.
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "printing/example_forms.h"
#include "printing/form_file.h"
#include "printing/form_store.h"
#include "printing/ui/form_designer.h"
#include "printing/ui/forms_dialog.h"
#include "support/child_process.h"
#include "support/window_fixture.h"

using namespace fumidori;

namespace {

QString examples_folder() { return QStringLiteral(FUMIDORI_TESTS_DIR "/../examples"); }

// A small form: the name, and 国語 of the first and second terms.
PrintForm small_form() {
  PrintForm form;
  form.name = QStringLiteral("学校の様式");
  FormField name;
  name.content = FieldContent::StudentName;
  name.box_mm = QRectF(20, 20, 60, 10);
  FormField first;
  first.content = FieldContent::Remark;
  first.subject = QStringLiteral("国語");
  first.term = QStringLiteral("1学期");
  first.box_mm = QRectF(20, 40, 170, 30);
  FormField second = first;
  second.term = QStringLiteral("2学期");
  second.box_mm = QRectF(20, 80, 170, 30);
  form.fields = {name, first, second};
  return form;
}

// The text of a PDF, page by page; empty when poppler's tools are not here (under Wine).
QStringList pdf_pages(const QString& path) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (tool.isEmpty()) return {};
  QProcess text;
  text.start(tool, {QStringLiteral("-layout"), path, QStringLiteral("-")});
  text.waitForFinished(60000);
  QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'));
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  for (QString& page : pages) page.remove(QRegularExpression(QStringLiteral("\\s")));
  return pages;
}

// Where a word starts on the first page, in points: pdftotext -bbox's xMin and yMin.
QPointF word_at(const QString& path, const QString& word) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  QProcess text;
  text.start(tool, {QStringLiteral("-bbox"), QStringLiteral("-l"), QStringLiteral("1"), path,
                    QStringLiteral("-")});
  text.waitForFinished(60000);
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>") +
                              QRegularExpression::escape(word) + QStringLiteral("</word>"));
  const auto match = re.match(out);
  return match.hasMatch() ? QPointF(match.captured(1).toDouble(), match.captured(2).toDouble())
                          : QPointF(-1, -1);
}

}  // namespace

class TestFormsDialog : public QObject {
  Q_OBJECT

  test::WindowFixture f;
  std::int64_t first_ = 0;
  std::int64_t second_ = 0;

  FormsDialog* open_forms() {
    f.window->findChild<QPushButton*>(QStringLiteral("btn_school_form"))->click();
    auto* dialog = f.window->findChild<FormsDialog*>();
    if (dialog == nullptr) qFatal("the forms did not open");
    dialog->set_offsets_file(f.dir->file(QStringLiteral("offsets.ini")));
    return dialog;
  }
  template <class T>
  T* in(FormsDialog* dialog, const char* name) {
    return test::child<T>(dialog, name);
  }

 private slots:
  void init() {
    f.prepare();
    const auto class_id = test::add_class_row("4年2組", "小学校", "佐藤");
    first_ = test::add_student_row(class_id, 1, "青木 一郎");
    second_ = test::add_student_row(class_id, 2, "井上 花子");
    test::add_remark_row(first_, "1学期", "国語", "一学期は音読をがんばりました。");
    test::add_remark_row(first_, "2学期", "国語", "二学期は詩を書きました。");
    test::add_remark_row(second_, "1学期", "国語", "物語の感想を書きました。");
    test::add_remark_row(second_, "2学期", "国語", "発表の声が大きくなりました。");
    save_form(test::data(), small_form());
    f.open();
  }

  void cleanup() {
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The form kept in the data file opens with the class in roster order, page by page.
  void the_preview_turns_the_pages() {
    FormsDialog* dialog = open_forms();
    QCOMPARE(in<QListWidget>(dialog, "list_forms")->count(), 1);
    QCOMPARE(in<QLabel>(dialog, "lbl_page")->text(), QStringLiteral("1 / 2　1番 青木 一郎"));
    const QImage first = in<FormPreview>(dialog, "form_preview")->page();
    QVERIFY(!first.isNull());
    in<QPushButton>(dialog, "btn_next_page")->click();
    QCOMPARE(in<QLabel>(dialog, "lbl_page")->text(), QStringLiteral("2 / 2　2番 井上 花子"));
    QVERIFY(in<FormPreview>(dialog, "form_preview")->page() != first);
    in<QPushButton>(dialog, "btn_next_page")->click();
    QCOMPARE(dialog->page(), 1);
  }

  void pdf_of_the_class_data() {
    QTest::addColumn<bool>("this_term");
    QTest::addColumn<bool>("only_second");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("the whole card")
        << false << false
        << QStringList{"青木一郎一学期は音読をがんばりました。二学期は詩を書きました。",
                       "井上花子物語の感想を書きました。発表の声が大きくなりました。"};
    // The top bar's term is the first: only its boxes, for a sheet already printed with the rest.
    QTest::newRow("this term only") << true << false
                                    << QStringList{"一学期は音読をがんばりました。",
                                                   "物語の感想を書きました。"};
    QTest::newRow("one student")
        << false << true
        << QStringList{"井上花子物語の感想を書きました。発表の声が大きくなりました。"};
  }

  void pdf_of_the_class() {
    QFETCH(bool, this_term);
    QFETCH(bool, only_second);
    QFETCH(QStringList, expected);
    FormsDialog* dialog = open_forms();
    in<QCheckBox>(dialog, "check_this_term")->setChecked(this_term);
    if (only_second) in<QListWidget>(dialog, "list_students")->item(0)->setCheckState(Qt::Unchecked);
    const QString pdf = f.dir->file(QStringLiteral("4年2組.pdf"));
    f.desktop->paths = {pdf};
    in<QPushButton>(dialog, "btn_form_pdf")->click();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("完了"));
    QVERIFY(QFile::exists(pdf));
    QCOMPARE(f.desktop->opened_paths, QStringList{pdf});
    const QStringList pages = pdf_pages(pdf);
    if (pages.isEmpty()) QSKIP("poppler-utils is not here to read the PDF back");
    QCOMPARE(pages, expected);
  }

  // Before printing: an empty remark and a remark too long for its box are listed; the teacher
  // prints anyway or opens that student in the editor.
  void the_list_before_printing() {
    test::sql(QStringLiteral("UPDATE shoken_records SET final_text = '' WHERE student_id = %1 AND "
                             "term = '2学期'")
                  .arg(second_));
    test::sql(QStringLiteral("UPDATE shoken_records SET final_text = '%1' WHERE student_id = %2 "
                             "AND term = '1学期'")
                  .arg(QString(1500, QChar(0x3042)))
                  .arg(first_));
    FormsDialog* dialog = open_forms();
    const QString pdf = f.dir->file(QStringLiteral("list.pdf"));
    in<QPushButton>(dialog, "btn_form_pdf")->click();
    auto* problems = in<QListWidget>(dialog, "list_problems");
    QVERIFY(in<QGroupBox>(dialog, "group_problems")->isVisible());
    QStringList listed;
    for (int i = 0; i < problems->count(); ++i) listed << problems->item(i)->text();
    QCOMPARE(listed, (QStringList{"1番 青木 一郎：国語・1学期：入りきりません",
                                  "2番 井上 花子：国語・2学期の所見がありません"}));
    f.desktop->paths = {pdf};
    in<QPushButton>(dialog, "btn_print_anyway")->click();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("完了"));
    QVERIFY(QFile::exists(pdf));
    QVERIFY(!in<QGroupBox>(dialog, "group_problems")->isVisible());

    // Again, then to the editor on the second student.
    in<QPushButton>(dialog, "btn_form_pdf")->click();
    problems->setCurrentRow(1);
    QSignalSpy opened(f.window->findChild<SchoolFormPanel*>(), &SchoolFormPanel::studentRequested);
    in<QPushButton>(dialog, "btn_open_problem")->click();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().first().toLongLong(), second_);
    QVERIFY(!dialog->isVisible());
  }

  // The marks' page to the printer, how far they landed, and every later print on that printer
  // moved back by as much; the PDF file never moves.
  void the_printer_offset() {
    FormsDialog* dialog = open_forms();
    const QString plain = f.dir->file(QStringLiteral("plain.pdf"));
    f.desktop->printers = {plain};
    in<QPushButton>(dialog, "btn_print_form")->click();
    QCOMPARE(f.desktop->take_box().text, QStringLiteral("2人分を印刷しました。"));

    const QString marks = f.dir->file(QStringLiteral("marks.pdf"));
    f.desktop->printers = {marks};
    in<QPushButton>(dialog, "btn_align")->click();
    QVERIFY(QFile::exists(marks));
    QVERIFY(in<QWidget>(dialog, "align_row")->isVisible());
    in<QDoubleSpinBox>(dialog, "spin_landed_x")->setValue(2.0);
    in<QDoubleSpinBox>(dialog, "spin_landed_y")->setValue(-1.5);
    in<QPushButton>(dialog, "btn_save_offset")->click();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("完了"));
    QCOMPARE(PrinterOffsets(f.dir->file(QStringLiteral("offsets.ini"))).landed(QString()),
             QPointF(2.0, -1.5));

    const QString moved = f.dir->file(QStringLiteral("moved.pdf"));
    f.desktop->printers = {moved};
    in<QPushButton>(dialog, "btn_print_form")->click();
    f.desktop->take_box();
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      QSKIP("poppler-utils is not here to read the PDF back");
    const QPointF before = word_at(plain, QStringLiteral("青木"));
    const QPointF after = word_at(moved, QStringLiteral("青木"));
    QVERIFY(before.x() >= 0 && after.x() >= 0);
    constexpr double POINTS_PER_MM = 72 / 25.4;
    QVERIFY2(qAbs((after.x() - before.x()) / POINTS_PER_MM + 2.0) < 0.3,
             qPrintable(QString::number(after.x() - before.x())));
    QVERIFY2(qAbs((after.y() - before.y()) / POINTS_PER_MM - 1.5) < 0.3,
             qPrintable(QString::number(after.y() - before.y())));
  }

  // Forms are shared as files: written out, read in by another teacher, and a file that is not
  // one changes nothing.
  void forms_go_out_and_come_in() {
    FormsDialog* dialog = open_forms();
    const QString out = f.dir->file(QStringLiteral("学校の様式"));
    f.desktop->paths = {out};
    in<QPushButton>(dialog, "btn_export_form")->click();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("完了"));
    const FormRead back = read_form_file(out + FORM_FILE_SUFFIX);
    QVERIFY2(back.form, qPrintable(back.error));
    QCOMPARE(*back.form, small_form());

    const QString example = examples_folder() + QLatin1Char('/') + ELEMENTARY_EXAMPLE_FILE;
    f.desktop->paths = {example};
    in<QPushButton>(dialog, "btn_import_form")->click();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("完了"));
    QCOMPARE(in<QListWidget>(dialog, "list_forms")->count(), 2);
    QCOMPARE(in<QListWidget>(dialog, "list_forms")->currentItem()->text(),
             elementary_a4_example().name);

    QFile broken(f.dir->file(QStringLiteral("broken") + FORM_FILE_SUFFIX));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("{\"format\": \"fumidori-form\", \"version\": 99}");
    broken.close();
    f.desktop->paths = {broken.fileName()};
    in<QPushButton>(dialog, "btn_import_form")->click();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.contains(QStringLiteral("新しい版のプログラムで作られた様式です")),
             qPrintable(box.text));
    QCOMPARE(stored_forms(test::data()).size(), 2);

    f.desktop->answers = {true};
    in<QPushButton>(dialog, "btn_remove_form")->click();
    f.desktop->take_box();
    QCOMPARE(stored_forms(test::data()).size(), 1);
  }

  // While another program holds the data file the forms print, and none is read in or taken out.
  void a_read_only_file_prints() {
    f.window->session().set_writable(false);
    FormsDialog* dialog = open_forms();
    QVERIFY(!in<QPushButton>(dialog, "btn_import_form")->isEnabled());
    QVERIFY(!in<QPushButton>(dialog, "btn_remove_form")->isEnabled());
    QVERIFY(in<QPushButton>(dialog, "btn_form_pdf")->isEnabled());
    QVERIFY(in<QPushButton>(dialog, "btn_print_form")->isEnabled());
    QVERIFY(in<QPushButton>(dialog, "btn_export_form")->isEnabled());
  }

  // The designer opens on the chosen form with the class's names; what it saves is kept.
  void the_designer_saves_into_the_data_file() {
    FormsDialog* dialog = open_forms();
    FormDesigner* designer = dialog->design_form();
    QVERIFY(designer != nullptr);
    QVERIFY(designer->isVisible());
    PrintForm changed = designer->form();
    QCOMPARE(changed, small_form());
    changed.name = QStringLiteral("直した様式");
    emit designer->saveRequested(changed);
    QVERIFY(!designer->changed());
    const QList<StoredForm> stored = stored_forms(test::data());
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().name, QStringLiteral("直した様式"));
    QCOMPARE(in<QListWidget>(dialog, "list_forms")->item(0)->text(), QStringLiteral("直した様式"));
    // The live preview draws the chosen student's texts on the canvas without a failure.
    designer->grab();
    designer->close();
  }
};

FUMIDORI_TEST_MAIN(TestFormsDialog)
#include "test_forms_dialog.moc"
