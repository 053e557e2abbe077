/*
 * Opens an Excel workbook, picks a reading path by the file's first bytes, and hands a sheet's
 * rows to a callback as vectors of Variants. WorkbookReader checks indexes and row order and words
 * the errors; a Source behind it does the reading. OpenXmlSource streams XML parts out of a zip
 * archive, while BiffSource runs a separate program and decodes the scratch file it writes. Open
 * loads the sheet names and, for XML workbooks, the shared strings and date styles that later
 * ReadSheet calls depend on. Cells are read on demand, one pass per ReadSheet call, and are not
 * kept here.
 */
#include "data/ado/WorkbookReader.h"

#include "data/ado/LegacyWorkbookStream.h"
#include "shared/BuildTree.h"

#include <QStringDecoder>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QCoreApplication>
#include <QDataStream>
#include <QProcess>
#include <QTemporaryFile>

#include <expat.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace tl {

// Texts in the XML parts escape characters XML cannot carry as "_xHHHH_" (and a literal
// "_x" sequence as "_x005F_x..."). Exactly four hex digits: "_x+041_" or "_x 41_" is text.
QString DecodeWorkbookEscapes(const QString& s) {
  // Most texts hold no escape, so they return unchanged without a character-by-character copy.
  if (!s.contains(QLatin1String("_x"))) return s;
  auto hex = [](QChar c) -> int {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
  };
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size();) {
    // An escape is seven characters, so the closing underscore sits at i + 6 and must still lie
    // inside the text.
    if (s[i] == QLatin1Char('_') && i + 6 < s.size() && s[i + 1] == QLatin1Char('x') && s[i + 6] == QLatin1Char('_')) {
      int code = 0;
      bool ok = true;
      for (qsizetype k = i + 2; k < i + 6 && ok; ++k) {
        const int h = hex(s[k]);
        ok = h >= 0;
        code = code * 16 + h;
      }
      if (ok) {
        // The result is not scanned again, which is what makes the escaped underscore work:
        // "_x005F_x0041_" gives "_" for the first seven characters, then "x0041_" is copied as it
        // stands, so the value is the literal text "_x0041_". A character outside the 16-bit range
        // needs two escapes, one per UTF-16 unit.
        out += QChar(static_cast<char16_t>(code));
        i += 7;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Shared helpers

WorkbookFormat WorkbookFormatOf(const QString& path) {
  // No name is no file (the file engine would say so on the error stream).
  if (path.isEmpty()) return WorkbookFormat::Unknown;
  // The content decides, not the extension. A zip archive of any kind counts as OpenXml here;
  // whether it holds a workbook is found out later by OpenXmlSource::Open.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return WorkbookFormat::Unknown;
  const QByteArray head = f.read(8);
  if (head.startsWith(QByteArray("PK\x03\x04", 4))) return WorkbookFormat::OpenXml;
  if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return WorkbookFormat::Biff;
  return WorkbookFormat::Unknown;
}

// Turns a cell's day number into an OLE date, where day 0 is 1899-12-30. In the 1900 system,
// serial 1 is 1900-01-01, which is OLE day 2, hence the + 1 below 60. The format counts a 29
// February 1900 that never existed as serial 60, so from 61 (1 March 1900) both counts agree.
// Serials 59 and 60 both give OLE day 60, 28 February.
double OleDateFromWorkbookSerial(double serial, bool date1904) {
  // A time of day has no day part in either system; shifting it would turn 12:00 into a date.
  if (serial >= 0 && serial < 1) return serial;
  if (date1904) return serial + 1462;  // 1904-01-01 is OLE day 1462
  if (serial < 60) return serial + 1;
  return serial;
}

// The inverse for the 1900 system only: OLE day 2 gives serial 1, and 60 gives 59. Negative dates
// and those from 1 up to 2 lie before the format's first day and give no value, so callers must
// handle nullopt.
std::optional<double> WorkbookSerialFromOleDate(double oleDate) {
  if (oleDate >= 0 && oleDate < 1) return oleDate;  // a time of day
  if (oleDate >= 61) return oleDate;
  if (oleDate >= 2) return oleDate - 1;  // the format counts a 29 February 1900
  return std::nullopt;
}

// Decides whether a number in this format is shown as a date or time. Certain format ids are
// accepted without looking at the code; otherwise the code is scanned for the first d, m, y, h or
// s that is really a placeholder. For example, 0.00" days" is a number because the quoted part is
// skipped, while yyyy-mm is a date at its first letter.
bool IsDateNumberFormat(int numFmtId, const QString& formatCode) {
  if ((numFmtId >= 14 && numFmtId <= 22) || (numFmtId >= 27 && numFmtId <= 36) || (numFmtId >= 45 && numFmtId <= 47) ||
      (numFmtId >= 50 && numFmtId <= 58))
    return true;
  const qsizetype n = formatCode.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar ch = formatCode[i].toLower();
    if (ch == QLatin1Char('"')) {
      const qsizetype close = formatCode.indexOf(QLatin1Char('"'), i + 1);
      // An unclosed quote or bracket makes the rest unreadable as a format, so the value stays a
      // number.
      if (close < 0) return false;
      i = close;
      continue;
    }
    // "\x" shows x, "_x" leaves the width of x, "*x" fills with x: none of them is a code.
    if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
      ++i;
      continue;
    }
    if (ch == QLatin1Char('[')) {
      const qsizetype close = formatCode.indexOf(QLatin1Char(']'), i + 1);
      if (close < 0) return false;
      // [h], [mm], [ss]: elapsed time. Anything else ([Red], [$-409], [>100]) is no date code.
      const QString tag = formatCode.mid(i + 1, close - i - 1).toLower();
      // The tag must be made up of h, m and s alone: "[hh]" passes, "[Red]" fails at its first
      // letter and is skipped as a whole so that its "d" is not taken for a day.
      bool elapsed = !tag.isEmpty();
      for (QChar t : tag) elapsed = elapsed && (t == QLatin1Char('h') || t == QLatin1Char('m') || t == QLatin1Char('s'));
      if (elapsed) return true;
      i = close;
      continue;
    }
    if (ch == QLatin1Char(';')) return false;  // only the section for positive numbers counts
    if (ch == QLatin1Char('d') || ch == QLatin1Char('m') || ch == QLatin1Char('y') || ch == QLatin1Char('h') ||
        ch == QLatin1Char('s'))
      return true;
  }
  return false;
}

// What each file format implements. The index passed in is not checked by the implementations, so
// WorkbookReader checks it first. ReadSheet returns true both at the end of the sheet and when the
// handler asked to stop; on false, error holds a clause without a closing full stop, which
// WorkbookReader sets into a sentence.
struct WorkbookReader::Source {
  virtual ~Source() = default;
  virtual int SheetCount() const = 0;
  virtual QString SheetName(int index) const = 0;
  virtual bool ReadSheet(int index, const RowHandler& onRow, QString& error) = 0;
};

namespace {

// A value's text as the file holds it: QString::fromUtf8 drops a byte-order mark at the start of
// the text, which is a character of the value here (a cell may begin with U+FEFF).
QString WorkbookUtf8(const char* s, qsizetype n = -1) {
  // A null pointer gives a null string; a negative length means the text ends at its terminating
  // zero.
  if (!s) return QString();
  if (n < 0) n = static_cast<qsizetype>(std::strlen(s));
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  return decoder.decode(QByteArrayView(s, n));
}
// Passes the size along, so a zero byte inside the value does not cut it short.
QString WorkbookUtf8(const QByteArray& bytes) { return WorkbookUtf8(bytes.constData(), bytes.size()); }

using RowHandler = WorkbookReader::RowHandler;

// Drops trailing blank cells; true when a cell with a value is left.
bool TrimRow(std::vector<Variant>& cells) {
  while (!cells.empty() && cells.back().IsEmpty()) cells.pop_back();
  // Blank cells before the last value stay, because a cell's position in the vector is its column.
  return !cells.empty();
}

// ---------------------------------------------------------------------------------------------
// XML workbooks

// Element and attribute names arrive as "namespace|local" (the parser runs namespace-aware, so
// prefixes chosen by the writing program do not matter) or as "local" without a namespace.
const char* LocalName(const char* name) {
  const char* bar = std::strrchr(name, '|');
  return bar ? bar + 1 : name;
}

bool NameIs(const char* local, const char* want) { return std::strcmp(local, want) == 0; }

// The parser's attribute list alternates names and values and ends with a null. Matching ignores
// the namespace, so "id" finds a sheet's r:id attribute, while "sheetId" does not match it. The
// result belongs to the parser and lasts only for the callback.
const char* Attr(const char** atts, const char* local) {
  for (int i = 0; atts[i]; i += 2)
    if (std::strcmp(LocalName(atts[i]), local) == 0) return atts[i + 1];
  return nullptr;
}

// An absent attribute becomes a null string, so a following toInt gives 0 and a comparison simply
// fails.
QString AttrText(const char** atts, const char* local) {
  const char* v = Attr(atts, local);
  return v ? WorkbookUtf8(v) : QString();
}


// Receives the events of one part from ZipArchive::Parse. Text may deliver one run of characters
// in several pieces, so handlers collect until the element ends.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void Start(const char* local, const char** atts) = 0;
  virtual void End(const char* local) = 0;
  virtual void Text(const char*, int) {}
  // Works only inside a callback, since Parse sets the parser before reading and clears it
  // afterwards. The stop is final, and Parse reports it as success.
  void Stop() { XML_StopParser(parser_, XML_FALSE); }
  void SetParser(XML_Parser p) { parser_ = p; }

 private:
  XML_Parser parser_ = nullptr;
};

// Bridges from the C callbacks to the handler. The pointer must have been registered as an
// XmlHandler pointer, not one to a derived class, for the cast back from void to be valid; Parse
// does this through its reference parameter.
void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
  static_cast<XmlHandler*>(data)->Start(LocalName(name), atts);
}
void XMLCALL OnEnd(void* data, const XML_Char* name) { static_cast<XmlHandler*>(data)->End(LocalName(name)); }
void XMLCALL OnText(void* data, const XML_Char* s, int len) { static_cast<XmlHandler*>(data)->Text(s, len); }

