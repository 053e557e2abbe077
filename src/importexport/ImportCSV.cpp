#include "importexport/ImportCSV.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/ConnectionStrings.h"
#include "data/ado/DelimitedText.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/NumberForms.h"
#include "shared/Paths.h"
#include "shared/WorkFile.h"
#include "shared/PersonText.h"
#include "shell/mainwindow/DispatchGlobals.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace tl {

namespace {

const char* const kAttachedName = "tl_import_into";

QString CsvLiteral(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + t + QLatin1Char('"');
}

void Fail(const QString& text, long number) {
  LastErrorText = text;
  LastErrorNumber = number;
}

bool SameFile(const QString& a, const QString& b) {
  const QFileInfo fa(a), fb(b);
  if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
  return fa.absoluteFilePath() == fb.absoluteFilePath();
}

bool TableInSchema(sqlite3* db, const QString& schema, const QString& name) {
  const QByteArray sql = QStringLiteral("SELECT 1 FROM \"%1\".sqlite_schema WHERE name = ?1 COLLATE NOCASE").arg(schema).toUtf8();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) return false;
  const QByteArray n = name.toUtf8();
  sqlite3_bind_text(st, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
  const bool found = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  return found;
}

// The words a failure of an import into another database than the open one ends with.
QString IntoOtherText(const QString& IntoFile) {
  return QStringLiteral(" (importing into the database %1, not the open one)").arg(ShownReference(IntoFile));
}

// The audit row of `table`, which an import has just put into the database file IntoFile (not
// the open one), written to that database's own trail. Empty when it was written (or that trail
// keeps none); else the failure, said in full, with the table taken out again so that it does not
// stay there unrecorded.
QString RecordInOtherDatabase(const QString& IntoFile, const QString& table, const QString& descriptionTemplate,
                              const QString& csvFile, const QString& note) {
  if (!oAuditTrail) return QString();
  std::shared_ptr<ado::Connection> other = svOpenDB(IntoFile);
  QString failure;
  if (!other) {
    failure = LastErrorText;
  } else {
    LastErrorNumber = 0;
    if (!oAuditTrail->RecordResultTableIn(other, table, descriptionTemplate, Variant(csvFile), Variant(note))) {
      failure = LastErrorText;
      const long number = LastErrorNumber;
      svExecSQL(other, QStringLiteral("DROP TABLE [") + QString(table).replace(QLatin1Char(']'), QStringLiteral("]]")) + QLatin1Char(']'));
      LastErrorNumber = number;
    }
    svCloseDB(other);
  }
  if (failure.isEmpty()) return QString();
  return QStringLiteral("The table %1 could not be recorded in the audit trail of the database %2, so it was not kept: %3")
      .arg(table, ShownReference(IntoFile), failure);
}

}  // namespace

QString DelimitedFileEncodingOf(const QString& path) {
  QFile f(path);
  if (path.isEmpty() || QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly)) return QString();
  constexpr qint64 kSample = 64 * 1024;
  QByteArray bytes = f.read(kSample);
  if (bytes.size() == kSample) {
    // A character cut by the sample's end: up to three bytes of it are left off.
    qsizetype cut = 0;
    while (cut < 3 && cut < bytes.size() && (static_cast<unsigned char>(bytes[bytes.size() - 1 - cut]) & 0xC0) == 0x80) ++cut;
    if (cut < bytes.size() && static_cast<unsigned char>(bytes[bytes.size() - 1 - cut]) >= 0xC0) bytes.chop(cut + 1);
  }
  return ado::IsValidUtf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))) ? QStringLiteral("UTF-8")
                                                                                                   : QStringLiteral("Windows-1252");
}

bool DelimitedFileHoldsNoRows(const QString& path) {
  QFile f(path);
  constexpr qint64 kMost = 4096;  // a file longer than this holds something
  if (!f.open(QIODevice::ReadOnly) || f.size() > kMost) return false;
  QByteArray bytes = f.readAll();
  bool utf16 = false;
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    bytes.remove(0, 3);
  } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    bytes.remove(0, 2);
    utf16 = true;
  }
  for (const char c : bytes)
    if (c != '\r' && c != '\n' && !(utf16 && c == '\0')) return false;
  return true;
}

