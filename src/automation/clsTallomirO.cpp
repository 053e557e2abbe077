#include "automation/clsTallomirO.h"

#include "analysis/common/AnalysisOutput.h"
#include "audit/clsAuditTrail.h"
#include "automation/ScriptData.h"
#include "automation/ScriptFolders.h"
#include "automation/ScriptHost.h"
#include "automation/ScriptPlace.h"
#include "automation/MacroRecorder.h"
#include "automation/RecordMatch.h"
#include "data/ado/MemoryRecordset.h"
#include "data/ado/StatementPoll.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "excel/WorksheetOutput.h"
#include "excel/clsExcel.h"
#include "shared/AppGlobals.h"
#include "shared/DateOrder.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TestSet.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/Pickers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/folders/FolderHooks.h"
#include "workspace/folders/clsFolders.h"
#include "workspace/documents/clsDocumentAttachments.h"
#include "workspace/tabs/RecordsetGridModel.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"
#include "shell/startup/ShellGlobals.h"
#include "shell/startup/Startup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <utility>
#include <QThread>

namespace tl {

namespace {

using Args = std::vector<Variant>;

WorkspaceWindow* Root() { return qobject_cast<WorkspaceWindow*>(oMainForm.data()); }

WorkspaceWindow& RootOrFail() {
  WorkspaceWindow* w = Root();
  if (!w) throw VbError(91, QStringLiteral("Object variable not set: the main window is not loaded"));
  return *w;
}

QString ArgText(const Variant& v) { return CStr(vbs::DefaultValue(v)); }
bool ArgFlag(const Variant& v) { return CBool(vbs::DefaultValue(v)); }

// The critical box of the table members: the last error's text, a blank, its number in brackets
// ("Operation Cancelled" alone after a Cancel).
void ShowLastErrorBox() {
  if (LastErrorNumber == ado::err::kCancelled) {
    CurrentMessageSink().Show(LastErrorMessage(), vbInformation, AppTitle);
    return;
  }
  CurrentMessageSink().Show(LastErrorMessage(),
                            vbCritical, AppTitle);
}

Variant NothingObject() { return Variant(std::shared_ptr<DispatchObject>()); }

// One argument of a member call as its failure line shows it: a text in quotes (a long one cut),
// a list by its first items, a number or flag as the script writes it.
QString ArgumentShown(const Variant& v) {
  constexpr qsizetype kLongest = 40;
  if (vbs::IsMissing(v)) return QString();
  if (v.IsString()) {
    const QString& text = *v.StringPtr();
    return QLatin1Char('"') + (text.size() > kLongest ? text.left(kLongest - 3) + QStringLiteral("...") : text) +
           QLatin1Char('"');
  }
  if (const VArray* array = v.Array()) {
    QStringList items;
    for (const Variant& item : array->items) {
      if (item.IsEmpty()) continue;
      if (items.size() == 4) {
        items << QStringLiteral("...");
        break;
      }
      items << ArgumentShown(item);
    }
    return QStringLiteral("Array(") + items.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  if (v.IsObject()) return v.Object() ? v.Object()->TypeName() : QStringLiteral("Nothing");
  return v.ToString();
}

// The call as a person reads it in a failure line: "tlm.Gaps("Payments", "Number")".
QString CallShown(const QString& member, const std::vector<Variant>& args) {
  QStringList shown;
  for (const Variant& a : args) shown << ArgumentShown(a);
  while (!shown.isEmpty() && shown.constLast().isEmpty()) shown.removeLast();
  return QStringLiteral("tlm.") + member + (shown.isEmpty() ? QString() : QLatin1Char('(') + shown.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

// Where a member call stands, as its failure line starts: the macro's name and line, then the call.
QString CallPlace(const QString& member, const std::vector<Variant>& args) {
  const QString script = RunningScriptPlace();
  return (script.isEmpty() ? QString() : script + QStringLiteral(": ")) + CallShown(member, args);
}

// A macro's statement that completed although a Cancel (or a signal's stop) came while it ran: the
// Cancel did not stop it, and its changes stay. The macro stops after it (the Cancel stopped the
// run); said once here in words of what the server did, left as the last error with the cancel's
// number so that the run's end does not say "Operation Cancelled" for it.
bool StatementRan(const std::function<bool()>& run) {
  const bool stoppedBefore = ScriptStopRequested;
  const bool ok = run();
  if (ok && !stoppedBefore && ScriptStopRequested && ado::RunStopReason().isEmpty()) {
    const QString place = RunningScriptPlace();
    LastErrorText = GetMessageText(-1, QStringLiteral("The statement completed before the cancel could stop it; the macro stopped after it")) +
                    (place.isEmpty() ? QString() : QStringLiteral(", at ") + place) + QLatin1Char('.');
    LastErrorNumber = ado::err::kCancelled;
    ShowMessage(LastErrorText, vbInformation);
  }
  return ok;
}

bool IsInformation(int buttons) { return (buttons & 0x70) == vbInformation; }

// Watches what one member call shows and passes it on as it would have been shown. A message
// that is more than information, shown by the innermost call itself (not by a script it ran) in
// an unattended run, is written after the place of the call (place()), so that the error stream
// says which line and member it came from.
class ShownDuringCall : public PassingMessageSink {
 public:
  explicit ShownDuringCall(std::function<QString()> place)
      : place_(std::move(place)), outer_(std::exchange(innermost_, this)), depth_(ScriptRunDepth) {}
  ~ShownDuringCall() override { innermost_ = outer_; }
  ShownDuringCall(const ShownDuringCall&) = delete;
  ShownDuringCall& operator=(const ShownDuringCall&) = delete;

  int Show(const QString& prompt, int buttons, const QString& title) override {
    Note(prompt, (buttons & 0x70) == vbCritical, IsInformation(buttons));
    if (innermost_ != this || ScriptRunDepth != depth_ || !UnattendedRun() || IsInformation(buttons))
      return Next().Show(prompt, buttons, title);
    return Next().Show(place_() + QStringLiteral(": ") + prompt, buttons, title);
  }
  void ShowInDebugger(const QString& text, const QString& caption) override {
    Note(text, false, false);
    Next().ShowInDebugger(text, caption);
  }
  bool Said(const QString& text) const {
    return std::any_of(shown_.begin(), shown_.end(), [&text](const QString& s) { return s.contains(text); });
  }
  // Whether the call showed its failure: an error box whatever it answered, or another message
  // that is more than information when it answered False or Nothing.
  bool ShowedFailure(const Variant& result) const {
    if (critical_) return true;
    if (failure_.isEmpty()) return false;
    return (result.IsBool() && !result.ToBool()) || (result.IsObject() && !result.Object());
  }
  // The text of that failure: the last error box's, else the last message's that was more than
  // information.
  const QString& FailureText() const { return failure_; }
  // A message in the script's own words (tlm.svMsgBox): shown as the call's watch would have
  // shown it, but neither noted as the call's failure nor placed after the call, so that an
  // unattended run writes it as a message line, as a script's MsgBox with OK alone.
  static int ShowScriptsOwnWords(const QString& prompt, int buttons, const QString& title) {
    if (!innermost_) return CurrentMessageSink().Show(prompt, buttons, title);
    return innermost_->Next().Show(prompt, buttons, title);
  }

 private:
  void Note(const QString& text, bool critical, bool information) {
    shown_ << text;
    if (information || (critical_ && !critical)) return;
    failure_ = text;
    critical_ = critical_ || critical;
  }
  static inline ShownDuringCall* innermost_ = nullptr;
  std::function<QString()> place_;
  ShownDuringCall* outer_;
  int depth_;
  QStringList shown_;
  QString failure_;
  bool critical_ = false;
};

// The last error as the failure line of a member says it: the text with its number, the text
// alone for the program's own number -1; "Operation Cancelled" after a Cancel.
QString FailureInWords() { return LastErrorNumber == -1 ? LastErrorText : LastErrorMessage(); }

// The grid of a table tab as scripts see it: TextMatrix(row, col) read and assigned (row 0 the
// headings, data rows from 1, columns by their place on screen from 0), Rows, Cols, Row and Col.
// An assigned cell of a table's grid goes through the grid's model to the table, as the user's
// edit of that cell does. A grid whose tab has closed since answers error 91.
// Why the table tab that shows grid takes no edits: its rows have no address to write them by,
// it was opened read-only, or (the usual case) the tables of its database open read-only.
QString ReadOnlyReason(const QPointer<WorkspaceWindow>& window, const FlexGrid* grid) {
  const clsBrowseTable* tab = nullptr;
  if (window && window->BrowserTables)
    for (const auto& [key, browser] : window->BrowserTables->Browsers)
      if (browser && browser->Grid == grid) tab = browser.get();
  const QString table = tab && tab->Table1 ? tab->Table1->TableName : QString();
  if (tab && tab->bNoRowAddress)
    return table + QStringLiteral(" is read-only: its rows have no unique address to edit them by.");
  if (tab && tab->bAskedRO && !table.isEmpty()) return QStringLiteral("The table %1 was opened read-only.").arg(table);
  return GetMessageText(-1, QStringLiteral("Operation not allowed. Database is open in read-only mode. See Tools -> "
                                           "Options -> Current Database for more information."));
}

class ScriptGrid : public vbs::ScriptObject {
 public:
  ScriptGrid(FlexGrid* grid, WorkspaceWindow* window) : grid_(grid), window_(window) {}
  QString TypeName() const override { return QStringLiteral("FlexGrid"); }
  int FindMember(const QString& name) const override {
    const int at = Names().indexOf(name.toLower());
    return at < 0 ? -1 : at + 1;
  }
  QString MemberName(int id) const override { return id >= 1 && id <= Names().size() ? Names()[id - 1] : QString(); }
  Variant Invoke(int id, vbs::InvokeKind kind, std::vector<Variant>& args) override {
    if (id == kDefaultMember) id = kTextMatrix;
    FlexGrid* grid = grid_.data();
    if (!grid) throw VbError(91, QStringLiteral("Object variable not set: the grid's tab is closed"));
    const bool put = kind == vbs::InvokeKind::Put || kind == vbs::InvokeKind::PutRef;
    if (id == kTextMatrix) {
      if (args.size() != (put ? 3u : 2u))
        throw VbError(450, QStringLiteral("Wrong number of arguments or invalid property assignment: 'TextMatrix'"));
      const int row = CLng(vbs::DefaultValue(args[0])), col = CLng(vbs::DefaultValue(args[1]));
      if (row < 0 || row >= grid->Rows() || col < 0 || col >= grid->Cols())
        throw VbError(381, QStringLiteral("Subscript out of range: TextMatrix(%1, %2)").arg(row).arg(col));
      if (!put) return Variant(grid->TextMatrix(row, col));
      const QString text = CStr(vbs::DefaultValue(args[2]));
      if (!grid->IsBound()) {
        grid->SetTextMatrix(row, col, text);
        return Variant();
      }
      QAbstractItemModel* model = grid->model();
      // A text for a number column is read as one number (FlexGrid::ReadCellNumber): a cell's
      // shown text copied into another cell gives its number, a recorded line's machine text the
      // same number in any session. Any other value goes to the table as the script gives it.
      Variant value = vbs::DefaultValue(args[2]);
      const auto* records = qobject_cast<const RecordsetGridModel*>(model);
      // A tab that takes no edits: the script is told why, not only that the value was refused.
      if (row > 0 && records && records->ReadOnly())
        throw VbError(383, QStringLiteral("The cell TextMatrix(%1, %2) cannot be set: ").arg(row).arg(col) + ReadOnlyReason(window_, grid));
      if (value.Type() == VarType::String && records && records->HoldsNumbers(grid->LogicalColumn(col)))
        if (const std::optional<double> number = grid->ReadCellNumber(col, value.ToString())) value = Variant(*number);
      // A date cell's shown text ("31-12-2025" in a Dutch session) gives its date back; any other
      // text (a recorded line's "2025-12-31") goes to the table as it is.
      double shownDate = 0;
      if (value.Type() == VarType::String && records && records->HoldsDates(grid->LogicalColumn(col)) &&
          ReadPersonDate(value.ToString(), shownDate) && PersonDateText(shownDate) == value.ToString())
        value = Variant::Date(shownDate);
      if (row == 0 || !model->setData(model->index(row - 1, grid->LogicalColumn(col)), QVariant::fromValue(value), kGridValueRole))
        throw VbError(383, QStringLiteral("The cell TextMatrix(%1, %2) cannot be set to '%3'").arg(row).arg(col).arg(text));
      return Variant();
    }
    if (put || !args.empty() || id < 1 || id > Names().size())
      throw VbError(438, QStringLiteral("Object doesn't support this property or method"));
    switch (id) {
      case 2: return Variant(static_cast<int32_t>(grid->Rows()));
      case 3: return Variant(static_cast<int32_t>(grid->Cols()));
      case 4: return Variant(static_cast<int32_t>(grid->Row()));
      default: return Variant(static_cast<int32_t>(grid->Col()));
    }
  }

 private:
  static constexpr int kTextMatrix = 1;
  static const QStringList& Names() {
    static const QStringList names{QStringLiteral("textmatrix"), QStringLiteral("rows"), QStringLiteral("cols"),
                                   QStringLiteral("row"), QStringLiteral("col")};
    return names;
  }
  QPointer<FlexGrid> grid_;
  QPointer<WorkspaceWindow> window_;
};

// The shared workbook wrapper as scripts see it through tlm.ExcelObject: the wrapper itself (not
// the workbook application), with the members a script uses to start a workbook, write rows and
// sheets, and show or let go of it. Tables go out on the automation object's connection.
class ScriptExcel : public vbs::ScriptClass {
 public:
  ScriptExcel(std::shared_ptr<clsExcel> ex, std::function<std::shared_ptr<ado::Connection>()> conn)
      : ScriptClass(QStringLiteral("clsExcel")), ex_(std::move(ex)) {
    auto flag = [](const Args& a, size_t i, bool fallback) { return vbs::HasArg(a, i) ? ArgFlag(a[i]) : fallback; };
    auto num = [](const Args& a, size_t i) { return static_cast<long>(CLng(vbs::DefaultValue(a[i]))); };
    AddMethod(QStringLiteral("Start"), 0, 2, [this, flag](Args& a) { return Variant(ex_->Start(flag(a, 0, true), flag(a, 1, false))); });
    AddMethod(QStringLiteral("Show"), 0, 1, [this, flag](Args& a) {
      ex_->Show(flag(a, 0, true));
      return Variant();
    });
    AddMethod(QStringLiteral("Disconnect"), 0, 1, [this, flag](Args& a) {
      ex_->Disconnect(flag(a, 0, false));
      return Variant();
    });
    AddProperty(QStringLiteral("WorkbookPath"), [this](Args&) { return Variant(ex_->WorkbookPath()); });
    AddProperty(QStringLiteral("WorksheetName"), [this](Args&) { return Variant(ex_->WorksheetName()); });
    AddMethod(QStringLiteral("CreateNewSheet"), 1, 3, [this, flag](Args& a) {
      return Variant(ex_->CreateNewSheet(ArgText(a[0]), nullptr, flag(a, 1, false), flag(a, 2, false)));
    });
    // The sheet of that name (or number) becomes the one the wrapper writes to.
    AddMethod(QStringLiteral("AttachSheet"), 1, 1, [this](Args& a) {
      std::shared_ptr<XLWorksheet> sheet = ex_->Worksheet(vbs::DefaultValue(a[0]));
      if (!sheet) throw VbError(9, QStringLiteral("Subscript out of range: no worksheet ") + ArgText(a[0]));
      ex_->AttachSheet(sheet);
      return Variant();
    });
    AddMethod(QStringLiteral("IsSheet"), 1, 1, [this](Args& a) { return Variant(ex_->IsSheet(ArgText(a[0]))); });
    AddProperty(QStringLiteral("nRows"), [this](Args&) { return Variant(static_cast<int32_t>(ex_->nRows())); });
    AddProperty(QStringLiteral("nCols"), [this](Args&) { return Variant(static_cast<int32_t>(ex_->nCols())); });
    AddProperty(QStringLiteral("Row"), [this](Args&) { return Variant(static_cast<int32_t>(ex_->Row())); });
    AddProperty(QStringLiteral("Column"), [this](Args&) { return Variant(static_cast<int32_t>(ex_->Column())); });
    AddMethod(QStringLiteral("WriteRow"), 3, 4, [this, flag, num](Args& a) {
      return Variant(ex_->WriteRow(num(a, 0), num(a, 1), vbs::DefaultValue(a[2]), flag(a, 3, false)));
    });
    AddMethod(QStringLiteral("TableToSheet"), 3, 4, [this, flag, conn](Args& a) {
      std::shared_ptr<XLWorksheet> sheet = ex_->TableToSheet(conn(), ArgText(a[0]), ArgText(a[1]), ArgText(a[2]), flag(a, 3, false));
      return sheet ? Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptWorksheet>(sheet))) : NothingObject();
    });
    AddMethod(QStringLiteral("FormatSheet"), 0, 1, [this, flag](Args& a) {
      ex_->FormatSheet(flag(a, 0, true));
      return Variant();
    });
    AddMethod(QStringLiteral("MakeRange"), 4, 4, [this, num](Args& a) {
      return Variant(ex_->MakeRange(num(a, 0), num(a, 1), num(a, 2), num(a, 3)));
    });
    AddMethod(QStringLiteral("MakeCellRange"), 2, 2, [this, num](Args& a) { return Variant(ex_->MakeCellRange(num(a, 0), num(a, 1))); });
    AddMethod(QStringLiteral("ColumnLetter"), 1, 1, [this, num](Args& a) { return Variant(ex_->ColumnLetter(num(a, 0))); });
  }

 private:
  std::shared_ptr<clsExcel> ex_;
};

struct RegisteredMember {
  QString name;
  int minArgs;
  int maxArgs;
  vbs::ScriptClass::Handler fn;
};

std::vector<RegisteredMember>& RegisteredMembers() {
  static std::vector<RegisteredMember> members;
  return members;
}

}  // namespace

QString clsTallomirO::Unescape(const QString& sql) {
  QString s = sql;
  s.replace(QStringLiteral("#034"), QStringLiteral("\""));
  s.replace(QStringLiteral("#039"), QStringLiteral("'"));
  return s;
}

std::vector<Variant> clsTallomirO::ListArgument(const Variant& v) {
  const Variant value = vbs::DefaultValue(v);
  const VArray* array = value.Array();
  if (!array) {
    if (vbs::IsMissing(v) || value.IsEmpty() || value.IsNull()) return {Variant()};
    return {Variant(), value};
  }
  if (array->bounds.size() != 1 || array->bounds[0].second < array->bounds[0].first || array->bounds[0].second < 0)
    return {Variant()};
  const auto [lower, upper] = array->bounds[0];
  std::vector<Variant> list(static_cast<size_t>(upper) + 1);
  for (int i = std::max(lower, 0); i <= upper; ++i) list[static_cast<size_t>(i)] = array->items[static_cast<size_t>(i - lower)];
  return list;
}

std::shared_ptr<ado::Connection> clsTallomirO::Conn() const {
  if (oConn) return oConn;
  WorkspaceWindow* w = Root();
  return w ? w->oConn : nullptr;
}

namespace {
clsTallomirO::TestSetView& TestSetViews() {
  static clsTallomirO::TestSetView views;
  return views;
}
}  // namespace

void clsTallomirO::SetTestSetView(TestSetView view) { TestSetViews() = std::move(view); }

clsTallomirO::clsTallomirO() : ScriptClass(QStringLiteral("clsTallomirO")) {
  AddProperty(QStringLiteral("oConn"), [this](Args&) { return ToScript(Conn()); },
              [this](const Variant& v) { oConn = ConnectionOf(v); });
  AddProperty(QStringLiteral("parentForm"), [this](Args&) { return parentForm; }, [this](const Variant& v) { parentForm = v; });
  AddProperty(QStringLiteral("Folders"), [this](Args&) { return Folders; }, [this](const Variant& v) { Folders = v; });
  AddProperty(
      QStringLiteral("testSet"), [this](Args&) { return TestSetViews().toScript ? TestSetViews().toScript(testSet) : testSet; },
      [this](const Variant& v) { testSet = TestSetViews().fromScript ? TestSetViews().fromScript(v) : v; });
  AddProperty(QStringLiteral("myRs"), [this](Args&) { return myRs; }, [this](const Variant& v) { myRs = v; });
  AddFrameMembers();
  AddExcelMembers();
  AddDataMembers();
  AddCombineMembers();
  AddMatchMembers();
  AddWorkbookObjectMember();
  // Members of subsystems this version does not have yet.
  AddUnavailable({
      QStringLiteral("Snag"),
      QStringLiteral("Summarize"), QStringLiteral("AddCalculatedColumn"), QStringLiteral("RemoveColumn"),
      QStringLiteral("RenameColumn"), QStringLiteral("Age"), QStringLiteral("Append"), QStringLiteral("DigitalAnalysis"),
      QStringLiteral("Duplicates"), QStringLiteral("FuzzyDuplicates"),
      QStringLiteral("Gaps"), QStringLiteral("Query"), QStringLiteral("Sample"), QStringLiteral("MUSample"),
      QStringLiteral("MUSampleEvaluate"), QStringLiteral("MUSamplingInterval"), QStringLiteral("MUBasicPrecision"),
      QStringLiteral("SampleSize"), QStringLiteral("Sort"), QStringLiteral("Statistics"), QStringLiteral("ExtractOutliers"),
      QStringLiteral("AddOutlierColumns"), QStringLiteral("TopBottomItems"), QStringLiteral("SplitByGroup"),
      QStringLiteral("SplitByDate"), QStringLiteral("SplitColumnIntoWords"), QStringLiteral("ExportTable"),
      QStringLiteral("ImportODBCTable"), QStringLiteral("AppendCSVFiles"), QStringLiteral("EraseFile"),
      QStringLiteral("ImportCSVTable"), QStringLiteral("ImportFileAndFolderListsings"), QStringLiteral("Stratify"),
      QStringLiteral("StratifiedSample"),
      QStringLiteral("TestSetParameter"), QStringLiteral("TestSetParameterDescription"),
      QStringLiteral("TestSetListParameter"), QStringLiteral("TestSetListParameterChecked"),
      QStringLiteral("CheckListToArray"), QStringLiteral("ListToArray"), QStringLiteral("TestSetName"),
      QStringLiteral("IsTestSet"), QStringLiteral("AdjustColumn"),
  });
  for (const RegisteredMember& m : RegisteredMembers()) AddAvailable(m.name, m.minArgs, m.maxArgs, m.fn);
}

void clsTallomirO::AddAvailable(const QString& name, int minArgs, int maxArgs, Handler fn) {
  unavailable_.removeAll(name.toLower());
  AddMethod(name, minArgs, maxArgs, std::move(fn));
}

Variant clsTallomirO::Invoke(int id, vbs::InvokeKind kind, std::vector<Variant>& args) {
  const long numberBefore = LastErrorNumber;
  const QString textBefore = LastErrorText;
  const auto place = [this, id, &args] { return CallPlace(MemberName(id), args); };
  Variant result;
  {
    const ShownDuringCall shown(place);
    try {
      result = ScriptClass::Invoke(id, kind, args);
    } catch (const VbError& e) {
      // Said after the call when it stops the script (ScriptPlace.h).
      NoteRaisingCall(place(), e.Description());
      throw;
    }
    StopWhereAWindowWentUnanswered();
    bool failed = LastErrorNumber != 0 && (LastErrorNumber != numberBefore || LastErrorText != textBefore);
    // A member that said its failure in a message without leaving it in the last error: the
    // message becomes the last error, so that the script reads it as every other failure.
    if (!failed && shown.ShowedFailure(result)) {
      LastErrorNumber = -1;
      LastErrorText = shown.FailureText();
      failed = true;
    }
    if (!failed || !UnattendedRun()) return result;
    NoteExitStatus(kExitRunFailed);
    // A Cancel was told by the command it stopped (or is told once by the run, as is a statement
    // whose cancel the server has not confirmed); a member of a macro this member ran, or the
    // member's own message, said the failure already.
    if (LastErrorCancelled() || LastErrorCancelUnconfirmed() || shown.Said(LastErrorText.isEmpty() ? LastErrorMessage() : LastErrorText)) return result;
  }
  CurrentMessageSink().Show(place() + QStringLiteral(": ") + FailureInWords(), vbCritical, AppTitle);
  return result;
}

bool clsTallomirO::IsAvailable(const QString& name) const {
  return FindMember(name) >= 0 && !unavailable_.contains(name.toLower());
}

void clsTallomirO::RegisterMember(const QString& name, int minArgs, int maxArgs, Handler fn) {
  std::vector<RegisteredMember>& members = RegisteredMembers();
  std::erase_if(members, [&name](const RegisteredMember& m) { return m.name.compare(name, Qt::CaseInsensitive) == 0; });
  members.push_back(RegisteredMember{name, minArgs, maxArgs, fn});
  if (oTallomirO) oTallomirO->AddAvailable(name, minArgs, maxArgs, std::move(fn));
}

void clsTallomirO::AddUnavailable(const QStringList& names) {
  for (const QString& name : names) {
    unavailable_ << name.toLower();
    AddMethod(name, 0, -1, [name](Args&) -> Variant {
      throw VbError(445, QStringLiteral("tlm.%1 is not available in this version").arg(name));
    });
  }
}

void clsTallomirO::AddWorkbookObjectMember() {
  AddMethod(QStringLiteral("ExcelObject"), 0, 0, [this](Args&) {
    if (!oExcel) return NothingObject();
    return Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptExcel>(oExcel, [this] { return Conn(); })));
  });
}

