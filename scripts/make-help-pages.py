#!/usr/bin/env python3
"""Writes the help topic pages of data/help from the command table of the main window and from
what the program's dialogs show.

Every command the command bars dispatch has a help topic named after its id ("20205.html"): a
dialog's Help button shows the topic of the command that opened it. The five import commands share
"1048.html". Every dialog the program makes by name has a page named after it ("frmStratify.html"),
which F1 shows while the dialog has the focus. A dialog's page, and the page of each command that
opens it, say what the command does and what each field, option and button of the dialog is for,
under the captions the dialog shows. Those captions come from the dialogs themselves, walked by a
test of the program that writes them to scripts/help-form-controls.json:

  TL_WRITE_FORM_CONTROLS=$PWD/scripts/help-form-controls.json \
      build-ci/tests/apps/forms/test_form_sizes --gtest_filter='FormHelpPages.*'

The same test checks that every dialog has its page and that the page names each of its buttons.
This script also writes the contents page ("contents.html") that lists the commands by menu and the
dialogs, and the index ("index.html") that lists them by name. The start page "Main.html" is written
by hand and left alone; its link "sv.index" opens the index in a help tab of its own.

Run it from anywhere after the command table or a dialog changes:  python3 scripts/make-help-pages.py
"""

import html
import json
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "src/shell/mainwindow/DispatchTable.cpp"
HELP = ROOT / "data/help"
CONTROLS = ROOT / "scripts/help-form-controls.json"

# Where each command sits, by id range (first, last, place); ids outside every range are
# controls of the command bars alone.
PLACES = [
    (1030, 1078, "Command bars"),
    (20205, 20235, "File"),
    (20245, 20270, "File > Import"),
    (20275, 20275, "File > Export"),
    (20285, 20345, "File > Documents"),
    (20365, 20385, "File > Folders"),
    (20395, 20410, "File"),
    (20415, 20470, "Edit"),
    (20480, 20495, "View"),
    (20510, 20570, "Tables"),
    (20580, 20620, "Columns"),
    (20630, 20670, "Analysis"),
    (20690, 20775, "Tools"),
    (20795, 20820, "Help"),
    (20835, 20885, "Documents list (right-click)"),
    (20895, 20935, "Table list (right-click)"),
    (20985, 20995, "Table grid (right-click)"),
    (21000, 21025, "Document tab (right-click)"),
]

# The dialog of each command, filled in by main() from the dispatcher's form table.
FORM_COMMANDS = {}

# The menus whose dialogs make a new table.
MAKES_TABLES = {"File > Import", "Tables", "Columns", "Analysis"}

IMPORT_IDS = [20245, 20250, 20255, 20260, 20270]

STYLE = """<style>
  body { font-family: sans-serif; margin: 2em; color: #222; }
  h1 { font-weight: normal; color: #1d4f7a; }
  h2 { font-weight: normal; color: #1d4f7a; margin-top: 1.5em; }
  p, li { max-width: 40em; line-height: 1.4; }
  .nav { font-size: 90%; margin-bottom: 2em; }
  h3, h4 { font-weight: normal; color: #1d4f7a; margin-bottom: 0.3em; }
  dt { margin-top: 0.4em; font-weight: bold; }
  dd { margin-left: 1.5em; max-width: 40em; }
  .kind { font-weight: normal; color: #666; }
</style>"""


def plain(caption):
    """The caption as text names it: no access-key "&", no trailing "..."."""
    text = re.sub(r"&(.)", r"\1", caption)
    return text[:-3] if text.endswith("...") else text


def place_of(cid):
    for first, last, place in PLACES:
        if first <= cid <= last:
            return place
    return "Command bars"


def read_commands():
    source = TABLE.read_text(encoding="utf-8")
    block = source[source.index("kCommands[]"):source.index("kTags[]")]
    rows = re.findall(r'\{(\d+), A::(\w+), "([^"]*)", "([^"]*)"\}', block)
    return [(int(i), action, item, caption) for i, action, item, caption in rows]


def page(title, body):
    return ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{html.escape(title)}</title>\n{STYLE}\n</head>\n<body>\n"
            "<p class=\"nav\"><a href=\"Main.html\">Start page</a> | <a href=\"contents.html\">Contents</a></p>\n"
            f"<h1>{html.escape(title)}</h1>\n{body}</body>\n</html>\n")


