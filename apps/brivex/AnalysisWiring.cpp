// Joins the analyses to the subsystems beside them: a result table's copy to a workbook and the
// audit notes of tables changed in place reach those subsystems through the analyses' output
// hooks, so no analysis includes them.
#include "brivex/AnalysisWiring.h"
#include "brivex/SampleWiring.h"

#include "analysis/combine/ui/CombineForms.h"
#include "analysis/common/AnalysisOutput.h"
#include "analysis/common/AppendTables.h"
#include "analysis/digital/BenfordRun.h"
#include "analysis/digital/ColumnStatistics.h"
#include "analysis/digital/Outliers.h"
#include "analysis/digital/ui/QuickStatsCommand.h"
#include "analysis/exceptions/Aging.h"
#include "analysis/exceptions/DupsGaps.h"
#include "analysis/exceptions/ui/ExceptionsUi.h"
#include "analysis/reshape/ReshapeCommands.h"
#include "analysis/reshape/ui/ReshapeForms.h"
#include "analysis/reshape/SplitColumn.h"
#include "analysis/reshape/SplitTable.h"
#include "analysis/reshape/ui/SplitCommands.h"
#include "analysis/stratify/StratifyCommands.h"
#include "analysis/stratify/ui/StratifyForms.h"
#include "importexport/FileListings.h"
#include "importexport/ImportCSV.h"
#include "importexport/ImportODBC.h"
#include "importexport/ExportTables.h"
#include "importexport/clsFileSystem.h"
#include "importexport/ui/ImportForms.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "columns/CalculatedColumn.h"
#include "columns/ColumnCommands.h"
#include "columns/ui/ColumnForms.h"
#include "columns/ui/ColumnTabs.h"
#include "sqltools/QueryCommand.h"
#include "sqltools/ui/SqlToolsForms.h"
#include "shell/startup/ShellGlobals.h"
#include "audit/clsAuditTrail.h"
#include "automation/clsTallomirO.h"
#include "automation/vbscript/Dispatch.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "mailmerge/ui/clsSnagIt.h"
#include "designer/ui/DesignerForms.h"

#include <functional>

