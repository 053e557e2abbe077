#pragma once
// The update-information page and the other fixed texts of the update check: reading the page,
// the address actually requested, the day numbers of the check's settings and the updater's
// command line. No widgets and no network here, so tests and the update window share them.
//
// The page (fetched in text mode: every LF stored as CR LF) is read line by line, a line ending
// at CR or CR LF. Markers are found anywhere in a line, letter case ignored:
//   "<!-- latestversion:"  the next line holds the latest version;
//   "<!-- autoupdate:"     an update block of a free update (a cabinet to download);
//   "<!-- update:"         an update block of an update that is not free (a web page to browse).
// An update block is its marker line and exactly three lines: version, address, size in bytes.
// The value of such a line is the text after its first "=" up to the next "=" or the line's end.
// Scanning stops at the first update block.
//
// Where the page does not keep its own format (a marker whose lines are missing, a value line
// without "=", an address that is not a web address) the page counts as unreadable: the check
// then ends as a failure, never as "nothing to offer".

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tl {

struct UpdatePageScan {
  enum class Result {
    Unreadable,  // no page, an empty page, or a page that breaks its format
    NoOffer,     // a page without an update block
    Offer        // an update block
  };
  Result result = Result::Unreadable;
  bool bFree = false;      // the block is a free update ("autoupdate")
  QString sVersion;        // version of the offered update
  QString sLatestVersion;  // value of the latest-version line; empty when the page has none
  bool bHasLatest = false; // the page has a latest-version line
  QString sUrl;            // address of the cabinet (free) or of the web page
  int32_t nSize = 0;       // the cabinet's size as the page states it (leading digits; 0 without)
  QString problem;         // why the page is unreadable (English, for the trace log)
};

// Reads the stored copy of the page.
UpdatePageScan ScanUpdatePage(const QString& storedText);

// The same from a file; Unreadable when the file cannot be read.
UpdatePageScan ScanUpdatePageFile(const QString& path);

// The value of one line of the page: after its first "=" up to the next "=" or the end; false
// when the line has no "=".
bool UpdatePageValue(const QString& line, QString& value);

// The stored copy of received page text: every LF becomes CR LF (a CR already there stays).
QByteArray UpdatePageTextMode(const QByteArray& chunk);

// Whether the address may be fetched or opened by the update check: http or https with a host.
bool IsWebAddress(const QString& address);

// Whether the update check may fetch from the address: https with a host, or plain http to the
// loopback address only (a server on this machine, as tests run one). What the check fetches ends
// up run by the updater, so it must not come from whoever can answer plain http on the way.
bool IsSafeUpdateAddress(const QString& address);

// Whether a cabinet may be downloaded from cabinetAddress for an update page fetched from
// pageAddress: a safe address (above) on the page's own host, or on one of the hosts that the
// page's address allows in its fragment, "#cabinethosts=a.example.com,b.example.com" (a fragment
// never reaches the server, so it is the administrator's word, not the page's). False with the
// reason (English, for the trace log) otherwise.
bool IsAllowedCabinetAddress(const QString& cabinetAddress, const QString& pageAddress, QString* why = nullptr);

// The address to request: with ".cgi?" (any case) from its second character on, "&z=" and the
// given number (0 to 9999, taken at random by the caller) are appended so that no cache answers.
QString UpdateRequestAddress(const QString& address, int randomNumber);

// Today as a day number (days since 30 December 1899), as "LastAutoUpdate" stores it.
int32_t TodayDayNumber();

// Whether the automatic check is due: days > 0 and today - last >= days.
bool AutoUpdateDue(double days, int32_t last, int32_t today);

// The updater's files and its one argument: three comma-separated fields, no quotes, no blanks
// added: the cabinet, the program to start again, the program folder (as ProgramFolder holds it,
// with its trailing separator).
struct UpdaterCommand {
  QString program;   // the updater: "update" beside the running program (UpdaterProgramBeside)
  QString argument;  // cabinet,program,folder
  QString CommandLine() const { return program + QLatin1Char(' ') + argument; }
};

// "update" + lPrefix + ".cab" in programFolder.
QString UpdateCabinetPath(const QString& programFolder, const QString& lPrefix);
// The updater program that belongs to the program file `executable`: "update" in its folder (where
// both are installed), else "../update/update" from there where that exists (the build tree, which
// keeps each program in a folder of its own).
QString UpdaterProgramBeside(const QString& executable);
// The updater started on the cabinet of programFolder; the program started again afterwards is
// `executable`, the program that is running (its installed file lies in bin, not in the program
// folder, which holds the data files).
UpdaterCommand MakeUpdaterCommand(const QString& programFolder, const QString& lPrefix, const QString& executable);

}  // namespace tl
