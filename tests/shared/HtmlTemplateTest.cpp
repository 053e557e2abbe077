/*
 * Checks how HTML page templates are read from disk, cut into named fragments, stripped of their
 * fragments block and filled with paragraph breaks or table rows. The checks compare whole results
 * exactly, line ends included, because the CR LF around a marker decides what is kept and what is
 * dropped. One wizard-like page serves several tests, while edge cases use small pages of their
 * own. Only the file-reading test touches the disk and the global program folder, which a scope
 * object puts back afterwards.
 */
#include "shared/HtmlTemplate.h"

#include "shared/AppGlobals.h"

#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "TestText.h"

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Points ProgramFolder at a scratch folder for the test's lifetime.
class ProgramFolderOverride {
 public:
  // The old value is copied in the initializer list, before the body overwrites the global. The
  // folder is taken as given, so the caller supplies the trailing slash.
  explicit ProgramFolderOverride(const QString& folder) : saved_(tl::ProgramFolder) { tl::ProgramFolder = folder; }
  // Runs on every way out of the scope, so later tests in the same process find the original
  // folder again.
  ~ProgramFolderOverride() { tl::ProgramFolder = saved_; }

 private:
  QString saved_;
};

// A page as the wizard pages are laid out: visible HTML, then the fragments block.
const char* kWizardPage =
    "<html><body>\r\n"
    "<table>%CatRows%</table>\r\n"
    "<!-- templates -->\r\n"
    "<!-- template CatRow -->\r\n"
    "<tr><td><p>%CatName%</td><td><P>%CatState%</td></tr>\r\n"
    "<!-- end template CatRow -->\r\n"
    "<!-- template CatRun -->\r\n"
    "<a href=\"tl.RunCategory.%CatName%\">Run</a>\r\n"
    "<!-- end template CatRun -->\r\n"
    "<!-- end templates -->\r\n"
    "</body></html>\r\n";

TEST(HtmlTemplate, ReadTemplateFileReadsDataFolderPageWithCrLfLines) {
  const QString prog = tltest::FreshDir(QStringLiteral("prog"));
  // Has to stay alive until the last ReadTemplateFile call below, since the folder reverts when it
  // goes out of scope.
  ProgramFolderOverride folder(prog + QLatin1Char('/'));
  // LF-only and unterminated last line: the reader hands back CR LF after every line.
  tltest::WriteFile(prog + QLatin1Char('/') + tl::DataSubFolder + QStringLiteral("Wizard.html"),
                    "<html>\n<body>caf\xc3\xa9</body>\n</html>");
  // The page is asked for without its .html extension. The two bytes c3 a9 come back as one
  // character, so the file is read as UTF-8.
  EXPECT_EQ(tl::ReadTemplateFile(QStringLiteral("Wizard")),
            Q("<html>\r\n<body>caf\u00e9</body>\r\n</html>\r\n"));
  // A page that does not exist gives empty text, not an error.
  EXPECT_EQ(tl::ReadTemplateFile(QStringLiteral("Missing")), QString());
}

TEST(HtmlTemplate, GetHtmlTemplateRawKeepsStartMarkerAndStopsBeforeEndMarker) {
  const QString page = Q(kWizardPage);
  EXPECT_EQ(tl::GetHtmlTemplate(page, QStringLiteral("CatRow"), false),
            Q("<!-- template CatRow -->\r\n<tr><td><p>%CatName%</td><td><P>%CatState%</td></tr>\r\n"));
  EXPECT_EQ(tl::GetHtmlTemplate(page, QStringLiteral("CatRun"), false),
            Q("<!-- template CatRun -->\r\n<a href=\"tl.RunCategory.%CatName%\">Run</a>\r\n"));
}

// Marker names match in any case, but the removal of paragraph tags does not: the first cell loses
// its <p>, the second keeps its <P>.
TEST(HtmlTemplate, GetHtmlTemplateCleanDropsMarkerLineAndLowerCaseParagraphTags) {
  EXPECT_EQ(tl::GetHtmlTemplate(Q(kWizardPage), QStringLiteral("CatRow"), true),
            Q("<tr><td>%CatName%</td><td><P>%CatState%</td></tr>\r\n"));
}