namespace tl {

namespace {

// The connection the command members work on: the automation object's, else the main window's.
std::shared_ptr<ado::Connection> CommandConnection() {
  return oTallomirO ? oTallomirO->CommandConnection() : nullptr;
}

// The automation object's Sort, Summarize and TopBottomItems: the reshaping commands with the
// script's arguments, on the automation object's connection; each clears the name of the last
// result table first.
void AddReshapeMembers() {
  using Args = std::vector<Variant>;
  auto text = [](const Variant& v) { return CStr(vbs::DefaultValue(v)); };
  auto flag = [](const Args& a, size_t i) { return vbs::HasArg(a, i) ? CBool(vbs::DefaultValue(a[i])) : true; };
  auto optionalText = [text](const Args& a, size_t i) { return vbs::HasArg(a, i) ? text(a[i]) : QString(); };
  clsTallomirO::RegisterMember(QStringLiteral("Sort"), 3, 5, [text, flag](Args& a) {
    ResultTableName.clear();
    return Variant(SortCommand(text(a[0]), clsTallomirO::ListArgument(a[1]), clsTallomirO::ListArgument(a[2]), flag(a, 3),
                               flag(a, 4), CommandConnection()));
  });
  // After the seven arguments of the member list, three optional ones the group summary dialog
  // records when a run uses them: bStatistics = False, bDescending = False, ExtraFieldList.
  clsTallomirO::RegisterMember(QStringLiteral("Summarize"), 3, 10, [text, flag, optionalText](Args& a) {
    ResultTableName.clear();
    const bool stats = vbs::HasArg(a, 7) && CBool(vbs::DefaultValue(a[7]));
    const bool descending = vbs::HasArg(a, 8) && CBool(vbs::DefaultValue(a[8]));
    const std::vector<Variant> extras = vbs::HasArg(a, 9) ? clsTallomirO::ListArgument(a[9]) : std::vector<Variant>{Variant()};
    return Variant(SummarizeCommand(text(a[0]), clsTallomirO::ListArgument(a[1]), clsTallomirO::ListArgument(a[2]),
                                    flag(a, 3), flag(a, 4), optionalText(a, 5), optionalText(a, 6), stats, descending,
                                    extras, CommandConnection()));
  });
  clsTallomirO::RegisterMember(QStringLiteral("TopBottomItems"), 6, 8, [text, flag](Args& a) {
    ResultTableName.clear();
    return Variant(TopBottomItemsCommand(text(a[0]), text(a[1]), clsTallomirO::ListArgument(a[2]),
                                         vbs::DefaultValue(a[3]).ToDouble(), CBool(vbs::DefaultValue(a[4])), text(a[5]),
                                         flag(a, 6), flag(a, 7), CommandConnection()));
  });
}

// The splits' automation members: the engines with the script's arguments, on the connection
// the automation object holds (the main window's when it holds none).
void WireSplitMembers() {
  using Args = std::vector<Variant>;
  auto arg = [](const Args& a, size_t i, bool fallback = true) {
    return vbs::HasArg(a, i) ? vbs::DefaultValue(a[i]) : Variant(fallback);
  };
  auto text = [](const Args& a, size_t i) { return CStr(vbs::DefaultValue(a[i])); };
  clsTallomirO::RegisterMember(QStringLiteral("SplitByGroup"), 2, 4, [=](Args& a) {
    return Variant(SplitTableByGroup(text(a, 0), clsTallomirO::ListArgument(a[1]), CBool(arg(a, 2)), CBool(arg(a, 3)), CommandConnection()));
  });
  clsTallomirO::RegisterMember(QStringLiteral("SplitByDate"), 3, 5, [=](Args& a) {
    return Variant(
        SplitTableByDate(text(a, 0), text(a, 1), text(a, 2), CBool(arg(a, 3)), CBool(arg(a, 4)), CommandConnection()));
  });
  clsTallomirO::RegisterMember(QStringLiteral("SplitColumnIntoWords"), 7, 7, [=](Args& a) {
    (void)SplitColumnWords(CommandConnection(), text(a, 0), text(a, 1), CLng(arg(a, 2)), CLng(arg(a, 3)), text(a, 4), text(a, 5),
                           text(a, 6));
    return Variant();
  });
}

using Args = std::vector<Variant>;

QString ArgText(const Args& a, size_t i) { return vbs::HasArg(a, i) ? CStr(vbs::DefaultValue(a[i])) : QString(); }
bool ArgFlag(const Args& a, size_t i, bool fallback) {
  return vbs::HasArg(a, i) ? CBool(vbs::DefaultValue(a[i])) : fallback;
}
Variant ArgValue(const Args& a, size_t i) { return vbs::HasArg(a, i) ? vbs::DefaultValue(a[i]) : Variant(); }

// A script array as the engines read it: position i holds element i (element 0 unused by them).
std::vector<Variant> ArgArray(const Args& a, size_t i) {
  return clsTallomirO::ListArgument(ArgValue(a, i));
}

// The members Age, Duplicates, FuzzyDuplicates and Gaps of the automation object `tlm`.
void AddExceptionMembers() {
  clsTallomirO::RegisterMember(QStringLiteral("Age"), 7, 10, [](Args& a) {
    ResultTableName.clear();
    bool bXLS = ArgFlag(a, 7, true), bChart = ArgFlag(a, 8, true);
    return Variant(AgeAnalysis(ArgText(a, 0), ArgValue(a, 1), ArgText(a, 2), ArgText(a, 3), ArgArray(a, 4),
                               ArgArray(a, 5), ArgText(a, 6), bXLS, bChart, ArgFlag(a, 9, true)));
  });
  clsTallomirO::RegisterMember(QStringLiteral("Duplicates"), 5, 7, [](Args& a) {
    ResultTableName.clear();
    return Variant(DuplicateAnalysis(ArgText(a, 0), ArgArray(a, 1), ArgText(a, 2), ArgArray(a, 3), ArgText(a, 4),
                                     ArgFlag(a, 5, true), ArgFlag(a, 6, true)));
  });
  clsTallomirO::RegisterMember(QStringLiteral("FuzzyDuplicates"), 6, 8, [](Args& a) {
    ResultTableName.clear();
    return Variant(FuzzyDuplicateAnalysis(ArgText(a, 0), ArgArray(a, 1), ArgValue(a, 2), ArgValue(a, 3),
                                          ArgValue(a, 4), ArgText(a, 5), ArgFlag(a, 6, true), ArgFlag(a, 7, true)));
  });
  clsTallomirO::RegisterMember(QStringLiteral("Gaps"), 2, 4, [](Args& a) {
    ResultTableName.clear();
    // The main window's connection, which the engine takes too.
    std::shared_ptr<ado::Connection> conn;
    {
      clsADOTable source;
      if (!source.Init(nullptr, nullptr, ArgText(a, 0))) return Variant(false);
      conn = source.oConn;
    }
    QString result;
    if (!GapAnalysis(ArgText(a, 0), ArgText(a, 1), &result, conn)) return Variant(false);
    const bool bTable = ArgFlag(a, 3, true);
    FinishGapsTable(conn, result, ArgFlag(a, 2, true), bTable);
    if (!bTable) ResultTableName.clear();
    return Variant(true);
  });
}

// The members Statistics, ExtractOutliers, AddOutlierColumns and Append: the engines the Column
// Statistics dialog and the Append Tables command run, with the script's arguments, on the
// automation object's connection. Statistics and Append clear the name of the last result table
// first; Append names the table that received the rows.
void AddDigitalAndAppendMembers() {
  clsTallomirO::RegisterMember(QStringLiteral("Statistics"), 3, 5, [](Args& a) {
    ResultTableName.clear();
    return Variant(ColumnStatistics(ArgText(a, 0), ArgArray(a, 1), ArgText(a, 2), ArgFlag(a, 3, true),
                                    ArgFlag(a, 4, true), CommandConnection()));
  });
  clsTallomirO::RegisterMember(QStringLiteral("ExtractOutliers"), 4, 6, [](Args& a) {
    return Variant(ExtractOutliersToTable(ArgText(a, 0), ArgArray(a, 1), ArgText(a, 2), ArgValue(a, 3).ToDouble(),
                                          ArgFlag(a, 4, true), ArgFlag(a, 5, true), CommandConnection()));
  });
  clsTallomirO::RegisterMember(QStringLiteral("AddOutlierColumns"), 3, 3, [](Args& a) {
    return Variant(AddOutlierColumnsToTable(ArgText(a, 0), ArgArray(a, 1), ArgText(a, 2), CommandConnection()));
  });
  clsTallomirO::RegisterMember(QStringLiteral("Append"), 1, 2, [](Args& a) {
    ResultTableName.clear();
    QString result;
    if (!AppendTablesCommand(CommandConnection(), ArgArray(a, 0), ArgText(a, 1), result)) return Variant(false);
    ResultTableName = result;
    return Variant(true);
  });
}

// The member DigitalAnalysis of `tlm`: the digital analysis on the automation object's
// connection (the main window's when it holds none); six arguments, none optional.
void AddDigitalMembers() {
  clsTallomirO::RegisterMember(QStringLiteral("DigitalAnalysis"), 6, 6, [](Args& a) {
    ResultTableName.clear();
    return Variant(RunDigitalAnalysis(ArgText(a, 0), ArgText(a, 1), ArgArray(a, 2), ArgArray(a, 3), ArgArray(a, 4),
                                      ArgValue(a, 5), CommandConnection()));
  });
}

// The members Stratify and StratifiedSample, with the defaults of the member list: bXLS,
// bChartXLS and bTable True when left out. Neither clears the name of the last result table.
void AddStratifyMembers() {
  clsTallomirO::RegisterMember(QStringLiteral("Stratify"), 5, 8, [](Args& a) {
    return Variant(RunStratifyCommand(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgArray(a, 3), ArgArray(a, 4),
                                      ArgFlag(a, 5, true), ArgFlag(a, 6, true), ArgFlag(a, 7, true),
                                      CommandConnection()));
  });
  clsTallomirO::RegisterMember(QStringLiteral("StratifiedSample"), 6, 8, [](Args& a) {
    return Variant(RunStratifiedSampleCommand(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgArray(a, 3),
                                              ArgArray(a, 4), ArgValue(a, 5), ArgFlag(a, 6, true), ArgFlag(a, 7, true),
                                              CommandConnection()));
  });
}

// The import members ImportCSVTable, AppendCSVFiles, EraseFile and ImportFileAndFolderListsings
// (so spelled) of the automation object: every argument required, as the member list has them
// (ImportCSVTable's form word alone optional).
void AddImportMembers() {
  // An optional fifth argument names the form ("Comma" or "Point") of the numbers that nothing in
  // the file decides; a line recorded without it replays as it always did.
  clsTallomirO::RegisterMember(QStringLiteral("ImportCSVTable"), 4, 5, [](Args& a) {
    ResultTableName.clear();
    // The engine shows nothing of its own (its dialog shows the failure); the script gets False
    // and LastError, which an unattended run writes to the error stream as every member's.
    const QString form = vbs::HasArg(a, 4) ? ArgText(a, 4) : QString();
    return Variant(ImportCSVTableEngine(CommandConnection(), ArgText(a, 0), ArgText(a, 1), ArgText(a, 2),
                                        ArgFlag(a, 3, true), false, form));
  });
  clsTallomirO::RegisterMember(QStringLiteral("AppendCSVFiles"), 3, 3, [](Args& a) {
    // The array's upper bound is the file count; element 0 is not read.
    const std::vector<Variant> list = ArgArray(a, 1);
    std::vector<QString> files;
    for (const Variant& v : list) files.push_back(v.ToString());
    if (files.empty()) files.emplace_back();
    return Variant(AppendCSVFilesEngine(ArgText(a, 0), files, static_cast<int>(files.size()) - 1, ArgFlag(a, 2, true)));
  });
  clsTallomirO::RegisterMember(QStringLiteral("EraseFile"), 1, 1, [](Args& a) {
    DeleteFile(ArgText(a, 0));
    return Variant();
  });
  clsTallomirO::RegisterMember(QStringLiteral("ImportFileAndFolderListsings"), 6, 6, [](Args& a) {
    ResultTableName.clear();
    return Variant(ImportFileAndFolderListings(CommandConnection(), ArgText(a, 0), ArgText(a, 1), ArgFlag(a, 2, false),
                                               ArgFlag(a, 3, true), ArgFlag(a, 4, true), ArgFlag(a, 5, false)));
  });
}

// tlm.ImportODBCTable(sConnectString, sTableName, [SelectFields = "*"]): the rows imported, or -1;
// tlm.ExportTable(TableName, NewTableName, InPath, ISAM): True when the table was written.
void AddImportExportTableMembers() {
  clsTallomirO::RegisterMember(QStringLiteral("ImportODBCTable"), 2, 3, [](Args& a) {
    ResultTableName.clear();
    const QString fields = vbs::HasArg(a, 2) ? ArgText(a, 2) : QStringLiteral("*");
    // A count: a whole-number kind, so that a script prints it as "3" in every session.
    const long long rows = ImportODBCTableEngine(CommandConnection(), ArgText(a, 0), ArgText(a, 1), fields, QString());
    if (rows >= INT32_MIN && rows <= INT32_MAX) return Variant(static_cast<int>(rows));
    return Variant(static_cast<double>(rows));
  });
  clsTallomirO::RegisterMember(QStringLiteral("ExportTable"), 4, 4, [](Args& a) {
    return Variant(ExportTableToISAM(CommandConnection(), ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3)));
  });
}

// The members Query and AddCalculatedColumn, with the defaults of the member list: Limit 0,
// bQuery False, bXLS and bTable True. Query clears the name of the last result table first.
void AddQueryAndColumnMembers() {
  clsTallomirO::RegisterMember(QStringLiteral("Query"), 4, 8, [](Args& a) {
    ResultTableName.clear();
    QueryRequest r;
    r.table = ArgText(a, 0);
    r.criteria = ArgText(a, 1);
    r.outputFieldList = ArgText(a, 2);
    r.orderByList = ArgText(a, 3);
    r.limit = vbs::HasArg(a, 4) ? CDbl(vbs::DefaultValue(a[4])) : 0.0;
    r.bQuery = ArgFlag(a, 5, false);
    r.bXLS = ArgFlag(a, 6, true);
    r.bTable = ArgFlag(a, 7, true);
    return Variant(QueryCommand(r, CommandConnection()));
  });
  clsTallomirO::RegisterMember(QStringLiteral("AddCalculatedColumn"), 5, 5, [](Args& a) {
    return Variant(AddCalculatedColumnCommand(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4),
                                              CommandConnection()));
  });
}

