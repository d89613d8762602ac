#include "app/main_window.h"

#include "app/startup.h"

#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "app/startup.h"
#include "app/text_field_menu.h"
#include "app/top_bar.h"
#include "assistant/ai_settings.h"
#include "assistant/ui/ai_connection_panel.h"
#include "assistant/ui/assistant_panel.h"
#include "location/data_place.h"
#include "editing/ui/frames_panel.h"
#include "editing/ui/length_sliders.h"
#include "editing/ui/previous_term_panel.h"
#include "editing/ui/remark_editor.h"
#include "editing/ui/selector_bar.h"
#include "export/ui/export_panel.h"
#include "notes/ui/notes_panel.h"
#include "printing/ui/forms_dialog.h"
#include "records/ui/record_view.h"
#include "review/ui/review_round_panel.h"
#include "roster/ui/roster_panel.h"
#include "settings/stored_settings.h"
#include "settings/ui/settings_panel.h"
#include "settings/ui/wording_rules_panel.h"
#include "sharing/ui/share_panel.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_lock.h"
#include "store/database.h"
#include "store/ui/backups_panel.h"
#include "templates/ui/phrase_sharing_panel.h"
#include "templates/ui/template_library_panel.h"
#include "ui/qt_desktop.h"
#include "ui/theme.h"
#include "years/school_year.h"
#include "years/ui/year_panel.h"

namespace fumidori {

namespace {

// A titled group holding `content` (a panel) within the theme's margins.
QGroupBox* titled_group(const QString& title, const QString& name, QWidget* content = nullptr) {
  auto* group = new QGroupBox(title);
  group->setObjectName(name);
  auto* inner = new QVBoxLayout(group);
  inner->setContentsMargins(10, 10, 10, 10);
  if (content) inner->addWidget(content);
  return group;
}

// A tab bar that keeps each tab's size until the font or the style change. Qt measures the tabs
// again at every layout of the window and at each tab added, and a tab text with emoji costs the
// decoding of their bitmaps at each measurement. A size is kept for what it depends on: the text
// and the icon. The theme sizes every tab alike, chosen or not and wherever it stands (only the
// colours of the chosen one differ), so a tab added or chosen measures nothing already measured.
class KeptSizeTabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  QSize tabSizeHint(int index) const override {
    const Place place{tabText(index), tabIcon(index).cacheKey()};
    auto found = sizes_.constFind(place);
    if (found != sizes_.cend()) return *found;
    // Measuring a tab asks for its place, which lays out (and measures) every tab first when the
    // bar's layout is stale: let that happen before, so that no tab is measured twice.
    tabRect(index);
    found = sizes_.constFind(place);
    if (found != sizes_.cend()) return *found;
    const QSize size = QTabBar::tabSizeHint(index);
    sizes_.insert(place, size);
    return size;
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) sizes_.clear();
    QTabBar::changeEvent(event);
  }

 private:
  struct Place {
    QString text;
    qint64 icon = 0;
    bool operator==(const Place&) const = default;
  };
  friend size_t qHash(const Place& place, size_t seed) {
    return qHashMulti(seed, place.text, place.icon);
  }
  mutable QHash<Place, QSize> sizes_;
};

class Tabs : public QTabWidget {
 public:
  Tabs() { setTabBar(new KeptSizeTabBar); }
};

// A tab page whose panel is made when the page is first shown: the first paint does not need the
// tabs out of sight.
class LaterPage : public QWidget {
 public:
  explicit LaterPage(std::function<QWidget*()> build) : build_(std::move(build)) {
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    if (build_) {
      const auto build = std::move(build_);
      build_ = nullptr;
      QWidget* panel = build();
      layout()->addWidget(panel);
      // The page is being shown already; a widget added now would wait for the event loop.
      panel->show();
    }
    QWidget::showEvent(event);
  }

 private:
  std::function<QWidget*()> build_;
};

QScrollArea* scrolling(const QString& page_name, QWidget* page = nullptr) {
  auto* area = new QScrollArea;
  area->setObjectName(page_name + QStringLiteral("_scroll"));
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  if (page) area->setWidget(page);
  return area;
}

}  // namespace

