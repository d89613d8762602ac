#include "app/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextOption>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "assistant/ui/assistant_panel.h"
#include "domain/domain.h"
#include "editing/remarks.h"
#include "editing/ui/length_sliders.h"
#include "editing/ui/previous_term_panel.h"
#include "export/ui/export_panel.h"
#include "roster/ui/roster_panel.h"
#include "settings/ui/settings_panel.h"
#include "settings/ui/wording_rules_panel.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/ui/backups_panel.h"
#include "templates/ui/phrase_sharing_panel.h"
#include "templates/ui/template_library_panel.h"
#include "ui/qt_desktop.h"
#include "ui/theme.h"

namespace fumidori {

namespace {

QGroupBox* titled_group(const QString& title, const QString& name) {
  auto* group = new QGroupBox(title);
  group->setObjectName(name);
  return group;
}

QScrollArea* scrolling(QWidget* page) {
  auto* area = new QScrollArea;
  area->setObjectName(page->objectName() + QStringLiteral("_scroll"));
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(page);
  return area;
}

}  // namespace

MainWindow::MainWindow(const DataFile& data, std::unique_ptr<Desktop> desktop)
    : data_file_(data), desktop_(desktop ? std::move(desktop) : std::make_unique<QtDesktop>()) {
  // 1. Title, size, background.
  setWindowTitle(QStringLiteral("Fumidori - AI Assistant v9.0 (フルスペック完成版)"));
  const QScreen* screen = this->screen();
  resize(initial_window_size(screen ? screen->availableSize() : QSize()));
  // 2. Attributes: the member initialisers (font size 11, nothing changed, empty settings).
  // 3. Theme.
  apply_theme();
  // 4. Settings.
  load_config();
  // 5.-8. Top bar, the notebook and both tabs.
  auto* central = new QWidget;
  central->setObjectName(QStringLiteral("central"));
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  setCentralWidget(central);

  create_top_utility_bar();
  column->addWidget(top_bar);

  notebook = new QTabWidget;
  notebook->setObjectName(QStringLiteral("notebook"));
  auto* notebook_holder = new QVBoxLayout;
  notebook_holder->setContentsMargins(10, 0, 10, 10);
  notebook_holder->addWidget(notebook);
  column->addLayout(notebook_holder, 1);

  tab_main = new QWidget;
  tab_main->setObjectName(QStringLiteral("tab_main"));
  tab_master = new QWidget;
  tab_master->setObjectName(QStringLiteral("tab_master"));
  // On a screen smaller than the window, each tab scrolls instead of pushing controls out of reach.
  notebook->addTab(scrolling(tab_main), QStringLiteral(" 📝 所見の作成・編集 "));
  notebook->addTab(scrolling(tab_master),
                   QStringLiteral(" ⚙️ クラス・名簿のデータ管理・初期設定 "));

  current_term_baked = combo_term->currentText();
  create_main_tab_widgets();
  create_master_tab_widgets();
  apply_font_size();
  // 9. The context menu of the text fields.
  create_context_menu();
  // 10. The first class, its students and its first remark; the panels hear of every choice.
  for (QComboBox* combo : {combo_class, combo_student, combo_subject, combo_term}) {
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { publish_selection(); });
  }
  reload_class_list();
  publish_selection();
  connect(&session_, &Session::dataReplaced, this, [this] { on_data_replaced(); });
  connect(&session_, &Session::backupTaken, this, [this] { show_backup_status(); });
  show_backup_status();
  // 11. Closing goes through on_closing (closeEvent).
}

MainWindow::~MainWindow() = default;

void MainWindow::apply_theme() {
  install_font_fallbacks();
  setFont(ui_font(10));
  setStyleSheet(window_style_sheet());
}

