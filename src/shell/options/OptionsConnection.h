#pragma once
// The Options dialog's view of the live connection and its tools: the entries of the connection's
// property and error lists, the connection test of the open database, the test of a typed
// connection string, and the ribbon dump of the development page. The dialog calls these; tests
// call them without it.
//
// User-interface thread only.

#include <QString>
#include <QStringList>

#include <memory>

namespace tl {

namespace ado {
class Connection;
}
class frmMain;

// The property list: "None" when the connection reports no property; otherwise the count line
// ("<n> items") and "name=value" for each property it reports, all together sorted by text
// ignoring letter case, as the list shows them.
QStringList ConnectionPropertyEntries(const std::shared_ptr<ado::Connection>& conn);

// The error list: "Connection Errors...", then "None" when the connection's last operation left
// no error, else the count line and "description (number/native number)" for each error, in the
// order the provider reported them. A driver that reported several diagnostic records gives one
// line per record.
QStringList ConnectionErrorEntries(const std::shared_ptr<ado::Connection>& conn);

// Every CR LF, then every remaining lone LF, becomes CR LF: one kind of line end for the report
// window whatever the provider wrote.
QString UniformLineBreaks(const QString& text);

// The connection test of a window's database, on a connection of the test's own to it: that
// connection takes schemaQualifier, runs startupSQL, then the dialect self-test; the window's
// connection, its tabs and the stored properties are left alone (the dialog's OK stores them).
// False without an open database (report empty) or when the test connection does not open
// (report says why). Otherwise true and report holds the protocol with uniform line ends,
// a failing start-up SQL first, whether the self-test passed or not.
bool RunDatabaseConnectionTest(frmMain* window, const QString& startupSQL, const QString& schemaQualifier,
                               QString& report);

// Opens a connection to connectionString (a connection string, or a ".udl" data-link file) and
// closes it again. True only when it opened; report says what happened: on failure the provider's
// error text and number, on success the product and version the server reports.
bool TestConnectionString(const QString& connectionString, QString& report);

// Path of the ribbon dump: "MenuDump.txt" in the user data folder.
QString MenuDumpFile();

// Writes the window's ribbon dump to MenuDumpFile(), replacing the file safely (a failed write
// leaves the old one and is reported to the user). Returns the dump written.
QString WriteMenuDump(frmMain* window);

}  // namespace tl
