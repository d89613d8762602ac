/*
 * Edits the frame sizes of a FrameTable and keeps them as one settings row. Each change of a cell
 * runs save_frames, which reads the whole table again, puts back a size it refuses, and writes
 * JSON only when the result differs from frames_. frames_ stands for what is stored: it fills the
 * table, and it changes only after a write has succeeded, just before framesChanged is emitted.
 * Cells set by the code itself are set with the table's signals blocked, so that they do not start
 * another save.
 */
#include "editing/ui/frames_panel.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "domain/domain.h"
#include "store/connection.h"
#include "store/database.h"
#include "ui/desktop.h"
#include "ui/session.h"

namespace fumidori {

namespace {

// The upper limits are both checked by size_in and quoted in the warning, so the two stay in step.
constexpr int MAX_CHARS = 200;
constexpr int MAX_LINES = 100;

// Unscoped, so that the names serve as int column numbers. The order must match the header labels
// set in the constructor.
enum Column { SCHOOL, SUBJECT, CHARS, LINES };

// A size typed in the table: empty is 0, anything else must be a whole number in range.
std::optional<int> size_in(const QTableWidgetItem* item, int most) {
  const QString text = item ? item->text().trimmed() : QString();
  // 0 means "no size" and nullopt means "refused", so the caller can tell a blank cell from a bad
  // one. A typed 0 is refused below.
  if (text.isEmpty()) return 0;
  bool ok = false;
  // Full-width digits are what a Japanese input method gives.
  const int value = text.normalized(QString::NormalizationForm_KC).toInt(&ok);
  // For example "３５" is normalized to 35 and accepted; "35字" fails in toInt, and 201 with a limit
  // of 200 is out of range.
  if (!ok || value < 1 || value > most) return std::nullopt;
  return value;
}

}  // namespace

FrameTable report_card_frame_table() {
  FrameTable table{
      FRAMES_KEY,
      QStringLiteral("table_frames"),
      QStringLiteral("通知表の所見欄の枠"),
      QStringLiteral(
          "通知表の所見欄に入る字数と行数を、教科・領域ごとに入れてください（例: 35字 × 5行）。"
          "枠を入れた教科・領域では、所見の入力欄の下に使う行数が出ます。空欄は枠なしです。"
          "変更はすぐに保存されます。"),
      QStringLiteral("教科・領域"),
      {}};
  for (const QString& school : {SCHOOL_ELEMENTARY, SCHOOL_JUNIOR_HIGH}) {
    for (const QString& subject : subjects_for(school)) table.rows.append({school, subject});
  }
  return table;
}

// The frames in use are handed in by the caller; nothing is read from the data file here.
FramesPanel::FramesPanel(Session& session, Desktop& desktop, const Frames& frames, FrameTable table,
                         QWidget* parent)
    : QWidget(parent),
      session_(session),
      desktop_(desktop),
      table_(std::move(table)),
      frames_(frames) {
  // table_frames → frames_panel
  setObjectName(QString(table_.object_name).remove(QStringLiteral("table_")) +
                QStringLiteral("_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* intro = new QLabel(table_.intro);
  intro->setWordWrap(true);
  column->addWidget(intro);

  table_frames_ = new QTableWidget(0, 4);
  table_frames_->setObjectName(table_.object_name);
  session_.writes(table_frames_);
  table_frames_->setAccessibleName(table_.accessible_name);
  table_frames_->setHorizontalHeaderLabels(
      {QStringLiteral("校種"), table_.name_header, QStringLiteral("字数"), QStringLiteral("行数")});
  table_frames_->verticalHeader()->setVisible(false);
  table_frames_->setColumnWidth(SCHOOL, 80);
  table_frames_->setColumnWidth(SUBJECT, 240);
  table_frames_->setColumnWidth(CHARS, 70);
  table_frames_->horizontalHeader()->setStretchLastSection(true);
  table_frames_->setMinimumHeight(160);
  column->addWidget(table_frames_);
  load_frames_table();
  // Connected after the first fill. Later reloads run with this connection in place and rely on
  // the blocker in load_frames_table.
  connect(table_frames_, &QTableWidget::itemChanged, this, [this] { save_frames(); });
}

void FramesPanel::load_frames_table() {
  // Without the blocker the first setItem would run save_frames on a half-built table, and the
  // rows not yet filled would be saved as having no frame.
  const QSignalBlocker quiet(table_frames_);
  table_frames_->setRowCount(0);
  for (const auto& [school, subject] : table_.rows) {
    const int row = table_frames_->rowCount();
    table_frames_->insertRow(row);
    for (const auto& [at, text] : {std::pair{SCHOOL, school}, std::pair{SUBJECT, subject}}) {
      auto* item = new QTableWidgetItem(text);
      // Read-only because save_frames takes the school type and subject, the keys of the frame,
      // from the text of these cells.
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      table_frames_->setItem(row, at, item);
    }
    const Frame frame = frame_for(frames_, school, subject);
    // 0 is shown as an empty cell, which size_in reads back as 0, so loading and saving agree.
    table_frames_->setItem(
        row, CHARS, new QTableWidgetItem(frame.chars ? QString::number(frame.chars) : QString()));
    table_frames_->setItem(
        row, LINES, new QTableWidgetItem(frame.lines ? QString::number(frame.lines) : QString()));
  }
}

void FramesPanel::save_frames() {
  Frames frames;
  for (int row = 0; row < table_frames_->rowCount(); ++row) {
    const auto chars = size_in(table_frames_->item(row, CHARS), MAX_CHARS);
    const auto lines = size_in(table_frames_->item(row, LINES), MAX_LINES);
    if (!chars || !lines) {
      // The refused cell goes back to what is kept (empty where the row has no frame yet), so the
      // table never shows a size other than the one in use.
      const QSignalBlocker quiet(table_frames_);
      const Frame kept = frame_for(frames_, table_frames_->item(row, SCHOOL)->text(),
                                   table_frames_->item(row, SUBJECT)->text());
      const auto shown = [](int value) { return value ? QString::number(value) : QString(); };
      // Only the refused cell is put back: 250 typed over 35 becomes 35 again, and the other cell
      // of the row keeps its text.
      if (!chars) table_frames_->item(row, CHARS)->setText(shown(kept.chars));
      if (!lines) table_frames_->item(row, LINES)->setText(shown(kept.lines));
      desktop_.warning(this, QStringLiteral("注意"),
                       QStringLiteral("字数は 1〜%1、行数は 1〜%2 の数字で入れてください。")
                           .arg(MAX_CHARS)
                           .arg(MAX_LINES));
      return;
    }
    // A row with only one of the two is not a frame yet.
    if (*chars == 0 || *lines == 0) continue;
    // Reached only with both sizes set. Clearing one cell of a 35 × 5 row therefore leaves the
    // subject out of the new frames and removes its frame from the settings.
    frames[table_frames_->item(row, SCHOOL)->text()][table_frames_->item(row, SUBJECT)->text()] = {
        *chars, *lines};
  }
  // Typing 35 into an empty row ends here, as the row counts only once its lines are given too.
  if (frames == frames_) return;
  try {
    write_config(session_.data(), table_.key, frames_to_json(frames));
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("枠を保存できませんでした。"), e));
    load_frames_table();  // what is kept, not what could not be
    return;
  }
  frames_ = frames;
  emit framesChanged(frames_);
}

}  // namespace fumidori
