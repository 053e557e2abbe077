/*
 * Splits a delimited text file into records of raw byte fields, and turns those bytes into text or
 * typed values. A format comes from a delimiter name or from a section of schema.ini. Open takes
 * it, loads the first block through Rewind, and Next then walks the bytes with a small state
 * machine, calling Fill whenever the block runs out. The views Next hands out point into the
 * reader's own record buffer, so a caller converts or copies them before the next call. Decoding
 * is separate from splitting: the reader knows only bytes, and FieldText and TextFieldValue give
 * them meaning.
 */
#include "data/ado/DelimitedText.h"

#include "data/ado/SqliteTypes.h"
#include "shared/MachineNumbers.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace tl::ado {
namespace {

// Upper limit of the read buffer, not of a record: Next gathers a record in its own string, so one
// may span many blocks.
constexpr size_t kBlockBytes = 1u << 20;

// The characters of Windows-1252 at 0x80-0x9F (the rest is Latin-1); the five bytes it leaves
// unnamed keep the control character of their value, as Windows reads them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The parameter is unsigned because a plain char may be negative from 0x80 on and would miss the
// table. Outside 0x80-0x9F the byte value is already the code point.
char16_t Windows1252Char(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Formats and schema.ini

TextFormat TextFormatOf(const QString& delimiterName, bool header) {
  TextFormat f;
  f.header = header;
  // Only the exact spelling counts as a name: "Tab" gives a tab, but "TAB" falls through to the
  // last branch and gives the letter T. The empty text is caught before that branch, which reads
  // the first character.
  if (delimiterName == QStringLiteral("Tab")) f.delimiter.assign(1, '\t');
  else if (delimiterName == QStringLiteral("Space")) f.delimiter.assign(1, ' ');
  else if (delimiterName == QStringLiteral("Comma") || delimiterName.isEmpty()) f.delimiter.assign(1, ',');
  else {
    // The first character, a surrogate pair kept whole.
    const qsizetype n = delimiterName.at(0).isHighSurrogate() && delimiterName.size() > 1 ? 2 : 1;
    // The delimiter may be several bytes: "§" becomes C2 A7, and Next matches both bytes together.
    f.delimiter = delimiterName.left(n).toUtf8().toStdString();
  }
  return f;
}

// On false the delimiter is left untouched, so the caller keeps the one it had.
bool DelimiterOfSchemaFormat(const QString& format, std::string& delimiter) {
  const QString f = format.trimmed();
  if (f.compare(QLatin1String("CSVDelimited"), Qt::CaseInsensitive) == 0) {
    delimiter.assign(1, ',');
    return true;
  }
  if (f.compare(QLatin1String("TabDelimited"), Qt::CaseInsensitive) == 0) {
    delimiter.assign(1, '\t');
    return true;
  }
  if (f.startsWith(QLatin1String("Delimited("), Qt::CaseInsensitive) && f.endsWith(QLatin1Char(')')) && f.size() > 11) {
    // "Delimited(" is 10 characters and the bracket one more, so the size test above demands at
    // least one character between them. "Delimited(;)" has 12, and mid(10, 1) gives ";". Names
    // work here too: "Delimited(Tab)" is a tab.
    delimiter = TextFormatOf(f.mid(10, f.size() - 11), true).delimiter;
    return true;
  }
  return false;
}

// Works on a local result and writes to out only when the section was found, so a caller's
// defaults survive a false answer.
bool ReadSchemaIniSection(const QString& folder, const QString& fileName, TextFormat& out) {
  QFile f(folder.isEmpty() ? QStringLiteral("schema.ini") : folder + QStringLiteral("/schema.ini"));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  const QString text = FieldText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  bool inSection = false;
  bool found = false;
  TextFormat result;
  for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      // The next section heading ends the matching one, so the first section of that name wins and
      // later duplicates are not read.
      if (found) break;
      inSection = line.mid(1, line.size() - 2).compare(fileName, Qt::CaseInsensitive) == 0;
      found = inSection;
      continue;
    }
    if (!inSection) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    const QString key = line.left(eq).trimmed();
    // Taken from the raw line because the trimmed one has lost blanks at its end that may belong
    // to the value.
    const QString value = raw.mid(raw.indexOf(QLatin1Char('=')) + 1);
    if (key.compare(QLatin1String("Format"), Qt::CaseInsensitive) == 0) {
      std::string d;
      // Delimited( ) keeps its blank: only the ends of the value are trimmed.
      if (DelimiterOfSchemaFormat(value, d)) result.delimiter = d;
    } else if (key.compare(QLatin1String("ColNameHeader"), Qt::CaseInsensitive) == 0) {
      // Only "False" turns the header off; any other value, an empty one included, leaves it on.
      result.header = value.trimmed().compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
    }
  }
  if (found) out = result;
  return found;
}

