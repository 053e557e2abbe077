#include "shell/language/clsResourceVariables.h"

#include "shared/AppGlobals.h"

namespace tl {

int AppRevision = kVersionRevision;
std::unique_ptr<clsResourceVariables> oResourceVariables;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A value that refers to itself, directly or through others, changes the text with every pass;
// one that refers to itself twice ("%x%%x%") even keeps a single pass going without end, because
// the search goes on inside the value just put in. These bounds end such data long before it could
// stall the program, and are far beyond what real texts need (a few references, two or three
// passes). The length bound is counted from the original text, so long texts are substituted in
// full.
constexpr int kMaxPasses = 16;
constexpr int kMaxReplacementsPerPass = 256;
constexpr qsizetype kMaxGrowth = 16 * 1024;

// "Blank" is the space character only, as in the data file's own convention.
qsizetype FirstNonBlank(const QString& line) {
  for (qsizetype i = 0; i < line.size(); ++i)
    if (line[i] != QLatin1Char(' ')) return i;
  return -1;
}

bool HasPercentPair(const QString& text) {
  const qsizetype first = text.indexOf(QLatin1Char('%'));
  return first >= 0 && text.indexOf(QLatin1Char('%'), first + 1) >= 0;
}

}  // namespace

void clsResourceVariables::Load(const QString& Text) {
  qsizetype p = 0;
  for (;;) {
    const qsizetype lineEnd = Text.indexOf(kCrLf, p);
    if (lineEnd < 0) return;
    const QString line = Text.mid(p, lineEnd - p);
    p = lineEnd + 2;

    const qsizetype first = FirstNonBlank(line);
    if (first < 0 || line[first] == QLatin1Char(';')) continue;

    QString name = line;
    QString value;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq > 0) {
      name = line.left(eq);
      value = line.mid(eq + 1);
    }
    // A repeated name stops the load, keeping what came before: the data file has a mistake, and
    // guessing which of the two values was meant would hide it.
    const QString key = ItemKey(name);
    if (Items.contains(key)) return;
    Items.insert(key, value);
  }
}

QString clsResourceVariables::GetItem(const QString& Item, const QString& dflt) const {
  const auto it = Items.constFind(ItemKey(Item));
  return it == Items.constEnd() ? dflt : *it;
}

QString clsResourceVariables::SubstituteOnce(const QString& source, qsizetype maxLength) const {
  QString text = source;
  text.replace(QStringLiteral("%app.path%"), ProgramFolder, Qt::CaseInsensitive);
  text.replace(QStringLiteral("%app.major%"), QString::number(kVersionMajor), Qt::CaseInsensitive);
  text.replace(QStringLiteral("%app.minor%"), QString::number(kVersionMinor), Qt::CaseInsensitive);
  text.replace(QStringLiteral("%app.revision%"), QString::number(AppRevision), Qt::CaseInsensitive);

  // The search goes on from where the closing "%" stood before the replacement, not adjusted for
  // the value's length. Stored texts were written against this pairing, so it stays.
  int replacements = 0;
  qsizetype pos = text.indexOf(QLatin1Char('%'));
  while (pos >= 0 && replacements < kMaxReplacementsPerPass && text.size() <= maxLength) {
    const qsizetype pos2 = text.indexOf(QLatin1Char('%'), pos + 1);
    if (pos2 < 0) break;
    const auto it = Items.constFind(ItemKey(text.mid(pos + 1, pos2 - pos - 1)));
    if (it != Items.constEnd()) {
      text = text.left(pos) + *it + text.mid(pos2 + 1);
      ++replacements;
    }
    pos = pos2 + 1 < text.size() ? text.indexOf(QLatin1Char('%'), pos2 + 1) : -1;
  }
  return text;
}

QString clsResourceVariables::SubstituteVariables(const QString& srcString) const {
  const qsizetype maxLength = srcString.size() + kMaxGrowth;
  QString text = SubstituteOnce(srcString, maxLength);
  QString previous = srcString;
  for (int pass = 1; pass < kMaxPasses && text != previous && HasPercentPair(text) && text.size() <= maxLength;
       ++pass) {
    previous = text;
    text = SubstituteOnce(text, maxLength);
  }
  return text;
}

}  // namespace tl
