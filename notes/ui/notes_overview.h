// "📒 タネの一覧": the class's students with how many notes each has this term, per subject, fewest
// first; choosing one opens their notes. The notes' workbook and file read-in are here too.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <cstdint>

#include "notes/notes.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace fumidori {

class BackgroundWork;
class Desktop;
class Session;

class NotesOverview : public QDialog {
  Q_OBJECT

 public:
  NotesOverview(Session& session, Desktop& desktop, QWidget* parent = nullptr);

  void refresh();
  void export_notes();
  // Reads the chosen file off the window's thread (the seconds shown, a button stops it), then
  // keeps its notes.
  void import_notes_file();

 signals:
  void studentChosen(std::int64_t student_id);
  // Notes were read in from a file.
  void notesAdded();

 private:
  // A click on a count's heading: fewest of that column first; on the names, the roster's order.
  void order_by_column(int column);
  void fill_tree();
  void show_import(const NoteImport& result);

  Session& session_;
  Desktop& desktop_;
  QTreeWidget* tree_ = nullptr;
  QList<NoteCount> counts_;
  QStringList areas_;
  // The order chosen by a heading: the roster's, or fewest of a subject (of all when empty).
  bool by_roster_ = false;
  QString order_subject_;
  QLabel* lbl_progress_ = nullptr;
  QPushButton* btn_import_ = nullptr;
  QPushButton* btn_stop_ = nullptr;
  BackgroundWork* reading_ = nullptr;
};

}  // namespace fumidori
