#include "data/backends/DBIConnections.h"

#include "data/backends/BackEnds.h"

#include "data/backends/DBInterfaceJET.h"

#include <map>

namespace tl {

namespace {

// Never destroyed: an entry still registered at exit would otherwise write its properties file
// from a static destructor, after the Qt services that file writing needs may be gone.
std::vector<std::shared_ptr<clsDBIConnection>>& Entries() {
  static auto* entries = new std::vector<std::shared_ptr<clsDBIConnection>>();
  return *entries;
}

std::map<QString, clsDBIConnections::BackEndFactory>& Factories() {
  static std::map<QString, clsDBIConnections::BackEndFactory> factories = BuiltInBackEnds();
  return factories;
}

// Index of the first entry of the connection; -1 when there is none. A null connection matches
// nothing, so that an entry whose connection was cleared is never found by accident.
int FindEntry(const std::shared_ptr<ado::Connection>& oConn) {
  if (!oConn) return -1;
  const auto& entries = Entries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i]->oConn == oConn) return static_cast<int>(i);
  return -1;
}

bool Has(const QString& text, const char* what) { return text.contains(QLatin1String(what), Qt::CaseInsensitive); }

void RemoveAt(int index) {
  auto& entries = Entries();
  const std::shared_ptr<clsDBIConnection> entry = entries[static_cast<size_t>(index)];
  entries.erase(entries.begin() + index);
  entry->Release();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// clsDBIConnection

clsDBIConnection::clsDBIConnection() : Properties(std::make_shared<clsDBProperties>()) {}

clsDBIConnection::~clsDBIConnection() { Release(); }

void clsDBIConnection::Init(const QString& db) {
  mdb = db;
  if (Properties) Properties->Init(mdb);
}

void clsDBIConnection::Release() {
  if (released_) return;
  released_ = true;
  oConn.reset();
  oDBI.reset();
  if (Properties) Properties->Finit();
  Properties.reset();
}

// ---------------------------------------------------------------------------------------------
// clsDBIConnections

clsDBIConnections::Choice clsDBIConnections::ChooseBackEnd(const QString& dbms, const QString& cs) {
  // The product's own name decides first; only a provider that does not name a known product
  // falls through to the connection string. Order matters: "ORA" also matches inside longer
  // names, so the names tested before it win.
  if (Has(dbms, "Microsoft") && Has(dbms, "SQL")) return {QStringLiteral("MSSQL"), dbms};
  if (Has(dbms, "EXCEL")) return {QStringLiteral("EXCEL"), dbms};
  if (Has(dbms, "MySQL")) return {QStringLiteral("MySQL"), dbms};
  if (Has(dbms, "ORA")) return {QStringLiteral("ORACLE"), dbms};
  if (Has(dbms, "MS") && Has(dbms, "JET")) return {QStringLiteral("JET"), QStringLiteral("Jet")};
  if (Has(dbms, "DB2")) return {QStringLiteral("DB2"), dbms};
  if (Has(cs, "IBMDADB2")) return {QStringLiteral("DB2"), QStringLiteral("DB2")};
  if (Has(cs, "oracle")) return {QStringLiteral("ORACLE"), QStringLiteral("ORACLE")};
  if (Has(cs, "mysql")) return {QStringLiteral("MySQL"), QStringLiteral("mySQL")};
  if (Has(cs, "sqlexpress")) return {QStringLiteral("MSSQL"), QStringLiteral("SQLExpress")};
  if (Has(cs, "msde")) return {QStringLiteral("MSSQL"), QStringLiteral("MSDE")};
  if (Has(cs, "DB2")) return {QStringLiteral("DB2"), QStringLiteral("DB2")};
  return {QStringLiteral("JET"), QStringLiteral("JET")};
}

clsDBIConnections::BackEndFactory clsDBIConnections::RegisterBackEnd(const QString& dbType, BackEndFactory factory) {
  auto& factories = Factories();
  BackEndFactory previous;
  auto it = factories.find(dbType);
  if (it != factories.end()) {
    previous = std::move(it->second);
    factories.erase(it);
  }
  if (factory) factories.emplace(dbType, std::move(factory));
  return previous;
}

std::unique_ptr<clsDBInterface> clsDBIConnections::MakeBackEnd(const QString& dbType) {
  auto& factories = Factories();
  auto it = factories.find(dbType);
  if (it != factories.end()) {
    if (std::unique_ptr<clsDBInterface> made = it->second()) return made;
  }
  return std::make_unique<clsDBInterfaceJET>();
}

void clsDBIConnections::Add(const std::shared_ptr<ado::Connection>& oConn, const QString& mdb) {
  auto entry = std::make_shared<clsDBIConnection>();
  entry->oConn = oConn;

  // A provider without these properties answers Empty, which reads as the empty text.
  QString dbms;
  if (oConn) {
    dbms = oConn->Property(QStringLiteral("DBMS Name")).ToString();
    entry->DBMSVer = oConn->Property(QStringLiteral("DBMS Version")).ToString();
  }
  const Choice choice = ChooseBackEnd(dbms, oConn ? oConn->ConnectionString() : QString());
  entry->oDBI = MakeBackEnd(choice.dbType);
  entry->DBMS = choice.DBMS;

  Entries().push_back(entry);
  entry->Init(mdb);
  // Last: the back-end reads its schema qualifier through the registry, which must find the
  // entry and its loaded properties by now.
  entry->oDBI->Init(oConn);
}

bool clsDBIConnections::Remove(const std::shared_ptr<ado::Connection>& oConn) {
  const int i = FindEntry(oConn);
  if (i < 0) return false;
  RemoveAt(i);
  return true;
}

std::shared_ptr<clsDBIConnection> clsDBIConnections::Connection(const std::shared_ptr<ado::Connection>& oConn) {
  const int i = FindEntry(oConn);
  return i < 0 ? nullptr : Entries()[static_cast<size_t>(i)];
}

std::shared_ptr<clsDBInterface> clsDBIConnections::o(const std::shared_ptr<ado::Connection>& oConn) {
  const int i = FindEntry(oConn);
  return i < 0 ? nullptr : Entries()[static_cast<size_t>(i)]->oDBI;
}

QString clsDBIConnections::DBMS(const std::shared_ptr<ado::Connection>& oConn) {
  const int i = FindEntry(oConn);
  return i < 0 ? QString() : Entries()[static_cast<size_t>(i)]->DBMS;
}

QString clsDBIConnections::DBMSVer(const std::shared_ptr<ado::Connection>& oConn) {
  const int i = FindEntry(oConn);
  return i < 0 ? QString() : Entries()[static_cast<size_t>(i)]->DBMSVer;
}

std::shared_ptr<clsDBProperties> clsDBIConnections::Properties(const std::shared_ptr<ado::Connection>& oConn) {
  const int i = FindEntry(oConn);
  return i < 0 ? nullptr : Entries()[static_cast<size_t>(i)]->Properties;
}

void clsDBIConnections::Cleanup() {
  // One removal per pass, each pass from the start, until a pass removes nothing.
  bool removed = true;
  while (removed) {
    removed = false;
    auto& entries = Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto& c = entries[i]->oConn;
      if (!c || c->State() == ado::adStateClosed) {
        RemoveAt(static_cast<int>(i));
        removed = true;
        break;
      }
    }
  }
}

const std::vector<std::shared_ptr<clsDBIConnection>>& clsDBIConnections::DBIConnections() { return Entries(); }

}  // namespace tl