void clsTallomirO::AddMatchMembers() {
  AddMethod(QStringLiteral("match"), 4, 4, [](Args& a) {
    ScriptRecordset* e = RecordsetOf(a[0]);
    ScriptRecordset* v = RecordsetOf(a[1]);
    if (!e || !v || !e->Get() || !v->Get()) throw VbError(424, QStringLiteral("Object required: match takes two open recordsets"));
    std::shared_ptr<ado::Recordset> result = MatchRecords(*e->Get(), *v->Get(), ArgText(a[2]), ArgText(a[3]), MatchRowLimit());
    return result ? ToScript(result) : NothingObject();
  });
  AddMethod(QStringLiteral("SelectMatch"), 3, 3, [this](Args& a) {
    // Every element of the array is a match string; a text alone is one.
    std::vector<QString> matches;
    const Variant list = vbs::DefaultValue(a[2]);
    if (const VArray* array = list.Array())
      for (const Variant& item : array->items) matches.push_back(CStr(vbs::DefaultValue(item)));
    else if (!list.IsEmpty() && !list.IsNull())
      matches.push_back(CStr(list));
    std::shared_ptr<ado::Recordset> result = SelectMatchingRows(Conn(), ArgText(a[0]), ArgText(a[1]), matches, MatchRowLimit());
    return result ? ToScript(result) : NothingObject();
  });
}

