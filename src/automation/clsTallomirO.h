#pragma once
// The program's automation object, known to scripts as `tlm`: a facade over the root main
// window, the status window and the data-access routines, so that a script and a dialog run the
// same code. Members are found by name in any letter case. Members whose subsystem this version
// does not have raise script error 445 naming the member ("... is not available in this
// version"), so a macro that needs one stops with a clear message instead of doing nothing.

#include "automation/vbscript/Dispatch.h"

#include <memory>

namespace tl {

namespace ado {
class Connection;
class Recordset;
}  // namespace ado

class clsTallomirO : public vbs::ScriptClass {
 public:
  clsTallomirO();

  // Data members.
  std::shared_ptr<ado::Connection> oConn;  // the database a main window opened last
  Variant parentForm;                      // receives status and log calls
  Variant Folders;
  Variant testSet;  // set while a test set runs
  Variant myRs;

  // "#034" -> double quote, then "#039" -> apostrophe.
  static QString Unescape(const QString& sql);

 private:
  void AddFrameMembers();
  void AddDataMembers();
  void AddUnavailable(const QStringList& names);
  std::shared_ptr<ado::Connection> Conn() const;
};

// Makes the process's automation object, installs it for the script hosts and hands the
// command-line runners (macro and SQL script files) to start-up.
void InstallScriptRunners();

}  // namespace tl
