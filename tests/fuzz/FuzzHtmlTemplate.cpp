// HTML page templates: the input is a page. Each fragment it names (and a few names it does not)
// is cut out as a page builder cuts it: a fragment is empty or the page's text from its start
// marker on, cleaned it holds no "<p>" and is no longer; the page without its fragments block is
// never longer than the page, and the same page when the block's markers are missing. The page's
// lines, cut at tabs, fill a table of rows with its first line as the cell's template.

#include "FuzzSupport.h"

#include "shared/HtmlTemplate.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const QString html = tlfuzz::Text(data, size);

  QStringList names{QStringLiteral("row"), QStringLiteral("Row"), QString(), QStringLiteral("missing")};
  static const QRegularExpression marker(QStringLiteral("<!-- template (.*?) -->"), QRegularExpression::CaseInsensitiveOption);
  for (auto it = marker.globalMatch(html); it.hasNext() && names.size() < 20;) names << it.next().captured(1);
  for (const QString& name : names) {
    const QString raw = tl::GetHtmlTemplate(html, name, false);
    const QString clean = tl::GetHtmlTemplate(html, name, true);
    if (raw.isEmpty()) {
      if (!clean.isEmpty()) tlfuzz::Broken("a cleaned fragment of no fragment");
      continue;
    }
    if (!raw.startsWith(QStringLiteral("<!-- template ") + name + QStringLiteral(" -->"), Qt::CaseInsensitive) ||
        !html.contains(raw))
      tlfuzz::Broken("a fragment that is not the page's text from its marker");
    if (clean.size() > raw.size() || clean.contains(QStringLiteral("<p>"))) tlfuzz::Broken("a cleaned fragment kept too much");
  }

  const QString page = tl::RemoveTemplatesBlock(html);
  if (page.size() > html.size()) tlfuzz::Broken("removing the block made the page longer");
  const bool block = html.contains(QStringLiteral("<!-- templates -->"), Qt::CaseInsensitive) &&
                     html.contains(QStringLiteral("<!-- end templates -->"), Qt::CaseInsensitive);
  if (!block && page != html) tlfuzz::Broken("a page without a block changed");

  (void)tl::ParagraphsToHtml(tl::Variant(html));
  (void)tl::ParagraphsToHtml(tl::Variant());

  // A table: rows of the lines after the first, cut at tabs (at most 20 by 20).
  QStringList lines = html.split(QLatin1Char('\n'));
  const QString cellTemplate = lines.takeFirst();
  const int rows = static_cast<int>(std::min<qsizetype>(lines.size(), 20));
  int cols = 0;
  for (int r = 0; r < rows; ++r) cols = std::max(cols, static_cast<int>(std::min<qsizetype>(lines[r].count(QLatin1Char('\t')) + 1, 20)));
  if (rows > 0) {
    tl::Variant cells = tl::Variant::MakeArray(0, 0);
    tl::VArray* a = cells.MutableArray();
    a->bounds = {{0, rows}, {0, cols}};
    a->items.assign(static_cast<size_t>((rows + 1) * (cols + 1)), tl::Variant(QString()));
    for (int r = 1; r <= rows; ++r) {
      const QStringList cut = lines[r - 1].split(QLatin1Char('\t'));
      for (int c = 1; c <= cols && c <= cut.size(); ++c) a->items[static_cast<size_t>(r * (cols + 1) + c)] = tl::Variant(cut[c - 1]);
    }
    const QString table = tl::HtmlTableRows(cells, cellTemplate);
    if (table.count(QStringLiteral("</tr>\r\n")) < rows) tlfuzz::Broken("a row of the table went missing");
  }
  return 0;
}
