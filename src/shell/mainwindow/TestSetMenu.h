#pragma once
// The entries of the main window's test-set menu: the test-set databases shipped in the folder
// "TestSets" of the program folder. A test-set database is a file whose name ends in
// "TestSets.db" (or, as older installations name them, "TestSets.mdb"), letter case ignored, with
// at least one character before that ending; the part before it is the database's display name.

#include <QString>
#include <QVector>

#include <functional>

namespace tl {

struct TestSetMenuEntry {
  QString caption;  // display name without trailing blanks + " Test Sets" (message 1211)
  QString tag;      // the file name (no folder)
};

// The databases of programFolder/TestSets in name order (letter case ignored), one entry each;
// empty when there are none or the folder is missing.
QVector<TestSetMenuEntry> TestSetMenuEntries(const QString& programFolder);
// The same for the databases of one folder.
QVector<TestSetMenuEntry> TestSetMenuEntriesIn(const QString& folder);

// The folder the menu lists: the program folder's "TestSets" unless a source is installed. The
// program installs the user's own test-set folder (the program folder is read-only once
// installed), which the source fills with the shipped databases on first use. Returns the
// previous source.
using TestSetFolderSource = std::function<QString()>;
TestSetFolderSource SetTestSetFolderSource(TestSetFolderSource source);
QString TestSetMenuFolder();

}  // namespace tl
