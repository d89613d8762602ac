// The file system where Linux and Windows differ: paths for the standard library and C libraries,
// files only the user can read, writing through to the disk, and the system's own words for an
// error. Failures come back as the system's error code; the store puts them in the teacher's words.
#pragma once

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <system_error>

namespace fumidori {

// A path for std::filesystem and the C libraries' wide entry points: on Windows through UTF-16
// (the ANSI code page cannot hold every Japanese name), elsewhere in the file system's encoding.
std::filesystem::path fs_path(const QString& path);

// A file name for a C library that opens files itself: UTF-8 where it takes that to the wide API
// (libxlsxwriter on Windows), else the file system's encoding.
QByteArray c_library_path(const QString& path);
// A folder for a C library's scratch files that it opens through the ANSI code page on Windows:
// the system's temporary folder there (the library falls back to TMP, TEMP and the current folder
// when the name does not fit), `preferred` elsewhere.
QByteArray c_library_scratch_folder(const QString& preferred);

// Creates an empty file (or empties an existing one) that only its owner can read and write.
std::error_code create_private(const QString& path);
// Narrows an existing file to its owner (POSIX; Windows keeps the folder's access rules).
void make_private(const QString& path);

// Writes a file's data through to the disk.
std::error_code sync_file(const QString& path);
// Writes a folder's entries (after a rename) through to the disk, where the system allows it.
void sync_folder(const QString& path);
// Moves `from` over `to` so that the move survives a power cut (the caller flushed `from`).
std::error_code replace_file(const QString& from, const QString& to);

// The system's own text for an error, in the user's language.
QString system_words(const std::error_code& error);

}  // namespace fumidori
