#include "shared/HtmlTemplate.h"

#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "shared/TaggedFile.h"

#include <algorithm>

namespace tl {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

QString ReadTemplateFile(const QString& name) {
  return ReadTextFile(JoinPath(ProgramFolder, DataSubFolder + name + QStringLiteral(".html")), QString(), false);
}

QString GetHtmlTemplate(const QString& html, const QString& name, bool bClean) {
  const QString startMarker = QStringLiteral("<!-- template ") + name + QStringLiteral(" -->");
  const QString endMarker = QStringLiteral("<!-- end template ") + name + QStringLiteral(" -->");
  const qsizetype start = html.indexOf(startMarker, 0, Qt::CaseInsensitive);
  const qsizetype end = html.indexOf(endMarker, 0, Qt::CaseInsensitive);
  if (start < 0 || end < 0 || start >= end) return QString();

  QString fragment = html.mid(start, end - start);
  if (!bClean) return fragment;

  // A fragment with no line feed keeps its text: there is no marker line to drop. (The start
  // marker itself then stays; pages always put the marker on a line of its own.)
  const qsizetype lf = fragment.indexOf(QLatin1Char('\n'));
  if (lf >= 0) fragment.remove(0, lf + 1);
  // Only the lower-case tag: fragments keep "<P>" for paragraphs that must survive cleaning.
  fragment.remove(QStringLiteral("<p>"), Qt::CaseSensitive);
  return fragment;
}

QString RemoveTemplatesBlock(const QString& html) {
  static const QString kStart = QStringLiteral("<!-- templates -->");
  static const QString kEnd = QStringLiteral("<!-- end templates -->");
  const qsizetype s = html.indexOf(kStart, 0, Qt::CaseInsensitive);
  const qsizetype e = html.indexOf(kEnd, 0, Qt::CaseInsensitive);
  if (s < 0 || e < 0 || s >= e) return html;
  // The 22-character marker and the two characters after it, blindly: stored pages rely on the
  // marker's CR LF going with it.
  return html.left(s) + html.mid(e + kEnd.size() + 2);
}

QString ParagraphsToHtml(const Variant& text) {
  QString s = text.ToString();
  // Each replacement is one left-to-right pass: four line breaks in a row become "<p>" and two
  // CR LF, which is how such descriptions have always been shown.
  s.replace(kCrLf + kCrLf + kCrLf, kCrLf + kCrLf);
  s.replace(kCrLf + kCrLf, QStringLiteral("<p>") + kCrLf);
  return s;
}

QString HtmlTableRows(const Variant& cells, const QString& cellTemplate) {
  const VArray* a = cells.Array();
  if (!a || a->bounds.size() != 2) return QString();
  const auto [rowLower, rowUpper] = a->bounds[0];
  const auto [colLower, colUpper] = a->bounds[1];
  const qsizetype columns = colUpper >= colLower ? colUpper - colLower + 1 : 0;

  QString out;
  // Index 0 is never used; an array whose bounds start above 1 simply has no cells there.
  for (int r = std::max(1, rowLower); r <= rowUpper; ++r) {
    out += QStringLiteral("<tr>");
    for (int c = std::max(1, colLower); c <= colUpper; ++c) {
      // Stored row-major: the first dimension varies slowest.
      const qsizetype index = (r - rowLower) * columns + (c - colLower);
      QString value = index < static_cast<qsizetype>(a->items.size()) ? a->items[index].ToString() : QString();
      if (value.isEmpty()) value = QStringLiteral("&nbsp;");
      if (r == 1) value = QStringLiteral("<b>") + value + QStringLiteral("</b>");
      out += QString(cellTemplate).replace(QStringLiteral("%cell%"), value);
    }
    out += QStringLiteral("</tr>") + kCrLf;
  }
  return out;
}

}  // namespace tl
