// The settings rows the window starts with.
#pragma once

#include <QList>
#include <QString>

#include "editing/frames.h"
#include "review/wording_rules.h"

namespace fumidori {

class DataFile;

struct StoredSettings {
  QString folder_path;
  // As the row holds it (protected); opened where it is first needed.
  QString stored_api_key;
  // The school's own wording rules, checked after the listed expressions.
  QList<WordingRule> wording_rules;
  // The report card's frames per school type and subject.
  Frames frames;
  // The cumulative record's frames per school type and field.
  Frames record_frames;
  // The text size the teacher chose last time; 11 when there is none or it is not a size.
  int font_size = 11;
};

// Never throws: a row that cannot be read starts empty and can be entered again.
StoredSettings load_config(const DataFile& data);

}  // namespace fumidori