class ZipArchive {
 public:
  // Discarding closes the archive without writing anything back.
  ~ZipArchive() {
    if (zip_) zip_discard(zip_);
  }

  bool Open(const QString& path, QString& error) {
    int code = 0;
    zip_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (zip_) return true;
    // The archive handle is null on failure, so the message has to be built from the code alone.
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    error = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return false;
  }

  bool Has(const QString& part) const { return zip_ && zip_name_locate(zip_, part.toUtf8().constData(), ZIP_FL_NOCASE) >= 0; }

  // Streams one part through a fresh parser in blocks, so a sheet of any size needs only the
  // memory of one block. A handler that stops the parser ends the reading without an error.
  bool Parse(const QString& part, XmlHandler& handler, QString& error) const {
    const zip_int64_t index = zip_name_locate(zip_, part.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) {
      error = QStringLiteral("the part '%1' is missing").arg(part);
      return false;
    }
    zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
      error = QString::fromUtf8(zip_strerror(zip_));
      return false;
    }
    // The separator given here is the one LocalName looks for; the two must stay the same.
    XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
    XML_SetUserData(parser, &handler);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    handler.SetParser(parser);
    std::vector<char> block(1 << 16);
    bool ok = true;
    for (;;) {
      const zip_int64_t got = zip_fread(file, block.data(), block.size());
      if (got < 0) {
        error = QStringLiteral("the part '%1' cannot be read: %2").arg(part, QString::fromUtf8(zip_file_strerror(file)));
        ok = false;
        break;
      }
      // The empty read at the end still goes to the parser, marked as final. That call is what
      // reports a part cut off in the middle of an element as damaged.
      const bool last = got == 0;
      if (XML_Parse(parser, block.data(), static_cast<int>(got), last ? 1 : 0) == XML_STATUS_ERROR) {
        // An aborted parse comes from XmlHandler::Stop and leaves ok true; the other parser errors
        // fail the part.
        if (XML_GetErrorCode(parser) != XML_ERROR_ABORTED) {
          error = QStringLiteral("the part '%1' is damaged (%2 at line %3)")
                      .arg(part, QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))))
                      .arg(XML_GetCurrentLineNumber(parser));
          ok = false;
        }
        break;
      }
      if (last) break;
    }
    // The handler outlives the parser, so it must not keep a pointer to it.
    handler.SetParser(nullptr);
    XML_ParserFree(parser);
    zip_fclose(file);
    return ok;
  }

 private:
  zip_t* zip_ = nullptr;
};

