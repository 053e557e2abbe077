#include "importexport/ExportTables.h"
#include "importexport/ExportTablesInternal.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/ColumnTypes.h"
#include "data/access/DataAccess.h"
#include "data/access/TextOutput.h"
#include "data/ado/SqliteJournal.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/WorkbookReader.h"
#include "data/table/TableOps.h"
#include "excel/WorkbookSaves.h"
#include "shared/AbandonableCall.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/Paths.h"
#include "shared/TextChecks.h"
#include "shared/WorkFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>

#include <shapefil.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace tl {

namespace {

using namespace exportdetail;

constexpr int kExportCritical = 16;  // vbCritical

ExportNamePrompt& NamePrompt() {
  static ExportNamePrompt prompt;
  return prompt;
}

}  // namespace

namespace exportdetail {

void ExportFail(const QString& text, long number, bool show) {
  // A failure that comes with the Cancel up (a statement the Cancel interrupted, a read cut off
  // by it) is the Cancel's: it is said once, by the run or the caller, never as a failure.
  if (number != ado::err::kCancelled && StatusCancelled()) {
    WriteSqlLog(text);
    LastErrorText = QStringLiteral("Export cancelled");
    LastErrorNumber = ado::err::kCancelled;
    return;
  }
  SayExportFailure(text, number, show);
}

void SayExportFailure(const QString& text, long number, bool show) {
  LastErrorText = text;
  LastErrorNumber = number;
  WriteSqlLog(text);
  if (show) {
    HideStatus(QString(), false);
    ShowLastErrorMessage(QString(), kExportCritical, false);
  }
}

// Drops the unfinished work file and fails the export (ExportFail's arguments); false.
bool AbandonExport(WorkFile& work, const QString& text, long number, bool show) {
  work.Discard();
  ExportFail(text, number, show);
  return false;
}

// The work file could not be made or written: the export fails with the reason in words (a full
// disk, a folder that cannot be written), the work file gone.
bool FailWrite(WorkFile& work) {
  const QString text = work.FailureText();
  return AbandonExport(work, text);
}

bool CancelExport(WorkFile& work) { return AbandonExport(work, QStringLiteral("Export cancelled"), ado::err::kCancelled, false); }

// Puts the finished work file in its target's place in one step (a rename replaces an old file, so
// a kill leaves the old file or the new one, never neither); when that fails, the export fails.
// The Cancel is read once more first: a small table is written (and a workbook saved) before the
// export's next look at the window, and a Cancel pressed meanwhile stops the export, not the run
// after the file is there.
bool PutExportInPlace(WorkFile& work) {
  if (StatusCancelled()) return CancelExport(work);
  if (work.PutInPlace()) return true;
  ExportFail(work.FailureText());
  return false;
}

std::shared_ptr<ado::Recordset> OpenExportSource(const std::shared_ptr<ado::Connection>& oConn, const QString& table) {
  return svOpenRs(oConn, QStringLiteral("Select * From [") + table + QLatin1Char(']'), QStringLiteral("ForwardReadOnly"));
}


// Status every 1000 rows, and a tenth of a second after the last at the latest (rows of many
// long values take their time); false once the user cancelled. The Cancel is read at every row:
// the clock is the last export's too, and a command's first rows must not skip a press made as
// its window came up.
bool ExportTick(long long row, long long total, const QString& lead) {
  static QElapsedTimer sinceShown;
  if (row % 1000 != 0 && sinceShown.isValid() && !sinceShown.hasExpired(100)) return !StatusCancelled();
  sinceShown.start();
  SetStatus(std::nullopt, lead + QString::number(row) + QStringLiteral(" rows"), Variant(),
            total > 0 ? static_cast<int>(std::min<long long>(100, row * 100 / total)) : 0);
  return !StatusCancelled();
}

}  // namespace exportdetail

