#pragma once
// The one reading of a connection string's "key=value" pairs. The data layer's reader
// (ado::ParseConnectionString), the password mask of every log line and message (MaskPasswords)
// and the log-in a password prompt puts into a string all read through it, so that what the
// reader takes for a password is exactly what the mask hides.
//
// The rules:
// - Pairs are separated by ";"; blanks (every Unicode space, tabs and line breaks) and empty
//   pairs between them are skipped.
// - A key runs to the next "=", blanks trimmed at both ends; it is compared upper-cased. A word
//   that reaches a ";" (or a line break with more text after it) before any "=" is no pair and
//   ends there ("Trusted;UID=bob" reads UID).
// - After "=" every blank is skipped, line breaks included. A value that then opens with "{",
//   '"' or "'" runs to the matching "}", '"' or "'" (a doubled closer stands for one closer
//   inside it; without a closer, to the end); what follows the closer up to the next ";" or
//   line break is ignored. Any other value runs to the next ";" or line break, trailing blanks
//   trimmed.

#include <QString>

#include <vector>

namespace tl {

// A value as written after one "=".
struct ConnectionValueRead {
  QString value;          // as read: the quotes taken off, a doubled closer made single
  qsizetype from = 0;     // its first character as written (past the blanks after "=")
  qsizetype to = 0;       // one past its last character as written (the closer included)
  qsizetype next = 0;     // where the reading of the next pair starts (a ";", a line break or the end)
  QChar opener;           // "{", '"' or "'" for a quoted value; null otherwise
  bool closed = false;    // a quoted value found its closer
};

// The value that starts at from, the index just past its "=".
ConnectionValueRead ReadConnectionValue(const QString& text, qsizetype from);

// One pair as written.
struct ConnectionPair {
  QString key;             // trimmed, upper-cased
  qsizetype keyFrom = 0;   // where its key starts as written
  qsizetype equals = 0;    // where its "=" stands
  ConnectionValueRead value;
};

std::vector<ConnectionPair> ReadConnectionPairs(const QString& text);

// The value of the first pair named key (letter case and blanks around the key ignored) as read
// above; empty when the string has none. Keys are whole: "Location" is not "DataLocation".
QString ConnectionValue(const QString& connectionString, const QString& key);

// A key (as ConnectionPair::key holds it) whose value is a password: PWD and PASSWORD, and any
// longer name ending in them ("JET OLEDB:DATABASE PASSWORD", "NEWPWD").
bool IsPasswordKey(const QString& key);
// A key whose value is the user's name: UID, USER ID, USER, USERNAME.
bool IsUserKey(const QString& key);

// The user named in a connection string (the first non-empty UID, USER ID, USER or USERNAME);
// empty when it names none.
QString ConnectionUser(const QString& connectionString);

// The value written so that the reading above gives it back whole and an ODBC driver manager
// reads it the same: as it is when it holds no ";", "=", brace or line break, does not open with
// a quote and has no blank at either end; otherwise in braces, "}" doubled inside.
QString BracedConnectionValue(const QString& value);

// The connection string with the log-in a person gave for it: every PWD and PASSWORD pair replaced
// by PWD=password and, when user is not empty, every user pair by UID=user, the other pairs kept as
// written (but those the mask takes for part of a password, PartOfAPassword). An empty password
// leaves the string without one.
QString WithConnectionLogin(const QString& connectionString, const QString& user, const QString& password);

// The database reference to open with the log-in typed into a password prompt: a connection
// string with it (WithConnectionLogin); a file or a ".udl" data-link file as it is (the log-in
// then goes with the open).
QString WithAnsweredLogin(const QString& reference, const QString& user, const QString& password);

// What the password mask of the logs and messages (MaskPasswords) replaces: text[from, to) by
// mask, in order, never overlapping. Every "=" after a name ending in PWD or PASSWORD (upper-cased
// as keys are compared, blanks and line breaks allowed before "=") starts a password wherever it
// stands, free text included, and so does every password pair read above; its value is read as
// above. A value in quotes or braces keeps them around the mask, so that the masked text reads
// back with "***" as the password; values that overlap are hidden as one. Empty values stay.
// The whole value as a person typed it is hidden: after a value without quotes, every piece up
// to the next ";" (on the same line) whose "key" is no keyword (a word of letters, digits, blanks
// and underscores that starts with a letter) or that has no "=" is part of the password
// ("PWD=Zo{mer};26= kO" shows "PWD=***"); the first keyword's pair ends it. A password inside a
// value whose quote or brace is never closed ("Server={db1;UID=bob;PWD=x") is hidden to the end
// of that value, the end of the text; one inside another value's closed quotes up to their closer
// ("Extended Properties=\"DSN=x;PWD=***\"").
struct MaskedRange {
  qsizetype from = 0;
  qsizetype to = 0;
  QString mask;
};
std::vector<MaskedRange> PasswordRanges(const QString& text);

// A pair that the mask hides as part of a password ("26= kO" after "PWD=Zo{mer}"): its key starts
// inside one of ranges (PasswordRanges of the text it was read from).
bool PartOfAPassword(const ConnectionPair& pair, const std::vector<MaskedRange>& ranges);

}  // namespace tl
