#include "app/startup.h"

#include "store/database.h"

namespace fumidori {

bool prepare_data_file(const DataFile& data, Desktop& desktop) {
  try {
    init_db(data);
    return true;
  } catch (const StartupError& e) {
    desktop.error(
        nullptr, QStringLiteral("起動エラー"),
        QStringLiteral("「%1」を作成または開くことができないため、プログラムを起動できません。\n\n"
                       "理由: %2\n\n"
                       "フォルダに書き込めるか、ほかのプログラムがファイルを使っていないかを"
                       "確かめてから、もう一度起動してください。")
            .arg(e.path(), e.reason()));
    return false;
  }
}

}  // namespace fumidori