// The column commands AdjustColumn, RenameColumn and RemoveColumn on the automation object's
// connection; each answers the command's result. A tab of the table in the first main window
// lets go of its rows while the command runs and shows the changed table after it.
void AddColumnCommandMembers() {
  auto aroundTab = [](const QString& table, const std::function<bool()>& run) {
    ReleaseTableTab(nullptr, table);
    const bool ok = run();
    ReloadTableTab(nullptr, table);
    return Variant(ok);
  };
  clsTallomirO::RegisterMember(QStringLiteral("AdjustColumn"), 4, 4, [aroundTab](Args& a) {
    return aroundTab(ArgText(a, 0), [&a] {
      return AdjustColumnCommand(ArgText(a, 0), ArgText(a, 1), static_cast<int>(CLng(ArgValue(a, 2))), ArgText(a, 3),
                                 CommandConnection());
    });
  });
  clsTallomirO::RegisterMember(QStringLiteral("RenameColumn"), 3, 3, [aroundTab](Args& a) {
    return aroundTab(ArgText(a, 0), [&a] { return RenameColumnCommand(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), CommandConnection()); });
  });
  clsTallomirO::RegisterMember(QStringLiteral("RemoveColumn"), 2, 2, [aroundTab](Args& a) {
    return aroundTab(ArgText(a, 0), [&a] { return RemoveColumnCommand(ArgText(a, 0), ArgText(a, 1), CommandConnection()); });
  });
}

