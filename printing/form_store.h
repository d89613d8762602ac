// The forms in use, kept in the data file so that every teacher of the file prints from the same
// ones. Each row holds the whole form file's text, picture included.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "printing/form.h"
#include "store/data_file.h"

namespace fumidori {

struct StoredForm {
  std::int64_t id = 0;
  QString name;
  QDateTime updated_at;  // UTC
  // The form, or none with `error` saying why its row no longer reads.
  std::optional<PrintForm> form;
  QString error;
};

// The kept forms by name (then by id). A data file without the table (older, or none kept yet),
// read-only or not, gives none. Throws StoreError.
QList<StoredForm> stored_forms(const DataFile& data);
// Keeps the form under its name: a new row when `id` is 0, else that row replaced (a new row
// again when it was deleted meanwhile, so nothing is lost). The table is made at the first save.
// Returns the row's id. Check form_problem first: a form that would not read back is still kept,
// and listed with its error. Throws StoreError.
std::int64_t save_form(const DataFile& data, const PrintForm& form, std::int64_t id = 0);
// Throws StoreError.
void delete_form(const DataFile& data, std::int64_t id);

}  // namespace fumidori