struct Relationship {
  QString type;
  QString target;  // resolved to a part name inside the archive
};

// Maps relationship ids to part names. The base folder belongs to the part that owns the
// relationships: with "xl/", the target "worksheets/sheet1.xml" becomes
// "xl/worksheets/sheet1.xml", and "/xl/styles.xml" loses its slash because archive names have
// none. External targets are skipped, as they name nothing in the archive. If an id repeats, the
// last one counts.
class RelsHandler final : public XmlHandler {
 public:
  explicit RelsHandler(QString baseFolder) : base_(std::move(baseFolder)) {}
  std::map<QString, Relationship> byId;

  void Start(const char* local, const char** atts) override {
    if (!NameIs(local, "Relationship")) return;
    if (AttrText(atts, "TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) == 0) return;
    QString target = AttrText(atts, "Target");
    target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : base_ + target;
    byId[AttrText(atts, "Id")] = Relationship{AttrText(atts, "Type"), QDir::cleanPath(target)};
  }
  void End(const char*) override {}

  // Compares only the end of the type, because the namespace in front of it differs between the
  // transitional and strict forms of the format. "First" means first in the order of the ids as
  // text, where "rId10" precedes "rId2".
  QString FirstOfType(const char* typeEnd) const {
    for (const auto& [id, rel] : byId)
      if (rel.type.endsWith(QLatin1String(typeEnd))) return rel.target;
    return QString();
  }

 private:
  QString base_;
};

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; the folder of a part -> "xl/".
QString RelsPartOf(const QString& part) {
  // Without a slash the index is -1, so the folder is empty and the whole name follows:
  // "workbook.xml" gives "_rels/workbook.xml.rels".
  const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
  return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}
QString FolderOf(const QString& part) { return part.left(part.lastIndexOf(QLatin1Char('/')) + 1); }

// Collects the sheets in the order the workbook lists them, whatever their kind;
// OpenXmlSource::Open then keeps the worksheets.
class WorkbookHandler final : public XmlHandler {
 public:
  struct Sheet {
    QString name;
    QString relId;
  };
  std::vector<Sheet> sheets;
  bool date1904 = false;

  void Start(const char* local, const char** atts) override {
    if (NameIs(local, "workbookPr")) {
      const QString v = AttrText(atts, "date1904");
      date1904 = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    } else if (NameIs(local, "sheet")) {
      sheets.push_back(Sheet{AttrText(atts, "name"), AttrText(atts, "id")});
    }
  }
  void End(const char*) override {}
};

// Builds the table that cells of type "s" point into by position. An item with no text must
// therefore still add an entry, or the indexes after it would shift. An item may hold several text
// runs, which are joined.
class SharedStringsHandler final : public XmlHandler {
 public:
  explicit SharedStringsHandler(std::vector<QString>& out) : out_(out) {}

  void Start(const char* local, const char**) override {
    if (NameIs(local, "si")) {
      inItem_ = true;
      text_.clear();
    } else if (NameIs(local, "rPh")) {
      ++phonetic_;  // reading aids shown above the text; not part of the value
    } else if (NameIs(local, "t") && inItem_ && phonetic_ == 0) {
      inText_ = true;
    }
  }
  void End(const char* local) override {
    if (NameIs(local, "t")) {
      inText_ = false;
    } else if (NameIs(local, "rPh")) {
      --phonetic_;
    } else if (NameIs(local, "si")) {
      // Decoding waits until the runs are joined, when the bytes are complete characters.
      out_.push_back(DecodeWorkbookEscapes(WorkbookUtf8(text_)));
      inItem_ = false;
    }
  }
  void Text(const char* s, int len) override {
    if (inText_) text_.append(s, len);
  }

 private:
  std::vector<QString>& out_;
  QByteArray text_;  // UTF-8 until the item ends: a character may be split between two calls
  bool inItem_ = false;
  bool inText_ = false;
  int phonetic_ = 0;
};

// Gathers what is needed to tell date cells from numbers. The ids are combined with the custom
// codes only after parsing, so the order of the two sections does not matter.
class StylesHandler final : public XmlHandler {
 public:
  std::map<int, QString> customFormats;
  std::vector<int> cellFormatIds;  // number format of each cell format, by the cells' "s" index

  void Start(const char* local, const char** atts) override {
    if (NameIs(local, "numFmts")) {
      inFormats_ = true;
    } else if (NameIs(local, "cellXfs")) {
      inCellXfs_ = true;
    } else if (NameIs(local, "numFmt") && inFormats_) {
      customFormats[AttrText(atts, "numFmtId").toInt()] = AttrText(atts, "formatCode");
    } else if (NameIs(local, "xf") && inCellXfs_) {
      // One entry per xf, even when the id is absent (it counts as 0), since cells refer to these
      // by position. The xf elements outside cellXfs are a separate list and would spoil the
      // numbering.
      cellFormatIds.push_back(AttrText(atts, "numFmtId").toInt());
    }
  }
  void End(const char* local) override {
    if (NameIs(local, "numFmts")) inFormats_ = false;
    else if (NameIs(local, "cellXfs")) inCellXfs_ = false;
  }

 private:
  // Formats inside differential formats (conditional formatting) are not cell formats.
  bool inFormats_ = false;
  bool inCellXfs_ = false;
};

// Column number (1-based) of a cell reference such as "AB12"; 0 when it has no valid letters.
int ColumnOfReference(const char* ref) {
  // Reads the letters as a number in base 26 with digits 1 to 26: "AB12" gives 1 for A, then 1 *
  // 26 + 2 = 28.
  int col = 0;
  int letters = 0;
  for (const char* p = ref; *p; ++p) {
    char c = *p;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    // Three letters reach past the last column, XFD (16384), so a fourth cannot be valid; stopping
    // here also keeps the number from overflowing.
    if (++letters > 3) return 0;
    col = col * 26 + (c - 'A' + 1);
  }
  return col <= 16384 ? col : 0;
}

// Turns a sheet's XML into rows. A cell's attributes are noted at its start, its text is
// collected, and the value is made at its end; the row goes to the callback when the row element
// ends. The strings, styles and callback are held by reference and must outlive the parse.
class SheetHandler final : public XmlHandler {
 public:
  SheetHandler(const std::vector<QString>& strings, const std::vector<bool>& dateStyles, bool date1904,
               const RowHandler& onRow)
      : strings_(strings), dateStyles_(dateStyles), date1904_(date1904), onRow_(onRow) {}

  void Start(const char* local, const char** atts) override {
    if (NameIs(local, "row")) {
      const char* r = Attr(atts, "r");
      const long long n = r ? std::atoll(r) : 0;
      // Row numbers are optional in the file: a row without a usable one follows the row before
      // it, and the first is row 1.
      row_ = n >= 1 ? n : row_ + 1;
      nextCol_ = 1;
      cells_.clear();
      inRow_ = true;
    } else if (NameIs(local, "c") && inRow_) {
      const char* r = Attr(atts, "r");
      const int col = r ? ColumnOfReference(r) : 0;
      // A cell without a usable reference takes the column after the previous cell, or column 1 at
      // the start of a row.
      col_ = col > 0 ? col : nextCol_;
      const char* t = Attr(atts, "t");
      type_ = t ? t : "n";
      const char* s = Attr(atts, "s");
      // A cell without a style uses the first cell format, so 0 is a real index here.
      style_ = s ? std::atoi(s) : 0;
      value_.clear();
      inCell_ = true;
    } else if (inCell_) {
      // Only v and t are collected; a formula's own text must not end up in the value.
      if (NameIs(local, "v")) collect_ = true;
      else if (NameIs(local, "rPh")) ++phonetic_;
      else if (NameIs(local, "t") && phonetic_ == 0) collect_ = true;  // inline string text
    }
  }

  void End(const char* local) override {
    if (NameIs(local, "v") || NameIs(local, "t")) {
      collect_ = false;
    } else if (NameIs(local, "rPh")) {
      --phonetic_;
    } else if (NameIs(local, "c") && inCell_) {
      inCell_ = false;
      if (col_ >= 1 && col_ <= 16384) {
        // Columns the file leaves out become blank cells: if only C is present, the vector grows
        // to three with the first two blank. A cell given twice keeps the later value, and one
        // beyond column 16384 is dropped.
        if (cells_.size() < static_cast<size_t>(col_)) cells_.resize(static_cast<size_t>(col_));
        cells_[static_cast<size_t>(col_ - 1)] = CellValue();
      }
      nextCol_ = col_ + 1;
    } else if (NameIs(local, "row") && inRow_) {
      inRow_ = false;
      // Blank rows are not reported, so the callback sees gaps in the row numbers rather than
      // empty vectors.
      if (TrimRow(cells_) && !onRow_(row_, cells_)) Stop();
    }
  }

  void Text(const char* s, int len) override {
    if (collect_) value_.append(s, len);
  }

 private:
  Variant CellValue() const {
    // Comes before the test for an empty value, so an empty inline string stays an empty text
    // instead of becoming a blank cell.
    if (type_ == "inlineStr") return Variant(DecodeWorkbookEscapes(WorkbookUtf8(value_)));
    if (value_.isEmpty()) return Variant();
    if (type_ == "s") {
      bool ok = false;
      const long long i = value_.trimmed().toLongLong(&ok);
      // An index outside the shared strings, as when that part is absent, makes the cell Null
      // without failing the sheet.
      if (!ok || i < 0 || i >= static_cast<long long>(strings_.size())) return Variant::Null();
      return Variant(strings_[static_cast<size_t>(i)]);
    }
    if (type_ == "str") return Variant(DecodeWorkbookEscapes(WorkbookUtf8(value_)));
    if (type_ == "b") return Variant(value_.trimmed() == "1" || value_.trimmed() == "true");
    if (type_ == "e") return Variant::Null();
    if (type_ == "d") {
      // An ISO 8601 date as text; the date part alone or with a time.
      QString text = WorkbookUtf8(value_).trimmed();
      text.replace(QLatin1Char('T'), QLatin1Char(' '));
      // Nineteen characters cover "2024-03-01 12:30:00" and cut off fractions of a second and a
      // zone suffix. Text that does not parse is kept as written.
      if (auto d = ParseDateText(text.left(19))) return Variant(OleDate{*d});
      return Variant(WorkbookUtf8(value_));
    }
    bool ok = false;
    const double d = value_.trimmed().toDouble(&ok);
    // A value that claims to be a number but does not parse is kept as text, so nothing is lost.
    if (!ok) return Variant(WorkbookUtf8(value_));
    // Without a styles part the list is empty, and dates arrive as plain serial numbers.
    if (style_ >= 0 && static_cast<size_t>(style_) < dateStyles_.size() && dateStyles_[static_cast<size_t>(style_)])
      return Variant(OleDate{OleDateFromWorkbookSerial(d, date1904_)});
    return Variant(d);
  }

  const std::vector<QString>& strings_;
  const std::vector<bool>& dateStyles_;
  bool date1904_;
  const RowHandler& onRow_;

  // Index 0 is column 1. The vector is reused from row to row, so the callback must copy what it
  // wants to keep.
  std::vector<Variant> cells_;
  long long row_ = 0;
  int nextCol_ = 1;
  bool inRow_ = false;
  bool inCell_ = false;
  int col_ = 0;
  std::string type_;
  int style_ = 0;
  // Raw UTF-8 until the cell ends, since a character may be split between two calls of Text.
  QByteArray value_;
  bool collect_ = false;
  int phonetic_ = 0;
};

class OpenXmlSource final : public WorkbookReader::Source {
 public:
  // The order matters: the root relationships lead to the workbook part, whose own relationships
  // lead to the sheets, strings and styles. The last two are loaded whole because any cell may
  // refer to them.
  bool Open(const QString& path, QString& error) {
    if (!zip_.Open(path, error)) return false;
    // The package's root relationships name the workbook part; "xl/workbook.xml" by convention.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (zip_.Has(QStringLiteral("_rels/.rels"))) {
      RelsHandler root{QString()};
      if (!zip_.Parse(QStringLiteral("_rels/.rels"), root, error)) return false;
      const QString found = root.FirstOfType("/officeDocument");
      if (!found.isEmpty()) workbookPart = found;
    }
    if (!zip_.Has(workbookPart)) {
      error = workbookPart.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive) || zip_.Has(QStringLiteral("xl/workbook.bin"))
                  ? QStringLiteral("binary workbooks (.xlsb) cannot be read")
                  : QStringLiteral("it holds no workbook");
      return false;
    }
    WorkbookHandler book;
    if (!zip_.Parse(workbookPart, book, error)) return false;
    date1904_ = book.date1904;

    RelsHandler rels(FolderOf(workbookPart));
    const QString relsPart = RelsPartOf(workbookPart);
    if (zip_.Has(relsPart) && !zip_.Parse(relsPart, rels, error)) return false;
    for (const auto& sheet : book.sheets) {
      // A sheet is left out when its relationship is unknown, so indexes count the kept
      // worksheets, not the entries of the workbook part.
      auto it = rels.byId.find(sheet.relId);
      // Chart sheets, dialog sheets and macro sheets hold no cells.
      if (it == rels.byId.end() || !it->second.type.endsWith(QLatin1String("/worksheet"))) continue;
      sheets_.push_back(SheetPart{sheet.name, it->second.target});
    }

    QString stringsPart = rels.FirstOfType("/sharedStrings");
    if (stringsPart.isEmpty() && zip_.Has(QStringLiteral("xl/sharedStrings.xml"))) stringsPart = QStringLiteral("xl/sharedStrings.xml");
    // A strings or styles part that is named but absent does not stop the workbook from opening;
    // one that is present but damaged does.
    if (!stringsPart.isEmpty() && zip_.Has(stringsPart)) {
      SharedStringsHandler h(strings_);
      if (!zip_.Parse(stringsPart, h, error)) return false;
    }

    QString stylesPart = rels.FirstOfType("/styles");
    if (stylesPart.isEmpty() && zip_.Has(QStringLiteral("xl/styles.xml"))) stylesPart = QStringLiteral("xl/styles.xml");
    if (!stylesPart.isEmpty() && zip_.Has(stylesPart)) {
      StylesHandler h;
      if (!zip_.Parse(stylesPart, h, error)) return false;
      dateStyles_.reserve(h.cellFormatIds.size());
      // Works out the answer once per cell format, so that each cell needs only a lookup by its
      // style index. An id with no custom code is judged by its number alone.
      for (int id : h.cellFormatIds) {
        auto f = h.customFormats.find(id);
        dateStyles_.push_back(IsDateNumberFormat(id, f == h.customFormats.end() ? QString() : f->second));
      }
    }
    return true;
  }

