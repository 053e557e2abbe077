/*
 * Produces generated values for the columns of a data table from source expressions that mix
 * literal text with calls such as RandomNumber(1,9). A column's Init cuts the calls out into
 * function objects and splits the rest into pieces. ExecInit then readies the functions for a run,
 * loading item records through the connection, and Exec yields one value per row by joining the
 * pieces with the functions' results. Columns are linked through ItemFrom, which reads the current
 * record of another column's first function, so that column has to run earlier in the same row.
 * Literal turns a finished value into SQL text.
 */
#include "designer/DataGen.h"

#include "data/access/ColumnTypes.h"
#include "data/access/DataAccess.h"

#include <QDate>

#include <cmath>

namespace tl::designer {

// Both limits are included: with lo 1, hi 3 and Next() at 0.5 the result is 1 + floor(1.5) = 2.
// Results outside 32 bits are clamped, because casting them would be undefined.
std::int32_t DGRandom::RandomWhole(double lo, double hi) {
  const double v = lo + std::floor(Next() * (hi - lo + 1));
  // Written as a negated comparison so that NaN also ends here instead of reaching the cast.
  if (!(v >= -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}

// Reads a whole run of backslashes at once, since its meaning depends on the character after it.
// Before a bracket each pair gives one backslash and an odd one left over takes the bracket as
// text: three and "[" give "\[" with length 4, two and "[" give "\" with length 2 and leave the
// bracket as syntax. Elsewhere, as in C:\dir, the run stands for itself. Length 0 means there is
// no backslash at i.
ParmEscape ReadParmEscape(const QString& text, qsizetype i) {
  ParmEscape e;
  const qsizetype n = text.size();
  if (i >= n || text.at(i) != QLatin1Char('\\')) return e;
  qsizetype m = 0;
  while (i + m < n && text.at(i + m) == QLatin1Char('\\')) ++m;
  const bool bracket = i + m < n && (text.at(i + m) == QLatin1Char('[') || text.at(i + m) == QLatin1Char(']'));
  if (!bracket) {
    e.length = m;
    e.literal = QString(m, QLatin1Char('\\'));
    return e;
  }
  e.literal = QString(m / 2, QLatin1Char('\\'));
  e.length = m;
  if (m % 2 == 1) {
    e.literal += text.at(i + m);
    e.length = m + 1;
    e.bracketTaken = true;
  }
  return e;
}

// The character at open must be the "[" itself; reading starts after it. A further unescaped "["
// is ordinary text, so placeholders do not nest. On false, close is left unset and inner holds a
// partial text.
bool ReadPlaceholder(const QString& text, qsizetype open, QString& inner, qsizetype& close) {
  inner.clear();
  for (qsizetype j = open + 1; j < text.size();) {
    if (const ParmEscape e = ReadParmEscape(text, j); e.length > 0) {
      inner += e.literal;
      j += e.length;
    } else if (text.at(j) == QLatin1Char(']')) {
      close = j;
      return true;
    } else {
      inner += text.at(j++);
    }
  }
  return false;
}

// Replaces each [name=value] by its value, so "a[x=5]b" becomes "a5b"; a placeholder without "="
// contributes nothing. The first "=" is the divider, which lets the value contain further ones.
QString ResolveParms(const QString& text) {
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    if (const ParmEscape e = ReadParmEscape(text, i); e.length > 0) {
      out += e.literal;
      i += e.length;
      continue;
    }
    if (text.at(i) != QLatin1Char('[')) {
      out += text.at(i++);
      continue;
    }
    // A placeholder: up to the first "]" that is not escaped.
    QString inner;
    qsizetype j = 0;
    if (!ReadPlaceholder(text, i, inner, j)) {  // no "]": the rest stays as it is
      out += text.mid(i);
      break;
    }
    const qsizetype eq = inner.indexOf(QLatin1Char('='));
    if (eq >= 0) out += inner.mid(eq + 1);
    i = j + 1;
  }
  return out;
}

// The counterpart of ReadParmEscape for text put inside a placeholder. The value "\]" becomes
// "\\\]", which reads back as one backslash and a literal bracket. A trailing backslash has to be
// doubled, or it would turn the placeholder's closing "]" into text.
QString EscapeParmValue(const QString& value) {
  QString out;
  out.reserve(value.size() + 4);
  const qsizetype n = value.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = value.at(i);
    if (c == QLatin1Char('\\')) {
      qsizetype m = 0;
      while (i + m < n && value.at(i + m) == QLatin1Char('\\')) ++m;
      // Before a bracket or at the end (where the placeholder's "]" follows) they are doubled.
      const bool doubled = i + m == n || value.at(i + m) == QLatin1Char('[') || value.at(i + m) == QLatin1Char(']');
      out += QString(doubled ? 2 * m : m, QLatin1Char('\\'));
      i += m;
      continue;
    }
    if (c == QLatin1Char('[') || c == QLatin1Char(']')) out += QLatin1Char('\\');
    out += c;
    ++i;
  }
  return out;
}

namespace {
// Trimming comes after the quotes are removed, so blanks just inside them go too: "' 5 '" gives
// "5".
QString StripSingleQuotes(const QString& text) {
  QString t = text;
  t.remove(QLatin1Char('\''));
  return t.trimmed();
}
}  // namespace

// Falls back to today when ParseDateText gives no date, so an unreadable limit does not stop the
// run.
double clsDGColumnFunction::ParmToDate(const QString& text) {
  const std::optional<double> d = ParseDateText(StripSingleQuotes(text));
  if (d) return std::floor(*d);
  const QDate today = QDate::currentDate();
  return OleDateFromParts(today.year(), today.month(), today.day());
}

double clsDGColumnFunction::ParmToNumber(const QString& text) {
  bool ok = false;
  const double v = StripSingleQuotes(text).toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

// Whole numbers print without exponent or decimals; the 1e15 bound also keeps the cast within 64
// bits. Others get 15 significant digits, which hides binary rounding: 0.1 + 0.2 prints as 0.3.
QString clsDGColumnFunction::NumberText(double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(static_cast<qint64>(v));
  return QString::number(v, 'g', 15);
}

// Pads the parameters to two, so the other methods may read fParms.at(0) and at(1) whatever the
// call supplied. Limits, or a sequence's start and step, are converted once here rather than in
// every row.
bool clsDGColumnFunction::Init(clsDGColumn* owner, int kind, const QStringList& parms) {
  oColumn = owner;
  fType = kind;
  fParms.clear();
  for (const QString& p : parms) fParms << ResolveParms(p);
  while (fParms.size() < 2) fParms << QString();
  switch (fType) {
    case RandomDate:
      a_ = ParmToDate(fParms.at(0));
      b_ = ParmToDate(fParms.at(1));
      break;
    case RandomNumber:
    case NumberSequence:
      a_ = ParmToNumber(fParms.at(0));
      b_ = ParmToNumber(fParms.at(1));
      break;
    default:
      break;
  }
  return true;
}

// Item kinds copy the complete result of their source into memory as text, nulls as empty strings,
// so Exec needs no connection. The random generator is only borrowed and must outlive the Exec
// calls.
bool clsDGColumnFunction::ExecInit(const std::shared_ptr<ado::Connection>& conn, DGRandom* random) {
  random_ = random;
  position_ = 0;
  currentItem = 0;
  if (fType == Items || fType == RandomItems || fType == RandomItem) {
    itemsOpen = false;
    itemFields.clear();
    itemRows.clear();
    std::shared_ptr<ado::Recordset> rs = conn ? svOpenRs(conn, fParms.at(0), QStringLiteral("ReadOnly")) : nullptr;
    if (rs) {
      itemsOpen = true;
      for (int f = 0; f < rs->FieldCount(); ++f) itemFields << rs->Field(f).name;
      while (!rs->IsEOF()) {
        QStringList row;
        for (int f = 0; f < rs->FieldCount(); ++f) {
          Variant v;
          (void)rs->GetValue(f, v);
          row << (v.IsNull() || v.IsEmpty() ? QString() : v.ToString());
        }
        itemRows.push_back(row);
        // A true result ends the reading with the rows gathered so far, even if IsEOF has not
        // turned true.
        if (rs->MoveNext()) break;
      }
      svCloseRS(rs);
    }
  } else if (fType == ItemFrom) {
    // Links to the first function of the first column whose name matches exactly, case included.
    // Only a pointer is stored, so it makes no difference which of the two columns is initialized
    // first; a missing link is reported by Exec.
    oItemsFunction = nullptr;
    if (oColumn && oColumn->oParent) {
      for (clsDGColumn* c : *oColumn->oParent) {
        if (c->colName == fParms.at(0)) {
          if (!c->colFunctions.empty()) oItemsFunction = c->colFunctions.front().get();
          break;
        }
      }
    }
  }
  return true;
}

// On failure value stays as it was, and the reason is written only if why is given.
bool clsDGColumnFunction::Exec(QString& value, QString* why) {
  auto fail = [&](const QString& reason) {
    if (why) *why = reason;
    return false;
  };
  switch (fType) {
    case Items:
      // Items hands out each record once: with 3 records the fourth row fails rather than starting
      // over.
      if (position_ >= static_cast<long long>(itemRows.size()))
        return fail(QStringLiteral("Items: no record ") + QString::number(position_ + 1) + QStringLiteral(" in ") + fParms.at(0));
      // currentItem stays on the record just delivered while position_ moves on, so a linked
      // ItemFrom sees the same record.
      currentItem = position_;
      value = itemRows[static_cast<size_t>(position_++)].value(0);
      break;
    case RandomItems:
    case RandomItem: {
      if (itemRows.empty()) return fail(QStringLiteral("No records in ") + fParms.at(0));
      // Draws from 1 to the record count, then shifts to a zero-based index. Draws are
      // independent, so a record can come up repeatedly.
      const long long k = random_->RandomWhole(1, static_cast<double>(itemRows.size()));
      currentItem = k - 1;
      value = itemRows[static_cast<size_t>(currentItem)].value(0);
      break;
    }
    case ItemFrom: {
      if (!oItemsFunction || !oItemsFunction->itemsOpen)
        return fail(QStringLiteral("ItemFrom: no item column named ") + fParms.at(0));
      // The field: the second text when given, else the first (the linked column's name).
      const QString field = fParms.at(1).isEmpty() ? fParms.at(0) : fParms.at(1);
      // An exact field name is preferred; failing that, case is ignored, and among several such
      // matches the last one wins.
      const qsizetype f = oItemsFunction->itemFields.indexOf(field, 0);
      qsizetype fi = f;
      if (fi < 0)
        for (qsizetype i = 0; i < oItemsFunction->itemFields.size(); ++i)
          if (oItemsFunction->itemFields.at(i).compare(field, Qt::CaseInsensitive) == 0) fi = i;
      if (fi < 0) return fail(QStringLiteral("ItemFrom: no field ") + field);
      // ExecInit sets currentItem to 0, so this catches a source that opened without records.
      if (oItemsFunction->currentItem >= static_cast<long long>(oItemsFunction->itemRows.size()))
        return fail(QStringLiteral("ItemFrom: no current record"));
      value = oItemsFunction->itemRows[static_cast<size_t>(oItemsFunction->currentItem)].value(static_cast<int>(fi));
      break;
    }
    case RandomDate: {
      // From the first date up to the last, both included.
      const double lo = std::min(a_, b_), hi = std::max(a_, b_);
      // Days since 1899-12-30 to yyyy-mm-dd, written out by hand: this runs once per row.
      static const qint64 kOleDay0 = QDate(1899, 12, 30).toJulianDay();
      int y = 0, m = 0, dd = 0;
      // With limits 45292 (2024-01-01) and 45294, an offset of 2 gives 2024-01-03. Equal limits
      // always give offset 0.
      QDate::fromJulianDay(kOleDay0 + static_cast<qint64>(lo) + random_->RandomWhole(0, hi - lo)).getDate(&y, &m, &dd);
      // The digits below have room for four-digit years only. An invalid date arrives here as year
      // 0.
      if (y < 1 || y > 9999) {
        value = QDate(y, m, dd).toString(Qt::ISODate);
        break;
      }
      // The array has no terminating zero, hence the explicit length of 10 afterwards.
      char text[10] = {char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10), char('0' + y % 10), '-',
                       char('0' + m / 10), char('0' + m % 10), '-', char('0' + dd / 10), char('0' + dd % 10)};
      value = QString::fromLatin1(text, 10);
      break;
    }
    case RandomNumber:
      value = QString::number(random_->RandomWhole(a_, b_));
      break;
    case NumberSequence:
      // The value is taken before the step is added: start 10 and step 5 give 10, 15, 20.
      value = NumberText(a_);
      a_ += b_;
      break;
    case FixedValue:
    default:
      value = fParms.at(0);
      break;
  }
  fnValue = value;
  return true;
}

// ---- the column ----

namespace {

struct CallName {
  const char* name;
  int kind;
};
// Longer names first where one is the start of another.
constexpr CallName kCallNames[] = {{"RandomItem", clsDGColumnFunction::RandomItem},
                                   {"RandomItems", clsDGColumnFunction::RandomItems},
                                   {"Items", clsDGColumnFunction::Items},
                                   {"ItemFrom", clsDGColumnFunction::ItemFrom},
                                   {"RandomDate", clsDGColumnFunction::RandomDate},
                                   {"RandomNumber", clsDGColumnFunction::RandomNumber},
                                   {"NumberSequence", clsDGColumnFunction::NumberSequence},
                                   {"FixedValue", clsDGColumnFunction::FixedValue}};

// The end of a call's arguments from just after "(": the first ")" outside quotes and outside
// "[...]" placeholders (whose values may hold commas and parentheses); -1 when there is none.
// The arguments are split at the commas found at the same level.
qsizetype ScanArguments(const QString& text, qsizetype from, QStringList& parts) {
  // For "1,[n=a,b],'x,y')" the parts are "1", "[n=a,b]" and "'x,y'", quotes included. Parts
  // already found remain in the list when the result is -1, so the caller must discard them.
  QChar quote;
  int depth = 0;
  QString cur;
  for (qsizetype i = from; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // Skipping escapes first keeps an escaped bracket from changing the depth. A backslash does
    // not escape a quote, which still opens or closes a quoted stretch.
    if (const ParmEscape e = ReadParmEscape(text, i); e.length > 0) {
      cur += text.mid(i, e.length);  // kept as written: the placeholder resolves it later
      i += e.length - 1;
      continue;
    }
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('[')) {
      ++depth;
    } else if (c == QLatin1Char(']')) {
      if (depth > 0) --depth;
    } else if (depth == 0 && (c == QLatin1Char('\'') || c == QLatin1Char('"'))) {
      quote = c;
    } else if (depth == 0 && c == QLatin1Char(',')) {
      parts << cur;
      cur.clear();
      continue;
    } else if (depth == 0 && c == QLatin1Char(')')) {
      parts << cur;
      return i;
    }
    cur += c;
  }
  return -1;
}

}  // namespace

