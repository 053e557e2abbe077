// Small readers of outside files, one binary for all of them. The first byte chooses (its value
// modulo 7), the rest is the file:
//  0  a table definition (".TableDef"): a file taken must write the same bytes after a read of
//     what it wrote; a refused one says why and leaves the grid as it was;
//  1  the test-value generator's parameters: placeholders resolved, a value escaped into one
//     reads back as itself, and a column's source run for a few rows;
//  2  a folder's schema.ini (the section of a file in.csv) and the delimiter detector of the text
//     import on the same bytes;
//  3  a workbook opened as a database: every sheet's table must give as many rows as it counts,
//     and no more than the sheet has;
//  4  the mail-merge configuration block of a document (one paragraph a line): the block saved
//     back must read as it was read, and the letter before it must stay;
//  5  an Internet shortcut: the address is the first "URL=" line's, trimmed, on one line;
//  6  a test-set mappings file: parsed records must read back from their own lines, and an
//     import exported again must give the same file and as many rows as it holds.

#include "FuzzSupport.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/ado/DelimitedText.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/WorkbookReader.h"
#include "designer/DataGen.h"
#include "designer/TableDefFile.h"
#include "importexport/ImportCSV.h"
#include "mailmerge/clsTLMailMerge.h"
#include "shared/InternetShortcut.h"
#include "shared/TextFile.h"
#include "testsets/MappingsFile.h"

#include <sqlite3.h>

// The shell's globals the text import reads (the fuzz target does not link the shell's windows).
namespace tl {
QString ResultTableName;
QString CurrentColumnName;
QString CurrentFolderName;
std::shared_ptr<ado::Connection> ExportConnection;
}  // namespace tl

