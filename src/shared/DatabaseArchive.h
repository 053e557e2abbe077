#pragma once
// Database archives: a working database, its attached documents and the archive manifest packed
// into one cabinet file (".cab"), listed and unpacked again. The database workspace chooses what
// goes in and writes the manifest; the archive dialog shows a listing and unpacks it.
//
// The listing keeps the layout the archive dialog and the workspace were written against: one
// text per file, "date time|size|name", with the date and time in the cabinet listing's fixed
// 20-character form "mm-dd-yyyy hh:mm:ssa" (12-hour clock, "a" or "p", the hour padded with a
// blank), the size in plain digits.
//
// Safety: making an archive never writes over the database or any other file it is to hold, and
// replaces an older archive only once the new one is complete; unpacking never writes outside the
// chosen folder, leaves it untouched when the cabinet cannot be read, and asks before it replaces
// files already there. Failures reach the user through ShowMessage.

#include <QString>

#include <vector>

#include "shared/Variant.h"

namespace tl {

// "TallomirArchive.txt": the manifest the workspace writes beside the database before archiving;
// unpacking removes it from the destination.
QString ArchiveManifestName();

// Packs files[1] .. files[last] (files[0] is not used) into the cabinet cabPath. Files that do
// not exist are skipped silently; a file listed twice goes in once; two different files with the
// same name keep the first name and number the later ones ("Doc(1).doc"). When the cabinet
// cannot be created beside cabPath, message 925 "Unable to create temporary file" is shown with
// the critical icon; any other failure (a source that cannot be read, cabPath being one of the
// files, too much data) is shown too, and an older cabinet at cabPath then stays as it was.
void MakeArchive(const QString& cabPath, const std::vector<QString>& files);

// The cabinet's listing: element 0 the number of files n, elements 1 to n "date time|size|name"
// in stored order, element n + 1 the total size of the files as digits. A cabinet that cannot be
// read shows a message and gives the element 0 = 0 with an empty total.
CountFirstArray ListArchive(const QString& cabPath);

// Unpacks every file of the cabinet into destinationFolder, then deletes the manifest there
// (whether or not it came from the cabinet). When files of the same names are already in the
// folder, the user is asked before they are replaced. False, with nothing written and the
// manifest left alone, when the user declines, the cabinet cannot be read or holds a name that
// would land outside the folder, or the folder cannot be written (the last three with a message).
bool ExtractArchive(const QString& cabPath, const QString& destinationFolder);

}  // namespace tl
