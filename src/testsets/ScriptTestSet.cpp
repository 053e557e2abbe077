/*
 * Gives scripts a view of a test set through dispatch objects that pass each call on to the C++
 * objects, converting arguments and results on the way. TestSetToScript wraps a set,
 * TestSetOfScript takes the set out again, and InstallTestSetScriptView registers both directions
 * with clsTallomirO. From the set's face a script reaches its required tables, parameters and text
 * parser, each in a wrapper of its own made on request. The wrappers hold no copies of the data:
 * they share ownership of the set, so they stay usable after the face is gone, and a change made
 * through one is seen by the others.
 */
#include "testsets/ScriptTestSet.h"

#include "automation/ScriptData.h"
#include "automation/clsTallomirO.h"
#include "automation/vbscript/Dispatch.h"
#include "data/access/DataAccess.h"
#include "testsets/TestSetObject.h"

namespace tl::ts {

namespace {

using Args = std::vector<Variant>;

// Arguments arrive as Variants and may be objects, so these three take the default value first and
// then convert as VB does. A value that does not convert is left to CStr, CLng and CBool to deal
// with.
QString ScriptText(const Variant& v) { return CStr(vbs::DefaultValue(v)); }
int ScriptWhole(const Variant& v) { return CLng(vbs::DefaultValue(v)); }
bool ScriptFlag(const Variant& v) { return CBool(vbs::DefaultValue(v)); }

// A name may carry the prefix "ByRef ", as the parser's methods below do for arguments they write
// back.
QStringList ParamNames(std::initializer_list<const char*> names) {
  QStringList list;
  for (const char* n : names) list << QString::fromLatin1(n);
  return list;
}

// A 1-based list of a required table's per-field entries (1 to 32), as a script array.
template <typename T>
Variant FieldList(const std::vector<T>& items) {
  // The array has all 32 places whatever nFields is. Entry 0 of the C++ list is unused and is
  // skipped, so entry 1 lands in slot 0, which the script addresses as 1. Places beyond the list
  // stay empty.
  Variant a = Variant::MakeArray(1, kMaxRequiredItems);
  VArray& arr = *a.MutableArray();
  for (int i = 1; i <= kMaxRequiredItems; ++i)
    arr.items[static_cast<size_t>(i - 1)] = static_cast<size_t>(i) < items.size() ? Variant(items[static_cast<size_t>(i)]) : Variant();
  return a;
}

// One required table. It keeps the set alive while a script holds it.
class ScriptRequires : public vbs::ScriptClass {
 public:
  // The functions registered here capture this and are stored in the object itself, so they cannot
  // outlive the two pointers they use. The set is needed beyond its lifetime too: it supplies the
  // default connection and name for CheckRequirements and the connection for TableHtml.
  ScriptRequires(std::shared_ptr<clsRequires> rq, std::shared_ptr<clsTestSet> set)
      : ScriptClass(QStringLiteral("clsRequires")), rq_(std::move(rq)), set_(std::move(set)) {
    // The setter writes to the clsRequires the set itself uses, not to a copy, so the new name
    // counts for the set's own checks as well. The same goes for actTableName.
    AddProperty(QStringLiteral("TableName"), [this](Args&) { return Variant(rq_->TableName); },
                [this](const Variant& v) { rq_->TableName = ScriptText(v); });
    AddProperty(QStringLiteral("actTableName"), [this](Args&) { return Variant(rq_->actTableName); },
                [this](const Variant& v) { rq_->actTableName = ScriptText(v); });
    AddProperty(QStringLiteral("nFields"), [this](Args&) { return Variant(static_cast<int32_t>(rq_->nFields)); });
    // Registers one of the four lists under its name. With an index the method gives one entry,
    // without it the whole array. The number after the parameter names matches how many trailing
    // arguments a method treats as optional, here 1. pick is captured by value because it is
    // called long after this constructor has ended.
    auto list = [this](const QString& name, auto pick) {
      AddMethod(name, ParamNames({"f"}), 1, [this, pick](Args& a) -> Variant {
        const auto& items = pick(*rq_);
        if (!vbs::HasArg(a, 0)) return FieldList(items);
        const int f = ScriptWhole(a[0]);
        // Index 0 or 33 is an error, as it would be with an array from 1 to 32. An index inside
        // that range with no entry behind it gives an empty value instead.
        if (f < 1 || f > kMaxRequiredItems) throw VbError(9, QStringLiteral("Subscript out of range"));
        return static_cast<size_t>(f) < items.size() ? Variant(items[static_cast<size_t>(f)]) : Variant();
      });
    };
    list(QStringLiteral("FieldNames"), [](const clsRequires& r) -> const std::vector<QString>& { return r.FieldNames; });
    list(QStringLiteral("actFieldNames"), [](const clsRequires& r) -> const std::vector<QString>& { return r.actFieldNames; });
    list(QStringLiteral("FieldTypes"), [](const clsRequires& r) -> const std::vector<QString>& { return r.FieldTypes; });
    list(QStringLiteral("FieldOptional"), [](const clsRequires& r) -> const std::vector<bool>& { return r.FieldOptional; });
    // An index outside 1 to nFields is ignored here without an error, by the check in clsRequires.
    // The new name is set in memory only.
    AddMethod(QStringLiteral("SetActualFieldName"), ParamNames({"f", "fldName"}), 0, [this](Args& a) {
      rq_->SetActualFieldName(ScriptWhole(a[0]), ScriptText(a[1]));
      return Variant();
    });
    AddMethod(QStringLiteral("GetActualFieldName"), ParamNames({"f"}), 0,
              [this](Args& a) { return Variant(rq_->GetActualFieldName(ScriptWhole(a[0]))); });
    AddMethod(QStringLiteral("GetFieldName"), ParamNames({"f"}), 0,
              [this](Args& a) { return Variant(rq_->GetFieldName(ScriptWhole(a[0]))); });
    AddMethod(QStringLiteral("ClearMappings"), QStringList(), 0, [this](Args&) {
      rq_->ClearMappings();
      return Variant();
    });
    AddMethod(QStringLiteral("CheckRequirements"), ParamNames({"svConn", "tsName", "bQuiet"}), 2, [this](Args& a) {
      // An argument that is left out or yields no connection falls back to the set's own data
      // connection. The name falls back to the set's name, and without bQuiet the messages are
      // shown.
      std::shared_ptr<ado::Connection> conn = vbs::HasArg(a, 0) ? ConnectionOf(a[0]) : nullptr;
      if (!conn) conn = set_->svConn;
      const QString name = vbs::HasArg(a, 1) ? ScriptText(a[1]) : set_->setName;
      return Variant(rq_->CheckRequirements(conn, name, vbs::HasArg(a, 2) && ScriptFlag(a[2])));
    });
    AddMethod(QStringLiteral("TableHtml"), QStringList(), 0, [this](Args&) { return Variant(rq_->TableHtml(set_->svConn)); });
  }

