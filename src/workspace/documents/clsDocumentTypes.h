#pragma once
// What kind of document a name is: a short type code ("tbl", "htm", "exp", "doc", "xls" ...), the
// icon key shown for it and a description, read once from the section "documents" of the
// program data file. Each line there holds four comma-separated fields: pattern, type code,
// description, icon key. A pattern ending in "$" tests the end of the name (letter case counts),
// one beginning with "^" its beginning, one holding "|" any of up to eight alternatives anywhere
// in the name (letter case ignored), and "*" matches every name; the first matching line wins.
// "My Computer" is always "exp" and "@home" always "htm".
//
// The program holds one, oDocumentTypes, made on first use by DocumentTypes().

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tl {

class clsDocumentTypes {
 public:
  clsDocumentTypes() = default;
  // Reads the rows from the text of the section "documents" (one row per line).
  void Load(const QString& sectionText);

  int Count = 0;
  QString DocumentType(const QString& Doc) const;
  // The icon key of the first row of type code dType; "a" when none.
  QString DocumentIcon(const QString& dType) const;
  // The description of the first row of type code dType; empty when none.
  QString DocumentDesc(const QString& dType) const;

 private:
  static bool Matches(const QString& pattern, const QString& doc);
  std::vector<QString> patterns_, types_, descriptions_, icons_;
};

// The program's document types: oDocumentTypes, loaded from the program data file the first time
// it is asked for.
clsDocumentTypes& DocumentTypes();

}  // namespace tl
