#include "shell/mainwindow/DispatchTable.h"

#include <algorithm>
#include <iterator>

namespace tl {

namespace {

using A = CommandAction;

// clang-format off
constexpr CommandEntry kCommands[] = {
    // Controls that exist only on the command bars.
    {1030, A::MenuItem, "mnuToolsOptions", "&Options..."},
    {1031, A::MenuItem, "mnuFileClose", "E&xit"},
    {1032, A::OpenRecentDatabase, "", "Recent Database"},
    {1037, A::WindowGallery, "mnuWinWindows", "Windows"},
    {1038, A::TestSetManager, "", "Test Sets"},
    // The test-set menu as a ribbon list: the chosen entry's id is the menu item's index.
    {1040, A::WindowGallery, "mnuAnalysisTS", "Test Sets"},
    {1043, A::ToggleGridLines, "", "Grid Lines"},
    {1044, A::ChooseFont, "", "Font..."},
    {1046, A::MenuItem, "mnuFileCloseDatabase", "&Close Database"},
    {1047, A::MenuItem, "mnuFolderShow", "&Show Folders"},
    {1049, A::MenuItem, "mnuFileExportODBC", "&Export..."},
    {1050, A::MenuItem, "mnuFileSaveAs", "Save Database &As..."},
    {1077, A::ColumnLinks, "", "Column Links"},
    {1078, A::Subtotals, "", "Subtotals"},

    // File.
    {20205, A::MenuItem, "mnuFileOpen", "&Open Database..."},
    {20220, A::MenuItem, "mnuFileOpenSample", "Open Sample &Database"},
    {20225, A::MenuItem, "mnuFileCloseDatabase", "&Close Database"},
    {20230, A::MenuItem, "mnuFileNewDB", "&New Database..."},
    {20235, A::MenuItem, "mnuFileSaveAs", "Save Database &As..."},
    {20245, A::MenuItem, "mnuFileImportExcel", "&Excel Data..."},
    {20250, A::MenuItem, "mnuFileImportCSV", "&Comma/Tab Delimited Data..."},
    {20255, A::MenuItem, "mnuFileImportMDB", "&Microsoft Access Data..."},
    {20260, A::MenuItem, "mnuFileImportODBC", "&ODBC Data..."},
    {20265, A::MenuItem, "mnuFileImportAccessWizard", "&Access Import Wizard..."},
    {20270, A::MenuItem, "mnuFileImportFilesAndFolders", "&File And Folder Listings..."},
    {20275, A::MenuItem, "mnuFileExportODBC", "&Export..."},
    {20285, A::MenuItem, "mnuFileDocOpen", "Open Doc&ument..."},
    {20290, A::MenuItem, "mnuFileDocAttach", "&Attach Existing Document(s)..."},
    {20300, A::MenuItem, "mnuFileDocNewWord", "&Word Document..."},
    {20305, A::MenuItem, "mnuFileDocNewExcel", "&Excel Workbook..."},
    {20310, A::MenuItem, "mnuFileDocNewMM", "New &Mail Merge Document..."},
    {20315, A::MenuItem, "mnuFileDocMMTemplates", "Mail Merge Document &Templates..."},
    {20320, A::MenuItem, "mnuFileDocOpenSelected", "&Open Selected Document(s)"},
    {20325, A::MenuItem, "mnuFileDocOpenSelectedNewWindow", "Open Document(s) In New W&indow"},
    {20330, A::MenuItem, "mnuFileDocRename", "&Rename Selected Document"},
    {20335, A::MenuItem, "mnuFileDocDetach", "&Detach Document(s)"},
    {20340, A::MenuItem, "mnuFileDocDelete", "De&lete Selected Document(s)"},
    {20345, A::MenuItem, "mnuFileDocCloseAll", "&Close All Document(s)"},
    {20365, A::MenuItem, "mnuFolderNew", "&New Folder..."},
    {20370, A::MenuItem, "mnuFolderRename", "Re&name Folder"},
    {20375, A::MenuItem, "mnuFolderRemove", "&Remove Folder..."},
    {20380, A::MenuItem, "mnuFolderMove", "&Move Selected Tables To Folder"},
    {20385, A::MenuItem, "mnuFolderCopy", "&Copy Selected Tables To Folder"},
    {20395, A::MenuItem, "mnuFilePrintSetup", "Pa&ge Setup..."},
    {20400, A::MenuItem, "mnuFilePrintPreview", "Print P&review..."},
    {20405, A::MenuItem, "mnuFilePrint", "&Print..."},
    {20410, A::MenuItem, "mnuFileClose", "E&xit"},

    // Edit and View; 20415 is the Edit menu itself, which sets the state of Paste as it opens.
    {20415, A::MenuItem, "mnuEdit", "&Edit"},
    {20420, A::MenuItem, "mnuEditCopy", "&Copy"},
    {20425, A::MenuItem, "mnuEditPaste", "&Paste"},
    {20430, A::MenuItem, "mnuEditGoto", "&Goto Row..."},
    {20435, A::MenuItem, "mnuEditTab2Worksheet", "Convert Table To &Worksheet"},
    {20440, A::MenuItem, "mnuEditDuplicateTables", "D&uplicate Selected Tables(s)"},
    {20445, A::MenuItem, "mnuEditDelete", "&Delete Selected Table(s)"},
    {20450, A::MenuItem, "mnuEditRename", "Rena&me Selected Table"},
    {20455, A::MenuItem, "mnuEditOpenTable", "&Open Selected Table(s)"},
    {20460, A::MenuItem, "mnuEditNewWindow", "Open Selected Table(s) In &New Window(s)"},
    {20465, A::MenuItem, "mnuEditCloseTable", "C&lose Selected Table(s)"},
    {20470, A::MenuItem, "mnuEditCloseTableAll", "Close &All Tables"},
    {20480, A::MenuItem, "mnuFolderShow", "&Show Folders"},
    {20485, A::MenuItem, "mnuViewTables", "&Tables"},
    {20490, A::MenuItem, "mnuViewViews", "&Views"},
    {20495, A::MenuItem, "mnuViewProcs", "&Procedures"},

    // Tables and Columns.
    {20510, A::MenuItem, "mnuTabMerge", "&Merge (Join) Tables..."},
    {20515, A::MenuItem, "mnuTabCompare", "&Compare Tables..."},
    {20520, A::MenuItem, "mnuTabAppend", "&Append Tables..."},
    {20525, A::MenuItem, "mnuTabQuery", "&Query Table..."},
    {20530, A::MenuItem, "mnuTabFilter", "&Filter Table..."},
    {20535, A::MenuItem, "mnuTabSort", "&Sort Table..."},
    {20545, A::MenuItem, "mnuTabSplitGroup", "By &Group..."},
    {20550, A::MenuItem, "mnuTabSplitDate", "By &Date..."},
    {20555, A::MenuItem, "mnuTabCreate", "Create &New Table(s)..."},
    {20560, A::MenuItem, "mnuTabProperties", "Table &Properties"},
    {20565, A::MenuItem, "mnuTabRefresh", "Re&fresh Table List"},
    {20570, A::MenuItem, "mnuTabNew", "&New Table..."},
    {20580, A::MenuItem, "mnuColsAdd", "&Add Calculated Columns..."},
    {20585, A::MenuItem, "mnuColsRename", "&Rename Columns..."},
    {20590, A::MenuItem, "mnuColsRemove", "Re&move Columns..."},
    {20595, A::MenuItem, "mnuColsSplit", "&Split Columns..."},
    {20600, A::MenuItem, "mnuColsAdjust", "Ad&just Columns..."},
    {20605, A::MenuItem, "mnuColsHide", "&Hide/UnHide Columns..."},
    {20610, A::MenuItem, "mnuColsFormat", "&Format Columns..."},
    {20615, A::MenuItem, "mnuColsArrange", "Arran&ge Columns..."},
    {20620, A::MenuItem, "mnuColsReset", "R&eset Columns"},

    // Analysis, Tools and Help.
    {20630, A::MenuItem, "mnuAnalysisSummarize", "&Group Summary..."},
    {20635, A::MenuItem, "mnuAnalysisTopBottom", "Top/&Bottom Items..."},
    {20640, A::MenuItem, "mnuAnalysisAge", "&Age..."},
    {20645, A::MenuItem, "mnuAnalysisStrata", "&Strata..."},
    {20650, A::MenuItem, "mnuAnalysisDupes", "&Duplicates..."},
    {20655, A::MenuItem, "mnuAnalysisGaps", "Ga&ps..."},
    {20660, A::MenuItem, "mnuAnalysisStats", "Stat&istics..."},
    {20665, A::MenuItem, "mnuAnalysisSample", "Sa&mple Rows..."},
    {20670, A::MenuItem, "mnuAnalysisDigital", "Digita&l Analysis..."},
    {20690, A::MenuItem, "mnuToolsCompact", "&Compact Database"},
    {20700, A::MenuItem, "mnuToolsArchiveDB", "&Archive Database Contents..."},
    {20705, A::MenuItem, "mnuToolsArchiveExtract", "&Extract Contents From Archive..."},
    {20715, A::MenuItem, "mnuToolsExploreMyDocs", "My &Documents"},
    {20720, A::MenuItem, "mnuToolsExploreMyComputer", "My &Computer"},
    {20725, A::MenuItem, "mnuToolsExploreMyNetwork", "My &Network"},
    {20730, A::MenuItem, "mnuToolsExploreWeb", "The &Web"},
    {20735, A::MenuItem, "mnuToolsExploreDB", "Database &Folder"},
    {20740, A::MenuItem, "mnuToolsSqL", "&SQL Explorer..."},
    {20745, A::MenuItem, "mnuToolsOpenDBInAccess", "Open Database In &Access"},
    {20755, A::MenuItem, "mnuToolsMacroS", "&Macros..."},
    {20760, A::MenuItem, "mnuToolsMacroRecord", "&Record New Macro..."},
    {20765, A::MenuItem, "mnuToolsSqLScripts", "&SQL Scripts..."},
    {20770, A::MenuItem, "mnuToolsDebug", "SQL &Debug Mode"},
    {20775, A::MenuItem, "mnuToolsOptions", "&Options..."},
    {20795, A::MenuItem, "mnuHelpHelp", "&Help"},
    {20800, A::MenuItem, "mnuHelpStart", "Open &Getting Started Guide"},
    {20805, A::MenuItem, "mnuHelpWelcome", "&Show Welcome Screen"},
    {20810, A::MenuItem, "mnuHelpWeb", "Tallomir On The &Web"},
    {20815, A::MenuItem, "mnuHelpUpdates", "Tallomir Online &Updates"},
    {20820, A::MenuItem, "mnuHelpAbout", "&About Tallomir For Ruvari"},

    // Context menus: documents list, table list, audit-trail grid, document tab; 21000 is the
    // document-tab popup itself, which sets the state of its items as it opens.
    {20835, A::MenuItem, "mnuAttachPopupOpen", "&Open Selected Document(s)"},
    {20840, A::MenuItem, "mnuAttachPopupOpenNew", "Open Document(s) In &New Window"},
    {20845, A::MenuItem, "mnuAttachPopupRename", "&Rename Selected Document"},
    {20850, A::MenuItem, "mnuAttachPopupClose", "&Close Selected Document(s)"},
    {20855, A::MenuItem, "mnuAttachPopupCloseAll", "Close A&ll Document(s)"},
    {20860, A::MenuItem, "mnuAttachPopupDetach", "&Detach Selected Document(s)"},
    {20865, A::MenuItem, "mnuAttachPopupDelete", "De&lete Selected Document(s)"},
    {20870, A::MenuItem, "mnuAttachPopupAttach", "&Attach Documents..."},
    {20880, A::MenuItem, "mnuAttachPopupNewWord", "&Word Document..."},
    {20885, A::MenuItem, "mnuAttachPopupNewExcel", "&Excel Workbook..."},
    {20895, A::MenuItem, "mnuTableContextOpen", "&Open Selected Table(s)"},
    {20900, A::MenuItem, "mnuTableContextNewWindow", "&Open Table(s) In New Window"},
    {20905, A::MenuItem, "mnuTableContextRename", "&Rename Table"},
    {20910, A::MenuItem, "mnuTableContextDelete", "&Delete Table(s)"},
    {20915, A::MenuItem, "mnuTableContextDuplicate", "D&uplicate Table(s)"},
    {20920, A::MenuItem, "mnuTableContextClose", "&Close Table(s)"},
    {20925, A::MenuItem, "mnuTableContextCloseAll", "Close &All Tables"},
    {20930, A::MenuItem, "mnuTableContextProperties", "Table &Properties"},
    {20935, A::MenuItem, "mnuTableContextRefresh", "Re&fresh Table List"},
    {20985, A::MenuItem, "mnuaGridContextCopy", "&Copy To Clipboard"},
    {20990, A::MenuItem, "mnuaGridContextCopy2Excel", "Copy to &Excel"},
    {20995, A::MenuItem, "mnuaGridContextShow", "&Show In New Window"},
    {21000, A::MenuItem, "mnuTabDocPopup", "Document Tab"},
    {21005, A::MenuItem, "mnuTabDocPopupPrint", "&Print..."},
    {21010, A::MenuItem, "mnuTabDocPopupNewWindow", "New &Window"},
    {21015, A::MenuItem, "mnuTabDocPopupAttach", "&Attach"},
    {21020, A::MenuItem, "mnuTabDocPopupDetach", "&Detach"},
    {21025, A::MenuItem, "mnuTabDocPopupClose", "&Close"},
};

constexpr ChildMenuTag kTags[] = {
    {"Copy", "mnuEditCopy"},
    {"Paste", "mnuEditPaste"},
    {"Merge", "mnuTabMerge"},
    {"Compare", "mnuTabCompare"},
    {"Query", "mnuTabQuery"},
    {"Sort", "mnuTabSort"},
    {"Summarize", "mnuAnalysisSummarize"},
    {"QuickStats", "QuickStats"},
    {"XLS", "mnuEditTab2Worksheet"},
    {"Close", "mnuEditCloseTable"},
    // The selected tables, each in a table window of its own.
    {"Open", "mnuEditNewWindow"},
    {"AddColumns", "mnuColsAdd"},
    {"RenameColumns", "mnuColsRename"},
    {"RemoveColumns", "mnuColsRemove"},
    {"SplitColumns", "mnuColsSplit"},
    {"AdjustColumns", "mnuColsAdjust"},
    {"HideColumns", "mnuColsHide"},
    {"FormatColumns", "mnuColsFormat"},
    {"ArrangeColumns", "mnuColsArrange"},
    {"TableProperties", "mnuTabProperties"},
};

constexpr GridPopupEntry kGridPopup[] = {
    {"mnuEditCopy", -1, "", "Copy"},
    {"mnuEditPaste", -1, "", "Paste"},
    {"", -1, "-", ""},
    {"mnuEditTab2Worksheet", -1, "", "XLS"},
    {"", 1233, "Open Table In New Window", "Open"},
    {"", -1, "-", ""},
    {"mnuAnalysisStats", -1, "", "QuickStats"},
    {"", -1, "-", ""},
    {"mnuAnalysisSummarize", -1, "", "Summarize"},
    {"mnuTabQuery", -1, "", "Query"},
    {"mnuTabSort", -1, "", "Sort"},
    {"mnuTabMerge", -1, "", "Merge"},
    {"mnuTabCompare", -1, "", "Compare"},
    {"", -1, "-", ""},
    {"mnuColsAdd", -1, "", "AddColumns"},
    {"mnuColsRename", -1, "", "RenameColumns"},
    {"mnuColsRemove", -1, "", "RemoveColumns"},
    {"mnuColsSplit", -1, "", "SplitColumns"},
    {"mnuColsAdjust", -1, "", "AdjustColumns"},
    {"", -1, "-", ""},
    {"mnuColsHide", -1, "", "HideColumns"},
    {"mnuColsFormat", -1, "", "FormatColumns"},
    {"mnuColsArrange", -1, "", "ArrangeColumns"},
    {"", -1, "-", ""},
    {"mnuTabProperties", -1, "", "TableProperties"},
};

constexpr FactoryForm kForms[] = {
    {"frmAging", "frmAging", 20640},
    {"frmCompare", "frmCompare", 20515},
    {"frmDuplicates", "frmDuplicates", 20650},
    {"frmMerge", "frmMerge", 20510},
    {"frmQuery", "frmQuery", 20525},
    {"frmSort", "frmSort", 20535},
    {"frmSplitByDate", "frmSplitByDate", 20550},
    {"frmSplitByGroup", "frmSplitByGroup", 20545},
    {"frmStratify", "frmStratify", 20645},
    {"frmSummarize", "frmSummarize", 20630},
    {"frmTopN", "frmTopN", 20635},
    {"frmGaps", "frmGaps", 20655},
    {"frmRandomSample", "frmRandomSample", 20665},
    {"frmStats", "frmStats", 20660},
    {"frmAddCalculatedColumns", "frmAddCalculatedColumns", 20580},
    {"frmAdjustColumns", "frmAdjustColumns", 20600},
    {"frmArrangeColumns", "frmArrangeColumns", 20615},
    {"frmRenameColumns", "frmRenameColumns", 20585},
    {"frmRemoveColumns", "frmRemoveColumns", 20590},
    {"frmSplitColumn", "frmSplitColumn", 20595},
    {"frmHideColumns", "frmHideColumns", 20605},
    {"frmFormatColumns", "frmFormatColumns", 20610},
    {"frmBenford", "frmBenford", 20670},
    {"frmMacros", "frmMacros", 20755},
    {"frmImportODBC", "frmImportODBC", 20260},
    {"frmImportCSV", "frmImportCSV", 20250},
    // One import dialog for three kinds of source; it tells them apart by its second argument.
    {"frmImportExcel", "frmImportISAM", 20245},
    {"frmImportdBASE", "frmImportISAM", 0},
    {"frmImportMDB", "frmImportISAM", 20255},
    {"frmExportTables", "frmExportTables", 20275},
    {"frmExportTablesNew", "frmExportTablesNew", 20275},
    {"frmAbout", "frmAbout", 20820},
    {"frmImportFileFolderListings", "frmImportFileFolderListings", 20270},
    {"frmSQL", "frmSQL", 20740},
    {"frmTestSets", "frmTestSets", 1038},
    {"frmTestSetWizard1", "frmTestSetWizard1", 0},
    {"frmTestSetMain", "frmTestSetMain", 0},
    {"frmMergeTemplates", "frmMergeTemplates", 20315},
    {"frmCreateTables", "frmCreateTables", 20555},
    {"frmSQLScript", "frmSQLScript", 0},
};
// clang-format on

}  // namespace

std::span<const CommandEntry> CommandTable() { return kCommands; }

const CommandEntry* FindCommand(int32_t id) {
  const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                               [id](const CommandEntry& e) { return e.id == id; });
  return it == std::end(kCommands) ? nullptr : &*it;
}

