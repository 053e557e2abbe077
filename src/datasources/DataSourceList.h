#pragma once
// src/datasources (tl_datasources, no widgets): the open-database manager's list and what Open
// does with each row (here: BuildDataSourceList, OpenStepFor), data-link files and the file
// commands that carry a ".Properties.txt" companion (DataLinks.h), and the Access stand-ins
// (modAccess.h; there is no Access on Linux). ui/ (tl_datasources_ui) holds the window
// frmOpenDataSource, installed as the workspace's showDataSourceManager, and the prompts that type
// and try a data link's text (DataLinkPrompts.h).
//
// The open-database manager's list, built without widgets: five groups (working and Access
// files, data links, ODBC sources, ODBC drivers, recent databases), the row kinds that decide
// what each command does, the enabling of the row commands and the source text a row opens.

#include <QString>
#include <QStringList>

#include <vector>

namespace tl {

inline constexpr const char* kTagAccess = "Access";
inline constexpr const char* kTagOleDB = "OleDB";
inline constexpr const char* kTagOdbcDSN = "OdbcDSN";
inline constexpr const char* kTagOdbcDRV = "OdbcDRV";

struct DataSourceRow {
  QString type;       // group caption (group rows only)
  QString name;       // entry name; empty on group rows
  QString path;       // entry folder, or empty
  QString tag;        // row kind: "Access", "OleDB", "OdbcDSN", "OdbcDRV" or empty
  QString reference;  // recent rows: the stored reference, whole; empty elsewhere
  bool group = false;
};

struct DataSourceListInput {
  QString dataFolder;          // the user's data folder
  QString sampleFileName;      // the sample database's file name (left out of the file rows)
  QString openDatabase;        // the parent window's open database, or empty
  QStringList recentFiles;     // recent database files, newest first
  QStringList recentSources;   // every recently opened source, newest first
  QStringList dataSources;     // ODBC data-source names
  QStringList drivers;         // ODBC driver names
};

struct DataSourceList {
  std::vector<DataSourceRow> rows;  // rows[0] stands for the heading row of the grid
  int candidate = 1;                // the row to select: the open database's last row, else 1
  int driversGroupRow = 0;          // collapsed on load
  int recentGroupRow = 0;           // collapsed on load
};

QString BrowseRowName();  // "Browse..."
QString NewRowName();     // "New..."
QString SampleRowName();  // "Tallomir Sample Database"

// A real entry: a name that is neither empty nor "Browse..." nor "New...".
bool IsRealEntry(const QString& name);

// True for a working database file (".db", ".sqlite", ".sqlite3") or an Access file (".mdb",
// ".accdb"), letter case ignored.
bool IsDatabaseFileName(const QString& fileName);

DataSourceList BuildDataSourceList(const DataSourceListInput& in);

struct RowCommandStates {
  bool properties = false, rename = false, explore = false, remove = false, duplicate = false;
  bool operator==(const RowCommandStates&) const = default;
};
RowCommandStates CommandStatesFor(const DataSourceRow& row, bool fileDsnFolderKnown);

// What Open does with a row.
enum class OpenAction {
  Nothing,        // the "Recent Databases" group row, unknown tags
  BrowseFile,     // the file dialog for a database file
  OpenSample,     // normal mode: the main window's own sample command
  ImportLink,     // the file dialog for a link file, copied into the data folder
  NewLink,        // the new-link command
  ShowOdbcSetup,  // where unixODBC reads its sources
  DriverConnect,  // complete a driver's connection text, then open it
  OpenText,       // open `text` as it is
};
struct OpenStep {
  OpenAction action = OpenAction::Nothing;
  QString text;
};
// sampleFile: the sample database's full path (export mode opens it as a file).
OpenStep OpenStepFor(const DataSourceRow& row, bool exportMode, const QString& sampleFile);

// The folder where unixODBC keeps file data sources (`odbcinst -j`), or empty.
QString OdbcFileDSNFolder();

}  // namespace tl
