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

constexpr size_t kBlockBytes = 1u << 20;

QString QuoteSqlName(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + n + QLatin1Char('"');
}

// ---------------------------------------------------------------------------------------------
// Recognising values

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A whole number whose text is exactly how the number is written back: -?(0|[1-9][0-9]*), not -0.
bool IsPlainInteger(std::string_view s) {
  std::string_view d = s;
  if (!d.empty() && d.front() == '-') d.remove_prefix(1);
  if (!AllDigits(d)) return false;
  if (d.size() > 1 && d.front() == '0') return false;
  if (d == "0" && s.size() != d.size()) return false;
  return true;
}

// -?(0|[1-9][0-9]*)\.[0-9]+ with at most 15 significant digits, so that a double holds it exactly
// as written (apart from trailing zeros after the point).
bool IsPlainDecimal(std::string_view s) {
  std::string_view d = s;
  if (!d.empty() && d.front() == '-') d.remove_prefix(1);
  const size_t dot = d.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view whole = d.substr(0, dot);
  const std::string_view frac = d.substr(dot + 1);
  if (!AllDigits(whole) || !AllDigits(frac)) return false;
  if (whole.size() > 1 && whole.front() == '0') return false;
  size_t significant = 0;
  bool started = false;
  for (char c : whole) {
    if (c != '0') started = true;
    if (started) ++significant;
  }
  std::string_view f = frac;
  while (!f.empty() && f.back() == '0') f.remove_suffix(1);
  for (char c : f) {
    if (c != '0') started = true;
    if (started) ++significant;
  }
  return significant <= 15;
}

struct ColumnSurvey {
  bool any = false;
  bool int32 = true;
  bool int64 = true;
  bool number = true;  // whole numbers of at most 15 digits or plain decimals
  ColumnDateReader dates;  // in the user's date order, or the other one when only that reads them all
  qsizetype longest = 0;
  // Every text so far reads in the decimal comma's form, in the decimal point's (a file's two forms
  // of numbers), and how the texts read in them.
  bool commaAll = true;
  bool pointAll = true;
  NumberFormTally forms;
  QStringList twoWays;  // the first few distinct texts that read two ways to different numbers
  double commaReading = 0, pointReading = 0;
};

// How many texts of an undecided column its question and note name.
constexpr qsizetype kNamedTwoWayTexts = 3;

// plain: 1 for a plain whole number, 2 for a plain decimal with a point (as the type survey found
// it), 0 when not known.
void SurveyNumberForms(ColumnSurvey& c, std::string_view v, const FileNumberReader& reader, int plain) {
  if (plain == 1 || (plain == 0 && IsPlainInteger(v))) {
    // Reads the same in both forms and decides nothing; past 15 digits a double no longer holds it.
    if (v.size() - (v.front() == '-' ? 1 : 0) > 15) c.commaAll = c.pointAll = false;
    return;
  }
  const int n = static_cast<int>(std::min<size_t>(v.size(), 1024));
  FileNumberReader::Forms reads;
  if (plain == 2) {
    // A plain decimal with a point (most columns of numbers other programs write): the point form
    // reads it, the comma form only as one group of thousands ("1.250"), as FormsOf answers.
    const size_t sign = v.front() == '-' ? 1 : 0;
    const size_t dot = v.find('.');
    const bool group = dot - sign >= 1 && dot - sign <= 3 && v[sign] != '0' && v.size() - dot - 1 == 3;
    reads = {group, true, group};
  } else {
    reads = reader.FormsOf(v.data(), n);
  }
  if (!reads.comma) c.commaAll = false;
  if (!reads.point) c.pointAll = false;
  if (!c.commaAll && !c.pointAll) return;
  c.forms.Count(reads.comma, reads.point, reads.twoWays);
  if (reads.twoWays && c.twoWays.size() < kNamedTwoWayTexts) {
    const QString text = FieldText(v);
    if (c.twoWays.isEmpty()) {
      c.commaReading = reader.Read(FileNumberForm::Comma, v.data(), n).value_or(0);
      c.pointReading = reader.Read(FileNumberForm::Point, v.data(), n).value_or(0);
    }
    if (!c.twoWays.contains(text)) c.twoWays << text;
  }
}

