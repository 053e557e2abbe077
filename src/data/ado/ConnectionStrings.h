#pragma once
// The connection strings through which every database is opened: the string for a working
// database file, the string stored in a ".udl" data-link file, and the string (with its
// schema.ini) that makes a folder of delimited text files readable as a database. Also the
// version of the installed data-access components that start-up checks.
//
// The strings keep the provider vocabulary of the stored files and logs (Jet/ACE provider names,
// "Extended Properties" of the text driver); the data-access layer maps them onto its SQLite and
// text providers.

#include "shared/Variant.h"

#include <QString>

namespace tl {

// The data-access components are built into this program rather than installed beside it, so
// when the registry stand-in names no version the components count as this version: above
// start-up's minimum of 2.5, so its warning never shows for a missing entry.
inline constexpr double kBuiltInDataAccessVersion = 6.0;

// Connection string of a database file: the ACE provider when the path's extension (from its
// last dot, folders included) is longer than four characters, else the Jet provider; then Data
// Source, the password pair only for a non-empty password, and the
// four fixed pairs for mode, security, engine type and locking. Ends with ";". UserID is not used.
// A path or password holding ";", "=" or quotes is quoted (ado::QuoteConnectionValue), so that
// it reads back whole.
QString svAccessConnectionString(const Variant& Path, const Variant& UserID = Variant(),
                                 const Variant& Password = Variant());

// For a name ending in ".udl" (any case) the connection string stored in that data-link file
// (empty when it is missing or not a data-link file); anything else comes back unchanged.
QString svDataLinkString(const Variant& Source);

// Writes schema.ini beside the text file, then returns the string that opens the file's folder
// with the text driver; HDR=YES when bHeader. The string is returned even when schema.ini could
// not be written.
QString svTextConnectionString(const Variant& FilePath, const Variant& Delimiter, const Variant& bHeader);
// The same, naming the form ("Comma" or "Point") the file's undecided numbers are read in
// (DelimitedText.h); an empty word names none.
QString svTextConnectionString(const Variant& FilePath, const Variant& Delimiter, const Variant& bHeader,
                               const QString& numberForm);

// Replaces schema.ini in the text file's folder with the four lines that describe that one file:
// its name, its format ("Tab", "Space" and "Comma" are names, compared exactly; any other text is
// the delimiter itself), whether its first line holds column names, and the character set.
// Failures are silent.
void svWriteSchemaIni(const Variant& FilePath, const Variant& Delimiter, const Variant& bHeader);

// major + minor / 100 of the "Version" value of the machine key of the data-access components
// (2.81.1117.0 gives 2.81); below 2.8 its "FullInstallVer" is read instead. When the value
// needed is missing or has no second part: kBuiltInDataAccessVersion.
double svDataAccessVersion();

}  // namespace tl
