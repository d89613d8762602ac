// The years row of the master tab: the file's year, "🗂 新しい年度を始める" (closing copy,
// then the new year in the same file) and "📚 これまでの年度" (the closing copies, read only).
#pragma once

#include <QList>
#include <QWidget>

#include "years/school_year.h"

class QLabel;
class QPushButton;

namespace fumidori {

class Desktop;
class Session;
class UnsavedGuard;

class YearPanel : public QWidget {
  Q_OBJECT

 public:
  YearPanel(Session& session, Desktop& desktop, UnsavedGuard& guard, QWidget* parent = nullptr);

  // Through the unsaved-change guard, opens the step's dialog (summary and class choices); its
  // "開始" runs start_new_year.
  void open_new_year_dialog();
  // The closing copy, then the new year: each failure says what stayed as it was. True when the
  // file is in the new year.
  bool start_new_year(const QList<ClassChoice>& choices);
  void open_past_years();
  void focus_new_year();

 private:
  void show_year();

  Session& session_;
  Desktop& desktop_;
  UnsavedGuard& guard_;
  QLabel* lbl_year_ = nullptr;
  QPushButton* btn_new_year_ = nullptr;
};

}  // namespace fumidori
