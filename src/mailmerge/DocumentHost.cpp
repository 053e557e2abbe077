/*
 * Holds a text document as a flat list of blocks (paragraphs, page breaks, tables) and moves that
 * list to and from OpenDocument text files or a map in memory. Reading streams styles.xml and then
 * content.xml out of the zip archive through expat, whose events drive one reader object that
 * turns elements into blocks. Writing goes the other way: Begin opens a temporary file, Write
 * appends the XML of a block, and Finish packs that file into an archive and puts it in the
 * target's place. NewDocumentHost picks the file or the memory kind from the path.
 */
#include "mailmerge/DocumentHost.h"

#include "shared/WorkFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <expat.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

namespace tl::mm {

DocumentHost::~DocumentHost() = default;

// Takes what follows the last slash, so "/home/a/letter.odt" gives "letter.odt"; a name without a
// slash is returned whole.
QString DocumentHost::Name() const {
  const qsizetype slash = fullName_.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? fullName_ : fullName_.mid(slash + 1);
}

// Flattens the blocks to plain text: a paragraph ends in a carriage return, a page break is a form
// feed, and a table row is its cells joined by tabs and ended like a paragraph. A two-cell row
// after "Hi" gives "Hi\rA\tB\r". Bold is lost.
QString DocumentHost::Text() const {
  QString out;
  for (const DocBlock& b : blocks_) {
    switch (b.kind) {
      case DocBlock::Kind::Paragraph: out += b.text + QLatin1Char('\r'); break;
      case DocBlock::Kind::PageBreak: out += QLatin1Char('\f'); break;
      case DocBlock::Kind::Table:
        for (const auto& row : b.rows) out += QStringList(row.begin(), row.end()).join(QLatin1Char('\t')) + QLatin1Char('\r');
        break;
    }
  }
  return out;
}

// The result is an index into blocks_, counting tables and page breaks too, so it can be handed to
// Fragment. Table text is not searched. A negative start counts as 0, and one past the end gives
// -1.
int DocumentHost::FindParagraph(const QString& text, int from) const {
  for (int i = std::max(0, from); i < static_cast<int>(blocks_.size()); ++i)
    if (blocks_[static_cast<size_t>(i)].kind == DocBlock::Kind::Paragraph &&
        blocks_[static_cast<size_t>(i)].text.contains(text, Qt::CaseInsensitive))
      return i;
  return -1;
}

void DocumentHost::AddTable(std::vector<std::vector<QString>> rows, bool boldHeading) {
  DocBlock b;
  b.kind = DocBlock::Kind::Table;
  b.rows = std::move(rows);
  b.boldHeading = boldHeading;
  blocks_.push_back(std::move(b));
}

// Copies the half-open range [first, last), clamped to the blocks there are: with 5 blocks, (-2,
// 9) gives all 5 and (3, 3) gives none.
DocFragment DocumentHost::Fragment(int first, int last) const {
  first = std::max(0, first);
  last = std::min(last, static_cast<int>(blocks_.size()));
  if (first >= last) return {};
  return DocFragment(blocks_.begin() + first, blocks_.begin() + last);
}

// An empty search text must return early, since it would match at the same place for ever. The
// search goes on behind each match in the source, so inserted text is not searched again:
// replacing "a" by "aa" in "xAa" gives "xaaaa" and ends.
QString ReplaceAllNoCase(const QString& text, const QString& find, const QString& value) {
  if (find.isEmpty() || !text.contains(find, Qt::CaseInsensitive)) return text;
  QString out;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = text.indexOf(find, from, Qt::CaseInsensitive);
    if (at < 0) break;
    out += QStringView(text).mid(from, at - from);
    out += value;
    from = at + find.size();
  }
  out += QStringView(text).mid(from);
  return out;
}

// ---- OdtDocument ----

bool OdtDocument::Open(const QString& path) {
  fullName_ = path;
  error_.clear();
  // Read into a local list so that a failed read leaves blocks_ as it was; fullName_ already holds
  // the new path by then.
  std::vector<DocBlock> read;
  if (!ReadOdtBlocks(path, read, error_)) return false;
  blocks_ = std::move(read);
  return true;
}

