/*
 * Exercises proofreading, look-alike detection, wording rules and the review workbook that goes
 * out to a reviewer and comes back as suggestions. The plain functions are called directly with
 * tables of texts and expected results. The window tests share one fixture: they prepare a data
 * store, add rows, open the window, and queue the paths and answers its choosers and questions
 * will ask for. Each box the window raises has to be taken before the fixture is finished, because
 * the closing check expects nothing left over. Workbook tests add a script that plays the reviewer
 * between export and import, then compare the box text and the stored rows.
 */
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <random>

#include "editing/remarks.h"
#include "editing/ui/remark_editor.h"
#include "review/look_alike.h"
#include "review/proofreading.h"
#include "review/review_round.h"
#include "review/ui/review_round_panel.h"
#include "review/wording_rules.h"
#include "settings/ui/wording_rules_panel.h"
#include "store/database.h"
#include "support/window_fixture.h"
#include "support/workbook_reader.h"
#include "support/zip_writer.h"
#include "textfiles/xlsx.h"
#include "ui/theme.h"

using namespace fumidori;
using namespace fumidori::test;

// The data table of workbook_keys holds whole keys as column values, and Qt Test stores those
// through the meta-type system. The macro has to stand at global scope, outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(fumidori::WorkbookKey)

namespace {

// 58 characters long, so any pair of texts that both contain it is far beyond the 20-character run
// that counts as alike. Several tests cut it, extend it or type parts of it; changing its wording
// changes the runs they expect.
const QString BASE = QStringLiteral(
    "運動会では応援団として最後まで粘り強く取り組み、学級のみんなを励ましました。"
    "係の仕事にも責任をもって取り組みました。");

}  // namespace

// Qt Test calls every private slot as a test and runs a slot once per row when a slot of the same
// name ending in _data exists. The fixture is a member and so is shared by all of them: a window
// test that leaves it unfinished hands its state to the next one.
class TestReview : public QObject {
  Q_OBJECT

  WindowFixture f;
  // Valid only while a window is open. The fixture can drop its window and open another within one
  // test, so widgets found through this pointer must be looked up again after that.
  MainWindow* w() { return f.window.get(); }

  // "📥 チェック結果を読み込む" on a file, waiting while it is read off the window's thread.
  void import_review(const QString& path) {
    // The spy has to be connected before the click, or a read that ends quickly could signal
    // before anyone listens. The path is queued first as well, since the click asks for a file at
    // once. The box with the result is left for the caller to take.
    auto* panel = child<ReviewRoundPanel>(w());
    QSignalSpy finished(panel, &ReviewRoundPanel::importFinished);
    f.desktop->paths = {path};
    child<QPushButton>(w(), "btn_review_import")->click();
    // Checked straight after the click, before the event loop turns in wait(): the panel must
    // already count as importing and show its progress label. Both are checked again after the
    // signal, so a label left standing fails here.
    QVERIFY(panel->importing());
    QVERIFY(child<QLabel>(w(), "lbl_review_progress")->isVisibleTo(w()));
    QVERIFY(finished.wait(60000));
    QVERIFY(!panel->importing());
    QVERIFY(!child<QLabel>(w(), "lbl_review_progress")->isVisibleTo(w()));
  }

 private slots:
  // Qt Test runs this once, before the first test, so every window the tests build later gets the
  // application's look.
  void initTestCase() { setup_application_look(); }

  // Each check on sentences with and without its fault: the findings' texts, in order (the
  // class's names are 青木 一郎, the student, and 井上 花子, 高橋 翔, 鈴木 光, 林 空).
  void proofreading_checks_data() {
    // An empty findings list is a real expectation: the remark must give no finding at all. Where
    // several are listed, their order counts too, as the lists are compared whole.
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QStringList>("findings");
    // Takes plain UTF-8 literals so that each case stays on a line or two; the name also picks out
    // a single row when the test is run from the command line.
    const auto row = [](const char* name, const char* remark, QStringList findings) {
      QTest::newRow(name) << QString::fromUtf8(remark) << findings;
    };
    row("clean", "毎朝元気にあいさつをしました。係の仕事にも進んで取り組んでいます。", {});
    // Another child's name, in any written form, always first.
    row("another child's name", "一郎さんは、花子さんと協力して発表しました。",
        {"「花子」はほかの児童・生徒（井上 花子）の名前です"});
    // The remark has the full-width blank, the roster the ordinary one. The finding quotes the
    // name as the remark writes it and gives the roster's spelling in brackets, so the teacher can
    // find it in the text.
    row("full name with a blank of another width", "井上　花子さんの発表に学びました。",
        {"「井上　花子」はほかの児童・生徒（井上 花子）の名前です"});
    row("variant kanji folded", "髙橋さんと走りました。",
        {"「髙橋」はほかの児童・生徒（高橋 翔）の名前です"});
    row("the student's own name", "青木さんは、よく本を読みました。", {});
    // The roster's 高橋 翔 makes 高橋 a name to look for, and it does stand at the start of this text.
    // The 梁 after it makes it part of a longer word, so nothing may be reported.
    row("a short form inside a word is no name", "高橋梁の模型を作りました。", {});
    // Styles mixed; the fewer are named.
    row("mixed styles", "本をよく読みました。発表も上手だった。友達に優しいです。",
        {"です・ます調とだ・である調が混じっています（「発表も上手だった。」）"});
    row("plain throughout", "本をよく読んだ。発表も上手だった。", {});
    row("noun endings are neither", "本をよく読みました。係活動で活躍。", {});
    // The same ending three times in a row, not twice, not with another between.
    row("three endings in a row", "本を読みました。絵を描きました。歌を歌いました。",
        {"文末「〜ました。」が3回続いています"});
    row("twice is fine", "本を読みました。絵を描きました。歌が好きです。", {});
    // Three of the four sentences end in ました, but 好きです stands after the first, so the longest
    // unbroken run is two and stays under the three that are reported.
    row("broken run", "本を読みました。絵が好きです。歌を歌いました。花を育てました。", {});
    // ら抜き言葉, and the five-row potential that is right.
    row("ra-nuki one-row", "給食を残さず食べれるようになりました。",
        {"「食べれる」はら抜き言葉です（食べられる）"});
    row("ra-nuki in the dictionary", "遠くまで見れるようになりました。",
        {"「見れる」はら抜き言葉です（見られる）"});
    row("ra-nuki ka-row", "一人で学校に来れるようになりました。",
        {"「来れる」はら抜き言葉です（来られる）"});
    row("five-row potential", "一人で家に帰れるようになりました。", {});
    row("proper potential", "遠くまで見られるようになりました。", {});
    // Redundant phrases and double negatives.
    row("redundant", "一番最初に手を挙げ、今現在も続けています。",
        {"「一番最初」は重ねた言い方です（最初）", "「今現在」は重ねた言い方です（現在）"});
    row("each ... per", "各班ごとに発表しました。",
        {"「各班ごと」は重ねた言い方です（各〜／〜ごと）"});
    row("double negative", "できないことはないと考えています。",
        {"「〜ないことはない」は二重否定です（言い切ると伝わりやすくなります）"});
    row("without, not a double negative", "休まないで通いました。", {});
    // Long sentences and commas.
    row("long sentence",
        "運動会では応援団長として毎日の練習に早く来て声の出し方や振り付けを下級生に教え当日も最後"
        "まで大きな声で全校を励まし続けたことで多くの友達から信頼を集め学級の誇りになりました。",
        {"「運動会では応援団長とし…」の1文が87字あります（80字までに）"});
    // Both findings in this group quote only the first 11 characters of the sentence, followed by
    // an ellipsis. The commas counted here follow 朝は, 早く来て, 開け and やり, which makes 4. The sentence
    // in the row above has 87 characters with its full stop, against a limit of 80.
    row("many commas", "朝は、早く来て、窓を開け、花に水をやり、黒板を整えました。",
        {"「朝は、早く来て、窓を開…」の1文に「、」が4つあります"});
    // Digits of both widths.
    row("mixed digits", "5月の遠足と１０月の運動会で活躍しました。",
        {"半角と全角の数字が混じっています（5 と １）"});
    row("one width of digits", "5月と10月に活躍しました。", {});
    // Several at once: the name first.
    row("name first", "今現在、花子さんと練習中。",
        {"「花子」はほかの児童・生徒（井上 花子）の名前です",
         "「今現在」は重ねた言い方です（現在）"});
    // Short names that are everyday words are reported only where they stand as a name.
    row("光 in a word", "光の進み方を調べました。", {});
    row("空 in a phrase", "青い空と海を描きました。", {});
    row("花 in a phrase", "アサガオの花の色水を作りました。", {});
    row("林 in a phrase", "森や林の中を歩きました。", {});
    row("光 with an honorific", "光さんと話しました。",
        {"「光」はほかの児童・生徒（鈴木 光）の名前です"});
    row("翔 read as a name", "翔が発表しました。",
        {"「翔」はほかの児童・生徒（高橋 翔）の名前です"});
    // Family name and given name are one character each, and each is an everyday word. Written
    // together without a blank they make the whole name, which is reported even with no honorific
    // after it.
    row("a two-character whole name", "林空と遊びました。",
        {"「林空」はほかの児童・生徒（林 空）の名前です"});
    // Polite requests, everyday 毎, quotations and the other double negatives.
    row("ください is polite", "よく頑張りました。ご家庭でもほめてあげてください。", {});
    // 各 and 毎 both occur, but 毎 belongs to 毎日 and does not mean "per" for the groups. The next row
    // has 毎 directly after the noun, and there it is a finding.
    row("each ... every day", "各班の予定を毎日確かめました。", {});
    row("each ... per with に", "各班毎に発表しました。",
        {"「各班毎に」は重ねた言い方です（各〜／〜ごと）"});
    // The plain ending 走るぞ。 stands inside the quotation marks while the sentence around it is
    // polite. Counting the quoted ending would report mixed styles for a child's own words.
    row("quoted speech is the child's", "「最後まで走るぞ。」と言って走り切りました。", {});
    row("cannot say it is not", "努力が足りないとは言えない。",
        {"「〜ないとは言えない」は二重否定です（言い切ると伝わりやすくなります）"});
    row("not that it is not", "できないわけではない。",
        {"「〜ないわけではない」は二重否定です（言い切ると伝わりやすくなります）"});
  }
  void proofreading_checks() {
    QFETCH(QString, remark);
    QFETCH(QStringList, findings);
    // The last argument of proofread below is the id of the student the remark is about. With id
    // 1, 青木 一郎 may be named freely and the other four names are the ones to find.
    const QList<PersonName> roster{
        {1, QStringLiteral("青木 一郎")}, {2, QStringLiteral("井上 花子")},
        {3, QStringLiteral("高橋 翔")},   {4, QStringLiteral("鈴木 光")},
        {5, QStringLiteral("林 空")}};
    const Proofreading result = proofread(remark, roster, 1);
    // Without this check, the rows that expect no findings would also pass for a remark that was
    // never analysed.
    QVERIFY(result.analysed);
    QStringList texts;
    // The loop variable hides the fixture member of the same name; inside this loop f is a
    // finding.
    for (const ProofFinding& f : result.findings) texts << f.text;
    QCOMPARE(texts, findings);
    // The one-line summary shown under the editor has to be empty exactly when there are no
    // findings.
    QCOMPARE(proofreading_line(result.findings).isEmpty(), findings.isEmpty());
  }

