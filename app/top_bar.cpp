/*
 * Builds the bar's widgets once and afterwards changes just their text and visibility. The text
 * size is kept here and the term in the session; the buttons and the link leave as signals, so the
 * bar needs no knowledge of the panels that react. A new term first has to pass the unsaved-edit
 * guard, then goes into the session, and is announced last. The backup warning is read from the
 * store each time the session reports a backup, and shares its place in the row with an empty
 * spacer.
 */
#include "app/top_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "domain/domain.h"
#include "editing/remarks.h"
#include "store/backups.h"
#include "store/connection.h"
#include "store/database.h"
#include "ui/session.h"
#include "ui/theme.h"
#include "ui/unsaved_guard.h"
#include "years/school_year.h"

namespace fumidori {

// `font_size` is taken as given and not announced: nothing can be connected to the new bar yet, so
// whoever builds it calls apply_font_size() once the panels listen.
TopBar::TopBar(Session& session, UnsavedGuard& guard, int font_size, QWidget* parent)
    : QFrame(parent), session_(session), guard_(guard), current_font_size_(font_size) {
  // Has to come first: show_backup_status() below uses the spacer and the warning label made here.
  create_top_utility_bar();
  connect(&session_, &Session::backupTaken, this, [this] { show_backup_status(); });
  // Asked once by hand, because a backup that failed before the connection above sends no signal
  // to this bar.
  show_backup_status();
}

// Lays out two rows: the bar itself and, under it, the read-only line. In the upper row the free
// width goes to the one item with a stretch that is visible, either the backup warning or the
// spacer.
void TopBar::create_top_utility_bar() {
  setObjectName(QStringLiteral("top_bar"));
  setAutoFillBackground(true);
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(10, 4, 10, 4);
  rows->setSpacing(4);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  rows->addLayout(row);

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

  combo_term_ = new QComboBox;
  combo_term_->setObjectName(QStringLiteral("combo_term"));
  combo_term_->addItems(TERMS);
  combo_term_->setCurrentIndex(0);
  // With the policy on the next line, the width follows this count of characters and not the
  // longest term.
  combo_term_->setMinimumContentsLength(8);
  combo_term_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  lbl_term->setBuddy(combo_term_);
  row->addSpacing(4);
  row->addWidget(combo_term_);
  // The session gets the first term before any handler is connected, so the box and the session
  // agree from the start and no termChosen is emitted for it.
  session_.set_term(combo_term_->currentText());
  // Only a teacher's choice moves the editor.
  connect(combo_term_, &QComboBox::activated, this, [this] { on_term_activated(); });

  row->addSpacing(6);
  lbl_school_year_ = new QLabel;
  lbl_school_year_->setObjectName(QStringLiteral("lbl_school_year"));
  lbl_school_year_->setFont(ui_font(9, true));
  // On a narrow screen the year gives way before the bar's fixed parts.
  lbl_school_year_->setMinimumWidth(1);
  row->addWidget(lbl_school_year_);
  lbl_year_notice_ = new QLabel;
  lbl_year_notice_->setObjectName(QStringLiteral("lbl_year_notice"));
  lbl_year_notice_->setFont(ui_font(9));
  // Rich text for the link's sake; whatever show_school_year() puts in here must therefore be
  // escaped.
  lbl_year_notice_->setTextFormat(Qt::RichText);
  lbl_year_notice_->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                            Qt::LinksAccessibleByKeyboard);
  lbl_year_notice_->setContentsMargins(10, 0, 0, 0);
  lbl_year_notice_->setMinimumWidth(1);
  lbl_year_notice_->hide();
  // The link's address is not looked at: the label has this one link, and activating it just emits
  // the signal.
  connect(lbl_year_notice_, &QLabel::linkActivated, this, [this] { emit newYearRequested(); });
  row->addWidget(lbl_year_notice_);

  row->addSpacing(15);
  // Stays while backups fail, so the teacher learns of it without a box at every save.
  lbl_backup_warning_ = new QLabel;
  lbl_backup_warning_->setObjectName(QStringLiteral("lbl_backup_warning"));
  lbl_backup_warning_->setFont(ui_font(9, true));
  // Ignored: a long warning is cut off at the free width and cannot force the window wider.
  lbl_backup_warning_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lbl_backup_warning_->hide();
  // Takes the free width of the bar while shown; a stretch holds it while hidden.
  row->addWidget(lbl_backup_warning_, 1);
  lbl_closing_notice_ = new QLabel(QStringLiteral("バックアップを保存しています…"));
  lbl_closing_notice_->setObjectName(QStringLiteral("lbl_closing_notice"));
  lbl_closing_notice_->setFont(ui_font(9, true));
  lbl_closing_notice_->hide();
  row->addWidget(lbl_closing_notice_);
  spacer_ = new QWidget;
  spacer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  spacer_->setObjectName(QStringLiteral("top_bar_spacer"));
  row->addWidget(spacer_, 1);
  row->addSpacing(10);

  progressbar_ = new QProgressBar;
  progressbar_->setObjectName(QStringLiteral("progressbar"));
  progressbar_->setAccessibleName(QStringLiteral("クラスの進捗"));
  progressbar_->setRange(0, 100);
  progressbar_->setValue(0);
  progressbar_->setTextVisible(false);
  progressbar_->setFixedWidth(150);
  progressbar_->setFixedHeight(16);
  row->addWidget(progressbar_);
  row->addSpacing(5);

  lbl_progress_ = new QLabel(QStringLiteral("進捗: 0/0 (0%)"));
  lbl_progress_->setObjectName(QStringLiteral("lbl_progress"));
  lbl_progress_->setFont(ui_font(9, true));
  row->addWidget(lbl_progress_);