  int SheetCount() const override { return static_cast<int>(sheets_.size()); }
  QString SheetName(int index) const override { return sheets_[static_cast<size_t>(index)].name; }

  bool ReadSheet(int index, const RowHandler& onRow, QString& error) override {
    // A fresh handler for each call starts the row and column counts anew, so a sheet can be read
    // repeatedly.
    SheetHandler h(strings_, dateStyles_, date1904_, onRow);
    return zip_.Parse(sheets_[static_cast<size_t>(index)].part, h, error);
  }

 private:
  struct SheetPart {
    QString name;
    QString part;
  };
  ZipArchive zip_;
  std::vector<SheetPart> sheets_;
  std::vector<QString> strings_;
  std::vector<bool> dateStyles_;
  bool date1904_ = false;
};

// ---------------------------------------------------------------------------------------------
// Binary workbooks

// The texts the library gives for date cells: "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", "HH:MM:SS".
Variant DateCell(const char* text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // A date alone fills three fields and leaves the time at zero.
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) >= 3)
    return Variant(OleDate{OleDateFromParts(y, mo, d, h, mi, s)});
  // A time becomes a fraction of a day: "18:00:00" gives 64800 / 86400 = 0.75. Text in neither
  // shape is passed on as text.
  if (std::sscanf(text, "%d:%d:%d", &h, &mi, &s) == 3) return Variant(OleDate{(h * 3600.0 + mi * 60.0 + s) / 86400.0});
  return Variant(WorkbookUtf8(text));
}