// ---------------------------------------------------------------------------------------------
// The reader

DelimitedTextReader::~DelimitedTextReader() {
  if (file_) std::fclose(file_);
}

bool DelimitedTextReader::Open(const QString& path, const TextFormat& format) {
  // A reader can be opened again: the former file is closed first, and the members are reset here
  // and in Rewind.
  if (file_) std::fclose(file_);
  file_ = nullptr;
  error_.clear();
  path_ = path;
  // Next reads the first byte of the delimiter unchecked, so it must never be empty.
  delim_ = format.delimiter.empty() ? std::string(",") : format.delimiter;
  // On Linux fopen can open a folder for reading and only the first read fails, so folders are
  // refused here with a clear message.
  if (QFileInfo(path).isDir()) {
    error_ = QStringLiteral("Can't open %1: it is a folder.").arg(path);
    return false;
  }
  file_ = std::fopen(QFile::encodeName(path).constData(), "rb");
  if (!file_) {
    error_ = QStringLiteral("Can't open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  size_ = QFileInfo(path).size();
  // A small file needs no block of a mebibyte (left unfilled: it is read into, never scanned
  // past what was read).
  cap_ = static_cast<size_t>(std::clamp<long long>(size_ + 1, 4096, static_cast<long long>(kBlockBytes)));
  buf_ = std::make_unique_for_overwrite<char[]>(cap_);
  return Rewind();
}

bool DelimitedTextReader::Rewind() {
  if (!file_) return false;
  std::rewind(file_);
  pos_ = len_ = 0;
  eof_ = false;
  consumed_ = 0;
  unclosedQuote_ = false;
  error_.clear();
  // An empty file is no failure: Fill reads nothing and leaves the error empty, so this answers
  // true and the first Next answers false.
  if (!Fill()) return error_.isEmpty();
  if (len_ >= 3 && static_cast<unsigned char>(buf_[0]) == 0xEF && static_cast<unsigned char>(buf_[1]) == 0xBB &&
      static_cast<unsigned char>(buf_[2]) == 0xBF)
    pos_ = 3;
  return true;
}

// Moves the unread rest to the front and reads more; false when nothing more could be read.
bool DelimitedTextReader::Fill() {
  if (eof_) return false;
  // Next calls this with nothing unread, or with less than one delimiter, so moving the rest to
  // the front always leaves room to read. With a full buffer fread would be asked for 0 bytes, and
  // its 0 would pass for the end of the file.
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, len_ - pos_);
    len_ -= pos_;
    // Bytes count as consumed only when they leave the buffer, so Position lags behind the parsing
    // by up to a block.
    consumed_ += static_cast<long long>(pos_);
    pos_ = 0;
  }
  const size_t got = std::fread(buf_.get() + len_, 1, cap_ - len_, file_);
  if (got == 0) {
    // fread gives 0 both at the end and on a failure; only ferror tells them apart, and Next
    // relies on the error text to do the same.
    if (std::ferror(file_)) error_ = QStringLiteral("Error reading %1").arg(path_);
    eof_ = true;
    return false;
  }
  len_ += got;
  return true;
}

