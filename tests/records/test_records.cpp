#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <random>

#include "domain/domain.h"
#include "platform/mecab_dictionary.h"
#include "records/plain_style.h"
#include "records/record_texts.h"
#include "records/ui/record_view.h"
#include "store/backup_queue.h"
#include "store/backups.h"
#include "store/database.h"
#include "store/restore.h"
#include "support/window_fixture.h"
#include "support/workbook_reader.h"
#include "support/workdir.h"
#include "ui/theme.h"
#include "years/school_year.h"

using namespace fumidori;
using test::child;

namespace {

// The field's page of the view: its proposal, its check line and its count.
struct Page {
  QPlainTextEdit* text;
  QLabel* checks;
  QLabel* count;
};
Page page(RecordView* view, int index) {
  auto* tabs = child<QTabWidget>(view, "tabs_record_fields");
  QWidget* w = tabs->widget(index);
  return {child<QPlainTextEdit>(w, "text_record"), child<QLabel>(w, "lbl_record_checks"),
          child<QLabel>(w, "lbl_record_count")};
}

void click(QWidget* root, const char* name) {
  QTest::mouseClick(child<QPushButton>(root, name), Qt::LeftButton);
}

}  // namespace

class TestRecords : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { setup_application_look(); }

  // Polite endings turned plain by each conjugation class and sound change, or left as written
  // and marked where no rule converts them honestly.
  void plain_style_data() {
    QTest::addColumn<QString>("polite");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<int>("marked");
    const auto row = [](const char* name, const char* polite, const char* plain, int marked = 0) {
      QTest::newRow(name) << QString::fromUtf8(polite) << QString::fromUtf8(plain) << marked;
    };
    row("カ行イ音便", "丁寧に書きました。", "丁寧に書いた。");
    row("ガ行", "二十五メートル泳ぎました。", "二十五メートル泳いだ。");
    row("マ行", "物語を読みました。", "物語を読んだ。");
    row("ラ行", "最後まで頑張りました。", "最後まで頑張った。");
    row("カ行促音便", "遠足に行きました。", "遠足に行った。");
    row("ワ行促音便", "友達と助け合いました。", "友達と助け合った。");
    row("一段", "星を見ました。", "星を見た。");
    row("サ変", "進んで発表しました。", "進んで発表した。");
    row("カ変", "毎朝早く来ました。", "毎朝早く来た。");
    row("ています", "係の仕事に取り組んでいます。", "係の仕事に取り組んでいる。");
    row("ていました", "友達と遊んでいました。", "友達と遊んでいた。");
    row("ます", "毎日音読を続けます。", "毎日音読を続ける。");
    row("ません", "宿題を忘れません。", "宿題を忘れない。");
    row("ませんでした", "最初はできませんでした。", "最初はできなかった。");
    row("五段のませんでした", "弱音を吐きませんでした。", "弱音を吐かなかった。");
    row("です", "クラスの中心です。", "クラスの中心である。");
    row("でした", "とても静かでした。", "とても静かであった。");
    row("形容詞＋です", "発表が楽しかったです。", "発表が楽しかった。");
    row("形容詞の今", "字がとても美しいです。", "字がとても美しい。");
    row("でしょう", "大きく伸びるでしょう。", "大きく伸びるであろう。");
    row("名詞でしょう", "来学期の目標でしょう。", "来学期の目標であろう。");
    row("てくれました", "低学年の世話を手伝ってくれました。", "低学年の世話を手伝った。");
    row("であげました", "友達に本を読んであげました。", "友達に本を読んだ。");
    row("文中のます", "練習しましたが、本番では緊張しました。", "練習したが、本番では緊張した。");
    row("二つの文と改行", "よく書きました。\n丁寧です。", "よく書いた。\n丁寧である。");
    row("もう常体", "計算が速くなった。", "計算が速くなった。");
    row("ましょう", "一緒に頑張りましょう。", "一緒に頑張りましょう。", 1);
    row("てください", "ご家庭でもほめてください。", "ご家庭でもほめてください。", 1);
    row("と思います", "よく頑張ったと思います。", "よく頑張ったと思います。", 1);
    row("さんが主語", "花子さんが発表しました。", "花子さんが発表しました。", 1);
    row("おうちの方", "おうちの方にも見せました。", "おうちの方にも見せました。", 1);
    row("いただく", "感想をいただきました。", "感想をいただきました。", 1);
    row("一文だけ印", "よく書きました。一緒に頑張りましょう。",
        "よく書いた。一緒に頑張りましょう。", 1);
    // ある, the adjective-like auxiliaries, humble verbs and the conditional.
    row("ありません", "時間がありません。", "時間がない。");
    row("ありませんでした", "迷いはありませんでした。", "迷いはなかった。");
    row("ではありません", "運動は好きではありません。", "運動は好きではない。");
    row("たいです", "もっと本を読みたいです。", "もっと本を読みたい。");
    row("らしいです", "家でも練習しているらしいです。", "家でも練習しているらしい。");
    row("たかったです", "最後まで走りたかったです。", "最後まで走りたかった。");
    row("しております", "毎日練習しております。", "毎日練習している。");
    row("しておりました", "静かに待っておりました。", "静かに待っていた。");
    row("まいりました", "大きく成長してまいりました。", "大きく成長してきた。");
    row("いたしました", "係を担当いたしました。", "係を担当した。");
    row("ましたら", "発表しましたら、拍手が起きました。", "発表したら、拍手が起きた。");
    row("読みましたら", "本を読みましたら、感想を書きました。", "本を読んだら、感想を書いた。");
    row("でしたら", "雨でしたら、中止です。", "雨であったら、中止である。");
    row("ございます", "ありがとうございます。", "ありがとうございます。", 1);
    row("いらっしゃいます", "先生がいらっしゃいます。", "先生がいらっしゃいます。", 1);
    // Quoted speech stays as the child said it, and its 。 ends no sentence.
    row("引用", "「楽しかったです。」と話していました。", "「楽しかったです。」と話していた。");
    row("引用の中のお願い", "「見てください。」と呼びかけました。",
        "「見てください。」と呼びかけた。");
  }
  void plain_style() {
    QFETCH(QString, polite);
    QFETCH(QString, plain);
    QFETCH(int, marked);
    try {
      const PlainStyleResult result = to_plain_style(polite);
      QCOMPARE(result.text, plain);
      QCOMPARE(result.marked(), marked);
    } catch (const MorphologyError& e) {
      QFAIL(qPrintable(e.reason()));
    }
  }

  // What the rules do not know is left as written and marked with its reason, never guessed: a
  // sentence-final particle or a question after です・ます, and a ワ行 verb whose past the verb
  // itself decides. Near cases that the rules do know keep converting.
  void what_the_rules_do_not_know_is_marked_data() {
    QTest::addColumn<QString>("polite");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("reason");  // empty: converted, not marked
    const auto row = [](const char* name, const char* polite, const char* plain,
                        const char* reason = "") {
      QTest::newRow(name) << QString::fromUtf8(polite) << QString::fromUtf8(plain)
                          << QString::fromUtf8(reason);
    };
    const auto kept = [&](const char* name, const char* polite, const char* reason) {
      row(name, polite, polite, reason);
    };
    kept("ましたね", "とても上手に書けましたね。", "「〜ね」は話しかける言い方です");
    kept("ですね", "字がきれいですね。", "「〜ね」は話しかける言い方です");
    kept("ましたよ", "よく頑張りましたよ。", "「〜よ」は話しかける言い方です");
    kept("でしたよね", "立派でしたよね。", "「〜よね」は話しかける言い方です");
    kept("ですわ", "きれいですわ。", "「〜わ」は話しかける言い方です");
    kept("ましたな", "よく頑張りましたな。", "「〜な」は話しかける言い方です");
    kept("ましたかな", "できましたかな。", "「〜かな」は問いかけです");
    kept("形容詞＋ですね", "楽しかったですね。", "「〜ね」は話しかける言い方です");
    kept("ですからね", "上手ですからね。", "「〜ね」は話しかける言い方です");
    kept("文中のね", "上手ですね、とほめられました。", "「〜ね」は話しかける言い方です");
    kept("ませんか", "考えてみませんか。", "「〜か」は問いかけです");
    kept("ですか", "これは何ですか。", "「〜か」は問いかけです");
    kept("ますか？", "知っていますか？", "「〜か」は問いかけです");
    kept("でしょうか", "伸びるでしょうか。", "「〜か」は問いかけです");
    kept("ましょうか", "一緒に読みましょうか。", "「〜ましょう」は呼びかけです");
    kept("問いました", "問いました。", "「問う」の過去形は自動で直せません");
    kept("請いました", "許しを請いました。", "「請う」の過去形は自動で直せません");
    kept("訪いました", "友を訪いました。", "「訪う」の過去形は自動で直せません");
    row("一文だけ印", "よく書きました。上手でしたね。", "よく書いた。上手でしたね。",
        "「〜ね」は話しかける言い方です");
    // What converts correctly stays converted.
    row("ワ行促音便", "友達と話し合いました。", "友達と話し合った。");
    row("言いました", "自分の考えを言いました。", "自分の考えを言った。");
    row("乞いました", "教えを乞いました。", "教えを乞うた。");
    row("問いません", "結果を問いません。", "結果を問わない。");
    row("もう常体のね", "よく頑張ったね。", "よく頑張ったね。");
    row("引用の中のね", "「できたね。」と喜び合いました。", "「できたね。」と喜び合った。");
    row("文中のか", "できるかどうか試しました。", "できるかどうか試した。");
  }
  void what_the_rules_do_not_know_is_marked() {
    QFETCH(QString, polite);
    QFETCH(QString, plain);
    QFETCH(QString, reason);
    try {
      const PlainStyleResult result = to_plain_style(polite);
      QCOMPARE(result.text, plain);
      QStringList reasons;
      for (const StyledSentence& s : result.sentences) {
        if (!s.marked.isEmpty()) reasons << s.marked;
      }
      QCOMPARE(reasons, reason.isEmpty() ? QStringList() : QStringList{reason});
    } catch (const MorphologyError& e) {
      QFAIL(qPrintable(e.reason()));
    }
  }

  // A missing or damaged dictionary is said in the teacher's words; the next use opens it again.
  void a_missing_or_damaged_dictionary_is_reported() {
    QTemporaryDir dir;
    const auto reason_for = [&](const QString& folder) {
      use_dictionary_folder(folder);
      try {
        to_plain_style(QStringLiteral("書きました。"));
      } catch (const MorphologyError& e) {
        return e.reason();
      }
      return QString();
    };
    QVERIFY(reason_for(dir.filePath(QStringLiteral("ない")))
                .startsWith(QStringLiteral("文の解析に使う辞書が見つかりません")));
    for (const char* name : {"sys.dic", "matrix.bin", "char.bin", "unk.dic", "dicrc"}) {
      QFile file(dir.filePath(QString::fromLatin1(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("not a dictionary");
    }
    QVERIFY(reason_for(dir.path())
                .startsWith(QStringLiteral(
                    "文の解析に使う辞書を開けませんでした。辞書が壊れているおそれがあります。")));
    // The real dictionary with its main file's header kept and the rest noise: it opens, but
    // reads nothing as it should.
    QTemporaryDir noisy;
    const QDir real(mecab_dictionary_folder());
    for (const char* name : {"sys.dic", "matrix.bin", "char.bin", "unk.dic", "dicrc"}) {
      QVERIFY(QFile::copy(real.filePath(QString::fromLatin1(name)),
                          noisy.filePath(QString::fromLatin1(name))));
    }
    {
      QFile main(noisy.filePath(QStringLiteral("sys.dic")));
      QVERIFY(main.open(QIODevice::ReadWrite));
      QByteArray bytes = main.readAll();
      std::mt19937 noise(1);
      for (qsizetype i = 100; i < bytes.size(); ++i) bytes[i] = static_cast<char>(noise());
      main.seek(0);
      main.write(bytes);
    }
    for (int twice = 0; twice < 2; ++twice) {
      const QString reason = reason_for(noisy.path());
      QVERIFY2(reason.startsWith(QStringLiteral("文の解析に使う辞書が壊れているおそれがあります")),
               qPrintable(reason));
    }
    use_dictionary_folder(QString());
    QCOMPARE(to_plain_style(QStringLiteral("書きました。")).text, QStringLiteral("書いた。"));
  }

  void record_fields_per_school_type() {
    QStringList elementary;
    for (const RecordField& field : record_fields(SCHOOL_ELEMENTARY)) elementary << field.name;
    QCOMPARE(elementary,
             (QStringList{"総合所見及び指導上参考となる諸事項", "総合的な学習の時間の記録",
                          "特別の教科 道徳", "外国語活動の記録"}));
    QCOMPARE(record_fields(SCHOOL_JUNIOR_HIGH).size(), 3);
    QCOMPARE(
        record_fields(SCHOOL_JUNIOR_HIGH).first().subjects,
        (QStringList{"総合所見（生活・行動面）", "特別活動（係・生徒会・行事）", "部活動の記録"}));
    // Every subject named is one of the school type's.
    for (const QString& school : {SCHOOL_ELEMENTARY, SCHOOL_JUNIOR_HIGH}) {
      for (const RecordField& field : record_fields(school)) {
        for (const QString& subject : field.subjects)
          QVERIFY2(subjects_for(school).contains(subject), qPrintable(subject));
      }
    }
    QCOMPARE(school_year_of(QDate(2027, 3, 31)), 2026);
    QCOMPARE(school_year_of(QDate(2027, 4, 1)), 2027);
  }

  void points_one_per_sentence() {
    QCOMPARE(as_points(QStringLiteral("よく書いた。丁寧である。\n・もう点\n\n最後")),
             QStringLiteral("・よく書いた。\n・丁寧である。\n・もう点\n・最後"));
    QCOMPARE(as_points(QString()), QString());
    QCOMPARE(as_points(QStringLiteral("「できた！やった。」と喜んだ。次も頑張る。")),
             QStringLiteral("・「できた！やった。」と喜んだ。\n・次も頑張る。"));
    // A bracket left open does not swallow the next line.
    QCOMPARE(as_points(QStringLiteral("「できた。\n次も頑張る。")),
             QStringLiteral("・「できた。\n・次も頑張る。"));
  }

  // The terms' remarks that feed a field, and the record text kept per student, year and field in
  // a table made the first time (a data file from before has none), gone with its student.
  void record_texts_are_kept() {
    test::WorkDir dir;
    init_db(test::data());
    const auto c = test::add_class_row("6年1組", "小学校", "山田");
    const auto s = test::add_student_row(c, 1, "青木");
    test::add_remark_row(s, "1学期", "総合所見", "一学期の所見です。");
    test::add_remark_row(s, "3学期", "特別活動", "係を務めました。");
    test::add_remark_row(s, "2学期", "総合所見", "\u3000");  // blank: left out
    test::add_remark_row(s, "2学期", "国語", "ほかの教科");
    const RecordField general = record_fields(SCHOOL_ELEMENTARY).first();
    QStringList fed;
    for (const FeedingRemark& r : feeding_remarks(test::data(), s, general))
      fed << r.term + r.subject + r.text;
    QCOMPARE(fed,
             (QStringList{"1学期総合所見一学期の所見です。", "3学期特別活動係を務めました。"}));

    QCOMPARE(load_record_text(test::data(), s, 2026, general.name), std::optional<QString>());
    save_record_text(test::data(), s, 2026, general.name, QStringLiteral("・一学期の所見である。"));
    save_record_text(test::data(), s, 2026, general.name, QStringLiteral("・書き直した。"));
    save_record_text(test::data(), s, 2025, general.name, QStringLiteral("前の年"));
    QCOMPARE(load_record_text(test::data(), s, 2026, general.name),
             std::optional<QString>(QStringLiteral("・書き直した。")));
    QCOMPARE(test::sql_column("SELECT count(*) FROM record_texts"), QStringList{"2"});
    BackupQueue::instance().wait_idle();
    QVERIFY(!dir.backups().filter("_save_").isEmpty());
    test::sql(QStringLiteral("DELETE FROM students"));
    QCOMPARE(load_record_text(test::data(), s, 2026, general.name), std::optional<QString>());
  }

  // A copy taken while record texts exist brings them back on restore, and a copy from before
  // the table existed restores to a file where the next save makes it again.
  void record_texts_travel_with_restore() {
    test::WorkDir dir;
    init_db(test::data());
    const QString before_table = dir.file("before.db");
    copy_database(test::data().path(), before_table, false);
    const auto s = test::add_student_row(test::add_class_row("1組", "小学校", "林"), 1, "林");
    save_record_text(test::data(), s, 2026, "道徳", "最初の文。");
    const QString with_text = dir.file("with_text.db");
    copy_database(test::data().path(), with_text, false);
    save_record_text(test::data(), s, 2026, "道徳", "後の文。");
    BackupQueue::instance().wait_idle();
    QCOMPARE(replace_data_file(test::data(), with_text), std::optional<QString>());
    QCOMPARE(load_record_text(test::data(), s, 2026, "道徳"), std::optional<QString>("最初の文。"));
    QCOMPARE(replace_data_file(test::data(), before_table), std::optional<QString>());
    QCOMPARE(load_record_text(test::data(), s, 2026, "道徳"), std::optional<QString>());
    const auto again = test::add_student_row(test::add_class_row("1組", "小学校", "林"), 1, "林");
    save_record_text(test::data(), again, 2026, "道徳", "新しい文。");
    QCOMPARE(load_record_text(test::data(), again, 2026, "道徳"),
             std::optional<QString>("新しい文。"));
    BackupQueue::instance().wait_idle();
  }

  // The view of a class: a proposal from a student's three terms in plain style, the sentence
  // that cannot be converted marked, the field's frame from the master tab, points, the text kept
  // and shown again instead of a proposal, an edit not saved caught on leaving, the style
  // setting, and the workbook of the kept texts read back.
  void the_record_view() {
    test::WindowFixture f;
    f.prepare();
    const auto c = test::add_class_row("6年1組", "小学校", "山田");
    const auto aoki = test::add_student_row(c, 1, "青木 一郎");
    const auto inoue = test::add_student_row(c, 2, "井上 花子");
    test::add_remark_row(aoki, "1学期", "総合所見", "毎朝元気にあいさつをしました。");
    test::add_remark_row(aoki, "1学期", "特別活動", "運動会で応援団長を務めました。");
    test::add_remark_row(aoki, "2学期", "総合所見", "係の仕事に責任をもって取り組んでいます。");
    test::add_remark_row(aoki, "3学期", "総合所見", "ご家庭でも励ましてください。");
    test::add_remark_row(aoki, "2学期", "道徳", "友達の考えを聞いて、自分の考えを深めました。");
    test::add_remark_row(inoue, "1学期", "総合所見", "本をよく読みます。");
    f.open();

    // The school sets the field's frame on the master tab.
    f.window->show_master_tab();
    auto* frames = child<QTableWidget>(f.window.get(), "table_record_frames");
    int general_row = -1;
    for (int row = 0; row < frames->rowCount(); ++row) {
      if (frames->item(row, 0)->text() == SCHOOL_ELEMENTARY &&
          frames->item(row, 1)->text() == QStringLiteral("総合所見及び指導上参考となる諸事項"))
        general_row = row;
    }
    QVERIFY(general_row >= 0);
    frames->item(general_row, 2)->setText(QStringLiteral("２０"));
    frames->item(general_row, 3)->setText(QStringLiteral("3"));
    QCOMPARE(read_config(test::data(), RECORD_FRAMES_KEY),
             std::optional<QString>(
                 QStringLiteral("{\"小学校\":{\"総合所見及び指導上参考となる諸事項\":[20,3]}}")));

    auto* panel = child<RecordsPanel>(f.window.get());
    RecordView* view = panel->open_records();
    QVERIFY(view);
    auto* students = child<QListWidget>(view, "list_record_students");
    QCOMPARE(students->count(), 2);
    QCOMPARE(students->currentRow(), 0);
    Page general = page(view, 0);
    const QString proposal = QStringLiteral(
        "毎朝元気にあいさつをした。\n運動会で応援団長を務めた。\n"
        "係の仕事に責任をもって取り組んでいる。\nご家庭でも励ましてください。");
    QCOMPARE(general.text->toPlainText(), proposal);
    QVERIFY(general.checks->isVisible());
    QVERIFY(general.checks->text().contains(QStringLiteral("1 つ")));
    QVERIFY(general.checks->text().contains(QStringLiteral("ご家庭")));
    const auto marks = general.text->extraSelections();
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks[0].cursor.selectedText(), QStringLiteral("ご家庭でも励ましてください。"));
    // Four lines of up to 19 characters: one more than the frame holds.
    QVERIFY2(general.count->text().contains(QStringLiteral("枠: 4 / 3 行")),
             qPrintable(general.count->text()));
    QCOMPARE(page(view, 2).text->toPlainText(),
             QStringLiteral("友達の考えを聞いて、自分の考えを深めた。"));
    QCOMPARE(page(view, 1).text->toPlainText(), QString());  // no remark feeds it

    // The teacher rewrites the marked sentence (an input-method commit), makes points and saves.
    QTextCursor end(general.text->document());
    end.movePosition(QTextCursor::End);
    end.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    general.text->setTextCursor(end);
    test::commit_input_method(general.text, QStringLiteral("家庭でも励まされていた。"));
    QVERIFY(general.checks->isHidden());
    QVERIFY(general.text->extraSelections().isEmpty());
    click(general.text->parentWidget(), "btn_record_points");
    const QString points = QStringLiteral(
        "・毎朝元気にあいさつをした。\n・運動会で応援団長を務めた。\n"
        "・係の仕事に責任をもって取り組んでいる。\n・家庭でも励まされていた。");
    QCOMPARE(general.text->toPlainText(), points);
    click(view, "btn_record_save");
    const int year = school_year_of(QDate::currentDate());
    QCOMPARE(view->school_year(), year);
    QCOMPARE(load_record_text(test::data(), aoki, year, "総合所見及び指導上参考となる諸事項"),
             std::optional<QString>(points));
    QCOMPARE(load_record_text(test::data(), aoki, year, "特別の教科 道徳"),
             std::optional<QString>(QStringLiteral("友達の考えを聞いて、自分の考えを深めた。")));
    QVERIFY(students->item(0)->text().endsWith(QStringLiteral("△ 2/4")));

    // Keeping the polite style: a proposal nobody touched follows, a kept text does not.
    students->setCurrentRow(1);
    QCOMPARE(page(view, 0).text->toPlainText(), QStringLiteral("本をよく読む。"));
    auto* style = child<QComboBox>(view, "combo_record_style");
    test::choose(style, QStringLiteral("です・ます調のまま"));
    QCOMPARE(read_config(test::data(), RECORD_STYLE_KEY), std::optional<QString>("keep"));
    QCOMPARE(page(view, 0).text->toPlainText(), QStringLiteral("本をよく読みます。"));
    QVERIFY(page(view, 0).checks->isHidden());
    test::choose(style, QStringLiteral("だ・である調（です → だ）"));

    // Back to the first student: the kept text, not a proposal. An edit not saved is asked about
    // on leaving; "no" throws it away.
    students->setCurrentRow(0);
    general = page(view, 0);
    QCOMPARE(general.text->toPlainText(), points);
    test::commit_input_method(general.text, QStringLiteral("追記。"));
    f.desktop->answers = {false};
    students->setCurrentRow(1);
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("question"));
    students->setCurrentRow(0);
    QCOMPARE(page(view, 0).text->toPlainText(), points);

    // The workbook: a row per student, a column per field, the kept texts only.
    const QString path = f.dir->file(QStringLiteral("要録.xlsx"));
    f.desktop->paths = {path};
    click(view, "btn_record_export");
    QCOMPARE(f.desktop->choosers.last().folder_or_path,
             QStringLiteral("指導要録_6年1組_%1年度.xlsx").arg(year));
    const auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("完了"));
    QVERIFY2(box.text.contains(QStringLiteral("まだ保存していない欄が 6 あります")),
             qPrintable(box.text));
    QCOMPARE(f.desktop->opened_paths, QStringList{path});
    const QJsonObject sheet = test::read_workbook(path)["sheets"].toArray().first().toObject();
    const auto value = [&](const char* at) {
      return sheet["cells"].toObject()[QString::fromLatin1(at)].toObject()["value"].toVariant();
    };
    QCOMPARE(sheet["name"].toString(), QStringLiteral("6年1組"));
    QCOMPARE(value("A1").toString(),
             QStringLiteral("指導要録 文案一覧 (%1年度) [6年1組 (担任: 山田 先生)]").arg(year));
    const QStringList headers{"番",
                              "氏名",
                              "総合所見及び指導上参考となる諸事項",
                              "総合的な学習の時間の記録",
                              "特別の教科 道徳",
                              "外国語活動の記録"};
    for (int i = 0; i < headers.size(); ++i)
      QCOMPARE(value(QByteArray(1, char('A' + i)).append('3').constData()).toString(), headers[i]);
    QCOMPARE(value("A4").toInt(), 1);
    QCOMPARE(value("B4").toString(), QStringLiteral("青木 一郎"));
    QCOMPARE(value("C4").toString(), points);
    QVERIFY(value("D4").isNull());
    QCOMPARE(value("E4").toString(), QStringLiteral("友達の考えを聞いて、自分の考えを深めた。"));
    QCOMPARE(value("B5").toString(), QStringLiteral("井上 花子"));
    QVERIFY(value("C5").isNull());

    // A folder that is not there: a box, nothing opened.
    f.desktop->paths = {f.dir->file(QStringLiteral("ない/要録.xlsx"))};
    click(view, "btn_record_export");
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("エラー"));
    QCOMPARE(f.desktop->opened_paths.size(), 1);

    view->reject();
    QTRY_VERIFY(!f.window->findChild<RecordView*>());
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // Without a dictionary the view says so once and shows the remarks as written; the texts are
  // still edited, kept and exported.
  // A student whose texts cannot be read (the file is damaged or locked while the view is open):
  // one box, nothing editable, and no save over the kept text; chosen again, it reads.
  void a_record_text_that_cannot_be_read_cannot_be_overwritten() {
    test::WindowFixture f;
    f.prepare();
    const auto c = test::add_class_row("6年1組", "小学校", "山田");
    test::add_student_row(c, 1, "青木 一郎");
    const auto inoue = test::add_student_row(c, 2, "井上 花子");
    const int year = school_year_of(QDate::currentDate());
    save_record_text(test::data(), inoue, year, "特別の教科 道徳", QStringLiteral("大切な文。"));
    f.open();
    RecordView* view = child<RecordsPanel>(f.window.get())->open_records();
    QVERIFY(view);
    test::sql("ALTER TABLE shoken_records RENAME TO hidden_records");
    child<QListWidget>(view, "list_record_students")->setCurrentRow(1);
    auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.contains(QStringLiteral("読み込めるまで")), qPrintable(box.text));
    QPlainTextEdit* moral = page(view, 2).text;
    QVERIFY(moral->isReadOnly());
    QCOMPARE(moral->toPlainText(), QString());
    click(moral->parentWidget(), "btn_record_propose");
    click(moral->parentWidget(), "btn_record_points");
    test::sql("ALTER TABLE hidden_records RENAME TO shoken_records");
    click(view, "btn_record_save");
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("warning"));
    QCOMPARE(load_record_text(test::data(), inoue, year, "特別の教科 道徳"),
             std::optional<QString>(QStringLiteral("大切な文。")));
    // Chosen again, it reads.
    child<QListWidget>(view, "list_record_students")->setCurrentRow(0);
    child<QListWidget>(view, "list_record_students")->setCurrentRow(1);
    QVERIFY(!page(view, 2).text->isReadOnly());
    QCOMPARE(page(view, 2).text->toPlainText(), QStringLiteral("大切な文。"));
    view->reject();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  void the_record_view_without_a_dictionary() {
    QTemporaryDir empty;
    use_dictionary_folder(empty.path());
    const auto back = qScopeGuard([] { use_dictionary_folder(QString()); });
    test::WindowFixture f;
    f.prepare();
    const auto c = test::add_class_row("1年2組", "中学校", "佐藤");
    const auto s = test::add_student_row(c, 3, "加藤 健");
    test::add_remark_row(s, "1学期", "道徳", "自分の考えを書きました。");
    test::add_remark_row(s, "2学期", "総合的な学習の時間", "地域の歴史を調べました。");
    f.open();
    RecordView* view = child<RecordsPanel>(f.window.get())->open_records();
    QVERIFY(view);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY(box.text.contains(QStringLiteral("辞書が見つかりません")));
    QCOMPARE(child<QTabWidget>(view, "tabs_record_fields")->count(), 3);
    QCOMPARE(page(view, 1).text->toPlainText(), QStringLiteral("地域の歴史を調べました。"));
    QCOMPARE(page(view, 2).text->toPlainText(), QStringLiteral("自分の考えを書きました。"));
    page(view, 2).text->moveCursor(QTextCursor::End);
    test::commit_input_method(page(view, 2).text, QStringLiteral("追記。"));
    click(view, "btn_record_save");
    QCOMPARE(load_record_text(test::data(), s, view->school_year(), "特別の教科 道徳"),
             std::optional<QString>(QStringLiteral("自分の考えを書きました。追記。")));
    view->reject();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  void the_plain_ending_is_a_choice() {
    QCOMPARE(to_plain_style(QStringLiteral("クラスの中心です。とても静かでした。"), PlainEnding::Da)
                 .text,
             QStringLiteral("クラスの中心だ。とても静かだった。"));
  }
};

QTEST_MAIN(TestRecords)
#include "test_records.moc"
