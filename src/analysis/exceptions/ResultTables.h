#pragma once
// What the exception engines share in making their result tables. Internal to the engines.

#include "data/ado/Ado.h"

#include <QString>

#include <memory>

namespace tl {

class clsNewADOTable;

// Creates the table `result` from the builder's definition and opens it for batch writing. Null
// on failure: the status window hidden, the last error shown (critical), and a table that was
// created dropped again with its audit entry.
std::shared_ptr<ado::Recordset> CreateResultTable(clsNewADOTable& builder, const std::shared_ptr<ado::Connection>& conn,
                                                  const QString& result);

}  // namespace tl
