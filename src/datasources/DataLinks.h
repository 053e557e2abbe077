#pragma once
// Data-link files (".udl") in the user's data folder, one per link, named by the link's
// description, and the file commands of the open-database manager: every file may have a
// companion named as the file with ".Properties.txt" appended, which rename, remove and
// duplicate carry along.

#include <QString>

#include <functional>

namespace tl {

// The proposed description of a new link: "<source> on <provider> at <location>", shorter when
// parts are missing, "New Datalink" without a provider; the values as the one reader of
// connection strings reads them (ConnectionValue, shared/ConnectionPairs.h).
QString DefaultLinkDescription(const QString& connection);

// Outcome of saving a new link.
enum class NewLinkResult { Written, Cancelled };

// Asks for a description (ask(defaultText) returns "" on Cancel), makes it a legal file name,
// asks again on illegal characters (after `invalid()`), asks `overwrite(file)` when the file
// exists (No asks for the description again), then writes the link. `writtenPath` receives the
// file written.
NewLinkResult SaveNewLink(const QString& dataFolder, const QString& connection,
                          const std::function<QString(const QString&)>& ask,
                          const std::function<void()>& invalid,
                          const std::function<bool(const QString&)>& overwrite, QString* writtenPath = nullptr);

// Copies a link file from elsewhere into the data folder byte for byte. When a link of that name
// is there already (and is not the file itself), `overwrite(target)` decides. Returns the target,
// or empty when nothing was copied.
QString ImportLinkFile(const QString& source, const QString& dataFolder,
                       const std::function<bool(const QString&)>& overwrite);

enum class RenameResult { Unchanged, Renamed, IsOpenDatabase, Failed };
// Renames folder/oldName to folder/newName and its companion; refuses the open database.
RenameResult RenameEntry(const QString& folder, const QString& oldName, const QString& newName,
                         const QString& openDatabase);

// Deletes the file and its companion.
void RemoveEntry(const QString& file);

// What the Properties command shows of a database file, one "label: value" line each (there is
// no shell property sheet here): name, folder, kind as the file's header tells it (a working
// SQLite database, a Jet or ACE Access file, a data link, or none of them), size in bytes, last
// change, whether it can be written, and the ".Properties.txt" companion. Empty when the file does
// not exist.
QString DatabaseFileProperties(const QString& file);

// Copies the file (and its companion) to the next free "name (n).ext"; returns the copy's path,
// or empty when copying failed.
QString DuplicateEntry(const QString& file);

}  // namespace tl
