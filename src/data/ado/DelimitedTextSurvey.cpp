// The survey of a delimited file: the column names, each column's type, the form of the file's
// numbers and what a person should hear of (DelimitedText.h).
#include "data/ado/DelimitedText.h"

#include "shared/MachineNumbers.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tl::ado {

namespace {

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

// Whether a text has a byte beyond ASCII (text that may be UTF-8 or 8-bit), eight bytes at a time.
bool HasHighByte(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ULL) return true;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return true;
  return false;
}

// How many texts of an undecided column, or of one kept as text, its question and note name.
constexpr qsizetype kNamedTexts = 3;

struct ColumnSurvey {
  bool any = false;          // a value other than a placeholder of a missing number
  long long values = 0;      // values that are not empty
  long long nullWords = 0;   // "NULL", "N/A" ... (IsNullWord)
  bool int32 = true;
  bool int64 = true;
  bool number = true;  // whole numbers of at most 15 digits or plain decimals
  ColumnDateReader dates = ColumnDateReader::ForFiles();  // in the user's date order, or the other one when only that reads them all
  qsizetype longest = 0;       // characters, each value read as UTF-8 where it is
  qsizetype longestBytes = 0;  // bytes (the characters of an 8-bit file)
  // Every text so far reads in the decimal comma's form, in the decimal point's (a file's two forms
  // of numbers), and how the texts read in them: every value counted, whatever the column becomes.
  bool commaAll = true;
  bool pointAll = true;
  NumberFormTally forms;
  QStringList twoWays;  // the first few distinct texts that read two ways to different numbers
  double commaReading = 0, pointReading = 0;
  // Values that read in some form, and those that do not read in each form (counted, the first few kept).
  long long numberLike = 0;
  long long notComma = 0, notPoint = 0;
  QStringList notCommaTexts, notPointTexts;
  // The currency sign or code of the numbers: the first one, how many carry one, whether another.
  std::string currency;
  long long withCurrency = 0;
  bool otherCurrency = false;

  // Every number carries the same currency, or none does.
  bool CurrencyHolds() const { return withCurrency == 0 || (withCurrency == numberLike && !otherCurrency && numberLike == values - nullWords); }
};

void KeepText(QStringList& texts, std::string_view v) {
  if (texts.size() >= kNamedTexts) return;
  const QString text = FieldText(v);
  if (!texts.contains(text)) texts << text;
}

// plain: 1 for a plain whole number, 2 for a plain decimal with a point (as the type survey found
// it), 0 for any other text. Each text is read once, on its bytes.
void SurveyNumberForms(ColumnSurvey& c, std::string_view v, int plain) {
  const int n = static_cast<int>(std::min<size_t>(v.size(), 1024));
  FileNumberText reads;
  if (plain == 1) {
    // Reads the same in both forms and decides nothing; past 15 digits a double no longer holds it.
    const bool held = v.size() - (v.front() == '-' ? 1 : 0) <= 15;
    reads.comma = reads.point = held;
  } else if (plain == 2) {
    // A plain decimal with a point (most columns of numbers other programs write): the point form
    // reads it, the comma form only as one group of thousands ("1.250").
    const size_t sign = v.front() == '-' ? 1 : 0;
    const size_t dot = v.find('.');
    const bool group = dot - sign >= 1 && dot - sign <= 3 && v[sign] != '0' && v.size() - dot - 1 == 3;
    reads.comma = reads.twoWays = group;
    reads.point = true;
  } else {
    reads = ClassifyFileNumber(v.data(), n);
  }
  c.forms.Count(reads.comma, reads.point, reads.twoWays);
  if (!reads.comma) {
    c.commaAll = false;
    ++c.notComma;
    if (c.notCommaTexts.size() < kNamedTexts) KeepText(c.notCommaTexts, v);
  }
  if (!reads.point) {
    c.pointAll = false;
    ++c.notPoint;
    if (c.notPointTexts.size() < kNamedTexts) KeepText(c.notPointTexts, v);
  }
  if (!reads.comma && !reads.point) return;
  ++c.numberLike;
  if (!reads.currency.empty()) {
    ++c.withCurrency;
    if (c.currency.empty()) c.currency = reads.currency;
    else if (c.currency != reads.currency) c.otherCurrency = true;
  }
  if (reads.twoWays && c.twoWays.size() < kNamedTexts) {
    const QString text = FieldText(v);
    if (c.twoWays.isEmpty()) {
      c.commaReading = ReadFileNumber(FileNumberForm::Comma, v.data(), n).value_or(0);
      c.pointReading = ReadFileNumber(FileNumberForm::Point, v.data(), n).value_or(0);
    }
    if (!c.twoWays.contains(text)) c.twoWays << text;
  }
}

