/*
 * Tests the choice between AI providers: which addresses and policy files are accepted, what goes
 * over the wire, and what the teacher sees afterwards. Most window tests go through open_with(),
 * which starts a local fake service, stores settings that point at it and only then opens the
 * window. A test queues replies on the fake, triggers a request, waits until the panel is no
 * longer busy, and then compares the recorded requests, the message boxes and the proposal field.
 * The rule tables and the time-out test need no window and call the functions or the client
 * directly.
 */
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "assistant/ai_settings.h"
#include "assistant/fake_gemini.h"
#include "assistant/openai_client.h"
#include "assistant/ui/ai_connection_panel.h"
#include "assistant/ui/assistant_panel.h"
#include "store/database.h"
#include "store/secret.h"
#include "support/window_fixture.h"
#include "support/workdir.h"
#include "ui/theme.h"

using namespace fumidori;
using test::child;

namespace {

const QString KEY = QStringLiteral("sk-board-TEST-0123456789abcdef");

// The reply text sits at choices[0].message.content, the one place these tests fill in; the rest
// of a real reply is left out.
QByteArray chat_reply(const QString& text) {
  const QJsonObject message{{"role", "assistant"}, {"content", text}};
  return QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}})
      .toJson();
}

// url() ends without a slash, so "/v1/" completes it; the client's "chat/completions" and "models"
// then land under /v1/, as the path checks below expect.
QString base_of(const FakeGemini& server) { return server.url().toString() + "/v1/"; }

// Every provider but Local writes into the openai fields. For Gemini and None the address and key
// are therefore stored too, but under a service that is not the chosen one.
void store_ai(AiProvider provider, const QString& base, const QString& model, bool with_key) {
  AiSettings s;
  s.provider = provider;
  if (provider == AiProvider::Local) {
    s.local_base = base;
    s.local_model = model;
  } else {
    s.openai_base = base;
    s.openai_model = model;
  }
  // The key goes in as protect_secret() returns it, the same form that saving from the settings
  // panel leaves behind.
  if (with_key) s.openai_stored_key = *protect_secret(KEY);
  save_ai_settings(test::data(), s);
}

// The file is closed when this returns, so the full text is on disk before a window opens and
// looks for it.
void write_policy(const QString& path, const QByteArray& json) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(json);
}

}  // namespace

class TestAiProviders : public QObject {
  Q_OBJECT

  test::WindowFixture f;
  // Made by open_with(), so it is null in the tests that never call it.
  std::unique_ptr<FakeGemini> server;
  AssistantPanel* panel() { return child<AssistantPanel>(f.window.get()); }
  QPlainTextEdit* memo() { return child<QPlainTextEdit>(f.window.get(), "text_ai_input"); }
  QPlainTextEdit* proposal() { return child<QPlainTextEdit>(f.window.get(), "text_ai_output"); }

  // A class of two, the AI settings as given, the window open, a memo that names both children.
  void open_with(AiProvider provider, bool with_key = true, const QString& model = "board-gpt") {
    const auto c = test::add_class_row("5年1組", "小学校", "山田");
    test::add_student_row(c, 1, "青木 花子");
    test::add_student_row(c, 2, "井上 空");
    // The order matters here: the port is known only once the fake listens, the stored address
    // contains that port, and the window takes up the stored settings when it opens.
    server = std::make_unique<FakeGemini>();
    store_ai(provider, base_of(*server), model, with_key);
    f.open();
    // The given name of student 1 and the family name of student 2, so both masking and putting
    // back can be seen in one exchange.
    memo()->setPlainText(QStringLiteral("・井上さんと協力して発表した\n・花子さんは毎日音読した"));
  }

  // Calls the panel directly and runs the event loop until the answer or the failure is in; the
  // fake lives in the same thread and could not answer without it.
  void ask() {
    panel()->generate_ai_shoken();
    QTRY_VERIFY_WITH_TIMEOUT(!panel()->busy(), 10000);
  }

