// The read-back of written workbooks through openpyxl. Its own file because the folder of the
// reader script is compiled in as an absolute path, which only this file is given.
#include "ExcelTestSupport.h"
#include "support/TestEnv.h"

namespace tltest {

// The JSON that read_workbook.py prints for path; fails the test when the reader fails.
QJsonObject ReadBack(const QString& path, int maxRows) {
  QProcess p;
  QStringList args{tltest::SourcePath(QStringLiteral("tests/excel/read_workbook.py")), path};
  if (maxRows > 0) args << QString::number(maxRows);
  // The distribution's interpreter, which python3-openpyxl installs for (a python3 earlier in
  // PATH may be another installation without it).
  const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
  p.start(python, args);
  p.waitForFinished(600000);
  const QByteArray out = p.readAllStandardOutput();
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(out).object();
}

}  // namespace tltest
