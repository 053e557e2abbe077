#include "shared/TextParse.h"

#include <algorithm>

namespace tl {

namespace {

const QString kMask = QStringLiteral("|");

// The part as stored by SplitQuoted's numeric mode: the text form of the number it reads as, or
// -1 (still a number at this point; the unmasking pass turns it into text).
Variant NumericPart(const QString& part) {
  if (auto d = ParseVbNumber(part)) return Variant(*d);
  return Variant(-1);
}

}  // namespace

QString MaskQuotedDelimiters(const QString& text, const QString& delimiter, const QString& mask,
                             const QString& quote1, const QString& quote2) {
  // Comparing each one-character slice with the whole argument keeps a longer delimiter or quote
  // from ever matching, which SplitQuoted relies on to leave several delimiters unmasked.
  QString out;
  out.reserve(text.size());
  bool inQuote = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QStringView ch = QStringView(text).mid(i, 1);
    if (ch == quote1 || ch == quote2) {
      inQuote = !inQuote;
      out += ch;
    } else if (inQuote && ch == delimiter) {
      out += mask;
    } else {
      out += ch;
    }
  }
  return out;
}

CountFirstArray SplitQuoted(const QString& text, const QString& delimiters, bool bNumeric, int maxParts,
                            bool* truncated) {
  if (truncated) *truncated = false;
  maxParts = std::max(maxParts, 1);
  const QString masked =
      MaskQuotedDelimiters(text, delimiters, kMask, QStringLiteral("'"), QStringLiteral("\""));

  CountFirstArray parts(static_cast<size_t>(maxParts) + 1,
                        bNumeric ? Variant(-1) : Variant(QString()));
  parts[0] = Variant(0);
  if (masked.isEmpty()) return parts;

  auto store = [&](int i, const QString& part) {
    parts[static_cast<size_t>(i)] = bNumeric ? NumericPart(part) : Variant(part);
  };

  int stored = 0;
  qsizetype from = 0;
  for (int i = 1; i <= maxParts; ++i) {
    qsizetype k = -1;
    for (qsizetype j = from; j < masked.size(); ++j) {
      if (delimiters.contains(masked.at(j))) {
        k = j;
        break;
      }
    }
    if (k < 0) {
      store(i, masked.mid(from));
      stored = i;
      break;
    }
    store(i, masked.mid(from, k - from));
    stored = i;
    if (k == masked.size() - 1) break;  // a trailing delimiter adds no empty part
    from = k + 1;
    if (i == maxParts && truncated) *truncated = true;  // text remains but there is no room
  }
  parts[0] = Variant(stored);

  for (int i = 1; i <= stored; ++i) {
    QString s = parts[static_cast<size_t>(i)].ToString();
    parts[static_cast<size_t>(i)] = Variant(s.replace(kMask, delimiters));
  }
  return parts;
}

void ParseColumnSpec(const QString& definition, QString& outName, QString& outType, QString& outSize,
                     const QString& defaultType) {
  const QString s = MaskQuotedDelimiters(definition, QStringLiteral(","), kMask, QStringLiteral("["),
                                         QStringLiteral("]"));
  const qsizetype p = s.indexOf(u'(');
  const qsizetype q = p >= 0 ? s.indexOf(u')', p) : -1;
  if (p >= 0 && q > p) {
    outName = s.left(p);
    const qsizetype c = s.indexOf(u',', p);
    if (c >= 0 && c < q) {
      outType = s.mid(p + 1, c - p - 1);
      outSize = s.mid(c + 1, q - c - 1);
    } else {
      // A comma only after the closing parenthesis would give a negative size span; it belongs
      // to whatever follows the definition, not to the size.
      outType = s.mid(p + 1, q - p - 1);
      outSize = QStringLiteral("0");
    }
  } else {
    outName = s;
    outType = defaultType;
    outSize = QStringLiteral("0");
  }
  outName.replace(kMask, QStringLiteral(","));
  outType.replace(kMask, QStringLiteral(","));
  outSize.replace(kMask, QStringLiteral(","));
}

QString ReplaceRepeated(const QString& text, const QString& find, const QString& repl) {
  QString out = text;
  if (find.isEmpty()) return out;
  if (repl.contains(find)) return out.replace(find, repl);
  while (out.contains(find)) out.replace(find, repl);
  return out;
}

QString TrimText(const QString& text) {
  qsizetype b = 0, e = text.size();
  while (b < e && text.at(b) == u' ') ++b;
  while (e > b && text.at(e - 1) == u' ') --e;
  return text.mid(b, e - b);
}

QString TrimTrailingControls(const QString& text) {
  qsizetype e = text.size();
  while (e > 0 && text.at(e - 1).unicode() <= 32) --e;
  return text.left(e);
}

QString StripTrailingDigits(const QString& text, QString& outDigits) {
  qsizetype e = text.size();
  while (e > 0 && text.at(e - 1) >= u'0' && text.at(e - 1) <= u'9') --e;
  outDigits = text.mid(e) + outDigits;
  return text.left(e);
}