def topic(cid, caption, place, same_as, form_name=None, form=None, captions=None, places=None):
    name = plain(caption)
    lines = [f"<p>Where: {html.escape(place)}.</p>\n"]
    if form:
        lines.append(f"<p>{html.escape(PURPOSE.get(form_name, name + '.'))}</p>\n")
        lines.append(dialog_section(form, form_title(form_name, form, captions)))
    elif cid in COMMAND_PURPOSE:
        lines.append(f"<p>{html.escape(COMMAND_PURPOSE[cid])}</p>\n")
    elif caption.endswith("..."):
        text = f"{name} opens a dialog where you make your choices."
        if place in MAKES_TABLES:
            text += (" The new table opens when the command is done, and the audit trail records the "
                     "tables it was made from.")
        lines.append(f"<p>{html.escape(text)}</p>\n")
    if same_as:
        other_id, other_place = same_as
        lines.append(f"<p>The same command as <a href=\"{other_id}.html\">{html.escape(other_place)} &gt; "
                     f"{html.escape(name)}</a>.</p>\n")
    return page(name, "".join(lines))
# The dialogs opened by commands that the form table of the dispatcher does not name, and the
# dialogs that several commands open.
MORE_FORM_COMMANDS = {
    "frmOpenDataSource": [20205],
    "frmFilterCriteria": [20530],
    "frmMergeNew": [20310],
    "frmColLinks": [1077],
    "frmSubtotals": [1078],
    "frmMacros": [20755, 20765],
    "frmSQLScript": [20765],
    "frmExportTablesNew": [1049],
    "frmExportTables": [1049],
    "frmOptions": [20775, 1030],
}

