/*
 * Converts the definition grid to its text form and back. Saving builds all the bytes from the
 * grid first and then writes them in one go; loading checks the first line before it clears the
 * grid, then appends the rows in file order through the grid's own row builders. Both directions
 * finish by naming the root row after the path and then resetting the changed flag, in that order,
 * because writing a cell sets the flag.
 */
#include "designer/TableDefFile.h"

#include "shared/AppGlobals.h"
#include "shared/Paths.h"

#include <QFile>
#include <QSaveFile>

namespace tl::designer {

QString UntitledTableDefPath() { return JoinPath(UserDataFolder(), QStringLiteral("Untitled.TableDef")); }

bool IsUntitledTableDef(const QString& path) {
  // The match may sit anywhere in the file name, so "My Untitled.TableDef" counts too.
  return FileNamePart(path).contains(QStringLiteral("untitled."), Qt::CaseInsensitive);
}

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kCrLfMarker = QStringLiteral("<crlf>");
}  // namespace

QByteArray TableDefBytes(const TableDefGrid& grid) {
  QString out = QStringLiteral("TableDef") + kCrLf;
  for (int c = 0; c < kGridColumns; ++c) {
    const int w = grid.widths[static_cast<size_t>(c)];
    // A blank stands where a minus sign would: 1200 gives " 1200 " and -1 gives "-1 ".
    out += (w < 0 ? QString::number(w) : QLatin1Char(' ') + QString::number(w)) + QLatin1Char(' ');
    if (c < kGridColumns - 1) out += QLatin1Char('|');
  }
  out += kCrLf;
  for (int r = 1; r <= grid.LastRow(); ++r) {
    for (int c = 0; c < kGridColumns; ++c) {
      QString cell = grid.CellText(r, c);
      // A raw line break would split the row when the file is read. Reading leaves the marker in
      // the cell; the fill strips it from column sources.
      cell.replace(kCrLf, kCrLfMarker);
      out += cell;
      if (c < kGridColumns - 1) out += QLatin1Char('|');
    }
    out += kCrLf;
  }
  return out.toUtf8();
}

bool WriteTableDefFile(TableDefGrid& grid, const QString& path, QString* message) {
  QSaveFile f(path);
  bool ok = f.open(QIODevice::WriteOnly);
  if (ok) {
    const QByteArray bytes = TableDefBytes(grid);
    // Without the commit, QSaveFile discards its temporary file and the old file stays.
    ok = f.write(bytes) == bytes.size() && f.commit();
  }
  if (!ok) {
    if (message) *message = GetMessageText(-1, QStringLiteral("Unable to write to ")) + path;
    return false;
  }
  grid.SetCell(1, kRowsCol, FileNamePart(path));
  grid.changed = false;
  return true;
}

bool ReadTableDefFile(TableDefGrid& grid, const QString& path, QString* message) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (message) *message = GetMessageText(-1, QStringLiteral("Unable to read from ")) + path;
    return false;
  }
  const QByteArray bytes = f.readAll();
  QString text = QString::fromUtf8(bytes);
  // Bytes that are not valid UTF-8 decode to replacement characters. Unless the file itself holds
  // that character, the text is then taken as Latin-1.
  if (text.contains(QChar::ReplacementCharacter) && !bytes.contains("\xEF\xBF\xBD")) text = QString::fromLatin1(bytes);
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the last line's end
  for (QString& l : lines)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  if (lines.isEmpty() || lines.first() != QLatin1String("TableDef")) {
    if (message) *message = GetMessageText(-1, QStringLiteral("The selected file is not a Table Definition."));
    return false;
  }
  std::array<int, kGridColumns> widths{{-1, -1, -1, -1, -1, -1}};
  if (lines.size() > 1) {
    const QStringList parts = lines.at(1).split(QLatin1Char('|'));
    for (int c = 0; c < kGridColumns && c < parts.size(); ++c) {
      bool ok = false;
      const int w = parts.at(c).trimmed().toInt(&ok);
      widths[static_cast<size_t>(c)] = ok ? w : -1;
    }
  }
  grid.ClearGrid();
  grid.widths = widths;
  grid.widths[kSourceCol] = 0;  // the source column starts hidden
  grid.AddRootRow(1, QString());
  // Indexes 0 to 2 are the signature, the widths and the stored root row, which the new root row
  // replaces.
  for (int i = 3; i < lines.size(); ++i) {
    QStringList cells = lines.at(i).split(QLatin1Char('|'));
    while (cells.size() < kGridColumns) cells << QString();
    // Inserting at the row count appends.
    const int row = grid.RowCount();
    if (!cells.at(1).isEmpty())
      grid.AddTableRow(row, cells.at(1), cells.at(0));
    else
      grid.AddColumnRow(row, cells.at(2), cells.at(3), cells.at(4), cells.at(5));
  }
  grid.SetCell(1, kRowsCol, FileNamePart(path));
  grid.changed = false;
  return true;
}

}  // namespace tl::designer