// The document takes the new name only after the write succeeded, so a failed save leaves it tied
// to its former path.
bool OdtDocument::SaveAs(const QString& path) {
  error_.clear();
  if (!WriteOdtBlocks(path, blocks_, error_)) return false;
  fullName_ = path;
  return true;
}

// Asks the disk at the time of the call; it does not tell whether the document was read.
bool OdtDocument::Exists() const { return !fullName_.isEmpty() && QFileInfo(fullName_).isFile(); }

// ---- MemoryDocument ----

std::map<QString, std::vector<DocBlock>>& MemoryDocument::Store() {
  // One map for all memory documents of the process, made on first use, so what one object saves
  // another can open by the same path.
  static std::map<QString, std::vector<DocBlock>> store;
  return store;
}

bool MemoryDocument::Open(const QString& path) {
  fullName_ = path;
  error_.clear();
  const auto it = Store().find(path);
  if (it == Store().end()) {
    error_ = QStringLiteral("No document named ") + path;
    return false;
  }
  blocks_ = it->second;
  return true;
}

bool MemoryDocument::SaveAs(const QString& path) {
  // The blocks are copied, here and in Open, so later edits stay private to this object until it
  // is saved again.
  Store()[path] = blocks_;
  fullName_ = path;
  return true;
}

bool MemoryDocument::Exists() const { return Store().count(fullName_) > 0; }

// Only chooses the kind; the caller still has to open or fill the document. The "mem:" prefix is
// matched by exact case, and it stays part of the key when the same path is passed to Open or
// SaveAs.
std::unique_ptr<DocumentHost> NewDocumentHost(const QString& path) {
  if (path.startsWith(QLatin1String("mem:"))) return std::make_unique<MemoryDocument>();
  return std::make_unique<OdtDocument>();
}

// ---- Reading .odt ----

namespace {

// Elements are matched by namespace URI, because a document is free to bind any prefix to it.
constexpr const char* kNsText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr const char* kNsTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr const char* kNsStyle = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr const char* kNsFo = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";
constexpr const char* kNsOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";

// An outside file may expand without bound: these stop the reader long before memory runs out.
constexpr qint64 kMaxContentBytes = 128LL * 1024 * 1024;
constexpr size_t kMaxBlocks = 2000000;
// Counted in UTF-16 units, 1,048,576 of them; a cell's text is held to the same limit.
constexpr qsizetype kMaxParagraphChars = 1 << 20;
// Counted afresh for each outermost table, not over the whole document.
constexpr size_t kMaxTableCells = 4000000;

// The parser joins namespace and local name with '|', as in
// "urn:oasis:names:tc:opendocument:xmlns:text:1.0|p". Once the first n characters match, the name
// is at least n long, so name[n] can be read.
bool IsName(const XML_Char* name, const char* ns, const char* local) {
  const size_t n = std::strlen(ns);
  return std::strncmp(name, ns, n) == 0 && name[n] == '|' && std::strcmp(name + n + 1, local) == 0;
}

// expat passes names and values alternating and ended by a null, hence the step of 2. The returned
// pointer belongs to the parser and holds only during the current start handler.
const XML_Char* Attr(const XML_Char** atts, const char* ns, const char* local) {
  for (int i = 0; atts[i]; i += 2)
    if (IsName(atts[i], ns, local)) return atts[i + 1];
  return nullptr;
}

// The traits of a style that the block list can express; other formatting is dropped on reading.
struct StyleFacts {
  bool breakBefore = false;
  bool breakAfter = false;
  bool bold = false;
};

// State of one document read. The same object serves both parts, so styles collected from
// styles.xml are still known when content.xml refers to them. Body events count only between the
// start and end of office:text.
struct OdtReader {
  std::vector<DocBlock>* out = nullptr;
  std::map<QString, StyleFacts> styles;
  QString error;
  XML_Parser parser = nullptr;

  // Styles being read.
  QString styleName;
  // Body state.
  bool inBody = false;
  int paraDepth = 0;     // nesting of text:p / text:h
  int tableDepth = 0;    // nesting of table:table
  int spanBoldDepth = 0; // bold spans open
  bool paraHasBoldSpan = false;
  QString para;
  StyleFacts paraStyle;
  bool heading = false;
  // Starts as true so that blanks at the start of a paragraph are dropped.
  bool lastWasSpace = true;
  DocBlock table;
  size_t cells = 0;
  bool inCell = false;
  int headingCells = 0;
  int boldHeadingCells = 0;

