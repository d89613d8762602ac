// " 📝 学校の表記ルール（配慮表現チェックに追加） ": the school's wording rules as a table kept as
// one settings row at every change, and CSV files to share the list between teachers.
#pragma once

#include <QList>
#include <QWidget>

#include "review/wording_rules.h"

class QTableWidget;

namespace fumidori {

class Desktop;
class Session;

class WordingRulesPanel : public QWidget {
  Q_OBJECT

 public:
  WordingRulesPanel(Session& session, Desktop& desktop, const QList<WordingRule>& rules,
                    QWidget* parent = nullptr);

  const QList<WordingRule>& rules() const { return rules_; }
  void load_wording_rules_table();
  void save_wording_rules();
  void import_wording_rules();
  void export_wording_rules();

 signals:
  // The rules the live check uses from now on.
  void rulesChanged(const QList<fumidori::WordingRule>& rules);

 private:
  Session& session_;
  Desktop& desktop_;
  QList<WordingRule> rules_;
  QTableWidget* table_wording_rules_ = nullptr;
};

}  // namespace fumidori
