// The controls that write to the data file, switched off together while another program holds it.
// A panel hands each such control over once; whatever the panel later enables stays off until the
// file can be written again, and then comes back as the panel last left it.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QWidget;

namespace fumidori {

// The box of an action that would write while the data file is open to be read only.
inline const QString READ_ONLY_SAVE = QStringLiteral(
    "ほかのプログラムがデータファイルを使っているため、読み取り専用で開いています。"
    "保存や変更はできません。");

class WriteGate : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // A button, a field, a whole row: off while the file cannot be written. A text field (one with a
  // readOnly property) stays readable and copyable; it only takes no typing.
  void add(QWidget* control);
  void add(QAction* action);

  bool open() const { return open_; }
  void set_open(bool open);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void close_one(QObject* control);
  void open_one(QObject* control);

  bool open_ = true;
  bool applying_ = false;
  // What each control's panel last wanted while the gate was closed: enabled (or, for a text
  // field, writable).
  QHash<QObject*, bool> wanted_;
  QList<QPointer<QObject>> controls_;
};

}  // namespace fumidori