  // Keeps the first reason only. Stopping the parser makes XML_Parse return an error, which is how
  // ParsePart learns of it and picks up this text.
  void Fail(const QString& why) {
    if (error.isEmpty()) error = why;
    XML_StopParser(parser, XML_FALSE);
  }

  void Push(DocBlock b) {
    if (out->size() >= kMaxBlocks) return Fail(QStringLiteral("the document has too many paragraphs"));
    out->push_back(std::move(b));
  }

  // Adds text to the current cell or else to the open paragraph. With collapse, which character
  // data uses, a run of blanks and line ends becomes one space: "a \n b" gives "a b". lastWasSpace
  // outlives the call, so a run split over several pieces still collapses. Text made by elements
  // such as text:s is added as it is.
  void AddText(const QString& s, bool collapse) {
    if (paraDepth == 0 && !inCell) return;
    QString& target = (tableDepth > 0 && inCell) ? table.rows.back().back() : para;
    if (collapse) {
      for (QChar c : s) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
          if (lastWasSpace) continue;
          target += QLatin1Char(' ');
          lastWasSpace = true;
        } else {
          target += c;
          lastWasSpace = false;
        }
      }
    } else {
      target += s;
      lastWasSpace = s.endsWith(QLatin1Char(' '));
    }
    if (target.size() > kMaxParagraphChars) Fail(QStringLiteral("a paragraph of the document is too long"));
  }

  // Turns the collected text into blocks. An empty paragraph that carries a page break yields just
  // the break, so what the writer emits for a PageBreak comes back as one block. One bold span
  // makes the whole paragraph bold. keepStyle is set for a line break: the style then stays in
  // force for the rest, and a break after the paragraph waits for its real end.
  void EndParagraph(bool keepStyle) {
    const StyleFacts st = paraStyle;
    const bool bold = st.bold || heading || (paraHasBoldSpan && !para.isEmpty());
    if (st.breakBefore) Push(DocBlock::Break());
    if (!(para.isEmpty() && (st.breakBefore || st.breakAfter))) Push(DocBlock::Paragraph(para, bold));
    if (st.breakAfter && !keepStyle) Push(DocBlock::Break());
    para.clear();
    paraHasBoldSpan = false;
    lastWasSpace = true;
    if (keepStyle) paraStyle.breakBefore = false;  // a line break does not break the page again
  }

  void Start(const XML_Char* name, const XML_Char** atts) {
    if (IsName(name, kNsStyle, "style")) {
      const XML_Char* n = Attr(atts, kNsStyle, "name");
      // Stays set until the style element ends, so that the property elements inside know which
      // style they describe; a default style has no name and is passed over.
      styleName = n ? QString::fromUtf8(n) : QString();
      StyleFacts facts;
      // Only bold is inherited, and only from a parent that has been read already.
      if (const XML_Char* parent = Attr(atts, kNsStyle, "parent-style-name")) {
        const auto it = styles.find(QString::fromUtf8(parent));
        if (it != styles.end()) facts.bold = it->second.bold;
      }
      // A style of the same name read earlier is replaced, so the document's own definition in
      // content.xml wins over styles.xml.
      if (!styleName.isEmpty()) styles[styleName] = facts;
      return;
    }
    if (!styleName.isEmpty() && IsName(name, kNsStyle, "paragraph-properties")) {
      const XML_Char* before = Attr(atts, kNsFo, "break-before");
      const XML_Char* after = Attr(atts, kNsFo, "break-after");
      if (before && std::strcmp(before, "page") == 0) styles[styleName].breakBefore = true;
      if (after && std::strcmp(after, "page") == 0) styles[styleName].breakAfter = true;
      return;
    }
    if (!styleName.isEmpty() && IsName(name, kNsStyle, "text-properties")) {
      const XML_Char* w = Attr(atts, kNsFo, "font-weight");
      // A weight that is given but not in this list, such as "normal", clears bold inherited from
      // the parent.
      if (w) styles[styleName].bold = std::strcmp(w, "bold") == 0 || std::strcmp(w, "700") == 0 || std::strcmp(w, "800") == 0 ||
                                      std::strcmp(w, "900") == 0;
      return;
    }
    if (IsName(name, kNsOffice, "text")) {
      inBody = true;
      return;
    }
    if (!inBody) return;
    if (IsName(name, kNsTable, "table")) {
      // The increment has to come first in the condition, so that depth is counted even when the
      // table starts no block. Only an outermost table outside a paragraph starts one; the text of
      // a table nested in a cell joins that cell.
      if (++tableDepth == 1 && paraDepth == 0) {
        table = DocBlock();
        table.kind = DocBlock::Kind::Table;
        cells = 0;
        headingCells = 0;
        boldHeadingCells = 0;
      }
      return;
    }
    if (tableDepth == 1 && paraDepth == 0 && IsName(name, kNsTable, "table-row")) {
      table.rows.emplace_back();
      return;
    }
    // Covered cells, hidden under a merged neighbour, are kept as cells of their own so that later
    // columns do not shift.
    if (tableDepth == 1 && paraDepth == 0 &&
        (IsName(name, kNsTable, "table-cell") || IsName(name, kNsTable, "covered-table-cell"))) {
      // Guarantees a row for a cell that comes without one, since back() on an empty list is
      // undefined.
      if (table.rows.empty()) table.rows.emplace_back();
      if (++cells > kMaxTableCells) return Fail(QStringLiteral("a table of the document has too many cells"));
      table.rows.back().emplace_back();
      inCell = true;
      lastWasSpace = true;
      return;
    }
    const bool p = IsName(name, kNsText, "p");
    const bool h = IsName(name, kNsText, "h");
    if (p || h) {
      if (tableDepth > 0 && inCell) {
        // A table whose first row is set in bold has a heading row.
        if (tableDepth == 1 && paraDepth == 0 && table.rows.size() == 1) {
          const XML_Char* st = Attr(atts, kNsText, "style-name");
          const auto it = st ? styles.find(QString::fromUtf8(st)) : styles.end();
          const bool boldCell = it != styles.end() && it->second.bold;
          // Counts paragraphs of the first row, not cells, and settles the flag anew at each: 3
          // bold of 3 gives a heading row, 2 of 3 does not.
          headingCells += 1;
          boldHeadingCells += boldCell ? 1 : 0;
          table.boldHeading = headingCells == boldHeadingCells;
        }
        // Paragraphs of a cell are lines of the cell's text.
        if (!table.rows.back().back().isEmpty()) table.rows.back().back() += QLatin1Char('\n');
        lastWasSpace = true;
        // Depth is counted inside cells as well; End takes it back under the same inCell
        // condition.
        ++paraDepth;
        return;
      }
      // A paragraph in a table but outside a cell is not counted, and End likewise leaves the
      // depth alone for it.
      if (tableDepth > 0) return;
      // Only the outermost paragraph starts a block. One nested in it, as in a note or a frame,
      // adds its text to the outer one.
      if (++paraDepth == 1) {
        const XML_Char* st = Attr(atts, kNsText, "style-name");
        paraStyle = StyleFacts();
        if (st) {
          const auto it = styles.find(QString::fromUtf8(st));
          if (it != styles.end()) paraStyle = it->second;
        }
        heading = h;
        para.clear();
        paraHasBoldSpan = false;
        lastWasSpace = true;
      }
      return;
    }
    if (paraDepth == 0 && !inCell) return;
    if (IsName(name, kNsText, "span")) {
      const XML_Char* st = Attr(atts, kNsText, "style-name");
      if (st) {
        const auto it = styles.find(QString::fromUtf8(st));
        if (it != styles.end() && it->second.bold) paraHasBoldSpan = true;
      }
    } else if (IsName(name, kNsText, "s")) {
      const XML_Char* c = Attr(atts, kNsText, "c");
      // A missing or unreadable count means one space, and the cap keeps a huge number from
      // filling memory: "5000" gives 1000.
      const int n = c ? std::max(1, std::min(1000, std::atoi(c))) : 1;
      AddText(QString(n, QLatin1Char(' ')), false);
    } else if (IsName(name, kNsText, "tab")) {
      AddText(QStringLiteral("\t"), false);
    } else if (IsName(name, kNsText, "line-break")) {
      // In a plain paragraph a line break splits it into two blocks; in a cell or a nested
      // paragraph it stays a line end in the text. A paragraph block holding "a\nb" therefore
      // comes back from a file as two paragraphs.
      if (tableDepth > 0 || paraDepth != 1) AddText(QStringLiteral("\n"), false);
      else EndParagraph(true);
    }
  }

  void End(const XML_Char* name) {
    if (IsName(name, kNsStyle, "style")) {
      styleName.clear();
      return;
    }
    if (IsName(name, kNsOffice, "text")) {
      inBody = false;
      return;
    }
    if (!inBody) return;
    if (IsName(name, kNsTable, "table")) {
      // The same test as at the start tag, so a table is pushed just when it was begun as a block.
      if (tableDepth == 1 && paraDepth == 0) {
        Push(std::move(table));
        table = DocBlock();
      }
      tableDepth = std::max(0, tableDepth - 1);
      return;
    }
    // At depth 2 or more the cell belongs to a nested table, and the outer cell must stay open.
    if (tableDepth == 1 && (IsName(name, kNsTable, "table-cell") || IsName(name, kNsTable, "covered-table-cell"))) {
      inCell = false;
      return;
    }
    if (IsName(name, kNsText, "p") || IsName(name, kNsText, "h")) {
      if (tableDepth > 0) {
        if (inCell && paraDepth > 0) --paraDepth;
        return;
      }
      // Only the end of the outermost paragraph makes a block; nested ends just lower the depth.
      if (paraDepth == 1) EndParagraph(false);
      paraDepth = std::max(0, paraDepth - 1);
    }
  }
};

