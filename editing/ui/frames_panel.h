// " 🔲 通知表の所見欄の枠（字数 × 行数） ": a frame per school type and subject, kept as one
// settings row at every change. An empty row is no frame.
#pragma once

#include <QWidget>

#include "editing/frames.h"

class QTableWidget;

namespace fumidori {

class Desktop;
class Session;

class FramesPanel : public QWidget {
  Q_OBJECT

 public:
  FramesPanel(Session& session, Desktop& desktop, const Frames& frames, QWidget* parent = nullptr);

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
  Frames frames_;
  QTableWidget* table_frames_ = nullptr;
};

}  // namespace fumidori
