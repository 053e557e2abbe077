#include "designer/TableGeneration.h"

#include "designer/DataGen.h"

#include "data/access/ColumnTypes.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/access/WriteTransaction.h"
#include "data/ado/SqliteProvider.h"
#include "data/backends/DBIConnections.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TextParse.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace tl::designer {

QString GenerationScriptPath(const QString& tableDefFileName) {
  QString name = FileNamePart(tableDefFileName);
  const QString ext = QStringLiteral(".TableDef");
  if (name.endsWith(ext, Qt::CaseInsensitive))
    name = name.left(name.size() - ext.size()) + QStringLiteral(".tlSQL");
  else
    name += QStringLiteral(".tlSQL");
  return JoinPath(UserDataFolder(), name);
}

QString GeneratedTableName(const QString& cell) {
  const qsizetype open = cell.indexOf(QLatin1Char('('));
  if (open >= 0 && cell.indexOf(QLatin1Char(')'), open) > open) return cell.left(open);
  return cell;
}

QString GeneratedColumnType(const QString& cell, const std::function<QString(const QString&)>& mapType) {
  if (cell.contains(QLatin1Char('('))) return cell;
  const QString m = mapType ? mapType(cell) : cell;
  const QString cls = svTypeNameClass(Variant(cell)).ToString();
  if (cls == QLatin1String("D")) return m;
  if (cls == QLatin1String("N")) {
    if (CBool(svIsIntegerTypeName(Variant(cell)))) return m + QStringLiteral("(10)");
    return m + QStringLiteral("(10,0)");
  }
  return m + QStringLiteral("(10)");
}

QString CreateTableText(const TableDefGrid& grid, int r, const std::function<QString(const QString&)>& mapType) {
  const QString t = GeneratedTableName(grid.CellText(r, kTableCol));
  const int k = grid.ColumnCountOf(r);
  QString sql = QStringLiteral("CREATE TABLE [") + t + QStringLiteral("] \r\n(\r\n");
  for (int i = 1; i <= k; ++i) {
    if (grid.IsTableRow(r + i)) break;
    sql += QStringLiteral(" [") + grid.CellText(r + i, kColNameCol) + QStringLiteral("] ") +
           GeneratedColumnType(grid.CellText(r + i, kTypeCol), mapType);
    if (i < k) sql += QStringLiteral(",\r\n");
  }
  return sql + QStringLiteral("\r\n);");
}

namespace {

// The script, buffered: lines are written as they are made, before they run.
class ScriptWriter {
 public:
  explicit ScriptWriter(const QString& path) : file_(path) {
    open_ = file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    buffer_.reserve(kChunk + 4096);
  }
  ~ScriptWriter() { Flush(); }
  void Line(const QString& text) {
    if (!open_) return;
    buffer_ += text.toUtf8();
    buffer_ += "\r\n";
    Spill();
  }
  // The row statements are appended here directly, as UTF-8; Spill writes out a full buffer.
  QByteArray& Buffer() { return buffer_; }
  void Spill() {
    if (buffer_.size() > kChunk) Flush();
  }
  void Flush() {
    if (open_ && !buffer_.isEmpty()) {
      if (file_.write(buffer_) != buffer_.size()) open_ = false;  // a script that cannot be written is left
      buffer_.resize(0);  // the capacity stays for the next chunk
    }
  }