std::span<const ChildMenuTag> ChildMenuTags() { return kTags; }

QString ChildMenuItemForTag(const QString& tag) {
  for (const ChildMenuTag& t : kTags) {
    if (tag == QLatin1String(t.tag)) return QString::fromLatin1(t.item);
  }
  return QString();
}

std::span<const GridPopupEntry> GridPopupEntries() { return kGridPopup; }

std::span<const FactoryForm> FactoryForms() { return kForms; }

const FactoryForm* FindFactoryForm(const QString& formType) {
  for (const FactoryForm& f : kForms) {
    if (formType == QLatin1String(f.name)) return &f;
  }
  return nullptr;
}

QString PlainCaption(const QString& caption) {
  QString text;
  text.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // "&&" is a literal ampersand; a single one only marks the access key.
    if (caption[i] == QLatin1Char('&')) {
      if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) text += caption[++i];
      continue;
    }
    text += caption[i];
  }
  if (text.endsWith(QLatin1String("..."))) text.chop(3);
  return text.trimmed();
}

QString MenuItemCaption(const QString& item) {
  if (item.isEmpty()) return QString();
  for (const CommandEntry& e : kCommands) {
    if (item == QLatin1String(e.item)) return QString::fromLatin1(e.caption);
  }
  return QString();
}

}  // namespace tl