MainWindow::MainWindow(const DataFile& data, std::unique_ptr<Desktop> desktop,
                       std::unique_ptr<DataLock> lock)
    : data_file_(data),
      desktop_(desktop ? std::move(desktop) : std::make_unique<QtDesktop>()),
      lock_(std::move(lock)) {
  // Before any panel: each control that writes starts off while another program holds the file.
  session_.set_writable(data_file_.writable());
  // Copies are taken on the queue's thread; the panels hear of each through the event loop. Heard
  // from before the top bar first looks, so that no copy's result falls between the two.
  connect(&BackupQueue::instance(), &BackupQueue::copyFinished, &session_, &Session::backupTaken);
  // 1. Title, size, background.
  setWindowTitle(QStringLiteral("Fumidori - AI Assistant v9.0 (フルスペック完成版)"));
  const QScreen* screen = this->screen();
  resize(initial_window_size(screen ? screen->availableSize() : QSize()));
  // 2.-3. Theme.
  apply_theme();
  // 4. Settings.
  settings_ = std::make_unique<StoredSettings>(load_config(data_file_));
  const StoredSettings& settings = *settings_;
  // 5.-8. Top bar, the notebook and both tabs.
  auto* central = new QWidget;
  central->setObjectName(QStringLiteral("central"));
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  setCentralWidget(central);

  top_bar_ = new TopBar(session_, guard_, settings.font_size);
  column->addWidget(top_bar_);
  if (!data_file_.writable() && lock_) top_bar_->show_read_only(read_only_line(*lock_));
  connect(top_bar_, &TopBar::lockCheckRequested, this, &MainWindow::check_lock_again);
  session_.set_write_check([this] { return still_writer(); });
  // A lock taken over from another PC is noticed before the next save, and within a minute
  // without one.
  auto* lock_watch = new QTimer(this);
  lock_watch->setInterval(60000);
  connect(lock_watch, &QTimer::timeout, this, [this] {
    if (data_file_.writable()) still_writer();
  });
  lock_watch->start();
  read_school_year();
  connect(&session_, &Session::schoolYearChanged, this, &MainWindow::show_school_year);
  // A restored copy may be of another year.
  connect(&session_, &Session::dataReplaced, this, &MainWindow::read_school_year);

  auto* notebook = notebook_ = new Tabs;
  notebook->setObjectName(QStringLiteral("notebook"));
  auto* notebook_holder = new QVBoxLayout;
  notebook_holder->setContentsMargins(10, 0, 10, 10);
  notebook_holder->addWidget(notebook);
  column->addLayout(notebook_holder, 1);

  auto* tab_main = new QWidget;
  tab_main->setObjectName(QStringLiteral("tab_main"));
  // On a screen smaller than the window, each tab scrolls instead of pushing controls out of reach.
  notebook->addTab(scrolling(tab_main->objectName(), tab_main),
                   QStringLiteral(" 📝 所見の作成・編集 "));
  // The master tab is built when it is first opened: the first paint does not need it.
  master_scroll_ = scrolling(QStringLiteral("tab_master"));
  notebook->addTab(master_scroll_,
                   QStringLiteral(" ⚙️ クラス・名簿のデータ管理・初期設定 "));
  create_main_tab_widgets(tab_main, settings);
  connect_editing_panels();
  connect(notebook, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == 1) build_master_tab();
  });
  top_bar_->apply_font_size();
  // 9. The context menu of the text fields.
  create_context_menu();
  // 10. The first class, its students and its first remark.
  selector_bar_->reload_class_list();
  // The remark shown first is proofread a moment after the window is painted: the analyser's
  // dictionary is not opened on the way to the first paint.
  QTimer::singleShot(300, remark_editor_, &RemarkEditor::start_language_checks);
  // 11. Closing goes through on_closing (closeEvent).
}

MainWindow::~MainWindow() = default;

void MainWindow::read_school_year() {
  const int this_year = school_year_of(QDate::currentDate());
  try {
    if (data_file_.writable()) {
      session_.set_school_year(ensure_school_year(data_file_, QDate::currentDate()));
    } else {
      Connection db(data_file_);
      session_.set_school_year(school_year_or_guess(db, QDate::currentDate()));
    }
  } catch (const StoreError&) {
    // A file that takes no row now is told of at its first save; meanwhile the year is today's.
    session_.set_school_year(this_year);
  }
  show_school_year();
}

void MainWindow::show_school_year() {
  const int year = session_.school_year();
  bool ended = false;
  if (year < school_year_of(QDate::currentDate())) {
    try {
      ended = holds_remarks(data_file_);
    } catch (const StoreError&) {
    }
  }
  top_bar_->show_school_year(year, ended);
}

