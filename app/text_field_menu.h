// One menu (copy, paste, select all) for the window's text fields, acting on the field it was
// opened on. Every other text field has no menu at all, not even the toolkit's own.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QMenu;
class QPoint;
class QWidget;

namespace fumidori {

class TextFieldMenu : public QObject {
  Q_OBJECT

 public:
  explicit TextFieldMenu(QWidget* window);
  // Gives each of `fields` the menu and takes it from the other text fields under `root`.
  void attach(QWidget* root, const QList<QWidget*>& fields);

  QMenu* menu() const { return context_menu_; }
  // The field the menu acts on (the one it was last opened on).
  QWidget* active_widget() const { return active_widget_; }
  void set_active_widget(QWidget* field) { active_widget_ = field; }

  void show_context_menu(QWidget* field, const QPoint& global_position);
  void menu_copy();
  void menu_paste();
  void menu_select_all();

 private:
  QMenu* context_menu_ = nullptr;
  QPointer<QWidget> active_widget_;
};

}  // namespace fumidori
