#include "mailmerge/clsTLMailMerge.h"

#include <QLocale>

#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "shared/Log.h"
#include "shared/TextParse.h"
#include "shared/VbFormat.h"

#include <sqlite3.h>

#include <algorithm>
#include <future>
#include <optional>
#include <unordered_map>

namespace tl::mm {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kNotInFormat =
    QStringLiteral("Couldn't find Mail Merge Configuration. The document is not in the appropriate format.");
const QString kClosedMessage = QStringLiteral("The mail merge document appears to have been closed.");

const char* const kSections[] = {"Auditor", "Recipient", "Recipient Columns", "Data", "Data Columns"};

}  // namespace

// ---- Items ----

int MMCollection::Find(const QString& key) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].first.compare(key, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

bool MMCollection::Add(const QString& key, const QString& line) {
  if (Find(key) >= 0) return false;
  items_.emplace_back(key, line);
  return true;
}

void MMCollection::Remove(const QString& key) {
  const int i = Find(key);
  if (i >= 0) items_.erase(items_.begin() + i);
}

QString MMCollection::Line(const QString& key) const {
  const int i = Find(key);
  return i < 0 ? QString() : items_[static_cast<size_t>(i)].second;
}

QString ItemValue(const QString& line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : line.mid(eq + 1);
}

void SplitMapping(const QString& value, QString& column, QString& format) {
  const qsizetype paren = value.indexOf(QLatin1Char('('));
  if (paren < 0) {
    column = value;
    format.clear();
    return;
  }
  column = value.left(paren);
  format = value.mid(paren + 1);
  format.chop(1);
}

QString CurrencyFormat(const QString& format, const QString& symbol) {
  if (symbol.isEmpty()) return format;
  QString out;
  QChar quote;
  for (const QChar c : format) {
    if (quote.isNull() && (c == u'"' || c == u'\'')) quote = c;
    else if (c == quote) quote = QChar();
    // The symbol is quoted: a currency sign such as "kr" holds letters Format would read as codes.
    if (c == u'$' && quote.isNull()) out += u'"' + symbol + u'"';
    else out += c;
  }
  return out;
}

QString UserCurrencySymbol() {
  const QString symbol = QLocale::system().currencySymbol();
  return symbol.isEmpty() ? QStringLiteral("$") : symbol;
}

QStringList UnmappedMergeFields(const MMCollection& recipientColumns, const MMCollection& dataColumns) {
  QStringList fields;
  for (const MMCollection* coll : {&recipientColumns, &dataColumns})
    for (const auto& item : coll->Items())
      if (IsUnmappedValue(ItemValue(item.second))) fields << item.first;
  return fields;
}

bool IsUnmappedValue(const QString& value) {
  const QString v = value.trimmed();
  return v.isEmpty() || v.compare(QLatin1String("n/a"), Qt::CaseInsensitive) == 0;
}

bool IsMailMergeDocumentFile(const QString& path) {
  if (!path.endsWith(QLatin1String(".odt"), Qt::CaseInsensitive)) return false;
  OdtDocument doc;
  if (!doc.Open(path)) return false;
  return doc.Text().indexOf(kBlockOpener, 0, Qt::CaseInsensitive) > 0;
}

namespace {

// Two values of the ID column are the same recipient. Numbers compare as numbers (no text made
// per row: this runs once for every line item), everything else by its text.
bool SameId(const Variant& a, const Variant& b) {
  if (a.IsNumber() && b.IsNumber()) return a.ToDouble() == b.ToDouble();
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  return a.ToString() == b.ToString();
}

struct SideCounts {
  bool ok = false;
  long long groups = 0;
  long long items = 0;
};

QByteArray SqliteName(const QString& name) {
  QString q = name;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return (QLatin1Char('"') + q + QLatin1Char('"')).toUtf8();
}

// The count statement on a read-only connection of its own to the working database file, run on
// a thread of its own while the merge statement sorts its rows on the program's connection. Only
// when the program's connection has no transaction open (the other connection sees committed rows
// only); anything that fails there (a temporary table, a collation of the program's) leaves the
// count to the program's connection.
std::future<SideCounts> CountBeside(const std::shared_ptr<ado::Connection>& conn, const QString& D, const QString& DI,
                                    const QString& R, const QString& RI) {
  sqlite3* main = conn ? ado::SqliteHandle(*conn) : nullptr;
  if (!main || !sqlite3_get_autocommit(main)) return {};
  const char* file = sqlite3_db_filename(main, "main");
  if (!file || !*file) return {};
  const QByteArray path(file);
  const QByteArray sql = "SELECT count(*), sum(n) FROM (SELECT " + SqliteName(D) + "." + SqliteName(DI) +
                         " AS id, count(*) AS n FROM " + SqliteName(D) + " GROUP BY " + SqliteName(D) + "." + SqliteName(DI) +
                         ") AS g WHERE g.id IN (SELECT " + SqliteName(R) + "." + SqliteName(RI) + " FROM " + SqliteName(R) + ")";
  return std::async(std::launch::async, [path, sql] {
    SideCounts c;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 2000);
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW) {
        c.groups = sqlite3_column_int64(st, 0);
        c.items = sqlite3_column_int64(st, 1);  // 0 for the Null of no groups
        c.ok = true;
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return c;
  });
}

}  // namespace

