// The documents of the mail merge: .odt files written and read back (by this program and by
// python's zipfile and XML parser), outside files as another word processor writes them, damaged
// files refused with a reason, and the in-memory kind.
#include "MailMergeTestSupport.h"
#include "OdtScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using tl::mm::DocBlock;

namespace {

// Flattens blocks to one string each, so a whole document compares in one assertion and a mismatch
// shows as text. A table with a bold heading and rows {"Invoice", "Amount"}, {"A-1", "$1,234.5"}
// becomes "T:!Invoice|Amount/A-1|$1,234.5". The separators are not escaped, so test cells that
// hold "|" or "/" would make two different tables look alike.
QStringList Describe(const std::vector<DocBlock>& blocks) {
  QStringList out;
  for (const DocBlock& b : blocks) {
    switch (b.kind) {
      case DocBlock::Kind::Paragraph: out << (b.bold ? QStringLiteral("B:") : QStringLiteral("P:")) + b.text; break;
      case DocBlock::Kind::PageBreak: out << QStringLiteral("BREAK"); break;
      case DocBlock::Kind::Table: {
        QStringList rows;
        for (const auto& r : b.rows) rows << QStringList(r.begin(), r.end()).join(QLatin1Char('|'));
        out << QStringLiteral("T:") + (b.boldHeading ? QStringLiteral("!") : QString()) + rows.join(QLatin1Char('/'));
        break;
      }
    }
  }
  return out;
}

// Puts the content that is easily lost on the way through XML into one document: leading and
// doubled blanks, markup characters, a tab, an empty paragraph, a line break inside a paragraph,
// and characters of two to four UTF-8 bytes.
std::vector<DocBlock> Sample() {
  std::vector<DocBlock> b = tltest::BlocksOf({QStringLiteral("*Statement for [Name]"), QStringLiteral("  two  blanks & <tags> \"q\""),
                                              QStringLiteral("a\ttab"), QStringLiteral(""), QStringLiteral("\f"),
                                              QStringLiteral("Line one\nline two"), QStringLiteral("Ünïcödé € 😀")});
  DocBlock t;
  t.kind = DocBlock::Kind::Table;
  t.boldHeading = true;
  t.rows = {{QStringLiteral("Invoice"), QStringLiteral("Amount")}, {QStringLiteral("A-1"), QStringLiteral("$1,234.5")}};
  // BlocksOf() gives seven blocks with the page break at index 4, so inserting there puts the
  // table between the empty paragraph and the break. Lines added earlier in the list would shift
  // that place and the expected lists in the round-trip test.
  b.insert(b.begin() + 4, t);
  return b;
}

}  // namespace

TEST(OdtDocument, WrittenFilesReadBackTheSameHereAndInPython) {
  const QString path = tltest::FreshDir(QStringLiteral("odt")) + QStringLiteral("/letter.odt");
  QString error;
  ASSERT_TRUE(tl::mm::WriteOdtBlocks(path, Sample(), error)) << error.toStdString();
  std::vector<DocBlock> back;
  ASSERT_TRUE(tl::mm::ReadOdtBlocks(path, back, error)) << error.toStdString();
  // Eight blocks are written but nine come back: "Line one\nline two" is one paragraph in memory,
  // and reading the file splits it at the line break into two.
  const QStringList expected{QStringLiteral("B:Statement for [Name]"),
                             QStringLiteral("P:  two  blanks & <tags> \"q\""),
                             QStringLiteral("P:a\ttab"),
                             QStringLiteral("P:"),
                             QStringLiteral("T:!Invoice|Amount/A-1|$1,234.5"),
                             QStringLiteral("BREAK"),
                             QStringLiteral("P:Line one"),
                             QStringLiteral("P:line two"),
                             QStringLiteral("P:Ünïcödé € 😀")};
  EXPECT_EQ(Describe(back), expected);
  bool ok = false;
  const QString py = tltest::RunPython(tltest::OdtReaderScript(), {path}, &ok);
  ASSERT_TRUE(ok) << py.toStdString();
  QStringList pyLines = py.split(QLatin1Char('\n'));
  // Output that ends with a newline leaves an empty last piece after the split. At most one is
  // dropped, so further empty lines would still fail the comparison.
  if (!pyLines.isEmpty() && pyLines.back().isEmpty()) pyLines.removeLast();
  // The one difference from the list above is "line two" without "P:". The script prints that
  // paragraph once with its line break inside, and the split at '\n' cuts it, which shows that the
  // file itself holds a single paragraph.
  const QStringList pyExpected{QStringLiteral("B:Statement for [Name]"),
                               QStringLiteral("P:  two  blanks & <tags> \"q\""),
                               QStringLiteral("P:a\ttab"),
                               QStringLiteral("P:"),
                               QStringLiteral("T:!Invoice|Amount/A-1|$1,234.5"),
                               QStringLiteral("BREAK"),
                               QStringLiteral("P:Line one"),
                               QStringLiteral("line two"),
                               QStringLiteral("P:Ünïcödé € 😀")};
  EXPECT_EQ(pyLines, pyExpected);
}

