#pragma once
// src/testsets (tl_testsets) is the test-set engine, above tl_automation because it runs scripts:
// the reader of test-set texts with their "#include" directives (TestSetParser.h,
// TestSetIncludes.h; the line reader is shared/ScriptTags.h's), parameters (TestSetParameter.h),
// required tables and their mappings (Requires.h, MappingsFile.h), the test-set object
// (TestSetObject.h) and its script face tlm.testSet (ScriptTestSet.h), the run status relay
// (TestSetStatus.h), parameter forms (ParameterForm.h), single and batch runs (TestSetBatch.h) and
// the manager's tree (TestSetTree.h). This header holds the test-set databases, the run by id and
// the tlm members (InstallTestSets). The stock database is built from data/testsets at build time
// and copied into the user's "TestSets" folder on first use (EnsureUserTestSets).
// ui/ (tl_testsets_ui) holds the manager frmTestSets with its parameter frames (ParameterFrames.h),
// the editors frmTestSetEdit and frmTextEditor with their editing aids (EditingAids.h), the
// status window frmTestSetStatus, and the start page frmTestSetMain and the wizard (WizardPages.h,
// frmTestSetWizard1 to 3), which RegisterTestSetWizard (frmTestSetMain.h) registers by name.
//
// The test-set databases and what the program does with them as a whole: the operations on the
// tables [TestSets], [TestSetCategories], [TestSetCatalog], [TestSetMappings] and
// [TestSetControl] of an open test-set database (an SQLite ".db" file), running a set by its id,
// the folder the databases live in, and the automation object's test-set members.
//
// Every name put into a statement goes in as a text literal with its apostrophes doubled, so a
// name like "O'Neill checks" works. A recordset that cannot be opened shows message 613 "Error: "
// with the data-access error unless an operation says otherwise.

#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tl {

namespace ado {
class Connection;
}
namespace ts {
class clsTestSet;
}

// The stock database as the program folder ships it and as it is copied for the user.
inline const QString kStockTestSetsFile = QStringLiteral("Tallomir Stock TestSets.db");

// ---- Files ----

// "TestSets" in the user's data folder: the program folder is read-only once installed.
QString UserTestSetsFolder();
// Creates the user's folder when missing and copies into it every test-set database of the
// program folder's "TestSets" that the user does not have yet (never over a user's copy; a copy
// is made under a temporary name and renamed when whole). The user's folder.
QString EnsureUserTestSets();
// The data database a test-set database names in its control value "Database": a bare file name
// lies in the folder of the test-set database (the "TestSets" folder, where the data-source
// dialog stores bare names), any other value is a path of its own. Empty for an empty value.
QString TestSetDataDatabasePath(const QString& stored, const QString& testSetDbPath);

// ---- Flags and lists ----

void RefreshConfiguredFlags(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Connection>& tConn);
void SetTestSetFlags(const std::shared_ptr<ado::Connection>& tConn, long long id, const Variant& bConfigured,
                     const Variant& bEnabled);
// Element 0: the number n of sets; 1..n: "ID|Category|Name" in category and name order.
CountFirstArray ListTestSetsByState(const std::shared_ptr<ado::Connection>& tConn, bool bConfigured);

// ---- Renames and deletes ----

void RenameTestSet(const std::shared_ptr<ado::Connection>& tConn, long long id, const QString& name);
void RenameCategory(const std::shared_ptr<ado::Connection>& tConn, const QString& oldName, const QString& newName);
void DeleteCategory(const std::shared_ptr<ado::Connection>& tConn, const QString& category);
void DeleteTestSet(const std::shared_ptr<ado::Connection>& tConn, long long id);

// ---- Categories ----

Variant GetCategoryDescription(const std::shared_ptr<ado::Connection>& tConn, const QString& category);
QString NewCategory(const std::shared_ptr<ado::Connection>& tConn, const QString& name);

// ---- Test sets ----

// The name used for the new set; empty when nothing was added.
QString AddTestSetFromCatalog(const std::shared_ptr<ado::Connection>& tConn, const QString& catCategory,
                              const QString& catName, const QString& category, const QString& code);
// The name of the copy; empty when there is no such set.
QString DuplicateTestSet(const std::shared_ptr<ado::Connection>& tConn, long long id);
long long FindTestSetId(const std::shared_ptr<ado::Connection>& tConn, const QString& category, const QString& name);

// ---- Catalog copies ----

bool CreateTestSetsFromCatalog(const std::shared_ptr<ado::Connection>& tConn);
void CopyTestSetsToCatalog(const std::shared_ptr<ado::Connection>& tConn);

// ---- Unique names ("Sales" -> "Sales(1)"; a trailing "(n)" is cut first; exact comparison) ----

QString UniqueName(const QString& name, const QStringList& existing);
QString UniqueTestSetName(const std::shared_ptr<ado::Connection>& tConn, const QString& name);
QString UniqueCategoryName(const std::shared_ptr<ado::Connection>& tConn, const QString& name);

// ---- Control values ----

Variant GetTestSetControl(const std::shared_ptr<ado::Connection>& tConn, const QString& key);
void SetTestSetControl(const std::shared_ptr<ado::Connection>& tConn, const QString& key, const Variant& value);

// ---- Running by id ----

// Opens set setID of tConn against oConn, refuses it (messages 1011 to 1014, in that order) when
// it does not open, is disabled, unmapped or not configured, else shows its status and runs it;
// stamps [LastRun] on success. The automation object's parentForm is parentForm during the call
// and its old value afterwards, whatever happens.
// Why set cannot run against oConn now, in the order asked: disabled, no data database open
// (for a set that requires tables), tables or fields not mapped, parameters not set; empty when
// it can run.
QString TestSetRunRefusal(const ts::clsTestSet& set, const std::shared_ptr<ado::Connection>& oConn);
// Why the last run of one set (RunTestSetById, the manager's runs) did not complete: its refusal
// or the script's error with its line; empty after a run that completed.
QString LastTestSetFailure();
// Why each enabled set of category (all categories but "Control..." when empty) that is not ready
// would be skipped by a batch: its refusal, naming the table or field that is not mapped.
QStringList SkippedTestSetReasons(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Connection>& tConn,
                                  const QString& category);
void SetLastTestSetFailure(const QString& text);
// Keeps text as the last failure and shows it as a critical message; false, for the run to return.
bool RefuseTestSetRun(const QString& text);

bool RunTestSetById(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Connection>& tConn,
                    long long setID, const Variant& parentForm);

// The automation object's test-set members (TestSetParameter ... IsTestSet), forwarding to the
// running set.
void InstallTestSets();

}  // namespace tl