void clsTallomirO::AddFrameMembers() {
  // ---- Program and window
  AddMethod(QStringLiteral("Reset"), 0, 0, [](Args&) {
    try {
      ResetWindowPositions();
      if (WorkspaceWindow* w = Root()) RestoreFormSize(w);
    } catch (...) {
    }
    return Variant();
  });
  AddMethod(QStringLiteral("GotoCommand"), 1, 1, [](Args& a) {
    try {
      if (WorkspaceWindow* w = Root()) {
        w->activateWindow();
        w->CmdBars_Execute(CLng(vbs::DefaultValue(a[0])), QString());
      }
    } catch (...) {
    }
    return Variant();
  });
  AddMethod(QStringLiteral("CloseAllDocuments"), 0, 1, [](Args& a) {
    RootOrFail().CloseAllDocuments(vbs::HasArg(a, 0) ? ArgFlag(a[0]) : true, QString());
    return Variant();
  });
  // ---- Attached documents
  AddMethod(QStringLiteral("AttachDocument"), 1, 2, [](Args& a) {
    WorkspaceWindow* w = Root();
    if (!w || !w->Attachments) return Variant(false);
    const bool ok = w->Attachments->Attach(ArgText(a[0]), vbs::HasArg(a, 1) && ArgFlag(a[1]));
    w->LoadAListView();
    w->Form_ResizeEX();
    return Variant(ok);
  });
  AddMethod(QStringLiteral("DetachDocument"), 1, 1, [](Args& a) {
    WorkspaceWindow* w = Root();
    if (!w || !w->Attachments) return Variant(false);
    const bool ok = w->Attachments->Detach(ArgText(a[0]));
    w->LoadAListView();
    w->Form_ResizeEX();
    return Variant(ok);
  });
  AddMethod(QStringLiteral("AttachNewWordDocument"), 0, 0, [](Args&) {
    RootOrFail().mnuFileDocNewWord_Click();
    return Variant();
  });
  AddMethod(QStringLiteral("AttachNewExcelDocument"), 0, 0, [](Args&) {
    RootOrFail().mnuFileDocNewExcel_Click();
    return Variant();
  });
  AddMethod(QStringLiteral("AttachMailMergeDocument"), 1, 1, [](Args& a) {
    RootOrFail().NewWordMailMergeDocument(ArgText(a[0]));
    return Variant();
  });
  AddMethod(QStringLiteral("CloseAllTables"), 0, 0, [](Args&) {
    RootOrFail().CloseAllTables();
    return Variant();
  });
  // ---- Table folders of the database opened last (false without one)
  const auto onFolders = [](const std::function<bool(clsFolders&)>& call) {
    const std::shared_ptr<clsFolders> folders = ActiveFolders();
    return Variant(folders ? call(*folders) : false);
  };
  AddMethod(QStringLiteral("RenameFolder"), 2, 2, [onFolders](Args& a) {
    return onFolders([&](clsFolders& f) { return f.RenameFolder(ArgText(a[0]), ArgText(a[1])); });
  });
  AddMethod(QStringLiteral("NewFolder"), 2, 2, [onFolders](Args& a) {
    return onFolders([&](clsFolders& f) { return f.NewFolder(ArgText(a[0]), ArgText(a[1])); });
  });
  AddMethod(QStringLiteral("RemoveItemFromFolder"), 2, 2, [onFolders](Args& a) {
    return onFolders([&](clsFolders& f) { return f.RemoveItemFromFolder(ArgText(a[0]), ArgText(a[1])); });
  });
  AddMethod(QStringLiteral("AddItemToFolder"), 3, 3, [onFolders](Args& a) {
    return onFolders([&](clsFolders& f) { return f.AddItemToFolder(ArgText(a[0]), ArgText(a[1]), ArgText(a[2])); });
  });
  AddMethod(QStringLiteral("RemoveFolder"), 2, 2, [onFolders](Args& a) {
    return onFolders([&](clsFolders& f) { return f.RemoveFolder(ArgText(a[0]), ArgFlag(a[1])); });
  });
  AddMethod(QStringLiteral("SetFolder"), 1, 1, [](Args& a) {
    CurrentFolderName = ArgText(a[0]);
    return Variant();
  });
  AddMethod(QStringLiteral("CurrentFolder"), 0, 0, [](Args&) { return Variant(CurrentFolderName); });
  // ---- Grid: the grid of the current tab; Nothing without a database, a tab or a grid.
  AddMethod(QStringLiteral("Grid"), 0, 0, [](Args&) {
    WorkspaceWindow* w = Root();
    clsBrowseTable* tab = w && w->oConn ? w->CurrentBrowserTable() : nullptr;
    if (!tab || !tab->Grid) return NothingObject();
    return Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptGrid>(tab->Grid, w)));
  });
  AddMethod(QStringLiteral("Quit"), 0, 0, [](Args&) -> Variant {
    ScriptQuitRequested = true;
    ProgramExit();
    throw vbs::StopRun{true, 0, {}};
  });
  AddMethod(QStringLiteral("Visible"), 1, 1, [](Args& a) {
    RootOrFail().setVisible(ArgFlag(a[0]));
    return Variant();
  });
  AddMethod(QStringLiteral("LastError"), 0, 0, [](Args&) { return Variant(static_cast<int32_t>(LastErrorNumber)); });
  AddMethod(QStringLiteral("LastErrorMessage"), 0, 0, [](Args&) { return Variant(LastErrorText); });
  AddMethod(QStringLiteral("Macro"), 1, 1, [](Args& a) {
    const QString name = ArgText(a[0]);
    const QString path = ResolveMacroFile(name, QString());
    // A macro that is not there fails the call, as a member's failure does, naming the macro.
    if (path.isEmpty()) {
      ShowMessage(GetMessageText(-1, QStringLiteral("The macro cannot be found: ")) + name, vbCritical);
      return Variant();
    }
    if (!QFileInfo(path).isReadable()) {
      ShowMessage(GetMessageText(-1, QStringLiteral("The macro file cannot be read: ")) + name, vbCritical);
      return Variant();
    }
    RunMacroFile(name, path);
    // A macro that ended the program ends the scripts that ran it as well.
    if (ScriptQuitRequested) throw vbs::StopRun{true, 0, {}};
    return Variant();
  });
  AddMethod(QStringLiteral("svMsgBox"), 1, 1, [](Args& a) {
    ShownDuringCall::ShowScriptsOwnWords(ArgText(a[0]), vbOKOnly, AppTitle);
    return Variant();
  });

  // ---- Status
  AddMethod(QStringLiteral("StatusUpdate"), 0, 3, [this](Args& a) {
    const std::optional<QString> m1 = vbs::HasArg(a, 0) ? std::optional<QString>(ArgText(a[0])) : std::nullopt;
    const QString m2 = vbs::HasArg(a, 1) ? ArgText(a[1]) : QString();
    const int pc = vbs::HasArg(a, 2) ? CLng(vbs::DefaultValue(a[2])) : -1;
    if (InsideTestSet()) {
      // The test-set window shows the status; a window that is no script object gets it relayed.
      if (parentForm.IsObject() && dynamic_cast<vbs::ScriptObject*>(parentForm.Object().get()))
        CallParent(QStringLiteral("UpdateStatus"), {m1 ? Variant(*m1) : vbs::MissingArg(), Variant(m2), Variant(static_cast<int32_t>(pc))});
      else
        RelayTestSetStatus(m1, m2, pc);
      return Variant();
    }
    const std::optional<int> progress = pc >= 0 ? std::optional<int>(pc) : std::nullopt;
    if (StatusVisible()) SetStatus(m1, m2, Variant(), progress);
    else ShowStatus(m1, m2, Variant(), pc >= 0 ? std::optional<int>(pc) : std::optional<int>(0));
    return Variant();
  });
  AddMethod(QStringLiteral("HideStatus"), 0, 1, [](Args& a) {
    if (vbs::HasArg(a, 0)) HideStatus(ArgText(a[0]), true);
    else HideStatus(QString(), false);
    return Variant();
  });

  // ---- Database
  AddMethod(QStringLiteral("OpenDB"), 1, 1, [](Args& a) {
    WorkspaceWindow& w = RootOrFail();
    const bool ok = w.OpenDB(ArgText(a[0]));
    if (ok) w.EnableMenuItems();
    return Variant(ok);
  });
  AddMethod(QStringLiteral("NewDB"), 1, 1, [](Args& a) {
    WorkspaceWindow& w = RootOrFail();
    QString name = ArgText(a[0]);
    if (!w.NewDB(name)) return Variant(false);
    w.CloseDB();
    const bool ok = w.OpenDB(name);
    if (ok) w.EnableMenuItems();
    return Variant(ok);
  });
  AddMethod(QStringLiteral("CloseDB"), 0, 0, [](Args&) {
    RootOrFail().CloseDB();
    return Variant();
  });
  AddMethod(QStringLiteral("dbName"), 0, 0, [](Args&) { return Variant(RootOrFail().dbFullName); });

  // ---- Tables
  AddMethod(QStringLiteral("ChooseTable"), 0, 3, [this](Args& a) {
    const QString caption = vbs::HasArg(a, 0) ? ArgText(a[0]) : GetMessageText(1028, QStringLiteral("Select Table"));
    const QString skip = vbs::HasArg(a, 1) ? ArgText(a[1]) : QString();
    const QString initial = vbs::HasArg(a, 2) ? ArgText(a[2]) : QString();
    return Variant(PickTable(ObjectVariant(Conn()), Root(), caption, initial, skip, false));
  });
  AddMethod(QStringLiteral("NewTableName"), 0, 0, [](Args&) { return Variant(ResultTableName); });
  AddMethod(QStringLiteral("ShowTable"), 1, 1, [](Args& a) {
    LastErrorNumber = 0;
    RootOrFail().ShowTable(ArgText(a[0]), QString(), false, QString());
    if (LastErrorNumber != 0) ShowLastErrorBox();
    return Variant();
  });
  AddMethod(QStringLiteral("CloseTable"), 1, 1, [](Args& a) {
    RootOrFail().CloseTable(ArgText(a[0]), true);
    return Variant();
  });
  AddMethod(QStringLiteral("DropTable"), 1, 1, [this](Args& a) {
    svDropTable(Conn(), ArgText(a[0]), true);
    return Variant();
  });
  AddMethod(QStringLiteral("RenameTable"), 2, 2, [this](Args& a) {
    const QString from = ArgText(a[0]), to = ArgText(a[1]);
    if (!svRenameTable(Conn(), from, to)) {
      ShowLastErrorBox();
      return Variant();
    }
    if (auto trail = std::dynamic_pointer_cast<audit::clsAuditTrail>(oAuditTrail)) trail->RenameTable(from, to);
    // The folder entry follows the table, or the folder would list a name that no longer exists.
    if (const std::shared_ptr<clsFolders> folders = ActiveFolders()) folders->RenameItem(from, to);
    return Variant();
  });
  // A result made under a work name takes the place of the old one in one step: a kill in
  // between leaves the old table. True once it is in place.
  AddMethod(QStringLiteral("ReplaceTable"), 2, 2, [this](Args& a) {
    if (!svReplaceTable(Conn(), ArgText(a[0]), ArgText(a[1]))) {
      ShowLastErrorBox();
      return Variant(false);
    }
    return Variant(true);
  });
  AddMethod(QStringLiteral("CopyTable"), 2, 2, [this](Args& a) {
    svSelectInto(Conn(), ArgText(a[0]), ArgText(a[1]));
    if (LastErrorNumber != 0) ShowLastErrorBox();
    return Variant();
  });
  AddMethod(QStringLiteral("DuplicateTable"), 1, 1, [this](Args& a) {
    const QString table = ArgText(a[0]);
    // Put in place with its audit row and filed in the current folder in one step, as the
    // explorer's Duplicate does.
    const QString name = DuplicateTableRecorded(Conn(), table, [](const QString& t) { (void)FileInFolder(ActiveFolders(), t); });
    if (name.isEmpty()) {
      ShowLastErrorBox();
      return Variant();
    }
    ResultTableName = name;
    return Variant();
  });
  AddMethod(QStringLiteral("RefreshTableList"), 0, 0, [](Args&) {
    if (WorkspaceWindow* w = Root(); w && w->oConn) w->LoadListView(CurrentFolderName);
    return Variant();
  });
  AddMethod(QStringLiteral("SetTable"), 1, 1, [](Args& a) {
    WorkspaceWindow& w = RootOrFail();
    SelectItemByKey(&w, w.ListView1, ArgText(a[0]), false);
    return Variant();
  });
  AddMethod(QStringLiteral("GenerateNewTableName"), 1, 1, [this](Args& a) {
    return Variant(svUniqueTableName(Conn(), QString(), ArgText(a[0])));
  });
}