TEST(OdtDocument, ReadsWhatAnotherWordProcessorWrites) {
  // Bold and page breaks are not stated on the text itself here; the reader has to look them up by
  // style name: P1 breaks before its paragraph, P2 is a bold paragraph, T1 a bold span.
  const QByteArray styles =
      "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:paragraph-properties fo:break-before=\"page\"/></style:style>"
      "<style:style style:name=\"P2\" style:family=\"paragraph\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
      "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/></style:style>";
  // The newline and blanks after "Dear" must collapse to one blank as ODF text does, while the
  // text:s element stands for three real ones. The body also holds a soft page break, a cell of
  // two paragraphs and a cell covered by its neighbour.
  const QByteArray body =
      "<text:h text:outline-level=\"1\">Heading</text:h>"
      "<text:p>Dear\n   <text:span text:style-name=\"T1\">[Name]</text:span>,<text:s text:c=\"3\"/>end</text:p>"
      "<text:p text:style-name=\"P2\">Bold paragraph</text:p>"
      "<text:soft-page-break/>"
      "<table:table><table:table-column/><table:table-row><table:table-cell><text:p>a</text:p><text:p>b</text:p></table:table-cell>"
      "<table:covered-table-cell/></table:table-row></table:table>"
      "<text:p text:style-name=\"P1\">[Tallomir Mail Merge Configuration]</text:p>"
      "<text:p>x<text:line-break/>y</text:p>";
  const QString path = tltest::FreshDir(QStringLiteral("odt")) + QStringLiteral("/outside.odt");
  ASSERT_TRUE(tltest::PackZip(path, {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
                                     {QStringLiteral("content.xml"), tltest::OutsideContent(styles, body)}}));
  tl::mm::OdtDocument doc;
  ASSERT_TRUE(doc.Open(path)) << doc.ErrorText().toStdString();
  // A bold span is enough to make the whole "Dear" paragraph bold, and a heading counts as bold.
  // The soft page break gives no block, but the style P1 gives a BREAK of its own before the
  // paragraph. The covered cell stays as an empty second cell, hence the "|" after "a\nb".
  EXPECT_EQ(Describe(doc.Blocks()),
            (QStringList{QStringLiteral("B:Heading"), QStringLiteral("B:Dear [Name],   end"), QStringLiteral("B:Bold paragraph"),
                         QStringLiteral("T:a\nb|"), QStringLiteral("BREAK"),
                         QStringLiteral("P:[Tallomir Mail Merge Configuration]"), QStringLiteral("P:x"), QStringLiteral("P:y")}));
  // In the plain text a paragraph ends with "\r", a page break is a bare "\f", and a table row is
  // its cells parted by "\t" and closed by "\r". The row with cells "a\nb" and "" therefore reads
  // "a\nb\t\r".
  EXPECT_EQ(doc.Text(), QStringLiteral("Heading\rDear [Name],   end\rBold paragraph\ra\nb\t\r\f[Tallomir Mail Merge Configuration]\rx\ry\r"));
  // The search ignores case and returns an index into the blocks, so tables and breaks count too:
  // three paragraphs, the table and the break come first, which makes 5.
  EXPECT_EQ(doc.FindParagraph(QStringLiteral("[tallomir mail merge configuration]")), 5);
}

TEST(OdtDocument, KeepsAByteOrderMarkAfterATagOrAnEntity) {
  // The parser hands over text in pieces that start after a tag or an entity; each may begin
  // with U+FEFF, which is a character of the text.
  const QByteArray mark = "\xEF\xBB\xBF";
  // The mark stands after the paragraph's tag, after the span's tag and after the entity. It is
  // joined on as a separate byte array because "\xBF" directly followed by "a" in one literal
  // would be read as a single longer hex escape.
  const QByteArray body = "<text:p>" + mark + "a<text:span>" + mark + "b</text:span>&amp;" + mark + "c</text:p>";
  const QString path = tltest::FreshDir(QStringLiteral("odtbom")) + QStringLiteral("/bom.odt");
  ASSERT_TRUE(tltest::PackZip(path, {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
                                     {QStringLiteral("content.xml"), tltest::OutsideContent(QByteArray(), body)}}));
  tl::mm::OdtDocument doc;
  ASSERT_TRUE(doc.Open(path)) << doc.ErrorText().toStdString();
  const QString m(QChar(0xFEFF));
  EXPECT_EQ(doc.Text(), m + QStringLiteral("a") + m + QStringLiteral("b&") + m + QStringLiteral("c\r"));
}

