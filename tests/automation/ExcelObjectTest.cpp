// tlm.ExcelObject: the shared workbook wrapper itself, which a script starts, writes rows and
// tables into and lets go of; Nothing while the program has no wrapper.

#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "excel/clsExcel.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shell/startup/ShellGlobals.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

using namespace tl;

namespace {

QString FromUtf8(const char* s) { return QString::fromUtf8(s); }

TEST(ExcelObject, AScriptWritesThroughTheSharedWrapper) {
  RecordingMessageSink sink;
  MessageSink* old = SetMessageSink(&sink);
  const QString path = JoinPath(tltest::FreshDir(FromUtf8("xl")), FromUtf8("x.db"));
  ASSERT_TRUE(ado::CreateSqliteDatabase(path).ok());
  auto conn = svOpenDB(path);
  ASSERT_TRUE(svExecSQL(conn, FromUtf8("CREATE TABLE [Small] ([A] INTEGER, [B] TEXT(5))")));
  ASSERT_TRUE(svExecSQL(conn, FromUtf8("INSERT INTO [Small] VALUES (1, 'x')")));
  auto tlm = std::make_shared<clsTallomirO>();
  tlm->oConn = conn;
  // Scripts reach this object under the name tlm, with the connection set above.
  SetAutomationObject(tlm);
  // oExcel is shared by the whole program, so the test puts back what it found.
  const auto previous = oExcel;

  oExcel.reset();
  {
    // The block destroys this host before a wrapper exists and the next host starts.
    frmScriptHost host;
    host.Run(FromUtf8("result = tlm.ExcelObject Is Nothing"));
    EXPECT_EQ(ScriptErrorNumber, 0) << ScriptErrorDescription.toStdString();
    EXPECT_EQ(host.GetVar(FromUtf8("result")).ToString(), FromUtf8("True"));
  }

  oExcel = std::make_shared<clsExcel>();
  frmScriptHost host;
  // AttachSheet with an unknown name raises error 9; Resume Next lets the script keep the number
  // in missing and go on. Column 28 is 26 + 2, hence AB.
  host.Run(FromUtf8("Set x = tlm.ExcelObject\r\n"
             "ok = x.Start(False, True)\r\n"
             "x.AttachSheet x.CreateNewSheet(\"Mine\")\r\n"
             "x.WriteRow 1, 2, Array(\"\", \"a\", \"b\"), True\r\n"
             "On Error Resume Next\r\nx.AttachSheet \"Nope\"\r\nmissing = Err.Number\r\nOn Error GoTo 0\r\n"
             "result = ok & \":\" & x.IsSheet(\"Mine\") & \":\" & x.IsSheet(\"Nope\") & \":\" & x.ColumnLetter(28) & \":\" & missing"));
  EXPECT_EQ(ScriptErrorNumber, 0) << ScriptErrorDescription.toStdString() << " line " << ScriptErrorLine;
  EXPECT_EQ(host.GetVar(FromUtf8("result")).ToString(), FromUtf8("True:True:False:AB:9"));
  // The row went to the sheet the wrapper works on.
  EXPECT_EQ(oExcel->Range(FromUtf8("A1")).Value().ToString(), FromUtf8("a"));
  // Element 0 of the array, the empty text, is not written: element 1 goes to column A and element
  // 2 to column B.
  EXPECT_EQ(oExcel->Range(FromUtf8("B1")).Value().ToString(), FromUtf8("b"));

  // A second host reaches the same wrapper through tlm.ExcelObject, so the sheet its script makes
  // shows up in oExcel.
  frmScriptHost second;
  second.Run(FromUtf8("Set ws = tlm.ExcelObject.TableToSheet(\"Small\", \"FromTable\", \"Rows of Small\")\r\nresult = ws.Name"));
  EXPECT_EQ(ScriptErrorNumber, 0) << ScriptErrorDescription.toStdString();
  EXPECT_EQ(second.GetVar(FromUtf8("result")).ToString(), FromUtf8("FromTable"));
  EXPECT_TRUE(oExcel->IsSheet(FromUtf8("FromTable")));

  oExcel = previous;
  // tlm holds the connection too, so it is taken away from scripts before the connection closes.
  SetAutomationObject(nullptr);
  svCloseDB(conn);
  SetMessageSink(old);
}

}  // namespace