bool clsTallomirO::InsideTestSet() const { return testSet.IsObject() ? testSet.Object() != nullptr : !testSet.IsEmpty(); }

void clsTallomirO::CallParent(const QString& member, Args args) {
  auto* form = dynamic_cast<vbs::ScriptObject*>(parentForm.Object().get());
  if (!form) return;
  const int id = form->FindMember(member);
  if (id < 0) throw VbError(438, QStringLiteral("Object doesn't support this property or method: '%1'").arg(member));
  form->Invoke(id, vbs::InvokeKind::Method, args);
}

void clsTallomirO::TestSetLog(const QString& line) {
  if (InsideTestSet() && parentForm.IsObject()) CallParent(QStringLiteral("TestSetLog"), {Variant(line)});
}

void clsTallomirO::LogFailure(const QString& label) {
  if (LastErrorNumber != 0)
    TestSetLog(label + QString::number(LastErrorNumber) + QLatin1Char(' ') + LastErrorText);
}

bool WaitWhileOpening(const std::function<int()>& state, const std::function<void()>& step, int limitMs, int stepMs) {
  for (int waited = 0;; waited += stepMs) {
    const int st = state();
    if (st == ado::adStateClosed || st == ado::adStateOpen) return true;
    if (waited >= limitMs || ScriptStopRequested) return false;
    QThread::msleep(static_cast<unsigned long>(stepMs));
    if (step) step();
  }
}