 private slots:
  void initTestCase() { setup_application_look(); }
  void init() {
    // The policy path points into the test's own folder, so a test sees a policy only if it wrote
    // one there itself.
    f.prepare();
    set_ai_policy_path(f.dir->file(POLICY_FILE_NAME));
  }
  void cleanup() {
    // The fake goes before the window is taken down, and the check on what finish() reports comes
    // last: QVERIFY2 returns on failure, and the policy path must be cleared even then.
    server.reset();
    const QString left = f.finish();
    set_ai_policy_path({});
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // Which addresses each choice may use.
  void address_rules_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("provider");
    QTest::addColumn<bool>("allowed");
    // The enum travels through the table as an int and is cast back in address_rules().
    const int openai = static_cast<int>(AiProvider::OpenAi);
    const int local = static_cast<int>(AiProvider::Local);
    QTest::newRow("board over https")
        << "https://example.openai.azure.com/openai/v1/" << openai << true;
    QTest::newRow("board over http") << "http://ai.example.jp/v1/" << openai << false;
    // Plain http is accepted for a service when the host is this PC; the row above, with a remote
    // host, is refused.
    QTest::newRow("service on this PC over http") << "http://127.0.0.1:8000/v1/" << openai << true;
    QTest::newRow("this PC") << "http://127.0.0.1:11434/v1/" << local << true;
    QTest::newRow("this PC by name") << "http://localhost:1234/v1/" << local << true;
    QTest::newRow("this PC, IPv6") << "http://[::1]:8080/v1/" << local << true;
    // https does not help here: for the local choice the host itself must be this PC.
    QTest::newRow("another PC as this PC") << "https://192.168.1.20:11434/v1/" << local << false;
    // The whole host name counts. A test on the beginning alone would let this one through, since
    // it starts with "localhost".
    QTest::newRow("a name that only looks local")
        << "http://localhost.example.com/v1/" << local << false;
    QTest::newRow("not http") << "ftp://example.com/v1/" << openai << false;
    QTest::newRow("password in the address")
        << "https://user:pw@example.com/v1/" << openai << false;
    QTest::newRow("no address") << "example.com" << openai << false;
  }
  void address_rules() {
    QFETCH(QString, base);
    QFETCH(int, provider);
    QFETCH(bool, allowed);
    // address_problem() gives a description of what is wrong, or nothing; an empty optional means
    // the address is accepted.
    QCOMPARE(!address_problem(base, static_cast<AiProvider>(provider)).has_value(), allowed);
  }