void MainWindow::create_top_utility_bar() {
  top_bar = new QFrame;
  top_bar->setObjectName(QStringLiteral("top_bar"));
  top_bar->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(top_bar);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(0);

  auto* lbl_display = new QLabel(QStringLiteral("🔎 表示設定・文字サイズ："));
  lbl_display->setFont(ui_font(9, true));
  row->addWidget(lbl_display);
  row->addSpacing(2);

  auto* btn_bigger = new QPushButton(QStringLiteral("➕ 拡大"));
  btn_bigger->setObjectName(QStringLiteral("btn_font_increase"));
  btn_bigger->setAccessibleName(QStringLiteral("文字を拡大"));
  btn_bigger->setFont(ui_font(8, true));
  connect(btn_bigger, &QPushButton::clicked, this, [this] { increase_font_size(); });
  row->addWidget(btn_bigger);
  row->addSpacing(2);

  auto* btn_smaller = new QPushButton(QStringLiteral("➖ 縮小"));
  btn_smaller->setObjectName(QStringLiteral("btn_font_decrease"));
  btn_smaller->setAccessibleName(QStringLiteral("文字を縮小"));
  btn_smaller->setFont(ui_font(8, true));
  connect(btn_smaller, &QPushButton::clicked, this, [this] { decrease_font_size(); });
  row->addWidget(btn_smaller);

  row->addSpacing(15);
  auto* lbl_term = new QLabel(QStringLiteral(" 📅 対象学期:"));
  lbl_term->setFont(ui_font(9, true));
  row->addWidget(lbl_term);

  combo_term = new QComboBox;
  combo_term->setObjectName(QStringLiteral("combo_term"));
  combo_term->addItems(TERMS);
  combo_term->setCurrentIndex(0);
  combo_term->setMinimumContentsLength(8);
  combo_term->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  lbl_term->setBuddy(combo_term);
  row->addSpacing(4);
  row->addWidget(combo_term);

  row->addSpacing(15);
  // Stays while backups fail, so the teacher learns of it without a box at every save.
  lbl_backup_warning = new QLabel;
  lbl_backup_warning->setObjectName(QStringLiteral("lbl_backup_warning"));
  lbl_backup_warning->setFont(ui_font(9, true));
  lbl_backup_warning->setStyleSheet(
      QStringLiteral("QLabel { color: white; background: %1; padding: 2px 6px; }").arg(COLOR_WARN));
  lbl_backup_warning->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lbl_backup_warning->hide();
  // Takes the free width of the bar while shown; a stretch holds it while hidden.
  row->addWidget(lbl_backup_warning, 1);
  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  spacer->setObjectName(QStringLiteral("top_bar_spacer"));
  row->addWidget(spacer, 1);
  row->addSpacing(10);

  progressbar = new QProgressBar;
  progressbar->setObjectName(QStringLiteral("progressbar"));
  progressbar->setAccessibleName(QStringLiteral("クラスの進捗"));
  progressbar->setRange(0, 100);
  progressbar->setValue(0);
  progressbar->setTextVisible(false);
  progressbar->setFixedWidth(150);
  progressbar->setFixedHeight(16);
  row->addWidget(progressbar);
  row->addSpacing(5);

  lbl_progress = new QLabel(QStringLiteral("進捗: 0/0 (0%)"));
  lbl_progress->setObjectName(QStringLiteral("lbl_progress"));
  lbl_progress->setFont(ui_font(9, true));
  row->addWidget(lbl_progress);
}

