// The automation object's command members against their engines: each member called from a macro
// with its required arguments only, and with all of them, leaves the same tables and the same
// ResultTableName as its engine called directly with the member list's defaults, on a fresh copy
// of one database each time. A member whose engine this version lacks raises error 445 naming it.

#include "analysis/combine/CombineCommands.h"
#include "analysis/common/AppendTables.h"
#include "analysis/digital/ColumnStatistics.h"
#include "analysis/digital/Outliers.h"
#include "analysis/exceptions/Aging.h"
#include "analysis/exceptions/DupsGaps.h"
#include "analysis/reshape/ReshapeCommands.h"
#include "analysis/reshape/SplitColumn.h"
#include "analysis/reshape/SplitTable.h"
#include "analysis/sample/modSample.h"
#include "analysis/sample/AttributeSample.h"
#include "analysis/sample/clsMUS.h"
#include "analysis/stratify/StratifyCommands.h"
#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "brivex/AnalysisWiring.h"
#include "columns/CalculatedColumn.h"
#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/DateOrder.h"
#include "shared/PlatformServices.h"
#include "shared/Settings.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/startup/ShellGlobals.h"
#include "sqltools/QueryCommand.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "support/FreshAutomationObject.h"
#include "support/MainWindowFixture.h"
#include "support/SessionLocale.h"
#include "support/TestEnv.h"

#include <QFile>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// Checks that macros driving `tlm` get the same results as direct calls into the engines, and that
// errors and grid cells come through correctly. The fixture builds one starting database. The
// member table pairs macro text with a lambda that calls the engine, and both go through Outcome,
// which turns whatever a run leaves behind into a list of strings, so a comparison is one equality
// test. The later tests run scripts on databases they open themselves and read back the error
// globals, the recorded messages or the stored values. ResultTableName, LastErrorNumber,
// LastErrorText and the recorded messages are shared by all runs, so they are reset before each
// run that is judged by them.
QString FromUtf8(const char* s) { return QString::fromUtf8(s); }

// A list as the engines take it: element 0 unused.
CountFirstArray L(std::initializer_list<const char*> names) {
  // Element 0 is an empty Variant that only fills the place, so L({"Cust"}) has two elements with
  // "Cust" at index 1. L({}) leaves just the filler and is the counterpart of a script's
  // Array(""), a list that names no column.
  CountFirstArray list{Variant()};
  for (const char* n : names) list.emplace_back(FromUtf8(n));
  return list;
}

using Conn = std::shared_ptr<ado::Connection>;

// The column statistics the outlier members read, made first in both runs.
#define kStats "tlm.Statistics \"Inv\", Array(\"\", \"Amount\"), \"\", False, False\r\n"
// Takes the same arguments as kStats, and the two have to change together or the outlier cases
// compare runs over different statistics. The name is cleared before the statistics run and the
// outlier lambdas don't clear it again, so whatever name the statistics leave is still there when
// the outlier engine starts, just as in the macro.
void Stats(const Conn& c) { ResultTableName.clear(); (void)ColumnStatistics(FromUtf8("Inv"), L({"Amount"}), QString(), false, false, c); }

// One row of the comparison: two macro calls, each with the engine call that has to leave the same
// result. The engine lambdas spell out the values for arguments the short call omits. For example,
// Sort with three arguments is matched by SortCommand with True, True added. The lambdas return a
// Variant because some members answer True or False and others a number.
struct MemberCase {
  const char* member;
  // Normally just the member and its arguments, which Script completes. A text that begins with
  // "tlm." is taken as a whole script and has to assign `result` itself.
  const char* requiredCall;  // the member's call with its required arguments only
  const char* fullCall;      // ... with every argument
  std::function<Variant(const Conn&)> requiredEngine;
  std::function<Variant(const Conn&)> fullEngine;
};

