#pragma once
// src/importexport (tl_importexport, engines, no widgets): delimited text into tables and the
// joining of delimited files (here), file and folder listings (FileListings.h), the drive and
// folder enumerator scripts create with CreateObject (clsFileSystem.h), the import of a table from
// any source the data layer opens (ImportODBC.h; dBASE folders through DbaseProvider.h) and the
// exports to files, another database and SQL scripts (ExportTables.h; a workbook is streamed
// through libxlsxwriter with the file's other sheets kept). The delimited-text reader
// itself is the data layer's (data/ado/DelimitedText.h). ui/ (tl_importexport_ui) holds the
// import and export dialogs and the ODBC log-in window.
//
// Delimited text files into tables of the open database: the detector that proposes a
// delimiter and a header from a file's first line, the import of one file into a new table, the
// joining of several files into one, and the lines a recording writes for them.
//
// The receiving database is never written into a statement: the open working database takes the
// table itself; another working database file is attached under a bound path for the copy and
// detached afterwards; anything else (a server, a file that is no working database) is refused.
//
// User-interface thread only; the status window shows the progress and its Cancel stops a run.

#include "data/ado/Ado.h"
#include "data/ado/DelimitedText.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tl {

// Whether one field of a first line can be a column name: a letter first (of any script), then
// letters, digits, blanks and "_".
bool IsHeaderFieldName(const QString& text);

// Reads at most 8000 bytes of the file and proposes the delimiter ("Tab", "|", ";" or "Comma")
// and the header flag (1 or 0) of its first line. False, with both outputs untouched, when the
// file cannot be read, has no line end in the sample (message 580) or an empty first line.
bool DetectDelimiterAndHeader(const QString& path, int& header, QString& delimiter);

// How the text of the file's first 64 KiB reads: "UTF-8", or "Windows-1252" for 8-bit text that
// is not UTF-8 (a character cut at the end of the sample is no sign of it); empty when the file
// cannot be read. The survey of the whole file decides the import (data/ado/DelimitedText.h).
QString DelimitedFileEncodingOf(const QString& path);

// Whether the file holds no rows: nothing but a byte-order mark and line ends (an empty file too).
bool DelimitedFileHoldsNoRows(const QString& path);

// Imports one delimited file into a new table named after the file (svUniqueTableName) of the
// database `IntoFile` names: the open one when it is empty or the open database's file. The file's
// section of schema.ini is written first. Unless bNoRegister, the table is filed in the current
// folder and recorded in the audit trail ("CSV Import Source = " + the path, exactly as given).
// A table put into another database file is recorded in that database's own audit trail (it is
// taken out again, False, when its row cannot be written there), is filed nowhere, and the closing
// message names the database where it went (its shown text, never a password); a failure there
// names that database too. ResultTableName names the new table. False with
// LastErrorText / LastErrorNumber on a failure or a cancel; nothing is left then. A file that
// holds no rows (DelimitedFileHoldsNoRows) makes no table: "The file '<path>' holds no rows; no
// table was made."
//
// Numbers are read in the form the file shows (data/ado/DelimitedText.h). A column whose every
// number reads two ways ("1.250") is read in the form numberForm names ("Comma" or "Point", any
// letter case; another word is refused); without it a point session reads it with a point, and a
// comma session asks forms->ask where there is one, else keeps the column as text and says so in
// the closing message (the error stream of an unattended run) and in the table's audit line; the
// point session's reading is said the same way, and so is a column kept as text though most of
// its values are numbers (ImportSurveyNote). The audit line also says ImportReadNote.
// forms (optional) receives the undecided columns and the form they were read in.
bool ImportCSVTableEngine(const std::shared_ptr<ado::Connection>& connection, const QString& IntoFile,
                          const QString& csvFile, const QString& delimiter, bool bHeader, bool bNoRegister,
                          const QString& numberForm = QString(), ado::DelimitedNumberForms* forms = nullptr);

