// A realistic school data file: 24 classes of 35 students, half elementary and half junior high,
// with every remark of the three terms filled with 150 to 250 characters of Japanese.
#pragma once

#include <QString>
#include <random>

#include "store/data_file.h"

namespace fumidori::bench {

struct SchoolSize {
  int classes = 24;
  int students_per_class = 35;
};

// A remark of 150 to 250 characters from the generator's phrases, as the school file holds.
QString full_remark(std::mt19937& random);

// Creates the data file (which must not exist yet) and fills it.
void generate_school(const DataFile& data, const SchoolSize& size = {});

}  // namespace fumidori::bench
