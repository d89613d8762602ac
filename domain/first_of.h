// A box names the first few of a list that may run to thousands (rows not read, files not
// removed), then how many more: "ほか 12 件". Only the first ones are kept.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>

namespace fumidori {

class FirstOf {
 public:
  // `shown` items are kept; the rest are counted as `unit` ("件", "行").
  explicit FirstOf(int shown = 20, QString unit = QStringLiteral("件"))
      : shown_(shown), unit_(std::move(unit)) {}

  void add(const QString& item) {
    if (++count_ <= shown_) first_ << item;
  }
  void add(const QStringList& items) {
    for (const QString& item : items) add(item);
  }
  bool isEmpty() const { return count_ == 0; }
  qsizetype count() const { return count_; }

  // The first ones, then "ほか N 件" when there are more.
  QStringList items() const {
    QStringList shown = first_;
    if (count_ > first_.size())
      shown << QStringLiteral("ほか %L1 %2").arg(count_ - first_.size()).arg(unit_);
    return shown;
  }
  // One a line, each after "・" (the count of the rest on a line of its own).
  QString bulleted() const {
    if (isEmpty()) return {};
    QString text = QStringLiteral("・") + first_.join(QStringLiteral("\n・"));
    if (count_ > first_.size())
      text += QStringLiteral("\nほか %L1 %2").arg(count_ - first_.size()).arg(unit_);
    return text;
  }

 private:
  int shown_;
  QString unit_;
  QStringList first_;
  qsizetype count_ = 0;
};

}  // namespace fumidori
