// " 📚 文例集の共有（CSVファイル） ": the stock phrases of one school type or of all written to a
// CSV file, and such files read into the library.
#pragma once

#include <QWidget>

class QComboBox;

namespace fumidori {

class Desktop;
class Session;

class PhraseSharingPanel : public QWidget {
  Q_OBJECT

 public:
  PhraseSharingPanel(Session& session, Desktop& desktop, QWidget* parent = nullptr);

  void export_phrases();
  void import_phrases();

 signals:
  // New phrases are in the library.
  void phrasesAdded();

 private:
  Session& session_;
  Desktop& desktop_;
  QComboBox* combo_phrase_scope_ = nullptr;
};

}  // namespace fumidori