  // The policy file: a fixed choice, a list of choices, and anything else means no AI.
  void policy_file_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("effective");
    QTest::addColumn<bool>("locked");
    QTest::newRow("fixed board service")
        << QByteArray(
               "{\"provider\": \"openai\", \"base_url\": \"https://board.example.jp/v1/\", "
               "\"model\": \"gpt-4o\"}")
        << "openai" << true;
    // The teacher's choice is not in this list, so it falls to "none". Two choices remain open, so
    // the setting is not locked.
    QTest::newRow("only this PC or none")
        << QByteArray("{\"allowed\": [\"local\", \"none\"]}") << "none" << false;
    QTest::newRow("no AI") << QByteArray("{\"provider\": \"none\"}") << "none" << true;
    // From here on the policy cannot be followed as written. The outcome is "none" and locked, so
    // a typing mistake never leaves the teacher's own choice in force.
    QTest::newRow("not JSON") << QByteArray("provider = openai") << "none" << true;
    QTest::newRow("a misspelt field") << QByteArray("{\"provder\": \"openai\"}") << "none" << true;
    QTest::newRow("an unknown choice")
        << QByteArray("{\"provider\": \"chatgpt\"}") << "none" << true;
    QTest::newRow("a remote http address")
        << QByteArray("{\"provider\": \"openai\", \"base_url\": \"http://board.example.jp/v1/\"}")
        << "none" << true;
    // Each field is valid alone, but they contradict each other, and that counts as a broken
    // policy as well.
    QTest::newRow("fixed outside its own list")
        << QByteArray("{\"provider\": \"gemini\", \"allowed\": [\"none\"]}") << "none" << true;
  }
  void policy_file() {
    QFETCH(QByteArray, json);
    QFETCH(QString, effective);
    QFETCH(bool, locked);
    const AiPolicy policy = parse_ai_policy(json);
    // The teacher had chosen Gemini.
    const AiSettings s = effective_ai_settings(AiSettings{}, policy);
    QCOMPARE(provider_key(s.provider), effective);
    QCOMPARE(policy.locked(), locked);
    // Only the first row fixes an address and a model; the other rows end in "none", where these
    // fields say nothing.
    if (effective == QStringLiteral("openai")) {
      QCOMPARE(s.openai_base, QStringLiteral("https://board.example.jp/v1/"));
      QCOMPARE(s.openai_model, QStringLiteral("gpt-4o"));
    }
  }

  // A board's service end to end: the prompt as the user's message, the key as a bearer token,
  // the names masked; the reply's stand-ins put back.
  void a_proposal_from_a_boards_service() {
    open_with(AiProvider::OpenAi);
    server->responses << FakeResponse{
        200, chat_reply(QStringLiteral("〔本人〕さんは、〔児童A〕さんと協力して発表しました。"))};
    ask();
    QCOMPARE(server->requests.size(), 1);
    const FakeRequest& request = server->requests[0];
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/v1/chat/completions"));
    QCOMPARE(request.headers.value("authorization"), "Bearer " + KEY.toUtf8());
    // The key goes out in one header only, not in a second form beside it.
    QVERIFY(!request.headers.contains("api-key"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(body.value("model").toString(), QStringLiteral("board-gpt"));
    const QString sent =
        body.value("messages").toArray().first().toObject().value("content").toString();
    QCOMPARE(body.value("messages").toArray().first().toObject().value("role").toString(),
             QStringLiteral("user"));
    // The memo's 井上さん must arrive as 〔児童A〕さん with the rest of the sentence unchanged.
    QVERIFY2(sent.contains(QStringLiteral("〔児童A〕さんと協力して発表した")), qPrintable(sent));
    QVERIFY2(!sent.contains(QStringLiteral("井上")) && !sent.contains(QStringLiteral("花子")),
             qPrintable(sent));
    // What comes back is the form used in the memo, 花子 and 井上, not the full names of the roster.
    QCOMPARE(proposal()->toPlainText(),
             QStringLiteral("花子さんは、井上さんと協力して発表しました。"));
  }

  // Each failure in the teacher's words; the key never in them, even when the service repeats it.
  void failures_in_plain_words_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("words");
    // This service repeats the whole key in its message, which gives the check for KEY below
    // something to catch.
    QTest::newRow("key refused") << 401
                                 << QByteArray("{\"error\": {\"message\": \"bad key " +
                                               KEY.toUtf8() + "\"}}")
                                 << "キーが受け付けられませんでした";
    QTest::newRow("forbidden") << 403 << QByteArray("{}") << "キーが受け付けられませんでした";
    QTest::newRow("model not found") << 404 << QByteArray("{}") << "モデル「board-gpt」が見つかり";
    QTest::newRow("rate limit") << 429 << QByteArray("{}") << "利用回数の上限";
    QTest::newRow("server error") << 503 << QByteArray("{}") << "AIのサービスで問題が起きています";
    // Status 200 alone is no success: a sign-in page from a proxy also arrives with 200.
    QTest::newRow("not JSON") << 200 << QByteArray("<html>sign in</html>") << "想定した形式";
    QTest::newRow("no choices") << 200 << QByteArray("{\"choices\": []}") << "想定した形式";
    // Status 0 is no HTTP code; it tells the test to aim at a closed port instead of queueing a
    // reply.
    QTest::newRow("nobody there") << 0 << QByteArray() << "接続できませんでした";
  }
  void failures_in_plain_words() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, words);
    open_with(AiProvider::OpenAi);
    if (status > 0) server->responses << FakeResponse{status, body};
    if (status == 0) {
      // A port nobody listens on, on this PC.
      QTcpServer closed;
      // Listening and closing again yields a port number that was free a moment ago, so the
      // connection is refused at once instead of running into the time limit.
      closed.listen(QHostAddress::LocalHost, 0);
      const quint16 port = closed.serverPort();
      closed.close();
      store_ai(AiProvider::OpenAi, QStringLiteral("http://127.0.0.1:%1/v1/").arg(port), "board-gpt",
               true);
      // The window is already open with the old address, so the changed settings are handed to the
      // panel as well as stored.
      panel()->set_ai_settings(load_ai_settings(test::data()));
    }
    panel()->generate_ai_shoken();
    QTRY_VERIFY_WITH_TIMEOUT(!panel()->busy(), 10000);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.contains(words), qPrintable(box.text));
    // Twelve characters are enough to look for: a shortened copy of the key would show up as well
    // as a whole one.
    QVERIFY2(!box.text.contains(KEY.left(12)), qPrintable(box.text));
    QCOMPARE(proposal()->toPlainText(), QString());
  }

  // No answer within the limit: this PC's AI is told apart from a service.
  void no_answer_in_time() {
    for (const bool here : {false, true}) {
      FakeGemini slow;
      // The third field makes the fake take the request and stay silent.
      slow.responses << FakeResponse{200, {}, true};
      OpenAiClient client;
      client.base_url = QUrl(base_of(slow));
      client.model = QStringLiteral("m");
      client.on_this_pc = here;
      // Far below the time QTRY_VERIFY waits, so it is the client that gives up and not the test.
      client.timeout_ms = 200;
      QString error;
      connect(&client, &OpenAiClient::failed, this, [&](const QString& e) { error = e; });
      QVERIFY(client.start({}, QStringLiteral("p")));
      QTRY_VERIFY(!client.busy());
      QVERIFY2(error.contains(QStringLiteral("時間内")), qPrintable(error));
      // Compared with here, this checks both directions: the words about this PC's AI must appear
      // for the local runtime and must be missing for a service.
      QCOMPARE(error.contains(QStringLiteral("このパソコンのAI")), here);
    }
  }

  // A slow model: the seconds shown, "中止" stops waiting, nothing is kept of the request.
  void a_slow_answer_cancelled() {
    open_with(AiProvider::Local, false);
    server->responses << FakeResponse{200, chat_reply("遅すぎた答え"), false};
    // Three seconds leave room to see the counter reach 1 and to press the button before the
    // answer is due.
    server->delay_ms = 3000;
    panel()->generate_ai_shoken();
    QVERIFY(panel()->busy());
    auto* elapsed = child<QLabel>(f.window.get(), "lbl_ai_elapsed");
    QVERIFY(elapsed->isVisible());
    QTRY_COMPARE(elapsed->text(), QStringLiteral("⏳ 1 秒"));
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_cancel_ai"), Qt::LeftButton);
    // No event loop runs between the click and these checks, so cancelling has to take effect at
    // once.
    QVERIFY(!panel()->busy());
    QVERIFY(!elapsed->isVisible());
    QVERIFY(child<QPushButton>(f.window.get(), "btn_generate")->isEnabled());
    QCOMPARE(proposal()->toPlainText(), QString());
    // Longer than the 3000 ms delay, so a late answer that still got through would be in the field
    // by now.
    QTest::qWait(3500);
    QCOMPARE(proposal()->toPlainText(), QString());
    // This PC's runtime: no key is sent.
    QCOMPARE(server->requests.size(), 1);
    QVERIFY(!server->requests[0].headers.contains("authorization"));
  }

  // A redirect to another address is not followed: the key stays with the service.
  void a_redirect_elsewhere_is_refused() {
    open_with(AiProvider::OpenAi);
    FakeGemini elsewhere;
    // The same host on another port already counts as another address.
    server->extra_headers = "Location: " + elsewhere.url().toEncoded() + "/v1/chat/completions\r\n";
    // 307 asks for the same method and body again, so following it would repeat the whole POST,
    // prompt included.
    server->responses << FakeResponse{307, "{}"};
    ask();
    QCOMPARE(elsewhere.requests.size(), 0);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QCOMPARE(proposal()->toPlainText(), QString());
  }

  // "AIを使わない": one line instead of the controls, and nothing is ever sent.
  void no_ai_sends_nothing() {
    open_with(AiProvider::None);
    QVERIFY(child<QLabel>(f.window.get(), "lbl_no_ai")->isVisible());
    QCOMPARE(child<QLabel>(f.window.get(), "lbl_no_ai")->text(),
             QStringLiteral("この学校の設定では、AIを使いません。"));
    QVERIFY(!child<QWidget>(f.window.get(), "assistant_controls")->isVisible());
    // The button is hidden, so the call goes to the panel directly; the refusal must not depend on
    // the controls being out of sight.
    panel()->generate_ai_shoken();
    // A request sent by mistake needs the event loop to reach the fake; without this wait the
    // count would be 0 in any case.
    QTest::qWait(200);
    QCOMPARE(server->requests.size(), 0);
    QVERIFY(!panel()->busy());
  }

  // The setting on the master tab: an address the rules refuse is not kept; a good one is, with
  // the key protected; the check sends only its fixed sentence and says how long the answer took.
  void the_setting_saved_and_checked() {
    // Starting from Gemini makes a refused save visible: the stored provider must still be Gemini
    // afterwards.
    open_with(AiProvider::Gemini);
    f.window->show_master_tab();
    auto* panel_ai = child<AiConnectionPanel>(f.window.get());
    test::choose(child<QComboBox>(f.window.get(), "combo_ai_provider"),
                 provider_label(AiProvider::OpenAi));
    child<QLineEdit>(f.window.get(), "entry_ai_base")->setText("http://board.example.jp/v1/");
    child<QLineEdit>(f.window.get(), "entry_ai_model")->setText("gpt-4o");
    child<QLineEdit>(f.window.get(), "entry_ai_key")->setText(KEY);
    QVERIFY(!panel_ai->save_connection());
    QVERIFY(f.desktop->take_box().text.contains(QStringLiteral("http://")));
    QCOMPARE(load_ai_settings(test::data()).provider, AiProvider::Gemini);

    // Only the address is corrected. Model and key are still in their fields from the refused
    // attempt, and the checks below find both saved.
    child<QLineEdit>(f.window.get(), "entry_ai_base")->setText(base_of(*server));
    QVERIFY(panel_ai->save_connection());
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("information"));
    const AiSettings kept = load_ai_settings(test::data());
    QCOMPARE(kept.provider, AiProvider::OpenAi);
    QCOMPARE(kept.openai_model, QStringLiteral("gpt-4o"));
    // The stored text must not show the key, yet must give it back through unprotect_secret().
    QVERIFY(!kept.openai_stored_key.contains(KEY));
    QCOMPARE(unprotect_secret(kept.openai_stored_key), KEY);
    // The key field is emptied once saved, while the panel on the other tab already works with the
    // new provider.
    QCOMPARE(child<QLineEdit>(f.window.get(), "entry_ai_key")->text(), QString());
    QCOMPARE(panel()->ai_settings().provider, AiProvider::OpenAi);

    server->responses << FakeResponse{200, chat_reply("OK")};
    panel_ai->check_connection();
    QTRY_COMPARE(server->requests.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(server->requests[0].body).object();
    QCOMPARE(body.value("messages").toArray().first().toObject().value("content").toString(),
             CHECK_PROMPT);
    // The request is recorded before its reply is sent, so the box needs a wait of its own.
    QTRY_VERIFY(!f.desktop->boxes.empty());
    const auto box = f.desktop->take_box();
    // Only the beginning is compared, because the measured time differs from run to run.
    QVERIFY2(
        box.text.startsWith(QStringLiteral("接続できました。\nモデル: gpt-4o\n応答までの時間: ")),
        qPrintable(box.text));
  }

  // This PC's runtime: the models it serves, read into the field.
  void the_models_of_this_pc() {
    open_with(AiProvider::Local, false, {});
    f.window->show_master_tab();
    test::choose(child<QComboBox>(f.window.get(), "combo_ai_provider"),
                 provider_label(AiProvider::Local));
    // The fake's port is new on each run, so the address is entered as text and cannot come from a
    // prepared list.
    child<QComboBox>(f.window.get(), "combo_ai_local_base")->setCurrentText(base_of(*server));
    server->responses << FakeResponse{
        200,
        "{\"object\": \"list\", \"data\": [{\"id\": \"qwen2.5:7b\"}, {\"id\": \"gemma3:4b\"}]}"};
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_ai_models"), Qt::LeftButton);
    auto* models = child<QComboBox>(f.window.get(), "combo_ai_local_model");
    // The list fills when the reply arrives; two ids in the data give two entries, in the order
    // served.
    QTRY_COMPARE(models->count(), 2);
    QCOMPARE(server->requests[0].method, QByteArray("GET"));
    QCOMPARE(server->requests[0].path, QByteArray("/v1/models"));
    QCOMPARE(models->itemText(1), QStringLiteral("gemma3:4b"));
  }

  // A policy file beside the program fixes the choice (shown greyed); a broken one turns the
  // assistant off and says why.
  void the_policy_in_the_window_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("assistant_on");
    QTest::addColumn<QString>("note");
    QTest::newRow("fixed") << QByteArray("{\"provider\": \"local\"}") << true
                           << "学校の設定で決められています";
    // The JSON breaks off after the colon, so it cannot be parsed.
    QTest::newRow("broken") << QByteArray("{\"provider\": ") << false << "AIは使いません";
  }
  void the_policy_in_the_window() {
    QFETCH(QByteArray, json);
    QFETCH(bool, assistant_on);
    QFETCH(QString, note);
    // Written before open_with(), because the policy has to be in place when the window opens.
    write_policy(f.dir->file(POLICY_FILE_NAME), json);
    open_with(AiProvider::Gemini);
    // Gemini is stored in both rows, so whatever the panel reports here comes from the policy and
    // not from the teacher's setting.
    QCOMPARE(panel()->ai_settings().provider, assistant_on ? AiProvider::Local : AiProvider::None);
    QCOMPARE(child<QLabel>(f.window.get(), "lbl_no_ai")->isVisible(), !assistant_on);
    f.window->show_master_tab();
    auto* provider = child<QComboBox>(f.window.get(), "combo_ai_provider");
    // Greyed out in both rows: a broken policy does not hand the choice back to the teacher.
    QVERIFY(!provider->isEnabled());
    QVERIFY(child<QLabel>(f.window.get(), "lbl_ai_policy")->text().contains(note));
  }
};

QTEST_MAIN(TestAiProviders)
#include "test_ai_providers.moc"