// expat calls plain functions, so these three pass each event to the reader given by
// XML_SetUserData.
void XMLCALL OdtStart(void* d, const XML_Char* name, const XML_Char** atts) { static_cast<OdtReader*>(d)->Start(name, atts); }
void XMLCALL OdtEnd(void* d, const XML_Char* name) { static_cast<OdtReader*>(d)->End(name); }
void XMLCALL OdtText(void* d, const XML_Char* s, int len) {
  // Each piece of text the parser hands over (after a tag or an entity) is decoded by itself:
  // QString::fromUtf8 would drop a U+FEFF at its start as a byte-order mark.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  static_cast<OdtReader*>(d)->AddText(decoder.decode(QByteArrayView(s, len)), true);
}

// Releases the archive on every way out of the reader. Discarding suits it, as nothing was
// changed.
struct ZipCloser {
  zip_t* z = nullptr;
  ~ZipCloser() {
    if (z) zip_discard(z);
  }
};

// Streams one part of the archive through the reader's parser.
bool ParsePart(zip_t* z, const char* part, OdtReader& reader, QString& error) {
  const zip_int64_t index = zip_name_locate(z, part, 0);
  // A missing part is no error here, which makes styles.xml optional; ReadOdtBlocks checks for
  // content.xml itself.
  if (index < 0) return true;
  zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
  if (!f) {
    error = QStringLiteral("the part %1 cannot be read: %2").arg(QLatin1String(part), QString::fromUtf8(zip_strerror(z)));
    return false;
  }
  // The separator must be the '|' that IsName looks for.
  XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
  reader.parser = parser;
  XML_SetUserData(parser, &reader);
  XML_SetElementHandler(parser, OdtStart, OdtEnd);
  XML_SetCharacterDataHandler(parser, OdtText);
  std::vector<char> block(64 * 1024);
  // Counts unpacked bytes, so a small archive that expands enormously is stopped too. The 128 MiB
  // are 2048 full blocks of 64 KiB; one byte more fails before it is parsed.
  qint64 total = 0;
  bool ok = true;
  for (;;) {
    const zip_int64_t got = zip_fread(f, block.data(), block.size());
    if (got < 0) {
      error = QStringLiteral("the part %1 cannot be read: %2").arg(QLatin1String(part), QString::fromUtf8(zip_file_strerror(f)));
      ok = false;
      break;
    }
    total += got;
    if (total > kMaxContentBytes) {
      error = QStringLiteral("the part %1 is too large").arg(QLatin1String(part));
      ok = false;
      break;
    }
    // A read of 0 bytes is the end of the part. It is still passed to the parser as the final
    // piece, because only then are unclosed elements reported.
    const bool last = got == 0;
    if (XML_Parse(parser, block.data(), static_cast<int>(got), last ? 1 : 0) == XML_STATUS_ERROR) {
      // A stop by Fail also arrives as a parse error, so the reader's own reason is preferred to
      // expat's message.
      if (!reader.error.isEmpty()) {
        error = reader.error;
      } else {
        error = QStringLiteral("the part %1 is not well-formed XML: %2 (line %3)")
                    .arg(QLatin1String(part), QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))))
                    .arg(XML_GetCurrentLineNumber(parser));
      }
      ok = false;
      break;
    }
    if (last) break;
  }
  XML_ParserFree(parser);
  reader.parser = nullptr;
  zip_fclose(f);
  return ok;
}

}  // namespace

