#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QUrl>

#include "assistant/fake_gemini.h"
#include "assistant/gemini_client.h"
#include "assistant/name_masking.h"
#include "assistant/prompt.h"
#include "assistant/ui/assistant_panel.h"
#include "domain/domain.h"
#include "settings/ui/settings_panel.h"
#include "store/data_file.h"
#include "store/database.h"
#include "store/secret.h"
#include "support/window_fixture.h"
#include "templates/ui/template_library_panel.h"
#include "ui/theme.h"

using namespace fumidori;
using namespace fumidori::test;

namespace {

// Stored by most window tests and then searched for in the request path, the error boxes and the
// data file. It has to stay a string that could not turn up there by chance, because a hit is read
// as the key having got out.
const QString KEY = QStringLiteral("AIzaSyTEST-key_0123456789");

// Builds a reply with one candidate holding one text part, at candidates[0].content.parts[0].text.
// Callers vary just the text, so blank, padded and oversized answers all arrive in an otherwise
// well-formed reply.
QByteArray reply_with_text(const QString& text) {
  QJsonObject part{{"text", text}};
  QJsonObject content{{"parts", QJsonArray{part}}, {"role", "model"}};
  QJsonObject candidate{{"content", content}, {"finishReason", "STOP"}};
  return QJsonDocument(QJsonObject{{"candidates", QJsonArray{candidate}}}).toJson();
}

// The code goes into the JSON body and nowhere else. The HTTP status is set separately in the
// queued response, so a caller passes the same number twice, as in 403 with error_body(403, ...).
QByteArray error_body(int code, const QString& status, const QString& message) {
  return QJsonDocument(
             QJsonObject{
                 {"error", QJsonObject{{"code", code}, {"message", message}, {"status", status}}}})
      .toJson();
}

// One request through the client, waited for: what the window would hear.
GeminiResult run(GeminiClient& client, const QString& key, const QString& prompt) {
  // Both handlers below write into this local through a reference, so they must be disconnected
  // before the function returns.
  GeminiResult result;
  QObject::connect(&client, &GeminiClient::replied, [&](const QString& text) {
    result.ok = true;
    result.text = text;
  });
  // Leaves ok as it was, so a test tells failure from success by ok and reads the reason from
  // error.
  QObject::connect(&client, &GeminiClient::failed,
                   [&](const QString& error) { result.error = error; });
  client.start(key, prompt);
  // Waiting this way keeps the event loop turning, without which the network signals would not be
  // delivered. The ten seconds are a backstop and must stay above the client's own time limit, or
  // a time-out would be reported here as "no answer".
  if (!QTest::qWaitFor([&] { return !client.busy(); }, 10000))
    result.error = QStringLiteral("no answer");
  // Drops the handlers while result still exists. A signal arriving after the return would
  // otherwise write into a variable that is gone.
  client.disconnect();
  return result;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, and init and cleanup run around each row, so a row starts without the window or
// service of the row before it.
class TestAssistant : public QObject {
  Q_OBJECT

  WindowFixture f;
  // Null until a test creates it, and again after cleanup. Tests that talk to GeminiClient without
  // a window make their own FakeGemini on the stack instead.
  std::unique_ptr<FakeGemini> server;
  // Valid only between f.open() and the end of the window. Two settings tests close and reopen it,
  // so the helpers below look widgets up afresh on each call instead of keeping pointers.
  MainWindow* w() { return f.window.get(); }
  // The assistant's panel and its fields, as a teacher finds them.
  AssistantPanel* panel() { return w()->findChild<AssistantPanel*>(); }
  // Found by object name. If the name in the window changes, findChild returns null and the test
  // crashes at its first use rather than failing with a message.
  QPlainTextEdit* memo() {
    return w()->findChild<QPlainTextEdit*>(QStringLiteral("text_ai_input"));
  }
  // Holds three kinds of text in turn: the placeholder while a request runs, the answer, and the
  // teacher's own edits of it.
  QPlainTextEdit* proposal() {
    return w()->findChild<QPlainTextEdit*>(QStringLiteral("text_ai_output"));
  }
  QPushButton* generate_button() {
    return w()->findChild<QPushButton*>(QStringLiteral("btn_generate"));
  }

  // A class with one student, a stored key, the window pointed at the fake service, a memo typed
  // in.
  void open_ready(const QString& school_type = QStringLiteral("小学校"),
                  const QString& teacher = QStringLiteral("山田")) {
    // Rows and the key are written before f.open() because the window reads them as it starts. The
    // first student added, 青木 花子, is the one selected once it is open.
    const auto c = add_class_row(QStringLiteral("1年1組"), school_type, teacher);
    add_student_row(c, 1, QStringLiteral("青木 花子"));
    add_student_row(c, 2, QStringLiteral("井上 空"));
    // The key is stored in its protected form, as the settings panel would store it. The star
    // takes the result without a check, so protect_secret has to succeed on the machine running
    // the tests.
    write_config(test::data(), QStringLiteral("api_key"), *protect_secret(KEY));
    f.open();
    // The panel exists only once the window is open, so the client can be redirected no earlier
    // than here. It must happen before the first request, which would otherwise go to the client's
    // default address.
    server = std::make_unique<FakeGemini>();
    panel()->gemini().base_url = server->url();
    // Shorter than the ten seconds ask() waits, so a service that stays silent ends as the
    // client's own time-out and not as a failed wait.
    panel()->gemini().timeout_ms = 2000;
    // The trailing line break is deliberate input: a_successful_request checks that it is missing
    // from the prompt yet still in the field.
    memo()->setPlainText(QStringLiteral("・音読を毎日頑張った\n・発表が増えた\n"));
  }

  // Asks as the button does and waits for the answer.
  void ask() {
    // Calls the panel directly, so it works whatever state the button is in. If the call declines
    // to start a request, the client is not busy and the wait ends at once.
    panel()->generate_ai_shoken();
    // On failure this macro returns from ask() alone. The calling test is marked as failed but
    // carries on with its next line.
    QTRY_VERIFY_WITH_TIMEOUT(!panel()->gemini().busy(), 10000);
  }

 private slots:
  // Runs once for the whole program, while init and cleanup run for each test row.
  void initTestCase() { setup_application_look(); }
  void init() { f.prepare(); }
  void cleanup() {
    // The service goes first, then the fixture is finished. Any text finish() returns fails the
    // test and is printed as the reason.
    server.reset();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // -- the prompt
  // ----------------------------------------------------------------------------------

  void prompt_is_exact() {
    // The whole prompt is compared character by character, so a change of wording, indentation or
    // line breaks in build_prompt has to be repeated here. The two-line memo shows how its second
    // line is treated.
    const QString prompt =
        build_prompt({QStringLiteral("中学校"), QStringLiteral("2学期"), QStringLiteral("道徳"),
                      120, 250, TONE_CHOICES[0], QStringLiteral("・友達に優しい\n・係活動に熱心")});
    // The eight blanks that start the lines of the template. The memo is pasted in as it is, so
    // its second line, ・係活動に熱心, has none, and the prompt ends with these blanks and no line break.
    const QString e = QStringLiteral("        ");
    const QString expected =
        QStringLiteral("\n") + e +
        "あなたは、日本の中学校で担任を務める、極めて経験豊富で温かい視点を持ったベテラン教師（AIア"
        "シスタント）です。\n" +
        e +
        "提出された「事実・様子・学習の取り組み」メモをもとに、通知表（2学期）に掲載する所見文を【1"
        "20文字以上、250文字以下】の範囲内で作成してください。\n" +
        "\n" + e + "【作成における原則】\n" + e +
        "1. "
        "保護者や本人が読んだときに、自分の頑張りや成長が伝わり嬉しくなるような「肯定的なトーン」で"
        "記述してください。\n" +
        e +
        "2. "
        "「〜ができない」「短気」などの不適切な表現は避け、成長の可能性を感じさせる表現に変換してく"
        "ださい。\n" +
        e + "3. 中学校の所見として自然で適切な敬語表現を使用してください。\n" + "\n" + e +
        "■ 校種: 中学校\n" + e + "■ 対象学期: 2学期\n" + e + "■ 教科・領域: 道徳\n" + e +
        "■ 事実・様子のメモ: ・友達に優しい\n・係活動に熱心\n" + "\n" + e +
        "【出力フォーマット】\n" + e +
        "文末は必ず「〜ができました。」とし、挨拶や解説は含めず、所見本文のみを出力してください。文"
        "字数（120〜250文字）を厳守してください。\n" +
        e;
    QCOMPARE(prompt, expected);
    // Names two characters by code point, the wave dash and the black square. Both have
    // look-alikes that a change of encoding can swap in, and if that happened to both literals
    // alike the comparison above would still pass.
    QVERIFY(prompt.contains(QChar(0x301C)) && prompt.contains(QChar(0x25A0)));
  }

  // Each row gives a fragment that must appear for its values. The prompt states the limits in two
  // places, so the pair 200 and 200 has one row for each.
  void prompt_values_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("contains");
    // With no subject chosen the line is not left blank but names all subjects and areas in
    // general.
    QTest::newRow("empty subject")
        << "" << 120 << 250 << TONE_CHOICES[1] << "        ■ 教科・領域: 各教科・領域\n";
    QTest::newRow("200 and 200") << "国語" << 200 << 200 << TONE_CHOICES[1]
                                 << "【200文字以上、200文字以下】";
    QTest::newRow("200 and 200, line 16")
        << "国語" << 200 << 200 << TONE_CHOICES[1] << "（200〜200文字）";
    QTest::newRow("another ending")
        << "国語" << 0 << 400 << TONE_CHOICES[3] << "文末は必ず「〜が素晴らしいです。」とし、";
  }
  void prompt_values() {
    QFETCH(QString, subject);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QString, ending);
    QFETCH(QString, contains);
    const QString prompt = build_prompt({QStringLiteral("小学校"), QStringLiteral("1学期"), subject,
                                         min, max, ending, QStringLiteral("メモ")});
    QVERIFY2(prompt.contains(contains), qPrintable(prompt));
    // A one-line memo gives 16 line breaks and so 17 pieces, the first one empty and the last one
    // just the indent. Each further memo line would add one, which is why the memo here has a
    // single line.
    QCOMPARE(prompt.split(QLatin1Char('\n')).size(), 17);
    QVERIFY(!prompt.endsWith(QLatin1Char('\n')));
  }

  // -- the request
  // ---------------------------------------------------------------------------------

  void a_successful_request() {
    open_ready();
    // Equal limits are allowed: the prompt checked below must carry 200 for both, with neither
    // slider pushing the other away.
    w()->findChild<QSlider*>(QStringLiteral("scale_min_len"))->setValue(200);
    w()->findChild<QSlider*>(QStringLiteral("scale_max_len"))->setValue(200);
    // The answer is wrapped in line breaks, blanks and a full-width blank, U+3000. The proposal
    // field must show it without them.
    server->responses = {
        {200, reply_with_text(QStringLiteral("\n  毎日の音読に意欲的に取り組みました。\u3000\n")),
         false}};
    QTest::mouseClick(generate_button(), Qt::LeftButton);
    QTRY_VERIFY(!panel()->gemini().busy());

    // The request is checked as it reached the fake service, not as the client meant to send it.
    QCOMPARE(server->requests.size(), 1);
    const FakeRequest& r = server->requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/v1beta/models/gemini-2.5-flash:generateContent"));
    QCOMPARE(r.headers.value("x-goog-api-key"), KEY.toUtf8());
    // The key travels in a header, so it must not also appear in the address, where logs and
    // proxies commonly record it.
    QVERIFY(!r.path.contains(KEY.toUtf8()));
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    const QString sent = body["contents"]
                             .toArray()[0]
                             .toObject()["parts"]
                             .toArray()[0]
                             .toObject()["text"]
                             .toString();
    // Term and subject are never chosen in this test, so 1学期 and 国語 are what the window opens
    // with. The memo names nobody, so the text sent equals the plain prompt, without the added
    // sentence about bracketed words.
    QCOMPARE(sent, build_prompt({QStringLiteral("小学校"), QStringLiteral("1学期"),
                                 QStringLiteral("国語"), 200, 200, TONE_CHOICES[0],
                                 QStringLiteral("・音読を毎日頑張った\n・発表が増えた")}));
    QVERIFY(!r.body.contains(QStringLiteral("青木").toUtf8()));

    QCOMPARE(proposal()->toPlainText(), QStringLiteral("毎日の音読に意欲的に取り組みました。"));
    QCOMPARE(memo()->toPlainText(), QStringLiteral("・音読を毎日頑張った\n・発表が増えた\n"));
    // Asking for a proposal is not an edit of the student's record, so nothing counts as unsaved
    // yet. That changes when the proposal is inserted.
    QVERIFY(!w()->guard().changed());
  }

  // One class of every kind of name a roster holds; 山田 花子 is the chosen student.
  static QList<PersonName> mixed_roster() {
    // With number 1 as the chosen student, the others get letters in order: 2 is A, 3 is B, and so
    // on to 15, which is N. Inserting or moving an entry shifts the letters expected in the tables
    // below.
    return {{1, QStringLiteral("山田 花子")}, {2, QStringLiteral("田中 太郎")},
            {3, QStringLiteral("佐藤 大地")}, {4, QStringLiteral("鈴木 光")},
            {5, QStringLiteral("髙橋 翔")},   {6, QStringLiteral("マリア・ゴンザレス")},
            {7, QStringLiteral("山﨑 健")},   {8, QStringLiteral("𠮷田 一")},
            {9, QStringLiteral("ﾀﾅｶ ｲﾁﾛｳ")},  {10, QStringLiteral("森本沙織")},
            {11, QStringLiteral("小川 陽菜")}, {12, QStringLiteral("井上 蓮")},
            {13, QStringLiteral("石田 陸")},   {14, QStringLiteral("西村 大翔")},
            {15, QStringLiteral("佐々木 凛")}};
  }

  // Names in every form a teacher writes them, and words that only contain them.
  void names_are_masked_data() {
    // The sent column is the memo after masking, with the particles, honorifics and punctuation
    // around each name untouched.
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("sent");
    QTest::newRow("given and family names before particles")
        << "・花子は音読を頑張った。太郎と協力して発表した。田中は算数が得意。大地も手伝った。"
        << "・〔本人〕は音読を頑張った。〔児童A〕と協力して発表した。〔児童A〕は算数が得意。"
           "〔児童B〕も手伝った。";
    // A single kanji such as 光 is also an ordinary word, so what follows it matters. Here a
    // particle follows and it is masked, while 光合成 further down stays.
    QTest::newRow("one-character names") << "光が本を読み、翔は絵を描いた。"
                                         << "〔児童C〕が本を読み、〔児童D〕は絵を描いた。";
    QTest::newRow("names after a particle") << "花子と翔と光で遊んだ"
                                            << "〔本人〕と〔児童D〕と〔児童C〕で遊んだ";
    QTest::newRow("full name, full-width blank") << "山田　花子は発表した"
                                                 << "〔本人〕は発表した";
    QTest::newRow("blank the roster does not write") << "森本 沙織さんが司会"
                                                     << "〔児童I〕さんが司会";
    QTest::newRow("part of a name written without a blank") << "沙織が司会、森本は記録"
                                                            << "〔児童I〕が司会、〔児童I〕は記録";
    QTest::newRow("a name with a dot") << "マリアさんとゴンザレスさん、マリア・ゴンザレスは"
                                       << "〔児童E〕さんと〔児童E〕さん、〔児童E〕は";
    // The roster holds 髙, 﨑 and 𠮷 while the memo uses the common forms. 𠮷 takes two QChars and 吉
    // one, so positions in the roster's spelling and in the memo's do not line up one to one.
    QTest::newRow("variant kanji") << "高橋くんと山崎くんと吉田くん"
                                   << "〔児童D〕くんと〔児童F〕くんと〔児童G〕くん";
    QTest::newRow("half-width kana in the roster") << "タナカくんとたなかイチロウ"
                                                   << "〔児童H〕くんと〔児童H〕";
    QTest::newRow("names at bullets and line starts") << "・翔\n光\n* 大地"
                                                      << "・〔児童D〕\n〔児童C〕\n* 〔児童B〕";
    QTest::newRow("the teacher") << "中村先生に褒められた"
                                 << "〔担任〕先生に褒められた";
    // 光, 大地 and 一 are all given names in the roster, but here each is the start of a longer word
    // and the text must come through unchanged.
    QTest::newRow("ordinary words that hold a name") << "光合成と大地震の学習。一番に発表した"
                                                     << "光合成と大地震の学習。一番に発表した";
    // The sentence speaks of light, not of the student. Masking too much costs little because the
    // word is put back in the reply, whereas masking too little would send a name.
    QTest::newRow("a name-like word is masked when in doubt") << "光が差す教室"
                                                              << "〔児童C〕が差す教室";
    QTest::newRow("words that look like stand-ins stay") << "本人は日本人の先生と副担任とも話した"
                                                         << "本人は日本人の先生と副担任とも話した";
    // Straight after a kanji word: before an honorific, or a particle, punctuation or the end.
    QTest::newRow("after a kanji, before an honorific")
        << "放課後陽菜さんと遊んだ。今日井上さんが発表した。昨日陸くんと走った。"
        << "放課後〔児童J〕さんと遊んだ。今日〔児童K〕さんが発表した。昨日〔児童L〕くんと走った。";
    QTest::newRow("after a kanji, before a particle or the end")
        << "給食時間大翔が配膳した。休み時間陸と遊んでいた。算数は大翔。"
        << "給食時間〔児童M〕が配膳した。休み時間〔児童L〕と遊んでいた。算数は〔児童M〕。";
    // The counterpart of the row above: 陸 is a student's given name, but a further kanji follows
    // it here, as in 陸棚 and 陸上, instead of a particle, an honorific or the end.
    QTest::newRow("inside a kanji word it stays") << "大陸棚と陸上競技" << "大陸棚と陸上競技";
    QTest::newRow("the repeat mark") << "佐佐木さんと佐々木くん"
                                     << "〔児童N〕さんと〔児童N〕くん";
    // One row for each particle, so a failure names the particle that is not recognised. With は,
    // for example, 今日、大地は話した must become 今日、〔児童B〕は話した.
    const QStringList particles = {"は", "が", "を", "に",   "と",   "も",  "の",
                                   "へ", "で", "や", "から", "より", "まで"};
    for (const QString& particle : particles) {
      QTest::addRow("two characters before %s", qPrintable(particle))
          << QStringLiteral("今日、大地") + particle + QStringLiteral("話した")
          << QStringLiteral("今日、〔児童B〕") + particle + QStringLiteral("話した");
    }
  }
  void names_are_masked() {
    QFETCH(QString, memo);
    QFETCH(QString, sent);
    // The 1 is the chosen student's number, who becomes 〔本人〕. The final true selects 児童 as the
    // word for classmates, and false selects 生徒.
    const MaskedText masked =
        mask_names(memo, mixed_roster(), 1, QStringLiteral("中村 優子"), true);
    QCOMPARE(masked.text, sent);
    // Every stand-in goes back to a name the teacher wrote for that person.
    const UnmaskedText back = unmask_names(masked.text, masked.names);
    QVERIFY(back.unknown.isEmpty());
    QVERIFY2(!back.text.contains(QStringLiteral("〔")), qPrintable(back.text));
    if (masked.replaced.size() == masked.names.size()) QCOMPARE(back.text, memo);
  }

  void names_of_a_junior_high_and_shared_names() {
    const QList<PersonName> roster = {{1, QStringLiteral("山田 花子")},
                                      {2, QStringLiteral("山田 太郎")}};
    // The empty teacher name leaves just the roster to mask. 太郎 belongs to student 2 alone and
    // gives the letter A, while the shared 山田 gets a digit, so the two kinds cannot be confused.
    const MaskedText masked =
        mask_names(QStringLiteral("山田さんと太郎くん"), roster, 1, {}, false);
    // Two students are called 山田: a stand-in of its own, which belongs to neither.
    QCOMPARE(masked.text, QStringLiteral("〔生徒1〕さんと〔生徒A〕くん"));
    QCOMPARE(unmask_names(masked.text, masked.names).text, QStringLiteral("山田さんと太郎くん"));
  }

  // What the model sends back, against the names of the memo
  // 「花子は太郎と協力した。光が差す教室」.
  // A row of a file from outside (notes, another teacher's data file) finds its student by the
  // number and the name, written as people write them.
  void one_student_by_number_and_name_data() {
    // Numbers are passed as text because their spelling is part of the test: full-width ３ and 03
    // both have to equal 3.
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("their_number");
    QTest::addColumn<QString>("their_name");
    QTest::addColumn<bool>("same");
    QTest::newRow("as written") << "3" << "青木 花子" << "3" << "青木 花子" << true;
    QTest::newRow("full-width number, no blank") << "3" << "青木 花子" << "３" << "青木花子" << true;
    QTest::newRow("leading zero") << "3" << "青木" << "03" << "青木" << true;
    QTest::newRow("variant kanji") << "7" << "髙橋 翔" << "7" << "高橋　翔" << true;
    QTest::newRow("another number") << "3" << "青木" << "4" << "青木" << false;
    QTest::newRow("another name") << "3" << "青木" << "3" << "青山" << false;
    // Two empty numbers do not count as equal. The same name without a number is therefore not
    // enough to match a student.
    QTest::newRow("no number") << "" << "青木" << "" << "青木" << false;
    // 3.5 is refused rather than cut down to 3, which would have matched the wrong row.
    QTest::newRow("not a whole number") << "3" << "青木" << "3.5" << "青木" << false;
  }
  void one_student_by_number_and_name() {
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, their_number);
    QFETCH(QString, their_name);
    QFETCH(bool, same);
    QCOMPARE(same_student(number, name, their_number, their_name), same);
  }

