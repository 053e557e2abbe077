// The lineage report of clsAuditTrail: tab-separated text, comma-separated text with quoted
// fields, or an array of seven columns.

#include "audit/clsAuditTrail.h"

#include "shared/AppGlobals.h"
#include "shared/TextParse.h"

namespace tl::audit {

namespace {

// A quote inside the value is doubled and the whole field is quoted, so a comma or line break
// stays within it: a"b becomes "a""b".
QString Csv(const QString& value) {
  QString v = value;
  v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + v + QLatin1Char('"');
}

// The order here must match the values and cells that GetAuditTrail fills by position.
QStringList Headers() {
  QStringList h;
  for (const char* t : {"Table", "Date", "Comment", "Description", "ParentTable", "OtherParent", "Level"})
    h << GetMessageText(-1, QString::fromLatin1(t));
  return h;
}

// The lines of a description, as the report shows them (each trimmed, tabs as blanks).
QStringList DescriptionLines(const QString& description) {
  // Reading starts at index 1, the first line in this array. An empty result still gives one empty
  // line, so a lineage entry always gets at least one report row.
  const CountFirstArray lines = SplitLines(description + QStringLiteral("\r\n"));
  QStringList out;
  for (size_t i = 1; i < lines.size(); ++i) out << lines[i].ToString();
  if (out.isEmpty()) out << QString();
  return out;
}

}  // namespace

// Text, CSV and cells are built side by side whatever retType is, and retType only picks which one
// is returned; an unknown value gives the tab-separated text. With the trail off the result is an
// empty string, also for ARRAY. Reading the lineage can add missing rows to the audit table.
Variant clsAuditTrail::GetAuditTrail(const QString& Table, const QString& retType, bool bIncludeHeader) {
  if (!On()) return Variant(QString());
  const std::optional<std::vector<LineageEntry>> lineage = GetLineage(Table);
  TextItems.clear();
  CSVItems.clear();
  CellItems.clear();
  // Number of the next free row: a header and three lines leave it at 5.
  nItems = 1;
  const QString crlf = QStringLiteral("\r\n");
  const bool flat = retType == QLatin1String("TEXT") || retType == QLatin1String("CSV");

  if (bIncludeHeader) {
    const QStringList h = Headers();
    TextItems << h.join(QLatin1Char('\t')) + crlf;
    QStringList quoted;
    for (const QString& t : h) quoted << Csv(t);
    CSVItems << quoted.join(QLatin1Char(',')) + crlf;
    CellItems.emplace_back(h.cbegin(), h.cend());
    ++nItems;
  }

  const QString notAvailable = GetMessageText(481, QStringLiteral("Not available"));
  for (const LineageEntry& e : lineage ? *lineage : std::vector<LineageEntry>{}) {
    Variant date = Variant(notAvailable);
    QString comment = notAvailable, description = notAvailable, parent1 = notAvailable, parent2 = notAvailable;
    if (e.row) {
      // A row without a date shows an empty field, which keeps it apart from a table with no row
      // at all, shown as not available.
      date = e.row->TableDate.IsNull() ? Variant(QString()) : e.row->TableDate;
      comment = e.row->Comments;
      description = e.row->Description;
      parent1 = e.row->Parent1;
      parent2 = e.row->Parent2;
    }
    const QStringList lines = DescriptionLines(description);
    for (qsizetype j = 0; j < lines.size(); ++j) {
      const bool firstLine = j == 0;
      // A description of three lines gives three report rows: the first carries all seven values,
      // the others only the table name and their own line.
      const QStringList values = firstLine ? QStringList{e.table, date.ToString(), comment, lines[j], parent1, parent2,
                                                         QString::number(e.level)}
                                           : QStringList{e.table, QString(), QString(), lines[j], QString(), QString(), QString()};
      QString text = values.join(QLatin1Char('\t')) + crlf;
      QStringList quoted;
      for (const QString& v : values) quoted << Csv(v);
      QString csv = quoted.join(QLatin1Char(',')) + crlf;
      if (flat) {
        // Takes out the closing line break and those inside a comment, so a row stays on one line;
        // the join below puts the breaks between rows.
        text.replace(crlf, QStringLiteral(" "));
        csv.replace(crlf, QStringLiteral(" "));
      }
      TextItems << text;
      CSVItems << csv;
      std::vector<Variant> cells(7);
      cells[0] = e.table;
      // Unlike the text forms, the array repeats the date on each line of a description.
      cells[1] = date;
      cells[3] = lines[j];
      if (firstLine) {
        cells[2] = comment;
        cells[4] = parent1;
        cells[5] = parent2;
        cells[6] = e.level;
      }
      CellItems.push_back(std::move(cells));
      ++nItems;
    }
  }

  TextText = TextItems.join(crlf) + (TextItems.isEmpty() ? QString() : crlf);
  CSVText = CSVItems.join(crlf) + (CSVItems.isEmpty() ? QString() : crlf);
  if (retType == QLatin1String("CSV")) return Variant(CSVText);
  if (retType == QLatin1String("ARRAY")) {
    const int rows = static_cast<int>(CellItems.size());
    Variant array = Variant::MakeArray(1, rows);
    VArray* a = array.MutableArray();
    // Both dimensions count from 1 and the items lie row by row, so cell (2, 3) is item 9 counted
    // from 0.
    a->bounds = {{1, rows}, {1, 7}};
    a->items.clear();
    for (const auto& row : CellItems)
      for (const Variant& cell : row) a->items.push_back(cell);
    return array;
  }
  return Variant(TextText);
}

}  // namespace tl::audit
