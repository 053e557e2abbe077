/*
 * Turns an open recordset into delimited lines. The output file is opened first, then the
 * recordset is checked, header and rows are gathered in one UTF-8 buffer, and that buffer goes to
 * the WorkFile in blocks. PutInPlace comes last, after the final block, so a return on an earlier
 * failure never reaches it. Failures leave through FailOutput, which sets the last error and shows
 * the message.
 */
#include "data/access/TextOutput.h"

#include "data/access/ColumnTypes.h"
#include "data/access/DataAccess.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/WorkFile.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace tl {

namespace {

// The platform's file errors in the numbers the program reports them with.
constexpr long kDeviceIoError = 57;
constexpr long kFileAccessError = 75;
constexpr long kPathNotFound = 76;

// A threshold, not a limit: it is tested after each whole row, so the buffer may grow past 65536
// bytes before it is written.
constexpr qsizetype kFlushBytes = 1 << 16;

bool FailOutput(long number, const QString& description) {
  LastErrorText = QStringLiteral("svRsToTextFile: ") + description;
  LastErrorNumber = number;
  ShowMessage(description);
  return false;
}

// Inner quotes are doubled before the outer pair is added, or that pair would be doubled too: a"b
// becomes "a""b".
QString Quoted(QString text, bool doubleInnerQuotes) {
  if (doubleInnerQuotes) text.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

// A number field of a database with loose typing can still hold text; written bare, a comma or
// line break in it would shift every later column of the row.
bool NeedsQuotes(const QString& text) {
  for (const QChar c : text) {
    if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) return true;
  }
  return false;
}

}  // namespace

bool svRsToTextFile(const std::shared_ptr<ado::Connection>& notUsed, const std::shared_ptr<ado::Recordset>& oRs,
                    const QString& Path, bool bHeader, bool bTab) {
  (void)notUsed;
  LastErrorNumber = 0;
  const QString separator = bTab ? QStringLiteral("\t") : QStringLiteral(",");

  WorkFile file(Path);
  if (!file.Open()) {
    const bool folderMissing = !QFileInfo(Path).absoluteDir().exists();
    return FailOutput(folderMissing ? kPathNotFound : kFileAccessError, file.FailureText());
  }
  if (!oRs) return FailOutput(ado::err::kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
  if (oRs->State() != ado::adStateOpen)
    return FailOutput(ado::err::kObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));

  QByteArray buffer;
  // True also when nothing had to be written yet, so false means a failed write. With always set,
  // a remainder below the threshold goes out too.
  auto flush = [&](bool always) {
    if (buffer.isEmpty() || (!always && buffer.size() < kFlushBytes)) return true;
    const bool ok = file.Write(buffer);
    buffer.clear();
    return ok;
  };
  const int fieldCount = oRs->FieldCount();
  QString line;

  if (bHeader) {
    for (int f = 0; f < fieldCount; ++f) {
      if (f > 0) line += separator;
      line += Quoted(oRs->Field(f).name, !bTab);
    }
    line += QLatin1String("\r\n");
    buffer += line.toUtf8();
  }

  (void)oRs->MoveFirst();  // a cursor that cannot go back is written from where it stands

  // Settled once per column before the loop, because the class depends on the field's type and not
  // on the row.
  std::vector<bool> numeric(static_cast<size_t>(fieldCount));
  for (int f = 0; f < fieldCount; ++f)
    numeric[static_cast<size_t>(f)] =
        svColumnClass(svNewTableType(Variant(oRs->Field(f).type))).ToString() == QLatin1String("N");

  Variant value;
  while (!oRs->IsEOF()) {
    line.clear();
    for (int f = 0; f < fieldCount; ++f) {
      if (f > 0) line += separator;
      if (const ado::AdoError e = oRs->GetValue(f, value)) return FailOutput(e.number, e.description);
      const QString text = MachineText(value);
      // In comma form a number 1.5 stays bare, a number field holding the text 1,5 becomes "1,5",
      // and a Null leaves nothing in a number field but "" in the others.
      if (bTab || (numeric[static_cast<size_t>(f)] && !NeedsQuotes(text))) line += text;
      else line += Quoted(text, true);
    }
    line += QLatin1String("\r\n");
    buffer += line.toUtf8();
    if (!flush(false)) return FailOutput(kDeviceIoError, file.FailureText());
    if (const ado::AdoError e = oRs->MoveNext()) return FailOutput(e.number, e.description);
  }
  // A recordset without rows gets here too and still yields a file, empty or with the header line
  // alone.
  if (!flush(true) || !file.PutInPlace()) return FailOutput(kDeviceIoError, file.FailureText());
  return true;
}

}  // namespace tl