TEST(HtmlTemplate, GetHtmlTemplateFindsNamesInAnyCase) {
  const QString page = Q("x<!-- TEMPLATE CATROW -->\r\nrow\r\n<!-- End Template catrow -->y");
  EXPECT_EQ(tl::GetHtmlTemplate(page, QStringLiteral("CatRow"), true), Q("row\r\n"));
  // The marker comes back as the page spells it, not as the caller wrote the name; the x and y
  // outside the markers stay out.
  EXPECT_EQ(tl::GetHtmlTemplate(page, QStringLiteral("catRow"), false), Q("<!-- TEMPLATE CATROW -->\r\nrow\r\n"));
}

TEST(HtmlTemplate, GetHtmlTemplateGivesEmptyTextWhenMarkersAreMissingOrReversed) {
  struct Case {
    const char* page;
    const char* why;
  };
  // A marker matches only with single blanks and the whole name, so CatRow is not found as the
  // beginning of CatRowX.
  const Case cases[] = {
      {"<!-- end template CatRow -->\r\nrow\r\n<!-- template CatRow -->\r\n", "end before start"},
      {"<!-- template CatRow -->\r\nrow\r\n", "no end marker"},
      {"row\r\n<!-- end template CatRow -->", "no start marker"},
      {"<!--  template CatRow -->row<!-- end template CatRow -->", "two blanks before the name"},
      {"<!-- template CatRowX -->row<!-- end template CatRowX -->", "longer name"},
      {"", "empty page"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tl::GetHtmlTemplate(Q(c.page), QStringLiteral("CatRow"), false), QString()) << c.why;
}

TEST(HtmlTemplate, GetHtmlTemplateUsesFirstStartAndFirstEndMarker) {
  // A page that repeats a fragment: the second copy is never read.
  const QString page = Q("<!-- template A -->\r\none\r\n<!-- end template A -->\r\n"
                         "<!-- template A -->\r\ntwo\r\n<!-- end template A -->\r\n");
  EXPECT_EQ(tl::GetHtmlTemplate(page, QStringLiteral("A"), true), Q("one\r\n"));
}

// Without a CR LF there is no marker line to cut off, so the start marker stays in the result, yet
// the <p> is still removed.
TEST(HtmlTemplate, CleanFragmentWithoutLineBreakKeepsItsText) {
  EXPECT_EQ(tl::GetHtmlTemplate(Q("<!-- template A --><p>x<!-- end template A -->"), QStringLiteral("A"), true),
            Q("<!-- template A -->x"));
}

// The two characters are normally the CR LF behind the end marker, whose removal avoids an empty
// line. In the second case x and y are lost from "xyz", leaving "az".
TEST(HtmlTemplate, RemoveTemplatesBlockDropsBlockAndTwoCharactersAfterIt) {
  EXPECT_EQ(tl::RemoveTemplatesBlock(Q(kWizardPage)),
            Q("<html><body>\r\n<table>%CatRows%</table>\r\n</body></html>\r\n"));
  // The two characters go even when they are not a line break.
  EXPECT_EQ(tl::RemoveTemplatesBlock(Q("a<!-- Templates -->t<!-- END TEMPLATES -->xyz")), Q("az"));
  // Marker at the very end: nothing after it to drop.
  EXPECT_EQ(tl::RemoveTemplatesBlock(Q("a<!-- templates -->t<!-- end templates -->")), Q("a"));
}

TEST(HtmlTemplate, RemoveTemplatesBlockLeavesPageUnchangedWithoutAValidBlock) {
  const char* pages[] = {
      "<html>no block</html>",
      "<!-- templates -->only a start",
      "only an end<!-- end templates -->\r\n",
      "<!-- end templates -->\r\nreversed<!-- templates -->",
  };
  for (const char* p : pages) EXPECT_EQ(tl::RemoveTemplatesBlock(Q(p)), Q(p)) << p;
}

TEST(HtmlTemplate, ParagraphsToHtml) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Two or three CR LF in a row become <p> and one CR LF. A fourth is left over, so four give <p>
  // and two CR LF. A single break, or breaks of LF alone, stay as they are.
  const Case cases[] = {
      {"line one\r\nline two", "line one\r\nline two"},
      {"first\r\n\r\nsecond", "first<p>\r\nsecond"},
      {"first\r\n\r\n\r\nsecond", "first<p>\r\nsecond"},
      {"first\r\n\r\n\r\n\r\nsecond", "first<p>\r\n\r\nsecond"},
      {"a\r\n\r\nb\r\n\r\nc", "a<p>\r\nb<p>\r\nc"},
      {"lf only\n\nstays", "lf only\n\nstays"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tl::ParagraphsToHtml(tl::Variant(Q(c.in))), Q(c.out)) << c.in;
  EXPECT_EQ(tl::ParagraphsToHtml(tl::Variant::Null()), QString());
  EXPECT_EQ(tl::ParagraphsToHtml(tl::Variant()), QString());
}

// A 2-dimensional array with the given bounds, filled row by row from values.
tl::Variant Grid(int rows, int cols, const std::vector<tl::Variant>& values) {
  tl::Variant v = tl::Variant::MakeArray(0, 0);
  tl::VArray* a = v.MutableArray();
  // Both bounds are inclusive and start at 0, hence the + 1 in the item count. Row 0 and column 0
  // exist but keep empty text.
  a->bounds = {{0, rows}, {0, cols}};
  a->items.assign(static_cast<size_t>((rows + 1) * (cols + 1)), tl::Variant(QString()));
  size_t i = 0;
  // Items lie row by row, cols + 1 apart: in a 2 by 2 grid, cell (1,1) is item 4 and cell (2,2) is
  // item 8. values must hold at least rows * cols entries.
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) a->items[static_cast<size_t>(r * (cols + 1) + c)] = values[i++];
  return v;
}

