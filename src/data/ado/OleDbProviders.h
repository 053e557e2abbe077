#pragma once
// The list of database providers this installation offers, each with its description and its
// programmatic identifier (ProgID), so that a connection's Provider name can be shown readably:
// svOpenDB logs it after every open, the Options dialog and the table properties report show it.
//
// There is no component registry on this platform. The list holds, in this order:
//  1. the providers built into the data-access layer: the SQLite provider under its own name and
//     under the Jet 4.0 and ACE 12.0 names that working-database connection strings carry, and
//     the ODBC provider (MSDASQL, the name ODBC connection strings are opened through);
//  2. the providers registered in the registry stand-in (Registry.h): every subkey of
//     HKEY_CLASSES_ROOT\CLSID whose name ends in "}" and that has an "OLE DB Provider" subkey,
//     whose default value is the description, with the default value of its "ProgID" subkey.
//     Subkeys come in the stand-in's order (alphabetical, letter case ignored). A missing CLSID
//     key is the normal state here and adds nothing.
// At most 100 entries; a further one ends the walk with a message.

#include <QString>

#include <vector>

namespace tl {

class clsOLEDB {
 public:
  // Most providers the list holds.
  static constexpr int kMaxProviders = 100;

  // Loads the list.
  clsOLEDB();

  // Indexes 1..kMaxProviders; element 0 is unused. Only 1..nProviderNames are filled.
  std::vector<QString> ProviderNames;
  std::vector<QString> ProviderProgIDs;
  int nProviderNames = 0;

  // The description of the first entry whose ProgID equals ProgID exactly (letter case
  // included); empty when none does.
  QString GetProviderFromProgID(const QString& ProgID) const;

  // Rebuilds the list from scratch. False when the walk ended on a failure (shown as a message
  // with the critical icon); the entries found before it stay.
  bool LoadProviders();
};

// The program's one list, made on first use (start-up makes it before the main window).
clsOLEDB& oOLEDB();

}  // namespace tl