namespace {

// The same, the export failed with the reason when the table cannot be read.
std::shared_ptr<ado::Recordset> OpenExportSourceOrFail(const std::shared_ptr<ado::Connection>& oConn, const QString& table) {
  auto rs = OpenExportSource(oConn, table);
  if (!rs) ExportFail(QStringLiteral("Unable to open ") + table + QStringLiteral("\n\n") + LastErrorText, LastErrorNumber);
  return rs;
}

QString HtmlEscape(const QString& s) { return s.toHtmlEscaped(); }

// A value as the text writers show it: numbers as the program writes them, dates as
// "yyyy-mm-dd" with the time when there is one, Null as nothing.
QString PlainText(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return {};
  if (v.IsDate()) return FormatIsoDateTime(v);
  return MachineText(v);
}

// ---------------------------------------------------------------------------------------------
// Writers. Each: whether the target already holds the name, and the write itself (messages of
// its own on a failure).

struct Writer {
  QString name;
  std::function<bool(const QString& path, const QString& newName)> exists;
  std::function<bool(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& path,
                     const QString& newName)>
      write;
};

QString TargetFile(const QString& folder, const QString& name) { return JoinPath(folder, name); }

bool WriteCsv(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& folder, const QString& name) {
  auto rs = OpenExportSourceOrFail(conn, table);
  if (!rs) return false;
  bool handled = false;
  const bool ok = WriteCsvDirect(conn, rs, table, TargetFile(folder, name), &handled);
  if (handled) return ok;
  return svRsToTextFile(conn, rs, TargetFile(folder, name), true, false);
}

bool WriteHtml(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& folder, const QString& name) {
  auto rs = OpenExportSourceOrFail(conn, table);
  if (!rs) return false;
  const QString path = TargetFile(folder, name);
  WorkFile work(path);
  if (!work.Open()) return FailWrite(work);
  QString out;
  out += QStringLiteral("<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>") + HtmlEscape(table) +
         QStringLiteral("</title></head>\r\n<body>\r\n<table border=\"1\">\r\n<caption>") + HtmlEscape(table) +
         QStringLiteral("</caption>\r\n<tr>");
  for (int i = 0; i < rs->FieldCount(); ++i) out += QStringLiteral("<th>") + HtmlEscape(rs->Field(i).name) + QStringLiteral("</th>");
  out += QStringLiteral("</tr>\r\n");
  long long row = 0;
  for (; !rs->IsEOF(); (void)rs->MoveNext()) {
    out += QStringLiteral("<tr>");
    for (int i = 0; i < rs->FieldCount(); ++i) out += QStringLiteral("<td>") + HtmlEscape(PlainText(rs->Value(i))) + QStringLiteral("</td>");
    out += QStringLiteral("</tr>\r\n");
    if (out.size() > 1 << 16) {
      if (!work.Write(out.toUtf8())) return FailWrite(work);
      out.clear();
    }
    if (!ExportTick(++row, -1)) return CancelExport(work);
  }
  out += QStringLiteral("</table>\r\n</body></html>\r\n");
  if (!work.Write(out.toUtf8())) return FailWrite(work);
  return PutExportInPlace(work);
}

// dBASE field names: at most 10 characters, unique in the file.
QString DbfFieldName(const QString& name, QStringList& used) {
  QString base;
  for (QChar c : name)
    if (c.isLetterOrNumber() || c == QLatin1Char('_')) base += c.toLatin1() ? c : QLatin1Char('_');
  if (base.isEmpty()) base = QStringLiteral("F");
  base = base.left(10);
  QString n = base;
  for (int k = 1; used.contains(n, Qt::CaseInsensitive); ++k) n = base.left(10 - QString::number(k).size()) + QString::number(k);
  used << n;
  return n;
}

// The dBASE library puts its own ".dbf" in place of whatever extension a name has: it is handed
// its file through its file hooks instead, so that it writes the work file, whose name ends in no
// extension. Its complaints go to the error stream: they are dropped (the export says its own).
thread_local const char* dbfWorkFile = nullptr;

SAFile DbfOpen(const char* name, const char* access) {
  const size_t n = std::strlen(name);
  const bool table = n >= 4 && strcasecmp(name + n - 4, ".dbf") == 0;
  return reinterpret_cast<SAFile>(std::fopen(table && dbfWorkFile ? dbfWorkFile : name, access));
}

void DbfComplaint(const char*) {}

DBFHandle CreateDbf(WorkFile& work) {
  SAHooks hooks;
  SASetupDefaultHooks(&hooks);
  hooks.FOpen = DbfOpen;
  hooks.Error = DbfComplaint;
  const QByteArray file = work.LibraryPath();
  dbfWorkFile = file.constData();
  errno = 0;
  DBFHandle h = DBFCreateLL(work.Path().toUtf8().constData(), "LDID/87", &hooks);
  if (!h) work.NoteError(errno);
  dbfWorkFile = nullptr;
  return h;
}

bool WriteDbf(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& folder, const QString& name) {
  auto rs = OpenExportSourceOrFail(conn, table);
  if (!rs) return false;
  const QString path = TargetFile(folder, name);
  WorkFile work(path);
  if (!work.Open()) return FailWrite(work);
  DBFHandle h = CreateDbf(work);
  if (!h) return FailWrite(work);
  const int n = rs->FieldCount();
  std::vector<char> kinds(static_cast<size_t>(n));
  QStringList used;
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    const ado::FieldInfo& fi = rs->Field(i);
    const QByteArray fname = DbfFieldName(fi.name, used).toLatin1();
    const QString cls = svColumnClass(fi.type).ToString();
    int field = -1;
    if (fi.type == adBoolean) {
      kinds[static_cast<size_t>(i)] = 'L';
      field = DBFAddNativeFieldType(h, fname.constData(), 'L', 1, 0);
    } else if (cls == QLatin1String("N")) {
      const bool integer = fi.type == adInteger || fi.type == adSmallInt || fi.type == adTinyInt ||
                           fi.type == adUnsignedTinyInt || fi.type == adBigInt;
      kinds[static_cast<size_t>(i)] = integer ? 'I' : 'N';
      field = integer ? DBFAddField(h, fname.constData(), FTInteger, 11, 0) : DBFAddField(h, fname.constData(), FTDouble, 19, 6);
    } else if (cls == QLatin1String("D")) {
      kinds[static_cast<size_t>(i)] = 'D';
      field = DBFAddNativeFieldType(h, fname.constData(), 'D', 8, 0);
    } else {
      kinds[static_cast<size_t>(i)] = 'C';
      // dBASE keeps at most 254 characters of a text.
      const long width = fi.definedSize > 0 && fi.definedSize < 254 ? fi.definedSize : 254;
      field = DBFAddField(h, fname.constData(), FTString, static_cast<int>(width), 0);
    }
    ok = field >= 0;
  }
  long long row = 0;
  for (; ok && !rs->IsEOF(); (void)rs->MoveNext(), ++row) {
    const int r = static_cast<int>(row);
    for (int i = 0; i < n && ok; ++i) {
      const Variant v = rs->Value(i);
      if (v.IsNull() || v.IsEmpty()) {
        ok = DBFWriteNULLAttribute(h, r, i) != 0;
        continue;
      }
      switch (kinds[static_cast<size_t>(i)]) {
        case 'L': ok = DBFWriteLogicalAttribute(h, r, i, v.ToBool() ? 'T' : 'F') != 0; break;
        case 'I': ok = DBFWriteIntegerAttribute(h, r, i, static_cast<int>(v.ToLong())) != 0; break;
        case 'N': ok = DBFWriteDoubleAttribute(h, r, i, v.ToDouble()) != 0; break;
        case 'D': {
          const QDate d = v.ToDateTime().date();
          // A date field's 8 characters are written as they stand: the library's typed writers
          // would take the text for a number.
          if (d.isValid()) {
            QByteArray text = d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
            ok = DBFWriteAttributeDirectly(h, r, i, text.data()) != 0;
          } else {
            ok = DBFWriteNULLAttribute(h, r, i) != 0;
          }
          break;
        }
        default: {
          // Stored as Latin-1 (the file says code page 1252); a character it lacks becomes "?".
          const QByteArray text = MachineText(v).toLatin1();
          DBFWriteStringAttribute(h, r, i, text.constData());
          break;
        }
      }
    }
    if (ok && !ExportTick(row + 1, -1)) {
      DBFClose(h);
      return CancelExport(work);
    }
  }
  if (!ok) work.NoteError(errno);
  // The header, with the count of records, is written as the file is closed.
  errno = 0;
  DBFClose(h);
  if (ok && errno != 0 && work.ErrorNumber() == 0 && (errno == ENOSPC || errno == EDQUOT || errno == EIO)) {
    work.NoteError(errno);
    ok = false;
  }
  if (!ok) return FailWrite(work);
  return PutExportInPlace(work);
}