// The legacy reader program (apps/xlsread): beside the running program when installed, else
// where the build tree made it.
QString LegacyReaderProgram() {
  // The program's folder is known only once an application object exists; without one, only the
  // build tree is tried.
  if (QCoreApplication::instance()) {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/xlsread");
    if (QFileInfo(beside).isExecutable()) return beside;
  }
  return BuildTreeLegacyReader();
}

// The most a legacy workbook may take to read before its reader is stopped.
constexpr int kLegacyReadTimeoutMs = 5 * 60 * 1000;

// Legacy workbooks are read by the xlsread program in a process of its own, which writes what it
// read into a scratch file (apps/xlsread/LegacyWorkbookDump.h has the layout): a damaged file
// that makes the reading library fault ends that process, and here only the reading fails.
class BiffSource final : public WorkbookReader::Source {
 public:
  bool Open(const QString& path, QString& error) {
    // Only the path and names are kept. ReadSheet runs the program again on this path, so the
    // workbook must still be there at that time.
    path_ = path;
    QDataStream* s = nullptr;
    Dump dump;
    if (!RunReader({path}, dump, s, error)) return false;
    qint8 ok = 0;
    *s >> ok;
    // An ok of 0 is followed by the program's own reason; if even that cannot be read, the general
    // damage text replaces it.
    if (s->status() == QDataStream::Ok && ok == 0) {
      QByteArray why;
      *s >> why;
      error = QString::fromUtf8(why);
      if (s->status() != QDataStream::Ok) error = kStopped;
      return false;
    }
    quint32 count = 0;
    *s >> count;
    // Checking the stream on every turn keeps a wrong count from looping on after the data has run
    // out.
    for (quint32 i = 0; i < count && s->status() == QDataStream::Ok; ++i) {
      QByteArray name;
      *s >> name;
      names_.push_back(name.isEmpty() ? QStringLiteral("Sheet%1").arg(i + 1) : WorkbookUtf8(name));
    }
    if (s->status() != QDataStream::Ok || ok != 1) {
      error = kStopped;
      return false;
    }
    return true;
  }