// Gives each test a main window, a fresh automation object and the path of a prepared database.
// The database file is only copied once it is made, so no test sees tables that another run added.
class CommandMembersTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    WireAnalyses();
    // `tlm` with the members just registered, whatever an earlier test's windows left.
    automation.emplace();
    // qputenv changes the environment of the whole process, so the engine run and the macro run
    // see the same setting.
    qputenv("TL_OPEN_WORKBOOKS", "0");
    // The formulas plant something for the analyses to find. i / 9 is integer division, so invoice
    // numbers skip: i = 8 gives 1008 and i = 9 gives 1010. The (i % 17 = 0) term makes duplicates:
    // i = 16 gives 1017 and i = 17 gives 1000 + 17 + 1 - 1 = 1017 as well. Dates start at 43831,
    // 2020-01-01, and some run into 2021, so a split by year has two years to separate. Inv2 holds
    // the invoices whose number divides by 3.
    pristine = MakeDatabase(tltest::FreshDir(FromUtf8("members")) + FromUtf8("/start.db"),
                            "CREATE TABLE Inv (InvNo INTEGER, Cust VARCHAR(10) COLLATE NOCASE, InvDate DATETIME, Amount DOUBLE,"
                            " Descr VARCHAR(40) COLLATE NOCASE);"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)"
                            " INSERT INTO Inv SELECT 1000 + i + i / 9 - (i % 17 = 0), 'C' || (i % 4), 43831 + (i * 37) % 400,"
                            " round((i * 7919) % 1000 + i / 3.0, 2), CASE i % 3 WHEN 0 THEN 'Alpha beta' WHEN 1 THEN 'Gamma' ELSE 'Delta x' END FROM n;"
                            "CREATE TABLE Inv2 (InvNo INTEGER, Cust VARCHAR(10) COLLATE NOCASE, InvDate DATETIME, Amount DOUBLE,"
                            " Descr VARCHAR(40) COLLATE NOCASE);"
                            "INSERT INTO Inv2 SELECT * FROM Inv WHERE InvNo % 3 = 0;");
    w = NewRoot();
  }

  // Opens a fresh copy of the database in the main window, runs act, and gives back what it left:
  // ResultTableName, the value act gave, then every user table dumped.
  QStringList Outcome(const std::function<Variant(const Conn&)>& act) {
    // The folder has to be new for each run because QFile::copy never overwrites an existing file.
    // The checks here are EXPECT and not ASSERT since a gtest ASSERT can only be used in a
    // function that returns void.
    const QString path = tltest::FreshDir(FromUtf8("run")) + FromUtf8("/start.db");
    EXPECT_TRUE(QFile::copy(pristine, path));
    EXPECT_TRUE(w->OpenDB(path));
    // A recognisable leftover makes it visible whether a run touches the name at all. If an engine
    // leaves "stale" alone, the member has to leave it alone too, and if the member empties the
    // name, the lambda on the engine side has to do so as well.
    ResultTableName = FromUtf8("stale");
    messages.calls.clear();
    messages.answers = {vbYes};  // a question (the split's count of tables) is answered Yes
    // The connection belongs to the main window. The engine lambdas use it directly, while the
    // macro ones ignore it and reach the same database through `tlm`.
    const Variant value = act(w->oConn);
    messages.answers.clear();
    // The order of these entries matters: the value is at index 1, where the member test looks for
    // "value=False". Without that check, a member and an engine that both failed in the same way
    // would compare as equal.
    QStringList out{FromUtf8("ResultTableName=") + ResultTableName, FromUtf8("value=") + value.ToString()};
    // Messages are part of the outcome, so a member that says more, less or something else than
    // its engine fails the comparison even when the tables agree.
    for (const RecordingMessageSink::Call& call : messages.calls) out << FromUtf8("message: ") + call.prompt;
    std::vector<ado::CatalogTable> tables;
    w->oConn->Tables(tables);
    QStringList names;
    for (const ado::CatalogTable& t : tables)
      if (t.type == QLatin1String("TABLE") && !t.name.startsWith(FromUtf8("Tallomir")) && !t.name.startsWith(FromUtf8("sqlite_"))) names << t.name;
    // Sorting the names keeps the order in which the catalogue lists the tables out of the
    // comparison.
    names.sort();
    for (const QString& name : names) {
      out << FromUtf8("== ") + name;
      // There is no Order By, so rows are listed as the database returns them. Two tables with the
      // same rows in a different order therefore count as different, which is what lets the Sort
      // case notice a wrong order.
      std::shared_ptr<ado::Recordset> rs = svOpenRs(w->oConn, FromUtf8("Select * From [") + name + FromUtf8("]"), FromUtf8("ReadOnly"));
      // A table that can't be opened still leaves a line in the list, so a run that produces a
      // broken table differs from one that produces a readable one.
      if (!rs) {
        out << FromUtf8("unreadable");
        continue;
      }
      QStringList heads;
      for (int i = 0; i < rs->FieldCount(); ++i) heads << rs->Field(i).name;
      // Column names are part of the dump, so a result with the right values under other headings,
      // or with its columns in another order, doesn't match.
      out << heads.join(QLatin1Char('|'));
      for (; !rs->IsEOF(); rs->MoveNext()) {
        QStringList cells;
        for (int i = 0; i < rs->FieldCount(); ++i) cells << rs->Value(i).ToString();
        out << cells.join(QLatin1Char('|'));
      }
      // The recordset is closed before the next table is read and before the database itself is
      // closed below.
      svCloseRS(rs);
    }
    w->CloseDB();
    return out;
  }
  // Runs one macro text in a script host of its own and returns what it left in `result`. A text
  // such as Gaps("Inv", "InvNo") is run as result = tlm.Gaps("Inv", "InvNo"). The variable is read
  // while the host still exists, and no variable carries over to the next call.
  static Variant Script(const char* call) {
    frmScriptHost host;
    // A call, or a whole script that sets result itself.
    host.Run(QString::fromUtf8(call).startsWith(FromUtf8("tlm.")) ? FromUtf8(call) : FromUtf8("result = tlm.") + FromUtf8(call));
    EXPECT_EQ(ScriptErrorNumber, 0) << call << ": " << ScriptErrorDescription.toStdString();
    return host.GetVar(FromUtf8("result"));
  }

  // The automation object is dropped only after the fixture has taken its windows down, so it is
  // still there during that teardown.
  void TearDown() override {
    MainWindowFixture::TearDown();
    automation.reset();
  }

  QString pristine;
  WorkspaceWindow* w = nullptr;
  // Optional so that each SetUp can build it at the right moment, after the analyses are wired,
  // and not when the fixture is constructed.
  std::optional<tltest::FreshAutomationObject> automation;
};

