// After a Cancel the user reads "Operation Cancelled", on every route that shows a failure: each
// route copies rows that go on until its statement is polled, the status window's Cancel is
// pressed at the first poll, and every message shown is that text alone in an information box
// (never the driver's "Operation cancelled." with its number).

#include "analysis/common/AppendTables.h"
#include "automation/ScriptHost.h"
#include "columns/CalculatedColumn.h"
#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "sqltools/clsBatch.h"
#include "support/EndlessRows.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"

#include <QFile>

#include <functional>
#include <memory>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace tl;

namespace {

QString CancelText(const char* s) { return QString::fromUtf8(s); }

struct CancelRoute {
  const char* route;
  std::function<void(const std::shared_ptr<ado::Connection>&, const QString& dir)> run;
};

class CancelMessagesTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    dir = tltest::FreshDir(CancelText("cancelmsg"));
    path = MakeDatabase(dir + CancelText("/big.db"), "CREATE TABLE Kept (N INTEGER); INSERT INTO Kept VALUES (7);");
    w = NewRoot();
    ASSERT_TRUE(w->OpenDB(path));
    // Big: rows without end, which every route copies until its statement is polled (about 100 ms
    // into it, on any machine). Rows the poll never stopped end after 30 s and the copy is made.
    sqlite3* db = ado::SqliteHandle(*w->oConn);
    ASSERT_TRUE(db);
    endless = std::make_unique<tltest::EndlessRows>(db, CancelText("Endless"), 30000);
    ASSERT_TRUE(endless->Ok());
    ASSERT_EQ(sqlite3_exec(db, "CREATE VIEW Big AS SELECT X AS N, 'row ' || X AS Label FROM Endless", nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    previousStatus = SetStatusSink(&status);
    // The status window's Cancel, pressed as soon as a statement asks: the window's own poll sees
    // it (a run of many statements is marked cancelled), and the statement stops.
    previousPoll = ado::SetStatementPoll([this] {
      ++polls;
      status.bCancel = true;
      (void)ado::StatusWindowPoll();
      return true;
    });
  }
  void TearDown() override {
    ado::SetStatementPoll(previousPoll);
    SetStatusSink(previousStatus);
    MainWindowFixture::TearDown();
  }

  QString dir, path;
  WorkspaceWindow* w = nullptr;
  RecordingStatusSink status;
  StatusSink* previousStatus = nullptr;
  ado::StatementPollFn previousPoll;
  std::unique_ptr<tltest::EndlessRows> endless;
  int polls = 0;

  // The program's tables, without its own (the audit trail and the like).
  QStringList UserTables() const {
    std::vector<ado::CatalogTable> tables;
    w->oConn->Tables(tables);
    QStringList names;
    for (const ado::CatalogTable& t : tables)
      if (t.type == QLatin1String("TABLE") && !t.name.startsWith(CancelText("Tallomir")) && !t.name.startsWith(CancelText("sqlite_")))
        names << t.name;
    return names;
  }
};

TEST_F(CancelMessagesTest, EveryRouteSaysOperationCancelled) {
  const CancelRoute routes[] = {
      {"explorer: Duplicate Table", [](const auto& c, const QString&) { (void)svDuplicateTable(c, CancelText("Big")); }},
      {"Append Tables",
       [](const auto& c, const QString&) {
         QString result;
         (void)AppendTablesCommand(c, CountFirstArray{Variant(), Variant(CancelText("Big")), Variant(CancelText("Big"))},
                                   QString(), result);
       }},
      {"SQL script file",
       [](const auto& c, const QString& folder) {
         const QString file = folder + CancelText("/copy.tlSQL");
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("sql\r\nSELECT * INTO [Script Copy] FROM [Big]\r\nendsql\r\n");
         f.close();
         RunSqlScriptFileOn(c, file, nullptr);
       }},
      // The new column's values read the rows: the column goes again, and the Cancel is said once.
      {"Add Calculated Column",
       [this](const auto& c, const QString&) {
         EXPECT_FALSE(AddCalculatedColumnCommand(CancelText("Kept"), CancelText("Many"), CancelText("Number"), CancelText("0"),
                                                 CancelText("(SELECT Count(*) FROM [Big])"), c));
         EXPECT_FALSE(svColumnExists(c, CancelText("Kept"), CancelText("Many")));
         EXPECT_EQ(messages.calls.size(), 1u);
       }},
      {"macro",
       [](const auto&, const QString&) {
         RunScriptText(CancelText("copy"), CancelText("tlm.ExecSQL \"SELECT * INTO [Macro Copy] FROM [Big]\"\r\n"
                                                     "tlm.ExecSQL \"SELECT * INTO [Macro Copy 2] FROM [Big]\"\r\n"));
       }},
  };
  const QStringList before = UserTables();
  ASSERT_EQ(before, QStringList{CancelText("Kept")});
  for (const CancelRoute& r : routes) {
    SCOPED_TRACE(r.route);
    messages.calls.clear();
    status.bCancel = false;
    polls = 0;
    endless->Restart();
    r.run(w->oConn, dir);
    // The poll stopped the copy, not the rows' end.
    EXPECT_GE(polls, 1);
    EXPECT_FALSE(endless->GuardPassed());
    ASSERT_FALSE(messages.calls.empty()) << "nothing was said";
    for (const RecordingMessageSink::Call& call : messages.calls) {
      EXPECT_EQ(call.prompt, CancelText("Operation Cancelled"));
      EXPECT_EQ(call.buttons & 0x70, vbInformation) << call.prompt.toStdString();
    }
    // Nothing was made.
    EXPECT_EQ(UserTables(), before);
  }
}

// The one way a failure is shown: a Cancel says "Operation Cancelled" alone whatever lead and
// box the caller gives; any other failure keeps its lead, its box and (unless left out) its number.
TEST(ShowLastErrorMessage, ACancelSaysOperationCancelledAndOtherFailuresKeepTheirText) {
  struct Case {
    long number;
    const char* lead;
    int buttons;
    bool withNumber;
    const char* shown;
    int box;
  };
  const Case cases[] = {
      {ado::err::kCancelled, "", vbCritical, true, "Operation Cancelled", vbInformation},
      {ado::err::kCancelled, "Error: ", vbCritical, false, "Operation Cancelled", vbInformation},
      {ado::err::kCancelled, "Unable to compact: ", vbExclamation, true, "Operation Cancelled", vbInformation},
      {-2147217900, "", vbCritical, true, "svExecSQL: no such table: X (-2147217900)", vbCritical},
      {-2147217900, "Error: ", vbCritical, false, "Error: svExecSQL: no such table: X", vbCritical},
      {0, "", vbCritical, true, "svExecSQL: no such table: X", vbCritical},
  };
  RecordingMessageSink sink;
  MessageSink* previous = SetMessageSink(&sink);
  for (const Case& c : cases) {
    LastErrorText = CancelText(c.number == ado::err::kCancelled ? "svExecSQL: Operation cancelled." : "svExecSQL: no such table: X");
    LastErrorNumber = c.number;
    sink.calls.clear();
    ShowLastErrorMessage(CancelText(c.lead), c.buttons, c.withNumber);
    ASSERT_EQ(sink.calls.size(), 1u) << c.lead;
    EXPECT_EQ(sink.calls[0].prompt, CancelText(c.shown));
    EXPECT_EQ(sink.calls[0].buttons, c.box) << c.shown;
  }
  SetMessageSink(previous);
  LastErrorText.clear();
  LastErrorNumber = 0;
}

}  // namespace
