#pragma once
// The running test set as scripts see it through the automation object's `testSet`: its fields
// (setName, setCategory, SetEnabled, SetDescription, bDirty, id, LastRun, SetFileName, bDebug,
// svConn, tsConn, bRW), its parameter accessors and readiness tests, OpenSet, the saves
// (SaveTestSet, SaveTestSetAs, SaveParameters, WriteTag), its Parser's conversions, the mapping
// rows as a recordset (oRsFieldMap), and its `Requires` and
// `Parameters` collections (by position from 1, For Each in text order). A required table's face
// has its names and the per-field lists (read whole, or one field f from 1 to nFields), with
// GetFieldName, GetActualFieldName, SetActualFieldName, ClearMappings, CheckRequirements and
// TableHtml; a change made there is the running set's own (the mapping rows stay as they are).

#include "shared/Variant.h"

#include <memory>

namespace tl::ts {

class clsTestSet;

// The script face of a test set; Nothing for a null pointer.
Variant TestSetToScript(const std::shared_ptr<clsTestSet>& set);
// The test set behind a script face, or null.
std::shared_ptr<clsTestSet> TestSetOfScript(const Variant& v);
// Lets the automation object's testSet hand scripts the face of the set it holds.
void InstallTestSetScriptView();

}  // namespace tl::ts
