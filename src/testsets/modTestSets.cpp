/*
 * Reads and changes the tables of an open test-set database, runs one stored set by its id and
 * gives scripts access to the running set. Reads open a recordset, walk it and close it in the
 * same function; changes go out as SQL statements, except that new sets and control values are
 * written through an updatable recordset. A run goes from OpenSet through TestSetRunRefusal to
 * RunSet, and the reason for a refusal is kept in one text shared by the whole process. The script
 * members look up the running set at each call, so they need installing only once.
 */
#include "testsets/modTestSets.h"

#include "automation/RecordMatch.h"
#include "automation/clsTallomirO.h"
#include "automation/vbscript/Dispatch.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/access/WriteTransaction.h"
#include "data/ado/Ado.h"
#include "data/ado/StatementPoll.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shell/startup/ShellGlobals.h"
#include "testsets/ScriptTestSet.h"
#include "testsets/TestSetObject.h"
#include "testsets/TestSetSql.h"
#include "testsets/TestSetStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>

namespace tl {

namespace {

const QString kReadOnly = QStringLiteral("ReadOnly");

QString Id(long long id) { return QString::number(id); }
// Flag columns hold -1 for true and 0 for false, and the queries here compare with exactly these
// two numbers, so a flag stored as 1 would match neither.
QString Flag(const Variant& v) { return v.ToBool() ? QStringLiteral("-1") : QStringLiteral("0"); }

// Collects the first column of the query as text, one entry per row, duplicates included. A query
// that cannot be opened gives an empty list without a message, which looks to the caller like an
// empty table.
QStringList ColumnValues(const std::shared_ptr<ado::Connection>& tConn, const QString& sql) {
  QStringList names;
  std::shared_ptr<ado::Recordset> rs = svOpenRs(tConn, sql, kReadOnly);
  if (!rs) return names;
  for (; !rs->IsEOF(); rs->MoveNext()) names << rs->Value(0).ToString();
  svCloseRS(rs);
  return names;
}

// What a new set takes from its source. The two flags stay variants as they were read and become
// -1 or 0 only when the row is inserted.
struct TestSetRow {
  QString category, name, code;
  Variant configured, enabled;
};

// Adds a row to [TestSets]; [Order] and [LastRun] take the table's defaults.
bool InsertTestSet(const std::shared_ptr<ado::Connection>& tConn, const TestSetRow& row) {
  // The condition is there to match no row (FindTestSetId uses -1 for "no such set"): the
  // recordset is wanted for its columns and for AddNew, not for its contents.
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(tConn, QStringLiteral("SELECT * FROM [TestSets] Where [ID] = -1"), QStringLiteral("ReadWrite"));
  if (!rs) {
    ShowDataAccessError();
    return false;
  }
  // Error number 0 means success; turning each write into a bool lets the steps below be chained.
  const auto set = [&rs](const char* column, const Variant& v) {
    return rs->SetValue(rs->FieldIndex(QString::fromLatin1(column)), v).number == 0;
  };
  // The chain stops at the first step that fails, so Update is reached only after AddNew and all
  // five column writes have succeeded.
  const bool ok = rs->AddNew().number == 0 && set("Category", row.category) && set("Name", row.name) &&
                  set("Code", row.code) && set("Configured", row.configured.ToBool() ? -1 : 0) &&
                  set("Enabled", row.enabled.ToBool() ? -1 : 0) && rs->Update().number == 0;
  if (!ok) {
    LastErrorText = rs->LastError().description;
    ShowDataAccessError();
  }
  svCloseRS(rs);
  return ok;
}

}  // namespace

// ---- Files ----

QString UserTestSetsFolder() { return JoinPath(UserDataFolder(), QStringLiteral("TestSets")); }

// Example: "Sales.db" stored in "C:/Data/TestSets/My.db" gives "C:/Data/TestSets/Sales.db".
// "sub/Sales.db" contains a slash and comes back unchanged, so it stays relative. Both kinds of
// slash count.
QString TestSetDataDatabasePath(const QString& stored, const QString& testSetDbPath) {
  if (stored.isEmpty() || stored.contains(u'/') || stored.contains(u'\\')) return stored;
  return JoinPath(QFileInfo(testSetDbPath).absolutePath(), stored);
}

// Files are taken one by one, and a failed copy is passed over without a message; the returned
// path therefore does not tell whether every database arrived.
QString EnsureUserTestSets() {
  const QString folder = UserTestSetsFolder();
  QDir().mkpath(folder);
  const QDir shipped(JoinPath(ProgramFolder, QStringLiteral("TestSets")));
  const QStringList names = shipped.entryList({QStringLiteral("*TestSets.db")}, QDir::Files);
  for (const QString& name : names) {
    const QString target = JoinPath(folder, name);
    // Only the name is compared, so a changed database in the program folder does not replace a
    // user's file of the same name.
    if (QFileInfo::exists(target)) continue;
    const QString partial = target + QStringLiteral(".partial");
    // QFile::copy does not overwrite, so a partial file left by an interrupted copy would block
    // each later attempt.
    QFile::remove(partial);
    if (!QFile::copy(shipped.filePath(name), partial)) continue;
    // The program folder's copy may be read-only; the user's must take the user's changes.
    QFile::setPermissions(partial, QFile::permissions(partial) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    // QFile::rename does not overwrite either. When it fails the partial file is dropped, and the
    // next call tries again if the target is still missing.
    if (!QFile::rename(partial, target)) QFile::remove(partial);
  }
  return folder;
}

// ---- Flags and lists ----

void RefreshConfiguredFlags(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Connection>& tConn) {
  std::shared_ptr<ado::Recordset> rs = svOpenRs(tConn, QStringLiteral("SELECT * FROM [TestSets]"), kReadOnly);
  if (!rs) {
    ShowDataAccessError();
    return;
  }
  // The results are gathered first and written after the recordset is closed, so the table is not
  // updated while it is still being read.
  std::vector<std::pair<long long, bool>> flags;
  for (; !rs->IsEOF(); rs->MoveNext()) {
    auto set = std::make_shared<ts::clsTestSet>();
    const long long id = rs->Value(QStringLiteral("ID")).ToLongLong();
    // The recordset, standing on this set's row, is passed along. A set that does not open adds no
    // entry and so keeps its stored flag.
    if (set->OpenSet(oConn, tConn, id, false, rs)) flags.emplace_back(id, set->IsRunnable());
  }
  svCloseRS(rs);
  // All flags in one transaction, as one batch.
  const bool tx = tConn->BeginTrans().number == 0;
  for (const auto& [id, runnable] : flags)
    svExecSQL(tConn, QStringLiteral("UPDATE [TestSets] Set [Configured] = ") + (runnable ? QStringLiteral("-1") : QStringLiteral("0")) +
                         QStringLiteral(" Where [ID] = ") + Id(id));
  if (tx) tConn->CommitTrans();
}

// Both flags are written together, so a caller that wants to change one must pass the present
// value of the other.
void SetTestSetFlags(const std::shared_ptr<ado::Connection>& tConn, long long id, const Variant& bConfigured,
                     const Variant& bEnabled) {
  svExecSQL(tConn, QStringLiteral("UPDATE [TestSets] Set [Configured] = ") + Flag(bConfigured) +
                       QStringLiteral(", [Enabled] = ") + Flag(bEnabled) + QStringLiteral(" Where [ID] = ") + Id(id));
}

// The stored flag decides, not the present state of the set; RefreshConfiguredFlags is what
// recomputes it.
CountFirstArray ListTestSetsByState(const std::shared_ptr<ado::Connection>& tConn, bool bConfigured) {
  // Element 0 is there from the start, so a query that fails still returns a valid list with the
  // count 0.
  CountFirstArray list{Variant(0)};
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(tConn,
               QStringLiteral("SELECT [ID],[Category],[Name] FROM [TestSets] Where [Configured] = ") +
                   (bConfigured ? QStringLiteral("-1") : QStringLiteral("0")) + QStringLiteral(" Order By [Category], [Name]"),
               kReadOnly);
  if (!rs) {
    ShowDataAccessError();
    return list;
  }
  for (; !rs->IsEOF(); rs->MoveNext())
    list.emplace_back(rs->Value(0).ToString() + QLatin1Char('|') + rs->Value(1).ToString() + QLatin1Char('|') +
                      rs->Value(2).ToString());
  svCloseRS(rs);
  // The count does not include its own element: three sets make a list of size 4 and a count of 3.
  list[0] = static_cast<int>(list.size() - 1);
  return list;
}

// ---- Renames and deletes ----

void RenameTestSet(const std::shared_ptr<ado::Connection>& tConn, long long id, const QString& name) {
  // The name is stored as given; a caller that needs it to be unique has to get it from
  // UniqueTestSetName first.
  svExecSQL(tConn, QStringLiteral("UPDATE [TestSets] Set [Name] = ") + TestSetText(name) + QStringLiteral(" WHERE [ID] =  ") + Id(id));
}

// Sets refer to their category by name, so both tables must change or the sets would lose their
// category's row. If newName is already in use, the sets join those already there.
void RenameCategory(const std::shared_ptr<ado::Connection>& tConn, const QString& oldName, const QString& newName) {
  svExecSQL(tConn, QStringLiteral("UPDATE [TestSets] Set [Category] = ") + TestSetText(newName) +
                       QStringLiteral(" WHERE [Category] = ") + TestSetText(oldName));
  svExecSQL(tConn, QStringLiteral("UPDATE [TestSetCategories] Set [Category] = ") + TestSetText(newName) +
                       QStringLiteral(" WHERE [Category] = ") + TestSetText(oldName));
}

// The sets go as well, since they are tied to the category only by its name and would otherwise be
// left with one that has no row.
void DeleteCategory(const std::shared_ptr<ado::Connection>& tConn, const QString& category) {
  svExecSQL(tConn, QStringLiteral("DELETE FROM [TestSets] WHERE [Category] = ") + TestSetText(category));
  svExecSQL(tConn, QStringLiteral("DELETE FROM [TestSetCategories] WHERE [Category] = ") + TestSetText(category));
}

void DeleteTestSet(const std::shared_ptr<ado::Connection>& tConn, long long id) {
  svExecSQL(tConn, QStringLiteral("DELETE FROM [TestSets] WHERE [ID] = ") + Id(id));
}

// ---- Categories ----

Variant GetCategoryDescription(const std::shared_ptr<ado::Connection>& tConn, const QString& category) {
  std::shared_ptr<ado::Recordset> rs = svOpenRs(
      tConn, QStringLiteral("SELECT [Description] FROM [TestSetCategories] Where [Category] = ") + TestSetText(category), kReadOnly);
  if (!rs) {
    ShowDataAccessError();
    return QString();
  }
  // A category without a row reads as an empty text; the check comes first because there is no
  // current row to read at the end of a recordset.
  Variant v = rs->IsEOF() ? Variant(QString()) : rs->Value(0);
  svCloseRS(rs);
  return v;
}

// Fills only the name column. Callers must go on with the returned name, which may differ from the
// one asked for: "Sales" becomes "Sales(1)" when it is taken.
QString NewCategory(const std::shared_ptr<ado::Connection>& tConn, const QString& name) {
  const QString unique = UniqueCategoryName(tConn, name);
  svExecSQL(tConn, QStringLiteral("Insert Into [TestSetCategories] ([Category]) Values (") + TestSetText(unique) + QLatin1Char(')'));
  return unique;
}

// ---- Test sets ----

QString AddTestSetFromCatalog(const std::shared_ptr<ado::Connection>& tConn, const QString& catCategory,
                              const QString& catName, const QString& category, const QString& code) {
  std::shared_ptr<ado::Recordset> cat =
      svOpenRs(tConn,
               QStringLiteral("SELECT * FROM [TestSetCatalog] Where [Category] = ") + TestSetText(catCategory) +
                   QStringLiteral(" And [Name] = ") + TestSetText(catName),
               kReadOnly);
  if (!cat) {
    ShowDataAccessError();
    return QString();
  }
  // The caller's code and two cleared flags are the values used when the catalogue has no such
  // entry; an entry that is found replaces all three. The category is the caller's in both cases,
  // and the name is catName made unique.
  TestSetRow row{category, UniqueTestSetName(tConn, catName), code, Variant(0), Variant(0)};
  if (!cat->IsEOF()) {
    row.code = cat->Value(QStringLiteral("Code")).ToString();
    row.configured = cat->Value(QStringLiteral("Configured"));
    row.enabled = cat->Value(QStringLiteral("Enabled"));
  }
  svCloseRS(cat);
  return InsertTestSet(tConn, row) ? row.name : QString();
}

// The copy stays in the category of its source. The source's own name counts as taken, so copying
// "Totals" gives "Totals(1)", and copying that one gives "Totals(2)".
QString DuplicateTestSet(const std::shared_ptr<ado::Connection>& tConn, long long id) {
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(tConn, QStringLiteral("SELECT * FROM [TestSets] Where [ID] = ") + Id(id), kReadOnly);
  if (!rs) {
    ShowDataAccessError();
    return QString();
  }
  if (rs->IsEOF()) {
    svCloseRS(rs);
    return QString();
  }
  // Everything needed is taken into row here, so the source recordset can be closed before the
  // insertion opens its own.
  TestSetRow row{rs->Value(QStringLiteral("Category")).ToString(),
                 UniqueTestSetName(tConn, rs->Value(QStringLiteral("Name")).ToString()),
                 rs->Value(QStringLiteral("Code")).ToString(), rs->Value(QStringLiteral("Configured")),
                 rs->Value(QStringLiteral("Enabled"))};
  svCloseRS(rs);
  return InsertTestSet(tConn, row) ? row.name : QString();
}

// Returns -1 both when nothing matches and when the query cannot be opened; only the second case
// shows a message. If several sets match, the first row returned counts.
long long FindTestSetId(const std::shared_ptr<ado::Connection>& tConn, const QString& category, const QString& name) {
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(tConn,
               QStringLiteral("Select [ID] from [TestSets] Where [Category] = ") + TestSetText(category) +
                   QStringLiteral(" And [Name] = ") + TestSetText(name),
               kReadOnly);
  if (!rs) {
    ShowLastErrorMessage();
    return -1;
  }
  const long long id = rs->IsEOF() ? -1 : rs->Value(0).ToLongLong();
  svCloseRS(rs);
  return id;
}

// ---- Catalog copies ----

bool CreateTestSetsFromCatalog(const std::shared_ptr<ado::Connection>& tConn) {
  // The copy and the catalogue's flags change together: a failure or a kill part-way leaves the
  // test sets as they were, never emptied.
  WriteTransaction group(tConn);
  bool ok = group.Began();
  if (ok && svTableExists(tConn, QStringLiteral("TestSets"))) {
    // Emptied and refilled rather than dropped, so the table keeps its ID numbering and defaults.
    ok = svExecSQL(tConn, QStringLiteral("Delete From [TestSets]")) &&
         svExecSQL(tConn, QStringLiteral("Insert Into [TestSets] Select * From [TestSetCatalog]"));
  } else if (ok) {
    // With no [TestSets] table yet, this statement creates it from the catalogue's columns and
    // fills it in one step.
    ok = svExecSQL(tConn, QStringLiteral("Select * Into [TestSets] From [TestSetCatalog]"));
  }
  // Commit is reached only when every statement before it has succeeded, and its own result
  // becomes the function's.
  if (ok) ok = svExecSQL(tConn, QStringLiteral("Update [TestSetCatalog] Set [Configured] = 0")) && group.Commit();
  return ok;
}

void CopyTestSetsToCatalog(const std::shared_ptr<ado::Connection>& tConn) {
  // Emptied and refilled in one transaction: a failure or a kill part-way leaves the catalogue
  // as it was.
  WriteTransaction group(tConn);
  if (!group.Began()) return;
  // The flags are reset after the copy, whatever the sets had: each catalogue entry ends as
  // enabled and not configured. AddTestSetFromCatalog passes these values on, so a set added from
  // such an entry still has to be configured.
  if (svExecSQL(tConn, QStringLiteral("Delete From [TestSetCatalog]")) &&
      svExecSQL(tConn, QStringLiteral("Insert Into [TestSetCatalog] Select * from [TestSets]")) &&
      svExecSQL(tConn, QStringLiteral("Update [TestSetCatalog] Set [Configured] = 0, [Enabled] = -1")))
    (void)group.Commit();
}

// ---- Unique names ----

QString UniqueName(const QString& name, const QStringList& existing) {
  const std::set<QString> taken(existing.begin(), existing.end());
  // A free name is returned untouched, even with a number at its end: "Sales(4)" stays "Sales(4)"
  // when nobody has it.
  if (!taken.count(name)) return name;
  QString base = name;
  if (base.endsWith(QLatin1Char(')'))) {
    // The search starts just before the closing parenthesis. What stands between the two is not
    // checked to be a number: a taken "Sales (old)" is cut to "Sales " and becomes "Sales (1)".
    const qsizetype open = base.lastIndexOf(QLatin1Char('('), base.size() - 2);
    if (open >= 0) base.truncate(open);
  }
  // Takes the first gap: with "Sales", "Sales(1)" and "Sales(3)" taken, "Sales(1)" is cut to
  // "Sales" and gives "Sales(2)". The loop ends because the list of taken names is finite.
  for (long long n = 1;; ++n) {
    const QString candidate = base + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
    if (!taken.count(candidate)) return candidate;
  }
}

// Compares with the sets of all categories, so two sets in different categories also count as a
// clash.
QString UniqueTestSetName(const std::shared_ptr<ado::Connection>& tConn, const QString& name) {
  return UniqueName(name, ColumnValues(tConn, QStringLiteral("Select [Name] From [TestSets]")));
}

QString UniqueCategoryName(const std::shared_ptr<ado::Connection>& tConn, const QString& name) {
  return UniqueName(name, ColumnValues(tConn, QStringLiteral("Select [Category] From [TestSetCategories]")));
}

// ---- Control values ----

Variant GetTestSetControl(const std::shared_ptr<ado::Connection>& tConn, const QString& key) {
  // A missing key and a query that cannot be opened both give an empty text, and neither shows a
  // message.
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(tConn, QStringLiteral("SELECT [Value] FROM [TestSetControl] Where [Key] = ") + TestSetText(key), kReadOnly);
  if (!rs) return QString();
  Variant v = rs->IsEOF() ? Variant(QString()) : rs->Value(0);
  svCloseRS(rs);
  return v;
}

void SetTestSetControl(const std::shared_ptr<ado::Connection>& tConn, const QString& key, const Variant& value) {
  std::shared_ptr<ado::Recordset> rs = svOpenRs(
      tConn, QStringLiteral("SELECT * FROM [TestSetControl] Where [Key] = ") + TestSetText(key), QStringLiteral("ReadWrite"));
  if (!rs) return;
  // The key is written only for a new row, and AddNew has to come first so that both values land
  // in that row. An existing row just has its value replaced.
  if (rs->IsEOF()) {
    rs->AddNew();
    rs->SetValue(rs->FieldIndex(QStringLiteral("Key")), key);
  }
  rs->SetValue(rs->FieldIndex(QStringLiteral("Value")), value);
  rs->Update();
  svCloseRS(rs);
}

// ---- Running by id ----

bool RunTestSetById(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Connection>& tConn,
                    long long setID, const Variant& parentForm) {
  // Its statements see Cancel whether or not the status window shows.
  const ado::CancellableRun run(QStringLiteral("Running test set"));
  // Holding a reference of its own means the old form goes back to the same object, even if the
  // global is replaced or cleared during the run.
  std::shared_ptr<clsTallomirO> obj = oTallomirO;
  const Variant kept = obj ? obj->parentForm : Variant();
  if (obj) obj->parentForm = parentForm;
  // The destructor does the restoring, so every return below and an exception from the script are
  // covered without code of their own.
  struct Restore {
    std::shared_ptr<clsTallomirO> obj;
    Variant kept;
    ~Restore() {
      if (obj) obj->parentForm = kept;
    }
  } restore{obj, kept};

  auto set = std::make_shared<ts::clsTestSet>();
  // Cleared before the first check, so the reason of an earlier run cannot be taken for this
  // one's.
  SetLastTestSetFailure(QString());
  if (!set->OpenSet(oConn, tConn, setID, false))
    return RefuseTestSetRun(GetMessageText(1011, QStringLiteral("Error opening test set: ")) + set->setName);
  // Must follow OpenSet, because the checks read the name, flags and requirements of the opened
  // set.
  const QString refusal = TestSetRunRefusal(*set, oConn);
  if (!refusal.isEmpty()) return RefuseTestSetRun(refusal);

  // The status page of the set, where a test-set status display is open.
  if (TestSetStatusDisplay* w = TestSetStatusWindow()) w->ShowStatusPage(*set);
  RelayTestSetStatus(set->setName, set->SetDescription, 0);
  if (!set->RunSet()) return false;
  // Reached only after RunSet has reported success, so a refused or failed run keeps the earlier
  // time.
  svExecSQL(tConn, QStringLiteral("Update [TestSets] Set LastRun = Now() Where ID = ") + Id(setID));
  return true;
}

namespace {
// A static inside a function is built on first use, so the text is ready however early the first
// caller comes.
QString& LastFailureText() {
  static QString text;
  return text;
}
}  // namespace

QString LastTestSetFailure() { return LastFailureText(); }
void SetLastTestSetFailure(const QString& text) { LastFailureText() = text; }

// The text is stored before the message is shown, so the reason can already be read while the
// message is up.
bool RefuseTestSetRun(const QString& text) {
  SetLastTestSetFailure(text);
  ShowMessage(text, vbCritical);
  return false;
}

QStringList SkippedTestSetReasons(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Connection>& tConn,
                                  const QString& category) {
  QStringList reasons;
  // The stored flag only preselects. TestSetRunRefusal is asked afresh for each set, so one that
  // can run by now adds nothing to the list.
  QString sql = QStringLiteral("SELECT * FROM [TestSets] Where [Enabled] = -1 And [Configured] = 0");
  if (!category.isEmpty()) sql += QStringLiteral(" And [Category] = '") + QString(category).replace(u'\'', QStringLiteral("''")) + u'\'';
  std::shared_ptr<ado::Recordset> rs = svOpenRs(tConn, sql + QStringLiteral(" Order By [Category], [ID]"), kReadOnly);
  if (!rs) return reasons;
  for (; !rs->IsEOF(); rs->MoveNext()) {
    // The test is a prefix without regard to case, so "Controls" and "control sets" are both left
    // out. A category asked for by name is not filtered here.
    if (category.isEmpty() && rs->Value(QStringLiteral("Category")).ToString().startsWith(QLatin1String("Control"), Qt::CaseInsensitive))
      continue;
    auto set = std::make_shared<ts::clsTestSet>();
    // A set that does not open is passed over and gets no reason in the list.
    if (!set->OpenSet(oConn, tConn, rs->Value(QStringLiteral("ID")).ToLongLong(), false, rs)) continue;
    const QString refusal = TestSetRunRefusal(*set, oConn);
    if (!refusal.isEmpty()) reasons << refusal;
  }
  svCloseRS(rs);
  return reasons;
}

// The checks run in a fixed order and the first that fails gives the whole answer. A null
// connection counts as closed, and a set that requires no tables may run without a data database.
QString TestSetRunRefusal(const ts::clsTestSet& set, const std::shared_ptr<ado::Connection>& oConn) {
  // Only the opening apostrophe is added here; the closing one begins each message text, as in
  // 'Totals' is disabled.
  const QString quoted = QLatin1Char('\'') + set.setName;
  if (!set.SetEnabled) return quoted + GetMessageText(1012, QStringLiteral("' is disabled"));
  // Without a data database every requirement reads as unmapped: say what is really missing.
  if (!set.Requires.empty() && (!oConn || (oConn->State() & ado::adStateOpen) == 0))
    return quoted + QStringLiteral("' cannot run: no data database is open. Open the database its tables are in first.");
  if (!set.IsMapped()) {
    // Which table or field is missing, as the first requirement that fails names it.
    QString missing;
    // Stops at the first requirement that has something to report. If none has, the message ends
    // without the colon and the detail.
    for (const auto& r : set.Requires) {
      missing = r->UnmetRequirement(set.svConn);
      if (!missing.isEmpty()) break;
    }
    return quoted + GetMessageText(1013, QStringLiteral("' requires tables and/or fields that have not been mapped")) +
           (missing.isEmpty() ? QString() : QStringLiteral(": ") + missing);
  }
  // Asked last, so missing parameters are reported only once the tables and fields are mapped.
  if (!set.IsConfigured()) return quoted + GetMessageText(1014, QStringLiteral("' has parameters that have not been set"));
  return QString();
}

// ---- The automation object's members ----

namespace {

// Asked for at each call because the members are registered once while the running set changes. It
// can be null, and each caller has a neutral answer for that.
std::shared_ptr<ts::clsTestSet> Running() { return ts::RunningFullTestSet(); }

// An argument the script left out reads as an empty name instead of reaching past the end of the
// vector.
QString ArgName(const std::vector<Variant>& a, size_t i) { return i < a.size() ? vbs::DefaultValue(a[i]).ToString() : QString(); }

// The upper bound n of a list helper's array: a whole number, at least 0.
int ArraySize(const Variant& arg) {
  // An upper bound of 0 is valid and means one element; -1 raises error 9.
  const int n = CLng(vbs::DefaultValue(arg));
  if (n < 0) throw VbError(9, QStringLiteral("Subscript out of range: the array's upper bound %1").arg(n));
  return n;
}

// Both bounds are included: n = 3 gives four elements, 0 to 3.
Variant Zeros(int n) {
  Variant a = Variant::MakeArray(0, n);
  for (int i = 0; i <= n; ++i) a.At(i) = Variant(static_cast<int32_t>(0));
  return a;
}

}  // namespace

// The two numbers in each registration are the fewest and the most arguments. Members that read
// a[1] without a check rely on their minimum of 2, so lowering it needs a check with vbs::HasArg
// as well.
void InstallTestSets() {
  using Args = std::vector<Variant>;
  // tlm.testSet: the running set's fields, parameters and required tables.
  ts::InstallTestSetScriptView();
  // tlm.match stops when the running test set is cancelled.
  SetMatchCancelSource([] { return TestSetCancelRequested(); });
  clsTallomirO::RegisterMember(QStringLiteral("TestSetParameter"), 1, 2, [](Args& a) -> Variant {
    auto s = Running();
    if (!s) return Variant(static_cast<int32_t>(0));  // the neutral value outside a test set is the number 0
    // -1 stands for "no index given", so that it differs from a real index 0.
    const int index = vbs::HasArg(a, 1) ? vbs::DefaultValue(a[1]).ToLong() : -1;
    return s->Parameter(ArgName(a, 0), index);
  });
  clsTallomirO::RegisterMember(QStringLiteral("TestSetParameterDescription"), 1, 1, [](Args& a) -> Variant {
    auto s = Running();
    return s ? s->ParameterDescription(ArgName(a, 0)) : QString();
  });
  clsTallomirO::RegisterMember(QStringLiteral("TestSetListParameter"), 2, 2, [](Args& a) -> Variant {
    auto s = Running();
    return s ? s->ListParameter(ArgName(a, 0), vbs::DefaultValue(a[1])) : Variant(QString());
  });
  clsTallomirO::RegisterMember(QStringLiteral("TestSetListParameterChecked"), 2, 2, [](Args& a) -> Variant {
    auto s = Running();
    return s ? s->ListParameterChecked(ArgName(a, 0), vbs::DefaultValue(a[1])) : false;
  });
  // Outside a test set both list helpers give an array 0..n of zeros, so a script that indexes
  // the result runs as a plain macro too. n that is not a number is the script's type mismatch.
  clsTallomirO::RegisterMember(QStringLiteral("CheckListToArray"), 2, 2, [](Args& a) -> Variant {
    // The bound is checked before the running set is looked up, so a bad one raises the same error
    // inside and outside a test set.
    const int n = ArraySize(a[1]);
    auto s = Running();
    return s ? s->ParameterCheckListToArray(ArgName(a, 0), n) : Zeros(n);
  });
  clsTallomirO::RegisterMember(QStringLiteral("ListToArray"), 2, 3, [](Args& a) -> Variant {
    const int n = ArraySize(a[1]);
    auto s = Running();
    // Left out, the third argument means false.
    const bool numeric = vbs::HasArg(a, 2) && CBool(vbs::DefaultValue(a[2]));
    return s ? s->ParameterListToArray(ArgName(a, 0), n, numeric) : Zeros(n);
  });
  clsTallomirO::RegisterMember(QStringLiteral("TestSetName"), 0, 0, [](Args&) -> Variant {
    auto s = Running();
    return s ? s->setName : QString();
  });
  clsTallomirO::RegisterMember(QStringLiteral("IsTestSet"), 0, 0, [](Args&) -> Variant {
    // Judged by the automation object's testSet rather than by Running(). That member may hold an
    // object, which counts when it is not null, or a plain value, which counts when it is not
    // empty.
    return oTallomirO && (oTallomirO->testSet.IsObject() ? oTallomirO->testSet.Object() != nullptr : !oTallomirO->testSet.IsEmpty());
  });
}

}  // namespace tl