  // Below the bar's own row, only while another program holds the data file.
  read_only_row_ = new QWidget;
  read_only_row_->setObjectName(QStringLiteral("read_only_row"));
  auto* read_only = new QHBoxLayout(read_only_row_);
  read_only->setContentsMargins(0, 0, 0, 0);
  lbl_read_only_ = new QLabel;
  lbl_read_only_->setObjectName(QStringLiteral("lbl_read_only"));
  lbl_read_only_->setFont(ui_font(9, true));
  lbl_read_only_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  read_only->addWidget(lbl_read_only_, 1);
  auto* btn_check_lock = new QPushButton(QStringLiteral("🔄 もう一度確かめる"));
  btn_check_lock->setObjectName(QStringLiteral("btn_check_lock"));
  btn_check_lock->setFont(ui_font(9, true));
  connect(btn_check_lock, &QPushButton::clicked, this, [this] { emit lockCheckRequested(); });
  read_only->addWidget(btn_check_lock);
  // A hidden row takes no height, so the bar stays one row high while the data file is writable.
  read_only_row_->hide();
  rows->addWidget(read_only_row_);
}

void TopBar::show_read_only(const QString& line) {
  // Styled only when shown: a window that writes pays nothing for it.
  if (lbl_read_only_->styleSheet().isEmpty()) {
    lbl_read_only_->setStyleSheet(QStringLiteral(
        "QLabel { color: #7E5109; background: #FDEBD0; border-radius: 3px; padding: 2px 8px; }"));
  }
  lbl_read_only_->setText(line);
  lbl_read_only_->setAccessibleName(line);
  read_only_row_->show();
}

void TopBar::hide_read_only() { read_only_row_->hide(); }

// When this runs the box already shows the new choice while the session still holds the old term;
// that is what lets a refusal put the box back. Picking the same term again also comes through
// here.
void TopBar::on_term_activated() {
  if (!guard_.may_leave()) {
    // Programmatic: fires no handler.
    combo_term_->setCurrentText(session_.term());
    return;
  }
  // Set before the signal, so that those who hear termChosen read the new term from the session.
  session_.set_term(combo_term_->currentText());
  emit termChosen();
}

// Sizes run from 9 to 20, the same range load_config() accepts. At 20 a click does nothing: no
// signal and no write.
void TopBar::increase_font_size() {
  if (current_font_size_ < 20) {
    ++current_font_size_;
    apply_font_size();
    remember_font_size();
  }
}

void TopBar::decrease_font_size() {
  if (current_font_size_ > 9) {
    --current_font_size_;
    apply_font_size();
    remember_font_size();
  }
}

void TopBar::apply_font_size() { emit textSizeChanged(current_font_size_); }

void TopBar::remember_font_size() {
  // A preference, not the teacher's work: if the file cannot take it now, the size still applies
  // for this run.
  try {
    // Read back by load_config(), which falls back to 11 for anything that is not a number from 9
    // to 20.
    write_config(session_.data(), QStringLiteral("font_size"), QString::number(current_font_size_));
  } catch (const StoreError&) {
  }
}

void TopBar::show_closing_notice() {
  lbl_closing_notice_->show();
  // show() merely posts a layout request. Without the event loop it would not be handled, so the
  // label is given its place here before repaint() draws it.
  layout()->activate();
  repaint();
}

void TopBar::show_progress(int done, int total) {
  // The bar's range is 0 to 100, and QProgressBar ignores a value outside it.
  progressbar_->setValue(progress_percent(done, total));
  lbl_progress_->setText(progress_text(done, total));
}

void TopBar::show_school_year(int year, bool ended) {
  lbl_school_year_->setText(year_label(year));
  lbl_school_year_->setAccessibleName(QStringLiteral("データの年度: ") + year_label(year));
  lbl_year_notice_->setVisible(ended);
  // The old text may stay in the hidden label; it is written anew before the label is next shown.
  if (!ended) return;
  const QString words = year_label(year) + QStringLiteral("のデータです。新しい年度の準備は");
  // The words are escaped and the link is added after that, as escaping the whole would show the
  // tag as text.
  lbl_year_notice_->setText(words.toHtmlEscaped() +
                            QStringLiteral("<a href=\"new-year\">こちら</a>"));
  lbl_year_notice_->setToolTip(
      QStringLiteral("「⚙️ クラス・名簿のデータ管理・初期設定」タブの「🗂 "
                     "新しい年度を始める」を開きます。"));
  lbl_year_notice_->setAccessibleName(
      words + QStringLiteral("こちら（🗂 新しい年度を始める）"));
}

// An empty problem means there is nothing to warn about. Safe to call repeatedly, since each call
// sets both the warning and the spacer.
void TopBar::show_backup_status() {
  const QString problem = backup_problem();
  // The warning takes the bar's free width from the spacer while it is shown.
  spacer_->setVisible(problem.isEmpty());
  if (problem.isEmpty()) {
    lbl_backup_warning_->hide();
    lbl_backup_warning_->clear();
    return;
  }
  // The first sentence fits the bar; the tooltip has all of it.
  const QString reason =
      problem.section(QLatin1Char('\n'), 0, 0).section(QStringLiteral("。"), 0, 0);
  // For a problem "A。B" followed by a line "C", the first line is "A。B" and the part before "。" is
  // "A", so the bar shows "A" in the brackets.
  lbl_backup_warning_->setText(
      QStringLiteral("⚠️ バックアップを作成できません（") + reason +
      QStringLiteral("）"));
  lbl_backup_warning_->setToolTip(QStringLiteral("自動バックアップを作成できませんでした。\n") +
                                  problem);
  lbl_backup_warning_->setAccessibleName(lbl_backup_warning_->text());
  lbl_backup_warning_->show();
}

}  // namespace fumidori
