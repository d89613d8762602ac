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
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include "app/shared.h"
#include "app/theme.h"
#include "assistant/fake_gemini.h"
#include "assistant/gemini_client.h"
#include "assistant/name_masking.h"
#include "assistant/prompt.h"
#include "store/database.h"
#include "store/secret.h"
#include "support/window_fixture.h"

using namespace fumidori;
using namespace fumidori::test;

namespace {

const QString KEY = QStringLiteral("AIzaSyTEST-key_0123456789");

QByteArray reply_with_text(const QString& text) {
  QJsonObject part{{"text", text}};
  QJsonObject content{{"parts", QJsonArray{part}}, {"role", "model"}};
  QJsonObject candidate{{"content", content}, {"finishReason", "STOP"}};
  return QJsonDocument(QJsonObject{{"candidates", QJsonArray{candidate}}}).toJson();
}

QByteArray error_body(int code, const QString& status, const QString& message) {
  return QJsonDocument(
             QJsonObject{
                 {"error", QJsonObject{{"code", code}, {"message", message}, {"status", status}}}})
      .toJson();
}

}  // namespace

class TestAssistant : public QObject {
  Q_OBJECT

  WindowFixture f;
  std::unique_ptr<FakeGemini> server;
  MainWindow* w() { return f.window.get(); }

  // A class with one student, a stored key, the window pointed at the fake service, a memo typed
  // in.
  void open_ready(const QString& school_type = QStringLiteral("小学校"),
                  const QString& teacher = QStringLiteral("山田")) {
    const auto c = add_class_row(QStringLiteral("1年1組"), school_type, teacher);
    add_student_row(c, 1, QStringLiteral("青木 花子"));
    add_student_row(c, 2, QStringLiteral("井上 空"));
    write_config(QStringLiteral("api_key"), *protect_secret(KEY));
    f.open();
    server = std::make_unique<FakeGemini>();
    w()->gemini.base_url = server->url();
    w()->gemini.timeout_ms = 2000;
    w()->text_ai_input->setPlainText(QStringLiteral("・音読を毎日頑張った\n・発表が増えた\n"));
  }

 private slots:
  void initTestCase() { setup_application_look(); }
  void init() { f.prepare(); }
  void cleanup() {
    server.reset();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // -- the prompt
  // ----------------------------------------------------------------------------------

  void prompt_is_exact() {
    const QString prompt =
        build_prompt({QStringLiteral("中学校"), QStringLiteral("2学期"), QStringLiteral("道徳"),
                      120, 250, TONE_CHOICES[0], QStringLiteral("・友達に優しい\n・係活動に熱心")});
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
    QVERIFY(prompt.contains(QChar(0x301C)) && prompt.contains(QChar(0x25A0)));
  }

  void prompt_values_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("contains");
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
    QCOMPARE(prompt.split(QLatin1Char('\n')).size(), 17);
    QVERIFY(!prompt.endsWith(QLatin1Char('\n')));
  }

  // -- the request
  // ---------------------------------------------------------------------------------

  void a_successful_request() {
    open_ready();
    w()->scale_min_len->setValue(200);
    w()->scale_max_len->setValue(200);
    server->responses = {
        {200, reply_with_text(QStringLiteral("\n  毎日の音読に意欲的に取り組みました。\u3000\n")),
         false}};
    QTest::mouseClick(w()->btn_generate, Qt::LeftButton);

    QCOMPARE(server->requests.size(), 1);
    const FakeRequest& r = server->requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/v1beta/models/gemini-2.5-flash:generateContent"));
    QCOMPARE(r.headers.value("x-goog-api-key"), KEY.toUtf8());
    QVERIFY(!r.path.contains(KEY.toUtf8()));
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    const QString sent = body["contents"]
                             .toArray()[0]
                             .toObject()["parts"]
                             .toArray()[0]
                             .toObject()["text"]
                             .toString();
    QCOMPARE(sent, build_prompt({QStringLiteral("小学校"), QStringLiteral("1学期"),
                                 QStringLiteral("国語"), 200, 200, TONE_CHOICES[0],
                                 QStringLiteral("・音読を毎日頑張った\n・発表が増えた")}));
    QVERIFY(!r.body.contains(QStringLiteral("青木").toUtf8()));

    QCOMPARE(w()->text_ai_output->toPlainText(),
             QStringLiteral("毎日の音読に意欲的に取り組みました。"));
    QCOMPARE(w()->text_ai_input->toPlainText(),
             QStringLiteral("・音読を毎日頑張った\n・発表が増えた\n"));
    QVERIFY(!w()->is_changed);
  }