// The caller gets the whole document or an empty list: blocks gathered before a failure are
// cleared again.
bool ReadOdtBlocks(const QString& path, std::vector<DocBlock>& out, QString& error) {
  out.clear();
  int code = 0;
  ZipCloser zip;
  zip.z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  if (!zip.z) {
    zip_error_t ze;
    // Without an archive object there is only a number, which libzip turns into text through a
    // temporary error object that must be released.
    zip_error_init_with_code(&ze, code);
    error = QStringLiteral("%1 is not an OpenDocument text file: %2").arg(path, QString::fromUtf8(zip_error_strerror(&ze)));
    zip_error_fini(&ze);
    return false;
  }
  // Has to be tested here, since ParsePart lets a missing part pass as success.
  if (zip_name_locate(zip.z, "content.xml", 0) < 0) {
    error = QStringLiteral("%1 is not an OpenDocument text file: it has no content.xml").arg(path);
    return false;
  }
  OdtReader reader;
  reader.out = &out;
  // Named styles first (a heading or bold paragraph style), then the document with its own.
  if (!ParsePart(zip.z, "styles.xml", reader, error)) {
    out.clear();
    return false;
  }
  // The reader is used a second time: body state starts closed, while the styles read so far are
  // kept on purpose.
  reader.inBody = false;
  if (!ParsePart(zip.z, "content.xml", reader, error)) {
    out.clear();
    return false;
  }
  return true;
}

