// Where a school's machine-wide settings live: a folder of the system that only an administrator
// can write to, the same for every user and wherever the program itself was copied.
#pragma once

#include <QString>

namespace fumidori {

// The full path of `file_name` in that folder (Linux: /etc/fumidori/; Windows:
// %ProgramData%\Fumidori\); empty when the system does not say where it is.
QString machine_policy_file(const QString& file_name);

}  // namespace fumidori