  int SheetCount() const override { return static_cast<int>(names_.size()); }
  QString SheetName(int index) const override { return names_[static_cast<size_t>(index)]; }

  bool ReadSheet(int index, const RowHandler& onRow, QString& error) override {
    QDataStream* s = nullptr;
    Dump dump;
    if (!RunReader({path_, QString::number(index)}, dump, s, error)) return false;
    std::vector<Variant> cells;
    bool stopped = false;  // the handler asked for no more rows
    // The dump is a sequence of records: 'R' carries a row, 'E' ends the sheet with a result. Data
    // that stops before an 'E' is a failure, even though rows may already have reached the
    // callback, so callers should discard those when this returns false.
    for (;;) {
      quint8 tag = 0;
      *s >> tag;
      if (s->status() != QDataStream::Ok) break;
      if (tag == 'E') {
        qint8 ok = 0;
        *s >> ok;
        if (ok == 1 && s->status() == QDataStream::Ok) return true;
        QByteArray why;
        *s >> why;
        error = s->status() == QDataStream::Ok ? QString::fromUtf8(why) : kStopped;
        return false;
      }
      if (tag != 'R') break;
      quint32 row = 0;
      quint16 count = 0;
      *s >> row >> count;
      cells.assign(count, Variant());
      // The bytes after each kind depend on it, so every kind the program writes with data needs a
      // branch here, or the rest of the dump is misread. A kind without one leaves the cell blank.
      for (quint16 c = 0; c < count && s->status() == QDataStream::Ok; ++c) {
        quint8 kind = 0;
        *s >> kind;
        if (kind == xlsread::kCellNumber) {
          double v = 0;
          *s >> v;
          cells[c] = Variant(v);
        } else if (kind == xlsread::kCellText || kind == xlsread::kCellDateText) {
          QByteArray text;
          *s >> text;
          cells[c] = kind == xlsread::kCellText ? Variant(WorkbookUtf8(text)) : DateCell(text.constData());
        }
      }
      if (s->status() != QDataStream::Ok) break;
      if (!stopped && TrimRow(cells) && !onRow(static_cast<long long>(row), cells)) stopped = true;
      // Once the callback has had enough, the remaining records, including the closing result, are
      // not looked at.
      if (stopped) return true;
    }
    error = kStopped;
    return false;
  }

