#pragma once
// The entries of the main window's test-set menu: the test-set databases shipped in the folder
// "TestSets" of the program folder. A test-set database is a file whose name ends in
// "TestSets.db" (or, as older installations name them, "TestSets.mdb"), letter case ignored, with
// at least one character before that ending; the part before it is the database's display name.

#include <QString>
#include <QVector>

namespace tl {

struct TestSetMenuEntry {
  QString caption;  // display name without trailing blanks + " Test Sets" (message 1211)
  QString tag;      // the file name (no folder)
};

// The databases of programFolder/TestSets in name order (letter case ignored), one entry each;
// empty when there are none or the folder is missing.
QVector<TestSetMenuEntry> TestSetMenuEntries(const QString& programFolder);

}  // namespace tl
