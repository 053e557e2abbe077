/*
 * Turns one dialect's section of the data file into categories with their functions.
 * ReadFunctionSection picks the section from dbType and hands its text to ParseFunctionSection,
 * which sends each listed function line to ParseFunctionLine. Nothing is kept here between calls.
 */
#include "sqltools/FunctionSections.h"

#include "shared/TaggedFile.h"

#include <QStringList>

namespace tl {

QString FunctionSectionName(const QString& dbType) {
  const QString upper = dbType.toUpper();
  for (const char* known : {"DB2", "ORACLE", "MSSQL", "MYSQL"})
    if (upper == QLatin1String(known)) return upper + QStringLiteral("functions");
  return QStringLiteral("JETfunctions");
}

FunctionEntry ParseFunctionLine(const QString& line) {
  FunctionEntry f;
  const qsizetype bar = line.indexOf(QLatin1Char('|'));
  if (bar >= 0) f.description = line.mid(bar + 1);
  const qsizetype open = line.indexOf(QLatin1Char('('));
  if (open < 0) {
    f.entry = bar >= 0 ? line.left(bar) : line;
    return f;
  }
  const QString name = line.left(open);
  const qsizetype close = line.indexOf(QLatin1Char(')'));
  // "Now()" has close == open + 1 and "Now(" has close == -1; both give no parameters and are
  // listed as "Now()".
  const QString params = close > open + 1 ? line.mid(open + 1, close - open - 1) : QString();
  QStringList listed;
  for (const QString& p : params.split(QLatin1Char(','))) {
    // Only kept parameters count towards the eight: "F(a,,b)" uses two and becomes "F(a,b)".
    if (listed.size() == 8) break;
    if (!p.isEmpty()) listed << p;
  }
  f.entry = name + QLatin1Char('(') + listed.join(QLatin1Char(',')) + QLatin1Char(')');
  return f;
}

std::vector<FunctionCategory> ParseFunctionSection(const QString& sectionText) {
  std::vector<FunctionCategory> categories;
  QString text = sectionText;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Otherwise split would yield an empty last piece, which would become a category without a name;
  // blank lines further up still do.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);  // the break after the last line
  if (text.isEmpty()) return categories;
  for (QString line : text.split(QLatin1Char('\n'))) {
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    line = line.trimmed();
    if (!line.startsWith(QLatin1Char('='))) {
      categories.push_back({line, {}});
      continue;
    }
    // back() below needs at least one category.
    if (categories.empty()) continue;
    const QString body = line.mid(1);
    if (body.startsWith(QLatin1Char('-'))) continue;
    categories.back().functions.push_back(ParseFunctionLine(body));
  }
  return categories;
}

std::vector<FunctionCategory> ReadFunctionSection(const QString& dataFile, const QString& dbType) {
  if (dataFile.isEmpty()) return {};
  return ParseFunctionSection(ReadTextFile(dataFile, FunctionSectionName(dbType), false));
}

}  // namespace tl
