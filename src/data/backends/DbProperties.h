#pragma once
// The per-database properties file: options that belong to one database rather than to the
// program (which objects the table lists show, read-only protection, audit trail, start-up SQL,
// schema qualifier, saved user name and password), kept as "name=value" lines in a small text
// file that goes with the database.
//
// Where the file lives:
//  - a connection string: "Properties.txt" in the folder of the user data folder DataFolderName
//    names (server, port, database and user; never the password), where Init first takes in a
//    folder an older release named after the whole string;
//  - a database file or a ".udl" data link: the file's own name followed by ".Properties.txt",
//    beside it.
//
// At most 25 lines are held; lines past the 25th of an existing file are dropped at the next
// write. Names compare with letter case and run to the first "="; nothing is trimmed. Every
// value is stored as text and only a reader that asks for a number converts it.
//
// No member reports a failure: a missing or unreadable file holds no lines, and a file that
// cannot be written is skipped; the properties then last only as long as the object.

#include "shared/Variant.h"

#include <QString>

#include <vector>

namespace tl {

class clsDBProperties {
 public:
  // Most property lines one file holds.
  static constexpr int kMaxLines = 25;

  clsDBProperties();

  // Chooses the file for db and reads it afresh, discarding whatever was held.
  void Init(const QString& db);

  // Writes the held lines back, replacing the file. Nothing is written when no line is held (so
  // reading a database without a properties file never creates one) nor for the program's
  // language database.
  void Finit();

  // Set before Finit when the file holds a secret (a saved password): the file is then readable
  // and writable by its owner only, from before the new lines are written.
  bool bOwnerOnly = false;

  // Replaces the property's line in place, or appends "propName=value" after the held lines;
  // with 25 lines held a new name is not stored. A line break in the value would split the
  // property over two lines of the file, so each one is stored as a blank.
  void SetPropertyValue(const QString& propName, const Variant& propValue);

  // The text after the first "=" of the property's line, or its leading number (blanks skipped,
  // 0 when there is none) when bIsNumeric. Default, unchanged and not converted, when no line
  // has that name.
  Variant GetPropertyValue(const QString& propName, const Variant& Default, bool bIsNumeric = false) const;

 private:
  // 1-based index of the first held line whose name is propName; 0 when none.
  int FindProperty(const QString& propName) const;

  int lineCount_ = 0;
  std::vector<QString> lines_;  // lines_[1..kMaxLines]; lines_[0] unused
  QString db_;
  QString filePath_;
  QString folder_;
};

}  // namespace tl