// Workbooks: the table becomes a sheet of its own; the file's other sheets are kept (their
// values), and the new file replaces the old only once written whole. Rows stream through
// libxlsxwriter's constant-memory mode; the library writes the file itself only as the workbook is
// closed, which takes seconds for a big sheet: that save runs on a thread of its own while this
// thread keeps the status window's Cancel alive (excel/WorkbookSaves.h).
QStringList WorkbookSheets(const QString& path) {
  QStringList out;
  if (!FileExists(path)) return out;
  WorkbookReader r;
  if (!r.Open(path)) return out;
  for (int i = 0; i < r.SheetCount(); ++i) out << r.SheetName(i);
  return out;
}

void XlsxCell(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const Variant& v, lxw_format* dateFormat) {
  if (v.IsNull() || v.IsEmpty()) return;
  if (v.IsDate()) {
    // Workbook serials count from 1899-12-30 as OLE dates do (beyond February 1900).
    worksheet_write_number(ws, row, col, v.ToDouble(), dateFormat);
  } else if (v.IsNumber() || v.IsBool()) {
    worksheet_write_number(ws, row, col, v.IsBool() ? (v.ToBool() ? 1.0 : 0.0) : v.ToDouble(), nullptr);
  } else {
    const QByteArray text = MachineText(v).toUtf8();
    worksheet_write_string(ws, row, col, text.constData(), nullptr);
  }
}