  // Names of the class in every form a teacher writes them, and words that only contain them.
  void names_are_masked_data() {
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("sent");
    QTest::newRow("full name, half-width blank") << "山田 花子さんは音読を頑張った"
                                                 << "本人さんは音読を頑張った";
    QTest::newRow("full name, full-width blank") << "山田　花子は発表した"
                                                 << "本人は発表した";
    QTest::newRow("full name without the blank") << "山田花子は発表した"
                                                 << "本人は発表した";
    QTest::newRow("given name") << "花子さんが手伝った"
                                << "本人さんが手伝った";
    QTest::newRow("family name of two students") << "山田さんと話した"
                                                 << "児童さんと話した";
    QTest::newRow("another student's given name") << "太郎くんと遊んだ"
                                                  << "児童Aくんと遊んだ";
    QTest::newRow("one-character name inside a word") << "森林公園で森さんと遊んだ"
                                                      << "森林公園で児童Bさんと遊んだ";
    QTest::newRow("one-character name on its own") << "・森\n・一 と協力"
                                                   << "・児童B\n・児童B と協力";
    QTest::newRow("one-character name in a word is kept") << "一番に発表した"
                                                          << "一番に発表した";
    QTest::newRow("name written without a blank in the roster") << "佐藤健は走った"
                                                                << "児童Cは走った";
    QTest::newRow("the teacher") << "鈴木先生に褒められた"
                                 << "担任先生に褒められた";
  }
  void names_are_masked() {
    QFETCH(QString, memo);
    QFETCH(QString, sent);
    const QList<PersonName> roster = {{1, QStringLiteral("山田 花子")},
                                      {2, QStringLiteral("山田 太郎")},
                                      {3, QStringLiteral("森 一")},
                                      {4, QStringLiteral("佐藤健")}};
    const MaskedText masked = mask_names(memo, roster, 1, QStringLiteral("鈴木"), true);
    QCOMPARE(masked.text, sent);
    // The reply gets the real names back; a plain "児童" stays a word.
    QCOMPARE(
        unmask_names(QStringLiteral("本人は児童Aと協力し、担任や児童の話を聞いた"), masked.names),
        QStringLiteral("山田 花子は山田 太郎と協力し、鈴木や児童の話を聞いた"));
    // Junior high: "生徒A".
    QCOMPARE(mask_names(QStringLiteral("太郎くん"), roster, 1, {}, false).text,
             QStringLiteral("生徒Aくん"));
  }

