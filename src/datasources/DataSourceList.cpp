/*
 * Turns a folder scan and the caller's lists into one flat vector of rows, and later decides from
 * a single row what the commands and Open do with it. BuildDataSourceList writes the rows group by
 * group through Builder; CommandStatesFor and OpenStepFor read the tag, name and reference back,
 * so both sides must agree on these texts. The row numbers stored beside the vector are indexes
 * into it and hold only while no row is inserted or removed. Finding the file data source folder
 * stands apart and asks an external program.
 */
#include "datasources/DataSourceList.h"

#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/Paths.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace tl {

// These captions are compared as well as shown: a row is recognised by its text, so GetMessageText
// must give the same caption when the list is built and when a row is opened.
QString BrowseRowName() { return GetMessageText(-1, QStringLiteral("Browse...")); }
QString NewRowName() { return GetMessageText(-1, QStringLiteral("New...")); }
QString SampleRowName() { return GetMessageText(-1, QStringLiteral("Tallomir Sample Database")); }

bool IsRealEntry(const QString& name) {
  return !name.isEmpty() && name != BrowseRowName() && name != NewRowName();
}

namespace {

bool HasSuffix(const QString& fileName, std::initializer_list<const char*> suffixes) {
  for (const char* s : suffixes)
    if (fileName.endsWith(QLatin1String(s), Qt::CaseInsensitive)) return true;
  return false;
}

// Files of the folder whose names pass `keep`, by name (letter case ignored) so the list is the
// same on every file system.
QStringList FilesIn(const QString& folder, bool (*keep)(const QString&)) {
  QStringList out;
  // QDir takes an empty path for the current directory, so without this test an unset folder would
  // list whatever the program was started in.
  if (folder.isEmpty()) return out;
  const QDir dir(folder);
  for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase))
    if (keep(f)) out << f;
  return out;
}

bool IsWorkingFile(const QString& f) { return HasSuffix(f, {".db", ".sqlite", ".sqlite3"}); }
bool IsMdbFile(const QString& f) { return HasSuffix(f, {".mdb"}); }
bool IsAccdbFile(const QString& f) { return HasSuffix(f, {".accdb"}); }
bool IsAccessFile(const QString& f) { return IsMdbFile(f) || IsAccdbFile(f); }
bool IsLinkFile(const QString& f) { return HasSuffix(f, {".udl"}); }

// Collects the rows of one build. It keeps a reference to the input, so it must not outlive it.
struct Builder {
  DataSourceList list;
  const DataSourceListInput& in;
  // The empty first row takes index 0 for the grid's heading, so the first Add returns 1, which is
  // also the default candidate.
  explicit Builder(const DataSourceListInput& i) : in(i) { list.rows.push_back({}); }
  int Add(DataSourceRow r) {
    list.rows.push_back(std::move(r));
    return static_cast<int>(list.rows.size()) - 1;
  }
  // The name stays empty on a group row; IsRealEntry and OpenStepFor rely on that to tell it from
  // an entry.
  int Group(const QString& caption, const char* tag) {
    DataSourceRow r;
    r.type = GetMessageText(-1, caption);
    r.tag = QLatin1String(tag);
    r.group = true;
    return Add(r);
  }
  int Item(const QString& name, const QString& path, const QString& tag, const QString& ref = {}) {
    DataSourceRow r;
    r.name = name;
    r.path = path;
    r.tag = tag;
    r.reference = ref;
    return Add(r);
  }
  // A later match replaces an earlier one: a database found at row 2 in the data folder and at row
  // 7 among the recent files selects row 7. The paths are compared as plain text.
  void Candidate(int row, const QString& full) {
    if (!in.openDatabase.isEmpty() && in.openDatabase == full) list.candidate = row;
  }
};

}  // namespace

bool IsDatabaseFileName(const QString& f) { return IsWorkingFile(f) || IsAccessFile(f); }

