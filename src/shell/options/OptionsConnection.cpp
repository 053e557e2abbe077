/*
 * Builds the texts the Options dialog shows about a database connection and runs its two
 * connection tests. The list functions only read the connection passed in and fall back to a
 * "None" entry. Each test opens a connection of its own through svOpenDB, fills report and closes
 * that connection again. On failure the message comes from the shared LastErrorText and
 * LastErrorNumber, so it has to be built before another database call can change them. The menu
 * dump at the end is independent of connections.
 */
#include "shell/options/OptionsConnection.h"

#include <QRegularExpression>

#include <algorithm>

#include "data/ado/Ado.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/access/DataAccess.h"
#include "data/backends/DbProperties.h"
#include "data/backends/DialectSelfTest.h"
#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "shared/TaggedFile.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/OptionsWindowLinks.h"

namespace tl {

namespace {

// The providers answer properties by name only; these are the ones either of them knows. A
// property a provider leaves empty is one it does not have.
const char* const kConnectionProperties[] = {
    "Provider Name", "DBMS Name",       "DBMS Version", "Data Source",
    "Data Source Name", "Current Catalog", "Driver Name", "Read-Only Data Source",
};

// With n = 3 this gives "3 items", provided the message lookup returns the word unchanged.
QString CountLine(qsizetype n) { return QString::number(n) + QLatin1Char(' ') + GetMessageText(-1, QStringLiteral("items")); }

// For example, "Bad name" with number 5 and native 208 becomes "Bad name (5/208)".
QString ErrorLine(const QString& description, long number, long long native) {
  return description + QStringLiteral(" (") + QString::number(number) + QLatin1Char('/') + QString::number(native) +
         QLatin1Char(')');
}

}  // namespace

QStringList ConnectionPropertyEntries(const std::shared_ptr<ado::Connection>& conn) {
  QStringList props;
  if (conn && conn->State() == ado::adStateOpen) {
    for (const char* name : kConnectionProperties) {
      const Variant value = conn->Property(QString::fromLatin1(name));
      // Empty and Null values are dropped before conversion; the check on text then drops values
      // that convert to nothing.
      if (value.IsEmpty() || value.IsNull()) continue;
      const QString text = value.ToString();
      if (text.isEmpty()) continue;
      props << QString::fromLatin1(name) + QLatin1Char('=') + text;
    }
  }
  // Returned before the count line is added, so "None" stands alone.
  if (props.isEmpty()) return {GetMessageText(-1, QStringLiteral("None"))};
  // The size is taken before the append, so the line does not count itself: three properties give
  // "3 items" in a list of four.
  props << CountLine(props.size());
  // The count line is sorted with the rest; it starts with a digit and the property names with
  // letters, so it comes first.
  std::stable_sort(props.begin(), props.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return props;
}

QStringList ConnectionErrorEntries(const std::shared_ptr<ado::Connection>& conn) {
  QStringList entries{GetMessageText(-1, QStringLiteral("Connection Errors..."))};
  // Collected apart from entries because the count line has to precede the errors.
  QStringList errors;
  if (conn && conn->LastError()) {
    const ado::AdoError& e = conn->LastError();
    // The ODBC provider keeps every diagnostic record as "SQLSTATE (native): message".
    static const QRegularExpression record(QStringLiteral("^(\\w{5}) \\((-?\\d+)\\): (.*)$"));
    // "42S02 (208): Invalid object" becomes "Invalid object (n/208)", where n is e.number, the
    // same for every record. The five-character state is matched but not shown, and lines of
    // another shape are skipped.
    for (const QString& line : e.nativeMessage.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      const QRegularExpressionMatch m = record.match(line);
      if (m.hasMatch()) errors << ErrorLine(m.captured(3), e.number, m.captured(2).toLongLong());
    }
    // Without a single matching line the general description stands in, with 0 as native number.
    if (errors.isEmpty()) errors << ErrorLine(e.description, e.number, 0);
  }
  if (errors.isEmpty()) {
    entries << GetMessageText(-1, QStringLiteral("None"));
  } else {
    entries << CountLine(errors.size());
    entries << errors;
  }
  return entries;
}

// The marker keeps the steps apart: replacing LF directly by CR LF would also hit the LF of an
// existing pair and give CR CR LF. A lone CR is left as it is.
QString UniformLineBreaks(const QString& text) {
  QString t = text;
  const QString marker = QStringLiteral("<vbcrlf>");
  t.replace(QStringLiteral("\r\n"), marker);
  t.replace(QStringLiteral("\n"), marker);
  t.replace(marker, QStringLiteral("\r\n"));
  return t;
}

bool RunDatabaseConnectionTest(frmMain* window, const QString& startupSQL, const QString& schemaQualifier,
                               QString& report) {
  report.clear();
  if (!window || !window->bDBOpen || !window->oConn) return false;

  // A connection of the test's own, to the database the window has open: the window keeps its
  // connection and tabs, and nothing is stored before the dialog's OK.
  LastErrorNumber = 0;
  std::shared_ptr<ado::Connection> conn = svOpenDB(QString(), window->oConn->ConnectionString());
  if (!conn) {
    report = GetMessageText(-1, QStringLiteral("The connection failed: ")) + LastErrorText + QStringLiteral(" (") +
             QString::number(LastErrorNumber) + QLatin1Char(')');
    return false;
  }
  // Set before the start-up SQL and the self-test run; a connection without a back-end object goes
  // on without the qualifier.
  if (const std::shared_ptr<clsDBInterface> backEnd = clsDBIConnections::o(conn))
    backEnd->SetSchemaQualifier(schemaQualifier);
  // Stays empty unless the start-up SQL fails. Blank SQL is not run, and a failure does not stop
  // the self-test.
  QString protocol;
  if (!startupSQL.trimmed().isEmpty() && !svExecSQL(conn, startupSQL, false))
    protocol = GetMessageText(-1, QStringLiteral("Start-up SQL failed: ")) + LastErrorText + QStringLiteral("\r\n");
  QString selfTest;
  (void)TestConnection(conn, selfTest);
  svCloseDB(conn);
  report = UniformLineBreaks(protocol + selfTest);
  return true;
}

bool TestConnectionString(const QString& connectionString, QString& report) {
  if (connectionString.trimmed().isEmpty()) {
    report = GetMessageText(-1, QStringLiteral("There is no connection string to test."));
    return false;
  }
  // Reset so that a number left by an earlier operation cannot appear in the failure message.
  LastErrorNumber = 0;
  std::shared_ptr<ado::Connection> conn = svOpenDB(QString(), connectionString);
  if (!conn) {
    report = GetMessageText(-1, QStringLiteral("The connection failed: ")) + LastErrorText + QStringLiteral(" (") +
             QString::number(LastErrorNumber) + QLatin1Char(')');
    return false;
  }
  // Name and version are joined by a blank; the trim below removes the leading blank when only the
  // version is known, and with neither the second line is left out.
  QString product = clsDBIConnections::DBMS(conn);
  const QString version = clsDBIConnections::DBMSVer(conn);
  if (!version.isEmpty()) product += QLatin1Char(' ') + version;
  report = GetMessageText(-1, QStringLiteral("The connection succeeded."));
  if (!product.trimmed().isEmpty()) report += QStringLiteral("\r\n") + product.trimmed();
  svCloseDB(conn);
  return true;
}

QString MenuDumpFile() { return JoinPath(UserDataFolder(), QStringLiteral("MenuDump.txt")); }

QString WriteMenuDump(frmMain* window) {
  // The caller gets this text from memory; it is not read back from the file.
  const QString dump = WindowMenuDump(window);
  WriteTextFile(MenuDumpFile(), dump, false, QString(), false);
  return dump;
}

}  // namespace tl
