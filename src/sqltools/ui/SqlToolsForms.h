#pragma once
// Installs the criteria and query builder ("frmQuery": the Query Table command and every
// PickCriteria) and the date picker its Date button opens.

namespace tl {

void InstallSqlToolsForms();

}  // namespace tl
