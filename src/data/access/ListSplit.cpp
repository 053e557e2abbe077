#include "data/access/ListSplit.h"

namespace tl {

namespace {

const QChar kQuote = QLatin1Char('"');

// Makes room for elements 0..maxItems and clears 1..maxItems to filler. Never shrinks: elements
// above maxItems belong to the caller.
void PrepareItems(CountFirstArray& items, int maxItems, const Variant& filler) {
  const size_t need = static_cast<size_t>(maxItems < 0 ? 0 : maxItems) + 1;
  if (items.size() < need) items.resize(need);
  for (int i = 1; i <= maxItems; ++i) items[static_cast<size_t>(i)] = filler;
}

// Position of the separator in text, -1 when absent. An empty separator is never found, so the
// whole text stays one part instead of being cut into single characters.
qsizetype FindSeparator(const QString& text, const QString& separator) {
  if (separator.isEmpty()) return -1;
  return text.indexOf(separator, 0, Qt::CaseSensitive);
}

QString LeftTrimBlanks(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i) == QLatin1Char(' ')) ++i;
  return text.mid(i);
}

bool ItemEmpty(const CountFirstArray& items, int i) { return items[static_cast<size_t>(i)].ToString().isEmpty(); }

}  // namespace

void svSplitList(const QString& Text, CountFirstArray& Items, int16_t MaxItems, const QString& Separator) {
  PrepareItems(Items, MaxItems, Variant(QString()));
  if (MaxItems < 1) {
    // No room: nothing may be stored, not even the first part.
    Items[0] = Variant(QStringLiteral("0"));
    return;
  }
  QString rest = Text;
  int i = 1;
  for (;;) {
    const qsizetype s = FindSeparator(rest, Separator);
    if (s < 0) {
      Items[static_cast<size_t>(i)] = Variant(rest);
      break;
    }
    Items[static_cast<size_t>(i)] = Variant(rest.left(s));
    if (s == rest.size() - 1) break;  // a trailing separator adds no empty part
    rest = rest.mid(s + 1);
    if (i == MaxItems) break;
    ++i;
  }
  const int count = (i == 1 && ItemEmpty(Items, 1)) ? 0 : i;
  Items[0] = Variant(QString::number(count));
}

void svSplitQuotedList(const QString& Text, CountFirstArray& Items, int16_t MaxItems, const QString& Separator) {
  PrepareItems(Items, MaxItems, Variant(QString()));
  if (MaxItems < 1) {
    Items[0] = Variant(QStringLiteral("0"));
    return;
  }
  QString rest = Text;
  int i = 1;
  for (;;) {
    const qsizetype s = FindSeparator(rest, Separator);
    const qsizetype q = rest.indexOf(kQuote);
    if (s < 0 && q < 0) {
      Items[static_cast<size_t>(i)] = Variant(rest);
      break;  // counted with this i: the last part is a real one
    }
    if (q < 0 || (s >= 0 && s < q)) {
      Items[static_cast<size_t>(i)] = Variant(rest.left(s));
      rest = LeftTrimBlanks(rest.mid(s + 1));
    } else {
      const qsizetype close = rest.indexOf(kQuote, q + 1);
      if (close < 0) {
        // An opening quote without its partner: the rest of the text is the part, and the list
        // ends there rather than producing a part of negative length.
        Items[static_cast<size_t>(i)] = Variant(rest.mid(q + 1));
        rest.clear();
      } else {
        Items[static_cast<size_t>(i)] = Variant(rest.mid(q + 1, close - q - 1));
        rest = LeftTrimBlanks(rest.mid(close + 1));
      }
    }
    ++i;
    if (rest.isEmpty() || i > MaxItems) break;
  }
  int count = (i == 1 && ItemEmpty(Items, 1)) ? 0 : i;
  if (count > MaxItems) count = MaxItems;
  Items[0] = Variant(QString::number(count));
}

void svSplitToArray(const QString& Text, CountFirstArray& Items, int16_t MaxItems, const QString& Separator,
                    bool bDecimal) {
  PrepareItems(Items, MaxItems, bDecimal ? Variant(0.0) : Variant(QString()));
  if (Text.isEmpty() || MaxItems < 1) {
    Items[0] = Variant(0);
    return;
  }
  auto store = [&](int i, const QString& part) {
    if (!bDecimal) {
      Items[static_cast<size_t>(i)] = Variant(part);
    } else if (const std::optional<double> d = ParseVbNumber(part)) {
      Items[static_cast<size_t>(i)] = Variant(*d);
    }
    // A part that is no number leaves the cleared 0 in place; it still counts.
  };
  QString rest = Text;
  int i = 1;
  for (;;) {
    const qsizetype s = FindSeparator(rest, Separator);
    if (s < 0) {
      store(i, rest);
      break;
    }
    store(i, rest.left(s));
    if (s == rest.size() - 1) break;
    rest = rest.mid(s + 1);
    if (i == MaxItems) break;
    ++i;
  }
  Items[0] = Variant(i);
}

namespace {

// The text between the enclosing brackets; a text too short to have both is empty.
QString Inner(const QString& text) { return text.size() < 2 ? QString() : text.mid(1, text.size() - 2); }

}  // namespace

void svSplitPair(const QString& Text, QString& First, QString& Second) {
  First.clear();
  Second.clear();
  const QString rest = Inner(Text);
  const qsizetype c = rest.indexOf(QLatin1Char(','));
  if (c < 0) return;
  First = rest.left(c);
  Second = rest.mid(c + 1);
}

void svSplitTriple(const QString& Text, QString& First, QString& Middle, QString& Last) {
  First.clear();
  Middle.clear();
  Last.clear();
  const QString rest = Inner(Text);
  const qsizetype c = rest.indexOf(QLatin1Char(','));
  if (c < 0) return;
  First = rest.left(c);
  const QString after = rest.mid(c + 1);
  // The last comma, not the second: a pattern in the middle may hold commas of its own.
  const qsizetype last = after.lastIndexOf(QLatin1Char(','));
  if (last < 0) return;
  Middle = after.left(last);
  Last = after.mid(last + 1);
}

}  // namespace tl
