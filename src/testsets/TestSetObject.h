#pragma once
// One test set in memory: its row of [TestSets], its parsed text (description, required tables,
// parameters, code lines) and the two connections it works with: svConn, the data database the
// tests run against, and tsConn, the test-set database. The running one is the automation
// object's testSet, through which scripts read its parameters.
//
// A set opened read-write keeps its text in a working file of its own in the temporary folder
// (created exclusively, readable by this user only), which the block rewrites work on and which
// the object deletes when it ends; nobody else touches it.

#include "data/ado/AdoFwd.h"
#include "shared/TestSet.h"
#include "shared/Variant.h"
#include "testsets/Requires.h"
#include "testsets/TestSetParameter.h"
#include "testsets/TestSetParser.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tl {

namespace ts {

class clsTestSet : public tl::clsTestSet, public std::enable_shared_from_this<clsTestSet> {
 public:
  clsTestSet() = default;
  ~clsTestSet() override;
  clsTestSet(const clsTestSet&) = delete;
  clsTestSet& operator=(const clsTestSet&) = delete;

  QString setName;
  // setCategory and SetDescription: the base's.
  bool SetEnabled = false;
  std::vector<std::shared_ptr<clsRequires>> Requires;
  std::vector<std::shared_ptr<clsTestSetParameter>> Parameters;
  bool bDirty = false;
  long long id = 0;
  Variant LastRun;  // "n/a" for a set never run
  QString SetFileName;
  bool bDebug = false;  // the run pauses in a "Stop" message box after the set's Option Explicit
  clsTestSetParser Parser;
  std::shared_ptr<ado::Connection> svConn;
  std::shared_ptr<ado::Connection> tsConn;
  TestSetMappings mappings;
  bool bRW = false;

  // Reads the set of [ID] setID, or the current row of oRsTS when given, and parses it.
  bool OpenSet(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Connection>& tConn,
               long long setID, bool bReadWrite = false, const std::shared_ptr<ado::Recordset>& oRsTS = nullptr);

  // The parameter accessors (names ignore case; see the automation object's TestSet* members).
  clsTestSetParameter* FindParameter(const QString& pName) const;
  QString ParameterDescription(const QString& pName) const;
  Variant Parameter(const QString& pName, int pIndex = -1) const;
  Variant ListParameter(const QString& pName, const Variant& pIndex) const;
  bool ListParameterChecked(const QString& pName, const Variant& pIndex) const;
  // Arrays 0..n; an n below the highest index the items fill throws script error 9.
  Variant ParameterCheckListToArray(const QString& pName, int n) const;
  Variant ParameterListToArray(const QString& pName, int n, bool bNumeric = false) const;

  QString RequiresHtml(const QString& Template) const;
  bool IsMapped() const;
  bool IsConfigured() const;
  bool IsRunnable() const;

  // Saving.
  bool SaveTestSet(const QString& txt);
  bool SaveTestSetAs(const QString& tsName, const QString& txt);
  bool SaveParameters();
  // Replaces the body of every block opened by a line "<tag>" (whole line, any case) in the
  // working file by Value; the finished file takes the old one's place in one rename.
  bool WriteTag(const QString& Tag, const QString& Value, bool bBackup = false);
  QString RequiresBlock() const;
  QString ParametersBlock() const;

  // The script of a run, before it goes to the script host.
  QString BuildScript() const;
  // Runs the set against svConn; true when the script ended without error.
  bool RunSet();

  int nCodeLines() const { return static_cast<int>(CodeLines.size()); }
  const QStringList& codeLines() const { return CodeLines; }

 private:
  void Parse(QString& text);
  void TagHandling(const QString& line);
  bool EnsureWorkingFile();
  QStringList CodeLines;
};

// The running test set of the automation object (null outside a run).
std::shared_ptr<clsTestSet> RunningFullTestSet();

// The file of the data database behind conn (the main window's name for its own connection), or
// the connection's data source; empty for no connection.
QString DataDatabaseFile(const std::shared_ptr<ado::Connection>& conn);
// Where each run over conn leaves its script ("brivex.vbs" beside the data database, or in the
// user's data folder for a server database).
QString RunScriptFile(const std::shared_ptr<ado::Connection>& conn);

}  // namespace ts
}  // namespace tl
