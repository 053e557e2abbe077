/*
 * Gives scripts objects for connections, recordsets, fields and worksheets, and unwraps them when
 * a script passes them back. Each class registers its members by name in its constructor, as
 * lambdas that reach the wrapped object through a shared pointer, so that object lives as long as
 * a script holds its wrapper. A field is reached from ScriptRecordset either directly by key or
 * through ScriptFields, and both end in a ScriptField. Failures leave as VbError, which carries
 * the number and text the script sees.
 */
#include "automation/ScriptData.h"

#include "data/ado/Ado.h"
#include "excel/XLModel.h"

namespace tl {

namespace {

[[noreturn]] void Fail(const ado::AdoError& e) {
  throw VbError(static_cast<int>(e.number), e.description);
}

// Holds the recordset and a position, not a value. A script that keeps the field in a variable
// therefore reads the new row's value after MoveNext, and an assignment goes to the current row.
class ScriptField : public vbs::ScriptClass {
 public:
  ScriptField(std::shared_ptr<ado::Recordset> rs, int index) : ScriptClass(QStringLiteral("Field")), rs_(std::move(rs)), index_(index) {
    AddProperty(QStringLiteral("Value"), [this](std::vector<Variant>&) { return rs_->Value(index_); },
                [this](const Variant& v) {
                  if (auto e = rs_->SetValue(index_, v)) Fail(e);
                });
    AddProperty(QStringLiteral("Name"), [this](std::vector<Variant>&) { return Variant(rs_->Field(index_).name); });
    SetDefaultMember(QStringLiteral("Value"));
  }

 private:
  std::shared_ptr<ado::Recordset> rs_;
  int index_;
};

int FieldIndexOf(const ado::Recordset& rs, const Variant& key) {
  int i = -1;
  // Text is looked up as a name, so "2" means a field called 2; anything else is converted to a
  // position. With three fields, 0 to 2 pass and 3 raises error 3265, the same error as an unknown
  // name.
  if (key.IsString()) i = rs.FieldIndex(*key.StringPtr());
  else i = CLng(key);
  if (i < 0 || i >= rs.FieldCount())
    throw VbError(3265, QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."));
  return i;
}

// A recordset's Fields collection: Count, Item by position from 0 or by name (the default
// member), For Each in column order.
class ScriptFields : public vbs::ScriptClass {
 public:
  explicit ScriptFields(std::shared_ptr<ado::Recordset> rs) : ScriptClass(QStringLiteral("Fields")), rs_(std::move(rs)) {
    AddProperty(QStringLiteral("Count"), [this](std::vector<Variant>&) { return Variant(static_cast<int32_t>(rs_->FieldCount())); });
    AddMethod(QStringLiteral("Item"), 1, 1, [this](std::vector<Variant>& a) {
      // The key is reduced to its plain value first, so a script may pass an object such as
      // another field as the key.
      return Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptField>(rs_, FieldIndexOf(*rs_, vbs::DefaultValue(a[0])))));
    });
    SetDefaultMember(QStringLiteral("Item"));
  }
  // The field objects are gathered before the loop's body runs, but their values are still read
  // from whichever row is current.
  bool Enumerate(std::vector<Variant>& items) override {
    for (int i = 0; i < rs_->FieldCount(); ++i)
      items.push_back(Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptField>(rs_, i))));
    return true;
  }

 private:
  std::shared_ptr<ado::Recordset> rs_;
};

}  // namespace

// Needs a connection: the members use conn_ without a test, and ToScript keeps null pointers away.
ScriptConnection::ScriptConnection(std::shared_ptr<ado::Connection> conn)
    : ScriptClass(QStringLiteral("Connection")), conn_(std::move(conn)) {
  AddProperty(QStringLiteral("ConnectionString"), [this](std::vector<Variant>&) { return Variant(conn_->ConnectionString()); });
  AddProperty(QStringLiteral("State"), [this](std::vector<Variant>&) { return Variant(static_cast<int32_t>(conn_->State())); });
}