// Each case gives four runs, each on its own copy of the database: engine and macro for the short
// call, then engine and macro for the full one. The defaults are written out a second time in the
// lambdas, so a changed default in the member list has to be changed here too.
TEST_F(CommandMembersTest, EachMemberLeavesWhatItsEngineLeaves) {
  const MemberCase cases[] = {
      {"Sort", "Sort(\"Inv\", Array(\"\", \"Cust\", \"Amount DESC\"), Array(\"\", \"InvNo\", \"Amount\"))",
       "Sort(\"Inv\", Array(\"\", \"Cust\"), Array(\"\", \"InvNo\"), False, True)",
       [](const Conn& c) { ResultTableName.clear(); return Variant(SortCommand(FromUtf8("Inv"), L({"Cust", "Amount DESC"}), L({"InvNo", "Amount"}), true, true, c)); },
       [](const Conn& c) { ResultTableName.clear(); return Variant(SortCommand(FromUtf8("Inv"), L({"Cust"}), L({"InvNo"}), false, true, c)); }},
      {"Summarize", "Summarize(\"Inv\", Array(\"\", \"Cust\"), Array(\"\", \"Amount\"))",
       "Summarize(\"Inv\", Array(\"\", \"Cust\"), Array(\"\", \"Amount\"), False, True, \"Amount\", \"Amount > 100\")",
       [](const Conn& c) {
         // The expected side starts from an empty name and not from "stale". The cases without
         // this line leave it to the engine what becomes of the old name.
         ResultTableName.clear();
         // The short call stops after the column lists, so the last four values, True, True and
         // two empty strings, are the defaults being checked. The full call below passes False,
         // True, "Amount" and "Amount > 100" in the same places.
         return Variant(SummarizeCommand(FromUtf8("Inv"), L({"Cust"}), L({"Amount"}), true, true, QString(), QString(), c));
       },
       [](const Conn& c) {
         ResultTableName.clear();
         return Variant(SummarizeCommand(FromUtf8("Inv"), L({"Cust"}), L({"Amount"}), false, true, FromUtf8("Amount"), FromUtf8("Amount > 100"), c));
       }},
      {"TopBottomItems", "TopBottomItems(\"Inv\", \"Amount\", Array(\"\", \"Cust\"), 2, True, \"\")",
       "TopBottomItems(\"Inv\", \"Amount\", Array(\"\"), 5, False, \"Cust = 'C1'\", False, True)",
       [](const Conn& c) {
         ResultTableName.clear();
         return Variant(TopBottomItemsCommand(FromUtf8("Inv"), FromUtf8("Amount"), L({"Cust"}), 2, true, QString(), true, true, c));
       },
       [](const Conn& c) {
         ResultTableName.clear();
         return Variant(TopBottomItemsCommand(FromUtf8("Inv"), FromUtf8("Amount"), L({}), 5, false, FromUtf8("Cust = 'C1'"), false, true, c));
       }},
      {"SplitByGroup", "SplitByGroup(\"Inv\", Array(\"\", \"Cust\"))", "SplitByGroup(\"Inv\", Array(\"\", \"Cust\"), False, True)",
       [](const Conn& c) { return Variant(SplitTableByGroup(FromUtf8("Inv"), L({"Cust"}), true, true, c)); },
       [](const Conn& c) { return Variant(SplitTableByGroup(FromUtf8("Inv"), L({"Cust"}), false, true, c)); }},
      {"SplitByDate", "SplitByDate(\"Inv\", \"InvDate\", \"Year\")", "SplitByDate(\"Inv\", \"InvDate\", \"Month\", False, True)",
       [](const Conn& c) { return Variant(SplitTableByDate(FromUtf8("Inv"), FromUtf8("InvDate"), FromUtf8("Year"), true, true, c)); },
       [](const Conn& c) { return Variant(SplitTableByDate(FromUtf8("Inv"), FromUtf8("InvDate"), FromUtf8("Month"), false, true, c)); }},
      {"Age", "Age(\"Inv\", \"2021-06-30\", \"InvDate\", \"Amount\", Array(\"\", 30, 60, 90), Array(\"\"), \"\")",
       "Age(\"Inv\", \"2021-06-30\", \"InvDate\", \"Amount\", Array(\"\", 30, 90), Array(\"\", \"Cust\"), \"Amount > 10\", False, False, True)",
       [](const Conn& c) {
         ResultTableName.clear();
         bool x = true, chart = true;
         // Built by hand because L only takes text and the macro passes numbers. The filler is at
         // index 0, so the limits 30, 60 and 90 are at indexes 1 to 3.
         const CountFirstArray bands{Variant(), Variant(30), Variant(60), Variant(90)};
         return Variant(AgeAnalysis(FromUtf8("Inv"), Variant(FromUtf8("2021-06-30")), FromUtf8("InvDate"), FromUtf8("Amount"), bands, L({}), QString(), x, chart, true, c));
       },
       [](const Conn& c) {
         ResultTableName.clear();
         bool x = false, chart = false;
         const CountFirstArray bands{Variant(), Variant(30), Variant(90)};
         return Variant(AgeAnalysis(FromUtf8("Inv"), Variant(FromUtf8("2021-06-30")), FromUtf8("InvDate"), FromUtf8("Amount"), bands, L({"Cust"}), FromUtf8("Amount > 10"), x,
                                    chart, true, c));
       }},
      {"Duplicates", "Duplicates(\"Inv\", Array(\"\", \"InvNo\"), \"Extract\", Array(\"\"), \"\")",
       "Duplicates(\"Inv\", Array(\"\", \"Cust\", \"Descr\"), \"Extract\", Array(\"\"), \"Amount > 0\", False, True)",
       [](const Conn& c) { ResultTableName.clear(); return Variant(DuplicateAnalysis(FromUtf8("Inv"), L({"InvNo"}), FromUtf8("Extract"), L({}), QString(), true, true, c)); },
       [](const Conn& c) {
         ResultTableName.clear();
         return Variant(DuplicateAnalysis(FromUtf8("Inv"), L({"Cust", "Descr"}), FromUtf8("Extract"), L({}), FromUtf8("Amount > 0"), false, true, c));
       }},
      {"Gaps", "Gaps(\"Inv\", \"InvNo\")", "Gaps(\"Inv\", \"InvNo\", False, False)",
       [](const Conn& c) {
         ResultTableName.clear();
         QString result;
         // This case takes two engine steps: GapAnalysis hands the name of its table back through
         // the pointer, and FinishGapsTable then works on that table with the two flags. A failed
         // analysis answers False and skips the second step, as there is no table to finish.
         if (!GapAnalysis(FromUtf8("Inv"), FromUtf8("InvNo"), &result, c)) return Variant(false);
         FinishGapsTable(c, result, true, true);
         return Variant(true);
       },
       [](const Conn& c) {
         ResultTableName.clear();
         QString result;
         if (!GapAnalysis(FromUtf8("Inv"), FromUtf8("InvNo"), &result, c)) return Variant(false);
         FinishGapsTable(c, result, false, false);
         // With both flags False the expected name is empty, whatever the two calls before left in
         // it. The case with the defaults has no such line and keeps the name as FinishGapsTable
         // leaves it.
         ResultTableName.clear();
         return Variant(true);
       }},
      {"Statistics", "Statistics(\"Inv\", Array(\"\", \"Amount\"), \"\")", "Statistics(\"Inv\", Array(\"\", \"Amount\", \"InvNo\"), \"Cust = 'C2'\", False, True)",
       [](const Conn& c) { ResultTableName.clear(); return Variant(ColumnStatistics(FromUtf8("Inv"), L({"Amount"}), QString(), true, true, c)); },
       [](const Conn& c) {
         ResultTableName.clear();
         return Variant(ColumnStatistics(FromUtf8("Inv"), L({"Amount", "InvNo"}), FromUtf8("Cust = 'C2'"), false, true, c));
       }},
      // The outlier members read the statistics of the same columns, made first.
      {"ExtractOutliers", kStats "result = tlm.ExtractOutliers(\"Inv\", Array(\"\", \"Amount\"), \"\", 1)",
       kStats "result = tlm.ExtractOutliers(\"Inv\", Array(\"\", \"Amount\"), \"\", 1.5, False, True)",
       [](const Conn& c) { Stats(c); return Variant(ExtractOutliersToTable(FromUtf8("Inv"), L({"Amount"}), QString(), 1, true, true, c)); },
       [](const Conn& c) { Stats(c); return Variant(ExtractOutliersToTable(FromUtf8("Inv"), L({"Amount"}), QString(), 1.5, false, true, c)); }},
      {"AddOutlierColumns", kStats "result = tlm.AddOutlierColumns(\"Inv\", Array(\"\", \"Amount\"), \"\")",
       kStats "result = tlm.AddOutlierColumns(\"Inv\", Array(\"\", \"Amount\"), \"Cust = 'C1'\")",
       [](const Conn& c) { Stats(c); return Variant(AddOutlierColumnsToTable(FromUtf8("Inv"), L({"Amount"}), QString(), c)); },
       [](const Conn& c) { Stats(c); return Variant(AddOutlierColumnsToTable(FromUtf8("Inv"), L({"Amount"}), FromUtf8("Cust = 'C1'"), c)); }},
      {"Append", "Append(Array(\"\", \"Inv\", \"Inv2\"))", "Append(Array(\"\", \"Inv2\"), \"Inv\")",
       [](const Conn& c) {
         ResultTableName.clear();
         QString result;
         if (!AppendTablesCommand(c, L({"Inv", "Inv2"}), QString(), result)) return Variant(false);
         // AppendTablesCommand returns the table's name through its last argument, so the lambda
         // copies it into the global to state what the member has to leave there. On failure the
         // name stays empty.
         ResultTableName = result;
         return Variant(true);
       },
       [](const Conn& c) {
         ResultTableName.clear();
         QString result;
         if (!AppendTablesCommand(c, L({"Inv2"}), FromUtf8("Inv"), result)) return Variant(false);
         ResultTableName = result;
         return Variant(true);
       }},
      {"Stratify", "Stratify(\"Inv\", \"Amount\", \"Amount\", Array(\"\"), Array(\"\", 0, 300, 300, 700, 700, 1100))",
       "Stratify(\"Inv\", \"Amount\", \"Amount\", Array(\"\"), Array(\"\", 0, 500, 500, 1100), False, False, True)",
       [](const Conn& c) {
         // The bounds go in pairs, 0 to 300, 300 to 700 and 700 to 1100, and neighbours share a
         // bound. The fixture's amounts can't exceed 999 + 60 / 3 = 1019, so the last bound lies
         // above all of them.
         const CountFirstArray strata{Variant(), 0, 300, 300, 700, 700, 1100};
         return Variant(RunStratifyCommand(FromUtf8("Inv"), FromUtf8("Amount"), FromUtf8("Amount"), L({}), strata, true, true, true, c));
       },
       [](const Conn& c) {
         const CountFirstArray strata{Variant(), 0, 500, 500, 1100};
         return Variant(RunStratifyCommand(FromUtf8("Inv"), FromUtf8("Amount"), FromUtf8("Amount"), L({}), strata, false, false, true, c));
       }},
      {"Query", "Query(\"Inv\", \"Amount > 500\", \"InvNo, Amount\", \"Amount\")",
       "Query(\"Inv\", \"Amount > 500\", \"InvNo, Amount\", \"Amount\", 3, False, False, True)",
       [](const Conn& c) {
         ResultTableName.clear();
         QueryRequest r;
         r.table = FromUtf8("Inv");
         r.criteria = FromUtf8("Amount > 500");
         r.outputFieldList = FromUtf8("InvNo, Amount");
         r.orderByList = FromUtf8("Amount");
         // The short call ends after the order list, so these four values are the defaults under
         // test: a limit of 0, then False, True, True.
         r.limit = 0;
         r.bQuery = false;
         r.bXLS = true;
         r.bTable = true;
         return Variant(QueryCommand(r, c));
       },
       [](const Conn& c) {
         ResultTableName.clear();
         QueryRequest r;
         r.table = FromUtf8("Inv");
         r.criteria = FromUtf8("Amount > 500");
         r.outputFieldList = FromUtf8("InvNo, Amount");
         r.orderByList = FromUtf8("Amount");
         // The full call's last arguments, 3, False, False, True, correspond to limit, bQuery,
         // bXLS and bTable in that order. Only the limit and bXLS differ from the short call.
         r.limit = 3;
         r.bQuery = false;
         r.bXLS = false;
         r.bTable = true;
         return Variant(QueryCommand(r, c));
       }},
      {"AddCalculatedColumn", "AddCalculatedColumn(\"Inv\", \"Twice\", \"Number\", \"\", \"[Amount] * 2\")",
       "AddCalculatedColumn(\"Inv\", \"Label\", \"Text\", \"20\", \"[Cust] & '-' & [InvNo]\")",
       [](const Conn& c) { return Variant(AddCalculatedColumnCommand(FromUtf8("Inv"), FromUtf8("Twice"), FromUtf8("Number"), QString(), FromUtf8("[Amount] * 2"), c)); },
       [](const Conn& c) { return Variant(AddCalculatedColumnCommand(FromUtf8("Inv"), FromUtf8("Label"), FromUtf8("Text"), FromUtf8("20"), FromUtf8("[Cust] & '-' & [InvNo]"), c)); }},
      {"Compare", "Compare(\"Inv\", Array(\"\", \"Cust\"), Array(\"\", \"Amount\"), \"Inv2\", Array(\"\", \"Cust\"), Array(\"\", \"Amount\"))",
       "Compare(\"Inv\", Array(\"\", \"Cust\"), Array(\"\", \"Amount\"), \"Inv2\", Array(\"\", \"Cust\"), Array(\"\", \"Amount\"), False, True)",
       [](const Conn& c) {
         ResultTableName.clear();
         return Variant(CompareCommand(c, FromUtf8("Inv"), L({"Cust"}), L({"Amount"}), FromUtf8("Inv2"), L({"Cust"}), L({"Amount"}), true, true));
       },
       [](const Conn& c) {
         ResultTableName.clear();
         return Variant(CompareCommand(c, FromUtf8("Inv"), L({"Cust"}), L({"Amount"}), FromUtf8("Inv2"), L({"Cust"}), L({"Amount"}), false, true));
       }},
      {"Merge", "Merge(\"Inv\", Array(\"\", \"InvNo\"), Array(\"\", \"InvNo\", \"Amount\"), \"Inv2\", Array(\"\", \"InvNo\"), Array(\"\", \"Descr\"))",
       "Merge(\"Inv\", Array(\"\", \"InvNo\"), Array(\"\", \"InvNo\"), \"Inv2\", Array(\"\", \"InvNo\"), Array(\"\", \"Descr\"), True, False, False, -1, -1, -1, False, True, False)",
       [](const Conn& c) {
         ResultTableName.clear();
         // An untouched MergeOptions stands for all the arguments left out, so this case also ties
         // the member's defaults to those of the struct.
         return Variant(MergeCommand(c, FromUtf8("Inv"), L({"InvNo"}), L({"InvNo", "Amount"}), FromUtf8("Inv2"), L({"InvNo"}), L({"Descr"}), MergeOptions{}));
       },
       [](const Conn& c) {
         ResultTableName.clear();
         MergeOptions o;
         // Only these two fields are set by hand. The call passes nine values after its column
         // lists, and the others have to agree with what MergeOptions holds by default.
         o.bTable1NonMatched = false;
         o.bXLS = false;
         return Variant(MergeCommand(c, FromUtf8("Inv"), L({"InvNo"}), L({"InvNo"}), FromUtf8("Inv2"), L({"InvNo"}), L({"Descr"}), o));
       }},
      {"FuzzyDuplicates", "FuzzyDuplicates(\"Inv\", Array(\"\", \"Descr\"), 0, 2, 5, \"\")",
       "FuzzyDuplicates(\"Inv\", Array(\"\", \"Descr\"), 0, 3, 2, \"InvNo > 1010\", False, True)",
       [](const Conn& c) {
         ResultTableName.clear();
         return Variant(FuzzyDuplicateAnalysis(FromUtf8("Inv"), L({"Descr"}), Variant(0), Variant(2), Variant(5), QString(), true, true, c));
       },
       [](const Conn& c) {
         ResultTableName.clear();
         return Variant(FuzzyDuplicateAnalysis(FromUtf8("Inv"), L({"Descr"}), Variant(0), Variant(3), Variant(2), FromUtf8("InvNo > 1010"), false, true, c));
       }},
      {"Sample", "Sample(\"Inv\", 7, \"\", 42)", "Sample(\"Inv\", 5, \"Amount > 100\", 7, False, True)",
       [](const Conn& c) { ResultTableName.clear(); return Variant(SampleRecords(FromUtf8("Inv"), 7, QString(), 42, true, true, c)); },
       [](const Conn& c) { ResultTableName.clear(); return Variant(SampleRecords(FromUtf8("Inv"), 5, FromUtf8("Amount > 100"), 7, false, true, c)); }},
      {"MUSample", "MUSample(\"Inv\", \"Amount\", 2000, 11)", "MUSample(\"Inv\", \"Amount\", 1500, 3, False, \"Amount > 50\", False, True)",
       [](const Conn& c) {
         ResultTableName.clear();
         // The four values after 11, True, an empty string, True and True, stand for omitted
         // arguments. The full call puts False, "Amount > 50", False and True in those places.
         return Variant(MonetaryUnitSample(FromUtf8("Inv"), FromUtf8("Amount"), 2000, 11, true, QString(), true, true, c));
       },
       [](const Conn& c) {
         ResultTableName.clear();
         return Variant(MonetaryUnitSample(FromUtf8("Inv"), FromUtf8("Amount"), 1500, 3, false, FromUtf8("Amount > 50"), false, true, c));
       }},
      // All seven arguments are required: two calls with different values.
      {"SplitColumnIntoWords", "SplitColumnIntoWords(\"Inv\", \"Descr\", 10, 2, \"Word\", \" \", \"\")",
       "SplitColumnIntoWords(\"Inv\", \"Descr\", 8, 3, \"Part\", \" \", \"x\")",
       [](const Conn& c) { (void)SplitColumnWords(c, FromUtf8("Inv"), FromUtf8("Descr"), 10, 2, FromUtf8("Word"), FromUtf8(" "), QString()); return Variant(); },
       [](const Conn& c) { (void)SplitColumnWords(c, FromUtf8("Inv"), FromUtf8("Descr"), 8, 3, FromUtf8("Part"), FromUtf8(" "), FromUtf8("x")); return Variant(); }},
      {"RemoveColumn", "RemoveColumn(\"Inv\", \"Descr\")", "RemoveColumn(\"Inv2\", \"Amount\")",
       [](const Conn& c) { return Variant(RemoveTableColumn(c, FromUtf8("Inv"), FromUtf8("Descr"))); },
       [](const Conn& c) { return Variant(RemoveTableColumn(c, FromUtf8("Inv2"), FromUtf8("Amount"))); }},
      // The members that compute a value of their own.
      {"MUSamplingInterval", "MUSamplingInterval(0.05, 100000, 10000)", "MUSamplingInterval(0.1, 50000, 0)",
       [](const Conn&) { clsMUS m; return Variant(m.CalculateSamplingInterval(0.05, 100000, 10000)); },
       [](const Conn&) { clsMUS m; return Variant(m.CalculateSamplingInterval(0.1, 50000, 0)); }},
      {"MUBasicPrecision", "MUBasicPrecision(0.05, 100000, 10000)", "MUBasicPrecision(0.1, 50000, 0)",
       [](const Conn&) { clsMUS m; (void)m.CalculateSamplingInterval(0.05, 100000, 10000); return m.BasicPrecision(); },
       [](const Conn&) { clsMUS m; (void)m.CalculateSamplingInterval(0.1, 50000, 0); return m.BasicPrecision(); }},
      {"SampleSize", "SampleSize(0.05, 0.01, 0.05)", "SampleSize(\"0.1\", 0, 0.07)",
       [](const Conn&) { return Variant(AttributeSampleSize(0.05, 0.01, 0.05)); },
       [](const Conn&) { return Variant(AttributeSampleSize(0.1, 0, 0.07)); }},
  };
  for (const MemberCase& c : cases) {
    SCOPED_TRACE(c.member);
    // The engine's outcome comes first because it is the expected value. Each macro run is then
    // held against the engine run with the same arguments.
    const QStringList required = Outcome(c.requiredEngine);
    EXPECT_EQ(Outcome([&](const Conn&) { return Script(c.requiredCall); }), required) << "required only";
    const QStringList full = Outcome(c.fullEngine);
    EXPECT_EQ(Outcome([&](const Conn&) { return Script(c.fullCall); }), full) << "all arguments";
    // The case did something: the engine answered True or a number.
    for (const QStringList* outcome : {&required, &full})
      EXPECT_NE((*outcome)[1], FromUtf8("value=False")) << outcome->join(QLatin1Char('\n')).left(600).toStdString();
  }
}

