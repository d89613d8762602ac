/*
 * Lets a move go ahead at once when nothing is unsaved; otherwise the teacher's answer decides.
 */
#include "ui/unsaved_guard.h"

#include <QString>

#include "ui/desktop.h"

namespace fumidori {

bool UnsavedGuard::may_leave() const {
  return !changed_ ||
         desktop_.question(
             window_, QStringLiteral("確認"),
             QStringLiteral(
                 "所見が変更されていますが保存されていません。\n保存せずに移動しますか？"));
}

}  // namespace fumidori
