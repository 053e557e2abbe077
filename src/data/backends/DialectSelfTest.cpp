#include "data/backends/DialectSelfTest.h"

#include "data/ado/AdoTypes.h"
#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "shared/TextChecks.h"
#include "shared/Variant.h"

#include <QDateTime>
#include <QTime>

namespace tl {

namespace {

// The protocol is shown as it is, so its line ends are the program's own text-file line ends
// whatever the platform.
const QString kCrLf = QStringLiteral("\r\n");

// Built from the work-table prefix so that the work-table clean-up knows them.
const QString kTable = QStringLiteral("svTempT") + QStringLiteral("Test");
const QString kRenamed = QStringLiteral("svTempT") + QStringLiteral("TestRenamed");

// Runs one statement of the script: its heading, then the OK line with the statement as the
// back-end sends it. On failure the heading is followed by the error, which ends the run.
bool RunStep(const std::shared_ptr<ado::Connection>& oConn, clsDBInterface& dbi, const QString& heading,
             const QString& sql, QString& msg) {
  msg += heading;
  if (!svExecSQL(oConn, sql, false)) return false;
  msg += QStringLiteral("OK. Translated SQL: ") + dbi.TranslateSQLScalar(sql) + kCrLf;
  return true;
}

QString InsertStatement(const QString& name, const QString& number, const QString& sep, const QString& date,
                        const QString& row) {
  // The memo holds two lines, each ending in CR LF, to see line breaks survive a round trip.
  return QStringLiteral("Insert Into [") + kTable + QStringLiteral("] (") + QStringLiteral("[tlTestName],") +
         QStringLiteral("[tlTestNumber],") + QStringLiteral("[tlTestDate],") + QStringLiteral("[tlTestMemo]") +
         QStringLiteral(") Values (") + QLatin1Char('\'') + name + QStringLiteral("',") + number +
         QLatin1Char(',') + sep + date + sep + QLatin1Char(',') + QStringLiteral("'This is a memo field in row ") +
         row + QLatin1Char('.') + kCrLf + QStringLiteral("This is line 2 of the memo field in row ") + row +
         QLatin1Char('.') + kCrLf + QLatin1Char('\'') + QLatin1Char(')');
}

// Appends every row of the table, field by field. False when no recordset opens.
bool ReadBack(const std::shared_ptr<ado::Connection>& oConn, clsDBInterface& dbi, QString& msg) {
  const QString sql = QStringLiteral("Select * From [") + kTable + QLatin1Char(']');
  msg += QStringLiteral("TEST: ") + sql + QStringLiteral(": ");
  std::shared_ptr<ado::Recordset> rs = svOpenRs(oConn, sql, QStringLiteral("ReadOnly"));
  if (!rs) return false;
  msg += QStringLiteral("OK. Translated SQL: ") + dbi.TranslateSQLScalar(sql) + kCrLf;
  long long row = 0;
  while (!rs->IsEOF()) {
    ++row;
    msg += QStringLiteral("TEST: Read Row ") + QString::number(row) + kCrLf;
    for (int i = 0; i < rs->FieldCount(); ++i)
      // A Null reads as the empty text, as concatenation treats it.
      msg += QStringLiteral("   ") + rs->Field(i).name + QLatin1Char('=') + rs->Value(i).ToString() + kCrLf;
    // A cursor that cannot move on would otherwise repeat its row for ever; what was read stays.
    if (rs->MoveNext()) break;
  }
  svCloseRS(rs);
  return true;
}

}  // namespace

bool TestConnection(std::shared_ptr<ado::Connection>& oConn, QString& msg) {
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(oConn);
  const auto fail = [&msg] {
    msg += QStringLiteral(" *** Error: ") + LastErrorText;
    return false;
  };
  if (!dbi) {
    // Without a back-end nothing can be translated; the script must not run untranslated.
    LastErrorNumber = ado::err::kObjectNotSet;
    LastErrorText = QStringLiteral("TestConnection: Object variable or With block variable not set") +
                    QStringLiteral(" (the connection is not registered)");
    return fail();
  }

  // A table left by an earlier run; whether it was there does not matter.
  (void)svDropTable(oConn, kTable, false);

  const QString create =
      QStringLiteral("Create Table [") + kTable + QStringLiteral("] (") + QStringLiteral("[tlTestName] ") +
      dbi->MapSQLDataType(QStringLiteral("TEXT")) + QStringLiteral("(64),") + QStringLiteral("[tlTestNumber] ") +
      dbi->MapSQLDataType(QStringLiteral("DECIMAL")) + QStringLiteral("(10,2),") + QStringLiteral("[tlTestDate] ") +
      dbi->MapSQLDataType(QStringLiteral("DATETIME")) + QLatin1Char(',') + QStringLiteral("[tlTestMemo] ") +
      dbi->MapSQLDataType(QStringLiteral("MEMO")) + QLatin1Char(',') + QStringLiteral("[tlTestCounter] ") +
      dbi->MapSQLDataType(QStringLiteral("COUNTER")) + QLatin1Char(')');
  if (!RunStep(oConn, *dbi, QStringLiteral("TEST: Create Table [") + kTable + QStringLiteral("]: "), create, msg))
    return fail();

  const QString sep = dbi->FieldSeparator(adDate);
  // The clock to the whole second, as the date functions give it: formatting would round a
  // fraction up and could show a second that has not come yet.
  QDateTime clock = QDateTime::currentDateTime();
  clock.setTime(QTime(clock.time().hour(), clock.time().minute(), clock.time().second()));
  const QString now = FormatIsoDateTime(Variant(OleDate{OleDateFromDateTime(clock)}));
  if (!RunStep(oConn, *dbi, QStringLiteral("TEST: Insert (row 1) Into [") + kTable + QStringLiteral("]: "),
               InsertStatement(QStringLiteral("Test Name Row 1"), QStringLiteral("3.14"), sep, now,
                               QStringLiteral("1")),
               msg))
    return fail();
  if (!RunStep(oConn, *dbi, QStringLiteral("TEST: Insert (row 2) Into [") + kTable + QStringLiteral("]: "),
               InsertStatement(QStringLiteral("Test Name Row 2"), QStringLiteral("-6.28"), sep,
                               QStringLiteral("1960-08-07 13:24:46"), QStringLiteral("2")),
               msg))
    return fail();

  const QString update = QStringLiteral("Update [") + kTable + QStringLiteral("] ") +
                         QStringLiteral("Set [tlTestName] = 'Updated Test Name Row 1' Where [tlTestName] = 'Test Name Row 1'");
  if (!RunStep(oConn, *dbi, QStringLiteral("TEST: Update [") + kTable + QStringLiteral("]: "), update, msg))
    return fail();

  if (!ReadBack(oConn, *dbi, msg)) return fail();

  msg += QStringLiteral("TEST: Rename Table [") + kTable + QStringLiteral("] To [") + kRenamed + QStringLiteral("]:");
  if (!svRenameTable(oConn, kTable, kRenamed)) return fail();
  msg += QStringLiteral("OK") + kCrLf;

  msg += QStringLiteral("TEST: Drop Table [") + kRenamed + QStringLiteral("]: ");
  if (!svDropTable(oConn, kRenamed, false)) return fail();
  msg += QStringLiteral("OK") + kCrLf;
  msg += kCrLf + QStringLiteral("All Tests OK") + kCrLf;
  return true;
}

}  // namespace tl