# What each dialog is for, in a sentence or a few: the first paragraph of its page.
PURPOSE = {
    "frmOptions": "Sets how the program works: the log and the SQL debug mode, which kinds of tables the "
        "table list shows, whether tables open read-only, the audit trail, the connection of a server "
        "database and its start-up SQL, the check for updates, the look of the ribbon and the language.",
    "frmAbout": "Shows the program's name, version and licence, with a link to its web page.",
    "frmAddCalculatedColumns": "Adds a column to the open table whose value is worked out for every row from a "
        "formula over the other columns (a calculation, a text function, a date function or a condition). "
        "Formulas can be saved to a file and read back, and recent formulas are kept for the next time.",
    "frmAdjustColumns": "Changes the values of one or more columns in place: trims blanks, changes letter case, "
        "removes or replaces characters, pads numbers with zeros, converts text to numbers or dates and the "
        "like. Each adjustment runs as one step over the whole table and is written to the audit trail.",
    "frmAging": "Ages the rows of a table by a date column: each row falls into a period (such as 0-30, "
        "31-60, 61-90 days) counted back from a cut-off date, and the periods are counted and totalled. "
        "The result can go to a new table, to a worksheet and to a chart.",
    "frmArrangeColumns": "Changes the order in which the grid of the open table shows its columns. The table "
        "itself is not changed; the order is kept with the table's view.",
    "frmBenford": "Tests the digits of a number column against the frequencies Benford's law expects "
        "(first digit, first two digits, last two digits and others), and runs the number duplication, "
        "round-number and size tests. The results go to a new table, a worksheet and charts.",
    "frmBrowseHtml": "Shows a page of the program (a test set's report or a preview) and lets you copy it.",
    "frmColLinks": "Links a column of a table being designed to the columns of another table, so that "
        "its test values are drawn from that table.",
    "frmCompare": "Compares two tables row by row over the key columns you choose and writes the rows "
        "found in one table and not the other, or found in both with different values, to a new table.",
    "frmCreateTables": "Designs new tables column by column (name, type, size and how test values are "
        "made) and creates them in the open database, filled with as many rows of test values as you ask "
        "for. A design can be saved to a file and opened again.",
    "frmDuplicates": "Finds the rows of a table that have the same values in the columns you choose (or "
        "nearly the same, with the fuzzy options) and writes them, or a count of them, to a new table.",
    "frmExportTables": "Exports the tables you tick to files in a folder: delimited text, Excel workbooks, "
        "HTML, dBASE files or another working database.",
    "frmExportTablesNew": "Exports the tables you tick into another database you connect to.",
    "frmFilterCriteria": "Builds the condition that picks rows of a table (a column, a comparison and a "
        "value, joined with And and Or) and keeps the rows that meet it in a new table.",
    "frmFormatColumns": "Sets how the grid shows the values of a column: number of decimals, thousands "
        "separators, date form and the like. The values stored in the table are not changed.",
    "frmGaps": "Finds the gaps in a sequence of numbers or dates in a column (the numbers missing "
        "between the lowest and the highest) and writes them to a new table.",
    "frmHideColumns": "Chooses which columns the grid of the open table shows. Hidden columns stay in the "
        "table and come back when you tick them again.",
    "frmImportCSV": "Imports a delimited text file (commas, tabs or another separator) as a new table. "
        "The preview shows the file's first rows as they will be read; the delimiter and the header row "
        "are found for you and can be changed.",
    "frmImportExcel": "Imports sheets of an Excel workbook as new tables of the open database.",
    "frmImportISAM": "Imports the tables of a workbook, an Access database or a folder of dBASE files as "
        "new tables of the open database.",
    "frmImportMDB": "Imports tables of an Access database as new tables of the open database.",
    "frmImportdBASE": "Imports dBASE files of a folder as new tables of the open database.",
    "frmImportFileFolderListings": "Makes a table listing the files (and, if you ask, the folders) under a "
        "folder, with their sizes, dates and attributes.",
    "frmImportODBC": "Imports tables of an ODBC data source (a database server such as MariaDB or SQL "
        "Server) as new tables of the open database. The preview shows the first rows of the table chosen.",
    "frmMacroEdit": "Edits the text of a macro. A macro is a script that runs the program's commands one "
        "after another; recorded macros can be changed here.",
    "frmMacros": "Lists the macros (or, from Tools > SQL Scripts, the SQL scripts) of your data folder, "
        "and runs, edits, makes, deletes, renames or records them.",
    "frmMerge": "Joins two tables on the key columns you choose into a new table, keeping the rows that "
        "match and, if you ask, the rows of either table that match nothing.",
    "frmMergeMail": "Sets up a mail-merge document: the table of recipients, the table of their line "
        "items, the fields placed in the document, and the merge that writes one page per recipient.",
    "frmMergeNew": "Makes a new mail-merge document from a template, with the table of recipients and the "
        "table of their line items and the ID fields that join them.",
    "frmMergeTemplates": "Lists the mail-merge templates of the program and your own, and opens, copies, "
        "renames or deletes them.",
    "frmOpenDataSource": "Opens a database: a working database of your data folder, another file, a data "
        "link, an ODBC data source or one used recently.",
    "frmPassword": "Asks for the user name and password a database or data source needs.",
    "frmQuery": "Builds a query over one or more tables (the columns to show, the condition rows must "
        "meet, the grouping and the order) and runs it into a new table or a view.",
    "frmRandomSample": "Draws a sample of the rows of a table: a random or interval sample of records, or a "
        "monetary-unit sample over an amount column, with the sample size planned from the confidence and "
        "error you ask for. The random number seed makes the same sample again.",
    "frmRemoveColumns": "Removes the columns you tick from the open table.",
    "frmRenameColumns": "Gives columns of the open table new names.",
    "frmSQL": "Runs SQL statements against the open database or an ODBC data source and shows their "
        "results.",
    "frmSQLScript": "Edits and runs an SQL script: statements of the database with the script language's "
        "variables, loops and conditions, run all at once or a step at a time.",
    "frmSelectDate": "Picks a date from a calendar.",
    "frmSelectField": "Picks one column of a table.",
    "frmSelectFields": "Picks the columns of a table a command works on.",
    "frmSelectFolder": "Picks a folder.",
    "frmSelectGroupColumns": "Picks the columns that group rows, and their order.",
    "frmSelectTable": "Picks a table of the open database.",
    "frmSort": "Sorts a table by the columns you choose, each ascending or descending, into a new table.",
    "frmSplitByDate": "Splits a table into several tables by a date column: one table per year, quarter, "
        "month or week.",
    "frmSplitByGroup": "Splits a table into several tables, one for each value (or each combination of "
        "values) of the columns you choose.",
    "frmSplitColumn": "Splits the text of a column into several new columns, at a separator, at fixed "
        "positions or by a regular expression.",
    "frmStats": "Works out the statistics of number and date columns: count, total, average, lowest and "
        "highest values, standard deviation, and the outliers beyond a limit you set.",
    "frmStratify": "Divides the values of a number or date column into bands (strata) and counts and "
        "totals the rows of each band. The bands can be made for you (a number of equal bands, or bands of "
        "a fixed size) or typed in, the report can be split by group, and a stratified random sample can be "
        "drawn from the bands.",
    "frmSubtotals": "Shows subtotal rows in the grid of the open table at each change of the columns you "
        "choose.",
    "frmSummarize": "Groups the rows of a table by the columns you choose and counts and totals each group "
        "into a new table, with statistics if you ask for them.",
    "frmTestSetDataSource": "Chooses the database the test sets run against.",
    "frmTestSetMain": "The start page of the test sets: what they are and where to begin.",
    "frmTestSetWizard1": "The first step of the test-set wizard: the categories of test sets and the "
        "database they run against.",
    "frmTestSetWizard2": "The second step of the test-set wizard: the test sets of a category.",
    "frmTestSetWizard3": "The third step of the test-set wizard: the tables and parameters of one test set.",
    "frmTestSets": "Manages the test sets: ready-made analyses with their parameters, which run against "
        "the tables of a database and report what they find. Run one or many, edit them, and map their "
        "required tables and fields to your own.",
    "frmTextEditor": "Shows or edits a text (a script, a log or a test set).",
    "frmTopN": "Writes the largest or smallest items of a table by a number column (the top or bottom N "
        "rows, or a percentage of them), overall or within each group, to a new table.",
}

