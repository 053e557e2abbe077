// The column tools' readers of outside input. The first byte chooses (its value modulo 3):
//  0  the rest is a calculated-column formula file: what it reads must be written and read back
//     the same (line breaks inside the formula as CR LF);
//  1  the rest is a recent-formula entry from the settings store: what it reads must make an
//     entry that reads back the same;
//  2  a regular expression, its replacement and a text (first line, second line, the rest; the
//     first byte's next bits set the options): every match must lie in the text where it says,
//     "$&" must give the text back, and a search stopped by the backtracking limit says so.

#include "FuzzSupport.h"

#include "columns/CalculatedColumn.h"
#include "columns/tlRegExp.h"

namespace {

bool SameDefinition(const tl::CalculatedColumnDefinition& a, const tl::CalculatedColumnDefinition& b, bool withLabel) {
  auto lines = [](QString s) { return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };
  return a.name == b.name && a.kind == b.kind && a.width == b.width && lines(a.formula) == lines(b.formula) &&
         a.column1 == b.column1 && a.column2 == b.column2 && (!withLabel || a.widthLabel == b.widthLabel);
}

void FormulaFile(const QByteArray& bytes) {
  const QString path = tlfuzz::WriteScratch(QStringLiteral("in.txt"), bytes);
  tl::CalculatedColumnDefinition d;
  if (!tl::ReadFormulaFile(path, d)) tlfuzz::Broken("a readable formula file was refused");
  const QString copy = tlfuzz::ScratchFolder() + QStringLiteral("/copy.txt");
  if (!tl::WriteFormulaFile(copy, d)) tlfuzz::Broken("a formula file could not be written");
  tl::CalculatedColumnDefinition back;
  if (!tl::ReadFormulaFile(copy, back)) tlfuzz::Broken("a written formula file could not be read");
  if (!SameDefinition(d, back, false)) tlfuzz::Broken("a formula file did not read back as written");
}

void RecentEntry(const QString& entry) {
  const tl::CalculatedColumnDefinition d = tl::ParseRecentFormulaEntry(entry);
  const tl::CalculatedColumnDefinition back = tl::ParseRecentFormulaEntry(tl::RecentFormulaEntry(d));
  if (!SameDefinition(d, back, true) || d.formula != back.formula) tlfuzz::Broken("a recent entry did not read back as written");
}

void Pattern(uint8_t options, const QString& input) {
  const qsizetype a = input.indexOf(QLatin1Char('\n'));
  const qsizetype b = a < 0 ? -1 : input.indexOf(QLatin1Char('\n'), a + 1);
  if (b < 0) return;
  const QString pattern = input.left(a);
  const QString replacement = input.mid(a + 1, b - a - 1);
  // A pattern may cost up to the backtracking limit at every place of the text: the texts stay
  // short so that one input ends within the run's time-out.
  const QString text = input.mid(b + 1, 64);
  if (pattern.size() > 256) return;
  const tl::tlRegExp re(pattern, (options & 8) != 0, (options & 16) != 0, (options & 32) != 0);
  if (!re.IsValid()) {
    if (re.ErrorText().isEmpty()) tlfuzz::Broken("an invalid pattern without its reason");
    return;
  }
  bool hit = false;
  const std::vector<tl::tlRegExp::Match> matches = re.Execute(text, &hit);
  qsizetype groups = -1;
  for (const tl::tlRegExp::Match& m : matches) {
    if (m.FirstIndex < 0 || m.FirstIndex + m.Value.size() > text.size() || text.mid(m.FirstIndex, m.Value.size()) != m.Value)
      tlfuzz::Broken("a match is not where it says");
    if (groups >= 0 && static_cast<qsizetype>(m.SubMatches.size()) != groups) tlfuzz::Broken("matches with different group counts");
    groups = static_cast<qsizetype>(m.SubMatches.size());
  }
  bool hitReplace = false;
  const QString same = re.Replace(text, QStringLiteral("$&"), &hitReplace);
  if (same != text) tlfuzz::Broken("replacing each match by itself changed the text");
  if (hit != hitReplace) tlfuzz::Broken("the limit was hit by one search and not by the same other");
  const QString replaced = re.Replace(text, replacement, &hitReplace);
  if (hitReplace && replaced != text) tlfuzz::Broken("a replacement stopped by the limit changed the text");
  bool hitTest = false;
  const bool found = re.Test(text, &hitTest);
  if (!hit && !hitTest && found != !matches.empty()) tlfuzz::Broken("Test and Execute disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  tlfuzz::QuietMessages();
  const QByteArray rest = tlfuzz::Bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: FormulaFile(rest); break;
    case 1: RecentEntry(QString::fromUtf8(rest)); break;
    default: Pattern(data[0], QString::fromUtf8(rest)); break;
  }
  return 0;
}