void clsTallomirO::AddDataMembers() {
  AddMethod(QStringLiteral("OpenRs"), 0, 2, [this](Args& a) {
    if (!vbs::HasArg(a, 0)) throw VbError(449, QStringLiteral("Argument not optional: OpenRs needs the SQL text"));
    const QString sql = Unescape(ArgText(a[0]));
    const QString kind = vbs::HasArg(a, 1) ? ArgText(a[1]) : QStringLiteral("ReadOnly");
    TestSetLog(QStringLiteral("OpenRs: ") + sql);
    std::shared_ptr<ado::Recordset> rs = svOpenRs(Conn(), sql, kind);
    LogFailure(QStringLiteral("Error: "));
    if (!rs) return NothingObject();
    // A recordset still connecting, executing or fetching is waited for, with a bound, so that a
    // back-end that never finishes cannot hang the script.
    const bool settled = WaitWhileOpening(
        [&] { return static_cast<int>(rs->State()); },
        [this] {
          if (InsideTestSet()) CallParent(QStringLiteral("UpdateTestSetProgress"), {});
          QCoreApplication::processEvents();
        },
        kOpenRsWaitLimitMs, 250);
    if (!settled) {
      rs->Close();
      if (ScriptStopRequested) throw vbs::StopRun{false, 0, {}};
      throw VbError(3712, QStringLiteral("OpenRs: the recordset did not open within %1 seconds").arg(kOpenRsWaitLimitMs / 1000));
    }
    return ToScript(rs);
  });
  AddMethod(QStringLiteral("Connection"), 0, 0, [this](Args&) { return ToScript(Conn()); });
  AddMethod(QStringLiteral("OpenRsSelect"), 3, 6, [this](Args& a) {
    const long limit = vbs::HasArg(a, 3) ? CLng(vbs::DefaultValue(a[3])) : 0;
    TestSetLog(QStringLiteral("OpenRsSelect: ") + ArgText(a[1]) + QStringLiteral(" from ") + ArgText(a[2]) +
               QStringLiteral(" Limit ") + QString::number(limit));
    auto rs = svOpenRsSelect(ConnectionOf(a[0]), ArgText(a[1]), ArgText(a[2]), limit);
    LogFailure(QStringLiteral("Error: "));
    return ToScript(rs);
  });
  AddMethod(QStringLiteral("CloseRS"), 1, 1, [](Args& a) {
    ScriptRecordset* rs = RecordsetOf(a[0]);
    if (!rs) throw VbError(424, QStringLiteral("Object required: CloseRS takes a recordset"));
    std::shared_ptr<ado::Recordset> copy = rs->Get();
    svCloseRS(copy);
    return Variant();
  });
  AddMethod(QStringLiteral("ExecSQLValue"), 2, 2, [this](Args& a) {
    TestSetLog(QStringLiteral("ExecSQLValue: ") + ArgText(a[1]));
    Variant v = svExecSQLValue(ConnectionOf(a[0]), ArgText(a[1]));
    LogFailure(GetMessageText(613, QStringLiteral("Error: ")));
    return v;
  });
  AddMethod(QStringLiteral("RsToTable"), 2, 2, [this](Args& a) {
    ScriptRecordset* rs = RecordsetOf(a[0]);
    if (!rs) throw VbError(424, QStringLiteral("Object required: RsToTable takes a recordset"));
    TestSetLog(QStringLiteral("RsToTable: ") + ArgText(a[1]));
    const bool ok = svRsToTable(Conn(), rs->Get(), ArgText(a[1]));
    LogFailure(GetMessageText(613, QStringLiteral("Error: ")));
    return Variant(ok);
  });
  AddMethod(QStringLiteral("RsToSheet"), 3, 5, [this](Args& a) {
    ScriptRecordset* rs = RecordsetOf(a[0]);
    if (!rs || !rs->Get()) throw VbError(424, QStringLiteral("Object required: RsToSheet takes a recordset"));
    return ToSheet(*rs->Get(), a);
  });
  AddMethod(QStringLiteral("TableToSheet"), 3, 5, [this](Args& a) {
    std::shared_ptr<ado::Recordset> rs =
        svOpenRs(Conn(), QStringLiteral("SELECT * FROM [") + ArgText(a[0]) + QLatin1Char(']'), QStringLiteral("ReadOnly"));
    // A table that does not open writes no sheet: the failure is in LastError, as for the others.
    if (!rs || rs->State() != ado::adStateOpen) {
      TestSetLog(QStringLiteral("RsToSheet: ") + ArgText(a[1]) + QStringLiteral(", ") + ArgText(a[2]));
      if (LastErrorNumber == 0) {
        LastErrorNumber = 3704;
        LastErrorText = QStringLiteral("The table ") + ArgText(a[0]) + QStringLiteral(" could not be opened");
      }
      LogFailure(GetMessageText(613, QStringLiteral("Error: ")));
      return NothingObject();
    }
    Variant ws = ToSheet(*rs, a);
    svCloseRS(rs);
    return ws;
  });
  AddMethod(QStringLiteral("ExecSQL"), 1, 1,
            [this](Args& a) { return Variant(StatementRan([&] { return svExecCmd(Conn(), Unescape(ArgText(a[0]))); })); });
  AddMethod(QStringLiteral("TableExists"), 1, 1, [this](Args& a) { return Variant(svTableExists(Conn(), ArgText(a[0]))); });
  AddMethod(QStringLiteral("ExecSQLRS"), 1, 2, [this](Args& a) {
    StatementRan([&] { return svExecCmd(Conn(), Unescape(ArgText(a[0]))); });
    return NothingObject();
  });
}

