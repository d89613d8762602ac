// "様式ファイル" on disk: the form as UTF-8 JSON, read bounded and whole or not at all. A school
// hands the file round, so every refusal names what is wrong in words the teacher can pass on.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "printing/form.h"

namespace fumidori {

inline const QString FORM_FORMAT_NAME = QStringLiteral("fumidori-form");

// Reading stays bounded whatever the file holds.
inline constexpr qint64 MAX_FORM_FILE_BYTES = 30LL * 1024 * 1024;
inline constexpr qint64 MAX_PICTURE_BYTES = 20LL * 1024 * 1024;
inline constexpr qint64 MAX_PICTURE_PIXELS = 100'000'000;
inline constexpr int MAX_FORM_FIELDS = 500;
inline constexpr double MIN_FIELD_SIZE_PT = 4;
inline constexpr double MAX_FIELD_SIZE_PT = 72;
// A frame larger than any card holds is a broken number, not a frame.
inline constexpr int MAX_FRAME_CHARS = 1000;
inline constexpr int MAX_FRAME_LINES = 1000;

// The names the file uses for the model's choices ("A4", "portrait", "remark", "distributed", …),
// and back; nothing for a name the file format does not have.
QString paper_name(PaperSize paper);
std::optional<PaperSize> paper_from_name(const QString& name);

// What is wrong with a form, as the box says it, or nothing when it can be printed and written:
// at most MAX_FORM_FIELDS fields, each box on the paper with a positive width and height, sizes
// from 4 to 72 pt with the smallest no larger than the size, a remark with its subject and term,
// a 要録 field with its record field, and a background that is a PNG or JPEG within the limits.
std::optional<QString> form_problem(const PrintForm& form);

// What is wrong with a background picture's bytes (not PNG or JPEG, over MAX_PICTURE_BYTES or
// MAX_PICTURE_PIXELS, a header that gives no size); read from the header alone, nothing decoded.
std::optional<QString> picture_problem(const QByteArray& bytes);

// The form as the file keeps it (indented UTF-8 JSON; the background, if any, inside as base64).
QByteArray form_to_json(const PrintForm& form);

struct FormRead {
  std::optional<PrintForm> form;  // none when the file is refused
  QString error;                  // why, for the box; empty when read
};
// Reads a form file's bytes. A background named as a file ("file") is read from
// `folder_for_pictures` (the form file's own folder) and kept inside the form; only a plain name
// of a file in that folder is taken.
FormRead form_from_json(const QByteArray& bytes, const QString& folder_for_pictures = {});

// The file read whole (at most MAX_FORM_FILE_BYTES) and then as above.
FormRead read_form_file(const QString& path);
// Writes the form under a temporary name beside `path`, flushed, then renamed over it: a failed
// write leaves any earlier file as it was. A form with a problem (form_problem) is not written.
// Why not, or nothing once written.
std::optional<QString> write_form_file(const PrintForm& form, const QString& path);

}  // namespace fumidori
