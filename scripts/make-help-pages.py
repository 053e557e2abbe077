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
      build-ci/tests/test_program --gtest_filter='FormHelpPages.*'

The same test checks that every dialog has its page, that the page names each of its fields, options,
check boxes, lists and buttons, and that no entry is a sentence made up from a caption. What an entry
says comes from FORM_MEANING (the dialog's own words for its controls), else from the tables the
dialogs share (BUTTON_MEANING, FIELD_MEANING), else from the control's tooltip; a control none of them
explains stops the script with its dialog and caption named, and no page is written. The test-set
start page and the wizard's steps show web pages: their links, buttons and check boxes are read from
the page templates in data/data (see web_page_controls).
This script also writes the contents page ("contents.html") that lists the commands by menu and the
dialogs, and the index ("index.html") that lists them by name. The start page "Main.html" is written
by hand and left alone; its link "sv.index" opens the index in a help tab of its own.

Run it from anywhere after the command table or a dialog changes:  python3 scripts/make-help-pages.py
The pages are written by it alone: a change to a page goes into the tables below, never into the page.
With --check it writes nothing and fails (status 1), naming each page, when a committed page is not
what it would write (a ctest runs it so).
"""

import html
import json
import pathlib
import re
import sys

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
# The examples of a page that shows scripts.
EXAMPLE_STYLE = ("<style>\n  pre { background: #f4f6f8; border: 1px solid #d8dee4; padding: 0.6em 1em; "
                 "max-width: 48em; }\n</style>\n")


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


def page(title, body, extra_style=""):
    return ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{html.escape(title)}</title>\n{STYLE}\n{extra_style}</head>\n<body>\n"
            "<p class=\"nav\"><a href=\"Main.html\">Start page</a> | <a href=\"contents.html\">Contents</a></p>\n"
            f"<h1>{html.escape(title)}</h1>\n{body}</body>\n</html>\n")


# The commands a normal run leaves off the menus, and the dialogs reached only through them: their
# pages say how they are shown (and, for mail merge, how a macro reaches it in any run).
DEVELOPMENT_RUN_NOTE = ("This command is on the menus only in a development run: start the program "
                        "with TALLOMIR_DEVELOPMENT=1 in its environment to show it.")
MAIL_MERGE_MACRO_NOTE = ("In any run, the macro line tlm.AttachMailMergeDocument \"Letter\" attaches a new "
                         "mail-merge letter to the open database.")
DEVELOPMENT_RUN_COMMANDS = {20310: MAIL_MERGE_MACRO_NOTE, 20315: MAIL_MERGE_MACRO_NOTE, 20765: ""}
DEVELOPMENT_RUN_DIALOGS = {
    "frmMergeMail": ("The mail-merge commands that lead here (File > Documents > New Mail Merge Document... "
                     "and Mail Merge Document Templates...) are on the menus only in a development run: "
                     "start the program with TALLOMIR_DEVELOPMENT=1 in its environment to show them. "
                     + MAIL_MERGE_MACRO_NOTE),
}


def development_note(cids):
    notes = [DEVELOPMENT_RUN_COMMANDS[c] for c in cids if c in DEVELOPMENT_RUN_COMMANDS]
    if not notes:
        return ""
    text = " ".join([DEVELOPMENT_RUN_NOTE] + list(dict.fromkeys(n for n in notes if n)))
    return f"<p>{html.escape(text)}</p>\n"


def topic(cid, caption, place, same_as, form_name=None, form=None, captions=None, places=None):
    name = plain(caption)
    lines = [f"<p>Where: {html.escape(place)}.</p>\n"]
    lines.append(development_note([cid]))
    if form:
        lines.append(f"<p>{html.escape(PURPOSE.get(form_name, name + '.'))}</p>\n")
        lines.append(second_paragraph(form_name))
        lines.append(dialog_section(form, form_title(form_name, form, captions), form_name))
    elif cid in COMMAND_PURPOSE:
        lines.append(f"<p>{html.escape(COMMAND_PURPOSE[cid])}</p>\n")
    elif caption.endswith("..."):
        text = f"{name} opens a dialog where you make your choices."
        if place in MAKES_TABLES:
            text += (" The new table opens when the command is done, and the audit trail records the "
                     "tables it was made from.")
        lines.append(f"<p>{html.escape(text)}</p>\n")
    if cid in SCRIPT_LANGUAGE_LINKED:
        lines.append(SCRIPT_LANGUAGE_LINK)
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

# How a condition writes a date and a number: the second paragraph of the pages of the dialogs
# that take one, and of the commands that open them.
FORMULA_FORMS = {"frmFilterCriteria", "frmQuery"}
FORMULA_NOTE = ("In a condition a date is written between # signs, year first, as #2025-12-31#, or "
                "month first, as #12/31/2025#; a date in quotes, such as "
                "\"31/12/2025\", is text, which the database refuses to compare with a date. A number is "
                "written with a point before its decimals and no thousands separator, as 199000.50, "
                "whatever your language settings: 199000,50 is refused. Text goes between quotes, as "
                "Region = \"North\".")


# How a dBASE import reads the numbers of its files: the second paragraph of the pages of the
# dialogs that import them.
DBASE_NUMBERS_NOTE = {
    "frmImportISAM": "A dBASE number field is read with a point as the decimal separator, or with one comma "
        "(1,5 is 1.5); a value in it that is no number is imported as an empty value (Null), and a message "
        "after the import counts them.",
    "frmImportdBASE": "Numeric fields are read with a point as the decimal separator, or with one comma, as "
        "programs write them where the decimal separator is a comma (1,5 is 1.5), with or without decimals "
        "in the field's definition. A value of a numeric field that is no number (a letter, a grouping of "
        "thousands, a number beyond the range numbers can hold) is imported as an empty value (Null), and a "
        "message after the import says how many there were in which fields.",
}


def second_paragraph(form_name):
    """What a dialog's page (and the pages of the commands that open it) says after its purpose."""
    if form_name in FORMULA_FORMS:
        return f"<p>{html.escape(FORMULA_NOTE)}</p>\n"
    if form_name in DBASE_NUMBERS_NOTE:
        return f"<p>{html.escape(DBASE_NUMBERS_NOTE[form_name])}</p>\n"
    return ""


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
        "round-number and size tests. The results go to one new worksheet, named after the table "
        "followed by DigitalAnalysis, with the charts of the digit tests on it; no table is made, so the "
        "audit trail records nothing. While a macro is recorded, the run is recorded as a line "
        "tlm.DigitalAnalysis that repeats it.",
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
        "value, joined with And and Or); the table's tab then shows only the rows that meet it. A "
        "condition that matches no row leaves every row shown and says \u201cNo rows found\u201d.",
    "frmFormatColumns": "Sets how the grid shows the values of a column: number of decimals, thousands "
        "separators, date form and the like. The values stored in the table are not changed.",
    "frmGaps": "Finds the gaps in a sequence of numbers or dates in a column (the numbers missing "
        "between the lowest and the highest) and writes them to a new table. The whole column is checked, "
        "from its lowest value to its highest.",
    "frmHideColumns": "Chooses which columns the grid of the open table shows. Hidden columns stay in the "
        "table and come back when you tick them again.",
    "frmImportCSV": "Imports a delimited text file (commas, tabs or another separator) as a new table. The "
        "preview shows the file's first rows as they will be read; the delimiter and the header row "
        "are found for you and can be changed (a column name may hold letters of any language, "
        "W\u00e4hrung). The file's text is read as UTF-8; a file of 8-bit text that is not UTF-8 (as "
        "Windows programs write it) is read as Windows-1252, so \u20ac, \u201e \u201c and dashes stay what they "
        "were, and the line under the boxes, the preview and the table's audit trail say so. A "
        "column becomes a number column when every value in it is a number, read in the form the "
        "file shows: a value that can be read only one way decides it for the whole file, whatever "
        "its own column becomes, a decimal comma after thousands groups (32.620,19 or 7,25) or a "
        "decimal point after them (1,234.50 or 7919.37), and every number column is then read in "
        "that form (1.250 is 1250 in a file that shows decimal commas). A file that shows both "
        "forms is read column by column. A value that is no well-formed number (1,234. or 1.234,) "
        "decides nothing. The forms accounting programs write are numbers too: a minus after the "
        "number (1.250,00-), parentheses for a negative ((1,234.56)), a leading +, thousands "
        "grouped by a blank, a no-break space or an apostrophe (1 234,56 or 1'234.50), and a "
        "currency sign or code that every number of the column carries (\u20ac 1.234,56 or 1.234,56 EUR; "
        "the audit trail names it). NULL, null, N/A, n/a and #N/A among numbers are empty (Null), "
        "counted in the audit trail. Dates are read as yyyy-mm-dd, as day, month and four-digit "
        "year in your order, and in your language settings' own short form with a two-digit year "
        "(28.03.26 in German). Where nothing decides, because every number of a column reads two "
        "ways (1.250 is 1250 or 1.25), the dialog asks which form the numbers have when your "
        "language settings use a decimal comma, and the preview and the import read them as you "
        "answer; a recorded macro names the answer as the import's last argument (\"Comma\" or "
        "\"Point\"). A macro without it keeps such a column as text and says so in its message and in "
        "the table's audit trail; with a decimal point in your language settings such a column is "
        "read with a point, and that is said the same way. A column kept as text although most of "
        "its values are numbers is said too, with how many of its values are no numbers and the "
        "first of them: in the preview, when the import ends (on the error stream of an unattended "
        "run) and in the audit trail. Values with leading zeros (007) or more than 15 digits stay "
        "text.",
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
        "highest values, standard deviation, and the outliers beyond a limit you set. For a column with a "
        "fixed number of decimals (a DECIMAL column) the totals, averages and range keep that number of "
        "decimals.",
    "frmStratify": "Divides the values of a number or date column into bands (strata) and counts and "
        "totals the rows of each band. The bands can be made for you (a number of equal bands, or bands of "
        "a fixed size) or typed in, the report can be split by group, and a stratified random sample can be "
        "drawn from the bands.",
    "frmSubtotals": "Shows subtotal rows in the grid of the open table at each change of the columns you "
        "choose.",
    "frmSummarize": "Groups the rows of a table by the columns you choose and counts and totals each group "
        "into a new table, with statistics if you ask for them. The totals and averages of a decimal column "
        "keep its number of decimals: a total is the exact sum of the values, an average is rounded to the "
        "column's decimals, a half to the even digit (1234567901.005 becomes 1234567901.00). They are exact "
        "to 15 significant digits; a figure with more digits is rounded there.",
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
    20760: "Starts recording a macro: each command you run is written to it until you stop. The macro works "
           "on the database it runs on: an import recorded on this month's database fills next month's when the "
           "macro runs there.",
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
    "Finished": "Runs the command with the choices made and closes the dialog.",
    "Export": "Exports the tables ticked.",
    "Import": "Imports what was chosen.",
    "Select": "Takes the item chosen in the list.",
    "Select All": "Ticks every entry of the list.",
    "Check All": "Ticks every entry of the list.",
    "Clear": "Clears the ticks of the list.",
    "Criteria...": "Opens the criteria builder to set the condition rows must meet to be included.",
    "Fields...": "Chooses further columns to carry into the result.",
    "Stats": "Shows the statistics of the column chosen beside it.",
    "Save": "Saves what the dialog shows.",
    "Run": "Runs the item chosen in the list.",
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
    "Total": "Adds a subtotal row to the grid at each change of the Group By column, totalling the Total On "
        "column.",
    "Templates...": "Opens the list of mail-merge templates.",
    "Tables": "Opens the menu of the table commands: new, rename and remove a table.",
    "Columns": "Opens the menu of the column commands: new, edit, duplicate and remove a column.",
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
    "Create N Bands": "Asks how many bands to make, then makes that many equal bands over the range of "
        "the column's values.",
    "Create Bands": "Asks for the size of a band, then makes bands of that size over the range of the "
        "column's values.",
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
    "Write Results To Worksheet": "When ticked, the results are also written to a sheet of an Excel "
        "workbook.",
    "Write Results To Table": "When ticked, the results are written to a new table of the open database.",
    "Chart Results": "When ticked, a chart of the results is added to the worksheet.",
    "Include Statistics": "When ticked, the count, total, average, lowest and highest values of each group "
        "are added.",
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
    "Compare Rows Based On These Groups": "The key columns of each table whose values must match for two "
        "rows to be paired.",
    "Merge Rows Based On These Groups": "The key columns of each table whose values must match for two rows "
        "to be joined.",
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

# What the controls of one dialog mean there: taken before the shared tables above, so that a
# caption several dialogs share ("Save", "Clear") says what it does in this one. A key is the
# caption as the dialog shows it (a trailing ":" left off), or "Frame > Caption" where the same
# caption stands in two frames of the dialog with two meanings.
FORM_MEANING = {
    "frmAbout": {
        "Contact": "Opens the program's contact web page in the browser.",
        "Updates": "Checks whether a newer version of the program is available.",
    },
    "frmAddCalculatedColumns": {
        "Add": "Adds the new column to the open table and fills every row with the value of the formula.",
        "Column Name": "The name of the new column.",
        "Column Type": "The type of the new column: text, number, currency, date and the like.",
        "# Decs": "The number of decimal places a number column keeps.",
        "Column Formula": "The formula worked out for each row: columns in square brackets, with functions and "
            "operators. A double click opens the formula builder.",
        "Formula": "Opens the formula builder, which puts a formula together from lists of the columns, "
            "functions and operators.",
        "Load": "Reads a formula saved in a file into the formula box.",
        "Save": "Saves the formula of the formula box to a file, to load it again another time.",
        "Clear": "Empties the formula box.",
        "Recent Formulas": "The formulas used lately; choosing one puts it back in the formula box.",
    },
    "frmAdjustColumns": {
        "Select Column To Adjust": "The columns of the open table; choose the one to adjust.",
        "Adjust": "Makes the adjustment chosen to every value of the column chosen, in place. The change "
            "is made whole or not at all, and is written to the audit trail.",
        "Remove Trailing Spaces": "Removes the blanks at the end of each value.",
        "Remove Leading Spaces": "Removes the blanks at the start of each value.",
        "Remove Leading & Trailing Spaces": "Removes the blanks at both ends of each value.",
        "Remove All Spaces": "Removes every space from each value, also those between words: the ordinary "
            "space, the no-break spaces numbers are often grouped with (U+00A0, U+202F, U+2007) and the other "
            "space characters of other widths. Tabs and line breaks stay; Remove Non-Printing Characters "
            "removes those.",
        "Replace Multiple Spaces With A Single Space": "Turns each run of two or more blanks into one blank.",
        "Convert to UPPER CASE": "Changes every letter of each value to a capital.",
        "Convert to lower case": "Changes every letter of each value to a small letter.",
        "Convert to Proper Case": "Gives each word a capital first letter and small letters after it.",
        "Remove Non-Alphanumeric Characters": "Keeps only the letters A to Z and the digits of each value; "
            "blanks, punctuation and other characters are removed.",
        "Remove Non-Numeric Characters": "Keeps only the digits of each value; signs, points and every other "
            "character are removed.",
        "Remove Non-Printing Characters": "Removes tabs, line breaks and the other characters that do not print; "
            "a character the program's code page cannot hold becomes \u201c?\u201d.",
        "Replace": "Replaces what is typed in Find with what is typed in Replace With, in every value.",
        "...": "Opens the regular expression tester, to try the pattern of Find on texts of your own.",
        "Replace With": "The text put in place of what is found. It cannot be left empty (\u201cA parameter "
            "is missing\u201d). To remove text, tick Use Regular Expressions, let Find match the whole value "
            "with the part to keep in a group, and put that group in Replace With: Find ^\u00a3(.*)$ with "
            "Replace With $1 turns \u201c\u00a3125.00\u201d into \u201c125.00\u201d.",
        "Use Regular Expressions": "When ticked, Find is a regular expression and Replace With may use its "
            "groups ($1, $2 ...); when clear, both are plain text.",
        "Convert Column Type": "Changes the column to the type chosen in Convert To, with the width and "
            "decimals given, converting every value; a value that cannot be converted stops the change "
            "and leaves the column as it was, and the message names it. Converting texts to Number reads "
            "the whole column in one form, chosen from its values. Where your language settings write "
            "numbers with a decimal comma: when some value shows their form (a decimal comma, or their "
            "grouping of thousands, such as 1.465,24 or 1 465,24 with any kind of space), every value is "
            "read in it, so a German 1.465 is 1465; when the values show only a point (1.5, 2.25, as other "
            "programs write numbers), the point is read as the decimal separator, so 1.465 is 1.465. Where "
            "a column holds both, it is read in the form that reads more of its values, and the values that "
            "form cannot read stop the change. When no value decides, because every value reads both ways "
            "to different numbers (1.250 is 1250 in your settings' form and 1.25 with a point), nothing is "
            "guessed: the dialog shows one of them read both ways and asks which form the values have, "
            "1.234,5 or 1234.5 (Cancel leaves the column as it was). A recorded macro keeps the answer as "
            "the form word of its parameter, \"Number|12|3|Comma\" or \"Number|12|3|Point\", which reads "
            "the values so in every session; a macro line without the word that meets such a column stops "
            "with a message naming the values, and the column stays as it was. The message at the end says "
            "which form was read, and a message that stops the change also says how many values are not "
            "numbers in that form. Values are rounded to the decimals given. A conversion keeps every "
            "value, in its new type; the texts the column held before may stay in the database file's free "
            "room until the database is compacted (Compact Database). Every other adjustment, and Remove "
            "Column, leaves none of the old values in the file.",
        "Duplicate Column": "Adds a copy of the column chosen, values and all, under a new name.",
        "Delete Column": "Removes the column chosen from the table, after asking.",
        "Rename Column": "Gives the column chosen a new name.",
    },
    "frmAging": {
        "Date Column to Analyze": "The date column the ages are counted from.",
        "Optional Amount Column to Total": "A number column totalled in each period; \u201cNone\u201d to "
            "count the rows only.",
        "Finished": "Ages the rows and writes the periods' counts and totals where the Options say: a "
            "worksheet, a chart and a new table.",
        "Reset": "Puts the aging intervals back to 30, 60, 90 ... days.",
        "Age by Group": "When ticked, a separate report is made for each group of the grouping columns you "
            "choose.",
    },
    "frmArrangeColumns": {
        "Arrange Columns": "The columns of the grid in their order, the first at the top; choose one to "
            "move it.",
        "Move Up": "Moves the column chosen one place up, that is one place to the left in the grid.",
        "Move Down": "Moves the column chosen one place down, that is one place to the right in the grid.",
        "Move Top": "Moves the column chosen to the top, the leftmost place in the grid.",
        "Move Bottom": "Moves the column chosen to the bottom, the rightmost place in the grid.",
        "Close": "Closes the dialog; the grid keeps the new order.",
    },
    "frmBenford": {
        "Finished": "Runs the tests ticked on the column chosen and writes their results, with charts, to a "
            "new workbook.",
        "Column To Analyze": "The number column whose digits and amounts are tested; choose one.",
        "First Digit Test": "Counts how often each first digit (1 to 9) occurs and sets it beside the "
            "proportion Benford's law expects.",
        "Second Digit Test": "Does the same for the second digit (0 to 9).",
        "First 2 Digits Test": "Sets the first two digits (10 to 99) beside Benford's law; the test that best "
            "picks out amounts to look at.",
        "First 3 Digits Test": "Sets the first three digits (100 to 999) beside Benford's law.",
        "Last 2 Digits Test": "Counts the last two digits (00 to 99), which should occur about equally often; "
            "many repeats point to made-up or rounded amounts.",
        "Digital Tests > Number Duplication Test": "Lists the amounts of the column that occur most often, "
            "with how many times each occurs.",
        "Group (Subset) Tests > Number Duplication Test": "For each group, lists the amounts that occur more "
            "than once in it.",
        "Number Frequency Factor (NFF) Test": "For each group, a measure of how much its amounts repeat; a "
            "group whose amounts repeat much more than the others stands out.",
        "Round Numbers Test": "For each group, counts the round amounts (multiples of 10, 100, 1,000 ...).",
        "Relative Size Factor (RSF) Test": "For each group, the largest amount divided by the second largest; "
            "a high factor points to an amount out of line with the rest of its group.",
        "Digital Tests > Check All": "Ticks every digit test.",
        "Digital Tests > Clear": "Clears every digit test.",
        "Group (Subset) Tests > Check All": "Ticks every group test.",
        "Group (Subset) Tests > Clear": "Clears every group test.",
        "Subset Testing": "When ticked, asks for one to three grouping columns and tests each group of them "
            "apart; the group tests run only so.",
        "Minimum # of subset rows": "A group with fewer rows than this gets no report.",
    },
    "frmBrowseHtml": {
        "Copy": "Copies the page to the clipboard.",
    },
    "frmColLinks": {
        "Link Column": "The column of the table being designed whose test values are drawn from another "
            "table.",
        "To Table": "The table the values are drawn from.",
        "To Column": "The column of that table the values are drawn from.",
        "Add": "Adds the link chosen in the three lists to the current links.",
        "Remove": "Removes the link chosen from the current links.",
    },
    "frmCompare": {
        "Finished": "Compares the two tables and writes the differences where the Options say: a worksheet "
            "and a new table.",
        "Group by": "The first key column whose values must match for two rows to be paired.",
        "Then by": "A further key column that must match as well.",
        "Table1 Totals > Check All": "Ticks every number column of the first table, to total them all.",
        "Table1 Totals > Clear": "Clears the ticks of the first table's columns.",
        "Table2 Totals > Check All": "Ticks every number column of the second table, to total them all.",
        "Table2 Totals > Clear": "Clears the ticks of the second table's columns.",
    },
    "frmCreateTables": {
        "Table Definitions": "The tables of the design, each with its columns: name, type, size and how its "
            "test values are made.",
        "Create Table(s)": "Creates the tables of the design in the open database and fills them with the "
            "number of rows of test values asked for.",
        "Done": "Closes the dialog; a design not saved is asked about first.",
        "New Column": "Adds a new column to the table chosen in the design.",
        "Edit Column...": "Opens the column chosen, to change its name, type, size and how its test values "
            "are made.",
        "Duplicate Column": "Adds a copy of the column chosen to the same table.",
        "Remove Column...": "Removes the column chosen from the design, after asking.",
        "New Table": "Adds a new table to the design.",
        "Rename Table...": "Gives the table chosen in the design a new name.",
        "Remove Table...": "Removes the table chosen from the design, after asking.",
        "New TableDef...": "Starts a new, empty design.",
        "Open TableDef...": "Opens a design saved in a table definition file (*.TableDef).",
        "Save TableDef": "Saves the design to its table definition file.",
        "Save As...": "Saves the design to a new table definition file.",
        "\u2191": "Moves the row chosen one place up.",
        "\u2193": "Moves the row chosen one place down.",
        "Sample Rows To Generate": "The number of rows of test values each new table is filled with.",
    },
    "frmDuplicates": {
        "Finished": "Looks for the duplicates and writes what the option chosen asks for where the output "
            "boxes say: a worksheet and a new table.",
        "Extract Duplicates": "Writes every row whose key columns hold the same values as another row's.",
        "Remove Duplicates - Keep last": "Writes one row for each set of key values: the last row of each "
            "group of duplicates, and every row that has no duplicate.",
        "Remove Duplicates - Keep first": "Writes one row for each set of key values: the first row of each "
            "group of duplicates, and every row that has no duplicate.",
        "Extract Non Duplicates": "Writes only the rows whose key values occur once.",
        "Levenshtein Distance Fuzzy Matching": "When ticked, rows count as duplicates when their key texts "
            "are nearly the same: they differ by no more characters than the differences below allow.",
        "Minimum Difference": "With fuzzy matching, the fewest characters two key texts must differ by to be "
            "listed (0 lists exact duplicates too).",
        "Maximum Difference": "With fuzzy matching, the most characters two key texts may differ by and "
            "still count as duplicates.",
        "Maximum Matches": "With fuzzy matching, the most matches listed for any one row.",
    },
    "frmExportTables": {
        "Export": "Writes each table ticked to a file of the kind chosen, in the folder chosen. Cancel on "
            "the progress window stops within a second, also while a workbook is saved: the tables written "
            "before stay whole, the one it stopped leaves no file (an older file of that name stays as it "
            "was), and the closing message names the tables not exported.",
        "Select All": "Ticks every table of the list.",
        "Clear": "Clears the ticks of every table.",
    },
    "frmExportTablesNew": {
        "Export": "Copies each table ticked into the destination database. Cancel on the progress window "
            "stops the copy: the tables copied before stay, the one it stopped is dropped, and the closing "
            "message names the tables not exported.",
        "Select All": "Ticks every table of the list.",
        "Clear": "Clears the ticks of every table.",
    },
    "frmFilterCriteria": {
        "Finished": "Shows only the rows of the table that meet the condition. A condition the database "
            "cannot run is said in words and stays in the dialog, as typed, to be mended.",
        "Clear": "Empties the condition, to start again.",
    },
    "frmFormatColumns": {
        "Format Columns": "The columns of the grid; choose those whose format you set.",
        "Choose the format for the selected column(s)": "How the values of the columns chosen are shown: a "
            "number of decimals, thousands separators, a date form.",
        "Choose the alignment for the selected column(s)": "Whether the values of the columns chosen stand "
            "left, centred or right.",
        "Column Width": "The width of the columns chosen, in characters.",
        "Auto Size Column(s)": "Makes each column chosen as wide as its heading and its widest value shown.",
        "Close": "Closes the dialog; the grid keeps the formats set.",
    },
    "frmGaps": {
        "Finished": "Finds the gaps and writes them where the Options say: a worksheet and a new table.",
        "Preview": "Shows the gaps found in the grid of the dialog, without writing them.",
        "Start Value": "The column's lowest value, shown for information; it cannot be changed, as the whole "
            "column is checked.",
        "End Value": "The column's highest value, shown for information; it cannot be changed, as the whole "
            "column is checked.",
    },
    "frmHideColumns": {
        "Hide/UnHide Columns": "The columns of the table; the grid shows those ticked.",
        "Close": "Closes the dialog; the grid shows the columns ticked.",
    },
    "frmImportCSV": {
        "Specify the number of rows to preview": "The number of rows the preview shows (\u201cAll\u201d for "
            "the whole file).",
        "File": "The file to import, or several files (chosen together with Browse) to import or combine.",
        "Browse": "Chooses the file, or several files, to import.",
        "Import": "Imports the file as a new table, which opens when the import is done.",
        "First row contains column names": "When ticked, the first row gives the columns their names and is "
            "not imported as data; when clear, every row is imported and the columns are named F1, F2 ...",
        "Preview": "Shows the file's first rows in the grid as they will be read.",
        "Delimiter": "The character that separates the fields of a row: comma, tab, \u201c|\u201d, "
            "\u201c;\u201d, space and others.",
        "Rows": "The number of rows the preview shows (\u201cAll\u201d for the whole file).",
        "Combine but do not import selected CSV files": "With several files chosen: joins them into one file "
            "beside them and keeps it, without importing anything.",
        "Import selected CSV files into one table": "With several files chosen: joins them into one file, "
            "imports it as one table and deletes the joined file.",
    },
    "frmImportExcel": {
        "Import": "Imports each sheet ticked as a new table, with the columns ticked.",
        "Browse...": "Chooses the workbook to import from.",
        "Tables > Select All": "Ticks every sheet of the list.",
        "Tables > Clear": "Clears the ticks of every sheet.",
        "Columns > Select All": "Ticks every column of the sheet chosen.",
        "Columns > Clear": "Clears the ticks of every column of the sheet chosen.",
    },
    "frmImportISAM": {
        "Import": "Imports each table ticked as a new table, with the columns ticked.",
        "Browse...": "Chooses the file or folder to import from.",
        "Tables > Select All": "Ticks every table of the list.",
        "Tables > Clear": "Clears the ticks of every table.",
        "Columns > Select All": "Ticks every column of the table chosen.",
        "Columns > Clear": "Clears the ticks of every column of the table chosen.",
    },
    "frmImportMDB": {
        "Import": "Imports each table ticked as a new table, with the columns ticked.",
        "Browse...": "Chooses the Access database to import from.",
        "Tables > Select All": "Ticks every table of the list.",
        "Tables > Clear": "Clears the ticks of every table.",
        "Columns > Select All": "Ticks every column of the table chosen.",
        "Columns > Clear": "Clears the ticks of every column of the table chosen.",
    },
    "frmImportdBASE": {
        "Import": "Imports each file ticked as a new table, with the columns ticked.",
        "Browse...": "Chooses the folder of dBASE files to import from.",
        "Tables > Select All": "Ticks every file of the list.",
        "Tables > Clear": "Clears the ticks of every file.",
        "Columns > Select All": "Ticks every column of the file chosen.",
        "Columns > Clear": "Clears the ticks of every column of the file chosen.",
    },
    "frmImportFileFolderListings": {
        "Import": "Lists the files (or folders) and writes the listing where the Options say: a worksheet "
            "and a new table.",
        "Browse...": "Chooses the folder to list.",
        "Wildcard (eg. *.xls or *.xls, *.wks, ...)": "Which files to list: a mask such as *.xls, or several "
            "masks separated by commas; empty lists every file.",
        "Folder Names Only": "When ticked, lists one row per folder (its files counted and their sizes "
            "totalled) instead of one row per file.",
        "Include Sub Folders": "When ticked, the folders inside the folder are listed too, all the way down.",
    },
    "frmImportODBC": {
        "Select Available Tables": "The tables (and, as the Options ask, views, system tables and "
            "procedures) of the data source; tick those to import.",
        "Import": "Imports each table ticked as a new table of the open database.",
        "Data Sources...": "Opens the list of the ODBC data sources, to add or change one.",
        "Advanced...": "Lets you type the SQL statement whose rows are imported, instead of whole tables.",
        "Select All": "Ticks every table of the list.",
        "Browse": "Shows the rows of the table chosen, as the data source holds them.",
        "Clear": "Clears the ticks of every table.",
        "Show Tables": "When ticked, the list shows the data source's tables.",
        "Show Queries/Views": "When ticked, the list shows its views (queries) too.",
        "Show System Tables": "When ticked, the list shows the system tables of the database too.",
        "Show Procedures": "When ticked, the list shows its stored procedures too.",
    },
    "frmMacroEdit": {
        "Edit Macro": "The text of the macro.",
        "Tables": "The tables of the open database; a double click puts a table's name in the macro at the "
            "cursor.",
        "Status": "Where the cursor is and what the editor last did.",
        "Run": "Runs the macro as the editor shows it.",
        "Save": "Saves the macro under its name.",
        "Save As ...": "Saves the macro under a new name.",
    },
    "frmMacros": {
        "Macros": "The macros of your data folder (or the SQL scripts, from Tools > SQL Scripts); choose "
            "one to run, edit, rename or delete.",
        "Run": "Runs the macro (or SQL script) chosen in the list.",
        "Edit": "Opens the macro chosen in the editor.",
        "New": "Makes a new, empty macro and opens it in the editor.",
        "Delete": "Deletes the macro chosen, after asking.",
        "Rename": "Gives the macro chosen a new name.",
        "Close this dialog when an item is run": "When ticked, the dialog closes once the macro it ran is "
            "done; when clear, it comes back.",
        "Check All": "Ticks every macro of the list.",
        "Clear": "Clears the ticks of every macro.",
    },
    "frmMerge": {
        "Merge These Columns": "The columns of the first table; those ticked go into the result.",
        "With These From Table2": "The columns of the second table; those ticked go into the result beside "
            "them.",
        "Finished": "Joins the two tables and writes the rows asked for where the output boxes say: a "
            "worksheet and a new table.",
        "Group by": "The first key column: its values must match in both tables for two rows to be joined.",
        "Then by": "A further key column that must match as well.",
        "Merge These Columns > Check All": "Ticks every column of the first table, to carry them all over.",
        "Merge These Columns > Clear": "Clears the ticks of the first table's columns.",
        "With These From Table2 > Check All": "Ticks every column of the second table, to carry them all "
            "over.",
        "With These From Table2 > Clear": "Clears the ticks of the second table's columns.",
        "Rows in Table1 that match a row in Table2": "When ticked, the result holds each row of the first "
            "table joined with its matching rows of the second.",
        "Rows in Table1 that don't match a row in Table2": "When ticked, the result also holds the rows of "
            "the first table that match nothing; the columns from the second table are blank in them.",
        "Rows in Table2 that don't match a row in Table1": "When ticked, the result also holds the rows of "
            "the second table that match nothing; the columns from the first table are blank in them.",
        "Use Levenshtein Distance Fuzzy Matching.": "When ticked, rows are joined when their key texts are "
            "nearly the same: they differ by no more characters than the differences below allow.",
        "Minimum Difference": "With fuzzy matching, the fewest characters two key texts must differ by to "
            "be joined (0 joins exact matches too).",
        "Maximum Difference": "With fuzzy matching, the most characters two key texts may differ by and "
            "still be joined.",
        "Maximum Matches": "With fuzzy matching, the most rows of the second table joined to any one row of "
            "the first.",
        "Save As Query": "When ticked (an Access database only), the join is kept as a query that reads the "
            "two tables each time, instead of a new table.",
    },
    "frmMergeMail": {
        "Recipient Table (grid)": "The first rows of the recipient table.",
        "Merge Table (grid)": "The first rows of the line-item table.",
        "Recipient ID Fields": "The ID column of each table: a line item belongs to the recipient whose ID "
            "it holds.",
        "Data Preview": "The first rows of the merge as the document will receive them.",
        "Other Merge Fields": "Further fields of the document and the values they hold, typed here.",
        "Preview": "Shows the document filled in with the first recipient's fields.",
        "Save": "Saves the merge document with its tables and fields.",
        "Templates": "Opens the list of mail-merge templates, to open, copy, rename or delete them.",
        "Recipient ID Fields > Reset": "Clears the recipient and merge tables and every field mapping, "
            "after asking, to start the mappings again.",
        "Other Merge Fields > Reset": "Clears the values of the other merge fields, after asking; their "
            "names stay.",
        "Refresh": "Reads the tables again and shows their fields and data anew.",
    },
    "frmMergeNew": {
        "Mail Merge Template": "The template the new document starts from.",
        "Recipient ID Field": "The ID column of the recipient table.",
        "Merge Recipient ID Field": "The column of the line-item table that holds the recipient's ID.",
        "Next...": "Makes the document from the template and tables chosen and opens it in the Mail Merge "
            "window.",
    },
    "frmMergeTemplates": {
        "Merge Document Templates": "The mail-merge templates of the program and your own; choose one to "
            "work on.",
        "Select": "Takes the template chosen for the new document.",
        "Edit": "Opens the template chosen for editing.",
        "New...": "Makes a new template.",
        "Rename...": "Gives the template chosen a new name.",
        "Remove": "Deletes the template chosen, after asking.",
    },
    "frmOpenDataSource": {
        "Open Database": "The databases you can open: the working databases of your data folder, data links "
            "and ODBC data sources, and those used lately.",
        "Open": "Opens the database chosen.",
        "Properties...": "Shows the properties of the database chosen: its file, back-end and connection.",
        "Rename...": "Gives the database or data link chosen a new name.",
        "Duplicate": "Makes a copy of the database or data link chosen.",
        "Explore...": "Opens the folder of the database chosen in the desktop's file manager.",
        "Remove...": "Removes the data link chosen from the list, after asking; a database file stays.",
        "Refresh": "Reads the list of databases again.",
        "Data Sources...": "Shows where the ODBC data sources are kept, to add or change one.",
        "To Excel": "Copies the list of databases to a worksheet.",
    },
    "frmPassword": {
        "Ok": "Opens the database with the user ID and password typed.",
        "Cancel": "Leaves the database closed.",
        "User ID": "The user name the database asks for.",
        "Password": "The password of that user; it shows as dots.",
        "Save Password": "When ticked, the user ID and password are kept for this database, so it opens "
            "without asking next time.",
    },
    "frmQuery": {
        "Functions (list)": "The functions of the database; a double click adds one to the condition at the "
            "cursor.",
        "Options": "The number of rows the result is limited to when \u201cLimit # Rows To\u201d is ticked.",
        "Finished": "Runs the query and writes its rows where the Options say: a worksheet, a new table "
            "or a saved query. A condition the database cannot run is said in words and stays in the "
            "dialog, as typed, to be mended.",
        "Fields...": "Chooses the columns the result holds; without a choice it holds them all.",
        "Order...": "Chooses the columns the result is sorted by.",
        "Clear": "Empties the condition, to start again.",
        "And": "Adds \u201cAnd\u201d: both conditions must be true.",
        "Or": "Adds \u201cOr\u201d: one of the conditions or both must be true.",
        "Not": "Adds \u201cNot\u201d: the condition after it must be false.",
        "\"": "Adds a pair of double quotes at the cursor, for a text value.",
        "&": "Adds \u201c&\u201d at the cursor, which joins two texts into one.",
        "Limit # Rows To": "When ticked, the result holds no more than the number of rows typed beside it.",
        "Save As Query": "When ticked (an Access database only), the query is kept under the new name and "
            "reads its tables each time, instead of being written to a table.",
    },
    "frmRandomSample": {
        "Finished": "Draws the sample of the tab shown (or evaluates it) and writes it where the Options "
            "say: a worksheet and a new table.",
        "Book Value Column": "The column of the sample's recorded amounts.",
        "Audited Value Column": "The column of the amounts the audit found.",
        "Monetary Unit Sample Evaluation > Sampling Interval": "The sampling interval the sample was drawn "
            "with.",
        "Risk": "The risk of incorrect acceptance (beta risk) the upper error limit is worked out for.",
        "Column To Sample": "The amount column whose monetary units are sampled; larger amounts are more "
            "likely to be drawn.",
        "Monetary Unit (PPS) Sample > Sampling Interval": "The number of monetary units between two picks. "
            "The amounts are added as they are, so a negative amount (a credit note) lowers the running "
            "total: every amount at least this large is drawn only when the column holds no negative "
            "amounts, and the run says when it does. To sample debits and credits apart, filter first: "
            "the criteria [Amount] > 0 sample the debits; the credits ([Amount] < 0) are sampled from a table "
            "of their own with the amounts made positive.",
        "Monetary Unit (PPS) Sample > Calculate...": "Opens the planner that works out the sampling interval "
            "from the confidence, materiality and expected error.",
        "Random Sample > Calculate...": "Opens the planner that works out the sample size from the "
            "confidence, tolerable and expected error rates.",
        "Fixed Interval": "Picks one unit at the same place in every interval, starting from a random point.",
        "Cell Selection": "Picks one unit at a random place in each interval.",
        "Selection Method": "How the units are picked within the intervals.",
        "Sample Criteria": "The condition rows must meet to be sampled; a click opens the criteria builder.",
        "Criteria": "Opens the criteria builder to set the condition rows must meet to be sampled.",
        "# of Sample Items": "The number of rows drawn at random.",
    },
    "frmRemoveColumns": {
        "Remove Columns": "The columns of the open table; tick those to remove.",
        "Remove": "Removes the columns ticked from the open table, after asking.",
    },
    "frmRenameColumns": {
        "Rename Columns": "The columns of the open table with their names; type a new name over the one to "
            "change.",
        "Rename": "Gives the column chosen the new name typed.",
    },
    "frmSQL": {
        "Recent": "The statements run lately, newest first; choosing one puts it back in the editor.",
        "SQL Command Statements": "The SQL command words; a double click adds one at the cursor.",
        "Fields": "The columns of the table chosen; a double click adds one at the cursor (the first entry "
            "adds them all).",
        "Tables": "The tables of the database; choosing one lists its columns under Fields.",
        "Data Source": "The database or ODBC data source the statements run against.",
        "Execute": "Runs the statements of the editor; a statement that gives rows shows them in a window "
            "of its own.",
        "Open...": "Reads statements saved in a file into the editor.",
        "Save...": "Saves the statements of the editor to a file.",
        "Clear": "Empties the editor.",
        "Not": "Adds \u201cNot\u201d at the cursor: the condition after it must be false.",
        "Browse Table": "Shows the rows of the table chosen in a window of its own.",
        "Open": "Opens the database or data source chosen, so that the statements run against it.",
    },
    "frmSQLScript": {
        "SQL Script": "The text of the script: SQL statements with the script language's variables, loops "
            "and conditions.",
        "Open Script...": "Reads a script from a file into the editor.",
        "Save Script": "Saves the script to its file.",
        "Save Script As...": "Saves the script to a new file.",
        "Find...": "Finds a text in the script.",
        "Replace...": "Finds a text in the script and replaces it.",
        "Run": "Runs the script from the start, or on from where it stopped.",
        "Step": "Runs the next statement alone and stops.",
        "Toggle Break Point": "Sets or clears a break point at the statement at the cursor: a run stops "
            "before it.",
    },
    "frmSelectDate": {
        "Select": "Takes the date chosen in the calendar.",
    },
    "frmSelectField": {
        "Select Field": "The columns of the table; choose one.",
        "Select": "Takes the column chosen in the list.",
    },
    "frmSelectFields": {
        "Select Fields": "The columns of the table; tick those the command works on.",
        "Finished": "Takes the columns ticked.",
        "All": "Ticks every column.",
        "None": "Clears the tick of every column.",
    },
    "frmSelectFolder": {
        "Select Folder": "The folders; choose one.",
        "Select": "Takes the folder chosen.",
    },
    "frmSelectGroupColumns": {
        "Finished": "Takes the columns chosen, in their order.",
    },
    "frmSelectTable": {
        "List View 1": "The tables of the open database; choose one.",
        "Select": "Takes the table chosen in the list.",
    },
    "frmSort": {
        "Select Column(s) To Carry Over": "The columns of the table; those ticked go into the new table.",
        "Finished": "Sorts the table into a new table, written where the Options say.",
        "Order by": "The first column the rows are sorted by.",
        "Then By": "A further column, which sorts the rows that hold the same values in the columns "
            "before it.",
        "Then by": "A further column, which sorts the rows that hold the same values in the columns "
            "before it.",
        "Check All": "Ticks every column, to carry them all into the new table.",
        "Clear": "Clears the tick of every column.",
    },
    "frmSplitByDate": {
        "Finished": "Splits the table into one new table for each year, month, day or day of the week "
            "found in the date column.",
        "By Year": "One table for each year.",
        "By Month": "One table for each month of the year (all Januaries together, and so on).",
        "By Day": "One table for each day of the month (1 to 31).",
        "Day of Week": "One table for each day of the week.",
    },
    "frmSplitByGroup": {
        "Finished": "Splits the table into one new table for each value (or combination of values) of the "
            "columns chosen.",
    },
    "frmSplitColumn": {
        "Finished": "Adds a new column to the table for each split ticked and fills it; no new table is "
            "made.",
        "Split From Left Hand Side": "When ticked, a new column holds the first characters of each value.",
        "Split From Right Hand Side": "When ticked, a new column holds the last characters of each value.",
        "Split From Middle (leftmost = 1)": "When ticked, a new column holds the characters from a "
            "position on, counting the first character as 1.",
        "Split Column Into Words": "When ticked, each word of the value goes to a new column of its own, "
            "up to the number of words given.",
        "New Column Name": "The name of the new column (for words, the start of each new column's name).",
        "Number Of Characters": "How many characters the new column takes.",
        "Start At Character #": "The position of the first character taken (the first character is 1).",
        "Delimiter Character": "The character that separates the words.",
        "Alternate Delimiter": "A second character that separates words as well (\u201cNone\u201d for none).",
        "# of Words": "The most words split off, one new column each.",
    },
    "frmStats": {
        "Column(s) To Analyze": "The number and date columns of the table; tick those to work out.",
        "Outliers": "How far from the average, in standard deviations, a value must lie to count as an "
            "outlier.",
        "Finished": "Works out the statistics of the columns ticked and writes them where the boxes say: a "
            "worksheet and a new table.",
        "Check All": "Ticks every column of the list.",
        "Clear": "Clears the tick of every column.",
        "Extract Outliers": "When ticked, the rows whose values lie further from the average than the number "
            "of standard deviations given are written to a new table.",
        "# of standard deviations from mean": "How far from the average, in standard deviations, a value "
            "must lie to count as an outlier.",
        "Add Outlier Column (# std devs from mean)": "When ticked, a column is added to the table for each "
            "column analysed, holding how many standard deviations each value lies from the average.",
    },
    "frmStratify": {
        "Stratify": "Counts and totals the rows of each band and shows the result in the grid.",
        "Save": "Writes the stratification shown where the Options say: a worksheet, a chart and a new "
            "table.",
        "Create N equal sized bands based on actual data range": "Has the bands made for you: "
            "the number of bands typed, of equal size, from the lowest to the highest value of the column.",
        "Use a fixed band size and create the necessary # of strata": "Has the bands made for "
            "you: bands of the size typed, as many as the range of the column's values needs.",
        "Auto Increment when entering band data via the keyboard": "The step added to a band's limit to give "
            "the next band's limit as you type limits into the grid; 0 for none.",
        "Stratify by Group": "When ticked, a separate stratification is made for each group of the grouping "
            "columns you choose.",
        "Show Sample Column": "When ticked, the grid shows a column for the sample size of each band, for a "
            "stratified random sample.",
        "Sample": "Draws the stratified random sample: from each band the number of rows typed in its "
            "sample column.",
        "Column To Stratify > Stats": "Shows the statistics of the column to stratify.",
        "Column To Total > Stats": "Shows the statistics of the column to total.",
        "Reset": "Empties the band grid and the results shown, to start the bands again.",
    },
    "frmSubtotals": {
        "Group By": "The column at each change of whose value a subtotal row goes.",
        "Total On": "The number column the subtotal rows total.",
    },
    "frmSummarize": {
        "Columns to Total": "The number columns totalled in each group. The total and average of a column "
            "with a fixed number of decimals (a DECIMAL column, such as amounts after Convert to Number) keep "
            "that number of decimals: cents stay cents in the table, the worksheet and an export.",
        "Order Output By": "The column the summary's rows are sorted by.",
        "Finished": "Groups and totals the rows and writes the summary where the Options say: a worksheet "
            "and a new table.",
        "Fields...": "Chooses further columns carried into the summary beside the group columns.",
    },
    "frmTestSetDataSource": {
        "Finished": "Keeps the data source and the steps before a run for the test sets of this database.",
        "Database Path": "The database the test sets run against.",
        "Data Source > Browse...": "Chooses the database file.",
        "Run a Tallomir Macro": "When ticked, the macro named runs before the test sets do.",
        "Macro Name": "The macro run before the test sets.",
        "Before Running Tests Sets > Browse...": "Chooses the macro file.",
        "Run a System Command": "When ticked, the command typed runs before the test sets do.",
        "Command": "The command (a program with its arguments) run before the test sets.",
    },
    "frmTestSets": {
        "Tree View 1": "The test sets by category; choose one to see its page, its parameters and its last "
            "results.",
        "Grid": "The test sets of the catalog by category; tick those to add.",
        "Configurable Parameters For This Test Set": "The parameters of the test set chosen; choose one to "
            "set its value below.",
        "Folder": "The folder the parameter names.",
        "File": "The file the parameter names.",
        "List": "The values of a list parameter, one a row.",
        "CheckList": "The values a parameter may take; tick those it takes.",
        "Date": "The date the parameter holds.",
        "Text": "The text the parameter holds.",
        "Number": "The number the parameter holds.",
        "Add": "Adds the test sets ticked in the catalog to the tree.",
        "Cancel": "Closes the panel without changing anything.",
        "Enable this test set": "When ticked, the test set runs with the others; when clear, a run of its "
            "category passes over it.",
        "Folder > ...": "Chooses the folder.",
        "File > ...": "Chooses the file.",
        "Checked for YES, Cleared for NO": "The value of a yes-or-no parameter: ticked for yes.",
        "From": "The first value of the range.",
        "To": "The last value of the range.",
        "Save": "Saves the values of the test set's parameters.",
        "Run": "Saves the parameters and runs the test set chosen.",
    },
    "frmTextEditor": {
        "Editor": "The text being shown or edited.",
        "Close": "Closes the editor, keeping the text.",
        "Cancel": "Closes the editor without keeping the changes.",
    },
    "frmTopN": {
        "Finished": "Writes the items where the Options say: a worksheet and a new table.",
        "Top": "Keeps the items with the largest values.",
        "Bottom": "Keeps the items with the smallest values.",
        "# of Items": "How many items are kept (in each group, when there are groups).",
    },
    "frmOptions": {
        "Options For Tallomir For Ruvari/SQL Edition": "The commands of the ribbon and menus, as DumpMenu "
            "writes them (for developers).",
        "ADO Connection Properties": "The properties of the open connection and their values; a double "
            "click changes one that can be changed.",
        "ADO Connection Errors": "The errors the open connection has reported.",
        "Current Database": "The file or connection of the open database.",
        "Database > Open Tables In Read-only Mode": "When ticked, a database opened for the first time "
            "opens its tables without editing; each database then keeps its own setting (Current Database "
            "tab).",
        "Database > Allow Paste In Database Grids": "When ticked, a database opened for the first time lets "
            "text on the clipboard be pasted into its tables' cells.",
        "Current Database > Open Tables In Read-only Mode": "When ticked, the tables of the open database "
            "open in the grid without editing.",
        "Current Database > Allow Paste In Database Grids": "When ticked, text on the clipboard can be "
            "pasted into the cells of the open database's tables.",
        "Current Database > View Tables": "When ticked, the table list shows the tables of the open "
            "database.",
        "Database > View Tables": "When ticked, the table list shows the tables of a database opened for "
            "the first time.",
        "OK": "Keeps the settings and closes the dialog.",
        "Log to TallomirLog.txt": "When ticked, the program writes what it does to its log file, "
            "which helps find a fault.",
        "View Log": "Opens the log file.",
        "Reset Log": "Empties the log file.",
        "SQL Debug Mode": "When ticked, each SQL statement the program runs is shown in the SQL debug "
            "window.",
        "Reset Window Positions": "Forgets the saved size and place of every window, so that each opens at "
            "its first size next time.",
        "DumpMenu": "Writes the commands of the ribbon and menus to a text file (for developers).",
        "Max Locks Per File": "The most record locks an Access database may take in one transaction.",
        "Max ODBC Tables": "The most tables the program lists from an ODBC data source.",
        "Provider": "The provider of the open connection.",
        "ProgID": "The name under which the provider is registered.",
        "String": "The connection string of the open connection.",
        "Open Tables In Read-only Mode": "When ticked, tables open in the grid without editing.",
        "Allow Paste In Database Grids": "When ticked, text on the clipboard can be pasted into the cells of "
            "a table.",
        "Generate Audit Trail": "When ticked, each command that makes or changes a table writes a line to "
            "the database's audit trail.",
        "View Tables": "When ticked, the table list shows the tables of the database.",
        "Views (Queries)": "When ticked, the table list shows the views (queries) of the open database.",
        "Procedures": "When ticked, the table list shows the stored procedures of the open database.",
        "View Tallomir Internal Tables": "When ticked, the table list also shows the tables the program keeps "
            "for itself (the audit trail, the saved views and the like).",
        "Test Database Connection": "Opens a connection with the settings shown and says whether it works.",
        "Startup SQL": "An SQL statement run each time the database is opened.",
        "Default Schema Qualifier": "The schema put before table names on a server that has several.",
        "Enable Support For OLE DB Enterprise Servers": "When ticked, the Open Database dialog offers data "
            "links to database servers.",
        "Open Most Recent Database On Start": "When ticked, the database used last opens when the program "
            "starts.",
        "View Views (Queries)": "When ticked, the table list shows the views (queries) of a database opened for the first time.",
        "View Procedures": "When ticked, the table list shows the stored procedures of a database opened for the first time.",
        "Maximum # of table rows to display": "The most rows a table's grid reads and shows.",
        "Check For Updates": "When ticked, the program looks for a newer version every so many days.",
        "Check Every": "How often, in days, the program looks for a newer version.",
        "Theme": "The look of the program's windows.",
        "Variation": "The colour variation of the theme.",
        "Ribbon Style": "The colours of the ribbon.",
        "Use Ruvari 2010 Style Ribbon": "When ticked, the ribbon has the flat look of the 2010 office style.",
        "Save Ribbon State On Exit": "When ticked, the ribbon opens as it was left (minimised or not, the tab "
            "chosen).",
        "Language": "The language of the program's captions and messages.",
    },
    "frmTestSetMain": {
        "Run all configured test sets": "Opens the test-set manager and runs every test set that is "
            "configured and enabled.",
        "Configure test sets": "Opens the test-set manager, to map the tables and fields the test sets "
            "need and set their parameters.",
        "Go to the main window": "Closes this page and opens the program's main window.",
        "Close Tallomir": "Ends the program.",
        "A test set's name": "Each test set is listed by its name (with its category); the link opens it "
            "in the test-set manager.",
    },
    "frmTestSetWizard1": {
        "Change...": "Opens the Set Test Set Data Source dialog, to choose the database the test sets run "
            "against.",
        "Run all configured test sets": "Runs every test set of every category that is configured and "
            "enabled, one after another.",
        "Advanced...": "Closes the wizard and opens the test-set manager, which shows every test set with "
            "all its settings.",
        "Close": "Closes the wizard.",
        "Configure": "Opens the next step for the category of its row: its test sets, each to configure or "
            "run.",
        "Run": "Runs the configured and enabled test sets of the category of its row.",
    },
    "frmTestSetWizard2": {
        "Back to the categories": "Closes this step and goes back to the list of categories.",
        "Configure": "Opens the last step for the test set of its row: the tables and fields it needs and "
            "its parameters.",
        "Run": "Runs the test set of its row.",
    },
    "frmTestSetWizard3": {
        "Number, text, file or folder parameter": "A box for each such parameter, holding its value.",
        "Date parameter": "A box for each date parameter, holding its date.",
        "...": "Picks the date of the parameter beside it from a calendar.",
        "List parameter": "A list for each parameter that takes one of several values; choose the value.",
        "Check-list parameter": "A check box for each value such a parameter may take; tick the values it "
            "takes.",
        "Enabled": "When ticked, the test set runs with the others of its category; when clear, those runs "
            "pass over it.",
        "Previous": "Goes back to the test sets of the category without keeping the changes.",
        "Next": "Keeps the parameters and the Enabled box and goes back to the test sets of the category.",
    },
}

KIND_WORD = {
    "field": "Field",
    "choice": "List box",
    "list": "List",
    "check": "Check box",
    "option": "Option",
    "button": "Button",
    "link": "Link",
}



# The dialogs whose key pads put operators and values into an expression.
EXPRESSION_FORMS = {"frmFilterCriteria", "frmQuery", "frmSQL"}

# A tooltip in the imperative ("Perform import") read as what the control does ("Performs import").
TIP_VERBS = {"Add": "Adds", "Calculate": "Calculates", "Check": "Checks", "Copy": "Copies", "Create": "Creates",
             "Define": "Defines", "Delete": "Deletes", "Duplicate": "Duplicates", "Edit": "Edits", "Enter": "Enters",
             "Go": "Goes", "Identify": "Identifies", "Insert": "Inserts", "Load": "Loads", "Manage": "Manages",
             "Move": "Moves", "Open": "Opens", "Perform": "Performs", "Preview": "Previews", "Refresh": "Refreshes",
             "Remove": "Removes", "Rename": "Renames", "Reset": "Resets", "Save": "Saves", "Select": "Selects",
             "Show": "Shows", "Specify": "Specifies", "Split": "Splits", "Toggle": "Toggles"}


def tip_meaning(tip):
    """A tooltip as a sentence that says what the control does."""
    text = tip.rstrip(".")
    first, _, rest = text.partition(" ")
    if first in TIP_VERBS:
        text = TIP_VERBS[first] + (" " + rest if rest else "")
    return text + "."


def control_meaning(c, form_name=""):
    """What a control is for: the dialog's own entry, else the shared one for its caption, else its
    tooltip; None when nothing says what it means (the page would have to guess)."""
    kind, text, tip = c["kind"], c["text"], c.get("tip", "")
    caption = text.rstrip(":").rstrip()
    own = FORM_MEANING.get(form_name, {})
    for place in (c.get("frame", ""), c.get("tab", "")):
        if place and f"{place} > {caption}" in own:
            return own[f"{place} > {caption}"]
    if caption in own:
        return own[caption]
    if text in own:
        return own[text]
    if kind == "button" and text in BUTTON_MEANING:
        return BUTTON_MEANING[text]
    if kind == "button" and form_name in EXPRESSION_FORMS and not re.search(r"[A-Za-z]", text):
        return f"Adds \u201c{text}\u201d to the expression at the cursor" + (f": {tip.rstrip('.').lower()}." if tip else ".")
    if kind == "button" and form_name in EXPRESSION_FORMS and text in {"And", "Or", "Not"}:
        return f"Adds \u201c{text}\u201d to the expression at the cursor."
    if caption in FIELD_MEANING:
        return FIELD_MEANING[caption]
    if tip:
        return tip_meaning(tip)
    return None


# The controls that nothing gives a meaning to, as (form, caption): main() refuses to write pages
# that would leave them unexplained.
MISSING = []


def meaning_of(c, form_name):
    text = control_meaning(c, form_name)
    if text is None:
        MISSING.append((form_name, c["text"]))
        return ""
    return text


def is_caption(c, form_name):
    """A label that names no field the page explains: a note of the dialog, listed as it reads."""
    return c["kind"] == "label" and control_meaning(c, form_name) is None


def dialog_section(form, title, form_name):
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
            labels = [c for c in items if is_caption(c, form_name)]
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
                key = (c["kind"], c["text"].rstrip(":").rstrip())
                if key in seen:
                    continue
                seen.add(key)
                note = f" <span class=\"kind\">({KIND_WORD[c['kind']]})</span>" if c["kind"] in KIND_WORD else ""
                out.append(f"<dt>{html.escape(c['text'])}{note}</dt>"
                           f"<dd>{html.escape(meaning_of(c, form_name))}</dd>\n")
            out.append("</dl>\n")
    if buttons:
        out.append("<h4>Buttons</h4>\n<dl>\n")
        seen = set()
        for c in buttons:
            if c["text"] in seen:
                continue
            seen.add(c["text"])
            out.append(f"<dt>{html.escape(c['text'])}</dt><dd>{html.escape(meaning_of(c, form_name))}</dd>\n")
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


# The test-set start page and the wizard's three steps are web pages written from templates of the
# program's data folder ("TestSetWizard1.html" for frmTestSetWizard1); the test that walks the
# dialogs sees only their web view. Their links, buttons and check boxes are read from the templates.
PAGE_TEMPLATES = ROOT / "data/data"
WEB_PAGE_FORMS = ["frmTestSetMain", "frmTestSetWizard1", "frmTestSetWizard2", "frmTestSetWizard3"]

# A link whose caption the page fills in, by its placeholder.
PLACEHOLDER_CAPTIONS = {"%SetName%": "A test set's name"}

# What a test set's parameter form (written by the program into the third step) holds: one field of
# the parameter's kind for each parameter.
PARAMETER_CONTROLS = [
    {"kind": "field", "text": "Number, text, file or folder parameter", "frame": "Parameters"},
    {"kind": "field", "text": "Date parameter", "frame": "Parameters"},
    {"kind": "button", "text": "...", "frame": "Parameters"},
    {"kind": "choice", "text": "List parameter", "frame": "Parameters"},
    {"kind": "check", "text": "Check-list parameter", "frame": "Parameters"},
]


def web_page_controls(form_name):
    """The links, buttons and check boxes of the page template of form_name, in the order they
    stand; none when the form shows no such page."""
    template = PAGE_TEMPLATES / (form_name[3:] + ".html")
    if form_name not in WEB_PAGE_FORMS or not template.exists():
        return []
    text = template.read_text(encoding="utf-8")
    found = []
    pattern = (r'<a href="(?:tl|sv)\.[^"]*">([^<]*)</a>|<input type=submit[^>]*value="([^"]*)"'
               r'|<input type=checkbox[^>]*>\s*([^<]*)')
    for m in re.finditer(pattern, text):
        link, button, check = m.groups()
        if link is not None:
            found.append({"kind": "link", "text": PLACEHOLDER_CAPTIONS.get(link, link), "frame": "On the page"})
        elif button is not None:
            found.append({"kind": "button", "text": button})
        else:
            found.append({"kind": "check", "text": re.sub(r"%\w+%", "", check).strip(), "frame": "On the page"})
    if form_name == "frmTestSetWizard3":
        found[:0] = PARAMETER_CONTROLS
    unique = []
    for c in found:
        if (c["kind"], c["text"]) not in [(u["kind"], u["text"]) for u in unique]:
            unique.append(c)
    return unique


def read_forms():
    forms = {f["name"]: f for f in json.loads(CONTROLS.read_text(encoding="utf-8"))}
    for name in WEB_PAGE_FORMS:
        if name in forms:
            forms[name]["controls"] = forms[name]["controls"] + web_page_controls(name)
    return forms


# The titles of the wizard's steps, whose windows are titled by number only.
STEP_TITLES = {
    "frmTestSetWizard1": "Test Set Wizard: Categories",
    "frmTestSetWizard2": "Test Set Wizard: Test Sets of a Category",
    "frmTestSetWizard3": "Test Set Wizard: One Test Set",
}


def form_title(name, form, captions):
    if name in STEP_TITLES:
        return STEP_TITLES[name]
    title = form["title"]
    if title and title not in {"Import", "Editor", "Browse"} and not re.search(r"\d$", title):
        return title
    for cid in FORM_COMMANDS.get(name, []):
        if cid in captions:
            return plain(captions[cid])
    return title or name


def form_page(name, form, captions, places):
    title = form_title(name, form, captions)
    lines = [f"<p>{html.escape(PURPOSE.get(name, title + '.'))}</p>\n", second_paragraph(name)]
    opened_by = [cid for cid in FORM_COMMANDS.get(name, []) if cid in captions]
    if opened_by:
        links = ", ".join(f"<a href=\"{cid}.html\">{html.escape(places[cid])} &gt; {html.escape(plain(captions[cid]))}</a>"
                          for cid in opened_by)
        lines.append(f"<p>Opened by {links}.</p>\n")
        if all(c in DEVELOPMENT_RUN_COMMANDS for c in opened_by):
            lines.append(development_note(opened_by))
    if name in DEVELOPMENT_RUN_DIALOGS:
        lines.append(f"<p>{html.escape(DEVELOPMENT_RUN_DIALOGS[name])}</p>\n")
    if name in SCRIPT_LANGUAGE_LINKED:
        lines.append(SCRIPT_LANGUAGE_LINK)
    lines.append(dialog_section(form, title, name))
    return page(title, "".join(lines))


# The page of the SQL script language (".tlSQL"), linked from the SQL script window's pages. Every
# <pre class="script"> on it is a whole script that a test of the program parses and runs on a
# database with the table Invoices (Id, Customer, Amount); keep them so.
SCRIPT_LANGUAGE_PAGE = "SQLScriptLanguage.html"
SCRIPT_LANGUAGE_TITLE = "The SQL script language"
SCRIPT_LANGUAGE_BODY = """<p>An SQL script (a file ending in ".tlSQL") is a list of lines that the program runs one after
another on the open database: blocks of SQL statements, message boxes, labels and jumps, subs,
conditions and loops. Each line starts with its keyword (upper or lower case alike); blanks at the
start of a line do not count, so blocks can be indented. A line starting with # is a comment, and so
is an empty line. A line that ends with a blank and two backslashes (\\) goes on on the next line.</p>

<h2>Blocks of SQL</h2>
<p>The statements between a line <b>sql</b> and a line <b>endsql</b> run in order. A statement may
take several lines and ends with a semicolon; the last one needs none. When a statement fails, the
script asks whether to cancel: Yes stops the script, No goes on with the next statement.</p>
<pre class="script">
# Keep the large invoices in a table of their own
sql
select * into BigInvoices
  from Invoices
  where Amount &gt; 1000;
update BigInvoices set Customer = Trim(Customer)
endsql
</pre>
<p>The SQL is that of the program's queries. A new table is made with <b>SELECT ... INTO</b>, as
above: the form CREATE TABLE ... AS SELECT that other databases know is refused with the message
Expected "(" but found "as", because CREATE TABLE here wants its column list in brackets.</p>
<pre class="script">
sql
create table Customers (Name text(50), Total double);
insert into Customers select Customer, Sum(Amount) from Invoices group by Customer
endsql
</pre>

<h2>Looking at a result: sql browse</h2>
<p>A block opened with <b>sql browse</b> shows the rows of its first statement in a window of their
own, and the script goes on at once.</p>
<pre class="script">
sql browse
select Customer, Count(*) as Invoices, Sum(Amount) as Total from Invoices group by Customer
endsql
</pre>

<h2>Messages</h2>
<p><b>msgbox</b> shows its text in a message box and waits for OK.</p>
<pre class="script">
msgbox "The invoices are ready to be checked."
</pre>

<h2>Labels, jumps and subs</h2>
<p><b>label</b> names a place in the script and <b>goto</b> jumps to it, forward or back.
<b>sub</b> ... <b>end sub</b> is a part of the script that <b>call</b> runs, coming back to the line after
the call; <b>return</b> comes back early. <b>end</b> alone ends the script (or, inside a sub, comes
back from it).</p>
<pre class="script">
call Tidy
goto Report
msgbox "This line is jumped over."
label Report
sql browse
select * from Invoices where Amount is null
endsql
end

sub Tidy
  sql
  update Invoices set Customer = Trim(Customer)
  endsql
end sub
</pre>

<h2>Conditions and loops</h2>
<p><b>if</b> ... <b>else</b> ... <b>end if</b> and <b>while</b> ... <b>wend</b> (or <b>end while</b>) take
a condition written as an SQL expression, which may hold a query in brackets. It holds when its value
is neither empty (Null) nor 0. <b>exit</b> leaves the loop it is in. A condition that cannot be worked
out stops the script at its line.</p>
<pre class="script">
if (select count(*) from Invoices where Amount &lt; 0) &gt; 0
  msgbox "There are credit notes among the invoices."
else
  msgbox "No credit notes."
end if

sql
create table Numbers (N integer)
endsql
while (select count(*) from Numbers) &lt; 5
  sql
  insert into Numbers values ((select count(*) from Numbers) + 1)
  endsql
wend
</pre>

<h2>Another database: use</h2>
<p><b>use</b> and the path of a database file (or a connection string) runs the rest of the script on
that database; <b>use</b> alone goes back to the open database.</p>

<h2>Ending the program: quit</h2>
<p><b>quit</b> ends the script. When the script was started from Tools &gt; Macros or from the command
line, the program then closes as well, so a script can run unattended.</p>
<pre class="script">
sql
select * into InvoicesCopy from Invoices
endsql
quit
</pre>

<h2>Keywords</h2>
<dl>
<dt>sql, sql browse, endsql</dt><dd>A block of SQL statements; browse shows the first one's rows.</dd>
<dt>msgbox "text"</dt><dd>Shows the text.</dd>
<dt>label name, goto name</dt><dd>A place in the script, and a jump to it.</dd>
<dt>sub name, end sub, call name, return</dt><dd>A part of the script run by call.</dd>
<dt>if condition, else, end if</dt><dd>Lines run only when the condition holds (or does not).</dd>
<dt>while condition, wend, exit</dt><dd>Lines run again while the condition holds.</dd>
<dt>use database</dt><dd>Runs the rest on another database.</dd>
<dt>end, quit</dt><dd>Ends the script; quit also closes the program after a script started from the macros or the command line.</dd>
<dt># text</dt><dd>A comment.</dd>
</dl>
"""
SCRIPT_LANGUAGE_LINK = (f"<p>The script language, with examples: <a href=\"{SCRIPT_LANGUAGE_PAGE}\">"
                        f"{html.escape(SCRIPT_LANGUAGE_TITLE)}</a>.</p>\n")
# The pages that link to it: the SQL script window's and its command's.
SCRIPT_LANGUAGE_LINKED = {"frmSQLScript", 20765}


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

    pages = {}
    written = 0
    for cid, action, item, caption in commands:
        same_as = by_item.get(item) if cid < 20205 and item else None
        form_name = form_of.get(cid)
        text = topic(cid, caption, place_of(cid), same_as, form_name, forms.get(form_name), captions, places)
        pages[f"{cid}.html"] = text
        written += 1
    for form_name, form in forms.items():
        pages[f"{form_name}.html"] = form_page(form_name, form, captions, places)
    items = "".join(f"<li><a href=\"{cid}.html\">{html.escape(captions[cid])}</a></li>\n" for cid in IMPORT_IDS)
    body = ("<p>Data comes into the open database from Excel workbooks, delimited text files, other "
            "Access databases, ODBC data sources and listings of files and folders. Each import asks "
            "for its source, then for the name of the new table, which opens when the import is "
            "done.</p>\n<ul>\n" + items + "</ul>\n")
    pages["1048.html"] = page("Importing data", body)
    pages[SCRIPT_LANGUAGE_PAGE] = page(SCRIPT_LANGUAGE_TITLE, SCRIPT_LANGUAGE_BODY, EXAMPLE_STYLE)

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
    sections.append("<h2>Topics</h2>\n<ul>\n<li><a href=\"1048.html\">Importing data</a></li>\n"
                    f"<li><a href=\"{SCRIPT_LANGUAGE_PAGE}\">{html.escape(SCRIPT_LANGUAGE_TITLE)}</a></li>\n</ul>\n")
    dialogs = sorted(((form_title(n, f, captions), n) for n, f in forms.items()), key=lambda e: e[0].lower())
    lis = "".join(f"<li><a href=\"{n}.html\">{html.escape(t)}</a></li>\n" for t, n in dialogs)
    sections.append(f"<h2>Dialogs</h2>\n<ul>\n{lis}</ul>\n")
    pages["contents.html"] = page("Contents", "".join(sections))

    # The index: every command by its name (a name shared by several places once per place).
    entries = {(plain(caption), place_of(cid)): cid for cid, _, _, caption in reversed(commands) if plain(caption)}
    entries[("Importing data", "Topics")] = 1048
    entries[(SCRIPT_LANGUAGE_TITLE, "Topics")] = SCRIPT_LANGUAGE_PAGE[:-len(".html")]
    for form_name, form in forms.items():
        entries[(form_title(form_name, form, captions), "dialog")] = form_name
    lis = "".join(f"<li><a href=\"{cid}.html\">{html.escape(name)}</a> ({html.escape(place)})</li>\n"
                  for (name, place), cid in sorted(entries.items(), key=lambda e: (e[0][0].lower(), e[0][1])))
    pages["index.html"] = page("Index", f"<ul>\n{lis}</ul>\n")
    if MISSING:
        for form_name, caption in dict.fromkeys(MISSING):
            print(f"{form_name}: no meaning for \u201c{caption}\u201d; add it to FORM_MEANING", file=sys.stderr)
        sys.exit(1)
    if "--check" in sys.argv[1:]:
        stale = [name for name, text in pages.items()
                 if not (HELP / name).is_file() or (HELP / name).read_text(encoding="utf-8") != text]
        for name in stale:
            print(f"{HELP / name} is not what scripts/make-help-pages.py writes: change the script's tables "
                  "and run it", file=sys.stderr)
        sys.exit(1 if stale else 0)
    for name, text in pages.items():
        (HELP / name).write_text(text, encoding="utf-8")
    print(f"{written} command pages, {len(forms)} dialog pages, 1048.html, {SCRIPT_LANGUAGE_PAGE}, contents.html and "
          f"index.html written to {HELP}")


if __name__ == "__main__":
    main()
