#include "shared/ScriptTags.h"

#include "shared/TextParse.h"

namespace tl {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kContinuation = QStringLiteral(" \\\\");

QString TrimBlanks(QStringView s) {
  qsizetype a = 0;
  qsizetype b = s.size();
  while (a < b && s[a] == QLatin1Char(' ')) ++a;
  while (b > a && s[b - 1] == QLatin1Char(' ')) --b;
  return s.mid(a, b - a).toString();
}

// The escapes of a finished logical line, in their fixed order.
QString ReplaceLineEscapes(QString line) {
  if (!line.contains(QLatin1Char('#'))) return line;
  line.replace(QStringLiteral("#013 "), kCrLf);
  line.replace(QStringLiteral("#013"), kCrLf);
  line.replace(QStringLiteral("#032"), QStringLiteral(" "));
  line.replace(QStringLiteral("#009"), QStringLiteral("\t"));
  return line;
}

// "<name ...>" at the very start: the name in lower case cut at its first blank; empty when the
// line opens no block.
QString OpenedTagName(const QString& line) {
  if (!line.startsWith(QLatin1Char('<'))) return QString();
  const qsizetype close = line.indexOf(QLatin1Char('>'));
  if (close < 1) return QString();
  QString name = line.mid(1, close - 1).toLower();
  const qsizetype blank = name.indexOf(QLatin1Char(' '));
  if (blank >= 0) name.truncate(blank);
  return name;
}

}  // namespace

QString GetNextLine2(int& p1, const QString& txt) {
  if (p1 < 1 || p1 > txt.size()) {
    p1 = -1;
    return QString();
  }
  const qsizetype start = p1 - 1;
  const qsizetype crlf = txt.indexOf(kCrLf, start);
  // A last line without its CR LF is still a line; the next call then finds the end.
  const qsizetype end = crlf < 0 ? txt.size() : crlf;
  QString line = QStringView(txt).mid(start, end - start).toString();
  line.replace(QLatin1Char('\t'), QLatin1Char(' '));
  p1 = static_cast<int>(crlf < 0 ? txt.size() + 1 : crlf + 3);
  return TrimBlanks(line);
}

QString GetNextLine1(int& p1, const QString& txt) {
  QString acc;
  bool pending = false;
  for (;;) {
    const QString part = GetNextLine2(p1, txt);
    if (p1 == -1) {
      // A continuation pending at the end keeps what was read (its mark already removed).
      if (!pending) return QString();
      p1 = static_cast<int>(txt.size() + 1);
      return acc;
    }
    acc += part;
    if (!acc.endsWith(kContinuation) || acc.size() < 3) return acc;
    acc.chop(2);
    pending = true;
  }
}

// The rest of a tag block whose opening line is line: the lines up to the closing tag's line.
static QString ReadTagBlock(QString line, const QString& name, int& p, const QString& txt) {
  const QString closing = QStringLiteral("</") + name + QLatin1Char('>');
  for (;;) {
    const QString read = GetNextLine1(p, txt);
    if (p == -1) {
      // The closing line never came: the block is handed out with the end (-1) and so dropped.
      // Read as a block it would have taken every line after it, an "End" line too, and run them
      // as its SQL.
      break;
    }
    line += kCrLf;
    line += read;
    if (read.size() == closing.size() && read.compare(closing, Qt::CaseInsensitive) == 0) {
      line += kCrLf;
      break;
    }
  }
  return line;
}

QString GetNextLine(int& p, const QString& txt) {
  QString line = GetNextLine1(p, txt);
  if (p == -1) return line;
  const QString name = OpenedTagName(line);
  if (!name.isEmpty()) line = ReadTagBlock(line, name, p, txt);
  return ReplaceLineEscapes(line);
}

QString GetNextDelimitedLine(int& p1, const QString& txt, const QString& delimiter) {
  if (p1 < 1 || delimiter.isEmpty()) {
    p1 = -1;
    return QString();
  }
  const qsizetype at = p1 - 1 > txt.size() ? -1 : txt.indexOf(delimiter, p1 - 1);
  if (at < 0) {
    p1 = -1;
    return QString();
  }
  QString s = txt.mid(p1 - 1, at - (p1 - 1));
  s.replace(kCrLf, QStringLiteral(" "));
  s = TrimText(s);
  s.replace(QStringLiteral("#038"), QStringLiteral(";"));
  s.replace(QStringLiteral("#013 "), kCrLf);
  s.replace(QStringLiteral("#013"), kCrLf);
  s = ReplaceRepeated(s, QStringLiteral("  "), QStringLiteral(" "));
  const qsizetype crlf = txt.indexOf(kCrLf, at);
  p1 = static_cast<int>(crlf < 0 ? txt.size() + 1 : crlf + 3);
  return s;
}