  void stand_ins_are_put_back_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("unknown");
    QTest::newRow("each stand-in") << "〔本人〕は〔児童A〕と協力しました。"
                                   << "花子は太郎と協力しました。" << QStringList{};
    // A model writing Japanese may answer with the full-width letter Ａ, which has to be read as A.
    QTest::newRow("full-width letters") << "〔本人〕は〔児童Ａ〕と"
                                        << "花子は太郎と" << QStringList{};
    QTest::newRow("what the teacher wrote, not the full name") << "〔児童C〕が差す教室で"
                                                               << "光が差す教室で" << QStringList{};
    QTest::newRow("a letter after a stand-in") << "〔児童A〕Bチームで"
                                               << "太郎Bチームで" << QStringList{};
    QTest::newRow("words that are not stand-ins")
        << "本人は日本人の先生と副担任とも"
        << "本人は日本人の先生と副担任とも" << QStringList{};
    QTest::newRow("a stand-in of nobody") << "〔児童Z〕と〔本人〕が"
                                          << "〔児童Z〕と花子が" << QStringList{"〔児童Z〕"};
    // 〔児童B〕 would be 大地 in the roster, but the memo never mentions that student. It is reported as
    // unknown instead of bringing in a name the teacher did not write.
    QTest::newRow("a stand-in of a classmate the memo does not name")
        << "〔児童B〕も"
        << "〔児童B〕も" << QStringList{"〔児童B〕"};
    QTest::newRow("brackets that are no stand-in") << "〔注〕よく考えました。"
                                                   << "〔注〕よく考えました。" << QStringList{};
  }
  void stand_ins_are_put_back() {
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    QFETCH(QStringList, unknown);
    // The reply is independent of the memo's text. The memo is masked just to obtain the table of
    // names that unmask_names works from.
    const MaskedText masked = mask_names(QStringLiteral("花子は太郎と協力した。光が差す教室"),
                                         mixed_roster(), 1, {}, true);
    const UnmaskedText back = unmask_names(reply, masked.names);
    QCOMPARE(back.text, shown);
    QCOMPARE(back.unknown, unknown);
  }

  // Against the service: no form of any name of the class is in the request, the model is asked to
  // keep the stand-ins, and the reply is shown with what the teacher wrote.
  void the_request_carries_no_name() {
    // The teacher's name differs from the default so that all three names, two students and the
    // teacher, occur in the memo.
    open_ready(QStringLiteral("小学校"), QStringLiteral("鈴木 一郎"));
    memo()->setPlainText(QStringLiteral(
        "・青木花子さんは井上空さんと図書係\n・花子は空に本を紹介\n・鈴木先生が褒めた"));
    // Shows the teacher the text as it would be sent, with the list of replaced words. The preview
    // sends nothing itself, which the request count of one after ask() confirms.
    w()->findChild<QPushButton*>(QStringLiteral("btn_masked_memo"))->click();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("送信内容の確認"));
    QVERIFY2(box.text.contains(QStringLiteral(
                 "・〔本人〕さんは〔児童A〕さんと図書係\n・〔本人〕は〔児童A〕に本を紹介\n"
                 "・〔担任〕先生が褒めた\n\n置き換えた箇所:\n「青木花子」→ 〔本人〕\n")),
             qPrintable(box.text));
    QVERIFY2(box.text.endsWith(QStringLiteral("「鈴木」→ 〔担任〕")), qPrintable(box.text));
    server->responses = {{200,
                          reply_with_text(QStringLiteral(
                              "〔本人〕は〔児童A〕と協力して図書係を務めました。〔児童Q〕も。")),
                          false}};
    ask();
    QCOMPARE(server->requests.size(), 1);
    const QString body = QString::fromUtf8(server->requests.first().body);
    // 空 is a single character that could occur in ordinary wording of the prompt, so it is looked
    // for together with what follows it in the memo, as 空さ and 空に.
    for (const char* form : {"青木", "花子", "井上", "空さ", "空に", "鈴木", "一郎"})
      QVERIFY2(!body.contains(QString::fromUtf8(form)), form);
    // Also supports the search above: finding this sentence shows that the body holds plain
    // Japanese text. Had it been written as escapes, the names would have gone unnoticed.
    QVERIFY(body.contains(QStringLiteral("〔〕で囲んだ語は名前の代わりです")));
    // The memo writes both 青木花子 and 花子 for the same student. The reply gets the wording that came
    // first.
    const QString shown = proposal()->toPlainText();
    QVERIFY2(shown.startsWith(QStringLiteral("青木花子は井上空と協力して図書係を務めました。〔児童Q"
                                             "〕も。\n\n⚠️ 〔児童Q〕 "
                                             "は、")),
             qPrintable(shown));
    // The notice stays out of the remark; the unknown stand-in goes in for the teacher to fix.
    panel()->insert_ai_output();
    QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(),
             QStringLiteral("青木花子は井上空と協力して図書係を務めました。〔児童Q〕も。"));
  }

  // The says column is a piece of the message the teacher sees. Two values in the status column
  // are markers for the test and not HTTP codes: -1 for a service that does not answer, 0 for one
  // that cannot be reached.
  void failures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("says");
    QTest::newRow("refused key (400)")
        << 400
        << error_body(400, "INVALID_ARGUMENT", "API key not valid. Please pass a valid API key.")
        << "APIキー";
    QTest::newRow("401") << 401
                         << error_body(401, "UNAUTHENTICATED", "Request is missing credentials.")
                         << "APIキー";
    // Here the service's own words must reach the teacher. The same holds for 503, while the rows
    // for 400, 401, 429 and 500 look for a Japanese explanation.
    QTest::newRow("403") << 403 << error_body(403, "PERMISSION_DENIED", "Permission denied.")
                         << "Permission denied.";
    QTest::newRow("quota (429)") << 429 << error_body(429, "RESOURCE_EXHAUSTED", "Quota exceeded.")
                                 << "上限";
    QTest::newRow("500") << 500 << error_body(500, "INTERNAL", "Internal error.") << "一時的な問題";
    QTest::newRow("503") << 503 << error_body(503, "UNAVAILABLE", "The model is overloaded.")
                         << "The model is overloaded.";
    QTest::newRow("not JSON") << 200 << QByteArray("<html>proxy login</html>") << "読み取れません";
    QTest::newRow("no candidates")
        << 200 << QByteArray("{\"candidates\": []}") << "文章が返ってきません";
    QTest::newRow("blocked prompt")
        << 200 << QByteArray("{\"promptFeedback\": {\"blockReason\": \"SAFETY\"}}")
        << "（理由: 安全性の基準に触れるおそれがあると判断されました）";
    // The reply is well formed and has text, but nothing is left once line breaks and full-width
    // blanks are trimmed, so it counts as no answer.
    QTest::newRow("only blanks") << 200 << reply_with_text(QStringLiteral(" \n\u3000 "))
                                 << "文章が返ってきません";
    // A part marked as thought is the model's reasoning and not its answer. Skipping it leaves no
    // text, which must be an error and not an empty proposal.
    QTest::newRow("only the model's thoughts")
        << 200
        << QByteArray(
               R"({"candidates": [{"content": {"parts": [{"text": "考え中", "thought": true}]}}]})")
        << "文章が返ってきません";
    QTest::newRow("candidate stopped for recitation")
        << 200 << QByteArray(R"({"candidates": [{"finishReason": "RECITATION"}]})")
        << "既存の文章をそのまま使うおそれ";
    QTest::newRow("candidate stopped at the length limit")
        << 200
        << QByteArray(
               R"({"candidates": [{"content": {"parts": []}, "finishReason": "MAX_TOKENS"}]})")
        << "長くなりすぎて";
    // A 404 without the service's own JSON error does not lead to a second attempt. Compare
    // a_retired_model_falls_back_to_the_alias_once, where the body says NOT_FOUND and the alias is
    // tried.
    QTest::newRow("plain 404 (no retry)")
        << 404 << QByteArray("Not Found") << "モデルが見つかりません";
    // 600 × 1024 is 614,400 characters, fewer than a mebibyte holds bytes, but あ takes three bytes
    // in UTF-8. The body is thus over 1,843,200 bytes and passes the limit of 1,048,576.
    QTest::newRow("reply over 1 MiB")
        << 200 << reply_with_text(QString(600 * 1024, QChar(u'あ'))) << "大きすぎる";
    QTest::newRow("time-out") << -1 << QByteArray() << "時間内";
    QTest::newRow("no network") << 0 << QByteArray() << "インターネットに接続できません";
  }
  void failures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, says);
    open_ready();
    // Gives the remark field unsaved text so that a failed request can be seen to leave it alone.
    child<QPlainTextEdit>(w(), "text_shoken")->setPlainText(QStringLiteral("書きかけ"));
    // Filling the field counts as a change, so the mark is cleared here. Otherwise the check at
    // the end could not tell whether the request had set it.
    w()->guard().set_changed(false);
    if (status == -1) {
      // Cuts the client's limit from two seconds to 300 ms so that the row ends quickly.
      panel()->gemini().timeout_ms = 300;
      server->responses = {{200, {}, true}};
    } else if (status == 0) {
      // Listening on port 0 makes the system pick a free port. Closing it again leaves an address
      // where nothing answers, so the connection is refused without needing a real network fault.
      QTcpServer closed;
      closed.listen(QHostAddress::LocalHost, 0);
      const quint16 port = closed.serverPort();
      closed.close();
      panel()->gemini().base_url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    } else {
      server->responses = {{status, body, false}};
    }
    ask();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QCOMPARE(box.title, QStringLiteral("通信エラー"));
    QVERIFY2(box.text.startsWith(QStringLiteral("接続に失敗しました: ")), qPrintable(box.text));
    QVERIFY2(box.text.contains(says), qPrintable(box.text));
    // Holds for all rows, including those where the message repeats words from the service.
    QVERIFY(!box.text.contains(KEY));
    QVERIFY(proposal()->toPlainText().isEmpty());
    QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(), QStringLiteral("書きかけ"));
    QVERIFY(!w()->guard().changed());
    QVERIFY(generate_button()->isEnabled());
    // No other model is tried for these.
    QVERIFY(server->requests.size() <= 1);
  }

  // While a request runs the placeholder shows, the button is off, and clicks and keys on the
  // window are dropped: they neither send a second request nor act once the reply is in.
  // While a request runs the button is off and the placeholder shows; the rest of the window
  // keeps working, and nothing a teacher clicks meanwhile starts a second request.
  void a_running_request_leaves_the_window_working() {
    open_ready();
    // Holds the answer back long enough for the clicks and keys below to happen while the request
    // is still running.
    server->delay_ms = 400;
    // The second answer should stay unused. If a second request did slip through it would be
    // answered, and 二度目 would show in the proposal.
    server->responses = {{200, reply_with_text(QStringLiteral("提案文")), false},
                         {200, reply_with_text(QStringLiteral("二度目")), false}};
    QTest::mouseClick(generate_button(), Qt::LeftButton);
    QVERIFY(panel()->gemini().busy());
    QCOMPARE(proposal()->toPlainText(), QStringLiteral("AIが所見文を作成しています..."));
    QVERIFY(!generate_button()->isEnabled());
    QTest::mouseClick(generate_button(), Qt::LeftButton);
    // The click above meets a disabled button, so it alone would not prove much. This call goes
    // past the button and checks that the panel itself refuses while busy.
    panel()->generate_ai_shoken();
    // Moves to the end of the memo before typing, so the x can be looked for as the last character
    // once the answer is in.
    QTest::keyClick(memo(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo(), Qt::Key_X);
    QTabBar* tabs = child<QTabWidget>(w(), "notebook")->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(child<QTabWidget>(w(), "notebook")->currentIndex(), 1);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QTRY_VERIFY_WITH_TIMEOUT(!panel()->gemini().busy(), 10000);
    QCOMPARE(proposal()->toPlainText(), QStringLiteral("提案文"));
    QVERIFY(memo()->toPlainText().endsWith(QLatin1Char('x')));
    QVERIFY(generate_button()->isEnabled());
    // Leaves time for a late second request to arrive before the requests are counted.
    QTest::qWait(300);
    QCOMPARE(server->requests.size(), 1);
  }

  // A proposal remembers whom it was written for: inserting it for another student asks first,
  // naming both.
  void a_proposal_remembers_its_student() {
    open_ready();
    memo()->setPlainText(QStringLiteral("・花子は音読を毎日頑張った"));
    server->responses = {
        {200, reply_with_text(QStringLiteral("〔本人〕は音読を頑張りました。")), false}};
    ask();
    QCOMPARE(proposal()->toPlainText(), QStringLiteral("花子は音読を頑張りました。"));
    // Index 1 is the second student, 井上 空, while the proposal was made for the first.
    choose(child<QComboBox>(w(), "combo_student"), 1);
    // Queues the answer "no" for the question that insert_ai_output is about to ask. It must be
    // set beforehand, since the call does not return until it has its answer.
    f.desktop->answers = {false};
    panel()->insert_ai_output();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("確認"));
    QVERIFY2(box.text.contains(QStringLiteral("「1番 青木 花子」さんのメモ")) &&
                 box.text.contains(QStringLiteral("「2番 井上 空」さんの所見に挿入しますか")),
             qPrintable(box.text));
    QVERIFY(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText().isEmpty());
    // Declining keeps the proposal, so the teacher can still go back and insert it for the right
    // student.
    QCOMPARE(proposal()->toPlainText(), QStringLiteral("花子は音読を頑張りました。"));
    // Back with its own student, it goes in without a question.
    choose(child<QComboBox>(w(), "combo_student"), 0);
    panel()->insert_ai_output();
    QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(),
             QStringLiteral("花子は音読を頑張りました。"));
  }

  // The memo and the proposal belong to the teacher, not to a student: choosing another student,
  // subject or term keeps both.
  void memo_and_proposal_stay_across_selections() {
    open_ready();
    memo()->setPlainText(QStringLiteral("メモ"));
    proposal()->setPlainText(QStringLiteral("提案"));
    // The second entry is chosen in each of the three lists, so each is a real change of selection
    // away from the one the window opened with.
    choose(child<QComboBox>(w(), "combo_student"), 1);
    choose(child<QComboBox>(w(), "combo_subject"), 1);
    choose(child<QComboBox>(w(), "combo_term"), 1);
    QCOMPARE(memo()->toPlainText(), QStringLiteral("メモ"));
    QCOMPARE(proposal()->toPlainText(), QStringLiteral("提案"));
  }

  // The key goes to the service only: a redirect elsewhere is not followed with it.
  void a_redirect_to_another_host_does_not_get_the_key() {
    // Two separate services stand for two hosts. They are declared before the client, so they
    // outlive it.
    FakeGemini service;
    FakeGemini elsewhere;
    QUrl target = elsewhere.url();
    target.setPath(QStringLiteral("/v1beta/models/gemini-2.5-flash:generateContent"));
    // A 307 asks the client to repeat the same POST, body included, at the new address, which
    // makes it the redirect that would carry the most along.
    service.responses = {FakeResponse{307, "{}", false}};
    service.extra_headers = "Location: " + target.toEncoded() + "\r\n";
    // The second service is ready with a good answer. A client that followed the redirect would
    // therefore succeed, and the check on ok would catch it as well.
    elsewhere.responses = {FakeResponse{200, reply_with_text("盗まれた"), false}};
    GeminiClient client;
    client.base_url = service.url();
    client.timeout_ms = 5000;
    const GeminiResult result = run(client, QStringLiteral("AIzaSyKEY-0123456789abcdef"), "p");
    QVERIFY(!result.ok);
    QCOMPARE(service.requests.size(), 1);
    QVERIFY(elsewhere.requests.isEmpty());
  }

  // Each row is a way an error message might repeat the key, whole, in part or in disguise. The
  // key here must stay identical to the one in the test below, which does the masking.
  void error_texts_show_no_part_of_the_key_data() {
    QTest::addColumn<QString>("echoed");
    const QString key = QStringLiteral("AIzaSyA1b2C3d4E5f6G7h8I9j0KlmnOPQ");
    QTest::newRow("whole key") << key;
    QTest::newRow("20-character prefix") << key.left(20);
    QTest::newRow("lower-cased copy") << key.toLower();
    // Eight characters is the shortest run that has to be hidden. Here it is C3d4E5f6, sent as
    // C3D4E5F6.
    QTest::newRow("8 characters from the middle, upper-cased") << key.mid(10, 8).toUpper();
    QString percent;
    // Turns each character into a percent sign and two hexadecimal digits, so A becomes %41.
    for (QChar c : key) percent += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    QTest::newRow("percent-encoded, in quotes") << QStringLiteral("%22") + percent + "%22";
    // Replaces two characters of the key by entities: &#x44; is D in place of the d at index 12,
    // and &#55; is the 7 at index 19. The first also differs in case from the original.
    QTest::newRow("HTML entities") << QStringLiteral("&quot;") + key.left(12) + "&#x44;" +
                                          key.mid(13, 6) + "&#55;" + key.mid(20) + "&quot;";
    // Splits the key into runs of 6, 6 and 21 characters with a visible and an invisible break
    // between them, so a search for the unbroken key would not find it.
    QTest::newRow("split by a line break and a zero-width space")
        << key.left(6) + "\n" + key.mid(6, 6) + QChar(0x200B) + key.mid(12);
  }
  void error_texts_show_no_part_of_the_key() {
    QFETCH(QString, echoed);
    const QString key = QStringLiteral("AIzaSyA1b2C3d4E5f6G7h8I9j0KlmnOPQ");
    FakeGemini service;
    // The echoed text sits between two fixed phrases. Finding both phrases and the stars
    // afterwards shows that just the key was replaced and the rest of the message survived.
    service.responses = {FakeResponse{
        400,
        QJsonDocument(QJsonObject{{"error", QJsonObject{{"message", "API key not valid: " + echoed +
                                                                        " (check it)"}}}})
            .toJson(),
        false}};
    GeminiClient client;
    client.base_url = service.url();
    const GeminiResult result = run(client, key, "p");
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QStringLiteral("API key not valid: ")) &&
                 result.error.contains(QStringLiteral("****")) &&
                 result.error.contains(QStringLiteral(" (check it)")),
             qPrintable(result.error));
    // Not even after undoing the escapes and joining what was split.
    const QString folded = result.error.toLower();
    // Undoes the disguises in turn: percent codes first, then HTML entities, then blanks, line
    // breaks and zero-width spaces. What is left is what a reader could piece together from the
    // message.
    const QString joined =
        QTextDocumentFragment::fromHtml(QUrl::fromPercentEncoding(result.error.toUtf8()))
            .toPlainText()
            .remove(QRegularExpression(QStringLiteral("[\\s\\x{200B}]")))
            .toLower();
    // Slides a window of eight characters over the key. With 33 characters the start runs from 0
    // to 25, so 26 pieces are looked for in both the plain and the joined text.
    for (qsizetype i = 0; i + 8 <= key.size(); ++i) {
      QVERIFY2(!folded.contains(key.mid(i, 8).toLower()), qPrintable(result.error));
      QVERIFY2(!joined.contains(key.mid(i, 8).toLower()), qPrintable(result.error));
    }
    // Seven characters in a row are ordinary text and stay.
    QCOMPARE(mask_secret(QStringLiteral("x AIzaSyA y"), key), QStringLiteral("x AIzaSyA y"));
  }

  void a_retired_model_falls_back_to_the_alias_once() {
    open_ready();
    const QByteArray gone =
        error_body(404, "NOT_FOUND", "models/gemini-2.5-flash is not found for API version v1beta");
    // The first answer says the model no longer exists, the second belongs to the alias. Answers
    // are used in the order they are queued.
    server->responses = {{404, gone, false},
                         {200, reply_with_text(QStringLiteral("代わりのモデルの文")), false}};
    ask();
    QCOMPARE(server->requests.size(), 2);
    QCOMPARE(server->requests[1].path,
             QByteArray("/v1beta/models/gemini-flash-latest:generateContent"));
    // The second attempt differs in the address alone. The teacher's masked memo and the
    // instructions go out unchanged.
    QCOMPARE(server->requests[1].body, server->requests[0].body);
    QCOMPARE(proposal()->toPlainText(), QStringLiteral("代わりのモデルの文"));

    // Forgets the first round so that the count below starts from zero.
    server->requests.clear();
    server->responses = {{404, gone, false}, {404, gone, false}};
    memo()->setPlainText(QStringLiteral("メモ"));
    ask();
    // Two again and not more: when the alias fails too, the client gives up and reports the error.
    QCOMPARE(server->requests.size(), 2);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("通信エラー"));
    // The text from the first round is gone although the second one failed, so an old answer
    // cannot be mistaken for the new one.
    QVERIFY(proposal()->toPlainText().isEmpty());
  }

  void nothing_is_sent_without_key_memo_or_class_data() {
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("key") << "key"
                         << "認証エラー"
                         << "APIキーが登録されていません。初期設定から保存してください。";
    QTest::newRow("memo") << "memo"
                          << "注意"
                          << "事実・要素のメモを入力してください。";
    // An empty title means that no message box is looked for. Without a class the request is
    // simply not made.
    QTest::newRow("class") << "class"
                           << ""
                           << "";
  }
  void nothing_is_sent_without_key_memo_or_class() {
    QFETCH(QString, missing);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // open_ready would add a class, so the setup is repeated here without one. Key and memo are
    // present, which leaves the class as the one thing missing.
    if (missing == QStringLiteral("class")) {
      write_config(test::data(), QStringLiteral("api_key"), *protect_secret(KEY));
      f.open();
      server = std::make_unique<FakeGemini>();
      panel()->gemini().base_url = server->url();
      memo()->setPlainText(QStringLiteral("メモ"));
    } else {
      open_ready();
      // Clears the key in the panel while the stored one stays, so it is the panel's own copy that
      // decides.
      if (missing == QStringLiteral("key")) panel()->set_api_key({});
      // A memo of nothing but blanks, a full-width one among them, counts as empty.
      if (missing == QStringLiteral("memo")) memo()->setPlainText(QStringLiteral(" \u3000\n"));
    }
    panel()->generate_ai_shoken();
    if (!title.isEmpty()) {
      const auto box = f.desktop->take_box();
      QCOMPARE(box.title, title);
      QCOMPARE(box.text, text);
    }
    QVERIFY(server->requests.isEmpty());
  }

  void inserting_the_proposal() {
    open_ready();
    child<QPlainTextEdit>(w(), "text_shoken")->setPlainText(QStringLiteral("前半。後半。"));
    // Filling the field above set the changed mark. Clearing it lets the checks below tell an
    // insertion from an attempt that did nothing.
    w()->guard().set_changed(false);
    QTextCursor cursor = child<QPlainTextEdit>(w(), "text_shoken")->textCursor();
    // Position 3 lies just after 前半。, so the proposal has to land between the two sentences and
    // not at the end.
    cursor.setPosition(3);
    // textCursor() hands out a copy, so moving it has no effect on the field until it is set back.
    child<QPlainTextEdit>(w(), "text_shoken")->setTextCursor(cursor);

    // Nothing to insert: an empty field, or the placeholder.
    proposal()->setPlainText(QStringLiteral(" \n"));
    panel()->insert_ai_output();
    // Must match the text the panel shows while a request runs, which is how it is recognised as
    // no real proposal.
    proposal()->setPlainText(QStringLiteral("AIが所見文を作成しています..."));
    panel()->insert_ai_output();
    QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(),
             QStringLiteral("前半。後半。"));
    QVERIFY(!w()->guard().changed());

    proposal()->setPlainText(QStringLiteral("\u3000提案の文。\n"));
    QTest::mouseClick(w()->findChild<QPushButton*>(QStringLiteral("btn_insert_ai")),
                      Qt::LeftButton);
    QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(),
             QStringLiteral("前半。提案の文。後半。"));
    QVERIFY(w()->guard().changed());
    // A successful insertion uses up both fields, unlike the refused attempts above and unlike a
    // change of student.
    QVERIFY(memo()->toPlainText().isEmpty());
    QVERIFY(proposal()->toPlainText().isEmpty());
    // Three characters before, five inserted and three after make 11, so the counter has followed
    // the insertion and the trimmed blanks are not counted.
    QVERIFY(child<QLabel>(w(), "lbl_char_count")
                ->text()
                .startsWith(QStringLiteral("現在の文字数: 11 文字")));
  }

  // -- settings
  // ------------------------------------------------------------------------------------

  void api_key_is_stored_protected() {
    f.open();
    // Blanks picked up when pasting, a full-width one included, are to be cut off before the key
    // is stored and used.
    w()->findChild<QLineEdit*>(QStringLiteral("entry_api_key"))
        ->setText(QStringLiteral("  ") + KEY + QStringLiteral("\u3000"));
    w()->findChild<SettingsPanel*>()->save_api_key();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("完了"));
    QCOMPARE(box.text, QStringLiteral("APIキーを正常に保存しました。"));
    QCOMPARE(child<AssistantPanel>(w())->api_key(), KEY);
    // Reads the stored value without undoing the protection, so that the prefix can be checked and
    // the plain key searched for.
    const QString stored = *read_config(test::data(), QStringLiteral("api_key"));
    QVERIFY(stored.startsWith(PROTECTED_PREFIX));
    QVERIFY(!stored.contains(KEY));
    {
      // Looks at the raw bytes of the file as well, since a plain copy of the key could lie there
      // without showing up in the setting. The braces close the file again before the window is
      // reopened.
      QFile data(DATA_FILE_NAME);
      QVERIFY(data.open(QIODevice::ReadOnly));
      QVERIFY(!data.readAll().contains(KEY.toUtf8()));
    }

    // An empty field changes nothing and says nothing.
    w()->findChild<QLineEdit*>(QStringLiteral("entry_api_key"))->setText(QStringLiteral(" "));
    w()->findChild<SettingsPanel*>()->save_api_key();
    QCOMPARE(*read_config(test::data(), QStringLiteral("api_key")), stored);
    QCOMPARE(child<AssistantPanel>(w())->api_key(), KEY);

    // The next start reads it back into the masked field.
    f.window.reset();
    // Cleared together with the window, and f.open() then sets up the next start. Neither w() nor
    // f.desktop may be used in between.
    f.desktop = nullptr;
    f.open();
    QCOMPARE(child<AssistantPanel>(w())->api_key(), KEY);
    QCOMPARE(w()->findChild<QLineEdit*>(QStringLiteral("entry_api_key"))->text(), KEY);
    QCOMPARE(w()->findChild<QLineEdit*>(QStringLiteral("entry_api_key"))->echoMode(),
             QLineEdit::Password);
  }

  void the_key_cannot_be_copied_out() {
    // A value without the protected prefix is still accepted as the key, so data files that hold
    // it in plain form keep working.
    write_config(test::data(), QStringLiteral("api_key"), KEY);  // a plain key from an older file
    f.open();
    QCOMPARE(w()->findChild<QLineEdit*>(QStringLiteral("entry_api_key"))->text(), KEY);
    // A known text on the clipboard makes the check simple: if it is still there at the end, none
    // of the attempts copied anything.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    w()->findChild<QLineEdit*>(QStringLiteral("entry_api_key"))->selectAll();
    w()->findChild<QLineEdit*>(QStringLiteral("entry_api_key"))->copy();
    w()->findChild<QLineEdit*>(QStringLiteral("entry_api_key"))->selectAll();
    // Sends the platform's own shortcut, which reaches the field as key presses and not through
    // copy(), so both ways are covered.
    QTest::keySequence(w()->findChild<QLineEdit*>(QStringLiteral("entry_api_key")),
                       QKeySequence::Copy);
    QTest::keySequence(w()->findChild<QLineEdit*>(QStringLiteral("entry_api_key")),
                       QKeySequence::Cut);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // Cutting must not remove the key from the field either, even though nothing reached the
    // clipboard.
    QCOMPARE(w()->findChild<QLineEdit*>(QStringLiteral("entry_api_key"))->text(), KEY);
  }

  void folder_is_set_only_by_the_chooser() {
    f.open();
    // An empty path is what the chooser gives when it is cancelled. The setting must then stay
    // absent, which is not the same as being stored as an empty text.
    f.desktop->paths = {QString()};
    w()->findChild<SettingsPanel*>()->select_folder_path();
    QVERIFY(child<TemplateLibraryPanel>(w())->folder_path().isEmpty());
    QCOMPARE(read_config(test::data(), QStringLiteral("folder_path")), std::optional<QString>());

    // One choice has to arrive in three places: the field, the template library and the stored
    // setting.
    f.desktop->paths = {QStringLiteral("/srv/学校/資料")};
    w()->findChild<SettingsPanel*>()->select_folder_path();
    QCOMPARE(w()->findChild<QLineEdit*>(QStringLiteral("entry_folder_path"))->text(),
             QStringLiteral("/srv/学校/資料"));
    QCOMPARE(child<TemplateLibraryPanel>(w())->folder_path(), QStringLiteral("/srv/学校/資料"));
    QCOMPARE(*read_config(test::data(), QStringLiteral("folder_path")),
             QStringLiteral("/srv/学校/資料"));

    // Text put into the field directly is not taken over. The library keeps the chosen folder, and
    // the next start shows that folder again.
    w()->findChild<QLineEdit*>(QStringLiteral("entry_folder_path"))
        ->setText(QStringLiteral("/tmp/別の場所"));
    QCOMPARE(child<TemplateLibraryPanel>(w())->folder_path(), QStringLiteral("/srv/学校/資料"));
    f.window.reset();
    f.desktop = nullptr;
    f.open();
    QCOMPARE(w()->findChild<QLineEdit*>(QStringLiteral("entry_folder_path"))->text(),
             QStringLiteral("/srv/学校/資料"));
  }
};

// Supplies main() with the application object that widgets need. The line after it pulls in the
// generated meta-object code, which Q_OBJECT requires here because the class is defined in a
// source file and not in a header.
QTEST_MAIN(TestAssistant)
#include "test_assistant.moc"