// ---- The block ----

bool clsTLMailMerge::StillAlive() const { return oWordDoc && oWordDoc->Exists(); }

QString clsTLMailMerge::GetCollectionItemValue(const MMCollection& coll, const QString& itm) {
  return coll.Has(itm) ? ItemValue(coll.Line(itm)) : QString();
}

void clsTLMailMerge::SetCollectionItemValue(MMCollection& coll, const QString& itm, const QString& vlu) {
  coll.Remove(itm);
  coll.Add(itm, itm + QLatin1Char('=') + vlu);
}

bool clsTLMailMerge::Init(const std::shared_ptr<ado::Connection>& ooConn, const std::shared_ptr<DocumentHost>& ooWordDoc) {
  oConn = ooConn;
  oWordDoc = ooWordDoc;
  txtError.clear();
  wText.clear();
  configText.clear();
  if (!oWordDoc || !oWordDoc->Reload()) {
    txtError = kNotInFormat;
    return false;
  }
  wText = oWordDoc->Text();
  const qsizetype opener = wText.indexOf(kBlockOpener, 0, Qt::CaseInsensitive);
  const qsizetype closer = opener < 0 ? -1 : wText.indexOf(kBlockCloser, opener, Qt::CaseInsensitive);
  if (opener < 0 || closer < 0) {
    txtError = kNotInFormat;
    return false;
  }
  // The body starts after the opener's own paragraph; a closer searched from the opener on, so
  // one that stands before the opener does not count.
  const qsizetype cr = wText.indexOf(QLatin1Char('\r'), opener);
  const qsizetype start = cr < 0 || cr > closer ? closer : cr + 1;
  configText = wText.mid(start, closer - start);
  configText.replace(QLatin1Char('\r'), kCrLf);
  AuditorVariables.Clear();
  RecipientVariables.Clear();
  RecipientColumns.Clear();
  DataVariables.Clear();
  DataColumns.Clear();
  qsizetype next = 0;
  std::vector<std::pair<qsizetype, qsizetype>> taken;
  ReadSection(QStringLiteral("Auditor"), AuditorVariables, next, taken);
  ReadSection(QStringLiteral("Recipient"), RecipientVariables, next, taken);
  ReadSection(QStringLiteral("Recipient Columns"), RecipientColumns, next, taken);
  ReadSection(QStringLiteral("Data"), DataVariables, next, taken);
  ReadSection(QStringLiteral("Data Columns"), DataColumns, next, taken);
  DataTable = GetCollectionItemValue(DataVariables, QStringLiteral("Table"));
  DataTableLinkColumn = GetCollectionItemValue(DataVariables, QStringLiteral("ID Column"));
  RecipientTable = GetCollectionItemValue(RecipientVariables, QStringLiteral("Table"));
  RecipientTableLinkColumn = GetCollectionItemValue(RecipientVariables, QStringLiteral("ID Column"));
  return true;
}