# What the commands that open no dialog of their own (or one of the desktop's) do.
COMMAND_PURPOSE = {
    20220: "Opens the sample database that comes with the program, to try the commands on.",
    20225: "Closes the open database and its tables.",
    20230: "Makes a new, empty working database and opens it.",
    20235: "Saves a copy of the open database under a new name and opens the copy.",
    20265: "Imports tables of an Access database step by step.",
    20285: "Opens a document file (a workbook, a text or any file) with the program the desktop uses for it.",
    20290: "Attaches existing document files to the open database; the Documents list shows them.",
    20300: "Makes a new word-processor document attached to the open database.",
    20305: "Makes a new Excel workbook attached to the open database.",
    20320: "Opens the documents chosen in the Documents list.",
    20325: "Opens the documents chosen in the Documents list, each in a window of its own.",
    20330: "Gives the document chosen in the Documents list a new name.",
    20335: "Takes the documents chosen off the Documents list; their files stay.",
    20340: "Deletes the documents chosen, files and all.",
    20345: "Closes every open document.",
    20365: "Makes a new folder in the table list, to keep tables together.",
    20370: "Gives the folder chosen a new name.",
    20375: "Removes the folder chosen; its tables stay in the database.",
    20380: "Moves the tables chosen into a folder.",
    20385: "Puts the tables chosen in a folder as well, keeping them where they are.",
    20395: "Sets the paper, margins and orientation of printing.",
    20400: "Shows the open table or page as it will print.",
    20405: "Prints the open table or page.",
    20410: "Ends the program.",
    20420: "Copies the cells chosen to the clipboard.",
    20425: "Pastes the clipboard into the grid, where the table allows it.",
    20430: "Moves the grid to the row number you type.",
    20435: "Writes the open table to a sheet of an Excel workbook.",
    20440: "Makes a copy of each table chosen under a new name.",
    20445: "Deletes the tables chosen from the database.",
    20450: "Gives the table chosen a new name.",
    20455: "Opens the tables chosen in the table list, each in a tab.",
    20460: "Opens the tables chosen, each in a window of its own.",
    20465: "Closes the tabs of the tables chosen.",
    20470: "Closes the tabs of every open table.",
    20480: "Shows or hides the folders of the table list.",
    20485: "Shows or hides the tables in the table list.",
    20490: "Shows or hides the views (saved queries) in the table list.",
    20495: "Shows or hides the procedures in the table list.",
    20520: "Appends the rows of one or more tables of the same columns into a new table.",
    20560: "Shows the properties of the table chosen: its columns, their types, its row count and where it came from.",
    20565: "Reads the list of tables again from the database.",
    20570: "Makes a new, empty table with the columns you give it.",
    20620: "Shows every column of the grid again, in the table's own order and format.",
    20690: "Compacts the open database, giving back the room deleted rows took.",
    20700: "Packs the tables and documents of the open database into an archive file.",
    20705: "Unpacks the tables and documents of an archive file into the open database.",
    20715: "Opens your documents folder in the desktop's file manager.",
    20720: "Opens the file manager at the top of the computer's folders.",
    20725: "Opens the file manager at the network's places.",
    20730: "Opens the web browser.",
    20735: "Opens the folder of the open database in the file manager.",
    20745: "Opens the database in the desktop database program, where there is one.",
    20760: "Starts recording a macro: each command you run is written to it until you stop.",
    20770: "Shows the SQL statements the program runs, as it runs them, with their timings.",
    20795: "Shows the help page of the command run last.",
    20800: "Opens the getting-started guide.",
    20805: "Shows the welcome page.",
    20810: "Opens the program's web page.",
    20815: "Checks whether a newer version of the program is available, and installs it if you ask.",
}