TEST(OdtDocument, DamagedFilesAreRefusedWithAReason) {
  const QString dir = tltest::FreshDir(QStringLiteral("odt"));
  struct Case {
    const char* name;
    std::vector<std::pair<QString, QByteArray>> members;  // empty: not a zip at all
  };
  // The files fail at different depths: no archive, an archive without content.xml, XML whose
  // elements are never closed, and a prefix without a namespace declaration.
  const std::vector<Case> cases{
      {"not a zip", {}},
      {"no content", {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"}}},
      {"broken xml", {{QStringLiteral("content.xml"), "<office:document-content><unclosed>"}}},
      {"undeclared prefix", {{QStringLiteral("content.xml"), "<a:b/>"}}},
  };
  for (const Case& c : cases) {
    const QString path = dir + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".odt");
    if (c.members.empty()) tltest::WriteFile(path, "plain text, not an archive");
    else ASSERT_TRUE(tltest::PackZip(path, c.members));
    tl::mm::OdtDocument doc;
    // This block is the witness for the size check below: an Open() that cleared the document
    // before it had read the file would leave 0 blocks instead of 1.
    doc.Blocks().push_back(DocBlock::Paragraph(QStringLiteral("kept?")));
    EXPECT_FALSE(doc.Open(path)) << c.name;
    EXPECT_FALSE(doc.ErrorText().isEmpty()) << c.name;
    EXPECT_EQ(doc.Blocks().size(), 1u) << c.name << ": a failed open leaves the document as it was";
  }
  tl::mm::OdtDocument missing;
  EXPECT_FALSE(missing.Open(dir + QStringLiteral("/none.odt")));
  EXPECT_FALSE(missing.Exists());
}

TEST(OdtDocument, SavingReplacesTheFileOnlyWhenTheNewCopyIsWhole) {
  const QString dir = tltest::FreshDir(QStringLiteral("odt"));
  const QString path = dir + QStringLiteral("/doc.odt");
  tl::mm::OdtDocument doc;
  doc.Blocks() = tltest::BlocksOf({QStringLiteral("first")});
  ASSERT_TRUE(doc.SaveAs(path));
  EXPECT_TRUE(doc.Exists());
  // SaveAs() makes the path the document's own, so Name() and Exists() answer for it and the later
  // Save() needs no argument.
  EXPECT_EQ(doc.Name(), QStringLiteral("doc.odt"));
  doc.Blocks() = tltest::BlocksOf({QStringLiteral("second")});
  ASSERT_TRUE(doc.Save());
  // A second object reads the file, so the check is on what reached the disk and not on the blocks
  // still held by doc.
  tl::mm::OdtDocument again;
  ASSERT_TRUE(again.Open(path));
  EXPECT_EQ(again.Text(), QStringLiteral("second\r"));
  // A folder that does not exist: the save fails and leaves nothing behind.
  EXPECT_FALSE(doc.SaveAs(dir + QStringLiteral("/missing/doc.odt")));
  EXPECT_FALSE(doc.ErrorText().isEmpty());
  // Hidden files are listed too, so a working copy left behind under a dot name would show up
  // here.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("doc.odt")});
}

TEST(MemoryDocument, KeepsDocumentsByNameWithoutFiles) {
  // The store is shared by the whole process; without this an earlier document of the same name
  // would let the Open() below succeed.
  tl::mm::MemoryDocument::Store().erase(QStringLiteral("mem:a"));
  auto doc = tl::mm::NewDocumentHost(QStringLiteral("mem:a"));
  // Opening an unknown name fails, yet the host stays usable: the Save() below takes no name and
  // still stores the text under "mem:a", where the second host finds it.
  EXPECT_FALSE(doc->Open(QStringLiteral("mem:a")));
  EXPECT_FALSE(doc->Exists());
  doc->AddParagraph(QStringLiteral("hello"));
  ASSERT_TRUE(doc->Save());
  EXPECT_TRUE(doc->Exists());
  tl::mm::MemoryDocument other;
  ASSERT_TRUE(other.Open(QStringLiteral("mem:a")));
  EXPECT_EQ(other.Text(), QStringLiteral("hello\r"));
  // The name decides the kind of host: a path gives an OdtDocument. The host is a temporary, so
  // the cast pointer may be compared with null but not kept.
  EXPECT_NE(dynamic_cast<tl::mm::OdtDocument*>(tl::mm::NewDocumentHost(QStringLiteral("/x/y.odt")).get()), nullptr);
}

TEST(ReplaceAllNoCase, MatchesPlainTextInAnyCaseAndDoesNotRescan) {
  struct Case {
    const char* text;
    const char* find;
    const char* value;
    const char* expected;
  };
  // In the second row the value holds the search text twice; scanning it again would never come to
  // an end, so it has to be put in once. The last row shows that ".*" is matched as plain
  // characters and that an empty value deletes the match.
  const Case cases[] = {
      {"Dear [name], [NAME]!", "[Name]", "Ann", "Dear Ann, Ann!"},
      {"x[Name]y", "[Name]", "[Name][Name]", "x[Name][Name]y"},
      {"no placeholder", "[Name]", "Ann", "no placeholder"},
      {"[a.*]", "[a.*]", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tl::mm::ReplaceAllNoCase(QString::fromUtf8(c.text), QString::fromUtf8(c.find), QString::fromUtf8(c.value)),
              QString::fromUtf8(c.expected))
        << c.text;
}