bool WriteXlsx(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& path, const QString& name) {
  auto rs = OpenExportSourceOrFail(conn, table);
  if (!rs) return false;
  // Shared with the saving thread, which may outlive this call after a Cancel.
  const auto work = std::make_shared<WorkFile>(path);
  if (!work->Open()) return FailWrite(*work);
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  const QByteArray tmpDir = QFile::encodeName(QDir::tempPath());
  options.tmpdir = const_cast<char*>(tmpDir.constData());
  const QByteArray file = work->LibraryPath();
  lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
  if (!wb) return FailWrite(*work);
  auto cancel = [&] {
    DropUnwrittenWorkbook(wb);
    return CancelExport(*work);
  };
  lxw_format* dateFormat = workbook_add_format(wb);
  format_set_num_format(dateFormat, "yyyy-mm-dd hh:mm:ss");
  // The sheets the file had, in their order, values only.
  if (FileExists(path)) {
    WorkbookReader r;
    if (r.Open(path)) {
      for (int s = 0; s < r.SheetCount(); ++s) {
        const QString lead = QStringLiteral("Copying sheet ") + r.SheetName(s) + QStringLiteral(": ");
        SetStatus(std::nullopt, lead + QStringLiteral("0 rows"));
        const QByteArray sheetName = r.SheetName(s).toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.constData());
        if (!ws) continue;
        long long copied = 0;
        bool cancelled = false;
        r.ReadSheet(s, [&](long long row, const std::vector<Variant>& cells) {
          for (size_t c = 0; c < cells.size(); ++c)
            XlsxCell(ws, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(c), cells[c], dateFormat);
          cancelled = !ExportTick(++copied, -1, lead);
          return !cancelled;
        });
        if (cancelled || StatusCancelled()) return cancel();
      }
    }
  }
  const QByteArray sheetName = name.left(31).toUtf8();
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.constData());
  if (!ws) {
    DropUnwrittenWorkbook(wb);
    return AbandonExport(*work, QStringLiteral("Unable to add the sheet ") + name + QStringLiteral(" to ") + path);
  }
  const int n = rs->FieldCount();
  for (int i = 0; i < n; ++i) {
    const QByteArray h = rs->Field(i).name.toUtf8();
    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(i), h.constData(), nullptr);
  }
  long long row = 0;
  for (; !rs->IsEOF(); (void)rs->MoveNext()) {
    if (row + 1 >= 1048576) break;  // the sheet's last row
    ++row;
    for (int i = 0; i < n; ++i) XlsxCell(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(i), rs->Value(i), dateFormat);
    if (!ExportTick(row, -1)) return cancel();
  }
  rs.reset();
  switch (SaveWorkbookFile(wb, work)) {
    case WorkbookSaveEnd::Cancelled:
      ExportFail(QStringLiteral("Export cancelled"), ado::err::kCancelled, false);
      return false;
    case WorkbookSaveEnd::Failed: return FailWrite(*work);
    case WorkbookSaveEnd::Saved: break;
  }
  return PutExportInPlace(*work);
}

// Another working database: created when missing; the table copied with its column types.
bool WorkingDbTableExists(const QString& path, const QString& name) {
  if (!FileExists(path)) return false;
  auto target = svOpenDB(path);
  if (!target) return false;
  const bool exists = svTableExists(target, name);
  svCloseDB(target);
  return exists;
}