void MainWindow::apply_theme() {
  install_font_fallbacks();
  setFont(ui_font(10));
  setStyleSheet(window_style_sheet());
}

void MainWindow::create_main_tab_widgets(QWidget* tab, const StoredSettings& settings) {
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(15, 5, 15, 5);
  layout->setSpacing(10);

  selector_bar_ = new SelectorBar(session_, desktop(), guard_);
  auto* select_row = new QHBoxLayout;
  select_row->setContentsMargins(10, 10, 10, 10);
  select_row->setSpacing(5);
  select_row->addWidget(selector_bar_, 1);
  export_panel_ = new ExportPanel(session_, desktop(), settings.frames);
  select_row->addWidget(export_panel_, 0, Qt::AlignRight);

  auto* group_select = new QGroupBox(QStringLiteral(" 1. 編集対象の選択 ＆ 進捗確認 "));
  group_select->setObjectName(QStringLiteral("group_select"));
  group_select->setLayout(select_row);
  layout->addWidget(group_select);

  auto* split = new QHBoxLayout;
  split->setSpacing(10);
  // In the window before the library's tabs are added: a tab measured outside it is measured
  // again once the window's style reaches it.
  layout->addLayout(split, 1);
  auto* notebook_library = new Tabs;
  notebook_library->setObjectName(QStringLiteral("notebook_library"));
  split->addWidget(titled_group(QStringLiteral(" 2. 文例ライブラリ ＆ 過去学期の所見参照 "),
                                QStringLiteral("group_library"), notebook_library),
                   1);
  library_panel_ = new TemplateLibraryPanel(session_, desktop());
  library_panel_->set_folder_path(settings.folder_path);
  notebook_library->addTab(library_panel_, QStringLiteral(" 定型文例 "));
  notebook_library->addTab(new LaterPage([this] { return build_previous_panel(); }),
                           QStringLiteral(" 📋 前学期の所見を参照 "));
  auto* notes_page = new LaterPage([this, notebook_library] {
    notes_panel_ = new NotesPanel(session_, desktop());
    // A student chosen in the class's list of notes: the editor opens them, the tab stays.
    connect(notes_panel_, &NotesPanel::studentRequested, this,
            [this, notebook_library](std::int64_t id) {
              selector_bar_->open_student(id);
              notebook_library->setCurrentWidget(notes_panel_->parentWidget());
            });
    text_field_menu_->attach(notes_panel_, {});
    return notes_panel_;
  });
  notebook_library->addTab(notes_page, QStringLiteral(" 📒 所見のタネ "));

  assistant_panel_ = new AssistantPanel(session_, desktop(), new LengthSliders(session_));
  assistant_panel_->set_stored_api_key(settings.stored_api_key);
  // The notes tab need not have been opened for its notes to reach the memo.
  assistant_panel_->set_memo_source(
      [this] { return memo_from_notes(session_, desktop(), assistant_panel_); });
  // The AI the school allows: the teacher's choice within the policy file beside the program.
  ai_policy_ = std::make_unique<AiPolicy>(read_ai_policy());
  const AiSettings ai = effective_ai_settings(load_ai_settings(data_file_), *ai_policy_);
  auto* group_ai =
      titled_group(assistant_title(ai.provider), QStringLiteral("group_ai"), assistant_panel_);
  connect(assistant_panel_, &AssistantPanel::titleChanged, group_ai, &QGroupBox::setTitle);
  split->addWidget(group_ai, 1);
  // Given once the panel is in the window: a part shown or hidden lays out what holds it, and
  // outside the window that layout is done in the wrong fonts, to be done again.
  assistant_panel_->set_ai_settings(ai);

  remark_editor_ =
      new RemarkEditor(session_, desktop(), guard_, settings.wording_rules, settings.frames);
  layout->addWidget(titled_group(
      QStringLiteral(" 3. 所見編集・最終入力欄（リアルタイム配慮表現チェック機能付き） "),
      QStringLiteral("group_editor"), remark_editor_));
  review_round_panel_ = new ReviewRoundPanel(session_, desktop());
  remark_editor_->add_to_strip(review_round_panel_);
  // Beside the review round's workbooks: the selector row has no room left on a small screen.
  share_panel_ = new SharePanel(session_, desktop(), guard_);
  remark_editor_->add_to_strip(share_panel_);
  remark_editor_->add_to_strip(new RecordsPanel(session_, desktop()));
  // The term's last step to paper: the school's own card.
  auto* school_form = new SchoolFormPanel(session_, desktop());
  connect(school_form, &SchoolFormPanel::studentRequested, selector_bar_,
          &SelectorBar::open_student);
  remark_editor_->add_to_strip(school_form);

}

