// A realistic school data file: 24 classes of 35 students, half elementary and half junior high,
// with every remark of the three terms filled with 150 to 250 characters of Japanese.
#pragma once

namespace fumidori::bench {

struct SchoolSize {
  int classes = 24;
  int students_per_class = 35;
};

// Creates DB_FILE in the working directory (which must not hold one yet) and fills it.
void generate_school(const SchoolSize& size = {});

}  // namespace fumidori::bench