// ---- Writing .odt ----

namespace {

// Opens office:text and leaves it open for the blocks; kContentTail closes the same elements in
// reverse order. The names TLBreak, TLBold and TLTable are the ones OdtStreamWriter::Write refers
// to.
const char kContentHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\">"
    "<office:automatic-styles>"
    // A page break is an empty paragraph, one point high, that ends its page.
    "<style:style style:name=\"TLBreak\" style:family=\"paragraph\"><style:paragraph-properties fo:break-after=\"page\"/>"
    "<style:text-properties fo:font-size=\"1pt\"/></style:style>"
    "<style:style style:name=\"TLBold\" style:family=\"paragraph\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
    // The line-item table: six inches wide, centred, without borders.
    "<style:style style:name=\"TLTable\" style:family=\"table\"><style:table-properties style:width=\"6in\" "
    "table:align=\"center\"/></style:style>"
    "</office:automatic-styles><office:body><office:text>\n";
const char kContentTail[] = "</office:text></office:body></office:document-content>\n";

// Has to name the parts Finish packs; a further part in the archive needs an entry here as well.
const char kManifest[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
    "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
    "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
    "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
    "</manifest:manifest>\n";

const char kStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\">"
    "<office:styles><style:default-style style:family=\"paragraph\"><style:text-properties style:font-name=\"DejaVu Sans\" "
    "fo:font-size=\"11pt\"/></style:default-style></office:styles>"
    "</office:document-styles>\n";

// Must equal the media type of the "/" entry in the manifest.
const char kMimeType[] = "application/vnd.oasis.opendocument.text";

// Text as ODF paragraph content: markup escaped, characters XML cannot carry dropped, runs of
// blanks, tabs and line ends written as the elements that keep them.
QByteArray OdfText(const QString& text) {
  QByteArray out;
  out.reserve(text.size() + 16);
  int spaces = 0;
  bool atStart = true;
  // Blanks are held back and written when the run ends. "a   b" becomes a, a plain blank, text:s
  // with a count of 2, then b; at the start all go into text:s, because readers drop leading
  // blanks.
  auto flushSpaces = [&]() {
    if (spaces == 0) return;
    // The first blank of a run is kept as a blank unless it starts the paragraph.
    int extra = spaces;
    if (!atStart) {
      out += ' ';
      --extra;
    }
    if (extra > 0) out += extra == 1 ? QByteArray("<text:s/>") : "<text:s text:c=\"" + QByteArray::number(extra) + "\"/>";
    spaces = 0;
  };
  // Working byte by byte is sound in UTF-8: bytes of longer characters are 0x80 and up, so they
  // match no case here. The unsigned cast keeps them from looking like values below 0x20.
  const QByteArray utf8 = text.toUtf8();
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      ++spaces;
      continue;
    }
    flushSpaces();
    atStart = false;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "<text:tab/>"; break;
      // Blanks after a line break are treated like blanks at the start of a paragraph.
      case '\n': out += "<text:line-break/>"; atStart = true; break;
      // Dropped, so that "\r\n" gives one line break.
      case '\r': break;
      default:
        if (c < 0x20) break;
        out += ch;
    }
  }
  flushSpaces();
  return out;
}

}  // namespace