// Whatever the member, a failure it reports is left in tlm.LastError and tlm.LastErrorMessage,
// also one it only said in a message; a member that answers False without failing leaves them
// alone. An unattended run writes each failure once, after the macro's line and the member's
// call; a run with a window shows what the member shows and nothing more.
TEST_F(CommandMembersTest, AFailureAMemberReportsIsItsLastErrorWhateverTheMember) {
  // One macro call and what it should leave behind, both in the error globals and in the messages.
  // The two lists hold the complete set of texts expected in each mode, so an empty list means
  // that nothing may be said.
  struct Case {
    const char* call;   // line 2 of the macro "check"
    long number;        // LastError afterwards
    const char* text;   // LastErrorMessage afterwards holds it
    QStringList shown;  // with a window
    QStringList written;  // unattended
  };
  const QString sample = FromUtf8("Unable to locate the field called NoSuchColumn");
  // The first row is a failure known only from its message: the number is -1 and the unattended
  // line ends without one. The second has a number of its own, shows nothing in a window and ends
  // with (3265) when unattended. The third answers False without failing. The written lines put
  // the arguments in parentheses although the macro calls have none.
  const std::vector<Case> cases = {
      {"tlm.MUSample \"Inv\", \"NoSuchColumn\", 100, 1", -1, "Unable to locate the field called NoSuchColumn", {sample},
       {FromUtf8("check line 2: tlm.MUSample(\"Inv\", \"NoSuchColumn\", 100, 1): ") + sample}},
      {"tlm.Gaps \"NoSuchTable\", \"InvNo\"", ado::err::kItemNotFound, "The table \"NoSuchTable\" does not exist in start.db.", {},
       {FromUtf8("check line 2: tlm.Gaps(\"NoSuchTable\", \"InvNo\"): The table \"NoSuchTable\" does not exist in start.db. (3265)")}},
      {"x = tlm.TableExists(\"NoSuchTable\")", 0, "", {}, {}},
  };
  // The copy has to be called start.db because the expected text for the missing table names the
  // file.
  const QString path = tltest::FreshDir(FromUtf8("failing")) + FromUtf8("/start.db");
  ASSERT_TRUE(QFile::copy(pristine, path));
  ASSERT_TRUE(w->OpenDB(path));
  // Holding the old object keeps it alive while another takes its place. From the swap onward the
  // test uses only EXPECT checks, which don't leave the function, so the lines at the end that put
  // the global state back are reached.
  const std::shared_ptr<vbs::ScriptObject> previous = AutomationObject();
  auto tlm = std::make_shared<clsTallomirO>();
  tlm->oConn = w->oConn;
  SetAutomationObject(tlm);
  for (const bool unattended : {false, true}) {
    SetUnattendedRun(unattended);
    for (const Case& c : cases) {
      const std::string label = std::string(c.call) + (unattended ? " (unattended)" : " (with a window)");
      // Cleared before each call, so the 0 expected for TableExists shows that the member set no
      // error, and a failure can't pass on the number left by the row before it.
      LastErrorNumber = 0;
      LastErrorText.clear();
      messages.calls.clear();
      RunScriptText(FromUtf8("check"), FromUtf8("x = 1\r\n") + FromUtf8(c.call) + FromUtf8("\r\n"));
      // A failure that a member reports is not a script error: the macro runs to its end and only
      // the LastError values tell of it.
      EXPECT_EQ(ScriptErrorNumber, 0) << label << ": " << ScriptErrorDescription.toStdString();
      EXPECT_EQ(LastErrorNumber, c.number) << label;
      // An empty expected text is contained in any string, so for the TableExists row it is the
      // number 0 above that decides.
      EXPECT_TRUE(LastErrorText.contains(FromUtf8(c.text))) << label << ": " << LastErrorText.toStdString();
      QStringList said;
      for (const RecordingMessageSink::Call& call : messages.calls) said << call.prompt;
      // The whole list is compared, which covers both halves of the rule: a failure is told once,
      // and nothing else is told with it.
      EXPECT_EQ(said, unattended ? c.written : c.shown) << label;
    }
  }
  // The mode is global, and left on it would change what later tests record.
  SetUnattendedRun(false);
  SetAutomationObject(previous);
  LastErrorNumber = 0;
  LastErrorText.clear();
}