 private:
  static constexpr qsizetype kChunk = 1 << 20;
  QFile file_;
  QByteArray buffer_;
  bool open_ = false;
};

QString QuoteSqliteName(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + n + QLatin1Char('"');
}

// How SQLite reads a bare number literal: a whole number (int64), a real, or neither.
enum class NumberForm { Integer, Real, Other };
NumberForm ReadNumberLiteral(const QByteArray& e, qint64& i, double& d) {
  const char* p = e.constData();
  const char* end = p + e.size();
  if (p < end && (*p == '-' || *p == '+')) ++p;
  const char* digits = p;
  while (p < end && *p >= '0' && *p <= '9') ++p;
  const bool intDigits = p > digits;
  if (p == end && intDigits) {
    bool ok = false;
    i = e.toLongLong(&ok);
    if (ok) return NumberForm::Integer;
  }
  bool fracDigits = false;
  if (p < end && *p == '.') {
    const char* f = ++p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
    fracDigits = p > f;
  }
  if (!intDigits && !fracDigits) return NumberForm::Other;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '-' || *p == '+')) ++p;
    const char* x = p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
    if (p == x) return NumberForm::Other;
  }
  if (p != end) return NumberForm::Other;
  bool ok = false;
  d = e.toDouble(&ok);
  return ok ? NumberForm::Real : NumberForm::Other;
}

// The work table a new table is filled under (svWorkTableName); dropped unless Release()d once
// it took its table's place. A work table a kill left is dropped when the database is next opened.
class DesignerWorkTable {
 public:
  DesignerWorkTable(std::shared_ptr<ado::Connection> conn, const QString& table)
      : conn_(std::move(conn)), name_(svWorkTableName(conn_, table)) {}
  ~DesignerWorkTable() {
    if (released_ || !svTableExists(conn_, name_)) return;
    const LastErrorKept kept;
    (void)svDropTable(conn_, name_, false);
  }
  DesignerWorkTable(const DesignerWorkTable&) = delete;
  DesignerWorkTable& operator=(const DesignerWorkTable&) = delete;
  const QString& WorkName() const { return name_; }
  void Release() { released_ = true; }

 private:
  std::shared_ptr<ado::Connection> conn_;
  QString name_;
  bool released_ = false;
};

// What a table row of the definition comes to before anything is written.
enum class TableChoice { Create, Keep, Cancel };

// Asks about an existing table (the overwrite question) and writes the row's DROP and CREATE to
// the script; nothing is dropped or created here.
TableChoice ChooseTableOfRow(const TableDefGrid& grid, int r, const std::shared_ptr<ado::Connection>& conn,
                             const GenerationHooks& hooks, ScriptWriter& script) {
  const QString t = GeneratedTableName(grid.CellText(r, kTableCol));
  std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn);
  if (svTableExists(conn, t)) {
    const QString prompt = t + GetMessageText(-1, QStringLiteral(" already exists. Overwrite?"));
    const QString title = GetMessageText(-1, QStringLiteral("Confirm"));
    const int answer = hooks.ask ? hooks.ask(prompt, title) : CurrentMessageSink().Show(prompt, vbYesNoCancel, title);
    if (answer == vbNo) return TableChoice::Keep;
    if (answer != vbYes) return TableChoice::Cancel;
  }
  script.Line(QStringLiteral("DROP TABLE [") + t + QStringLiteral("];"));
  script.Line(CreateTableText(grid, r, [&dbi](const QString& c) { return dbi ? dbi->MapSQLDataType(c) : c; }));
  return TableChoice::Create;
}

// Creates the work table that table row r is filled under: the row's CREATE with the work name.
bool CreateWorkTable(const TableDefGrid& grid, int r, const std::shared_ptr<ado::Connection>& conn, const QString& work) {
  const QString t = GeneratedTableName(grid.CellText(r, kTableCol));
  std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn);
  QString create = CreateTableText(grid, r, [&dbi](const QString& c) { return dbi ? dbi->MapSQLDataType(c) : c; });
  const QString head = QStringLiteral("CREATE TABLE [") + t + QLatin1Char(']');
  create = QStringLiteral("CREATE TABLE [") + work + QLatin1Char(']') + create.mid(head.size());
  if (!svExecSQL(conn, create, false)) {
    ShowMessage(LastErrorText, vbCritical);
    return false;
  }
  return true;
}

// Puts the filled work table in place of table t (its tab closed first): a kill leaves the old
// table or the new one, whole.
bool ReplaceWithWorkTable(const std::shared_ptr<ado::Connection>& conn, const QString& work, const QString& t,
                          const GenerationHooks& hooks) {
  if (hooks.closeTable && svTableExists(conn, t)) hooks.closeTable(t);
  if (svReplaceTable(conn, work, t)) return true;
  ShowMessage(LastErrorText, vbCritical);
  return false;
}

