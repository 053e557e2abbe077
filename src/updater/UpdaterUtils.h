#pragma once
// The updater's small services: splitting a line into a fixed table of fields, path pieces,
// folder creation, a file test and the folders the script's macros name.
//
// Paths from an update script may be written with "\" (cabinets are made for Windows too) or
// "/": every routine here takes both as a separator, and what it hands to the file system uses
// "/".

#include <QString>

#include <array>

namespace tl::updater {

// Fields 1 to 8 of a split line; element 0 holds how many were filled, as decimal digits.
using FieldTable = std::array<QString, 9>;

// Splits text on delimiter (its first character is skipped after each field) into fields 1 to
// largest (at most 8). Fields past largest are ignored, never written. A trailing delimiter opens
// no empty field. text ends up holding the last field read.
void SplitFields(QString& text, FieldTable& fields, int& largest, const QString& delimiter = QStringLiteral(","));

// text followed by separator unless it already ends with "\" or "/"; "" gives the separator.
QString AddBackslash(const QString& text, const QString& separator = QStringLiteral("/"));

// The folder part (up to and including the last "\" or "/") and the name part of path.
void SplitPath(const QString& path, QString& folder, QString& name);

// Creates the folder and every missing folder above it. True when the folder exists at the end.
// An empty path gives false; one trailing separator is removed from path.
bool MakePath(QString& path);

// True when path names an existing file that is not a folder; never an error.
bool FileExists(const QString& path);

// The folders the script macros "$win$" and "$winsys$" stand for. This platform has no Windows
// folders, and an update must not write outside the program folder: they are folders inside the
// target folder, "win" and "winsys" (no trailing separator).
QString WindowsFolder(const QString& targetFolder);
QString SystemFolder(const QString& targetFolder);

// The user's documents folder followed by "/", or empty when the platform names none.
QString MyDocumentsFolder();

// A path as the file system takes it: "\" becomes "/".
QString LocalPath(const QString& path);

// path made absolute (relative to base when it is relative) and cleaned of "." and ".." parts.
QString CleanAbsolute(const QString& path, const QString& base);

// True when path (cleaned, absolute) is folder itself or lies below it.
bool IsInsideFolder(const QString& path, const QString& folder);

// Gives a freshly written file the permissions it needs: those of the file it replaces, else
// executable (0755 less the umask) when it is a program (ELF or "#!"), else 0644 less the umask.
void ApplyInstallMode(const QString& newFile, const QString& replacedFile);

}  // namespace tl::updater
