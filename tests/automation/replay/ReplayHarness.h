#pragma once
// Record and replay: the dialogs that record macro lines are driven offscreen, one after another,
// in one recording on a working copy of a starting database; the recording is saved as a ".tl"
// file; the program itself (brivex, named at build time) then runs that file from its command
// line on a fresh copy of the starting database; and every table the recorded run made or changed
// must come out the same, row by row, column by column.
//
// How to add a dialog: append one ReplayCase to the table in ReplayTest.cpp. Its `drive` runs the
// dialog on `s.w` as a user would (set the controls, press Done; answer a modal picker with
// s.AnswerModal before the step that opens it; a question box takes s.messages.answers), and its
// `tables` names every table the dialog makes or changes in the recorded run. A case may expect
// the tables of an earlier case to exist. Nothing else needs changing: the harness compares those
// tables and the list of all tables of both databases.

#include "workspace/WorkspaceWindow.h"

#include "shared/Log.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class QListWidget;
class QWidget;

namespace replay {

inline QString Q(const char* s) { return QString::fromUtf8(s); }

// What a case's drive gets: the main window with the working database open, recording on.
struct ReplaySession {
  tl::WorkspaceWindow* w = nullptr;
  tl::RecordingMessageSink* messages = nullptr;
  std::deque<QString> textAnswers;  // what the main window's text questions get, in order

  // The arguments a dialog's Initialize takes for a table of the open database.
  std::vector<tl::Variant> Args(const QString& table) const;
  std::vector<tl::Variant> Args(const QString& table1, const QString& table2) const;
  // Runs act on the next modal dialog as soon as it shows (a picker the next step opens).
  static void AnswerModal(std::function<void(QWidget*)> act);
  // Ticks the item called name of a check list.
  static void Tick(QListWidget* list, const QString& name);
  // Edits a cell of the current tab's grid as the user does: editor opened, text typed, committed.
  void EditCell(int row, int col, const QString& text) const;
  // Clicks the folder tree's node of that key ("DB=<file>", "Folder=<name>").
  void ClickNode(const QString& key) const;
  // Selects these tables in the table list and drops them on the tree's node of that key.
  void DropTables(const QStringList& tables, const QString& key) const;
  // The prompts of the message boxes shown so far, one per line.
  QString Prompts() const;
};

struct ReplayCase {
  const char* name;
  std::function<void(ReplaySession& s)> drive;
  QStringList tables;  // every table the dialog makes or changes
  QStringList files = {};  // files the replayed run must write (removed before it runs)
};

// The user tables and views of a database (not SQLite's own), sorted.
QStringList UserTables(const QString& dbPath);
// A table as text: the column names, then one line per row in stored order, each value with its
// storage class; "missing" when the table cannot be read.
QStringList TableDump(const QString& dbPath, const QString& table);
// Runs the program on database db with the macro file named on its command line, offscreen, in a
// sandbox of its own, and waits for it to end. Its exit code (-1 when it did not start or end in
// time); what it wrote to its output streams in *output.
int RunProgramWithMacro(const QString& db, const QString& macro, QString* output);

}  // namespace replay