// Fills table row r; true when every row was inserted. *note says why a fill ended early.
// The rows go to `target` (the work table, or the kept table itself), in one transaction: a
// Cancel or a failed insert rolls them all back (*failed is set), while a generator that runs out
// of values ends the fill with the rows made so far.
bool FillTableOfRow(const TableDefGrid& grid, int r, const std::shared_ptr<ado::Connection>& conn, ScriptWriter& script,
                    const QString& target, long long& inserted, QString& note, bool& failed) {
  failed = false;
  const int k = grid.ColumnCountOf(r);
  const QString t = GeneratedTableName(grid.CellText(r, kTableCol));
  bool numberOk = false;
  const double rowsValue = grid.CellText(r, kRowsCol).trimmed().toDouble(&numberOk);
  const long long rows = numberOk && rowsValue >= 1 ? static_cast<long long>(std::floor(std::min(rowsValue, 9.0e15))) : 0;

  std::vector<std::unique_ptr<clsDGColumn>> owned;
  std::vector<clsDGColumn*> columns;
  for (int i = 1; i <= k; ++i) {
    if (grid.IsTableRow(r + i)) break;
    QString source = grid.CellText(r + i, kSourceCol);
    source.remove(QStringLiteral("<crlf>")).remove(QStringLiteral("\r\n"));
    auto c = std::make_unique<clsDGColumn>();
    c->Init(&columns, grid.CellText(r + i, kColNameCol), GeneratedColumnType(grid.CellText(r + i, kTypeCol), nullptr), source);
    columns.push_back(c.get());
    owned.push_back(std::move(c));
  }
  DGRandom random;
  // The script names the table itself; the statements run on the target.
  QString prefix = QStringLiteral("Insert Into [") + t + QStringLiteral("] (");
  QString bindSql = QStringLiteral("INSERT INTO ") + QuoteSqliteName(target) + QStringLiteral(" (");
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      prefix += QLatin1Char(',');
      bindSql += QLatin1Char(',');
    }
    prefix += QLatin1Char('[') + columns[i]->colName + QLatin1Char(']');
    bindSql += QuoteSqliteName(columns[i]->colName);
    columns[i]->ExecInit(conn, &random);
  }
  prefix += QStringLiteral(") VALUES (");
  bindSql += QStringLiteral(") VALUES (");
  // The same statement with the table it runs on (the work table while the new one is filled).
  const QString runPrefix = QStringLiteral("Insert Into [") + target + prefix.mid(QStringLiteral("Insert Into [").size() + t.size());
  for (size_t i = 0; i < columns.size(); ++i) bindSql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
  bindSql += QLatin1Char(')');

  ShowStatus(GetMessageText(2636, QStringLiteral("Processing ")) + t);
  // One transaction for the table's rows.
  WriteTransaction tx(conn);
  sqlite3* db = ado::SqliteHandle(*conn);
  sqlite3_stmt* stmt = nullptr;
  if (db && !columns.empty()) {
    const QByteArray sqlBytes = bindSql.toUtf8();
    if (sqlite3_prepare_v2(db, sqlBytes.constData(), static_cast<int>(sqlBytes.size()), &stmt, nullptr) != SQLITE_OK) stmt = nullptr;
  }
  const QLocale locale;
  bool result = true;
  const QByteArray prefixBytes = prefix.toUtf8();
  const size_t n = columns.size();
  std::vector<QString> values(n);
  std::vector<QByteArray> bytes(n);
  std::vector<char> numeric(n);
  for (size_t c = 0; c < n; ++c) numeric[c] = columns[c]->colTypeNCD == QLatin1String("N");
  QByteArray line;
  line.reserve(prefixBytes.size() + 256);
  const long long insertedBefore = inserted;
  for (long long i = 1; i <= rows; ++i) {
    if (StatusCancelled()) {
      note = QStringLiteral("cancelled");
      result = false;
      failed = true;
      break;
    }
    if (i % 1000 == 0)
      SetStatus(std::nullopt, locale.toString(i) + GetMessageText(621, QStringLiteral(" rows processed")), Variant(),
                static_cast<int>(std::floor(static_cast<double>(i) / static_cast<double>(rows) * 100.0)));
    QString why;
    bool produced = true;
    for (size_t c = 0; c < n && produced; ++c) produced = columns[c]->Exec(values[c], &why);
    if (!produced) {  // nothing of the row is written or run
      note = why;
      result = false;
      break;
    }
    // The statement as UTF-8: numbers as they are (empty: NULL), other values quoted with their
    // apostrophes doubled. The same bytes are bound to the prepared INSERT.
    line.resize(0);
    line.append(prefixBytes.constData(), prefixBytes.size());  // a copy into the kept buffer, not a share
    for (size_t c = 0; c < n; ++c) {
      bytes[c] = values[c].toUtf8();
      if (c > 0) line += ',';
      if (numeric[c]) {
        line += bytes[c].isEmpty() ? QByteArray("NULL") : bytes[c];
      } else {
        line += '\'';
        if (bytes[c].contains('\''))
          line += QByteArray(bytes[c]).replace("'", "''");
        else
          line += bytes[c];
        line += '\'';
      }
    }
    QByteArray& out = script.Buffer();
    out.append(line.constData(), line.size());
    out.append(");\r\n", 4);
    script.Spill();
    bool ok = true;
    bool bound = stmt != nullptr;
    if (bound) {
      for (size_t c = 0; c < n && bound; ++c) {
        const int idx = static_cast<int>(c) + 1;
        if (!numeric[c]) {
          sqlite3_bind_text(stmt, idx, bytes[c].constData(), static_cast<int>(bytes[c].size()), SQLITE_STATIC);
          continue;
        }
        qint64 iv = 0;
        double dv = 0;
        if (bytes[c].isEmpty()) {
          sqlite3_bind_null(stmt, idx);
        } else {
          switch (ReadNumberLiteral(bytes[c], iv, dv)) {
            case NumberForm::Integer: sqlite3_bind_int64(stmt, idx, iv); break;
            case NumberForm::Real: sqlite3_bind_double(stmt, idx, dv); break;
            case NumberForm::Other: bound = false; break;  // an expression: the statement runs as written
          }
        }
      }
      if (bound) {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
          LastErrorText = QStringLiteral("svExecSQL: ") + QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral("\n\nSQL: ") +
                          QString::fromUtf8(line) + QLatin1Char(')');
          LastErrorNumber = rc;
          ok = false;
        }
      }
      sqlite3_reset(stmt);
    }
    if (!bound) {
      const QString runLine = runPrefix + QString::fromUtf8(line.mid(prefixBytes.size()));
      ok = svExecSQL(conn, runLine + QLatin1Char(')'), false);
    }
    if (!ok) {
      ShowMessage(LastErrorText, vbCritical);
      note = QStringLiteral("insert failed at row ") + QString::number(i);
      result = false;
      failed = true;
      break;
    }
    ++inserted;
  }
  if (stmt) sqlite3_finalize(stmt);
  if (failed) {
    tx.Rollback();
    inserted = insertedBefore;
  } else if (tx.Began() && !tx.Commit()) {
    ShowMessage(LastErrorText, vbCritical);
    result = false;
    failed = true;
    inserted = insertedBefore;
    note = QStringLiteral("the rows could not be saved");
  }
  script.Flush();
  HideStatus(QString(), false);
  return result;
}

}  // namespace

