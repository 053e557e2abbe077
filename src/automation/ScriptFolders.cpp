/*
 * Lets scripts read and change the folder tree of an open database through views that do not keep
 * it alive. The views of the tree, of a folder and of a folder's members hold weak pointers and
 * look their target up again when a member is used, raising error 91 once it is gone; the view of
 * a single member is a copy. The work itself is done by clsFolders, to which the registered
 * members pass converted arguments. The hooks at the end put a view into the automation object
 * when a window connects and take it out at the disconnect.
 */
#include "automation/ScriptFolders.h"

#include "automation/ScriptData.h"
#include "automation/clsTallomirO.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/folders/clsFolders.h"

namespace tl {

namespace {

using Args = std::vector<Variant>;

// An object argument is first reduced to its default value, so a script can pass a recordset field
// where a name is wanted.
QString Text(const Variant& v) { return CStr(vbs::DefaultValue(v)); }
bool Flag(const Variant& v) { return CBool(vbs::DefaultValue(v)); }
// Fixes the width at 32 bits, the script's Long, whatever int is on the platform.
Variant Count(int n) { return Variant(static_cast<int32_t>(n)); }
Variant Nothing() { return Variant(std::shared_ptr<DispatchObject>()); }
Variant Wrap(std::shared_ptr<DispatchObject> object) { return Variant(std::move(object)); }

[[noreturn]] void Gone(const QString& what) {
  throw VbError(91, QStringLiteral("Object variable not set: %1").arg(what));
}

// The folder a view shows, or script error 91 once it left the tree.
clsFolder& LiveFolder(const std::weak_ptr<clsFolder>& view) {
  // The lock ends with this function, so the reference returned relies on the tree's own pointer.
  // Use it within the call and do not store it; a step that may remove the folder needs a fresh
  // lookup.
  const std::shared_ptr<clsFolder> folder = view.lock();
  if (!folder) Gone(QStringLiteral("the folder is no longer in the tree"));
  return *folder;
}

// One member of a folder, as it was when the script read it.
class ScriptFolderTable : public vbs::ScriptClass {
 public:
  explicit ScriptFolderTable(clsFolderTable member) : ScriptClass(QStringLiteral("clsFolderTable")), member_(std::move(member)) {
    AddProperty(QStringLiteral("TableName"), [this](Args&) { return Variant(member_.TableName); });
    AddProperty(QStringLiteral("TableType"), [this](Args&) { return Variant(member_.TableType); });
    AddProperty(QStringLiteral("ParentFolder"), [this](Args&) { return Variant(member_.ParentFolder); });
  }

 private:
  // A copy, so the object still answers after the member has been moved or its folder removed, but
  // it does not follow later changes.
  clsFolderTable member_;
};

Variant MemberToScript(const clsFolderTable& member) { return Wrap(std::make_shared<ScriptFolderTable>(member)); }

// The members of one folder: Count, Item by position (from 1) or by name (any letter case), and
// For Each in the folder's order.
class ScriptFolderTables : public vbs::ScriptClass {
 public:
  explicit ScriptFolderTables(std::weak_ptr<clsFolder> folder) : ScriptClass(QStringLiteral("Collection")), folder_(std::move(folder)) {
    AddProperty(QStringLiteral("Count"), [this](Args&) { return Count(static_cast<int>(Live().Tables.size())); });
    AddMethod(QStringLiteral("Item"), {QStringLiteral("Index")}, 0, [this](Args& a) {
      clsFolder& folder = Live();
      const Variant index = vbs::DefaultValue(a[0]);
      // Text is taken as a member's name, even when it looks like a number; other values are
      // converted to a position.
      if (index.IsString()) {
        const clsFolderTable* member = folder.Member(*index.StringPtr());
        if (!member) throw VbError(5, QStringLiteral("Invalid procedure call or argument: no member '%1'").arg(*index.StringPtr()));
        return MemberToScript(*member);
      }
      const int i = CLng(index);
      // Positions start at 1, unlike a recordset's fields. With three members, Item(3) reads
      // Tables[2], while 0 and 4 raise error 9.
      if (i < 1 || i > static_cast<int>(folder.Tables.size())) throw VbError(9, QStringLiteral("Subscript out of range"));
      return MemberToScript(folder.Tables[static_cast<size_t>(i - 1)]);
    });
    SetDefaultMember(QStringLiteral("Item"));
  }