 private:
  std::shared_ptr<clsRequires> rq_;
  std::shared_ptr<clsTestSet> set_;
};

// One parameter, read-only.
class ScriptParameter : public vbs::ScriptClass {
 public:
  // The properties have no setters, so a script cannot change a parameter through this object. The
  // set is held though no property reads it, to keep it alive as long as the parameter is in use.
  ScriptParameter(std::shared_ptr<clsTestSetParameter> p, std::shared_ptr<clsTestSet> set)
      : ScriptClass(QStringLiteral("clsTestSetParameter")), p_(std::move(p)), set_(std::move(set)) {
    AddProperty(QStringLiteral("ParamName"), [this](Args&) { return Variant(p_->ParamName); });
    AddProperty(QStringLiteral("ParamType"), [this](Args&) { return Variant(p_->ParamType); });
    AddProperty(QStringLiteral("ParamDescription"), [this](Args&) { return Variant(p_->ParamDescription); });
    AddProperty(QStringLiteral("nParamValues"), [this](Args&) { return Variant(static_cast<int32_t>(p_->nParamValues)); });
    AddProperty(QStringLiteral("ParamValues"), [this](Args&) { return p_->ParamValues(); });
  }

 private:
  std::shared_ptr<clsTestSetParameter> p_;
  std::shared_ptr<clsTestSet> set_;
};

// Requires or Parameters: Count, Item from 1 (the default member), For Each in text order.
class ScriptSetCollection : public vbs::ScriptClass {
 public:
  using Make = std::function<std::vector<Variant>()>;
  // The items are made anew by each call of Count, Item or Enumerate, so the collection follows
  // the set's present list. Two calls of Item(1) give two different wrappers around the same
  // underlying object, and changes made through one show in the other.
  explicit ScriptSetCollection(Make make) : ScriptClass(QStringLiteral("Collection")), make_(std::move(make)) {
    AddProperty(QStringLiteral("Count"), [this](Args&) { return Variant(static_cast<int32_t>(make_().size())); });
    AddMethod(QStringLiteral("Item"), ParamNames({"Index"}), 0, [this](Args& a) {
      const std::vector<Variant> items = make_();
      const int i = ScriptWhole(a[0]);
      // Numbering starts at 1, so with three items 0 and 4 both raise error 9.
      if (i < 1 || i > static_cast<int>(items.size())) throw VbError(9, QStringLiteral("Subscript out of range"));
      return items[static_cast<size_t>(i - 1)];
    });
    // Lets a script write Requires(2) for Requires.Item(2).
    SetDefaultMember(QStringLiteral("Item"));
  }
  // Hands over a finished list, so a change to the set during the loop does not disturb the items
  // already given out.
  bool Enumerate(std::vector<Variant>& items) override {
    items = make_();
    return true;
  }

