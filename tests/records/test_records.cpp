#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "domain/domain.h"
#include "records/plain_style.h"
#include "records/record_texts.h"
#include "store/backup_queue.h"
#include "store/database.h"
#include "support/window_fixture.h"
#include "support/workdir.h"

using namespace fumidori;

class TestRecords : public QObject {
  Q_OBJECT

 private slots:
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

  void the_plain_ending_is_a_choice() {
    QCOMPARE(to_plain_style(QStringLiteral("クラスの中心です。とても静かでした。"), PlainEnding::Da)
                 .text,
             QStringLiteral("クラスの中心だ。とても静かだった。"));
  }
};

QTEST_MAIN(TestRecords)
#include "test_records.moc"
