// The buttons at the end of the selector row: "🖨 印刷用PDF" (the chosen class's sheets for
// paper) and "📊 Excel出力" (the chosen term's workbook).
#pragma once

#include <QWidget>

#include "editing/frames.h"

namespace fumidori {

class Desktop;
class Session;

class ExportPanel : public QWidget {
  Q_OBJECT

 public:
  ExportPanel(Session& session, Desktop& desktop, const Frames& frames, QWidget* parent = nullptr);

  void export_to_excel();
  void export_to_pdf();
  // The frames the sheets print the remarks in.
  void set_frames(const Frames& frames) { frames_ = frames; }

 private:
  Session& session_;
  Desktop& desktop_;
  Frames frames_;
};

}  // namespace fumidori
