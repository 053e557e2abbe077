#pragma once
// Database references (a connection string, a ".udl" data-link file or the path of a database
// file): telling a connection string from a path, reading its pairs, the text a person sees of a
// reference and the name of the data folder a server database gets. Lives with the shared
// utilities so that path helpers can ask it without depending on the data-access library.
//
// A password never shows: every caption, tab, tooltip, status line, list, message and log that
// names a database takes ShownReference (or ShownDatabaseName) of it, and every folder or file
// named after a server database takes DataFolderName. The reference itself goes only to the call
// that opens the database and to the files that must keep it to reopen it (owner-only files).

#include <QString>

#include <utility>
#include <vector>

namespace tl {

// True when a key "DSN=", "DRIVER=" or "Provider=" (letter case ignored) starts the text or follows
// a ";" - unless the text names a file that exists, or is one key whose value is a path
// ("dsn=old/w.db": a folder named "dsn=old"). A key inside a path ("/data/dsn=old/w.db") is no key.
// Otherwise a name ending in ".udl" (any case) is a connection reference unless bUdlIsFile:
// callers that treat the data-link file as a file on disk pass true. Empty text: false.
bool svIsConnectionString(const QString& text, bool bUdlIsFile);

// Reads a connection string into its keys (upper-cased, blanks around them trimmed) and values,
// by the one reading the password mask shares (shared/ConnectionPairs.h): ";" or a line break
// ends a value; a value may be quoted with double or single quotes or braces (a doubled closer
// stands for itself); an unquoted value is trimmed.
std::vector<std::pair<QString, QString>> ConnectionStringPairs(const QString& connectionString);

// The text a person sees of a database reference, or of a text made from one (a tab's
// "<reference>.<table>" is made from ShownReference of the reference): the reference with every
// password's value masked ("PWD=***"). A path without a password comes back as it is.
QString ShownReference(const QString& reference);

// The short name of a database: the part after the last "/" of its shown text ("pw.db" of a
// file's path; a server's connection string whole, its password masked). Masked before it is
// cut, so that no piece of a password holding "/" is ever shown.
QString ShownDatabaseName(const QString& reference);

// The name of the folder, inside the user data folder, that keeps the files of a database named
// by a connection string: its data source name, server, port, database and user, as
// "DSN=..;SERVER=..;PORT=..;DATABASE=..;UID=.." (only the keys it has), cleaned by
// LegalFileName. A string naming none of them is named by its shown text. Never a password: two
// strings that differ in their password alone share the folder.
QString DataFolderName(const QString& connectionString);

// Folders of the user data folder that an older release named after the whole connection string
// (password included) and that belong to the same database as connectionString (same data
// source, server, port, database and user): their files move into the folder DataFolderName
// names, the first one by renaming it, the others file by file (a name taken there gets the
// first free "name(n).ext"), and the emptied folder is removed. Returns how many old folders were
// taken in. Nothing is shown; a failing rename leaves the entry where it was.
int AdoptOldDataFolders(const QString& connectionString);

}  // namespace tl