 private:
  // The stream reads from the file, so it is declared after it and destroyed first. The object
  // must stay alive as long as the stream pointer from RunReader is used.
  struct Dump {
    QTemporaryFile file;
    std::unique_ptr<QDataStream> stream;
  };

  // Runs the reader with its arguments (workbook [, sheet]) and opens what it wrote past the
  // header; false with the reason when the reader is missing, faulted or ran too long.
  static bool RunReader(QStringList arguments, Dump& dump, QDataStream*& stream, QString& error) {
    const QString program = LegacyReaderProgram();
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
      error = QStringLiteral("the reader of Excel 97-2003 workbooks (xlsread) is missing");
      return false;
    }
    dump.file.setFileTemplate(QDir::tempPath() + QStringLiteral("/xlsread-XXXXXX.bin"));
    if (!dump.file.open()) {
      error = QStringLiteral("no scratch file can be made for reading it");
      return false;
    }
    // The scratch file goes second, giving workbook, scratch file and, for ReadSheet, the sheet
    // index counted from 0.
    arguments.insert(1, dump.file.fileName());
    QProcess reader;
    reader.setStandardOutputFile(QProcess::nullDevice());
    reader.setStandardErrorFile(QProcess::nullDevice());
    reader.start(program, arguments);
    if (!reader.waitForStarted()) {
      error = QStringLiteral("the reader of Excel 97-2003 workbooks (xlsread) cannot be started");
      return false;
    }
    // Blocks the calling thread for as long as the program runs, up to the limit. After a kill it
    // waits again, so that the process has ended before its QProcess object is destroyed.
    if (!reader.waitForFinished(kLegacyReadTimeoutMs)) {
      reader.kill();
      reader.waitForFinished();
      error = QStringLiteral("reading it took too long");
      return false;
    }
    // After a crash or a failing exit code the dump may be incomplete, so it is not opened at all.
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
      error = kStopped;
      return false;
    }
    dump.file.seek(0);
    dump.stream = std::make_unique<QDataStream>(&dump.file);
    // Fixes the encoding of the values, whichever Qt release this is built with; the writing side
    // has to use the same setting.
    dump.stream->setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0;
    *dump.stream >> magic >> version;
    // Catches a program whose dump layout differs from the one this code decodes, before any field
    // is misread.
    if (dump.stream->status() != QDataStream::Ok || magic != xlsread::kDumpMagic || version != xlsread::kDumpVersion) {
      error = kStopped;
      return false;
    }
    stream = dump.stream.get();
    return true;
  }

  static inline const QString kStopped =
      QStringLiteral("it is damaged: reading it stopped the reader of Excel 97-2003 workbooks");

  QString path_;
  std::vector<QString> names_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// WorkbookReader