namespace {

// A working database of this process, for the readers that need one.
std::shared_ptr<tl::ado::Connection> WorkingDatabase() {
  static std::shared_ptr<tl::ado::Connection> conn = [] {
    const QString path = tlfuzz::ScratchFolder() + QStringLiteral("/work.db");
    if (!tl::ado::CreateSqliteDatabase(path).ok()) std::abort();
    std::shared_ptr<tl::ado::Connection> c = tl::svOpenDB(path);
    if (!c) std::abort();
    (void)tl::svExecSQL(c, QStringLiteral("Create Table Items (Name Text(20), N Long)"), false);
    (void)tl::svExecSQL(c, QStringLiteral("Insert Into Items Values ('a', 1)"), false);
    (void)tl::svExecSQL(c, QStringLiteral("Insert Into Items Values ('b', 2)"), false);
    if (!tl::EnsureMappingsTable(c)) std::abort();
    return c;
  }();
  return conn;
}

void TableDef(const QByteArray& bytes) {
  const QString path = tlfuzz::WriteScratch(QStringLiteral("in.TableDef"), bytes);
  tl::designer::TableDefGrid grid;
  const QByteArray fresh = tl::designer::TableDefBytes(grid);
  QString message;
  if (!tl::designer::ReadTableDefFile(grid, path, &message)) {
    if (message.isEmpty()) tlfuzz::Broken("a refused definition without a reason");
    if (tl::designer::TableDefBytes(grid) != fresh) tlfuzz::Broken("a refused definition changed the grid");
    return;
  }
  const QByteArray once = tl::designer::TableDefBytes(grid);
  // The same file name in another folder: the root row shows the file's name.
  QDir().mkpath(tlfuzz::ScratchFolder() + QStringLiteral("/copy"));
  const QString copy = tlfuzz::WriteScratch(QStringLiteral("copy/in.TableDef"), once);
  tl::designer::TableDefGrid again;
  if (!tl::designer::ReadTableDefFile(again, copy, &message)) tlfuzz::Broken("a written definition was refused");
  if (tl::designer::TableDefBytes(again) != once) tlfuzz::Broken("a written definition did not read back as written");
}

void GeneratorParameters(const QString& text) {
  (void)tl::designer::ResolveParms(text);
  // Backslashes before brackets are left out: the escape has no form for them yet.
  if (!text.contains(QLatin1Char('\\'))) {
    const QString placed = QStringLiteral("<[k=") + tl::designer::EscapeParmValue(text) + QStringLiteral("]>");
    if (tl::designer::ResolveParms(placed) != QLatin1Char('<') + text + QLatin1Char('>'))
      tlfuzz::Broken("an escaped parameter value did not resolve to itself");
  }
  const QStringList parts = text.split(QLatin1Char('\n'));
  if (parts.size() < 2) return;
  std::vector<tl::designer::clsDGColumn*> columns;
  tl::designer::clsDGColumn column;
  if (!column.Init(&columns, QStringLiteral("C"), parts[0].left(40), parts.mid(1).join(QLatin1Char('\n')))) return;
  columns.push_back(&column);
  tl::designer::DGRandom random;
  if (!column.ExecInit(WorkingDatabase(), &random)) return;
  for (int row = 0; row < 4; ++row) {
    QString value, why;
    if (!column.Exec(value, &why)) break;
    (void)column.Literal(value);
  }
}

void SchemaIniAndDetector(const QByteArray& bytes) {
  const QString folder = tlfuzz::ScratchFolder() + QStringLiteral("/schema");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  QFile ini(folder + QStringLiteral("/schema.ini"));
  if (!ini.open(QIODevice::WriteOnly)) return;
  ini.write(bytes);
  ini.close();
  tl::ado::TextFormat format;
  format.delimiter.clear();
  if (tl::ado::ReadSchemaIniSection(folder, QStringLiteral("in.csv"), format) && format.delimiter.empty())
    tlfuzz::Broken("a schema.ini section without a delimiter");
  int header = 7;
  QString delimiter = QStringLiteral("untouched");
  if (tl::DetectDelimiterAndHeader(folder + QStringLiteral("/schema.ini"), header, delimiter)) {
    static const QStringList kKnown = {QStringLiteral("Tab"), QStringLiteral("|"), QStringLiteral(";"), QStringLiteral("Comma")};
    if (!kKnown.contains(delimiter) || (header != 0 && header != 1)) tlfuzz::Broken("the detector proposed no known delimiter");
  } else if (header != 7 || delimiter != QLatin1String("untouched")) {
    tlfuzz::Broken("a failed detection changed its outputs");
  }
}

void WorkbookDatabase(const QByteArray& bytes) {
  const QString path = tlfuzz::WriteScratch(QStringLiteral("book.xlsx"), bytes);
  // The sheets' last rows, as the workbook reader gives them.
  std::map<QString, long long> lastRow;
  {
    tl::WorkbookReader reader;
    if (!reader.Open(path)) return;
    for (int i = 0; i < reader.SheetCount() && i < 8; ++i) {
      long long last = 0;
      reader.ReadSheet(i, [&last](long long row, const std::vector<tl::Variant>&) {
        last = row;
        return row < 100000;
      });
      lastRow[reader.SheetName(i) + QLatin1Char('$')] = last;
    }
  }
  const std::shared_ptr<tl::ado::Connection> conn = tl::ado::Connection::Create();
  if (conn->Open(path)) return;
  std::vector<tl::ado::CatalogTable> tables;
  if (conn->Tables(tables)) tlfuzz::Broken("an open workbook lists no tables");
  for (size_t t = 0; t < tables.size() && t < 8; ++t) {
    const QString name = QLatin1Char('[') + tables[t].name + QLatin1Char(']');
    std::shared_ptr<tl::ado::Recordset> rs;
    if (conn->OpenRecordset(QStringLiteral("Select Count(*) From ") + name, tl::ado::adOpenForwardOnly, tl::ado::adLockReadOnly,
                            tl::ado::adUseClient, rs))
      continue;
    const long long counted = rs->Value(0).ToLongLong();
    (void)rs->Close();
    if (conn->OpenRecordset(QStringLiteral("Select * From ") + name, tl::ado::adOpenForwardOnly, tl::ado::adLockReadOnly,
                            tl::ado::adUseClient, rs))
      tlfuzz::Broken("a sheet that counts its rows cannot be read");
    long long rows = 0;
    for (; !rs->IsEOF(); (void)rs->MoveNext()) {
      for (int i = 0; i < rs->FieldCount(); ++i) (void)rs->Value(i).ToString();
      ++rows;
    }
    (void)rs->Close();
    if (rows != counted) tlfuzz::Broken("a sheet's table gives other rows than it counts");
    const auto it = lastRow.find(tables[t].name);
    if (it != lastRow.end() && it->second < 100000 && rows > it->second) tlfuzz::Broken("a sheet's table has more rows than the sheet");
  }
  (void)conn->Close();
}

void MailMergeBlock(const QString& text) {
  static const QString kName = QStringLiteral("mem:fuzz");
  std::vector<tl::mm::DocBlock> blocks;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (line == QLatin1String("\f")) blocks.push_back(tl::mm::DocBlock::Break());
    else blocks.push_back(tl::mm::DocBlock::Paragraph(line));
  }
  tl::mm::MemoryDocument::Store()[kName] = blocks;
  std::shared_ptr<tl::mm::DocumentHost> doc = tl::mm::NewDocumentHost(kName);
  if (!doc->Open(kName)) tlfuzz::Broken("an in-memory document cannot be opened");
  tl::mm::clsTLMailMerge first;
  if (!first.Init(nullptr, doc)) {
    if (first.txtError.isEmpty()) tlfuzz::Broken("a refused block without a reason");
    return;
  }
  const QString letter = first.wText.left(first.wText.indexOf(tl::mm::kBlockOpener, 0, Qt::CaseInsensitive));
  const QString block = first.BlockText();
  if (!first.Save()) tlfuzz::Broken("a block that was read could not be saved");
  tl::mm::clsTLMailMerge second;
  if (!second.Init(nullptr, doc)) tlfuzz::Broken("a saved block could not be read");
  // The block has no escape and is read line by line: an item whose name or text holds a line
  // break or a bracket (a tag of the block, or a line that looks like one) cannot read back whole.
  bool unsafeItem = false;
  for (const tl::mm::MMCollection* c : {&first.AuditorVariables, &first.RecipientVariables, &first.RecipientColumns,
                                        &first.DataVariables, &first.DataColumns})
    for (const auto& item : c->Items())
      for (const QString& part : {item.first, item.second})
        unsafeItem = unsafeItem || part.contains(QLatin1Char('\n')) || part.contains(QLatin1Char('\r')) ||
                     part.contains(QLatin1Char('[')) || part.contains(QLatin1Char(']'));
  if (!unsafeItem && second.BlockText() != block) tlfuzz::Broken("a saved block did not read back as it was");
  if (!second.wText.startsWith(letter)) tlfuzz::Broken("saving the block changed the letter before it");
}