bool IsHeaderFieldName(const QString& text) {
  if (text.isEmpty()) return false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Any letter of any script ("Währung", "Größe"), a character beyond the BMP taken whole.
    const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                           ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                           : text.at(i).unicode();
    const bool letter = QChar::isLetter(c);
    if (c > 0xFFFF) ++i;
    if (i == 0) {
      if (!letter) return false;
      continue;
    }
    const bool digit = QChar::isDigit(c);
    if (!letter && !digit && c != U' ' && c != U'_' && !QChar::isMark(c)) return false;
  }
  return true;
}

bool DetectDelimiterAndHeader(const QString& path, int& header, QString& delimiter) {
  qint64 n = FileLength(path);
  if (n > 8000) n = 8000;
  QFile f(path);
  if (path.isEmpty() || QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.read(n);
  f.close();
  const QString sample = ado::FieldText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  const qsizetype crlf = sample.indexOf(QStringLiteral("\r\n"));
  const qsizetype lf = sample.indexOf(QLatin1Char('\n'));
  if (crlf < 0 && lf < 0) {
    ShowMessage(GetMessageText(580, QStringLiteral("Warning: No record/row separators found (Carriage Returns/Line Feeds)")));
    return false;
  }
  QString first = sample.left(crlf >= 0 ? crlf : lf);
  // A byte-order mark is no part of the first name.
  if (first.startsWith(QChar(0xFEFF))) first.remove(0, 1);
  if (first.isEmpty()) return false;
  QString name;
  QChar sep;
  if (first.contains(QLatin1Char('\t'))) {
    name = QStringLiteral("Tab");
    sep = QLatin1Char('\t');
  } else if (first.contains(QLatin1Char('|'))) {
    name = QStringLiteral("|");
    sep = QLatin1Char('|');
  } else if (first.contains(QLatin1Char(';'))) {
    name = QStringLiteral(";");
    sep = QLatin1Char(';');
  } else {
    name = QStringLiteral("Comma");
    sep = QLatin1Char(',');
  }
  QStringList fields = first.split(sep);
  if (!fields.isEmpty() && fields.last().isEmpty()) fields.removeLast();  // a trailing separator adds no field
  if (fields.size() > 500) fields = fields.mid(0, 500);
  if (fields.isEmpty()) return false;
  int h = 1;
  for (QString field : fields) {
    if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
      field = field.mid(1, field.size() - 2);
    if (!IsHeaderFieldName(field)) {
      h = 0;
      break;
    }
  }
  header = h;
  delimiter = name;
  return true;
}

QString DelimitedImportNotesText(const QString& csvFile, long long rows, const ado::DelimitedCopyNotes& notes) {
  QStringList lines;
  if (notes.shortRecords > 0)
    lines << QStringLiteral("%1 of them had fewer fields than the file has columns; their missing fields are empty.")
                 .arg(notes.shortRecords);
  if (notes.nulBytes > 0) lines << QStringLiteral("%1 NUL bytes were dropped from the values.").arg(notes.nulBytes);
  if (notes.unclosedQuote)
    lines << QStringLiteral("A quote in the last row was never closed: its field runs to the end of the file.");
  if (lines.isEmpty()) return QString();
  return QStringLiteral("%1 rows were imported from %2.").arg(rows).arg(csvFile) + QLatin1Char('\n') +
         lines.join(QLatin1Char('\n'));
}

namespace {

// A number of a message in the session's form, ungrouped, so that it cannot be taken for the text
// it was read from ("1250" and "1,25" for "1.250" in a Dutch session).
QString ReadingText(double d) { return PersonNumber(d, -1, false); }

QString UndecidedColumnText(const ado::UndecidedNumberColumn& u) {
  QStringList quoted;
  for (const QString& t : u.texts) quoted << QLatin1Char('"') + t + QLatin1Char('"');
  QString text = u.name + GetMessageText(-1, QStringLiteral(": every number reads two ways (")) +
                 quoted.join(QStringLiteral(", ")) + QStringLiteral(")");
  if (!u.texts.isEmpty())
    text += QStringLiteral(": \"") + u.texts.front() + QStringLiteral("\" ") + GetMessageText(-1, QStringLiteral("is ")) +
            ReadingText(u.commaReading) + GetMessageText(-1, QStringLiteral(" with a decimal comma (1.234,5) or ")) +
            ReadingText(u.pointReading) + GetMessageText(-1, QStringLiteral(" with a decimal point (1,234.5)"));
  return text + QLatin1Char('.');
}

}  // namespace

QString UndecidedImportQuestion(const std::vector<ado::UndecidedNumberColumn>& columns) {
  QStringList lines;
  for (const ado::UndecidedNumberColumn& u : columns) lines << UndecidedColumnText(u);
  return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
         GetMessageText(-1, QStringLiteral("Which form do the file's numbers have?"));
}

QString UndecidedImportNote(const std::vector<ado::UndecidedNumberColumn>& columns) {
  QStringList lines;
  for (const ado::UndecidedNumberColumn& u : columns)
    if (u.keptAsText)
      lines << GetMessageText(-1, QStringLiteral("Kept as text: ")) + UndecidedColumnText(u);
    else if (u.readWithPoint)
      lines << GetMessageText(-1, QStringLiteral("Read with a decimal point: ")) + UndecidedColumnText(u);
  if (lines.isEmpty()) return QString();
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n') +
         GetMessageText(-1, QStringLiteral("Name the form as the import's last argument: \"Comma\" (1.234,5) or \"Point\" "
                                           "(1,234.5)."));
}

QString TextKeptImportNote(const std::vector<ado::TextKeptColumn>& columns) {
  QStringList lines;
  for (const ado::TextKeptColumn& k : columns) {
    QString line = GetMessageText(-1, QStringLiteral("Kept as text: ")) + k.name + QStringLiteral(": ");
    if (!k.currency.isEmpty()) {
      line += GetMessageText(-1, QStringLiteral("not every number carries \"%1\", or others carry another currency."))
                  .arg(k.currency);
    } else {
      QStringList quoted;
      for (const QString& t : k.texts) quoted << QLatin1Char('"') + t + QLatin1Char('"');
      line += GetMessageText(-1, QStringLiteral("%1 of its %2 values are no numbers (%3); the others are."))
                  .arg(k.notNumbers)
                  .arg(k.values)
                  .arg(quoted.join(QStringLiteral(", ")));
    }
    lines << line;
  }
  return lines.join(QLatin1Char('\n'));
}

QString ImportReadNote(const ado::DelimitedNumberForms& found) {
  QStringList lines;
  if (found.windows1252)
    lines << GetMessageText(-1, QStringLiteral("Read as Windows-1252: the file is 8-bit text, not UTF-8."));
  for (const ado::NumberColumnNote& n : found.numberNotes) {
    QStringList parts;
    if (!n.currency.isEmpty())
      parts << GetMessageText(-1, QStringLiteral("every number carries \"%1\"")).arg(n.currency);
    if (n.nullWords > 0)
      parts << GetMessageText(-1, QStringLiteral("Null for %1 \"NULL\" or \"N/A\"")).arg(n.nullWords);
    lines << n.name + QStringLiteral(": ") + parts.join(QStringLiteral("; ")) + QLatin1Char('.');
  }
  return lines.join(QLatin1Char('\n'));
}

QString ImportSurveyNote(const ado::DelimitedNumberForms& found) {
  QStringList parts;
  for (const QString& part : {UndecidedImportNote(found.columns), TextKeptImportNote(found.keptAsText)})
    if (!part.isEmpty()) parts << part;
  return parts.join(QLatin1Char('\n'));
}

bool ImportCSVTableEngine(const std::shared_ptr<ado::Connection>& connection, const QString& IntoFile,
                          const QString& csvFile, const QString& delimiter, bool bHeader, bool bNoRegister,
                          const QString& numberForm, ado::DelimitedNumberForms* forms) {
  std::optional<FileNumberForm> named;
  if (!numberForm.trimmed().isEmpty()) {
    named = FileNumberFormOfWord(numberForm);
    if (!named) {
      Fail(QStringLiteral("ImportCSVTable: the form of the numbers is \"Comma\" or \"Point\", not \"%1\".").arg(numberForm),
           5);  // invalid procedure call or argument
      return false;
    }
  }
  (void)svTextConnectionString(Variant(csvFile), Variant(delimiter), Variant(bHeader));
  if (!QFileInfo(csvFile).isFile() || !QFileInfo(csvFile).isReadable()) {
    Fail(QStringLiteral("svOpenDB: The file '%1' could not be found or read.").arg(csvFile), ado::err::kCantOpen);
    return false;
  }
  if (DelimitedFileHoldsNoRows(csvFile)) {
    Fail(QStringLiteral("The file '%1' holds no rows; no table was made.").arg(csvFile), -1);
    return false;
  }
  sqlite3* db = connection ? ado::SqliteHandle(*connection) : nullptr;
  if (!db) {
    Fail(QStringLiteral("ImportCSVTableEngine: delimited text can only be imported into a working database; '%1' is none.")
             .arg(ShownReference(IntoFile)),
         ado::err::kFeatureNotAvailable);
    return false;
  }
  const char* openPath = sqlite3_db_filename(db, "main");
  const QString openFile = QString::fromUtf8(openPath ? openPath : "");
  QString schema = QStringLiteral("main");
  if (!IntoFile.isEmpty() && !(openFile.isEmpty() ? false : SameFile(IntoFile, openFile))) {
    if (!QFileInfo(IntoFile).isFile() || !ado::IsSqliteFile(IntoFile)) {
      Fail(QStringLiteral("ImportCSVTableEngine: '%1' is no working database; the table can only go into a working "
                          "database file.")
               .arg(ShownReference(IntoFile)),
           ado::err::kCantOpen);
      return false;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS tl_import_into", -1, &st, nullptr);
    const QByteArray p = IntoFile.toUtf8();
    sqlite3_bind_text(st, 1, p.constData(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
      Fail(QStringLiteral("svOpenDB: ") + QString::fromUtf8(sqlite3_errmsg(db)) + IntoOtherText(IntoFile), ado::err::kCantOpen);
      return false;
    }
    schema = QString::fromLatin1(kAttachedName);
  }

  const QString fileName = FileNamePart(csvFile);
  QString table;
  if (schema == QStringLiteral("main")) {
    table = svUniqueTableName(connection, QString(), fileName);
  } else {
    // The same cleaning as svUniqueTableName, counted against the attached database's tables.
    const QString base = svUniqueTableName(connection, QString(), fileName).section(QLatin1Char('('), 0, 0);
    table = base;
    for (int i = 1; TableInSchema(db, schema, table); ++i) table = base + QStringLiteral("(%1)").arg(i);
  }

  ShowStatus(GetMessageText(948, QStringLiteral("Importing rows from ")) + fileName, std::nullopt, Variant(), 0);
  QElapsedTimer shown;
  shown.start();
  int shownPercent = 0;
  auto tick = [&shown, &shownPercent](long long done, long long total) {
    // The bar moves with every percent done, and the window is served at least every 200 ms.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    if (percent != shownPercent || shown.elapsed() >= 200) {
      shown.restart();
      shownPercent = percent;
      SetStatus(std::nullopt, std::nullopt, Variant(), percent);
    }
    return !StatusCancelled();
  };
  long long rows = 0;
  ado::DelimitedCopyNotes notes;
  ado::DelimitedNumberForms ownForms;
  ado::DelimitedNumberForms& numberForms = forms ? *forms : ownForms;
  ado::TextFormat format = ado::TextFormatOf(delimiter, bHeader);
  format.undecidedNumbers = named;
  const bool elsewhere = schema != QStringLiteral("main");
  const bool registered = !bNoRegister && !elsewhere;
  // The audit row's description: the path and the notes of the file's survey and reading (known
  // once the file is surveyed) go in as values, kept exactly as they are ("%1" or an apostrophe in
  // a file's name included).
  const QString descriptionTemplate = GetMessageText(949, QStringLiteral("CSV Import Source = ")) + QStringLiteral("%p1%p2");
  auto importNotes = [&]() {
    QString notes;
    for (const QString& note : {ImportSurveyNote(numberForms), ImportReadNote(numberForms)})
      if (!note.isEmpty()) notes += QStringLiteral("\r\n") + QString(note).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return notes;
  };
  // Recorded (and filed) inside the copy's own transaction when the audit trail is on this
  // database: the table and its audit row land together, or neither does.
  bool recorded = false;
  auto recordInside = [&]() -> ado::AdoError {
    if (!registered || !oAuditTrail || !oAuditTrail->WritesTo(connection)) return {};
    const ado::QuietStatements quiet;
    LastErrorNumber = 0;
    if (!oAuditTrail->RecordResultTable(table, QString(), QString(), descriptionTemplate, Variant(csvFile), Variant(importNotes())))
      return ado::AdoError::Make(LastErrorNumber ? LastErrorNumber : ado::err::kUnspecified, LastErrorText);
    if (const auto& keep = GetAnalysisOutputHooks().keepTable) keep(table);
    recorded = true;
    return {};
  };
  const ado::AdoError e =
      ado::CopyDelimitedFileInto(db, schema, table, csvFile, format, &rows, tick, &notes, &numberForms, recordInside);
  if (e) recorded = false;
  // What the file held that the user should know of closes the import; a clean file closes silently.
  QString closing = e ? QString() : DelimitedImportNotesText(csvFile, rows, notes);
  // Columns whose numbers nothing decided and no form was named for keep their texts, columns
  // read with a point because nothing decided them, and columns kept as text though most of their
  // values are numbers: each is said.
  const QString kept = e ? QString() : ImportSurveyNote(numberForms);
  if (!kept.isEmpty())
    closing = (closing.isEmpty() ? QStringLiteral("%1 rows were imported from %2.").arg(rows).arg(csvFile) : closing) +
              QLatin1Char('\n') + kept;
  // A Cancel keeps no table, and the user is told so.
  if (e.number == ado::err::kCancelled) closing = GetMessageText(544, QStringLiteral("Operation Cancelled"));
  // The new table is in the audit trail before the user is told anything: the closing message
  // waits for a person, and whatever ends the program meanwhile must not leave the table whole
  // but unrecorded.
  if (!e && registered && !recorded)
    FinishResultTable(connection, table, QString(), QString(), descriptionTemplate, false, true, Variant(csvFile),
                      Variant(importNotes()));
  if (elsewhere) sqlite3_exec(db, "DETACH DATABASE tl_import_into", nullptr, nullptr, nullptr);
  // A table put into another database carries its audit row there, and the user is told where it
  // went: a recorded line naming last month's file must not fill it unseen.
  QString otherFailure;
  if (!e && elsewhere && !bNoRegister) otherFailure = RecordInOtherDatabase(IntoFile, table, descriptionTemplate, csvFile, importNotes());
  if (!e && elsewhere && otherFailure.isEmpty())
    closing = QStringLiteral("The table %1 was made in the database %2, not in the open one.").arg(table, ShownReference(IntoFile)) +
              (closing.isEmpty() ? QString() : QLatin1Char('\n') + closing);
  if (!otherFailure.isEmpty()) closing.clear();
  HideStatus(closing, !closing.isEmpty());
  if (!otherFailure.isEmpty()) {
    Fail(otherFailure, LastErrorNumber ? LastErrorNumber : ado::err::kUnspecified);
    return false;
  }
  if (e) {
    Fail(QStringLiteral("svExecSQL: ") + e.description + (elsewhere ? IntoOtherText(IntoFile) : QString()), e.number);
    return false;
  }
  ResultTableName = table;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Joining

namespace {

constexpr size_t kJoinBlock = 1u << 20;
// Lines go out in pieces of this size: writes of a mebibyte at a time took several times longer
// on a virtual machine's disk than these (measured with bench_import).
constexpr size_t kJoinWrite = 64u * 1024u;

// Streams one input's lines (LF or CR LF ends; empty lines dropped) to the output.
LineCopyResult CopyDelimitedLines(WorkFile& out, std::FILE* in, bool bSkipFirst) {
  LineCopyResult r;
  std::vector<char> buf(kJoinBlock);
  std::string carry;  // a line begun in the previous block
  bool skip = bSkipFirst;
  std::string outBuf;
  outBuf.reserve(kJoinWrite + 4096);
  auto flush = [&]() {
    if (!outBuf.empty() && !out.Write(outBuf.data(), outBuf.size())) r.failed = r.writeFailed = true;
    outBuf.clear();
  };
  auto line = [&](const char* p, size_t n) {
    if (n > 0 && p[n - 1] == '\r') --n;
    ++r.reads;
    if (skip) {
      skip = false;
      return;
    }
    if (r.reads % 1000 == 0) {
      SetStatus(std::nullopt, QString::number(r.reads) + GetMessageText(952, QStringLiteral(" rows appended")));
      if (StatusCancelled()) r.cancelled = true;
    }
    if (n == 0) return;
    outBuf.append(p, n);
    outBuf.append("\r\n", 2);
    if (outBuf.size() >= kJoinWrite) flush();
  };
  for (;;) {
    const size_t got = std::fread(buf.data(), 1, buf.size(), in);
    if (got == 0) {
      if (std::ferror(in)) r.failed = true;
      break;
    }
    const char* p = buf.data();
    const char* end = p + got;
    while (p < end && !r.cancelled && !r.failed) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (!nl) {
        carry.append(p, static_cast<size_t>(end - p));
        break;
      }
      if (!carry.empty()) {
        carry.append(p, static_cast<size_t>(nl - p));
        line(carry.data(), carry.size());
        carry.clear();
      } else {
        line(p, static_cast<size_t>(nl - p));
      }
      p = nl + 1;
    }
    if (r.cancelled || r.failed) break;
  }
  if (!r.cancelled && !r.failed && !carry.empty()) line(carry.data(), carry.size());
  if (!r.failed) flush();
  return r;
}

}  // namespace

bool AppendCSVFilesEngine(const QString& OutputFile, const std::vector<QString>& files, int count, bool bHeader) {
  ShowStatus(GetMessageText(950, QStringLiteral("Appending CSV Files...")));
  auto refuse = [](const QString& path) {
    HideStatus(QString(), false);
    ShowMessage(GetMessageText(570, QStringLiteral("Can't open ")) + path);
    return false;
  };
  if (count > static_cast<int>(files.size()) - 1) count = static_cast<int>(files.size()) - 1;
  // The joined file must be none of its inputs: writing it would destroy that input before it was read.
  for (int i = 1; i <= count; ++i)
    if (SameFile(files[static_cast<size_t>(i)], OutputFile)) return refuse(OutputFile);
  // The joined file is written under a work name beside it and renamed into place once whole
  // (shared/WorkFile.h), so a failure or a cancel never leaves a part of it under its name (and an
  // earlier file of that name stays as it was). No sync to disk: the rename is what matters to the
  // reader, and a sync would cost more than the whole copy.
  if (OutputFile.isEmpty()) return refuse(OutputFile);
  WorkFile out(OutputFile);
  // The joined file could not be made or written: said in words (a full disk, a folder that
  // cannot be written).
  auto refuseOutput = [&out] {
    const QString why = out.FailureText();
    out.Discard();
    HideStatus(QString(), false);
    ShowMessage(why, vbCritical);
    return false;
  };
  if (!out.Open()) return refuseOutput();
  for (int i = 1; i <= count; ++i) {
    if (StatusCancelled()) break;
    const QString& path = files[static_cast<size_t>(i)];
    SetStatus(GetMessageText(951, QStringLiteral("Appending ")) + path, std::nullopt, Variant(), 100 * i / count);
    std::FILE* in = QFileInfo(path).isFile() ? std::fopen(QFile::encodeName(path).constData(), "rb") : nullptr;
    if (!in) {
      out.Discard();
      return refuse(path);
    }
    const LineCopyResult r = CopyDelimitedLines(out, in, i > 1 && bHeader);
    std::fclose(in);
    if (r.writeFailed) return refuseOutput();
    if (r.failed) {
      out.Discard();
      return refuse(path);
    }
    if (r.cancelled) break;
  }
  if (StatusCancelled()) {
    out.Discard();
    HideStatus(QString(), false);
    return false;
  }
  if (!out.PutInPlace()) return refuseOutput();
  HideStatus(QString(), false);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The dialog's file list and the recorded lines

QStringList ParseFileList(const QString& text) {
  QStringList out;
  const qsizetype semi = text.indexOf(QLatin1Char(';'));
  if (semi < 0) return out;
  const QString folder = text.left(semi);
  for (const QString& name : text.mid(semi + 1).split(QLatin1Char(';'))) {
    if (name.isEmpty()) continue;
    out << JoinPath(folder, name);
  }
  return out;
}

QString JoinedFileName(const QStringList& files) {
  if (files.isEmpty()) return QString();
  const QString first = files.first();
  const qsizetype dot = first.lastIndexOf(QLatin1Char('.'));
  const qsizetype slash = first.lastIndexOf(QLatin1Char('/'));
  const QString stem = dot > slash ? first.left(dot) : first;
  auto taken = [&files](const QString& candidate) {
    for (const QString& f : files)
      if (SameFile(f, candidate)) return true;
    return false;
  };
  QString candidate = stem + QStringLiteral("_.csv");
  for (int i = 1; taken(candidate); ++i) candidate = stem + QStringLiteral("_%1.csv").arg(i);
  return candidate;
}

QStringList ImportCSVTableMacroLines(const QString& database, const QString& file, const QString& delimiter, bool bHeader,
                                     const QString& numberForm) {
  const QString tab = QStringLiteral("\t");
  QStringList lines{QStringLiteral("If Not tlm.ImportCSVTable(") + CsvLiteral(database) + QStringLiteral(", _"),
                    tab + CsvLiteral(file) + QStringLiteral(", _"), tab + CsvLiteral(delimiter) + QStringLiteral(", _")};
  if (numberForm.isEmpty()) {
    lines << tab + ScriptFlag(bHeader) + QStringLiteral(") Then");
  } else {
    lines << tab + ScriptFlag(bHeader) + QStringLiteral(", _") << tab + CsvLiteral(numberForm) + QStringLiteral(") Then");
  }
  lines << tab + QStringLiteral("EndScript") << QStringLiteral("End If");
  return lines;
}

QString RecordedImportDatabase(const std::shared_ptr<ado::Connection>& connection, const QString& IntoFile) {
  if (IntoFile.isEmpty()) return QString();
  sqlite3* db = connection ? ado::SqliteHandle(*connection) : nullptr;
  const char* openPath = db ? sqlite3_db_filename(db, "main") : nullptr;
  const QString openFile = QString::fromUtf8(openPath ? openPath : "");
  return !openFile.isEmpty() && SameFile(IntoFile, openFile) ? QString() : IntoFile;
}

QStringList AppendCSVFilesMacroLines(const QString& joined, const QStringList& files, bool bHeader) {
  const QString tab = QStringLiteral("\t");
  QStringList lines{QStringLiteral("If Not tlm.AppendCSVFiles(") + CsvLiteral(joined) + QStringLiteral(", _"),
                    tab + QStringLiteral("Array(\"\", _")};
  for (qsizetype i = 0; i < files.size(); ++i)
    lines << tab + tab + CsvLiteral(files.at(i)) + (i + 1 < files.size() ? QStringLiteral(", _") : QStringLiteral(" _"));
  lines << tab + QStringLiteral("), _") << tab + ScriptFlag(bHeader) + QStringLiteral(") Then")
        << tab + QStringLiteral("EndScript") << QStringLiteral("End If");
  return lines;
}

QStringList EraseFileMacroLines(const QString& file) {
  return {QStringLiteral("On Error Resume Next"), QStringLiteral("tlm.EraseFile ") + CsvLiteral(file),
          QStringLiteral("On Error Goto 0")};
}

}  // namespace tl
