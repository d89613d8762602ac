/*
 * Drives the assembled main window with clicks, keys and input-method text, then checks the
 * widgets, the data file, the backups and the lock file. QtTest calls init and cleanup around each
 * test row, so it starts on a new folder and data file. A test usually adds its rows first and
 * then opens the window with open_window or start_program. Dialogs are played by a
 * ScriptedDesktop: answers are queued beforehand, shown boxes are taken with take_box, and cleanup
 * fails the test if anything is left over. Methods ending in _data supply the rows for the test of
 * the same name.
 */
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QOperatingSystemVersion>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSysInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "app/startup.h"
#include "app/text_field_menu.h"
#include "app/top_bar.h"
#include "assistant/ui/assistant_panel.h"
#include "domain/domain.h"
#include "location/data_place.h"
#include "location/move_data.h"
#include "editing/checks.h"
#include "editing/ui/remark_editor.h"
#include "editing/ui/previous_term_panel.h"
#include "notes/ui/notes_panel.h"
#include "roster/roster_file.h"
#include "roster/ui/roster_panel.h"
#include "store/data_file.h"
#include "store/data_lock.h"
#include "store/database.h"
#include "store/secret.h"
#include "store/ui/backups_panel.h"
#include "support/scripted_desktop.h"
#include "support/window_fixture.h"
#include "support/workdir.h"
#include "templates/ui/template_library_panel.h"
#include "ui/theme.h"
#include "ui/write_gate.h"

using namespace fumidori;
using fumidori::test::ScriptedDesktop;

namespace {

// Whether the widget's font lists the colour emoji font.
bool lists_emoji(const QWidget* widget) {
  // Looks at the families the widget's own font asks for, not at what the system falls back to
  // when it meets a glyph the font lacks.
  return widget->font().families().contains(EMOJI_FONT_FAMILY);
}

// Whether the widget, as painted, holds a pixel of the colour: the emoji bitmaps are coloured,
// a monochrome glyph takes the text's colour.
bool painted_with(QWidget* widget, const std::function<bool(const QColor&)>& colour) {
  // grab() paints the widget into a picture of its own, so it does not matter whether something
  // covers the window. The search ends at the first pixel that fits.
  const QImage image = widget->grab().toImage();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (colour(image.pixelColor(x, y))) return true;
    }
  }
  return false;
}

}  // namespace

// The helpers are kept out of the private slots, because QtTest runs each private slot there as a
// test, apart from the _data methods and its special names such as init and cleanup.
class TestApp : public QObject {
  Q_OBJECT

 private:
  // Has to outlive the window, which works on files in this folder; cleanup lets them go in that
  // order.
  std::unique_ptr<test::WorkDir> dir;
  // Borrowed: the window owns the desktop, so this pointer is dead once the window is destroyed
  // and has to be cleared with it.
  ScriptedDesktop* desktop = nullptr;
  std::unique_ptr<MainWindow> window;

  // The window as the program opens it; `visit_master` opens the master tab once (which builds
  // it), then the main tab again.
  void open_window(bool visit_master = true) {
    auto scripted = std::make_unique<ScriptedDesktop>();
    // Taken before the move, after which scripted is null.
    desktop = scripted.get();
    window = std::make_unique<MainWindow>(test::data(), std::move(scripted));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    if (visit_master) {
      test::child<QTabWidget>(window.get(), "notebook")->setCurrentIndex(1);
      test::child<QTabWidget>(window.get(), "notebook")->setCurrentIndex(0);
    }
  }

  // Opens a tab of the library beside the editor, as a click on it does.
  void open_library_tab(int index) {
    // The click goes to the middle of the tab, so the bar's own mouse handling runs. start_program
    // calls this from the last tab down to 0, which leaves the first tab in front.
    QTabBar* bar = test::child<QTabWidget>(window.get(), "notebook_library")->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  }

  // Starts the program as main() does, on a folder whose lock `holder` may hold: the questions of
  // the start are answered from `start`.
  void start_program(ScriptedDesktop& start) {
    DataFile data = test::data();
    auto lock = std::make_unique<DataLock>(data.path());
    // True means only that the program may open, not that it holds the lock: the tests with a
    // second program pass here too and get a read-only window.
    QVERIFY(open_data_folder(data, *lock, start));
    auto scripted = std::make_unique<ScriptedDesktop>();
    desktop = scripted.get();
    // The lock object goes to the window even when it is not held, since the button that checks
    // again tries to take it later.
    window = std::make_unique<MainWindow>(data, std::move(scripted), std::move(lock));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    test::child<QTabWidget>(window.get(), "notebook")->setCurrentIndex(1);
    test::child<QTabWidget>(window.get(), "notebook")->setCurrentIndex(0);
    // The library's tabs are built when first opened.
    for (int i = test::child<QTabWidget>(window.get(), "notebook_library")->count() - 1; i >= 0; --i)
      open_library_tab(i);
  }

  // A class of two with a remark, the first student open in the editor once the window starts.
  void add_small_class() {
    // The remark is for the term and subject the window starts on, so the editor shows it without
    // any choice being made. The second student has none.
    const auto class_id = test::add_class_row("3年1組", "小学校", "佐藤");
    const auto first = test::add_student_row(class_id, 1, "青木 一郎");
    test::add_student_row(class_id, 2, "井上 花子");
    test::add_remark_row(first, "1学期", "国語", "音読をがんばりました。");
  }

