/*
 * Turns a parameter's definition line into typed values and back into text. Init splits the line,
 * sizes values and given together and fills them by kind; SetValue and Redimension change both
 * later, and DefinitionLine writes the result out. The given flags tell a default from a supplied
 * value: IsConfigured rests on them, and DefinitionLine uses them to leave a default number or
 * date blank. CheckList items keep their state inside the stored text, so the check methods work
 * on its first two characters.
 */
#include "testsets/TestSetParameter.h"

#include "data/access/ListSplit.h"
#include "shared/MachineNumbers.h"
#include "shared/PersonText.h"
#include "shared/TextChecks.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace tl {

namespace {

// The name and the kind take two of these, so a definition line can bring at most 62 list items.
constexpr int kMaxDefinitionItems = 64;

double NowOle() { return Variant(QDateTime::currentDateTime()).OleValue(); }

// Cuts two characters without looking at them, so the item must already carry its state: "1=Sales"
// gives "Sales".
QString ItemText(const Variant& stored) { return stored.ToString().mid(2); }

}  // namespace

std::optional<double> clsTestSetParameter::ReadNumber(const QString& text) {
  // The saved form (plain digits and a point) first, so that a text the program wrote in one
  // session reads the same in another; a definition someone wrote by hand in the session's form
  // ("1234,5" in German), which the machine form cannot read, as a person's number.
  const std::optional<double> d = ReadMachineNumber(text);
  // An infinity or NaN does not count as read here; the text then goes on to the second reading.
  if (d && std::isfinite(*d)) return d;
  return ReadPersonNumber(text);
}

QString clsTestSetParameter::TypedNumberText(const Variant& value) {
  return value.IsEmpty() || value.IsNull() ? QString() : PersonNumber(value.ToDouble(), -1, false);
}

