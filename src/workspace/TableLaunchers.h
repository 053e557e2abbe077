#pragma once
// The table commands of the main window that open a dialog on the current tab's table (joins,
// comparisons, the query, sorts, splits, the column tools, the analyses), Reset Columns' peer
// Append Tables, and what each launcher does before its dialog opens: remember the current
// column, refuse a column command on a protected table, pick a second table, preset the query.
// The dialogs belong to later subsystems and are opened by name through DoForm; one that is not
// part of this build is said to be not available.
//
// User-interface thread only.

#include <QString>

#include <cstdint>
#include <span>

#include "shared/Variant.h"

namespace tl {

class WorkspaceWindow;

struct TableLauncher {
  const char* item;     // the menu item whose Click handler this is
  const char* form;     // the dialog's form name
  bool modal;
  bool rememberColumn;  // CurrentColumnName from the current grid column
  bool refuseProtected; // the read-only refusal
  int pickMessageId;    // picks a second table with this caption (0: no pick)
  const char* pickCaption;
  bool presetQuery;     // CriteriaText from the tab's filter, QueryMode 0
};

// What a launcher says when the tab in front shows no table (a help page, a document, a web
// page): the command's name, the tab's caption and what to do.
QString NotATableTabText(const QString& command, const QString& tabCaption);

// Every launcher, in menu order.
std::span<const TableLauncher> TableLaunchers();

// A dialog's caption naming the table it acts on: "<caption> - <table>" (the caption alone
// without a table, and as it is when it names the table already).
QString TableCaptionText(const QString& caption, const QString& table);

// Runs the launcher's steps and opens its dialog, whose caption names the current tab's table.
void RunTableLauncher(WorkspaceWindow& window, const TableLauncher& launcher);

// The four recorded lines of an append of tables (element 0 unused) to target ("" for new).
QStringList AppendScriptLines(const CountFirstArray& tables, const QString& target);

// Append Tables: the picker (with "Append to current table" while a table tab is current), the
// append, the recorded lines, and the resulting table opened.
void AppendTables(WorkspaceWindow& window);

// Registers the launchers' and Append Tables' menu handlers.
void RegisterLauncherMenuHandlers();

}  // namespace tl