void SplitPair(const QString& text, const QString& delimiter, QString& outLeft, QString& outRight) {
  const qsizetype p = delimiter.isEmpty() ? -1 : text.indexOf(delimiter, 0, Qt::CaseInsensitive);
  if (p < 0) {
    outLeft = text;
    outRight.clear();
    return;
  }
  outLeft = text.left(p);
  outRight = text.mid(p + 1);
}

QString JoinLines(const CountFirstArray& lines) {
  QString out;
  for (size_t i = 1; i < lines.size(); ++i) {
    out += lines[i].ToString();
    out += QStringLiteral("\r\n");
  }
  return out;
}

QString NextLine(int& pos, const QString& text) {
  if (pos < 1 || pos - 1 > text.size()) {
    pos = -1;
    return QString();
  }
  const qsizetype from = pos - 1;
  qsizetype end = text.indexOf(QStringLiteral("<crlf>"), from);
  qsizetype markLen = 6;
  if (end < 0) {
    end = text.indexOf(QStringLiteral("\r\n"), from);
    markLen = 2;
  }
  if (end < 0) {
    end = text.indexOf(u'\n', from);
    markLen = 1;
  }
  if (end < 0) {
    pos = -1;
    return QString();
  }
  QString line = text.mid(from, end - from);
  line.replace(u'\t', u' ');
  pos = static_cast<int>(end + markLen + 1);
  return TrimText(line);
}

QString NextLogicalLine(int& pos, const QString& text) {
  static const QString kContinuation = QStringLiteral(" \\\\");
  QString acc;
  for (;;) {
    const QString line = NextLine(pos, text);
    if (pos == -1) return QString();
    acc += line;
    if (!acc.endsWith(kContinuation)) return acc;
    acc.chop(2);
  }
}

namespace {

// NextLine over one text from start to end in a single pass: each line mark's next place is
// remembered, so a text without "<crlf>" (or without CR LF) is not searched to its end again for
// every line.
class LineReader {
 public:
  explicit LineReader(const QString& text) : text_(text) {}

  // As NextLine.
  QString Next(int& pos) {
    if (pos < 1 || pos - 1 > text_.size()) {
      pos = -1;
      return QString();
    }
    const qsizetype from = pos - 1;
    qsizetype end = marks_[0].Find(text_, from);
    qsizetype markLen = 6;
    if (end < 0) {
      end = marks_[1].Find(text_, from);
      markLen = 2;
    }
    if (end < 0) {
      end = marks_[2].Find(text_, from);
      markLen = 1;
    }
    if (end < 0) {
      pos = -1;
      return QString();
    }
    QString line = text_.mid(from, end - from);
    line.replace(u'\t', u' ');
    pos = static_cast<int>(end + markLen + 1);
    return TrimText(line);
  }

  // As NextLogicalLine.
  QString NextLogical(int& pos) {
    static const QString kContinuation = QStringLiteral(" \\\\");
    QString acc;
    for (;;) {
      const QString line = Next(pos);
      if (pos == -1) return QString();
      acc += line;
      if (!acc.endsWith(kContinuation)) return acc;
      acc.chop(2);
    }
  }

 private:
  // The first place of a mark at or after the last search's start.
  struct Mark {
    QString mark;
    qsizetype searchedFrom = -1;
    qsizetype found = -1;
    qsizetype Find(const QString& text, qsizetype from) {
      // Nothing lies between the last start and the place found then: it is still the first one.
      if (searchedFrom >= 0 && from >= searchedFrom && (found < 0 || found >= from)) return found;
      searchedFrom = from;
      found = text.indexOf(mark, from);
      return found;
    }
  };
  const QString& text_;
  Mark marks_[3] = {{QStringLiteral("<crlf>")}, {QStringLiteral("\r\n")}, {QStringLiteral("\n")}};
};

}  // namespace

CountFirstArray SplitLines(const QString& text) {
  CountFirstArray lines(1, Variant(0));
  LineReader reader(text);
  for (int pos = 1;;) {
    QString line = reader.NextLogical(pos);
    if (pos == -1) break;
    lines.emplace_back(Variant(std::move(line)));
  }
  const size_t n = lines.size() - 1;
  lines[0] = Variant(static_cast<int>(n));
  if (n == 0) lines.emplace_back(Variant(QString()));
  return lines;
}

int CountChar(const QString& text, QChar ch, bool bLeadingOnly) {
  int n = 0;
  for (const QChar c : text) {
    if (c == ch) {
      ++n;
    } else if (bLeadingOnly) {
      break;
    }
  }
  return n;
}

int FindAnyTerm(int /*start*/, const QString& text, const QStringList& terms) {
  for (const QString& term : terms) {
    if (term.isEmpty()) continue;
    const qsizetype p = text.indexOf(term, 0, Qt::CaseInsensitive);
    if (p >= 0) return static_cast<int>(p + 1);
  }
  return 0;
}

}  // namespace tl