QString clsTLMailMerge::GetSectionText(const QString& cName, qsizetype& next,
                                      std::vector<std::pair<qsizetype, qsizetype>>& taken) const {
  const QString open = QLatin1Char('[') + cName + QLatin1Char(']');
  const QString closeTag = QStringLiteral("[/") + cName + QLatin1Char(']');
  // A section is looked for after the one read before it, so that a tag written inside an
  // earlier item ("Note=[Data]") is never taken for its section; one not found there (a block
  // edited by hand, its sections in another order) is looked for in the whole block, outside the
  // sections read. Its body ends at the first closing tag after it.
  auto read = [&](qsizetype from) -> std::optional<QString> {
    for (qsizetype at = configText.indexOf(open, from, Qt::CaseInsensitive); at >= 0;
         at = configText.indexOf(open, at + 1, Qt::CaseInsensitive)) {
      if (std::any_of(taken.begin(), taken.end(), [at](const auto& r) { return at >= r.first && at < r.second; })) continue;
      const qsizetype eol = configText.indexOf(kCrLf, at);
      if (eol < 0) return QString();
      const qsizetype start = eol + 2;
      const qsizetype close = configText.indexOf(closeTag, start, Qt::CaseInsensitive);
      if (close < 0) return QString();
      taken.emplace_back(at, close + closeTag.size());
      next = std::max(next, close + closeTag.size());
      return configText.mid(start, close - start);
    }
    return std::nullopt;
  };
  if (std::optional<QString> body = read(next)) return *body;
  return read(0).value_or(QString());
}

void clsTLMailMerge::ReadSection(const QString& cName, MMCollection& coll, qsizetype& next,
                                 std::vector<std::pair<qsizetype, qsizetype>>& taken) {
  const QString body = GetSectionText(cName, next, taken);
  if (body.isEmpty()) return;
  const CountFirstArray lines = SplitLines(body);
  const int n = lines.empty() ? 0 : static_cast<int>(lines[0].ToDouble());
  for (int i = 1; i <= n && i < static_cast<int>(lines.size()); ++i) {
    const QString line = lines[static_cast<size_t>(i)].ToString();
    // Empty lines carry no item; a repeated key keeps its first line.
    if (line.isEmpty()) continue;
    QString key, value;
    SplitPair(line, QStringLiteral("="), key, value);
    coll.Add(key, line);
  }
}

QString clsTLMailMerge::SectionText(const QString& cName, const MMCollection& coll) {
  QString s = QLatin1Char('[') + cName + QLatin1Char(']') + kCrLf;
  for (const auto& item : coll.Items()) s += item.second + kCrLf;
  s += QStringLiteral("[/") + cName + QLatin1Char(']') + kCrLf + kCrLf;
  return s;
}

QString clsTLMailMerge::BlockText() const {
  QString s = kBlockOpener + kCrLf + kCrLf + QStringLiteral("Do not edit") + kCrLf + kCrLf;
  const MMCollection* colls[] = {&AuditorVariables, &RecipientVariables, &RecipientColumns, &DataVariables, &DataColumns};
  for (int i = 0; i < 5; ++i) s += SectionText(QLatin1String(kSections[i]), *colls[i]);
  s += kBlockCloser + kCrLf;
  return s;
}

bool clsTLMailMerge::Save() {
  const QString block = BlockText();
  if (!StillAlive()) {
    ShowMessage(kClosedMessage, vbCritical);
    return false;
  }
  // Edits saved in the word processor since the block was read are kept: the file is read again.
  if (!oWordDoc->Reload()) {
    ShowMessage(oWordDoc->ErrorText(), vbCritical);
    return false;
  }
  std::vector<DocBlock>& blocks = oWordDoc->Blocks();
  const int opener = oWordDoc->FindParagraph(kBlockOpener);
  std::vector<DocBlock> lines;
  QStringList blockLines = block.split(kCrLf);
  if (!blockLines.isEmpty() && blockLines.back().isEmpty()) blockLines.removeLast();
  for (const QString& l : blockLines) lines.push_back(DocBlock::Paragraph(l));
  if (opener < 0) {
    // A document that lost its block gets it again at its end.
    blocks.insert(blocks.end(), lines.begin(), lines.end());
  } else {
    int closer = oWordDoc->FindParagraph(kBlockCloser, opener);
    // Without a closer the block runs to the end of the document.
    if (closer < 0) closer = static_cast<int>(blocks.size()) - 1;
    // Text in front of the opener in its paragraph, and after the closer in its, stays.
    const QString& openText = blocks[static_cast<size_t>(opener)].text;
    const QString before = openText.left(openText.indexOf(kBlockOpener, 0, Qt::CaseInsensitive));
    QString after;
    if (blocks[static_cast<size_t>(closer)].kind == DocBlock::Kind::Paragraph) {
      const QString& closeText = blocks[static_cast<size_t>(closer)].text;
      const qsizetype at = closeText.indexOf(kBlockCloser, 0, Qt::CaseInsensitive);
      if (at >= 0) after = closeText.mid(at + kBlockCloser.size());
    }
    if (!before.isEmpty()) lines.insert(lines.begin(), DocBlock::Paragraph(before));
    if (!after.isEmpty()) lines.push_back(DocBlock::Paragraph(after));
    blocks.erase(blocks.begin() + opener, blocks.begin() + closer + 1);
    blocks.insert(blocks.begin() + opener, lines.begin(), lines.end());
  }
  if (!oWordDoc->Save()) {
    ShowMessage(oWordDoc->ErrorText(), vbCritical);
    return false;
  }
  wText = oWordDoc->Text();
  return true;
}

