#pragma once
// The record matching members of the automation object, `match` and `SelectMatch`: rows picked by
// text comparison and handed to the script as a recordset held in memory (no table is written).
//
// match pairs the rows of two recordsets whose key values are equal after trimming and ignoring
// letter case; the result holds, for each field position i of the first recordset, its field i
// and then the second's field i. It compares every pair by design: the row limit and the running
// test set's Cancel are its brakes. SelectMatch keeps the rows of a table whose field, in lower
// case with every blank and dot removed, contains any of the non-empty match strings (letter case
// ignored); a Null value matches nothing. Null values are copied as the empty text.
//
// Both stop one row below the workbook row limit and relay their progress to the test-set
// displays. Results are positioned on their first row, so a script walks them with EOF and
// MoveNext at once.

#include "data/ado/AdoFwd.h"
#include "shared/Variant.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tl {

// Where the members read whether the running test set was asked to stop (installed by the
// test-set engine); without one nothing asks. Returns the previous source.
std::function<bool()> SetMatchCancelSource(std::function<bool()> source);

// The most rows a result holds: the workbook row limit minus one.
long MatchRowLimit();

// match. Null when a key field is not found; throws VbError when the first recordset has more
// fields than the second or a field name would be repeated in the result.
std::shared_ptr<ado::MemoryRecordset> MatchRecords(ado::Recordset& e, ado::Recordset& v, const QString& eField,
                                                   const QString& vField, long rowLimit);

// SelectMatch over the match strings given (every element tested; empty ones skipped). Null when
// the table cannot be opened; VbError 3265 when it has no such field.
std::shared_ptr<ado::MemoryRecordset> SelectMatchingRows(const std::shared_ptr<ado::Connection>& conn, const QString& table,
                                                         const QString& field, const std::vector<QString>& matches,
                                                         long rowLimit);

}  // namespace tl