void SurveyValue(ColumnSurvey& c, std::string_view v, const FileNumberReader& reader) {
  if (v.empty()) return;
  c.any = true;
  int plain = 0;
  if (c.int64 || c.number) {
    const bool whole = IsPlainInteger(v);
    if (whole) {
      plain = 1;
      const size_t digits = v.size() - (v.front() == '-' ? 1 : 0);
      if (digits > 18) {
        // Past 18 digits: parse to see whether it still fits 64 bits.
        errno = 0;
        char* end = nullptr;
        const std::string text(v);
        (void)std::strtoll(text.c_str(), &end, 10);
        if (errno == ERANGE) c.int64 = false;
      }
      if (c.int32) {
        const long long n = digits > 10 ? (1LL << 40) : std::stoll(std::string(v));
        if (n < INT32_MIN || n > INT32_MAX) c.int32 = false;
      }
      if (digits > 15) c.number = false;
    } else {
      c.int32 = c.int64 = false;
      if (c.number) {
        if (IsPlainDecimal(v)) plain = 2;
        else c.number = false;
      }
    }
  }
  if (c.commaAll || c.pointAll) SurveyNumberForms(c, v, reader, plain);
  c.dates.Add(v);
  if (!c.int64 && !c.number && !c.dates.StillPossible()) {
    // Text: its length in the characters it will be read as: UTF-8 continuation bytes do not
    // count, but a field that is no valid UTF-8 is read as Latin-1, one character a byte.
    qsizetype continuation = 0;
    for (char ch : v)
      if ((static_cast<unsigned char>(ch) & 0xC0) == 0x80) ++continuation;
    const auto bytes = static_cast<qsizetype>(v.size());
    const qsizetype chars = continuation > 0 && IsValidUtf8(v) ? bytes - continuation : bytes;
    c.longest = std::max(c.longest, chars);
  } else {
    c.longest = std::max(c.longest, static_cast<qsizetype>(v.size()));
  }
}

int SurveyedTypeOf(const ColumnSurvey& c) {
  if (!c.any) return adVarWChar;
  if (c.int32) return adInteger;
  if (c.int64) return adBigInt;
  if (c.number) return adDouble;
  if (c.dates.IsDateColumn()) return adDate;
  return c.longest > 255 ? adLongVarWChar : adVarWChar;
}

// The asker of the files the text provider opens (ScopedNumberFormAsker).
std::function<std::optional<FileNumberForm>(const std::vector<UndecidedNumberColumn>&)>& ProviderAsker() {
  static std::function<std::optional<FileNumberForm>(const std::vector<UndecidedNumberColumn>&)> ask;
  return ask;
}