// ---- The query ----

QString clsTLMailMerge::ColumnSelectList(const QString& tableName, const MMCollection& coll) const {
  QStringList items;
  QStringList aliases;
  for (const auto& item : coll.Items()) {
    const QString value = ItemValue(item.second);
    if (IsUnmappedValue(value)) continue;
    QString column, format;
    SplitMapping(value, column, format);
    const QString alias = tableName + QLatin1Char('_') + column;
    // Two placeholders of one column read the same output column.
    if (aliases.contains(alias, Qt::CaseInsensitive)) continue;
    aliases << alias;
    items << QLatin1Char('[') + tableName + QStringLiteral("].[") + column + QStringLiteral("] as [") + alias + QLatin1Char(']');
  }
  return items.join(QStringLiteral(",") + kCrLf);
}

QString clsTLMailMerge::MergeQueryText() const {
  const QString& D = DataTable;
  const QString& DI = DataTableLinkColumn;
  const QString& R = RecipientTable;
  const QString& RI = RecipientTableLinkColumn;
  QStringList lists;
  const QString recipient = ColumnSelectList(R, RecipientColumns);
  const QString data = ColumnSelectList(D, DataColumns);
  if (!recipient.isEmpty()) lists << recipient;
  if (!data.isEmpty()) lists << data;
  QString s = QStringLiteral("Select [") + D + QStringLiteral("].[") + DI + QStringLiteral("] as [") + DI + QLatin1Char(']');
  if (!lists.isEmpty()) s += QLatin1Char(',') + kCrLf + lists.join(QLatin1Char(','));
  s += kCrLf;
  s += QStringLiteral("From [") + D + QStringLiteral("] Inner Join [") + R + QStringLiteral("]") + kCrLf;
  s += QStringLiteral("On [") + D + QStringLiteral("].[") + DI + QStringLiteral("] = [") + R + QStringLiteral("].[") + RI +
       QStringLiteral("]") + kCrLf;
  s += QStringLiteral("Order By [") + D + QStringLiteral("].[") + DI + QStringLiteral("]") + kCrLf;
  return s;
}

QString clsTLMailMerge::CountQueryText() const {
  const QString& D = DataTable;
  const QString& DI = DataTableLinkColumn;
  const QString& R = RecipientTable;
  const QString& RI = RecipientTableLinkColumn;
  // One row: the recipients that have line items, and those line items. The line items are
  // grouped by their ID on their own and each group is looked up among the recipients: the two
  // tables are not joined a second time beside the merge statement. A Null ID matches nothing, as
  // in the join.
  return QStringLiteral("Select Count(*), Sum([n]) From (Select [") + D + QStringLiteral("].[") + DI +
         QStringLiteral("] As [id], Count(*) As [n] From [") + D + QStringLiteral("] Group By [") + D + QStringLiteral("].[") + DI +
         QStringLiteral("]) As [g]") + kCrLf + QStringLiteral("Where [g].[id] In (Select [") + R + QStringLiteral("].[") + RI +
         QStringLiteral("] From [") + R + QStringLiteral("])") + kCrLf;
}

