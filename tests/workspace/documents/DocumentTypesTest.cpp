// The document kinds read from the program data file's section "documents".

#include <gtest/gtest.h>

#include "workspace/documents/clsDocumentTypes.h"
#include "TestText.h"

namespace {

tl::clsDocumentTypes Types() {
  tl::clsDocumentTypes t;
  t.Load(Q(".htm$,htm,Web Page,htmdoc\r\n"
           ".doc$,doc,Word Document,doc\n"
           "^Report,rpt,Report,rep\n"
           "http://|https://,htm,Web Address,htmdoc\n"
           "three,fields,only\n"
           "a,b,c,d,e\n"
           "\t.xls$,xls,Excel Workbook,xls,\n"
           "*,file,Document,a\n"));
  return t;
}

TEST(DocumentTypes, RowsWithFourFieldsOnlyAreUsedInOrder) {
  const tl::clsDocumentTypes t = Types();
  // The lines with three and five fields are passed over; a comma at the very end adds no field.
  EXPECT_EQ(t.Count, 6);
}

TEST(DocumentTypes, PatternsMatchAsWritten) {
  const tl::clsDocumentTypes t = Types();
  struct Case {
    const char* doc;
    const char* type;
  } cases[] = {
      {"/data/page.htm", "htm"},        // a suffix, letter case counted
      {"/data/PAGE.HTM", "file"},       // ... so the upper-case name falls to "*"
      {"/data/Letter.doc", "doc"},
      {"Report 2026.pdf", "rpt"},       // a prefix
      {"/x/Report.pdf", "file"},        // the prefix is the name's beginning, not the file's
      {"HTTPS://example.org", "htm"},   // alternatives anywhere, any letter case
      {"/data/Book.xls", "xls"},        // a tab before the line, a comma after it
      {"/data/notes.txt", "file"},
      {"My Computer", "exp"},           // fixed names
      {"@home", "htm"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.DocumentType(Q(c.doc)), Q(c.type)) << c.doc;
}

TEST(DocumentTypes, IconAndDescriptionByTypeCode) {
  const tl::clsDocumentTypes t = Types();
  EXPECT_EQ(t.DocumentIcon(Q("doc")), Q("doc"));
  EXPECT_EQ(t.DocumentDesc(Q("xls")), Q("Excel Workbook"));
  EXPECT_EQ(t.DocumentIcon(Q("none")), Q("a"));
  EXPECT_EQ(t.DocumentDesc(Q("none")), QString());
}

TEST(DocumentTypes, WithoutRowsOnlyTheFixedNamesAreKnown) {
  tl::clsDocumentTypes t;
  t.Load(QString());
  EXPECT_EQ(t.Count, 0);
  EXPECT_EQ(t.DocumentType(Q("/a/b.doc")), QString());
  EXPECT_EQ(t.DocumentType(Q("My Computer")), Q("exp"));
}

}  // namespace