QString CleanTextColumnName(QString name) {
  // Control characters (a NUL above all, which would end the statement's text early) have no
  // place in a column name.
  for (QChar& c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char('_');
  name.replace(QLatin1Char('.'), QLatin1Char('#'));
  name.replace(QLatin1Char('!'), QLatin1Char('_'));
  name.replace(QLatin1Char('`'), QLatin1Char('_'));
  name.replace(QLatin1Char('['), QLatin1Char('('));
  name.replace(QLatin1Char(']'), QLatin1Char(')'));
  return name.trimmed();
}

std::string HexOf(const QByteArray& bytes) { return bytes.toHex().toStdString(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Formats and schema.ini

TextFormat TextFormatOf(const QString& delimiterName, bool header) {
  TextFormat f;
  f.header = header;
  if (delimiterName == QStringLiteral("Tab")) f.delimiter.assign(1, '\t');
  else if (delimiterName == QStringLiteral("Space")) f.delimiter.assign(1, ' ');
  else if (delimiterName == QStringLiteral("Comma") || delimiterName.isEmpty()) f.delimiter.assign(1, ',');
  else {
    // The first character, a surrogate pair kept whole.
    const qsizetype n = delimiterName.at(0).isHighSurrogate() && delimiterName.size() > 1 ? 2 : 1;
    f.delimiter = delimiterName.left(n).toUtf8().toStdString();
  }
  return f;
}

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
    delimiter = TextFormatOf(f.mid(10, f.size() - 11), true).delimiter;
    return true;
  }
  return false;
}

bool ReadSchemaIniSection(const QString& folder, const QString& fileName, TextFormat& out) {
  QFile f(folder.isEmpty() ? QStringLiteral("schema.ini") : folder + QStringLiteral("/schema.ini"));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  const QString text = IsValidUtf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))
                           ? QString::fromUtf8(bytes)
                           : QString::fromLatin1(bytes);
  bool inSection = false;
  bool found = false;
  TextFormat result;
  for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      if (found) break;
      inSection = line.mid(1, line.size() - 2).compare(fileName, Qt::CaseInsensitive) == 0;
      found = inSection;
      continue;
    }
    if (!inSection) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    const QString key = line.left(eq).trimmed();
    const QString value = raw.mid(raw.indexOf(QLatin1Char('=')) + 1);
    if (key.compare(QLatin1String("Format"), Qt::CaseInsensitive) == 0) {
      std::string d;
      // Delimited( ) keeps its blank: only the ends of the value are trimmed.
      if (DelimiterOfSchemaFormat(value, d)) result.delimiter = d;
    } else if (key.compare(QLatin1String("ColNameHeader"), Qt::CaseInsensitive) == 0) {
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
  if (file_) std::fclose(file_);
  file_ = nullptr;
  error_.clear();
  path_ = path;
  delim_ = format.delimiter.empty() ? std::string(",") : format.delimiter;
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
  if (!Fill()) return error_.isEmpty();
  if (len_ >= 3 && static_cast<unsigned char>(buf_[0]) == 0xEF && static_cast<unsigned char>(buf_[1]) == 0xBB &&
      static_cast<unsigned char>(buf_[2]) == 0xBF)
    pos_ = 3;
  return true;
}