bool WriteWorkingDb(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& path, const QString& name) {
  if (!FileExists(path)) {
    const ado::AdoError e = ado::CreateSqliteDatabase(path);
    if (e) {
      ExportFail(QStringLiteral("Unable to open ") + path + QStringLiteral("\n\n") + e.description);
      return false;
    }
  }
  auto target = svOpenDB(path);
  if (!target) {
    ExportFail(QStringLiteral("Unable to open ") + path + QStringLiteral("\n\n") + LastErrorText, LastErrorNumber);
    return false;
  }
  auto rs = OpenExportSource(conn, table);
  if (!rs) {
    svCloseDB(target);
    ExportFail(QStringLiteral("Unable to open ") + table + QStringLiteral("\n\n") + LastErrorText, LastErrorNumber);
    return false;
  }
  // Copied under a work name and renamed once whole: a kill or a failure part-way leaves no part
  // of the table under its name (a work table goes here, or at the file's next opening).
  bool copied = false;
  bool cancelled = false;
  QString why;
  {
    // A whole table moved by the engine in one statement keeps the target under the rollback
    // journal for its copy, its rename and the close (SqliteJournal.h): the file gets its log
    // back at its next opening instead of switching to it and checkpointing it on the way out.
    std::optional<ado::LargeResultsRun> run;
    if (rs->CanCopyRowsWithin(*target) && rs->CanCopyTableInto(*target))
      run.emplace(target, 2 * QFileInfo(conn->Property(QStringLiteral("Data Source")).ToString()).size());
    {
      ResultTableBuild build(target, name);
      copied = svRsToTable(target, rs, build.WorkName());
      cancelled = LastErrorNumber == ado::err::kCancelled;
      why = LastErrorText;
      if (copied && !cancelled && !build.Complete()) {
        copied = false;
        why = LastErrorText;
      }
    }
    rs.reset();
    svCloseDB(target);
  }
  if (!copied || cancelled) {
    ExportFail(why.isEmpty() ? QStringLiteral("Unable to write ") + name : why, cancelled ? ado::err::kCancelled : -1, !cancelled);
    return false;
  }
  return true;
}

// What already holds the name an export writes under, in words: "The file <path> already exists",
// "The sheet <name> already exists in <workbook>", "The table <name> already exists in <database>".
QString ExistingTargetText(const QString& isam, const QString& path, const QString& name) {
  if (isam == QLatin1String("Excel 2007"))
    return QStringLiteral("The sheet ") + name.left(31) + QStringLiteral(" already exists in ") + QDir::toNativeSeparators(path);
  if (isam == QLatin1String("Tallomir Database"))
    return QStringLiteral("The table ") + name + QStringLiteral(" already exists in ") + QDir::toNativeSeparators(path);
  return QStringLiteral("The file ") + QDir::toNativeSeparators(TargetFile(path, name)) + QStringLiteral(" already exists");
}

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {QStringLiteral("Text"), [](const QString& f, const QString& n) { return QFile::exists(TargetFile(f, n)); }, WriteCsv},
      {QStringLiteral("Excel 2007"), [](const QString& p, const QString& n) { return WorkbookSheets(p).contains(n.left(31), Qt::CaseInsensitive); },
       WriteXlsx},
      {QStringLiteral("HTML Export"), [](const QString& f, const QString& n) { return QFile::exists(TargetFile(f, n)); }, WriteHtml},
      {QStringLiteral("dBase IV"), [](const QString& f, const QString& n) { return QFile::exists(TargetFile(f, n)); }, WriteDbf},
      {QStringLiteral("Tallomir Database"), WorkingDbTableExists, WriteWorkingDb},
  };
  return writers;
}

}  // namespace