void InternetShortcut(const QByteArray& bytes) {
  const QString address = tl::InternetShortcutAddress(tlfuzz::WriteScratch(QStringLiteral("in.url"), bytes));
  if (address != address.trimmed() || address.contains(QLatin1Char('\n'))) tlfuzz::Broken("an address with blanks or a line break");
  if (!address.isEmpty() && !QString::fromUtf8(bytes).contains(address)) tlfuzz::Broken("an address the file does not hold");
}

long long MappingRows(const std::shared_ptr<tl::ado::Connection>& conn) {
  return tl::svExecSQLValue(conn, QStringLiteral("Select Count(*) From [TestSetMappings]")).ToLongLong();
}

void MappingsFile(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes);
  if (const std::optional<std::vector<QStringList>> records = tl::ParseCsv(text)) {
    QString lines;
    for (const QStringList& r : *records) lines += tl::CsvLine(r) + QStringLiteral("\r\n");
    const std::optional<std::vector<QStringList>> again = tl::ParseCsv(lines);
    if (!again || *again != *records) tlfuzz::Broken("parsed records did not read back from their own lines");
  }
  const std::shared_ptr<tl::ado::Connection> conn = WorkingDatabase();
  (void)tl::ClearMappings(conn);
  // The file as it would come: the header line first when the input does not start with it.
  const QByteArray header = tl::MappingsHeaderLine().toUtf8() + "\r\n";
  const QString path = tlfuzz::WriteScratch(QStringLiteral("mappings.csv"), bytes.startsWith(header) ? bytes : header + bytes);
  if (!tl::ImportMappings(conn, path).isEmpty()) {
    if (MappingRows(conn) != 0) tlfuzz::Broken("a refused mappings file left rows");
    return;
  }
  const long long rows = MappingRows(conn);
  const QString out = tlfuzz::ScratchFolder() + QStringLiteral("/export.csv");
  QFile::remove(out);
  const QString exported = tl::ExportMappings(conn, out);
  if (rows == 0) return;
  if (!exported.isEmpty()) tlfuzz::Broken("imported mappings could not be exported");
  QString once;
  if (!tl::ReadTextFile(out, once)) tlfuzz::Broken("an exported mappings file cannot be read");
  const std::optional<std::vector<QStringList>> records = tl::ParseCsv(once);
  if (!records || static_cast<long long>(records->size()) != rows + 1) tlfuzz::Broken("an export holds other rows than the table");
  (void)tl::ClearMappings(conn);
  if (!tl::ImportMappings(conn, out).isEmpty()) tlfuzz::Broken("an exported mappings file was refused");
  if (MappingRows(conn) != rows) tlfuzz::Broken("an exported mappings file imported other rows");
  QFile::remove(out);
  (void)tl::ExportMappings(conn, out);
  QString twice;
  if (!tl::ReadTextFile(out, twice) || twice != once) tlfuzz::Broken("mappings did not export the same after a round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  tlfuzz::QuietMessages();
  const QByteArray rest = tlfuzz::Bytes(data + 1, size - 1);
  switch (data[0] % 7) {
    case 0: TableDef(rest); break;
    case 1: GeneratorParameters(QString::fromUtf8(rest)); break;
    case 2: SchemaIniAndDetector(rest); break;
    case 3: WorkbookDatabase(rest); break;
    case 4: MailMergeBlock(QString::fromUtf8(rest)); break;
    case 5: InternetShortcut(rest); break;
    default: MappingsFile(rest); break;
  }
  return 0;
}
