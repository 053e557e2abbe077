/*
 * Drives a main window through the steps of a recorded session and reads back what they left in a
 * database. The ReplaySession methods act on the window w and mostly call its handlers directly
 * instead of sending mouse events. UserTables and TableDump turn a database file into lists of
 * text lines, so that two files compare as string lists. RunProgramWithMacro runs the real program
 * in a process of its own and gives its exit code. A failed ASSERT leaves only the helper it
 * stands in; the calling test goes on unless it checks for the failure.
 */
#include "ReplayHarness.h"

#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormRegistry.h"
#include "support/WhenModal.h"
#include "support/TestEnv.h"
#include "shared/ui/FormsHelpers.h"
#include "workspace/tabs/clsBrowseTable.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace replay {

std::vector<tl::Variant> ReplaySession::Args(const QString& table) const {
  return {tl::ObjectVariant(w->oConn), tl::Variant(table), tl::WidgetVariant(w)};
}

std::vector<tl::Variant> ReplaySession::Args(const QString& table1, const QString& table2) const {
  return {tl::ObjectVariant(w->oConn), tl::Variant(table1), tl::Variant(table2), tl::WidgetVariant(w)};
}

void ReplaySession::AnswerModal(std::function<void(QWidget*)> act) { tltest::WhenModal(std::move(act), 1000); }

// The name must match exactly one entry: a missing or doubled name fails before any box is ticked.
void ReplaySession::Tick(QListWidget* list, const QString& name) {
  const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << name.toStdString();
  found[0]->setCheckState(Qt::Checked);
}

// Rows count from 1 here and from 0 in the model, so row 1 is model row 0. The column goes through
// the grid's LogicalColumn.
void ReplaySession::EditCell(int row, int col, const QString& text) const {
  tl::clsBrowseTable* tab = w->CurrentBrowserTable();
  ASSERT_TRUE(tab && tab->Grid);
  tl::FlexGrid* grid = tab->Grid;
  const QModelIndex at = grid->model()->index(row - 1, grid->LogicalColumn(col));
  grid->setCurrentIndex(at);
  grid->edit(at);
  auto* editor = grid->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText(text);
  // Committing writes the editor's text to the model, so it has to come before the editor is
  // closed.
  emit grid->itemDelegate()->commitData(editor);
  emit grid->itemDelegate()->closeEditor(editor);
  // A closed editor is only marked for later deletion. Without this flush the next EditCell could
  // find the old line edit in the viewport and type into that one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {
// Searches the whole tree at any depth, collapsed branches included; the first node with the key
// wins.
QTreeWidgetItem* Node(tl::WorkspaceWindow* w, const QString& key) {
  for (QTreeWidgetItemIterator it(w->TreeView1); *it; ++it)
    if ((*it)->data(0, tl::kItemKeyRole).toString() == key) return *it;
  return nullptr;
}
}  // namespace

void ReplaySession::ClickNode(const QString& key) const {
  QTreeWidgetItem* node = Node(w, key);
  ASSERT_NE(node, nullptr) << key.toStdString();
  // The node becomes current before the handler runs, as it would with a real click.
  w->TreeView1->setCurrentItem(node);
  w->TreeView1_NodeClick(w->TreeView1->indexFromItem(node));
}

void ReplaySession::DropTables(const QStringList& tables, const QString& key) const {
  // Anything still selected from an earlier step would otherwise be dragged along with the named
  // tables.
  w->ListView1->clearSelection();
  for (const QString& name : tables) {
    bool found = false;
    for (int i = 0; i < w->ListView1->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = w->ListView1->topLevelItem(i);
      if (item->text(0) == name) {
        item->setSelected(true);
        found = true;
      }
    }
    ASSERT_TRUE(found) << name.toStdString();
  }
  QTreeWidgetItem* node = Node(w, key);
  ASSERT_NE(node, nullptr) << key.toStdString();
  // The drop handler is given only a point, so the node must have a place in the viewport.
  // Scrolling also expands collapsed parents, under which the node's rectangle would be empty.
  w->TreeView1->scrollToItem(node);
  w->TreeView1_OLEDragDrop(w->TreeView1->visualItemRect(node).center(), Qt::NoModifier);
}

QString ReplaySession::Prompts() const {
  QStringList prompts;
  for (const auto& c : messages->calls) prompts << c.prompt;
  return prompts.join(QLatin1Char('\n'));
}

namespace {

// Opens a database read-only with SQLite itself, so that the comparison owes nothing to the
// program's own reading of tables.
struct Db {
  explicit Db(const QString& path) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      // SQLite can hand back a handle even when opening fails, and it must still be closed. The
      // null left behind is what callers test, and closing null again in the destructor does
      // nothing.
      sqlite3_close(h);
      h = nullptr;
    }
  }
  ~Db() { sqlite3_close(h); }
  sqlite3* h = nullptr;
};