# What the buttons that many dialogs share do.
BUTTON_MEANING = {
    "OK": "Accepts the choices made and closes the dialog.",
    "Cancel": "Closes the dialog without doing anything.",
    "Close": "Closes the dialog.",
    "Help": "Shows this page.",
    "Finished": "Runs the command with the choices made; the new table opens when it is done.",
    "Export": "Exports the tables ticked.",
    "Import": "Imports what was chosen.",
    "Select": "Takes the item chosen in the list.",
    "Select All": "Ticks every entry of the list.",
    "Check All": "Ticks every entry of the list.",
    "Clear": "Clears the ticks of the list.",
    "Criteria...": "Opens the criteria builder to set the condition rows must meet to be included.",
    "Fields...": "Chooses further columns to carry into the result.",
    "Stats": "Shows the statistics of the column chosen beside it.",
    "Save": "Saves the results.",
    "Run": "Runs the item chosen.",
    "Edit": "Opens the item chosen for editing.",
    "New": "Makes a new item.",
    "Delete": "Deletes the item chosen.",
    "Rename": "Gives the item chosen a new name.",
    "Record": "Starts recording a new macro of the commands you run.",
    "Stop": "Stops the recording.",
    "Browse...": "Chooses a file or folder.",
    "Preview": "Shows what the result will look like.",
    "Reset": "Puts the list back as it was at the start.",
    "Insert Row": "Inserts an empty row above the row chosen.",
    "Delete Row": "Deletes the row chosen.",
    "Clear Selected": "Clears the cells chosen.",
    "Remove": "Removes the entry chosen.",
    "Total": "Shows or hides the row that groups and totals the query's columns.",
    "Templates...": "Opens the list of mail-merge templates.",
    "Tables": "Shows the tables that can be added.",
    "Columns": "Shows the columns of the table chosen.",
    "Show All": "Ticks every column, so that all are shown.",
    "Show None": "Clears every tick, so that none is shown.",
    "None": "Clears every tick.",
    "Set Next Statement": "Makes the statement at the cursor the next one to run.",
    "Save...": "Saves it to a file.",
    "Save As ...": "Saves it to a file under a new name.",
    "Rename...": "Gives the item chosen a new name.",
    "Refresh": "Reads the list again.",
    "Pause": "Stops the run after the statement running now; it can go on from there.",
    "Open": "Opens the item chosen.",
    "Open...": "Opens a file.",
    "Next...": "Goes on to the next step.",
    "New...": "Makes a new item.",
    "Merge": "Runs the merge: one page per recipient, with that recipient's line items.",
    "Execute": "Runs the statements.",
    "Duplicate": "Makes a copy of the item chosen.",
    "Done": "Closes the dialog, keeping the changes made.",
    "Date": "Picks a date from a calendar and adds it to the expression at the cursor.",
    "Create N Bands": "Makes the number of equal bands typed beside it over the range of the column's values.",
    "Create Bands": "Makes bands of the size typed beside it over the range of the column's values.",
    "Browse": "Shows the rows of the table chosen.",
    "Browse Table": "Shows the rows of the table chosen.",
    "Criteria": "Opens the criteria builder to set the condition rows must meet.",
    "Like": "Adds \u201cLike\u201d to the expression: a text that matches a pattern (% for any characters).",
    "Between": "Adds \u201cBetween\u201d to the expression: a value from one limit to another.",
    "Is Null": "Adds \u201cIs Null\u201d to the expression: a value that is missing.",
}

