#pragma once
// Copying and compacting a database file without ever putting the database at risk. The new file
// is written under a temporary name beside its destination (VACUUM INTO: a compacted copy),
// checked (the integrity check, and the same tables as the source), and only then moved into
// place with checked renames; a failure at any step puts every file back as it was and removes
// the temporary file. The database must be closed by the caller (no connection holds it).
//
// Failures answer false and leave LastErrorText and LastErrorNumber saying why.
// User-interface thread only.

#include <QString>

#include <functional>

namespace tl {

// Writes a compacted copy of the database file inPath as outPath. An existing outPath is replaced
// only once the new file is complete and checked; until then it stays as it was.
bool CompactDatabaseFile(const QString& inPath, const QString& outPath);

// Compacts the database file path in place: the old file becomes backupPath (an older backup is
// replaced only once the swap succeeded), the compacted copy takes its name. On any failure path
// is the file it was before and backupPath is unchanged.
bool CompactDatabaseInPlace(const QString& path, const QString& backupPath);

// The backup of a compacted database: the name with "-backup" before its extension
// (sales.mdb -> sales-backup.mdb).
QString CompactBackupPath(const QString& path);

// For tests: called before each step ("copy", "check", "rename") with the step's name and the
// file it works on; an answer of false makes that step fail. Empty: no step fails. Returns the
// previous hook.
using FileStepHook = std::function<bool(const QString& step, const QString& file)>;
FileStepHook SetFileStepHook(FileStepHook hook);

}  // namespace tl
