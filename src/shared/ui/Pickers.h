#pragma once
// One call per small question a dialog asks in a second, modal dialog (which table, tables,
// field, criteria, group columns, columns to keep, date, password), the output options every
// analysis dialog carries, and the start of the word processor.
//
// Each picker call creates the picker dialog by name (FormRegistry.h), sets it up with the
// caller's inputs, centres it, shows it modally and turns what the dialog left behind into a
// plain result. The dialogs hand their answer back through the globals below, not through return
// values. Before a dialog is shown, the global it answers in is cleared or set (by the call, or by
// the dialog's own set-up where the dialog does it), so a dialog closed without an answer never
// yields the answer of an earlier call; CriteriaText alone is carried over on purpose (see
// PickCriteria).
//
// Markers: "@@none" (the picker's None button: leave the item empty, which differs from
// cancelling) and "@cancel" (the password prompt was cancelled).
//
// User-interface thread only; every call returns after the dialog closed.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "shared/Variant.h"

namespace tl {

// ---- Names of the picker dialogs and of the controls the calls adjust ----

inline constexpr char kFormSelectDate[] = "frmSelectDate";
inline constexpr char kFormSelectTable[] = "frmSelectTable";
inline constexpr char kFormSelectField[] = "frmSelectField";
inline constexpr char kFormQuery[] = "frmQuery";
inline constexpr char kFormSelectGroupColumns[] = "frmSelectGroupColumns";
inline constexpr char kFormSelectFields[] = "frmSelectFields";
inline constexpr char kFormPassword[] = "frmPassword";

// The None button of the table and field pickers (hidden unless a call shows it).
inline constexpr char kNoneButton[] = "cmdNone";
// The table picker's optional check box and the list standing below it.
inline constexpr char kTableCheckBox[] = "Check1";
inline constexpr char kTableList[] = "ListView1";
// The group-column picker's label over its first column choice ("Group by").
inline constexpr char kFirstGroupLabel[] = "lblPSortCol";
// The password prompt's description label.
inline constexpr char kPasswordDescription[] = "lblDesc";
// The criteria dialog's switch (a bool property) set before its set-up.
inline constexpr char kCriteriaOnlySwitch[] = "bCriteriaOnly";

// The output-option check boxes of the analysis dialogs.
inline constexpr char kWriteTableBox[] = "chk2TBL";
inline constexpr char kWriteSheetBox[] = "chk2XLS";
inline constexpr char kChartBox[] = "chkChart";

// ---- Result globals, written by the picker dialogs ----

// The chosen table; "@@none" for the None button; empty when cancelled.
extern QString PickedTable;
// Multi-select: the number of chosen tables (0 when cancelled) and their names in list order in
// elements 1 to PickedTableCount (element 0 unused).
extern int PickedTableCount;
extern std::vector<QString> PickedTables;
// The table picker's optional check box: 0 clear, 1 ticked.
extern int32_t PickedTableCheck;
// The chosen field; "@@none" for the None button; empty when cancelled.
extern QString PickedField;
// The chosen date (a Date Variant), or the empty text when the picker closed without a choice.
extern Variant PickedDate;
// The criteria (a where clause); also the criteria dialog's starting text.
extern QString CriteriaText;
// True when the criteria dialog was cancelled.
extern bool bCriteriaCancelled;
// True when the group-column or column picker was cancelled.
extern bool bDialogCancelled;
// The filter expression of a table tab, confirmed last in the filter dialog (one for the whole
// program), and whether that dialog was cancelled.
extern QString FilterCriteria;
extern bool bFilterCancelled;
// The mode the query dialog copies at its set-up: 0 edits where-criteria, 1 a calculated-column
// formula.
extern int QueryMode;

// ---- Picker calls ----
// conn and table are what the dialogs take: a table name as text, or a connection or table object
// as an Object Variant (ObjectVariant in FormRegistry.h). A picker that is not registered, or
// whose set-up fails, gives the empty result and shows nothing.

// The date picker at initialDate, centred over owner (over the screen and without owner when
// none). The chosen date, or the empty text.
Variant PickDate(const Variant& initialDate, QWidget* owner = nullptr);

// One table of the database: its name, "@@none" (only offered with bShowNone) or the empty text.
// An empty caption keeps the dialog's own.
QString PickTable(const Variant& conn, QWidget* ownerForm, const QString& caption, const QString& initialTable,
                  const QString& excludeList, bool bShowNone);

// Several tables: element 0 the count, elements 1 to count the names in list order; {0} when
// cancelled; an empty vector (no array) when the set-up fails. With an optionCaption the picker
// shows its check box under that caption (its state comes back in PickedTableCheck); without one
// the box is hidden and the list takes its room.
CountFirstArray PickTables(const Variant& conn, QWidget* ownerForm, const QString& caption,
                           const QString& excludeList, bool bShowNone, const QString& optionCaption);

// One field of the table of class fieldType ("N" numeric, "D" date, "*" any): its name, "@@none"
// or the empty text.
QString PickField(const Variant& conn, const Variant& table, QWidget* ownerForm, const QString& caption,
                  const QString& fieldType, const QString& initialField, const QString& excludeList,
                  bool bShowNone);

// Where-criteria for the table through the query dialog in criteria-only mode; the empty text when
// cancelled. An empty initialCriteria starts the dialog from the criteria of the previous call.
QString PickCriteria(const Variant& conn, const Variant& table, const QString& initialCriteria, QWidget* ownerForm);

// One to three group (bOrderBy: order) columns, chosen through the owner dialog's combo boxes
// cmbPSortCol, cmbSSortCol and cmbTSortCol and set as keys on the table object. Centred over the
// screen. False when cancelled or when the set-up fails.
bool PickGroupColumns(QWidget* ownerForm, const Variant& table, bool bOrderBy, const QString& caption);

// The columns to keep, ticked in the owner dialog's list lstSelectedColumns. Centred over the
// screen. False when cancelled or when the set-up fails.
bool PickFields(QWidget* ownerForm, const Variant& table, const QString& caption);

// Asks for the password of database (a file or connection reference) in a prompt owned by the
// main window: the password, or "@cancel"; the user ID typed is left in PasswordUserID. The
// prompt shows what the database's properties file holds, with the user a connection string
// names in the User ID box and the focus on the password; userID and password are accepted for
// callers' sake and not used. The prompt names a file by its name and a connection string whole
// with its password masked. An unattended run (UnattendedRun) shows no prompt: the question is a
// message on the error stream and the answer "@cancel".
QString AskDatabasePassword(const QString& database, const QString& userID = QString(),
                            const QString& password = QString());

// The last answer's "Save Password" box (AskDatabasePassword sets it false before it asks): the
// password typed is kept in the owner-only files that reopen the database only while it is ticked.
extern bool PasswordSaved;

// What a password prompt says under the password a person types with blanks at its ends: the
// server's driver trims them (inside braces too), so such a password cannot log in as typed.
// Empty for any other password.
QString PasswordBlanksNote(const QString& typed);

// ---- Output options ----

// Ticks chk2XLS, chkChart and chk2TBL of form from the settings "WriteXLS" (default 1),
// "ChartXLS" (1) and "WriteTBL" (0) of section "Settings"; a box the form lacks is skipped.
void LoadOutputOptions(QWidget* form);

// Saves the three boxes. False with message 983 when neither chk2XLS nor chk2TBL is ticked, and
// false without a message when the form lacks either box; nothing is saved then. A chart without
// the sheet is cleared first (a chart needs the sheet). A form without chkChart saves the other
// two.
bool SaveOutputOptions(QWidget* form);

// ---- Word processor ----

// Starting or attaching to the word processor through automation does not exist on this platform:
// the set-up reports message 1064 "Unable to load MS Word", then this call reports message 984
// "Unable to start Word" with the critical icon and answers false.
bool StartWord();

}  // namespace tl
