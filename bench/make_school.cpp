// Writes a school-sized data file into the current folder, for trying the program on realistic
// data.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "bench/school_generator.h"
#include "domain/domain.h"
#include "store/data_file.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const fumidori::DataFile data(QDir::currentPath());
  if (QFileInfo::exists(data.path())) {
    std::fprintf(stderr, "%s already exists here; run this in an empty folder.\n",
                 fumidori::DATA_FILE_NAME.toUtf8().constData());
    return 1;
  }
  fumidori::bench::generate_school(data);
  return 0;
}