  bool Enumerate(std::vector<Variant>& items) override {
    // All members are copied before the loop's body runs, so the body may move or remove items
    // without disturbing the loop.
    for (const clsFolderTable& member : Live().Tables) items.push_back(MemberToScript(member));
    return true;
  }

 private:
  clsFolder& Live() const { return LiveFolder(folder_); }
  std::weak_ptr<clsFolder> folder_;
};

// One folder of the tree.
class ScriptFolder : public vbs::ScriptClass {
 public:
  ScriptFolder(std::weak_ptr<clsFolder> folder, std::shared_ptr<ScriptFolders> owner)
      : ScriptClass(QStringLiteral("clsFolder")), folder_(std::move(folder)), owner_(std::move(owner)) {
    AddProperty(QStringLiteral("FolderName"), [this](Args&) { return Variant(Live().FolderName); });
    AddProperty(QStringLiteral("ParentFolder"), [this](Args&) { return Variant(Live().ParentFolder); });
    AddProperty(QStringLiteral("FolderLevel"), [this](Args&) { return Count(Live().FolderLevel); });
    AddProperty(QStringLiteral("FolderCollection"), [this](Args&) {
      // Called for its error alone: owner_ would answer even after this folder had left the tree.
      Live();
      return Wrap(owner_);
    });
    // Hands the weak pointer on without looking the folder up, so for a folder that is gone the
    // error comes when the collection is used.
    AddProperty(QStringLiteral("Tables"), [this](Args&) { return Wrap(std::make_shared<ScriptFolderTables>(folder_)); });
    AddMethod(QStringLiteral("PopulateTables"), QStringList(), 0, [this](Args&) { return Variant(Live().PopulateTables()); });
  }