const std::vector<ExportFormat>& ExportFormats() {
  static const std::vector<ExportFormat> formats = {
      {QStringLiteral("Text"), QStringLiteral("Text Files (*.csv;*.txt)"),
       QStringLiteral("Export each table into a comma-separated text file with a header line"), 1},
      {QStringLiteral("Excel 2007"), QStringLiteral("Microsoft Excel Workbook (*.xlsx)"),
       QStringLiteral("Export tables into sheets of a workbook, keeping its other sheets"), 0},
      {QStringLiteral("HTML Export"), QStringLiteral("HTML Files (*.html;*.htm)"),
       QStringLiteral("Export each table into an HTML page"), 1},
      {QStringLiteral("dBase IV"), QStringLiteral("dBASE IV (*.dbf)"), QStringLiteral("Export each table into a dBASE file"), 1},
      {QStringLiteral("Tallomir Database"), QStringLiteral("Tallomir Database (*.db;*.sqlite;*.sqlite3)"),
       QStringLiteral("Export tables into another working database"), 0},
      {QStringLiteral("SQL Server"), QStringLiteral("SQL Server (*.sql)"),
       QStringLiteral("Export tables from the current database into a text file containing SQL Server statements"), 0},
      {QStringLiteral("mySQL"), QStringLiteral("mySQL (*.sql)"),
       QStringLiteral("Export tables from the current database into a text file containing mySQL statements"), 0},
  };
  return formats;
}

ExportNamePrompt SetExportNamePrompt(ExportNamePrompt prompt) {
  ExportNamePrompt old = std::move(NamePrompt());
  NamePrompt() = std::move(prompt);
  return old;
}

bool ExportTableToISAM(const std::shared_ptr<ado::Connection>& oConn, const QString& TableName, const QString& NewTableName,
                       const QString& InPath, const QString& ISAM) {
  if (ISAM == QLatin1String("mySQL") || ISAM == QLatin1String("SQL Server"))
    return ExportTableAsSQLScript(oConn, TableName, NewTableName, InPath, ISAM);
  LastErrorText.clear();
  LastErrorNumber = 0;
  const Writer* writer = nullptr;
  for (const Writer& w : Writers())
    if (w.name == ISAM) writer = &w;
  if (!writer) {
    ExportFail(QStringLiteral("Could not find installable ISAM. (") + ISAM + QLatin1Char(')'), -2147217887);
    return false;
  }
  if (!oConn) {
    ExportFail(QStringLiteral("No database is open"));
    return false;
  }
  QString name = NewTableName;
  for (;;) {
    if (!writer->exists(InPath, name)) return writer->write(oConn, TableName, InPath, name);
    HideStatus(QString(), false);
    std::optional<QString> answer;
    if (NamePrompt())
      answer = NamePrompt()(name + GetMessageText(947, QStringLiteral(" already exists. Please enter a new name or click cancel to skip")),
                            name);
    ShowStatus(GetMessageText(553, QStringLiteral("Exporting Table ")) + TableName + QStringLiteral(" to ") + ISAM);
    if (!answer || answer->trimmed().isEmpty()) {
      // Nobody answers an unattended run's question: its failure names what is in the way.
      // (The unanswered question stopped the run, which holds as a Cancel would: the line is said
      // all the same.)
      if (UnattendedRun())
        SayExportFailure(ExistingTargetText(ISAM, InPath, name) + QStringLiteral(": ") + TableName + QStringLiteral(" was not exported."));
      return false;
    }
    name = *answer;
  }
}


QString FilterExtension(const QString& filter) {
  const qsizetype open = filter.indexOf(QLatin1Char('('));
  const qsizetype close = filter.indexOf(QLatin1Char(')'));
  const qsizetype star = filter.indexOf(QLatin1String("(*."));
  if (open < 0 || close < 0 || star < 0) return {};
  const qsizetype dot = filter.indexOf(QLatin1Char('.'), star);
  if (dot < 0) return {};
  qsizetype end = dot + 1;
  while (end < filter.size() && filter.at(end) != QLatin1Char(';') && filter.at(end) != QLatin1Char(')')) ++end;
  return filter.mid(dot + 1, end - dot - 1);
}

QString CleanExportName(const QString& name) {
  QString out;
  for (QChar c : name)
    if (!QStringLiteral(" ./\\-*?").contains(c)) out += c;
  return out;
}

QStringList ExportTableMacroLines(const QString& table, const QString& newName, const QString& path, const QString& format) {
  auto lit = [](const QString& s) {
    QString t = s;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
  };
  const QString tab = QStringLiteral("\t");
  return {QStringLiteral("If Not tlm.ExportTable(") + lit(table) + QStringLiteral(", _"), tab + lit(newName) + QStringLiteral(", _"),
          tab + lit(path) + QStringLiteral(", _"), tab + lit(format) + QStringLiteral(") Then"), tab + QStringLiteral("EndScript"),
          QStringLiteral("End If")};
}

}  // namespace tl
