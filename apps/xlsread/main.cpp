// xlsread: reads one legacy (.xls) workbook for the program, in a process of its own, so that a
// damaged file can end this process but never the program.
//
//   xlsread <workbook> <output>           the sheet list
//   xlsread <workbook> <output> <sheet>   the rows of one sheet (0-based)
//
// Exit code 0 when the output was written (it carries the workbook's own errors), 2 for wrong
// arguments or an output that cannot be written.

#include "LegacyWorkbookDump.h"

#include <QFile>
#include <QString>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const QString workbook = QFile::decodeName(argv[1]);
  QFile out(QFile::decodeName(argv[2]));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
  bool written = false;
  if (argc == 3) {
    written = tl::xlsread::DumpSheetList(workbook, out);
  } else {
    bool ok = false;
    const int index = QString::fromLocal8Bit(argv[3]).toInt(&ok);
    if (!ok) return 2;
    written = tl::xlsread::DumpSheet(workbook, index, out);
  }
  out.close();
  return written && out.error() == QFile::NoError ? 0 : 2;
}
