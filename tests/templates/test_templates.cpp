/*
 * Drives the phrase library through the real main window, and its CSV reading and writing
 * directly. A window test first puts rows into the data file, then opens the window, acts on
 * widgets found by their object names, and compares the list, the editor, the message boxes or the
 * table. The fixture's desktop stands in for dialogs and for opening links and folders: a test
 * sets the paths it will answer with and reads back what it was asked to show or open.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QTextCursor>

#include "domain/domain.h"
#include "editing/checks.h"
#include "review/wording_rules.h"
#include "settings/ui/settings_panel.h"
#include "support/window_fixture.h"
#include "templates/phrase_files.h"
#include "templates/templates.h"
#include "templates/ui/phrase_sharing_panel.h"
#include "templates/ui/template_library_panel.h"
#include "ui/theme.h"

using namespace fumidori;
using namespace fumidori::test;

namespace {

// Takes the rows as displayed, so a list with nothing to offer gives one row, NO_TEMPLATE_ROW, and
// not an empty list.
QStringList rows(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// The clicks go to the viewport because visualItemRect gives viewport coordinates. A plain click
// comes before the double click, as with a real mouse, so selection handlers run too. The row must
// exist.
void double_click_row(QListWidget* list, int row) {
  QListWidgetItem* item = list->item(row);
  const QPoint at = list->visualItemRect(item).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

// The fixture is shared by all tests here. Qt Test calls init and cleanup around every test
// function, and around every row of a data-driven one, so each starts from a prepared fixture. The
// window is left closed at that point because tests add their rows before they call open.
class TestTemplates : public QObject {
  Q_OBJECT

  WindowFixture f;
  MainWindow* w() { return f.window.get(); }

 private slots:
  void initTestCase() { setup_application_look(); }
  void init() { f.prepare(); }
  void cleanup() {
    // finish returns a text that must be empty. Anything in it fails the test just run and is
    // printed as the reason.
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // Follows one phrase through three classes. The phrase belongs to 小学校 and 国語, so it shows for
  // the second elementary class as well, but not under 算数 and not for the junior high class, even
  // by search.
  void phrases_belong_to_school_type_and_subject() {
    add_student_row(add_class_row("1年1組", "小学校", "山田"), 1, "青木");
    add_student_row(add_class_row("1年2組", "小学校", "佐藤"), 1, "井上");
    add_student_row(add_class_row("2年1組", "中学校", "鈴木"), 1, "上田");
    f.open();
    QCOMPARE(w()->findChild<QListWidget*>(QStringLiteral("listbox_templates"))->count(),
             0);  // empty until the first subject change or search

    // The same phrase is entered with and without spaces around it. Both rows come out equal, so
    // the spaces are trimmed, and both are kept: adding by hand does not drop duplicates.
    w()->findChild<QLineEdit*>(QStringLiteral("entry_new_template"))
        ->setText(QStringLiteral(" 音読を頑張りました。 "));
    w()->findChild<TemplateLibraryPanel*>()->add_template();
    w()->findChild<QLineEdit*>(QStringLiteral("entry_new_template"))
        ->setText(QStringLiteral("音読を頑張りました。"));
    w()->findChild<TemplateLibraryPanel*>()->add_template();
    QVERIFY(w()->findChild<QLineEdit*>(QStringLiteral("entry_new_template"))->text().isEmpty());
    QCOMPARE(rows(w()->findChild<QListWidget*>(QStringLiteral("listbox_templates"))),
             (QStringList{"音読を頑張りました。", "音読を頑張りました。"}));

    choose(child<QComboBox>(w(), "combo_class"), 1);
    choose(child<QComboBox>(w(), "combo_subject"), QStringLiteral("算数"));
    QCOMPARE(rows(w()->findChild<QListWidget*>(QStringLiteral("listbox_templates"))),
             QStringList{NO_TEMPLATE_ROW});
    // Going back to 国語 in another class of the same school type brings both phrases back, so they
    // hang on the school type and not on the class where they were typed.
    choose(child<QComboBox>(w(), "combo_subject"), QStringLiteral("国語"));
    QCOMPARE(rows(w()->findChild<QListWidget*>(QStringLiteral("listbox_templates"))).size(), 2);

    choose(child<QComboBox>(w(), "combo_class"), 2);
    choose(child<QComboBox>(w(), "combo_subject"), QStringLiteral("道徳"));
    QCOMPARE(rows(w()->findChild<QListWidget*>(QStringLiteral("listbox_templates"))),
             QStringList{NO_TEMPLATE_ROW});
    // A search looks across subjects but stays within the school type of the chosen class, here
    // 中学校, so the elementary phrase is not found.
    w()->findChild<QLineEdit*>(QStringLiteral("entry_search"))->setText(QStringLiteral("音読"));
    w()->findChild<TemplateLibraryPanel*>()->refresh_templates();
    QCOMPARE(rows(w()->findChild<QListWidget*>(QStringLiteral("listbox_templates"))),
             QStringList{NO_TEMPLATE_ROW});
  }

  // The words double as SQL LIKE patterns. For example 頑%た finds 頑張った because % covers 張っ, and を_張
  // finds を頑張 because _ covers the one character 頑.
  void searching_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("all subjects of the school type")
        << "頑張" << QStringList{"漢字を頑張った", "計算を頑張った"};
    QTest::newRow("ASCII ignores case") << "abc" << QStringList{"ABCの歌"};
    QTest::newRow("quote is just text") << "it's" << QStringList{"it's fine"};
    QTest::newRow("percent is a wildcard")
        << "頑%た" << QStringList{"漢字を頑張った", "計算を頑張った"};
    QTest::newRow("underscore is a wildcard")
        << "を_張" << QStringList{"漢字を頑張った", "計算を頑張った"};
    // SQL inside the word must be matched as plain text. The count of 5 rows checked after each
    // search would fail if the statement had run.
    QTest::newRow("no match") << "'); DROP TABLE templates; --" << QStringList{NO_TEMPLATE_ROW};
  }
  void searching() {
    QFETCH(QString, word);
    QFETCH(QStringList, found);
    add_student_row(add_class_row("1年1組", "小学校", "山田"), 1, "青木");
    insert_template(test::data(), "小学校", "国語", "漢字を頑張った");
    insert_template(test::data(), "小学校", "算数", "計算を頑張った");
    // Contains 頑張 as well, but belongs to the other school type, so no search from the elementary
    // class may list it.
    insert_template(test::data(), "中学校", "道徳", "部活を頑張った");
    insert_template(test::data(), "小学校", "音楽", "ABCの歌");
    insert_template(test::data(), "小学校", "英語", "it's fine");
    f.open();
    // An ordinary space in front and an ideographic space (U+3000) behind: both must be trimmed,
    // or none of the words would be found.
    w()->findChild<QLineEdit*>(QStringLiteral("entry_search"))
        ->setText(QStringLiteral(" ") + word + QStringLiteral("\u3000"));
    w()->findChild<TemplateLibraryPanel*>()->refresh_templates();
    QCOMPARE(rows(w()->findChild<QListWidget*>(QStringLiteral("listbox_templates"))), found);
    QCOMPARE(sql_column("SELECT count(*) FROM templates"), QStringList{"5"});

    w()->findChild<TemplateLibraryPanel*>()->clear_search();
    QVERIFY(w()->findChild<QLineEdit*>(QStringLiteral("entry_search"))->text().isEmpty());
    // Clearing the search goes back to the list of the chosen subject, 国語, which holds one of the
    // five phrases.
    QCOMPARE(rows(w()->findChild<QListWidget*>(QStringLiteral("listbox_templates"))),
             QStringList{"漢字を頑張った"});
  }

  void double_click_inserts_at_the_cursor() {
    add_student_row(add_class_row("1年1組", "小学校", "山田"), 1, "青木");
    insert_template(test::data(), "小学校", "国語", "丁寧に");
    f.open();
    choose(child<QComboBox>(w(), "combo_subject"), QStringLiteral("算数"));
    QCOMPARE(rows(w()->findChild<QListWidget*>(QStringLiteral("listbox_templates"))),
             QStringList{NO_TEMPLATE_ROW});
    // The only row is the notice that there are no phrases. A double click on it must neither put
    // its text into the remark nor mark the remark as changed.
    double_click_row(w()->findChild<QListWidget*>(QStringLiteral("listbox_templates")), 0);
    QVERIFY(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText().isEmpty());
    QVERIFY(!w()->guard().changed());

    choose(child<QComboBox>(w(), "combo_subject"), QStringLiteral("国語"));
    child<QPlainTextEdit>(w(), "text_shoken")->setPlainText(QStringLiteral("文字を書きました。"));
    // Filling the editor may count as an edit, so the mark is reset here. When changed() is true
    // further down, the inserted phrase alone has set it.
    w()->guard().set_changed(false);
    QTextCursor cursor = child<QPlainTextEdit>(w(), "text_shoken")->textCursor();
    // Position 2 lies between 文字 and を. The three characters of 丁寧に go in there, which turns the 9
    // characters of the text into 12, the number the count label must show.
    cursor.setPosition(2);
    child<QPlainTextEdit>(w(), "text_shoken")->setTextCursor(cursor);
    double_click_row(w()->findChild<QListWidget*>(QStringLiteral("listbox_templates")), 0);
    QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(),
             QStringLiteral("文字丁寧にを書きました。"));
    QVERIFY(w()->guard().changed());
    QVERIFY(child<QLabel>(w(), "lbl_char_count")
                ->text()
                .startsWith(QStringLiteral("現在の文字数: 12 文字 ")));

    // A right double click inserts nothing.
    const QPoint at =
        w()->findChild<QListWidget*>(QStringLiteral("listbox_templates"))
            ->visualItemRect(
                w()->findChild<QListWidget*>(QStringLiteral("listbox_templates"))->item(0))
            .center();
    QTest::mouseDClick(
        w()->findChild<QListWidget*>(QStringLiteral("listbox_templates"))->viewport(),
        Qt::RightButton, {}, at);
    QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(),
             QStringLiteral("文字丁寧にを書きました。"));
  }

  // Checks what the library asks the desktop to open: a search page on the web, and a reference
  // folder only if one is set and exists.
  void links_out() {
    f.open();
    w()->findChild<TemplateLibraryPanel*>()->open_web_templates();
    QCOMPARE(f.desktop->opened_urls.size(), 1);
    const QUrl url = f.desktop->opened_urls.first();
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    QCOMPARE(url.path(), QStringLiteral("/search"));
    // Compared in its fully encoded form, since a decoded comparison would hide how the words are
    // sent: as percent-encoded UTF-8, with plus signs for the spaces between them.
    QCOMPARE(url.query(QUrl::FullyEncoded),
             QStringLiteral("q=%E9%80%9A%E7%9F%A5%E8%A1%A8+%E6%89%80%E8%A6%8B+%E6%96%87%E4%BE%8B"));

    // No folder chosen, or one that is gone: nothing opens.
    auto* library = w()->findChild<TemplateLibraryPanel*>();
    library->open_reference_folder();
    library->set_folder_path(f.dir->file(QStringLiteral("消えたフォルダ")));
    library->open_reference_folder();
    QVERIFY(f.desktop->opened_paths.isEmpty());

    // A legal folder name on many systems that a shell would read as two commands. The path must
    // reach the desktop as one unbroken string, so the opened path is compared with it exactly.
    const QString folder = f.dir->file(QStringLiteral("資料; rm -rf ~"));
    QVERIFY(QDir().mkpath(folder));
    library->set_folder_path(folder);
    library->open_reference_folder();
    QCOMPARE(f.desktop->opened_paths, QStringList{folder});

    // The folder the settings choose is the one the library opens.
    const QString chosen = f.dir->file(QStringLiteral("学校資料"));
    QVERIFY(QDir().mkpath(chosen));
    // The answer the folder dialog will give when the settings panel asks for a folder.
    f.desktop->paths = {chosen};
    w()->findChild<SettingsPanel*>()->select_folder_path();
    library->open_reference_folder();
    QCOMPARE(f.desktop->opened_paths.last(), chosen);
  }

  // Written out, read back the same; read again, nothing is added twice.
  void phrases_round_trip_through_a_csv_file() {
    insert_template(test::data(), QStringLiteral("小学校"), QStringLiteral("国語"),
                    QStringLiteral("音読を頑張りました。"));
    insert_template(test::data(), QStringLiteral("小学校"), QStringLiteral("算数"),
                    QStringLiteral("図や式を使い、\"なぜ\"を説明しました。"));
    insert_template(test::data(), QStringLiteral("中学校"), QStringLiteral("道徳"),
                    QStringLiteral("多面的に考えました。"));
    add_student_row(add_class_row("1年1組", "小学校", "山田"), 1, "青木");
    f.open();
    const QString file = f.dir->file(QStringLiteral("文例.csv"));
    f.desktop->paths = {file};
    w()->findChild<QComboBox*>(QStringLiteral("combo_phrase_scope"))
        ->setCurrentText(QStringLiteral("小学校"));
    w()->findChild<PhraseSharingPanel*>()->export_phrases();
    QCOMPARE(f.desktop->take_box().text, QStringLiteral("小学校の文例 2 件を書き出しました。"));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // Windows cannot replace a file that is still open.
    written.close();
    // The UTF-8 byte order mark lets Excel recognise the encoding. It must come first, directly
    // before the headings, and lines end in CR LF.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF校種,教科・領域,文例\r\n"));
    const PhrasesFromCsv read = phrases_from_csv(bytes);
    QCOMPARE(read.problem, QString());
    // Compares the order too: the file must list the phrases as load_phrases returns them.
    QCOMPARE(read.phrases, load_phrases(test::data(), QStringLiteral("小学校")));

    // Every school type at once; then the file read into the library that has them all.
    f.desktop->paths = {file};
    w()->findChild<QComboBox*>(QStringLiteral("combo_phrase_scope"))
        ->setCurrentText(QStringLiteral("すべての校種"));
    w()->findChild<PhraseSharingPanel*>()->export_phrases();
    QCOMPARE(f.desktop->take_box().text,
             QStringLiteral("すべての校種の文例 3 件を書き出しました。"));
    f.desktop->paths = {file};
    // The library already holds all three phrases of the file, so 0 are added and 3 are counted as
    // present. The row count confirms that nothing was doubled.
    w()->findChild<PhraseSharingPanel*>()->import_phrases();
    QCOMPARE(
        f.desktop->take_box().text,
        QStringLiteral("文例を 0 件追加しました（すでに登録されていた 3 件は追加していません）。"));
    QCOMPARE(sql_column(QStringLiteral("SELECT count(*) FROM templates")), QStringList{"3"});
  }

  // An empty `says` marks a file that must be read; otherwise it is a part of the expected error.
  // Row numbers count the heading as row 1, so in the second case the good phrase is row 2 and the
  // two bad ones are rows 3 and 4.
  void sharing_files_from_a_grade_team_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");  // empty: read
    QFile sjis(QStringLiteral(FUMIDORI_TESTS_DIR "/data/phrases_sjis.csv"));
    sjis.open(QIODevice::ReadOnly);
    QTest::newRow("Shift_JIS from Excel") << sjis.readAll() << "";
    QTest::newRow("a subject of the other school type")
        << QByteArray(
               "校種,教科・領域,文例\n小学校,国語,よし\n小学校,部活動の記録,だめ\n"
               "中学校,算数,だめ\n")
        << "教科・領域がその校種の一覧にない行: 3行目、4行目";
    QTest::newRow("an unknown school type") << QByteArray("校種,教科・領域,文例\n高校,国語,だめ\n")
                                            << "校種が「小学校」「中学校」でない行: 2行目";
    QTest::newRow("no heading row") << QByteArray("小学校,国語,よし\n") << "見出し";
  }
  // An import is all or nothing. One bad row rejects the whole file, the good rows included, and
  // the message has to say so besides naming the rows.
  void sharing_files_from_a_grade_team() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    add_student_row(add_class_row("1年1組", "小学校", "山田"), 1, "青木");
    f.open();
    const QString file = f.dir->file(QStringLiteral("文例.csv"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    f.desktop->paths = {file};
    w()->findChild<PhraseSharingPanel*>()->import_phrases();
    const auto box = f.desktop->take_box();
    if (says.isEmpty()) {
      QCOMPARE(box.text,
               QStringLiteral(
                   "文例を 2 件追加しました（すでに登録されていた 0 件は追加していません）。"));
      // Ordered by id, which shows that the phrases were stored in the order of the file. Readable
      // text here also proves that Shift_JIS was detected.
      QCOMPARE(sql_column(QStringLiteral("SELECT template_text FROM templates ORDER BY id")),
               (QStringList{"すらすらと音読しました。", "練習に励みました。"}));
    } else {
      QCOMPARE(box.kind, QStringLiteral("error"));
      QVERIFY2(box.text.contains(QStringLiteral("何も追加していません")), qPrintable(box.text));
      QVERIFY2(box.text.contains(says), qPrintable(box.text));
      QCOMPARE(sql_column(QStringLiteral("SELECT count(*) FROM templates")), QStringList{"0"});
    }
  }

  // A copy of the program's own file that Windows saved again in CP932 adds only what is new.
  void a_cp932_copy_adds_only_new_phrases() {
    // CP932 turns the wave dash and the minus sign of these two phrases into other Unicode
    // characters that look alike. Compared code by code they would be added again as new.
    insert_template(test::data(), QStringLiteral("小学校"), QStringLiteral("国語"),
                    QStringLiteral("〜ができました。"));
    insert_template(test::data(), QStringLiteral("小学校"), QStringLiteral("算数"),
                    QStringLiteral("−1と1を比べました。"));
    f.open();
    f.desktop->paths = {QStringLiteral(FUMIDORI_TESTS_DIR "/data/phrases_cp932.csv")};
    w()->findChild<PhraseSharingPanel*>()->import_phrases();
    // Three results are told apart: 1 phrase is new, 2 match the library, and 1 repeats another
    // row of the same file and is reported on its own line.
    QCOMPARE(
        f.desktop->take_box().text,
        QStringLiteral("文例を 1 件追加しました（すでに登録されていた 2 件は追加していません）。"
                       "\nファイルの中で重なっていた 1 件は、1件として読み込みました。"));
    QCOMPARE(sql_column(QStringLiteral("SELECT template_text FROM templates ORDER BY id")),
             (QStringList{"〜ができました。", "−1と1を比べました。", "新しい文例です。"}));
  }

  // Fields a spreadsheet would run as formulas go out behind an apostrophe and come back as they
  // were; NUL characters do not come in at all.
  void formula_like_fields_and_nul() {
    // One phrase for each leading character that matters: =, +, - and @. One more starts with an
    // apostrophe of its own, which must not be lost on reading back, and the last has its = in the
    // middle, where it is harmless and stays unmarked.
    const QList<Phrase> phrases = {
        {"小学校", "国語", "=1+1"},
        {"小学校", "国語", "=HYPERLINK(\"http://example.com\",\"開く\")"},
        {"小学校", "算数", "+81と-81"},
        {"小学校", "算数", "-1を学んだ"},
        {"小学校", "算数", "@SUM(A1:A2)"},
        {"小学校", "国語", "'引用符で始まる文"},
        {"小学校", "国語", "ふつうの文=1"}};
    const QByteArray bytes = phrases_to_csv(phrases);
    QVERIFY2(bytes.contains("\r\n小学校,国語,'=1+1\r\n"), bytes.constData());
    QVERIFY(bytes.contains("\r\n小学校,算数,'@SUM(A1:A2)\r\n"));
    QVERIFY(bytes.contains("\r\n小学校,国語,ふつうの文=1\r\n"));
    for (const QByteArray& line : bytes.split('\n')) {
      const QList<QByteArray> fields = line.split(',');
      // The line is split at plain commas, so the third piece is where the phrase begins. Lines
      // with fewer than three pieces, such as the empty rest after a final line break, are passed
      // over.
      QVERIFY2(fields.size() < 3 || !QByteArray("=+-@").contains(fields[2].left(1)),
               line.constData());
    }
    const PhrasesFromCsv back = phrases_from_csv(bytes);
    QCOMPARE(back.problem, QString());
    QCOMPARE(back.phrases, phrases);
    // The wording rules are written to CSV too and need the same protection, here in both columns
    // of the first rule.
    const QList<WordingRule> rules = {{"=A1", "-B1"}, {"子供", "子ども"}};
    QCOMPARE(rules_from_csv(rules_to_csv(rules)).rules, rules);

    // The NUL is put in afterwards, in place of a bar, because a QByteArray made from a string
    // literal ends at the first NUL.
    const QByteArray with_nul = QByteArray("校種,教科・領域,文例\n小学校,国語,よく|考えました。\n")
                                    .replace('|', QByteArray(1, '\0'));
    QCOMPARE(phrases_from_csv(with_nul).phrases,
             (QList<Phrase>{{"小学校", "国語", "よく考えました。"}}));
  }

  // Files no collection is: too many rows, or one row of millions of fields.
  void oversized_list_files_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");
    QByteArray many("校種,教科・領域,文例\n");
    // The loop includes the limit itself and so makes exactly one row too many.
    for (int i = 0; i <= MAX_PHRASES_PER_FILE; ++i)
      many += "小学校,国語,文例" + QByteArray::number(i) + "\n";
    QTest::newRow("one row more than a collection holds") << many << "30000 行まで";
    // 4 MiB of commas and an x give 4,194,305 fields in row 2. The reader must refuse them with
    // its usual message about the three columns.
    QTest::newRow("a row of commas")
        << QByteArray("校種,教科・領域,文例\n") + QByteArray(4 * 1024 * 1024, ',') + "x"
        << "3つの項目になっていない行: 2行目";
  }
  void oversized_list_files() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    const PhrasesFromCsv read = phrases_from_csv(bytes);
    QVERIFY2(read.problem.contains(says), qPrintable(read.problem));
    // A refused file gives no phrases at all, so a caller cannot take the first part of it by
    // mistake.
    QVERIFY(read.phrases.isEmpty());
  }

  // The starter collections read cleanly, cover every subject of their school type, and pass the
  // program's own expression check; the library stays empty until one is chosen.
  void the_starter_collections() {
    f.open();
    // Opening the window must not add phrases by itself. The files are then parsed directly and
    // never imported, so this count is the check on the empty library.
    QCOMPARE(sql_column(QStringLiteral("SELECT count(*) FROM templates")), QStringList{"0"});
    const QList<QPair<QString, QStringList>> files = {
        {QStringLiteral("文例集_小学校.csv"), ELEMENTARY_SUBJECTS},
        {QStringLiteral("文例集_中学校.csv"), JUNIOR_HIGH_SUBJECTS}};
    for (const auto& [name, subjects] : files) {
      QFile file(QStringLiteral(FUMIDORI_TESTS_DIR "/../examples/") + name);
      QVERIFY(file.open(QIODevice::ReadOnly));
      const PhrasesFromCsv read = phrases_from_csv(file.readAll());
      QVERIFY2(read.problem.isEmpty(), qPrintable(read.problem));
      // A set compared for equality catches both a subject without phrases and a phrase under a
      // subject that its school type does not have.
      QSet<QString> covered;
      for (const Phrase& p : read.phrases) {
        covered.insert(p.subject);
        QVERIFY2(ng_word_items(p.text).isEmpty(), qPrintable(p.text));
      }
      QCOMPARE(covered, QSet<QString>(subjects.begin(), subjects.end()));
    }
  }
};

// The test class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// after the class.
QTEST_MAIN(TestTemplates)
#include "test_templates.moc"