QStringList GetTagContents(const QString& txt, int& nItems, QString& Tag, QString& tagParms) {
  nItems = 0;
  QStringList items;
  if (!txt.startsWith(QLatin1Char('<'))) return items;
  const qsizetype close = txt.indexOf(QLatin1Char('>'));
  if (close < 1) return items;
  QString tag = txt.mid(1, close - 1);
  const qsizetype blank = tag.indexOf(QLatin1Char(' '));
  if (blank >= 0) {
    tagParms = tag.mid(blank + 1);
    tag.truncate(blank);
  } else {
    tagParms.clear();
  }
  Tag = tag;
  const QString closing = QStringLiteral("</") + tag.toLower() + QLatin1Char('>');
  int p = 1;
  bool first = true;
  for (;;) {
    const QString line = GetNextLine1(p, txt);
    if (p == -1) break;
    if (line.size() == closing.size() && line.compare(closing, Qt::CaseInsensitive) == 0) break;
    if (first) {
      first = false;  // the opening line
      continue;
    }
    items << line;
  }
  nItems = static_cast<int>(items.size());
  return items;
}

static QString PrepareSqlText(const QStringList& lines, int count) {
  QString sql;
  for (int i = 0; i < count && i < lines.size(); ++i) {
    // A lone CR or LF (a text whose lines are not all CR LF) breaks the SQL as a line end does:
    // left in, it would break the string literal the statement is written into.
    QString line = lines[i];
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    sql += line;
    sql += QLatin1Char(' ');
  }
  sql = ReplaceRepeated(TrimText(sql), QStringLiteral("  "), QStringLiteral(" "));
  sql.replace(QLatin1Char('"'), QStringLiteral("#034"));
  sql.replace(QLatin1Char('\''), QStringLiteral("#039"));
  sql.replace(QLatin1Char('`'), QLatin1Char('"'));
  return sql;
}

QString ConvertToVBStatement(const QString& txt) {
  const QString head = txt.left(7).toLower();
  const bool sqlBlock = head == QLatin1String("<svsql>") || head == QLatin1String("<tlsql>");
  const bool varBlock = head == QLatin1String("<svvar ");
  const bool rsBlock = head.startsWith(QLatin1String("<svrs ")) || head.startsWith(QLatin1String("<tlrs "));
  if (!sqlBlock && !varBlock && !rsBlock) return txt;

  int n = 0;
  QString tag;
  QString name;
  const QStringList lines = GetTagContents(txt, n, tag, name);
  const QString quote = QStringLiteral("\"");
  if (varBlock) return name + QStringLiteral(" = ") + quote + PrepareSqlText(lines, n) + quote;

  int sqlLines = n;
  for (int i = 0; i < n; ++i) {
    if (TrimText(lines[i]).compare(QLatin1String("<on error>"), Qt::CaseInsensitive) == 0) {
      sqlLines = i;
      break;
    }
  }
  const QString sql = PrepareSqlText(lines, sqlLines);
  QString statement = sqlBlock ? QStringLiteral("sv.ExecSQL ") + quote + sql + quote
                               : QStringLiteral("Set ") + name + QStringLiteral(" = sv.OpenRS (") + quote + sql + quote +
                                     QLatin1Char(')');
  if (sqlLines < n) {
    statement += kCrLf + QStringLiteral("If sv.LastError <> 0 Then");
    for (int i = sqlLines + 1; i < n; ++i) {
      if (TrimText(lines[i]).compare(QLatin1String("</on error>"), Qt::CaseInsensitive) == 0) break;
      statement += kCrLf + QLatin1Char('\t') + lines[i];
    }
    statement += kCrLf + QStringLiteral("End If");
  }
  return statement;
}

QString ConvertToVBScript(const QString& txt) {
  // Only the blocks that convert are read whole. Any other line starting with "<" (an include
  // directive, a script's own comparison) stays a line of its own: read as a block it would
  // swallow the rest of a text that never closes it, SQL blocks after it unconverted.
  QString script;
  int p = 1;
  for (;;) {
    QString line = GetNextLine1(p, txt);
    if (p == -1) break;
    const QString name = OpenedTagName(line);
    const QString head = line.left(7).toLower();
    const bool converts = head == QLatin1String("<svsql>") || head == QLatin1String("<tlsql>") ||
                          head == QLatin1String("<svvar ") || head.startsWith(QLatin1String("<svrs ")) ||
                          head.startsWith(QLatin1String("<tlrs "));
    if (converts && !name.isEmpty()) {
      line = ReadTagBlock(line, name, p, txt);
      if (p == -1) break;  // a block never closed is left out
    }
    script += ConvertToVBStatement(ReplaceLineEscapes(line));
    script += kCrLf;
  }
  return script;
}

}  // namespace tl