# What the fields, options and check boxes that several dialogs share are for.
FIELD_MEANING = {
    "Random # Seed": "The number the random draw starts from: the same seed draws the same rows again.",
    "Write Results To Worksheet": "When ticked, the results are also written to a sheet of an Excel workbook.",
    "Write Results To Table": "When ticked, the results are written to a new table of the open database.",
    "Chart Results": "When ticked, a chart of the results is added to the worksheet.",
    "Include Statistics": "When ticked, the count, total, average, lowest and highest values of each group are added.",
    "Ascending": "Orders from the smallest value to the largest.",
    "Descending": "Orders from the largest value to the smallest.",
    "Group by": "The first column whose values form the groups.",
    "Then by": "A further column whose values divide the groups.",
    "Column To Stratify": "The number or date column whose values are divided into bands.",
    "Column To Total": "The number column totalled in each band.",
    "Bands (Strata)": "The bands: each row holds a band's upper limit; a row's values fall into the first "
        "band whose limit they do not pass.",
    "Column Stats": "The statistics of the column chosen.",
    "Output Table": "The name of the new table the results go to.",
    "New Table Name": "The name of the new table.",
    "Table": "The table the command works on.",
    "Columns to Total": "The number columns totalled in each group.",
    "Columns To Analyze": "The columns the command looks at.",
    "Tables To Compare": "The two tables: the first and the one it is compared with.",
    "Tables To Merge": "The two tables: the first and the one joined to it.",
    "Compare Rows Based On These Groups": "The key columns of each table whose values must match for two rows to be paired.",
    "Merge Rows Based On These Groups": "The key columns of each table whose values must match for two rows to be joined.",
    "Recipient Table": "The table with one row per recipient.",
    "Merge Table": "The table of line items, any number of rows per recipient.",
    "Formula": "The expression being built; columns, functions and operators are added at the cursor.",
    "Columns": "The columns of the table; a double click adds one at the cursor.",
    "Functions": "The functions of the database; a double click adds one at the cursor.",
    "Preview": "The first rows as the command will read them.",
    "Analyze As Of": "The cut-off date the ages are counted back from.",
    "Aging Intervals (Days)": "The lengths of the periods, in days.",
    "Date Columns": "The date column the table is split by.",
    "Column To Split": "The text column whose values are split.",
    "Top/Bottom Item": "The number column whose largest or smallest values are kept.",
    "Export Tables To": "Where the tables go: the kind of file and the folder.",
    "Destination Database": "The database the tables are copied into.",
    "Select Data Source": "The ODBC data source to read from.",
    "Result": "The rows the statement returned.",
    "SQL Command(s)": "The statements to run.",
    "Select Column To Analyze": "The number or date column whose sequence is checked.",
    "Current Links": "The links the column has now.",
    "Find": "The text (or, with regular expressions, the pattern) to find in each value.",
    "Replace With": "The text put in place of what is found.",
    "Convert To": "The type the column's values are converted to.",
    "Width": "The number of characters of the result.",
    "Decimals": "The number of decimal places kept.",
}

KIND_WORD = {
    "field": "Field",
    "choice": "List box",
    "list": "List",
    "check": "Check box",
    "option": "Option",
    "button": "Button",
}



def lower_first(text):
    """A caption in running text: its capitalised words in small letters ("Write Results To Table"
    becomes "write results to table"); words in capitals and single letters ("N") stay."""
    words = []
    for word in text.split(" "):
        if (len(word) > 1 and word[0].isupper() and word[1:] == word[1:].lower()) or word == "A":
            word = word.lower()
        words.append(word)
    return " ".join(words)


def control_meaning(c):
    """What a control is for: its tooltip where the dialog gives one, else a sentence by its kind."""
    kind, text, tip = c["kind"], c["text"], c.get("tip", "")
    if kind == "button" and text in BUTTON_MEANING:
        return BUTTON_MEANING[text]
    if kind == "button" and len(text) <= 3 and not tip:
        return f"Adds \u201c{text}\u201d to the expression at the cursor."
    if tip:
        return tip.rstrip(".") + "."
    caption = text.rstrip(":").rstrip(".")
    if kind == "check" and caption not in FIELD_MEANING:
        return f"When ticked: {lower_first(caption)}."
    if caption in FIELD_MEANING:
        return FIELD_MEANING[caption]
    if kind == "option":
        return f"Choose it to {lower_first(caption)}." if caption.split()[0] in VERBS else \
            f"Choose it for {lower_first(caption)}."
    if kind == "choice":
        return f"Choose the {lower_first(caption)} from the list."
    if kind == "field":
        return f"Type the {lower_first(caption)}."
    if kind == "list":
        return f"The {lower_first(caption)}; choose the entries the command works on."
    if kind == "button" and caption.endswith("..."):
        return f"Opens a dialog to {lower_first(caption[:-3].strip())}."
    if kind == "button":
        return f"Does what its caption says: {lower_first(caption)}."
    return ""


