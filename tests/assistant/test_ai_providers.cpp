#include <QComboBox>
#include <QFile>
#include <QGroupBox>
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

// Stored as the service's key and expected back in the bearer token. The failure tests search
// messages for its first 12 characters only, so a key that is cut short is noticed as well.
const QString KEY = QStringLiteral("sk-board-TEST-0123456789abcdef");

// The smallest answer these tests need: the text sits at choices[0].message.content. Building it
// through QJsonDocument escapes quotes and line breaks in `text`, so any string can be passed in.
QByteArray chat_reply(const QString& text) {
  const QJsonObject message{{"role", "assistant"}, {"content", text}};
  return QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}})
      .toJson();
}

// The address ends in a slash and already holds /v1/. The requests are therefore expected at
// /v1/chat/completions and /v1/models.
QString base_of(const FakeGemini& server) { return server.url().toString() + "/v1/"; }

// Saves a complete record built from default settings, so whatever was stored before is replaced,
// not merged. Passing `with_key` as false therefore also drops a key saved by an earlier call.
void store_ai(AiProvider provider, const QString& base, const QString& model, bool with_key) {
  AiSettings s;
  s.provider = provider;
  // Gemini and None take the else branch too. Their tests start with a service address and model
  // already stored although another choice is active.
  if (provider == AiProvider::Local) {
    s.local_base = base;
    s.local_model = model;
  } else {
    s.openai_base = base;
    s.openai_model = model;
  }
  // The settings hold the key in its protected form, never as typed text.
  // the_setting_saved_and_checked() shows the way back with unprotect_secret().
  if (with_key) s.openai_stored_key = *protect_secret(KEY);
  save_ai_settings(test::data(), s);
}

// The file is closed when `file` goes out of scope, so its content is on disk by the time the
// caller opens the window.
void write_policy(const QString& path, const QByteArray& json) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(json);
}

}  // namespace

// Qt Test runs init() and cleanup() around each test and each row of its data, so no row sees the
// window, settings or policy files of the one before. The tests share only `f` and `server`, and
// both are renewed that way.
class TestAiProviders : public QObject {
  Q_OBJECT

  test::WindowFixture f;
  // Null until open_with() creates it, and destroyed again in cleanup(). Tests that open no
  // window, such as address_rules(), leave it null.
  std::unique_ptr<FakeGemini> server;
  AssistantPanel* panel() { return child<AssistantPanel>(f.window.get()); }
  // Lies in the same directory as the policy beside the program. The prefix keeps the two files
  // apart, so a test can write either one or both.
  QString machine_policy() { return f.dir->file(QStringLiteral("machine-") + POLICY_FILE_NAME); }
  QPlainTextEdit* memo() { return child<QPlainTextEdit>(f.window.get(), "text_ai_input"); }
  QPlainTextEdit* proposal() { return child<QPlainTextEdit>(f.window.get(), "text_ai_output"); }

  // A class of two, the AI settings as given, the window open, a memo that names both children.
  void open_with(AiProvider provider, bool with_key = true, const QString& model = "board-gpt") {
    const auto c = test::add_class_row("5年1組", "小学校", "山田");
    test::add_student_row(c, 1, "青木 花子");
    test::add_student_row(c, 2, "井上 空");
    // The order matters: the server must listen before base_of() can read its port, and the
    // settings must be saved before f.open() so that the window starts with them.
    server = std::make_unique<FakeGemini>();
    store_ai(provider, base_of(*server), model, with_key);
    f.open();
    // One child appears by surname only and the other by given name only, so masking has to
    // recognise parts of a name. In the end-to-end test 井上 goes out as 〔児童A〕, and 〔本人〕 in the
    // reply comes back as 花子.
    memo()->setPlainText(QStringLiteral("・井上さんと協力して発表した\n・花子さんは毎日音読した"));
  }

  // Waiting on busy() covers success and failure alike. The wait must keep the event loop running:
  // `server` lives on this thread and could not read or answer the request otherwise.
  void ask() {
    panel()->generate_ai_shoken();
    QTRY_VERIFY_WITH_TIMEOUT(!panel()->busy(), 10000);
  }

  // As open_with(), for any choice: Gemini is pointed at the server with a key of its own.
  void open_any(AiProvider provider) {
    // Only the board's service gets a stored key here. Gemini receives its key through
    // set_api_key() below, and the AI on this PC is used without one.
    open_with(provider, provider == AiProvider::OpenAi);
    if (provider == AiProvider::Gemini) {
      // store_ai() has no field for Gemini's address, so it is set on the client itself. That
      // client belongs to the panel, which exists only once the window is open.
      panel()->gemini().base_url = server->url();
      panel()->set_api_key(KEY);
    }
  }