ScriptRecordset::ScriptRecordset(std::shared_ptr<ado::Recordset> rs) : ScriptClass(QStringLiteral("Recordset")), rs_(std::move(rs)) {
  // Shared by the members that need a recordset. It reads rs_ at each call, because Get hands out
  // the pointer by reference and it may be emptied or replaced later. A recordset that is closed
  // but still held passes this test and answers for itself.
  auto open = [this]() -> ado::Recordset& {
    if (!rs_) throw VbError(3704, QStringLiteral("Operation is not allowed when the object is closed."));
    return *rs_;
  };
  // Builds a script method from one of the recordset's move functions, so the four moves share the
  // same checks and error path.
  auto move = [open](ado::AdoError (ado::Recordset::*step)()) {
    return [open, step](std::vector<Variant>&) {
      if (auto e = (open().*step)()) Fail(e);
      return Variant();
    };
  };
  AddProperty(QStringLiteral("EOF"), [open](std::vector<Variant>&) { return Variant(open().IsEOF()); });
  AddProperty(QStringLiteral("BOF"), [open](std::vector<Variant>&) { return Variant(open().IsBOF()); });
  AddMethod(QStringLiteral("MoveNext"), 0, 0, move(&ado::Recordset::MoveNext));
  AddMethod(QStringLiteral("MovePrevious"), 0, 0, move(&ado::Recordset::MovePrevious));
  AddMethod(QStringLiteral("MoveFirst"), 0, 0, move(&ado::Recordset::MoveFirst));
  AddMethod(QStringLiteral("MoveLast"), 0, 0, move(&ado::Recordset::MoveLast));
  AddProperty(QStringLiteral("RecordCount"), [open](std::vector<Variant>&) {
    return Variant(static_cast<int32_t>(open().RecordCount()));
  });
  // Does not go through open: a script asks for State to learn whether the recordset can be used,
  // so a missing one answers 0, closed, instead of raising an error.
  AddProperty(QStringLiteral("State"), [this](std::vector<Variant>&) {
    return Variant(static_cast<int32_t>(rs_ ? rs_->State() : 0));
  });
  // rs.Fields(i) is a field; rs.Fields alone the collection (rs.Fields.Count).
  AddMethod(QStringLiteral("Fields"), 0, 1, [this, open](std::vector<Variant>& a) {
    if (!vbs::HasArg(a, 0)) {
      // Called for its error alone; without it the collection would be built on a null pointer and
      // go wrong at its first use.
      open();
      return Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptFields>(rs_)));
    }
    const int i = FieldIndexOf(open(), a[0]);
    return Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptField>(rs_, i)));
  });
  AddProperty(QStringLiteral("FieldCount"), [open](std::vector<Variant>&) { return Variant(static_cast<int32_t>(open().FieldCount())); });
  AddMethod(QStringLiteral("Close"), 0, 0, [this](std::vector<Variant>&) {
    // The pointer is kept, so State afterwards reports the recordset's own state. Without a
    // recordset this does nothing.
    if (rs_) rs_->Close();
    return Variant();
  });
  // Gives the value at once, without making a field object as Fields does.
  AddMethod(QStringLiteral("Collect"), 1, 1, [open](std::vector<Variant>& a) {
    ado::Recordset& rs = open();
    return rs.Value(FieldIndexOf(rs, a[0]));
  });
  // Makes rs("name") work: it calls Fields with the name, which gives a field, whose own default
  // member gives the value.
  SetDefaultMember(QStringLiteral("Fields"));
}

ScriptWorksheet::ScriptWorksheet(std::shared_ptr<XLWorksheet> sheet) : ScriptClass(QStringLiteral("Worksheet")), sheet_(std::move(sheet)) {
  AddProperty(QStringLiteral("Name"), [this](std::vector<Variant>&) { return Variant(sheet_->Name()); });
  SetDefaultMember(QStringLiteral("Name"));
}

Variant ToScript(std::shared_ptr<ado::Connection> conn) {
  // An object variant holding no object is what a script tests with Is Nothing.
  if (!conn) return Variant(std::shared_ptr<DispatchObject>());
  return Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptConnection>(std::move(conn))));
}

Variant ToScript(std::shared_ptr<ado::Recordset> rs) {
  if (!rs) return Variant(std::shared_ptr<DispatchObject>());
  return Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptRecordset>(std::move(rs))));
}

std::shared_ptr<ado::Connection> ConnectionOf(const Variant& v) {
  // The cast gives null both for Nothing and for an object of another class, so callers have one
  // case to test.
  auto* c = dynamic_cast<ScriptConnection*>(v.Object().get());
  return c ? c->Get() : nullptr;
}

// The pointer is owned by the script object; use it while the variant or another holder keeps that
// object alive.
ScriptRecordset* RecordsetOf(const Variant& v) { return dynamic_cast<ScriptRecordset*>(v.Object().get()); }

}  // namespace tl