VERBS = {"Write", "Show", "Include", "Create", "Chart", "Stratify", "Use", "Open", "Close", "Keep",
         "Delete", "Replace", "Append", "Add", "Print", "Copy", "Save", "Run", "Remove", "Ignore",
         "Treat", "Skip", "Sort", "Import", "Export", "Overwrite", "Trim", "Convert", "Make", "List"}


def dialog_section(form, title):
    """The dialog's controls as the dialog shows them: its tabs, then its frames, each with its
    fields, options and check boxes; then the buttons outside any frame."""
    controls = form["controls"]
    out = [f"<h2>The {html.escape(title)} dialog</h2>\n"]
    tabs = []
    for c in controls:
        if c.get("tab", "") not in tabs:
            tabs.append(c.get("tab", ""))
    buttons = [c for c in controls if c["kind"] == "button" and not c.get("frame") and not c.get("tab")]
    for tab in tabs:
        in_tab = [c for c in controls if c.get("tab", "") == tab and c not in buttons]
        if not in_tab:
            continue
        if tab:
            out.append(f"<h3>The {html.escape(tab)} tab</h3>\n")
        frames = []
        for c in in_tab:
            f = c["text"] if c["kind"] == "frame" else c.get("frame", "")
            if f not in frames:
                frames.append(f)
        for f in frames:
            items = [c for c in in_tab if c["kind"] != "frame" and c.get("frame", "") == f]
            # A caption beside a field explains that field when its meaning is known.
            labels = [c for c in items if c["kind"] == "label" and c["text"].rstrip(":") not in FIELD_MEANING]
            items = [c for c in items if c not in labels]
            if f:
                out.append(f"<h4>{html.escape(f)}</h4>\n")
                if f in FIELD_MEANING:
                    out.append(f"<p>{html.escape(FIELD_MEANING[f])}</p>\n")
            if labels and not items:
                continue
            if labels:
                names = list(dict.fromkeys(c["text"] for c in labels))
                out.append("<p>Captions: " + ", ".join(f"\u201c{html.escape(t)}\u201d" for t in names) + ".</p>\n")
            if not items:
                continue
            out.append("<dl>\n")
            seen = set()
            for c in items:
                key = (c["kind"], c["text"])
                if key in seen:
                    continue
                seen.add(key)
                note = f" <span class=\"kind\">({KIND_WORD[c['kind']]})</span>" if c["kind"] in KIND_WORD else ""
                out.append(f"<dt>{html.escape(c['text'])}{note}</dt>"
                           f"<dd>{html.escape(control_meaning(c))}</dd>\n")
            out.append("</dl>\n")
    if buttons:
        out.append("<h4>Buttons</h4>\n<dl>\n")
        seen = set()
        for c in buttons:
            if c["text"] in seen:
                continue
            seen.add(c["text"])
            out.append(f"<dt>{html.escape(c['text'])}</dt><dd>{html.escape(control_meaning(c))}</dd>\n")
        out.append("</dl>\n")
    return "".join(out)


def read_form_commands():
    source = TABLE.read_text(encoding="utf-8")
    block = source[source.index("kForms[]"):]
    block = block[:block.index("};")]
    commands = {}
    for name, _, cid in re.findall(r'\{"(\w+)", "(\w+)", (\d+)\}', block):
        if int(cid):
            commands.setdefault(name, []).append(int(cid))
    for name, ids in MORE_FORM_COMMANDS.items():
        for cid in ids:
            if cid not in commands.setdefault(name, []):
                commands[name].append(cid)
    return commands


def read_forms():
    return {f["name"]: f for f in json.loads(CONTROLS.read_text(encoding="utf-8"))}


def form_title(name, form, captions):
    title = form["title"]
    if title and title not in {"Import", "Editor", "Browse"} and not re.search(r"\d$", title):
        return title
    for cid in FORM_COMMANDS.get(name, []):
        if cid in captions:
            return plain(captions[cid])
    return title or name