  // A lock file as a program on another PC leaves it.
  static void write_other_pc_lock() {
    // The relative name works because the test's folder is also the current directory.
    QFile file(DATA_FILE_NAME + LOCK_FILE_SUFFIX);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The machine value differs from this PC's, which makes the lock one whose program cannot be
    // checked from here. The since time is in UTC; the window shows it in local time.
    file.write(R"({"computer": "SHOKUIN-PC07", "user": "suzuki", "pid": "4242",
                   "since": "2027-01-04T03:03:00Z", "machine": "another-machine"})");
  }

  // Compares the whole text, emoji and line breaks included, and returns the first match or null.
  // It finds hidden buttons too, but not those of a tab that has not been built yet.
  QPushButton* button(const QString& text) {
    for (auto* b : window->findChildren<QPushButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }

 private slots:
  // Runs once, ahead of the first init, so that all the windows are built under the same look.
  void initTestCase() { setup_application_look(); }

  void init() {
    // The folder comes first, because prepare_data_file creates the data file inside it.
    dir = std::make_unique<test::WorkDir>();
    ScriptedDesktop startup;
    QVERIFY(prepare_data_file(test::data(), startup));
    // Preparing a new folder must neither show a box nor ask anything.
    QVERIFY(startup.unconsumed().isEmpty());
  }

  void cleanup() {
    // Read before the window goes, because the desktop goes with it. A box no test took or an
    // answer no dialog used fails the test here. Tests that open no window leave desktop null.
    if (desktop) {
      const QString left = desktop->unconsumed();
      QVERIFY2(left.isEmpty(), qPrintable(left));
    }
    // The window goes before the folder: files still open could keep the folder from being
    // removed.
    window.reset();
    desktop = nullptr;
    dir.reset();
  }

  // -- shared conventions
  // --------------------------------------------------------------------------

  void strip_and_count_data() {
    // The names given to addColumn must be those used in QFETCH. The count belongs to the stripped
    // text, so blanks at the ends are left out of it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stripped");
    QTest::addColumn<int>("count");
    QTest::newRow("ascii blanks") << " \t abc \n"
                                  << "abc" << 3;
    QTest::newRow("ideographic space") << "\u3000\u3000元気です。\u3000"
                                       << "元気です。" << 5;
    // 3 characters, the inner line break and 3 more make 7; the line break at the end is stripped.
    QTest::newRow("inner line break counts") << "一行目\n二行目\n"
                                             << "一行目\n二行目" << 7;
    // The emoji takes two UTF-16 units, so the string's size() is 4 while the expected count is 3.
    QTest::newRow("emoji is one code point") << "💾保存"
                                             << "💾保存" << 3;
    QTest::newRow("only blanks") << " \u3000\r\n"
                                 << "" << 0;
  }
  void strip_and_count() {
    QFETCH(QString, text);
    QFETCH(QString, stripped);
    QFETCH(int, count);
    QCOMPARE(strip(text), stripped);
    QCOMPARE(count_code_points(strip(text)), qsizetype(count));
  }

  void attendance_numbers_data() {
    // Digits of any script and one leading sign are accepted, with blanks around them; a blank
    // inside is not.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qlonglong>("value");
    QTest::newRow("plain") << "12" << true << 12LL;
    QTest::newRow("full-width") << "１２" << true << 12LL;
    QTest::newRow("blanks around") << "\u3000 7 " << true << 7LL;
    QTest::newRow("signs") << "-3" << true << -3LL;
    QTest::newRow("plus") << "+4" << true << 4LL;
    // The two characters are the Arabic-Indic digits four and two, read as 42.
    QTest::newRow("arabic-indic digits") << "\u0664\u0662" << true << 42LL;
    QTest::newRow("empty") << "" << false << 0LL;
    QTest::newRow("sign alone") << "-" << false << 0LL;
    QTest::newRow("fraction") << "1.5" << false << 0LL;
    QTest::newRow("inner blank") << "1 2" << false << 0LL;
    QTest::newRow("letters") << "x" << false << 0LL;
    QTest::newRow("kanji numeral") << "十二" << false << 0LL;
    // Twenty nines are more than a signed 64-bit number holds (its largest has 19 digits). The
    // result must be no value, not a wrapped or cut one.
    QTest::newRow("too large") << "99999999999999999999" << false << 0LL;
  }
  void attendance_numbers() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qlonglong, value);
    const auto parsed = parse_attendance_number(text);
    QCOMPARE(parsed.has_value(), valid);
    // Compared only for accepted texts: a refused one leaves the optional empty, and reading it
    // would be undefined. The 0 in those rows is not used.
    if (valid) QCOMPARE(*parsed, value);
  }

  void window_size_fits_the_screen_data() {
    // Width and height are limited separately: on 1366 x 728 the wanted width of 1280 fits, while
    // the wanted height of 920 is cut to 728.
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("large screen") << QSize(1920, 1040) << QSize(1280, 920);
    QTest::newRow("exactly") << QSize(1280, 920) << QSize(1280, 920);
    QTest::newRow("laptop 1366x728") << QSize(1366, 728) << QSize(1280, 728);
    QTest::newRow("small") << QSize(1024, 700) << QSize(1024, 700);
    // A default QSize is -1 x -1, which must count as not known and give the full size.
    QTest::newRow("unknown") << QSize() << QSize(1280, 920);
  }
  void window_size_fits_the_screen() {
    QFETCH(QSize, available);
    QFETCH(QSize, expected);
    QCOMPARE(initial_window_size(available), expected);
  }

  // -- the window
  // ----------------------------------------------------------------------------------

  void window_is_built_as_the_teacher_expects() {
    // One class with one student gives the texts checked below, such as the class entry and the
    // progress of 0/1. The window is opened without the visit to the master tab, since the test
    // first shows that this tab does not exist yet.
    test::add_student_row(test::add_class_row("1年1組", "小学校", "山田"), 1, "青木");
    open_window(false);
    QCOMPARE(window->windowTitle(),
             QStringLiteral("Fumidori - AI Assistant v9.0 (フルスペック完成版)"));
    QCOMPARE(window->size(), initial_window_size(window->screen()->availableSize()));
    QCOMPARE(test::child<TopBar>(window.get())->font_size(), 11);
    // Filling the editor while the window opens must not count as an edit, or closing would ask
    // about saving.
    QVERIFY(!window->guard().changed());

    QCOMPARE(test::child<QTabWidget>(window.get(), "notebook")->count(), 2);
    QCOMPARE(test::child<QTabWidget>(window.get(), "notebook")->tabText(0),
             QStringLiteral(" 📝 所見の作成・編集 "));
    QCOMPARE(test::child<QTabWidget>(window.get(), "notebook")->tabText(1),
             QStringLiteral(" ⚙️ クラス・名簿のデータ管理・初期設定 "));
    QCOMPARE(test::child<QTabWidget>(window.get(), "notebook_library")->tabText(0),
             QStringLiteral(" 定型文例 "));
    QCOMPARE(test::child<QTabWidget>(window.get(), "notebook_library")->tabText(1),
             QStringLiteral(" 📋 前学期の所見を参照 "));

    // The master tab is built when it is first opened, with the classes already read.
    QVERIFY(!window->findChild<QWidget*>(QStringLiteral("tab_master")));
    QVERIFY(!window->findChild<RosterPanel*>());
    test::child<QTabWidget>(window.get(), "notebook")->setCurrentIndex(1);
    QVERIFY(test::child<QWidget>(window.get(), "tab_master")->isVisible());
    QCOMPARE(test::child<QComboBox>(window.get(), "combo_master_class")->currentText(),
             QStringLiteral("[小学校] 1年1組 (山田先生)"));
    QCOMPARE(test::child<QTreeWidget>(window.get(), "tree_students")->topLevelItemCount(), 1);
    QCOMPARE(test::child<QLineEdit>(window.get(), "entry_new_class")->contextMenuPolicy(),
             Qt::CustomContextMenu);
    test::child<QTabWidget>(window.get(), "notebook")->setCurrentIndex(0);
    // The groups are collected from the main tab first and the master tab second, and compared as
    // one ordered list. A group that is added, renamed or moved to the other tab has to be changed
    // here at its place as well.
    QStringList titles;
    for (QWidget* tab : {test::child<QWidget>(window.get(), "tab_main"),
                         test::child<QWidget>(window.get(), "tab_master")}) {
      for (auto* group : tab->findChildren<QGroupBox*>()) titles << group->title();
    }
    QCOMPARE(titles, (QStringList{
                         " 1. 編集対象の選択 ＆ 進捗確認 ",
                         " 2. 文例ライブラリ ＆ 過去学期の所見参照 ",
                         " 🤖 Gemini AI 所見アシスタント ",
                         " 3. 所見編集・最終入力欄（リアルタイム配慮表現チェック機能付き） ",
                         " 🏫 クラスの追加と校種設定 ",
                         " 👨‍🎓 児童・生徒の追加 ＆ Excel/CSV一括読み込み ",
                         " ✏️ 名簿データの修正・削除・整理 ",
                         " 📂 自校資料・APIキー・バックアップ復元 ",
                         " 📝 学校の表記ルール（配慮表現チェックに追加） ",
                         " 🔲 通知表の所見欄の枠（字数 × 行数） ",
                         " 📘 指導要録の欄の枠（字数 × 行数） ",
                         " 👥 ほかの先生が書いた所見 ",
                         " 🗂 年度の切り替え・これまでの年度 ",
                         " 📚 文例集の共有（CSVファイル） ",
                     }));

    // Top bar, left to right.
    QCOMPARE(test::child<QComboBox>(window.get(), "combo_term")->count(), 3);
    QCOMPARE(test::child<QComboBox>(window.get(), "combo_term")->currentText(),
             QStringLiteral("1学期"));
    QCOMPARE(test::child<QComboBox>(window.get(), "combo_term")->itemText(2),
             QStringLiteral("3学期"));
    // One student without a remark: 0 of 1 done, hence 0%.
    QCOMPARE(test::child<QLabel>(window.get(), "lbl_progress")->text(),
             QStringLiteral("進捗: 0/1人 (0%)"));
    QCOMPARE(test::child<QProgressBar>(window.get(), "progressbar")->value(), 0);
    QCOMPARE(test::child<QProgressBar>(window.get(), "progressbar")->maximum(), 100);
    QCOMPARE(test::child<QProgressBar>(window.get(), "progressbar")->width(), 150);
    QVERIFY(button(QStringLiteral("➕ 拡大")));
    QVERIFY(button(QStringLiteral("➖ 縮小")));
    // The widgets may sit in different containers, so their positions are mapped to the window
    // before they are compared.
    const int x_bigger = button(QStringLiteral("➕ 拡大"))->mapTo(window.get(), QPoint()).x();
    const int x_term =
        test::child<QComboBox>(window.get(), "combo_term")->mapTo(window.get(), QPoint()).x();
    const int x_bar =
        test::child<QProgressBar>(window.get(), "progressbar")->mapTo(window.get(), QPoint()).x();
    const int x_label =
        test::child<QLabel>(window.get(), "lbl_progress")->mapTo(window.get(), QPoint()).x();
    // Checks the order from left to right, then that the last label ends inside the window and is
    // not pushed out.
    QVERIFY(x_bigger < x_term && x_term < x_bar && x_bar < x_label);
    QVERIFY(x_label + test::child<QLabel>(window.get(), "lbl_progress")->width() <=
            window->width());
  }

  // The start-up copy waits for the window's first paint, then is taken as usual.
  void the_start_up_copy_waits_for_the_first_paint() {
    // The copy started by init may still be running. It has to be finished and removed, so that
    // the one counted at the end can only be the held one.
    test::wait_for_copies();
    for (const QString& copy : dir->backups())
      QVERIFY(QDir(dir->file(BACKUP_FOLDER_NAME)).remove(copy));
    // Has to come before prepare_data_file, which asks for the start-up copy; from here on that
    // copy is held back.
    hold_start_up_copy();
    ScriptedDesktop startup;
    QVERIFY(prepare_data_file(test::data(), startup));
    auto scripted = std::make_unique<ScriptedDesktop>();
    desktop = scripted.get();
    // Built by hand instead of with open_window, because the release has to be tied to the window
    // before it is shown.
    window = std::make_unique<MainWindow>(test::data(), std::move(scripted));
    release_copies_when_painted(*window);
    // Lets events run for 100 ms without a shown window, so a copy that does not wait for the
    // paint has time to appear and fail the next check.
    QTest::qWait(100);
    QVERIFY(dir->backups().isEmpty());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The copy is taken some time after the first paint, so the folder is polled until it holds
    // one.
    QTRY_COMPARE(dir->backups().size(), 1);
    QVERIFY(dir->backups().first().startsWith(QStringLiteral("shoken_v9_startup_")));
  }

  // A first start has no class: the selector row says where to begin and opens that tab; the
  // line goes once a class is registered.
  void a_first_start_says_where_to_begin() {
    // init leaves a data file without any class, which is the state of a first start.
    open_window(false);
    auto* line = test::child<QLabel>(window.get(), "lbl_first_steps");
    QVERIFY(line->isVisible());
    QCOMPARE(
        line->text(),
        QStringLiteral(
            "まず「⚙️ クラス・名簿のデータ管理・初期設定」タブでク"
            "ラスと名簿を登録してください。"));
    // The button must lead to tab 1, where the class is then registered the way a teacher does it.
    test::child<QPushButton>(window.get(), "btn_first_steps")->click();
    QCOMPARE(test::child<QTabWidget>(window.get(), "notebook")->currentIndex(), 1);
    test::child<QLineEdit>(window.get(), "entry_new_class")->setText(QStringLiteral("1年1組"));
    auto* teacher = test::child<QLineEdit>(window.get(), "entry_new_teacher");
    teacher->setText(QStringLiteral("山田"));
    // Return in the teacher field registers the class without a click on the button.
    QTest::keyClick(teacher, Qt::Key_Return);
    QCOMPARE(desktop->take_box().title, QStringLiteral("成功"));
    test::child<QTabWidget>(window.get(), "notebook")->setCurrentIndex(0);
    QVERIFY(!line->isVisible());
    // isHidden() is true only if the row itself was hidden. isVisible() would also be false just
    // because a parent is out of sight.
    QVERIFY(test::child<QWidget>(window.get(), "first_steps")->isHidden());
  }

  void font_buttons_scale_the_text_fields() {
    open_window();
    // Reads the four sizes afresh at each call, in the order editor, AI memo, AI proposal, phrase
    // list.
    const auto sizes = [&] {
      return QList<int>{
          test::child<QPlainTextEdit>(window.get(), "text_shoken")->font().pointSize(),
          window->findChild<QPlainTextEdit*>(QStringLiteral("text_ai_input"))->font().pointSize(),
          window->findChild<QPlainTextEdit*>(QStringLiteral("text_ai_output"))->font().pointSize(),
          window->findChild<QListWidget*>(QStringLiteral("listbox_templates"))->font().pointSize()};
    };
    // The editor has the window's text size of 11; the other three are one point smaller.
    QCOMPARE(sizes(), (QList<int>{11, 10, 10, 10}));
    QCOMPARE(test::child<QPlainTextEdit>(window.get(), "text_shoken")->font().family(),
             QStringLiteral("MS Gothic"));

    QPushButton* bigger = button(QStringLiteral("➕ 拡大"));
    QPushButton* smaller = button(QStringLiteral("➖ 縮小"));
    // Nine clicks lead from 11 to 20 and the smaller fields to 19. The tenth click below changes
    // nothing, as 20 is the upper limit.
    for (int i = 0; i < 9; ++i) QTest::mouseClick(bigger, Qt::LeftButton);
    QCOMPARE(test::child<TopBar>(window.get())->font_size(), 20);
    QCOMPARE(sizes(), (QList<int>{20, 19, 19, 19}));
    QTest::mouseClick(bigger, Qt::LeftButton);
    QCOMPARE(sizes(), (QList<int>{20, 19, 19, 19}));

    // Ten clicks lead from 20 to 10, and the smaller fields to 9.
    for (int i = 0; i < 10; ++i) QTest::mouseClick(smaller, Qt::LeftButton);
    QCOMPARE(sizes(), (QList<int>{10, 9, 9, 9}));
    // At window size 9 one point less would be 8, but the smaller fields stop at 9, so all four
    // are equal. One more click must leave everything at 9.
    QTest::mouseClick(smaller, Qt::LeftButton);
    QCOMPARE(sizes(), (QList<int>{9, 9, 9, 9}));
    QTest::mouseClick(smaller, Qt::LeftButton);
    QCOMPARE(test::child<TopBar>(window.get())->font_size(), 9);
    QCOMPARE(sizes(), (QList<int>{9, 9, 9, 9}));
  }

  // The chosen size comes back at the next start; a row that is no size gives 11.
  void the_font_size_is_remembered() {
    open_window();
    QPushButton* bigger = button(QStringLiteral("➕ 拡大"));
    // Three steps up from 11 make the 14 expected after the restart.
    for (int i = 0; i < 3; ++i) QTest::mouseClick(bigger, Qt::LeftButton);
    // The first window is gone before the second is built, so the size can only come from the data
    // file.
    window.reset();
    open_window();
    QCOMPARE(test::child<TopBar>(window.get())->font_size(), 14);
    QCOMPARE(test::child<QPlainTextEdit>(window.get(), "text_shoken")->font().pointSize(), 14);
    window.reset();
    // 99 is outside the sizes allowed. It gives the default of 11 and is not brought down to the
    // limit of 20.
    write_config(test::data(), QStringLiteral("font_size"), QStringLiteral("99"));
    open_window();
    QCOMPARE(test::child<TopBar>(window.get())->font_size(), 11);
  }

  // The library's tabs out of sight are made when they are first opened, and then work: the term
  // before shows the chosen student's remark, a note is kept and listed.
  void hidden_library_tabs_are_made_when_opened() {
    // The remark is in the first term, so it shows up as the term before once the second term is
    // chosen.
    const auto student =
        test::add_student_row(test::add_class_row("1年1組", "小学校", "山田"), 1, "青木");
    test::add_remark_row(student, QStringLiteral("1学期"), QStringLiteral("国語"),
                         QStringLiteral("音読が上手です。"));
    open_window();
    test::choose(test::child<QComboBox>(window.get(), "combo_term"), QStringLiteral("2学期"));
    test::choose(test::child<QComboBox>(window.get(), "combo_subject"), QStringLiteral("国語"));
    // These have to be checked before any tab is opened: opening one is what creates its panel.
    QVERIFY(!window->findChild<PreviousTermPanel*>());
    QVERIFY(!window->findChild<NotesPanel*>());
    QVERIFY(!window->findChild<QWidget*>(QStringLiteral("text_prev_shoken")));

    open_library_tab(1);
    auto* previous = test::child<QPlainTextEdit>(window.get(), "text_prev_shoken");
    QVERIFY(previous->isVisible());
    QVERIFY2(previous->toPlainText().contains(QStringLiteral("音読が上手です。")),
             qPrintable(previous->toPlainText()));
    QVERIFY(!window->findChild<NotesPanel*>());
    // Made once: it follows the editor from then on.
    test::choose(test::child<QComboBox>(window.get(), "combo_term"), QStringLiteral("1学期"));
    // Changing the term must update the existing panel and not build a second one. With the first
    // term chosen, the first term's remark is no longer an earlier one and disappears from the
    // view.
    QCOMPARE(window->findChildren<PreviousTermPanel*>().size(), 1);
    QVERIFY(!previous->toPlainText().contains(QStringLiteral("音読が上手です。")));

    open_library_tab(2);
    auto* panel = test::child<NotesPanel>(window.get());
    QVERIFY(panel->isVisible());
    QCOMPARE(test::child<QLabel>(panel, "lbl_note_student")->text(),
             QStringLiteral("📒 青木 さんのタネ（新しい順）"));
    // The note is typed and kept through the panel's own button, so the single row in the list
    // shows that the late-built panel is fully connected.
    test::child<QLineEdit>(panel, "entry_note")->setText(QStringLiteral("音読を工夫した"));
    QTest::mouseClick(test::child<QPushButton>(panel, "btn_keep_note"), Qt::LeftButton);
    QCOMPARE(test::child<QTreeWidget>(panel, "tree_notes")->topLevelItemCount(), 1);
    // As every other text field that has no menu of its own.
    QCOMPARE(test::child<QLineEdit>(panel, "entry_note")->contextMenuPolicy(),
             Qt::NoContextMenu);
    QCOMPARE(previous->contextMenuPolicy(), Qt::NoContextMenu);
    // None of the late building or the saving of the note may have raised a box.
    QVERIFY(desktop->boxes.empty());
  }

  // Text fields and the lines without emoji carry the Japanese family alone; buttons, tabs, group
  // titles and a line that shows an emoji list the emoji font (on Linux; on Windows the system
  // finds emoji itself and no family list names it).
  void the_emoji_font_only_where_emoji_show_data() {
    // The flag is what systems other than Windows must show. The test combines it with the system
    // it runs on, so on Windows each row expects no emoji font.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("emoji");
    for (const char* field :
         {"text_shoken", "text_prev_shoken", "entry_search", "entry_new_template", "text_ai_input",
          "text_ai_output", "entry_folder_path", "entry_api_key"}) {
      QTest::newRow(field) << QString::fromLatin1(field) << false;
    }
    QTest::newRow("count line") << QStringLiteral("lbl_char_count") << false;
    QTest::newRow("expression line, nothing found") << QStringLiteral("lbl_ng_warning") << false;
    QTest::newRow("proofreading line") << QStringLiteral("lbl_proofreading") << false;
    QTest::newRow("frame line") << QStringLiteral("lbl_frame") << false;
    QTest::newRow("look-alike line") << QStringLiteral("lbl_look_alike") << true;
    QTest::newRow("save button") << QStringLiteral("btn_save_row") << true;
    QTest::newRow("tall save button") << QStringLiteral("btn_save_tall") << true;
    QTest::newRow("tabs") << QStringLiteral("notebook") << true;
    QTest::newRow("group title") << QStringLiteral("group_editor") << true;
    QTest::newRow("student list") << QStringLiteral("combo_student") << true;
  }
  void the_emoji_font_only_where_emoji_show() {
    QFETCH(QString, name);
    QFETCH(bool, emoji);
    open_window();
    // The term before's tab is made when it is first opened.
    open_library_tab(1);
    open_library_tab(0);
    const auto* widget = window->findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    // Asked at run time, so the test itself is compiled the same way for all systems.
    const bool windows = QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
    // For a tab widget the bar is checked below as well, since it is a widget of its own with its
    // own font and paints the tab texts.
    QCOMPARE(lists_emoji(widget), emoji && !windows);
    if (const auto* tabs = qobject_cast<const QTabWidget*>(widget))
      QCOMPARE(lists_emoji(tabs->tabBar()), emoji && !windows);
  }

  // The expression line takes the emoji font while it shows "⚠️" (a variation selector asks for
  // colour), and the mark is painted in colour; back to nothing found, the font is plain again.
  void the_warning_mark_stays_in_colour() {
    open_window();
    auto* line = test::child<QLabel>(window.get(), "lbl_ng_warning");
    auto* editor = test::child<QPlainTextEdit>(window.get(), "text_shoken");
    // 短気 is one of the expressions the check warns about, so the line changes from nothing found
    // to the warning.
    test::commit_input_method(editor, QStringLiteral("短気なところがあります。"));
    QVERIFY(line->text().contains(QStringLiteral("⚠️")));
    if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows) {
      QVERIFY(!lists_emoji(line));
    } else {
      QVERIFY(lists_emoji(line));
      // The sign's yellow: neither the line's red text nor its pale background.
      QVERIFY(painted_with(
          line, [](const QColor& c) { return c.red() > 200 && c.green() > 150 && c.blue() < 90; }));
    }
    // With everything selected the committed text replaces the old one, which removes the flagged
    // word.
    editor->selectAll();
    test::commit_input_method(editor, QStringLiteral("丁寧に取り組みました。"));
    QCOMPARE(line->text(), NG_CLEAN_TEXT);
    QVERIFY(!lists_emoji(line));
  }

  // A text with emoji is drawn once and painted from then on as a picture: it looks as drawn
  // directly, in its own font (bold too), colour and place, for each kind of control.
  void emoji_texts_look_as_drawn_directly_data() {
    // kind selects the widget class that make() builds in the test. The row without an emoji shows
    // that ordinary texts are unaffected.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");
    QTest::newRow("button") << "button" << QStringLiteral("💾 保存する") << false;
    QTest::newRow("bold tool button") << "tool" << QStringLiteral("👥 分担入力") << true;
    QTest::newRow("variation selector")
        << "button" << QStringLiteral("⚙️ 登録の画面を開く") << true;
    QTest::newRow("label") << "label" << QStringLiteral("📅 対象学期:") << false;
    QTest::newRow("no emoji") << "button" << QStringLiteral("検索") << false;
  }
  void emoji_texts_look_as_drawn_directly() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(bool, bold);
    // Each call builds the same widget from the row's values, so the two pictures can differ only
    // through the style that paints them.
    const auto make = [&] {
      std::unique_ptr<QWidget> widget;
      if (kind == QLatin1String("button")) widget = std::make_unique<QPushButton>(text);
      if (kind == QLatin1String("label")) widget = std::make_unique<QLabel>(text);
      if (kind == QLatin1String("tool")) {
        auto tool = std::make_unique<QToolButton>();
        tool->setText(text);
        widget = std::move(tool);
      }
      widget->setFont(ui_font(10, bold));
      // As in the window, under its style sheet.
      widget->setStyleSheet(window_style_sheet());
      // Larger than the size hint by 20 x 6 pixels, so a text placed differently inside the spare
      // room would show up in the comparison.
      widget->resize(widget->sizeHint() + QSize(20, 6));
      return widget;
    };
    // setStyle() does not take ownership. The style is declared before the widget that uses it and
    // is therefore destroyed after it.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    auto direct = make();
    // A style set on the widget replaces the application's style for it, so this one is painted by
    // plain Fusion and serves as the reference.
    direct->setStyle(fusion.get());
    const QImage expected = direct->grab().toImage();
    auto cached = make();
    // Twice: the second paint comes from the picture.
    cached->grab();
    const QImage painted = cached->grab().toImage();
    // Checked before the loops, which read both pictures at the same coordinates.
    QCOMPARE(painted.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < painted.height(); ++y) {
      for (int x = 0; x < painted.width(); ++x) {
        const QColor a = painted.pixelColor(x, y);
        const QColor b = expected.pixelColor(x, y);
        // The differences of red, green and blue are added up: 8 + 8 + 8 = 24 still passes, 25
        // counts as different. This allows for rounding at the edges of glyphs, while no pixel may
        // differ by more.
        if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                std::abs(a.blue() - b.blue()) >
            24)
          ++differing;
      }
    }
    QCOMPARE(differing, 0);
  }

  // The coloured buttons and fields of the first screen have their colours, also while a button
  // is off (an AI request running).
  void named_widgets_keep_their_colours_data() {
    // The colours are written in lower case, because QColor::name() returns them that way and the
    // comparison is between strings.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("colour");
    QTest::newRow("AI button") << "btn_generate" << true << "#8e44ad";
    QTest::newRow("AI button, off") << "btn_generate" << false << "#adb5bd";
    QTest::newRow("insert button") << "btn_insert_ai" << true << "#6c5ce7";
    QTest::newRow("folder button") << "btn_reference_folder" << true << "#34495e";
    QTest::newRow("memo") << "text_ai_input" << true << "#fffdf9";
    QTest::newRow("proposal") << "text_ai_output" << true << "#f3e5f5";
    QTest::newRow("phrases") << "listbox_templates" << true << "#f8f9fa";
    QTest::newRow("save button") << "btn_save_row" << true << "#2c3e50";
    QTest::newRow("save button, off") << "btn_save_row" << false << "#adb5bd";
    QTest::newRow("tall save button") << "btn_save_tall" << true << "#2c3e50";
    QTest::newRow("PDF button") << "btn_print_pdf" << true << "#5d6d7e";
    QTest::newRow("workbook button") << "btn_export" << true << "#18bc9c";
    QTest::newRow("suggestion bar") << "suggestion_bar" << true << "#fef9e7";
  }
  void named_widgets_keep_their_colours() {
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    QFETCH(QString, colour);
    open_window();
    auto* widget = window->findChild<QWidget*>(name);
    QVERIFY(widget);
    // Switched off directly, so the look of a disabled button is tested without an AI request.
    widget->setEnabled(enabled);
    // A text area or a list paints its background in its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) widget = area->viewport();
    const QImage image = widget->grab().toImage();
    // The point lies near the lower left corner, where there is background and no text: in a
    // picture 30 pixels high it is x = 2, y = 27.
    QCOMPARE(image.pixelColor(2, image.height() - 3).name(), colour);
  }

  // The window's tabs keep their measured sizes, yet follow a changed text, font or tab: each
  // as wide as a tab bar measuring afresh makes it.
  void tab_sizes_follow_their_texts_data() {
    // Each row names one change to the bar. The test applies it and then compares every tab with
    // one measured from scratch.
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing") << "nothing";
    QTest::newRow("a longer text") << "text";
    QTest::newRow("a larger font") << "font";
    QTest::newRow("another tab chosen") << "current";
    QTest::newRow("a tab added") << "added";
    QTest::newRow("a tab removed") << "removed";
    QTest::newRow("a text changed and back") << "text and back";
  }
  void tab_sizes_follow_their_texts() {
    QFETCH(QString, change);
    open_window();
    auto* tabs = test::child<QTabWidget>(window.get(), "notebook_library");
    QTabBar* bar = tabs->tabBar();
    if (change == QLatin1String("text")) {
      // Changed on the bar itself, as are the fonts below, so the bar has to notice that its kept
      // size no longer fits.
      bar->setTabText(0, bar->tabText(0) + QStringLiteral("（学年・学期ごとの文例）"));
    } else if (change == QLatin1String("font")) {
      QFont larger = bar->font();
      larger.setPointSize(larger.pointSize() + 6);
      bar->setFont(larger);
    } else if (change == QLatin1String("current")) {
      tabs->setCurrentIndex(1);
    } else if (change == QLatin1String("added")) {
      tabs->addTab(new QWidget, QStringLiteral(" 🔎 もうひとつ "));
    } else if (change == QLatin1String("removed")) {
      tabs->removeTab(1);
    } else if (change == QLatin1String("text and back")) {
      const QString text = bar->tabText(2);
      bar->setTabText(2, QStringLiteral(" 📒 タネ "));
      // Lets the bar be laid out with the short text in between. Without this the two changes
      // could pass unnoticed, and a size kept from the short text would not be found out.
      QCoreApplication::processEvents();
      bar->setTabText(2, text);
    }
    // Works off pending layout events, so the sizes compared below are the final ones.
    QCoreApplication::processEvents();
    // The same tabs, measured by a plain tab bar under the same style sheet and font.
    QTabBar fresh(bar->parentWidget());
    // The font, style sheet and chosen tab are copied, because they can all affect the size of a
    // tab. Sharing the parent gives the new bar the inherited styles too.
    fresh.setFont(bar->font());
    fresh.setStyleSheet(bar->styleSheet());
    for (int i = 0; i < bar->count(); ++i) fresh.addTab(bar->tabText(i));
    fresh.setCurrentIndex(bar->currentIndex());
    for (int i = 0; i < bar->count(); ++i)
      QCOMPARE(bar->tabRect(i).size(), fresh.tabRect(i).size());
  }

  // Labels keep the sizes given for them under the window's style sheet, and the key shows as "*".
  void label_sizes_and_the_masked_key() {
    open_window();
    QLabel* memo = window->findChild<QLabel*>(QStringLiteral("lbl_memo"));
    QVERIFY(memo);
    for (QLabel* label : {test::child<QLabel>(window.get(), "lbl_ng_warning"),
                          test::child<QLabel>(window.get(), "lbl_char_count"), memo}) {
      QCOMPARE(label->font().pointSize(), 9);
      QVERIFY(label->font().bold());
    }
    const auto values = window->findChildren<QLabel*>(QStringLiteral("lbl_scale_value"));
    // Two labels share this object name, so they are fetched as a list; both must have the small
    // size.
    QCOMPARE(values.size(), 2);
    for (QLabel* label : values) QCOMPARE(label->font().pointSize(), 8);
    window->findChild<QLineEdit*>(QStringLiteral("entry_api_key"))->setText(QStringLiteral("abc"));
    // displayText() is what the field shows. text() would still give the key itself and prove
    // nothing about the mask.
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("entry_api_key"))->displayText(),
             QStringLiteral("***"));
  }

  // Down to a 1024 x 768 screen both save buttons are whole, and the main tab needs no sideways
  // scrolling (the selectors and the editor give way).
  void both_save_buttons_fit_small_screens_data() {
    // The test takes 40 pixels off the height before asking for the window size: 1366 x 768
    // becomes 1366 x 728 and gives a window of 1280 x 728, and 1024 x 768 gives one of 1024 x 728.
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1280x720") << QSize(1280, 720);
    QTest::newRow("1024x768") << QSize(1024, 768);
  }
  void both_save_buttons_fit_small_screens() {
    QFETCH(QSize, screen);
    // Long class, teacher and student names make the selectors ask for much room, the hard case
    // for a narrow window.
    test::add_student_row(test::add_class_row(QStringLiteral("[長いクラス名] 3年2組 特別クラス"),
                                              QStringLiteral("中学校"), QStringLiteral("山田花子")),
                          1, QStringLiteral("とても長い名前の生徒さん"));
    open_window();
    // What initial_window_size gives on that screen, less the frame a desktop adds.
    window->resize(initial_window_size(screen - QSize(0, 40)));
    // Gives the resize time to reach the layouts before positions are read.
    QTest::qWait(50);
    auto* area = window->findChild<QScrollArea*>(QStringLiteral("tab_main_scroll"));
    QVERIFY(area);
    // On failure the message gives the minimum width of the tab and of each group, which shows the
    // group that asks for too much.
    QVERIFY2(
        !area->horizontalScrollBar()->isVisible(),
        qPrintable(
            QStringLiteral("%1 select %2 library %3 ai %4 editor %5")
                .arg(test::child<QWidget>(window.get(), "tab_main")->minimumSizeHint().width())
                .arg(
                    test::child<QGroupBox>(window.get(), "group_select")->minimumSizeHint().width())
                .arg(test::child<QGroupBox>(window.get(), "group_library")
                         ->minimumSizeHint()
                         .width())
                .arg(test::child<QGroupBox>(window.get(), "group_ai")->minimumSizeHint().width())
                .arg(test::child<QGroupBox>(window.get(), "group_editor")
                         ->minimumSizeHint()
                         .width())));
    for (QWidget* b :
         {static_cast<QWidget*>(test::child<QPushButton>(window.get(), "btn_save_row")),
          static_cast<QWidget*>(test::child<QPushButton>(window.get(), "btn_save_tall"))}) {
      // The button's place is mapped to the visible part of the scroll area, so one pushed out to
      // the right or above is noticed.
      const QRect in_view(b->mapTo(area->viewport(), QPoint()), b->size());
      QVERIFY2(area->viewport()->rect().contains(in_view.topLeft()) &&
                   in_view.right() <= area->viewport()->rect().right(),
               qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6")
                              .arg(b->objectName())
                              .arg(in_view.x())
                              .arg(in_view.y())
                              .arg(in_view.width())
                              .arg(in_view.height())
                              .arg(area->viewport()->width())));
      // Being in view is not enough: a button narrower than its hint would have its text cut off.
      QVERIFY(b->width() >= b->sizeHint().width());
    }
  }

  void closing_asks_only_with_an_unsaved_edit_data() {
    // answers are the replies queued for the save question. The first row queues none, and a box
    // shown there would be found by cleanup.
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("closes");
    QTest::newRow("nothing changed") << false << QList<bool>{} << true;
    QTest::newRow("changed, answer no") << true << QList<bool>{false} << false;
    QTest::newRow("changed, answer yes") << true << QList<bool>{true} << true;
  }
  void closing_asks_only_with_an_unsaved_edit() {
    QFETCH(bool, changed);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, closes);
    open_window();
    test::child<QPlainTextEdit>(window.get(), "text_shoken")
        ->setPlainText(QStringLiteral("まだ保存していない所見"));
    // Set after the text, because changing the text can itself touch the guard. In the unchanged
    // row the editor holds new text and still nothing is asked: the guard alone decides.
    window->guard().set_changed(changed);
    for (bool a : answers) desktop->answers.push_back(a);

    QCOMPARE(window->close(), closes);
    QCOMPARE(window->isVisible(), !closes);
    if (changed) {
      const auto box = desktop->take_box();
      QCOMPARE(box.kind, QStringLiteral("question"));
      QCOMPARE(box.title, QStringLiteral("保存の確認"));
      QCOMPARE(box.text, QStringLiteral("変更が保存されていません。保存せずに終了しますか？"));
    }
    // The shutdown copy belongs to a real close; a refused one must not leave a backup.
    QCOMPARE(dir->backups().filter(QStringLiteral("_shutdown_")).size(), closes ? 1 : 0);
    // After the answer no, the text is still there and still counts as unsaved, so the next close
    // asks again.
    if (!closes) {
      QCOMPARE(test::child<QPlainTextEdit>(window.get(), "text_shoken")->toPlainText(),
               QStringLiteral("まだ保存していない所見"));
      QVERIFY(window->guard().changed());
    }
  }

  void settings_are_read_plain_or_protected_data() {
    // The stored values cover a file without settings, a plain key, a protected key and a
    // protected key that cannot be opened.
    QTest::addColumn<QString>("stored_key");
    QTest::addColumn<QString>("expected_key");
    QTest::newRow("no rows") << QString() << QString();
    // A key without the protected prefix is used just as it is stored.
    QTest::newRow("plain key of an older file") << "AIzaOldPlainKey"
                                                << "AIzaOldPlainKey";
    QTest::newRow("protected") << "@sealed@"
                               << "AIzaSecret";
    // The prefix marks the value as protected, but what follows cannot be opened. The key must
    // then come out empty, and the stored text must not be taken for a key.
    QTest::newRow("damaged") << QString(PROTECTED_PREFIX +
                                        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")
                             << QString();
  }
  void settings_are_read_plain_or_protected() {
    QFETCH(QString, stored_key);
    QFETCH(QString, expected_key);
    if (!stored_key.isEmpty()) {
      // The marker is replaced here by a key protected during the run, so the row opens with
      // whatever protection this system uses.
      if (stored_key == QStringLiteral("@sealed@")) stored_key = *protect_secret("AIzaSecret");
      write_config(test::data(), QStringLiteral("api_key"), stored_key);
      write_config(test::data(), QStringLiteral("folder_path"), QStringLiteral("/home/先生/資料"));
    }
    // The settings are written before this, since the window takes them over as it is built.
    open_window();
    QCOMPARE(test::child<AssistantPanel>(window.get())->api_key(), expected_key);
    QCOMPARE(test::child<TemplateLibraryPanel>(window.get())->folder_path(),
             stored_key.isEmpty() ? QString() : QStringLiteral("/home/先生/資料"));
  }

  // -- one writer at a time
  // --------------------------------------------------------------------------

  void second_program_only_reads_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("writes");
    // The texts are compared whole with those of the buttons, down to the line breaks of the tall
    // save button. A new button that writes belongs in this list, so that its being switched off
    // is tested.
    const QStringList writing = {
        "💾 保存する", "💾\n現\n在\nの\n所\n見\nを\n保\n存", "クラスを登録", "手動で1人追加",
        "📂 CSV / Excel から名簿を一括登録", "✏️ 選択した児童・生徒を修正",
        "🗑️ 選択した児童・生徒を削除", "文例を登録", "📥 文例を読み込む", "APIキーを保存",
        "参照...", "＋ 行を追加", "－ 選んだ行を削除", "📥 CSVから読み込む", "💾 接続先を保存",
        "＋ 残す", "✏️ 直す", "🗑 消す", "📥 チェック結果を読み込む",
        "📥 ほかの先生のデータファイルから取り込む", "🔄 過去のバックアップから復元",
        "🧹 古いバックアップを整理", "🗂 新しい年度を始める"};
    const QStringList reading = {"📊 Excel出力", "🖨 印刷用PDF", "📝 チェック用Excel出力",
                                 "📤 文例を書き出す", "📤 CSVに書き出す",
                                 "🛡️ バックアップフォルダを開く", "📚 これまでの年度",
                                 "🔁 似ている所見の一覧", "📒 タネの一覧"};
    for (const QString& text : writing) QTest::newRow(qPrintable(text)) << text << true;
    for (const QString& text : reading) QTest::newRow(qPrintable(text)) << text << false;
  }

  // Another program of this PC holds the folder: this one opens it read-only, says who holds it,
  // and every control that writes is off while reading and exporting stay.
  void second_program_only_reads() {
    QFETCH(QString, control);
    QFETCH(bool, writes);
    add_small_class();
    // A second lock object in the same process plays the other program. It must be taken before
    // start_program, which then finds the folder in use.
    DataLock first(test::data().path());
    QCOMPARE(first.take(), DataLock::State::Held);
    ScriptedDesktop start;
    start_program(start);
    // A holder on this same PC leads to read-only without a question; only the lock of another PC
    // makes the start ask.
    QVERIFY(start.unconsumed().isEmpty());
    QPushButton* found = button(control);
    QVERIFY2(found != nullptr, qPrintable(control));
    // The panels are all built by start_program, so a button that is not found here really is
    // missing or renamed.
    QCOMPARE(found->isEnabled(), !writes);
  }

  // The read-only program shows the remarks and writes nothing at all: no typing, no copy, no row;
  // what the first program saves stays.
  void second_program_writes_nothing() {
    add_small_class();
    DataLock first(test::data().path());
    QCOMPARE(first.take(), DataLock::State::Held);
    // Counted before the start, so that a start-up copy made by the read-only window would show as
    // well as a shutdown copy.
    const qint64 copies_before = dir->backups().size();
    ScriptedDesktop start;
    start_program(start);
    // The line names this PC and the user taken from the first lock, then ends with the time since
    // when it has been held.
    const QString line = test::child<QLabel>(window.get(), "lbl_read_only")->text();
    QVERIFY2(line.startsWith(QStringLiteral("読み取り専用：") + QSysInfo::machineHostName() +
                           QStringLiteral("・") + first.holder().user + QStringLiteral("が")),
             qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral("から使用中です")), qPrintable(line));
    QVERIFY(test::child<QPushButton>(window.get(), "btn_check_lock")->isVisible());
    // Taken once the window is open; the comparison at the end therefore covers typing, saving,
    // painting and closing.
    const QStringList folder_before = test::folder_state(dir->path());

    auto* editor = test::child<QPlainTextEdit>(window.get(), "text_shoken");
    QCOMPARE(editor->toPlainText(), QStringLiteral("音読をがんばりました。"));
    QVERIFY(editor->isReadOnly());
    // Keys and input-method text reach an editor by different events, so both have to be refused.
    test::type_keys(editor, QStringLiteral("あ"));
    test::commit_input_method(editor, QStringLiteral("漢字"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("音読をがんばりました。"));
    // A phrase or an AI text is not put into a remark that cannot be saved.
    window->findChild<RemarkEditor*>()->insert_into_editor(QStringLiteral("文例"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("音読をがんばりました。"));
    // The save reached another way (a shortcut) says why and writes nothing.
    window->findChild<RemarkEditor*>()->save_shoken();
    QCOMPARE(desktop->take_box().text, READ_ONLY_SAVE);
    // The first program saves meanwhile; the second never writes over it.
    test::sql(QStringLiteral("UPDATE shoken_records SET final_text = '最初のプログラムが保存'"));
    // Forces a complete paint, so that painting too is covered by the check that nothing is
    // written.
    window->grab();
    QVERIFY(window->close());
    QVERIFY2(desktop->unconsumed().isEmpty(), qPrintable(desktop->unconsumed()));
    // The window is destroyed inside the test, so the folder is compared only after everything has
    // been let go. The pointer is cleared because cleanup would otherwise use a dead desktop.
    window.reset();
    desktop = nullptr;
    QCOMPARE(test::sql_column(QStringLiteral("SELECT final_text FROM shoken_records")),
             QStringList{"最初のプログラムが保存"});
    QCOMPARE(dir->backups().size(), copies_before);
    // Only the first program's own write changed the folder (the data file); the lock is the first's.
    QStringList changed = test::folder_state(dir->path());
    // Removing the entries that were there before leaves the new or changed ones. Exactly one may
    // remain, the data file changed by the SQL above.
    for (const QString& entry : folder_before) changed.removeAll(entry);
    QCOMPARE(changed.size(), 1);
    QVERIFY2(changed.first().startsWith(DATA_FILE_NAME + QLatin1Char(' ')), qPrintable(changed.first()));
    // Closing the second window must not have released or deleted the first program's lock.
    QVERIFY(first.held());
  }

  // Once the first program has closed, "🔄 もう一度確かめる" takes the lock, reads again what the
  // other program saved, and the window writes without a restart.
  void check_again_writes_once_the_lock_is_free() {
    add_small_class();
    // Held through a pointer so that it can be released in the middle of the test, as when the
    // first program closes.
    auto first = std::make_unique<DataLock>(test::data().path());
    QCOMPARE(first->take(), DataLock::State::Held);
    ScriptedDesktop start;
    start_program(start);
    auto* check = test::child<QPushButton>(window.get(), "btn_check_lock");
    // The first try comes while the lock is still held: a box says so, and the save button stays
    // off.
    check->click();
    QCOMPARE(desktop->take_box().title, QStringLiteral("使用中です"));
    QVERIFY(!button(QStringLiteral("💾 保存する"))->isEnabled());

    // Changed before the lock is free, so the window must read the data again. Merely switching
    // its controls on would leave the old remark in the editor.
    test::sql(QStringLiteral("UPDATE shoken_records SET final_text = '閉じる前に保存'"));
    first.reset();
    check->click();
    QCOMPARE(desktop->take_box().title, QStringLiteral("書き込みできます"));
    QVERIFY(!check->isVisible());
    // The file now belongs to this window, since the first lock was released above.
    QVERIFY(QFileInfo::exists(DATA_FILE_NAME + LOCK_FILE_SUFFIX));
    auto* editor = test::child<QPlainTextEdit>(window.get(), "text_shoken");
    QCOMPARE(editor->toPlainText(), QStringLiteral("閉じる前に保存"));
    QVERIFY(!editor->isReadOnly());
    QVERIFY(button(QStringLiteral("クラスを登録"))->isEnabled());
    // Replaces the whole remark, and the save must update the existing row: the query below
    // expects one text, not two.
    editor->selectAll();
    test::commit_input_method(editor, QStringLiteral("書き込めるようになった所見"));
    button(QStringLiteral("💾 保存する"))->click();
    QCOMPARE(test::sql_column(QStringLiteral("SELECT final_text FROM shoken_records ORDER BY id")),
             QStringList{"書き込めるようになった所見"});
    // A writing program takes its copies as always: the start-up copy of the new writer.
    test::wait_for_copies();
    QVERIFY(!dir->backups().filter(QStringLiteral("_startup_")).isEmpty());
    // Closing lets the lock go.
    QVERIFY(window->close());
    QVERIFY2(desktop->unconsumed().isEmpty(), qPrintable(desktop->unconsumed()));
    window.reset();
    desktop = nullptr;
    // The lock file is removed with its holder, so the next start finds the folder free.
    QVERIFY(!QFileInfo::exists(DATA_FILE_NAME + LOCK_FILE_SUFFIX));
  }

  // Another PC took the lock over (its teacher confirmed it): this window writes no more, says so,
  // and keeps the text that was not saved.
  void lock_taken_over_stops_the_writing() {
    add_small_class();
    // No other lock exists yet, so this window starts as the writer.
    ScriptedDesktop start;
    start_program(start);
    auto* editor = test::child<QPlainTextEdit>(window.get(), "text_shoken");
    editor->selectAll();
    test::commit_input_method(editor, QStringLiteral("まだ保存していない所見"));
    // Replaces the lock file behind the window's back. The window finds out at the save that
    // follows, which must check the lock before it writes.
    write_other_pc_lock();
    button(QStringLiteral("💾 保存する"))->click();
    const auto box = desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("読み取り専用に切り替えました"));
    QVERIFY2(box.text.startsWith(QStringLiteral("SHOKUIN-PC07・suzukiが")), qPrintable(box.text));
    // The unsaved text stays in the editor, now read-only, so the teacher can still copy it.
    QCOMPARE(editor->toPlainText(), QStringLiteral("まだ保存していない所見"));
    QVERIFY(editor->isReadOnly());
    QVERIFY(!button(QStringLiteral("💾 保存する"))->isEnabled());
    QVERIFY(test::child<QWidget>(window.get(), "read_only_row")->isVisible());
    // The data file keeps the earlier remark: the refused save wrote nothing.
    QCOMPARE(test::sql_column(QStringLiteral("SELECT final_text FROM shoken_records")),
             QStringList{"音読をがんばりました。"});
    // The other PC's lock stays when this window closes.
    desktop->answers = {true};  // leave without saving
    // The text still counts as unsaved, so closing asks; the queued answer lets it go.
    QVERIFY(window->close());
    QCOMPARE(desktop->take_box().title, QStringLiteral("保存の確認"));
    QVERIFY2(desktop->unconsumed().isEmpty(), qPrintable(desktop->unconsumed()));
    window.reset();
    desktop = nullptr;
    QFile lock(DATA_FILE_NAME + LOCK_FILE_SUFFIX);
    QVERIFY(lock.open(QIODevice::ReadOnly));
    // The file names the other PC now, and a window may remove only a lock of its own.
    QVERIFY(lock.readAll().contains("SHOKUIN-PC07"));
  }

  // The master tab names the data file and, off this PC's own disk, where it lives.
  void master_tab_says_where_the_data_file_is() {
    open_window();
    const QString text = test::child<QLabel>(window.get(), "lbl_data_place")->text();
    // On a local disk the label has nothing but the path, which the exact comparison shows. The
    // wording for a network place is tested below by calling place_words directly.
    QCOMPARE(text, QStringLiteral("📁 データファイル: ") +
                       QDir::toNativeSeparators(test::data().path()));
    QCOMPARE(place_words(DataPlace{PlaceKind::Network, QStringLiteral("\\\\server\\share")}),
             QStringLiteral("ネットワーク上（\\\\server\\share）"));
  }

  void lock_of_another_pc_data() {
    // choice is the position of the button in the question: 0 opens read-only, 1 takes the lock
    // over. The order of the buttons is checked in the test, since the numbers depend on it.
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("writable");
    QTest::newRow("読み取り専用で開く") << 0 << false << false;
    QTest::newRow("使用中を解除して開く, confirmed") << 1 << true << true;
    QTest::newRow("使用中を解除して開く, then no") << 1 << false << false;
  }

  // A lock from another PC cannot be checked: the teacher is asked, with the PC, the user and the
  // time, and taking it over is confirmed once more.
  void lock_of_another_pc() {
    QFETCH(int, choice);
    QFETCH(bool, confirmed);
    QFETCH(bool, writable);
    add_small_class();
    write_other_pc_lock();
    ScriptedDesktop start;
    start.choices = {{choice, false}};
    // Only taking over asks a second time. An answer queued for the other choice would be left
    // over and fail the check of unconsumed().
    if (choice == 1) start.answers = {confirmed};
    start_program(start);
    const auto box = start.take_box();
    QCOMPARE(box.kind, QStringLiteral("choice"));
    LockHolder written;
    // The time is converted to local time and worded by holder_since, so the expected text is
    // right in any time zone: 03:03 UTC reads as 12:03 in Japan.
    written.since = QDateTime::fromString("2027-01-04T03:03:00Z", Qt::ISODate).toLocalTime();
    const QString since = holder_since(written);
    QCOMPARE(box.text, QStringLiteral("SHOKUIN-PC07・suzuki（%1から）で使用中です。そのパソコンで"
                                      "プログラムを終了してから開いてください。")
                           .arg(since));
    QCOMPARE(start.choice_buttons.first(),
             (QStringList{"読み取り専用で開く", "使用中を解除して開く"}));
    if (choice == 1) {
      // The second question has to warn that the file can be damaged before the lock is taken
      // over.
      const auto confirm = start.take_box();
      QCOMPARE(confirm.kind, QStringLiteral("question"));
      QVERIFY2(confirm.text.contains(QStringLiteral("ファイルが壊れることがあります")),
               qPrintable(confirm.text));
    }
    QVERIFY(start.unconsumed().isEmpty());
    QCOMPARE(button(QStringLiteral("💾 保存する"))->isEnabled(), writable);
    QCOMPARE(test::child<QWidget>(window.get(), "read_only_row")->isVisible(), !writable);
    QFile lock(DATA_FILE_NAME + LOCK_FILE_SUFFIX);
    QVERIFY(lock.open(QIODevice::ReadOnly));
    // A window that may write has replaced the lock with its own, so the other PC's name is gone.
    // Otherwise the file stays as that PC left it.
    QCOMPARE(lock.readAll().contains("SHOKUIN-PC07"), !writable);
  }

  void started_where_the_data_was_moved_from_data() {
    // computer is the name recorded at the move, data_there says whether the target still has its
    // data file. Only a move on this PC with the file in place may open.
    QTest::addColumn<QString>("computer");
    QTest::addColumn<bool>("data_there");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("says");
    QTest::newRow("this PC") << QSysInfo::machineHostName() << true << true << "そちらのデータを開きます";
    QTest::newRow("another PC") << "SHOKUIN-PC07" << true << false
                                << "SHOKUIN-PC07の「";
    QTest::newRow("this PC, data gone") << QSysInfo::machineHostName() << false << false
                                        << "移した先にデータファイルが見つかりません";
  }

  // The program started again from the folder its data left opens the moved data, or says where it
  // went; it never starts on a new empty file.
  void started_where_the_data_was_moved_from() {
    QFETCH(QString, computer);
    QFETCH(bool, data_there);
    QFETCH(bool, opens);
    QFETCH(QString, says);
    add_small_class();
    // Background copies have to be finished before the folder's data is moved away.
    test::wait_for_copies();
    const QString to = dir->file(QStringLiteral("このパソコン"));
    QVERIFY(QDir().mkpath(to));
    const MoveOutcome outcome = move_data_to(test::data(), to);
    QVERIFY2(outcome.moved, qPrintable(outcome.failure));
    // Rewrites the computer name in the file the move left behind, which makes the same move look
    // like one done on another PC.
    QVERIFY(test::run_on(moved_file_path(dir->path()),
                         QStringLiteral("UPDATE config SET value = '%1' WHERE key = "
                                        "'moved_to_computer'")
                             .arg(computer)));
    // Removes the data at the target, as if the folder had been emptied after the move.
    if (!data_there) QVERIFY(QFile::remove(to + QLatin1Char('/') + DATA_FILE_NAME));
    ScriptedDesktop start;
    const QString folder = data_folder_for(dir->path(), start);
    // An empty result tells the caller not to start. Otherwise the target folder is returned and
    // the program works there.
    QCOMPARE(folder, opens ? QDir(to).absolutePath() : QString());
    const auto box = start.take_box();
    QCOMPARE(box.kind, opens ? QStringLiteral("information") : QStringLiteral("error"));
    QVERIFY2(box.text.contains(says), qPrintable(box.text));
    // Looking for the moved data must not create a new data file in the old folder.
    QVERIFY(!QFileInfo::exists(DATA_FILE_NAME));
    // A folder whose data never moved is its own.
    QCOMPARE(data_folder_for(to, start), to);
    QVERIFY(start.unconsumed().isEmpty());
  }

  void startup_failure_is_reported_and_stops() {
    // init has already made a data file, so a new folder is needed. The old one is let go first,
    // because assigning directly would build the new folder while the old still existed.
    dir.reset();
    dir = std::make_unique<test::WorkDir>();
    QVERIFY(QDir().mkdir(DATA_FILE_NAME));  // a folder where the data file should be
    ScriptedDesktop scripted;
    // The failure comes back as false with exactly one error box, which names the full path and a
    // reason.
    QVERIFY(!prepare_data_file(test::data(), scripted));
    const auto box = scripted.take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.contains(dir->file(DATA_FILE_NAME)), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("理由: ")), qPrintable(box.text));
    QVERIFY(scripted.unconsumed().isEmpty());
  }

  void context_menu_is_on_exactly_the_ten_fields() {
    open_window();
    // The order here does not matter, as both lists are sorted before the comparison. A new field
    // that should have the menu has to be added.
    const QStringList expected{"entry_search",      "entry_new_template", "text_shoken",
                               "entry_new_class",   "entry_new_teacher",  "entry_new_student",
                               "entry_folder_path", "text_ai_input",      "text_ai_output",
                               "entry_api_key"};
    QStringList with_menu;
    QStringList with_default;
    for (auto* w : window->findChildren<QWidget*>()) {
      if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w)) continue;
      // The line edit inside a drop-down belongs to the drop-down and is not a field of its own.
      if (qobject_cast<QComboBox*>(w->parentWidget())) continue;
      if (w->contextMenuPolicy() == Qt::CustomContextMenu) with_menu << w->objectName();
      // The default policy would bring up Qt's own menu. No field may keep it, so those without
      // the shared menu must have it switched off.
      if (w->contextMenuPolicy() == Qt::DefaultContextMenu) with_default << w->objectName();
    }
    with_menu.sort();
    QStringList sorted = expected;
    sorted.sort();
    QCOMPARE(with_menu, sorted);
    QVERIFY2(with_default.isEmpty(), qPrintable(with_default.join(", ")));

    QStringList entries;
    for (QAction* action : test::child<QMenu>(window.get(), "context_menu")->actions())
      entries << action->text();
    QCOMPARE(entries, (QStringList{"コピー", "貼り付け", "すべて選択"}));
    QVERIFY(!test::child<QMenu>(window.get(), "context_menu")->isTearOffEnabled());

    // A right click opens it on the clicked field.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                            window->findChild<QPlainTextEdit*>(QStringLiteral("text_ai_input"))
                                ->viewport()
                                ->mapToGlobal(QPoint(5, 5)));
    // The event goes to the viewport, which is where a right click lands. The active widget must
    // nevertheless be the text field around it.
    QCoreApplication::sendEvent(
        window->findChild<QPlainTextEdit*>(QStringLiteral("text_ai_input"))->viewport(), &click);
    QCOMPARE(window->text_field_menu().active_widget(),
             window->findChild<QPlainTextEdit*>(QStringLiteral("text_ai_input")));
    // The menu may open only after the event has been handled, so its appearance is waited for.
    QTRY_VERIFY(test::child<QMenu>(window.get(), "context_menu")->isVisible());
    // An open menu takes the mouse and keyboard for itself and would disturb the tests that
    // follow.
    test::child<QMenu>(window.get(), "context_menu")->close();
  }

  void context_menu_copy_paste_select_all() {
    // The fixture brings its own folder and window, so the one made by init is given up first. The
    // members window and desktop stay null, and finish() at the end does the check for leftovers.
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    test::add_student_row(test::add_class_row("1年1組", "小学校", "山田"), 1, "青木");
    // 1 is the id of the class added just before, the first one in a new data file.
    test::add_student_row(1, 2, "井上");
    f.open();
    MainWindow* w = f.window.get();
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Copy with nothing selected keeps what the clipboard held.
    clipboard->setText(QStringLiteral("前から"));
    w->text_field_menu().set_active_widget(
        w->findChild<QLineEdit*>(QStringLiteral("entry_new_class")));
    w->findChild<QLineEdit*>(QStringLiteral("entry_new_class"))->setText(QStringLiteral("1年3組"));
    // setText() leaves nothing selected to rely on, so the selection is cleared explicitly before
    // copying.
    w->findChild<QLineEdit*>(QStringLiteral("entry_new_class"))->deselect();
    test::child<TextFieldMenu>(w)->menu_copy();
    QCOMPARE(clipboard->text(), QStringLiteral("前から"));
    test::child<TextFieldMenu>(w)->menu_select_all();
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("entry_new_class"))->selectedText(),
             QStringLiteral("1年3組"));
    // The text has 4 characters, so the cursor is at its end after everything has been selected.
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("entry_new_class"))->cursorPosition(), 4);
    test::child<TextFieldMenu>(w)->menu_copy();
    QCOMPARE(clipboard->text(), QStringLiteral("1年3組"));

    // The masked key never reaches the clipboard.
    w->findChild<QLineEdit*>(QStringLiteral("entry_api_key"))->setText(QStringLiteral("secret"));
    w->text_field_menu().set_active_widget(
        w->findChild<QLineEdit*>(QStringLiteral("entry_api_key")));
    test::child<TextFieldMenu>(w)->menu_select_all();
    // The key field is masked, so copying does nothing, and the clipboard still holds the class
    // name copied above.
    test::child<TextFieldMenu>(w)->menu_copy();
    QCOMPARE(clipboard->text(), QStringLiteral("1年3組"));

    // Paste into the memo changes nothing else.
    clipboard->setText(QStringLiteral("メモ"));
    w->text_field_menu().set_active_widget(
        w->findChild<QPlainTextEdit*>(QStringLiteral("text_ai_input")));
    test::child<TextFieldMenu>(w)->menu_paste();
    QCOMPARE(w->findChild<QPlainTextEdit*>(QStringLiteral("text_ai_input"))->toPlainText(),
             QStringLiteral("メモ"));
    // The memo is not part of the remark, so pasting there must not make the window ask about
    // saving.
    QVERIFY(!w->guard().changed());

    // Paste into the editor: at the cursor, a selection kept, the checks refreshed, the guard
    // armed.
    test::child<QPlainTextEdit>(w, "text_shoken")->setPlainText(QStringLiteral("前。後。"));
    // Cleared after the text is set, so that a later true can only come from the paste.
    w->guard().set_changed(false);
    QTextCursor cursor = test::child<QPlainTextEdit>(w, "text_shoken")->textCursor();
    // Selects positions 2 to 4, the characters 後。, with the cursor at 4. Pasting must insert at
    // the cursor and keep them: 4 + 2 = 6 characters, where replacing the selection would leave 4.
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    test::child<QPlainTextEdit>(w, "text_shoken")->setTextCursor(cursor);
    clipboard->setText(QStringLiteral("短気"));
    w->text_field_menu().set_active_widget(test::child<QPlainTextEdit>(w, "text_shoken"));
    test::child<TextFieldMenu>(w)->menu_paste();
    QCOMPARE(test::child<QPlainTextEdit>(w, "text_shoken")->toPlainText(),
             QStringLiteral("前。後。短気"));
    QVERIFY(w->guard().changed());
    QVERIFY(test::child<QLabel>(w, "lbl_ng_warning")->text().contains(QStringLiteral("「短気」")));
    QVERIFY(test::child<QLabel>(w, "lbl_char_count")
                ->text()
                .startsWith(QStringLiteral("現在の文字数: 6 文字 ")));
    test::child<TextFieldMenu>(w)->menu_select_all();
    QCOMPARE(test::child<QPlainTextEdit>(w, "text_shoken")->textCursor().selectedText(),
             QStringLiteral("前。後。短気"));

    // A NUL in what is pasted (the menu, or Ctrl+V) never reaches the remark.
    clipboard->setText(QStringLiteral("A") + QChar(0) + QStringLiteral("B"));
    // Moving to the end also drops the selection made above, so both pastes add text behind the
    // remark.
    test::child<QPlainTextEdit>(w, "text_shoken")->moveCursor(QTextCursor::End);
    test::child<TextFieldMenu>(w)->menu_paste();
    // The keyboard is a second way in, so the removal of the NUL is tested there too. Each way
    // adds AB.
    QTest::keyClick(test::child<QPlainTextEdit>(w, "text_shoken"), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(test::child<QPlainTextEdit>(w, "text_shoken")->toPlainText(),
             QStringLiteral("前。後。短気ABAB"));

    // The remark is unsaved, so choosing the other student asks first; the queued answer is no.
    f.desktop->answers = {false};
    test::choose(test::child<QComboBox>(w, "combo_student"), 1);
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("確認"));

    // An empty clipboard pastes nothing.
    clipboard->clear();
    w->text_field_menu().set_active_widget(
        w->findChild<QLineEdit*>(QStringLiteral("entry_new_student")));
    test::child<TextFieldMenu>(w)->menu_paste();
    QVERIFY(w->findChild<QLineEdit*>(QStringLiteral("entry_new_student"))->text().isEmpty());
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    // Gives cleanup a folder to let go, as after the other tests.
    dir = std::make_unique<test::WorkDir>();
  }

  void every_field_can_be_found_by_a_screen_reader() {
    open_window();
    // A label with a buddy is read out as the name of that field, so these fields need no
    // accessible name of their own.
    QSet<QWidget*> labelled;
    for (auto* label : window->findChildren<QLabel*>()) {
      if (label->buddy()) labelled.insert(label->buddy());
    }
    QStringList nameless;
    for (auto* w : window->findChildren<QWidget*>()) {
      const bool field = qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QListWidget*>(w) ||
                         qobject_cast<QTreeWidget*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                         qobject_cast<QProgressBar*>(w) || qobject_cast<QAbstractButton*>(w);
      if (!field || labelled.contains(w)) continue;
      // Line edits inside drop-downs belong to the drop-down.
      if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
      // Scroll bars are sliders to Qt as well. Only those whose name starts with scale_ are meant
      // for the teacher and need a name.
      if (qobject_cast<QAbstractSlider*>(w) &&
          !w->objectName().startsWith(QStringLiteral("scale_")))
        continue;  // scroll bars of lists and text areas
      if (qobject_cast<QAbstractButton*>(w) && !qobject_cast<QAbstractButton*>(w)->text().isEmpty())
        continue;  // a button says what it does
      // Buttons without a text are skipped while they are hidden in the window, such as those a
      // control keeps for its own use.
      if (qobject_cast<QAbstractButton*>(w) && !w->isVisibleTo(window.get())) continue;
      // For a drop-down an accessible description is accepted in place of a name.
      const bool named = !w->accessibleName().isEmpty() ||
                         (qobject_cast<QComboBox*>(w) && !w->accessibleDescription().isEmpty());
      if (!named)
        nameless << QStringLiteral("%1 %2").arg(w->metaObject()->className(), w->objectName());
    }
    // The message lists class and object name of each field without a name, so the missing one can
    // be found at once.
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(", ")));
  }

  // -- a teacher's own folder
  // ----------------------------------------------------------------------

  // The program started from a folder with a long Japanese name (on Windows such names break
  // wherever a path goes through the ANSI code page; 𠮷 is outside Shift_JIS and outside the
  // Basic Multilingual Plane): the data file and its backups are made there, and rosters,
  // the workbook and a restore chosen there all work.
  void a_folder_with_japanese_names_is_used_throughout() {
    dir.reset();
    test::WindowFixture f;
    // Prepares the data file in nested folders of these names, so every path used later in the
    // test contains them.
    f.prepare(QStringLiteral("先生/デスクトップ/所見 2026 𠮷"));
    QVERIFY(QFileInfo(f.dir->file(DATA_FILE_NAME)).isFile());
    QCOMPARE(f.dir->backups().filter(QStringLiteral("_startup_")).size(), 1);
    test::add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    f.open();
    MainWindow* w = f.window.get();

    // Rosters, as CSV and as a workbook, from a folder of their own.
    QVERIFY(QDir().mkpath(f.dir->file(QStringLiteral("名簿 𠮷"))));
    const QString csv = f.dir->file(QStringLiteral("名簿 𠮷/１組 𠮷田.csv"));
    const QString xlsx = f.dir->file(QStringLiteral("名簿 𠮷/１組 𠮷田.xlsx"));
    QVERIFY(QFile::copy(QStringLiteral(FUMIDORI_TESTS_DIR "/data/sjis_excel.csv"), csv));
    QVERIFY(
        QFile::copy(QStringLiteral(FUMIDORI_TESTS_DIR "/data/roster_libxlsxwriter.xlsx"), xlsx));
    for (const QString& roster : {csv, xlsx}) {
      // Queues the path that the file dialog will return; each import uses up one.
      f.desktop->paths = {roster};
      QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btn_import")), Qt::LeftButton);
      const test::Box box = f.desktop->take_box();
      QVERIFY2(box.title == QStringLiteral("成功"), qPrintable(box.text));
    }
    // Only the first three students are compared, in the order they were added, so they come from
    // the CSV file, which is imported first.
    QCOMPARE(
        test::sql_column(QStringLiteral("SELECT student_name FROM students ORDER BY id")).mid(0, 3),
        (QStringList{"青木", "井上 ソラ", "表 一郎"}));

    // A remark saved, with its backup.
    test::choose(test::child<QComboBox>(w, "combo_class"), 0);
    test::choose(test::child<QComboBox>(w, "combo_student"), 0);
    // The remark itself holds a character outside the Basic Multilingual Plane, which must survive
    // the save, the workbook and the restore.
    test::commit_input_method(test::child<QPlainTextEdit>(w, "text_shoken"),
                              QStringLiteral("𠮷野家の話を楽しそうにしました。"));
    QTest::mouseClick(test::child<QPushButton>(w, "btn_save_row"), Qt::LeftButton);
    // The copy made after a save runs in the background and has to be finished before the folder
    // is listed.
    test::wait_for_copies();
    const QStringList saves = f.dir->backups().filter(QStringLiteral("_save_"));
    QCOMPARE(saves.size(), 1);

    // The workbook, under a Japanese name. On Windows its scratch files go to the temporary
    // folder, which lies under the user's name (here one the ANSI code page cannot spell).
#ifdef _WIN32
    const QString scratch = QDir::toNativeSeparators(f.dir->file(QStringLiteral("𠮷田/Temp")));
    QVERIFY(QDir().mkpath(scratch));
    // On Windows wchar_t has 16 bits, so the string's UTF-16 data can be passed as it is. The
    // pointer is good only as long as the string lives unchanged.
    const auto wide = [](const QString& text) {
      return reinterpret_cast<const wchar_t*>(text.utf16());
    };
    // Put back for the tests after this one, whatever happens in it.
    const QString old_tmp = QString::fromWCharArray(_wgetenv(L"TMP") ? _wgetenv(L"TMP") : L"");
    const QString old_temp = QString::fromWCharArray(_wgetenv(L"TEMP") ? _wgetenv(L"TEMP") : L"");
    // Runs when the block is left, also when a failed check returns early. A variable that was not
    // set was read as empty, and putting an empty value removes it again.
    const auto put_back = qScopeGuard([&] {
      _wputenv_s(L"TMP", wide(old_tmp));
      _wputenv_s(L"TEMP", wide(old_temp));
    });
    for (const wchar_t* name : {L"TMP", L"TEMP"}) {
      QCOMPARE(_wputenv_s(name, wide(scratch)), 0);
    }
    // Makes sure the change has reached Qt, or the export below would not be using this folder.
    QCOMPARE(QDir::toNativeSeparators(QDir::tempPath()), scratch);
#endif
    const QString book = f.dir->file(QStringLiteral("通知表所見一覧表 𠮷.xlsx"));
    f.desktop->paths = {book};
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btn_export")), Qt::LeftButton);
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("完了"));
    // No scratch file is left behind.
    QCOMPARE(QDir(f.dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{DATA_FILE_NAME, QStringLiteral("通知表所見一覧表 𠮷.xlsx")}));
    bool found = false;
    {
      QFile written(book);
      QVERIFY(written.open(QIODevice::ReadOnly));
      for (const RosterRow& row : read_xlsx(written.readAll())) {
        // Searches all cells of the workbook for the remark, so the test does not depend on the
        // column it is written to.
        for (const auto& [column, cell] : row.cells) {
          found = found || cell.text == QStringLiteral("𠮷野家の話を楽しそうにしました。");
        }
      }
    }  // closed: Windows removes no open file, and the folder goes at the end
    QVERIFY(found);

    // A restore of the save copy, chosen in the backup folder.
    test::sql(QStringLiteral("UPDATE shoken_records SET final_text = 'あとで書き換えた所見'"));
    // Points to the copy made by the save above, which still holds the remark from before the SQL
    // change.
    f.desktop->paths = {f.dir->file(BACKUP_FOLDER_NAME + QLatin1Char('/') + saves.first())};
    // The one answer is for the final confirmation; the box that reports success needs none.
    f.desktop->answers = {true};
    w->findChild<BackupsPanel*>()->restore_from_backup();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("最終確認"));
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("成功"));
    QCOMPARE(test::sql_column(QStringLiteral("SELECT final_text FROM shoken_records")),
             QStringList{"𠮷野家の話を楽しそうにしました。"});
    // The state before the restore is kept as a copy of its own, so the overwritten remark is not
    // lost.
    QCOMPARE(f.dir->backups().filter(QStringLiteral("_before_restore_")).size(), 1);
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }
};

// Generates main() with an application object. The .moc file is included below because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestApp)
#include "test_app.moc"
