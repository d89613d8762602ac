// Who is running what on this PC: enough to tell a lock left by a program that died from one held by
// a program still open.
#pragma once

#include <QString>
#include <QtGlobal>

namespace fumidori {

// Whether process `pid` is running and is a copy of the program named `program_file` (a file
// name such as "fumidori" or "fumidori.exe"): a number the system gave again to another program
// after ours ended does not count. When the system does not say which program a live process is,
// it counts as ours.
bool program_running(qint64 pid, const QString& program_file);

// The name the teacher signed in to this PC with; empty when the system does not say.
QString signed_in_user();

}  // namespace fumidori