// The question about a file's undecided columns, each with its first texts and the first read
// both ways in the session's form: `borg: every number reads two ways ("1.250", "2.500",
// "10.125"): "1.250" is 1250 with a decimal comma (1.234,5) or 1,25 with a decimal point
// (1,234.5).` and the question which form the file's numbers have.
QString UndecidedImportQuestion(const std::vector<ado::UndecidedNumberColumn>& columns);
// The note of the columns an import kept as text because nothing decided their numbers' form,
// or read with a point in a point session for that reason, naming the form words that read them;
// empty when there is none.
QString UndecidedImportNote(const std::vector<ado::UndecidedNumberColumn>& columns);
// The note of the columns kept as text though most of their values are numbers: each one's name,
// how many of its values are no numbers and the first few of them. Empty when there is none.
QString TextKeptImportNote(const std::vector<ado::TextKeptColumn>& columns);
// What an import says when it ends (and an unattended run writes on its error stream): the two
// notes above. Empty for a file without either.
QString ImportSurveyNote(const ado::DelimitedNumberForms& found);
// What the table's audit line says besides: the encoding of an 8-bit file, the currency every
// number of a column carried, the placeholders read as Null. Empty when there is none of them.
QString ImportReadNote(const ado::DelimitedNumberForms& found);

// The closing message of an import whose file had rows with fewer fields, NUL bytes or a quote
// left open at its end (the import shows it as it hides its status window); empty for a file
// without any of them.
QString DelimitedImportNotesText(const QString& csvFile, long long rows, const ado::DelimitedCopyNotes& notes);

// Joins files[1..count] (element 0 is not read) into OutputFile line by line; with bHeader the
// first line of every file after the first is dropped. Lines of any length; empty lines are left
// out; each line is written followed by CR LF with its bytes unchanged. The joined file is
// written in full or not at all: on a failure (an input that cannot be opened or read, an output
// that is one of the inputs: each shown as "Can't open " + the path; an output that cannot be
// written: its reason in words, such as a full disk, shared/WorkFile.h) or a cancel, False and
// OutputFile is not there (any earlier file of that name is left as it was).
bool AppendCSVFilesEngine(const QString& OutputFile, const std::vector<QString>& files, int count, bool bHeader);

// Copies the lines of one open input file to the output (skipping its first line when
// bSkipFirst), with the status message every 1000 lines; returns the number of reads; sets
// failed on a read error or a write error, cancelled on a cancel.
struct LineCopyResult {
  long long reads = 0;
  bool failed = false;
  bool writeFailed = false;  // the failure was the joined file's
  bool cancelled = false;
};

// The file list of the import dialog's file box: "folder;name;name;..." gives the full paths in
// order (an empty result for a text without ";", which is one path).
QStringList ParseFileList(const QString& text);
// The joined file of a list: the first file's path with its extension replaced by "_.csv", or,
// when that is one of the listed files, the first of "_1.csv", "_2.csv" ... that is none.
QString JoinedFileName(const QStringList& files);

// The recorded lines of an import and of a joining.
// The import's line names numberForm (the form the undecided numbers were read in) as a fifth
// argument when it is not empty. Its database is written as RecordedImportDatabase gives it.
QStringList ImportCSVTableMacroLines(const QString& database, const QString& file, const QString& delimiter, bool bHeader,
                                     const QString& numberForm = QString());
// The database a recorded import names: "" (the database the macro runs on) for the open
// database, so that a macro recorded on one month's database and run on the next fills the next;
// another database's file as it is (an older line naming a file still imports into that file).
QString RecordedImportDatabase(const std::shared_ptr<ado::Connection>& connection, const QString& IntoFile);
QStringList AppendCSVFilesMacroLines(const QString& joined, const QStringList& files, bool bHeader);
QStringList EraseFileMacroLines(const QString& file);

}  // namespace tl
