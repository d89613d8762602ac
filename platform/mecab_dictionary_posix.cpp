/*
 * Gives the analyser fixed system paths for its dictionary and empty settings.
 */
#include "platform/mecab_dictionary.h"

namespace fumidori {

QString mecab_dictionary_folder() { return QStringLiteral("/var/lib/mecab/dic/ipadic-utf8"); }

const char* mecab_no_settings_file() { return "/dev/null"; }

}  // namespace fumidori