TEST(HtmlTableRows, BuildsRowsWithBoldFirstRowAndNbspForEmptyCells) {
  const tl::Variant cells = Grid(2, 2, {Q("Name"), Q("Count"), Q("Orders"), Q("")});
  EXPECT_EQ(tl::HtmlTableRows(cells, Q("<td>%cell%</td>")),
            Q("<tr><td><b>Name</b></td><td><b>Count</b></td></tr>\r\n"
              "<tr><td>Orders</td><td>&nbsp;</td></tr>\r\n"));
}

// With two columns a row spans three items, so items 0 and 1 lie in row 0 and item 3 is column 0
// of row 1. None of their texts may show up in the output.
TEST(HtmlTableRows, ElementZeroIsNotUsedAndEveryPlaceholderIsFilled) {
  tl::Variant cells = Grid(1, 2, {Q("a"), tl::Variant(7)});
  tl::VArray* a = cells.MutableArray();
  a->items[0] = Q("row0col0");
  a->items[1] = Q("row0col1");
  a->items[3] = Q("row1col0");
  EXPECT_EQ(tl::HtmlTableRows(cells, Q("[%cell%|%cell%]")), Q("<tr>[<b>a</b>|<b>a</b>][<b>7</b>|<b>7</b>]</tr>\r\n"));
}

// Covers plain text, a one-dimensional array, and a two-dimensional one that has only the unused
// element (0,0).
TEST(HtmlTableRows, NonTableInputGivesEmptyText) {
  EXPECT_EQ(tl::HtmlTableRows(tl::Variant(Q("x")), Q("<td>%cell%</td>")), QString());
  EXPECT_EQ(tl::HtmlTableRows(tl::Variant::MakeArray(0, 3), Q("<td>%cell%</td>")), QString());
  EXPECT_EQ(tl::HtmlTableRows(Grid(0, 0, {}), Q("<td>%cell%</td>")), QString());
}

}  // namespace
