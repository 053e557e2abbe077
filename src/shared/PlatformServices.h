#pragma once
// Thin wrappers over the desktop and operating-system services the rest of the program uses
// without touching the platform itself: special folders, the platform version, the user's
// short-date pattern, running a program to its end, file time stamps as text, INI values and
// deleting to the desktop trash.
//
// Every wrapper turns a platform failure into a neutral result (empty text, false, the default
// time text); none raises or shows a message.

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace tl {

// ---- Set once at start-up (DetectWindowsVersion, LoadShortDateFormat) ----

extern QString WindowsVersion;        // "major.minor", e.g. "6.1"
extern int32_t WindowsBuild;          // low 16 bits of the build number
extern int32_t WindowsMajorVersion;
extern int32_t WindowsMinorVersion;
extern bool bWindowsNT;               // the NT family
extern QString ShortDateFormat;       // the user's short-date pattern in d/m/y letters

// The path of the special folder numbered folderId (the shell's folder numbers: 5 documents,
// 0/16 desktop, 26/28 per-user application data, 35 machine-wide application data, 20 fonts, 32
// cache, 40 home ...) followed by separator; empty for a folder with no place here (17 "My
// Computer", 19 network places, cookies, history ...). The folder need not exist.
QString SpecialFolderPath(int folderId, const QString& separator = QStringLiteral("/"));

// Fills the version values with the fixed version this build reports (see the .cpp) and writes
// "Windows Version: 6.1 Build: 7601" to the trace log.
void DetectWindowsVersion();

// Sets ShortDateFormat from the locale's short date format, written with the letters d, m and y
// (m for months; literal letters escaped with "\"); "yyyy/mm/dd" when the locale gives none.
void LoadShortDateFormat();

// Runs commandLine (program first, then its arguments; double quotes group) and returns when it
// has ended; no time-out, no event loop meanwhile. A program that cannot start returns at once.
// bHidden has no meaning for the programs run here and is accepted for the callers' sake.
void RunAndWait(const QString& commandLine, bool bHidden = false);

// A time stamp of the file as text, in UTC as the file system stores it. kind 1: last write;
// any other kind: creation (the birth time where the file system keeps one, else the time of
// the last status change). Without format: "yyyy/mm/dd hh:mm AM" on the 12-hour clock; format 1:
// "yymmdd-hhmm-ss" (24-hour). "1900/01/01 12:00 AM" when the file cannot be opened for reading
// or for any other format.
QString FileModifiedText(const QString& path, int kind, std::optional<int> format = std::nullopt);

// There are no short 8.3 names here: the absolute form of an existing path; empty when the path
// does not exist.
QString ShortPathName(const QString& path);

// The value of key in [section] of an INI file (names ignore letter case, blanks around names
// and values are dropped, one pair of enclosing quotes is removed, lines starting with ";" are
// comments), cut to 2047 characters; defaultValue when the file, section or key is missing.
QString ReadIniString(const QString& section, const QString& key, const QString& defaultValue, const QString& iniFile);

// Moves the file or folder to the desktop trash ($XDG_DATA_HOME/Trash: the item under "files",
// its original path and deletion time under "info"), so it can be restored. Errors are ignored.
void DeleteToRecycleBin(const QString& path);

// There is no shell property sheet of a file here: does nothing and returns false.
bool ShowFileProperties(const QString& path, QObject* ownerWindow = nullptr);

// The log-in name of the user running the program (the password database's entry for the
// effective user, else $USER), at most 64 characters; the empty text when neither is known.
QString GetWindowsUserName();

}  // namespace tl
