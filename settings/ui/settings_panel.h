// The two settings of the master tab: the school's reference folder and the Gemini API key.
#pragma once

#include <QWidget>

class QLineEdit;

namespace fumidori {

class Desktop;
class Session;

class SettingsPanel : public QWidget {
  Q_OBJECT

 public:
  SettingsPanel(Session& session, Desktop& desktop, const QString& folder_path,
                const QString& api_key, QWidget* parent = nullptr);

  void select_folder_path();
  void save_api_key();

 signals:
  void folderChanged(const QString& folder_path);
  void apiKeyChanged(const QString& api_key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Session& session_;
  Desktop& desktop_;
  QLineEdit* entry_folder_path_ = nullptr;
  QLineEdit* entry_api_key_ = nullptr;
};

}  // namespace fumidori
