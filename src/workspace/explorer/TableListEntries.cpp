/*
 * Builds the explorer's table list as plain entries from the connection's catalogue.
 * ReadTableListChoice settles which kinds are wanted, and CollectTableListEntries takes that
 * choice, passes each catalogue row through the back-end's filter and the folder test, and turns
 * the survivors into entries with MakeEntry. The catalogue's tables are read once and scanned
 * again for each kind, which is why tables come before views and views before procedures.
 * Catalogue errors are written to the trace log and the listing goes on with whatever was read.
 */
#include "workspace/explorer/TableListEntries.h"

#include <vector>

#include "data/ado/Ado.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/backends/DbProperties.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"

namespace tl {

namespace {

const QString kSettings = QStringLiteral("Settings");

// A kind is listed only for the value 1: the property when the database has one, else the user
// setting (itself defaulted).
bool Listed(const std::shared_ptr<clsDBProperties>& props, const QString& name, int settingDefault) {
  // Read even when the database has properties, because it is the default handed to
  // GetPropertyValue. Without properties it decides alone.
  const Variant fallback = ReadSetting(kSettings, name, settingDefault, true);
  const Variant v = props ? props->GetPropertyValue(name, fallback, true) : fallback;
  return v.ToDouble() == 1;
}

// Empty answers stay empty; a Null date becomes the empty text.
Variant DateOf(const Variant& v) { return svNz(v); }

// A missing test, a yes and an unknown answer all list the object; only a definite no leaves it
// out.
bool Passes(const TableListFolderTest& inFolder, const QString& name) {
  if (!inFolder) return true;
  // An object whose folder cannot be told is listed rather than lost from sight.
  return inFolder(name).value_or(true);
}

// The prefix becomes part of the key, so "View=" and "Totals" give "View=Totals". The explorer's
// commands split that key again to tell what kind of item they have.
TableListEntry MakeEntry(const QString& prefix, const QString& name, const QString& kindText, const QString& imageKey,
                         const Variant& created, const Variant& modified) {
  TableListEntry e;
  e.key = prefix + name;
  e.name = name;
  e.kindText = kindText;
  e.imageKey = imageKey;
  e.created = DateOf(created);
  e.modified = DateOf(modified);
  return e;
}

}  // namespace

TableListChoice ReadTableListChoice(const std::shared_ptr<ado::Connection>& conn) {
  // Without a connection there are no properties: the user settings then choose the kinds, and
  // system tables stay hidden.
  const std::shared_ptr<clsDBProperties> props = conn ? clsDBIConnections::Properties(conn) : nullptr;
  TableListChoice c;
  c.tables = Listed(props, QStringLiteral("ViewTables"), 1);
  c.views = Listed(props, QStringLiteral("ViewViews"), 0);
  c.procs = Listed(props, QStringLiteral("ViewProcs"), 0);
  // No setting stands behind this one: it is the database's own choice only.
  c.systemTables = props && props->GetPropertyValue(QStringLiteral("ViewTLTables"), 0, true).ToDouble() == 1;
  return c;
}

std::vector<TableListEntry> CollectTableListEntries(const std::shared_ptr<ado::Connection>& conn,
                                                    const TableListChoice& choice,
                                                    const TableListFolderTest& inFolder) {
  std::vector<TableListEntry> out;
  if (!conn) return out;

  // A connection nothing registered is judged by the neutral rules rather than listing
  // everything, views and engine tables included, as tables.
  std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn);
  if (!dbi) dbi = std::shared_ptr<clsDBInterface>(MakeNeutralDBInterface());

  std::vector<ado::CatalogTable> tables;
  const ado::AdoError tablesError = conn->Tables(tables);
  // An error does not end the listing; the loops below run over the rows that arrived, if there
  // are any.
  if (tablesError) WriteTraceLog(QStringLiteral("LoadListViewForFolder: Error=") + tablesError.description);