std::shared_ptr<ado::Recordset> clsTLMailMerge::CreateMerge(bool bQuiet) {
  DataTable = GetCollectionItemValue(DataVariables, QStringLiteral("Table"));
  DataTableLinkColumn = GetCollectionItemValue(DataVariables, QStringLiteral("ID Column"));
  RecipientTable = GetCollectionItemValue(RecipientVariables, QStringLiteral("Table"));
  RecipientTableLinkColumn = GetCollectionItemValue(RecipientVariables, QStringLiteral("ID Column"));
  if (rs_) svCloseRS(rs_);
  nItems = 0;
  nGroups = 0;
  // The count goes beside the merge statement where it can, so the merge does not wait for it.
  std::future<SideCounts> beside =
      CountBeside(oConn, DataTable, DataTableLinkColumn, RecipientTable, RecipientTableLinkColumn);
  std::shared_ptr<ado::Recordset> rs = oConn ? svOpenRs(oConn, MergeQueryText(), QStringLiteral("ReadOnly")) : nullptr;
  const SideCounts side = beside.valid() ? beside.get() : SideCounts();
  if (!rs) {
    if (!bQuiet) ShowMessage(oConn ? LastErrorText : QStringLiteral("No database is open."), vbCritical);
    return nullptr;
  }
  if (side.ok) {
    nGroups = side.groups;
    nItems = side.items;
    rs_ = rs;
    return rs;
  }

  // Line items and recipients are counted by the count statement's one row. The merge recordset
  // itself is not asked for its count nor walked and rewound, each of which runs the whole
  // statement again.
  std::shared_ptr<ado::Recordset> count = svOpenRs(oConn, CountQueryText(), QStringLiteral("ForwardReadOnly"));
  if (count) {
    if (!count->IsEOF()) {
      nGroups = static_cast<long long>(count->Value(0).ToDouble());
      // The sum of no groups is Null.
      const Variant items = count->Value(1);
      nItems = items.IsNull() || items.IsEmpty() ? 0 : static_cast<long long>(items.ToDouble());
    }
    svCloseRS(count);
  }
  rs_ = rs;
  return rs;
}

// ---- The pages ----

QString clsTLMailMerge::ItemText(const QString& tableName, const QString& line) const {
  const QString value = ItemValue(line);
  if (IsUnmappedValue(value)) return QStringLiteral("n/a");
  if (!rs_ || rs_->IsEOF()) return QString();
  QString column, format;
  SplitMapping(value, column, format);
  const int index = rs_->FieldIndex(tableName + QLatin1Char('_') + column);
  if (index < 0) return QString();
  const Variant v = rs_->Value(index);
  if (v.IsNull() || v.IsEmpty()) return QString();
  // Weeks start on Sunday and the first week of the year holds 1 January.
  return format.isEmpty() ? v.ToString() : Format(v, CurrencyFormat(format, UserCurrencySymbol()), 1, 1);
}

bool clsTLMailMerge::CreateNewDocument(const QString& output) {
  txtError.clear();
  letter_.clear();
  memoryOut_.clear();
  pendingBreak_ = false;
  pages_ = 0;
  writer_.reset();
  output_ = output;
  if (!StillAlive() || !oWordDoc->Reload()) {
    txtError = kClosedMessage;
    return false;
  }
  // The letter is everything before the block, the break that parts them included.
  const int opener = oWordDoc->FindParagraph(kBlockOpener);
  letter_ = oWordDoc->Fragment(0, opener < 0 ? static_cast<int>(oWordDoc->Blocks().size()) : opener);
  if (opener >= 0) {
    const QString& t = oWordDoc->Blocks()[static_cast<size_t>(opener)].text;
    const QString before = t.left(t.indexOf(kBlockOpener, 0, Qt::CaseInsensitive));
    if (!before.isEmpty()) letter_.push_back(DocBlock::Paragraph(before));
  }
  if (!output.startsWith(QLatin1String("mem:"))) {
    writer_ = std::make_unique<OdtStreamWriter>();
    if (!writer_->Begin(output)) {
      txtError = writer_->ErrorText();
      writer_.reset();
      return false;
    }
  }
  return true;
}

void clsTLMailMerge::Emit(const DocBlock& b) {
  if (writer_) writer_->Write(b);
  else memoryOut_.push_back(b);
}

