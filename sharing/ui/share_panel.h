// "👥 分担入力" beside the export buttons: "📤 分担入力用Excel" writes a workbook for another
// teacher to fill, "📥 分担入力を取り込む" merges it back; and, for the master tab,
// "📥 ほかの先生のデータファイルから取り込む".
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "domain/domain.h"
#include "sharing/shared_entry.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace fumidori {

class BackgroundWork;
class Desktop;
class OutsideCopy;
class OutsideReadLine;
class Session;
class UnsavedGuard;

class SharePanel : public QWidget {
  Q_OBJECT

 public:
  SharePanel(Session& session, Desktop& desktop, UnsavedGuard& guard, QWidget* parent = nullptr);

  // Opens the choice of term, subjects, classes and writer; its "📤 書き出す" writes the workbook.
  void open_share_export();
  void export_share_workbook(const QString& term, const QStringList& subjects,
                             const QList<ClassRow>& classes, const QString& writer);
  // Chooses a returned workbook, reads it off the window's thread (the seconds shown, a button
  // that stops it) and merges it.
  void import_share_workbook();
  bool importing() const;
  // Chooses another teacher's data file, takes it into a private copy and checks it, then asks
  // for the term and subjects and merges them. The reads run off the window's thread.
  void import_other_data_file();
  void merge_other_data_file(std::shared_ptr<OutsideCopy> copy, const QString& term,
                             const QStringList& subjects);
  // The line that shows a read of another teacher's file and its stop button; made by
  // other_file_button.
  OutsideReadLine* other_file_line();

 signals:
  // A returned workbook was read and its result told (also when it failed or was stopped).
  void importFinished();

 private:
  void merge_share_workbook(const SharedWorkbook& book);
  // The merge told in one box; every panel reads the remarks again.
  void finish_merge(const ShareMerge& merge);

  Session& session_;
  Desktop& desktop_;
  UnsavedGuard& guard_;
  QLabel* lbl_progress_ = nullptr;
  BackgroundWork* work_ = nullptr;
  OutsideReadLine* other_file_line_ = nullptr;
};

// The master tab's button for another teacher's data file, with the line of its read beside it.
QWidget* other_file_button(SharePanel* panel);

}  // namespace fumidori