  if (choice.tables) {
    WriteTraceLog(QStringLiteral("LoadListViewForFolder: Tables"));
    const QString kind = GetMessageText(715, QStringLiteral("Table"));
    for (const ado::CatalogTable& t : tables) {
      if (!dbi->FilterTableType(&t)) continue;
      // The systemTables choice matters only in this loop. Views and procedures taken from the
      // table rows leave system tables out whatever the choice says.
      if (!choice.systemTables && svIsSystemTable(t.name)) continue;
      if (!Passes(inFolder, t.name)) continue;
      out.push_back(MakeEntry(QStringLiteral("Table="), t.name, kind, QStringLiteral("table"),
                              dbi->TableDateCreated(t, false), dbi->TableDateModified(t, false)));
    }
  }

  if (choice.views) {
    WriteTraceLog(QStringLiteral("LoadListViewForFolder: Views"));
    const QString kind = GetMessageText(1114, QStringLiteral("View"));
    // The back-end decides how views are found. Either its view filter picks them from all table
    // rows, with the dates of tables, or only rows typed "VIEW" are considered, with the dates of
    // views.
    const bool fromTables = dbi->bGetViewsFromTables();
    for (const ado::CatalogTable& t : tables) {
      if (fromTables) {
        if (!dbi->FilterViewType(&t) || svIsSystemTable(t.name) || !Passes(inFolder, t.name)) continue;
        out.push_back(MakeEntry(QStringLiteral("View="), t.name, kind, QStringLiteral("view"),
                                dbi->TableDateCreated(t, false), dbi->TableDateModified(t, false)));
        continue;
      }
      // The catalogue's own view list: the entries it types as views.
      if (t.type != QLatin1String("VIEW")) continue;
      // A view without a name would get the bare key "View=", so it is logged and passed over.
      if (t.name.isEmpty()) {
        WriteTraceLog(QStringLiteral("LoadListViewForFolder: View=Nothing"));
        continue;
      }
      if (!dbi->FilterViewType(&t) || !Passes(inFolder, t.name)) continue;
      out.push_back(MakeEntry(QStringLiteral("View="), t.name, kind, QStringLiteral("view"),
                              dbi->ViewDateCreated(t, false), dbi->ViewDateModified(t, false)));
    }
  }

  if (choice.procs) {
    WriteTraceLog(QStringLiteral("LoadListViewForFolder: Procs"));
    const QString kind = GetMessageText(-1, QStringLiteral("Proc"));
    // The same split as for views, except that the other branch asks the catalogue for a separate
    // procedure list.
    if (dbi->bGetProcsFromTables()) {
      for (const ado::CatalogTable& t : tables) {
        if (!dbi->FilterProcType(&t) || svIsSystemTable(t.name) || !Passes(inFolder, t.name)) continue;
        // Procedures share the key prefix and picture of views; only the kind text tells them
        // apart in the list.
        out.push_back(MakeEntry(QStringLiteral("View="), t.name, kind, QStringLiteral("view"),
                                dbi->TableDateCreated(t, false), dbi->TableDateModified(t, false)));
      }
    } else {
      std::vector<ado::CatalogTable> procs;
      // A failed call is only logged, so the tables and views already collected are still
      // returned.
      if (const ado::AdoError e = conn->Procedures(procs))
        WriteTraceLog(QStringLiteral("LoadListViewForFolder: Error=") + e.description);
      for (const ado::CatalogTable& p : procs) {
        if (!dbi->FilterProcType(&p) || !Passes(inFolder, p.name)) continue;
        out.push_back(MakeEntry(QStringLiteral("View="), p.name, kind, QStringLiteral("view"),
                                dbi->ProcDateCreated(p, false), dbi->ProcDateModified(p, false)));
      }
    }
  }
  return out;
}

QString TableListDateText(const Variant& value) {
  // Tested before the conversion, so a missing date gives an empty cell.
  if (value.IsNull() || value.IsEmpty()) return QString();
  return value.ToString();
}

}  // namespace tl