// Moves the unread rest to the front and reads more; false when nothing more could be read.
bool DelimitedTextReader::Fill() {
  if (eof_) return false;
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, len_ - pos_);
    len_ -= pos_;
    consumed_ += static_cast<long long>(pos_);
    pos_ = 0;
  }
  const size_t got = std::fread(buf_.get() + len_, 1, cap_ - len_, file_);
  if (got == 0) {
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
    record_.clear();
    ends_.clear();
    enum { Start, Plain, Quoted, AfterQuote } state = Start;
    bool any = false;  // the record holds a character (so it is no empty line)
    for (;;) {
      if (pos_ >= len_ || (dn > 1 && len_ - pos_ < dn && !eof_)) {
        if (!Fill()) {
          if (!error_.isEmpty()) return false;
          if (pos_ >= len_) break;
        }
        continue;
      }
      const char c = buf_[pos_];
      if (record_.size() > kMaxRecordBytes) {
        error_ = QStringLiteral("A record of %1 is longer than %2 bytes (a quote left open?).")
                     .arg(path_)
                     .arg(kMaxRecordBytes);
        return false;
      }
      if (state == Quoted) {
        ++pos_;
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
      if (c == '\n' || c == '\r') break;
      if (c == d0 && (dn == 1 || (len_ - pos_ >= dn && std::memcmp(buf_.get() + pos_, delim_.data(), dn) == 0))) {
        pos_ += dn;
        ends_.push_back(record_.size());
        state = Start;
        any = true;
        continue;
      }
      ++pos_;
      any = true;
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
    if (i + extra >= n) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

QString FieldText(std::string_view bytes) {
  const auto size = static_cast<qsizetype>(bytes.size());
  return IsValidUtf8(bytes) ? QString::fromUtf8(bytes.data(), size) : QString::fromLatin1(bytes.data(), size);
}

Variant TextFieldValue(std::string_view bytes, int adoType, DateOrder order, std::optional<FileNumberForm> numberForm) {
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
      if (ReadDateValue(bytes, order, ole)) return Variant(OleDate{ole});
      return Variant::Null();
    }
    default:
      return Variant(FieldText(bytes));
  }
}

// ---------------------------------------------------------------------------------------------
// Survey

ScopedNumberFormAsker::ScopedNumberFormAsker(
    std::function<std::optional<FileNumberForm>(const std::vector<UndecidedNumberColumn>&)> ask)
    : previous_(std::move(ProviderAsker())) {
  ProviderAsker() = std::move(ask);
}

ScopedNumberFormAsker::~ScopedNumberFormAsker() { ProviderAsker() = std::move(previous_); }

bool SurveyDelimitedFile(const QString& path, const TextFormat& format, std::vector<TextColumn>& columns,
                         QString& error, const std::function<bool(long long, long long)>& tick, long long* recordCount,
                         DelimitedNumberForms* forms) {
  columns.clear();
  if (forms) {
    forms->columns.clear();
    forms->readAs.reset();
  }
  const FileNumberReader numberReader;
  if (recordCount) *recordCount = 0;
  DelimitedTextReader reader;
  if (!reader.Open(path, format)) {
    error = reader.ErrorText();
    return false;
  }
  std::vector<std::string_view> fields;
  std::vector<QString> names;
  std::vector<ColumnSurvey> surveys;
  bool first = true;
  long long records = 0;
  while (reader.Next(fields)) {
    if (first && format.header) {
      for (std::string_view f : fields) names.push_back(CleanTextColumnName(FieldText(f)));
      first = false;
      continue;
    }
    first = false;
    if (surveys.size() < fields.size()) surveys.resize(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) SurveyValue(surveys[i], fields[i], numberReader);
    ++records;
    if (tick && (records & 0x3FFF) == 0 && !tick(reader.Position(), reader.Size())) {
      error = QStringLiteral("Cancelled.");
      return false;
    }
  }
  if (!reader.ErrorText().isEmpty()) {
    error = reader.ErrorText();
    return false;
  }
  const size_t count = std::max({names.size(), surveys.size(), size_t(1)});
  if (count > 2000) {
    error = QStringLiteral("The file %1 has %2 columns; at most 2000 can be read.").arg(path).arg(count);
    return false;
  }
  surveys.resize(count);
  if (recordCount) *recordCount = records;
  QStringList taken;
  std::vector<QString> columnNames;
  for (size_t i = 0; i < count; ++i) {
    const QString position = QString::number(i + 1);
    QString name = i < names.size() ? names[i] : QString();
    if (name.isEmpty()) name = QLatin1Char('F') + position;
    while (taken.contains(name, Qt::CaseInsensitive)) name += position;
    taken << name;
    columnNames.push_back(name);
  }

  // The form of the file's numbers: the columns that one form reads whole count.
  std::vector<NumberFormTally> tallies(count);
  for (size_t i = 0; i < count; ++i)
    if (surveys[i].any && (surveys[i].commaAll || surveys[i].pointAll)) tallies[i] = surveys[i].forms;
  const bool commaSession = CommaSession();
  const std::vector<ColumnNumberChoice> choices = FileNumberForms(tallies, commaSession);
  std::vector<UndecidedNumberColumn> undecided;
  for (size_t i = 0; i < count; ++i) {
    if (choices[i] != ColumnNumberChoice::Undecided) continue;
    UndecidedNumberColumn u;
    u.name = columnNames[i];
    u.texts = surveys[i].twoWays;
    u.commaReading = surveys[i].commaReading;
    u.pointReading = surveys[i].pointReading;
    undecided.push_back(u);
  }
  std::optional<FileNumberForm> named = format.undecidedNumbers;
  if (!undecided.empty() && !named) {
    if (!commaSession) {
      named = FileNumberForm::Point;  // a point session reads them with a point, as it always has
    } else {
      const auto& ask = forms && forms->ask ? forms->ask : ProviderAsker();
      if (ask) {
        named = ask(undecided);
        if (!named) {
          error = QStringLiteral("Cancelled.");
          return false;
        }
      }
    }
  }
  for (UndecidedNumberColumn& u : undecided) u.keptAsText = !named;
  if (forms) {
    forms->columns = undecided;
    if (!undecided.empty()) forms->readAs = named;
  }

  for (size_t i = 0; i < count; ++i) {
    const ColumnSurvey& s = surveys[i];
    TextColumn c;
    c.name = columnNames[i];
    c.adoType = SurveyedTypeOf(s);
    std::optional<FileNumberForm> form;
    switch (choices[i]) {
      case ColumnNumberChoice::Comma: form = FileNumberForm::Comma; break;
      case ColumnNumberChoice::Point: form = FileNumberForm::Point; break;
      case ColumnNumberChoice::Undecided: form = named; break;
      case ColumnNumberChoice::Either: break;
    }
    if (c.adoType != adInteger && c.adoType != adBigInt) {
      if (form && s.any && (*form == FileNumberForm::Comma ? s.commaAll : s.pointAll)) {
        c.adoType = adDouble;
        // Plain decimals with a point are machine text, read as they always were.
        if (!(*form == FileNumberForm::Point && s.number)) c.numberForm = form;
      } else if (c.adoType == adDouble && choices[i] != ColumnNumberChoice::Either) {
        // No form reads the column whole, or nothing decides it and no form was named: its texts.
        c.adoType = s.dates.IsDateColumn() ? adDate : (s.longest > 255 ? adLongVarWChar : adVarWChar);
      }
    }
    c.size = c.adoType == adVarWChar ? 255 : 0;
    c.dateOrder = s.dates.Order();
    columns.push_back(c);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Copying into a table

namespace {

// Binds one field as the column stores it; UTF-8 text goes in without a detour through QString.
void BindField(sqlite3_stmt* st, int param, std::string_view v, const TextColumn& column, const FileNumberReader& numbers,
               long long& nulBytes) {
  const int adoType = column.adoType;
  if (v.empty()) {
    sqlite3_bind_null(st, param);
    return;
  }
  switch (adoType) {
    case adInteger:
    case adBigInt: {
      // Unsigned, so that the lowest 64-bit number does not overflow on its way in.
      unsigned long long n = 0;
      for (char c : v.substr(v.front() == '-' ? 1 : 0)) n = n * 10 + static_cast<unsigned>(c - '0');
      sqlite3_bind_int64(st, param, static_cast<long long>(v.front() == '-' ? 0 - n : n));
      return;
    }
    case adDate: {
      double ole = 0;
      if (ReadDateValue(v, column.dateOrder, ole)) sqlite3_bind_double(st, param, ole);
      else sqlite3_bind_null(st, param);
      return;
    }
    case adDouble:
      // Machine text, with a point in every session, or the form the file's numbers showed; a
      // field that does not read (the file was written after the survey) is kept as the text it is.
      if (const auto d = column.numberForm
                             ? numbers.Read(*column.numberForm, v.data(), static_cast<int>(std::min<size_t>(v.size(), 1024)))
                             : ReadMachineNumber(v.data(), v.data() + v.size())) {
        sqlite3_bind_double(st, param, *d);
        return;
      }
      [[fallthrough]];
    default: {
      // A NUL byte would end the text for most readers of the table: it is dropped (and counted).
      std::string withoutNul;
      if (std::memchr(v.data(), 0, v.size())) {
        withoutNul.reserve(v.size());
        for (char c : v)
          if (c != '\0') withoutNul.push_back(c);
        nulBytes += static_cast<long long>(v.size() - withoutNul.size());
        v = withoutNul;
      }
      if (IsValidUtf8(v)) {
        sqlite3_bind_text(st, param, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      } else {
        const QByteArray utf8 = QString::fromLatin1(v.data(), static_cast<qsizetype>(v.size())).toUtf8();
        sqlite3_bind_text(st, param, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
      }
      return;
    }
  }
}

// What identifies the file's content without reading it: the same file, size and time of the
// last write at the survey and after the copy mean that the copy read what the survey saw.
struct FileStamp {
  bool ok = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const QString& path) {
  FileStamp s;
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return s;
  s.ok = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
}

AdoError FileChanged(const QString& path) {
  return AdoError::Make(err::kCantOpen, QStringLiteral("The file %1 changed while it was being imported, so nothing was "
                                                       "imported. Import it again once it is no longer being written.")
                                            .arg(path));
}

AdoError SqliteFailure(sqlite3* db, const QString& sql = QString()) {
  return AdoError::Make(err::kUnspecified, QString::fromUtf8(sqlite3_errmsg(db)), sql);
}

}  // namespace

AdoError CopyDelimitedFileInto(sqlite3* db, const QString& schema, const QString& table, const QString& path,
                               const TextFormat& format, long long* rows,
                               const std::function<bool(long long, long long)>& tick, DelimitedCopyNotes* notes,
                               DelimitedNumberForms* forms, const std::function<AdoError()>& beforeKept) {
  if (rows) *rows = 0;
  if (notes) *notes = DelimitedCopyNotes{};
  std::vector<TextColumn> columns;
  QString error;
  // The survey is the first of two passes over the file: half the progress.
  auto half = [&tick](long long done, long long total) { return !tick || tick(done / 2, total); };
  const FileStamp surveyed = StampOf(path);
  long long surveyedRecords = 0;
  if (!SurveyDelimitedFile(path, format, columns, error, half, &surveyedRecords, forms))
    return AdoError::Make(error == QStringLiteral("Cancelled.") ? err::kCancelled : err::kCantOpen, error);
  if (!surveyed.ok || !(StampOf(path) == surveyed)) return FileChanged(path);

  const QString target = QuoteSqlName(schema) + QLatin1Char('.') + QuoteSqlName(table);
  QStringList defs;
  for (const TextColumn& c : columns) {
    QString def = QuoteSqlName(c.name) + QLatin1Char(' ') + SqliteDeclaredType(c.adoType, c.size);
    if (IsTextAdoType(c.adoType)) def += QStringLiteral(" COLLATE NOCASE");
    defs << def;
  }
  const QString create = QStringLiteral("CREATE TABLE %1 (%2)").arg(target, defs.join(QStringLiteral(", ")));
  if (sqlite3_exec(db, "SAVEPOINT tl_text_import", nullptr, nullptr, nullptr) != SQLITE_OK) return SqliteFailure(db);
  auto rollback = [db](const AdoError& e) {
    sqlite3_exec(db, "ROLLBACK TO tl_text_import; RELEASE tl_text_import", nullptr, nullptr, nullptr);
    return e;
  };
  if (sqlite3_exec(db, create.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return rollback(SqliteFailure(db, create));

  QStringList params;
  for (size_t i = 0; i < columns.size(); ++i) params << QStringLiteral("?");
  const QByteArray insert = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(target, params.join(QLatin1Char(','))).toUtf8();
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, insert.constData(), static_cast<int>(insert.size()), &raw, nullptr) != SQLITE_OK)
    return rollback(SqliteFailure(db, QString::fromUtf8(insert)));
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);

  DelimitedTextReader reader;
  if (!reader.Open(path, format)) return rollback(AdoError::Make(err::kCantOpen, reader.ErrorText()));
  std::vector<std::string_view> fields;
  bool first = true;
  long long count = 0;
  DelimitedCopyNotes seen;
  const FileNumberReader numbers;
  const int n = static_cast<int>(columns.size());
  while (reader.Next(fields)) {
    if (first && format.header) {
      first = false;
      continue;
    }
    first = false;
    // A record wider than the survey found it: the file was written meanwhile. Its extra fields
    // have no column, and cutting them off would lose them without a word.
    if (fields.size() > columns.size()) return rollback(FileChanged(path));
    if (fields.size() < columns.size()) ++seen.shortRecords;
    const int have = static_cast<int>(fields.size());
    for (int i = 0; i < have; ++i)
      BindField(st.get(), i + 1, fields[static_cast<size_t>(i)], columns[static_cast<size_t>(i)], numbers, seen.nulBytes);
    for (int i = have; i < n; ++i) sqlite3_bind_null(st.get(), i + 1);
    if (sqlite3_step(st.get()) != SQLITE_DONE) return rollback(SqliteFailure(db, QString::fromUtf8(insert)));
    sqlite3_reset(st.get());
    ++count;
    if (tick && (count & 0x3FFF) == 0 && !tick(reader.Size() / 2 + reader.Position() / 2, reader.Size()))
      return rollback(AdoError::Make(err::kCancelled, QStringLiteral("Operation cancelled.")));
  }
  if (!reader.ErrorText().isEmpty()) return rollback(AdoError::Make(err::kCantOpen, reader.ErrorText()));
  seen.unclosedQuote = reader.UnclosedQuoteAtEnd();
  // Fewer or more records than surveyed, or another size or time: the file changed under the read.
  if (count != surveyedRecords || !(StampOf(path) == surveyed)) return rollback(FileChanged(path));
  // A Cancel pressed since the last tick still keeps nothing.
  if (tick && !tick(reader.Size(), reader.Size()))
    return rollback(AdoError::Make(err::kCancelled, QStringLiteral("Operation cancelled.")));
  st.reset();
  if (beforeKept)
    if (AdoError e = beforeKept()) return rollback(e);
  if (sqlite3_exec(db, "RELEASE tl_text_import", nullptr, nullptr, nullptr) != SQLITE_OK)
    return rollback(SqliteFailure(db));
  if (rows) *rows = count;
  if (notes) *notes = seen;
  return {};
}

// ---------------------------------------------------------------------------------------------
// The virtual table: the file's records as rows, read as the query walks them.

namespace {

struct TextVtab {
  sqlite3_vtab base;
  QString path;
  TextFormat format;
  std::vector<TextColumn> columns;
  FileNumberReader numbers;
};

struct TextCursor {
  sqlite3_vtab_cursor base;
  DelimitedTextReader reader;
  std::vector<std::string_view> fields;
  sqlite3_int64 rowid = 0;
  bool eof = false;
};

QByteArray FromHex(const char* arg) {
  QByteArray text(arg);
  text = text.trimmed();
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"')) text = text.mid(1, text.size() - 2);
  return QByteArray::fromHex(text);
}

int TextConnect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** errOut) {
  if (argc < 6) {
    *errOut = sqlite3_mprintf("tl_text needs the path, the delimiter and the header flag");
    return SQLITE_ERROR;
  }
  auto vt = std::make_unique<TextVtab>();
  std::memset(&vt->base, 0, sizeof vt->base);
  vt->path = QString::fromUtf8(FromHex(argv[3]));
  vt->format.delimiter = FromHex(argv[4]).toStdString();
  if (vt->format.delimiter.empty()) vt->format.delimiter.assign(1, ',');
  vt->format.header = QByteArray(argv[5]).trimmed() != "0";
  if (argc > 6) vt->format.undecidedNumbers = FileNumberFormOfWord(QString::fromUtf8(FromHex(argv[6])));
  QString error;
  if (!SurveyDelimitedFile(vt->path, vt->format, vt->columns, error)) {
    *errOut = sqlite3_mprintf("%s", error.toUtf8().constData());
    return SQLITE_ERROR;
  }
  QStringList defs;
  for (const TextColumn& c : vt->columns) {
    QString def = QuoteSqlName(c.name) + QLatin1Char(' ') + SqliteDeclaredType(c.adoType, c.size);
    if (IsTextAdoType(c.adoType)) def += QStringLiteral(" COLLATE NOCASE");
    defs << def;
  }
  const QByteArray decl = QStringLiteral("CREATE TABLE x (%1)").arg(defs.join(QStringLiteral(", "))).toUtf8();
  if (sqlite3_declare_vtab(db, decl.constData()) != SQLITE_OK) {
    *errOut = sqlite3_mprintf("%s", sqlite3_errmsg(db));
    return SQLITE_ERROR;
  }
  *out = &vt.release()->base;
  return SQLITE_OK;
}

int TextDisconnect(sqlite3_vtab* vtab) {
  delete reinterpret_cast<TextVtab*>(vtab);
  return SQLITE_OK;
}

int TextBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  info->estimatedCost = 1e6;
  return SQLITE_OK;
}

int TextOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
  auto* vt = reinterpret_cast<TextVtab*>(vtab);
  auto cur = std::make_unique<TextCursor>();
  std::memset(&cur->base, 0, sizeof cur->base);
  if (!cur->reader.Open(vt->path, vt->format)) {
    vtab->zErrMsg = sqlite3_mprintf("%s", cur->reader.ErrorText().toUtf8().constData());
    return SQLITE_ERROR;
  }
  *out = &cur.release()->base;
  return SQLITE_OK;
}

int TextClose(sqlite3_vtab_cursor* cur) {
  delete reinterpret_cast<TextCursor*>(cur);
  return SQLITE_OK;
}

int TextNext(sqlite3_vtab_cursor* c) {
  auto* cur = reinterpret_cast<TextCursor*>(c);
  if (!cur->reader.Next(cur->fields)) {
    cur->eof = true;
    if (!cur->reader.ErrorText().isEmpty()) {
      c->pVtab->zErrMsg = sqlite3_mprintf("%s", cur->reader.ErrorText().toUtf8().constData());
      return SQLITE_ERROR;
    }
    return SQLITE_OK;
  }
  ++cur->rowid;
  return SQLITE_OK;
}

int TextFilter(sqlite3_vtab_cursor* c, int, const char*, int, sqlite3_value**) {
  auto* cur = reinterpret_cast<TextCursor*>(c);
  auto* vt = reinterpret_cast<TextVtab*>(c->pVtab);
  cur->eof = false;
  cur->rowid = 0;
  if (!cur->reader.Rewind()) {
    cur->eof = true;
    return SQLITE_ERROR;
  }
  if (vt->format.header && !cur->reader.Next(cur->fields)) {
    cur->eof = true;
    return SQLITE_OK;
  }
  return TextNext(c);
}

int TextEof(sqlite3_vtab_cursor* c) { return reinterpret_cast<TextCursor*>(c)->eof ? 1 : 0; }

int TextColumnValue(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int i) {
  auto* cur = reinterpret_cast<TextCursor*>(c);
  auto* vt = reinterpret_cast<TextVtab*>(c->pVtab);
  const size_t at = static_cast<size_t>(i);
  if (at >= cur->fields.size() || at >= vt->columns.size() || cur->fields[at].empty()) {
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  const std::string_view v = cur->fields[at];
  switch (vt->columns[at].adoType) {
    case adInteger:
    case adBigInt:
      sqlite3_result_int64(ctx, std::stoll(std::string(v)));
      break;
    case adDouble:
      if (const auto d = vt->columns[at].numberForm
                             ? vt->numbers.Read(*vt->columns[at].numberForm, v.data(), static_cast<int>(std::min<size_t>(v.size(), 1024)))
                             : ReadMachineNumber(v.data(), v.data() + v.size())) {
        sqlite3_result_double(ctx, *d);
        break;
      }
      sqlite3_result_text(ctx, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      break;
    case adDate: {
      double ole = 0;
      if (ReadDateValue(v, vt->columns[at].dateOrder, ole)) sqlite3_result_double(ctx, ole);
      else sqlite3_result_null(ctx);
      break;
    }
    default:
      if (IsValidUtf8(v)) {
        sqlite3_result_text(ctx, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      } else {
        const QByteArray utf8 = QString::fromLatin1(v.data(), static_cast<qsizetype>(v.size())).toUtf8();
        sqlite3_result_text(ctx, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
      }
  }
  return SQLITE_OK;
}

int TextRowid(sqlite3_vtab_cursor* c, sqlite3_int64* out) {
  *out = reinterpret_cast<TextCursor*>(c)->rowid;
  return SQLITE_OK;
}

sqlite3_module MakeModule() {
  sqlite3_module m;
  std::memset(&m, 0, sizeof m);
  m.iVersion = 0;
  m.xCreate = TextConnect;
  m.xConnect = TextConnect;
  m.xBestIndex = TextBestIndex;
  m.xDisconnect = TextDisconnect;
  m.xDestroy = TextDisconnect;
  m.xOpen = TextOpen;
  m.xClose = TextClose;
  m.xFilter = TextFilter;
  m.xNext = TextNext;
  m.xEof = TextEof;
  m.xColumn = TextColumnValue;
  m.xRowid = TextRowid;
  return m;
}

}  // namespace

int RegisterDelimitedTextModule(sqlite3* db) {
  static const sqlite3_module module = MakeModule();
  return sqlite3_create_module(db, "tl_text", &module, nullptr);
}

QString DelimitedTextTableArguments(const QString& path, const TextFormat& format) {
  QString args = QStringLiteral("'%1', '%2', %3")
                     .arg(QString::fromStdString(HexOf(path.toUtf8())),
                          QString::fromStdString(HexOf(QByteArray::fromStdString(format.delimiter))),
                          format.header ? QStringLiteral("1") : QStringLiteral("0"));
  if (format.undecidedNumbers)
    args += QStringLiteral(", '%1'").arg(QString::fromStdString(HexOf(FileNumberFormWord(*format.undecidedNumbers).toUtf8())));
  return args;
}

}  // namespace tl::ado