Variant clsTallomirO::ToSheet(ado::Recordset& rs, Args& a) {
  const QString sheet = ArgText(a[1]), desc = ArgText(a[2]);
  const bool dbFormat = vbs::HasArg(a, 3) && ArgFlag(a[3]);
  const bool tsDescription = vbs::HasArg(a, 4) && ArgFlag(a[4]);
  TestSetLog(QStringLiteral("RsToSheet: ") + sheet + QStringLiteral(", ") + desc);
  QString description;
  if (tsDescription && InsideTestSet()) {
    // The running test set's description comes with the test-set engine; until then it is empty.
  }
  LastErrorNumber = 0;
  auto ws = svRsToExcel(Conn(), rs, sheet, desc, dbFormat, description);
  LogFailure(GetMessageText(613, QStringLiteral("Error: ")));
  if (!ws) return NothingObject();
  return Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptWorksheet>(ws)));
}

void clsTallomirO::AddExcelMembers() {
  AddMethod(QStringLiteral("ExcelStart"), 0, 2, [](Args& a) {
    const bool newBook = vbs::HasArg(a, 0) ? ArgFlag(a[0]) : true;
    const bool visible = vbs::HasArg(a, 1) ? ArgFlag(a[1]) : true;
    try {
      return Variant(SharedExcel().Start(visible, newBook));
    } catch (...) {
      return Variant();
    }
  });
  AddMethod(QStringLiteral("ExcelDisconnect"), 0, 0, [](Args&) {
    SharedExcel().Disconnect(false);
    return Variant();
  });
  AddMethod(QStringLiteral("ExcelVisible"), 0, 1, [](Args& a) {
    try {
      SharedExcel().Show(vbs::HasArg(a, 0) ? ArgFlag(a[0]) : true);
    } catch (...) {
    }
    return Variant();
  });
  AddMethod(QStringLiteral("ExcelRemoveUnusedSheets"), 0, 0, [](Args&) {
    SharedExcel().KillDefaultSheets();
    return Variant();
  });
  AddMethod(QStringLiteral("ExcelSaveBook"), 0, 1, [](Args& a) {
    const QString bk = vbs::HasArg(a, 0) ? ArgText(a[0]) : QString();
    clsExcel& ex = SharedExcel();
    // Nothing to save is a failure as every member's: in the last error, and an unattended run
    // ends with 1 and the reason.
    if (bk.isEmpty()) {
      auto book = ex.Worksheets();
      if (!book) {
        LastErrorText = QStringLiteral("ExcelSaveBook: ") + clsExcel::NothingToSaveText();
        LastErrorNumber = 1004;
      } else if (!book->FullName().isEmpty()) {
        QString error;
        bool cancelled = false;
        if (!book->SaveAs(book->FullName(), &error, &cancelled)) {
          LastErrorText = QStringLiteral("ExcelSaveBook: ") + error;
          LastErrorNumber = cancelled ? ado::err::kCancelled : 1004;
        }
      }
      return Variant();
    }
    ex.SaveWorkbook(ExcelBookPath(bk));
    ex.KillDefaultSheets();
    return Variant();
  });
  AddMethod(QStringLiteral("ExcelCreateIndexSheets"), 0, 3, [](Args& a) {
    SharedExcel().CreateIndexSheet(vbs::HasArg(a, 0) ? ArgText(a[0]) : QString(), vbs::HasArg(a, 1) ? ArgText(a[1]) : QString(),
                                    vbs::HasArg(a, 2) ? ArgText(a[2]) : QString());
    return Variant();
  });
}

