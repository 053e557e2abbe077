#pragma once
// Small stateless file-system helpers every subsystem uses: building and splitting paths, testing
// for files and folders, reading whole text files into line arrays, finding a free file name and
// cleaning the temporary folder.
//
// None of them raises or shows a message: a failing file-system call gives the neutral result
// (false, 0 or an empty text). Path characters compare exactly, letter case included.
// Helpers that split or join take the separator as a parameter; it defaults to "/".

#include <QString>

#include <cstdint>
#include <vector>

#include "shared/Variant.h"

namespace tl {

// ---- Path building and splitting (pure text operations) ----

// part1 and part2 joined by exactly one separator. An empty part1 still puts the separator in
// front of part2 (callers rely on that to build rooted paths).
QString JoinPath(const QString& part1, const QString& part2, const QString& separator = QStringLiteral("/"));

// The text without its last character; empty stays empty. Used to drop the trailing "," of lists
// built in loops.
QString DropLastChar(const QString& text);

// Removes CR LF pairs from the end until at most one is left.
QString TrimTrailingBlankLines(const QString& text);

// The text after the last separator; the whole text when it has none, or ends with the separator
// or ":".
QString FileNamePart(const QString& path, const QString& separator = QStringLiteral("/"));

// FileNamePart cut before its first "." unless that dot is the first character (".profile" stays).
QString FileBaseName(const QString& path, const QString& separator = QStringLiteral("/"));

// From the last "." of the whole path (folders included) to the end, the dot included; empty when
// the path holds no dot.
QString FileExtension(const QString& path);

// The folder of path with its trailing separator, empty when there is none. A connection string
// has no folder of its own: its files live in the folder DataFolderName (ConnectionReference.h)
// names inside UserDataFolder.
QString FolderPart(const QString& path, const QString& separator = QStringLiteral("/"));

// Folder level: the number of separators minus one, never below 0; a leading doubled separator
// (network path) counts once.
int PathDepth(const QString& path, const QString& separator = QStringLiteral("/"));

// "Tallomir For Ruvari" inside the user's documents folder, no trailing separator; the bare name
// when the documents folder is unknown. Only names the folder; start-up creates it.
QString UserDataFolder();
// Macros live in the user data folder itself.
QString MacroFolder();

// ---- Tests and simple file operations ----

bool FileExists(const QString& path);    // false for empty paths and for folders
bool FolderExists(const QString& path);  // false for files
// Length in bytes; 0 when it cannot be read. Lengths past the 32-bit range read as INT32_MAX.
int32_t FileLength(const QString& path);
// Deletes the file, or every file in its folder matching a name pattern with "*" and "?" (a
// trailing ".*" also matches names without a dot). Every error is ignored.
void DeleteFile(const QString& pathOrPattern);
// Creates the folder and any missing parents; false on any error, an existing folder included.
bool CreateFolder(const QString& path);
// Creates MacroFolder (errors ignored), then creates or empties the file: true when that worked.
bool CanCreateFile(const QString& path);
// Copies source to target only when no file exists at target; false when target exists or the
// copy failed.
bool CopyFileIfMissing(const QString& source, const QString& target);
// Makes path a file only its owner reads and writes (0600), before a secret (a password a
// database reopens with) is written into it: a missing file is made empty with that mode (its
// folder too), an existing one is narrowed. The safe writes keep the mode of the file they
// replace. False when the file could not be made or narrowed.
bool MakeOwnerOnlyFile(const QString& path);
// When the file at path (an odbc.ini) holds a password (a "Password" or "PWD" key with a value) and
// other users of the machine can read it (its group's or everyone's read bit), what to tell its
// owner, with the command that mends it (the password itself never in it):
//   "The file ~/.odbc.ini holds a password and other users of this machine can read it; to make it
//    yours alone: chmod 600 ~/.odbc.ini"
// (a path under the home folder shown from "~/", quoted for the shell where it needs it); empty
// otherwise, and when the file cannot be read.
QString OpenPasswordFileText(const QString& path);

// ---- Reading whole files ----
// Lines end at CR, CR LF or LF; the last line needs no terminator.

// Reads up to maxLines lines into lines[1], lines[2], ... and returns how many were read; 0 when
// the file cannot be opened. lines[0] is left alone; the vector grows when it has less room than
// the lines read need.
int ReadFileLines(const QString& path, std::vector<QString>& lines, int maxLines);

// Every line in an array indexed 1..n (an empty array 1..0 for a file with no lines); the empty
// text when the file cannot be opened.
Variant ReadFileArray(const QString& path);

// ---- Names and clean-up ----

// path itself when no file exists there; otherwise the first free name of the form
// folder/name(n).ext, n = 1, 2, ... The extension runs from the first dot of the file name, and a
// trailing "(...)" of the name is dropped first, so report(1).xls leads to report(2).xls.
QString UniqueFileName(const QString& path, const QString& separator = QStringLiteral("/"));

// Deletes the program's temporary files and work files from TempFolder; errors are ignored, so a
// file in use simply stays. Nothing is deleted while another copy of the program runs on the
// same folder (each copy holds a lock under its "instances" folder from its first call).
void DeleteTempFiles();

}  // namespace tl
