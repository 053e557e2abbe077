#pragma once
// src/automation (tl_automation) sits above the subsystems it forwards to: the script host and the
// runners of macros, script texts and SQL script files (ScriptHost.h), this automation object, the
// macro recorder (MacroRecorder.h: it receives the lines every command records through the
// workspace's RecordScriptLine and writes the ".tl" file when the recording stops) and the table
// folders of the database opened last as tlm.Folders (ScriptFolders.h). Command members of the
// analyses are added by the program's wiring (RegisterMember, apps/brivex/AnalysisWiring.cpp).
// The interpreter is in vbscript/, the macro windows in ui/.
//
// The program's automation object, known to scripts as `tlm`: a facade over the root main
// window, the status window and the data-access routines, so that a script and a dialog run the
// same code. Members are found by name in any letter case. Members whose subsystem this version
// does not have raise script error 445 naming the member ("... is not available in this
// version"), so a macro that needs one stops with a clear message instead of doing nothing.

#include "automation/ScriptData.h"

#include <functional>
#include <memory>

namespace tl {

class clsTallomirO : public vbs::ScriptClass {
 public:
  clsTallomirO();

  // Data members.
  std::shared_ptr<ado::Connection> oConn;  // the database a main window opened last
  Variant parentForm;                      // receives status and log calls
  Variant Folders;  // the folder object (clsFolders) of the database opened last, or Nothing
  Variant testSet;  // set while a test set runs
  Variant myRs;

  // "#034" -> double quote, then "#039" -> apostrophe.
  static QString Unescape(const QString& sql);
  // The file ExcelSaveBook writes for a name: ".xlsx" added unless the name ends in it (a name
  // ending ".xls" gets the "x"), placed in the user data folder unless it names a folder of its own.
  static QString ExcelBookPath(const QString& bk);
  // The connection the command members work on: oConn, else the root main window's.
  std::shared_ptr<ado::Connection> CommandConnection() const { return Conn(); }
  // A list argument as the engines read it: the script's array with each element at its own
  // index (element 0 unused by the engines); a text alone is a list of that one name.
  static std::vector<Variant> ListArgument(const Variant& v);

  // How long OpenRs waits for a recordset still being opened before it gives up (milliseconds).
  static constexpr int kOpenRsWaitLimitMs = 300000;

  // A member whose command lives in a library above this one (an analysis wired in by the
  // program): it takes the place of the unavailable stub of that name on the objects made from
  // now on and on oTallomirO when it exists.
  static void RegisterMember(const QString& name, int minArgs, int maxArgs, Handler fn);
  // The face scripts see of the running test set (its fields, parameters and required tables):
  // testSet hands a script the view this makes of the value it holds; a view assigned to
  // testSet stands for the set it shows (the test-set engine, above this library, installs it).
  struct TestSetView {
    std::function<Variant(const Variant& held)> toScript;
    std::function<Variant(const Variant& assigned)> fromScript;
  };
  static void SetTestSetView(TestSetView view);
  // Whether the member called name (any letter case) does something: false for a name the object
  // lacks and for one that only raises error 445.
  bool IsAvailable(const QString& name) const;

  // Calls the member: the one rule for what every member's failure does. A member fails when
  // the call leaves a last error other than the one before it, or when it shows its failure in a
  // message (an error box, or another message that is more than information while it answers
  // False or Nothing): that message then becomes the last error (number -1), so tlm.LastError
  // and tlm.LastErrorMessage tell it whatever the member. In an unattended run, where nobody sees
  // a member answer False, the failure is written to the error stream after the place of the
  // call ("run.tl line 4: tlm.Gaps("Payments", "Number"): ..."), once: a message the member
  // showed carries that place itself, and a Cancel is told by what it stopped. The run's exit
  // status then becomes kExitRunFailed whatever the script does after it.
  Variant Invoke(int id, vbs::InvokeKind kind, std::vector<Variant>& args) override;

 private:
  void AddFrameMembers();
  void AddExcelMembers();
  void AddDataMembers();
  // Compare and Merge (clsTallomirOCombine.cpp).
  void AddCombineMembers();
  // match and SelectMatch (RecordMatch.h).
  void AddMatchMembers();
  // ExcelObject: the shared workbook wrapper oExcel with a script face.
  void AddWorkbookObjectMember();
  // Inside a test set (testSet set): log lines go to parentForm.TestSetLog.
  bool InsideTestSet() const;
  void CallParent(const QString& member, std::vector<Variant> args);
  void TestSetLog(const QString& line);
  // Logs label, LastErrorNumber, a blank and LastErrorText when the last call failed.
  void LogFailure(const QString& label);
  Variant ToSheet(ado::Recordset& rs, std::vector<Variant>& args);
  void AddUnavailable(const QStringList& names);
  void AddAvailable(const QString& name, int minArgs, int maxArgs, Handler fn);
  QStringList unavailable_;  // lower case
  std::shared_ptr<ado::Connection> Conn() const;
};

// Waits while state() tells a recordset is still connecting, executing or fetching: step() after
// each stepMs pause. False when it had not settled after limitMs or a stop of the running scripts
// was asked for.
bool WaitWhileOpening(const std::function<int()>& state, const std::function<void()>& step, int limitMs, int stepMs);

// Makes the process's automation object, installs it for the script hosts and hands the
// command-line runners (macro and SQL script files) to start-up; from then on the object's
// Folders follows the databases the main windows open and close.
void InstallScriptRunners();

}  // namespace tl