GenerationOutcome GenerateTables(const TableDefGrid& grid, const std::shared_ptr<ado::Connection>& conn,
                                 const QString& tableDefFileName, const GenerationHooks& hooks) {
  GenerationOutcome out;
  if (grid.GridIsEmpty() || !conn) return out;
  for (int r = 1; r <= grid.LastRow(); ++r) {
    if (grid.IsTableRow(r)) ++out.tables;
    if (grid.IsColumnRow(r) && grid.CellText(r, kSourceCol).contains(QStringLiteral("=?]"))) {
      out.unsetRow = r;
      ShowMessage(grid.CellText(r, kColNameCol) + QStringLiteral(": ") +
                      GetMessageText(-1, QStringLiteral("Column has one or more missing source parameters")),
                  vbCritical);
      return out;
    }
  }
  out.started = true;
  out.scriptPath = GenerationScriptPath(tableDefFileName);
  QDir().mkpath(FolderPart(out.scriptPath));
  ScriptWriter script(out.scriptPath);
  // Every question first: nothing is dropped, created or filled before the user has answered all.
  std::vector<std::pair<int, TableChoice>> plan;
  for (int r = 1; r <= grid.LastRow(); ++r) {
    if (!grid.IsTableRow(r)) continue;
    const TableChoice c = ChooseTableOfRow(grid, r, conn, hooks, script);
    if (c == TableChoice::Cancel) {
      out.stoppedInCreate = true;
      script.Flush();
      return out;
    }
    if (c == TableChoice::Keep) ++out.kept;
    plan.emplace_back(r, c);
  }
  // Each new table is made and filled under a work name and takes the place of its old table
  // only once filled: a Cancel, a failure or a kill leaves the old table as it was.
  bool changed = false;
  for (const auto& [r, choice] : plan) {
    const QString t = GeneratedTableName(grid.CellText(r, kTableCol));
    std::optional<DesignerWorkTable> build;
    if (choice == TableChoice::Create) {
      build.emplace(conn, t);
      if (!CreateWorkTable(grid, r, conn, build->WorkName())) {
        out.stoppedInCreate = true;
        break;
      }
    }
    QString note;
    bool failed = false;
    const long long before = out.rowsInserted;
    const bool whole =
        FillTableOfRow(grid, r, conn, script, build ? build->WorkName() : t, out.rowsInserted, note, failed);
    if (!failed) {
      if (build) {
        if (!ReplaceWithWorkTable(conn, build->WorkName(), t, hooks)) {
          failed = true;
          note = QStringLiteral("the table could not be put in place");
          out.rowsInserted = before;
        } else {
          build->Release();
          ++out.created;
        }
      }
      changed = changed || build.has_value() || out.rowsInserted > before;
      if (whole && !failed) {
        ++out.filled;
        continue;
      }
    }
    out.cutShort << t + QStringLiteral(": ") + QString::number(out.rowsInserted - before) +
                        GetMessageText(-1, QStringLiteral(" rows, stopped: ")) + note;
    // Cancel is the user's: the tables after it are left as they are. A failure ends only its table.
    if (note == QLatin1String("cancelled")) {
      out.cancelled = true;
      break;
    }
  }
  if (out.stoppedInCreate) {
    script.Flush();
    if (changed && hooks.tablesChanged) hooks.tablesChanged();
    return out;
  }
  script.Flush();
  if (hooks.tablesChanged) hooks.tablesChanged();
  out.message = QString::number(out.created) + GetMessageText(-1, QStringLiteral(" tables created.")) + QStringLiteral("\r\n") +
                QString::number(out.filled) + GetMessageText(-1, QStringLiteral(" tables filled."));
  if (out.kept > 0) out.message += QStringLiteral("\r\n") + QString::number(out.kept) + GetMessageText(-1, QStringLiteral(" existing tables kept."));
  if (out.cancelled) out.message += QStringLiteral("\r\n") + GetMessageText(-1, QStringLiteral("Cancelled"));
  if (!out.cutShort.isEmpty()) out.message += QStringLiteral("\r\n\r\n") + out.cutShort.join(QStringLiteral("\r\n"));
  ShowMessage(out.message, out.cutShort.isEmpty() ? vbInformation : vbExclamation);
  return out;
}

}  // namespace tl::designer