// A script copies grid cells through TextMatrix: the shown text it reads ("1,388,634,807.10", in
// German "1.388.634.807,10"; an INTEGER's "1.465" under "#,##0") is taken back as the cell's
// number, in an English and a German session; a text in machine form ("2.125", as a recorded line
// or a script writes a number) is that number in both, also where the German form reads it too.
TEST_F(CommandMembersTest, TextMatrixTakesBackTheTextItReads) {
  for (const char* session : {"en_US", "de_DE"}) {
    SCOPED_TRACE(session);
    // Declared inside the loop, so each session's locale lasts for one round, and it is in place
    // before the database is opened and the grid formats its cells.
    tltest::SessionLocale locale(session);
    ASSERT_TRUE(locale.valid());
    const QString path = MakeDatabase(tltest::FreshDir(FromUtf8("grid")) + FromUtf8("/grid.db"),
                                      "CREATE TABLE G (Id INTEGER, A DECIMAL(12,2), N INTEGER, D DOUBLE);"
                                      "INSERT INTO G VALUES (1, 0, 0, 0), (2, 1388634807.10, 1465, 2.5), (3, 0, 0, 0);");
    WriteSetting(FromUtf8("Settings"), FromUtf8("OpenDBReadOnly"), 0);  // its tabs take edits
    ASSERT_TRUE(w->OpenDB(path));
    w->ShowTable(FromUtf8("G"), QString(), false, QString());
    ASSERT_TRUE(w->CurrentBrowserTable());
    ASSERT_FALSE(w->CurrentBrowserTable()->bRO);
    frmScriptHost host;
    messages.calls.clear();
    // Grid row 2 is the record with Id 2, and column 0 is Id, so the loop copies A, N and D from
    // the second record into the first. The last two lines write machine-form texts into the
    // third. "2.125" is the telling one in German, where a dot groups thousands and the text could
    // also be read as 2125.
    host.Run(FromUtf8("Set g = tlm.Grid\r\n"
                      "shown = g.TextMatrix(2, 1)\r\n"
                      "For c = 1 To 3\r\n"
                      "  g.TextMatrix(1, c) = g.TextMatrix(2, c)\r\n"
                      "Next\r\n"
                      "g.TextMatrix(3, 3) = \"2.125\"\r\n"
                      "g.TextMatrix(3, 1) = \"1465.5\"\r\n"));
    EXPECT_EQ(ScriptErrorNumber, 0) << ScriptErrorDescription.toStdString();
    // None of these writes should raise a question or a complaint, so any recorded message fails
    // the test with its own text.
    for (const RecordingMessageSink::Call& call : messages.calls) ADD_FAILURE() << call.prompt.toStdString();
    EXPECT_EQ(host.GetVar(FromUtf8("shown")).ToString(),
              FromUtf8(QByteArray(session) == "de_DE" ? "1.388.634.807,10" : "1,388,634,807.10"));
    // The values are read from the database and not from the grid, so this checks what was stored.
    // The expected texts are the same in both sessions, with a dot and without the trailing zero
    // of 1,388,634,807.10.
    auto value = [&](const char* sql) { return svExecSQLValue(w->oConn, FromUtf8(sql)).ToString(); };
    EXPECT_EQ(QStringList({value("Select A From G Where Id = 1"), value("Select N From G Where Id = 1"),
                           value("Select D From G Where Id = 1"), value("Select A From G Where Id = 3"),
                           value("Select D From G Where Id = 3")}),
              QStringList({FromUtf8("1388634807.1"), FromUtf8("1465"), FromUtf8("2.5"), FromUtf8("1465.5"), FromUtf8("2.125")}));
    w->CloseDB();
  }
}