// Lives from Begin to Finish; a null d_ means that no document is being written.
struct OdtStreamWriter::Impl {
  QString target;
  std::unique_ptr<QTemporaryFile> content;
  int tables = 0;
  bool failed = false;

  // The first short write sets failed and turns later calls into no-ops. Write reports nothing, so
  // the caller learns of it from Finish.
  void Put(const QByteArray& bytes) {
    if (failed) return;
    if (content->write(bytes) != bytes.size()) failed = true;
  }
};

OdtStreamWriter::OdtStreamWriter() = default;
// Defined here, where Impl is complete, as unique_ptr needs. Destroying a writer before Finish
// removes its temporary file and leaves the target untouched.
OdtStreamWriter::~OdtStreamWriter() = default;

bool OdtStreamWriter::IsOpen() const { return d_ != nullptr; }

// The body is collected in a temporary file, so a long document need not fit in memory. Beginning
// again while open drops the unfinished document.
bool OdtStreamWriter::Begin(const QString& path) {
  d_ = std::make_unique<Impl>();
  error_.clear();
  d_->target = path;
  d_->content = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tlmerge-XXXXXX.xml"));
  if (!d_->content->open()) {
    error_ = QStringLiteral("Unable to create temporary file: ") + d_->content->errorString();
    d_.reset();
    return false;
  }
  d_->Put(QByteArray(kContentHead));
  return true;
}

void OdtStreamWriter::Write(const DocBlock& b) {
  if (!d_) return;
  switch (b.kind) {
    case DocBlock::Kind::Paragraph:
      d_->Put(QByteArray(b.bold ? "<text:p text:style-name=\"TLBold\">" : "<text:p>") + OdfText(b.text) + "</text:p>\n");
      break;
    case DocBlock::Kind::PageBreak: d_->Put("<text:p text:style-name=\"TLBreak\"/>\n"); break;
    case DocBlock::Kind::Table: {
      size_t columns = 0;
      // The widest row sets the column count and shorter rows are filled up with empty cells: rows
      // of 3 and 2 cells give two rows of 3. A table without cells writes nothing.
      for (const auto& row : b.rows) columns = std::max(columns, row.size());
      if (columns == 0) break;
      QByteArray xml = "<table:table table:name=\"Table" + QByteArray::number(++d_->tables) +
                       "\" table:style-name=\"TLTable\"><table:table-column table:number-columns-repeated=\"" +
                       QByteArray::number(static_cast<qulonglong>(columns)) + "\"/>";
      for (size_t r = 0; r < b.rows.size(); ++r) {
        xml += "<table:table-row>";
        const bool bold = r == 0 && b.boldHeading;
        for (size_t c = 0; c < columns; ++c) {
          const QString cell = c < b.rows[r].size() ? b.rows[r][c] : QString();
          xml += "<table:table-cell office:value-type=\"string\">";
          // Each line of a cell becomes a paragraph, which the reader joins again with line ends.
          // An empty cell splits into one empty line and so still gets its paragraph.
          for (const QString& line : cell.split(QLatin1Char('\n')))
            xml += QByteArray(bold ? "<text:p text:style-name=\"TLBold\">" : "<text:p>") + OdfText(line) + "</text:p>";
          xml += "</table:table-cell>";
        }
        xml += "</table:table-row>";
      }
      xml += "</table:table>\n";
      d_->Put(xml);
      break;
    }
  }
}

