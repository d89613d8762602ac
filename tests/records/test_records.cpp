#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "records/plain_style.h"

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

  void the_plain_ending_is_a_choice() {
    QCOMPARE(to_plain_style(QStringLiteral("クラスの中心です。とても静かでした。"), PlainEnding::Da)
                 .text,
             QStringLiteral("クラスの中心だ。とても静かだった。"));
  }
};

QTEST_MAIN(TestRecords)
#include "test_records.moc"