WorkbookReader::WorkbookReader() = default;
WorkbookReader::~WorkbookReader() = default;

bool WorkbookReader::Open(const QString& path) {
  // Drops the previous workbook and error first, so a failed Open leaves nothing open.
  Close();
  path_ = path;
  const QFileInfo fi(path);
  if (path.isEmpty() || !fi.exists() || fi.isDir()) {
    error_ = QStringLiteral("Could not find file '%1'.").arg(path);
    return false;
  }
  QString why;
  switch (WorkbookFormatOf(path)) {
    case WorkbookFormat::OpenXml: {
      // The source is stored only after its Open succeeded, so a half-loaded one is never used.
      auto s = std::make_unique<OpenXmlSource>();
      if (s->Open(path, why)) source_ = std::move(s);
      break;
    }
    case WorkbookFormat::Biff: {
      auto s = std::make_unique<BiffSource>();
      if (s->Open(path, why)) source_ = std::move(s);
      break;
    }
    case WorkbookFormat::Unknown:
      why = QStringLiteral("it is not an Excel workbook");
      break;
  }
  if (source_) return true;
  // The reason goes in the middle of this sentence, which is why the texts from the sources start
  // in lower case and have no full stop.
  error_ = QStringLiteral("Cannot read the workbook '%1': %2.").arg(path, why);
  return false;
}

void WorkbookReader::Close() {
  // The path is kept, so Path still names the last workbook after closing.
  source_.reset();
  error_.clear();
}

bool WorkbookReader::IsOpen() const { return source_ != nullptr; }

WorkbookFormat WorkbookReader::Format() const {
  if (!source_) return WorkbookFormat::Unknown;
  // Everything that is not a BiffSource is reported as OpenXml, so a further kind of source needs
  // its own case here.
  return dynamic_cast<const BiffSource*>(source_.get()) ? WorkbookFormat::Biff : WorkbookFormat::OpenXml;
}

QString WorkbookReader::Path() const { return path_; }

// Holds the last failure since Open or Close; a ReadSheet that succeeds does not clear it.
const QString& WorkbookReader::ErrorText() const { return error_; }

int WorkbookReader::SheetCount() const { return source_ ? source_->SheetCount() : 0; }

QString WorkbookReader::SheetName(int index) const {
  // An index outside the sheets gives a null string, since the sources index their lists
  // unchecked.
  return source_ && index >= 0 && index < source_->SheetCount() ? source_->SheetName(index) : QString();
}

bool WorkbookReader::ReadSheet(int index, const RowHandler& onRow) {
  if (!source_ || index < 0 || index >= source_->SheetCount()) {
    // The message counts sheets from 1, while the index counts from 0.
    error_ = QStringLiteral("The workbook has no sheet %1.").arg(index + 1);
    return false;
  }
  QString why;
  // The handler is promised the rows in order. A damaged file may list a row after a later one;
  // the reader would hand it over out of order (and the loaders would drop it), so the file is
  // refused instead.
  long long last = 0;
  long long outOfOrder = 0;
  // Wraps the caller's handler to check the order for both kinds of source. With rows 3, 5, 4, the
  // third has 4 <= 5, so it is withheld and the reading stops; rows 3 and 5 have already been
  // delivered. A repeated row number is refused in the same way.
  const bool read = source_->ReadSheet(index, [&](long long row, const std::vector<Variant>& cells) {
    if (row <= last) {
      outOfOrder = row;
      return false;
    }
    last = row;
    return onRow(row, cells);
  }, why);
  // The source returns true for a stop by either handler, so the order check needs its own
  // variable to tell a damaged sheet from a caller who had enough.
  if (read && outOfOrder == 0) return true;
  if (read)
    why = QStringLiteral("row %1 comes after row %2 (the file is damaged)").arg(outOfOrder).arg(last);
  error_ = QStringLiteral("Cannot read the sheet '%1' of the workbook '%2': %3.").arg(source_->SheetName(index), path_, why);
  return false;
}

}  // namespace tl