PreviousTermPanel* MainWindow::build_previous_panel() {
  previous_panel_ = new PreviousTermPanel(session_, desktop());
  text_field_menu_->attach(previous_panel_, {});
  if (remark_readable_) previous_panel_->load_previous_term_shoken();
  return previous_panel_;
}

void MainWindow::show_master_tab() {
  build_master_tab();
  notebook_->setCurrentWidget(master_scroll_);
}

void MainWindow::build_master_tab() {
  if (!settings_) return;  // built already
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("tab_master"));
  create_master_tab_widgets(tab, *settings_);
  settings_.reset();
  // Its text fields get the menu; the others in it get none.
  QList<QWidget*> fields;
  for (const char* name : {"entry_new_class", "entry_new_teacher", "entry_new_student",
                           "entry_folder_path", "entry_api_key"}) {
    fields << tab->findChild<QWidget*>(QString::fromLatin1(name));
  }
  text_field_menu_->attach(tab, fields);
  // The roster panel starts from the classes the selectors read.
  roster_panel_->set_classes(selector_bar_->classes());
  roster_panel_->load_management_tree();
  master_scroll_->setWidget(tab);
  tab->show();
}

void MainWindow::create_master_tab_widgets(QWidget* tab, const StoredSettings& settings) {
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(20, 5, 20, 5);
  layout->setSpacing(10);

  roster_panel_ = new RosterPanel(session_, desktop(), guard_, layout->spacing());
  layout->addWidget(roster_panel_, 1);

  auto* settings_panel =
      new SettingsPanel(session_, desktop(), settings.folder_path, assistant_panel_->api_key());
  auto* group_settings = titled_group(QStringLiteral(" 📂 自校資料・APIキー・バックアップ復元 "),
                                      QStringLiteral("group_settings"), settings_panel);
  auto* ai_connection =
      new AiConnectionPanel(session_, desktop(), load_ai_settings(data_file_), *ai_policy_,
                            [this] { return assistant_panel_->api_key(); });
  group_settings->layout()->addWidget(ai_connection);
  connect(ai_connection, &AiConnectionPanel::aiSettingsChanged, assistant_panel_,
          &AssistantPanel::set_ai_settings);
  group_settings->layout()->addWidget(new BackupsPanel(session_, desktop(), guard_));
  // Where the data lives, also once the box at start is no longer shown.
  auto* lbl_data_place = new QLabel;
  lbl_data_place->setObjectName(QStringLiteral("lbl_data_place"));
  lbl_data_place->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lbl_data_place->setWordWrap(true);
  const QString where = place_words(data_place(data_file_.folder()));
  lbl_data_place->setText(QStringLiteral("📁 データファイル: ") +
                          QDir::toNativeSeparators(data_file_.path()) +
                          (where.isEmpty() ? QString() : QStringLiteral("（") + where +
                                                             QStringLiteral("）")));
  group_settings->layout()->addWidget(lbl_data_place);
  layout->addWidget(group_settings);
  connect(settings_panel, &SettingsPanel::folderChanged, library_panel_,
          &TemplateLibraryPanel::set_folder_path);
  connect(settings_panel, &SettingsPanel::apiKeyChanged, assistant_panel_,
          &AssistantPanel::set_api_key);

  auto* wording = new WordingRulesPanel(session_, desktop(), settings.wording_rules);
  layout->addWidget(titled_group(QStringLiteral(" 📝 学校の表記ルール（配慮表現チェックに追加） "),
                                 QStringLiteral("group_wording"), wording));
  connect(wording, &WordingRulesPanel::rulesChanged, remark_editor_,
          &RemarkEditor::set_wording_rules);

  auto* frames = new FramesPanel(session_, desktop(), settings.frames);
  layout->addWidget(titled_group(QStringLiteral(" 🔲 通知表の所見欄の枠（字数 × 行数） "),
                                 QStringLiteral("group_frames"), frames));
  connect(frames, &FramesPanel::framesChanged, remark_editor_, &RemarkEditor::set_frames);
  connect(frames, &FramesPanel::framesChanged, export_panel_, &ExportPanel::set_frames);

  layout->addWidget(titled_group(
      QStringLiteral(" 📘 指導要録の欄の枠（字数 × 行数） "), QStringLiteral("group_record_frames"),
      new FramesPanel(session_, desktop(), settings.record_frames, record_frame_table())));

  auto* group_share =
      titled_group(QStringLiteral(" 👥 ほかの先生が書いた所見 "), QStringLiteral("group_share"));
  auto* share_row = new QHBoxLayout;
  QWidget* other_file = other_file_button(share_panel_);
  session_.writes(other_file->findChild<QPushButton*>(QStringLiteral("btn_import_other_file")));
  share_row->addWidget(other_file);
  share_row->addStretch(1);
  static_cast<QVBoxLayout*>(group_share->layout())->addLayout(share_row);
  layout->addWidget(group_share);

  year_panel_ = new YearPanel(session_, desktop(), guard_);
  layout->addWidget(
      titled_group(QStringLiteral(" 🗂 年度の切り替え・これまでの年度 "),
                   QStringLiteral("group_years"), year_panel_));

  auto* phrase_sharing = new PhraseSharingPanel(session_, desktop());
  layout->addWidget(titled_group(QStringLiteral(" 📚 文例集の共有（CSVファイル） "),
                                 QStringLiteral("group_phrases"), phrase_sharing));
  connect(phrase_sharing, &PhraseSharingPanel::phrasesAdded, library_panel_,
          &TemplateLibraryPanel::refresh_templates);

  // The class list and the roster table follow the registered classes and the chosen class.
  connect(roster_panel_, &RosterPanel::classesChanged, selector_bar_,
          &SelectorBar::reload_class_list);
  connect(roster_panel_, &RosterPanel::studentsChanged, selector_bar_,
          &SelectorBar::on_class_change);
  connect(selector_bar_, &SelectorBar::classesRead, roster_panel_, &RosterPanel::set_classes);
  connect(selector_bar_, &SelectorBar::classChosen, roster_panel_,
          &RosterPanel::load_management_tree);
}