void MainWindow::create_main_tab_widgets() {
  auto* layout = new QVBoxLayout(tab_main);
  layout->setContentsMargins(15, 5, 15, 5);
  layout->setSpacing(10);

  group_select = titled_group(QStringLiteral(" 1. 編集対象の選択 ＆ 進捗確認 "),
                              QStringLiteral("group_select"));
  auto* select_layout = new QGridLayout(group_select);
  select_layout->setContentsMargins(10, 10, 10, 10);
  build_selector_row(select_layout);
  select_layout->addWidget(new ExportPanel(session_, desktop()), 0, 7, Qt::AlignRight);
  layout->addWidget(group_select);

  auto* split = new QHBoxLayout;
  split->setSpacing(10);
  group_library = titled_group(QStringLiteral(" 2. 文例ライブラリ ＆ 過去学期の所見参照 "),
                               QStringLiteral("group_library"));
  auto* library_layout = new QVBoxLayout(group_library);
  library_layout->setContentsMargins(10, 10, 10, 10);
  notebook_library = new QTabWidget;
  notebook_library->setObjectName(QStringLiteral("notebook_library"));
  library_panel_ = new TemplateLibraryPanel(session_, desktop());
  library_panel_->set_folder_path(folder_path);
  connect(library_panel_, &TemplateLibraryPanel::insertRequested, this,
          [this](const QString& text) { insert_into_editor(text); });
  previous_panel_ = new PreviousTermPanel(session_, desktop());
  notebook_library->addTab(library_panel_, QStringLiteral(" 定型文例 "));
  notebook_library->addTab(previous_panel_, QStringLiteral(" 📋 前学期の所見を参照 "));
  library_layout->addWidget(notebook_library);

  group_ai = titled_group(QStringLiteral(" 🤖 Gemini AI 所見アシスタント "),
                          QStringLiteral("group_ai"));
  auto* ai_layout = new QVBoxLayout(group_ai);
  ai_layout->setContentsMargins(10, 10, 10, 10);
  assistant_panel_ = new AssistantPanel(session_, desktop(), new LengthSliders(session_));
  assistant_panel_->set_api_key(api_key);
  connect(assistant_panel_, &AssistantPanel::insertRequested, this,
          [this](const QString& text) { insert_into_editor(text); });
  ai_layout->addWidget(assistant_panel_);

  split->addWidget(group_library, 1);
  split->addWidget(group_ai, 1);
  layout->addLayout(split, 1);

  group_editor = titled_group(
      QStringLiteral(" 3. 所見編集・最終入力欄（リアルタイム配慮表現チェック機能付き） "),
      QStringLiteral("group_editor"));
  auto* editor_layout = new QVBoxLayout(group_editor);
  editor_layout->setContentsMargins(10, 10, 10, 10);
  build_editor_group(group_editor);
  layout->addWidget(group_editor);
}

void MainWindow::create_master_tab_widgets() {
  auto* layout = new QVBoxLayout(tab_master);
  layout->setContentsMargins(20, 5, 20, 5);
  layout->setSpacing(10);

  const auto add_group = [&](QGroupBox*& group, const QString& title, const QString& name,
                             int stretch) {
    group = titled_group(title, name);
    auto* inner = new QVBoxLayout(group);
    inner->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(group, stretch);
  };
  roster_panel_ = new RosterPanel(session_, desktop(), guard_, layout->spacing());
  connect(roster_panel_, &RosterPanel::classesChanged, this, [this] { reload_class_list(); });
  connect(roster_panel_, &RosterPanel::studentsChanged, this, [this] { on_class_change(); });
  layout->addWidget(roster_panel_, 1);
  add_group(group_settings, QStringLiteral(" 📂 自校資料・APIキー・バックアップ復元 "),
            QStringLiteral("group_settings"), 0);
  add_group(group_wording, QStringLiteral(" 📝 学校の表記ルール（配慮表現チェックに追加） "),
            QStringLiteral("group_wording"), 0);
  add_group(group_phrases, QStringLiteral(" 📚 文例集の共有（CSVファイル） "),
            QStringLiteral("group_phrases"), 0);
  auto* settings = new SettingsPanel(session_, desktop(), folder_path, api_key);
  connect(settings, &SettingsPanel::folderChanged, this, [this](const QString& folder) {
    folder_path = folder;
    library_panel_->set_folder_path(folder);
  });
  connect(settings, &SettingsPanel::apiKeyChanged, this, [this](const QString& key) {
    api_key = key;
    if (assistant_panel_) assistant_panel_->set_api_key(key);
  });
  qobject_cast<QVBoxLayout*>(group_settings->layout())->addWidget(settings);
  qobject_cast<QVBoxLayout*>(group_settings->layout())
      ->addWidget(new BackupsPanel(session_, desktop(), guard_));
  auto* wording = new WordingRulesPanel(session_, desktop(), wording_rules);
  connect(wording, &WordingRulesPanel::rulesChanged, this, [this](const QList<WordingRule>& rules) {
    wording_rules = rules;
    refresh_live_checks();
  });
  qobject_cast<QVBoxLayout*>(group_wording->layout())->addWidget(wording);
  auto* phrase_sharing = new PhraseSharingPanel(session_, desktop());
  connect(phrase_sharing, &PhraseSharingPanel::phrasesAdded, library_panel_,
          &TemplateLibraryPanel::refresh_templates);
  qobject_cast<QVBoxLayout*>(group_phrases->layout())->addWidget(phrase_sharing);
}

