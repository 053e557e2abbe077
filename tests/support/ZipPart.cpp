/*
 * Copies one archive member into memory through libzip, in chunks of up to 65536 bytes.
 */
#include "ZipPart.h"

#include <QFile>

#include <zip.h>

namespace tltest {

QByteArray ZipPart(const QString& path, const QString& part) {
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!archive) return {};
  QByteArray bytes;
  if (zip_file_t* member = zip_fopen(archive, part.toUtf8().constData(), 0)) {
    char buffer[65536];
    zip_int64_t n = 0;
    while ((n = zip_fread(member, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<qsizetype>(n));
    zip_fclose(member);
  }
  // Discarding frees the archive without writing to it, so unlike zip_close it returns no failure
  // to handle.
  zip_discard(archive);
  return bytes;
}

}  // namespace tltest