void MainWindow::connect_editing_panels() {
  connect(top_bar_, &TopBar::termChosen, selector_bar_, &SelectorBar::on_term_change);
  connect(top_bar_, &TopBar::newYearRequested, this, [this] {
    show_master_tab();
    master_scroll_->ensureWidgetVisible(year_panel_);
    year_panel_->focus_new_year();
  });
  connect(selector_bar_, &SelectorBar::firstStepsRequested, this, &MainWindow::show_master_tab);
  connect(top_bar_, &TopBar::textSizeChanged, this, [this](int points) {
    remark_editor_->set_text_size(points);
    const int side = std::max(9, points - 1);
    assistant_panel_->set_text_size(side);
    library_panel_->set_text_size(side);
  });
  connect(selector_bar_, &SelectorBar::progressChanged, top_bar_, &TopBar::show_progress);

  connect(selector_bar_, &SelectorBar::subjectChosen, library_panel_,
          &TemplateLibraryPanel::refresh_templates);
  connect(selector_bar_, &SelectorBar::classRemarksRead, remark_editor_,
          &RemarkEditor::set_class_remarks);
  connect(selector_bar_, &SelectorBar::remarkChosen, remark_editor_,
          &RemarkEditor::load_saved_shoken);
  connect(selector_bar_, &SelectorBar::noRemarkChosen, remark_editor_, &RemarkEditor::clear_editor);
  connect(selector_bar_, &SelectorBar::studentsLost, this, [this] {
    remark_readable_ = false;
    if (previous_panel_) previous_panel_->clear();
  });
  connect(selector_bar_, &SelectorBar::saveRequested, remark_editor_, &RemarkEditor::save_shoken);
  // The term before is shown once the remark itself was read; when it could not be, the teacher
  // was told, and one box is enough.
  connect(remark_editor_, &RemarkEditor::remarkLoaded, this, [this](bool readable) {
    remark_readable_ = readable;
    if (!previous_panel_) return;  // read when its tab is first opened
    if (readable) {
      previous_panel_->load_previous_term_shoken();
    } else {
      previous_panel_->clear();
    }
  });
  // The reviewers' suggestions: read in, or answered.
  connect(review_round_panel_, &ReviewRoundPanel::suggestionsImported, selector_bar_,
          &SelectorBar::refresh_review_marks);
  connect(review_round_panel_, &ReviewRoundPanel::suggestionsImported, remark_editor_,
          &RemarkEditor::refresh_suggestions);
  connect(remark_editor_, &RemarkEditor::suggestionsAnswered, selector_bar_,
          &SelectorBar::refresh_review_marks);
  connect(remark_editor_, &RemarkEditor::studentRequested, selector_bar_,
          &SelectorBar::open_student);
  connect(library_panel_, &TemplateLibraryPanel::insertRequested, remark_editor_,
          &RemarkEditor::insert_into_editor);
  connect(assistant_panel_, &AssistantPanel::insertRequested, remark_editor_,
          &RemarkEditor::insert_into_editor);
}