DataSourceList BuildDataSourceList(const DataSourceListInput& in) {
  Builder b(in);
  const QString access = QLatin1String(kTagAccess);
  const QString sample = in.sampleFileName.toLower();

  b.Group(QStringLiteral("Access Databases (*.MD?;*.ACCD?)"), kTagAccess);
  // Working databases, then the ".mdb" files, then the ".accdb" files, each in name order.
  for (auto* keep : {&IsWorkingFile, &IsMdbFile, &IsAccdbFile}) {
    // Each filter scans the folder anew, so sorting holds within a kind only: "z.db" comes before
    // "a.mdb".
    for (const QString& f : FilesIn(in.dataFolder, keep)) {
      // The sample has its own row at the end of the group and would otherwise appear twice. An
      // empty sample name filters nothing.
      if (!sample.isEmpty() && f.toLower() == sample) continue;
      const int row = b.Item(f, in.dataFolder, access);
      b.Candidate(row, JoinPath(in.dataFolder, f));
    }
  }
  for (const QString& c : in.recentFiles) {
    if (!sample.isEmpty() && FileNamePart(c).toLower() == sample) continue;
    // The full path goes along as the reference, so Open uses it as stored and does not join the
    // cells again.
    const int row = b.Item(FileNamePart(c), FolderPart(c), access, c);
    b.Candidate(row, c);
  }
  b.Item(SampleRowName(), in.dataFolder, access);
  b.Item(BrowseRowName(), QString(), access);

  const QString oledb = QLatin1String(kTagOleDB);
  b.Group(QStringLiteral("OLE Database Links (*.UDL)"), kTagOleDB);
  for (const QString& f : FilesIn(in.dataFolder, &IsLinkFile)) {
    const int row = b.Item(f, in.dataFolder, oledb);
    b.Candidate(row, JoinPath(in.dataFolder, f));
  }
  b.Item(NewRowName(), QString(), oledb);
  b.Item(BrowseRowName(), QString(), oledb);

  const QString dsn = QLatin1String(kTagOdbcDSN);
  b.Group(QStringLiteral("ODBC Database Sources"), kTagOdbcDSN);
  for (const QString& s : in.dataSources) b.Item(s, QString(), dsn);
  b.Item(BrowseRowName(), QString(), dsn);

  const QString drv = QLatin1String(kTagOdbcDRV);
  b.list.driversGroupRow = b.Group(QStringLiteral("ODBC Database Drivers"), kTagOdbcDRV);
  for (const QString& s : in.drivers) b.Item(s, QString(), drv);
  b.Item(BrowseRowName(), QString(), drv);

  // The empty tag matches no branch in OpenStepFor, so opening this heading does nothing, while
  // the other headings act like their "Browse..." row.
  b.list.recentGroupRow = b.Group(QStringLiteral("Recent Databases"), "");
  for (const QString& c : in.recentSources) {
    QString tag;
    // The prefix alone picks the kind: "DSN=Sales" becomes an ODBC source, "PROVIDER=..." is not
    // listed, and everything else, a plain path included, is tagged as Access.
    if (c.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive)) tag = dsn;
    else if (c.startsWith(QLatin1String("DRV="), Qt::CaseInsensitive)) tag = drv;
    else if (c.startsWith(QLatin1String("PROVIDER="), Qt::CaseInsensitive)) continue;
    else tag = access;
    // A connection text is shown whole: split at its last "/" it would show a piece of itself.
    // Its password is masked; the reference opens it as it was.
    if (c.contains(QLatin1Char('='))) b.Item(ShownReference(c), QString(), tag, c);
    else b.Item(FileNamePart(c), FolderPart(c), tag, c);  // never a candidate
  }
  // list is a member of b and not a local variable, so it would be copied without the explicit
  // move.
  return std::move(b.list);
}

RowCommandStates CommandStatesFor(const DataSourceRow& row, bool fileDsnFolderKnown) {
  const bool real = IsRealEntry(row.name);
  // All commands start disabled, and a row with an empty or unknown tag keeps them so.
  RowCommandStates s;
  if (row.tag == QLatin1String(kTagOleDB)) {
    // The braces fill the fields in declared order: properties, rename, explore, remove,
    // duplicate. Reordering the struct would silently switch on other commands.
    s = {real, real, real, real, real};
  } else if (row.tag == QLatin1String(kTagAccess)) {
    // A recent connection text (a "DRIVER=" text lands here) names no file to describe, rename
    // or show in the file manager.
    const bool file = real && !row.reference.contains(QLatin1Char('='));
    s = {file, file, file, false, false};
  } else if (row.tag == QLatin1String(kTagOdbcDSN) || row.tag == QLatin1String(kTagOdbcDRV)) {
    s.explore = real && fileDsnFolderKnown;
  }
  return s;
}

OpenStep OpenStepFor(const DataSourceRow& row, bool exportMode, const QString& sampleFile) {
  // An empty name means a group heading, which is treated as "Browse..." of its group.
  const bool browse = row.name.isEmpty() || row.name == BrowseRowName();
  // A recent row reopens its stored reference as it was kept: rebuilding it from the name and
  // folder cells would double "DSN=" or cut a connection text at its last "/".
  if (!row.reference.isEmpty()) return {OpenAction::OpenText, row.reference};
  if (row.tag == QLatin1String(kTagAccess)) {
    if (browse) return {OpenAction::BrowseFile, {}};
    if (row.name == SampleRowName()) {
      if (!exportMode) return {OpenAction::OpenSample, {}};
      return {OpenAction::OpenText, sampleFile};
    }
    return {OpenAction::OpenText, JoinPath(row.path, row.name)};
  }
  if (row.tag == QLatin1String(kTagOleDB)) {
    if (browse) return {OpenAction::ImportLink, {}};
    if (row.name == NewRowName()) return {OpenAction::NewLink, {}};
    return {OpenAction::OpenText, JoinPath(row.path, row.name)};
  }
  if (row.tag == QLatin1String(kTagOdbcDSN)) {
    if (browse) return {OpenAction::ShowOdbcSetup, {}};
    return {OpenAction::OpenText, QStringLiteral("DSN=") + row.name};
  }
  if (row.tag == QLatin1String(kTagOdbcDRV)) {
    if (browse) return {OpenAction::ShowOdbcSetup, {}};
    // Only the driver's name is handed over; the caller has to complete the connection text before
    // anything can be opened.
    return {OpenAction::DriverConnect, row.name};
  }
  return {};
}

QString OdbcFileDSNFolder() {
  QProcess p;
  p.start(QStringLiteral("odbcinst"), {QStringLiteral("-j")});
  // This blocks the caller for up to five seconds. It also returns false when odbcinst could not
  // be started, so a missing tool gives an empty folder like a hanging one.
  if (!p.waitForFinished(5000)) {
    p.kill();
    p.waitForFinished(1000);
    return {};
  }
  const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
  // "FILE DATA SOURCES..: /etc/ODBCDataSources" captures "/etc/ODBCDataSources". The multiline
  // option lets ^ match at that line in the middle of the output.
  static const QRegularExpression re(QStringLiteral("^FILE DATA SOURCES\\.*:\\s*(\\S.*)$"),
                                     QRegularExpression::MultilineOption);
  const auto m = re.match(out);
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

}  // namespace tl
