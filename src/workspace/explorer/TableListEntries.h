#pragma once
// What the explorer's table list shows for an open database: its tables, views and procedures,
// picked by the database's own choice of kinds and by the back-end's filters, each with its key,
// kind text, picture and dates. The main window turns these entries into list items; tests read
// them without a window.
//
// Which kinds are listed is a per-database choice (properties ViewTables, ViewViews, ViewProcs;
// only the value 1 lists a kind) that falls back on the user settings of the same names, and the
// program's own bookkeeping tables are listed only when the property ViewTLTables is 1.
//
// Listing never fails: a filter or folder test that cannot be answered keeps the object, a date
// that cannot be read stays empty. User-interface thread only.

#include <QString>
#include <QtCore/qnamespace.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shared/Variant.h"

namespace tl {

namespace ado {
class Connection;
}

// The item data role of column 0 that holds a list item's picture key ("table", "view").
inline constexpr int kItemImageKeyRole = Qt::UserRole + 1;

struct TableListEntry {
  QString key;       // "Table=" + name for a table; "View=" + name for a view or a procedure
  QString name;      // as the catalogue gives it
  QString kindText;  // column 2: "Table", "View" or "Proc"
  QString imageKey;  // "table" or "view"
  Variant created;   // a date, or the empty text
  Variant modified;
};

struct TableListChoice {
  bool tables = true;
  bool views = false;
  bool procs = false;
  bool systemTables = false;  // the program's own tables among the tables
};

// The kinds the database behind conn lists: its properties (as its registry entry holds them),
// else the settings ViewTables (default 1), ViewViews (0) and ViewProcs (0) of section "Settings".
TableListChoice ReadTableListChoice(const std::shared_ptr<ado::Connection>& conn);

// Whether an object belongs in the folder being listed; nothing when that cannot be told.
using TableListFolderTest = std::function<std::optional<bool>(const QString& name)>;

// The entries in catalogue order: tables, then views, then procedures, as choice and the
// connection's back-end allow. A null folder test passes every object.
std::vector<TableListEntry> CollectTableListEntries(const std::shared_ptr<ado::Connection>& conn,
                                                    const TableListChoice& choice,
                                                    const TableListFolderTest& inFolder = nullptr);

// A date cell: the value in the platform's default text form; empty for Null and Empty.
QString TableListDateText(const Variant& value);

}  // namespace tl