void SurveyValue(ColumnSurvey& c, std::string_view v) {
  if (v.empty()) return;
  ++c.values;
  if (IsNullWord(v)) {
    // A placeholder of a missing number: Null in a column of numbers, its text in any other.
    ++c.nullWords;
    c.dates.Add(v);
    c.longest = std::max(c.longest, static_cast<qsizetype>(v.size()));
    c.longestBytes = std::max(c.longestBytes, static_cast<qsizetype>(v.size()));
    return;
  }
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
  } else if (IsPlainInteger(v)) {
    plain = 1;
  }
  SurveyNumberForms(c, v, plain);
  c.dates.Add(v);
  c.longestBytes = std::max(c.longestBytes, static_cast<qsizetype>(v.size()));
  if (!c.int64 && !c.number && !c.dates.StillPossible()) {
    // Text: its length in the characters it will be read as: UTF-8 continuation bytes do not
    // count, but a field that is no valid UTF-8 is read as 8-bit text, one character a byte.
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

int SurveyedTypeOf(const ColumnSurvey& c, bool windows1252) {
  const qsizetype longest = windows1252 ? c.longestBytes : c.longest;
  if (!c.any) return longest > 255 ? adLongVarWChar : adVarWChar;
  if (c.int32) return adInteger;
  if (c.int64) return adBigInt;
  if (c.number) return adDouble;
  if (c.dates.IsDateColumn() && c.nullWords == 0) return adDate;
  return longest > 255 ? adLongVarWChar : adVarWChar;
}

// The asker of the files the text provider opens (ScopedNumberFormAsker).
std::function<std::optional<FileNumberForm>(const std::vector<UndecidedNumberColumn>&)>& ProviderAsker() {
  static std::function<std::optional<FileNumberForm>(const std::vector<UndecidedNumberColumn>&)> ask;
  return ask;
}

ScopedSurveyListener::Listener& ProviderListener() {
  static ScopedSurveyListener::Listener listen;
  return listen;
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

bool IsSurveyedTextType(int adoType) { return adoType == adVarWChar || adoType == adLongVarWChar; }

}  // namespace

ScopedNumberFormAsker::ScopedNumberFormAsker(
    std::function<std::optional<FileNumberForm>(const std::vector<UndecidedNumberColumn>&)> ask)
    : previous_(std::move(ProviderAsker())) {
  ProviderAsker() = std::move(ask);
}

ScopedNumberFormAsker::~ScopedNumberFormAsker() { ProviderAsker() = std::move(previous_); }

ScopedSurveyListener::ScopedSurveyListener(Listener listen) : previous_(std::move(ProviderListener())) {
  ProviderListener() = std::move(listen);
}

ScopedSurveyListener::~ScopedSurveyListener() { ProviderListener() = std::move(previous_); }

const ScopedSurveyListener::Listener& ScopedSurveyListener::Current() { return ProviderListener(); }

bool SurveyDelimitedFile(const QString& path, const TextFormat& format, std::vector<TextColumn>& columns,
                         QString& error, const std::function<bool(long long, long long)>& tick, long long* recordCount,
                         DelimitedNumberForms* forms) {
  columns.clear();
  if (forms) {
    forms->columns.clear();
    forms->readAs.reset();
    forms->windows1252 = false;
    forms->keptAsText.clear();
    forms->numberNotes.clear();
  }
  if (recordCount) *recordCount = 0;
  DelimitedTextReader reader;
  if (!reader.Open(path, format)) {
    error = reader.ErrorText();
    return false;
  }
  std::vector<std::string_view> fields;
  std::vector<std::string> headerBytes;
  std::vector<ColumnSurvey> surveys;
  bool first = true;
  bool eightBit = false;  // some field is no valid UTF-8: the file is 8-bit text
  long long records = 0;
  while (reader.Next(fields)) {
    // The fields lie one after the other in the record: one look at the whole of it, and at each
    // field only where it holds a byte beyond ASCII.
    if (!eightBit && !fields.empty() &&
        HasHighByte(std::string_view(fields.front().data(),
                                     static_cast<size_t>(fields.back().data() + fields.back().size() - fields.front().data()))))
      for (std::string_view f : fields)
        if (HasHighByte(f) && !IsValidUtf8(f)) eightBit = true;
    if (first && format.header) {
      for (std::string_view f : fields) headerBytes.emplace_back(f);
      first = false;
      continue;
    }
    first = false;
    if (surveys.size() < fields.size()) surveys.resize(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) SurveyValue(surveys[i], fields[i]);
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
  const size_t count = std::max({headerBytes.size(), surveys.size(), size_t(1)});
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
    QString name = i < headerBytes.size() ? CleanTextColumnName(FieldText(headerBytes[i], eightBit)) : QString();
    if (name.isEmpty()) name = QLatin1Char('F') + position;
    while (taken.contains(name, Qt::CaseInsensitive)) name += position;
    taken << name;
    columnNames.push_back(name);
  }

  // The form of the file's numbers: every value of every column counts for the file; a column's
  // own choice (where the file shows both forms) counts the columns that one form reads whole.
  NumberFormTally file;
  std::vector<NumberFormTally> tallies(count);
  for (size_t i = 0; i < count; ++i) {
    file.Merge(surveys[i].forms);
    if (surveys[i].any && (surveys[i].commaAll || surveys[i].pointAll)) tallies[i] = surveys[i].forms;
  }
  const bool commaSession = CommaSession();
  const std::vector<ColumnNumberChoice> choices = FileNumberForms(tallies, commaSession, &file);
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
  bool pointByDefault = false;
  if (!undecided.empty() && !named) {
    if (!commaSession) {
      named = FileNumberForm::Point;  // a point session reads them with a point, and says so
      pointByDefault = true;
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
  for (UndecidedNumberColumn& u : undecided) {
    u.keptAsText = !named;
    u.readWithPoint = pointByDefault;
  }

  std::vector<TextKeptColumn> kept;
  std::vector<NumberColumnNote> notes;
  for (size_t i = 0; i < count; ++i) {
    const ColumnSurvey& s = surveys[i];
    TextColumn c;
    c.name = columnNames[i];
    c.windows1252 = eightBit;
    c.adoType = SurveyedTypeOf(s, eightBit);
    std::optional<FileNumberForm> form;
    switch (choices[i]) {
      case ColumnNumberChoice::Comma: form = FileNumberForm::Comma; break;
      case ColumnNumberChoice::Point: form = FileNumberForm::Point; break;
      case ColumnNumberChoice::Undecided: form = named; break;
      case ColumnNumberChoice::Either: break;
    }
    const bool currencyHolds = s.CurrencyHolds();
    if (c.adoType != adInteger && c.adoType != adBigInt) {
      if (form && s.any && currencyHolds && (*form == FileNumberForm::Comma ? s.commaAll : s.pointAll)) {
        c.adoType = adDouble;
        // Plain decimals with a point are machine text, read as they always were.
        if (!(*form == FileNumberForm::Point && s.number)) c.numberForm = form;
      } else if (choices[i] == ColumnNumberChoice::Either && s.any && currencyHolds && s.commaAll && s.pointAll &&
                 c.adoType != adDouble) {
        // Numbers both forms read to the same number ("+5", "(12)", "1 250"): either form reads them.
        c.adoType = adDouble;
        c.numberForm = FileNumberForm::Point;
      } else if (c.adoType == adDouble && choices[i] != ColumnNumberChoice::Either) {
        // No form reads the column whole, or nothing decides it and no form was named: its texts.
        const qsizetype longest = eightBit ? s.longestBytes : s.longest;
        c.adoType = s.dates.IsDateColumn() && s.nullWords == 0 ? adDate : (longest > 255 ? adLongVarWChar : adVarWChar);
      }
    }
    c.size = c.adoType == adVarWChar ? 255 : 0;
    c.dateOrder = s.dates.Order();
    if (IsSurveyedTextType(c.adoType)) {
      // Most of its values are numbers (placeholders aside), yet it is text: said, unless it is a
      // column nothing decided (said as such).
      const long long counted = s.values - s.nullWords;
      const bool undecidedKept = choices[i] == ColumnNumberChoice::Undecided;
      if (!undecidedKept && counted > 0 && s.numberLike * 2 > counted) {
        TextKeptColumn k;
        k.name = c.name;
        k.values = s.values;
        const bool comma = form ? *form == FileNumberForm::Comma : s.notComma < s.notPoint;
        k.notNumbers = comma ? s.notComma : s.notPoint;
        k.texts = comma ? s.notCommaTexts : s.notPointTexts;
        if (!currencyHolds) k.currency = FieldText(s.currency, eightBit);
        kept.push_back(k);
      }
    } else if ((c.adoType == adDouble || c.adoType == adInteger || c.adoType == adBigInt) &&
               (s.nullWords > 0 || s.withCurrency > 0)) {
      NumberColumnNote note;
      note.name = c.name;
      note.currency = FieldText(s.currency, eightBit);
      note.nullWords = s.nullWords;
      notes.push_back(note);
    }
    columns.push_back(c);
  }
  if (forms) {
    forms->columns = undecided;
    if (!undecided.empty()) forms->readAs = named;
    forms->windows1252 = eightBit;
    forms->keptAsText = std::move(kept);
    forms->numberNotes = std::move(notes);
  }
  return true;
}

}  // namespace tl::ado