def form_page(name, form, captions, places):
    title = form_title(name, form, captions)
    lines = [f"<p>{html.escape(PURPOSE.get(name, title + '.'))}</p>\n"]
    opened_by = [cid for cid in FORM_COMMANDS.get(name, []) if cid in captions]
    if opened_by:
        links = ", ".join(f"<a href=\"{cid}.html\">{html.escape(places[cid])} &gt; {html.escape(plain(captions[cid]))}</a>"
                          for cid in opened_by)
        lines.append(f"<p>Opened by {links}.</p>\n")
    lines.append(dialog_section(form, title))
    return page(title, "".join(lines))


def main():
    commands = read_commands()
    by_item = {}
    for cid, action, item, caption in commands:
        if cid >= 20205 and item:
            by_item.setdefault(item, (cid, place_of(cid)))

    global FORM_COMMANDS
    FORM_COMMANDS = read_form_commands()
    forms = read_forms()
    captions = {cid: plain(caption) for cid, _, _, caption in commands}
    places = {cid: place_of(cid) for cid, _, _, _ in commands}
    # The dialog each command opens (the first named for it).
    form_of = {}
    for form_name, ids in FORM_COMMANDS.items():
        for cid in ids:
            if form_name in forms:
                form_of.setdefault(cid, form_name)

    written = 0
    for cid, action, item, caption in commands:
        same_as = by_item.get(item) if cid < 20205 and item else None
        form_name = form_of.get(cid)
        text = topic(cid, caption, place_of(cid), same_as, form_name, forms.get(form_name), captions, places)
        (HELP / f"{cid}.html").write_text(text, encoding="utf-8")
        written += 1
    for form_name, form in forms.items():
        (HELP / f"{form_name}.html").write_text(form_page(form_name, form, captions, places), encoding="utf-8")
    items = "".join(f"<li><a href=\"{cid}.html\">{html.escape(captions[cid])}</a></li>\n" for cid in IMPORT_IDS)
    body = ("<p>Data comes into the open database from Excel workbooks, delimited text files, other "
            "Access databases, ODBC data sources and listings of files and folders. Each import asks "
            "for its source, then for the name of the new table, which opens when the import is "
            "done.</p>\n<ul>\n" + items + "</ul>\n")
    (HELP / "1048.html").write_text(page("Importing data", body), encoding="utf-8")

    sections = []
    seen = set()
    for _, _, place in PLACES:
        if place in seen:
            continue
        seen.add(place)
        entries = [(cid, caption) for cid, _, _, caption in commands if place_of(cid) == place]
        if not entries:
            continue
        lis = "".join(f"<li><a href=\"{cid}.html\">{html.escape(plain(c))}</a></li>\n" for cid, c in entries)
        sections.append(f"<h2>{html.escape(place)}</h2>\n<ul>\n{lis}</ul>\n")
    sections.append("<h2>Topics</h2>\n<ul>\n<li><a href=\"1048.html\">Importing data</a></li>\n</ul>\n")
    dialogs = sorted(((form_title(n, f, captions), n) for n, f in forms.items()), key=lambda e: e[0].lower())
    lis = "".join(f"<li><a href=\"{n}.html\">{html.escape(t)}</a></li>\n" for t, n in dialogs)
    sections.append(f"<h2>Dialogs</h2>\n<ul>\n{lis}</ul>\n")
    (HELP / "contents.html").write_text(page("Contents", "".join(sections)), encoding="utf-8")

    # The index: every command by its name (a name shared by several places once per place).
    entries = {(plain(caption), place_of(cid)): cid for cid, _, _, caption in reversed(commands) if plain(caption)}
    entries[("Importing data", "Topics")] = 1048
    for form_name, form in forms.items():
        entries[(form_title(form_name, form, captions), "dialog")] = form_name
    lis = "".join(f"<li><a href=\"{cid}.html\">{html.escape(name)}</a> ({html.escape(place)})</li>\n"
                  for (name, place), cid in sorted(entries.items(), key=lambda e: (e[0][0].lower(), e[0][1])))
    (HELP / "index.html").write_text(page("Index", f"<ul>\n{lis}</ul>\n"), encoding="utf-8")
    print(f"{written} command pages, {len(forms)} dialog pages, 1048.html, contents.html and index.html written to {HELP}")


if __name__ == "__main__":
    main()
