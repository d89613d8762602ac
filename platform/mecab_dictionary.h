// Where the morphological analyser's dictionary (the IPA dictionary in UTF-8) lies.
#pragma once

#include <QString>

namespace fumidori {

// Linux: Debian's mecab-ipadic-utf8. Windows: the "dic" folder beside the program.
QString mecab_dictionary_folder();
// An empty settings file for the analyser (the null device), so that no system-wide one is read.
const char* mecab_no_settings_file();

}  // namespace fumidori