 private:
  clsFolder& Live() const { return LiveFolder(folder_); }
  std::weak_ptr<clsFolder> folder_;
  std::shared_ptr<ScriptFolders> owner_;  // the script view only: it does not keep the tree
};

// One parameter list per shape of the members below.
QStringList Params(std::initializer_list<const char*> names) {
  // The list names a method's parameters in order and so fixes how many there are. The number
  // after it in the AddMethod calls says how many at the end may be left out.
  QStringList list;
  for (const char* n : names) list << QString::fromLatin1(n);
  return list;
}

}  // namespace

// Each lambda captures this and asks Live for the tree at the time of the call, so a script that
// kept the object past the database's closing gets error 91 from any of these members. A new
// member should do the same rather than hold a reference.
ScriptFolders::ScriptFolders(std::weak_ptr<clsFolders> folders) : ScriptClass(QStringLiteral("clsFolders")), folders_(std::move(folders)) {
  // The properties, then the methods, in the object's documented order.
  AddProperty(QStringLiteral("FolderTableName"), [this](Args&) { return Variant(Live().FolderTableName); });
  AddProperty(QStringLiteral("TableTableName"), [this](Args&) { return Variant(Live().TableTableName); });
  AddProperty(QStringLiteral("bDirty"), [this](Args&) { return Variant(Live().bDirty); });
  // A script gets a new wrapper at each read; wrappers of one connection share it but are
  // different objects.
  AddProperty(QStringLiteral("oConn"), [this](Args&) { return ToScript(Live().oConn); });
  AddProperty(QStringLiteral("tv"), [this](Args&) {
    // The tree control is not offered to scripts, so the answer is Nothing. The lookup still
    // raises error 91 when the database was closed.
    Live();
    return Nothing();
  });
  AddMethod(QStringLiteral("Initialize"), Params({"objConn"}), 0, [this](Args& a) {
    // The argument is unwrapped as an object, not reduced to a value. Nothing or another kind of
    // object reaches Initialize as a null connection.
    return Variant(Live().Initialize(ConnectionOf(a[0])));
  });
  AddMethod(QStringLiteral("FolderExists"), Params({"FolderName"}), 0, [this](Args& a) {
    return Variant(Live().FolderExists(Text(a[0])));
  });
  AddMethod(QStringLiteral("FindItemFolder"), Params({"itemName"}), 0, [this](Args& a) {
    return Variant(Live().FindItemFolder(Text(a[0])));
  });
  AddMethod(QStringLiteral("LoadTree"), Params({"dbName"}), 0, [this](Args& a) {
    Live().LoadTree(Text(a[0]));
    // An empty value stands for the result of a method that has none.
    return Variant();
  });
  AddMethod(QStringLiteral("LoadFolders"), QStringList(), 0, [this](Args&) {
    Live().LoadFolders();
    return Variant();
  });
  AddMethod(QStringLiteral("AnyFoldersExist"), QStringList(), 0, [this](Args&) { return Variant(Live().AnyFoldersExist()); });
  AddMethod(QStringLiteral("NewFolder"), Params({"NewFolderName", "ParentFolderName"}), 0, [this](Args& a) {
    return Variant(Live().NewFolder(Text(a[0]), Text(a[1])));
  });
  AddMethod(QStringLiteral("SubFolderCount"), Params({"FolderName"}), 0, [this](Args& a) {
    return Count(Live().SubFolderCount(Text(a[0])));
  });
  AddMethod(QStringLiteral("SubFolderName"), Params({"FolderName", "n"}), 0, [this](Args& a) {
    // The number goes through as the script gave it; the range and the first position are for
    // clsFolders to decide.
    return Variant(Live().SubFolderName(Text(a[0]), CLng(vbs::DefaultValue(a[1]))));
  });
  AddMethod(QStringLiteral("RemoveFolder"), Params({"FolderName", "bDeleteTables"}), 1, [this](Args& a) {
    // HasArg has to come first: the second argument may be missing, and then counts as False, so
    // the tables are not asked to be deleted unless the script says so.
    return Variant(Live().RemoveFolder(Text(a[0]), vbs::HasArg(a, 1) && Flag(a[1])));
  });
  AddMethod(QStringLiteral("FolderItemCount"), Params({"FolderName"}), 0, [this](Args& a) {
    return Count(Live().FolderItemCount(Text(a[0])));
  });
  AddMethod(QStringLiteral("RenameFolder"), Params({"OriginalFolderName", "NewFolderName"}), 0, [this](Args& a) {
    return Variant(Live().RenameFolder(Text(a[0]), Text(a[1])));
  });
  AddMethod(QStringLiteral("Update"), Params({"itemName"}), 0, [this](Args& a) {
    Live().Update(Text(a[0]));
    return Variant();
  });
  AddMethod(QStringLiteral("AddItemToFolder"), Params({"itemName", "itemType", "FolderName"}), 0, [this](Args& a) {
    return Variant(Live().AddItemToFolder(Text(a[0]), Text(a[1]), Text(a[2])));
  });
  AddMethod(QStringLiteral("RemoveItem"), Params({"itemName"}), 0, [this](Args& a) {
    return Variant(Live().RemoveItem(Text(a[0])));
  });
  AddMethod(QStringLiteral("RenameItem"), Params({"OriginalItemName", "NewItemName"}), 0, [this](Args& a) {
    return Variant(Live().RenameItem(Text(a[0]), Text(a[1])));
  });
  AddMethod(QStringLiteral("RemoveItemFromFolder"), Params({"itemName", "FolderName"}), 0, [this](Args& a) {
    return Variant(Live().RemoveItemFromFolder(Text(a[0]), Text(a[1])));
  });
  AddMethod(QStringLiteral("SaveFolders"), QStringList(), 0, [this](Args&) {
    Live().SaveFolders();
    return Variant();
  });
  AddMethod(QStringLiteral("UpdateFolderTables"), QStringList(), 0, [this](Args&) {
    Live().UpdateFolderTables();
    return Variant();
  });
  AddMethod(QStringLiteral("CurrentTreeFolder"), QStringList(), 0, [this](Args&) { return Variant(Live().CurrentTreeFolder()); });
  AddMethod(QStringLiteral("DestinationTreeFolder"), QStringList(), 0, [this](Args&) {
    return Variant(Live().DestinationTreeFolder());
  });
  AddMethod(QStringLiteral("SelectFolder"), Params({"StartFolder"}), 0, [this](Args& a) {
    return Variant(Live().SelectFolder(Text(a[0])));
  });
  AddMethod(QStringLiteral("FolderCount"), QStringList(), 0, [this](Args&) { return Count(Live().FolderCount()); });
}

// The lock here is brief, as in LiveFolder: the reference holds while the window keeps its
// folders, so it is meant for use within one member call.
clsFolders& ScriptFolders::Live() const {
  const std::shared_ptr<clsFolders> folders = folders_.lock();
  if (!folders) Gone(QStringLiteral("the folders belong to a database that was closed"));
  return *folders;
}

bool ScriptFolders::Enumerate(std::vector<Variant>& items) {
  // A copy of the list: the loop's body may add, rename or remove folders.
  const std::vector<std::shared_ptr<clsFolder>> folders = Live().Folders();
  // Needs this view to be owned by a shared pointer, as FoldersToScript makes it; on an object
  // built any other way shared_from_this throws. The folder view keeps a weak pointer, so a folder
  // removed by the loop's body raises error 91 when its view is used next.
  for (const std::shared_ptr<clsFolder>& folder : folders) items.push_back(Wrap(std::make_shared<ScriptFolder>(folder, shared_from_this())));
  return true;
}

// Makes a new view at each call. Two views of one tree are different script objects, so compare
// trees through FoldersOf, as the disconnect hook does.
Variant FoldersToScript(const std::shared_ptr<clsFolders>& folders) {
  if (!folders) return Nothing();
  return Wrap(std::make_shared<ScriptFolders>(folders));
}

std::shared_ptr<clsFolders> FoldersOf(const Variant& v) {
  // Guards the unwrapping below against plain values such as text or numbers, which give null like
  // any foreign object.
  if (!v.IsObject()) return nullptr;
  const auto* view = dynamic_cast<const ScriptFolders*>(v.Object().get());
  return view ? view->Get() : nullptr;
}

// Adds to the hooks already set instead of replacing them: each new hook keeps the earlier one and
// runs it first. Hooks set after this call by plain assignment would drop these.
void AddAutomationFolderHooks(WorkspaceHooks& hooks) {
  auto previousConnect = hooks.connectShared;
  hooks.connectShared = [previousConnect](frmMain& window, const QString& reference) {
    if (previousConnect) previousConnect(window, reference);
    // Comes after the earlier hook and takes the window's folders as they then stand. The latest
    // connect wins: with windows A and B connected in that order, scripts see B's folders.
    if (oTallomirO) oTallomirO->Folders = FoldersToScript(window.Folders);
  };
  auto previousDisconnect = hooks.disconnectShared;
  hooks.disconnectShared = [previousDisconnect](frmMain& window) {
    if (previousDisconnect) previousDisconnect(window);
    // Tested after the earlier hook has run, so that hook does its work even when there is no
    // automation object.
    if (!oTallomirO) return;
    // The folders of a database still open in another window stay.
    const std::shared_ptr<clsFolders> held = FoldersOf(oTallomirO->Folders);
    // With A's window closing while B's folders are held, the two differ and nothing changes; when
    // B's window closes they are equal and the property becomes Nothing. The comparison needs
    // window.Folders to be still set when this hook runs. A property with no tree behind it is set
    // to Nothing as well.
    if (!held || held == window.Folders) oTallomirO->Folders = Nothing();
  };
}

}  // namespace tl
