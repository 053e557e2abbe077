/*
 * Saves a grid's layout as rows of one table in the user's database and puts it back on a grid
 * later. Init decides whether that table can be read and written, and the other methods test the
 * flags it sets, so it has to run first. SaveView deletes and rewrites a table's rows in one
 * transaction. LoadView reads them in position order and applies them column by column, finding
 * each column by its heading. The statements are built as text, so names pass through SqlText on
 * their way in.
 */
#include "workspace/tabs/clsTableView.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/access/WriteTransaction.h"
#include "data/table/TableOps.h"
#include "data/table/clsNewADOTable.h"
#include "shared/Log.h"

namespace tl {

namespace {

// These two names sit in svFieldName where other rows hold a heading; LoadView recognises the
// count rows by them alone.
const QString kFrozenCols = QStringLiteral("_tlFrozenCols");
const QString kFrozenRows = QStringLiteral("_tlFrozenRows");
// The svAlign of the "_tlFrozenCols" row in a layout whose formats are the person's.
constexpr int kFormatsAsLeft = 1;

QString Num(long long n) { return QString::number(n); }

// The column order here must match the order in which SaveView appends its values.
QString InsertHead() {
  return QStringLiteral("Insert Into [") + clsTableView::TableName() +
         QStringLiteral("] ([svTableName], [svFieldName], [svVisible], [svWidth], [svAlign], [svFormat], "
                        "[svPosition])\r\nValues (");
}

// Ends right after the table name's closing quote, so Remove can append a further And condition
// for a single column.
QString DeleteStatement(const QString& Table) {
  return QStringLiteral("Delete From [") + clsTableView::TableName() + QStringLiteral("] Where [svTableName] = '") +
         SqlText(Table) + QLatin1Char('\'');
}

}  // namespace

// O'Brien becomes O''Brien; the caller supplies the enclosing quotes.
QString SqlText(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('\''), QStringLiteral("''"));
  return t;
}

// A name such as a]b becomes [a]]b], so its own bracket does not end the identifier early.
QString BracketName(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char(']'), QStringLiteral("]]"));
  return QLatin1Char('[') + n + QLatin1Char(']');
}

const QString& clsTableView::TableName() {
  static const QString name = QStringLiteral("TallomirViews");
  return name;
}

void clsTableView::Init(const std::shared_ptr<ado::Connection>& svConn) {
  conn_ = svConn;
  writable_ = conn_ && !conn_->IsReadOnly();
  exists_ = conn_ && svTableExists(conn_, TableName());
  // A read-only database keeps the layouts it has and gets no table for new ones.
  if (exists_ || !writable_) return;
  auto fail = [] {
    ShowLastErrorMessage();
  };
  clsNewADOTable builder;
  if (!builder.Init(conn_)) return fail();
  builder.AddColumn(QStringLiteral("svTableName"), adVarWChar, 128);
  builder.AddColumn(QStringLiteral("svFieldName"), adVarWChar, 64);
  builder.AddColumn(QStringLiteral("svVisible"), adInteger);
  builder.AddColumn(QStringLiteral("svWidth"), adInteger);
  builder.AddColumn(QStringLiteral("svAlign"), adInteger);
  builder.AddColumn(QStringLiteral("svFormat"), adVarWChar, 32);
  builder.AddColumn(QStringLiteral("svPosition"), adInteger);
  if (!builder.CreateTable(TableName())) return fail();
  // Set before the index is tried: layouts can be stored without it, so a failed index is reported
  // but does not switch saving off.
  exists_ = true;
  // The builder only records an index with its definition; the statement makes it.
  bool indexed = builder.CreateIndex(QStringLiteral("svIndex"), QStringList{QStringLiteral("svTableName")});
  if (indexed)
    indexed = svExecSQL(conn_, QStringLiteral("Create Index [svIndex] On [") + TableName() + QStringLiteral("] ([svTableName])"),
                        false);
  if (!indexed) {
    LastErrorText = QStringLiteral("Can't create view table index");
    LastErrorNumber = 108651;
    fail();
  }
}

void clsTableView::Remove(const QString& Table, const QString& Column) {
  if (!writable_ || !exists_) return;
  if (Column.isEmpty()) {
    svExecSQL(conn_, DeleteStatement(Table), false);
    return;
  }
  svExecSQL(conn_, DeleteStatement(Table) + QStringLiteral(" And [svFieldName] = '") + SqlText(Column) + QLatin1Char('\''),
            false);
}

bool clsTableView::RenameTable(const QString& OldName, const QString& NewName) {
  // Without a layout table there is nothing to move, which counts as success; a table that is
  // there but cannot be written gives false.
  if (!writable_ || !exists_) return !exists_;
  return svExecSQL(conn_,
                   QStringLiteral("Update [") + TableName() + QStringLiteral("] Set [svTableName] = '") + SqlText(NewName) +
                       QStringLiteral("' Where [svTableName] = '") + SqlText(OldName) + QLatin1Char('\''),
                   false);
}