  // The choice's requests go to `url` from now on.
  void point_at(AiProvider provider, const QUrl& url) {
    // Gemini's address is changed on the live client and nothing is saved. The other choices go
    // through the stored settings.
    if (provider == AiProvider::Gemini) {
      panel()->gemini().base_url = url;
      return;
    }
    store_ai(provider, url.toString() + "/v1/", "board-gpt", provider == AiProvider::OpenAi);
    // The window is already open, so the new settings are read back and handed to the panel here.
    panel()->set_ai_settings(load_ai_settings(test::data()));
  }

  // None is left out because it sends nothing. no_ai_sends_nothing() covers it.
  static QList<AiProvider> sending_providers() {
    return {AiProvider::Gemini, AiProvider::OpenAi, AiProvider::Local};
  }

 private slots:
  void initTestCase() { setup_application_look(); }
  void init() {
    // prepare() comes first, because the paths below are built from `f.dir`. Pointing both
    // policies there keeps a policy installed on the machine running the tests from deciding the
    // results.
    f.prepare();
    set_ai_policy_path(f.dir->file(POLICY_FILE_NAME));
    set_machine_ai_policy_path(machine_policy());
  }
  // The check on `left` comes last on purpose. A failing QVERIFY2 returns at once, and the policy
  // paths would then still point into this test's directory when the next one starts.
  void cleanup() {
    server.reset();
    const QString left = f.finish();
    set_ai_policy_path({});
    set_machine_ai_policy_path({});
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // Which addresses each choice may use.
  void address_rules_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("provider");
    QTest::addColumn<bool>("allowed");
    const int openai = static_cast<int>(AiProvider::OpenAi);
    const int local = static_cast<int>(AiProvider::Local);
    QTest::newRow("board over https")
        << "https://example.openai.azure.com/openai/v1/" << openai << true;
    QTest::newRow("board over http") << "http://ai.example.jp/v1/" << openai << false;
    // Plain http is refused for a board's service on another host but accepted on the loopback
    // address, where nothing crosses the network. The tests depend on this exception, since their
    // own servers speak http on 127.0.0.1.
    QTest::newRow("service on this PC over http") << "http://127.0.0.1:8000/v1/" << openai << true;
    QTest::newRow("this PC") << "http://127.0.0.1:11434/v1/" << local << true;
    QTest::newRow("this PC by name") << "http://localhost:1234/v1/" << local << true;
    QTest::newRow("this PC, IPv6") << "http://[::1]:8080/v1/" << local << true;
    // Encryption does not make up for the wrong host: for the choice "this PC" even an https
    // address on the local network is refused.
    QTest::newRow("another PC as this PC") << "https://192.168.1.20:11434/v1/" << local << false;
    // A check that only looked at how the host begins would accept this one. The whole host name
    // has to match.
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
    // address_problem() returns a value only when it objects, so an empty result means the address
    // is allowed.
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
    // The teacher's Gemini is not in the list, so the result falls back to none. Nothing is fixed,
    // though: `locked` stays false and the teacher may still pick the AI on this PC.
    QTest::newRow("only this PC or none")
        << QByteArray("{\"allowed\": [\"local\", \"none\"]}") << "none" << false;
    QTest::newRow("no AI") << QByteArray("{\"provider\": \"none\"}") << "none" << true;
    QTest::newRow("not JSON") << QByteArray("provider = openai") << "none" << true;
    // An unknown field spoils the whole file. If it were ignored, a typing error would leave the
    // teacher's own choice in force while the school believes it has set one.
    QTest::newRow("a misspelt field") << QByteArray("{\"provder\": \"openai\"}") << "none" << true;
    QTest::newRow("an unknown choice")
        << QByteArray("{\"provider\": \"chatgpt\"}") << "none" << true;
    // The address in a policy obeys the same rule as a typed one. Breaking it turns AI off
    // altogether instead of falling back to another address.
    QTest::newRow("a remote http address")
        << QByteArray("{\"provider\": \"openai\", \"base_url\": \"http://board.example.jp/v1/\"}")
        << "none" << true;
    QTest::newRow("fixed outside its own list")
        << QByteArray("{\"provider\": \"gemini\", \"allowed\": [\"none\"]}") << "none" << true;
    // An empty list is a valid policy, not a broken one. The outcome is none as for a broken file,
    // but `locked` is false because no single choice was fixed.
    QTest::newRow("nothing allowed") << QByteArray("{\"allowed\": []}") << "none" << false;
    QTest::newRow("a choice given twice")
        << QByteArray("{\"provider\": \"none\", \"provider\": \"openai\"}") << "none" << true;
    QTest::newRow("a choice given twice, once escaped")
        << QByteArray("{\"provider\": \"gemini\", \"provid\\u0065r\": \"gemini\"}") << "none"
        << true;
    QTest::newRow("a list given twice")
        << QByteArray("{\"allowed\": [\"none\"], \"model\": \"m\", \"allowed\": [\"gemini\"]}")
        << "none" << true;
    // The counterpart to the rows above: "provider" inside the model's text, escaped quotes
    // included, must not be counted as a second field. The real field still fixes Gemini.
    QTest::newRow("field names inside a value")
        << QByteArray("{\"model\": \"provider, \\\"provider\\\": x\", \"provider\": \"gemini\"}")
        << "gemini" << true;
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
    // Only the row with the fixed board service expects openai. It shows that the policy's address
    // and model also replace those in the teacher's settings.
    if (effective == QStringLiteral("openai")) {
      QCOMPARE(s.openai_base, QStringLiteral("https://board.example.jp/v1/"));
      QCOMPARE(s.openai_model, QStringLiteral("gpt-4o"));
    }
  }

