#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/theme.h"
#include "review/look_alike.h"
#include "support/window_fixture.h"

using namespace fumidori;
using namespace fumidori::test;

namespace {

const QString BASE = QStringLiteral(
    "運動会では応援団として最後まで粘り強く取り組み、学級のみんなを励ましました。"
    "係の仕事にも責任をもって取り組みました。");

}  // namespace

class TestReview : public QObject {
  Q_OBJECT

  WindowFixture f;
  MainWindow* w() { return f.window.get(); }

 private slots:
  void initTestCase() { setup_application_look(); }

  void pairs_of_remarks_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("how");  // "run": 20 or more in a row; "similar": trigrams; "no"
    QTest::newRow("identical") << BASE << BASE << "run";
    // Neither side of the line break reaches 20 characters; together they do.
    QTest::newRow("a 20-character run split by a line break")
        << QStringLiteral("音楽会では、最後まで粘り強く\n取り組み学級のみんなを励ましました。鍵盤ハーモニカを")
        << QStringLiteral("算数では図を使って考え、最後まで粘り強く取り組み学級のみんなを励ましました姿が")
        << "run";
    QTest::newRow("reworded but similar")
        << QStringLiteral("毎日の音読に意欲的に取り組み、登場人物の気持ちを考えながら読むことができました。")
        << QStringLiteral("毎日、音読に意欲的に取り組み、登場人物の心情を考えながら読むことができました。")
        << "similar";
    QTest::newRow("unrelated")
        << BASE
        << QStringLiteral("理科の実験では、予想を立ててから観察し、結果を分かりやすくノートにまとめました。")
        << "no";
    QTest::newRow("empty") << QString() << BASE << "no";
  }
  void pairs_of_remarks() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, how);
    const Likeness measured = compare_remarks(a, b);
    QCOMPARE(measured.look_alike(), how != "no");
    const auto run = compact_text(measured.shared).size();
    if (how == "run") QVERIFY(run >= size_t(LOOK_ALIKE_RUN));
    if (how == "similar") {
      QVERIFY(run < size_t(LOOK_ALIKE_RUN));
      QVERIFY(measured.jaccard >= LOOK_ALIKE_JACCARD);
      QVERIFY(likeness_text(measured).endsWith(QStringLiteral("（文字の重なり 67%）")));
    }
    // The index finds the same, from either side.
    LookAlikeIndex index;
    index.reset({{1, QStringLiteral("1番 青木"), b}});
    QCOMPARE(index.closest(a).has_value(), how != "no");
    index.reset({{1, QStringLiteral("1番 青木"), a}});
    QCOMPARE(index.closest(b).has_value(), how != "no");
  }

  void the_closest_is_named() {
    LookAlikeIndex index;
    index.reset({{1, QStringLiteral("1番 青木"), BASE.left(30) + QStringLiteral("ほかの話題です。")},
                 {2, QStringLiteral("2番 井上"), BASE},
                 {3, QStringLiteral("3番 上田"), QStringLiteral("短い")}});
    const auto closest = index.closest(BASE + QStringLiteral("。"));
    QVERIFY(closest);
    QCOMPARE(index.remarks()[closest->index].label, QStringLiteral("2番 井上"));
    QVERIFY(likeness_text(*closest).endsWith(
        QStringLiteral("（同じ文が%1文字）").arg(compact_text(BASE).size())));
  }

  // The line under the expression check follows every change of the text and names the student.
  void the_live_line_in_the_window() {
    f.prepare();
    const auto c = add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    const auto s1 = add_student_row(c, 3, QStringLiteral("山田花子"));
    add_student_row(c, 4, QStringLiteral("青木"));
    add_remark_row(s1, QStringLiteral("1学期"), QStringLiteral("国語"), BASE);
    f.open();
    choose(w()->combo_student, 1);
    QVERIFY(w()->lbl_look_alike->isHidden());
    commit_input_method(w()->text_shoken, QStringLiteral("図工では、最後まで粘り強く取り組み、学級のみんなを励ましました。"));
    QVERIFY(w()->lbl_look_alike->isVisible());
    QVERIFY2(w()->lbl_look_alike->text().startsWith(
                 QStringLiteral("🔁 似ている所見: 3番 山田花子「最後まで粘り強く取り組み")),
             qPrintable(w()->lbl_look_alike->text()));
    w()->text_shoken->selectAll();
    type_keys(w()->text_shoken, QStringLiteral("別"));
    QVERIFY(w()->lbl_look_alike->isHidden());
    // The student's own saved remark is not a look-alike of itself.
    f.desktop->answers = {true};
    choose(w()->combo_student, 0);
    f.desktop->take_box();
    QCOMPARE(w()->text_shoken->toPlainText(), BASE);
    QVERIFY(w()->lbl_look_alike->isHidden());
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  void the_list_of_pairs_opens_a_student() {
    f.prepare();
    const auto c = add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    const auto s1 = add_student_row(c, 1, QStringLiteral("青木"));
    add_student_row(c, 2, QStringLiteral("井上"));
    const auto s3 = add_student_row(c, 3, QStringLiteral("上田"));
    add_remark_row(s1, QStringLiteral("1学期"), QStringLiteral("国語"), BASE);
    add_remark_row(s3, QStringLiteral("1学期"), QStringLiteral("国語"), BASE + QStringLiteral("さらに"));
    f.open();
    choose(w()->combo_student, 1);
    commit_input_method(w()->text_shoken, QStringLiteral("まだ保存していない文"));
    w()->btn_look_alikes->click();
    auto* dialog = w()->findChild<QDialog*>(QStringLiteral("look_alike_dialog"));
    QVERIFY(dialog);
    auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("tree_look_alikes"));
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("3番 上田"));
    QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("1番 青木"));
    QVERIFY(tree->topLevelItem(0)->text(2).contains(QStringLiteral("同じ文が")));
    // Opening goes through the guard: "no" keeps the unsaved text.
    f.desktop->answers = {false};
    dialog->findChild<QPushButton*>(QStringLiteral("btn_open_look_alike"))->click();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("確認"));
    QCOMPARE(w()->combo_student->currentIndex(), 1);
    QCOMPARE(w()->text_shoken->toPlainText(), QStringLiteral("まだ保存していない文"));
    f.desktop->answers = {true};
    dialog->findChild<QPushButton*>(QStringLiteral("btn_open_look_alike"))->click();
    f.desktop->take_box();
    QCOMPARE(w()->combo_student->currentIndex(), 2);
    dialog->close();

    // Another subject has none: a box says so.
    choose(w()->combo_subject, 1);
    w()->btn_look_alikes->click();
    QCOMPARE(f.desktop->take_box().text,
             QStringLiteral("このクラスの（1学期・社会）に、似ている所見はありません。"));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }
};

QTEST_MAIN(TestReview)
#include "test_review.moc"
