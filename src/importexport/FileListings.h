#pragma once
// File and folder listings as a new table of the open database: one row per folder visited and
// per matching file (the file listing), or one row per folder with its counts and sizes (the
// folder summary). Paths are written with "/": Path is the folder part of the item's full path,
// ending in "/", and the depth (FolderLevel, Level) is the number of "/" in it minus 1.
//
// The disk is read with statx without following links: a symbolic link is listed as the link
// (Alias 1), never entered, so a link loop ends nowhere. DateCreated is the birth time where the
// file system keeps it, else Null. ReadOnly = not writable by this user, Hidden = a name that
// starts with ".", Directory = a folder; System, Archive and Compressed are always 0; Normal is 1
// when none of the others is. Type is the description of the name's MIME type.
//
// Masks: a regular expression between two "/", else wildcards ("*", "?") where "," and ";"
// separate several; letter case is ignored, and a name without "." is tested with one appended.
//
// Rows go to the table as they are found, inside one transaction; the table is built under a work
// name and takes its own name only once whole, so a cancel or a failure leaves no table behind.
//
// User-interface thread only; the status window's Cancel stops the scan.

#include "data/ado/Ado.h"

#include <QRegularExpression>
#include <QString>

#include <memory>
#include <vector>

namespace tl {

// The mask's expressions (one per wildcard part, or the one regular expression).
std::vector<QRegularExpression> CompileMask(const QString& mask);
bool MatchesMask(const QString& name, const std::vector<QRegularExpression>& regex);

// Size in whole mebibytes, halves to the even neighbour.
long long SizeInMebibytes(double bytes);

// Lists basePath into a new table "FileAndFolderListings" (made unique). bXLS copies it to a
// worksheet, bTable keeps it (filed, recorded in the audit trail, named in ResultTableName),
// else it is dropped. False when the base folder cannot be opened, the table cannot be made,
// the rows cannot be saved, or the run was cancelled; no table remains then.
bool ImportFileAndFolderListings(const std::shared_ptr<ado::Connection>& conn, const QString& basePath,
                                 const QString& mask, bool bFoldersOnly, bool bIncludeSubFolders, bool bXLS, bool bTable);

}  // namespace tl
