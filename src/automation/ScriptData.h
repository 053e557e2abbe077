#pragma once
// Connections and recordsets as scripts see them: a connection object the data members take
// back, and a recordset with the members scripts use (EOF, BOF, MoveNext, MoveFirst, MoveLast,
// MovePrevious, RecordCount, Fields, Close, State, and rs("name") for a field, whose default
// member is its Value), and the worksheets the sheet members write.

#include "data/ado/AdoFwd.h"
#include "automation/vbscript/Dispatch.h"

#include <memory>

namespace tl {

class ScriptConnection : public vbs::ScriptClass {
 public:
  explicit ScriptConnection(std::shared_ptr<ado::Connection> conn);
  const std::shared_ptr<ado::Connection>& Get() const { return conn_; }

 private:
  std::shared_ptr<ado::Connection> conn_;
};

class ScriptRecordset : public vbs::ScriptClass {
 public:
  explicit ScriptRecordset(std::shared_ptr<ado::Recordset> rs);
  std::shared_ptr<ado::Recordset>& Get() { return rs_; }

 private:
  std::shared_ptr<ado::Recordset> rs_;
};

class XLWorksheet;

// A worksheet the sheet members wrote, as scripts see it: its Name.
class ScriptWorksheet : public vbs::ScriptClass {
 public:
  explicit ScriptWorksheet(std::shared_ptr<XLWorksheet> sheet);
  const std::shared_ptr<XLWorksheet>& Get() const { return sheet_; }

 private:
  std::shared_ptr<XLWorksheet> sheet_;
};

// Wrap for a script: nothing (Nothing) for a null pointer.
Variant ToScript(std::shared_ptr<ado::Connection> conn);
Variant ToScript(std::shared_ptr<ado::Recordset> rs);
// What a script passed, unwrapped; null when it is Nothing or another kind of object.
std::shared_ptr<ado::Connection> ConnectionOf(const Variant& v);
ScriptRecordset* RecordsetOf(const Variant& v);

}  // namespace tl