QString clsTestSetParameter::WriteNumber(double value) {
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::OmitGroupSeparator);
  // The fewest digits that still read back as the same double, so 0.1 is saved as 0.1 and repeated
  // saving does not drift.
  return c.toString(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> clsTestSetParameter::ReadDate(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // The pattern must match the whole text, so "2024-03-05" fails the first form and is taken by
  // the second, as midnight of that day.
  for (const QString& f : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd")}) {
    const QDateTime dt = QDateTime::fromString(t, f);
    if (dt.isValid()) return Variant(dt).OleValue();
  }
  const QLocale loc;
  // Within each format a date with a time is tried before a date alone, which stands for the start
  // of its day.
  for (const QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
    QDateTime dt = loc.toDateTime(t, f);
    if (dt.isValid()) return Variant(dt).OleValue();
    const QDate d = loc.toDate(t, f);
    if (d.isValid()) return Variant(d.startOfDay()).OleValue();
  }
  return Variant(t).TryOleDate();
}

bool clsTestSetParameter::IsSingle() const {
  static const QStringList kinds = {QStringLiteral("Number"), QStringLiteral("Text"),  QStringLiteral("File"),
                                    QStringLiteral("Folder"), QStringLiteral("Date"), QStringLiteral("YesNo")};
  return kinds.contains(ParamType);
}

Variant clsTestSetParameter::ParamValues() const {
  if (nParamValues < 0) return Variant();
  // After Redimension(0) only the unused entry 0 exists, hence the size test before entry 1 is
  // read.
  if (IsSingle()) return values.size() > 1 ? values[1] : Variant();
  if (nParamValues == 0) return Variant();
  Variant a = Variant::MakeArray(1, nParamValues);
  for (int i = 1; i <= nParamValues; ++i) a.At(i) = values[static_cast<size_t>(i)];
  return a;
}

bool clsTestSetParameter::Init(const QString& param, const QString& desc) {
  CountFirstArray items;
  svSplitQuotedList(param, items, kMaxDefinitionItems, QStringLiteral(" "));
  int n = std::min(items[0].ToLong(), kMaxDefinitionItems);
  // An empty last item is not counted. A one-value kind reads the same either way, because item()
  // below gives the empty text for anything past n.
  if (n >= 1 && items[static_cast<size_t>(n)].ToString().isEmpty()) --n;
  // Nothing has been assigned yet, so a line without both name and kind leaves the object as it
  // was.
  if (n < 2) return false;
  const auto item = [&items, n](int k) { return k <= n ? items[static_cast<size_t>(k)].ToString() : QString(); };

  ParamName = item(1);
  ParamType = item(2);
  ParamDescription = desc;
  values.clear();
  given.clear();

  const auto sized = [this](int count) {
    nParamValues = count;
    values.assign(static_cast<size_t>(count) + 1, Variant());
    given.assign(static_cast<size_t>(count) + 1, false);
  };
  const auto number = [&](int slot, const QString& text) {
    const std::optional<double> d = ReadNumber(text);
    values[static_cast<size_t>(slot)] = d.value_or(0.0);
    given[static_cast<size_t>(slot)] = d.has_value();
  };
  const auto date = [&](int slot, const QString& text) {
    const std::optional<double> d = ReadDate(text);
    values[static_cast<size_t>(slot)] = Variant::Date(d.value_or(NowOle()));
    given[static_cast<size_t>(slot)] = d.has_value();
  };

  if (ParamType == QLatin1String("Number")) {
    sized(1);
    number(1, item(3));
  } else if (ParamType == QLatin1String("Date")) {
    sized(1);
    date(1, item(3));
  } else if (ParamType == QLatin1String("Text") || ParamType == QLatin1String("File") ||
             ParamType == QLatin1String("Folder")) {
    sized(1);
    values[1] = item(3);
    given[1] = !item(3).isEmpty();
  } else if (ParamType == QLatin1String("Period")) {
    sized(2);
    date(1, item(3));
    date(2, item(4));
  } else if (ParamType == QLatin1String("Range")) {
    sized(2);
    number(1, item(3));
    number(2, item(4));
  } else if (ParamType == QLatin1String("YesNo")) {
    sized(1);
    const std::optional<double> d = ReadNumber(item(3));
    // Only a whole number that fits 16 bits is taken, which also keeps the cast below defined: -1
    // and 1 pass, while 0.5 and 40000 are stored as 0 and marked not given.
    const bool ok = d && *d == std::floor(*d) && *d >= -32768 && *d <= 32767;
    values[1] = static_cast<int16_t>(ok ? *d : 0);
    given[1] = ok;
  } else if (ParamType == QLatin1String("List") || ParamType == QLatin1String("CheckList")) {
    // Items 1 and 2 are name and kind: "Colour List Red Green" has n = 4, giving two values from
    // items 3 and 4.
    sized(std::max(n - 2, 0));
    for (int i = 1; i <= nParamValues; ++i) {
      values[static_cast<size_t>(i)] = item(i + 2);
      given[static_cast<size_t>(i)] = true;
    }
  } else {
    // With -1 the loops over 1..nParamValues do not run, and Init still returns true: success
    // means name and kind were found, not that a value was read.
    nParamValues = -1;
  }
  return true;
}

void clsTestSetParameter::SetValue(const Variant& value, int index) {
  // A negative index turns into a huge size_t and is dropped by the size test below. The value
  // itself is stored as it comes, so a CheckList item must be passed with its "0=" or "1=".
  const size_t slot = index == 0 ? 1 : static_cast<size_t>(index);
  if (slot >= values.size()) return;
  values[slot] = value;
  given[slot] = true;
}

void clsTestSetParameter::Redimension(int n) {
  nParamValues = std::max(n, 0);
  values.assign(static_cast<size_t>(nParamValues) + 1, Variant(QString()));
  given.assign(static_cast<size_t>(nParamValues) + 1, false);
}

// A Range with only its first number given is not configured. Counts of 0 and -1 skip the loop and
// return true, so a list without items is configured.
bool clsTestSetParameter::IsConfigured() const {
  if (nParamValues == 1) return given.size() > 1 && given[1];
  for (int i = 1; i <= nParamValues; ++i)
    if (!given[static_cast<size_t>(i)]) return false;
  return true;
}

int clsTestSetParameter::FindItemNo(const QString& fnd) const {
  const bool check = ParamType == QLatin1String("CheckList");
  if (!check && ParamType != QLatin1String("List")) return 0;
  for (int i = 1; i <= nParamValues; ++i) {
    const Variant& v = values[static_cast<size_t>(i)];
    // The state is cut off before comparing, so "sales" finds "1=Sales" whether or not it is
    // checked.
    const QString text = check ? ItemText(v) : v.ToString();
    if (text.compare(fnd, Qt::CaseInsensitive) == 0) return i;
  }
  return 0;
}

// Does not test the kind, so call it for a CheckList only. The given flags stay as they are.
void clsTestSetParameter::ClearChecked() {
  for (int i = 1; i <= nParamValues; ++i)
    values[static_cast<size_t>(i)] = QStringLiteral("0=") + ItemText(values[static_cast<size_t>(i)]);
}

void clsTestSetParameter::SetChecked(int i) {
  // FindItemNo's 0 for "not found" can be passed straight in and changes nothing. Other items keep
  // their state, so a fresh selection starts with ClearChecked.
  if (i < 1 || i > nParamValues) return;
  values[static_cast<size_t>(i)] = QStringLiteral("1=") + ItemText(values[static_cast<size_t>(i)]);
}

int clsTestSetParameter::nChecked() const {
  if (ParamType != QLatin1String("CheckList")) return 0;
  int n = 0;
  for (int i = 1; i <= nParamValues; ++i) n += isChecked(i) ? 1 : 0;
  return n;
}

bool clsTestSetParameter::isChecked(int p) const {
  if (ParamType != QLatin1String("CheckList") || p < 1 || p > nParamValues) return false;
  return values[static_cast<size_t>(p)].ToString().startsWith(QLatin1String("1="));
}

QString clsTestSetParameter::DefinitionLine() const {
  const auto quoted = [](const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); };
  const auto value = [this](int i) -> const Variant& { return values[static_cast<size_t>(i)]; };
  const auto dateText = [&](int i) { return FormatIsoDateTime(value(i)); };
  // A default that was never given is written as an empty item, so that reading the text
  // back leaves it not given (a 0 written out would read as a value the user chose).
  const auto bare = [&](int i, const QString& text) { return given[static_cast<size_t>(i)] ? text : quoted(QString()); };
  // Dates need the quotes even when given: the blank between date and time would otherwise split
  // them into two items.
  const auto inQuotes = [&](int i, const QString& text) { return quoted(given[static_cast<size_t>(i)] ? text : QString()); };
  QString line = ParamName + QLatin1Char(' ') + ParamType + QLatin1Char(' ');
  if (nParamValues < 0) return line;
  if (ParamType == QLatin1String("Number")) {
    line += bare(1, WriteNumber(value(1).ToDouble()));
  } else if (ParamType == QLatin1String("YesNo")) {
    line += bare(1, QString::number(value(1).ToLong()));
  } else if (ParamType == QLatin1String("Date")) {
    line += inQuotes(1, dateText(1));
  } else if (ParamType == QLatin1String("Text") || ParamType == QLatin1String("File") ||
             ParamType == QLatin1String("Folder")) {
    // Needs no look at given, since Init leaves a missing text empty and it comes out as ""
    // anyway.
    line += quoted(value(1).ToString());
  } else if (ParamType == QLatin1String("Period")) {
    line += inQuotes(1, dateText(1)) + QLatin1Char(' ') + inQuotes(2, dateText(2));
  } else if (ParamType == QLatin1String("Range")) {
    line += bare(1, WriteNumber(value(1).ToDouble())) + QLatin1Char(' ') + bare(2, WriteNumber(value(2).ToDouble()));
  } else if (ParamType == QLatin1String("List") || ParamType == QLatin1String("CheckList")) {
    line += QStringLiteral("\\\\\r\n\t");
    for (int i = 1; i <= nParamValues; ++i) {
      // The blank before the mark parts this item from the one before; the first item already has
      // the blank after the kind. CheckList items are written with their state, so Init restores
      // the checks.
      if (i > 1) line += QStringLiteral(" \\\\\r\n\t");
      line += quoted(value(i).ToString());
    }
  }
  return line;
}

}  // namespace tl
