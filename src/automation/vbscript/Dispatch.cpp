/*
 * Keeps a class's members in one list and turns a script's call into a lookup by name and a
 * checked call of a handler. The Add functions append a member and record its lower-case name;
 * FindMember then gives the id, and Invoke checks the argument count before it runs the handler.
 * An id is the list position plus one, so entries must not be reordered or removed once ids are
 * handed out.
 */
#include "automation/vbscript/Dispatch.h"

#include <algorithm>

namespace tl::vbs {

namespace {
// The code the platform uses for "parameter not found", which marks an omitted optional argument.
constexpr int32_t kParamNotFound = static_cast<int32_t>(0x80020004u);
}  // namespace

Variant MissingArg() { return Variant::Error(kParamNotFound); }

bool IsMissing(const Variant& v) {
  const auto* e = v.GetIf<Variant::ErrorTag>();
  return e && e->code == kParamNotFound;
}

// The result refers to the argument or to fallback itself, so a temporary passed as fallback is
// gone once the calling expression ends.
const Variant& ArgOr(const std::vector<Variant>& args, size_t i, const Variant& fallback) {
  return HasArg(args, i) ? args[i] : fallback;
}

int ScriptClass::FindMember(const QString& name) const {
  auto it = byName_.constFind(name.toLower());
  return it == byName_.constEnd() ? -1 : it.value();
}

QString ScriptClass::MemberName(int id) const {
  if (id == kDefaultMember) return defaultId_ > 0 ? MemberName(defaultId_) : QString();
  if (id < 1 || id > static_cast<int>(members_.size())) return QString();
  return members_[static_cast<size_t>(id - 1)].name;
}

QStringList ScriptClass::MemberNames() const {
  QStringList names;
  for (const Member& m : members_) names << m.name;
  return names;
}

QStringList ScriptClass::MemberParameters(int id) const {
  if (id == kDefaultMember) id = defaultId_;
  if (id < 1 || id > static_cast<int>(members_.size())) return {};
  return members_[static_cast<size_t>(id - 1)].params;
}

Variant ScriptClass::Invoke(int id, InvokeKind kind, std::vector<Variant>& args) {
  if (id == kDefaultMember) id = defaultId_;
  if (id < 1 || id > static_cast<int>(members_.size()))
    throw VbError(438, QStringLiteral("Object doesn't support this property or method"));
  const Member& m = members_[static_cast<size_t>(id - 1)];
  const QString wrongCount = QStringLiteral("Wrong number of arguments or invalid property assignment: '%1'").arg(m.name);
  if (kind == InvokeKind::Put || kind == InvokeKind::PutRef) {
    // An assignment takes the value alone: an index beside it makes two entries in args and raises
    // error 450.
    if (!m.set || args.size() != 1) throw VbError(450, wrongCount);
    m.set(args[0]);
    return Variant();
  }
  // Trailing omitted arguments count as not given.
  while (!args.empty() && IsMissing(args.back())) args.pop_back();
  if (m.property && !args.empty()) {
    // The arguments go to the default member of the object the property holds.
    std::vector<Variant> none;
    // held lives to the end of the call and so keeps the object behind the raw pointer alive while
    // its default member runs.
    const Variant held = m.fn(none);
    auto* object = held.IsObject() ? dynamic_cast<ScriptObject*>(held.Object().get()) : nullptr;
    if (!object) throw VbError(450, wrongCount);
    return object->Invoke(kDefaultMember, InvokeKind::Get, args);
  }
  const int n = static_cast<int>(args.size());
  // Only gaps at the end were dropped: {1, missing, 3} counts three and the handler meets the gap,
  // while {1, missing, missing} counts one.
  if (n < m.minArgs || (m.maxArgs >= 0 && n > m.maxArgs)) throw VbError(450, wrongCount);
  return m.fn(args);
}

void ScriptClass::AddMethod(const QString& name, int minArgs, int maxArgs, Handler fn) {
  members_.push_back(Member{name, std::move(fn), {}, minArgs, maxArgs, false, {}, {}});
  // The size after the append is the new id. Registering a name again points it at the newer
  // entry.
  byName_.insert(name.toLower(), static_cast<int>(members_.size()));
}

void ScriptClass::AddMethod(const QString& name, const QStringList& params, int optional, Handler fn) {
  const int count = static_cast<int>(params.size());
  static const QString byRefMark = QStringLiteral("ByRef ");
  QStringList names;
  std::vector<bool> byRef;
  for (const QString& p : params) {
    const bool ref = p.startsWith(byRefMark, Qt::CaseInsensitive);
    names << (ref ? p.mid(byRefMark.size()).trimmed() : p);
    byRef.push_back(ref);
  }
  if (std::find(byRef.begin(), byRef.end(), true) == byRef.end()) byRef.clear();
  // With params {"a", "ByRef b", "c"} and optional 1, the member takes 2 to 3 arguments and byRef
  // is {false, true, false}.
  members_.push_back(Member{name, std::move(fn), {}, count - optional, count, false, names, std::move(byRef)});
  byName_.insert(name.toLower(), static_cast<int>(members_.size()));
}

const std::vector<bool>* ScriptClass::ByRefParameters(int id) const {
  if (id == kDefaultMember) id = defaultId_;
  if (id < 1 || id > static_cast<int>(members_.size())) return nullptr;
  const Member& m = members_[static_cast<size_t>(id - 1)];
  return m.byRef.empty() ? nullptr : &m.byRef;
}

void ScriptClass::AddProperty(const QString& name, Handler get, Setter set) {
  members_.push_back(Member{name, std::move(get), std::move(set), 0, 0, true, {}, {}});
  byName_.insert(name.toLower(), static_cast<int>(members_.size()));
}

// A name not registered yet gives -1, which fails the range check in Invoke, so using the default
// member raises error 438.
void ScriptClass::SetDefaultMember(const QString& name) { defaultId_ = FindMember(name); }

}  // namespace tl::vbs