 private:
  Make make_;
};

// The set's reader of test-set texts: its line and tag readers and the two conversions of a text
// to script statements. The readers hand back the position and the tag's parts through ByRef
// arguments, which the interpreter writes back to the script's variables.
class ScriptTestSetParser : public vbs::ScriptClass {
 public:
  // The parser is a member of the set, so this object holds the set and not the parser.
  explicit ScriptTestSetParser(std::shared_ptr<clsTestSet> set) : ScriptClass(QStringLiteral("clsTestSetParser")), set_(std::move(set)) {
    using Reader = QString (clsTestSetParser::*)(int&, const QString&) const;
    // Registers one line reader; the three share a signature, so a pointer to the method is all
    // that differs. The position's parameter name is used at once, while the method pointer is
    // copied into the stored function.
    auto lineReader = [this](const QString& name, const char* position, Reader read) {
      AddMethod(name, ParamNames({position, "txt"}), 0, [this, read](Args& a) {
        int p = ScriptWhole(a[0]);
        const QString line = (set_->Parser.*read)(p, ScriptText(a[1]));
        // The reader moved the local p, and storing it in the argument carries the new position
        // back to the script. Without this a loop over the text would get the same line each time.
        a[0] = Variant(static_cast<int32_t>(p));
        return Variant(line);
      });
    };
    lineReader(QStringLiteral("GetNextLine"), "ByRef p", &clsTestSetParser::GetNextLine);
    lineReader(QStringLiteral("GetNextLine1"), "ByRef p1", &clsTestSetParser::GetNextLine1);
    lineReader(QStringLiteral("GetNextLine2"), "ByRef p1", &clsTestSetParser::GetNextLine2);
    AddMethod(QStringLiteral("GetNextDelimitedLine"), ParamNames({"ByRef p1", "txt", "delimiter"}), 0, [this](Args& a) {
      int p = ScriptWhole(a[0]);
      const QString line = set_->Parser.GetNextDelimitedLine(p, ScriptText(a[1]), ScriptText(a[2]));
      a[0] = Variant(static_cast<int32_t>(p));
      return Variant(line);
    });
    // The content lines as a list numbered 1 to 64 (later lines are counted in nItems only);
    // a text that opens no tag gives an empty value, nItems 0, and leaves Tag and tagParms.
    AddMethod(QStringLiteral("GetTagContents"), ParamNames({"txt", "ByRef nItems", "ByRef Tag", "ByRef tagParms"}), 0,
              [this](Args& a) -> Variant {
                // The text is taken before any argument is overwritten, so the result holds even
                // if the script passes one variable twice.
                const QString txt = ScriptText(a[0]);
                int n = 0;
                QString tag, parms;
                const QStringList lines = set_->Parser.GetTagContents(txt, n, tag, parms);
                a[1] = Variant(static_cast<int32_t>(n));
                // Tests the text itself and not the returned list, so a tag with no lines still
                // gives an array, with all its places empty. Leaving here keeps the script's Tag
                // and tagParms as they were, though nItems is already set.
                if (!txt.startsWith(QLatin1Char('<')) || !txt.contains(QLatin1Char('>'))) return Variant();
                a[2] = Variant(tag);
                a[3] = Variant(parms);
                // The array has a fixed size of 64: with 3 lines, places 4 to 64 stay empty, and
                // from a longer list only the first 64 are copied.
                Variant list = Variant::MakeArray(1, kMaxTagContentLines);
                VArray& arr = *list.MutableArray();
                for (int i = 0; i < kMaxTagContentLines && i < lines.size(); ++i) arr.items[static_cast<size_t>(i)] = Variant(lines[i]);
                return list;
              });
    AddMethod(QStringLiteral("ConvertToVBStatement"), ParamNames({"txt"}), 0,
              [this](Args& a) { return Variant(set_->Parser.ConvertToVBStatement(ScriptText(a[0]))); });
    AddMethod(QStringLiteral("ConvertToVBScript"), ParamNames({"txt"}), 0,
              [this](Args& a) { return Variant(set_->Parser.ConvertToVBScript(ScriptText(a[0]))); });
  }

