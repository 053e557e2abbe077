#pragma once
// The text provider of the data-access layer: a folder of delimited text files opens as a
// read-only database whose tables are its files, named with their extension ([Jan.csv]), as the
// connection string of svTextConnectionString describes it: a Jet or ACE provider string whose
// Extended Properties start with "text" and whose Data Source is the folder. A file's layout
// comes from its section of the folder's schema.ini (DelimitedText.h), else comma-delimited with
// the header that HDR names.
//
// Nothing is loaded when the connection opens: a table becomes an SQLite virtual table over the
// file the first time a statement names it, and its rows are read from the file as the statement
// walks them, so a preview of the first rows of a large file reads no further than it needs
// (the columns' types are decided by one pass over the whole file, DelimitedText.h). The
// statements are the program's dialect, answered by the SQLite provider in memory: TOP n, and
// SELECT ... INTO a table of that in-memory database. The files are never written.

#include "data/ado/Ado.h"

#include <memory>

namespace tl::ado {

inline constexpr const char* kTextProviderName = "Tallomir.Text";

// The provider for a connection string, or null when the string is not one this provider serves.
std::unique_ptr<ProviderConnection> TextProviderFor(const QString& connectionString);

}  // namespace tl::ado