// A date cell's shown text ("31-12-2025 13:45:07" in a Dutch session) copied through TextMatrix
// gives the cell's date back; a date in machine form (a recorded line's "2025-02-01") is that date
// in every session.
TEST_F(CommandMembersTest, TextMatrixTakesBackTheDateItReads) {
  // The date pattern is a global that each round replaces, so the original is kept here and put
  // back after the loop.
  const QString savedPattern = ShortDateFormat;
  for (const char* session : {"en_US", "de_DE", "nl_NL"}) {
    SCOPED_TRACE(session);
    tltest::SessionLocale locale(session);
    ASSERT_TRUE(locale.valid());
    // Has to follow the locale, since the pattern is meant to be that of the session just set.
    LoadShortDateFormat();
    // 2025-12-31 13:45:07 and 2025-11-20.
    const QString path = MakeDatabase(tltest::FreshDir(FromUtf8("griddates")) + FromUtf8("/grid.db"),
                                      "CREATE TABLE G (Id INTEGER, D DATETIME);"
                                      "INSERT INTO G VALUES (1, 0), (2, 46022 + 49507.0 / 86400), (3, 45981);");
    WriteSetting(FromUtf8("Settings"), FromUtf8("OpenDBReadOnly"), 0);
    ASSERT_TRUE(w->OpenDB(path));
    w->ShowTable(FromUtf8("G"), QString(), false, QString());
    ASSERT_TRUE(w->CurrentBrowserTable());
    frmScriptHost host;
    messages.calls.clear();
    host.Run(FromUtf8("Set g = tlm.Grid\r\n"
                      "shown = g.TextMatrix(2, 1)\r\n"
                      "g.TextMatrix(1, 1) = g.TextMatrix(2, 1)\r\n"
                      "g.TextMatrix(3, 1) = \"2025-02-01\"\r\n"));
    EXPECT_EQ(ScriptErrorNumber, 0) << ScriptErrorDescription.toStdString();
    for (const RecordingMessageSink::Call& call : messages.calls) ADD_FAILURE() << call.prompt.toStdString();
    // The expected text is made by PersonDateText while the session and its pattern are still in
    // force, so no date format is written out here for each country.
    EXPECT_EQ(host.GetVar(FromUtf8("shown")).ToString(), PersonDateText(OleDateFromParts(2025, 12, 31, 13, 45, 7)));
    auto value = [&](const char* sql) { return svExecSQLValue(w->oConn, FromUtf8(sql)).OleValue(); };
    // The time is stored as a fraction of a day: 13:45:07 is 13 * 3600 + 45 * 60 + 7 = 49507
    // seconds out of 86400. The tolerance of 1e-8 day is just under a millisecond, so a time that
    // lost its seconds would fail.
    EXPECT_NEAR(value("Select D From G Where Id = 1"), OleDateFromParts(2025, 12, 31, 13, 45, 7), 1e-8);
    // A date without a time is a whole number, here 45689, so it can be compared exactly. Reading
    // the text with day and month exchanged would give 2 January, 45659.
    EXPECT_EQ(value("Select D From G Where Id = 3"), OleDateFromParts(2025, 2, 1));
    w->CloseDB();
  }
  ShortDateFormat = savedPattern;
}

// A member that is listed but has no engine has to fail with 445, VBScript's error for an action
// the object doesn't support, and the description has to name the member so that the macro's
// writer can tell which call it was.
TEST_F(CommandMembersTest, MembersWithoutAnEngineRaise445WithTheirName) {
  for (const char* member : {"RenameColumn", "AdjustColumn", "ExportTable", "ImportODBCTable"}) {
    if (clsTallomirO().IsAvailable(FromUtf8(member))) continue;  // its engine has arrived meanwhile
    frmScriptHost host;
    // The same four placeholder arguments serve every member, as the error is expected before any
    // of them matters.
    host.Run(FromUtf8("tlm.") + FromUtf8(member) + FromUtf8(" \"a\", \"b\", \"c\", \"d\""));
    EXPECT_EQ(ScriptErrorNumber, 445) << member;
    EXPECT_TRUE(ScriptErrorDescription.contains(FromUtf8(member))) << ScriptErrorDescription.toStdString();
  }
}

}  // namespace

#undef kStats
