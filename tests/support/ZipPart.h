#pragma once
// One member of a zip file (a written .xlsx workbook's part, say), read with libzip, so that no
// test depends on an unzip program being installed.
#include <QByteArray>
#include <QString>

namespace tltest {

// The bytes of member `part` of the zip file at path; empty when the file does not open or has no
// such member.
QByteArray ZipPart(const QString& path, const QString& part);

}  // namespace tltest
