#pragma once
// The one dispatch interface through which scripts reach host objects: the automation object,
// the Err object, recordsets and the objects the test-set runner adds. Members are found by name
// without regard to letter case, arguments arrive by position, and a member is read, called or
// assigned. Member id 0 is the object's default member (what `obj(1)` or `obj` alone reaches).
//
// Members report failures by throwing tl::VbError; the interpreter turns it into a script error
// at the statement that called the member.
//
// A member may declare parameters ByRef: it changes the argument in place, and after the call the
// interpreter writes the new value back to what the script passed there when that is a variable
// or an element of an array a variable holds. A value, a property or a name written in its own
// parentheses (`obj.M (x)`, `obj.M((x)), y`) is passed by value and stays as it was.

#include "shared/Variant.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tl::vbs {

enum class InvokeKind {
  Get,     // read a property (or call a method whose result is used)
  Method,  // call as a statement, result ignored
  Put,     // assign: the value is the last argument
  PutRef,  // Set assignment: the value is the last argument
};

// An argument left out between commas (`f a, , c`) or not given at the end arrives as this value.
Variant MissingArg();
bool IsMissing(const Variant& v);

// The argument at position i, or fallback when it was not given.
const Variant& ArgOr(const std::vector<Variant>& args, size_t i, const Variant& fallback);
inline bool HasArg(const std::vector<Variant>& args, size_t i) { return i < args.size() && !IsMissing(args[i]); }

// Value of an object for a plain (not Set) assignment or an operand: its default member read;
// any other value as it is.
Variant DefaultValue(const Variant& v);

class ScriptObject : public DispatchObject {
 public:
  static constexpr int kDefaultMember = 0;

  // The id (> 0) of the member called name in any letter case, or -1 when there is none.
  virtual int FindMember(const QString& name) const = 0;
  // The member's name, for error messages.
  virtual QString MemberName(int id) const = 0;
  // Reads, calls or assigns member id. Throws VbError 438 for a member the object lacks.
  virtual Variant Invoke(int id, InvokeKind kind, std::vector<Variant>& args) = 0;
  // For Each over the object: fills items and returns true, or false when it is no collection.
  virtual bool Enumerate(std::vector<Variant>& items) { return false; }
  // Which parameters of member id (by position from 0) are ByRef, or null when none is.
  virtual const std::vector<bool>* ByRefParameters(int id) const { return nullptr; }
};

// A ScriptObject whose members are handlers registered by name.
//
// A property read with arguments (`obj.Items(2)`) reads the property and applies the arguments
// to the default member of the object it holds, as for a collection held by a property.
class ScriptClass : public ScriptObject {
 public:
  using Handler = std::function<Variant(std::vector<Variant>& args)>;
  using Setter = std::function<void(const Variant& value)>;

  explicit ScriptClass(QString typeName) : typeName_(std::move(typeName)) {}

  QString TypeName() const override { return typeName_; }
  int FindMember(const QString& name) const override;
  QString MemberName(int id) const override;
  Variant Invoke(int id, InvokeKind kind, std::vector<Variant>& args) override;
  const std::vector<bool>* ByRefParameters(int id) const override;

  // Every registered member name, in registration order.
  QStringList MemberNames() const;
  // The parameter names of member id as registered (none for members registered without them).
  QStringList MemberParameters(int id) const;

 protected:
  // A method taking between minArgs and maxArgs arguments (maxArgs -1: any number).
  void AddMethod(const QString& name, int minArgs, int maxArgs, Handler fn);
  // A method with named parameters, of which the last `optional` may be left out. A name written
  // "ByRef name" is a ByRef parameter: the handler's change to that argument reaches the script.
  void AddMethod(const QString& name, const QStringList& params, int optional, Handler fn);
  // A property: read through get, assigned through set (no setter: read-only).
  void AddProperty(const QString& name, Handler get, Setter set = {});
  // Makes the named member (registered before) the default member.
  void SetDefaultMember(const QString& name);

 private:
  struct Member {
    QString name;
    Handler fn;
    Setter set;
    int minArgs = 0;
    int maxArgs = -1;
    bool property = false;
    QStringList params;
    std::vector<bool> byRef;  // one per parameter; empty when none is ByRef
  };
  QString typeName_;
  std::vector<Member> members_;  // index = id - 1
  QHash<QString, int> byName_;   // lower-case name -> id
  int defaultId_ = -1;
};

}  // namespace tl::vbs
