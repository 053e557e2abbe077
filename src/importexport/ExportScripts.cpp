#include "importexport/ExportTables.h"
#include "importexport/ExportTablesInternal.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/ColumnTypes.h"
#include "data/access/DataAccess.h"
#include "data/access/TextOutput.h"
#include "data/ado/SqliteJournal.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/Paths.h"
#include "shared/TextChecks.h"
#include "shared/WorkFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>

#include <sqlite3.h>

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

// ---------------------------------------------------------------------------------------------
// Scripts

struct ScriptDialect {
  bool mysql;
  QString open, close;
};

// A text in apostrophes with nothing dropped: apostrophes doubled, and for MySQL (whose strings
// read backslash escapes) backslashes doubled too.
QString ScriptText(const QString& s, bool mysql) {
  // One pass over the text, each character escaped as the dialect needs.
  QString t;
  t.reserve(s.size() + 2);
  t += QLatin1Char('\'');
  for (QChar c : s) {
    switch (c.unicode()) {
      case '\'': t += QStringLiteral("''"); break;
      // MySQL reads backslash escapes in strings, and its client drops a CR before a line end:
      // the control characters go as escapes, so every INSERT stays on one line, whole.
      case '\\': t += mysql ? QStringLiteral("\\\\") : QStringLiteral("\\"); break;
      case '\r': t += mysql ? QStringLiteral("\\r") : QStringLiteral("\r"); break;
      case '\n': t += mysql ? QStringLiteral("\\n") : QStringLiteral("\n"); break;
      case 0: t += mysql ? QStringLiteral("\\0") : QString(QChar(0)); break;
      case 26: t += mysql ? QStringLiteral("\\Z") : QString(QChar(26)); break;
      default: t += c;
    }
  }
  t += QLatin1Char('\'');
  return t;
}

QString ScriptValue(const Variant& v, int type, const QString& cls, bool mysql) {
  if (v.IsNull() || v.IsEmpty()) return QStringLiteral("NULL");
  if (type == adBoolean) return v.ToBool() ? QStringLiteral("-1") : QStringLiteral("0");
  if (cls == QLatin1String("N")) {
    // A text in a number column (a database that does not enforce its types holds such values)
    // goes as a plain number when it is one, else quoted as text: bare, it would break the line.
    if (v.IsString()) {
      static const QRegularExpression plainNumber(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$"));
      const QString text = v.ToString().trimmed();
      return plainNumber.match(text).hasMatch() ? text : ScriptText(v.ToString(), mysql);
    }
    // Whole numbers as they are; the rest in the program's own text form.
    switch (v.Type()) {
      case VarType::Integer:
      case VarType::Long:
      case VarType::LongLong:
      case VarType::Byte: return QString::number(v.ToLongLong());
      default: break;
    }
    const double d = v.ToDouble();
    if (!std::isfinite(d)) return QStringLiteral("NULL");
    return MachineText(v);
  }
  if (cls == QLatin1String("D")) {
    const QString date = mysql ? FormatIsoDate(v).ToString() : FormatDateYmd(v);
    return date.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + date + QLatin1Char('\'');
  }
  if (type == adBinary || type == adVarBinary || type == adLongVarBinary) {
    const QByteArray bytes = v.ToString().toUtf8();
    return (mysql ? QStringLiteral("X'") : QStringLiteral("0x")) + QString::fromLatin1(bytes.toHex()) +
           (mysql ? QStringLiteral("'") : QString());
  }
  return ScriptText(MachineText(v), mysql);
}

QString ScriptName(const QString& name, const ScriptDialect& d) {
  QString n = name;
  n.replace(d.close, d.close + d.close);
  return d.open + n + d.close;
}

}  // namespace