void MainWindow::increase_font_size() {
  if (current_font_size < 20) {
    ++current_font_size;
    apply_font_size();
    remember_font_size();
  }
}

void MainWindow::decrease_font_size() {
  if (current_font_size > 9) {
    --current_font_size;
    apply_font_size();
    remember_font_size();
  }
}

void MainWindow::remember_font_size() {
  // A preference, not the teacher's work: if the file cannot take it now, the size still applies
  // for this run.
  try {
    write_config(data_file_, QStringLiteral("font_size"), QString::number(current_font_size));
  } catch (const StoreError&) {
  }
}

void MainWindow::apply_font_size() {
  const int side = std::max(9, current_font_size - 1);
  if (text_shoken) {
    text_shoken->setFont(text_font(current_font_size));
    text_shoken->setMinimumHeight(height_for_lines(text_shoken, 5));
  }
  if (assistant_panel_) assistant_panel_->set_text_size(side);
  if (library_panel_) library_panel_->set_text_size(side);
}

bool MainWindow::on_closing() {
  if (guard_.changed() &&
      !desktop().question(this, QStringLiteral("保存の確認"),
                          QStringLiteral("変更が保存されていません。保存せずに終了しますか？"))) {
    return false;
  }
  create_automatic_backup(data_file_, QStringLiteral("shutdown"));
  return true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Every key released in the editor refreshes the checks, even keys that change nothing.
  if (watched == text_shoken && event->type() == QEvent::KeyRelease) on_text_modified();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (on_closing()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void MainWindow::show_backup_status() {
  const QString problem = backup_problem();
  // The warning takes the bar's free width from the spacer while it is shown.
  if (auto* spacer = top_bar->findChild<QWidget*>(QStringLiteral("top_bar_spacer")))
    spacer->setVisible(problem.isEmpty());
  if (problem.isEmpty()) {
    lbl_backup_warning->hide();
    lbl_backup_warning->clear();
    return;
  }
  // The first sentence fits the bar; the tooltip has all of it.
  const QString reason =
      problem.section(QLatin1Char('\n'), 0, 0).section(QStringLiteral("。"), 0, 0);
  lbl_backup_warning->setText(
      QStringLiteral("⚠️ バックアップを作成できません（") + reason +
      QStringLiteral("）"));
  lbl_backup_warning->setToolTip(QStringLiteral("自動バックアップを作成できませんでした。\n") +
                                 problem);
  lbl_backup_warning->setAccessibleName(lbl_backup_warning->text());
  lbl_backup_warning->show();
}

void MainWindow::on_data_replaced() {
  // The old class and students are gone with the old file; the editor must not keep pointing at
  // them.
  current_class_id.reset();
  current_school_type.reset();
  current_students_data.clear();
  combo_student->clear();
  publish_selection();
  clear_editor();
  previous_panel_->clear();
  roster_panel_->clear_roster();
  progressbar->setValue(0);
  lbl_progress->setText(progress_text(0, 0));
  reload_class_list();
}

}  // namespace fumidori
