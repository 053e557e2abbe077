#pragma once
// Creating and filling the designer's tables: the user answers the overwrite question of every
// existing table first; then each table is made under a work name (svWorkTableName), filled with
// its number of generated rows in one transaction, and only then takes the place of the table it
// overwrites. A table kept (No) gets its new rows in one transaction. A Cancel or a failed insert
// rolls its table's rows back and leaves the old table (or none) as it was; a generator that runs
// out of values ends its table with the rows made so far. A kill leaves every table as it was or
// whole. Every statement is also written to a ".tlSQL" script in the user's data folder, named
// after the definition file, under the tables' own names.

#include "designer/TableDefGrid.h"

#include "data/ado/Ado.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tl::designer {

struct GenerationHooks {
  // The overwrite question (Yes, No, Cancel); the default asks through the message sink.
  std::function<int(const QString& prompt, const QString& title)> ask;
  // Closes an open tab of the table before it is dropped.
  std::function<void(const QString& table)> closeTable;
  // Called once after the run when any table was created or filled (the table list reloads).
  std::function<void()> tablesChanged;
};

struct GenerationOutcome {
  bool started = false;          // false: an unset parameter (unsetRow) stopped it, or nothing to do
  int unsetRow = -1;
  bool stoppedInCreate = false;  // Cancel at an overwrite question, or a failed CREATE
  int tables = 0;                // table rows of the definition
  int created = 0;               // new tables put in place
  int kept = 0;
  int filled = 0;                // tables whose every row was inserted
  QStringList cutShort;          // one line per table whose fill ended early
  bool cancelled = false;        // Cancel in the status window: its table and those after it stay as they were
  long long rowsInserted = 0;
  QString scriptPath;
  QString message;               // the closing message ("" when the run stopped in the create pass)
};

// The script's path: the definition's file name with ".TableDef" (any letter case) swapped for
// ".tlSQL", or ".tlSQL" appended, in the user's data folder.
QString GenerationScriptPath(const QString& tableDefFileName);

// The table name of a table-row cell: the text before "(" when a ")" follows it.
QString GeneratedTableName(const QString& cell);

// A column's type text: as written when it holds "("; else the back-end's name (create pass,
// mapped by mapType) or the name itself (fill pass) with width 10 (and scale 0 for numbers).
QString GeneratedColumnType(const QString& cell, const std::function<QString(const QString&)>& mapType);

// The CREATE TABLE text of table row r.
QString CreateTableText(const TableDefGrid& grid, int r, const std::function<QString(const QString&)>& mapType);

// The whole command on conn. Messages go through ShowMessage; the status window shows each fill.
GenerationOutcome GenerateTables(const TableDefGrid& grid, const std::shared_ptr<ado::Connection>& conn,
                                 const QString& tableDefFileName, const GenerationHooks& hooks);

}  // namespace tl::designer
