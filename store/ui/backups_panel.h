// The backup row of the settings group: open the backup folder, restore a copy, clean up old
// copies, and how many copies there are.
#pragma once

#include <QWidget>

class QLabel;

namespace fumidori {

class Desktop;
class OutsideReadLine;
class Session;
class UnsavedGuard;

class BackupsPanel : public QWidget {
  Q_OBJECT

 public:
  BackupsPanel(Session& session, Desktop& desktop, UnsavedGuard& guard, QWidget* parent = nullptr);

  void restore_from_backup();
  // "バックアップ: 12 件（3.4 MB）"
  void refresh_backup_summary();
  void prune_backups();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Session& session_;
  Desktop& desktop_;
  UnsavedGuard& guard_;
  QLabel* lbl_backup_summary_ = nullptr;
  OutsideReadLine* reading_ = nullptr;
};

}  // namespace fumidori
