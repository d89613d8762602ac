// " 🔲 通知表の所見欄の枠（字数 × 行数） ": a frame per school type and subject, kept as one
// settings row at every change. An empty row is no frame. The record's fields have a table of the
// same kind.
#pragma once

#include <QList>
#include <QWidget>
#include <utility>

#include "editing/frames.h"

class QTableWidget;

namespace fumidori {

class Desktop;
class Session;

// What one table of frames holds and where it is kept.
struct FrameTable {
  QString key;          // the settings row
  QString object_name;  // of the table
  QString accessible_name;
  QString intro;
  QString name_header;                      // the second column's heading
  QList<std::pair<QString, QString>> rows;  // school type, subject or field
};
// The report card's: every subject of both school types, kept in FRAMES_KEY.
FrameTable report_card_frame_table();

class FramesPanel : public QWidget {
  Q_OBJECT

 public:
  FramesPanel(Session& session, Desktop& desktop, const Frames& frames, QWidget* parent = nullptr)
      : FramesPanel(session, desktop, frames, report_card_frame_table(), parent) {}
  FramesPanel(Session& session, Desktop& desktop, const Frames& frames, FrameTable table,
              QWidget* parent = nullptr);

  const Frames& frames() const { return frames_; }
  // Reads the table; a cell that is not a size is emptied after a box says so. Saves when the
  // frames changed.
  void save_frames();

 signals:
  void framesChanged(const fumidori::Frames& frames);

 private:
  void load_frames_table();

  Session& session_;
  Desktop& desktop_;
  FrameTable table_;
  Frames frames_;
  QTableWidget* table_frames_ = nullptr;
};

}  // namespace fumidori