// tlm.Snag: a capture of the main window into the file named, with a preview; errors ignored.
void WireMailMerge() {
  using Args = std::vector<Variant>;
  clsTallomirO::RegisterMember(QStringLiteral("Snag"), 1, 1, [](Args& a) {
    mm::ProcessSnagIt().Capture(0, CStr(vbs::DefaultValue(a[0])), true);
    return Variant();
  });
}

}  // namespace

void WireAnalyses() {
  InstallDigitalAnalysis();
  AddDigitalMembers();
  InstallReshapeForms();
  AddReshapeMembers();
  InstallSplitCommands();
  WireSplitMembers();
  InstallExceptionAnalyses();
  AddExceptionMembers();
  AddDigitalAndAppendMembers();
  InstallCombineAnalysis();
  WireSampling();
  AddStratifyMembers();
  InstallStratifyForms();
  InstallImportForms();
  AddImportMembers();
  AddImportExportTableMembers();
  RegisterFileSystemClass();
  InstallSqlToolsForms();
  InstallColumnForms();
  AddQueryAndColumnMembers();
  AddColumnCommandMembers();
  WireMailMerge();
  InstallDesignerForms();
  AnalysisOutputHooks hooks = GetAnalysisOutputHooks();
  hooks.noteChange = [](const QString& table, const QString& text) {
    if (auto trail = std::dynamic_pointer_cast<audit::clsAuditTrail>(oAuditTrail)) trail->UpdateDescription(table, text, true);
  };
  SetAnalysisOutputHooks(hooks);
}

}  // namespace tl