// Taking d_ over closes the writer whatever the outcome, so a second call returns false, and the
// temporary file goes when d does.
bool OdtStreamWriter::Finish() {
  if (!d_) return false;
  std::unique_ptr<Impl> d = std::move(d_);
  d->Put(QByteArray(kContentTail));
  // The flush is needed because libzip reads the content back through the file's name, not through
  // this object.
  if (d->failed || !d->content->flush()) {
    error_ = QStringLiteral("Unable to write the document: ") + d->content->errorString();
    return false;
  }
  // The archive is made under a work name beside the target and renamed over it once whole
  // (shared/WorkFile.h).
  WorkFile part(d->target);
  if (!part.Open()) {
    error_ = part.FailureText();
    return false;
  }
  int code = 0;
  zip_t* z = zip_open(QFile::encodeName(part.Path()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) {
    error_ = part.FailureText();
    return false;
  }
  bool ok = true;
  auto addBuffer = [&](const char* name, const char* data, size_t size, bool store) {
    // The 0 tells libzip not to free the data. It is not copied either and must live until
    // zip_close, as these static arrays do.
    zip_source_t* src = zip_source_buffer(z, data, size, 0);
    const zip_int64_t at = src ? zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8) : -1;
    // A successful add hands the source to the archive; after a failed one it is still ours to
    // free.
    if (at < 0) {
      if (src) zip_source_free(src);
      ok = false;
      return;
    }
    if (store) zip_set_file_compression(z, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0);
  };
  // The media type goes first and uncompressed, so that the file is known by its first bytes.
  addBuffer("mimetype", kMimeType, std::strlen(kMimeType), true);
  addBuffer("META-INF/manifest.xml", kManifest, std::strlen(kManifest), false);
  addBuffer("styles.xml", kStyles, std::strlen(kStyles), false);
  // The file is read when the archive is closed, so d must stay alive until then. The length -1
  // means up to the end of the file.
  zip_source_t* body = zip_source_file(z, QFile::encodeName(d->content->fileName()).constData(), 0, -1);
  if (!body || zip_file_add(z, "content.xml", body, ZIP_FL_ENC_UTF_8) < 0) {
    if (body) zip_source_free(body);
    ok = false;
  }
  if (!ok) {
    error_ = QStringLiteral("Unable to write ") + d->target + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(z));
    zip_discard(z);
    return false;
  }
  // Compressing and writing happen in this call, so a full disk shows up here. After a failure the
  // archive is still open and has to be discarded.
  if (zip_close(z) != 0) {
    const int err = zip_error_code_system(zip_get_error(z));
    // Only a full disk or an exhausted quota is passed on by number; for other failures libzip's
    // own text is used unless DiskFullAt reports a full disk.
    part.NoteError(err == ENOSPC || err == EDQUOT ? err : 0);
    error_ = part.ErrorNumber() || DiskFullAt(QFileInfo(d->target).absolutePath())
                 ? part.FailureText()
                 : QStringLiteral("Unable to write ") + d->target + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(z));
    zip_discard(z);
    return false;
  }
  // Set on the work file before it is put in place, so the target appears with its final rights:
  // owner may write, others may read.
  QFile::setPermissions(part.Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ReadOther);
  if (!part.PutInPlace()) {
    error_ = part.FailureText();
    return false;
  }
  return true;
}

// Writes a whole list in one go; a failure while writing blocks surfaces at Finish.
bool WriteOdtBlocks(const QString& path, const std::vector<DocBlock>& blocks, QString& error) {
  OdtStreamWriter w;
  if (!w.Begin(path)) {
    error = w.ErrorText();
    return false;
  }
  for (const DocBlock& b : blocks) w.Write(b);
  if (!w.Finish()) {
    error = w.ErrorText();
    return false;
  }
  return true;
}

}  // namespace tl::mm