// Functions are numbered in the order they are found, which follows the name table and not the
// text: "NumberSequence(1,1)-RandomNumber(1,9)" becomes "%2-%1".
QString clsDGColumn::ParseSourceCalls(const QString& source) {
  QString text = source;
  for (const CallName& cn : kCallNames) {
    // The "(" keeps RandomItem from matching within "RandomItems(". "Items(" does match the tail
    // of "RandomItems(", so RandomItems must come before Items in the table.
    const QString call = QString::fromLatin1(cn.name) + QLatin1Char('(');
    qsizetype searchFrom = 0;
    for (;;) {
      const qsizetype p = text.indexOf(call, searchFrom, Qt::CaseInsensitive);
      if (p < 0) break;
      QStringList parts;
      const qsizetype close = ScanArguments(text, p + call.size(), parts);
      if (close < 0) break;  // an incomplete call stays literal text
      auto f = std::make_unique<clsDGColumnFunction>();
      f->Init(this, cn.kind, parts);
      colFunctions.push_back(std::move(f));
      const QString placeholder = QLatin1Char('%') + QString::number(colFunctions.size());
      text.replace(p, close - p + 1, placeholder);
      searchFrom = 0;
    }
  }
  return text;
}

// A type such as "decimal(10,2)" is split into "decimal", the parameters "(10,2)" and 2 decimals.
// The class is looked up afterwards, from the bare name.
bool clsDGColumn::Init(std::vector<clsDGColumn*>* columns, const QString& name, const QString& type, const QString& source) {
  oParent = columns;
  colName = name;
  colType = type;
  colTypeDecimals = 0;
  const qsizetype p = colType.indexOf(QLatin1Char('('));
  if (p >= 0) {
    colTypeParms = colType.mid(p);
    colType = colType.left(p);
    const QStringList nums = colTypeParms.mid(1, colTypeParms.size() - 2).split(QLatin1Char(','));
    if (nums.size() > 1) colTypeDecimals = nums.at(1).trimmed().toDouble();
  }
  colTypeNCD = svTypeNameClass(Variant(colType)).ToString();
  colSource = source;
  colSourceParms = ParseSourceCalls(colSource);
  // The expression split once into literal pieces and placeholders. Each placeholder takes its
  // own function's value, even where a value put in front of a later placeholder ends in digits
  // ("%2%1" stays two values, never "%25").
  pieces_.clear();
  // pieces_ and slots_ run in parallel: each slot is the function whose value follows that piece,
  // and -1 marks the end. "A%1-%2" gives "A", "-", "" with 0, 1, -1.
  slots_.clear();
  QString cur;
  const int n = static_cast<int>(colFunctions.size());
  for (qsizetype i = 0; i < colSourceParms.size(); ++i) {
    const QChar c = colSourceParms.at(i);
    if (c == QLatin1Char('%')) {
      qsizetype j = i + 1;
      while (j < colSourceParms.size() && colSourceParms.at(j).isDigit() && colSourceParms.at(j).unicode() < 128) ++j;
      bool ok = false;
      const int k = colSourceParms.mid(i + 1, j - i - 1).toInt(&ok);
      // A percent sign without the number of an existing function, as in "50%", stays literal
      // text.
      if (ok && k >= 1 && k <= n) {
        pieces_ << cur;
        slots_.push_back(k - 1);
        cur.clear();
        i = j - 1;
        continue;
      }
    }
    cur += c;
  }
  pieces_ << cur;
  slots_.push_back(-1);
  return true;
}