void MainWindow::create_context_menu() {
  QList<QWidget*> fields;
  for (const char* name :
       {"entry_search", "entry_new_template", "text_shoken", "text_ai_input", "text_ai_output"}) {
    fields << findChild<QWidget*>(QString::fromLatin1(name));
  }
  text_field_menu_ = new TextFieldMenu(this);
  text_field_menu_->attach(this, fields);
}

void MainWindow::check_lock_again() {
  if (!lock_ || data_file_.writable()) return;
  DataLock::State state = lock_->take();
  if (state == DataLock::State::InUseElsewhere && ask_to_take_over(this, desktop(), *lock_)) {
    state = lock_->take_over();
  }
  if (state == DataLock::State::Held) {
    if (become_writer()) {
      desktop().information(this, QStringLiteral("書き込みできます"),
                            QStringLiteral("データファイルが空きました。保存や変更ができます。"));
    }
    return;
  }
  if (state == DataLock::State::Unavailable) {
    desktop().error(this, QStringLiteral("エラー"),
                    QStringLiteral("使用中かどうかを確かめられませんでした。読み取り専用のままです。"
                                   "\n\n詳細: ") +
                        lock_->failure());
    return;
  }
  top_bar_->show_read_only(read_only_line(*lock_));
  if (state == DataLock::State::InUseHere) {
    desktop().information(
        this, QStringLiteral("使用中です"),
        read_only_line(*lock_).section(QStringLiteral("："), 1) +
            QStringLiteral("。そのプログラムを終了してから、もう一度お試しください。"));
  }
}

bool MainWindow::become_writer() {
  data_file_.set_writable(true);
  try {
    init_db(data_file_);
  } catch (const StartupError& e) {
    data_file_.set_writable(false);
    lock_->release();
    desktop().error(this, QStringLiteral("エラー"),
                    QStringLiteral("データファイルに書き込めないため、読み取り専用のままです。\n\n"
                                   "理由: ") +
                        e.reason());
    return false;
  }
  session_.set_writable(true);
  top_bar_->hide_read_only();
  // What the other program saved meanwhile is read again before anything is written over it.
  session_.announce_data_replaced();
  return true;
}

bool MainWindow::still_writer() {
  if (!lock_ || !lock_->held() || lock_->still_held()) return true;
  if (!data_file_.writable()) return false;
  data_file_.set_writable(false);
  session_.set_writable(false);
  top_bar_->show_read_only(read_only_line(*lock_));
  desktop().warning(
      this, QStringLiteral("読み取り専用に切り替えました"),
      holder_name(lock_->holder()) +
          QStringLiteral("がこのデータファイルの使用中を解除して開いたため、読み取り専用に切り替え"
                         "ました。まだ保存していない文章は入力欄に残っています。コピーしてから、"
                         "そのパソコンで入力してください。"));
  return false;
}

bool MainWindow::on_closing() {
  if (guard_.changed() &&
      !desktop().question(this, QStringLiteral("保存の確認"),
                          QStringLiteral("変更が保存されていません。保存せずに終了しますか？"))) {
    return false;
  }
  // A program that only read takes no copy: the file is the other program's.
  if (!data_file_.writable()) return true;
  // The shutdown copy comes after every copy asked for before it. The window waits for it, and
  // says so when that takes more than a moment.
  BackupQueue& copies = BackupQueue::instance();
  copies.request(data_file_, QStringLiteral("shutdown"));
  constexpr int MOMENT_MS = 150;
  if (!copies.wait_idle(MOMENT_MS)) {
    top_bar_->show_closing_notice();
    copies.wait_idle();
  }
  return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (on_closing()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace fumidori