void clsTableView::SaveView(const QString& Table) {
  if (!Grid || !writable_ || !exists_) return;
  // The old rows go only together with the new ones: a statement that fails (a server refusing
  // an over-long heading, a lost connection) rolls the whole layout back to what it was.
  WriteTransaction group(conn_);
  if (!group.Began()) return;
  // Deleting first keeps a second save from leaving two rows for the same column. Each early
  // return from here on leaves the group uncommitted.
  if (!svExecSQL(conn_, DeleteStatement(Table), false)) return;
  // The shared start of each row's statement, up to the comma after the table name. For table
  // Orders and a visible column City at position 2, the values end up as
  // ('Orders','City',-1,1500,1,'',2).
  const QString head = InsertHead() + QLatin1Char('\'') + SqlText(Table) + QStringLiteral("',");
  const int n = Grid->Cols();
  for (int i = 0; i < n; ++i) {
    const QString sql = head + QLatin1Char('\'') + SqlText(Grid->TextMatrix(0, i)) + QStringLiteral("',") +
                        Num(Grid->ColHidden(i) ? 0 : -1) + QLatin1Char(',') + Num(Grid->ColWidth(i)) + QLatin1Char(',') +
                        Num(Grid->ColAlignment(i)) + QLatin1Char(',') + QLatin1Char('\'') + SqlText(Grid->ColFormat(i)) +
                        QStringLiteral("',") + Num(i) + QLatin1Char(')');
    if (!svExecSQL(conn_, sql, false)) return;
  }
  // Writes a count row: the count goes into svWidth, and the position is 0, so on loading these
  // rows sort among the first columns and not at the end.
  const auto special = [&](const QString& name, int count, int align) {
    return svExecSQL(conn_,
                     head + QLatin1Char('\'') + name + QStringLiteral("',0,") + Num(count) + QLatin1Char(',') + Num(align) +
                         QStringLiteral(",'',0)"),
                     false);
  };
  if (!special(kFrozenCols, Grid->FrozenCols(), kFormatsAsLeft) || !special(kFrozenRows, Grid->FrozenRows(), 0)) return;
  (void)group.Commit();
}

// Returns the first column with this heading, or -1. It uses Grid unchecked, so the caller must
// have tested it.
int clsTableView::FindGridColumn(const QString& name) const {
  const int n = Grid->Cols();
  for (int c = 0; c < n; ++c)
    if (Grid->TextMatrix(0, c) == name) return c;
  return -1;
}

bool clsTableView::LoadView(const QString& Table) {
  // Cleared first so that a load that finds no rows does not keep the answer of an earlier one.
  formatsAsLeft_ = false;
  if (!Grid || !exists_) return false;
  // The order matters because columns are moved while the rows are read. Going from position 0
  // upwards, each move leaves the columns already placed to its left alone: a grid A, B, C saved
  // as C, A, B becomes C, A, B with the first move, and the next two change nothing.
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(conn_,
               QStringLiteral("Select * From [") + TableName() + QStringLiteral("] Where [svTableName] = '") + SqlText(Table) +
                   QStringLiteral("' Order By [svPosition]"),
               QStringLiteral("ReadOnly"));
  if (!rs) return false;
  if (rs->IsEOF()) {
    svCloseRS(rs);
    return false;
  }
  // A value the grid refuses (a negative width, an unknown alignment) is passed over; the
  // row's other settings still apply.
  for (; !rs->IsEOF(); rs->MoveNext()) {
    const QString name = rs->Value(QStringLiteral("svFieldName")).ToString();
    const int width = rs->Value(QStringLiteral("svWidth")).ToLong();
    if (name == kFrozenCols) {
      Grid->SetFrozenCols(width);
      formatsAsLeft_ = rs->Value(QStringLiteral("svAlign")).ToLong() == kFormatsAsLeft;
      continue;
    }
    if (name == kFrozenRows) {
      Grid->SetFrozenRows(width);
      continue;
    }
    // Looked up anew for each row, since earlier moves may have shifted the column.
    const int c = FindGridColumn(name);
    if (c < 0) continue;
    Grid->SetColWidth(c, width);
    Grid->SetColAlignment(c, rs->Value(QStringLiteral("svAlign")).ToLong());
    Grid->SetColFormat(c, rs->Value(QStringLiteral("svFormat")).ToString());
    const int position = rs->Value(QStringLiteral("svPosition")).ToLong();
    Grid->SetColPosition(c, position);
    if (rs->Value(QStringLiteral("svVisible")).ToLong() != -1) {
      // The move above changed the column's place: find it again by its heading.
      const int at = FindGridColumn(name);
      if (at >= 0) Grid->SetColHidden(at, true);
    }
  }
  svCloseRS(rs);
  return true;
}

}  // namespace tl
