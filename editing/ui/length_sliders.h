// The target length of a remark: the row "最小文字数: ─── 120   最大文字数: ─── 250". It sits in
// the assistant's group; the editor's count line and the assistant's prompt read it from the
// session.
#pragma once

#include <QWidget>

class QSlider;

namespace fumidori {

class Session;

class LengthSliders : public QWidget {
  Q_OBJECT

 public:
  explicit LengthSliders(Session& session, QWidget* parent = nullptr);

  // The minimum never passes the maximum: the other slider follows.
  void control_min_scale();
  void control_max_scale();

 private:
  Session& session_;
  QSlider* scale_min_len_ = nullptr;
  QSlider* scale_max_len_ = nullptr;
};

}  // namespace fumidori