  // Two spellings of one word across the class's remarks, with how often each is used.
  void variant_spellings_across_the_class() {
    // 子ども is in the first and third remarks and 子供 in the second, which gives the counts 2 and 1.
    const QStringList remarks{"子どもたちと遊びました。", "子供会に参加しました。",
                              "子どもの手本です。", "友達と仲良く過ごしました。"};
    // The added pair shows that one spelling alone is not a variation: 仲良く is used once and なかよく
    // never, so the result still has one entry.
    const QList<VariantUse> used =
        variant_spellings(remarks, VARIANT_SPELLINGS + QList<VariantPair>{{"仲良く", "なかよく"}});
    QCOMPARE(used.size(), 1);
    QCOMPARE(used[0].pair.first, QStringLiteral("子ども"));
    QCOMPARE(used[0].first_count, 2);
    QCOMPARE(used[0].second_count, 1);
  }

  // The column "how" also takes the value "same", for short remarks that are equal once blanks are
  // left out. In the line-break row the shared text, counted from its leading 、, has 9 characters
  // before the break and 17 after it, so 26 together.
  void pairs_of_remarks_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("how");  // "run": 20 or more in a row; "similar": trigrams; "no"
    QTest::newRow("identical") << BASE << BASE << "run";
    // Neither side of the line break reaches 20 characters; together they do.
    QTest::newRow("a 20-character run split by a line break")
        << QStringLiteral(
               "音楽会では、最後まで粘り強く\n取り組み学級のみんなを励ましました。鍵盤ハーモニカを")
        << QStringLiteral(
               "算数では図を使って考え、最後まで粘り強く取り組み学級のみんなを励ましました姿が")
        << "run";
    // The two longest shared stretches have 17 characters each, under the 20 of a run, so only the
    // trigrams can find this pair. With punctuation counted the texts have 38 and 37 trigrams and
    // share 30: 30 / (38 + 37 - 30) is 0.67, the 67% expected below.
    QTest::newRow("reworded but similar")
        << QStringLiteral(
               "毎日の音読に意欲的に取り組み、登場人物の気持ちを考えながら読むことができました。")
        << QStringLiteral(
               "毎日、音読に意欲的に取り組み、登場人物の心情を考えながら読むことができました。")
        << "similar";
    QTest::newRow("unrelated")
        << BASE
        << QStringLiteral(
               "理科の実験では、予想を立ててから観察し、結果を分かりやすくノートにまとめました。")
        << "no";
    // An empty remark is like nothing, so a student without a text never shows up as a look-alike.
    QTest::newRow("empty") << QString() << BASE << "no";
    // Nine characters cannot make a run of 20, so equality as a whole is what counts here, and the
    // blank in the second text must not prevent it. The next row differs by one ね and is not
    // reported, since short praise is often nearly alike.
    QTest::newRow("identical and short")
        << QStringLiteral("よく頑張りました。") << QStringLiteral("よく 頑張りました。") << "same";
    QTest::newRow("short and alike, not the same")
        << QStringLiteral("よく頑張りました。") << QStringLiteral("よく頑張りましたね。") << "no";
  }
  // Measures each pair twice: directly, for the kind of likeness and its wording, and through the
  // index, for whether anything is found. The two ways must agree, or the live line and a direct
  // comparison would contradict each other.
  void pairs_of_remarks() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, how);
    const Likeness measured = compare_remarks(a, b);
    QCOMPARE(measured.look_alike(), how != "no");
    // The length is taken after compact_text, because the shared stretch may contain the line
    // break it was found across, and blanks must not count toward the 20.
    const auto run = compact_text(measured.shared).size();
    if (how == "run") QVERIFY(run >= size_t(LOOK_ALIKE_RUN));
    if (how == "same") {
      QVERIFY(likeness_text(measured).endsWith(QStringLiteral("（同じ所見）")));
    }
    if (how == "similar") {
      QVERIFY(run < size_t(LOOK_ALIKE_RUN));
      QVERIFY(measured.jaccard >= LOOK_ALIKE_JACCARD);
      QVERIFY(likeness_text(measured).endsWith(QStringLiteral("（文字の重なり 67%）")));
    }
    // The index finds the same, from either side.
    LookAlikeIndex index;
    // Each reset replaces what the index held, so the second lookup sees only the other text.
    // Asking from both sides catches an index that finds a pair only when the longer text, or the
    // earlier one, is the stored one.
    index.reset({{1, QStringLiteral("1番 青木"), b}});
    QCOMPARE(index.closest(a).has_value(), how != "no");
    index.reset({{1, QStringLiteral("1番 青木"), a}});
    QCOMPARE(index.closest(b).has_value(), how != "no");
  }

  // Runs planted in unrelated text: the index finds every run of 20 and its length exactly, and
  // nothing shorter, at any place in either text.
  void planted_runs_are_found() {
    // A fixed seed repeats the same sequence of numbers on every run. That matters for more than
    // repeating a failure: a chance match next to a planted run would make it longer than
    // expected, and changing the seed could bring one in.
    std::mt19937 random(7);
    // The characters come from 2000 consecutive CJK ideographs from U+4E00 on. None of them is a
    // blank, punctuation or half of a surrogate pair, so compacting leaves the texts as they are
    // and the lengths stay exact.
    const auto noise = [&](int length) {
      QString text;
      for (int i = 0; i < length; ++i) text += QChar(char16_t(0x4E00 + random() % 2000));
      return text;
    };
    // 19 lies just under the threshold and must not be found; 20 lies on it and must be. Twenty
    // trials for each of the four lengths give 80 pairs. The noise before or after a run has 0 to
    // 299 characters, so a run may also touch the start or end of a text.
    for (int length : {19, 20, 21, 37}) {
      for (int trial = 0; trial < 20; ++trial) {
        const QString run = noise(length);
        const QString a = noise(int(random() % 300)) + run + noise(int(random() % 300));
        const QString b = noise(int(random() % 300)) + run + noise(int(random() % 300));
        LookAlikeIndex index;
        index.reset({{1, QStringLiteral("1番"), a}});
        const auto found = index.closest(b);
        QCOMPARE(found.has_value(), length >= LOOK_ALIKE_RUN);
        if (found) QCOMPARE(found->shared, run);
      }
    }
  }

  // A remark that repeats itself many times over (pasted twice, a phrase again and again) is
  // still found, with its run.
  void repetitive_remarks() {
    QString repeated;
    while (repeated.size() < 2000) repeated += QStringLiteral("最後まで粘り強く取り組みました。");
    // The phrase has 16 characters, so the loop above stops at 125 copies, exactly 2000
    // characters. Every part of the query then matches the stored text at more than a hundred
    // places, which is the case the index has to get through.
    LookAlikeIndex index;
    index.reset({{1, QStringLiteral("1番"), repeated}, {2, QStringLiteral("2番"), BASE}});
    // Dropping the first 5 characters shifts the query against the stored text, so the two are not
    // equal as a whole and the long run itself has to be found.
    const auto found = index.closest(repeated.mid(5));
    QVERIFY(found);
    // The index is a position in the list given to reset, not the id beside it: 0 stands for the
    // remark with id 1. BASE shares only 最後まで粘り強く取り組み with the query, 12 characters, and is no
    // rival.
    QCOMPARE(found->index, 0);
    QVERIFY(compact_text(found->shared).size() >= 1000);
  }

  // Two stored remarks are both alike enough to be reported, one through a run of 30 characters
  // and one through all 58 of BASE. The longer run must win although the shorter one comes first
  // in the list.
  void the_closest_is_named() {
    LookAlikeIndex index;
    index.reset(
        {{1, QStringLiteral("1番 青木"), BASE.left(30) + QStringLiteral("ほかの話題です。")},
         {2, QStringLiteral("2番 井上"), BASE},
         {3, QStringLiteral("3番 上田"), QStringLiteral("短い")}});
    // The extra full stop keeps the query from being equal to the stored remark, so the wording
    // must give the length of the run and not call the two the same remark.
    const auto closest = index.closest(BASE + QStringLiteral("。"));
    QVERIFY(closest);
    QCOMPARE(index.remarks()[closest->index].label, QStringLiteral("2番 井上"));
    QVERIFY(likeness_text(*closest).endsWith(
        QStringLiteral("（同じ文が%1文字）").arg(compact_text(BASE).size())));
  }

  // The line under the expression check follows every change of the text and names the student.
  void the_live_line_in_the_window() {
    // Student 3 has a saved remark and student 4 has none. The test types as student 4, watches
    // the line appear and go, then moves to student 3, whose editor is filled with the very text
    // that is stored.
    f.prepare();
    const auto c =
        add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    const auto s1 = add_student_row(c, 3, QStringLiteral("山田花子"));
    add_student_row(c, 4, QStringLiteral("青木"));
    add_remark_row(s1, QStringLiteral("1学期"), QStringLiteral("国語"), BASE);
    f.open();
    choose(child<QComboBox>(w(), "combo_student"), 1);
    QVERIFY(child<QLabel>(w(), "lbl_look_alike")->isHidden());
    // Committed as an input method does it, not by key presses, since Japanese text reaches the
    // editor that way and the line has to follow such changes too. From 最後まで to the full stop the
    // text shares 27 characters with the saved remark.
    commit_input_method(
        child<QPlainTextEdit>(w(), "text_shoken"),
        QStringLiteral("図工では、最後まで粘り強く取り組み、学級のみんなを励ましました。"));
    QVERIFY(child<QLabel>(w(), "lbl_look_alike")->isVisible());
    QVERIFY2(
        child<QLabel>(w(), "lbl_look_alike")
            ->text()
            .startsWith(QStringLiteral("🔁 似ている所見: 3番 山田花子「最後まで粘り強く取り組み")),
        qPrintable(child<QLabel>(w(), "lbl_look_alike")->text()));
    // With everything selected, the one typed character replaces the whole text. The line must go
    // at once and not keep its last finding.
    child<QPlainTextEdit>(w(), "text_shoken")->selectAll();
    type_keys(child<QPlainTextEdit>(w(), "text_shoken"), QStringLiteral("別"));
    QVERIFY(child<QLabel>(w(), "lbl_look_alike")->isHidden());
    // The student's own saved remark is not a look-alike of itself.
    f.desktop->answers = {true};
    // Leaving a student with unsaved text raises a question, so the answer had to be queued before
    // this call. The box is taken right after, as it would otherwise remain for the closing check.
    choose(child<QComboBox>(w(), "combo_student"), 0);
    f.desktop->take_box();
    QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(), BASE);
    QVERIFY(child<QLabel>(w(), "lbl_look_alike")->isHidden());
    // finish() returns a description of whatever is left over and an empty string when nothing is;
    // passing it to QVERIFY2 puts that description into the failure message.
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The proofreading line follows every edit (an input method's commit too), another child's name
  // first and in red; the class's list holds every finding and the mixed spellings, and opens a
  // student through the unsaved-edit guard.
  void the_proofreading_line_and_list() {
    // Only 青木 and 高橋 have saved remarks, while the window opens on 山田花子, the first student. The
    // live line is therefore tested on text that is being typed, and the class's list on texts
    // that are stored.
    f.prepare();
    const auto c =
        add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    add_student_row(c, 3, QStringLiteral("山田花子"));
    const auto aoki = add_student_row(c, 4, QStringLiteral("青木 一郎"));
    const auto takahashi = add_student_row(c, 5, QStringLiteral("高橋 翔"));
    add_remark_row(aoki, QStringLiteral("1学期"), QStringLiteral("国語"),
                   QStringLiteral("子どもたちと遊びました。"));
    add_remark_row(takahashi, QStringLiteral("1学期"), QStringLiteral("国語"),
                   QStringLiteral("一番最初に手を挙げました。子供たちの手本です。"));
    f.open();
    auto* line = child<QLabel>(w(), "lbl_proofreading");
    auto* editor = child<QPlainTextEdit>(w(), "text_shoken");
    QVERIFY(line->isHidden());
    // Holds a redundant phrase and another child's name. 青木 is reported here because the open
    // student is 山田花子; the same sentence about 青木 himself would leave only the second finding.
    commit_input_method(editor, QStringLiteral("青木さんと今現在も本を読んでいます。"));
    QVERIFY(line->isVisible());
    QCOMPARE(
        line->text(),
        QStringLiteral("✍ 校閲: <span style=\"color:#E74C3C\">⚠ 「青木」はほかの児童・生徒"
                       "（青木 一郎）の名前です</span> / 「今現在」は重ねた言い方です（現在）"));
    // Replaces the text with a sentence that has no finding. It stays unsaved on purpose: the
    // question raised later, when a student is opened from the list, depends on it.
    editor->selectAll();
    type_keys(editor, QStringLiteral("本を読む。"));
    QVERIFY(line->isHidden());

    child<QPushButton>(w(), "btn_proofreading")->click();
    auto* dialog = w()->findChild<QDialog*>(QStringLiteral("proofreading_dialog"));
    QVERIFY(dialog);
    auto* tree = child<QTreeWidget>(dialog, "tree_proofreading");
    // One row is 高橋's redundant phrase. The other belongs to the class as a whole, because 子ども and
    // 子供 each stand in a different child's remark and neither remark is at fault alone.
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("5番 高橋 翔"));
    QCOMPARE(tree->topLevelItem(0)->text(1),
             QStringLiteral("「一番最初」は重ねた言い方です（最初）"));
    QCOMPARE(tree->topLevelItem(1)->text(1),
             QStringLiteral("表記ゆれ: 「子ども」1回 と「子供」1回"));
    // The text typed above is still unsaved, so opening 高橋 asks first. The answer "yes" lets the
    // selection move to index 2, the third student.
    f.desktop->answers = {true};
    tree->setCurrentItem(tree->topLevelItem(0));
    child<QPushButton>(dialog, "btn_open_proofreading")->click();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("確認"));
    QCOMPARE(child<QComboBox>(w(), "combo_student")->currentIndex(), 2);
    dialog->close();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // A difference character by character: what both keep, what goes, what comes.
  void text_difference_parts() {
    using K = DiffPart::Kind;
    // Parts come in reading order and neighbouring characters of one kind are joined. Where text
    // is replaced, the removed part stands before the added one, as in the next case: 供 goes, then
    // ども comes.
    QCOMPARE(text_difference("本を読みました。", "本をよく読みました。"),
             (QList<DiffPart>{{K::Same, "本を"}, {K::Added, "よく"}, {K::Same, "読みました。"}}));
    QCOMPARE(text_difference("子供と遊ぶ。", "子どもと遊ぶ。"),
             (QList<DiffPart>{
                 {K::Same, "子"}, {K::Removed, "供"}, {K::Added, "ども"}, {K::Same, "と遊ぶ。"}}));
    QCOMPARE(text_difference("同じ", "同じ"), (QList<DiffPart>{{K::Same, "同じ"}}));
    // 𠮷 takes two UTF-16 units, and splitting it would leave halves that cannot be shown. An empty
    // side adds no part of its own, so a single entry is expected.
    QCOMPARE(text_difference("", "𠮷"), (QList<DiffPart>{{K::Added, "𠮷"}}));
    // By words, a rewritten word goes and comes whole; blanks and line breaks are kept.
    QCOMPARE(word_difference("よく頑張りました。", "よく頑張っていました。"),
             (QList<DiffPart>{{K::Same, "よく"},
                              {K::Removed, "頑張り"},
                              {K::Added, "頑張ってい"},
                              {K::Same, "ました。"}}));
    QCOMPARE(word_difference("本を 読む。\n歌う。", "本を 読む。\n踊る。"),
             (QList<DiffPart>{{K::Same, "本を 読む。\n"},
                              {K::Removed, "歌う"},
                              {K::Added, "踊る"},
                              {K::Same, "。"}}));
    // Blanks and line ends around a remark do not change its fingerprint, so a remark does not
    // count as changed merely because a cell or the editor added some.
    QCOMPARE(remark_fingerprint(" 本。\n"), remark_fingerprint("本。"));
  }

  // One key for every workbook that comes back: written and read again whatever the texts hold;
  // the forms written before (the shared entry's, the review round's without the year, and its
  // first) still read, those without the year marked older; anything else is no key.
  void workbook_keys_data() {
    // For a text that is no key, the third column holds a default key that only fills the table;
    // it is never compared.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<WorkbookKey>("key");
    const QString file = QStringLiteral("0123456789abcdef");
    const QString fp = remark_fingerprint("本。");
    // The fields are the data file's id, the school year, the class id, the student id, the term,
    // the subject, the fingerprint and one more text. That last text contains both the separator |
    // and the %, so it survives only if fields are escaped when written and decoded when read.
    const WorkbookKey current{file, 2026, 3, 12, "2学期", "外国語（活動）", fp, "山本|先生%"};
    QTest::newRow("this form") << workbook_key_text(current) << true << current;
    QTest::newRow("the shared entry's first form")
        << "share1|" + file + "|2025|3|12|2%E5%AD%A6%E6%9C%9F|%E9%9F%B3%E6%A5%BD|" + fp + "|"
        << true << WorkbookKey{file, 2025, 3, 12, "2学期", "音楽", fp, {}};
    // The older forms have no place for a year, so it reads as 0, and the last member set to true
    // marks the key as older. The first form below also lacks the file id and the class, which
    // stay empty and 0.
    QTest::newRow("the review round's without the year")
        << file + "|3|12|1学期|国語|abcd1234" << true
        << WorkbookKey{file, 0, 3, 12, "1学期", "国語", "abcd1234", {}, true};
    QTest::newRow("the review round's first form")
        << "12|2学期|国語|abcd1234" << true
        << WorkbookKey{{}, 0, 0, 12, "2学期", "国語", "abcd1234", {}, true};
    // Among the faults are too few fields, a student id that is no number, a fingerprint of 3
    // digits where the good keys have 8, the letter g in a hexadecimal file id, a class or year of
    // 0, a file id of 7 digits and an unknown prefix. None may be read as a half-filled key.
    const QStringList broken{"",
                             "12|1学期|国語",
                             "x|1学期|国語|abcd1234",
                             "12|1学期|国語|abc",
                             "0123456789abcdeg|3|12|1学期|国語|abcd1234",
                             "0123456789abcdef|0|12|1学期|国語|abcd1234",
                             "key2|0123456789abcdef|0|3|12|1%E5|x|abcd1234|",
                             "key2|0123456|2026|3|12|1%E5|x|abcd1234|",
                             "key3|0123456789abcdef|2026|3|12|1%E5|x|abcd1234|"};
    for (const QString& text : broken)
      QTest::newRow(qPrintable(QStringLiteral("no key: ") + text))
          << text << false << WorkbookKey{};
  }
  void workbook_keys() {
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(WorkbookKey, key);
    const auto read = read_workbook_key(text);
    QCOMPARE(read.has_value(), readable);
    // Reached with a value present, since the line above has already compared has_value(). The
    // whole key is compared, including the mark for the older forms.
    if (readable) QCOMPARE(*read, key);
  }

  // The review round: the class's workbook (a sheet per subject, only the reviewer's cells open,
  // the key hidden), filled by a reviewer who sorted the rows, read back as suggestions (a row
  // whose student is gone is named, not dropped); one accepted through the editor and saved, one
  // for a remark changed since the export declined; the same file read again adds nothing.
  void the_review_round_trip() {
    // The three students stand at positions 0, 1 and 2 of the selector, and 青木 also has a remark
    // in a second subject. Each ends in another state: one suggestion left open, one accepted, one
    // declined.
    f.prepare();
    const auto c =
        add_class_row(QStringLiteral("6年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    const auto aoki = add_student_row(c, 1, QStringLiteral("青木 一郎"));
    const auto inoue = add_student_row(c, 2, QStringLiteral("井上 花子"));
    const auto ueda = add_student_row(c, 3, QStringLiteral("上田 健太"));
    add_remark_row(aoki, "1学期", "国語", QStringLiteral("音読が上手です。"));
    add_remark_row(inoue, "1学期", "国語", QStringLiteral("本をよく読みました。"));
    add_remark_row(ueda, "1学期", "国語", QStringLiteral("漢字を丁寧に書きました。"));
    add_remark_row(aoki, "1学期", "算数", QStringLiteral("計算が速いです。"));
    f.open();
    const QString path = f.dir->file(QStringLiteral("チェック用.xlsx"));
    f.desktop->paths = {path};
    child<QPushButton>(w(), "btn_review_export")->click();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("完了"));
    QCOMPARE(f.desktop->choosers.last().folder_or_path,
             QStringLiteral("チェック用_6年1組_1学期.xlsx"));
    const QJsonArray sheets = read_workbook(path)["sheets"].toArray();
    // The class has remarks in two subjects, so the workbook has two sheets, with 国語 first.
    QCOMPARE(sheets.size(), 2);
    const QJsonObject kokugo = sheets[0].toObject();
    QCOMPARE(kokugo["name"].toString(), QStringLiteral("国語"));
    QCOMPARE(sheets[1].toObject()["name"].toString(), QStringLiteral("算数"));
    // Looks cells up by their address in the 国語 sheet. Row 3 holds the headings and the students
    // follow from row 4 in the order of their numbers, so 井上, number 2, is in row 5.
    const auto cell = [&](const char* at) {
      return kokugo["cells"].toObject()[QString::fromLatin1(at)].toObject();
    };
    const QStringList headings{"番号", "氏名",   "所見",   "文字数", "自動チェック",
                               "指摘", "修正案", "確認者", "キー"};
    for (int i = 0; i < headings.size(); ++i)
      QCOMPARE(cell(QByteArray(1, char('A' + i)).append('3').constData())["value"].toString(),
               headings[i]);
    QCOMPARE(cell("B5")["value"].toString(), QStringLiteral("井上 花子"));
    QCOMPARE(cell("D5")["value"].toInt(), 10);
    // Built here from the same parts the export uses. The file id, class and year tie the row to
    // this data, and the fingerprint records the text as it was exported, so that a later change
    // can be noticed.
    QCOMPARE(cell("I5")["value"].toString(),
             workbook_key_text({data_file_id(test::data()),
                                ensure_school_year(test::data(), QDate::currentDate()),
                                c,
                                inoue,
                                "1学期",
                                "国語",
                                remark_fingerprint("本をよく読みました。"),
                                {}}));
    QVERIFY(kokugo["protected"].toBool());
    QCOMPARE(kokugo["hidden_columns"].toArray(), QJsonArray{"I"});
    // Excel sorts a protected sheet's range only where sorting is allowed and no cell of the
    // rows is locked: every column of the filter can be sorted; the headings stay locked.
    QVERIFY(kokugo["sort_allowed"].toBool());
    QVERIFY(kokugo["autofilter_allowed"].toBool());
    QCOMPARE(kokugo["autofilter"].toString(), QStringLiteral("A3:I6"));
    for (char column = 'A'; column <= 'I'; ++column) {
      QVERIFY(cell(QByteArray(1, column).append('3').constData())["locked"].toBool());
      for (const char row : {'4', '5', '6'}) {
        const QByteArray at = QByteArray(1, column).append(row);
        QVERIFY2(!cell(at.constData())["locked"].toBool(), at.constData());
      }
    }

    // The reviewer sorts the rows and writes; one row's key is broken.
    QTemporaryDir scratch;
    const QString todo = scratch.filePath(QStringLiteral("todo.json"));
    QFile out(todo);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Four entries, of which three can be placed. The third has a comment and no proposal, which
    // is enough for a suggestion. The last replaces 青木's key with one for student 999, whom the
    // data does not have, so it can only be reported by its place in the sheet.
    out.write(QJsonDocument::fromVariant(
                  QVariantList{QVariantMap{{"sheet", "国語"},
                                           {"name", "井上 花子"},
                                           {"comment", "具体的に"},
                                           {"proposal", "物語の本をよく読みました。"},
                                           {"reviewer", "教頭"}},
                               QVariantMap{{"sheet", "国語"},
                                           {"name", "上田 健太"},
                                           {"comment", "言い換えを"},
                                           {"proposal", "漢字をていねいに書きました。"},
                                           {"reviewer", "教頭"}},
                               QVariantMap{{"sheet", "算数"},
                                           {"name", "青木 一郎"},
                                           {"comment", "例を一つ"},
                                           {"reviewer", "校長"}},
                               QVariantMap{{"sheet", "国語"},
                                           {"name", "青木 一郎"},
                                           {"comment", "消えた子"},
                                           {"key", "999|1学期|国語|00000000"}}})
                  .toJson());
    out.close();
    QCOMPARE(run_host_python(QStringLiteral("fill_review.py"), {path, todo}).trimmed(),
             QByteArray("ok"));

    // Meanwhile the teacher rewrites 上田's remark.
    choose(child<QComboBox>(w(), "combo_student"), 2);
    // The cursor goes to the end first, so the committed text is appended to 上田's remark. Saving
    // it changes the fingerprint, and the text the reviewer saw is no longer the stored one.
    auto* editor = child<QPlainTextEdit>(w(), "text_shoken");
    editor->moveCursor(QTextCursor::End);
    commit_input_method(editor, QStringLiteral("とめ、はねも正しいです。"));
    child<QPushButton>(w(), "btn_save_tall")->click();
    f.desktop->take_box();  // the class is done

    import_review(path);
    Box box = f.desktop->take_box();
    QVERIFY2(box.text.startsWith(QStringLiteral("3 件の指摘を読み込みました（第1回）。")),
             qPrintable(box.text));
    // 青木 was exported in row 4, but the reviewer's sorting has put him in row 6. The message gives
    // the row as it is in the returned file, which is the one the teacher can open and look at.
    QVERIFY2(box.text.contains(QStringLiteral("シート「国語」の6行目（1学期・国語）")),
             qPrintable(box.text));
    auto* students = child<QComboBox>(w(), "combo_student");
    // 青木 does have an open suggestion, but for 算数. The selector marks only suggestions for the
    // subject that is chosen, here 国語.
    QVERIFY(!students->itemText(0).endsWith(QStringLiteral("📝")));
    QVERIFY(students->itemText(1).endsWith(QStringLiteral(" 📝")));
    QVERIFY(students->itemText(2).endsWith(QStringLiteral(" 📝")));

    // 井上: the proposal as a difference, accepted, saved as usual; the selectors move on.
    choose(students, 1);
    auto* bar = child<QWidget>(w(), "suggestion_bar");
    auto* text = child<QLabel>(w(), "lbl_suggestion");
    QVERIFY(bar->isVisible());
    QVERIFY(text->text().contains(QStringLiteral("教頭・第1回")));
    QVERIFY(text->text().contains(QStringLiteral("具体的に")));
    QVERIFY(text->text().contains(QStringLiteral("<u style=\"color:#1E8449\"><b>物語の</b></u>")));
    // 井上's remark is unchanged since the export, so the warning about a changed remark must be
    // missing. It is expected for 上田 further down.
    QVERIFY(!text->text().contains(QStringLiteral("変わっています")));
    child<QPushButton>(w(), "btn_suggestion_accept")->click();
    QCOMPARE(students->currentIndex(), 2);  // on to the next student, as after every save
    // Read from the data store and not from the editor: accepting has to save the proposal, not
    // just put it into the text field.
    QCOMPARE(find_remark(test::data(), {inoue, "1学期", "国語"}),
             std::optional<QString>(QStringLiteral("物語の本をよく読みました。")));
    QVERIFY(!students->itemText(1).endsWith(QStringLiteral("📝")));

    // 上田: the remark changed after the export; the three texts are shown; declined.
    choose(students, 2);
    QVERIFY(bar->isVisible());
    QVERIFY(text->text().contains(QStringLiteral("書き出した後に所見が変わっています")));
    QVERIFY(text->text().contains(QStringLiteral("書き出したとき: 漢字を丁寧に書きました。")));
    child<QPushButton>(w(), "btn_suggestion_decline")->click();
    QVERIFY(bar->isHidden());
    QVERIFY(!students->itemText(2).endsWith(QStringLiteral("📝")));
    QCOMPARE(
        find_remark(test::data(), {ueda, "1学期", "国語"}),
        std::optional<QString>(QStringLiteral("漢字を丁寧に書きました。とめ、はねも正しいです。")));
    // Sorted by student, the states are 青木, whose 算数 suggestion nobody touched, then 井上, then 上田.
    // Suggestions that are dealt with keep their row, which is how a second import can recognise
    // them.
    QCOMPARE(sql_column("SELECT status FROM review_suggestions ORDER BY student_id, subject_name"),
             (QStringList{"open", "accepted", "declined"}));

    // The same file again: nothing twice.
    import_review(path);
    box = f.desktop->take_box();
    QVERIFY2(box.text.startsWith(QStringLiteral("新しい指摘はありませんでした。")),
             qPrintable(box.text));
    // All three count as already read, whether they are open, accepted or declined. A declined
    // suggestion must not come back because the teacher picks the same file again.
    QVERIFY(box.text.contains(QStringLiteral("すでに読み込んだ指摘 3 件")));
    QCOMPARE(sql_column("SELECT count(*) FROM review_suggestions"), QStringList{"3"});

    // A workbook that is not one (the term workbook) and a file that is no workbook: a box, and
    // nothing changes.
    const QString term_book = f.dir->file(QStringLiteral("一覧.xlsx"));
    f.desktop->paths = {term_book};
    child<QPushButton>(w(), "btn_export")->click();
    f.desktop->take_box();
    const QString broken = f.dir->file(QStringLiteral("壊れた.xlsx"));
    QFile junk(broken);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // The first four bytes are the signature of a zip file and the rest is no archive, so the
    // refusal has to come from reading the contents and not from the file's first bytes.
    junk.write("PK\x03\x04 not really");
    junk.close();
    for (const QString& wrong : {term_book, broken}) {
      import_review(wrong);
      box = f.desktop->take_box();
      QCOMPARE(box.kind, QStringLiteral("error"));
      QVERIFY2(box.text.contains(QStringLiteral("何も変えていません")), qPrintable(box.text));
    }
    QCOMPARE(sql_column("SELECT count(*) FROM review_suggestions"), QStringList{"3"});
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The reviewer plays with a JSON list of rows (see fill_review.py).
  static void fill_review(const QString& workbook, const QVariantList& todo) {
    // The directory and its file last until this function returns, which covers the whole run of
    // the script. The file is closed before the script starts, so that everything written has
    // reached the disk. The workbook is changed in place, and the caller imports the same path
    // afterwards.
    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("todo.json"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument::fromVariant(todo).toJson());
    out.close();
    QCOMPARE(run_host_python(QStringLiteral("fill_review.py"), {workbook, file}).trimmed(),
             QByteArray("ok"));
  }

  // Two classes' data files mixed up: student ids start at 1 in each, so a workbook of one read
  // into the other must not attach its corrections to the other's children. A 所見 corrected in
  // place is a correction, and an older key is checked against the student's name.
  void the_review_workbook_of_another_data_file() {
    // A directory of its own, because the workbook must still be there after the fixture has been
    // finished and prepared a second time for the other class.
    QTemporaryDir outside;
    const QString path = outside.filePath(QStringLiteral("1組.xlsx"));
    f.prepare();
    const auto c =
        add_class_row(QStringLiteral("6年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    const auto aoki = add_student_row(c, 1, QStringLiteral("青木 一郎"));
    const auto inoue = add_student_row(c, 2, QStringLiteral("井上 花子"));
    add_remark_row(aoki, "1学期", "国語", QStringLiteral("音読が上手です。"));
    add_remark_row(inoue, "1学期", "国語", QStringLiteral("本をよく読みました。"));
    f.open();
    f.desktop->paths = {path};
    child<QPushButton>(w(), "btn_review_export")->click();
    const Box done = f.desktop->take_box();
    QVERIFY2(done.text.contains(QStringLiteral("並べ替え")), qPrintable(done.text));
    // 井上's row gets an ordinary comment. 青木's gets neither comment nor proposal; the reviewer has
    // overwritten the remark cell itself.
    fill_review(path, {QVariantMap{{"sheet", "国語"}, {"name", "井上 花子"}, {"comment", "具体的に"}},
                       QVariantMap{{"sheet", "国語"},
                                   {"name", "青木 一郎"},
                                   {"remark", "音読がとても上手です。"},
                                   {"reviewer", "教頭"}}});
    import_review(path);
    QVERIFY2(f.desktop->take_box().text.startsWith(QStringLiteral("2 件の指摘を読み込みました")),
             "own file");
    // The overwritten remark is stored as the proposal, with an empty comment, and exported_text
    // still holds the original wording. Without that original there would be nothing to show the
    // difference against.
    QCOMPARE(sql_column("SELECT comment || '|' || proposal || '|' || exported_text FROM "
                        "review_suggestions ORDER BY student_id"),
             (QStringList{"|音読がとても上手です。|音読が上手です。", "具体的に||本をよく読みました。"}));

    // Into the other class's file, whose students have the same ids: refused whole.
    QVERIFY(f.finish().isEmpty());
    f.prepare();
    const auto other =
        add_class_row(QStringLiteral("6年2組"), QStringLiteral("小学校"), QStringLiteral("佐藤"));
    // Makes sure that the case really exists: the new children have the same ids as 青木 and 井上 had
    // in the first data. The remark for id 1 is even word for word the same, so neither the id nor
    // the fingerprint can tell the two files apart.
    QCOMPARE(add_student_row(other, 1, QStringLiteral("上田 健太")), aoki);
    QCOMPARE(add_student_row(other, 2, QStringLiteral("森 はな")), inoue);
    add_remark_row(aoki, "1学期", "国語", QStringLiteral("音読が上手です。"));
    f.open();
    import_review(path);
    Box box = f.desktop->take_box();
    // The data file's id in the keys decides here. The import is refused as an error for the whole
    // workbook, not row by row.
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.contains(QStringLiteral("別のデータファイル")), qPrintable(box.text));
    QCOMPARE(sql_column("SELECT count(*) FROM review_suggestions"), QStringList{"0"});

    // The same rows under keys of the older form (no file, no class): each refused by its name.
    fill_review(path, {QVariantMap{{"sheet", "国語"},
                                   {"name", "井上 花子"},
                                   {"key", QStringLiteral("%1|1学期|国語|00000000").arg(inoue)}},
                       QVariantMap{{"sheet", "国語"},
                                   {"name", "青木 一郎"},
                                   {"key", QStringLiteral("%1|1学期|国語|00000000").arg(aoki)}}});
    import_review(path);
    box = f.desktop->take_box();
    QVERIFY2(box.text.startsWith(QStringLiteral("新しい指摘はありませんでした。")),
             qPrintable(box.text));
    // A key of this form carries only the student's id, which exists in this data, so the name in
    // the row is the check that remains. Each mismatch is listed with both names, and no
    // suggestion is stored.
    QVERIFY2(box.text.contains(QStringLiteral("氏名「井上 花子」が名簿の「森 はな」と合いません")),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("氏名「青木 一郎」が名簿の「上田 健太」と合いません")),
             qPrintable(box.text));
    QCOMPARE(sql_column("SELECT count(*) FROM review_suggestions"), QStringList{"0"});
    QVERIFY(f.finish().isEmpty());
  }

  // What a reviewer's Excel keeps in a cell: numbers, dates and booleans read as Excel shows
  // them; a formula without a stored value, and a text longer than any remark, named and left.
  // More unplaced rows than a box can hold are cut to the first 20.
  void cells_a_reviewer_writes() {
    f.prepare();
    const auto c =
        add_class_row(QStringLiteral("6年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    // One student for each kind of cell. They all get the same remark, so the results can differ
    // only through what the reviewer wrote.
    const QStringList names{"青木 一郎", "井上 花子", "上田 健太", "江口 美香", "大野 翼", "加藤 蓮"};
    QList<std::int64_t> ids;
    for (int i = 0; i < names.size(); ++i) {
      ids << add_student_row(c, i + 1, names[i]);
      add_remark_row(ids.last(), "1学期", "国語", QStringLiteral("本をよく読みました。"));
    }
    f.open();
    const QString path = f.dir->file(QStringLiteral("チェック用.xlsx"));
    f.desktop->paths = {path};
    child<QPushButton>(w(), "btn_review_export")->click();
    f.desktop->take_box();
    // The comment is passed as a variant to keep its type: a number, a boolean and a date must
    // reach the script as such, not as text.
    const auto row = [](const char* name, const QVariant& comment) {
      return QVariantMap{{"sheet", "国語"}, {"name", name}, {"comment", comment}};
    };
    // Four of the six can be read. The formula has no stored result, and the last comment has
    // 5,001 characters, one more than the limit allows.
    fill_review(path, {row("青木 一郎", 12), row("井上 花子", 2.5),
                       row("上田 健太", QVariantMap{{"date", "2026-12-16"}}),
                       row("江口 美香", true), row("大野 翼", "=1+1"),
                       row("加藤 蓮", QString(MAX_REVIEW_TEXT + 1, u'あ'))});
    import_review(path);
    const Box box = f.desktop->take_box();
    QVERIFY2(box.text.startsWith(QStringLiteral("4 件の指摘を読み込みました")), qPrintable(box.text));
    // Each value is kept as text: 2.5 keeps its decimal, the date is written with slashes, and the
    // boolean becomes TRUE in capitals.
    QCOMPARE(sql_column("SELECT comment FROM review_suggestions ORDER BY student_id"),
             (QStringList{"12", "2.5", "2026/12/16", "TRUE"}));
    QVERIFY2(box.text.contains(QStringLiteral("：「指摘」か「修正案」が値のない式です")),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("：「指摘」か「修正案」が長すぎます（5,000字まで）")),
             qPrintable(box.text));

    // 25 rows whose keys name nobody: the first 20 are listed.
    QByteArray sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>指摘</t></is></c><c r=\"B3\" "
        "t=\"inlineStr\"><is><t>修正案</t></is></c><c r=\"C3\" t=\"inlineStr\"><is><t>キー</t>"
        "</is></c></row>";
    // Writes rows 4 to 28, 25 in all, with the student ids 904 to 928, none of which exist in a
    // class of six.
    for (int r = 4; r < 29; ++r) {
      const QByteArray n = QByteArray::number(r);
      sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>直して</t></is></c>" +
               "<c r=\"C" + n + "\" t=\"inlineStr\"><is><t>" + QByteArray::number(900 + r) +
               "|1学期|国語|00000000</t></is></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    const QString unplaced = f.dir->file(QStringLiteral("多い.xlsx"));
    QFile out(unplaced);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(test::workbook_of({{QStringLiteral("国語"), sheet}}));
    out.close();
    import_review(unplaced);
    const Box many = f.desktop->take_box();
    // The first 20 unplaced rows are 4 to 23, so row 23 is the last one named and rows 24 to 28
    // become "ほか 5 件". The check after this one makes sure that row 24 is not listed as well.
    QVERIFY2(many.text.contains(QStringLiteral("シート「国語」の23行目（1学期・国語）\nほか 5 件")),
             qPrintable(many.text));
    QVERIFY(!many.text.contains(QStringLiteral("24行目")));
    QVERIFY(f.finish().isEmpty());
  }

  // Workbooks built to exhaust the reader: each refused with a reason, quickly and within bounds.
  void hostile_review_workbooks_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");
    const QByteArray open =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // The entity stands for 4,000 characters and is referenced 100,000 times, so expanding it
    // would give 400 million characters from a small file. The expected reason names the DTD: the
    // document is refused for declaring one.
    const QByteArray entity =
        "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"" + QByteArray(4000, 'a') +
        "\">]>" + open + "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
        QByteArray("&a;").repeated(100000) + "</t></is></c></row></sheetData></worksheet>";
    QTest::newRow("an entity referenced again and again")
        << test::workbook_of({{QStringLiteral("国語"), entity}}) << QStringLiteral("DTD");
    // One part of 60 MiB that every sheet points at: the parts read together are bounded too.
    const QByteArray large = open + "<!--" + QByteArray(60 * 1024 * 1024, ' ') +
                             "--><sheetData/></worksheet>";
    QList<QPair<QString, QByteArray>> sheets;
    // The byte array is implicitly shared, so the 400 entries refer to one 60 MiB buffer. Reading
    // the part anew for every sheet would add up to 24,000 MiB, which is why a limit on a single
    // part is not enough.
    for (int i = 0; i < 400; ++i) sheets.append({QStringLiteral("S%1").arg(i), large});
    QTest::newRow("400 sheets on one large part")
        << test::workbook_of(sheets, {}, true) << QStringLiteral("大きすぎます");
    QByteArray rows = open + "<sheetData>";
    // Goes one row past MAX_XLSX_ROWS, so the limit itself is tested and the case follows if the
    // constant changes.
    for (int r = 1; r <= MAX_XLSX_ROWS + 1; ++r) {
      const QByteArray n = QByteArray::number(r);
      rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>1</v></c></row>";
    }
    rows += "</sheetData></worksheet>";
    QTest::newRow("more rows than any class")
        << test::workbook_of({{QStringLiteral("国語"), rows}}) << QStringLiteral("行が多すぎます");
  }
  // Calls the reader directly on the bytes, with no window or data. Each workbook must give the
  // general message followed by its own reason, and no rows, so that a caller cannot take a
  // partial result for a complete one.
  void hostile_review_workbooks() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    const ReturnedWorkbook read = read_review_workbook(bytes);
    QVERIFY2(read.problem.startsWith(QStringLiteral("Excelファイルを読み取れませんでした")),
             qPrintable(read.problem));
    QVERIFY2(read.problem.contains(says), qPrintable(read.problem));
    QVERIFY(read.rows.isEmpty());
  }

  // After the step into a new year a carried class keeps its ids: last year's workbook must not
  // become a suggestion on this year's remark. A key with the year is taken in its year only; a
  // key of the older forms (no year) only while the remark still has the key's fingerprint.
  void a_workbook_of_another_year_data() {
    // "stepped" moves the data on to the next school year after the export, "changed" rewrites the
    // stored remark, and "added" is the number of suggestions the import may create.
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("stepped");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("says");
    QTest::newRow("this form, read the year after")
        << "this" << true << false << 0 << "に書き出したものです（今のデータは";
    QTest::newRow("this form, read in its year") << "this" << false << false << 1 << "1 件の指摘";
    QTest::newRow("without the year, the remark as exported")
        << "older" << true << false << 1 << "1 件の指摘";
    QTest::newRow("without the year, the remark changed")
        << "older" << true << true << 0 << "年度の入っていない古い形式の行";
    QTest::newRow("the first form, the remark as exported")
        << "first" << true << false << 1 << "1 件の指摘";
    // Here the year has not moved on. A key without a year cannot prove that, so a changed remark
    // alone is enough to refuse the row.
    QTest::newRow("the first form, the remark changed")
        << "first" << false << true << 0 << "年度の入っていない古い形式の行";
  }
  void a_workbook_of_another_year() {
    QFETCH(QString, form);
    QFETCH(bool, stepped);
    QFETCH(bool, changed);
    QFETCH(int, added);
    QFETCH(QString, says);
    f.prepare();
    const auto c =
        add_class_row(QStringLiteral("6年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    const auto aoki = add_student_row(c, 1, QStringLiteral("青木 一郎"));
    const QString exported = QStringLiteral("音読が上手です。");
    add_remark_row(aoki, "1学期", "国語", exported);
    f.open();
    const QString path = f.dir->file(QStringLiteral("チェック用.xlsx"));
    f.desktop->paths = {path};
    child<QPushButton>(w(), "btn_review_export")->click();
    f.desktop->take_box();
    // Read before the year is moved on, since the key in the exported workbook carries this value
    // and the message at the end compares it with the next year.
    const int year = ensure_school_year(test::data(), QDate::currentDate());
    QVariantMap row{{"sheet", "国語"},
                    {"name", "青木 一郎"},
                    {"comment", "具体的に"},
                    {"proposal", "音読がとても上手です。"}};
    // By itself this is the oldest form: student, term, subject and fingerprint. Putting the file
    // id and the class in front gives the later form without a year. For "this" no key is set, and
    // the exported one stays in the row.
    const QString tail =
        QStringLiteral("%1|1学期|国語|%2").arg(aoki).arg(remark_fingerprint(exported));
    if (form == QStringLiteral("older"))
      row["key"] = QStringLiteral("%1|%2|").arg(data_file_id(test::data())).arg(c) + tail;
    if (form == QStringLiteral("first")) row["key"] = tail;
    fill_review(path, {row});
    // Both changes are made after the export and straight in the data store, so the workbook on
    // disk knows nothing of them.
    if (stepped)
      sql(QStringLiteral("UPDATE config SET value = '%1' WHERE key = 'school_year'").arg(year + 1));
    if (changed) sql("UPDATE shoken_records SET final_text = '本を音読しました。'");
    import_review(path);
    const Box box = f.desktop->take_box();
    QVERIFY2(box.text.contains(says), qPrintable(box.text));
    // Only a key that has a year allows a definite refusal. The box is an error then and names
    // both years, the one the workbook was written in and the one the data is in now.
    if (form == QStringLiteral("this") && stepped) {
      QCOMPARE(box.kind, QStringLiteral("error"));
      QVERIFY2(box.text.contains(year_label(year) +
                                 QStringLiteral("に書き出したものです（今のデー"
                                                "タは") +
                                 year_label(year + 1)),
               qPrintable(box.text));
    }
    QCOMPARE(sql_column("SELECT count(*) FROM review_suggestions"),
             QStringList{QString::number(added)});
    QVERIFY(f.finish().isEmpty());
  }

  // Every text of a returned row keeps the rules of a remark: at most 5,000 characters, no
  // control character (a line end and a tab are text); a row over them is named, nothing of it
  // kept.
  void texts_of_a_returned_row_data() {
    // One column at a time gets the value under test while the others keep good values. An empty
    // "says" means that the row must be accepted.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("says");
    // A carriage return counts as a control character, while the line feed and the tab in the last
    // case are ordinary text. 指摘 and 修正案 share one message, so this text and that of the next case
    // are the same.
    QTest::newRow("a carriage return in the comment")
        << "指摘" << QStringLiteral("直して\rください") << "「指摘」か「修正案」に制御文字";
    QTest::newRow("a next-line control in the proposal")
        << "修正案" << QStringLiteral("直した\u0085文。") << "「指摘」か「修正案」に制御文字";
    QTest::newRow("a delete in the reviewer")
        << "確認者" << QStringLiteral("教\u007F頭") << "「確認者」に制御文字";
    QTest::newRow("a reviewer's name too long") << "確認者" << QString(MAX_REVIEW_TEXT + 1, u'教')
                                                << "「確認者」が長すぎます（5,000字まで）";
    QTest::newRow("a control in the name")
        << "氏名" << QStringLiteral("青木\u009F一郎") << "「氏名」に制御文字";
    QTest::newRow("the remark too long")
        << "所見" << QString(MAX_REVIEW_TEXT + 1, u'本') << "が長すぎます（5,000字まで）";
    QTest::newRow("a line end and a tab are text")
        << "指摘" << QStringLiteral("一つ目\n\t二つ目") << "";
  }
  void texts_of_a_returned_row() {
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, says);
    // A QMap goes through its keys in sorted order, so キー lands in column A and the order differs
    // from that of an exported workbook. The reader therefore has to find its columns by their
    // headings. No data is opened, so the key only needs a readable form.
    QMap<QString, QString> row{{"氏名", "青木 一郎"}, {"所見", "本。"},
                               {"指摘", "直して"},    {"修正案", ""},
                               {"確認者", "教頭"},    {"キー", "1|1学期|国語|abcd1234"}};
    row[column] = value;
    // Characters XML cannot hold as they are go as references, as Excel writes them.
    const auto xml = [](const QString& text) {
      // The carriage return shows why references are needed: an XML parser turns a raw one into a
      // line feed, and the test value would be lost before the check sees it. Written as &#13; it
      // arrives unchanged.
      QByteArray out;
      // Goes by code points and not by UTF-16 units, so a character outside the basic plane is
      // encoded as one character and not as two halves.
      for (const char32_t c : text.toStdU32String()) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == u'&' || c == u'<' || c == u'>') {
          out += "&#" + QByteArray::number(static_cast<uint>(c)) + ";";
        } else {
          out += QString::fromUcs4(&c, 1).toUtf8();
        }
      }
      return out;
    };
    QByteArray heads, cells;
    char at = 'A';
    // The column letter advances together with the iterator, so each heading in row 3 and its
    // value in row 4 get the same column, here A to F.
    for (auto it = row.cbegin(); it != row.cend(); ++it, ++at) {
      heads += QByteArray("<c r=\"") + at + "3\" t=\"inlineStr\"><is><t>" + it.key().toUtf8() +
               "</t></is></c>";
      cells += QByteArray("<c r=\"") + at + "4\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
               xml(it.value()) + "</t></is></c>";
    }
    const QByteArray sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData><row r=\"3\">" +
        heads + "</row><row r=\"4\">" + cells + "</row></sheetData></worksheet>";
    const ReturnedWorkbook read = read_review_workbook(test::workbook_of({{"国語", sheet}}));
    // A fault in one row is not a fault of the workbook: the general problem stays empty, the row
    // is still returned, and it carries its own.
    QCOMPARE(read.problem, QString());
    QCOMPARE(read.rows.size(), 1);
    const ReturnedRow& r = read.rows.first();
    if (says.isEmpty()) {
      QCOMPARE(r.problem, QString());
      QCOMPARE(r.comment, value);
      return;
    }
    QVERIFY2(r.problem.contains(says), qPrintable(r.problem));
    // The other columns held good values, such as 直して as the comment, and are emptied as well.
    // Otherwise a caller that overlooked the problem could store half a row.
    QVERIFY(r.comment.isEmpty() && r.proposal.isEmpty() && r.reviewer.isEmpty() &&
            r.exported_text.isEmpty());
  }

  // "⏹ 止める" while a returned workbook is read: nothing is kept, and the box says so.
  void stopping_the_read() {
    f.prepare();
    const auto c =
        add_class_row(QStringLiteral("6年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    const auto aoki = add_student_row(c, 1, QStringLiteral("青木 一郎"));
    add_remark_row(aoki, "1学期", "国語", QStringLiteral("音読が上手です。"));
    f.open();
    const QString path = f.dir->file(QStringLiteral("チェック用.xlsx"));
    f.desktop->paths = {path};
    child<QPushButton>(w(), "btn_review_export")->click();
    f.desktop->take_box();
    fill_review(path,
                {QVariantMap{{"sheet", "国語"}, {"name", "青木 一郎"}, {"comment", "具体的に"}}});
    // A snapshot of the stored rows, to be compared after the stop. It is taken after the export,
    // so that whatever the export stores does not count as a change.
    const QStringList before = all_rows();
    auto* panel = child<ReviewRoundPanel>(w());
    QSignalSpy finished(panel, &ReviewRoundPanel::importFinished);
    f.desktop->paths = {path};
    child<QPushButton>(w(), "btn_review_import")->click();
    auto* stop = child<QPushButton>(w(), "btn_review_stop");
    QVERIFY(stop->isVisibleTo(w()));
    QVERIFY(child<QLabel>(w(), "lbl_review_progress")
                ->text()
                .startsWith(QStringLiteral("📥 チェック結果を読み込んでいます…")));
    // The test has not gone back to the event loop since the import was started; that happens only
    // in the wait below. The stop therefore comes while the panel still shows the read as running.
    stop->click();
    // The signal comes for a stopped read as well. Without it the panel could not hide its button
    // and a caller could wait for ever.
    QVERIFY(finished.wait(30000));
    QVERIFY(!stop->isVisibleTo(w()));
    const Box box = f.desktop->take_box();
    QCOMPARE(box.text, QStringLiteral("読み込みを止めました。何も変えていません。"));
    QCOMPARE(all_rows(), before);
    QVERIFY(f.finish().isEmpty());
  }

#ifndef _WIN32
  // A workbook LibreOffice saved again reads back as the reviewer filled it.
  void a_workbook_saved_again_by_libreoffice() {
    // Works without the window: a directory and an initialised store are enough, as the workbook
    // is written and read by direct calls.
    test::WorkDir dir;
    init_db(test::data());
    const auto c =
        add_class_row(QStringLiteral("1組"), QStringLiteral("中学校"), QStringLiteral("林"));
    const auto s = add_student_row(c, 7, QStringLiteral("森 はな"));
    add_remark_row(s, "2学期", "道徳", QStringLiteral("説明文を要約しました。"));
    const ClassRow row{c, "1組", "中学校", "林"};
    const QString path = dir.file(QStringLiteral("review.xlsx"));
    QVERIFY(
        write_review_workbook(path, row, "2学期", load_review_sheets(test::data(), row, "2学期"))
            .ok);
    const QString todo = dir.file(QStringLiteral("todo.json"));
    QFile out(todo);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(
        R"([{"sheet": "道徳", "name": "森 はな", "comment": "要約の例を", "proposal": "説明文を三文に要約しました。", "reviewer": "学年主任"}])");
    out.close();
    QCOMPARE(run_host_python(QStringLiteral("fill_review.py"), {path, todo}).trimmed(),
             QByteArray("ok"));
    QTemporaryDir again;
    QProcess soffice;
    // LibreOffice gets a profile directory of its own. With the user's profile, an instance that
    // is already open could take the job over, and this process would end without having converted
    // anything.
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=file://") + again.filePath("profile"),
                   "--headless", "--convert-to", "xlsx", "--outdir", again.filePath("out"), path});
    // Allows three minutes, since the first start with an empty profile also has to create it. A
    // finished process does not mean a converted file, so the real check is opening the result,
    // with the program's error output as the message.
    QVERIFY(soffice.waitForFinished(180000));
    QFile saved(again.filePath("out/review.xlsx"));
    QVERIFY2(saved.open(QIODevice::ReadOnly), soffice.readAllStandardError().constData());
    const ReturnedWorkbook returned = read_review_workbook(saved.readAll());
    QCOMPARE(returned.problem, QString());
    QCOMPARE(returned.rows.size(), 1);
    const ReturnedRow& r = returned.rows.first();
    // The key sits in a hidden column, so an equal key shows that hidden cells survive being saved
    // by another program. The fingerprint is worked out again from the text for the comparison.
    QCOMPARE(r.key, (WorkbookKey{data_file_id(test::data()),
                                 ensure_school_year(test::data(), QDate::currentDate()),
                                 c,
                                 s,
                                 "2学期",
                                 "道徳",
                                 remark_fingerprint("説明文を要約しました。"),
                                 {}}));
    QCOMPARE(r.name, QStringLiteral("森 はな"));
    QCOMPARE(r.exported_text, QStringLiteral("説明文を要約しました。"));
    QCOMPARE(r.comment, QStringLiteral("要約の例を"));
    QCOMPARE(r.proposal, QStringLiteral("説明文を三文に要約しました。"));
    QCOMPARE(r.reviewer, QStringLiteral("学年主任"));
  }
#endif

  // Students 1 and 3 share all of BASE, and student 2 is open with a text that resembles neither.
  // The list must show that one pair, and opening it must respect the unsaved text.
  void the_list_of_pairs_opens_a_student() {
    f.prepare();
    const auto c =
        add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    const auto s1 = add_student_row(c, 1, QStringLiteral("青木"));
    add_student_row(c, 2, QStringLiteral("井上"));
    const auto s3 = add_student_row(c, 3, QStringLiteral("上田"));
    add_remark_row(s1, QStringLiteral("1学期"), QStringLiteral("国語"), BASE);
    add_remark_row(s3, QStringLiteral("1学期"), QStringLiteral("国語"),
                   BASE + QStringLiteral("さらに"));
    f.open();
    choose(child<QComboBox>(w(), "combo_student"), 1);
    commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"),
                        QStringLiteral("まだ保存していない文"));
    child<QPushButton>(w(), "btn_look_alikes")->click();
    auto* dialog = w()->findChild<QDialog*>(QStringLiteral("look_alike_dialog"));
    QVERIFY(dialog);
    auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("tree_look_alikes"));
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("3番 上田"));
    QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("1番 青木"));
    QVERIFY(tree->topLevelItem(0)->text(2).contains(QStringLiteral("同じ文が")));
    // Opening goes through the guard: "no" keeps the unsaved text.
    f.desktop->answers = {false};
    // The question is answered with "no" first: selection and text must stay as they are while the
    // list remains open, so the same button can be pressed again with "yes".
    dialog->findChild<QPushButton*>(QStringLiteral("btn_open_look_alike"))->click();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("確認"));
    QCOMPARE(child<QComboBox>(w(), "combo_student")->currentIndex(), 1);
    QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(),
             QStringLiteral("まだ保存していない文"));
    f.desktop->answers = {true};
    dialog->findChild<QPushButton*>(QStringLiteral("btn_open_look_alike"))->click();
    f.desktop->take_box();
    // Opening goes to the student in the first column of the pair, 上田, who is third in the
    // selector.
    QCOMPARE(child<QComboBox>(w(), "combo_student")->currentIndex(), 2);
    dialog->close();

    // Another subject has none: a box says so.
    choose(child<QComboBox>(w(), "combo_subject"), 1);
    // With no pair to show, the button raises a message naming the term and the subject. No
    // question comes before it, because the student opened just now has no unsaved text.
    child<QPushButton>(w(), "btn_look_alikes")->click();
    QCOMPARE(f.desktop->take_box().text,
             QStringLiteral("このクラスの（1学期・社会）に、似ている所見はありません。"));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The list pairs saved remarks; the text being typed is a remark of its own, marked as unsaved.
  void the_list_marks_the_unsaved_text() {
    f.prepare();
    const auto c =
        add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    const auto s1 = add_student_row(c, 1, QStringLiteral("青木"));
    // The saved remark 短い is like nothing. If a pair appears, it can only come from the text typed
    // over it, which shows that the list uses the editor's text in place of the saved one for the
    // open student.
    const auto s2 = add_student_row(c, 2, QStringLiteral("井上"));
    add_remark_row(s1, QStringLiteral("1学期"), QStringLiteral("国語"), BASE);
    add_remark_row(s2, QStringLiteral("1学期"), QStringLiteral("国語"), QStringLiteral("短い"));
    f.open();
    choose(child<QComboBox>(w(), "combo_student"), 1);
    child<QPlainTextEdit>(w(), "text_shoken")->selectAll();
    commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"), BASE);
    child<QPushButton>(w(), "btn_look_alikes")->click();
    auto* dialog = w()->findChild<QDialog*>(QStringLiteral("look_alike_dialog"));
    QVERIFY(dialog);
    auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("tree_look_alikes"));
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("2番 井上（入力中・未保存）"));
    QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("1番 青木"));
    dialog->close();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The school's rules are reported after the listed expressions, in the same format.
  void wording_rules_in_the_live_check() {
    f.prepare();
    // Stored before the window opens, because the window is expected to bring these rules with it
    // without any action by the teacher.
    write_config(test::data(), WORDING_RULES_KEY,
                 rules_to_json({{QStringLiteral("子供"), QStringLiteral("子ども")},
                                {QStringLiteral("してくれました"), QStringLiteral("しました")}}));
    add_student_row(
        add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田")),
        1, QStringLiteral("青木"));
    f.open();
    commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"),
                        QStringLiteral("子供たちに優しくしてくれました。まだできない。"));
    // The full string fixes the order: first the listed expressions, with できない and できない。 each
    // reported on its own, then the school's rules in the order in which they were stored.
    QCOMPARE(child<QLabel>(w(), "lbl_ng_warning")->text(),
             QStringLiteral(
                 " ⚠️ 配慮表現の警告: 「できない」➔ 変換案: "
                 "〜に伸びしろが見られます "
                 "/ "
                 "〜に向けて練習中です / 「できない。」➔ 変換案: 〜に取り組んでいる最中です / "
                 "「子供」➔ 変換案: 子ども / 「してくれました」➔ 変換案: しました"));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // A rule is not reported where the teacher followed it, and a NUL an older version stored does
  // not keep it from matching.
  void wording_rule_items_data() {
    // The rule 頑張 to 頑張り抜く has a suggestion that contains the expression itself. A plain search
    // would report every text that already follows the rule; the third row makes sure that a
    // separate 頑張 is still found beside one that follows it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reported");
    QTest::newRow("the expression") << "よく頑張った。" << true;
    QTest::newRow("inside the suggestion") << "最後まで頑張り抜く姿" << false;
    QTest::newRow("inside the suggestion and on its own") << "頑張り抜く。頑張った。" << true;
    QTest::newRow("the stored NUL") << "子供たち" << true;
  }
  void wording_rule_items() {
    QFETCH(QString, text);
    QFETCH(bool, reported);
    // The doubled backslash leaves an escape for the JSON parser, which turns it into a real NUL
    // at the end of 子供. Both rules must survive reading, and the second must match text that has
    // no NUL.
    const QList<WordingRule> rules =
        rules_from_json(QStringLiteral("[[\"頑張\",\"頑張り抜く\"],[\"子供\\u0000\",\"子ども\"]]"));
    QCOMPARE(rules.size(), 2);
    // The namespace is needed because this slot has the same name as the function under test and
    // would otherwise hide it.
    QCOMPARE(!fumidori::wording_rule_items(text, rules).isEmpty(), reported);
  }

  // Edited in the table, kept across a restart; shared through CSV files.
  void wording_rules_table_and_files() {
    f.prepare();
    // The sample list reads cleanly, and nothing is imported until the teacher chooses it.
    QFile sample(QStringLiteral(FUMIDORI_TESTS_DIR "/../examples/表記ルール例.csv"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const RulesFromCsv sample_rules = rules_from_csv(sample.readAll());
    QVERIFY2(sample_rules.problem.isEmpty(), qPrintable(sample_rules.problem));
    QVERIFY(
        sample_rules.rules.contains(WordingRule{QStringLiteral("子供"), QStringLiteral("子ども")}));
    f.open();
    // The sample file has just been read successfully, and the table is still empty: reading a
    // list and taking it over are separate steps.
    QCOMPARE(w()->findChild<QTableWidget*>(QStringLiteral("table_wording_rules"))->rowCount(), 0);

    const QString csv = f.dir->file(QStringLiteral("rules.csv"));
    QFile out(csv);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The file begins with a byte order mark, ends its lines with CRLF, has a comma inside a
    // quoted field and a blank line, and names 子供 twice with different suggestions. Two rules come
    // of it, and the repeated expression is counted separately.
    out.write(
        "\xEF\xBB\xBF表現,言い換え\r\n子供,子ども\r\n\"友達, 仲間\",友だち\r\n\r\n子供,こども\r\n");
    out.close();
    f.desktop->paths = {csv};
    w()->findChild<WordingRulesPanel*>()->import_wording_rules();
    // The expression twice in the file is one rule, and not one that was there already.
    QCOMPARE(f.desktop->take_box().text,
             QStringLiteral("表記ルールを 2 件追加しました（すでにあった 0 件はそのままです）。"
                            "\nファイルの中で重なっていた 1 件は、1件として読み込みました。"));
    // Again: both are there already.
    f.desktop->paths = {csv};
    w()->findChild<WordingRulesPanel*>()->import_wording_rules();
    // The 3 counts the file's rows and not the table's rules: both rows for 子供 and the one for 友達,
    // 仲間 find their expression already there. The table still has 2 rows.
    QCOMPARE(f.desktop->take_box().text,
             QStringLiteral("表記ルールを 0 件追加しました（すでにあった 3 件はそのままです）。"));
    QCOMPARE(w()->findChild<QTableWidget*>(QStringLiteral("table_wording_rules"))->rowCount(), 2);
    // Edited in place.
    w()->findChild<QTableWidget*>(QStringLiteral("table_wording_rules"))
        ->item(0, 1)
        ->setText(QStringLiteral("子ども（ひらがな）"));

    // Written out and read back the same.
    const QString written = f.dir->file(QStringLiteral("書き出し.csv"));
    f.desktop->paths = {written};
    w()->findChild<WordingRulesPanel*>()->export_wording_rules();
    QCOMPARE(f.desktop->take_box().text, QStringLiteral("表記ルール 2 件を書き出しました。"));
    QFile back(written);
    QVERIFY(back.open(QIODevice::ReadOnly));
    const QByteArray bytes = back.readAll();
    // An exported file has the same byte order mark, heading and line ends as the imported one.
    // The mark lets Excel recognise the text as UTF-8.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF表現,言い換え\r\n"));
    const QList<WordingRule> expected = {
        {QStringLiteral("子供"), QStringLiteral("子ども（ひらがな）")},
        {QStringLiteral("友達, 仲間"), QStringLiteral("友だち")}};
    // Covers the edit made in the table, for which no save button was pressed, and the comma in
    // 友達, 仲間, which survives only if the field is quoted again on writing.
    QCOMPARE(rules_from_csv(bytes).rules, expected);

    // Kept across a restart.
    QVERIFY(f.desktop->unconsumed().isEmpty());
    // Only the window is replaced, without preparing the fixture again, so the new window can have
    // the rules only from what the first one stored.
    f.window.reset();
    f.open();
    QCOMPARE(child<RemarkEditor>(w())->wording_rules(), expected);
    QCOMPARE(
        w()->findChild<QTableWidget*>(QStringLiteral("table_wording_rules"))->item(1, 0)->text(),
        QStringLiteral("友達, 仲間"));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  void broken_rule_files_are_refused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");
    QTest::newRow("no heading row") << QByteArray("子供,子ども\n") << "見出し";
    QTest::newRow("three fields") << QByteArray("表現,言い換え\n子供,子ども,余分\n") << "2行目";
    QTest::newRow("no expression") << QByteArray("表現,言い換え\n,子ども\n") << "2行目";
    QTest::newRow("not text") << QByteArray("\x81\x20\xFF") << "文字コード";
  }
  void broken_rule_files_are_refused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    f.prepare();
    f.open();
    const QString csv = f.dir->file(QStringLiteral("rules.csv"));
    QFile out(csv);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    f.desktop->paths = {csv};
    w()->findChild<WordingRulesPanel*>()->import_wording_rules();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.startsWith(QStringLiteral("表記ルールを読み込めませんでした。\n")),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(says), qPrintable(box.text));
    // A file is taken whole or not at all: after any of these faults the editor has no rules.
    QVERIFY(child<RemarkEditor>(w())->wording_rules().isEmpty());
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }
};

// Builds the main function that creates the application and runs the class's slots. The class has
// Q_OBJECT and is defined in a source file and not in a header, so the code moc generates for it
// has to be included at the end, after the class.
QTEST_MAIN(TestReview)
#include "test_review.moc"