 private:
  static constexpr int kMaxTagContentLines = 64;
  std::shared_ptr<clsTestSet> set_;
};

// The face of a whole test set. Calls go straight to the clsTestSet, so what a script does here
// acts on the live set and not on a copy.
class ScriptTestSet : public vbs::ScriptClass {
 public:
  explicit ScriptTestSet(std::shared_ptr<clsTestSet> set) : ScriptClass(QStringLiteral("clsTestSet")), set_(std::move(set)) {
    // The raw pointer is enough for functions stored in this object, because set_ keeps the set
    // alive for as long as they exist.
    clsTestSet* s = set_.get();  // alive as long as this face
    AddProperty(QStringLiteral("setName"), [s](Args&) { return Variant(s->setName); });
    AddProperty(QStringLiteral("setCategory"), [s](Args&) { return Variant(s->setCategory); });
    AddProperty(QStringLiteral("SetEnabled"), [s](Args&) { return Variant(s->SetEnabled); });
    AddProperty(QStringLiteral("SetDescription"), [s](Args&) { return Variant(s->SetDescription); });
    // The function given to the collection captures the shared pointer by value, not this or s: a
    // script may keep the collection in a variable after letting go of the face. Parameters below
    // follows the same rule.
    AddProperty(QStringLiteral("Requires"), [this](Args&) {
      return Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptSetCollection>([set = set_] {
        std::vector<Variant> items;
        for (const auto& r : set->Requires) items.push_back(Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptRequires>(r, set))));
        return items;
      })));
    });
    AddProperty(QStringLiteral("Parameters"), [this](Args&) {
      return Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptSetCollection>([set = set_] {
        std::vector<Variant> items;
        for (const auto& p : set->Parameters)
          items.push_back(Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptParameter>(p, set))));
        return items;
      })));
    });
    // The only property of this face with a setter; a script changes the rest of the set through
    // its methods.
    AddProperty(QStringLiteral("bDirty"), [s](Args&) { return Variant(s->bDirty); }, [s](const Variant& v) { s->bDirty = ScriptFlag(v); });
    AddProperty(QStringLiteral("id"), [s](Args&) { return Variant(s->id); });
    AddProperty(QStringLiteral("LastRun"), [s](Args&) { return s->LastRun; });
    AddProperty(QStringLiteral("SetFileName"), [s](Args&) { return Variant(s->SetFileName); });
    AddProperty(QStringLiteral("bDebug"), [s](Args&) { return Variant(s->bDebug); });
    AddProperty(QStringLiteral("svConn"), [s](Args&) { return ToScript(s->svConn); });
    AddProperty(QStringLiteral("tsConn"), [s](Args&) { return ToScript(s->tsConn); });
    AddProperty(QStringLiteral("bRW"), [s](Args&) { return Variant(s->bRW); });
    AddMethod(QStringLiteral("ParameterDescription"), ParamNames({"pName"}), 0,
              [s](Args& a) { return Variant(s->ParameterDescription(ScriptText(a[0]))); });
    // A missing pIndex is passed on as -1, which a script index counted from 1 cannot be mistaken
    // for.
    AddMethod(QStringLiteral("Parameter"), ParamNames({"pName", "pIndex"}), 1, [s](Args& a) {
      return s->Parameter(ScriptText(a[0]), vbs::HasArg(a, 1) ? ScriptWhole(a[1]) : -1);
    });
    // Unlike Parameter, the index is passed on as a value and not turned into a whole number
    // first, so the set's method receives a text index as text. ListParameterChecked does
    // likewise.
    AddMethod(QStringLiteral("ListParameter"), ParamNames({"pName", "pIndex"}), 0,
              [s](Args& a) { return s->ListParameter(ScriptText(a[0]), vbs::DefaultValue(a[1])); });
    AddMethod(QStringLiteral("ListParameterChecked"), ParamNames({"pName", "pIndex"}), 0,
              [s](Args& a) { return Variant(s->ListParameterChecked(ScriptText(a[0]), vbs::DefaultValue(a[1]))); });
    AddMethod(QStringLiteral("ParameterCheckListToArray"), ParamNames({"pName", "n"}), 0,
              [s](Args& a) { return s->ParameterCheckListToArray(ScriptText(a[0]), ScriptWhole(a[1])); });
    // When bNumeric is left out it counts as False.
    AddMethod(QStringLiteral("ParameterListToArray"), ParamNames({"pName", "n", "bNumeric"}), 1, [s](Args& a) {
      return s->ParameterListToArray(ScriptText(a[0]), ScriptWhole(a[1]), vbs::HasArg(a, 2) && ScriptFlag(a[2]));
    });
    AddMethod(QStringLiteral("RequiresHtml"), ParamNames({"Template"}), 0, [s](Args& a) { return Variant(s->RequiresHtml(ScriptText(a[0]))); });
    AddMethod(QStringLiteral("IsMapped"), QStringList(), 0, [s](Args&) { return Variant(s->IsMapped()); });
    AddMethod(QStringLiteral("IsConfigured"), QStringList(), 0, [s](Args&) { return Variant(s->IsConfigured()); });
    AddMethod(QStringLiteral("IsRunnable"), QStringList(), 0, [s](Args&) { return Variant(s->IsRunnable()); });
    // Each reading makes a new wrapper, but they all work on the set's one Parser.
    AddProperty(QStringLiteral("Parser"), [this](Args&) {
      return Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptTestSetParser>(set_)));
    });
    // The mapping rows of the test-set database, opened for reading and writing when asked for.
    AddProperty(QStringLiteral("oRsFieldMap"), [s](Args&) {
      // Without a test-set connection the script gets an object value that holds nothing, and no
      // query is tried. Otherwise every reading of the property opens another recordset, so a
      // script that walks the rows has to keep it in a variable first; asking again would start
      // over at a new one.
      if (!s->tsConn) return Variant(std::shared_ptr<DispatchObject>());
      return ToScript(svOpenRs(s->tsConn, QStringLiteral("Select * From [TestSetMappings] Order By [TableName], [FieldName]"),
                               QStringLiteral("ReadWrite")));
    });
    // Acts on the set behind this face, so other wrappers of the same set see the result as well.
    AddMethod(QStringLiteral("OpenSet"), ParamNames({"oConn", "tConn", "setID", "bReadWrite", "oRsTS"}), 2, [s](Args& a) {
      // Stays null unless the fifth argument is a script recordset, in which case the ADO
      // recordset inside it is passed on. Another kind of value is treated as if the argument had
      // been left out.
      std::shared_ptr<ado::Recordset> rows;
      if (vbs::HasArg(a, 4))
        if (ScriptRecordset* r = RecordsetOf(a[4])) rows = r->Get();
      return Variant(s->OpenSet(ConnectionOf(a[0]), ConnectionOf(a[1]), CLng(vbs::DefaultValue(a[2])),
                                vbs::HasArg(a, 3) && ScriptFlag(a[3]), rows));
    });
    // This and the next methods return the set's own result, so the script has to look at it to
    // learn whether the saving worked.
    AddMethod(QStringLiteral("SaveTestSet"), ParamNames({"txt"}), 0, [s](Args& a) { return Variant(s->SaveTestSet(ScriptText(a[0]))); });
    AddMethod(QStringLiteral("SaveTestSetAs"), ParamNames({"tsName", "txt"}), 0,
              [s](Args& a) { return Variant(s->SaveTestSetAs(ScriptText(a[0]), ScriptText(a[1]))); });
    AddMethod(QStringLiteral("SaveParameters"), QStringList(), 0, [s](Args&) { return Variant(s->SaveParameters()); });
    // Without bBackup the flag is passed as False, so a script that wants it has to ask for it.
    AddMethod(QStringLiteral("WriteTag"), ParamNames({"Tag", "Value", "bBackup"}), 1, [s](Args& a) {
      return Variant(s->WriteTag(ScriptText(a[0]), ScriptText(a[1]), vbs::HasArg(a, 2) && ScriptFlag(a[2])));
    });
    // RunSet is left out: the set's own script would start itself again inside its run.
  }
  // Gives the shared pointer and not a bare one, so code that unwraps a face becomes a co-owner
  // and may drop the face.
  const std::shared_ptr<clsTestSet>& Set() const { return set_; }

 private:
  std::shared_ptr<clsTestSet> set_;
};

}  // namespace

