// How the ODBC provider reads a connection string (OdbcTargetFor) and finds the drivers it maps
// providers onto (OdbcDriverFor).

#include "data/ado/OdbcProvider.h"

#include "data/ado/SqliteProvider.h"
#include "shared/ConnectionPairs.h"

#include <QDir>
#include <QFileInfo>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace tl::ado {

namespace {

// Turns an ADO connection string into an ODBC one and finds the driver it needs. OdbcTargetFor
// parses the string into pairs and branches on PROVIDER; for SQL Server, MySQL or MariaDB, and
// Access sources it asks OdbcDriverFor for a driver and builds the new string through AddPair. A
// target returned before claimed is set is not taken here, while a claimed one with error set
// lacks its driver. OdbcDriverFor tries the driver manager's registered names first and library
// files last, and keeps its answers in a process-wide cache behind a mutex.
QString OdbcDriverText(const SQLWCHAR* p, qsizetype n) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(p), std::max<qsizetype>(n, 0));
}

// ---------------------------------------------------------------------------------------------
// Drivers

QStringList RegisteredDrivers() {
  QStringList names;
  SQLHENV env = nullptr;
  // A failure here looks the same as having no drivers registered, so OdbcDriverFor goes on to
  // search for library files.
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
  // The driver manager refuses to list drivers on an environment whose ODBC version has not been
  // set, so this must come before SQLDriversW.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLWCHAR desc[512];
  SQLWCHAR attrs[4096];
  SQLSMALLINT descLen = 0, attrsLen = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (SQL_SUCCEEDED(SQLDriversW(env, direction, desc, 512, &descLen, attrs, 4096, &attrsLen))) {
    // descLen is the full length of the name even when it was cut to fit, so it is capped at the
    // 511 characters that precede the terminator.
    names << OdbcDriverText(desc, std::min<SQLSMALLINT>(descLen, 511));
    direction = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return names;
}

QString FindDriverLibrary(const QStringList& files) {
  QStringList dirs;
  const QStringList multiarch = QDir(QStringLiteral("/usr/lib")).entryList(QStringList{QStringLiteral("*-linux-*")}, QDir::Dirs);
  for (const QString& m : multiarch) dirs << QStringLiteral("/usr/lib/%1/odbc").arg(m) << QStringLiteral("/usr/lib/%1").arg(m);
  dirs << QStringLiteral("/usr/lib/odbc") << QStringLiteral("/usr/lib64/odbc") << QStringLiteral("/usr/lib64")
       << QStringLiteral("/usr/local/lib/odbc") << QStringLiteral("/usr/local/lib") << QStringLiteral("/usr/lib");
  // File names are the outer loop, so the first name found in any directory beats the second:
  // libmdbodbcW.so in /usr/lib wins over libmdbodbc.so in an odbc directory. The result is a full
  // path, which can stand in the DRIVER value in place of a registered name.
  for (const QString& f : files)
    for (const QString& d : dirs)
      if (QFileInfo::exists(d + QLatin1Char('/') + f)) return d + QLatin1Char('/') + f;
  return QString();
}

// A connection-string value as the one reader reads it back; always: in braces even when plain.
QString OdbcValue(const QString& value, bool always = false) {
  if (!always) return BracedConnectionValue(value);
  QString v = value;
  // A closing brace inside the value is doubled so that it does not end the quoting early: a}b
  // becomes {a}}b}.
  v.replace(QLatin1Char('}'), QStringLiteral("}}"));
  return QLatin1Char('{') + v + QLatin1Char('}');
}

void AddPair(QString& s, const QString& key, const QString& value, bool always = false) {
  // An empty value adds no pair at all, so callers can pass optional parts such as a port or
  // database without testing them first.
  if (value.isEmpty()) return;
  // The separator is added only where it is lacking, because s may be the caller's own string and
  // already end in a semicolon.
  if (!s.isEmpty() && !s.endsWith(QLatin1Char(';'))) s += QLatin1Char(';');
  s += key + QLatin1Char('=') + OdbcValue(value, always);
}

bool IsTrue(const QString& v) {
  return v.compare(QLatin1String("SSPI"), Qt::CaseInsensitive) == 0 || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
         v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString OdbcDbmsName(const QString& reportedName) {
  // "MariaDB" becomes "MariaDB (MySQL)", so a search of the name for MySQL succeeds for both
  // servers. A name that already holds both words is returned unchanged.
  if (reportedName.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive) &&
      !reportedName.contains(QLatin1String("MySQL"), Qt::CaseInsensitive))
    return reportedName + QStringLiteral(" (MySQL)");
  return reportedName;
}

QString OdbcDriverFor(OdbcDriverKind kind) {
  static std::mutex mutex;
  static std::map<int, QString> cache;
  // The lock is held through the whole search, so callers arriving together wait for one result
  // instead of each listing the drivers.
  std::lock_guard<std::mutex> lock(mutex);
  const int key = static_cast<int>(kind);
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  QStringList exact, contains, libraries;
  switch (kind) {
    case OdbcDriverKind::MariaDB:
      exact = {QStringLiteral("MariaDB Unicode"), QStringLiteral("MariaDB ODBC 3.2 Driver"), QStringLiteral("MariaDB ODBC 3.1 Driver"),
               QStringLiteral("MariaDB ODBC 3.0 Driver"), QStringLiteral("MariaDB")};
      // The MySQL entry is reached only when no registered name contains MariaDB, since each entry
      // is tried in full before the next.
      contains = {QStringLiteral("MariaDB"), QStringLiteral("MySQL")};
      libraries = {QStringLiteral("libmaodbc.so")};
      break;
    case OdbcDriverKind::FreeTDS:
      exact = {QStringLiteral("FreeTDS")};
      contains = {QStringLiteral("FreeTDS")};
      libraries = {QStringLiteral("libtdsodbc.so")};
      break;
    case OdbcDriverKind::MDBTools:
      exact = {QStringLiteral("MDBTools")};
      contains = {QStringLiteral("MDBTools"), QStringLiteral("MDB Tools")};
      libraries = {QStringLiteral("libmdbodbcW.so"), QStringLiteral("libmdbodbc.so")};
      break;
  }
  const QStringList registered = RegisteredDrivers();
  QString found;
  // The wanted names are the outer loop, so their order decides and not the order of registration.
  // The name is kept in its registered spelling.
  for (const QString& e : exact) {
    for (const QString& r : registered)
      if (r.compare(e, Qt::CaseInsensitive) == 0) {
        found = r;
        break;
      }
    if (!found.isEmpty()) break;
  }
  for (const QString& c : contains) {
    if (!found.isEmpty()) break;
    // Among several matches the Unicode one reads non-Latin text without loss.
    for (const QString& r : registered)
      if (r.contains(c, Qt::CaseInsensitive) && r.contains(QLatin1String("Unicode"), Qt::CaseInsensitive)) {
        found = r;
        break;
      }
    if (found.isEmpty())
      for (const QString& r : registered)
        if (r.contains(c, Qt::CaseInsensitive)) {
          found = r;
          break;
        }
  }
  if (found.isEmpty()) found = FindDriverLibrary(libraries);
  // An empty result is cached too, so a driver installed while the program runs is not noticed
  // until it restarts.
  cache[key] = found;
  return found;
}

OdbcTarget OdbcTargetFor(const QString& connectionString, const QString& user, const QString& password) {
  OdbcTarget t;
  const auto pairs = ParseConnectionString(connectionString);
  // Keys are compared case-sensitively with upper-case literals, here and in get, so both depend
  // on the parser delivering upper-case keys. A key with an empty value still counts as present
  // here.
  auto has = [&](const char* key) {
    for (const auto& [k, v] : pairs)
      if (k == QLatin1String(key)) return true;
    return false;
  };
  // The order of the keys asked for decides, not their order in the string, and empty values are
  // passed over: with SERVER=;ADDRESS=db the SQL Server lookup yields db.
  auto get = [&](std::initializer_list<const char*> keys) {
    for (const char* key : keys)
      for (const auto& [k, v] : pairs)
        if (k == QLatin1String(key) && !v.isEmpty()) return v;
    return QString();
  };
  // Connection::Open's user and password count only where the string has none of its own.
  auto addCredentials = [&](QString& s, const QString& uid, const QString& pwd) {
    AddPair(s, QStringLiteral("UID"), uid.isEmpty() ? user : uid);
    AddPair(s, QStringLiteral("PWD"), pwd.isEmpty() ? password : pwd);
  };
  const QString provider = get({"PROVIDER"});

  if (provider.isEmpty() || provider.startsWith(QLatin1String("MSDASQL"), Qt::CaseInsensitive)) {
    QString odbc;
    if (provider.isEmpty()) {
      // Without a provider, only a string that names a DSN, a file DSN or a driver is taken as
      // ODBC; it is then passed on as written apart from added credentials.
      if (!has("DSN") && !has("FILEDSN") && !has("DRIVER")) return t;
      odbc = connectionString.trimmed();
    } else {
      // ADO's own ODBC provider: everything but the provider goes to the driver manager; the
      // "Extended Properties" hold an ODBC string of their own.
      for (const auto& [k, v] : pairs) {
        if (k == QLatin1String("PROVIDER")) continue;
        if (k == QLatin1String("EXTENDED PROPERTIES")) {
          if (!odbc.isEmpty() && !odbc.endsWith(QLatin1Char(';'))) odbc += QLatin1Char(';');
          // Appended raw because the value is itself a list of pairs; AddPair would turn it into
          // the value of a single key.
          odbc += v;
          continue;
        }
        AddPair(odbc, k, v, k == QLatin1String("DRIVER"));
      }
    }
    t.claimed = true;
    // Presence is what counts, so an explicit empty UID= keeps the user argument out, unlike
    // addCredentials, which treats an empty value as missing.
    const bool hasUser = has("UID") || has("USER ID") || has("USER");
    const bool hasPassword = has("PWD") || has("PASSWORD");
    if (!hasUser) AddPair(odbc, QStringLiteral("UID"), user);
    if (!hasPassword) AddPair(odbc, QStringLiteral("PWD"), password);
    t.odbcString = odbc;
    return t;
  }

  // Matching by prefix also accepts versioned names such as SQLNCLI11 or SQLOLEDB.1.
  const bool sqlServer = provider.startsWith(QLatin1String("SQLOLEDB"), Qt::CaseInsensitive) ||
                         provider.startsWith(QLatin1String("SQLNCLI"), Qt::CaseInsensitive) ||
                         provider.startsWith(QLatin1String("MSOLEDBSQL"), Qt::CaseInsensitive);
  if (sqlServer) {
    t.claimed = true;
    const QString driver = OdbcDriverFor(OdbcDriverKind::FreeTDS);
    if (driver.isEmpty()) {
      t.error = QStringLiteral("The FreeTDS ODBC driver is not installed: SQL Server databases cannot be opened.");
      return t;
    }
    QString server = get({"DATA SOURCE", "SERVER", "ADDRESS", "ADDR", "NETWORK ADDRESS"});
    if (server.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive)) server = server.mid(4);
    QString port;
    const int comma = server.lastIndexOf(QLatin1Char(','));
    // "tcp:db1,1433" has lost its prefix by now and splits into db1 and 1433. The port must come
    // off before the shorthands below are compared, so that "(local),1433" still becomes
    // localhost.
    if (comma > 0) {
      port = server.mid(comma + 1).trimmed();
      server = server.left(comma).trimmed();
    }
    // The local-server shorthands of SQL Server clients mean this machine.
    if (server == QLatin1String(".") || server.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0) server = QStringLiteral("localhost");
    else if (server.startsWith(QLatin1String(".\\")) || server.startsWith(QLatin1String("(local)\\"), Qt::CaseInsensitive))
      server = QStringLiteral("localhost") + server.mid(server.indexOf(QLatin1Char('\\')));
    QString odbc;
    AddPair(odbc, QStringLiteral("DRIVER"), driver, true);
    AddPair(odbc, QStringLiteral("SERVER"), server);
    AddPair(odbc, QStringLiteral("PORT"), port);
    AddPair(odbc, QStringLiteral("DATABASE"), get({"INITIAL CATALOG", "DATABASE"}));
    // Integrated security wins over a user and password: when either key is true, no UID or PWD is
    // written even if the string holds them.
    const bool integrated = IsTrue(get({"INTEGRATED SECURITY"})) || IsTrue(get({"TRUSTED_CONNECTION"}));
    if (integrated) AddPair(odbc, QStringLiteral("Trusted_Connection"), QStringLiteral("Yes"));
    else addCredentials(odbc, get({"USER ID", "UID", "USER"}), get({"PASSWORD", "PWD"}));
    t.odbcString = odbc;
    return t;
  }

  if (provider.contains(QLatin1String("MySQL"), Qt::CaseInsensitive) || provider.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive)) {
    t.claimed = true;
    const QString driver = OdbcDriverFor(OdbcDriverKind::MariaDB);
    if (driver.isEmpty()) {
      t.error = QStringLiteral("The MariaDB ODBC driver is not installed: MySQL databases cannot be opened.");
      return t;
    }
    // The MySQL OLE DB provider names the server "Location" and the database "Data Source".
    const QString location = get({"LOCATION"});
    // Data Source changes its meaning with Location: "Location=db1;Data Source=shop" gives server
    // db1 and database shop, while without Location the Data Source can be the server.
    QString server = location.isEmpty() ? get({"SERVER", "HOST", "DATA SOURCE", "ADDRESS"}) : location;
    const QString database = location.isEmpty() ? get({"DATABASE", "INITIAL CATALOG", "DB"})
                                                 : get({"DATA SOURCE", "DATABASE", "INITIAL CATALOG", "DB"});
    QString port = get({"PORT"});
    // "db1:3307" splits into db1 and 3307 when no PORT is given. Exactly one colon is required, so
    // an IPv6 address with its several colons stays whole.
    if (port.isEmpty() && server.count(QLatin1Char(':')) == 1) {
      port = server.section(QLatin1Char(':'), 1);
      server = server.section(QLatin1Char(':'), 0, 0);
    }
    QString odbc;
    AddPair(odbc, QStringLiteral("DRIVER"), driver, true);
    AddPair(odbc, QStringLiteral("SERVER"), server);
    AddPair(odbc, QStringLiteral("PORT"), port);
    AddPair(odbc, QStringLiteral("DATABASE"), database);
    addCredentials(odbc, get({"USER ID", "UID", "USER", "USERNAME"}), get({"PASSWORD", "PWD"}));
    t.odbcString = odbc;
    return t;
  }

  const bool jet = provider.startsWith(QLatin1String("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive) ||
                   provider.startsWith(QLatin1String("Microsoft.ACE.OLEDB"), Qt::CaseInsensitive);
  if (jet) {
    const QString source = get({"DATA SOURCE"});
    if (!IsAccessFile(source)) return t;  // a working database: the SQLite provider's
    t.claimed = true;
    t.readOnly = true;
    // A relative path is resolved against the current directory here, so the driver string and the
    // error text below name the same full path.
    t.accessFile = QFileInfo(source).absoluteFilePath();
    const QString driver = OdbcDriverFor(OdbcDriverKind::MDBTools);
    if (driver.isEmpty()) {
      t.error = QStringLiteral("The mdbtools ODBC driver is not installed: the Access database '%1' cannot be opened.").arg(t.accessFile);
      return t;
    }
    QString odbc;
    AddPair(odbc, QStringLiteral("DRIVER"), driver, true);
    AddPair(odbc, QStringLiteral("DBQ"), t.accessFile);
    t.odbcString = odbc;
    return t;
  }
  // An unrecognised provider ends here with the target unclaimed and no error set.
  return t;
}

}  // namespace tl::ado
