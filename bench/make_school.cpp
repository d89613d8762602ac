// Writes a school-sized data file into the current folder, for trying the program on realistic
// data.
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "bench/school_generator.h"
#include "domain/domain.h"
#include "store/data_file.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (QFileInfo::exists(fumidori::DB_FILE)) {
    std::fprintf(stderr, "%s already exists here; run this in an empty folder.\n",
                 fumidori::DB_FILE.toUtf8().constData());
    return 1;
  }
  fumidori::bench::generate_school();
  return 0;
}
