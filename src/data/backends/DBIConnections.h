#pragma once
// The registry of open database connections. Every connection the program runs SQL on is
// registered here (svOpenDB does it; svCloseDB removes it), and each entry holds the back-end
// object chosen for the connection's server, the product label and version, the database
// reference it was opened from and that database's properties file.
//
// One process-wide registry, reached through the class's static members. Entries are found by
// the identity of their connection object (the very same ado::Connection), never by name, and
// lookups answer from the first matching entry. Nothing checks for duplicates: registering a
// connection twice gives two entries. Used from the user-interface thread only; no locks.
//
// Choosing the back-end: the provider's "DBMS Name" is searched first, then the connection
// string (selection table in ChooseBackEnd). The back-end for a dbType label comes from a
// factory registered for that label; a label without a factory gets the Jet back-end, which is
// also the fallback for connections nothing places.

#include "data/ado/Ado.h"
#include "data/backends/DBInterface.h"
#include "data/backends/DbProperties.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tl {

// One registry entry.
class clsDBIConnection {
 public:
  clsDBIConnection();
  // Writes the properties file back (once) unless Release already did.
  ~clsDBIConnection();
  clsDBIConnection(const clsDBIConnection&) = delete;
  clsDBIConnection& operator=(const clsDBIConnection&) = delete;

  std::shared_ptr<ado::Connection> oConn;   // the registered connection (owned by its opener)
  std::shared_ptr<clsDBInterface> oDBI;     // the back-end; owned by this entry
  QString DBMS;      // product label, shown in captions
  QString DBMSVer;   // the provider's "DBMS Version" text; empty when it has none
  QString mdb;       // database reference given to Add: file path, ".udl" path or connection string
  std::shared_ptr<clsDBProperties> Properties;

  // Stores db as mdb and loads that database's properties.
  void Init(const QString& db);

  // Clears oConn and oDBI, writes the properties file and releases the properties. Runs once;
  // the registry calls it when the entry is removed.
  void Release();

 private:
  bool released_ = false;
};

class clsDBIConnections {
 public:
  clsDBIConnections() = delete;

  // Makes a back-end object for one dbType label.
  using BackEndFactory = std::function<std::unique_ptr<clsDBInterface>()>;

  // Registers the connection (expects an open one) under the database reference mdb: reads
  // "DBMS Name" and "DBMS Version", chooses the back-end, appends the entry, loads the
  // properties, then initialises the back-end (which reads its schema qualifier through the
  // entry just added). Never reports a failure.
  static void Add(const std::shared_ptr<ado::Connection>& oConn, const QString& mdb);

  // Removes the first entry of the connection, writing its properties file. False when the
  // connection is not registered.
  static bool Remove(const std::shared_ptr<ado::Connection>& oConn);

  // Lookups; null or the empty text when the connection is not registered.
  static std::shared_ptr<clsDBIConnection> Connection(const std::shared_ptr<ado::Connection>& oConn);
  static std::shared_ptr<clsDBInterface> o(const std::shared_ptr<ado::Connection>& oConn);
  static QString DBMS(const std::shared_ptr<ado::Connection>& oConn);
  static QString DBMSVer(const std::shared_ptr<ado::Connection>& oConn);
  static std::shared_ptr<clsDBProperties> Properties(const std::shared_ptr<ado::Connection>& oConn);

  // Removes every entry whose connection is missing or closed.
  static void Cleanup();

  // The entries, oldest first.
  static const std::vector<std::shared_ptr<clsDBIConnection>>& DBIConnections();

  // The selection table: the back-end label (dbType) and the product label (DBMS) for a
  // provider's "DBMS Name" and the connection's string. Tests are text searches ignoring case.
  struct Choice {
    QString dbType;
    QString DBMS;
  };
  static Choice ChooseBackEnd(const QString& dbmsName, const QString& connectionString);

  // Installs the factory for a dbType label ("JET", "MSSQL", "MySQL", "EXCEL", "ORACLE", "DB2")
  // and returns the previous one; an empty function removes it. Labels without a factory get
  // the Jet back-end.
  static BackEndFactory RegisterBackEnd(const QString& dbType, BackEndFactory factory);

  // The back-end for a label, as Add makes it.
  static std::unique_ptr<clsDBInterface> MakeBackEnd(const QString& dbType);
};

}  // namespace tl