  // A board's service end to end: the prompt as the user's message, the key as a bearer token,
  // the names masked; the reply's stand-ins put back.
  void a_proposal_from_a_boards_service() {
    open_with(AiProvider::OpenAi);
    // The reply uses the masked names, as a model that saw only the masked prompt would. The last
    // comparison then proves that both are turned back into the right child.
    server->responses << FakeResponse{
        200, chat_reply(QStringLiteral("〔本人〕さんは、〔児童A〕さんと協力して発表しました。"))};
    ask();
    QCOMPARE(server->requests.size(), 1);
    const FakeRequest& request = server->requests[0];
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/v1/chat/completions"));
    QCOMPARE(request.headers.value("authorization"), "Bearer " + KEY.toUtf8());
    // The key travels in one header only. A second copy under another header name would fail here.
    QVERIFY(!request.headers.contains("api-key"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(body.value("model").toString(), QStringLiteral("board-gpt"));
    const QString sent =
        body.value("messages").toArray().first().toObject().value("content").toString();
    QCOMPARE(body.value("messages").toArray().first().toObject().value("role").toString(),
             QStringLiteral("user"));
    QVERIFY2(sent.contains(QStringLiteral("〔児童A〕さんと協力して発表した")), qPrintable(sent));
    // Looking for the full names would prove little, since the memo never contains them. The parts
    // it does contain are searched for instead.
    QVERIFY2(!sent.contains(QStringLiteral("井上")) && !sent.contains(QStringLiteral("花子")),
             qPrintable(sent));
    QCOMPARE(proposal()->toPlainText(),
             QStringLiteral("花子さんは、井上さんと協力して発表しました。"));
  }

  // Each failure in the teacher's words; the key never in them, even when the service repeats it.
  void failures_in_plain_words_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("words");
    // The service repeats the key in its own error text, so a message that passed that text on
    // would fail the key check in the test.
    QTest::newRow("key refused") << 401
                                 << QByteArray("{\"error\": {\"message\": \"bad key " +
                                               KEY.toUtf8() + "\"}}")
                                 << "キーが受け付けられませんでした";
    QTest::newRow("forbidden") << 403 << QByteArray("{}") << "キーが受け付けられませんでした";
    QTest::newRow("model not found") << 404 << QByteArray("{}") << "モデル「board-gpt」が見つかり";
    QTest::newRow("rate limit") << 429 << QByteArray("{}") << "利用回数の上限";
    QTest::newRow("server error") << 503 << QByteArray("{}") << "AIのサービスで問題が起きています";
    // Status 200 alone is not success. A network's sign-in page can arrive this way, and it must
    // be reported as an unexpected format.
    QTest::newRow("not JSON") << 200 << QByteArray("<html>sign in</html>") << "想定した形式";
    QTest::newRow("no choices") << 200 << QByteArray("{\"choices\": []}") << "想定した形式";
    // Status 0 is no HTTP status. It tells the test to queue no reply and to aim at a closed port.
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
      // Port 0 lets the system choose a free port. Closing the server again leaves a number where
      // a connection is refused at once, so the row does not have to wait for a timeout.
      closed.listen(QHostAddress::LocalHost, 0);
      const quint16 port = closed.serverPort();
      closed.close();
      store_ai(AiProvider::OpenAi, QStringLiteral("http://127.0.0.1:%1/v1/").arg(port), "board-gpt",
               true);
      panel()->set_ai_settings(load_ai_settings(test::data()));
    }
    panel()->generate_ai_shoken();
    QTRY_VERIFY_WITH_TIMEOUT(!panel()->busy(), 10000);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.contains(words), qPrintable(box.text));
    QVERIFY2(!box.text.contains(KEY.left(12)), qPrintable(box.text));
    QCOMPARE(proposal()->toPlainText(), QString());
  }

  // No answer within the limit: this PC's AI is told apart from a service.
  void no_answer_in_time() {
    for (const bool here : {false, true}) {
      FakeGemini slow;
      // The third value makes the server record the request and then stay silent with the
      // connection open. Only the client's own limit of 200 ms can end the wait.
      slow.responses << FakeResponse{200, {}, true};
      OpenAiClient client;
      client.base_url = QUrl(base_of(slow));
      client.model = QStringLiteral("m");
      client.on_this_pc = here;
      client.timeout_ms = 200;
      QString error;
      connect(&client, &OpenAiClient::failed, this, [&](const QString& e) { error = e; });
      QVERIFY(client.start({}, QStringLiteral("p")));
      QTRY_VERIFY(!client.busy());
      QVERIFY2(error.contains(QStringLiteral("時間内")), qPrintable(error));
      // The comparison works both ways: the words about this PC must appear when `on_this_pc` is
      // set and must be absent when it is not.
      QCOMPARE(error.contains(QStringLiteral("このパソコンのAI")), here);
    }
  }

  // A slow model: the seconds shown, "中止" stops waiting, nothing is kept of the request.
  void a_slow_answer_cancelled() {
    open_with(AiProvider::Local, false);
    server->responses << FakeResponse{200, chat_reply("遅すぎた答え"), false};
    // Three seconds leave room for the display to reach "1 秒" and for the click on 中止 before the
    // answer is due.
    server->delay_ms = 3000;
    panel()->generate_ai_shoken();
    QVERIFY(panel()->busy());
    auto* elapsed = child<QLabel>(f.window.get(), "lbl_ai_elapsed");
    QVERIFY(elapsed->isVisible());
    QTRY_COMPARE(elapsed->text(), QStringLiteral("⏳ 1 秒"));
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_cancel_ai"), Qt::LeftButton);
    QVERIFY(!panel()->busy());
    QVERIFY(!elapsed->isVisible());
    QVERIFY(child<QPushButton>(f.window.get(), "btn_generate")->isEnabled());
    QCOMPARE(proposal()->toPlainText(), QString());
    // Longer than the server's delay of 3000 ms, so an answer that was still being waited for
    // would have arrived by now. The proposal is compared again afterwards to show that it did
    // not.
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
    server->extra_headers = "Location: " + elsewhere.url().toEncoded() + "/v1/chat/completions\r\n";
    // A 307 asks the client to repeat the same method and body at the new address. Following it
    // would hand the prompt, and possibly the key, to `elsewhere`.
    server->responses << FakeResponse{307, "{}"};
    ask();
    QCOMPARE(elsewhere.requests.size(), 0);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QCOMPARE(proposal()->toPlainText(), QString());
  }

  // The choice changed while the window is open, each way and twice over: the controls or the one
  // line, and the group's title, follow it.
  void the_assistant_follows_each_choice_data() {
    QTest::addColumn<int>("first");
    QTest::newRow("from Gemini") << static_cast<int>(AiProvider::Gemini);
    QTest::newRow("from none") << static_cast<int>(AiProvider::None);
  }
  void the_assistant_follows_each_choice() {
    QFETCH(int, first);
    open_with(static_cast<AiProvider>(first));
    auto* controls = child<QWidget>(f.window.get(), "assistant_controls");
    auto* none_line = child<QLabel>(f.window.get(), "lbl_no_ai");
    auto* group = child<QGroupBox>(f.window.get(), "group_ai");
    AiSettings ai = panel()->ai_settings();
    // None comes twice in a row so that applying an unchanged choice is covered. The other steps
    // leave None, return to it, and change directly from one sending choice to another.
    for (const AiProvider provider : {AiProvider::None, AiProvider::None, AiProvider::Local,
                                      AiProvider::Gemini, AiProvider::None, AiProvider::OpenAi}) {
      ai.provider = provider;
      panel()->set_ai_settings(ai);
      QCOMPARE(controls->isVisible(), provider != AiProvider::None);
      QCOMPARE(none_line->isVisible(), provider == AiProvider::None);
      QCOMPARE(group->title(), assistant_title(provider));
    }
  }

  // "AIを使わない": one line instead of the controls, and nothing is ever sent.
  void no_ai_sends_nothing() {
    open_with(AiProvider::None);
    QVERIFY(child<QLabel>(f.window.get(), "lbl_no_ai")->isVisible());
    QCOMPARE(child<QLabel>(f.window.get(), "lbl_no_ai")->text(),
             QStringLiteral("この学校の設定では、AIを使いません。"));
    QVERIFY(!child<QWidget>(f.window.get(), "assistant_controls")->isVisible());
    // The controls are hidden, so the request is triggered directly. The refusal must therefore
    // lie in the panel's own logic and not merely in a button out of reach.
    panel()->generate_ai_shoken();
    // Keeps the event loop running for a moment. Without it the server could not have noticed a
    // request, and the count of 0 would prove nothing.
    QTest::qWait(200);
    QCOMPARE(server->requests.size(), 0);
    QVERIFY(!panel()->busy());
  }

  // The setting on the master tab: an address the rules refuse is not kept; a good one is, with
  // the key protected; the check sends only its fixed sentence and says how long the answer took.
  void the_setting_saved_and_checked() {
    open_with(AiProvider::Gemini);
    f.window->show_master_tab();
    auto* panel_ai = child<AiConnectionPanel>(f.window.get());
    test::choose(child<QComboBox>(f.window.get(), "combo_ai_provider"),
                 provider_label(AiProvider::OpenAi));
    child<QLineEdit>(f.window.get(), "entry_ai_base")->setText("http://board.example.jp/v1/");
    child<QLineEdit>(f.window.get(), "entry_ai_model")->setText("gpt-4o");
    child<QLineEdit>(f.window.get(), "entry_ai_key")->setText(KEY);
    // A refused save must change nothing: the message names the http address, and the stored
    // choice is still Gemini.
    QVERIFY(!panel_ai->save_connection());
    QVERIFY(f.desktop->take_box().text.contains(QStringLiteral("http://")));
    QCOMPARE(load_ai_settings(test::data()).provider, AiProvider::Gemini);

    child<QLineEdit>(f.window.get(), "entry_ai_base")->setText(base_of(*server));
    QVERIFY(panel_ai->save_connection());
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("information"));
    const AiSettings kept = load_ai_settings(test::data());
    QCOMPARE(kept.provider, AiProvider::OpenAi);
    QCOMPARE(kept.openai_model, QStringLiteral("gpt-4o"));
    // Two checks belong together here: the stored text does not show the key, and unprotecting it
    // gives exactly the key that was typed.
    QVERIFY(!kept.openai_stored_key.contains(KEY));
    QCOMPARE(unprotect_secret(kept.openai_stored_key), KEY);
    // The field is emptied once the key is saved, so the key does not stay on the screen. An empty
    // field then makes the check below use the stored key.
    QCOMPARE(child<QLineEdit>(f.window.get(), "entry_ai_key")->text(), QString());
    QCOMPARE(panel()->ai_settings().provider, AiProvider::OpenAi);

    server->responses << FakeResponse{200, chat_reply("OK")};
    panel_ai->check_connection();
    QTRY_COMPARE(server->requests.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(server->requests[0].body).object();
    QCOMPARE(body.value("messages").toArray().first().toObject().value("content").toString(),
             CHECK_PROMPT);
    // The request is counted before its reply has been handled, so the message box needs a wait of
    // its own.
    QTRY_VERIFY(!f.desktop->boxes.empty());
    const auto box = f.desktop->take_box();
    // Only the beginning is compared, because the measured time that follows differs from run to
    // run.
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
    child<QComboBox>(f.window.get(), "combo_ai_local_base")->setCurrentText(base_of(*server));
    server->responses << FakeResponse{
        200,
        "{\"object\": \"list\", \"data\": [{\"id\": \"qwen2.5:7b\"}, {\"id\": \"gemma3:4b\"}]}"};
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_ai_models"), Qt::LeftButton);
    auto* models = child<QComboBox>(f.window.get(), "combo_ai_local_model");
    QTRY_COMPARE(models->count(), 2);
    QCOMPARE(server->requests[0].method, QByteArray("GET"));
    QCOMPARE(server->requests[0].path, QByteArray("/v1/models"));
    QCOMPARE(models->itemText(1), QStringLiteral("gemma3:4b"));
  }

  // A reply that never ends is stopped at the cap, and a redirect to another address is named as
  // such, whichever AI is asked; the key stays with the service.
  void replies_stopped_data() {
    QTest::addColumn<int>("provider");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("words");
    // Three choices with one endless reply and two redirects each give nine rows. The choice's
    // name is part of the row's name, so a failure shows which AI it concerns.
    for (const AiProvider p : sending_providers()) {
      const QByteArray name = provider_key(p).toUtf8();
      QTest::newRow(name + ", a reply that never ends")
          << static_cast<int>(p) << 0 << QStringLiteral("AIからの応答が大きすぎる");
      // Clients commonly turn a 302 into a GET but repeat the POST for a 307. Both are tried,
      // since the refusal must not depend on how the redirect would have been followed.
      for (const int status : {302, 307}) {
        QTest::newRow(name + ", " + QByteArray::number(status) + " elsewhere")
            << static_cast<int>(p) << status
            << QStringLiteral("別のアドレスへ転送しようとしたため、送信を止めました");
      }
    }
  }
  void replies_stopped() {
    QFETCH(int, provider);
    QFETCH(int, status);
    QFETCH(QString, words);
    const auto chosen = static_cast<AiProvider>(provider);
    open_any(chosen);
    FakeGemini elsewhere;
    // With a valid answer waiting, a redirect that was followed would succeed and fill the
    // proposal. It could not pass unnoticed as some other error.
    elsewhere.responses << FakeResponse{200, chat_reply("盗まれた")};
    std::unique_ptr<EndlessServer> endless;
    if (status == 0) {
      // The text opens a JSON string that the filler only makes longer, so the reply never becomes
      // complete. The client has to stop by size.
      endless = std::make_unique<EndlessServer>("{\"choices\": [{\"message\": {\"content\": \"");
      point_at(chosen, endless->url());
    } else {
      server->extra_headers =
          "Location: " + elsewhere.url().toEncoded() + "/v1/chat/completions\r\n";
      server->responses << FakeResponse{status, "{}"};
    }
    panel()->generate_ai_shoken();
    // The wait alone does not prove the cap. At 20,000 bytes a millisecond the server reaches its
    // own limit of 536,870,912 bytes after about 27 seconds, within these 30. That is why sent()
    // is compared with LIMIT at the end.
    QTRY_VERIFY_WITH_TIMEOUT(!panel()->busy(), 30000);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.contains(words), qPrintable(box.text));
    // Matches both 302 and 307. The teacher should read that a transfer was stopped, not a bare
    // status number.
    QVERIFY2(!box.text.contains(QStringLiteral("HTTP 30")), qPrintable(box.text));
    QVERIFY2(!box.text.contains(KEY.left(12)), qPrintable(box.text));
    QCOMPARE(proposal()->toPlainText(), QString());
    QCOMPARE(elsewhere.requests.size(), 0);
    // The client stopped it, not the server giving up.
    if (endless) QVERIFY(endless->sent() < EndlessServer::LIMIT);
  }

  // The model list gets the same cap and the same refusal of a redirect.
  void the_model_list_stopped_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("words");
    QTest::newRow("a list that never ends") << 0 << QStringLiteral("AIからの応答が大きすぎる");
    QTest::newRow("302 elsewhere")
        << 302 << QStringLiteral("別のアドレスへ転送しようとしたため、送信を止めました");
  }
  void the_model_list_stopped() {
    QFETCH(int, status);
    QFETCH(QString, words);
    open_with(AiProvider::Local, false, {});
    f.window->show_master_tab();
    FakeGemini elsewhere;
    std::unique_ptr<EndlessServer> endless;
    if (status == 0) {
      endless = std::make_unique<EndlessServer>("{\"data\": [{\"id\": \"");
      // The address is only typed into the field, not saved, so the list must be read from what
      // the field shows.
      child<QComboBox>(f.window.get(), "combo_ai_local_base")
          ->setCurrentText(endless->url().toString() + "/v1/");
    } else {
      server->extra_headers = "Location: " + elsewhere.url().toEncoded() + "/v1/models\r\n";
      server->responses << FakeResponse{status, "{}"};
    }
    auto* panel_ai = child<AiConnectionPanel>(f.window.get());
    panel_ai->read_model_list();
    // reading_models() plays the part here that busy() plays for a proposal: it turns false on
    // failure too, which is what this test waits for.
    QTRY_VERIFY_WITH_TIMEOUT(!panel_ai->reading_models(), 30000);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.startsWith(QStringLiteral("モデルの一覧を読めませんでした。")),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(words), qPrintable(box.text));
    QCOMPARE(elsewhere.requests.size(), 0);
    if (endless) QVERIFY(endless->sent() < EndlessServer::LIMIT);
    // A failed read must leave the button usable, so that the teacher can correct the address and
    // try again.
    QVERIFY(child<QPushButton>(f.window.get(), "btn_ai_models")->isEnabled());
  }

  // A runtime that serves tens of thousands of models: the drop-down holds the first few hundred,
  // and the search field finds any of the others.
  void a_long_model_list_searched() {
    open_with(AiProvider::Local, false, {});
    f.window->show_master_tab();
    test::choose(child<QComboBox>(f.window.get(), "combo_ai_provider"),
                 provider_label(AiProvider::Local));
    constexpr int COUNT = 60'000;
    QByteArray list = "{\"data\":[";
    for (int i = 0; i < COUNT; ++i) {
      if (i > 0) list += ',';
      // The padding gives each name five digits, m00000 to m59999. Without it "m5999" would also
      // match the number 5999 itself, and the count of ten below would be wrong.
      list += "{\"id\":\"m" + QByteArray::number(i).rightJustified(5, '0') + "\"}";
    }
    list += "]}";
    // Each entry takes 15 bytes, so with commas and brackets the list comes to 960,010 bytes. It
    // has to stay under the cap, or the read would be refused and the search never reached.
    QVERIFY(list.size() < AiClient::MAX_REPLY_BYTES);
    server->responses << FakeResponse{200, list};
    auto* panel_ai = child<AiConnectionPanel>(f.window.get());
    auto* search = child<QLineEdit>(f.window.get(), "entry_ai_model_search");
    QVERIFY(!search->isVisible());
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_ai_models"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel_ai->reading_models(), 30000);
    auto* models = child<QComboBox>(f.window.get(), "combo_ai_local_model");
    QCOMPARE(models->count(), MODELS_SHOWN);
    QCOMPARE(models->itemText(0), QStringLiteral("m00000"));
    QVERIFY(search->isVisible());
    QCOMPARE(search->accessibleName(), QStringLiteral("モデル名で絞り込む"));
    QCOMPARE(child<QLabel>(f.window.get(), "lbl_ai_models_shown")->text(),
             QStringLiteral("60,000 件中 300 件を表示"));
    // The capital M shows that case is ignored. The matches are m59990 to m59999, ten names far
    // beyond the 300 in the drop-down, so the search must go through the full list.
    search->setText(QStringLiteral("M5999"));
    QCOMPARE(models->count(), 10);
    QCOMPARE(models->itemText(9), QStringLiteral("m59999"));
    search->setText(QStringLiteral("nothing like it"));
    QCOMPARE(models->count(), 0);
    // Clearing the search brings back the shortened list, not all 60,000 names.
    search->clear();
    QCOMPARE(models->count(), MODELS_SHOWN);
    QVERIFY(f.desktop->boxes.empty());
  }

  // The stored key goes only to the address it was saved with: a typed, unsaved address is
  // checked with a key typed for it, or not at all (the teacher is asked to save first).
  void the_check_sends_the_key_only_to_its_address_data() {
    QTest::addColumn<bool>("other_address");
    QTest::addColumn<QString>("typed_key");
    QTest::addColumn<QByteArray>("sent_key");  // empty: nothing sent
    QTest::newRow("the saved address") << false << QString() << ("Bearer " + KEY.toUtf8());
    QTest::newRow("another address, no key typed") << true << QString() << QByteArray();
    QTest::newRow("another address, a key typed")
        << true << QStringLiteral("sk-typed-for-this-one-0123")
        << QByteArray("Bearer sk-typed-for-this-one-0123");
  }
  void the_check_sends_the_key_only_to_its_address() {
    QFETCH(bool, other_address);
    QFETCH(QString, typed_key);
    QFETCH(QByteArray, sent_key);
    open_with(AiProvider::OpenAi);
    f.window->show_master_tab();
    FakeGemini other;
    // The reply is queued at the server that should be asked. The other one is expected to receive
    // no request at all.
    FakeGemini* target = other_address ? &other : server.get();
    target->responses << FakeResponse{200, chat_reply("OK")};
    if (other_address) child<QLineEdit>(f.window.get(), "entry_ai_base")->setText(base_of(other));
    child<QLineEdit>(f.window.get(), "entry_ai_key")->setText(typed_key);
    child<AiConnectionPanel>(f.window.get())->check_connection();
    // Nothing is sent in this case, so the warning is already there when check_connection()
    // returns and can be taken without waiting. The pause after it gives a stray request time to
    // show up at either server.
    if (sent_key.isEmpty()) {
      const auto box = f.desktop->take_box();
      QCOMPARE(box.kind, QStringLiteral("warning"));
      QVERIFY2(box.text.contains(QStringLiteral("保存したときのアドレスにだけ送ります")),
               qPrintable(box.text));
      QTest::qWait(200);
      QCOMPARE(other.requests.size(), 0);
      QCOMPARE(server->requests.size(), 0);
      return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(target->requests.size(), 1, 10000);
    QCOMPARE(target->requests[0].headers.value("authorization"), sent_key);
    QTRY_VERIFY_WITH_TIMEOUT(!f.desktop->boxes.empty(), 10000);
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("information"));
    // Picks the server that was not addressed: the saved one when another address was typed,
    // otherwise `other`.
    QCOMPARE(other_address ? server->requests.size() : other.requests.size(), 0);
  }

  // The group's title names the AI chosen, also once the choice is saved again.
  void the_title_names_the_ai_data() {
    QTest::addColumn<int>("provider");
    QTest::addColumn<QString>("title");
    QTest::newRow("gemini") << static_cast<int>(AiProvider::Gemini)
                            << QStringLiteral(" 🤖 Gemini AI 所見アシスタント ");
    QTest::newRow("a board's service") << static_cast<int>(AiProvider::OpenAi)
                                       << QStringLiteral(" 🤖 AI 所見アシスタント ");
    QTest::newRow("this PC") << static_cast<int>(AiProvider::Local)
                             << QStringLiteral(
                                    " 🤖 このパソコンのAI 所見アシスタント ");
    QTest::newRow("no AI") << static_cast<int>(AiProvider::None)
                           << QStringLiteral(" 🤖 AI 所見アシスタント ");
  }
  void the_title_names_the_ai() {
    QFETCH(int, provider);
    QFETCH(QString, title);
    open_with(static_cast<AiProvider>(provider));
    auto* group = child<QGroupBox>(f.window.get(), "group_ai");
    QCOMPARE(group->title(), title);
    // Changed to no AI on the master tab: the title follows.
    f.window->show_master_tab();
    test::choose(child<QComboBox>(f.window.get(), "combo_ai_provider"),
                 provider_label(AiProvider::None));
    // Choosing in the drop-down is only half of the change. The group's title is compared after
    // the choice has been saved.
    QVERIFY(child<AiConnectionPanel>(f.window.get())->save_connection());
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("information"));
    QCOMPARE(group->title(), QStringLiteral(" 🤖 AI 所見アシスタント "));
  }

  // The machine-wide policy, which only an administrator can change, wins over the one beside
  // the program; without it the one beside the program holds.
  void the_machine_wide_policy_wins_data() {
    QTest::addColumn<QByteArray>("machine");  // empty: no such file
    QTest::addColumn<QByteArray>("beside");
    QTest::addColumn<QString>("effective");
    QTest::newRow("machine-wide only")
        << QByteArray("{\"provider\": \"none\"}") << QByteArray() << "none";
    QTest::newRow("a copy with its own file beside it")
        << QByteArray("{\"provider\": \"none\"}") << QByteArray("{\"provider\": \"gemini\"}")
        << "none";
    // A machine-wide file that cannot be read still counts as present. Falling through to the file
    // beside the program would let a damaged policy switch Gemini on.
    QTest::newRow("a broken machine-wide file is no AI")
        << QByteArray("{\"provider\": ") << QByteArray("{\"provider\": \"gemini\"}") << "none";
    QTest::newRow("no machine-wide file")
        << QByteArray() << QByteArray("{\"provider\": \"local\"}") << "local";
  }
  void the_machine_wide_policy_wins() {
    QFETCH(QByteArray, machine);
    QFETCH(QByteArray, beside);
    QFETCH(QString, effective);
    // An empty array means that the file is not created at all. Writing an empty file would be a
    // different case, since its content would have to be parsed.
    if (!machine.isEmpty()) write_policy(machine_policy(), machine);
    if (!beside.isEmpty()) write_policy(f.dir->file(POLICY_FILE_NAME), beside);
    // The stored choice, the board's service, is not the expected result of any row, so a policy
    // that was ignored cannot pass by chance.
    open_with(AiProvider::OpenAi);
    QCOMPARE(provider_key(panel()->ai_settings().provider), effective);
    f.window->show_master_tab();
    QVERIFY(!child<QComboBox>(f.window.get(), "combo_ai_provider")->isEnabled());
  }

  // A policy file beside the program fixes the choice (shown greyed); a broken one turns the
  // assistant off and says why.
  void the_policy_in_the_window_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("assistant_on");
    QTest::addColumn<QString>("note");
    QTest::newRow("fixed") << QByteArray("{\"provider\": \"local\"}") << true
                           << "学校の設定で決められています";
    QTest::newRow("broken") << QByteArray("{\"provider\": ") << false << "AIは使いません";
  }
  void the_policy_in_the_window() {
    QFETCH(QByteArray, json);
    QFETCH(bool, assistant_on);
    QFETCH(QString, note);
    write_policy(f.dir->file(POLICY_FILE_NAME), json);
    // Gemini is neither of the two expected outcomes, Local and None, so the result has to come
    // from the policy file.
    open_with(AiProvider::Gemini);
    QCOMPARE(panel()->ai_settings().provider, assistant_on ? AiProvider::Local : AiProvider::None);
    QCOMPARE(child<QLabel>(f.window.get(), "lbl_no_ai")->isVisible(), !assistant_on);
    f.window->show_master_tab();
    auto* provider = child<QComboBox>(f.window.get(), "combo_ai_provider");
    // Greyed in both rows: a broken policy locks the choice just as a fixed one does, so the
    // teacher cannot turn the AI back on here.
    QVERIFY(!provider->isEnabled());
    QVERIFY(child<QLabel>(f.window.get(), "lbl_ai_policy")->text().contains(note));
  }
};

// The class with Q_OBJECT is defined in this .cpp file, so the code moc generates for it is
// included below, where the class is complete.
QTEST_MAIN(TestAiProviders)
#include "test_ai_providers.moc"