bool DelimitedTextReader::Next(std::vector<std::string_view>& fields) {
  fields.clear();
  if (!file_) return false;
  const char d0 = delim_[0];
  const size_t dn = delim_.size();
  for (;;) {
    // All fields of a record are gathered in one string with their end offsets: a,"b,c" gives
    // "ab,c" with ends 1 and 4. Views are made only once the record is complete, because a growing
    // string may move its bytes.
    record_.clear();
    ends_.clear();
    enum { Start, Plain, Quoted, AfterQuote } state = Start;
    bool any = false;  // the record holds a character (so it is no empty line)
    for (;;) {
      // A delimiter of several bytes may be cut by the end of a block, so more is read until it is
      // whole or the file ends.
      if (pos_ >= len_ || (dn > 1 && len_ - pos_ < dn && !eof_)) {
        if (!Fill()) {
          if (!error_.isEmpty()) return false;
          if (pos_ >= len_) break;
        }
        continue;
      }
      const char c = buf_[pos_];
      // Counts the text of the whole record, not of a single field.
      if (record_.size() > kMaxRecordBytes) {
        error_ = QStringLiteral("A record of %1 is longer than %2 bytes (a quote left open?).")
                     .arg(path_)
                     .arg(kMaxRecordBytes);
        return false;
      }
      if (state == Quoted) {
        ++pos_;
        // Whether this quote closes the field or is half of a doubled one shows only at the next
        // character, which may lie in the next block; the state carries the question over.
        if (c == '"') state = AfterQuote;
        else record_.push_back(c);
        continue;
      }
      if (state == AfterQuote && c == '"') {
        // A doubled quote inside quotes stands for one.
        record_.push_back('"');
        ++pos_;
        state = Quoted;
        continue;
      }
      // The line end stays unread here and is consumed below, after the state has been looked at.
      if (c == '\n' || c == '\r') break;
      if (c == d0 && (dn == 1 || (len_ - pos_ >= dn && std::memcmp(buf_.get() + pos_, delim_.data(), dn) == 0))) {
        pos_ += dn;
        ends_.push_back(record_.size());
        state = Start;
        // A delimiter alone makes a record: the line "," has two empty fields and is not skipped
        // as empty.
        any = true;
        continue;
      }
      ++pos_;
      any = true;
      // A quote opens a quoted part only as the first character of a field; in ab"c it is kept as
      // text.
      if (state == Start && c == '"') {
        state = Quoted;
        continue;
      }
      // Text after a closing quote is plain: a later quote in it is a character, not a new
      // quoted part.
      if (state == Start || state == AfterQuote) state = Plain;
      record_.push_back(c);
    }
    // Only the end of the file ends a record inside quotes.
    if (state == Quoted) unclosedQuote_ = true;
    // The line end: CR LF counts once.
    if (pos_ < len_ || Fill()) {
      if (pos_ < len_ && buf_[pos_] == '\r') {
        ++pos_;
        // CR may be the last byte of a block. Without reading on, its LF would be left to start
        // the next record.
        if (pos_ >= len_) Fill();
        if (pos_ < len_ && buf_[pos_] == '\n') ++pos_;
      } else if (pos_ < len_ && buf_[pos_] == '\n') {
        ++pos_;
      }
    }
    if (!error_.isEmpty()) return false;
    if (!any && state != Quoted && state != AfterQuote) {
      if (pos_ >= len_ && eof_) return false;
      continue;  // an empty line is no record
    }
    // No delimiter follows the last field, so its end is added here; "a," thus gives "a" and an
    // empty field.
    ends_.push_back(record_.size());
    size_t start = 0;
    for (size_t end : ends_) {
      fields.emplace_back(record_.data() + start, end - start);
      start = end;
    }
    return true;
  }
}

// ---------------------------------------------------------------------------------------------
// Text of fields

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra = 0;
    unsigned int cp = 0;
    // C0 and C1 could only start overlong forms, and bytes above F4 would pass U+10FFFF, so
    // neither is accepted as a lead byte.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid; this also keeps the loop below within
    // the bytes.
    if (i + extra >= n) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Refuses overlong forms and surrogates: E0 80 80 decodes to 0, below 0x800, and ED A0 80 to
    // 0xD800.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

QString FieldText(std::string_view bytes, bool windows1252) {
  const auto size = static_cast<qsizetype>(bytes.size());
  if (!windows1252 && IsValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), size);
  // Each Windows-1252 byte becomes exactly one UTF-16 unit, so the length is known beforehand and
  // every position gets filled.
  QString text(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) text[i] = QChar(Windows1252Char(static_cast<unsigned char>(bytes[static_cast<size_t>(i)])));
  return text;
}

void AppendWindows1252AsUtf8(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size() * 2);
  for (char ch : bytes) {
    const char16_t c = Windows1252Char(static_cast<unsigned char>(ch));
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      // Three bytes, needed for characters such as the euro sign: byte 0x80 is U+20AC and becomes
      // E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

Variant TextFieldValue(std::string_view bytes, int adoType, DateOrder order, std::optional<FileNumberForm> numberForm) {
  // Next has already removed the quotes, so a quoted empty field is Null as well, in text columns
  // too.
  if (bytes.empty()) return Variant::Null();
  switch (adoType) {
    case adInteger:
      return Variant(static_cast<int>(std::stol(std::string(bytes))));
    case adBigInt:
      return Variant(std::stoll(std::string(bytes)));
    case adDouble:
      // Machine text, with a point in every session, or the form the file's numbers showed; a field
      // that does not read (the file was written after the survey) stays the text it is.
      if (numberForm) {
        if (const auto d = FileNumberReader().Read(*numberForm, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1024))))
          return Variant(*d);
      } else if (const auto d = ReadMachineNumber(bytes.data(), bytes.data() + bytes.size())) {
        return Variant(*d);
      }
      return Variant(FieldText(bytes));
    case adDate: {
      double ole = 0;
      // Unlike a number that does not read, a date that does not read becomes Null rather than
      // staying text.
      if (ReadFileDateValue(bytes, order, ole)) return Variant(OleDate{ole});
      return Variant::Null();
    }
    default:
      return Variant(FieldText(bytes));
  }
}

}  // namespace tl::ado
