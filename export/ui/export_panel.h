// The button "📊 Excel出力" at the end of the selector row: the chosen term's workbook.
#pragma once

#include <QWidget>

namespace fumidori {

class Desktop;
class Session;

class ExportPanel : public QWidget {
  Q_OBJECT

 public:
  ExportPanel(Session& session, Desktop& desktop, QWidget* parent = nullptr);

  void export_to_excel();

 private:
  Session& session_;
  Desktop& desktop_;
};

}  // namespace fumidori
