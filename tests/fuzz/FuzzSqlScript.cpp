// SQL scripts (".tlSQL"): any text is cut into lines and parsed; a script that parses is run one
// statement at a time, up to a budget of steps, on a fresh working database. A parse failure must
// name its line; a parsed script must have one statement per line whose jumps and symbols land on
// statements; every run must end with a result the script's owner understands, a failure with
// its error. A "use" keeps only a plain database name (it opens that file in the scratch folder):
// any other names a connection or a place outside the run's folder.

#include "FuzzSupport.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "sqltools/clsBatch.h"

#include <QRegularExpression>

#include <sqlite3.h>

// The global of the shell the script engine reads and writes, and the table-list refresh it asks
// for at the end of a run (the fuzz target does not link the shell's windows).
namespace tl {
bool bQuitAfterScript = false;
void RefreshMainTableList() {}
}

namespace {

// The script's lines with every "use" that names no plain database file made a comment.
QStringList KeepPlainUse(QStringList lines) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{1,20}\\.db$"));
  for (QString& line : lines) {
    const QString keyword = line.section(QLatin1Char(' '), 0, 0);
    if (keyword.compare(QLatin1String("use"), Qt::CaseInsensitive) == 0 &&
        !plain.match(line.section(QLatin1Char(' '), 1).trimmed()).hasMatch())
      line = QStringLiteral("#");
  }
  return lines;
}

// A working database with a small table, made once and copied for every run (making one costs
// more than the run).
QString TemplateDatabase() {
  static const QString path = [] {
    const QString p = tlfuzz::ScratchFolder() + QStringLiteral("/template.db");
    if (!tl::ado::CreateSqliteDatabase(p).ok()) std::abort();
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(p);
    if (!conn) std::abort();
    (void)tl::svExecSQL(conn, QStringLiteral("Create Table t (ID Long, Name Text(20))"), false);
    (void)tl::svExecSQL(conn, QStringLiteral("Insert Into t Values (1, 'a')"), false);
    tl::svCloseDB(conn);
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  tlfuzz::QuietMessages();
  (void)TemplateDatabase();
  const QString folder = tlfuzz::ScratchFolder() + QStringLiteral("/run");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  QDir::setCurrent(folder);
  const QStringList lines = KeepPlainUse(tl::clsBatch::ScriptLines(tlfuzz::Text(data, size)));
  for (const QString& line : lines)
    for (const QString& s : tl::clsBatch::SplitSqlStatements(line))
      if (s.isEmpty() || s != s.trimmed()) tlfuzz::Broken("an empty or untrimmed SQL statement");

  const QString path = folder + QStringLiteral("/work.db");
  if (!QFile::copy(TemplateDatabase(), path)) return 0;
  std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(path);
  if (!conn) return 0;
  // A statement may multiply tables or recurse without end: it is stopped, not waited for.
  int ticks = 0;
  if (sqlite3* db = tl::ado::SqliteHandle(*conn))
    sqlite3_progress_handler(db, 10000, [](void* n) { return ++*static_cast<int*>(n) > 200 ? 1 : 0; }, &ticks);
  {
    tl::clsBatch batch;
    const int count = static_cast<int>(lines.size());
    if (!batch.Init(conn, lines)) {
      if (batch.LastError.isEmpty()) tlfuzz::Broken("a refused script without a reason");
      if (batch.LastErrorRow < 0 || batch.LastErrorRow > count) tlfuzz::Broken("a parse error on no line of the script");
    } else {
      if (batch.StatementCount() != count) tlfuzz::Broken("a statement count other than the line count");
      for (const tl::clsBatchStatement& st : batch.Statements)
        if (st.nextSN < -1 || st.nextSN > count + 1 || st.jumpSN < -1 || st.jumpSN > count + 1)
          tlfuzz::Broken("a jump beyond the script");
      for (const auto& [name, sn] : batch.Symbols)
        if (sn < 1 || sn > count) tlfuzz::Broken("a symbol on no statement");
      int next = 1;
      for (int steps = 0; steps < 300 && next >= 1 && next <= count; ++steps) {
        ticks = 0;
        const int was = next;
        next = batch.Exec(next, true);
        if (next < -1 || next > count + 1) tlfuzz::Broken("a run result that is no statement");
        if (next == -1 && batch.LastError.isEmpty()) tlfuzz::Broken("a failed run without its error");
        if (next == was && batch.Statements[static_cast<size_t>(was - 1)].opCode == tl::opQuit) break;
      }
    }
  }
  tl::svCloseDB(conn);
  return 0;
}