  // Against the service: no form of any name of the class is in the request, and the stand-in in
  // the reply is shown with the real name.
  void the_request_carries_no_name() {
    open_ready(QStringLiteral("小学校"), QStringLiteral("鈴木 一郎"));
    w()->text_ai_input->setPlainText(QStringLiteral(
        "・青木花子さんは井上空さんと図書係\n・花子さんは空くんに本を紹介\n・鈴木先生が褒めた"));
    w()->btn_masked_memo->click();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("送信内容の確認"));
    QVERIFY2(
        box.text.endsWith(QStringLiteral(
            "・本人さんは児童Aさんと図書係\n・本人さんは児童Aくんに本を紹介\n・担任先生が褒めた")),
        qPrintable(box.text));
    server->responses = {
        {200, reply_with_text(QStringLiteral("本人は児童Aと協力して図書係を務めました。")), false}};
    w()->generate_ai_shoken();
    QCOMPARE(server->requests.size(), 1);
    const QString body = QString::fromUtf8(server->requests.first().body);
    for (const char* form : {"青木", "花子", "井上", "空く", "空さ", "鈴木", "一郎"})
      QVERIFY2(!body.contains(QString::fromUtf8(form)), form);
    QCOMPARE(w()->text_ai_output->toPlainText(),
             QStringLiteral("青木 花子は井上 空と協力して図書係を務めました。"));
  }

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
    QTest::newRow("only blanks") << 200 << reply_with_text(QStringLiteral(" \n\u3000 "))
                                 << "文章が返ってきません";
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
    QTest::newRow("plain 404 (no retry)")
        << 404 << QByteArray("Not Found") << "モデルが見つかりません";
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
    w()->text_shoken->setPlainText(QStringLiteral("書きかけ"));
    w()->is_changed = false;
    if (status == -1) {
      w()->gemini.timeout_ms = 300;
      server->responses = {{200, {}, true}};
    } else if (status == 0) {
      QTcpServer closed;
      closed.listen(QHostAddress::LocalHost, 0);
      const quint16 port = closed.serverPort();
      closed.close();
      w()->gemini.base_url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    } else {
      server->responses = {{status, body, false}};
    }
    w()->generate_ai_shoken();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QCOMPARE(box.title, QStringLiteral("通信エラー"));
    QVERIFY2(box.text.startsWith(QStringLiteral("接続に失敗しました: ")), qPrintable(box.text));
    QVERIFY2(box.text.contains(says), qPrintable(box.text));
    QVERIFY(!box.text.contains(KEY));
    QVERIFY(w()->text_ai_output->toPlainText().isEmpty());
    QCOMPARE(w()->text_shoken->toPlainText(), QStringLiteral("書きかけ"));
    QVERIFY(!w()->is_changed);
    QVERIFY(w()->btn_generate->isEnabled());
    // No other model is tried for these.
    QVERIFY(server->requests.size() <= 1);
  }

  // While a request runs the placeholder shows, the button is off, and clicks and keys on the
  // window are dropped: they neither send a second request nor act once the reply is in.
  void a_running_request_cannot_be_fired_again() {
    open_ready();
    server->delay_ms = 400;
    server->responses = {{200, reply_with_text(QStringLiteral("提案文")), false},
                         {200, reply_with_text(QStringLiteral("二度目")), false}};
    QString shown;
    bool enabled = true;
    QTimer::singleShot(100, this, [&] {
      shown = w()->text_ai_output->toPlainText();
      enabled = w()->btn_generate->isEnabled();
      QTest::mouseClick(w()->btn_generate, Qt::LeftButton);
      QTabBar* tabs = w()->notebook->tabBar();
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
      QTest::keyClick(w()->text_ai_input, Qt::Key_X);
    });
    QTest::mouseClick(w()->btn_generate, Qt::LeftButton);
    QCOMPARE(shown, QStringLiteral("AIが所見文を作成しています..."));
    QVERIFY(!enabled);
    QCOMPARE(w()->text_ai_output->toPlainText(), QStringLiteral("提案文"));
    QTest::qWait(600);
    QCOMPARE(server->requests.size(), 1);
    QCOMPARE(w()->notebook->currentIndex(), 0);
    QVERIFY(!w()->text_ai_input->toPlainText().contains(QLatin1Char('x')));
    QVERIFY(w()->btn_generate->isEnabled());
  }

  // The memo and the proposal belong to the teacher, not to a student: choosing another student,
  // subject or term keeps both.
  void memo_and_proposal_stay_across_selections() {
    open_ready();
    w()->text_ai_input->setPlainText(QStringLiteral("メモ"));
    w()->text_ai_output->setPlainText(QStringLiteral("提案"));
    choose(w()->combo_student, 1);
    choose(w()->combo_subject, 1);
    choose(w()->combo_term, 1);
    QCOMPARE(w()->text_ai_input->toPlainText(), QStringLiteral("メモ"));
    QCOMPARE(w()->text_ai_output->toPlainText(), QStringLiteral("提案"));
  }

  // The key goes to the service only: a redirect elsewhere is not followed with it.
  void a_redirect_to_another_host_does_not_get_the_key() {
    FakeGemini service;
    FakeGemini elsewhere;
    QUrl target = elsewhere.url();
    target.setPath(QStringLiteral("/v1beta/models/gemini-2.5-flash:generateContent"));
    service.responses = {FakeResponse{307, "{}", false}};
    service.extra_headers = "Location: " + target.toEncoded() + "\r\n";
    elsewhere.responses = {FakeResponse{200, reply_with_text("盗まれた"), false}};
    GeminiClient client;
    client.base_url = service.url();
    client.timeout_ms = 5000;
    const GeminiResult result = client.generate(QStringLiteral("AIzaSyKEY-0123456789abcdef"), "p");
    QVERIFY(!result.ok);
    QCOMPARE(service.requests.size(), 1);
    QVERIFY(elsewhere.requests.isEmpty());
  }

  void error_texts_show_no_part_of_the_key_data() {
    QTest::addColumn<QString>("echoed");
    const QString key = QStringLiteral("AIzaSyA1b2C3d4E5f6G7h8I9j0KlmnOPQ");
    QTest::newRow("whole key") << key;
    QTest::newRow("20-character prefix") << key.left(20);
    QTest::newRow("lower-cased copy") << key.toLower();
    QTest::newRow("8 characters from the middle, upper-cased") << key.mid(10, 8).toUpper();
  }
  void error_texts_show_no_part_of_the_key() {
    QFETCH(QString, echoed);
    const QString key = QStringLiteral("AIzaSyA1b2C3d4E5f6G7h8I9j0KlmnOPQ");
    FakeGemini service;
    service.responses = {FakeResponse{
        400,
        QJsonDocument(QJsonObject{{"error", QJsonObject{{"message", "API key not valid: " + echoed +
                                                                        " (check it)"}}}})
            .toJson(),
        false}};
    GeminiClient client;
    client.base_url = service.url();
    const GeminiResult result = client.generate(key, "p");
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QStringLiteral("API key not valid: **** (check it)")),
             qPrintable(result.error));
    const QString folded = result.error.toLower();
    for (qsizetype i = 0; i + 8 <= key.size(); ++i)
      QVERIFY2(!folded.contains(key.mid(i, 8).toLower()), qPrintable(result.error));
    // Seven characters in a row are ordinary text and stay.
    QCOMPARE(mask_secret(QStringLiteral("x AIzaSyA y"), key), QStringLiteral("x AIzaSyA y"));
  }

  void a_retired_model_falls_back_to_the_alias_once() {
    open_ready();
    const QByteArray gone =
        error_body(404, "NOT_FOUND", "models/gemini-2.5-flash is not found for API version v1beta");
    server->responses = {{404, gone, false},
                         {200, reply_with_text(QStringLiteral("代わりのモデルの文")), false}};
    w()->generate_ai_shoken();
    QCOMPARE(server->requests.size(), 2);
    QCOMPARE(server->requests[1].path,
             QByteArray("/v1beta/models/gemini-flash-latest:generateContent"));
    QCOMPARE(server->requests[1].body, server->requests[0].body);
    QCOMPARE(w()->text_ai_output->toPlainText(), QStringLiteral("代わりのモデルの文"));

    server->requests.clear();
    server->responses = {{404, gone, false}, {404, gone, false}};
    w()->text_ai_input->setPlainText(QStringLiteral("メモ"));
    w()->generate_ai_shoken();
    QCOMPARE(server->requests.size(), 2);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("通信エラー"));
    QVERIFY(w()->text_ai_output->toPlainText().isEmpty());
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
    QTest::newRow("class") << "class"
                           << ""
                           << "";
  }
  void nothing_is_sent_without_key_memo_or_class() {
    QFETCH(QString, missing);
    QFETCH(QString, title);
    QFETCH(QString, text);
    if (missing == QStringLiteral("class")) {
      write_config(QStringLiteral("api_key"), *protect_secret(KEY));
      f.open();
      server = std::make_unique<FakeGemini>();
      w()->gemini.base_url = server->url();
      w()->text_ai_input->setPlainText(QStringLiteral("メモ"));
    } else {
      open_ready();
      if (missing == QStringLiteral("key")) w()->api_key.clear();
      if (missing == QStringLiteral("memo"))
        w()->text_ai_input->setPlainText(QStringLiteral(" \u3000\n"));
    }
    w()->generate_ai_shoken();
    if (!title.isEmpty()) {
      const auto box = f.desktop->take_box();
      QCOMPARE(box.title, title);
      QCOMPARE(box.text, text);
    }
    QVERIFY(server->requests.isEmpty());
  }

  void inserting_the_proposal() {
    open_ready();
    w()->text_shoken->setPlainText(QStringLiteral("前半。後半。"));
    w()->is_changed = false;
    QTextCursor cursor = w()->text_shoken->textCursor();
    cursor.setPosition(3);
    w()->text_shoken->setTextCursor(cursor);

    // Nothing to insert: an empty field, or the placeholder.
    w()->text_ai_output->setPlainText(QStringLiteral(" \n"));
    w()->insert_ai_output();
    w()->text_ai_output->setPlainText(QStringLiteral("AIが所見文を作成しています..."));
    w()->insert_ai_output();
    QCOMPARE(w()->text_shoken->toPlainText(), QStringLiteral("前半。後半。"));
    QVERIFY(!w()->is_changed);

    w()->text_ai_output->setPlainText(QStringLiteral("\u3000提案の文。\n"));
    QTest::mouseClick(w()->btn_insert_ai, Qt::LeftButton);
    QCOMPARE(w()->text_shoken->toPlainText(), QStringLiteral("前半。提案の文。後半。"));
    QVERIFY(w()->is_changed);
    QVERIFY(w()->text_ai_input->toPlainText().isEmpty());
    QVERIFY(w()->text_ai_output->toPlainText().isEmpty());
    QVERIFY(w()->lbl_char_count->text().startsWith(QStringLiteral("現在の文字数: 11 文字")));
  }

  // -- settings
  // ------------------------------------------------------------------------------------

  void api_key_is_stored_protected() {
    f.open();
    w()->entry_api_key->setText(QStringLiteral("  ") + KEY + QStringLiteral("\u3000"));
    w()->save_api_key();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("完了"));
    QCOMPARE(box.text, QStringLiteral("APIキーを正常に保存しました。"));
    QCOMPARE(w()->api_key, KEY);
    const QString stored = *read_config(QStringLiteral("api_key"));
    QVERIFY(stored.startsWith(PROTECTED_PREFIX));
    QVERIFY(!stored.contains(KEY));
    {
      QFile data(DB_FILE);
      QVERIFY(data.open(QIODevice::ReadOnly));
      QVERIFY(!data.readAll().contains(KEY.toUtf8()));
    }

    // An empty field changes nothing and says nothing.
    w()->entry_api_key->setText(QStringLiteral(" "));
    w()->save_api_key();
    QCOMPARE(*read_config(QStringLiteral("api_key")), stored);
    QCOMPARE(w()->api_key, KEY);

    // The next start reads it back into the masked field.
    f.window.reset();
    f.desktop = nullptr;
    f.open();
    QCOMPARE(w()->api_key, KEY);
    QCOMPARE(w()->entry_api_key->text(), KEY);
    QCOMPARE(w()->entry_api_key->echoMode(), QLineEdit::Password);
  }

  void the_key_cannot_be_copied_out() {
    write_config(QStringLiteral("api_key"), KEY);  // a plain key from an older file
    f.open();
    QCOMPARE(w()->entry_api_key->text(), KEY);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    w()->entry_api_key->selectAll();
    w()->entry_api_key->copy();
    w()->entry_api_key->selectAll();
    QTest::keySequence(w()->entry_api_key, QKeySequence::Copy);
    QTest::keySequence(w()->entry_api_key, QKeySequence::Cut);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(w()->entry_api_key->text(), KEY);
  }

  void folder_is_set_only_by_the_chooser() {
    f.open();
    f.desktop->paths = {QString()};
    w()->select_folder_path();
    QVERIFY(w()->folder_path.isEmpty());
    QCOMPARE(read_config(QStringLiteral("folder_path")), std::optional<QString>());

    f.desktop->paths = {QStringLiteral("/srv/学校/資料")};
    w()->select_folder_path();
    QCOMPARE(w()->entry_folder_path->text(), QStringLiteral("/srv/学校/資料"));
    QCOMPARE(w()->folder_path, QStringLiteral("/srv/学校/資料"));
    QCOMPARE(*read_config(QStringLiteral("folder_path")), QStringLiteral("/srv/学校/資料"));

    w()->entry_folder_path->setText(QStringLiteral("/tmp/別の場所"));
    QCOMPARE(w()->folder_path, QStringLiteral("/srv/学校/資料"));
    f.window.reset();
    f.desktop = nullptr;
    f.open();
    QCOMPARE(w()->entry_folder_path->text(), QStringLiteral("/srv/学校/資料"));
  }
};

QTEST_MAIN(TestAssistant)
#include "test_assistant.moc"