// A null set becomes an object value holding nothing, so the script still receives an object type.
// Each call makes a new face; two faces of one set are different objects with the same state.
Variant TestSetToScript(const std::shared_ptr<clsTestSet>& set) {
  if (!set) return Variant(std::shared_ptr<DispatchObject>());
  return Variant(std::shared_ptr<DispatchObject>(std::make_shared<ScriptTestSet>(set)));
}

// Accepts both forms a set can have in a Variant: the script face, which is unwrapped, and the
// clsTestSet itself. Any other object, or a value that is no object, gives null, which the caller
// has to check for.
std::shared_ptr<clsTestSet> TestSetOfScript(const Variant& v) {
  if (!v.IsObject()) return nullptr;
  if (auto face = std::dynamic_pointer_cast<ScriptTestSet>(v.Object())) return face->Set();
  return std::dynamic_pointer_cast<clsTestSet>(v.Object());
}

// Registers the two conversions with clsTallomirO. They mirror each other: a set goes out to a
// script as a face and comes back as the clsTestSet, so a set handed out and assigned back is the
// same object as before. Neither function captures anything, so they carry no tie to a particular
// set.
void InstallTestSetScriptView() {
  clsTallomirO::TestSetView view;
  view.toScript = [](const Variant& held) -> Variant {
    if (!held.IsObject()) return held;
    // Only a bare clsTestSet is wrapped. A face is a different class, so it passes through
    // unchanged and is not wrapped twice.
    if (auto set = std::dynamic_pointer_cast<clsTestSet>(held.Object())) return TestSetToScript(set);
    return held;
  };
  view.fromScript = [](const Variant& assigned) -> Variant {
    if (!assigned.IsObject()) return assigned;
    // Without this unwrapping the holder would keep the script's face, and a later cast of the
    // held object to clsTestSet would fail. Values of other types are kept as assigned.
    if (auto face = std::dynamic_pointer_cast<ScriptTestSet>(assigned.Object())) return Variant(std::shared_ptr<DispatchObject>(face->Set()));
    return assigned;
  };
  clsTallomirO::SetTestSetView(std::move(view));
}

}  // namespace tl::ts