// The prefix keeps the storage type visible: integer 1 gives "i:1", text 1 gives "t:1", and the
// text NULL gives "t:NULL", unlike a real NULL. Seventeen digits keep different doubles apart. A
// blob shows only its length, so three bytes give "b:3" whatever they hold.
QString Value(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return QStringLiteral("NULL");
    case SQLITE_INTEGER: return QStringLiteral("i:") + QString::number(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: return QStringLiteral("r:") + QString::number(sqlite3_column_double(st, i), 'g', 17);
    case SQLITE_BLOB: return QStringLiteral("b:") + QString::number(sqlite3_column_bytes(st, i));
    default:
      return QStringLiteral("t:") + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                                      sqlite3_column_bytes(st, i));
  }
}

}  // namespace

QStringList UserTables(const QString& dbPath) {
  Db db(dbPath);
  QStringList names;
  sqlite3_stmt* st = nullptr;
  // SQLite may open a file that is no database without complaint and notice only when preparing,
  // so both steps are tested. The single entry "unreadable" differs from the empty list of a
  // database without tables.
  if (!db.h || sqlite3_prepare_v2(db.h, "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite%'",
                                  -1, &st, nullptr) != SQLITE_OK)
    return {QStringLiteral("unreadable")};
  while (sqlite3_step(st) == SQLITE_ROW) names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  // Sorted, so that the order in which tables were created makes no difference.
  names.sort();
  return names;
}

// The first line holds the column names, then comes one line per row. A column x with the rows 1
// and NULL gives "x", "i:1", "NULL"; an empty table gives the heading alone.
QStringList TableDump(const QString& dbPath, const QString& table) {
  Db db(dbPath);
  QString quoted = table;
  // A quote inside a quoted name is doubled: a"b becomes "a""b".
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  const QByteArray sql = (QStringLiteral("SELECT * FROM \"") + quoted + QStringLiteral("\" ORDER BY rowid")).toUtf8();
  // A view has no rowid: its rows in the order it gives them.
  const QByteArray viewSql = (QStringLiteral("SELECT * FROM \"") + quoted + QStringLiteral("\"")).toUtf8();
  sqlite3_stmt* st = nullptr;
  // A failed prepare leaves st null, so the second attempt has nothing to finalize first.
  if (!db.h || (sqlite3_prepare_v2(db.h, sql.constData(), -1, &st, nullptr) != SQLITE_OK &&
                sqlite3_prepare_v2(db.h, viewSql.constData(), -1, &st, nullptr) != SQLITE_OK))
    return {QStringLiteral("missing")};
  QStringList lines, heading;
  for (int i = 0; i < sqlite3_column_count(st); ++i) heading << QString::fromUtf8(sqlite3_column_name(st, i));
  lines << heading.join(QLatin1Char('|'));
  while (sqlite3_step(st) == SQLITE_ROW) {
    QStringList row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) row << Value(st, i);
    lines << row.join(QLatin1Char('|'));
  }
  sqlite3_finalize(st);
  return lines;
}

// Gives -1 if the program does not start, runs out of time or crashes. The output pointer may be
// null.
int RunProgramWithMacro(const QString& db, const QString& macro, QString* output) {
  // A sandbox of its own: home, documents, settings and temporary folder, so that the run reads
  // none of the recording's settings but the two it needs.
  const QString work = tltest::FreshDir(QStringLiteral("replay-run"));
  for (const char* sub : {"home/Documents", "config/Quenterra", "tmp", "machine", "runtime"}) QDir().mkpath(work + QLatin1Char('/') + QLatin1String(sub));
  QFile::setPermissions(work + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  tltest::WriteFile(work + QStringLiteral("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"),
                    "[settings]\nfirstrun=0\nopendbreadonly=0\nshowfoldertree=1\n");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), work + QStringLiteral("/home"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), work + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), work + QStringLiteral("/home/.local/share"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), work + QStringLiteral("/home/.cache"));
  env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), work + QStringLiteral("/home/Documents"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), work + QStringLiteral("/runtime"));
  env.insert(QStringLiteral("TMPDIR"), work + QStringLiteral("/tmp"));
  env.insert(QStringLiteral("TALLOMIR_MACHINE_DIR"), work + QStringLiteral("/machine"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("TL_OPEN_WORKBOOKS"), QStringLiteral("0"));
  env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
  // These count only in a build with AddressSanitizer, where leaks reported at exit would change
  // the exit code.
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:new_delete_type_mismatch=0"));
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  // A blank in a path travels as %20 on the program's command line.
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), QStringLiteral("%20"));
  program.start(tltest::BrivexProgram(), {QStringLiteral("--quit-after-start"), dbArg, macro});
  const bool ended = program.waitForStarted(30000) && program.waitForFinished(400000);
  // Read before the timeout is handled, so that a run that hung still shows how far it got.
  if (output) *output = QString::fromLocal8Bit(program.readAll());
  if (!ended) {
    program.kill();
    program.waitForFinished(10000);
    return -1;
  }
  return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

}  // namespace replay
