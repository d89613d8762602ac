// "📒 タネの一覧": the class's students with how many notes each has this term, per subject, fewest
// first; choosing one opens their notes. The notes' workbook and file read-in are here too.
#pragma once

#include <QDialog>
#include <cstdint>

#include "notes/notes.h"

class QTreeWidget;

namespace fumidori {

class Desktop;
class Session;

class NotesOverview : public QDialog {
  Q_OBJECT

 public:
  NotesOverview(Session& session, Desktop& desktop, QWidget* parent = nullptr);

  void refresh();
  void export_notes();
  void import_notes_file();

 signals:
  void studentChosen(std::int64_t student_id);
  // Notes were read in from a file.
  void notesAdded();

 private:
  Session& session_;
  Desktop& desktop_;
  QTreeWidget* tree_ = nullptr;
};

}  // namespace fumidori