bool clsTLMailMerge::CreateNewPage() {
  if (!rs_ || rs_->IsEOF()) return true;
  // The break that ended the previous page is written only now that another page follows.
  if (pendingBreak_) Emit(DocBlock::Break());
  pendingBreak_ = false;

  // Every placeholder of the page's text is replaced in one pass over the template: a merged value
  // goes in whole and is never read again, so a value holding another field's "[name]" stays as it
  // is. Names match in any letter case; where two lists share a name, the auditor's variables come
  // first, then the recipient's columns, then the line items'.
  std::unordered_map<QString, std::pair<int, QString>> fields;  // lower-case name -> (list, mapping)
  auto addFields = [&fields](const auto& items, int list) {
    for (const auto& item : items) fields.try_emplace(item.first.toLower(), list, item.second);
  };
  addFields(AuditorVariables.Items(), 0);
  addFields(RecipientColumns.Items(), 1);
  addFields(DataColumns.Items(), 2);
  std::unordered_map<QString, QString> values;  // read once per page
  auto valueOf = [&](const QString& key, const std::pair<int, QString>& field) -> const QString& {
    auto it = values.find(key);
    if (it != values.end()) return it->second;
    const QString v = field.first == 0   ? ItemValue(field.second)
                      : field.first == 1 ? ItemText(RecipientTable, field.second)
                                         : ItemText(DataTable, field.second);
    return values.emplace(key, v).first->second;
  };
  auto replaceAll = [&](const QString& text) {
    if (!text.contains(QLatin1Char('['))) return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
      const qsizetype open = text.indexOf(QLatin1Char('['), i);
      if (open < 0) break;
      out += QStringView(text).mid(i, open - i);
      const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
      if (close < 0) {
        i = open;
        break;
      }
      const QString key = text.mid(open + 1, close - open - 1).toLower();
      const auto field = fields.find(key);
      if (field == fields.end()) {
        // Not a placeholder: the bracket stays, and a placeholder may begin after it.
        out += QLatin1Char('[');
        i = open + 1;
        continue;
      }
      out += valueOf(key, field->second);
      i = close + 1;
    }
    out += QStringView(text).mid(i);
    return out;
  };

  std::vector<DocBlock> page;
  page.reserve(letter_.size() + 2);
  int rowsAt = -1;  // where the line-item table goes
  for (const DocBlock& src : letter_) {
    DocBlock b = src;
    if (b.kind == DocBlock::Kind::Paragraph) {
      const qsizetype at = rowsAt < 0 ? b.text.indexOf(kMergeRows, 0, Qt::CaseInsensitive) : -1;
      if (at >= 0) {
        const QString before = replaceAll(b.text.left(at));
        const QString after = replaceAll(b.text.mid(at + kMergeRows.size()));
        if (!before.isEmpty()) page.push_back(DocBlock::Paragraph(before, b.bold));
        rowsAt = static_cast<int>(page.size());
        if (!after.isEmpty()) page.push_back(DocBlock::Paragraph(after, b.bold));
        continue;
      }
      b.text = replaceAll(b.text);
    } else if (b.kind == DocBlock::Kind::Table) {
      for (auto& row : b.rows)
        for (QString& cell : row) cell = replaceAll(cell);
    }
    page.push_back(std::move(b));
  }
  // A letter without "[Merge Rows]" gets its table at its end, before the break that ends it.
  if (rowsAt < 0) {
    rowsAt = static_cast<int>(page.size());
    while (rowsAt > 0 && page[static_cast<size_t>(rowsAt - 1)].kind == DocBlock::Kind::PageBreak) --rowsAt;
  }

  DocBlock table;
  table.kind = DocBlock::Kind::Table;
  table.boldHeading = true;
  std::vector<QString> heading;
  for (const auto& item : DataColumns.Items()) heading.push_back(item.first);
  table.rows.push_back(heading);
  const Variant groupId = rs_->Value(0);
  while (!rs_->IsEOF()) {
    std::vector<QString> row;
    row.reserve(DataColumns.Items().size());
    for (const auto& item : DataColumns.Items()) row.push_back(ItemText(DataTable, item.second));
    table.rows.push_back(std::move(row));
    rs_->MoveNext();
    if (rs_->IsEOF() || !SameId(rs_->Value(0), groupId)) break;
  }
  if (!DataColumns.Items().empty()) page.insert(page.begin() + rowsAt, std::move(table));

  // A page that ends in a break holds it back: ChompLastPage drops the one after the last page.
  if (!page.empty() && page.back().kind == DocBlock::Kind::PageBreak) {
    page.pop_back();
    pendingBreak_ = true;
  }
  for (const DocBlock& b : page) Emit(b);
  ++pages_;
  return true;
}

void clsTLMailMerge::ChompLastPage() { pendingBreak_ = false; }

bool clsTLMailMerge::FinishMerge() {
  if (pendingBreak_) Emit(DocBlock::Break());
  pendingBreak_ = false;
  if (writer_) {
    const bool ok = writer_->Finish();
    if (!ok) txtError = writer_->ErrorText();
    writer_.reset();
    return ok;
  }
  if (output_.startsWith(QLatin1String("mem:"))) {
    MemoryDocument::Store()[output_] = std::move(memoryOut_);
    memoryOut_.clear();
    return true;
  }
  return false;
}

}  // namespace tl::mm
