#pragma once
// Installs the criteria and query builder ("frmQuery": the Query Table command and every
// PickCriteria), the date picker its Date button opens, and the SQL script window ("frmSQLScript").

namespace tl {

void InstallSqlToolsForms();

}  // namespace tl