bool clsDGColumn::ExecInit(const std::shared_ptr<ado::Connection>& conn, DGRandom* random) {
  for (auto& f : colFunctions) f->ExecInit(conn, random);
  return true;
}

bool clsDGColumn::Exec(QString& value, QString* why) {
  // Every function is asked in every row, in its order, whether or not its placeholder is used.
  for (auto& f : colFunctions)
    if (!f->Exec(f->fnValue, why)) return false;
  // Two empty pieces mean a single placeholder with nothing around it, so its value can be passed
  // on without joining.
  if (pieces_.size() == 2 && pieces_.at(0).isEmpty() && pieces_.at(1).isEmpty()) {  // the call alone
    value = colFunctions[static_cast<size_t>(slots_[0])]->fnValue;
    return true;
  }
  value.clear();
  for (qsizetype i = 0; i < pieces_.size(); ++i) {
    value += pieces_.at(i);
    const int slot = slots_[static_cast<size_t>(i)];
    if (slot >= 0) value += colFunctions[static_cast<size_t>(slot)]->fnValue;
  }
  return true;
}

// For class N an empty value becomes NULL and others go unquoted. Other classes are quoted with
// inner quotes doubled, O'Neil giving 'O''Neil', and an empty value stays an empty string.
QString clsDGColumn::Literal(const QString& value) const {
  if (colTypeNCD == QLatin1String("N")) return value.isEmpty() ? QStringLiteral("NULL") : value;
  QString v = value;
  v.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + v + QLatin1Char('\'');
}

}  // namespace tl::designer