QString clsTallomirO::ExcelBookPath(const QString& bk) {
  // The workbook is written in the .xlsx format: a name without that extension gets it, and a
  // name ending ".xls" (the older format's) becomes ".xlsx", so that the file's name says what
  // it holds and spreadsheet programs open it without a warning.
  QString name = bk;
  if (name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
    name += QLatin1Char('x');
  else if (!name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
    name += QStringLiteral(".xlsx");
  if (!name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':')) && !name.contains(QLatin1Char('/')))
    name = JoinPath(UserDataFolder(), name);
  return name;
}

void InstallScriptRunners() {
  oTallomirO = std::make_shared<clsTallomirO>();
  SetAutomationObject(oTallomirO);
  // The engines below this object read its testSet here.
  SetTestSetSource([] { return oTallomirO ? oTallomirO->testSet : Variant(); });
  StartupHooks hooks = CurrentStartupHooks();
  hooks.resolveMacroFile = ResolveMacroFile;
  hooks.runMacroFile = RunCommandLineMacro;
  hooks.runSqlScriptFile = RunCommandLineSqlScript;
  SetStartupHooks(hooks);
  // Its Folders follows the database a main window opened last.
  AddAutomationFolderHooks(GetWorkspaceHooks());
  macro::InstallMacroRecorder();
}

}  // namespace tl