bool ExportTableAsSQLScript(const std::shared_ptr<ado::Connection>& oConn, const QString& TableName,
                            const QString& NewTableName, const QString& InPath, const QString& ISAM) {
  const bool mysql = ISAM == QLatin1String("mySQL");
  const ScriptDialect d{mysql, mysql ? QStringLiteral("`") : QStringLiteral("["), mysql ? QStringLiteral("`") : QStringLiteral("]")};
  // The script grows in a work file beside it (what the file held, then this table) that takes
  // its place once the table is in it whole.
  WorkFile work(InPath);
  if (!work.Open()) return FailWrite(work);
  auto fail = [&](const QString& text, long number, bool show) { return AbandonExport(work, text, number, show); };
  auto rs = oConn ? OpenExportSource(oConn, TableName) : nullptr;
  if (!rs) return fail(QStringLiteral("Unable to open ") + TableName + QStringLiteral("\n\n") + LastErrorText, LastErrorNumber, true);
  if (QFile::exists(InPath)) {
    QFile before(InPath);
    if (!before.open(QIODevice::ReadOnly)) return fail(QStringLiteral("Unable to open ") + InPath, -1, true);
    for (QByteArray block; !(block = before.read(1 << 20)).isEmpty();) {
      if (!work.Write(block)) return FailWrite(work);
      SetStatus(std::nullopt);
      if (StatusCancelled()) return CancelExport(work);
    }
  }

  const QString crlf = QStringLiteral("\r\n");
  const int n = rs->FieldCount();
  std::vector<int> types(static_cast<size_t>(n));
  std::vector<QString> classes(static_cast<size_t>(n));
  QStringList names;
  QString out = crlf + QStringLiteral("Create Table ") + ScriptName(NewTableName, d) + QStringLiteral(" (") + crlf;
  for (int i = 0; i < n; ++i) {
    const ado::FieldInfo& fi = rs->Field(i);
    types[static_cast<size_t>(i)] = fi.type;
    classes[static_cast<size_t>(i)] = svColumnClass(fi.type).ToString();
    names << ScriptName(fi.name, d);
    const long precision = fi.precision > 0 ? fi.precision : fi.definedSize;
    QString clause = svScriptColumnType(fi.type, static_cast<int>(precision), fi.numericScale, mysql ? 0 : 1).ToString();
    // Floating-point columns keep their fractions: "double(p,0)" would round every value, and
    // SQL Server has no double type at all.
    if (fi.type == adSingle || fi.type == adDouble) clause = mysql ? QStringLiteral("double default NULL") : QStringLiteral("float default NULL");
    // A column that may hold Null is never declared NOT NULL: the rows' NULLs must load.
    clause.replace(QStringLiteral(" NOT NULL"), QString());
    out += ScriptName(fi.name, d) + QLatin1Char(' ') + clause + (i + 1 < n ? QStringLiteral(",") : QString()) + crlf;
  }
  out += QStringLiteral(");") + crlf + crlf + crlf;
  const QString head = mysql ? QStringLiteral("Insert Into ") + ScriptName(NewTableName, d) + QStringLiteral(" Set ")
                             : QStringLiteral("INSERT INTO ") + ScriptName(NewTableName, d) + QStringLiteral(" (") +
                                   names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (");
  long long row = 0;
  DirectRows direct;
  if (direct.Open(oConn, TableName, n)) {
    // Straight from the working database: the same text ScriptValue gives, built in bytes.
    std::string buf = out.toStdString();
    const std::string headBytes = head.toStdString();
    std::vector<std::string> setNames;
    for (int i = 0; i < n; ++i) setNames.push_back((names.at(i) + QStringLiteral(" = ")).toStdString());
    auto write = [&]() {
      const bool ok = work.Write(buf.data(), buf.size());
      buf.clear();
      return ok;
    };
    for (;;) {
      const int step = direct.Step();
      if (step < 0) return fail(QStringLiteral("Unable to read ") + TableName + QStringLiteral(": ") + direct.Error(), -1, true);
      if (step == 0) break;
      buf += headBytes;
      for (int i = 0; i < n; ++i) {
        if (i) buf += ',';
        if (mysql) buf += setNames[static_cast<size_t>(i)];
        const int type = types[static_cast<size_t>(i)];
        const QString& cls = classes[static_cast<size_t>(i)];
        const Cell c = ReadCell(direct.st, i, type);
        if (c.kind == Cell::Null) {
          buf += "NULL";
        } else if (c.kind == Cell::Bool) {
          buf += c.yes ? "-1" : "0";
        } else if (c.kind == Cell::Number && cls == QLatin1String("N")) {
          buf.append(c.text, static_cast<size_t>(c.bytes));
        } else if (c.kind == Cell::Day && cls == QLatin1String("D")) {
          buf += '\'';
          buf += mysql ? c.small : c.small + 11;
          buf += '\'';
        } else if (c.kind == Cell::Text && cls != QLatin1String("N") && cls != QLatin1String("D") && type != adBinary &&
                   type != adVarBinary && type != adLongVarBinary) {
          buf += '\'';
          for (int k = 0; k < c.bytes; ++k) {
            const char ch = c.text[k];
            switch (ch) {
              case '\'': buf += "''"; break;
              case '\\': buf += mysql ? "\\\\" : "\\"; break;
              case '\r': buf += mysql ? "\\r" : "\r"; break;
              case '\n': buf += mysql ? "\\n" : "\n"; break;
              case 0:
                if (mysql) buf += "\\0";
                else buf += '\0';
                break;
              case 26:
                if (mysql) buf += "\\Z";
                else buf += char(26);
                break;
              default: buf += ch;
            }
          }
          buf += '\'';
        } else {
          AppendUtf8(buf, ScriptValue(ColumnVariant(direct.st, i, type), type, cls, mysql));
        }
      }
      buf += mysql ? ";\r\n" : ");\r\n";
      if (buf.size() > kDirectFlushBytes && !write()) return FailWrite(work);
      if (!ExportTick(++row, -1)) return CancelExport(work);
    }
    if (!write()) return FailWrite(work);
    return PutExportInPlace(work);
  }
  for (; !rs->IsEOF(); (void)rs->MoveNext()) {
    out += head;
    for (int i = 0; i < n; ++i) {
      if (i) out += QLatin1Char(',');
      if (mysql) out += names.at(i) + QStringLiteral(" = ");
      out += ScriptValue(rs->Value(i), types[static_cast<size_t>(i)], classes[static_cast<size_t>(i)], mysql);
    }
    out += mysql ? QStringLiteral(";") + crlf : QStringLiteral(");") + crlf;
    if (out.size() > 1 << 16) {
      if (!work.Write(out.toUtf8())) return FailWrite(work);
      out.clear();
    }
    if (!ExportTick(++row, -1)) return CancelExport(work);
  }
  if (!work.Write(out.toUtf8())) return FailWrite(work);
  return PutExportInPlace(work);
}

}  // namespace tl
